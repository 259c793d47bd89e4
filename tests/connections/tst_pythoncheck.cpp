// The program check and the live check against a scripted check script (the
// application folder's runtime is tests/connections/scripted-runtime).

#include "connections/PythonRunner.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

// Hands a scenario to the scripted runtime through files and two environment variables that child
// processes inherit. It has to be created before the check starts and stay alive until the log is
// read, because the temporary folder goes with it. The variables belong to the whole process, so
// the latest Script is the one in force.
class Script
{
public:
    explicit Script(const QJsonObject &scenario)
    {
        QFile f(m_dir.filePath("check.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(scenario).toJson());
        f.close();
        qputenv("KELVARIS_TEST_CHECK", f.fileName().toUtf8());
        qputenv("KELVARIS_TEST_CHECK_LOG", m_dir.filePath("log").toUtf8());
    }
    // The arguments, then the raw input.
    QPair<QJsonArray, QByteArray> seen() const
    {
        QFile f(m_dir.filePath("log"));
        // Without a log the pair stays empty: no arguments and no input.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        const qsizetype nl = all.indexOf('\n');
        // The log holds a JSON array of arguments up to the first newline. Everything after it is
        // the input byte for byte, with any further newlines kept.
        return {QJsonDocument::fromJson(all.left(nl)).array(), all.mid(nl + 1)};
    }
    bool ran() const { return QFileInfo::exists(m_dir.filePath("log")); }

private:
    QTemporaryDir m_dir;
};

// The reply is itself JSON, packed into a string so that it can be the "stdout" value of a
// scenario.
QString answer(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

class TestPythonCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programCheck_data();
    void programCheck();
    void programRequest();
    void programCheckTimesOut();
    void noInterpreter();
    void liveDelivers();
    void liveNothingOnFailure_data();
    void liveNothingOnFailure();
    void liveNewerReplacesOlder();
    void liveRequesterGone();
    void liveTimesOut();
    void liveSizeLimit();
    void liveEv3Lowering();
};

void TestPythonCheck::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The default QSettings constructor takes its store from these two names, so they are set
    // before its first use. The process id gives each run a store of its own.
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_pythoncheck-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
}

void TestPythonCheck::programCheck_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    // The program check trusts the answer over the exit code: "ok" true passes although the script
    // exits with 1. The live check treats the same pair as a failure.
    QTest::newRow("ok, exit 1") << QJsonObject{{"stdout", answer({{"ok", true}})}, {"exit", 1}} << true << QString();
    // Message, line and hint are joined into one text: "M", then the line number 3, then "H" on a
    // new line.
    QTest::newRow("message, line, hint")
        << QJsonObject{{"stdout", answer({{"ok", false},
                                          {"details", QJsonObject{{"message", "M"}, {"line", 3}, {"hint", "H"}}}})}}
        << false << "M Строка 3.\nH";
    QTest::newRow("line 0, stderr") << QJsonObject{{"stdout",
                                                    answer({{"ok", false}, {"details", QJsonObject{{"line", 0}}}})},
                                                   {"stderr", "  Traceback: boom \n"}}
                                    << false << "Traceback: boom";
    // "[1]" is valid JSON but not an object, and stderr is empty, so the general message remains.
    QTest::newRow("nothing") << QJsonObject{{"stdout", "[1]"}} << false << "Python вернул некорректный ответ проверки.";
}

void TestPythonCheck::programCheck()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    Script script(scenario);
    PythonRunner runner(nullptr);
    QString text;
    QCOMPARE(runner.checkProgram("/p/main.py", "print(1)\n", &text), ok);
    QCOMPARE(text, error);
    // The error pointer may be left out; the result has to be the same without it.
    QCOMPARE(runner.checkProgram("/p/main.py", "print(1)\n"), ok);
}

// The program check passes no arguments and writes one JSON object to the script's input, ended by
// a newline. The exact comparison also shows that no further keys are sent, and the Cyrillic name
// and source have to survive the trip.
void TestPythonCheck::programRequest()
{
    Script script({{"stdout", answer({{"ok", true}})}});
    PythonRunner runner(nullptr);
    QVERIFY(runner.checkProgram("/p/Робот.py", "x = 'ё'\n"));
    const auto seen = script.seen();
    QCOMPARE(seen.first.size(), 0);
    QVERIFY(seen.second.endsWith('\n'));
    const QJsonObject request = QJsonDocument::fromJson(seen.second).object();
    QCOMPARE(request, (QJsonObject{{"filename", "/p/Робот.py"}, {"source", "x = 'ё'\n"}}));
}

