/*
 * Turns EV3 source containing "task name() { ... }" declarations into plain C++ functions and puts
 * a cancellation check into the loops. The source is first cut into tokens, then brackets are
 * paired by token index, and the declaration and loop passes use both to record edits. Edits hold
 * positions in the original source, so nothing is changed until both passes have succeeded and the
 * edits are applied together. The declaration pass has to run first: it decides whether tasks are
 * used at all, and its edits must be recorded before those of the loops. A failure at any stage
 * carries a line number and ends the rewrite with a compiler-style message.
 */
#include "sources/Ev3TaskRewrite.h"

#include "core/Localization.h"
#include "core/WordChars.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Compared with the whole token list, but tested just when a counted token is added. Numbers and
// literals add to the list without triggering the test, so the next word or punctuation token
// reports the excess.
constexpr int kMaxTokens = 300000;
// Bounds the recursion of statementEnd, so deeply nested source gives -1 instead of exhausting the
// stack.
constexpr int kMaxDepth = 512;
// Holds no line break, so inserting it leaves the line numbers alone. The leading :: starts the
// lookup at global scope, so a nested name in the program cannot hide it.
const QString kCheck = u"::pellamy::detail::CheckCancelled();"_s;

// Packs two UTF-16 units into one code, the first in the low half: "::" gives 0x3A003A. A nonzero
// second unit puts the result above 0xffff, apart from the single characters, which stand for
// themselves.
constexpr quint32 pairCode(char16_t a, char16_t b)
{
    return quint32(a) | (quint32(b) << 16);
}
constexpr quint32 kScope = pairCode(u':', u':');
constexpr quint32 kArrow = pairCode(u'-', u'>');
constexpr quint32 kAttributeOpen = pairCode(u'[', u'[');
constexpr quint32 kAttributeClose = pairCode(u']', u']');
// Starts above the largest pair code, "]]" at 0x5D005D, so named codes, pairs and single
// characters can share one quint32 without overlap. Literals carry 0.
enum : quint32 {
    kNumber = 0x1000000,
    kWord,
    kTask,
    kWhile,
    kFor,
    kDo,
    kIf,
    kElse,
    kConstexpr,
    kSwitch,
    kTry,
    kCatch,
    kReturn,
    kCoReturn,
    kStartTask,
    kStopTask,
    kWaitTask,
    kTaskRunning,
};

quint32 wordCode(QStringView w)
{
    static const struct
    {
        QStringView text;
        quint32 code;
    } keywords[] = {{u"task", kTask},
                    {u"while", kWhile},
                    {u"for", kFor},
                    {u"do", kDo},
                    {u"if", kIf},
                    {u"else", kElse},
                    {u"constexpr", kConstexpr},
                    {u"switch", kSwitch},
                    {u"try", kTry},
                    {u"catch", kCatch},
                    {u"return", kReturn},
                    {u"co_return", kCoReturn},
                    {u"startTask", kStartTask},
                    {u"stopTask", kStopTask},
                    {u"waitTask", kWaitTask},
                    {u"taskRunning", kTaskRunning}};
    // The longest keyword, taskRunning, has 11 characters. A longer keyword added to the table
    // would need this bound raised, or it would come back as kWord.
    if (w.size() > 11)
        return kWord;
    for (const auto &k : keywords) {
        if (k.text.size() == w.size() && k.text == w)
            return k.code;
    }
    return kWord;
}

// Angle brackets are left out, since "<" may equally be a comparison; template arguments are
// therefore walked through as ordinary tokens.
bool isOpening(quint32 code)
{
    return code == u'(' || code == u'{' || code == u'[' || code == kAttributeOpen;
}

quint32 partnerOf(quint32 open)
{
    switch (open) {
    case u'(': return u')';
    case u'{': return u'}';
    case u'[': return u']';
    case kAttributeOpen: return kAttributeClose;
    default: return 0;
    }
}

