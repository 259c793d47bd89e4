// The BASIC lexer and parser: tokens, every message at its place, the model.

#include "translators/EV3BasicCompiler.h"

#include "BasicTreeText.h"

#include <QTest>

using namespace studio;
using namespace studio::EV3BasicCompiler;

namespace {

// The result of both stages for one source text. When parseProgram throws, translator is still the
// default-constructed one, so a test has to look at error before the model means anything.
struct Outcome
{
    QString error; // "line:column: message", empty on success
    Translator translator;
};

// Parses the text, then translates blocks on the translator that parsing returned. Invalid from
// either stage becomes text a row can compare; an exception of another type is not caught here.
Outcome run(const QString &source, bool model = true)
{
    Outcome outcome;
    try {
        outcome.translator = parseProgram(source, QJsonObject{});
        translateBlocks(outcome.translator, QStringLiteral("/p/a.bas"), model);
    } catch (const Invalid &e) {
        // The message goes in last, so a percent sign inside it cannot be taken for a place marker
        // by a later arg().
        outcome.error = QStringLiteral("%1:%2: %3").arg(e.line).arg(e.column).arg(e.message);
    }
    return outcome;
}

QString render(const EV3VmSyntax::Expression &e)
{
    return treeText(e);
}

// Flattens a statement list to one line: kind number, name, expression, then nested lists in
// braces, with "; " between statements. It calls itself for body and otherwise, so deeper blocks
// show too. An empty body leaves no braces: a For without statements is just "7 i (1,3,1)".
QString render(const QList<EV3VmSyntax::Statement> &list)
{
    QStringList out;
    for (const auto &s : list) {
        // The kind is printed as its enum value, so renumbering the statement kinds changes the
        // expected strings in model_data() and subroutineModel().
        QString text = QString::number(s.kind);
        if (!s.name.isEmpty())
            text += QLatin1Char(' ') + s.name;
        // Break and Return carry no expression and print as a bare 8 and 10.
        if (s.expression.kind != EV3VmSyntax::NoExpression)
            text += QLatin1Char(' ') + render(s.expression);
        if (!s.body.isEmpty())
            text += QStringLiteral(" {") + render(s.body) + QLatin1Char('}');
        if (!s.otherwise.isEmpty())
            text += QStringLiteral(" else {") + render(s.otherwise) + QLatin1Char('}');
        out.append(text);
    }
    return out.join(QStringLiteral("; "));
}

QString repeated(const QString &part, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += part;
    return s;
}

} // namespace

