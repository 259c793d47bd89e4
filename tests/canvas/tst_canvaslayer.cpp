// The still part of the field view is kept as a picture and repainted only
// where a typed edit changed it, and a frame that shows what the one before
// it did is blitted from a kept field: after every kind of edit, a caching
// view and a view that paints everything anew show the same World pixel for
// pixel.

#include "canvas/Canvas.h"
#include "devices/QueltaPresets.h"
#include "tasks/CompetitionRules.h"
#include "world/World.h"

#include "TestServices.h"

#include <QBackingStore>
#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QPaintEvent>
#include <QPalette>
#include <QTest>
#include <QVector3D>
#include <QWheelEvent>

#include <random>

using namespace studio;

namespace {

QJsonObject fieldScene()
{
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    const QJsonArray items{
        QJsonObject{{"type", "line"}, {"x", 300}, {"y", 300}, {"x2", 900}, {"y2", 420}, {"width", 25}},
        QJsonObject{{"type", "rect"}, {"x", 1000}, {"y", 200}, {"width", 200}, {"height", 120}, {"color", "#2a7ab0"}},
        QJsonObject{{"type", "circle"}, {"x", 400}, {"y", 700}, {"width", 160}, {"height", 160}, {"color", "#d23c3c"}},
        QJsonObject{{"type", "zone"}, {"x", 1500}, {"y", 250}, {"width", 300}, {"height", 200}, {"name", "Финиш"}},
        QJsonObject{{"type", "wall"}, {"x", 600}, {"y", 1000}, {"x2", 1300}, {"y2", 1000}, {"width", 20}},
        QJsonObject{{"type", "can"}, {"x", 1700}, {"y", 900}},
        QJsonObject{{"type", "rect"}, {"x", 1800}, {"y", 1100}, {"width", 150}, {"height", 90}, {"color", "#3c9d4a"}},
    };
    scene.insert("items", items);
    return scene;
}

// A can first in the items, with a translucent rectangle and a wall after it
// that it passes under as it moves.
QJsonObject canFirstScene()
{
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    const QJsonArray items{
        QJsonObject{{"type", "can"}, {"x", 1100}, {"y", 700}},
        QJsonObject{{"type", "rect"}, {"x", 1150}, {"y", 650}, {"width", 300}, {"height", 120}, {"color", "#803c9d4a"}},
        QJsonObject{{"type", "line"}, {"x", 900}, {"y", 740}, {"x2", 1700}, {"y2", 760}, {"width", 25}},
        QJsonObject{{"type", "wall"}, {"x", 1300}, {"y", 600}, {"x2", 1320}, {"y2", 900}, {"width", 20}},
        QJsonObject{{"type", "circle"}, {"x", 300}, {"y", 300}, {"width", 160}, {"height", 160}, {"color", "#d23c3c"}},
    };
    scene.insert("items", items);
    return scene;
}

// The can-first field with robots of several kinds spread over it, turned
// every way, close enough that beams and labels reach across each other.
QJsonObject crowdedRobotsScene()
{
    QJsonObject scene = canFirstScene();
    QJsonArray robots;
    for (int i = 0; i < 8; ++i) {
        QJsonObject r = World::defaultEv3Robot(i);
        if (i == 3)
            r.insert("controller", "NXT");
        if (i == 6)
            r = createQueltaRobot("T2", "t2-standard", i);
        r.insert("x", 350 + 280 * (i % 4) + 37 * (i / 4));
        r.insert("y", 380 + 430 * (i / 4) + 23 * (i % 4));
        r.insert("angle", 47 * i - 100);
        robots.append(r);
    }
    scene.insert("robots", robots);
    return scene;
}

// Default robots placed by (x, y, heading).
QJsonArray posedRobots(const QList<QVector3D> &poses)
{
    QJsonArray robots;
    for (int i = 0; i < poses.size(); ++i) {
        QJsonObject r = World::defaultEv3Robot(i);
        r.insert("x", poses[i].x());
        r.insert("y", poses[i].y());
        r.insert("angle", poses[i].z());
        robots.append(r);
    }
    return robots;
}

// Robots placed by (x, y, heading) on the can-first field.
QJsonObject robotsAt(const QList<QVector3D> &poses)
{
    QJsonObject scene = canFirstScene();
    scene.insert("robots", posedRobots(poses));
    return scene;
}

// Robots by the field's right and bottom edges, one turned beside a
// rectangle, and items along the border.
QJsonObject borderScene()
{
    QJsonObject scene = fieldScene();
    const double width = scene.value("width").toDouble(2400), height = scene.value("height").toDouble(1600);
    QJsonArray items = scene.value("items").toArray();
    items.append(QJsonObject{
        {"type", "rect"}, {"x", width - 260}, {"y", 40}, {"width", 250}, {"height", 90}, {"color", "#c08a2a"}});
    items.append(
        QJsonObject{{"type", "line"}, {"x", 120}, {"y", height - 30}, {"x2", 900}, {"y2", height - 30}, {"width", 12}});
    scene.insert("items", items);
    scene.insert("robots",
                 posedRobots({{float(width - 120), 700, 17}, {900, float(height - 110), -63}, {1230, 300, 33}}));
    return scene;
}

// A small field with dirt under its lines and a rectangle, walls over it,
// and a robot; with pictures, a scaled picture item and a background picture.
QJsonObject smallDirtField(bool pictures)
{
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    scene.insert("width", 1200);
    scene.insert("height", 800);
    QJsonArray items{
        QJsonObject{{"type", "line"}, {"x", 150}, {"y", 180}, {"x2", 700}, {"y2", 260}, {"width", 25}},
        QJsonObject{{"type", "line"}, {"x", 300}, {"y", 620}, {"x2", 950}, {"y2", 480}, {"width", 9}},
        QJsonObject{{"type", "wall"}, {"x", 520}, {"y", 90}, {"x2", 540}, {"y2", 430}, {"width", 20}},
        QJsonObject{{"type", "rect"}, {"x", 880}, {"y", 140}, {"width", 170}, {"height", 110}, {"color", "#2a7ab0"}},
        QJsonObject{{"type", "wall"}, {"x", 760}, {"y", 690}, {"x2", 1130}, {"y2", 640}, {"width", 14}},
        QJsonObject{{"type", "line"}, {"x", 60}, {"y", 740}, {"x2", 400}, {"y2", 735}, {"width", 18}},
    };
    if (pictures) {
        // Colours that change from pixel to pixel, so a shifted sample shows.
        QImage pattern(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < pattern.height(); ++y) {
            for (int x = 0; x < pattern.width(); ++x)
                pattern.setPixel(x, y, qRgb((x * 53 + y * 17) % 256, (x * x + y * 91) % 256, (x * y * 7) % 256));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pattern.save(&buffer, "PNG");
        const QString url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        items.append(
            QJsonObject{{"type", "image"}, {"x", 640}, {"y", 520}, {"width", 230}, {"height", 170}, {"data", url}});
        scene.insert("backgroundImage", url);
    }
    scene.insert("items", items);
    scene.insert("robots", posedRobots({{610, 420, 33}}));
    return scene;
}

// The slalom course with its task and rules, a second robot beside its
// finish zone (item 5).
QJsonObject courseScene()
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/fields/courses/slalom-1.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject scene = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray robots = scene.value("robots").toArray();
    QJsonObject second = World::defaultEv3Robot(1);
    second.insert("x", 7300);
    second.insert("y", 3300);
    second.insert("angle", 61);
    robots.append(second);
    scene.insert("robots", robots);
    return scene;
}

Services judgedServices()
{
    Services s = testServices();
    installCompetitionRules(s);
    return s;
}

struct Views
{
    explicit Views(bool dirt, const QJsonObject &scene = fieldScene(), QSize size = QSize(900, 620),
                   Services given = testServices())
        : services(std::move(given))
        , world(services)
        , cached(&world)
        , reference(&world)
    {
        QString error;
        if (!world.loadScene(scene, &error))
            qWarning("%s", qPrintable(error));
        if (dirt)
            world.setFieldDirt(40);
        reference.setLayerCaching(false);
        for (Canvas *c : {&cached, &reference}) {
            c->resize(size);
            c->setShowRegions(true);
            c->show();
        }
        QCoreApplication::processEvents();
        for (Canvas *c : {&cached, &reference})
            c->fitToView();
    }
    static QImage shot(Canvas &canvas)
    {
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        canvas.render(&image);
        return image;
    }
    static QString difference(const QImage &a, const QImage &b)
    {
        if (a == b)
            return QString();
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y))
                    return QStringLiteral("(%1, %2): %3 against %4")
                        .arg(x)
                        .arg(y)
                        .arg(a.pixel(x, y), 8, 16)
                        .arg(b.pixel(x, y), 8, 16);
            }
        }
        return QString();
    }
    // Both views painted, the caching one twice (the second paint of an
    // unchanged view blits the field it kept); the first pixel where they
    // differ, or none.
    QString compare()
    {
        const QImage b = shot(reference);
        for (const char *paint : {"first", "second"}) {
            const QString d = difference(shot(cached), b);
            if (!d.isEmpty())
                return QStringLiteral("%1 paint %2").arg(QLatin1String(paint), d);
        }
        return QString();
    }
    // The property popup that a click opens is not part of the field.
    void hidePopups()
    {
        for (Canvas *c : {&cached, &reference}) {
            if (auto *popup = c->findChild<QWidget *>("canvasProperties"))
                popup->hide();
        }
    }
    void click(Canvas &canvas, const QPointF &field)
    {
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.toWidget(field).toPoint());
    }
    Services services;
    World world;
    Canvas cached;
    Canvas reference;
};

