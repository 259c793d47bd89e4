/*
 * Answers what a program file is and which robots it suits: its language or visual kind by name,
 * the languages and imports a robot record accepts, and the controllers it may have been written
 * for. Controller questions go to the rows of the platform catalogue; a key without a row leads to
 * a fallback or to false. The import checks build on pythonImportedModules, a text scan and not a
 * parser. detectProgramControllers joins these parts and narrows its answer by what it finds in
 * the file.
 */
#include "projects/ProgramKinds.h"

#include "core/FileRead.h"
#include "core/JsonRead.h"
#include "core/PlatformCatalog.h"
#include "core/RobotKinds.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

namespace studio {

namespace {

// Read limits in bytes for detectProgramControllers: 2 MiB for a visual document, 256 KiB for
// source text.
constexpr qint64 kVisualDocumentLimit = 2097152;
constexpr qint64 kSourceScanLimit = 262144;

// True only for a string that matches exactly; a missing key reads as undefined and a value of
// another type differs too.
bool is(const QJsonObject &o, const char *key, const char *value)
{
    return o.value(QLatin1String(key)) == QJsonValue(QLatin1String(value));
}

const QStringList kSpikeModules = {
    QStringLiteral("hub"),
    QStringLiteral("spike"),
    QStringLiteral("pybricks"),
    QStringLiteral("motor_pair"),
    QStringLiteral("runloop"),
    QStringLiteral("color_sensor"),
    QStringLiteral("distance_sensor"),
    QStringLiteral("force_sensor"),
};

// The Python modules of the EV3 and VEX libraries an import may name.
const QLatin1String kEv3Module("ev3");
const QLatin1String kVexModule("vex");

QStringList quelta()
{
    return {controllerKey(Controller::T2), controllerKey(Controller::W2), controllerKey(Controller::T3)};
}

// Searches the raw bytes, so a marker inside a comment or string counts as well.
// detectProgramControllers tests the same three markers again for C++ text; a new one has to go
// into both places to cover both languages.
bool hasQueltaMarker(const QByteArray &head)
{
    return head.contains("quelta.h") || head.contains("_TASK_1_") || head.contains("task1(");
}

} // namespace

QJsonObject robotForController(const QString &controller)
{
    // The older Quelta keys, which the studio does not build for, get an EV3 record.
    const ControllerTraits *row = controllerTraits(controller);
    // A key without a row also ends as EV3, while the record below keeps the controller text it
    // was given.
    const RobotPlatform platform =
        row && (row->platform != RobotPlatform::Quelta || row->studioBuild) ? row->platform : RobotPlatform::Ev3;
    return QJsonObject{{QStringLiteral("controller"), controller},
                       {QStringLiteral("platform"), QLatin1String(platformTraits(platform).platformKey)}};
}

QString controllerTitle(const QString &controller)
{
    if (const ControllerTraits *row = controllerTraits(controller))
        return QLatin1String(row->title);
    // A key the catalogue does not know is shown as it stands: abc becomes LEGO abc.
    return QStringLiteral("LEGO ") + controller;
}

QString robotControllerTitle(const QJsonObject &robot)
{
    if (isArduinoUnoRobot(robot))
        return QStringLiteral("Arduino Uno");
    if (isVexRobot(robot))
        return vexIqGenerationTitle(str(robot, "controller"));
    if (recordPlatform(robot) == RobotPlatform::Quelta)
        return QStringLiteral("QUELTA");
    // Reached when no family test above matched. The EV3 key stands in when the controller is
    // missing or is not a string.
    return robot.value(QLatin1String("controller")).toString(controllerKey(Controller::Ev3));
}

bool isQlNativeController(const QString &controller)
{
    const ControllerTraits *row = controllerTraits(controller);
    return row && row->studioBuild;
}

bool isQlNativeProgram(const QString &controller, ProgramLanguage language)
{
    return isQlNativeController(controller) && (language == ProgramLanguage::C || language == ProgramLanguage::Cpp);
}

bool supportsBlocks(const QString &controller)
{
    const ControllerTraits *row = controllerTraits(controller);
    return row && row->blocks;
}

ProgramLanguage languageForPath(const QString &path)
{
    // Only the part after the last dot counts, so a.b.py is judged by py. No dot or an unknown
    // suffix gives C++.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return ProgramLanguage::Cpp;
    return programLanguageOfSuffix(QStringView(path).mid(dot + 1)).value_or(ProgramLanguage::Cpp);
}

ProgramLanguage defaultLanguageForRobot(const QJsonObject &robot)
{
    return platformTraits(robotPlatform(robot)).defaultLanguage;
}

QString defaultProgramSuffix(const QJsonObject &robot)
{
    return programLanguageSuffix(platformTraits(robotPlatform(robot)).defaultLanguage);
}

bool usesPythonByDefault(const QJsonObject &robot)
{
    return defaultLanguageForRobot(robot) == ProgramLanguage::Python;
}

// The rules add up: the platform's default language, Python on IQ2, C and C++ where the studio
// builds for the controller, then C, Basic and Python on EV3. The last rule passes Ev3 as the
// fallback controller, which isEv3PythonProgram does not.
bool robotSupportsLanguage(const QJsonObject &robot, ProgramLanguage language)
{
    if (language == defaultLanguageForRobot(robot))
        return true;
    if (language == ProgramLanguage::Python && isVexRobot(robot) && robotController(robot) == Controller::Iq2)
        return true;
    if (isQlNativeProgram(str(robot, "controller"), language))
        return true;
    return (language == ProgramLanguage::C || language == ProgramLanguage::Basic || language == ProgramLanguage::Python)
           && robotController(robot, Controller::Ev3) == Controller::Ev3;
}

bool isEv3PythonProgram(const QJsonObject &robot, const QString &path)
{
    return robotController(robot) == Controller::Ev3 && languageForPath(path) == ProgramLanguage::Python;
}

const QStringList &programSourceSuffixes()
{
    // Built on first use, then shared by reference. C and C++ sources are sorted together and
    // their headers sorted behind them; the other languages follow in the order written, so the
    // list as a whole is not sorted.
    static const QStringList suffixes = [] {
        using enum ProgramLanguage;
        QStringList c = programSourceSuffixesOf(C) + programSourceSuffixesOf(Cpp);
        QStringList headers = programHeaderSuffixes(Cpp);
        c.sort();
        headers.sort();
        return c + headers + programSourceSuffixesOf(Ino) + programSourceSuffixesOf(Nxc) + programHeaderSuffixes(Nxc)
               + programSourceSuffixesOf(Python) + programSourceSuffixesOf(Basic);
    }();
    return suffixes;
}

QString folderProjectFormat()
{
    return QStringLiteral("kelvaris-folder-project");
}
QString folderProjectField2DName()
{
    return QStringLiteral("field-2d.ev3field");
}
QString folderProjectField3DName()
{
    return QStringLiteral("field-3d.json");
}

bool usesPybricks(const QJsonObject &robot)
{
    // A SPIKE robot counts with any profile other than lego-prime.
    return robotController(robot) == Controller::Spike && spikeProfile(robot) != QLatin1String("lego-prime");
}

QStringList pythonImportedModules(QString source)
{
    // The triple-quoted forms must come first: otherwise the opening quotes would match as an
    // empty string and expose the text behind them. A comment match stops before the newline,
    // which importPattern needs to see the next statement.
    static const QString literalPattern =
        QStringLiteral(R"('''[\s\S]*?'''|"""[\s\S]*?"""|'(?:\\.|[^'\\\n])*'|"(?:\\.|[^"\\\n])*"|#[^\n]*)");
    // A statement starts at the beginning of the text, after a semicolon or after a newline, with
    // optional indentation, so imports inside functions are found too. Group 1 is the module of a
    // from import, group 2 the whole list of a plain import.
    static const QString importPattern =
        QStringLiteral(R"((?:^|[;\n])[ \t]*(?:from[ \t]+([A-Za-z_][A-Za-z0-9_]*)[^;\n]*|import[ \t]+([^;\n]+)))");
    // Blanking strings and comments first keeps an import quoted in a docstring from being
    // counted.
    source.replace(QRegularExpression(literalPattern), QStringLiteral(" "));

    const QRegularExpression cut(QStringLiteral("[ \t.]"));
    QStringList modules;
    auto it = QRegularExpression(importPattern).globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QStringList candidates;
        if (m.capturedStart(1) >= 0)
            candidates << m.captured(1);
        else
            candidates = m.captured(2).split(QLatin1Char(','), Qt::KeepEmptyParts);
        // Keeps the top-level name only: import a.b as c, d gives a and d. Trimming also drops the
        // carriage return of a CRLF line. Duplicates stay in the list.
        for (const QString &c : std::as_const(candidates))
            modules << c.trimmed().section(cut, 0, 0);
    }
    return modules;
}

// Only the module names tested here matter; others, such as math, never cause a refusal. The order
// of the tests counts, since each one relies on the cases returned before it.
bool pythonImportsMatchRobot(const QJsonObject &robot, const QString &source)
{
    const QStringList modules = pythonImportedModules(source);
    const bool hasDxu = modules.contains(QLatin1String("dxu"));
    const bool hasEv3 = modules.contains(kEv3Module);
    const bool hasVex = modules.contains(kVexModule);
    bool hasSpike = false;
    for (const QString &m : kSpikeModules)
        hasSpike = hasSpike || modules.contains(m);

    const std::optional<Controller> controller = robotController(robot);
    // A VEX robot other than IQ2 is refused whatever the source imports.
    if (isVexRobot(robot))
        return controller == Controller::Iq2 && !hasDxu && !hasEv3;
    if (hasVex)
        return false;
    // Importing ev3 ties the program to an EV3 robot and excludes dxu and the SPIKE modules.
    if (hasEv3)
        return !hasDxu && !hasSpike && controller == Controller::Ev3;
    if (controller == Controller::Ev3)
        return !hasDxu && !hasSpike;
    if (hasDxu && hasSpike)
        return false;
    if (controller == Controller::Spike)
        return !hasDxu;
    if (recordPlatform(robot) == RobotPlatform::Quelta)
        return !hasSpike;
    return true;
}

bool isVisualProgramKind(const QString &kind)
{
    return programKindOf(kind).isVisual();
}

VisualKind visualKindOf(const QJsonObject &document)
{
    // Everything without the diagram format counts as Blocks, even an empty object, so this result
    // alone does not prove a valid blocks document.
    return is(document, "format", "kelvaris-diagram") ? VisualKind::Diagram : VisualKind::Blocks;
}

std::optional<VisualKind> visualKindForPath(const QString &path)
{
    return visualKindOfPath(path);
}

QString visualProgramSuffix(VisualKind kind)
{
    return visualKindSuffix(kind);
}

QString visualProgramKind(const QJsonObject &document)
{
    return programKindKey(visualKindOf(document));
}

QString visualProgramKindForPath(const QString &path)
{
    const std::optional<VisualKind> kind = visualKindForPath(path);
    return kind ? programKindKey(*kind) : QString();
}

QString visualProgramSuffix(const QString &kind)
{
    // Text that parses to neither visual kind gives an empty suffix.
    const ProgramKind parsed = programKindOf(kind);
    if (parsed == VisualKind::Diagram)
        return visualProgramSuffix(VisualKind::Diagram);
    if (parsed == VisualKind::Blocks)
        return visualProgramSuffix(VisualKind::Blocks);
    return {};
}

QStringList detectProgramControllers(const QString &path, const VisualDocumentCheck &check)
{
    // The check must hold a function; it is called for visual files only.
    Q_ASSERT(check);
    const QString suffix = QFileInfo(path).suffix().toLower();

    if (const std::optional<VisualKind> visualKind = visualKindForPath(path)) {
        const FileReadResult read = readRegularFile(path, kVisualDocumentLimit);
        if (!read.ok)
            return {};
        QJsonObject document = QJsonDocument::fromJson(read.bytes).object();
        // Unreadable JSON becomes an empty object and so counts as Blocks: a diagram file is
        // refused here, a blocks file is left to the check.
        if (visualKindOf(document) != *visualKind)
            return {};
        // The check may change the document in place, so the controller is read only afterwards.
        if (!check(document, nullptr))
            return {};
        // The new project dialog's controllers, the ones a visual program is made for.
        const QString controller = str(document, "controller");
        const ControllerTraits *row = controllerTraits(controller);
        return row && row->newProject ? QStringList{controller} : QStringList{};
    }

    const std::optional<ProgramLanguage> language = programLanguageOfSuffix(suffix);
    if (language == ProgramLanguage::Python) {
        const FileReadResult read = readRegularFile(path, kSourceScanLimit);
        if (read.ok) {
            // vex is tested before ev3, so a file importing both is given to IQ2. SPIKE imports do
            // not narrow the answer: import hub still gets the broad list below, as does a file
            // that could not be read.
            const QStringList modules = pythonImportedModules(QString::fromUtf8(read.bytes));
            if (modules.contains(kVexModule))
                return {controllerKey(Controller::Iq2)};
            if (modules.contains(kEv3Module))
                return {controllerKey(Controller::Ev3)};
        }
        return quelta() << controllerKey(Controller::Spike) << controllerKey(Controller::Ev3);
    }

    if (language == ProgramLanguage::C) {
        const FileReadResult read = readRegularFile(path, kSourceScanLimit, FileReadLimit::Prefix);
        if (read.ok && hasQueltaMarker(read.bytes))
            return quelta();
        // Without a marker, or when the read failed, EV3 stays possible beside the Quelta
        // controllers.
        return quelta() << controllerKey(Controller::Ev3);
    }

    const bool cppLike = language == ProgramLanguage::Cpp;
    if (cppLike) {
        const FileReadResult read = readRegularFile(path, kSourceScanLimit, FileReadLimit::Prefix);
        if (read.ok) {
            const QString text = QString::fromUtf8(read.bytes);
            if (text.contains(QLatin1String("quelta.h")) || text.contains(QLatin1String("_TASK_1_"))
                || text.contains(QLatin1String("task1(")))
                return quelta();
            // The include must start its line, apart from white space, so a mention of vex.h in
            // running text does not match. Quelta markers are tested earlier and win when both
            // occur.
            static const QRegularExpression vexInclude(QStringLiteral(R"((?:^|\n)\s*#\s*include\s*[<"]vex\.h[>"])"));
            if (vexInclude.match(text).hasMatch())
                return {controllerKey(Controller::Iq1), controllerKey(Controller::Iq2)};
        }
    }

    // Stands before the C++ fallback, so a suffix this lookup calls Ino gives the Uno even if
    // language is Cpp, unless the text has already decided.
    if (programLanguageOfNewSuffix(suffix) == ProgramLanguage::Ino)
        return {controllerKey(Controller::Uno)};
    if (language == ProgramLanguage::Nxc)
        return {controllerKey(Controller::Nxt)};
    if (language == ProgramLanguage::Basic || cppLike)
        return {controllerKey(Controller::Ev3)};
    return {};
}

} // namespace studio
