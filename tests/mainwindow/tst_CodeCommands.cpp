// The code commands on the real window, offscreen: F7 builds an EV3 C++
// program with the real ARM/Linux toolchain through the real BuildManager, a
// real compiler error marks its editor line, F6 sends the result to a
// scripted EV3 link; Start and Stop, the tab model, the output pane, opening
// sources, the text replacement, the EV3 dialog and the settings dialogs.
#include "../connections/FakeBrick.h"
#include "TestPrompts.h"
#include "builds/BuildManager.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/PrivateFolder.h"
#include "web/Simulation3DPage.h"
#include <QJsonDocument>
#include "web/BlocksEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <unistd.h>

using namespace studio;

namespace {

// A brick that records what it was asked.
class ScriptedEv3Link : public Ev3Link
{
public:
    // A test may set this directly, which tells the window nothing; open() and close() change it
    // and also emit connectionChanged.
    bool connected = false;
    // The transport of the last successful open. transport() reports it while connected and None
    // otherwise, so a value left from before does not show after close().
    int kind = None;
    QString label = "EV3 · USB";
    QString error;
    QStringList usb;
    QStringList ports;
    // A negative value makes the battery check fail: batteryVoltage then sets the error text and
    // returns the negative number.
    double voltage = 7.9;
    // With false, open() still records the attempt but sets the error, stays disconnected and
    // emits nothing.
    bool openSucceeds = true;
    // Empty until uploadNative fills it. lastProgramPath returns it, so an empty value means that
    // there is no program to start.
    QString uploadedPath;
    // Scans, opens, battery checks, closes, runs, stops and uploads in the order they were asked
    // for. Listing the Bluetooth ports is not recorded, so it never shows in a compared list.
    QStringList calls;
    QString uploadedProgram;
    QString uploadedName;
    QMap<QString, QString> uploadedFiles;

    bool isConnected() const override { return connected; }
    int transport() const override { return connected ? kind : None; }
    QString connectionLabel() const override { return connected ? label : QString(); }
    QString lastError() const override { return error; }
    QStringList findUsbDevices() override
    {
        calls << "scan";
        return usb;
    }
    QStringList bluetoothPorts() override { return ports; }
    bool connectUsb(const QString &device) override { return open("usb " + device, Usb); }
    bool connectBluetooth(const QString &port) override { return open("bluetooth " + port, Bluetooth); }
    double batteryVoltage() override
    {
        calls << "battery";
        if (voltage < 0)
            error = "Некорректное напряжение батареи EV3.";
        return voltage;
    }
    // Emits the signal even if the link was not open, and clears the flag first so that receivers
    // already see it closed.
    void close() override
    {
        calls << "close";
        connected = false;
        emit connectionChanged(false);
    }
    QString lastProgramPath() const override { return uploadedPath; }
    bool runProgram(const QString &path) override
    {
        calls << "run " + path;
        return true;
    }
    bool stopProgram() override
    {
        calls << "stop";
        return true;
    }
    // Keeps the arguments for the tests and makes up the path on the brick from the name: "main"
    // gives /home/root/lms2012/prjs/KLVR_main/program.elf, the path a later Start has to pass to
    // runProgram. It does not look at connected.
    bool uploadNative(const QString &program, const QString &name, const QMap<QString, QString> &files) override
    {
        calls << "upload";
        uploadedProgram = program;
        uploadedName = name;
        uploadedFiles = files;
        uploadedPath = "/home/root/lms2012/prjs/KLVR_" + name + "/program.elf";
        return true;
    }

private:
    // Shared by both transports. The call is recorded before the outcome is decided, so a failed
    // attempt shows in calls too.
    bool open(const QString &call, int transport)
    {
        calls << call;
        if (!openSucceeds) {
            error = "Не удалось открыть USB EV3: нет доступа";
            return false;
        }
        // The state is set before the signal, because receivers may ask for the connection state,
        // transport or label while handling it.
        connected = true;
        kind = transport;
        emit connectionChanged(true);
        return true;
    }
};

// Creates missing parent folders and replaces an existing file. The result is true only if all the
// bytes were accepted.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives the same empty array as an empty file, so comparing with real
// content also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds the pane by object name and does not check the result, so it may be called only for a
// window that has one.
QString outputText(QWidget &window)
{
    return window.findChild<QPlainTextEdit *>("outputPane")->toPlainText();
}

// Runs f on the next dialog with that object name once the event loop shows it.
void whenShown(const QString &name, std::function<void(QDialog *)> f)
{
    // A zero interval timer polls from the event loop. A dialog opened modally runs a loop of its
    // own that keeps delivering timeouts, so f can work inside the dialog while the call that
    // opened it is still waiting. It therefore has to be armed before that call.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, f] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && w->objectName() == name) {
                // Stopped before f is called: f may click something that spins the event loop
                // again, and a running timer would then call f a second time.
                timer->deleteLater();
                timer->stop();
                f(dialog);
                return;
            }
        }
    });
    timer->start();
}

const char *goodProgram = "int main()\n{\n    ScreenText(0, 0, \"hi\");\n    return 0;\n}\n";
// missingName is on the fourth line of this text, which is the line the diagnostics check looks
// up.
const char *badProgram = "int main()\n{\n    int a = 1;\n    return a + missingName;\n}\n";

} // namespace

// Each test builds its own window. What they share is the temporary home folder and the settings,
// and init resets the settings before each test and data row.
class CodeCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void f7BuildsWithTheRealToolchainAndF6SendsIt();
    void f6SendsToTheStandInBrick();
    void realCompilerErrorMarksItsLine();
    void compilerErrorInAnotherTabsFileMarksThatTab();
    void startAndStopOnTheEv3();
    void buildFailureStatus();
    void appendOutputLines();
    void openSourceTabsAndRefusals();
    void closeEditorTabsKeeps3DTabsAndDefersDeletion();
    void closingAModifiedBlocksTabAsks();
    void saveProgramTabCopies();
    void replaceEditorTextIsOneUndoStep();
    void uploadWithoutProjectUsesThePrivateFolder();
    void privateFolderRefusesForeignLinks();
    void connectOpensTheDialogWhenABrickIsConnected();
    void ev3DialogWritesSettingsOnlyAfterTheBatteryCheck();
    void ev3DialogKeepsSelectionPerTransport();
    void toolchainSetupReportsEachReasonOnce();
    void installationNoticeExistsOnce();
    void compilerSettingsSaveRules();
    void commandTreeInsertsSnippets();
    void pythonSnippetTakesTheLineIndent();
    void modelProgramsOpenByLanguage();
    void modelProgramControllers_data();
    void modelProgramControllers();
    void modelFlowchartOpensInItsThreeDForm();
    void projectResourcesNeedAProject();

