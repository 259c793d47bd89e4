// The builds' controller on its own: a bare frame, the shell parts it reads,
// a project model over a plain project state, scripted prompts and peers
// that record what the window would be told.
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "builds/BuildManager.h"
#include "core/Localization.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectModel.h"
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/build/BuildController.h"
#include "web/BlocksEditor.h"
#include "world/World.h"
#include "NullHosts.h"
#include "NullPeers.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace studio;

namespace {

// What the builds asked of the window, in order, and its answers.
class RecordingHost : public NullWindowShell,
                      public NullProjectBuildRecords,
                      public NullFieldRunning,
                      public NullProjectSaving,
                      public NullShownProgram,
                      public NullOutputPane
{
public:
    // Requests in the order they arrive. Tests compare the whole list, so an extra, missing or
    // swapped entry fails them. Some tests add entries of their own from signal handlers, such as
    // "EV3 link", to pin a signal's place among the direct calls.
    QStringList calls;
    QStringList output;
    QStringList statusMessages;
    // The answer of isBusy(). Setting it makes the window look occupied without any process
    // running.
    bool busy = false;
    QString programPath;

    bool isBusy() const override { return busy; }
    void appendOutput(const QString &text) override { output << text; }
    // Folds the display time into the recorded text, so one string comparison covers both:
    // "Готово." shown for 3500 ms is stored as "Готово. (3500)".
    void showStatusMessage(const QString &text, int ms) override
    {
        statusMessages << QStringLiteral("%1 (%2)").arg(text).arg(ms);
    }
    // The code page's answer to the builds' codeActionsChanged.
    void updateCodeActions() { calls << QStringLiteral("code actions"); }
    void updateWorkspaceModeControls() override { calls << QStringLiteral("mode controls"); }
    void dropBuildRequests() override { calls << QStringLiteral("drop requests"); }
    void releaseRunBuild() override { calls << QStringLiteral("release run build"); }
    // The id is part of the entry, so a refresh that selects no particular robot can be told
    // apart: id -1 is stored as "robots -1".
    void refreshRobotSelector(int robotId) override { calls << QStringLiteral("robots %1").arg(robotId); }
    void showProgramUploadedToast() override { calls << QStringLiteral("toast"); }
    QString editorProgramPath() const override { return programPath; }
};

// An open EV3 link that takes or refuses bytecode images.
class BytecodeLink : public Ev3Link
{
public:
    // Drives two answers at once: with false uploadRbf refuses the image and lastError reads
    // "brick full", the text the controller is then expected to show.
    bool accepts = true;
    QStringList uploads;

    bool isConnected() const override { return true; }
    int transport() const override { return Usb; }
    QString connectionLabel() const override { return QStringLiteral("EV3 · USB"); }
    QString lastError() const override { return accepts ? QString() : QStringLiteral("brick full"); }
    QStringList findUsbDevices() override { return {}; }
    QStringList bluetoothPorts() override { return {}; }
    bool connectUsb(const QString &) override { return true; }
    bool connectBluetooth(const QString &) override { return true; }
    double batteryVoltage() override { return 8.0; }
    void close() override {}
    QString lastProgramPath() const override { return {}; }
    bool runProgram(const QString &) override { return true; }
    bool stopProgram() override { return true; }
    // Refuses native programs, so on this link an upload can succeed only through uploadRbf.
    bool uploadNative(const QString &, const QString &, const QMap<QString, QString> &) override { return false; }
    bool uploadRbf(const QByteArray &image, const QString &projectName) override
    {
        // Recorded before the answer is given, so a refused image still counts as tried. The bytes
        // "image" for the project "demo" give the entry "demo:image".
        uploads << projectName + QLatin1Char(':') + QString::fromLatin1(image);
        return accepts;
    }
};

// Members are constructed in this order and destroyed in reverse. model needs project and world,
// and builds is made from prompts, frame, shell, model, host and links, so it has to stay last:
// moved up, it would receive members that do not exist yet.
struct Fixture
{
    Services services = testServices();
    // Taken from services, which therefore must be declared first. Tests read from it the
    // questions the controller asked.
    ScriptedPrompts &prompts = testPrompts(services);
    QWidget frame;
    World world{services};
    QLabel status;
    ShellState shell;
    ProjectState project;
    ProjectModel model{project, &world};
    DeviceLinksState links;
    RecordingHost host;
    // The one host fills five peer roles, so requests made through different interfaces land in a
    // single ordered list.
    BuildController builds{prompts, &frame, shell, model, BuildPeers{host, host, host, host, host, links, nullptr}};

