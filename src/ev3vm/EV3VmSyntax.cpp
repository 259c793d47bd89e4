// The fast-build lexer and parser of the C++ subset.

#include "ev3vm/EV3VmSyntax.h"

#include "core/Localization.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace EV3VmSyntax {

namespace {

struct SyntaxError
{
    QString message;
    quint32 line = 0;
};

} // namespace

[[noreturn]] void throwSyntaxError(quint32 line, const QString &text)
{
    throw SyntaxError{studio::Localization::tr("Строка %1. %2").arg(line).arg(text), line};
}

const QSet<QString> &cppKeywords()
{
    static const QSet<QString> set = [] {
        const QString all = QStringLiteral(
            "alignas alignof and and_eq asm auto bitand bitor bool break case catch char char16_t char32_t class "
            "compl const constexpr const_cast continue decltype default delete do double dynamic_cast else enum "
            "explicit export extern false float for friend goto if inline int long mutable namespace new noexcept "
            "not not_eq nullptr operator or or_eq private protected public register reinterpret_cast return short "
            "signed sizeof static static_assert static_cast struct switch template this thread_local throw true try "
            "typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq");
        const QStringList words = all.split(QLatin1Char(' '));
        return QSet<QString>(words.begin(), words.end());
    }();
    return set;
}

struct Lexer
{
    explicit Lexer(const QString &text)
        : source(text)
    {}
    const QString &source;
    QList<Token> tokens;
    qint64 position = 0;
    quint32 line = 1;
    bool atLineStart = true;
    bool portBlockSeen = false;
    bool generated = false;

    QChar at(qint64 i) const { return i < source.size() ? source.at(i) : QChar(); }
    QChar peek(qint64 offset = 0) const { return at(position + offset); }
};

namespace {

bool isLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c.unicode() > 127 && c.isLetter());
}

bool isDigitChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c.unicode() > 127 && c.isDigit());
}

bool isWordStart(QChar c)
{
    return isLetter(c) || c == u'_';
}

bool isWordChar(QChar c)
{
    return isLetter(c) || isDigitChar(c) || c == u'_';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

const QRegularExpression &pattern(int which)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^#\\s*include\\s+\"(?:ev3|blocks_runtime)\\.h\"\\s*(?://.*)?$")),
        QRegularExpression(QStringLiteral("^#\\s*ifndef\\s+PELLAMY_PORT_DECLARATIONS\\s*(?://.*)?$")),
        QRegularExpression(
            QStringLiteral("^#\\s*line\\s+([1-9][0-9]{0,8})(?:\\s+\"(?:[^\"\\\\]|\\\\.)*\")?\\s*(?://.*)?$")),
        QRegularExpression(QStringLiteral("^#\\s*pragma\\s+Kelvaris\\s*(?://.*)?$")),
        QRegularExpression(QStringLiteral("^#\\s*define\\s+PELLAMY_PORT_DECLARATIONS\\s*(?://.*)?$")),
        QRegularExpression(QStringLiteral("^#\\s*endif\\s*(?://.*)?$")),
        QRegularExpression(QStringLiteral(
            "^inline\\s+constexpr\\s+(?:MotorPort\\s+\\w+\\s*=\\s*[A-D]|SensorPort\\s+\\w+\\s*=\\s*S[1-4])\\s*;\\s*(?://.*)?$")),
    };
    return patterns[which];
}

// Reads the rest of the current line, trimmed, and steps over its line feed.
QString readLine(Lexer &lx, bool *ended = nullptr)
{
    const qint64 start = lx.position;
    qint64 end = lx.source.indexOf(QLatin1Char('\n'), start);
    const bool atEnd = end < 0;
    if (atEnd)
        end = lx.source.size();
    const QString text = lx.source.mid(start, end - start).trimmed();
    lx.position = end;
    if (!atEnd) {
        ++lx.position;
        ++lx.line;
        lx.atLineStart = true;
    }
    if (ended)
        *ended = atEnd;
    return text;
}

void skipComment(Lexer &lx)
{
    while (lx.position < lx.source.size()) {
        const QChar c = lx.peek();
        if (c == u'\n') {
            ++lx.position;
            ++lx.line;
            lx.atLineStart = true;
        } else if (c == u' ' || c == u'\r' || c == u'\t' || c == u'\f' || c == u'\v') {
            ++lx.position;
        } else if (c == u'/' && lx.peek(1) == u'/') {
            const qint64 end = lx.source.indexOf(QLatin1Char('\n'), lx.position);
            lx.position = end < 0 ? lx.source.size() : end;
        } else if (c == u'/' && lx.peek(1) == u'*') {
            const quint32 opened = lx.line;
            lx.position += 2;
            while (true) {
                if (lx.position >= lx.source.size())
                    throwSyntaxError(opened, studio::Localization::tr("Незакрытый комментарий."));
                const QChar d = lx.peek();
                if (d == u'*' && lx.peek(1) == u'/') {
                    lx.position += 2;
                    break;
                }
                if (d == u'\n') {
                    ++lx.line;
                    lx.atLineStart = true;
                }
                ++lx.position;
            }
        } else {
            return;
        }
    }
}

