/*
 * Writes the texts, visibility, enabled states and current pages that callers decide on into the
 * tabs, stacks, menu and actions reached through one shared ShellState. Nothing but that reference
 * is kept here, so a call works on the widgets as they are at that moment. A null widget pointer
 * turns its write into a silent no-op. A CodeActionsPlan is only copied out, first to the marked
 * actions, then to the program menu and the actions looked up by id.
 */
#include "mainwindow/ShellWidgets.h"

#include "mainwindow/CodeActions.h"
#include "mainwindow/MainWindowState.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

namespace studio {

namespace {

// The actions marked by platform or role take the plan's visibility, texts
// and enabled states.
void applyToMarkedActions(const QList<QPointer<QAction>> &markedActions, const CodeActionsPlan &plan)
{
    for (QAction *action : std::as_const(markedActions)) {
        // A QPointer turns null once its action is destroyed, so the list may hold dead entries.
        if (!action)
            continue;
        // A property that was never set reads as false, so unmarked actions pass untouched. The
        // tests are independent, not else-if: an action marked both qlOnly and ev3Only ends up
        // with ev3Visible, the later write.
        if (action->property("qlOnly").toBool())
            action->setVisible(plan.qlVisible);
        if (action->property("spikeOnly").toBool())
            action->setVisible(plan.spikeVisible);
        if (action->property("ev3Only").toBool())
            action->setVisible(plan.ev3Visible);
        if (action->objectName() == QLatin1String("ev3LoadElfAction"))
            action->setEnabled(plan.elfEnabled);
        if (action->property("sourceFile").toBool()) {
            action->setEnabled(plan.sourceFileEnabled);
            action->setText(plan.sourceFileText);
        }
        if (action->property("toolSettings").toBool())
            action->setText(plan.toolSettingsText);
        if (action->property("connectRobot").toBool()) {
            action->setText(plan.connectText);
            action->setEnabled(plan.connectEnabled);
        }
    }
}

} // namespace

void ShellWidgets::addEditorTab(QWidget *tab, const QString &title)
{
    // The tab widget takes ownership of the page here.
    if (shell.editorTabs && tab)
        shell.editorTabs->addTab(tab, title);
}

void ShellWidgets::removeEditorTab(QWidget *tab)
{
    if (!shell.editorTabs || !tab)
        return;
    // removeTab only detaches the page and does not delete it. indexOf gives -1 for a page that is
    // not a tab.
    if (const int index = shell.editorTabs->indexOf(tab); index >= 0)
        shell.editorTabs->removeTab(index);
}

void ShellWidgets::setEditorTabTitle(QWidget *tab, const QString &title)
{
    if (!shell.editorTabs || !tab)
        return;
    if (const int index = shell.editorTabs->indexOf(tab); index >= 0)
        shell.editorTabs->setTabText(index, title);
}

void ShellWidgets::showEditorTab(QWidget *tab)
{
    // The membership test leaves the current tab alone when the page is not among the tabs.
    if (shell.editorTabs && tab && shell.editorTabs->indexOf(tab) >= 0)
        shell.editorTabs->setCurrentWidget(tab);
}

void ShellWidgets::setWorkspaceTabText(int tab, const QString &text)
{
    if (shell.workspaceTabs)
        shell.workspaceTabs->setTabText(tab, text);
}

void ShellWidgets::setWorkspaceTabVisible(int tab, bool visible)
{
    if (shell.workspaceTabs)
        shell.workspaceTabs->setTabVisible(tab, visible);
}

void ShellWidgets::setWorkspaceTabEnabled(int tab, bool enabled)
{
    if (shell.workspaceTabs)
        shell.workspaceTabs->setTabEnabled(tab, enabled);
}

void ShellWidgets::setWorkspaceTabToolTip(int tab, const QString &toolTip)
{
    if (shell.workspaceTabs)
        shell.workspaceTabs->setTabToolTip(tab, toolTip);
}

void ShellWidgets::showWorkspaceWidget(QWidget *page)
{
    if (shell.workspaceTabs && page && shell.workspaceTabs->indexOf(page) >= 0)
        shell.workspaceTabs->setCurrentWidget(page);
}

void ShellWidgets::showCentralWidget(QWidget *page)
{
    if (shell.centralStack && page && shell.centralStack->indexOf(page) >= 0)
        shell.centralStack->setCurrentWidget(page);
}

void ShellWidgets::showCodeView(bool visualEditor)
{
    // Page 1 is chosen only if it exists: with a single page in the stack, asking for the visual
    // editor still shows page 0.
    if (shell.codeStack)
        shell.codeStack->setCurrentIndex(visualEditor && shell.codeStack->count() > 1 ? 1 : 0);
}

void ShellWidgets::showNavigationActions(bool openProgram, bool returnToArduino, bool start2D)
{
    if (shell.openProgramAction)
        shell.openProgramAction->setVisible(openProgram);
    if (shell.returnToArduinoAction)
        shell.returnToArduinoAction->setVisible(returnToArduino);
    if (shell.start2DAction)
        shell.start2DAction->setVisible(start2D);
}

void ShellWidgets::showProjectFiles()
{
    if (!shell.projectFilesDialog)
        return;
    // show() alone leaves an already open dialog behind other windows, hence the raise and
    // activation. The tree gets the focus last, once its window is visible.
    shell.projectFilesDialog->show();
    shell.projectFilesDialog->raise();
    shell.projectFilesDialog->activateWindow();
    if (shell.projectFilesTree)
        shell.projectFilesTree->setFocus();
}

void ShellWidgets::hideProjectFiles()
{
    if (shell.projectFilesDialog)
        shell.projectFilesDialog->hide();
}

void ShellWidgets::showWorkspaceProjectName(const QString &name)
{
    QLabel *label = shell.workspaceProjectName;
    if (!label)
        return;
    // A label without a maximum width reports QWIDGETSIZE_MAX, which would never shorten anything,
    // so 260 pixels stand in. A maximum of 180 is used as it is. The cut falls in the middle,
    // keeping both ends of the name, and the tooltip carries it whole.
    const int width = label->maximumWidth() < QWIDGETSIZE_MAX ? label->maximumWidth() : 260;
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, width));
    label->setToolTip(name);
}

