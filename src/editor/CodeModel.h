#pragma once

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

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
// The pattern matches are kept per stretch of the text (a statement of C++
// up to its ';', '{' or '}', a line of Python), so that an edit matches
// again only the stretches it changes; the results equal those of a model
// made afresh on the edited text.
class CodeModel
{
public:
    CodeModel(const QString &text, bool python);

    // Replaces `removed` characters at `position` of the text by `added`.
    // False, leaving the model as it was, when the edit does not fit the text.
    bool edit(qsizetype position, qsizetype removed, const QString &added);
    // Stretches matched since construction: a measure of the work edits cost.
    qsizetype matchedStretches() const { return matchedCount; }

    QList<CallContext> callContexts(int position);
    QList<SignatureKey> lookupKeys(const CallContext &call);
    QList<QStringList> signaturesFor(const SignatureKey &key);

    QString calleeBefore(int position);
    QString enclosingScope(int position, bool classOnly) const;
    QString declaredType(const QString &name, int position) const;
    QString resolveAlias(const QString &name) const;
    // Fills every field below; lookups need only scopes, classes,
    // signatures and aliases, declared types being read from the matches.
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
    // A comment or a string literal, blanked in the masked text.
    struct Noise
    {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    struct Variable
    {
        QString type; // with "::" as "."
        QString name;
        qsizetype start = 0; // of the match, from the stretch's start
        qsizetype nameEnd = 0;
    };
    struct Import
    {
        QString alias;
        QString full;
    };
    // What a C++ declaration's stretch gives under a scope and a set of
    // classes: kept while both and the text it read stay the same.
    struct Declared
    {
        bool made = false;
        QString scope;
        int classesVersion = -1;
        QString read;       // the text from its '(' to the end of what follows the ')'
        QString readMasked; // the same, masked
        bool kept = false;
        bool readText = false;
        QString key;
        QStringList parameters;
    };

    // One stretch of the masked text with its matches, places counted from
    // its start. A C++ stretch ends just past a ';', '{' or '}' (the last
    // one at the end of the text), a Python one just past its line.
    struct Stretch
    {
        qsizetype start = 0;
        qsizetype end = 0;
        bool delimited = false;
        // C++: a class, struct or namespace opened by the closing '{'
        // (its name with "::" as ".").
        bool hasScope = false;
        bool scopeIsClass = false;
        QString scopeName;
        // C++: a declaration or call ending at its '(' (its name with "::"
        // as "."); Python: a def.
        bool hasFunction = false;
        QString functionName;
        QString returnType;
        bool statement = false; // C++: a "return f(", "if (" and the like
        qsizetype open = 0;
        std::vector<Variable> variables; // C++ typed names
        std::vector<Variable> autos;     // C++ "auto x = T("
        Declared declared;
        // Python.
        enum Kind : char { Blank, Decorator, Class, Def, Other };
        Kind kind = Blank;
        int indent = 0;
        QString trimmed; // decorators
        QString className;
        QString variableName;
        QString variableType;
        std::vector<Import> imports;
    };

    // A bracket open at a place of the text, as the enclosing calls see it.
    struct OpenBracket
    {
        QChar closing;
        int open = 0;
        int argumentIndex = 0;
        int argumentStart = 0;
    };

    QString calleeIn(const QString &masked, int position) const;
    void ensureIndexed();
    // The brackets open at the start of the line of the last enclosing
    // calls asked for, while no edit comes before it.
    qsizetype bracketsAt = -1;
    std::vector<OpenBracket> bracketsThere;
    bool indexed = false;
    int classesVersion = 0;
    QSet<QString> indexedClasses;
    bool masked = false;
    bool split = false;
    qsizetype matchedCount = 0;
    std::vector<Noise> noise;
    std::vector<Stretch> stretches;
    void splitStretches();
    // After an edit: masks the text again from where the old masking must change to where both agree
    // (from, to in the new text).
    void remask(qsizetype position, qsizetype editEnd, qsizetype delta, qsizetype &from, qsizetype &to);
    // Makes the stretches from the one holding from again, until one ends past to where one ended before.
    void resplit(qsizetype from, qsizetype to, qsizetype delta);
    void matchStretch(Stretch &stretch) const;
    static void matchCppStretch(Stretch &stretch, QStringView view);
    static void matchPythonStretch(Stretch &stretch, QStringView view);
    static void matchPythonStatement(Stretch &stretch, const QString &trimmed);
    void assemblePython();
    void addPythonDef(const Stretch &line, const QString &enclosingClass, const QString &decorators, qsizetype &next);
    void assembleCpp();
    std::vector<int> closingBraces() const;
    void indexScopes(const std::vector<int> &closing);
    void declareFunction(Stretch &stretch, const QString &scope);
    void collectCppDeclarations();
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
