// The shell's writes to its own widgets, as the controllers ask for them: a
// tab or page the shell does not hold is left alone, and a shell without
// the widget does nothing.
#include "mainwindow/CodeActions.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ShellWidgets.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

using namespace studio;

namespace {

struct Shell
{
    // Parent of the tab bars, the stacks and the stranger, which it deletes with itself. As the
    // first member it is destroyed last.
    QWidget frame;
    ShellState state;
    QTabWidget *editorTabs = new QTabWidget(&frame);
    QTabWidget *workspaceTabs = new QTabWidget(&frame);
    QStackedWidget *centralStack = new QStackedWidget(&frame);
    QStackedWidget *codeStack = new QStackedWidget(&frame);
    // The two editor pages have no parent until addTab in the constructor hands them to the tab
    // bar.
    QWidget *first = new QWidget;
    QWidget *second = new QWidget;
    QWidget *stranger = new QWidget(&frame); // held by none of them
    // Built before the constructor body fills the state, and several tests add more pointers
    // later, so the calls under test depend on the state as it is when they run.
    ShellWidgets widgets{state};

    Shell()
    {
        state.editorTabs = editorTabs;
        state.workspaceTabs = workspaceTabs;
        state.centralStack = centralStack;
        state.codeStack = codeStack;
        editorTabs->addTab(first, QStringLiteral("a.py"));
        editorTabs->addTab(second, QStringLiteral("b.py"));
        for (const char *name : {"code", "2D", "3D"})
            workspaceTabs->addTab(new QWidget, QString::fromLatin1(name));
        // The first page added to an empty stack becomes current, so the tests start from index 0.
        centralStack->addWidget(new QWidget);
        centralStack->addWidget(new QWidget);
    }
};

} // namespace

class ShellWidgetsTest : public QObject
{
    Q_OBJECT
private slots:
    void editorTabs_data()
    {
        // The tab is named by a string because the widgets do not exist yet when the rows are
        // built; each row gets a fresh Shell.
        QTest::addColumn<QString>("tab"); // "second" or "stranger"
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("a held tab") << "second" << 1 << QStringList{"a.py", "b.py *"};
        QTest::newRow("a tab the shell does not hold") << "stranger" << 0 << QStringList{"a.py", "b.py"};
    }
    void editorTabs()
    {
        QFETCH(QString, tab);
        QFETCH(int, current);
        Shell shell;
        QWidget *widget = tab == "second" ? shell.second : shell.stranger;
        shell.widgets.showEditorTab(widget);
        shell.widgets.setEditorTabTitle(widget, "b.py *");
        // The held tab moves the bar from 0 to 1; the stranger leaves it at 0.
        QCOMPARE(shell.editorTabs->currentIndex(), current);
        QStringList titles;
        for (int i = 0; i < shell.editorTabs->count(); ++i)
            titles << shell.editorTabs->tabText(i);
        QTEST(titles, "titles");
        shell.widgets.removeEditorTab(widget);
        // Removing b.py leaves one tab, while removing the stranger leaves both. The next check
        // makes sure that a.py was not the one taken out.
        QCOMPARE(shell.editorTabs->count(), tab == "stranger" ? 2 : 1);
        QCOMPARE(shell.editorTabs->indexOf(shell.first), 0);
    }

    void addedTabComesLastUnderItsTitle()
    {
        Shell shell;
        auto *third = new QWidget;
        shell.widgets.addEditorTab(third, "c.ino");
        QCOMPARE(shell.editorTabs->indexOf(third), 2);
        QCOMPARE(shell.editorTabs->tabText(2), QString("c.ino"));
        QCOMPARE(shell.editorTabs->currentIndex(), 0); // adding brings nothing forward
    }

