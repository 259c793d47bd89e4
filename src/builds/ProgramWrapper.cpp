/*
 * Turns a user's program text into the wrapper source that a build compiles. The text, given or
 * read from disk, may get a return for main and float suffixes, then goes through the task rewrite
 * and is framed by an include, macros and a #line. The edits look up positions in a blanked copy
 * and apply them to the real text, so both must keep the same length and indices.
 */
#include "builds/ProgramWrapper.h"

#include "builds/SourceServices.h"
#include "sources/Ev3TaskRewrite.h"
#include "core/FileRead.h"
#include "core/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace studio {

namespace {

// Comments and literals blanked (line feeds kept), so positions stay.
QString blankedCode(const QString &text)
{
    QString out = text;
    const int n = text.size();
    // Blanks the half-open range from..to, cut at the end of the text.
    auto blank = [&](int from, int to) {
        for (int i = from; i < to && i < n; ++i)
            if (out[i] != QLatin1Char('\n'))
                out[i] = QLatin1Char(' ');
    };
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('/')) {
            int end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            blank(i, end);
            i = end;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            const int close = text.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed comment runs to the end of the text.
            const int end = close < 0 ? n : close + 2;
            blank(i, end);
            i = end;
            continue;
        }
        if (c == QLatin1Char('R') && i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
            const int open = text.indexOf(QLatin1Char('('), i + 2);
            // A raw string delimiter has at most 16 characters, and R and the quote come before
            // it, hence 18. For R"x(a"b)x" the search is for )x", so the quote after a does not
            // end the literal.
            if (open >= 0 && open - i <= 18) {
                const QString closing = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
                const int close = text.indexOf(closing, open + 1);
                if (close >= 0) {
                    const int end = close + closing.size();
                    blank(i, end);
                    i = end;
                    continue;
                }
            }
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && text.at(j) != c) {
                // Skips the character after a backslash, so \" does not close the literal. This
                // can carry j past n, which the test below covers.
                if (text.at(j) == QLatin1Char('\\'))
                    ++j;
                ++j;
            }
            const int end = j < n ? j + 1 : n;
            blank(i, end);
            i = end;
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace

QString ensureMainReturnsZero(const QString &text)
{
    const QString code = blankedCode(text);
    // Run on the blanked code, so a main inside a comment or string is not found. A main with
    // parameters does not match and leaves the text as it is.
    static const QRegularExpression mainDefinition(QStringLiteral("\\bint\\s+main\\s*\\(\\s*(?:void\\s*)?\\)\\s*\\{"));
    const QRegularExpressionMatch match = mainDefinition.match(code);
    if (!match.hasMatch())
        return text;
    // The match ends just after main's opening brace, so one level is already open. For "{ if (a)
    // { } }" the depth goes 1, 2, 1, 0, and the last brace is main's.
    int depth = 1;
    for (int i = match.capturedEnd(); i < code.size(); ++i) {
        if (code.at(i) == QLatin1Char('{')) {
            ++depth;
        } else if (code.at(i) == QLatin1Char('}') && --depth == 0) {
            // No line feed is inserted, so line numbers stay right for the #line mapping.
            QString result = text;
            result.insert(i, QStringLiteral("return 0; "));
            return result;
        }
    }
    return text;
}

QString floatLiterals(const QString &text)
{
    // The look-around refuses parts of names and numbers that already have a suffix: 1.5f and the
    // integer 10 stay, 1.5 and 2e3 match.
    static const QRegularExpression fraction(
        QStringLiteral("(?<![\\w.])(?:(?:\\d+\\.\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?|\\d+[eE][+-]?\\d+)(?![\\w.'])"));
    QString result = text;
    QList<qsizetype> ends;
    for (auto it = fraction.globalMatch(blankedCode(text)); it.hasNext();)
        ends.append(it.next().capturedEnd());
    // Goes from last to first, since each insertion shifts what follows it. In "1.5+2.5" the ends
    // are 3 and 7; inserting at 7 first keeps 3 valid.
    for (auto end = ends.crbegin(); end != ends.crend(); ++end)
        result.insert(*end, QLatin1Char('f'));
    return result;
}

QString escapedLinePath(const QString &path)
{
    QString p = QDir::fromNativeSeparators(path);
    // Must come before the other replacements, or the backslashes they add would be doubled.
    p.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    p.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    p.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    p.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return p;
}

bool writeProgramWrapper(const QString &sourcePath, const QString &wrapperPath, QString &error, bool mainMode,
                         const std::optional<QString> &programText, bool brickNumbers)
{
    QString text;
    // A given text wins over the file, even when empty; sourcePath then only names the program.
    if (programText) {
        text = *programText;
    } else {
        QFile file(sourcePath);
        if (!openRegularFile(file, sourcePath, &error))
            return false;
        text = QString::fromUtf8(file.readAll());
    }
    // Once renamed, main is an ordinary function and loses the implicit return 0 of a real main.
    if (mainMode)
        text = ensureMainReturnsZero(text);
    if (brickNumbers)
        text = floatLiterals(text);
    const QString absolute = QFileInfo(sourcePath).absoluteFilePath();
    const QString rewritten = rewriteEv3Tasks(text, absolute, &error);
    // Null means failure; an empty but non-null result is still wrapped.
    if (rewritten.isNull()) {
        error += QLatin1Char('\n');
        return false;
    }

    QString wrapper;
    if (mainMode)
        wrapper = QStringLiteral("#include \"studio_ports.h\"\n#define main ev3_user_main\n");
    else
        wrapper = QStringLiteral("#include \"ev3.h\"\n");
    // Stands after the include, so the runtime header keeps its own double.
    if (brickNumbers)
        wrapper += QStringLiteral("#define double float\n");
    wrapper += QStringLiteral("#line 1 \"") + escapedLinePath(absolute) + QStringLiteral("\"\n");
    wrapper += rewritten;
    // The leading line feed keeps #undef on a line of its own when the program does not end with
    // one.
    wrapper += mainMode ? QStringLiteral("\n#undef main\n") : QStringLiteral("\n");
    if (brickNumbers)
        wrapper += QStringLiteral("#undef double\n");
    const QByteArray bytes = wrapper.toUtf8();

    {
        // An identical wrapper is left alone and keeps its modification time.
        QFile old(wrapperPath);
        if (old.open(QIODevice::ReadOnly) && old.size() == bytes.size() && old.readAll() == bytes)
            return true;
    }
    // A failed write keeps the previous wrapper whole.
    if (!writeFileAtomically(wrapperPath, bytes, &error))
        return false;
    return true;
}

} // namespace studio