    Fixture()
    {
        // Signals from the controller end in the same lists as its direct calls. Sender and
        // receiver share a thread, so each handler runs inside the emit and its entry keeps the
        // true order.
        QObject::connect(&builds, &BuildController::codeActionsChanged, &builds, [this] { host.updateCodeActions(); });
        QObject::connect(&builds, &BuildController::outputRequested, &builds,
                         [this](const QString &text) { host.appendOutput(text); });
        // The controller already holds the shell at this point, and the pointers are filled in
        // afterwards. Tests go on changing the shell in the same way before the call they check.
        shell.world = &world;
        shell.statusLabel = &status;
        host.statusView = &status;
        host.widgets = &shell; // the writes the controllers ask the shell for
    }
};

// A process that runs until it is killed or its input closes.
QProcess *startWaitingProcess(QObject *parent)
{
    // Owned by parent, which also frees it when the start fails and the caller gets null.
    auto *process = new QProcess(parent);
    // Without arguments cat copies its input until that closes. The write end stays open in this
    // process, so it does not finish by itself.
    process->start(QStringLiteral("cat"), {}, QIODevice::ReadWrite);
    return process->waitForStarted() ? process : nullptr;
}

// Builds one line of script output: the prefix directly followed by compact JSON, which contains
// no raw line break. The object with error "disconnected" becomes
// KELVARIS_VEX:{"error":"disconnected"}.
QString vexReply(const QJsonObject &reply)
{
    return QStringLiteral("KELVARIS_VEX:") + QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test runs initTestCase once and init before each test and each data row; a slot ending in
// _data supplies the rows of the test it is named after. Each test builds its own Fixture, so what
// could leak from one to the next is the stored settings, which init clears.
class BuildControllerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void ev3UploadLanguage_data();
    void ev3UploadLanguage();
    void ev3LanguageMenuStoresTheChoice();
    void stopLetsTheRunBuildGoAfterTheCancel();
    void busyWhileAVexScriptRuns();
    void nxcBuildsStoppedAsCancelled();
    void vexScriptResult_data();
    void vexScriptResult();
    void staleVexScriptIgnored();
    void noProgramOpensThe2DPage_data();
    void noProgramOpensThe2DPage();
    void sendRefusedWhileBusy();
    void bytecodeUploadThroughTheLinks_data();
    void bytecodeUploadThroughTheLinks();
    void blocksUploadLanguageOfTheEditorOnShow_data();
    void blocksUploadLanguageOfTheEditorOnShow();
    void ev3ImageSaved_data();
    void ev3ImageSaved();
    void stopDropsTheWaitingUploadInOrder();

private:
    // Holds the settings file for the whole run and is removed together with the test object.
    QTemporaryDir home;
};

void BuildControllerTest::initTestCase()
{
    // The names and the path have to be set before the first QSettings is created: its default
    // constructor picks the file from them, and setPath does not reach objects that already exist.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
    QCoreApplication::setApplicationName(QStringLiteral("KelvarisBuildController"));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/config"));
}

void BuildControllerTest::init()
{
    // Also runs between data rows, so a language stored by one row cannot decide the result of the
    // next.
    QSettings().clear();
}

void BuildControllerTest::ev3UploadLanguage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");
    // The null string means the key is not written at all, so this row checks the default.
    QTest::newRow("nothing stored") << QString() << QStringLiteral("cpp");
    QTest::newRow("c++") << QStringLiteral("cpp") << QStringLiteral("cpp");
    QTest::newRow("python") << QStringLiteral("python") << QStringLiteral("python");
    QTest::newRow("basic") << QStringLiteral("basic") << QStringLiteral("basic");
    // A stored value that names no upload language has to fall back to C++, just as a missing one
    // does.
    QTest::newRow("unknown") << QStringLiteral("java") << QStringLiteral("cpp");
}

