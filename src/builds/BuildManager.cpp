/*
 * Takes a build request through its preparations and then lets process signals carry it to the
 * end. build() picks the toolchain and runtime folder, writes the generated inputs into the build
 * folder and hands the source list to the desktop or the brick path. After that the handlers for
 * output, process end, start failure and timeout decide by the current step what an event means. A
 * self-check or WSL probe can come first, in which case build() returns early with the request
 * saved in members. Handlers put the step back to Idle before they emit finished.
 */
#include "builds/BuildManager.h"

#include "builds/BuildInputs.h"
#include "builds/ProcessTree.h"
#include "builds/ProgramWrapper.h"
#include "builds/SourceServices.h"
#include "core/DefaultFolders.h"
#include "projects/BuildAssets.h"
#include "core/FileWrite.h"
#include "simulation/DesktopSound.h"
#include "sources/Ev3PortBlock.h"
#include "builds/ToolchainManifest.h"
#include "builds/Ev3Executable.h"
#include "builds/TrustedFolder.h"
#include "ev3vm/EV3VmCompiler.h"
#include "core/Localization.h"
#include "core/ProgramLanguage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace studio {

namespace {

// A C++ program that the EV3 build sends to the brick as bytecode (the fast
// build takes it, as the EV3 C++ build tries first) computes with the
// virtual machine's 32-bit floats; its desktop and ARM builds do the same.
bool fastBuildTakes(const QString &sourcePath, const QJsonObject &configuration)
{
    constexpr qint64 limit = 1048576;
    const QFileInfo info(sourcePath);
    // The cheap tests come first, because the answer otherwise costs a complete trial compile. A
    // wrong suffix, a size over 1 MiB, the custom compiler setting, or an ev3.h or
    // blocks_runtime.h beside the program each settle it as false.
    if (programLanguageOfNewSuffix(info.suffix()) != ProgramLanguage::Cpp || info.size() > limit
        || QSettings().value(QStringLiteral("compiler/advancedCustom"), false).toBool()
        || info.dir().exists(QStringLiteral("ev3.h")) || info.dir().exists(QStringLiteral("blocks_runtime.h")))
        return false;
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Asks for one byte more than the limit. A file that grew after the size test gives 1048577
    // bytes and is refused, where a plain limit would have compiled a cut-off text.
    const QByteArray bytes = file.read(limit + 1);
    return bytes.size() <= limit && !EV3VmCompiler::compileCpp(QString::fromUtf8(bytes), configuration).image.isEmpty();
}

} // namespace

BuildManager::BuildManager(QObject *parent)
    : QObject(parent)
{
    // The static makes the registration run once, however many managers are created. The name is
    // spelled as in the finished signal, so queued connections can carry the enum.
    static const int registered = qRegisterMetaType<studio::BuildManager::Target>("studio::BuildManager::Target");
    Q_UNUSED(registered);
    stepTimer.setSingleShot(true);
    // Has to happen before the first start, since process settings do not reach a child that is
    // already running.
    useOwnProcessGroup(buildProcess);
    connect(&buildProcess, &QProcess::readyReadStandardOutput, this, [this] { onReadyRead(QProcess::StandardOutput); });
    connect(&buildProcess, &QProcess::readyReadStandardError, this, [this] { onReadyRead(QProcess::StandardError); });
    connect(&buildProcess, &QProcess::finished, this, &BuildManager::onProcessFinished);
    connect(&buildProcess, &QProcess::errorOccurred, this, &BuildManager::onProcessError);
    connect(&stepTimer, &QTimer::timeout, this, &BuildManager::onStepTimeout);
}

BuildManager::~BuildManager()
{
    // Each process is disconnected before it is ended. Otherwise its end would call handlers of an
    // object that is already being destroyed.
    for (QProcess *p : std::as_const(desktopProcesses)) {
        p->disconnect(this);
        endProcessTree(*p);
    }
    buildProcess.disconnect(this);
    endProcessTree(buildProcess);
}

bool BuildManager::isBusy() const
{
    // Both halves are needed: desktop compiles run in processes of their own while buildProcess is
    // idle, and buildProcess can still be winding down after the step went back to Idle.
    return step != Idle || buildProcess.state() != QProcess::NotRunning;
}

