// The window's Quelta and SPIKE commands and its memory cells, on the real
// window offscreen: the links are the window's own, their bridges the
// installation's under python3, the devices the stand-ins on a pseudo
// terminal, and boxes are answered through the prompt interface.
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "connections/MemoryGrid.h"
#include "connections/ProgramMemoryPanel.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"
#include "devices/QueltaPresets.h"
#include "mainwindow/AddRobot.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "world/World.h"

#include "../connections/StandIns.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Opens the window's state accessors to the tests. project() here returns the project's state and
// hides the base function of the same name, so tests that need the project object itself must
// write w->MainWindow::project().
class DeviceProbe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    ShellState &shell() { return shellState(); }
    ProjectState &project() { return MainWindow::project().state(); }
    RunState &run() { return run2D().state(); }
    // Dereferences the link pointer without a check, as spike() does too; linksMadeWithTheWindow()
    // is the test that verifies both pointers are set once the window is built.
    QueltaConnection &quelta() { return *deviceLinks().state().queltaConnection; }
    SpikeConnection &spike() { return *deviceLinks().state().spikeConnection; }
    QString output() const
    {
        // The pane is looked up by object name on every call. A missing pane reads as empty text,
        // so a test expecting some text fails instead of crashing.
        auto *pane = findChild<QPlainTextEdit *>(QStringLiteral("outputPane"));
        return pane ? pane->toPlainText() : QString();
    }
    // The lasting label of the shell, a different text from barText(), which is the status bar's
    // temporary message. A result may change one and leave the other, so the tests compare them
    // separately.
    QString statusText() const { return shellState().statusLabel->text(); }
    QString barText() { return statusBar()->currentMessage(); }

    // One robot per record on an empty field; the first becomes current.
    void placeRobots(const QJsonArray &robots)
    {
        // The built-in scene supplies the rest of the record and just its robots are replaced. The
        // array must not be empty, because its first element is read below; a record without an
        // "id" would count as robot 0.
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        scene.insert(QStringLiteral("robots"), robots);
        QString error;
        shellState().world->loadScene(scene, &error);
        // QVERIFY2 leaves this helper alone: the test is marked failed, but the calling test
        // function runs on. The macro also needs a function returning void, which is why no error
        // is handed back.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        projectState().activeRobotId = robots.first().toObject().value("id").toInt();
        // Comes after activeRobotId is set, so that the selector is rebuilt for the same robot the
        // project state names.
        run2D().refreshRobotSelector(projectState().activeRobotId);
    }
};

// Writes bytes under the temp folder and returns the full path, or an empty string if the file
// can't be opened. An existing file of that name is truncated, so a second call replaces its text;
// the data is flushed when the QFile goes out of scope on return.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

// Builds a play request for tests that put the window into the waiting state by hand. The source
// is carried in the request, and callers also pass paths at which they write no file. The connect
// action is left at its default; awaitedOperation() sets it.
QueltaSendRequest playRequest(const QString &path)
{
    QueltaSendRequest r;
    r.path = path;
    r.source = "print('go')\n";
    r.controller = "T2";
    r.play = true;
    return r;
}

} // namespace

// Qt Test calls the private slots in the order declared, with init() and cleanup() around each
// test and each data row. Window, services and settings are fresh every time, while the temp
// folder lasts for the whole run, so a test must write the files it relies on rather than trust
// what an earlier one left.
class DeviceLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linksMadeWithTheWindow();
    void queltaRunOverOpenLink();
    void queltaConnectBox();
    void firmwareWithoutLink();
    void queltaRunRefusals_data();
    void queltaRunRefusals();
    void stopCancelsWaitingPlay();
    void awaitedOperation_data();
    void awaitedOperation();
    void spikeResults_data();
    void spikeResults();
    void spikeStartOnHub();
    void spikePlayOnHub();
    void webPagesAskTheLinks_data();
    void webPagesAskTheLinks();
    void memoryPanel();
    void memoryPanelWithoutProgram();
    void memoryPanelFromTheLinksMenu();
    void robotMemoryTab();

