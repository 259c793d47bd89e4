// Program output reaches the window in bursts; every line is kept, in
// order, in the output dock and the 2D tab's output view, and once the
// event loop has turned both views show the last line. Messages come
// straight to the pane, through a running program's road (the Python
// runner's output, which gets the robot prefix), or both in turns.
#include "TestServices.h"
#include "connections/PythonRunner.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"

#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

using namespace studio;

class OutputLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void burstsKeepEveryLineInOrder_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("perTurn");
        QTest::addColumn<bool>("fieldShown");
        QTest::addColumn<int>("road"); // 0 the pane, 1 the program, 2 both in turns
        QTest::newRow("one line a turn") << 30 << 1 << false << 0;
        QTest::newRow("seven lines a turn") << 300 << 7 << false << 0;
        QTest::newRow("all in one turn") << 400 << 400 << false << 0;
        QTest::newRow("seven a turn, 2D output shown") << 300 << 7 << true << 0;
        QTest::newRow("over the dock's cap in one turn, 2D output shown") << 5100 << 5100 << true << 0;
        QTest::newRow("program, one line a turn") << 30 << 1 << false << 1;
        QTest::newRow("program, fifty a turn, 2D output shown") << 600 << 50 << true << 1;
        QTest::newRow("program over the cap in one turn, 2D output shown") << 5100 << 5100 << true << 1;
        QTest::newRow("program and pane in turns, seven a turn") << 300 << 7 << true << 2;
        QTest::newRow("program and pane in turns, all in one turn") << 400 << 400 << false << 2;
    }

    void burstsKeepEveryLineInOrder()
    {
        QFETCH(int, lines);
        QFETCH(int, perTurn);
        QFETCH(bool, fieldShown);
        QFETCH(int, road);
        const Services services = testServices();
        MainWindow window(services, nullptr, false);
        window.resize(1200, 800);
        window.show();
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        auto *pane = window.findChild<QPlainTextEdit *>("outputPane");
        auto *field = window.findChild<QPlainTextEdit *>("fieldOutput");
        QVERIFY(pane && field);
        if (fieldShown) {
            window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
            window.findChild<QTabWidget *>("sideTabs")->setCurrentWidget(field);
        }
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PythonRunner *runner = nullptr;
        if (road != 0) {
            window.deviceLinks().createQueltaConnection(); // the run's Python runner, connected
            runner = window.findChild<PythonRunner *>();
            QVERIFY(runner);
        }

        QStringList expected;
        for (int i = 0; i < lines; ++i) {
            // Some messages end in a line feed, some hold two lines.
            const QString text = i % 5 == 3   ? QString("line %1\n").arg(i)
                                 : i % 5 == 4 ? QString("line %1a\nline %1b").arg(i)
                                              : QString("line %1").arg(i);
            const bool program = road == 1 || (road == 2 && i % 3 != 0);
            if (program)
                emit runner->output(0, text);
            else
                window.code().appendOutput(text);
            const QString shown = program ? "[EV3 1] " + text : text;
            expected << (shown.endsWith('\n') ? shown.chopped(1) : shown).split('\n');
            if ((i + 1) % perTurn == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const int cap = pane->maximumBlockCount();
        if (cap > 0 && expected.size() > cap)
            expected = expected.mid(expected.size() - cap);

        for (QPlainTextEdit *view : {pane, field}) {
            QCOMPARE(view->toPlainText(), expected.join('\n'));
            QCOMPARE(view->document()->lastBlock().text(), expected.last());
        }
        QList<QPlainTextEdit *> shown{pane};
        if (fieldShown) {
            QVERIFY(field->isVisible());
            shown << field;
        }
        for (QPlainTextEdit *view : shown) {
            QCOMPARE(view->textCursor().position(), view->document()->characterCount() - 1);
            QVERIFY(view->viewport()->rect().contains(view->cursorRect().center()));
        }
    }
};

QTEST_MAIN(OutputLinesTest)
#include "tst_OutputLines.moc"
