// The NXC build for the NXT brick: NBC compiles the robot's program into an
// .rxe image; an upload build hands an unchanged image to the brick window.
#include "mainwindow/build/BuildController.h"
#include "core/ProgramLanguage.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"

#include "builds/NXTSetupDialog.h"
#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "projects/ProgramKinds.h"
#include "translators/NbcCompiler.h"
#include "world/World.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>

#include <memory>

namespace studio {

namespace {

// Reads at most 16 bytes, enough for the 13-character signature. A file that is missing,
// unreadable or shorter than the signature gives false.
bool isNxtImage(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16).startsWith("MindstormsNXT");
}

// A file that cannot be opened gives empty bytes, the same result as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A snapshot of what the build started from. The process's finished handler holds it through a
// shared pointer, and nxcJobUnchanged compares it with the current state before an upload.
struct BuildController::NxcBuildJob
{
    QString outputPath;
    bool upload = false;
    int robotId = -1;
    // The full robot description: it supplies the firmware flag for the compiler arguments, and a
    // change to any part of it later counts as changed settings.
    QJsonObject robot;
    QString projectFolder;
    QString sourcePath;
    QByteArray sourceBytes;
};

// An open NXC program wins over the robot's own program, and the project's entry program comes
// last. The unchanged check calls this again, so moving to another NXC program during a build also
// blocks the upload.
QString BuildController::nxcBuildSource(int robotId) const
{
    const QString editorPath = shownProgram.editorProgramPath();
    if (programLanguageOfPath(editorPath) == ProgramLanguage::Nxc)
        return editorPath;
    const QString bound = project.programPath(robotId);
    return bound.isEmpty() ? project.entryProgramPath() : bound;
}

void BuildController::buildNxcForNxt(bool upload)
{
    // Saving stands last in the condition, so nothing is written when the window is busy or the
    // robot's program does not match.
    if (windowShell.isBusy()
        || !run.robotProgramMatches(project.activeRobotId(), project.programPath(project.activeRobotId()))
        || !saving.saveAllPrograms())
        return;
    QString error;
    const QString compiler = nbcCompilerPath(&error);
    // Without the compiler the program is still checked through the 2D build, after the reason has
    // been printed.
    if (compiler.isEmpty()) {
        emit outputRequested(error + QLatin1Char('\n') + Localization::tr("Проверяем программу для 2D."));
        run.buildFor2D();
        return;
    }
    const QString source = nxcBuildSource(project.activeRobotId());
    if (!QFileInfo(source).isFile()) {
        emit outputRequested(Localization::tr("Открой программу NXC."));
        return;
    }
    // Running work is stopped only after the compiler and the source are known to exist, so a
    // refused build does not interrupt it.
    windowShell.stopAll();
    // Without a project the build stays beside the program, never in the
    // studio's working folder.
    const QString projectFolder = project.projectFolder();
    const QString base = projectFolder.isEmpty() ? QFileInfo(source).absolutePath() : projectFolder;
    // The job must exist before the process, whose handlers capture it. They are connected before
    // start(), so a failed start is reported too.
    const std::shared_ptr<NxcBuildJob> job = startNxcBuildJob(source, base, upload);
    QProcess *process = newNxcBuildProcess(base, job);
    windowShell.setStatusText(Localization::tr("Компиляция NXC для NXT…"));
    process->start(
        compiler,
        nbcArguments(source, job->outputPath, job->robot.value(QLatin1String("nxtEnhancedFirmware")).toBool()),
        QIODevice::ReadWrite);
    emit codeActionsChanged();
}

std::shared_ptr<BuildController::NxcBuildJob> BuildController::startNxcBuildJob(const QString &source,
                                                                                const QString &base, bool upload)
{
    const int activeRobotId = project.activeRobotId();
    const QString folder = QDir(base).filePath(QStringLiteral(".build/nxt"));
    QDir().mkpath(folder);
    // Robot ids count from 0 and file names from 1, so robot 0 builds robot-1.rxe.
    const QString name = isDraftProject(projectRecords.projectFilePath())
                             ? QStringLiteral("Untitled.rxe")
                             : QStringLiteral("robot-%1.rxe").arg(activeRobotId + 1);
    auto job = std::make_shared<NxcBuildJob>();
    job->outputPath = QDir(folder).filePath(name);
    // The old image is removed first. Otherwise a compiler run that wrote nothing could pass the
    // image check in finishNxcBuild with the previous file.
    QFile::remove(job->outputPath);
    job->upload = upload;
    job->robotId = activeRobotId;
    job->robot = shell.world->robot(activeRobotId);
    job->projectFolder = project.projectFolder();
    job->sourcePath = source;
    // The bytes are read after saveAllPrograms, so they include the latest saved edits.
    job->sourceBytes = fileBytes(source);
    return job;
}

QProcess *BuildController::newNxcBuildProcess(const QString &base, const std::shared_ptr<NxcBuildJob> &job)
{
    auto *process = new QProcess(dialogParent);
    process->setObjectName(QStringLiteral("nxcBuildProcess"));
    buildState.nxcBuildProcesses.removeAll(nullptr);
    buildState.nxcBuildProcesses.append(process);
    // With merged channels the compiler's error stream also arrives through the standard output
    // signal, so one handler shows everything.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(base);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { emit outputRequested(QString::fromUtf8(process->readAll())); });
    connect(process, &QProcess::finished, this, [this, process, job](int exitCode, QProcess::ExitStatus status) {
        finishNxcBuild(process, *job, exitCode, status);
    });
    // QProcess does not emit finished when the program fails to start, so cleanup happens here for
    // that case. A crash does emit finished, and finishNxcBuild then handles it.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        emit outputRequested(process->errorString());
        process->deleteLater();
        emit codeActionsChanged();
    });
    return process;
}

