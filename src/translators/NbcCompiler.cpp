/*
 * Locates the NBC compiler, runs it on an NXC source and accepts the result only if the file looks
 * like an NXT program. compileRxe takes the compiler from findNbcCompiler and the command line
 * from nbcArguments, whose include folder comes from nxtRuntimeBase. Lookups of installed files
 * try the application folder first and the source tree second. The one piece of shared state is
 * timeScale, which stretches or shortens the waits of compileRxe.
 */
#include "translators/NbcCompiler.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "translators/SourceTreeFallback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace studio {

namespace {

double timeScale = 1.0;

// Never below 1 ms: with a scale of 0.0001, 5000 becomes 0.5, is cut to 0 and raised to 1. A
// negative timeout would make QProcess wait without limit.
int scaled(int milliseconds)
{
    return std::max(1, int(milliseconds * timeScale));
}

} // namespace

QString nxtRuntimeBase()
{
    const QString installed = applicationFolder() + QStringLiteral("/runtime");
    if (QFileInfo(installed + QStringLiteral("/nxt/nxc_runtime.h")).isFile())
        return installed;
    // The fallback names the "nxt" folder itself, so absolutePath() drops that last part and both
    // branches return the folder above "nxt".
    const QString fallback = sourceTreeFallback(QStringLiteral("runtime/nxt"));
    return fallback.isEmpty() ? installed : QFileInfo(fallback).absolutePath();
}

QString findNbcCompiler(QString *error)
{
    const QString configured = QSettings().value(QStringLiteral("tools/nbc")).toString();
    if (!configured.isEmpty()) {
        if (QFileInfo(configured).isFile())
            return configured;
        if (error)
            *error = Localization::tr("Не найден указанный компилятор NBC: ") + configured;
        return QString();
    }
    const QString app = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {app + QStringLiteral("/toolchains/nxt/nbc"), nxtRuntimeBase() + QStringLiteral("/nxt/nbc/nbc")}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nbc"));
    if (!found.isEmpty())
        return found;
    if (error)
        *error = Localization::tr("Для сборки NXT в .rxe нужен компилятор NBC/NXC. Укажи nbc в настройках средств NXT. "
                                  "Запуск .nxc в 2D доступен отдельно.");
    return QString();
}

QStringList nbcArguments(const QString &source, const QString &output, bool enhancedFirmware)
{
    // Paths are made absolute because compileRxe runs NBC in the source's folder, where relative
    // ones would resolve differently.
    QStringList arguments{QFileInfo(source).absoluteFilePath(),
                          QStringLiteral("-I=") + nxtRuntimeBase() + QStringLiteral("/nxt"),
                          QStringLiteral("-O=") + QFileInfo(output).absoluteFilePath(), QStringLiteral("-sm-")};
    if (enhancedFirmware)
        arguments.append(QStringLiteral("-EF"));
    return arguments;
}

bool compileRxe(const QString &source, const QString &outputFolder, QString *rxePath, QString *log,
                bool enhancedFirmware)
{
    const auto say = [log](const QString &text) {
        if (log)
            *log = text;
    };
    QString error;
    const QString compiler = findNbcCompiler(&error);
    if (compiler.isEmpty()) {
        say(error);
        return false;
    }
    QDir().mkpath(outputFolder);
    // completeBaseName() cuts only the last suffix: "a.b.nxc" builds "a.b.rxe".
    const QString target =
        QFileInfo(QDir(outputFolder).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".rxe")))
            .absoluteFilePath();
    // With the old result gone, a file found here after the run can't be left over from an earlier
    // build.
    QFile::remove(target);
    QProcess nbc;
    nbc.setProcessChannelMode(QProcess::MergedChannels);
    nbc.setWorkingDirectory(QFileInfo(source).absolutePath());
    nbc.start(compiler, nbcArguments(source, target, enhancedFirmware));
    if (!nbc.waitForStarted(scaled(5000))) {
        say(nbc.errorString());
        QFile::remove(target);
        return false;
    }
    if (!nbc.waitForFinished(scaled(30000))) {
        // The short wait lets the killed process end before its partial output is removed.
        nbc.kill();
        nbc.waitForFinished(scaled(1000));
        QFile::remove(target);
        say(Localization::tr("Компилятор NBC не завершил работу за 30 секунд."));
        return false;
    }
    const QString output = QString::fromLocal8Bit(nbc.readAll());
    say(output);
    QFile image(target);
    // A zero exit code is not enough: the file must also open and begin with the "MindstormsNXT"
    // signature.
    const bool valid = nbc.exitStatus() == QProcess::NormalExit && nbc.exitCode() == 0
                       && image.open(QIODevice::ReadOnly) && image.read(16).startsWith("MindstormsNXT");
    image.close();
    if (valid) {
        if (rxePath)
            *rxePath = target;
        return true;
    }
    QFile::remove(target);
    // NBC's own output is already in the log and stays there; the general message is for a silent
    // failure.
    if (output.isEmpty())
        say(Localization::tr("NBC не создал корректную программу NXT .rxe."));
    return false;
}

void setNbcTimeScaleForTests(double scale)
{
    timeScale = scale;
}

QString defaultNxcProgram()
{
    return QStringLiteral("#include \"KelvarisNXT.h\"\n\ntask main()\n{\n}\n");
}

QJsonArray loadNxtCommands()
{
    QString path = applicationFolder() + QStringLiteral("/resources/nxt/commands.json");
    if (!QFileInfo::exists(path)) {
        const QString fallback = sourceTreeFallback(QStringLiteral("resources/nxt/commands.json"));
        if (!fallback.isEmpty())
            path = fallback;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    // Reads at most 8 MiB. An array cut off there no longer parses and gives the empty result.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(8 * 1024 * 1024));
    return document.isArray() ? document.array() : QJsonArray();
}

} // namespace studio
