#pragma once

// Which tabs, bars, docks and actions of the main window are shown or
// enabled, computed from the current page, tab, editor and controller in one
// pass without widgets; updateWorkspaceUi applies the result.

namespace studio {

struct WorkspaceVisibilityInput
{
    bool workspace = false; // the page stack shows the workspace
    int tabIndex = 0;       // 0 code, 1 2D, 2 3D
    bool projectFileSet = false;
    int editorTabCount = 0;
    bool visualProgramKind = false; // the current program kind is "blocks" or "diagram"
    bool water = false;             // the 3D page in water mode, not on the home page
    bool arduinoPage = false;
    bool schematicPage = false;
    bool codeAreaShown = true;    // the code page shows the code area, not the visual editor
    bool controller3DTab = false; // the current editor tab was opened from the 3D model
    bool visualEditorActive = false;
    bool currentTabIsBlocksEditor = false;
    bool currentTabIsFlowchart = false;
    bool diagramEditorFound = false; // currentDiagramEditor finds one
    bool fullScreen = false;
    bool helpRequested = false;
    bool arduinoSketchPage = false;
    bool queltaController = false;
    bool returnToArduino = false;
};

struct WorkspaceConditions
{
    bool W = false, CODEVIS = false, WATER = false, ARD = false, SCH = false, CODE = false, ON2D = false, ON3D = false,
         ONCODE = false, CTRL3D = false, VIS = false, DIAGTAB = false, DIAGED = false, FS3D = false;
};

struct WorkspaceVisibility
{
    bool codeTab = false;
    bool tab2D = false;
    bool openProgramButton = false;
    bool returnToArduinoButton = false;
    bool menuBar = false;
    bool statusBar = false;
    bool projectFilesDialog = false; // false: hide it
    bool editorOnlyActions = false;  // enabled
    bool outputDock = false;
    bool arduinoCommandsDock = false;
    bool commandTreeDock = false;
    bool commandHelpDock = false;
    bool otherDocks = false;
    bool navigationBar = false;
    bool otherToolbars = false;
    bool compileAndUploadTools = false;
    bool devicesPortsTool = false;
    bool schematicEditorAction = false;
    bool qlFirmwareTool = false;
    bool open2DAction = false;
    bool build2DAction = false;
    bool pause2DAction = false;
    bool start2DAction = false;
    bool uploadProgramAction = false;
    bool arduinoCodeTo2D = false;
    bool editorStopProxy = false;
};

WorkspaceConditions workspaceConditions(const WorkspaceVisibilityInput &in);
WorkspaceVisibility workspaceVisibility(const WorkspaceVisibilityInput &in);

} // namespace studio
