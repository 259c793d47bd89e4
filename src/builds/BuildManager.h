/*
 * Declares an asynchronous builder whose whole progress lives in members, since each stage ends in
 * a signal handler and not in the function that began it. An owner sets extra sources, assets and
 * device configuration, calls build() and listens to output and finished. The brick and desktop
 * paths share buildProcess, the step, the target and the artifact path, and each adds members of
 * its own. Some members last from one build to the next, such as the owner's settings and the WSL
 * findings; others are cleared when a build is accepted.
 */
#pragma once

// studio::BuildManager builds one user C or C++ program at a time: a static
// ARM/Linux program.elf for the EV3 brick (CMake + Ninja with a cross
// compiler), or a native program for the 2D simulation (the desktop build
// with content-hashed object and program caches). Every step is a child
// process driven by its signals; every accepted build ends with exactly one
// finished signal.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class QDir;
class QSettings;

namespace studio {

// The manifest digest whose compiler self-check passed in this run.
QString lastVerifiedManifest();

class BuildManager : public QObject
{
    Q_OBJECT

public:
    // Travels with finished, so one slot can serve both kinds of build.
    enum Target { Desktop = 0, Brick = 1 };
    Q_ENUM(Target)

    enum BuildStep {
        // The step gives a process signal its meaning, as buildProcess serves many of them in
        // turn. It has to be set before the process it describes can report anything.
        Idle = 0,
        DesktopCompiling = 1,
        DesktopLinking = 2,
        DesktopCached = 3,
        SelfCheckBuild = 4,
        SelfCheckRun = 5,
        WslProbe = 6,
        WslDistributionList = 7,
        Configure = 8,
        Compile = 9
    };

    explicit BuildManager(QObject *parent = nullptr);
    ~BuildManager() override;

    // Does nothing when isBusy() is true. programText replaces the file's text for the wrapper;
    // the test is whether a value is present, so an empty string still counts as an override,
    // unlike nullopt.
    void build(const QString &sourcePath, const QString &buildFolder, Target target,
               const std::optional<QString> &programText = std::nullopt);
    bool isBusy() const;
    // May return before the build is over: with buildProcess running, finished comes only after
    // the process has ended. Calling it with no build in progress emits nothing.
    void cancel();

    // Reads the settings anew on each call, so a changed runtime/path counts from the next build
    // on.
    static QString runtimeDirectory();
    // Without a packaged toolchain the result is a configured path, a found one or a fixed
    // fallback, and only the found one is known to exist.
    static QString desktopCompiler();
    static QProcessEnvironment buildEnvironment(bool plainSystemEnvironment);

    // The main program may be in this list; it is recognised by its canonical path and left out of
    // the extra sources.
    void setExtraSources(const QStringList &sources);
    // An empty assetRoot stands for the folder of the source being built.
    void setAssets(const QString &assetRoot, const QStringList &files);
    void setDeviceConfiguration(const QJsonObject &configuration);

    // The EV3 toolchain inside WSL (Windows hosts). On Linux no launcher is
    // set, so the detection answers false; tests set a stand-in launcher.
    bool startWslDetection(const QString &sourceFile);
    void runWslProbe(const QString &distribution);
    QString toLinuxPath(const QString &path, const QString &distribution);
    void setWslLauncher(const QString &program) { wslLauncher = program; }

    // Tests only: a factor on the time limits of the self-check steps.
    static void setStepTimeScaleForTests(double scale);

    // The current step, for tests and owners that show progress.
    BuildStep currentStep() const { return step; }

    // The compile-step scan of tool output for the first error line.
    void handleBuildOutput(const QByteArray &chunk, QByteArray &lineBuffer);
    // Empty until the Compile step prints an error, at most 2048 bytes long, and cleared by the
    // next accepted build.
    QByteArray firstCompilerErrorLine() const { return firstErrorLine; }

