/*
 * Colours a document block by block for the Python, NXC, BASIC and C++ dialects and records
 * brackets and import names on the way. highlightBlock first applies the word rules, then a
 * scanner that walks the line, paints strings and comments over them and returns the state for the
 * next block. Long recolourings are cut into passes: blocks past the limit wait with state -1 and
 * a zero timer goes on from pendingCascade. BracketBlockData, attached to each coloured block,
 * hands open brackets and raw string delimiters on and feeds the tally from which scanImports
 * learns module names.
 */
#include "editor/CppHighlighter.h"

#include "core/WordChars.h"
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/DialectScanners.h"

#include <QJsonObject>
#include <QMap>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace studio {

namespace {

// The two strings pair up by index: closers.at(i) closes openers.at(i). highlightBracket relies on
// this, so a new pair has to be added at the same place in both.
const QString openers = QString::fromLatin1(openingBrackets);
const QString closers = QString::fromLatin1(closingBrackets);

const QRegularExpression &includePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*#\\s*include\\s*(<[^>]+>)"));
    return pattern;
}

const QRegularExpression &rawOpenerPattern()
{
    // Captures the delimiter between the quote and the parenthesis, at most 16 characters without
    // spaces, parentheses or backslashes: R"x( captures "x", R"( captures an empty one.
    static const QRegularExpression pattern(QStringLiteral("R\"([^ ()\\\\\\t\\r\\n]{0,16})\\("));
    return pattern;
}

const QRegularExpression &numberPattern()
{
    // \G ties the match to the offset it is started from. The quote is accepted only before a
    // letter, digit or underscore, which keeps the separator in 1'000 inside the number instead of
    // opening a character literal.
    static const QRegularExpression pattern(QStringLiteral("\\G[0-9](?:[eEpP][+-]|[A-Za-z_0-9.]|'[A-Za-z_0-9])*"));
    return pattern;
}

