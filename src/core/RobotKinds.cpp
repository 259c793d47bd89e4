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

// key, platform, studio build, blocks, new project
constexpr std::array<ControllerTraits, 11> kControllers{{
    {"EV3", Ev3, false, true, true},
    {"NXT", Nxt, false, false, true},
    {"SPIKE", Spike, false, true, true},
    {"T2", Quelta, true, true, true},
    {"W2", Quelta, true, true, true},
    {"T3", Quelta, true, true, true},
    {"IQ2", Vex, false, true, true},
    {"IQ1", Vex, false, true, true},
    {"W1", Quelta, false, false, false},
    {"R4", Quelta, false, false, false},
    {"UNO", ArduinoUno, false, false, false},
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
    for (const ControllerTraits &row : kControllers)
        if (controller == QLatin1String(row.key))
            return &row;
    return nullptr;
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
