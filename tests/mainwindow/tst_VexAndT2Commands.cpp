// The window's VEX IQ script runs (the installation's build.py under python3
// with a stand-in vexcom), the slot menu, and the upload-language menu and
// refusals of the native Quelta C build, on the real window offscreen.
#include "Run2DProbe.h"
#include "core/Prompts.h"
#include "TestPrompts.h"
#include "builds/VexBuild.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/build/BuildController.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// The stage folder is joined to the script's path by literal concatenation at compile time, so the
// tests run the staged copy of build.py and need the stage built first.
const QString buildScript = QStringLiteral(KV_STAGE_DIR "/runtime/vex/build.py");
const QString standInVexcom = QStringLiteral(KV_SOURCE_DIR "/tests/builds/vex/vexcom");

// Opens up what the tests need from the window: the project state and the text of the output pane.
class VexProbe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    // The MainWindow:: qualifier is required, because this method hides the base one of the same
    // name and would otherwise call itself.
    ProjectState &project() { return MainWindow::project().state(); }
    QString output() const
    {
        // Without a pane the result is an empty string. A check that some text is present then
        // fails, but a check that it is absent passes.
        auto *pane = findChild<QPlainTextEdit *>(QStringLiteral("outputPane"));
        return pane ? pane->toPlainText() : QString();
    }
};

// One shape serves two uses: an entry in the scenario's "devices" list, and a brain placed
// directly in the build state as if an earlier run had found it.
QJsonObject brain(const QString &port, const QString &name, bool radio)
{
    return {{"port", port}, {"name", name}, {"radio", radio}};
}

} // namespace

class VexAndT2CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void probeRemembersTheBrain();
    void probeWithoutBrainForgetsIt();
    void chooseRepeatsOnceWithThePickedBrain();
    void chooseCancelled();
    void failedReplyKinds_data();
    void failedReplyKinds();
    void compileRunKeepsTheConnectedBrain();
    void noInterpreterStartsNothing();
    void slotMenu();
    void t2UploadLanguageMenu();
    void t2BuildRefusals();
    void vexTextProgramFromItsTab_data();
    void vexTextProgramFromItsTab();
    void vexUploadFromItsTab();
    void t2TextProgramFromItsTab();

private:
    // Runs the script with the scenario and waits for its end.
    void runScript(QStringList arguments, const QJsonObject &scenario, const QString &success, bool talksToBrain);
    // One entry per logged call, oldest first, so last() is the latest command.
    QStringList vexcomCalls() const;
    // Writes a program and opens it in a code tab for the controller.
    QString openProgram(const QString &name, const QByteArray &text, const QString &controller);

    // Members are destroyed in reverse order, so the window goes before the services and both
    // temporary folders.
    QTemporaryDir home;
    QTemporaryDir dir;
    Services services;
    std::unique_ptr<VexProbe> w;
    // Not owned: it points at the scripted prompts of the current services, so init() fetches it
    // again whenever it replaces them.
    ScriptedPrompts *prompts = nullptr;
};

void VexAndT2CommandsTest::initTestCase()
{
    useTestHome(home.path(), "KelvarisVexT2Commands");
    // The device section reads the installation's VEX catalogue.
    QVERIFY(QFile::link(QStringLiteral(KV_STAGE_DIR "/resources"), home.filePath("resources")));
}

void VexAndT2CommandsTest::init()
{
    // Tests store a slot, an interpreter or an uploader path. Clearing first keeps such values
    // from reaching the next test, and the Python path set here is what the script runs start
    // with.
    QSettings settings;
    settings.clear();
    settings.setValue("tools/python", "/usr/bin/python3");
    services = testServices();
    prompts = &testPrompts(services);
    w = std::make_unique<VexProbe>(services, nullptr, false);
    // Cleared once the window is built, so the request counts in the tests start from zero.
    prompts->clear();
    // A child process inherits the environment at its start, so this is set before a test launches
    // the script. The folder is shared by all tests, hence the removal of the old log: a count
    // such as the three calls in chooseRepeatsOnceWithThePickedBrain() would otherwise include
    // earlier ones.
    qputenv("KV_VEXCOM_LOG", dir.filePath("vexcom.log").toUtf8());
    QFile::remove(dir.filePath("vexcom.log"));
}

