// A typed edit of a floor item repaints only the part of the floor it
// touches (whole rows where scaled pictures lie on it): after every kind of
// edit the floor and reflectance images equal those of a World that painted
// the whole edited field anew.

#include "TestServices.h"
#include "world/World.h"

#include <QBuffer>
#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// The yellow line falls one row per column and starts again at the top after row 29, so column 35
// is yellow in row 5. With no two neighbouring columns alike, a picture scaled or placed slightly
// differently in a partial repaint changes pixels.
QString pngDataUrl()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor("#3070c0"));
    for (int x = 0; x < 40; ++x)
        image.setPixelColor(x, x % 30, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

// Item 5 is a picture, or an ellipse in its place.
QJsonObject fieldScene(bool dirt, bool picture)
{
    // Both variants fill the same box, so the edit of item 5 touches the same area with and
    // without a scaled picture.
    const QJsonObject fifth =
        picture ? QJsonObject{{"type", "image"}, {"x", 1700},     {"y", 900},
                              {"width", 400},    {"height", 300}, {"data", pngDataUrl()}}
                : QJsonObject{{"type", "ellipse"}, {"x", 1700},          {"y", 900},         {"width", 400},
                              {"height", 300},     {"color", "#8040a0"}, {"reflectance", 30}};
    // The edits address these items by index, so their order must not change. Several overlap: the
    // line, the blue rectangle and the clipped green one meet around x = 1300. A partial repaint
    // therefore has to redraw the neighbours too, in the same order.
    const QJsonArray items{
        QJsonObject{
            {"type", "line"}, {"x", 300}, {"y", 300}, {"x2", 1500}, {"y2", 420}, {"width", 25}, {"reflectance", 10}},
        QJsonObject{{"type", "rect"}, {"x", 1000}, {"y", 200}, {"width", 400}, {"height", 300}, {"color", "#2a7ab0"}},
        QJsonObject{{"type", "circle"},
                    {"x", 400},
                    {"y", 700},
                    {"width", 260},
                    {"height", 260},
                    {"color", "#d23c3c"},
                    {"reflectance", 60}},
        QJsonObject{{"type", "rect"},
                    {"x", 1200},
                    {"y", 250},
                    {"width", 500},
                    {"height", 100},
                    {"color", "#22aa44"},
                    {"clip", QJsonArray{1250, 200, 200, 400}}},
        QJsonObject{{"type", "wall"}, {"x", 600}, {"y", 1000}, {"x2", 1300}, {"y2", 1000}, {"width", 20}},
        fifth,
        QJsonObject{{"type", "curve"},
                    {"x", 200},
                    {"y", 1300},
                    {"x2", 900},
                    {"y2", 1350},
                    {"width", 18},
                    {"points", QJsonArray{QJsonArray{200, 1300}, QJsonArray{500, 1100}, QJsonArray{700, 1500},
                                          QJsonArray{900, 1350}}}},
    };
    QJsonObject scene{{"width", 2400}, {"height", 1600}, {"items", items}, {"robots", QJsonArray()}};
    if (dirt)
        scene.insert("dirt", 40);
    return scene;
}

// A winding polyline of 41 points across the field (closed: its last point
// is its first), `width` mm wide, and a rectangle dragged over it (item 1).
QJsonObject polylineScene(bool closed, bool butt, double width)
{
    // The points follow an ellipse around (1200, 800) with a ripple added to x. The closed form
    // goes once round; the open one stops at 1.6 pi, or 288 degrees, which leaves a gap between
    // two free ends.
    QJsonArray points;
    for (int i = 0; i <= 40; ++i) {
        const double t = (closed ? 2 * M_PI : 1.6 * M_PI) * i / 40;
        points.append(QJsonArray{1200 + 800 * std::cos(t) + 90 * std::sin(5 * t), 800 + 500 * std::sin(t)});
    }
    // At 2 pi the sine is not exactly zero in floating point, so the computed last point misses
    // the first by a tiny amount. Copying the first point makes the line exactly closed.
    if (closed)
        points.replace(40, points.at(0));
    QJsonObject line{
        {"type", "line"}, {"points", points}, {"strokeWidth", width}, {"color", "#111111"}, {"reflectance", 8}};
    if (butt)
        line.insert("lineCap", "butt");
    const QJsonArray items{
        line,
        QJsonObject{{"type", "rect"}, {"x", 150}, {"y", 700}, {"width", 120}, {"height", 80}, {"color", "#aa3333"}}};
    return QJsonObject{{"width", 2400}, {"height", 1600}, {"items", items}, {"robots", QJsonArray()}, {"dirt", 30}};
}

} // namespace

