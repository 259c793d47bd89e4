#pragma once

// Comments, string literals and statement ends of source text, shared by the
// masking, the code model and its declaration scan. Internal to the editor library.

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace studio {
namespace codetext {

inline QRegularExpression unicode(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

inline bool isOpening(QChar c)
{
    return c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{');
}

// The end of the comment or string literal that starts at `i`, or -1 when
// none does.
inline qsizetype noiseEnd(const QString &text, bool python, qsizetype i)
{
    const qsizetype size = text.size();
    const QChar c = text.at(i);
    const QChar n = i + 1 < size ? text.at(i + 1) : QChar();
    if (c == QLatin1Char('#') || (!python && c == QLatin1Char('/') && n == QLatin1Char('/'))) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? size : end;
    }
    if (!python && c == QLatin1Char('/') && n == QLatin1Char('*')) {
        const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
        return close < 0 ? size : close + 2;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        // Three equal quotes at `at`, compared in place.
        const auto tripleAt = [&](qsizetype at) {
            return at + 2 < size && text.at(at) == c && text.at(at + 1) == c && text.at(at + 2) == c;
        };
        const bool triple = python && tripleAt(i);
        const qsizetype delimiter = triple ? 3 : 1;
        qsizetype k = i + delimiter;
        while (k < size) {
            const QChar ch = text.at(k);
            if (ch == QLatin1Char('\\')) {
                k += 2;
                continue;
            }
            if (triple ? tripleAt(k) : ch == c) {
                k += delimiter;
                break;
            }
            if (!triple && ch == QLatin1Char('\n'))
                break;
            ++k;
        }
        return std::min(k, size);
    }
    return -1;
}

// Blanks [from, to) of `out`, a copy of `in`, but for line ends.
inline void blankNoise(QChar *out, const QChar *in, qsizetype from, qsizetype to)
{
    for (qsizetype k = from; k < to; ++k) {
        if (in[k] != QLatin1Char('\n') && in[k] != QLatin1Char('\r'))
            out[k] = QLatin1Char(' ');
    }
}

inline bool isDelimiter(QChar c, bool python)
{
    return python ? c == QLatin1Char('\n') : c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}');
}

} // namespace codetext
} // namespace studio
