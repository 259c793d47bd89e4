// The device links controller on its own: a scripted EV3 link, scripted
// prompts, a project model over a plain project state and host functions
// that record what the window would be told.
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectModel.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "core/FileWrite.h"
#include "core/PlatformCatalog.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "projects/ProgramKinds.h"
#include "world/World.h"
#include "NullHosts.h"
#include "ProfileRobot.h"
#include "NullPeers.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>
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

// Answers the controller from the public fields instead of a real brick. The calls that would
// touch hardware (scan, open, battery, close) go into `calls`, while plain queries such as
// isConnected() or connectionLabel() leave no entry. A test can therefore expect `calls` to be
// empty after the controller has merely looked at the link. Program runs, stops and native uploads
// answer false without a trace.
class ScriptedLink : public Ev3Link
{
public:
    // Set directly before setEv3Link() to start with an open link; no connectionChanged is emitted
    // then, so the log holds no status from it.
    bool connected = false;
    QStringList usb;
    // False makes connectUsb() fill `error` and return false, with `connected` left as it was.
    bool openSucceeds = true;
    // 7.9 stands for a brick that replies. The "no battery reply" row puts -1.0 here and expects
    // the controller to close the link it has just opened.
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
    // The attempt is logged before its outcome is decided, so a failed open still shows up as "usb
    // /dev/hidraw3" in `calls`.
    bool connectUsb(const QString &device) override
    {
        calls << QStringLiteral("usb ") + device;
        if (!openSucceeds) {
            error = QStringLiteral("Кирпич не отвечает.");
            return false;
        }
        // Must be set before the signal. The signal carries only a bool, and connectionLabel() is
        // empty until `connected` is true, so a directly connected listener would otherwise report
        // a link without its label.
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
    // Emits connectionChanged(false) even when the link was already closed, and clears the flag
    // first so that listeners see the closed state.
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

// What the controller told its peers, in order.
struct HostLog : NullWindowShell,
                 NullOutputPane,
                 NullShownProgram,
                 NullOpenProject,
                 NullProjectPrograms,
                 NullProgramBuilding,
                 NullBlocksEditing,
                 ProjectSaving
{
    // Text for the output pane. It is filled by appendOutput(), which LoggedLinks also calls for
    // each outputRequested signal.
    QStringList output;
    // Status label texts from setStatusText(). The same texts also go into `calls` with the prefix
    // "status ", so one list gives the wording and the other the order among other calls.
    QStringList status;
    // Filled by the EV3 link's changes alone; the Quelta link's changes are written to `calls` as
    // "blocks page ..." lines.
    QList<QPair<bool, QString>> connectionChanges;
    // Entries look like "/tmp/robot/drive.elf|drive". The list stays empty unless the test has
    // called hearUploads().
    QStringList uploads;
    bool busy = false;

    // The open program as the window would answer for it.
    QString editorPath;
    bool visualActive = false;
    // What the links did through their peers, in order.
    QStringList calls;
    // Timed messages from showStatusMessage(). They are kept out of `calls`, so a test that
    // compares `calls` exactly has to check this list separately.
    QStringList statusMessages;
    // The action names handed to requestVisualCompile(), such as "qlplay" or "spikeplay".
    QStringList visualRequests;
    // The shell's state the links read (the clock, the pages, the program
    // tabs, the field), the open project and the 2D run's state.
    Services services = testServices();
    // Has to stay declared after `services`: members are initialised in declaration order, and the
    // world is built from them.
    World world{services};
    ShellState shell;
    ProjectState project;
    RunState run;

    // The shell gets a pointer to a member of this log. The log therefore has to outlive the links
    // that read the shell, which is why the tests declare it before them.
    HostLog() { shell.world = &world; }
    // One log plays every role by default, so calls made through different interfaces land in a
    // single ordered list.
    DeviceLinksPeers peers() { return peers(*this); }
    // Lets a test hand project saving to another object while the window and the remaining roles
    // stay with this log.
    DeviceLinksPeers peers(ProjectSaving &saving)
    {
        return DeviceLinksPeers{*this, *this, *this, saving, *this, project, run};
    }
    // The field's only robot, the active one: EV3 by default, the kit's for
    // a VEX, Quelta or SPIKE controller, with the
    // profile's keys; matches: whether the program bound to it fits (none
    // is bound, else an NXC one, which no robot but the NXT runs).
    void placeRobot(const QJsonObject &profile, bool matches = true)
    {
        QString error;
        // QVERIFY2 returns from this helper only. After a failure the test is marked as failed,
        // but its body goes on running with the robot not placed.
        QVERIFY2(placeProfileRobot(world, profile, &error), qPrintable(error));
        // Id 0 is also the key under which the tests enter this robot's program kind and block
        // file.
        project.activeRobotId = 0;
        // Drops the binding of an earlier call, so a test may place robots one after another
        // without the first one's program affecting the second.
        project.programKinds.remove(0);
        if (!matches)
            project.programKinds.insert(0, ProgramKind(ProgramLanguage::Nxc));
    }
    // The program on show is a source file of the language.
    void showProgramOf(ProgramLanguage language)
    {
        // Only the path matters here: no file is created, and the program's language is carried by
        // its suffix.
        editorPath = QStringLiteral("/p/program") + programLanguageSuffix(language);
    }
    // The programs the links ask the code page to send to the brick.
    void hearUploads(DeviceLinks &links)
    {
        // No context object is given, so the connection lasts until `links` is destroyed. The
        // lambda holds this log by pointer, which is another reason for the log to be declared
        // first.
        QObject::connect(&links, &DeviceLinks::ev3UploadRequested, [this](const QString &file, const QString &name) {
            uploads << file + QLatin1Char('|') + name;
        });
    }

    // All three saving calls succeed, so a flow under test is not held up by them and goes on to
    // its next step.
    bool saveAllPrograms() override
    {
        calls << QStringLiteral("save");
        return true;
    }
    bool saveProject(const QString &path) override
    {
        calls << QStringLiteral("save project ") + path;
        return true;
    }
    bool maybeSave() override
    {
        calls << QStringLiteral("maybe save");
        return true;
    }

    // The window.
    void setStatusText(const QString &text) override
    {
        status << text;
        calls << QStringLiteral("status ") + text;
    }
    bool isBusy() const override { return busy; }
    // The display time is ignored; only the text is kept.
    void showStatusMessage(const QString &text, int) override { statusMessages << text; }
    void showProgramUploadedToast() override { calls << QStringLiteral("toast"); }
    // The links get a null runner here, and each request for it leaves a "runner" entry. Tests
    // that create a Quelta connection and then compare `calls` clear the list in between for this
    // reason.
    PythonRunner *pythonRunner() override
    {
        calls << QStringLiteral("runner");
        return nullptr;
    }

    // The output pane and the code page.
    void appendOutput(const QString &text) override { output << text; }

    // The program on show.
    QString editorProgramPath() const override { return editorPath; }
    bool isVisualEditorActive() const override { return visualActive; }

    // The builds and the blocks page.
    void probeVexBrain() override { calls << QStringLiteral("vex probe"); }
    // True lets the run continue to its next step, which is how the "program file missing" row
    // gets "prepare" followed by "save".
    bool prepareFieldPrograms() override
    {
        calls << QStringLiteral("prepare");
        return true;
    }
    // Accepts the request but compiles nothing and reports no result, so a run that first needs
    // its blocks turned into code ends here in these tests.
    bool requestVisualCompile(const QString &action) override
    {
        visualRequests << action;
        return true;
    }
    void ev3LinkChanged(bool connected, const QString &label) override { connectionChanges.append({connected, label}); }
    void queltaLinkChanged(bool connected, const QString &description) override
    {
        // The bool is printed as 1 or 0. A connected T2 gives "blocks page 1 T2 · USB", and a
        // closed link with no description gives "blocks page 0 " with a trailing space, which the
        // expected lists must contain too.
        calls << QStringLiteral("blocks page %1 %2").arg(connected).arg(description);
    }
};

} // namespace

// The links, with each bringing up to date of their controls in the log of
// the window they were given.
class LoggedLinks : public DeviceLinks
{
public:
    // The cast to a reference throws std::bad_cast if the window peer is not a HostLog, so this
    // class works only with peers made by HostLog::peers(). The log used is that of the window,
    // even when saving was given to another one.
    LoggedLinks(Prompts &prompts, QWidget *dialogParent, const ShellState &shell, const DeviceLinksPeers &peers)
        : DeviceLinks(prompts, dialogParent, shell, peers)
        , log(dynamic_cast<HostLog &>(peers.window))
    {
        // Output text leaves the links as a signal rather than a peer call. Without this
        // connection log.output would miss it.
        connect(this, &DeviceLinks::outputRequested, this, [this](const QString &text) { log.appendOutput(text); });
    }
    // Writes the entry before the base class does its work, so anything the base tells the peers
    // appears after "controls". Calls from the base constructor would not come here, as virtual
    // calls made there do not reach a derived class.
    void updateConnectionControls() override
    {
        log.calls << QStringLiteral("controls");
        DeviceLinks::updateConnectionControls();
    }

private:
    // A reference, not owned: the log has to live longer than the links.
    HostLog &log;
};

// Qt Test runs the private slots in the order of declaration: initTestCase() once at the start and
// init() before each test and each data row. A slot named like a test with "_data" added supplies
// that test's rows. A new test has to be declared among these slots, or it is not run.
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
    void stopDropsTheQueltaRequest();
    void queltaLinkSignalsReachTheHost();
    void queltaSendWaits();
    void queltaLinkStatusFollowsTheLink();
    void connectFollowsTheController_data();
    void connectFollowsTheController();
    void queltaRunRefusals_data();
    void queltaRunRefusals();
    void spikeProjectFromTheProfile();
    void flowchartAsksTheRunForItsRobot_data();
    void flowchartAsksTheRunForItsRobot();
    void spikePlayRefusals_data();
    void spikePlayRefusals();
    void connectionControlsFollowTheLink_data();
    void connectionControlsFollowTheLink();

private:
    // Holds the settings of the whole run and is deleted with the test object. spikePlayRefusals()
    // also builds a path inside it to a file that does not exist.
    QTemporaryDir home;
    Services services;
    // Set again by init() for every test and row, so scripted answers and recorded requests are
    // looked up through the current services. Not deleted here.
    ScriptedPrompts *prompts = nullptr;
};

