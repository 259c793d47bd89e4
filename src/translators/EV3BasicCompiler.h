#pragma once
// EV3 BASIC: the command table, the translator to C++ (program.cpp) and the
// entry that builds a program either as C++ or as EV3 bytecode.

#include "ev3vm/EV3VmSyntax.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace studio {

namespace EV3BasicCompiler {

struct Result
{
    QByteArray bytecode;
    QString programPath;
    QJsonObject configuration;
};

constexpr qint64 maxSourceSize = 1048576;
constexpr int maxLineTokens = 512;
constexpr int maxExpressionDepth = 64;
constexpr int maxModelBlocks = 64;

// One row of the command table; "$1" … "$6" in the template are the arguments.
struct Command
{
    const char *name;
    const char *parameters;
    const char *description;
    const char *cppTemplate;
    bool returnsValue;
    bool isProperty;
};

// The table in catalogue order.
const QList<Command> &commands();
// The first row whose name matches ignoring case, or null.
const Command *findCommand(const QString &name);
// The default argument text the editor inserts for one parameter.
QString commandDefaults(const QString &parameter, const QString &command);

enum TokenKind : int { Name = 0, Number = 1, String = 2, Operator = 3, End = 4 };

struct Token
{
    TokenKind kind = End;
    QString text;
    int column = 1;
};

// The one error of the translator: a message (already translated) at a place.
struct Invalid
{
    QString message;
    int line = 0;
    int column = 0;
};

enum BlockKind : int { If = 0, Else = 1, For = 2, While = 3, Sub = 4 };

struct Block
{
    BlockKind kind;
    int line;
};

struct ModelFrame
{
    QList<EV3VmSyntax::Statement> statements;
    bool inElse = false;
};

struct Translated
{
    QString code;
    EV3VmSyntax::Expression model;
};

struct Translator
{
    QJsonObject ports;
    QMap<QString, QString> portAliases;
    QList<QList<Token>> lines;
    int currentLine = -1; // index into lines of the line being translated
    QList<Block> blocks;
    QSet<QString> subNames;
    QString mainCode;
    QString subCode;
    QString *output = nullptr;
    int tokenIndex = 0;
    int lineNumber = 0;
    int expressionDepth = 0;
    bool buildModel = false;
    QList<ModelFrame> modelStack;
    EV3VmSyntax::Program model;

    const Token &token() const;
    bool isKeyword(const QString &word) const;
    bool accept(const QString &word);
    void expect(const QString &word);
    QString expectName();
    [[noreturn]] void fail(const QString &message) const;
    [[noreturn]] void unexpected() const;
    void pushBlock(BlockKind kind);
    QString closeBlock(BlockKind kind);
    bool blockTopIs(BlockKind kind) const;
};

// Lexer and parser; all of them throw Invalid.
QList<Token> lexLine(const QString &line, int lineNumber);
Translator parseProgram(const QString &source, const QJsonObject &ports);
void translateBlocks(Translator &translator, const QString &sourcePath, bool buildModel);
QString translateStatement(Translator &translator);
Translated translateExpression(Translator &translator, int minimumPrecedence);
Translated translatePrimary(Translator &translator);
Translated translateCall(Translator &translator, const QString &name, bool inExpression);
Translated translateTarget(Translator &translator, const QString &lowerName, bool forAssignment);

// C++ text.
QString cppStringLiteral(const QString &text);
QString variableReference(const QString &lowerName);
QString emitCpp(const Translator &translator);

// Entry.
QJsonObject portConfig(const QString &source, const QJsonObject &robot);
QMap<QString, QString> portAliases(const QJsonObject &ports);
QByteArray compileBytecode(const Translator &translator);
// The .rbf image of a BASIC model, or empty when it must be built as C++.
QByteArray toBytecode(const EV3VmSyntax::Program &model, const QMap<QString, QString> &portAliases,
                      const QJsonObject &configuration);
// Lowering to the bytecode compiler's tree; a refusal sends the program to C++.
enum class ValueType : int { Number = 0, Boolean = 1, Text = 2, Nothing = 3 };

struct TypedExpression
{
    ValueType type = ValueType::Nothing;
    EV3VmSyntax::Expression expression;
};

struct LoweringContext
{
    LoweringContext(const EV3VmSyntax::Program &model, const QMap<QString, QString> &aliases)
        : program(model)
        , portAliases(aliases)
    {}

    const EV3VmSyntax::Program &program;
    const QMap<QString, QString> &portAliases;
    QMap<QString, int> variables;
    QSet<QString> booleanVariables;
    QSet<QString> assignedBooleans;
    QHash<QString, int> arrays;
    QSet<QString> subsUnderWay;
    EV3VmSyntax::Program output;
};

EV3VmSyntax::Program lowerProgram(LoweringContext &context);
QList<EV3VmSyntax::Statement> lowerStatement(LoweringContext &context, const QList<EV3VmSyntax::Statement> &statements);
EV3VmSyntax::Statement lowerFor(LoweringContext &context, const EV3VmSyntax::Statement &loop);
EV3VmSyntax::Statement lowerVectorAssignment(LoweringContext &context, const EV3VmSyntax::Statement &assignment);
TypedExpression lowerExpression(LoweringContext &context, const EV3VmSyntax::Expression &expression);
TypedExpression lowerCommand(LoweringContext &context, const EV3VmSyntax::Expression &call);
TypedExpression lowerSubCall(LoweringContext &context, const EV3VmSyntax::Expression &call);
TypedExpression lowerArrayAccess(LoweringContext &context, const EV3VmSyntax::Expression &call);
EV3VmSyntax::Expression arrayReference(LoweringContext &context, const QString &name, int dimensions, quint32 line);
QString declareVariable(LoweringContext &context, const QString &name, quint32 line, ValueType type);
EV3VmSyntax::Expression asNumber(const TypedExpression &value);
EV3VmSyntax::Expression asCondition(const TypedExpression &value);
EV3VmSyntax::Expression asText(const TypedExpression &value);
EV3VmSyntax::Expression asTextLiteral(const TypedExpression &value);
std::optional<double> constantNumber(const EV3VmSyntax::Expression &expression);
// The frequency in Hz of a note such as "A4" or "C#5" (C4 to B7); 0 for no note.
int noteFrequency(const QString &note);

Result compile(const QString &sourcePath, const QString &outputDirectory, const QJsonObject &robot,
               bool bytecodeRequested, QString *errorText);
QString translate(const QString &sourcePath, const QString &outputDirectory, const QJsonObject &robot,
                  QString *errorText);

} // namespace EV3BasicCompiler

// The command catalogue of the code editor: 130 commands, then five templates.
QJsonArray basicCommandCatalog();
// checkBasicPortNames, the port names a BASIC program may use, is the source
// services' (sources/CPortBlocks.h).
// The text of a new BASIC program.
QString defaultBasicProgram();

} // namespace studio