private:
    // A T2 robot (id 1) running a Python program of the temp folder.
    QString placeQueltaRobot();

    QTemporaryDir dir;
    // Declared before the window, so that it also outlives it when the members are destroyed in
    // reverse order.
    Services services;
    std::unique_ptr<DeviceProbe> w;
    // Not owned through this pointer. init() fetches it again after replacing services, so a value
    // kept from an earlier test must not be used.
    ScriptedPrompts *prompts = nullptr;
};

void DeviceLinksTest::initTestCase()
{
    // Test mode moves the QStandardPaths locations away from the user's real ones, and the process
    // id in the application name gives this run its own QSettings store. Two runs side by side
    // don't overwrite each other, and the clear() in init() empties a store that belongs to the
    // test. It must happen before the first QSettings is made.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(QStringLiteral("tst_DeviceLinks-%1").arg(QCoreApplication::applicationPid()));
}

// The order matters: settings are written before the window is built, so they are in place for
// anything it reads then, and the prompts are cleared last, so that the request counts in the
// tests start at zero even if construction asked something.
void DeviceLinksTest::init()
{
    QSettings settings;
    settings.clear();
    settings.setValue("tools/python", "/usr/bin/python3");
    settings.setValue("spike/transport", "usb");
    // The slot that the hub tests expect back, in the stored name "5-drive.py" and in the text
    // "ячейка 5".
    settings.setValue("spike/primeSlot", 5);
    services = testServices();
    prompts = &testPrompts(services);
    w = std::make_unique<DeviceProbe>(services, nullptr, false);
    prompts->clear();
}

void DeviceLinksTest::cleanup()
{
    // The window goes before the next init() assigns new services, so no window is alive while the
    // set it was built with is replaced.
    w.reset();
}

QString DeviceLinksTest::placeQueltaRobot()
{
    // Rewritten on each call, so a broken or removed drive.py from an earlier row is good again.
    // The 1 in the robot record and the key 1 in programPaths must agree, since the program is
    // assigned by robot id.
    const QString path = writeFile(dir, "drive.py", "print('go')\n");
    w->placeRobots({createQueltaRobot("T2", "t2-standard", 1)});
    w->project().programPaths.insert(1, path);
    return path;
}

void DeviceLinksTest::linksMadeWithTheWindow()
{
    QVERIFY(w->deviceLinks().state().queltaConnection);
    QVERIFY(w->deviceLinks().state().spikeConnection);
    QVERIFY(w->shell().pythonRunner);
    // Being children of the window, the links are deleted with it when cleanup() resets it.
    QCOMPARE(w->deviceLinks().state().queltaConnection->parent(), w.get());
    QCOMPARE(w->deviceLinks().state().spikeConnection->parent(), w.get());
    // The links' texts reach the output pane.
    emit w->quelta().output("bridge line");
    emit w->spike().output("hub line");
    QVERIFY(w->output().contains("bridge line"));
    QVERIFY(w->output().contains("hub line"));
    emit w->quelta().errorOccurred("Порт занят.");
    QVERIFY(w->output().contains("Порт занят."));
    QCOMPARE(w->barText(), QStringLiteral("Порт занят."));
}

void DeviceLinksTest::queltaRunOverOpenLink()
{
    QueltaController controller;
    const QString path = placeQueltaRobot();
    QVERIFY(connectQuelta(w->quelta(), QueltaConnection::USBSerial, controller.port()));
    QCOMPARE(w->statusText(), QStringLiteral("Quelta подключён: QUELTA T2"));

    // A play over the open USB debug link goes without a dialog.
    QSignalSpy finished(&w->quelta(), &QueltaConnection::operationFinished);
    w->deviceLinks().runQueltaProgram();
    // Checked before the event loop runs: with the link open the play is handed over at once and
    // isn't parked as a waiting request.
    QVERIFY(!w->deviceLinks().state().pendingQueltaUpload.isPending());
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("play"));
    QVERIFY(finished.last().at(1).toBool());
    QVERIFY(controller.commands().contains("play"));
    QCOMPARE(prompts->requests().size(), 0);
    Q_UNUSED(path);

    // Stop with nothing waiting stops the controller's program.
    w->deviceLinks().stopQueltaProgram();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("stop"));
    QVERIFY(controller.commands().contains("stop"));
}

