// The SPIKE client with the installation's bridge (runtime/spike/ble_bridge.py
// under the real python3 with python3-serial) against a stand-in hub on a
// pseudo terminal, over USB. Bluetooth needs python3-bleak and an adapter,
// neither of which this machine has: the bridge says so.

#include "StandIns.h"
#include "connections/SpikeConnection.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

using Hub = SpikeHub;

// Both out parameters may be left out by tests that need only success or failure.
bool run(SpikeConnection &c, const QString &action, const QJsonObject &payload, QString *error = nullptr,
         QJsonObject *result = nullptr)
{
    return runSpike(c, action, payload, error, result);
}

} // namespace

class TestSpikeBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usbSession();
    void pybricksSlotNotReported();
    void bluetoothUnavailableHere();
    void hangingHubTimesOut();
};

void TestSpikeBridge::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_spikebridge-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
    // The bridge script is expected beside the test binary. A failure here keeps the test
    // functions from running, so a missing script is reported once and not as several unclear
    // errors.
    QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/runtime/spike/ble_bridge.py"));
}

void TestSpikeBridge::usbSession()
{
    Hub hub;
    SpikeConnection c;
    QSignalSpy found(&c, &SpikeConnection::devicesFound);
    QVERIFY(run(c, "scan", {{"transport", "usb"}}));
    // The first index is the emission, the second the signal's argument.
    const QJsonArray devices = found.at(0).at(0).toJsonArray();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.at(0).toObject().value("address").toString(), hub.port());
    QCOMPARE(devices.at(0).toObject().value("firmware").toString(), QStringLiteral("lego"));
    QCOMPARE(devices.at(0).toObject().value("name").toString(), QStringLiteral("Мой хаб"));

    QVERIFY(run(c, "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    QVERIFY(c.isConnected());
    QCOMPARE(c.hub().value("productName").toString(), QStringLiteral("SPIKE Prime"));
    QCOMPARE(c.hub().value("transport").toString(), QStringLiteral("usb"));

    QJsonObject result;
    QVERIFY(run(c, "upload", {{"file", "/home/pupil/drive.py"}, {"source", "print('hi')\n"}, {"slot", 3}}, nullptr,
                &result));
    // The hub gets only the file's base name, without the directory.
    QCOMPARE(result.value("name").toString(), QStringLiteral("drive.py"));
    // The default of -1 keeps a missing slot from passing for slot 0.
    QCOMPARE(result.value("slot").toInt(-1), 3);
    QFile stored(hub.store() + "/3-drive.py");
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("print('hi')\n"));
    QVERIFY(run(c, "play", {{"file", "/home/pupil/drive.py"}, {"source", "print('hi')\n"}, {"slot", 3}}));
    QVERIFY(run(c, "stop", {}));
    QString error;
    // The slot number is refused before anything is sent, so no third write appears in the log.
    QVERIFY(!run(c, "upload", {{"file", "/x.py"}, {"source", ""}, {"slot", 20}}, &error));
    QCOMPARE(error, QStringLiteral("Недопустимый номер программы на хабе."));
    QVERIFY(run(c, "disconnect", {}));
    QVERIFY(!c.isConnected());
    // The scan and the connect each cause a hello, the upload a write, play a write and a run, and
    // stop a stop. The refused upload and the disconnect add nothing.
    QCOMPARE(hub.commands(), (QStringList{"hello", "hello", "write", "write", "run", "stop"}));
}

void TestSpikeBridge::pybricksSlotNotReported()
{
    Hub hub({"--firmware", "pybricks"});
    SpikeConnection c;
    QVERIFY(run(c, "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    QCOMPARE(c.hub().value("firmware").toString(), QStringLiteral("pybricks"));
    // The hub itself names a slot, which makes its absence from the upload result below a choice
    // by firmware and not a lack of data.
    QCOMPARE(c.hub().value("slot").toInt(), 4);
    QJsonObject result;
    QVERIFY(run(c, "upload", {{"file", "/a/main.py"}, {"source", "pass\n"}, {"slot", 4}}, nullptr, &result));
    // The key has to be absent altogether, since the result texts name a slot whenever they find a
    // number there.
    QVERIFY(!result.contains("slot"));
}

void TestSpikeBridge::bluetoothUnavailableHere()
{
    SpikeConnection c;
    QSignalSpy out(&c, &SpikeConnection::output);
    QString error;
    QVERIFY(!run(c, "scan", {{"transport", "ble"}}, &error));
    // Which of the two messages appears depends on whether the module or the adapter is missing,
    // so either one passes.
    QVERIFY2(error == QStringLiteral("Bluetooth недоступен: нужен модуль python3-bleak.")
                 || error == QStringLiteral("Bluetooth-адаптер не найден."),
             qPrintable(error));
    // The same text also goes out through the output signal, where it is the last entry.
    QCOMPARE(out.last().at(0).toString(), error);
}

void TestSpikeBridge::hangingHubTimesOut()
{
    Hub hub({"--hang"});
    SpikeConnection c;
    QVERIFY(run(c, "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    // Shortening the limits only after the connect leaves the bridge its normal time to start.
    c.setTimeScale(0.01); // 50 s -> 500 ms
    QString error;
    QVERIFY(!run(c, "stop", {}, &error));
    QCOMPARE(error, QStringLiteral("Хаб SPIKE не ответил вовремя. Подключи его снова."));
    QVERIFY(!c.isConnected());
}

QTEST_GUILESS_MAIN(TestSpikeBridge)
#include "tst_spikebridge.moc"