const QRegularExpression &basicPattern()
{
    // The alternatives are tried from left to right at each place, so an apostrophe inside a
    // string is not taken for a comment. A doubled quote stays inside the string, and a string
    // without an end runs to the end of the line.
    static const QRegularExpression pattern(QStringLiteral("\"(?:[^\"]|\"\")*\"?|'.*|^\\s*Rem\\b.*|[()\\[\\]]"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

CppHighlighter::CppHighlighter(QTextDocument *document, bool lightTheme)
    : QSyntaxHighlighter(document)
{
    // Has to exist before rebuildRules() below, because the recolouring started there may start
    // this timer.
    cascadeTimer = new QTimer(this);
    cascadeTimer->setObjectName(QStringLiteral("cascadeTimer"));
    cascadeTimer->setSingleShot(true);
    cascadeTimer->setInterval(0);
    connect(cascadeTimer, &QTimer::timeout, this, &CppHighlighter::continueCascade);
    rebuildRules(lightTheme);
    importTimer = new QTimer(this);
    importTimer->setObjectName(QStringLiteral("importTimer"));
    importTimer->setSingleShot(true);
    importTimer->setInterval(0);
    connect(importTimer, &QTimer::timeout, this, &CppHighlighter::scanImports);
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Runs after the base class has re-coloured the change.
        cutsArmed = false;
        // The timer is single-shot and started anew by each edit, so a burst of edits ends in one
        // scan, after control is back in the event loop.
        if (python && (removed || added))
            importTimer->start(0);
    });
}

// Sets the limits of one recolouring: blocks numbered above cutLimit are put off instead of
// coloured. changeEnd is the end of the edited text, which deferBlock uses to tell edited blocks
// from untouched ones. The cut stays armed until runPass or the document's change handler clears
// it.
void CppHighlighter::armCascadeCut(int changeStart, int changeEnd)
{
    cutsArmed = true;
    cutLimit = std::max(0, document()->findBlock(changeStart).blockNumber()) + cascadeChunk;
    editEnd = changeEnd;
    passDeferred = false;
    passLast = -1;
}

// Blocks wait with the state -1: a block that starts a waiting stretch, and
// every waiting block whose text an edit changed. The colouring of such a
// block always goes on to the next one, so the stretch behind it is redone
// as far as the states change. pendingCascade lies at or before the first.
QTextBlock CppHighlighter::firstWaitingBlock(int lastNumber) const
{
    // A cursor is used as the mark because Qt moves it along with edits, so it keeps pointing at
    // the same text when lines are added or removed above it.
    if (pendingCascade.isNull())
        return {};
    QTextBlock block = document()->findBlock(pendingCascade.position());
    for (int number = block.blockNumber(); block.isValid() && number <= lastNumber; block = block.next(), ++number) {
        if (block.userState() == -1)
            return block;
    }
    return {};
}

// Colours from block onwards until the states settle or the cut is reached. The cut lies at least
// at limit, which lets highlightThrough demand everything up to its last block in one pass, even
// if that is more than a normal chunk.
void CppHighlighter::runPass(const QTextBlock &block, int limit)
{
    // Cleared first, so that after the pass a set cursor means deferBlock cut it short, and a null
    // one means it ended by itself.
    pendingCascade = QTextCursor();
    armCascadeCut(block.position());
    cutLimit = std::max(cutLimit, limit);
    rehighlightBlock(block);
    cutsArmed = false;
    // A pass that ended by itself may leave later waiting blocks.
    if (pendingCascade.isNull()) {
        // Everything up to passLast is done, so the search for waiting blocks resumes just behind
        // it. At the end of the document there is no such block and the cursor stays null: nothing
        // is left to do.
        const QTextBlock next = document()->findBlockByNumber(passLast + 1);
        if (passLast >= 0 && next.isValid())
            pendingCascade = QTextCursor(next);
    }
}

// Colours at once what still waits up to and including last, for callers that need those blocks
// now, and leaves the rest to the timer. Each round gives the first waiting block a real state, so
// the loop ends.
void CppHighlighter::highlightThrough(const QTextBlock &last)
{
    if (!last.isValid())
        return;
    while (!pendingCascade.isNull()) {
        const QTextBlock block = firstWaitingBlock(last.blockNumber());
        if (!block.isValid()) {
            // None up to the last one; later blocks may still wait.
            if (document()->findBlock(pendingCascade.position()).blockNumber() <= last.blockNumber())
                pendingCascade = last.next().isValid() ? QTextCursor(last.next()) : QTextCursor();
            break;
        }
        runPass(block, last.blockNumber());
    }
    if (pendingCascade.isNull())
        cascadeTimer->stop();
    else
        cascadeTimer->start();
}

// Marks the whole document as waiting and colours only the first chunk now. A coloured block's
// state differs from its former -1, and such a change makes the base class go on to the next
// block, so a pass runs on without gaps until its cut.
void CppHighlighter::rehighlightLazily()
{
    QTextDocument *document = this->document();
    if (!document)
        return;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        block.setUserState(-1);
    runPass(document->firstBlock(), 0);
    if (!pendingCascade.isNull())
        cascadeTimer->start();
}

void CppHighlighter::deferBlock()
{
    // The block keeps its colours and brackets until its turn comes; a block
    // that was never coloured has none.
    const QTextBlock block = currentBlock();
    // The base class starts each block with empty formats and applies whatever highlightBlock has
    // set, so the present ranges have to be set again or the block would lose its colours.
    const bool coloured = block.userData() != nullptr;
    if (coloured) {
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            setFormat(range.start, range.length, range.format);
    }
    // Only the first block put off in a pass becomes the waiting start. If it had a real state,
    // the change to -1 makes the base class offer the next block as well, which then takes the
    // branch below.
    if (!passDeferred) {
        setCurrentBlockState(-1);
        if (pendingCascade.isNull() || block.position() < pendingCascade.position()) {
            // The earlier position wins, since an edit may cut its pass above a stretch that is
            // already waiting; the mark must not lie behind a waiting block.
            pendingCascade = QTextCursor(block);
            cascadeTimer->start();
        }
    } else if (coloured && currentBlockState() != -1 && block.position() < editEnd) {
        setCurrentBlockState(-1);
    }
    passDeferred = true;
}

// One timer step: colours a chunk and starts the timer again, so input and painting get their turn
// between the chunks. When nothing waits any more, the marks are dropped and, for Python, the
// imports are collected, as every block has been counted by then.
void CppHighlighter::continueCascade()
{
    const QTextBlock block = firstWaitingBlock(std::numeric_limits<int>::max());
    if (!block.isValid()) {
        pendingCascade = QTextCursor();
        if (python)
            importTimer->start(0);
        return;
    }
    runPass(block, 0);
    cascadeTimer->start();
}

CppHighlighter::~CppHighlighter() = default;

QColor CppHighlighter::commandColour(const QColor &base) const
{
    return colouredCommands ? themedCategoryColor(base, light) : plainCommandColour;
}

QColor CppHighlighter::pick(const char *dark, const char *lightColour) const
{
    return themeColor(dark, lightColour, light);
}

void CppHighlighter::configureLanguage(bool pythonDialect, const QJsonArray &catalogue, bool nxcDialect,
                                       bool catalogueDialect, bool basicDialect)
{
    // Rules are marked stale only on a real difference, because rebuilding them recolours the
    // whole document. Comparing the catalogue by value lets callers pass the same one again
    // cheaply in effect: rebuildRules() then returns at once.
    if (pythonDialect != python || nxcDialect != nxc || catalogueDialect != catalogueCpp || basicDialect != basic
        || catalogue != commands) {
        python = pythonDialect;
        nxc = nxcDialect;
        catalogueCpp = catalogueDialect;
        basic = basicDialect;
        commands = catalogue;
        rulesDirty = true;
    }
    rebuildRules(light);
    if (python)
        scanImports();
}

// Only marks the rules as stale; the new colours show after the next rebuildRules(), which
// configureLanguage() also calls.
void CppHighlighter::setCommandColours(bool coloured, const QColor &plain)
{
    if (coloured == colouredCommands && plain == plainCommandColour)
        return;
    colouredCommands = coloured;
    plainCommandColour = plain;
    rulesDirty = true;
}

// Rules are applied in the order they are added and a later one paints over an earlier one, so
// general patterns go first. The Unicode option makes \b and \d know letters and digits beyond
// ASCII; without it \b would find word edges inside a Cyrillic identifier.
void CppHighlighter::addRule(const QString &pattern, const QColor &colour, QRegularExpression::PatternOptions options)
{
    HighlightRule rule;
    rule.pattern = QRegularExpression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    rule.format.setForeground(colour);
    rules.append(rule);
}

void CppHighlighter::addBasicRules(const QColor &keyword, const QColor &number)
{
    // The space-separated keyword list becomes one alternation, so the list must hold single words
    // without regular expression characters.
    addRule(QStringLiteral("\\b(?:%1)\\b")
                .arg(QString::fromLatin1(basicKeywords).replace(QLatin1Char(' '), QLatin1Char('|'))),
            keyword, QRegularExpression::CaseInsensitiveOption);
    addRule(QStringLiteral("\\b\\d+(?:\\.\\d+)?\\b"), number);
    for (const QJsonValue &value : std::as_const(commands)) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QLatin1String("name")).toString();
        if (!name.isEmpty())
            addRule(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)),
                    commandColour(categoryColor(entry.value(QLatin1String("category")).toString())),
                    QRegularExpression::CaseInsensitiveOption);
    }
}

