// The fast-build parser of the C++ subset.

#include "ev3vm/EV3VmLexer.h"

#include "core/Localization.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace EV3VmSyntax {

namespace {

// Turns source text in a small subset of C++ into a Program, or into an error message with a line
// number. The text is tokenized first, then a recursive-descent parser walks the token list with
// one shared index, from the translation unit down through statements to expressions. A construct
// outside the subset is reported by throwing, which the shared entry function turns into a false
// return. One flag widens the grammar for generated programs, which may also hold functions,
// switch and member calls. Nesting depth and expression size are capped, so very deep or large
// input ends in a message.
bool isTypeName(const QString &word)
{
    static const QSet<QString> names = {"bool",     "int",         "double",         "float",
                                        "auto",     "MotorPort",   "SensorPort",     "ColorID",
                                        "LEDColor", "BrickButton", "ColorSensorMode"};
    return names.contains(word);
}

// Maps the word spellings to their symbols, so an expression node carries one spelling: both "a
// and b" and "a && b" become "&&". Text that is not in the table comes back unchanged.
QString normalizeOperator(const QString &op)
{
    static const QHash<QString, QString> words = {{"and", "&&"},    {"or", "||"},    {"not", "!"},   {"compl", "~"},
                                                  {"not_eq", "!="}, {"bitand", "&"}, {"bitor", "|"}, {"xor", "^"}};
    return words.value(op, op);
}

// Returns 0 for a token that is no binary operator, which is what ends the loop in parseBinary.
// Higher levels bind tighter: "*" is 10 and "+" is 9.
int binaryPrecedence(const Token &t)
{
    // Kinds 1 and 2 are symbols and words. Without this test a string literal whose text is "+"
    // would be taken for an operator.
    if (t.kind != 1 && t.kind != 2)
        return 0;
    static const QHash<QString, int> levels = {
        {"||", 1}, {"or", 1},     {"&&", 2}, {"and", 2}, {"|", 3},      {"bitor", 3}, {"^", 4},  {"xor", 4},
        {"&", 5},  {"bitand", 5}, {"==", 6}, {"!=", 6},  {"not_eq", 6}, {"<", 7},     {"<=", 7}, {">", 7},
        {">=", 7}, {"<<", 8},     {">>", 8}, {"+", 9},   {"-", 9},      {"*", 10},    {"/", 10}, {"%", 10}};
    return levels.value(t.text, 0);
}

// Accepts a number or a boolean under any run of plus and minus signs. "-5" passes, but "2 + 3",
// "!true" and a named constant do not, since nothing is evaluated here.
bool isConstantExpression(const Expression &e)
{
    if (e.kind == NumberExpression || e.kind == BooleanExpression)
        return true;
    if (e.kind == UnaryExpression && (e.text == QLatin1String("+") || e.text == QLatin1String("-"))
        && e.children.size() == 1)
        return isConstantExpression(e.children.first());
    return false;
}

struct Parser
{
    // Has to hold at least one token and end with one of kind 0: peek falls back to the last
    // token, and the loops stop on that kind.
    QList<Token> tokens;
    qsizetype index = 0;
    // Current depth of live Nest guards. It is 0 only at file scope, which parseDeclaration uses
    // to tell globals from locals.
    int nesting = 0;
    // Nodes built since the last call of parseExpression, which sets it back to 0.
    int nodeCount = 0;
    // Selects the wider grammar. It must be set before parsing starts, because type recognition
    // depends on it as well as the statement rules.
    bool generated = false;
    Program program;

    // Counts one level of recursion for as long as it lives, so the depth falls again on every way
    // out of a method. One pair of parentheses costs three levels, as parseConditional,
    // parseBinary and parseUnary each hold a guard.
    struct Nest
    {
        Parser &p;
        explicit Nest(Parser &parser)
            : p(parser)
        {
            // The limit is tested before the recursion goes on, so input with thousands of opening
            // brackets stops at level 97 instead of exhausting the stack. After a throw here the
            // destructor does not run and the count stays raised, which is harmless only because
            // the parser is dropped after an error.
            if (++p.nesting > 96)
                p.fail(studio::Localization::tr("Слишком большая вложенность программы."));
        }
        ~Nest() { --p.nesting; }
    };