    bool memoizedFileSha256(const QString &path, QByteArray &sha256, QString &error);

signals:
    // Tool output arrives in the pieces the pipe delivers, so a text can begin or end in the
    // middle of a line. Receivers should append it and not treat each call as one line.
    void output(const QString &text);
    // On failure the executable can be empty or can name the intended path, so success alone tells
    // whether there is a program to run.
    void finished(bool success, const QString &executable, studio::BuildManager::Target target);
    void brickToolchainSetupRequired(const QString &reason, const QString &setupCommand);
    // Does not replace finished, which follows right after it with success false.
    void installationIncomplete(const QString &reason);

private:
    // Holds what one source's compile needs from planning to the finished object. The compile ends
    // in a later signal, when the locals of the function that started it are gone.
    struct DesktopCompileJob
    {
        QString source;
        QString objectFolder;
        QString objectRecordPath;
        QString object;
        QString pendingObject;
        QString pendingDepfile;
        QStringList arguments;
        QStringList extraDependencies;
        QJsonObject context;
        QJsonObject dependencies;
        QByteArray inputHash;
        QByteArray objectHash;
        bool runtime = false;
    };

    // Leaves the step as it is, so it suits only the stages before a build process has been
    // started.
    void failEarly(const QString &text);
    // Serves both channels with one routine; the channel selects the matching line or capture
    // buffer.
    void onReadyRead(QProcess::ProcessChannel channel);
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void onProcessError(QProcess::ProcessError error);
    void onStepTimeout();
    void finishStep(bool success);

    // EV3 build
    void buildBrick(const QString &runtimeFolder, const QString &sourcePath, const QString &wrapperPath,
                    const QString &headerPath, const QStringList &sources, const QStringList &folders);
    void stopBrick(const QString &text);
    void startBrickCompile();
    bool findBrickCompilers(const QSettings &settings, bool wsl, const QProcessEnvironment &environment, QString &cxx,
                            QString &cc);
    bool findBrickBuildTools(const QProcessEnvironment &environment, QString &ninjaPath);
    bool storeBrickInputs(const QString &runtime, const QStringList &toolPaths, const QProcessEnvironment &environment,
                          QJsonObject &inputs);
    void configureOrCompileBrick(const QDir &folder, const QString &runtime, const QJsonObject &inputs,
                                 const QStringList &configure, const QString &projectFile);
    void requireBrickToolchainSetup(const QString &reason);
    void finishWslProbe(int exitCode, QProcess::ExitStatus status);
    bool probeListedDistribution(bool normal);
    bool acceptWslProbe(bool normal);
    void useWslToolchain(const QStringList &toolchain);
    void listWslDistributions();
    void failWslProbe();

