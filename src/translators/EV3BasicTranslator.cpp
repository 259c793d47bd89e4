/*
 * Translates BASIC source, one statement per line, into C++ text and, alongside it, a tree of
 * EV3VmSyntax nodes. parseProgram lexes the whole source and gathers subroutine names first;
 * translateBlocks then walks the token lines, so a call may precede its Sub. Expression functions
 * return code and model together as a Translated. The statement functions share the Translator's
 * cursor, the stack of open blocks used for syntax checks, a parallel stack of model frames, and
 * the output pointer that switches between main and subroutine code. Errors end the translation by
 * throwing Invalid with a line and column.
 */
#include "translators/EV3BasicCompiler.h"

#include "core/DeviceConfiguration.h"
#include "core/Localization.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <cstdio>

namespace studio::EV3BasicCompiler {

namespace {

using EV3VmSyntax::Expression;
using EV3VmSyntax::Statement;

const QRegularExpression &tokenPattern()
{
    // Alternatives are tried left to right, so <=, >= and <> must stand before the
    // single-character class or they would split in two. A dotted name such as a.b is one token,
    // and a number carries no sign: -5 lexes as an operator and a number. A quote without a
    // closing partner matches nothing and so ends in a lexing error.
    static const QRegularExpression pattern(
        QStringLiteral("\"(?:\"\"|[^\"])*\"|[a-zA-Z_][a-zA-Z_0-9]*(?:\\.[a-zA-Z_][a-zA-Z_0-9]*)*|"
                       "(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?|<=|>=|<>|[+\\-*/^=<>()[\\],:]"));
    return pattern;
}

// For errors raised where no current token exists, during lexing and after the last line. The
// message is a translation key, unlike the ready text that Translator::fail takes.
[[noreturn]] void failAt(const char *message, int line, int column)
{
    throw Invalid{Localization::tr(message), line, column};
}

Expression node(quint32 kind, const QString &text, int line, QList<Expression> children = {})
{
    Expression e;
    e.kind = kind;
    e.text = text;
    e.line = quint32(line);
    e.children = std::move(children);
    return e;
}

Statement statement(quint32 kind, int line)
{
    Statement s;
    s.kind = kind;
    s.line = quint32(line);
    return s;
}

// Expects op in lower case. Higher binds tighter; 0 means the word is no binary operator, which is
// how Then, To, Step or a closing bracket ends an expression.
int precedence(const QString &op)
{
    if (op == QLatin1String("or"))
        return 1;
    if (op == QLatin1String("and"))
        return 2;
    if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">")
        || op == QLatin1String("<=") || op == QLatin1String(">="))
        return 3;
    if (op == QLatin1String("+") || op == QLatin1String("-"))
        return 4;
    if (op == QLatin1String("*") || op == QLatin1String("/") || op == QLatin1String("mod"))
        return 5;
    if (op == QLatin1String("^"))
        return 6;
    return 0;
}

// The result is again one self-contained Value expression, so callers can append .number() or
// .truth() to it without adding parentheses. For example, a - b becomes
// Value(a.number()-b.number()).
QString binaryCode(const QString &op, const QString &l, const QString &r)
{
    if (op == QLatin1String("+"))
        return QStringLiteral("add(") + l + QLatin1Char(',') + r + QLatin1Char(')');
    if (op == QLatin1String("-") || op == QLatin1String("*"))
        return QStringLiteral("Value(") + l + QStringLiteral(".number()") + op + r + QStringLiteral(".number())");
    if (op == QLatin1String("/"))
        return QStringLiteral("divide(") + l + QLatin1Char(',') + r + QLatin1Char(')');
    if (op == QLatin1String("mod"))
        return QStringLiteral("modulo(") + l + QLatin1Char(',') + r + QLatin1Char(')');
    if (op == QLatin1String("^"))
        return QStringLiteral("Value(std::pow(") + l + QStringLiteral(".number(),") + r + QStringLiteral(".number()))");
    if (op == QLatin1String("and") || op == QLatin1String("or"))
        return QStringLiteral("Value(") + l + QStringLiteral(".truth()") + (op == QLatin1String("and") ? "&&" : "||")
               + r + QStringLiteral(".truth())");
    // Only comparisons reach this point. They compare the result of compare() with 0, so a <> b
    // becomes Value(compare(a,b)!=0).
    QString cppOp = op;
    if (op == QLatin1String("="))
        cppOp = QStringLiteral("==");
    else if (op == QLatin1String("<>"))
        cppOp = QStringLiteral("!=");
    return QStringLiteral("Value(compare(") + l + QLatin1Char(',') + r + QLatin1Char(')') + cppOp
           + QStringLiteral("0)");
}

