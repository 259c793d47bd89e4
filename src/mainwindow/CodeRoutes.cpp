/*
 * Decides what the compile, upload and editor commands do, returning enum steps, strings or small
 * plans for the caller to act on. uploadRoute and compileRoute test the special builds first and
 * share programRoute as their tail; driverRoute then picks the build by controller and language.
 * The order of the tests is the rule: the first that fits wins, and callbacks run only if reached.
 * Other helpers work on text, paths and labels; minimalReplacement feeds mapReplacedPosition, and
 * robotExtraSources uses isPathInside and definesMain. Nothing is kept between calls beyond
 * constant patterns and lists.
 */
#include "mainwindow/CodeRoutes.h"

#include "core/Localization.h"
#include "devices/QueltaPresets.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "core/RobotKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace studio {

namespace {

// An empty optional equals neither value, so a missing language counts as not C.
bool isC(std::optional<ProgramLanguage> language)
{
    return language == ProgramLanguage::C || language == ProgramLanguage::Cpp;
}

// An unset callback counts as passed, so a caller may leave out a check.
bool check(const std::function<bool()> &f)
{
    return !f || f();
}

// Both routes end alike once no controller-specific build took the program:
// the robot, the program's match, the blocks page question, the field programs.
CodeStep programRoute(const CodeRouteInputs &in)
{
    if (!check(in.requireDiagramRobot))
        return CodeStep::Stop;
    if (!check(in.programMatches))
        return CodeStep::Mismatch;
    // Asks only while no block file is held and no page request is being handled; without the
    // latter test, handling the page's request could lead to asking it again.
    if (in.visualEditorActive && in.programLanguage.isVisual() && !in.hasBlockFile && !in.handlingBlocksRequest)
        return CodeStep::AskPage;
    // Reached last, so field programs are not prepared for a mismatch or while the page still has
    // to be asked.
    if (!check(in.prepareFieldPrograms))
        return CodeStep::Stop;
    return CodeStep::Driver;
}

} // namespace

// A native blocks editor set to Python and an EV3 one set to C++ miss their own steps and fall
// through. With ev3Blocks as the only flag and Cpp as its language, the route ends in
// programRoute.
CodeStep uploadRoute(const CodeRouteInputs &in)
{
    if (in.vexRobot)
        return CodeStep::VexBuild;
    if (in.queltaNativeBlocks && in.visualUploadLanguage != ProgramLanguage::Python)
        return CodeStep::T2CBlocks;
    if (in.qlNativeProgram)
        return CodeStep::T2C;
    if (in.ev3Blocks && in.ev3VisualUploadLanguage != ProgramLanguage::Cpp)
        return CodeStep::Ev3Visual;
    if (in.queltaBlocks)
        return CodeStep::QueltaBlocks;
    return programRoute(in);
}

// Unlike uploadRoute, this judges the native blocks editor by its document's code language, so a
// document with none falls through. ev3Blocks is not read, and such programs go on to the later
// tests.
CodeStep compileRoute(const CodeRouteInputs &in)
{
    if (in.vexRobot)
        return CodeStep::VexBuild;
    if (in.queltaNativeBlocks && isC(in.queltaNativeCodeLanguage))
        return CodeStep::T2CBlocks;
    if (in.qlNativeProgram)
        return CodeStep::T2C;
    // Stands after the VEX and T2C tests, so those builds still start from the circuit page, while
    // flowcharts and ordinary programs do not.
    if (in.circuitPageCurrent)
        return CodeStep::Nothing;
    if (in.queltaBlocks)
        return CodeStep::QueltaBlocks;
    if (in.diagramEditorOn3DTab)
        return CodeStep::DiagramCompile;
    return programRoute(in);
}

