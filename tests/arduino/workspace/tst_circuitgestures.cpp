// Pointer gestures on the circuit view: segment drags, wire-end
// reconnection, bend insertion, the rotation handle, part controls and
// part moves, all through real mouse events on the view's viewport.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitWorkspace.h"

#include "WorkspaceFixture.h"
#include "WorkspacePage.h"

#include <QAction>
#include <QJsonArray>
#include <QLineF>
#include <QUndoStack>

#include <cmath>

using namespace studio::arduino;
using kvtest::Page;
using kvtest::part;
using kvtest::wire;

namespace {

// Other fields keep their defaults. The tests use a junction's position directly as the scene
// point of its pin "j"; wireEndLeavingAJunctionRemovesIt, for instance, presses at (150, 100), the
// position it gave j1.
CircuitComponent junction(const QString &id, QPointF at)
{
    CircuitComponent c;
    c.id = id;
    c.type = QStringLiteral("wire-junction");
    c.position = at;
    return c;
}

// A wire between two junctions, so the ends lie exactly where the table says.
CircuitDocument routedWire(QPointF from, QPointF to, const QList<QPointF> &route)
{
    // The ids j1, j2 and w1 are fixed because the tests look parts up by them. With w1 as the only
    // wire, wires.first() is the wire under test.
    CircuitDocument document;
    document.physicalContacts = false;
    document.components = {junction("j1", from), junction("j2", to)};
    CircuitWire w = wire("w1", {"j1", "j"}, {"j2", "j"});
    w.route = route;
    document.wires = {w};
    return document;
}

// Four resistors in a square; w1 joins r1 to r2.
CircuitDocument fourResistors()
{
    // The direction of w1 matters: its from end is r1:b and its to end is r2:a, which the wire-end
    // tests rely on when they grab the to end and compare from. Nothing is joined to r3 and r4, so
    // their pins are free targets.
    CircuitDocument document;
    document.physicalContacts = false;
    document.components = {part("r1", "resistor", QPointF(0, 0)), part("r2", "resistor", QPointF(300, 0)),
                           part("r3", "resistor", QPointF(0, 200)), part("r4", "resistor", QPointF(300, 200))};
    document.wires = {wire("w1", {"r1", "b"}, {"r2", "a"})};
    return document;
}

// The centre is taken in item coordinates and then mapped to the scene, so it takes in the part's
// present position and rotation. Calling it again after a gesture gives the new centre.
QPointF outlineCentre(PartItem *item)
{
    return item->mapToScene(item->outline.boundingRect().center());
}

// Scene y grows downwards, so a positive angle turns clockwise on the screen. With the pivot at
// (0, 0), the point (0, -10) turned by 90 degrees gives x = 10 and y = 0: what was on top is now
// on the right.
QPointF rotatedAbout(QPointF point, QPointF pivot, double degrees)
{
    const double r = degrees * M_PI / 180;
    const QPointF d = point - pivot;
    return pivot + QPointF(d.x() * std::cos(r) - d.y() * std::sin(r), d.x() * std::sin(r) + d.y() * std::cos(r));
}

} // namespace