// The names and paths have to be in place before the first default-constructed QSettings, which
// finds its storage from them. The user-scope path points into the temporary folder, and test mode
// moves the standard locations away from the user's own.
void DeviceLinksControllerTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
    QCoreApplication::setApplicationName(QStringLiteral("KelvarisDeviceLinks"));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/config"));
}

void DeviceLinksControllerTest::init()
{
    // Each row starts without stored settings, so nothing remembered in one row can change the
    // outcome of the next.
    QSettings().clear();
    services = testServices();
    prompts = &testPrompts(services);
}

// With the link already open, the continuation runs inside continueWithEv3() itself: the count is
// 1 right after the call. No scan, no battery check and no status text may occur on this path.
void DeviceLinksControllerTest::connectedLinkRunsAtOnce()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    // Every test that sets a link or creates a connection does this first, so the links already
    // have their remaining peers when the first signals arrive.
    links.connectPeers(log, log);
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

// `calls` lists only how the link's log must begin, `runs` says whether the continuation was
// called, and `dialog` whether the connection dialog appeared. In every row the continuation runs
// exactly when no dialog is needed.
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
    // With two candidates the controller does not choose by itself: after the scan neither device
    // is opened, and the dialog has to settle it.
    QTest::newRow("two bricks, none picked")
        << QStringList{"/dev/hidraw3", "/dev/hidraw4"} << true << 7.9 << QStringList{"scan"} << false
        << QStringLiteral("EV3 не подключён") << true;
    QTest::newRow("open fails") << QStringList{"/dev/hidraw3"} << false << 7.9
                                << QStringList{"scan", "usb /dev/hidraw3"} << false
                                << QStringLiteral("EV3 не подключён") << true;
    // Opening the port is not enough. The reading of -1.0 counts as no answer, so the link is
    // closed again and the attempt ends like one that found no brick.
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
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    auto *link = new ScriptedLink;
    link->usb = bricks;
    link->openSucceeds = opens;
    link->voltage = voltage;
    links.setEv3Link(link);

    // A failed attempt opens the connection dialog; it is cancelled here.
    bool dialogShown = false;
    // The dialog blocks continueWithEv3() in its own event loop, so the closer must be running
    // before that call. Its timeouts are delivered inside that loop, and without the reject the
    // call would not return.
    auto *closer = new QTimer(this);
    connect(closer, &QTimer::timeout, this, [&dialogShown, closer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            // Only the expected dialog is rejected. `dialogShown` thus proves that this very
            // dialog came up, not just some modal window.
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
    // The lambda refers to the local `dialogShown` and to the timer itself. Deleting the timer
    // here, ahead of the checks that may leave the function early, ensures it cannot fire after
    // they are gone.
    delete closer;

    // The dialog scans again on its own; the attempt's calls come first.
    QFETCH(QStringList, calls);
    // Compares just the beginning of the log. For "no brick" the expected list has one entry, so
    // only the first "scan" is checked and later scans from the dialog do not matter.
    QCOMPARE(link->calls.mid(0, calls.size()), calls);
    QTEST(runs == 1, "runs");
    QTEST(dialogShown, "dialog");
    QCOMPARE(log.status.value(0), QStringLiteral("Подключение EV3…"));
    QTEST(log.status.last(), "lastStatus");
    // The attempt's flag has to be cleared on success and on failure alike; left set, it would
    // keep isBusy() true.
    QVERIFY(!links.state().ev3Connecting);
    if (runs == 1)
        QVERIFY2(log.output.value(0).startsWith(QStringLiteral("EV3 USB: поиск ")), qPrintable(log.output.join('\n')));
}

void DeviceLinksControllerTest::linkSignalsReachTheHost()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    auto *link = new ScriptedLink;
    links.setEv3Link(link);
    QCOMPARE(links.ev3LinkObject(), link);
    QVERIFY(!links.ev3Connection()); // a scripted link has no EV3Connection behind it
    emit link->log(QStringLiteral("строка кирпича"));
    // The link is driven directly, without continueWithEv3(). The status texts and connection
    // changes below therefore come from the connectionChanged signal alone.
    link->connectUsb(QStringLiteral("/dev/hidraw1"));
    link->close();
    QCOMPARE(log.output, QStringList{QStringLiteral("строка кирпича")});
    QCOMPARE(log.status, (QStringList{QStringLiteral("EV3 подключён: EV3 · USB"), QStringLiteral("EV3 отключён")}));
    QCOMPARE(log.connectionChanges,
             (QList<QPair<bool, QString>>{{true, QStringLiteral("EV3 · USB")}, {false, QString()}}));

    // A new link replaces (and deletes) the old one; the old one's signals are gone with it.
    QPointer<Ev3Link> old(link);
    links.setEv3Link(new ScriptedLink);
    // QPointer turns null when its object is destroyed. No event loop runs in between, so this
    // also proves that the old link is deleted within setEv3Link() and not later.
    QVERIFY(old.isNull());
}

