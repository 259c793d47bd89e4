// The window's flowchart menus driven through the real flowchart page (a Qt
// WebEngine view under xvfb): each entry changes the page, the document and
// the menu's own state; subprograms go to the library and to files and come
// back into another flowchart.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/Prompts.h"

#include "../web/PageScript.h"
#include "../web/WebTestMain.h"
#include "../web/XKeyboard.h"

#include "web/BlocksEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QAction>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Accepts a null editor and returns null for it, as it does for an editor without a web view.
QWebEnginePage *pageOf(BlocksEditor *editor)
{
    auto *view = editor ? editor->findChild<QWebEngineView *>() : nullptr;
    return view ? view->page() : nullptr;
}

// A flowchart file of the controller at path, opened in a tab of the shown
// window with its page ready; null when it did not get there.
BlocksEditor *openFlowchart(Run2DProbe &window, const QString &path, const QJsonObject &document)
{
    // The document goes to disk first because openBlocks takes a path. Closing the file flushes it
    // before the editor reads it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(QJsonDocument(document).toJson());
    file.close();
    window.resize(1100, 760);
    window.show();
    window.shell().centralStack->setCurrentIndex(1);
    window.blocks().openBlocks(path, QString());
    // The newly opened file is expected in the current tab. Any other kind of widget there makes
    // the cast null and the function fail.
    auto *editor = qobject_cast<BlocksEditor *>(window.shell().editorTabs->currentWidget());
    if (!editor || !QTest::qWaitFor([&] { return editor->isReady(); }, 60000))
        return nullptr;
    // The page's first menu state has arrived.
    if (!QTest::qWaitFor([&] { return editor->diagramMenuState().contains(u"hasSubprograms"_s); }, 20000))
        return nullptr;
    // Having a ready page is not enough: the window's menus act on its current diagram editor, so
    // this one has to be it.
    return window.blocks().currentDiagramEditor() == editor ? editor : nullptr;
}

// Runs text as a function body in the page, with d bound to the diagram object. The body must
// return a true value: one without a return gives undefined, which converts to false. For example,
// "d.add('wait'); return true;" adds a block and reports success.
bool script(BlocksEditor *editor, const QString &text)
{
    // Rows without a setup step pass an empty text, which counts as done.
    if (text.isEmpty())
        return true;
    return webtest::runScript(pageOf(editor), u"(() => { const d = window.kelvarisDiagram; "_s + text + u" })()"_s)
        .toBool();
}

// The key is the entry's name in the page's menu state, so "undo" finds the action
// diagramMenu_undo. An unknown key gives null.
QAction *menuAction(MainWindow &window, const QString &key)
{
    return window.findChild<QAction *>(u"diagramMenu_"_s + key);
}

// The page's document as the studio holds it after a flush.
QJsonObject flushed(BlocksEditor *editor)
{
    // A failed flush is only logged. The caller then compares the last document the editor holds,
    // and callers that poll simply try again.
    QString error;
    if (!editor->flush(&error, 5000))
        qWarning("flush: %s", qPrintable(error));
    return editor->document();
}

// The menu's state once the page's last report has come in.
bool menuSettles(MainWindow &window, BlocksEditor *editor, const QString &key, bool undo, bool redo)
{
    // The page reports its state asynchronously and the window updates its actions from that, so
    // both sides are polled until they agree with the expected values. For a checkable entry such
    // as showGrid the tick must also equal the page's own value. Plain entries such as undo skip
    // that part.
    return QTest::qWaitFor(
        [&] {
            const QJsonObject state = editor->diagramMenuState();
            return state.value(u"undo"_s).toBool() == undo && state.value(u"redo"_s).toBool() == redo
                   && menuAction(window, u"undo"_s)->isEnabled() == undo
                   && menuAction(window, u"redo"_s)->isEnabled() == redo
                   && (!menuAction(window, key)->isCheckable()
                       || menuAction(window, key)->isChecked() == state.value(key).toBool());
        },
        20000);
}

} // namespace