void DeviceLinksTest::queltaConnectBox()
{
    QueltaController controller;
    QVERIFY(connectQuelta(w->quelta(), QueltaConnection::USBSerial, controller.port()));
    // Connect with the link open and nothing to send: the box, with the
    // firmware button over USB debug; "Отключить" closes the link.
    prompts->answerChoice(1);
    w->deviceLinks().showQueltaConnectionDialog(false);
    QCOMPARE(prompts->requests().size(), 1);
    QCOMPARE(prompts->requests().at(0).text, QStringLiteral("Отладка по USB · QUELTA T2"));
    QCOMPARE(prompts->requests().at(0).choices,
             (QStringList{"Способы подключения…", "Отключить", "Обновление прошивки…", "Закрыть"}));
    // Closing the link is asynchronous, so the state is polled for up to 20 seconds; the label is
    // compared after that.
    QTRY_VERIFY_WITH_TIMEOUT(!w->quelta().isConnected(), 20000);
    QCOMPARE(w->statusText(), QStringLiteral("Quelta отключён"));
    QVERIFY(!w->deviceLinks().state().queltaDialogOpen);
}

void DeviceLinksTest::firmwareWithoutLink()
{
    // No link: the firmware command opens the connection dialog first.
    QString name;
    // Set up before the command, which blocks while the dialog is open; reject() is what lets it
    // return. The name is compared afterwards, so if no dialog came it is still empty and the
    // comparison fails.
    whenModalShown([&](QDialog *d) {
        name = d->objectName();
        QVERIFY(w->deviceLinks().state().queltaDialogOpen);
        d->reject();
    });
    w->deviceLinks().checkQueltaFirmware();
    QCOMPARE(name, QStringLiteral("qlConnectionDialog"));
    QVERIFY(!w->deviceLinks().state().queltaDialogOpen);
}

// The setup word picks the branch in queltaRunRefusals(). The status is compared exactly with the
// bar's message, whereas the output is a fragment the pane must contain; an empty output means the
// pane must be blank.
void DeviceLinksTest::queltaRunRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("output");
    QTest::newRow("a request waits") << "pending"
                                     << "Дождись завершения текущей команды QUELTA."
                                     << "";
    QTest::newRow("the dialog is open") << "dialog"
                                        << "Дождись завершения текущей команды QUELTA."
                                        << "";
    QTest::newRow("program of another controller")
        << "foreign"
        << ""
        << "Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа "
           "сохранена.";
    QTest::newRow("syntax error") << "syntax"
                                  << ""
                                  << "Синтаксическая ошибка";
    QTest::newRow("missing file") << "missing"
                                  << ""
                                  << "No such file";
}

void DeviceLinksTest::queltaRunRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, status);
    QFETCH(QString, output);
    const QString path = placeQueltaRobot();
    // Each case spoils one thing after placeQueltaRobot() has made everything valid, so the
    // refusal can be traced to that one change. Doing it earlier would let the helper overwrite
    // the broken or removed file.
    if (setup == "pending")
        w->deviceLinks().state().pendingQueltaUpload = playRequest(path);
    else if (setup == "dialog")
        w->deviceLinks().state().queltaDialogOpen = true;
    else if (setup == "foreign")
        w->MainWindow::project().setProgramController(path, "EV3");
    else if (setup == "syntax")
        writeFile(dir, "drive.py", "def broken(:\n");
    else if (setup == "missing")
        QFile::remove(path);
    // A snapshot taken after the setup. In the "pending" row it holds the path of drive.py, which
    // must still be waiting after the refused run; in the other rows the path is empty and must
    // stay so.
    const QueltaSendRequest before = w->deviceLinks().state().pendingQueltaUpload;

    w->deviceLinks().runQueltaProgram();
    QCOMPARE(w->barText(), status);
    if (output.isEmpty())
        QVERIFY(w->output().trimmed().isEmpty());
    else
        QVERIFY2(w->output().contains(output), qPrintable(w->output()));
    // Nothing new waits for the link, and no dialog or box came.
    QCOMPARE(w->deviceLinks().state().pendingQueltaUpload.path, before.path);
    QCOMPARE(prompts->requests().size(), 0);
    if (setup == "syntax")
        writeFile(dir, "drive.py", "print('go')\n");
}

