#pragma once

#include <QJsonObject>
#include <QRegularExpressionMatch>
#include <QString>

namespace studio {

// The text with its device line (marker by file name: "'" EV3 BASIC, "#" .py,
// "//" otherwise) replaced, or appended in the text's line-break style.
QString writeDeviceSettingsComment(QString text, const QString &fileName, const QJsonObject &configuration);

// The "Kelvaris VEX devices begin" … "end" block when each marker occurs exactly once.
QRegularExpressionMatch findVexDevicesBlock(const QString &text, bool python);

// Takes the first C/C++ device line of a VEX IQ controller out of the text
// (with one following line feed) and returns its reduced configuration.
QJsonObject parseVexDeviceSection(QString &text);

// Takes the leading device lines of a natively built brand board out of the
// text: identical repeats all go, the first different one stays.
QJsonObject takeCppDeviceHeader(QString &text);

// Takes the first Python device line whose reduced configuration names a controller.
QJsonObject takePythonDeviceHeader(QString &text);

// Takes the first EV3 BASIC ("'") device line that names a controller; names kept.
QJsonObject takeBasicDeviceHeader(QString &text);

} // namespace studio