QString numberCode(double value)
{
    char buffer[64];
    // Seventeen significant digits are enough to restore the same double. The text may look like
    // an integer, 5 for instance, hence the double(...) wrapped around it.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return QStringLiteral("Value(double(") + QString::fromLatin1(buffer) + QStringLiteral("))");
}

// Model bookkeeping: a statement goes into the innermost open statement.
void appendModel(Translator &t, Statement s)
{
    if (!t.buildModel)
        return;
    if (t.modelStack.isEmpty()) {
        t.model.main.append(std::move(s));
        return;
    }
    ModelFrame &frame = t.modelStack.last();
    // A frame holds at least the statement that opened it, so last() is valid here. For an If
    // chain the last entry is the most recent ElseIf, which is the branch now being filled.
    Statement &target = frame.statements.last();
    if (frame.inElse)
        target.otherwise.append(std::move(s));
    else
        target.body.append(std::move(s));
}

void openModel(Translator &t, Statement s)
{
    if (!t.buildModel)
        return;
    ModelFrame frame;
    frame.statements.append(std::move(s));
    t.modelStack.append(std::move(frame));
}

// Folds an ElseIf chain into nested otherwise lists; the chain's head.
bool closeModel(Translator &t, Statement &result)
{
    if (!t.buildModel || t.modelStack.isEmpty())
        return false;
    // With If a, ElseIf b, ElseIf c the frame holds [a, b, c]. The loop puts c into b.otherwise
    // and then b into a.otherwise, leaving only a. It has to work from the back, since b must
    // already contain c when it is moved.
    ModelFrame frame = t.modelStack.takeLast();
    while (frame.statements.size() > 1) {
        Statement last = frame.statements.takeLast();
        frame.statements.last().otherwise.append(std::move(last));
    }
    result = std::move(frame.statements.first());
    return true;
}

// closeModel pops the frame first, so appendModel then sees the enclosing block, or the main
// program when no frame is left.
void closeStatementModel(Translator &t)
{
    Statement result;
    if (closeModel(t, result))
        appendModel(t, std::move(result));
}

// Undoes the increment on every way out of translateExpression, including a thrown Invalid. The
// caller increments before creating the guard.
struct DepthGuard
{
    int &depth;
    ~DepthGuard() { --depth; }
};

} // namespace

// An index past the end yields the last token, which lexLine guarantees to be End, so callers may
// step forward without a bounds check. The reference points into lines, which must not change
// while it is held.
const Token &Translator::token() const
{
    const QList<Token> &tokens = lines.at(currentLine);
    return tokens.at(std::min<qsizetype>(tokenIndex, tokens.size() - 1));
}