void DeviceLinksTest::stopCancelsWaitingPlay()
{
    // No link is open in this test, so the request exists just in the window's state. Stop drops
    // it and says so in the bar, with no controller involved.
    w->deviceLinks().state().pendingQueltaUpload = playRequest("/work/p/drive.py");
    w->deviceLinks().stopQueltaProgram();
    QVERIFY(!w->deviceLinks().state().pendingQueltaUpload.isPending());
    QCOMPARE(w->barText(), QStringLiteral("Запуск программы отменён."));
}

void DeviceLinksTest::awaitedOperation_data()
{
    // The window always awaits "reconnect" in this test. A result with that name settles the
    // request: success leads to a delivery attempt, failure drops it without a bar message. With
    // "connect" or "scan" the names differ, so the request stays whatever the outcome.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("stillPending");
    QTest::addColumn<QString>("status");
    // A delivery over the closed link says so; that shows it was attempted.
    QTest::newRow("awaited succeeds") << "reconnect" << true << false
                                      << "Контроллер отключился. Повтори отправку программы.";
    QTest::newRow("awaited fails") << "reconnect" << false << false << "";
    QTest::newRow("another succeeds") << "connect" << true << true << "";
    QTest::newRow("another fails") << "scan" << false << true << "";
}

void DeviceLinksTest::awaitedOperation()
{
    QFETCH(QString, operation);
    QFETCH(bool, ok);
    QFETCH(bool, stillPending);
    QFETCH(QString, status);
    QueltaSendRequest request = playRequest("/work/p/drive.py");
    request.connectAction = "reconnect";
    // Request and awaited operation are set together, as a play waiting for a reconnect; the
    // signal emitted below then takes the place of the bridge's answer.
    w->deviceLinks().state().pendingQueltaUpload = request;
    w->deviceLinks().state().awaitedQueltaOperation = "reconnect";

    emit w->quelta().operationFinished(operation, ok);
    // For a foreign operation both the request and the awaited name must survive. The row ends
    // here, so its status column isn't compared.
    if (stillPending) {
        QVERIFY(w->deviceLinks().state().pendingQueltaUpload.isPending());
        QCOMPARE(w->deviceLinks().state().awaitedQueltaOperation, QStringLiteral("reconnect"));
        return;
    }
    // A settled request need not be gone as soon as the signal returns, so this keeps the event
    // loop running for up to 60 seconds before the bar is read.
    QTRY_VERIFY_WITH_TIMEOUT(!w->deviceLinks().state().pendingQueltaUpload.isPending(), 60000);
    QCOMPARE(w->barText(), status);
}

void DeviceLinksTest::spikeResults_data()
{
    // "Готово" in the label column is the text spikeResults() puts there first, so it means the
    // label is left alone. A result with slot 3 reads "ячейка 3", one without a slot "память
    // хаба". A failed upload shows its error in the bar and the pane, a failed scan in neither,
    // and of these rows just the successful upload raises the toast.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("toast");
    QTest::newRow("play in a slot") << "play"
                                    << "" << QJsonObject{{"name", "drive.py"}, {"slot", 3}}
                                    << "SPIKE принял команду запуска «drive.py» (ячейка 3)"
                                    << "SPIKE принял команду запуска «drive.py» (ячейка 3)"
                                    << "" << false;
    QTest::newRow("upload to the hub") << "upload"
                                       << "" << QJsonObject{{"name", "drive.py"}}
                                       << "SPIKE подтвердил передачу «drive.py» (память хаба)"
                                       << "SPIKE подтвердил передачу «drive.py» (память хаба)"
                                       << "" << true;
    QTest::newRow("stop") << "stop"
                          << "" << QJsonObject() << "SPIKE остановлен"
                          << ""
                          << "" << false;
    QTest::newRow("upload failed") << "upload"
                                   << "Хаб не ответил." << QJsonObject() << "Готово"
                                   << "Хаб не ответил."
                                   << "Хаб не ответил." << false;
    QTest::newRow("scan failed") << "scan"
                                 << "Нет Bluetooth." << QJsonObject() << "Готово"
                                 << ""
                                 << "" << false;
    QTest::newRow("disconnect") << "disconnect"
                                << "" << QJsonObject() << "Готово"
                                << ""
                                << "" << false;
}

