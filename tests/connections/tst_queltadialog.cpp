// The Quelta connection dialog, the delivery of a pending send and the Stop
// command, offscreen: a real QueltaConnection, the installation's bridge
// under python3 with the stand-in controller on a pseudo terminal, folders
// as USB disks, and the boxes answered through the prompt interface.

#include "StandIns.h"
#include "connections/QueltaConnection.h"
#include "connections/QueltaConnectionDialog.h"
#include "connections/QueltaFirmwareDialog.h"
#include "core/Prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace studio;

namespace {

using Controller = QueltaController;

// The search goes through nested children too and returns null when no widget has that object
// name. Most callers dereference the result at once, so a renamed widget crashes the test instead
// of failing a comparison. diskList also uses the null to show that the upload label is absent.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// The device string matters as much as the root: diskList offers one folder under two device names
// and expects the dialog to treat them as different disks. The label fills both name fields, and
// the default one is accepted as a controller disk.
QueltaConnection::Volume disk(const QString &root, const QByteArray &device, const QString &label = "QUELTA")
{
    QueltaConnection::Volume v;
    v.displayName = label;
    v.name = label;
    v.rootPath = root;
    v.device = device;
    v.valid = v.ready = true;
    v.readOnly = false;
    return v;
}

QueltaSendRequest pythonRequest(const QString &path, bool play, const QString &controller = "T2")
{
    QueltaSendRequest r;
    r.path = path;
    r.source = "print('go')\n";
    r.controller = controller;
    r.play = play;
    return r;
}

// Collects what the send functions report, in order of arrival. The callbacks from report()
// capture this object's address, so it has to stay in place and outlive them.
struct Reports
{
    QStringList status;
    QStringList output;
    QueltaSendReport report()
    {
        return {[this](const QString &t, int) { status << t; }, [this](const QString &t) { output << t; }};
    }
};

} // namespace

class TestQueltaDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void diskList();
    void deviceRows();
    void otherTransportIgnored();
    void connectOverUsbAndDeliver();
    void deliveryRefusals();
    void stopCancelsWaitingPlay();
    void firmwareEntry();
    void restoresLostBluetooth();

private:
    // Shared by the whole run: initTestCase makes the folders "a" and "b" in it, and they are
    // removed with the test object.
    QTemporaryDir m_disks;
};

void TestQueltaDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A default QSettings finds its storage through these two names, so they are set before init()
    // first writes a setting. The process id keeps two runs at the same time from sharing
    // settings.
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_queltadialog-%1").arg(QCoreApplication::applicationPid()));
    QDir(m_disks.path()).mkpath("a");
    QDir(m_disks.path()).mkpath("b");
}

void TestQueltaDialog::init()
{
    // QtTest calls this before each test function. The value has to be written again because
    // deviceRows leaves a path to a missing interpreter in the stored settings.
    QSettings().setValue("tools/python", "/usr/bin/python3");
}

