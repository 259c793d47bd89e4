#pragma once

#include <QChar>
#include <QList>
#include <QRegularExpression>
#include <QString>

namespace studio {

// The EV3 BASIC keywords, blank-separated, shared by completion and highlighting.
extern const char *const basicKeywords;
extern const char *const openingBrackets;
extern const char *const closingBrackets;

// Scanner states kept in the low three bits of a block's user state.
enum ScannerState : int {
    StateNormal = 0,
    StateBlockComment = 1,
    StateTripleSingle = 2,
    StateTripleDouble = 3,
    StateRawString = 4,
    StateSingleContinued = 5,
    StateDoubleContinued = 6,
    StateLineCommentContinued = 7,
};

// A block user state reduced to its scanner state (never highlighted gives 0).
int scannerState(int userState);

int stateForQuote(QChar quote);
QChar quoteForState(int state);

// Advances index past a quoted literal's rest; true when a trailing backslash
// carries it onto the next line.
bool skipQuoted(const QString &text, int &index, QChar quote);

struct PythonLineScan
{
    QString code;
    bool insideString = false;
    bool hasComment = false;
    int bracketDepth = 0;
};

PythonLineScan analysePythonLine(const QString &text, int previousState);

const QRegularExpression &pythonImportPattern();
const QRegularExpression &pythonImportNamePattern();

struct IndentRun
{
    int start = 0;
    int length = 0;
    int level = 0;
    friend bool operator==(const IndentRun &, const IndentRun &) = default;
};

QList<IndentRun> indentationRuns(const QString &text);

} // namespace studio
