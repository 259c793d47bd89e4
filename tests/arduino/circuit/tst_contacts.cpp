// Legs touching breadboard holes, the hole grid, and snapping a dropped part
// onto the holes.
#include "arduino/circuit/Contacts.h"
#include "CircuitFixture.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"

#include <QtTest>

#include <limits>

using namespace studio::arduino;
using namespace circuittest;

namespace {

// A half breadboard at the origin (A1 at (0, 0), A6 at (50, 0)) and a
// resistor whose legs (0, 0) and (50, 0) sit at position + offset.
CircuitDocument boardAndResistor(QPointF resistorAt, double resistorRotation = 0, double boardRotation = 0)
{
    // Board first, resistor second; physicalContacts stays as document() sets it. The leg tests
    // expect contacts without switching the mode on, so they rely on it being on here.
    CircuitDocument d = document();
    d.components = {part("bb", "breadboard-half", {0, 0}, boardRotation),
                    part("r", "resistor", resistorAt, resistorRotation)};
    return d;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the rows for the slot it
// is named after, which runs once per row, so column names and types must match the QFETCH lines.
// The expected holes follow a pitch of 10 units: column 6 lies at x = 50 and row B at y = 10.
class ContactsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the empty folder list is in place for
    // every case.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    // A tolerance counts only above 0 and up to 2, with 2 itself included. Other values, NaN among
    // them, give no contacts instead of being clamped.
    void tolerancesAndMode_data()
    {
        QTest::addColumn<bool>("mode");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("entries");
        QTest::newRow("standard") << true << 0.75 << 2;
        QTest::newRow("largest") << true << 2.0 << 2;
        QTest::newRow("mode off") << false << 0.75 << 0;
        QTest::newRow("zero") << true << 0.0 << 0;
        QTest::newRow("negative") << true << -1.0 << 0;
        QTest::newRow("above 2") << true << 2.5 << 0;
        QTest::newRow("nan") << true << std::numeric_limits<double>::quiet_NaN() << 0;
    }

    void tolerancesAndMode()
    {
        QFETCH(bool, mode);
        QFETCH(double, tolerance);
        QFETCH(int, entries);
        CircuitDocument d = boardAndResistor({0, 0});
        d.physicalContacts = mode;
        // Both legs lie exactly on holes, so distance cannot explain an empty result: only the
        // mode or a refused tolerance can. The next hole is 10 units away, so even a tolerance of
        // 2 gives one hole per leg.
        QCOMPARE(physicalContactPairs(d, tolerance).size(), entries);
    }

    // Both legs shift alike, so they gain or lose contact together. The limit is inclusive: 0.75
    // still touches, 0.76 does not. Distance is measured in a straight line: an offset of (0.5,
    // 0.5) is about 0.707 and touches, though its parts add up to 1.
    void legDistance_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("on the holes") << QPointF(0, 0) << QStringList{"r:a-bb:A1", "r:b-bb:A6"};
        QTest::newRow("0.75 away") << QPointF(0.75, 0) << QStringList{"r:a-bb:A1", "r:b-bb:A6"};
        QTest::newRow("0.76 away") << QPointF(0.76, 0) << QStringList{};
        QTest::newRow("diagonal 0.5,0.5") << QPointF(20.5, 10.5) << QStringList{"r:a-bb:B3", "r:b-bb:B8"};
    }