    // Desktop build
    void resetBuildState(Target target, const std::optional<QString> &programText);
    // False covers two cases: the installation is incomplete and finished was emitted, or the
    // self-check has started and the build is still open.
    bool preparePackagedToolchain(const QString &sourcePath, const QString &folder, Target target,
                                  const std::optional<QString> &programText);
    bool writeBuildInputs(const QString &sourcePath, const QString &absoluteFolder, const QString &wrapperPath,
                          const QString &headerPath);
    // Each append to sources has a matching append to folders, so equal indexes belong together as
    // long as both lists come in empty. The folder is that of the original source, also for a
    // wrapper.
    bool wrapExtraSources(const QString &sourcePath, const QString &absoluteFolder, QStringList &sources,
                          QStringList &folders);
    void startDesktopBuild(const QString &runtime, const QString &sourcePath, const QString &wrapperPath,
                           const QString &headerPath, const QString &absoluteFolder, const QStringList &sources);
    void buildDesktop(const QString &compiler, const QStringList &sources, const QString &runtimeFolder,
                      const QString &mainSource, const QString &portsHeader, const QString &sourceFolder,
                      const QString &buildFolder, const QProcessEnvironment &environment, const QStringList &userFlags,
                      bool packaged);
    void resetDesktopBuild(const QString &runtimeFolder, const QString &buildFolderPath, bool packaged);
    bool setUpDesktopCompiler(const QString &compiler, const QProcessEnvironment &environment,
                              const QStringList &userFlags, bool packaged, QProcessEnvironment &env);
    bool fingerprintDesktopContext(const QProcessEnvironment &env, const QStringList &sources,
                                   const QString &sourceFolder, const QString &portsHeader,
                                   const QStringList &userFlags, bool packaged, QStringList &runtimeList);
    bool planDesktopJobs(const QStringList &sources, const QStringList &runtimeList, const QString &mainSource,
                         const QString &sourceFolder, const QString &portsHeader, const QStringList &userFlags);
    void startDesktopJobs();
    // Steps of startDesktopJobs: whether the job's recorded object still
    // holds (recomputed: its recorded dependencies were hashed again), the
    // compiler's arguments with fresh pending paths, a wired compile process.
    bool reuseCachedObject(DesktopCompileJob &job, bool &recomputed, QString &error);
    QStringList jobCommandLine(DesktopCompileJob &job) const;
    QProcess *newCompileProcess(int index);
    void finishDesktopJob(int index, const QByteArray &output, int exitCode, QProcess::ExitStatus status);
    // Steps of finishDesktopJob: the headers MSVC listed (its other lines go
    // to the output), whether the job's inputs still hash as before, and the
    // object's content-named place (failing the build when it cannot be put there).
    QStringList shownIncludes(const QByteArray &processOutput);
    bool dependenciesUnchanged(const DesktopCompileJob &job);
    QString finalObjectPath(const DesktopCompileJob &job) const;
    bool placeObject(DesktopCompileJob &job, const QString &finalObject);
    void startDesktopLink();
    void finishDesktopLink(int exitCode, QProcess::ExitStatus status);
    void failDesktopBuild(const QString &message);
    void useCachedDesktopProgram();
    void finishDesktopSuccess();
    bool tryCachedDesktopProgram();
    bool checkRuntimeArchiveUnchanged(QString &error);
    bool hashJobDependencies(DesktopCompileJob &job, const QStringList &paths, QString &error);
    bool recheckAllDependencies(QString &error);
    bool addToolFingerprint(const QString &path, QJsonObject &fingerprints, QString &error);
    bool inventoryFolders(const QStringList &folders, QJsonObject &inventory, bool withHashes, QString &error);
    bool collectToolFingerprints(const QStringList &userFlags, QJsonObject &fingerprints, QString &error);
    bool addMsvcFingerprints(const QStringList &userFlags, const QProcessEnvironment &env,
                             const QString &compilerFolder, QJsonObject &tools, QString &error);
    bool queryGccResolution(const QStringList &userFlags, const QStringList &queries, const QProcessEnvironment &env,
                            const QString &compilerFolder, const QString &workingFolder, bool isolated,
                            QJsonObject &resolution, QString &error);
    bool addLibraryFingerprints(const QStringList &userFlags, const QStringList &directories, QJsonObject &tools,
                                QString &error);
    bool runParallel(const QString &program, const QStringList &commonArguments, const QStringList &items,
                     const QProcessEnvironment &environment, const QString &workingFolder, bool parallel,
                     QStringList &outputs, QString &failedItem);
    void trace(const char *label);
    void startCompilerSelfCheck(const QJsonObject &section, const QString &sourcePath, const QString &buildFolder);
    void continueCompilerSelfCheck(int exitCode, QProcess::ExitStatus status);
    void startStepTimer(int milliseconds);

    // Runs one step at a time. Desktop compiles, which can run side by side, have their own
    // processes in desktopProcesses.
    QProcess buildProcess;
    // Stopped when a self-check or probe process ends or fails to start; left running, it would
    // fire into the step that follows.
    QTimer stepTimer;
    Target currentTarget = Desktop;
    // Must be set before a build can succeed: the final test asks whether this file exists, and an
    // empty path never does.
    QString artifactPath;
    BuildStep step = Idle;