enum Edit {
    MoveLine,
    MoveLineUnderRobot,
    RotateRect,
    ResizeRect,
    RecolourRect,
    ReplaceZone,
    MoveItemAfterCan,
    MoveRobot,
    AddItem,
    RemoveItem,
    SelectItem,
    DragSelected,
    ZoomIn,
    HideGrid,
    Run,
    ZoomAtPoint,
    ZoomOut,
    MoveLineBesideRobot
};

enum FrameChange { Drive, Spin, Remove, ShowBeam, HideBeam, Zoom, Scroll, Border, Place };

} // namespace

class TestCanvasLayer : public QObject
{
    Q_OBJECT

private slots:
    void cachedViewEqualsFreshPaint_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("dirt");
        // Whether the kept picture is repainted in part (1), whole (2) or not at all (0).
        QTest::addColumn<int>("repaint");
        QTest::addColumn<bool>("light");
        const struct
        {
            const char *name;
            Edit edit;
            int repaint;
        } rows[] = {
            {"move a line", MoveLine, 1},
            {"move a line under a robot", MoveLineUnderRobot, 1},
            {"rotate a rectangle", RotateRect, 1},
            {"resize a rectangle", ResizeRect, 1},
            {"recolour a rectangle", RecolourRect, 1},
            {"replace a zone", ReplaceZone, 1},
            {"move an item after the can", MoveItemAfterCan, 1},
            {"move a robot", MoveRobot, 0},
            {"add an item", AddItem, 2},
            {"remove an item", RemoveItem, 2},
            {"select an item", SelectItem, 1},
            {"drag the selection", DragSelected, 1},
            {"zoom in", ZoomIn, 2},
            {"hide the grid", HideGrid, 2},
            {"run", Run, 0},
            {"zoom at a point between pixels", ZoomAtPoint, 2},
            {"zoom out", ZoomOut, 2},
            {"move a line to a robot's edge", MoveLineBesideRobot, 1},
        };
        for (bool light : {false, true}) {
            for (bool dirt : {false, true}) {
                for (const auto &row : rows)
                    QTest::addRow("%s%s%s", row.name, dirt ? ", dirt" : "", light ? ", light" : "")
                        << int(row.edit) << dirt << row.repaint << light;
            }
        }
    }

    void cachedViewEqualsFreshPaint()
    {
        QFETCH(int, edit);
        QFETCH(bool, dirt);
        QFETCH(int, repaint);
        QFETCH(bool, light);
        Views v(dirt);
        // The studio's themes differ in the window colour the field lies on.
        const QPalette theme =
            light ? QPalette(QColor("#e6e9ee"), QColor("#f5f6f8")) : QPalette(QColor("#2c313a"), QColor("#1e2228"));
        for (Canvas *c : {&v.cached, &v.reference})
            c->setPalette(theme);
        QCOMPARE(v.compare(), QString());
        const int full = v.cached.staticLayerPaints();
        const int partial = v.cached.staticLayerPartialPaints();
        const QJsonArray items = v.world.scene().value("items").toArray();
        auto ok = [](const FieldEditResult &r) { return r.ok; };
        switch (Edit(edit)) {
        case MoveLine: QVERIFY(ok(v.world.apply(FieldEdit::moveItem(0, QPointF(140, 95))))); break;
        case MoveLineUnderRobot: {
            // The line's middle onto robot 0, whose kept picture is then repainted in part.
            const QPointF robot = v.world.robots.at(0).position;
            QVERIFY(ok(v.world.apply(FieldEdit::moveItem(0, robot - QPointF(600, 360)))));
            break;
        }
        case RotateRect: QVERIFY(ok(v.world.apply(FieldEdit::rotateItem(1, 30)))); break;
        case ResizeRect: QVERIFY(ok(v.world.apply(FieldEdit::resizeItem(1, QSizeF(420, 60))))); break;
        case RecolourRect: QVERIFY(ok(v.world.apply(FieldEdit::setItemProperty(1, "color", "#ffcc00")))); break;
        case ReplaceZone: {
            QJsonObject zone = items.at(3).toObject();
            zone.insert("x", 1200);
            zone.insert("name", "Очень длинное имя зоны, выходящее за её край");
            QVERIFY(ok(v.world.apply(FieldEdit::replaceItem(3, zone))));
            break;
        }
        case MoveItemAfterCan: QVERIFY(ok(v.world.apply(FieldEdit::moveItem(6, QPointF(-500, -300))))); break;
        case MoveRobot: QVERIFY(ok(v.world.apply(FieldEdit::setRobotPose(0, QPointF(900, 800), 45)))); break;
        case AddItem:
            QVERIFY(ok(v.world.apply(FieldEdit::addItem(
                QJsonObject{{"type", "rect"}, {"x", 200}, {"y", 1200}, {"width", 100}, {"height", 100}}, 0))));
            break;
        case RemoveItem: QVERIFY(ok(v.world.apply(FieldEdit::removeItem(2)))); break;
        case SelectItem:
            v.click(v.cached, QPointF(1100, 260));
            v.click(v.reference, QPointF(1100, 260));
            QCOMPARE(v.cached.selectedItem(), 1);
            v.hidePopups();
            break;
        case DragSelected: {
            v.click(v.reference, QPointF(1100, 260));
            v.hidePopups();
            const QPoint from = v.cached.toWidget(QPointF(1100, 260)).toPoint();
            QTest::mousePress(&v.cached, Qt::LeftButton, Qt::NoModifier, from);
            for (int step = 1; step <= 3; ++step) {
                const QPointF to(from + QPoint(25 * step, 12 * step));
                QMouseEvent e(QEvent::MouseMove, to, v.cached.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
                QCoreApplication::sendEvent(&v.cached, &e);
                // The move reaches the world with the dragging view's next paint.
                v.cached.grab();
                QCOMPARE(v.compare(), QString());
            }
            QTest::mouseRelease(&v.cached, Qt::LeftButton, Qt::NoModifier, from + QPoint(75, 36));
            QVERIFY(v.world.scene().value("items").toArray().at(1).toObject().value("x").toDouble() > 1000);
            break;
        }
        case ZoomIn:
            v.cached.zoomIn();
            v.reference.zoomIn();
            break;
        case ZoomAtPoint:
            for (Canvas *c : {&v.cached, &v.reference})
                c->zoomAt(QPointF(333.7, 211.3), 1.13);
            break;
        case ZoomOut:
            v.cached.zoomOut();
            v.reference.zoomOut();
            break;
        case MoveLineBesideRobot: {
            // The repainted stretch ends inside the robot's antialiased outline.
            const QPointF robot = v.world.robots.at(0).position;
            QVERIFY(ok(v.world.apply(FieldEdit::moveItem(0, robot - QPointF(600, 360) + QPointF(0, 170)))));
            break;
        }
        case HideGrid:
            v.cached.setGrid(false);
            v.reference.setGrid(false);
            break;
        case Run:
            v.cached.setRunning(true);
            v.reference.setRunning(true);
            for (RobotRuntime &r : v.world.robots)
                r.motors[1].power = r.motors[2].power = 60;
            for (int i = 0; i < 50; ++i)
                v.world.advance(0.01);
            break;
        }
        QCOMPARE(v.compare(), QString());
        const int fullAfter = v.cached.staticLayerPaints() - full;
        const int partialAfter = v.cached.staticLayerPartialPaints() - partial;
        if (repaint == 0) {
            QCOMPARE(fullAfter, 0);
            QCOMPARE(partialAfter, 0);
        } else if (repaint == 1) {
            QCOMPARE(fullAfter, 0);
            QVERIFY(partialAfter > 0);
        } else {
            QVERIFY(fullAfter > 0);
        }
    }

    // The first frame after a zoom and after each edit equals a full paint
    // of the same state: the border where a frame is put together over the
    // last one or the kept field is repainted in part, the turned pictures at
    // a robot's edge beside an edit, and edits at the edge of the view.
    void firstFrameAfterZoomAndEdits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("beam");
        QTest::addColumn<bool>("light");
        const struct
        {
            const char *name;
            QSize size;
            QPointF anchor;
            bool running, beam;
        } rows[] = {
            {"editing", QSize(900, 620), QPointF(333.7, 211.3), false, false},
            {"editing, odd size", QSize(1077, 759), QPointF(601.25, 402.5), false, false},
            {"editing, a beam to the border", QSize(896, 547), QPointF(450.5, 270.25), false, true},
            {"running", QSize(900, 620), QPointF(333.7, 211.3), true, false},
            {"running, a beam to the border", QSize(1155, 726), QPointF(700.4, 300.6), true, true},
        };
        for (bool light : {false, true}) {
            for (const auto &row : rows)
                QTest::addRow("%s%s", row.name, light ? ", light" : "")
                    << row.size << row.anchor << row.running << row.beam << light;
        }
    }

    void firstFrameAfterZoomAndEdits()
    {
        QFETCH(QSize, size);
        QFETCH(QPointF, anchor);
        QFETCH(bool, running);
        QFETCH(bool, beam);
        QFETCH(bool, light);
        Views v(false, borderScene(), size);
        const QPalette theme =
            light ? QPalette(QColor("#e6e9ee"), QColor("#f5f6f8")) : QPalette(QColor("#2c313a"), QColor("#1e2228"));
        for (Canvas *c : {&v.cached, &v.reference}) {
            c->setPalette(theme);
            if (beam)
                c->selectSensor(0, 2);
            c->setRunning(running);
        }
        QCOMPARE(v.compare(), QString());
        const double width = v.world.scene().value("width").toDouble(2400);
        for (int step = 0; step < 4; ++step) {
            // Ctrl and the wheel, at a point between pixels, in and out.
            const QPointF at = anchor + step * QPointF(17.3, -9.1);
            const double before = v.cached.zoom();
            for (Canvas *c : {&v.cached, &v.reference}) {
                QWheelEvent wheel(at, c->mapToGlobal(at), QPoint(), QPoint(0, step == 2 ? -90 : 120), Qt::NoButton,
                                  Qt::ControlModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(c, &wheel);
            }
            QVERIFY(v.cached.zoom() != before);
            QCOMPARE(v.cached.zoom(), v.reference.zoom());
            QCOMPARE(v.compare(), QString());
            // A robot moved along the right edge, then items by the border
            // and beside the turned robot changed.
            QVERIFY(
                v.world
                    .apply(FieldEdit::setRobotPose(0, QPointF(width - 90 + 11 * step, 820 - 53 * step), 101 + 7 * step))
                    .ok);
            QCOMPARE(v.compare(), QString());
            QVERIFY(v.world.apply(FieldEdit::setItemProperty(7, "color", step % 2 ? "#c08a2a" : "#3c6fd2")).ok);
            QCOMPARE(v.compare(), QString());
            QVERIFY(v.world.apply(FieldEdit::moveItem(8, QPointF(0, step % 2 ? -7 : 7))).ok);
            QCOMPARE(v.compare(), QString());
            QVERIFY(v.world.apply(FieldEdit::setItemProperty(1, "color", step % 2 ? "#2a7ab0" : "#ffcc00")).ok);
            QCOMPARE(v.compare(), QString());
            if (running) {
                for (RobotRuntime &r : v.world.robots)
                    r.motors[1].power = r.motors[2].power = 45;
                v.world.advance(0.1);
                QCOMPARE(v.compare(), QString());
            }
        }
    }

    // Run frames with a can first in the items: the still picture keeps
    // every other item, and the frames equal a paint of all items in order
    // while the can passes under the items after it and the robot drives.
    // Also with a ball further on that rolls across the can's way, with the
    // can selected, and with the can taken off the field halfway.
    void runFramesWithACanFirst_data()
    {
        QTest::addColumn<bool>("dirt");
        QTest::addColumn<bool>("ball");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("no dirt") << false << false << false << false;
        QTest::newRow("dirt") << true << false << false << false;
        QTest::newRow("a ball after the wall") << false << true << false << false;
        QTest::newRow("a ball after the wall, dirt") << true << true << false << false;
        QTest::newRow("the can selected, dirt") << true << false << true << false;
        QTest::newRow("the can leaves the field") << false << false << false << true;
        QTest::newRow("the can leaves the field, dirt") << true << true << false << true;
    }

    void runFramesWithACanFirst()
    {
        QFETCH(bool, dirt);
        QFETCH(bool, ball);
        QFETCH(bool, selected);
        QFETCH(bool, leaves);
        QJsonObject scene = canFirstScene();
        if (ball) {
            QJsonArray items = scene.value("items").toArray();
            items.append(QJsonObject{{"type", "ball"}, {"x", 1500}, {"y", 640}});
            scene.insert("items", items);
        }
        Views v(dirt, scene);
        if (selected) {
            for (Canvas *c : {&v.cached, &v.reference})
                v.click(*c, QPointF(1100, 700));
            v.hidePopups();
            QCOMPARE(v.cached.selectedItem(), 0);
            QCOMPARE(v.reference.selectedItem(), 0);
        }
        v.cached.setRunning(true);
        v.reference.setRunning(true);
        v.world.reset();
        QCOMPARE(v.compare(), QString());
        const int full = v.cached.staticLayerPaints();
        for (RobotRuntime &r : v.world.robots)
            r.motors[1].power = r.motors[2].power = 60;
        for (int i = 0; i < 8; ++i) {
            v.world.advance(0.02);
            QCOMPARE(v.world.items.size(), ball ? 2 : 1);
            v.world.items[0].position += QPointF(40, 3);
            if (ball)
                v.world.items[1].position += QPointF(-35, 9);
            if (leaves && i == 4)
                v.world.items[0].inactive = true;
            QCOMPARE(v.compare(), QString());
        }
        QCOMPARE(v.cached.staticLayerPaints(), full);
    }

    // Run frames with many robots of several kinds driving and turning, a
    // can first and at several zooms: the frames put together over the
    // still picture equal a paint of everything in order.
    void runFramesWithManyRobots_data()
    {
        QTest::addColumn<int>("zoomSteps");
        QTest::addColumn<bool>("dirt");
        QTest::newRow("fitted") << 0 << false;
        QTest::newRow("fitted, dirt") << 0 << true;
        QTest::newRow("zoomed in") << 1 << false;
        QTest::newRow("zoomed in twice, dirt") << 2 << true;
        QTest::newRow("zoomed out") << -1 << false;
    }

    void runFramesWithManyRobots()
    {
        QFETCH(int, zoomSteps);
        QFETCH(bool, dirt);
        Views v(dirt, crowdedRobotsScene());
        for (Canvas *c : {&v.cached, &v.reference}) {
            for (int k = 0; k < std::abs(zoomSteps); ++k)
                zoomSteps > 0 ? c->zoomIn() : c->zoomOut();
            c->setRunning(true);
        }
        v.world.reset();
        QCOMPARE(v.world.robots.size(), 8);
        QCOMPARE(v.compare(), QString());
        const int full = v.cached.staticLayerPaints();
        for (int i = 0; i < v.world.robots.size(); ++i) {
            RobotRuntime &r = v.world.robots[i];
            for (auto &motor : r.motors)
                motor.power = 30 + 9 * i;
            // Left and right apart: the robots turn as they drive.
            r.motors[1].power = 70 - 13 * i;
        }
        for (int frame = 0; frame < 6; ++frame) {
            v.world.advance(0.15);
            v.world.items[0].position += QPointF(35, 12);
            QCOMPARE(v.compare(), QString());
        }
        QCOMPARE(v.cached.staticLayerPaints(), full);
    }

    // Robots whose pixels do not meet are painted side by side, the others
    // after the ones under them (start markers, a beam across robots ahead):
    // at either size, every frame equals a paint of everything in order.
    void robotsPaintedSideBySide_data()
    {
        QTest::addColumn<QList<QVector3D>>("poses");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("beamRobot"); // whose sonar beam shows, or -1
        const QList<QVector3D> apart{{300, 300, 0},    {1000, 300, 90},  {1800, 300, 180},
                                     {300, 1000, 270}, {1000, 1000, 45}, {1800, 1000, 135}};
        QList<QVector3D> row;
        for (int i = 0; i < 7; ++i)
            row.append(QVector3D(300 + 140 * i, 600 + 25 * i, 5 * i));
        const QList<QVector3D> beam{{250, 700, 0},   {600, 700, 90}, {900, 650, 180},
                                    {1250, 760, 30}, {600, 1200, 0}, {1600, 300, 200}};
        QTest::newRow("apart") << apart << QSize(900, 620) << -1;
        QTest::newRow("apart, large") << apart << QSize(1920, 1080) << -1;
        QTest::newRow("in a row, each over the last") << row << QSize(900, 620) << -1;
        QTest::newRow("in a row, large") << row << QSize(1920, 1080) << 3;
        QTest::newRow("a beam across robots ahead") << beam << QSize(900, 620) << 0;
        QTest::newRow("a beam across robots ahead, large") << beam << QSize(1920, 1080) << 0;
    }

    void robotsPaintedSideBySide()
    {
        QFETCH(QList<QVector3D>, poses);
        QFETCH(QSize, size);
        QFETCH(int, beamRobot);
        Views v(false, robotsAt(poses), size);
        for (Canvas *c : {&v.cached, &v.reference}) {
            if (beamRobot >= 0)
                c->selectSensor(beamRobot, 2);
            c->setRunning(true);
        }
        v.world.reset();
        QCOMPARE(v.compare(), QString());
        for (int i = 0; i < v.world.robots.size(); ++i) {
            RobotRuntime &r = v.world.robots[i];
            r.motors[1].power = 40 + 7 * (i % 3);
            r.motors[2].power = 40 - 9 * (i % 2);
        }
        const int partial = v.cached.partialFrames();
        for (int frame = 0; frame < 5; ++frame) {
            v.world.advance(0.12);
            QCOMPARE(v.compare(), QString());
        }
        QVERIFY(v.cached.partialFrames() >= partial + 4);
    }

    // A frame put together over the last one restores the still picture
    // only where either paints over it: after each change between frames
    // the frames equal a paint of everything in order.
    void framesOverTheLastOne_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("dirt");
        QTest::newRow("robots drive") << int(Drive) << true << false;
        QTest::newRow("robots drive, dirt") << int(Drive) << true << true;
        QTest::newRow("robots turn on the spot") << int(Spin) << true << false;
        QTest::newRow("a robot removed") << int(Remove) << true << true;
        QTest::newRow("a sonar beam shown") << int(ShowBeam) << true << false;
        QTest::newRow("a sonar beam hidden") << int(HideBeam) << true << true;
        QTest::newRow("zoomed in") << int(Zoom) << true << false;
        QTest::newRow("scrolled") << int(Scroll) << true << true;
        QTest::newRow("a robot over the border") << int(Border) << true << false;
        QTest::newRow("a robot placed while editing") << int(Place) << false << false;
        QTest::newRow("a robot placed while editing, dirt") << int(Place) << false << true;
    }

    void framesOverTheLastOne()
    {
        QFETCH(int, change);
        QFETCH(bool, running);
        QFETCH(bool, dirt);
        QJsonObject scene = crowdedRobotsScene();
        const double width = scene.value("width").toDouble(2400);
        if (change == Border) {
            QJsonArray robots = scene.value("robots").toArray();
            QJsonObject r = robots.at(0).toObject();
            r.insert("x", width - 60);
            r.insert("y", 500);
            r.insert("angle", 10);
            robots.replace(0, r);
            scene.insert("robots", robots);
        }
        Views v(dirt, scene);
        if (change == HideBeam) {
            v.cached.selectSensor(2, 2);
            v.reference.selectSensor(2, 2);
        }
        for (Canvas *c : {&v.cached, &v.reference})
            c->setRunning(running);
        if (running)
            v.world.reset();
        QCOMPARE(v.compare(), QString());
        for (int i = 0; i < v.world.robots.size(); ++i) {
            RobotRuntime &r = v.world.robots[i];
            r.motors[1].power = change == Spin ? -50 : 45 + 5 * i;
            r.motors[2].power = change == Spin ? 50 : 45 - 3 * i;
        }
        const int partial = v.cached.partialFrames();
        for (int frame = 0; frame < 4; ++frame) {
            if (running)
                v.world.advance(0.1);
            else
                QVERIFY(
                    v.world.apply(FieldEdit::setRobotPose(1, QPointF(600 + 35 * frame, 500 + 9 * frame), 20 * frame))
                        .ok);
            if (frame == 1) {
                switch (change) {
                case Remove: QVERIFY(v.world.apply(FieldEdit::removeRobot(4)).ok); break;
                case ShowBeam:
                    for (Canvas *c : {&v.cached, &v.reference})
                        c->selectSensor(2, 2);
                    break;
                case HideBeam:
                    for (Canvas *c : {&v.cached, &v.reference})
                        c->setSelectedRobot(5);
                    break;
                case Zoom:
                    for (Canvas *c : {&v.cached, &v.reference})
                        c->zoomIn();
                    break;
                case Scroll:
                    for (Canvas *c : {&v.cached, &v.reference}) {
                        QTest::mousePress(c, Qt::MiddleButton, Qt::NoModifier, QPoint(400, 300));
                        QTest::mouseMove(c, QPoint(437, 322));
                        QTest::mouseRelease(c, Qt::MiddleButton, Qt::NoModifier, QPoint(437, 322));
                    }
                    QVERIFY(v.cached.pan() != v.reference.pan() || v.cached.pan() != QPointF());
                    break;
                default: break;
                }
            }
            QCOMPARE(v.compare(), QString());
        }
        // The front sensor, 90 mm ahead, lies over the border.
        if (change == Border)
            QVERIFY(v.world.robots.at(0).position.x() + 90 > width);
        if (change == Scroll)
            QCOMPARE(v.cached.pan(), v.reference.pan());
        QVERIFY(v.cached.partialFrames() >= partial + 2);
    }

    // Seeded random sequences of zooms, scrolls, item edits and drags, and
    // robot moves on a small field with dirt, at sizes odd and even: after
    // every step the cached frame equals a full paint pixel for pixel.
    // Each seed found a fault once: a lighter column at a repainted part's
    // right edge (327), scaled pictures under a clip (1, 21, 39).
    void randomEditsEqualAFullPaint_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("pictures");
        for (quint32 seed : {327u, 2u, 3u, 5u, 8u, 13u, 140u, 512u})
            QTest::addRow("seed %u", seed) << seed << false;
        for (quint32 seed : {1u, 21u, 39u, 7u, 64u, 333u})
            QTest::addRow("seed %u, pictures", seed) << seed << true;
    }

    void randomEditsEqualAFullPaint()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, pictures);
        std::mt19937 random(seed);
        // Whole numbers from the generator's own bits: the same on every library.
        const auto below = [&](int n) { return int(random() % quint32(n)); };
        const auto between = [&](double low, double high) { return low + (high - low) * (random() % 10001) / 10000.0; };
        const QSize sizes[] = {QSize(480, 340), QSize(517, 353), QSize(640, 401)};
        const QSize size = sizes[below(3)];
        Views v(true, smallDirtField(pictures), size);
        QCOMPARE(v.compare(), QString());
        const int itemCount = int(v.world.scene().value("items").toArray().size());
        const auto itemMiddle = [&](int item) {
            const QJsonObject o = v.world.scene().value("items").toArray().at(item).toObject();
            const double x = o.value("x").toDouble(), y = o.value("y").toDouble();
            if (o.contains("x2"))
                return QPointF((x + o.value("x2").toDouble()) / 2, (y + o.value("y2").toDouble()) / 2);
            return QPointF(x + o.value("width").toDouble() / 2, y + o.value("height").toDouble() / 2);
        };
        QStringList steps;
        // The steps so far and the first pixel that differs, or nothing.
        const auto failure = [&] {
            const QString difference = v.compare();
            return difference.isEmpty() ? QString()
                                        : QStringLiteral("%1x%2: %3: %4")
                                              .arg(size.width())
                                              .arg(size.height())
                                              .arg(steps.join(QLatin1String("; ")), difference);
        };
        for (int step = 0; step < 10; ++step) {
            switch (below(8)) {
            case 0: {
                // Ctrl and the wheel at a point between pixels.
                const QPointF at(between(20, size.width() - 20), between(20, size.height() - 20));
                const int delta = below(2) ? 120 : -90;
                steps << QStringLiteral("zoom %1 at (%2, %3)").arg(delta).arg(at.x()).arg(at.y());
                for (Canvas *c : {&v.cached, &v.reference}) {
                    QWheelEvent wheel(at, c->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                                      Qt::ControlModifier, Qt::NoScrollPhase, false);
                    QCoreApplication::sendEvent(c, &wheel);
                }
                break;
            }
            case 1: {
                const QPoint from(below(size.width() - 80) + 40, below(size.height() - 80) + 40);
                const QPoint by(below(81) - 40, below(61) - 30);
                steps << QStringLiteral("scroll by (%1, %2)").arg(by.x()).arg(by.y());
                for (Canvas *c : {&v.cached, &v.reference}) {
                    QTest::mousePress(c, Qt::MiddleButton, Qt::NoModifier, from);
                    QTest::mouseMove(c, from + by);
                    QTest::mouseRelease(c, Qt::MiddleButton, Qt::NoModifier, from + by);
                }
                break;
            }
            case 2: {
                const int item = below(itemCount);
                const QPointF by(between(-60, 60), between(-60, 60));
                steps << QStringLiteral("move item %1 by (%2, %3)").arg(item).arg(by.x()).arg(by.y());
                QVERIFY(v.world.apply(FieldEdit::moveItem(item, by)).ok);
                break;
            }
            case 3: {
                const int item = below(itemCount);
                const double angle = between(-40, 40);
                steps << QStringLiteral("turn item %1 by %2").arg(item).arg(angle);
                QVERIFY(v.world.apply(FieldEdit::rotateItem(item, angle)).ok);
                break;
            }
            case 4: {
                const int item = below(itemCount);
                const QString colour = QColor::fromHsv(below(360), 200, 60 + below(180)).name();
                steps << QStringLiteral("recolour item %1 %2").arg(item).arg(colour);
                QVERIFY(v.world.apply(FieldEdit::setItemProperty(item, "color", colour)).ok);
                break;
            }
            case 5: {
                // Two edits before the next paint.
                const int item = below(itemCount), other = below(itemCount);
                const QPointF by(between(-30, 30), between(-30, 30));
                steps
                    << QStringLiteral("move items %1 and %2 by (%3, %4)").arg(item).arg(other).arg(by.x()).arg(by.y());
                QVERIFY(v.world.apply(FieldEdit::moveItem(item, by)).ok);
                QVERIFY(v.world.apply(FieldEdit::moveItem(other, -by)).ok);
                break;
            }
            case 6: {
                // The item selected in both views and dragged in the caching one.
                const int item = below(itemCount);
                const QPoint from = v.cached.toWidget(itemMiddle(item)).toPoint();
                if (!v.cached.rect().adjusted(5, 5, -5, -5).contains(from))
                    break;
                for (Canvas *c : {&v.cached, &v.reference})
                    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, from);
                v.hidePopups();
                const int picked = v.cached.selectedItem();
                steps << QStringLiteral("select item %1 at (%2, %3)").arg(picked).arg(from.x()).arg(from.y());
                if (const QString f = failure(); !f.isEmpty())
                    QFAIL(qPrintable(f));
                if (picked < 0 || v.reference.selectedItem() != picked)
                    break;
                QTest::mousePress(&v.cached, Qt::LeftButton, Qt::NoModifier, from);
                const QPoint by(below(9) - 4, below(9) - 4);
                QPoint at = from;
                for (int k = 1; k <= 3; ++k) {
                    at += by + QPoint(k, -k);
                    steps << QStringLiteral("drag to (%1, %2)").arg(at.x()).arg(at.y());
                    QMouseEvent e(QEvent::MouseMove, QPointF(at), v.cached.mapToGlobal(QPointF(at)), Qt::NoButton,
                                  Qt::LeftButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(&v.cached, &e);
                    // The move reaches the world with the dragging view's next paint.
                    v.cached.grab();
                    if (const QString f = failure(); !f.isEmpty())
                        QFAIL(qPrintable(f));
                }
                QTest::mouseRelease(&v.cached, Qt::LeftButton, Qt::NoModifier, at);
                v.hidePopups();
                break;
            }
            default: {
                const QPointF at(between(100, 1100), between(100, 700));
                const double angle = between(-180, 180);
                steps << QStringLiteral("robot to (%1, %2) at %3").arg(at.x()).arg(at.y()).arg(angle);
                QVERIFY(v.world.apply(FieldEdit::setRobotPose(0, at, angle)).ok);
                break;
            }
            }
            if (const QString f = failure(); !f.isEmpty())
                QFAIL(qPrintable(f));
        }
    }

    // A new palette (a theme switch) shows at once, still or running.
    void paletteChangeRepaintsTheField_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("editing") << false;
        QTest::newRow("running") << true;
    }

    void paletteChangeRepaintsTheField()
    {
        QFETCH(bool, running);
        Views v(false);
        for (Canvas *c : {&v.cached, &v.reference})
            c->setRunning(running);
        for (RobotRuntime &r : v.world.robots)
            r.motors[1].power = r.motors[2].power = 60;
        QCOMPARE(v.compare(), QString());
        QPalette dark = v.cached.palette();
        dark.setColor(QPalette::Window, QColor("#202428"));
        dark.setColor(QPalette::WindowText, QColor("#e8e8e8"));
        for (Canvas *c : {&v.cached, &v.reference})
            c->setPalette(dark);
        if (running)
            v.world.advance(0.05);
        QCOMPARE(v.compare(), QString());
        QCOMPARE(Views::shot(v.cached).pixel(2, 2), QColor("#202428").rgb());
    }

    // Qt skips the background under the canvas only while its own paint
    // covers every pixel in an opaque colour; a translucent window colour
    // needs what lies beneath.
    void backgroundUnderTranslucentWindow_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("opaque") << 255 << true;
        QTest::newRow("translucent") << 128 << false;
        QTest::newRow("clear") << 0 << false;
    }

    void backgroundUnderTranslucentWindow()
    {
        QFETCH(int, alpha);
        QFETCH(bool, opaque);
        Views v(false);
        QVERIFY(v.cached.testAttribute(Qt::WA_OpaquePaintEvent));
        QPalette palette = v.cached.palette();
        QColor window("#202428");
        window.setAlpha(alpha);
        palette.setColor(QPalette::Window, window);
        for (Canvas *c : {&v.cached, &v.reference})
            c->setPalette(palette);
        QCOMPARE(v.cached.testAttribute(Qt::WA_OpaquePaintEvent), opaque);
        if (opaque)
            QCOMPARE(v.compare(), QString());
        palette.setColor(QPalette::Window, QColor("#202428"));
        v.cached.setPalette(palette);
        QVERIFY(v.cached.testAttribute(Qt::WA_OpaquePaintEvent));
    }

    // A typed edit beside a turned robot repaints the kept field where the
    // edit was, and the robot whole: a clip starting inside its turned
    // pictures would shift their pixels.
    void editBesideATurnedRobot_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("angle");
        for (double angle : {17.0, -63.0}) {
            for (int k = -6; k <= 6; k += 2)
                QTest::addRow("line %d mm off the middle, turned %g", 9 * k, angle) << 9.0 * k << angle;
        }
    }

    void editBesideATurnedRobot()
    {
        QFETCH(double, offset);
        QFETCH(double, angle);
        Views v(false);
        const QPointF robot = v.world.robots.at(0).position;
        QVERIFY(v.world.apply(FieldEdit::setRobotPose(0, robot, angle)).ok);
        const QJsonObject line{{"type", "line"},        {"x", robot.x() - 300},     {"y", robot.y() + offset},
                               {"x2", robot.x() + 300}, {"y2", robot.y() + offset}, {"width", 6}};
        QVERIFY(v.world.apply(FieldEdit::replaceItem(0, line)).ok);
        QCOMPARE(v.compare(), QString());
        const int partial = v.cached.staticLayerPartialPaints();
        QVERIFY(v.world.apply(FieldEdit::moveItem(0, QPointF(0, 4))).ok);
        QCOMPARE(v.compare(), QString());
        QVERIFY(v.cached.staticLayerPartialPaints() > partial);
    }

    // Edits of a line that runs under the can and the robots repaint the
    // kept field in part over the still picture with the can in it; frames
    // put together over the last one before and after them (a robot placed,
    // a run) still equal a fresh paint.
    void editsUnderTheCanBetweenOtherFrames_data()
    {
        QTest::addColumn<bool>("dirt");
        QTest::newRow("no dirt") << false;
        QTest::newRow("dirt") << true;
    }

    void editsUnderTheCanBetweenOtherFrames()
    {
        QFETCH(bool, dirt);
        Views v(dirt, crowdedRobotsScene());
        QCOMPARE(v.compare(), QString());
        auto place = [&](int step) {
            QVERIFY(v.world.apply(FieldEdit::setRobotPose(1, QPointF(600 + 35 * step, 500 + 9 * step), 20 * step)).ok);
            QCOMPARE(v.compare(), QString());
        };
        place(1);
        place(2);
        const int partial = v.cached.staticLayerPartialPaints();
        for (int step = 1; step <= 3; ++step) {
            QVERIFY(v.world.apply(FieldEdit::moveItem(2, QPointF(0, 6 * step))).ok);
            QCOMPARE(v.compare(), QString());
        }
        QVERIFY(v.cached.staticLayerPartialPaints() >= partial + 3);
        place(3);
        for (Canvas *c : {&v.cached, &v.reference})
            c->setRunning(true);
        for (RobotRuntime &r : v.world.robots)
            r.motors[1].power = r.motors[2].power = 55;
        for (int frame = 0; frame < 3; ++frame) {
            v.world.advance(0.1);
            QCOMPARE(v.compare(), QString());
        }
    }

    // While a run goes on with standing robots only the run time changes,
    // which nothing draws: the kept field is blitted and equals a fresh paint.
    void standingRobotsKeepTheFieldWhileRunning()
    {
        Views v(true);
        v.cached.setRunning(true);
        v.reference.setRunning(true);
        v.world.reset();
        QCOMPARE(v.compare(), QString());
        const int kept = v.cached.frameLayerPaints();
        for (int i = 0; i < 4; ++i) {
            v.world.advance(0.05);
            QCOMPARE(v.compare(), QString());
        }
        QCOMPARE(v.cached.frameLayerPaints(), kept);
        for (RobotRuntime &r : v.world.robots)
            r.motors[1].power = r.motors[2].power = 60;
        v.world.advance(0.05);
        QCOMPARE(v.compare(), QString());
    }

    // A paint of part of a view that keeps its field copies that part to
    // where it belongs: the same pixels as a fresh paint there, none beside.
    void partOfAKeptField_data()
    {
        QTest::addColumn<QRect>("part");
        QTest::newRow("inside") << QRect(120, 80, 300, 200);
        QTest::newRow("one pixel") << QRect(451, 307, 1, 1);
        QTest::newRow("over the right edge") << QRect(700, 400, 400, 400);
        QTest::newRow("bottom strip") << QRect(0, 600, 900, 20);
    }

    void partOfAKeptField()
    {
        QFETCH(QRect, part);
        Views v(false);
        QCOMPARE(v.compare(), QString());
        const int kept = v.cached.frameLayerPaints();
        const QImage expected = Views::shot(v.reference);
        QImage image(v.cached.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        v.cached.render(&image, part.topLeft(), QRegion(part));
        QCOMPARE(v.cached.frameLayerPaints(), kept);
        const QRect shown = part & v.cached.rect();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = shown.contains(x, y) ? expected.pixel(x, y) : qRgb(0, 0, 0);
                if (image.pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3 against %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(image.pixel(x, y), 8, 16)
                                         .arg(want, 8, 16)));
            }
        }
    }

    // A running view paints at each step only the pixels that changed, in
    // the window's own picture of it: after every step that picture equals
    // a full paint of the same World, and no step after the first paints
    // the whole view.
    void runFramesPaintOnlyWhatChanged_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        QTest::addColumn<bool>("dirt");
        QTest::addColumn<int>("zoomSteps");
        QTest::newRow("a can first") << canFirstScene() << false << 0;
        QTest::newRow("a can first, dirt") << canFirstScene() << true << 0;
        QTest::newRow("crowded robots") << crowdedRobotsScene() << false << 0;
        QTest::newRow("crowded robots, zoomed in, dirt") << crowdedRobotsScene() << true << 1;
        QTest::newRow("by the border") << borderScene() << false << 0;
    }

    void runFramesPaintOnlyWhatChanged()
    {
        QFETCH(QJsonObject, scene);
        QFETCH(bool, dirt);
        QFETCH(int, zoomSteps);
        Views v(dirt, scene);
        ManualClock &clock = testClock(v.services);
        for (Canvas *c : {&v.cached, &v.reference}) {
            for (int k = 0; k < zoomSteps; ++k)
                c->zoomIn();
            c->setRunning(true);
        }
        v.world.reset();
        QCoreApplication::processEvents();
        // Each view's picture in its window; the reference paints all of it.
        const auto onWindow = [](Canvas &c) {
            auto *shown = dynamic_cast<QImage *>(c.backingStore()->paintDevice());
            return shown ? shown->copy(c.rect()) : QImage();
        };
        QVERIFY(!onWindow(v.cached).isNull());
        QCOMPARE(Views::difference(onWindow(v.cached), onWindow(v.reference)), QString());
        struct Painted : QObject
        {
            QList<QRegion> regions;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    regions.append(static_cast<QPaintEvent *>(event)->region());
                return false;
            }
        } painted;
        v.cached.installEventFilter(&painted);
        const QPointF start = v.world.robots.at(0).position;
        for (int frame = 0; frame < 6; ++frame) {
            // The robots move and turn, each its own way.
            for (int i = 0; i < v.world.robots.size(); ++i) {
                RobotRuntime &r = v.world.robots[i];
                r.position += QPointF(18 - 5 * i, 7 + 3 * i);
                r.angle += 11 - 4 * i;
            }
            clock.advance(20);
            v.world.advance(0.01);
            // Painted as the World stepped, before any event is handled.
            QCOMPARE(painted.regions.size(), frame + 1);
            QVERIFY(painted.regions.last() != QRegion(v.cached.rect()));
            const QImage cached = onWindow(v.cached);
            QCoreApplication::processEvents();
            QCOMPARE(Views::difference(cached, onWindow(v.reference)), QString());
            QCOMPARE(painted.regions.size(), frame + 1);
        }
        QVERIFY(v.world.robots.at(0).position != start);
    }

    // A zone dragged over the view's edge, on a course field with its task
    // and its judge: after every move the dragging view equals a fresh paint
    // of the same World, and the still picture is repainted only in part.
    void zoneDragOverTheEdge_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("start"); // the zone's middle, a share of the view
        QTest::addColumn<QPoint>("move");   // pixels per pointer move
        QTest::addColumn<int>("zoomSteps");
        QTest::addColumn<bool>("dirt");
        QTest::newRow("right edge") << QSize(900, 620) << QPointF(0.93, 0.5) << QPoint(6, 1) << 0 << false;
        QTest::newRow("right edge, dirt") << QSize(900, 620) << QPointF(0.93, 0.5) << QPoint(6, 1) << 0 << true;
        QTest::newRow("bottom edge, odd size") << QSize(1077, 759) << QPointF(0.6, 0.9) << QPoint(-1, 7) << 0 << false;
        QTest::newRow("left edge, zoomed in") << QSize(900, 620) << QPointF(0.08, 0.45) << QPoint(-6, 2) << 1 << false;
        QTest::newRow("top right corner, zoomed in twice, dirt")
            << QSize(896, 547) << QPointF(0.9, 0.1) << QPoint(5, -4) << 2 << true;
        QTest::newRow("under the robot to the edge, zoomed in")
            << QSize(900, 620) << QPointF(0.5, 0.5) << QPoint(0, 0) << 1 << false;
    }

    void zoneDragOverTheEdge()
    {
        QFETCH(QSize, size);
        QFETCH(QPointF, start);
        QFETCH(QPoint, move);
        QFETCH(int, zoomSteps);
        QFETCH(bool, dirt);
        Views v(dirt, courseScene(), size, judgedServices());
        for (int step = 0; step < zoomSteps; ++step) {
            // Ctrl and the wheel, at a point between pixels.
            const QPointF at = QPointF(333.7, 211.3) + step * QPointF(17.3, -9.1);
            for (Canvas *c : {&v.cached, &v.reference}) {
                QWheelEvent wheel(at, c->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                                  Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(c, &wheel);
            }
        }
        constexpr int zone = 5;
        QJsonObject finish = v.world.scene().value("items").toArray().at(zone).toObject();
        QCOMPARE(finish.value("id").toString(), QStringLiteral("finish"));
        const double side = finish.value("width").toDouble();
        QPoint from(qRound(start.x() * size.width()), qRound(start.y() * size.height()));
        if (move.isNull()) {
            // From beside the second robot, under it, on to the nearest edge.
            const QPointF robot = v.cached.toWidget(v.world.robots.at(1).position);
            from = (robot + QPointF(0, -side * v.cached.zoom())).toPoint();
            move = QPoint(0, std::max(4, int((size.height() - from.y()) / 9)));
        }
        const QPointF middle = v.cached.toField(QPointF(from));
        finish.insert("x", middle.x() - side / 2);
        finish.insert("y", middle.y() - finish.value("height").toDouble() / 2);
        QVERIFY(v.world.apply(FieldEdit::replaceItem(zone, finish)).ok);
        QCOMPARE(v.compare(), QString());
        for (Canvas *c : {&v.cached, &v.reference})
            QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, from);
        v.hidePopups();
        QCOMPARE(v.cached.selectedItem(), zone);
        QCOMPARE(v.reference.selectedItem(), zone);
        QCOMPARE(v.compare(), QString());
        const int whole = v.cached.staticLayerPaints();
        QTest::mousePress(&v.cached, Qt::LeftButton, Qt::NoModifier, from);
        QPoint at = from;
        bool crossed = false;
        for (int k = 1; k <= 10; ++k) {
            at += move;
            QMouseEvent e(QEvent::MouseMove, QPointF(at), v.cached.mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&v.cached, &e);
            // The move reaches the world with the dragging view's next paint.
            v.cached.grab();
            const QString d = v.compare();
            if (!d.isEmpty())
                QFAIL(qPrintable(QStringLiteral("move %1: %2").arg(k).arg(d)));
            const QJsonObject now = v.world.scene().value("items").toArray().at(zone).toObject();
            const QPointF corner(now.value("x").toDouble(), now.value("y").toDouble());
            const QRectF shown(v.cached.toWidget(corner), v.cached.toWidget(corner + QPointF(side, side)));
            crossed = crossed || !QRectF(v.cached.rect()).contains(shown);
        }
        QTest::mouseRelease(&v.cached, Qt::LeftButton, Qt::NoModifier, at);
        v.hidePopups();
        QCOMPARE(v.compare(), QString());
        QVERIFY(crossed);
        QCOMPARE(v.cached.staticLayerPaints(), whole);
    }

    // A view that shows what it showed before paints its field once and
    // blits it after; a typed edit repaints the kept field only in part.
    void stillFramesKeepTheField()
    {
        Views v(false);
        QCOMPARE(v.compare(), QString());
        const int kept = v.cached.frameLayerPaints();
        QVERIFY(kept > 0);
        for (int i = 0; i < 3; ++i)
            Views::shot(v.cached);
        QCOMPARE(v.cached.frameLayerPaints(), kept);
        QVERIFY(v.world.apply(FieldEdit::moveItem(1, QPointF(30, 20))).ok);
        QCOMPARE(v.compare(), QString());
        QCOMPARE(v.cached.frameLayerPaints(), kept + 1);
        // A moving robot changes every frame: painted directly, nothing kept.
        v.cached.setRunning(true);
        v.reference.setRunning(true);
        for (RobotRuntime &r : v.world.robots)
            r.motors[1].power = r.motors[2].power = 60;
        for (int i = 0; i < 3; ++i) {
            v.world.advance(0.02);
            QCOMPARE(Views::difference(Views::shot(v.cached), Views::shot(v.reference)), QString());
        }
        QCOMPARE(v.cached.frameLayerPaints(), kept + 1);
    }
};

QTEST_MAIN(TestCanvasLayer)
#include "tst_canvaslayer.moc"
