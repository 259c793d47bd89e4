#include "core/RobotKinds.h"

#include "core/PlatformCatalog.h"

#include <QJsonValue>

#include <array>

namespace studio {

namespace {

using enum RobotPlatform;

constexpr std::array<PlatformTraits, 7> kPlatforms{{
    {Ev3, "ev3", ProgramLanguage::Cpp},
    {Nxt, "ev3", ProgramLanguage::Nxc},
    {Spike, "ev3", ProgramLanguage::Python},
    {Quelta, "quelta", ProgramLanguage::Python},
    {Vex, "vex", ProgramLanguage::Cpp},
    {ArduinoUno, "arduino", ProgramLanguage::Ino},
    {Other, "ev3", ProgramLanguage::Cpp},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < kPlatforms.size(); ++i)
            if (std::size_t(kPlatforms[i].platform) != i)
                return false;
        return true;
    }(),
    "the platform rows follow the enum");

using C = Controller;

// controller, key, platform, studio build, blocks, new project, Quelta motor and sensor ports
constexpr std::array<ControllerTraits, 11> kControllers{{
    {C::Ev3, "EV3", Ev3, false, true, true, 0, 0},
    {C::Nxt, "NXT", Nxt, false, false, true, 0, 0},
    {C::Spike, "SPIKE", Spike, false, true, true, 0, 0},
    {C::T2, "T2", Quelta, true, true, true, 4, 8},
    {C::W2, "W2", Quelta, true, true, true, 4, 5},
    {C::T3, "T3", Quelta, true, true, true, 8, 8},
    {C::Iq2, "IQ2", Vex, false, true, true, 0, 0},
    {C::Iq1, "IQ1", Vex, false, true, true, 0, 0},
    {C::W1, "W1", Quelta, false, false, false, 2, 3},
    {C::R4, "R4", Quelta, false, false, false, 3, 4},
    {C::Uno, "UNO", ArduinoUno, false, false, false, 0, 0},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < kControllers.size(); ++i)
            if (std::size_t(kControllers[i].controller) != i)
                return false;
        return true;
    }(),
    "the controller rows follow the enum");

// The stored "platform" keys; "lego" is the block documents' other name of "ev3".
struct PlatformKeyRow
{
    const char *key;
    RobotPlatform platform;
};
constexpr std::array<PlatformKeyRow, 5> kPlatformKeys{{
    {"ev3", Ev3},
    {"lego", Ev3},
    {"quelta", Quelta},
    {"vex", Vex},
    {"arduino", ArduinoUno},
}};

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
    if (!value.isString())
        return std::nullopt;
    return controllerOf(value.toString());
}

std::optional<RobotPlatform> robotPlatformOf(QStringView platformKey)
{
    for (const PlatformKeyRow &row : kPlatformKeys)
        if (platformKey == QLatin1String(row.key))
            return row.platform;
    return std::nullopt;
}

QString robotPlatformKey(RobotPlatform platform)
{
    return QLatin1String(platformTraits(platform).platformKey);
}

RobotPlatform robotPlatform(const QJsonObject &robot)
{
    if (isArduinoUnoRobot(robot))
        return ArduinoUno;
    if (robot.value(QLatin1String("platform")).toString() == u"quelta")
        return Quelta;
    if (isVexRobot(robot))
        return Vex;
    // Made once: every robot command asks, and a QJsonValue of a text allocates.
    static const QJsonValue spike(QStringLiteral("SPIKE"));
    static const QJsonValue nxt(QStringLiteral("NXT"));
    static const QJsonValue ev3(QStringLiteral("EV3"));
    const QJsonValue controller = robot.value(QLatin1String("controller"));
    if (controller == spike)
        return Spike;
    if (controller == nxt)
        return Nxt;
    if (controller == ev3)
        return Ev3;
    return Other;
}

} // namespace studio
