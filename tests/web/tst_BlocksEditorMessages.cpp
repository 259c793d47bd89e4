// The blocks editor's document, setters and page messages without a page:
// before any load the editor has no session, so the test speaks for the page.
#include "web/BlocksEditor.h"

#include "core/Prompts.h"
#include "translators/EV3VisualCode.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QStandardPaths>
#include <QtTest>

using namespace studio;

namespace {

QJsonObject ev3Blocks()
{
    return BlocksEditor::defaultDocument("EV3");
}

// Builds the message the page sends for "change", "compile" and "file". The revision must be a
// string: the default "0" fits an editor that has had no document set, while a ReadyEditor needs
// its own revision(), "1".
QJsonObject program(const QString &type, const QJsonObject &project, const QString &code, const QJsonArray &errors = {},
                    const QString &revision = "0")
{
    return QJsonObject{
        {"type", type}, {"revision", revision}, {"project", project}, {"code", code}, {"errors", errors}};
}

// An editor whose (absent) page has answered "ready" and "initialized".
struct ReadyEditor
{
    BlocksEditor editor;
    // The order matters: setDocument() raises the revision to 1, and only then can the page's
    // "initialized" with "1" match it.
    explicit ReadyEditor(const QJsonObject &document = ev3Blocks())
    {
        editor.setDocument(document);
        editor.handleMessage(QJsonObject{{"type", "ready"}});
        editor.handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "1"}});
    }
    QString revision() const { return QStringLiteral("1"); }
};

} // namespace

