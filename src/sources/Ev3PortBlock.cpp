/*
 * Maintains a generated block of named motor and sensor port constants in C++ source, and reads
 * the names back from it. scanCppTokens locates the marker comments and makes a masked copy of
 * equal length with comments and literals blanked, so an offset means the same place in both
 * texts. Writing validates the names, blanks the old block in the masked copy, searches the rest
 * for clashing macros and declarations, and then splices in the new block. Problems are returned
 * as message strings, where empty means success.
 */
#include "sources/Ev3PortBlock.h"

#include "core/Localization.h"
#include "devices/PortNames.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

const QString kBegin = u"// <PELLAMY-PORTS>"_s;
const QString kEnd = u"// </PELLAMY-PORTS>"_s;
const QString kGuard = u"PELLAMY_PORT_DECLARATIONS"_s;
// These tags tell who owns the block's names. The reader and writer look for the program tag, and
// a robot-level write leaves a block that carries it alone.
const QString kProgramTag = u"// Kelvaris: program ports"_s;
const QString kRobotTag = u"// Имена из окна «Устройства и порты»."_s;

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentifierChar(QChar c)
{
    return isIdentifierStart(c) || c.isDigit();
}

bool startsWithIdentifier(QStringView token)
{
    return !token.isEmpty() && isIdentifierStart(token.at(0));
}

int lineStartOf(const QString &source, int index)
{
    // The guard for index 0 matters: lastIndexOf would take -1 as "start from the last character".
    // A byte order mark is not counted as part of the first line, so replacing a block there keeps
    // it.
    const int lf = index > 0 ? int(source.lastIndexOf(u'\n', index - 1)) : -1;
    if (lf >= 0)
        return lf + 1;
    return source.startsWith(QChar(0xFEFF)) ? 1 : 0;
}

// The scan of one literal opened by a quote at `i`; returns the index past it.
int skipQuoted(const QString &s, int i)
{
    const QChar quote = s.at(i);
    ++i;
    while (i < s.size()) {
        if (s.at(i) == u'\\') {
            // An escape skips two characters, so an escaped quote does not close the literal. The
            // clamp covers a backslash that is the last character.
            i = qMin(int(s.size()), i + 2);
            continue;
        }
        const QChar c = s.at(i++);
        if (c == quote)
            break;
    }
    return i;
}

// The end of a raw string at `i`, or -1 when there is none here.
int skipRawString(const QString &s, int i)
{
    const QChar first = s.at(i);
    if (first != u'u' && first != u'U' && first != u'L' && first != u'R')
        return -1;
    static const QString prefixes[] = {u"u8R\""_s, u"uR\""_s, u"UR\""_s, u"LR\""_s, u"R\""_s};
    for (const QString &prefix : prefixes) {
        if (!QStringView(s).mid(i).startsWith(prefix))
            continue;
        const int open = int(s.indexOf(u'(', i + prefix.size()));
        // C++ allows at most 16 delimiter characters; with more, or without a parenthesis, this is
        // not treated as a raw string.
        if (open < 0 || open - (i + prefix.size()) > 16)
            return -1;
        // The closing sequence repeats the delimiter. For R"ab(x)ab" the parenthesis is at 4, the
        // closer )ab" is found at 6 and the result is 10. An unclosed raw string extends to the
        // end of the text.
        const QString close = u')' + s.mid(i + prefix.size(), open - i - int(prefix.size())) + u'"';
        const int at = int(s.indexOf(close, open + 1));
        return at < 0 ? int(s.size()) : at + int(close.size());
    }
    return -1;
}

// Tells whether the line continues on the next one; a carriage return after the backslash is
// tolerated.
bool endsWithBackslash(const QString &line)
{
    QStringView v(line);
    if (v.endsWith(u'\r'))
        v.chop(1);
    return v.endsWith(u'\\');
}

} // namespace

QString ev3PortBlockBegin()
{
    return kBegin;
}
QString ev3PortBlockEnd()
{
    return kEnd;
}
QString programPortsTag()
{
    return kProgramTag;
}