// Also used for operators and brackets, since it looks at the text alone. String tokens are
// excluded so that a literal "then" is not taken for the keyword.
bool Translator::isKeyword(const QString &word) const
{
    const Token &t = token();
    return t.kind != String && t.kind != End && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

bool Translator::accept(const QString &word)
{
    if (!isKeyword(word))
        return false;
    ++tokenIndex;
    return true;
}

void Translator::expect(const QString &word)
{
    if (!accept(word))
        fail(Localization::tr("Ожидалось %1.").arg(word));
}

// Names are lowered because BASIC ignores case: Foo and FOO must give the same variable or
// subroutine. Dotted names are refused, as they are reserved for library commands. The reference t
// still denotes the consumed token after the index moves on.
QString Translator::expectName()
{
    const Token &t = token();
    if (t.kind != Name || t.text.contains(QLatin1Char('.')))
        unexpected();
    ++tokenIndex;
    return t.text.toLower();
}

// The column comes from the current token, so a caller that has already advanced reports the
// position after the element it rejects.
void Translator::fail(const QString &message) const
{
    throw Invalid{message, lineNumber, token().column};
}

void Translator::unexpected() const
{
    const Token &t = token();
    fail(Localization::tr("Неожиданный элемент BASIC: %1.")
             .arg(t.kind == End ? Localization::tr("конец строки") : t.text));
}

// The block is recorded even when the model is given up, because the syntax checks and the
// generated braces depend on it. Call this before openModel, so that a block beyond the limit
// opens no frame. From then on buildModel stays off and the model is incomplete, while the C++
// text is still produced in full.
void Translator::pushBlock(BlockKind kind)
{
    blocks.append(Block{kind, lineNumber});
    if (blocks.size() > maxModelBlocks)
        buildModel = false;
}

// The check comes before the removal, so an end without a start throws and leaves the stack as it
// was.
QString Translator::closeBlock(BlockKind kind)
{
    if (!blockTopIs(kind))
        fail(Localization::tr("Закрытие блока BASIC без соответствующего начала."));
    blocks.removeLast();
    return QStringLiteral("}");
}

bool Translator::blockTopIs(BlockKind kind) const
{
    return !blocks.isEmpty() && blocks.last().kind == kind;
}

QList<Token> lexLine(const QString &line, int lineNumber)
{
    QList<Token> tokens;
    // A device header line counts as empty. Other lines starting with # go on to the lexer and
    // fail there, as no token begins with that character.
    if ((line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("//")))
        && deviceHeaderPattern().match(line).hasMatch()) {
        tokens.append(Token{End, QString(), 1});
        return tokens;
    }
    const QRegularExpression &pattern = tokenPattern();
    qsizetype pos = 0;
    const qsizetype size = line.size();
    while (true) {
        // isSpace also covers the carriage return that remains when text with CRLF endings is
        // split at line feeds.
        while (pos < size && line.at(pos).isSpace())
            ++pos;
        // An apostrophe starts a comment. One inside a string never gets here, because the string
        // is consumed as a whole token.
        if (pos >= size || line.at(pos) == QLatin1Char('\''))
            break;
        // Anchoring makes the match start exactly at pos; without it the search would skip over an
        // unknown character and silently drop it. Each alternative takes at least one character,
        // so text.at(0) is valid and the loop always advances.
        const QRegularExpressionMatch match =
            pattern.match(line, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            failAt("Не удалось распознать символ BASIC.", lineNumber, int(pos) + 1);
        const QString text = match.captured(0);
        const QChar first = text.at(0);
        Token token;
        token.column = int(pos) + 1;
        if (first == QLatin1Char('"')) {
            token.kind = String;
            // Strips the outer quotes and halves doubled ones, so the source "a""b" is stored as
            // a"b.
            token.text = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        } else if (first.isLetter() || first == QLatin1Char('_')) {
            token.kind = Name;
            token.text = text;
            // Rem is a comment only as the first word of a line. Breaking before the append leaves
            // just the End token, and the line is skipped like a blank one.
            if (tokens.isEmpty() && text.compare(QLatin1String("Rem"), Qt::CaseInsensitive) == 0)
                break;
        } else if (first.isDigit() || first == QLatin1Char('.')) {
            token.kind = Number;
            token.text = text;
        } else {
            token.kind = Operator;
            token.text = text;
        }
        tokens.append(token);
        pos = match.capturedEnd(0);
        if (tokens.size() > maxLineTokens)
            failAt("Слишком длинная строка BASIC.", lineNumber, int(pos) + 1);
    }
    tokens.append(Token{End, QString(), int(pos) + 1});
    return tokens;
}

Translator parseProgram(const QString &source, const QJsonObject &ports)
{
    Translator t;
    t.ports = ports;
    t.portAliases = portAliases(ports);
    const QStringList lines = source.split(QLatin1Char('\n'));
    t.lines.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QList<Token> tokens = lexLine(lines.at(i), int(i) + 1);
        // Three tokens are Sub, a name and End. A bare Sub has two and is left for
        // translateSubroutine to report. Names are stored in lower case, so Sub Foo and Sub FOO
        // count as duplicates.
        if (tokens.size() >= 3 && tokens.at(0).text.compare(QLatin1String("Sub"), Qt::CaseInsensitive) == 0) {
            const QString name = tokens.at(1).text.toLower();
            if (t.subNames.contains(name))
                throw Invalid{Localization::tr("Подпрограмма %1 объявлена дважды.").arg(name), int(i) + 1,
                              tokens.at(1).column};
            t.subNames.insert(name);
        }
        t.lines.append(std::move(tokens));
    }
    return t;
}

