// Edits of a schematic: each keeps every invariant the reader enforces, or
// refuses and changes nothing.
#include "arduino/schematic/SchematicDocument.h"

#include <QTest>

#include "SchematicFixture.h"

using namespace studio::arduino;
using namespace schematictest;

namespace {

// Parts a, b, c, d, each with pins 1..3.
SchematicDocument fourParts()
{
    SchematicDocument doc;
    for (const char *id : {"a", "b", "c", "d"})
        doc.parts.append(makePart(id, QString(), "module", {"1", "2", "3"}));
    return doc;
}

// Writes the document to JSON and reads it back, so the reader's own checks act as the judge of an
// edit. The comparison at the end also catches a field that is accepted but comes back changed.
bool valid(const SchematicDocument &doc)
{
    SchematicDocument back;
    QString error;
    const bool ok = SchematicDocument::fromJson(doc.toJson(), &back, &error);
    // QVERIFY would report just a false result, so the reader's reason is printed here first.
    if (!ok)
        qWarning("invariant broken: %s", qPrintable(error));
    return ok && back == doc;
}

} // namespace

// Each slot builds its own document, so slots can run in any order. Many write doc.nets directly,
// as id, name, pins and route, to fix the starting state exactly. A closing valid() then shows
// that the edit left something the reader still takes. A refusal is shown by comparing the whole
// document with a copy taken before the call.
class SchematicEditsTest : public QObject
{
    Q_OBJECT

private slots:
    void addPartReferences()
    {
        SchematicDocument doc;
        QVERIFY(doc.addPart("resistor", QPointF(10, 20)));
        QVERIFY(doc.addPart("resistor", QPointF(30, 20)));
        QCOMPARE(doc.parts.size(), 2);
        QCOMPARE(doc.parts[0].reference, QString("R1"));
        QCOMPARE(doc.parts[1].reference, QString("R2"));
        QCOMPARE(doc.parts[0].position, QPointF(10, 20));
        // The id is tested by its length and by differing from its neighbour, not by its value.
        QCOMPARE(doc.parts[0].id.size(), 36);
        QVERIFY(doc.parts[0].id != doc.parts[1].id);
        QCOMPARE(doc.parts[0].label, QString("Резистор"));
        QCOMPARE(doc.parts[0].value, QString("1000 Ом"));
        QCOMPARE(doc.parts[0].pins.size(), 2);
        // A new part's pins carry side 0 and row -1, outside the -1 or 1 and the rows from 0 that
        // the layout tests expect of a placed pin.
        QCOMPARE(doc.parts[0].pins[0].side, 0);
        QCOMPARE(doc.parts[0].pins[0].row, -1);
        // With R1 gone, R2 is the one part left. A number made from the part count would give a
        // second R2, and one past the highest would give R3; the expected R1 shows that the lowest
        // free number is reused.
        doc.removePart(doc.parts[0].id);
        QVERIFY(doc.addPart("resistor", QPointF()));
        QCOMPARE(doc.parts.last().reference, QString("R1"));
        QVERIFY(valid(doc));
    }

    void addPartRefusals()
    {
        SchematicDocument doc;
        QVERIFY(!doc.addPart("no-such-kind", QPointF()));
        // A position must be finite. The refusal has to come before anything is appended, as the
        // empty list below checks.
        QVERIFY(!doc.addPart("resistor", QPointF(qInf(), 0)));
        QVERIFY(doc.parts.isEmpty());
        // Fills the list directly to one below the limit, so that the next addPart is the last one
        // allowed and the one after it is refused.
        for (int i = 0; i < kSchematicPartLimit - 1; ++i)
            doc.parts.append(makePart("p" + QString::number(i), QString(), "module", {}));
        QVERIFY(doc.addPart("resistor", QPointF()));
        QCOMPARE(doc.parts.size(), kSchematicPartLimit);
        QVERIFY(!doc.addPart("resistor", QPointF()));
        QCOMPARE(doc.parts.size(), kSchematicPartLimit);
    }