void CppHighlighter::addNxcRules(const QColor &keyword, const QColor &number, const QColor &constant)
{
    addRule(QStringLiteral("\\b(?:task|repeat|until|while|do|for|if|else|switch|case|default|break|continue|return|"
                           "sub|inline|int|long|float|byte|bool|string|char|short|unsigned|void|const|true|false|"
                           "mutex|start|stop)\\b"),
            keyword);
    for (const QJsonValue &value : std::as_const(commands)) {
        const QJsonObject entry = value.toObject();
        const QJsonValue name = entry.value(QLatin1String("name"));
        const QString text = name.isString() ? name.toString() : entry.value(QLatin1String("id")).toString();
        if (!text.isEmpty())
            addRule(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(text)),
                    commandColour(categoryColor(entry.value(QLatin1String("category")).toString())));
    }
    // Added after the commands, so these names get the constant colour even when the catalogue
    // lists them too.
    addRule(QStringLiteral("\\b(?:OUT_[A-C]+|IN_[1-4]|BTN[A-Z]+|LCD_LINE[1-8])\\b"), constant);
    addRule(QStringLiteral("\\b(?:0[xX][0-9a-fA-F]+|\\d+(?:\\.\\d*)?)\\b"), number);
}

// Python's words and the catalogue's commands, one rule per command colour; also the owners of dotted commands.
void CppHighlighter::addPythonRules(const QColor &keyword, const QColor &number, const QColor &type)
{
    // Paints any name before a parenthesis as a call. It comes first so that the keyword rule can
    // repaint words such as "if" in "if (x)".
    addRule(QStringLiteral("\\b[\\p{L}_][\\p{L}\\p{N}_]*(?=\\s*\\()"), pick("#a5bff1", "#3562a8"));
    addRule(QStringLiteral("\\b(?:False|None|True|and|as|assert|async|await|break|case|class|continue|def|del|"
                           "elif|else|except|finally|for|from|global|if|import|in|is|lambda|match|nonlocal|not|"
                           "or|pass|raise|return|try|while|with|yield)\\b"),
            keyword);
    addRule(QStringLiteral("\\b(?:abs|all|any|bool|dict|enumerate|float|input|int|len|list|max|min|print|range|"
                           "reversed|round|set|sorted|str|sum|tuple|zip)\\b"),
            type);
    QSet<QString> owners;
    QMap<QString, QStringList> groups;
    for (const QJsonValue &value : std::as_const(commands)) {
        const QJsonObject entry = value.toObject();
        const QString name = commandName(entry);
        if (name.isEmpty())
            continue;
        // Commands of one colour share a single pattern, which keeps the number of patterns run on
        // each line near the number of colours instead of the number of commands. The order inside
        // a group does not matter: for "motor.run_for_degrees" the alternative "motor.run" fails
        // at \b, as an underscore follows, and the longer name is tried.
        groups[commandColour(categoryColor(entry.value(QLatin1String("category")).toString())).name()].append(
            QRegularExpression::escape(name));
        // The last dot splits off the command, so "a.b.run" has the owner "a.b". A leading dot
        // would leave an empty owner and is not counted.
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        if (dot > 0)
            owners.insert(name.left(dot));
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        addRule(QStringLiteral("\\b(?:%1)\\b").arg(it.value().join(QLatin1Char('|'))), QColor::fromString(it.key()),
                QRegularExpression::UseUnicodePropertiesOption);
    addRule(QStringLiteral("\\b(?:0[xX][0-9a-fA-F_]+|0[bB][01_]+|0[oO][0-7_]+|\\d[\\d_]*(?:\\.[\\d_]*)?"
                           "(?:[eE][+-]?[\\d_]+)?)[jJ]?\\b"),
            number);
    ownerNames = owners;
    rebuildModulePattern();
}

void CppHighlighter::addCppRules(const QColor &keyword, const QColor &number, const QColor &type,
                                 const QColor &constant)
{
    addRule(QStringLiteral("\\b[A-Za-z_][A-Za-z_0-9]*(?=\\s*\\()"),
            catalogueCpp ? pick("#ffd17a", "#804b00") : pick("#a5bff1", "#3562a8"));
    addRule(QStringLiteral("\\b(?:alignas|alignof|asm|auto|bool|break|case|catch|char|char16_t|char32_t|class|"
                           "const|constexpr|const_cast|continue|decltype|default|delete|do|double|dynamic_cast|"
                           "else|enum|explicit|export|extern|false|float|for|friend|if|inline|int|long|mutable|"
                           "namespace|new|noexcept|nullptr|operator|private|protected|public|register|"
                           "reinterpret_cast|return|short|signed|sizeof|static|static_assert|static_cast|struct|"
                           "switch|template|this|thread_local|throw|true|try|typedef|typeid|typename|union|"
                           "unsigned|using|virtual|void|volatile|wchar_t|while|override|final|task)\\b"),
            keyword);
    // Repeats words from the keyword rule on purpose of order: "int" matches both, and the later
    // rule gives it the type colour.
    addRule(QStringLiteral("\\b(?:bool|char|char16_t|char32_t|double|float|int|long|short|signed|unsigned|void|"
                           "wchar_t)\\b"),
            type);
    if (catalogueCpp) {
        addRule(QStringLiteral("\\b(?:String|boolean|byte|word|size_t|u?int(?:8|16|32|64)_t)\\b"), type);
        addRule(QStringLiteral("\\b(?:HIGH|LOW|INPUT|OUTPUT|INPUT_PULLUP|LED_BUILTIN|CHANGE|RISING|FALLING|"
                               "LSBFIRST|MSBFIRST|A[0-9]+)\\b"),
                pick("#89bdff", "#28599a"));
    } else {
        addEv3Rules(type, constant);
    }
    addRule(QStringLiteral("\\b(?:0[xX][0-9a-fA-F]+|0[bB][01]+|\\d+(?:\\.\\d*)?(?:[eE][+-]?\\d+)?)[uUlLfF]*\\b"),
            number);
    addRule(QStringLiteral("^\\s*#\\s*[A-Za-z_]+"), pick("#89ddff", "#225e85"));
}

// The EV3 library's types, commands (one rule per command colour) and constants.
void CppHighlighter::addEv3Rules(const QColor &type, const QColor &constant)
{
    addRule(QStringLiteral("\\b(?:Task|RGB|RawReflection|HSV|GyroReading|IRBeacon|SharedValue|MotorPort|"
                           "SensorPort|BrickButton|LEDColor|ColorID|ColorSensorMode|ScreenFont|ScreenIcon|"
                           "ScreenSize|string|int64_t)\\b"),
            type);
    addRule(QStringLiteral("\\b(?:Motor|MotorSpeed|MotorDegrees|MotorTime|StopMotor|StopAllMotors|Encoder|"
                           "ResetEncoder|ReadColorLight|ReadAmbientLight|ReadColor|ReadRGB|ReadUltrasonic|"
                           "ReadGyro|ReadGyroRate|ResetGyro|ReadTouch|ReadIR|Wait|Time|Watch|ScreenText|"
                           "ClearScreen|ButtonPressed|SetLED|PlayTone|StartTask|WaitTask|StopTask|"
                           "TaskShouldStop|ConnectRobot|SendMessage|ReadMessage|ReadNumber|ReadBoolean|"
                           "MessageAvailable|MotorBusy|TaskRunning)\\b"),
            colouredCommands ? pick("#82aaff", "#3562a8") : plainCommandColour);
    QMap<QString, QStringList> groups;
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
        // Dotted entries count by the part before the first dot, so several of them can give the
        // same word; the contains() test below keeps it once per colour.
        const QString name = entry.name.section(QLatin1Char('.'), 0, 0);
        // "task" is in the keyword rule above; a command rule added now would paint over that
        // colour.
        if (name == QLatin1String("task"))
            continue;
        QStringList &group = groups[commandColour(entry.color).name()];
        const QString escaped = QRegularExpression::escape(name);
        if (!group.contains(escaped))
            group.append(escaped);
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        addRule(QStringLiteral("\\b(?:%1)\\b").arg(it.value().join(QLatin1Char('|'))), QColor::fromString(it.key()));
    addRule(QStringLiteral("\\b(?:A|B|C|D|S1|S2|S3|S4|Up|Enter|Down|Right|Left|Back|Off|Green|Red|Orange|"
                           "GreenFlash|RedFlash|OrangeFlash|GreenPulse|RedPulse|OrangePulse|Normal|Small|"
                           "Large|Tiny|NoColor|Black|Blue|GreenColor|Yellow|RedColor|White|Brown|Reflected|"
                           "Ambient|Color|ReflectedRaw|RGBRaw)\\b"),
            constant);
    // Stands after the constants, so a name behind a dot is coloured as a member even if it is
    // also a constant, as "Left" in "x.Left".
    addRule(QStringLiteral("(?<=\\.)[A-Za-z_][A-Za-z_0-9]*\\b"), pick("#9bd1dc", "#226478"));
}

// The one place where rules are built. It does nothing while theme and inputs are unchanged;
// whoever changes an input must set rulesDirty first. The flags are tested in the order BASIC,
// NXC, Python, and C++ is what remains.
void CppHighlighter::rebuildRules(bool lightTheme)
{
    if (lightTheme == light && !rulesDirty)
        return;
    light = lightTheme;
    rulesDirty = false;
    rules.clear();
    const QColor keyword = pick("#c792ea", "#8250a8");
    const QColor number = pick("#f78c6c", "#a6411d");
    const QColor type = light ? QColor(QStringLiteral("#007d72")) : QColor(128, 212, 198);
    const QColor constant = pick("#f0ce80", "#875e0e");

    if (basic)
        addBasicRules(keyword, number);
    else if (nxc)
        addNxcRules(keyword, number, constant);
    else if (python)
        addPythonRules(keyword, number, type);
    else
        addCppRules(keyword, number, type, constant);
    rehighlightLazily();
}

// The form of the pattern depends on the language at the time of the call, so the names should be
// set after configureLanguage(). Names are escaped and matched as whole words; an empty list
// leaves an empty pattern, which applyRules skips.
void CppHighlighter::setPortNames(const QStringList &names)
{
    QStringList escaped;
    for (const QString &name : names)
        escaped.append(QRegularExpression::escape(name));
    if (escaped.isEmpty())
        portPattern = QRegularExpression();
    else if (python)
        portPattern = QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_])(?:%1)(?![\\p{L}\\p{N}\\p{M}_])")
                                             .arg(escaped.join(QLatin1Char('|'))),
                                         QRegularExpression::UseUnicodePropertiesOption);
    else
        portPattern = QRegularExpression(QStringLiteral("\\b(?:%1)\\b").arg(escaped.join(QLatin1Char('|'))));
    rehighlightLazily();
}

