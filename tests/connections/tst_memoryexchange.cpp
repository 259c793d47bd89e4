// The memory exchange with a controller and the memory-cells panel,
// offscreen, over a real QueltaConnection: the installation's bridge under
// python3 in front of the stand-in controller on a pseudo terminal.

#include "StandIns.h"
#include "connections/MemoryGrid.h"
#include "connections/ProgramMemoryPanel.h"
#include "connections/QLRobotMemoryExchange.h"
#include "connections/QueltaConnection.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace studio;

namespace {

using Controller = QueltaController;

bool connectTo(QueltaConnection &c, const QString &port)
{
    return connectQuelta(c, QueltaConnection::USBSerial, port);
}

// The exchange's widgets, found as a user sees them.
struct View
{
    // Fills the pointers by object name where the code below has one to look for, otherwise by the
    // visible caption, so renaming a button breaks the lookup. Whatever is not found stays null.
    // The View owns nothing and must not outlive the widget it was built from.
    explicit View(QWidget *w)
    {
        table = w->findChild<QTableWidget *>("qlRobotMemoryTable");
        // Direct children only, so labels nested deeper in other widgets cannot shift the
        // positions. The header is expected first and the status line second; value() yields null
        // instead of asserting when there are fewer labels.
        const QList<QLabel *> labels = w->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        header = labels.value(0);
        status = labels.value(1);
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (b->objectName() == "readQLRobotMemory")
                read = b;
            else if (b->objectName() == "writeQLRobotMemory")
                write = b;
            else if (b->text() == QStringLiteral("Выбрать различия"))
                select = b;
            else if (b->text() == QStringLiteral("Применить к программе"))
                apply = b;
            else if (b->text() == QStringLiteral("Подключение QUELTA…"))
                connect = b;
        }
    }
    // Cells count from 1 and rows from 0, so cell 9 is row 8. Column 0 holds the tick, column 1
    // the program's value and column 2 the robot's.
    QString robot(int cell) const { return table->item(cell - 1, 2)->text(); }
    QString program(int cell) const { return table->item(cell - 1, 1)->text(); }
    bool ticked(int cell) const { return table->item(cell - 1, 0)->checkState() == Qt::Checked; }
    void tick(int cell, bool on) { table->item(cell - 1, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
    QList<int> tickedCells() const
    {
        QList<int> out;
        for (int n = 1; n <= 156; ++n)
            if (ticked(n))
                out << n;
        return out;
    }
    // Packs four button states into one string, in the order read, select, apply, write: "1100"
    // means read and select can be clicked while apply and write cannot. The connect button is not
    // part of it and is checked separately.
    QString enabled() const
    {
        QString s;
        for (QPushButton *b : {read, select, apply, write})
            s += b->isEnabled() ? '1' : '0';
        return s;
    }

    QTableWidget *table = nullptr;
    QLabel *header = nullptr;
    QLabel *status = nullptr;
    QPushButton *read = nullptr, *select = nullptr, *apply = nullptr, *write = nullptr, *connect = nullptr;
};

} // namespace

// The tests share no controller, connection or widget: what a slot needs it builds for itself.
// Just the settings prepared in initTestCase carry over.
class TestMemoryExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readSelectWriteApply();
    void requiredModel();
    void repliesNotPending();
    void panel();
    void robotMemoryTab();
};

void TestMemoryExchange::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    // The process id in the name keeps runs at the same time from sharing settings. Both names
    // have to be set before the QSettings below, because a default-constructed one picks its
    // storage from them.
    QCoreApplication::setApplicationName(
        QStringLiteral("tst_memoryexchange-%1").arg(QCoreApplication::applicationPid()));
    QSettings().setValue("tools/python", "/usr/bin/python3");
}