// `lineEnd` is the index of the LF. A CR just before it is stepped over, so a continuation is also
// recognised in files with CRLF line ends.
bool lineEndsWithBackslash(const QString &s, int lineEnd)
{
    int k = lineEnd - 1;
    if (k >= 0 && s.at(k) == u'\r')
        --k;
    return k >= 0 && s.at(k) == u'\\';
}

// The end of the line at `i` (the index of its LF or the text's end),
// taking in the lines that a trailing backslash continues.
int continuedLineEnd(const QString &s, int i)
{
    while (true) {
        int lf = int(s.indexOf(u'\n', i));
        if (lf < 0)
            return int(s.size());
        if (!lineEndsWithBackslash(s, lf))
            return lf;
        i = lf + 1;
    }
}

// Token texts are views into the source, so the source string must outlive the scan. One object
// serves one run, as position, line and tokens are not reset.
class Scanner
{
public:
    explicit Scanner(const QString &source)
        : m_source(source)
    {}

    // The order of the branches matters. Comments are tried before punctuation, or "/" would
    // become a token; numbers before literals, so the quote in 1'000 does not open a character
    // constant; literals before words, so the prefix in u8"x" is not taken for an identifier.
    Ev3TaskScan run()
    {
        const int n = int(m_source.size());
        m_scan.tokens.reserve(n / 4 + 16);
        while (m_pos < n && m_scan.error.isEmpty()) {
            const QChar c = m_source.at(m_pos);
            const QChar next = m_pos + 1 < n ? m_source.at(m_pos + 1) : QChar();
            if (c.isSpace()) {
                advance(m_pos + 1);
            } else if (c == u'#' && m_atLineStart) {
                // Directives give no tokens, so brackets inside a macro, including its continued
                // lines, do not disturb the pairing. The final LF is left for the whitespace
                // branch, which marks the new line start.
                advance(continuedLineEnd(m_source, m_pos));
            } else if (c == u'/' && next == u'/') {
                advance(continuedLineEnd(m_source, m_pos));
            } else if (c == u'/' && next == u'*') {
                const int close = int(m_source.indexOf(u"*/"_s, m_pos + 2));
                if (close < 0)
                    return fail(Localization::tr("Не закрыт комментарий."), m_line);
                const bool wasAtStart = m_atLineStart;
                const bool spansLine = QStringView(m_source).mid(m_pos, close - m_pos).contains(u'\n');
                advance(close + 2);
                m_atLineStart = wasAtStart || spansLine;
            } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
                int end = m_pos + 1;
                while (end < n) {
                    const QChar d = m_source.at(end);
                    if (isWordChar(d) || d == u'.' || d == u'\'') {
                        // A sign belongs to the number just after an exponent letter: 1.5e-3 is
                        // one token, while 1-3 gives three.
                        ++end;
                    } else if ((d == u'+' || d == u'-') && QStringLiteral("eEpP").contains(m_source.at(end - 1))) {
                        ++end;
                    } else {
                        break;
                    }
                }
                add(QStringView(m_source).mid(m_pos, end - m_pos), kNumber, end, false, false);
            } else if (literal()) {
                // literal() also returns true when it has recorded an error; the loop condition
                // then ends the scan.
                continue;
            } else if (isWordStart(c)) {
                int end = m_pos + 1;
                while (end < n && isWordChar(m_source.at(end)))
                    ++end;
                const QStringView word = QStringView(m_source).mid(m_pos, end - m_pos);
                add(word, wordCode(word), end, true);
            } else {
                punctuation(c, next);
            }
        }
        return m_scan;
    }

