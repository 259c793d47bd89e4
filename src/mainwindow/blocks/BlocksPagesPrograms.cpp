// Block and flowchart programs of field robots made ready before a build or
// a run: up-to-date ones are taken from the build cache or record, the rest
// compiled by the open editor or by a hidden one.
#include "mainwindow/blocks/BlocksPages.h"

#include "core/Localization.h"
#include "mainwindow/CodePageView.h"
#include "core/Prompts.h"
#include "mainwindow/blocks/BlockBuildRecord.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace studio {

namespace {

// The "controller" as text, "EV3" when there is none.
QString controllerKeyOf(const QJsonObject &object)
{
    // A value that is not a string falls back to "EV3" too. The document and the robot are both
    // read through this default, so a program file that names no controller is compared as an EV3
    // one.
    return object.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
}

} // namespace

// Readies only the active robot. A flowchart open in view is compiled straight from its tab;
// otherwise prepareAddedRobotProgram decides between cache, record, open editor and hidden editor.
// A failure is shown to the user here, and false tells the caller not to go on.
bool BlocksPages::prepareFieldPrograms()
{
    // A robot without a block file has nothing to compile, which counts as success.
    if (!project.blockFiles.contains(project.activeRobotId))
        return true;
    BlocksEditor *diagram = currentDiagramEditor();
    // Both paths are made absolute before the comparison, so a relative and an absolute spelling
    // of one file still match. The flowchart in view may belong to another robot, and then the
    // general route below is taken.
    if (diagram && diagram->isReady() && !isController3DTabShown(shell)
        && QFileInfo(diagram->property("path").toString()).absoluteFilePath()
               == QFileInfo(project.blockFiles.value(project.activeRobotId)).absoluteFilePath()) {
        QString error;
        if (!prepareDiagramProgram(project.activeRobotId, diagram, shell.world->robot(project.activeRobotId), &error)) {
            shell.prompts->warning(frame, Localization::tr("Блок-схема"), error);
            return false;
        }
        return true;
    }
    QString error;
    if (!prepareAddedRobotProgram(&error, project.activeRobotId)) {
        shell.prompts->warning(frame, Localization::tr("Программа из блоков"), error);
        return false;
    }
    // The entry program is read only after the preparation, because that is what may set, replace
    // or drop the robot's path. A robot with no path yields an empty entry.
    projectPrograms.setEntryProgram(project.programPaths.value(project.activeRobotId));
    return true;
}

// What the first pass of prepareAddedRobotProgram shares between robots: the
// blocks editor on show and the compiler fingerprint, computed on first use.
struct BlocksPages::AddedRobotPass
{
    // Null when the current tab is something other than a blocks editor; editorShows then answers
    // false.
    BlocksEditor *currentBlocks = nullptr;
    // A flag of its own, so that an empty fingerprint also counts as computed and is not worked
    // out again for each robot.
    bool fingerprintDone = false;
    QByteArray fingerprint;

    QByteArray compilerFingerprint()
    {
        if (!fingerprintDone) {
            fingerprint =
                blocksCompilerFingerprint(QCoreApplication::applicationVersion(), BlocksEditor::editorDirectory());
            fingerprintDone = true;
        }
        return fingerprint;
    }
    // The editor on show is ready and active with this robot's file and document.
    bool editorShows(const QString &file, const QJsonObject &document, int id, const FieldView &view) const
    {
        // The document must equal the one just read for the robot, not only share its path. If
        // they differ, the tab's code would belong to another program, so the robot is left to the
        // hidden editor.
        return currentBlocks && currentBlocks->isReady() && currentBlocks->isActive()
               && QFileInfo(currentBlocks->property("path").toString()).absoluteFilePath()
                      == QFileInfo(file).absoluteFilePath()
               && currentBlocks->document() == document && fieldRules::robotForProgram(view, file) == id;
    }
};

