// Block and flowchart programs of field robots made ready before a build or
// a run: up-to-date ones are taken from the build cache or record, the rest
// compiled by the open editor or by a hidden one.
#include "mainwindow/blocks/BlocksPages.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "mainwindow/blocks/BlockBuildRecord.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace studio {

namespace {

QString controllerOf(const QJsonObject &object)
{
    return object.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
}

} // namespace

bool BlocksPages::prepareFieldPrograms()
{
    if (!project.blockFiles.contains(project.activeRobotId))
        return true;
    BlocksEditor *diagram = currentDiagramEditor();
    if (diagram && diagram->isReady() && !codeEditing.isController3DTabActive()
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
    project.entryProgramPath = project.programPaths.value(project.activeRobotId);
    return true;
}

bool BlocksPages::prepareAddedRobotProgram(QString *errorOut, int robotId)
{
    QString scratch;
    QString &error = errorOut ? *errorOut : scratch;
    error.clear();
    if (fieldRunning.addedRobotPreparing()) {
        error = Localization::tr("Подготовка программы уже выполняется.");
        return false;
    }
    QScopedValueRollback<bool> hold(fieldRunning.addedRobotPreparing(), true);
    bool fingerprintDone = false;
    QByteArray fingerprint;
    const auto compilerFingerprint = [&] {
        if (!fingerprintDone) {
            fingerprint =
                blocksCompilerFingerprint(QCoreApplication::applicationVersion(), BlocksEditor::editorDirectory());
            fingerprintDone = true;
        }
        return fingerprint;
    };
    const auto markDone = [&](int id, const QJsonObject &document) {
        project.blockDocuments.insert(id, document);
        project.compileRequiredRobots.remove(id);
    };
    auto *currentBlocks = shell.editorTabs ? qobject_cast<BlocksEditor *>(shell.editorTabs->currentWidget()) : nullptr;
    const auto editorShows = [&](const QString &file, const QJsonObject &document, int id) {
        return currentBlocks && currentBlocks->isReady() && currentBlocks->isActive()
               && QFileInfo(currentBlocks->property("path").toString()).absoluteFilePath()
                      == QFileInfo(file).absoluteFilePath()
               && currentBlocks->document() == document && fieldRunning.robotForProgram(file) == id;
    };

    // First pass: what is up to date, what the open editor can compile, what must wait.
    const QList<int> withFiles = project.blockFiles.keys();
    for (int id : withFiles) {
        if (robotId >= 0 && id != robotId)
            continue;
        const ProgramKind kind = project.programKinds.value(id);
        const QJsonObject robot = shell.world->robot(id);
        if (!kind.isVisual() || robot.isEmpty())
            continue;
        const QString file = project.blockFiles.value(id);
        QString readError;
        const QJsonObject document = fieldRunning.readProgramInfo(file, &readError);
        if (document.isEmpty()) {
            error = readError;
            return false;
        }
        if (programKindOf(visualProgramKind(document)) != kind || controllerOf(document) != controllerOf(robot)) {
            error = Localization::tr("Программа «%1» предназначена для другого контроллера.")
                        .arg(QFileInfo(file).fileName());
            return false;
        }
        if (kind == VisualKind::Diagram) {
            QByteArray key = blockBuildKey(QFileInfo(file).absoluteFilePath(), document, robot);
            if (controllerOf(robot) == QLatin1String("EV3") && !project.projectFolder.isEmpty()) {
                key = combinedBuildKey(key, compilerFingerprint());
                const QString program = blockProgramPath(id);
                const QByteArray digest = program.isEmpty() ? QByteArray() : readBlockBuildRecord(program, key);
                if (!digest.isEmpty()) {
                    project.programPaths.insert(id, program);
                    if (id == project.activeRobotId)
                        project.entryProgramPath = program;
                    blockBuildCache.insert(id, {key, digest});
                    markDone(id, document);
                    continue;
                }
            }
            const BlockBuildEntry cached = blockBuildCache.value(id);
            if (!cached.outputHash.isEmpty() && cached.key == key
                && cached.outputHash == fileSha256(project.programPaths.value(id))) {
                markDone(id, document);
                continue;
            }
            if (editorShows(file, document, id) && !codeEditing.isController3DTabActive()) {
                if (!prepareDiagramProgram(id, currentBlocks, robot, &error))
                    return false;
                continue;
            }
            project.blockDocuments.insert(id, document);
            project.compileRequiredRobots.insert(id);
        } else {
            if (project.blockDocuments.value(id) == document && QFileInfo(project.programPaths.value(id)).isFile()
                && !project.compileRequiredRobots.contains(id))
                continue;
            if (controllerOf(robot) == QLatin1String("EV3") && editorShows(file, document, id)) {
                currentBlocks->setRobotConfiguration(robot);
                QString flushError;
                if (currentBlocks->flush(&flushError, 2500) && currentBlocks->document() == document
                    && currentBlocks->errors().isEmpty() && !currentBlocks->generatedCode().trimmed().isEmpty()) {
                    if (!prepareBlockProgram(id, currentBlocks->generatedCode())) {
                        error = Localization::tr("Не удалось подготовить программу из блоков.");
                        return false;
                    }
                    markDone(id, document);
                    continue;
                }
            }
            project.blockDocuments.insert(id, document);
            project.compileRequiredRobots.insert(id);
        }
    }
    if (project.compileRequiredRobots.isEmpty() || (robotId >= 0 && !project.compileRequiredRobots.contains(robotId)))
        return true;

    // Second pass: a hidden editor compiles the rest.
    auto compiler = std::make_unique<BlocksEditor>(frame);
    compiler->setObjectName(QStringLiteral("blocksBackgroundCompiler"));
    compiler->hide();
    compiler->setActive(false);
    const QSet<int> pending = project.compileRequiredRobots;
    for (int id : pending) {
        if (robotId >= 0 && id != robotId)
            continue;
        const ProgramKind kind = project.programKinds.value(id);
        const QJsonObject robot = shell.world->robot(id);
        if (!kind.isVisual() || robot.isEmpty()) {
            project.compileRequiredRobots.remove(id);
            continue;
        }
        const QJsonObject document = project.blockDocuments.value(id);
        QString failure;
        if (!BlocksEditor::normalizeDocument(document, &failure)) {
            // failure holds the normaliser's message
        } else if (programKindOf(visualProgramKind(document)) != kind
                   || controllerOf(document) != controllerOf(robot)) {
            failure = Localization::tr("Программа предназначена для другого контроллера.");
        } else {
            compiler->setRobotConfiguration(robot);
            compiler->setDocument(document);
            compiler->setActive(true);
            compiler->reload();
            QString loadError;
            if (!compiler->isReady()) {
                QEventLoop loop;
                QTimer limit;
                limit.setSingleShot(true);
                connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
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
                failure = Localization::tr("Не удалось открыть блоки добавленного робота.");
            } else if (kind == VisualKind::Diagram && project.blockFiles.contains(id)) {
                prepareDiagramProgram(id, compiler.get(), robot, &failure);
            } else {
                QString flushError;
                compiler->flush(&flushError, 2500);
                if (!compiler->errors().isEmpty())
                    failure = compiler->errors().join(QLatin1Char('\n'));
                else if (compiler->generatedCode().trimmed().isEmpty())
                    failure = Localization::tr("В программе добавленного робота нет исполняемых блоков.");
                else if (!prepareBlockProgram(id, compiler->generatedCode()))
                    failure = Localization::tr("Не удалось подготовить программу добавленного робота.");
                else if (!project.blockFiles.contains(id))
                    project.blockDocuments.insert(id, compiler->document());
            }
        }
        if (!failure.isEmpty()) {
            project.programPaths.remove(id);
            if (id == project.activeRobotId)
                project.entryProgramPath.clear();
            error = failure;
            return false;
        }
        project.compileRequiredRobots.remove(id);
    }
    return true;
}

} // namespace studio
