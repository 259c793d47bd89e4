// The schematic page driven as a user drives it: clicks, drags, the save
// prompt and the linked viewer, with dialogs answered by a script.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/reference/ComponentReference.h"
#include "arduino/schematic/Paper.h"
#include "arduino/schematic/SchematicLayout.h"
#include "arduino/schematic/SchematicWorkspace.h"

#include "core/Prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "SchematicFixture.h"

using namespace studio;
using namespace studio::arduino;
using namespace schematictest;

namespace {

// r1 at (0,0): a ends at (-17,45), b at (163,45); r2 at (400,0): a at (383,45);
// r3 at (400,300): a at (383,345).
SchematicDocument threeResistors(bool joined)
{
    SchematicDocument doc;
    doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 0)), resistor("r3", QPointF(400, 300))};
    if (joined)
        doc.nets = {{"N1", "", {pin("r1", "b"), pin("r2", "a")}, {}}};
    // The order of the pins matters: r1.b comes first, so the test that moves the connection to
    // r3.a can check that the new pin lands at index 0, ahead of r2.a.
    return doc;
}

// Four resistors with nets that cross: r1 joins r3 and r4, r2 joins r4, and
// the second net keeps a stored route.
SchematicDocument crossed()
{
    SchematicDocument doc;
    doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 0)), resistor("r3", QPointF(400, 300)),
                 resistor("r4", QPointF(0, 300))};
    doc.nets = {{"N1", "", {pin("r1", "b"), pin("r3", "a"), pin("r4", "b")}, {}},
                {"N2", "", {pin("r2", "b"), pin("r4", "a")}, {}},
                {"N3", "SDA", {pin("r1", "a"), pin("r2", "a")}, {}}};
    // Segments are pairs of indexes into the point list, and the corners carry an empty pin. The
    // wire leaves r2.b to the right, drops to y 250, runs left past r4, then drops to y 345 and
    // enters r4.a at (-17,345). N1 and N3 have no stored route.
    doc.nets[1].route = route({{QPointF(563, 45), pin("r2", "b")},
                               {QPointF(620, 45), {}},
                               {QPointF(620, 250), {}},
                               {QPointF(-60, 250), {}},
                               {QPointF(-60, 345), {}},
                               {QPointF(-17, 345), pin("r4", "a")}},
                              {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    return doc;
}

// A drawing painted over `area` at scale 1, as pixels to compare.
QImage picture(const SchematicLayout &layout, const QRectF &area)
{
    // One extra pixel each way keeps strokes that lie on the right and bottom edges of the area
    // inside the image.
    QImage image(area.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill two pictures of the same drawing
    // could differ.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Moves the top left of the area to pixel (0,0), since the bounds of a drawing may start at
    // negative coordinates, as r1.a at x -17 does.
    painter.translate(-area.topLeft());
    layout.paint(painter, Qt::black, Qt::darkGreen, QString());
    painter.end();
    return image;
}

// A workspace in a shown window, with scripted answers in place of dialogs. The prompts are
// declared before the workspace because members are destroyed in reverse order: the workspace
// holds their address and has to go first.
struct Page
{
    ScriptedPrompts prompts;
    SchematicWorkspace workspace;
    Paper *paper = nullptr;

    explicit Page(bool linked)
        : workspace(linked, nullptr)
    {
        workspace.setPrompts(&prompts);
        // The size is fixed before showing, so the fit and the mapping from scene to pixels work
        // on the same window size from test to test.
        workspace.resize(1200, 800);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        paper = workspace.findChild<Paper *>("schematicPaper");
        QVERIFY(paper);
    }

    // Loads a document and lets the deferred fit run.
    void open(const SchematicDocument &doc, bool withReturn = true)
    {
        // The edit copy button tells the two kinds of page apart: a linked page takes documents
        // through showDocument, a stand-alone one through editDocument. An empty return function
        // leaves the document marked as changed, which the save prompt test needs; with a callback
        // it opens without that mark.
        if (workspace.findChild<QPushButton *>("schematicEditCopy"))
            workspace.showDocument(doc);
        else
            QVERIFY(workspace.editDocument(doc, withReturn ? std::function<void()>([] {}) : std::function<void()>()));
        // The fit changes the mapping from scene to pixels. Points mapped before it ran would send
        // later clicks to the wrong places.
        QCoreApplication::processEvents();
    }

    // Gives whole viewport pixels, so a scene point that goes through a click comes back slightly
    // off. That is why positions set by the mouse are compared with a tolerance of a few units.
    QPoint at(const QPointF &scene) const { return paper->mapFromScene(scene); }

    void click(const QPointF &scene)
    {
        // Mouse events go to the viewport, because a graphics view receives them there; key events
        // in these tests go to the paper itself.
        QTest::mouseClick(paper->viewport(), Qt::LeftButton, Qt::NoModifier, at(scene));
    }

    void drag(const QPointF &from, const QPointF &to)
    {
        // Press, four moves at quarters of the way, release. From (-17,45) to (563,45) the moves
        // fall at x 128, 273, 418 and 563, so the last one is already at the drop point. The event
        // loop is not turned between them.
        QTest::mousePress(paper->viewport(), Qt::LeftButton, Qt::NoModifier, at(from));
        for (int i = 1; i <= 4; ++i) {
            const QPointF p = from + (to - from) * (i / 4.0);
            // A move event has no button of its own, hence NoButton; the held button is given in
            // the next argument. Without it the move would read as a hover and not as part of a
            // drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(at(p)), paper->viewport()->mapToGlobal(QPointF(at(p))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(paper->viewport(), &move);
        }
        QTest::mouseRelease(paper->viewport(), Qt::LeftButton, Qt::NoModifier, at(to));
    }

    void press(const QPointF &scene)
    {
        // Leaves the button down, so a test can look at the page in the middle of a drag. The drag
        // is then ended by release() or by Escape.
        QTest::mousePress(paper->viewport(), Qt::LeftButton, Qt::NoModifier, at(scene));
    }
    // A move with the button held, then one turn of the event loop.
    void moveTo(const QPointF &scene)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at(scene)), paper->viewport()->mapToGlobal(QPointF(at(scene))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &move);
        // The redraw of a drag waits for the event loop. Without this turn drawing() would still
        // show the state before the move.
        QCoreApplication::processEvents();
    }
    void release(const QPointF &scene)
    {
        QTest::mouseRelease(paper->viewport(), Qt::LeftButton, Qt::NoModifier, at(scene));
    }
    // The drawing on the paper against a fresh layout of the document.
    bool drawnAsLaidOut() const
    {
        // The fresh layout comes from the document as it is now, in the middle of a drag too. Both
        // drawings are painted over the same bounds, so the images have equal sizes and a
        // difference lies in the pixels. A page with no drawing counts as a mismatch.
        const SchematicLayout fresh(workspace.document());
        return workspace.drawing() && picture(*workspace.drawing(), fresh.bounds) == picture(fresh, fresh.bounds);
    }
    // The timer that fires when the pointer rests during a drag. It is looked up by object name,
    // so the tests can fire it without waiting.
    QTimer *rest() const { return workspace.findChild<QTimer *>("schematicDragRest"); }

    QPushButton *button(const char *name) const { return workspace.findChild<QPushButton *>(name); }
    QString status() const { return workspace.findChild<QLabel *>("schematicStatus")->text(); }
};

} // namespace

