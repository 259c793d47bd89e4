// The field view's drawing helpers: item geometry, colours, overlays, robot
// artwork with its fallbacks, beams and labels, checked through a paint
// engine that records every draw call with its transform and pen.

#include "canvas/Canvas.h"
#include "canvas/CanvasDetail.h"
#include "fields/FieldBasics.h"
#include "world/FloorImage.h"
#include "world/World.h"

#include "TestServices.h"

#include <QJsonArray>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;
using namespace studio::canvasdetail;

namespace {

// Runs the field view's drawing helpers against a paint device that keeps a list of draw calls
// instead of making pixels, then checks the list. A test opens a QPainter on a RecordingDevice
// inside its own block, so that painting has ended before the calls are read back. The engine
// copies transform, pen and brush out of the state updates and stamps the current ones on each
// call, so a test can find a primitive by kind or colour and compare positions in the list for
// paint order. Other tests need no painter and check geometry, colours, labels, size limits and
// caches directly. Tables of rows come from the slots ending in _data.
class RecordingEngine : public QPaintEngine
{
public:
    struct Call
    {
        QString kind;
        QTransform transform;
        QPen pen;
        QBrush brush;
        QRectF target;
        QRectF source;
        QSize pixmapSize;
    };
    QList<Call> calls;

    // Claiming all features keeps QPainter from emulating transforms, so the recorded rectangles
    // stay in the helper's own coordinates and the transform is kept beside them.
    RecordingEngine()
        : QPaintEngine(AllFeatures)
    {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // Qt marks what changed since the last update, and only the marked parts are read. The members
    // carry the rest forward, so a pen set once is still stamped on every later call until another
    // replaces it.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override
    {
        calls.append({"pixmap", m_transform, m_pen, m_brush, r, sr, pm.size()});
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags) override
    {
        calls.append({"image", m_transform, m_pen, m_brush, r, sr, image.size()});
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &) override
    {
        calls.append({"tiled", m_transform, m_pen, m_brush, r, QRectF(), pm.size()});
    }
    // Only the bounding rectangle of a path is kept, which is enough to count paths and look at
    // their pen and brush but not to tell two shapes of equal extent apart.
    void drawPath(const QPainterPath &path) override { record("path", path.boundingRect()); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        record("polygon", QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }
    void drawLines(const QLineF *lines, int count) override
    {
        // Each line becomes a call of its own. Normalising matters for lines drawn leftwards or
        // upwards: (10, 0) to (0, 5) would otherwise have width -10, and is recorded as x 0, y 0,
        // 10 by 5.
        for (int i = 0; i < count; ++i)
            record("line", QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            record("rect", rects[i]);
    }
    void drawEllipse(const QRectF &r) override { record("ellipse", r); }
    // The wording is part of the kind, so of("text:finish") finds a label by its exact text. The
    // rectangle is only the text's origin, with no size.
    void drawTextItem(const QPointF &p, const QTextItem &item) override { record("text:" + item.text(), QRectF(p, p)); }

    // An exact match on the kind that keeps paint order, so first() and last() on the result mean
    // the earliest and the latest call. Nothing found gives an empty list, on which neither may be
    // called.
    QList<Call> of(const QString &kind) const
    {
        QList<Call> out;
        for (const Call &c : calls) {
            if (c.kind == kind)
                out.append(c);
        }
        return out;
    }

private:
    void record(const QString &kind, const QRectF &r) { calls.append({kind, m_transform, m_pen, m_brush, r, {}, {}}); }
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
};

class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size = QSize(900, 620))
        : m_size(size)
    {}
    RecordingEngine engine;
    // The signature is const but a painter needs an engine it can change. The engine is a member
    // of the device, so its calls stay readable after the painter is gone and until the device
    // goes.
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // Qt reads this ratio multiplied by its own fixed scale, so returning the bare scale means
        // a ratio of 1, in agreement with the case above.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        // Millimetres that agree with the 96 dpi above: 960 pixels are 10 inches or 254 mm, so a
        // width of 900 gives 238 after integer division.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        default: return 0;
        }
    }

private:
    QSize m_size;
};