    // Looking past the end gives the last token again, so lookahead needs no bounds test of its
    // own. The reference stays valid while parsing moves on, as only the index changes, not the
    // list.
    const Token &peek(qsizetype offset = 0) const
    {
        const qsizetype i = index + offset;
        return i < tokens.size() ? tokens[i] : tokens.last();
    }
    // Compares only symbols and words, so a string literal containing "(" or "}" never passes for
    // punctuation.
    bool check(const QString &text, qsizetype offset = 0) const
    {
        const Token &t = peek(offset);
        return (t.kind == 1 || t.kind == 2) && t.text == text;
    }
    bool accept(const QString &text)
    {
        if (!check(text))
            return false;
        ++index;
        return true;
    }
    void expect(const QString &text)
    {
        if (!accept(text))
            fail(studio::Localization::tr("Ожидалось «%1».").arg(text));
    }
    // Reports the line of the current token. Call it before the index moves past the offending
    // token, or the message may point to a later line.
    [[noreturn]] void fail(const QString &text) const { throwSyntaxError(peek().line, text); }

    QString readName()
    {
        const Token &t = peek();
        if (t.kind != 2 || cppKeywords().contains(t.text))
            fail(studio::Localization::tr("Ожидалось имя переменной или команды."));
        ++index;
        return t.text;
    }

    // Length in tokens of the type at offset, 0 when none.
    int typeLengthAt(qsizetype offset = 0) const
    {
        // Ordinary source knows just the one-token names. Generated source adds void and three
        // qualified names, which take three tokens: the prefix, "::" and the last part.
        const Token &t = peek(offset);
        if (t.kind != 2)
            return 0;
        if (isTypeName(t.text))
            return 1;
        if (generated) {
            if (t.text == QLatin1String("void"))
                return 1;
            if (check(QStringLiteral("::"), offset + 1) && peek(offset + 2).kind == 2) {
                const QString joined = t.text + QLatin1String("::") + peek(offset + 2).text;
                if (joined == QLatin1String("std::string") || joined == QLatin1String("Kelvaris::Variable")
                    || joined == QLatin1String("Kelvaris::Value"))
                    return 3;
            }
        }
        return 0;
    }
    bool isTypeAt(qsizetype offset = 0) const { return typeLengthAt(offset) > 0; }
    // Joins a three-token type into one string such as "std::string". The text is collected before
    // the index advances, because peek counts from the index.
    QString readType()
    {
        const int n = typeLengthAt();
        if (n == 0)
            fail(studio::Localization::tr("Тип переменной требует ARM C++."));
        QString text = peek().text;
        if (n == 3)
            text += QLatin1String("::") + peek(2).text;
        index += n;
        return text;
    }
    // Only looks ahead and consumes nothing. A type name alone is not proof of a declaration,
    // since "int(x)" is a cast, so the callers inside function bodies also test for a following
    // "(".
    bool isDeclarationStart(qsizetype offset = 0) const
    {
        return check(QStringLiteral("const"), offset) || check(QStringLiteral("constexpr"), offset)
               || check(QStringLiteral("inline"), offset) || isTypeAt(offset);
    }

    // Nodes are built through here to keep the count that limits one expression to 256 of them. A
    // few fixed nodes, such as the implied 0 and 1, are filled in by hand and not counted.
    Expression makeExpression(quint32 kind, const QString &text, QList<Expression> children = {})
    {
        if (++nodeCount > 256)
            fail(studio::Localization::tr("Слишком сложное выражение."));
        Expression e;
        e.kind = kind;
        e.text = text;
        e.children = std::move(children);
        return e;
    }

