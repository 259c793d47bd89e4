// The EV3 connection worker and the bytecode builds and uploads, on the real
// window with its real EV3 link and the stand-in brick on a pseudo terminal
// (the Bluetooth serial route).
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "connections/EV3Connection.h"
#include "ev3vm/EV3VmCompiler.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "../connections/FakeBrick.h"
#include "mainwindow/build/BuildController.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace studio;
using fakebrick::Brick;

namespace {

// These tests cover how the window gets a connected EV3 link and what it then sends.
// continueWithEv3() runs its action at once on a live link; otherwise it starts an attempt in the
// background, and the tests spin the event loop until the action has run, a dialog has come or the
// attempt is dropped. Transport and port come from QSettings, so a test stores them before the
// call. The upload and build tests go through builds() and check the files left behind, the status
// and the output pane. Ev3Probe opens the window's inner state for this.
class Ev3Probe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    ShellState &shell() { return shellState(); }
    RunState &run() { return run2D().state(); }
    // The qualified name is needed: a plain project() here would find this method, which hides the
    // one in MainWindow.
    ProjectState &project() { return MainWindow::project().state(); }
    EV3Connection *connection() const
    {
        auto *link = qobject_cast<Ev3ConnectionLink *>(deviceLinks().ev3LinkObject());
        return link ? link->connection() : nullptr;
    }
    // A missing pane reads as empty text, the same as a pane with nothing in it.
    QString output() const
    {
        auto *pane = findChild<QPlainTextEdit *>(QStringLiteral("outputPane"));
        return pane ? pane->toPlainText() : QString();
    }
    QString status() const { return shellState().statusLabel->text(); }
};

// Compiles the smallest program. The caller checks that the result is not empty before using it.
QByteArray bytecodeImage()
{
    return EV3VmCompiler::compileCpp(QStringLiteral("int main() { }"), QJsonObject()).image;
}

} // namespace

class Ev3WorkerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void alreadyConnectedRunsAtOnce();
    void workerHandsTheLinkOver();
    void failedProbeShowsTheErrorThenTheDialog();
    void usbBricksWithoutOneToPick_data();
    void usbBricksWithoutOneToPick();
    void stopMakesTheAttemptStale();
    void uploadWritesTheProjectFolder();
    void cppBuildFolderAndSizeGate_data();
    void cppBuildFolderAndSizeGate();
    void uploadLanguageMenu_data();
    void uploadLanguageMenu();

private:
    // Closes the next modal dialog; records that it came and what the output held then.
    void closeNextDialog();

    QTemporaryDir home;
    Services services;
    std::unique_ptr<Ev3Probe> w;
    ScriptedPrompts *prompts = nullptr;
    bool dialogShown = false;
    // Taken while the dialog is still open, which lets a test tell text printed before it from
    // text printed after.
    QString outputAtDialog;
    QStringList pickerAtDialog; // the device paths the dialog listed
};

void Ev3WorkerTest::initTestCase()
{
    useTestHome(home.path(), "KelvarisEv3Worker");
}

void Ev3WorkerTest::init()
{
    // Settings outlive a single test. Without this the transport or upload language of one test
    // would reach the next, and the USB test needs the transport to be missing.
    QSettings().clear();
    services = testServices();
    prompts = &testPrompts(services);
    w = std::make_unique<Ev3Probe>(services, nullptr, false);
    prompts->clear();
    dialogShown = false;
    outputAtDialog.clear();
    pickerAtDialog.clear();
}

void Ev3WorkerTest::cleanup()
{
    w.reset();
    // The search roots are static, so they would outlast the window and point the next test at a
    // folder that is gone.
    EV3Connection::setUsbSearchRootsForTests(QString(), QString());
}

// Call it before the action that opens the dialog. It polls every 20 ms from the event loop, which
// keeps running while the dialog is up, notes what the dialog and the output hold, and then
// rejects it. If no dialog comes, dialogShown stays false and the waiting test runs into its
// timeout.
void Ev3WorkerTest::closeNextDialog()
{
    QTimer::singleShot(0, this, [this] {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                dialogShown = true;
                outputAtDialog = w->output();
                // The picker is optional; without one the recorded list stays empty. Its item data
                // is read rather than the visible label, as that holds the device path.
                if (auto *picker = dialog->findChild<QComboBox *>(QStringLiteral("ev3DevicePicker"))) {
                    for (int i = 0; i < picker->count(); ++i)
                        pickerAtDialog << picker->itemData(i).toString();
                }
                dialog->reject();
                // The timer is still emitting the signal that got us here, so it must not be
                // deleted on the spot.
                timer->deleteLater();
            }
        });
        timer->start(20);
    });
}