void TestQueltaDialog::diskList()
{
    QueltaConnection c;
    QList<QueltaConnection::Volume> volumes{disk(m_disks.filePath("a"), "/dev/sdb1")};
    // The provider reads the list by reference, so assigning to volumes later is how this test
    // plugs and unplugs disks. The dialog sees the change at its next scan.
    c.setVolumeProvider([&] { return volumes; });
    QueltaConnectionDialog d(&c, pythonRequest("/work/p/drive.py", false));
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("Загрузка программы"));
    QCOMPARE(child<QLabel>(&d, "qlUploadSource")->text(), QStringLiteral("Файл для загрузки: drive.py"));
    QCOMPARE(child<QLabel>(&d, "qlUploadSource")->toolTip(), QStringLiteral("/work/p/drive.py"));
    // A request that is an upload and not a play (play is false) leaves USB debug out of the
    // methods and keeps the USB disk.
    QVERIFY(child<QPushButton>(&d, "qlDebugMethod")->isHidden());
    QVERIFY(!child<QPushButton>(&d, "qlStorageMethod")->isHidden());

    auto *picker = child<QComboBox>(&d, "qlDevicePicker");
    auto *status = child<QLabel>(&d, "qlDiscoveryStatus");
    auto *connectButton = child<QPushButton>(&d, "connectQlDevice");
    // A disk scan starts no bridge and answers within the click, so the rows can be compared
    // straight away without waiting.
    QTest::mouseClick(child<QPushButton>(&d, "qlStorageMethod"), Qt::LeftButton);
    // One disk and no earlier choice: it is chosen.
    QCOMPARE(picker->count(), 1);
    QCOMPARE(picker->currentIndex(), 0);
    QCOMPARE(status->text(), QStringLiteral("Выбери USB-диск контроллера."));
    QCOMPARE(connectButton->text(), QStringLiteral("Загрузить на выбранный диск"));
    QVERIFY(connectButton->isEnabled());

    // The same folder now on another volume: not chosen again.
    volumes = {disk(m_disks.filePath("a"), "/dev/sdc1"), disk(m_disks.filePath("b"), "/dev/sdd1")};
    // Folder "a" was chosen as /dev/sdb1 and is now /dev/sdc1, so the earlier choice no longer
    // matches. With two rows the rule for a single disk does not apply either, which leaves index
    // -1 and a disabled button.
    QTest::mouseClick(child<QPushButton>(&d, "qlScanDevices"), Qt::LeftButton);
    QCOMPARE(picker->count(), 2);
    QCOMPARE(picker->currentIndex(), -1);
    QVERIFY(!connectButton->isEnabled());

    // Chosen and connected: the dialog is accepted.
    picker->setCurrentIndex(1);
    QVERIFY(connectButton->isEnabled());
    // The spy must exist before the click, because a disk connects synchronously and accepted() is
    // emitted before mouseClick returns.
    QSignalSpy accepted(&d, &QDialog::accepted);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(c.isConnected());
    QCOMPARE(c.storageRoot(), m_disks.filePath("b"));

    // No disk at all.
    volumes.clear();
    // A request without a program gives the dialog its plain connection wording, and the label for
    // the upload source is not created at all, hence the null check below.
    QueltaConnectionDialog empty(&c, QueltaSendRequest());
    QCOMPARE(empty.windowTitle(), QStringLiteral("Подключение к роботу"));
    QVERIFY(!child<QLabel>(&empty, "qlUploadSource"));
    empty.startScan(QueltaConnection::USBStorage, false);
    QCOMPARE(child<QLabel>(&empty, "qlDiscoveryStatus")->text(),
             QStringLiteral("USB-диск контроллера не найден. Подключи его и повтори поиск."));
    QCOMPARE(child<QPushButton>(&empty, "connectQlDevice")->text(), QStringLiteral("Подключить выбранный диск"));
    QVERIFY(!child<QComboBox>(&empty, "qlDevicePicker")->isEnabled());
}