void TestPythonCheck::programCheckTimesOut()
{
    Script script({{"sleep_ms", 5000}, {"stdout", answer({{"ok", true}})}});
    PythonRunner runner(nullptr);
    // The script sleeps 5 s, well past the scaled limit of 1.5 s, so the check gives up first. The
    // message still speaks of 5 seconds, since the scale changes the waiting and not the text.
    runner.setTimeScale(0.3); // 5 s -> 1.5 s, for the start as well
    QString text;
    QVERIFY(!runner.checkProgram("a.py", "pass\n", &text));
    QCOMPARE(text, QStringLiteral("Проверка Python не завершилась за 5 секунд."));
}

void TestPythonCheck::noInterpreter()
{
    QSettings().setValue("tools/python", "/no/such/python");
    PythonRunner runner(nullptr);
    QString text;
    QVERIFY(!runner.checkProgram("a.py", "pass\n", &text));
    QCOMPARE(text, QStringLiteral("Не найден выбранный Python: /no/such/python"));
    bool called = false;
    QObject editor;
    // The live check returns no error text; with no interpreter its callback is simply not called.
    runner.checkLive(
        &editor, "a.py", "pass\n", {}, [&](const QJsonArray &) { called = true; }, false);
    // The later tests need the working interpreter again.
    QSettings().setValue("tools/python", "/usr/bin/python3");
    QVERIFY(!called);
}

// The live check is asynchronous: checkLive returns at once and the result arrives through the
// event loop, which the QTRY macro keeps running for up to 10 s. The diagnostics come through
// unchanged, and the request carries the "live" flag and the command names in their given order.
void TestPythonCheck::liveDelivers()
{
    const QJsonArray diagnostics{
        QJsonObject{{"line", 2}, {"start", 0}, {"end", 3}, {"message", "x"}, {"warning", true}}};
    Script script({{"stdout", answer({{"ok", true}, {"diagnostics", diagnostics}})}});
    PythonRunner runner(nullptr);
    QObject editor;
    QList<QJsonArray> got;
    runner.checkLive(
        &editor, "/p/a.py", "print(1)\n", {"forward", "stop"}, [&](const QJsonArray &d) { got << d; }, false);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
    QCOMPARE(got.at(0), diagnostics);
    const QJsonObject request = QJsonDocument::fromJson(script.seen().second).object();
    QCOMPARE(request.value("live").toBool(), true);
    QCOMPARE(request.value("commands").toArray(), (QJsonArray{"forward", "stop"}));
}

void TestPythonCheck::liveNothingOnFailure_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    // The answer says "ok", yet the exit code alone is enough for the live check to stay silent.
    QTest::newRow("exit 1") << QJsonObject{{"stdout", answer({{"ok", true}})}, {"exit", 1}};
    QTest::newRow("ok false") << QJsonObject{{"stdout", answer({{"ok", false}})}};
    QTest::newRow("not json") << QJsonObject{{"stdout", "oops"}};
}

