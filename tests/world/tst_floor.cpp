// Floor image, reflectance overlay, dirt texture, wheel dirt and the bounded
// decoding of image items.

#include "TestServices.h"
#include "world/FloorImage.h"
#include "world/World.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace studio;

namespace {

// Keys in extra go in last and replace the defaults, so a test can pass its own "robots" array in
// place of the empty one. Without extra the scene has a size, its items and no robots, and no
// background, dirt or reflectance is set.
QJsonObject field(double w, double h, const QJsonArray &items = {}, const QJsonObject &extra = {})
{
    QJsonObject s{{"width", w}, {"height", h}, {"items", items}, {"robots", QJsonArray()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// Encodes a one-colour picture in memory. The buffer writes straight into bytes and has to be open
// for writing before save() can use it. RGB32 has no transparency, so the decoded picture covers
// whatever lies under it.
QByteArray pngBytes(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Hashes the raw pixel memory and leaves out size and format. The images compared here use 32-bit
// formats, whose rows have no padding bytes, so equal pixels give equal hashes. Null images have
// no bytes and would all hash alike.
QByteArray hashOf(const QImage &image)
{
    return QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha256);
}

// The source keys are laid over a 100 x 100 item at the origin, so a test names just "data" or
// "path" and can also override the box.
QJsonObject imageItem(const QJsonObject &source)
{
    QJsonObject item{{"type", "image"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}};
    for (auto it = source.begin(); it != source.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

} // namespace

// Each test builds its own World or calls the free functions for dirt, outlines and pictures
// directly, so the tests share no state and can run alone or in any order. On fields of 1000 x
// 1000 the scale is 1, which is why those tests use field coordinates as pixel coordinates.
class FloorTest : public QObject
{
    Q_OBJECT

private slots:
    void sizesAndScale_data();
    void sizesAndScale();
    void lineCaps_data();
    void lineCaps();
    void fills();
    void reflectance();
    void dirtTextureSizes_data();
    void dirtTextureSizes();
    void dirtIsDeterministic();
    void wheelDirt();
    void itemOutlines();
    void pictureSources();
    void unsafePicturesAreRefused();
};

// The longer side is capped at 2600 pixels and the scale follows from it: 5200 gives 2600 / 5200 =
// 0.5. The 50000 x 100 row pins the rounding: 100 * 0.052 = 5.2 becomes 6 pixels, so a partly
// covered last row is kept. Fields below the cap stay at scale 1 and are not enlarged.
void FloorTest::sizesAndScale_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scale");
    QTest::newRow("2000x1500") << 2000.0 << 1500.0 << QSize(2000, 1500) << 1.0;
    QTest::newRow("5200x2600") << 5200.0 << 2600.0 << QSize(2600, 1300) << 0.5;
    QTest::newRow("50000x100") << 50000.0 << 100.0 << QSize(2600, 6) << 0.052;
    QTest::newRow("5000x5000") << 5000.0 << 5000.0 << QSize(2600, 2600) << 0.52;
}

void FloorTest::sizesAndScale()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSize, size);
    QFETCH(double, scale);
    World world(testServices());
    QVERIFY(world.loadScene(field(width, height, {}, {{"backgroundColor", "#102030"}})));
    QCOMPARE(world.floorImage.size(), size);
    QCOMPARE(world.floorImage.format(), QImage::Format_RGB32);
    QCOMPARE(world.floorScale, scale);
    QCOMPARE(world.floorImage.pixelColor(0, 0), QColor("#102030"));
    // A scene with neither reflectance nor dirt gets no overlay images at all. Code that reads
    // these two images therefore has to expect null.
    QVERIFY(world.reflectanceImage.isNull());
    QVERIFY(world.dirtImage.isNull());
}

// The second column says whether black is expected just past both ends of the line.
void FloorTest::lineCaps_data()
{
    QTest::addColumn<QJsonValue>("cap");
    QTest::addColumn<bool>("inkBeyondEnd");
    QTest::newRow("round by default") << QJsonValue() << true;
    QTest::newRow("butt") << QJsonValue("butt") << false;
}

void FloorTest::lineCaps()
{
    QFETCH(QJsonValue, cap);
    QFETCH(bool, inkBeyondEnd);
    QJsonObject line{{"type", "line"}, {"x", 100}, {"y", 200}, {"x2", 500}, {"y2", 200}, {"color", "#000000"}};
    if (!cap.isUndefined())
        line.insert("lineCap", cap);
    World world(testServices());
    QVERIFY(world.loadScene(field(1000, 1000, {line}, {{"backgroundColor", "#ffffff"}})));
    const QImage &f = world.floorImage;
    QCOMPARE(f.pixelColor(300, 200), QColor(Qt::black));
    QCOMPARE(f.pixelColor(300, 209), QColor(Qt::black)); // default width 20
    // A width of 20 puts 10 pixels on each side of the centre line at y = 200, so the ink ends at
    // 210: 209 is still black and 215 is background.
    QCOMPARE(f.pixelColor(300, 215), QColor(Qt::white));
    // The line runs from x = 100 to x = 500. A round cap adds half the width, 10 pixels, at each
    // end, so 505 and 94 are covered by it; a butt cap stops exactly at the end points and leaves
    // both white.
    QCOMPARE(f.pixelColor(505, 200) == QColor(Qt::black), inkBeyondEnd);
    QCOMPARE(f.pixelColor(94, 200) == QColor(Qt::black), inkBeyondEnd);
}

// One scene holds a case for each fill rule, with the items far enough apart that a probe pixel
// sees a single item. Probes on white check that something was not painted, so the background has
// to stay white.
void FloorTest::fills()
{
    const QJsonArray square{QJsonArray{100, 100}, QJsonArray{300, 100}, QJsonArray{300, 300}, QJsonArray{100, 300}};
    const QJsonArray other{QJsonArray{500, 100}, QJsonArray{700, 100}, QJsonArray{700, 300}, QJsonArray{500, 300}};
    // The first polygon names no fill and gets the default #111111, while the second names a fill
    // with zero alpha, which must stay see-through and not fall back to that default. The wall,
    // the zone, the can and the guide rectangle leave no paint on the floor image.
    const QJsonArray items{
        QJsonObject{{"type", "polygon"}, {"points", square}, {"strokeWidth", 0}},
        QJsonObject{{"type", "polygon"}, {"points", other}, {"fill", "#00000000"}},
        QJsonObject{{"type", "rect"}, {"x", 100}, {"y", 500}, {"width", 100}, {"height", 100}, {"color", "#ff0000"}},
        QJsonObject{{"type", "wall"}, {"x", 500}, {"y", 500}, {"x2", 700}, {"y2", 500}},
        QJsonObject{{"type", "zone"}, {"x", 500}, {"y", 700}, {"width", 100}, {"height", 100}},
        QJsonObject{{"type", "can"}, {"x", 800}, {"y", 800}},
        QJsonObject{{"type", "rect"}, {"x", 100}, {"y", 700}, {"width", 100}, {"height", 100}, {"guide", true}},
        QJsonObject{{"type", "rect"},
                    {"x", 800},
                    {"y", 100},
                    {"width", 100},
                    {"height", 100},
                    {"color", "#0000ff"},
                    {"clip", QJsonArray{800, 100, 50, 100}}},
    };
    World world(testServices());
    QVERIFY(world.loadScene(field(1000, 1000, items, {{"backgroundColor", "#ffffff"}})));
    const QImage &f = world.floorImage;
    QCOMPARE(f.pixelColor(200, 200), QColor("#111111"));
    QCOMPARE(f.pixelColor(600, 200), QColor(Qt::white));
    QCOMPARE(f.pixelColor(150, 550), QColor(Qt::red));
    QCOMPARE(f.pixelColor(150, 495), QColor(Qt::white)); // no outline of the rectangle's width
    // The next four probes hit the middle of the wall, the zone, the can and the guide rectangle.
    // Painting any of these into the floor would also change what is read from the floor image.
    QCOMPARE(f.pixelColor(600, 500), QColor(Qt::white));
    QCOMPARE(f.pixelColor(550, 750), QColor(Qt::white));
    QCOMPARE(f.pixelColor(800, 800), QColor(Qt::white));
    QCOMPARE(f.pixelColor(150, 750), QColor(Qt::white));
    // The clip rectangle starts at x = 800 and is 50 wide, so it ends at 850: the item is blue at
    // 820 and cut off at 880, although its own box reaches 900.
    QCOMPARE(f.pixelColor(820, 150), QColor(Qt::blue));
    QCOMPARE(f.pixelColor(880, 150), QColor(Qt::white));
}

void FloorTest::reflectance()
{
    // The reflectance is taken as a JSON value and not as a number, so that a string can be passed
    // as well.
    auto rect = [](double x, const QJsonValue &r) {
        return QJsonObject{{"type", "rect"}, {"x", x}, {"y", 100}, {"width", 100}, {"height", 100}, {"reflectance", r}};
    };
    World world(testServices());
    // Neither value counts: 150 is above the accepted range and "50" is a string, not a number.
    // With no valid item left the overlay is not created.
    QVERIFY(world.loadScene(field(1000, 1000, {rect(100, 150), rect(300, "50")})));
    QVERIFY(world.reflectanceImage.isNull());
    // The same World is loaded again, so this also checks that the overlay appears when a later
    // scene needs it.
    QVERIFY(world.loadScene(field(1000, 1000, {rect(100, 50), rect(300, 150)})));
    QCOMPARE(world.reflectanceImage.format(), QImage::Format_ARGB32);
    QCOMPARE(world.reflectanceImage.size(), world.floorImage.size());
    // Reflectance is a percentage stored as grey: 50 % of 255 is 127.5, rounded to 128. The item
    // with 150 is ignored, so its pixels in the overlay stay fully transparent.
    QCOMPARE(world.reflectanceImage.pixelColor(150, 150), QColor(128, 128, 128));
    QCOMPARE(world.reflectanceImage.pixelColor(350, 150).alpha(), 0);
    // Dirt darkens only what the overlay covers.
    QVERIFY(world.loadScene(field(1000, 1000, {rect(100, 50)}, {{"fieldDirt", 100}})));
    // A transparent pixel means that no item sets a reflectance there. Dirt must keep it
    // transparent, or the overlay would start to apply to bare floor; where an item does cover the
    // floor the pixel stays opaque.
    QCOMPARE(world.reflectanceImage.pixelColor(600, 600).alpha(), 0);
    QCOMPARE(world.reflectanceImage.pixelColor(150, 150).alpha(), 255);
}

// The texture has 0.15 pixels per mm until its longer side reaches 512. So 1000 gives 150 and 100
// gives 15, while 4000 would give 600 and is cut to 512, with the other side following in
// proportion to 256.
void FloorTest::dirtTextureSizes_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSize>("size");
    QTest::newRow("4000x2000") << 4000.0 << 2000.0 << QSize(512, 256);
    QTest::newRow("1000x1000") << 1000.0 << 1000.0 << QSize(150, 150);
    QTest::newRow("100x100") << 100.0 << 100.0 << QSize(15, 15);
}

void FloorTest::dirtTextureSizes()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSize, size);
    const QImage dirt = dirtTexture(width, height, 30);
    QCOMPARE(dirt.size(), size);
    QCOMPARE(dirt.format(), QImage::Format_ARGB32);
    // A strength of zero gives a null image, not a transparent one, which lets callers skip dirt
    // by testing for null.
    QVERIFY(dirtTexture(width, height, 0).isNull());
    // Testing one pixel in seven along each axis keeps the loop short and still spreads the
    // samples over the whole texture.
    for (int y = 0; y < dirt.height(); y += 7)
        for (int x = 0; x < dirt.width(); x += 7) {
            const QRgb p = dirt.pixel(x, y);
            // The colour is the same everywhere and the amount of dirt is held in alpha alone.
            // pixel() returns the components without premultiplication for this format, so they
            // can be compared exactly even where alpha is low.
            QVERIFY(qRed(p) == 114 && qGreen(p) == 87 && qBlue(p) == 62);
            QVERIFY(qAlpha(p) <= 77); // 30 % of 255 at most
        }
}

