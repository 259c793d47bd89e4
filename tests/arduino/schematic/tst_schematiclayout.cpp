// The drawing layout: symbols, stored and routed wires, labels, bounds, and
// the hit tests the editor uses.
#include "arduino/circuit/PinKey.h"
#include "arduino/schematic/SchematicLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

#include "SchematicFixture.h"

using namespace studio::arduino;
using namespace schematictest;

namespace {

// Box of a text whose position is the left end of its baseline, so the top lies one ascent higher.
// It measures with the layout's own font, which keeps expectations right whatever font the machine
// has.
QRectF textBox(const QString &text, int size, const QPointF &at)
{
    const QFontMetricsF m(schematicFont(size));
    return QRectF(at - QPointF(0, m.ascent()), QSizeF(m.horizontalAdvance(text), m.height()));
}

// Keeps the layout's order. The result can be empty, which is why some callers take value(0)
// instead of indexing.
QList<SchematicText> textsOfNet(const SchematicLayout &layout, const QString &net)
{
    QList<SchematicText> out;
    for (const SchematicText &t : layout.texts)
        if (t.net == net)
            out.append(t);
    return out;
}

// Symbols carry no net, wires do, so this counts symbol shapes. A net's ground symbol is also
// counted here, which labelRules makes use of.
int shapesWithoutNet(const SchematicLayout &layout)
{
    int n = 0;
    for (const SchematicShape &s : layout.shapes)
        n += s.net.isEmpty() ? 1 : 0;
    return n;
}

// Turns a path into its points for exact comparison. A straight line gives two; a curve would also
// give its control points.
QList<QPointF> elements(const QPainterPath &path)
{
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.append(path.elementAt(i));
    return out;
}

// r1 at (0,0) and r2 at (400,0): r1.b ends at (163,45), r2.a at (383,45).
SchematicDocument facingResistors(const QString &netName)
{
    SchematicDocument doc;
    doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 0))};
    doc.nets = {{"N1", netName, {pin("r1", "b"), pin("r2", "a")}, {}}};
    return doc;
}

// 24 nets of four pins over 8 modules, wired across each other so that the
// layout tries further net orders.
SchematicDocument crossingNets()
{
    SchematicDocument doc;
    QStringList pins;
    for (int i = 0; i < 12; ++i)
        pins.append("P" + QString::number(i));
    // Four columns 360 apart and two rows 480 apart. Module 5, for example, is in column 1 of row
    // 1, at (456, 576).
    for (int m = 0; m < 8; ++m)
        doc.parts.append(makePart(QString::number(m), "sensor", "module", pins, "M",
                                  QPointF(96 + (m % 4) * 360, 96 + (m / 4) * 480)));
    QHash<int, int> nextPin;
    for (int n = 0; n < 24; ++n) {
        SchematicNet net;
        net.id = "N" + QString::number(n + 1);
        for (int k = 0; k < 4; ++k) {
            // The steps 0, 5, 2 and 7 for k differ, so a net's four pins sit on four different
            // modules; net 0 uses modules 0, 5, 2 and 7. Over 24 nets each module comes up 12
            // times, which is exactly its number of pins. Changing a count or a factor can break
            // both.
            const int m = (n * 3 + k * 5) % 8;
            // A missing entry starts at 0, and each use moves on to the module's next pin, so no
            // pin lands on two nets.
            net.pins.append(pin(QString::number(m), "P" + QString::number(nextPin[m]++)));
        }
        doc.nets.append(net);
    }
    return doc;
}

} // namespace

