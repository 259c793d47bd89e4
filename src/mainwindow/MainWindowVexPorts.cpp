// The VEX IQ devices-and-ports dialog from the window: the 2D field's robot,
// or any robot description with its own apply function.
#include "mainwindow/MainWindow.h"

#include "canvas/Canvas.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "editor/CodeEditor.h"
#include "robotconfig/VexPortsDialog.h"
#include "sources/VexDeviceSection.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

namespace studio {

void MainWindow::configureVexPorts(int robotId, BlocksEditor *blocks, CodeEditor *code)
{
    QJsonObject robot = world->robot(robotId);
    // The port selected on the canvas is added to this copy of the description only, so that the
    // dialog can start from it: port 3 gives "smart:3". A selection on another robot is left out.
    if (canvas && canvas->selectedRobot() == robotId && canvas->selectedSensorPort() > 0)
        robot.insert(QStringLiteral("portMapSelection"),
                     QStringLiteral("smart:") + QString::number(canvas->selectedSensorPort()));
    editVexPorts(
        robot, blocks,
        [this, robotId](const QJsonObject &configured) {
            return canvas && canvas->applyRobotConfiguration(robotId, configured);
        },
        code);
}

// The caller's apply function decides where the configuration goes, which lets one dialog serve
// robots of different origin. Nothing opens during a run or a build, or for a robot that is not
// VEX.
void MainWindow::editVexPorts(const QJsonObject &robot, BlocksEditor *blocks,
                              const std::function<bool(const QJsonObject &)> &apply, CodeEditor *code)
{
    if (runState().simulationRunning || isBusy() || !isVexRobot(robot))
        return;
    // exec() runs an event loop in which either editor may be destroyed, so the hooks hold guarded
    // pointers.
    QPointer<BlocksEditor> blocksEditor(blocks);
    QPointer<CodeEditor> codeEditor(code);
    const bool python = code && code->language() == QLatin1String("python");
    // The check hook leaves the rewritten program here and the apply hook puts it into the editor.
    // Apply therefore depends on a check of the same configuration having run before it.
    auto rewritten = std::make_shared<QString>();
    VexPortsDialog::Hooks hooks;
    hooks.note = code && !python ? Localization::tr("Устройства подключаются при сборке программы.")
                                 : Localization::tr("Команды движения базы требуют моторы с обеих сторон.");
    hooks.check = [codeEditor, python, rewritten](const QJsonObject &configured) {
        const QString text = codeEditor ? codeEditor->sourceText() : QString();
        const VexSectionResult written = writeVexDeviceSection(text, configured, python);
        *rewritten = written.text;
        return written.error;
    };
    hooks.apply = [this, apply, blocksEditor, codeEditor, python, rewritten](const QJsonObject &configured) {
        // The robot is configured first: if that is refused, both editors and the modified flag
        // stay as they were.
        if (!apply || !apply(configured))
            return false;
        if (blocksEditor)
            blocksEditor->setRobotConfiguration(configured);
        if (codeEditor) {
            QTextCursor cursor(codeEditor->document());
            // Changes made to the document up to endEditBlock() form one undo step.
            cursor.beginEditBlock();
            if (python)
                this->code().replaceEditorText(codeEditor, *rewritten);
            codeEditor->setDeviceConfiguration(configured);
            cursor.endEditBlock();
        }
        projectModified = true;
        // A robot of the 3D scene skips the capture of the folder workspace.
        if (!configured.value(QLatin1String("simulation3D")).toBool())
            captureFolderWorkspace();
        this->code().refreshEditorCommands();
        refreshCommandTree();
        return true;
    };
    VexPortsDialog dialog(robot, hooks, *prompts, this);
    dialog.exec();
}

} // namespace studio