void translateBlocks(Translator &t, const QString &sourcePath, bool buildModel)
{
    t.buildModel = buildModel;
    // output points into t itself, so t must not be copied or moved while blocks are being
    // translated. It is set here because parseProgram returns the Translator by value.
    t.output = &t.mainCode;
    const QString pathLiteral = cppStringLiteral(sourcePath);
    for (int i = 0; i < t.lines.size(); ++i) {
        t.currentLine = i;
        t.lineNumber = i + 1;
        t.tokenIndex = 0;
        if (t.token().kind == End)
            continue;
        const QString text = translateStatement(t);
        // A statement must use up its whole line; any token left over is an error.
        if (t.token().kind != End)
            t.unexpected();
        // Empty text means the statement was handled but produces nothing to write here. Otherwise
        // #line makes C++ compiler messages name the BASIC line. output is read only after
        // translateStatement has run, so the header of a Sub already lands in subCode.
        if (!text.isEmpty()) {
            *t.output += QStringLiteral("#line ") + QString::number(t.lineNumber) + QLatin1Char(' ') + pathLiteral
                         + QLatin1Char('\n') + text + QLatin1Char('\n');
        }
    }
    // Reports the line where the innermost open block began, not the end of the program.
    if (!t.blocks.isEmpty())
        failAt("Блок BASIC не закрыт.", t.blocks.last().line, 1);
}

