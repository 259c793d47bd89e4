// The blocks editor with the studio's own pages in a real Qt WebEngine view:
// start-up, edits made through each page's API as a user's arrive, flush,
// compile and the page's look; what the NXT, SPIKE, VEX IQ and flowchart
// pages generate is checked by the real tool (nbc, g++ over the host VEX
// header, Python's parser).
#include "web/BlocksEditor.h"

#include "builds/T2cBuilder.h"
#include "translators/EV3VisualCode.h"

#include "PageScript.h"
#include "WebTestMain.h"
#include "XKeyboard.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QAction>
#include <QMainWindow>

using namespace studio;

namespace {

// Runs the tool on the program; empty when it accepts it, else its output.
QString check(const QString &tool, const QString &code)
{
    // Removed with everything in it when the call returns, so neither the program nor what the
    // tool writes stays behind.
    QTemporaryDir dir;
    QProcess process;
    // Merged, so the single readAll() below also returns what the tool writes to standard error,
    // where g++ puts its diagnostics.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (tool == "python") {
        // ast.parse() only parses: a syntax or indentation error is caught, but the hub modules
        // the program imports need not be installed, and their names are not checked.
        process.start("python3", {"-c", "import ast, sys; ast.parse(sys.stdin.read())"});
        process.write(code.toUtf8());
        // Gives sys.stdin.read() its end of file; with the channel left open, Python would go on
        // reading until the wait below gives up.
        process.closeWriteChannel();
    } else {
        // The suffix tells the compiler which language it is reading, so it has to match the tool.
        const QString file = dir.filePath(tool == "nbc" ? "program.nxc" : "program.cpp");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return "cannot write";
        out.write(code.toUtf8());
        // Writes out QFile's buffer before another process opens the file.
        out.close();
        // nbc does a full compile, its output going into the temporary directory. g++ stops after
        // the syntax and type checks, so nothing is linked and the host headers are enough.
        if (tool == "nbc")
            process.start("nbc", {"-O=" + dir.filePath("program.rxe"), file});
        else
            process.start("g++",
                          {"-std=c++17", "-fsyntax-only", "-I", QStringLiteral(KV_SOURCE_DIR "/runtime/vex/host"), "-I",
                           QStringLiteral(KV_SOURCE_DIR "/runtime"), file});
    }
    if (!process.waitForFinished(60000))
        return "timed out";
    // The program follows the tool's output, so that a failure in the test log shows the text its
    // line numbers refer to. Callers take an empty string as acceptance.
    return process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAll()) + "\n" + code;
}

// Blockly edits: a motor block, then a loop of three 500 ms waits.
QString blocklyEdit(const QString &motor, const QString &fields, const QString &inputs, const QString &repeat,
                    const QString &wait)
{
    // fields and inputs go in unquoted, as JavaScript object literals, and the three type names
    // inside quotes. With "{PORT: 'OUT_B'}" and "{POWER: 75}" the motor's PORT field becomes
    // OUT_B, and a new math_number holding 75 is plugged into its POWER input. The wait goes into
    // the loop's DO input, then the chain start, motor, loop is joined. The page must already hold
    // a tv_start block. The closing true lets the caller see that the script ran to its end.
    return QStringLiteral(R"((function (motorType, fields, inputs, repeatType, waitType) {
  const ws = window.kelvarisWorkspace;
  const start = ws.getTopBlocks(false).find((b) => b.type === 'tv_start');
  const add = (type) => { const b = ws.newBlock(type); b.initSvg(); b.render(); return b; };
  const number = (v) => { const n = add('math_number'); n.setFieldValue(v, 'NUM'); return n; };
  const motor = add(motorType);
  for (const [k, v] of Object.entries(fields)) motor.setFieldValue(v, k);
  for (const [k, v] of Object.entries(inputs)) motor.getInput(k).connection.connect(number(v).outputConnection);
  const loop = add(repeatType);
  loop.getInput('TIMES').connection.connect(number(3).outputConnection);
  const wait = add(waitType);
  wait.getInput('MS').connection.connect(number(500).outputConnection);
  loop.getInput('DO').connection.connect(wait.previousConnection);
  start.nextConnection.connect(motor.previousConnection);
  motor.nextConnection.connect(loop.previousConnection);
  return true;
})('%1', %2, %3, '%4', '%5'))")
        .arg(motor, fields, inputs, repeat, wait);
}

