// The memory cell grid offscreen: pages, typed values with QTest keys,
// refusals, setCells and the callback.

#include "connections/MemoryGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace studio;

namespace {

// Finds the editor by its accessible name, so a test addresses a cell by number wherever it sits
// on the page. Hidden editors are passed over: a cell of another page gives nullptr, and a test
// has to turn to the right page before it uses the result.
QLineEdit *editorFor(MemoryGrid &grid, int cell)
{
    for (QLineEdit *e : grid.findChildren<QLineEdit *>())
        if (e->accessibleName() == QStringLiteral("Ячейка %1").arg(cell) && e->isVisibleTo(&grid))
            return e;
    return nullptr;
}

// The range label is recognised by the total it shows, as in "1–64 / 156".
QLabel *rangeLabel(MemoryGrid &grid)
{
    for (QLabel *l : grid.findChildren<QLabel *>())
        if (l->text().contains(QStringLiteral(" / 156")))
            return l;
    return nullptr;
}

QPushButton *button(MemoryGrid &grid, const QString &text)
{
    for (QPushButton *b : grid.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void type(QLineEdit *editor, const QString &text)
{
    editor->setFocus();
    editor->selectAll();
    // Backspace on the selected text empties the field even when the text to type is empty and
    // keyClicks sends nothing.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    // Return commits the entry; the tests read the callback and the map straight after it.
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

class TestMemoryGrid : public QObject
{
    Q_OBJECT

private slots:
    void pages();
    void typedValues_data();
    void typedValues();
    void refusedInput_data();
    void refusedInput();
    void sameValueCallsNothing();
    void setCellsKeepsPage();
    void screenshot();
};

// 156 cells in pages of 64 give 1–64, 65–128 and 129–156, the last with 156 - 128 = 28 editors in
// use. The arrow that would leave the range is disabled at either end.
void TestMemoryGrid::pages()
{
    MemoryGrid grid;
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(rangeLabel(grid)->text(), QStringLiteral("1–64 / 156"));
    QVERIFY(!button(grid, "←")->isEnabled());
    QVERIFY(button(grid, "→")->isEnabled());
    QCOMPARE(editorFor(grid, 1)->text(), QStringLiteral("0"));
    QCOMPARE(editorFor(grid, 64)->text(), QStringLiteral("0"));
    QTest::mouseClick(button(grid, "→"), Qt::LeftButton);
    QTest::mouseClick(button(grid, "→"), Qt::LeftButton);
    QCOMPARE(rangeLabel(grid)->text(), QStringLiteral("129–156 / 156"));
    QVERIFY(!button(grid, "→")->isEnabled());
    QVERIFY(button(grid, "←")->isEnabled());
    // editorFor returns visible editors only, so a non-null result shows that cell 156 is on this
    // page.
    QVERIFY(editorFor(grid, 156));
    int visible = 0;
    for (QLineEdit *e : grid.findChildren<QLineEdit *>())
        visible += e->isVisibleTo(&grid) ? 1 : 0;
    QCOMPARE(visible, 28); // 36 slots hidden
    QTest::mouseClick(button(grid, "←"), Qt::LeftButton);
    QCOMPARE(rangeLabel(grid)->text(), QStringLiteral("65–128 / 156"));
}

void TestMemoryGrid::typedValues_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QJsonValue>("stored");
    QTest::newRow("comma") << "12,5" << QJsonValue(12.5);
    QTest::newRow("blanks") << "  7 " << QJsonValue(7);
    QTest::newRow("negative") << "-3" << QJsonValue(-3);
    QTest::newRow("fraction") << "0.25" << QJsonValue(0.25);
    QTest::newRow("1e9") << "1e9" << QJsonValue(1e9);
    // A missing key reads as Undefined from QJsonObject::value(), so this row expects the key to
    // be gone and not stored as 0.
    QTest::newRow("zero removes") << "0" << QJsonValue(QJsonValue::Undefined);
}

void TestMemoryGrid::typedValues()
{
    QFETCH(QString, typed);
    QFETCH(QJsonValue, stored);
    QList<QJsonObject> calls;
    // The callback writes into a local list by reference; the list is declared before the grid and
    // so outlives it.
    MemoryGrid grid([&](const QJsonObject &m) { calls << m; });
    // Cell 5 starts at 4, so each row is a real change, "0" included. The single call counted
    // below also shows that setCells itself does not invoke the callback.
    grid.setCells({{"5", 4}, {"10", 1}});
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    type(editorFor(grid, 5), typed);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).value("5"), stored);
    QCOMPARE(calls.at(0).value("10"), QJsonValue(1)); // the whole map
    QCOMPARE(grid.cellMap(), calls.at(0));
}

// "inf" and "nan" are spelled like floating-point values, so being readable as a number is not
// enough; 2e9 is turned away for its size while 1e9 is accepted in typedValues_data.
void TestMemoryGrid::refusedInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("word") << "abc";
    QTest::newRow("inf") << "inf";
    QTest::newRow("nan") << "nan";
    QTest::newRow("2e9") << "2e9";
}