void Ev3WorkerTest::alreadyConnectedRunsAtOnce()
{
    Brick brick(Brick::Link::Pty);
    QVERIFY(w->connection()->connectBluetooth(brick.port()));
    const QString before = w->output();
    int runs = 0;
    w->deviceLinks().continueWithEv3([&runs] { ++runs; });
    // Compared without running the event loop: on a live link the action has to run inside the
    // call itself.
    QCOMPARE(runs, 1);
    QCOMPARE(w->output(), before);
    QVERIFY(!w->deviceLinks().state().ev3Connecting);
}

void Ev3WorkerTest::workerHandsTheLinkOver()
{
    Brick brick(Brick::Link::Pty);
    QSettings().setValue("ev3/transport", "bluetooth");
    QSettings().setValue("ev3/bluetoothPort", brick.port());
    int first = 0;
    int second = 0;
    w->deviceLinks().continueWithEv3([&first] { ++first; });
    // Checked straight after the call, before any event is handled: the busy state must be set by
    // the call and not by the worker later.
    QVERIFY(w->deviceLinks().state().ev3Connecting);
    QCOMPARE(w->status(), QStringLiteral("Подключение EV3…"));
    QVERIFY(w->isBusy());
    // A second call while the attempt runs is dropped.
    w->deviceLinks().continueWithEv3([&second] { ++second; });
    // The macro runs the event loop while it waits, and the result of the background attempt needs
    // that loop to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(first, 1, 20000);
    // Checked once the first action has run, so this also shows that the second one was not queued
    // behind it.
    QCOMPARE(second, 0);
    QVERIFY(!w->deviceLinks().state().ev3Connecting);
    QVERIFY(w->connection()->isConnected());
    // The connection object must be back on the window's thread before anything here calls it
    // directly, as batteryVoltage() does below.
    QCOMPARE(w->connection()->thread(), w->thread());
    QVERIFY(w->output().contains("EV3 Bluetooth: подключение "));
    QVERIFY(!w->output().contains("поиск"));
    QVERIFY(w->connection()->batteryVoltage() > 0);
}

void Ev3WorkerTest::failedProbeShowsTheErrorThenTheDialog()
{
    // The brick keeps silent on the battery probe.
    Brick brick(Brick::Link::Pty, QJsonArray{fakebrick::rule({{"frame", 1}, {"silent", true}})});
    QSettings().setValue("ev3/transport", "bluetooth");
    QSettings().setValue("ev3/bluetoothPort", brick.port());
    int runs = 0;
    // Armed first, because the dialog may come up at any time after the attempt has begun.
    closeNextDialog();
    w->deviceLinks().continueWithEv3([&runs] { ++runs; });
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown, 30000);
    // dialogShown turns true while the dialog is still open, so the final status is waited for
    // separately.
    QTRY_COMPARE_WITH_TIMEOUT(w->status(), QStringLiteral("EV3 не подключён"), 10000);
    QCOMPARE(runs, 0);
    QVERIFY(!w->connection()->isConnected());
    // The link's error text was in the output pane before the dialog opened.
    QVERIFY2(outputAtDialog.trimmed().size() > 0, qPrintable(outputAtDialog));
    // workerHandsTheLinkOver() expects this line after a success; a failed probe must not print
    // it.
    QVERIFY(!outputAtDialog.contains("EV3 Bluetooth: подключение"));
}

// With no brick or more than one on USB the worker opens nothing: the dialog
// comes with the found list and no error text. The transport setting is
// missing, which means USB.
void Ev3WorkerTest::usbBricksWithoutOneToPick_data()
{
    QTest::addColumn<QStringList>("bricks");
    QTest::newRow("two bricks") << QStringList{"hidraw3", "hidraw7"};
    QTest::newRow("none") << QStringList{};
}