namespace {

// Include "Compass" is the one library BASIC has; it needs no code.
std::optional<QString> translateInclude(Translator &t)
{
    if (t.isKeyword(QStringLiteral("Include"))) {
        const QList<Token> &tokens = t.lines.at(t.currentLine);
        // The keyword applies only when a string follows, so a line such as Include = 1 still
        // reaches the assignment code. Here and in the sibling functions, nullopt means the
        // statement belongs to someone else, while an empty string means it was consumed without
        // output.
        if (t.tokenIndex + 1 < tokens.size() && tokens.at(t.tokenIndex + 1).kind == String) {
            ++t.tokenIndex;
            if (t.token().text.compare(QLatin1String("Compass"), Qt::CaseInsensitive) != 0)
                t.fail(
                    Localization::tr("В BASIC доступна встроенная библиотека Compass. Используй Include \"Compass\"."));
            ++t.tokenIndex;
            return QString();
        }
    }
    return std::nullopt;
}

// If, ElseIf, Else and EndIf.
std::optional<QString> translateConditional(Translator &t, int line)
{
    if (t.accept(QStringLiteral("If"))) {
        Translated condition = translateExpression(t, 1);
        t.expect(QStringLiteral("Then"));
        t.pushBlock(If);
        Statement s = statement(EV3VmSyntax::IfStatement, line);
        s.expression = std::move(condition.model);
        openModel(t, std::move(s));
        return QStringLiteral("if (") + condition.code + QStringLiteral(".truth()) {");
    }
    if (t.accept(QStringLiteral("ElseIf"))) {
        if (!t.blockTopIs(If))
            t.unexpected();
        Translated condition = translateExpression(t, 1);
        t.expect(QStringLiteral("Then"));
        if (t.buildModel && !t.modelStack.isEmpty()) {
            Statement s = statement(EV3VmSyntax::IfStatement, line);
            s.expression = std::move(condition.model);
            // The new branch becomes the last entry of the frame, so following statements go into
            // its body. closeModel nests the chain later.
            t.modelStack.last().statements.append(std::move(s));
        }
        return QStringLiteral("} else if (") + condition.code + QStringLiteral(".truth()) {");
    }
    if (t.accept(QStringLiteral("Else"))) {
        if (!t.blockTopIs(If))
            t.unexpected();
        // Changing the kind makes blockTopIs(If) fail from now on, which rejects both a second
        // Else and an ElseIf after Else.
        t.blocks.last().kind = Else;
        if (t.buildModel && !t.modelStack.isEmpty())
            t.modelStack.last().inElse = true;
        return QStringLiteral("} else {");
    }
    if (t.accept(QStringLiteral("EndIf"))) {
        // The block is Else if that branch was seen and If otherwise. When neither is on top,
        // asking for If lets closeBlock raise the error.
        const QString text = t.closeBlock(t.blockTopIs(Else) ? Else : If);
        closeStatementModel(t);
        return text;
    }
    return std::nullopt;
}

// While, For and their ends.
std::optional<QString> translateLoop(Translator &t, int line)
{
    if (t.accept(QStringLiteral("While"))) {
        Translated condition = translateExpression(t, 1);
        t.pushBlock(While);
        Statement s = statement(EV3VmSyntax::WhileStatement, line);
        s.expression = std::move(condition.model);
        openModel(t, std::move(s));
        return QStringLiteral("while (") + condition.code + QStringLiteral(".truth()) {");
    }
    if (t.accept(QStringLiteral("EndWhile"))) {
        const QString text = t.closeBlock(While);
        closeStatementModel(t);
        return text;
    }
    if (t.accept(QStringLiteral("For"))) {
        const QString variable = t.expectName();
        t.expect(QStringLiteral("="));
        Translated start = translateExpression(t, 1);
        t.expect(QStringLiteral("To"));
        Translated limit = translateExpression(t, 1);
        // Without Step the loop uses 1, given both as code and as a model node so that the two
        // outputs agree.
        Translated step{QStringLiteral("Value(1)"), node(EV3VmSyntax::NumberExpression, QStringLiteral("1"), line)};
        if (t.accept(QStringLiteral("Step")))
            step = translateExpression(t, 1);
        t.pushBlock(For);
        Statement s = statement(EV3VmSyntax::ForStatement, line);
        s.name = variable;
        // The three loop values travel as children in the fixed order start, limit, step, inside a
        // call node with an empty name.
        s.expression = node(EV3VmSyntax::CallExpression, QString(), line, {start.model, limit.model, step.model});
        openModel(t, std::move(s));
        // The values are computed once, on entry to the loop, unlike a While condition, which is
        // evaluated before each pass. The fixed name b_range does not clash in nested loops, since
        // each for statement has its own scope.
        return QStringLiteral("for (Range b_range{") + start.code + QLatin1Char(',') + limit.code + QLatin1Char(',')
               + step.code + QStringLiteral("}; b_range.next(") + variableReference(variable) + QStringLiteral(");) {");
    }
    if (t.accept(QStringLiteral("EndFor"))) {
        const QString text = t.closeBlock(For);
        closeStatementModel(t);
        return text;
    }
    return std::nullopt;
}

// Sub, EndSub and Return.
std::optional<QString> translateSubroutine(Translator &t, int line)
{
    if (t.accept(QStringLiteral("Sub"))) {
        // A Sub may stand only at the top level. Other code relies on this: a loop in the main
        // program can never enclose the body of a Sub.
        if (!t.blocks.isEmpty())
            t.unexpected();
        const QString name = t.expectName();
        if (t.accept(QStringLiteral("(")))
            t.expect(QStringLiteral(")"));
        t.pushBlock(Sub);
        Statement s = statement(EV3VmSyntax::BlockStatement, line);
        s.name = name;
        openModel(t, std::move(s));
        t.output = &t.subCode;
        return QStringLiteral("static void b_sub_") + name + QStringLiteral("() {");
    }
    if (t.accept(QStringLiteral("EndSub"))) {
        // The closing brace is written directly, because output returns to mainCode below and
        // translateBlocks would put returned text there.
        t.subCode += t.closeBlock(Sub) + QLatin1Char('\n');
        Statement result;
        // The finished frame becomes a function keyed by its lower-case name instead of being
        // appended to an enclosing block, so closeStatementModel does not fit here.
        if (closeModel(t, result)) {
            EV3VmSyntax::Function function;
            function.type = QStringLiteral("void");
            function.body = std::move(result.body);
            t.model.functions.insert(result.name, std::move(function));
        }
        t.output = &t.mainCode;
        return QString();
    }
    if (t.accept(QStringLiteral("Return"))) {
        // output points to subCode exactly while a Sub is open, so this accepts Return at any
        // depth inside one and refuses it in the main program.
        if (t.output != &t.subCode)
            t.unexpected();
        appendModel(t, statement(EV3VmSyntax::ReturnStatement, line));
        return QStringLiteral("return;");
    }
    return std::nullopt;
}

// Break and Continue.
std::optional<QString> translateLoopExit(Translator &t, int line)
{
    const bool isBreak = t.isKeyword(QStringLiteral("Break"));
    if (isBreak || t.isKeyword(QStringLiteral("Continue"))) {
        ++t.tokenIndex;
        // The whole stack is searched, not just its top, so that Break inside an If inside a For
        // is accepted.
        const bool inLoop = std::any_of(t.blocks.cbegin(), t.blocks.cend(),
                                        [](const Block &b) { return b.kind == For || b.kind == While; });
        if (!inLoop)
            t.fail(Localization::tr("Эта команда BASIC доступна только внутри цикла."));
        appendModel(t, statement(isBreak ? EV3VmSyntax::BreakStatement : EV3VmSyntax::ContinueStatement, line));
        return isBreak ? QStringLiteral("break;") : QStringLiteral("continue;");
    }
    return std::nullopt;
}

// folder "prjs" "name" picks where the program is stored; it needs no code.
std::optional<QString> translateFolder(Translator &t)
{
    if (t.accept(QStringLiteral("folder"))) {
        if (t.token().kind != String || t.token().text.compare(QLatin1String("prjs"), Qt::CaseInsensitive) != 0)
            t.fail(Localization::tr("Для BASIC выбери внутреннюю память EV3: folder \"prjs\"."));
        ++t.tokenIndex;
        if (t.token().kind != String)
            t.unexpected();
        ++t.tokenIndex;
        return QString();
    }
    return std::nullopt;
}

// A call of a subroutine or library command, or an assignment, with an optional Let.
QString translateCallOrAssignment(Translator &t, int line)
{
    t.accept(QStringLiteral("Let"));
    if (t.token().kind != Name)
        t.unexpected();
    const QString name = t.token().text;
    ++t.tokenIndex;
    if (t.isKeyword(QStringLiteral("("))) {
        Translated call = translateCall(t, name, false);
        Statement s = statement(EV3VmSyntax::ExpressionStatement, line);
        s.expression = std::move(call.model);
        appendModel(t, std::move(s));
        return call.code + QLatin1Char(';');
    }
    if (name.contains(QLatin1Char('.')))
        t.unexpected();
    // The target is translated in its assignment form, which selects at() instead of element() for
    // indexes.
    Translated target = translateTarget(t, name.toLower(), true);
    t.expect(QStringLiteral("="));
    Translated value = translateExpression(t, 1);
    if (t.buildModel) {
        if (target.model.kind == EV3VmSyntax::NameExpression) {
            Statement s = statement(EV3VmSyntax::AssignStatement, line);
            s.name = target.model.text;
            s.expression = std::move(value.model);
            appendModel(t, std::move(s));
        } else {
            // An indexed store becomes a call named []= whose children are the variable, its
            // indexes and then the value. For a[1][2] = 5 they are a, 1, 2, 5.
            QList<Expression> children = target.model.children;
            children.append(value.model);
            Statement s = statement(EV3VmSyntax::ExpressionStatement, line);
            s.expression = node(EV3VmSyntax::CallExpression, QStringLiteral("[]="), line, std::move(children));
            appendModel(t, std::move(s));
        }
    }
    return target.code + QStringLiteral(" = ") + value.code + QLatin1Char(';');
}

} // namespace