void VexAndT2CommandsTest::cleanup()
{
    // The window must be gone before the next init() assigns new services.
    w.reset();
}

// The list is taken by value because its first entry is overwritten, so it must not be empty. A
// failed check returns from this helper only, and the calling test goes on with its own checks.
void VexAndT2CommandsTest::runScript(QStringList arguments, const QJsonObject &scenario, const QString &success,
                                     bool talksToBrain)
{
    QFile file(dir.filePath("scenario.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(scenario).toJson());
    // Closing flushes the JSON to disk before the child process can read it.
    file.close();
    qputenv("KV_VEXCOM_SCENARIO", file.fileName().toUtf8());
    // The first entry is the script path. It is replaced by the staged script, and the options
    // after it stay as the caller built them.
    arguments[0] = buildScript;
    w->builds().startVexScript(arguments, success, talksToBrain);
    // The process is expected to be set as soon as the call returns. The wait below runs the event
    // loop, which lets the process finish and its output arrive.
    QVERIFY(w->builds().state().vexProcess);
    QVERIFY(w->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!w->builds().state().vexProcess, 60000);
}

QStringList VexAndT2CommandsTest::vexcomCalls() const
{
    QFile log(dir.filePath("vexcom.log"));
    // No log file means that vexcom was not called, which gives an empty list rather than a
    // failure.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList calls;
    // The text ends with a line break, so the split yields an empty last piece: "a\nb\n" gives
    // "a", "b" and "", of which two are kept.
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            calls << QString::fromUtf8(line);
    }
    return calls;
}

QString VexAndT2CommandsTest::openProgram(const QString &name, const QByteArray &text, const QString &controller)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    file.close();
    // An empty string stands for both a failed write and a refused open, so callers check
    // isEmpty() before going on.
    return w->code().openSource(path, controller) ? path : QString();
}

void VexAndT2CommandsTest::probeRemembersTheBrain()
{
    QSettings().setValue("vex/vexcom", standInVexcom);
    runScript(vexProbeArguments(), {{"devices", QJsonArray{brain("/dev/ttyA", "Brain A", false)}}},
              "VEX IQ 2 подключён.", true);
    QCOMPARE(w->builds().state().vexConnectedDevice.value("name").toString(), QStringLiteral("Brain A"));
    QCOMPARE(vexDeviceLabel(w->builds().state().vexConnectedDevice), QStringLiteral("Brain A \u00b7 USB"));
    QVERIFY(w->output().contains("Найден Brain: Brain A"));
    // The success text has to be the last thing in the pane, and text with the KELVARIS_VEX mark
    // must not be shown to the user at all.
    QVERIFY(w->output().endsWith("VEX IQ 2 подключён."));
    QVERIFY(!w->output().contains("KELVARIS_VEX"));
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("VEX IQ 2 подключён."));
    QVERIFY(prompts->requests().isEmpty());
}

void VexAndT2CommandsTest::probeWithoutBrainForgetsIt()
{
    QSettings().setValue("vex/vexcom", standInVexcom);
    // Both fields are filled beforehand, otherwise the checks for empty ones would pass even if
    // the run had cleared nothing.
    w->builds().state().vexConnectedDevice = brain("/dev/old", "Old", false);
    w->builds().state().vexChosenDevice = brain("/dev/old", "Old", false);
    runScript(vexProbeArguments(), {{"devices", QJsonArray{}}}, "VEX IQ 2 подключён.", true);
    QVERIFY(w->builds().state().vexConnectedDevice.isEmpty());
    // "disconnected" forgets the picked brain too.
    QVERIFY(w->builds().state().vexChosenDevice.isEmpty());
    // The same sentence is expected twice, at the end of the output and in the message box.
    const QString text = QStringLiteral("Подключи включённый Brain или сопряжённый пульт VEX IQ 2 по USB.");
    QVERIFY(w->output().endsWith(text));
    QCOMPARE(prompts->requests().size(), 1);
    QCOMPARE(prompts->requests().first().title, QStringLiteral("VEX IQ 2"));
    QCOMPARE(prompts->requests().first().text, text);
}