private:
    // Serves both as the place of the settings file and as the installation directory, so files
    // put here by a test stay until they are removed or the run ends.
    QTemporaryDir home;
};

void CodeCommandsTest::initTestCase()
{
    // Set before the first QSettings exists, since the names and the path decide which file its
    // default constructor opens.
    QCoreApplication::setOrganizationName("Vantreel");
    QCoreApplication::setApplicationName("KelvarisCodeTests");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
    // The installation is looked up in the temporary folder, where a test can place the marker
    // file of a component it needs.
    setInstallationDirectoryForTests(home.path());
}

void CodeCommandsTest::init()
{
    QSettings settings;
    settings.clear();
    // Written again after each clear, because the clear removes it as well. The path comes from
    // the source tree through a macro that is fixed at compile time.
    settings.setValue("runtime/path", QStringLiteral(KV_SOURCE_DIR "/runtime"));
}

void CodeCommandsTest::f7BuildsWithTheRealToolchainAndF6SendsIt()
{
    // A missing cross compiler fails the test instead of skipping it, so a run cannot pass without
    // the real build having been made. QFAIL also returns from the function.
    if (QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
        QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
    QTemporaryDir dir;
    const QString source = dir.filePath("robot/main.cpp");
    QVERIFY(writeFile(source, goodProgram));
    // The ARM build, not the bytecode fast build that would take this program first.
    QSettings().setValue("compiler/advancedCustom", true);
    const Services services = testServices();
    MainWindow window(services, nullptr, false);
    auto *link = new ScriptedEv3Link;
    // Connected before the window receives the link, so the window starts out with an open brick
    // and sees no connection signal.
    link->connected = true;
    link->kind = Ev3Link::Usb;
    window.deviceLinks().setEv3Link(link);
    window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
    QVERIFY(window.code().openSource(source, QString()));
    auto *manager = window.findChild<BuildManager *>();
    QVERIFY(manager);
    // Created before the trigger, so the end of the build cannot slip past it.
    QSignalSpy finished(manager, &BuildManager::finished);
    QAction *compile = window.findChild<QAction *>("compileProgramAction");
    QVERIFY(compile->isEnabled());
    compile->trigger();
    // The build has to be under way as soon as trigger() returns. If it is not, the output pane
    // usually holds the reason, so it is printed with the failure.
    QVERIFY2(manager->isBusy(), qPrintable(outputText(window)));
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Компиляция программы для EV3"));
    QVERIFY(!compile->isEnabled()); // busy while the build runs
    QVERIFY(finished.wait(300000));
    // The signal carries the success flag first, the path of the built program second and the
    // build target third.
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(outputText(window)));
    const QString elf = finished.first().at(1).toString();
    QVERIFY(QFileInfo(elf).isFile());
    // The result goes to .build/brick next to the source file, not into the current directory.
    QVERIFY(elf.startsWith(dir.filePath("robot/.build/brick")));
    QVERIFY(outputText(window).contains("Проверка завершена. Программа собрана без загрузки на EV3."));
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Программа для EV3 собрана"));
    QVERIFY(link->calls.isEmpty()); // F7 sends nothing
    QVERIFY(compile->isEnabled());

    finished.clear();
    window.findChild<QAction *>("uploadProgramAction")->trigger();
    // F6 goes through the build manager again even though F7 has just built the same program.
    QVERIFY(manager->isBusy());
    QVERIFY(finished.wait(300000));
    // No further wait follows, so the upload has to be made while the finished signal is being
    // handled. It is also the first call on the link, which confirms that F7 left the brick alone.
    QCOMPARE(link->calls, QStringList{"upload"});
    QCOMPARE(link->uploadedProgram, elf);
    // The name on the brick is the source file's name without its suffix: main.cpp becomes "main".
    QCOMPARE(link->uploadedName, QString("main"));
    QVERIFY(link->uploadedFiles.contains("studio-config.txt"));
    QVERIFY(outputText(window).contains("Программа загружена на EV3"));
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Программа загружена на EV3"));

    // Start runs what was sent; Stop stops it.
    window.findChild<QToolButton *>("codeStartRobot")->click();
    // Start has to use the path the link reported after the upload, not the path of the file on
    // this computer.
    QCOMPARE(link->calls.last(), "run " + link->uploadedPath);
    QVERIFY(outputText(window).endsWith("Команда запуска отправлена"));
    window.findChild<QToolButton *>("codeStopRobot")->click();
    QCOMPARE(link->calls.last(), QString("stop"));
}

// F6 over the window's real EV3 link, on the stand-in brick's serial port.
void CodeCommandsTest::f6SendsToTheStandInBrick()
{
    if (QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
        QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
    // A pseudo-terminal takes the place of the serial port, so the window's real link code talks
    // to the brick.
    fakebrick::Brick brick(fakebrick::Brick::Link::Pty);
    QTemporaryDir dir;
    const QString source = dir.filePath("main.cpp");
    QVERIFY(writeFile(source, goodProgram));
    QSettings().setValue("compiler/advancedCustom", true); // the ARM build
    MainWindow window(testServices(), nullptr, false);
    auto *link = qobject_cast<Ev3ConnectionLink *>(window.deviceLinks().ev3LinkObject());
    QVERIFY(link); // the window's own link
    // The port is opened on the link directly, without the connection dialog, and the upload then
    // uses the connection that is already there.
    QVERIFY2(link->connectBluetooth(brick.port()), qPrintable(link->lastError()));
    window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
    QVERIFY(window.code().openSource(source, QString()));
    QSignalSpy finished(window.findChild<BuildManager *>(), &BuildManager::finished);
    window.findChild<QAction *>("uploadProgramAction")->trigger();
    QVERIFY(window.findChild<BuildManager *>()->isBusy());
    QVERIFY(finished.wait(300000));
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(outputText(window)));
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Программа загружена на EV3"));
    // Compares the whole content with the built file, so a cut or disordered transfer fails here
    // even if the window reports success.
    QCOMPARE(brick.file("prjs/KLVR_main/program.elf"), readFile(finished.first().at(1).toString()));
    QVERIFY(!brick.file("prjs/KLVR_main/studio-config.txt").isEmpty());
    QVERIFY(!link->lastProgramPath().isEmpty());
}