    void parseTranslationUnit()
    {
        bool mainSeen = false;
        while (peek().kind != 0) {
            if (accept(QStringLiteral(";")))
                continue;
            // The helper class in generated source is skipped, not parsed: parseFor knows the loop
            // form by its name.
            if (generated && check(QStringLiteral("class")) && check(QStringLiteral("kv_ForRange"), 1)) {
                index += 2;
                expect(QStringLiteral("{"));
                // Counts braces until the one that closes the class. For "{ a { } }" the depth
                // goes 1, 2, 1, 0, and the loop stops on the last brace without consuming it, so
                // that expect can take it. If the tokens run out first, the same expect reports
                // the missing brace.
                int depth = 1;
                while (peek().kind != 0 && depth > 0) {
                    if (check(QStringLiteral("{")))
                        ++depth;
                    else if (check(QStringLiteral("}")) && --depth == 0)
                        break;
                    ++index;
                }
                expect(QStringLiteral("}"));
                expect(QStringLiteral(";"));
                continue;
            }
            // Tested before the general function rule, which would otherwise match "int main(" in
            // generated source and file main among the functions.
            if (check(QStringLiteral("int")) && check(QStringLiteral("main"), 1) && check(QStringLiteral("("), 2)) {
                if (mainSeen)
                    fail(studio::Localization::tr("Повторное определение main()."));
                index += 3;
                accept(QStringLiteral("void"));
                expect(QStringLiteral(")"));
                program.main = parseBlock();
                mainSeen = true;
                continue;
            }
            if (generated) {
                const int n = typeLengthAt();
                // A type, a name and "(" make a function; any other form falls through to the
                // global declarations below. For a three-token type the name is looked for at
                // offset 3 and the bracket at offset 4.
                if (n > 0 && peek(n).kind == 2 && check(QStringLiteral("("), n + 1)) {
                    Function f;
                    f.type = readType();
                    const QString name = readName();
                    expect(QStringLiteral("("));
                    if (!check(QStringLiteral(")"))) {
                        do {
                            Statement p;
                            p.type = readType();
                            p.name = readName();
                            f.parameters.append(p);
                        } while (accept(QStringLiteral(",")));
                    }
                    expect(QStringLiteral(")"));
                    // A prototype is read in full and then dropped, as only a definition is
                    // stored. Its parameters still need names.
                    if (accept(QStringLiteral(";")))
                        continue;
                    f.body = parseBlock();
                    program.functions.insert(name, f);
                    continue;
                }
            }
            // Globals have to come before main. In generated source, functions may still follow
            // it.
            if (mainSeen || !isDeclarationStart())
                fail(studio::Localization::tr("Конструкция вне main() требует ARM C++."));
            // Globals do not pass through parseStatement, which otherwise fills in the line, so it
            // is set here. All names of one declaration get the line on which it starts.
            const quint32 line = peek().line;
            QList<Statement> declarations = parseDeclaration();
            for (Statement &statement : declarations)
                statement.line = line;
            program.globals.append(declarations);
            expect(QStringLiteral(";"));
        }
        if (!mainSeen)
            fail(studio::Localization::tr("Не найдена функция int main()."));
    }

    QList<Statement> parseBlock()
    {
        Nest nest(*this);
        expect(QStringLiteral("{"));
        QList<Statement> list;
        while (!accept(QStringLiteral("}"))) {
            // At the end of the input this expect always fails, which gives a message about the
            // missing brace instead of one about a bad statement.
            if (peek().kind == 0)
                expect(QStringLiteral("}"));
            list.append(parseStatement());
        }
        return list;
    }

    Expression parseCondition()
    {
        expect(QStringLiteral("("));
        Expression e = parseExpression();
        expect(QStringLiteral(")"));
        return e;
    }

    static QList<Statement> asBody(QList<Statement> list) { return list; }

    // Each statement keeps the line it begins on, for the messages of the
    // code generator.
    QList<Statement> parseStatement()
    {
        const quint32 line = peek().line;
        QList<Statement> list = parseStatementHere();
        // Statements that already have a line keep it. Nested ones got theirs from their own call,
        // and rangeLoop sets its own.
        for (Statement &statement : list)
            if (statement.line == 0)
                statement.line = line;
        return list;
    }