void CppHighlighter::rebuildModulePattern()
{
    QStringList names = (ownerNames | importedNames).values();
    // Longest first, because the first alternative that fits wins: with "a" ahead of "a.b", the
    // text "a.b.c" would match only "a", which is followed by a dot as well. The alphabetical
    // tie-break gives a fixed order, which the set does not have.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    if (names.isEmpty()) {
        modulePattern = QRegularExpression();
        return;
    }
    for (QString &name : names)
        name = QRegularExpression::escape(name);
    modulePattern = QRegularExpression(
        QStringLiteral("(?<![\\p{L}\\p{N}_.])(?:%1)(?=[ \\t]*\\.)").arg(names.join(QLatin1Char('|'))),
        QRegularExpression::UseUnicodePropertiesOption);
}

void CppHighlighter::scanImports()
{
    if (!python)
        return;
    // Each block keeps the names of its own import statement from its last
    // highlight, and the tally counts them over the blocks that exist.
    QSet<QString> found;
    for (auto it = imports->counts.cbegin(); it != imports->counts.cend(); ++it)
        found.insert(it.key());
    // Ends the circle: a change recolours the document, the finished cascade starts this scan
    // again, and the second time the names are equal.
    if (found == importedNames)
        return;
    importedNames = found;
    rebuildModulePattern();
    rehighlightLazily();
}