void readPortDeclarations(Lexer &lx, quint32 blockLine)
{
    if (!lx.tokens.isEmpty() || lx.portBlockSeen)
        throwSyntaxError(blockLine, studio::Localization::tr("Нестандартный блок объявлений портов."));
    bool ended = false;
    if (lx.position >= lx.source.size() || !pattern(4).match(readLine(lx, &ended)).hasMatch())
        throwSyntaxError(blockLine, studio::Localization::tr("Нестандартный блок объявлений портов."));
    lx.portBlockSeen = true;
    while (true) {
        if (ended || lx.position >= lx.source.size())
            throwSyntaxError(blockLine, studio::Localization::tr("Незакрытый блок объявлений портов."));
        const quint32 here = lx.line;
        const QString text = readLine(lx, &ended);
        if (pattern(5).match(text).hasMatch())
            return;
        if (text.isEmpty() || text.startsWith(QLatin1String("//")))
            continue;
        if (!pattern(6).match(text).hasMatch())
            throwSyntaxError(here, studio::Localization::tr("Нестандартное объявление порта."));
    }
}

void readDirective(Lexer &lx)
{
    const quint32 here = lx.line;
    const QString text = readLine(lx);
    if (lx.tokens.isEmpty() && pattern(0).match(text).hasMatch())
        return;
    if (pattern(1).match(text).hasMatch()) {
        readPortDeclarations(lx, here);
        return;
    }
    const QRegularExpressionMatch lineMatch = pattern(2).match(text);
    if (lineMatch.hasMatch()) {
        lx.line = lineMatch.captured(1).toUInt();
        return;
    }
    if (pattern(3).match(text).hasMatch())
        return;
    throwSyntaxError(here, studio::Localization::tr("Директива препроцессора требует ARM C++."));
}

Token readNumber(Lexer &lx)
{
    const QString &s = lx.source;
    const qint64 start = lx.position;
    qint64 p = start;
    auto at = [&](qint64 i) { return lx.at(i); };
    bool radix = false;
    if (at(p) == u'0' && (at(p + 1) == u'x' || at(p + 1) == u'X') && isHexDigit(at(p + 2))) {
        p += 2;
        while (isHexDigit(at(p)))
            ++p;
        radix = true;
    } else if (at(p) == u'0' && (at(p + 1) == u'b' || at(p + 1) == u'B') && (at(p + 2) == u'0' || at(p + 2) == u'1')) {
        p += 2;
        while (at(p) == u'0' || at(p) == u'1')
            ++p;
        radix = true;
    } else {
        if (isAsciiDigit(at(p))) {
            while (isAsciiDigit(at(p)))
                ++p;
            if (at(p) == u'.') {
                ++p;
                while (isAsciiDigit(at(p)))
                    ++p;
            }
        } else if (at(p) == u'.' && isAsciiDigit(at(p + 1))) {
            ++p;
            while (isAsciiDigit(at(p)))
                ++p;
        } else {
            throwSyntaxError(lx.line, studio::Localization::tr("Не удалось прочитать число."));
        }
        if (at(p) == u'e' || at(p) == u'E') {
            qint64 q = p + 1;
            if (at(q) == u'+' || at(q) == u'-')
                ++q;
            if (isAsciiDigit(at(q))) {
                while (isAsciiDigit(at(q)))
                    ++q;
                p = q;
            }
        }
        if (at(p) == u'f' || at(p) == u'F')
            ++p;
    }
    const QString text = s.mid(start, p - start);
    lx.position = p;
    const QChar next = at(p);
    if (isWordChar(next) || next == u'.' || next == u'\''
        || ((next == u'+' || next == u'-') && (text.endsWith(u'e') || text.endsWith(u'E'))))
        throwSyntaxError(lx.line, studio::Localization::tr("Формат числа требует ARM C++."));
    const bool isFloat = !radix && (text.contains(u'.') || text.contains(u'e') || text.contains(u'E'));
    Token token{3, text, lx.line};
    if (isFloat) {
        QByteArray digits = text.toLatin1();
        if (digits.endsWith('f') || digits.endsWith('F'))
            digits.chop(1);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
        if (ec != std::errc() || ptr != digits.constData() + digits.size() || !std::isfinite(value))
            throwSyntaxError(lx.line, studio::Localization::tr("Число выходит за пределы быстрой сборки EV3."));
        return token;
    }
    int base = 10;
    QString digits = text;
    if (radix) {
        base = text.at(1).toLower() == u'x' ? 16 : 2;
        digits = text.mid(2);
    } else if (text.startsWith(u'0') && text.size() > 1) {
        base = 8;
        digits = text.mid(1);
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, base);
    if (!ok || value > 2147483647ULL)
        throwSyntaxError(lx.line, studio::Localization::tr("Формат целого числа требует ARM C++."));
    token.text = QString::number(value);
    return token;
}

