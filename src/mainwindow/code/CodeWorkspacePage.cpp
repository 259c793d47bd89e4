// The code page around the editor tabs: its tool bar, following the tab on
// show and closing one tab.
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/DialogButtons.h"

#include "mainwindow/BlocksFlush.h"
#include "mainwindow/code/ElidingLabel.h"
#include "mainwindow/ToolIcons.h"
#include "mainwindow/WorkspacePages.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "web/BlocksEditor.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

namespace studio {

namespace {

// An icon button of the code tool bar, painted by its "tool" name.
QToolButton *addToolButton(QWidget *toolbar, const QString &iconName, const QString &tooltip, const QString &objectName)
{
    // The picture has no text beside it, so the translated tooltip also serves as the accessible
    // name.
    auto *button = new QToolButton(toolbar);
    button->setObjectName(objectName);
    const QString text = Localization::translate(tooltip);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setProperty("tool", iconName);
    button->setIcon(toolIcon(iconName));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(42, 36);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 4px; }"));
    // The button goes to the end of the bar, so the order of calls is the order on screen. A tool
    // bar whose layout is missing or not a box layout leaves the button unplaced, which is why
    // buildCodePage creates the layout first.
    if (auto *layout = qobject_cast<QBoxLayout *>(toolbar->layout()))
        layout->addWidget(button, 0);
    return button;
}

} // namespace