void BuildManager::setExtraSources(const QStringList &sources)
{
    // Stays in force for later builds until it is replaced, because resetBuildState does not touch
    // it. The same holds for the assets and the device configuration.
    extraSources = sources;
}

void BuildManager::setAssets(const QString &root, const QStringList &files)
{
    assetRoot = root;
    assetFiles = files;
}

void BuildManager::setDeviceConfiguration(const QJsonObject &configuration)
{
    deviceConfiguration = configuration;
}

QString BuildManager::runtimeDirectory()
{
    // A packaged installation uses its own runtime and ignores the runtime/path setting.
    if (usesPackagedToolchains())
        return packagedApplicationFolder() + QStringLiteral("/runtime");
    const QString configured = QSettings().value(QStringLiteral("runtime/path")).toString();
    // Returned without a look at the disk; build() tests for ev3.h there and names this folder in
    // its error text.
    if (!configured.isEmpty())
        return configured;
    const QString installed = applicationFolder() + QStringLiteral("/runtime");
    if (QFileInfo::exists(installed + QStringLiteral("/ev3.h")))
        return installed;
#ifdef KV_SOURCE_TREE_RUNTIME
    // Developer builds only, and only a folder that no other user can change.
    const QString sourceTree = QStringLiteral(KV_SOURCE_TREE_RUNTIME);
    if (isTrustedFolder(sourceTree))
        return sourceTree;
#endif
    // Reached when no candidate was accepted. The path is returned even though ev3.h was not found
    // in it, so the caller has a folder to report.
    return installed;
}

QProcessEnvironment BuildManager::buildEnvironment(bool plainSystemEnvironment)
{
    // An unreadable manifest falls through to the system environment instead of failing here;
    // preparePackagedToolchain is where an empty section ends the build.
    if (usesPackagedToolchains() && !plainSystemEnvironment) {
        const QJsonObject section = readToolchainManifest(Desktop);
        if (!section.isEmpty())
            return packagedToolEnvironment(section);
    }
    return QProcessEnvironment::systemEnvironment();
}

QString BuildManager::desktopCompiler()
{
    if (usesPackagedToolchains())
        return readToolchainManifest(Desktop).value(QStringLiteral("compiler")).toString();
    const QString configured = QSettings().value(QStringLiteral("compiler/desktop")).toString();
    if (!configured.isEmpty())
        return configured;
    // The bundled folder is appended last, so a compiler on PATH wins over a bundled one of the
    // same name.
    QStringList folders = searchPathFolders(buildEnvironment(false).value(QStringLiteral("PATH")));
    folders.append(applicationFolder() + QStringLiteral("/toolchains/desktop/bin"));
    // The name is the outer loop, so all folders are tried for g++ before clang++ is considered.
    // With clang++ in /usr/bin and g++ only in toolchains/desktop/bin, the bundled g++ is chosen.
    for (const char *name : {"g++", "clang++"}) {
        const QString found = findInFolders(QLatin1String(name), folders);
        if (!found.isEmpty())
            return found;
    }
    // The last resort is not checked for existence; a missing compiler shows up when it fails to
    // start.
    return QStringLiteral("/usr/bin/c++");
}

// Ends a build before any build tool has run, hence the empty executable path. Both signals are
// emitted inside the call, so a directly connected receiver can see finished before build() has
// returned.
void BuildManager::failEarly(const QString &text)
{
    emit output(text);
    emit finished(false, QString(), currentTarget);
}

// Clears what the previous build left behind. A leftover cancelled flag would turn a clean exit
// into a failure, and a leftover firstErrorLine would switch off the error scan.
void BuildManager::resetBuildState(Target target, const std::optional<QString> &programText)
{
    currentTarget = target;
    firstErrorLine.clear();
    stdoutLineBuffer.clear();
    stderrLineBuffer.clear();
    cancelled = false;
    timedOut = false;
    sourceTextOverride = programText;
    packagedToolHashes.clear();
    artifactPath.clear();
    verifyBrickExecutable = false;
    manifestSha256.clear();
}