// Each helper either consumes the statement or leaves the cursor untouched and returns nullopt.
// Calls and assignments must come last, since they accept any leading name, keywords included.
QString translateStatement(Translator &t)
{
    const int line = t.lineNumber;
    if (auto text = translateInclude(t))
        return *text;
    if (auto text = translateConditional(t, line))
        return *text;
    if (auto text = translateLoop(t, line))
        return *text;
    if (auto text = translateSubroutine(t, line))
        return *text;
    if (auto text = translateLoopExit(t, line))
        return *text;
    if (auto text = translateFolder(t))
        return *text;
    return translateCallOrAssignment(t, line);
}

// Parses by precedence climbing: it takes a primary and then folds in operators that bind at least
// as tightly as minimumPrecedence. In 1 + 2 * 3 the right side of + is parsed with minimum 5, so
// it takes 2 * 3 whole. The depth limit bounds the recursion that nested brackets cause.
Translated translateExpression(Translator &t, int minimumPrecedence)
{
    ++t.expressionDepth;
    DepthGuard guard{t.expressionDepth};
    if (t.expressionDepth > maxExpressionDepth)
        t.fail(Localization::tr("Слишком сложное выражение BASIC."));
    Translated left = translatePrimary(t);
    // Name tokens are let through because and, or and mod are lexed as names.
    while (t.token().kind == Operator || t.token().kind == Name) {
        const QString op = t.token().text.toLower();
        const int p = precedence(op);
        if (p < minimumPrecedence || p == 0)
            break;
        ++t.tokenIndex;
        // Asking for p + 1 makes operators group to the left: in 8 - 3 - 2 the right side stops at
        // the second minus, giving (8 - 3) - 2. Passing p for ^ groups to the right, so 2 ^ 3 ^ 2
        // is 2 ^ (3 ^ 2).
        Translated right = translateExpression(t, op == QLatin1String("^") ? p : p + 1);
        Translated combined;
        combined.code = binaryCode(op, left.code, right.code);
        combined.model =
            node(EV3VmSyntax::BinaryExpression, op, t.lineNumber, {std::move(left.model), std::move(right.model)});
        left = std::move(combined);
    }
    return left;
}

