// The SPIKE hub dialog, the result texts and the program start, offscreen,
// over a real SpikeConnection: the installation's bridge under python3 with
// the stand-in hub on a pseudo terminal, over USB.

#include "StandIns.h"
#include "connections/SpikeConnection.h"
#include "connections/SpikeHubDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

using namespace studio;

namespace {

using Hub = SpikeHub;

bool run(SpikeConnection &c, const QString &action, const QJsonObject &payload)
{
    return runSpike(c, action, payload);
}

// Matches the visible text exactly and returns null if there is no such button. A button's text
// may change while the dialog is open, so a pointer fetched earlier stays good when a search by
// the old text would fail.
QPushButton *button(QWidget *d, const QString &text)
{
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The information label: the one that is selectable.
QLabel *information(QWidget *d)
{
    for (QLabel *l : d->findChildren<QLabel *>())
        if (l->textInteractionFlags() & Qt::TextSelectableByKeyboard)
            return l;
    return nullptr;
}

} // namespace

class TestSpikeHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void scanConnectAccept();
    void connectedHubNoScan();
    void pickerFilter();
    void closingDuringScan();
    void resultTexts_data();
    void resultTexts();
    void startProgram();
    void storedModelNames_data();
    void storedModelNames();
};

void TestSpikeHub::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_spikehub-%1").arg(QCoreApplication::applicationPid()));
}

// Runs before every test function and every data row. Clearing removes the interpreter's path as
// well, so it is written again along with the transport and slot 5, which the tests below count
// on.
void TestSpikeHub::init()
{
    QSettings settings;
    settings.clear();
    settings.setValue("tools/python", "/usr/bin/python3");
    settings.setValue("spike/transport", "usb");
    settings.setValue("spike/primeSlot", 5);
}

// Walks through the dialog as a user would: scan, choose, connect, change the slot, accept. The
// settings must change only through the final accept.
void TestSpikeHub::scanConnectAccept()
{
    Hub hub;
    SpikeConnection c;
    bool ran = false;
    // The dialog blocks inside showSpikeHubDialog, so the steps have to be registered before that
    // call.
    whenModalShown([&](QDialog *d) {
        ran = true;
        QCOMPARE(d->objectName(), QStringLiteral("spikeConnectionDialog"));
        auto *transport = d->findChild<QComboBox *>("spikeConnectionTransport");
        auto *picker = d->findChild<QComboBox *>("spikeDevicePicker");
        auto *slot = d->findChild<QSpinBox *>("spikeProgramSlot");
        QCOMPARE(transport->currentText(), QStringLiteral("USB"));
        QCOMPARE(slot->value(), 5);
        // It opens with a scan of the stored transport.
        QTRY_COMPARE_WITH_TIMEOUT(picker->count(), 1, 20000);
        QCOMPARE(picker->itemText(0), QStringLiteral("Мой хаб · LEGO"));
        QCOMPARE(picker->itemData(0).toString(), hub.port());
        // The row and the text can change at different moments, so both are waited for.
        QTRY_COMPARE_WITH_TIMEOUT(information(d)->text(), QStringLiteral("Выбери свой хаб."), 60000);
        QPushButton *connectButton = button(d, "Подключить");
        QTRY_VERIFY_WITH_TIMEOUT(connectButton->isEnabled(), 60000);
        QTest::mouseClick(connectButton, Qt::LeftButton);
        // The text changes within the click itself, before the bridge has answered.
        QCOMPARE(information(d)->text(), QStringLiteral("Подключаем хаб…"));
        QTRY_VERIFY_WITH_TIMEOUT(c.isConnected(), 20000);
        // Connecting turns this same button into the one that accepts the dialog; the second click
        // below relies on that.
        QTRY_COMPARE_WITH_TIMEOUT(connectButton->text(), QStringLiteral("Готово"), 60000);
        QCOMPARE(information(d)->text(), QStringLiteral("SPIKE Prime · LEGO · 3.4 · USB\nМой хаб"));
        // While a hub is connected, transport, device and search are locked, and disconnecting is
        // the way back to them.
        QVERIFY(!transport->isEnabled() && !picker->isEnabled() && !button(d, "Найти хабы")->isEnabled());
        QVERIFY(button(d, "Отключить")->isEnabled());
        QVERIFY(!slot->isHidden()); // LEGO firmware has slots
        slot->setValue(7);
        QTest::mouseClick(connectButton, Qt::LeftButton);
    });
    QVERIFY(showSpikeHubDialog(nullptr, c));
    // Shows that the steps above really ran and the dialog was not accepted without them.
    QVERIFY(ran);
    QCOMPARE(QSettings().value("spike/transport").toString(), QStringLiteral("usb"));
    // The stored slot was 5 at the start, so 7 can come only from the value set in the dialog.
    QCOMPARE(QSettings().value("spike/primeSlot").toInt(), 7);
}

