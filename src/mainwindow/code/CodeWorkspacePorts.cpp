// "Устройства и порты": which robot the command is about, the dialog that
// suits its controller (EV3/NXT/SPIKE and Quelta, VEX IQ), the apply step
// that stores the result, the program ports command and the 3D page's
// devices request.
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"

#include "mainwindow/CodeRoutes.h"
#include "mainwindow/SceneDevices.h"
#include "mainwindow/WorkspacePages.h"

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
#include "robotconfig/VexPortsDialog.h"
#include "sources/PortNamesDispatch.h"
#include "sources/ProgramPortsDialog.h"
#include "sources/VexDeviceSection.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

namespace studio {

namespace {

// The program ports command's view of the page.
class PagePorts final : public ProgramPortsWindow
{
public:
    // The workspace, shell and blocks services are held by reference and the field view is copied,
    // so this object must not outlive the call that builds it. configureProgramPorts() keeps it on
    // the stack for one command.
    PagePorts(CodeWorkspace &code, const ShellState &shell, const FieldView &field, BlocksEditing &blocks,
              QWidget *frame)
        : code_(code)
        , shell_(shell)
        , field_(field)
        , blocks_(blocks)
        , frame_(frame)
    {}

    QWidget *dialogParent() override { return frame_; }
    // The code editor of the current tab while the code page shows its tabs.
    QPlainTextEdit *currentCodeEditor() override
    {
        // The pointers are tested before their indexes are read. The visual editor test matters
        // because a code tab can remain current in the tab widget while the visual editor is the
        // one being edited; that tab must not become the target.
        if (!shell_.editorTabs || !shell_.workspaceTabs || shell_.workspaceTabs->currentIndex() != CodeTab
            || projectRules::isVisualEditorActive(shell_))
            return nullptr;
        // The cast gives null for a tab of another type and for an empty tab widget, so callers
        // have a single "no code editor" answer to handle.
        return qobject_cast<CodeEditor *>(shell_.editorTabs->currentWidget());
    }
    bool showsCodePage() override
    {
        // Both indexes are needed: the workspace can remember the code tab while the central stack
        // shows another page.
        return shell_.centralStack && shell_.centralStack->currentIndex() == WorkspacePage && shell_.workspaceTabs
               && shell_.workspaceTabs->currentIndex() == CodeTab;
    }
    bool isVisualEditorActive() override { return projectRules::isVisualEditorActive(shell_); }
    bool currentTabIsBlocksEditor() override
    {
        QWidget *tab = shell_.editorTabs ? shell_.editorTabs->currentWidget() : nullptr;
        // The type is matched by its meta-object class name, so the literal has to follow the
        // class and its namespace when either is renamed.
        return tab && tab->inherits("studio::BlocksEditor");
    }
    bool hasCurrentDiagramEditor() override { return blocks_.currentDiagramEditor() != nullptr; }
    QJsonObject robotProfileForProgram(QPlainTextEdit *editor) override
    {
        return fieldRules::robotProfileForProgram(field_, editor);
    }
    void configurePorts() override { code_.configurePorts(); }
    // The Arduino workspace has no sketch page of its own in this window yet.
    bool arduinoSketchPageActive(QWidget **, QString *) override { return false; }
    void setEditorPortNames(QPlainTextEdit *editor, const QStringList &names) override
    {
        // An editor of another type is silently ignored, since port names are a feature of
        // CodeEditor and not of the plain text base class.
        if (auto *code = qobject_cast<CodeEditor *>(editor))
            code->setPortNames(names);
    }

private:
    CodeWorkspace &code_;
    const ShellState &shell_;
    const FieldView field_;
    BlocksEditing &blocks_;
    QWidget *frame_;
};

} // namespace

void CodeWorkspace::configureProgramPorts()
{
    PagePorts ports(*this, shell, fieldView(), blocksEditing(), frame);
    studio::configureProgramPorts(ports);
}

// Candidates are tried in a fixed order: the circuit page, then a field robot, then a robot of the
// 3D scene, then the program on its own. The first one that matches handles the command, and each
// branch ends in its own dialog or message.
void CodeWorkspace::configurePorts()
{
    const QString title = Localization::tr("Устройства и порты");
    // On the circuit page: the 3D robot's sketch, an Uno field robot's
    // program, or the page's own board and port.
    if (arduinoPage().isCurrent()) {
        arduinoPage().configureCircuitPorts();
        return;
    }
    World *world = shell.world;
    QTabWidget *editorTabs = shell.editorTabs;
    const bool codePage = shell.workspaceTabs && shell.workspaceTabs->currentIndex() == CodeTab;
    // At most one of these two becomes non-null, because the code editor is looked up only when no
    // blocks editor was found. The functions below rely on that when they choose the dialog scope
    // and the place to write the result.
    BlocksEditor *blocks = nullptr;
    CodeEditor *code = nullptr;
    if (codePage) {
        if (shell.visualEditor && projectRules::isVisualEditorActive(shell))
            blocks = shell.visualEditor;
        else if (editorTabs)
            blocks = qobject_cast<BlocksEditor *>(editorTabs->currentWidget());
        if (!blocks)
            code = currentCodeEditor();
    }
    // The dialogs start from blocks->document(), so edits still held by the page are pulled in
    // first. A failed flush ends the command, because going on would show and later store an
    // outdated document. An editor that is not ready skips this step.
    if (blocks && blocks->isReady()) {
        QString error;
        if (!blocks->flush(&error, 2500)) {
            shell.prompts->warning(frame, title, error);
            return;
        }
    }
    const QString path = projectRules::editorProgramPath(shell, project);
    const bool tab3D = isController3DTabActive();
    const RunState *run = runState();
    // -1 means no field robot. On the code page the program decides, and a 3D tab keeps -1 even if
    // the same file also belongs to a field robot. On other pages the choice in the robot picker
    // decides.
    int robotId = -1;
    if (codePage)
        robotId = tab3D ? -1 : fieldRules::robotForProgram(fieldView(), path);
    else if (run && run->robotPicker && run->robotPicker->currentIndex() >= 0)
        robotId = run->robotPicker->currentData().toInt();

    // A program that runs on a robot of the 3D scene edits that robot.
    if (robotId < 0 && codePage && !path.isEmpty() && shell.simulation3DPage
        && configureSceneRobotPorts(path, tab3D, blocks, code))
        return;

    // An empty object covers both the missing id and a robot that comes back empty from the world,
    // so both cases take the route without a robot.
    const QJsonObject robot = robotId >= 0 ? world->robot(robotId) : QJsonObject();
    if (robot.isEmpty()) {
        // An open program can carry a device configuration of its own, so the hint to add a robot
        // is shown only when there is neither a robot nor an editor.
        if (!blocks && !code) {
            shell.prompts->information(frame, title,
                                       Localization::tr("Добавь робота, чтобы настроить его устройства и порты."));
            return;
        }
        configureFreeProgramPorts(path, tab3D, blocks, code);
        return;
    }
    configureFieldRobotPorts(robotId, robot, path, title, blocks, code);
}

// The 3D scene's robot that runs the program; false when none does.
bool CodeWorkspace::configureSceneRobotPorts(const QString &path, bool tab3D, BlocksEditor *blocks, CodeEditor *code)
{
    Simulation3DPage *simulation3DPage = shell.simulation3DPage;
    QTabWidget *editorTabs = shell.editorTabs;
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    // Several scene robots may run the same file. The tab remembers its robot in robot3D, but that
    // id counts only while the page is in the water mode the tab was opened for. With water3D true
    // and isWaterMode() false, preferred stays empty and the page picks by path alone.
    QString preferred;
    if (tab3D && tab && tab->property("water3D").toBool() == simulation3DPage->isWaterMode())
        preferred = tab->property("robot3D").toString();
    const QString id3D = simulation3DPage->robotIdForProgram(path, preferred);
    const QJsonObject configuration = id3D.isEmpty() ? QJsonObject() : simulation3DPage->robotConfiguration(id3D);
    if (!configuration.isEmpty()) {
        // The dialog runs its own event loop, so the page can be gone by the time the result is
        // applied. The guarded pointer then makes apply3D return false instead of calling a
        // deleted object.
        QPointer<Simulation3DPage> page(simulation3DPage);
        const auto apply3D = [this, page, id3D, path](const QJsonObject &result) {
            return page && page->applyRobotDevices(id3D, path, result, frame);
        };
        if (isVexRobot(configuration)) {
            editVexPorts(configuration, blocks, apply3D, code);
            return true;
        }
        const bool queltaFlag = code && isQueltaRobot(configuration);
        // For a text program of this robot family the target is checked again at apply time. The
        // path must still lead to the same robot and its configuration must equal the one the
        // dialog started from; otherwise the result is refused so that it does not overwrite a
        // newer state. Other cases go straight to apply3D.
        editPortDevices(configuration, blocks, code,
                        [page, id3D, path, configuration, queltaFlag, apply3D](const QJsonObject &result) {
                            if (queltaFlag
                                && (!page || page->robotIdForProgram(path, id3D) != id3D
                                    || page->robotConfiguration(id3D) != configuration))
                                return false;
                            return apply3D(result);
                        });
        // True means that a scene robot was found and its dialog was shown, whether or not the
        // user accepted it. False lets configurePorts() go on to the route for a free program.
        return true;
    }
    return false;
}

// A program without a robot: its own device configuration for the
// controller it is written for.
void CodeWorkspace::configureFreeProgramPorts(const QString &path, bool tab3D, BlocksEditor *blocks, CodeEditor *code)
{
    // A blocks document names its controller itself, while a text program gets it from its robot
    // profile. freeProgramController() then settles the final value together with the language, so
    // an empty string is allowed here.
    const QString recorded =
        blocks ? blocks->document().value(QLatin1String("controller")).toString()
               : fieldRules::robotProfileForProgram(fieldView(), code).value(QLatin1String("controller")).toString();
    const QString controller = freeProgramController(recorded, languageForPath(path), code != nullptr);
    const std::optional<Controller> kind = controllerOf(controller);
    DeviceConfiguration own;
    // The stored configuration sits in a different place for each kind of program: a key of the
    // blocks document, a header line in Basic, or the source text in other languages. For the last
    // case Python is recognised by the file suffix or by the editor's language, whichever says so.
    if (blocks)
        own = blocks->document().value(QLatin1String("deviceConfiguration")).toObject();
    else if (code && code->languageKind() == ProgramLanguage::Basic)
        own = parseDeviceHeaderLine(code->sourceText());
    else if (code)
        own = readSourceDeviceConfiguration(code->sourceText(),
                                            programLanguageOfSuffix(QFileInfo(path).suffix()) == ProgramLanguage::Python
                                                || code->languageKind() == ProgramLanguage::Python);
    if (isVexController(controller)) {
        // This is a bare robot with no motors or sensors. The program's own configuration is laid
        // over it, so the dialog shows just what the program declares.
        const QJsonObject start{
            {"platform", "vex"}, {"controller", controller}, {"motorTypes", QJsonObject()}, {"sensors", QJsonArray()}};
        QPointer<BlocksEditor> blocksGuard(blocks);
        editVexPorts(
            applyDeviceConfiguration(start, own), blocks,
            [blocksGuard, code](const QJsonObject &result) {
                // The document is read again at apply time and a single key is replaced, so blocks
                // edited since the dialog opened are kept.
                if (blocksGuard) {
                    QJsonObject document = blocksGuard->document();
                    document.insert(QStringLiteral("deviceConfiguration"), deviceConfiguration(result, false));
                    blocksGuard->setDocument(document);
                    return true;
                }
                // A text program has no robot to update. Returning true lets the apply hook in
                // editVexPorts() carry on and write the configuration into the editor.
                return code != nullptr;
            },
            code);
        return;
    }
    const bool quelta = isQlController(controllerOf(controller));
    // The start robot supplies the base the dialog needs for each controller family. A controller
    // that matches none of the cases starts from an empty object and gets its fields from the
    // inserts below.
    QJsonObject start =
        quelta                      ? createQueltaRobot(controller,
                                   kind == Controller::W2 ? QStringLiteral("w2") : QStringLiteral("t2-standard"), 0)
        : kind == Controller::Nxt   ? nxtStandardChassis()
        : kind == Controller::Spike ? spikeStandardChassis()
                                    : QJsonObject();
    // These inserts come after the chassis is chosen because they override its values. Emptying
    // the sensors matters most: otherwise the standard chassis would show sensors that the program
    // never declared.
    start.insert(QStringLiteral("controller"), controller);
    start.insert(QStringLiteral("platform"), robotPlatformKey(quelta ? RobotPlatform::Quelta : RobotPlatform::Ev3));
    start.insert(QStringLiteral("sensors"), QJsonArray());
    const bool queltaFlag = code && isQueltaRobot(start);
    // The configuration argument is unused because there is no robot to store it in. Returning
    // true is enough: editPortDevices() then writes the result into the open editor.
    editPortDevices(
        applyDeviceConfiguration(start, own), blocks, code, [this, path, queltaFlag, tab3D](const QJsonObject &) {
            // A program that found a robot while the dialog was open is no
            // longer free.
            if (!queltaFlag)
                return true;
            // The field is not asked for a 3D tab, the same rule configurePorts() used to get
            // here. Without it, a field robot running the same file would block the change.
            const int fieldRobot = tab3D ? -1 : fieldRules::robotForProgram(fieldView(), path);
            if (fieldRobot >= 0)
                return false;
            return !shell.simulation3DPage || shell.simulation3DPage->robotIdForProgram(path, QString()).isEmpty();
        });
}

// A robot of the 2D field.
void CodeWorkspace::configureFieldRobotPorts(int robotId, const QJsonObject &robot, const QString &path,
                                             const QString &title, BlocksEditor *blocks, CodeEditor *code)
{
    const RunState *run = runState();
    Canvas *canvas = shell.canvas;
    // Robots with their own editors leave before the running check below; for the first kind
    // editVexPorts() makes a check of its own.
    if (isVexRobot(robot)) {
        configureVexPorts(robotId, blocks, code);
        return;
    }
    if (isArduinoUnoRobot(robot)) {
        arduinoPage().editUnoRobotPins(robotId);
        return;
    }
    // Both conditions are needed, since program processes are tracked apart from the simulation
    // flag.
    if (run && (run->simulationRunning || !run->programProcesses.isEmpty())) {
        shell.prompts->information(frame, title, Localization::tr("Останови программу перед изменением подключений."));
        return;
    }
    // The preselected port is added to a copy. The untouched robot is captured below as the
    // snapshot for comparison, and an extra portMapSelection key in it would make each comparison
    // fail.
    QJsonObject copy = robot;
    // A port selected on another robot must not leak into this dialog, so -1 is used unless the
    // canvas selection belongs to robotId. Zero and negative values add no preselection.
    const int port = canvas && canvas->selectedRobot() == robotId ? canvas->selectedSensorPort() : -1;
    if (port > 0)
        copy.insert(
            QStringLiteral("portMapSelection"),
            fieldPortMapSelection(robot.value(QLatin1String("controller")).toString(), isQueltaRobot(robot), port));
    const bool queltaFlag = code && isQueltaRobot(robot);
    editPortDevices(copy, blocks, code, [this, robotId, path, robot, queltaFlag](const QJsonObject &result) {
        if (queltaFlag) {
            // The pose is copied from the snapshot before comparing, so moving the robot does not
            // count as a change. A robot dragged from x 100 to x 140 still compares equal, while a
            // sensor added in the meantime does not, and the result is then refused.
            QJsonObject now = shell.world->robot(robotId);
            for (const char *key : {"x", "y", "angle", "startPose"})
                now.insert(QLatin1String(key), robot.value(QLatin1String(key)));
            if (fieldRules::robotForProgram(fieldView(), path) != robotId || now != robot)
                return false;
        }
        return shell.canvas->applyRobotConfiguration(robotId, result);
    });
}

// Runs the dialog and then stores the result in a strict order: apply first, and the editor only
// after apply has returned true. A refused result therefore leaves the program as it was. Both
// editors may be null, and the dialog then edits the robot alone.
void CodeWorkspace::editPortDevices(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                                    const std::function<bool(const QJsonObject &)> &apply)
{
    if (isQueltaRobot(robot)) {
        deviceLinks().configureQLPorts(robot, blocks, code, apply);
        return;
    }
    const QJsonObject document = blocks ? blocks->document() : QJsonObject();
    // The blocks editor is judged first, and its document tells a diagram from a block program.
    // Robot scope remains for calls without an editor, such as the one from
    // applyPortMapSelection().
    const PortsDialog::Scope scope = blocks
                                         ? (visualKindOf(document) == VisualKind::Diagram ? PortsDialog::Scope::Diagram
                                                                                          : PortsDialog::Scope::Program)
                                     : code ? PortsDialog::Scope::Program
                                            : PortsDialog::Scope::Robot;
    QPointer<CodeEditor> codeGuard(code);
    PortsDialog::NameCheck check;
    if (code) {
        // The dialog calls this while it is open, so the editor is guarded. The names are tried
        // against the current source and just the error text is passed on; a closed editor gives
        // an empty one.
        check = [codeGuard](const QJsonObject &configuration, const QJsonObject &names) {
            if (!codeGuard)
                return QString();
            const EditorPorts<CodeEditor> ports(codeGuard.data());
            return applyPortNamesToSource(ports, configuration, names).error;
        };
    }
    // Blocks keep port names in their document, text programs keep them in the source, which
    // replaces the value read here. With no editor the document is empty and the value is
    // undefined.
    QJsonValue names = document.value(QLatin1String("portNames"));
    if (code) {
        const EditorPorts<CodeEditor> ports(code);
        names = sourcePortNames(ports, robot);
    }
    QPointer<BlocksEditor> blocksGuard(blocks);
    PortsDialog dialog(robot, frame, scope, document.value(QLatin1String("initialSensorModes")).toObject(), names,
                       check);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QJsonObject result = dialog.robotConfiguration();
    // Initial sensor modes belong to a blocks program. They are merged before apply so that the
    // robot and the document receive the same configuration.
    if (blocksGuard)
        result = applyInitialSensorModes(result, dialog.initialSensorModes());
    if (!apply(result))
        return;
    // The guard is tested again because the editor may have been closed while the dialog was open.
    // Names are written only after a change, whereas modes and configuration are always refreshed.
    if (blocksGuard) {
        if (dialog.portNamesChanged())
            blocksGuard->setPortNames(dialog.portNames());
        blocksGuard->setInitialSensorModes(dialog.initialSensorModes());
        blocksGuard->setDeviceConfiguration(result);
        blocksGuard->setRobotConfiguration(result);
    }
    // The source is rewritten from the applied result. The resulting edit is then handed on
    // together with the names, so the text and the editor's list of names are updated in one step.
    if (codeGuard) {
        EditorPorts<CodeEditor> ports(codeGuard.data());
        const PortEdit edit = sourceWithDeviceSettings(ports, result, dialog.portNames(), dialog.portNamesChanged());
        updateEditorPortNames(ports, edit, dialog.portNames(), result);
    }
    // Other open tabs can hold headers made from the same robot, so they are brought up to date
    // too. The argument true shows a failure as a warning instead of a line in the output pane.
    if (project.programLanguage == ProgramLanguage::Cpp)
        updateEditorDeviceHeaders(true);
    emit robotPanelUpdateRequested();
}

// ---- VEX IQ ----

void CodeWorkspace::configureVexPorts(int robotId, BlocksEditor *blocks, CodeEditor *code)
{
    QJsonObject robot = shell.world->robot(robotId);
    Canvas *canvas = shell.canvas;
    // The dialog expects its own key for a preselected port: sensor port 3 on the canvas becomes
    // "smart:3". The key is left out when another robot or no port is selected.
    if (canvas && canvas->selectedRobot() == robotId && canvas->selectedSensorPort() > 0)
        robot.insert(QStringLiteral("portMapSelection"),
                     QStringLiteral("smart:") + QString::number(canvas->selectedSensorPort()));
    editVexPorts(
        robot, blocks,
        [this, robotId](const QJsonObject &configured) {
            return shell.canvas && shell.canvas->applyRobotConfiguration(robotId, configured);
        },
        code);
}

void CodeWorkspace::editVexPorts(const QJsonObject &robot, BlocksEditor *blocks,
                                 const std::function<bool(const QJsonObject &)> &apply, CodeEditor *code)
{
    const RunState *run = runState();
    // The command ends without a message while a simulation runs, while the window is busy, or for
    // a robot of another family.
    if ((run && run->simulationRunning) || window.isBusy() || !isVexRobot(robot))
        return;
    QPointer<BlocksEditor> blocksEditor(blocks);
    QPointer<CodeEditor> codeEditor(code);
    const bool python = code && code->languageKind() == ProgramLanguage::Python;
    // The two hooks share this string: check stores the source it generated, and apply writes that
    // same text into the editor. It is a shared pointer because the hooks are copied and must go
    // on seeing one value.
    auto rewritten = std::make_shared<QString>();
    VexPortsDialog::Hooks hooks;
    hooks.note = code && !python ? Localization::tr("Устройства подключаются при сборке программы.")
                                 : Localization::tr("Команды движения базы требуют моторы с обеих сторон.");
    // The section is generated from the editor's present text on each check, not from the text at
    // opening. Without an editor an empty text is used, so the configuration is still examined and
    // its error reported.
    hooks.check = [codeEditor, python, rewritten](const QJsonObject &configured) {
        const QString text = codeEditor ? codeEditor->sourceText() : QString();
        const VexSectionResult written = writeVexDeviceSection(text, configured, python);
        *rewritten = written.text;
        return written.error;
    };
    // The robot is stored first, and a refusal returns false before an editor or the project is
    // touched. After that come the editor, the modification signal and the refreshed command
    // lists, which depend on the new devices.
    hooks.apply = [this, apply, blocksEditor, codeEditor, python, rewritten](const QJsonObject &configured) {
        if (!apply || !apply(configured))
            return false;
        if (blocksEditor)
            blocksEditor->setRobotConfiguration(configured);
        if (codeEditor) {
            // This edit block encloses the one opened inside replaceEditorText(), so the document
            // changes made in between are undone as one step.
            QTextCursor cursor(codeEditor->document());
            cursor.beginEditBlock();
            if (python)
                replaceEditorText(codeEditor, *rewritten);
            // Only Python source carries the generated section here. For other languages the text
            // stays as it is and the editor receives just the configuration.
            codeEditor->setDeviceConfiguration(configured);
            cursor.endEditBlock();
        }
        emit projectModificationRequested();
        if (!configured.value(QLatin1String("simulation3D")).toBool())
            emit folderWorkspaceCaptureRequested();
        refreshEditorCommands();
        refreshCommandTree();
        return true;
    };
    VexPortsDialog dialog(robot, hooks, *shell.prompts, frame);
    dialog.exec();
}

// ---- The 3D page's request ----

void CodeWorkspace::applyPortMapSelection(const QString &robotId, const QString &selection)
{
    Simulation3DPage *page = shell.simulation3DPage;
    if (!page)
        return;
    QJsonObject robot = page->robotConfiguration(robotId);
    if (robot.isEmpty())
        return;
    // The page's selection is translated into the key the dialog understands. An empty translation
    // is not an error: the dialog simply opens without a preselected port.
    const QString translated = sceneDevicesSelection(robot, selection);
    if (!translated.isEmpty())
        robot.insert(QStringLiteral("portMapSelection"), translated);
    QPointer<Simulation3DPage> alive(page);
    // The program path is left empty because the request concerns the robot itself.
    // configureSceneRobotPorts() passes a path, since there a program leads to the robot.
    const auto apply = [this, alive, robotId](const QJsonObject &configuration) {
        return alive && alive->applyRobotDevices(robotId, QString(), configuration, frame);
    };
    if (isVexRobot(robot))
        editVexPorts(robot, nullptr, apply, nullptr);
    else
        editPortDevices(robot, nullptr, nullptr, apply);
}

} // namespace studio