// Line breaks survive and the length is unchanged, which keeps offsets and line numbers valid in
// the blanked text. Bounds outside the text are clamped.
void blankSourceRange(QString &text, int begin, int end)
{
    begin = qMax(0, begin);
    end = qMin(int(text.size()), end);
    for (int i = begin; i < end; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            text[i] = u' ';
    }
}

CppScan scanCppTokens(const QString &source)
{
    CppScan scan;
    scan.masked = source;
    const QString &s = source;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const int start = i;
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        if (c == u'/' && next == u'/') {
            // A backslash before the line break, with or without a carriage return between,
            // carries a line comment onto the next line. The end stops before the line feed but
            // takes in a carriage return.
            int end = i + 2;
            while (end < n) {
                if (s.at(end) == u'\n') {
                    int k = end - 1;
                    if (k >= start && s.at(k) == u'\r')
                        --k;
                    if (!(k >= start && s.at(k) == u'\\'))
                        break;
                }
                ++end;
            }
            const QString comment = s.mid(start, end - start).trimmed();
            if (comment == kBegin || comment == kEnd) {
                // A marker counts only if nothing but whitespace stands before it on its line. Its
                // range then starts at the line start, so indentation is replaced along with the
                // block.
                const int lineStart = lineStartOf(s, start);
                if (QStringView(s).mid(lineStart, start - lineStart).trimmed().isEmpty())
                    scan.markers.append({lineStart, end, comment == kBegin});
            }
            blankSourceRange(scan.masked, start, end);
            i = end;
            continue;
        }
        if (c == u'/' && next == u'*') {
            const int close = int(s.indexOf(u"*/"_s, start + 2));
            const int end = close < 0 ? n : close + 2;
            blankSourceRange(scan.masked, start, end);
            i = end;
            continue;
        }
        // Has to come before the quote and identifier cases: otherwise R would be read as a name
        // and the literal would end at its first inner quote.
        const int raw = skipRawString(s, i);
        if (raw >= 0) {
            blankSourceRange(scan.masked, start, raw);
            i = raw;
            continue;
        }
        // Numbers are consumed whole so that the digit separator in 1'000 does not open a
        // character literal.
        if (c.isDigit()) {
            ++i;
            while (i < n && (isIdentifierChar(s.at(i)) || s.at(i) == u'.' || s.at(i) == u'\''))
                ++i;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            i = skipQuoted(s, i);
            blankSourceRange(scan.masked, start, i);
            continue;
        }
        if (isIdentifierStart(c)) {
            // Taking the whole identifier keeps a trailing R, as in FOUR"x", from being seen as a
            // raw string prefix.
            ++i;
            while (i < n && isIdentifierChar(s.at(i)))
                ++i;
            continue;
        }
        ++i;
    }
    return scan;
}

