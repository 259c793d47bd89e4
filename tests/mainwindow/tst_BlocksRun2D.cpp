// «▷ 2D» of a blocks page (a blocks tab, or the code page's own blocks
// editor): the 2D run starts, or the start says why it cannot; never nothing.
#include "Run2DProbe.h"
#include "ProgramFixtures.h"
#include "TestPrompts.h"

#include "core/Prompts.h"
#include "web/BlocksEditor.h"

#include <QDir>
#include <QJsonDocument>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

class BlocksRun2DTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase() { useTestHome(m_home.path(), "KelvarisBlocksRun2D"); }

    void playOnABlocksPage_data()
    {
        QTest::addColumn<bool>("tab");   // a blocks tab, else the code page's editor
        QTest::addColumn<bool>("bound"); // a robot on the field has a program
        QTest::newRow("blocks tab, nothing bound") << true << false;
        QTest::newRow("blocks tab, a robot's program") << true << true;
        QTest::newRow("code page, nothing bound") << false << false;
        QTest::newRow("code page, a robot's program") << false << true;
    }
    void playOnABlocksPage()
    {
        QFETCH(bool, tab);
        QFETCH(bool, bound);
        const Services services = testServices();
        Run2DProbe window(services);
        window.resize(1200, 800);
        window.show();
        QTemporaryDir dir;
        window.project().projectFolder = dir.path();
        window.placeRobots({0});
        if (bound) {
            const QString program =
                writeProgramFile(dir.filePath("robot.cpp"), "#include \"ev3.h\"\nint main() { return 0; }\n");
            QVERIFY(!program.isEmpty());
            window.project().programPaths.insert(0, program);
            window.project().programKinds.insert(0, ProgramLanguage::Cpp);
        }
        BlocksEditor *page = window.shell().visualEditor;
        if (tab) {
            const QString blocks = writeProgramFile(dir.filePath("drive.qlblocks"),
                                                    QJsonDocument(BlocksEditor::defaultDocument("EV3")).toJson());
            window.blocks().openBlocks(blocks, "EV3");
            page = qobject_cast<BlocksEditor *>(window.findChild<QTabWidget *>("editorTabs")->currentWidget());
        }
        QVERIFY(page);
        emit page->run2DRequested(QString());
        QCoreApplication::processEvents();
        if (bound) {
            QVERIFY(window.run().launchAfterBuild || window.run().simulationRunning);
            QCOMPARE(testPrompts(services).texts(), QStringList());
            window.stopAll();
        } else {
            QCOMPARE(testPrompts(services).texts(), QStringList({"Запуск\nСоздай или открой программу."}));
            QVERIFY(!window.run().launchAfterBuild);
        }
    }
};

QTEST_MAIN(BlocksRun2DTest)
#include "tst_BlocksRun2D.moc"
