// The fast-build lexer of the C++ subset.

#include "ev3vm/EV3VmLexer.h"

#include "core/Localization.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace EV3VmSyntax {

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

// The end of a hexadecimal or binary literal at `p` (its prefix included), or -1 when none starts there.
qint64 radixNumberEnd(const Lexer &lx, qint64 p)
{
    auto at = [&](qint64 i) { return lx.at(i); };
    if (at(p) == u'0' && (at(p + 1) == u'x' || at(p + 1) == u'X') && isHexDigit(at(p + 2))) {
        p += 2;
        while (isHexDigit(at(p)))
            ++p;
        return p;
    }
    if (at(p) == u'0' && (at(p + 1) == u'b' || at(p + 1) == u'B') && (at(p + 2) == u'0' || at(p + 2) == u'1')) {
        p += 2;
        while (at(p) == u'0' || at(p) == u'1')
            ++p;
        return p;
    }
    return -1;
}

// The end of a decimal literal at `p`: digits, a fraction, an exponent and an `f` suffix.
qint64 decimalNumberEnd(const Lexer &lx, qint64 p)
{
    auto at = [&](qint64 i) { return lx.at(i); };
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
    return p;
}

// Fails unless the floating literal `text` is a finite double.
void checkFloatLiteral(const Lexer &lx, const QString &text)
{
    QByteArray digits = text.toLatin1();
    if (digits.endsWith('f') || digits.endsWith('F'))
        digits.chop(1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.constData() + digits.size() || !std::isfinite(value))
        throwSyntaxError(lx.line, studio::Localization::tr("Число выходит за пределы быстрой сборки EV3."));
}

// The decimal text of the integer literal `text` (hexadecimal, binary, octal or decimal).
QString integerLiteralText(const Lexer &lx, const QString &text, bool radix)
{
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
    return QString::number(value);
}

Token readNumber(Lexer &lx)
{
    const qint64 start = lx.position;
    const qint64 radixEnd = radixNumberEnd(lx, start);
    const bool radix = radixEnd >= 0;
    const qint64 p = radix ? radixEnd : decimalNumberEnd(lx, start);
    const QString text = lx.source.mid(start, p - start);
    lx.position = p;
    const QChar next = lx.at(p);
    if (isWordChar(next) || next == u'.' || next == u'\''
        || ((next == u'+' || next == u'-') && (text.endsWith(u'e') || text.endsWith(u'E'))))
        throwSyntaxError(lx.line, studio::Localization::tr("Формат числа требует ARM C++."));
    const bool isFloat = !radix && (text.contains(u'.') || text.contains(u'e') || text.contains(u'E'));
    Token token{3, text, lx.line};
    if (isFloat) {
        checkFloatLiteral(lx, text);
        return token;
    }
    token.text = integerLiteralText(lx, text, radix);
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