// An unknown controller skips the studio build and, with Python, takes PythonRoute, since an empty
// optional never equals Ev3.
DriverStep driverRoute(std::optional<Controller> controller, ProgramLanguage language, bool upload,
                       const std::function<bool()> &programMatches)
{
    if (controller && controllerTraits(*controller).studioBuild
        && (language == ProgramLanguage::C || language == ProgramLanguage::Cpp))
        return DriverStep::T2C;
    // Like the T2C case above, a sketch is answered before programMatches, so that callback does
    // not run for it.
    if (language == ProgramLanguage::Ino)
        return upload ? DriverStep::InoRefused : DriverStep::InoBuild2D;
    if (!check(programMatches))
        return DriverStep::Mismatch;
    if (language == ProgramLanguage::Python)
        return controller == Controller::Ev3 ? DriverStep::Ev3Python : DriverStep::PythonRoute;
    if (language == ProgramLanguage::Nxc)
        return DriverStep::Nxc;
    return DriverStep::Ev3Route;
}

BuildError parseFirstBuildError(const QString &text)
{
    static const QRegularExpression gcc(
        QStringLiteral("([^\\n]+\\.(?:cpp|cc|cxx|c|py|bas|sb|bp)):(\\d+):(\\d+): (?:fatal )?error: ([^\\n]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression msvc(
        QStringLiteral(
            "([^\\n]+\\.(?:cpp|cc|cxx|c|py|bas|sb|bp))\\((\\d+)(?:,\\d+)?\\): (?:fatal )?error[^:]*: ([^\\n]+)"),
        QRegularExpression::CaseInsensitiveOption);
    BuildError result;
    QRegularExpressionMatch match = gcc.match(text);
    if (match.hasMatch()) {
        result.found = true;
        result.file = match.captured(1).trimmed();
        result.line = match.captured(2).toInt();
        result.message = match.captured(4);
        return result;
    }
    match = msvc.match(text);
    if (match.hasMatch()) {
        result.found = true;
        result.file = match.captured(1).trimmed();
        result.line = match.captured(2).toInt();
        result.message = match.captured(3);
    }
    return result;
}

// A pending action goes straight to Prepare, even with no visual editor active; the other tests
// apply only without one.
BlocksStep blocksCompileAnswer(const BlocksAnswerInputs &in)
{
    if (!in.pendingAction) {
        if (!in.visualEditorActive)
            return BlocksStep::Ignore;
        if (in.vexController)
            return BlocksStep::VexBuild;
        if (in.queltaNativeThis && isC(in.codeLanguage))
            return BlocksStep::T2C;
        if (in.queltaBlocksThis)
            return BlocksStep::QueltaBlocks;
    }
    return BlocksStep::Prepare;
}

// pendingAction is not read here, and the native editor is judged by visualUploadLanguage, where
// the compile answer uses codeLanguage.
BlocksStep blocksUploadAnswer(const BlocksAnswerInputs &in)
{
    if (!in.visualEditorActive)
        return BlocksStep::Ignore;
    if (in.vexController)
        return BlocksStep::VexBuild;
    if (in.queltaNativeThis && in.visualUploadLanguage != ProgramLanguage::Python)
        return BlocksStep::T2C;
    if (in.queltaBlocksThis)
        return BlocksStep::QueltaBlocks;
    if (in.ev3BlocksThis && in.ev3VisualUploadLanguage != ProgramLanguage::Cpp)
        return BlocksStep::Ev3Visual;
    return BlocksStep::Prepare;
}

// An action missing from this list turns into buildAndUpload, so a new one must be added here to
// keep its own name.
QString blocksPendingActionCommand(const QString &pendingAction)
{
    static const QStringList known = {QStringLiteral("simulation"), QStringLiteral("desktop"), QStringLiteral("qlplay"),
                                      QStringLiteral("spikeplay")};
    return known.contains(pendingAction) ? pendingAction : QStringLiteral("buildAndUpload");
}

// Matching is case sensitive except for exportNXC. spikeStop needs both a Spike project and a
// connected hub, spikePlay just the project.
QString blocksFileCommand(const QString &action, bool flowchart, bool spikeProject, bool hubConnected)
{
    if (action == QLatin1String("new"))
        return flowchart ? QStringLiteral("newDiagram") : QStringLiteral("newProject");
    if (action == QLatin1String("open"))
        return flowchart ? QStringLiteral("openProgram") : QStringLiteral("openProject");
    static const QStringList plain = {QStringLiteral("saveAs"),
                                      QStringLiteral("save"),
                                      QStringLiteral("ports"),
                                      QStringLiteral("devices"),
                                      QStringLiteral("exampleRegulator"),
                                      QStringLiteral("exampleMove")};
    if (plain.contains(action))
        return action;
    if (action == QLatin1String("spikePlay"))
        return spikeProject ? action : QString();
    if (action == QLatin1String("spikeStop"))
        return spikeProject && hubConnected ? action : QString();
    // The language in the action's name is dropped here; blocksExportPlan derives it from the code
    // languages it is given.
    if (action == QLatin1String("exportCpp") || action == QLatin1String("exportPython")
        || action.compare(QLatin1String("exportNXC"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("export");
    return {};
}

// A native document in C or C++ wins over currentCodeLanguage, so cFamily and python are never
// both true. Otherwise any language but Python and NXC is exported as .cpp.
ExportPlan blocksExportPlan(std::optional<ProgramLanguage> nativeCodeLanguage, ProgramLanguage currentCodeLanguage)
{
    ExportPlan plan;
    plan.cFamily = isC(nativeCodeLanguage);
    plan.python = !plan.cFamily && currentCodeLanguage == ProgramLanguage::Python;
    // cFamily guards the dereference: it is false for an empty optional.
    if (plan.cFamily)
        plan.suffix = programLanguageSuffix(*nativeCodeLanguage);
    else if (plan.python)
        plan.suffix = programLanguageSuffix(ProgramLanguage::Python);
    else if (currentCodeLanguage == ProgramLanguage::Nxc)
        plan.suffix = programLanguageSuffix(ProgramLanguage::Nxc);
    else
        plan.suffix = programLanguageSuffix(ProgramLanguage::Cpp);
    if (plan.suffix == QLatin1String(".c"))
        plan.languageTitle = QStringLiteral("C");
    else if (plan.suffix == QLatin1String(".py"))
        plan.languageTitle = QStringLiteral("Python");
    else if (plan.suffix == QLatin1String(".nxc"))
        plan.languageTitle = QStringLiteral("NXC");
    else
        plan.languageTitle = QStringLiteral("C++");
    plan.boxTitle = Localization::tr("Экспорт %1").arg(plan.languageTitle);
    // For C++ this gives "C++ (*.cpp)", the form Qt file dialogs take as a name filter.
    plan.filter = QStringLiteral("%1 (*%2)").arg(plan.languageTitle, plan.suffix);
    return plan;
}

// Adds a suffix rather than swapping one: for .cpp, main.CPP stays as it is, but main.c becomes
// main.c.cpp.
QString withSuffix(const QString &name, const QString &suffix)
{
    return name.endsWith(suffix, Qt::CaseInsensitive) ? name : name + suffix;
}

// Ports count from 1; zero and below give an empty string. The Spike test comes first, so quelta
// has no effect for that controller.
QString fieldPortMapSelection(const QString &controller, bool quelta, int port)
{
    if (port <= 0)
        return {};
    // Character 65 is A, so port 1 gives smart:A and port 3 gives smart:C.
    if (controllerOf(controller) == Controller::Spike)
        return QStringLiteral("smart:") + QChar(port + 64);
    if (quelta)
        return QStringLiteral("input:P%1").arg(port);
    return QStringLiteral("input:%1").arg(port);
}

// The language overrides the given controller only in a code editor and off the VEX platform. NXC
// then gives Nxt and C++ gives Ev3, even when a Quelta controller was passed in.
QString freeProgramController(const QString &controller, ProgramLanguage language, bool codeEditor)
{
    const std::optional<Controller> kind = controllerOf(controller);
    const std::optional<RobotPlatform> platform = kind ? std::optional(controllerTraits(*kind).platform) : std::nullopt;
    if (!codeEditor || platform == RobotPlatform::Vex)
        return controller;
    if (language == ProgramLanguage::Nxc)
        return controllerKey(Controller::Nxt);
    if (language == ProgramLanguage::Cpp)
        return controllerKey(Controller::Ev3);
    // The remaining languages, Python and C among them, keep a Quelta, Spike or EV3 controller;
    // anything else, an unknown key included, becomes T2.
    if (platform != RobotPlatform::Quelta && kind != Controller::Spike && kind != Controller::Ev3)
        return controllerKey(Controller::T2);
    return controller;
}

// given and recorded are tested only for being non-empty and returned unchanged; whether the
// language suits them is left to modelProgramAccepts.
QString modelProgramController(const QString &given, const QString &recorded, ProgramLanguage language)
{
    if (!given.isEmpty())
        return given;
    if (!recorded.isEmpty())
        return recorded;
    if (language == ProgramLanguage::Python)
        return QStringLiteral("T2");
    if (language == ProgramLanguage::Nxc)
        return QStringLiteral("NXT");
    return QStringLiteral("EV3");
}

// VEX is settled first, so the later rules never see it. An unknown key fails the Python and NXC
// tests, because an empty optional equals no controller.
bool modelProgramAccepts(const QString &controller, ProgramLanguage language)
{
    const std::optional<Controller> kind = controllerOf(controller);
    if (isVexController(controller))
        return language == ProgramLanguage::Cpp || (kind == Controller::Iq2 && language == ProgramLanguage::Python);
    if (language == ProgramLanguage::Python)
        return kind == Controller::T2 || kind == Controller::T3 || kind == Controller::W2 || kind == Controller::Spike
               || kind == Controller::Ev3;
    if (language == ProgramLanguage::Nxc)
        return kind == Controller::Nxt;
    // Ev3 accepts whatever language is left here; for other controllers isQlNativeProgram decides.
    return kind == Controller::Ev3 || isQlNativeProgram(controller, language);
}

QString robotOutputPrefix(const QString &controllerTitle, int robotId)
{
    return QStringLiteral("[%1 %2] ").arg(controllerTitle).arg(robotId + 1);
}

QString watchValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Fourteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 14);
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Null and undefined values show as False too.
    default: return QStringLiteral("False");
    }
}

int toneDurationMs(int durationMs, double speed)
{
    // The negated test also catches NaN, which like zero and negative speeds returns the length
    // unscaled instead of reaching the division.
    if (!(speed > 0))
        return durationMs;
    // The cast drops the fraction: 100 ms at speed 3 gives 33.
    return int(durationMs / speed);
}

// position counts from 0 but shows from 1, and a USB label carries it only when count is above 1.
QString ev3DeviceLabel(const QString &endpoint, bool usb, int position, int count)
{
    if (usb)
        return count <= 1 ? QStringLiteral("LEGO EV3 — USB") : QStringLiteral("LEGO EV3 — USB %1").arg(position + 1);
    static const QRegularExpression com(QStringLiteral("^COM[0-9]+$"), QRegularExpression::CaseInsensitiveOption);
    if (com.match(endpoint).hasMatch())
        return Localization::tr("%1 — последовательный порт").arg(endpoint.toUpper());
    // /dev/rfcomm0 shows as rfcomm0; a path ending in a slash has no file name, so the whole
    // endpoint is shown.
    const QString name = QFileInfo(endpoint).fileName();
    return QStringLiteral("Bluetooth — ") + (name.isEmpty() ? endpoint : name);
}

// Takes the common prefix p, then the common suffix s, and replaces what lies between. From abcd
// to abXd, p is 2 and s is 1, so start is 2, removed 1 and insert X. Equal texts give removed 0
// and an empty insert.
TextReplacement minimalReplacement(const QString &oldText, const QString &newText)
{
    const int oldLength = int(oldText.size());
    const int newLength = int(newText.size());
    int p = 0;
    while (p < oldLength && p < newLength && oldText.at(p) == newText.at(p))
        ++p;
    int s = 0;
    // Subtracting p keeps the suffix from overlapping the prefix. From aa to aaa, p is 2 and s
    // stays 0, inserting one a; without the limit, removed would be negative.
    while (s < oldLength - p && s < newLength - p && oldText.at(oldLength - 1 - s) == newText.at(newLength - 1 - s))
        ++s;
    TextReplacement r;
    r.start = p;
    r.removed = oldLength - p - s;
    r.insert = newText.mid(p, newLength - p - s);
    r.suffix = s;
    return r;
}

// r must come from texts of these two lengths. A position inside the removed part moves to the end
// of the insert, and a later one shifts by the length difference: from abcd to abXYd, position 3
// becomes 4.
int mapReplacedPosition(int position, const TextReplacement &r, int oldLength, int newLength)
{
    if (position <= r.start)
        return position;
    if (position < oldLength - r.suffix)
        return newLength - r.suffix;
    return position + newLength - oldLength;
}

QString expandSnippet(const QString &snippet)
{
    QString text = snippet;
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    // The text must be non-empty and ends at the first closing brace: wait(${1:100}) becomes
    // wait(100), while ${1:} and $1 stay as written.
    static const QRegularExpression placeholder(QStringLiteral("\\$\\{[0-9]+:([^}]+)\\}"));
    text.replace(placeholder, QStringLiteral("\\1"));
    return text;
}

// Only folder is normalised. path is compared as given and case sensitively, so callers must pass
// it absolute with forward slashes, as robotExtraSources does.
bool isPathInside(const QString &path, const QString &folder)
{
    QString base = QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath());
    // Without the final slash, /p/robot10/a.c would count as inside /p/robot1.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return path.startsWith(base);
}

