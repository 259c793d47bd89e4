#pragma once

// Pure rules behind the window's program commands and robot controls: the
// window gathers the inputs, these functions decide, the window applies.

#include "core/ProgramKind.h"
#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"

#include <QString>

namespace studio {

struct CodeActionsInput
{
    bool loading = false;
    bool workspaceShown = false;                     // central stack on the workspace page
    ProgramKind programKind;                         // of the current program
    ProgramLanguage language = ProgramLanguage::Cpp; // code language of the current program
    QString path;                                    // the program the code workspace shows
    std::optional<RobotPlatform> platform;           // of the program's robot
    QString robotController;                         // of the current robot; empty when none
    QString programName;                             // shown in the upload texts
    bool tab3D = false;                              // a 3D program tab is active
    bool ev3Python = false;
    bool busy = false;
    bool simulationRunning = false;
    bool ev3Connecting = false;
    bool spikeProject = false;
    bool workingFolderOpen = false;
    bool projectFileOpen = false;
    bool draftProject = false;
    bool codeEditorCurrent = false;
    bool diagramEditor = false; // a flowchart editor is current
    bool diagramEditorReady = false;
    bool flowchartTab = false; // the current editor tab holds that flowchart
    bool queltaBlocks = false;
    bool queltaBlocksReady = false;
    ProgramLanguage queltaUploadLanguage = ProgramLanguage::Python;
    bool ev3Blocks = false;
    bool ev3BlocksReady = false;
    ProgramLanguage ev3UploadLanguage = ProgramLanguage::Cpp;
    bool visualEditorReady = false;
    bool programMatches = false;
    bool robotHasProgramPath = false;
    bool robotProgramIsCircuit = false;
    bool arduinoRobotRun = false;
};

struct CodeActionsPlan
{
    bool blocksActive = false;
    QString compileText;
    QString compileIconText;
    bool compileEnabled = false;
    bool qlVisible = false;
    bool spikeVisible = false;
    bool ev3Visible = false;
    bool elfEnabled = false;
    bool sourceFileEnabled = false;
    QString sourceFileText;
    QString toolSettingsText;
    QString connectText;
    bool connectEnabled = false;
    bool programMenuEnabled = false;
    QString saveText;
    QString saveAsText;
    bool saveCopyEnabled = false;
    QString uploadTooltip;
    QString uploadText;
    bool uploadEnabled = false;
    QString busyText;
    bool robotEditingAllowed = false;
    bool speedSelectorEnabled = false;
};

CodeActionsPlan planCodeActions(const CodeActionsInput &in);

// The one line a runtime error label shows for an error text.
QString runtimeErrorSummary(const QString &text);

// "Время модели · 3,14 с" for a model time in seconds.
QString modelTimeText(double seconds);

} // namespace studio
