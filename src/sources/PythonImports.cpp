/*
 * Finds what a Python program imports and declares, and works out the import lines it still needs
 * for device modules. Searches run on the masked text from scanPythonSource, and the positions
 * found are used in the source itself, so both must line up character by character.
 * addDeviceImports returns the completed program, while ensureSpikeImports handles a snippet about
 * to be inserted and hands back its text, the import lines and their position for the caller to
 * apply. Both skip names that the program already imports or declares by hand, so a user's own
 * variable is not shadowed.
 */
#include "sources/PythonImports.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "projects/ProgramKinds.h"
#include "sources/PythonSource.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

QString lineEndOf(const QString &text)
{
    // One CRLF anywhere makes inserted lines use CRLF.
    return text.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
}

// Turns a backslash and line end into a space, so a list spread over several lines can be split at
// its commas.
QString joinContinuations(QString text)
{
    static const QRegularExpression continuation(u"\\\\\\r?\\n"_s);
    return text.replace(continuation, u" "_s);
}

const QRegularExpression &importPattern()
{
    // Apart from one space at the very start of the text, the keyword must follow a line end
    // directly. An indented import is therefore not matched; it stays in the text and
    // declarationMatch finds it there as a declaration.
    static const QRegularExpression pattern(u"(?:^ ?|\\n)import\\s+("_s + pythonStatementPattern + u")"_s);
    return pattern;
}

const QRegularExpression &fromPattern()
{
    static const QRegularExpression pattern(u"(?:^ ?|\\n)from\\s+[\\w.]+\\s+import\\s+("_s
                                            + pythonStatementOrParenthesisPattern + u")"_s);
    return pattern;
}

QString lastAsPiece(const QString &part)
{
    // The local name of one list item: "Port as P" gives "P", plain "Port" gives "Port".
    static const QRegularExpression as(u"\\s+as\\s+"_s);
    return part.trimmed().split(as).last().trimmed();
}

} // namespace

// Walks the masked text line by line, with open brackets or a trailing backslash joining lines
// into one statement. For "import a", a blank line and "x = 1", importsEnd is 9, just after the
// first line end, and codeStart is 10, where "x" stands. Imports below the first code line are not
// looked at.
PythonImportSection pythonImportSection(const QString &source, const QString &masked)
{
    PythonImportSection section;
    const int n = int(masked.size());
    // A byte order mark stays in front of everything, so both positions come after it.
    int pos = source.startsWith(QChar(0xFEFF)) ? 1 : 0;
    int depth = 0;
    bool continuation = false;
    bool inImport = false;
    bool found = false;
    static const QRegularExpression importStart(u"^(?:import|from)\\s"_s);
    while (pos < n) {
        int lf = int(masked.indexOf(u'\n', pos));
        const int end = lf < 0 ? n : lf + 1;
        const QString line = masked.mid(pos, end - pos).trimmed();
        // Only the start of a statement is classified; inside an open import a line such as "
        // name," would otherwise pass for code and end the section.
        if (depth == 0 && !continuation) {
            inImport = importStart.match(line).hasMatch();
            if (!line.isEmpty() && !inImport) {
                section.codeStart = pos;
                found = true;
                break;
            }
        }
        if (inImport) {
            for (const QChar c : line) {
                if (c == u'(' || c == u'[' || c == u'{')
                    ++depth;
                else if (c == u')' || c == u']' || c == u'}')
                    depth = qMax(0, depth - 1);
            }
            continuation = line.endsWith(u'\\');
            if (depth == 0 && !continuation) {
                section.importsEnd = end;
                inImport = false;
            }
        }
        pos = end;
    }
    if (!found)
        section.codeStart = n;
    // With no completed import, new ones go right before the first code line, which puts them
    // below leading lines that are blank in the masked text.
    if (section.importsEnd == 0 || section.importsEnd > section.codeStart)
        section.importsEnd = section.codeStart;
    return section;
}