// With several brains and none picked, the first run lists them and the window asks. The answer
// starts a second run, which lists again and writes to the picked port.
void VexAndT2CommandsTest::chooseRepeatsOnceWithThePickedBrain()
{
    QSettings().setValue("vex/vexcom", standInVexcom);
    const QString program = dir.filePath("p.py");
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import vex\n");
    file.close();
    VexBuildRequest request;
    request.controller = "IQ2";
    request.python = true;
    request.source = program;
    request.upload = true;
    // Queued before the start, because the chooser appears while the wait below runs the event
    // loop. The text must equal one of the offered choices, in the form "name (port)".
    prompts->answerText("Brain B (/dev/ttyB)");
    QFile scenario(dir.filePath("scenario.json"));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write(QJsonDocument(QJsonObject{{"devices", QJsonArray{brain("/dev/ttyA", "Brain A", false),
                                                                    brain("/dev/ttyB", "Brain B", false),
                                                                    brain("/dev/ttyGone", "Gone", true)}}})
                       .toJson());
    scenario.close();
    qputenv("KV_VEXCOM_SCENARIO", scenario.fileName().toUtf8());
    QStringList arguments = vexBuildArguments(request);
    arguments[0] = buildScript;
    // Started directly instead of through runScript(), whose single wait for the process to go
    // away could end between the two runs.
    w->builds().startVexScript(arguments, "Программа отправлена на VEX IQ2.", true);
    // The success text comes only from the second run, so waiting for it first makes the next wait
    // apply to that run.
    QTRY_VERIFY_WITH_TIMEOUT(w->output().contains("Программа отправлена на VEX IQ2."), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->builds().state().vexProcess, 60000);

    QCOMPARE(prompts->requests().size(), 1);
    const Prompts::Request &chooser = prompts->requests().first();
    QCOMPARE(chooser.title, QStringLiteral("Подключение"));
    QCOMPARE(chooser.text, QStringLiteral("Выбери Brain VEX IQ 2"));
    // The entry marked as radio is offered too, with the same kind of label and in the scenario's
    // order.
    QCOMPARE(chooser.choices, (QStringList{"Brain A (/dev/ttyA)", "Brain B (/dev/ttyB)", "Gone (/dev/ttyGone)"}));
    QCOMPARE(w->builds().state().vexChosenDevice.value("port").toString(), QStringLiteral("/dev/ttyB"));
    QCOMPARE(w->builds().state().vexConnectedDevice.value("name").toString(), QStringLiteral("Brain B"));
    const QStringList calls = vexcomCalls();
    QCOMPARE(calls.size(), 3); // list, list, write
    // The log holds the arguments quoted and separated by a comma and a space, so the port is
    // matched together with its option name.
    QVERIFY(calls.last().contains("\"--port\", \"/dev/ttyB\""));
    // The first run ended in a question, not an upload, so the success text may appear only once.
    QCOMPARE(w->output().count("Программа отправлена на VEX IQ2."), 1);
}

void VexAndT2CommandsTest::chooseCancelled()
{
    QSettings().setValue("vex/vexcom", standInVexcom);
    // Cancelling must not start a second run: one question, no process, no chosen brain and no
    // success text.
    prompts->answerCancel();
    runScript(vexProbeArguments(),
              {{"devices", QJsonArray{brain("/dev/ttyA", "A", false), brain("/dev/ttyB", "B", false)}}},
              "VEX IQ 2 подключён.", true);
    QCOMPARE(prompts->requests().size(), 1);
    QVERIFY(!w->builds().state().vexProcess);
    QVERIFY(w->builds().state().vexChosenDevice.isEmpty());
    QVERIFY(!w->output().contains("VEX IQ 2 подключён."));
}