// Works in two passes. The first settles each robot that is up to date or can be compiled by the
// open editor, and marks the others in compileRequiredRobots; the second runs one hidden editor
// over those marks. A negative robotId means all robots, while 0 and above picks one. The first
// failure ends the call, and robots finished before it keep their results.
bool BlocksPages::prepareAddedRobotProgram(QString *errorOut, int robotId)
{
    QString scratch;
    // Binding to a local string lets the code below write the message without testing errorOut for
    // null each time.
    QString &error = errorOut ? *errorOut : scratch;
    error.clear();
    // waitForCompilerPage runs a nested event loop, so a timer or signal can lead back here while
    // a preparation is still under way. That second call is refused.
    if (run.addedRobotPreparationRunning) {
        error = Localization::tr("Подготовка программы уже выполняется.");
        return false;
    }
    emit addedRobotPreparingRequested(true);
    // The guard sends the closing false on each way out, early returns included. It is created
    // after the check above, so a refused call does not announce the end of the preparation that
    // is still running.
    const auto prepared = qScopeGuard([this] { emit addedRobotPreparingRequested(false); });

    // First pass: what is up to date, what the open editor can compile, what must wait.
    AddedRobotPass pass;
    pass.currentBlocks = shell.editorTabs ? qobject_cast<BlocksEditor *>(shell.editorTabs->currentWidget()) : nullptr;
    // The keys are a separate list, so the loop does not depend on the container staying unchanged
    // while programs are taken.
    const QList<int> withFiles = project.blockFiles.keys();
    for (int id : withFiles) {
        if (robotId >= 0 && id != robotId)
            continue;
        if (!takeAddedRobotProgram(pass, id, &error))
            return false;
    }
    // Marks may also exist for robots without a block file, so the set is tested rather than the
    // list above. Returning here avoids creating a web editor when nothing waits.
    if (project.compileRequiredRobots.isEmpty() || (robotId >= 0 && !project.compileRequiredRobots.contains(robotId)))
        return true;

    // Second pass: a hidden editor compiles the rest.
    auto compiler = std::make_unique<BlocksEditor>(frame);
    // The unique_ptr deletes the editor on each return. Having the frame as parent does no harm,
    // since a destroyed QObject removes itself from its parent.
    compiler->setObjectName(QStringLiteral("blocksBackgroundCompiler"));
    compiler->hide();
    compiler->setActive(false);
    // The loop walks a copy, because the build marks are changed through setProgramBuildRequired
    // while it runs.
    const QSet<int> pending = project.compileRequiredRobots;
    for (int id : pending) {
        if (robotId >= 0 && id != robotId)
            continue;
        const ProgramKind kind = project.programKinds.value(id);
        const QJsonObject robot = shell.world->robot(id);
        if (!kind.isVisual() || robot.isEmpty()) {
            // The robot has left the world or no longer has a visual program. Its mark is cleared,
            // as there is nothing to compile, and this is not an error.
            projectPrograms.setProgramBuildRequired(id, false);
            continue;
        }
        const QString failure = compileAddedRobotProgram(compiler.get(), id, kind, robot);
        if (!failure.isEmpty()) {
            // The path is dropped, and the entry too for the active robot, so that an earlier
            // build is not run in place of the program that failed. The build mark stays set,
            // since only the success path below clears it, and the next preparation tries again.
            projectPrograms.dropProgramPath(id);
            if (id == project.activeRobotId)
                projectPrograms.setEntryProgram(QString());
            error = failure;
            return false;
        }
        projectPrograms.setProgramBuildRequired(id, false);
    }
    return true;
}

// Both halves matter to takeAddedRobotBlocks: a blocks program counts as up to date only if its
// kept document equals the file's and its build mark is clear.
void BlocksPages::markBlockProgramDone(int id, const QJsonObject &document)
{
    projectPrograms.keepBlockDocument(id, document);
    projectPrograms.setProgramBuildRequired(id, false);
}

