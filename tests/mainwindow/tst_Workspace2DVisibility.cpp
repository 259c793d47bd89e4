// The visibility rules of the workspace, computed without widgets.
#include "mainwindow/WorkspaceVisibility.h"

#include <QtTest>

using namespace studio;

// Each test fills a WorkspaceVisibilityInput, hands it to workspaceVisibility() and checks the
// flags that come back. No window is built and nothing is carried over between tests, so they can
// run in any order.
class Workspace2DVisibilityTest : public QObject
{
    Q_OBJECT

    static WorkspaceVisibilityInput on(int tab)
    {
        // Fields not set here keep their defaults, so a test names only what it changes. Tab 0 is
        // the code page, 1 is 2D and 2 is 3D, as the rows of pagesAndBars_data() show.
        WorkspaceVisibilityInput in;
        in.workspace = true;
        in.tabIndex = tab;
        in.projectFileSet = true;
        return in;
    }

private slots:
    void waterModeHidesThe2DRoad()
    {
        WorkspaceVisibilityInput in = on(2);
        in.water = true;
        const WorkspaceVisibility v = workspaceVisibility(in);
        QVERIFY(!v.tab2D);
        QVERIFY(!v.start2DAction);
        QVERIFY(!v.build2DAction);
        QVERIFY(!v.open2DAction);
        QVERIFY(!v.arduinoCodeTo2D);
        // Pause is the one 2D action checked here that water mode leaves visible; start, build and
        // open go away.
        QVERIFY(v.pause2DAction);
    }

    void aFlowchartFromThe3DModel()
    {
        WorkspaceVisibilityInput in = on(0);
        in.controller3DTab = true;
        in.diagramEditorFound = true;
        in.currentTabIsBlocksEditor = true;
        const WorkspaceVisibility v = workspaceVisibility(in);
        QVERIFY(!v.start2DAction);
        QVERIFY(!v.build2DAction);
        QVERIFY(!v.pause2DAction);
        QVERIFY(!v.uploadProgramAction);
        QVERIFY(!v.compileAndUploadTools);
        QVERIFY(!v.editorOnlyActions); // a flowchart tab takes no text commands
        QVERIFY(!v.commandTreeDock);
    }

    void pagesAndBars_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("outputDock");
        QTest::addColumn<bool>("statusBar");
        QTest::addColumn<bool>("menuBar");
        QTest::addColumn<bool>("navigation");
        QTest::addColumn<bool>("openProgram");
        QTest::newRow("code") << 0 << false << true << true << true << true << true;
        QTest::newRow("2D") << 1 << false << false << true << true << true << false;
        QTest::newRow("3D") << 2 << false << false << false << true << true << false;
        // Compared with the row above, full screen takes away only the menu bar and the
        // navigation, because the 3D tab has already hidden the output dock and the status bar.
        QTest::newRow("3D full screen") << 2 << true << false << false << false << false << false;
    }
    void pagesAndBars()
    {
        QFETCH(int, tab);
        QFETCH(bool, fullScreen);
        WorkspaceVisibilityInput in = on(tab);
        in.fullScreen = fullScreen;
        const WorkspaceVisibility v = workspaceVisibility(in);
        // QTEST compares the value with the named column of the current row, so these strings must
        // match the addColumn() names, not the field names: navigationBar is checked against
        // "navigation".
        QTEST(v.outputDock, "outputDock");
        QTEST(v.statusBar, "statusBar");
        QTEST(v.menuBar, "menuBar");
        QTEST(v.navigationBar, "navigation");
        QTEST(v.openProgramButton, "openProgram");
    }

    void theCodeTabNeedsSomethingToShow()
    {
        WorkspaceVisibilityInput in = on(1);
        in.projectFileSet = false;
        QVERIFY(!workspaceVisibility(in).codeTab);
        in.editorTabCount = 1;
        QVERIFY(workspaceVisibility(in).codeTab);
        // The count goes back to 0 so that the last check rests on visualProgramKind alone:
        // without a project file, either one editor tab or this flag is enough to show the code
        // tab.
        in.editorTabCount = 0;
        in.visualProgramKind = true;
        QVERIFY(workspaceVisibility(in).codeTab);
    }

    void homePage()
    {
        WorkspaceVisibilityInput in;
        // The input is left at its defaults here, with no workspace shown. The result is a
        // snapshot, so the page flags set below need a second call.
        const WorkspaceVisibility v = workspaceVisibility(in);
        QVERIFY(!v.menuBar);
        QVERIFY(!v.statusBar);
        QVERIFY(!v.projectFilesDialog);
        QVERIFY(!v.navigationBar);
        in.arduinoPage = true;
        in.arduinoSketchPage = true;
        const WorkspaceVisibility arduino = workspaceVisibility(in);
        QVERIFY(arduino.menuBar);
        QVERIFY(arduino.arduinoCommandsDock);
        QVERIFY(arduino.devicesPortsTool);
        QVERIFY(arduino.schematicEditorAction);
    }
};

// The rules need no widgets, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(Workspace2DVisibilityTest)
#include "tst_Workspace2DVisibility.moc"