void VexAndT2CommandsTest::failedReplyKinds_data()
{
    // "write" goes into the scenario as the outcome of vexcom's write command, "text" is the
    // closing message, and "box" tells whether a message box repeats it.
    QTest::addColumn<bool>("withVexcom");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("box");
    QTest::newRow("no uploader")
        << false << "ok"
        << "Не найдена утилита загрузки VEX IQ. Восстанови файлы Kelvaris из архива обновления." << true;
    QTest::newRow("transfer") << true << "fail"
                              << "Не удалось отправить программу на VEX IQ 2. Проверь USB и повтори загрузку." << true;
}

void VexAndT2CommandsTest::failedReplyKinds()
{
    QFETCH(bool, withVexcom);
    QFETCH(QString, write);
    QFETCH(QString, text);
    QFETCH(bool, box);
    // init() cleared the settings, so the "no uploader" row runs with no uploader path stored.
    if (withVexcom)
        QSettings().setValue("vex/vexcom", standInVexcom);
    const QString program = dir.filePath("p.py");
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import vex\n");
    file.close();
    VexBuildRequest request;
    request.controller = "IQ2";
    request.python = true;
    request.source = program;
    request.upload = true;
    runScript(vexBuildArguments(request), {{"devices", QJsonArray{brain("/dev/ttyA", "A", false)}}, {"write", write}},
              "Программа отправлена на VEX IQ2.", true);
    QVERIFY2(w->output().endsWith(text), qPrintable(w->output()));
    QCOMPARE(w->statusBar()->currentMessage(), text);
    QCOMPARE(prompts->requests().size(), box ? 1 : 0);
}

void VexAndT2CommandsTest::compileRunKeepsTheConnectedBrain()
{
    // A syntax check does not talk to the brain, so this remembered one has to survive the run,
    // even though the run fails.
    w->builds().state().vexConnectedDevice = brain("/dev/ttyA", "A", false);
    const QString program = dir.filePath("bad.py");
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("if True\n");
    file.close();
    VexBuildRequest request;
    request.controller = "IQ2";
    request.python = true;
    request.source = program;
    runScript(vexBuildArguments(request), {}, "Синтаксис Python проверен.", false);
    QCOMPARE(w->builds().state().vexConnectedDevice.value("name").toString(), QStringLiteral("A"));
    // The script's own line first, then the summary and its box.
    QVERIFY(w->output().contains(program + ":1:"));
    QVERIFY(w->output().endsWith("Ошибка сборки VEX IQ."));
    QVERIFY(w->output().indexOf(program + ":1:") < w->output().indexOf("Ошибка сборки VEX IQ."));
    QCOMPARE(prompts->requests().size(), 1);
}

void VexAndT2CommandsTest::noInterpreterStartsNothing()
{
    // Overrides the interpreter set in init(). The refusal names the configured path, and no
    // process is created.
    QSettings().setValue("tools/python", "/no/python");
    w->builds().startVexScript({buildScript, "--probe"}, "x", true);
    QVERIFY(!w->builds().state().vexProcess);
    QVERIFY(w->output().contains("Не найден выбранный Python: /no/python"));
}

void VexAndT2CommandsTest::slotMenu()
{
    // 11 lies above the highest slot. The menu is expected to mark 8, so a stored value that is
    // too large is brought down to the last slot.
    QSettings().setValue("vex/slot", 11);
    QMenu *menu = w->builds().vexUploadSlotsMenu();
    QVERIFY(menu);
    // A second call returns the same menu, so callers may hold on to the pointer.
    QCOMPARE(w->builds().vexUploadSlotsMenu(), menu);
    QCOMPARE(menu->objectName(), QStringLiteral("vexUploadSlots"));
    QCOMPARE(menu->actions().size(), 1);
    QMenu *slotMenu = menu->actions().first()->menu();
    QVERIFY(slotMenu);
    QCOMPARE(slotMenu->title(), QStringLiteral("Слот программы IQ2"));
    // Emitted by hand, in place of really opening the menu on screen.
    emit menu->aboutToShow();
    QStringList checked;
    for (QAction *action : slotMenu->actions()) {
        if (action->isChecked())
            checked << action->text();
    }
    QCOMPARE(checked, QStringList{"8"});
    // Index 2 is the third entry, so slot 3 is stored: the slots count from 1, the actions from 0.
    slotMenu->actions().at(2)->trigger();
    QCOMPARE(QSettings().value("vex/slot").toInt(), 3);
    QCOMPARE(vexUploadSlot(), 3);
}