// Takes the document by value and returns the changed copy, so a data row can set one key inside
// an expression. An existing value under that key is replaced.
QJsonObject with(QJsonObject document, const QString &key, const QJsonValue &value)
{
    document.insert(key, value);
    return document;
}

} // namespace

// Most tests call open() for a fresh editor, change the program through the page's JavaScript and
// then watch BlocksEditor from outside: its signals, document(), errors() and generatedCode(). The
// page answers asynchronously, so results are polled with qWaitFor(), which keeps the event loop
// running, and are not read straight after an edit.
class BlocksEditorPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BlocksEditor> editor;

    // Usable only after open() and while this class owns the editor. The shortcut tests hand the
    // editor to a window, so they look the view up there and call webtest::runScript() themselves.
    QWebEnginePage *page() const { return editor->findChild<QWebEngineView *>()->page(); }

    // Runs a script in the page and waits for its result.
    QVariant run(const QString &script) { return webtest::runScript(page(), script); }

    // An active editor showing the staged page, ready.
    void open(const QJsonObject &document = QJsonObject())
    {
        const QString pages = QStringLiteral(KV_STAGE_DIR "/resources/blocks");
        if (!QFileInfo::exists(pages + "/blockly/blockly_compressed.js"))
            QSKIP("Blockly is not staged: run scripts/install-deps and build");
        // Set before the editor is constructed; cleanup() clears it again, so the setting does not
        // leak into the next test.
        BlocksEditor::setEditorDirectoryForTests(pages);
        editor = std::make_unique<BlocksEditor>();
        // Given before the editor is shown. The tests that pass no document go on to work with EV3
        // blocks.
        editor->setDocument(document);
        editor->resize(900, 600);
        // Both spies exist before show(), so a signal sent early in the load is not missed.
        QSignalSpy ready(editor.get(), &BlocksEditor::readyChanged);
        QSignalSpy errors(editor.get(), &BlocksEditor::errorOccurred);
        editor->show();
        // An error ends the wait too, so a broken page is reported at once and not after the full
        // 30 seconds.
        QVERIFY2(QTest::qWaitFor([&] { return editor->isReady() || !errors.isEmpty(); }, 30000),
                 "the page never became ready");
        // value() yields an empty text when there are no errors. at(0) would not do, since the
        // message may be built even when the check passes.
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
        // The last signal counts: a page that became ready and then dropped out again fails here.
        QCOMPARE(ready.last().at(0).toBool(), true);
    }

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed one. The
    // pointer may already be null, when a window took the editor and destroyed it. The editor goes
    // before the directory it was loaded from is unset.
    void cleanup()
    {
        editor.reset();
        BlocksEditor::setEditorDirectoryForTests(QString());
    }

    // The window's shortcuts reach their actions while the page has the
    // keyboard focus, on a blocks page and on a flowchart.
    void windowShortcutsWhilePageHasFocus_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("focus");
        // Adds a text input to the page, focuses it and yields true only if it really became the
        // active element. A text field consumes keys itself, which makes it the harder case for a
        // window shortcut. Rows with an empty script leave the focus where the click put it.
        const QString field = QStringLiteral("(() => { const i = document.createElement('input');"
                                             " document.body.appendChild(i); i.focus();"
                                             " return document.activeElement === i; })()");
        QTest::newRow("blocks") << BlocksEditor::defaultDocument("EV3") << QString();
        QTest::newRow("flowchart") << QJsonObject(BlocksEditor::defaultDiagram("EV3", QString())) << QString();
        QTest::newRow("blocks, a text field") << BlocksEditor::defaultDocument("EV3") << field;
        QTest::newRow("flowchart, a text field")
            << QJsonObject(BlocksEditor::defaultDiagram("EV3", QString())) << field;
    }

    void windowShortcutsWhilePageHasFocus()
    {
        QFETCH(QJsonObject, document);
        QMainWindow window;
        // Counts by the portable text of the key sequence, such as "Ctrl+O", which is the same
        // text the loop further down looks up.
        QMap<QString, int> triggered;
        for (const QKeySequence &keys :
             {QKeySequence(QKeySequence::Open), QKeySequence(QKeySequence::Save), QKeySequence(QKeySequence::New)}) {
            // Adding the action to the window itself is enough for its shortcut to work; no menu
            // or toolbar is needed.
            auto *action = new QAction(&window);
            action->setShortcut(keys);
            window.addAction(action);
            // keys is captured by value because the loop variable is gone by the time the action
            // fires; the counter is shared by reference.
            connect(action, &QAction::triggered, &window, [&triggered, keys] { ++triggered[keys.toString()]; });
        }
        open(document);
        // setCentralWidget() takes ownership, so the smart pointer has to let go or the editor
        // would be deleted twice. If a check below returns early, the window deletes the editor
        // and cleanup() finds a null pointer.
        window.setCentralWidget(editor.release());
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        // Key events go to the active window, so nothing may be typed before this one is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *view = window.findChild<QWebEngineView *>();
        QVERIFY(view);
        // The web view hands its keyboard focus to an inner widget, its focus proxy; that widget,
        // not the view, will be the application's focus widget.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        // A click in the middle of the view, as a user would make before typing.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(view->width() / 2, view->height() / 2));
        target->setFocus();
        // The focus change is not assumed to be immediate; pressing keys earlier could pass
        // without the page ever having had the focus.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 60000));
        QFETCH(QString, focus);
        if (!focus.isEmpty())
            QCOMPARE(webtest::runScript(view->page(), focus).toBool(), true);
        for (const QString &keys : {QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+S"), QStringLiteral("Ctrl+N")}) {
            const QKeySequence sequence(keys);
            // Sent to the native window and not to the focused widget, so that Qt routes the keys
            // itself, shortcut handling included.
            QTest::keySequence(window.windowHandle(), sequence);
            // The page may see the key before the action fires, so the count is polled. A separate
            // count for each sequence also shows that Ctrl+S did not set off the action for
            // Ctrl+O.
            QVERIFY2(QTest::qWaitFor([&] { return triggered.value(keys) == 1; }, 60000), qPrintable(keys));
        }
        // takeCentralWidget() gives the editor back without deleting it, so it outlives the window
        // and is destroyed by cleanup().
        editor.reset(static_cast<BlocksEditor *>(window.takeCentralWidget()));
    }

    // The same with the keys pressed on the X server's keyboard, the road a
    // pupil's key press takes to the page's render widget.
    void windowShortcutsFromTheKeyboard_data() { windowShortcutsWhilePageHasFocus_data(); }
    // The set-up matches windowShortcutsWhilePageHasFocus(), and a change to one usually belongs
    // in the other. Only the sender differs: XKeyboard in place of QTest's synthetic events.
    void windowShortcutsFromTheKeyboard()
    {
        // Checked before anything is opened, so a machine without such a display skips the row
        // without loading a page.
        webtest::XKeyboard keyboard;
        if (!keyboard.available())
            QSKIP("no X display with the test extension");
        QFETCH(QJsonObject, document);
        QMainWindow window;
        QMap<QString, int> triggered;
        for (const QKeySequence &keys :
             {QKeySequence(QKeySequence::Open), QKeySequence(QKeySequence::Save), QKeySequence(QKeySequence::New)}) {
            auto *action = new QAction(&window);
            action->setShortcut(keys);
            window.addAction(action);
            connect(action, &QAction::triggered, &window, [&triggered, keys] { ++triggered[keys.toString()]; });
        }
        open(document);
        // Ownership moves to the window here and comes back at the end, as in the test above.
        window.setCentralWidget(editor.release());
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *view = window.findChild<QWebEngineView *>();
        QVERIFY(view);
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(view->width() / 2, view->height() / 2));
        target->setFocus();
        // The X server delivers keys to whatever holds the focus, so the page's widget must have
        // it before the first press.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 60000));
        QFETCH(QString, focus);
        if (!focus.isEmpty())
            QCOMPARE(webtest::runScript(view->page(), focus).toBool(), true);
        // Pairs the letter to press with the key sequence text its action is counted under.
        for (const auto &[letter, keys] :
             {std::pair{'o', QStringLiteral("Ctrl+O")}, std::pair{'s', QStringLiteral("Ctrl+S")},
              std::pair{'n', QStringLiteral("Ctrl+N")}}) {
            keyboard.control(letter);
            QVERIFY2(QTest::qWaitFor([&] { return triggered.value(keys) == 1; }, 60000), qPrintable(keys));
            // The shortcut must not move the focus: the next letter is pressed without clicking
            // into the page again.
            QCOMPARE(QApplication::focusWidget(), target);
        }
        editor.reset(static_cast<BlocksEditor *>(window.takeCentralWidget()));
    }

    void startsAndFlushes_data()
    {
        // The controller in the document decides which HTML page the editor loads; one row for
        // each of two different pages.
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("page");
        QTest::newRow("EV3") << "EV3"
                             << "index.html";
        QTest::newRow("T2") << "T2"
                            << "quelta.html";
    }

    void startsAndFlushes()
    {
        QFETCH(QString, controller);
        QFETCH(QString, page);
        open(BlocksEditor::defaultDocument(controller));
        // Only the file name is compared, since the URL also carries a query with the session.
        QCOMPARE(QFileInfo(this->page()->url().toLocalFile()).fileName(), page);
        // The page answered "initialized" and sent its initial program.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The start block appears in the saved XML only once the page has sent its
                // program, which can be later than ready.
                return editor->document().value("workspace").toObject().value("xml").toString().contains("tv_start");
            },
            20000));
        // A start block with nothing attached generates no code. Other tests rely on this: code
        // that appears later must come from their edit.
        QVERIFY(editor->generatedCode().isEmpty());
        QString error;
        // Flushing has to work with no edit made as well, and what it leaves must still be a
        // document that normalizeDocument() accepts.
        QVERIFY2(editor->flush(&error, 2500), qPrintable(error));
        QVERIFY(BlocksEditor::normalizeDocument(editor->document(), &error));
    }

    void editsReachTheStudio()
    {
        open();
        // Created after open(), so changes reported while the page was loading are not counted.
        QSignalSpy changed(editor.get(), &BlocksEditor::workspaceChanged);
        QFile script(QStringLiteral(KV_TEST_DATA_DIR "/ev3-edit.js"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QCOMPARE(run(QString::fromUtf8(script.readAll())).toBool(), true);
        // The wait sits inside the loop, so its line shows that the nested part of the edit has
        // arrived; the code is read only after that.
        QVERIFY(QTest::qWaitFor([&] { return editor->generatedCode().contains("Wait(500);"); }, 20000));
        QVERIFY(!changed.isEmpty());
        // One copy serves all later comparisons: the reloaded page and the compile request must
        // both give exactly this text.
        const QString code = editor->generatedCode();
        QVERIFY2(code.contains("SetMotorPower(B, 75);"), qPrintable(code));
        QVERIFY2(code.contains("for (int kv_count1 = 0; kv_count1 < 3; ++kv_count1) {"), qPrintable(code));

        QString error;
        QVERIFY2(editor->flush(&error, 2500), qPrintable(error));
        // Read after the flush, so the XML holds the edit and not an earlier state of the page.
        const QJsonObject document = editor->document();
        QVERIFY(document.value("workspace").toObject().value("xml").toString().contains("ev3_motor_power"));
        QVERIFY2(BlocksEditor::normalizeDocument(document, &error), qPrintable(error));

        // Reloaded from the saved document, the page shows the same program.
        editor->setDocument(document);
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady() && editor->generatedCode() == code; }, 30000));

        // The compile request is answered through a signal, whose first argument is the program
        // text.
        QSignalSpy compile(editor.get(), &BlocksEditor::compileRequested);
        editor->requestCompile();
        QVERIFY(compile.wait(20000));
        QCOMPARE(compile.at(0).at(0).toString(), code);
    }

    // A second start block on the real page: marked with the refusal that
    // names it, which the studio gets; disabled, it is neither.
    void secondStartMarked()
    {
        open();
        // Builds a start block for task 2 with a wait below it, beside the start block the page
        // already has.
        QVERIFY(run(QStringLiteral("(function () {"
                                   "  const ws = window.kelvarisWorkspace;"
                                   "  const second = ws.newBlock('tv_start'); second.initSvg(); second.render();"
                                   "  second.setFieldValue(2, 'TASK');"
                                   "  const wait = ws.newBlock('ev3_wait_ms'); wait.initSvg(); wait.render();"
                                   "  second.nextConnection.connect(wait.previousConnection);"
                                   "  return true; })()"))
                    .toBool());
        // The refusal is in Russian and names the block by its task number, here 2. The errors are
        // joined before the search, so it does not matter which entry holds it.
        const QString expected = QStringLiteral("Второй блок «Старт задачи 2»");
        QVERIFY(QTest::qWaitFor([&] { return editor->errors().join(' ').contains(expected); }, 20000));
        // Reads the warning from the block itself. A missing icon gives an empty string, so the
        // check below fails with a plain comparison and not with a script error.
        const QString warning =
            run(QStringLiteral("(function () { const b = window.kelvarisWorkspace.getTopBlocks(false)"
                               ".find((x) => x.type === 'tv_start' && x.getFieldValue('TASK') == 2);"
                               " const icon = b.getIcon && b.getIcon(Blockly.icons.IconType.WARNING);"
                               " return icon ? icon.getText() : ''; })()"))
                .toString();
        QVERIFY2(warning.contains(expected), qPrintable(warning));
        // Disabled, the second start is no longer refused nor marked.
        QVERIFY(run(QStringLiteral("(function () { const b = window.kelvarisWorkspace.getTopBlocks(false)"
                                   ".find((x) => x.type === 'tv_start' && x.getFieldValue('TASK') == 2);"
                                   " if (b.setDisabledReason) b.setDisabledReason(true, 'MANUALLY_DISABLED');"
                                   " else b.setEnabled(false); return true; })()"))
                    .toBool());
        // Waits until the studio has dropped the error; only then is the icon looked up, as both
        // depend on the page having processed the change.
        QVERIFY(QTest::qWaitFor([&] { return editor->errors().isEmpty(); }, 20000));
        QCOMPARE(run(QStringLiteral("(function () { const b = window.kelvarisWorkspace.getTopBlocks(false)"
                                    ".find((x) => x.type === 'tv_start' && x.getFieldValue('TASK') == 2);"
                                    " return !!b.getIcon(Blockly.icons.IconType.WARNING); })()"))
                     .toBool(),
                 false);
    }

    void staleMessagesDropped()
    {
        open();
        // A JSON object copy is independent, so adding the marker to the other one leaves this
        // reference value untouched.
        const QJsonObject before = editor->document();
        QJsonObject other = before;
        // Makes the two documents differ; otherwise an accepted message would go unnoticed in the
        // comparison below.
        other["marker"] = 1;
        // Another load's session, and this load's session with an old revision.
        const QString session = QUrlQuery(page()->url()).queryItemValue("kelvarisSession");
        QVERIFY(!session.isEmpty());
        editor->handleMessage(QJsonObject{
            {"type", "change"}, {"documentSession", "other"}, {"revision", "1"}, {"project", other}, {"code", "x"}});
        editor->handleMessage(QJsonObject{
            {"type", "change"}, {"documentSession", session}, {"revision", "0"}, {"project", other}, {"code", "x"}});
        // A message with neither session nor revision is refused as well.
        editor->handleMessage(QJsonObject{{"type", "change"}, {"project", other}, {"code", "x"}});
        // handleMessage() is called directly, so the state is compared at once. Both the document
        // and the code "x" would give away an accepted message.
        QCOMPARE(editor->document(), before);
        QVERIFY(editor->generatedCode().isEmpty());
    }

    void looksLikeTheEditor()
    {
        open();
        // The colour is asked from the page, so the test follows a change of theme or palette.
        const QString hex = run("kelvarisWorkspace.getBlocksByType('tv_start')[0].getColour()").toString();
        QVERIFY2(QColor(hex).isValid(), qPrintable(hex));
        const QColor start(hex);
        QImage image;
        // The compositor may need a frame or two after "ready".
        const bool found = QTest::qWaitFor(
            [&] {
                // One fixed pixel format without alpha, so the colours compare the same whatever
                // format the grab has.
                image = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
                // Every second pixel in both directions, a quarter of the image, is plenty to hit
                // a block and keeps each attempt short.
                for (int y = 0; y < image.height(); y += 2)
                    for (int x = 0; x < image.width(); x += 2) {
                        const QColor c = image.pixelColor(x, y);
                        // Six steps of tolerance in each channel allow for small rendering
                        // differences: with a red of 200, values from 194 to 206 match.
                        if (qAbs(c.red() - start.red()) <= 6 && qAbs(c.green() - start.green()) <= 6
                            && qAbs(c.blue() - start.blue()) <= 6)
                            return true;
                    }
                // A miss makes qWaitFor() process events and call again, which grabs a new image.
                return false;
            },
            20000);
        QVERIFY2(found, "no pixel of the start block's colour");
        // A blank or evenly filled view has only a few colours. The coarse grid still takes 113 by
        // 75 samples from a 900 by 600 image, and more than 8 different colours must turn up.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                colours.insert(image.pixel(x, y));
        QVERIFY(colours.size() > 8);
    }

    void pageEdits_data()
    {
        // pageEdits() waits for the last entry of "expected" before it reads the code, so the
        // order of that list matters. Leading spaces in an entry check the nesting of the Python
        // code.
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("tool");
        QTest::newRow("NXT") << BlocksEditor::defaultDocument("NXT") << "nxt.html"
                             << blocklyEdit("nxt_motor_power", "{PORT: 'OUT_B'}", "{POWER: 75}", "nxt_repeat",
                                            "nxt_wait_ms")
                             << QStringList{"task main()", "OnFwd(OUT_B, 75);", "repeat (3) {", "Wait(500);"} << "nbc";
        // Eight spaces before the sleep: it stands in the loop, which itself stands in main().
        QTest::newRow("SPIKE") << BlocksEditor::defaultDocument("SPIKE") << "spike.html"
                               << blocklyEdit("spike_motor_run", "{PORT: 'B'}", "{SPEED: 75}", "spike_repeat",
                                              "spike_wait_ms")
                               << QStringList{"motor.run(port.B, 75)", "async def main():",
                                              "    for kv_count1 in range(3):", "        await runloop.sleep_ms(500)",
                                              "runloop.run(main())"}
                               << "python";
        // The same edit on the same page as the row above; only the profile in the document
        // differs, and with it the whole program.
        QTest::newRow("SPIKE Pybricks") << with(BlocksEditor::defaultDocument("SPIKE"), "spikeProfile",
                                                "pybricks-prime")
                                        << "spike.html"
                                        << blocklyEdit("spike_motor_run", "{PORT: 'B'}", "{SPEED: 75}", "spike_repeat",
                                                       "spike_wait_ms")
                                        << QStringList{"from pybricks.pupdevices import Motor",
                                                       "motor_B = Motor(Port.B)", "motor_B.run(75)", "    wait(500)"}
                                        << "python";
        QTest::newRow("VEX IQ C++") << BlocksEditor::defaultDocument("IQ2") << "vex.html"
                                    << blocklyEdit("vex_vex_motor_setVelocity", "{PORT: '2'}", "{A0: 75}", "vex_repeat",
                                                   "vex_wait_ms")
                                    << QStringList{"motor motor2 = motor(PORT2);", "motor2.setVelocity(75, percent);",
                                                   "wait(500, msec);"}
                                    << "g++";
        // The same blocks as in the C++ row, with the language switched by a key in the document.
        QTest::newRow("VEX IQ Python") << with(BlocksEditor::defaultDocument("IQ2"), "codeLanguage", "python")
                                       << "vex.html"
                                       << blocklyEdit("vex_vex_motor_setVelocity", "{PORT: '2'}", "{A0: 75}",
                                                      "vex_repeat", "vex_wait_ms")
                                       << QStringList{"motor2 = Motor(Ports.PORT2)",
                                                      "motor2.set_velocity(75, vex.PERCENT)", "    wait(500, MSEC)"}
                                       << "python";
    }

    void pageEdits()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, page);
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QFETCH(QString, tool);
        open(document);
        QCOMPARE(QFileInfo(this->page()->url().toLocalFile()).fileName(), page);
        // Nothing generated before the edit, so a match below can only come from the script.
        QVERIFY(editor->generatedCode().isEmpty());
        QCOMPARE(run(script).toBool(), true);
        QVERIFY(QTest::qWaitFor([&] { return editor->generatedCode().contains(expected.last()); }, 20000));
        const QString code = editor->generatedCode();
        for (const QString &line : expected)
            QVERIFY2(code.contains(line), qPrintable(code));
        // A tool that is not installed skips this check without failing the row; the comparisons
        // with the expected lines have already been made. The tool named "python" is looked up as
        // python3, the command that check() starts.
        if (!QStandardPaths::findExecutable(tool == "python" ? "python3" : tool).isEmpty())
            QVERIFY2(check(tool, code).isEmpty(), qPrintable(check(tool, code)));

        QString error;
        QVERIFY2(editor->flush(&error, 2500), qPrintable(error));
        QVERIFY2(BlocksEditor::normalizeDocument(editor->document(), &error), qPrintable(error));
        QSignalSpy compile(editor.get(), &BlocksEditor::compileRequested);
        editor->requestCompile();
        QVERIFY(compile.wait(20000));
        // The compile request must carry the very text that was checked above, also after the
        // flush.
        QCOMPARE(compile.at(0).at(0).toString(), code);
    }

    void flowcharts_data()
    {
        // An empty tool means that the code is only compared with the expected lines; an empty
        // nativeC means that no C text is checked.
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("nativeC");
        QTest::newRow("EV3") << "EV3" << QStringList{"SetMotorPower(A, 50);", "    Wait(1000);"} << "" << QStringList();
        QTest::newRow("SPIKE") << "SPIKE" << QStringList{"motor.run(port.A, 50)", "    time.sleep_ms(1000)"} << "python"
                               << QStringList();
        // The Python and C versions come from one diagram: the wait of one second is sleep(1) in
        // the first and 1000u milliseconds in the second, and both repeat four times.
        QTest::newRow("T2") << "T2" << QStringList{"quelta.motor(1, 50)", "for _ in range(4):", "    time.sleep(1)"}
                            << "python"
                            << QStringList{"motorSetSpeed(1, 50);", "for (int i0 = 0; i0 < 4; ++i0) {",
                                           "        delayMs(1000u);"};
        QTest::newRow("IQ2") << "IQ2" << QStringList{"motor1.spin(forward, 50, percent);", "wait(1000, msec);"} << "g++"
                             << QStringList();
        // The name joins controller and language; flowcharts() splits it again.
        QTest::newRow("IQ2 Python") << "IQ2 Python"
                                    << QStringList{"motor1.spin(FORWARD, 50, PERCENT)", "    wait(1000, MSEC)"}
                                    << "python" << QStringList();
    }

    void flowcharts()
    {
        QFETCH(QString, controller);
        QFETCH(QStringList, expected);
        QFETCH(QString, tool);
        QFETCH(QStringList, nativeC);
        const bool python = controller.endsWith(" Python");
        // section(' ', 0, 0) takes the text before the first space, so "IQ2 Python" gives "IQ2"
        // and a name without a space stays whole.
        QJsonObject diagram = BlocksEditor::defaultDiagram(controller.section(' ', 0, 0), QString());
        if (python)
            diagram.insert("codeLanguage", "python");
        open(diagram);
        QCOMPARE(QFileInfo(page()->url().toLocalFile()).fileName(), QStringLiteral("diagram.html"));
        // A motor, then a repeat whose body waits, added as the palette adds them.
        QCOMPARE(run("kelvarisDiagram.add('motor'); kelvarisDiagram.add('repeat'); kelvarisDiagram.add('wait'); true")
                     .toBool(),
                 true);
        // The blocks keep their default values, so the expected lines depend on the page's
        // defaults, such as a power of 50 and a wait of one second.
        QVERIFY(QTest::qWaitFor([&] { return editor->generatedCode().contains(expected.last()); }, 20000));
        const QString code = editor->generatedCode();
        for (const QString &line : expected)
            QVERIFY2(code.contains(line), qPrintable(code));
        if (!tool.isEmpty() && !QStandardPaths::findExecutable(tool == "python" ? "python3" : tool).isEmpty())
            QVERIFY2(check(tool, code).isEmpty(), qPrintable(check(tool, code)));
        QString error;
        // The native controllers' C text, from the brand builder.
        setT2cBuilderFolderForTests(QStringLiteral(KV_STAGE_DIR "/runtime/quelta/t2c"));
        // The builder folder is set for this one call and cleared before the next check, because a
        // failing QVERIFY2 returns at once and would leave it set for later tests.
        const QString c = editor->controllerProgramSource(&error);
        setT2cBuilderFolderForTests(QString());
        // With an empty list the loop does nothing, so controllers without expected C lines pass
        // whatever the call returned.
        for (const QString &line : nativeC)
            QVERIFY2(c.contains(line), qPrintable(c + error));
        QVERIFY2(editor->flush(&error, 2500), qPrintable(error));
        const QJsonObject document = editor->document();
        QVERIFY2(BlocksEditor::normalizeDocument(document, &error), qPrintable(error));
        // Three nodes were added, so two come from the default diagram. The wait inside the repeat
        // counts in this same list.
        QCOMPARE(document.value("main").toObject().value("nodes").toArray().size(), 5);
        // Reloaded from the saved document, the page gives the same program.
        editor->setDocument(document);
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady() && editor->generatedCode() == code; }, 30000));
    }

    // The installed flowchart examples, opened in the page, give programs
    // that build: EV3 C++ over the runtime's headers, Python for the brand
    // controllers and, for the native ones, C from the brand builder.
    void flowchartExamples_data()
    {
        // The controller is given apart from the file because the test writes it into the loaded
        // document, in place of any value stored there.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("EV3 line-regulator")
            << "examples/diagrams/line-regulator.kvdiagram"
            << "EV3" << QStringList{"SetMotorPower(B, 60);", "SetMotorPower(C, 25);", "StopMotor(C);"};
        QTest::newRow("EV3 move-and-limit")
            << "examples/diagrams/move-and-limit.kvdiagram"
            << "EV3" << QStringList{"SetMotorPower(B, 50);", "Wait(2000);", "PlayTone(880, 200);"};
        QTest::newRow("T2 line-regulator") << "quelta/diagrams/line-regulator.kvdiagram"
                                           << "T2" << QStringList{"for _ in range(8):", "    time.sleep(0.3)"};
        QTest::newRow("W2 move-and-limit") << "quelta/diagrams/move-and-limit.kvdiagram"
                                           << "W2" << QStringList{"quelta.motor(2, 50)", "time.sleep(2)"};
    }

    void flowchartExamples()
    {
        QFETCH(QString, file);
        QFETCH(QString, controller);
        QFETCH(QStringList, expected);
        QFile example(QStringLiteral(KV_SOURCE_DIR "/resources/") + file);
        QVERIFY(example.open(QIODevice::ReadOnly));
        // Used as it is stored, without any edit through the page: the example has to work just as
        // a user opens it.
        QJsonObject document = QJsonDocument::fromJson(example.readAll()).object();
        document.insert("controller", controller);
        QString error;
        // Checked before the page is opened, so a malformed example fails here with its reason and
        // not later as a missing program.
        QVERIFY2(BlocksEditor::normalizeDocument(document, &error), qPrintable(error));
        open(document);
        // No script is run here: an example already holds blocks, so the first generated code is
        // the whole program.
        QVERIFY(QTest::qWaitFor([&] { return !editor->generatedCode().isEmpty(); }, 20000));
        const QString code = editor->generatedCode();
        QVERIFY2(editor->errors().isEmpty(), qPrintable(editor->errors().join('\n')));
        for (const QString &line : expected)
            QVERIFY2(code.contains(line), qPrintable(code));
        // EV3 examples generate C++, the others Python. The tool is not looked up first, so
        // python3 and g++ have to be installed for these rows.
        const bool ev3 = controller == "EV3";
        QVERIFY2(check(ev3 ? "g++" : "python", code).isEmpty(), qPrintable(check(ev3 ? "g++" : "python", code)));
        if (ev3) {
            // The EV3 upload languages read the same program.
            EV3VisualCode::setPythonCommandsFileForTests(
                QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python/commands.json"));
            // Both translations are made while the commands file is set; it is cleared before the
            // first check that could return early.
            const QString python = editor->ev3Source("python", &error);
            const QString basic = editor->ev3Source("basic", &error);
            EV3VisualCode::setPythonCommandsFileForTests(QString());
            QVERIFY2(!python.isEmpty() && !basic.isEmpty(), qPrintable(error + "\n" + code));
            // The Python text is parsed as well; for the Basic text it is enough that it is not
            // empty.
            QVERIFY2(check("python", python).isEmpty(), qPrintable(check("python", python)));
            // The C text below is only for the native controllers.
            return;
        }
        setT2cBuilderFolderForTests(QStringLiteral(KV_STAGE_DIR "/runtime/quelta/t2c"));
        const QString c = editor->controllerProgramSource(&error);
        setT2cBuilderFolderForTests(QString());
        // Both remaining examples drive motor 2, but they wait for different times, 0.3 and 2
        // seconds, so only the start of the delay call is compared.
        QVERIFY2(c.contains("motorSetSpeed(2, ") && c.contains("delayMs("), qPrintable(error + c));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// .moc has to be included after it.
KV_WEB_TEST_MAIN(BlocksEditorPageTest)
#include "tst_BlocksEditorPage.moc"
