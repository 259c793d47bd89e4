// The Quelta client with the installation's own bridges (runtime/quelta/
// transport, run by the real python3 with python3-serial) against a
// stand-in controller on a pseudo terminal; firmware from a loopback HTTPS
// server with a test key.

#include "StandIns.h"
#include "connections/QueltaConnection.h"
#include "connections/QueltaFirmwareDialog.h"

#include <QLabel>
#include <QPushButton>

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

using Controller = QueltaController;

// Runs the firmware server for as long as the object lives and points the client at it through
// three environment variables. It has to exist before checkFirmware is called. The folder is
// declared before the process and so is destroyed after it.
class FirmwareServer
{
public:
    explicit FirmwareServer(const QString &mode)
    {
        // The server's errors go to the test's own output, while its standard output stays
        // readable for the port number.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3",
                        {KV_SOURCE_DIR "/tests/connections/firmware_server.py", "--dir", m_dir.path(), "--mode", mode});
        if (m_process.waitForStarted()) {
            // Waits until a whole line is there, since a single read could bring only part of it.
            // The loop also ends when nothing comes for 20 s or the server exits.
            while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {}
            m_port = QString::fromUtf8(m_process.readLine()).trimmed();
        }
        qputenv("KELVARIS_QUELTA_FIRMWARE_URL", ("https://127.0.0.1:" + m_port + "/kelvaris").toUtf8());
        qputenv("KELVARIS_QUELTA_FIRMWARE_CA", m_dir.filePath("ca.pem").toUtf8());
        qputenv("KELVARIS_QUELTA_FIRMWARE_KEY", m_dir.filePath("key.pem").toUtf8());
    }
    // Stops the server and clears the variables, so that a later test does not inherit this
    // server's address and keys.
    ~FirmwareServer()
    {
        m_process.kill();
        m_process.waitForFinished();
        qunsetenv("KELVARIS_QUELTA_FIRMWARE_URL");
        qunsetenv("KELVARIS_QUELTA_FIRMWARE_CA");
        qunsetenv("KELVARIS_QUELTA_FIRMWARE_KEY");
    }
    // The image as it lies in the server's folder, to compare with what reached the controller's
    // disk; an empty array when it cannot be read.
    QByteArray image() const
    {
        QFile f(m_dir.filePath("image.bin"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_port;
};

QByteArray t2Image()
{
    QByteArray b(256, '\x11');
    const quint32 words[2] = {0x20020000u, 0x080E0041u};
    // Overwrites the first 8 bytes, two 32-bit words in the machine's own byte order; the
    // remaining 248 bytes keep the filler 0x11.
    std::memcpy(b.data(), words, 8);
    return b;
}

bool connectTo(QueltaConnection &c, QueltaConnection::Transport transport, const QString &port)
{
    return connectQuelta(c, transport, port);
}

} // namespace

class TestQueltaBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanAndConnectOverUsb();
    void playStopAndMemory();
    void bluetoothUploads();
    void lDxuController();
    void controllerGone();
    void hangingControllerTimesOut();
    void firmware_data();
    void firmware();
    void firmwareDialog();
    void firmwareDialogUnverified();
    void firmwareOverHttpRefused();
};

void TestQueltaBridge::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_queltabridge-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
    // Stops the run here, with a clear cause, when the runtime folder was not placed beside the
    // test program.
    QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/runtime/quelta/transport/usb_bridge.py"));
}

void TestQueltaBridge::scanAndConnectOverUsb()
{
    Controller controller({"--model", "T2", "--name", "QUELTA T2 #5"});
    QueltaConnection c;
    QSignalSpy found(&c, &QueltaConnection::devicesFound);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(found.wait(20000));
    const QJsonArray devices = found.at(0).at(0).toJsonArray();
    QCOMPARE(devices.size(), 1);
    const QJsonObject device = devices.at(0).toObject();
    QCOMPARE(device.value("address").toString(), controller.port());
    QCOMPARE(device.value("controller").toString(), QStringLiteral("T2"));
    QCOMPARE(device.value("name").toString(), QStringLiteral("QUELTA T2 #5"));

    // connectedChanged carries the state first and the device name second.
    QSignalSpy connected(&c, &QueltaConnection::connectedChanged);
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    QCOMPARE(connected.last().at(1).toString(), QStringLiteral("QUELTA T2 #5"));
    QCOMPARE(c.controllerModel(), QStringLiteral("T2"));
    QCOMPARE(c.storageRoot(), controller.disk());
    // Created only after connecting, so that the wait below is ended by the disconnection.
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.disconnectDevice();
    QVERIFY(finished.wait(20000));
    QVERIFY(!c.isConnected());
    // The scan and the connection each greet the controller once; disconnecting sends it no
    // command.
    QCOMPARE(controller.commands(), (QStringList{"hello", "hello"}));
}

