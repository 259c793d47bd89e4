// Block and flowchart programs of field robots made ready before a build or
// a run: up-to-date ones are taken from the build cache or record, the rest
// compiled by the open editor or by a hidden one.
#include "mainwindow/MainWindow.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "mainwindow/BlockBuildRecord.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace studio {

namespace {

// Readies block and flowchart programs so that a build or run can use their generated files.
// prepareFieldPrograms serves the active robot and shows any error; prepareAddedRobotProgram does
// the general work for one robot, or for all of them when the id is negative. Its first pass
// accepts current results or uses the editor on screen, and puts what is left in
// compileRequiredRobots. Its second pass loads each of those documents into one hidden editor. The
// passes share blockDocuments, programPaths and the run's build cache, and an id stays marked
// while its program still has to be compiled.
QString controllerOf(const QJsonObject &object)
{
    // An absent or non-string controller reads as EV3, so a document and a robot that both lack
    // the field match.
    return object.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
}

} // namespace

// False means the user has already been shown the reason, so callers need only stop.
bool MainWindow::prepareFieldPrograms()
{
    if (!blockFiles.contains(activeRobotId))
        return true;
    BlocksEditor *diagram = currentDiagramEditor();
    // Both paths are made absolute first, so a relative and an absolute spelling of one file
    // match. A flowchart of another robot, or one on the 3D tab, goes to the general path below.
    if (diagram && diagram->isReady() && !isController3DTabActive()
        && QFileInfo(diagram->property("path").toString()).absoluteFilePath()
               == QFileInfo(blockFiles.value(activeRobotId)).absoluteFilePath()) {
        QString error;
        if (!prepareDiagramProgram(activeRobotId, diagram, world->robot(activeRobotId), &error)) {
            prompts->warning(this, Localization::tr("Блок-схема"), error);
            return false;
        }
        return true;
    }
    QString error;
    if (!prepareAddedRobotProgram(&error, activeRobotId)) {
        prompts->warning(this, Localization::tr("Программа из блоков"), error);
        return false;
    }
    // The general path can accept an existing block program without touching entryProgramPath, so
    // it is set here from the recorded path.
    entryProgramPath = programPaths.value(activeRobotId);
    return true;
}

