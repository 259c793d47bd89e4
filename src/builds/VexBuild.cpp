/*
 * Turns settings, a request and a chosen device into argument lists for build.py, and turns the
 * run's output back into data. The build and the probe lists read the settings anew at each call,
 * so a changed path or slot counts from the next run. After the run, its whole output goes through
 * sortVexScriptOutput; vexErrorText and vexDeviceLabel then word an error kind and a device for
 * the user. The .iqcpp export stands apart: it wraps program text in a JSON project and runs no
 * script.
 */
#include "builds/VexBuild.h"

#include "core/Localization.h"
#include "core/RobotKinds.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace studio {

namespace {

QString settingOrEnvironment(const char *key, const char *variable)
{
    QSettings settings;
    const QString name = QString::fromLatin1(key);
    // Tests for the key, not for a non-empty value: a key stored as an empty string still wins and
    // so switches the environment default off.
    if (settings.contains(name))
        return settings.value(name).toString();
    return qEnvironmentVariable(variable);
}

} // namespace

QString vexSdkPath()
{
    return settingOrEnvironment("vex/sdk", "VEX_SDK_PATH");
}

QString vexToolsPath()
{
    return settingOrEnvironment("vex/tools", "KELVARIS_VEX_TOOLCHAIN");
}

QString vexcomPath()
{
    const QString path = settingOrEnvironment("vex/vexcom", "KELVARIS_VEXCOM");
    // A path that names no file becomes empty here, and both argument builders then leave --vexcom
    // out.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString vexBuildScriptPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/runtime/vex/build.py");
}

int vexUploadSlot()
{
    // A missing value gives 1; text that is no number reads as 0 and is raised to 1; 12 is lowered
    // to 8.
    return qBound(1, QSettings().value(QStringLiteral("vex/slot"), 1).toInt(), 8);
}

void appendVexDeviceArguments(QStringList *arguments, const QJsonObject &device)
{
    const QString port = device.value(QStringLiteral("port")).toString();
    if (!port.isEmpty())
        *arguments << QStringLiteral("--serial") << port;
    if (device.value(QStringLiteral("radio")).toBool())
        *arguments << QStringLiteral("--controller-radio");
}

QStringList vexBuildArguments(const VexBuildRequest &request)
{
    QStringList arguments{vexBuildScriptPath(),
                          QStringLiteral("--controller"),
                          request.controller,
                          QStringLiteral("--language"),
                          programLanguageKey(request.python ? ProgramLanguage::Python : ProgramLanguage::Cpp),
                          QStringLiteral("--source"),
                          request.source};
    // A Python run gets none of these arguments, so image and includeFolder may stay empty for it.
    // The include folder is made absolute because a relative one would depend on the working
    // directory the script is started in.
    if (!request.python) {
        arguments << QStringLiteral("--output") << request.image << QStringLiteral("--include-directory")
                  << QFileInfo(request.includeFolder).absoluteFilePath();
        const QString sdk = vexSdkPath();
        if (!sdk.isEmpty())
            arguments << QStringLiteral("--sdk") << sdk;
        const QString tools = vexToolsPath();
        if (!tools.isEmpty())
            arguments << QStringLiteral("--tools") << tools;
    }
    // Without an upload, chosenDevice and the slot have no effect on the command line.
    if (request.upload) {
        arguments << QStringLiteral("--upload") << QStringLiteral("--slot") << QString::number(vexUploadSlot());
        const QString vexcom = vexcomPath();
        if (!vexcom.isEmpty())
            arguments << QStringLiteral("--vexcom") << vexcom;
        // A device with port "/dev/ttyACM0" and radio true adds "--serial /dev/ttyACM0
        // --controller-radio"; an empty object adds nothing.
        appendVexDeviceArguments(&arguments, request.chosenDevice);
    }
    return arguments;
}

QStringList vexProbeArguments()
{
    // The probe names IQ2 whatever the project's controller is, and passes no port.
    QStringList arguments{vexBuildScriptPath(), QStringLiteral("--controller"), controllerKey(Controller::Iq2),
                          QStringLiteral("--probe")};
    const QString vexcom = vexcomPath();
    if (!vexcom.isEmpty())
        arguments << QStringLiteral("--vexcom") << vexcom;
    return arguments;
}

