// The Quelta colour display drawn by Python programs through
// World::drawScreen: image geometry, colours, clamps, text rows.

#include "world/World.h"

#include "SimulationFixture.h"
#include "TestServices.h"

#include <QGuiApplication>
#include <QTest>

using namespace studio;
using fixture::robot;
using fixture::scene;

class ControllerScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void geometry_data();
    void geometry();
    void unknownOpsAndRobots();
    void colours_data();
    void colours();
    void clearResetsAfterReset();
    void lineClamp();
    void textCells_data();
    void textCells();
    void textLines();
    void textStopsAtBottom();
    void textRows();
    void transparentText();

private:
    QImage draw(const QList<QJsonObject> &commands, int id = 0);
    void load(const QString &controller);

    std::unique_ptr<World> world;
};

namespace {

QJsonObject op(const char *name, const QJsonObject &extra = {})
{
    QJsonObject o{{"op", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The bounding box of the pixels that differ from the colour.
QRect inkBox(const QImage &image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

void ControllerScreenTest::init()
{
    world = std::make_unique<World>(testServices());
    load("T2");
}

void ControllerScreenTest::load(const QString &controller)
{
    QJsonArray robots{robot(0, {{"platform", "quelta"}, {"controller", controller}, {"sensors", QJsonArray()}}),
                      robot(1)};
    QString error;
    QVERIFY2(world->loadScene(scene(robots), &error), qPrintable(error));
    world->reset();
}

QImage ControllerScreenTest::draw(const QList<QJsonObject> &commands, int id)
{
    for (const QJsonObject &c : commands)
        world->drawScreen(id, c);
    return world->robotScreen(id);
}

void ControllerScreenTest::geometry_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QSize>("size");
    QTest::newRow("W2") << "W2" << QSize(320, 240);
    QTest::newRow("T2") << "T2" << QSize(240, 320);
    QTest::newRow("T3") << "T3" << QSize(240, 320);
}

void ControllerScreenTest::geometry()
{
    QFETCH(QString, controller);
    QFETCH(QSize, size);
    load(controller);
    const QImage image = draw({op("dot", {{"x", 3}, {"y", 4}, {"color", 65535}})});
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.pixel(3, 4), qRgb(255, 255, 255));
    QCOMPARE(inkBox(image, qRgb(0, 0, 0)), QRect(3, 4, 1, 1));
}

void ControllerScreenTest::unknownOpsAndRobots()
{
    QVERIFY(draw({op("circle"), QJsonObject{{"x", 1}}}).isNull());
    QVERIFY(draw({op("clear")}, 1).isNull()); // an EV3 robot has no colour display
    QVERIFY(draw({op("clear")}, 7).isNull()); // no such robot
    // a dot outside the image still creates it, black
    const QImage image = draw(
        {op("dot", {{"x", 240}, {"y", 0}, {"color", 65535}}), op("dot", {{"x", 1.5}, {"y", 0}, {"color", 65535}})});
    QVERIFY(!image.isNull());
    QCOMPARE(inkBox(image, qRgb(0, 0, 0)), QRect(0, 0, 1, 1)); // 1.5 is no whole number: x 0
}

void ControllerScreenTest::colours_data()
{
    QTest::addColumn<QJsonValue>("colour");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("65535 white") << QJsonValue(65535) << QColor(255, 255, 255);
    QTest::newRow("31 blue") << QJsonValue(31) << QColor(0, 0, 255);
    QTest::newRow("2016 green") << QJsonValue(2016) << QColor(0, 255, 0);
    QTest::newRow("63488 red") << QJsonValue(63488) << QColor(255, 0, 0);
    QTest::newRow("70000 clamps to white") << QJsonValue(70000) << QColor(255, 255, 255);
    QTest::newRow("a text reads black") << QJsonValue("31") << QColor(0, 0, 0);
    QTest::newRow("missing reads black") << QJsonValue(QJsonValue::Undefined) << QColor(0, 0, 0);
}

void ControllerScreenTest::colours()
{
    QFETCH(QJsonValue, colour);
    QFETCH(QColor, expected);
    QJsonObject clear = op("clear");
    if (!colour.isUndefined())
        clear.insert("color", colour);
    const QImage image = draw({clear});
    QCOMPARE(image.pixelColor(0, 0), expected);
    QCOMPARE(image.pixelColor(239, 319), expected);
}

void ControllerScreenTest::clearResetsAfterReset()
{
    draw({op("clear", {{"color", 31}})});
    world->reset();
    QVERIFY(world->robotScreen(0).isNull());
    QCOMPARE(draw({op("dot", {{"x", -1}})}).pixelColor(5, 5), QColor(0, 0, 0));
}

void ControllerScreenTest::lineClamp()
{
    // x1 of 10^9 is drawn from 131072: the visible part is the row from x 0
    const QImage image = draw({op("line", {{"x1", 1e9}, {"y1", 5}, {"x2", 0}, {"y2", 5}, {"color", 65535}})});
    QCOMPARE(inkBox(image, qRgb(0, 0, 0)), QRect(0, 5, 240, 1));
    const QImage diagonal = draw({op("line", {{"x1", 0}, {"y1", 0}, {"x2", 9.6}, {"y2", 9.5}, {"color", 31}})});
    QCOMPARE(diagonal.pixel(10, 10), qRgb(0, 0, 255)); // 9.5 rounds half away from zero
}

void ControllerScreenTest::textCells_data()
{
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("cell");
    QTest::newRow("font 0") << 0 << 16;
    QTest::newRow("font 2") << 2 << 64;
    QTest::newRow("font 9 clamps to 4") << 9 << 256;
    QTest::newRow("font -3 clamps to 0") << -3 << 16;
}

void ControllerScreenTest::textCells()
{
    QFETCH(int, font);
    QFETCH(int, cell);
    // the background fill shows the cell: n characters of cell/2 by cell
    const QImage image = draw({op("text", {{"text", "ab"}, {"font", font}, {"bg", 2016}, {"fg", 31}})});
    const QRect green = inkBox(image, qRgb(0, 0, 0));
    QCOMPARE(green, QRect(0, 0, std::min(240, cell), std::min(320, cell)));
    QCOMPARE(image.pixel(0, 0), qRgb(0, 255, 0));
}

void ControllerScreenTest::textLines()
{
    const QImage image = draw({op("text", {{"text", "abc\n\nxy"}, {"bg", 65535}})});
    QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255));  // line 1 at y 0
    QCOMPARE(image.pixel(1, 17), qRgb(0, 0, 0));       // the empty line paints nothing at y 16
    QCOMPARE(image.pixel(1, 33), qRgb(255, 255, 255)); // line 3 at y 32
    QCOMPARE(inkBox(image, qRgb(0, 0, 0)), QRect(0, 0, 24, 48));
    // "x" -40000 clamps to -32768: wholly off the image
    QVERIFY(inkBox(draw({op("clear"), op("text", {{"x", -40000}, {"text", "a"}, {"bg", 65535}})}), qRgb(0, 0, 0))
                .isEmpty());
}

void ControllerScreenTest::textStopsAtBottom()
{
    const QImage image = draw({op("text", {{"y", 304}, {"text", "a\nb\nc"}, {"bg", 65535}})});
    QCOMPARE(inkBox(image, qRgb(0, 0, 0)), QRect(0, 304, 8, 16));
}

void ControllerScreenTest::textRows()
{
    const QRgb black = qRgb(0, 0, 0);
    // row 3 twice: the first text's area is erased before the second is drawn
    QImage image = draw({op("text", {{"row", 3}, {"x", 100}, {"text", "long text"}, {"bg", 65535}}),
                         op("text", {{"row", 3}, {"x", 0}, {"text", "a"}, {"bg", 65535}})});
    QCOMPARE(inkBox(image, black), QRect(0, 0, 8, 16));
    // the second text of row 3 lies off the image: row 3 is forgotten, nothing more is erased
    image = draw({op("text", {{"row", 3}, {"x", 1000}, {"text", "far"}}),
                  op("text", {{"row", 0}, {"x", 50}, {"y", 50}, {"text", "k"}, {"bg", 65535}}),
                  op("text", {{"row", 3}, {"x", 50}, {"y", 100}, {"text", "m"}, {"bg", 65535}})});
    QCOMPARE(image.pixel(1, 1), black);                 // "far" still erased the old area
    QCOMPARE(image.pixel(51, 51), qRgb(255, 255, 255)); // but "m" erased nothing
    // row 0 is never remembered; "clear" forgets every row
    draw({op("text", {{"row", 0}, {"x", 50}, {"y", 50}, {"text", " "}, {"transparent", true}})});
    QCOMPARE(world->robotScreen(0).pixel(51, 51), qRgb(255, 255, 255));
    image = draw({op("clear", {{"color", 31}}), op("dot", {{"x", 101}, {"y", 101}, {"color", 65535}}),
                  op("text", {{"row", 3}, {"x", 0}, {"y", 200}, {"text", "q"}, {"bg", 2016}})});
    QCOMPARE(image.pixel(101, 101), qRgb(255, 255, 255)); // the old row 3 area was not erased
}

void ControllerScreenTest::transparentText()
{
    QImage image = draw(
        {op("clear", {{"color", 31}}), op("text", {{"row", 2}, {"text", "."}, {"transparent", true}, {"fg", 65535}})});
    // no background behind the characters: the blue shows round the dot
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));
    // the rectangle is still remembered: row 2 again erases it to blue
    image =
        draw({op("dot", {{"x", 2}, {"y", 2}, {"color", 63488}}), op("text", {{"row", 2}, {"x", 100}, {"text", ""}})});
    QCOMPARE(image.pixel(2, 2), qRgb(0, 0, 255));
}

QTEST_MAIN(ControllerScreenTest)
#include "tst_controllerscreen.moc"
