#pragma once

// The robot kinds: the platform of a robot, one row of traits per platform
// and one per controller key. Robot descriptions and project files keep
// their strings ("platform", "controller"); the readers turn them into a
// kind here and the writers take the strings back from the rows.

#include "core/ProgramLanguage.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

namespace studio {

// The preset family a robot belongs to, in the order of the rows of the
// platform tables (world/model/PlatformProfile.h keeps the physics row).
enum class RobotPlatform : std::uint8_t { Ev3, Nxt, Spike, Quelta, Vex, ArduinoUno, Other };

struct PlatformTraits
{
    RobotPlatform platform;
    // The "platform" member of a record made for the kind ("ev3" for the
    // LEGO kinds).
    const char *platformKey;
    // The language of a new program (its suffix: programLanguageSuffix).
    ProgramLanguage defaultLanguage;
};

const PlatformTraits &platformTraits(RobotPlatform platform);

// The platform of a record's "platform" member as stored: "ev3" (Ev3),
// "quelta", "vex", "arduino" (ArduinoUno); nullopt for any other text. NXT
// and SPIKE robots store "ev3": their kind comes from the controller
// (robotPlatform).
std::optional<RobotPlatform> robotPlatformOf(QStringView platformKey);
// As robotPlatformOf, and the block documents' "lego" for Ev3.
std::optional<RobotPlatform> blockDocumentPlatformOf(QStringView platformKey);
// The "platform" member written for the kind (platformTraits().platformKey).
QString robotPlatformKey(RobotPlatform platform);

// A controller, in the order of the rows of controllerTable().
enum class Controller : std::uint8_t { Ev3, Nxt, Spike, T2, W2, T3, Iq2, Iq1, W1, R4, Uno };

struct ControllerTraits
{
    Controller controller;
    const char *key; // "controller" as stored
    RobotPlatform platform;
    // The studio builds the controller's programs itself (the Quelta T2, W2
    // and T3); the other Quelta keys are read from older fields only.
    bool studioBuild;
    bool blocks;     // has a blocks editor
    bool newProject; // a row of the new project dialog
    // Motor and sensor port rows (EV3 4/4, NXT 3/4, SPIKE's six shared
    // ports); 0 where ports are not counted in rows (VEX IQ, the Uno).
    int motorPorts;
    int sensorPorts;
    int vexGeneration; // 1 for IQ1, 2 for IQ2, 0 for the other controllers
    bool water;        // has a water robot in the 3D simulation
    const char *title; // "LEGO EV3", "QUELTA T2", "VEX IQ (2nd gen)", "Arduino Uno"
};

// Every controller key, in the new project dialog's order.
std::span<const ControllerTraits> controllerTable();
// The row of a controller key; null for a key the studio does not know.
const ControllerTraits *controllerTraits(const QString &controller);
const ControllerTraits &controllerTraits(Controller controller);

// The controller of a key as stored ("EV3", "IQ2", "UNO"; exact); nullopt for any other text.
std::optional<Controller> controllerOf(QStringView key);
QString controllerKey(Controller controller);
// The robot record's "controller" member, parsed; nullopt when it is no text or no known key.
std::optional<Controller> robotController(const QJsonObject &robot);
// As robotController, with `absent` for a record whose "controller" is no text.
std::optional<Controller> robotController(const QJsonObject &robot, Controller absent);
// The record's "platform" member as stored, parsed (robotPlatformOf).
std::optional<RobotPlatform> recordPlatform(const QJsonObject &record);

// The kind of a normalised robot description, tried in the order of the
// motor-rate rules: Arduino Uno (platform "arduino", controller "UNO"),
// Quelta (platform "quelta"), VEX (platform "vex" with a VEX controller),
// then SPIKE, NXT and EV3 by controller; any other robot is Other.
RobotPlatform robotPlatform(const QJsonObject &robot);

// Whether two records' "controller" members name the same controller: two
// known keys compare as their controllers; any other value (missing, empty,
// no text, a key the table lacks such as a board's "NANO") compares as stored.
bool sameController(const QJsonValue &a, const QJsonValue &b);
bool sameController(const QString &a, const QString &b);

} // namespace studio