    // Returns a list because one statement of source can give none or several: a lone ";" gives an
    // empty list and "int a, b;" gives two declarations.
    QList<Statement> parseStatementHere()
    {
        Nest nest(*this);
        if (accept(QStringLiteral(";")))
            return {};
        if (check(QStringLiteral("{"))) {
            Statement s;
            // Braces stay visible as a single BlockStatement and are not merged into the
            // surrounding list. parseFor relies on this shape when it checks the body of a counted
            // loop.
            s.kind = BlockStatement;
            s.body = parseBlock();
            return {s};
        }
        if (accept(QStringLiteral("if"))) {
            Statement s;
            s.kind = IfStatement;
            s.expression = parseCondition();
            s.body = parseStatement();
            // The inner parseStatement has already taken any else that follows a nested if, so an
            // else belongs to the nearest if, as in C++.
            if (accept(QStringLiteral("else")))
                s.otherwise = parseStatement();
            return {s};
        }
        if (accept(QStringLiteral("while"))) {
            Statement s;
            s.kind = WhileStatement;
            s.expression = parseCondition();
            s.body = parseStatement();
            return {s};
        }
        if (accept(QStringLiteral("do"))) {
            Statement s;
            s.kind = DoWhileStatement;
            s.body = parseStatement();
            expect(QStringLiteral("while"));
            s.expression = parseCondition();
            expect(QStringLiteral(";"));
            return {s};
        }
        if (accept(QStringLiteral("for")))
            return {parseFor()};
        if (generated && accept(QStringLiteral("switch")))
            return {parseSwitch()};
        if (accept(QStringLiteral("return"))) {
            Statement s;
            s.kind = ReturnStatement;
            // A return without a value is accepted only in generated source; elsewhere
            // parseExpression fails on the ";".
            if (!(generated && check(QStringLiteral(";"))))
                s.expression = parseExpression();
            expect(QStringLiteral(";"));
            return {s};
        }
        if (generated && accept(QStringLiteral("throw"))) {
            const Expression e = parseExpression();
            expect(QStringLiteral(";"));
            // One exception type is accepted, and its throw becomes "return 0". The arguments of
            // the exception are parsed and then discarded.
            if (e.kind != CallExpression || e.text != QLatin1String("std::invalid_argument"))
                fail(studio::Localization::tr("Обработка исключений требует C++."));
            return {zeroReturn()};
        }
        if (check(QStringLiteral("break")) || check(QStringLiteral("continue"))) {
            Statement s;
            s.kind = check(QStringLiteral("break")) ? BreakStatement : ContinueStatement;
            ++index;
            expect(QStringLiteral(";"));
            return {s};
        }
        // The "(" test sends a statement such as "int(x);" on to the expression path instead of
        // treating it as a declaration.
        if (isDeclarationStart() && !check(QStringLiteral("("), 1)) {
            QList<Statement> list = parseDeclaration();
            expect(QStringLiteral(";"));
            return list;
        }
        Statement s = parseAssignment();
        expect(QStringLiteral(";"));
        return {s};
    }

    static Statement zeroReturn()
    {
        Statement s;
        s.kind = ReturnStatement;
        s.expression.kind = NumberExpression;
        s.expression.text = QStringLiteral("0");
        return s;
    }

    // Gives one DeclareStatement for each declared name and leaves the closing ";" to the caller,
    // which lets the head of a for loop use it too. The initial value ends at a comma because the
    // expression grammar has no comma operator: "int a = 1, b = 2" gives two statements.
    QList<Statement> parseDeclaration()
    {
        const bool isInline = accept(QStringLiteral("inline"));
        const bool isConstexpr = accept(QStringLiteral("constexpr"));
        bool isConst = !isConstexpr && accept(QStringLiteral("const"));
        // inline passes only together with constexpr and at file scope, where no Nest guard is
        // alive.
        if (isInline && (!isConstexpr || nesting != 0))
            fail(studio::Localization::tr("Объявление inline требует ARM C++."));
        const QString type = readType();
        // Accepts "int const x" as well as "const int x". A second const after a leading one is
        // left in place and then fails as a name.
        if (!isConst && !isConstexpr && accept(QStringLiteral("const")))
            isConst = true;
        QList<Statement> list;
        do {
            Statement s;
            s.kind = DeclareStatement;
            s.name = readName();
            s.type = type;
            s.isConstant = isConst || isConstexpr;
            bool checkConstexpr = isConstexpr;
            if (accept(QStringLiteral("="))) {
                s.expression = parseExpression();
            } else if (accept(QStringLiteral("{"))) {
                // Ordinary source may use only empty braces, and these stand for 0. Generated
                // source may put one value between them, and that value is exempt from the literal
                // test for constexpr below.
                if (generated && !check(QStringLiteral("}"))) {
                    s.expression = parseExpression();
                    expect(QStringLiteral("}"));
                    checkConstexpr = false;
                } else {
                    expect(QStringLiteral("}"));
                    if (type == QLatin1String("auto"))
                        fail(studio::Localization::tr("Для auto нужно начальное значение."));
                    // An implied 0 is allowed only for the plain number types and bool; the
                    // enumeration types need a written value.
                    if (type != QLatin1String("int") && type != QLatin1String("double")
                        && type != QLatin1String("float") && type != QLatin1String("bool"))
                        fail(studio::Localization::tr("Инициализация перечисления требует ARM C++."));
                    s.expression.kind = NumberExpression;
                    s.expression.text = QStringLiteral("0");
                }
            } else {
                // A plain variable may go without a value, and its expression is then left as
                // constructed. A constant or auto may not, as nothing would give it a value or a
                // type.
                if (s.isConstant || type == QLatin1String("auto"))
                    fail(studio::Localization::tr("Для объявления нужно начальное значение."));
                if (check(QStringLiteral("(")))
                    fail(studio::Localization::tr("Объявление функции или прямая инициализация требует ARM C++."));
            }
            // The value of a constexpr must be a literal with optional signs: "constexpr int a =
            // -3" passes and "= 1 + 2" is refused.
            if (checkConstexpr && !isConstantExpression(s.expression))
                fail(studio::Localization::tr("Константа constexpr требует ARM C++."));
            list.append(s);
        } while (accept(QStringLiteral(",")));
        return list;
    }

