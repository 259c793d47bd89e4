#pragma once

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace studio {

struct CodeSignature
{
    QStringList parameters;
    bool hasSelf = false;
};

struct CodeScope
{
    int start = 0;
    int end = 0;
    QString name;
    bool isClass = false;
};

struct DeclaredType
{
    int position = 0;
    QString type;
};

// One call enclosing the cursor.
struct CallContext
{
    QString callee;
    int openParen = 0;
    int argumentIndex = 0;
    int argumentStart = 0;
    QString keyword;
};

struct SignatureKey
{
    QString name;
    bool memberAccess = false;
    friend bool operator==(const SignatureKey &, const SignatureKey &) = default;
};

// A light index of one program text for signature help: enclosing calls,
// lookup keys and declared parameter lists, by regular expressions and
// bracket matching over the text with comments and strings blanked.
class CodeModel
{
public:
    CodeModel(const QString &text, bool python);

    QList<CallContext> callContexts(int position);
    QList<SignatureKey> lookupKeys(const CallContext &call);
    QList<QStringList> signaturesFor(const SignatureKey &key);

    QString calleeBefore(int position);
    QString enclosingScope(int position, bool classOnly) const;
    QString declaredType(const QString &name, int position) const;
    QString resolveAlias(const QString &name) const;
    void ensureScanned();
    // The masked text is made on first need; enclosing calls need only the
    // part before the cursor.
    void ensureMasked();

    QString text;
    QString maskedText;
    bool python = false;
    bool scanned = false;
    QHash<QString, QList<CodeSignature>> signatures;
    QSet<QString> classNames;
    QList<CodeScope> scopes;
    QMultiHash<QString, DeclaredType> declaredTypes;
    QHash<QString, QString> aliases;

private:
    QString calleeIn(const QString &masked, int position) const;
    bool masked = false;
    void scanPython();
    void scanCpp();
    void addSignature(const QString &key, const QStringList &parameters, bool hasSelf);
};

QString maskCommentsAndStrings(const QString &text, bool python);
QChar closingBracket(QChar opening);
int matchingBracket(const QString &masked, int position);
int matchingAngleBracket(const QString &masked, int position, int end);
QStringList splitParameters(const QString &text, const QString &masked, int begin, int end, bool python);
void appendParameterList(QList<QStringList> &lists, const QString &signature, bool python);
QString normalizeMemberExpression(const QString &expression);

} // namespace studio