void BuildControllerTest::ev3UploadLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QString, language);
    if (!stored.isEmpty())
        QSettings().setValue(QStringLiteral("ev3/visualUploadLanguage"), stored);
    // Created after the setting is written, so the stored value is there whenever the controller
    // reads it.
    Fixture f;
    QCOMPARE(programLanguageKey(f.builds.ev3VisualUploadLanguage()), language);
    // The menu shows the language in force checked, and no other.
    QMenu *menu = f.builds.updateEv3VisualUploadLanguages();
    // Collects all checked actions instead of testing the expected one, so two checked entries
    // fail as surely as none.
    QStringList checked;
    for (QAction *action : menu->actions()) {
        if (action->isChecked())
            checked << action->data().toString();
    }
    QCOMPARE(checked, QStringList{language});
    // Without a Quelta block program on show its language is Python.
    QCOMPARE(programLanguageKey(f.builds.visualUploadLanguage()), QStringLiteral("python"));
}

void BuildControllerTest::ev3LanguageMenuStoresTheChoice()
{
    Fixture f;
    QMenu *menu = f.builds.updateEv3VisualUploadLanguages();
    // A second request has to return the same menu. It belongs to the frame and is found there
    // under its object name, so a new menu on each request would pile up in the frame.
    QCOMPARE(f.builds.updateEv3VisualUploadLanguages(), menu);
    QCOMPARE(menu->parent(), static_cast<QObject *>(&f.frame));
    QCOMPARE(f.frame.findChild<QMenu *>(QStringLiteral("ev3VisualUploadLanguages")), menu);
    // Looked up by the action's data, the language key that is also stored, and not by its visible
    // text, which may be translated.
    QAction *basic = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->data().toString() == QLatin1String("basic"))
            basic = action;
    }
    QVERIFY(basic);
    // One trigger has to do three things: store the key, change the language in force, and
    // announce the code actions exactly once. Asking for the menu twice before must not have
    // announced anything.
    basic->trigger();
    QCOMPARE(QSettings().value(QStringLiteral("ev3/visualUploadLanguage")).toString(), QStringLiteral("basic"));
    QCOMPARE(programLanguageKey(f.builds.ev3VisualUploadLanguage()), QStringLiteral("basic"));
    QCOMPARE(f.host.calls, QStringList{QStringLiteral("code actions")});
}

void BuildControllerTest::stopLetsTheRunBuildGoAfterTheCancel()
{
    Fixture f;
    BuildManager manager;
    // manager is declared after f and so is destroyed first. The pointer is set back to null
    // further down, before that happens.
    f.shell.buildManager = &manager;
    QVERIFY(!f.builds.isBusy());
    f.builds.stop();
    // The order matters here: waiting requests are dropped before the run's build is released.
    // Both happen even though the manager is idle.
    QCOMPARE(f.host.calls, (QStringList{QStringLiteral("drop requests"), QStringLiteral("release run build")}));
    // Without a build manager the stop still drops what waits for a build.
    f.shell.buildManager = nullptr;
    f.host.calls.clear();
    f.builds.stop();
    QCOMPARE(f.host.calls, (QStringList{QStringLiteral("drop requests"), QStringLiteral("release run build")}));
}

void BuildControllerTest::busyWhileAVexScriptRuns()
{
    Fixture f;
    QVERIFY(!f.builds.isBusy());
    // Never started, which shows that the pointer alone makes the controller busy, whatever state
    // the process is in.
    QProcess script;
    f.builds.state().vexProcess = &script;
    QVERIFY(f.builds.isBusy());
    // Has to be cleared while script is still alive, because script is destroyed before the
    // fixture that would keep pointing at it.
    f.builds.state().vexProcess = nullptr;
    QVERIFY(!f.builds.isBusy());
}