    bool isAssignOperator() const
    {
        static const QSet<QString> ops = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
        return peek().kind == 1 && ops.contains(peek().text);
    }

    // Handles assignments, increments and bare expressions alike, since they can be told apart
    // only after the first expression is read. An increment is recognized here and not in the
    // expression grammar, so "a = b++" is refused.
    Statement parseAssignment()
    {
        Expression target;
        QString op;
        if (check(QStringLiteral("++")) || check(QStringLiteral("--"))) {
            op = peek().text;
            ++index;
            target = parseExpression();
        } else {
            target = parseExpression();
            if (check(QStringLiteral("++")) || check(QStringLiteral("--")) || isAssignOperator()) {
                op = peek().text;
                ++index;
            }
        }
        Statement s;
        if (op.isEmpty()) {
            s.kind = ExpressionStatement;
            s.expression = target;
            return s;
        }
        // Only a plain variable can be assigned. Parentheses leave no node behind, so "(x) = 1"
        // still counts as a name, while "a + b = 1" fails.
        if (target.kind != NameExpression)
            fail(studio::Localization::tr("Ожидалась переменная слева от присваивания."));
        s.kind = AssignStatement;
        s.name = target.text;
        // Both "++i" and "i++" become "i += 1". The result is a statement without a value, so the
        // difference between the two forms does not matter.
        if (op == QLatin1String("++") || op == QLatin1String("--")) {
            s.type = op == QLatin1String("++") ? QStringLiteral("+=") : QStringLiteral("-=");
            s.expression.kind = NumberExpression;
            s.expression.text = QStringLiteral("1");
        } else {
            s.type = op;
            s.expression = parseExpression();
        }
        return s;
    }

    QList<Statement> parseAssignmentList()
    {
        QList<Statement> list;
        do
            list.append(parseAssignment());
        while (accept(QStringLiteral(",")));
        return list;
    }

    // The counted loop of blocks_runtime.h as a plain loop: from start
    // towards limit (excluded) by step, read once; none for a step of 0 or
    // one leading away. inner starts with the declaration of the count.
    Statement rangeLoop(const QString &range, const QList<Expression> &arguments, QList<Statement> inner)
    {
        // inner must not be empty; parseFor has checked that before the call.
        const quint32 line = inner.first().line;
        auto name = [&](const QString &suffix) { return makeExpression(NameExpression, range + suffix); };
        auto binary = [&](const QString &op, const Expression &a, const Expression &b) {
            return makeExpression(BinaryExpression, op, {a, b});
        };
        auto declare = [&](const QString &suffix, const Expression &value) {
            Statement d;
            d.kind = DeclareStatement;
            d.type = QStringLiteral("double");
            d.name = range + suffix;
            d.expression = value;
            d.line = line;
            return d;
        };
        const Expression zero = makeExpression(NumberExpression, QStringLiteral("0"));
        Statement s;
        s.kind = ForStatement;
        s.line = line;
        // Start, limit and step go into variables of their own, named after the range: "r" gives
        // "r_next", "r_limit" and "r_step". The arguments are thus evaluated once, before the
        // first pass.
        s.setup = {declare(QStringLiteral("_next"), arguments[0]), declare(QStringLiteral("_limit"), arguments[1]),
                   declare(QStringLiteral("_step"), arguments[2])};
        const Expression up =
            binary(QStringLiteral("&&"), binary(QStringLiteral(">"), name(QStringLiteral("_step")), zero),
                   binary(QStringLiteral("<"), name(QStringLiteral("_next")), name(QStringLiteral("_limit"))));
        const Expression down =
            binary(QStringLiteral("&&"), binary(QStringLiteral("<"), name(QStringLiteral("_step")), zero),
                   binary(QStringLiteral(">"), name(QStringLiteral("_next")), name(QStringLiteral("_limit"))));
        // The sign of the step picks the half that can hold. With start 10, limit 4 and step -3
        // the second half holds for 10 and 7 and fails at 4, so the body runs twice.
        s.expression = binary(QStringLiteral("||"), up, down);
        // The count is declared again on each pass from the hidden counter, so a body that changes
        // its count does not disturb the number of passes.
        inner.first().expression = name(QStringLiteral("_next"));
        s.body = inner;
        Statement step;
        step.kind = AssignStatement;
        step.name = range + QStringLiteral("_next");
        step.type = QStringLiteral("=");
        step.expression = binary(QStringLiteral("+"), name(QStringLiteral("_next")), name(QStringLiteral("_step")));
        step.line = line;
        s.update = {step};
        return s;
    }

