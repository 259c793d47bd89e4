// "Устройства и порты": which robot the command is about, the dialog that
// suits its controller, and the apply step that stores the result.
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/CodeRoutes.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "canvas/Canvas.h"
#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorModes.h"
#include "editor/CodeEditor.h"
#include "projects/ProgramKinds.h"
#include "robotconfig/PortsDialog.h"
#include "sources/PortNamesDispatch.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

// Finds out what the ports command applies to, opens the matching dialog and stores an accepted
// result. The circuit page comes first, then the field robot that runs the open program or is
// picked, then a robot of the 3D scene, and last the program alone with a made-up starting robot.
// Each route gives the dialog an apply callback that may refuse the result, since robots, tabs and
// pages can change while the dialog is open. editPortDevices() writes the settings into the
// program only after that callback has agreed.
void MainWindow::configurePorts()
{
    const QString title = Localization::tr("Устройства и порты");
    // On the circuit page: the 3D robot's sketch, an Uno field robot's
    // program, or the page's own board and port.
    if (arduinoPage().isCurrent()) {
        arduinoPage().configureCircuitPorts();
        return;
    }
    const bool codePage = ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() == CodeTab;
    BlocksEditor *blocks = nullptr;
    // Hides the member function code() inside this method, which is why the page is reached as
    // this->code() below.
    CodeEditor *code = nullptr;
    if (codePage) {
        if (visualEditor && project().isVisualEditorActive())
            blocks = visualEditor;
        else if (editorTabs)
            blocks = qobject_cast<BlocksEditor *>(editorTabs->currentWidget());
        if (!blocks)
            code = this->code().currentCodeEditor();
    }
    // Edits still pending in the web editor must reach its document before the document is read
    // below. If that fails, the command ends here and no dialog opens on old data.
    if (blocks && blocks->isReady()) {
        QString error;
        if (!blocks->flush(&error, 2500)) {
            prompts->warning(this, title, error);
            return;
        }
    }
    const QString path = project().editorProgramPath();
    const bool tab3D = this->code().isController3DTabActive();
    int robotId = -1;
    if (codePage)
        robotId = tab3D ? -1 : robotForProgram(path);
    else if (runState().robotPicker && runState().robotPicker->currentIndex() >= 0)
        robotId = runState().robotPicker->currentData().toInt();

    // A program that runs on a robot of the 3D scene edits that robot.
    if (robotId < 0 && codePage && !path.isEmpty() && simulation3DPage) {
        QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
        QString preferred;
        // The robot remembered by the tab counts only if the tab and the 3D page are in the same
        // mode, water or not. Otherwise the lookup goes by the path alone.
        if (tab3D && tab && tab->property("water3D").toBool() == simulation3DPage->isWaterMode())
            preferred = tab->property("robot3D").toString();
        const QString id3D = simulation3DPage->robotIdForProgram(path, preferred);
        // No id, or an id without a configuration, gives an empty object, and the command goes on
        // as for a program without a robot.
        const QJsonObject configuration = id3D.isEmpty() ? QJsonObject() : simulation3DPage->robotConfiguration(id3D);
        if (!configuration.isEmpty()) {
            // The dialog runs its own event loop, so the page may be gone by the time the result
            // is applied; the guarded pointer then turns the apply into a refusal.
            QPointer<Simulation3DPage> page(simulation3DPage);
            const auto apply3D = [this, page, id3D, path](const QJsonObject &result) {
                return page && page->applyRobotDevices(id3D, path, result, this);
            };
            if (isVexRobot(configuration)) {
                editVexPorts(configuration, blocks, apply3D, code);
                return;
            }
            const bool queltaFlag = code && isQueltaRobot(configuration);
            // For a Quelta robot with a code tab the result is stored only if the program still
            // belongs to the same robot and that robot's configuration is unchanged since the
            // dialog opened. Otherwise the dialog's older copy would overwrite the newer state.
            editPortDevices(configuration, blocks, code,
                            [page, id3D, path, configuration, queltaFlag, apply3D](const QJsonObject &result) {
                                if (queltaFlag
                                    && (!page || page->robotIdForProgram(path, id3D) != id3D
                                        || page->robotConfiguration(id3D) != configuration))
                                    return false;
                                return apply3D(result);
                            });
            return;
        }
    }

    // Empty both for -1 and for an id whose robot the world returns empty, so the two cases share
    // the branch below.
    const QJsonObject robot = robotId >= 0 ? world->robot(robotId) : QJsonObject();
    if (robot.isEmpty()) {
        if (!blocks && !code) {
            prompts->information(this, title, Localization::tr("Добавь робота, чтобы настроить его устройства и порты."));
            return;
        }
        QString controller = blocks ? blocks->document().value(QLatin1String("controller")).toString()
                                    : run2D().robotProfileForProgram(code).value(QLatin1String("controller")).toString();
        // For a code tab the language outranks the profile: nxc gives NXT even if the profile says
        // SPIKE, and cpp gives EV3. Other languages keep a Quelta, SPIKE or EV3 controller, and
        // whatever remains becomes T2. IQ1 and IQ2 are left alone.
        if (code && controller != QLatin1String("IQ1") && controller != QLatin1String("IQ2")) {
            const QString language = languageForPath(path);
            if (language == QLatin1String("nxc"))
                controller = QStringLiteral("NXT");
            else if (language == QLatin1String("cpp"))
                controller = QStringLiteral("EV3");
            else if (!isQlController(controller) && controller != QLatin1String("SPIKE") && controller != QLatin1String("EV3"))
                controller = QStringLiteral("T2");
        }
        // What the program itself says about its devices, read from the blocks document, the
        // header line of a basic program or the source text. The .py ending is matched without
        // regard to case, so MAIN.PY is read as Python too.
        DeviceConfiguration own;
        if (blocks)
            own = blocks->document().value(QLatin1String("deviceConfiguration")).toObject();
        else if (code && code->language() == QLatin1String("basic"))
            own = parseDeviceHeaderLine(code->sourceText());
        else if (code)
            own = readSourceDeviceConfiguration(code->sourceText(),
                                                path.endsWith(QLatin1String(".py"), Qt::CaseInsensitive)
                                                    || code->language() == QLatin1String("python"));
        if (controller == QLatin1String("IQ1") || controller == QLatin1String("IQ2")) {
            const QJsonObject start{{"platform", "vex"}, {"controller", controller}, {"motorTypes", QJsonObject()},
                                    {"sensors", QJsonArray()}};
            QPointer<BlocksEditor> blocksGuard(blocks);
            editVexPorts(applyDeviceConfiguration(start, own), blocks,
                         [blocksGuard, code](const QJsonObject &result) {
                             if (blocksGuard) {
                                 // setDocument() takes a whole document, so one key is changed in
                                 // a copy and the rest goes back as it was.
                                 QJsonObject document = blocksGuard->document();
                                 document.insert(QStringLiteral("deviceConfiguration"), deviceConfiguration(result, false));
                                 blocksGuard->setDocument(document);
                                 return true;
                             }
                             return code != nullptr;
                         },
                         code);
            return;
        }
        const bool quelta = isQlController(controller);
        QJsonObject start = quelta ? createQueltaRobot(controller, controller == QLatin1String("W2") ? QStringLiteral("w2")
                                                                                                     : QStringLiteral("t2-standard"), 0)
                            : controller == QLatin1String("NXT")   ? nxtStandardChassis()
                            : controller == QLatin1String("SPIKE") ? spikeStandardChassis()
                                                                   : QJsonObject();
        start.insert(QStringLiteral("controller"), controller);
        start.insert(QStringLiteral("platform"), quelta ? QStringLiteral("quelta") : QStringLiteral("ev3"));
        // Drops the sensors that come with the preset chassis, so that they don't show up as the
        // program's own. This must precede applyDeviceConfiguration(), which lays the program's
        // devices over this start.
        start.insert(QStringLiteral("sensors"), QJsonArray());
        const bool queltaFlag = code && isQueltaRobot(start);
        // There is no robot to store the result in, so the callback ignores it and only decides
        // whether editPortDevices() may write it into the program.
        editPortDevices(applyDeviceConfiguration(start, own), blocks, code, [this, path, queltaFlag, tab3D](const QJsonObject &) {
            // A program that found a robot while the dialog was open is no
            // longer free.
            if (!queltaFlag)
                return true;
            const int fieldRobot = tab3D ? -1 : robotForProgram(path);
            if (fieldRobot >= 0)
                return false;
            return !simulation3DPage || simulation3DPage->robotIdForProgram(path, QString()).isEmpty();
        });
        return;
    }
    if (isVexRobot(robot)) {
        configureVexPorts(robotId, blocks, code);
        return;
    }
    if (isArduinoUnoRobot(robot)) {
        arduinoPage().editUnoRobotPins(robotId);
        return;
    }
    // VEX and Uno robots have returned above, as have those of the 3D scene, so this stop holds
    // for the other field robots only.
    if (runState().simulationRunning || !runState().programProcesses.isEmpty()) {
        prompts->information(this, title, Localization::tr("Останови программу перед изменением подключений."));
        return;
    }
    // The selection goes into a copy because the callback below compares the world with the
    // untouched robot.
    QJsonObject copy = robot;
    // The canvas port counts only if it belongs to this very robot; -1 and 0 open the dialog with
    // no port selected.
    const int port = canvas && canvas->selectedRobot() == robotId ? canvas->selectedSensorPort() : -1;
    if (port > 0)
        copy.insert(QStringLiteral("portMapSelection"),
                    fieldPortMapSelection(robot.value(QLatin1String("controller")).toString(), isQueltaRobot(robot), port));
    const bool queltaFlag = code && isQueltaRobot(robot);
    editPortDevices(copy, blocks, code, [this, robotId, path, robot, queltaFlag](const QJsonObject &result) {
        if (queltaFlag) {
            QJsonObject now = world->robot(robotId);
            // Moving the robot meanwhile is no conflict. If x went from 10 to 40, it is set back
            // to 10 in this copy before the comparison, so only other changes refuse the result. A
            // key missing from the old robot is removed here too, as inserting an undefined value
            // does in Qt.
            for (const char *key : {"x", "y", "angle", "startPose"})
                now.insert(QLatin1String(key), robot.value(QLatin1String(key)));
            if (robotForProgram(path) != robotId || now != robot)
                return false;
        }
        return canvas->applyRobotConfiguration(robotId, result);
    });
}

