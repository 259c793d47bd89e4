// The fast-build lexer and parser: tokens, trees and every refusal.

#include "ev3vm/EV3VmSyntax.h"

#include <QTest>

using namespace EV3VmSyntax;

namespace {

// Folds both entry points into one string: an empty result means the source was accepted,
// otherwise it is the refusal text. A test can thus compare with QString() for success and with
// the full message, line prefix included, for failure.
QString parseError(const QString &source, bool generated = false)
{
    Program program;
    QString error;
    const bool ok = generated ? parseGenerated(source, program, &error) : parse(source, program, &error);
    return ok ? QString() : error;
}

// Returns the program even when parsing failed and merely logs the reason, so a caller should
// check list sizes before indexing into the result.
Program parsed(const QString &source, bool generated = false)
{
    Program program;
    QString error;
    const bool ok = generated ? parseGenerated(source, program, &error) : parse(source, program, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return program;
}

// Turns a tree into text by recursion: a leaf gives its own text, a parent gives its text followed
// by its children in brackets. For a + b * c this yields +(a,*(b,c)). The node kind is not shown,
// so two nodes of different kinds with equal text and children look the same.
QString render(const Expression &e)
{
    if (e.children.isEmpty())
        return e.text;
    QStringList parts;
    for (const Expression &c : e.children)
        parts.append(render(c));
    // The two-argument arg() fills both places in one pass, so a percent sign inside an operand is
    // not taken for a placeholder.
    return QStringLiteral("%1(%2)").arg(e.text, parts.join(QLatin1Char(',')));
}

// Exactly seven lines, each ending in a line feed. lexerAccepts() relies on that count for its
// expected line numbers, so adding or removing a line here means changing them too.
const QString portBlock =
    QStringLiteral("#ifndef PELLAMY_PORT_DECLARATIONS\n#define PELLAMY_PORT_DECLARATIONS\n// <PELLAMY-PORTS>\n"
                   "inline constexpr MotorPort left = B;\ninline constexpr SensorPort eye = S3; // eye\n\n#endif\n");

} // namespace

// Qt Test runs each private slot as a test; a slot with the suffix _data fills the table for the
// slot of the same name, which then runs once per row.
class TestEV3VmSyntax : public QObject
{
    Q_OBJECT

private slots:
    // A row fills either the token or the error. An empty error means the literal must be
    // accepted; the error text omits the line prefix, which numbers() adds.
    void numbers_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("error");
        // Integers reach the parser in decimal whatever their base: 0x1F is 16 + 15 = 31, 017 is 8
        // + 7 = 15 and 0b101 is 4 + 1 = 5.
        QTest::newRow("hex") << "0x1F"
                             << "31"
                             << "";
        QTest::newRow("octal") << "017"
                               << "15"
                               << "";
        QTest::newRow("binary") << "0b101"
                                << "5"
                                << "";
        // Floating-point literals keep their spelling, suffix included, unlike the integers above
        // that are rewritten.
        QTest::newRow("float f") << "1.5f"
                                 << "1.5f"
                                 << "";
        QTest::newRow("dot first") << ".5"
                                   << ".5"
                                   << "";
        QTest::newRow("exponent") << "1e3"
                                  << "1e3"
                                  << "";
        QTest::newRow("trailing dot") << "2."
                                      << "2."
                                      << "";
        // The largest signed 32-bit value passes; the next row is one higher and must be refused
        // rather than wrap to a negative number.
        QTest::newRow("max") << "2147483647"
                             << "2147483647"
                             << "";
        QTest::newRow("over max") << "2147483648"
                                  << ""
                                  << "Формат целого числа требует ARM C++.";
        // Two messages are kept apart: a suffix or separator outside the accepted form is a bad
        // number, while 08, 5f and an overflowing value are bad integers.
        QTest::newRow("unsigned suffix") << "10u"
                                         << ""
                                         << "Формат числа требует ARM C++.";
        QTest::newRow("digit separator") << "1'000"
                                         << ""
                                         << "Формат числа требует ARM C++.";
        // The leading zero makes the literal octal, where 8 is not a digit.
        QTest::newRow("bad octal") << "08"
                                   << ""
                                   << "Формат целого числа требует ARM C++.";
        // The suffix f needs a dot or an exponent before it; 1.5f passes, 5f does not.
        QTest::newRow("integer f") << "5f"
                                   << ""
                                   << "Формат целого числа требует ARM C++.";
        // The value is beyond the range of a double, which ends near 1.8e308.
        QTest::newRow("huge float") << "1e999"
                                    << ""
                                    << "Число выходит за пределы быстрой сборки EV3.";
        // In C++ a sign after e continues the number, even in hex, so this is one malformed
        // literal and not 0x1e plus 1. Accepting it as 31 would differ from a real C++ compiler.
        QTest::newRow("hex e sign") << "0x1e+1"
                                    << ""
                                    << "Формат числа требует ARM C++.";
    }
    void numbers()
    {
        QFETCH(QString, literal);
        QFETCH(QString, token);
        QFETCH(QString, error);
        QList<Token> tokens;
        QString message;
        const bool ok = tokenizeSource(literal, false, tokens, &message);
        QCOMPARE(ok, error.isEmpty());
        if (ok) {
            // One token for the literal and one that closes the list. A literal split in two, such
            // as 1.5 and f, would fail here.
            QCOMPARE(tokens.size(), 2);
            QCOMPARE(tokens[0].kind, 3u);
            QCOMPARE(tokens[0].text, token);
        } else {
            QCOMPARE(message, QStringLiteral("Строка 1. ") + error);
        }
    }