// Recorded results and repeated runs depend on the dirt pattern being a pure function of field
// size and strength. A random seed or state kept between calls would break the equal hashes.
void FloorTest::dirtIsDeterministic()
{
    const QByteArray first = hashOf(dirtTexture(4000, 2000, 40));
    QCOMPARE(hashOf(dirtTexture(4000, 2000, 40)), first);
    // A change of one percent has to show in the pixels. It also rules out that the equality above
    // holds just because both textures are null or empty.
    QVERIFY(hashOf(dirtTexture(4000, 2000, 41)) != first);
    // Two separate worlds must agree as well, both in the dirt texture and in the floor image of a
    // dirty field.
    World a(testServices()), b(testServices());
    QVERIFY(a.loadScene(field(3000, 2000, {}, {{"fieldDirt", 60}})));
    QVERIFY(b.loadScene(field(3000, 2000, {}, {{"fieldDirt", 60}})));
    QCOMPARE(hashOf(a.floorImage), hashOf(b.floorImage));
    QCOMPARE(hashOf(a.dirtImage), hashOf(b.dirtImage));
    // The samples include a negative coordinate and a very large one, where truncating instead of
    // rounding down, or a narrow integer, could push the result out of the range 0 to 1.
    for (double v : {valueNoise(12.5, 40, 13), valueNoise(-300, 7, 57), valueNoise(1e5, 1e5, 180)})
        QVERIFY(v >= 0 && v <= 1);
    QCOMPARE(valueNoise(0, 0, 10), double(valueNoise(0, 0, 10)));
}