// Lists the names that an import statement makes usable before a dot. The line is first reduced by
// analysePythonLine, given the state carried from the line before, and matching runs on the
// resulting code rather than the raw text.
QStringList CppHighlighter::importNamesOf(const QString &text, int previousState)
{
    QStringList found;
    const PythonLineScan scan = analysePythonLine(text, previousState);
    QRegularExpressionMatchIterator statements = pythonImportPattern().globalMatch(scan.code);
    while (statements.hasNext()) {
        const QRegularExpressionMatch statement = statements.next();
        if (statement.capturedStart(2) < 0)
            continue;
        QRegularExpressionMatchIterator names = pythonImportNamePattern().globalMatch(statement.captured(2));
        while (names.hasNext()) {
            const QRegularExpressionMatch name = names.next();
            // With an alias only the alias counts: "import os.path as p" gives "p". Without one,
            // "import os.path" gives "os.path" and "os". An undotted name is listed twice, which
            // the tally stands, since it is counted and released the same number of times.
            if (name.capturedStart(2) >= 0) {
                found.append(name.captured(2));
            } else {
                const QString dotted = name.captured(1);
                found.append(dotted);
                found.append(dotted.section(QLatin1Char('.'), 0, 0));
            }
        }
    }
    return found;
}

// The order of steps sets which colour wins: word rules, then module names, then strings and
// comments from the scanner, then the indentation bands, which change only the background.
void CppHighlighter::highlightBlock(const QString &text)
{
    if (cutsArmed) {
        const int number = currentBlock().blockNumber();
        if (number > cutLimit) {
            deferBlock();
            return;
        }
        passLast = number;
    }
    applyRules(text);
    BracketBlockData *data = startBracketData();
    const QColor stringColour = pick("#c3e88d", "#456b1f");
    const QColor commentColour = pick("#85c990", "#336e43");
    int state = 0;
    if (basic) {
        scanBasic(text, stringColour, commentColour, data);
    } else if (python) {
        // A cheap test that spares most lines the import analysis. The names are counted before
        // storeBlockState replaces the old record, so a name that stays on the line does not drop
        // out of the tally in between.
        if (text.contains(QLatin1String("import"))) {
            data->importNames = importNamesOf(text, previousBlockState());
            data->countImports(imports);
        }
        highlightPythonImports(text);
        state = scanPython(text, stringColour, commentColour, data);
    } else {
        state = scanCFamily(text, stringColour, commentColour, data);
    }
    storeBlockState(state, data);

    for (const IndentRun &run : indentationRuns(text)) {
        // Starts from the format already set at this place, so that a band inside a carried string
        // or comment keeps the text colour.
        QTextCharFormat band = format(run.start);
        band.setBackground(indentBackground(run.level, light));
        setFormat(run.start, run.length, band);
    }
}

// The keyword, number and other rules' colours, then the port names'.
void CppHighlighter::applyRules(const QString &text)
{
    for (const HighlightRule &rule : std::as_const(rules)) {
        QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), rule.format);
        }
    }
    // A default-constructed expression has an empty pattern, which would match at every position
    // with no length, so it is skipped.
    if (!portPattern.pattern().isEmpty()) {
        const QColor port = pick("#f0ce80", "#875e0e");
        QRegularExpressionMatchIterator it = portPattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), port);
        }
    }
}