void TestMemoryGrid::refusedInput()
{
    QFETCH(QString, typed);
    int calls = 0;
    MemoryGrid grid([&](const QJsonObject &) { ++calls; });
    grid.setCells({{"3", 2.5}});
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    type(editorFor(grid, 3), typed);
    QCOMPARE(calls, 0);
    // A refused entry also puts the stored value back into the editor, here "2.5".
    QCOMPARE(editorFor(grid, 3)->text(), QStringLiteral("2.5"));
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(grid.cellMap(), (QJsonObject{{"3", 2.5}}));
}

// Entries are compared as numbers, not as text: "12,50" equals the stored 12.5. Cell 2 has no
// stored value and counts as 0, so typing "0" there changes nothing either.
void TestMemoryGrid::sameValueCallsNothing()
{
    int calls = 0;
    MemoryGrid grid([&](const QJsonObject &) { ++calls; });
    grid.setCells({{"1", 12.5}});
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    type(editorFor(grid, 1), "12,50");
    QCOMPARE(calls, 0);
    type(editorFor(grid, 2), "0");
    QCOMPARE(calls, 0);
}

void TestMemoryGrid::setCellsKeepsPage()
{
    int calls = 0;
    MemoryGrid grid([&](const QJsonObject &) { ++calls; });
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTest::mouseClick(button(grid, "→"), Qt::LeftButton);
    // Only "70" is usable: 200 lies beyond the 156 cells, "x" is no cell number, and the text
    // under "71" leaves that cell showing 0.
    grid.setCells({{"70", 3}, {"200", 5}, {"x", 1}, {"71", "text"}});
    // Pages count from zero, so 1 is the page 65–128.
    QCOMPARE(grid.currentPage(), 1);
    QCOMPARE(editorFor(grid, 70)->text(), QStringLiteral("3"));
    QCOMPARE(editorFor(grid, 71)->text(), QStringLiteral("0"));
    // setText leaves the text uncommitted, so the map does not hold it; refilling the editors
    // would replace it with "0".
    editorFor(grid, 72)->setText(QStringLiteral("typed"));
    grid.setCells(grid.cellMap()); // equal: the editors stay as they are
    QCOMPARE(editorFor(grid, 72)->text(), QStringLiteral("typed"));
    QCOMPARE(calls, 0);
}

void TestMemoryGrid::screenshot()
{
    MemoryGrid grid;
    grid.setCells({{"1", 12.5}, {"2", -3}, {"64", 1e9}});
    grid.resize(520, 640);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QImage image = grid.grab().toImage();
    // grab() returns device pixels, so the widget size is multiplied by the pixel ratio.
    QCOMPARE(image.size(), grid.size() * grid.devicePixelRatio());
    // The editors sit in four columns: their left edges take four values.
    QSet<int> columns;
    for (QLineEdit *e : grid.findChildren<QLineEdit *>())
        if (e->isVisibleTo(&grid))
            columns.insert(e->mapTo(&grid, QPoint(0, 0)).x());
    QCOMPARE(columns.size(), 4);
    // The picture is saved only when the variable names a folder; the checks above run either way.
    const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!out.isEmpty())
        image.save(out + "/memorygrid.png");
}

QTEST_MAIN(TestMemoryGrid)
#include "tst_memorygrid.moc"
