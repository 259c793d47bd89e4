// The blocks editor with the studio's own EV3 page (Blockly) in a real
// Qt WebEngine view: start-up, edits made through Blockly's API as a user's
// arrive, flush, compile and the page's look.
#include "web/BlocksEditor.h"

#include "WebTestMain.h"

#include <QImage>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace studio;

class BlocksEditorPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BlocksEditor> editor;

    QWebEnginePage *page() const { return editor->findChild<QWebEngineView *>()->page(); }

    // Runs a script in the page and waits for its result.
    QVariant run(const QString &script)
    {
        QVariant result;
        bool done = false;
        page()->runJavaScript(script, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 20000))
            qWarning("script gave no result");
        return result;
    }

    // An active editor showing the staged page, ready.
    void open(const QJsonObject &document = QJsonObject())
    {
        const QString pages = QStringLiteral(KV_STAGE_DIR "/resources/blocks");
        if (!QFileInfo::exists(pages + "/blockly/blockly_compressed.js"))
            QSKIP("Blockly is not staged: run scripts/install-deps and build");
        BlocksEditor::setEditorDirectoryForTests(pages);
        editor = std::make_unique<BlocksEditor>();
        editor->setDocument(document);
        editor->resize(900, 600);
        QSignalSpy ready(editor.get(), &BlocksEditor::readyChanged);
        QSignalSpy errors(editor.get(), &BlocksEditor::errorOccurred);
        editor->show();
        QVERIFY2(QTest::qWaitFor([&] { return editor->isReady() || !errors.isEmpty(); }, 30000),
                 "the page never became ready");
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
        QCOMPARE(ready.last().at(0).toBool(), true);
    }

private slots:
    void cleanup()
    {
        editor.reset();
        BlocksEditor::setEditorDirectoryForTests(QString());
    }

    void startsAndFlushes_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("page");
        QTest::newRow("EV3") << "EV3" << "index.html";
        QTest::newRow("T2") << "T2" << "quelta.html";
    }

    void startsAndFlushes()
    {
        QFETCH(QString, controller);
        QFETCH(QString, page);
        open(BlocksEditor::defaultDocument(controller));
        QCOMPARE(QFileInfo(this->page()->url().toLocalFile()).fileName(), page);
        // The page answered "initialized" and sent its initial program.
        QVERIFY(QTest::qWaitFor([&] { return editor->document().value("workspace").toObject().value("xml").toString()
                                                 .contains("tv_start"); }, 20000));
        QVERIFY(editor->generatedCode().isEmpty());
        QString error;
        QVERIFY2(editor->flush(&error, 2500), qPrintable(error));
        QVERIFY(BlocksEditor::normalizeDocument(editor->document(), &error));
    }

    void editsReachTheStudio()
    {
        open();
        QSignalSpy changed(editor.get(), &BlocksEditor::workspaceChanged);
        QFile script(QStringLiteral(KV_TEST_DATA_DIR "/ev3-edit.js"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QCOMPARE(run(QString::fromUtf8(script.readAll())).toBool(), true);
        QVERIFY(QTest::qWaitFor([&] { return editor->generatedCode().contains("Wait(500);"); }, 20000));
        QVERIFY(!changed.isEmpty());
        const QString code = editor->generatedCode();
        QVERIFY2(code.contains("SetMotorPower(B, 75);"), qPrintable(code));
        QVERIFY2(code.contains("for (kv_ForRange kv_range1(1, 3, 1); Visual::advance(kv_range1); ) {"), qPrintable(code));
        QVERIFY2(code.contains("int kv_count1 = Visual::value(kv_range1);"), qPrintable(code));

        QString error;
        QVERIFY2(editor->flush(&error, 2500), qPrintable(error));
        const QJsonObject document = editor->document();
        QVERIFY(document.value("workspace").toObject().value("xml").toString().contains("ev3_motor_power"));
        QVERIFY2(BlocksEditor::normalizeDocument(document, &error), qPrintable(error));

        // Reloaded from the saved document, the page shows the same program.
        editor->setDocument(document);
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady() && editor->generatedCode() == code; }, 30000));

        QSignalSpy compile(editor.get(), &BlocksEditor::compileRequested);
        editor->requestCompile();
        QVERIFY(compile.wait(20000));
        QCOMPARE(compile.at(0).at(0).toString(), code);
    }

    void staleMessagesDropped()
    {
        open();
        const QJsonObject before = editor->document();
        QJsonObject other = before;
        other["marker"] = 1;
        // Another load's session, and this load's session with an old revision.
        const QString session = QUrlQuery(page()->url()).queryItemValue("kelvarisSession");
        QVERIFY(!session.isEmpty());
        editor->handleMessage(QJsonObject{{"type", "change"}, {"documentSession", "other"}, {"revision", "1"},
                                          {"project", other}, {"code", "x"}});
        editor->handleMessage(QJsonObject{{"type", "change"}, {"documentSession", session}, {"revision", "0"},
                                          {"project", other}, {"code", "x"}});
        editor->handleMessage(QJsonObject{{"type", "change"}, {"project", other}, {"code", "x"}});
        QCOMPARE(editor->document(), before);
        QVERIFY(editor->generatedCode().isEmpty());
    }

    void looksLikeTheEditor()
    {
        open();
        const QString hex = run("Blockly.utils.colour.hueToHex(45)").toString();
        QVERIFY2(QColor(hex).isValid(), qPrintable(hex));
        const QColor start(hex);
        QImage image;
        // The compositor may need a frame or two after "ready".
        const bool found = QTest::qWaitFor([&] {
            image = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2) {
                    const QColor c = image.pixelColor(x, y);
                    if (qAbs(c.red() - start.red()) <= 6 && qAbs(c.green() - start.green()) <= 6
                        && qAbs(c.blue() - start.blue()) <= 6)
                        return true;
                }
            return false;
        }, 20000);
        QVERIFY2(found, "no pixel of the start block's colour");
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                colours.insert(image.pixel(x, y));
        QVERIFY(colours.size() > 8);
    }
};

KV_WEB_TEST_MAIN(BlocksEditorPageTest)
#include "tst_BlocksEditorPage.moc"
