/*
 * Checks the rewriting of EV3 programs with tasks into plain C++: a task turns into a function,
 * its prototype and a line directive go in front, and loop bodies get a cancel check. Expected
 * texts are put together from headed and kCheck and compared as a whole. On failure the result is
 * a null string and the error reads like a compiler message; on success the error is emptied. The
 * last test gives a rewritten program to an ARM cross compiler, which has to be on PATH.
 */
#include "sources/Ev3TaskRewrite.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCheck = u"::pellamy::detail::CheckCancelled();"_s;

QString rewrite(const QString &source, QString *error = nullptr)
{
    return studio::rewriteEv3Tasks(source, u"prog.cpp"_s, error);
}

QString headed(const QString &prototypes, const QString &body)
{
    return prototypes + u"\n#line 1 \"prog.cpp\"\n"_s + body;
}

} // namespace

class Ev3TaskRewriteTest : public QObject
{
    Q_OBJECT

private slots:
    void unchangedWithoutTasks();
    void blinkExample();
    void loops_data();
    void loops();
    void taskMain();
    void messages_data();
    void messages();
    void lineDirectiveEscapesPath();
    void nestedSubscriptInTask();
    void tokenLimit();
    void deepNesting();
    void compilesWithRuntimeHeader();
};

void Ev3TaskRewriteTest::unchangedWithoutTasks()
{
    // There is neither a task nor a call of startTask, as the commented task does not count. The
    // loop therefore gets no check and the text stays the same.
    const QString source = u"int main() { while (1) f(); }\n// task x() {\n"_s;
    QString error = u"old"_s;
    QCOMPARE(rewrite(source, &error), source);
    QVERIFY(error.isEmpty());
    const QString empty = rewrite(QString());
    // Null is the sign of an error, so an empty program has to give an empty string that is not
    // null.
    QVERIFY(!empty.isNull());
    QVERIFY(empty.isEmpty());
    // A preprocessor line and a string never declare tasks.
    const QString directives = u"#define T task \\\n  x() {\nconst char *s = \"task y() {}\";\n"_s;
    QCOMPARE(rewrite(directives), directives);
    // A declaration of a function named startTask is no call.
    const QString declared = u"void startTask(blink);\n"_s;
    QCOMPARE(rewrite(declared), declared);
}

void Ev3TaskRewriteTest::blinkExample()
{
    const QString source = u"task blink() { while (true) wait(100); }\nint main() { startTask(blink); return 0; }\n"_s;
    QCOMPARE(rewrite(source),
             headed(u"void blink(); "_s, u"void blink() { while (true) {"_s + kCheck
                                             + u"wait(100);} }\nint main() { startTask(blink); return 0; }\n"_s));
}

void Ev3TaskRewriteTest::loops_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unbraced while") << u"while (x) y();"_s << u"while (x) {"_s + kCheck + u"y();}"_s;
    QTest::newRow("braced do-while") << u"do { y(); } while (x);"_s << u"do {"_s + kCheck + u" y(); } while (x);"_s;
    QTest::newRow("unbraced do-while") << u"do y(); while (x);"_s << u"do {"_s + kCheck + u"y();} while (x);"_s;
    QTest::newRow("empty for") << u"for(;;);"_s << u"for(;;){"_s + kCheck + u";}"_s;
    // The inner loop as a whole is the body of the outer one, so both closing braces land after
    // f(); in a row.
    QTest::newRow("nested unbraced") << u"while (a) for (;;) f();"_s
                                     << u"while (a) {"_s + kCheck + u"for (;;) {"_s + kCheck + u"f();}}"_s;
    // The if with its else is one statement. A brace closed after f(); would cut the else from its
    // if, so it goes after g();.
    QTest::newRow("if else body") << u"while (a) if (b) f(); else g();"_s
                                  << u"while (a) {"_s + kCheck + u"if (b) f(); else g();}"_s;
    QTest::newRow("member while is no loop") << u"q.while_ = 1; obj.for_(1);"_s << u"q.while_ = 1; obj.for_(1);"_s;
}