// The dirt on a wheel is a share between 0 and 1, one value per wheel. collectWheelDirt works from
// the difference between the pose stored in the robot and the pose passed in, so the test sets one
// and passes the other.
void FloorTest::wheelDirt()
{
    World clean(testServices());
    QVERIFY(clean.loadScene(field(1000, 1000, {}, {{"robots", QJsonArray{QJsonObject{{"id", 0}}}}})));
    QCOMPARE(clean.dirtAt(QPointF(500, 500)), 0.0);
    RobotRuntime &r0 = clean.robots[0];
    // Without a dirt image the floor is clean everywhere, and 100 mm of travel must leave the
    // wheels at exactly zero.
    clean.collectWheelDirt(r0, r0.position + QPointF(100, 0), r0.angle);
    QCOMPARE(r0.wheelDirt[0], 0.0);

    World world(testServices());
    QVERIFY(
        world.loadScene(field(1000, 1000, {}, {{"fieldDirt", 100}, {"robots", QJsonArray{QJsonObject{{"id", 0}}}}})));
    // Overwriting the generated pattern makes the dirt under the wheels exactly 1 wherever they
    // roll, which allows the closed formulas below. It has to happen after loadScene, which
    // creates the image.
    world.dirtImage.fill(qRgba(114, 87, 62, 255)); // full dirt everywhere
    QCOMPARE(world.dirtAt(QPointF(10, 10)), 1.0);
    // Points outside the field count as clean. The right edge is already outside: on a field 1000
    // wide, x = 1000 gives 0 where x = 10 gives 1.
    QCOMPARE(world.dirtAt(QPointF(-10, 10)), 0.0);
    QCOMPARE(world.dirtAt(QPointF(1000, 10)), 0.0);
    RobotRuntime &r = world.robots[0];
    r.position = QPointF(500, 500);
    world.collectWheelDirt(r, r.position, r.angle);
    QCOMPARE(r.wheelDirt[0], 0.0);                       // no motion
    // The centre does not move here, yet both wheels roll along an arc around it. Dirt therefore
    // has to follow the path of each wheel and not the distance covered by the robot's position.
    world.collectWheelDirt(r, r.position, r.angle + 90); // turning on the spot
    QVERIFY(r.wheelDirt[0] > 0 && r.wheelDirt[1] > 0);
    // The turn left some dirt behind. The formula below starts from clean wheels, so they are
    // reset first.
    r.wheelDirt = {0, 0};
    r.position = QPointF(100, 500);
    world.collectWheelDirt(r, QPointF(900, 500), r.angle);
    // The clean share halves over each 10000 mm on full dirt. After 800 mm it is 2^(-0.08), about
    // 0.946, so the wheel holds about 0.054.
    QVERIFY(std::abs(r.wheelDirt[0] - (1 - std::pow(2.0, -800.0 / 10000))) < 1e-12);

    // 10 m of rolling over full dirt fill half of what is still clean.
    World wide(testServices());
    // The field is 12000 wide so that the whole 10 m run, from x = 1000 to x = 11000, stays on the
    // dirty floor.
    QVERIFY(
        wide.loadScene(field(12000, 1000, {}, {{"fieldDirt", 100}, {"robots", QJsonArray{QJsonObject{{"id", 0}}}}})));
    wide.dirtImage.fill(qRgba(114, 87, 62, 255));
    RobotRuntime &w = wide.robots[0];
    w.position = QPointF(1000, 500);
    w.wheelDirt = {0.5, 0};
    wide.collectWheelDirt(w, QPointF(11000, 500), 0);
    // A wheel that starts at 0.5 gains half of the remaining 0.5 and ends at 0.75, while the clean
    // one ends at 0.5. Dirt thus approaches 1 without passing it, and the two wheels are tracked
    // separately.
    QVERIFY(std::abs(w.wheelDirt[0] - 0.75) < 1e-12);
    QVERIFY(std::abs(w.wheelDirt[1] - 0.5) < 1e-12);
}