private:
    const QString &m_source;
    Ev3TaskScan m_scan;
    int m_pos = 0;
    int m_line = 1;
    bool m_atLineStart = true;
    QVector<quint32> m_open; // open brackets, to split "]]" inside a subscript

    // Keeps the line number and line-start flag in step with the position, so text that may
    // contain a line break has to be passed through here. Whitespace leaves the flag alone, which
    // lets an indented "#" count as a directive.
    void advance(int to)
    {
        for (; m_pos < to; ++m_pos) {
            const QChar c = m_source.at(m_pos);
            if (c == u'\n') {
                ++m_line;
                m_atLineStart = true;
            } else if (!c.isSpace()) {
                m_atLineStart = false;
            }
        }
    }

    // Returns the scan so that run() can hand it straight back. Other callers ignore the result
    // and rely on the error text to stop the loop.
    Ev3TaskScan fail(const QString &message, int line)
    {
        m_scan.error = message;
        m_scan.errorLine = line;
        return m_scan;
    }

    // An empty `text` marks a literal, whose contents later passes do not see. The token is
    // appended before the position moves, so it records the line on which it starts.
    void add(QStringView text, quint32 code, int end, bool word, bool counted = true)
    {
        m_scan.tokens.append({text, m_pos, end - m_pos, m_line, word, code});
        if (text.isEmpty())
            advance(end); // a literal may span lines
        else
            m_pos = end;
        m_atLineStart = false;
        if (counted && m_scan.tokens.size() > kMaxTokens && m_scan.error.isEmpty())
            fail(Localization::tr("Программа слишком большая для обработки задач."), m_line);
    }

    // Returns false without moving when no literal starts here, so a word such as u8x or Range
    // falls through to the identifier branch.
    bool literal()
    {
        const int n = int(m_source.size());
        const QChar first = m_source.at(m_pos);
        if (first != u'u' && first != u'U' && first != u'L' && first != u'R' && first != u'"' && first != u'\'')
            return false;
        // Each prefix length is tried with the raw form first. For u8R"(a)" length 2 lands on the
        // R; for a plain R"(a)" length 0 does.
        for (const int length : {2, 1, 0}) {
            // The prefixes u8, u, U, L and none.
            if (length == 2 && !(first == u'u' && m_pos + 1 < n && m_source.at(m_pos + 1) == u'8'))
                continue;
            if (length == 1 && first != u'u' && first != u'U' && first != u'L')
                continue;
            const int at = m_pos + length;
            if (at + 1 < n && m_source.at(at) == u'R' && m_source.at(at + 1) == u'"') {
                const int startLine = m_line;
                const int paren = int(m_source.indexOf(u'(', at + 2));
                const QString delimiter = paren < 0 ? QString() : m_source.mid(at + 2, paren - at - 2);
                // `at` is the R and the delimiter starts two characters later, so a distance of 18
                // means a delimiter of 16 characters, the longest that C++ allows.
                bool bad = paren < 0 || paren - at > 18;
                for (const QChar d : delimiter)
                    if (d.isSpace() || d == u'\\' || d == u')' || d == u'(')
                        bad = true;
                if (bad) {
                    fail(Localization::tr("Некорректный разделитель сырой строки C++."), startLine);
                    return true;
                }
                // The delimiter has to be part of the search: in R"x(a)"b)x" the inner )" does not
                // end the string, but )x" does.
                const QString close = u')' + delimiter + u'"';
                const int end = int(m_source.indexOf(close, paren + 1));
                if (end < 0) {
                    fail(Localization::tr("Не закрыта сырая строка C++."), startLine);
                    return true;
                }
                add(QStringView(), 0, end + int(close.size()), false, false);
                return true;
            }
            if (at < n && (m_source.at(at) == u'"' || m_source.at(at) == u'\'')) {
                const QChar quote = m_source.at(at);
                int i = at + 1;
                // A backslash skips the character after it, so the quote in "a\"b" does not close
                // the string. A backslash at the very end of the source can carry `i` past n,
                // hence the >= test below.
                while (i < n && m_source.at(i) != quote)
                    i += m_source.at(i) == u'\\' ? 2 : 1;
                if (i >= n) {
                    fail(Localization::tr("Не закрыта строка или символьная константа C++."), m_line);
                    return true;
                }
                add(QStringView(), 0, i + 1, false, false);
                return true;
            }
        }
        return false;
    }

    // Just the four pairs that later passes depend on are joined; other operators come out one
    // character at a time, "&&" as two tokens. Keeping "::" whole is what lets a lone ":" identify
    // a label.
    void punctuation(QChar c, QChar next)
    {
        const bool doubleClose = c == u']' && next == u']';
        if (doubleClose && !m_open.isEmpty() && m_open.last() == u'[') {
            // a[b[i]]: two subscripts closing, not an attribute.
            close(u']');
            add(QStringView(m_source).mid(m_pos, 1), u']', m_pos + 1, false);
            return;
        }
        quint32 code = c.unicode();
        if ((c == u':' && next == u':') || (c == u'-' && next == u'>') || (c == u'[' && next == u'[') || doubleClose)
            code = pairCode(c.unicode(), next.unicode());
        const int length = code > 0xffff ? 2 : 1;
        if (isOpening(code))
            m_open.append(code);
        else
            close(code);
        add(QStringView(m_source).mid(m_pos, length), code, m_pos + length, false);
    }

    // Also called for characters that are not brackets, which match nothing. A closer that does
    // not fit the innermost open bracket leaves the stack as it is.
    void close(quint32 code)
    {
        if (!m_open.isEmpty() && partnerOf(m_open.last()) == code)
            m_open.removeLast();
    }
};

