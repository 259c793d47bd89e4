// The schematic sheet: grid, zoom about the cursor, panning, keys, drops.
#include "arduino/schematic/Paper.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsScene>
#include <QMainWindow>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace studio::arduino;

namespace {

// A shown window with the sheet as its central widget. The window owns the paper, so the pointer
// is never deleted here. Members are destroyed in reverse order: the scene goes first, then the
// window together with the paper.
struct Sheet
{
    QMainWindow window;
    // Far larger than the 640 × 480 window, so both scroll bars have room to move at scale 1.
    QGraphicsScene scene{QRectF(0, 0, 2000, 1500)};
    Paper *paper = nullptr;

    Sheet()
    {
        paper = new Paper(&scene, &window);
        window.setCentralWidget(paper);
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Delivers the event to the viewport directly, and it is handled before the call returns. A mouse
// wheel notch is an angle of 120 with a null pixel delta; a touchpad fills in the pixel delta.
void wheel(Paper *paper, const QPoint &at, const QPoint &pixel, const QPoint &angle,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    QWheelEvent event(QPointF(at), QPointF(paper->viewport()->mapToGlobal(at)), pixel, angle, Qt::NoButton, modifiers,
                      phase, false);
    QApplication::sendEvent(paper->viewport(), &event);
}

// The caller owns the result. The component type travels as UTF-8 under this format name, which is
// what tells such a drag from any other.
QMimeData *componentData(const QString &type)
{
    auto *data = new QMimeData;
    data->setData("application/x-kelvaris-circuit-component", type.toUtf8());
    return data;
}

QColor dotColor()
{
    return QColor("#dbe1db");
}

// Draws the viewport into an image and stops at the first pixel of exactly the dot colour. That is
// the light theme's colour, so callers set light first.
bool hasDots(Paper *paper)
{
    const QImage image = paper->viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == dotColor().rgb())
                return true;
    return false;
}

} // namespace

// Every test makes its own Sheet, so scale, scroll position and callbacks never carry over from
// one to the next. Input goes in as events, mostly to the viewport, and the outcome is read from
// the transform, the scroll bars or the calls the callbacks record.
class PaperTest : public QObject
{
    Q_OBJECT

private slots:
    void gridAboveThreshold_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("dots");
        // The two rows bracket the limit: dots 20 units apart lie 6.4 pixels apart at 0.32, where
        // they are gone, and 6.6 at 0.33, where they are drawn.
        QTest::newRow("0.32") << 0.32 << false;
        QTest::newRow("0.33") << 0.33 << true;
        QTest::newRow("1") << 1.0 << true;
    }
    void gridAboveThreshold()
    {
        QFETCH(double, scale);
        QFETCH(bool, dots);
        Sheet sheet;
        sheet.paper->light = true;
        sheet.paper->setTransform(QTransform::fromScale(scale, scale));
        QCOMPARE(hasDots(sheet.paper), dots);
    }

