// The robot sketch editor: a small window of its own for the ".ino" program of
// a Uno robot opened outside a project, and the road that decides where a
// robot program opens (the circuit page, a code tab or such a window).
#include "mainwindow/arduino/ArduinoPage.h"
#include "core/ProgramLanguage.h"
#include "projects/ProjectFiles.h"

#include "arduino/reference/ArduinoReference.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/Theme.h"
#include "editor/CodeEditor.h"
#include "mainwindow/UnoPinsDialog.h"
#include "mainwindow/UnoPinsHeader.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

// The limit is 16,777,216 bytes. openSketchWindow checks it before reading, and a file of exactly
// this size is still accepted.
constexpr qint64 kMaxSketchSize = 16 * 1024 * 1024;

} // namespace

// One window per sketch file, with its own copy of the robot's pins. The fields are public because
// the helper functions and the page's button handlers work on them directly.
class RobotSketchDialog : public QDialog
{
public:
    RobotSketchDialog(QWidget *owner, Prompts *prompts, const QString &path);
    ~RobotSketchDialog() override = default;

    void configure(const QJsonObject &newPins, bool isWater, bool isFrom3D, const QString &robot);
    bool save();
    bool maybeSave();

    CodeEditor *editor = nullptr;
    // Absolute path that identifies the window: raiseSketchWindow and the 3D pin handler compare
    // it as plain text, so a relative path here would never match.
    QString sketchPath;
    QString robot3D;
    // Working copy of the pins, replaced by configure, by the ports button and by pin changes from
    // the 3D page. The header export and the moves to a model read it.
    QJsonObject pins;
    // Both move buttons stay null until addSketchButtons runs, so configure tests them before use.
    QPushButton *to2DButton = nullptr;
    QPushButton *to3DButton = nullptr;
    bool from3D = false;
    bool water = false;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Prompts *prompts;
};

RobotSketchDialog::RobotSketchDialog(QWidget *owner, Prompts *prompts, const QString &path)
    : QDialog(owner)
    , sketchPath(path)
    , prompts(prompts)
{
    editor = new CodeEditor(this);
    editor->setProperty("path", path);
    editor->setLanguage(ProgramLanguage::Cpp);
    editor->setCommands(arduino::referenceCompletionEntries());
    editor->setLightTheme(isLightTheme());
    // sketchWindows finds the window by this name. Changing it in one place only would hide open
    // sketches from the save question and let a second window open on the same file.
    setObjectName(QStringLiteral("unoSketchEditorDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(920, 650);
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" · Arduino Uno"));
}

// Serves both a new window and one raised again for another request. It replaces the link to the
// robot but leaves the editor text alone, so unsaved edits survive.
void RobotSketchDialog::configure(const QJsonObject &newPins, bool isWater, bool isFrom3D, const QString &robot)
{
    pins = newPins;
    water = isWater;
    from3D = isFrom3D;
    robot3D = robot;
    setWindowTitle(QFileInfo(sketchPath).fileName() + QLatin1Char(' ')
                   + (water ? Localization::tr("· Arduino Uno · Аквароботы") : QStringLiteral("· Arduino Uno")));
    if (to2DButton)
        to2DButton->setVisible(!from3D);
    if (to3DButton)
        to3DButton->setText(from3D ? Localization::tr("Вернуться в 3D-модель") : Localization::tr("В 3D-модель"));
}

bool RobotSketchDialog::save()
{
    QString error;
    // The editor is marked saved only after the write succeeds. After a failure it still counts as
    // modified, so the next close asks again.
    if (!writeFileInProject(QString(), sketchPath, editor->sourceText().toUtf8(), &error, false)) {
        prompts->warning(this, Localization::tr("Сохранение скетча"), error);
        return false;
    }
    editor->markSaved();
    return true;
}

bool RobotSketchDialog::maybeSave()
{
    if (!editor->isModified())
        return true;
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = Localization::tr("Скетч Arduino");
    request.text = Localization::tr("Сохранить изменения скетча?");
    request.choices = {Localization::tr("Сохранить"), Localization::tr("Без сохранения"), Localization::tr("Отмена")};
    // The answer is an index into the choices above, so their order is tied to these cases. True
    // means the caller may go on; a failed save counts as a refusal, just like any answer other
    // than 0 or 1.
    switch (prompts->choose(this, request)) {
    case 0: return save();
    case 1: return true;
    default: return false;
    }
}

void RobotSketchDialog::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window and its text. Accepting it also deletes the window,
    // because of the delete-on-close attribute.
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