void FloorTest::itemOutlines()
{
    // A negative width is turned round: from x = 10 with width -5 the rectangle covers 5 to 10.
    // The missing height takes the default of 100.
    QCOMPARE(itemRect(QJsonObject{{"x", 10}, {"y", 10}, {"width", -5}}), QRectF(5, 10, 5, 100));
    const QPainterPath wall = itemPath(QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 0}, {"x2", 100}, {"y2", 0}});
    // Two elements are one move and one line: a wall given by its end points is an open segment.
    // With a height, as in the next case, the outline becomes a box.
    QCOMPARE(wall.elementCount(), 2);
    const QPainterPath box = itemPath(QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 0}, {"x2", 100}, {"height", 5}});
    QCOMPARE(box.boundingRect(), QRectF(0, 0, 100, 5));
    const QPainterPath zone =
        itemPath(QJsonObject{{"type", "zone"}, {"kind", "ellipse"}, {"width", 100}, {"height", 50}});
    // The point (2, 2) lies inside the 100 x 50 bounding box but outside the ellipse, so this
    // fails if the kind is ignored and a rectangle is returned.
    QVERIFY(!zone.contains(QPointF(2, 2)));
    QVERIFY(zone.contains(QPointF(50, 25)));
    // A ball is placed by its centre and is 50 across when no size is given, hence 25 to 75 on
    // both axes.
    QCOMPARE(itemPath(QJsonObject{{"type", "ball"}, {"x", 50}, {"y", 50}}).boundingRect(), QRectF(25, 25, 50, 50));
    const QPainterPath poly = itemPath(QJsonObject{{"type", "polygon"}, {"x", 0}, {"y", 0}, {"x2", 10}, {"y2", 10}});
    // A polygon without a list of points falls back to the segment between its two end points.
    QCOMPARE(poly.elementCount(), 2);
}