void DeviceLinksControllerTest::elfUploadAsksThenUploads()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    log.hearUploads(links);
    auto *link = new ScriptedLink;
    link->connected = true;
    links.setEv3Link(link);
    // The answer is scripted beforehand, as the prompt is asked and answered inside
    // uploadEv3ElfFile(). The link is already open, so the upload is requested without a
    // connection attempt.
    prompts->answerText(QStringLiteral("/tmp/robot/drive.elf"));
    links.uploadEv3ElfFile();
    QCOMPARE(prompts->requests().size(), 1);
    // The second part is the program's name, taken from the file name without its suffix:
    // "drive.elf" gives "drive".
    QCOMPARE(log.uploads, QStringList{QStringLiteral("/tmp/robot/drive.elf|drive")});

    // Cancelled: nothing is uploaded.
    prompts->clear();
    links.uploadEv3ElfFile();
    // The count from the first upload stays at 1. With no scripted answer left, the prompt counts
    // as cancelled.
    QCOMPARE(log.uploads.size(), 1);
}

void DeviceLinksControllerTest::elfUploadRefusedWhileBusy()
{
    QWidget parent;
    HostLog log;
    log.busy = true;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    log.hearUploads(links);
    links.setEv3Link(new ScriptedLink);
    links.uploadEv3ElfFile();
    // The busy check comes before the prompt: the user is not asked for a file that could not be
    // sent.
    QVERIFY(prompts->requests().isEmpty());
    QVERIFY(log.uploads.isEmpty());
}