namespace {

QList<RobotSketchDialog *> sketchWindows(QObject *window)
{
    QList<RobotSketchDialog *> found;
    // Only direct children are searched, so a sketch window must have the main frame as its
    // parent. Hidden windows are found as well, which is how one hidden by the 3D button can
    // return or be asked about saving.
    for (QDialog *dialog :
         window->findChildren<QDialog *>(QStringLiteral("unoSketchEditorDialog"), Qt::FindDirectChildrenOnly)) {
        if (auto *sketch = dynamic_cast<RobotSketchDialog *>(dialog))
            found.append(sketch);
    }
    return found;
}

} // namespace

bool ArduinoPage::maybeSaveRobotSketches()
{
    // Stops at the first refusal. Sketches saved before that stay saved, and no window is closed
    // here.
    for (RobotSketchDialog *sketch : sketchWindows(widgets.frame)) {
        if (!sketch->maybeSave())
            return false;
    }
    return true;
}

// What a request to edit a robot sketch asks for.
struct RobotSketchRequest
{
    QString path;
    QString absolute;
    QJsonObject pins;
    bool water = false;
    bool from3D = false;
    QString robot3D;
};

namespace {

RobotSketchRequest readSketchRequest(const QJsonObject &request)
{
    RobotSketchRequest sketch;
    sketch.path = request.value(QLatin1String("path")).toString();
    sketch.pins = request.value(QLatin1String("arduinoPins")).toObject();
    // A request without "arduinoPins", or with an empty object there, falls back to its "robot"
    // object. Missing flags read as false and missing texts as empty.
    if (sketch.pins.isEmpty())
        sketch.pins = request.value(QLatin1String("robot")).toObject();
    sketch.water = request.value(QLatin1String("water")).toBool();
    sketch.from3D = request.value(QLatin1String("scene3D")).toBool();
    sketch.robot3D = request.value(QLatin1String("robotId")).toString();
    sketch.absolute = QFileInfo(sketch.path).absoluteFilePath();
    return sketch;
}

// Shows the window already open on the sketch, given the request; false when there is none.
bool raiseSketchWindow(QObject *frame, const RobotSketchRequest &request)
{
    for (RobotSketchDialog *sketch : sketchWindows(frame)) {
        if (sketch->sketchPath == request.absolute) {
            // The newest request wins: the window takes over its pins, water flag and robot before
            // it is shown, so the title and buttons already fit.
            sketch->configure(request.pins, request.water, request.from3D, request.robot3D);
            sketch->show();
            sketch->raise();
            sketch->activateWindow();
            return true;
        }
    }
    return false;
}

struct SketchButtons
{
    QPushButton *save = nullptr;
    QPushButton *ports = nullptr;
    QPushButton *header = nullptr;
};

// The window's button row above its editor.
SketchButtons addSketchButtons(RobotSketchDialog *sketch)
{
    auto *layout = new QVBoxLayout(sketch);
    auto *row = new QHBoxLayout;
    // Creates each button with the dialog as parent and appends it to the row, so the order of the
    // calls below is the order on screen. Buttons without a name get no object name.
    const auto button = [sketch, row](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, sketch);
        if (!name.isEmpty())
            b->setObjectName(name);
        row->addWidget(b);
        return b;
    };
    SketchButtons buttons;
    buttons.save = button(Localization::tr("Сохранить .ino"), QString());
    buttons.ports = button(Localization::tr("Устройства и порты…"), QStringLiteral("unoSketchDevicesPortsButton"));
    sketch->to2DButton = button(Localization::tr("В 2D-модель"), QString());
    sketch->to3DButton = button(Localization::tr("В 3D-модель"), QString());
    buttons.header = button(Localization::tr("Скачать KelvarisPins.h…"), QString());
    row->addStretch(1);
    layout->addLayout(row);
    // The stretch factor gives the editor all the height that the button row leaves.
    layout->addWidget(sketch->editor, 1);
    return buttons;
}

} // namespace

void ArduinoPage::showRobotSketchEditor(const QJsonObject &request)
{
    const RobotSketchRequest sketch = readSketchRequest(request);
    // Circuit projects are sorted out first, since the sketch test below would end the method for
    // them. They go to the circuit page whether or not a project is open.
    if (isCircuitProjectPath(sketch.path)) {
        showCircuitSketch(sketch);
        return;
    }
    if (!isSketchPath(sketch.path))
        return;
    if (projectModel->projectOpen()) {
        openProjectSketch(sketch);
        return;
    }
    // The order is by reuse: a code tab already bound to the active robot, then a window already
    // open, and only then a new window. The short circuit keeps the second from being raised when
    // the first was found.
    if (showBoundSketchTab(sketch) || raiseSketchWindow(widgets.frame, sketch))
        return;
    openSketchWindow(sketch);
}