void TestQueltaDialog::deviceRows()
{
    // With no interpreter to start, a real scan cannot add rows of its own, so the picker holds
    // just what the test emits below.
    QSettings().setValue("tools/python", "/nonexistent/python3"); // no bridge: the rows come from the test
    QueltaConnection c;
    QueltaConnectionDialog d(&c, QueltaSendRequest());
    d.show();
    // This click also sets the transport the dialog is listening for. The lists emitted below
    // carry the same transport, otherwise they would be ignored, as otherTransportIgnored shows.
    QTest::mouseClick(child<QPushButton>(&d, "qlDebugMethod"), Qt::LeftButton);
    auto *picker = child<QComboBox>(&d, "qlDevicePicker");
    QCOMPARE(child<QPushButton>(&d, "connectQlDevice")->text(), QStringLiteral("Отладка по USB"));
    // Six entries give four rows. The row's address comes from "port" or "path"; a known
    // controller makes the title, "identifying" gives the interim text, and an entry with neither
    // is shown as undetermined. The L-DXU entry is dropped as unsupported and the last one because
    // its address is blank after trimming.
    const QJsonArray devices{
        QJsonObject{{"port", "/dev/ttyACM0"}, {"controller", "T2"}},
        QJsonObject{{"port", "/dev/ttyACM1"}, {"identifying", true}},
        QJsonObject{{"port", "/dev/ttyACM2"}},
        QJsonObject{{"path", "/dev/serial/by-id/q"}, {"controller", "W2"}},
        QJsonObject{{"port", "/dev/ttyACM3"}, {"name", "L-DXU"}},
        QJsonObject{{"address", "   "}},
    };
    // Emitting the connection's own signal feeds the dialog as a finished scan would, and the
    // slots run before the next statement.
    emit c.devicesFound(devices, QueltaConnection::USBSerial);
    QStringList rows;
    // Text and stored address are joined, so a row that looks right but would connect to the wrong
    // port fails as well.
    for (int i = 0; i < picker->count(); ++i)
        rows << picker->itemText(i) + " | " + picker->itemData(i, Qt::UserRole).toString();
    QCOMPARE(rows,
             (QStringList{"QUELTA T2 · /dev/ttyACM0 | /dev/ttyACM0", "/dev/ttyACM1 · определяем модель… | /dev/ttyACM1",
                          "/dev/ttyACM2 · модель не определена | /dev/ttyACM2",
                          "QUELTA W2 · /dev/serial/by-id/q | /dev/serial/by-id/q"}));
    QCOMPARE(child<QLabel>(&d, "qlDiscoveryStatus")->text(), QStringLiteral("Выбери робота"));
    // A new list keeps the row chosen before.
    picker->setCurrentIndex(2);
    // The emission rebuilds the list, so index 2 survives because /dev/ttyACM2 is found again
    // among the new rows.
    emit c.devicesFound(devices, QueltaConnection::USBSerial);
    QCOMPARE(picker->currentIndex(), 2);
    emit c.devicesFound(QJsonArray(), QueltaConnection::USBSerial);
    QCOMPARE(child<QLabel>(&d, "qlDiscoveryStatus")->text(),
             QStringLiteral("Роботы не найдены. Проверь подключение и повтори поиск."));

    // Bluetooth lists names; the back button leads to the methods.
    QTest::mouseClick(child<QPushButton>(&d, "qlConnectionMethods"), Qt::LeftButton);
    // Page 0 of the stack is the list of methods.
    QCOMPARE(d.findChild<QStackedWidget *>()->currentIndex(), 0);
    QTest::mouseClick(child<QPushButton>(&d, "qlBluetoothMethod"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(&d, "connectQlDevice")->text(), QStringLiteral("Подключить по Bluetooth"));
    // The row shows the name alone, without the address that serial rows carry. As the single
    // device it is chosen without a click.
    emit c.devicesFound(QJsonArray{QJsonObject{{"address", "AA:BB"}, {"name", "QUELTA T3"}}},
                        QueltaConnection::Bluetooth);
    QCOMPARE(picker->itemText(0), QStringLiteral("QUELTA T3"));
    QCOMPARE(picker->currentIndex(), 0);
    // A pairing prompt shows in the status line.
    emit c.pairingRequired("Введи код 1234 на роботе");
    QCOMPARE(child<QLabel>(&d, "qlDiscoveryStatus")->text(), QStringLiteral("Введи код 1234 на роботе"));
}

void TestQueltaDialog::otherTransportIgnored()
{
    QueltaConnection c;
    QList<QueltaConnection::Volume> volumes{disk(m_disks.filePath("a"), "/dev/sdb1")};
    c.setVolumeProvider([&] { return volumes; });
    QueltaConnectionDialog d(&c, QueltaSendRequest());
    d.startScan(QueltaConnection::USBStorage, false);
    auto *picker = child<QComboBox>(&d, "qlDevicePicker");
    QCOMPARE(picker->count(), 1);
    // The serial list has one entry, just like the disk list, so the count alone could not tell
    // whether the row was replaced. The stored address compared below does.
    emit c.devicesFound(QJsonArray{QJsonObject{{"port", "/dev/ttyACM0"}}}, QueltaConnection::USBSerial);
    QCOMPARE(picker->count(), 1);
    QCOMPARE(picker->itemData(0, Qt::UserRole).toString(), m_disks.filePath("a"));
    // A successful "connect" while disks are shown does not close it.
    QSignalSpy accepted(&d, &QDialog::accepted);
    // During a disk scan the operation that may close the dialog is not "connect", which belongs
    // to the bridge transports. A late reply from one of those must not accept a dialog that now
    // shows disks.
    emit c.operationFinished("connect", true);
    QCOMPARE(accepted.count(), 0);
    // Nor a list while the methods page is shown.
    d.showMethods();
    volumes.clear();
    // The transport matches this time, so it is the visible page that decides. Had the empty list
    // been taken, the picker would have dropped to 0 rows.
    emit c.devicesFound(QJsonArray(), QueltaConnection::USBStorage);
    QCOMPARE(picker->count(), 1);
}

void TestQueltaDialog::connectOverUsbAndDeliver()
{
    // Declared before the connection, so it is destroyed after it and the port stays present while
    // the connection shuts down.
    Controller controller;
    QueltaConnection c;
    // An empty provider keeps disks of the machine running the test out of the results and fixes
    // the "not found" status expected further down.
    c.setVolumeProvider([] { return QList<QueltaConnection::Volume>(); });
    ScriptedPrompts prompts;
    Reports reports;
    QueltaSendRequest pending;
    bool open = false;
    QueltaDialogHost host;
    host.prompts = &prompts;
    host.status = [&](const QString &t, int) { reports.status << t; };
    // The callback reads pending when it runs, not when it is set, so one host serves the
    // different requests assigned below.
    host.deliver = [&] { deliverQueltaRequest(c, pending, reports.report()); };

    // A plain Connect: the methods page, then the USB debug list.
    whenModalShown([&](QDialog *d) {
        // The flag is true while the modal dialog runs and false again after the call returns. The
        // last part of this test relies on it to block a second dialog.
        QVERIFY(open);
        QTest::mouseClick(child<QPushButton>(d, "qlDebugMethod"), Qt::LeftButton);
        auto *picker = child<QComboBox>(d, "qlDevicePicker");
        // The list comes from a bridge process that first has to start and then question the port,
        // so the row needs a generous wait.
        QTRY_COMPARE_WITH_TIMEOUT(picker->count(), 1, 20000);
        QTest::mouseClick(child<QPushButton>(d, "connectQlDevice"), Qt::LeftButton);
        // The click merely sends the request. The dialog closes itself when the connection
        // succeeds, which is what lets the blocking call below return.
        QCOMPARE(child<QLabel>(d, "qlDiscoveryStatus")->text(), QStringLiteral("Подключаем робота…"));
    });
    // This call blocks in the dialog's own event loop, so the actions for the dialog have to be
    // registered beforehand.
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    QVERIFY(!open);
    QVERIFY(c.isConnected());
    QCOMPARE(c.controllerModel(), QStringLiteral("T2"));

    // A pending Python play over the open USB debug link goes at once.
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    pending = pythonRequest("/work/p/main.py", true);
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    // The request is cleared as soon as it is handed over, before the controller has answered;
    // otherwise the next opening of the dialog could send the program twice.
    QVERIFY(!pending.isPending());
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("play"));
    QVERIFY(controller.commands().contains("play"));

    // A file upload over USB debug opens the dialog on the disk list;
    // Escape drops the request.
    pending = pythonRequest("/work/p/main.py", false);
    whenModalShown([&](QDialog *d) {
        QVERIFY(open);
        QCOMPARE(d->windowTitle(), QStringLiteral("Загрузка программы"));
        // The debug link cannot store a file, so the dialog skips the methods page and has already
        // scanned for disks when it appears.
        QCOMPARE(child<QLabel>(d, "qlDiscoveryStatus")->text(),
                 QStringLiteral("USB-диск контроллера не найден. Подключи его и повтори поиск."));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    QVERIFY(!pending.isPending());
    QVERIFY(!open);

    // Connected without a request: the box; "Отключить" closes the link.
    prompts.answerChoice(1);
    // The scripted answer 1 is an index into the choices compared below, where it selects
    // "Отключить".
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().at(0).text, QStringLiteral("Отладка по USB · QUELTA T2"));
    QCOMPARE(prompts.requests().at(0).choices, (QStringList{"Способы подключения…", "Отключить", "Закрыть"}));
    // Closing the debug link goes through the bridge, so the state changes some time after the
    // call has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 20000);

    // Already open: nothing at all.
    open = true;
    pending = pythonRequest("/work/p/main.py", true);
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    // The early return leaves the request untouched, so the dialog that is already open can still
    // deliver it. The unchanged prompt count shows that no box appeared either.
    QVERIFY(pending.isPending());
    QCOMPARE(prompts.requests().size(), 1);
}

void TestQueltaDialog::deliveryRefusals()
{
    Controller controller;
    QueltaConnection c;
    Reports reports;
    QueltaSendRequest pending = pythonRequest("/work/p/main.py", true);
    // With no link the request is reported and dropped, so it cannot start by surprise at a later
    // connection.
    deliverQueltaRequest(c, pending, reports.report());
    QCOMPARE(reports.status, QStringList{"Контроллер отключился. Повтори отправку программы."});
    QVERIFY(!pending.isPending());

    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    // Despite its name, connectStorage opens whichever transport it is given; here it is the
    // serial debug link.
    c.connectStorage(QueltaConnection::USBSerial, controller.port(), QString(), QString());
    QVERIFY(finished.wait(20000));
    QVERIFY(c.isConnected());
    reports.status.clear();

    // Two refusals on a live link: first the model differs (T3 wanted, T2 connected), then the
    // model fits but a file upload is asked of a debug link. Each adds one status text.
    pending = pythonRequest("/work/p/main.py", true, "T3");
    deliverQueltaRequest(c, pending, reports.report());
    pending = pythonRequest("/work/p/main.py", false);
    deliverQueltaRequest(c, pending, reports.report());
    QCOMPARE(reports.status, (QStringList{"Подключи контроллер T3 для этой программы.",
                                          "Для отправки файла выбери «Загрузка программы»."}));
    // The single "hello" comes from connecting, so neither refused request reached the controller.
    QCOMPARE(controller.commands(), QStringList{"hello"});

    // The T2 play script goes on a T2 over USB debug, by its own name.
    pending = pythonRequest("/work/p/robot.cpp", true);
    // The path names a C++ file, yet the request is delivered as Python, because the file name and
    // source set here are what count.
    pending.fileName = "T2Play.py";
    pending.source = "# Kelvaris T2 Play\nprint(1)\n";
    deliverQueltaRequest(c, pending, reports.report());
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("play"));
    // Still the two earlier refusals: this delivery added no status of its own.
    QCOMPARE(reports.status.size(), 2);
}