// Stops at the first failure: robots handled earlier keep their results and later ones are not
// reached. With a robotId of zero or more, marks of other robots are left for a later call.
bool MainWindow::prepareAddedRobotProgram(QString *errorOut, int robotId)
{
    // Gives the body a string to write to when the caller passed a null errorOut.
    QString scratch;
    QString &error = errorOut ? *errorOut : scratch;
    error.clear();
    // The second pass runs an event loop, so a timer or signal can call in again before the first
    // call ends. The flag turns that call away before it changes the shared maps.
    if (runState().addedRobotPreparationRunning) {
        error = QStringLiteral("Подготовка программы уже выполняется.");
        return false;
    }
    QScopedValueRollback<bool> hold(runState().addedRobotPreparationRunning, true);
    bool fingerprintDone = false;
    QByteArray fingerprint;
    // Worked out at most once per call, and only if a flowchart needs it. The separate flag keeps
    // even an empty result from being computed again.
    const auto compilerFingerprint = [&] {
        if (!fingerprintDone) {
            fingerprint = blocksCompilerFingerprint(QCoreApplication::applicationVersion(), BlocksEditor::editorDirectory());
            fingerprintDone = true;
        }
        return fingerprint;
    };
    // The stored document and the cleared mark go together: block programs are later judged
    // current by comparing that document with the file.
    const auto markDone = [&](int id, const QJsonObject &document) {
        blockDocuments.insert(id, document);
        compileRequiredRobots.remove(id);
    };
    auto *currentBlocks = editorTabs ? qobject_cast<BlocksEditor *>(editorTabs->currentWidget()) : nullptr;
    // The editor on screen may replace the hidden one only if path, content and robot all agree.
    // With unsaved edits the document differs from the file, so the saved version is compiled in
    // the second pass.
    const auto editorShows = [&](const QString &file, const QJsonObject &document, int id) {
        return currentBlocks && currentBlocks->isReady() && currentBlocks->isActive()
               && QFileInfo(currentBlocks->property("path").toString()).absoluteFilePath()
                      == QFileInfo(file).absoluteFilePath()
               && currentBlocks->document() == document && robotForProgram(file) == id;
    };

    // First pass: what is up to date, what the open editor can compile, what must wait.
    const QList<int> withFiles = blockFiles.keys();
    for (int id : withFiles) {
        if (robotId >= 0 && id != robotId)
            continue;
        const QString kind = programKinds.value(id);
        const QJsonObject robot = world->robot(id);
        if (!isVisualProgramKind(kind) || robot.isEmpty())
            continue;
        const QString file = blockFiles.value(id);
        QString readError;
        const QJsonObject document = readProgramInfo(file, &readError);
        if (document.isEmpty()) {
            error = readError;
            return false;
        }
        // A file without a controller counts as EV3, so it is refused for a robot set to anything
        // else.
        if (visualProgramKind(document) != kind || controllerOf(document) != controllerOf(robot)) {
            error = QStringLiteral("Программа «%1» предназначена для другого контроллера.").arg(QFileInfo(file).fileName());
            return false;
        }
        if (kind == QLatin1String("diagram")) {
            QByteArray key = blockBuildKey(QFileInfo(file).absoluteFilePath(), document, robot);
            if (controllerOf(robot) == QLatin1String("EV3") && !projectFolder.isEmpty()) {
                key = combinedBuildKey(key, compilerFingerprint());
                const QString program = blockProgramPath(id);
                const QByteArray digest = program.isEmpty() ? QByteArray() : readBlockBuildRecord(program, key);
                // A non-empty digest counts as a match for this key. The program is then adopted
                // without compiling and entered in the memory cache for the next check.
                if (!digest.isEmpty()) {
                    programPaths.insert(id, program);
                    if (id == activeRobotId)
                        entryProgramPath = program;
                    runState().blockBuildCache.insert(id, {key, digest});
                    markDone(id, document);
                    continue;
                }
            }
            const BlockBuildEntry cached = runState().blockBuildCache.value(id);
            // The output is hashed again, so a program file changed since its build is not
            // accepted although its source is the same. A robot without a cache entry has an empty
            // hash, which must not count as a match.
            if (!cached.outputHash.isEmpty() && cached.key == key
                && cached.outputHash == fileSha256(programPaths.value(id))) {
                markDone(id, document);
                continue;
            }
            if (editorShows(file, document, id) && !isController3DTabActive()) {
                if (!prepareDiagramProgram(id, currentBlocks, robot, &error))
                    return false;
                continue;
            }
            // The second pass reads blockDocuments and not the file, so the document must be
            // stored along with the mark.
            blockDocuments.insert(id, document);
            compileRequiredRobots.insert(id);
        } else {
            if (blockDocuments.value(id) == document && QFileInfo(programPaths.value(id)).isFile()
                && !compileRequiredRobots.contains(id))
                continue;
            if (controllerOf(robot) == QLatin1String("EV3") && editorShows(file, document, id)) {
                currentBlocks->setRobotConfiguration(robot);
                QString flushError;
                // The document is compared again after the flush, in case the editor now holds
                // something else. If any check fails, the robot falls through to the hidden editor
                // and no error is raised.
                if (currentBlocks->flush(&flushError, 2500) && currentBlocks->document() == document
                    && currentBlocks->errors().isEmpty() && !currentBlocks->generatedCode().trimmed().isEmpty()) {
                    if (!prepareBlockProgram(id, currentBlocks->generatedCode())) {
                        error = QStringLiteral("Не удалось подготовить программу из блоков.");
                        return false;
                    }
                    markDone(id, document);
                    continue;
                }
            }
            blockDocuments.insert(id, document);
            compileRequiredRobots.insert(id);
        }
    }
    if (compileRequiredRobots.isEmpty() || (robotId >= 0 && !compileRequiredRobots.contains(robotId)))
        return true;

    // Second pass: a hidden editor compiles the rest.
    auto compiler = std::make_unique<BlocksEditor>(this);
    // One editor serves all pending robots. The unique_ptr deletes it on each return, and a
    // deleted QObject leaves its parent's child list, so the window does not delete it twice.
    compiler->setObjectName(QStringLiteral("blocksBackgroundCompiler"));
    compiler->hide();
    compiler->setActive(false);
    // A copy, because the loop removes ids from the original set.
    const QSet<int> pending = compileRequiredRobots;
    for (int id : pending) {
        if (robotId >= 0 && id != robotId)
            continue;
        const QString kind = programKinds.value(id);
        const QJsonObject robot = world->robot(id);
        // The robot may have left the field or changed its program kind since it was marked, so
        // the mark is dropped.
        if (!isVisualProgramKind(kind) || robot.isEmpty()) {
            compileRequiredRobots.remove(id);
            continue;
        }
        const QJsonObject document = blockDocuments.value(id);
        QString failure;
        // Checked here as well, because a marked robot without a block file never went through the
        // first pass.
        if (!BlocksEditor::normalizeDocument(document, &failure)) {
            // failure holds the normaliser's message
        } else if (visualProgramKind(document) != kind || controllerOf(document) != controllerOf(robot)) {
            failure = QStringLiteral("Программа предназначена для другого контроллера.");
        } else {
            compiler->setRobotConfiguration(robot);
            compiler->setDocument(document);
            compiler->setActive(true);
            compiler->reload();
            QString loadError;
            if (!compiler->isReady()) {
                // Waits for readiness, an error or 30 seconds, whichever comes first. User input
                // is held back meanwhile, but timers and other events still run.
                QEventLoop loop;
                QTimer limit;
                limit.setSingleShot(true);
                connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
                // With the loop as context, the connection ends when the loop is destroyed, so the
                // lambda cannot outlive the locals it refers to.
                connect(compiler.get(), &BlocksEditor::readyChanged, &loop, [&loop](bool ready) {
                    if (ready)
                        loop.quit();
                });
                connect(compiler.get(), &BlocksEditor::errorOccurred, &loop, [&](const QString &message) {
                    loadError = message;
                    loop.quit();
                });
                limit.start(30000);
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            }
            if (!loadError.isEmpty()) {
                failure = loadError;
            } else if (!compiler->isReady()) {
                failure = QStringLiteral("Не удалось открыть блоки добавленного робота.");
            } else if (kind == QLatin1String("diagram") && blockFiles.contains(id)) {
                prepareDiagramProgram(id, compiler.get(), robot, &failure);
            } else {
                QString flushError;
                compiler->flush(&flushError, 2500);
                if (!compiler->errors().isEmpty())
                    failure = compiler->errors().join(QLatin1Char('\n'));
                else if (compiler->generatedCode().trimmed().isEmpty())
                    failure = QStringLiteral("В программе добавленного робота нет исполняемых блоков.");
                else if (!prepareBlockProgram(id, compiler->generatedCode()))
                    failure = QStringLiteral("Не удалось подготовить программу добавленного робота.");
                else if (!blockFiles.contains(id))
                    blockDocuments.insert(id, compiler->document());
            }
        }
        // Removing the path keeps a later build from picking up an older output. The mark stays,
        // so the next call tries again.
        if (!failure.isEmpty()) {
            programPaths.remove(id);
            if (id == activeRobotId)
                entryProgramPath.clear();
            error = failure;
            return false;
        }
        compileRequiredRobots.remove(id);
    }
    return true;
}

} // namespace studio