void CodeCommandsTest::realCompilerErrorMarksItsLine()
{
    if (QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
        QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
    QTemporaryDir dir;
    const QString source = dir.filePath("main.cpp");
    QVERIFY(writeFile(source, badProgram));
    MainWindow window(testServices(), nullptr, false);
    window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
    QVERIFY(window.code().openSource(source, QString()));
    auto *editor = qobject_cast<CodeEditor *>(window.findChild<QTabWidget *>("editorTabs")->currentWidget());
    QVERIFY(editor);
    // textCursor() returns a copy, so this one keeps the position from before the build.
    const QTextCursor before = editor->textCursor();
    QSignalSpy finished(window.findChild<BuildManager *>(), &BuildManager::finished);
    QAction *compile = window.findChild<QAction *>("compileProgramAction");
    QCOMPARE(compile->shortcut(), QKeySequence(Qt::Key_F7));
    compile->trigger();
    QVERIFY(window.findChild<BuildManager *>()->isBusy());
    QVERIFY(finished.wait(300000));
    QVERIFY(!finished.first().at(0).toBool());
    // Diagnostics are stored by line, counted from 1. The exact wording belongs to the compiler,
    // so only the undeclared name is looked for in the text.
    QVERIFY2(editor->diagnostics().contains(4), qPrintable(outputText(window)));
    QVERIFY(editor->diagnostics().value(4).contains("missingName"));
    QCOMPARE(editor->textCursor().position(), before.position()); // the cursor stays
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Ошибка сборки"));
}

void CodeCommandsTest::compilerErrorInAnotherTabsFileMarksThatTab()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a/main.cpp"), goodProgram));
    QVERIFY(writeFile(dir.filePath("b/util.cpp"), "int x;\n"));
    QVERIFY(writeFile(dir.filePath("c/UTIL.CPP"), "int y;\n"));
    MainWindow window(testServices(), nullptr, false);
    QVERIFY(window.code().openSource(dir.filePath("a/main.cpp"), QString()));
    // Opened before b/util.cpp on purpose for the lookup: the tabs become 0 main.cpp, 1 UTIL.CPP,
    // 2 util.cpp. A search that ignored case and took the first hit would end at tab 1 instead of
    // 2.
    QVERIFY(window.code().openSource(dir.filePath("c/UTIL.CPP"), QString()));
    QVERIFY(window.code().openSource(dir.filePath("b/util.cpp"), QString()));
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    // Starts on another editor tab and on the 2D page, so that both switches made by the error can
    // be seen.
    tabs->setCurrentIndex(0);
    window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
    // The compiler's output is imitated by emitting the signal. The path /elsewhere/util.cpp
    // belongs to no tab, so the tab has to be found by file name alone.
    emit window.findChild<BuildManager *>()->output("In file included from x:\n/elsewhere/util.cpp:3:7: warning: w\n"
                                                    "/elsewhere/util.cpp:2:1: error: 'q' does not name a type\n");
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
    auto *util = qobject_cast<CodeEditor *>(tabs->widget(2));
    QCOMPARE(util->diagnostics().value(2), QString("'q' does not name a type"));
    QVERIFY(qobject_cast<CodeEditor *>(tabs->widget(1))->diagnostics().isEmpty());
    // A file no tab shows changes only the output.
    tabs->setCurrentIndex(0);
    emit window.findChild<BuildManager *>()->output("other.cpp:1:1: error: e\n");
    // With no matching tab the current one stays, and the message still reaches the pane in full.
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(outputText(window).endsWith("other.cpp:1:1: error: e"));
}

void CodeCommandsTest::startAndStopOnTheEv3()
{
    MainWindow window(testServices(), nullptr, false);
    auto *link = new ScriptedEv3Link;
    window.deviceLinks().setEv3Link(link);
    // The start command itself (its button stays disabled without a program).
    window.code().runOnDevice();
    QCOMPARE(window.statusBar()->currentMessage(), QString("Сначала загрузи программу на робота."));
    // Set without a signal, to tell "not connected" from "connected but nothing sent". Both end in
    // the same message, because the link has no program path in either case.
    link->connected = true; // connected, nothing uploaded yet
    window.code().runOnDevice();
    QCOMPARE(window.statusBar()->currentMessage(), QString("Сначала загрузи программу на робота."));
    // The refusal comes before the link is asked to run anything.
    QVERIFY(link->calls.isEmpty());
    emit link->connectionChanged(true);
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("EV3 подключён: EV3 · USB"));
    // The flag in the link is still true here, so the label has to follow the value carried by the
    // signal.
    emit link->connectionChanged(false);
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("EV3 отключён"));
}

void CodeCommandsTest::buildFailureStatus()
{
    MainWindow window(testServices(), nullptr, false);
    BuildManager *manager = window.findChild<BuildManager *>();
    // The manager's signals are emitted by hand in the order of a build that lacks its compiler:
    // first the request for the setup, then the failed end. The end must not overwrite the setup
    // text in the status.
    emit manager->brickToolchainSetupRequired("нет компилятора", "powershell ...");
    emit manager->finished(false, QString(), BuildManager::Brick);
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Настрой компилятор для EV3"));
    // With the setup dialog out of sight the very same failure is reported as an ordinary build
    // error.
    window.findChild<QDialog *>("armToolchainSetupDialog")->hide();
    emit manager->finished(false, QString(), BuildManager::Brick);
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Ошибка сборки"));
}

void CodeCommandsTest::appendOutputLines()
{
    MainWindow window(testServices(), nullptr, false);
    auto *pane = window.findChild<QPlainTextEdit *>("outputPane");
    // Each call begins a new line. The break at the end of "two\n" adds no empty line, while the
    // one inside "three\nfour" is kept.
    window.code().appendOutput("one");
    window.code().appendOutput("two\n");
    window.code().appendOutput("three\nfour");
    QCOMPARE(pane->toPlainText(), QString("one\ntwo\nthree\nfour"));
    // characterCount() includes the closing paragraph mark, so the last position a cursor can take
    // is one less.
    QCOMPARE(pane->textCursor().position(), pane->document()->characterCount() - 1); // at the end
}