void Ev3WorkerTest::usbBricksWithoutOneToPick()
{
    QFETCH(QStringList, bricks);
    QTemporaryDir sysfs;
    // Creates one entry of a mock sysfs tree, for example hidraw3/device/uevent, whose HID_ID
    // holds bus, vendor and product. A failed check leaves the lambda, not the test.
    const auto device = [&sysfs](const QString &name, const QByteArray &id) {
        QVERIFY(QDir().mkpath(sysfs.filePath(name + "/device")));
        QFile uevent(sysfs.filePath(name + "/device/uevent"));
        QVERIFY(uevent.open(QIODevice::WriteOnly));
        uevent.write("DRIVER=hid-generic\nHID_ID=0003:" + id + "\n");
    };
    for (const QString &name : bricks)
        device(name, "00000694:00000005");
    // Present in both rows, so "none" still has a HID device on the bus that must be passed over.
    device("hidraw1", "0000046D:0000C077"); // a mouse
    // The device folder does not exist: entries can be listed as "/no-such-dev/hidraw3", but none
    // could be opened.
    EV3Connection::setUsbSearchRootsForTests(sysfs.path(), "/no-such-dev");
    QVERIFY(!QSettings().contains("ev3/transport"));

    int runs = 0;
    const QString before = w->output();
    closeNextDialog();
    w->deviceLinks().continueWithEv3([&runs] { ++runs; });
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(w->status(), QStringLiteral("EV3 не подключён"), 10000);
    QCOMPARE(runs, 0);
    QStringList expected;
    for (const QString &name : bricks)
        expected << "/no-such-dev/" + name;
    // The order in which entries are found is not fixed. Sorting is by text, so a new row must
    // list its names that way too: hidraw10 comes before hidraw3.
    pickerAtDialog.sort();
    QCOMPARE(pickerAtDialog, expected);
    QCOMPARE(outputAtDialog, before);
    QVERIFY(!w->connection()->isConnected());
}

void Ev3WorkerTest::stopMakesTheAttemptStale()
{
    Brick brick(Brick::Link::Pty);
    QSettings().setValue("ev3/transport", "bluetooth");
    QSettings().setValue("ev3/bluetoothPort", brick.port());
    int runs = 0;
    const QString before = w->output();
    w->deviceLinks().continueWithEv3([&runs] { ++runs; });
    // Called with no event handling in between. The brick would answer normally, so the stop is
    // the one thing that can keep the action from running.
    w->stopAll();
    // The attempt need not end at once; the flag has to fall within the timeout, and just then are
    // the results checked.
    QTRY_VERIFY_WITH_TIMEOUT(!w->deviceLinks().state().ev3Connecting, 20000);
    QCOMPARE(runs, 0);
    QVERIFY(!w->connection()->isConnected());
    QVERIFY(!w->output().contains("EV3 Bluetooth: подключение"));
}

void Ev3WorkerTest::uploadWritesTheProjectFolder()
{
    Brick brick(Brick::Link::Pty);
    QVERIFY(w->connection()->connectBluetooth(brick.port()));
    const QByteArray image = bytecodeImage();
    QVERIFY(!image.isEmpty());
    w->builds().uploadEv3Vm(image, QStringLiteral("drive"));
    QVERIFY2(w->output().contains("Программа загружена на EV3"), qPrintable(w->output()));
    QCOMPARE(w->status(), QStringLiteral("Программа загружена на EV3"));
    const QDir project(brick.prjs() + QStringLiteral("/KLVR_drive"));
    QVERIFY(project.exists());
    QStringList images = project.entryList({"*.rbf"}, QDir::Files);
    QCOMPARE(images.size(), 1);
    QFile written(project.filePath(images.first()));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The brick must hold exactly the bytes handed to uploadEv3Vm().
    QCOMPARE(written.readAll(), image);

    // A refused image: the link's error in a box.
    w->builds().uploadEv3Vm(QByteArray("not an image"), QStringLiteral("drive"));
    QCOMPARE(w->status(), QStringLiteral("Ошибка загрузки на EV3"));
    // init() cleared the list, so a count of one also shows that the successful upload above
    // raised no box.
    QCOMPARE(prompts->requests().size(), 1);
    QCOMPARE(prompts->requests().first().title, QStringLiteral("EV3"));
}

void Ev3WorkerTest::cppBuildFolderAndSizeGate_data()
{
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<int>("padding"); // bytes of comment added to reach the gate
    QTest::addColumn<QString>("sideFile");
    QTest::addColumn<bool>("bytecode");
    QTest::addColumn<bool>("compilerLine"); // the compiler's refusal reached the output pane
    QTest::newRow("no project folder: beside the source") << false << 0 << QString() << true << false;
    QTest::newRow("project folder") << true << 0 << QString() << true << false;
    // At the gate the compiler still sees the text (and gives its own reason).
    QTest::newRow("exactly 1 MiB") << true << 1048576 << QString() << false << true;
    // One byte over, and the compiler's line must be missing: the size is refused before the
    // compiler sees the text.
    QTest::newRow("1 MiB and a byte") << true << 1048577 << QString() << false << false;
    // The header is created empty beside the source and main.cpp does not include it, so its
    // presence alone keeps the bytecode build from happening.
    QTest::newRow("native runtime header") << true << 0 << QStringLiteral("blocks_runtime.h") << false << false;
}