Translated translatePrimary(Translator &t)
{
    const int line = t.lineNumber;
    for (const char *sign : {"-", "+", "Not"}) {
        if (t.accept(QLatin1String(sign))) {
            const bool isNot = sign[0] == 'N';
            // Level 3 lets Not cover a comparison but stop before and: Not a = b negates the
            // comparison, while Not a and b negates only a. Level 6 lets a sign cover just a
            // power, so -2 ^ 2 is -(2 ^ 2) and -a * b is (-a) * b.
            Translated operand = translateExpression(t, isNot ? 3 : 6);
            Translated result;
            result.code =
                isNot ? QStringLiteral("Value(!") + operand.code + QStringLiteral(".truth())")
                      : QStringLiteral("Value(") + QLatin1String(sign) + operand.code + QStringLiteral(".number())");
            result.model = node(EV3VmSyntax::UnaryExpression, isNot ? QStringLiteral("not") : QLatin1String(sign), line,
                                {std::move(operand.model)});
            return result;
        }
    }
    if (t.accept(QStringLiteral("("))) {
        Translated inner = translateExpression(t, 1);
        t.expect(QStringLiteral(")"));
        return inner;
    }
    const Token token = t.token();
    if (token.kind == String) {
        ++t.tokenIndex;
        return {QStringLiteral("Value(") + cppStringLiteral(token.text) + QLatin1Char(')'),
                node(EV3VmSyntax::StringExpression, token.text, line)};
    }
    if (token.kind == Number) {
        bool ok = false;
        const double value = token.text.toDouble(&ok);
        // The lexer has already checked the form, but a literal too large for a double still fails
        // to convert.
        if (!ok)
            t.unexpected();
        ++t.tokenIndex;
        return {numberCode(value), node(EV3VmSyntax::NumberExpression, token.text, line)};
    }
    if (token.kind == Name) {
        ++t.tokenIndex;
        const QString lower = token.text.toLower();
        // The order of these tests matters. A bracket makes the name a call before anything else,
        // and only names that are neither truth values, properties nor dotted end up as variables.
        if (t.isKeyword(QStringLiteral("(")))
            return translateCall(t, token.text, true);
        if (lower == QLatin1String("true") || lower == QLatin1String("false"))
            return {QStringLiteral("Value(") + lower + QLatin1Char(')'),
                    node(EV3VmSyntax::BooleanExpression, lower, line)};
        if (const Command *command = findCommand(token.text); command && command->isProperty)
            return {QString::fromUtf8(command->cppTemplate), node(EV3VmSyntax::CallExpression, lower, line)};
        if (token.text.contains(QLatin1Char('.')))
            t.fail(Localization::tr("Команда BASIC %1 здесь не поддерживается.").arg(token.text));
        return translateTarget(t, lower, false);
    }
    t.unexpected();
}