namespace {

// Returns the message for a #define or #undef that takes a port name or the guard; blanks every directive
// out of text.
QString checkDirectives(QString &text, const QSet<QString> &names)
{
    // Runs on text whose comments and literals are already blanked. It stops at the first clash,
    // leaving later directives in place, which does no harm as the caller then returns the
    // message.
    static const QRegularExpression directive(u"^\\s*#\\s*(define|undef)\\s+([A-Za-z_][A-Za-z_0-9]*)"_s);
    int pos = 0;
    while (pos < text.size()) {
        int lineEnd = int(text.indexOf(u'\n', pos));
        if (lineEnd < 0)
            lineEnd = int(text.size());
        if (QStringView(text).mid(pos, lineEnd - pos).trimmed().startsWith(u'#')) {
            int end = lineEnd;
            int current = pos;
            // Extends the range over continuation lines; current is the start of the last physical
            // line, the one tested for a backslash.
            while (end < text.size() && endsWithBackslash(text.mid(current, end - current))) {
                current = end + 1;
                const int more = int(text.indexOf(u'\n', current));
                end = more < 0 ? int(text.size()) : more;
            }
            QString body = text.mid(pos, end - pos);
            // Joining the continued lines lets the pattern see a name that stands on a later line
            // than its #define.
            body.remove(u"\\\r\n"_s);
            body.remove(u"\\\n"_s);
            const QRegularExpressionMatch m = directive.match(body);
            if (m.hasMatch()) {
                const QString word = m.captured(1);
                const QString name = m.captured(2);
                // The guard may be neither defined nor undefined elsewhere, as either would upset
                // the block's #ifndef. For port names only #define is refused.
                if (name == kGuard || (word == u"define"_s && names.contains(name)))
                    return Localization::tr(
                               "Имя %1 уже используется директивой #%2 вне блока портов. Измени имя или директиву "
                               "вручную.")
                        .arg(name, word);
            }
            // Macro bodies may hold unbalanced braces or parentheses, which would mislead the
            // later token scan.
            blankSourceRange(text, pos, end);
            lineEnd = end;
        }
        pos = lineEnd + 1;
    }
    return {};
}

// A view into the tokenized text plus its offset there, from which the reported line number is
// counted.
struct Token
{
    QStringView text;
    int start;
};

// Identifiers, "::" and single characters; text must outlive the views.
QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    tokens.reserve(text.size() / 4 + 16);
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QChar(0xFEFF)) {
            ++i;
            continue;
        }
        int end = i + 1;
        // Digits count too, so a number such as 12 is one token.
        if (isIdentifierChar(c)) {
            while (end < text.size() && isIdentifierChar(text.at(end)))
                ++end;
        } else if (c == u':' && end < text.size() && text.at(end) == u':') {
            ++end;
        }
        tokens.append({QStringView(text).mid(i, end - i), i});
        i = end;
    }
    return tokens;
}

// Follows braces, parentheses and template brackets over the tokens, so that a name at a token can be told
// declared or merely used.
struct DeclarationScan
{
    // What an open brace means for the names inside it. Braces of functions, classes and
    // namespaces have both flags false, and so hide their contents from the file scope checks.
    struct Brace
    {
        bool externBlock;
        bool unscopedEnum;
    };

    const QList<Token> &tokens;
    QList<Brace> stack;
    int paren = 0;
    int angle = 0;
    // True while an initializer is read at file scope, where names are uses and not declarations;
    // a comma or the closing semicolon ends it.
    bool afterEquals = false;
    // Index of the first token of the current file scope statement, used to recognise "using",
    // "extern" and "enum" statements.
    int statementStart = 0;

    bool fileScope() const
    {
        for (const Brace &b : stack)
            if (!b.externBlock)
                return false;
        return true;
    }

    // Out-of-range indexes give an empty view, so neighbours can be inspected at both ends of the
    // list without further checks.
    QStringView tokenAt(int k) const { return k >= 0 && k < tokens.size() ? tokens.at(k).text : QStringView(); }

    bool declares(int i, bool atFile) const;
    void step(int i, bool atFile);
    void openBrace(int i, bool atFile);
};