void Ev3WorkerTest::cppBuildFolderAndSizeGate()
{
    QFETCH(bool, withProject);
    QFETCH(int, padding);
    QFETCH(QString, sideFile);
    QFETCH(bool, bytecode);
    QFETCH(bool, compilerLine);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("src");
    QByteArray text = "int main() { }\n";
    if (padding > 0) {
        // Comment lines of 64 bytes, the last one shortened to fit.
        QByteArray comments;
        // The program takes 15 of the bytes. For 1048576 that leaves 1048561: 16383 full lines of
        // 64 and a last one of 49.
        qsizetype room = padding - text.size();
        while (room > 0) {
            const qsizetype line = qMin<qsizetype>(64, room);
            // Two slashes and the line break take three bytes, so line - 3 fills the rest: 61 for
            // a full line, 46 for a last one of 49. Fewer than three bytes cannot hold a comment
            // and become blank lines.
            comments += line >= 3 ? "//" + QByteArray(line - 3, 'x') + "\n" : QByteArray(line, '\n');
            room -= line;
        }
        text = comments + text;
        QCOMPARE(text.size(), padding);
    }
    const QString source = dir.filePath("src/main.cpp");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (!sideFile.isEmpty()) {
        QFile side(dir.filePath("src/" + sideFile));
        QVERIFY(side.open(QIODevice::WriteOnly));
    }
    // An empty project folder makes the build fall back to a .build folder next to the source.
    w->project().projectFolder = withProject ? dir.filePath("project") : QString();
    const QString before = w->output();
    // The return value must agree with the row: true when an image was made, false for each
    // refusal.
    QVERIFY2(w->builds().buildEv3Cpp(source, "main", -1, false) == bytecode, qPrintable(w->output()));
    const QString expected =
        withProject ? dir.filePath("project/.build/brick/program.rbf") : dir.filePath("src/.build/brick/program.rbf");
    // The check works both ways, so a refused source must not leave an image behind either.
    QCOMPARE(QFileInfo::exists(expected), bytecode);
    // Skips the text that was there before, so a line from the window's start cannot count as this
    // build's.
    QCOMPARE(w->output().mid(before.size()).contains(QStringLiteral("Сборка EV3 через ARM/C++: ")), compilerLine);
}

void Ev3WorkerTest::uploadLanguageMenu_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("language");
    QTest::newRow("none") << QVariant() << "cpp";
    QTest::newRow("python") << QVariant("python") << "python";
    QTest::newRow("basic") << QVariant("basic") << "basic";
    // The stored key is matched with its case, and an unknown word falls back to C++ without an
    // error.
    QTest::newRow("BASIC, other case") << QVariant("BASIC") << "cpp";
    QTest::newRow("other word") << QVariant("rust") << "cpp";
}

void Ev3WorkerTest::uploadLanguageMenu()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, language);
    // An invalid variant means the key is left out of the settings altogether, not stored as
    // empty.
    if (stored.isValid())
        QSettings().setValue("ev3/visualUploadLanguage", stored);
    QCOMPARE(programLanguageKey(w->builds().ev3VisualUploadLanguage()), language);
    QMenu *menu = w->builds().updateEv3VisualUploadLanguages();
    // A second update must return the same menu. The exact list of three below also shows that its
    // actions were not added twice.
    QCOMPARE(w->builds().updateEv3VisualUploadLanguages(), menu);
    QCOMPARE(menu->objectName(), QStringLiteral("ev3VisualUploadLanguages"));
    QStringList data, checked;
    for (QAction *action : menu->actions()) {
        data << action->data().toString();
        if (action->isChecked())
            checked << action->data().toString();
    }
    QCOMPARE(data, (QStringList{"cpp", "python", "basic"}));
    QCOMPARE(checked, QStringList{language});
    // Index 2 is "basic" in the order checked above. Triggering it has to change what
    // ev3VisualUploadLanguage() returns, with no further update call.
    menu->actions().at(2)->trigger();
    QCOMPARE(programLanguageKey(w->builds().ev3VisualUploadLanguage()), QStringLiteral("basic"));
}

QTEST_MAIN(Ev3WorkerTest)
#include "tst_Ev3Worker.moc"
