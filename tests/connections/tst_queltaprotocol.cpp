// The Quelta client's request machinery against a scripted bridge (the
// application folder's runtime is tests/connections/scripted-runtime): held
// requests, ids, time limits, events, refusals, the output cap, the log, and
// the program uploads to a USB disk folder.

#include "connections/QueltaConnection.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

// Builds one JSON object for a scenario, either a line the bridge prints or a nested part of the
// script. A key given twice keeps its last value.
QJsonObject line(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &f : fields)
        o.insert(f.first, f.second);
    return o;
}

// A successful reply. The bridge puts the id of the request it is answering in place of "$id";
// without the right id the client drops the reply, as staleIdsDropped shows.
QJsonObject result(const QJsonValue &value)
{
    return line({{"id", "$id"}, {"ok", true}, {"result", value}});
}

// The label goes into displayName while name holds something unrelated, so a test that matches on
// the label fails if the code reads the wrong field. The device is the same for all disks made
// here.
QueltaConnection::Volume disk(const QString &root, const QString &label, bool readOnly = false)
{
    QueltaConnection::Volume v;
    v.displayName = label;
    v.name = QStringLiteral("vfat");
    v.rootPath = root;
    v.device = "/dev/sdz1";
    v.valid = true;
    v.ready = true;
    v.readOnly = readOnly;
    return v;
}

// A T2 image: stack pointer, then an odd reset address inside the image.
QByteArray t2Image(int size = 64)
{
    QByteArray b(size, '\0');
    // The second word is 0x080E0009, which is odd and points 8 bytes past 0x080E0000, inside the
    // default 64 bytes. The copy writes 8 bytes, so size must be at least 8.
    const quint32 words[2] = {0x20020000u, 0x080E0001u + 8};
    std::memcpy(b.data(), words, 8);
    return b;
}

// Holds the script and the log of one scripted bridge process. The paths travel through
// environment variables that the child inherits when it starts, so an object of this class has to
// exist before the request that launches the bridge, and a second one redirects the processes
// started after it.
class Bridge
{
public:
    explicit Bridge(const QJsonObject &scenario)
    {
        QFile f(m_dir.filePath(QStringLiteral("scenario.json")));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(scenario).toJson());
        f.close();
        // These variables belong to the whole test process and stay set after the object is gone;
        // the next Bridge overwrites them.
        qputenv("KELVARIS_TEST_BRIDGE_SCENARIO", f.fileName().toUtf8());
        qputenv("KELVARIS_TEST_BRIDGE_LOG", m_dir.filePath(QStringLiteral("log.jsonl")).toUtf8());
    }

    // Reads the file afresh on each call, so it shows what the bridge has written so far. A bridge
    // that was not started leaves no file, and the result is an empty list. Besides requests the
    // log holds an entry for each start of a bridge.
    QList<QJsonObject> log() const
    {
        QList<QJsonObject> out;
        QFile f(m_dir.filePath(QStringLiteral("log.jsonl")));
        if (f.open(QIODevice::ReadOnly)) {
            // The final newline yields an empty last piece, which is skipped along with blank
            // lines.
            for (const QByteArray &l : f.readAll().split('\n'))
                if (!l.isEmpty())
                    out << QJsonDocument::fromJson(l).object();
        }
        return out;
    }

    // Keeps the entries that carry a request, in the order received, and so leaves out the start
    // entries. Commands that the client refused by itself do not appear, which is how many tests
    // here prove that nothing was sent.
    QStringList actions() const
    {
        QStringList a;
        for (const QJsonObject &o : log())
            if (o.contains("request"))
                a << o.value("request").toObject().value("action").toString();
        return a;
    }

private:
    QTemporaryDir m_dir;
};

// Serves both as an entry in a scan result and as the reply to "connect", from which the client
// takes the model T2.
const QJsonObject kT2{{"address", "/dev/ttyACM0"}, {"name", "QUELTA T2"}, {"controller", "T2"}};

} // namespace

class TestQueltaProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void heldUntilReady();
    void neverReadyTimesOut();
    void staleIdsDropped();
    void busyRefusal();
    void replyTimeLimit();
    // QtTest pairs a slot ending in _data with the slot of the same name and runs that one once
    // per table row, with init() before each row.
    void errorResults_data();
    void errorResults();
    void supportedModels_data();
    void supportedModels();
    void lDxuStateEndsRequest();
    void scanRefusesLDxu();
    void outputCap_data();
    void outputCap();
    void nonJsonLines();
    void exitWhileIdle();
    void startArguments();
    void reconnectRules();
    void memoryPreconditions();
    void logFile();
    void programNames_data();
    void programNames();
    void gyroImports_data();
    void gyroImports();
    void imageChecks_data();
    void imageChecks();
    void storageList();
    void connectStorageChecks();
    void diskUploads();
    void binaryOverBluetooth();
    void timeouts_data();
    void timeouts();

private:
    QTemporaryDir m_home;
};

void TestQueltaProtocol::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KelvarisTests"));
    // The log folder emptied by logFile is derived from these names. Together with test mode, the
    // process id keeps that deletion inside a folder belonging to this run.
    QCoreApplication::setApplicationName(
        QStringLiteral("tst_queltaprotocol-%1").arg(QCoreApplication::applicationPid()));
}