// The block's record, begun with what the previous block handed on.
BracketBlockData *CppHighlighter::startBracketData()
{
    // highlightBlock hands this record to storeBlockState, where the block takes ownership of it;
    // an early return added between the two would leak it.
    auto *data = new BracketBlockData;
    if (const BracketBlockData *previous = bracketDataOf(currentBlock().previous())) {
        data->openBrackets = previous->openBrackets;
        data->rawStringDelimiter = previous->rawStringDelimiter;
    }
    // The input fields keep what this block was coloured from. storeBlockState of the block above
    // compares them with its new results to see whether this block is out of date.
    data->inputState = scannerState(previousBlockState());
    data->inputBrackets = data->openBrackets;
    data->inputRawDelimiter = data->rawStringDelimiter;
    return data;
}

// The next block is coloured again when what it was coloured from has
// changed: a changed state makes the base class go on, so the toggle bit
// flips when only the brackets changed. The next block's own record
// counts, not this block's old data: lines joined by a deletion hand on
// what the last of them handed on before.
void CppHighlighter::storeBlockState(int state, BracketBlockData *data)
{
    const int current = currentBlockState();
    // Bit 8 is the toggle and is kept from the present state. Example: state 0 stored as 0, and
    // the line gains a "{". The scanner state is still 0, the brackets differ, the toggle flips
    // and 8 is stored; 8 is not 0, so the base class goes on to the next block.
    int toggle = (current < 0 ? 0 : current) & 8;
    const BracketBlockData *old = bracketDataOf(currentBlock());
    const QTextBlock next = currentBlock().next();
    const BracketBlockData *nextData = bracketDataOf(next);
    const bool nextStale =
        next.isValid()
        && (!nextData || nextData->inputState != state || nextData->inputBrackets != data->openBrackets
            || nextData->inputRawDelimiter != data->rawStringDelimiter);
    if (!old || old->openBrackets != data->openBrackets || old->rawStringDelimiter != data->rawStringDelimiter
        || (nextStale && (state | toggle) == current))
        toggle ^= 8;
    setCurrentBlockState(state | toggle);
    // Setting the new record deletes the old one, so old must not be used after this line.
    setCurrentBlockUserData(data);
}

// Colours the block comment, raw string or quoted text carried to `index`
// from the line before; false when the line ends inside it.
bool CppHighlighter::continueCarried(const QString &text, int &index, int &state, const QColor &stringColour,
                                     const QColor &commentColour, BracketBlockData *data)
{
    const int size = int(text.size());
    if (state == StateBlockComment) {
        const int k = int(text.indexOf(QLatin1String("*/"), index));
        if (k < 0) {
            setFormat(index, size - index, commentColour);
            return false;
        }
        // The comment ends inside this line; its two closing characters belong to it, hence k + 2,
        // and scanning goes on behind them.
        setFormat(index, k + 2 - index, commentColour);
        index = k + 2;
        state = StateNormal;
        return true;
    }
    if (state == StateRawString) {
        const int k = int(text.indexOf(data->rawStringDelimiter, index));
        if (k < 0) {
            setFormat(index, size - index, stringColour);
            return false;
        }
        const int end = k + int(data->rawStringDelimiter.size());
        setFormat(index, end - index, stringColour);
        index = end;
        // A closed raw string must leave no delimiter, since the record's delimiter is passed on
        // to the next block and compared there.
        data->rawStringDelimiter.clear();
        state = StateNormal;
        return true;
    }
    const int start = index;
    // For quoted text the result is true in both cases; whether the quote goes on in the next line
    // is told by state alone.
    const QChar quote = quoteForState(state);
    state = skipQuoted(text, index, quote) ? stateForQuote(quote) : StateNormal;
    setFormat(start, index - start, stringColour);
    return true;
}

// Colours the opener of a raw string at `index` (`R"` seen) and starts the
// raw string; steps over the `R` when it opens none.
void CppHighlighter::colourRawOpener(const QString &text, int &index, int &state, const QColor &stringColour,
                                     BracketBlockData *data)
{
    const QRegularExpressionMatch opener = rawOpenerPattern().match(text, index, QRegularExpression::NormalMatch,
                                                                    QRegularExpression::AnchorAtOffsetMatchOption);
    if (opener.hasMatch()) {
        // Builds the exact text that ends the string: R"x( gives )x" and R"( gives )". Until that
        // text is found, brackets and quotes in between are plain string content.
        data->rawStringDelimiter = QLatin1Char(')') + opener.captured(1) + QLatin1Char('"');
        setFormat(index, int(opener.capturedLength()), stringColour);
        index = int(opener.capturedEnd());
        state = StateRawString;
    } else {
        // Only the R is stepped over, so the quote behind it is read next as the start of an
        // ordinary string.
        ++index;
    }
}