// One robot's block file: taken when up to date or compiled by the editor on
// show, else left for the hidden editor; false with the error when it cannot be.
bool BlocksPages::takeAddedRobotProgram(AddedRobotPass &pass, int id, QString *error)
{
    const ProgramKind kind = project.programKinds.value(id);
    const QJsonObject robot = shell.world->robot(id);
    // A robot that is gone or has no visual program is passed over as a success, so it cannot
    // block the others.
    if (!kind.isVisual() || robot.isEmpty())
        return true;
    const QString file = project.blockFiles.value(id);
    QString readError;
    const QJsonObject document = fieldRules::readProgramInfo(shell, file, &readError);
    // An empty object stands for a failed read, with the reason in readError.
    if (document.isEmpty()) {
        *error = readError;
        return false;
    }
    // Checked before any cache is asked, so a file swapped for one of another kind or controller
    // is refused even if an older build exists.
    if (visualKindOf(document) != kind || !sameController(controllerKeyOf(document), controllerKeyOf(robot))) {
        *error =
            Localization::tr("Программа «%1» предназначена для другого контроллера.").arg(QFileInfo(file).fileName());
        return false;
    }
    if (kind == VisualKind::Diagram)
        return takeAddedRobotDiagram(pass, id, file, document, robot, error);
    return takeAddedRobotBlocks(pass, id, file, document, robot, error);
}

// Tries the cheapest source first: the build record for an EV3 robot in an open project folder,
// then the in-memory cache, then the editor in view. What is left is marked for the hidden editor.
bool BlocksPages::takeAddedRobotDiagram(AddedRobotPass &pass, int id, const QString &file, const QJsonObject &document,
                                        const QJsonObject &robot, QString *error)
{
    QByteArray key = blockBuildKey(QFileInfo(file).absoluteFilePath(), document, robot);
    if (controllerOf(controllerKeyOf(robot)) == Controller::Ev3 && !project.projectFolder.isEmpty()) {
        // The key already covers path, document and robot. Adding the fingerprint makes records
        // from another application version or editor folder miss. The changed key is also used for
        // the memory cache below, which matches the entry stored on a record hit.
        key = combinedBuildKey(key, pass.compilerFingerprint());
        const QString program = blockProgramPath(id);
        const QByteArray digest = program.isEmpty() ? QByteArray() : readBlockBuildRecord(program, key);
        if (!digest.isEmpty()) {
            projectPrograms.setProgramPath(id, program);
            if (id == project.activeRobotId)
                projectPrograms.setEntryProgram(program);
            // Filling the memory cache lets a later check succeed without the record.
            blocksState.blockBuildCache.insert(id, {key, digest});
            markBlockProgramDone(id, document);
            return true;
        }
    }
    // The entry holds only while its key is the same and the program on disk still has the hash
    // noted at build time, so a file changed since is rebuilt. The test for an empty hash rules
    // out the default entry of a robot that was never built.
    const BlockBuildEntry cached = blocksState.blockBuildCache.value(id);
    if (!cached.outputHash.isEmpty() && cached.key == key
        && cached.outputHash == fileSha256(project.programPaths.value(id))) {
        markBlockProgramDone(id, document);
        return true;
    }
    if (pass.editorShows(file, document, id, fieldView()) && !isController3DTabShown(shell))
        return prepareDiagramProgram(id, pass.currentBlocks, robot, error);
    // compileAddedRobotProgram takes the document from blockDocuments, not from the file, so it
    // has to be kept before the robot is left waiting.
    projectPrograms.keepBlockDocument(id, document);
    projectPrograms.setProgramBuildRequired(id, true);
    return true;
}

