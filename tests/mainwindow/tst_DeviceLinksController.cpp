// The device links controller on its own: a scripted EV3 link, scripted
// prompts and host functions that record what the window would be told.
#include "TestServices.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/devices/DeviceLinks.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

using namespace studio;

namespace {

class ScriptedLink : public Ev3Link
{
public:
    bool connected = false;
    QStringList usb;
    bool openSucceeds = true;
    double voltage = 7.9;
    QString error;
    QStringList calls;

    bool isConnected() const override { return connected; }
    int transport() const override { return connected ? Usb : None; }
    QString connectionLabel() const override { return connected ? QStringLiteral("EV3 · USB") : QString(); }
    QString lastError() const override { return error; }
    QStringList findUsbDevices() override
    {
        calls << QStringLiteral("scan");
        return usb;
    }
    QStringList bluetoothPorts() override { return {}; }
    bool connectUsb(const QString &device) override
    {
        calls << QStringLiteral("usb ") + device;
        if (!openSucceeds) {
            error = QStringLiteral("Кирпич не отвечает.");
            return false;
        }
        connected = true;
        emit connectionChanged(true);
        return true;
    }
    bool connectBluetooth(const QString &port) override
    {
        calls << QStringLiteral("bluetooth ") + port;
        return false;
    }
    double batteryVoltage() override
    {
        calls << QStringLiteral("battery");
        return voltage;
    }
    void close() override
    {
        calls << QStringLiteral("close");
        connected = false;
        emit connectionChanged(false);
    }
    QString lastProgramPath() const override { return {}; }
    bool runProgram(const QString &) override { return false; }
    bool stopProgram() override { return false; }
    bool uploadNative(const QString &, const QString &, const QMap<QString, QString> &) override { return false; }
};

// What the controller told its host, in order.
struct HostLog
{
    QStringList output;
    QStringList status;
    QList<QPair<bool, QString>> connectionChanges;
    QStringList uploads;
    int codeActionUpdates = 0;
    bool busy = false;

    DeviceLinksHost host()
    {
        DeviceLinksHost h;
        h.appendOutput = [this](const QString &text) { output << text; };
        h.setStatusText = [this](const QString &text) { status << text; };
        h.updateCodeActions = [this] { ++codeActionUpdates; };
        h.ev3ConnectionChanged = [this](bool connected, const QString &label) {
            connectionChanges.append({connected, label});
        };
        h.uploadToEv3 = [this](const QString &file, const QString &name) {
            uploads << file + QLatin1Char('|') + name;
            return true;
        };
        h.isBusy = [this] { return busy; };
        return h;
    }
};

} // namespace

class DeviceLinksControllerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void connectedLinkRunsAtOnce();
    void automaticAttempt_data();
    void automaticAttempt();
    void linkSignalsReachTheHost();
    void elfUploadAsksThenUploads();
    void elfUploadRefusedWhileBusy();
    void actionsRegisteredWithTheirPage();
    void stopAndBusy();

private:
    QTemporaryDir home;
    Services services;
    ScriptedPrompts *prompts = nullptr;
};

void DeviceLinksControllerTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
    QCoreApplication::setApplicationName(QStringLiteral("KelvarisDeviceLinks"));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/config"));
}

void DeviceLinksControllerTest::init()
{
    QSettings().clear();
    services = testServices();
    prompts = &testPrompts(services);
}

void DeviceLinksControllerTest::connectedLinkRunsAtOnce()
{
    QWidget parent;
    HostLog log;
    DeviceLinks links(*prompts, &parent, log.host());
    auto *link = new ScriptedLink;
    link->connected = true;
    links.setEv3Link(link);
    int runs = 0;
    links.continueWithEv3([&runs] { ++runs; });
    QCOMPARE(runs, 1);
    QVERIFY(link->calls.isEmpty());
    QVERIFY(log.status.isEmpty());
    QVERIFY(!links.isBusy());
}

void DeviceLinksControllerTest::automaticAttempt_data()
{
    QTest::addColumn<QStringList>("bricks");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("lastStatus");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("one brick") << QStringList{"/dev/hidraw3"} << true << 7.9
                               << QStringList{"scan", "usb /dev/hidraw3", "battery"} << true
                               << QStringLiteral("EV3 подключён: EV3 · USB") << false;
    QTest::newRow("no brick") << QStringList{} << true << 7.9 << QStringList{"scan"} << false
                              << QStringLiteral("EV3 не подключён") << true;
    QTest::newRow("two bricks, none picked")
        << QStringList{"/dev/hidraw3", "/dev/hidraw4"} << true << 7.9 << QStringList{"scan"} << false
        << QStringLiteral("EV3 не подключён") << true;
    QTest::newRow("open fails") << QStringList{"/dev/hidraw3"} << false << 7.9
                                << QStringList{"scan", "usb /dev/hidraw3"} << false
                                << QStringLiteral("EV3 не подключён") << true;
    QTest::newRow("no battery reply") << QStringList{"/dev/hidraw3"} << true << -1.0
                                      << QStringList{"scan", "usb /dev/hidraw3", "battery", "close"} << false
                                      << QStringLiteral("EV3 не подключён") << true;
}

