// Distance readings with shared ray origins and skipped far robots against
// the plain ray-by-ray trace: every reading must be the same bit for bit.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>

using namespace studio;

namespace {

// Starts from the default robot, so a robot built here keeps its sensors whether or not a gripper
// is added on port A.
QJsonObject robotAt(int id, double x, double y, double angle, bool gripper)
{
    QJsonObject r = World::defaultEv3Robot(id);
    r.insert("x", x);
    r.insert("y", y);
    r.insert("angle", angle);
    if (gripper)
        r.insert("mechanism", QJsonObject{{"type", "gripper"}, {"port", "A"}});
    return r;
}

// Fills rows of four from left to right. In the cluttered scene robot 5 lands in column 1, row 1,
// at x 350 + 260 = 610 and y 350 + 330 = 680, with angle 37 * 5 + 5 = 190. With gripper set, only
// odd indices get one, so both kinds stand in the same scene.
QJsonArray robotGrid(int count, double x0, double y0, double dx, double dy, bool gripper)
{
    QJsonArray robots;
    for (int i = 0; i < count; ++i)
        robots.append(robotAt(i, x0 + dx * (i % 4), y0 + dy * (i / 4), 37.0 * i + 5, gripper && i % 2));
    return robots;
}

// Mixes straight walls, curved walls, balls and cans with six robots, so one scene takes the trace
// through several kinds of shape.
QJsonObject cluttered()
{
    QJsonObject s = World::builtInScene("free");
    s.insert("realistic", true);
    QJsonArray items{
        QJsonObject{{"type", "wall"}, {"x", 600}, {"y", 200}, {"width", 20}, {"height", 600}},
        QJsonObject{{"type", "wall"}, {"x", 900}, {"y", 700}, {"width", 400}, {"height", 15}},
        QJsonObject{{"type", "curvedWall"}, {"x", 300}, {"y", 1100}, {"x2", 900}, {"y2", 1300}, {"width", 20}},
        QJsonObject{{"type", "curvedWall"}, {"x", 1300}, {"y", 300}, {"x2", 1700}, {"y2", 900}, {"width", 30}},
        QJsonObject{{"type", "ball"}, {"x", 500}, {"y", 500}, {"radius", 25}},
        QJsonObject{{"type", "ball"}, {"x", 1100}, {"y", 400}, {"radius", 40}},
        QJsonObject{{"type", "can"}, {"x", 800}, {"y", 1000}},
        QJsonObject{{"type", "can"}, {"x", 1500}, {"y", 1200}},
    };
    s.insert("items", items);
    s.insert("robots", robotGrid(6, 350, 350, 260, 330, true));
    return s;
}

// Replaces the scene's robots with two rows of four, at y 350 and y 1050, and keeps the rest of
// the built-in scene.
QJsonObject builtIn(const char *name, bool gripper)
{
    QJsonObject s = World::builtInScene(QString::fromLatin1(name));
    s.insert("robots", robotGrid(8, 300, 350, 250, 700, gripper));
    return s;
}

// Compares bit patterns rather than values: 0.0 and -0.0 count as different, and two NaNs with the
// same bits count as equal, neither of which holds with ==.
bool same(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool sameHit(const BeamHit &a, const BeamHit &b)
{
    return a.hit == b.hit && same(a.distance, b.distance) && same(a.incidence, b.incidence) && a.color == b.color;
}

// Returns the first ultrasonic sensor in the robot's description, or null if it has none. The
// pointer refers to the element itself, so it must not be kept across a change that could rebuild
// the description.
const SensorDesc *sonarOf(const World &world, const RobotRuntime &r)
{
    for (const SensorDesc &s : world.descOf(r).sensors)
        if (s.type == QLatin1String("ultrasonic"))
            return &s;
    return nullptr;
}

// A sonar robot facing a wall across the field, a second robot and a can
// beside the beam, as the kept-beam cases change them.
QJsonObject sonarLane()
{
    QJsonObject s = World::builtInScene("free");
    s.insert("realistic", true);
    s.insert("items",
             QJsonArray{
                 QJsonObject{{"type", "wall"}, {"x", 1400}, {"y", 600}, {"width", 20}, {"height", 800}},
                 QJsonObject{{"type", "can"}, {"x", 900}, {"y", 1500}},
                 QJsonObject{{"type", "line"}, {"x", 300}, {"y", 300}, {"x2", 900}, {"y2", 300}, {"strokeWidth", 20}},
             });
    // Robot 0 looks along y = 1000 from x 400 towards the wall at x 1400. Robot 1 stands at (700,
    // 300), off that line. The change cases below are worked out from these positions and from the
    // order of the items.
    s.insert("robots", QJsonArray{robotAt(0, 400, 1000, 0, false), robotAt(1, 700, 300, 90, false)});
    return s;
}

// The sonar lane with a second can far from both beams.
QJsonObject twoSonars()
{
    QJsonObject s = sonarLane();
    QJsonArray items = s.value("items").toArray();
    // Appended last so that the wall, the first can and the line keep scene indices 0 to 2, which
    // the edits below rely on.
    items.append(QJsonObject{{"type", "can"}, {"x", 2000}, {"y", 250}});
    s.insert("items", items);
    return s;
}

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus _data. Each run
// builds its own World, so no kept hits or edits carry over from one row to the next.
class SensingEquivalenceTest : public QObject
{
    Q_OBJECT

private slots:
    void readingsMatchThePlainTrace_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        QTest::newRow("line") << builtIn("line", false);
        QTest::newRow("maze") << builtIn("maze", false);
        QTest::newRow("ring with grippers") << builtIn("ring", true);
        QTest::newRow("walls, curved walls, balls, cans") << cluttered();
    }
    void readingsMatchThePlainTrace()
    {
        QFETCH(QJsonObject, scene);
        World world(testServices());
        world.loadScene(scene);
        // The cluttered scene places six robots and the built-in ones eight. The beam checks below
        // also need a robot 1 to exist.
        QVERIFY(world.robots.size() >= 6);
        QVERIFY(sonarOf(world, world.robots[0]));
        const SensorDesc &sonar = *sonarOf(world, world.robots[0]);
        int readings = 0, hits = 0, blocked = 0;
        // Robot 0 sweeps the field, through walls, items and the other robots,
        // so its origin also falls inside obstacles and robot outlines.
        for (double x = 40; x < 2400; x += 83) {
            // The steps give 29 x values and 18 y values, so 522 poses and, with two ranges at
            // each, 1044 readings.
            for (double y = 40; y < 1600; y += 89) {
                RobotRuntime &r = world.robots[0];
                r.position = QPointF(x, y);
                // Spreads headings over -180 to 180 without random numbers, so a failing pose can
                // be repeated. At (40, 40) the sum is 28 + 52 = 80, which gives -100.
                r.angle = std::fmod(x * 0.7 + y * 1.3, 360) - 180;
                // Moves the clock with each pose, since readings in a realistic scene depend on
                // time. Both ranges and both methods at one pose share the same time, as the
                // comparison needs.
                world.simulationTime = 0.013 * readings;
                // Reads the same pose at a short and then a long range, so a result for 700
                // wrongly returned for 2550 would show as a mismatch.
                for (const double range : {700.0, 2550.0}) {
                    const double fast = world.measureDistance(r, sonar, range);
                    const double plain = world.measureDistanceReference(r, sonar, range);
                    QVERIFY2(same(fast, plain), qPrintable(QString("at %1,%2 range %3: %4 vs %5")
                                                               .arg(x)
                                                               .arg(y)
                                                               .arg(range)
                                                               .arg(fast, 0, 'g', 17)
                                                               .arg(plain, 0, 'g', 17)));
                    ++readings;
                    // Counts a reading only if it falls short of the range; one equal to the range
                    // means nothing was met.
                    hits += plain < range;
                }
                for (int k = 0; k < 4; ++k) {
                    // Four beams a quarter turn apart, offset by 7.5 degrees from the robot's
                    // heading. Headings are not wrapped, so values above 180 go into both traces
                    // as they are.
                    const double heading = r.angle + 90 * k + 7.5;
                    // -1 matches no robot index, while 1 leaves robot 1 out of the trace.
                    for (const int ignored : {-1, 1}) {
                        const BeamHit fast = world.traceBeam(r, sonar, ignored, heading, 2550);
                        const BeamHit plain = world.traceBeamReference(r, sonar, ignored, heading, 2550);
                        QVERIFY2(sameHit(fast, plain),
                                 qPrintable(QString("beam at %1,%2 heading %3").arg(x).arg(y).arg(heading)));
                        // A hit at distance 0 is a beam that starts inside an obstacle. Counting
                        // these proves below that the sweep reached that case.
                        blocked += plain.hit && plain.distance == 0;
                    }
                }
            }
        }
        // Every other robot reads too, with robot 0 parked in front of it.
        for (int i = 1; i < world.robots.size(); ++i) {
            const RobotRuntime &other = world.robots[i];
            const SensorDesc &s = *sonarOf(world, other);
            for (int k = 0; k < 12; ++k) {
                // Robot 0 crosses the other robot's view while backing away: k = 0 puts it 15
                // degrees to one side at distance 60, k = 6 straight ahead at 300, and k = 11 12.5
                // degrees to the other side at 500.
                const double a = (other.angle + 2.5 * (k - 6)) * M_PI / 180;
                world.robots[0].position = other.position + QPointF(std::cos(a), std::sin(a)) * (60 + 40 * k);
                // The same pose with another heading and gripper opening
                // must not reuse the outline placed before.
                const double turns[4][2] = {{0, 0}, {40, 0}, {40, 15}, {0, 15}};
                // Each step within the table changes just one of the two values: heading, then
                // mechanism angle, then heading back. An outline reused on a match of only one of
                // them would be caught.
                for (const auto &turn : turns) {
                    world.robots[0].angle = turn[0] + k;
                    world.robots[0].mechanismAngle = turn[1];
                    QVERIFY(
                        same(world.measureDistance(other, s, 2550), world.measureDistanceReference(other, s, 2550)));
                    ++readings;
                }
            }
        }
        // These floors keep the test from passing on empty work. The sweep alone gives 1044
        // readings, so 800 fails only if the loops shrink.
        QVERIFY(readings > 800);
        // Hits are counted in the sweep only, while readings also includes the second loop. With
        // eight robots that is 1044 + 336 = 1380 readings, so more than 345 hits are needed.
        QVERIFY(hits > readings / 4);
        QVERIFY(blocked > 0);
    }

    // A reading kept from before a change must not answer after it: every
    // case reads once, changes the world, and reads again against the plain
    // trace (and, for a scene edit, a fresh load of the edited scene).
    // Another robot's outline as a beam meets it follows its gripper's
    // opening, each read at the same pose as the one before.
    void otherRobotsShapeFollowsItsMechanism_data()
    {
        QTest::addColumn<QList<double>>("angles"); // mechanism angle and lift angle, in turn
        // Read in pairs: openings 0, 35, 70, 35, 0 with the lift at 0. Returning to earlier
        // openings checks that an outline is right on the way back as well.
        QTest::newRow("gripper opens and closes") << QList<double>{0, 0, 35, 0, 70, 0, 35, 0, 0, 0};
        QTest::newRow("gripper closed from wide open") << QList<double>{70, 0, 50, 0, 10, 0, 70, 0};
    }
    void otherRobotsShapeFollowsItsMechanism()
    {
        QFETCH(QList<double>, angles);
        QJsonObject s = World::builtInScene("free");
        // The robots face each other 290 apart, and only robot 0, the one being looked at, has a
        // gripper.
        s.insert("robots", QJsonArray{robotAt(0, 1000, 600, 0, true), robotAt(1, 1290, 600, 180, false)});
        World world(testServices());
        QVERIFY(world.loadScene(s));
        const SensorDesc *sonar = sonarOf(world, world.robots[1]);
        QVERIFY(sonar);
        // Collects the plain distances, so the final check on them does not depend on the fast
        // path.
        QSet<double> seen;
        // The bound k + 1 keeps the second read of each pair inside the list; an odd last value
        // would be skipped.
        for (qsizetype k = 0; k + 1 < angles.size(); k += 2) {
            world.robots[0].mechanismAngle = angles[k];
            world.robots[0].liftAngle = angles[k + 1];
            const double fast = world.measureDistance(world.robots[1], *sonar, 2550);
            const double plain = world.measureDistanceReference(world.robots[1], *sonar, 2550);
            QVERIFY2(same(fast, plain), qPrintable(QString("angles %1, %2: %3 vs %4")
                                                       .arg(angles[k])
                                                       .arg(angles[k + 1])
                                                       .arg(fast, 0, 'g', 17)
                                                       .arg(plain, 0, 'g', 17)));
            seen.insert(plain);
        }
        // Pose and time stay fixed, so more than one distance means the opening really changes
        // what the beam meets. Without this, a stale outline could pass unnoticed.
        QVERIFY(seen.size() > 1);
    }

    // The change numbers must match the switch in the test; 9 has no case of its own and reaches
    // the default, which changes only the time.
    void keptBeamsFollowTheWorld_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("moves"); // the reading must differ from before
        QTest::newRow("robot moved") << 0 << true;
        QTest::newRow("robot turned") << 1 << true;
        QTest::newRow("other robot into the beam") << 2 << true;
        QTest::newRow("can pushed into the beam") << 3 << true;
        QTest::newRow("wall moved") << 4 << true;
        QTest::newRow("wall added") << 5 << true;
        QTest::newRow("wall removed") << 6 << true;
        QTest::newRow("wall colour changed") << 7 << false;
        QTest::newRow("floor line moved") << 8 << false;
        QTest::newRow("time only") << 9 << true;
    }
    void keptBeamsFollowTheWorld()
    {
        QFETCH(int, change);
        QFETCH(bool, moves);
        World world(testServices());
        QVERIFY(world.loadScene(sonarLane()));
        world.simulationTime = 0.25;
        // Looks up the robot and its sensor on every call, so no reference is held across an edit
        // that may replace them.
        const auto reading = [&world] {
            const RobotRuntime &r = world.robots[0];
            return world.measureDistance(r, *sonarOf(world, r), 2550);
        };
        const double before = reading();
        // The wall is about 1000 from robot 0 and the range is 2550, so this confirms that the
        // beam starts out meeting the wall.
        QVERIFY(before < 1100);
        QVERIFY(same(reading(), before));
        bool edited = false;
        FieldEditResult result;
        switch (change) {
        case 0: world.robots[0].position += QPointF(150, 0); break;
        case 1: world.robots[0].angle = 30; break;
        case 2: world.robots[1].position = QPointF(900, 1000); break;
        // Runtime items and scene items are numbered differently: world.items[0] is the can, while
        // index 0 in the edits below is the wall.
        case 3: world.items[0].position = QPointF(900, 1000); break;
        case 4:
            // The point is an offset, so the wall goes from x 1400 to 1100.
            result = world.apply(FieldEdit::moveItem(0, QPointF(-300, 0)));
            edited = true;
            break;
        case 5:
            result = world.apply(FieldEdit::addItem(
                QJsonObject{{"type", "wall"}, {"x", 800}, {"y", 800}, {"width", 20}, {"height", 400}}));
            edited = true;
            break;
        case 6:
            result = world.apply(FieldEdit::removeItem(0));
            edited = true;
            break;
        case 7:
            result = world.apply(FieldEdit::setItemProperty(0, "color", "#ff2020"));
            edited = true;
            break;
        case 8:
            result = world.apply(FieldEdit::moveItem(2, QPointF(0, 900)));
            edited = true;
            break;
        default: world.simulationTime = 0.75; break;
        }
        // Sets the clock back to the time of the first reading, whatever the edit left there, so
        // that any difference comes from the edit alone.
        if (edited) {
            QVERIFY(result.ok);
            world.simulationTime = 0.25;
        }
        const RobotRuntime &r = world.robots[0];
        const double after = reading();
        const double plain = world.measureDistanceReference(r, *sonarOf(world, r), 2550);
        QVERIFY2(same(after, plain), qPrintable(QString("%1 vs %2").arg(after, 0, 'g', 17).arg(plain, 0, 'g', 17)));
        // Checks both ways: a change that should matter must alter the reading, and one that
        // should not must leave every bit alone.
        QCOMPARE(!same(after, before), moves);
        if (edited) {
            // A world loaded from the edited scene has no earlier readings to reuse, so a match
            // shows that the edit left nothing stale behind.
            World fresh(testServices());
            QVERIFY(fresh.loadScene(world.scene()));
            fresh.simulationTime = 0.25;
            const RobotRuntime &f = fresh.robots[0];
            QVERIFY(same(fresh.measureDistance(f, *sonarOf(fresh, f), 2550), after));
        }
    }

