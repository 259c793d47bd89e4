/*
 * Line-level scanning helpers that work on plain text and keep no state between calls. A string
 * left open at the end of a line travels to the next one as a small integer state, which
 * scannerState unpacks and quoteForState turns back into a quote character. analysePythonLine
 * builds on these two to separate a line's code from its strings and comment. The import patterns
 * and the indentation runs stand apart from that state.
 */
#include "editor/DialectScanners.h"

namespace studio {

// Separated by spaces; the one ending the first literal keeps Not and Mod from joining into one
// word.
const char *const basicKeywords =
    "If Then ElseIf Else EndIf While EndWhile For To Step EndFor Sub EndSub Return Let Break Continue And Or Not "
    "Mod True False Rem folder";
// Pairs share an index with closingBrackets, so the order of both must change together.
const char *const openingBrackets = "([{";
const char *const closingBrackets = ")]}";

// A negative state, which Qt gives a block not yet highlighted, counts as 0; otherwise only the
// low three bits matter.
int scannerState(int userState)
{
    return userState < 0 ? 0 : (userState & 7);
}

int stateForQuote(QChar quote)
{
    return quote == QLatin1Char('\'') ? StateSingleContinued : StateDoubleContinued;
}

// The null character means no single-line string is open.
QChar quoteForState(int state)
{
    if (state == StateSingleContinued)
        return QLatin1Char('\'');
    if (state == StateDoubleContinued)
        return QLatin1Char('"');
    return QChar();
}

// Expects index just past the opening quote and leaves it after the closing one. True means a
// final backslash carries the string on; false covers both a closed string and one that simply ran
// out.
bool skipQuoted(const QString &text, int &index, QChar quote)
{
    const int size = int(text.size());
    while (index < size) {
        const QChar c = text.at(index);
        if (c == QLatin1Char('\\')) {
            if (index + 1 >= size) {
                index = size;
                return true;
            }
            index += 2;
            continue;
        }
        ++index;
        if (c == quote)
            return false;
    }
    return false;
}

// Each string opened here becomes one space in code, so its brackets and words don't count;
// bracketDepth is the line's net change and can be negative.
PythonLineScan analysePythonLine(const QString &text, int previousState)
{
    const int s = scannerState(previousState);
    QString triple;
    if (s == StateTripleSingle)
        triple = QStringLiteral("'''");
    else if (s == StateTripleDouble)
        triple = QStringLiteral("\"\"\"");
    QChar quote = quoteForState(s);
    PythonLineScan scan;
    const int size = int(text.size());
    int index = 0;
    while (index < size) {
        const QChar c = text.at(index);
        if (!triple.isEmpty()) {
            // May step past the end after a final backslash; the loop condition absorbs that.
            if (c == QLatin1Char('\\'))
                index += 2;
            else if (QStringView(text).mid(index).startsWith(triple)) {
                triple.clear();
                index += 3;
            } else
                ++index;
        } else if (quote.isNull()) {
            if (c == QLatin1Char('#')) {
                scan.hasComment = true;
                break;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                scan.code += QLatin1Char(' ');
                const QString three(3, c);
                // Tested before the single quote, or ''' would read as an empty string and a new
                // opening.
                if (QStringView(text).mid(index).startsWith(three)) {
                    triple = three;
                    index += 3;
                } else {
                    quote = c;
                    ++index;
                }
                continue;
            }
            scan.code += c;
            if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
                ++scan.bracketDepth;
            else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
                --scan.bracketDepth;
            ++index;
        } else {
            if (c == QLatin1Char('\\'))
                index += 2;
            else {
                ++index;
                if (c == quote)
                    quote = QChar();
            }
        }
    }
    scan.insideString = !quote.isNull() || !triple.isEmpty();
    return scan;
}

// Group 1 is the module after from, group 2 the whole list after import.
const QRegularExpression &pythonImportPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "(?:^|[;:])[ \\t]*(?:from[ \\t]+([\\p{L}\\p{N}_.]+)[ \\t]+import\\b|import[ \\t]+([^;#\\r\\n]+))"));
    return pattern;
}

// Run over such a list: "os.path as p, sys" yields os.path with alias p, then sys.
const QRegularExpression &pythonImportNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|,)[ \\t]*([\\p{L}_][\\p{L}\\p{N}_.]*)(?:[ \\t]+as[ \\t]+([\\p{L}_][\\p{L}\\p{N}_]*))?"));
    return pattern;
}

QList<IndentRun> indentationRuns(const QString &text)
{
    QList<IndentRun> runs;
    int column = 0;
    for (int index = 0; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            break;
        const int level = column / 4;
        if (runs.isEmpty() || runs.last().level != level)
            runs.append({index, 1, level});
        else
            ++runs.last().length;
        // A tab advances to the next multiple of 4: from column 1 it adds 3.
        column += c == QLatin1Char(' ') ? 1 : 4 - column % 4;
    }
    return runs;
}

} // namespace studio