// Judges token i from its neighbours and the state left by the tokens before it, so it must be
// called before step(i).
bool DeclarationScan::declares(int i, bool atFile) const
{
    // These words can stand before a name in an expression, so unlike a type name they do not make
    // it a declaration.
    static const QSet<QString> operatorWords = {u"and"_s,    u"or"_s,    u"xor"_s,      u"not"_s,   u"bitand"_s,
                                                u"bitor"_s,  u"compl"_s, u"and_eq"_s,   u"or_eq"_s, u"xor_eq"_s,
                                                u"return"_s, u"throw"_s, u"co_return"_s};
    static const QSet<QString> notDeclarators = {u"static_assert"_s, u"decltype"_s, u"sizeof"_s,  u"alignof"_s,
                                                 u"noexcept"_s,      u"typeid"_s,   u"requires"_s};
    static const QSet<QString> declarationFollowers = {u"="_s, u";"_s, u"{"_s, u"("_s, u"["_s, u","_s};

    const QStringView p = tokenAt(i - 1);
    const QStringView x = tokenAt(i + 1);
    // Handles parenthesised declarators. In "int (arm)" the type is two tokens back, in "int
    // (*arm)" three. Words such as sizeof have the same shape but only use the name, hence the
    // exclusion list.
    if (atFile && !afterEquals && paren == 1 && angle == 0 && x == u")"_s) {
        int typeIndex = -1;
        if (p == u"("_s)
            typeIndex = i - 2;
        else if ((p == u"*"_s || p == u"&"_s) && tokenAt(i - 2) == u"("_s)
            typeIndex = i - 3;
        const QStringView type = tokenAt(typeIndex);
        if (typeIndex >= 0 && startsWithIdentifier(type) && !notDeclarators.contains(type.toString()))
            return true;
    }
    // Does not ask for angle to be 0: in "int a = n < 3, arm = 2;" the less-than sign was counted
    // as a template bracket, so angle is still 1 when arm is reached.
    if (atFile && paren == 0 && p == u","_s && x == u"="_s)
        return true;
    if (paren > 0 || angle > 0)
        return false;
    // Enumerators of an unscoped enum land in the surrounding scope. In "enum Color { red, arm }"
    // arm follows a comma and is reported.
    if (!stack.isEmpty() && stack.last().unscopedEnum && (p == u"{"_s || p == u","_s))
        return true;
    if (atFile && !afterEquals && declarationFollowers.contains(x.toString())) {
        // Needed for "using ns::arm;", where the token before the name is "::" and fits none of
        // the other conditions.
        const bool usingDeclaration = tokenAt(statementStart) == u"using"_s
                                      && (statementStart + 1 >= i || tokenAt(statementStart + 1) != u"namespace"_s);
        return (startsWithIdentifier(p) && !operatorWords.contains(p.toString())) || p == u"*"_s || p == u"&"_s
               || p == u">"_s || p == u"]"_s || p == u","_s || usingDeclaration;
    }
    return false;
}

void DeclarationScan::step(int i, bool atFile)
{
    // Moves the state past token i. Braces inside parentheses are ignored on both opening and
    // closing, so the stack stays paired.
    const QStringView t = tokens.at(i).text;
    const QStringView p = tokenAt(i - 1);
    if (t == u"("_s) {
        ++paren;
    } else if (t == u")"_s) {
        // Held at 0 so that a stray closing parenthesis cannot make the depth negative.
        paren = qMax(0, paren - 1);
    } else if (t == u";"_s && atFile && paren == 0) {
        statementStart = i + 1;
        afterEquals = false;
        // Discards a less-than sign that was taken for a template bracket, so it cannot affect the
        // next statement.
        angle = 0;
    } else if (t == u"<"_s && paren == 0 && (angle > 0 || startsWithIdentifier(p))) {
        ++angle;
    } else if (t == u">"_s && angle > 0) {
        // tokenize yields ">>" as two tokens, so nested templates close one level at a time.
        --angle;
    } else if (t == u"{"_s && paren == 0) {
        openBrace(i, atFile);
    } else if (t == u"}"_s && paren == 0) {
        if (!stack.isEmpty())
            stack.removeLast();
        // A function body ends without a semicolon, so its closing brace has to start the next
        // statement.
        if (fileScope()) {
            statementStart = i + 1;
            afterEquals = false;
            angle = 0;
        }
    } else if (atFile && paren == 0 && angle == 0) {
        if (t == u"="_s)
            afterEquals = true;
        else if (t == u","_s)
            afterEquals = false;
    }
}

// An "extern" block keeps file scope; an unscoped enum's body declares its enumerators.
void DeclarationScan::openBrace(int i, bool atFile)
{
    Brace brace{false, false};
    if (atFile) {
        // In extern "C" { the literal has already been blanked, so the brace is the token right
        // after extern.
        brace.externBlock = i == statementStart + 1 && tokenAt(statementStart) == u"extern"_s;
        int lastEnum = -1;
        for (int k = statementStart; k < i; ++k)
            if (tokens.at(k).text == u"enum"_s)
                lastEnum = k;
        if (lastEnum >= 0 && lastEnum + 1 < i) {
            // In "enum Color {" the next word is a name and the enum is unscoped; "class" or
            // "struct" there makes it scoped, and its enumerators cannot clash.
            const QStringView after = tokens.at(lastEnum + 1).text;
            brace.unscopedEnum = after != u"class"_s && after != u"struct"_s;
        }
    }
    stack.append(brace);
    if (brace.externBlock) {
        statementStart = i + 1;
        afterEquals = false;
    }
}

} // namespace