Token readString(Lexer &lx)
{
    ++lx.position;
    QString text;
    while (true) {
        if (lx.position >= lx.source.size())
            throwSyntaxError(lx.line, studio::Localization::tr("Незакрытая строка."));
        const QChar c = lx.peek();
        if (c == u'"') {
            ++lx.position;
            return Token{4, text, lx.line};
        }
        if (c.isNull() || c == u'\r' || c == u'\n')
            throwSyntaxError(lx.line, studio::Localization::tr("Незакрытая строка."));
        if (c == u'\\') {
            const QChar e = lx.peek(1);
            if (e == u'"' || e == u'\\')
                text += e;
            else if (e == u'n')
                text += u'\n';
            else if (e == u'r')
                text += u'\r';
            else if (e == u't')
                text += u'\t';
            else if (e.isNull() && lx.position + 1 >= lx.source.size())
                throwSyntaxError(lx.line, studio::Localization::tr("Незакрытая строка."));
            else
                throwSyntaxError(lx.line, studio::Localization::tr("Экранирование строки требует ARM C++."));
            lx.position += 2;
            continue;
        }
        text += c;
        ++lx.position;
    }
}

Token readToken(Lexer &lx)
{
    const QChar c = lx.peek();
    if (isWordStart(c)) {
        const qint64 start = lx.position;
        while (isWordChar(lx.peek()))
            ++lx.position;
        return Token{2, lx.source.mid(start, lx.position - start), lx.line};
    }
    if (isAsciiDigit(c) || (c == u'.' && isAsciiDigit(lx.peek(1))))
        return readNumber(lx);
    if (c == u'"')
        return readString(lx);
    const QString three = lx.source.mid(lx.position, 3);
    if (three == QLatin1String("<<=") || three == QLatin1String(">>=")) {
        lx.position += 3;
        return Token{1, three, lx.line};
    }
    static const QSet<QString> twos = {"::", "++", "--", "==", "!=", "<=", ">=", "&&", "||", "<<",
                                       ">>", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    const QString two = three.left(2);
    if (twos.contains(two)) {
        lx.position += 2;
        return Token{1, two, lx.line};
    }
    static const QString singles = QStringLiteral("{}();,.=+-*/%<>&|^~!?:");
    if (singles.contains(c) || (lx.generated && (c == u'[' || c == u']'))) {
        ++lx.position;
        return Token{1, QString(c), lx.line};
    }
    throwSyntaxError(lx.line, studio::Localization::tr("Конструкция требует ARM C++."));
}

} // namespace

QList<Token> tokenize(Lexer &lx)
{
    if (lx.peek() == QChar(0xFEFF))
        ++lx.position;
    while (true) {
        skipComment(lx);
        if (lx.position >= lx.source.size())
            break;
        if (lx.peek() == u'#' && lx.atLineStart) {
            readDirective(lx);
            continue;
        }
        if (lx.tokens.size() > 23999)
            throwSyntaxError(lx.line, studio::Localization::tr("Программа слишком велика для быстрой сборки EV3."));
        lx.atLineStart = false;
        lx.tokens.append(readToken(lx));
    }
    // The end of the text stands on its last line, not on the empty one after
    // a final line feed, so an unclosed block is reported inside the file.
    const bool endsWithLineFeed = !lx.source.isEmpty() && lx.source.back() == u'\n';
    lx.tokens.append(Token{0, QString(), endsWithLineFeed && lx.line > 1 ? lx.line - 1 : lx.line});
    return lx.tokens;
}