// Most tests play the page by calling handleMessage() and read the outcome from signals. Errors
// and changes are signalled at once, while compile and file requests come through the event queue,
// which is why the tests wait for those.
class BlocksEditorMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pageFor_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("page");
        QTest::newRow("EV3") << ev3Blocks() << "index.html";
        QTest::newRow("SPIKE") << BlocksEditor::defaultDocument("SPIKE") << "spike.html";
        QTest::newRow("NXT") << BlocksEditor::defaultDocument("NXT") << "nxt.html";
        QTest::newRow("IQ1") << BlocksEditor::defaultDocument("IQ1") << "vex.html";
        QTest::newRow("W1") << BlocksEditor::defaultDocument("W1") << "quelta.html";
        // Flowcharts share one page whatever the controller; only block programs get a page by
        // controller.
        QTest::newRow("EV3 flowchart") << BlocksEditor::defaultDiagram("EV3", "") << "diagram.html";
        QTest::newRow("T2 flowchart") << BlocksEditor::defaultDiagram("T2", "") << "diagram.html";
        QTest::newRow("no controller") << QJsonObject{{"format", "kelvaris-blocks"}} << "index.html";
    }

    void pageFor()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, page);
        QCOMPARE(BlocksEditor::pageFor(document), page);
    }

    // Values between 100 and 15,000 pass unchanged, others go to the nearer end: 0 becomes 100 and
    // 60,000 becomes 15,000.
    void flushTimeoutClamped()
    {
        QCOMPARE(BlocksEditor::flushTimeout(0), 100);
        QCOMPARE(BlocksEditor::flushTimeout(2500), 2500);
        QCOMPARE(BlocksEditor::flushTimeout(60000), 15000);
    }

    void construction()
    {
        BlocksEditor editor;
        QCOMPARE(editor.objectName(), QStringLiteral("blocksEditor"));
        // Before any setDocument() the editor already holds the default EV3 program, so document()
        // is not empty here.
        QCOMPARE(editor.document(), ev3Blocks());
        QVERIFY(editor.findChild<QWidget *>("blocksWebView"));
        auto *status = editor.findChild<QLabel *>("blocksStatus");
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("Открываем программу из блоков…"));
        QCOMPARE(status->textFormat(), Qt::PlainText); // page texts are never markup
        QCOMPARE(editor.findChild<QTimer *>("blocksStartupTimer")->isSingleShot(), true);
        QVERIFY(!editor.isReady());
        QVERIFY(editor.isActive());
    }

    void setDocument()
    {
        BlocksEditor editor;
        QSignalSpy errors(&editor, &BlocksEditor::errorOccurred);
        const QJsonObject spike = BlocksEditor::defaultDocument("SPIKE");
        editor.setDocument(spike);
        QCOMPARE(editor.document(), spike);
        QJsonObject refused = spike;
        // Upper case makes the platform unknown. The refused document must leave the earlier SPIKE
        // one in place and give one error.
        refused["platform"] = "LEGO";
        editor.setDocument(refused);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Неизвестный формат программы из блоков."));
        QCOMPARE(editor.document(), spike);
        // An empty object is not an error: it stands for the default EV3 program, so the error
        // count stays at 1.
        editor.setDocument(QJsonObject());
        QCOMPARE(editor.document(), ev3Blocks());
        QCOMPARE(errors.size(), 1);
    }

    void readinessAndRevision()
    {
        BlocksEditor editor;
        QSignalSpy ready(&editor, &BlocksEditor::readyChanged);
        editor.handleMessage(QJsonObject{{"type", "ready"}});
        // A revision sent as a number, or an old one, does not count.
        editor.handleMessage(QJsonObject{{"type", "initialized"}, {"revision", 0}});
        editor.handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "1"}});
        QVERIFY(!editor.isReady());
        editor.handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "0"}});
        QVERIFY(editor.isReady());
        QCOMPARE(ready.size(), 1);
        // A new document drops readiness and bumps the revision.
        editor.setDocument(BlocksEditor::defaultDocument("EV3"));
        QVERIFY(!editor.isReady());
        QCOMPARE(ready.size(), 2);
        QCOMPARE(ready.at(1).at(0).toBool(), false);
        // A late answer for the document that was replaced. Taking it would mark the editor ready
        // before the page has opened the new one.
        editor.handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "0"}});
        QVERIFY(!editor.isReady());
        editor.handleMessage(QJsonObject{{"type", "initialized"}, {"revision", "1"}});
        QVERIFY(editor.isReady());
    }

    void changeSynchronizes()
    {
        ReadyEditor r;
        QSignalSpy changed(&r.editor, &BlocksEditor::workspaceChanged);
        QSignalSpy code(&r.editor, &BlocksEditor::generatedCodeChanged);
        QJsonObject project = ev3Blocks();
        project["workspace"] = QJsonObject{{"xml", "<xml><block type=\"tv_start\"/></xml>"}};
        QJsonObject initial = program("change", project, "int main() {}", {}, r.revision());
        // With this flag the new program and code are taken over as usual, but workspaceChanged is
        // not sent, although the workspace XML differs from the one set.
        initial["initial"] = true;
        r.editor.handleMessage(initial);
        QCOMPARE(r.editor.document(), project);
        QCOMPARE(r.editor.generatedCode(), QStringLiteral("int main() {}"));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(code.size(), 1);
        // The same program again changes nothing.
        r.editor.handleMessage(program("change", project, "int main() {}", {}, r.revision()));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(code.size(), 1);
        // An unknown key is enough to make the program differ from the one held, though the
        // workspace is the same.
        project["extra"] = 1;
        r.editor.handleMessage(program("change", project, "int main() {}",
                                       {QJsonObject{{"message", "a"}}, "b", 3, QJsonObject{}}, r.revision()));
        QCOMPARE(changed.size(), 1);
        // Of the four entries the object's message and the plain string are kept; the number and
        // the object without a message are skipped.
        QCOMPARE(r.editor.errors(), (QStringList{"a", "b"}));
    }

    void staleOrForeignDropped_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QJsonObject nxt = BlocksEditor::defaultDocument("NXT");
        QJsonObject diagram = BlocksEditor::defaultDiagram("EV3", "");
        QJsonObject numberRevision = program("change", ev3Blocks(), "x");
        // The value is right but the type is not: the page must send its revision as a string. The
        // last three rows carry the current "1", so they are dropped only for their controller or
        // kind.
        numberRevision["revision"] = 1;
        QTest::newRow("old revision") << program("change", ev3Blocks(), "x", {}, "0");
        QTest::newRow("revision as a number") << numberRevision;
        QTest::newRow("other controller") << program("change", nxt, "x", {}, "1");
        QTest::newRow("other kind") << program("change", diagram, "x", {}, "1");
        QTest::newRow("compile for another controller") << program("compile", nxt, "x", {}, "1");
    }

    void staleOrForeignDropped()
    {
        QFETCH(QJsonObject, message);
        ReadyEditor r;
        QSignalSpy changed(&r.editor, &BlocksEditor::generatedCodeChanged);
        QSignalSpy errors(&r.editor, &BlocksEditor::errorOccurred);
        QSignalSpy compile(&r.editor, &BlocksEditor::compileRequested);
        r.editor.handleMessage(message);
        // Compile requests are delivered through the event queue, so without this a wrongly
        // accepted one would not be seen yet.
        QCoreApplication::processEvents();
        QCOMPARE(changed.size() + errors.size() + compile.size(), 0);
        QCOMPARE(r.editor.document(), ev3Blocks());
    }

    void studioKeysWinAndCheckRefuses()
    {
        ReadyEditor r;
        const QJsonObject names{{"motorNames", QJsonObject{{"A", "левый"}}}, {"sensorNames", QJsonObject()}};
        r.editor.setPortNames(names);
        QJsonObject project = ev3Blocks();
        // The page sends its own name for port A; the names set through setPortNames() must
        // replace the whole object.
        project["portNames"] = QJsonObject{{"motorNames", QJsonObject{{"A", "page"}}}};
        r.editor.handleMessage(program("change", project, "y", {}, r.revision()));
        QCOMPARE(r.editor.document().value("portNames").toObject(), names);

        QSignalSpy errors(&r.editor, &BlocksEditor::errorOccurred);
        QJsonObject bad = ev3Blocks();
        // Well-formed XML with another root name, so the refusal comes from the document check.
        // The code "z" must not be taken over either, which is why "y" is still there.
        bad["workspace"] = QJsonObject{{"xml", "<XML/>"}};
        r.editor.handleMessage(program("change", bad, "z", {}, r.revision()));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Некорректное рабочее поле блоков."));
        QCOMPARE(r.editor.generatedCode(), QStringLiteral("y"));

        // The limit is 8 x 1024 x 1024 = 8,388,608 characters: one more is refused, exactly that
        // many is taken.
        r.editor.handleMessage(program("change", ev3Blocks(), QString(8388609, 'c'), {}, r.revision()));
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("Сгенерированная программа слишком велика."));
        r.editor.handleMessage(program("change", ev3Blocks(), QString(8388608, 'c'), {}, r.revision()));
        QCOMPARE(r.editor.generatedCode().size(), 8388608);
    }

    void compileQueuedAndChecked()
    {
        ReadyEditor r;
        QSignalSpy compile(&r.editor, &BlocksEditor::compileRequested);
        QSignalSpy errors(&r.editor, &BlocksEditor::errorOccurred);
        // A program with errors is not compiled: entries of both forms are joined into one text,
        // one per line.
        r.editor.handleMessage(
            program("compile", ev3Blocks(), "code", {"e1", QJsonObject{{"message", "e2"}}}, r.revision()));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("e1\ne2"));
        r.editor.handleMessage(program("compile", ev3Blocks(), "  \n", {}, r.revision()));
        QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("В программе нет исполняемых блоков."));

        bool flushedAtOnce = false;
        // flush() is called while the signal is being delivered and must succeed there, with a
        // null error pointer.
        connect(&r.editor, &BlocksEditor::compileRequested, &r.editor,
                [&] { flushedAtOnce = r.editor.flush(nullptr, 2500); });
        r.editor.handleMessage(program("compile", ev3Blocks(), "int main() {}", {}, r.revision()));
        QCOMPARE(compile.size(), 0); // queued
        QTRY_COMPARE_WITH_TIMEOUT(compile.size(), 1, 60000);
        QCOMPARE(compile.at(0).at(0).toString(), QStringLiteral("int main() {}"));
        QVERIFY(flushedAtOnce);

        // A queued request whose document changed before delivery is dropped.
        r.editor.handleMessage(program("compile", ev3Blocks(), "int main() { }", {}, r.revision()));
        // setDocument() moves the revision on, which makes the waiting compile request out of date
        // even though the document is the same.
        r.editor.setDocument(ev3Blocks());
        QSignalSpy file(&r.editor, &BlocksEditor::fileActionRequested);
        // Serves as a marker: it is queued after the compile request and so arrives after it. Once
        // it is here, an unchanged compile count proves the request was dropped and is not merely
        // late.
        r.editor.handleMessage(QJsonObject{{"type", "file"}, {"action", "save"}});
        QTRY_COMPARE_WITH_TIMEOUT(file.size(), 1, 60000);
        QCOMPARE(compile.size(), 1);
    }

    void fileWithProjectUpdatesFirst()
    {
        ReadyEditor r;
        QSignalSpy file(&r.editor, &BlocksEditor::fileActionRequested);
        QJsonObject project = ev3Blocks();
        project["note"] = "n";
        QJsonObject message = program("file", project, "c", {}, r.revision());
        message["action"] = "saveAs";
        r.editor.handleMessage(message);
        // Checked before waiting for the signal: the project is taken over at once and the file
        // request follows through the queue, so whoever saves on that signal gets the new
        // document.
        QCOMPARE(r.editor.document().value("note").toString(), QStringLiteral("n"));
        QTRY_COMPARE_WITH_TIMEOUT(file.size(), 1, 60000);
        QCOMPARE(file.at(0).at(0).toString(), QStringLiteral("saveAs"));
    }

    void missingPagesFail()
    {
        // A shown editor loads its page; here the folder lacks the page files.
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_TEST_DATA_DIR "/no-pages"));
        BlocksEditor editor;
        QSignalSpy errors(&editor, &BlocksEditor::errorOccurred);
        editor.show();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(
            errors.at(0).at(0).toString(),
            QStringLiteral("Не найдены файлы блочного редактора. Распакуй обновление целиком с папкой resources."));
        // Shown once: the same failure again is not repeated.
        editor.showFailure(errors.at(0).at(0).toString());
        QCOMPARE(errors.size(), 1);
        // The folder is a static setting shared by all editors, so it is set back for the tests
        // that follow.
        BlocksEditor::setEditorDirectoryForTests(QString());
    }

    void requestActionRefusals()
    {
        BlocksEditor editor;
        QSignalSpy errors(&editor, &BlocksEditor::errorOccurred);
        editor.requestCompile();
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("Блочный редактор ещё открывается. Дождись появления рабочего поля."));
        // The editor is still not ready, yet the reply is about the controller: that check comes
        // before the one for readiness.
        editor.setRobotConfiguration(QJsonObject{{"controller", "NXT"}});
        editor.requestUpload();
        QVERIFY(errors.at(1).at(0).toString().startsWith(
            QStringLiteral("Эта программа из блоков предназначена для другого контроллера.")));
        editor.setActive(false);
        editor.requestUpload();
        QCOMPARE(errors.size(), 2);
    }

    void flushStates()
    {
        BlocksEditor editor;
        // With no page there is nothing to wait for, so flush() succeeds and clears the old text.
        QString error = "x";
        QVERIFY(editor.flush(&error, 2500)); // no page requested
        QVERIFY(error.isEmpty());
    }

    void robotPayload()
    {
        BlocksEditor editor;
        QJsonObject spike = BlocksEditor::defaultDocument("SPIKE");
        spike["portNames"] = QJsonObject{{"motorNames", QJsonObject{{"A", "a"}, {"C", "c"}}},
                                         {"sensorNames", QJsonObject{{"2", "датчик"}}}};
        editor.setDocument(spike);
        const QJsonObject payload = editor.robotPayload();
        // Sensor port "2" also appears as motor port "B" under the sensor's name, while the
        // program's own motor names for A and C are left out of this list. They are still in
        // "programPortNames", which is the object from the document unchanged.
        QCOMPARE(payload.value("motorNames").toObject(), (QJsonObject{{"B", "датчик"}}));
        QCOMPARE(payload.value("sensorNames").toObject(), (QJsonObject{{"2", "датчик"}}));
        QCOMPARE(payload.value("programPortNames").toObject(), spike.value("portNames").toObject());

        QJsonObject pybricks = BlocksEditor::defaultDiagram("SPIKE", "pybricks-prime");
        editor.setDocument(pybricks);
        QVERIFY(!editor.robotPayload().value("spikeCommands").toArray().isEmpty());
        // Only the Pybricks flowchart brings the command list here; for the default EV3 program
        // the key is absent, not just empty.
        QVERIFY(!BlocksEditor().robotPayload().contains("spikeCommands"));
    }

    void sensorModesOnlyForEv3Flowcharts()
    {
        BlocksEditor editor;
        QSignalSpy changed(&editor, &BlocksEditor::workspaceChanged);
        // The editor holds a block program here, so the modes are ignored. The next call has a
        // flowchart, but one for SPIKE. Neither sends workspaceChanged.
        editor.setInitialSensorModes(QJsonObject{{"1", "A"}});
        editor.setDocument(BlocksEditor::defaultDiagram("SPIKE", ""));
        editor.setInitialSensorModes(QJsonObject{{"1", "A"}});
        QCOMPARE(changed.size(), 0);
        editor.setDocument(BlocksEditor::defaultDiagram("EV3", ""));
        // Setting no modes on a flowchart that has none is no change, so it must not count as an
        // edit.
        editor.setInitialSensorModes(QJsonObject());
        QCOMPARE(changed.size(), 0);
        editor.setInitialSensorModes(QJsonObject{{"1", "A"}});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(editor.robotPayload().value("programInitialSensorModes").toObject(), (QJsonObject{{"1", "A"}}));
    }

    void ev3Source()
    {
        ReadyEditor r;
        r.editor.handleMessage(program("change", ev3Blocks(), "int main() {}", {}, r.revision()));
        // For "cpp" the page's code is returned as it is and the error text is not written to. The
        // NXT editor returns empty text, again without touching the error, so a caller has to look
        // at the result too.
        QString error = "untouched";
        QCOMPARE(r.editor.ev3Source("cpp", &error), QStringLiteral("int main() {}"));
        BlocksEditor nxt;
        nxt.setDocument(BlocksEditor::defaultDocument("NXT"));
        QVERIFY(nxt.ev3Source("cpp", &error).isEmpty());
        QCOMPARE(error, QStringLiteral("untouched"));
    }

    // The other upload languages come from the translator; its refusal and
    // the page's own errors reach the caller as the error text.
    void ev3SourceLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QJsonArray>("errors");
        QTest::addColumn<QString>("contains");
        QTest::addColumn<QString>("error");
        QTest::newRow("python") << "python"
                                << "int main()\n{\n    Wait(500);\n    return 0;\n}\n"
                                << QJsonArray() << "Wait(500)"
                                << "";
        QTest::newRow("basic") << "basic"
                               << "int main()\n{\n    Wait(500);\n    return 0;\n}\n"
                               << QJsonArray() << "Program.Delay(500)"
                               << "";
        QTest::newRow("python refuses") << "python"
                                        << "int main() { int x = 1 & 2; }" << QJsonArray() << ""
                                        << "Не удалось сгенерировать Python для этой программы. Конструкция: &";
        // The expected text is only the beginning of the real one, as the test uses startsWith():
        // it matches a message naming % as well as one naming %=.
        QTest::newRow("basic refuses") << "basic"
                                       << "int main() { int x = 5; x %= 3; }" << QJsonArray() << ""
                                       << "Не удалось сгенерировать BASIC для этой программы. Конструкция: %";
        // The code is a plain empty main; the page's errors alone stop the translation and are
        // joined one per line.
        QTest::newRow("page errors") << "basic"
                                     << "int main() {}" << QJsonArray{"a", "b"} << ""
                                     << "a\nb";
        // A language that is none of the upload languages gives empty text and no error.
        QTest::newRow("other language") << "nxc"
                                        << "int main() {}" << QJsonArray() << ""
                                        << "";
    }

    void ev3SourceLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QJsonArray, errors);
        QFETCH(QString, contains);
        QFETCH(QString, error);
        EV3VisualCode::setPythonCommandsFileForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python/commands.json"));
        ReadyEditor r;
        r.editor.handleMessage(program("change", ev3Blocks(), code, errors, r.revision()));
        QString said;
        const QString text = r.editor.ev3Source(language, &said);
        // Set back before the checks, since a failed check leaves the function at once and the
        // setting would reach later tests.
        EV3VisualCode::setPythonCommandsFileForTests(QString());
        // Every text contains the empty string, so an empty column has to be tested on its own: it
        // means that no text may come back. The error column below is split for the same reason,
        // as every text also starts with the empty string.
        QVERIFY2(contains.isEmpty() ? text.isEmpty() : text.contains(contains), qPrintable(text));
        if (error.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said.startsWith(error), qPrintable(said));
    }

    void diagramMenuAndClipboard()
    {
        ReadyEditor r(BlocksEditor::defaultDiagram("EV3", ""));
        QSignalSpy menu(&r.editor, &BlocksEditor::diagramMenuStateChanged);
        r.editor.handleMessage(QJsonObject{{"type", "diagram-menu"},
                                           {"revision", r.revision()},
                                           {"state", QJsonObject{{"undo", true}, {"extra", true}, {"redo", 1}}}});
        QCOMPARE(menu.size(), 1);
        const QJsonObject state = r.editor.diagramMenuState();
        // Known keys are kept and missing ones filled in: "extra" is gone, and there are 7 entries
        // though only two known ones were sent. The number 1 for "redo" is not a boolean and reads
        // as false.
        QCOMPARE(state.size(), 7);
        QCOMPARE(state.value("undo").toBool(), true);
        QCOMPARE(state.value("redo").toBool(), false);
        r.editor.handleMessage(
            QJsonObject{{"type", "diagram-menu"}, {"revision", r.revision()}, {"state", QJsonObject{{"undo", true}}}});
        QCOMPARE(menu.size(), 1);

        QApplication::clipboard()->setText("before");
        QJsonObject big{{"nodes", QString(2097152 - 11, 'n')}}; // {"nodes":"…"}: 2,097,153 bytes
        r.editor.handleMessage(QJsonObject{{"type", "diagram-copy"}, {"revision", r.revision()}, {"clipboard", big}});
        // The braces, key, colon and quotes take 12 bytes, so this one is exactly 2,097,152 bytes
        // and gets through.
        QJsonObject fits{{"nodes", QString(2097152 - 12, 'n')}};
        r.editor.handleMessage(QJsonObject{{"type", "diagram-copy"}, {"revision", r.revision()}, {"clipboard", fits}});
        QTRY_VERIFY_WITH_TIMEOUT(
            QApplication::clipboard()->mimeData()->hasFormat("application/x-kelvaris-diagram-selection"), 60000);
        QCOMPARE(QApplication::clipboard()->mimeData()->data("application/x-kelvaris-diagram-selection").size(),
                 2097152);
        // The text "before" is gone: the copy replaces everything on the clipboard and offers only
        // its own format.
        QCOMPARE(QApplication::clipboard()->mimeData()->formats(),
                 QStringList{"application/x-kelvaris-diagram-selection"});
    }
};

QTEST_MAIN(BlocksEditorMessagesTest)
#include "tst_BlocksEditorMessages.moc"