void BuildControllerTest::nxcBuildsStoppedAsCancelled()
{
    Fixture f;
    QProcess *running = startWaitingProcess(&f.frame);
    QVERIFY(running);
    // Never started, so it takes the part of a build that is no longer running but is still
    // listed.
    auto *finished = new QProcess(&f.frame);
    QPointer<QProcess> gone = new QProcess(&f.frame);
    f.builds.state().nxcBuildProcesses = {running, finished, gone};
    // The process disappears before the stop while the list still has three entries, so both
    // nxcBuildsRunning and stopNxcBuilds meet an entry whose process is gone.
    delete gone;
    QVERIFY(f.builds.nxcBuildsRunning());

    f.builds.stopNxcBuilds();
    // Only the process that was running gets the mark; the idle one next to it must stay unmarked.
    QVERIFY(running->property("cancelled").toBool());
    QVERIFY(!finished->property("cancelled").toBool());
    // Deleted builds leave the list.
    QCOMPARE(f.builds.state().nxcBuildProcesses.size(), 2);
    // The stop has to end the process as well as mark it. Otherwise cat would go on waiting for
    // input and this wait would run into its ten seconds.
    QVERIFY(running->waitForFinished(10000));
    QVERIFY(!f.builds.nxcBuildsRunning());
    QVERIFY(f.builds.isBusy() == false);
}

// The first three columns are what the handler is given, the others what it must leave behind.
// Both devices start out as "Old", so a name in "connected" tells whether the device was kept,
// replaced or, when empty, cleared.
void BuildControllerTest::vexScriptResult_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("talksToBrain");
    QTest::addColumn<QString>("connected"); // the brain's name kept, or empty
    QTest::addColumn<bool>("chosenKept");
    QTest::addColumn<QString>("lastOutput");
    QTest::addColumn<QString>("statusMessage");
    QTest::addColumn<int>("questions");

    const QString device =
        vexReply({{QStringLiteral("device"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Brain A")},
                                                         {QStringLiteral("port"), QStringLiteral("/dev/ttyA")}}}});
    const QString unplugged = Localization::tr("Подключи включённый Brain или сопряжённый пульт VEX IQ 2 по USB.");
    // The brain named in the reply replaces the connected one, while the chosen one stays. The
    // plain text "sent" after it shows that the reply is picked out from among other lines.
    QTest::newRow("upload reports its brain")
        << device + QStringLiteral("\nsent\n") << true << true << QStringLiteral("Brain A") << true
        << QStringLiteral("Готово.") << QStringLiteral("Готово. (3500)") << 0;
    // The same reply from a run that does not talk to the brain must not touch the connected
    // device: "Old" stays although "Brain A" was reported.
    QTest::newRow("a build keeps the brain")
        << device + QStringLiteral("\n") << true << false << QStringLiteral("Old") << true << QStringLiteral("Готово.")
        << QStringLiteral("Готово. (3500)") << 0;
    // The one row that forgets both devices and the one that asks the user something. Failures
    // stay in the status bar for 9000 ms, against 3500 ms for a success.
    QTest::newRow("brain unplugged") << vexReply({{QStringLiteral("error"), QStringLiteral("disconnected")}}) << false
                                     << true << QString() << false << unplugged << unplugged + QStringLiteral(" (9000)")
                                     << 1;
    // Output without a reply line gives the general failure text and leaves both devices alone.
    QTest::newRow("script fails without a kind")
        << QStringLiteral("Traceback\n") << false << false << QStringLiteral("Old") << true
        << Localization::tr("Ошибка сборки VEX IQ.")
        << Localization::tr("Ошибка сборки VEX IQ.") + QStringLiteral(" (9000)") << 0;
}