void TestQueltaDialog::stopCancelsWaitingPlay()
{
    Controller controller;
    QueltaConnection c;
    Reports reports;
    QueltaSendRequest pending = pythonRequest("/work/p/main.py", true);
    // True means that a waiting play was cancelled and nothing had to be sent. That works without
    // a link, since the request is still held here.
    QVERIFY(stopQueltaRequest(c, pending, reports.report()));
    QVERIFY(!pending.isPending());
    QCOMPARE(reports.status, QStringList{"Запуск программы отменён."});

    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.connectStorage(QueltaConnection::USBSerial, controller.port(), QString(), QString());
    QVERIFY(finished.wait(20000));
    pending = pythonRequest("/work/p/main.py", true);
    // The link is up now, but the waiting play is still what gets cancelled, and no stop goes out
    // for it.
    QVERIFY(stopQueltaRequest(c, pending, reports.report()));
    // A waiting upload (not a play) does not hold back the stop.
    pending = pythonRequest("/work/p/main.py", false);
    // False means that there was no play to cancel, so a stop went to the controller. The upload
    // stays pending.
    QVERIFY(!stopQueltaRequest(c, pending, reports.report()));
    QVERIFY(pending.isPending());
    QVERIFY(finished.wait(20000));
    // One "stop" for two calls on the live link confirms that the cancelled play sent none.
    QCOMPARE(controller.commands(), (QStringList{"hello", "stop"}));
}