    // Sources that the lexer must refuse in user mode, with the whole message. The line number in
    // it is part of the contract, since it is what leads the user to the mistake.
    void lexerRules_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        // The line is the one where the comment opens, not the last line of the text, where the
        // lexer runs out of input.
        QTest::newRow("unclosed comment") << "int a;\n/* open\n\n"
                                          << "Строка 2. Незакрытый комментарий.";
        // The same include passes at the top of the text in lexerAccepts(); here a declaration
        // comes before it.
        QTest::newRow("include after code") << "int a;\n#include \"ev3.h\"\n"
                                            << "Строка 2. Директива препроцессора требует ARM C++.";
        QTest::newRow("angle include") << "#include <ev3.h>\n"
                                       << "Строка 1. Директива препроцессора требует ARM C++.";
        // The header name is compared with case, so EV3.h is not ev3.h.
        QTest::newRow("capital include") << "#include \"EV3.h\"\n"
                                         << "Строка 1. Директива препроцессора требует ARM C++.";
        QTest::newRow("define") << "#define X 1\n"
                                << "Строка 1. Директива препроцессора требует ARM C++.";
        QTest::newRow("line zero") << "#line 0\n"
                                   << "Строка 1. Директива препроцессора требует ARM C++.";
        QTest::newRow("line directive") << "#line 100\n@"
                                        << "Строка 100. Конструкция требует ARM C++.";
        // A directive must be the first token on its line. After other tokens the hash counts as
        // an unknown character, hence the general message and not the one for directives; a
        // comment before it is allowed, as lexerAccepts() shows.
        QTest::newRow("hash mid line") << "int a; #pragma Kelvaris\n"
                                       << "Строка 1. Конструкция требует ARM C++.";
        QTest::newRow("char literal") << "'a'"
                                      << "Строка 1. Конструкция требует ARM C++.";
        // Brackets are refused in user mode alone; lexerAccepts() passes the same text with the
        // generated flag set.
        QTest::newRow("brackets") << "a[1]"
                                  << "Строка 1. Конструкция требует ARM C++.";
        QTest::newRow("hex escape") << "\"\\x41\""
                                    << "Строка 1. Экранирование строки требует ARM C++.";
        QTest::newRow("broken string") << "\"ab\ncd\""
                                       << "Строка 1. Незакрытая строка.";
        // The #define must follow the #ifndef directly. A fault in the block's frame is reported
        // on the line where the block opens, a fault in a declaration on that declaration's own
        // line.
        QTest::newRow("port block gap")
            << "#ifndef PELLAMY_PORT_DECLARATIONS\n\n#define PELLAMY_PORT_DECLARATIONS\n#endif\n"
            << "Строка 1. Нестандартный блок объявлений портов.";
        // EV3 motor ports run from A to D and sensor ports from S1 to S4, so this row and the next
        // each sit one past the end.
        QTest::newRow("port E") << "#ifndef PELLAMY_PORT_DECLARATIONS\n#define PELLAMY_PORT_DECLARATIONS\n"
                                   "inline constexpr MotorPort m = E;\n#endif\n"
                                << "Строка 3. Нестандартное объявление порта.";
        QTest::newRow("port S5") << "#ifndef PELLAMY_PORT_DECLARATIONS\n#define PELLAMY_PORT_DECLARATIONS\n"
                                    "inline constexpr SensorPort s = S5;\n#endif\n"
                                 << "Строка 3. Нестандартное объявление порта.";
        // Port names are stricter than ordinary identifiers: lexerAccepts() takes a Cyrillic
        // variable name outside the block.
        QTest::newRow("cyrillic port name") << "#ifndef PELLAMY_PORT_DECLARATIONS\n#define PELLAMY_PORT_DECLARATIONS\n"
                                               "inline constexpr MotorPort лево = B;\n#endif\n"
                                            << "Строка 3. Нестандартное объявление порта.";
        QTest::newRow("unclosed block") << "#ifndef PELLAMY_PORT_DECLARATIONS\n#define PELLAMY_PORT_DECLARATIONS\n"
                                        << "Строка 1. Незакрытый блок объявлений портов.";
    }
    void lexerRules()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        QList<Token> tokens;
        QString message;
        QVERIFY(!tokenizeSource(source, false, tokens, &message));
        QCOMPARE(message, error);
    }

    void lexerAccepts()
    {
        QList<Token> plain, marked;
        QVERIFY(tokenizeSource(QStringLiteral("int main() { }"), false, plain));
        // A leading byte order mark must vanish: both texts have to give the same number of
        // tokens.
        QVERIFY(tokenizeSource(QStringLiteral("\uFEFFint main() { }"), false, marked));
        QCOMPARE(marked.size(), plain.size());
        QList<Token> tokens;
        QString error;
        QVERIFY2(tokenizeSource(QStringLiteral("#include \"ev3.h\"\n/* c */ #pragma Kelvaris\n") + portBlock
                                    + QStringLiteral("int имя = a->b; \"x\\ty\""),
                                false, tokens, &error),
                 qPrintable(error));
        QCOMPARE(tokens[1].text, QStringLiteral("имя"));
        QCOMPARE(tokens[1].line, 10u);
        // The arrow is no token of its own; it arrives as a minus and a greater sign, and the
        // parser refuses a->b() later on.
        QCOMPARE(tokens[4].text, QStringLiteral("-"));
        QCOMPARE(tokens[5].text, QStringLiteral(">"));
        // The escape is already decoded: the token holds a real tab, not a backslash and a letter.
        QCOMPARE(tokens[8].text, QStringLiteral("x\ty"));
        QString second = portBlock + portBlock;
        QVERIFY(!tokenizeSource(second, false, tokens, &error));
        QCOMPARE(error, QStringLiteral("Строка 8. Нестандартный блок объявлений портов."));
        QVERIFY(tokenizeSource(QStringLiteral("a[1]"), true, tokens));
    }

    // Checks the limit from both sides. 24000 semicolons pass and give 24001 tokens with the
    // closing one, so that one is not counted against the limit; one more semicolon is refused.
    void tokenLimit()
    {
        QList<Token> tokens;
        QString error;
        QVERIFY(tokenizeSource(QString(QStringLiteral("; ")).repeated(24000), false, tokens, &error));
        QCOMPARE(tokens.size(), 24001);
        QVERIFY(!tokenizeSource(QString(QStringLiteral("; ")).repeated(24001), false, tokens, &error));
        QCOMPARE(error, QStringLiteral("Строка 1. Программа слишком велика для быстрой сборки EV3."));
    }

    // Texts that must fail in user mode. Most pass the lexer and break a rule of the parser;
    // several of the constructs are accepted in generated mode, which generatedMode() covers.
    void parserErrors_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::newRow("no main") << "int a = 1;"
                                 << "Строка 1. Не найдена функция int main().";
        QTest::newRow("two mains") << "int main() { }\nint main() { }"
                                   << "Строка 2. Повторное определение main().";
        QTest::newRow("global after main") << "int main() { }\nint counter = 0;"
                                           << "Строка 2. Конструкция вне main() требует ARM C++.";
        QTest::newRow("void function") << "void f() { }\nint main() { }"
                                       << "Строка 1. Конструкция вне main() требует ARM C++.";
        // An int function starts like a global variable, so it is recognised at the bracket after
        // the name and gets another message than the void one.
        QTest::newRow("int function") << "int f() { return 1; }\nint main() { }"
                                      << "Строка 1. Объявление функции или прямая инициализация требует ARM C++.";
        QTest::newRow("bare return") << "int main() { return; }"
                                     << "Строка 1. Ожидалось имя переменной или команды.";
        // Assignment is a statement and not an expression: after a = b the parser wants a
        // semicolon and meets the second equals sign.
        QTest::newRow("chained assignment") << "int main() { int a; int b; a = b = 1; }"
                                            << "Строка 1. Ожидалось «;».";
        QTest::newRow("static_cast auto") << "int main() { int a = static_cast<auto>(1); }"
                                          << "Строка 1. Тип преобразования требует ARM C++.";
        // In C++ a backslash at the end of a line comment pulls the next line into the comment.
        // The text is refused so that the two compilers cannot read the following line
        // differently.
        QTest::newRow("continuation in comment")
            << "int main() { } // a \\\n"
            << "Строка 1. Продолжение строки обратной косой чертой требует ARM C++.";
        QTest::newRow("arrow") << "int main() { a->b(); }"
                               << "Строка 1. Ожидалось имя переменной или команды.";
        QTest::newRow("switch in user mode") << "int main() { switch (a) { } }"
                                             << "Строка 1. Ожидалось имя переменной или команды.";
        // Empty braces give auto nothing to deduce a type from, whereas int x{} is accepted and
        // means 0.
        QTest::newRow("auto braces") << "int main() { auto a{}; }"
                                     << "Строка 1. Для auto нужно начальное значение.";
        QTest::newRow("enum braces") << "int main() { MotorPort m{}; }"
                                     << "Строка 1. Инициализация перечисления требует ARM C++.";
        QTest::newRow("const without value") << "int main() { const int a; }"
                                             << "Строка 1. Для объявления нужно начальное значение.";
        // A constexpr initialiser may not be a sum, even of two literals.
        QTest::newRow("constexpr expression") << "constexpr int a = 1 + 2;\nint main() { }"
                                              << "Строка 1. Константа constexpr требует ARM C++.";
        QTest::newRow("inline in main") << "int main() { inline constexpr int a = 1; }"
                                        << "Строка 1. Объявление inline требует ARM C++.";
        QTest::newRow("unsigned type") << "int main() { unsigned a = 1; }"
                                       << "Строка 1. Ожидалось имя переменной или команды.";
        // The left side is read as an expression first, and the call is refused once the equals
        // sign shows that it is a target.
        QTest::newRow("assign to call") << "int main() { f() = 1; }"
                                        << "Строка 1. Ожидалась переменная слева от присваивания.";
        // The end of the text is on the file's last line, not on the one after its final line feed.
        QTest::newRow("brace missing at the end") << "int main()\n{\n    Wait(1);\n    Wait(2);\n    Wait(3);\n"
                                                  << "Строка 5. Ожидалось «}».";
        QTest::newRow("brace missing, no final line feed") << "int main() {\n    Wait(1);"
                                                           << "Строка 2. Ожидалось «}».";
        QTest::newRow("semicolon missing at the end") << "int main() {\n    Wait(1)\n"
                                                      << "Строка 2. Ожидалось «;».";
        // An empty source is a marker: parserErrors() swaps in an oversized text, which would be
        // unwieldy in the table.
        QTest::newRow("too large") << ""
                                   << "Строка 1. Исходный текст слишком велик для быстрой сборки EV3.";
    }
    void parserErrors()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        if (source.isEmpty())
            source = QStringLiteral("int main() { }") + QString(262144, QLatin1Char(' '));
        QCOMPARE(parseError(source), error);
    }

    // Each tree is written in the notation of render().
    void expressionShapes_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("tree");
        QTest::newRow("precedence") << "a + b * c"
                                    << "+(a,*(b,c))";
        QTest::newRow("left assoc") << "a - b - c"
                                    << "-(-(a,b),c)";
        // A conditional node has no text of its own, so its rendering starts with the bracket. The
        // nested one is the third child, which shows the grouping to the right.
        QTest::newRow("conditional right assoc") << "a ? b : c ? d : e"
                                                 << "(a,b,(c,d,e))";
        // Word operators are stored as their symbols, so code that reads the tree needs no second
        // spelling.
        QTest::newRow("word operators") << "a and not b"
                                        << "&&(a,!(b))";
        // All three ways to write a cast must give the same tree.
        QTest::newRow("c cast") << "(int)x"
                                << "int(x)";
        QTest::newRow("function cast") << "int(x)"
                                       << "int(x)";
        QTest::newRow("static_cast") << "static_cast<int>(x)"
                                     << "int(x)";
        // Adjacent string literals merge into a single leaf, as in C++.
        QTest::newRow("strings joined") << "\"ab\" \"cd\""
                                        << "abcd";
        // The qualified name, leading colons included, stays whole as the text of the call node.
        QTest::newRow("qualified call") << "::std::min(1, B)"
                                        << "::std::min(1,B)";
        QTest::newRow("parentheses add nothing") << "((a))"
                                                 << "a";
    }
    void expressionShapes()
    {
        QFETCH(QString, expression);
        QFETCH(QString, tree);
        // None of the names is declared: the parser checks shape and leaves undeclared names
        // alone.
        const Program p = parsed(QStringLiteral("int main() { x = %1; }").arg(expression));
        QCOMPARE(p.main.size(), 1);
        QCOMPARE(render(p.main[0].expression), tree);
    }

    void statementShapes()
    {
        // Covers the rewriting of short forms: x{} gets the value 0, x++ becomes += with 1, x--
        // becomes -= with 1, and a plain int y keeps no expression at all.
        Program p = parsed(QStringLiteral("int g = 0;\nint main(void) { int x{}; x++; x--; f(a, b); int y; }"));
        QCOMPARE(p.globals.size(), 1);
        QCOMPARE(p.main.size(), 5);
        QCOMPARE(p.main[0].expression.text, QStringLiteral("0"));
        QCOMPARE(p.main[1].type, QStringLiteral("+="));
        QCOMPARE(p.main[1].expression.text, QStringLiteral("1"));
        QCOMPARE(p.main[2].type, QStringLiteral("-="));
        QCOMPARE(p.main[3].kind, quint32(ExpressionStatement));
        QCOMPARE(render(p.main[3].expression), QStringLiteral("f(a,b)"));
        QCOMPARE(p.main[4].expression.kind, quint32(NoExpression));
        Program keep = parsed(QStringLiteral("int main() { }"));
        QString error;
        // The closing brace is missing, so parsing fails halfway; no statements may be left in the
        // caller's program.
        QVERIFY(!parse(QStringLiteral("int main() {"), keep, &error));
        QVERIFY(keep.main.isEmpty());
    }

    // Pins two separate limits, one on the size of an expression and one on nesting, each with the
    // last accepted and the first refused case.
    void limits()
    {
        QString sum = QStringLiteral("a");
        // Gives 128 operands and 127 plus signs, 255 nodes. The unary minus makes 256, which
        // passes; adding one more operand with its operator makes 257, which does not. Both trees
        // are equally deep, so it is the count of nodes that decides.
        for (int i = 0; i < 127; ++i)
            sum += QStringLiteral(" + a");
        QCOMPARE(parseError(QStringLiteral("int main() { x = -(%1); }").arg(sum)), QString());
        QCOMPARE(parseError(QStringLiteral("int main() { x = %1 + a; }").arg(sum)),
                 QStringLiteral("Строка 1. Слишком сложное выражение."));
        // Thirty brackets pass and the 31st is refused. Brackets add no nodes to the tree, so this
        // limit concerns the nesting of the source and not the size of the expression.
        const QString open30 = QString(30, QLatin1Char('(')), close30 = QString(30, QLatin1Char(')'));
        QCOMPARE(parseError(QStringLiteral("int main() { x = %1a%2; }").arg(open30, close30)), QString());
        QCOMPARE(parseError(QStringLiteral("int main() { x = (%1a%2); }").arg(open30, close30) + QString()),
                 QStringLiteral("Строка 1. Слишком большая вложенность программы."));
    }

    // One source gathers the forms accepted in generated mode, and the checks show how they are
    // reduced to the statements that user mode also has. The refusals after it are near misses of
    // the same forms.
    void generatedMode()
    {
        const Program p = parsed(
            QStringLiteral(
                "class kv_ForRange { int a; };\n"
                "void show(std::string s);\n"
                "int f(int v) { return v; }\n"
                "int f(int v) { return v + 1; }\n"
                "void g() { return; }\n"
                "int main() {\n"
                "  switch (m) { case 1: { x = 1; break; } case 2: { return 2; } default: throw std::logic_error(\"x\"); }\n"
                "  for (kv_ForRange r(0, 10, 2); Visual::advance(r); ) { auto i = Visual::value(r); x = i; }\n"
                "  robot.turn(3);\n"
                "  int q{5};\n"
                "  throw std::invalid_argument(\"bad\");\n"
                "}\n"),
            true);
        // The class and the bodiless prototype are skipped and main is kept apart, leaving f and
        // g. Of the two definitions of f the later one wins, hence v + 1.
        QCOMPARE(p.functions.size(), 2);
        QCOMPARE(render(p.functions.value("f").body[0].expression), QStringLiteral("+(v,1)"));
        QCOMPARE(p.functions.value("g").body[0].expression.kind, quint32(NoExpression));
        QCOMPARE(p.main.size(), 5);
        // A switch becomes a chain of ifs: each case compares the subject with its label, and the
        // next case sits in the else branch.
        const Statement &sw = p.main[0];
        QCOMPARE(sw.kind, quint32(IfStatement));
        QCOMPARE(render(sw.expression), QStringLiteral("==(m,1)"));
        // The break is dropped, leaving just the assignment.
        QCOMPARE(sw.body.size(), 1);
        QCOMPARE(sw.otherwise[0].kind, quint32(IfStatement));
        // A throw in the default branch turns into a return of 0.
        QCOMPARE(sw.otherwise[0].otherwise[0].kind, quint32(ReturnStatement));
        QCOMPARE(sw.otherwise[0].otherwise[0].expression.text, QStringLiteral("0"));
        // The loop is recognised as a whole: the range's three arguments become children, and the
        // variable fetched at the top of the body gives the loop its name. That declaration is
        // consumed, so a single statement remains in the body.
        const Statement &range = p.main[1];
        QCOMPARE(range.type, QStringLiteral("Visual::range"));
        QCOMPARE(range.name, QStringLiteral("i"));
        QCOMPARE(range.expression.children.size(), 3);
        QCOMPARE(range.body.size(), 1);
        // A method call becomes a plain call with the object as its first argument.
        QCOMPARE(render(p.main[2].expression), QStringLiteral("Visual::turn(robot,3)"));
        QCOMPARE(p.main[3].expression.text, QStringLiteral("5"));
        QCOMPARE(p.main[4].kind, quint32(ReturnStatement));
        // Case 1 has neither break nor return, so it would run on into the next branch, which a
        // chain of ifs cannot express.
        QCOMPARE(parseError(QStringLiteral(
                                "int main() { switch (m) { case 1: { x = 1; } default: throw std::logic_error(1); } }"),
                            true),
                 QStringLiteral("Строка 1. Переход между ветвями switch требует C++."));
        QCOMPARE(parseError(QStringLiteral("int main() { switch (m) { default: throw std::logic_error(1); } }"), true),
                 QStringLiteral("Строка 1. Ветка default требует C++."));
        QCOMPARE(parseError(QStringLiteral("int main() { throw 1; }"), true),
                 QStringLiteral("Строка 1. Обработка исключений требует C++."));
        QCOMPARE(parseError(QStringLiteral("int main() { x = robot.size; }"), true),
                 QStringLiteral("Строка 1. Поле C++ требует C++."));
        // The step is missing; the range needs all three arguments.
        QCOMPARE(
            parseError(
                QStringLiteral(
                    "int main() { for (kv_ForRange r(0, 10); Visual::advance(r); ) { auto i = Visual::value(r); } }"),
                true),
            QStringLiteral("Строка 1. Границы цикла требуют C++."));
        // The text holds nothing but spaces, yet the answer concerns size and not the absent
        // main(), so length is checked first.
        QCOMPARE(parseError(QString(262145, QLatin1Char(' ')), true),
                 QStringLiteral("Строка 1. Сгенерированная программа слишком велика."));
    }
};

// Starts the tests without a GUI application. The class is declared in a .cpp file, so the moc
// output has to be included below it.
QTEST_GUILESS_MAIN(TestEV3VmSyntax)
#include "tst_EV3VmSyntax.moc"