// Every test opens its own window and services and keeps its flowchart files in its own temporary
// folder. Only the test home, with the subprogram library in it, is common to them.
class FlowchartMenuTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisFlowchartMenu");
        // Has to be set before the first editor loads its page.
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_STAGE_DIR "/resources/blocks"));
        // A skip in initTestCase skips every test of the class, so an incomplete staging folder
        // does not show up as a row of failures.
        if (!QFileInfo::exists(QStringLiteral(KV_STAGE_DIR "/resources/i18n/web-catalog.js")))
            QSKIP("the pages' message catalogue is not staged");
    }

    // One entry of the menus, after the page's setup: what the page shows,
    // what the document holds, the undo and redo entries, and the files the
    // entry wrote through the scripted prompts.
    void menuEntries_data()
    {
        // setup and page are scripts for the flowchart page: the first prepares it, the second
        // must return true afterwards. answer is the file name given to the prompt, and nodes is
        // the expected size of the main diagram. When written names a file, only that file is
        // checked and the columns for nodes, checked, undo and redo are not compared.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("undo");
        QTest::addColumn<bool>("redo");
        QTest::addColumn<QString>("written");

        // A fresh diagram has two nodes. Showing the grid is a view setting and no edit, so undo
        // stays off.
        QTest::newRow("grid") << ""
                              << "showGrid"
                              << ""
                              << "return !!document.getElementById('gridBackground') && d.view().showGrid;" << 2 << true
                              << false << false << "";
        // With snapping on, a node let go at (247, 133) lands on (240, 140).
        QTest::newRow("snap")
            << ""
            << "snapToGrid"
            << ""
            << "d.move('end', 247, 133); const n = d.project().main.nodes.find((n) => n.id === 'end');"
               " return n.x === 240 && n.y === 140;"
            << 2 << true << false << false << "";
        // The added motor is the third node and makes undo available. Turning the labels on adds
        // no further node.
        QTest::newRow("labels") << "d.add('motor'); return true;"
                                << "showLabels"
                                << ""
                                << "return document.querySelector('text.parameters').textContent === 'A · 50 %';" << 3
                                << true << true << false << "";
        QTest::newRow("code pane") << "d.add('wait'); return true;"
                                   << "toggleCode"
                                   << ""
                                   << "const pane = document.getElementById('code');"
                                      " return !pane.hidden && pane.textContent.includes('Wait(1000);');"
                                   << 3 << true << true << false << "";
        QTest::newRow("undo after add") << "d.add('motor'); return true;"
                                        << "undo"
                                        << ""
                                        << "return d.project().main.nodes.length === 2;" << 2 << false << false << true
                                        << "";
        // The setup adds a block and takes it back. After redo the block is there again, undo is
        // possible and nothing is left to redo.
        QTest::newRow("redo after add") << "d.add('motor'); d.action('undo'); return true;"
                                        << "redo"
                                        << ""
                                        << "return d.project().main.nodes.length === 3;" << 3 << false << true << false
                                        << "";
        // The end node starts at (240, 120), so undoing the move to (400, 300) must bring it back
        // exactly there.
        QTest::newRow("undo after move") << "d.move('end', 400, 300); return true;"
                                         << "undo"
                                         << ""
                                         << "const n = d.project().main.nodes.find((n) => n.id === 'end');"
                                            " return n.x === 240 && n.y === 120;"
                                         << 2 << false << false << true << "";
        QTest::newRow("undo after delete")
            << "d.add('beep'); d.remove(d.project().main.nodes[2].id); return d.project().main.nodes.length === 2;"
            << "undo"
            << ""
            << "return d.project().main.nodes[2].kind === 'beep';" << 3 << false << true << true << "";
        // The field is set from the text '80' and must be stored as the number 80. Undo restores
        // the default of 50 but keeps the added motor, so there are still three nodes and one more
        // step to undo.
        QTest::newRow("undo after field edit")
            << "d.add('motor'); d.setField(d.project().main.nodes[2].id, 'power', '80');"
               " return d.project().main.nodes[2].fields.power === 80;"
            << "undo"
            << ""
            << "return d.project().main.nodes[2].fields.power === 50;" << 3 << false << true << true << "";
        QTest::newRow("help") << ""
                              << "textHelp"
                              << ""
                              << "const help = document.getElementById('help');"
                                 " return !help.hidden && help.textContent.includes('Команды блок-схемы')"
                                 " && help.textContent.includes('Повторяет блоки внутри');"
                              << 2 << false << false << false << "";
        QTest::newRow("export") << "d.add('wait'); return true;"
                                << "exportCpp"
                                << "out.cpp"
                                << "return true;" << 3 << false << true << false << "out.cpp";
        // Writes a copy of the example to the chosen path. The file is recognised by the format
        // name inside it.
        QTest::newRow("example") << ""
                                 << "exampleRegulator"
                                 << "copy.kvdiagram"
                                 << "return true;" << 2 << false << false << false << "copy.kvdiagram";
    }

    // Opens a fresh diagram, runs the setup, triggers the entry, then follows one of two paths:
    // entries that write a file are judged by that file, the others by the menu, the page and the
    // flushed document.
    void menuEntries()
    {
        QFETCH(QString, setup);
        QFETCH(QString, key);
        QFETCH(QString, answer);
        QFETCH(QString, page);
        QFETCH(int, nodes);
        QFETCH(bool, checked);
        QFETCH(bool, undo);
        QFETCH(bool, redo);
        QFETCH(QString, written);
        QTemporaryDir files;
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        BlocksEditor *editor =
            openFlowchart(window, files.filePath(u"chart.kvdiagram"_s), BlocksEditor::defaultDiagram(u"EV3"_s, {}));
        QVERIFY(editor);
        QAction *action = menuAction(window, key);
        QVERIFY(action && action->isVisible());
        QVERIFY(script(editor, setup));
        // Queued before the trigger, because the entry asks for the path while it runs.
        if (!answer.isEmpty())
            testPrompts(services).answerText(files.filePath(answer));
        // The entry waits for the page's last report, as a user's click would.
        QVERIFY(QTest::qWaitFor([&] { return action->isEnabled(); }, 20000));
        action->trigger();
        if (!written.isEmpty()) {
            // If the file never appears, the first prompt's title and text go into the failure
            // message, since an unexpected question is a likely reason.
            QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(files.filePath(written)); }, 20000),
                     qPrintable(testPrompts(services).requests().value(0).title + u": "_s
                                + testPrompts(services).requests().value(0).text));
            // Shows that the entry really asked for the path and used up the scripted answer.
            QCOMPARE(testPrompts(services).unanswered(), 0);
            QFile file(files.filePath(written));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Code export is recognised by the line generated for the wait block that the setup
            // added, a diagram by its format name.
            QVERIFY2(written.endsWith(".cpp"_L1) ? bytes.contains("Wait(1000);") : bytes.contains("kelvaris-diagram"),
                     bytes.constData());
            return;
        }
        // Waits for the menu first, then polls the page, because the entry's effect reaches each
        // of them at its own time.
        QVERIFY(menuSettles(window, editor, key, undo, redo));
        QVERIFY(QTest::qWaitFor([&] { return script(editor, page); }, 20000));
        QCOMPARE(action->isChecked(), checked);
        // Read after a flush, so this counts the nodes in the studio's copy of the document and
        // not only those on the page.
        QCOMPARE(flushed(editor).value("main"_L1).toObject().value("nodes"_L1).toArray().size(), nodes);
    }

    // With the keyboard focus in the flowchart page, the window's Ctrl+O,
    // Ctrl+S and Ctrl+N reach the window's actions, sent to the window or
    // pressed on the X server's keyboard.
    void windowShortcutsFromThePage_data()
    {
        // Each document kind runs twice: once with key events sent to the window by Qt, once with
        // keys pressed through the X server, which travel the whole way a user's keys do.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("flowchart") << u"chart.kvdiagram"_s << QJsonObject(BlocksEditor::defaultDiagram(u"EV3"_s, {}))
                                   << false;
        QTest::newRow("blocks") << u"program.qlblocks"_s << BlocksEditor::defaultDocument(u"EV3"_s) << false;
        QTest::newRow("flowchart, keyboard")
            << u"chart.kvdiagram"_s << QJsonObject(BlocksEditor::defaultDiagram(u"EV3"_s, {})) << true;
        QTest::newRow("blocks, keyboard") << u"program.qlblocks"_s << BlocksEditor::defaultDocument(u"EV3"_s) << true;
    }

    void windowShortcutsFromThePage()
    {
        QFETCH(QString, file);
        QFETCH(QJsonObject, document);
        QFETCH(bool, keyboard);
        webtest::XKeyboard pressed;
        // Checked before any window opens, so the keyboard rows skip early where such a display is
        // missing.
        if (keyboard && !pressed.available())
            QSKIP("no X display with the test extension");
        QTemporaryDir files;
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QFile out(files.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(document).toJson());
        out.close();
        window.resize(1100, 760);
        window.show();
        window.shell().centralStack->setCurrentIndex(1);
        window.blocks().openBlocks(out.fileName(), QString());
        auto *editor = qobject_cast<BlocksEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        // Only the page's readiness is awaited here, not a report of the diagram menu, because
        // half of the rows open a blocks program instead of a flowchart.
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        window.activateWindow();
        // The X server delivers pressed keys to the window that has the focus, so an inactive
        // window would never see them.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *view = editor->findChild<QWebEngineView *>();
        // A web engine view hands its focus to an inner widget, which is the one that receives
        // mouse and key events. Clicking or focusing the view itself would not put the page in
        // charge of the keyboard.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        // A click near the lower left corner, 20 pixels from both edges, gives the page the focus
        // as a user's click would.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, view->height() - 20));
        target->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 60000));
        QMap<QString, QStringList> reached;
        QStringList owners;
        // Finds every action that owns one of the shortcuts and replaces its effect with a
        // counter, so no file dialog opens during the test. Disconnecting has to come before the
        // counter is connected, or it would remove the counter too.
        for (const QString &keys : {u"Ctrl+O"_s, u"Ctrl+S"_s, u"Ctrl+N"_s}) {
            for (QAction *action : window.findChildren<QAction *>()) {
                if (!action->shortcuts().contains(QKeySequence(keys)))
                    continue;
                // Kept only for the failure message, which then shows whether a key had no owner,
                // several owners or a disabled one.
                owners << keys + u": "_s + action->text() + (action->isEnabled() ? u""_s : u" (off)"_s);
                // Counted only: what the commands do is tested elsewhere.
                QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
                connect(action, &QAction::triggered, &window,
                        [&reached, keys, action] { reached[keys] << action->text(); });
            }
        }
        for (const QString &keys : {u"Ctrl+O"_s, u"Ctrl+S"_s, u"Ctrl+N"_s}) {
            // The X keyboard takes a lower-case letter, so "Ctrl+O" becomes 'o' with the control
            // key.
            if (keyboard)
                pressed.control(keys.back().toLower().toLatin1());
            else
                QTest::keySequence(window.windowHandle(), QKeySequence(keys));
            // Exactly one action has to fire. If two enabled actions shared the keys, Qt would
            // treat the shortcut as ambiguous and trigger neither, and this wait would run out.
            QVERIFY2(QTest::qWaitFor([&] { return reached.value(keys).size() == 1; }, 5000),
                     qPrintable(keys + u" among "_s + owners.join(u"; "_s)));
        }
    }

    // "Новая блок-схема…" asks the page, which hands "new" back to the
    // window: with no project a draft project opens on a fresh flowchart.
    void newFlowchartOpensADraft()
    {
        QTemporaryDir files;
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        BlocksEditor *editor =
            openFlowchart(window, files.filePath(u"chart.kvdiagram"_s), BlocksEditor::defaultDiagram(u"EV3"_s, {}));
        QVERIFY(editor);
        // The round trip through the page is asynchronous, so the draft's project path is polled
        // rather than read at once.
        menuAction(window, u"new"_s)->trigger();
        QVERIFY(
            QTest::qWaitFor([&] { return window.project().projectFilePath.endsWith(u"Untitled.kelvaris"_s); }, 20000));
        // The draft's flowchart file must exist next to its project file.
        QVERIFY(
            QFileInfo::exists(QFileInfo(window.project().projectFilePath).absolutePath() + u"/Untitled.kvdiagram"_s));
    }

    // A subprogram saved to the library from one flowchart is loaded into
    // another, where a clashing name gets "(2)"; the saved file is the page's
    // subprogram in the library's format.
    void libraryCarriesASubprogramToAnotherFlowchart()
    {
        QTemporaryDir files;
        // The library of an earlier run of this test is not this run's.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/subprograms"_s)
            .removeRecursively();
        Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        Run2DProbe window(services, nullptr, false);
        BlocksEditor *first =
            openFlowchart(window, files.filePath(u"first.kvdiagram"_s), BlocksEditor::defaultDiagram(u"EV3"_s, {}));
        QVERIFY(first);
        // A fresh flowchart has no subprogram, so there is nothing to save yet.
        QAction *save = menuAction(window, u"saveSubprogramLibrary"_s);
        QVERIFY(!save->isEnabled());
        // The two blocks go into the new subprogram, not into the main diagram: the saved file is
        // expected to hold 4 nodes, the two it begins with plus motor and wait.
        QVERIFY(script(first, u"d.addSubprogram('Разгон'); d.add('motor'); d.add('wait'); return true;"_s));
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 20000));
        save->trigger();
        // Entries are kept in a folder per controller and named after the subprogram.
        const QString entry =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/subprograms/ev3/Разгон.kvsub"_s;
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(entry); }, 20000));
        // The page learns of the save only after the window has written the file, so its note is
        // awaited separately.
        QVERIFY(QTest::qWaitFor([&] { return script(first, u"return d.view().note === 'Подпрограмма сохранена.';"_s); },
                                20000));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.value("format"_L1).toString(), u"kelvaris-diagram-subprogram"_s);
        QCOMPARE(saved.value("name"_L1).toString(), u"Разгон"_s);
        QCOMPARE(saved.value("functions"_L1).toArray().first().toObject().value("nodes"_L1).toArray().size(), 4);

        QJsonObject other = BlocksEditor::defaultDiagram(u"EV3"_s, {});
        // The second flowchart already has a subprogram of the same name, empty and with the id
        // "mine". That forces the clash on loading and lets the imported one be told apart.
        other.insert(u"functions"_s,
                     QJsonArray{QJsonObject{
                         {"id", "mine"}, {"name", "Разгон"}, {"nodes", QJsonArray()}, {"edges", QJsonArray()}}});
        BlocksEditor *second = openFlowchart(window, files.filePath(u"second.kvdiagram"_s), other);
        QVERIFY(second && second != first);
        // The library prompt is answered with the entry's name, where the file prompts take a
        // path.
        prompts.answerText(u"Разгон"_s);
        menuAction(window, u"loadSubprogramLibrary"_s)->trigger();
        // Every poll flushes again, so the count rises as soon as the page has added the
        // subprogram.
        QVERIFY(QTest::qWaitFor([&] { return flushed(second).value("functions"_L1).toArray().size() == 2; }, 20000));
        QCOMPARE(prompts.unanswered(), 0);
        QCOMPARE(prompts.requests().last().title, u"Загрузить из библиотеки"_s);
        // The loaded subprogram comes after the existing one. It gets a new name and an id other
        // than "mine", while its four nodes arrive complete.
        const QJsonObject loaded = second->document().value("functions"_L1).toArray().at(1).toObject();
        QCOMPARE(loaded.value("name"_L1).toString(), u"Разгон (2)"_s);
        QVERIFY(loaded.value("id"_L1).toString() != u"mine"_s);
        QCOMPARE(loaded.value("nodes"_L1).toArray().size(), 4);
        // The import is one edit: undo takes it back.
        QVERIFY(QTest::qWaitFor([&] { return menuAction(window, u"undo"_s)->isEnabled(); }, 20000));
        menuAction(window, u"undo"_s)->trigger();
        QVERIFY(QTest::qWaitFor([&] { return flushed(second).value("functions"_L1).toArray().size() == 1; }, 20000));
    }

    // Files chosen in the scripted dialogs: a saved subprogram comes back;
    // a file with a block kind the page does not know adds nothing and says so.
    void subprogramFiles_data()
    {
        // kind is written into the saved file in place of "wait". functions is the number of
        // subprograms expected after loading: 2 when the file is accepted, 1 when it is refused.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("functions");
        QTest::addColumn<QString>("note");
        QTest::newRow("own file") << "wait" << 2 << "Подпрограмма «Пауза (2)» добавлена.";
        QTest::newRow("unknown block") << "laser" << 1 << "Подпрограмма не добавлена: неизвестный блок «laser».";
    }
    void subprogramFiles()
    {
        // Saves a subprogram to a file, edits that file on disk and loads it into the same
        // flowchart. In the accepted row the name is already taken by the original, which is why
        // the note says "(2)".
        QFETCH(QString, kind);
        QFETCH(int, functions);
        QFETCH(QString, note);
        QTemporaryDir files;
        Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        Run2DProbe window(services, nullptr, false);
        BlocksEditor *editor =
            openFlowchart(window, files.filePath(u"chart.kvdiagram"_s), BlocksEditor::defaultDiagram(u"EV3"_s, {}));
        QVERIFY(editor);
        QVERIFY(script(editor, u"d.addSubprogram('Пауза'); d.add('wait'); return true;"_s));
        QAction *save = menuAction(window, u"saveSubprogramFile"_s);
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 20000));
        const QString path = files.filePath(u"pause.kvsub"_s);
        prompts.answerText(path);
        save->trigger();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 20000));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Matches only compact JSON without a space after the colon, the form in which the page's
        // subprogram is saved. In the "wait" row the text is replaced by itself and the file stays
        // as saved.
        bytes.replace("\"kind\":\"wait\"", "\"kind\":\"" + kind.toUtf8() + '"');
        // Emptying the file also moves the write position back to the start. Without this the new
        // bytes would follow the old ones.
        QVERIFY(file.resize(0));
        file.write(bytes);
        file.close();
        // A second answer, now for the load prompt. The first was used by the save, and the last
        // check of the test confirms that neither is left over.
        prompts.answerText(path);
        menuAction(window, u"loadSubprogramFile"_s)->trigger();
        // The expected note has to become a JavaScript string literal. Packing it into a JSON
        // array gives ["…"] with quotes and special characters escaped, and cutting one character
        // from each end leaves just the quoted text.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return script(editor,
                              u"return d.view().note === %1;"_s.arg(
                                  QString::fromUtf8(QJsonDocument(QJsonArray{note}).toJson(QJsonDocument::Compact))
                                      .mid(1)
                                      .chopped(1)));
            },
            20000));
        // Checked after the note has appeared, so a refused file is known to have been processed
        // and not merely to be late.
        QCOMPARE(flushed(editor).value("functions"_L1).toArray().size(), functions);
        QCOMPARE(prompts.unanswered(), 0);
    }
};

KV_WEB_TEST_MAIN(FlowchartMenuTest)
#include "tst_FlowchartMenu.moc"