    // The rows rely on the net a.1, b.1, c.1 that connectRefusals builds before it tries each
    // pair.
    void connectRefusals_data()
    {
        QTest::addColumn<PinRef>("a");
        QTest::addColumn<PinRef>("b");
        QTest::newRow("itself") << pin("a", "1") << pin("a", "1");
        QTest::newRow("no such pin") << pin("a", "1") << pin("b", "9");
        QTest::newRow("no such part") << pin("z", "1") << pin("b", "1");
        // These two pins were not joined to each other directly; they share a net through b.1, and
        // that is enough for a refusal.
        QTest::newRow("same net") << pin("a", "1") << pin("c", "1");
    }
    void connectRefusals()
    {
        QFETCH(PinRef, a);
        QFETCH(PinRef, b);
        SchematicDocument doc = fourParts();
        QVERIFY(doc.connectPins(pin("a", "1"), pin("b", "1")));
        QVERIFY(doc.connectPins(pin("b", "1"), pin("c", "1")));
        // A full copy, so that a refusal which had already changed a pin list or a route would
        // show up.
        const SchematicDocument before = doc;
        QVERIFY(!doc.connectPins(a, b));
        QCOMPARE(doc, before);
    }

    void connectFreePinsTakesFreeId()
    {
        SchematicDocument doc = fourParts();
        // Ids N1 and N3 leave a gap. An id made from the count of nets plus one would be N3 and
        // clash.
        doc.nets = {{"N1", "", {pin("a", "1"), pin("b", "1")}, {}}, {"N3", "", {pin("a", "2"), pin("b", "2")}, {}}};
        QVERIFY(doc.connectPins(pin("c", "1"), pin("d", "1")));
        QCOMPARE(doc.nets.size(), 3);
        // The id fills the gap, but the net itself still goes to the end of the list.
        QCOMPARE(doc.nets[2].id, QString("N2"));
        QCOMPARE(doc.nets[2].pins, QList<PinRef>({pin("c", "1"), pin("d", "1")}));
        QVERIFY(doc.nets[2].route.isEmpty());
        QVERIFY(valid(doc));
    }

    void connectExtendsNet()
    {
        SchematicDocument doc = fourParts();
        // N1 has a drawn route from a.1 by a bend to b.1, N2 has none, so the two halves of the
        // test cover both ways a net can grow.
        doc.nets = {{"N1",
                     "",
                     {pin("a", "1"), pin("b", "1")},
                     route({{QPointF(5, 5), pin("a", "1")}, {QPointF(9, 5), {}}, {QPointF(9, 9), pin("b", "1")}},
                           {{0, 1}, {1, 2}})},
                    {"N2", "", {pin("a", "2"), pin("b", "2")}, {}}};
        QVERIFY(doc.connectPins(pin("c", "1"), pin("b", "1")));
        // This refers into doc.nets, so it is read before the next edit, which may move or replace
        // the list's contents.
        const SchematicRoute &r = doc.nets[0].route;
        QCOMPARE(r.points.size(), 4);
        QCOMPARE(r.points[3].terminal, pin("c", "1"));
        // The stored position of a terminal can stay at (0, 0), because the layout puts terminals
        // at their pins' positions when it draws.
        QCOMPARE(r.points[3].position, QPointF(0, 0));
        // b.1 is route point 2 and the new point for c.1 is 3, so the wire is added from the pin
        // that was named in the call.
        QCOMPARE(r.segments.last(), qMakePair(2, 3));
        QCOMPARE(doc.nets[0].pins.last(), pin("c", "1"));
        // Without a route only the pin list grows.
        QVERIFY(doc.connectPins(pin("b", "2"), pin("d", "2")));
        QCOMPARE(doc.nets[1].pins, QList<PinRef>({pin("a", "2"), pin("b", "2"), pin("d", "2")}));
        QVERIFY(doc.nets[1].route.isEmpty());
        QVERIFY(valid(doc));
    }

