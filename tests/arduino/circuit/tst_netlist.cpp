// The connection list in its order, the parts' internal joins and the pin
// sets reached through them.
#include "arduino/circuit/Netlist.h"
#include "CircuitFixture.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"

#include <QtTest>

using namespace studio::arduino;
using namespace circuittest;

namespace {

// Checks the ordered list of pin-to-pin connections a circuit document yields and the pin sets
// reached by following it. The document tests build a few parts and wires with the fixture helpers
// and compare the connections as "part:pin-part:pin" texts, so order and direction count as much
// as content. The internal-join tests go round the document and hand appendInternalConnections a
// definition with chosen pin names, made by the helper here. The last tests start from seed pins
// and expect the whole net back. Each test makes its own document, so the tests can run in any
// order.
ComponentDefinition kind(const QString &model, const QStringList &pinNames)
{
    QList<PinDefinition> pins;
    for (const QString &n : pinNames)
        pins.append({n, n, {}});
    return ComponentDefinition(QStringLiteral("test-kind"), QStringLiteral("test"), QStringLiteral("test"), model, pins,
                               {});
}

// Adds each comparison as 0 or 1. Both ends must carry the prefix, so a join from one rail to
// another would count for neither. Only the pin name is looked at, not the part's id.
int countPrefix(const QList<PinConnection> &list, const QString &prefix)
{
    int n = 0;
    for (const PinConnection &c : list)
        n += c.a.pin.startsWith(prefix) && c.b.pin.startsWith(prefix);
    return n;
}

} // namespace

class NetlistTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so all of them work with the same empty folder
    // list.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void emptyDocumentHasNoConnections()
    {
        QVERIFY(circuitConnections(document(), true).isEmpty());
        QVERIFY(circuitConnections(document(false), true).isEmpty());
    }

    void wiresComeFirstInOrderThenGroundJoins()
    {
        CircuitDocument d = document(false);
        d.components = {part("g1", "ground"), part("r", "resistor"), part("g2", "ground"), part("g3", "ground")};
        // The second wire names a part that is not in the document and has an empty end. The list
        // must still show it as it stands, "missing:x-:", because wires are not filtered here.
        d.wires = {wire("w1", {"r", "a"}, {"g1", "gnd"}), wire("w2", {"missing", "x"}, {"", ""})};
        // Grounds are joined as a star from the first one: three grounds give g1-g2 and g1-g3, not
        // g2-g3.
        QCOMPARE(texts(circuitConnections(d, true)),
                 QStringList({"r:a-g1:gnd", "missing:x-:", "g1:gnd-g2:gnd", "g1:gnd-g3:gnd"}));
        // A single ground has no partner, so without wires the list is empty again.
        d.components = {part("g1", "ground")};
        d.wires.clear();
        QVERIFY(circuitConnections(d, true).isEmpty());
    }

    void internalJoins_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("four-leg button") << "switch"
                                         << "x" << QStringList{"a", "b", "a2", "b2"}
                                         << QStringList{"p:a-p:a2", "p:b-p:b2"};
        // Without the second legs a2 and b2 there is nothing to join; a and b themselves are the
        // open contact.
        QTest::newRow("two-pin switch") << "switch"
                                        << "x" << QStringList{"a", "b"} << QStringList{};
        QTest::newRow("relay") << "analog-relay-spdt"
                               << "x" << QStringList{"COM", "NO", "COM2"} << QStringList{"p:COM-p:COM2"};
        // A family ignores case and takes a numeric suffix: GND.1 and gnd_2 join GND, and 5v3
        // joins 5V. Letters after the name keep a pin out, as with GNDX and 5V.A, and 5V.A does
        // not become the anchor although it comes before 5V.
        QTest::newRow("power families") << "arduino"
                                        << "arduino-uno"
                                        << QStringList{"GND", "GND.1", "gnd_2", "GNDX", "5V.A", "5V", "5v3"}
                                        << QStringList{"p:GND-p:GND.1", "p:GND-p:gnd_2", "p:5V-p:5v3"};
        // Aliases need both pins present. A4 has no partner here because D18 is missing, and 3V3
        // does not belong to the 5V family.
        QTest::newRow("plain uno pins") << "arduino"
                                        << "arduino-uno"
                                        << (numbered("D", 0, 13) + numbered("A", 0, 5)
                                            + QStringList{"5V", "3V3", "GND"})
                                        << QStringList{};
        // On this board An is also D(14 + n), so A4 is D18. SDA is joined to A4 alone and reaches
        // D18 through it.
        QTest::newRow("uno aliases") << "arduino"
                                     << "arduino-uno" << QStringList{"SDA", "SCL", "A4",    "A5", "RX",  "TX",
                                                                     "D0",  "D1",  "IOREF", "5V", "D18", "D19"}
                                     << QStringList{"p:SDA-p:A4",   "p:SCL-p:A5", "p:RX-p:D0", "p:TX-p:D1",
                                                    "p:IOREF-p:5V", "p:A4-p:D18", "p:A5-p:D19"};
        // Here SDA and SCL belong to D20 and D21, not to A4 and A5. A4 would be D58, which is not
        // in the pin list.
        QTest::newRow("mega aliases") << "arduino"
                                      << "arduino-mega" << QStringList{"SDA", "SCL", "D20", "D21", "A4", "A5"}
                                      << QStringList{"p:SDA-p:D20", "p:SCL-p:D21"};
        // The names a and a2 are joined for the switch model only, so the same names on a resistor
        // stay apart.
        QTest::newRow("other model") << "resistor"
                                     << "x" << QStringList{"a", "a2"} << QStringList{};
    }

    void internalJoins()
    {
        QFETCH(QString, model);
        QFETCH(QString, type);
        QFETCH(QStringList, pins);
        QFETCH(QStringList, expected);
        QList<PinConnection> out;
        // Model and type are given separately because the alias rows share the model "arduino" and
        // differ only in the part's type.
        appendInternalConnections(out, part("p", type), kind(model, pins));
        QCOMPARE(texts(out), expected);
    }

    void analogAliases_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("analog");
        QTest::addColumn<int>("digital");
        QTest::addColumn<QStringList>("present");
        // The analog pins start at D54 here: A15 is 54 + 15 = D69. On the nano they start at D14,
        // so A7 is D21.
        QTest::newRow("mega") << "arduino-mega" << 15 << 69 << QStringList{"p:A0-p:D54", "p:A15-p:D69"};
        QTest::newRow("nano") << "arduino-nano" << 7 << 21 << QStringList{"p:A6-p:D20", "p:A7-p:D21"};
    }

    void analogAliases()
    {
        QFETCH(QString, type);
        QFETCH(int, analog);
        QFETCH(int, digital);
        QFETCH(QStringList, present);
        QList<PinConnection> out;
        appendInternalConnections(out, part("p", type),
                                  kind("arduino", numbered("A", 0, analog) + numbered("D", 0, digital)));
        const QStringList got = texts(out);
        // The range from A0 to the last analog pin is inclusive, so 15 means 16 pins and 16 joins.
        // The exact size also rules out extra joins.
        QCOMPARE(got.size(), analog + 1);
        for (const QString &p : present)
            QVERIFY2(got.contains(p), qPrintable(p));
    }

    void breadboardStripsAndRails_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("strips");
        QTest::addColumn<int>("perRail");
        // Each column has two strips of five holes, four joins each: 17 columns give 17 * 8 = 136.
        // This board has no rails.
        QTest::newRow("mini") << "breadboard-mini" << 136 << 0;
        QTest::newRow("half") << "breadboard-half" << 240 << 29;
        // 63 columns give 504 strip joins. Each rail is split into holes 1 to 31 and 32 to 63, so
        // it has 30 + 31 = 61 joins instead of 62.
        QTest::newRow("full, split at 32") << "breadboard-full" << 504 << 61;
    }

    void breadboardStripsAndRails()
    {
        QFETCH(QString, type);
        QFETCH(int, strips);
        QFETCH(int, perRail);
        CircuitDocument d = document(false);
        d.components = {part("bb", type)};
        const QList<PinConnection> list = circuitConnections(d, true);
        const QStringList all = texts(list);
        QCOMPARE(all.size(), strips + 4 * perRail);
        // Each strip is a star from its first hole, A or F. No join crosses from E to F, which
        // keeps the two halves of the board apart.
        QCOMPARE(all.mid(0, 8), QStringList({"bb:A1-bb:B1", "bb:A1-bb:C1", "bb:A1-bb:D1", "bb:A1-bb:E1", "bb:F1-bb:G1",
                                             "bb:F1-bb:H1", "bb:F1-bb:I1", "bb:F1-bb:J1"}));
        for (const char *rail : {"L+", "L-", "R+", "R-"})
            QCOMPARE(countPrefix(list, QString::fromLatin1(rail)), perRail);
        if (type == QLatin1String("breadboard-full")) {
            QVERIFY(!all.contains("bb:L+31-bb:L+32"));
            QVERIFY(all.contains("bb:L+32-bb:L+33"));
            QVERIFY(!netPinKeys(d, {"bb", "L+1"}).contains("bb:L+32"));
            // The second rail half holds holes 32 to 63, which is 32 pins including the seed.
            QCOMPARE(netPinKeys(d, {"bb", "L+32"}).size(), 32);
        }
    }

    void connectedPinKeysFollowsWires()
    {
        CircuitDocument d = document(false);
        d.components = {part("r1", "resistor"), part("r2", "resistor"), part("r3", "resistor")};
        d.wires = {wire("w1", {"r1", "b"}, {"r2", "a"}), wire("w2", {"r2", "a"}, {"gone", "a"}),
                   wire("w3", {"r2", "a"}, {"r3", "b"})};
        // The net passes through r2:a to r3:b, but gone:a is left out because no such part exists,
        // even though a wire names it.
        QCOMPARE(netPinKeys(d, {"r1", "b"}), QSet<QString>({"r1:b", "r2:a", "r3:b"}));
        // Unwired seeds return only themselves: a resistor does not connect its two pins, so r1:a
        // does not lead to r1:b.
        QCOMPARE(connectedPinKeys(d, {"r1:a", "r3:a"}), QSet<QString>({"r1:a", "r3:a"}));
        QCOMPARE(netPinKeys(d, {"r2", "b"}), QSet<QString>({"r2:b"}));
        // A seed on a part that does not exist gives nothing, although wire w2 ends there.
        QVERIFY(netPinKeys(d, {"gone", "a"}).isEmpty());
        QVERIFY(connectedPinKeys(d, {}).isEmpty());
    }

    void groundPinKeysSeedsGroundNames()
    {
        CircuitDocument d = document(false);
        d.components = {part("r1", "resistor"), part("r2", "resistor")};
        d.wires = {wire("w1", {"r1", "b"}, {"r2", "a"})};
        QVERIFY(groundPinKeys(d).isEmpty());
        d.components.append(part("g", "ground"));
        d.components.append(part("g2", "ground"));
        d.wires.append(wire("w2", {"r2", "a"}, {"g2", "gnd"}));
        // g has no wire, yet it belongs to the result like g2, whose wire brings in r2:a and,
        // through w1, r1:b.
        QCOMPARE(groundPinKeys(d), QSet<QString>({"r1:b", "r2:a", "g:gnd", "g2:gnd"}));
        d.components.append(part("uno", "arduino-uno"));
        // The board's GND counts as ground by its pin name, with no wire to a ground part.
        QVERIFY(groundPinKeys(d).contains("uno:GND"));
        QVERIFY(!groundPinKeys(d).contains("uno:5V"));
    }
};

QTEST_GUILESS_MAIN(NetlistTest)
#include "tst_netlist.moc"