void DeviceLinksControllerTest::actionsRegisteredWithTheirPage()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    links.setEv3Link(new ScriptedLink);
    ActionRegistry registry;
    links.registerActions(registry);
    // The comparison is exact and ordered, so adding, removing or moving an action in
    // registerActions() means changing this list as well.
    const QStringList ids = {"links.connect",   "links.queltaFirmware", "links.queltaRun",    "links.queltaStop",
                             "links.spikePlay", "links.spikeStop",      "links.queltaMemory", "links.ev3LoadElf",
                             "links.ev3Stop",   "links.ev3Output",      "links.ev3Battery"};
    QCOMPARE(registry.ids(QStringLiteral("deviceLinks")), ids);
    // The registry and the widget tree have to hold the same QAction object, so that code looking
    // it up by object name gets the registered one.
    QCOMPARE(parent.findChild<QAction *>(QStringLiteral("ev3LoadElfAction")),
             registry.action(QStringLiteral("links.ev3LoadElf")));
    QVERIFY(registry.action(QStringLiteral("links.ev3Stop"))->property("ev3Only").toBool());

    // Without a brick behind the link the brick commands say so.
    registry.action(QStringLiteral("links.ev3Battery"))->trigger();
    registry.action(QStringLiteral("links.ev3Output"))->trigger();
    // Each recorded text is the title and the message joined by a line break. Both commands need
    // an EV3Connection, which a scripted link does not provide, so each shows the same notice.
    QCOMPARE(prompts->texts(), (QStringList{"EV3\nПодключи кирпич.", "EV3\nПодключи кирпич."}));
}

// The attempt number works as a cancel mark. stop() raises it only while an attempt is under way:
// idle it stays 0, and with ev3Connecting set it becomes 1.
void DeviceLinksControllerTest::stopAndBusy()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    links.setEv3Link(new ScriptedLink);
    QVERIFY(!links.isBusy());
    links.stop();
    QCOMPARE(links.state().ev3ConnectAttempt, 0);
    links.state().ev3Connecting = true;
    QVERIFY(links.isBusy());
    links.stop();
    QCOMPARE(links.state().ev3ConnectAttempt, 1);
}

void DeviceLinksControllerTest::stopDropsTheQueltaRequest()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    links.setEv3Link(new ScriptedLink);
    links.createQueltaConnection();
    QueltaSendRequest request;
    request.path = QStringLiteral("/p/drive.py");
    // The request is put straight into the state, so nothing is really being sent. A path is
    // enough for it to count as pending.
    links.state().pendingQueltaUpload = request;
    links.state().ev3Connecting = true;
    QVERIFY(links.queltaSendWaits());
    links.stop();
    // One stop ends both: the Quelta request and the EV3 attempt.
    QVERIFY(!links.state().pendingQueltaUpload.isPending());
    QCOMPARE(links.state().ev3ConnectAttempt, 1);
    QVERIFY(!links.queltaSendWaits());
    // A waiting Quelta request does not make the links busy; an EV3 attempt does.
    links.state().pendingQueltaUpload = request;
    links.state().ev3Connecting = false;
    QVERIFY(!links.isBusy());
}