void BuildControllerTest::vexScriptResult()
{
    QFETCH(QString, output);
    QFETCH(bool, ok);
    QFETCH(bool, talksToBrain);
    Fixture f;
    const QJsonObject old{{QStringLiteral("name"), QStringLiteral("Old")}};
    f.builds.state().vexConnectedDevice = old;
    f.builds.state().vexChosenDevice = old;
    auto *script = new QProcess(&f.frame);
    f.builds.state().vexProcess = script;
    // The process is named by its address, written as a decimal string because a JSON number is a
    // double and cannot hold every 64-bit value exactly. The handler uses it to recognise the run
    // in force.
    const QJsonObject run{{QStringLiteral("successMessage"), QStringLiteral("Готово.")},
                          {QStringLiteral("talksToBrain"), talksToBrain},
                          {QStringLiteral("output"), output},
                          {QStringLiteral("process"), QString::number(quintptr(script))}};
    f.builds.handleVexScriptOutput(run, ok, QString());

    QVERIFY(!f.builds.state().vexProcess);
    QVERIFY(!f.builds.isBusy());
    QTEST(f.builds.state().vexConnectedDevice.value(QStringLiteral("name")).toString(), "connected");
    QTEST(f.builds.state().vexChosenDevice == old, "chosenKept");
    // For an empty list the index is -1, and value() then returns an empty string instead of
    // asserting, so the row fails with a readable comparison.
    QTEST(f.host.output.value(f.host.output.size() - 1), "lastOutput");
    QTEST(f.host.statusMessages.value(0), "statusMessage");
    QTEST(int(f.prompts.requests().size()), "questions");
    QVERIFY(f.host.calls.contains(QStringLiteral("code actions")));
}

void BuildControllerTest::staleVexScriptIgnored()
{
    Fixture f;
    QProcess current;
    QProcess earlier;
    // The run in force is current, but the result below carries the address of earlier. Even a
    // success must then change nothing: the process stays set, and there is no output and no call
    // to the window.
    f.builds.state().vexProcess = &current;
    const QJsonObject run{{QStringLiteral("successMessage"), QStringLiteral("Готово.")},
                          {QStringLiteral("talksToBrain"), true},
                          {QStringLiteral("output"), vexReply({{QStringLiteral("device"), QJsonObject{}}})},
                          {QStringLiteral("process"), QString::number(quintptr(&earlier))}};
    f.builds.handleVexScriptOutput(run, true, QString());
    QCOMPARE(f.builds.state().vexProcess, &current);
    QVERIFY(f.host.output.isEmpty());
    QVERIFY(f.host.calls.isEmpty());
    // current is destroyed before the fixture, so the controller must let go of it first.
    f.builds.state().vexProcess = nullptr;
}

void BuildControllerTest::noProgramOpensThe2DPage_data()
{
    // page is an index in the central stack and tab one in the workspace tabs. Wherever a row
    // starts, it has to end on page 1, tab 1.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tab");
    QTest::newRow("from the home page") << 0 << 0;
    QTest::newRow("from the code tab") << 1 << 0;
    QTest::newRow("from the 3D tab") << 1 << 2;
}

void BuildControllerTest::noProgramOpensThe2DPage()
{
    QFETCH(int, page);
    QFETCH(int, tab);
    Fixture f;
    QStackedWidget stack;
    auto *tabs = new QTabWidget;
    stack.addWidget(new QWidget);
    stack.addWidget(tabs);
    for (const char *name : {"code", "2D", "3D"})
        tabs->addTab(new QWidget, QString::fromLatin1(name));
    stack.setCurrentIndex(page);
    tabs->setCurrentIndex(tab);
    f.shell.centralStack = &stack;
    f.shell.workspaceTabs = tabs;
    // Shell and host point at the same widgets, so the checks below see the page change whichever
    // of the two it goes through.
    f.host.shownPages = &stack;
    f.host.shownTabs = tabs;

    // With nothing to assign, the call leads to the 2D page without a question. The robot list is
    // refreshed with id -1 before the mode controls are updated.
    f.builds.assignProgramToRobot(false);
    QCOMPARE(stack.currentIndex(), 1);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(f.host.calls, (QStringList{QStringLiteral("robots -1"), QStringLiteral("mode controls")}));
    QCOMPARE(f.prompts.requests().size(), 0);
}