bool definesMain(const QString &text)
{
    // Comments are removed first so that a commented-out main does not count.
    static const QRegularExpression comments(QStringLiteral("/\\*[\\s\\S]*?\\*/|//[^\\n]*"));
    // The space may span a line break, so int and main can stand on separate lines; void main and
    // a plain call to main do not match.
    static const QRegularExpression main(QStringLiteral("\\b(?:int|auto|task)\\s+main\\s*\\("));
    QString code = text;
    code.remove(comments);
    return main.match(code).hasMatch();
}

// Narrows projectFiles by dropping the programs, other languages, files outside the root or in an
// excluded scope, and files with their own main, which would clash with the program's at link
// time. The result holds absolute paths.
QStringList robotExtraSources(const ExtraSourceInputs &in)
{
    QStringList candidates = in.projectFiles;
    // Removal compares exact strings, so both lists must spell a path the same way.
    for (const QString &program : in.programs)
        candidates.removeAll(program);
    const QString root = in.root.isEmpty() ? QString() : QFileInfo(in.root).absoluteFilePath();
    QStringList excluded;
    for (const QString &folder : in.scopeFolders) {
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        if (!root.isEmpty() && absolute == root)
            continue;
        // With a root, a folder is excluded only if isSafeRelativePath accepts its path from
        // there. Excluding the root or a parent of it would drop every candidate inside the root.
        if (root.isEmpty() || isSafeRelativePath(QDir(root).relativeFilePath(absolute)))
            excluded.append(absolute);
    }
    QStringList result;
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo info(candidate);
        const std::optional<ProgramLanguage> language = programLanguageOfSuffix(info.suffix());
        if (language != ProgramLanguage::Cpp && language != ProgramLanguage::C)
            continue;
        const QString absolute = QDir::fromNativeSeparators(info.absoluteFilePath());
        if (!root.isEmpty() && !isPathInside(absolute, root))
            continue;
        bool inOther = false;
        for (const QString &folder : std::as_const(excluded))
            inOther = inOther || isPathInside(absolute, folder);
        if (inOther)
            continue;
        // A file that cannot be opened counts as having no main and stays in the list.
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly) && definesMain(QString::fromUtf8(file.readAll())))
            continue;
        result.append(absolute);
    }
    return result;
}

// Entries are resolved against projectFolder, then expressed from assetRoot: with /p and /p/res,
// res/a.png becomes a.png. Rejected paths are left out without notice, and the order of first
// appearance is kept.
QStringList relativeAssetList(const QString &assetRoot, const QString &projectFolder, const QStringList &assetFiles)
{
    QStringList list;
    const QDir project(projectFolder);
    const QDir root(assetRoot);
    for (const QString &entry : assetFiles) {
        const QString relative = root.relativeFilePath(project.absoluteFilePath(entry));
        if (isSafeRelativePath(relative) && !list.contains(relative))
            list.append(relative);
    }
    return list;
}

} // namespace studio