// Expects a robot that is not VEX, as the callers send those to their own dialog. A false from
// apply ends the edit with the program untouched.
void MainWindow::editPortDevices(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                                 const std::function<bool(const QJsonObject &)> &apply)
{
    // Quelta robots leave here with the callback, so none of the steps below, the panel update
    // included, run for them.
    if (isQueltaRobot(robot)) {
        deviceLinks().configureQLPorts(robot, blocks, code, apply);
        return;
    }
    const QJsonObject document = blocks ? blocks->document() : QJsonObject();
    const PortsDialog::Scope scope = blocks ? (visualProgramKind(document) == QLatin1String("diagram") ? PortsDialog::Scope::Diagram
                                                                                                       : PortsDialog::Scope::Program)
                                     : code ? PortsDialog::Scope::Program
                                            : PortsDialog::Scope::Robot;
    // Closing the tab while the dialog is open clears this pointer; the raw one would dangle.
    QPointer<CodeEditor> codeGuard(code);
    PortsDialog::NameCheck check;
    if (code) {
        check = [codeGuard](const QJsonObject &configuration, const QJsonObject &names) {
            if (!codeGuard)
                return QString();
            const EditorPorts<CodeEditor> ports(codeGuard.data());
            return applyPortNamesToSource(ports, configuration, names).error;
        };
    }
    // Blocks keep port names in their document, a code tab in its source. With neither, the value
    // stays undefined.
    QJsonValue names = document.value(QLatin1String("portNames"));
    if (code) {
        const EditorPorts<CodeEditor> ports(code);
        names = sourcePortNames(ports, robot);
    }
    QPointer<BlocksEditor> blocksGuard(blocks);
    PortsDialog dialog(robot, this, scope, document.value(QLatin1String("initialSensorModes")).toObject(), names, check);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QJsonObject result = dialog.robotConfiguration();
    // Merged before apply, so the robot receives the starting sensor modes as well as the program.
    if (blocksGuard)
        result = applyInitialSensorModes(result, dialog.initialSensorModes());
    if (!apply(result))
        return;
    if (blocksGuard) {
        // Untouched names are not written back, which leaves the document's own entry as it is.
        if (dialog.portNamesChanged())
            blocksGuard->setPortNames(dialog.portNames());
        blocksGuard->setInitialSensorModes(dialog.initialSensorModes());
        blocksGuard->setDeviceConfiguration(result);
        blocksGuard->setRobotConfiguration(result);
    }
    if (codeGuard) {
        EditorPorts<CodeEditor> ports(codeGuard.data());
        const PortEdit edit = sourceWithDeviceSettings(ports, result, dialog.portNames(), dialog.portNamesChanged());
        updateEditorPortNames(ports, edit, dialog.portNames(), result);
    }
    // Tests the window's current language, not the editor that was just edited.
    if (programLanguage == QLatin1String("cpp"))
        this->code().updateEditorDeviceHeaders(true);
    run2D().updateRobotPanel();
}

} // namespace studio