// Builds the tool bar, then stacks it above the editor tabs. The tab widget must exist beforehand;
// it is only moved into the page. Start, stop and upload get no handler here, unlike the connect
// and memory buttons.
QWidget *CodeWorkspace::buildCodePage()
{
    codeState.codeToolbar = new QWidget;
    codeState.codeToolbar->setObjectName(QStringLiteral("codeToolbar"));
    auto *bar = new QHBoxLayout(codeState.codeToolbar);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(5);

    connect(shell.editorTabs, &QTabWidget::tabCloseRequested, this, &CodeWorkspace::closeEditorTab);

    codeState.connectButton = addButton(bar, "Подключить", QStringLiteral("codeConnectRobot"),
                                        [this] { deviceLinks().connectDevice(false); });
    codeState.startButton = addToolButton(codeState.codeToolbar, QStringLiteral("programStart"),
                                          QStringLiteral("Запустить программу"), QStringLiteral("codeStartRobot"));
    codeState.stopButton = addToolButton(codeState.codeToolbar, QStringLiteral("programStop"),
                                         QStringLiteral("Остановить программу"), QStringLiteral("codeStopRobot"));
    codeState.uploadButton = addToolButton(codeState.codeToolbar, QStringLiteral("programUpload"),
                                           QStringLiteral("Загрузить на робота"), QStringLiteral("codeUploadRobot"));
    codeState.memoryButton =
        addButton(bar, "Ячейки памяти", QStringLiteral("programMemoryButton"), [this] { configureProgramMemory(); });
    // Stays hidden until showProgramBinding is told that the memory cells apply.
    codeState.memoryButton->hide();
    codeState.programBindingLabel = new ElidingLabel;
    codeState.programBindingLabel->setObjectName(QStringLiteral("programBindingLabel"));
    // The ignored width keeps a long binding text from widening the window. With the stretch of 1
    // the label takes the space left over and pushes the minimap button to the right end.
    codeState.programBindingLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(codeState.programBindingLabel, 1);
    codeState.minimapButton = addToolButton(codeState.codeToolbar, QStringLiteral("minimap"),
                                            QStringLiteral("Миникарта кода"), QStringLiteral("codeMinimapButton"));
    codeState.minimapButton->setCheckable(true);
    // The toggled signal also fires when code changes the check state, so syncMinimapButton has to
    // block it.
    connect(codeState.minimapButton, &QToolButton::toggled, this, [this](bool on) {
        if (CodeEditor *editor = currentCodeEditor())
            editor->setMinimapVisible(on);
    });

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("codePage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(codeState.codeToolbar, 0);
    layout->addWidget(shell.editorTabs, 1);
    return page;
}

// A code tab by its editor; a blocks tab by its "modified3D" marker (its
// page is flushed first once the blocks editor is in the window).
bool CodeWorkspace::tabIsModified(QWidget *tab)
{
    if (auto *editor = qobject_cast<CodeEditor *>(tab))
        return editor->isModified();
    // A null tab counts as unmodified, and so does a tab without the marker, because a missing
    // property reads as false.
    return tab && (tab->isWindowModified() || tab->property("modified3D").toBool());
}

void CodeWorkspace::syncMinimapButton()
{
    // Does nothing until buildCodePage has made the button.
    if (!codeState.minimapButton)
        return;
    CodeEditor *editor = currentCodeEditor();
    // Without the blocker, setChecked would run the toggled handler and send the state straight
    // back to the editor it was just read from.
    const QSignalBlocker blocker(codeState.minimapButton);
    codeState.minimapButton->setVisible(editor != nullptr);
    codeState.minimapButton->setChecked(editor && editor->isMinimapVisible());
}

void CodeWorkspace::showProgramBinding(const QString &text, bool memoryVisible)
{
    if (codeState.memoryButton)
        codeState.memoryButton->setVisible(memoryVisible);
    if (codeState.programBindingLabel) {
        codeState.programBindingLabel->setText(text);
        // The label may show a shortened text, so the tooltip carries the whole of it.
        codeState.programBindingLabel->setToolTip(text);
    }
}

// Picks the robot that belongs to the newly shown program, then refreshes the actions, the command
// tree and the workspace. The refresh runs for every tab, and also when the index has no tab.
void CodeWorkspace::followEditorTab(int index)
{
    // A program tab brings its robot into the robot picker.
    QTabWidget *editorTabs = shell.editorTabs;
    const RunState *run = runState();
    QWidget *tab = editorTabs->widget(index);
    // Robots are followed only in a loaded project that is not a folder. The cast also rejects a
    // null tab, so it must stand before the property is read; tabs with a "controller3D" value are
    // left alone.
    if (!project.loadingProject && !project.folderProject && !projectRules::isFolderWorkspaceOpen(project)
        && !codeState.followingTab && run && run->robotPicker && qobject_cast<CodeEditor *>(tab)
        && !tab->property("controller3D").isValid()) {
        const QString path = QFileInfo(tab->property("path").toString()).absoluteFilePath();
        const int current = run->robotPicker->currentData().toInt();
        // Both sides are compared as absolute paths, so a relative and an absolute spelling of one
        // file match. A robot without a program never matches.
        const auto bound = [&](int id) {
            const QString program = project.programPaths.value(id);
            return !program.isEmpty() && QFileInfo(program).absoluteFilePath() == path;
        };
        // A robot already picked and bound to this file stays picked. If robots 1 and 2 share a
        // file and 2 is picked, nothing changes; if 3 is picked, the first match in the map that
        // has a row in the picker is taken.
        if (!tab->property("path").toString().isEmpty() && !(run->robotPicker->currentIndex() >= 0 && bound(current))) {
            for (auto it = project.programPaths.cbegin(); it != project.programPaths.cend(); ++it) {
                const int row = run->robotPicker->findData(it.key());
                if (row >= 0 && bound(it.key())) {
                    // Picking a robot may switch the editor tab and lead back here. The flag makes
                    // that nested call skip the search, so the two cannot chase each other.
                    codeState.followingTab = true;
                    emit robotPickRequested(it.key());
                    codeState.followingTab = false;
                    // Leaves the loop without using the iterator again, since the signal's
                    // receivers may have changed the map.
                    break;
                }
            }
        }
    }
    updateCodeActions();
    refreshCommandTree();
    emit workspaceUiUpdateRequested();
}

// Asks about unsaved work first and removes the tab last. Each refusal on the way returns early
// and leaves the tab as it was in the window.
void CodeWorkspace::closeEditorTab(int index)
{
    QTabWidget *editorTabs = shell.editorTabs;
    QWidget *tab = editorTabs->widget(index);
    if (!tab)
        return;
    if (tab->property("controller3D").isValid()) {
        // Read before the question is asked, because handling the answer may change which tab is
        // active.
        const bool active3D = isController3DTabActive();
        if (!confirmSaveModelProgram(tab))
            return;
        // When the last editor tab is closed from the 3D view, the window goes to the simulation
        // page so that it does not stay on a view without a program.
        if (editorTabs->count() == 1 && active3D)
            window.showWorkspaceTab(Simulation3DTab);
    } else {
        // A blocks tab hands over its last edits before it is judged.
        if (!flushBlocksOrWarn(qobject_cast<BlocksEditor *>(tab), shell.prompts, frame, true))
            return;
    }
    // Tabs with a "controller3D" value have already been asked about by confirmSaveModelProgram
    // and must not get a second question.
    if (!tab->property("controller3D").isValid() && tabIsModified(tab)) {
        Prompts::Request request;
        request.kind = Prompts::Kind::Choice;
        request.icon = Prompts::Icon::Question;
        request.title = Localization::tr("Закрыть файл");
        request.text = Localization::tr("Сохранить изменения?");
        request.choices = {Localization::tr("Сохранить"), Localization::tr("Не сохранять"), Localization::tr("Отмена")};
        request.defaultIndex = 0;
        // The answer is an index into the choices: 0 saves, 1 discards, 2 cancels. A negative
        // value is treated like Cancel.
        const int answer = shell.prompts->choose(frame, request);
        if (answer < 0 || answer == 2)
            return;
        // Saving covers the project's programs, not just this tab. If it fails, the tab stays open
        // and its edits are kept.
        if (answer == 0 && !saveAllProgramsOfProject())
            return;
    }
    // The tab leaves the window's bookkeeping first and is then detached. Deletion waits for the
    // event loop because this runs inside a signal of the tab widget.
    window.removeEditorTab(tab);
    tab->setParent(nullptr);
    tab->deleteLater();
    emit filesRefreshRequested();
}

} // namespace studio
