// The circuit view and the scene items, driven with real mouse and wheel
// events on the viewport.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ComponentPainter.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace studio::arduino;

namespace {

// The event is sent synchronously, so the view has handled it by the time this returns. The pixel
// delta is left null and only the vertical angle delta is set, where 120 is one notch of an
// ordinary mouse wheel. The cursor position is the viewport centre.
void wheel(QWidget *viewport, int delta)
{
    const QPoint at = viewport->rect().center();
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

struct ViewFixture
{
    // Declared before the view, so it is built first and destroyed last; the view holds a pointer
    // to it. Items a test adds with addItem belong to this scene and are deleted with it.
    QGraphicsScene scene;
    DiagramView view{&scene, nullptr};
    ViewFixture()
    {
        view.resize(400, 300);
        view.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&view), "view not shown");
    }
};

} // namespace

// Qt Test runs each private slot as a separate test. The tests build their own view or item as
// locals, so callbacks, zoom and scroll position do not carry over from one to the next.
class DiagramViewTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the artwork folder is already set when a part item is
    // built. The macro has to expand to a string literal for QStringLiteral to accept it.
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    void zoomSteps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("scale");
        // One notch multiplies the scale by 1.15, so three give 1.15 * 1.15 * 1.15 = 1.520875. The
        // other rows pin the limits 0.15 and 6.0: a step that would pass a limit lands exactly on
        // it.
        QTest::newRow("three in") << 1.0 << 3 << 1.520875;
        QTest::newRow("clamped out") << 0.16 << -1 << 0.15;
        QTest::newRow("at maximum") << 6.0 << 1 << 6.0;
        QTest::newRow("at minimum") << 0.15 << -1 << 0.15;
    }
    void zoomSteps()
    {
        QFETCH(double, start);
        QFETCH(int, steps);
        QFETCH(double, scale);
        ViewFixture f;
        f.view.scale(start, start);
        int changes = 0;
        // Set after the initial scale call, so only wheel steps are counted. The count must equal
        // the number of steps even in the rows that start at a limit, where the scale does not
        // change.
        f.view.onViewChanged = [&] { ++changes; };
        for (int i = 0; i < std::abs(steps); ++i)
            wheel(f.view.viewport(), steps > 0 ? 120 : -120);
        QVERIFY(qAbs(f.view.transform().m11() - scale) < 1e-9);
        QCOMPARE(changes, std::abs(steps));
    }

    void wheelKeepsPointUnderCursor()
    {
        ViewFixture f;
        const QPoint centre = f.view.viewport()->rect().center();
        const QPointF before = f.view.mapToScene(centre);
        wheel(f.view.viewport(), 120);
        const QPointF after = f.view.mapToScene(centre);
        // The tolerance leaves room for rounding, since the view scrolls in whole pixels and the
        // mapped point is an integer position.
        QVERIFY(QLineF(before, after).length() < 1.5);
    }

    void consumedRightPressSuppressesOneMenu()
    {
        ViewFixture f;
        // Returning true marks the press as consumed, here for the right button only.
        f.view.onPress = [](QPointF, Qt::MouseButton button) { return button == Qt::RightButton; };
        int menus = 0;
        f.view.onContextMenu = [&](QPointF, const QPoint &) {
            ++menus;
            return true;
        };
        QWidget *viewport = f.view.viewport();
        const QPoint at(50, 50);
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        // The menu events are sent by hand to fix the order: one while the button is still down,
        // which must be swallowed, and one after the release, which must reach the callback.
        // Suppression therefore covers a single menu and does not stick.
        QContextMenuEvent first(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &first);
        QCOMPARE(menus, 0);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent second(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &second);
        QCOMPARE(menus, 1);
    }

    void middleButtonPansWithoutCallbacks()
    {
        ViewFixture f;
        // A scene much larger than the viewport gives the scroll bars a range; without it the view
        // would have nowhere to pan.
        f.view.setSceneRect(-5000, -5000, 10000, 10000);
        int presses = 0;
        int releases = 0;
        f.view.onPress = [&](QPointF, Qt::MouseButton) { return ++presses, false; };
        f.view.onRelease = [&](QPointF, Qt::MouseButton) { return ++releases, false; };
        QWidget *viewport = f.view.viewport();
        const QPointF before = f.view.mapToScene(viewport->rect().center());
        QTest::mousePress(viewport, Qt::MiddleButton, {}, QPoint(100, 100));
        // Built by hand so that the move reports the middle button as held. From (100, 100) to
        // (140, 130) is a 50 pixel drag, well above the 20 scene units required below at scale 1.
        QMouseEvent move(QEvent::MouseMove, QPointF(140, 130), viewport->mapToGlobal(QPointF(140, 130)), Qt::NoButton,
                         Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::MiddleButton, {}, QPoint(140, 130));
        const QPointF after = f.view.mapToScene(viewport->rect().center());
        QCOMPARE(presses, 0);
        QCOMPARE(releases, 0);
        QVERIFY(QLineF(before, after).length() > 20);
    }

    void fitWaitsForShownViewport()
    {
        QGraphicsScene scene;
        DiagramView view(&scene, nullptr);
        view.resize(400, 300);
        // The view is not shown yet, so its viewport size is not final. The request has to be kept
        // and carried out later.
        view.fitToRect(QRectF(0, 0, 100, 100));
        QVERIFY(view.isFitPending());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isFitPending(), 60000);
        const QSize viewport = view.viewport()->size();
        // The fit leaves 16 pixels free in each direction and takes the smaller ratio so the whole
        // rectangle stays visible. A 400 by 300 viewport would give min(3.84, 2.84) = 2.84. The
        // real size is read after showing because a frame can reduce it.
        const double expected = std::min((viewport.width() - 16) / 100.0, (viewport.height() - 16) / 100.0);
        QVERIFY(qAbs(view.transform().m11() - expected) < 1e-9);
    }

    void fitIgnoresEmptyRectangle()
    {
        ViewFixture f;
        // A zero width has no usable scale. The request is dropped rather than left pending, and
        // the transform stays at identity.
        f.view.fitToRect(QRectF(0, 0, 0, 10));
        QVERIFY(!f.view.isFitPending());
        QCOMPARE(f.view.transform().m11(), 1.0);
    }

    void fitOfTwiceTheViewportHalvesTheScale()
    {
        ViewFixture f;
        const QSize viewport = f.view.viewport()->size();
        f.view.fitToRect(QRectF(0, 0, 2.0 * (viewport.width() - 16), 2.0 * (viewport.height() - 16)));
        QVERIFY(qAbs(f.view.transform().m11() - 0.5) < 1e-9);
    }

    void backgroundDoubleClickComesLast()
    {
        ViewFixture f;
        QStringList order;
        // Each handler returns false, meaning not handled, which lets the event go on to the next
        // one.
        f.view.onDoubleClick = [&](const QPointF &) { return order << "double", false; };
        f.view.onPress = [&](QPointF, Qt::MouseButton) { return order << "press", false; };
        f.view.onBackgroundDoubleClick = [&](QPointF) { order << "background"; };
        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(60, 60));
        QVERIFY(order.size() >= 3);
        // mouseDClick also sends an ordinary click first, which records its own "press". Only the
        // last three entries belong to the double click itself.
        QCOMPARE(order.mid(order.size() - 3), QStringList({"double", "press", "background"}));
    }

    void dropsOnlyComponentDrags()
    {
        ViewFixture f;
        QString dropped;
        f.view.onDrop = [&](const QString &type, QPointF) { return dropped = type, true; };
        QMimeData other;
        // The same word as plain text must not count as a component; the MIME type decides, not
        // the content.
        other.setText(QStringLiteral("led"));
        QDropEvent plain(QPointF(40, 40), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.viewport(), &plain);
        QVERIFY(dropped.isEmpty());
        QMimeData component;
        component.setData(QString::fromLatin1(kComponentMimeType), QStringLiteral("led").toUtf8());
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &component, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &component, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.viewport(), &drop);
        QCOMPARE(dropped, QStringLiteral("led"));
        QVERIFY(drop.isAccepted());
    }

    void junctionIsSelectableButFixed()
    {
        CircuitComponent component{QStringLiteral("j1"), QStringLiteral("wire-junction"), 1, QPointF(3, 4), 0, {}};
        // No scene or view is needed, as flags, z value, pins and position are all set by the
        // constructor.
        PartItem item(
            component, &wireJunctionDefinition(), {}, [] {}, {}, [] {}, {});
        QVERIFY(item.flags() & QGraphicsItem::ItemIsSelectable);
        QVERIFY(!(item.flags() & QGraphicsItem::ItemIsMovable));
        QCOMPARE(item.zValue(), 12.0);
        QCOMPARE(item.pins().size(), 1);
        QCOMPARE(item.pos(), QPointF(3, 4));
    }

    void unknownPartGetsFallbackBounds()
    {
        CircuitComponent component{QStringLiteral("x"), QStringLiteral("no-such-kind"), 1, QPointF(), 0, {}};
        // With a null definition the item falls back to a 16 by 26 box centred on its origin,
        // shows the type string as its tooltip and has no pins.
        PartItem item(
            component, nullptr, {}, [] {}, {}, [] {}, {});
        QCOMPARE(item.boundingRect(), QRectF(-8, -13, 16, 26));
        QCOMPARE(item.toolTip(), QStringLiteral("no-such-kind"));
        QVERIFY(item.pins().isEmpty());
    }

    void pinPressStartsWireWithoutSelectingPart()
    {
        ViewFixture f;
        const ComponentDefinition *resistor = componentDefinition(QStringLiteral("resistor"));
        QVERIFY(resistor);
        CircuitComponent component{QStringLiteral("r1"), QStringLiteral("resistor"), 1, QPointF(0, 0), 0, {}};
        QList<PinRef> clicked;
        int pressed = 0;
        auto *item = new PartItem(
            component, resistor, [&](const PinRef &pin) { clicked << pin; }, [&] { ++pressed; }, {}, [] {}, {});
        f.scene.addItem(item);
        f.view.centerOn(0, 0);
        PinItem *pin = item->pins().first();
        // The pin's scene position is converted to viewport pixels, so the click goes through the
        // view's real hit testing. centerOn brings the part into view beforehand.
        const QPoint at = f.view.mapFromScene(pin->scenePos());
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first(), pin->ref());
        QVERIFY(!item->isSelected());
        // The second callback is the part's own press handler; it must stay silent when a pin
        // takes the click.
        QCOMPARE(pressed, 0);
    }

    void draggedPartLandsOnGrid()
    {
        ViewFixture f;
        const ComponentDefinition *resistor = componentDefinition(QStringLiteral("resistor"));
        CircuitComponent component{QStringLiteral("r1"), QStringLiteral("resistor"), 1, QPointF(0, 0), 0, {}};
        QList<QPointF> moves;
        auto *item = new PartItem(
            component, resistor, {}, [] {}, [&](const QString &, QPointF p) { moves << p; }, [] {}, {});
        f.scene.addItem(item);
        // Both coordinates snap to the nearest multiple of ten: 13 becomes 10 and 27 becomes 30.
        // The move callback must report the snapped position, not the requested one.
        item->setPos(QPointF(13, 27));
        QCOMPARE(item->pos(), QPointF(10, 30));
        QCOMPARE(moves.last(), QPointF(10, 30));
    }

    void failedPartGrowsBounds()
    {
        const ComponentDefinition *led = componentDefinition(QStringLiteral("led"));
        CircuitComponent component{QStringLiteral("d1"), QStringLiteral("led"), 1, QPointF(), 0, {}};
        PartItem item(
            component, led, {}, [] {}, {}, [] {}, {});
        // Copied before the state changes, to compare with the enlarged bounds afterwards.
        const QRectF normal = item.boundingRect();
        item.setLiveState({{QStringLiteral("_failed"), true}});
        QVERIFY(item.boundingRect().contains(normal));
        // Containment alone would also hold if nothing had grown, so the exact union with the
        // failure area is checked too.
        QCOMPARE(item.boundingRect(), normal.united(failureBounds(QStringLiteral("led"))));
    }
};

// Supplies main with a QApplication, which widgets require. The moc include follows because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DiagramViewTest)
#include "tst_diagramview.moc"