    void connectMergesNets()
    {
        SchematicDocument doc = fourParts();
        doc.nets = {{"N1", "", {pin("a", "1"), pin("b", "1")}, {}},
                    {"N2",
                     "VCC",
                     {pin("c", "1"), pin("d", "1")},
                     route({{QPointF(1, 1), pin("c", "1")}, {QPointF(2, 2), pin("d", "1")}}, {{0, 1}})}};
        QVERIFY(doc.connectPins(pin("b", "1"), pin("d", "1")));
        QCOMPARE(doc.nets.size(), 1);
        const SchematicNet &net = doc.nets[0];
        // The net of the first pin passed survives, with its id. It had no name, so it takes over
        // VCC from the net it absorbs.
        QCOMPARE(net.id, QString("N1"));
        QCOMPARE(net.name, QString("VCC"));
        QCOMPARE(net.pins, QList<PinRef>({pin("a", "1"), pin("b", "1"), pin("c", "1"), pin("d", "1")}));
        // A star over N1's pins, the join, then N2's tree.
        QCOMPARE(net.route.points.size(), 4);
        QCOMPARE(net.route.points[0].terminal, pin("a", "1"));
        QCOMPARE(net.route.points[2].position, QPointF(1, 1));
        // N1's pins become points 0 and 1, so N2's points 0 and 1 move up by two to 2 and 3. That
        // gives {0, 1} for the star, {1, 3} for b.1 to d.1, and N2's {0, 1} as {2, 3}.
        QCOMPARE(net.route.segments, (QList<QPair<int, int>>{{0, 1}, {1, 3}, {2, 3}}));
        QVERIFY(valid(doc));

        SchematicDocument named = fourParts();
        named.nets = {{"N1", "A", {pin("a", "1"), pin("b", "1")}, {}}, {"N2", "B", {pin("c", "1"), pin("d", "1")}, {}}};
        QVERIFY(named.connectPins(pin("c", "1"), pin("a", "1")));
        // Here the first pin lies on N2, so N2 survives although it was second in the list, and
        // with both nets named its own name stays. Neither had a route, so none is made up.
        QCOMPARE(named.nets[0].id, QString("N2"));
        QCOMPARE(named.nets[0].name, QString("B"));
        QVERIFY(named.nets[0].route.isEmpty());
        QVERIFY(valid(named));
    }

    void disconnectRemovesTwoPinNet()
    {
        SchematicDocument doc = fourParts();
        QVERIFY(doc.connectPins(pin("a", "1"), pin("b", "1")));
        doc.disconnectPin(pin("a", "1"));
        // One pin would be left on the net, so the whole net goes.
        QVERIFY(doc.nets.isEmpty());
    }

    void disconnectPrunes()
    {
        // P1 - bend - junction - {P2, P3}
        SchematicDocument doc = fourParts();
        doc.nets = {{"N1",
                     "",
                     {pin("a", "1"), pin("b", "1"), pin("c", "1")},
                     route({{QPointF(0, 0), pin("a", "1")},
                            {QPointF(1, 0), {}},
                            {QPointF(1, 1), {}},
                            {QPointF(2, 1), pin("b", "1")},
                            {QPointF(1, 2), pin("c", "1")}},
                           {{0, 1}, {1, 2}, {2, 3}, {2, 4}})}};
        // Point 0 goes with its pin. Bend 1 is then a loose end without a terminal and goes too.
        // Junction 2 still holds two wires, so pruning stops there.
        doc.disconnectPin(pin("a", "1"));
        const SchematicNet &net = doc.nets[0];
        QCOMPARE(net.pins, QList<PinRef>({pin("b", "1"), pin("c", "1")}));
        QCOMPARE(net.route.points.size(), 3);
        QCOMPARE(net.route.points[0].position, QPointF(1, 1));
        // An empty component marks a route point that belongs to no pin.
        QVERIFY(net.route.points[0].terminal.component.isEmpty());
        QCOMPARE(net.route.points[1].terminal, pin("b", "1"));
        QCOMPARE(net.route.points[2].terminal, pin("c", "1"));
        // Old points 2, 3 and 4 are now 0, 1 and 2, so {2, 3} and {2, 4} turn into {0, 1} and {0,
        // 2}.
        QCOMPARE(net.route.segments, (QList<QPair<int, int>>{{0, 1}, {0, 2}}));
        QVERIFY(valid(doc));
    }

    void reconnectToFreePin()
    {
        SchematicDocument doc = fourParts();
        doc.nets = {{"N1",
                     "",
                     {pin("a", "1"), pin("b", "1")},
                     route({{QPointF(0, 0), pin("a", "1")}, {QPointF(4, 0), pin("b", "1")}}, {{0, 1}})}};
        QVERIFY(doc.reconnectPin(pin("a", "1"), pin("c", "3")));
        // The new pin takes the old one's place in the list and in the route, so the segments need
        // no change.
        QCOMPARE(doc.nets[0].pins, QList<PinRef>({pin("c", "3"), pin("b", "1")}));
        QCOMPARE(doc.nets[0].route.points[0].terminal, pin("c", "3"));
        QVERIFY(valid(doc));
    }