void VexAndT2CommandsTest::t2UploadLanguageMenu()
{
    QMenu *menu = w->builds().updateT2VisualUploadLanguages();
    QVERIFY(menu);
    QCOMPARE(w->builds().updateT2VisualUploadLanguages(), menu);
    QCOMPARE(menu->objectName(), QStringLiteral("t2VisualUploadLanguages"));
    QStringList texts, data;
    for (QAction *action : menu->actions()) {
        // The visible text and the stored key are separate: "C++" is shown, while the action
        // carries "cpp".
        texts << action->text();
        data << action->data().toString();
    }
    QCOMPARE(texts, (QStringList{"Python", "C", "C++"}));
    QCOMPARE(data, (QStringList{"python", "c", "cpp"}));
    // No native block program in view: Python is marked, and a choice stores nothing.
    QCOMPARE(programLanguageKey(w->builds().visualUploadLanguage()), QStringLiteral("python"));
    QVERIFY(menu->actions().at(0)->isChecked());
    menu->actions().at(2)->trigger();
    QVERIFY(!QSettings().contains("t2/visualUploadLanguage"));
    // The choice of C++ was not stored, so opening the menu again has to show Python marked.
    emit menu->aboutToShow();
    QVERIFY(menu->actions().at(0)->isChecked());
}

void VexAndT2CommandsTest::t2BuildRefusals()
{
    // A pending upload keeps a second upload from starting; nothing is asked or shown.
    w->deviceLinks().state().pendingQueltaUpload.path = dir.filePath("a.c");
    const QString before = w->output();
    w->builds().buildT2C(true, nullptr);
    QCOMPARE(w->output(), before);
    // No native program in view: the build returns without a message.
    w->deviceLinks().state().pendingQueltaUpload = {};
    w->builds().buildT2C(false, nullptr);
    QCOMPARE(w->output(), before);
    QVERIFY(prompts->requests().isEmpty());
}

// Compile of a VEX IQ 2 text program in its tab: the device section is
// written into the generated source, and the installation's build script
// compiles it (C++ with arm-none-eabi-g++, Python with a syntax check).
void VexAndT2CommandsTest::vexTextProgramFromItsTab_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("last");  // the last output line
    QTest::addColumn<QString>("built"); // what the build folder holds afterwards, or empty
    // Each row gives a file name, its text, the closing message and the expected image. The image
    // is empty for Python, where only the syntax is checked, and for the C++ program that cannot
    // compile.
    QTest::newRow("C++") << "drive.cpp" << QByteArray("#include \"vex.h\"\nint main() {\n  return 0;\n}\n")
                         << "Программа VEX IQ скомпилирована."
                         << "drive.bin";
    QTest::newRow("C++ with an error") << "broken.cpp"
                                       << QByteArray("#include \"vex.h\"\nint main() {\n  return nope;\n}\n")
                                       << "Ошибка сборки VEX IQ."
                                       << "";
    QTest::newRow("Python") << "drive.py" << QByteArray("x = 1\n") << "Синтаксис Python проверен."
                            << "";
}