    // Each robot keeps its own hits: a change retraces only the robots whose
    // beams it can meet, and every reading after it equals the plain trace.
    void keptBeamsArePerRobot_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("retraced");    // readings traced anew, of the two
        QTest::addColumn<bool>("firstMoves"); // robot 0's reading differs from before
        // Turning robot 1 changes its own beams, so it is traced anew, while robot 0's hits stay
        // valid because that outline lies off its beam.
        QTest::newRow("robot 1 turns clear of robot 0's beam") << 0 << 1 << false;
        QTest::newRow("robot 1 behind robot 0, within range") << 1 << 1 << false;
        QTest::newRow("robot 1 into robot 0's beam") << 2 << 2 << true;
        QTest::newRow("robot 1 turns inside robot 0's beam") << 3 << 2 << true;
        QTest::newRow("far can pushed") << 4 << 0 << false;
        QTest::newRow("far can pushed into robot 0's beam") << 5 << 1 << true;
        QTest::newRow("robot 0 moves back") << 6 << 1 << true;
        // The name does not change the distance, yet both readings are traced again: a changed
        // record counts as a change for the robot itself and for a robot whose beam meets it.
        QTest::newRow("robot 1's record edited inside robot 0's beam") << 7 << 2 << false;
        QTest::newRow("robot 1's record edited clear of the beam") << 8 << 1 << false;
        QTest::newRow("nothing") << 9 << 0 << false;
        QTest::newRow("edit: robot 1 placed clear of the beam") << 10 << 1 << false;
        QTest::newRow("edit: robot 1 placed into the beam") << 11 << 2 << true;
        // Recolouring retraces robot 0, whose beam meets the wall, although its distance stays the
        // same.
        QTest::newRow("edit: wall in robot 0's beam recoloured") << 12 << 1 << false;
        QTest::newRow("edit: wall in robot 0's beam moved") << 13 << 1 << true;
        QTest::newRow("edit: wall moved into robot 1's beam") << 14 << 2 << true;
        QTest::newRow("edit: wall added clear of both beams") << 15 << 0 << false;
    }
    void keptBeamsArePerRobot()
    {
        QFETCH(int, change);
        QFETCH(int, retraced);
        QFETCH(bool, firstMoves);
        World world(testServices());
        QVERIFY(world.loadScene(twoSonars()));
        world.simulationTime = 0.25;
        const auto reading = [&world](int i) {
            const RobotRuntime &r = world.robots[i];
            return world.measureDistance(r, *sonarOf(world, r), 2550);
        };
        // These two cases need robot 1 in the beam from the start, so it is placed before the
        // first readings; otherwise the move itself would count as the change.
        if (change == 3 || change == 7)
            world.robots[1].position = QPointF(1000, 1000);
        const double before[2] = {reading(0), reading(1)};
        // Taken after the first readings, so the traces that fill the kept hits are not counted.
        const std::uint64_t traces = world.beamTraceCount();
        switch (change) {
        case 0: world.robots[1].angle = 120; break;
        case 1: world.robots[1].position = QPointF(100, 1000); break;
        case 2: world.robots[1].position = QPointF(900, 1000); break;
        case 3: world.robots[1].angle = 45; break;
        case 4: world.items[1].position = QPointF(2100, 300); break;
        case 5: world.items[1].position = QPointF(1000, 1000); break;
        case 6: world.robots[0].position -= QPointF(200, 0); break;
        case 7:
        case 8: {
            // Edits a copy and assigns it back, so the robot's record is replaced as a whole while
            // its pose stays the same.
            QJsonObject robot = world.robots[1].robot;
            robot.insert("name", "B");
            world.robots[1].robot = robot;
            break;
        }
        case 10: QVERIFY(world.apply(FieldEdit::setRobotPose(1, QPointF(700, 200), 90)).ok); break;
        case 11: QVERIFY(world.apply(FieldEdit::setRobotPose(1, QPointF(900, 1000), 0)).ok); break;
        case 12: QVERIFY(world.apply(FieldEdit::setItemProperty(0, "color", "#ff2020")).ok); break;
        case 13: QVERIFY(world.apply(FieldEdit::moveItem(0, QPointF(-300, 0))).ok); break;
        // The wall goes from x 1400 to 650, which is both nearer on robot 0's line and close to
        // robot 1's line at x 700, hence two retraces.
        case 14: QVERIFY(world.apply(FieldEdit::moveItem(0, QPointF(-750, 0))).ok); break;
        case 15:
            QVERIFY(world
                        .apply(FieldEdit::addItem(
                            QJsonObject{{"type", "wall"}, {"x", 2000}, {"y", 1600}, {"width", 20}, {"height", 100}}))
                        .ok);
            break;
        default: break;
        }
        world.simulationTime = 0.25;
        const double after[2] = {reading(0), reading(1)};
        // Fails both when a needed retrace is missing and when a reading is traced without need,
        // which equal distances alone would not show.
        QCOMPARE(int(world.beamTraceCount() - traces), retraced);
        for (int i = 0; i < 2; ++i) {
            const RobotRuntime &r = world.robots[i];
            const double plain = world.measureDistanceReference(r, *sonarOf(world, r), 2550);
            QVERIFY2(same(after[i], plain),
                     qPrintable(QString("robot %1: %2 vs %3").arg(i).arg(after[i], 0, 'g', 17).arg(plain, 0, 'g', 17)));
        }
        QCOMPARE(!same(after[0], before[0]), firstMoves);
        // Read again, nothing changed: every reading is kept.
        QVERIFY(same(reading(0), after[0]) && same(reading(1), after[1]));
        // The count is still the same although two plain traces ran in between, so the counter
        // must cover only the traces made by measureDistance here.
        QCOMPARE(int(world.beamTraceCount() - traces), retraced);
    }
};

// Supplies main. The moc file must be included below because the Q_OBJECT class is defined in a
// source file rather than a header.
QTEST_MAIN(SensingEquivalenceTest)
#include "tst_sensingequivalence.moc"
