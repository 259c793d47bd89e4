// The field view as a shown widget over a real World: view transform, fit,
// zoom limits, tools, modes, history round trips, pointer and key input,
// background pictures and a few painted structures.

#include "canvas/Canvas.h"
#include "canvas/CanvasDetail.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "fields/FieldBasics.h"
#include "world/World.h"

#include "TestPrompts.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace studio;

namespace {

// Counts the paint events that reach the widget it is installed on. Qt merges several update
// requests into one event until the event loop runs, so the tests process events after each step
// to tell the steps apart.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints as usual.
        return false;
    }
};

// A field with its own services, World and canvas, plus helpers that speak in field coordinates.
// Most tests build one, put a scene into the World directly, which leaves the undo history empty,
// and then act on the canvas as a user would.
struct Fixture
{
    explicit Fixture(const QString &kind = QStringLiteral("empty"), bool show = true)
        : services(testServices())
        , world(services)
        , canvas(&world)
    {
        QString error;
        world.loadScene(World::builtInScene(kind), &error);
        // Many expected values below rest on this size: a fitted view keeps 10 px free on each
        // side, which leaves 880 by 600.
        canvas.resize(900, 620);
        // The first fit happens once the canvas is shown and events are processed. Tests that pass
        // false keep the starting zoom and pan and need no pointer positions.
        if (show) {
            canvas.show();
            QCoreApplication::processEvents();
        }
    }
    // Field point to the nearest widget pixel. At the fitted zoom of about 0.367 half a pixel is
    // some 1.4 mm, so a drag with both ends rounded can be off by nearly 3 mm; hence the
    // tolerances of 4 in the tests. Ask again after a zoom, pan or resize, as the result belongs
    // to the current view.
    QPoint at(double x, double y) const { return canvas.toWidget(QPointF(x, y)).toPoint(); }
    void move(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Built by hand so that the held buttons and modifiers can be chosen. A move reports
        // NoButton as its cause and lists the held ones separately.
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), canvas.mapToGlobal(QPointF(pos)), Qt::NoButton, buttons, mods);
        QCoreApplication::sendEvent(&canvas, &e);
    }
    // Press, a move to halfway, a move to the end and a release at the same point. No paint is
    // asked for in between, so callers rely on the release to apply the last move.
    void drag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from);
        move((from + to) / 2, Qt::LeftButton);
        move(to, Qt::LeftButton);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, to);
    }
    // A copy of the World's present items: take it again after an edit, since an array read
    // earlier does not follow.
    QJsonArray items() const { return world.scene().value("items").toArray(); }
    // The order of these three matters: members are built as declared, the World takes the
    // services and the canvas takes the World's address. Destruction runs backwards, so the canvas
    // goes before the World it points to.
    Services services;
    World world;
    Canvas canvas;
};

// Replaces the whole item list and keeps everything else. The scene comes in by value, so the
// caller's copy stays as the before-state.
QJsonObject withItems(QJsonObject scene, const QJsonArray &items)
{
    scene.insert("items", items);
    return scene;
}

// A wall given by its two ends, where width is the thickness of the stroke. A wall without x2 and
// y2 is a box instead, and there width and height are its sides.
QJsonObject wall(double x, double y, double x2, double y2)
{
    return QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"x2", x2}, {"y2", y2}, {"width", 20}};
}

// Null stands both for a popup that does not exist and for one that is hidden, so the tests need
// not care how it was closed.
QFrame *shownPopup(const Canvas &canvas)
{
    auto *frame = canvas.findChild<QFrame *>("canvasProperties");
    return frame && frame->isVisible() ? frame : nullptr;
}

// The editors of a popup by object name, in their form order.
QStringList popupEditors(const QFrame *frame)
{
    // Walks the layout instead of using findChildren, since the order of rows is part of what is
    // checked. Labels are left out, and so are layout entries without a widget.
    QStringList names;
    const auto *form = frame->findChild<QScrollArea *>()->widget()->layout();
    for (int i = 0; i < form->count(); ++i) {
        QWidget *w = form->itemAt(i)->widget();
        if (w && !qobject_cast<QLabel *>(w))
            names << w->objectName();
    }
    return names;
}

