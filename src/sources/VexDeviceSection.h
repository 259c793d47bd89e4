#pragma once

#include "devices/VexPresets.h" // vexDrivetrainSidePorts
// The VEX IQ devices section of a C++ or Python program, written from the
// robot's device configuration and the device classes of vex-catalog.js.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace studio {

struct VexDeviceDeclaration
{
    QString kind; // a "devices" key, a built-in kind, or empty for a drive side group
    QString name;
    QString type; // class name without namespace or module
    QString args;
    int port = 0;
};

struct VexSectionResult
{
    QString text;
    QString error; // empty on success; the text is then the unchanged source on error
};

VexDeviceDeclaration makeVexDeviceDeclaration(const QJsonObject &classes, const QString &kind, int port,
                                              const QString &name, bool reverse, bool python);
QString formatVexDeviceDeclaration(const VexDeviceDeclaration &declaration, bool python, bool withPrefix = true);

QList<VexDeviceDeclaration> buildVexDeviceDeclarations(const QJsonObject &classes, const QJsonObject &configuration,
                                                       bool python);
bool isValidVexDeviceName(const QString &name);

// Reads the classes from the installation's resources/blocks/vex-catalog.js.
VexSectionResult writeVexDeviceSection(const QString &source, const QJsonObject &robot, bool python);
// The same with the catalogue file given.
VexSectionResult writeVexDeviceSection(const QString &source, const QJsonObject &robot, bool python,
                                       const QString &catalogPath);

// The catalogue's device classes are kept per file until it changes; tests
// drop them with this.
void resetVexDeviceClassesForTests();

} // namespace studio