    void reconnectToOtherNet()
    {
        SchematicDocument doc = fourParts();
        doc.nets = {{"N1", "", {pin("a", "1"), pin("b", "1")}, {}}, {"N2", "", {pin("c", "1"), pin("d", "1")}, {}}};
        QVERIFY(doc.reconnectPin(pin("a", "1"), pin("c", "1")));
        QCOMPARE(doc.nets.size(), 1);
        // a.1 leaves N1, and the remaining b.1 joins the net of c.1. Unlike a plain disconnect,
        // the pin left alone must not be lost.
        QCOMPARE(doc.nets[0].pins, QList<PinRef>({pin("b", "1"), pin("c", "1"), pin("d", "1")}));
        QVERIFY(valid(doc));
    }

    void reconnectRefusals_data()
    {
        QTest::addColumn<PinRef>("from");
        QTest::addColumn<PinRef>("to");
        QTest::newRow("same net") << pin("a", "1") << pin("b", "1");
        QTest::newRow("itself") << pin("a", "1") << pin("a", "1");
        // a.3 is on no net, so there is no connection to move.
        QTest::newRow("free source") << pin("a", "3") << pin("d", "3");
        QTest::newRow("missing target") << pin("a", "1") << pin("d", "9");
    }
    void reconnectRefusals()
    {
        QFETCH(PinRef, from);
        QFETCH(PinRef, to);
        SchematicDocument doc = fourParts();
        QVERIFY(doc.connectPins(pin("a", "1"), pin("b", "1")));
        const SchematicDocument before = doc;
        QVERIFY(!doc.reconnectPin(from, to));
        QCOMPARE(doc, before);
    }

    void removePartDropsShortNets()
    {
        SchematicDocument doc = fourParts();
        QVERIFY(doc.connectPins(pin("a", "1"), pin("b", "1")));
        QVERIFY(doc.connectPins(pin("a", "2"), pin("b", "2")));
        QVERIFY(doc.connectPins(pin("b", "2"), pin("c", "2")));
        // The net on a.1 and b.1 falls to one pin and is dropped; the other falls from three pins
        // to two and stays.
        doc.removePart("a");
        QCOMPARE(doc.parts.size(), 3);
        QCOMPARE(doc.nets.size(), 1);
        QCOMPARE(doc.nets[0].pins, QList<PinRef>({pin("b", "2"), pin("c", "2")}));
        // An unknown id is ignored and leaves the parts as they were.
        doc.removePart("zzz");
        QCOMPARE(doc.parts.size(), 3);
        QVERIFY(valid(doc));
    }

    void removePoint()
    {
        SchematicRoute r = route({{QPointF(0, 0), pin("a", "1")}, {QPointF(1, 0), {}}, {QPointF(1, 1), pin("b", "1")}},
                                 {{0, 1}, {1, 2}});
        r.removePoint(1);
        QCOMPARE(r.points.size(), 2);
        // The neighbours of the removed bend, old points 0 and 2, are joined directly, and old 2
        // is now 1. Pairs compare in order, so {0, 1} would fail here.
        QCOMPARE(r.segments, (QList<QPair<int, int>>{{1, 0}}));
        SchematicRoute leaf = route(
            {{QPointF(0, 0), pin("a", "1")}, {QPointF(1, 0), pin("b", "1")}, {QPointF(2, 0), {}}}, {{0, 1}, {1, 2}});
        leaf.removePoint(2);
        // A point with one wire has no second neighbour to join, so its segment just goes.
        QCOMPARE(leaf.segments, (QList<QPair<int, int>>{{0, 1}}));
        QCOMPARE(leaf.indexOfTerminal(pin("b", "1")), 1);
        QCOMPARE(leaf.indexOfTerminal(pin("c", "1")), -1);
    }
};

// Documents need neither fonts nor a screen, so a core application is enough. A test here that
// measures text or paints would need QTEST_MAIN. The moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SchematicEditsTest)
#include "tst_schematicedits.moc"