// Types a value into a number row and finishes it with Enter.
void enterNumber(QDoubleSpinBox *box, const QString &text)
{
    // Selecting the old text first makes the typed digits replace it. Return then finishes the
    // edit as a user would, which is when the popup applies a row.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

class TestCanvas : public QObject
{
    Q_OBJECT

private slots:
    void newCanvasDefaults()
    {
        // Not shown, so no fit has replaced the starting zoom and pan yet.
        Fixture f("empty", false);
        QCOMPARE(f.canvas.zoom(), 0.35);
        QCOMPARE(f.canvas.pan(), QPointF(30, 30));
        QCOMPARE(f.canvas.tool(), QString("select"));
        QCOMPARE(f.canvas.color(), QColor("#20232a"));
        QCOMPARE(f.canvas.strokeWidth(), 20.0);
        QVERIFY(f.canvas.gridVisible());
        QVERIFY(!f.canvas.showRegions());
        // Robot 0 is chosen from the start, whereas -1 means none for items and sensor ports.
        QCOMPARE(f.canvas.selectedRobot(), 0);
        QCOMPARE(f.canvas.selectedItem(), -1);
        QCOMPARE(f.canvas.selectedSensorPort(), -1);
        QCOMPARE(f.canvas.sizeHint(), QSize(900, 620));
        QCOMPARE(f.canvas.minimumSize(), QSize(320, 260));
        QCOMPARE(f.canvas.objectName(), QString("simulationCanvas"));
    }

    void fitWaitsUntilShown()
    {
        Fixture f("empty", false);
        QSignalSpy zoomed(&f.canvas, &Canvas::zoomChanged);
        // A fit asked of a hidden canvas is put off: no change and no signal now, and one
        // zoomChanged when the canvas appears.
        f.canvas.fitToView();
        QCOMPARE(f.canvas.zoom(), 0.35);
        QCOMPARE(zoomed.count(), 0);
        f.canvas.show();
        QCoreApplication::processEvents();
        // The field is 2400 by 1600 and the free area 880 by 600. Fitting the width gives 880 /
        // 2400 = 0.367, fitting the height 600 / 1600 = 0.375, and the smaller one wins so that
        // both sides fit.
        QVERIFY(qAbs(f.canvas.zoom() - 880.0 / 2400) < 1e-9);
        QVERIFY(qAbs(f.canvas.pan().x() - 10) < 1e-9);
        // The height is then centred: the canvas middle 310 less half the field, 800 * 0.367 =
        // 293.3, puts the top edge at about 16.7.
        QVERIFY(qAbs(f.canvas.pan().y() - (310 - 800 * 880.0 / 2400)) < 1e-9);
        QCOMPARE(zoomed.count(), 1);

        // The canvas has a minimum size of 320 by 260, which must be lifted before a width of 99
        // can take hold. The zoom is read after the resize, so the comparison is about the
        // explicit fit alone: in so narrow a canvas it changes nothing.
        f.canvas.setMinimumSize(0, 0);
        f.canvas.resize(99, 400);
        const double before = f.canvas.zoom();
        f.canvas.fitToView();
        QCOMPARE(f.canvas.zoom(), before);
    }

    void zoomStopsAtLimitsAndKeepsCentre_data()
    {
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("limit");
        QTest::newRow("in") << true << 8.0;
        QTest::newRow("out") << false << 0.025;
    }

    void zoomStopsAtLimitsAndKeepsCentre()
    {
        QFETCH(bool, in);
        QFETCH(double, limit);
        Fixture f;
        // Whole-number division on purpose: 899 / 2 gives 449 and 619 / 2 gives 309, the pixel
        // that QRect::center() names for this canvas. Half a pixel more would show up as drift at
        // high zoom.
        const QPointF centre((f.canvas.width() - 1) / 2, (f.canvas.height() - 1) / 2);
        const QPointF fieldCentre = f.canvas.toField(centre);
        // Sixty steps are more than either limit needs. The surplus ones must leave the zoom
        // exactly on the limit and must not shift the view either.
        for (int i = 0; i < 60; ++i)
            in ? f.canvas.zoomIn() : f.canvas.zoomOut();
        QCOMPARE(f.canvas.zoom(), limit);
        QVERIFY(QLineF(f.canvas.toField(centre), fieldCentre).length() < 1e-6);
        QVERIFY(!f.canvas.followsField());
    }

    void viewStopsFollowingAfterZoom()
    {
        Fixture f;
        f.canvas.zoomIn();
        const double zoomed = f.canvas.zoom();
        QJsonObject scene = f.world.scene();
        // Twice the width would need a smaller zoom, so a view that still followed the field would
        // give itself away here.
        scene.insert("width", 4800);
        f.canvas.commitScene(scene, -1);
        QCoreApplication::processEvents();
        QCOMPARE(f.canvas.zoom(), zoomed);
        f.canvas.fitToView();
        // An explicit fit works again and uses the new width: 880 / 4800 = 0.183 is below 600 /
        // 1600 = 0.375.
        QVERIFY(qAbs(f.canvas.zoom() - std::min(880.0 / 4800, 600.0 / 1600)) < 1e-9);
    }

    void snapping_data()
    {
        QTest::addColumn<QPointF>("in");
        QTest::addColumn<QPointF>("out");
        // The grid step is 100 and halves go away from zero: 149 falls to 100 and -50 goes to
        // -100, while 150 in the next row rises to 200 and 49.9 falls to 0.
        QTest::newRow("down") << QPointF(149, -50) << QPointF(100, -100);
        QTest::newRow("up") << QPointF(150, 49.9) << QPointF(200, 0);
    }

    void snapping()
    {
        QFETCH(QPointF, in);
        QFETCH(QPointF, out);
        Fixture f("empty", false);
        // Snapping is off at first, and then the point comes back untouched.
        QCOMPARE(f.canvas.snapPoint(in), in);
        f.canvas.setSnap(true);
        QCOMPARE(f.canvas.snapPoint(in), out);
    }

    void tools_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("hint");
        const QString select = "Выделение: перетащи объект. Стрелка — поворот; Ctrl — 45°, Shift — 90°.";
        const QString draw = "Нарисуй объект мышью. Escape — вернуться к выделению.";
        // Some names are aliases that are stored under another one: pan becomes select, paint
        // becomes rect.
        QTest::newRow("pan") << "pan"
                             << "select" << select;
        QTest::newRow("paint") << "paint"
                               << "rect" << draw;
        QTest::newRow("ellipse") << "ellipse"
                                 << "circle" << draw;
        QTest::newRow("regionEllipse") << "regionEllipse"
                                       << "zoneEllipse" << draw;
        // A name the canvas does not know is kept as it is and gets the drawing hint, not the
        // selection hint.
        QTest::newRow("unknown") << "sprocket"
                                 << "sprocket" << draw;
    }

    void tools()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, hint);
        Fixture f("empty", false);
        QSignalSpy changed(&f.canvas, &Canvas::toolChanged);
        QSignalSpy hints(&f.canvas, &Canvas::statusMessage);
        f.canvas.setTool(name);
        f.canvas.setTool(name);
        QCOMPARE(f.canvas.tool(), stored);
        // Setting the same tool twice signals once. For a name stored as select there is no signal
        // at all, since that was the tool already; the hint is sent on every call regardless.
        QCOMPARE(changed.count(), stored == "select" ? 0 : 1);
        QCOMPARE(hints.count(), 2);
        QCOMPARE(hints.last().at(0).toString(), hint);
    }

    void zoneToolShowsRegionsFirst()
    {
        Fixture f("empty", false);
        // Both signals write into one list, so their order can be compared: whoever hears of the
        // zone tool can count on the zones being visible already.
        QStringList order;
        connect(&f.canvas, &Canvas::showRegionsChanged, [&](bool on) { order << QString("regions %1").arg(on); });
        connect(&f.canvas, &Canvas::toolChanged, [&](const QString &t) { order << t; });
        f.canvas.setTool("zone");
        QCOMPARE(order, QStringList({"regions 1", "zone"}));
    }

    void strokeWidth_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("emitted");
        QTest::newRow("zero") << 0.0 << 1.0 << 1;
        QTest::newRow("huge") << 1000.0 << 500.0 << 1;
        // Not a number is dropped and leaves the old width, whereas values that are merely out of
        // range are clamped to 1 or 500.
        QTest::newRow("nan") << qQNaN() << 20.0 << 0;
        QTest::newRow("same") << 20.0 << 20.0 << 0;
    }

    void strokeWidth()
    {
        QFETCH(double, value);
        QFETCH(double, stored);
        QFETCH(int, emitted);
        Fixture f("empty", false);
        QSignalSpy spy(&f.canvas, &Canvas::strokeWidthChanged);
        f.canvas.setStrokeWidth(value);
        QCOMPARE(f.canvas.strokeWidth(), stored);
        QCOMPARE(spy.count(), emitted);
    }

    void colourIgnoresInvalidAndSame()
    {
        Fixture f("empty", false);
        QSignalSpy spy(&f.canvas, &Canvas::colorChanged);
        // An invalid colour and the current colour are both ignored without a signal.
        f.canvas.setColor(QColor());
        f.canvas.setColor(QColor("#20232a"));
        QCOMPARE(spy.count(), 0);
        f.canvas.setColor(Qt::red);
        QCOMPARE(spy.count(), 1);
    }

    void hidingRegionsDeselectsZoneOnly_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("zone") << "zone" << -1;
        QTest::newRow("wall") << "wall" << 0;
    }

    void hidingRegionsDeselectsZoneOnly()
    {
        QFETCH(QString, type);
        QFETCH(int, selectedAfter);
        Fixture f;
        // With width and height a wall is a box too, so one rectangle serves both rows and the
        // click at 1150, 800 hits its middle either way.
        QJsonObject item{{"type", type}, {"x", 1000}, {"y", 700}, {"width", 300}, {"height", 200}};
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {item})));
        f.canvas.setShowRegions(true);
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1150, 800));
        QCOMPARE(f.canvas.selectedItem(), 0);
        QStringList order;
        connect(&f.canvas, &Canvas::selectionChanged, [&] { order << "selection"; });
        connect(&f.canvas, &Canvas::showRegionsChanged, [&] { order << "regions"; });
        f.canvas.setShowRegions(false);
        QCOMPARE(f.canvas.selectedItem(), selectedAfter);
        // A hidden zone cannot stay selected, so its selection is dropped before the regions
        // signal goes out. The wall keeps its selection, and the regions signal comes first
        // because no other is sent.
        QCOMPARE(order.first(), selectedAfter < 0 ? QString("selection") : QString("regions"));
    }

    void runRepaintsAreThrottledWithTrailingRepaint()
    {
        Fixture f;
        PaintCounter counter;
        f.canvas.installEventFilter(&counter);
        // The canvas takes its time from this clock, so the throttle is driven by advance() and
        // the test does not depend on how fast the machine is.
        ManualClock &clock = testClock(f.services);
        f.canvas.setRunning(true);
        // Lets the paints caused by showing and starting happen now; they would otherwise be
        // counted with the first step.
        QCoreApplication::processEvents();
        QVERIFY(!f.world.robots.isEmpty());
        // The robot moves at every step: every repaint has something to show.
        const auto step = [&f] {
            // Moved by hand because no program is driving the robot; without a visible change the
            // canvas would skip the repaint while running.
            f.world.robots[0].position += QPointF(7, 0);
            f.world.advance(0.01);
        };
        counter.paints = 0;
        step();
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 1);
        // The first step painted at once. These five take the clock from 0 to 10 after that paint,
        // still too soon for another, and together they leave a single pending timer, not one
        // each.
        for (int i = 0; i < 5; ++i) {
            clock.advance(2);
            step();
            QCoreApplication::processEvents();
        }
        QCOMPARE(counter.paints, 1);
        QCOMPARE(clock.pendingTimers(), 1);
        // At 20 the timer has fired and paints the latest state, so the last step of a burst does
        // show up.
        clock.advance(10);
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 2);
        // A step that changes nothing shown paints nothing.
        clock.advance(20);
        // The signal alone, with no robot moved: enough time has passed, so it is the unchanged
        // picture that prevents a paint here.
        emit f.world.advanced();
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 2);

        f.canvas.setRunning(false);
        QCoreApplication::processEvents();
        counter.paints = 0;
        // When stopped, neither the throttle nor the test for changes applies: three signals give
        // three paints though nothing moved.
        for (int i = 0; i < 3; ++i) {
            emit f.world.advanced();
            QCoreApplication::processEvents();
        }
        QCOMPARE(counter.paints, 3);
    }

    void historyKeepsEightyAndRoundTrips()
    {
        Fixture f("maze");
        const QJsonObject start = f.world.scene();
        QSignalSpy edited(&f.canvas, &Canvas::sceneEdited);
        QList<QJsonObject> scenes{start};
        // One edit more than the history holds, and each wall differs by i so that no edit equals
        // the scene before it.
        for (int i = 0; i < 81; ++i) {
            const QJsonObject before = f.world.scene();
            QJsonArray items = f.items();
            items.append(wall(100 + i, 100, 300, 300 + i));
            f.canvas.commitScene(withItems(before, items), -1);
            // Recorded after the commit, because a before-scene equal to the current one is not
            // recorded at all.
            f.canvas.recordUndo(before);
            scenes.append(f.world.scene());
        }
        QCOMPARE(edited.count(), 81);
        QCOMPARE(f.canvas.undoCount(), 80);
        while (f.canvas.undoCount() > 0)
            f.canvas.undo();
        // The oldest step was pushed out, so undoing all 80 ends after the first edit and not at
        // the starting scene.
        QCOMPARE(f.world.scene(), scenes.at(1));
        QCOMPARE(f.canvas.redoCount(), 80);
        while (f.canvas.redoCount() > 0)
            f.canvas.redo();
        QCOMPARE(f.world.scene(), scenes.last());
    }

    void randomEditsRoundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"empty", "line", "maze", "ring"})
            QTest::newRow(kind) << QString(kind);
    }

    void randomEditsRoundTrip()
    {
        QFETCH(QString, kind);
        Fixture f(kind);
        f.canvas.setShowRegions(true);
        QTemporaryDir dir;
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // A real file on disk for the background steps of the random run.
        const QString pictureFile = dir.filePath("floor.png");
        QVERIFY(picture.save(pictureFile));
        // Undoing a robot move or turn pins its start pose (the history's
        // before-image), so the round trip starts from pinned robots.
        QJsonObject pinned = f.world.scene();
        QJsonArray robots = pinned.value("robots").toArray();
        for (qsizetype i = 0; i < robots.size(); ++i) {
            QJsonObject r = robots.at(i).toObject();
            r.insert("startPose", canvasdetail::startPoseOf(r));
            robots.replace(i, r);
        }
        pinned.insert("robots", robots);
        QVERIFY(f.world.updateScene(pinned));
        // Taken after the pinning, so this is the scene that undoing everything has to reach
        // exactly.
        const QJsonObject start = f.world.scene();
        // The seed depends on the field's name, so each kind of field gets a sequence of its own.
        std::mt19937 random(qHash(kind));
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
        const QStringList tools{"wall", "line", "curve", "curvedWall", "rect", "circle", "can", "ball", "zone"};
        for (int step = 0; step < 40; ++step) {
            // Gives 0 to 8: 0 draws, 1 to 7 have their own case and 8 is the background step under
            // default.
            const int op = int(uniform(0, 9));
            const QJsonArray items = f.items();
            // An empty field can only be drawn on, as every later case picks an item by index.
            if (op == 0 || items.isEmpty()) {
                f.canvas.setTool(tools.at(int(uniform(0, tools.size()))));
                f.drag(f.at(uniform(200, 2200), uniform(200, 1400)), f.at(uniform(200, 2200), uniform(200, 1400)));
                // Without this the next press would draw again where it should grab an item.
                f.canvas.setTool("select");
                continue;
            }
            const int index = int(uniform(0, items.size()));
            const QJsonObject item = items.at(index).toObject();
            const QList<QPointF> handles = canvasdetail::itemHandles(item);
            // Items that have handles are grabbed by a random one, so both reshaping and moving
            // occur; the others are taken in the middle of their outline.
            const QPointF grip = handles.isEmpty() ? canvasdetail::itemShapePath(item).boundingRect().center()
                                                   : handles.at(int(uniform(0, handles.size())));
            switch (op) {
            // Two of the nine numbers lead to a drag, which makes it twice as likely as most other
            // edits.
            case 1:
            case 2:
                f.drag(f.at(grip.x(), grip.y()), f.at(grip.x() + uniform(-300, 300), grip.y() + uniform(-300, 300)));
                break;
            case 3:
                QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(grip.x(), grip.y()));
                // The click may have hit something else lying on top, or nothing. That is fine:
                // the test asks only that whatever happened can be undone and redone.
                QTest::keyClick(&f.canvas, Qt::Key_Delete);
                break;
            case 4:
                QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(grip.x(), grip.y()));
                QTest::keyClick(&f.canvas, Qt::Key_D, Qt::ControlModifier);
                break;
            case 5:
                QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(grip.x(), grip.y()));
                f.canvas.rotateSelection(uniform(-180, 180));
                break;
            case 6: {
                const QJsonObject robot = f.world.robotTelemetry(0);
                // Off the centre, where the gyro sits and would be grabbed in place of the body.
                // The position comes from telemetry because that is where the robot is drawn.
                const QPointF body(robot.value("x").toDouble() - 45, robot.value("y").toDouble() + 55);
                // An earlier step may have left an item selected, and rotateSelection would then
                // turn the item.
                f.canvas.setSelectedRobot(0);
                if (uniform(0, 1) < 0.5)
                    f.canvas.rotateSelection(uniform(-90, 90));
                else
                    f.drag(f.at(body.x(), body.y()),
                           f.at(body.x() + uniform(-200, 200), body.y() + uniform(-200, 200)));
                break;
            }
            case 7: {
                // A popup edit: one number row changed and finished.
                QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(grip.x(), grip.y()));
                // The click may have opened no popup, or one without number rows, so both are
                // checked before a row is picked.
                if (QFrame *popup = shownPopup(f.canvas)) {
                    const auto boxes = popup->findChildren<QDoubleSpinBox *>();
                    if (!boxes.isEmpty()) {
                        QDoubleSpinBox *box = boxes.at(int(uniform(0, boxes.size())));
                        box->setValue(box->value() + uniform(-80, 80));
                        // Setting the value is not yet an edit; a row is applied when its box
                        // reports that editing has finished.
                        emit box->editingFinished();
                    }
                }
                break;
            }
            default:
                if (uniform(0, 1) < 0.5)
                    f.canvas.setBackgroundImage(pictureFile);
                else
                    f.canvas.clearBackgroundImage();
                break;
            }
        }
        const QJsonObject end = f.world.scene();
        // Guards against a run in which most steps missed, which would pass the round trip without
        // testing much.
        QVERIFY(f.canvas.undoCount() > 10);
        while (f.canvas.undoCount() > 0)
            f.canvas.undo();
        QCOMPARE(f.world.scene(), start);
        while (f.canvas.redoCount() > 0)
            f.canvas.redo();
        // Redo must lead back to the same end, so each step has to keep its after-state as exactly
        // as its before-state.
        QCOMPARE(f.world.scene(), end);
    }

    void unchangedEditRecordsNothing()
    {
        Fixture f;
        f.canvas.recordUndo(f.world.scene());
        QCOMPARE(f.canvas.undoCount(), 0);
    }

    void refusedUndoKeepsBothStacks()
    {
        Fixture f;
        QJsonObject broken = f.world.scene();
        QJsonArray robots = broken.value("robots").toArray();
        QJsonObject robot = robots.at(0).toObject();
        // Text where a number belongs makes the World refuse this scene. The error it gives is
        // kept to compare with the message of the undo.
        robot.insert("startPose", QJsonObject{{"x", "left"}});
        robots.replace(0, robot);
        broken.insert("robots", robots);
        QString error;
        QVERIFY(!f.world.updateScene(broken, &error));
        // recordUndo checks only for a difference, not whether the scene is valid, so this puts a
        // step on the stack that cannot be restored.
        f.canvas.recordUndo(broken);
        QCOMPARE(f.canvas.undoCount(), 1);
        const QJsonObject current = f.world.scene();
        QSignalSpy messages(&f.canvas, &Canvas::statusMessage);
        QSignalSpy edited(&f.canvas, &Canvas::sceneEdited);
        QSignalSpy selection(&f.canvas, &Canvas::selectionChanged);
        // The World turns the scene down, so the canvas passes the reason on and changes nothing
        // else: the step stays available, no redo appears and neither sceneEdited nor
        // selectionChanged is sent.
        f.canvas.undo();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), error);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(selection.count(), 0);
        QCOMPARE(f.canvas.undoCount(), 1);
        QCOMPARE(f.canvas.redoCount(), 0);
        QCOMPARE(f.world.scene(), current);
    }

    void undoRefusedWhileRunning()
    {
        Fixture f;
        const QJsonObject before = f.world.scene();
        f.canvas.commitScene(withItems(before, {wall(0, 0, 500, 500)}), -1);
        // The step must be recorded before the run starts, so that there is something the undo
        // could have taken.
        f.canvas.recordUndo(before);
        f.canvas.setRunning(true);
        QSignalSpy edited(&f.canvas, &Canvas::sceneEdited);
        f.canvas.undo();
        QCOMPARE(edited.count(), 0);
        QCOMPARE(f.canvas.undoCount(), 1);
    }

    void dragMovesItemInOneUndoStep()
    {
        Fixture f;
        // Goes straight to the World, past the history, so the drag below is the only step there
        // can be.
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {wall(1200, 300, 1800, 300)})));
        const QJsonObject start = f.world.scene();
        // Grabbed at its middle, well away from the ends, so the whole wall moves. Both y and y2
        // must follow from 300 to about 500.
        f.drag(f.at(1500, 300), f.at(1500, 500));
        const QJsonObject moved = f.items().at(0).toObject();
        QVERIFY(qAbs(moved.value("y").toDouble() - 500) < 4);
        QVERIFY(qAbs(moved.value("y2").toDouble() - 500) < 4);
        QCOMPARE(f.canvas.undoCount(), 1);
        f.canvas.undo();
        QCOMPARE(f.world.scene(), start);
    }

    // Moves faster than frames: each paint applies the last of them, and the
    // release applies the last one before its single undo step.
    void dragAppliesTheLastMovePerPaint()
    {
        Fixture f;
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {wall(1200, 300, 1800, 300)})));
        const QJsonObject start = f.world.scene();
        QSignalSpy edits(&f.world, &World::fieldEdited);
        QTest::mousePress(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 300));
        for (int y : {350, 400, 450})
            f.move(f.at(1500, y), Qt::LeftButton);
        // Three moves have arrived and none has reached the World yet; they only replaced one
        // another as the pending one.
        QCOMPARE(edits.count(), 0);
        // Rendering the widget counts as a paint and applies the waiting move, the one to 450.
        f.canvas.grab();
        QCOMPARE(edits.count(), 1);
        QVERIFY(qAbs(f.items().at(0).toObject().value("y").toDouble() - 450) < 4);
        // Nothing is pending any more, so a further paint must not edit the field again.
        f.canvas.grab();
        QCOMPARE(edits.count(), 1);
        for (int y : {500, 550})
            f.move(f.at(1500, y), Qt::LeftButton);
        QTest::mouseRelease(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 550));
        // The release applies the move to 550, and the move to 500 is lost. That makes two edits
        // for five moves, all within one undo step.
        QCOMPARE(edits.count(), 2);
        QVERIFY(qAbs(f.items().at(0).toObject().value("y").toDouble() - 550) < 4);
        QVERIFY(qAbs(f.items().at(0).toObject().value("y2").toDouble() - 550) < 4);
        QCOMPARE(f.canvas.undoCount(), 1);
        f.canvas.undo();
        QCOMPARE(f.world.scene(), start);
    }

    void lockedFieldMovesOnlyCansAndBalls_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("moves");
        QTest::newRow("wall") << "wall" << false;
        QTest::newRow("can") << "can" << true;
    }

    void lockedFieldMovesOnlyCansAndBalls()
    {
        QFETCH(QString, type);
        QFETCH(bool, moves);
        Fixture f;
        // Both items lie under the same point, 1500, 300, so one drag serves for both rows.
        QJsonObject item = type == "can" ? QJsonObject{{"type", "can"}, {"x", 1500}, {"y", 300}, {"radius", 33}}
                                         : wall(1200, 300, 1800, 300);
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {item})));
        f.canvas.setLocked(true);
        f.drag(f.at(1500, 300), f.at(1500, 600));
        // The drag aims at 600: the can must end well past 500 while the wall keeps its 300.
        QCOMPARE(f.items().at(0).toObject().value("y").toDouble() > 500, moves);
    }

    void escapeMidDragRestoresPressScene()
    {
        Fixture f;
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {wall(1200, 300, 1800, 300)})));
        const QJsonObject start = f.world.scene();
        QTest::mousePress(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 300));
        f.move(f.at(1500, 700), Qt::LeftButton);
        f.canvas.grab(); // the move reaches the world with the next paint
        QVERIFY(f.world.scene() != start);
        // Left pending on purpose: Escape has to drop this move as well, or the next paint would
        // put it into the restored scene.
        f.move(f.at(1500, 800), Qt::LeftButton);
        QTest::keyClick(&f.canvas, Qt::Key_Escape);
        QCOMPARE(f.world.scene(), start);
        // The button is still down after Escape. Its release belongs to a drag that is already
        // over, so it must not record a step.
        QTest::mouseRelease(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 700));
        QCOMPARE(f.canvas.undoCount(), 0);
    }

    void setToolMidDragRecordsTheStep()
    {
        Fixture f;
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {wall(1200, 300, 1800, 300)})));
        QTest::mousePress(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 300));
        f.move(f.at(1500, 700), Qt::LeftButton);
        // Changing the tool ends the drag and records its step at once, so the release that
        // follows has nothing left to add.
        f.canvas.setTool("wall");
        QCOMPARE(f.canvas.undoCount(), 1);
        QTest::mouseRelease(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 700));
        QCOMPARE(f.canvas.undoCount(), 1);
    }

    void drawingToolsMakeItems_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QJsonObject>("expected");
        // Drawn from the lower right to the upper left: x and y must still be the smaller corner,
        // and the sides come out positive as 300 by 200.
        QTest::newRow("rect backwards") << "rect" << QPointF(900, 900) << QPointF(600, 700)
                                        << QJsonObject{{"type", "rect"}, {"x", 600},      {"y", 700},
                                                       {"width", 300},   {"height", 200}, {"color", "#20232a"}};
        QTest::newRow("zone ellipse") << "zoneEllipse" << QPointF(600, 700) << QPointF(900, 900)
                                      << QJsonObject{{"type", "zone"}, {"x", 600},         {"y", 700},
                                                     {"width", 300},   {"height", 200},    {"color", "#20232a"},
                                                     {"name", "Зона"}, {"kind", "ellipse"}};
        // The can keeps the press point and a radius of 33; where the drag ends does not matter.
        QTest::newRow("can at press")
            << "can" << QPointF(600, 700) << QPointF(900, 900)
            << QJsonObject{{"type", "can"}, {"x", 600}, {"y", 700}, {"radius", 33}, {"color", "#20232a"}};
        // The control points sit at the thirds of the line, x 1100 and 1200, and are pushed off to
        // opposite sides by 0.35 of its length: 300 * 0.35 = 105 gives y 1105 and 895, a gentle S.
        QTest::newRow("curve") << "curve" << QPointF(1000, 1000) << QPointF(1300, 1000)
                               << QJsonObject{{"type", "curve"}, {"x", 1000},   {"y", 1000},         {"x2", 1300},
                                              {"y2", 1000},      {"cx1", 1100}, {"cy1", 1105},       {"cx2", 1200},
                                              {"cy2", 895},      {"width", 20}, {"color", "#20232a"}};
    }

    void drawingToolsMakeItems()
    {
        QFETCH(QString, tool);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QJsonObject, expected);
        Fixture f;
        // The points in the table are multiples of 100, so snapping removes the pixel rounding of
        // the drag and exact numbers can be expected.
        f.canvas.setSnap(true);
        f.canvas.setTool(tool);
        f.drag(f.at(from.x(), from.y()), f.at(to.x(), to.y()));
        QCOMPARE(f.items().size(), 1);
        QJsonObject item = f.items().at(0).toObject();
        // Only the keys of the table are checked; the canvas may add others, such as an id.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QJsonValue got = item.value(it.key());
            if (it->isDouble())
                QVERIFY2(qAbs(got.toDouble() - it->toDouble()) < 1e-6, qPrintable(it.key()));
            else
                QCOMPARE(got, it.value());
        }
        QCOMPARE(f.canvas.selectedItem(), 0);
        QCOMPARE(f.canvas.undoCount(), 1);
    }

    void fullFieldRefusesTheNextItem()
    {
        Fixture f;
        QJsonArray items;
        // Exactly as many items as a field may hold, which the World still accepts. The remainder
        // keeps the lines within the field's width.
        for (int i = 0; i < 5000; ++i)
            items.append(QJsonObject{{"type", "line"}, {"x", i % 2000}, {"y", 100}, {"x2", i % 2000}, {"y2", 200}});
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), items)));
        QSignalSpy messages(&f.canvas, &Canvas::statusMessage);
        f.canvas.setTool("can");
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1000, 1000));
        QCOMPARE(f.items().size(), 5000);
        // The message names the limit, and since no item was added there is no undo step either.
        QVERIFY(messages.last().at(0).toString().contains("5000"));
        QCOMPARE(f.canvas.undoCount(), 0);
    }

    void shortDrawingDragMakesNothing()
    {
        Fixture f;
        f.canvas.setTool("wall");
        // Three pixels are too short to count as drawing a wall.
        f.drag(f.at(600, 600), f.at(600, 600) + QPoint(3, 0));
        QCOMPARE(f.items().size(), 0);
        // On a locked field even a long drag draws nothing.
        f.canvas.setLocked(true);
        f.drag(f.at(600, 600), f.at(900, 600));
        QCOMPARE(f.items().size(), 0);
    }

    void clickOnRobotSelectsIt()
    {
        Fixture f;
        QJsonObject scene = f.world.scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject second = robots.at(0).toObject();
        // An id that differs from the robot's place in the array, 1, so the check below shows that
        // the selection goes by id.
        second.insert("id", 4);
        second.insert("x", 1800);
        second.insert("y", 1200);
        second.insert("startPose", QJsonObject{{"x", 1800}, {"y", 1200}, {"angle", 0}});
        robots.append(second);
        scene.insert("robots", robots);
        QString error;
        QVERIFY2(f.world.updateScene(scene, &error), qPrintable(error));
        QSignalSpy robotSpy(&f.canvas, &Canvas::selectedRobotChanged);
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1800, 1200));
        QCOMPARE(f.canvas.selectedRobot(), 4);
        QCOMPARE(robotSpy.count(), 1);
        // A click on the empty field does not clear the robot selection.
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(100, 1500));
        QCOMPARE(f.canvas.selectedRobot(), 4);
    }

    void robotDragStopsAtBorderAndUndoes()
    {
        Fixture f;
        const QJsonObject start = f.world.scene();
        const QJsonObject robot = f.world.robotTelemetry(0);
        const QPointF pos(robot.value("x").toDouble(), robot.value("y").toDouble());
        // The gyro sits on the robot's centre; grab the body beside it.
        const QPointF grip = pos + QPointF(-45, 55);
        // Aims 400 mm beyond the top border; the robot's position is held at the border, exactly
        // 0.
        f.drag(f.at(grip.x(), grip.y()), f.at(grip.x(), -400));
        QCOMPARE(f.canvas.selectedSensorPort(), -1);
        QCOMPARE(f.world.robotTelemetry(0).value("y").toDouble(), 0.0);
        QCOMPARE(f.canvas.undoCount(), 1);
        f.canvas.undo();
        QCOMPARE(f.world.robotTelemetry(0).value("y").toDouble(), pos.y());
    }

    // A drag of a robot's body, sensor or mechanism, and a turn of its body:
    // moves faster than frames reach the World once per paint, the release
    // applies the last move, and the World ends as a commit of that last
    // move's scene would leave it, with one undo step back to the press.
    void robotPartDragAppliesTheLastMovePerPaint_data()
    {
        // The port doubles as the name of the part: a positive number is a sensor's port, -1 the
        // body and -2 the mechanism.
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("turn");
        QTest::newRow("body") << -1 << false;
        QTest::newRow("sensor") << 2 << false;
        QTest::newRow("mechanism") << -2 << false;
        QTest::newRow("turn the body") << -1 << true;
        QTest::newRow("turn the sensor") << 2 << true;
    }

    void robotPartDragAppliesTheLastMovePerPaint()
    {
        QFETCH(int, port);
        QFETCH(bool, turn);
        Fixture f;
        // Robot 0 turned 30°, its ultrasonic sensor at the back left, a gripper in front.
        QJsonObject scene = f.world.scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject robot = robots.at(0).toObject();
        robot.insert("x", 1200);
        robot.insert("y", 800);
        // A turned robot makes the field's axes differ from its own, so a part moved by the field
        // distance without turning it back would end up in the wrong place.
        robot.insert("angle", 30);
        robot.insert("sensors", QJsonArray{QJsonObject{
                                    {"port", 2}, {"type", "ultrasonic"}, {"x", -40}, {"y", -60}, {"angle", 0}}});
        robot.insert("mechanism", QJsonObject{{"type", "gripper"}});
        robots.replace(0, robot);
        scene.insert("robots", robots);
        QString error;
        QVERIFY2(f.world.updateScene(scene, &error), qPrintable(error));
        // Read back after the World has taken the scene, so the comparisons below start from what
        // it really holds. The robot is taken from it for the same reason.
        const QJsonObject start = f.world.scene();
        robot = start.value("robots").toArray().at(0).toObject();
        const QPointF centre(1200, 800);
        // From the robot's own coordinates to the field: turn by its 30 degrees, then add its
        // centre.
        const auto onField = [&](const QPointF &local) { return centre + canvasdetail::rotateVector(local, 30); };

        QPoint from;
        Canvas::RotationFrame frame;
        if (turn) {
            // The handle belongs to the selected part, so the part is selected first. The frame is
            // kept from before the press because the expected angle is worked out from its pivot
            // and starting angle.
            f.canvas.selectSensor(0, port);
            QVERIFY(f.canvas.rotationFrame(&frame));
            from = f.canvas.rotationHandlePos().toPoint();
        } else if (port == -1) {
            // A spot on the body, clear of the sensor at -40, -60 and of the gripper in front.
            from = f.at(onField(QPointF(-20, 50)).x(), onField(QPointF(-20, 50)).y());
        } else if (port == 2) {
            from = f.canvas.toWidget(onField(QPointF(-40, -60))).toPoint();
        } else {
            // The tip of the gripper's outline, clear of the body and the sensor.
            QPointF tip(-1e9, 0);
            for (const QPolygonF &polygon : mechanismPolygons(robot, 0, 0))
                for (const QPointF &p : polygon)
                    if (p.x() > tip.x())
                        tip = p;
            // Two millimetres back from the tip, so that rounding to a pixel does not miss the
            // outline.
            from = f.canvas.toWidget(onField(tip - QPointF(2, 0))).toPoint();
        }
        QSignalSpy edits(&f.world, &World::sceneChanged);
        QTest::mousePress(&f.canvas, Qt::LeftButton, Qt::NoModifier, from);
        QCOMPARE(f.canvas.selectedRobot(), 0);
        QCOMPARE(f.canvas.selectedSensorPort(), port);
        // Across the handle's radius for a turn.
        QPoint steps[] = {QPoint(12, 5), QPoint(30, 14), QPoint(41, 26), QPoint(57, 20), QPoint(66, 31)};
        if (turn) {
            // Turns each offset by a quarter, x, y to -y, x, so the pointer goes round the pivot.
            // The uneven offsets make every move lead to a different result, so a wrong one would
            // be noticed.
            for (QPoint &step : steps)
                step = QPoint(-step.y(), step.x());
        }
        for (int i = 0; i < 3; ++i)
            f.move(from + steps[i], Qt::LeftButton);
        // The three moves are still waiting; the first paint hands over the third alone, and the
        // second paint has nothing to apply.
        QCOMPARE(edits.count(), 0);
        f.canvas.grab();
        QCOMPARE(edits.count(), 1);
        f.canvas.grab();
        QCOMPARE(edits.count(), 1);
        for (int i = 3; i < 5; ++i)
            f.move(from + steps[i], Qt::LeftButton);
        QTest::mouseRelease(&f.canvas, Qt::LeftButton, Qt::NoModifier, from + steps[4]);
        QCOMPARE(edits.count(), 2);

        // The last move's scene, committed at once on a World as it was at the press.
        World expected(f.services);
        QVERIFY(expected.loadScene(start, &error));
        // Measured between the same whole pixels that the canvas was given, so rounding is the
        // same on both sides and the scenes can be compared for equality.
        const QPointF d = f.canvas.toField(QPointF(from + steps[4])) - f.canvas.toField(QPointF(from));
        // Sensors and mechanism are placed in the robot's own coordinates, so the distance is
        // turned back by the robot's 30 degrees.
        const QPointF ld = canvasdetail::rotateVector(d, -30);
        QJsonObject edited = robot;
        if (turn) {
            // The angle of a widget pixel as seen from the pivot. A turn adds the difference
            // between the last and the first of these to the starting angle.
            const auto direction = [&](const QPoint &w) {
                const QPointF v = f.canvas.toField(QPointF(w)) - frame.pivot;
                return std::atan2(v.y(), v.x()) * 180 / M_PI;
            };
            const double angle = canvasdetail::reduceAngle(
                frame.angle + canvasdetail::reduceAngle(direction(from + steps[4]) - direction(from)));
            if (port == -1) {
                // A body edit writes the start pose along with the new one, so the place where the
                // robot starts does not move with it.
                edited.insert("startPose", canvasdetail::startPoseOf(robot));
                edited.insert("angle", angle);
            } else {
                QJsonObject sensor = robot.value("sensors").toArray().at(0).toObject();
                sensor.insert("angle", angle);
                edited.insert("sensors", QJsonArray{sensor});
            }
            // Makes sure the pointer really caused a turn; a drag that missed the handle would
            // otherwise be compared with almost nothing.
            QVERIFY(qAbs(angle - (port == -1 ? 30 : 0)) > 5);
        } else if (port == -1) {
            edited.insert("startPose", canvasdetail::startPoseOf(robot));
            edited.insert("x", 1200 + d.x());
            edited.insert("y", 800 + d.y());
        } else if (port == 2) {
            QJsonObject sensor = robot.value("sensors").toArray().at(0).toObject();
            sensor.insert("x", -40 + ld.x());
            sensor.insert("y", -60 + ld.y());
            edited.insert("sensors", QJsonArray{sensor});
        } else {
            QJsonObject mech = robot.value("mechanism").toObject();
            // The gripper was described without a position, so its drag starts from the default
            // place, 62 ahead of the centre and 0 to the side.
            mech.insert("x", 62 + ld.x());
            mech.insert("y", ld.y());
            edited.insert("mechanism", mech);
        }
        QJsonObject last = start;
        last.insert("robots", QJsonArray{edited});
        QVERIFY2(expected.updateScene(last, &error, port == -1 ? 0 : -1), qPrintable(error));
        QCOMPARE(f.world.scene(), expected.scene());
        QCOMPARE(f.world.robotTelemetry(0), expected.robotTelemetry(0));
        // Two edits reached the World, yet the whole drag is one step back.
        QCOMPARE(f.canvas.undoCount(), 1);
        f.canvas.undo();
        // The step back of a body pins the start pose the drag showed.
        QCOMPARE(f.world.scene(), port == -1 ? canvasdetail::withRobotPose(start, 0, centre, 30) : start);
        QCOMPARE(f.world.robotTelemetry(0).value("x").toDouble(), 1200.0);
        QCOMPARE(f.world.robotTelemetry(0).value("angle").toDouble(), 30.0);
    }

    // A robot left off its described pose (as after a run) dragged back onto
    // that pose stands where the drag put it, not where the run left it.
    void robotDraggedOntoItsDescribedPoseStandsThere()
    {
        Fixture f;
        f.canvas.setSnap(true);
        QJsonObject scene = f.world.scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject robot = robots.at(0).toObject();
        robot.insert("x", 1200);
        robot.insert("y", 800);
        robots.replace(0, robot);
        scene.insert("robots", robots);
        QVERIFY(f.world.updateScene(scene));
        // Changes the running robot only. The description still says 1200, which is the gap
        // between the two that a run leaves behind.
        f.world.mutableRobot(0)->position = QPointF(1300, 800);
        const QPoint from = f.at(1300 - 20, 800 + 50);
        QTest::mousePress(&f.canvas, Qt::LeftButton, Qt::NoModifier, from);
        QCOMPARE(f.canvas.selectedSensorPort(), -1);
        // Takes the robot back by exactly its 100 mm of drift, so the described x ends with the
        // value it already had. Placing the robot must not hinge on that number having changed.
        const QPoint to = f.at(1200 - 20, 800 + 50);
        f.move(to, Qt::LeftButton);
        QTest::mouseRelease(&f.canvas, Qt::LeftButton, Qt::NoModifier, to);
        // robot() gives the described pose and robotTelemetry() the running one; after the drag
        // both have to agree.
        QCOMPARE(f.world.robot(0).value("x").toDouble(), 1200.0);
        QCOMPARE(f.world.robotTelemetry(0).value("x").toDouble(), 1200.0);
        QCOMPARE(f.canvas.undoCount(), 1);
    }

    void startPoseMarkerDragPlacesTheStart()
    {
        Fixture f;
        const QJsonObject robot = f.world.robotTelemetry(0);
        const QPointF start(robot.value("x").toDouble(), robot.value("y").toDouble());
        const QPointF grip = start + QPointF(-45, 55);
        // Takes the robot 800 mm to the right, so that its body no longer covers the start marker
        // it leaves behind.
        f.drag(f.at(grip.x(), grip.y()), f.at(grip.x() + 800, grip.y()));
        QCOMPARE(f.canvas.undoCount(), 1);
        QCoreApplication::processEvents();

        // The marker stayed at the start pose, now clear of the robot.
        const QImage image = f.canvas.grab().toImage();
        // Looks six pixels above the marker's centre and compares the hue only, which tolerates
        // blending with the background.
        const QColor marker(image.pixel(f.at(start.x(), start.y()) + QPoint(0, -6)));
        QVERIFY2(qAbs(marker.hue() - 353) <= 6, qPrintable(marker.name()));

        f.drag(f.at(start.x(), start.y()), f.at(start.x(), start.y() + 300));
        // The drag is over, so no robot is noted as having its marker dragged.
        QCOMPARE(f.canvas.startPoseDragRobot(), -1);
        const QJsonObject pose = f.world.robot(0).value("startPose").toObject();
        QVERIFY(qAbs(pose.value("y").toDouble() - (start.y() + 300)) < 4);
        // One step for the robot and one for its marker; the undo below takes back only the
        // second.
        QCOMPARE(f.canvas.undoCount(), 2);
        f.canvas.undo();
        QCOMPARE(f.world.robot(0).value("startPose").toObject().value("y").toDouble(), start.y());
    }

    // The painted handle sits where rotationHandlePos puts it, for the
    // robot's run-time pose, its body or one of its sensors.
    void rotationHandlePaintedAtItsPosition_data()
    {
        QTest::addColumn<bool>("sensor");
        QTest::addColumn<double>("angle");   // run-time heading
        QTest::addColumn<QPointF>("offset"); // run-time move from the start pose
        QTest::newRow("body at the start pose") << false << 0.0 << QPointF();
        QTest::newRow("body, robot moved and turned") << false << 50.0 << QPointF(260, 140);
        QTest::newRow("sensor, robot turned") << true << 70.0 << QPointF();
        QTest::newRow("sensor, robot moved and turned") << true << -35.0 << QPointF(-180, 220);
    }
    void rotationHandlePaintedAtItsPosition()
    {
        QFETCH(bool, sensor);
        QFETCH(double, angle);
        QFETCH(QPointF, offset);
        Fixture f;
        QVERIFY(!f.world.robots.isEmpty());
        // Set on the running robot directly, so its described pose stays as it was and the handle
        // has to follow the run-time one.
        f.world.robots[0].position += offset;
        f.world.robots[0].angle = angle;
        if (sensor) {
            const QJsonArray sensors = f.world.robot(0).value("sensors").toArray();
            QVERIFY(!sensors.isEmpty());
            f.canvas.selectSensor(0, sensors.at(0).toObject().value("port").toInt());
        } else {
            f.canvas.setSelectedRobot(0);
        }
        QCoreApplication::processEvents();
        const QPoint handle = f.canvas.rotationHandlePos().toPoint();
        // Checked first because the pixels read below would otherwise lie outside the image.
        QVERIFY(f.canvas.rect().contains(handle));
        const QImage image = f.canvas.grab().toImage();
        // The ring's blue on all four sides, the pale fill between ring and arrow.
        for (const QPoint side : {QPoint(12, 0), QPoint(-12, 0), QPoint(0, 12), QPoint(0, -12)}) {
            bool ring = false;
            // The ring lies about 12 px from the centre. The handle's true position is rounded to
            // a pixel, so one pixel further in or out is accepted too.
            for (int d = -1; d <= 1; ++d) {
                const QColor c(image.pixel(handle + side + (side.x() ? QPoint(d, 0) : QPoint(0, d))));
                ring |= qAbs(c.red() - 0x21) < 30 && qAbs(c.green() - 0x8d) < 30 && qAbs(c.blue() - 0xf0) < 30;
            }
            QVERIFY2(ring, qPrintable(QString("side %1,%2").arg(side.x()).arg(side.y())));
        }
        // Ten pixels to the left is between ring and arrow, where the plain fill must show
        // unblended.
        QCOMPARE(QColor(image.pixel(handle + QPoint(-10, 0))), QColor("#eef7ff"));
    }

    void rotationHandleTurnsInSteps()
    {
        Fixture f;
        f.canvas.setSelectedRobot(0);
        QCoreApplication::processEvents();
        const QPoint handle = f.canvas.rotationHandlePos().toPoint();
        const QImage image = f.canvas.grab().toImage();
        bool ring = false;
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c(image.pixel(handle + QPoint(12 + dx, 0)));
            ring |= qAbs(c.red() - 0x21) < 30 && qAbs(c.green() - 0x8d) < 30 && qAbs(c.blue() - 0xf0) < 30;
        }
        QVERIFY(ring);

        Canvas::RotationFrame frame;
        QVERIFY(f.canvas.rotationFrame(&frame));
        const QPointF pivot = f.canvas.toWidget(frame.pivot);
        // The pointer goes 80 degrees round the pivot. With Shift held the turn goes in steps of
        // 90, so the nearest step, 90, is expected.
        const QPointF quarter = pivot + QTransform().rotate(80).map(QPointF(handle) - pivot);
        QTest::mousePress(&f.canvas, Qt::LeftButton, Qt::NoModifier, handle);
        f.move(quarter.toPoint(), Qt::LeftButton, Qt::ShiftModifier);
        // The release comes without Shift at the same point and must keep the stepped angle, not
        // fall back to 80.
        QTest::mouseRelease(&f.canvas, Qt::LeftButton, Qt::NoModifier, quarter.toPoint());
        QCOMPARE(f.world.robotTelemetry(0).value("angle").toDouble(), 90.0);
        QCOMPARE(f.canvas.undoCount(), 1);
        f.canvas.undo();
        QCOMPARE(f.world.robotTelemetry(0).value("angle").toDouble(), 0.0);
    }

    void selectSensorByPort_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("selected");
        // Port 2 carries a sensor on the default robot. A port that has none, or that is no port
        // at all, leaves the selection empty and sends no signal.
        QTest::newRow("present") << 2 << 2;
        QTest::newRow("beyond the count") << 5 << -1;
        QTest::newRow("zero") << 0 << -1;
    }

    void selectSensorByPort()
    {
        QFETCH(int, port);
        QFETCH(int, selected);
        Fixture f("empty", false);
        QSignalSpy spy(&f.canvas, &Canvas::selectionChanged);
        f.canvas.selectSensor(0, port);
        QCOMPARE(f.canvas.selectedSensorPort(), selected);
        QCOMPARE(spy.count(), selected > 0 ? 1 : 0);
    }

    void robotConfigurationKeepsPose()
    {
        Fixture f;
        QJsonObject configuration = f.world.robot(0);
        // Part of the configuration but not to be applied: the pose stays the World's, while the
        // new name is taken.
        configuration.insert("x", 5);
        configuration.insert("name", "Ровер");
        // Applying what is already there counts as success but leaves no undo step.
        QVERIFY(f.canvas.applyRobotConfiguration(0, f.world.robot(0)));
        QCOMPARE(f.canvas.undoCount(), 0);
        QVERIFY(f.canvas.applyRobotConfiguration(0, configuration));
        QCOMPARE(f.world.robot(0).value("name").toString(), QString("Ровер"));
        QVERIFY(f.world.robot(0).value("x").toDouble() != 5);
        QCOMPARE(f.canvas.undoCount(), 1);
        f.canvas.setRunning(true);
        // While running the call reports false, so a caller can tell a refusal from an unchanged
        // configuration.
        QVERIFY(!f.canvas.applyRobotConfiguration(0, configuration));
    }

    void installsAndRemovesSensors()
    {
        Fixture f("empty", false);
        QJsonObject robot = f.world.robot(0);
        // Starts without sensors, so that index 0 below is the one being installed.
        robot.insert("sensors", QJsonArray());
        QVERIFY(f.canvas.applyRobotConfiguration(0, robot));
        // The type is accepted in any case and stored in lower case; the sensor gets the default
        // place of its port and becomes the selected one.
        f.canvas.installSensor(0, 3, "Ultrasonic");
        QJsonObject sensor = f.world.robot(0).value("sensors").toArray().at(0).toObject();
        QCOMPARE(sensor.value("type").toString(), QString("ultrasonic"));
        QCOMPARE(sensor.value("y").toDouble(), 22.5);
        QCOMPARE(f.canvas.selectedSensorPort(), 3);
        // Settings may change the name and mode but not the position, so the x given here must be
        // ignored.
        f.canvas.applySensorSettings(0, 3, QJsonObject{{"x", 999}, {"name", "front"}, {"mode", "distanceCm"}});
        sensor = f.world.robot(0).value("sensors").toArray().at(0).toObject();
        QCOMPARE(sensor.value("name").toString(), QString("front"));
        QCOMPARE(sensor.value("y").toDouble(), 22.5);
        QVERIFY(sensor.value("x").toDouble() != 999);
        // The type none removes the sensor and with it the selection of its port.
        f.canvas.installSensor(0, 3, "none");
        QVERIFY(f.world.robot(0).value("sensors").toArray().isEmpty());
        QCOMPARE(f.canvas.selectedSensorPort(), -1);
        f.canvas.installSensor(0, 3, "gyro");
        sensor = f.world.robot(0).value("sensors").toArray().at(0).toObject();
        // The name given to port 3 outlives the removed sensor and goes to the next one installed
        // there.
        QCOMPARE(sensor.value("name").toString(), QString("front"));
        QCOMPARE(sensor.value("type").toString(), QString("gyro"));
        const int undos = f.canvas.undoCount();
        // No such port here, and an unknown type in the next call: both are refused without a
        // trace in the history.
        f.canvas.installSensor(0, 5, "gyro");
        f.canvas.installSensor(0, 2, "laser");
        QCOMPARE(f.canvas.undoCount(), undos);
    }

    void installsMotors_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("quelta");
        // Port and type may come in any case; the stored forms are A and medium.
        QTest::newRow("aux") << "a"
                             << "Medium" << true << false;
        QTest::newRow("beyond") << "E"
                                << "large" << false << false;
        QTest::newRow("two letters") << "AB"
                                     << "large" << false << false;
        // The two kinds of robot accept different parts: this one refuses the sport type and QM
        // part numbers, whereas the Quelta robot takes those and refuses large.
        QTest::newRow("brand type") << "A"
                                    << "sport" << false << false;
        QTest::newRow("brand part on ev3") << "A"
                                           << "qm-m14" << false << false;
        QTest::newRow("quelta sport") << "C"
                                      << "Sport" << true << true;
        QTest::newRow("quelta part") << "C"
                                     << "QM-L30S" << true << true;
        QTest::newRow("quelta large") << "C"
                                      << "large" << false << true;
        QTest::newRow("quelta unknown part") << "C"
                                             << "qm-x99" << false << true;
    }

    void installsMotors()
    {
        QFETCH(QString, port);
        QFETCH(QString, type);
        QFETCH(bool, installed);
        QFETCH(bool, quelta);
        Fixture f("empty", false);
        if (quelta) {
            QJsonObject scene = f.world.scene();
            // Replaces the default robot, so the same id 0 now names a Quelta one.
            QJsonObject robot = createQueltaRobot("T2", "t2-standard", 0);
            robot.insert("x", 400);
            robot.insert("y", 400);
            scene.insert("robots", QJsonArray{robot});
            QVERIFY(f.world.updateScene(scene));
        }
        f.canvas.installMotor(0, port, type);
        const QJsonArray devices = f.world.robot(0).value("motorDevices").toArray();
        bool found = false;
        // Looks for the stored spelling, upper-case port and lower-case type, so a refusal and a
        // wrongly stored motor both count as not found.
        for (const QJsonValue &d : devices)
            found |= d.toObject().value("port").toString() == port.toUpper()
                     && d.toObject().value("type").toString() == type.toLower();
        QCOMPARE(found, installed);
    }

    void contextMenus_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("ball") << "ball"
                              << QStringList{"Свойства…", "Дублировать · Ctrl+D", "Удалить · Delete", "Тип мяча"};
        QTest::newRow("wall") << "wall" << QStringList{"Свойства…", "Дублировать · Ctrl+D", "Удалить · Delete"};
        QTest::newRow("sensor") << "sensor"
                                << QStringList{"Настройки датчика…", "Выровнять датчики симметрично",
                                               "Удалить датчик · Delete"};
        QTest::newRow("empty field") << "field" << QStringList{};
    }

    void contextMenus()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, entries);
        Fixture f;
        QVERIFY(f.world.updateScene(
            withItems(f.world.scene(), {wall(1200, 300, 1800, 300),
                                        QJsonObject{{"type", "ball"}, {"x", 1500}, {"y", 1200}, {"radius", 34}}})));
        if (target == "ball")
            QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 1200));
        else if (target == "wall")
            QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 300));
        else if (target == "sensor")
            f.canvas.selectSensor(0, 2);
        else
            QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(2200, 1500));
        // The entries follow the current selection, not the point passed in, so any point will do.
        // The test owns the menu, and being declared after the fixture it is destroyed before the
        // canvas.
        std::unique_ptr<QMenu> menu(f.canvas.buildContextMenu(QPoint()));
        QStringList texts;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                texts << a->text();
        }
        QCOMPARE(texts, entries);
        f.canvas.setRunning(true);
        std::unique_ptr<QMenu> running(f.canvas.buildContextMenu(QPoint()));
        // A running simulation keeps the entries but turns every one of them off.
        for (QAction *a : running->actions())
            QVERIFY(a->isSeparator() || !a->isEnabled());
    }

    void ballTypeFromTheMenu()
    {
        Fixture f;
        QVERIFY(f.world.updateScene(
            withItems(f.world.scene(), {QJsonObject{{"type", "ball"}, {"x", 1500}, {"y", 1200}, {"radius", 34}}})));
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 1200));
        std::unique_ptr<QMenu> menu(f.canvas.buildContextMenu(QPoint()));
        // Picked by position, the fourth entry in the list that contextMenus checks; an entry or
        // separator put before it would break this.
        QMenu *balls = menu->actions().at(3)->menu();
        QVERIFY(balls);
        QCOMPARE(balls->actions().at(1)->text(), QString("Пластиковый · 50 мм"));
        balls->actions().at(1)->trigger();
        const QJsonObject ball = f.items().at(0).toObject();
        // One menu choice sets both the type and the radius, 50 mm across giving 25, and it is a
        // single undo step.
        QCOMPARE(ball.value("ballType").toString(), QString("plastic"));
        QCOMPARE(ball.value("radius").toDouble(), 25.0);
        QCOMPARE(f.canvas.undoCount(), 1);
    }

    void contextMenuRunsAndCloses()
    {
        Fixture f;
        f.canvas.selectSensor(0, 2);
        // The real modal run, closed from the event loop as soon as it starts.
        QTimer::singleShot(0, [&] {
            if (auto *menu = f.canvas.findChild<QMenu *>())
                menu->close();
        });
        // Blocks until the menu closes, which is why the closing call had to be queued beforehand.
        f.canvas.showContextMenu(f.canvas.mapToGlobal(QPoint(100, 100)));
        // The menu belongs to the canvas while it is open and must be gone afterwards, or each
        // right click would leave one behind.
        QVERIFY(!f.canvas.findChild<QMenu *>());
    }

    void toolPopup()
    {
        Fixture f;
        QSignalSpy widths(&f.canvas, &Canvas::strokeWidthChanged);
        f.canvas.setTool("wall");
        QFrame *frame = shownPopup(f.canvas);
        QVERIFY(frame);
        QCOMPARE(frame->findChild<QLabel *>()->text(), QString("Параметры"));
        QCOMPARE(popupEditors(frame), (QStringList{"toolColor", "toolStrokeWidth"}));
        QCOMPARE(frame->findChild<QPushButton *>("toolColor")->text(), QString("#20232a"));
        auto *width = frame->findChild<QDoubleSpinBox *>("toolStrokeWidth");
        QCOMPARE(width->value(), 20.0);
        // At the top right, 260 px in from the edge and 14 px down, since no click says where to
        // put it.
        QCOMPARE(frame->pos(), QPoint(900 - 260, 14));
        enterNumber(width, "35");
        QCOMPARE(f.canvas.strokeWidth(), 35.0);
        // Out of range values are clamped by the box.
        width->setValue(600);
        emit width->editingFinished();
        QCOMPARE(width->value(), 500.0);
        // One signal for 35 and one for the clamped 500; the value 600 was never sent.
        QCOMPARE(widths.count(), 2);
        QCOMPARE(widths.last().at(0).toDouble(), 500.0);
        QCOMPARE(f.canvas.strokeWidth(), 500.0);

        // The answer has to be lined up before the click, because the click asks for the colour
        // and uses the reply straight away.
        testPrompts(f.services).answerColor(0xff336699u);
        frame->findChild<QPushButton *>("toolColor")->click();
        QCOMPARE(f.canvas.color(), QColor("#336699"));
        QCOMPARE(frame->findChild<QPushButton *>("toolColor")->text(), QString("#336699"));
        QCOMPARE(testPrompts(f.services).requests().last().title, QString("Цвет"));
        // The dialog starts from the colour that was current at the click, written with its alpha
        // in front.
        QCOMPARE(testPrompts(f.services).requests().last().initial, QString("#ff20232a"));

        f.canvas.setTool("can");
        frame = shownPopup(f.canvas);
        QVERIFY(frame);
        // A can has no stroke, so the width row is missing for this tool.
        QCOMPARE(popupEditors(frame), QStringList{"toolColor"});
        // The earlier popup must be gone and not just hidden, or findChild could return the old
        // one.
        QCOMPARE(f.canvas.findChildren<QFrame *>("canvasProperties").size(), 1);
        f.canvas.setTool("select");
        QVERIFY(!shownPopup(f.canvas));
        f.canvas.setTool("line");
        QVERIFY(shownPopup(f.canvas));
        f.canvas.setRunning(true);
        QVERIFY(!shownPopup(f.canvas));
        // While running the popup cannot be opened by an explicit call either.
        f.canvas.showToolProperties();
        QVERIFY(!shownPopup(f.canvas));
    }

    void itemPopupRows_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QStringList>("editors");
        const QStringList segment{"objectColor", "objectStrokeWidth", "objectX", "objectY", "objectX2", "objectY2"};
        const QStringList box{"objectColor", "objectX", "objectY", "objectWidth", "objectHeight"};
        QTest::newRow("wall") << wall(1000, 800, 1400, 800) << segment;
        QTest::newRow("line") << QJsonObject{{"type", "line"}, {"x", 1000}, {"y", 800},
                                             {"x2", 1400},     {"y2", 800}, {"width", 18}}
                              << segment;
        QTest::newRow("curve") << QJsonObject{{"type", "curve"}, {"x", 1000},   {"y", 800},   {"x2", 1400},
                                              {"y2", 800},       {"cx1", 1100}, {"cy1", 700}, {"cx2", 1300},
                                              {"cy2", 700},      {"width", 18}}
                               << segment;
        // Without a second end this wall is edited as a box: sides in place of stroke and end
        // point.
        QTest::newRow("box wall")
            << QJsonObject{{"type", "wall"}, {"x", 1000}, {"y", 700}, {"width", 300}, {"height", 200}} << box;
        QTest::newRow("rect") << QJsonObject{{"type", "rect"}, {"x", 1000}, {"y", 700}, {"width", 300}, {"height", 200}}
                              << box;
        QTest::newRow("can") << QJsonObject{{"type", "can"}, {"x", 1200}, {"y", 800}, {"radius", 33}}
                             << QStringList{"objectColor", "objectX", "objectY", "objectRadius"};
        QTest::newRow("zone") << QJsonObject{{"type", "zone"}, {"id", "z1"},   {"name", "Старт"}, {"x", 1000},
                                             {"y", 700},       {"width", 300}, {"height", 200}}
                              << (box + QStringList{"objectNameEditor"});
        // A picture has no colour row.
        QTest::newRow("image")
            << QJsonObject{{"type", "image"}, {"x", 1000}, {"y", 700}, {"width", 300}, {"height", 200}}
            << QStringList{"objectX", "objectY", "objectWidth", "objectHeight"};
        // A wall of several points moves as a whole, so it offers one position and no second end.
        QTest::newRow("polyline wall") << QJsonObject{
            {"type", "wall"},
            {"points", QJsonArray{QJsonArray{1000, 700}, QJsonArray{1300, 800}, QJsonArray{1200, 900}}},
            {"width", 20}} << QStringList{"objectColor", "objectStrokeWidth", "objectX", "objectY"};
    }

    void itemPopupRows()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QStringList, editors);
        Fixture f;
        f.canvas.setShowRegions(true);
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {item})));
        QCOMPARE(f.items().size(), 1);
        const QRectF bounds = canvasdetail::itemShapePath(f.items().at(0).toObject()).boundingRect();
        // The middle of a curve's bounds lies beside its stroke. Items with two ends are therefore
        // clicked at the top of their bounds, which for this curve is the peak of the bow at x
        // 1200.
        const QPoint click = f.at(bounds.center().x(), item.contains("x2") ? bounds.top() : bounds.center().y());
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, click);
        QCOMPARE(f.canvas.selectedItem(), 0);
        QFrame *frame = shownPopup(f.canvas);
        QVERIFY(frame);
        QCOMPARE(frame->findChild<QLabel *>()->text(), QString("Свойства объекта"));
        QCOMPARE(popupEditors(frame), editors);
        QCOMPARE(frame->pos(), click + QPoint(18, 18));
        // This wall has no x of its own; the row shows a value worked out from its points.
        if (item.contains("points"))
            QCOMPARE(frame->findChild<QDoubleSpinBox *>("objectX")->value(), 1000.0);
        for (auto *box : frame->findChildren<QDoubleSpinBox *>())
            QCOMPARE(box->suffix(), QString(" мм"));
        // A press elsewhere closes it.
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(100, 1500));
        QVERIFY(!shownPopup(f.canvas));
    }

    void numberRowsApplyOnlyChanges()
    {
        Fixture f;
        // The stored numbers have more decimals than the rows show. A row that compared its text
        // with the stored value would take the rounding for an edit.
        QVERIFY(f.world.updateScene(withItems(
            f.world.scene(),
            {QJsonObject{{"type", "rect"}, {"x", 1000.04}, {"y", 700}, {"width", 300.123}, {"height", 200}}})));
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1150, 800));
        QFrame *frame = shownPopup(f.canvas);
        QVERIFY(frame);
        // Focus passing through every row finishes each edit unchanged.
        for (auto *box : frame->findChildren<QDoubleSpinBox *>()) {
            box->setFocus();
            emit box->editingFinished();
        }
        QCOMPARE(f.canvas.undoCount(), 0);
        // Passing through the rows has left the stored 300.123 alone, not replaced it with the
        // rounded text.
        QCOMPARE(f.items().at(0).toObject().value("width").toDouble(), 300.123);
        auto *width = frame->findChild<QDoubleSpinBox *>("objectWidth");
        width->setValue(0);
        emit width->editingFinished();
        // The box stops at 1, so an item cannot be given a width of zero here.
        QCOMPARE(width->value(), 1.0);
        QCOMPARE(f.items().at(0).toObject().value("width").toDouble(), 1.0);
        QCOMPARE(f.canvas.undoCount(), 1);
        QVERIFY(shownPopup(f.canvas));
        // Back to the first value: a change again, its own step.
        enterNumber(width, "300.1");
        QCOMPARE(f.items().at(0).toObject().value("width").toDouble(), 300.1);
        QCOMPARE(f.canvas.undoCount(), 2);
        // Finishing again with the value just applied adds no step, so the comparison is with the
        // last applied value and not the one the popup opened with.
        emit width->editingFinished();
        QCOMPARE(f.canvas.undoCount(), 2);
    }

    void popupColourAndName()
    {
        Fixture f;
        f.canvas.setShowRegions(true);
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {QJsonObject{{"type", "zone"},
                                                                            {"id", "z1"},
                                                                            {"name", "Старт"},
                                                                            {"x", 1000},
                                                                            {"y", 700},
                                                                            {"width", 300},
                                                                            {"height", 200},
                                                                            {"fill", "none"},
                                                                            {"stroke", "#000000"}}})));
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1150, 800));
        QFrame *frame = shownPopup(f.canvas);
        QVERIFY(frame);
        auto *colour = frame->findChild<QPushButton *>("objectColor");
        // Cancelling the dialog must leave the item and the history as they are.
        testPrompts(f.services).answerCancel();
        colour->click();
        QCOMPARE(f.canvas.undoCount(), 0);
        testPrompts(f.services).answerColor(0xff10a020u);
        colour->click();
        QJsonObject zone = f.items().at(0).toObject();
        QCOMPARE(zone.value("color").toString(), QString("#10a020"));
        // The stroke follows the new colour because the zone had one. The fill was none, and
        // choosing a colour must not fill the zone in.
        QCOMPARE(zone.value("stroke").toString(), QString("#10a020"));
        QCOMPARE(zone.value("fill").toString(), QString("none"));
        QCOMPARE(colour->text(), QString("#10a020"));
        // The button carries the chosen colour in its property as well as in its text, and both
        // have to follow the edit.
        QCOMPARE(colour->property("selectedColor").value<QColor>(), QColor("#10a020"));
        auto *name = frame->findChild<QLineEdit *>("objectNameEditor");
        QCOMPARE(name->text(), QString("Старт"));
        name->setFocus();
        name->selectAll();
        name->setText("Финиш");
        QTest::keyClick(name, Qt::Key_Return);
        zone = f.items().at(0).toObject();
        QCOMPARE(zone.value("name").toString(), QString("Финиш"));
        QCOMPARE(f.canvas.undoCount(), 2);
    }

    void applyItemProperties_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QJsonObject>("properties");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject polyline{
            {"type", "wall"}, {"points", QJsonArray{QJsonArray{1000, 700}, QJsonArray{1300, 800}}}, {"width", 20}};
        QJsonObject moved = polyline;
        // Both points go right by 100 and keep their y: a new x shifts the outline and does not
        // bend it.
        moved.insert("points", QJsonArray{QJsonArray{1100, 700}, QJsonArray{1400, 800}});
        // "x" is set by the test: the outline's left, where the stroke starts, plus 100.
        QTest::newRow("outline moves whole") << polyline << QJsonObject{} << moved;
        const QJsonObject line{{"type", "line"}, {"x", 1000}, {"y", 800}, {"x2", 1400}, {"y2", 800}, {"width", 18}};
        QJsonObject startMoved = line;
        // Only the start moves; x2 stays at 1400, so the line gets longer.
        startMoved.insert("x", 900);
        QTest::newRow("line start") << line << QJsonObject{{"x", 900}} << startMoved;
        QJsonObject thick = line;
        // A stroke edit writes both keys, strokeWidth and the width the line came with.
        thick.insert("strokeWidth", 30);
        thick.insert("width", 30);
        QTest::newRow("line stroke") << line << QJsonObject{{"strokeWidth", 30}} << thick;
        const QJsonObject rect{{"type", "rect"}, {"x", 1000},     {"y", 700},
                               {"width", 300},   {"height", 200}, {"fill", "#ffffff"}};
        QJsonObject red = rect;
        red.insert("color", "#ff0000");
        // The item had a real fill colour, so it follows the new one.
        red.insert("fill", "#ff0000");
        QTest::newRow("colour fills") << rect << QJsonObject{{"color", "#ff0000"}} << red;
        // What an item is and its id cannot be changed through this call, so the item stays as it
        // was.
        QTest::newRow("type skipped") << rect << QJsonObject{{"type", "ball"}, {"id", "x"}} << rect;
        // One unusable number rejects the whole call: the good width next to it is not applied
        // either.
        QTest::newRow("not finite") << rect << QJsonObject{{"width", 5}, {"x", qInf()}} << rect;
    }

    void applyItemProperties()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QJsonObject, properties);
        QFETCH(QJsonObject, expected);
        Fixture f;
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {item})));
        if (item.contains("points")) {
            // Move by exactly 100 from wherever the outline's left lies.
            const double left = canvasdetail::itemShapePath(item).boundingRect().left();
            // The same number goes into the expected item, because after this edit the item
            // carries the x it was given beside its points.
            properties.insert("x", left + 100);
            expected.insert("x", left + 100);
        }
        f.canvas.applyItemProperties(0, properties);
        QCOMPARE(f.items().at(0).toObject(), expected);
        QCOMPARE(f.canvas.undoCount(), expected == item ? 0 : 1);
        // There is only item 0, so these two indexes, one past the end and one below the start,
        // must be ignored.
        f.canvas.applyItemProperties(1, QJsonObject{{"x", 5}});
        f.canvas.applyItemProperties(-1, QJsonObject{{"x", 5}});
        QCOMPARE(f.items().size(), 1);
        QCOMPARE(f.items().at(0).toObject(), expected);
    }

    void lockedPopupDisablesFieldItems()
    {
        Fixture f;
        QVERIFY(f.world.updateScene(
            withItems(f.world.scene(), {wall(1000, 300, 1600, 300),
                                        QJsonObject{{"type", "can"}, {"x", 1500}, {"y", 1100}, {"radius", 33}}})));
        f.canvas.setLocked(true);
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1300, 300));
        QCOMPARE(f.canvas.selectedItem(), 0);
        // A locked wall is not dragged, so the click selects through the menu.
        f.canvas.showSelectionProperties();
        QFrame *frame = shownPopup(f.canvas);
        QVERIFY(frame);
        for (auto *w : frame->findChildren<QWidget *>()) {
            if (qobject_cast<QDoubleSpinBox *>(w) || qobject_cast<QPushButton *>(w))
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
        // The close button is a tool button and has to work even when everything else is disabled.
        QVERIFY(frame->findChild<QToolButton *>()->isEnabled());
        // The lock holds for the direct call too, not just for the disabled rows.
        f.canvas.applyItemProperties(0, QJsonObject{{"x", 10}});
        QCOMPARE(f.canvas.undoCount(), 0);
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(1500, 1100));
        QCOMPARE(f.canvas.selectedItem(), 1);
        frame = shownPopup(f.canvas);
        QVERIFY(frame);
        // Cans and balls stay movable on a locked field, so the rows of this can stay enabled.
        QVERIFY(frame->findChild<QDoubleSpinBox *>("objectRadius")->isEnabled());
        frame->findChild<QToolButton *>()->click();
        QVERIFY(!shownPopup(f.canvas));
    }

    void popupStaysInsideTheCanvas_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("click");
        QTest::newRow("bottom right") << QSize(900, 620) << QPointF(2350, 1550);
        QTest::newRow("low canvas") << QSize(700, 260) << QPointF(1200, 800);
        QTest::newRow("smaller than the popup") << QSize(200, 150) << QPointF(1200, 800);
    }

    void popupStaysInsideTheCanvas()
    {
        QFETCH(QSize, size);
        QFETCH(QPointF, click);
        Fixture f;
        f.canvas.setShowRegions(true);
        // Needed for the last row, whose 200 by 150 is below the canvas's own minimum.
        f.canvas.setMinimumSize(0, 0);
        f.canvas.resize(size);
        // The pointer position depends on the view, so the fit for the new size must come before
        // f.at() is used.
        f.canvas.fitToView();
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {QJsonObject{{"type", "zone"},
                                                                            {"id", "z"},
                                                                            {"name", "Z"},
                                                                            {"x", click.x() - 60},
                                                                            {"y", click.y() - 60},
                                                                            {"width", 120},
                                                                            {"height", 120}}})));
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(click.x(), click.y()));
        QFrame *frame = shownPopup(f.canvas);
        QVERIFY(frame);
        const QRect r = frame->geometry();
        QVERIFY(r.left() >= 8 && r.top() >= 8);
        // Either the popup ends before the right margin, or it is already pushed against the left
        // one because it does not fit. The height follows the same rule with a larger margin at
        // the bottom.
        QVERIFY(r.left() == 8 || r.right() < size.width() - 8);
        QVERIFY(r.top() == 8 || r.bottom() < size.height() - 35);
        // The scroll area gives way on low canvases but not below 85: 260 allows 160, while 150
        // would leave 50 and so gets 85.
        QVERIFY(frame->findChild<QScrollArea *>()->height() <= std::max(85, size.height() - 100));
        if (size.width() < 250)
            QCOMPARE(r.topLeft(), QPoint(8, 8));
    }

    void symmetricSensors()
    {
        Fixture f("empty", false);
        QJsonObject robot = f.world.robot(0);
        // Ports 1 and 3 have the same type and are a pair; the ultrasonic sensor between them is
        // not part of it.
        robot.insert("sensors",
                     QJsonArray{QJsonObject{{"port", 1}, {"type", "color"}, {"x", 70}, {"y", -30}, {"angle", 10}},
                                QJsonObject{{"port", 2}, {"type", "ultrasonic"}, {"x", 80}, {"y", 0}},
                                QJsonObject{{"port", 3}, {"type", "color"}, {"x", 10}, {"y", 5}}});
        QVERIFY(f.canvas.applyRobotConfiguration(0, robot));
        f.canvas.selectSensor(0, 1);
        f.canvas.alignSensorsSymmetrically();
        const QJsonObject mirrored = f.world.robot(0).value("sensors").toArray().at(2).toObject();
        // The selected sensor on port 1 is the model. Its partner takes the same x, with y and
        // angle of opposite sign: 70, -30, 10 becomes 70, 30, -10.
        QCOMPARE(mirrored.value("x").toDouble(), 70.0);
        QCOMPARE(mirrored.value("y").toDouble(), 30.0);
        QCOMPARE(mirrored.value("angle").toDouble(), -10.0);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("angle");
        QTest::newRow("shift R") << int(Qt::Key_R) << int(Qt::ShiftModifier) << 90.0;
        QTest::newRow("ctrl left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << -45.0;
        // One degree for a plain arrow key, 45 with Ctrl and 90 with Shift.
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << -1.0;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, angle);
        Fixture f;
        const double before = f.world.robotTelemetry(0).value("angle").toDouble();
        // No item is selected, so the key turns robot 0, which is chosen from the start.
        QTest::keyClick(&f.canvas, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.world.robotTelemetry(0).value("angle").toDouble(), before + angle);
        QTest::keyClick(&f.canvas, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.world.robotTelemetry(0).value("angle").toDouble(), before);
    }

    void ctrlWheelZoomsAtPointer()
    {
        Fixture f;
        const QPointF pointer(200, 150);
        const QPointF under = f.canvas.toField(pointer);
        const double before = f.canvas.zoom();
        QWheelEvent wheel(pointer, f.canvas.mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&f.canvas, &wheel);
        // One wheel notch is 120 units and each unit multiplies the zoom by 1.0015, which makes
        // about 1.197 for the notch.
        QVERIFY(qAbs(f.canvas.zoom() / before - std::pow(1.0015, 120)) < 1e-9);
        // The field point under the pointer must stay there, so the pan has to change along with
        // the zoom.
        QVERIFY(QLineF(f.canvas.toField(pointer), under).length() < 1e-6);
    }

    void middleDragPans()
    {
        Fixture f;
        const QPointF pan = f.canvas.pan();
        QTest::mousePress(&f.canvas, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
        f.move(QPoint(160, 130), Qt::MiddleButton);
        QTest::mouseRelease(&f.canvas, Qt::MiddleButton, Qt::NoModifier, QPoint(160, 130));
        // The pan follows the pointer pixel for pixel. Moving the view is no edit, so the history
        // stays empty, but the view stops following the field.
        QCOMPARE(f.canvas.pan(), pan + QPointF(60, 30));
        QVERIFY(!f.canvas.followsField());
        QCOMPARE(f.canvas.undoCount(), 0);
    }

    void backgroundPictures()
    {
        Fixture f;
        QTemporaryDir dir;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // The upper-case ending checks that the type is recognised regardless of case.
        const QString first = dir.filePath("floor.PNG");
        const QString second = dir.filePath("second.png");
        QVERIFY(picture.save(first, "PNG"));
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(second, "PNG"));
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {wall(100, 100, 500, 100)})));
        f.canvas.setShowRegions(true);
        QTest::mouseClick(&f.canvas, Qt::LeftButton, Qt::NoModifier, f.at(300, 100));
        QCOMPARE(f.canvas.selectedItem(), 0);

        f.canvas.setBackgroundImage(first);
        QJsonArray items = f.items();
        QCOMPARE(items.size(), 2);
        QVERIFY(items.at(0).toObject().value("data").toString().startsWith("data:image/png;base64,"));
        // The picture goes in front of the other items, at index 0, so that it is painted beneath
        // them. The selected wall moves up to index 1 and the selection must go with it.
        QCOMPARE(f.canvas.selectedItem(), 1);
        f.canvas.setBackgroundImage(second);
        items = f.items();
        // A second picture takes the place of the first, so the count and the selected index stay
        // the same.
        QCOMPARE(items.size(), 2);
        QCOMPARE(f.canvas.selectedItem(), 1);
        const QString secondData = items.at(0).toObject().value("data").toString();
        f.canvas.undo();
        QVERIFY(f.items().at(0).toObject().value("data").toString() != secondData);
        f.canvas.redo();
        f.canvas.clearBackgroundImage();
        QCOMPARE(f.items().size(), 1);
        // Removing the picture moves the wall back to index 0, again with the selection.
        QCOMPARE(f.canvas.selectedItem(), 0);
    }

    // Each brand claw's picture covers the outline the World collides (the
    // same image pixels, placed by the same anchor and pitch), and draws
    // little beyond it.
    void clawPicturesCoverTheWorldOutline_data()
    {
        QTest::addColumn<QString>("shape");
        for (const char *shape : {"small", "large", "narrow", "straight"})
            QTest::newRow(shape) << QString::fromLatin1(shape);
    }
    void clawPicturesCoverTheWorldOutline()
    {
        QFETCH(QString, shape);
        const QImage picture = QImage(QStringLiteral(":/images/ql_claw_") + shape + QStringLiteral(".png"))
                                   .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!picture.isNull());
        // The polygons are given in pixels of the picture, so outline and image can be compared
        // point by point without scaling.
        const QJsonObject preset = mechanismArtworkPresets().value(shape).toObject();
        QPainterPath outline;
        // Polygons may overlap, and with the default odd-even rule the shared area would count as
        // outside.
        outline.setFillRule(Qt::WindingFill);
        for (const QJsonValue &polygon : preset.value("polygons").toArray()) {
            QPolygonF points;
            for (const QJsonValue &point : polygon.toArray())
                points << QPointF(point.toArray().at(0).toDouble(), point.toArray().at(1).toDouble());
            outline.addPolygon(points);
            outline.closeSubpath();
        }
        QImage inside(picture.size(), QImage::Format_ARGB32);
        inside.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read. The pen is 8 wide and
            // centred on the outline, so it reaches 4 px beyond it.
            QPainter p(&inside);
            p.setPen(QPen(Qt::black, 8)); // a few pixels of grace at the edge
            p.setBrush(Qt::black);
            p.drawPath(outline);
        }
        qint64 outlinePixels = 0;
        qint64 covered = 0;
        qint64 drawn = 0;
        qint64 outside = 0;
        QRect extent;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const bool opaque = qAlpha(picture.pixel(x, y)) > 128;
                // Tests the middle of the pixel, as a corner would lie exactly on the edges of its
                // neighbours.
                const bool in = outline.contains(QPointF(x + 0.5, y + 0.5));
                outlinePixels += in;
                covered += in && opaque;
                drawn += opaque;
                outside += opaque && qAlpha(inside.pixel(x, y)) == 0;
                if (opaque)
                    extent |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(outlinePixels > 0);
        // At least 97 in 100 outline pixels must be drawn, so the World does not collide a part of
        // the claw that cannot be seen.
        QVERIFY2(covered >= outlinePixels * 97 / 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(covered).arg(outlinePixels)));
        // At most one drawn pixel in a hundred may lie beyond the widened outline, so little is
        // visible that would not collide.
        QVERIFY2(outside <= drawn / 100, qPrintable(QStringLiteral("%1 of %2 outside").arg(outside).arg(drawn)));
        // In millimetres the drawing spans the World's size of the claw.
        const double pitch = preset.value("pitch").toDouble();
        const QJsonArray size = preset.value("sizeMM").toArray();
        // The formula takes pitch as the pixels for 10 mm. Only the longer sides are compared,
        // which leaves out how the picture is oriented.
        const double longSide = std::max(extent.width(), extent.height()) * 10 / pitch;
        QVERIFY2(std::abs(longSide - std::max(size.at(0).toDouble(), size.at(1).toDouble())) <= 15,
                 qPrintable(QString::number(longSide)));
    }

    // What the floor's decoder draws is taken, as drawn; the rest is refused
    // with the message and leaves no item and no undo step.
    void backgroundPictureFormats_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("png") << "floor.png" << QByteArray("PNG") << QSize(40, 30) << true;
        QTest::newRow("jpeg") << "floor.jpg" << QByteArray("JPEG") << QSize(40, 30) << true;
        QTest::newRow("bmp") << "floor.bmp" << QByteArray("BMP") << QSize(40, 30) << true;
        QTest::newRow("gif") << "floor.gif" << QByteArray("GIF") << QSize(40, 30) << true;
        // The longest side that is still taken; one pixel more is refused further down.
        QTest::newRow("16384-px side") << "wide.png" << QByteArray("PNG") << QSize(16384, 8) << true;
        QTest::newRow("svg") << "floor.svg" << QByteArray("SVG") << QSize(40, 30) << false;
        QTest::newRow("ico") << "floor.ico" << QByteArray("ICO") << QSize(32, 32) << false;
        QTest::newRow("16385-px side") << "wide.png" << QByteArray("PNG") << QSize(16385, 8) << false;
        // The name says PNG but the content does not, so the decision cannot rest on the file's
        // ending.
        QTest::newRow("text named .png") << "notes.png" << QByteArray() << QSize() << false;
    }
    void backgroundPictureFormats()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(bool, taken);
        Fixture f;
        QTemporaryDir dir;
        const QColor colour(200, 40, 140);
        const QString path = dir.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (format == "SVG") {
            file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                       "<rect width=\"40\" height=\"30\" fill=\"#c8288c\"/></svg>");
        } else if (format.isEmpty()) {
            file.write("a note, not a picture\n");
        } else if (format == "GIF") {
            // Qt reads GIF but writes none: one pixel of the colour, by hand.
            file.write(QByteArray::fromHex("474946383961010001008000"
                                           "00c8288c000000"
                                           "2c000000000100010000020244"
                                           "01003b"));
        } else {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(colour);
            // Which formats Qt can write depends on the installed plugins; without a writer there
            // is no file to test with.
            if (!picture.save(&file, format.constData()))
                QSKIP("no writer for this format");
        }
        // Closed before the canvas opens the same path, so that all bytes are in the file by then.
        file.close();
        // One real edit first: a refused picture must not add a second step.
        const QString first = dir.filePath(QStringLiteral("first.png"));
        QImage plain(8, 8, QImage::Format_RGB32);
        plain.fill(Qt::darkGreen);
        QVERIFY(plain.save(first, "PNG"));
        f.canvas.setBackgroundImage(first);
        QCOMPARE(f.items().size(), 1);
        const QJsonObject before = f.world.scene();
        QSignalSpy messages(&f.canvas, &Canvas::statusMessage);
        f.canvas.setBackgroundImage(path);
        if (!taken) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Не удалось прочитать изображение поля."));
            QCOMPARE(f.world.scene(), before);
            // A single undo must remove the first picture. If the refused one had left a step of
            // its own, the first would still be there.
            f.canvas.undo();
            QCOMPARE(f.items().size(), 0);
            return;
        }
        QCOMPARE(messages.size(), 0);
        QCOMPARE(f.items().size(), 1);
        const QString data = f.items().at(0).toObject().value("data").toString();
        // The type in the data comes from the format and not from the file name: floor.jpg is
        // stored as image/jpeg.
        QVERIFY2(data.startsWith(QStringLiteral("data:image/") + QString::fromLatin1(format.toLower())
                                 + QStringLiteral(";base64,")),
                 qPrintable(data.left(40)));
        // The field shows the picture: its centre has the picture's colour.
        const QJsonObject scene = f.world.scene();
        // The middle of the field in its own coordinates: origin plus half of each side, with 1000
        // standing in for a missing side.
        const QPoint centre = f.at(scene.value("fieldOriginX").toDouble() + scene.value("width").toDouble(1000) / 2,
                                   scene.value("fieldOriginY").toDouble() + scene.value("height").toDouble(1000) / 2);
        f.canvas.repaint();
        const QColor shown = f.canvas.grab().toImage().pixelColor(centre);
        // The allowance of 16 per channel covers lossy JPEG as well as scaling the picture to the
        // field.
        QVERIFY2(qAbs(shown.red() - colour.red()) <= 16 && qAbs(shown.green() - colour.green()) <= 16
                     && qAbs(shown.blue() - colour.blue()) <= 16,
                 qPrintable(shown.name()));
        f.canvas.undo();
        QCOMPARE(f.world.scene().value("items"), before.value("items"));
    }

    void backgroundPictureRefusals()
    {
        Fixture f;
        QTemporaryDir dir;
        QSignalSpy messages(&f.canvas, &Canvas::statusMessage);
        const QString text = dir.filePath("notes.png");
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();
        f.canvas.setBackgroundImage(text);
        QCOMPARE(messages.last().at(0).toString(), QString("Не удалось прочитать изображение поля."));

        // A real PNG header padded past 20 MiB: refused before decoding.
        QImage small(4, 4, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        const QString big = dir.filePath("big.png");
        QFile out(big);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
        // The file is now one byte over the limit yet begins with a readable picture, so only the
        // size can be the reason for the message.
        QVERIFY(out.resize(20 * 1024 * 1024 + 1)); // sparse: no 20 MiB written
        out.close();
        const QJsonObject before = f.world.scene();
        f.canvas.setBackgroundImage(big);
        QCOMPARE(messages.last().at(0).toString(), QString("Выбери изображение размером до 20 МБ."));
        QCOMPARE(f.world.scene(), before);

        f.canvas.setLocked(true);
        const int count = messages.count();
        f.canvas.setBackgroundImage(text);
        // A locked field ignores the call without a word; this file would otherwise have brought
        // the message seen above.
        QCOMPARE(messages.count(), count);
    }

    void twentyMegabytePictureSavesAndReopens()
    {
        // A noisy picture just under 20 MiB: its field file is about 28 MB.
        QTemporaryDir dir;
        QImage noise(2880, 2880, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                const unsigned r = random();
                // Red lies between 192 and 255, green and blue below 64, so the picture is plainly
                // red from a distance. The random low bits keep it from compressing well: 2880 *
                // 2880 * 3 is about 24.9 million bytes raw, and the result must stay between 19
                // and 20 MiB.
                line[x] = qRgb(192 + (r & 63), (r >> 8) & 63, (r >> 16) & 63);
            }
        }
        const QString pictureFile = dir.filePath("floor.png");
        QVERIFY(noise.save(pictureFile, "PNG", 0));
        const qint64 pictureBytes = QFileInfo(pictureFile).size();
        QVERIFY2(pictureBytes > 19 * 1024 * 1024 && pictureBytes <= 20 * 1024 * 1024,
                 qPrintable(QString::number(pictureBytes)));

        Fixture f;
        f.canvas.setBackgroundImage(pictureFile);
        QCOMPARE(f.items().size(), 1);
        const QJsonObject scene = f.world.scene();
        QVERIFY(!f.world.floorImage.isNull());

        const QString fieldFile = dir.filePath("big.json");
        QFile out(fieldFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray json = QJsonDocument(scene).toJson(QJsonDocument::Compact);
        // Base64 turns 3 bytes into 4 characters, so 20 MiB of picture become about 28 million.
        // The upper bound is 32 MiB, and the file must stay within it to be read back.
        QVERIFY(json.size() > 27'000'000 && json.size() <= 33'554'432);
        QCOMPARE(out.write(json), json.size());
        out.close();
        QString error;
        const QJsonObject reread = readFieldJsonFile(fieldFile, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(reread.value("items"), scene.value("items"));

        Services services = testServices();
        // A second World, so that the floor picture has to be decoded from the file and cannot
        // come from the first one.
        World reopened(services);
        QVERIFY2(reopened.loadScene(reread, &error), qPrintable(error));
        QVERIFY(!reopened.floorImage.isNull());
        Canvas view(&reopened);
        view.resize(900, 620);
        view.show();
        QCoreApplication::processEvents();
        const QImage grab = view.grab().toImage();
        const QColor c(grab.pixel(view.toWidget(QPointF(1800, 1200)).toPoint()));
        // The bounds leave room for the scaling, which averages the noise; any red floor passes, a
        // blank one does not.
        QVERIFY2(c.red() > 150 && c.green() < 110 && c.blue() < 110, qPrintable(c.name()));
        QCOMPARE(view.cachedPictureCount(), 1);
    }

    void pictureCacheEmptiesOnSceneChange()
    {
        Fixture f;
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        QJsonObject image{{"type", "image"}, {"x", 0},
                          {"y", 0},          {"width", 400},
                          {"height", 400},   {"data", "data:image/png;base64," + QString::fromLatin1(png.toBase64())}};
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {image})));
        // The picture is decoded into the cache when it is painted, so one paint is needed before
        // there is anything to count.
        f.canvas.grab();
        QCOMPARE(f.canvas.cachedPictureCount(), 1);
        QVERIFY(f.world.updateScene(withItems(f.world.scene(), {})));
        // No paint has happened since the change, so it is the scene change itself that empties
        // the cache. Otherwise pictures of earlier scenes would stay in memory.
        QCOMPARE(f.canvas.cachedPictureCount(), 0);
    }

    void paintedStructure()
    {
        Fixture f;
        QJsonObject scene = f.world.scene();
        scene.insert("backgroundColor", "#336699");
        QVERIFY(f.world.updateScene(scene));
        QCoreApplication::processEvents();
        const QImage image = f.canvas.grab().toImage();
        // Field fill away from the robot, the border on the field's edge.
        QCOMPARE(QColor(image.pixel(f.at(2250, 1450))), QColor("#336699"));
        // The middle of the top edge, away from the corners and the robot. Rounding can put the
        // line a pixel higher or lower, so three rows are searched.
        const QPoint corner = f.at(1200, 0);
        bool border = false;
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c(image.pixel(corner + QPoint(0, dy)));
            // Within 24 of the border's colour in each channel, since a thin line is blended with
            // what lies beside it.
            border |= qAbs(c.red() - 0x74) < 24 && qAbs(c.green() - 0x80) < 24 && qAbs(c.blue() - 0x94) < 24;
        }
        image.save(QDir::temp().filePath("kv-canvas-grab.png"));
        QVERIFY(border);
    }
};

QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