// Reads the packaged toolchain's manifest; false when the build stops here (the installation is incomplete,
// or the compiler's self-check runs first).
bool BuildManager::preparePackagedToolchain(const QString &sourcePath, const QString &folder, Target target,
                                            const std::optional<QString> &programText)
{
    QString reason;
    QHash<QString, QByteArray> digests;
    const QJsonObject section = readToolchainManifest(target, &reason, &digests);
    // The reason travels in its own signal, and finished follows, so the build is still closed for
    // listeners that only wait for its end.
    if (section.isEmpty()) {
        emit installationIncomplete(reason);
        emit finished(false, QString(), target);
        return false;
    }
    if (target == Desktop)
        for (auto it = digests.begin(); it != digests.end(); ++it)
            packagedToolHashes.insert(it.key(), QString::fromLatin1(it.value()));
    manifestSha256 = section.value(QStringLiteral("manifestSha256")).toString();
    // Set for desktop builds too, where it has no effect: onProcessFinished looks at it only when
    // the target is Brick.
    verifyBrickExecutable = true;
    packagedSection = section;
    // The self-check starts only if nothing vouches for this manifest digest: not a pass in this
    // run, not a stored pass, not a runtime proof. The tests short-circuit, so the comparison in
    // memory spares the later lookups.
    if (target == Desktop && manifestSha256 != lastVerifiedManifest()
        && !hasPassedToolchainCheck(manifestSha256, QStringLiteral("desktop"))
        && readDesktopRuntimeProof(runtimeDirectory(), manifestSha256).isEmpty()) {
        // The text is saved here because startCompilerSelfCheck receives only the source and the
        // folder. The false below means that the build is waiting, not that it failed.
        pendingProgramText = programText;
        startCompilerSelfCheck(section, sourcePath, folder);
        return false;
    }
    return true;
}

// The ports header, the device settings, the assets and the program's wrapper.
bool BuildManager::writeBuildInputs(const QString &sourcePath, const QString &absoluteFolder,
                                    const QString &wrapperPath, const QString &headerPath)
{
    // Starts as the plain device configuration and stays so if the source cannot be opened; the
    // port names found in the source are merged in otherwise.
    QJsonObject merged = deviceConfiguration;
    {
        QFile file(sourcePath);
        if (file.open(QIODevice::ReadOnly))
            merged = mergeSourcePortNames(QString::fromUtf8(file.readAll()), deviceConfiguration);
    }
    QString error;
    const SoundDecoder decodeSound = [](const QByteArray &sound, QString *why) {
        return DesktopSound::decodeToWav(sound, 100, why);
    };
    // The header gets the merged port names, studio-config.txt the device configuration without
    // them. The first call that fails stops the chain, so error holds that call's message.
    if (!writePortNamesHeader(merged, headerPath, &error)
        || !writeDeviceSettings(deviceConfiguration, QDir(absoluteFolder).filePath(QStringLiteral("studio-config.txt")),
                                &error)
        || !prepareBuildAssets(assetRoot.isEmpty() ? QFileInfo(sourcePath).absolutePath() : assetRoot, assetFiles,
                               absoluteFolder, &error, decodeSound)) {
        failEarly(error + QLatin1Char('\n'));
        return false;
    }
    // The trial compile in fastBuildTakes runs only without an override text, because it reads the
    // file on disk and could judge a different program.
    if (!writeProgramWrapper(sourcePath, wrapperPath, error, true, sourceTextOverride,
                             !sourceTextOverride && fastBuildTakes(sourcePath, merged))) {
        failEarly(error);
        return false;
    }
    return true;
}

