/*
 * Runs the builder script in a child Python process and hands back what it prints. The play,
 * visual, launcher and brick requests differ in arguments, input and time limit, but share
 * runT2cBuilder, which finds the interpreter and script, feeds standard input, waits, and ends the
 * whole process tree on a timeout. The brick request then reads its result from the image file,
 * not from the output. The time scale and folder override are process-wide and read again on each
 * run.
 */
#include "builds/T2cBuilder.h"

#include "builds/ProcessTree.h"
#include "core/Localization.h"
#include "core/PythonInterpreter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

namespace studio {

namespace {

std::atomic<double> timeScale{1.0};
QString &folderOverride()
{
    static QString folder;
    return folder;
}

int scaled(int ms)
{
    // The lower bound keeps a small scale from removing the wait: 4000 ms at 0.0001 truncates to 0
    // and becomes 1. A negative limit, which Qt takes as no limit, also becomes 1 ms.
    return qMax(1, int(ms * timeScale.load()));
}

QString runtimeFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/runtime/quelta/t2c");
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

void setT2cBuilderTimeScale(double scale)
{
    // A scale of zero or less restores the normal waits.
    timeScale = scale > 0 ? scale : 1.0;
}

void setT2cBuilderFolderForTests(const QString &folder)
{
    folderOverride() = folder;
}

QString runT2cBuilder(const QStringList &arguments, const QByteArray &stdinData, QString *error, int limitMs)
{
    // Cleared first, so that a message from an earlier call is not taken for this run's.
    if (error)
        error->clear();
    QString missing;
    const QString python = findPythonInterpreter(&missing);
    if (python.isEmpty()) {
        setError(error, missing);
        return {};
    }
    const QString script = runtimeFolder() + QStringLiteral("/builder.py");
    if (!QFileInfo(script).isFile()) {
        setError(error, Localization::tr("В комплекте отсутствует компилятор C/C++ для QUELTA."));
        return {};
    }
    // The script's temporary folders go into one of the run's own, so that a
    // run ended from here leaves none of them behind.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        setError(error, scratch.errorString());
        return {};
    }
    QProcessEnvironment environment = pythonProcessEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    // Declared after scratch and so destroyed before it: the folder is removed only once the
    // process object is gone.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The compilers the script runs go with it when the run is ended.
    useOwnProcessGroup(process);
    // -I makes Python ignore its environment variables and the user's packages, -B keeps it from
    // writing bytecode files beside the script, and -X utf8 makes its streams match the UTF-8
    // conversions below.
    process.start(python,
                  QStringList{QStringLiteral("-I"), QStringLiteral("-B"), QStringLiteral("-X"), QStringLiteral("utf8"),
                              QFileInfo(script).absoluteFilePath()}
                      + arguments,
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(scaled(4000))) {
        // Taken before the process is ended, which may change the error string.
        setError(error, process.errorString());
        endProcessTree(process);
        return {};
    }
    if (!stdinData.isEmpty())
        process.write(stdinData);
    // Gives the script end of file once the data is written; a script that reads its input to the
    // end would otherwise wait until the limit.
    process.closeWriteChannel();
    // The limit counts from here; the start has its own wait above.
    if (!process.waitForFinished(scaled(limitMs))) {
        endProcessTree(process);
        setError(error, Localization::tr("Компиляция C/C++ для QUELTA заняла слишком много времени."));
        return {};
    }
    // A crash and a non-zero exit code are treated alike: the script's error output is the
    // message, with a general text when it is blank.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString text = QString::fromUtf8(process.readAllStandardError()).trimmed();
        setError(error, text.isEmpty() ? Localization::tr("Ошибка компиляции C/C++ для QUELTA.") : text);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString t2cPlayProgram(const QString &path, const QString &language, QString *error)
{
    QString text = runT2cBuilder({QStringLiteral("play"), path, QStringLiteral("--board"), QStringLiteral("T2"),
                                  QStringLiteral("--language"), language},
                                 {}, error, 15000);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString t2cVisualSource(const QString &programText, QString *error, const QString &board)
{
    // The program travels over standard input, so unsaved text needs no file.
    return runT2cBuilder({QStringLiteral("visual"), QStringLiteral("--board"), board}, programText.toUtf8(), error,
                         5000);
}

QString t2cLauncherSource(const QString &path, const QString &programText, QString *error, const QString &board,
                          const QString &language)
{
    QStringList arguments{QStringLiteral("launcher"), path, QStringLiteral("--board"), board};
    // Without a language the option is left out altogether, not passed empty.
    if (!language.isEmpty())
        arguments << QStringLiteral("--language") << language;
    return runT2cBuilder(arguments, programText.toUtf8(), error, 5000);
}

QByteArray buildT2cBrick(const QString &sourcePath, const QString &outputPath, QString *error, const QString &board)
{
    const QString output = runT2cBuilder(
        {QStringLiteral("brick"), sourcePath, outputPath, QStringLiteral("--board"), board}, {}, error, 120000);
    // The output serves only as the sign of success; the image itself comes from outputPath.
    if (output.isEmpty())
        return {};
    QFile image(outputPath);
    if (!image.open(QIODevice::ReadOnly)) {
        setError(error, image.errorString());
        return {};
    }
    // No image of any controller is larger than T3's flash window.
    constexpr qint64 largestImage = 0x40000;
    // One byte over the limit is enough to notice a larger file without reading it whole: a file
    // of 262144 bytes passes, one of 300000 gives 262145 bytes and is refused.
    QByteArray bytes = image.read(largestImage + 1);
    if (bytes.size() > largestImage) {
        setError(error, Localization::tr("Образ программы больше памяти контроллера."));
        return {};
    }
    return bytes;
}

QString t2cDefaultSource()
{
    return QStringLiteral("#define _TASK_1_ 1\n#include \"quelta.h\"\n\nvoid task1(void) {\n}\n");
}

QJsonArray t2cBoardCommandsPath(const QString &board)
{
    QFile file(runtimeFolder() + QStringLiteral("/boards/") + board + QStringLiteral("/commands.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON gives a null document, whose array is empty too.
    return QJsonDocument::fromJson(file.readAll()).array();
}

} // namespace studio