namespace {

bool isTypeName(const QString &word)
{
    static const QSet<QString> names = {"bool",     "int",         "double",         "float",
                                        "auto",     "MotorPort",   "SensorPort",     "ColorID",
                                        "LEDColor", "BrickButton", "ColorSensorMode"};
    return names.contains(word);
}

QString normalizeOperator(const QString &op)
{
    static const QHash<QString, QString> words = {{"and", "&&"},    {"or", "||"},    {"not", "!"},   {"compl", "~"},
                                                  {"not_eq", "!="}, {"bitand", "&"}, {"bitor", "|"}, {"xor", "^"}};
    return words.value(op, op);
}

int binaryPrecedence(const Token &t)
{
    if (t.kind != 1 && t.kind != 2)
        return 0;
    static const QHash<QString, int> levels = {
        {"||", 1}, {"or", 1},     {"&&", 2}, {"and", 2}, {"|", 3},      {"bitor", 3}, {"^", 4},  {"xor", 4},
        {"&", 5},  {"bitand", 5}, {"==", 6}, {"!=", 6},  {"not_eq", 6}, {"<", 7},     {"<=", 7}, {">", 7},
        {">=", 7}, {"<<", 8},     {">>", 8}, {"+", 9},   {"-", 9},      {"*", 10},    {"/", 10}, {"%", 10}};
    return levels.value(t.text, 0);
}

bool isConstantExpression(const Expression &e)
{
    if (e.kind == NumberExpression || e.kind == BooleanExpression)
        return true;
    if (e.kind == UnaryExpression && (e.text == QLatin1String("+") || e.text == QLatin1String("-"))
        && e.children.size() == 1)
        return isConstantExpression(e.children.first());
    return false;
}

struct Parser
{
    QList<Token> tokens;
    qsizetype index = 0;
    int nesting = 0;
    int nodeCount = 0;
    bool generated = false;
    Program program;

    struct Nest
    {
        Parser &p;
        explicit Nest(Parser &parser)
            : p(parser)
        {
            if (++p.nesting > 96)
                p.fail(studio::Localization::tr("Слишком большая вложенность программы."));
        }
        ~Nest() { --p.nesting; }
    };

    const Token &peek(qsizetype offset = 0) const
    {
        const qsizetype i = index + offset;
        return i < tokens.size() ? tokens[i] : tokens.last();
    }
    bool check(const QString &text, qsizetype offset = 0) const
    {
        const Token &t = peek(offset);
        return (t.kind == 1 || t.kind == 2) && t.text == text;
    }
    bool accept(const QString &text)
    {
        if (!check(text))
            return false;
        ++index;
        return true;
    }
    void expect(const QString &text)
    {
        if (!accept(text))
            fail(studio::Localization::tr("Ожидалось «%1».").arg(text));
    }
    [[noreturn]] void fail(const QString &text) const { throwSyntaxError(peek().line, text); }

    QString readName()
    {
        const Token &t = peek();
        if (t.kind != 2 || cppKeywords().contains(t.text))
            fail(studio::Localization::tr("Ожидалось имя переменной или команды."));
        ++index;
        return t.text;
    }

    // Length in tokens of the type at offset, 0 when none.
    int typeLengthAt(qsizetype offset = 0) const
    {
        const Token &t = peek(offset);
        if (t.kind != 2)
            return 0;
        if (isTypeName(t.text))
            return 1;
        if (generated) {
            if (t.text == QLatin1String("void"))
                return 1;
            if (check(QStringLiteral("::"), offset + 1) && peek(offset + 2).kind == 2) {
                const QString joined = t.text + QLatin1String("::") + peek(offset + 2).text;
                if (joined == QLatin1String("std::string") || joined == QLatin1String("Kelvaris::Variable")
                    || joined == QLatin1String("Kelvaris::Value"))
                    return 3;
            }
        }
        return 0;
    }
    bool isTypeAt(qsizetype offset = 0) const { return typeLengthAt(offset) > 0; }
    QString readType()
    {
        const int n = typeLengthAt();
        if (n == 0)
            fail(studio::Localization::tr("Тип переменной требует ARM C++."));
        QString text = peek().text;
        if (n == 3)
            text += QLatin1String("::") + peek(2).text;
        index += n;
        return text;
    }
    bool isDeclarationStart(qsizetype offset = 0) const
    {
        return check(QStringLiteral("const"), offset) || check(QStringLiteral("constexpr"), offset)
               || check(QStringLiteral("inline"), offset) || isTypeAt(offset);
    }

    Expression makeExpression(quint32 kind, const QString &text, QList<Expression> children = {})
    {
        if (++nodeCount > 256)
            fail(studio::Localization::tr("Слишком сложное выражение."));
        Expression e;
        e.kind = kind;
        e.text = text;
        e.children = std::move(children);
        return e;
    }

