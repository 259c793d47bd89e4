// The 3D page's VEX blocks compile on the real window: refusals, missing page
// files, a page that never answers (the wait scaled down), and the real
// blocks page in a hidden editor (under xvfb).
#include "Run2DProbe.h"

#include "../web/WebTestMain.h"

#include "devices/VexPresets.h"
#include "mainwindow/build/VexBlocksWait.h"
#include "web/BlocksEditor.h"
#include "mainwindow/build/BuildController.h"

#include <QFile>
#include <QTemporaryDir>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the rows in which the blocks do not fit the robot.
const QString kChooseBlocks = u"Выбери программу из блоков для этого робота VEX IQ."_s;

// The editor's own empty program for IQ2, used as a valid starting point that the tests alter or
// pass on as it is.
QJsonObject iq2Blocks()
{
    return BlocksEditor::defaultDocument(u"IQ2"_s);
}

// The start block followed by a wait of 500 ms.
QJsonObject iq2Wait()
{
    // insert() replaces the default workspace and keeps the other keys, so the controller stays
    // IQ2. The number 500 sits in a block of its own, plugged into the wait's MS input.
    QJsonObject document = iq2Blocks();
    document.insert(u"workspace"_s,
                    QJsonObject{{u"xml"_s, u"<xml xmlns=\"http://www.w3.org/1999/xhtml\">"
                                           u"<block type=\"tv_start\" x=\"45\" y=\"55\"><field name=\"TASK\">1</field>"
                                           u"<next><block type=\"vex_wait_ms\"><value name=\"MS\">"
                                           u"<block type=\"math_number\"><field name=\"NUM\">500</field></block>"
                                           u"</value></block></next></block></xml>"_s}});
    return document;
}

} // namespace

class VexBlocksCompileTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    // Declared before the services and so destroyed after them, which is why cleanup() drops the
    // window after each test.
    std::unique_ptr<Run2DProbe> window;
    Services services;

    // The reply must be filled in by the time the call returns. If it were left unset, toObject()
    // would give an empty object and the checks on its keys would fail.
    QJsonObject compile(const QJsonObject &document, const QJsonObject &robot)
    {
        QJsonValue reply;
        window->builds().compileVexBlocks(document, robot, &reply);
        return reply.toObject();
    }

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisVexBlocksCompile"); }
    void init()
    {
        services = testServices();
        window = std::make_unique<Run2DProbe>(services, nullptr, false);
    }
    void cleanup()
    {
        window.reset();
        // The scale is shared by the whole process. Without this reset the shortened wait of
        // silentPage() would also apply to realPage(), where a real page has to load.
        setVexBlocksWaitScaleForTests(1.0);
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("error"); // empty: any message
        // Two rows mismatch blocks and robot: IQ2 blocks with an EV3 robot, and IQ1 blocks with an
        // IQ2 robot. The other two pass an incomplete document, for which some non-empty message
        // is enough.
        QTest::newRow("EV3 robot") << iq2Blocks() << World::defaultEv3Robot(0) << kChooseBlocks;
        QTest::newRow("other generation")
            << BlocksEditor::defaultDocument(u"IQ1"_s) << vexStandardRobot(u"IQ2"_s, 0) << kChooseBlocks;
        QJsonObject noController = iq2Blocks();
        noController.remove(u"controller"_s);
        QTest::newRow("no controller") << noController << vexStandardRobot(u"IQ2"_s, 0) << QString();
        QTest::newRow("not a document") << QJsonObject{{u"blocks"_s, 3}} << vexStandardRobot(u"IQ2"_s, 0) << QString();
    }
    void refusals()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QJsonObject, robot);
        QFETCH(QString, error);
        QTemporaryDir noPages;
        // The editor folder is empty, so a mismatch has to be found before the page files are
        // looked for, or their error would come back instead. The folder setting outlasts a test,
        // so each test sets its own before compiling.
        BlocksEditor::setEditorDirectoryForTests(noPages.path());
        const QJsonObject reply = compile(document, robot);
        // A refusal carries the error alone, with no "source" beside it.
        QCOMPARE(reply.keys(), QStringList{u"error"_s});
        if (error.isEmpty())
            QVERIFY(!reply.value(u"error"_s).toString().isEmpty());
        else
            QCOMPARE(reply.value(u"error"_s).toString(), error);
    }

    void missingPageFiles()
    {
        QTemporaryDir noPages;
        BlocksEditor::setEditorDirectoryForTests(noPages.path());
        // Blocks and robot match here, so the call gets past the refusals and stops at the empty
        // folder.
        const QJsonObject reply = compile(iq2Blocks(), vexStandardRobot(u"IQ2"_s, 0));
        QCOMPARE(reply, (QJsonObject{{u"error"_s, u"Не найдены файлы блочного редактора. Распакуй обновление целиком "
                                                  u"с папкой resources."_s}}));
    }

    // The page files are there but the page never says it is ready.
    void silentPage()
    {
        QTemporaryDir pages;
        // These files only have to exist to get past the check that missingPageFiles() runs into.
        // The HTML ones hold an empty page and the scripts nothing, so no ready signal can come
        // from them.
        for (const char *name : {"index.html", "native-bridge.js", "ui-icons.js", "ev3-generator.js", "quelta.html",
                                 "quelta-generator.js", "vex.html"}) {
            QFile file(pages.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(name).endsWith(".html") ? "<html><body></body></html>" : "");
        }
        BlocksEditor::setEditorDirectoryForTests(pages.path());
        // Cuts the wait to a fiftieth, so the test reaches the timeout quickly.
        setVexBlocksWaitScaleForTests(0.02);
        const QJsonObject reply = compile(iq2Blocks(), vexStandardRobot(u"IQ2"_s, 0));
        QCOMPARE(reply, (QJsonObject{{u"error"_s, u"Не удалось открыть блоки робота VEX IQ."_s}}));
    }

    // The real blocks page turns the document into the program text.
    void realPage()
    {
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_STAGE_DIR "/resources/blocks"));
        // The window may hold editors of its own, so the number before the call is compared with
        // the number after it instead of expecting none.
        const qsizetype editors = window->findChildren<BlocksEditor *>().size();
        const QJsonObject reply = compile(iq2Wait(), vexStandardRobot(u"IQ2"_s, 0));
        QCOMPARE(reply.keys(), QStringList{u"source"_s});
        const QString source = reply.value(u"source"_s).toString();
        // The 500 set in iq2Wait() has to arrive in the generated call with its unit, which shows
        // that the page really read the workspace.
        QVERIFY2(source.contains(u"wait(500, msec);"_s), qPrintable(source));
        // The hidden editor is gone again.
        QCOMPARE(window->findChildren<BlocksEditor *>().size(), editors);
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in this source
// file.
KV_WEB_TEST_MAIN(VexBlocksCompileTest)
#include "tst_VexBlocksCompile.moc"