// A circuit project: the circuit page on its code, keeping the robot's pins
// when the page holds that very project.
void ArduinoPage::showCircuitSketch(const RobotSketchRequest &sketch)
{
    const QString &absolute = sketch.absolute;
    // Asked twice: before the switch to decide whether a file must be loaded, and after it to
    // learn whether the page really holds that project. An unsaved draft is recognised by its
    // draft path.
    const auto isOpen = [this, &absolute] {
        if (!pageState.arduinoWorkspace)
            return false;
        const QString file = pageState.arduinoWorkspace->filePath();
        return (!file.isEmpty() && absolute == QFileInfo(file).absoluteFilePath())
               || absolute == pageState.robotSketchDraftPath;
    };
    // The empty path shows the page as it stands, so a project that is already open keeps its
    // unsaved edits instead of being read again from disk.
    showArduinoWorkspace(isOpen() ? QString() : absolute, sketch.from3D && sketch.water);
    // If the open was refused or failed, the page still holds another project. The robot link is
    // then left alone, or these pins would be attached to the wrong circuit.
    if (pageState.arduinoWorkspace && widgets.centralStack->currentWidget() == pageState.arduinoWorkspace && isOpen()) {
        pageState.robotSketchPins = sketch.pins;
        // An empty source marks a request from outside the 3D scene and also clears the link left
        // by an earlier 3D request.
        pageState.robotSketchSource3D = sketch.from3D ? absolute : QString();
        pageState.robotSketchRobot3D = sketch.robot3D;
        pageState.robotSketchWater = sketch.water;
        pageState.arduinoWorkspace->showCodePage();
    }
}

// With a project open the sketch opens in a code tab as the project's Uno program.
void ArduinoPage::openProjectSketch(const RobotSketchRequest &sketch)
{
    const QString &absolute = sketch.absolute;
    QTabWidget *editorTabs = widgets.editorTabs;
    // A missing file ends the request before any signal goes out, so no robot is given a program
    // that does not exist.
    if (!QFileInfo(absolute).isFile())
        return;
    emit programControllerRequested(absolute, QStringLiteral("UNO"));
    windowShell->showCentralPage(widgets.workspacePage);
    emit programTabRequested(absolute, sketch.from3D ? QStringLiteral("UNO") : QString());
    // The tab request returns nothing, so the result is checked on the current tab. Comparing its
    // path keeps the 3D data off an unrelated tab when the sketch did not open.
    if (QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
        tab && sketch.from3D && tab->property("path").toString() == absolute) {
        tab->setProperty("robot3D", sketch.robot3D);
        tab->setProperty("water3D", sketch.water);
    }
    emit workspaceUiUpdateRequested();
}

// The active robot's own sketch open in a code tab: that tab on show.
bool ArduinoPage::showBoundSketchTab(const RobotSketchRequest &sketch)
{
    QTabWidget *editorTabs = widgets.editorTabs;
    // Requests from the 3D scene and sketches of robots other than the active one are turned down
    // here and go on to a window of their own.
    if (sketch.from3D || !editorTabs
        || QFileInfo(projectModel->programPath(projectModel->activeRobotId())).absoluteFilePath() != sketch.absolute)
        return false;
    for (int i = 0; i < editorTabs->count(); ++i) {
        auto *code = qobject_cast<CodeEditor *>(editorTabs->widget(i));
        // The tab is matched by its "path" property, which has to hold the same absolute path.
        // Tabs that are not code editors fail the cast and are skipped.
        if (code && code->property("path").toString() == sketch.absolute) {
            windowShell->showCentralPage(widgets.workspacePage);
            windowShell->showWorkspaceTab(widgets.codeTab);
            windowShell->showEditorTab(code);
            return true;
        }
    }
    return false;
}

