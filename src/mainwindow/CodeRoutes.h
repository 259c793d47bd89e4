#pragma once

// Pure rules behind the window's compile, upload, run and editor commands:
// the window gathers the inputs, these functions decide, the window acts.
// Checks that tell the user something themselves (requireDiagramRobot,
// robotProgramMatches, prepareFieldPrograms) come in as callbacks and are
// called only when the route reaches them, in the order the routes give.

#include "core/ProgramKind.h"
#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace studio {

// ---- Compile (F7) and Upload (F6) ----

enum class CodeStep {
    VexBuild,       // buildVexProgram
    T2CBlocks,      // buildT2C with the Quelta native blocks editor
    T2C,            // buildT2C for the current code editor
    Ev3Visual,      // buildEv3Visual with the EV3 blocks editor
    QueltaBlocks,   // uploadQueltaProgram with the Quelta flowchart editor
    DiagramCompile, // requestCompile on the 3D flowchart editor
    Nothing,        // the circuit page is current (compile only)
    Stop,           // a check refused and told the user
    Mismatch,       // the program is for another controller
    AskPage,        // ask the page-wide blocks editor for the program
    Driver,         // buildAndUpload
};

struct CodeRouteInputs
{
    bool vexRobot = false;
    bool queltaNativeBlocks = false;                                // currentQueltaNativeBlocksEditor is set
    ProgramLanguage visualUploadLanguage = ProgramLanguage::Python; // the Quelta block-upload language
    std::optional<ProgramLanguage> queltaNativeCodeLanguage;        // that editor's document "codeLanguage"
    bool qlNativeProgram = false;                                   // isQlNativeProgram(controller, language)
    bool ev3Blocks = false;                                         // currentEv3BlocksEditor is set
    ProgramLanguage ev3VisualUploadLanguage = ProgramLanguage::Cpp;
    bool queltaBlocks = false; // currentQueltaBlocksEditor is set
    bool circuitPageCurrent = false;
    bool diagramEditorOn3DTab = false; // currentDiagramEditor and a 3D-model tab
    bool visualEditorActive = false;
    ProgramKind programLanguage;
    bool hasBlockFile = false; // blockFiles has the active robot
    bool handlingBlocksRequest = false;
    std::function<bool()> requireDiagramRobot;
    std::function<bool()> programMatches;
    std::function<bool()> prepareFieldPrograms;
};

CodeStep uploadRoute(const CodeRouteInputs &in);
CodeStep compileRoute(const CodeRouteInputs &in);

// The dispatch of buildAndUpload once the controller is installed.
enum class DriverStep {
    T2C,
    InoRefused, // upload of a sketch from the code page
    InoBuild2D, // compile of a sketch: the 2D build
    Mismatch,
    Ev3Python,
    PythonRoute,
    Nxc,
    Ev3Route,
};

// controller: the robot's, parsed (none for an unknown key).
DriverStep driverRoute(std::optional<Controller> controller, ProgramLanguage language, bool upload,
                       const std::function<bool()> &programMatches);

// ---- Build output ----

struct BuildError
{
    bool found = false;
    QString file; // as the compiler wrote it, trimmed
    int line = 0;
    QString message;
};

// The first GCC-form error of the text, else the first MSVC-form one;
// warnings and notes never count.
BuildError parseFirstBuildError(const QString &text);

// ---- Blocks page answers ----

enum class BlocksStep { Ignore, VexBuild, T2C, QueltaBlocks, Ev3Visual, Prepare };

struct BlocksAnswerInputs
{
    bool pendingAction = false; // compile answers only
    bool visualEditorActive = false;
    bool vexController = false;
    bool queltaNativeThis = false;               // currentQueltaNativeBlocksEditor is this editor
    std::optional<ProgramLanguage> codeLanguage; // the document's "codeLanguage"
    ProgramLanguage visualUploadLanguage = ProgramLanguage::Python;
    bool queltaBlocksThis = false;
    bool ev3BlocksThis = false;
    ProgramLanguage ev3VisualUploadLanguage = ProgramLanguage::Cpp;
};

