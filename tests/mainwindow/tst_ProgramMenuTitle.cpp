// The «Программа» menu's title in the menu bar greys with the menu: a 3D
// program tab holding a code editor disables both; any other tab enables both.
#include "Run2DProbe.h"

#include "editor/CodeEditor.h"

#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

using namespace studio;

class ProgramMenuTitleTest : public QObject
{
    Q_OBJECT

private slots:
    void titleFollowsTheMenu_data()
    {
        QTest::addColumn<bool>("model3D");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("a 3D program tab") << true << false;
        QTest::newRow("a program tab") << false << true;
    }
    void titleFollowsTheMenu()
    {
        QFETCH(bool, model3D);
        QFETCH(bool, enabled);
        Run2DProbe window(testServices());
        window.resize(1200, 800);
        window.show();
        auto *tabs = window.findChild<QTabWidget *>("editorTabs");
        QVERIFY(tabs);
        auto *editor = new CodeEditor;
        if (model3D)
            editor->setProperty("controller3D", QStringLiteral("EV3"));
        tabs->addTab(editor, "robot.cpp");
        tabs->setCurrentWidget(editor);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.MainWindow::project().showCodeWorkspace(false);
        window.code().updateCodeActions();

        auto *menu = window.findChild<QMenu *>("mainProgramMenu");
        QVERIFY(menu);
        QCOMPARE(menu->isEnabled(), enabled);
        QCOMPARE(menu->menuAction()->isEnabled(), enabled);
        // The menu bar draws and opens the title by that action.
        QVERIFY(window.menuBar()->actions().contains(menu->menuAction()));
    }
};

QTEST_MAIN(ProgramMenuTitleTest)
#include "tst_ProgramMenuTitle.moc"