    void pagesComeForwardOnlyWhenHeld()
    {
        Shell shell;
        shell.widgets.showCentralWidget(shell.centralStack->widget(1));
        QCOMPARE(shell.centralStack->currentIndex(), 1);
        // The stack stands at 1 by now, so a call that wrongly fell back to the first page would
        // show. The null page below is tried from index 2 for the same reason.
        shell.widgets.showCentralWidget(shell.stranger);
        QCOMPARE(shell.centralStack->currentIndex(), 1);
        shell.widgets.showWorkspaceWidget(shell.workspaceTabs->widget(2));
        QCOMPARE(shell.workspaceTabs->currentIndex(), 2);
        shell.widgets.showWorkspaceWidget(nullptr);
        QCOMPARE(shell.workspaceTabs->currentIndex(), 2);
    }

    // A page that shows the 3D tab itself brings it forward unheard; the
    // window hears every other switch.
    void workspaceTabQuietlyOrNot()
    {
        Shell shell;
        // Counts the currentChanged signals that get out of the tab bar: none for the quiet switch
        // to 2, one for the ordinary switch to 1.
        QSignalSpy changes(shell.workspaceTabs, &QTabWidget::currentChanged);
        shell.widgets.showWorkspaceTabQuietly(2);
        QCOMPARE(shell.workspaceTabs->currentIndex(), 2);
        QCOMPARE(changes.size(), 0);
        shell.widgets.showWorkspaceWidget(shell.workspaceTabs->widget(1));
        QCOMPARE(changes.size(), 1);
        // A block left on after the quiet switch would silence later tab changes as well.
        QVERIFY(!shell.workspaceTabs->signalsBlocked());
    }

    void centralPageAddedLast()
    {
        Shell shell;
        auto *page = new QWidget;
        shell.widgets.addCentralPage(page);
        QCOMPARE(shell.centralStack->indexOf(page), 2);
        QCOMPARE(shell.centralStack->currentIndex(), 0);
        shell.widgets.showCentralWidget(page);
        QCOMPARE(shell.centralStack->currentWidget(), page);
    }

    void codeViewShowsTheBlocksEditorOnlyWhenThereIsOne()
    {
        Shell shell;
        // One page in the code stack means that there is just the text view at 0; the blocks
        // editor is the second page, at 1. Asking for blocks with one page must leave the stack at
        // 0.
        shell.codeStack->addWidget(new QWidget);
        shell.widgets.showCodeView(true);
        QCOMPARE(shell.codeStack->currentIndex(), 0); // no blocks editor yet
        shell.codeStack->addWidget(new QWidget);
        shell.widgets.showCodeView(true);
        QCOMPARE(shell.codeStack->currentIndex(), 1);
        shell.widgets.showCodeView(false);
        QCOMPARE(shell.codeStack->currentIndex(), 0);
    }

    void workspaceTabsAndNavigationActions()
    {
        Shell shell;
        // Declared after the shell, so these actions are destroyed before it, and the state points
        // at live objects during the calls.
        QAction open, back, start;
        shell.state.openProgramAction = &open;
        shell.state.returnToArduinoAction = &back;
        shell.state.start2DAction = &start;
        shell.widgets.setWorkspaceTabText(2, "Аквароботы");
        shell.widgets.setWorkspaceTabEnabled(2, false);
        shell.widgets.setWorkspaceTabToolTip(2, "install");
        shell.widgets.setWorkspaceTabVisible(1, false);
        QCOMPARE(shell.workspaceTabs->tabText(2), QString("Аквароботы"));
        QVERIFY(!shell.workspaceTabs->isTabEnabled(2));
        QCOMPARE(shell.workspaceTabs->tabToolTip(2), QString("install"));
        QVERIFY(!shell.workspaceTabs->isTabVisible(1));
        // The three flags go to the open, return and start actions in that order; the mixed values
        // would expose two swapped flags.
        shell.widgets.showNavigationActions(false, true, false);
        QVERIFY(!open.isVisible());
        QVERIFY(back.isVisible());
        QVERIFY(!start.isVisible());
    }