void TestMemoryExchange::readSelectWriteApply()
{
    // Cell 5 holds 7 on both sides, while 9, 10, 20 and 30 differ, which gives the four rows that
    // selecting differences must tick. The controller will not confirm a write to cell 30.
    Controller controller({"--cell", "9=100", "--cell", "10=3", "--cell", "5=7", "--unconfirmed", "30"});
    QueltaConnection c;
    QJsonObject program{{"5", 7}, {"9", 2.5}, {"10", 4096}, {"20", 1}, {"30", 12}};
    QList<QJsonObject> applied;
    int connects = 0;
    // The callbacks capture the locals above by reference, so those must be declared before the
    // widget and thus be destroyed after it. The second one merges the received cells into the
    // program and leaves its other cells alone.
    QLRobotMemoryExchange w(
        &c, "T2", [&] { return program; },
        [&](const QJsonObject &cells) {
            applied << cells;
            for (auto it = cells.begin(); it != cells.end(); ++it)
                program.insert(it.key(), it.value());
        },
        [&] { ++connects; });
    w.show();
    View v(&w);
    QVERIFY(v.table && v.header && v.status && v.read && v.select && v.apply && v.write && v.connect);
    QCOMPARE(v.table->rowCount(), 156);

    // Not connected: only the connect button.
    QCOMPARE(v.header->text(), QStringLiteral("Подключи контроллер по USB в режиме отладки или по Bluetooth."));
    QCOMPARE(v.enabled(), QStringLiteral("0000"));
    QVERIFY(!v.connect->isHidden() && v.connect->isEnabled());
    QTest::mouseClick(v.connect, Qt::LeftButton);
    QCOMPARE(connects, 1);

    QVERIFY(connectTo(c, controller.port()));
    QCOMPARE(v.header->text(), QStringLiteral("Контроллер T2 · QUELTA T2"));
    QVERIFY(v.connect->isHidden());
    // Before a read nothing is known of the robot and nothing can be ticked.
    QCOMPARE(v.enabled(), QStringLiteral("1000"));
    QCOMPARE(v.robot(1), QStringLiteral("—"));
    // Row 8 is cell 9. The program has 2.5 there, yet the row has no flags at all until the
    // robot's value is known.
    QCOMPARE(v.table->item(8, 0)->flags(), Qt::ItemFlags());
    QCOMPARE(v.program(9), QStringLiteral("2.5"));

    // Created before the click, so the reply cannot slip past the wait.
    QSignalSpy memory(&c, &QueltaConnection::memoryFinished);
    QTest::mouseClick(v.read, Qt::LeftButton);
    QCOMPARE(v.status->text(), QStringLiteral("Читаем ячейки робота…"));
    QCOMPARE(v.enabled(), QStringLiteral("0000")); // one request at a time
    QVERIFY(memory.wait(20000));
    QCOMPARE(v.status->text(), QStringLiteral("Ячеек считано — 156."));
    QCOMPARE(v.robot(9), QStringLiteral("100"));
    QCOMPARE(v.robot(156), QStringLiteral("0"));
    QVERIFY(v.table->item(155, 0)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(v.enabled(), QStringLiteral("1100"));

    // Only the known, differing cells are ticked; a stray tick goes.
    v.tick(5, true);
    // Both sides hold 7, so the tick gives apply and write nothing to do. Selecting differences
    // then replaces the ticks instead of adding to them, and 5 is gone from the list.
    QCOMPARE(v.enabled(), QStringLiteral("1100")); // cell 5 does not differ
    QTest::mouseClick(v.select, Qt::LeftButton);
    QCOMPARE(v.tickedCells(), (QList<int>{9, 10, 20, 30}));
    QCOMPARE(v.enabled(), QStringLiteral("1111"));

    // Values the controller cannot hold, first in key text order.
    const QStringList before = controller.commands();
    // Keys compare as text, so "10" comes before "9": 4096 in cell 10 is reported first, although
    // 2.5 in cell 9 is unacceptable too. With 10 unticked, 9 is next. Later -1 in cell 20 is named
    // ahead of 9, as "20" also sorts before "9".
    QTest::mouseClick(v.write, Qt::LeftButton);
    QCOMPARE(v.status->text(), QStringLiteral("Ячейка 10 должна содержать целое число от 0 до 4095."));
    v.tick(10, false);
    QTest::mouseClick(v.write, Qt::LeftButton);
    QCOMPARE(v.status->text(), QStringLiteral("Ячейка 9 должна содержать целое число от 0 до 4095."));
    // One bad cell refuses the whole write, including ticked cells with good values such as 20.
    QCOMPARE(controller.commands(), before); // nothing sent
    program.insert("20", -1);
    // The test changed its own variable, which signals nothing, so the widget has to be told to
    // look again.
    w.refreshTable();
    QTest::mouseClick(v.write, Qt::LeftButton);
    QCOMPARE(v.status->text(), QStringLiteral("Ячейка 20 должна содержать целое число от 0 до 4095."));
    program.insert("20", 1);
    w.refreshTable();

    // A write the controller confirms only in part.
    v.tick(9, false);
    // The ticks left are 20 and 30. Cell 20 is confirmed, takes the robot value 1 and keeps its
    // tick; cell 30 is not, so its robot value turns unknown and its tick goes.
    QTest::mouseClick(v.write, Qt::LeftButton);
    QCOMPARE(v.status->text(), QStringLiteral("Записываем и проверяем ячейки…"));
    QVERIFY(memory.wait(20000));
    QCOMPARE(memory.last().at(0).toString(), QStringLiteral("write_memory"));
    QCOMPARE(v.status->text(), QStringLiteral("Ячеек подтверждено на роботе — 1.\nnot confirmed: 30"));
    QCOMPARE(v.robot(20), QStringLiteral("1"));
    QCOMPARE(v.robot(30), QStringLiteral("—"));
    QCOMPARE(v.tickedCells(), (QList<int>{20}));
    QCOMPARE(v.enabled(), QStringLiteral("1100")); // cell 20 agrees now

    // Controller values into the program: the rows stay ticked and agree.
    v.tick(9, true);
    v.tick(10, true);
    QCOMPARE(v.enabled(), QStringLiteral("1111"));
    QTest::mouseClick(v.apply, Qt::LeftButton);
    QCOMPARE(applied.size(), 1);
    // Cell 20 is ticked as well but already holds 1 on both sides, so it is neither passed to the
    // callback nor counted in the status.
    QCOMPARE(applied.at(0), (QJsonObject{{"9", 100}, {"10", 3}}));
    QCOMPARE(v.status->text(), QStringLiteral("Ячеек перенесено в программу — 2."));
    QCOMPARE(v.program(9), QStringLiteral("100"));
    QCOMPARE(v.tickedCells(), (QList<int>{9, 10, 20}));
    QCOMPARE(v.enabled(), QStringLiteral("1100"));

    // A program started on the controller drops what was known of it.
    emit c.runningChanged(true);
    // The signal was emitted by hand and the receivers live in this thread, so they have already
    // run and no wait is needed.
    QCOMPARE(v.robot(9), QStringLiteral("—"));
    QVERIFY(v.tickedCells().isEmpty());
}

void TestMemoryExchange::requiredModel()
{
    Controller controller({"--model", "T2"});
    QueltaConnection c;
    QVERIFY(connectTo(c, controller.port()));
    // Built after the connection is up, so the header has to come from the connection's present
    // state and not from a later signal. The empty callbacks are fine here because no button is
    // clicked.
    QLRobotMemoryExchange t3(&c, "T3", [] { return QJsonObject(); }, {}, {});
    View v(&t3);
    QCOMPARE(v.header->text(), QStringLiteral("Для этой программы нужен контроллер T3."));
    QCOMPARE(v.enabled(), QStringLiteral("0000"));
    // A controller is connected, but of the wrong model, so the button stays available for
    // choosing another.
    QVERIFY(!v.connect->isHidden() && v.connect->isEnabled());
    // An empty model name accepts whichever controller is connected.
    QLRobotMemoryExchange any(&c, QString(), [] { return QJsonObject(); }, {}, {});
    View a(&any);
    QCOMPARE(a.header->text(), QStringLiteral("Контроллер T2 · QUELTA T2"));
    QCOMPARE(a.enabled(), QStringLiteral("1000"));
}

void TestMemoryExchange::repliesNotPending()
{
    Controller controller({"--cell", "1=5"});
    QueltaConnection c;
    QVERIFY(connectTo(c, controller.port()));
    QLRobotMemoryExchange w(&c, "T2", [] { return QJsonObject(); }, {}, {});
    w.show();
    View v(&w);
    // While idle a reply changes nothing.
    emit c.memoryFinished("read_memory", QJsonObject{{"1", 9}}, QString());
    QCOMPARE(v.robot(1), QStringLiteral("—"));
    QVERIFY(v.status->text().isEmpty());

    // A reply for another action than the pending one is ignored; the real
    // one that follows belongs to a controller reconnected meanwhile.
    QSignalSpy memory(&c, &QueltaConnection::memoryFinished);
    QTest::mouseClick(v.read, Qt::LeftButton);
    emit c.memoryFinished("write_memory", QJsonObject{{"1", 9}}, QString());
    QCOMPARE(v.status->text(), QStringLiteral("Читаем ячейки робота…"));
    emit c.connectedChanged(true, "QUELTA T2");
    QVERIFY(v.status->text().isEmpty());
    // The spy was made after the idle reply, so it counts two: the write_memory reply emitted by
    // hand and the real read.
    QTRY_COMPARE_WITH_TIMEOUT(memory.count(), 2, 20000);
    // The real read carries 5 for cell 1, but the reconnection dropped the pending request, so the
    // value is not shown.
    QCOMPARE(v.robot(1), QStringLiteral("—"));
    QVERIFY(v.status->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(v.enabled(), QStringLiteral("1000"), 60000);
}

void TestMemoryExchange::panel()
{
    Controller controller({"--cell", "3=0", "--cell", "4=8"});
    QueltaConnection c;
    QVERIFY(connectTo(c, controller.port()));
    QJsonObject stored{{"3", 6}};
    QList<QJsonObject> stores;
    ProgramMemoryAccess access;
    access.cells = [&] { return stored; };
    // Replaces the whole map, unlike the merging callback in readSelectWriteApply, so the panel
    // must pass the complete set of cells.
    access.store = [&](const QJsonObject &cells) {
        stores << cells;
        stored = cells;
    };
    ProgramMemoryPanel panel("/work/prog/drive.py", &c, "T2", access);
    panel.show();
    QCOMPARE(panel.windowTitle(), QStringLiteral("Ячейки памяти · drive.py"));
    QCOMPARE(panel.tabs()->tabText(0), QStringLiteral("В программе"));
    QCOMPARE(panel.tabs()->tabText(1), QStringLiteral("Реальный робот"));
    QCOMPARE(panel.tabs()->currentIndex(), 0);
    QCOMPARE(panel.programGrid()->cellMap(), stored);

    // An edit in the first tab is stored at once and shows in the second.
    auto *cell1 = panel.programGrid()->findChildren<QLineEdit *>().value(0);
    QVERIFY(cell1);
    cell1->setText("12,5");
    // setText does not emit editingFinished, so the test does. The comma is taken as a decimal
    // separator: "12,5" is stored as 12.5.
    emit cell1->editingFinished();
    QCOMPARE(stores.size(), 1);
    QCOMPARE(stored, (QJsonObject{{"1", 12.5}, {"3", 6}}));
    panel.tabs()->setCurrentIndex(1);
    View v(panel.robotExchange());
    QCOMPARE(v.program(1), QStringLiteral("12.5"));

    // Robot values applied: only those cells change, and 0 removes a cell.
    QSignalSpy memory(&c, &QueltaConnection::memoryFinished);
    QTest::mouseClick(v.read, Qt::LeftButton);
    QVERIFY(memory.wait(20000));
    v.tick(3, true);
    v.tick(4, true);
    QTest::mouseClick(v.apply, Qt::LeftButton);
    // Cell 3 is 0 on the robot, so the program's 6 disappears; cell 4 arrives as 8. Cell 1 was not
    // ticked and keeps 12.5.
    QCOMPARE(stored, (QJsonObject{{"1", 12.5}, {"4", 8}}));
    QCOMPARE(panel.programGrid()->cellMap(), stored);

    // "Готово" closes the panel.
    auto *done = panel.findChildren<QPushButton *>().last();
    // The button was picked as the last one found, so its caption is checked before it is clicked.
    QCOMPARE(done->text(), QStringLiteral("Готово"));
    QTest::mouseClick(done, Qt::LeftButton);
    QVERIFY(!panel.isVisible());
}

void TestMemoryExchange::robotMemoryTab()
{
    QTabWidget tabs;
    auto *robotTab = new QWidget;
    auto *grid = new MemoryGrid;
    tabs.addTab(robotTab, "Робот");
    tabs.addTab(grid, "Ячейки");
    // Makes the grid the current page, so that hiding it later has to move the selection.
    tabs.setCurrentWidget(grid);
    // A brand robot: its cells, editable outside a run.
    showRobotMemoryTab(&tabs, grid, robotTab, true, true, QJsonObject{{"2", 4}});
    QVERIFY(tabs.isTabVisible(1));
    QVERIFY(grid->isEnabled());
    QCOMPARE(grid->cellMap(), (QJsonObject{{"2", 4}}));
    // During a run the tab stays but its grid is disabled.
    showRobotMemoryTab(&tabs, grid, robotTab, true, false, QJsonObject{{"2", 4}});
    QVERIFY(tabs.isTabVisible(1));
    QVERIFY(!grid->isEnabled());
    // Another robot: the tab hides, the robot tab takes its place.
    showRobotMemoryTab(&tabs, grid, robotTab, false, true, QJsonObject{{"2", 4}});
    QVERIFY(!tabs.isTabVisible(1));
    QCOMPARE(tabs.currentWidget(), robotTab);
    // The grid is emptied when its tab hides, even though cells were passed in.
    QVERIFY(grid->cellMap().isEmpty());
    showRobotMemoryTab(&tabs, grid, robotTab, true, true, {});
    QVERIFY(tabs.isTabVisible(1));
    // Showing the tab again does not take the user back to it.
    QCOMPARE(tabs.currentWidget(), robotTab);
}

QTEST_MAIN(TestMemoryExchange)
#include "tst_memoryexchange.moc"