// Each test builds its own Page, so documents, selections and undo stacks do not leak from one
// test or data row to the next. The only setting they share is the artwork folder.
class CircuitGesturesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so the artwork folder is set before any page
    // draws a part. Grab points come from part outlines and control rectangles, which is why the
    // lookup must not depend on the machine.
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    // Each row gives the wire's far end (the near one is at (0, 0)), its bends, the pressed point,
    // the mouse shift and the bends expected afterwards. An expected list equal to the route means
    // that nothing may change.
    void segmentDrag_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QList<QPointF>>("route");
        QTest::addColumn<QPointF>("grab");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<QList<QPointF>>("expected");
        // The only segment joins both fixed ends, so it can move only by gaining two corners. The
        // mouse ends at y = 33, which snaps to 30 on the grid of 10, giving (0, 30) and (300, 30).
        QTest::newRow("straight wire gets a jog") << QPointF(300, 0) << QList<QPointF>{} << QPointF(150, 0)
                                                  << QPointF(0, 33) << QList<QPointF>{{0, 30}, {300, 30}};
        // A horizontal segment moves only up or down: 100 - 27 = 73 snaps to 70, and the sideways
        // 12 is dropped. Both corners already exist, so they move and none is added.
        QTest::newRow("both corners follow a middle segment")
            << QPointF(300, 0) << QList<QPointF>{{0, 100}, {300, 100}} << QPointF(150, 100) << QPointF(12, -27)
            << QList<QPointF>{{0, 70}, {300, 70}};
        // The same rule turned by 90 degrees: 150 + 41 = 191 snaps to 190, and the 5 along the
        // segment is dropped.
        QTest::newRow("vertical segment moves sideways")
            << QPointF(300, 200) << QList<QPointF>{{150, 0}, {150, 200}} << QPointF(150, 100) << QPointF(41, 5)
            << QList<QPointF>{{190, 0}, {190, 200}};
        // The grabbed piece runs from (100, 0) to (300, 0), and the piece before it lies on the
        // same line. Moving the shared corner would slant that neighbour, so (100, 0) stays and a
        // new corner (100, 30) is put after it. The fixed end at the right gets its corner (300,
        // 30).
        QTest::newRow("collinear neighbour gets a jog")
            << QPointF(300, 0) << QList<QPointF>{{100, 0}} << QPointF(200, 0) << QPointF(0, 30)
            << QList<QPointF>{{100, 0}, {100, 30}, {300, 30}};
        // Four units are too short to count as a drag, so the press and release must leave both
        // the route and the undo stack alone.
        QTest::newRow("within the drag distance nothing moves")
            << QPointF(300, 0) << QList<QPointF>{} << QPointF(150, 0) << QPointF(0, 4) << QList<QPointF>{};
    }
    void segmentDrag()
    {
        QFETCH(QPointF, to);
        QFETCH(QList<QPointF>, route);
        QFETCH(QPointF, grab);
        QFETCH(QPointF, shift);
        QFETCH(QList<QPointF>, expected);
        Page page;
        page.load(routedWire(QPointF(0, 0), to, route));
        page.showCircuit();
        page.drag(grab, grab + shift);
        const CircuitDocument after = page.workspace.document();
        QCOMPARE(after.wires.first().route, expected);
        // The wire's ends are parts that could be moved themselves, so a press taken by a junction
        // instead of the segment would show up here.
        QCOMPARE(after.component("j1")->position, QPointF(0, 0));
        QCOMPARE(after.component("j2")->position, to);
        // The whole drag makes one undo step, however many mouse moves it took. A drag without
        // effect makes none, otherwise undo would seem to do nothing.
        QCOMPARE(page.workspace.undoStack()->count(), expected == route ? 0 : 1);
        if (expected != route)
            QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Маршрут провода"));
    }

    // The target is written as "component:pin", and an empty string stands for a drop on a free
    // place. A refused drop has to leave the old end r2:a and no undo step.
    void wireEndDrop_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QString>("expectedTo");
        QTest::addColumn<int>("undoSteps");
        QTest::newRow("onto another pin") << "r3:a" << false << "r3:a" << 1;
        QTest::newRow("onto nothing springs back") << "" << false << "r2:a" << 0;
        // Accepting this drop would join r1:b to itself.
        QTest::newRow("onto its own other end") << "r1:b" << false << "r2:a" << 0;
        // With joined set, w2 already connects r3:a and r1:b. Moving the end of w1 to r3:a would
        // make a second wire between the same two pins, so the drop is refused.
        QTest::newRow("onto a pin already joined to the other end") << "r3:a" << true << "r2:a" << 0;
    }
    void wireEndDrop()
    {
        QFETCH(QString, target);
        QFETCH(bool, joined);
        QFETCH(QString, expectedTo);
        QFETCH(int, undoSteps);
        Page page;
        CircuitDocument document = fourResistors();
        if (joined)
            document.wires.append(wire("w2", {"r3", "a"}, {"r1", "b"}));
        page.load(document);
        page.showCircuit();
        page.select(QStringLiteral("w1"));
        // Pin positions are read from the document as the workspace holds it, so the test needs no
        // pin offsets of its own. The copy also serves as the state to compare with after the
        // drop.
        const CircuitDocument loaded = page.workspace.document();
        const QPointF end = loaded.pinPosition({"r2", "a"});
        const QStringList ref = target.split(QLatin1Char(':'));
        // Splitting an empty target gives a list with one empty entry, so ref.at(1) may be read
        // only in the branch for a non-empty target. The point (520, 330) lies to the right of and
        // below all four part positions.
        const QPointF drop = target.isEmpty() ? QPointF(520, 330) : loaded.pinPosition({ref.at(0), ref.at(1)});
        page.drag(end, drop);
        const CircuitDocument after = page.workspace.document();
        // The wire is looked up by its id because the joined row has two wires. The reference
        // points into after, so after must stay alive and unchanged while moved is in use.
        const CircuitWire &moved = *std::find_if(after.wires.begin(), after.wires.end(),
                                                 [](const CircuitWire &w) { return w.id == QLatin1String("w1"); });
        QCOMPARE(moved.to.component + QLatin1Char(':') + moved.to.pin, expectedTo);
        QCOMPARE(moved.from, (PinRef{"r1", "b"}));
        // Neither a drop on a pin nor a drop on a free place may leave a junction behind; only a
        // drop on another wire adds one, as wireEndOntoAnotherWireSplitsIt checks.
        QCOMPARE(after.components.size(), loaded.components.size());
        QCOMPARE(page.workspace.undoStack()->count(), undoSteps);
        if (undoSteps)
            QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Переподключение провода"));
        // The wire item is drawn from the document again after the drop.
        WireItem *item = page.item<WireItem>(QStringLiteral("w1"));
        QVERIFY(item);
        // currentPosition() is the last point of the path, here the to end. In the refused rows it
        // must be back at r2:a, not where the mouse let go.
        QCOMPARE(item->path().currentPosition(), after.pinPosition(moved.to));
    }

    void wireEndOntoAnotherWireSplitsIt()
    {
        Page page;
        CircuitDocument document = fourResistors();
        document.wires.append(wire("w2", {"r3", "b"}, {"r4", "a"}));
        page.load(document);
        page.showCircuit();
        page.select(QStringLiteral("w1"));
        const CircuitDocument loaded = page.workspace.document();
        // w2 has no bends, so the middle between its two pins is taken as a point on the wire,
        // away from both pins.
        const QPointF middle = (loaded.pinPosition({"r3", "b"}) + loaded.pinPosition({"r4", "a"})) / 2;
        page.drag(loaded.pinPosition({"r2", "a"}), middle);
        const CircuitDocument after = page.workspace.document();
        // Four resistors and the new junction make five parts. The three wires are w1 and the two
        // halves of w2.
        QCOMPARE(after.components.size(), 5);
        QCOMPARE(after.components.last().type, QStringLiteral("wire-junction"));
        QCOMPARE(after.wires.size(), 3);
        // The workspace picks the junction's id, so it is read from the last component instead of
        // being spelled out. w1 keeps its place at the front of the list.
        QCOMPARE(after.wires.first().to, (PinRef{after.components.last().id, "j"}));
        QCOMPARE(page.workspace.undoStack()->count(), 1);
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Переподключение провода"));
        // Adding the junction, splitting w2 and moving the end of w1 form one step. Comparing the
        // whole document after a single undo would catch a leftover junction or a half of w2.
        page.workspace.undoStack()->undo();
        QCOMPARE(page.workspace.document(), loaded);
    }

    void wireEndLeavingAJunctionRemovesIt()
    {
        Page page;
        CircuitDocument document = fourResistors();
        document.components.append(junction("j1", QPointF(150, 100)));
        // This replaces the wire from fourResistors(), so w1 is the only wire at j1 and the
        // junction has none left once that end moves away.
        document.wires = {wire("w1", {"r1", "b"}, {"j1", "j"})};
        page.load(document);
        page.showCircuit();
        page.select(QStringLiteral("w1"));
        const CircuitDocument loaded = page.workspace.document();
        page.drag(QPointF(150, 100), loaded.pinPosition({"r4", "a"}));
        const CircuitDocument after = page.workspace.document();
        QVERIFY(!after.component("j1"));
        QCOMPARE(after.wires.first().to, (PinRef{"r4", "a"}));
        // The junction goes in the same step as the reconnection, so one undo has to bring it back
        // as well. Otherwise the restored wire would refer to a part that does not exist.
        QCOMPARE(page.workspace.undoStack()->count(), 1);
        page.workspace.undoStack()->undo();
        QVERIFY(page.workspace.document().component("j1"));
    }

    void clickOnWireEndStartsANewWire()
    {
        Page page;
        page.load(fourResistors());
        page.showCircuit();
        page.select(QStringLiteral("w1"));
        const CircuitDocument loaded = page.workspace.document();
        // Press and release at one point must not count as moving the end of w1, although a drag
        // from here would reconnect it. The click starts a new wire from r2:a, and the document
        // stays as it was until the second click ends that wire on a contact.
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r2", "a"})));
        QCOMPARE(page.status(),
                 QStringLiteral("Веди провод мышью. Щелчок — поворот, контакт — завершение, Esc — отмена"));
        QCOMPARE(page.workspace.document(), loaded);
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r4", "b"})));
        // The new wire need not be in the document when mouseClick returns. The macro keeps
        // running the event loop until the count is 2, or fails after 60 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(page.workspace.document().wires.size(), 2, 60000);
        QCOMPARE(page.workspace.document().wires.last().from, (PinRef{"r2", "a"}));
        QCOMPARE(page.workspace.document().wires.last().to, (PinRef{"r4", "b"}));
    }

    void hoveredPinHighlightsItsNet()
    {
        Page page;
        page.load(fourResistors());
        page.showCircuit();
        const CircuitDocument loaded = page.workspace.document();
        // Looks the pin up anew on each call, so no check depends on a stored pointer. An unknown
        // name gives nullptr, which the checks below would dereference, so the names must exist on
        // the part.
        auto pin = [&](const QString &part, const QString &name) -> PinItem * {
            for (PinItem *p : page.item<PartItem>(part)->pins())
                if (p->ref().pin == name)
                    return p;
            return nullptr;
        };
        // w1 puts r1:b and r2:a in one net, so hovering over the first has to light both. r3:a
        // belongs to no wire and stays dark.
        QTest::mouseMove(page.viewport(), page.at(loaded.pinPosition({"r1", "b"})));
        QVERIFY(pin("r2", "a")->isHighlighted());
        QVERIFY(pin("r1", "b")->isHighlighted());
        QVERIFY(!pin("r3", "a")->isHighlighted());
        // Three separate states are told apart here: highlighting follows the mouse, connection
        // follows the wires in the document, and hovering alone does not make a pin active.
        QVERIFY(!pin("r1", "b")->isActive());
        QVERIFY(pin("r1", "b")->isConnected());
        QVERIFY(!pin("r3", "a")->isConnected());
        QTest::mouseMove(page.viewport(), page.at(QPointF(150, 300)));
        QVERIFY(!pin("r2", "a")->isHighlighted());
    }

    void drawingTakesOverTheView()
    {
        Page page;
        page.load(fourResistors());
        page.showCircuit();
        const CircuitDocument loaded = page.workspace.document();
        const QPoint start = page.at(loaded.pinPosition({"r3", "b"}));
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, start);
        // While a wire is drawn the view must not start a rubber band, as that would take the
        // mouse movements. The cross cursor shows the mode, and both settings have to be put back
        // when drawing ends.
        QCOMPARE(page.view()->dragMode(), QGraphicsView::NoDrag);
        QCOMPARE(page.viewport()->cursor().shape(), Qt::CrossCursor);
        // The start pin again changes nothing.
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, start);
        // Work put off to the event loop gets its chance to run first, so a wire added late would
        // still be noticed by the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(page.workspace.document(), loaded);
        // The second click on the start pin neither finishes the wire nor ends drawing, so the
        // view is still in its drawing mode.
        QCOMPARE(page.view()->dragMode(), QGraphicsView::NoDrag);
        QTest::mousePress(page.viewport(), Qt::RightButton, {}, page.at(QPointF(150, 300)));
        QTest::mouseRelease(page.viewport(), Qt::RightButton, {}, page.at(QPointF(150, 300)));
        QCOMPARE(page.status(), QStringLiteral("Рисование провода отменено"));
        // A right click on a free place cancels the wire. The drag mode and the cursor must both
        // return, otherwise rubber-band selection would stay off after a cancelled wire.
        QCOMPARE(page.view()->dragMode(), QGraphicsView::RubberBandDrag);
        QCOMPARE(page.viewport()->cursor().shape(), Qt::ArrowCursor);
        QCoreApplication::processEvents();
        QCOMPARE(page.workspace.document(), loaded);
    }

    void repeatedGridPointAddsOneBend()
    {
        Page page;
        page.load(fourResistors());
        page.showCircuit();
        const CircuitDocument loaded = page.workspace.document();
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r3", "b"})));
        // Clicks snap to the grid of 10. The first two both become (120, 100), and the repeat is
        // dropped. After (160, 100) the last click gives (120, 100) again, and this one is kept
        // because it differs from the bend just before it. Three bends remain from four clicks.
        for (QPointF p : {QPointF(121, 101), QPointF(119, 98), QPointF(160, 100), QPointF(121, 101)})
            QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(p));
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r4", "a"})));
        QTRY_COMPARE_WITH_TIMEOUT(page.workspace.document().wires.size(), 2, 60000);
        QCOMPARE(page.workspace.document().wires.last().route, (QList<QPointF>{{120, 100}, {160, 100}, {120, 100}}));
    }

    void escapeCancelsAWireEdit()
    {
        Page page;
        page.load(routedWire(QPointF(0, 0), QPointF(300, 0), {}));
        page.showCircuit();
        QTest::mousePress(page.viewport(), Qt::LeftButton, {}, page.at(QPointF(150, 0)));
        // The moves go to y = 10, 35 and 60, well past the 4 units that segmentDrag treats as no
        // drag, so an edit is under way when Escape arrives.
        for (int y = 10; y <= 60; y += 25)
            QTest::mouseMove(page.viewport(), page.at(QPointF(150, y)));
        QTest::keyClick(page.viewport(), Qt::Key_Escape);
        // The button is still down when Escape is pressed, so a release always follows. It must
        // not store the edit that was just cancelled.
        QTest::mouseRelease(page.viewport(), Qt::LeftButton, {}, page.at(QPointF(150, 60)));
        QVERIFY(page.workspace.document().wires.first().route.isEmpty());
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        // A straight wire along y = 0 has a bounding box of height 0. Any other height would mean
        // that the preview is still drawn although the document was left alone.
        QCOMPARE(page.item<WireItem>(QStringLiteral("w1"))->path().boundingRect().height(), 0.0);
    }

    // The inserted value serves twice: as the number of bends added and as the number of undo
    // steps expected.
    void doubleClickInsertsBendPoint_data()
    {
        QTest::addColumn<QList<QPointF>>("route");
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<int>("inserted");
        // The click is 3 units off the wire, and x = 175 lies between two grid points. A snapped
        // bend would be at 170 or 180, 5 units away, and fail the check for less than 1 unit.
        QTest::newRow("on a segment") << QList<QPointF>{} << QPointF(175, 3) << 1;
        // A second bend at the same place would give a segment of zero length, so a double click
        // on a corner adds nothing.
        QTest::newRow("on an existing corner") << QList<QPointF>{{150, 0}} << QPointF(150, 0) << 0;
    }
    void doubleClickInsertsBendPoint()
    {
        QFETCH(QList<QPointF>, route);
        QFETCH(QPointF, click);
        QFETCH(int, inserted);
        Page page;
        page.load(routedWire(QPointF(0, 0), QPointF(300, 0), route));
        page.showCircuit();
        QTest::mouseDClick(page.viewport(), Qt::LeftButton, {}, page.at(click));
        const QList<QPointF> after = page.workspace.document().wires.first().route;
        QCOMPARE(after.size(), route.size() + inserted);
        QCOMPARE(page.workspace.undoStack()->count(), inserted);
        if (inserted) {
            // The projection onto the segment, not a grid point.
            QCOMPARE(after.first().y(), 0.0);
            // Mouse events carry whole viewport pixels, so the clicked x can come back slightly
            // changed; hence a tolerance instead of an exact comparison.
            QVERIFY2(std::abs(after.first().x() - click.x()) < 1, qPrintable(QString::number(after.first().x())));
            QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Маршрут провода"));
        }
    }

    // The mouse turns by turn degrees around the part, and expected is the stored rotation. With
    // Control, 60 goes to the nearest multiple of 45, which is 45; with Shift, to the nearest
    // multiple of 90, which is 90. Without modifiers, -60 is stored as -60 + 360 = 300.
    void rotationHandleTurnsAboutTheOutline_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("expected");
        QTest::newRow("free") << int(Qt::NoModifier) << 60.0 << 60.0;
        QTest::newRow("control steps 45") << int(Qt::ControlModifier) << 60.0 << 45.0;
        QTest::newRow("shift steps 90") << int(Qt::ShiftModifier) << 60.0 << 90.0;
        QTest::newRow("backwards wraps") << int(Qt::NoModifier) << -60.0 << 300.0;
        QTest::newRow("back to the start") << int(Qt::NoModifier) << 0.0 << 0.0;
    }
    void rotationHandleTurnsAboutTheOutline()
    {
        QFETCH(int, modifiers);
        QFETCH(double, turn);
        QFETCH(double, expected);
        Page page;
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part("s1", "switch", QPointF(100, 100))};
        page.load(document);
        page.showCircuit();
        page.select(QStringLiteral("s1"));
        QGraphicsItem *handle = nullptr;
        // The handle need not exist right after the selection, so the scene is searched until an
        // item with this tag turns up. The lambda's result is also assigned to handle, which is
        // used further down.
        QTRY_VERIFY_WITH_TIMEOUT((handle = [&]() -> QGraphicsItem * {
                                     for (QGraphicsItem *item : page.view()->scene()->items())
                                         if (item->data(ItemKind).toString() == QLatin1String("circuitRotationHandle"))
                                             return item;
                                     return nullptr;
                                 }()),
                                 60000);
        PartItem *item = page.item<PartItem>(QStringLiteral("s1"));
        const QPointF pivot = outlineCentre(item);
        // The handle's position goes to a viewport pixel and back, so grab is the scene point that
        // the press really hits. Without this, the rounding would add a small angle between the
        // press and the computed path.
        const QPointF grab = page.view()->mapToScene(page.at(handle->scenePos()));
        const auto mods = Qt::KeyboardModifiers(modifiers);
        QTest::mousePress(page.viewport(), Qt::LeftButton, mods, page.at(grab));
        // The mouse follows the arc in three equal parts, for a turn of 60 at 20, 40 and 60
        // degrees. The modifiers go along with every event, as the snapping depends on them.
        for (int i = 1; i <= 3; ++i)
            page.move(rotatedAbout(grab, pivot, turn * i / 3), mods);
        QTest::mouseRelease(page.viewport(), Qt::LeftButton, mods, page.at(rotatedAbout(grab, pivot, turn)));
        const double rotation = page.workspace.document().component("s1")->rotation;
        QVERIFY2(std::abs(rotation - expected) < 1.5, qPrintable(QString::number(rotation)));
        // The stored angle is kept from 0 up to, but not including, 360. In the row that returns
        // to the start, a value such as 359.9 would pass here but fail the comparison with 0
        // above.
        QVERIFY(rotation >= 0 && rotation < 360);
        // The part has to turn in place. A turn about any other point would shift the centre of
        // the outline, so the position must be corrected together with the angle.
        const QPointF after = outlineCentre(item);
        QVERIFY2(QLineF(after, pivot).length() < 0.01,
                 qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
        QCOMPARE(page.workspace.undoStack()->count(), expected == 0 ? 0 : 1);
        if (expected != 0)
            QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Поворот"));
    }

    // Control is an index into the part's controls list, and key names the parameter it changes.
    // Boolean parameters are compared as the strings "true" and "false".
    void partControlGesture_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("whilePressed");
        QTest::addColumn<QString>("afterRelease");
        QTest::addColumn<int>("undoSteps");
        QTest::newRow("push button springs back") << "button" << 0 << "closed"
                                                  << "true"
                                                  << "false" << 0;
        QTest::newRow("switch stays") << "switch" << 0 << "closed"
                                      << "true"
                                      << "true" << 1;
        QTest::newRow("meter mode") << "multimeter" << 1 << "mode"
                                    << "current"
                                    << "current" << 1;
    }
    void partControlGesture()
    {
        QFETCH(QString, type);
        QFETCH(int, control);
        QFETCH(QString, key);
        QFETCH(QString, whilePressed);
        QFETCH(QString, afterRelease);
        QFETCH(int, undoSteps);
        Page page;
        CircuitDocument document;
        document.physicalContacts = false;
        // r1 is there only to be selected first. The press on the control of c1 then has to move
        // the selection to c1, which the selectedItems check would not show if c1 had been
        // selected already.
        document.components = {part("c1", type, QPointF(100, 60)), part("r1", "resistor", QPointF(0, 300))};
        page.load(document);
        page.showCircuit();
        page.select(QStringLiteral("r1"));
        PartItem *item = page.item<PartItem>(QStringLiteral("c1"));
        // The controls come from the part's drawing, so a missing one fails here instead of
        // reading past the end of the list below.
        QVERIFY(item && item->controls.size() > control);
        const QPoint at = page.at(item->mapToScene(item->controls.at(control).rect.center()));
        // Reads the document afresh on each call, so the same lambda shows the value during the
        // press and after the release.
        auto value = [&] {
            return page.workspace.document().component("c1")->parameters.value(key).toVariant().toString();
        };
        QTest::mousePress(page.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(value(), whilePressed);
        QCOMPARE(page.view()->scene()->selectedItems(), QList<QGraphicsItem *>{item});
        // The parameter has changed by now, but the undo step waits for the release. That is how a
        // push button, whose value goes from true back to false, leaves no step at all.
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        QTest::mouseRelease(page.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(value(), afterRelease);
        QCOMPARE(page.workspace.undoStack()->count(), undoSteps);
        if (undoSteps)
            QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Управление компонентом"));
        // No model is running in this test, so a reading taken in the old mode no longer fits and
        // is marked invalid. The next test covers the same control during a run.
        if (type == QLatin1String("multimeter"))
            QVERIFY(item->liveState.value(QLatin1String("_measurementInvalid")).toBool());
    }

    void meterModeDuringARunKeepsItsReading()
    {
        Page page;
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part("m1", "multimeter", QPointF(100, 60))};
        page.load(document);
        page.showCircuit();
        page.workspace.findChild<QAction *>(QStringLiteral("circuitSimulate"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(page.status(), QStringLiteral("Модель схемы работает"), 60000);
        PartItem *item = page.item<PartItem>(QStringLiteral("m1"));
        // The flag is remembered, not assumed, because the check below is about the mode change
        // leaving it alone, whatever the run had set.
        const bool before = item->liveState.value(QLatin1String("_measurementInvalid")).toBool();
        const QPoint at = page.at(item->mapToScene(item->controls.at(1).rect.center()));
        QTest::mousePress(page.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(page.workspace.document().component("m1")->parameters.value("mode").toString(),
                 QStringLiteral("current"));
        QCOMPARE(item->liveState.value(QLatin1String("_measurementInvalid")).toBool(), before);
        QTest::mouseRelease(page.viewport(), Qt::LeftButton, {}, at);
        // The step is recorded and the run goes on.
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Управление компонентом"));
        QCOMPARE(page.status(), QStringLiteral("Модель схемы работает"));
        // The run is ended while the page still exists, so the model is not left working when the
        // page is destroyed at the end of the test.
        page.workspace.stopSimulation();
    }

    void smallPartOnABreadboardMovesAlone()
    {
        Page page;
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part("bb", "breadboard-half", QPointF(0, 0)), part("r1", "resistor", QPointF(100, 60))};
        page.load(document);
        page.showCircuit();
        PartItem *resistor = page.item<PartItem>(QStringLiteral("r1"));
        const QPointF body = outlineCentre(resistor);
        // The press hits the resistor where it lies over the board, and the upper part has to take
        // it. The expected position is (100 + 40, 60 + 20) = (140, 80), while the board stays at
        // the origin.
        page.drag(body, body + QPointF(40, 20));
        const CircuitDocument after = page.workspace.document();
        QCOMPARE(after.component("bb")->position, QPointF(0, 0));
        QCOMPARE(after.component("r1")->position, QPointF(140, 80));
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Перемещение"));
    }

    void selectedPartsMoveTogether()
    {
        Page page;
        page.load(fourResistors());
        page.showCircuit();
        page.select(QStringLiteral("r1"));
        // This adds r4 to the selection and keeps r1. The press on r1 that follows must not reduce
        // the selection to r1 alone, or r4 would stay behind.
        page.item<PartItem>(QStringLiteral("r4"))->setSelected(true);
        const QPointF body = outlineCentre(page.item<PartItem>(QStringLiteral("r1")));
        page.drag(body, body + QPointF(-30, 50));
        const CircuitDocument after = page.workspace.document();
        QCOMPARE(after.component("r1")->position, QPointF(-30, 50));
        // r4 gets the same shift as the dragged part: 300 - 30 = 270 and 200 + 50 = 250. r2 is not
        // selected and stays, and both moves share one undo step.
        QCOMPARE(after.component("r4")->position, QPointF(270, 250));
        QCOMPARE(after.component("r2")->position, QPointF(300, 0));
        QCOMPARE(page.workspace.undoStack()->count(), 1);
    }

    void wireOverABreadboardIsGrabbed()
    {
        // Zoomed in, a line between two rows of holes lies outside the pin
        // tolerance: there the wire, not a hole, takes the press.
        const ComponentDefinition *board = componentDefinition(QStringLiteral("breadboard-half"));
        QVERIFY(board);
        CircuitDocument probe;
        probe.components = {part("bb", "breadboard-half", QPointF(0, 0))};
        // This page serves only to measure the board's outline, which is known once the part is
        // drawn. The gesture itself runs on a second page with the wire in place.
        Page scratch;
        scratch.load(probe);
        const QRectF outline = scratch.item<PartItem>(QStringLiteral("bb"))->outline.boundingRect();
        // The board is placed at (0, 0), so pin offsets and scene points can be compared directly.
        // A point is clear when every pin is more than 5 units away.
        auto clear = [&](QPointF p) {
            return std::all_of(board->pins.begin(), board->pins.end(),
                               [&](const PinDefinition &pin) { return QLineF(pin.offset, p).length() > 5; });
        };
        // The value -1 means that no row was found yet, and the loop stops at the first hit
        // because of y < 0. A row counts only if it is clear at three places: the middle, where
        // the wire is grabbed, and 30 units in from each side, near the wire's ends.
        double y = -1;
        for (double v = outline.top() + 10; v < outline.bottom() - 10 && y < 0; v += 1)
            if (clear(QPointF(outline.center().x(), v)) && clear(QPointF(outline.left() + 30, v))
                && clear(QPointF(outline.right() - 30, v)))
                y = v;
        QVERIFY2(y >= 0, "no free row on the board");
        // The ends are rounded to the grid of 10, so 34 becomes 30, for example.
        const double left = std::round((outline.left() + 30) / 10) * 10;
        const double right = std::round((outline.right() - 30) / 10) * 10;
        Page page;
        CircuitDocument document = routedWire(QPointF(left, y), QPointF(right, y), {});
        document.components.prepend(part("bb", "breadboard-half", QPointF(0, 0)));
        page.load(document);
        page.showCircuit();
        // scale() multiplies the present zoom, so the gap of more than 5 units to the nearest hole
        // covers three times as many pixels. centerOn has to come afterwards to bring the grabbed
        // point into the viewport, where mouse events can reach it.
        page.view()->scale(3, 3);
        const QPointF grab(outline.center().x(), y);
        page.view()->centerOn(grab);
        page.drag(grab, grab + QPointF(0, 20));
        // If the board had taken the press, it would have moved and the route would have stayed
        // empty.
        QCOMPARE(page.workspace.document().component("bb")->position, QPointF(0, 0));
        QCOMPARE(page.workspace.document().wires.first().route, (QList<QPointF>{{left, y + 20}, {right, y + 20}}));
    }
};

// The macro supplies main() with an application object for the widgets. The class is declared in a
// .cpp file, so the moc output has to be included below it.
QTEST_MAIN(CircuitGesturesTest)
#include "tst_circuitgestures.moc"