    void parseTranslationUnit()
    {
        bool mainSeen = false;
        while (peek().kind != 0) {
            if (accept(QStringLiteral(";")))
                continue;
            if (generated && check(QStringLiteral("class")) && check(QStringLiteral("kv_ForRange"), 1)) {
                index += 2;
                expect(QStringLiteral("{"));
                int depth = 1;
                while (peek().kind != 0 && depth > 0) {
                    if (check(QStringLiteral("{")))
                        ++depth;
                    else if (check(QStringLiteral("}")) && --depth == 0)
                        break;
                    ++index;
                }
                expect(QStringLiteral("}"));
                expect(QStringLiteral(";"));
                continue;
            }
            if (check(QStringLiteral("int")) && check(QStringLiteral("main"), 1) && check(QStringLiteral("("), 2)) {
                if (mainSeen)
                    fail(studio::Localization::tr("Повторное определение main()."));
                index += 3;
                accept(QStringLiteral("void"));
                expect(QStringLiteral(")"));
                program.main = parseBlock();
                mainSeen = true;
                continue;
            }
            if (generated) {
                const int n = typeLengthAt();
                if (n > 0 && peek(n).kind == 2 && check(QStringLiteral("("), n + 1)) {
                    Function f;
                    f.type = readType();
                    const QString name = readName();
                    expect(QStringLiteral("("));
                    if (!check(QStringLiteral(")"))) {
                        do {
                            Statement p;
                            p.type = readType();
                            p.name = readName();
                            f.parameters.append(p);
                        } while (accept(QStringLiteral(",")));
                    }
                    expect(QStringLiteral(")"));
                    if (accept(QStringLiteral(";")))
                        continue;
                    f.body = parseBlock();
                    program.functions.insert(name, f);
                    continue;
                }
            }
            if (mainSeen || !isDeclarationStart())
                fail(studio::Localization::tr("Конструкция вне main() требует ARM C++."));
            const quint32 line = peek().line;
            QList<Statement> declarations = parseDeclaration();
            for (Statement &statement : declarations)
                statement.line = line;
            program.globals.append(declarations);
            expect(QStringLiteral(";"));
        }
        if (!mainSeen)
            fail(studio::Localization::tr("Не найдена функция int main()."));
    }

    QList<Statement> parseBlock()
    {
        Nest nest(*this);
        expect(QStringLiteral("{"));
        QList<Statement> list;
        while (!accept(QStringLiteral("}"))) {
            if (peek().kind == 0)
                expect(QStringLiteral("}"));
            list.append(parseStatement());
        }
        return list;
    }

    Expression parseCondition()
    {
        expect(QStringLiteral("("));
        Expression e = parseExpression();
        expect(QStringLiteral(")"));
        return e;
    }

    static QList<Statement> asBody(QList<Statement> list) { return list; }

    // Each statement keeps the line it begins on, for the messages of the
    // code generator.
    QList<Statement> parseStatement()
    {
        const quint32 line = peek().line;
        QList<Statement> list = parseStatementHere();
        for (Statement &statement : list)
            if (statement.line == 0)
                statement.line = line;
        return list;
    }

    QList<Statement> parseStatementHere()
    {
        Nest nest(*this);
        if (accept(QStringLiteral(";")))
            return {};
        if (check(QStringLiteral("{"))) {
            Statement s;
            s.kind = BlockStatement;
            s.body = parseBlock();
            return {s};
        }
        if (accept(QStringLiteral("if"))) {
            Statement s;
            s.kind = IfStatement;
            s.expression = parseCondition();
            s.body = parseStatement();
            if (accept(QStringLiteral("else")))
                s.otherwise = parseStatement();
            return {s};
        }
        if (accept(QStringLiteral("while"))) {
            Statement s;
            s.kind = WhileStatement;
            s.expression = parseCondition();
            s.body = parseStatement();
            return {s};
        }
        if (accept(QStringLiteral("do"))) {
            Statement s;
            s.kind = DoWhileStatement;
            s.body = parseStatement();
            expect(QStringLiteral("while"));
            s.expression = parseCondition();
            expect(QStringLiteral(";"));
            return {s};
        }
        if (accept(QStringLiteral("for")))
            return {parseFor()};
        if (generated && accept(QStringLiteral("switch")))
            return {parseSwitch()};
        if (accept(QStringLiteral("return"))) {
            Statement s;
            s.kind = ReturnStatement;
            if (!(generated && check(QStringLiteral(";"))))
                s.expression = parseExpression();
            expect(QStringLiteral(";"));
            return {s};
        }
        if (generated && accept(QStringLiteral("throw"))) {
            const Expression e = parseExpression();
            expect(QStringLiteral(";"));
            if (e.kind != CallExpression || e.text != QLatin1String("std::invalid_argument"))
                fail(studio::Localization::tr("Обработка исключений требует C++."));
            return {zeroReturn()};
        }
        if (check(QStringLiteral("break")) || check(QStringLiteral("continue"))) {
            Statement s;
            s.kind = check(QStringLiteral("break")) ? BreakStatement : ContinueStatement;
            ++index;
            expect(QStringLiteral(";"));
            return {s};
        }
        if (isDeclarationStart() && !check(QStringLiteral("("), 1)) {
            QList<Statement> list = parseDeclaration();
            expect(QStringLiteral(";"));
            return list;
        }
        Statement s = parseAssignment();
        expect(QStringLiteral(";"));
        return {s};
    }

