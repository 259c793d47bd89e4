// The component popover: its rows for parts and wires, the readings, the
// palettes, route handles and reset, the hide button and its placement
// beside the selection.
#include "arduino/circuit/CircuitSolution.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/WorkspaceFormat.h"

#include "WorkspaceFixture.h"
#include "WorkspacePage.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>

using namespace studio::arduino;
using kvtest::Page;
using kvtest::part;
using kvtest::wire;

namespace {

// Looks the frame up by object name, which also finds it while it is hidden, so tests can check
// that it is not visible.
QFrame *popover(Page &page)
{
    return page.workspace.findChild<QFrame *>(QStringLiteral("componentPopover"));
}

// Selects one item and waits for the popover to be filled for it.
void selectAndWait(Page &page, const QString &id)
{
    // When the wait fails, the macro returns only from this helper and the calling test goes on.
    // The wait looks at visibility alone, so the tests call it for their first selection, when no
    // popover is showing yet.
    page.select(id);
    QTRY_VERIFY_WITH_TIMEOUT(popover(page)->isVisible(), 60000);
}

QStringList popoverTexts(Page &page)
{
    // The search goes through all nesting levels and takes in hidden labels as well. On a failed
    // check the list is joined with "|" to show what the popover really contained.
    QStringList texts;
    for (QLabel *label : popover(page)->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

CircuitDocument single(const CircuitComponent &component)
{
    CircuitDocument document;
    document.physicalContacts = false;
    document.components = {component};
    return document;
}

// The wire's colour is set by hand to one that is not in the palette; wireRows relies on that when
// it expects no colour button to be checked.
CircuitDocument wiredPair(const QList<QPointF> &route = {})
{
    CircuitDocument document;
    document.physicalContacts = false;
    document.components = {part("r1", "resistor", QPointF(0, 0)), part("r2", "resistor", QPointF(300, 0))};
    CircuitWire w = wire("w1", {"r1", "b"}, {"r2", "a"});
    w.color = QColor(0xdd, 0x3c, 0x40);
    w.route = route;
    document.wires = {w};
    return document;
}

// Handles are recognised by their ItemKind tag, while data(1) holds the wire's id and data(2) the
// index of the bend. The scene returns items in stacking order, so they are sorted by index to
// match the order of the route.
QList<QGraphicsItem *> waypoints(Page &page)
{
    QList<QGraphicsItem *> handles;
    for (QGraphicsItem *item : page.view()->scene()->items(Qt::AscendingOrder))
        if (item->data(ItemKind).toString() == QLatin1String("wireWaypoint"))
            handles << item;
    std::sort(handles.begin(), handles.end(),
              [](QGraphicsItem *a, QGraphicsItem *b) { return a->data(2).toInt() < b->data(2).toInt(); });
    return handles;
}

} // namespace

// Texts, button captions and object names are compared literally, so changing one in the popover
// means changing it here too. Each test works on its own Page.
class CircuitPopoverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    // Present and absent list object names of widgets; an editor is named "parameter_" plus the
    // parameter's key. An empty hint skips the text check, so those rows say nothing about hints.
    void partRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("hint");
        QTest::newRow("board: only USB power") << "arduino-uno" << QJsonObject() << QStringList{"parameter_usbPowered"}
                                               << QStringList{"parameter_fqbn", "parameter_mcu"} << QString();
        QTest::newRow("geared stepper: shaft reading")
            << "stepper-28byj48" << QJsonObject() << QStringList{"componentPositionReading"}
            << QStringList{"parameter_stepsPerRevolution"} << "Вращение задаётся подключённым драйвером и программой.";
        QTest::newRow("nema stepper: two step rows")
            << "stepper-nema17" << QJsonObject{{"stepAngleDegrees", 1.8}}
            << QStringList{"parameter_stepsPerRevolution", "parameter_stepAngleDegrees", "componentPositionReading"}
            << QStringList{"parameter_ratedCurrent", "parameter_windingResistance"}
            << "Вращение задаётся подключённым драйвером и программой.";
        QTest::newRow("remote: controls on the part")
            << "ir-remote" << QJsonObject() << QStringList() << QStringList{"parameter_command"}
            << "Управление — на самой детали.";
        QTest::newRow("keypad: no field for the held key")
            << "keypad-4x4" << QJsonObject() << QStringList() << QStringList{"parameter_pressedKey"} << QString();
        // The counterpart of the keypad row: the same key pressedKey gets an editor here, because
        // a resistor has no keys that could be held on the part itself.
        QTest::newRow("held key without part controls gets a field")
            << "resistor" << QJsonObject{{"pressedKey", "5"}} << QStringList{"parameter_pressedKey"} << QStringList()
            << QString();
        QTest::newRow("text field") << "resistor" << QJsonObject{{"text", "Привет"}} << QStringList{"parameter_text"}
                                    << QStringList() << QString();
        // Only certain string parameters get an editor. "text" and "pressedKey" have one in the
        // rows above, while an unknown one such as "label" must not appear.
        QTest::newRow("other strings get no row") << "resistor" << QJsonObject{{"label", "x"}} << QStringList()
                                                  << QStringList{"parameter_label"} << QString();
        QTest::newRow("nothing to set") << "ground" << QJsonObject() << QStringList() << QStringList()
                                        << "Параметры не требуются";
        QTest::newRow("LED readings") << "led" << QJsonObject()
                                      << QStringList{"componentVoltageReading", "componentCurrentReading", "ledColor"}
                                      << QStringList{"componentPositionReading"}
                                      << "Показания появятся после запуска модели.";
    }
    void partRows()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, extra);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QString, hint);
        Page page;
        page.load(single(part("p1", type, QPointF(100, 100), extra)));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("p1"));
        // The name is passed on as the failure message, because a bare failed lookup would not
        // tell which widget of the list was meant.
        for (const QString &name : present)
            QVERIFY2(popover(page)->findChild<QWidget *>(name), qPrintable(name));
        for (const QString &name : absent)
            QVERIFY2(!popover(page)->findChild<QWidget *>(name), qPrintable(name));
        if (!hint.isEmpty())
            QVERIFY2(popoverTexts(page).contains(hint), qPrintable(popoverTexts(page).join(QLatin1Char('|'))));
        // The model is not running, so a position reading, where the part has one, must show the
        // dash and not a number such as 0.
        if (auto *reading = popover(page)->findChild<QLabel *>(QStringLiteral("componentPositionReading")))
            QCOMPARE(reading->text(), QStringLiteral("—"));
    }

    void textFieldCommits()
    {
        Page page;
        page.load(single(part("p1", "resistor", QPointF(100, 100), {{"pressedKey", "5"}})));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("p1"));
        auto *field = popover(page)->findChild<QLineEdit *>(QStringLiteral("parameter_pressedKey"));
        QCOMPARE(field->placeholderText(), QStringLiteral("0–9, A–D, *, #; пусто — отпущена"));
        field->setFocus();
        // Return on the untouched text "5" must not record a step, otherwise each visit to the
        // field would fill the undo stack.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        // Selecting everything makes the typed "#" replace the old "5"; without it the field would
        // hold both characters.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("#"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(page.workspace.document().component("p1")->parameters.value("pressedKey").toString(),
                 QStringLiteral("#"));
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Параметр"));
    }

    void ledReadingsFollowTheSolution()
    {
        Page page;
        page.load(single(part("l1", "led", QPointF(100, 100))));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("l1"));
        // Both labels are fetched once and read after each solution, so the popover has to update
        // them in place. Rebuilding the rows would leave these pointers dangling.
        auto *voltage = popover(page)->findChild<QLabel *>(QStringLiteral("componentVoltageReading"));
        auto *current = popover(page)->findChild<QLabel *>(QStringLiteral("componentCurrentReading"));
        QCOMPARE(voltage->text(), QStringLiteral("—"));
        CircuitSolution solution;
        solution.ok = true;
        // Voltages are keyed by "component:pin" and currents by the component's id. The LED's
        // reading is the difference between its pins: 3.2 - 1.1 = 2.1 V. The expected texts come
        // from the workspace's own format functions, so the test does not fix the number format.
        solution.voltages = {{"l1:p", 3.2}, {"l1:n", 1.1}};
        solution.currents = {{"l1", 0.012}};
        page.workspace.applySimulationState(solution);
        QCOMPARE(voltage->text(), workspace::formatVolts(2.1));
        QCOMPARE(current->text(), workspace::formatCurrent(0.012));
        // The solution still carries its old voltages, but with ok false they no longer count, and
        // the dash has to return.
        solution.ok = false;
        solution.message = QStringLiteral("x");
        page.workspace.applySimulationState(solution);
        QCOMPARE(voltage->text(), QStringLiteral("—"));
    }

    void ledPaletteShowsAndStoresTheColour()
    {
        Page page;
        page.load(single(part("l1", "led", QPointF(100, 100), {{"color", "#e44141"}})));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("l1"));
        // A button's name ends with its colour in hex without the "#", while the parameter stores
        // the colour with it: ledColor_31b968 writes "#31b968".
        auto *red = popover(page)->findChild<QToolButton *>(QStringLiteral("ledColor_e44141"));
        auto *green = popover(page)->findChild<QToolButton *>(QStringLiteral("ledColor_31b968"));
        QVERIFY(red && green);
        QVERIFY(red->isChecked());
        QCOMPARE(red->accessibleName(), QStringLiteral("Красный"));
        QCOMPARE(popover(page)->findChild<QWidget *>(QStringLiteral("ledColor"))->findChildren<QToolButton *>().size(),
                 8);
        QTest::mouseClick(green, Qt::LeftButton);
        QCOMPARE(page.workspace.document().component("l1")->parameters.value("color").toString(),
                 QStringLiteral("#31b968"));
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Цвет светодиода"));
        // The check mark has to follow the stored colour. The same two button pointers are used
        // before and after, so the palette must survive the change.
        QVERIFY(green->isChecked());
        QVERIFY(!red->isChecked());
    }

    void wireRows()
    {
        Page page;
        // Three bends give three handles, numbered 0 to 2 in the order of the route.
        page.load(wiredPair({{100, 60}, {200, 60}, {200, 0}}));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("w1"));
        // The title uses the pins' displayed names: w1 goes from pin b of r1, shown as 2, to pin a
        // of r2, shown as 1.
        QVERIFY2(popoverTexts(page).contains(QStringLiteral("Провод: 2 → 1")),
                 qPrintable(popoverTexts(page).join(QLatin1Char('|'))));
        const auto buttons =
            popover(page)->findChild<QWidget *>(QStringLiteral("wireColor"))->findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 8);
        // The wire's colour matches none of the eight, so nothing may look chosen.
        QVERIFY(std::none_of(buttons.begin(), buttons.end(), [](QToolButton *b) { return b->isChecked(); }));
        const QList<QGraphicsItem *> handles = waypoints(page);
        QCOMPARE(handles.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(handles.at(i)->data(1).toString(), QStringLiteral("w1"));
            QCOMPARE(handles.at(i)->data(2).toInt(), i);
        }
        QTest::mouseClick(popover(page)->findChild<QToolButton *>(QStringLiteral("wireColor_2687dc")), Qt::LeftButton);
        QCOMPARE(page.workspace.document().wires.first().color, QColor(0x26, 0x87, 0xdc));
        // Choosing a colour by hand also has to clear the automatic flag, so that the wire counts
        // as coloured by the user.
        QVERIFY(!page.workspace.document().wires.first().automaticColor);
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Цвет провода"));
        page.select(QStringLiteral("r1"));
        // The handles belong to the selected wire and must go when something else is selected.
        // They need not be gone when select returns, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(waypoints(page).isEmpty(), 60000);
    }

    void routeReset_data()
    {
        QTest::addColumn<QList<QPointF>>("route");
        QTest::newRow("with bend points") << QList<QPointF>{{100, 60}, {200, 60}};
        QTest::newRow("already straight") << QList<QPointF>{};
    }
    void routeReset()
    {
        QFETCH(QList<QPointF>, route);
        Page page;
        page.load(wiredPair(route));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("w1"));
        QPushButton *reset = nullptr;
        // The button is found by its caption, so a changed text makes the QVERIFY below fail
        // before the null pointer is used.
        for (QPushButton *button : popover(page)->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Сбросить маршрут"))
                reset = button;
        QVERIFY(reset);
        reset->click();
        QVERIFY(page.workspace.document().wires.first().route.isEmpty());
        // A reset of a wire without bends changes nothing and must not record a step.
        QCOMPARE(page.workspace.undoStack()->count(), route.isEmpty() ? 0 : 1);
        if (!route.isEmpty())
            QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Маршрут провода"));
    }

    void waypointDrag_data()
    {
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<QPointF>("expected");
        // (100, 60) plus (28, 33) is (128, 93), which snaps to (130, 90). Unlike a dragged
        // segment, a bend moves in both directions.
        QTest::newRow("moved to the grid") << QPointF(28, 33) << QPointF(130, 90);
        QTest::newRow("pressed without moving") << QPointF(0, 0) << QPointF(100, 60);
    }
    void waypointDrag()
    {
        QFETCH(QPointF, shift);
        QFETCH(QPointF, expected);
        Page page;
        page.load(wiredPair({{100, 60}, {200, 60}}));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("w1"));
        // The drag has to start on a handle. Before the handles are there, the same press would
        // hit the bare wire and test the segment drag instead.
        QTRY_COMPARE_WITH_TIMEOUT(waypoints(page).size(), 2, 60000);
        page.drag(QPointF(100, 60), QPointF(100, 60) + shift);
        const QList<QPointF> route = page.workspace.document().wires.first().route;
        // Only the grabbed bend moves; the second one keeps its place and its order in the route.
        QCOMPARE(route, (QList<QPointF>{expected, {200, 60}}));
        const bool moved = expected != QPointF(100, 60);
        QCOMPARE(page.workspace.undoStack()->count(), moved ? 1 : 0);
        // Moving a bend by its handle shares its undo text with moving a part, whereas dragging a
        // segment is recorded as a change of route.
        if (moved)
            QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Перемещение"));
    }

    void hideButtonKeepsTheRows()
    {
        Page page;
        page.load(single(part("r1", "resistor", QPointF(100, 100))));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("r1"));
        // The editor's pointer is kept to compare it at the end. Finding the same widget again
        // shows that hiding the popover did not tear down its rows.
        QWidget *box = popover(page)->findChild<QDoubleSpinBox *>(QStringLiteral("parameter_resistance"));
        QToolButton *hide = nullptr;
        for (QToolButton *button : popover(page)->findChildren<QToolButton *>())
            if (button->text() == QStringLiteral("×"))
                hide = button;
        QVERIFY(hide);
        QTest::mouseClick(hide, Qt::LeftButton);
        QVERIFY(!popover(page)->isVisible());
        PartItem *item = page.item<PartItem>(QStringLiteral("r1"));
        const QPointF body = item->mapToScene(item->outline.boundingRect().center());
        // The hide button closes the popover only for now: a click on the part itself has to bring
        // it back.
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(body));
        QTRY_VERIFY_WITH_TIMEOUT(popover(page)->isVisible(), 60000);
        QCOMPARE(popover(page)->findChild<QDoubleSpinBox *>(QStringLiteral("parameter_resistance")), box);
    }

    void junctionAloneHidesThePopover()
    {
        Page page;
        CircuitDocument document = wiredPair();
        CircuitComponent j;
        j.id = QStringLiteral("j1");
        j.type = QStringLiteral("wire-junction");
        j.position = QPointF(150, 100);
        document.components.append(j);
        page.load(document);
        page.showCircuit();
        // The popover is shown for r1 first, so the check below sees it disappear. With the
        // junction selected from the start, the test would pass even if nothing were ever hidden.
        selectAndWait(page, QStringLiteral("r1"));
        page.select(QStringLiteral("j1"));
        QTRY_VERIFY_WITH_TIMEOUT(!popover(page)->isVisible(), 60000);
    }

    void controlMovesThePopoverEditor()
    {
        Page page;
        page.load(single(part("p1", "potentiometer", QPointF(100, 100), {{"position", 0.0}})));
        page.showCircuit();
        selectAndWait(page, QStringLiteral("p1"));
        auto *box = popover(page)->findChild<QDoubleSpinBox *>(QStringLiteral("parameter_position"));
        QVERIFY(box);
        QCOMPARE(box->value(), 0.0);
        PartItem *item = page.item<PartItem>(QStringLiteral("p1"));
        QVERIFY(!item->controls.isEmpty());
        const QRectF knob = item->controls.first().rect;
        // The press lands right of the knob's centre by 0.4 of its width, still inside the
        // rectangle, whose edge is at 0.5. The position starts at 0, so any value above it comes
        // from this press.
        const QPoint at = page.at(item->mapToScene(knob.center() + QPointF(knob.width() * 0.4, 0)));
        QTest::mousePress(page.viewport(), Qt::LeftButton, {}, at);
        const double stored = page.workspace.document().component("p1")->parameters.value("position").toDouble();
        QVERIFY(stored > 0);
        // The document stores a fraction and the editor shows percent, so 0.25 would appear as 25.
        // The box is read while the button is still down: it has to follow the knob during the
        // gesture, not just after the release.
        QVERIFY2(std::abs(box->value() - stored * 100) < 1e-4, qPrintable(QString::number(box->value())));
        QTest::mouseRelease(page.viewport(), Qt::LeftButton, {}, at);
        // The press already changed the value, but the whole gesture counts as one step after the
        // release.
        QCOMPARE(page.workspace.undoStack()->count(), 1);
    }

    void placementBesideTheSelection_data()
    {
        QTest::addColumn<bool>("atTop");
        QTest::newRow("room above") << false;
        QTest::newRow("at the top of the view") << true;
    }
    void placementBesideTheSelection()
    {
        QFETCH(bool, atTop);
        Page page;
        page.load(single(part("r1", "resistor", QPointF(0, 0))));
        page.showCircuit();
        PartItem *item = page.item<PartItem>(QStringLiteral("r1"));
        const QRectF bounds = item->sceneBoundingRect();
        const double half = page.viewport()->height() / 2.0;
        // For the second row the view's centre is put so that its top edge lies 20 units above the
        // part. With a half height of 300 and the part's top at 0, the centre is at 280 and the
        // edge at 280 - 300 = -20, which leaves no room for the popover above.
        page.view()->centerOn(bounds.center().x(), atTop ? bounds.top() + half - 20 : bounds.center().y());
        // The view is positioned before the selection, so the popover is placed for the final view
        // and nothing scrolls afterwards.
        selectAndWait(page, QStringLiteral("r1"));
        // The part's bounds are converted to viewport coordinates, the same system in which the
        // popover's geometry is compared with them.
        const QRect partRect = page.view()->mapFromScene(bounds).boundingRect();
        const QRect placed = popover(page)->geometry();
        QVERIFY(placed.width() >= 260 && placed.width() <= 340);
        QVERIFY(!placed.intersects(partRect));
        // Above the part is the preferred place. Where that does not fit, the popover goes to
        // either side, and in neither case may it cover the part.
        if (!atTop)
            QVERIFY2(placed.bottom() < partRect.top(),
                     qPrintable(QStringLiteral("%1 %2").arg(placed.bottom()).arg(partRect.top())));
        else
            QVERIFY2(placed.left() > partRect.right() || placed.right() < partRect.left(),
                     qPrintable(QStringLiteral("%1 %2").arg(placed.left()).arg(partRect.right())));
    }

    void placementWhenThePartFillsTheView()
    {
        Page page;
        page.load(single(part("bb", "breadboard-full", QPointF(0, 0))));
        page.showCircuit();
        PartItem *item = page.item<PartItem>(QStringLiteral("bb"));
        // At four times the zoom and centred, the board covers the view, so every place beside it
        // falls outside the viewport.
        page.view()->scale(4, 4);
        page.view()->centerOn(item->sceneBoundingRect().center());
        selectAndWait(page, QStringLiteral("bb"));
        // No free place: the first candidate, kept inside the viewport.
        const QRect placed = popover(page)->geometry();
        QCOMPARE(placed.top(), 6);
        // QRect::right() is left + width - 1, so a value below the viewport's width less 5 leaves
        // at least 5 free pixel columns on the right. On the left and at the top the margin is 6.
        QVERIFY(placed.left() >= 6 && placed.right() < page.viewport()->width() - 5);
    }
};

QTEST_MAIN(CircuitPopoverTest)
#include "tst_circuitpopover.moc"