    void projectNameMenuAndFilesDialog()
    {
        Shell shell;
        QLabel name;
        // Sixty pixels is too narrow for the long name below, which forces the shortening; the
        // tooltip must still carry the full name.
        name.setMaximumWidth(60);
        QMenu menu;
        // A child of the frame, yet on the stack: it is destroyed before the shell and leaves its
        // parent's list then, so the frame does not delete it a second time.
        QDialog files(&shell.frame);
        shell.state.workspaceProjectName = &name;
        shell.state.programMenu = &menu;
        shell.state.projectFilesDialog = &files;
        const QString longName = QStringLiteral("очень-длинное-имя-проекта-робота");
        shell.widgets.showWorkspaceProjectName(longName);
        QCOMPARE(name.toolTip(), longName);
        QVERIFY(name.text() != longName); // elided to the label's width
        shell.widgets.setProgramMenuEnabled(false);
        QVERIFY(!menu.isEnabled());
        // The menu's entry in a menu bar is its menuAction, so that action has to be disabled
        // along with the menu.
        QVERIFY(!menu.menuAction()->isEnabled());
        shell.widgets.showProjectFiles();
        QVERIFY(files.isVisible());
        shell.widgets.hideProjectFiles();
        QVERIFY(!files.isVisible());
    }

    // The plan reaches the registered and the marked actions it names.
    void codeActionsPlanOnTheActions()
    {
        Shell shell;
        // This action is reached through the registry under its id, while the two below stand only
        // in markedActions and are told apart by their properties.
        auto *compile = shell.state.actionRegistry.add("code.compile", "code", new QAction(&shell.frame));
        auto *ql = new QAction(&shell.frame);
        ql->setProperty("qlOnly", true);
        auto *ev3 = new QAction(&shell.frame);
        ev3->setProperty("ev3Only", true);
        shell.state.markedActions = {ql, ev3};
        QMenu menu;
        shell.state.programMenu = &menu;
        CodeActionsPlan plan;
        plan.compileText = "Проверить";
        plan.compileEnabled = true;
        // The two marks get opposite values, so a plan that treated the marked actions alike would
        // fail on one of them.
        plan.qlVisible = true;
        plan.ev3Visible = false;
        plan.programMenuEnabled = false;
        shell.widgets.applyCodeActions(plan);
        QCOMPARE(compile->text(), QString("Проверить"));
        QVERIFY(compile->isEnabled());
        QVERIFY(ql->isVisible());
        QVERIFY(!ev3->isVisible());
        QVERIFY(!menu.menuAction()->isEnabled());
    }

    void aShellWithoutTheWidgetsDoesNothing()
    {
        // No widget, action or menu is put into this state, so each call below has to manage
        // without its target. Getting to the end without a crash is most of the test.
        ShellState empty;
        ShellWidgets widgets(empty);
        QWidget tab;
        widgets.addEditorTab(&tab, "a.py");
        widgets.removeEditorTab(&tab);
        widgets.setEditorTabTitle(&tab, "a.py");
        widgets.showEditorTab(&tab);
        widgets.setWorkspaceTabText(0, "x");
        widgets.setWorkspaceTabVisible(0, false);
        widgets.setWorkspaceTabEnabled(0, false);
        widgets.setWorkspaceTabToolTip(0, "x");
        widgets.showWorkspaceWidget(&tab);
        widgets.showCentralWidget(&tab);
        widgets.showCodeView(true);
        widgets.showNavigationActions(true, true, true);
        widgets.showProjectFiles();
        widgets.hideProjectFiles();
        widgets.showWorkspaceProjectName("p");
        widgets.setProgramMenuEnabled(true);
        widgets.addCentralPage(&tab);
        widgets.showWorkspaceTabQuietly(2);
        // Adding a widget to a tab bar or a stack would give it a parent, so a null parent shows
        // that neither addEditorTab nor addCentralPage placed it anywhere.
        QVERIFY(!tab.parent());
    }
};

QTEST_MAIN(ShellWidgetsTest)
#include "tst_ShellWidgets.moc"
