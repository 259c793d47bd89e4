// The first-run check of a packaged compiler kit: a two-line program built
// with the kit and the runtime must be an x86-64 program that prints its
// marker; only then does the user's build start.

#include "builds/BuildInputs.h"
#include "builds/BuildManager.h"
#include "builds/SourceServices.h"
#include "builds/ToolchainManifest.h"
#include "core/Localization.h"
#include "core/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace studio {

namespace {

// Process-wide factor applied to the step timeouts that go through startStepTimer; 1.0 leaves them
// in real milliseconds.
double stepTimeScale = 1.0;

// Holds the digest of the manifest that passed the check in this process. It starts empty and is
// returned by reference, so continueCompilerSelfCheck can assign through the call.
QString &verifiedManifest()
{
    static QString digest;
    return digest;
}

} // namespace

QString lastVerifiedManifest()
{
    return verifiedManifest();
}

void BuildManager::setStepTimeScaleForTests(double scale)
{
    stepTimeScale = scale;
}

void BuildManager::startStepTimer(int milliseconds)
{
    // The product is truncated to int, so a small scale can reach 0: 15000 * 0.00001 gives 0.15,
    // then 0. The floor of 1 ms keeps the timer from getting a zero interval.
    stepTimer.start(std::max(1, int(milliseconds * stepTimeScale)));
}

// Parks the user's request in the pending fields and builds the check program in its place;
// continueCompilerSelfCheck later replays the request or reports failure. pendingProgramText is
// not set here, so it must already hold the text for that replay.
void BuildManager::startCompilerSelfCheck(const QJsonObject &section, const QString &sourcePath, const QString &folder)
{
    wrappedSourceFolders.clear();
    wrappedSourceOrigins.clear();
    pendingSource = sourcePath;
    pendingFolder = folder;
    selfCheckSection = section;
    manifestSha256 = section.value(QStringLiteral("manifestSha256")).toString();
    const QString checkFolder = QFileInfo(toolchainCheckPath(manifestSha256, QStringLiteral("desktop"))).absolutePath();
    QDir().mkpath(checkFolder);
    const QString program = QDir(checkFolder).filePath(QStringLiteral("compiler-check.cpp"));
    QString writeError;
    // The program returns 1 unless the task's write of 42 is visible after WaitTask, so a broken
    // task runtime fails by exit code and never prints the marker.
    if (!writeFileAtomically(
            program,
            "#include \"ev3.h\"\n"
            "int ev3_user_main() { SharedValue<int> value(0); auto task = StartTask([&] { value.Set(42); }); "
            "WaitTask(task); if (value.Get() != 42) return 1; Print(\"PELLAMY_DESKTOP_CPP17_OK\"); return 0; }\n",
            &writeError)) {
        emit installationIncomplete(
            Localization::tr("Не удалось создать проверку компилятора в папке временных файлов: %1").arg(writeError));
        emit finished(false, QString(), Desktop);
        return;
    }
    const QString header = QDir(checkFolder).filePath(QStringLiteral("studio_ports.h"));
    QString error;
    if (!writePortNamesHeader(QJsonObject(), header, &error)) {
        emit installationIncomplete(error);
        emit finished(false, QString(), Desktop);
        return;
    }
    capturedStdout.clear();
    capturedStderr.clear();
    timedOut = false;
    artifactPath = QDir(checkFolder).filePath(QStringLiteral("compiler-check.exe"));
    selfCheckPending = true;
    emit output(Localization::tr("Первый запуск: проверяю встроенный компилятор…\n"));
    startStepTimer(180000);
    const bool packaged = usesPackagedToolchains();
    // The user's own compiler flags apply only to a kit that is not packaged; a packaged one is
    // checked without them, so a personal setting cannot change its result.
    const QStringList flags =
        packaged ? QStringList()
                 : QProcess::splitCommand(QSettings().value(QStringLiteral("compiler/desktopFlags")).toString());
    const QString runtime = runtimeDirectory();
    QStringList sources = {program};
    sources += runtimeSources(runtime);
    buildDesktop(section.value(QStringLiteral("compiler")).toString(), sources, runtime, program, header, checkFolder,
                 checkFolder, packaged ? packagedToolEnvironment(section) : buildEnvironment(false), flags, packaged);
}

// Handles the end of both steps: a good build starts the program and returns, and the exit of that
// program brings control back here with step at SelfCheckRun.
void BuildManager::continueCompilerSelfCheck(int exitCode, QProcess::ExitStatus status)
{
    // Tested before the exit code, because a stopped process would otherwise be reported as an
    // incomplete installation.
    if (cancelled) {
        step = Idle;
        emit finished(false, QString(), Desktop);
        return;
    }
    const bool ok = exitCode == 0 && status == QProcess::NormalExit;
    if (step == SelfCheckBuild && ok && isDesktopExecutable(artifactPath)) {
        step = SelfCheckRun;
        // Compiler diagnostics may quote the source line that contains the marker; clearing the
        // buffers means a match can come only from the running program.
        capturedStdout.clear();
        capturedStderr.clear();
        QProcessEnvironment env = packagedToolEnvironment(selfCheckSection);
        for (const char *name : {"PELLAMY_PORT", "PELLAMY_TOKEN", "PELLAMY_ROBOT"})
            env.remove(QLatin1String(name));
        buildProcess.setProcessEnvironment(env);
        buildProcess.setWorkingDirectory(QFileInfo(artifactPath).absolutePath());
        startStepTimer(15000);
        buildProcess.start(artifactPath, {}, QIODevice::ReadWrite);
        return;
    }
    if (step == SelfCheckRun && ok && capturedStdout.contains("PELLAMY_DESKTOP_CPP17_OK")) {
        verifiedManifest() = manifestSha256;
        writeToolchainCheck(manifestSha256, QStringLiteral("desktop"),
                            {{"cpp17", true}, {"runtimeSmoke", true}, {"staticLink", true}, {"parallelTasks", true}});
        // The step returns to Idle before build() is entered again, so the user's request does not
        // begin with the check still marked as running.
        step = Idle;
        build(pendingSource, pendingFolder, Desktop, pendingProgramText);
        return;
    }
    // Reached by a failed build, an unsuitable artifact, a bad exit or a missing marker. Error
    // output goes first, so the 16000-character cut drops the end of standard output before it
    // touches the diagnostics.
    step = Idle;
    const QString text = QString::fromLocal8Bit(capturedStderr + '\n' + capturedStdout).trimmed();
    if (!text.isEmpty())
        emit output(text.left(16000) + QLatin1Char('\n'));
    const QString detail = timedOut
                               ? Localization::tr("проверка встроенного компилятора превысила время ожидания")
                               : Localization::tr("встроенный компилятор не прошёл автоматическую проверку запуска");
    emit installationIncomplete(installationIncompleteMessage(detail));
    emit finished(false, QString(), Desktop);
}

} // namespace studio
