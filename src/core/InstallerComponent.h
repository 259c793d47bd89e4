#pragma once

#include <QDir>
#include <QString>
#include <QVariant>

namespace studio {

// Installable parts of the studio as bits. 1, 2, 4 and 8 are the groups that
// older installers wrote; the other bits are single components.
enum InstallerComponent : unsigned {
    ComponentLegoGroup = 1,
    ComponentQueltaGroup = 2,
    ComponentArduinoGroup = 4,
    ComponentSimulation3DGroup = 8,
    ComponentEv3 = 16,
    ComponentNxt = 32,
    ComponentSpike = 64,
    ComponentQueltaT2 = 128,
    ComponentQueltaW2 = 256,
    ComponentQueltaT3 = 512,
    ComponentArduinoUno = 1024,
    ComponentWaterRobots = 2048,
    ComponentArduinoNano = 4096,
    ComponentArduinoMega = 8192,
    ComponentVexIq = 16384,
};

// The folder of the executable; tests may point it elsewhere.
QDir installationDirectory();
void setInstallationDirectoryForTests(const QString &path);

// The installer ini in the folder: the first of Kelvaris, KelvarisBeta and
// KelvarisAlpha ".install.ini" that is a regular file, else the first name.
QString installIniPath(const QDir &installation);

// One key of the installer ini (for example "Localization/Language"); an
// invalid value when the file is absent, larger than 1 MiB or malformed.
QVariant installerIniValue(const QDir &installation, const QString &key);

unsigned componentForController(const QString &controller);
unsigned componentGroup(unsigned component);
QString componentTitle(unsigned component);
QString componentMarkerFile(unsigned component);

// True when the ini selects the component and its marker file is present.
bool isComponentSelected(unsigned component, unsigned selected, const QDir &installation);
bool isComponentInstalled(unsigned component, const QDir &installation);

bool isWaterController(const QString &controller);
bool isSimulation3DAvailable(const QString &controller, bool waterMode);
unsigned simulatorComponentFlag(bool waterMode);

// "Установи компонент «title» через установщик Kelvaris." in the current language.
QString componentInstallHint(unsigned component);

} // namespace studio