void TestQueltaDialog::firmwareEntry()
{
    QueltaConnection c;
    QList<QueltaConnection::Volume> volumes{disk(m_disks.filePath("a"), "/dev/sdb1")};
    c.setVolumeProvider([&] { return volumes; });
    ScriptedPrompts prompts;
    int opened = 0;
    const QString title = QStringLiteral("Обновление прошивки QUELTA");
    // With the component marked as not installed, the given message is shown and the connect
    // callback is not run, so the count of 1 below comes from the second call.
    checkQueltaFirmware(nullptr, c, prompts, false, "Установи компонент QUELTA.", [&] { ++opened; });
    // Not connected: the connection dialog first; still no link: silence.
    checkQueltaFirmware(nullptr, c, prompts, true, QString(), [&] { ++opened; });
    QCOMPARE(opened, 1);
    // On the USB disk the firmware cannot be checked.
    c.connectStorage(QueltaConnection::USBStorage, m_disks.filePath("a"), QString(), "/dev/sdb1");
    QVERIFY(c.isConnected());
    checkQueltaFirmware(nullptr, c, prompts, true, QString(), [&] { ++opened; });
    QCOMPARE(prompts.texts(), (QStringList{title + "\nУстанови компонент QUELTA.",
                                           title + "\nДля проверки прошивки подключи контроллер по USB."}));
    // ... nor does the connected-controller box offer it there.
    QueltaSendRequest pending;
    bool open = false;
    QueltaDialogHost host;
    host.prompts = &prompts;
    host.checkFirmware = [&] { ++opened; };
    // The callback and the flag are both present, so the missing firmware entry below can be due
    // to nothing but the disk transport.
    host.firmwareComponentInstalled = true;
    prompts.answerChoice(-1);
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    QCOMPARE(prompts.requests().last().text, QStringLiteral("Загрузка программы · USB-диск QUELTA"));
    QCOMPARE(prompts.requests().last().choices, (QStringList{"Способы подключения…", "Отключить", "Закрыть"}));

    // Over USB debug the box offers it and its button runs the check, which
    // opens the firmware dialog.
    Controller controller;
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.connectStorage(QueltaConnection::USBSerial, controller.port(), QString(), QString());
    QVERIFY(finished.wait(20000));
    QVERIFY(c.isConnected());
    bool shown = false;
    host.checkFirmware = [&] {
        // Registered before the check, because the firmware dialog is modal and would otherwise
        // block with nobody to close it. Escape ends it after its object name has been noted.
        whenModalShown([&](QDialog *d) {
            shown = d->objectName() == QLatin1String("qlFirmwareDialog");
            QTest::keyClick(d, Qt::Key_Escape);
        });
        checkQueltaFirmware(nullptr, c, prompts, true, QString(), {});
    };
    // The firmware entry is inserted before "Закрыть", so index 2 now starts the check; in the
    // shorter list for a disk the same index closes the box.
    prompts.answerChoice(2);
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    QCOMPARE(prompts.requests().last().choices,
             (QStringList{"Способы подключения…", "Отключить", "Обновление прошивки…", "Закрыть"}));
    QVERIFY(shown);
    QCOMPARE(prompts.pending(), 0); // both scripted answers were asked for
}