// Runs, stops and uses the memory over one connection, then reads the controller's log to see that
// each request became exactly one command, in order. The longer limits leave time for the real
// Python bridge to start.
void TestQueltaBridge::playStopAndMemory()
{
    Controller controller;
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    QSignalSpy running(&c, &QueltaConnection::runningChanged);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.runPythonProgram("main.py", "print('go')\n");
    QVERIFY(running.wait(20000));
    QVERIFY(c.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("play"));
    c.stopProgram();
    QTRY_VERIFY_WITH_TIMEOUT(!c.isRunning(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);

    QSignalSpy memory(&c, &QueltaConnection::memoryFinished);
    QVERIFY(c.writeMemory(QJsonObject{{"3", 12.5}, {"200", 1}}));
    QVERIFY(memory.wait(20000));
    QVERIFY(c.readMemory(QJsonArray{3, 4}));
    QVERIFY(memory.wait(20000));
    QCOMPARE(memory.last().at(0).toString(), QStringLiteral("read_memory"));
    // Cell 4 was not written and reads as 0; cell 200 was written but not asked for, so it is
    // absent.
    QCOMPARE(memory.last().at(1).toJsonObject(), (QJsonObject{{"3", 12.5}, {"4", 0}}));
    QCOMPARE(controller.commands(), (QStringList{"hello", "play", "stop", "write_memory", "read_memory"}));

    // Running a program that imports the library over USB serial writes both
    // files to the disk first.
    c.runPythonProgram("drive.py", "import gyro_lib\n");
    // The spy is not cleared between the steps, so the count goes on from the operations before.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 5, 60000);
    QVERIFY(QFileInfo::exists(controller.disk() + "/gyro_lib.py"));
    QVERIFY(QFileInfo::exists(controller.disk() + "/drive.py"));
}

void TestQueltaBridge::bluetoothUploads()
{
    Controller controller({"--model", "T3", "--name", "T3 BT"});
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::Bluetooth, controller.port()));
    QCOMPARE(c.controllerModel(), QStringLiteral("T3"));
    QSignalSpy uploaded(&c, &QueltaConnection::uploadFinished);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    c.uploadBinary("prog.bin", t2Image()); // a T2 image on a T3
    // The error is there as soon as the call returns, with no wait: the image is refused before
    // anything is sent. The log at the end confirms it with no write for this attempt.
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Проверь модель контроллера и файл программы C/C++."));
    QByteArray t3(512, '\x22');
    // Other leading words than in t2Image() make this an image the T3 accepts.
    const quint32 words[2] = {0x24080000u, 0x081A0101u};
    std::memcpy(t3.data(), words, 8);
    c.uploadBinary("prog.bin", t3);
    QVERIFY(uploaded.wait(20000));
    QVERIFY(uploaded.last().at(0).toBool());
    QCOMPARE(controller.file("prog.bin"), t3);
    // The "from ... import" form also brings the library along. Both files are on the controller
    // by the time the upload is reported.
    c.uploadPythonFile("drive.py", "from gyro_lib import heading\n");
    QVERIFY(uploaded.wait(20000));
    QVERIFY(uploaded.last().at(0).toBool());
    QVERIFY(controller.file("gyro_lib.py").contains("def heading"));
    QCOMPARE(controller.file("drive.py"), QByteArray("from gyro_lib import heading\n"));
    // Three writes: the accepted image, the library and the program.
    QCOMPARE(controller.commands(), (QStringList{"hello", "write", "write", "write"}));
}

// The unsupported model is left out of the scan, which still reports, with an empty list.
// Connecting to its port directly gives an error and must not leave the client busy.
void TestQueltaBridge::lDxuController()
{
    Controller controller({"--model", "L-DXU"});
    QueltaConnection c;
    QSignalSpy found(&c, &QueltaConnection::devicesFound);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    c.scan(QueltaConnection::USBSerial, false);
    QVERIFY(found.wait(20000));
    QVERIFY(found.at(0).at(0).toJsonArray().isEmpty());
    c.connectStorage(QueltaConnection::USBSerial, controller.port(), QString(), QString());
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Контроллер L-DXU больше не поддерживается в Kelvaris."));
    QVERIFY(!c.isBusy());
}