void DeviceLinksTest::spikeResults()
{
    QFETCH(QString, action);
    QFETCH(QString, error);
    QFETCH(QJsonObject, result);
    QFETCH(QString, label);
    QFETCH(QString, bar);
    QFETCH(QString, output);
    QFETCH(bool, toast);
    // A known text beforehand makes an untouched label distinguishable from one that was set.
    w->shell().statusLabel->setText("Готово");
    emit w->spike().finished(action, error, result);
    QCOMPARE(w->statusText(), label);
    QCOMPARE(w->barText(), bar);
    QCOMPARE(w->output().trimmed(), output);
    auto *shown = w->findChild<QLabel *>("programUploadedToast");
    // A label that doesn't exist and one that is hidden both count as no toast. isHidden() asks
    // about the label itself; isVisible() would also require the window around it to be on screen,
    // and the test never shows it.
    QCOMPARE(shown != nullptr && !shown->isHidden(), toast);
}

void DeviceLinksTest::spikeStartOnHub()
{
    SpikeHub hub;
    QVERIFY(runSpike(w->spike(), "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    // The records as the new-robot choice stores them: "Essential" and
    // "Prime", while the hub says "prime".
    QJsonObject robot = newFieldRobot(Controller::Spike, "standard", "pybricks-essential", 0);
    robot.insert("id", 0);
    QCOMPARE(robot.value("spikeModel").toString(), QStringLiteral("Essential"));
    w->placeRobots({robot});

    // The current robot's model is not the hub's: refused.
    w->deviceLinks().startSpikeProgram(dir.filePath("drive.py"), "print('x')\n", false);
    QCOMPARE(w->barText(), QStringLiteral("В настройках программы выбран SPIKE Essential."));
    // An idle link shows that the refusal came before anything was sent to the hub.
    QVERIFY(!w->spike().isBusy());

    robot = newFieldRobot(Controller::Spike, "standard", "lego-prime", 0);
    robot.insert("id", 0);
    QCOMPARE(robot.value("spikeModel").toString(), QStringLiteral("Prime"));
    QCOMPARE(robot.value("spikeFirmware").toString(), QStringLiteral("lego"));
    w->placeRobots({robot});
    // Made after the connect and the refused start, so entry 0 is the result of this upload. With
    // "Prime" in the record and "prime" from the hub, the start is accepted although the case
    // differs; the last argument, false, asks for an upload without a play.
    QSignalSpy finished(&w->spike(), &SpikeConnection::finished);
    w->deviceLinks().startSpikeProgram(dir.filePath("drive.py"), "print('x')\n", false);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("upload"));
    // LEGO firmware: the stored slot, and the result reaches the window.
    QVERIFY(QFileInfo::exists(hub.store() + "/5-drive.py"));
    QCOMPARE(w->statusText(), QStringLiteral("SPIKE подтвердил передачу «drive.py» (ячейка 5)"));
}

void DeviceLinksTest::spikePlayOnHub()
{
    SpikeHub hub;
    QVERIFY(runSpike(w->spike(), "connect", {{"address", hub.port()}, {"transport", "usb"}}));
    QJsonObject robot = newFieldRobot(Controller::Spike, "standard", QString(), 0);
    robot.insert("id", 0);
    w->placeRobots({robot});
    const QString path = writeFile(dir, "spin.py", "print('spin')\n");
    // Key 0 matches the robot's id set above, so spin.py becomes the program of the current robot.
    w->project().programPaths.insert(0, path);

    // A program meant for another controller is not played.
    w->MainWindow::project().setProgramController(path, "EV3");
    w->deviceLinks().playSpikeProgram();
    QCOMPARE(w->output().trimmed(), QStringLiteral("Выбери совместимую программу SPIKE."));
    QVERIFY(!w->spike().isBusy());

    // The shown program is checked and played on the hub.
    w->MainWindow::project().setProgramController(path, "SPIKE");
    QVERIFY(w->code().openSource(path, "SPIKE"));
    QSignalSpy finished(&w->spike(), &SpikeConnection::finished);
    w->deviceLinks().playSpikeProgram();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("play"));
    QCOMPARE(w->statusText(), QStringLiteral("SPIKE принял команду запуска «spin.py» (ячейка 5)"));
    QCOMPARE(prompts->requests().size(), 0);

    // A program that does not pass the check: a "SPIKE" box with the reason.
    writeFile(dir, "spin.py", "def broken(:\n");
    w->deviceLinks().playSpikeProgram();
    QCOMPARE(prompts->requests().size(), 1);
    QCOMPARE(prompts->requests().at(0).title, QStringLiteral("SPIKE"));
    QVERIFY(prompts->requests().at(0).text.contains("Синтаксическая ошибка"));
}

