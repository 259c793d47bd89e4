// The SPIKE client's request machinery against a scripted bridge (the
// application folder's runtime is tests/connections/scripted-runtime).

#include "connections/SpikeConnection.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

// Builds a JSON object from a braced list of name and value pairs, so scenarios can be nested
// inline. A name given twice keeps the later value, because insert() replaces an existing key.
QJsonObject line(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &f : fields)
        o.insert(f.first, f.second);
    return o;
}

// A successful answer to whatever request is current. The id is the placeholder text "$id" rather
// than a number, since a scenario is written before the client has numbered anything; compare the
// fixed 7 in staleReplyDropped.
QJsonObject reply(const QJsonValue &result)
{
    return line({{"id", "$id"}, {"ok", true}, {"result", result}});
}

// Holds the scenario and the log in one temporary folder and hands both paths over through the
// environment. Build it before the connection sends anything, because a child process gets its
// environment when it starts. Declared ahead of the SpikeConnection, it is also destroyed after
// it, so the folder outlives the connection.
class Bridge
{
public:
    // The file is closed before its path is published, so a reader finds the complete scenario and
    // not a buffered part of it. The variables stay set afterwards; the next Bridge overwrites
    // them.
    explicit Bridge(const QJsonObject &scenario)
    {
        QFile f(m_dir.filePath("scenario.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(scenario).toJson());
        f.close();
        qputenv("KELVARIS_TEST_BRIDGE_SCENARIO", f.fileName().toUtf8());
        qputenv("KELVARIS_TEST_BRIDGE_LOG", m_dir.filePath("log.jsonl").toUtf8());
    }
    // Reads the file afresh on every call, so a test can poll it while the bridge is still
    // writing. A log that does not exist yet gives an empty list, and the empty piece after the
    // last newline is skipped.
    QList<QJsonObject> log() const
    {
        QList<QJsonObject> out;
        QFile f(m_dir.filePath("log.jsonl"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &l : f.readAll().split('\n'))
                if (!l.isEmpty())
                    out << QJsonDocument::fromJson(l).object();
        return out;
    }
    // The ids of the logged requests in log order. Records without a "request" field are passed
    // over, such as the one languageFileNotPassedForRussian reads its "messages" and "argv" from.
    QList<int> ids() const
    {
        QList<int> out;
        for (const QJsonObject &o : log())
            if (o.contains("request"))
                out << o.value("request").toObject().value("id").toInt();
        return out;
    }

private:
    QTemporaryDir m_dir;
};

// Serves both as a device in a scan result and as the state of a connected hub, so the tests can
// compare what comes out with exactly what went in.
const QJsonObject kHub{{"transport", "usb"}, {"name", "Хаб"}, {"firmware", "lego"}, {"model", "prime"}};

} // namespace

class TestSpikeProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanHeldUntilReady();
    void staleReplyDropped();
    void failures_data();
    void failures();
    void busyDropsRequest();
    void stateAndLog();
    void exitDuringRequest();
    void exitWhileIdle();
    void idsAcrossRestarts();
    void replyTimeLimit();
    void outputCap();
    void cancelScan();
    void languageFileNotPassedForRussian();
};

// The names must be set before the QSettings() below, which finds its store through them. The
// process id in the application name gives two runs at the same time separate settings.
void TestSpikeProtocol::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(
        QStringLiteral("tst_spikeprotocol-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
}

// The request is sent while the bridge still has 300 ms to go before it is ready. It has to count
// as busy at once, and the single id 1 in the log shows that it was delivered once and not
// repeated.
void TestSpikeProtocol::scanHeldUntilReady()
{
    const QJsonArray devices{kHub};
    Bridge bridge(line({{"ready_delay_ms", 300}, {"on", line({{"scan", QJsonArray{reply(devices)}}})}}));
    SpikeConnection c;
    QSignalSpy found(&c, &SpikeConnection::devicesFound);
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("scan", {{"transport", "usb"}});
    QVERIFY(c.isBusy());
    QVERIFY(finished.wait(10000));
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.at(0).at(0).toJsonArray(), devices);
    // The arguments of finished are the action, the error text (empty on success) and a result
    // object. A scan delivers its array through devicesFound, so its result object stays empty.
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("scan"));
    QVERIFY(finished.at(0).at(1).toString().isEmpty());
    QVERIFY(finished.at(0).at(2).toJsonObject().isEmpty());
    QCOMPARE(bridge.ids(), QList<int>{1});
    QCOMPARE(bridge.log().last().value("request").toObject().value("transport").toString(), QStringLiteral("usb"));
}