void Ev3TaskRewriteTest::loops()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    // No task is declared here; the startTask call alone turns the loop checks on, even in a
    // function that is not a task. Without a task there is no prototype, so nothing is put in
    // front.
    const QString source = u"void f() { "_s + body + u" }\nint main() { startTask(t); }\n"_s;
    QCOMPARE(rewrite(source), u"void f() { "_s + expected + u" }\nint main() { startTask(t); }\n"_s);
}

void Ev3TaskRewriteTest::taskMain()
{
    // The task main becomes int main and gets a return before its closing brace. The source
    // already has a space there and the inserted text begins with one, hence the two spaces.
    QCOMPARE(rewrite(u"task main() { while (1) f(); }"_s),
             headed(u"int main(); "_s, u"int main() { while (1) {"_s + kCheck + u"f();}  return 0; }"_s));
    // The loop's brace lands before the return when both go to one place.
    QCOMPARE(rewrite(u"task main() { while (1) f();}"_s),
             headed(u"int main(); "_s, u"int main() { while (1) {"_s + kCheck + u"f();} return 0; }"_s));
    // Repeated prototypes in a row collapse.
    QCOMPARE(rewrite(u"task a() {}\ntask a() {}\n"_s), headed(u"void a(); "_s, u"void a() {}\nvoid a() {}\n"_s));
}

void Ev3TaskRewriteTest::messages_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("comment") << u"task a() {}\n\n/* open\n"_s << 3 << u"Не закрыт комментарий."_s;
    QTest::newRow("raw delimiter") << u"\nauto s = R\"a b(x)a b\";"_s << 2
                                   << u"Некорректный разделитель сырой строки C++."_s;
    // The delimiter has 17 characters, one more than the 16 that C++ allows.
    QTest::newRow("raw too long") << u"auto s = R\"12345678901234567(x)12345678901234567\";"_s << 1
                                  << u"Некорректный разделитель сырой строки C++."_s;
    QTest::newRow("raw open") << u"x;\nauto s = R\"(abc"_s << 2 << u"Не закрыта сырая строка C++."_s;
    QTest::newRow("string open") << u"x;\n\nchar c = 'a;"_s << 3
                                 << u"Не закрыта строка или символьная константа C++."_s;
    QTest::newRow("inside namespace")
        << u"namespace n {\ntask a() {}\n}"_s << 2
        << u"Объявляй task имя() на уровне файла, вне функций, классов и пространств имён."_s;
    QTest::newRow("open parens") << u"\ntask a( {"_s << 2 << u"Не закрыты скобки объявления task имя()."_s;
    QTest::newRow("parameter") << u"task a(int x) {}"_s << 1 << u"Задачи объявляются без параметров: task имя()."_s;
    QTest::newRow("prototype")
        << u"task a();"_s << 1
        << u"После task имя() нужно тело { ... }; прототипы и модификаторы задач не поддерживаются."_s;
    QTest::newRow("open body") << u"task a() {\n while (1) {}\n"_s << 1 << u"Не закрыто тело задачи."_s;
    QTest::newRow("loop without body") << u"void f() { startTask(a); }\nint g() { for (;;)"_s << 2
                                       << u"Не удалось разобрать тело цикла для безопасной остановки задачи."_s;
    QTest::newRow("loop body unparsable")
        << u"task a() {}\nvoid f() {\n while (1) x }"_s << 3
        << u"Не удалось разобрать цикл для остановки задачи. Используй обычный цикл C++ с телом { ... }."_s;
}

void Ev3TaskRewriteTest::messages()
{
    QFETCH(QString, source);
    QFETCH(int, line);
    QFETCH(QString, message);
    QString error;
    const QString result = rewrite(source, &error);
    QVERIFY(result.isNull());
    // The column is 1 in each of these messages; only the line is worked out.
    QCOMPARE(error, u"prog.cpp:%1:1: error: %2"_s.arg(line).arg(message));
}