int CppHighlighter::scanCFamily(const QString &text, const QColor &stringColour, const QColor &commentColour,
                                BracketBlockData *data)
{
    int state = scannerState(previousBlockState());
    const int size = int(text.size());
    // A backslash at the end of the line carries a line comment into the next one, where it
    // colours the whole line and is tested again.
    const bool continued = text.endsWith(QLatin1Char('\\'));
    if (state == StateLineCommentContinued) {
        setFormat(0, size, commentColour);
        return continued ? StateLineCommentContinued : StateNormal;
    }
    QRegularExpressionMatch include;
    if (catalogueCpp)
        include = includePattern().match(text);
    int index = 0;
    while (index < size) {
        if (state == StateBlockComment || state == StateRawString || state == StateSingleContinued
            || state == StateDoubleContinued) {
            if (!continueCarried(text, index, state, stringColour, commentColour, data))
                break;
            continue;
        }
        const QChar c = text.at(index);
        // The part in angle brackets is painted as a string and skipped in one step, so a "//"
        // inside it does not start a comment.
        if (include.hasMatch() && include.capturedStart(1) == index) {
            setFormat(index, int(include.capturedLength(1)), stringColour);
            index = int(include.capturedEnd(1));
            continue;
        }
        const QChar next = index + 1 < size ? text.at(index + 1) : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            setFormat(index, size - index, commentColour);
            return continued ? StateLineCommentContinued : StateNormal;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int k = int(text.indexOf(QLatin1String("*/"), index + 2));
            if (k < 0) {
                setFormat(index, size - index, commentColour);
                return StateBlockComment;
            }
            setFormat(index, k + 2 - index, commentColour);
            index = k + 2;
            continue;
        }
        if (c == QLatin1Char('R') && next == QLatin1Char('"')) {
            colourRawOpener(text, index, state, stringColour, data);
            continue;
        }
        // Numbers are only stepped over here, their colour comes from the rules. The step is
        // needed for digit separators: the quote in 1'000 would otherwise open a character
        // literal. A digit after a word character, as in "x1", belongs to a name and is passed
        // like other text.
        if (c.isDigit() && c.unicode() < 128 && (index == 0 || !isWordChar(text.at(index - 1)))) {
            const QRegularExpressionMatch number = numberPattern().match(text, index);
            // Moves on by at least one character, so the loop cannot stand still.
            index = std::max(index + 1, number.hasMatch() ? int(number.capturedEnd()) : 0);
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int start = index;
            ++index;
            state = skipQuoted(text, index, c) ? stateForQuote(c) : StateNormal;
            setFormat(start, index - start, stringColour);
            continue;
        }
        highlightBracket(c, index, data);
        ++index;
    }
    // On an empty line the loop does not run, so a quoted text carried in would be handed on
    // unchanged; it ends here instead. Block comments and raw strings do pass through empty lines.
    if (size == 0 && (state == StateSingleContinued || state == StateDoubleContinued))
        return StateNormal;
    return state;
}