// With a hub already connected, the dialog shows that connection and does not search again.
void TestSpikeHub::connectedHubNoScan()
{
    Hub hub({"--firmware", "pybricks"});
    SpikeConnection c;
    QVERIFY(run(c, "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    const QStringList before = hub.commands();
    whenModalShown([&](QDialog *d) {
        // Lets work queued at opening run first; otherwise a scan that was about to start would go
        // unnoticed by the next check.
        QCoreApplication::processEvents();
        QVERIFY(!c.isBusy()); // no scan was started
        // The slot field is hidden for Pybricks firmware.
        QVERIFY(d->findChild<QSpinBox *>("spikeProgramSlot")->isHidden());
        QCOMPARE(d->findChild<QComboBox *>("spikeConnectionTransport")->currentText(), QStringLiteral("USB"));
        QTest::mouseClick(button(d, "Готово"), Qt::LeftButton);
    });
    // The stored transport is made to differ from the real one, so the USB shown in the dialog
    // must come from the connection.
    QSettings().setValue("spike/transport", "ble");
    QVERIFY(showSpikeHubDialog(nullptr, c));
    // An unchanged list shows that the dialog sent the hub nothing, neither on opening nor on
    // accepting.
    QCOMPARE(hub.commands(), before);
    // Pybricks: the transport is stored, the slot is not.
    QCOMPARE(QSettings().value("spike/transport").toString(), QStringLiteral("usb"));
    QCOMPARE(QSettings().value("spike/primeSlot").toInt(), 5);

    // Closing the dialog says no.
    whenModalShown([](QDialog *d) { QTest::mouseClick(button(d, "Закрыть"), Qt::LeftButton); });
    QVERIFY(!showSpikeHubDialog(nullptr, c));
}

// Feeds the picker by emitting the connection's signal directly, so the rows depend on nothing but
// the data given here.
void TestSpikeHub::pickerFilter()
{
    QSettings().setValue("tools/python", "/nonexistent/python3"); // scans fail at once; rows come from the test
    SpikeConnection c;
    SpikeHubDialog d(&c);
    auto *picker = d.findChild<QComboBox *>("spikeDevicePicker");
    emit c.devicesFound(QJsonArray{
        QJsonObject{{"address", "/dev/ttyACM0"}, {"transport", "usb"}, {"firmware", "pybricks"}},
        QJsonObject{{"address", "AA:BB"}, {"name", "Хаб по воздуху"}},
        QJsonObject{{"id", "usb-2"}, {"transport", "usb"}, {"name", "Второй"}},
        QJsonObject{{"transport", "usb"}, {"name", "без адреса"}},
    });
    QStringList rows;
    for (int i = 0; i < picker->count(); ++i)
        rows << picker->itemText(i) + " | " + picker->itemData(i).toString();
    // The first device has no name and shows its address. The second names no transport and is
    // left out under USB. The third has an id in place of an address and no firmware, so no
    // suffix. The fourth has neither address nor id and is dropped.
    QCOMPARE(rows, (QStringList{"/dev/ttyACM0 · Pybricks | /dev/ttyACM0", "Второй | usb-2"}));
    QCOMPARE(information(&d)->text(), QStringLiteral("Выбери свой хаб."));
    emit c.devicesFound(QJsonArray());
    QCOMPARE(information(&d)->text(), QStringLiteral("Хабы не найдены по USB. Проверь кабель и попробуй снова."));
    // Switching the transport scans again at once and refreshes the hint.
    QSignalSpy finished(&c, &SpikeConnection::finished);
    // Index 0 is Bluetooth. The missing interpreter makes the scan fail within this call, so its
    // end can be checked without an event loop.
    d.findChild<QComboBox *>("spikeConnectionTransport")->setCurrentIndex(0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("scan"));
    // The hint label is not told apart by a name, so any label with this text will do.
    bool hint = false;
    for (QLabel *l : d.findChildren<QLabel *>())
        hint = hint || l->text() == QStringLiteral("Включи хаб и коротко нажми кнопку Bluetooth на нём.");
    QVERIFY(hint);
}

// Closing the dialog in the middle of a scan must end the scan and leave the settings alone.
void TestSpikeHub::closingDuringScan()
{
    // A port that never answers keeps the scan's probe waiting.
    int master = -1, slave = -1;
    QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    // Points the bridge's port search at the terminal opened here. Both ends stay open until the
    // scan is over.
    qputenv("KELVARIS_SPIKE_PORTS", ttyname(slave));
    SpikeConnection c;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    whenModalShown([&](QDialog *d) {
        // The click has to come while the scan runs, or the test would cover an ordinary close.
        QTRY_VERIFY_WITH_TIMEOUT(c.isBusy(), 60000);
        QTest::mouseClick(button(d, "Закрыть"), Qt::LeftButton);
    });
    QVERIFY(!showSpikeHubDialog(nullptr, c));
    // The scan ends at once with an empty error; nothing is stored.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("scan"));
    // The empty error marks a scan that was broken off, as opposed to one that failed.
    QVERIFY(finished.at(0).at(1).toString().isEmpty());
    QVERIFY(!c.isBusy());
    QCOMPARE(QSettings().value("spike/transport").toString(), QStringLiteral("usb"));
    QCOMPARE(QSettings().value("spike/primeSlot").toInt(), 5);
    ::close(slave);
    ::close(master);
}

void TestSpikeHub::resultTexts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("uploaded");
    // A slot that is a number is named in the text. uploaded is true only for an upload that
    // succeeded, not for a play, although that sends the program too.
    QTest::newRow("upload to a slot") << "upload"
                                      << "" << QJsonObject{{"name", "drive.py"}, {"slot", 3}} << ""
                                      << "SPIKE подтвердил передачу «drive.py» (ячейка 3)" << true;
    QTest::newRow("play without slot") << "play"
                                       << "" << QJsonObject{{"name", "drive.py"}} << ""
                                       << "SPIKE принял команду запуска «drive.py» (память хаба)" << false;
    // A slot given as the text "3" does not count as a number, so the message speaks of the hub's
    // memory, as if there were no slot.
    QTest::newRow("slot as text") << "play"
                                  << "" << QJsonObject{{"name", "a.py"}, {"slot", "3"}} << ""
                                  << "SPIKE принял команду запуска «a.py» (память хаба)" << false;
    QTest::newRow("stop") << "stop"
                          << "" << QJsonObject() << ""
                          << "SPIKE остановлен" << false;
    QTest::newRow("upload failed") << "upload"
                                   << "Хаб не ответил." << QJsonObject() << "Хаб не ответил."
                                   << "" << false;
    // Failed scans and connects give no text here, unlike a failed upload, whose error is passed
    // on unchanged.
    QTest::newRow("scan failed") << "scan"
                                 << "Нет адаптера." << QJsonObject() << ""
                                 << "" << false;
    QTest::newRow("connect failed") << "connect"
                                    << "Нет хаба." << QJsonObject() << ""
                                    << "" << false;
    QTest::newRow("disconnect") << "disconnect"
                                << "" << QJsonObject() << ""
                                << "" << false;
}

void TestSpikeHub::resultTexts()
{
    QFETCH(QString, action);
    QFETCH(QString, error);
    QFETCH(QJsonObject, result);
    QFETCH(QString, errorText);
    QFETCH(QString, status);
    QFETCH(bool, uploaded);
    const SpikeResultText text = spikeResultText(action, error, result);
    QCOMPARE(text.error, errorText);
    QCOMPARE(text.status, status);
    QCOMPARE(text.uploaded, uploaded);
}

// Tries the reasons for a refusal one by one, then a start that goes through. Model and firmware
// are compared with the connected hub before anything is sent.
void TestSpikeHub::startProgram()
{
    Hub hub;
    SpikeConnection c;
    QString refusal;
    // An empty profile sets no conditions, so only the missing connection can refuse this one.
    QVERIFY(!startSpikeProgram(c, {}, "/a/drive.py", "pass\n", true, &refusal)); // no hub
    QVERIFY(run(c, "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    QVERIFY(!startSpikeProgram(c, {{"spikeModel", "Essential"}}, "/a/drive.py", "pass\n", true, &refusal));
    QCOMPARE(refusal, QStringLiteral("В настройках программы выбран SPIKE Essential."));
    // The profile names no model, so this refusal comes from the firmware alone.
    QVERIFY(!startSpikeProgram(c, {{"spikeFirmware", "pybricks"}}, "/a/drive.py", "pass\n", true, &refusal));
    QCOMPARE(refusal, QStringLiteral("Проверь прошивку SPIKE в настройках робота и на подключённом хабе."));
    // LEGO firmware: the stored slot, not the hub's own (4).
    QSignalSpy finished(&c, &SpikeConnection::finished);
    // The flag before the refusal is false here, so the program is uploaded without being started,
    // and the action reported below is upload.
    QVERIFY(startSpikeProgram(c, {{"spikeModel", "Prime"}, {"spikeFirmware", "lego"}}, "/a/drive.py", "print('x')\n",
                              false, &refusal));
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("upload"));
    // The slot of 5 comes from the settings that init() wrote.
    QCOMPARE(finished.at(0).at(2).toJsonObject().value("slot").toInt(), 5);
    QVERIFY(QFileInfo::exists(hub.store() + "/5-drive.py"));
}

// The model names as robot records store them ("Prime", "Essential") against
// the hub's own ("prime", "essential"): the same model in another case runs.
void TestSpikeHub::storedModelNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("hubModel");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Prime on a Prime hub") << "Prime"
                                          << "prime"
                                          << "";
    QTest::newRow("Essential on an Essential hub") << "Essential"
                                                   << "essential"
                                                   << "";
    // The test leaves the key out of the profile for this row, so any model will do.
    QTest::newRow("no model stored") << ""
                                     << "essential"
                                     << "";
    QTest::newRow("upper case") << "PRIME"
                                << "prime"
                                << "";
    QTest::newRow("Essential on a Prime hub") << "Essential"
                                              << "prime"
                                              << "В настройках программы выбран SPIKE Essential.";
    QTest::newRow("Prime on an Essential hub") << "Prime"
                                               << "essential"
                                               << "В настройках программы выбран SPIKE Prime.";
    // The names are compared whole: sharing the first five letters with the hub's model is not
    // enough.
    QTest::newRow("a name that only begins alike") << "Prime2"
                                                   << "prime"
                                                   << "В настройках программы выбран SPIKE Prime2.";
}

void TestSpikeHub::storedModelNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, hubModel);
    QFETCH(QString, refusal);
    Hub hub({"--model", hubModel});
    SpikeConnection c;
    QVERIFY(run(c, "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    // The firmware matches in every row, which leaves the model as the only possible reason for a
    // refusal.
    QJsonObject profile{{"spikeFirmware", "lego"}};
    if (!stored.isEmpty())
        profile.insert("spikeModel", stored);
    QString refused;
    QSignalSpy finished(&c, &SpikeConnection::finished);
    const bool started = startSpikeProgram(c, profile, "/a/drive.py", "print('x')\n", false, &refused);
    QCOMPARE(refused, refusal);
    // A start and a refusal text exclude each other: the text stays empty exactly when the program
    // was sent.
    QCOMPARE(started, refusal.isEmpty());
    // A refused row ends here, since waiting for finished would only run into the time limit.
    if (!started) {
        QVERIFY(!c.isBusy()); // nothing was sent
        return;
    }
    QVERIFY(finished.wait(20000));
    // The argument at index 1 is the error, and empty means success; the stored file then confirms
    // that the program arrived.
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QVERIFY(QFileInfo::exists(hub.store() + "/5-drive.py"));
}

QTEST_MAIN(TestSpikeHub)
#include "tst_spikehub.moc"
