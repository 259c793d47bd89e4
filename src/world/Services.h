#pragma once

// studio::Services: the providers that lower layers need from higher ones,
// made once by the studio's start-up (src/main.cpp) and handed to every World
// (scratch worlds that check a scene included), every command set and every
// import. Each member names who provides it; tests build theirs with
// tests/support/TestServices.h. A world asserts in debug builds that the
// members it reads are set.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

namespace studio {

class Clock;
class CommandSet;
class Prompts;
class SensorModels;
class World;
struct RobotRuntime;

struct Services
{
    // The automatic judge of one world: called once per world when it is
    // made, it gives the function that world's evaluateTask runs (so each
    // world's judging caches are its own). src/tasks provides it with its
    // referee and disciplines (makeWorldJudgeFactory).
    using Judge = std::function<void(World &world)>;
    std::function<Judge()> judgeFactory;

    // Sensor readings of the telemetry and the command sets. Default:
    // WorldSensorModels over the world's own sensing; the SPIKE and Quelta
    // command sets plug their readers in by deriving from it.
    std::shared_ptr<const SensorModels> sensorModels;

    // The seven readings 0..100 of a Quelta line module on a port (channel 1
    // on the robot's left), or an empty array; the Quelta sensor readings
    // provide it, noQueltaLineReadings until they exist.
    using LineReader = std::function<QJsonArray(const World &world, const RobotRuntime &runtime, int port)>;
    LineReader queltaLineReader;

    // Resolves an Arduino Uno robot's "arduinoPins" against the Uno wiring
    // table (given pins, resolved table out, error out). The Arduino wing
    // provides it, keepUnoPinsAsGiven until then.
    using UnoPinResolver = std::function<bool(const QJsonValue &pins, QJsonObject *resolved, QString *error)>;
    UnoPinResolver unoPinResolver;

    // Checks and normalises a visual (blocks or flowchart) document in place;
    // false with a reason when refused. The blocks editor provides it.
    using VisualDocumentCheck = std::function<bool(QJsonObject &document, QString *error)>;
    VisualDocumentCheck visualDocumentCheck;

    // The robot command vocabularies of one world: called once per world
    // when it is made; the world's command members forward to the object.
    // src/simulation provides it (robotCommandSetFactory); without one they
    // answer that the model does not support the command.
    using CommandSetFactory = std::function<std::unique_ptr<CommandSet>(World &world)>;
    CommandSetFactory commandSetFactory;

    // The catalogue title of a circuit component type ("arduino-uno" …), or
    // empty when the catalogue has no such kind. The Arduino wing provides it
    // (its component catalogue); without it no board is offered.
    using ComponentTitle = std::function<QString(const QString &type)>;
    ComponentTitle circuitComponentTitle;

    // Wall time for deadlines and timers (SystemClock; tests ManualClock).
    std::shared_ptr<Clock> clock;

    // Every message box and file dialog (WidgetPrompts; tests ScriptedPrompts).
    std::shared_ptr<Prompts> prompts;
};

// The world-side providers that stand until the real ones are built.
QJsonArray noQueltaLineReadings(const World &world, const RobotRuntime &runtime, int port);
bool keepUnoPinsAsGiven(const QJsonValue &pins, QJsonObject *resolved, QString *error);

} // namespace studio