    void dotsOnMultiplesOfTwenty()
    {
        Sheet sheet;
        sheet.paper->light = true;
        // Moves the sheet off its default position, so dots that were tied to the viewport instead
        // of the scene could miss the multiples of 20.
        sheet.paper->centerOn(QPointF(300, 300));
        const QImage image = sheet.paper->viewport()->grab().toImage();
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).rgb() == dotColor().rgb()) {
                    const QPointF s = sheet.paper->mapToScene(QPoint(x, y));
                    // Rounding removes small errors of the mapping before the remainder is taken.
                    QVERIFY(std::fmod(std::round(s.x()), 20.0) == 0 && std::fmod(std::round(s.y()), 20.0) == 0);
                    ++found;
                }
        // The check inside the loops passes when no dot is found, so a minimum count is needed. At
        // scale 1 a 640 × 480 area has room for about 768 dots.
        QVERIFY(found > 100);
        sheet.paper->light = false;
        const QImage dark = sheet.paper->viewport()->grab().toImage();
        QCOMPARE(dark.pixelColor(1, 1).rgb(), QColor("#1b1b1f").rgb());
    }

    void wheelZoomsAboutTheCursor()
    {
        Sheet sheet;
        Paper *paper = sheet.paper;
        // Starts in the middle of the scene, so that no scroll bar is at its end when the zoom has
        // to shift the view.
        paper->centerOn(QPointF(1000, 750));
        const QPoint at(200, 150);
        const QPointF under = paper->mapToScene(at);
        int pointers = 0;
        paper->onPointer = [&](const QPointF &) { ++pointers; };
        wheel(paper, at, QPoint(), QPoint(0, 120));
        QVERIFY(qAbs(paper->transform().m11() - 1.15) < 1e-9);
        // The scene point under the cursor may move by less than 2 units; scroll bars hold whole
        // pixels, so an exact match cannot be asked for.
        QVERIFY((paper->mapToScene(at) - under).manhattanLength() < 2);
        QCOMPARE(pointers, 1);
        // With Control held a pixel delta zooms instead of panning, and 40 pixels give the same
        // factor of 1.15 as a full notch.
        wheel(paper, at, QPoint(0, 40), QPoint(), Qt::ControlModifier);
        QVERIFY(qAbs(paper->transform().m11() - 1.15 * 1.15) < 1e-9);
        // Forty more notches would reach about 350, so the scale must stop at its upper limit of
        // 5.
        for (int i = 0; i < 40; ++i)
            wheel(paper, at, QPoint(), QPoint(0, 120));
        QCOMPARE(paper->transform().m11(), 5.0);
        // At the limit a further notch must not scroll either, or the sheet would creep while its
        // scale stays the same.
        const int h = paper->horizontalScrollBar()->value();
        wheel(paper, at, QPoint(), QPoint(0, 120));
        QCOMPARE(paper->horizontalScrollBar()->value(), h);
        // From 5 down to 0.02 is a factor of 250, about 40 notches of 1.15, so 80 are certain to
        // reach the lower limit.
        for (int i = 0; i < 80; ++i)
            wheel(paper, at, QPoint(), QPoint(0, -120));
        QCOMPARE(paper->transform().m11(), 0.02);
    }

    void zoomAtTheEdgeGrowsTheScene()
    {
        Sheet sheet;
        Paper *paper = sheet.paper;
        // The view cannot centre on the corner and stops with the scene's edge at its own, so the
        // scroll bars stand at their minimum.
        paper->centerOn(QPointF(0, 0));
        const QPoint at(5, 5);
        const QPointF under = paper->mapToScene(at);
        // To keep scene point 5 under pixel 5 at the smaller scale, the left edge of the view has
        // to show 5 - 5 × 1.15 = -0.75. That lies outside the scene, so the scene rectangle must
        // grow.
        paper->zoomAt(at, 1 / 1.15);
        QVERIFY((paper->mapToScene(at) - under).manhattanLength() < 2);
        QVERIFY(sheet.scene.sceneRect().left() < 0);
    }

    void wheelPans_data()
    {
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<QPoint>("moved");
        // A sideways notch of 120 moves the sheet by a quarter of that, 30 pixels, while the
        // touchpad row below moves it by its pixel delta unchanged.
        QTest::newRow("horizontal notch") << QPoint() << QPoint(120, 0) << QPoint(30, 0);
        QTest::newRow("touchpad") << QPoint(7, -5) << QPoint(7, -5) << QPoint(7, -5);
    }
    void wheelPans()
    {
        QFETCH(QPoint, pixel);
        QFETCH(QPoint, angle);
        QFETCH(QPoint, moved);
        Sheet sheet;
        Paper *paper = sheet.paper;
        paper->centerOn(QPointF(1000, 750));
        const QPoint before(paper->horizontalScrollBar()->value(), paper->verticalScrollBar()->value());
        wheel(paper, QPoint(100, 100), pixel, angle);
        const QPoint after(paper->horizontalScrollBar()->value(), paper->verticalScrollBar()->value());
        // The bars fall as the sheet moves right or down, so the difference is taken as before
        // minus after.
        QCOMPARE(before - after, moved);
        QCOMPARE(paper->transform().m11(), 1.0);
    }

    void middleButtonPans()
    {
        Sheet sheet;
        Paper *paper = sheet.paper;
        paper->centerOn(QPointF(1000, 750));
        const QPointF under = paper->mapToScene(QPoint(300, 200));
        QTest::mousePress(paper->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(300, 200));
        QVERIFY(paper->panning);
        QCOMPARE(paper->viewport()->cursor().shape(), Qt::ClosedHandCursor);
        // While a button is held, a move event names no button as its cause but lists the held one
        // in its buttons, hence NoButton followed by MiddleButton.
        QMouseEvent move(QEvent::MouseMove, QPointF(340, 230), paper->viewport()->mapToGlobal(QPointF(340, 230)),
                         Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &move);
        // After a move of 40 by 30 pixels the scene point that was grabbed is still under the
        // cursor.
        QVERIFY((paper->mapToScene(QPoint(340, 230)) - under).manhattanLength() < 2);
        QTest::mouseRelease(paper->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(340, 230));
        QVERIFY(!paper->panning);
        QCOMPARE(paper->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    void leftButtonCallbacks()
    {
        Sheet sheet;
        Paper *paper = sheet.paper;
        QStringList calls;
        paper->onPress = [&](const QPointF &s, const QPoint &v) {
            calls << QString("press %1,%2 %3,%4").arg(s.x()).arg(s.y()).arg(v.x()).arg(v.y());
        };
        paper->onRelease = [&](const QPointF &) { calls << "release"; };
        paper->onDoubleClick = [&](const QPointF &) { calls << "double"; };
        paper->centerOn(QPointF(320, 240));
        // Read after centerOn, so this is the scene position the press must report; the viewport
        // position is passed along unscaled.
        const QPointF s = paper->mapToScene(QPoint(10, 20));
        QTest::mousePress(paper->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        QTest::mouseRelease(paper->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        QTest::mouseDClick(paper->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        // Only the first call is compared in full. The double click sends presses and releases of
        // its own, so the rest is checked by presence.
        QCOMPARE(calls.first(), QString("press %1,%2 10,20").arg(s.x()).arg(s.y()));
        QVERIFY(calls.contains("release"));
        QVERIFY(calls.contains("double"));
    }

    void deleteBeatsWindowShortcut_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("toPaper");
        QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << true;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << true;
        // The keypad flag does not count as a modifier here, whereas Shift and Control in the rows
        // below leave the key to the window.
        QTest::newRow("keypad delete") << int(Qt::Key_Delete) << int(Qt::KeypadModifier) << true;
        QTest::newRow("shift delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << false;
        QTest::newRow("control backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << false;
    }
    void deleteBeatsWindowShortcut()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, toPaper);
        Sheet sheet;
        int deletes = 0;
        int shortcuts = 0;
        sheet.paper->onDelete = [&] { ++deletes; };
        auto *action = new QAction(&sheet.window);
        // The action claims the very key under test, so paper and window compete for it. Qt first
        // offers a key to the focused widget as a ShortcutOverride event, and the shortcut fires
        // only if the widget does not accept it.
        action->setShortcuts(
            {QKeySequence(key | modifiers), QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
        QObject::connect(action, &QAction::triggered, [&] { ++shortcuts; });
        sheet.window.addAction(action);
        sheet.paper->setFocus();
        // Shortcuts of a window are matched only while it is active, so the rows that expect the
        // shortcut depend on this.
        QApplication::setActiveWindow(&sheet.window);
        QTest::keyClick(sheet.paper, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(deletes, toPaper ? 1 : 0);
        QCOMPARE(shortcuts, toPaper ? 0 : 1);
    }

    void dropsAndDrags()
    {
        Sheet sheet;
        Paper *paper = sheet.paper;
        QStringList calls;
        // Captured by reference, so changing it later changes the answer of the callback that is
        // already set.
        bool accept = true;
        paper->onDragOver = [&](const QString &type, const QPointF &) {
            calls << "over " + type;
            return accept;
        };
        paper->onDrop = [&](const QString &type, const QPointF &) {
            calls << "drop " + type;
            return false;
        };
        paper->onDragEnd = [&] { calls << "end"; };
        // Drag events only point to their data, so it has to outlive all the events below.
        std::unique_ptr<QMimeData> data(componentData("led"));
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        accept = false;
        QDragMoveEvent refused(QPoint(60, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &refused);
        QVERIFY(!refused.isAccepted());
        // A drag that offers no copy is refused before the callback is asked, which is why calls
        // holds two "over" entries and not three.
        QDragMoveEvent moveOnly(QPoint(60, 50), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &moveOnly);
        QVERIFY(!moveOnly.isAccepted());
        QDropEvent drop(QPointF(70, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &drop);
        // The drop callback returned false, and the end callback still ran after it.
        QCOMPARE(calls, QStringList({"over led", "over led", "drop led", "end"}));
        // Plain text saying "led" is not a component: the event is refused and no callback runs,
        // so the count stays at 4.
        QMimeData other;
        other.setText("led");
        QDragEnterEvent plain(QPoint(50, 50), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &plain);
        QVERIFY(!plain.isAccepted());
        QCOMPARE(calls.size(), 4);
    }
};

QTEST_MAIN(PaperTest)
#include "tst_paper.moc"