void DeviceLinksControllerTest::queltaLinkStatusFollowsTheLink()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    // Joins both fields into one text for comparison. "0 " means not connected with an empty
    // device name, hence the space at its end.
    const auto status = [&links] {
        const QueltaLinkStatus quelta = links.queltaLinkStatus();
        return QStringLiteral("%1 %2").arg(quelta.connected).arg(quelta.deviceName);
    };
    // Asked before any Quelta connection exists: the status has to cope with the missing object
    // and report the same as a closed link.
    QCOMPARE(status(), QStringLiteral("0 "));
    links.createQueltaConnection();
    QCOMPARE(status(), QStringLiteral("0 "));

    // A controller's USB disk opens at once.
    QTemporaryDir disk;
    QueltaConnection::Volume volume;
    volume.rootPath = disk.path();
    volume.device = "/dev/sdq1";
    volume.valid = true;
    volume.ready = true;
    volume.readOnly = false;
    QueltaConnection *connection = links.state().queltaConnection;
    // Replaces the system's list of disks with this single volume, whose root is a temporary
    // folder. The volume is captured by value, so the provider does not depend on the local
    // variable.
    connection->setVolumeProvider([volume] { return QList<QueltaConnection::Volume>{volume}; });
    // The very next line expects the link to be open, without waiting for events, so a storage
    // connection has to finish within this call.
    connection->connectStorage(QueltaConnection::USBStorage, disk.path(), QString(), QString());
    QCOMPARE(status(), QStringLiteral("1 USB-диск QUELTA"));
    connection->disconnectDevice();
    QCOMPARE(status(), QStringLiteral("0 "));
}

void DeviceLinksControllerTest::queltaLinkSignalsReachTheHost()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    links.createQueltaConnection();
    QueltaConnection *connection = links.state().queltaConnection;
    QVERIFY(connection);
    // The connection is a child of the dialog parent, so that widget's destruction deletes it.
    QCOMPARE(connection->parent(), &parent);
    // A second call must keep the existing object. Replacing it would leave pointers taken
    // earlier, like `connection` here, without an object behind them.
    links.createQueltaConnection(); // one link
    QCOMPARE(links.state().queltaConnection, connection);
    QCOMPARE(log.calls, (QStringList{"runner", "runner"}));

    log.calls.clear();
    emit connection->connectedChanged(true, QStringLiteral("T2 · USB"));
    emit connection->connectedChanged(false, QString());
    // The blocks page first, then the status label, then the controls.
    QCOMPARE(log.calls, (QStringList{"blocks page 1 T2 · USB", "status Quelta подключён: T2 · USB", "controls",
                                     "blocks page 0 ", "status Quelta отключён", "controls"}));

    log.calls.clear();
    emit connection->output(QStringLiteral("ответ контроллера"));
    emit connection->errorOccurred(QStringLiteral("Порт занят."));
    // A failed upload must give no toast. Only the successful one after it may account for the
    // single "toast" expected below.
    emit connection->uploadFinished(false);
    emit connection->uploadFinished(true);
    QCOMPARE(log.output, (QStringList{"ответ контроллера", "Порт занят."}));
    // An error reaches the user twice, in the output pane and as a status message, while ordinary
    // controller output goes to the pane alone.
    QCOMPARE(log.statusMessages, QStringList{"Порт занят."});
    QCOMPARE(log.calls, QStringList{"toast"});

    // A finished operation nobody waits for only refreshes the controls.
    log.calls.clear();
    emit connection->operationFinished(QStringLiteral("reconnect"), true);
    QCOMPARE(log.calls, QStringList{"controls"});
}

void DeviceLinksControllerTest::queltaSendWaits()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    QVERIFY(!links.queltaSendWaits());
    // An open connection dialog makes a send wait even when no request is pending; the two
    // conditions are checked here one at a time.
    links.state().queltaDialogOpen = true;
    QVERIFY(links.queltaSendWaits());
    links.state().queltaDialogOpen = false;
    links.state().pendingQueltaUpload.path = QStringLiteral("/p/a.py");
    QVERIFY(links.queltaSendWaits());
    // A failed reconnect drops the request it was started for.
    links.createQueltaConnection();
    // The finished operation's name has to equal the awaited one for the result to be acted upon.
    // Here both are "reconnect", so the failure clears the request and the awaited name.
    links.state().awaitedQueltaOperation = QStringLiteral("reconnect");
    emit links.state().queltaConnection->operationFinished(QStringLiteral("reconnect"), false);
    QVERIFY(!links.state().pendingQueltaUpload.isPending());
    QVERIFY(links.state().awaitedQueltaOperation.isEmpty());
}