bool isTaskCall(quint32 code)
{
    return code == kStartTask || code == kStopTask || code == kWaitTask || code == kTaskRunning;
}

// A word after ".", "->" or "::" names a member or a scoped name, as in robot.task, and must not
// be treated as a task keyword or a loop.
bool isQualifiedAccess(const QList<Ev3TaskToken> &tokens, int index)
{
    if (index <= 0)
        return false;
    const quint32 p = tokens.at(index - 1).code;
    return p == u'.' || p == kArrow || p == kScope;
}

} // namespace

// Pairs brackets in one pass, and -1 stays for those without a partner. A mismatched closer pops
// nothing: in "{ ( }" the "(" stays on top, so none of the three gets a partner, and callers
// report it when they need one.
Ev3BracketIndex::Ev3BracketIndex(const QList<Ev3TaskToken> &tokens)
    : m_tokens(tokens)
    , m_partner(tokens.size(), -1)
{
    QVector<int> stack;
    for (int i = 0; i < tokens.size(); ++i) {
        const quint32 t = tokens.at(i).code;
        if (isOpening(t)) {
            stack.append(i);
        } else if (!stack.isEmpty() && partnerOf(tokens.at(stack.last()).code) == t) {
            m_partner[i] = stack.last();
            m_partner[stack.last()] = i;
            stack.removeLast();
        }
    }
}

int Ev3BracketIndex::partner(int index) const
{
    return index >= 0 && index < m_partner.size() ? m_partner.at(index) : -1;
}

// Gives the index just past the group, which may equal the token count. A closing bracket has its
// partner before it and yields -1, as does an unpaired one, so a loop stepping with this cannot go
// backwards.
int Ev3BracketIndex::after(int index) const
{
    const int p = partner(index);
    return p > index ? p + 1 : -1;
}

// Out of range gives 0, which matches no bracket or keyword, so callers can look ahead without
// checking bounds.
quint32 Ev3BracketIndex::codeAt(int index) const
{
    return index >= 0 && index < m_tokens.size() ? m_tokens.at(index).code : 0;
}

