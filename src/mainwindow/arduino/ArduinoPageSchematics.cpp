// The schematic pages of the window: the editor page of the page stack and
// the linked window that shows, read-only, the schematic of a robot or of the
// open circuit project, with an editable copy that returns to it.
#include "mainwindow/arduino/ArduinoPage.h"
#include "core/Prompts.h"

#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Theme.h"
#include "world/World.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

arduino::SchematicWorkspace *createEditorPage(WindowShell &window, Prompts *prompts)
{
    auto *page = new arduino::SchematicWorkspace(false, nullptr);
    page->setObjectName(QStringLiteral("schematicEditorWorkspace"));
    page->setPrompts(prompts);
    window.addCentralPage(page);
    return page;
}

} // namespace

void ArduinoPage::showSchematicEditor(const QString &path)
{
    if (!pageState.schematicEditorPage)
        pageState.schematicEditorPage = createEditorPage(*windowShell, prompts);
    // A path that fails to open ends here, before the run is stopped or the page changes. An empty
    // path skips loading and shows the page with whatever document it already holds.
    if (!path.isEmpty() && !pageState.schematicEditorPage->openFile(path))
        return;
    // Robot hosts left in the map count as a run of their own, so they are stopped even when
    // neither the simulation flag nor the busy state is set.
    if (runState->simulationRunning || windowShell->isBusy() || !pageState.unoRobotHosts.isEmpty())
        windowShell->stopAll();
    pageState.schematicEditorPage->setLightTheme(isLightTheme());
    windowShell->showCentralWidget(pageState.schematicEditorPage);
    setWindowTitle(Localization::tr("Редактор схем · Kelvaris"));
}

void ArduinoPage::showLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key)
{
    // The QPointer turns null when the dialog is deleted together with its workspace, and the cast
    // of null gives null, so a window closed by the user is built anew here.
    auto *workspace = qobject_cast<arduino::SchematicWorkspace *>(pageState.linkedSchematic.data());
    if (!workspace) {
        auto *dialog = new QDialog(widgets.frame);
        dialog->setObjectName(QStringLiteral("linkedSchematicDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(Localization::tr("Принципиальная схема · Kelvaris"));
        dialog->resize(1060, 690);
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        workspace = new arduino::SchematicWorkspace(true, dialog);
        workspace->setPrompts(prompts);
        layout->addWidget(workspace);
        pageState.linkedSchematic = workspace;
        // Connected only while the window is being built. A reused window keeps this one handler,
        // so one click cannot make several copies.
        connect(workspace, &arduino::SchematicWorkspace::copyRequested, this, [this] {
            auto *linked = qobject_cast<arduino::SchematicWorkspace *>(pageState.linkedSchematic.data());
            if (!linked)
                return;
            if (!pageState.schematicEditorPage)
                pageState.schematicEditorPage = createEditorPage(*windowShell, prompts);
            // What the editor's return button brings back.
            const arduino::SchematicDocument shown = linked->document();
            // Document, key, page, title and flag are captured by value because the handler closes
            // this window at its end, while the return step may run much later, when the page
            // state has moved on.
            const QString shownKey = pageState.linkedSchematicKey;
            const QPointer<QWidget> previous = widgets.centralStack->currentWidget();
            const QString title = widgets.frame->windowTitle();
            const bool pending = pageState.returnToArduinoPending;
            const auto back = [this, shown, shownKey, previous, title, pending] {
                // The earlier page may have been deleted or taken out of the stack in the
                // meantime. Then the page switch is skipped and only the linked window comes back.
                if (previous && widgets.centralStack->indexOf(previous) >= 0) {
                    // Put back before the page switch, so whatever the switch triggers already
                    // sees the old value. The title comes after it, since showSchematicEditor had
                    // replaced it.
                    pageState.returnToArduinoPending = pending;
                    windowShell->showCentralWidget(previous);
                    setWindowTitle(title);
                }
                showLinkedSchematic(shown, shownKey);
            };
            // When the editor does not take the document, the linked window stays open and the
            // current page stays on show.
            if (!pageState.schematicEditorPage->editDocument(shown, back))
                return;
            // The empty path matters: it shows the document just handed over instead of loading a
            // file over it.
            showSchematicEditor(QString());
            QWidget *window = linked->window();
            // Closing only schedules the deletion, so the QPointer would stay set for a while.
            // Clearing it first keeps showLinkedSchematic from reusing a window that is about to
            // be deleted.
            pageState.linkedSchematic = nullptr;
            window->close();
        });
    }
    // One window serves all schematics, so the key of the latest one replaces the old key and
    // later updates for the old one no longer match.
    pageState.linkedSchematicKey = key;
    workspace->setLightTheme(isLightTheme());
    workspace->showDocument(schematic);
    QWidget *window = workspace->window();
    window->show();
    window->raise();
    window->activateWindow();
}

void ArduinoPage::updateLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key)
{
    auto *workspace = qobject_cast<arduino::SchematicWorkspace *>(pageState.linkedSchematic.data());
    // Refreshes the contents only. It neither opens nor raises the window, and an update whose key
    // differs from the shown one is dropped.
    if (workspace && pageState.linkedSchematicKey == key)
        workspace->showDocument(schematic);
}

void ArduinoPage::showRobotWiringSchematic(int robotId)
{
    const QJsonObject robot = world->robot(robotId);
    if (!isArduinoUnoRobot(robot))
        return;
    // The key names the robot, so robot 3 gives "2d-3". A caller of updateLinkedSchematic has to
    // build the same text to reach this window.
    showLinkedSchematic(
        arduino::SchematicDocument::fromRobotWiring(robot.value(QLatin1String("arduinoPins")).toObject()),
        QStringLiteral("2d-") + QString::number(robotId));
}

void ArduinoPage::showRobotSchematic(int robotId)
{
    showRobotWiringSchematic(robotId);
}

} // namespace studio