// The upload is allowed only if the robot's description, the active robot, the project folder, the
// chosen source and its bytes on disk all match the job.
bool BuildController::nxcJobUnchanged(const NxcBuildJob &job) const
{
    bool unchanged = shell.world->robot(job.robotId) == job.robot && job.robotId == project.activeRobotId()
                     && project.projectFolder() == job.projectFolder && nxcBuildSource(job.robotId) == job.sourcePath
                     && fileBytes(job.sourcePath) == job.sourceBytes;
    // Unsaved text does not show in the bytes on disk, so one modified code editor is enough to
    // count as a change.
    for (CodeEditor *editor : dialogParent->findChildren<CodeEditor *>())
        unchanged = unchanged && !editor->isModified();
    return unchanged;
}

void BuildController::finishNxcBuild(QProcess *process, const NxcBuildJob &job, int exitCode, int status)
{
    // An unset property reads as false. A cancelled build prints neither success nor failure, but
    // still goes through the cleanup below.
    const bool cancelled = process->property("cancelled").toBool();
    const bool image = isNxtImage(job.outputPath);
    const bool unchanged = nxcJobUnchanged(job);
    // Exit code 0 alone is not enough: the output file must also start with the NXT signature.
    const bool ok = !cancelled && status == QProcess::NormalExit && exitCode == 0 && image;
    if (ok) {
        emit outputRequested(Localization::tr("Программа NXT собрана:") + QLatin1Char(' ') + job.outputPath);
        windowShell.setStatusText(Localization::tr("NXC: сборка .rxe завершена"));
    } else if (!cancelled) {
        emit outputRequested(Localization::tr("NBC не собрал программу NXT."));
        windowShell.setStatusText(Localization::tr("Ошибка NXC"));
    }
    // This runs inside the process's own signal, so deletion is left to the event loop.
    process->deleteLater();
    emit codeActionsChanged();
    if (!ok || !job.upload)
        return;
    if (!unchanged) {
        emit outputRequested(Localization::tr(
            "После начала сборки программа или настройки изменились. Повтори проверку перед загрузкой."));
        return;
    }
    uploadNxcImage(job);
}

// The dialog runs its own event loop, so the active robot or project may differ when it closes.
// The firmware result is stored only if both still match the job, and only if the dialog checked
// the firmware.
void BuildController::uploadNxcImage(const NxcBuildJob &job)
{
    NXTSetupDialog dialog(dialogParent, job.outputPath, QString(), prompts, *shell.services.clock);
    dialog.exec();
    if (dialog.firmwareChecked && job.robotId == project.activeRobotId()
        && project.projectFolder() == job.projectFolder) {
        shell.canvas->editRobotDescription(job.robotId, [&dialog](QJsonObject &robot) {
            robot.insert(QStringLiteral("nxtEnhancedFirmware"), dialog.enhancedFirmware);
            return true;
        });
    }
}

// Takes the same path as the NXT build: the program is compiled by NBC, and the flag still decides
// whether an upload follows.
void BuildController::buildNxcFor2D(bool upload)
{
    buildNxcForNxt(upload);
}

} // namespace studio
