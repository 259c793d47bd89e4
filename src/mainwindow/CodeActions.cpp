/*
 * Turns one snapshot of the window's state into the texts, visibility and enabled flags of the
 * program commands, and shortens error and time values for labels. planCodeActions first derives
 * the shared traits, then the compile answer, and passes them to the plan steps, which fill
 * separate fields of one plan. No step reads a field that another step wrote, so their order is
 * free once the traits and the compile answer exist.
 */
#include "mainwindow/CodeActions.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/RobotKinds.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace studio {

namespace {

// What several of the plan's steps read about the current program.
struct ProgramTraits
{
    bool visualKind = false;
    bool quelta = false;
    bool sketch = false;
    bool python = false;
    std::optional<RobotPlatform> platform;
    std::optional<Controller> controller; // EV3 when the robot names none
};

ProgramTraits programTraits(const CodeActionsInput &in)
{
    ProgramTraits traits;
    traits.visualKind = in.programKind.isVisual();
    traits.platform = in.platform;
    // An empty platform compares unequal to Quelta, so a program without a platform takes the
    // other branches.
    traits.quelta = traits.platform == RobotPlatform::Quelta;
    traits.sketch = in.language == ProgramLanguage::Ino;
    traits.python = in.language == ProgramLanguage::Python;
    // The fallback matters below: with no controller name, a program that isn't Quelta still gets
    // the EV3 menu and connect text.
    traits.controller = in.robotController.isEmpty() ? Controller::Ev3 : controllerOf(in.robotController);
    return traits;
}

// Whether the current program can be compiled (outside a 3D tab, no build running).
bool canCompileProgram(const CodeActionsInput &in, const ProgramTraits &t)
{
    // Lets a text program without a path compile: a matching Python program with an empty path
    // passes here, while a sketch whose robot program is a circuit needs a path or
    // robotHasProgramPath.
    const bool runnable = in.programKind != VisualKind::Field && !t.visualKind && in.programMatches
                          && !(t.sketch && in.robotProgramIsCircuit);
    if (in.tab3D || in.busy)
        return false;
    // For Quelta blocks and then flowchart tabs, editor readiness alone decides; programMatches is
    // not consulted.
    if (in.queltaBlocks)
        return in.queltaBlocksReady;
    if (in.flowchartTab)
        return in.diagramEditorReady;
    return in.programMatches
           && ((!in.path.isEmpty() && !t.visualKind) || runnable || (t.sketch && in.robotHasProgramPath)
               || (t.visualKind && in.visualEditorReady));
}

void planCompile(const CodeActionsInput &in, const ProgramTraits &t, bool canCompile, CodeActionsPlan &plan)
{
    // canCompile is false in every 3D tab, so a flowchart there needs its own enabling rule, used
    // at the end of this function.
    const bool flowchart3D = in.tab3D && in.diagramEditor;
    if (flowchart3D) {
        plan.compileText = Localization::tr("Проверить блок-схему");
        plan.compileIconText = Localization::tr("Проверить");
    } else if (t.python && !in.ev3Python) {
        plan.compileText = Localization::tr("Проверить программу");
        plan.compileIconText = Localization::tr("Проверить");
    } else {
        plan.compileText = Localization::tr("Скомпилировать программу");
        plan.compileIconText = Localization::tr("Компилировать");
    }
    plan.compileEnabled = flowchart3D ? in.diagramEditorReady && !in.busy : canCompile;
}

// The platform menus shown, the ELF and source-file entries and the tools entry.
void planPlatformEntries(const CodeActionsInput &in, const ProgramTraits &t, CodeActionsPlan &plan)
{
    plan.qlVisible = t.quelta;
    plan.spikeVisible = in.spikeProject;
    plan.ev3Visible = !t.quelta && t.controller == Controller::Ev3;
    plan.elfEnabled = !in.busy;
    plan.sourceFileEnabled = !in.tab3D && in.language != ProgramLanguage::Basic;
    if (t.python)
        plan.sourceFileText = Localization::tr("Добавить файл Python…");
    else if (in.language == ProgramLanguage::Nxc)
        plan.sourceFileText = Localization::tr("Добавить файл NXC…");
    else if (t.sketch)
        plan.sourceFileText = Localization::tr("Добавить файл скетча…");
    else
        plan.sourceFileText = Localization::tr("Добавить файл C++…");
    plan.toolSettingsText = t.python ? Localization::tr("Средства Python…") : Localization::tr("Компиляторы и пути…");
}

void planConnect(const CodeActionsInput &in, const ProgramTraits &t, CodeActionsPlan &plan)
{
    // The value test must stay first, as the optional is dereferenced right after it. VEX goes by
    // the controller's platform, so it wins over the Quelta test below.
    if (t.controller && controllerTraits(*t.controller).platform == RobotPlatform::Vex)
        plan.connectText = Localization::tr("Подключить VEX IQ…");
    else if (t.quelta)
        plan.connectText = Localization::tr("Подключить QUELTA…");
    else if (t.controller == Controller::Nxt || t.controller == Controller::Spike)
        plan.connectText = Localization::tr("Подключить %1…").arg(in.robotController);
    else
        plan.connectText = Localization::tr("Подключить EV3…");
    plan.connectEnabled = !t.sketch && !in.ev3Connecting;
}

// The program menu and the save entries.
void planSaves(const CodeActionsInput &in, CodeActionsPlan &plan)
{
    plan.programMenuEnabled = !(in.tab3D && !in.diagramEditor);
    plan.saveText = in.workingFolderOpen && !in.projectFileOpen ? Localization::tr("Сохранить программу")
                                                                : Localization::tr("Сохранить проект");
    // A flowchart tab keeps the program wording unless it belongs to a draft project outside 3D; a
    // draft's flowchart in a 3D tab therefore reaches the last branch.
    if (!in.flowchartTab || (in.draftProject && !in.tab3D))
        plan.saveAsText = in.workingFolderOpen && !in.path.isEmpty() ? Localization::tr("Сохранить копию программы…")
                                                                     : Localization::tr("Сохранить проект как…");
    else
        plan.saveAsText = Localization::tr("Сохранить копию программы…");
    plan.saveCopyEnabled = !in.path.isEmpty() && (in.codeEditorCurrent || in.diagramEditor);
}

void planUpload(const CodeActionsInput &in, const ProgramTraits &t, bool canCompile, CodeActionsPlan &plan)
{
    if (!in.programName.isEmpty())
        plan.uploadTooltip = Localization::tr("Загрузить «%1»").arg(in.programName);
    else if (t.quelta)
        plan.uploadTooltip = Localization::tr("Загрузка программы");
    else
        plan.uploadTooltip = Localization::tr("Загрузить на робота");
    // Qt action texts take a single ampersand as a mnemonic mark, so "A&B" becomes "A&&B" here.
    // The replacement works on a copy because the tooltip must keep the plain name.
    plan.uploadText = QString(plan.uploadTooltip).replace(QLatin1Char('&'), QLatin1String("&&"));
    // This path skips canCompile, so programMatches isn't needed. An excluded language doesn't
    // forbid the upload: EV3 blocks set to C++ can still pass through the canCompile rule below.
    const bool visualUpload =
        (in.ev3Blocks && in.ev3BlocksReady && !in.busy && in.ev3UploadLanguage != ProgramLanguage::Cpp)
        || (in.queltaBlocks && in.queltaBlocksReady && !in.busy && in.queltaUploadLanguage != ProgramLanguage::Python);
    plan.uploadEnabled = visualUpload
                         || (canCompile
                             && (t.platform == RobotPlatform::Vex || in.ev3Python || t.quelta || in.spikeProject
                                 || t.controller == Controller::Ev3 || t.controller == Controller::Nxt));
}

// What a running build, connection or 2D run says and forbids.
void planBusy(const CodeActionsInput &in, CodeActionsPlan &plan)
{
    // The first match wins: connecting hides a build, and a build hides a 2D run. With none of
    // them the text stays empty.
    if (in.ev3Connecting)
        plan.busyText = Localization::tr("Подключение EV3…");
    else if (in.busy)
        plan.busyText = Localization::tr("Компиляция…");
    else if (in.simulationRunning)
        plan.busyText = Localization::tr("Выполнение в 2D");
    plan.robotEditingAllowed = !in.busy && !in.simulationRunning;
    plan.speedSelectorEnabled = !in.arduinoRobotRun;
}

} // namespace