void FloorTest::pictureSources()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray png = pngBytes(QSize(8, 8), Qt::green);
    QFile f(dir.filePath("tile.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png);
    // The file is closed before it is read back, so that the buffered bytes are on disk.
    f.close();

    const QJsonObject url = imageItem({{"data", "data:image/png;base64," + QString::fromLatin1(png.toBase64())}});
    QCOMPARE(loadItemImage(url, QString()).size(), QSize(8, 8));
    // Text that is not valid base64 gives a null image and no other error.
    QCOMPARE(loadItemImage(imageItem({{"data", "data:image/png;base64,@@@"}}), QString()).isNull(), true);
    QCOMPARE(loadItemImage(imageItem({{"path", "tile.png"}}), dir.path()).size(), QSize(8, 8));
    // An absolute path works without an asset folder. A relative one needs the folder, and with an
    // empty folder it is refused and not looked up in the current directory.
    QCOMPARE(loadItemImage(imageItem({{"path", dir.filePath("tile.png")}}), QString()).size(), QSize(8, 8));
    QVERIFY(loadItemImage(imageItem({{"path", "tile.png"}}), QString()).isNull());

    World world(testServices());
    // The folder is set before loadScene, because relative picture paths are resolved while the
    // floor is painted.
    world.setAssetFolder(dir.path());
    QVERIFY(world.loadScene(field(1000, 1000,
                                  {imageItem({{"path", "tile.png"}}), url.value("data").isString()
                                                                          ? QJsonObject{{"type", "image"},
                                                                                        {"x", 200},
                                                                                        {"y", 0},
                                                                                        {"width", 50},
                                                                                        {"height", 50},
                                                                                        {"data", url.value("data")}}
                                                                          : QJsonObject()})));
    QCOMPARE(world.floorImage.pixelColor(50, 50), QColor(Qt::green));
    // The second picture covers 200 to 250 by 0 to 50, so this pixel is its centre. One floor thus
    // takes pictures from a file and from a data URL together.
    QCOMPARE(world.floorImage.pixelColor(225, 25), QColor(Qt::green));
    // An unreadable picture does not make the scene fail. The item paints nothing and the default
    // background #fafaf8 shows through.
    QVERIFY(world.loadScene(field(1000, 1000, {imageItem({{"data", "data:,garbage"}})})));
    QCOMPARE(world.floorImage.pixelColor(50, 50), QColor("#fafaf8"));
}

void FloorTest::unsafePicturesAreRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The asset folder is a subfolder, so a real, readable picture can lie one level above it. The
    // refusal below is then due to the path and not to a missing file.
    QDir(dir.path()).mkdir("fields");
    const QString folder = dir.filePath("fields");
    const QByteArray png = pngBytes(QSize(8, 8), Qt::green);
    QFile outside(dir.filePath("outside.png"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write(png);
    outside.close();
    QVERIFY(loadItemImage(imageItem({{"path", "../outside.png"}}), folder).isNull());

    // A FIFO would block the reader; only regular files are opened.
    const QByteArray fifo = QFile::encodeName(QDir(folder).filePath("pipe.png"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(loadItemImage(imageItem({{"path", "pipe.png"}}), folder).isNull());

    ItemImageLimits small;
    // One byte below the real size, so the file is over the limit by the smallest possible amount.
    small.maxFileBytes = png.size() - 1;
    // Sixteen base64 characters hold at most 12 bytes, less than any complete PNG, so the data URL
    // below is over its own limit.
    small.maxBase64Chars = 16;
    QFile inside(QDir(folder).filePath("tile.png"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write(png);
    inside.close();
    // The same file loads with the default limits, which shows that the null result on the next
    // line comes from the size limit alone.
    QVERIFY(!loadItemImage(imageItem({{"path", "tile.png"}}), folder).isNull());
    QVERIFY(loadItemImage(imageItem({{"path", "tile.png"}}), folder, small).isNull());
    QVERIFY(loadItemImage(imageItem({{"data", "data:image/png;base64," + QString::fromLatin1(png.toBase64())}}),
                          QString(), small)
                .isNull());

    // Pictures larger than the side limit and formats outside the list.
    ItemImageLimits side;
    // The picture is 8 x 8, so both sides exceed 4. Its byte size stays within the default limits,
    // which leaves the side limit as the reason for the refusal.
    side.maxSide = 4;
    QVERIFY(loadItemImage(imageItem({{"data", "data:image/png;base64," + QString::fromLatin1(png.toBase64())}}),
                          QString(), side)
                .isNull());
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>";
    QVERIFY(loadItemImage(imageItem({{"data", "data:image/svg+xml;base64," + QString::fromLatin1(svg.toBase64())}}),
                          QString())
                .isNull());
    // Saving as PPM is verified, so Qt does know the format. The picture is refused because PPM is
    // not among the accepted formats, even though it is tiny and well formed.
    QImage ppm(4, 4, QImage::Format_RGB32);
    ppm.fill(Qt::red);
    QByteArray ppmBytes;
    QBuffer buffer(&ppmBytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(ppm.save(&buffer, "PPM"));
    QVERIFY(loadItemImage(imageItem({{"data", "data:image/x-ppm;base64," + QString::fromLatin1(ppmBytes.toBase64())}}),
                          QString())
                .isNull());
}

// QImage painting needs no window system, so the guiless main, with a plain QCoreApplication, is
// enough and the test runs without a display.
QTEST_GUILESS_MAIN(FloorTest)
#include "tst_floor.moc"