void DeviceLinksTest::webPagesAskTheLinks_data()
{
    // The texts are the same refusals that a direct run or play gives, so a match shows that the
    // page's signal ends in the same command.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("output");
    QTest::newRow("Quelta run") << "quelta"
                                << "Программа предназначена для другого контроллера. Назначь совместимую программу. "
                                   "Исходная программа сохранена.";
    QTest::newRow("SPIKE play") << "spike"
                                << "Выбери совместимую программу SPIKE.";
}

// A blocks page's Start reaches the window's links, which refuse a program
// meant for another controller.
void DeviceLinksTest::webPagesAskTheLinks()
{
    QFETCH(QString, request);
    QFETCH(QString, output);
    QString path;
    if (request == "quelta") {
        path = placeQueltaRobot();
    } else {
        QJsonObject robot = newFieldRobot(Controller::Spike, "standard", QString(), 0);
        robot.insert("id", 0);
        w->placeRobots({robot});
        path = writeFile(dir, "spin.py", "print('spin')\n");
        w->project().programPaths.insert(0, path);
    }
    w->MainWindow::project().setProgramController(path, "EV3");

    // The refusal must be in the pane as soon as the signal returns; nothing here runs the event
    // loop.
    if (request == "quelta")
        emit w->blocks().queltaRunRequested();
    else
        emit w->blocks().spikePlayRequested();
    QVERIFY2(w->output().contains(output), qPrintable(w->output()));
    QCOMPARE(prompts->requests().size(), 0);
}

void DeviceLinksTest::memoryPanel()
{
    const QString path = writeFile(dir, "cells.py", "print(1)\n");
    QVERIFY(w->code().openSource(path, "T2"));
    QCOMPARE(w->MainWindow::project().editorProgramPath(), path);
    // Cells are an object inside an array, with the cell number as a string key: {"2", 7} means
    // that cell 2 holds 7.
    w->MainWindow::project().setProgramMemoryCells(path, QJsonArray{QJsonObject{{"2", 7}}}, true);

    // Proves that the dialog handler ran. Without it, a panel that never opened would skip every
    // check inside the handler and the test would still pass.
    bool shown = false;
    whenModalShown([&](QDialog *d) {
        shown = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Ячейки памяти · cells.py"));
        auto *panel = dynamic_cast<ProgramMemoryPanel *>(d);
        QVERIFY(panel);
        MemoryGrid *grid = panel->programGrid();
        QCOMPARE(grid->cellMap(), (QJsonObject{{"2", 7}}));
        // Cell 1 typed in the grid is stored for the program at once.
        auto *first = grid->findChildren<QLineEdit *>().first();
        // setText() alone doesn't finish an edit; the Return key does, and the value is then
        // stored. The comma is read as a decimal point, so "12,5" becomes 12.5 in cell 1, while
        // cell 2 keeps its 7.
        first->setText("12,5");
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(w->MainWindow::project().programMemoryCells(path, {QJsonObject()}).first().toObject(),
                 (QJsonObject{{"1", 12.5}, {"2", 7}}));
        auto *box = d->findChild<QDialogButtonBox *>();
        // Closes the panel by its own button, which lets the blocked configureProgramMemory() call
        // return.
        QTest::mouseClick(box->button(QDialogButtonBox::Close), Qt::LeftButton);
    });
    w->code().configureProgramMemory();
    QVERIFY(shown);
    QVERIFY(!QApplication::activeModalWidget());
}

void DeviceLinksTest::memoryPanelWithoutProgram()
{
    // No program shown in the code page: no panel. A panel that came is
    // closed and counted.
    bool shown = false;
    QObject check; // the check goes with this test, not into the next one's dialogs
    // The timer can fire just from an event loop, and a modal panel would run one. If no panel
    // opens, the call returns at once, the timer hasn't fired, and the end of the check object
    // cancels it.
    QTimer::singleShot(0, &check, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = true;
            d->reject();
        }
    });
    w->code().configureProgramMemory();
    QVERIFY(!shown);
}