// Both tests work the same way: edit one World step by step, load its resulting scene into a
// second World, and require identical images. No expected pixels are stored, so a deliberate
// change in how items look does not break them as long as both ways of painting agree.
class FloorRepaintTest : public QObject
{
    Q_OBJECT

private slots:
    void partOfTheFloorEqualsAWholeRepaint_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("dirt");
        QTest::addColumn<bool>("picture");
        // The position of a name is the edit number used by the switch below, so names and cases
        // must be kept in the same order.
        const char *names[] = {"move a line",         "rotate a rectangle", "resize a circle",   "recolour a rectangle",
                               "move a clipped item", "move item 5",        "move a curve",      "add a line",
                               "remove a line",       "reflectance set",    "move off the field"};
        // Eleven edits, each with and without picture and dirt, give 44 rows.
        for (bool picture : {true, false}) {
            for (bool dirt : {false, true}) {
                for (int i = 0; i < int(std::size(names)); ++i)
                    QTest::addRow("%s%s%s", names[i], dirt ? ", dirt" : "", picture ? ", picture" : "")
                        << i << dirt << picture;
            }
        }
    }

    void partOfTheFloorEqualsAWholeRepaint()
    {
        QFETCH(int, edit);
        QFETCH(bool, dirt);
        QFETCH(bool, picture);
        World world(testServices());
        QString error;
        QVERIFY2(world.loadScene(fieldScene(dirt, picture), &error), qPrintable(error));
        FieldEditResult result;
        // Positions passed to moveItem are offsets, not targets. Each edit changes the scene
        // through apply(), so the World itself decides which part of the floor to repaint.
        switch (edit) {
        case 0: result = world.apply(FieldEdit::moveItem(0, QPointF(120, 333))); break;
        case 1: result = world.apply(FieldEdit::rotateItem(1, 30)); break;
        case 2: result = world.apply(FieldEdit::resizeItem(2, QSizeF(410, 90))); break;
        case 3: result = world.apply(FieldEdit::setItemProperty(1, "color", "#ffcc00")); break;
        case 4: result = world.apply(FieldEdit::moveItem(3, QPointF(-90, 40))); break;
        case 5: result = world.apply(FieldEdit::moveItem(5, QPointF(-300, -250))); break;
        case 6: result = world.apply(FieldEdit::moveItem(6, QPointF(50, -70))); break;
        case 7:
            result = world.apply(FieldEdit::addItem(QJsonObject{{"type", "line"},
                                                                {"x", 100},
                                                                {"y", 900},
                                                                {"x2", 800},
                                                                {"y2", 950},
                                                                {"width", 30},
                                                                {"reflectance", 5}},
                                                    1));
            break;
        case 8: result = world.apply(FieldEdit::removeItem(0)); break;
        case 9: result = world.apply(FieldEdit::setItemProperty(1, "reflectance", 80)); break;
        // The rectangle had no reflectance before, so the overlay gains an area while the floor
        // colours stay as they were.
        case 10: result = world.apply(FieldEdit::moveItem(2, QPointF(-2000, 0))); break;
        }
        QVERIFY2(result.ok, qPrintable(result.error));
        // Without this check an edit that skipped the repaint could pass whenever the pixels
        // happen to be equal.
        QVERIFY(result.change.floorRepainted);

        World fresh(testServices());
        // The reference is loaded from the edited scene as the World stores it. It therefore shows
        // what the floor should look like after the edit, and any edit missing from the stored
        // scene would show up as a difference.
        QVERIFY(fresh.loadScene(world.scene(), &error));
        QCOMPARE(world.floorImage.size(), fresh.floorImage.size());
        QVERIFY(world.floorImage == fresh.floorImage);
        // A missing overlay and a transparent one are different results, so null is compared
        // before the pixels.
        QCOMPARE(world.reflectanceImage.isNull(), fresh.reflectanceImage.isNull());
        QVERIFY(world.reflectanceImage == fresh.reflectanceImage);
    }

    // A part of the floor strokes only the segments of a polyline near it:
    // after every move of a drag over the line, along it and past its ends,
    // the images equal a whole repaint.
    void dragOverAPolylineEqualsAWholeRepaint_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("butt");
        QTest::addColumn<QPointF>("step");
        QTest::addColumn<double>("width");
        for (bool closed : {false, true})
            for (bool butt : {false, true}) {
                const char *shape = closed ? "closed" : "open";
                const char *cap = butt ? "flat caps" : "round caps";
                // Twenty-four moves of 97 take the rectangle from x = 150 to x = 2478, past the
                // right edge at 2400, so it crosses both sides of the winding line and leaves the
                // field.
                QTest::addRow("%s, %s, across", shape, cap) << closed << butt << QPointF(97, 3) << 25.0;
                // The open line ends near (1447, 324). After 20 moves the rectangle spans 1370 to
                // 1490 by 240 to 320, right beside that end, where the cap has to be repainted
                // correctly.
                QTest::addRow("%s, %s, over the ends", shape, cap) << closed << butt << QPointF(61, -23) << 25.0;
            }
        // Under a pixel wide the raster engine draws the line segment by segment.
        QTest::addRow("open, thin, across") << false << false << QPointF(97, 3) << 0.8;
        QTest::addRow("closed, thin, over the ends") << true << false << QPointF(61, -23) << 0.8;
    }
    void dragOverAPolylineEqualsAWholeRepaint()
    {
        QFETCH(bool, closed);
        QFETCH(bool, butt);
        QFETCH(QPointF, step);
        QFETCH(double, width);
        World world(testServices());
        QString error;
        QVERIFY2(world.loadScene(polylineScene(closed, butt, width), &error), qPrintable(error));
        // All moves act on the same World, so a wrong pixel left by one partial repaint can stay
        // visible in later ones. Comparing after each move names the first one that went wrong.
        for (int k = 0; k < 24; ++k) {
            const FieldEditResult result = world.apply(FieldEdit::moveItem(1, step));
            QVERIFY2(result.ok, qPrintable(result.error));
            World fresh(testServices());
            QVERIFY(fresh.loadScene(world.scene(), &error));
            QVERIFY2(world.floorImage == fresh.floorImage, qPrintable(QStringLiteral("after move %1").arg(k + 1)));
            QVERIFY2(world.reflectanceImage == fresh.reflectanceImage,
                     qPrintable(QStringLiteral("after move %1").arg(k + 1)));
        }
    }
};

QTEST_MAIN(FloorRepaintTest)
#include "tst_floorrepaint.moc"