void VexAndT2CommandsTest::vexTextProgramFromItsTab()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, last);
    QFETCH(QString, built);
    const QString path = openProgram(name, text, "IQ2");
    QVERIFY(!path.isEmpty());
    w->builds().buildVexProgram(false, nullptr);
    // When nothing started, the output pane holds the reason, so it is printed with the failure.
    QVERIFY2(w->builds().state().vexProcess, qPrintable(w->output()));
    QTRY_VERIFY_WITH_TIMEOUT(!w->builds().state().vexProcess, 120000);
    QVERIFY2(w->output().trimmed().endsWith(last), qPrintable(w->output()));
    // The build folder lies beside the program, which openProgram() placed directly in the test
    // folder.
    const QDir build(dir.filePath(".build/vex"));
    if (!built.isEmpty()) {
        QFile image(build.filePath(built));
        QVERIFY(image.open(QIODevice::ReadOnly));
        QVERIFY(image.size() > 0);
    }
    if (name.endsWith(".cpp")) {
        QFile generated(build.filePath(name));
        QVERIFY(generated.open(QIODevice::ReadOnly));
        const QByteArray written = generated.readAll();
        QVERIFY(written.contains("// Kelvaris VEX devices begin"));
        // The section goes after the include; the program's own lines follow.
        QVERIFY(written.startsWith("#include \"vex.h\"\n// Kelvaris VEX devices begin"));
        // The first line break is at index 16, after the include line, so mid(17) is the rest of
        // the program, which must follow the inserted section unchanged.
        QVERIFY(written.endsWith(text.mid(text.indexOf('\n') + 1)));
        // Compiler messages name the generated file in the build folder, not the one in the tab.
        if (built.isEmpty())
            QVERIFY(w->output().contains(generated.fileName() + ":"));
    }
    // The program file itself is left as it was.
    QFile source(path);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(source.readAll(), text);
}

// Upload of a VEX IQ 2 C++ program from its tab: the image is built and
// written by the stand-in vexcom into the chosen slot of the one brain.
void VexAndT2CommandsTest::vexUploadFromItsTab()
{
    QSettings().setValue("vex/vexcom", standInVexcom);
    // The slot comes from the settings, not from the call, and is expected again as "--slot", "3"
    // in the logged command.
    QSettings().setValue("vex/slot", 3);
    QFile scenario(dir.filePath("scenario.json"));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    // With a single brain no choice is needed, so no answer is queued.
    scenario.write(QJsonDocument(QJsonObject{{"devices", QJsonArray{brain("/dev/ttyA", "Brain A", false)}}}).toJson());
    scenario.close();
    qputenv("KV_VEXCOM_SCENARIO", scenario.fileName().toUtf8());
    QVERIFY(!openProgram("drive.cpp", "#include \"vex.h\"\nint main() {\n  return 0;\n}\n", "IQ2").isEmpty());
    w->builds().buildVexProgram(true, nullptr);
    QVERIFY2(w->builds().state().vexProcess, qPrintable(w->output()));
    QTRY_VERIFY_WITH_TIMEOUT(!w->builds().state().vexProcess, 120000);
    QVERIFY2(w->output().trimmed().endsWith("Программа отправлена на VEX IQ2."), qPrintable(w->output()));
    const QStringList calls = vexcomCalls();
    // Checked first because last() must not be called on an empty list.
    QVERIFY(!calls.isEmpty());
    const QString image = QDir(dir.filePath(".build/vex")).filePath("drive.bin");
    // The whole argument run is matched in one piece, which fixes the order of image, slot and
    // port as well as their values.
    QVERIFY2(calls.last().contains("\"--write\", \"" + image + "\", \"--slot\", \"3\", \"--port\", \"/dev/ttyA\""),
             qPrintable(calls.last()));
    // An upload remembers the brain it found, just as a probe does.
    QCOMPARE(w->builds().state().vexConnectedDevice.value("name").toString(), QStringLiteral("Brain A"));
}

// Compile of a T2 C program in its tab: the real builder makes the image
// beside the program (no project folder).
void VexAndT2CommandsTest::t2TextProgramFromItsTab()
{
    const QString path = openProgram("blink.c", "#include \"quelta.h\"\nint main(void) {\n  return 0;\n}\n", "T2");
    QVERIFY(!path.isEmpty());
    w->builds().buildT2C(false, nullptr);
    // There is no wait here: the build has to be finished when the call returns. Only the
    // beginning of the message is matched, since the build time follows it.
    QVERIFY2(w->output().contains("Программа для T2 собрана за "), qPrintable(w->output()));
    // Both the folder and the image take the program's base name: blink.c gives blink/blink.bin.
    QFile image(dir.filePath(".build/T2-c/blink/blink.bin"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    QVERIFY(image.size() > 0);
    QVERIFY(prompts->requests().isEmpty());
}

// The macro supplies main() with an application object. The .moc include after it is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(VexAndT2CommandsTest)
#include "tst_VexAndT2Commands.moc"
