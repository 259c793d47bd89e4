// Build and run reports for pupils: the first five compiler errors with a
// jump to the first, and the texts of the other phases.

#include "builds/BuildReport.h"
#include "core/Prompts.h"

#include <QJsonObject>
#include <QTest>

using namespace studio;

// Feeds JSON reports to buildReportMessage and checks both the returned text and the prompt it
// shows. ScriptedPrompts answers in place of a person and records each request, so the answer has
// to be queued before the call. A prompt with a choice appears when there is an error to jump to
// and a callback to do it; otherwise it is a plain message with a Close button.
class BuildReportTest : public QObject
{
    Q_OBJECT

private slots:
    void compileReportListsFiveErrorsAndJumps();
    void phases_data();
    void phases();
    void noCallbackNoButton();
};

void BuildReportTest::compileReportListsFiveErrorsAndJumps()
{
    QString log = "p.cpp:1:1: warning: first a warning\n";
    QString program;
    for (int i = 1; i <= 9; ++i) {
        program += "line\n";
        if (i >= 2 && i <= 8)
            log += QStringLiteral("p.cpp:%1:1: error: e%1\n").arg(i);
    }
    log += "p.cpp:9:1: warning: last\n";
    ScriptedPrompts prompts;
    // Picks the first choice, which is the jump to the first error.
    prompts.answerChoice(0);
    int jumped = 0;
    QString jumpedText;
    // The report's path is /x/p.cpp while the log says just p.cpp; the errors must be recognised
    // all the same.
    const QString text = buildReportMessage(
        nullptr, {{"phase", "compile"}, {"path", "/x/p.cpp"}, {"log", log}},
        [&](int line, const QString &first) {
            jumped = line;
            jumpedText = first;
        },
        program, prompts);
    QCOMPARE(text, QStringLiteral("Строка 2. e2\nСтрока 3. e3\nСтрока 4. e4\nСтрока 5. e5\nСтрока 6. e6"));
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().at(0).title, QStringLiteral("Kelvaris · C/C++"));
    QCOMPARE(prompts.requests().at(0).icon, Prompts::Icon::Warning);
    QCOMPARE(prompts.requests().at(0).choices.at(0), QStringLiteral("Строка 2"));
    // The callback gets the line number and the message of the first error alone, not the whole
    // list.
    QCOMPARE(jumped, 2);
    QCOMPARE(jumpedText, QStringLiteral("Строка 2. e2"));
}

void BuildReportTest::phases_data()
{
    QTest::addColumn<QJsonObject>("report");
    QTest::addColumn<QString>("expected");
    // A failed compile whose log has warnings but no error falls back to general advice instead of
    // an empty list.
    QTest::newRow("compile without errors")
        << QJsonObject{{"phase", "compile"}, {"log", "p.cpp:1:1: warning: w"}, {"path", "p.cpp"}}
        << "Не удалось собрать программу. Проверь подключённые библиотеки и выбранный контроллер.";
    // Here "log" carries the address that was asked for and "number" the highest valid cell, so 12
    // against 10 gives "1 to 10".
    QTest::newRow("memory") << QJsonObject{{"phase", "memory"}, {"log", "12"}, {"number", 10}}
                            << "GetData(12) вызвана с неверным адресом. Выбери ячейку от 1 до 10.";
    // The number is appended as a WinError code. The next row has none, and the bracket disappears
    // with it.
    QTest::newRow("load with code")
        << QJsonObject{{"phase", "load"}, {"number", 126}}
        << "Модель не смогла загрузить библиотеку программы. task1() ещё не запускалась. (WinError 126)";
    QTest::newRow("load") << QJsonObject{{"phase", "load"}}
                          << "Модель не смогла загрузить библиотеку программы. task1() ещё не запускалась.";
    // The limit applies to the log alone: 300 of its 1000 characters are kept, and the heading
    // comes on top.
    QTest::newRow("runtime cut at 300") << QJsonObject{{"phase", "runtime"}, {"log", QString(1000, 'z')}}
                                        << QStringLiteral("Ошибка выполнения · ") + QString(300, 'z');
    QTest::newRow("initialization") << QJsonObject{{"phase", "initialization"}, {"log", "Motor"}}
                                    << "Команда Motor вызвана до начала программы. Перенеси вызов в task1().";
    // With no phase at all the text is the one for a model that did not start.
    QTest::newRow("empty report")
        << QJsonObject{} << "Не удалось запустить модель. Проверь настройки контроллера и включи одну задачу task1().";
}

void BuildReportTest::phases()
{
    QFETCH(QJsonObject, report);
    QFETCH(QString, expected);
    ScriptedPrompts prompts;
    prompts.answerButton(Prompts::Close);
    // A callback is passed, yet none of these reports offers a jump, because none of them contains
    // a compiler error. Close is the only button.
    QCOMPARE(buildReportMessage(
                 nullptr, report, [](int, const QString &) {}, QString(), prompts),
             expected);
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().at(0).kind, Prompts::Kind::Message);
    QCOMPARE(prompts.requests().at(0).buttons, Prompts::Buttons(Prompts::Close));
}

void BuildReportTest::noCallbackNoButton()
{
    ScriptedPrompts prompts;
    prompts.answerButton(Prompts::Close);
    // The log does hold an error, but the callback is empty, so there is nothing to jump with and
    // a plain message is shown.
    buildReportMessage(nullptr, {{"phase", "compile"}, {"path", "p.cpp"}, {"log", "p.cpp:1:1: error: e"}}, {}, "x",
                       prompts);
    QCOMPARE(prompts.requests().at(0).kind, Prompts::Kind::Message);
    // The queued Close was used up, so exactly the expected kind of prompt was answered.
    QCOMPARE(prompts.unanswered(), 0);
}

QTEST_MAIN(BuildReportTest)
#include "tst_buildreport.moc"