void DeviceLinksControllerTest::automaticAttempt()
{
    QFETCH(QStringList, bricks);
    QFETCH(bool, opens);
    QFETCH(double, voltage);
    QWidget parent;
    HostLog log;
    DeviceLinks links(*prompts, &parent, log.host());
    auto *link = new ScriptedLink;
    link->usb = bricks;
    link->openSucceeds = opens;
    link->voltage = voltage;
    links.setEv3Link(link);

    // A failed attempt opens the connection dialog; it is cancelled here.
    bool dialogShown = false;
    auto *closer = new QTimer(this);
    connect(closer, &QTimer::timeout, this, [&dialogShown, closer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            if (dialog->objectName() == QLatin1String("ev3ConnectionDialog")) {
                dialogShown = true;
                closer->stop();
                dialog->reject();
            }
        }
    });
    closer->start(10);
    int runs = 0;
    links.continueWithEv3([&runs] { ++runs; });
    closer->stop();
    delete closer;

    // The dialog scans again on its own; the attempt's calls come first.
    QFETCH(QStringList, calls);
    QCOMPARE(link->calls.mid(0, calls.size()), calls);
    QTEST(runs == 1, "runs");
    QTEST(dialogShown, "dialog");
    QCOMPARE(log.status.value(0), QStringLiteral("Подключение EV3…"));
    QTEST(log.status.last(), "lastStatus");
    QVERIFY(!links.state().ev3Connecting);
    if (runs == 1)
        QVERIFY2(log.output.value(0).startsWith(QStringLiteral("EV3 USB: поиск ")), qPrintable(log.output.join('\n')));
}

void DeviceLinksControllerTest::linkSignalsReachTheHost()
{
    QWidget parent;
    HostLog log;
    DeviceLinks links(*prompts, &parent, log.host());
    auto *link = new ScriptedLink;
    links.setEv3Link(link);
    QCOMPARE(links.ev3LinkObject(), link);
    QVERIFY(!links.ev3Connection()); // a scripted link has no EV3Connection behind it
    emit link->log(QStringLiteral("строка кирпича"));
    link->connectUsb(QStringLiteral("/dev/hidraw1"));
    link->close();
    QCOMPARE(log.output, QStringList{QStringLiteral("строка кирпича")});
    QCOMPARE(log.status, (QStringList{QStringLiteral("EV3 подключён: EV3 · USB"), QStringLiteral("EV3 отключён")}));
    QCOMPARE(log.connectionChanges,
             (QList<QPair<bool, QString>>{{true, QStringLiteral("EV3 · USB")}, {false, QString()}}));

    // A new link replaces (and deletes) the old one; the old one's signals are gone with it.
    QPointer<Ev3Link> old(link);
    links.setEv3Link(new ScriptedLink);
    QVERIFY(old.isNull());
}

void DeviceLinksControllerTest::elfUploadAsksThenUploads()
{
    QWidget parent;
    HostLog log;
    DeviceLinks links(*prompts, &parent, log.host());
    auto *link = new ScriptedLink;
    link->connected = true;
    links.setEv3Link(link);
    prompts->answerText(QStringLiteral("/tmp/robot/drive.elf"));
    links.uploadEv3ElfFile();
    QCOMPARE(prompts->requests().size(), 1);
    QCOMPARE(log.uploads, QStringList{QStringLiteral("/tmp/robot/drive.elf|drive")});

    // Cancelled: nothing is uploaded.
    prompts->clear();
    links.uploadEv3ElfFile();
    QCOMPARE(log.uploads.size(), 1);
}

void DeviceLinksControllerTest::elfUploadRefusedWhileBusy()
{
    QWidget parent;
    HostLog log;
    log.busy = true;
    DeviceLinks links(*prompts, &parent, log.host());
    links.setEv3Link(new ScriptedLink);
    links.uploadEv3ElfFile();
    QVERIFY(prompts->requests().isEmpty());
    QVERIFY(log.uploads.isEmpty());
}

void DeviceLinksControllerTest::actionsRegisteredWithTheirPage()
{
    QWidget parent;
    HostLog log;
    DeviceLinks links(*prompts, &parent, log.host());
    links.setEv3Link(new ScriptedLink);
    ActionRegistry registry;
    links.registerActions(registry);
    const QStringList ids = {"links.ev3LoadElf", "links.ev3Stop", "links.ev3Output", "links.ev3Battery"};
    QCOMPARE(registry.ids(QStringLiteral("deviceLinks")), ids);
    QCOMPARE(parent.findChild<QAction *>(QStringLiteral("ev3LoadElfAction")),
             registry.action(QStringLiteral("links.ev3LoadElf")));
    QVERIFY(registry.action(QStringLiteral("links.ev3Stop"))->property("ev3Only").toBool());

    // Without a brick behind the link the brick commands say so.
    registry.action(QStringLiteral("links.ev3Battery"))->trigger();
    registry.action(QStringLiteral("links.ev3Output"))->trigger();
    QCOMPARE(prompts->texts(), (QStringList{"EV3\nПодключи кирпич.", "EV3\nПодключи кирпич."}));
}

void DeviceLinksControllerTest::stopAndBusy()
{
    QWidget parent;
    HostLog log;
    DeviceLinks links(*prompts, &parent, log.host());
    links.setEv3Link(new ScriptedLink);
    QVERIFY(!links.isBusy());
    links.stop();
    QCOMPARE(links.state().ev3ConnectAttempt, 0);
    links.state().ev3Connecting = true;
    QVERIFY(links.isBusy());
    links.stop();
    QCOMPARE(links.state().ev3ConnectAttempt, 1);
}

QTEST_MAIN(DeviceLinksControllerTest)
#include "tst_DeviceLinksController.moc"