// Collects the names that imports bind, not the modules they load: "import a.b" binds "a", "import
// a.b as c" binds "c", and "from m import x as y, z" binds "y" and "z". A star import shows up as
// "*".
QSet<QString> pythonImportedNames(const QString &masked)
{
    QSet<QString> names;
    static const QRegularExpression as(u"\\s+as\\s+"_s);
    auto imports = importPattern().globalMatch(masked);
    while (imports.hasNext()) {
        for (const QString &part : joinContinuations(imports.next().captured(1)).split(u',')) {
            const QStringList pieces = part.trimmed().split(as);
            if (pieces.size() == 1)
                names.insert(pieces.first().section(u'.', 0, 0).trimmed());
            else
                names.insert(pieces.last().trimmed());
        }
    }
    auto froms = fromPattern().globalMatch(masked);
    while (froms.hasNext()) {
        QString list = joinContinuations(froms.next().captured(1));
        list.remove(u'(');
        list.remove(u')');
        for (const QString &part : list.split(u','))
            names.insert(lastAsPiece(part));
    }
    // A trailing comma, as in "(a, b,)", leaves an empty piece.
    names.remove(QString());
    return names;
}

// The result is meant for declaration searches. declarationMatch also accepts "import name", so
// with the imports left in, each imported name would look declared by hand.
QString blankPythonImports(const QString &masked)
{
    static const QRegularExpression pattern(u"(?:^ ?|\\n)(?:from\\s+[\\w.]+\\s+import\\s+"_s
                                            + pythonStatementOrParenthesisPattern + u"|import\\s+"_s
                                            + pythonStatementPattern + u")"_s);
    QString out = masked;
    auto it = pattern.globalMatch(masked);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        blankSourceRange(out, int(m.capturedStart()), int(m.capturedEnd()));
    }
    return out;
}

namespace {

QRegularExpressionMatch declarationMatch(const QString &text, const QString &name)
{
    const QString n = QRegularExpression::escape(name);
    // Matches an assignment at the start of a statement, indented or not, with or without
    // annotation ("arm = 1", "arm: int = 1", "arm += 1"), or the name right after def, class, as,
    // for or import. "arm == 1" is no match because of the lookahead. The name is escaped, and
    // Unicode properties make the word boundary and spaces work for non-Latin names as well.
    const QRegularExpression pattern(
        u"(?:^|[;\\n])\\s*"_s + n
            + u"(?:\\s*:[^=;\\n]+)?\\s*(?:=(?!=)|:=|[+*/%&|^\\-]=)|\\b(?:def|class|as|for|import)\\s+"_s + n
            + u"(?![\\p{L}\\p{N}\\p{M}_])"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text);
}

} // namespace

QString findPythonDeclaration(const QString &text, const QStringList &names)
{
    // Reports the first hit in the order of the names list, not the order of the text. An empty
    // result means that none is declared.
    for (const QString &name : names) {
        const QRegularExpressionMatch m = declarationMatch(text, name);
        if (!m.hasMatch())
            continue;
        const int at = int(text.indexOf(name, m.capturedStart()));
        const int line = int(QStringView(text).left(at).count(u'\n')) + 1;
        return Localization::tr("Имя %1 уже объявлено вручную вне блока портов (строка %2). Измени имя или объявление.")
            .arg(name)
            .arg(line);
    }
    return {};
}

bool isDeclaredByHand(const QString &text, const QString &name)
{
    return declarationMatch(text, name).hasMatch();
}

