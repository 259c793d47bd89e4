#pragma once
// The program tree of the fast EV3 build and its C++-subset front end.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

namespace EV3VmSyntax {

struct Expression
{
    quint32 kind = 0;
    QString text;
    QList<Expression> children;
    quint32 line = 0;
};

struct Statement
{
    quint32 kind = 0;
    QString name;
    QString type;
    bool isConstant = false;
    Expression expression;
    QList<Statement> body;
    QList<Statement> otherwise;
    QList<Statement> setup;
    QList<Statement> update;
    quint32 line = 0;
};

struct Function
{
    QString type;
    QList<Statement> parameters;
    QList<Statement> body;
};

struct Program
{
    QList<Statement> globals;
    QList<Statement> main;
    QHash<QString, Function> functions;
};

enum StatementKind : quint32 {
    BlockStatement = 0,
    DeclareStatement = 1,
    AssignStatement = 2,
    ExpressionStatement = 3,
    IfStatement = 4,
    WhileStatement = 5,
    DoWhileStatement = 6,
    ForStatement = 7,
    BreakStatement = 8,
    ContinueStatement = 9,
    ReturnStatement = 10,
    GotoStatement = 11,
    LabelStatement = 12,
};

enum ExpressionKind : quint32 {
    NoExpression = 0,
    NumberExpression = 1,
    BooleanExpression = 2,
    StringExpression = 3,
    NameExpression = 4,
    CallExpression = 5,
    UnaryExpression = 6,
    BinaryExpression = 7,
    CastExpression = 8,
    ConditionalExpression = 9,
    ComparisonExpression = 10,
};

struct Token
{
    quint32 kind = 0; // 0 end, 1 punctuator, 2 word, 3 number, 4 string
    QString text;
    quint32 line = 0;
};

// Parses a user source; on failure the program keeps its content, error
// holds "Строка N. text" and *line N.
bool parse(const QString &source, Program &program, QString *error = nullptr, qint32 *line = nullptr);
// Parses C++ generated for block programs (functions, switch, range loops ...).
bool parseGenerated(const QString &source, Program &program, QString *error = nullptr);

// The lexer alone, for tests and fuzzing: the token list or an error.
bool tokenizeSource(const QString &source, bool generated, QList<Token> &tokens, QString *error = nullptr);

} // namespace EV3VmSyntax