// Expected positions are written out in drawing coordinates, while anything that depends on text
// width is measured at run time. Shapes are picked by their net, as an empty net means a symbol,
// and are searched for rather than indexed where their order is not the point of the test.
class SchematicLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyDocument()
    {
        SchematicDocument doc;
        doc.title = "Пусто";
        const SchematicLayout plain(doc);
        QCOMPARE(plain.texts.size(), 1);
        QCOMPARE(plain.texts[0].position, QPointF(0, 3));
        QCOMPARE(plain.texts[0].pixelSize, 22);
        // An empty drawing gets a default area of 800 by 480 from y 35, joined with the title's
        // box and then widened by 30 at the sides, 24 above and 27 below. The bottom edge is
        // therefore 35 + 480 + 27 = 542.
        QCOMPARE(plain.bounds,
                 QRectF(0, 35, 800, 480).united(textBox("Пусто", 22, QPointF(0, 3))).adjusted(-30, -24, 30, 27));

        doc.note = "заметка";
        const SchematicLayout noted(doc);
        QCOMPARE(noted.texts.size(), 2);
        // The note takes a line of its own under the title, so the title moves up from 3 to -19.
        QCOMPARE(noted.texts[0].position, QPointF(0, -19));
        QCOMPARE(noted.texts[1].position, QPointF(0, 6));
        QCOMPARE(noted.texts[1].pixelSize, 14);
        const QRectF inner = QRectF(0, 35, 800, 480)
                                 .united(textBox("Пусто", 22, QPointF(0, -19)))
                                 .united(textBox("заметка", 14, QPointF(0, 6)));
        QCOMPARE(noted.bounds, inner.adjusted(-30, -24, 30, 27));
    }

    void facingPinsOneWire()
    {
        const SchematicLayout layout(facingResistors(""));
        QList<SchematicShape> wires;
        for (const SchematicShape &s : layout.shapes)
            if (s.net == "N1")
                wires.append(s);
        QCOMPARE(wires.size(), 1);
        // The two pins are at the same height, so the wire is one straight line without a bend.
        QCOMPARE(elements(wires[0].path), QList<QPointF>({QPointF(163, 45), QPointF(383, 45)}));
        QVERIFY(layout.routes.contains("N1"));
        const SchematicRoute &r = layout.routes["N1"];
        QCOMPARE(r.points.size(), 2);
        QCOMPARE(r.indexOfTerminal(pin("r1", "b")), 0);
        QCOMPARE(r.indexOfTerminal(pin("r2", "a")), 1);
        // The key is the component and the pin with a colon between them.
        QCOMPARE(layout.pinNets.value("r1:b"), QString("N1"));
        QVERIFY(textsOfNet(layout, "N1").isEmpty());
        // Bounds must leave room for the line width around each path, which the path's own
        // rectangle doesn't include.
        for (const SchematicShape &s : layout.shapes)
            QVERIFY(layout.bounds.contains(s.path.boundingRect().adjusted(-2, -2, 2, 2)));
        for (const SchematicText &t : layout.texts)
            QVERIFY(layout.bounds.contains(textBox(t.text, t.pixelSize, t.position)));
    }

    // The pin label replaces that of r1.b. The last two columns are the number of texts drawn for
    // the net and the number of extra lines of a ground symbol.
    void labelRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pinLabel");
        QTest::addColumn<bool>("groundPart");
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("symbolLines");
        // The four lines are the stem and three bars. The name is still written, so that this
        // ground can be told from another.
        QTest::newRow("GND_MOTOR") << "GND_MOTOR"
                                   << "b" << false << 1 << 4;
        QTest::newRow("GND") << "GND"
                             << "b" << false << 1 << 4;
        // The match is case-sensitive: a lower-case name is an ordinary label.
        QTest::newRow("gnd is plain") << "gnd"
                                      << "b" << false << 1 << 0;
        // A ground part on the net already shows what it is, so both the name and the extra symbol
        // are left out.
        QTest::newRow("GND with ground part") << "GND"
                                              << "b" << true << 0 << 0;
        // The name already stands beside the pin, and writing it on the wire would repeat it.
        QTest::newRow("named by its pin") << "D13"
                                          << "D13" << false << 0 << 0;
        QTest::newRow("named by pin suffix") << "D13"
                                             << "D13 · D13" << false << 0 << 0;
        // The label ends in D13, but without the separating dot it is another name, so the net is
        // labelled.
        QTest::newRow("suffix needs the dot") << "D13"
                                              << "XD13" << false << 1 << 0;
        QTest::newRow("other name") << "SIG"
                                    << "b" << false << 1 << 0;
        QTest::newRow("no name") << ""
                                 << "b" << false << 0 << 0;
    }
    void labelRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, pinLabel);
        QFETCH(bool, groundPart);
        QFETCH(int, labels);
        QFETCH(int, symbolLines);
        SchematicDocument doc = facingResistors(name);
        doc.parts[0].pins[1].label = pinLabel;
        if (groundPart) {
            doc.parts.append(makePart("g", "ground", "ground", {"gnd"}, "L", QPointF(0, 600)));
            doc.nets[0].pins.append(pin("g", "gnd"));
        }
        const SchematicLayout layout(doc);
        // The same document with the net's name cleared. Everything else stays, a ground part
        // included, so the difference in shapes without a net is just what the name added.
        SchematicDocument bare = doc;
        bare.nets[0].name.clear();
        const SchematicLayout reference(bare);
        QCOMPARE(textsOfNet(layout, "N1").size(), labels);
        QCOMPARE(shapesWithoutNet(layout) - shapesWithoutNet(reference), symbolLines);
        // Guards the index, as the other rows leave the list empty.
        if (labels == 1)
            QCOMPARE(textsOfNet(layout, "N1")[0].text, name);
    }

    void groundSymbolUnderTheName()
    {
        const SchematicLayout layout(facingResistors("GND_MOTOR"));
        const SchematicText label = textsOfNet(layout, "N1").value(0);
        const QFontMetricsF m(schematicFont(12));
        // Centred at the middle of the wire, the name below the three bars.
        const QPointF anchor(273, 45);
        // Half the text's width to the left centres it under the anchor. Since a position is a
        // baseline, adding the ascent puts the top of the text 27 below the wire, which is 5 below
        // the lowest bar at 22.
        QCOMPARE(label.position, anchor + QPointF(-m.horizontalAdvance("GND_MOTOR") / 2, m.ascent() + 27));
        QList<QList<QPointF>> lines;
        // Keeps plain lines without a net. The resistors' own lines can be among them, so the
        // symbol's lines are looked up with contains.
        for (const SchematicShape &s : layout.shapes)
            if (s.net.isEmpty() && s.path.elementCount() == 2)
                lines.append(elements(s.path));
        QVERIFY(lines.contains(QList<QPointF>({anchor, anchor + QPointF(0, 14)})));
        QVERIFY(lines.contains(QList<QPointF>({anchor + QPointF(-11, 14), anchor + QPointF(11, 14)})));
        QVERIFY(lines.contains(QList<QPointF>({anchor + QPointF(-3, 22), anchor + QPointF(3, 22)})));
    }

    void netWithOnePlacedPin()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1", QPointF(0, 0))};
        // No part has the id ghost. N1 is left with one pin that can be placed, N2 with none.
        doc.nets = {{"N1", "SIG", {pin("r1", "a"), pin("ghost", "x")}, {}},
                    {"N2", "LOST", {pin("ghost", "y"), pin("ghost", "z")}, {}}};
        const SchematicLayout layout(doc);
        QList<SchematicShape> stubs;
        for (const SchematicShape &s : layout.shapes)
            if (s.net == "N1")
                stubs.append(s);
        QCOMPARE(stubs.size(), 1);
        // A lone pin gets a stub of 22 pointing away from the part, here to the left.
        QCOMPARE(elements(stubs[0].path), QList<QPointF>({QPointF(-17, 45), QPointF(-39, 45)}));
        const QList<SchematicText> label = textsOfNet(layout, "N1");
        QCOMPARE(label.size(), 1);
        const QFontMetricsF m(schematicFont(12));
        // On the left side the text must end 4 before the stub's tip, so its full width is taken
        // off. Its baseline is 4 below the wire.
        QCOMPARE(label[0].position, QPointF(-39 - m.horizontalAdvance("SIG") - 4, 49));
        // A stub is not a route, so the hit tests on routes have nothing to find for this net.
        QVERIFY(!layout.routes.contains("N1"));
        for (const SchematicShape &s : layout.shapes)
            QVERIFY(s.net != "N2");
        QVERIFY(textsOfNet(layout, "N2").isEmpty());
    }

    void storedRouteGetsCorners()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 200))};
        // The ends are stored at (0, 0) and (9, 9), far from the pins, to show that a terminal's
        // stored position is not used. The bend at (300, 100) is level with neither pin.
        doc.nets = {{"N1",
                     "",
                     {pin("r1", "b"), pin("r2", "a")},
                     route({{QPointF(0, 0), pin("r1", "b")}, {QPointF(300, 100), {}}, {QPointF(9, 9), pin("r2", "a")}},
                           {{0, 1}, {1, 2}})}};
        const SchematicLayout layout(doc);
        QList<QList<QPointF>> wires;
        for (const SchematicShape &s : layout.shapes)
            if (s.net == "N1")
                wires.append(elements(s.path));
        // Each slanted leg gets a corner that lets the wire leave its pin sideways. From (163, 45)
        // to (300, 100) the corner is (300, 45); from there to (383, 245) it is (300, 245). Two
        // stored segments become four and three points become five.
        QCOMPARE(wires, (QList<QList<QPointF>>{{QPointF(163, 45), QPointF(300, 45)},
                                               {QPointF(300, 45), QPointF(300, 100)},
                                               {QPointF(300, 100), QPointF(300, 245)},
                                               {QPointF(300, 245), QPointF(383, 245)}}));
        QCOMPARE(layout.routes["N1"].points.size(), 5);
        QCOMPARE(layout.routes["N1"].points[0].position, QPointF(163, 45));
    }

    void junctionDotOnThreeSegments()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 0)), resistor("r3", QPointF(400, 200))};
        doc.nets = {{"N1",
                     "",
                     {pin("r1", "b"), pin("r2", "a"), pin("r3", "a")},
                     route({{QPointF(), pin("r1", "b")},
                            {QPointF(), pin("r2", "a")},
                            {QPointF(), pin("r3", "a")},
                            {QPointF(300, 45), {}},
                            {QPointF(300, 245), {}}},
                           {{0, 3}, {3, 1}, {3, 4}, {4, 2}})}};
        // Point 3 is used by the segments {0, 3}, {3, 1} and {3, 4}, so wires meet there. Point 4
        // has two and is a plain bend, so one dot is expected.
        const SchematicLayout layout(doc);
        QList<SchematicShape> dots;
        for (const SchematicShape &s : layout.shapes)
            if (s.net == "N1" && s.filled)
                dots.append(s);
        QCOMPARE(dots.size(), 1);
        // A circle of radius 3.8 around the junction.
        QCOMPARE(dots[0].path.boundingRect(), QRectF(300 - 3.8, 45 - 3.8, 7.6, 7.6));
        // An invalid fill tells the painter and the exports to use the wire colour; a valid one is
        // for swatches.
        QVERIFY(!dots[0].fill.isValid());
    }

    void routedTreeWithJunction()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(480, -120)),
                     resistor("r3", QPointF(480, 120))};
        doc.nets = {{"N1", "", {pin("r1", "b"), pin("r2", "a"), pin("r3", "a")}, {}}};
        const SchematicLayout layout(doc);
        QVERIFY(layout.routes.contains("N1"));
        const SchematicRoute &r = layout.routes["N1"];
        // A connected tree has one segment fewer than it has points. An extra segment would mean a
        // loop in the wire.
        QCOMPARE(r.segments.size(), r.points.size() - 1);
        for (const char *p : {"r1:b", "r2:a", "r3:a"}) {
            const QStringList k = QString(p).split(':');
            QVERIFY(r.indexOfTerminal(pin(k[0], k[1])) >= 0);
        }
        int dots = 0;
        for (const SchematicShape &s : layout.shapes)
            dots += (s.net == "N1" && s.filled) ? 1 : 0;
        // Three pins joined by one tree need one branching point here, whatever path the router
        // picks.
        QCOMPARE(dots, 1);
    }

    void ledSwatch_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("swatch");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("red") << "red" << true << QColor("red");
        QTest::newRow("hex") << "#e44141" << true << QColor("#e44141");
        // This name is not one that QColor knows; it is looked up among the part's own colours and
        // gives the same shade as the row above.
        QTest::newRow("palette name") << "Красный" << true << QColor("#e44141");
        // The text is kept as the value but names no colour, so no swatch is drawn and the text is
        // centred alone.
        QTest::newRow("no colour") << "тёплый" << false << QColor();
    }
    void ledSwatch()
    {
        QFETCH(QString, value);
        QFETCH(bool, swatch);
        QFETCH(QColor, fill);
        SchematicDocument doc;
        SchematicPart led = makePart("d1", "led", "led", {"p", "n"}, "L");
        led.value = value;
        doc.parts = {led};
        const SchematicLayout layout(doc);
        QList<SchematicShape> filled;
        for (const SchematicShape &s : layout.shapes)
            if (s.filled)
                filled.append(s);
        const QFontMetricsF m(schematicFont(14));
        const double cx = 73;
        // The swatch is 10 wide with a gap of 5, and swatch and text are centred as one group. For
        // a text 40 wide the group is 55 wide, starts at 73 - 27.5 = 45.5, and the text starts at
        // 60.5.
        const double s = swatch ? 15 : 0;
        const double x = cx - (m.horizontalAdvance(value) + s) / 2;
        SchematicText valueText;
        for (const SchematicText &t : layout.texts)
            if (t.text == value)
                valueText = t;
        QCOMPARE(valueText.position.x(), x + s);
        // The LED symbol itself has no filled shapes, so a filled one can be nothing but the
        // swatch.
        QCOMPARE(filled.size(), swatch ? 1 : 0);
        if (swatch) {
            QCOMPARE(filled[0].fill, fill);
            // The square's lower edge is on the text's baseline.
            QCOMPARE(filled[0].path.boundingRect(), QRectF(x, valueText.position.y() - 10, 10, 10));
        }
    }

    void moduleSides_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("pins");
        QTest::addColumn<QList<int>>("sides");
        QTest::addColumn<QList<int>>("rows");
        // A board has its pins in one column on the right.
        QTest::newRow("board") << "arduino-uno" << 4 << QList<int>{1, 1, 1, 1} << QList<int>{0, 1, 2, 3};
        // Without a type the pins go in one column on the left.
        QTest::newRow("no type") << "" << 3 << QList<int>{-1, -1, -1} << QList<int>{0, 1, 2};
        // Other modules split their pins, with the odd one on the left: five give three and two.
        // Rows are counted from 0 on each side.
        QTest::newRow("other") << "sensor" << 5 << QList<int>{-1, -1, -1, 1, 1} << QList<int>{0, 1, 2, 0, 1};
    }
    void moduleSides()
    {
        QFETCH(QString, type);
        QFETCH(int, pins);
        QFETCH(QList<int>, sides);
        QFETCH(QList<int>, rows);
        QStringList ids;
        for (int i = 0; i < pins; ++i)
            ids << "P" + QString::number(i);
        SchematicDocument doc;
        doc.parts = {makePart("m", type, "module", ids, "L", QPointF(100, 100))};
        const SchematicLayout layout(doc);
        const QRectF box = layout.parts[0].rect;
        QCOMPARE(box, QRectF(QPointF(100, 100), partBodySize(doc.parts[0])));
        for (int i = 0; i < pins; ++i) {
            const SchematicPinPlacement p = layout.pins.value(pinKey(pin("m", ids[i])));
            QCOMPARE(p.side, sides[i]);
            // Pins end 17 outside the body, the first 25 below its top and the next ones 24 apart.
            // With the box at (100, 100), row 2 on the left is at (83, 173).
            QCOMPARE(p.position,
                     QPointF(sides[i] < 0 ? box.left() - 17 : box.right() + 17, box.top() + 25 + 24 * rows[i]));
        }
    }

    void potentiometerWiper()
    {
        SchematicDocument doc;
        doc.parts = {makePart("rv", "potentiometer", "potentiometer", {"x", "y", "z"}, "L")};
        const SchematicLayout layout(doc);
        const QPointF c(73, 45);
        QCOMPARE(layout.pinPosition(pin("rv", "x")), QPointF(-17, 45));
        // The second pin is the wiper. It shares the right side with the third pin but is 28
        // higher, so the two don't fall together.
        QCOMPARE(layout.pinPosition(pin("rv", "y")), QPointF(163, 45 - 28));
        QCOMPARE(layout.pinPosition(pin("rv", "z")), QPointF(163, 45));
        bool lead = false;
        // A level line from the wiper's pin to (78, 17), just right of the middle of the symbol.
        for (const SchematicShape &s : layout.shapes)
            lead = lead || elements(s.path) == QList<QPointF>({QPointF(163, 17), c + QPointF(5, -28)});
        QVERIFY(lead);
    }

    void unconnectedPinRing()
    {
        SchematicDocument doc = facingResistors("");
        // Looks for a symbol shape whose rectangle is that of a ring of radius 2.2 around the
        // point.
        const auto ringAt = [](const SchematicLayout &layout, const QPointF &at) {
            for (const SchematicShape &s : layout.shapes)
                if (s.net.isEmpty() && s.path.boundingRect() == QRectF(at - QPointF(2.2, 2.2), QSizeF(4.4, 4.4)))
                    return true;
            return false;
        };
        const SchematicLayout connected(doc);
        // r1.a is on no net and gets a ring. r1.b is wired, and its ring is left out.
        QVERIFY(ringAt(connected, QPointF(-17, 45)));
        QVERIFY(!ringAt(connected, QPointF(163, 45)));
    }

    void partAndPinHits()
    {
        const SchematicLayout layout(facingResistors(""));
        // A part can be picked somewhat outside its body. The upper edge of that area belongs to
        // it: -22 still hits and -23 does not.
        QCOMPARE(layout.partAt(QPointF(50, -22)), QString("r1"));
        QCOMPARE(layout.partAt(QPointF(50, -23)), QString());
        QCOMPARE(layout.partAt(QPointF(-12, 50)), QString("r1"));
        QCOMPARE(layout.pinAt(QPointF(163, 45), 0).pin, pin("r1", "b"));
        // With reach 0 just the exact position counts. An empty component in the result means that
        // no pin was found.
        QVERIFY(layout.pinAt(QPointF(163.5, 45), 0).pin.component.isEmpty());
        // A distance equal to the reach is still a hit.
        QCOMPARE(layout.pinAt(QPointF(166, 45), 3).pin, pin("r1", "b"));
        QCOMPARE(layout.netOfPin(pin("r2", "a")), QString("N1"));
        QCOMPARE(layout.netOfPin(pin("r2", "b")), QString());
        // An unknown pin gives (0, 0), which a real pin could also have, so the result can't be
        // used to tell whether a pin exists.
        QCOMPARE(layout.pinPosition(pin("nobody", "a")), QPointF(0, 0));
        // The wire is at y 45, so the first point is 2 away and the second 7, with a reach of 3.
        QCOMPARE(layout.netAt(QPointF(273, 47), 3), QString("N1"));
        QCOMPARE(layout.netAt(QPointF(273, 52), 3), QString());
    }

    void netNameWinsOverWire()
    {
        SchematicDocument doc = facingResistors("SIG");
        doc.parts.append({resistor("r3", QPointF(0, 300))});
        doc.parts.append({resistor("r4", QPointF(400, 300))});
        doc.nets.append({"N2", "", {pin("r3", "b"), pin("r4", "a")}, {}});
        const SchematicLayout layout(doc);
        const SchematicText label = textsOfNet(layout, "N1").value(0);
        QVERIFY(!label.text.isEmpty());
        // The point comes from the drawn label, since where its middle lies depends on the width
        // of the font.
        const QPointF inside = textBox(label.text, 12, label.position).center();
        QCOMPARE(layout.netAt(inside, 2), QString("N1"));
    }

    void segmentTies()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 0)), resistor("r3", QPointF(0, 20)),
                     resistor("r4", QPointF(400, 20))};
        const SchematicRoute straightUpper =
            route({{QPointF(), pin("r1", "b")}, {QPointF(), pin("r2", "a")}}, {{0, 1}});
        const SchematicRoute straightLower =
            route({{QPointF(), pin("r3", "b")}, {QPointF(), pin("r4", "a")}}, {{0, 1}});
        doc.nets = {{"B", "", {pin("r1", "b"), pin("r2", "a")}, straightUpper},
                    {"A", "", {pin("r3", "b"), pin("r4", "a")}, straightLower}};
        const SchematicLayout layout(doc);
        // The wires run at y 45 for B and y 65 for A, so this point is 10 from both.
        const QPointF middle(273, 55);
        // An empty net id searches all nets. The tie goes to A although B comes first in the
        // document; naming B limits the search to it.
        QCOMPARE(layout.routeSegmentAt(QString(), middle, 20).net, QString("A"));
        QCOMPARE(layout.routeSegmentAt("B", middle, 20).net, QString("B"));
        // Now B is 2 away and A 18, so distance decides. The hit's point is the nearest place on
        // the wire, not the place that was asked for.
        const SchematicHit near = layout.routeSegmentAt(QString(), QPointF(273, 47), 20);
        QCOMPARE(near.net, QString("B"));
        QCOMPARE(near.index, 0);
        QCOMPARE(near.point, QPointF(273, 45));
        // The nearer wire is 135 away, beyond the reach; index -1 means nothing was found.
        QCOMPARE(layout.routeSegmentAt(QString(), QPointF(273, 200), 20).index, -1);
        // Both ends are terminals: no route point to pick.
        QCOMPARE(layout.routePointAt("B", QPointF(163, 45), 5).index, -1);
    }

    void routePointsSkipTerminals()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 200))};
        doc.nets = {{"N1",
                     "",
                     {pin("r1", "b"), pin("r2", "a")},
                     route({{QPointF(), pin("r1", "b")},
                            {QPointF(300, 45), {}},
                            {QPointF(300, 245), {}},
                            {QPointF(), pin("r2", "a")}},
                           {{0, 1}, {1, 2}, {2, 3}})}};
        const SchematicLayout layout(doc);
        const SchematicHit hit = layout.routePointAt("N1", QPointF(302, 47), 5);
        // The route is already level and upright, so no corners are added and the index is the
        // same as in the stored route. The point is about 2.8 away, within the reach of 5.
        QCOMPARE(hit.index, 1);
        QCOMPARE(hit.point, QPointF(300, 45));
        // The last point lies exactly here but belongs to a pin, so it can't be picked as a route
        // point.
        QCOMPARE(layout.routePointAt("N1", QPointF(383, 245), 5).index, -1);
        QCOMPARE(layout.routePointAt("N9", QPointF(300, 45), 5).net, QString());
    }

    void highlightedNetDrawnLast()
    {
        const SchematicLayout layout(facingResistors(""));
        QImage plain(900, 400, QImage::Format_ARGB32);
        plain.fill(Qt::transparent);
        // Copied while still blank, so both paintings start from the same image.
        QImage lit = plain;
        {
            // Each painter has its own block, so it has finished before the pixels are read.
            // Moving the origin by 100 brings the parts of the drawing with negative coordinates
            // into the image.
            QPainter p(&plain);
            p.translate(100, 100);
            layout.paint(p, QColor("#14262b"), QColor("#21685e"), QString());
        }
        {
            QPainter p(&lit);
            p.translate(100, 100);
            layout.paint(p, QColor("#14262b"), QColor("#21685e"), "N1");
        }
        // The middle of the wire, (273, 45), moved by the 100 of the painter.
        QCOMPARE(plain.pixelColor(100 + 273, 100 + 45).rgb(), QColor("#21685e").rgb());
        QCOMPARE(lit.pixelColor(100 + 273, 100 + 45).rgb(), QColor("#21685e").lighter(138).rgb());
        // 3.5 wide instead of 2.2: more coverage in the column across the wire.
        const auto inked = [](const QImage &image) {
            int n = 0;
            // Adds up the opacity down one column, over rows around the wire at y 145. The
            // background is transparent, so a wider line gives a larger sum.
            for (int y = 130; y < 160; ++y)
                n += qAlpha(image.pixel(373, y));
            return n;
        };
        QVERIFY(inked(lit) > inked(plain));
    }

    // A dragged part's preview: its symbol, pins and stubs moved, the wires
    // of its nets along the drawn routes with its terminals moved and every
    // leg level or upright, everything else as drawn.
    void partMovedPreview_data()
    {
        QTest::addColumn<SchematicDocument>("doc");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QPointF>("offset");
        SchematicDocument stub;
        stub.parts = {resistor("r1", QPointF(0, 0)), resistor("r2", QPointF(400, 300))};
        // The other pin has no part, so the net is a stub with a name and has no route. The
        // preview must shift both along with the part.
        stub.nets = {{"N1", "SIG", {pin("r1", "a"), pin("ghost", "x")}, {}}};
        QTest::newRow("a stub and its name") << stub << "r1" << QPointF(30, 40);
        // r2.a moves from (383, 45) to (323, 135) and is no longer level with r1.b, so the
        // straight wire needs a corner.
        QTest::newRow("facing pins") << facingResistors("") << "r2" << QPointF(-60, 90);
        QTest::newRow("crossing nets") << crossingNets() << "0" << QPointF(24, 36);
        QTest::newRow("crossing nets, far") << crossingNets() << "5" << QPointF(-300, -200);
        // With no offset, and with an unknown part below, the preview must equal the original
        // shape for shape.
        QTest::newRow("no offset") << crossingNets() << "3" << QPointF();
        QTest::newRow("no such part") << crossingNets() << "ghost" << QPointF(10, 10);
    }
    void partMovedPreview()
    {
        QFETCH(SchematicDocument, doc);
        QFETCH(QString, part);
        QFETCH(QPointF, offset);
        const SchematicLayout exact(doc);
        // The preview is made from the finished layout, which stays unchanged and serves as the
        // reference for the checks below.
        const SchematicLayout moved = exact.withPartMoved(part, offset);
        QSet<QString> touched;
        for (auto it = exact.pins.cbegin(); it != exact.pins.cend(); ++it) {
            if (it->pin.component != part)
                continue;
            QCOMPARE(moved.pinPosition(it->pin), it->position + offset);
            QCOMPARE(moved.pinAt(it->position + offset, 1).pin, it->pin);
            // Collects the nets that may change. With no offset the set stays empty, so all nets
            // are then checked as untouched.
            if (!offset.isNull())
                touched.insert(exact.netOfPin(it->pin));
        }
        for (const SchematicPartBox &box : exact.parts) {
            // The other parts must still be found where they were, and the moved one at its new
            // centre.
            const QPointF centre = box.rect.center() + (box.part == part ? offset : QPointF());
            QCOMPARE(moved.partAt(centre), box.part);
        }
        // nets away from the part keep their shapes and texts, in order
        const auto ofNet = [](const SchematicLayout &l, const QString &net) {
            QList<QList<QPointF>> out;
            for (const SchematicShape &s : l.shapes)
                if (s.net == net)
                    out.append(elements(s.path));
            return out;
        };
        for (const SchematicNet &net : doc.nets) {
            // Moving a part must not reroute nets it isn't on, so their lines and routes are
            // compared exactly.
            if (!touched.contains(net.id)) {
                QCOMPARE(ofNet(moved, net.id), ofNet(exact, net.id));
                QCOMPARE(moved.routes.value(net.id), exact.routes.value(net.id));
                continue;
            }
            // A net that is touched but has no route is drawn as a stub at the moved pin, so all
            // of it shifts by the offset.
            if (!exact.routes.contains(net.id)) {
                // stubs and names go along
                QList<QList<QPointF>> shifted;
                for (QList<QPointF> line : ofNet(exact, net.id)) {
                    for (QPointF &p : line)
                        p += offset;
                    shifted.append(line);
                }
                QCOMPARE(ofNet(moved, net.id), shifted);
                const QList<SchematicText> before = textsOfNet(exact, net.id), after = textsOfNet(moved, net.id);
                QCOMPARE(after.size(), before.size());
                for (qsizetype i = 0; i < before.size(); ++i)
                    QCOMPARE(after[i].position, before[i].position + offset);
                continue;
            }
            const SchematicRoute r = moved.routes.value(net.id);
            const SchematicRoute was = exact.routes.value(net.id);
            // The ends of the route follow their pins. This covers the pins on parts that stayed
            // as well as the moved ones.
            for (const SchematicRoutePoint &p : r.points)
                if (!p.terminal.component.isEmpty())
                    QCOMPARE(p.position, moved.pinPosition(p.terminal));
            // Both ends of a leg share an x or a y exactly, so no leg is slanted.
            for (const auto &[a, b] : r.segments)
                QVERIFY(r.points[a].position.x() == r.points[b].position.x()
                        || r.points[a].position.y() == r.points[b].position.y());
            // Corners may be added to keep the legs straight, but no drawn segment is dropped.
            QVERIFY(r.segments.size() >= was.segments.size());
            QVERIFY(!ofNet(moved, net.id).isEmpty());
        }
        // When nothing moves, the symbols too must match, which the loop over nets does not look
        // at.
        if (offset.isNull() || !exact.partItems.contains(part)) {
            QCOMPARE(moved.shapes.size(), exact.shapes.size());
            for (qsizetype k = 0; k < exact.shapes.size(); ++k)
                QCOMPARE(elements(moved.shapes.at(k).path), elements(exact.shapes.at(k).path));
        }
    }

    void layoutsBuiltAgainAgree()
    {
        // Net orders are tried on worker threads, which keep their search
        // tables from one layout to the next; every build comes out the same.
        const SchematicDocument doc = crossingNets();
        const SchematicLayout first(doc);
        // All 24 nets must be routed, otherwise equal results could simply mean that the same nets
        // were missing.
        QCOMPARE(first.routes.size(), 24);
        for (int i = 0; i < 3; ++i) {
            const SchematicLayout layout(doc);
            // Which order of nets wins must not depend on the thread that finishes first or on
            // what an earlier build left in the tables.
            QCOMPARE(layout.routes, first.routes);
            QCOMPARE(layout.shapes.size(), first.shapes.size());
            // The order of the shapes is compared as well, because it is the order they are drawn
            // and exported in.
            for (int k = 0; k < layout.shapes.size(); ++k) {
                QCOMPARE(layout.shapes.at(k).net, first.shapes.at(k).net);
                QCOMPARE(elements(layout.shapes.at(k).path), elements(first.shapes.at(k).path));
            }
            QCOMPARE(layout.bounds, first.bounds);
        }
    }
};

// Font metrics and painting need an application with GUI support, even in the tests that show no
// window.
QTEST_MAIN(SchematicLayoutTest)
#include "tst_schematiclayout.moc"