    Statement parseFor()
    {
        expect(QStringLiteral("("));
        Statement s;
        s.kind = ForStatement;
        // A counted loop is written as "for (kv_ForRange r(start, limit, step);
        // Visual::advance(r); ) { ... }", with the count declared from Visual::value(r) as the
        // first statement of the body.
        if (check(QStringLiteral("kv_ForRange"))) {
            ++index;
            const QString range = readName();
            expect(QStringLiteral("("));
            QList<Expression> arguments;
            do
                arguments.append(parseExpression());
            while (accept(QStringLiteral(",")));
            expect(QStringLiteral(")"));
            expect(QStringLiteral(";"));
            const Expression condition = parseExpression();
            expect(QStringLiteral(";"));
            expect(QStringLiteral(")"));
            const bool isBlock = check(QStringLiteral("{"));
            QList<Statement> body = parseStatement();
            // The whole shape is checked before any part is used. The terms run from left to
            // right, so each first() is reached only once the list is known to hold something. The
            // brace test is needed because an if or while as the body would also be a single
            // statement with a body.
            const bool shaped = arguments.size() == 3 && condition.text == QLatin1String("Visual::advance")
                                && condition.children.size() == 1 && condition.children.first().text == range && isBlock
                                && body.size() == 1 && !body.first().body.isEmpty()
                                && body.first().body.first().kind == DeclareStatement
                                && body.first().body.first().expression.text == QLatin1String("Visual::value")
                                && body.first().body.first().expression.children.size() == 1
                                && body.first().body.first().expression.children.first().text == range;
            if (!shaped)
                fail(studio::Localization::tr("Границы цикла требуют C++."));
            QList<Statement> inner = body.first().body;
            if (!generated)
                return rangeLoop(range, arguments, inner);
            // Generated source keeps the loop as one node: the type marks it, the name is that of
            // the count and the children are the three arguments. The declaration is removed, as
            // the name now carries it.
            s.type = QStringLiteral("Visual::range");
            s.name = inner.first().name;
            inner.removeFirst();
            s.body = inner;
            s.expression.kind = CallExpression;
            s.expression.children = arguments;
            return s;
        }
        if (!check(QStringLiteral(";"))) {
            // The same "(" test as in parseStatementHere keeps a cast from being read as a
            // declaration.
            if (isDeclarationStart() && !check(QStringLiteral("("), 1))
                s.setup = parseDeclaration();
            else
                s.setup = parseAssignmentList();
        }
        expect(QStringLiteral(";"));
        if (!check(QStringLiteral(";")))
            s.expression = parseExpression();
        expect(QStringLiteral(";"));
        if (!check(QStringLiteral(")")))
            s.update = parseAssignmentList();
        expect(QStringLiteral(")"));
        s.body = parseStatement();
        return s;
    }