void ShellWidgets::setProgramMenuEnabled(bool enabled)
{
    // The menu bar greys the title through the menu's action, not the menu widget.
    if (QMenu *menu = shell.programMenu) {
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
    }
}

void ShellWidgets::addCentralPage(QWidget *page)
{
    if (shell.centralStack && page)
        shell.centralStack->addWidget(page);
}

void ShellWidgets::showWorkspaceTabQuietly(int tab)
{
    if (!shell.workspaceTabs)
        return;
    // Mutes the tab widget's own signals, currentChanged among them, until the method returns; the
    // page still switches.
    const QSignalBlocker blocker(shell.workspaceTabs);
    shell.workspaceTabs->setCurrentIndex(tab);
}

void ShellWidgets::applyCodeActions(const CodeActionsPlan &plan)
{
    QAction *compileAction = shell.actionRegistry.action(QStringLiteral("code.compile"));
    if (compileAction) {
        compileAction->setText(plan.compileText);
        compileAction->setIconText(plan.compileIconText);
    }
    // Runs before the registry writes below, so where an action is both marked and registered, the
    // registry's value stands.
    applyToMarkedActions(shell.markedActions, plan);
    setProgramMenuEnabled(plan.programMenuEnabled);
    if (QAction *save = shell.actionRegistry.action(QStringLiteral("project.save")))
        save->setText(plan.saveText);
    if (QAction *saveAs = shell.actionRegistry.action(QStringLiteral("project.saveAs")))
        saveAs->setText(plan.saveAsText);
    if (QAction *copy = shell.actionRegistry.action(QStringLiteral("project.saveProgramCopy")))
        copy->setEnabled(plan.saveCopyEnabled);
    if (compileAction)
        compileAction->setEnabled(plan.compileEnabled);
    if (QAction *uploadAction = shell.actionRegistry.action(QStringLiteral("code.upload"))) {
        uploadAction->setToolTip(plan.uploadTooltip);
        uploadAction->setText(plan.uploadText);
        uploadAction->setEnabled(plan.uploadEnabled);
    }
}

} // namespace studio
