/*
 * Decides which parts of the studio are installed by combining two sources: the bit mask in the
 * installer's ini file and marker files on the disk. Questions about a controller are first mapped
 * to a component bit, then answered by isComponentInstalled, which reads the ini afresh and finds
 * the marker through kComponents. It understands two ini layouts: schema 2 with single components,
 * and older ones with whole groups.
 */
#include "core/InstallerComponent.h"

#include "core/RobotKinds.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace studio {

namespace {

// An installer writes a few hundred bytes; a larger file is not ours.
constexpr qint64 kMaxIniSize = 1024 * 1024;

// Empty means no override, so passing an empty path to the test setter restores the executable's
// folder.
QString g_installationOverride;

struct ComponentInfo
{
    unsigned bit;
    unsigned group;
    const char *title;
    // Path relative to the installation. Rows may share one, so the marker alone does not tell T2
    // from W2.
    const char *marker;
};

constexpr ComponentInfo kComponents[] = {
    {ComponentLegoGroup, ComponentLegoGroup, "LEGO Mindstorms", "runtime/brick/CMakeLists.txt"},
    {ComponentQueltaGroup, ComponentQueltaGroup, "Quelta", "runtime/quelta/transport/usb_bridge.py"},
    {ComponentArduinoGroup, ComponentArduinoGroup, "Arduino — схемы", "arduino-sdk/KELVARIS_BUNDLED_SDK.json"},
    {ComponentSimulation3DGroup, ComponentSimulation3DGroup, "3D-модель", "resources/simulator3d/index.html"},
    {ComponentEv3, ComponentLegoGroup, "LEGO EV3", "runtime/brick/CMakeLists.txt"},
    {ComponentNxt, ComponentLegoGroup, "LEGO NXT", "runtime/nxt/nxc_runtime.h"},
    {ComponentSpike, ComponentLegoGroup, "LEGO SPIKE", "runtime/spike/ble_bridge.py"},
    {ComponentQueltaT2, ComponentQueltaGroup, "Quelta T2", "runtime/quelta/transport/usb_bridge.py"},
    {ComponentQueltaW2, ComponentQueltaGroup, "Quelta W2", "runtime/quelta/transport/usb_bridge.py"},
    {ComponentQueltaT3, ComponentQueltaGroup, "Quelta T3", "runtime/quelta/transport/usb_bridge.py"},
    {ComponentArduinoUno, ComponentArduinoGroup, "Arduino Uno", "arduino-sdk/KELVARIS_BUNDLED_SDK.json"},
    {ComponentWaterRobots, ComponentSimulation3DGroup, "Аквароботы", "resources/simulator3d/index.html"},
    {ComponentArduinoNano, ComponentArduinoGroup, "Arduino Nano", "arduino-sdk/KELVARIS_BUNDLED_SDK.json"},
    {ComponentArduinoMega, ComponentArduinoGroup, "Arduino Mega", "arduino-sdk/KELVARIS_BUNDLED_SDK.json"},
    {ComponentVexIq, ComponentVexIq, "VEX IQ", "resources/blocks/vex-catalog.js"},
};

const ComponentInfo *info(unsigned component)
{
    for (const ComponentInfo &c : kComponents) {
        // Equality, not a mask test: a combination such as 48 (EV3 and NXT) finds no row.
        if (c.bit == component)
            return &c;
    }
    return nullptr;
}

// Single components of each group in the order they are tested.
constexpr unsigned kGroupMembers[][4] = {
    {ComponentLegoGroup, ComponentEv3, ComponentNxt, ComponentSpike},
    {ComponentQueltaGroup, ComponentQueltaT2, ComponentQueltaW2, ComponentQueltaT3},
    {ComponentArduinoGroup, ComponentArduinoUno, ComponentArduinoNano, ComponentArduinoMega},
};

} // namespace

QDir installationDirectory()
{
    if (!g_installationOverride.isEmpty())
        return QDir(g_installationOverride);
    return QDir(QCoreApplication::applicationDirPath());
}

void setInstallationDirectoryForTests(const QString &path)
{
    g_installationOverride = path;
}

QString installIniPath(const QDir &installation)
{
    static const char *const names[] = {"Kelvaris.install.ini", "KelvarisBeta.install.ini",
                                        "KelvarisAlpha.install.ini"};
    // Earlier names win when several files exist. With none, the first name is returned, so a
    // caller must still check that the file is there.
    for (const char *name : names) {
        const QString path = installation.filePath(QLatin1String(name));
        if (QFileInfo(path).isFile())
            return path;
    }
    return installation.filePath(QLatin1String(names[0]));
}