void DeviceLinksControllerTest::connectFollowsTheController_data()
{
    QTest::addColumn<QJsonObject>("profile");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("linkCalls");
    QTest::addColumn<QStringList>("statusMessages");
    const QJsonObject ev3{{"controller", "EV3"}};
    QTest::newRow("VEX brain") << QJsonObject{{"platform", "vex"}, {"controller", "IQ2"}} << "cpp" << false
                               << QStringList{"vex probe"} << QStringList{} << QStringList{};
    // The profile is empty, which places the default EV3. The "ino" program on show still decides
    // the outcome: a hint is shown and the link is not touched.
    QTest::newRow("sketch") << QJsonObject{} << "ino" << false << QStringList{} << QStringList{}
                            << QStringList{"Подключение платы доступно в «Arduino — схемы»."};
    QTest::newRow("EV3, closed link") << ev3 << "cpp" << false << QStringList{}
                                      << QStringList{"scan", "usb /dev/hidraw3", "battery"} << QStringList{};
    // A second press while an attempt is running must not start another one: no scan, no open and
    // no message.
    QTest::newRow("EV3, attempt running") << ev3 << "cpp" << true << QStringList{} << QStringList{} << QStringList{};
}

void DeviceLinksControllerTest::connectFollowsTheController()
{
    QFETCH(QJsonObject, profile);
    QWidget parent;
    HostLog log;
    log.placeRobot(profile);
    QFETCH(QString, language);
    // programLanguageOf() gives a result that may be empty and is dereferenced unchecked, so the
    // rows may use only suffixes it knows.
    log.showProgramOf(*programLanguageOf(language));
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    auto *link = new ScriptedLink;
    link->usb = QStringList{QStringLiteral("/dev/hidraw3")};
    links.setEv3Link(link);
    QFETCH(bool, connecting);
    links.state().ev3Connecting = connecting;
    links.connectDevice(false);
    QStringList calls = log.calls;
    // The EV3 rows also log status texts. Removing them keeps the "calls" column to what tells the
    // routes apart, such as "vex probe".
    calls.removeAll(QStringLiteral("status Подключение EV3…"));
    calls.removeAll(QStringLiteral("status EV3 подключён: EV3 · USB"));
    QTEST(calls, "calls");
    QTEST(link->calls, "linkCalls");
    QTEST(log.statusMessages, "statusMessages");
    // None of the routes may ask the user anything. In the EV3 row the single brick found is
    // opened without a dialog.
    QVERIFY(prompts->requests().isEmpty());
}

void DeviceLinksControllerTest::queltaRunRefusals_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("programKind");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QStringList>("visualRequests");
    const QString busyText = QStringLiteral("Дождись завершения текущей команды QUELTA.");
    // The robot is no Quelta, so the command ends silently: neither output nor a compile request.
    QTest::newRow("not Quelta") << "ev3"
                                << "python"
                                << "EV3" << false << true << "python" << QStringList{} << QStringList{};
    QTest::newRow("C for T3") << "quelta"
                              << "c"
                              << "T3" << false << true << "c"
                              << QStringList{"Загрузи файл .bin клавишей F6 и запусти его из меню контроллера."}
                              << QStringList{};
    QTest::newRow("C++ for T2, busy") << "quelta"
                                      << "cpp"
                                      << "T2" << true << true << "cpp" << QStringList{busyText} << QStringList{};
    // `matches` is false, so robot 0 gets an NXC program bound to it. That makes the binding
    // unsuitable for the T2 and yields the notice about another controller.
    QTest::newRow("Python for another controller")
        << "quelta"
        << "python"
        << "T2" << false << false << "python"
        << QStringList{"Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная "
                       "программа сохранена."}
        << QStringList{};
    // The project's kind is blocks but robot 0 has no block file, so a compile with the action
    // "qlplay" is requested instead of a run.
    QTest::newRow("blocks without their file")
        << "quelta"
        << "python"
        << "T2" << false << true << "blocks" << QStringList{} << QStringList{"qlplay"};
}

void DeviceLinksControllerTest::queltaRunRefusals()
{
    QWidget parent;
    HostLog log;
    QFETCH(QString, platform);
    QFETCH(QString, language);
    QFETCH(QString, controller);
    QFETCH(bool, busy);
    QFETCH(bool, matches);
    QFETCH(QString, programKind);
    log.placeRobot(QJsonObject{{"controller", controller}, {"platform", platform}}, matches);
    log.showProgramOf(*programLanguageOf(language));
    log.busy = busy;
    ProjectState &project = log.project;
    project.programLanguage = programKindOf(programKind);
    ProjectModel model(project, nullptr);
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    links.setProjectModel(&model);
    links.createQueltaConnection();
    // Removes the "runner" entries left by creating the connection, so the later check for an
    // empty list covers runQueltaProgram() alone.
    log.calls.clear();
    links.runQueltaProgram();
    QTEST(log.output, "output");
    QTEST(log.visualRequests, "visualRequests");
    // Refused before anything is saved or sent.
    QVERIFY(log.calls.isEmpty());
    // A refusal must leave no request behind either; a pending one would make queltaSendWaits()
    // true and could be sent later.
    QVERIFY(!links.state().pendingQueltaUpload.isPending());
    QVERIFY(prompts->requests().isEmpty());
}

