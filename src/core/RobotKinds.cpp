/*
 * Maps the strings in robot records and block documents to enum values and back through constant
 * tables. Traits are fetched with the enum value as an index, while keys are found by a linear,
 * case-sensitive scan. recordPlatform() and robotController() each parse one member, and
 * robotPlatform() weighs the two together, since one stored platform can cover several kinds. The
 * tables are constexpr, so references and pointers to their rows stay valid for the whole run.
 */
#include "core/RobotKinds.h"

#include "core/PlatformCatalog.h"

#include <QJsonValue>

#include <array>

namespace studio {

namespace {

using enum RobotPlatform;

// Several kinds share "ev3", so a written key need not lead back to its row: Nxt is stored as
// "ev3", which platformOfKey() reads as Ev3.
constexpr std::array<PlatformTraits, 7> kPlatforms{{
    {Ev3, "ev3", ProgramLanguage::Cpp},
    {Nxt, "ev3", ProgramLanguage::Nxc},
    {Spike, "ev3", ProgramLanguage::Python},
    {Quelta, "quelta", ProgramLanguage::Python},
    {Vex, "vex", ProgramLanguage::Cpp},
    {ArduinoUno, "arduino", ProgramLanguage::Ino},
    {Other, "ev3", ProgramLanguage::Cpp},
}};

// platformTraits() indexes by enum value, so a misplaced row would hand out another platform's
// traits. The loop walks the rows, not the enum: a new enumerator needs its row and a larger array
// size in the same change.
static_assert(
    [] {
        for (std::size_t i = 0; i < kPlatforms.size(); ++i)
            if (std::size_t(kPlatforms[i].platform) != i)
                return false;
        return true;
    }(),
    "the platform rows follow the enum");

using C = Controller;

// controller, key, platform, studio build, blocks, new project, motor and
// sensor ports, VEX generation, water robot, title
constexpr std::array<ControllerTraits, 11> kControllers{{
    {C::Ev3, "EV3", Ev3, false, true, true, 4, 4, 0, true, "LEGO EV3"},
    {C::Nxt, "NXT", Nxt, false, false, true, 3, 4, 0, false, "LEGO NXT"},
    {C::Spike, "SPIKE", Spike, false, true, true, 6, 6, 0, false, "LEGO SPIKE"},
    {C::T2, "T2", Quelta, true, true, true, 4, 8, 0, true, "QUELTA T2"},
    {C::W2, "W2", Quelta, true, true, true, 4, 5, 0, false, "QUELTA W2"},
    {C::T3, "T3", Quelta, true, true, true, 8, 8, 0, false, "QUELTA T3"},
    {C::Iq2, "IQ2", Vex, false, true, true, 0, 0, 2, false, "VEX IQ (2nd gen)"},
    {C::Iq1, "IQ1", Vex, false, true, true, 0, 0, 1, false, "VEX IQ (1st gen)"},
    {C::W1, "W1", Quelta, false, false, false, 2, 3, 0, false, "LEGO W1"},
    {C::R4, "R4", Quelta, false, false, false, 3, 4, 0, false, "LEGO R4"},
    {C::Uno, "UNO", ArduinoUno, false, false, false, 0, 0, 0, true, "Arduino Uno"},
}};

// Also catches a row left out while the size stays 11: the last element is then zero-initialised,
// its controller reads as 0 (Ev3), and 0 is not 10.
static_assert(
    [] {
        for (std::size_t i = 0; i < kControllers.size(); ++i)
            if (std::size_t(kControllers[i].controller) != i)
                return false;
        return true;
    }(),
    "the controller rows follow the enum");

// The stored "platform" keys; "lego" is the block documents' other name of
// "ev3", which robot records refuse.
struct PlatformKeyRow
{
    const char *key;
    RobotPlatform platform;
    bool blockDocumentsOnly;
};
constexpr std::array<PlatformKeyRow, 5> kPlatformKeys{{
    {"ev3", Ev3, false},
    {"quelta", Quelta, false},
    {"vex", Vex, false},
    {"arduino", ArduinoUno, false},
    {"lego", Ev3, true},
}};

// The flag only admits the "lego" row; the other rows match either way. The whole text must match,
// so "EV3" or an empty key gives nullopt.
std::optional<RobotPlatform> platformOfKey(QStringView key, bool blockDocument)
{
    for (const PlatformKeyRow &row : kPlatformKeys)
        if ((blockDocument || !row.blockDocumentsOnly) && key == QLatin1String(row.key))
            return row.platform;
    return std::nullopt;
}

} // namespace

const PlatformTraits &platformTraits(RobotPlatform platform)
{
    return kPlatforms[std::size_t(platform)];
}

std::span<const ControllerTraits> controllerTable()
{
    return kControllers;
}

const ControllerTraits *controllerTraits(const QString &controller)
{
    const std::optional<Controller> kind = controllerOf(controller);
    return kind ? &kControllers[std::size_t(*kind)] : nullptr;
}

const ControllerTraits &controllerTraits(Controller controller)
{
    return kControllers[std::size_t(controller)];
}

std::optional<Controller> controllerOf(QStringView key)
{
    for (const ControllerTraits &row : kControllers)
        if (key == QLatin1String(row.key))
            return row.controller;
    return std::nullopt;
}

QString controllerKey(Controller controller)
{
    return QLatin1String(kControllers[std::size_t(controller)].key);
}

std::optional<Controller> robotController(const QJsonObject &robot)
{
    const QJsonValue value = robot.value(QLatin1String("controller"));
    // A missing member reads as an undefined value, so it ends here just like a number or null.
    if (!value.isString())
        return std::nullopt;
    return controllerOf(value.toString());
}

std::optional<Controller> robotController(const QJsonObject &robot, Controller absent)
{
    const QJsonValue value = robot.value(QLatin1String("controller"));
    // The default covers only a missing or non-text member. A text the table lacks, such as
    // "NANO", still gives nullopt, so callers must check the result even when they pass a default.
    if (!value.isString())
        return absent;
    return controllerOf(value.toString());
}

std::optional<RobotPlatform> recordPlatform(const QJsonObject &record)
{
    const QJsonValue value = record.value(QLatin1String("platform"));
    if (!value.isString())
        return std::nullopt;
    return robotPlatformOf(value.toString());
}

std::optional<RobotPlatform> robotPlatformOf(QStringView platformKey)
{
    return platformOfKey(platformKey, false);
}

std::optional<RobotPlatform> blockDocumentPlatformOf(QStringView platformKey)
{
    return platformOfKey(platformKey, true);
}

QString robotPlatformKey(RobotPlatform platform)
{
    return QLatin1String(platformTraits(platform).platformKey);
}

RobotPlatform robotPlatform(const QJsonObject &robot)
{
    if (isArduinoUnoRobot(robot))
        return ArduinoUno;
    const std::optional<RobotPlatform> platform = recordPlatform(robot);
    // Here the platform alone decides: "quelta" with the controller "EV3" is Quelta. An empty
    // optional compares unequal to any value, so a record without a platform moves on to the later
    // tests.
    if (platform == Quelta)
        return Quelta;
    const std::optional<Controller> controller = robotController(robot);
    // Both members must agree: "vex" with "IQ2" is Vex, but "vex" with "SPIKE" falls through and
    // becomes Spike.
    if (platform == Vex && controller && controllerTraits(*controller).platform == Vex)
        return Vex;
    if (controller == C::Spike)
        return Spike;
    if (controller == C::Nxt)
        return Nxt;
    if (controller == C::Ev3)
        return Ev3;
    return Other;
}

bool sameController(const QString &a, const QString &b)
{
    const std::optional<Controller> left = controllerOf(a);
    const std::optional<Controller> right = controllerOf(b);
    if (left && right)
        return *left == *right;
    // Two "NANO" texts are equal here; a known key against an unknown one differs as text.
    return a == b;
}

bool sameController(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isString() && b.isString())
        return sameController(a.toString(), b.toString());
    // Two missing members compare equal, while a missing one differs from any text.
    return a == b;
}

} // namespace studio
