/*
 * Answers which editor or page is in view by reading the shell's widgets at the moment of the
 * call, with nothing cached. The EV3, native-build and flowchart lookups start from
 * blocksEditorInView and then filter by the editor's document. Widget pointers are tested before
 * use, so a shell that is still being built gives null or false.
 */
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/CodePageView.h"

#include "core/RobotKinds.h"
#include "editor/CodeEditor.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

BlocksEditor *blocksEditorInView(const ShellState &shell, bool visualEditorActive)
{
    if (!shell.workspaceTabs || shell.workspaceTabs->currentIndex() != CodeTab)
        return nullptr;
    if (visualEditorActive)
        return shell.visualEditor;
    // The cast gives null for a text editor tab and also when there is no current tab.
    return shell.editorTabs ? qobject_cast<BlocksEditor *>(shell.editorTabs->currentWidget()) : nullptr;
}

BlocksEditor *ev3BlocksEditorInView(const ShellState &shell, bool visualEditorActive)
{
    BlocksEditor *editor = blocksEditorInView(shell, visualEditorActive);
    return editor && robotController(editor->document()) == Controller::Ev3 ? editor : nullptr;
}

BlocksEditor *qlNativeBlocksEditorInView(const ShellState &shell, bool visualEditorActive)
{
    BlocksEditor *editor = blocksEditorInView(shell, visualEditorActive);
    return editor && isQlNativeController(editor->document().value(QLatin1String("controller")).toString()) ? editor
                                                                                                            : nullptr;
}

BlocksEditor *diagramEditorInView(const ShellState &shell, bool visualEditorActive)
{
    // blocksEditorInView looks only at the workspace tabs, which keep their index while another
    // central page covers them, so the central page has to be checked here.
    if (!shell.centralStack || shell.centralStack->currentIndex() != WorkspacePage || !shell.editorTabs)
        return nullptr;
    BlocksEditor *editor = blocksEditorInView(shell, visualEditorActive);
    return editor && visualKindOf(editor->document()) == VisualKind::Diagram ? editor : nullptr;
}

bool isWaterSceneShown(const ShellState &shell)
{
    // The test is for any page but home, so the scene still counts as shown while a page other
    // than the workspace is in front.
    return shell.simulation3DPage && shell.simulation3DPage->isWaterMode() && shell.centralStack
           && shell.centralStack->currentIndex() != HomePage;
}

CodeEditor *codeEditorInView(const ShellState &shell)
{
    return shell.editorTabs ? qobject_cast<CodeEditor *>(shell.editorTabs->currentWidget()) : nullptr;
}

bool isController3DTabShown(const ShellState &shell)
{
    // With no tabs currentWidget() is null and would equal a codeStack that is not made yet; the
    // test of codeStack right after the comparison rejects that case.
    return shell.workspaceTabs && shell.workspaceTabs->currentWidget() == shell.codeStack && shell.codeStack
           && shell.codeStack->currentWidget() == shell.codePage && shell.editorTabs
           && hasController3D(shell.editorTabs->currentWidget());
}

} // namespace studio
