// Masking of comments and strings, bracket matching and parameter lists of source text.

#include "editor/CodeModel.h"
#include "editor/CodeNoise.h"

namespace studio {

using namespace codetext;

// The result has the length and line ends of the text, so an offset found in the mask is valid in
// the text and the other way round.
QString maskCommentsAndStrings(const QString &text, bool python)
{
    QString result = text;
    const qsizetype size = text.size();
    // data() detaches result from text, so writing through out leaves the characters behind in
    // unchanged.
    QChar *out = result.data();
    const QChar *in = text.constData();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype end = noiseEnd(text, python, i);
        if (end < 0) {
            ++i;
            continue;
        }
        blankNoise(out, in, i, end);
        i = end;
    }
    return result;
}

// Gives a null character for anything but an opening bracket, which matchingBracket takes as a
// refusal.
QChar closingBracket(QChar opening)
{
    switch (opening.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    default: return QChar();
    }
}

// Counts only the kind of bracket found at position; other kinds are not checked. In "(a(b))"
// position 0 leads to 5. The text must be masked, or brackets in strings and comments would count.
int matchingBracket(const QString &masked, int position)
{
    if (position < 0 || position >= masked.size())
        return -1;
    const QChar open = masked.at(position);
    const QChar close = closingBracket(open);
    if (close.isNull())
        return -1;
    int depth = 1;
    for (int k = position + 1; k < masked.size(); ++k) {
        const QChar c = masked.at(k);
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return k;
    }
    return -1;
}

// Tells a template list from a less-than sign: the '<' must directly follow a letter or digit, so
// "a < b" gives -1, and so does meeting one of the characters listed below before the close.
int matchingAngleBracket(const QString &masked, int position, int end)
{
    if (position <= 0 || !masked.at(position - 1).isLetterOrNumber())
        return -1;
    int depth = 1;
    for (int k = position + 1; k < end && k < masked.size(); ++k) {
        const QChar c = masked.at(k);
        if (c == QLatin1Char('<')) {
            ++depth;
        } else if (c == QLatin1Char('>')) {
            if (--depth == 0)
                return k;
        } else if (QStringLiteral("(){};=\n").contains(c)) {
            return -1;
        }
    }
    return -1;
}

// Splits [begin, end) at the commas outside brackets. "QMap<int, int> m, int n" gives two parts,
// because the loop jumps over the angle brackets.
QStringList splitParameters(const QString &text, const QString &masked, int begin, int end, bool python)
{
    QStringList parts;
    // The closing brackets still awaited, innermost last.
    QString stack;
    int partStart = begin;
    for (int k = begin; k < end; ++k) {
        const QChar c = masked.at(k);
        if (!python && c == QLatin1Char('<')) {
            const int close = matchingAngleBracket(masked, k, end);
            if (close >= 0) {
                k = close;
                continue;
            }
        }
        if (isOpening(c)) {
            stack.append(closingBracket(c));
        } else if (!stack.isEmpty() && c == stack.back()) {
            stack.chop(1);
        } else if (c == QLatin1Char(',') && stack.isEmpty()) {
            parts.append(text.mid(partStart, k - partStart).trimmed());
            partStart = k + 1;
        }
    }
    const QString last = text.mid(partStart, end - partStart).trimmed();
    // An empty last part is dropped, so "()" has no parameters and a trailing comma adds none. In
    // C++ a lone void also means none.
    if (!last.isEmpty() && (python || last != QLatin1String("void")))
        parts.append(last);
    return parts;
}

// Leaves lists unchanged when the signature has no complete parameter list or the same list is
// already there.
void appendParameterList(QList<QStringList> &lists, const QString &signature, bool python)
{
    const QString masked = maskCommentsAndStrings(signature, python);
    const int open = int(masked.indexOf(QLatin1Char('(')));
    if (open < 0)
        return;
    const int close = matchingBracket(masked, open);
    if (close < 0)
        return;
    const QStringList parameters = splitParameters(signature, masked, open + 1, close, python);
    if (!lists.contains(parameters))
        lists.append(parameters);
}

// Brings both languages to one dotted form: "std :: string" becomes "std.string" and "a->b"
// becomes "a.b".
QString normalizeMemberExpression(const QString &expression)
{
    // The ASCII white space that \s stands for, removed in one pass.
    QString text;
    text.reserve(expression.size());
    for (const QChar c : expression) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r')
            text.append(c);
    }
    text.replace(QLatin1String("::"), QLatin1String("."));
    text.replace(QLatin1String("->"), QLatin1String("."));
    return text;
}

} // namespace studio