// One stop request gets three lines: a failure with id 7, a line that is not JSON, and the real
// reply. The first request of a connection has id 1, so the 7 matches nothing. An empty error
// proves that "old" was not taken for the answer, and that the unreadable line did not end the
// request.
void TestSpikeProtocol::staleReplyDropped()
{
    Bridge bridge(line({{"on", line({{"stop", QJsonArray{line({{"id", 7}, {"ok", false}, {"error", "old"}}),
                                                         line({{"raw", "not json\n"}}), reply(QJsonObject())}}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("stop", {});
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(1).toString().isEmpty());
}

// The error reaches finished in every row; "shown" tells whether it is also emitted through
// output. The two connect rows differ just in "logged": true, which suppresses the second report.
// A failed upload stays out of output even without that flag, and an answer with no error text
// gets the general message.
void TestSpikeProtocol::failures_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("shown");
    QTest::newRow("connect logged") << "connect"
                                    << line({{"id", "$id"}, {"ok", false}, {"error", "Нет хаба"}, {"logged", true}})
                                    << "Нет хаба" << false;
    QTest::newRow("connect") << "connect" << line({{"id", "$id"}, {"ok", false}, {"error", "Нет хаба"}}) << "Нет хаба"
                             << true;
    QTest::newRow("upload") << "upload" << line({{"id", "$id"}, {"ok", false}, {"error", "Полон"}}) << "Полон" << false;
    QTest::newRow("no text") << "scan" << line({{"id", "$id"}, {"ok", false}}) << "Ошибка команды SPIKE." << true;
}

void TestSpikeProtocol::failures()
{
    QFETCH(QString, action);
    QFETCH(QJsonObject, answer);
    QFETCH(QString, error);
    QFETCH(bool, shown);
    Bridge bridge(line({{"on", line({{action, QJsonArray{answer}}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    QSignalSpy out(&c, &SpikeConnection::output);
    QSignalSpy found(&c, &SpikeConnection::devicesFound);
    c.send(action, {});
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toString(), error);
    QCOMPARE(out.count(), shown ? 1 : 0);
    if (shown)
        QCOMPARE(out.at(0).at(0).toString(), error);
    // A failed scan must not look like a scan that found nothing, so no device list may be
    // emitted, not even an empty one.
    QCOMPARE(found.count(), 0);
}

// The 200 ms pause keeps the scan open while connect is sent. The second request is dropped, not
// queued: it produces no finished signal of its own and the bridge logs nothing but id 1.
void TestSpikeProtocol::busyDropsRequest()
{
    Bridge bridge(line({{"on", line({{"scan", QJsonArray{line({{"sleep_ms", 200}}), reply(QJsonArray())}}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("scan", {});
    c.send("connect", {{"address", "x"}});
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(bridge.ids(), QList<int>{1});
}

void TestSpikeProtocol::stateAndLog()
{
    Bridge bridge(
        line({{"on", line({{"connect", QJsonArray{line({{"event", "log"}, {"text", "ищем"}}),
                                                  line({{"event", "state"}, {"state", kHub}}), reply(QJsonObject())}},
                           {"disconnect", QJsonArray{line({{"event", "state"}, {"state", QJsonObject()}}),
                                                     reply(QJsonObject())}}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    QSignalSpy out(&c, &SpikeConnection::output);
    QSignalSpy changed(&c, &SpikeConnection::changed);
    c.send("connect", {{"address", "/dev/ttyACM0"}, {"transport", "usb"}});
    // Checked with no event loop run in between, so send() itself has to emit changed before it
    // returns.
    QCOMPARE(changed.count(), 1);
    QVERIFY(finished.wait(10000));
    QVERIFY(c.isConnected());
    QCOMPARE(c.hub(), kHub);
    QCOMPARE(out.at(0).at(0).toString(), QStringLiteral("ищем"));
    QCOMPARE(changed.count(), 3); // sent, state, finished
    // An empty state object is what marks the hub as gone; isConnected() must follow it.
    c.send("disconnect", {});
    QVERIFY(finished.wait(10000));
    QVERIFY(!c.isConnected());
}

// No reply is scripted for upload, so the request can end only through the bridge's exit. The
// connection must turn that into an error for the waiting command instead of leaving it open.
void TestSpikeProtocol::exitDuringRequest()
{
    Bridge bridge(line({{"exit", line({{"upload", 1}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("upload", {{"file", "/tmp/a.py"}, {"source", "x"}, {"slot", 0}});
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Подключение SPIKE завершилось раньше команды."));
}

// The pause after the reply leaves the bridge running for another 300 ms, long enough to see the
// connected state before the exit takes it away.
void TestSpikeProtocol::exitWhileIdle()
{
    Bridge bridge(line({{"on", line({{"connect", QJsonArray{line({{"event", "state"}, {"state", kHub}}),
                                                            reply(QJsonObject()), line({{"sleep_ms", 300}})}}})},
                        {"exit", line({{"connect", 0}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    QSignalSpy changed(&c, &SpikeConnection::changed);
    c.send("connect", {});
    QVERIFY(finished.wait(10000));
    QVERIFY(c.isConnected());
    // Taken after the connect has finished, so the one further change belongs to the bridge's end.
    // With no request open, that end must clear the hub without a second finished signal.
    const int before = changed.count();
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 10000);
    QCOMPARE(changed.count(), before + 1);
    QCOMPARE(finished.count(), 1);
}

// The bridge ends after each stop, so every pass needs a new one. The ids must run on as 1, 2, 3
// instead of starting again at 1.
void TestSpikeProtocol::idsAcrossRestarts()
{
    Bridge bridge(line({{"on", line({{"stop", QJsonArray{reply(QJsonObject())}}})}, {"exit", line({{"stop", 0}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    QSignalSpy changed(&c, &SpikeConnection::changed);
    for (int i = 0; i < 3; ++i) {
        c.send("stop", {});
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().at(1).toString().isEmpty());
        // Sent, finished, and the bridge's end after each stop.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3 * (i + 1), 10000);
    }
    // All three requests are read from one log file, so this also relies on a restarted bridge
    // adding to the log and not replacing it.
    QCOMPARE(bridge.ids(), (QList<int>{1, 2, 3}));
}

// The empty list leaves play without an answer, so the time limit is what ends the request. The
// scale is set before send() so that it applies to this request's limit.
void TestSpikeProtocol::replyTimeLimit()
{
    Bridge bridge(line({{"on", line({{"play", QJsonArray()}})}}));
    SpikeConnection c;
    c.setTimeScale(0.002); // 180 s -> 360 ms
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("play", {{"file", "/tmp/a.py"}, {"source", ""}, {"slot", 1}});
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Хаб SPIKE не ответил вовремя. Подключи его снова."));
    QVERIFY(!c.isBusy());
}

void TestSpikeProtocol::outputCap()
{
    // 1048577 is 1024 * 1024 + 1 characters, with no reply among them. The request has to fail
    // with the invalid answer message rather than go on collecting output.
    Bridge bridge(line({{"on", line({{"scan", QJsonArray{line({{"repeat", "z"}, {"count", 1048577}})}}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("scan", {});
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("Некорректный ответ клиента SPIKE."));
    QVERIFY(!c.isBusy());
}

void TestSpikeProtocol::cancelScan()
{
    Bridge bridge(line({{"on", line({{"scan", QJsonArray()}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("scan", {});
    // Waits until the bridge has logged the scan, so that the cancel meets a request already
    // delivered and not one still held back for the start.
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.ids().isEmpty(), 10000);
    c.cancelConnect();
    // No event loop runs between the cancel and this check, so cancelConnect() must emit finished
    // itself. The error is empty because a cancelled scan is not reported as a failure.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("scan"));
    QVERIFY(finished.at(0).at(1).toString().isEmpty());
    QVERIFY(!c.isBusy());
}

void TestSpikeProtocol::languageFileNotPassedForRussian()
{
    qputenv("KELVARIS_SPIKE_MESSAGES", "/somewhere/en.json");
    Bridge bridge(line({{"on", line({{"stop", QJsonArray{reply(QJsonObject())}}})}}));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    c.send("stop", {});
    QVERIFY(finished.wait(10000));
    qunsetenv("KELVARIS_SPIKE_MESSAGES");
    // isNull() is false for a missing key, which reads as undefined. The first record must
    // therefore contain "messages" with an explicit null, although the variable was set in this
    // process when the bridge started.
    QVERIFY(bridge.log().first().value("messages").isNull());
    QCOMPARE(bridge.log().first().value("argv").toArray(), QJsonArray());
}

QTEST_GUILESS_MAIN(TestSpikeProtocol)
#include "tst_spikeprotocol.moc"