    // Rewrites the switch as a chain of if statements comparing the subject with each label. It
    // accepts only cases in braces, followed by a default that throws std::logic_error.
    Statement parseSwitch()
    {
        const Expression subject = parseCondition();
        // The subject is copied into every comparison, so it has to be a plain name: a call would
        // be repeated for each label.
        if (subject.kind != NameExpression)
            fail(studio::Localization::tr("Выражение switch требует C++."));
        expect(QStringLiteral("{"));
        QList<Statement> cases;
        while (accept(QStringLiteral("case"))) {
            const Expression label = parseExpression();
            if (!isConstantExpression(label))
                fail(studio::Localization::tr("Метка switch требует C++."));
            expect(QStringLiteral(":"));
            QList<Statement> block = parseBlock();
            // The closing break is dropped, since an if branch ends by itself. A case must end in
            // break or return, because a chain of if statements cannot fall through to the next
            // case; an empty case is refused for the same reason.
            if (!block.isEmpty() && block.last().kind == BreakStatement)
                block.removeLast();
            else if (block.isEmpty() || block.last().kind != ReturnStatement)
                fail(studio::Localization::tr("Переход между ветвями switch требует C++."));
            Statement s;
            s.kind = IfStatement;
            s.expression.kind = BinaryExpression;
            s.expression.text = QStringLiteral("==");
            s.expression.children = {subject, label};
            s.body = block;
            cases.append(s);
        }
        expect(QStringLiteral("default"));
        expect(QStringLiteral(":"));
        expect(QStringLiteral("throw"));
        const Expression thrown = parseExpression();
        expect(QStringLiteral(";"));
        expect(QStringLiteral("}"));
        if (cases.isEmpty() || thrown.text != QLatin1String("std::logic_error"))
            fail(studio::Localization::tr("Ветка default требует C++."));
        // Builds the chain from the back, so the order of the source is kept. For labels 1, 2 and
        // 3, the test for 3 gets "return 0" as its else, the test for 2 gets that as its else, and
        // the test for 1 ends up outermost. The default throw has thus become a return of 0.
        Statement chain = cases.takeLast();
        chain.otherwise = {zeroReturn()};
        while (!cases.isEmpty()) {
            Statement previous = cases.takeLast();
            previous.otherwise = {chain};
            chain = previous;
        }
        return chain;
    }

    // Starts a new node count, so call it only for a complete expression. Nested parts such as
    // arguments and parentheses go to parseConditional instead; otherwise each of them would reset
    // the limit.
    Expression parseExpression()
    {
        nodeCount = 0;
        return parseConditional();
    }

    Expression parseConditional()
    {
        Nest nest(*this);
        Expression condition = parseBinary(1);
        if (!accept(QStringLiteral("?")))
            return condition;
        // Both branches call this method again, so "a ? b : c ? d : e" groups as "a ? b : (c ? d :
        // e)".
        Expression yes = parseConditional();
        expect(QStringLiteral(":"));
        Expression no = parseConditional();
        return makeExpression(ConditionalExpression, QString(), {condition, yes, no});
    }

    Expression parseBinary(int minimum)
    {
        Nest nest(*this);
        Expression left = parseUnary();
        while (true) {
            const int level = binaryPrecedence(peek());
            if (level == 0 || level < minimum)
                return left;
            const QString op = normalizeOperator(peek().text);
            ++index;
            // Asking for a higher level on the right makes operators of equal level group to the
            // left. In "10 - 4 - 3" the right side of the first minus stops at the second, giving
            // (10 - 4) - 3, while in "1 + 2 * 3" the right side takes the product whole.
            Expression right = parseBinary(level + 1);
            left = makeExpression(BinaryExpression, op, {left, right});
        }
    }

    Expression parseUnary()
    {
        Nest nest(*this);
        const Token &t = peek();
        if ((t.kind == 1
             && (t.text == QLatin1String("+") || t.text == QLatin1String("-") || t.text == QLatin1String("!")
                 || t.text == QLatin1String("~")))
            || (t.kind == 2 && (t.text == QLatin1String("not") || t.text == QLatin1String("compl")))) {
            const QString op = normalizeOperator(t.text);
            ++index;
            Expression operand = parseUnary();
            return makeExpression(UnaryExpression, op, {operand});
        }
        if (accept(QStringLiteral("static_cast"))) {
            expect(QStringLiteral("<"));
            // Only one-token types can be the target, and auto is refused because it names no type
            // to convert to.
            if (typeLengthAt() != 1 || check(QStringLiteral("auto")))
                fail(studio::Localization::tr("Тип преобразования требует ARM C++."));
            const QString type = readType();
            expect(QStringLiteral(">"));
            expect(QStringLiteral("("));
            Expression inner = parseConditional();
            expect(QStringLiteral(")"));
            return makeExpression(CastExpression, type, {inner});
        }
        if (check(QStringLiteral("("))) {
            const int n = typeLengthAt(1);
            // A bracket opens a cast only if it holds a type and nothing else. "(int)x" is a cast,
            // while in "(int(x))" the type is followed by "(", so the bracket is read as grouping.
            if (n > 0 && !check(QStringLiteral("auto"), 1) && check(QStringLiteral(")"), 1 + n)) {
                ++index;
                const QString type = readType();
                expect(QStringLiteral(")"));
                // The operand is a unary expression, so "(int)a + b" converts a alone and then
                // adds b.
                Expression operand = parseUnary();
                return makeExpression(CastExpression, type, {operand});
            }
        }
        return parsePrimary();
    }