void TestQueltaProtocol::init()
{
    // The scripted bridge is a Python program too, so the client needs a working interpreter to
    // launch it.
    QSettings().setValue(QStringLiteral("tools/python"), QStringLiteral("/usr/bin/python3"));
}

void TestQueltaProtocol::heldUntilReady()
{
    // The bridge reports ready after 300 ms, while the scan is requested at once, so the request
    // has to be held in between.
    Bridge bridge(line({{"ready_delay_ms", 300}, {"on", line({{"scan", QJsonArray{result(QJsonArray{kT2})}}})}}));
    QueltaConnection c;
    QSignalSpy found(&c, &QueltaConnection::devicesFound);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.scan(QueltaConnection::USBSerial, false);
    // A held request already counts as busy, although nothing has been written to the bridge yet.
    QVERIFY(c.isBusy());
    QVERIFY(found.wait(10000));
    QCOMPARE(found.at(0).at(0).toJsonArray(), QJsonArray{kT2});
    // Read without a second wait: the result and the end of the operation are signalled in the
    // same pass, so both are recorded once the first wait returns.
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("scan"));
    QVERIFY(finished.at(0).at(1).toBool());
    QVERIFY(!c.isBusy());
    // One entry shows that the held request was written once and not repeated when the bridge
    // became ready.
    QCOMPARE(bridge.actions(), QStringList{"scan"});
}

void TestQueltaProtocol::neverReadyTimesOut()
{
    Bridge bridge(line({{"ready", false}}));
    QueltaConnection c;
    // The scale has to be set before the scan, since the limit is started with the request.
    c.setTimeScale(0.02); // 15 s start-up limit -> 300 ms
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(finished.wait(10000));
    // The message names the held action and not the start of the bridge, so the user sees which
    // command failed.
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Истекло время команды QUELTA «scan». Проверь подключение и журнал."));
    QVERIFY(!finished.at(0).at(1).toBool());
    // Held, never written: the bridge saw nothing.
    QVERIFY(bridge.actions().isEmpty());
}

void TestQueltaProtocol::staleIdsDropped()
{
    const QJsonObject other{{"address", "/dev/ttyACM9"}, {"name", "old"}};
    // Three replies come in order: one with a foreign id, one without an id, and the right one.
    // The first two carry another device, so accepting either would show up in the list as well as
    // in the count.
    Bridge bridge(
        line({{"on", line({{"scan", QJsonArray{line({{"id", 999}, {"ok", true}, {"result", QJsonArray{other}}}),
                                               line({{"ok", true}, {"result", QJsonArray{other}}}),
                                               result(QJsonArray{kT2})}}})}}));
    QueltaConnection c;
    QSignalSpy found(&c, &QueltaConnection::devicesFound);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(found.wait(10000));
    // A wrongly accepted reply would have come first and been counted here.
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.at(0).at(0).toJsonArray(), QJsonArray{kT2});
}

void TestQueltaProtocol::busyRefusal()
{
    // The 200 ms pause keeps the first scan in flight while the second is called.
    Bridge bridge(line({{"on", line({{"scan", QJsonArray{line({{"sleep_ms", 200}}), result(QJsonArray())}}})}}));
    QueltaConnection c;
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.scan(QueltaConnection::USBSerial, false);
    c.scan(QueltaConnection::USBSerial, false);
    // The refusal is synchronous, so the error is there before the event loop runs.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Дождись завершения текущей команды QUELTA."));
    QVERIFY(finished.wait(10000));
    // The first recorded end is the success of the running scan. The refused call therefore
    // emitted no operationFinished, which could have been mistaken for the end of the running one.
    QVERIFY(finished.at(0).at(1).toBool());
    QCOMPARE(bridge.actions(), QStringList{"scan"});
}