    static Statement zeroReturn()
    {
        Statement s;
        s.kind = ReturnStatement;
        s.expression.kind = NumberExpression;
        s.expression.text = QStringLiteral("0");
        return s;
    }

    QList<Statement> parseDeclaration()
    {
        const bool isInline = accept(QStringLiteral("inline"));
        const bool isConstexpr = accept(QStringLiteral("constexpr"));
        bool isConst = !isConstexpr && accept(QStringLiteral("const"));
        if (isInline && (!isConstexpr || nesting != 0))
            fail(studio::Localization::tr("Объявление inline требует ARM C++."));
        const QString type = readType();
        if (!isConst && !isConstexpr && accept(QStringLiteral("const")))
            isConst = true;
        QList<Statement> list;
        do {
            Statement s;
            s.kind = DeclareStatement;
            s.name = readName();
            s.type = type;
            s.isConstant = isConst || isConstexpr;
            bool checkConstexpr = isConstexpr;
            if (accept(QStringLiteral("="))) {
                s.expression = parseExpression();
            } else if (accept(QStringLiteral("{"))) {
                if (generated && !check(QStringLiteral("}"))) {
                    s.expression = parseExpression();
                    expect(QStringLiteral("}"));
                    checkConstexpr = false;
                } else {
                    expect(QStringLiteral("}"));
                    if (type == QLatin1String("auto"))
                        fail(studio::Localization::tr("Для auto нужно начальное значение."));
                    if (type != QLatin1String("int") && type != QLatin1String("double")
                        && type != QLatin1String("float") && type != QLatin1String("bool"))
                        fail(studio::Localization::tr("Инициализация перечисления требует ARM C++."));
                    s.expression.kind = NumberExpression;
                    s.expression.text = QStringLiteral("0");
                }
            } else {
                if (s.isConstant || type == QLatin1String("auto"))
                    fail(studio::Localization::tr("Для объявления нужно начальное значение."));
                if (check(QStringLiteral("(")))
                    fail(studio::Localization::tr("Объявление функции или прямая инициализация требует ARM C++."));
            }
            if (checkConstexpr && !isConstantExpression(s.expression))
                fail(studio::Localization::tr("Константа constexpr требует ARM C++."));
            list.append(s);
        } while (accept(QStringLiteral(",")));
        return list;
    }

    bool isAssignOperator() const
    {
        static const QSet<QString> ops = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
        return peek().kind == 1 && ops.contains(peek().text);
    }

    Statement parseAssignment()
    {
        Expression target;
        QString op;
        if (check(QStringLiteral("++")) || check(QStringLiteral("--"))) {
            op = peek().text;
            ++index;
            target = parseExpression();
        } else {
            target = parseExpression();
            if (check(QStringLiteral("++")) || check(QStringLiteral("--")) || isAssignOperator()) {
                op = peek().text;
                ++index;
            }
        }
        Statement s;
        if (op.isEmpty()) {
            s.kind = ExpressionStatement;
            s.expression = target;
            return s;
        }
        if (target.kind != NameExpression)
            fail(studio::Localization::tr("Ожидалась переменная слева от присваивания."));
        s.kind = AssignStatement;
        s.name = target.text;
        if (op == QLatin1String("++") || op == QLatin1String("--")) {
            s.type = op == QLatin1String("++") ? QStringLiteral("+=") : QStringLiteral("-=");
            s.expression.kind = NumberExpression;
            s.expression.text = QStringLiteral("1");
        } else {
            s.type = op;
            s.expression = parseExpression();
        }
        return s;
    }

    QList<Statement> parseAssignmentList()
    {
        QList<Statement> list;
        do
            list.append(parseAssignment());
        while (accept(QStringLiteral(",")));
        return list;
    }