void BuildControllerTest::sendRefusedWhileBusy()
{
    Fixture f;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("main.cpp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("int main() {}\n");
    file.close();
    // The program exists and can be read, which leaves the busy window as the reason for a
    // refusal.
    f.host.busy = true;

    f.builds.sendProgramTo2D(path, QStringLiteral("EV3"));
    // Each entry of texts() is the title, a line break and the message.
    QCOMPARE(f.prompts.texts(), QStringList{Localization::tr("Передать в 2D") + QLatin1Char('\n')
                                            + Localization::tr("Останови 2D-модель перед назначением программы.")});
    // The refusal has to come before the robot choice is even built, not after the user has picked
    // one.
    QVERIFY(!f.frame.findChild<QDialog *>(QStringLiteral("choose2DRobot")));
}

void BuildControllerTest::bytecodeUploadThroughTheLinks_data()
{
    QTest::addColumn<bool>("linkOpens");
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<QStringList>("uploads");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("warnings");
    const QStringList image{QStringLiteral("demo:image")};
    // The link is requested first; the toast and then the connection controls follow only once the
    // brick has taken the image.
    QTest::newRow("uploaded") << true << true << image
                              << QStringList{QStringLiteral("EV3 link"), QStringLiteral("toast"),
                                             QStringLiteral("link controls")}
                              << Localization::tr("Программа загружена на EV3") << QStringList();
    // The attempt is recorded, but neither the toast nor the controls follow, and the link's
    // lastError becomes the warning text.
    QTest::newRow("refused") << true << false << image << QStringList{QStringLiteral("EV3 link")}
                             << Localization::tr("Ошибка загрузки на EV3")
                             << QStringList{QStringLiteral("EV3\nbrick full")};
    // No brick answers the connection attempt: the image waits with the links.
    QTest::newRow("link not open") << false << true << QStringList() << QStringList{QStringLiteral("EV3 link")}
                                   << QString() << QStringList();
}

void BuildControllerTest::bytecodeUploadThroughTheLinks()
{
    QFETCH(bool, linkOpens);
    QFETCH(bool, accepts);
    QFETCH(QStringList, uploads);
    QFETCH(QStringList, calls);
    QFETCH(QString, status);
    QFETCH(QStringList, warnings);
    Fixture f;
    BytecodeLink link;
    link.accepts = accepts;
    f.links.ev3Link = &link;
    // Plays the part of the device links: it notes the request and runs the continuation at once,
    // or drops it when linkOpens is false. The upload itself sits in the continuation, so a
    // dropped one leaves link.uploads empty.
    QObject::connect(&f.builds, &BuildController::ev3LinkRequested, &f.builds,
                     [&f, linkOpens](const std::function<void()> &continuation) {
                         f.host.calls << QStringLiteral("EV3 link");
                         if (linkOpens)
                             continuation();
                     });
    QObject::connect(&f.builds, &BuildController::connectionControlsChanged, &f.builds,
                     [&f] { f.host.calls << QStringLiteral("link controls"); });

    f.builds.uploadEv3Vm(QByteArrayLiteral("image"), QStringLiteral("demo"));
    QCOMPARE(link.uploads, uploads);
    QCOMPARE(f.host.calls, calls);
    QCOMPARE(f.status.text(), status);
    QCOMPARE(f.prompts.texts(), warnings);
    // The output pane gets a line on success only; a refusal goes to the status label and the
    // prompt.
    QCOMPARE(f.host.output, accepts && linkOpens ? QStringList{status} : QStringList());
}

void BuildControllerTest::blocksUploadLanguageOfTheEditorOnShow_data()
{
    // The language is stored per controller: storedFor "t2" gives the key
    // "t2/visualUploadLanguage". Rows expecting "python" check the fallback.
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("storedFor");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("workspaceTab");
    QTest::addColumn<QString>("language");
    QTest::newRow("T2 blocks, C") << "T2"
                                  << "t2"
                                  << "c" << int(CodeTab) << "c";
    QTest::newRow("T2 blocks, C++") << "T2"
                                    << "t2"
                                    << "cpp" << int(CodeTab) << "cpp";
    QTest::newRow("T2 blocks, nothing stored") << "T2" << QString() << QString() << int(CodeTab) << "python";
    QTest::newRow("T2 blocks, BASIC is no T2 language") << "T2"
                                                        << "t2"
                                                        << "basic" << int(CodeTab) << "python";
    // Off the code tab no blocks editor is on show.
    QTest::newRow("T2 blocks behind the 2D page") << "T2"
                                                  << "t2"
                                                  << "c" << int(Simulation2DTab) << "python";
    // The EV3's blocks have a menu of their own.
    QTest::newRow("EV3 blocks") << "EV3"
                                << "ev3"
                                << "c" << int(CodeTab) << "python";
}

void BuildControllerTest::blocksUploadLanguageOfTheEditorOnShow()
{
    QFETCH(QString, controller);
    QFETCH(QString, storedFor);
    QFETCH(QString, stored);
    QFETCH(int, workspaceTab);
    QFETCH(QString, language);
    // An empty storedFor leaves the key out altogether, which differs from storing an empty
    // language.
    if (!storedFor.isEmpty())
        QSettings().setValue(storedFor + QStringLiteral("/visualUploadLanguage"), stored);
    Fixture f;
    QTabWidget workspace;
    QTabWidget editors;
    for (const char *title : {"code", "2D", "3D"})
        workspace.addTab(new QWidget, QString::fromLatin1(title));
    auto *editor = new BlocksEditor;
    editor->setDocument(BlocksEditor::defaultDocument(controller));
    // Checks the setup itself: if the default document named another controller, the language
    // compared below would prove nothing.
    QCOMPARE(editor->document().value(QStringLiteral("controller")).toString(), controller);
    editors.addTab(editor, QStringLiteral("blocks"));
    workspace.setCurrentIndex(workspaceTab);
    f.shell.workspaceTabs = &workspace;
    f.shell.editorTabs = &editors;

    QCOMPARE(programLanguageKey(f.builds.visualUploadLanguage()), language);
}

void BuildControllerTest::ev3ImageSaved_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("saved");
    // Neither ".build" nor "brick" exists beforehand, so the save has to create both folders.
    QTest::newRow("into the build folder, made on the way") << ".build/brick/program.rbf" << true;
    // "taken" is a folder the test creates, and a file cannot be written over it.
    QTest::newRow("over a folder") << "taken" << false;
}