void CodeCommandsTest::openSourceTabsAndRefusals()
{
    QTemporaryDir dir;
    // The Cyrillic text checks that the file is read as UTF-8; the editor must show the same
    // characters.
    QVERIFY(writeFile(dir.filePath("p.py"), "print('Привет')\n"));
    const Services services = testServices();
    ScriptedPrompts &prompts = testPrompts(services);
    MainWindow window(services, nullptr, false);
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    QVERIFY(window.code().openSource(dir.filePath("p.py"), QString()));
    // Another spelling of the same path has to lead to the tab that is already open instead of a
    // second one.
    QVERIFY(window.code().openSource(dir.filePath("./p.py"), QString()));
    QCOMPARE(tabs->count(), 1);
    auto *editor = qobject_cast<CodeEditor *>(tabs->widget(0));
    QCOMPARE(editor->language(), QString("python"));
    QCOMPARE(editor->toPlainText(), QString("print('Привет')\n"));
    QCOMPARE(tabs->tabText(0), QString("p.py"));
    QTest::keyClicks(editor, "x");
    QCOMPARE(tabs->tabText(0), QString("p.py *"));
    // Undo returns the document to its unmodified state, so the star has to go without a save.
    editor->undo();
    QCOMPARE(tabs->tabText(0), QString("p.py"));
    // Opened again for a 3D-model robot, the tab becomes a 3D-model tab.
    QVERIFY(window.code().openSource(dir.filePath("p.py"), "T2"));
    QCOMPARE(editor->property("controller3D").toString(), QString("T2"));
    // An ordinary open with an empty controller does not take the mark away again: "T2" stays.
    QVERIFY(window.code().openSource(dir.filePath("p.py"), QString()));
    QCOMPARE(editor->property("controller3D").toString(), QString("T2"));

    // Too large: refused before reading, naming the file.
    const QString big = dir.filePath("big.cpp");
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit, set by resizing so that no content has to be written.
        QVERIFY(file.resize(CodeWorkspace::maxSourceFileSize + 1));
    }
    QVERIFY(!window.code().openSource(big, QString()));
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(prompts.requests().last().title, QString("Файл"));
    QVERIFY(prompts.requests().last().text.contains(big));
    // Missing: the file's error text.
    QVERIFY(!window.code().openSource(dir.filePath("none.cpp"), QString()));
    QCOMPARE(prompts.requests().last().title, QString("Файл"));
    QCOMPARE(tabs->count(), 1);
}

void CodeCommandsTest::closeEditorTabsKeeps3DTabsAndDefersDeletion()
{
    MainWindow window(testServices(), nullptr, false);
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    QPointer<QWidget> code = new CodeEditor;
    QPointer<QWidget> blocks = new QWidget;
    // A tab counts as a 3D tab through this property, so a plain widget is enough here.
    blocks->setProperty("controller3D", "EV3");
    QPointer<QWidget> model = new CodeEditor;
    // Set, but empty. The tab is kept all the same, so the property's presence decides and not its
    // value.
    model->setProperty("controller3D", QString());
    tabs->addTab(code, "a.cpp");
    tabs->addTab(blocks, "b.kvblocks");
    tabs->addTab(model, "c.cpp");
    // With false the tabs carrying the 3D property survive; the later call with true closes those
    // as well.
    window.code().closeEditorTabs(false);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->widget(0), blocks.data());
    QCOMPARE(tabs->widget(1), model.data());
    QVERIFY(code);                     // still alive in this turn of the loop
    QCOMPARE(code->parent(), nullptr); // but out of the window's tree
    QVERIFY(!window.findChildren<CodeEditor *>().contains(qobject_cast<CodeEditor *>(code.data())));
    // The deletion is carried out by the event loop, which this macro keeps running while it
    // waits.
    QTRY_VERIFY_WITH_TIMEOUT(!code, 60000);
    window.code().closeEditorTabs(true);
    QCOMPARE(tabs->count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!blocks && !model, 60000);
}

void CodeCommandsTest::closingAModifiedBlocksTabAsks()
{
    const Services services = testServices();
    ScriptedPrompts &prompts = testPrompts(services);
    // Queued before the question is asked. Answer 2 has to leave the tab open, as the count of 1
    // after the first close request shows.
    prompts.answerChoice(2);
    MainWindow window(services, nullptr, false);
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    auto *blocks = new QWidget;
    // This property is what makes the close ask, as clearing it further down proves: the second
    // request closes the tab without a new question.
    blocks->setProperty("modified3D", true);
    tabs->addTab(blocks, "flow.kvdiagram *");
    // Emitting the signal takes the place of a click on the tab's close button.
    emit tabs->tabCloseRequested(0);
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().first().title, QString("Закрыть файл"));
    QCOMPARE(tabs->count(), 1);
    blocks->setProperty("modified3D", false);
    emit tabs->tabCloseRequested(0);
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(tabs->count(), 0);
}

void CodeCommandsTest::saveProgramTabCopies()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("prog.py"), "a = 1\n"));
    const Services services = testServices();
    ScriptedPrompts &prompts = testPrompts(services);
    MainWindow window(services, nullptr, false);
    QVERIFY(window.code().openSource(dir.filePath("prog.py"), QString()));
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    auto *editor = qobject_cast<CodeEditor *>(tabs->widget(0));
    // The cursor is at the start of the file, so the text becomes "ba = 1".
    QTest::keyClicks(editor, "b");
    // A copy elsewhere, no suffix typed: ".py" is added, the tab stays modified.
    prompts.answerText(dir.filePath("copy"));
    QVERIFY(window.code().saveProgramTab(editor, true));
    QCOMPARE(readFile(dir.filePath("copy.py")), QByteArray("ba = 1\n"));
    QCOMPARE(tabs->tabText(0), QString("prog.py *"));
    QCOMPARE(window.statusBar()->currentMessage(), QString("Программа сохранена"));
    // With a copy path, another suffix and the file itself are refused.
    QString copyPath;
    prompts.answerText(dir.filePath("copy.txt"));
    // Handing in a pointer for the path makes the copy stricter: a different suffix and the
    // program's own file are both refused. After a refusal the string must still be empty, so a
    // caller can rely on it.
    QVERIFY(!window.code().saveProgramTab(editor, true, false, &copyPath));
    QCOMPARE(prompts.requests().last().text, QString("Выбери файл с расширением .py."));
    prompts.answerText(dir.filePath("prog.py"));
    QVERIFY(!window.code().saveProgramTab(editor, true, false, &copyPath));
    QCOMPARE(prompts.requests().last().text, QString("Выбери другое место для копии."));
    QVERIFY(copyPath.isEmpty());
    // Without a copy path, a copy onto itself is an ordinary save.
    prompts.answerText(dir.filePath("prog.py"));
    QVERIFY(window.code().saveProgramTab(editor, true));
    QCOMPARE(tabs->tabText(0), QString("prog.py"));
    // Unlike the copy made elsewhere, saving onto the tab's own file clears the modified state.
    QVERIFY(!editor->isModified());
    // A copy that cannot be written (its folder is a file): the message names it.
    QVERIFY(writeFile(dir.filePath("blocker"), "x"));
    prompts.answerText(dir.filePath("blocker/copy.py"));
    QVERIFY(!window.code().saveProgramTab(editor, true));
    QCOMPARE(prompts.requests().last().title, QString("Сохранение программы"));
    QVERIFY(
        prompts.requests().last().text.startsWith("Не удалось сохранить файл:\n" + dir.filePath("blocker/copy.py")));
    // The failed write must not have touched the file that stands where a folder would be needed.
    QCOMPARE(readFile(dir.filePath("blocker")), QByteArray("x"));
}