// The links' "Память QUELTA…" with a program on show opens the code page's
// panel of that program's cells.
void DeviceLinksTest::memoryPanelFromTheLinksMenu()
{
    const QString path = writeFile(dir, "cells.py", "print(1)\n");
    QVERIFY(w->code().openSource(path, "T2"));
    w->MainWindow::project().setProgramMemoryCells(path, QJsonArray{QJsonObject{{"2", 7}}}, true);
    QAction *memory = w->shell().actionRegistry.action("links.queltaMemory");
    QVERIFY(memory);

    bool shown = false;
    whenModalShown([&](QDialog *d) {
        shown = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Ячейки памяти · cells.py"));
        auto *panel = dynamic_cast<ProgramMemoryPanel *>(d);
        QVERIFY(panel);
        QCOMPARE(panel->programGrid()->cellMap(), (QJsonObject{{"2", 7}}));
        d->reject();
    });
    // Triggering blocks until the handler above rejects the panel, so the flag can be checked on
    // the next line.
    memory->trigger();
    QVERIFY(shown);
    QVERIFY(!QApplication::activeModalWidget());
}

void DeviceLinksTest::robotMemoryTab()
{
    const QString path = writeFile(dir, "robot.py", "print(1)\n");
    QJsonObject quelta = createQueltaRobot("T2", "t2-standard", 1);
    // The three sets of cells have no number in common: robot 1 has 4, robot 2 has 9 and the
    // program has 3. What the grid shows therefore tells where it came from.
    quelta.insert("cells", QJsonObject{{"4", 1}});
    QJsonObject other = createQueltaRobot("T2", "t2-standard", 2);
    other.insert("cells", QJsonObject{{"9", 3}});
    w->placeRobots({quelta, World::defaultEv3Robot(0), other});
    w->project().programPaths.insert(1, path);
    w->MainWindow::project().setProgramMemoryCells(path, QJsonArray{QJsonObject{{"3", 7}}}, true);

    QTabWidget *tabs = w->run().sideTabs;
    MemoryGrid *grid = w->run().robotMemoryGrid;
    QVERIFY(tabs && grid);
    QComboBox *picker = w->run().robotPicker;
    // Selects by robot id, since the picker's row order is not the id. The explicit update
    // refreshes the tab even when the chosen robot was already current and the picker reports no
    // change.
    const auto choose = [&](int id) {
        picker->setCurrentIndex(picker->findData(id));
        w->code().updateRobotMemoryTab();
    };

    // A brand robot with a program shows the program's cells.
    choose(1);
    QVERIFY(tabs->isTabVisible(tabs->indexOf(grid)));
    QVERIFY(grid->isEnabled());
    QCOMPARE(grid->cellMap(), (QJsonObject{{"3", 7}}));

    // An edit in the tab is stored for the program.
    auto *first = grid->findChildren<QLineEdit *>().first();
    first->setText("5");
    QTest::keyClick(first, Qt::Key_Return);
    // The typed cell joins the existing one: {"3": 7} becomes {"1": 5, "3": 7}. The robot's own
    // cell 4 doesn't appear among the program's cells.
    QCOMPARE(w->MainWindow::project().programMemoryCells(path, {QJsonObject()}).first().toObject(),
             (QJsonObject{{"1", 5}, {"3", 7}}));

    // Without a program: the robot's own cells.
    choose(2);
    QCOMPARE(grid->cellMap(), (QJsonObject{{"9", 3}}));

    // During a run the grid stays but cannot be edited.
    w->run().simulationRunning = true;
    choose(1);
    QVERIFY(tabs->isTabVisible(tabs->indexOf(grid)));
    QVERIFY(!grid->isEnabled());
    w->run().simulationRunning = false;

    // Another robot while the tab shows: the robot tab takes its place.
    tabs->setCurrentWidget(grid);
    choose(0);
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(grid)));
    QCOMPARE(tabs->currentWidget(), w->run().robotTab);
}

// Supplies main() with the application object that the widgets need. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file, and its meta-object code has
// to be compiled together with it.
QTEST_MAIN(DeviceLinksTest)
#include "tst_DeviceLinks.moc"
