#pragma once

#include <QJsonObject>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>

namespace studio {

// The device subset of a robot record that a program carries with it.
using DeviceConfiguration = QJsonObject;

// The robot's controller, drive, motor and sensor keys; VEX IQ keys for IQ1/IQ2;
// motorNames/sensorNames only with keepNames or on VEX IQ.
DeviceConfiguration deviceConfiguration(const QJsonObject &robot, bool keepNames);

// The robot with the configuration merged in; unchanged for another controller.
QJsonObject applyDeviceConfiguration(const QJsonObject &robot, const DeviceConfiguration &configuration);

// "# Kelvaris devices: {...}" / "// ..." lines, and with "'" for EV3 BASIC.
const QRegularExpression &deviceCommentPattern();
const QRegularExpression &deviceHeaderPattern();

// The first device line anywhere in the text, names kept (EV3 BASIC).
DeviceConfiguration parseDeviceHeaderLine(const QString &text);

// The first device line that is neither in a string nor in a comment.
QRegularExpressionMatch findPythonDeviceHeader(const QString &text);
QRegularExpressionMatch findCppDeviceHeader(const QString &text);

DeviceConfiguration readSourceDeviceConfiguration(const QString &text, bool isPython);

// Sources and blocks documents up to 2 MiB; empty when there is no configuration.
DeviceConfiguration readProgramDeviceConfiguration(const QString &filePath);

// The one marked comment line of a source that holds its robot's devices.
struct DeviceHeaderLine
{
    static constexpr qint64 maxProgramFileSize = 2097152;

    // "'" for EV3 BASIC, "#" for Python, "//" otherwise.
    static QString commentMark(const QString &path);
    static QString format(const DeviceConfiguration &configuration, const QString &path);
    // The source with its device line replaced, or the line appended.
    static QString write(const QString &source, const QString &path, const QJsonObject &robot);
};

} // namespace studio