QVariant installerIniValue(const QDir &installation, const QString &key)
{
    const QFileInfo file(installIniPath(installation));
    if (!file.isFile() || file.size() > kMaxIniSize)
        return {};
    QSettings ini(file.filePath(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return {};
    return ini.value(key);
}

unsigned componentForController(const QString &controller)
{
    // An unrecognized controller falls to EV3, as do W1 and R4, which have no component bit of
    // their own.
    switch (controllerOf(controller).value_or(Controller::Ev3)) {
    case Controller::Nxt: return ComponentNxt;
    case Controller::Spike: return ComponentSpike;
    case Controller::T2: return ComponentQueltaT2;
    case Controller::W2: return ComponentQueltaW2;
    case Controller::T3: return ComponentQueltaT3;
    case Controller::Uno: return ComponentArduinoUno;
    case Controller::Iq1:
    case Controller::Iq2: return ComponentVexIq;
    case Controller::Ev3:
    case Controller::W1:
    case Controller::R4: break;
    }
    return ComponentEv3;
}

unsigned componentGroup(unsigned component)
{
    const ComponentInfo *c = info(component);
    return c ? c->group : component;
}

QString componentTitle(unsigned component)
{
    const ComponentInfo *c = info(component);
    return c ? QString::fromUtf8(c->title) : QString();
}

QString componentMarkerFile(unsigned component)
{
    const ComponentInfo *c = info(component);
    return c ? QString::fromLatin1(c->marker) : QString();
}

bool isComponentSelected(unsigned component, unsigned selected, const QDir &installation)
{
    if ((selected & component) == 0)
        return false;
    const QString marker = componentMarkerFile(component);
    return !marker.isEmpty() && QFileInfo(installation.filePath(marker)).isFile();
}

bool isComponentInstalled(unsigned component, const QDir &installation)
{
    // VEX IQ goes by its marker alone; the ini can neither enable nor disable it.
    if (component == ComponentVexIq)
        return QFileInfo(installation.filePath(componentMarkerFile(ComponentVexIq))).isFile();

    // Without a readable ini the schema is 0 and converted stays false, which ends in the
    // "everything" answer below.
    const int schema = installerIniValue(installation, QStringLiteral("Components/Schema")).toInt();
    bool converted = false;
    const unsigned selected = installerIniValue(installation, QStringLiteral("Components/Selected")).toUInt(&converted);

    // Example: selected 5 is 1 + 4, LEGO and Arduino. A question about NXT becomes one about group
    // 1 and succeeds if the group's marker exists; Quelta W2 maps to group 2 and fails.
    if (schema != 2) {
        // Older installers chose whole groups; anything else means "everything".
        if (converted && selected < 16)
            return isComponentSelected(componentGroup(component), selected, installation);
        // Also reached by a number of 16 or more; no marker is checked here.
        return true;
    }

    // 0x7ff8 covers the bits 8 to 16384. A group bit 1, 2 or 4 makes the whole value invalid: with
    // 33 (32 + 1) even NXT counts as not installed.
    if (!converted || (selected & ~0x7ff8u) != 0)
        return false;
    // A group counts as installed when at least one member is. With selected 40 (32 + 8) the LEGO
    // group passes over EV3 and is satisfied by NXT if its marker exists. Group 8 has no row here
    // and is tested by its own bit.
    for (const auto &group : kGroupMembers) {
        if (component != group[0])
            continue;
        for (int i = 1; i < 4; ++i) {
            if (isComponentSelected(group[i], selected, installation))
                return true;
        }
        return false;
    }
    return isComponentSelected(component, selected, installation);
}

bool isWaterController(const QString &controller)
{
    const std::optional<Controller> kind = controllerOf(controller);
    return kind && controllerTraits(*kind).water;
}

bool isSimulation3DAvailable(const QString &controller, bool waterMode)
{
    const QDir installation = installationDirectory();
    // Water mode does not consult the ordinary 3D component, while the other mode needs both that
    // one and the controller's own.
    if (waterMode)
        return isWaterController(controller) && isComponentInstalled(ComponentWaterRobots, installation);
    return isComponentInstalled(ComponentSimulation3DGroup, installation)
           && isComponentInstalled(componentForController(controller), installation);
}

unsigned simulatorComponentFlag(bool waterMode)
{
    return waterMode ? ComponentWaterRobots : ComponentSimulation3DGroup;
}

QString componentInstallHint(unsigned component)
{
    // The title goes in after translation, so the lookup key keeps its %1 and one entry serves all
    // components.
    return QCoreApplication::translate("InstalledComponents", "Установи компонент «%1» через установщик Kelvaris.")
        .arg(componentTitle(component));
}

} // namespace studio