// An absolute tolerance, strictly below eps. A NaN on either side compares false and so fails the
// check.
bool near(double a, double b, double eps = 1e-3)
{
    return qAbs(a - b) < eps;
}

} // namespace

class TestCanvasDrawing : public QObject
{
    Q_OBJECT

private slots:
    // Bounds and outline are separate answers and often differ: bounds come from x, y, width and
    // height, with 100 for a missing size, while the outline follows the shape that is drawn.
    void itemGeometry_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QRectF>("outline");
        QTest::addColumn<double>("stroke");
        QTest::addColumn<int>("handles");
        // For a can, x and y are the centre of the outline but the corner of the bounds. With no
        // radius given 33 is used: 500 - 33 = 467, and the outline is 66 across.
        QTest::newRow("can without radius") << QJsonObject{{"type", "can"}, {"x", 500}, {"y", 400}}
                                            << QRectF(500, 400, 100, 100) << QRectF(467, 367, 66, 66) << 0.0 << 0;
        // The width changes the bounds only. The outline keeps to the radius: 100 - 20 = 80, and
        // 40 across.
        QTest::newRow("ball with width")
            << QJsonObject{{"type", "ball"}, {"x", 100}, {"y", 100}, {"radius", 20}, {"width", 60}}
            << QRectF(100, 100, 60, 100) << QRectF(80, 80, 40, 40) << 0.0 << 0;
        QTest::newRow("box wall") << QJsonObject{{"type", "wall"}, {"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}}
                                  << QRectF(10, 20, 30, 40) << QRectF(10, 20, 30, 40) << 0.0 << 2;
        // A negative width reaches left from x, so 100 with -50 becomes a left edge at 50 and a
        // positive width of 50.
        QTest::newRow("negative width")
            << QJsonObject{{"type", "rect"}, {"x", 100}, {"y", 0}, {"width", -50}, {"height", 10}}
            << QRectF(50, 0, 50, 10) << QRectF(50, 0, 50, 10) << 0.0 << 2;
        // With x2 and y2 present the wall is a segment and its width turns into the stroke, here
        // 12. The bounds still read that 12 as a plain width and take 100 for the missing height.
        QTest::newRow("segment wall") << QJsonObject{{"type", "wall"}, {"x", 0},  {"y", 0},
                                                     {"x2", 300},      {"y2", 0}, {"width", 12}}
                                      << QRectF(0, 0, 12, 100) << QRectF(0, 0, 300, 0) << 12.0 << 2;
        // There is one handle for each point, and a line without a width gets a stroke of 20.
        QTest::newRow("line of three points")
            << QJsonObject{{"type", "line"},
                           {"points", QJsonArray{QJsonArray{0, 0}, QJsonArray{100, 0}, QJsonArray{100, 50}}}}
            << QRectF(0, 0, 100, 100) << QRectF(0, 0, 100, 50) << 20.0 << 3;
        // The points leave the outline alone, which stays flat on y = 0 along the control points,
        // yet they set the number of handles. A strokeWidth that is not a number falls back to 20.
        QTest::newRow("curve with three points")
            << QJsonObject{{"type", "curve"},
                           {"x", 0},
                           {"y", 0},
                           {"x2", 300},
                           {"y2", 0},
                           {"cx1", 100},
                           {"cy1", 0},
                           {"cx2", 200},
                           {"cy2", 0},
                           {"strokeWidth", "thick"},
                           {"points", QJsonArray{QJsonArray{1, 1}, QJsonArray{2, 2}, QJsonArray{3, 3}}}}
            << QRectF(0, 0, 100, 100) << QRectF(0, 0, 300, 0) << 20.0 << 3;
    }

    void itemGeometry()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QRectF, bounds);
        QFETCH(QRectF, outline);
        QFETCH(double, stroke);
        QFETCH(int, handles);
        QCOMPARE(itemBounds(item), bounds);
        const QRectF got = itemShapePath(item).boundingRect();
        // Compared with a tolerance because round outlines are built from curves, whose extent
        // carries rounding errors. The message prints the rectangle that was found, since the row
        // name alone would not show which side is off.
        QVERIFY2(near(got.x(), outline.x()) && near(got.y(), outline.y()) && near(got.width(), outline.width())
                     && near(got.height(), outline.height()),
                 qPrintable(QString("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        QCOMPARE(itemStrokeWidth(item), stroke);
        QCOMPARE(itemHandles(item).size(), handles);
    }

    void polygonsCloseAndZonesTakeTheirKind()
    {
        // Three points make one move and two lines, 3 elements, and the closing line back to the
        // start adds the fourth.
        const QJsonArray triangle{QJsonArray{0, 0}, QJsonArray{100, 0}, QJsonArray{0, 100}};
        const QPainterPath polygon = itemShapePath({{"type", "polygon"}, {"points", triangle}});
        // The polygon closes back to its first point; the line stays open.
        QCOMPARE(polygon.elementCount(), 4);
        QCOMPARE(itemShapePath({{"type", "line"}, {"points", triangle}}).elementCount(), 3);
        const QJsonObject zone{{"type", "zone"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}};
        QJsonObject ellipse = zone;
        ellipse.insert("kind", "ellipse");
        // The point (3, 3) tells the two kinds apart: it is inside the square but 47 away from the
        // centre on both axes, about 66 in all, beyond the ellipse's radius of 50.
        QVERIFY(itemShapePath(zone).contains(QPointF(3, 3)));
        QVERIFY(!itemShapePath(ellipse).contains(QPointF(3, 3)));
    }

    void thinWallNeverLooksThinnerThanFourPixels()
    {
        const QJsonObject wall{{"type", "wall"}, {"x", 0}, {"y", 0}, {"x2", 300}, {"y2", 0}, {"strokeWidth", 2}};
        // At zoom 0.35 a stroke of 2 would be 0.7 pixels, so it is raised to 4 pixels, which is 4
        // / 0.35 or about 11.43 in field units. The box below has no second end point and keeps
        // its own size.
        QVERIFY(near(wallShape(wall, 0.35).boundingRect().height(), 4 / 0.35, 1e-2));
        const QJsonObject box{{"type", "wall"}, {"x", 0}, {"y", 0}, {"width", 30}, {"height", 40}};
        QCOMPARE(wallShape(box, 0.35).boundingRect(), QRectF(0, 0, 30, 40));
    }

    // Magenta is the fallback handed in by the test, and no valid row uses it, so seeing it proves
    // the value was refused. The word "none", a number and a hex string of the wrong length all
    // end there.
    void jsonColours_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("hex") << QJsonValue("#112233") << QColor("#112233");
        QTest::newRow("keyword") << QJsonValue("teal") << QColor("teal");
        QTest::newRow("none") << QJsonValue("none") << QColor(Qt::magenta);
        QTest::newRow("number") << QJsonValue(5) << QColor(Qt::magenta);
        QTest::newRow("junk") << QJsonValue("#12") << QColor(Qt::magenta);
    }

    void jsonColours()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QColor, colour);
        QCOMPARE(jsonColor(QJsonObject{{"fill", value}}, "fill", Qt::magenta), colour);
    }

    // Zoom is in pixels per millimetre of field. In every row the bar is the longest 1-2-5 length
    // that takes at most 100 pixels: at 0.35 a bar of 200 takes 70, while 500 would take 175. At
    // 0.2 a bar of 500 takes exactly 100 and is still accepted. The rows 0.2 and 0.22 lie on
    // either side of the grid's change from 200 to 100.
    void overlays_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("grid");
        QTest::addColumn<double>("bar");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.025") << 0.025 << 500.0 << 2000.0 << "200 см";
        QTest::newRow("0.09") << 0.09 << 500.0 << 1000.0 << "100 см";
        QTest::newRow("0.2") << 0.2 << 200.0 << 500.0 << "50 см";
        QTest::newRow("0.22") << 0.22 << 100.0 << 200.0 << "20 см";
        QTest::newRow("0.35") << 0.35 << 100.0 << 200.0 << "20 см";
        QTest::newRow("1") << 1.0 << 100.0 << 100.0 << "10 см";
        QTest::newRow("8") << 8.0 << 100.0 << 10.0 << "1 см";
        // Labels are in centimetres, so a bar of 2 mm has to keep its decimal and read 0.2.
        QTest::newRow("30") << 30.0 << 100.0 << 2.0 << "0.2 см";
    }

    void overlays()
    {
        QFETCH(double, zoom);
        QFETCH(double, grid);
        QFETCH(double, bar);
        QFETCH(QString, label);
        QCOMPARE(gridStep(zoom), grid);
        QCOMPARE(scaleBarLength(zoom), bar);
        QCOMPARE(scaleBarLabel(bar), label);
    }

    // The level is a function of effect, LED and time alone. Unlit LEDs of the chase and fill
    // effects keep a faint 0.03, whereas blinking goes down to a full 0.
    void lightEffects_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("led");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("level");
        QTest::newRow("steady") << 1 << 3 << 0.7 << 1.0;
        // An effect number past the known ones shines steadily instead of going dark.
        QTest::newRow("beyond nine") << 12 << 3 << 0.7 << 1.0;
        QTest::newRow("blink on") << 2 << 0 << 0.1 << 1.0;
        QTest::newRow("blink off") << 2 << 0 << 0.4 << 0.0;
        QTest::newRow("breathe low") << 3 << 0 << 0.0 << 0.15;
        QTest::newRow("breathe high") << 3 << 0 << 0.5 << 1.0;
        QTest::newRow("chase lit") << 4 << 2 << 0.34 << 1.0;
        QTest::newRow("chase dark") << 4 << 3 << 0.34 << 0.03;
        QTest::newRow("reverse chase") << 5 << 6 << 0.34 << 1.0;
        // At the same 0.34 s the plain chase lights LED 2, and here LED 6, four further on, is lit
        // as well.
        QTest::newRow("opposite pair") << 6 << 6 << 0.34 << 1.0;
        QTest::newRow("alternate") << 7 << 1 << 0.34 << 1.0;
        QTest::newRow("fill") << 8 << 1 << 0.5 << 1.0;
        QTest::newRow("fill dark") << 8 << 3 << 0.5 << 0.03;
    }

    void lightEffects()
    {
        QFETCH(int, effect);
        QFETCH(int, led);
        QFETCH(double, time);
        QFETCH(double, level);
        QVERIFY2(near(lightEffectLevel(effect, led, time), level, 1e-9),
                 qPrintable(QString::number(lightEffectLevel(effect, led, time))));
    }

    // Twinkling may look random but must depend only on its arguments: repainting the same moment
    // has to give the same picture. The level must also stay within 0 to 1.
    void twinkleIsDeterministic()
    {
        for (int led = 0; led < 8; ++led) {
            const double a = lightEffectLevel(9, led, 1.234);
            QCOMPARE(lightEffectLevel(9, led, 1.234), a);
            QVERIFY(a >= 0 && a <= 1);
        }
    }

    void labels_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("port2");
        QTest::addColumn<QString>("tag");
        // The id counts from zero while the tag counts from one, so id 2 reads "EV3 3" when there
        // is no name.
        QTest::newRow("ev3") << QJsonObject{{"controller", "EV3"}, {"id", 2}} << "S2"
                             << "EV3 3";
        QTest::newRow("spike") << QJsonObject{{"controller", "SPIKE"}, {"name", "Хаб"}} << "B"
                               << "Хаб";
        // An empty name that is present is kept as an empty tag; it does not fall back to
        // controller and number.
        QTest::newRow("vex") << QJsonObject{{"platform", "vex"}, {"controller", "IQ2"}, {"name", ""}} << "2"
                             << "";
    }

    void labels()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QString, port2);
        QFETCH(QString, tag);
        QCOMPARE(sensorPortLabel(robot, 2), port2);
        QCOMPARE(robotNameTag(robot), tag);
    }

    // Positions inside the artwork are given in image pixels, such as the rally car's source
    // rectangle below, so a picture saved at another size would shift the parts. A picture that
    // fails to load has an empty size and fails here too.
    void artworkHasTheSizesItsAnchorsAssume_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const QSize lego(1024, 768), claw(1600, 900), wide(1920, 1080), square(1080, 1080);
        for (const char *n :
             {"lego_beam_short", "lego_beam_medium", "lego_beam_long", "lego_beam_extra_long", "lego_gripper"})
            QTest::newRow(n) << QString(":/images/%1.png").arg(n) << lego;
        for (const char *n : {"ql_claw_small", "ql_claw_large", "ql_claw_narrow", "ql_claw_straight", "ql_beam_angle",
                              "ql_beam_straight"})
            QTest::newRow(n) << QString(":/images/%1.png").arg(n) << claw;
        for (const char *n :
             {"ql_kicker_medium", "ql_kicker_long", "ql_kicker_extra_long", "ql_robot_car", "rally_ev3"})
            QTest::newRow(n) << QString(":/images/%1.png").arg(n) << wide;
        for (const char *n : {"ql_robot_w2", "ql_robot_t2", "ql_robot_t2_standard"})
            QTest::newRow(n) << QString(":/images/%1.png").arg(n) << square;
    }

    void artworkHasTheSizesItsAnchorsAssume()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QCOMPARE(artworkPixmap(path).size(), size);
    }

    void trimmedArtwork()
    {
        // A fresh folder gives paths that no earlier lookup can have used, which matters because
        // results are kept by path.
        QTemporaryDir dir;
        QImage clear(20, 10, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QString empty = dir.filePath("empty.png");
        QVERIFY(clear.save(empty));
        // One opaque pixel in a clear image is the smallest thing left to trim to, hence 1 by 1.
        // The fully clear image has nothing to keep and gives a null pixmap.
        clear.setPixel(7, 3, qRgba(255, 0, 0, 255));
        const QString dot = dir.filePath("dot.png");
        QVERIFY(clear.save(dot));
        QVERIFY(trimmedArtworkPixmap(empty).isNull());
        QCOMPARE(trimmedArtworkPixmap(dot).size(), QSize(1, 1));
        // The same file has just been loaded trimmed, so this also shows that the trimmed and the
        // whole picture are kept apart.
        QCOMPARE(artworkPixmap(dot).size(), QSize(20, 10));
        // A failure is kept: the file appearing later is not seen.
        const QString late = dir.filePath("late.png");
        QVERIFY(artworkPixmap(late).isNull());
        QVERIFY(clear.save(late));
        QVERIFY(artworkPixmap(late).isNull());
    }

    void rallyCarBodyFitsHeightBound()
    {
        RecordingDevice device;
        {
            QPainter p(&device);
            drawRallyCar(p, QJsonObject{}, 0);
        }
        const auto pixmaps = device.engine.of("pixmap");
        QVERIFY(pixmaps.size() >= 5);
        // The body has to be the first pixmap, as the parts painted after it lie on top.
        const auto &body = pixmaps.first();
        QCOMPARE(body.source, QRectF(307, 152, 1338, 794));
        // One scale serves both directions: the height of 794 is brought to 180, so the width
        // becomes 1338 * 180 / 794, about 303.32. The target is centred on the origin, which is
        // where the robot turns.
        QVERIFY(near(body.target.width(), 1338.0 * 180 / 794, 1e-6));
        QVERIFY(near(body.target.height(), 180));
        QVERIFY(near(body.target.center().x(), 0) && near(body.target.center().y(), 0));
        QVERIFY(near(body.target.width(), 303.32, 0.01));
    }

    // The painter has no zoom of its own here, so the compensation shows directly in the pen: 1.6
    // / 0.35 is about 4.57 and 1.6 / 4 is 0.4, both 1.6 pixels on screen.
    void selectedMechanismPenKeepsScreenWidth_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("0.35") << 0.35;
        QTest::newRow("4") << 4.0;
    }

    void selectedMechanismPenKeepsScreenWidth()
    {
        QFETCH(double, zoom);
        const QJsonObject robot{
            {"controller", "EV3"},
            {"platform", "ev3"},
            {"mechanism",
             QJsonObject{{"type", "kicker"}, {"points", QJsonArray{QJsonArray{0, 0}, QJsonArray{40, 0}}}}}};
        RecordingDevice device;
        {
            QPainter p(&device);
            drawMechanism(p, robot, true, QPalette(), zoom);
        }
        const auto paths = device.engine.of("path");
        QVERIFY(!paths.isEmpty());
        // The dashed selection outline must come last, or the mechanism's own fill, checked below
        // as the first path, would cover it.
        QCOMPARE(paths.last().pen.style(), Qt::DashLine);
        QVERIFY(near(paths.last().pen.widthF(), 1.6 / zoom, 1e-9));
        QCOMPARE(paths.first().brush.color(), QColor("#d4d9dd"));
    }

    void missingMechanismDrawsNothing()
    {
        RecordingDevice device;
        {
            QPainter p(&device);
            // Selected on purpose: with an empty mechanism there must not even be a selection
            // outline.
            drawMechanism(p, QJsonObject{{"mechanism", QJsonObject()}}, true, QPalette(), 1);
        }
        QVERIFY(device.engine.calls.isEmpty());
    }

    void hiddenZoneDrawsNothing()
    {
        const QJsonObject zone{{"type", "zone"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}};
        RecordingDevice device;
        {
            QPainter p(&device);
            // The two flags are the reverse of those in zoneLabels. With the fourth argument false
            // a zone leaves no call at all, even though the third is true.
            paintItem(p, zone, true, false, 1);
        }
        QVERIFY(device.engine.calls.isEmpty());
    }

    // The label is the name if there is one, then the role, then a general word. The last row has
    // both name and role and so fixes which one wins.
    void zoneLabels_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("label");
        QTest::newRow("role") << QJsonObject{{"role", "finish"}} << "finish";
        QTest::newRow("nothing") << QJsonObject{} << "Зона";
        QTest::newRow("name") << QJsonObject{{"name", "Старт"}, {"role", "finish"}} << "Старт";
    }

    void zoneLabels()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, label);
        QJsonObject zone{{"type", "zone"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            zone.insert(it.key(), it.value());
        RecordingDevice device;
        {
            QPainter p(&device);
            paintItem(p, zone, false, true, 1);
        }
        // Exactly one text call, so a label painted twice fails as well as a missing one.
        QCOMPARE(device.engine.of("text:" + label).size(), 1);
    }

    void ultrasonicBeamShowsWhenDetectedOrSelected_data()
    {
        QTest::addColumn<bool>("detected");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("paths");
        QTest::newRow("nothing seen") << false << false << 0;
        QTest::newRow("selected") << false << true << 1;
        QTest::newRow("detected") << true << false << 1;
    }

    void ultrasonicBeamShowsWhenDetectedOrSelected()
    {
        QFETCH(bool, detected);
        QFETCH(bool, selected);
        QFETCH(int, paths);
        const QJsonObject sensor{{"type", "ultrasonic"}, {"platform", "ev3"}, {"port", 2}};
        // The sensor is active in every row, so being active does not by itself show the beam: it
        // takes a detection or a selection.
        const QJsonObject value{
            {"optical",
             QJsonObject{{"active", true}, {"distance", 500}, {"detected", detected}, {"beamHalfAngle", 15}}}};
        RecordingDevice device;
        {
            QPainter p(&device);
            drawSensorBeam(p, sensor, value, selected, 1);
        }
        QCOMPARE(device.engine.of("path").size(), paths);
    }

    // The count of ellipses is the count of light spots on the floor. It depends on the mode for
    // an EV3 sensor (none for ambient, three for colour, one for reflected), while SPIKE shows
    // three even when reflecting.
    void colourSensorLights_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("lights");
        QTest::newRow("ambient") << QJsonObject{{"type", "color"}, {"platform", "ev3"}} << "ambient" << 0;
        QTest::newRow("ev3 colour") << QJsonObject{{"type", "color"}, {"platform", "ev3"}} << "color" << 3;
        QTest::newRow("ev3 reflected") << QJsonObject{{"type", "color"}, {"platform", "ev3"}} << "reflected" << 1;
        QTest::newRow("spike") << QJsonObject{{"type", "color"}, {"controller", "SPIKE"}} << "reflected" << 3;
        QTest::newRow("vex") << QJsonObject{{"type", "color"}, {"platform", "vex"}} << "color" << 1;
    }

    void colourSensorLights()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QString, mode);
        QFETCH(int, lights);
        const QJsonObject value{{"mode", mode},
                                {"optical", QJsonObject{{"active", true},
                                                        {"direction", "down"},
                                                        {"illuminationFactor", 0.5},
                                                        {"footprintRadius", 8}}}};
        RecordingDevice device;
        {
            QPainter p(&device);
            drawSensorBeam(p, sensor, value, false, 1);
        }
        const auto spots = device.engine.of("ellipse");
        QCOMPARE(spots.size(), lights);
        // The ambient row has no spots, and first() on an empty list is not allowed.
        if (lights)
            QCOMPARE(spots.first().brush.color().alpha(), 32);
    }

    void canvasLayersInOrder()
    {
        Services services = testServices();
        World world(services);
        QJsonObject scene = World::builtInScene("maze");
        QVERIFY(world.loadScene(scene));
        Canvas canvas(&world);
        // The size decides the zoom and with it the scale bar's label looked up below, so another
        // size may need another text there.
        canvas.resize(900, 620);
        // Painted directly, so the recording sees the field's own calls.
        canvas.setLayerCaching(false);
        RecordingDevice device;
        canvas.render(&device);
        const auto &calls = device.engine.calls;
        // Gives the position of the first matching call or -1. As calls are appended in paint
        // order, a smaller position means painted earlier and so lying underneath.
        auto first = [&](auto pred) {
            for (qsizetype i = 0; i < calls.size(); ++i) {
                if (pred(calls[i]))
                    return int(i);
            }
            return -1;
        };
        const int wall = first([](const RecordingEngine::Call &c) { return c.pen.color() == QColor("#485765"); });
        // The robot is known by the pixel size of its picture, so artwork of another size would no
        // longer be found here.
        const int robot = first(
            [](const RecordingEngine::Call &c) { return c.kind == "pixmap" && c.pixmapSize == QSize(1113, 1082); });
        const int border = first([](const RecordingEngine::Call &c) { return c.pen.color() == QColor("#748094"); });
        const int bar = first([](const RecordingEngine::Call &c) { return c.kind == "text:20 см"; });
        // All four must be found before the order is compared: a missing wall would be -1 and pass
        // as being below the robot.
        QVERIFY(wall >= 0 && robot >= 0 && border >= 0 && bar >= 0);
        QVERIFY(wall < robot);
        QVERIFY(robot < border);
        QVERIFY(border < bar);
        // The border stays one pixel wide on screen, so its pen is 1 / zoom in field units.
        QVERIFY(near(calls[border].pen.widthF(), 1 / canvas.zoom(), 1e-9));
    }

    void unoLamps_data()
    {
        QTest::addColumn<QJsonValue>("line");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("lamps");
        QTest::newRow("no readings") << QJsonValue() << 250 << 5;
        // Four readings for five lamps are treated like none: all lamps are still drawn, and at
        // the same brightness of 250.
        QTest::newRow("four readings") << QJsonValue(QJsonArray{0, 0, 0, 0}) << 250 << 5;
        // A reading of 0 gives the first lamp a brightness of 65. The readings 140 and -5 lie
        // outside 0 to 100 and must not cost a lamp.
        QTest::newRow("dark") << QJsonValue(QJsonArray{0, 50, 100, 140, -5}) << 65 << 5;
    }

    void unoLamps()
    {
        QFETCH(QJsonValue, line);
        QFETCH(int, first);
        QFETCH(int, lamps);
        QJsonObject pins{{"trigger", "7"}, {"echo", ""}};
        for (int j = 0; j < 5; ++j)
            pins.insert(QString("line%1").arg(j), QString("A%1").arg(j));
        QJsonObject robot{{"arduinoPins", pins}};
        // A null row leaves out unoSensors altogether, which is a different case from a list that
        // is too short.
        if (!line.isUndefined() && !line.isNull())
            robot.insert("unoSensors", QJsonObject{{"line", line}});
        RecordingDevice device;
        {
            QPainter p(&device);
            drawUnoRobot(p, robot);
        }
        QList<RecordingEngine::Call> spots;
        for (const auto &c : device.engine.of("ellipse")) {
            if (qFuzzyCompare(c.target.width(), 6.0))
                spots.append(c);
        }
        // No ultrasonic module without an echo pin: only the lamps are 6 mm.
        QCOMPARE(spots.size(), lamps);
        // Calls keep paint order, so the first spot belongs to the first reading. The size check
        // above guarantees that there is one.
        QCOMPARE(spots.first().brush.color().value(), first);
    }

    void pictureLimitsFormOneChain()
    {
        // The largest background picture the canvas takes must survive the
        // picture decoder and, as Base64 inside a field file, the field reader.
        const qint64 picture = 20ll * 1024 * 1024;
        // Base64 turns every started group of 3 bytes into 4 characters, hence the + 2 that rounds
        // up: 20971520 bytes become 27962028 characters, and the 23 of the prefix make 27962051.
        const qint64 base64 = (picture + 2) / 3 * 4 + qint64(strlen("data:image/jpeg;base64,"));
        const ItemImageLimits limits;
        QVERIFY(limits.maxFileBytes >= picture);
        QVERIFY(limits.maxBase64Chars >= base64);
        QCOMPARE(kMaxFieldFileBytes, qint64(33554432));
        // The picture is only one string in the field file, so more than 1 MiB has to remain for
        // everything else in it.
        QVERIFY(kMaxFieldFileBytes > limits.maxBase64Chars + 1024 * 1024);
    }

    void pictureCacheIsBounded()
    {
        QImage picture(64, 64, QImage::Format_ARGB32);
        // A decoded picture takes 64 * 64 * 4 = 16384 bytes, so the limit of 32768 holds two of
        // them.
        FieldPixmapCache cache(64 * 64 * 4 * 2);
        for (int i = 0; i < 4; ++i) {
            // Each round needs another colour: equal pictures would give the same data URL and
            // could not show that older entries are dropped.
            picture.fill(QColor(i * 40, 0, 0));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            QVERIFY(!cache.pixmap("data:image/png;base64," + QString::fromLatin1(png.toBase64()), QString()).isNull());
        }
        QCOMPARE(cache.count(), 2);
        QVERIFY(cache.bytes() <= 64 * 64 * 4 * 2);
        // A data URL without a comma has no content to decode, and the SVG below is refused
        // although its Base64 is well formed. Both give a null pixmap.
        QVERIFY(cache.pixmap("data:image/png;base64", QString()).isNull());
        QVERIFY(cache.pixmap("data:image/svg+xml;base64," + QByteArray("<svg/>").toBase64(), QString()).isNull());
    }
};

// The macro creates the Qt application before the tests run, which pixmaps and the Canvas widget
// depend on. The moc output is included after it because the class with Q_OBJECT is declared in a
// source file, not a header.
QTEST_MAIN(TestCanvasDrawing)
#include "tst_canvasdrawing.moc"