void TestQueltaDialog::restoresLostBluetooth()
{
    Controller controller({"--model", "T3", "--name", "QUELTA T3", "--drop-after", "1"});
    QueltaConnection c;
    QVERIFY(connectQuelta(c, QueltaConnection::Bluetooth, controller.port()));
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.stopProgram(); // the controller goes away
    QVERIFY(finished.wait(20000));
    // The loss may be noticed after the reply to the stop, so it is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 20000);

    ScriptedPrompts prompts;
    QStringList status;
    QueltaSendRequest pending = pythonRequest("/work/p/main.py", true, "T3");
    bool open = false;
    QueltaDialogHost host;
    host.prompts = &prompts;
    host.status = [&](const QString &t, int) { status << t; };
    // Inside a lambda QFAIL records the failure and leaves just the lambda, which is enough here
    // to fail the test if delivery is attempted too early.
    host.deliver = [] { QFAIL("nothing to deliver while the link is down"); };
    // Only the status text: no dialog opens while the reconnect is sent.
    showQueltaConnectionDialog(nullptr, c, pending, open, host);
    QCOMPARE(status, QStringList{"Восстанавливаем подключение по Bluetooth…"});
    // The call marks the request with the action it is waiting for, so the request stays pending
    // until the reconnect has finished.
    QCOMPARE(pending.connectAction, QStringLiteral("reconnect"));
    QVERIFY(pending.isPending());
    QVERIFY(c.isBusy());
    QVERIFY(prompts.requests().isEmpty());
    // The result flag is not compared, because the point is that the reconnect was really sent and
    // ended.
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("reconnect"));
}

// Creates a QApplication, which the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestQueltaDialog)
#include "tst_queltadialog.moc"
