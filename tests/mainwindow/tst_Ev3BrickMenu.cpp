// The EV3 brick menu over the real EV3 link and the stand-in brick:
// reading the last native program's output and the battery voltage.
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/MainWindowState.h"

#include "../connections/FakeBrick.h"

#include <QPlainTextEdit>
#include <QtTest>

using namespace studio;
using fakebrick::Brick;

namespace {

// Each test calls a command on the window's device links and compares the exact prompts that the
// scripted prompt object recorded; the native rows also read the output pane. init() builds a new
// window and puts a connection the test can reach into the window's device-link state, so uploads
// made through link are what the commands later see. With a brick the order is fixed: attach,
// upload, write the log, read it, since the log's folder is known to the link after an upload.
class ShellProbe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    ShellState &shell() { return shellState(); }
};

// Runs the ARM cross compiler on a one-line program. The result is empty if the source cannot be
// opened, the compiler exits with an error, or it does not finish in 60 seconds; a compiler that
// never started counts too, as waitForFinished() then returns false. The path is good as long as
// dir lives, because QTemporaryDir deletes its contents.
QString armElf(const QTemporaryDir &dir)
{
    const QString source = dir.filePath(QStringLiteral("main.c"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("int main(void) { return 0; }\n");
    // Closing flushes the buffered text, so the compiler reads the whole source.
    f.close();
    const QString out = dir.filePath(QStringLiteral("program"));
    QProcess gcc;
    gcc.start(QStringLiteral("arm-linux-gnueabi-gcc"), {QStringLiteral("-o"), out, source});
    if (!gcc.waitForFinished(60000) || gcc.exitCode() != 0)
        return {};
    return out;
}

} // namespace

class Ev3BrickMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void withoutBrick();
    void noProgramYet();
    void bytecodeHasNoOutput();
    void nativeOutput_data();
    void nativeOutput();
    void battery_data();
    void battery();

private:
    void writeOutput(Brick &brick, const QByteArray &bytes);

    Services services;
    std::unique_ptr<ShellProbe> w;
    ScriptedPrompts *prompts = nullptr;
    EV3Connection *link = nullptr;
};

void Ev3BrickMenuTest::init()
{
    services = testServices();
    prompts = &testPrompts(services);
    w = std::make_unique<ShellProbe>(services, nullptr, false);
    // The window is the parent and deletes the connection, so link is a borrowed pointer that must
    // not be used after cleanup().
    link = new EV3Connection(w.get());
    w->deviceLinks().state().ev3Connection = link;
    // Drops anything recorded while the window was built, so that each test compares its own
    // prompts.
    prompts->clear();
}

void Ev3BrickMenuTest::cleanup()
{
    w.reset();
}

// Puts bytes where the brick would keep the native program's output. A failed check returns from
// this helper alone: the test is marked failed, but its caller goes on.
void Ev3BrickMenuTest::writeOutput(Brick &brick, const QByteArray &bytes)
{
    const QString path = brick.root() + link->nativeProgramFolder() + QStringLiteral("/output.log");
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

void Ev3BrickMenuTest::withoutBrick()
{
    w->deviceLinks().readEv3Output();
    w->deviceLinks().showEv3BatteryVoltage();
    w->deviceLinks().stopEv3Program(); // nothing shown
    QCOMPARE(prompts->texts(), (QStringList{"EV3\nПодключи кирпич.", "EV3\nПодключи кирпич."}));
    QCOMPARE(link->lastError(), QStringLiteral("EV3 не подключён."));
}

void Ev3BrickMenuTest::noProgramYet()
{
    Brick brick(Brick::Link::Pty);
    QVERIFY(brick.attach(*link));
    w->deviceLinks().readEv3Output();
    QCOMPARE(prompts->texts(), QStringList{"EV3\nСначала загрузи программу из этой среды."});
}

void Ev3BrickMenuTest::bytecodeHasNoOutput()
{
    Brick brick(Brick::Link::Pty);
    QVERIFY(brick.attach(*link));
    // This upload is what sets the case apart from noProgramYet(): the link now has a last
    // program, but one without an output file.
    QVERIFY2(link->uploadRbf(EV3Connection::launcherImage(QStringLiteral("true"), QString()), QStringLiteral("Робот")),
             qPrintable(link->lastError()));
    w->deviceLinks().readEv3Output();
    QCOMPARE(prompts->texts(),
             QStringList{"EV3\nУ программы в байткоде EV3 нет файла вывода. Результат виден на экране контроллера."});
}

void Ev3BrickMenuTest::nativeOutput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("warning");
    QTest::newRow("text") << QByteArray("скорость 42\nготово\n") << "[Вывод EV3]\nскорость 42\nготово"
                          << "";
    QTest::newRow("empty file: the heading alone") << QByteArray() << "[Вывод EV3]"
                                                   << "";
    // 1048577 is 1024 * 1024 + 1, one byte past the limit. An empty pane column means the heading
    // must not appear at all.
    QTest::newRow("over 1 MiB") << QByteArray(1048577, 'x') << ""
                                << "EV3\nФайл EV3 превышает установленный предел чтения.";
}

void Ev3BrickMenuTest::nativeOutput()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, pane);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    const QString arm = armElf(dir);
    QVERIFY2(!arm.isEmpty(), "arm-linux-gnueabi-gcc failed");
    Brick brick(Brick::Link::Pty);
    QVERIFY(brick.attach(*link));
    QVERIFY2(link->uploadNative(arm, QStringLiteral("x"), {}), qPrintable(link->lastError()));
    // With an empty folder writeOutput() would place the log directly under the brick's root.
    QVERIFY(!link->nativeProgramFolder().isEmpty());
    writeOutput(brick, file);
    w->deviceLinks().readEv3Output();
    QCOMPARE(prompts->texts(), warning.isEmpty() ? QStringList() : QStringList{warning});
    // Trimming drops the final line break, so "готово\n" in the file matches "готово" in the row,
    // and endsWith() tolerates earlier text in the pane.
    const QString output = w->findChild<QPlainTextEdit *>("outputPane")->toPlainText();
    if (pane.isEmpty())
        QVERIFY(!output.contains("[Вывод EV3]"));
    else
        QVERIFY2(output.trimmed().endsWith(pane), qPrintable(output));
}

void Ev3BrickMenuTest::battery_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<QString>("shown");
    QTest::newRow("7.85 V") << 7.85 << "Аккумулятор EV3\n7.85 В";
    QTest::newRow("out of range") << 25.0 << "EV3\nНекорректное напряжение батареи EV3.";
}

void Ev3BrickMenuTest::battery()
{
    QFETCH(double, volts);
    QFETCH(QString, shown);
    // The third argument is the voltage the brick reports: 7.85 is shown with its unit, 25.0 gives
    // the refusal instead of a number.
    Brick brick(Brick::Link::Pty, {}, volts);
    QVERIFY(brick.attach(*link));
    w->deviceLinks().showEv3BatteryVoltage();
    QCOMPARE(prompts->texts(), QStringList{shown});
}

QTEST_MAIN(Ev3BrickMenuTest)
#include "tst_Ev3BrickMenu.moc"