void Ev3TaskRewriteTest::lineDirectiveEscapesPath()
{
    // The path goes into a C++ string literal, so each backslash is doubled and each quote gets a
    // backslash. The backslash and quote before a thus become three backslashes and a quote.
    const QString result = studio::rewriteEv3Tasks(u"task a() {}"_s, u"C:\\Users\\pupil\\\"a\".cpp"_s);
    QVERIFY(result.contains(u"#line 1 \"C:\\\\Users\\\\pupil\\\\\\\"a\\\".cpp\"\n"_s));
}

void Ev3TaskRewriteTest::nestedSubscriptInTask()
{
    // The two closing brackets of v[w[i]] end two subscripts. Read as the end of an attribute,
    // they would leave the brackets unpaired.
    QCOMPARE(rewrite(u"task a() { while (v[w[i]]) x = v[w[i]]; }"_s),
             headed(u"void a(); "_s, u"void a() { while (v[w[i]]) {"_s + kCheck + u"x = v[w[i]];} }"_s));
    // An attribute still pairs as one token.
    QCOMPARE(rewrite(u"task a() { [[maybe_unused]] int x = 0; }"_s),
             headed(u"void a(); "_s, u"void a() { [[maybe_unused]] int x = 0; }"_s));
}

void Ev3TaskRewriteTest::tokenLimit()
{
    QString ok = u"task a() {}\n"_s;
    ok += QString(u"x;"_s).repeated((300000 - 6) / 2);
    QString error;
    QVERIFY(!rewrite(ok, &error).isNull());
    QVERIFY(error.isEmpty());
    QVERIFY(rewrite(ok + u"x;"_s, &error).isNull());
    QCOMPARE(error, u"prog.cpp:2:1: error: Программа слишком большая для обработки задач."_s);
}

void Ev3TaskRewriteTest::deepNesting()
{
    // Unbraced loops nested deeper than the statement search allows fail
    // cleanly instead of overflowing the stack.
    QString deep = u"task a() { "_s + QString(u"while (1) "_s).repeated(2000) + u"f(); }"_s;
    QString error;
    QVERIFY(rewrite(deep, &error).isNull());
    QVERIFY(error.contains(u"Не удалось разобрать цикл"_s));
    QString shallow = u"task a() { "_s + QString(u"while (1) "_s).repeated(100) + u"f(); }"_s;
    QVERIFY(!rewrite(shallow).isNull());
}

void Ev3TaskRewriteTest::compilesWithRuntimeHeader()
{
    const QString compiler = u"arm-linux-gnueabi-g++"_s;
    const QString source =
        u"task blink() {\n  for (int i = 0; i < 3; ++i) Wait(10);\n  do Wait(1); while (false);\n}\n"
        u"task main() {\n  startTask(blink);\n  while (taskRunning(blink)) Wait(5);\n  int v[2] = {0, 1}; int w[2] = {1, 0};\n"
        u"  while (v[w[0]] < 0) {}\n  waitTask(blink);\n}\n"_s;
    QString error;
    const QString rewritten = studio::rewriteEv3Tasks(source, u"kv_editor"_s, &error);
    QVERIFY2(!rewritten.isNull(), qPrintable(error));
    QProcess gcc;
    // The program has no include of its own, so -include brings in ev3.h before the first line
    // read from standard input.
    gcc.start(compiler, {u"-fsyntax-only"_s, u"-std=c++17"_s, u"-x"_s, u"c++"_s, u"-I"_s,
                         QStringLiteral(KV_SOURCE_DIR "/runtime"), u"-include"_s, u"ev3.h"_s, u"-"_s});
    QVERIFY(gcc.waitForStarted());
    gcc.write(rewritten.toUtf8());
    gcc.closeWriteChannel();
    QVERIFY(gcc.waitForFinished(120000));
    QVERIFY2(gcc.exitCode() == 0, gcc.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(Ev3TaskRewriteTest)
#include "tst_Ev3TaskRewrite.moc"