    void legDistance()
    {
        QFETCH(QPointF, at);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(physicalContactPairs(boardAndResistor(at), kContactTolerance)), expected);
    }

    void cellCornerAndOverlappingBoards()
    {
        // Holes on cell corners (75 / 0.75 = 100): legs in the neighbouring cells still find them.
        CircuitDocument d = document();
        // Each leg is 0.4 off in x and y, about 0.57 from its hole. In y, 74.6 / 0.75 is 99.5, so
        // the legs fall in cell 99 and the holes in cell 100.
        d.components = {part("bb", "breadboard-half", {75, 75}), part("r", "resistor", {74.6, 74.6})};
        QCOMPARE(texts(physicalContactPairs(d, kContactTolerance)), QStringList({"r:a-bb:A1", "r:b-bb:A6"}));
        // A second board on the same spot doubles the contacts: two legs times two boards is 4.
        // The boards' own holes, though they coincide, make no pairs with each other.
        d.components.insert(1, part("bb2", "breadboard-half", {75, 75}));
        QCOMPARE(physicalContactPairs(d, kContactTolerance).size(), 4);
    }

    void rotatedBoardTurnsItsHoles()
    {
        // Both parts turn about their own position, here the origin, so equal rotations keep leg b
        // on A6.
        QCOMPARE(texts(physicalContactPairs(boardAndResistor({0, 0}, 90, 90), kContactTolerance)),
                 QStringList({"r:a-bb:A1", "r:b-bb:A6"}));
        // With only the board turned, A1 stays at the pivot under leg a, while A6 leaves (50, 0)
        // and leg b touches nothing.
        QCOMPARE(texts(physicalContactPairs(boardAndResistor({0, 0}, 0, 90), kContactTolerance)),
                 QStringList({"r:a-bb:A1"}));
    }

    // Board and resistor share a position, so their legs would match if distance alone decided.
    // Positions this large or infinite must yield an empty list.
    void farAwayPartsMakeNoContacts()
    {
        CircuitDocument d = document();
        d.components = {part("bb", "breadboard-half", {1e9, 0}), part("r", "resistor", {1e9, 0})};
        QVERIFY(physicalContactPairs(d, kContactTolerance).isEmpty());
        d.components = {part("bb", "breadboard-half", {qInf(), 0}), part("r", "resistor", {qInf(), 0})};
        QVERIFY(physicalContactPairs(d, kContactTolerance).isEmpty());
    }

    void contactsFollowInternalJoins()
    {
        CircuitDocument d = boardAndResistor({0, 0});
        // Contacts come last in the connection list, which is why the final two entries are
        // compared.
        const QList<PinConnection> all = circuitConnections(d, true);
        QCOMPARE(texts(all.mid(all.size() - 2)), QStringList({"r:a-bb:A1", "r:b-bb:A6"}));
        // Leg a touches only A1. E1 is reached through the breadboard's internal join, so contacts
        // must take part in the net search like other connections.
        QVERIFY(netPinKeys(d, {"r", "a"}).contains("bb:E1"));
        d.physicalContacts = false;
        QVERIFY(!netPinKeys(d, {"r", "a"}).contains("bb:E1"));
    }

    void plugsIntoBreadboard_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("mounts");
        QTest::addColumn<bool>("plugs");
        QTest::newRow("resistor") << "resistor" << false << true;
        QTest::newRow("led") << "led" << false << true;
        QTest::newRow("logic gate") << "logic-nand" << false << true;
        QTest::newRow("board") << "arduino" << false << false;
        QTest::newRow("breadboard") << "breadboard" << false << false;
        QTest::newRow("mounted model") << "peripheral" << true << true;
        // The mounting flag lets a model such as peripheral plug in, but it does not override
        // unavailable.
        QTest::newRow("unavailable, mounted") << "unavailable" << true << false;
        QTest::newRow("case differs") << "Resistor" << false << false;
    }

    void plugsIntoBreadboard()
    {
        QFETCH(QString, model);
        QFETCH(bool, mounts);
        QFETCH(bool, plugs);
        ComponentDefinition def(QStringLiteral("t"), QStringLiteral("t"), QStringLiteral("t"), model, {}, {});
        def.mountsOnBreadboard = mounts;
        // The qualified name is needed: inside the class, the slot of the same name hides the free
        // function.
        QCOMPARE(studio::arduino::plugsIntoBreadboard(def), plugs);
    }

    void gridCellKey_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("cell");
        QTest::addColumn<QString>("key");
        // Both quotients are rounded down, not towards zero: 25 / 7.25 is 3.4 and gives 3, -3 /
        // 7.25 is -0.4 and gives -1. Truncation would merge the cells on either side of 0.
        QTest::newRow("example") << QPointF(25, -3) << 7.25 << "3,-1";
        QTest::newRow("negative half") << QPointF(-0.5, 0.5) << 1.0 << "-1,0";
        // Both inputs are finite, yet the quotient overflows to infinity. Checking the inputs
        // alone would not be enough to return the empty key.
        QTest::newRow("beyond 2^53") << QPointF(1e300, 0) << 1e-300 << "";
        QTest::newRow("not finite") << QPointF(qInf(), 0) << 1.0 << "";
    }

    void gridCellKey()
    {
        QFETCH(QPointF, point);
        QFETCH(double, cell);
        QFETCH(QString, key);
        QCOMPARE(studio::arduino::gridCellKey(point, cell), key);
    }

    void stepperConnectorsNeedTheirKinds()
    {
        QVERIFY(isStepperMotorDriverPair("stepper-28byj48", "stepper-driver-uln2003"));
        QVERIFY(isStepperMotorDriverPair("stepper-driver-uln2003", "stepper-28byj48"));
        // Order does not matter, but the pair needs one motor and one driver.
        QVERIFY(!isStepperMotorDriverPair("stepper-28byj48", "stepper-28byj48"));
        QList<QPointF> positions;
        QVERIFY(!stepperConnectorPositions(part("m", "resistor"), positions));
        QVERIFY(!stepperConnectorPositions(part("m", "no-such-kind"), positions));
    }

    void snapping_data()
    {
        QTest::addColumn<QString>("mover");
        QTest::addColumn<QPointF>("drop");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("3 units beside") << "r" << QPointF(3, 0) << kSnapTolerance << QPointF(0, 0);
        // Moving to (0, 0) takes 5 units, moving to (10, 0) about 6.7, so the nearer hole wins.
        QTest::newRow("shorter of two") << "r" << QPointF(4, 3) << kSnapTolerance << QPointF(0, 0);
        // Moving 3 units to 250 would leave leg b at 300, past the last column. Moving back 7 to
        // 240 puts the legs on 240 and 290, and seating both outranks the shorter move.
        QTest::newRow("both legs beat shorter") << "r" << QPointF(247, 0) << kSnapTolerance << QPointF(240, 0);
        QTest::newRow("beyond the board") << "r" << QPointF(-500, -500) << kSnapTolerance << QPointF(-500, -500);
        // The same drop snaps under kSnapTolerance, so a tolerance above 8 is refused, not cut
        // down to 8.
        QTest::newRow("tolerance above 8") << "r" << QPointF(3, 0) << 9.0 << QPointF(3, 0);
        QTest::newRow("point at 1e9") << "r" << QPointF(1e9, 0) << kSnapTolerance << QPointF(1e9, 0);
        QTest::newRow("missing id") << "x" << QPointF(3, 0) << kSnapTolerance << QPointF(3, 0);
        QTest::newRow("board kind") << "uno" << QPointF(3, 0) << kSnapTolerance << QPointF(3, 0);
        QTest::newRow("breadboard itself") << "bb" << QPointF(3, 2) << kSnapTolerance << QPointF(3, 2);
    }

    void snapping()
    {
        QFETCH(QString, mover);
        QFETCH(QPointF, drop);
        QFETCH(double, tolerance);
        QFETCH(QPointF, expected);
        CircuitDocument d = boardAndResistor({-1000, -1000});
        d.components.append(part("uno", "arduino-uno", {-2000, -2000}));
        // Snapping only computes a position. The comparison with this copy shows that the
        // document, including the part's stored place, is unchanged.
        const CircuitDocument before = d;
        QCOMPARE(snapComponentToContacts(d, mover, drop, tolerance), expected);
        QCOMPARE(d, before);
    }

    void snappingNeedsContactsMode()
    {
        CircuitDocument d = boardAndResistor({-1000, -1000});
        d.physicalContacts = false;
        // The same drop snaps to (0, 0) with the mode on; with it off, the drop point comes back
        // as given.
        QCOMPARE(snapComponentToContacts(d, "r", {3, 0}, kSnapTolerance), QPointF(3, 0));
    }
};

QTEST_GUILESS_MAIN(ContactsTest)
#include "tst_contacts.moc"