void BuildControllerTest::ev3ImageSaved()
{
    QFETCH(QString, target);
    QFETCH(bool, saved);
    Fixture f;
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("taken")));
    const QString path = folder.filePath(target);

    QCOMPARE(f.builds.saveEv3Program(QByteArrayLiteral("image"), path), saved);
    QFile written(path);
    if (saved) {
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArrayLiteral("image"));
        QCOMPARE(f.host.output, QStringList{Localization::tr("Программа для EV3 собрана")});
        QCOMPARE(f.prompts.requests().size(), 0);
        return;
    }
    // The failed save must leave the folder standing and not replace it with a file.
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(f.host.output.isEmpty());
    QCOMPARE(f.status.text(), Localization::tr("Ошибка сохранения программы EV3"));
    QCOMPARE(f.prompts.requests().size(), 1);
    QCOMPARE(f.prompts.requests().first().title, QStringLiteral("EV3"));
    // The wording of the reason is left open; it just must not be empty.
    QVERIFY(!f.prompts.requests().first().text.isEmpty());
}

// The code page drops the upload that waits for a build when the builds
// stop, between the 2D run's requests dropped and its build let go.
void BuildControllerTest::stopDropsTheWaitingUploadInOrder()
{
    Fixture f;
    // The handler runs inside stop(), so its entry shows where the signal falls between the two
    // direct calls.
    QObject::connect(&f.builds, &BuildController::pendingUploadDropRequested, &f.builds,
                     [&f] { f.host.calls << QStringLiteral("drop upload"); });
    f.builds.stop();
    QCOMPARE(f.host.calls, (QStringList{QStringLiteral("drop requests"), QStringLiteral("drop upload"),
                                        QStringLiteral("release run build")}));
}

QTEST_MAIN(BuildControllerTest)
#include "tst_BuildController.moc"