QString checkPortNameCollisions(QString text, const QSet<QString> &names)
{
    // Replaced with a space, not removed, to keep offsets. Left in place, it would hide a
    // directive on the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text[0] = u' ';
    // Comes before tokenizing because it also blanks the directives in text.
    const QString directiveError = checkDirectives(text, names);
    if (!directiveError.isEmpty())
        return directiveError;

    // The tokens are views into text, which must not be changed from here on.
    const QList<Token> tokens = tokenize(text);
    QSet<QStringView> nameViews;
    for (const QString &name : names)
        nameViews.insert(QStringView(name));
    DeclarationScan scan{tokens, {}};
    for (int i = 0; i < tokens.size(); ++i) {
        // Taken before step, so a brace token is handled with the scope that encloses it.
        const bool atFile = scan.fileScope();
        if (nameViews.contains(tokens.at(i).text) && scan.declares(i, atFile)) {
            // Blanking kept the line breaks, so counting them gives the line number of the
            // original source.
            const int line = int(QStringView(text).left(tokens.at(i).start).count(u'\n')) + 1;
            return Localization::
                tr("Имя %1 уже объявлено вручную вне блока портов (строка %2). Измени имя в настройках портов или ручное объявление.")
                    .arg(tokens.at(i).text.toString())
                    .arg(line);
        }
        scan.step(i, atFile);
    }
    return {};
}

QString ev3PortDeclarationsHeader(const QJsonObject &robot, QString *error)
{
    // An invalid configuration gives an empty header; the message is handed over only if the
    // caller passed a pointer.
    const QString message = validateNamedPorts(robot);
    if (error)
        *error = message;
    if (!message.isEmpty())
        return {};
    QString header = u"#include \"ev3.h\"\n#ifndef PELLAMY_PORT_DECLARATIONS\n#define PELLAMY_PORT_DECLARATIONS\n"_s;
    const QMap<QString, QString> ports = namedPorts(robot);
    // QMap iterates in name order, so the same ports give the same text and an unchanged block is
    // not reported as a change. A name arm on port B becomes "inline constexpr MotorPort arm =
    // B;".
    for (auto it = ports.begin(); it != ports.end(); ++it) {
        const QString kind = it.value().startsWith(u'S') ? u"SensorPort "_s : u"MotorPort "_s;
        header += u"inline constexpr "_s + kind + it.key() + u" = "_s + it.value() + u";\n"_s;
    }
    header += u"#endif // PELLAMY_PORT_DECLARATIONS\n"_s;
    return header;
}

QJsonObject parseEv3PortBlock(const QString &source, bool programPortsOnly)
{
    const CppScan scan = scanCppTokens(source);
    // Exactly one opening marker followed by one closing marker is accepted; anything else reads
    // as no block.
    if (scan.markers.size() != 2 || !scan.markers.at(0).opening || scan.markers.at(1).opening)
        return {};
    const int begin = scan.markers.at(0).lineStart;
    const int end = scan.markers.at(1).end;
    // The tag is a comment, so it has to be sought in the source; the masked copy no longer
    // contains it.
    if (programPortsOnly && !QStringView(source).mid(begin, end - begin).contains(kProgramTag))
        return {};
    static const QRegularExpression declaration(
        u"\\bconstexpr\\s+(?:MotorPort|SensorPort)\\s+(\\w+)\\s*=\\s*([A-D]|S[1-4])\\s*;"_s);
    QJsonObject motors;
    QJsonObject sensors;
    // Matching the masked text skips declarations that are commented out.
    auto it = declaration.globalMatch(scan.masked.mid(begin, end - begin));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString port = m.captured(2);
        // Sensor ports are keyed by number alone, so S3 is stored under "3", while motor ports
        // keep their letter.
        if (port.startsWith(u'S'))
            sensors.insert(port.mid(1), m.captured(1));
        else
            motors.insert(port, m.captured(1));
    }
    // A valid block without declarations still returns both keys, so the result is not empty and
    // differs from "no block".
    return QJsonObject{{u"motorNames"_s, motors}, {u"sensorNames"_s, sensors}};
}