    Expression parsePrimary()
    {
        if (accept(QStringLiteral("("))) {
            Expression inner = parseConditional();
            expect(QStringLiteral(")"));
            return inner;
        }
        if (check(QStringLiteral("true")) || check(QStringLiteral("false"))) {
            const QString text = peek().text;
            ++index;
            return makeExpression(BooleanExpression, text);
        }
        if (peek().kind == 3) {
            const QString text = peek().text;
            ++index;
            return makeExpression(NumberExpression, text);
        }
        if (peek().kind == 4) {
            QString text;
            // Adjacent string literals are joined into one, as in C++.
            while (peek().kind == 4) {
                text += peek().text;
                ++index;
            }
            return makeExpression(StringExpression, text);
        }
        const int n = typeLengthAt();
        // A type counts here only directly before "(", as in "int(x)". A type name followed by
        // "::" falls through and is read as a qualified name.
        if (n > 0 && !check(QStringLiteral("auto")) && check(QStringLiteral("("), n)) {
            const QString type = readType();
            expect(QStringLiteral("("));
            Expression inner = parseConditional();
            expect(QStringLiteral(")"));
            return makeExpression(CastExpression, type, {inner});
        }
        QString name;
        if (accept(QStringLiteral("::")))
            name = QStringLiteral("::");
        name += readName();
        while (accept(QStringLiteral("::")))
            name += QLatin1String("::") + readName();
        QList<Expression> children;
        // A member call becomes a plain call with the object as first argument: "a.b(x)" turns
        // into "Visual::b" with the children a and x. This is the same form that parseFor expects
        // from Visual::value(r). Member access without a call is refused.
        if (generated && accept(QStringLiteral("."))) {
            children.append(makeExpression(NameExpression, name));
            name = QLatin1String("Visual::") + readName();
            if (!check(QStringLiteral("(")))
                fail(studio::Localization::tr("Поле C++ требует C++."));
        }
        if (accept(QStringLiteral("("))) {
            if (!check(QStringLiteral(")"))) {
                do
                    children.append(parseConditional());
                while (accept(QStringLiteral(",")));
            }
            expect(QStringLiteral(")"));
            return makeExpression(CallExpression, name, children);
        }
        return makeExpression(NameExpression, name);
    }
};

// Runs one parse from start to end and is the place where syntax errors stop. The error and
// errorLine pointers may be null.
bool runParse(const QString &source, Program &program, QString *error, bool generated, qint32 *errorLine = nullptr)
{
    try {
        // The limit is 262144 UTF-16 units, checked before any tokens are made. A text of exactly
        // that length still passes.
        if (source.size() > 0x40000)
            throwSyntaxError(1, generated
                                    ? studio::Localization::tr("Сгенерированная программа слишком велика.")
                                    : studio::Localization::tr("Исходный текст слишком велик для быстрой сборки EV3."));
        if (!generated) {
            static const QRegularExpression continuation(QStringLiteral("\\\\[ \\t\\f\\v]*\\r?\\n"));
            if (source.contains(continuation))
                throwSyntaxError(1,
                                 studio::Localization::tr("Продолжение строки обратной косой чертой требует ARM C++."));
        }
        Lexer lexer(source);
        lexer.generated = generated;
        Parser parser;
        parser.generated = generated;
        parser.tokens = tokenize(lexer);
        parser.parseTranslationUnit();
        // The result is handed over only after the whole text has parsed, so the caller's program
        // is untouched on failure.
        program = std::move(parser.program);
        if (!generated && error)
            error->clear();
        return true;
    } catch (const SyntaxError &e) {
        if (error)
            *error = e.message;
        // Caps the unsigned line before the conversion, so that a very large value cannot turn
        // negative.
        if (errorLine)
            *errorLine = qint32(std::min<quint32>(e.line, 0x7fffffff));
        return false;
    }
}

} // namespace

// On success the error text is cleared and the line is left alone; on failure both are set where
// the pointers are given.
bool parse(const QString &source, Program &program, QString *error, qint32 *line)
{
    return runParse(source, program, error, false, line);
}

// Passes on no line number. A success leaves the error text as it was, so the caller has to go by
// the return value and not by whether the text is empty.
bool parseGenerated(const QString &source, Program &program, QString *error)
{
    return runParse(source, program, error, true);
}

} // namespace EV3VmSyntax