void DeviceLinksControllerTest::flowchartAsksTheRunForItsRobot_data()
{
    QTest::addColumn<bool>("bound");
    QTest::newRow("bound") << true;
    QTest::newRow("unbound") << false;
}

// Run on QUELTA with a flowchart on show: its robot is asked of the 2D run,
// or the user is told to pick one and nothing runs.
void DeviceLinksControllerTest::flowchartAsksTheRunForItsRobot()
{
    QFETCH(bool, bound);
    QWidget parent;
    HostLog log;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart") + visualProgramSuffix(VisualKind::Diagram));
    // The chart really exists on disk, as an empty JSON object, and its path is both the program
    // on show and, when bound, the robot's block file.
    QVERIFY(writeFileAtomically(path, QByteArrayLiteral("{}"), nullptr));
    log.placeRobot(QJsonObject{{"controller", "T2"}, {"platform", "quelta"}});
    // A binding needs both entries under robot id 0: the kind says it is a flowchart, and the file
    // ties it to the chart on show.
    if (bound) {
        log.project.programKinds.insert(0, ProgramKind(VisualKind::Diagram));
        log.project.blockFiles.insert(0, path);
    }
    log.editorPath = path;
    ProjectModel model(log.project, nullptr);
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    links.setProjectModel(&model);
    links.createQueltaConnection();
    QSignalSpy asked(&links, &DeviceLinks::diagramRobotRequested);
    // Prepared in both rows, though only the unbound one shows the message. Without an answer at
    // hand the prompt would be treated as cancelled.
    prompts->answerButton(Prompts::Ok);
    log.calls.clear();
    links.runQueltaProgram();
    QCOMPARE(asked.size(), bound ? 1 : 0);
    if (bound)
        QCOMPARE(asked.at(0).at(0).toInt(), 0);
    const QString told = QStringLiteral("выбери совместимого робота для блок-схемы");
    // Checks both directions at once: the notice must appear when no robot is bound and must be
    // absent when one is.
    QCOMPARE(prompts->texts().join('\n').contains(told), !bound);
    if (!bound) {
        QVERIFY(log.calls.isEmpty());
        QVERIFY(!links.state().pendingQueltaUpload.isPending());
    }
}

void DeviceLinksControllerTest::spikeProjectFromTheProfile()
{
    QWidget parent;
    HostLog log;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    // The robot is placed after the links were built and is exchanged below, so isSpikeProject()
    // has to read the profile at each call instead of remembering an answer.
    log.placeRobot(QJsonObject{{"controller", "SPIKE"}});
    QVERIFY(links.isSpikeProject());
    log.placeRobot(QJsonObject{{"controller", "EV3"}});
    QVERIFY(!links.isSpikeProject());
    links.createSpikeConnection();
    QVERIFY(links.state().spikeConnection);
    QCOMPARE(links.state().spikeConnection->parent(), &parent);
}

void DeviceLinksControllerTest::spikePlayRefusals_data()
{
    QTest::addColumn<bool>("matches");
    QTest::addColumn<bool>("visualActive");
    QTest::addColumn<QString>("blockFile");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QStringList>("visualRequests");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("warning");
    // The unsuitable program is refused first: only the output line appears, with no compile
    // request and nothing saved.
    QTest::newRow("program for another hub")
        << false << false << QString() << QStringList{"Выбери совместимую программу SPIKE."} << QStringList{}
        << QStringList{} << QString();
    QTest::newRow("blocks without their file")
        << true << true << QString() << QStringList{} << QStringList{"spikeplay"} << QStringList{} << QString();
    // With a block file entered no compile is asked for, so the run gets as far as preparing and
    // saving. Only then does the missing program file end it, with one message titled SPIKE.
    QTest::newRow("program file missing") << true << true << "/p/drive.kvblocks" << QStringList{} << QStringList{}
                                          << QStringList{"prepare", "save"} << "SPIKE\n";
}

void DeviceLinksControllerTest::spikePlayRefusals()
{
    QWidget parent;
    HostLog log;
    QFETCH(bool, matches);
    QFETCH(bool, visualActive);
    QFETCH(QString, blockFile);
    log.placeRobot(QJsonObject{}, matches);
    log.visualActive = visualActive;
    // Neither the file nor its "missing" folder is created, so opening the program must fail.
    log.editorPath = home.filePath(QStringLiteral("missing/drive.py"));
    ProjectState &project = log.project;
    project.programLanguage = VisualKind::Blocks;
    if (!blockFile.isEmpty())
        project.blockFiles.insert(0, blockFile);
    ProjectModel model(project, nullptr);
    LoggedLinks links(*prompts, &parent, log.shell, log.peers());
    links.connectPeers(log, log);
    links.setProjectModel(&model);
    links.createSpikeConnection();
    log.calls.clear();
    links.playSpikeProgram();
    QTEST(log.output, "output");
    QTEST(log.visualRequests, "visualRequests");
    QTEST(log.calls, "calls");
    QFETCH(QString, warning);
    if (warning.isEmpty()) {
        QVERIFY(prompts->requests().isEmpty());
    } else {
        QCOMPARE(prompts->texts().size(), 1);
        // Only the title and the line break are compared; the wording that follows may change
        // without breaking the test.
        QVERIFY2(prompts->texts().first().startsWith(warning), qPrintable(prompts->texts().first()));
    }
}