bool usesPythonAttribute(const QString &text, const QString &name)
{
    // "motor.run" counts as use, while "self.motor.run" and "mymotor.run" do not, since the name
    // may not follow a dot, letter, digit or underscore.
    const QRegularExpression pattern(u"(?<![\\p{L}\\p{N}\\p{M}_.])"_s + QRegularExpression::escape(name) + u"\\s*\\."_s,
                                     QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

// The order of the list is also the order in which addDeviceImports writes its import lines.
QStringList pythonDeviceModules(bool spike)
{
    if (spike)
        return {u"motor"_s,        u"motor_pair"_s, u"runloop"_s, u"color_sensor"_s, u"distance_sensor"_s,
                u"force_sensor"_s, u"color"_s,      u"device"_s,  u"hub"_s,          u"os"_s,
                u"time"_s};
    return {u"dxu"_s,   u"motor"_s,   u"move"_s,     u"servo"_s, u"sensor"_s, u"ai"_s,       u"aicam"_s,
            u"trace"_s, u"display"_s, u"actuator"_s, u"rf"_s,    u"iot"_s,    u"gyro_lib"_s, u"os"_s};
}

// Builds text that fits at the position without joining lines. After "import a" with no line end,
// position 8 gets a line end first, then the new line. Before "x = 1" at position 0 the suffix
// adds a blank line between imports and code.
QString importInsertionText(const QString &source, int position, const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    const QString e = lineEndOf(source);
    QString prefix;
    // A position right after the byte order mark is already the start of a line.
    if (position > 0 && source.at(position - 1) != u'\n' && source.at(position - 1) != QChar(0xFEFF))
        prefix = e;
    int lf = int(source.indexOf(u'\n', position));
    if (lf < 0)
        lf = int(source.size());
    const QString suffix = QStringView(source).mid(position, lf - position).trimmed().isEmpty() ? QString() : e;
    return prefix + lines.join(e) + e + suffix;
}

QString addDeviceImports(const QString &source, const QJsonObject &robot, bool forcePortImport)
{
    const QString masked = scanPythonSource(source).masked;
    const QString withoutImports = blankPythonImports(masked);
    const QSet<QString> imported = pythonImportedNames(masked);
    const bool spike = robotController(robot) == Controller::Spike;
    QStringList lines;
    // A name declared by hand is left alone even if it matches a device module, since an import
    // could replace the user's object.
    const auto missing = [&](const QString &name) {
        return !imported.contains(name) && !isDeclaredByHand(withoutImports, name);
    };
    if (usesPybricks(robot)) {
        // forcePortImport asks for Port although the text does not use it yet, for instance when a
        // port block is still to be written. A name already imported or declared is still skipped.
        if ((forcePortImport || usesPythonAttribute(masked, u"Port"_s)) && missing(u"Port"_s))
            lines.append(u"from pybricks.parameters import Port"_s);
    } else {
        for (const QString &module : pythonDeviceModules(spike))
            if (usesPythonAttribute(masked, module) && missing(module))
                lines.append(u"import "_s + module);
        if (spike) {
            for (const QString &name : spikeHubImportNames)
                if ((usesPythonAttribute(masked, name) || (name == u"port" && forcePortImport)) && missing(name))
                    lines.append(u"from hub import "_s + name);
        }
    }
    if (lines.isEmpty())
        return source;
    const int at = pythonImportSection(source, masked).importsEnd;
    QString text = source;
    text.insert(at, importInsertionText(source, at, lines));
    return text;
}

namespace {

// The snippet's import statements that name what the program neither imports nor declares.
QStringList missingStatements(const QStringList &imports, const QSet<QString> &imported, const QString &withoutImports)
{
    QStringList lines;
    for (const QString &statement : imports) {
        // Takes the last word as the bound name, so each statement should bind one name: "from m
        // import Motor as M" is checked as "M".
        const QString name = statement.trimmed().section(u' ', -1);
        if (!name.isEmpty() && !imported.contains(name) && !isDeclaredByHand(withoutImports, name)
            && !lines.contains(statement))
            lines.append(statement);
    }
    return lines;
}

// The local names the program's imports give: module → local name, and
// module → member → local name ("*" for a star import).
struct ImportedLocals
{
    QHash<QString, QString> modules;
    QHash<QString, QHash<QString, QString>> members;
};

// Maps "import motor as m" to motor → m and "from motor import run as go" to motor → run → go. A
// later import of the same name replaces the earlier one, as in Python. Dotted modules match
// neither pattern and are left out.
ImportedLocals importedLocals(const QString &head)
{
    static const QRegularExpression item(
        u"^\\s*([A-Za-z_][A-Za-z_0-9]*)(?:\\s+as\\s+([A-Za-z_][A-Za-z_0-9]*))?\\s*$"_s);
    ImportedLocals locals;
    auto importsIt = importPattern().globalMatch(head);
    while (importsIt.hasNext()) {
        for (const QString &part : joinContinuations(importsIt.next().captured(1)).split(u',')) {
            const QRegularExpressionMatch m = item.match(part);
            if (m.hasMatch())
                locals.modules.insert(m.captured(1), m.captured(2).isEmpty() ? m.captured(1) : m.captured(2));
        }
    }
    static const QRegularExpression from(u"(?:^ ?|\\n)from\\s+([A-Za-z_][A-Za-z_0-9]*)\\s+import\\s+("_s
                                         + pythonStatementOrParenthesisPattern + u")"_s);
    auto fromIt = from.globalMatch(head);
    while (fromIt.hasNext()) {
        const QRegularExpressionMatch fm = fromIt.next();
        QString list = joinContinuations(fm.captured(2));
        list.remove(u'(');
        list.remove(u')');
        for (const QString &part : list.split(u',')) {
            if (part.trimmed() == u"*") {
                locals.members[fm.captured(1)].insert(u"*"_s, u"*"_s);
                continue;
            }
            const QRegularExpressionMatch m = item.match(part);
            if (m.hasMatch())
                locals.members[fm.captured(1)].insert(m.captured(1),
                                                      m.captured(2).isEmpty() ? m.captured(1) : m.captured(2));
        }
    }
    return locals;
}

// What the program already has for the snippet's device accesses.
struct ProgramNames
{
    bool spike = false;
    QStringList modules;
    QSet<QString> imported;
    QString withoutImports;
    ImportedLocals locals;
};

// The snippet's `module.member` accesses written with the program's local
// names; imports for modules it has no name for go into `lines`.
QString localiseDeviceAccesses(const QString &snippet, const ProgramNames &program, QStringList &lines)
{
    struct Replacement
    {
        int start;
        int length;
        QString text;
    };
    QList<Replacement> replacements;
    // Searches the masked snippet but records offsets for the real one. The lookbehind keeps out
    // attributes of other objects such as "self.motor.run".
    static const QRegularExpression access(u"(?<![\\w.])([A-Za-z_]\\w*)\\s*\\.\\s*([A-Za-z_]\\w*)"_s);
    auto it = access.globalMatch(scanPythonSource(snippet).masked);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString x = m.captured(1);
        const QString y = m.captured(2);
        const bool hubModule = program.spike && spikeHubImportNames.contains(x);
        if (!program.modules.contains(x) && !hubModule)
            continue;
        // Names in spikeHubImportNames are members of hub, so their local name comes from "from
        // hub import ..."; the others come from plain imports.
        const QString local =
            hubModule ? program.locals.members.value(u"hub"_s).value(x) : program.locals.modules.value(x);
        QString direct = program.locals.members.value(x).value(y);
        if (direct.isEmpty() && program.locals.members.value(x).contains(u"*"_s))
            direct = y;
        // The program has the member but not the module: with "from motor import run as go", the
        // whole "motor.run" becomes "go". A star import keeps the member's own name.
        if (local.isEmpty() && !direct.isEmpty()) {
            replacements.append({int(m.capturedStart()), int(m.capturedLength()), direct});
        } else if (local.isEmpty()) {
            const QString line = hubModule ? u"from hub import "_s + x : u"import "_s + x;
            // No local name of either kind: the snippet stays as written and the module is
            // imported once, unless its name is already taken in the program.
            if (!program.imported.contains(x) && !isDeclaredByHand(program.withoutImports, x) && !lines.contains(line))
                lines.append(line);
        } else if (local != x) {
            // The module has an alias, so just the module word changes: with "import motor as m",
            // "motor.run" becomes "m.run".
            replacements.append({int(m.capturedStart(1)), int(m.capturedLength(1)), local});
        }
    }
    QString text = snippet;
    // Applied from the last to the first, because a replacement of another length would shift the
    // offsets of those after it.
    for (auto r = replacements.crbegin(); r != replacements.crend(); ++r)
        text.replace(r->start, r->length, r->text);
    return text;
}

} // namespace

SnippetImports ensureSpikeImports(const QString &program, const QJsonObject &robot, const QString &snippet,
                                  const QStringList &imports)
{
    const QString masked = scanPythonSource(program).masked;
    const PythonImportSection section = pythonImportSection(program, masked);
    // Only the import section at the top counts as imported. Imports matched further down are
    // blanked from withoutImports too, so the snippet's modules are then imported at the top as
    // well.
    const QString head = masked.left(section.importsEnd);
    ProgramNames names;
    names.imported = pythonImportedNames(head);
    names.withoutImports = blankPythonImports(masked);
    names.spike = robotController(robot) == Controller::Spike;
    names.modules = pythonDeviceModules(names.spike);
    SnippetImports result{snippet, section.importsEnd, {}};
    // With Pybricks the snippet stays unchanged and its own import list is filtered. Otherwise
    // that list is not used: the lines come from the module accesses found in the snippet.
    if (usesPybricks(robot)) {
        const QStringList lines = missingStatements(imports, names.imported, names.withoutImports);
        result.importText = importInsertionText(program, section.importsEnd, lines);
        return result;
    }
    names.locals = importedLocals(head);
    QStringList lines;
    result.snippet = localiseDeviceAccesses(snippet, names, lines);
    // The position refers to the program as passed in, so the import text has to be inserted there
    // before other edits move it.
    result.importText = importInsertionText(program, section.importsEnd, lines);
    return result;
}

} // namespace studio
