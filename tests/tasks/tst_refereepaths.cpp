// The course and tennis referees judged the way a world judges them (its
// referee snapshot and its caches kept across calls) and the reference way
// (the whole snapshot, nothing kept), side by side on the same seeded random
// runs: the results and the course states must be equal bit for bit after
// every step.

#include "CourseScenes.h"
#include "SeededRuns.h"
#include "TestServices.h"
#include "tasks/CourseReferee.h"
#include "tasks/WorldJudge.h"
#include "world/World.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <memory>

using studio::World;

namespace {

using scenes::courseField;

// Two columns of three balls, with one robot facing each column from its own side. Positions are
// worked out in a unit ten times the scene's and multiplied by 10 on insertion, so the 2.85 here
// matches the radius of 28.5.
QJsonObject tennisScene()
{
    const double yLeft = 200 + 72.5 - 2.85;
    const double yRight = 200 + 27.5 + 2.85;
    // A gap of 10 plus two radii: centres are 15.7 apart, 157 in the scene.
    const double pitch = 10 + 2 * 2.85;
    QJsonArray items;
    // This column ends at yLeft (269.65), giving y = 2382.5, 2539.5 and 2696.5. The right one
    // starts at yRight (230.35), which makes it the same column turned about (4000, 2500).
    for (int k = 0; k < 3; ++k)
        items.append(QJsonObject{
            {"type", "ball"}, {"x", (387.5 - 5.35) * 10}, {"y", (yLeft - (2 - k) * pitch) * 10}, {"radius", 28.5}});
    for (int k = 0; k < 3; ++k)
        items.append(QJsonObject{
            {"type", "ball"}, {"x", (412.5 + 5.35) * 10}, {"y", (yRight + k * pitch) * 10}, {"radius", 28.5}});
    QJsonArray robots;
    for (int i = 0; i < 2; ++i) {
        QJsonObject robot = World::defaultEv3Robot(i);
        robot.insert("x", i == 0 ? 3050 : 4950);
        robot.insert("y", (i == 0 ? yLeft : yRight) * 10);
        robot.insert("angle", i == 0 ? 0 : 180);
        robot.insert("bodyLength", 100);
        robot.insert("bodyWidth", 100);
        robot.insert("sensors", QJsonArray());
        robots.append(robot);
    }
    QJsonObject scene = World::builtInScene("free");
    scene.insert("robots", robots);
    scene.insert("items", items);
    scene.insert("task", QJsonObject{{"kind", "tennis"}});
    return scene;
}

} // namespace

class RefereePaths : public QObject
{
    Q_OBJECT

private slots:
    void sameVerdictsStepByStep_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        // The row name also seeds the random run, so renaming a row changes the moves it tests.
        for (const char *name : {"rally-1", "rescue-1", "rescue-2", "travel-junior-1", "travel-junior-2",
                                 "travel-senior-1", "travel-senior-2"})
            QTest::newRow(name) << courseField(QString::fromLatin1(name));
        QTest::newRow("relay 5.3") << scenes::relayScene(
            {{"line", true}, {"centerline", QJsonArray{QJsonArray{100, 120}, QJsonArray{400, 120}}}});
        QTest::newRow("tennis") << tennisScene();
    }

    // The world is never advanced: poses, flags and time are set by hand, then both ways judge the
    // same moment. Each way carries its own state from step to step, so an early divergence is not
    // hidden by sharing.
    void sameVerdictsStepByStep()
    {
        QFETCH(QJsonObject, scene);
        QVERIFY(!scene.isEmpty());
        World world(studio::testServices());
        QString error;
        QVERIFY2(world.loadScene(scene, &error), qPrintable(error));
        // Made once, outside the loop, because the view is rebuilt at each step and only these
        // caches carry readings from one call to the next.
        const auto caches = studio::makeWorldJudgeCaches();
        const QJsonObject judged = world.scene();

        // Places worth visiting: the zones' centres and the starts.
        const QList<QPointF> places = seeded::placesOf(scene, world);

        QRandomGenerator random(quint32(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        QJsonObject referenceState;
        QJsonObject fastState;
        int restarts = 0;
        for (int step = 0; step < 300; ++step) {
            for (studio::RobotRuntime &r : world.robots) {
                // Of ten draws, 0 to 4 nudge the robot by up to 30 on each axis and 10 degrees, 5
                // and 6 jump to a place, 7 turns the mechanism and steering, and 8 and 9 leave the
                // pose alone.
                const int move = random.bounded(10);
                if (move < 5) {
                    r.position += QPointF(random.bounded(61) - 30, random.bounded(61) - 30);
                    r.angle += random.bounded(21) - 10;
                } else if (move < 7) {
                    r.position = places.at(random.bounded(int(places.size())));
                    r.angle = random.bounded(360);
                } else if (move == 7) {
                    r.mechanismAngle = random.bounded(91);
                    r.steering = random.bounded(41) - 20;
                }
                r.blocked = random.bounded(8) == 0;
            }
            if (random.bounded(40) == 0) {
                world.simulationTime = 0; // the referee starts a new attempt
                ++restarts;
            } else {
                // The 0.0 choice judges twice at the same time, a case that steady stepping would
                // miss.
                world.simulationTime += std::array{0.0, 0.01, 0.1, 0.5}[random.bounded(4)];
            }

            QJsonObject full = world.snapshot();
            // Both snapshots get their time from the same expression, so rounding cannot differ
            // between them.
            full.insert("time", world.simulationTime * 1000);
            const QJsonObject reference = studio::evaluateCourse(judged, full, referenceState);

            studio::WorldJudgeView view(world, *caches);
            studio::RefereeSnapshot light = view.refereeSnapshot();
            light.time = world.simulationTime * 1000;
            const QJsonObject fast = studio::evaluateCourse(view.scene(), light, fastState, view.courseCaches());

            // Two empty results would compare equal and prove nothing.
            QVERIFY(!reference.isEmpty());
            if (!seeded::same(fast, reference) || !seeded::same(fastState, referenceState))
                QFAIL(qPrintable(seeded::difference(step, reference, fast, referenceState, fastState)));
        }
        // Guards the test itself: a seed that never set the time back would leave new attempts
        // untested.
        QVERIFY(restarts > 0);
    }
};

QTEST_GUILESS_MAIN(RefereePaths)
#include "tst_refereepaths.moc"