// The extra sources: C files as they are, each other source through a wrapper of its own.
bool BuildManager::wrapExtraSources(const QString &sourcePath, const QString &absoluteFolder, QStringList &sources,
                                    QStringList &folders)
{
    // These maps are emptied here and not in resetBuildState, so entries from the previous build's
    // sources never mix with this one's.
    wrappedSourceFolders.clear();
    wrappedSourceOrigins.clear();
    QString error;
    // Canonical paths resolve symbolic links, so a link to the main program is recognised and
    // skipped. Compiled a second time, it would define the same functions twice at link time.
    const QString mainCanonical = QFileInfo(sourcePath).canonicalFilePath();
    for (const QString &extra : std::as_const(extraSources)) {
        const QFileInfo info(extra);
        // An extra source that no longer exists is passed over silently; the build goes on without
        // it.
        if (!info.exists() || (!mainCanonical.isEmpty() && info.canonicalFilePath() == mainCanonical))
            continue;
        const QString absolute = info.absoluteFilePath();
        if (programLanguageOfSuffix(info.suffix()) == ProgramLanguage::C) {
            if (!sources.contains(absolute)) {
                sources.append(absolute);
                folders.append(info.absolutePath());
            }
            continue;
        }
        // The wrapper is named after the source's absolute path, not its file name. left/motor.cpp
        // and right/motor.cpp therefore get two wrappers, while the same path gets the same name
        // in every build.
        const QByteArray digest = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex();
        const QString taskFolder = QDir(absoluteFolder).filePath(QStringLiteral(".task-sources"));
        const QString taskWrapper =
            QDir(taskFolder).filePath(QString::fromLatin1(digest.left(16)) + QStringLiteral(".cpp"));
        // A source listed twice yields the same wrapper name, so the second entry is dropped here.
        if (sources.contains(taskWrapper))
            continue;
        if (!QDir().mkpath(taskFolder)) {
            failEarly(QString());
            return false;
        }
        if (!writeProgramWrapper(absolute, taskWrapper, error, false)) {
            failEarly(error);
            return false;
        }
        sources.append(taskWrapper);
        // Records the folder of the original, since the wrapper itself lies in .task-sources and
        // its own folder says nothing about the source's neighbours.
        folders.append(info.absolutePath());
        wrappedSourceFolders.insert(taskWrapper, info.absolutePath());
        wrappedSourceOrigins.insert(taskWrapper, absolute);
    }
    return true;
}

void BuildManager::startDesktopBuild(const QString &runtime, const QString &sourcePath, const QString &wrapperPath,
                                     const QString &headerPath, const QString &absoluteFolder,
                                     const QStringList &sources)
{
    artifactPath = QDir(absoluteFolder).filePath(QStringLiteral("program"));
    QStringList all = {wrapperPath};
    all += runtimeSources(runtime);
    all += sources;
    const bool packaged = usesPackagedToolchains();
    // splitCommand respects double quotes: -O2 "-DNAME=a b" becomes two arguments, not three. A
    // packaged toolchain takes no user flags at all.
    const QStringList userFlags =
        packaged ? QStringList()
                 : QProcess::splitCommand(QSettings().value(QStringLiteral("compiler/desktopFlags")).toString());
    buildDesktop(packaged ? packagedSection.value(QStringLiteral("compiler")).toString() : desktopCompiler(), all,
                 runtime, sourcePath, headerPath, QFileInfo(sourcePath).absolutePath(), absoluteFolder,
                 packaged ? packagedToolEnvironment(packagedSection) : buildEnvironment(false), userFlags, packaged);
}

void BuildManager::build(const QString &sourcePath, const QString &folder, Target target,
                         const std::optional<QString> &programText)
{
    // A request during a running build is dropped without any signal; callers that need an answer
    // have to ask isBusy() first.
    if (isBusy())
        return;
    resetBuildState(target, programText);

    if (usesPackagedToolchains() && !preparePackagedToolchain(sourcePath, folder, target, programText))
        return;

    // The request is saved before detection starts, because build() returns while the probe runs.
    // If detection answers false, the same call simply continues below.
    if (target == Brick && !wslProbeDone) {
        wslPendingSource = sourcePath;
        wslPendingFolder = folder;
        wslPendingText = programText;
        if (startWslDetection(sourcePath))
            return;
    }

    const QString runtime = runtimeDirectory();
    if (!QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("ev3.h")))) {
        failEarly(Localization::tr("Не найдена библиотека EV3: %1\n").arg(runtime));
        return;
    }

    QString folderError;
    if (!makeFolder(folder, &folderError)) {
        failEarly(folderError + QLatin1Char('\n'));
        return;
    }
    const QString absoluteFolder = QFileInfo(folder).absoluteFilePath();
    const QString wrapperPath = QDir(absoluteFolder).filePath(QStringLiteral("student_wrapper.cpp"));
    const QString headerPath = QDir(absoluteFolder).filePath(QStringLiteral("studio_ports.h"));

    // A false result has already emitted finished through failEarly, so this returns quietly; a
    // second signal would end one build twice. The same goes for wrapExtraSources.
    if (!writeBuildInputs(sourcePath, absoluteFolder, wrapperPath, headerPath))
        return;
    QStringList sources;
    QStringList folders;
    if (!wrapExtraSources(sourcePath, absoluteFolder, sources, folders))
        return;

    if (target == Brick) {
        buildBrick(runtime, sourcePath, wrapperPath, headerPath, sources, folders);
        return;
    }
    startDesktopBuild(runtime, sourcePath, wrapperPath, headerPath, absoluteFolder, sources);
}