    Statement parseFor()
    {
        expect(QStringLiteral("("));
        Statement s;
        s.kind = ForStatement;
        if (generated && check(QStringLiteral("kv_ForRange"))) {
            ++index;
            const QString range = readName();
            expect(QStringLiteral("("));
            QList<Expression> arguments;
            do
                arguments.append(parseExpression());
            while (accept(QStringLiteral(",")));
            expect(QStringLiteral(")"));
            expect(QStringLiteral(";"));
            const Expression condition = parseExpression();
            expect(QStringLiteral(";"));
            expect(QStringLiteral(")"));
            const bool isBlock = check(QStringLiteral("{"));
            QList<Statement> body = parseStatement();
            const bool shaped = arguments.size() == 3 && condition.text == QLatin1String("Visual::advance")
                                && condition.children.size() == 1 && condition.children.first().text == range && isBlock
                                && body.size() == 1 && !body.first().body.isEmpty()
                                && body.first().body.first().kind == DeclareStatement
                                && body.first().body.first().expression.text == QLatin1String("Visual::value")
                                && body.first().body.first().expression.children.size() == 1
                                && body.first().body.first().expression.children.first().text == range;
            if (!shaped)
                fail(studio::Localization::tr("Границы цикла требуют C++."));
            QList<Statement> inner = body.first().body;
            s.type = QStringLiteral("Visual::range");
            s.name = inner.first().name;
            inner.removeFirst();
            s.body = inner;
            s.expression.kind = CallExpression;
            s.expression.children = arguments;
            return s;
        }
        if (!check(QStringLiteral(";"))) {
            if (isDeclarationStart() && !check(QStringLiteral("("), 1))
                s.setup = parseDeclaration();
            else
                s.setup = parseAssignmentList();
        }
        expect(QStringLiteral(";"));
        if (!check(QStringLiteral(";")))
            s.expression = parseExpression();
        expect(QStringLiteral(";"));
        if (!check(QStringLiteral(")")))
            s.update = parseAssignmentList();
        expect(QStringLiteral(")"));
        s.body = parseStatement();
        return s;
    }

    Statement parseSwitch()
    {
        const Expression subject = parseCondition();
        if (subject.kind != NameExpression)
            fail(studio::Localization::tr("Выражение switch требует C++."));
        expect(QStringLiteral("{"));
        QList<Statement> cases;
        while (accept(QStringLiteral("case"))) {
            const Expression label = parseExpression();
            if (!isConstantExpression(label))
                fail(studio::Localization::tr("Метка switch требует C++."));
            expect(QStringLiteral(":"));
            QList<Statement> block = parseBlock();
            if (!block.isEmpty() && block.last().kind == BreakStatement)
                block.removeLast();
            else if (block.isEmpty() || block.last().kind != ReturnStatement)
                fail(studio::Localization::tr("Переход между ветвями switch требует C++."));
            Statement s;
            s.kind = IfStatement;
            s.expression.kind = BinaryExpression;
            s.expression.text = QStringLiteral("==");
            s.expression.children = {subject, label};
            s.body = block;
            cases.append(s);
        }
        expect(QStringLiteral("default"));
        expect(QStringLiteral(":"));
        expect(QStringLiteral("throw"));
        const Expression thrown = parseExpression();
        expect(QStringLiteral(";"));
        expect(QStringLiteral("}"));
        if (cases.isEmpty() || thrown.text != QLatin1String("std::logic_error"))
            fail(studio::Localization::tr("Ветка default требует C++."));
        Statement chain = cases.takeLast();
        chain.otherwise = {zeroReturn()};
        while (!cases.isEmpty()) {
            Statement previous = cases.takeLast();
            previous.otherwise = {chain};
            chain = previous;
        }
        return chain;
    }

    Expression parseExpression()
    {
        nodeCount = 0;
        return parseConditional();
    }

    Expression parseConditional()
    {
        Nest nest(*this);
        Expression condition = parseBinary(1);
        if (!accept(QStringLiteral("?")))
            return condition;
        Expression yes = parseConditional();
        expect(QStringLiteral(":"));
        Expression no = parseConditional();
        return makeExpression(ConditionalExpression, QString(), {condition, yes, no});
    }

    Expression parseBinary(int minimum)
    {
        Nest nest(*this);
        Expression left = parseUnary();
        while (true) {
            const int level = binaryPrecedence(peek());
            if (level == 0 || level < minimum)
                return left;
            const QString op = normalizeOperator(peek().text);
            ++index;
            Expression right = parseBinary(level + 1);
            left = makeExpression(BinaryExpression, op, {left, right});
        }
    }