void TestQueltaBridge::controllerGone()
{
    // The controller answers the greeting, so the connection succeeds, and is gone when the stop
    // command comes.
    Controller controller({"--drop-after", "1"});
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    QSignalSpy connected(&c, &QueltaConnection::connectedChanged);
    QSignalSpy out(&c, &QueltaConnection::output);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.stopProgram();
    QVERIFY(finished.wait(20000));
    // The second argument is the success flag: the operation is still reported as finished, but as
    // failed.
    QVERIFY(!finished.last().at(1).toBool());
    // The loss of the connection may be noticed after the failed command, so it is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 60000);
    QCOMPARE(connected.last().at(0).toBool(), false);
    QCOMPARE(out.last().at(0).toString(), QStringLiteral("Связь с контроллером QUELTA потеряна."));
}

void TestQueltaBridge::hangingControllerTimesOut()
{
    Controller controller({"--hang"});
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    // Scaled only after connecting, so that the greeting has its full time.
    c.setTimeScale(0.02); // stop: 15 s -> 300 ms
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.stopProgram();
    QVERIFY(finished.wait(20000));
    // The first error is the one that matters here; losing the connection may add others after it.
    QCOMPARE(errors.first().at(0).toString(),
             QStringLiteral("Истекло время команды QUELTA «stop». Проверь подключение и журнал."));
    // A command that times out also ends the connection.
    QVERIFY(!c.isConnected());
}

// Each mode tells the server what to spoil. "flipped" leaves the signed description intact and
// damages the image; "badsig" and "other" already fail on the description.
void TestQueltaBridge::firmware_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("error");
    QTest::newRow("signed") << "good" << QString();
    QTest::newRow("flipped byte") << "flipped"
                                  << "Образ прошивки не совпадает с подписанным описанием.";
    QTest::newRow("bad signature") << "badsig"
                                   << "Подпись обновления прошивки не прошла проверку.";
    QTest::newRow("other controller") << "other"
                                      << "Обновление прошивки предназначено для другого контроллера.";
}

// Checks for an update and then installs it over one connection. Installing does its own
// verification and does not rely on the check before it.
void TestQueltaBridge::firmware()
{
    QFETCH(QString, mode);
    QFETCH(QString, error);
    FirmwareServer server(mode);
    Controller controller({"--version", "1.0"});
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    QSignalSpy checked(&c, &QueltaConnection::firmwareChecked);
    QSignalSpy installed(&c, &QueltaConnection::firmwareInstalled);
    QSignalSpy status(&c, &QueltaConnection::firmwareStatus);
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.checkFirmware();
    QVERIFY(finished.wait(30000));
    // The flipped byte is in the image, which the check does not judge, so this mode still reports
    // a verified update and fails only when installing.
    if (mode == QLatin1String("good") || mode == QLatin1String("flipped")) {
        QCOMPARE(checked.count(), 1);
        const QJsonObject update = checked.at(0).at(0).toJsonObject();
        QVERIFY(update.value("verified").toBool());
        QVERIFY(update.value("updateAvailable").toBool());
        QCOMPARE(update.value("latestVersion").toString(), QStringLiteral("2.0"));
        QCOMPARE(update.value("currentVersion").toString(), QStringLiteral("1.0"));
        QCOMPARE(update.value("mountpoint").toString(), controller.disk());
    } else {
        QCOMPARE(errors.last().at(0).toString(), error);
    }
    // Called even when the check has failed: the installation has to refuse with the same error.
    c.installFirmware();
    QVERIFY(finished.wait(60000));
    QStringList stages;
    // The spy was set before the check, so the stages cover both operations. The list for the good
    // image shows the downloaded file being verified before the writing starts.
    for (const auto &s : status)
        stages << s.at(0).toJsonObject().value("stage").toString();
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would be
    // seen.
    const QStringList written = QDir(controller.disk()).entryList(QDir::Files | QDir::Hidden);
    if (error.isEmpty()) {
        QCOMPARE(installed.count(), 1);
        QVERIFY(installed.at(0).at(0).toJsonObject().value("verified").toBool());
        QFile image(controller.disk() + "/image.bin");
        QVERIFY(image.open(QIODevice::ReadOnly));
        QCOMPARE(image.readAll(), server.image());
        QCOMPARE(written, QStringList{"image.bin"}); // no partial file left
        QCOMPARE(stages, (QStringList{"server", "disk", "download", "verifyDisk", "write", "commit"}));
    } else {
        QCOMPARE(installed.count(), 0);
        QCOMPARE(errors.last().at(0).toString(), error);
        // A refused image must not reach the writing stage, and the disk has to stay empty.
        QVERIFY(!stages.contains("write"));
        QVERIFY(written.isEmpty());
    }
}

