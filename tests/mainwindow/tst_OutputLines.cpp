// Program output reaches the window in bursts; every line is kept, in
// order, in the output dock and the 2D tab's output view, and once the
// event loop has turned both views show the last line.
#include "TestServices.h"
#include "mainwindow/MainWindow.h"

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
        QTest::newRow("one line a turn") << 30 << 1 << false;
        QTest::newRow("seven lines a turn") << 300 << 7 << false;
        QTest::newRow("all in one turn") << 400 << 400 << false;
        QTest::newRow("seven a turn, 2D output shown") << 300 << 7 << true;
        QTest::newRow("over the dock's cap in one turn, 2D output shown") << 5100 << 5100 << true;
    }

    void burstsKeepEveryLineInOrder()
    {
        QFETCH(int, lines);
        QFETCH(int, perTurn);
        QFETCH(bool, fieldShown);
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

        QStringList expected;
        for (int i = 0; i < lines; ++i) {
            // Some messages end in a line feed, some hold two lines.
            const QString text = i % 5 == 3 ? QString("line %1\n").arg(i)
                                 : i % 5 == 4 ? QString("line %1a\nline %1b").arg(i)
                                              : QString("line %1").arg(i);
            window.appendOutput(text);
            expected << (text.endsWith('\n') ? text.chopped(1) : text).split('\n');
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