void BuildManager::handleBuildOutput(const QByteArray &chunk, QByteArray &lineBuffer)
{
    // Once an error line is found, later chunks are only passed on. The first error is the one
    // worth keeping, as those after it often just follow from it.
    if (step == Compile && firstErrorLine.isEmpty()) {
        // A chunk can end in the middle of a line. After "a.cpp:3: err" there is no newline, so
        // the bytes wait; when "or: x" and a newline arrive, the joined line contains ": error:"
        // and matches.
        lineBuffer.append(chunk);
        int start = 0;
        while (true) {
            const int newline = lineBuffer.indexOf('\n', start);
            if (newline < 0)
                break;
            const QByteArray line = lineBuffer.mid(start, newline - start).trimmed();
            start = newline + 1;
            if (line.contains(": fatal error:") || line.contains(": error:")
                || line.contains("undefined reference to ")) {
                firstErrorLine = line.left(2048);
                break;
            }
        }
        lineBuffer.remove(0, start);
        // Caps what an endless line without a newline can hold in memory: the last 16384 bytes are
        // kept, the older ones go.
        if (lineBuffer.size() > 16384)
            lineBuffer = lineBuffer.right(16384);
        if (!firstErrorLine.isEmpty())
            lineBuffer.clear();
    }
    emit output(QString::fromLocal8Bit(chunk));
}

void BuildManager::onReadyRead(QProcess::ProcessChannel channel)
{
    const QByteArray chunk = channel == QProcess::StandardOutput ? buildProcess.readAllStandardOutput()
                                                                 : buildProcess.readAllStandardError();
    if (chunk.isEmpty())
        return;
    // Self-check and probe output is collected for the code that evaluates the step and does not
    // reach the user as build output.
    if (step == SelfCheckBuild || step == SelfCheckRun || step == WslProbe || step == WslDistributionList) {
        (channel == QProcess::StandardOutput ? capturedStdout : capturedStderr).append(chunk);
        return;
    }
    handleBuildOutput(chunk, channel == QProcess::StandardOutput ? stdoutLineBuffer : stderrLineBuffer);
}