Translated translateCall(Translator &t, const QString &name, bool inExpression)
{
    const int line = t.lineNumber;
    t.expect(QStringLiteral("("));
    QList<Translated> arguments;
    if (!t.isKeyword(QStringLiteral(")"))) {
        do {
            arguments.append(translateExpression(t, 1));
        } while (t.accept(QStringLiteral(",")));
    }
    t.expect(QStringLiteral(")"));
    const QString lower = name.toLower();
    Translated result;
    result.model = node(EV3VmSyntax::CallExpression, lower, line);
    for (const Translated &argument : arguments)
        result.model.children.append(argument.model);
    // A subroutine can be called only as a statement and without arguments. In other cases the
    // name falls through to the command lookup, which reports it if no command fits.
    if (t.subNames.contains(lower) && !inExpression && arguments.isEmpty()) {
        result.code = QStringLiteral("b_sub_") + lower + QStringLiteral("()");
        return result;
    }
    const Command *command = findCommand(name);
    if (!command || command->isProperty || (inExpression && !command->returnsValue))
        t.fail(Localization::tr("Команда BASIC %1 здесь не поддерживается.").arg(name));
    if (lower == QLatin1String("compass.readheading"))
        t.buildModel = false;
    const QString parameters = QString::fromUtf8(command->parameters);
    // The parameter list is comma-separated text, so its count is the commas plus one, with the
    // empty list handled apart.
    const qsizetype count = parameters.isEmpty() ? 0 : parameters.count(QLatin1Char(',')) + 1;
    if (count != arguments.size())
        t.fail(Localization::tr("Неверное число параметров у команды %1.").arg(name));
    QString body = QString::fromUtf8(command->cppTemplate);
    if (arguments.isEmpty()) {
        result.code = body;
        return result;
    }
    QString prelude;
    // From the highest index down so that "$1" never eats the start of "$10".
    for (qsizetype i = arguments.size(); i >= 1; --i)
        body.replace(QLatin1Char('$') + QString::number(i), QStringLiteral("b_arg_") + QString::number(i));
    for (qsizetype i = 0; i < arguments.size(); ++i)
        prelude += QStringLiteral("const Value b_arg_") + QString::number(i + 1) + QStringLiteral(" = ")
                   + arguments.at(i).code + QLatin1Char(';');
    // Wrapping the call in a lambda evaluates the arguments once each, from left to right, however
    // often or in whatever order the template uses them. It also keeps the b_arg_ names local, so
    // a call nested in an argument can reuse them.
    result.code = QStringLiteral("[&]() {") + prelude + (command->returnsValue ? QStringLiteral("return ") : QString())
                  + body + QStringLiteral(";}()");
    return result;
}

Translated translateTarget(Translator &t, const QString &lowerName, bool forAssignment)
{
    const int line = t.lineNumber;
    Translated result{variableReference(lowerName), node(EV3VmSyntax::NameExpression, lowerName, line)};
    bool indexed = false;
    while (t.accept(QStringLiteral("["))) {
        Translated index = translateExpression(t, 1);
        t.expect(QStringLiteral("]"));
        // Only the first index wraps the name in a [] node; later ones are appended to that same
        // node. So a[1][2] gives one flat node with children a, 1, 2, while the C++ text chains
        // one accessor call per index.
        if (!indexed) {
            result.model = node(EV3VmSyntax::CallExpression, QStringLiteral("[]"), line, {result.model});
            indexed = true;
        }
        result.model.children.append(std::move(index.model));
        result.code +=
            (forAssignment ? QStringLiteral(".at(") : QStringLiteral(".element(")) + index.code + QLatin1Char(')');
    }
    return result;
}

} // namespace studio::EV3BasicCompiler
