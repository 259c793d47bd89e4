// The code tool bar's robot controls on the real window, offscreen: the
// connect button (text, tooltip, state dot, visibility), start, stop and
// upload follow the program's controller and the window's links.
#include "Run2DProbe.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "connections/QueltaConnection.h"
#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "mainwindow/Ev3Link.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace studio;

namespace {

// An EV3 link that is open or not, as the row says.
class StandingEv3Link : public Ev3Link
{
public:
    // The one piece of state. isConnected(), transport() and connectionLabel() derive from it and
    // so always agree; changing it emits nothing, so a test that flips it later must emit
    // connectionChanged itself.
    bool connected = false;
    bool isConnected() const override { return connected; }
    int transport() const override { return connected ? Usb : None; }
    QString connectionLabel() const override { return connected ? QStringLiteral("EV3 · USB") : QString(); }
    QString lastError() const override { return {}; }
    QStringList findUsbDevices() override { return {}; }
    QStringList bluetoothPorts() override { return {}; }
    // Connecting, running, stopping and uploading all report failure, and the device lists are
    // empty, so no test depends on real hardware.
    bool connectUsb(const QString &) override { return false; }
    bool connectBluetooth(const QString &) override { return false; }
    double batteryVoltage() override { return -1; }
    void close() override {}
    QString lastProgramPath() const override { return {}; }
    bool runProgram(const QString &) override { return false; }
    bool stopProgram() override { return false; }
    bool uploadNative(const QString &, const QString &, const QMap<QString, QString> &) override { return false; }
};

class ControlsProbe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
    // Hands out the window's own connection object, so that a test can attach a disk to the very
    // link the tool bar reads. The reference is valid only as long as the window.
    QueltaConnection &quelta() { return *deviceLinks().state().queltaConnection; }
};

// Describes a mounted disk that is valid, ready and not read-only. The root path and device name
// must match those given to connectStorage() in the test.
QueltaConnection::Volume writableDisk(const QString &root)
{
    QueltaConnection::Volume v;
    v.displayName = v.name = QStringLiteral("QUELTA");
    v.rootPath = root;
    v.device = "/dev/sdb1";
    v.valid = v.ready = true;
    v.readOnly = false;
    return v;
}

// Draws the icon at 12 x 12 and reads the pixel at (6, 6), in the middle of the dot, where
// smoothed edges do not alter the colour.
QColor dotColour(const QPushButton *button)
{
    return button->icon().pixmap(12, 12).toImage().pixelColor(6, 6);
}

} // namespace

class ConnectionControlsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

    // The component counts as installed when its marker file exists, even if empty. The home
    // folder is shared by the whole test class, so the marker has to be removed as well as
    // created, or one row would affect the next.
    void setVexInstalled(bool installed)
    {
        const QString marker = home.filePath(componentMarkerFile(ComponentVexIq));
        // Opening a file for writing does not create missing folders, so the marker's parent is
        // made first.
        QDir().mkpath(QFileInfo(marker).absolutePath());
        if (installed) {
            QFile file(marker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(marker);
        }
    }

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisConnectionControls"); }
    // Qt Test calls this before each test function and each data row, so settings stored by one
    // window do not reach the next.
    void init() { QSettings().clear(); }

    // The link column selects what is attached: nothing, an open EV3 link or a USB disk. A
    // connectTip of "install" is a keyword which the test replaces with the component's install
    // hint; other values are compared literally.
    void controlsFollowTheProgram_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("link"); // "", "ev3", "disk"
        QTest::addColumn<bool>("vexInstalled");
        QTest::addColumn<bool>("connectShown");
        QTest::addColumn<QString>("connectText");
        QTest::addColumn<QString>("connectTip");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<bool>("stopEnabled");
        QTest::addColumn<QString>("uploadName");
        QTest::addColumn<int>("uploadWidth");

        QTest::newRow("EV3 without a brick")
            << "EV3"
            << "drive.cpp"
            << "" << true << true << "Подключить"
            << "Подключить робота" << false << false << false << "Загрузить «drive.cpp»" << 42;
        QTest::newRow("EV3 over USB") << "EV3"
                                      << "drive.cpp"
                                      << "ev3" << true << true << "EV3 · USB"
                                      << "Робот подключён · EV3 · USB" << true << true << true
                                      << "Загрузить «drive.cpp»" << 42;
        // An NXT never counts as connected, whatever the EV3 link says.
        QTest::newRow("NXT") << "NXT"
                             << "drive.nxc"
                             << "ev3" << true << true << "Подключить"
                             << "Подключить робота" << false << false << false << "Загрузить «drive.nxc»" << 42;
        QTest::newRow("VEX IQ first generation")
            << "IQ1"
            << "drive.cpp"
            << "" << true << true << "Подключить"
            << "Подключить робота" << false << false << false << "Экспорт в VEXcode IQ" << 42;
        // The width of 56 goes with a button that has a menu part; the test expects
        // MenuButtonPopup for it and DelayedPopup for 42.
        QTest::newRow("VEX IQ second generation")
            << "IQ2"
            << "drive.cpp"
            << "" << true << true << "Подключить"
            << "Подключить робота" << false << false << false << "Загрузить «drive.cpp»" << 56;
        // Same program as the row above with the component missing: the connect button stays
        // visible but has to be disabled, and its tooltip becomes the install hint.
        QTest::newRow("VEX IQ not installed") << "IQ2"
                                              << "drive.cpp"
                                              << "" << false << true << "Подключить"
                                              << "install" << false << false << false << "Загрузить «drive.cpp»" << 56;
        QTest::newRow("Quelta on its USB disk")
            << "T2"
            << "drive.py"
            << "disk" << true << true << "Загрузка программы"
            << "Робот подключён · USB-диск QUELTA" << true << true << false << "Загрузить «drive.py»" << 42;
        // Start is enabled although nothing is connected, because a Quelta program can run on the
        // robot in the field. Compared with the disk row, the button's text and tooltip and the
        // dot change, but not start or stop.
        QTest::newRow("Quelta without a link")
            << "T2"
            << "drive.py"
            << "" << true << true << "Подключить"
            << "Подключить робота" << false << true << false << "Загрузить «drive.py»" << 42;
        // The one row in which the connect button is hidden; its text and tooltip are still
        // compared.
        QTest::newRow("Arduino sketch") << "UNO"
                                        << "blink.ino"
                                        << "" << true << false << "Подключить"
                                        << "Подключить робота" << false << false << false << "Загрузить «blink.ino»"
                                        << 42;
    }

    void controlsFollowTheProgram()
    {
        QFETCH(QString, controller);
        QFETCH(QString, file);
        QFETCH(QString, link);
        QFETCH(bool, vexInstalled);
        // Placed before the window is built, so that the marker is already right whenever the
        // window looks for it.
        setVexInstalled(vexInstalled);

        const Services services = testServices();
        ControlsProbe window(services, nullptr, false);
        auto *ev3 = new StandingEv3Link;
        // Set before the link is handed over, so the window meets it in its final state and no
        // signal is needed.
        ev3->connected = link == QLatin1String("ev3");
        window.deviceLinks().setEv3Link(ev3);

        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QFile source(path);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("\n");
        // Closing flushes the newline to disk before the editor opens the same path.
        source.close();
        // The robot id 1 links these steps: it is the robot's id in the scene, the active robot,
        // the key of its program path and the one chosen in the selector. A different number in
        // one place would separate the program from its robot.
        if (isQlController(controllerOf(controller))) {
            // A Quelta program runs on the current robot of the field.
            QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
            scene.insert(QStringLiteral("robots"), QJsonArray{createQueltaRobot(controller, "t2-standard", 1)});
            window.fieldWorld().loadScene(scene);
            window.project().activeRobotId = 1;
            window.project().programPaths.insert(1, path);
            window.run2D().refreshRobotSelector(1);
        }
        // The explicit MainWindow:: selects the window's own project() instead of the probe's,
        // which is used above for the field's state. The controller is set before the file is
        // opened, since the name alone does not decide it: drive.cpp serves EV3, IQ1 and IQ2 rows.
        window.MainWindow::project().setProgramController(path, controller);
        QVERIFY(window.code().openSource(path, QString()));
        if (link == QLatin1String("disk")) {
            QDir().mkpath(dir.filePath("disk"));
            // Replaces the search for real disks with a list of one, which has to be in place
            // before connectStorage() is called. The folder must exist too, hence the mkpath()
            // above.
            window.quelta().setVolumeProvider(
                [&] { return QList<QueltaConnection::Volume>{writableDisk(dir.filePath("disk"))}; });
            window.quelta().connectStorage(QueltaConnection::USBStorage, dir.filePath("disk"), QString(), "/dev/sdb1");
            QVERIFY(window.quelta().isConnected());
        }
        // The disk was attached after the source was opened, so the controls are refreshed
        // explicitly before they are read.
        window.code().updateCodeActions();

        auto *connect = window.findChild<QPushButton *>("codeConnectRobot");
        auto *start = window.findChild<QToolButton *>("codeStartRobot");
        auto *stop = window.findChild<QToolButton *>("codeStopRobot");
        auto *upload = window.findChild<QToolButton *>("codeUploadRobot");
        QVERIFY(connect && start && stop && upload);

        // isHidden() reports the button's own flag. isVisible() would be false here for every row,
        // because the window is not shown.
        QTEST(!connect->isHidden(), "connectShown");
        QTEST(connect->text(), "connectText");
        QFETCH(QString, connectTip);
        QCOMPARE(connect->toolTip(),
                 connectTip == QLatin1String("install") ? componentInstallHint(ComponentVexIq) : connectTip);
        QFETCH(bool, connected);
        // Green when connected, red otherwise.
        QCOMPARE(dotColour(connect), QColor(connected ? "#49b979" : "#e77378"));
        QTEST(start->isEnabled(), "startEnabled");
        QTEST(stop->isEnabled(), "stopEnabled");
        QTEST(upload->accessibleName(), "uploadName");
        // The tooltip is the accessible name plus the shortcut, for example "Загрузить «drive.cpp»
        // · F6".
        QCOMPARE(upload->toolTip(), upload->accessibleName() + " · F6");
        QFETCH(int, uploadWidth);
        QCOMPARE(upload->width(), uploadWidth);
        QCOMPARE(upload->popupMode(), uploadWidth == 56 ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
        // Applies to the single row without the component: being visible is not enough, since
        // neither connecting nor uploading may be offered.
        if (!vexInstalled) {
            QVERIFY(!connect->isEnabled());
            QVERIFY(!upload->isEnabled());
        }
    }

    // Checks the state straight after construction: no file is opened and updateCodeActions() is
    // not called. The upload button then has a general name, without a file in it.
    void aNewWindowHasNothingToConnect()
    {
        // The links exist before the first update, so no program means no
        // connect button and no robot commands.
        const Services services = testServices();
        ControlsProbe window(services, nullptr, false);
        QVERIFY(window.findChild<QPushButton *>("codeConnectRobot")->isHidden());
        QVERIFY(!window.findChild<QToolButton *>("codeStartRobot")->isEnabled());
        QVERIFY(!window.findChild<QToolButton *>("codeStopRobot")->isEnabled());
        QCOMPARE(window.findChild<QToolButton *>("codeUploadRobot")->accessibleName(), QString("Загрузить на робота"));
    }

    void aBrickThatConnectsLaterTurnsTheDotGreen()
    {
        const Services services = testServices();
        ControlsProbe window(services, nullptr, false);
        auto *ev3 = new StandingEv3Link;
        window.deviceLinks().setEv3Link(ev3);
        QTemporaryDir dir;
        const QString path = dir.filePath("drive.cpp");
        QFile source(path);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.close();
        window.MainWindow::project().setProgramController(path, "EV3");
        QVERIFY(window.code().openSource(path, QString()));
        auto *connect = window.findChild<QPushButton *>("codeConnectRobot");
        // Confirms the red dot first, so that the green one below can be put down to the signal.
        QCOMPARE(dotColour(connect), QColor("#e77378"));

        // The link's own signal brings the controls up to date.
        ev3->connected = true;
        emit ev3->connectionChanged(true);
        // There is no event loop and no updateCodeActions() between the signal and these checks,
        // so the controls have to be updated synchronously, within the emit. The same button
        // object is read again, so it must be changed in place and not replaced.
        QCOMPARE(connect->text(), QString("EV3 · USB"));
        QCOMPARE(dotColour(connect), QColor("#49b979"));
        QVERIFY(window.findChild<QToolButton *>("codeStartRobot")->isEnabled());
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(ConnectionControlsTest)
#include "tst_ConnectionControls.moc"