int CppHighlighter::scanPython(const QString &text, const QColor &stringColour, const QColor &commentColour,
                               BracketBlockData *data)
{
    int state = scannerState(previousBlockState());
    const int size = int(text.size());
    int index = 0;
    while (index < size) {
        const int start = index;
        if (state == StateTripleSingle || state == StateTripleDouble) {
            const QString closing(3, state == StateTripleSingle ? QLatin1Char('\'') : QLatin1Char('"'));
            while (index < size) {
                if (text.at(index) == QLatin1Char('\\')) {
                    // An escaped character is skipped with its backslash, so \" cannot be part of
                    // the closing quotes. With the backslash at the end of the line index becomes
                    // size + 1, which is why the length below is clamped.
                    index += 2;
                } else if (QStringView(text).mid(index).startsWith(closing)) {
                    index += 3;
                    state = StateNormal;
                    break;
                } else {
                    ++index;
                }
            }
            setFormat(start, std::min(index, size) - start, stringColour);
            continue;
        }
        if (state == StateSingleContinued || state == StateDoubleContinued) {
            const QChar quote = quoteForState(state);
            state = skipQuoted(text, index, quote) ? stateForQuote(quote) : StateNormal;
            setFormat(start, index - start, stringColour);
            continue;
        }
        const QChar c = text.at(index);
        if (c == QLatin1Char('#')) {
            setFormat(index, size - index, commentColour);
            break;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Has to be tested before the single quote: otherwise """ would be read as an empty
            // string followed by the opener of another. Only the three quotes are painted here;
            // the next round colours the content through the triple-quote branch.
            if (QStringView(text).mid(index).startsWith(QString(3, c))) {
                state = c == QLatin1Char('\'') ? StateTripleSingle : StateTripleDouble;
                setFormat(index, 3, stringColour);
                index += 3;
            } else {
                ++index;
                state = skipQuoted(text, index, c) ? stateForQuote(c) : StateNormal;
                setFormat(start, index - start, stringColour);
            }
            continue;
        }
        highlightBracket(c, index, data);
        ++index;
    }
    if (size == 0 && (state == StateSingleContinued || state == StateDoubleContinued))
        return StateNormal;
    return state;
}

void CppHighlighter::scanBasic(const QString &text, const QColor &stringColour, const QColor &commentColour,
                               BracketBlockData *data)
{
    // Brackets are paired within one line in BASIC, so what the line above left open is dropped.
    data->openBrackets.clear();
    QRegularExpressionMatchIterator it = basicPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString matched = match.captured(0);
        const int start = int(match.capturedStart());
        if (matched.startsWith(QLatin1Char('"')))
            setFormat(start, int(matched.size()), stringColour);
        else if (matched.size() == 1 && (openers.contains(matched) || closers.contains(matched)))
            highlightBracket(matched.at(0), start, data);
        else
            setFormat(start, int(matched.size()), commentColour);
    }
}

// Works on the raw text and may colour words inside strings or comments; scanPython runs
// afterwards and paints over those.
void CppHighlighter::highlightPythonImports(const QString &text)
{
    const QColor module = pick("#9cafc9", "#4a5f7a");
    if (!modulePattern.pattern().isEmpty()) {
        QRegularExpressionMatchIterator it = modulePattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), module);
        }
    }
    QRegularExpressionMatchIterator statements = pythonImportPattern().globalMatch(text);
    while (statements.hasNext()) {
        const QRegularExpressionMatch statement = statements.next();
        if (statement.capturedStart(1) >= 0) {
            setFormat(int(statement.capturedStart(1)), int(statement.capturedLength(1)), module);
            continue;
        }
        // The names are matched within the captured list, so their positions count from its start
        // and need this offset to fit the line.
        const int offset = int(statement.capturedStart(2));
        QRegularExpressionMatchIterator names = pythonImportNamePattern().globalMatch(statement.captured(2));
        while (names.hasNext()) {
            const QRegularExpressionMatch name = names.next();
            setFormat(offset + int(name.capturedStart(1)), int(name.capturedLength(1)), module);
            if (name.capturedStart(2) >= 0)
                setFormat(offset + int(name.capturedStart(2)), int(name.capturedLength(2)), module);
        }
    }
}

// Gives both halves of a pair the same colour: an opener uses the depth before it is pushed, a
// closer the depth after the pop. In "(())" the depths are 0, 1, 1, 0; the colours repeat after
// six levels.
void CppHighlighter::highlightBracket(QChar character, int position, BracketBlockData *data)
{
    static const char *const dark[] = {"#f4cf77", "#f0a8e7", "#81dfc4", "#9dcbff", "#c5b5ff", "#f8b49b"};
    static const char *const lightColours[] = {"#795400", "#962371", "#006b56", "#1d5e9e", "#62499b", "#9a4324"};
    const auto depthColour = [this](int depth) { return pick(dark[depth % 6], lightColours[depth % 6]); };
    if (openers.contains(character)) {
        setFormat(position, 1, depthColour(int(data->openBrackets.size())));
        data->openBrackets.append(character);
        data->brackets.append({position, character, false});
        return;
    }
    const int closer = int(closers.indexOf(character));
    if (closer < 0)
        return;
    // A closer that does not fit takes nothing off the stack, so in "( ] )" only the middle one is
    // marked as an error and the last still pairs with the first.
    const bool mismatched = data->openBrackets.isEmpty() || data->openBrackets.back() != openers.at(closer);
    if (mismatched) {
        setFormat(position, 1, pick("#ff8a95", "#a41d3c"));
    } else {
        data->openBrackets.chop(1);
        setFormat(position, 1, depthColour(int(data->openBrackets.size())));
    }
    // The scanners go from left to right, so the list stays sorted by position, which the binary
    // search in bracketAt needs.
    data->brackets.append({position, character, mismatched});
}

// Gives back what countImports added, name by name, and removes a name when its last use is gone,
// so the keys of the tally are the names present in counted blocks. A record that was never
// counted has no tally and does nothing.
BracketBlockData::~BracketBlockData()
{
    if (!tally)
        return;
    for (const QString &name : std::as_const(importNames)) {
        const auto it = tally->counts.find(name);
        if (it != tally->counts.end() && --it.value() <= 0)
            tally->counts.erase(it);
    }
}

// Counts a record at most once. importNames must be complete before the call and unchanged after
// it, or the destructor would release other names than were counted. Holding the shared pointer
// keeps the tally alive for records that outlive the highlighter.
void BracketBlockData::countImports(const std::shared_ptr<ImportTally> &shared)
{
    if (tally || importNames.isEmpty())
        return;
    tally = shared;
    for (const QString &name : std::as_const(importNames))
        ++tally->counts[name];
}

BracketBlockData *bracketDataOf(const QTextBlock &block)
{
    if (!block.isValid())
        return nullptr;
    // The cast gives null for a block without data as well as for data of another type, so callers
    // have one case to test.
    return dynamic_cast<BracketBlockData *>(block.userData());
}

// Answers from the recorded brackets instead of the text, so brackets in strings and comments are
// not reported. A block that has not been coloured yet has no record and gives no result.
std::optional<Bracket> bracketAt(QTextDocument *document, int position)
{
    // The character count includes the final paragraph separator: an empty document has a count of
    // 1, and position 0 is already outside.
    if (!document || position < 0 || position >= document->characterCount() - 1)
        return std::nullopt;
    const QTextBlock block = document->findBlock(position);
    const BracketBlockData *data = bracketDataOf(block);
    if (!data)
        return std::nullopt;
    const int offset = position - block.position();
    const auto it = std::lower_bound(data->brackets.cbegin(), data->brackets.cend(), offset,
                                     [](const Bracket &b, int p) { return b.position < p; });
    // lower_bound gives the first bracket at or behind the offset, so a hit still has to be
    // checked for the exact place.
    if (it == data->brackets.cend() || it->position != offset)
        return std::nullopt;
    return *it;
}

QColor indentBackground(int level, bool light)
{
    static const char *const dark[] = {"#3b2d42", "#423923", "#234236", "#243a50", "#37304d", "#463228"};
    static const char *const lightColours[] = {"#f6dfe9", "#f3e9c9", "#ddefdf", "#dcecf9", "#eae1f8", "#f3e3d6"};
    // The remainder of a negative number is negative in C++; adding 6 brings it back into range,
    // so level -1 gives index 5 and level 7 gives index 1.
    const int index = ((level % 6) + 6) % 6;
    return themeColor(dark[index], lightColours[index], light);
}

} // namespace studio