    Expression parseUnary()
    {
        Nest nest(*this);
        const Token &t = peek();
        if ((t.kind == 1
             && (t.text == QLatin1String("+") || t.text == QLatin1String("-") || t.text == QLatin1String("!")
                 || t.text == QLatin1String("~")))
            || (t.kind == 2 && (t.text == QLatin1String("not") || t.text == QLatin1String("compl")))) {
            const QString op = normalizeOperator(t.text);
            ++index;
            Expression operand = parseUnary();
            return makeExpression(UnaryExpression, op, {operand});
        }
        if (accept(QStringLiteral("static_cast"))) {
            expect(QStringLiteral("<"));
            if (typeLengthAt() != 1 || check(QStringLiteral("auto")))
                fail(studio::Localization::tr("Тип преобразования требует ARM C++."));
            const QString type = readType();
            expect(QStringLiteral(">"));
            expect(QStringLiteral("("));
            Expression inner = parseConditional();
            expect(QStringLiteral(")"));
            return makeExpression(CastExpression, type, {inner});
        }
        if (check(QStringLiteral("("))) {
            const int n = typeLengthAt(1);
            if (n > 0 && !check(QStringLiteral("auto"), 1) && check(QStringLiteral(")"), 1 + n)) {
                ++index;
                const QString type = readType();
                expect(QStringLiteral(")"));
                Expression operand = parseUnary();
                return makeExpression(CastExpression, type, {operand});
            }
        }
        return parsePrimary();
    }

    Expression parsePrimary()
    {
        if (accept(QStringLiteral("("))) {
            Expression inner = parseConditional();
            expect(QStringLiteral(")"));
            return inner;
        }
        if (check(QStringLiteral("true")) || check(QStringLiteral("false"))) {
            const QString text = peek().text;
            ++index;
            return makeExpression(BooleanExpression, text);
        }
        if (peek().kind == 3) {
            const QString text = peek().text;
            ++index;
            return makeExpression(NumberExpression, text);
        }
        if (peek().kind == 4) {
            QString text;
            while (peek().kind == 4) {
                text += peek().text;
                ++index;
            }
            return makeExpression(StringExpression, text);
        }
        const int n = typeLengthAt();
        if (n > 0 && !check(QStringLiteral("auto")) && check(QStringLiteral("("), n)) {
            const QString type = readType();
            expect(QStringLiteral("("));
            Expression inner = parseConditional();
            expect(QStringLiteral(")"));
            return makeExpression(CastExpression, type, {inner});
        }
        QString name;
        if (accept(QStringLiteral("::")))
            name = QStringLiteral("::");
        name += readName();
        while (accept(QStringLiteral("::")))
            name += QLatin1String("::") + readName();
        QList<Expression> children;
        if (generated && accept(QStringLiteral("."))) {
            children.append(makeExpression(NameExpression, name));
            name = QLatin1String("Visual::") + readName();
            if (!check(QStringLiteral("(")))
                fail(studio::Localization::tr("Поле C++ требует C++."));
        }
        if (accept(QStringLiteral("("))) {
            if (!check(QStringLiteral(")"))) {
                do
                    children.append(parseConditional());
                while (accept(QStringLiteral(",")));
            }
            expect(QStringLiteral(")"));
            return makeExpression(CallExpression, name, children);
        }
        return makeExpression(NameExpression, name);
    }
};

bool runParse(const QString &source, Program &program, QString *error, bool generated, qint32 *errorLine = nullptr)
{
    try {
        if (source.size() > 0x40000)
            throwSyntaxError(1, generated
                                    ? studio::Localization::tr("Сгенерированная программа слишком велика.")
                                    : studio::Localization::tr("Исходный текст слишком велик для быстрой сборки EV3."));
        if (!generated) {
            static const QRegularExpression continuation(QStringLiteral("\\\\[ \\t\\f\\v]*\\r?\\n"));
            if (source.contains(continuation))
                throwSyntaxError(1,
                                 studio::Localization::tr("Продолжение строки обратной косой чертой требует ARM C++."));
        }
        Lexer lexer(source);
        lexer.generated = generated;
        Parser parser;
        parser.generated = generated;
        parser.tokens = tokenize(lexer);
        parser.parseTranslationUnit();
        program = std::move(parser.program);
        if (!generated && error)
            error->clear();
        return true;
    } catch (const SyntaxError &e) {
        if (error)
            *error = e.message;
        if (errorLine)
            *errorLine = qint32(std::min<quint32>(e.line, 0x7fffffff));
        return false;
    }
}

} // namespace

bool parse(const QString &source, Program &program, QString *error, qint32 *line)
{
    return runParse(source, program, error, false, line);
}

bool parseGenerated(const QString &source, Program &program, QString *error)
{
    return runParse(source, program, error, true);
}

bool tokenizeSource(const QString &source, bool generated, QList<Token> &tokens, QString *error)
{
    try {
        Lexer lexer(source);
        lexer.generated = generated;
        tokens = tokenize(lexer);
        return true;
    } catch (const SyntaxError &e) {
        if (error)
            *error = e.message;
        return false;
    }
}

} // namespace EV3VmSyntax
