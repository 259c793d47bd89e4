#pragma once
// EV3 programs may declare `task name() { ... }`; before compiling, tasks
// become plain functions with prototypes in front, every loop checks for
// cancellation, and a #line directive keeps the compiler's lines the user's.

#include <QList>
#include <QString>
#include <QStringView>
#include <QVector>

namespace studio {

struct Ev3TaskToken
{
    QStringView text; // into the scanned source; empty for literals
    qint32 start = 0;
    qint32 length = 0;
    qint32 line = 1;
    bool isWord = false;
    // What the rewrite compares: the punctuator's characters (a second one in
    // the high half), a keyword's number, or one number for every other word.
    quint32 code = 0;
};

struct Ev3TaskScan
{
    QList<Ev3TaskToken> tokens;
    QString error;
    int errorLine = 1;
};

class Ev3BracketIndex
{
public:
    explicit Ev3BracketIndex(const QList<Ev3TaskToken> &tokens);
    int partner(int index) const;
    // Just past the partner of an opening token that has one after it, else -1.
    int after(int index) const;
    // Just past the statement that starts at `index`, or -1.
    int statementEnd(int index, int depth = 0) const;

private:
    const QList<Ev3TaskToken> &m_tokens;
    QVector<int> m_partner;
    quint32 codeAt(int index) const;
};

struct Ev3SourceEdit
{
    int position = 0;
    int length = 0;
    QString text;
};

Ev3TaskScan scanEv3TaskSource(const QString &source);
QString ev3TaskDiagnostic(const QString &fileName, int line, const QString &message);
QString cppStringLiteral(const QString &text);

// Null on failure (with the error set), else the rewritten or unchanged text.
QString rewriteEv3Tasks(const QString &source, const QString &fileName, QString *error = nullptr);

} // namespace studio
