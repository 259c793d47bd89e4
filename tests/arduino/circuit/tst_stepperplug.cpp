// The 28BYJ-48's plug on the ULN2003 board's socket, with the shipped
// pictures' pins: mating by angle, snapping a dropped motor onto the socket,
// and the board turning the plugged motor without wires.
#include "arduino/circuit/Contacts.h"
#include "CircuitFixture.h"

#include "arduino/circuit/CircuitSolver.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"

#include <QTransform>
#include <QtTest>

#include <cmath>

using namespace studio::arduino;
using namespace circuittest;

namespace {

// Where the motor's origin sits when its plug is on the board's socket.
QPointF matedOffset(double rotation)
{
    // A positive angle turns the y axis towards negative x here, so rotation 0 gives (0, 80) and
    // rotation 90 gives (-80, 0).
    return QTransform().rotate(rotation).map(QPointF(0, 80));
}

// The motor's position follows the board's angle, while motorRotation goes only into the motor's
// own rotation. A row with two different angles therefore tests the angle difference, not a
// shifted origin. The nudge is added last, in document axes: with the board at 0, a nudge of (3,
// 4) puts the motor at (203, 184).
CircuitDocument plugged(double motorRotation, double boardRotation, QPointF nudge = {})
{
    CircuitDocument d = document();
    const QPointF boardAt(200, 100);
    d.components = {part("u", "stepper-driver-uln2003", boardAt, boardRotation),
                    part("m", "stepper-28byj48", boardAt + matedOffset(boardRotation) + nudge, motorRotation)};
    return d;
}

// Sorting makes the result independent of the order in the definition, so expected lists must be
// sorted as well, with COM between C and D. The type must have a definition, since the lookup
// result is dereferenced directly.
QStringList pinNames(const char *type)
{
    QStringList names;
    for (const PinDefinition &p : componentDefinition(QString::fromLatin1(type))->pins)
        names.append(p.name);
    names.sort();
    return names;
}

} // namespace

class StepperPlugTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs this function first and skips the tests if it fails, so the folder is set
        // before any test looks up a pin.
        setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)});
        QVERIFY(hasComponentImage("stepper-28byj48"));
        QVERIFY(hasComponentImage("stepper-driver-uln2003"));
    }

    // The pictures keep the names the models read.
    void shippedPinsKeepTheModelsNames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("28BYJ-48") << "stepper-28byj48" << QStringList{"A", "B", "C", "COM", "D"};
        QTest::newRow("NEMA 17") << "stepper-nema17" << QStringList{"A1", "A2", "B1", "B2"};
        QTest::newRow("ULN2003") << "stepper-driver-uln2003"
                                 << QStringList{"COM", "GND", "IN1",  "IN2",  "IN3",  "IN4",  "IN5",
                                                "IN6", "IN7", "OUT1", "OUT2", "OUT3", "OUT4", "VCC"};
    }

    void shippedPinsKeepTheModelsNames()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, names);
        QCOMPARE(pinNames(type.toLatin1().constData()), names);
    }

    void matingByAngle_data()
    {
        QTest::addColumn<double>("motor");
        QTest::addColumn<double>("board");
        QTest::addColumn<int>("entries");
        QTest::newRow("both at 0") << 0.0 << 0.0 << 5;
        QTest::newRow("motor turned 0.5") << 0.5 << 0.0 << 5;
        QTest::newRow("motor turned -0.5") << -0.5 << 0.0 << 5;
        // Mating is all or nothing: 0.5 degrees still joins all five pins, 0.6 joins none.
        QTest::newRow("motor turned 0.6") << 0.6 << 0.0 << 0;
        QTest::newRow("motor turned 180") << 180.0 << 0.0 << 0;
        // Whole turns must not count: 360.3 is 0.3 off the board, and -270 equals 90.
        QTest::newRow("motor at 360.3") << 360.3 << 0.0 << 5;
        QTest::newRow("both at 90") << 90.0 << 90.0 << 5;
        QTest::newRow("motor at -270, board at 90") << -270.0 << 90.0 << 5;
    }

    void matingByAngle()
    {
        QFETCH(double, motor);
        QFETCH(double, board);
        QFETCH(int, entries);
        const QList<PinConnection> found = stepperConnectorContacts(plugged(motor, board), kContactTolerance);
        QCOMPARE(found.size(), qsizetype(entries));
        if (entries)
            QCOMPARE(texts(found),
                     (QStringList{"m:A-u:OUT1", "m:B-u:OUT2", "m:C-u:OUT3", "m:D-u:OUT4", "m:COM-u:COM"}));
    }

    void droppedMotorSnapsOntoTheSocket_data()
    {
        QTest::addColumn<QPointF>("nudge");
        QTest::addColumn<bool>("snaps");
        QTest::newRow("on the socket") << QPointF(0, 0) << true;
        // The offset is 5 units long and snaps, as does 7; the row with 9 must stay put, so the
        // limit lies between those two.
        QTest::newRow("3 right, 4 low") << QPointF(3, 4) << true;
        QTest::newRow("7 left") << QPointF(-7, 0) << true;
        QTest::newRow("too far") << QPointF(9, 0) << false;
    }

    void droppedMotorSnapsOntoTheSocket()
    {
        QFETCH(QPointF, nudge);
        QFETCH(bool, snaps);
        const CircuitDocument d = plugged(0, 0, nudge);
        const QPointF dropped = d.component("m")->position;
        // Without a socket in reach, the given position must come back unchanged.
        const QPointF at = snapComponentToContacts(d, "m", dropped, kSnapTolerance);
        const QPointF mated = QPointF(200, 100) + matedOffset(0);
        if (snaps)
            QVERIFY2(std::hypot(at.x() - mated.x(), at.y() - mated.y()) < 1e-9,
                     qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        else
            QCOMPARE(at, dropped);
    }

    // Four full steps through the plug alone: only the board's supply and
    // ground are wired.
    void boardTurnsThePluggedMotor()
    {
        CircuitDocument d = plugged(0.3, 0);
        CircuitComponent supply = part("v", "voltage-source");
        supply.parameters = {{"voltage", 5}, {"currentLimit", 1000}};
        d.components << supply << part("g", "ground");
        d.wires = {wire("w1", {"v", "p"}, {"u", "VCC"}), wire("w2", {"v", "n"}, {"g", "gnd"}),
                   wire("w3", {"u", "GND"}, {"g", "gnd"})};
        CircuitSolver solver;
        CircuitSolution s;
        // Each pattern drives two neighbouring inputs. The first one sets the starting position
        // and the next four each advance one step, so five solves make four steps, the last on the
        // starting pattern again.
        for (int bits : {0b0011, 0b0110, 0b1100, 0b1001, 0b0011}) {
            QMap<QString, double> in;
            // Bit k drives IN(k+1): 0b0110 puts 5 on IN2 and IN3, and 0 on IN1 and IN4.
            for (int k = 0; k < 4; ++k)
                in.insert(QStringLiteral("u:IN%1").arg(k + 1), (bits >> k) & 1 ? 5 : 0);
            // The same solver serves all five calls, because the step count has to build up from
            // one call to the next.
            s = solver.solve(d, in, 0.001, {});
            QVERIFY2(s.ok, qPrintable(s.message));
        }
        // The sign counts too: four steps the other way would give -4 and fail.
        QVERIFY(std::fabs(s.values.value("m/stepCount") - 4) < 1e-6);
    }
};

QTEST_MAIN(StepperPlugTest)
#include "tst_stepperplug.moc"