// A slot with a _data partner runs once per row of it. The rows pin three results in turn: the
// tokens of lexLine(), the error text of run(), and the model as render() prints it.
class EV3BasicParserTest : public QObject
{
    Q_OBJECT

private slots:
    // Kinds as the rows show them: 0 name, 1 number, 2 string, 3 operator or punctuation, 4 end of
    // line. Columns count from 1. The end token has no text and stands just past the last
    // character, or where a comment or the header starts.
    void tokens_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tokens"); // kind:text@column
        QTest::newRow("blank") << "   "
                               << "4:@4";
        QTest::newRow("apostrophe") << "' note"
                                    << "4:@1";
        // The lone quote would be an unclosed string in code; comment text is not scanned.
        QTest::newRow("rem") << "Rem anything \" here"
                             << "4:@1";
        QTest::newRow("REM") << "  REM x"
                             << "4:@3";
        QTest::newRow("comment after code") << "x = 1 ' note"
                                            << "0:x@1 3:=@3 1:1@5 4:@7";
        // Rem counts only as a whole word, so a longer name that begins with it stays a name.
        QTest::newRow("remark") << "Remark = 1"
                                << "0:Remark@1 3:=@8 1:1@10 4:@11";
        // Rem opens a comment only at the start of a line. Here it is a plain name, which the
        // parser then rejects (see "rem after code" in messages_data).
        QTest::newRow("rem later") << "x = 1 Rem"
                                   << "0:x@1 3:=@3 1:1@5 0:Rem@7 4:@10";
        // The token holds the string's value, without outer quotes and with each doubled quote as
        // one, while columns still follow the source: the literal fills 5 to 15, so the end is at
        // 16.
        QTest::newRow("doubled quotes") << "s = \"a \"\"b\"\" c\""
                                        << "0:s@1 3:=@3 2:a \"b\" c@5 4:@16";
        QTest::newRow("dotted name") << "Motor.Start(\"B\",40)"
                                     << "0:Motor.Start@1 3:(@12 2:B@13 3:,@16 1:40@17 3:)@19 4:@20";
        // Numbers keep their spelling, trailing zero included; the model row "assign" relies on
        // that.
        QTest::newRow("numbers") << "1.50 2e3 .5 3."
                                 << "1:1.50@1 1:2e3@6 1:.5@10 1:3.@13 4:@15";
        QTest::newRow("two-char operators") << "a<=b<>c>=d"
                                            << "0:a@1 3:<=@2 0:b@4 3:<>@5 0:c@7 3:>=@8 0:d@10 4:@11";
        QTest::newRow("device header") << "# Kelvaris devices: {\"controller\":\"EV3\"}"
                                       << "4:@1";
        // The carriage return yields no token but takes up column 6, which moves the end to 7.
        QTest::newRow("crlf") << "x = 1\r"
                              << "0:x@1 3:=@3 1:1@5 4:@7";
    }
    void tokens()
    {
        QFETCH(QString, line);
        QFETCH(QString, tokens);
        QStringList out;
        for (const Token &t : lexLine(line, 1))
            out.append(QStringLiteral("%1:%2@%3").arg(int(t.kind)).arg(t.text).arg(t.column));
        QCOMPARE(out.join(QLatin1Char(' ')), tokens);
    }

    // An empty error means the program must be accepted. The place is that of the token where the
    // fault was noticed, often the end of the line: "If x > 1" has 8 characters, so the missing
    // Then is reported at column 9.
    void messages_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        const QString unexpected = QStringLiteral("Неожиданный элемент BASIC: %1.");
        QTest::newRow("rem after code") << "x = 1 Rem"
                                        << "1:7: " + unexpected.arg("Rem");
        QTest::newRow("no then") << "x = 1\ny = 2\nIf x > 1"
                                 << "3:9: Ожидалось Then.";
        QTest::newRow("unknown char") << "x = 1 & 2"
                                      << "1:7: Не удалось распознать символ BASIC.";
        QTest::newRow("unclosed string") << "x = \"abc"
                                         << "1:5: Не удалось распознать символ BASIC.";
        QTest::newRow("hash") << "# not a header"
                              << "1:1: Не удалось распознать символ BASIC.";
        QTest::newRow("cyrillic") << "x = ж"
                                  << "1:5: Не удалось распознать символ BASIC.";
        // Names are compared without regard to case, and the message shows the lower-case form,
        // not either spelling from the source.
        QTest::newRow("double sub") << "Sub Foo\nEndSub\nSub FOO\nEndSub"
                                    << "3:5: Подпрограмма foo объявлена дважды.";
        QTest::newRow("else else") << "If 1 Then\nElse\nElse\nEndIf"
                                   << "3:5: " + unexpected.arg("конец строки");
        // After Else the line is no longer read as a new branch, so the complaint is about the
        // token after ElseIf, at column 8.
        QTest::newRow("elseif after else") << "If 1 Then\nElse\nElseIf 2 Then\nEndIf"
                                           << "3:8: " + unexpected.arg("2");
        // A closing word has to match the innermost open block, here the While, even though an If
        // is open further out.
        QTest::newRow("endif over while") << "If 1 Then\nWhile 1\nEndIf"
                                          << "3:6: Закрытие блока BASIC без соответствующего начала.";
        QTest::newRow("endfor alone") << "EndFor"
                                      << "1:7: Закрытие блока BASIC без соответствующего начала.";
        QTest::newRow("unclosed") << "x = 1\nWhile 1\nIf 1 Then\nEndIf"
                                  << "2:1: Блок BASIC не закрыт.";
        QTest::newRow("break outside") << "If 1 Then\nBreak\nEndIf"
                                       << "2:6: Эта команда BASIC доступна только внутри цикла.";
        QTest::newRow("return in main") << "Return"
                                        << "1:7: " + unexpected.arg("конец строки");
        QTest::newRow("sub in while") << "While 1\nSub A\nEndSub\nEndWhile"
                                      << "2:5: " + unexpected.arg("A");
        QTest::newRow("sub parameter") << "Sub A(x)\nEndSub"
                                       << "1:7: Ожидалось ).";
        QTest::newRow("include other")
            << "Include \"Math\""
            << "1:9: В BASIC доступна встроенная библиотека Compass. Используй Include \"Compass\".";
        QTest::newRow("folder") << "folder \"sd\" \"x\""
                                << "1:8: Для BASIC выбери внутреннюю память EV3: folder \"prjs\".";
        QTest::newRow("folder one string") << "folder \"prjs\""
                                           << "1:14: " + unexpected.arg("конец строки");
        QTest::newRow("goto") << "Goto label"
                              << "1:6: Ожидалось =.";
        QTest::newRow("label") << "label:"
                               << "1:6: Ожидалось =.";
        // EV3.Time is a property and takes no brackets. Errors about a command are placed at the
        // token after it, here the end of a 14-character line, column 15.
        QTest::newRow("time called") << "x = EV3.Time()"
                                     << "1:15: Команда BASIC EV3.Time здесь не поддерживается.";
        QTest::newRow("time statement") << "EV3.Time()"
                                        << "1:11: Команда BASIC EV3.Time здесь не поддерживается.";
        QTest::newRow("statement as value") << "x = Motor.Start(\"B\", 1)"
                                            << "1:24: Команда BASIC Motor.Start здесь не поддерживается.";
        QTest::newRow("unknown command") << "Motor.Speed(1)"
                                         << "1:15: Команда BASIC Motor.Speed здесь не поддерживается.";
        QTest::newRow("dotted variable") << "x = a.b + 1"
                                         << "1:9: Команда BASIC a.b здесь не поддерживается.";
        QTest::newRow("assign dotted") << "a.b = 1"
                                       << "1:5: " + unexpected.arg("=");
        QTest::newRow("arity") << "x = Math.Abs(1, 2)"
                               << "1:19: Неверное число параметров у команды Math.Abs.";
        QTest::newRow("sub in expression") << "Sub A\nEndSub\nx = A()"
                                           << "3:8: Команда BASIC A здесь не поддерживается.";
        QTest::newRow("sub with argument") << "Sub A\nEndSub\nA(1)"
                                           << "3:5: Команда BASIC A здесь не поддерживается.";
        QTest::newRow("missing bracket") << "x = a[1"
                                         << "1:8: Ожидалось ].";
        QTest::newRow("dangling") << "x = 1 2"
                                  << "1:7: " + unexpected.arg("2");
        QTest::newRow("empty value") << "x ="
                                     << "1:4: " + unexpected.arg("конец строки");
        // The limit is on nesting: 63 brackets pass. With 64 they fill columns 5 to 68, and the
        // error falls on the 1 at column 69.
        QTest::newRow("63 parens") << "x = " + repeated("(", 63) + "1" + repeated(")", 63) << "";
        QTest::newRow("64 parens") << "x = " + repeated("(", 64) + "1" + repeated(")", 64)
                                   << "1:69: Слишком сложное выражение BASIC.";
        // A long chain of operators at one level does not count as nesting.
        QTest::newRow("long flat sum") << "x = 1" + repeated(" + 1", 200) << "";
        // Four tokens in "x = -1" and two in each of 254 additions make 512, the longest line
        // accepted; the end token is not counted.
        QTest::newRow("512 tokens") << "x = -1" + repeated(" + 1", 254) << "";
        // 3 + 255 * 2 = 513 tokens. The error stands at the end of the line: 5 characters, 255
        // times 4 more, plus 1, which is column 1026.
        QTest::newRow("513 tokens") << "x = 1" + repeated(" + 1", 255)
                                    << QStringLiteral("1:%1: Слишком длинная строка BASIC.").arg(5 + 255 * 4 + 1);
        QTest::newRow("let") << "Let x = 1"
                             << "";
        // Step, To and Then act as keywords only where the grammar expects them, so they remain
        // usable as variables.
        QTest::newRow("step variable") << "Step = 1\nTo = 2\nThen = 3"
                                       << "";
        QTest::newRow("compass include") << "Include \"compass\"\nx = Compass.ReadHeading(1)"
                                         << "";
        QTest::newRow("break in if in for") << "For i = 1 To 3\nIf i = 2 Then\nBreak\nEndIf\nEndFor"
                                            << "";
        QTest::newRow("sub parens") << "Sub A()\nEndSub\nA()"
                                    << "";
        // A Sub may be called on a line above its definition.
        QTest::newRow("sub called above") << "A()\nSub A\nReturn\nEndSub"
                                          << "";
        QTest::newRow("lcd clear") << "LCD.Clear()"
                                   << "";
        QTest::newRow("time property") << "x = EV3.Time"
                                       << "";
    }
    void messages()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        QCOMPARE(run(source).error, error);
    }

    void model_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("main");
        QTest::newRow("assign") << "X = 1.50"
                                << "2 x 1.50";
        // Storing an element is a statement of kind 3, like a call: the array, its indexes, then
        // the value as the last argument.
        QTest::newRow("element store") << "a[1][2] = 3"
                                       << "3 []=(a,1,2,3)";
        QTest::newRow("element read") << "y = a[i][j]"
                                      << "2 y [](a,i,j)";
        // The three parts are start, end and step. A missing Step is filled in as 1.
        QTest::newRow("for") << "For I = 1 To 3\nEndFor"
                             << "7 i (1,3,1)";
        QTest::newRow("for step") << "For i = 3 To 1 Step -1\nx = i\nEndFor"
                                  << "7 i (3,1,-(1)) {2 x i}";
        // Grouped from the right: 2 ^ 9 = 512, where grouping from the left would give 64.
        QTest::newRow("power right") << "x = 2 ^ 3 ^ 2"
                                     << "2 x ^(2,^(3,2))";
        // The power binds tighter than the minus, so the value is -4 and not 4.
        QTest::newRow("minus power") << "x = -2 ^ 2"
                                     << "2 x -(^(2,2))";
        QTest::newRow("minus product") << "x = -a * b"
                                       << "2 x *(-(a),b)";
        // Not takes in the whole comparison but, as the next row shows, stops before And.
        QTest::newRow("not comparison") << "x = Not a = b"
                                        << "2 x not(=(a,b))";
        QTest::newRow("not and") << "x = Not a And b"
                                 << "2 x and(not(a),b)";
        QTest::newRow("left assoc") << "x = 1 - 2 - 3"
                                    << "2 x -(-(1,2),3)";
        QTest::newRow("mod keyword") << "x = a MOD b Or c"
                                     << "2 x or(mod(a,b),c)";
        QTest::newRow("booleans and strings") << "x = True\ny = \"t\""
                                              << "2 x true; 2 y \"t\"";
        QTest::newRow("call") << "Motor.Start(\"B\", 40)"
                              << "3 motor.start(\"B\",40)";
        QTest::newRow("property") << "t = EV3.Time"
                                  << "2 t ev3.time()";
        // There is no ElseIf in the model: it becomes an If nested in the else part of the one
        // before.
        QTest::newRow("if chain") << "If a Then\nx = 1\nElseIf b Then\nx = 2\nElse\nx = 3\nEndIf"
                                  << "4 a {2 x 1} else {4 b {2 x 2} else {2 x 3}}";
        QTest::newRow("while") << "While a < 3\na = a + 1\nBreak\nEndWhile"
                               << "5 <(a,3) {2 a +(a,1); 8}";
        QTest::newRow("sub call") << "Go()\nSub Go\nx = 1\nEndSub"
                                  << "3 go()";
        QTest::newRow("include and folder") << "Include \"Compass\"\nfolder \"prjs\" \"x\""
                                            << "";
    }
    void model()
    {
        QFETCH(QString, source);
        QFETCH(QString, main);
        const Outcome outcome = run(source);
        // Checked first, so that a rejected program shows its message and not a difference between
        // trees.
        QCOMPARE(outcome.error, QString());
        QVERIFY(outcome.translator.buildModel);
        QCOMPARE(render(outcome.translator.model.main), main);
        // Assigned variables appear in the statements only; globals stays empty for every row.
        QVERIFY(outcome.translator.model.globals.isEmpty());
    }

    void subroutineModel()
    {
        const Outcome outcome = run("Go()\nSub Go\nx = 1\nReturn\nEndSub");
        QCOMPARE(outcome.translator.model.functions.size(), 1);
        const auto function = outcome.translator.model.functions.value("go");
        QCOMPARE(function.type, QStringLiteral("void"));
        QVERIFY(function.parameters.isEmpty());
        QCOMPARE(render(function.body), QStringLiteral("2 x 1; 10"));
        QCOMPARE(outcome.translator.model.main.first().line, 1u);
        QCOMPARE(function.body.first().line, 3u);
    }

    // Blocks nested 64 deep still get a model. One more turns buildModel off, but the program
    // itself is still accepted without an error.
    void modelSwitchedOff_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("model");
        QTest::newRow("64 blocks") << 64 << true;
        QTest::newRow("65 blocks") << 65 << false;
    }
    void modelSwitchedOff()
    {
        QFETCH(int, blocks);
        QFETCH(bool, model);
        // All openings come before all closings, so the count is a depth and not a number of loops
        // in a row.
        const QString source = repeated("While 1\n", blocks) + repeated("EndWhile\n", blocks);
        const Outcome outcome = run(source);
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.translator.buildModel, model);
    }

    // Reading the compass is valid BASIC, even without the Include, but such a program gets no
    // model.
    void compassSwitchesOff()
    {
        const Outcome outcome = run("x = Compass.ReadHeading(1)");
        QCOMPARE(outcome.error, QString());
        QVERIFY(!outcome.translator.buildModel);
    }
};

QTEST_GUILESS_MAIN(EV3BasicParserTest)
#include "tst_EV3BasicParser.moc"