void TestQueltaProtocol::replyTimeLimit()
{
    // The empty script for "scan" means that the bridge takes the request and does not answer.
    Bridge bridge(line({{"on", line({{"connect", QJsonArray{result(kT2)}}, {"scan", QJsonArray()}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    // A ready bridge first, so the limit that runs out is the scan's own.
    c.connectStorage(QueltaConnection::USBSerial, QStringLiteral("/dev/ttyACM0"), QString(), QString());
    QVERIFY(finished.wait(10000));
    // Set after the connection, so that connecting keeps its full limit. The scan uses the same
    // transport and hence the bridge that is already running, and 35000 ms times 0.01 gives 350
    // ms.
    c.setTimeScale(0.01); // 35 s -> 350 ms
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(errors.last().at(0).toString(),
             QStringLiteral("Истекло время команды QUELTA «scan». Проверь подключение и журнал."));
    QCOMPARE(bridge.actions(), (QStringList{"connect", "scan"}));
    // After a timeout the state of the bridge is unknown, and a late answer could be confused with
    // the next command. The process is ended, and the connection it held goes with it.
    QVERIFY(!c.isConnected()); // the bridge was stopped
    QVERIFY(!c.isBusy());
}

void TestQueltaProtocol::errorResults_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("text") << line({{"id", "$id"}, {"ok", false}, {"error", "Порт занят"}}) << "Порт занят";
    // The number 5 is not text, so the general message is used instead of a converted value.
    QTest::newRow("no text") << line({{"id", "$id"}, {"ok", false}, {"error", 5}}) << "Ошибка команды QUELTA.";
    // A missing "ok" counts as failure: success has to be stated.
    QTest::newRow("no ok") << line({{"id", "$id"}}) << "Ошибка команды QUELTA.";
}

void TestQueltaProtocol::errorResults()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, error);
    Bridge bridge(line({{"on", line({{"scan", QJsonArray{reply}}, {"stop", QJsonArray{result(QJsonObject())}}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(errors.at(0).at(0).toString(), error);
    QVERIFY(!finished.at(0).at(1).toBool());
}

// The unsupported model is recognised in several fields, in either letter order, with "-", "_" or
// no separator, and regardless of case and outer blanks. It has to stand as a word of its own: "xx
// l_dxu" matches, while "LDXU2" and "ALDXU" do not, so other names that contain the letters stay
// usable.
void TestQueltaProtocol::supportedModels_data()
{
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<bool>("supported");
    QTest::newRow("DXU-L") << line({{"name", "DXU-L"}}) << false;
    QTest::newRow("xx l_dxu") << line({{"name", "xx l_dxu"}}) << false;
    QTest::newRow("controller l-dxu") << line({{"controller", " l-dxu "}}) << false;
    // A bare "L" is enough in the model field.
    QTest::newRow("model L") << line({{"model", "l"}}) << false;
    QTest::newRow("port") << line({{"port", "/dev/LDXU"}}) << false;
    QTest::newRow("LDXU2") << line({{"name", "LDXU2"}}) << true;
    QTest::newRow("ALDXU") << line({{"name", "ALDXU"}}) << true;
    QTest::newRow("T2") << kT2 << true;
}

void TestQueltaProtocol::supportedModels()
{
    QFETCH(QJsonObject, device);
    QFETCH(bool, supported);
    QCOMPARE(QueltaConnection::isSupportedModel(device), supported);
}

void TestQueltaProtocol::lDxuStateEndsRequest()
{
    // During the stop the bridge first reports a state with an unsupported name and then answers
    // the stop with success. The client has to act on the first line and ignore the second.
    Bridge bridge(
        line({{"on", line({{"connect", QJsonArray{result(kT2)}},
                           {"stop", QJsonArray{line({{"event", "state"}, {"address", "/dev/x"}, {"name", "DXU-L"}}),
                                               result(QJsonObject())}}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy connected(&c, &QueltaConnection::connectedChanged);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    c.connectStorage(QueltaConnection::USBSerial, QStringLiteral("/dev/ttyACM0"), QString(), QString());
    QVERIFY(finished.wait(10000));
    QVERIFY(c.isConnected());
    QCOMPARE(c.controllerModel(), QStringLiteral("T2"));
    c.stopProgram();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("stop"));
    // The end is a failure although a successful reply follows: the state event has already closed
    // the request, so that reply no longer belongs to anything.
    QVERIFY(!finished.last().at(1).toBool());
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Контроллер L-DXU больше не поддерживается в Kelvaris."));
    QVERIFY(!c.isConnected());
    QCOMPARE(connected.last().at(0).toBool(), false);
}

void TestQueltaProtocol::scanRefusesLDxu()
{
    const QJsonObject old{{"address", "AA:BB"}, {"port", "/dev/rfcomm3"}, {"controller", "L-DXU"}};
    const QJsonObject good{{"address", "CC:DD"}, {"controller", "T3"}, {"name", "T3"}};
    // The unsupported device comes after the good one, so the test also shows that filtering keeps
    // the rest of the list.
    Bridge bridge(line({{"on", line({{"scan", QJsonArray{result(QJsonArray{good, old})}}})}}));
    QueltaConnection c;
    QSignalSpy found(&c, &QueltaConnection::devicesFound);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    c.scan(QueltaConnection::Bluetooth, true);
    QVERIFY(found.wait(10000));
    QCOMPARE(found.at(0).at(0).toJsonArray(), QJsonArray{good});
    // The second argument of scan() reaches the bridge as "refresh".
    QCOMPARE(bridge.log().last().value("request").toObject().value("refresh").toBool(), true);
    // The address alone says nothing about the model. The client remembers which devices it
    // filtered from the list and refuses this one by its address, immediately and without asking
    // the bridge.
    c.connectStorage(QueltaConnection::Bluetooth, QStringLiteral("AA:BB"), QString(), QString());
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Контроллер L-DXU больше не поддерживается в Kelvaris."));
    QCOMPARE(bridge.actions(), QStringList{"scan"});
}

void TestQueltaProtocol::outputCap_data()
{
    QTest::addColumn<QJsonArray>("lines");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("outputs");
    // One byte over 1048576 with no newline: no complete line exists, so nothing is passed on as
    // output, and the request fails instead of letting the buffer grow.
    QTest::newRow("1048577 unterminated") << QJsonArray{line({{"repeat", "x"}, {"count", 1048577}})} << true << 0;
    // 1023 characters plus a newline make 1024 bytes, and 1024 such lines make exactly 1048576.
    // That total is still accepted, and each line is passed on as one output.
    QTest::newRow("1048576 in lines") << QJsonArray{
        line({{"repeat", QString(1023, QLatin1Char('y')) + "\n"}, {"count", 1024}}),
        result(QJsonArray())} << false << 1024;
}

void TestQueltaProtocol::outputCap()
{
    QFETCH(QJsonArray, lines);
    QFETCH(bool, fails);
    QFETCH(int, outputs);
    Bridge bridge(line({{"on", line({{"scan", lines}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    QSignalSpy out(&c, &QueltaConnection::output);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(finished.wait(20000));
    // The second signal argument is the success flag, hence the negation against the "fails"
    // column.
    QCOMPARE(!finished.at(0).at(1).toBool(), fails);
    if (fails)
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Некорректный ответ клиента QUELTA."));
    QCOMPARE(out.count(), outputs);
}

void TestQueltaProtocol::nonJsonLines()
{
    // The raw text holds four lines. The one with blanks and the empty one are dropped, and
    // "[1,2]" is valid JSON but not an object, so it is passed on as plain text like "hello
    // there".
    Bridge bridge(line({{"on", line({{"scan", QJsonArray{line({{"raw", "hello there\n   \n\n[1,2]\n"}}),
                                                         line({{"event", "progress"}, {"percent", 40}}),
                                                         line({{"event", "pairing"}, {"message", "PIN 1234"}}),
                                                         result(QJsonArray())}}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy out(&c, &QueltaConnection::output);
    QSignalSpy progress(&c, &QueltaConnection::progress);
    QSignalSpy pairing(&c, &QueltaConnection::pairingRequired);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(finished.wait(10000));
    // Two, so the progress and pairing events went to their own signals and were not printed as
    // output too.
    QCOMPARE(out.count(), 2);
    QCOMPARE(out.at(0).at(0).toString(), QStringLiteral("hello there"));
    QCOMPARE(out.at(1).at(0).toString(), QStringLiteral("[1,2]"));
    QCOMPARE(progress.at(0).at(0).toInt(), 40);
    QCOMPARE(pairing.at(0).at(0).toString(), QStringLiteral("PIN 1234"));
}

void TestQueltaProtocol::exitWhileIdle()
{
    // The bridge answers the connect, waits 300 ms and then exits with code 3. The pause leaves
    // time to see the connected state before the process ends.
    Bridge bridge(line({{"on", line({{"connect", QJsonArray{result(kT2), line({{"sleep_ms", 300}})}}})},
                        {"exit", line({{"connect", 3}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy connected(&c, &QueltaConnection::connectedChanged);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    c.connectStorage(QueltaConnection::USBSerial, QStringLiteral("/dev/ttyACM0"), QString(), QString());
    QVERIFY(finished.wait(10000));
    QVERIFY(c.isConnected());
    // The signal for the successful connect has already been recorded, so this waits for the next
    // one, which reports the loss.
    QVERIFY(connected.wait(10000));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Клиент подключения завершён, код 3."));
    QCOMPARE(connected.last().at(0).toBool(), false);
    // The second argument is the device name, which is empty once the link is gone.
    QCOMPARE(connected.last().at(1).toString(), QString());
    // The one end belongs to the connect. No request was running when the bridge exited, so there
    // was no operation to finish, and the exit is reported through the error and the connection
    // state.
    QCOMPARE(finished.count(), 1);
}

void TestQueltaProtocol::startArguments()
{
    Bridge bridge(line({{"on", line({{"scan", QJsonArray{result(QJsonArray())}}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.scan(QueltaConnection::Bluetooth, false);
    QVERIFY(finished.wait(10000));
    // The first log entry is written when the bridge starts and records how it was launched,
    // before the entries for requests.
    const QJsonObject start = bridge.log().first();
    QCOMPARE(start.value("argv").toArray(), QJsonArray{"bluetooth_bridge.py"});
    QCOMPARE(start.value("lang").toString(), QStringLiteral("ru"));
    QCOMPARE(start.value("flags").toArray(), (QJsonArray{1, 1}));
    c.scan(QueltaConnection::USBSerial, false); // another transport: another bridge
    QVERIFY(finished.wait(10000));
    // Entry 0 is the start of the Bluetooth bridge, entry 1 its scan and entry 2 the start of the
    // USB bridge, so the index also proves that a new process was launched.
    QCOMPARE(bridge.log().at(2).value("argv").toArray(), QJsonArray{"usb_bridge.py"});
}

void TestQueltaProtocol::reconnectRules()
{
    const QJsonObject t3{{"address", "CC:DD"}, {"name", "T3"}, {"controller", "T3"}};
    // "recoverable" is what makes a later reconnect possible; it separates a lost link from one
    // the user closed.
    const QJsonObject lost = line({{"event", "disconnected"}, {"message", "Связь потеряна"}, {"recoverable", true}});
    Bridge bridge(line({{"on", line({{"connect", QJsonArray{result(t3)}},
                                     {"stop", QJsonArray{lost, result(QJsonObject())}},
                                     {"reconnect", QJsonArray{result(t3)}}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy out(&c, &QueltaConnection::output);
    c.connectStorage(QueltaConnection::Bluetooth, QStringLiteral("CC:DD"), QString(), QString());
    QVERIFY(finished.wait(10000));
    c.stopProgram();
    QVERIFY(finished.wait(10000));
    QVERIFY(!c.isConnected());
    QCOMPARE(out.last().at(0).toString(), QStringLiteral("Связь потеряна"));
    // The lost controller was a T3, so a program for a T2 must not bring it back. The refusal is a
    // plain false and leaves the client free for the next call.
    QVERIFY(!c.reconnect(QStringLiteral("T2")));
    // The model is compared without outer blanks and case, so "  t3 " matches T3.
    QVERIFY(c.reconnect(QStringLiteral("  t3 ")));
    // The same model as before, but refused because the first reconnect is still running.
    QVERIFY(!c.reconnect(QStringLiteral("T3")));
    QVERIFY(finished.wait(10000));
    QVERIFY(c.isConnected());
    QCOMPARE(bridge.actions(), (QStringList{"connect", "stop", "reconnect"}));
}

void TestQueltaProtocol::memoryPreconditions()
{
    QJsonObject running = kT2;
    running.insert("running", true);
    Bridge bridge(line({{"on", line({{"connect", QJsonArray{result(kT2)}},
                                     {"read_memory", QJsonArray{result(line({{"cells", line({{"1", 5}})}}))}},
                                     {"play", QJsonArray{line({{"event", "state"},
                                                               {"address", "/dev/ttyACM0"},
                                                               {"name", "QUELTA T2"},
                                                               {"controller", "T2"},
                                                               {"running", true}}),
                                                         result(QJsonObject())}}})}}));
    QueltaConnection c;
    QVERIFY(!c.readMemory(QJsonArray{1})); // nothing connected
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy memory(&c, &QueltaConnection::memoryFinished);
    QSignalSpy runningSpy(&c, &QueltaConnection::runningChanged);
    c.connectStorage(QueltaConnection::USBSerial, QStringLiteral("/dev/ttyACM0"), QString(), QString());
    QVERIFY(finished.wait(10000));
    // Empty requests are refused even on a good link, so there is no pointless round trip.
    QVERIFY(!c.readMemory(QJsonArray()));
    QVERIFY(!c.writeMemory(QJsonObject()));
    QVERIFY(c.readMemory(QJsonArray{1}));
    QVERIFY(memory.wait(10000));
    // The signal delivers the content of "cells" and not the whole result object.
    QCOMPARE(memory.at(0).at(1).toJsonObject(), line({{"1", 5}}));
    c.runPythonProgram(QStringLiteral("main.py"), QStringLiteral("print(1)\n"));
    // The running state comes from the state event in the middle of the play, not from the reply
    // to it.
    QVERIFY(runningSpy.wait(10000));
    QVERIFY(c.isRunning());
    // Memory is off limits while a program is under way. The unchanged count below shows that the
    // refusal is told through the return value alone, without a memoryFinished.
    QVERIFY(!c.readMemory(QJsonArray{1}));
    QCOMPARE(memory.count(), 1);
    // The last logged request is the play, so the refused read was not written after it.
    QCOMPARE(bridge.log().last().value("request").toObject().value("source").toString(), QStringLiteral("print(1)\n"));
}

void TestQueltaProtocol::logFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/logs";
    // Starts from an empty folder, so that sizes and contents below come from this test alone.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/quelta.log";
    const QString longText(5000, QLatin1Char('m'));
    // Fills the log with the given number of dots and lets one bridge log a text of 5000
    // characters. The dots make old content easy to tell from the new line.
    const auto run = [&](int existing) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(existing, '.'));
        f.close();
        Bridge bridge(line({{"on", line({{"scan", QJsonArray{line({{"event", "log"}, {"message", longText}}),
                                                             result(QJsonArray())}}})}}));
        QueltaConnection c;
        QSignalSpy finished(&c, &QueltaConnection::operationFinished);
        c.scan(QueltaConnection::USBSerial, false);
        QVERIFY(finished.wait(10000));
        // The new line carries a time stamp and 4000 characters, so the file grows by more than
        // 4000 bytes: from 524287 it has to pass 528287. From 524288 on the old content is
        // dropped, so it is not added to the expected size.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(path).size() > (existing >= 524288 ? 0 : existing) + 4000, 60000);
    };
    // One byte under the limit: the line is appended and the dots stay, even though the file ends
    // up larger than the limit.
    run(524287);
    QFile a(path);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QByteArray content = a.readAll();
    QVERIFY(content.startsWith(QByteArray(524287, '.')));
    a.close();
    // Exactly at the limit the file is started anew, so the size is judged before writing and not
    // after.
    run(524288);
    QVERIFY(a.open(QIODevice::ReadOnly));
    content = a.readAll();
    QVERIFY(!content.startsWith('.'));
    // One line: "<date>T<time> <text>", the text cut to 4000 characters.
    QCOMPARE(content.count('\n'), 1);
    QVERIFY(content.endsWith(" " + QByteArray(4000, 'm') + "\n"));
    // The first 19 characters are the date and time down to the second, as in 2024-01-31T12:00:00.
    QVERIFY(QDateTime::fromString(QString::fromLatin1(content.left(19)), Qt::ISODate).isValid());
    a.close();

    // The bridge's stderr is kept as well.
    QFile::remove(path);
    Bridge chatty(line({{"stderr", "usb: port busy\n"}, {"on", line({{"scan", QJsonArray{result(QJsonArray())}}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile(path).size() > 0, 60000);
    QVERIFY(a.open(QIODevice::ReadOnly));
    // The text gets the same time stamp and blank as a log event, and its own newline is not
    // doubled.
    QVERIFY(a.readAll().endsWith(" usb: port busy\n"));
}

void TestQueltaProtocol::programNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("ok");
    QTest::newRow("A.PY") << "A.PY" << false << true;
    QTest::newRow("prog.BIN") << "prog.BIN" << true << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blank") << " a.py" << false << false;
    // Windows reserves CON, COM1 to COM9 and LPT1 to LPT9 as device names, even with a suffix and
    // in either case. The program may be saved on such a system, so these names are refused, while
    // CONSOLE and COM0 merely look similar and pass.
    QTest::newRow("CON.py") << "CON.py" << false << false;
    QTest::newRow("com1.bin") << "com1.bin" << true << false;
    QTest::newRow("lpt9.py") << "lpt9.py" << false << false;
    QTest::newRow("CONSOLE.py") << "CONSOLE.py" << false << true;
    QTest::newRow("COM0.bin") << "COM0.bin" << true << true;
    // Separators and the drive colon would let a name point outside the target folder.
    QTest::newRow("slash") << "a/b.py" << false << false;
    QTest::newRow("colon") << "a:b.py" << false << false;
    QTest::newRow("tab") << "a\tb.py" << false << false;
    // The suffix has to fit the kind of program: .bin for an image, .py otherwise, in either case.
    QTest::newRow("wrong suffix") << "a.py" << true << false;
}

void TestQueltaProtocol::programNames()
{
    QFETCH(QString, name);
    QFETCH(bool, image);
    QFETCH(bool, ok);
    // The check returns the error text, so an empty string means that the name is accepted.
    QCOMPARE(QueltaConnection::checkProgramName(name, image).isEmpty(), ok);
}

// Decides whether the library has to travel with a program. A plain text search would be fooled by
// comments, strings and longer names such as gyro_library, so the rows put the words in each of
// those places.
void TestQueltaProtocol::gyroImports_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("imports");
    QTest::newRow("from") << "from gyro_lib import turn\n" << true;
    QTest::newRow("import") << "import gyro_lib\n" << true;
    QTest::newRow("list") << "import os, gyro_lib\n" << true;
    QTest::newRow("after ;") << "x = 1; import gyro_lib as g\n" << true;
    QTest::newRow("other module") << "import gyro_library\n" << false;
    QTest::newRow("comment") << "# import gyro_lib\n" << false;
    QTest::newRow("string") << "s = 'import gyro_lib'\n" << false;
    QTest::newRow("triple") << "'''\nimport gyro_lib\n'''\n" << false;
    // The library is a single module, so an import from a submodule of it does not count.
    QTest::newRow("sub") << "from gyro_lib.sub import x\n" << false;
}

void TestQueltaProtocol::gyroImports()
{
    QFETCH(QString, source);
    QFETCH(bool, imports);
    QCOMPARE(QueltaConnection::importsGyroLib(source), imports);
}

void TestQueltaProtocol::imageChecks_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("ok");
    // 262144 bytes is the largest T3 image accepted; the next row adds one byte and is refused.
    QByteArray t3(262144, '\0');
    const quint32 t3words[2] = {0x24080000u, 0x081A0001u};
    std::memcpy(t3.data(), t3words, 8);
    QTest::newRow("T3 largest") << t3 << "T3" << true;
    QTest::newRow("T3 too large") << t3 + 'x' << "T3" << false;
    QTest::newRow("T2") << t2Image() << "T2" << true;
    QTest::newRow("W2") << t2Image() << "W2" << true;
    // Without a model there is nothing to check the addresses against, so the image is refused
    // rather than guessed at.
    QTest::newRow("no model") << t2Image() << "" << false;
    QTest::newRow("T2 image on T3") << t2Image() << "T3" << false;
    // The reset address stays right for a T2 and just the stack word is changed, which shows that
    // both words are checked.
    QByteArray wrongStack = t2Image();
    const quint32 t3stack = 0x24080000u;
    std::memcpy(wrongStack.data(), &t3stack, 4);
    QTest::newRow("T3 stack on T2") << wrongStack << "T2" << false;
    // The two words take 8 bytes, so a shorter image cannot be read at all.
    QTest::newRow("7 bytes") << t2Image().left(7) << "T2" << false;
    // Replaces bytes 4 to 7, the reset address, and keeps the valid stack word, so a refusal in
    // the rows below is due to the address.
    const auto withReset = [](quint32 reset) {
        QByteArray b = t2Image(64);
        std::memcpy(b.data() + 4, &reset, 4);
        return b;
    };
    // For 64 bytes the address here is 0x080E0041, beyond the image, and in the next row
    // 0x080E003F, its last byte. Both are odd, so the range alone makes the difference.
    QTest::newRow("reset past end") << withReset(0x080E0000u + 64 + 1) << "T2" << false;
    QTest::newRow("reset at last byte") << withReset(0x080E0000u + 64 - 1) << "T2" << true;
    // Offset 8 lies inside the image, so this row fails purely for being even.
    QTest::newRow("reset even") << withReset(0x080E0008u) << "T2" << false;
    QTest::newRow("reset below base") << withReset(0x080D0001u) << "T2" << false;
}

void TestQueltaProtocol::imageChecks()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, model);
    QFETCH(bool, ok);
    QCOMPARE(QueltaConnection::isAcceptableImage(image, model), ok);
}

void TestQueltaProtocol::storageList()
{
    // Seven disks, four accepted. The label decides, regardless of case: a model name, QUELTA
    // within a longer label, or MICROPY. The read-only disk, the one labelled DATA and the one
    // that names the L-DXU are left out, and the order is kept.
    const QList<QueltaConnection::Volume> volumes{disk("/media/a", "T2"),        disk("/media/b", "t2"),
                                                  disk("/media/c", "MY QUELTA"), disk("/media/d", "MICROPY"),
                                                  disk("/media/e", "T2", true),  disk("/media/f", "DATA"),
                                                  disk("/media/g", "T2 L-DXU")};
    const QJsonArray list = QueltaConnection::storageDevices(volumes);
    QStringList roots;
    for (const QJsonValue &v : list)
        roots << v.toObject().value("address").toString();
    QCOMPARE(roots, (QStringList{"/media/a", "/media/b", "/media/c", "/media/d"}));
    // The root appears both as address and as mountpoint, so a disk can be handled like the other
    // devices. The name is the label, and the volume id is the device that connectStorage later
    // compares.
    QCOMPARE(list.at(0).toObject().value("mountpoint").toString(), QStringLiteral("/media/a"));
    QCOMPARE(list.at(0).toObject().value("name").toString(), QStringLiteral("T2"));
    QCOMPARE(list.at(0).toObject().value("volumeId").toString(), QStringLiteral("/dev/sdz1"));
}

void TestQueltaProtocol::connectStorageChecks()
{
    QTemporaryDir root;
    QueltaConnection c;
    // A disk needs no bridge, so none is scripted here, and the results below can be read without
    // waiting.
    c.setVolumeProvider([&] { return QList<QueltaConnection::Volume>{disk(root.path(), "QUELTA")}; });
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    QSignalSpy connected(&c, &QueltaConnection::connectedChanged);
    c.connectStorage(QueltaConnection::USBStorage, QStringLiteral("relative/dir"), QString(), QString());
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Выбери USB-диск контроллера из найденных устройств."));
    // Disk connections end under this name, not "connect", which lets a listener tell them from a
    // bridge connection.
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("connect_storage"));
    QVERIFY(!finished.last().at(1).toBool());
    // The folder is the right one, but the disk behind it is /dev/sdz1 and not /dev/sdy1. Another
    // disk may have been mounted in the same place since the list was shown, so the path alone is
    // not trusted.
    c.connectStorage(QueltaConnection::USBStorage, root.path(), root.path(), QStringLiteral("/dev/sdy1"));
    QCOMPARE(errors.last().at(0).toString(),
             QStringLiteral("USB-диск контроллера изменился. Обнови список и выбери его снова."));
    // No device is given, so the comparison of volumes does not get in the way and the missing
    // folder itself is reported.
    c.connectStorage(QueltaConnection::USBStorage, root.path() + "/missing", root.path(), QString());
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("USB-диск контроллера недоступен для записи."));
    c.connectStorage(QueltaConnection::USBStorage, root.path(), root.path(), QStringLiteral("/dev/sdz1"));
    QVERIFY(finished.last().at(1).toBool());
    QCOMPARE(connected.last().at(1).toString(), QStringLiteral("USB-диск QUELTA"));
    QCOMPARE(c.storageRoot(), root.path());
    // A disk does not tell which controller it belongs to, so image uploads over it need the model
    // from the request, as diskUploads shows.
    QVERIFY(c.controllerModel().isEmpty());
    c.disconnectDevice();
    QVERIFY(!c.isConnected());
    QCOMPARE(connected.last().at(0).toBool(), false);
}

void TestQueltaProtocol::diskUploads()
{
    QTemporaryDir root;
    QueltaConnection c;
    c.setVolumeProvider([&] { return QList<QueltaConnection::Volume>{disk(root.path(), "T2")}; });
    // An empty device skips the comparison with the mounted volume.
    c.connectStorage(QueltaConnection::USBStorage, root.path(), root.path(), QString());
    QVERIFY(c.isConnected());
    QSignalSpy uploaded(&c, &QueltaConnection::uploadFinished);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);

    // The library goes first, then the program; an old file is replaced.
    QFile old(root.filePath("drive.py"));
    // The old file is shorter than the new program and has other content, so the comparison below
    // shows a full replacement.
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const QString program = QStringLiteral("from gyro_lib import heading\nprint(heading())\n");
    c.uploadPythonFile(QStringLiteral("drive.py"), program);
    // Two files are written, yet one end is signalled for the whole upload.
    QCOMPARE(uploaded.count(), 1);
    QVERIFY(uploaded.last().at(0).toBool());
    QFile lib(root.filePath("gyro_lib.py"));
    QVERIFY(lib.open(QIODevice::ReadOnly));
    QFile shipped(QCoreApplication::applicationDirPath() + "/runtime/quelta/simulator/gyro_lib.py");
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QCOMPARE(lib.readAll(), shipped.readAll());
    QFile written(root.filePath("drive.py"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), program);
    // Equal times are allowed, because both files can fall within one tick of the file system's
    // clock.
    QVERIFY(QFileInfo(root.filePath("drive.py")).lastModified()
            >= QFileInfo(root.filePath("gyro_lib.py")).lastModified());

    // A link as the target is refused, and left as it was.
    QVERIFY(QFile::link(root.filePath("gyro_lib.py"), root.filePath("link.py")));
    c.uploadPythonFile(QStringLiteral("link.py"), QStringLiteral("print(2)\n"));
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Файл назначения является ссылкой. Выбери другое имя."));
    QVERIFY(!uploaded.last().at(0).toBool());
    QVERIFY(QFileInfo(root.filePath("link.py")).isSymLink());
    QVERIFY(QDir().mkpath(root.filePath("folder")));
    // A link to a folder is recognised as a link too and gets the same message.
    QVERIFY(QFile::link(root.filePath("folder"), root.filePath("dir.py")));
    c.uploadPythonFile(QStringLiteral("dir.py"), QStringLiteral("print(2)\n"));
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Файл назначения является ссылкой. Выбери другое имя."));

    // The program may not take the library's name.
    c.uploadPythonFile(QStringLiteral("GYRO_LIB.py"), program);
    QCOMPARE(errors.last().at(0).toString(),
             QStringLiteral("Выбери другое имя программы. gyro_lib.py используется для библиотеки гироскопа."));

    // Images: the request's controller is checked over the disk.
    c.uploadBinary(QStringLiteral("prog.bin"), t2Image());
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Проверь модель контроллера и файл программы C/C++."));
    c.uploadBinary(QStringLiteral("prog.bin"), t2Image(), QStringLiteral("T3"));
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Проверь модель контроллера и файл программы C/C++."));
    c.uploadBinary(QStringLiteral("prog.bin"), t2Image(), QStringLiteral("T2"));
    QVERIFY(uploaded.last().at(0).toBool());
    QFile image(root.filePath("prog.bin"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    QCOMPARE(image.readAll(), t2Image());
    // No temporary files are left beside the targets.
    QCOMPARE(
        QDir(root.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{"dir.py", "drive.py", "folder", "gyro_lib.py", "link.py", "prog.bin"}));
    // A disk can store a program but not start it, so running is refused with a hint at the
    // transports that can.
    c.runPythonProgram(QStringLiteral("drive.py"), program);
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Для запуска подключись по Bluetooth или USB COM."));
}

void TestQueltaProtocol::binaryOverBluetooth()
{
    Bridge bridge(
        line({{"on", line({{"connect", QJsonArray{result(kT2)}},
                           {"uploadBinary", QJsonArray{result(line({{"translated", true}, {"fileName", "prog.bin"}}))}},
                           {"upload_gyro_program", QJsonArray{result(line({{"fileName", "drive.py"}}))}}})}}));
    QueltaConnection c;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    QSignalSpy uploaded(&c, &QueltaConnection::uploadFinished);
    QSignalSpy out(&c, &QueltaConnection::output);
    c.connectStorage(QueltaConnection::Bluetooth, QStringLiteral("AA:01"), QString(), QString());
    QVERIFY(finished.wait(10000));
    // No model is passed here: it comes from the connected controller, which reported T2. Over a
    // disk the same call is refused.
    c.uploadBinary(QStringLiteral("prog.bin"), t2Image());
    QVERIFY(uploaded.wait(10000));
    QVERIFY(uploaded.last().at(0).toBool());
    // The bridge may have to change the name for the controller. "translated" in its reply makes
    // the client tell the user the name to look for.
    QCOMPARE(out.last().at(0).toString(), QStringLiteral("Имя программы на контроллере: prog.bin"));
    const QJsonObject sent = bridge.log().last().value("request").toObject();
    // The image is binary and the protocol is JSON lines, so it travels as base64 and has to come
    // back unchanged.
    QCOMPARE(QByteArray::fromBase64(sent.value("base64").toString().toLatin1()), t2Image());
    c.uploadPythonFile(QStringLiteral("drive.py"), QStringLiteral("import gyro_lib\n"));
    QVERIFY(uploaded.wait(10000));
    const QJsonObject gyro = bridge.log().last().value("request").toObject();
    // Over a link the library and the program go in one request with its own action, unlike on a
    // disk, where they are two files written one after the other.
    QCOMPARE(gyro.value("action").toString(), QStringLiteral("upload_gyro_program"));
    QVERIFY(gyro.value("gyroSource").toString().contains("def heading"));
    c.uploadBinary(QStringLiteral("prog.bin"), t2Image());
    // The first upload is still in flight, so this one is refused at once. Uploads signal their
    // refusal through uploadFinished(false), which is why the last record can be compared without
    // waiting.
    c.uploadBinary(QStringLiteral("prog.bin"), t2Image()); // busy
    QCOMPARE(uploaded.last().at(0).toBool(), false);
}

// The limits before scaling. The 35 s for "scan" is the value that replyTimeLimit shortens to 350
// ms; the 15 s start-up limit in neverReadyTimesOut is separate and applies while a request is
// still held.
void TestQueltaProtocol::timeouts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("ms");
    QTest::newRow("upload") << "upload" << 180000;
    QTest::newRow("install_firmware") << "install_firmware" << 180000;
    QTest::newRow("read_memory") << "read_memory" << 90000;
    QTest::newRow("check_firmware") << "check_firmware" << 65000;
    QTest::newRow("play") << "play" << 45000;
    QTest::newRow("scan") << "scan" << 35000;
    QTest::newRow("stop") << "stop" << 15000;
}

void TestQueltaProtocol::timeouts()
{
    QFETCH(QString, action);
    QFETCH(int, ms);
    // A static lookup, so the table is checked without a connection, a bridge or real waiting.
    QCOMPARE(QueltaConnection::actionTimeout(action), ms);
}

// Creates a QCoreApplication: signals, timers and processes need its event loop, but no window
// system is required. The moc file below is included for the Q_OBJECT class defined in this source
// file.
QTEST_GUILESS_MAIN(TestQueltaProtocol)
#include "tst_queltaprotocol.moc"