// Returns the index just past the statement starting at `index`, or -1 if it cannot be followed.
// In "if (a) b(); else c();" the "if" is token 0: the header ends before 4, b(); before 8, where
// "else" stands, and c(); gives 13.
int Ev3BracketIndex::statementEnd(int index, int depth) const
{
    // A negative index is accepted, so the result of after() can be passed in directly and a
    // broken bracket turns into -1 here.
    if (index < 0 || index >= m_tokens.size() || depth > kMaxDepth)
        return -1;
    while (codeAt(index) == kAttributeOpen) {
        index = after(index);
        if (index < 0 || index >= m_tokens.size())
            return -1;
    }
    const quint32 t = codeAt(index);
    if (t == u'{')
        return after(index);
    if (t == kIf) {
        int i = index + 1;
        if (codeAt(i) == kConstexpr)
            ++i;
        if (codeAt(i) != u'(')
            return -1;
        const int end = statementEnd(after(i), depth + 1);
        if (end < 0)
            return -1;
        // An inner "if" takes the "else" that follows it during its own recursion, so a dangling
        // "else" goes to the nearest "if", as in C++.
        return codeAt(end) == kElse ? statementEnd(end + 1, depth + 1) : end;
    }
    if (t == kFor || t == kWhile || t == kSwitch) {
        if (codeAt(index + 1) != u'(')
            return -1;
        // The header is jumped as one group, so the semicolons inside for (;;) do not end the
        // statement.
        return statementEnd(after(index + 1), depth + 1);
    }
    if (t == kDo) {
        const int end = statementEnd(index + 1, depth + 1);
        if (end < 0 || codeAt(end) != kWhile || codeAt(end + 1) != u'(')
            return -1;
        const int close = after(end + 1);
        // The trailing "while (...)" and its semicolon belong to the do statement. In "do x();
        // while (y);" the "while" is token 5, its header closes at 8, and the result is 10.
        return close >= 0 && codeAt(close) == u';' ? close + 1 : -1;
    }
    if (t == kTry) {
        int end = statementEnd(index + 1, depth + 1);
        while (end >= 0 && codeAt(end) == kCatch && codeAt(end + 1) == u'(')
            end = statementEnd(after(end + 1), depth + 1);
        return end;
    }
    // A label or "default:" is part of the statement it precedes. A qualified name such as
    // std::sort does not get here, because "::" has its own code.
    if (m_tokens.at(index).isWord && codeAt(index + 1) == u':')
        return statementEnd(index + 2, depth + 1);
    // Any other statement runs to the first semicolon outside brackets. Groups are jumped whole,
    // so semicolons inside a lambda body do not end it, while a "}" met first means that the
    // enclosing block closed too early.
    for (int i = index; i < m_tokens.size();) {
        const quint32 s = m_tokens.at(i).code;
        if (s == u';')
            return i + 1;
        if (s == u'}')
            return -1;
        if (isOpening(s)) {
            i = after(i);
            if (i < 0)
                return -1;
            continue;
        }
        ++i;
    }
    return -1;
}

Ev3TaskScan scanEv3TaskSource(const QString &source)
{
    return Scanner(source).run();
}

QString ev3TaskDiagnostic(const QString &fileName, int line, const QString &message)
{
    return u"%1:%2:1: error: %3"_s.arg(fileName).arg(line).arg(message);
}

QString cppStringLiteral(const QString &text)
{
    QString escaped = text;
    // Backslashes go first; otherwise those added for quotes and line breaks would be doubled in
    // turn. The text a"b\c becomes "a\"b\\c".
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"\""_s, u"\\\""_s);
    escaped.replace(u"\n"_s, u"\\n"_s);
    escaped.replace(u"\r"_s, u"\\r"_s);
    return u'"' + escaped + u'"';
}

namespace {

// The task declarations and loops of a scanned source, turned into edits of the source.
struct TaskRewrite
{
    // Held by reference, so the scan must outlive this object.
    const QList<Ev3TaskToken> &tokens;
    const Ev3BracketIndex index;
    // Recorded in the order found, not sorted by position. That order is significant where two
    // edits share a position.
    QList<Ev3SourceEdit> edits;
    QStringList prototypes;
    // Meaningful just after one of the passes has returned false.
    int failLine = 0;
    QString failMessage;

    quint32 codeAt(int i) const { return i >= 0 && i < tokens.size() ? tokens.at(i).code : 0u; }
    bool wordAt(int i) const { return i >= 0 && i < tokens.size() && tokens.at(i).isWord; }
    // Returns false so that a pass can record the failure and leave in one statement.
    bool failAt(int line, const QString &message)
    {
        failLine = line;
        failMessage = message;
        return false;
    }