// A new sketch window on the file.
void ArduinoPage::openSketchWindow(const RobotSketchRequest &request)
{
    QFile file(request.absolute);
    // The size is tested before readAll, so an oversized file is never loaded into memory. Both
    // failures show the same message and leave no window behind.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSketchSize) {
        prompts->warning(widgets.frame, Localization::tr("Скетч Arduino"),
                         Localization::tr("Не удалось открыть скетч:") + QLatin1Char(' ') + request.absolute);
        return;
    }
    auto *sketch = new RobotSketchDialog(widgets.frame, prompts, request.absolute);
    sketch->editor->setSourceText(QString::fromUtf8(file.readAll()));
    // Filling the editor is not an edit by the user. Without this mark a fresh window could ask to
    // save on closing.
    sketch->editor->markSaved();
    const SketchButtons buttons = addSketchButtons(sketch);
    connectSketchButtons(sketch, buttons.save, buttons.ports, buttons.header);
    if (page3D) {
        // The sketch is the context object, so the connection ends with the window and the
        // captured pointer is not used after its deletion.
        connect(page3D.data(), &Simulation3DPage::editorPinsChanged, sketch,
                [sketch](const QString &changedPath, const QString &robotId, const QJsonObject &changed) {
                    // Several 3D robots can share one sketch file, so the robot id must match as
                    // well as the path. Windows opened for a 2D robot ignore these changes.
                    if (sketch->from3D && QFileInfo(changedPath).absoluteFilePath() == sketch->sketchPath
                        && robotId == sketch->robot3D)
                        sketch->pins = changed;
                });
    }
    // Runs after the buttons exist, because it sets the visibility and text of the two move
    // buttons.
    sketch->configure(request.pins, request.water, request.from3D, request.robot3D);
    sketch->show();
}

// Save (and its shortcut), the ports, the moves to the 2D and 3D models and
// the pins header.
void ArduinoPage::connectSketchButtons(RobotSketchDialog *sketch, QPushButton *saveButton, QPushButton *portsButton,
                                       QPushButton *headerButton)
{
    connect(saveButton, &QPushButton::clicked, sketch, [sketch] { sketch->save(); });
    auto *saveShortcut = new QShortcut(QKeySequence::Save, sketch);
    connect(saveShortcut, &QShortcut::activated, sketch, [sketch] { sketch->save(); });
    connect(portsButton, &QPushButton::clicked, sketch, [this, sketch] {
        // A 3D robot's ports are handled by the 3D page. The pins are not written here; the
        // editorPinsChanged handler brings them in.
        if (sketch->from3D) {
            if (page3D)
                page3D->requestEditorPorts(sketch->sketchPath, QStringLiteral("UNO"), sketch->robot3D,
                                           QJsonValue(sketch->water), sketch);
            return;
        }
        const int robot = robotForSketch(sketch->sketchPath);
        // No 2D Uno robot is bound to this sketch, so the dialog edits the window's own pins, with
        // no robot in the world touched.
        if (robot < 0) {
            editUnoPinsDialog(sketch, *prompts, &sketch->pins, sketch);
            return;
        }
        editRobotPins(robot);
        // The pins were edited on the robot, so they are read back. Otherwise the header export
        // and the moves would go on using the old copy.
        sketch->pins = world->robot(robot).value(QLatin1String("arduinoPins")).toObject();
    });
    connect(sketch->to2DButton, &QPushButton::clicked, sketch, [this, sketch] {
        // The sketch is about to be placed from its file, so edits must reach the disk first. A
        // failed save leaves everything as it was.
        if (sketch->editor->isModified() && !sketch->save())
            return;
        // Path and pins are copied out because closing hands the window over to deletion. Nothing
        // is unsaved by now, so the close asks no question.
        const QString sketchPath = sketch->sketchPath;
        const QJsonObject sketchPins = sketch->pins;
        sketch->close();
        placeRobotSketch(sketchPath, false, sketchPins);
    });
    connect(sketch->to3DButton, &QPushButton::clicked, sketch, [this, sketch] {
        // A sketch that came from the 3D scene already has its robot there, so showing the tab is
        // enough. Any other sketch is placed as a new one.
        if (sketch->from3D) {
            windowShell->showWorkspaceTabQuietly(widgets.simulation3DTab);
            windowShell->showCentralPage(widgets.workspacePage);
            emit workspaceUiUpdateRequested();
        } else {
            placeRobotSketch(sketch->sketchPath, true, sketch->pins);
        }
        // Hidden rather than closed: the window is not deleted, so unsaved text stays in it until
        // the sketch is raised again.
        sketch->hide();
    });
    // Pins and water flag are read at the click, so the header follows the latest ports and not
    // those from the window's opening.
    connect(headerButton, &QPushButton::clicked, sketch,
            [this, sketch] { saveUnoPinsHeader(widgets.frame, *prompts, sketch->pins, sketch->water); });
}

} // namespace studio