bool BlocksPages::takeAddedRobotBlocks(AddedRobotPass &pass, int id, const QString &file, const QJsonObject &document,
                                       const QJsonObject &robot, QString *error)
{
    // Up to date needs all three: the same document as last kept, a program file that exists, and
    // no build mark. The mark matters because a waiting robot already has its new document kept.
    if (project.blockDocuments.value(id) == document && QFileInfo(project.programPaths.value(id)).isFile()
        && !project.compileRequiredRobots.contains(id))
        return true;
    if (controllerOf(controllerKeyOf(robot)) == Controller::Ev3 && pass.editorShows(file, document, id, fieldView())) {
        // The robot's configuration goes in before the flush, so the generated code is made for
        // this robot.
        pass.currentBlocks->setRobotConfiguration(robot);
        QString flushError;
        // The document is compared again because the flush can bring newer edits from the page. If
        // any test fails, the robot simply falls through to the hidden editor, and flushError is
        // not reported.
        if (pass.currentBlocks->flush(&flushError, 2500) && pass.currentBlocks->document() == document
            && pass.currentBlocks->errors().isEmpty() && !pass.currentBlocks->generatedCode().trimmed().isEmpty()) {
            if (!prepareBlockProgram(id, pass.currentBlocks->generatedCode())) {
                *error = Localization::tr("Не удалось подготовить программу из блоков.");
                return false;
            }
            markBlockProgramDone(id, document);
            return true;
        }
    }
    projectPrograms.keepBlockDocument(id, document);
    projectPrograms.setProgramBuildRequired(id, true);
    return true;
}

namespace {

// Waits (user input excluded, 30 s at most) for the compiler's page; the
// page's error, or empty.
QString waitForCompilerPage(BlocksEditor *compiler)
{
    QString loadError;
    if (!compiler->isReady()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The loop is the context object of both connections, so they end with it. The compiler is
        // reused for the next robot, and a connection that outlived this call would touch
        // destroyed locals.
        QObject::connect(compiler, &BlocksEditor::readyChanged, &loop, [&loop](bool ready) {
            if (ready)
                loop.quit();
        });
        QObject::connect(compiler, &BlocksEditor::errorOccurred, &loop, [&](const QString &message) {
            loadError = message;
            loop.quit();
        });
        // A timeout also returns an empty string, which is why the caller tests isReady()
        // separately. Excluded user input is held back by Qt and delivered later, not lost.
        limit.start(30000);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return loadError;
}

} // namespace

// The hidden compiler's program for one robot; the failure, or empty.
QString BlocksPages::compileAddedRobotProgram(BlocksEditor *compiler, int id, ProgramKind kind,
                                              const QJsonObject &robot)
{
    // The document comes from the first pass, or was kept earlier for a robot that has no block
    // file.
    const QJsonObject document = project.blockDocuments.value(id);
    QString failure;
    if (!BlocksEditor::normalizeDocument(document, &failure)) {
        // failure holds the normaliser's message
    } else if (visualKindOf(document) != kind || !sameController(controllerKeyOf(document), controllerKeyOf(robot))) {
        failure = Localization::tr("Программа предназначена для другого контроллера.");
    } else {
        // Configuration and document are set before the reload, so the page starts with this
        // robot's program and not the previous robot's, as one editor serves the whole pass.
        compiler->setRobotConfiguration(robot);
        compiler->setDocument(document);
        compiler->setActive(true);
        compiler->reload();
        const QString loadError = waitForCompilerPage(compiler);
        if (!loadError.isEmpty()) {
            failure = loadError;
        } else if (!compiler->isReady()) {
            // Reached when the wait ran out without an error message from the page.
            failure = Localization::tr("Не удалось открыть блоки добавленного робота.");
        } else if (kind == VisualKind::Diagram && project.blockFiles.contains(id)) {
            // Only the text counts here, because the caller takes an empty failure as success.
            prepareDiagramProgram(id, compiler, robot, &failure);
        } else {
            QString flushError;
            compiler->flush(&flushError, 2500);
            // Errors of the page come first, one per line. Blank code is told apart from them,
            // because a program without executable blocks may report no error at all.
            if (!compiler->errors().isEmpty())
                failure = compiler->errors().join(QLatin1Char('\n'));
            else if (compiler->generatedCode().trimmed().isEmpty())
                failure = Localization::tr("В программе добавленного робота нет исполняемых блоков.");
            else if (!prepareBlockProgram(id, compiler->generatedCode()))
                failure = Localization::tr("Не удалось подготовить программу добавленного робота.");
            else if (!project.blockFiles.contains(id))
                projectPrograms.keepBlockDocument(id, compiler->document());
        }
    }
    return failure;
}

} // namespace studio
