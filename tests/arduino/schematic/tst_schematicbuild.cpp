// Schematics built from circuits, and the automatic arrangement.
#include "arduino/circuit/PinKey.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/schematic/SchematicDocument.h"

#include <QTest>

#include "SchematicFixture.h"

using namespace studio::arduino;
using namespace schematictest;

namespace {

// No position is set, so a case is determined by ids, types, parameters and wires alone.
CircuitComponent component(const QString &id, const QString &type, const QJsonObject &parameters = {})
{
    CircuitComponent c;
    c.id = id;
    c.type = type;
    c.parameters = parameters;
    return c;
}

CircuitDocument circuit(const QList<CircuitComponent> &components, const QList<CircuitWire> &wires)
{
    CircuitDocument d;
    d.physicalContacts = false;
    d.components = components;
    d.wires = wires;
    return d;
}

// Keeps the order of the pins, so the comparisons below check the order within a net as well as
// its members.
QStringList keys(const QList<PinRef> &pins)
{
    QStringList out;
    for (const PinRef &p : pins)
        out << pinKey(p);
    return out;
}

QStringList pinIds(const SchematicPart &part)
{
    QStringList out;
    for (const SchematicPin &p : part.pins)
        out << p.id;
    return out;
}

// The pointer leads into doc.parts, so it is good only while that document lives and its list is
// unchanged. Null when no part has the id.
const SchematicPart *findPart(const SchematicDocument &doc, const QString &id)
{
    for (const SchematicPart &p : doc.parts)
        if (p.id == id)
            return &p;
    return nullptr;
}

} // namespace

// Lets a part be stored in a QVariant, which the test table of sizes_data needs for its column. It
// must stand at global scope, before that use.
Q_DECLARE_METATYPE(studio::arduino::SchematicPart)

class SchematicBuildTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyCircuit() { QCOMPARE(SchematicDocument::fromCircuit(CircuitDocument()), SchematicDocument()); }

    void noWiresNoNets()
    {
        // Unwired parts still appear, but an unwired breadboard and an unknown type are left out
        // and use up no number: the second resistor is R2 although both stand between. Its value
        // is empty, since only a resistance given in the parameters is shown.
        const SchematicDocument doc = SchematicDocument::fromCircuit(
            circuit({component("r1", "resistor", {{"resistance", 220}}), component("bb", "breadboard-half"),
                     component("c1", "capacitor"), component("x", "no-such-kind"), component("r2", "resistor")},
                    {}));
        QVERIFY(doc.nets.isEmpty());
        QStringList refs;
        for (const SchematicPart &p : doc.parts)
            refs << p.id + "=" + p.reference + "/" + p.value;
        QCOMPARE(refs, QStringList({"r1=R1/220 Ом", "c1=C1/", "r2=R2/"}));
    }

    void resistorBreadboardGround()
    {
        // A5 and E5 lie on one strip of the breadboard, so the resistor reaches GND through it.
        // The board only carries the connection and disappears, both as a part and from the pins
        // of the net.
        const SchematicDocument doc = SchematicDocument::fromCircuit(
            circuit({component("uno", "arduino-uno"), component("bb", "breadboard-half"), component("r1", "resistor")},
                    {wire(pin("r1", "a"), pin("uno", "D2")), wire(pin("r1", "b"), pin("bb", "A5")),
                     wire(pin("bb", "E5"), pin("uno", "GND"))}));
        QCOMPARE(doc.nets.size(), 2);
        // Nets are numbered from 1 in their order; a name is given only to a recognised one such
        // as GND and is empty otherwise.
        QCOMPARE(doc.nets[0].id, QString("N1"));
        QVERIFY(doc.nets[0].name.isEmpty());
        QCOMPARE(keys(doc.nets[0].pins), QStringList({"r1:a", "uno:D2"}));
        QCOMPARE(doc.nets[1].id, QString("N2"));
        QCOMPARE(doc.nets[1].name, QString("GND"));
        QCOMPARE(keys(doc.nets[1].pins), QStringList({"r1:b", "uno:GND"}));
        QVERIFY(!findPart(doc, "bb"));
        const SchematicPart *board = findPart(doc, "uno");
        QVERIFY(board);
        // Only the used pins of the 23, in board order.
        QCOMPARE(pinIds(*board), QStringList({"D2", "GND"}));
        QCOMPARE(board->symbol, QString("module"));
        QCOMPARE(board->reference, QString("U1"));
    }

    void breadboardHolesKept()
    {
        // The second wire runs from hole to hole, so the board cannot be dropped as in the
        // previous test. A1 and B1 share a strip, which joins both wires into a single net.
        const SchematicDocument doc = SchematicDocument::fromCircuit(
            circuit({component("bb", "breadboard-half"), component("r1", "resistor")},
                    {wire(pin("r1", "a"), pin("bb", "A1")), wire(pin("bb", "B1"), pin("bb", "J7"))}));
        QCOMPARE(doc.nets.size(), 1);
        QCOMPARE(keys(doc.nets[0].pins), QStringList({"r1:a", "bb:A1", "bb:B1", "bb:J7"}));
        const SchematicPart *board = findPart(doc, "bb");
        QVERIFY(board);
        QCOMPARE(board->symbol, QString("module"));
        // Only the holes that carry a wire become pins.
        QCOMPARE(pinIds(*board), QStringList({"A1", "B1", "J7"}));
        QCOMPARE(board->pins[0].label, QString("A1"));
    }

    void groundSymbols()
    {
        const SchematicDocument doc = SchematicDocument::fromCircuit(
            circuit({component("g1", "ground"), component("g2", "ground"), component("r1", "resistor")},
                    {wire(pin("r1", "a"), pin("g1", "gnd"))}));
        QCOMPARE(doc.nets.size(), 1);
        QCOMPARE(doc.nets[0].name, QString("GND"));
        // The second ground has no wire and is in the net all the same: ground symbols are joined
        // with each other without one.
        QCOMPARE(keys(doc.nets[0].pins), QStringList({"r1:a", "g1:gnd", "g2:gnd"}));
        QCOMPARE(findPart(doc, "g1")->reference, QString("P1"));
        QCOMPARE(findPart(doc, "g2")->reference, QString("P2"));
    }

    void groundFamiliesNumbered()
    {
        const SchematicDocument doc = SchematicDocument::fromCircuit(
            circuit({component("u1", "arduino-uno"), component("u2", "arduino-uno"), component("u3", "arduino-uno"),
                     component("r1", "resistor"), component("r2", "resistor"), component("r3", "resistor")},
                    {wire(pin("u1", "GND"), pin("r1", "a")), wire(pin("u2", "GND"), pin("r2", "a")),
                     wire(pin("u3", "GND"), pin("r3", "a")), wire(pin("u1", "5V"), pin("r1", "b")),
                     wire(pin("u2", "5V"), pin("r2", "b"))}));
        QStringList names;
        for (const SchematicNet &n : doc.nets)
            names << n.id + "=" + n.name;
        // The boards' grounds are not connected, so they are three nets and need three names. The
        // first keeps the plain name and the next get _2 and _3. Each family counts by itself, so
        // 5V starts again without a suffix, while the N numbers run on.
        QCOMPARE(names, QStringList({"N1=GND", "N2=GND_2", "N3=GND_3", "N4=5V", "N5=5V_2"}));
    }

    void netsFollowRootOrder()
    {
        // The second wire's pins appear first in the connection list, so its net is N1.
        const SchematicDocument doc = SchematicDocument::fromCircuit(
            circuit({component("r1", "resistor"), component("r2", "resistor"), component("r3", "resistor")},
                    {wire(pin("r3", "a"), pin("r2", "b")), wire(pin("r1", "a"), pin("r2", "a")),
                     wire(pin("r1", "b"), pin("r3", "b"))}));
        QStringList nets;
        for (const SchematicNet &n : doc.nets)
            nets << n.id + ":" + keys(n.pins).join(",");
        // N1 belongs to the wire listed first, from r3 to r2, although r1 comes first among the
        // components. Within a net the pins also keep the order of the wire.
        QCOMPARE(nets, QStringList({"N1:r3:a,r2:b", "N2:r1:a,r2:a", "N3:r1:b,r3:b"}));
    }

    void modulePinsPruned()
    {
        // Takes the first suitable entry of the catalogue, so the test is not tied to one type.
        // Breadboards and Arduino boards are left out because they have tests of their own; more
        // than 8 pins makes sure that index 5 is not the last pin.
        const ComponentDefinition *wide = nullptr;
        for (const ComponentDefinition &d : componentCatalog())
            if (d.pins.size() > 8 && d.model != "breadboard" && d.model != "arduino" && d.available) {
                wide = &d;
                break;
            }
        if (!wide)
            QSKIP("the catalogue has no module of more than 8 pins");
        const QString p0 = wide->pins[0].name;
        const QString p5 = wide->pins[5].name;
        const QString p11 = wide->pins.last().name;
        const SchematicDocument wired = SchematicDocument::fromCircuit(
            circuit({component("m", wide->type), component("r1", "resistor"), component("r2", "resistor")},
                    {wire(pin("m", p11), pin("r1", "a")), wire(pin("m", p0), pin("r1", "b")),
                     wire(pin("m", p5), pin("r2", "a"))}));
        // The wires name the last pin first, yet the part lists its pins in the order of the
        // catalogue.
        QCOMPARE(pinIds(*findPart(wired, "m")), QStringList({p0, p5, p11}));
        // With no wire at all nothing is pruned, so a loose module shows every pin it has.
        const SchematicDocument loose = SchematicDocument::fromCircuit(circuit({component("m", wide->type)}, {}));
        QCOMPARE(findPart(loose, "m")->pins.size(), wide->pins.size());
    }

    void kindsOfParts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("reference");
        QTest::newRow("photoresistor") << "photoresistor"
                                       << "light-resistor"
                                       << "R1";
        // A button with four pins does not fit a two-pin symbol and is drawn as a module, so it is
        // numbered with U; the two-pin switch below has a symbol and a letter of its own.
        QTest::newRow("four-pin button") << "button"
                                         << "module"
                                         << "U1";
        QTest::newRow("two-pin switch") << "switch"
                                        << "switch"
                                        << "S1";
        QTest::newRow("led") << "led"
                             << "led"
                             << "VD1";
        QTest::newRow("board") << "arduino-uno"
                               << "module"
                               << "U1";
    }
    void kindsOfParts()
    {
        QFETCH(QString, type);
        QFETCH(QString, symbol);
        QFETCH(QString, reference);
        const SchematicDocument doc = SchematicDocument::fromCircuit(circuit({component("p", type)}, {}));
        QCOMPARE(doc.parts.size(), 1);
        QCOMPARE(doc.parts[0].symbol, symbol);
        QCOMPARE(doc.parts[0].reference, reference);
        // The label is the catalogue title. The definition is used without a null check, so each
        // type in the table must exist there.
        QCOMPARE(doc.parts[0].label, componentDefinition(type)->title);
    }

    void breadboardPartPins()
    {
        const SchematicPart mini = makeSchematicPart("breadboard-full", "bb");
        const int rows = componentDefinition("breadboard-full")->defaults["rows"].toInt();
        // Each row gives two pins, the strips A to E and F to J, each identified by its first
        // hole. Eight rail pins follow, and the L+ rail takes two of them, starting at holes 1 and
        // 32.
        QCOMPARE(mini.pins.size(), rows * 2 + 8);
        QCOMPARE(mini.pins[0].id, QString("A1"));
        QCOMPARE(mini.pins[0].label, QString("ABCDE1"));
        QCOMPARE(mini.pins[1].id, QString("F1"));
        QCOMPARE(mini.pins[1].label, QString("FGHIJ1"));
        QCOMPARE(mini.pins[rows * 2].id, QString("L+1"));
        QCOMPARE(mini.pins[rows * 2].label, QString("L+ 1"));
        QCOMPARE(mini.pins[rows * 2 + 1].id, QString("L+32"));
        QCOMPARE(mini.pins[rows * 2 + 1].label, QString("L+ 2"));
        // An unknown type is reported by an empty id, even though "x" was passed in.
        QVERIFY(makeSchematicPart("no-such-kind", "x").id.isEmpty());
    }

    void lonePartsInRows()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1")};
        arrangeSchematic(doc);
        // Parts without nets start at the same left margin of 96, but the height depends on the
        // kind: a resistor goes to 219 and a ground to 339, further down the sheet.
        QCOMPARE(doc.parts[0].position, QPointF(96, 219));
        SchematicDocument ground;
        ground.parts = {makePart("g", "ground", "ground", {"gnd"})};
        arrangeSchematic(ground);
        QCOMPARE(ground.parts[0].position, QPointF(96, 339));
        SchematicDocument empty;
        arrangeSchematic(empty);
        QCOMPARE(empty, SchematicDocument());
    }

    void boardAndResistorCluster()
    {
        SchematicDocument doc;
        doc.parts = {resistor("r1"), makePart("uno", "arduino-uno", "module", {"D2", "D3"}, "Arduino Uno")};
        // Only D2 is connected; D3 is there to show where an unused pin of the board goes.
        doc.nets = {{"N1", "", {pin("uno", "D2"), pin("r1", "a")}, {}}};
        arrangeSchematic(doc);
        const SchematicPart &board = doc.parts[1];
        QCOMPARE(board.position, QPointF(96, 239));
        // The resistor stands 140 to the right of the board's box and 20 higher than the board:
        // 219 + 45 and 239 + 25 both give 264, so the wire between them runs level.
        QCOMPARE(doc.parts[0].position, QPointF(96 + partBodySize(board).width() + 140, 219));
        // The resistor's pin (half its 90 height) faces the board's first row.
        QCOMPARE(doc.parts[0].position.y() + 45, board.position.y() + 25);
        QCOMPARE(board.pins[0].side, 1);
        // The unconnected D3 is placed on the same side, in the row after D2.
        QCOMPARE(board.pins[1].side, 1);
        QCOMPARE(board.pins[0].row, 0);
        QCOMPARE(board.pins[1].row, 1);
    }

    void boardPinCategories()
    {
        SchematicDocument doc;
        // The pins are deliberately out of order, so that the result cannot come from the list
        // alone. Arranging sets side and row but leaves the list as it is: index 0 stays GND, 1
        // D3, 2 5V and 3 D2.
        doc.parts = {makePart("uno", "arduino-uno", "module", {"GND", "D3", "5V", "D2"}, "Arduino Uno"), resistor("r1"),
                     resistor("r2"), resistor("r3"), resistor("r4")};
        doc.nets = {{"N1", "GND", {pin("uno", "GND"), pin("r1", "a")}, {}},
                    {"N2", "", {pin("uno", "D3"), pin("r2", "a")}, {}},
                    {"N3", "5V", {pin("uno", "5V"), pin("r3", "a")}, {}},
                    {"N4", "", {pin("uno", "D2"), pin("r4", "a")}, {}}};
        arrangeSchematic(doc);
        const SchematicPart &board = doc.parts[0];
        for (const SchematicPin &p : board.pins)
            QCOMPARE(p.side, 1);
        // 5V, then the signals in pin order (D3 before D2), then GND.
        QVERIFY(board.pins[2].row < board.pins[1].row);
        QVERIFY(board.pins[1].row < board.pins[3].row);
        QVERIFY(board.pins[3].row < board.pins[0].row);
    }

    void loneModuleRowsFaceTheirPartners()
    {
        SchematicDocument doc;
        doc.parts = {makePart("m", "", "module", {"1", "2", "3"}, "M"), resistor("r1"), resistor("r2"), resistor("r3")};
        // One partner per pin, so each row can be checked against the height of exactly one
        // resistor.
        doc.nets = {{"N1", "", {pin("m", "1"), pin("r1", "a")}, {}},
                    {"N2", "", {pin("m", "2"), pin("r2", "a")}, {}},
                    {"N3", "", {pin("m", "3"), pin("r3", "a")}, {}}};
        arrangeSchematic(doc);
        const SchematicPart &m = doc.parts[0];
        QCOMPARE(m.position, QPointF(96, 239));
        QList<int> rows;
        for (const SchematicPin &p : m.pins) {
            QCOMPARE(p.side, 1);
            rows << p.row;
        }
        // The resistors stack 76 apart below the first, so the rows follow them.
        QCOMPARE(rows, QList<int>({0, 7, 14}));
        // The left edge is 96 + 146 + 140 = 382: margin, module width and gap. The tops lie 168
        // apart, which is 7 rows of 24, and that gives the module rows 0, 7 and 14 above.
        QCOMPARE(doc.parts[1].position, QPointF(382, 219));
        QCOMPARE(doc.parts[2].position, QPointF(382, 387));
        QCOMPARE(doc.parts[3].position, QPointF(382, 555));
    }

    void rowsCappedAndRising()
    {
        // A module whose only partner sits far below: its wish is capped at 8 × pins.
        SchematicDocument doc;
        doc.parts = {makePart("m", "", "module", {"1"}, "M"), resistor("r1")};
        // Thirty unwired modules of four pins fill the sheet besides the connected pair.
        for (int i = 0; i < 30; ++i)
            doc.parts.append(makePart("x" + QString::number(i), "", "module", {"1", "2", "3", "4"}, "X"));
        doc.nets = {{"N1", "", {pin("m", "1"), pin("r1", "a")}, {}}};
        arrangeSchematic(doc);
        // One pin allows for 8 × 1 = 8 rows at most, however far down its partner may be.
        QVERIFY(doc.parts[0].pins[0].row <= 8);
        // Starts at 2 to pass over the module and the resistor. Pins without a partner all stay on
        // the left side, in rows 0 to 3 without gaps.
        for (int i = 2; i < doc.parts.size(); ++i) {
            const QList<SchematicPin> &pins = doc.parts[i].pins;
            QCOMPARE(pins[0].side, -1);
            QCOMPARE(pins[0].row, 0);
            QCOMPARE(pins[3].row, 3);
        }
    }

    void voltageSourceInSupplyRow()
    {
        SchematicDocument doc;
        doc.parts = {makePart("vs", "voltage-source", "module", {"p", "n"}, "V"), resistor("r1")};
        doc.nets = {{"N1", "", {pin("vs", "p"), pin("r1", "a")}, {}}, {"N2", "", {pin("vs", "n"), pin("r1", "b")}, {}}};
        arrangeSchematic(doc);
        // The source goes into a row of its own near the top, at 71 instead of the 239 of other
        // modules. The resistor follows after a gap of 120, not 140.
        QCOMPARE(doc.parts[0].position, QPointF(96, 71));
        QCOMPARE(doc.parts[1].position, QPointF(96 + partBodySize(doc.parts[0]).width() + 120, 75));
    }

    void clustersKeptApart()
    {
        SchematicDocument doc;
        doc.parts = {resistor("a1"), resistor("a2"), resistor("b1"), resistor("b2")};
        // Two nets without a common part make two clusters.
        doc.nets = {{"N1", "", {pin("a1", "a"), pin("a2", "a")}, {}}, {"N2", "", {pin("b1", "a"), pin("b2", "a")}, {}}};
        arrangeSchematic(doc);
        // Each resistor is 90 high, so this is the lower edge of the first cluster.
        const double firstBottom = std::max(doc.parts[0].position.y(), doc.parts[1].position.y()) + 90;
        const double secondTop = std::min(doc.parts[2].position.y(), doc.parts[3].position.y());
        // At least 144, or six rows of 24, must lie between the clusters.
        QVERIFY(secondTop >= firstBottom + 144);
        // The second cluster is shifted by whole steps of 24, so its parts keep to the same grid
        // as the first.
        QCOMPARE(std::fmod(secondTop - doc.parts[0].position.y(), 24.0), 0.0);
    }

    void sizes_data()
    {
        QTest::addColumn<SchematicPart>("part");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("resistor") << resistor("r") << QSizeF(146, 90);
        SchematicPart wide = makePart("m", "x", "module", {"1", "2", "3", "4", "5"}, QString(40, 'w'));
        // The width comes from the text: 28 + 7.8 × 43 = 363.4 for a label of 40 letters. Five
        // pins that have not been arranged count as three rows, half of them rounded up, which
        // gives 46 + 72 = 118.
        QTest::newRow("wide module") << wide << QSizeF(28 + 7.8 * 43, 46 + 24 * 3);
        SchematicPart huge = makePart("m", "x", "module", {"1"}, QString(200, 'w'));
        // A label of 200 letters would need far more than 580, so the width stops there. One row
        // would give 46 + 24 = 70, which is raised to the least height of 78.
        QTest::newRow("clamped") << huge << QSizeF(580, 78);
        SchematicPart rowed = makePart("m", "", "module", {"1", "2"}, "M");
        rowed.pins[1].side = 1;
        // The highest row sets the height, not the number of pins: row 9 counted from 0 means ten
        // rows, 46 + 240 = 286. The short label leaves the width at its least value of 146.
        rowed.pins[1].row = 9;
        QTest::newRow("row raises height") << rowed << QSizeF(146, 46 + 24 * 10);
    }
    void sizes()
    {
        QFETCH(SchematicPart, part);
        QFETCH(QSizeF, size);
        // QSizeF compares with a tolerance, so the product with 7.8 need not match to the last
        // bit.
        QCOMPARE(partBodySize(part), size);
    }
};

QTEST_GUILESS_MAIN(SchematicBuildTest)
#include "tst_schematicbuild.moc"