QJsonObject mergeSourcePortNames(const QString &source, const QJsonObject &robot)
{
    const QJsonObject block = parseEv3PortBlock(source, true);
    // An empty object means there is no program-owned block, and the robot keeps its own names.
    if (block.isEmpty())
        return robot;
    QJsonObject merged = robot;
    merged.insert(u"motorNames"_s, block.value(u"motorNames"_s));
    QJsonObject sensors = block.value(u"sensorNames"_s).toObject();
    // Sensors the block does not name get an explicit empty string, so all four keys are present
    // in the merged result.
    for (const QString &key : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        if (!sensors.contains(key))
            sensors.insert(key, QString());
    merged.insert(u"sensorNames"_s, sensors);
    return merged;
}

PortEdit writeEv3PortBlock(const QString &source, const QJsonObject &robot, bool programPorts)
{
    // Starts as the unchanged source, so each early return leaves the program text as it was.
    PortEdit edit{source, {}, false};
    const CppScan scan = scanCppTokens(source);
    int begin = -1;
    int end = -1;
    if (!scan.markers.isEmpty()) {
        if (scan.markers.size() != 2 || !scan.markers.at(0).opening || scan.markers.at(1).opening) {
            edit.error = Localization::tr(
                "Блок именованных портов повреждён или повторяется. Проверь парные комментарии <PELLAMY-PORTS> и </PELLAMY-PORTS>.");
            return edit;
        }
        begin = scan.markers.at(0).lineStart;
        end = scan.markers.at(1).end;
        if (!programPorts && QStringView(source).mid(begin, end - begin).contains(kProgramTag))
            return edit;
        // Takes in the end marker's line feed and one blank line after it. The new block ends with
        // both, so without this each rewrite would add another blank line.
        if (end < source.size() && source.at(end) == u'\n')
            ++end;
        if (QStringView(source).mid(end, 2) == u"\r\n"_s)
            end += 2;
        else if (end < source.size() && source.at(end) == u'\n')
            ++end;
    }
    const QString header = ev3PortDeclarationsHeader(robot, &edit.error);
    if (!edit.error.isEmpty())
        return edit;
    // The old block's own constants would otherwise be reported as clashes with the names about to
    // be written.
    QString masked = scan.masked;
    if (begin >= 0)
        blankSourceRange(masked, begin, end);
    const QMap<QString, QString> ports = namedPorts(robot);
    const QStringList nameList = ports.keys();
    edit.error = checkPortNameCollisions(masked, QSet<QString>(nameList.begin(), nameList.end()));
    if (!edit.error.isEmpty())
        return edit;
    // Without names a robot-level write removes the block, or adds none. A program-level write
    // still produces a tagged block without constants, which mergeSourcePortNames reads as "no
    // names".
    if (ports.isEmpty() && !programPorts) {
        if (begin >= 0)
            edit.text.remove(begin, end - begin);
    } else {
        QString block = kBegin + u'\n' + (programPorts ? kProgramTag : kRobotTag) + u'\n' + header + kEnd + u"\n\n"_s;
        // The block is built with bare line feeds, so the conversion cannot double a carriage
        // return. One CRLF in the source is enough to select this style.
        if (source.contains(u"\r\n"_s))
            block.replace(u'\n', u"\r\n"_s);
        // A new block goes to the top of the text, but after a byte order mark, which has to stay
        // the first character.
        if (begin >= 0)
            edit.text.replace(begin, end - begin, block);
        else
            edit.text.insert(source.startsWith(QChar(0xFEFF)) ? 1 : 0, block);
    }
    edit.changed = edit.text != source;
    return edit;
}

} // namespace studio