CodeActionsPlan planCodeActions(const CodeActionsInput &in)
{
    CodeActionsPlan plan;
    const ProgramTraits traits = programTraits(in);
    plan.blocksActive = !in.loading && in.workspaceShown && traits.visualKind;
    const bool canCompile = canCompileProgram(in, traits);
    planCompile(in, traits, canCompile, plan);
    planPlatformEntries(in, traits, plan);
    planConnect(in, traits, plan);
    planSaves(in, plan);
    planUpload(in, traits, canCompile, plan);
    planBusy(in, plan);
    return plan;
}

QString runtimeErrorSummary(const QString &text)
{
    // Without an error line the last non-empty line is the answer.
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString candidate = parts.isEmpty() ? QString() : parts.last().trimmed();
    static const QRegularExpression errorLine(QStringLiteral("^\\s*(?:[\\w.]*Error|[\\w.]*Exception):"));
    // Searching from the end picks the latest error: "ValueError: x" followed by "exit code 1"
    // gives "ValueError: x".
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (errorLine.match(parts.at(i)).hasMatch()) {
            candidate = parts.at(i).trimmed();
            break;
        }
    }
    // Reached for empty text, and also when the last line holds only spaces, since trimming
    // empties it.
    if (candidate.isEmpty())
        candidate = Localization::tr("Ошибка выполнения программы.");
    // 199 characters plus the ellipsis keep the result at 200 at most.
    if (candidate.size() > 200)
        candidate = candidate.left(199) + QChar(0x2026);
    return candidate;
}

QString modelTimeText(double seconds)
{
    // The fixed Russian locale gives a decimal comma whatever the system locale is: 12.5 becomes
    // "12,50".
    return Localization::tr("Время модели · %1 с")
        .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(seconds, 'f', 2));
}

} // namespace studio