    bool rewriteDeclarations(bool &usesTasks);
    QVector<bool> doWhileEnds() const;
    bool addLoopChecks();
};

// Each "task name() { ... }" at file scope becomes a void function ("main" an int one) with a prototype;
// usesTasks tells whether the source declares or starts a task at all.
bool TaskRewrite::rewriteDeclarations(bool &usesTasks)
{
    // Bodies are walked through rather than jumped, so a task declared inside a function, class or
    // namespace is seen with a nonzero count and refused.
    int braces = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const Ev3TaskToken &token = tokens.at(i);
        if (token.code == u'{')
            ++braces;
        else if (token.code == u'}')
            --braces;
        if (!token.isWord || isQualifiedAccess(tokens, i))
            continue;
        if (isTaskCall(token.code) && codeAt(i + 1) == u'(' && wordAt(i + 2) && codeAt(i + 3) == u')') {
            // A word directly before the name makes it read as a declaration, as in "void
            // startTask(Id)". "return" and "co_return" are excepted, since a call can follow them.
            const bool declaration = wordAt(i - 1) && codeAt(i - 1) != kReturn && codeAt(i - 1) != kCoReturn;
            if (!declaration)
                usesTasks = true;
            continue;
        }
        // Without a name and "(" after it, "task" is an ordinary identifier, so "task = 1;" is
        // left alone.
        if (token.code != kTask || !wordAt(i + 1) || codeAt(i + 2) != u'(')
            continue;
        usesTasks = true;
        if (braces != 0)
            return failAt(
                token.line,
                Localization::tr("Объявляй task имя() на уровне файла, вне функций, классов и пространств имён."));
        const int close = index.partner(i + 2);
        if (close < 0)
            return failAt(token.line, Localization::tr("Не закрыты скобки объявления task имя()."));
        // With no parameters the ")" is the very next token. "task a(void)" puts it one further on
        // and is refused.
        if (close != i + 3)
            return failAt(token.line, Localization::tr("Задачи объявляются без параметров: task имя()."));
        if (codeAt(close + 1) != u'{')
            return failAt(
                token.line,
                Localization::tr(
                    "После task имя() нужно тело { ... }; прототипы и модификаторы задач не поддерживаются."));
        const int bodyEnd = index.partner(close + 1);
        if (bodyEnd < 0)
            return failAt(token.line, Localization::tr("Не закрыто тело задачи."));
        const QString name = tokens.at(i + 1).text.toString();
        const bool isMain = name == u"main"_s;
        // Replaces just the word "task"; the name, parentheses and body stay where they are, so
        // "task blink() {" becomes "void blink() {".
        edits.append({token.start, token.length, isMain ? u"int"_s : u"void"_s});
        prototypes.append((isMain ? u"int "_s : u"void "_s) + name + u"();"_s);
        // Zero length makes this an insertion, placed directly before the closing brace of the
        // body.
        if (isMain)
            edits.append({tokens.at(bodyEnd).start, 0, u" return 0; "_s});
    }
    return true;
}

// The "while" tokens that end a do-while loop.
QVector<bool> TaskRewrite::doWhileEnds() const
{
    QVector<bool> doWhile(tokens.size(), false);
    for (int i = 0; i < tokens.size(); ++i) {
        if (tokens.at(i).code != kDo)
            continue;
        const int end = index.statementEnd(i + 1, 0);
        if (end >= 0 && codeAt(end) == kWhile)
            doWhile[end] = true;
    }
    return doWhile;
}

// Every loop body starts with a check that stops the task when asked; a body without braces gets them.
bool TaskRewrite::addLoopChecks()
{
    const QVector<bool> doWhile = doWhileEnds();
    for (int i = 0; i < tokens.size(); ++i) {
        const Ev3TaskToken &token = tokens.at(i);
        if (token.code != kWhile && token.code != kFor && token.code != kDo)
            continue;
        if (isQualifiedAccess(tokens, i) || doWhile.at(i))
            continue;
        int body = i + 1;
        if (token.code != kDo) {
            if (codeAt(i + 1) != u'(')
                continue;
            // Past the header's ")"; for "do" the body is simply the next token.
            body = index.after(i + 1);
        }
        if (body < 0 || body >= tokens.size())
            return failAt(token.line,
                          Localization::tr("Не удалось разобрать тело цикла для безопасной остановки задачи."));
        if (tokens.at(body).code == u'{') {
            edits.append({tokens.at(body).start + tokens.at(body).length, 0, kCheck});
            continue;
        }
        const int end = index.statementEnd(body, 0);
        // Covers -1 as well, so a body whose extent is unknown is reported rather than wrapped in
        // the wrong place.
        if (end <= body)
            return failAt(
                token.line,
                Localization::tr(
                    "Не удалось разобрать цикл для остановки задачи. Используй обычный цикл C++ с телом { ... }."));
        edits.append({tokens.at(body).start, 0, u"{"_s + kCheck});
        // `end` is one past the body, so the brace goes directly after the last token, normally
        // its semicolon. For "while (a) x();" the result is "while (a) {check x();}", with the
        // check text in place of the word.
        edits.append({tokens.at(end - 1).start + tokens.at(end - 1).length, 0, u"}"_s});
    }
    return true;
}

