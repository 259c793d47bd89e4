#pragma once
// The VEX IQ build script's command lines and replies
// (runtime/vex/build.py), and the VEXcode IQ export of IQ1 programs.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio {

// Settings "vex/sdk", "vex/tools", "vex/vexcom" (a stored value wins over the
// environment defaults VEX_SDK_PATH, KELVARIS_VEX_TOOLCHAIN, KELVARIS_VEXCOM).
QString vexSdkPath();
QString vexToolsPath();
// Empty unless the value names an existing regular file.
QString vexcomPath();
QString vexBuildScriptPath();
// "vex/slot" clamped to 1..8.
int vexUploadSlot();

// "--serial" PORT when the port is set, then "--controller-radio" for a radio link.
void appendVexDeviceArguments(QStringList *arguments, const QJsonObject &device);

struct VexBuildRequest
{
    QString controller; // "IQ1" or "IQ2"
    bool python = false;
    QString source;
    QString image;         // C++: the .bin to write
    QString includeFolder; // C++: the program's folder
    bool upload = false;
    QJsonObject chosenDevice;
};
QStringList vexBuildArguments(const VexBuildRequest &request);
QStringList vexProbeArguments();

// A finished run's merged output, sorted into shown lines and reply lines.
struct VexScriptReplies
{
    QStringList output;
    QJsonObject device; // the last reported "device"
    bool hasDevice = false;
    QJsonObject error; // the last object with "error"
};
VexScriptReplies sortVexScriptOutput(const QByteArray &output);
// The closing text of a failed run for an error kind.
QString vexErrorText(const QString &kind, const QString &ownMessage);

// "name · Пульт" or "name · USB"; empty without a name.
QString vexDeviceLabel(const QJsonObject &device);

// The VEXcode IQ project (.iqcpp) holding a first-generation C++ program.
QByteArray vexIqcppDocument(const QString &programText);

} // namespace studio