void CodeCommandsTest::replaceEditorTextIsOneUndoStep()
{
    MainWindow window(testServices(), nullptr, false);
    CodeEditor editor;
    editor.setSourceText("abcXdef");
    // The texts differ only between positions 3 and 4, where "X" becomes "YY". Positions up to 3
    // stay, later ones move by one: 4 to 5 and 7 to 8, while 2 is unchanged. The selection over
    // "X", 3 to 4, grows to 3 to 5 and covers both new characters.
    const struct
    {
        int anchor, position, newAnchor, newPosition;
    } cases[] = {{4, 4, 5, 5}, {7, 7, 8, 8}, {2, 2, 2, 2}, {3, 4, 3, 5}};
    for (const auto &c : cases) {
        editor.setSourceText("abcXdef");
        QTextCursor cursor(editor.document());
        // The first call sets anchor and position together; the second moves only the position and
        // so creates the selection, or none when the two are equal.
        cursor.setPosition(c.anchor);
        cursor.setPosition(c.position, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        window.code().replaceEditorText(&editor, "abcYYdef");
        QCOMPARE(editor.toPlainText(), QString("abcYYdef"));
        QCOMPARE(editor.textCursor().anchor(), c.newAnchor);
        QCOMPARE(editor.textCursor().position(), c.newPosition);
        // A single undo has to bring back the old text. Had the replacement been made as separate
        // delete and insert steps, "X" would still be missing here.
        editor.undo();
        QCOMPARE(editor.toPlainText(), QString("abcXdef"));
    }
}

void CodeCommandsTest::uploadWithoutProjectUsesThePrivateFolder()
{
    QTemporaryDir dir;
    const QString elf = dir.filePath("built/program.elf");
    // Just the four opening bytes of an ELF file. The literal is split because E is a hexadecimal
    // digit and would otherwise be read as part of the \x escape.
    QVERIFY(writeFile(elf, "\x7f"
                           "ELF"));
    const Services services = testServices();
    ScriptedPrompts &prompts = testPrompts(services);
    MainWindow window(services, nullptr, false);
    auto *link = new ScriptedEv3Link;
    link->connected = true;
    window.deviceLinks().setEv3Link(link);
    QVERIFY(window.code().uploadToEv3(elf, "program"));
    // Nothing lies beside the program yet, so its configuration has to be prepared in the
    // application's own data folder. The source folder is not used for this.
    const QString deploy =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/ev3-upload/.build/deploy";
    QVERIFY(link->uploadedFiles.contains("studio-config.txt"));
    QCOMPARE(link->uploadedFiles.value("studio-config.txt"), deploy + "/studio-config.txt");
    // Going up twice leads from .build/deploy to ev3-upload. The mask 0x0077 picks the read, write
    // and execute bits of group and others, all of which must be off.
    QCOMPARE(QFileInfo(deploy + "/../..").permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(prompts.requests().size(), 0);
    // A folder the build prepared is sent as it is.
    QVERIFY(writeFile(dir.filePath("built/studio-config.txt"), "config\n"));
    QVERIFY(writeFile(dir.filePath("built/beep.wav"), "RIFF"));
    // Three cases in one list: a file that exists, a path leading out of the folder, and a file
    // that is missing. Only the first is sent, and the other two do not make the upload fail.
    QVERIFY(writeFile(dir.filePath("built/studio-assets.json"), "[\"beep.wav\",\"../escape.wav\",\"gone.wav\"]"));
    QVERIFY(window.code().uploadToEv3(elf, "program"));
    // QMap keeps its keys sorted, so the comparison does not depend on the order in which the
    // files were added.
    QCOMPARE(link->uploadedFiles.keys(), (QStringList{"beep.wav", "studio-config.txt"}));
    QCOMPARE(link->uploadedFiles.value("beep.wav"), dir.filePath("built/beep.wav"));
}

void CodeCommandsTest::privateFolderRefusesForeignLinks()
{
    QTemporaryDir dir;
    QString error;
    // The parent folder "own" does not exist either, so the call creates the path on the way. The
    // links made below point at that folder.
    QVERIFY(preparePrivateFolder(dir.filePath("own/ev3-upload"), &error));
    const QFileDevice::Permissions mode = QFileInfo(dir.filePath("own/ev3-upload")).permissions();
    QCOMPARE(mode & 0x0077, QFileDevice::Permissions()); // nothing for group and others
    // The owner must still be able to write, or the folder would be private but of no use for the
    // upload.
    QVERIFY(mode & QFileDevice::WriteOwner);
    // A link the user made is theirs; one owned by root in the path is refused.
    QVERIFY(QFile::link(dir.filePath("own"), dir.filePath("mine")));
    // The same folder reached through the link, which also shows that an existing private folder
    // is accepted again.
    QVERIFY(preparePrivateFolder(dir.filePath("mine/ev3-upload"), &error));
    // A link of another user in the path is refused: /proc/self belongs to
    // root; running as root, a link handed to nobody.
    QString foreign = "/proc/self";
    // Root owns /proc/self, so for a run as root that link would not be foreign and another one
    // has to be made.
    if (getuid() == 0) {
        foreign = dir.filePath("theirs");
        QVERIFY(QFile::link(dir.filePath("own"), foreign));
        // lchown changes the owner of the link itself; chown would follow it and give away the
        // folder "own" instead.
        QCOMPARE(lchown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }
    QVERIFY(!preparePrivateFolder(foreign + "/ev3-upload", &error));
    // The message has to name the offending link, so the user can tell which part of the path was
    // refused.
    QVERIFY(error.contains(foreign));
}

void CodeCommandsTest::connectOpensTheDialogWhenABrickIsConnected()
{
    const Services services = testServices();
    MainWindow window(services, nullptr, false);
    auto *link = new ScriptedEv3Link;
    link->connected = true;
    link->label = "EV3 · Bluetooth · /dev/rfcomm0";
    link->kind = Ev3Link::Bluetooth;
    link->ports = {"/dev/rfcomm0"};
    window.deviceLinks().setEv3Link(link);
    QString current;
    QString transport;
    // Armed before the click: the click does not return until the dialog closes, and the handler
    // is what closes it.
    whenShown("ev3ConnectionDialog", [&](QDialog *dialog) {
        current = dialog->findChild<QLabel *>("ev3CurrentConnection")->text();
        transport = dialog->findChild<QComboBox *>("ev3Transport")->currentData().toString();
        // The values are copied out first, because the dialog's widgets may be gone once it has
        // closed.
        dialog->reject();
    });
    window.findChild<QPushButton *>("codeConnectRobot")->click();
    QCOMPARE(current, QString("Сейчас подключён: EV3 · Bluetooth · /dev/rfcomm0"));
    QCOMPARE(transport, QString("bluetooth"));
    // Not connected: the button tries once in the background, then the dialog
    // lists the bricks that attempt found, without a second scan.
    link->connected = false;
    link->usb = {"/dev/hidraw1", "/dev/hidraw2"};
    // Emptied so that the comparison below covers only the calls caused by the second click.
    link->calls.clear();
    QStringList labels;
    whenShown("ev3ConnectionDialog", [&](QDialog *dialog) {
        auto *picker = dialog->findChild<QComboBox *>("ev3DevicePicker");
        for (int i = 0; i < picker->count(); ++i)
            labels << picker->itemText(i);
        dialog->reject();
    });
    window.findChild<QPushButton *>("codeConnectRobot")->click();
    // One scan serves both the attempt and the dialog. With two bricks found, the attempt opens
    // neither of them: there is no "usb" entry.
    QCOMPARE(link->calls, QStringList{"scan"});
    QCOMPARE(labels, (QStringList{"LEGO EV3 — USB 1", "LEGO EV3 — USB 2"}));
    QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("EV3 не подключён"));
}

void CodeCommandsTest::ev3DialogWritesSettingsOnlyAfterTheBatteryCheck()
{
    const Services services = testServices();
    ScriptedPrompts &prompts = testPrompts(services);
    MainWindow window(services, nullptr, false);
    auto *link = new ScriptedEv3Link;
    link->ports = {};
    // Opening the port will succeed, but the battery check after it will fail.
    link->voltage = -1;
    window.deviceLinks().setEv3Link(link);
    // Makes the dialog start with Bluetooth. As the link lists no ports, the picker is empty, so
    // the connect button is disabled and the hint for typing a name shows.
    QSettings().setValue("ev3/transport", "bluetooth");
    bool okWasDisabled = false;
    QString placeholder;
    whenShown("ev3ConnectionDialog", [&](QDialog *dialog) {
        auto *picker = dialog->findChild<QComboBox *>("ev3DevicePicker");
        auto *ok = dialog->findChild<QPushButton *>("connectEv3Device");
        okWasDisabled = !ok->isEnabled();
        placeholder = picker->lineEdit()->placeholderText();
        // The blanks around the name must be trimmed before use: the link is asked for "com7", and
        // the same text is stored.
        picker->setEditText("  com7 ");
        ok->click(); // the battery check fails: a warning, the dialog stays
        QVERIFY(dialog->isVisible());
        // Changed while the dialog is still open, so the second click repeats the same entry with
        // a battery that now passes.
        link->voltage = 8.1;
        ok->click();
    });
    window.deviceLinks().showEv3ConnectionDialog(nullptr);
    QVERIFY(okWasDisabled);
    QCOMPARE(placeholder, QString("Например, COM5"));
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().first().title, QString("EV3"));
    QCOMPARE(prompts.requests().first().text, QString("Некорректное напряжение батареи EV3."));
    // After the failed check the link is closed again, and the second click connects from the
    // start instead of reusing the first connection.
    QCOMPARE(link->calls, (QStringList{"bluetooth com7", "battery", "close", "bluetooth com7", "battery"}));
    QCOMPARE(QSettings().value("ev3/bluetoothPort").toString(), QString("com7"));
    QVERIFY(outputText(window).contains("Подключение EV3 подтверждено за"));
}

void CodeCommandsTest::ev3DialogKeepsSelectionPerTransport()
{
    MainWindow window(testServices(), nullptr, false);
    auto *link = new ScriptedEv3Link;
    link->usb = {"/dev/hidraw1", "/dev/hidraw2"};
    link->ports = {"/dev/rfcomm0"};
    window.deviceLinks().setEv3Link(link);
    QStringList seen;
    whenShown("ev3ConnectionDialog", [&](QDialog *dialog) {
        auto *picker = dialog->findChild<QComboBox *>("ev3DevicePicker");
        auto *transport = dialog->findChild<QComboBox *>("ev3Transport");
        // Picks the second brick, /dev/hidraw2, so that a refresh falling back to the first entry
        // would show.
        picker->setCurrentIndex(1);
        dialog->findChild<QPushButton *>("refreshEv3Devices")->click();
        seen << selectedEndpoint(picker);
        // Switches to Bluetooth. The picker must now offer that transport's ports, and the hint
        // below it changes along with it.
        transport->setCurrentIndex(1);
        seen << selectedEndpoint(picker) << dialog->findChild<QLabel *>("ev3DiscoveryStatus")->text();
        picker->setEditText(picker->itemText(0)); // the label itself stands for its endpoint
        seen << selectedEndpoint(picker);
        // Back on USB the first brick, /dev/hidraw1, is selected, not the second one chosen before
        // the switch.
        transport->setCurrentIndex(0);
        seen << selectedEndpoint(picker);
        // With no brick left, the refresh has to explain this and disable the connect button,
        // recorded as "0".
        link->usb.clear();
        dialog->findChild<QPushButton *>("refreshEv3Devices")->click();
        seen << dialog->findChild<QLabel *>("ev3DiscoveryStatus")->text()
             << QString::number(dialog->findChild<QPushButton *>("connectEv3Device")->isEnabled());
        dialog->reject();
    });
    window.deviceLinks().showEv3ConnectionDialog(nullptr);
    QCOMPARE(seen,
             (QStringList{"/dev/hidraw2", "/dev/rfcomm0",
                          "Выбери исходящий COM-порт сопряжённого EV3. Если его нет в списке, введи имя порта вручную.",
                          "/dev/rfcomm0", "/dev/hidraw1",
                          "EV3 по USB не найден. Подключи включённый кирпич кабелем и нажми «Обновить».", "0"}));
}

void CodeCommandsTest::toolchainSetupReportsEachReasonOnce()
{
    MainWindow window(testServices(), nullptr, false);
    // The same reason twice with different commands: the output gets one report, a single dialog
    // exists, and its command field follows the later call.
    window.code().showBrickToolchainSetup("нет arm-linux-gnueabi-g++", "команда 1");
    window.code().showBrickToolchainSetup("нет arm-linux-gnueabi-g++", "команда 2");
    const QString report = "Компилятор EV3: нет arm-linux-gnueabi-g++\nОткрыта настройка локальной сборки для EV3.";
    QCOMPARE(outputText(window).count(report), 1);
    auto *dialog = window.findChild<QDialog *>("armToolchainSetupDialog");
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(window.findChildren<QDialog *>("armToolchainSetupDialog").size(), 1);
    QCOMPARE(dialog->findChild<QPlainTextEdit *>("armToolchainCommand")->toPlainText(), QString("команда 2"));
    QVERIFY(!dialog->findChild<QPushButton *>("launchArmToolchainSetup")->isEnabled());
    // Saving the compiler settings clears the reason: reported again.
    whenShown("compilerSettingsDialog", [](QDialog *settings) {
        settings->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    // The click waits until the settings dialog closes, so the handler that presses Save had to be
    // armed before it.
    dialog->findChild<QPushButton *>("openArmCompilerSettings")->click();
    QCOMPARE(dialog->findChild<QLabel *>("armToolchainSetupStatus")->text(),
             QString("После изменения настроек нажми «Проверить и загрузить»."));
    window.code().showBrickToolchainSetup("нет arm-linux-gnueabi-g++", "команда 3");
    QCOMPARE(outputText(window).count(report), 2);
    // Closing deletes it; the next request builds a fresh one.
    QPointer<QDialog> old = dialog;
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
    // The old dialog goes only when the event loop runs. Waiting for it keeps the lookup by name
    // below from finding the old dialog in place of the new one.
    QTRY_VERIFY_WITH_TIMEOUT(!old, 60000);
    window.code().showBrickToolchainSetup("другая причина", "команда 4");
    dialog = window.findChild<QDialog *>("armToolchainSetupDialog");
    // A fresh dialog starts with the initial hint again and not with the text left from the visit
    // to the settings.
    QCOMPARE(dialog->findChild<QLabel *>("armToolchainSetupStatus")->text(),
             QString("На Linux путь к готовому ARM-компилятору задаётся в параметрах компилятора."));
}

void CodeCommandsTest::installationNoticeExistsOnce()
{
    MainWindow window(testServices(), nullptr, false);
    window.code().showInstallationIncomplete("нет заголовка ev3.h");
    window.code().showInstallationIncomplete("нет манифеста");
    QCOMPARE(window.findChildren<QMessageBox *>("installationIncompleteDialog").size(), 1);
    auto *box = window.findChild<QMessageBox *>("installationIncompleteDialog");
    QCOMPARE(box->windowTitle(), QString("Неполная установка Kelvaris"));
    // The open notice keeps its first text; the second reason is found only in the output pane.
    QCOMPARE(box->text(), QString("нет заголовка ev3.h"));
    QVERIFY(outputText(window).contains("нет манифеста"));
}

void CodeCommandsTest::compilerSettingsSaveRules()
{
    MainWindow window(testServices(), nullptr, false);
    // armC is stored along with arm. The two saves below show when it is kept and when it is
    // dropped.
    QSettings().setValue("compiler/arm", "/opt/arm/g++");
    QSettings().setValue("compiler/armC", "/opt/arm/gcc");
    whenShown("compilerSettingsDialog", [](QDialog *dialog) {
        // Flags and a distribution name are no paths, so these fields have no browse button, while
        // the runtime path has one.
        QVERIFY(!dialog->findChild<QWidget *>("compiler/desktopFlags/browse"));
        QVERIFY(!dialog->findChild<QWidget *>("compiler/wslDistro/browse"));
        QVERIFY(dialog->findChild<QWidget *>("runtime/path/browse"));
        // The blanks at both ends are trimmed on saving, the one between the flags is kept.
        dialog->findChild<QLineEdit *>("compiler/desktopFlags")->setText("  -DX=1 -O0  ");
        // A cleared field is stored as an empty value and not removed, which the checks below tell
        // apart with contains().
        dialog->findChild<QLineEdit *>("compiler/cmake")->clear();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    window.code().showCompilerSettings();
    QSettings settings;
    QCOMPARE(settings.value("compiler/desktopFlags").toString(), QString("-DX=1 -O0"));
    QVERIFY(settings.contains("compiler/cmake"));
    QCOMPARE(settings.value("compiler/cmake").toString(), QString());
    QCOMPARE(settings.value("compiler/armC").toString(), QString("/opt/arm/gcc")); // arm unchanged
    QCOMPARE(settings.value("compiler/advancedCustom").toBool(), false);
    whenShown("compilerSettingsDialog", [](QDialog *dialog) {
        dialog->findChild<QGroupBox *>("compilerAdvancedCustom")->setChecked(true);
        // A new C++ compiler makes the remembered C compiler wrong, so saving has to remove
        // compiler/armC. The first save left arm as it was and kept it.
        dialog->findChild<QLineEdit *>("compiler/arm")->setText("/opt/other/g++");
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    window.code().showCompilerSettings();
    QVERIFY(!QSettings().contains("compiler/armC"));
    QCOMPARE(QSettings().value("compiler/advancedCustom").toBool(), true);
    // Cancel writes nothing.
    whenShown("compilerSettingsDialog", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>("compiler/arm")->setText("/changed");
        dialog->reject();
    });
    window.code().showCompilerSettings();
    QCOMPARE(QSettings().value("compiler/arm").toString(), QString("/opt/other/g++"));
}

void CodeCommandsTest::commandTreeInsertsSnippets()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("p.cpp"), "int main()\n{\n}\n"));
    MainWindow window(testServices(), nullptr, false);
    QVERIFY(window.code().openSource(dir.filePath("p.cpp"), QString()));
    auto *editor = qobject_cast<CodeEditor *>(window.findChild<QTabWidget *>("editorTabs")->currentWidget());
    QTreeWidgetItem item;
    item.setData(0, Qt::UserRole, "ql:motor");
    // The snippet holds a backslash and an n where the line break goes, hence the double
    // backslash. Each placeholder is replaced by its default text: ${1:speed} becomes speed.
    item.setData(0, Qt::UserRole + 2, QJsonObject{{"snippet", "motor(${1:speed});\\nwait(${2:value});"}});
    QTextCursor cursor = editor->textCursor();
    // "int main()" has ten characters and the line break is the eleventh, so position 11 is just
    // before the brace on the second line.
    cursor.setPosition(11);
    editor->setTextCursor(cursor);
    window.code().insertCommandItem(&item, 1); // other columns insert nothing
    QCOMPARE(editor->toPlainText(), QString("int main()\n{\n}\n"));
    window.code().insertCommandItem(&item, 0);
    QCOMPARE(editor->toPlainText(), QString("int main()\nmotor(speed);\nwait(value);{\n}\n"));
    // One undo has to remove both inserted lines.
    editor->undo();
    QCOMPARE(editor->toPlainText(), QString("int main()\n{\n}\n"));
    // With no device configured, the flag must stop the insertion: the status bar says why and the
    // text stays as it was.
    item.setData(0, Qt::UserRole + 2, QJsonObject{{"snippet", "x"}, {"requiresVexConfiguration", true}});
    window.code().insertCommandItem(&item, 0);
    QCOMPARE(window.statusBar()->currentMessage(), QString("Сначала настрой устройство в «Устройства и порты»."));
    QCOMPARE(editor->toPlainText(), QString("int main()\n{\n}\n"));
}

// In a Python program the snippet's later lines take the indentation of
// the cursor's line, and the whole insertion is one undo step.
void CodeCommandsTest::pythonSnippetTakesTheLineIndent()
{
    QTemporaryDir dir;
    const QByteArray program = "while True:\n    \n";
    QVERIFY(writeFile(dir.filePath("p.py"), program));
    MainWindow window(testServices(), nullptr, false);
    QVERIFY(window.code().openSource(dir.filePath("p.py"), QString()));
    auto *editor = qobject_cast<CodeEditor *>(window.findChild<QTabWidget *>("editorTabs")->currentWidget());
    QCOMPARE(editor->language(), QString("python"));
    QTreeWidgetItem item;
    // Same layout as in the tree: the command's id under UserRole and its description two roles
    // further.
    item.setData(0, Qt::UserRole, "ql:drive");
    item.setData(0, Qt::UserRole + 2, QJsonObject{{"snippet", "left(${1:50})\\nright(${2:50})"}});
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(16); // after the four blanks of line 2
    editor->setTextCursor(cursor);
    window.code().insertCommandItem(&item, 0);
    // The first line continues after the blanks already there; the second gets four of its own,
    // without which the block would break off in Python.
    QCOMPARE(editor->toPlainText(), QString("while True:\n    left(50)\n    right(50)\n"));
    editor->undo();
    QCOMPARE(editor->toPlainText(), QString(program));
}

void CodeCommandsTest::modelProgramsOpenByLanguage()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.py"), "print(1)\n"));
    QVERIFY(writeFile(dir.filePath("b.cpp"), "int main() {}\n"));
    MainWindow window(testServices(), nullptr, false);
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    window.code().openModelProgram(dir.filePath("b.cpp"), "SPIKE", "2", false, QJsonObject());
    QCOMPARE(tabs->count(), 0); // C++ does not suit a SPIKE hub
    // The empty controller would be acceptable for Python; the relative path alone is the reason
    // to drop this request.
    window.code().openModelProgram("a.py", QString(), "2", false, QJsonObject());
    QCOMPARE(tabs->count(), 0); // relative paths are dropped
    // For a Python program without a controller the tab is expected to be marked "T2". The robot's
    // id and the water flag are kept on the tab as well.
    window.code().openModelProgram(dir.filePath("a.py"), QString(), "2", true, QJsonObject());
    if (tabs->count() == 0)
        QSKIP("the 3D water scene is not installed here");
    QCOMPARE(tabs->currentWidget()->property("controller3D").toString(), QString("T2"));
    QCOMPARE(tabs->currentWidget()->property("robot3D").toString(), QString("2"));
    QCOMPARE(tabs->currentWidget()->property("water3D").toBool(), true);
}

// The controller a 3D-model robot's text program opens for, and the
// languages each controller takes; a request without a water value takes
// the 3D page's mode; a plain tab of the file becomes the robot's tab.
void CodeCommandsTest::modelProgramControllers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("opened"); // the tab's "controller3D", empty when dropped
    QTest::newRow("Python, no controller") << "a.py"
                                           << ""
                                           << "T2";
    QTest::newRow("NXC, no controller") << "a.nxc"
                                        << ""
                                        << "NXT";
    QTest::newRow("C++, no controller") << "a.cpp"
                                        << ""
                                        << "EV3";
    QTest::newRow("C++ for SPIKE") << "a.cpp"
                                   << "SPIKE"
                                   << "";
    QTest::newRow("Python for IQ1") << "a.py"
                                    << "IQ1"
                                    << "";
    QTest::newRow("Python for IQ2") << "a.py"
                                    << "IQ2"
                                    << "IQ2";
}

void CodeCommandsTest::modelProgramControllers()
{
    QFETCH(QString, file);
    QFETCH(QString, controller);
    QFETCH(QString, opened);
    QTemporaryDir dir;
    // The content does not matter here, as the suffix of the name gives the language.
    QVERIFY(writeFile(dir.filePath(file), "\n"));
    // The VEX IQ part of the installation is there.
    const QString vexMarker = home.filePath(componentMarkerFile(ComponentVexIq));
    QVERIFY(writeFile(vexMarker, ""));
    MainWindow window(testServices(), nullptr, false);
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    QVERIFY(window.code().openSource(dir.filePath(file), QString())); // a plain tab first
    // A plain tab has no such property at all, so what is found afterwards was set by the request
    // below.
    QVERIFY(!tabs->currentWidget()->property("controller3D").isValid());
    // The null value stands for a request that says nothing about water, so the tab has to take
    // over the mode of the 3D page.
    window.code().openModelProgram(dir.filePath(file), controller, "robot-7", QJsonValue(), QJsonObject());
    QCOMPARE(tabs->count(), 1);
    QWidget *tab = tabs->currentWidget();
    // A dropped request leaves the plain tab in place, which is why the count is 1 in each row.
    // The missing property then reads as an empty string and matches the empty expectation.
    QCOMPARE(tab->property("controller3D").toString(), opened);
    QCOMPARE(tab->property("robot3D").toString(), opened.isEmpty() ? QString() : QString("robot-7"));
    if (!opened.isEmpty())
        QCOMPARE(tab->property("water3D").toBool(), window.findChild<Simulation3DPage *>()->isWaterMode());
    // The home folder outlives this row, and a marker left there would make the component count as
    // installed in the tests that follow.
    QFile::remove(vexMarker);
}

// A flowchart asked for by a 3D-model robot opens as that robot's 3D tab.
void CodeCommandsTest::modelFlowchartOpensInItsThreeDForm()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("line.kvdiagram");
    // Starts from a valid default flowchart for the same controller, so the file can be opened
    // like one saved by the editor.
    QVERIFY(writeFile(path, QJsonDocument(BlocksEditor::defaultDiagram("EV3", QString())).toJson()));
    MainWindow window(testServices(), nullptr, false);
    auto *tabs = window.findChild<QTabWidget *>("editorTabs");
    window.code().openModelProgram(path, "EV3", "robot-3", true, QJsonObject());
    QCOMPARE(tabs->count(), 1);
    QWidget *tab = tabs->currentWidget();
    // The cast gives null for a text editor, so this proves that the flowchart opened in the
    // blocks editor.
    QVERIFY(qobject_cast<BlocksEditor *>(tab));
    QVERIFY(tab->property("scene3D").toBool());
    QCOMPARE(tab->property("controller3D").toString(), QString("EV3"));
    QCOMPARE(tab->property("robot3D").toString(), QString("robot-3"));
    QVERIFY(tab->property("water3D").toBool());
}

void CodeCommandsTest::projectResourcesNeedAProject()
{
    const Services services = testServices();
    ScriptedPrompts &prompts = testPrompts(services);
    MainWindow window(services, nullptr, false);
    // No project was opened in this window, so the command must stop at one message before it asks
    // for any files.
    window.code().addProjectResources();
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().first().title, QString("Ресурсы"));
    QCOMPARE(prompts.requests().first().text, QString("Сначала создай или открой проект."));
}

QTEST_MAIN(CodeCommandsTest)
#include "tst_CodeCommands.moc"