VexScriptReplies sortVexScriptOutput(const QByteArray &output)
{
    static const QString marker = QStringLiteral("KELVARIS_VEX:");
    VexScriptReplies replies;
    // Decoded in one piece, so pass the complete output: a chunk could end inside a UTF-8
    // character or a reply line and spoil both halves.
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(marker)) {
            // A reply that does not parse becomes an empty object: it sets neither field, and the
            // line is still kept out of the shown output.
            const QJsonObject reply = QJsonDocument::fromJson(line.mid(marker.size()).toUtf8()).object();
            if (reply.contains(QStringLiteral("device"))) {
                replies.device = reply.value(QStringLiteral("device")).toObject();
                // Tells a reported but empty device object from no report, which both leave device
                // empty.
                replies.hasDevice = true;
            }
            if (reply.contains(QStringLiteral("error")))
                replies.error = reply;
            continue;
        }
        // Trimming serves the test alone. The line is stored with its indentation, which keeps
        // compiler excerpts and their markers aligned.
        if (!line.trimmed().isEmpty())
            replies.output << line;
    }
    return replies;
}

QString vexErrorText(const QString &kind, const QString &ownMessage)
{
    // The four known kinds have their own advice and ignore ownMessage; it shows for other kinds,
    // with a general text when it is empty.
    if (kind == QLatin1String("pair"))
        return Localization::tr("Включи Brain и убедись, что он сопряжён с подключённым пультом.");
    if (kind == QLatin1String("disconnected"))
        return Localization::tr("Подключи включённый Brain или сопряжённый пульт VEX IQ 2 по USB.");
    if (kind == QLatin1String("uploader"))
        return Localization::tr("Не найдена утилита загрузки VEX IQ. Восстанови файлы Kelvaris из архива обновления.");
    if (kind == QLatin1String("transfer"))
        return Localization::tr("Не удалось отправить программу на VEX IQ 2. Проверь USB и повтори загрузку.");
    return ownMessage.isEmpty() ? Localization::tr("Ошибка сборки VEX IQ.") : ownMessage;
}

QString vexDeviceLabel(const QJsonObject &device)
{
    const QString name = device.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return {};
    return name + QStringLiteral(" \u00b7 ")
           + (device.value(QStringLiteral("radio")).toBool() ? Localization::tr("Пульт") : QStringLiteral("USB"));
}

// The macro renames the identifier Brain to kelvarisBrain within the program text alone, as #undef
// ends it. The line break before #undef keeps the directive on its own line when the text does not
// end with one. Quotes and line breaks in the program need no care here, since the JSON writer
// escapes them.
QByteArray vexIqcppDocument(const QString &programText)
{
    // QJsonObject keeps its members sorted by name, the order the format lists.
    const QJsonObject project{
        {QStringLiteral("appVersion"), QStringLiteral("2.4.5")},
        {QStringLiteral("fileFormat"), QStringLiteral("1.2.0")},
        {QStringLiteral("icon"), QString()},
        {QStringLiteral("minVersion"), QStringLiteral("2.4.0")},
        {QStringLiteral("mode"), QStringLiteral("Text")},
        {QStringLiteral("platform"), QStringLiteral("IQ")},
        {QStringLiteral("rconfig"), QJsonArray()},
        {QStringLiteral("sdkVersion"), QStringLiteral("20220726.10.00.00")},
        {QStringLiteral("slot"), 0},
        {QStringLiteral("target"), QStringLiteral("Physical")},
        {QStringLiteral("targetBrainGen"), QStringLiteral("First")},
        {QStringLiteral("textContent"),
         QStringLiteral("#define Brain kelvarisBrain\n") + programText + QStringLiteral("\n#undef Brain\n")},
        {QStringLiteral("textLanguage"), QStringLiteral("cpp")},
    };
    return QJsonDocument(project).toJson(QJsonDocument::Indented);
}

} // namespace studio