// Each test builds its own Page, so no document, undo history or scripted answer passes from one
// to the next. A slot whose name ends in _data fills the rows for the test of the same name, which
// runs once per row.
class SchematicWorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    void connectThroughTwoCorners()
    {
        Page page(false);
        page.open(threeResistors(false));
        const QPointF c1(100, 200);
        const QPointF c2(450, 200);
        // The first click on a pin starts a wire, clicks on the empty sheet add corners, and a
        // click on another pin finishes it. The status line then asks for the second pin.
        page.click(QPointF(163, 45));
        QVERIFY(page.status().startsWith("Щёлкни по второму выводу"));
        page.click(c1);
        page.click(c2);
        page.click(QPointF(383, 345));
        const SchematicDocument doc = page.workspace.document();
        QCOMPARE(doc.nets.size(), 1);
        const SchematicRoute &r = doc.nets[0].route;
        QCOMPARE(r.points.size(), 4);
        // The ends are found by the pin they carry and not by position in the list, so the test
        // does not depend on how the route orders its points.
        const int a = r.indexOfTerminal(pin("r1", "b"));
        const int b = r.indexOfTerminal(pin("r3", "a"));
        QVERIFY(a >= 0 && b >= 0);
        // a → corner 1 → corner 2 → b
        QList<QPointF> chain{r.points[a].position};
        int at = a;
        // Four points in a line have three segments, so three steps reach the far end. Only
        // segments that start at the current point are followed, so the route must run from r1.b
        // towards r3.a; a missing or reversed one leaves the chain short and the size check fails.
        for (int step = 0; step < 3; ++step)
            for (const auto &s : r.segments)
                if (s.first == at) {
                    at = s.second;
                    chain << r.points[at].position;
                    // Without the break the scan would go on with the new point and could take
                    // several segments in one step.
                    break;
                }
        QCOMPARE(chain.size(), 4);
        // The corner comes from a click rounded to a whole pixel, so it may miss the wanted point
        // by a little.
        QVERIFY((chain[1] - c1).manhattanLength() < 3);
        QVERIFY((chain[2] - c2).manhattanLength() < 3);
        QCOMPARE(at, b);
        // One step: a single undo empties the sheet's nets and nothing is left to undo.
        QVERIFY(page.button("schematicUndo")->isEnabled());
        page.button("schematicUndo")->click();
        QVERIFY(page.workspace.document().nets.isEmpty());
        QVERIFY(!page.button("schematicUndo")->isEnabled());
    }

    void escapeAndSecondClickCancel()
    {
        Page page(false);
        page.open(threeResistors(false));
        page.click(QPointF(163, 45));
        // Escape drops the wire begun at r1.b. The click on r3.a that follows therefore starts a
        // new wire instead of finishing the old one, and no net appears.
        QTest::keyClick(page.paper, Qt::Key_Escape);
        page.click(QPointF(383, 345));
        QVERIFY(page.workspace.document().nets.isEmpty());
        // Clears the wire that the click on r3.a has just started; otherwise the next click would
        // join r3.a to r1.b.
        QTest::keyClick(page.paper, Qt::Key_Escape);
        page.click(QPointF(163, 45));
        // A second click on the starting pin cancels the wire and does not join the pin to itself.
        page.click(QPointF(163, 45));
        QVERIFY(page.workspace.document().nets.isEmpty());
        // The summary is back in place of the request for a second pin, which shows that no wire
        // is pending.
        QVERIFY(page.status().startsWith("Компоненты: 3 · Цепи: 0"));
    }

    void dragConnectsAndReconnects()
    {
        Page page(false);
        page.open(threeResistors(true));
        // From the connected r1.b to the free r3.a: r3.a takes r1.b's place.
        page.drag(QPointF(163, 45), QPointF(383, 345));
        SchematicDocument doc = page.workspace.document();
        QCOMPARE(doc.nets.size(), 1);
        // The order is compared too: the new pin takes index 0, where r1.b was, and r2.a keeps its
        // place. The net is changed in place, not removed and added again.
        QCOMPARE(doc.nets[0].pins, QList<PinRef>({pin("r3", "a"), pin("r2", "a")}));
        // From the free r1.a to r2.b: a new net.
        page.drag(QPointF(-17, 45), QPointF(563, 45));
        doc = page.workspace.document();
        QCOMPARE(doc.nets.size(), 2);
        // The pin where the drag began comes first, and the new net goes after the existing one.
        QCOMPARE(doc.nets[1].pins, QList<PinRef>({pin("r1", "a"), pin("r2", "b")}));
        // From a connected pin to the empty sheet: nothing changes.
        page.drag(QPointF(383, 45), QPointF(250, 600));
        // By now r2.a shares a net with r3.a. Dropping its wire on nothing must not disconnect it,
        // so the whole document is compared.
        QCOMPARE(page.workspace.document(), doc);
    }

    void segmentDragAddsTwoPoints()
    {
        Page page(false);
        SchematicDocument doc = threeResistors(true);
        SchematicRoute straight;
        // A level wire with a single segment from x 163 to x 383, stored in the document so that
        // the test knows exactly which line it grabs.
        straight.points = {{QPointF(163, 45), pin("r1", "b")}, {QPointF(383, 45), pin("r2", "a")}};
        straight.segments = {{0, 1}};
        doc.nets[0].route = straight;
        page.open(doc);
        // Grabs the middle of the wire, (163 + 383) / 2 = 273, and pulls it by (27,100). The wire
        // is level, so the 27 is dropped and only the 100 counts.
        page.drag(QPointF(273, 45), QPointF(300, 145));
        const SchematicRoute r = page.workspace.document().nets[0].route;
        // The pins cannot move, so the pulled part becomes a line of its own at about y 145, tied
        // to the two ends by upright legs: four points and three segments.
        QCOMPARE(r.points.size(), 4);
        QCOMPARE(r.segments.size(), 3);
        // Moved across its own direction only: the shifted copy keeps its x ends.
        QCOMPARE(r.points[2].position.x(), 163.0);
        QCOMPARE(r.points[3].position.x(), 383.0);
        QVERIFY(std::abs(r.points[2].position.y() - 145) < 3);
        // Both corners get the same shift, so they agree exactly, although the shift itself
        // carries the rounding of the mouse position.
        QCOMPARE(r.points[2].position.y(), r.points[3].position.y());
    }

    void partDragAndEscape()
    {
        Page page(false);
        page.open(threeResistors(false));
        // (73,45) is the middle of r1, halfway between its pin ends at x -17 and 163. A grab there
        // takes the part and not a pin.
        page.drag(QPointF(73, 45), QPointF(173, 145));
        const QPointF moved = page.workspace.document().parts[0].position;
        // Press and drop are each rounded to a pixel, so the moved distance can be off by both
        // errors.
        QVERIFY((moved - QPointF(100, 100)).manhattanLength() < 4);
        QTest::mousePress(page.paper->viewport(), Qt::LeftButton, Qt::NoModifier, page.at(QPointF(473, 345)));
        QMouseEvent move(QEvent::MouseMove, QPointF(page.at(QPointF(600, 500))), QPointF(), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.paper->viewport(), &move);
        // The document changes while the button is still down, so Escape has a real move to take
        // back.
        QVERIFY(page.workspace.document().parts[2].position != QPointF(400, 300));
        QTest::keyClick(page.paper, Qt::Key_Escape);
        // Compared without tolerance: Escape puts back the position from before the drag and does
        // not move the part back by mouse distance.
        QCOMPARE(page.workspace.document().parts[2].position, QPointF(400, 300));
    }

    void dragMovesRedrawOncePerTurn()
    {
        Page page(false);
        // The ink count below looks for dark pixels, which needs dark lines on a light sheet.
        page.workspace.setLightTheme(true);
        page.open(threeResistors(false));
        // A band over the body of r1. The second rectangle is the same band moved by (150,180),
        // the distance of the drag from (73,45) to (223,225).
        const QRectF oldBody(0, 20, 150, 50);
        const QRectF newBody(150, 200, 150, 50);
        // Dark pixels inside a scene rectangle of the painted sheet.
        const auto ink = [&](const QRectF &scene) {
            const QImage image = page.paper->viewport()->grab().toImage();
            // The two corners are mapped to pixels and the result is clipped to the image, so no
            // pixel outside it is read.
            const QRect r =
                QRect(page.at(scene.topLeft()), page.at(scene.bottomRight())).normalized().intersected(image.rect());
            int count = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        ++count;
            return count;
        };
        const int before = ink(oldBody);
        // The old place must hold clear ink and the new place none, or the counts after the drag
        // would prove nothing.
        QVERIFY(before > 20);
        QCOMPARE(ink(newBody), 0);

        QTest::mousePress(page.paper->viewport(), Qt::LeftButton, Qt::NoModifier, page.at(QPointF(73, 45)));
        for (const QPointF &p : {QPointF(120, 90), QPointF(180, 160), QPointF(223, 225)}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(page.at(p)), QPointF(), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            // The three moves are delivered at once, with no turn of the event loop between them,
            // so their redraws stay pending together.
            QApplication::sendEvent(page.paper->viewport(), &move);
        }
        // The document follows every move; the drawing catches up when the
        // event loop turns.
        QVERIFY((page.workspace.document().parts[0].position - QPointF(150, 180)).manhattanLength() < 4);
        // The pixels at the old place are unchanged although the document has already moved on.
        QCOMPARE(ink(oldBody), before);
        QCoreApplication::processEvents();
        QVERIFY(ink(newBody) > 20);
        QCOMPARE(ink(oldBody), 0);
        QTest::mouseRelease(page.paper->viewport(), Qt::LeftButton, Qt::NoModifier, page.at(QPointF(223, 225)));
        QVERIFY((page.workspace.document().parts[0].position - QPointF(150, 180)).manhattanLength() < 4);
    }

    // While a part is dragged the paper shows a preview made from the last
    // exact drawing (no layout per move, hit tests on the preview); the drop
    // lays the document out once, and undo once more.
    void partDragPreviewsThenLaysOutOnce_data()
    {
        QTest::addColumn<SchematicDocument>("doc");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QPointF>("grab");
        QTest::addColumn<QList<QPointF>>("path");
        // The grab point is the middle of the part, its position plus (73,45). For r4 at (0,300)
        // that gives (73,345).
        QTest::newRow("a free part") << threeResistors(false) << "r1" << QPointF(73, 45)
                                     << QList<QPointF>{{120, 90}, {180, 160}, {223, 225}};
        QTest::newRow("a routed net") << threeResistors(true) << "r1" << QPointF(73, 45)
                                      << QList<QPointF>{{90, 70}, {130, 150}, {150, 200}};
        QTest::newRow("crossed nets, a stored route")
            << crossed() << "r4" << QPointF(73, 345) << QList<QPointF>{{100, 380}, {160, 420}, {240, 470}};
        // The drag ends at (473,200), between the middles of r2 at (473,45) and r3 at (473,345),
        // where the wires have little room.
        QTest::newRow("crossed nets, onto the others")
            << crossed() << "r1" << QPointF(73, 45) << QList<QPointF>{{150, 100}, {300, 160}, {473, 200}};
    }
    void partDragPreviewsThenLaysOutOnce()
    {
        QFETCH(SchematicDocument, doc);
        QFETCH(QString, part);
        QFETCH(QPointF, grab);
        QFETCH(QList<QPointF>, path);
        Page page(false);
        page.open(doc);
        QVERIFY(page.drawnAsLaidOut());
        // The tests compare against this starting count, since opening the document has already
        // caused layouts.
        const int layouts = page.workspace.layoutCount();
        // Laid out apart from the workspace, so it does not add to the count. It keeps the pin
        // positions from before the drag.
        const SchematicLayout before(doc);
        page.press(grab);
        for (const QPointF &p : path) {
            page.moveTo(p);
            QCOMPARE(page.workspace.layoutCount(), layouts);
            const SchematicLayout *shown = page.workspace.drawing();
            QVERIFY(shown);
            // The part was grabbed in its middle, so the pointer has to stay over it. A hit test
            // on the old drawing would miss once the part has moved away.
            QCOMPARE(shown->partAt(p), part);
            const QPointF offset = p - grab;
            for (auto it = before.pins.cbegin(); it != before.pins.cend(); ++it) {
                if (it->pin.component != part)
                    continue;
                // The pins follow the pointer by the full offset; the allowance of 2 covers the
                // rounding of the press and the move.
                QVERIFY(QLineF(shown->pinPosition(it->pin), it->position + offset).length() < 2);
                const QString net = shown->netOfPin(it->pin);
                // A free pin has no net, and a net may be without a route in the drawing. In both
                // cases there is no wire end to check.
                if (net.isEmpty() || !shown->routes.contains(net))
                    continue;
                const SchematicRoute r = shown->routes.value(net);
                const int t = r.indexOfTerminal(it->pin);
                QVERIFY(t >= 0);
                // Exact, unlike the check against the pointer: a wire end that is even slightly
                // off its pin would show as a gap.
                QCOMPARE(r.points[t].position, shown->pinPosition(it->pin));
                // every leg stays level or upright
                for (const auto &[a, b] : r.segments)
                    QVERIFY(r.points[a].position.x() == r.points[b].position.x()
                            || r.points[a].position.y() == r.points[b].position.y());
            }
        }
        page.release(path.last());
        // The drop replaces the preview with one exact layout, however many moves came before it.
        QCOMPARE(page.workspace.layoutCount(), layouts + 1);
        QVERIFY(page.workspace.document() != doc);
        QVERIFY(page.drawnAsLaidOut());
        QVERIFY(!page.rest()->isActive());
        page.button("schematicUndo")->click();
        // One undo takes back the whole drag, because the moves on the way are not recorded as
        // steps of their own.
        QCOMPARE(page.workspace.document(), doc);
        QCOMPARE(page.workspace.layoutCount(), layouts + 2);
        QVERIFY(page.drawnAsLaidOut());
        QVERIFY(!page.button("schematicUndo")->isEnabled());
    }

    // A rest in the drag lays the document out where the part is; a drop
    // there needs no other layout, and the next moves preview from it.
    void restLaysOutAndTheDropNone()
    {
        Page page(false);
        page.open(crossed());
        const int layouts = page.workspace.layoutCount();
        page.press(QPointF(73, 45));
        page.moveTo(QPointF(100, 80));
        page.moveTo(QPointF(140, 120));
        QTimer *rest = page.rest();
        QVERIFY(rest && rest->isActive());
        QCOMPARE(rest->interval(), 150);
        // Runs the timer's handler now instead of after 150 ms. The signal is invoked by name
        // because QTimer keeps timeout private to itself.
        QVERIFY(QMetaObject::invokeMethod(rest, "timeout"));
        QCOMPARE(page.workspace.layoutCount(), layouts + 1);
        QVERIFY(page.drawnAsLaidOut());
        page.release(QPointF(140, 120));
        // The rest already laid out this very position, so the drop reuses that drawing and the
        // count stays.
        QCOMPARE(page.workspace.layoutCount(), layouts + 1);
        QVERIFY(page.drawnAsLaidOut());
        // again, with moves after the rest
        page.press(QPointF(140, 120));
        // The part's middle is now at (140,120). The rest at (170,150) brings the second layout,
        // the move after it is only a preview, and the drop at a new place needs the third.
        page.moveTo(QPointF(170, 150));
        QVERIFY(QMetaObject::invokeMethod(rest, "timeout"));
        page.moveTo(QPointF(200, 190));
        QCOMPARE(page.workspace.layoutCount(), layouts + 2);
        page.release(QPointF(200, 190));
        QCOMPARE(page.workspace.layoutCount(), layouts + 3);
        QVERIFY(page.drawnAsLaidOut());
        // The two drags together took the middle from (73,45) to (200,190), so r1, which began at
        // (0,0), stands near (127,145).
        QVERIFY((page.workspace.document().parts[0].position - QPointF(127, 145)).manhattanLength() < 4);
        // Two drags make two undo steps; the rests inside them add none.
        page.button("schematicUndo")->click();
        page.button("schematicUndo")->click();
        QCOMPARE(page.workspace.document(), crossed());
        QVERIFY(page.drawnAsLaidOut());
    }

    // Escape in a drag puts the part back and shows the drawing it had,
    // laid out again only where a rest laid out another.
    void escapeRestoresTheDrawing_data()
    {
        QTest::addColumn<bool>("rested");
        QTest::newRow("moving") << false;
        QTest::newRow("after a rest") << true;
    }
    void escapeRestoresTheDrawing()
    {
        QFETCH(bool, rested);
        Page page(false);
        page.open(crossed());
        const int layouts = page.workspace.layoutCount();
        page.press(QPointF(73, 345));
        page.moveTo(QPointF(120, 380));
        page.moveTo(QPointF(200, 420));
        if (rested)
            QVERIFY(QMetaObject::invokeMethod(page.rest(), "timeout"));
        QTest::keyClick(page.paper, Qt::Key_Escape);
        QCOMPARE(page.workspace.document(), crossed());
        // Without a rest the exact drawing from before the drag is still at hand, so nothing is
        // laid out. After a rest that drawing has been replaced: one layout for the rest and one
        // for the way back make 2.
        QCOMPARE(page.workspace.layoutCount(), layouts + (rested ? 2 : 0));
        QVERIFY(page.drawnAsLaidOut());
        QVERIFY(!page.rest()->isActive());
        // The button comes up after the drag was cancelled. This release must neither move the
        // part nor record an undo step.
        page.release(QPointF(200, 420));
        QCOMPARE(page.workspace.document(), crossed());
        QVERIFY(!page.button("schematicUndo")->isEnabled());
    }

    void catalogueFilters()
    {
        Page page(false);
        page.open(threeResistors(false));
        auto *catalog = page.workspace.findChild<QListWidget *>("schematicCatalog");
        auto *search = page.workspace.findChild<QLineEdit *>("schematicSearch");
        // Found by type alone, without an object name, so the test relies on the category list
        // being the first combo box found in the page.
        auto *category = page.workspace.findChild<QComboBox *>();
        QVERIFY(catalog && search && category);
        // Reads the component types behind the rows, not the visible names, in list order.
        // Comparing two such lists therefore checks the order as well.
        const auto types = [&] {
            QStringList out;
            for (int i = 0; i < catalog->count(); ++i)
                out << catalog->item(i)->data(Qt::UserRole).toString();
            return out;
        };
        const QStringList all = types();
        QVERIFY(all.contains("resistor"));

        // Typed in capitals while the type is in small letters, so the search has to ignore case.
        QTest::keyClicks(search, "RESISTOR");
        const QStringList found = types();
        QVERIFY(found.contains("resistor"));
        QVERIFY(found.size() < all.size());
        search->clear();
        QCOMPARE(types(), all);

        const ComponentDefinition *resistor = componentDefinition("resistor");
        QVERIFY(resistor);
        category->setCurrentIndex(category->findData(resistor->category));
        const QStringList inCategory = types();
        QVERIFY(inCategory.contains("resistor"));
        for (const QString &type : inCategory)
            QCOMPARE(componentDefinition(type)->category, resistor->category);
        // The category is still chosen here, so text and category narrow the list together.
        QTest::keyClicks(search, "no such part at all");
        QCOMPARE(catalog->count(), 0);
    }

    void catalogueHelpShowsTheComponentPage()
    {
        Page page(false);
        page.open(threeResistors(false));
        auto *catalog = page.workspace.findChild<QListWidget *>("schematicCatalog");
        auto *help = page.button("schematicCatalogHelp");
        auto *panel = page.workspace.findChild<QWidget *>("schematicComponentReference");
        auto *text = page.workspace.findChild<QTextBrowser *>("schematicComponentReferenceText");
        QVERIFY(catalog && help && panel && text);
        // Nothing is selected yet, and help needs a row to know which component to explain.
        QVERIFY(!help->isEnabled());
        QVERIFY(catalog->count() > 0);
        catalog->setCurrentRow(0);
        QVERIFY(help->isEnabled());
        help->click();
        QVERIFY(panel->isVisible());
        const QString type = catalog->item(0)->data(Qt::UserRole).toString();
        const QString title = componentReferenceEntry(type).value("title").toString();
        // An empty title would be found in every text and make the next check pass for nothing.
        QVERIFY(!title.isEmpty());
        QVERIFY2(text->toPlainText().contains(title), qPrintable(text->toPlainText().left(200)));
    }

    void linkedRefusesEdits()
    {
        Page page(true);
        page.open(threeResistors(false));
        QVERIFY(!page.workspace.editDocument(SchematicDocument(), {}));
        QVERIFY(!page.workspace.openFile("/nonexistent.kvschematic"));
        QVERIFY(!page.workspace.saveDocument(false));
        // A linked page has nothing of its own to save, so it lets the caller go on without
        // asking.
        QVERIFY(page.workspace.maybeSave());
        QVERIFY(!page.paper->acceptDrops());
        QVERIFY(!page.paper->viewport()->acceptDrops());
        QVERIFY(!page.paper->onDrop && !page.paper->onDelete && !page.paper->onDoubleClick);
        // Tries to draw a wire and to move a part, the gestures that change a stand-alone page.
        // The document must come out equal to the one pushed in.
        page.click(QPointF(163, 45));
        page.click(QPointF(383, 345));
        page.drag(QPointF(73, 45), QPointF(173, 145));
        QCOMPARE(page.workspace.document(), threeResistors(false));
        // The attempt to open a file that does not exist raised no message either, so the page
        // refused before it reported a file error.
        QCOMPARE(page.prompts.requests().size(), 0);
        int copies = 0;
        QObject::connect(&page.workspace, &SchematicWorkspace::copyRequested, [&] { ++copies; });
        // The button only signals the wish for a copy; making one is left to whoever is connected.
        page.button("schematicEditCopy")->click();
        QCOMPARE(copies, 1);
        // Stand-alone pages ignore pushed documents.
        Page editor(false);
        editor.workspace.showDocument(threeResistors(false));
        QVERIFY(editor.workspace.document().parts.isEmpty());
    }

    void savePrompt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        // Answers are indexes into the choices listed below: 0 saves, 1 goes on without saving, 2
        // cancels. -1 stands for a dialog closed without a choice and counts as a cancel.
        QTest::newRow("save") << 0 << true;
        QTest::newRow("discard") << 1 << true;
        QTest::newRow("cancel") << 2 << false;
        QTest::newRow("closed") << -1 << false;
    }
    void savePrompt()
    {
        QFETCH(int, answer);
        QFETCH(bool, result);
        Page page(false);
        page.open(threeResistors(false), false);
        QVERIFY(page.status().contains(" · Есть изменения"));
        QTemporaryDir dir;
        const QString path = dir.filePath("a.kvschematic");
        page.prompts.answerChoice(answer);
        if (answer == 0)
            page.prompts.answerText(path);
        QCOMPARE(page.workspace.maybeSave(), result);
        QCOMPARE(page.prompts.requests()[0].title, QString("Принципиальная схема"));
        QCOMPARE(page.prompts.requests()[0].text, QString("Сохранить изменения схемы?"));
        QCOMPARE(page.prompts.requests()[0].choices, QStringList({"Сохранить", "Без сохранения", "Отмена"}));
        QCOMPARE(QFile::exists(path), answer == 0);
        if (answer == 0) {
            QVERIFY(!page.status().contains("Есть изменения"));
            // The earlier requests are removed so that an empty list afterwards means the saved
            // document was not asked about again.
            page.prompts.clear();
            QVERIFY(page.workspace.maybeSave());
            QVERIFY(page.prompts.requests().isEmpty());
            SchematicDocument back;
            // Reads the file back and compares it with the original, so the save has to keep the
            // parts whole and not merely create a file.
            QVERIFY(SchematicDocument::load(path, &back, nullptr));
            QCOMPARE(back, threeResistors(false));
        }
    }

    void editCopyReturns()
    {
        Page page(false);
        int returned = 0;
        QVERIFY(page.workspace.editDocument(threeResistors(false), [&] { ++returned; }));
        QVERIFY(page.button("schematicReturnToSource")->isVisible());
        QVERIFY(!page.status().contains("Есть изменения"));
        page.button("schematicReturnToSource")->click();
        // Going back calls the function once, then hides the button and empties the page, so the
        // copy does not stay behind.
        QCOMPARE(returned, 1);
        QVERIFY(!page.button("schematicReturnToSource")->isVisible());
        QVERIFY(page.workspace.document().parts.isEmpty());
    }

    void openFailureKeepsDocument()
    {
        Page page(false);
        page.open(threeResistors(false));
        QTemporaryDir dir;
        QFile bad(dir.filePath("bad.kvschematic"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Valid JSON, but an array where a schematic is expected: this tests the refusal of the
        // format and not of broken text.
        bad.write("[]");
        // Closing writes the buffered bytes out, so openFile reads the two characters and not an
        // empty file.
        bad.close();
        QVERIFY(!page.workspace.openFile(bad.fileName()));
        QCOMPARE(page.prompts.requests().size(), 1);
        QCOMPARE(page.prompts.requests()[0].title, QString("Открытие схемы"));
        QCOMPARE(page.prompts.requests()[0].text, QString("Неподдерживаемый формат принципиальной схемы."));
        QCOMPARE(page.workspace.document(), threeResistors(false));
    }

    void dropLandsOnTheTenGrid()
    {
        Page page(false);
        page.open(threeResistors(false));
        QMimeData data;
        // Without the stage's pictures the catalogue lists the resistor and the potentiometer.
        data.setData("application/x-kelvaris-circuit-component", QByteArray("potentiometer"));
        const QPoint at = page.at(QPointF(733, 533));
        // Drag and drop runs in two stages: the enter event decides whether the kind is welcome,
        // then the drop adds the part.
        QDragEnterEvent enterFirst(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.paper->viewport(), &enterFirst);
        QVERIFY(enterFirst.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.paper->viewport(), &drop);
        const SchematicDocument doc = page.workspace.document();
        QCOMPARE(doc.parts.size(), 4);
        QVERIFY(drop.isAccepted());
        const SchematicPart &added = doc.parts.last();
        QCOMPARE(added.type, QString("potentiometer"));
        // The potentiometer shares the letter R with the three resistors and takes the next
        // number.
        QCOMPARE(added.reference, QString("R4"));
        const QSizeF size = partBodySize(added);
        // Mapped back from the rounded pixel and not taken from (733,533), because the page sees
        // only the pixel. This allows an exact comparison.
        const QPointF scene = page.paper->mapToScene(at);
        // The part is centred under the pointer, then its top left corner is rounded to tens: a
        // corner at 684 goes to 680, one at 686 to 690.
        QCOMPARE(added.position, QPointF(std::round((scene.x() - size.width() / 2) / 10) * 10,
                                         std::round((scene.y() - size.height() / 2) / 10) * 10));
        // An unknown kind is refused wherever it goes.
        QMimeData unknown;
        unknown.setData("application/x-kelvaris-circuit-component", QByteArray("no-such-kind"));
        QDragEnterEvent enter(at, Qt::CopyAction, &unknown, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.paper->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        page.button("schematicUndo")->click();
        QCOMPARE(page.workspace.document().parts.size(), 3);
    }

    void autoArrangeRecordsOneStep()
    {
        Page page(false);
        // Arranging an empty sheet changes nothing and must not leave an undo step.
        page.button("schematicArrange")->click();
        QVERIFY(!page.button("schematicUndo")->isEnabled());
        page.open(threeResistors(true));
        page.button("schematicArrange")->click();
        QVERIFY(page.button("schematicUndo")->isEnabled());
        const SchematicDocument arranged = page.workspace.document();
        QVERIFY(arranged.parts[0].position != QPointF(0, 0));
        // Arranging again gives the same JSON: no second step.
        page.button("schematicUndo")->click();
        page.button("schematicRedo")->click();
        page.button("schematicArrange")->click();
        // If the repeated arranging had been recorded, this undo would stop at the arranged sheet
        // and not reach the original one.
        page.button("schematicUndo")->click();
        QCOMPARE(page.workspace.document(), threeResistors(true));
        QVERIFY(!page.button("schematicUndo")->isEnabled());
    }

    void lightGrabOfBlink()
    {
        Page page(false);
        SchematicDocument doc = threeResistors(true);
        page.open(doc);
        page.workspace.setLightTheme(true);
        // A dark window palette under the light sheet: the wires take the sheet's own green.
        QPalette palette = page.paper->palette();
        palette.setColor(QPalette::Base, QColor("#202024"));
        page.paper->setPalette(palette);
        const QImage image = page.workspace.grab().toImage();
        bool ink = false;
        bool wire = false;
        // A grab in a single colour means that nothing was painted; comparing every pixel with the
        // first one catches that.
        const QRgb first = image.pixel(0, 0);
        bool uniform = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // The mask drops the alpha byte, so only red, green and blue are compared. The
                // match is exact, and one pixel of each colour is enough.
                ink = ink || (p & 0xffffff) == 0x14262b;
                wire = wire || (p & 0xffffff) == 0x21685e;
                uniform = uniform && p == first;
            }
        QVERIFY(!uniform);
        QVERIFY(ink);
        QVERIFY(wire);
    }
};

QTEST_MAIN(SchematicWorkspaceTest)
#include "tst_schematicworkspace.moc"