BlocksStep blocksCompileAnswer(const BlocksAnswerInputs &in);
BlocksStep blocksUploadAnswer(const BlocksAnswerInputs &in);

// What a "compile" answer runs once the page's code is prepared, by the
// pending action: "simulation", "desktop", "qlplay", "spikeplay" or, for
// anything else, "buildAndUpload".
QString blocksPendingActionCommand(const QString &pendingAction);

// The page's file action as the window's command: "newDiagram", "newProject",
// "openProgram", "openProject", "saveAs", "save", "ports", "devices",
// "exampleRegulator", "exampleMove", "spikePlay", "spikeStop", "export", or
// empty when ignored.
QString blocksFileCommand(const QString &action, bool flowchart, bool spikeProject, bool hubConnected);

struct ExportPlan
{
    bool cFamily = false;
    bool python = false;
    QString suffix;        // ".c", ".cpp", ".py", ".nxc"
    QString languageTitle; // "C", "C++", "Python", "NXC"
    QString boxTitle;      // "Экспорт " + title
    QString filter;
};

// nativeCodeLanguage: the document's "codeLanguage" when the editor is the
// Quelta native one, else none.
ExportPlan blocksExportPlan(std::optional<ProgramLanguage> nativeCodeLanguage, ProgramLanguage currentCodeLanguage);

// The name with the suffix appended unless it already ends with it (any case).
QString withSuffix(const QString &name, const QString &suffix);

// ---- 3D page and devices ----

// "portMapSelection" for a selection of the 3D page: sceneDevicesSelection
// (SceneDevices.h).

// "portMapSelection" for a sensor port n selected on the 2D field.
QString fieldPortMapSelection(const QString &controller, bool quelta, int port);

// The controller of a program that has no robot (devices-and-ports).
QString freeProgramController(const QString &controller, ProgramLanguage language, bool codeEditor);

// 3D-model program: the controller when none is given and none is recorded,
// and whether the language suits it.
QString modelProgramController(const QString &given, const QString &recorded, ProgramLanguage language);
bool modelProgramAccepts(const QString &controller, ProgramLanguage language);

// ---- Run output ----

// "[EV3 1] ": the controller title and the robot id counted from 1.
QString robotOutputPrefix(const QString &controllerTitle, int robotId);

// The display text of one watched value.
QString watchValueText(const QJsonValue &value);

// A tone's length at the simulation speed, whole milliseconds.
int toneDurationMs(int durationMs, double speed);

// ---- Connect ----

// The label of one entry of the EV3 device list.
QString ev3DeviceLabel(const QString &endpoint, bool usb, int position, int count);

// ---- Editor text ----

// The smallest middle to replace: old[start, start + removed) becomes insert.
struct TextReplacement
{
    int start = 0;
    int removed = 0;
    QString insert;
    int suffix = 0; // common suffix length
};

TextReplacement minimalReplacement(const QString &oldText, const QString &newText);

// A cursor position of the old text in the new one (unclamped).
int mapReplacedPosition(int position, const TextReplacement &replacement, int oldLength, int newLength);

// A catalogue snippet as inserted: "\n" and "\t" escapes become characters,
// ${n:text} placeholders their text.
QString expandSnippet(const QString &snippet);

// ---- Build sources ----

// The folder path with '/' and a final '/', and the path starts with it.
bool isPathInside(const QString &path, const QString &folder);

// The text, with comments removed, declares main (int, auto or task).
bool definesMain(const QString &text);

struct ExtraSourceInputs
{
    QString root;             // the robot's source root (may be empty)
    QStringList scopeFolders; // sourceScopeFolders then the other source roots
    QStringList projectFiles;
    QStringList programs; // entry, every programPaths value, every mode program
};

// The extra C/C++ sources of a robot's build, in projectFiles order.
QStringList robotExtraSources(const ExtraSourceInputs &in);

// The resource list relative to the asset root: safe relative paths only,
// each once.
QStringList relativeAssetList(const QString &assetRoot, const QString &projectFolder, const QStringList &assetFiles);

} // namespace studio