void DeviceLinksControllerTest::connectionControlsFollowTheLink_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("brick");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<bool>("connectShown");
    QTest::addColumn<bool>("connectEnabled");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("stopEnabled");
    QTest::addColumn<bool>("uploadEnabled");
    QTest::addColumn<QString>("uploadName");
    QTest::newRow("EV3 brick open") << "ev3"
                                    << "EV3" << true << false << "/p/drive.cpp"
                                    << "EV3 · USB" << true << true << true << true << true << "Загрузить «drive.cpp»";
    // Without a brick only start and stop are disabled. Connecting stays possible, and so does
    // uploading.
    QTest::newRow("EV3 without a brick") << "ev3"
                                         << "EV3" << false << false << "/p/drive.cpp"
                                         << "Подключить" << true << true << false << false << true
                                         << "Загрузить «drive.cpp»";
    // A busy window disables all four buttons, yet the texts stay: the link's label and the
    // program's name are still shown.
    QTest::newRow("window busy") << "ev3"
                                 << "EV3" << true << true << "/p/drive.cpp"
                                 << "EV3 · USB" << true << false << false << false << false << "Загрузить «drive.cpp»";
    // Unlike the EV3 without a brick, start stays enabled here although no controller is
    // connected; only stop is disabled.
    QTest::newRow("Quelta without a controller")
        << "quelta"
        << "T2" << false << false << "/p/main.py"
        << "Подключить" << true << true << true << false << true << "Загрузить «main.py»";
    // An empty program path hides the connect button even with an open link, disables start and
    // upload, and gives the upload button its general name. Stop remains available, since it does
    // not depend on a program.
    QTest::newRow("no program") << "ev3"
                                << "EV3" << true << false << QString() << "EV3 · USB" << false << true << false << true
                                << false << "Загрузить на робота";
}

void DeviceLinksControllerTest::connectionControlsFollowTheLink()
{
    QFETCH(bool, brick);
    QFETCH(bool, busy);
    QWidget parent;
    // The text serves as a marker: as long as it reads "before", nobody has written to the button.
    auto *connectButton = new QPushButton(QStringLiteral("before"), &parent);
    auto *start = new QToolButton(&parent);
    auto *stop = new QToolButton(&parent);
    auto *upload = new QToolButton(&parent);
    auto *uploadAction = new QAction(&parent);
    HostLog log;
    QFETCH(QString, platform);
    QFETCH(QString, controller);
    QFETCH(QString, program);
    log.placeRobot(QJsonObject{{"controller", controller}, {"platform", platform}});
    log.editorPath = program;
    log.busy = busy;
    // A second log takes the saving role, so the links are also built with a project saver that is
    // not the window object.
    HostLog saving;
    LoggedLinks links(*prompts, &parent, log.shell, log.peers(saving));
    // The code page writes its buttons from what the links show.
    QObject::connect(&links, &DeviceLinks::linkControlsChanged, &parent, [&](const LinkControls &shown) {
        showLinkControls(shown, {connectButton, start, stop, upload, uploadAction});
    });
    links.connectPeers(log, log);
    auto *link = new ScriptedLink;
    link->connected = brick;
    links.setEv3Link(link);

    // Until every link exists the controls keep what they were given.
    links.updateConnectionControls();
    // The Quelta and SPIKE connections do not exist yet, so linkControlsChanged must not have
    // reached the button so far, neither from setting the link nor from the explicit update.
    QCOMPARE(connectButton->text(), QStringLiteral("before"));

    links.createQueltaConnection();
    links.createSpikeConnection();
    links.updateConnectionControls();
    QTEST(connectButton->text(), "connectText");
    // The parent widget is not shown, so isVisible() would be false in every row. isHidden() tells
    // whether the button itself was hidden.
    QTEST(!connectButton->isHidden(), "connectShown");
    QTEST(connectButton->isEnabled(), "connectEnabled");
    // The property follows the link of the active controller: an open EV3 link counts only when
    // the robot is an EV3.
    QCOMPARE(connectButton->property("connected").toBool(), brick && controller == QLatin1String("EV3"));
    QTEST(start->isEnabled(), "startEnabled");
    QTEST(stop->isEnabled(), "stopEnabled");
    QTEST(upload->isEnabled(), "uploadEnabled");
    QTEST(upload->accessibleName(), "uploadName");
    QVERIFY(!upload->menu());
}

// Creates the application object and runs the test class. The moc file has to be included below
// because a class with Q_OBJECT is defined in this source file itself; without it the class's
// meta-object code would be missing when linking.
QTEST_MAIN(DeviceLinksControllerTest)
#include "tst_DeviceLinksController.moc"