// Follows the dialog from opening to a finished installation. The test does not ask for a check
// itself: the dialog starts it, and the button is enabled once a verified update is known.
void TestQueltaBridge::firmwareDialog()
{
    FirmwareServer server("good");
    Controller controller({"--version", "1.0"});
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    QueltaFirmwareDialog dialog(&c);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The widgets are looked up by object name, so renaming them breaks this test.
    auto *install = dialog.findChild<QPushButton *>("qlInstallFirmware");
    auto *status = dialog.findChild<QLabel *>("qlFirmwareStatus");
    QVERIFY(install && status);
    QCOMPARE(dialog.objectName(), QStringLiteral("qlFirmwareDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(install->isEnabled(), 30000);
    QVERIFY(status->text().startsWith("Контроллер T2-DXU\nУстановлена версия 1.0\nВерсия на сервере 2.0\n\n"));
    QVERIFY(status->text().contains("Файл будет записан на USB-диск " + QDir::toNativeSeparators(controller.disk())));
    QTest::mouseClick(install, Qt::LeftButton);
    QVERIFY(dialog.isInstalling());
    // While the image is being written neither Escape nor reject() may close the dialog; after the
    // installation Escape closes it again.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    dialog.reject();
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isInstalling(), 60000);
    // QVERIFY2 prints the label's real text when the comparison fails.
    QVERIFY2(status->text().startsWith("Прошивка 2.0 для T2-DXU записана на "), qPrintable(status->text()));
    const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        dialog.grab().save(shots + "/firmwaredialog.png");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void TestQueltaBridge::firmwareDialogUnverified()
{
    // A check result that does not say it was verified offers no installation.
    Controller controller;
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    QueltaFirmwareDialog dialog(&c);
    auto *install = dialog.findChild<QPushButton *>("qlInstallFirmware");
    auto *status = dialog.findChild<QLabel *>("qlFirmwareStatus");
    // The test emits the client's signals itself, so no server is needed. "verified" is missing
    // here, and missing counts as not verified even though an update is offered.
    emit c.firmwareChecked({{"controller", "T2"}, {"updateAvailable", true}, {"mountpoint", controller.disk()}});
    QVERIFY(!install->isEnabled());
    QVERIFY(status->text().endsWith("Обновление не прошло проверку подписи и не будет установлено."));
    // A verified update is still not installable when the result names an obstacle; its text is
    // shown instead.
    emit c.firmwareChecked({{"updateAvailable", true}, {"installError", "Нет диска"}, {"verified", true}});
    QVERIFY(!install->isEnabled());
    // A description without versions still opens with the empty line.
    QCOMPARE(status->text(), QStringLiteral("\nНет диска"));
    // An unknown stage leaves the text as it was, percentage or not.
    emit c.firmwareStatus({{"stage", "elsewhere"}, {"percent", 50}});
    QCOMPARE(status->text(), QStringLiteral("\nНет диска"));
}

// Only the scheme of the address matters here: no server is started, and the error speaks of HTTPS
// and not of a failed connection.
void TestQueltaBridge::firmwareOverHttpRefused()
{
    qputenv("KELVARIS_QUELTA_FIRMWARE_URL", "http://127.0.0.1:9/kelvaris");
    Controller controller;
    QueltaConnection c;
    QVERIFY(connectTo(c, QueltaConnection::USBSerial, controller.port()));
    QSignalSpy errors(&c, &QueltaConnection::errorOccurred);
    QSignalSpy finished(&c, &QueltaConnection::operationFinished);
    c.checkFirmware();
    QVERIFY(finished.wait(30000));
    // Cleared before the comparison, because a failing QCOMPARE would leave the function with the
    // variable still set.
    qunsetenv("KELVARIS_QUELTA_FIRMWARE_URL");
    QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Обновления прошивки загружаются только по HTTPS."));
}

// The dialog tests need a full GUI application, so the guiless main of the other Python tests
// would not do.
QTEST_MAIN(TestQueltaBridge)
#include "tst_queltabridge.moc"