    QString cmakePath;
    QString buildFolder;
    QString compileProgram;
    QStringList compileArguments;
    // The digest goes into the stamp file only after a successful configuration, so the file
    // describes a finished CMake state.
    QString configureDigest;
    QString configureStampPath;
    QProcessEnvironment brickEnvironment;

    // Each channel keeps its own unfinished line. With one shared buffer, half a line from stdout
    // could be joined to a line from stderr and hide an error.
    QByteArray stdoutLineBuffer;
    QByteArray stderrLineBuffer;
    // Doubles as the switch of the error scan: while it is empty the output is searched,
    // afterwards it is not.
    QByteArray firstErrorLine;
    QStringList extraSources;
    QString assetRoot;
    QStringList assetFiles;
    // Kept free of the names found in the source; writeBuildInputs merges those into a copy, so
    // one program's port names do not leak into the next build.
    QJsonObject deviceConfiguration;
    // Keyed by wrapper path, as is the map of origins. C sources are compiled from their own path
    // and have no entry in either.
    QMap<QString, QString> wrappedSourceFolders;
    QMap<QString, QString> wrappedSourceOrigins;
    std::optional<QString> sourceTextOverride;
    bool cancelled = false;
    bool timedOut = false;
    // Filled during self-check and probe steps in place of the output signal. capturedStderr also
    // receives the error text when a self-check process cannot be started.
    QByteArray capturedStdout;
    QByteArray capturedStderr;
    // Stays empty without a packaged toolchain; otherwise it is the key under which passed
    // toolchain checks are recorded.
    QString manifestSha256;
    bool verifyBrickExecutable = false;
    // Filled for packaged desktop builds only and emptied at the start of every accepted build.
    QHash<QString, QString> packagedToolHashes;
    // Tells cancel() to go through failDesktopBuild when a self-check is open but no process is
    // running.
    bool selfCheckPending = false;
    // Not cleared between builds, but read only with a packaged toolchain, where
    // preparePackagedToolchain has just replaced it.
    QJsonObject packagedSection;
    QJsonObject selfCheckSection;
    QString pendingSource;
    QString pendingFolder;
    std::optional<QString> pendingProgramText;
    QHash<QString, QByteArray> fileHashMemo;

    // WSL bridge state
    QString wslLauncher;
    QString probedDistribution;
    QStringList triedDistributions;
    QStringList wslPathsToTranslate;
    QStringList wslTranslatedPaths;
    bool customToolchain = false;
    // Once true, brick builds go straight on without another detection.
    bool wslProbeDone = false;
    // The waiting request: source, folder and text are stored before the detection starts, since
    // the arguments of build() are gone when the probe ends.
    QString wslPendingSource;
    QString wslPendingFolder;
    std::optional<QString> wslPendingText;

    // desktop build state
    QString resolvedCompiler;
    bool desktopMsvc = false;
    bool desktopPackaged = false;
    int desktopJobLimit = 1;
    QList<DesktopCompileJob> desktopJobs;
    int nextDesktopJob = 0;
    // The destructor disconnects and ends each process still listed here.
    QList<QProcess *> desktopProcesses;
    QStringList desktopLinkFlags;
    QStringList desktopUserFlags;
    QJsonObject desktopContext;
    QJsonObject runtimeHeaderHashes;
    QJsonObject projectHeaders;
    QJsonObject linkRecord;
    QJsonObject runtimeArchive;
    QString programRecordPath;
    QString pendingProgramPath;
    QString desktopBuildFolder;
    QString desktopRuntimeFolder;
    QString objectCacheRoot;
    QElapsedTimer traceClock;
    quint64 desktopGeneration = 0;
};

} // namespace studio

// Has to stand outside the namespace, because the macro specialises a template of Qt's own.
// Together with the registration in the constructor it lets the enum pass through queued signals.
Q_DECLARE_METATYPE(studio::BuildManager::Target)
