/*
 * Works in two steps: the raw input is first reduced to a small set of named conditions, then each
 * shown or enabled flag is written as a formula over them. Both steps depend on the input alone,
 * so equal inputs give equal results.
 */
#include "mainwindow/WorkspaceVisibility.h"

namespace studio {

WorkspaceConditions workspaceConditions(const WorkspaceVisibilityInput &in)
{
    WorkspaceConditions c;
    c.W = in.workspace;
    c.CODEVIS = in.projectFileSet || in.editorTabCount > 0 || in.visualProgramKind;
    c.WATER = in.water;
    c.ARD = in.arduinoPage;
    c.SCH = in.schematicPage;
    // The tab index counts only together with W, because it can be 0 while another page is in
    // front.
    c.CODE = c.W && in.tabIndex == 0;
    c.ON2D = c.W && in.tabIndex == 1;
    c.ON3D = c.W && in.tabIndex == 2;
    // Differs from CODE only for an index outside 0 to 2: with -1, as a tab widget without a
    // current tab reports, ONCODE is true and CODE false.
    c.ONCODE = c.W && !c.ON3D && in.tabIndex != 1;
    c.CTRL3D = c.W && in.codeAreaShown && in.controller3DTab;
    c.VIS = in.visualEditorActive;
    // Reads CODE and CTRL3D, so it must come after them. A blocks editor opened from the 3D model
    // counts here even when it is not a flowchart.
    c.DIAGTAB = c.CODE && in.currentTabIsBlocksEditor && (c.CTRL3D || in.currentTabIsFlowchart);
    c.DIAGED = c.CTRL3D && in.diagramEditorFound;
    c.FS3D = c.ON3D && in.fullScreen;
    return c;
}

WorkspaceVisibility workspaceVisibility(const WorkspaceVisibilityInput &in)
{
    const WorkspaceConditions c = workspaceConditions(in);
    WorkspaceVisibility v;
    v.codeTab = c.CODEVIS;
    v.tab2D = !c.WATER;
    v.openProgramButton = !c.ON2D && !c.ON3D;
    v.returnToArduinoButton = in.returnToArduino && (c.ON2D || c.ON3D);
    // Full screen takes the bars away only on the 3D tab; with fullScreen set and tabIndex 0, FS3D
    // is false and the menu bar stays.
    v.menuBar = (c.W || c.ARD) && !c.FS3D;
    v.statusBar = c.W && !c.ON3D;
    v.projectFilesDialog = c.W;
    v.editorOnlyActions = c.W && !c.ON3D && !c.DIAGTAB && !c.VIS;
    v.outputDock = c.W && !c.ON3D && !c.ON2D;
    v.arduinoCommandsDock = c.ARD && in.arduinoSketchPage;
    v.commandTreeDock = c.CODE && !c.DIAGTAB && !c.VIS;
    v.commandHelpDock = (c.ARD || c.CODE) && in.helpRequested;
    v.otherDocks = c.CODE;
    v.navigationBar = (c.W || c.ARD || c.SCH) && !c.FS3D;
    v.otherToolbars = c.W && !c.ON3D && !c.CTRL3D && !c.VIS;
    v.compileAndUploadTools = c.CODE && !c.CTRL3D;
    v.devicesPortsTool = (c.ONCODE && !in.diagramEditorFound) || (c.ARD && in.arduinoSketchPage);
    v.schematicEditorAction = c.ARD;
    v.qlFirmwareTool = c.CODE && in.queltaController;
    v.open2DAction = c.ONCODE && !c.CTRL3D && !c.WATER;
    v.build2DAction = !c.WATER && !c.DIAGED;
    v.pause2DAction = !c.DIAGED;
    v.start2DAction = !c.WATER && !c.DIAGED;
    v.uploadProgramAction = !c.DIAGED;
    v.arduinoCodeTo2D = !c.WATER;
    v.editorStopProxy = c.ONCODE && !c.CTRL3D;
    return v;
}

} // namespace studio