void BuildManager::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    // Output still buffered in the pipes belongs to this step.
    onReadyRead(QProcess::StandardOutput);
    onReadyRead(QProcess::StandardError);
    if (step == DesktopLinking) {
        finishDesktopLink(exitCode, status);
        return;
    }
    if (step == SelfCheckBuild || step == SelfCheckRun) {
        stepTimer.stop();
        continueCompilerSelfCheck(exitCode, status);
        return;
    }
    if (step == WslProbe || step == WslDistributionList) {
        stepTimer.stop();
        finishWslProbe(exitCode, status);
        return;
    }
    // A cancelled build counts as failed even when its tool managed to exit with 0.
    bool ok = exitCode == 0 && status == QProcess::NormalExit && !cancelled;
    // The stamp is written only after CMake succeeded, so a failed or cancelled configuration
    // never leaves one for the new digest.
    if (currentTarget == Brick && step == Configure && ok) {
        // Without the stamp the next build only configures again.
        QString stampError;
        if (!writeFileAtomically(configureStampPath, configureDigest.toLatin1(), &stampError))
            emit output(stampError + QLatin1Char('\n'));
        // Set before the compile starts, because handleBuildOutput looks for error lines only in
        // the Compile step.
        step = Compile;
        emit output(Localization::tr("Настройка ARM-проекта завершена. Компиляция…\n"));
        startBrickCompile();
        return;
    }
    // An idle step means that finished was already emitted for this build, so a late process end
    // is ignored.
    if (step == Idle)
        return;
    // With a packaged toolchain a zero exit code is not enough: the file's format is tested as
    // well, and the toolchain check is recorded only after that test passes.
    if (ok && currentTarget == Brick && verifyBrickExecutable) {
        ok = isEv3Executable(artifactPath);
        if (ok)
            writeToolchainCheck(manifestSha256, QStringLiteral("ev3"),
                                {{"cpp17", true},
                                 {"sdkStaticLink", true},
                                 {"elf32Arm", true},
                                 {"softFloat", true},
                                 {"physical", false}});
        else
            emit output(Localization::tr(
                "Компилятор создал файл неподходящего формата. Для EV3 требуется статический ELF32 ARM EABI5 "
                "с программной плавающей точкой.\n"));
    }
    // Repeats the first error beneath everything the tools printed after it, where it is easier to
    // find.
    if (!ok && !cancelled && step == Compile && !firstErrorLine.isEmpty())
        emit output(QString::fromLocal8Bit(firstErrorLine) + QLatin1Char('\n'));
    // Idle comes before the signal so that a slot connected to finished can call build() at once
    // without being turned away as busy.
    step = Idle;
    emit finished(ok && QFileInfo::exists(artifactPath), artifactPath, currentTarget);
}

void BuildManager::onProcessError(QProcess::ProcessError error)
{
    // Other errors, such as a crash, are followed by QProcess::finished and handled there. A
    // failed start has no such signal, so it must be closed here.
    if (error != QProcess::FailedToStart)
        return;
    if (step == SelfCheckBuild || step == SelfCheckRun) {
        stepTimer.stop();
        capturedStderr.append(buildProcess.errorString().toUtf8());
        // A start failure is passed on as a crash with exit code -1, so the self-check has a
        // single path for failure; the error text was added to capturedStderr first.
        continueCompilerSelfCheck(-1, QProcess::CrashExit);
        return;
    }
    if (step == WslProbe || step == WslDistributionList) {
        stepTimer.stop();
        requireBrickToolchainSetup(
            Localization::tr("Не удалось запустить WSL: %1.\nУстанови или включи WSL и Ubuntu, затем выполни "
                             "настройку компилятора EV3.")
                .arg(buildProcess.errorString()));
        return;
    }
    emit output(Localization::tr("Не удалось запустить средство сборки: %1\n").arg(buildProcess.errorString()));
    if (step == DesktopLinking) {
        failDesktopBuild(QString());
        return;
    }
    step = Idle;
    emit finished(false, artifactPath, currentTarget);
}

void BuildManager::onStepTimeout()
{
    timedOut = true;
    // Compiles run in desktopProcesses, so ending buildProcess would not stop them;
    // failDesktopBuild takes over this step.
    if (step == DesktopCompiling) {
        failDesktopBuild(QString());
        return;
    }
    // The end handler reports, once the tool and all it started are gone.
    endProcessTree(buildProcess);
}

void BuildManager::cancel()
{
    cancelled = true;
    if (step == DesktopCompiling) {
        failDesktopBuild(QString());
        return;
    }
    // Nothing is emitted here. The ended process brings onProcessFinished, or the handler of its
    // step, which reports with cancelled already set.
    if (buildProcess.state() != QProcess::NotRunning) {
        endProcessTree(buildProcess);
        return;
    }
    // A step is open but no process is running, so no handler will follow and the end has to be
    // reported here. With an idle step cancel() emits nothing, and the next build clears the flag.
    if (step != Idle) {
        if (selfCheckPending) {
            failDesktopBuild(QString());
            return;
        }
        step = Idle;
        emit finished(false, artifactPath, currentTarget);
    }
}

} // namespace studio