// `copied` is the source index up to which the output is complete. An edit with a length moves it
// past the replaced text, and qMax keeps it from moving back.
QString applyEdits(const QString &source, QList<Ev3SourceEdit> edits)
{
    // As if applied from the highest position down, edits at one position in
    // the order recorded (so a later insertion lands in front), built in one pass.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Ev3SourceEdit &a, const Ev3SourceEdit &b) { return a.position < b.position; });
    QString text;
    text.reserve(source.size() + edits.size() * 48);
    int copied = 0;
    for (int i = 0; i < edits.size();) {
        int j = i;
        while (j < edits.size() && edits.at(j).position == edits.at(i).position)
            ++j;
        const int position = edits.at(i).position;
        if (position > copied)
            text += QStringView(source).mid(copied, position - copied);
        copied = qMax(copied, position);
        // Recorded last, written first. In "task main(){while(1)x();}" both " return 0; " and the
        // loop's "}" go before the final brace; the declaration pass recorded the return first, so
        // the loop's brace comes out ahead of it, giving "x();} return 0; }". The other order
        // would put the return inside the loop.
        for (int k = j - 1; k >= i; --k) {
            text += edits.at(k).text;
            copied = qMax(copied, position + edits.at(k).length);
        }
        i = j;
    }
    text += QStringView(source).mid(copied);
    return text;
}

// The prototypes, each once in a row, then a #line that keeps the source's own line numbers.
QString prototypeHead(const QStringList &prototypes, const QString &fileName)
{
    QString head;
    QString previous;
    for (const QString &prototype : prototypes) {
        if (prototype == previous)
            continue;
        head += prototype + u' ';
        previous = prototype;
    }
    return head + u"\n#line 1 "_s + cppStringLiteral(fileName) + u'\n';
}

} // namespace

// A null string means failure, with the diagnostic in `error` if that pointer is given. Successful
// results are therefore made non-null, even for empty source.
QString rewriteEv3Tasks(const QString &source, const QString &fileName, QString *error)
{
    if (error)
        error->clear();
    const auto failAt = [&](int line, const QString &message) {
        if (error)
            *error = ev3TaskDiagnostic(fileName, line, message);
        return QString();
    };
    const Ev3TaskScan scan = scanEv3TaskSource(source);
    if (!scan.error.isEmpty())
        return failAt(scan.errorLine, scan.error);
    TaskRewrite rewrite{scan.tokens, Ev3BracketIndex(scan.tokens), {}, {}, 0, {}};
    bool usesTasks = false;
    if (!rewrite.rewriteDeclarations(usesTasks))
        return failAt(rewrite.failLine, rewrite.failMessage);
    // Source that neither declares nor starts a task is handed back as it came, so its loops get
    // no checks.
    if (!usesTasks)
        return source.isNull() ? u""_s : source;
    if (!rewrite.addLoopChecks())
        return failAt(rewrite.failLine, rewrite.failMessage);

    QString text = applyEdits(source, std::move(rewrite.edits));
    // Source that starts tasks without declaring any needs no head. Its line numbers still hold,
    // as none of the edits inserts a line break.
    if (!rewrite.prototypes.isEmpty())
        text = prototypeHead(rewrite.prototypes, fileName) + text;
    return text.isNull() ? u""_s : text;
}

} // namespace studio