void TestPythonCheck::liveNothingOnFailure()
{
    QFETCH(QJsonObject, scenario);
    Script script(scenario);
    PythonRunner runner(nullptr);
    QObject editor;
    bool called = false;
    runner.checkLive(
        &editor, "a.py", "pass\n", {}, [&](const QJsonArray &) { called = true; }, false);
    // The running check is a child of the runner as soon as checkLive returns. The spy is attached
    // before the event loop turns, so the end of the process cannot be missed.
    QProcess *process = runner.findChild<QProcess *>();
    QVERIFY(process);
    QSignalSpy done(process, &QProcess::finished);
    QVERIFY(done.wait(10000));
    // Gives a delivery that is still queued the chance to arrive before the flag is read.
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

// The second call comes while the first script still sleeps its 200 ms, so the older check is
// dropped and its callback stays silent.
void TestPythonCheck::liveNewerReplacesOlder()
{
    Script script({{"sleep_ms", 200}, {"stdout", answer({{"ok", true}, {"diagnostics", QJsonArray{1}}})}});
    PythonRunner runner(nullptr);
    QObject editor;
    QStringList calls;
    runner.checkLive(
        &editor, "a.py", "first\n", {}, [&](const QJsonArray &) { calls << "first"; }, false);
    runner.checkLive(
        &editor, "a.py", "second\n", {}, [&](const QJsonArray &) { calls << "second"; }, false);
    QTRY_COMPARE_WITH_TIMEOUT(calls, QStringList{"second"}, 10000);
    // Waiting until no process is left rules out a late answer from the older check before the
    // list is compared again.
    QTRY_COMPARE_WITH_TIMEOUT(runner.findChildren<QProcess *>().size(), 0, 10000);
    QCOMPARE(calls, QStringList{"second"});
}

void TestPythonCheck::liveRequesterGone()
{
    Script script({{"sleep_ms", 2000}, {"stdout", answer({{"ok", true}})}});
    PythonRunner runner(nullptr);
    // Allocated on the heap so that it can be deleted in the middle of the check.
    auto *editor = new QObject;
    bool called = false;
    runner.checkLive(
        editor, "a.py", "pass\n", {}, [&](const QJsonArray &) { called = true; }, false);
    QProcess *process = runner.findChild<QProcess *>();
    QVERIFY(process);
    QSignalSpy done(process, &QProcess::finished);
    // Deleting the requester has to end the process too. The script would sleep for 2 s and exit
    // normally, so CrashExit below tells a killed process from one that ran to its end.
    delete editor;
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TestPythonCheck::liveTimesOut()
{
    Script script({{"sleep_ms", 3000}, {"stdout", answer({{"ok", true}})}});
    PythonRunner runner(nullptr);
    // Set before the check starts; the scaled limit has to run out before the script's 3 s of
    // sleep do.
    runner.setTimeScale(0.05);
    QObject editor;
    bool called = false;
    runner.checkLive(
        &editor, "a.py", "pass\n", {}, [&](const QJsonArray &) { called = true; }, false);
    QProcess *process = runner.findChild<QProcess *>();
    QSignalSpy done(process, &QProcess::finished);
    QVERIFY(done.wait(10000));
    // The second argument of finished() is the exit status; CrashExit means that the process was
    // killed at the limit.
    QCOMPARE(done.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

// The limit is inclusive: a source of MaxLiveSource characters is checked, one character more
// starts no process. The final count of 1 also shows that the oversized request did not call back.
void TestPythonCheck::liveSizeLimit()
{
    Script script({{"stdout", answer({{"ok", true}})}});
    PythonRunner runner(nullptr);
    QObject editor;
    int calls = 0;
    runner.checkLive(
        &editor, "a.py", QString(PythonRunner::MaxLiveSource + 1, 'x'), {}, [&](const QJsonArray &) { ++calls; },
        false);
    QVERIFY(runner.findChildren<QProcess *>().isEmpty());
    runner.checkLive(
        &editor, "a.py", QString(PythonRunner::MaxLiveSource, 'x'), {}, [&](const QJsonArray &) { ++calls; }, false);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
}

// The last argument of checkLive selects another way of calling: the script is run with "--check"
// and gets the bare source as its input, with no JSON around it and no newline added. The command
// list {"x"} does not appear in what it receives.
void TestPythonCheck::liveEv3Lowering()
{
    Script script({{"stdout", answer({{"ok", true}, {"diagnostics", QJsonArray()}})}});
    PythonRunner runner(nullptr);
    QObject editor;
    int calls = 0;
    runner.checkLive(
        &editor, "a.py", "motor.run(50)", {"x"}, [&](const QJsonArray &) { ++calls; }, true);
    // The log is read only after the callback, when the script has written it.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QCOMPARE(script.seen().first, QJsonArray{"--check"});
    QCOMPARE(script.seen().second, QByteArray("motor.run(50)"));
}

QTEST_GUILESS_MAIN(TestPythonCheck)
#include "tst_pythoncheck.moc"
