// «▷ 2D» of a blocks page (a blocks tab, or the code page's own blocks
// editor): the 2D run starts, or the start says why it cannot; never nothing.
// A tab's program that no robot runs, with none holding a program, goes to
// a robot first.
#include "Run2DProbe.h"
#include "ProgramFixtures.h"
#include "TestPrompts.h"
#include "../web/WebTestMain.h"

#include "core/Prompts.h"
#include "web/BlocksEditor.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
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
        // A robot choice for the tab's program is answered «Передать».
        bool offered = false;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("choose2DRobot"))
                return;
            offered = true;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Передать"))
                    button->click();
            }
            if (dialog->isVisible())
                dialog->reject();
        });
        answer.start();
        emit page->run2DRequested(QString());
        QCoreApplication::processEvents();
        answer.stop();
        if (tab && !bound) {
            // Nothing on the field had a program: the tab's program went to
            // the robot first, as «Открыть 2D» sends it, and the start runs
            // it (here it says the page's blocks could not be read: no
            // Blockly in this test's installation).
            QVERIFY(offered);
            QCOMPARE(window.run2D().robotForProgram(page->property("path").toString()), 0);
            QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
            QVERIFY(!testPrompts(services).texts().contains("Запуск\nСоздай или открой программу."));
            QVERIFY(!testPrompts(services).texts().isEmpty() || window.run().launchAfterBuild);
            window.stopAll();
        } else if (bound) {
            QVERIFY(window.run().launchAfterBuild || window.run().simulationRunning);
            QCOMPARE(testPrompts(services).texts(), QStringList());
            window.stopAll();
        } else {
            QCOMPARE(testPrompts(services).texts(), QStringList({"Запуск\nСоздай или открой программу."}));
            QVERIFY(!window.run().launchAfterBuild);
        }
    }

    // The page's own upload request builds through the code page with the
    // request held (so the code page does not ask the page once more for its
    // program), and the hold ends with the request.
    void pageUploadIsHeldWhileItBuilds()
    {
        const Services services = testServices();
        Run2DProbe window(services);
        QTemporaryDir dir;
        window.project().projectFolder = dir.path();
        window.placeRobots({0});
        window.project().activeRobotId = 0;
        window.project().programKinds.insert(0, VisualKind::Blocks);
        window.project().programLanguage = VisualKind::Blocks;
        window.workspaceTabs()->setCurrentIndex(int(MainWindow::CodeTab));
        window.shell().codeStack->setCurrentIndex(1);
        BlocksEditor *page = window.shell().visualEditor;
        QVERIFY(page);
        QList<bool> held;
        connect(&window.blocks(), &BlocksPages::buildAndUploadRequested, this,
                [&] { held << window.code().handlingBlocksRequest(); });
        QVERIFY(!window.code().handlingBlocksRequest());

        emit page->uploadRequested(QStringLiteral("#include \"ev3.h\"\nint main() { return 0; }\n"));

        QCOMPARE(held, QList<bool>{true});
        QVERIFY(!window.code().handlingBlocksRequest());
        window.stopAll();
    }
};

KV_WEB_TEST_MAIN(BlocksRun2DTest)
#include "tst_BlocksRun2D.moc"
