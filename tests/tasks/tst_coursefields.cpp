// Every course field of the catalogue judged end to end in a real
// studio::World with the competition rules installed: a robot moved along
// the course by its run-time pose, the world advanced, the judge's verdict
// read from the task result, and every judging call compared with the
// referee's reference way and with the judge reading the snapshot records.
// Also seeded runs of the disciplines' fields and the relay operations of
// the world.

#include "RecordJudgeView.h"
#include "CourseScenes.h"
#include "SeededRuns.h"
#include "TestServices.h"
#include "tasks/CourseReferee.h"
#include "tasks/CompetitionRules.h"
#include "world/World.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <array>
#include <cmath>
#include <memory>

using studio::World;

namespace {

using scenes::courseField;

// Every judging call of a world also steps the course referee the
// reference way (the whole snapshot, nothing kept) from the course state the
// world holds; where the referee judges, its result and state must be the
// world's bit for bit.
std::function<studio::Services::Judge()> withReference(std::function<studio::Services::Judge()> factory)
{
    // The snapshot and a copy of the course state are taken before the wrapped judge runs, because
    // that call moves the world's state on; the referee steps the copy, so both begin at the same
    // point. The time passed is in milliseconds and includes the relay offset: a world clock of 1
    // s with an offset of 42.5 s is given as 43500. The wrapped factory runs once for each judge
    // made here.
    return [factory] {
        return studio::Services::Judge([judge = factory()](World &w) {
            QJsonObject full = w.snapshot();
            full.insert("time", (w.time() + w.relayTimeOffset) * 1000.0);
            QJsonObject referenceState = w.courseState;
            const QJsonObject reference = studio::evaluateCourse(w.scene(), full, referenceState);
            judge(w);
            // Training and rule trees go to other judges.
            const bool refereeJudges = !reference.isEmpty() && !w.scene().value("training").toBool()
                                       && w.scene().value("task").toObject().value("nodes").toArray().isEmpty();
            // An empty reference means that the scene is no course for the referee. The result and
            // the state are both compared, since a wrong state might otherwise show only in a
            // later call.
            if (refereeJudges
                && (!seeded::same(reference, w.taskResult) || !seeded::same(referenceState, w.courseState)))
                QTest::qFail(
                    qPrintable("the world's referee part:\n"
                               + seeded::difference(0, reference, w.taskResult, referenceState, w.courseState)),
                    __FILE__, __LINE__);
        });
    };
}

std::shared_ptr<const studio::TaskJudge> competitionJudge()
{
    auto judge = std::make_shared<studio::TaskJudge>();
    studio::addCompetitionRules(*judge);
    return judge;
}

// The competition judge of a world, every call of which is also judged from
// the world's snapshot records; both must leave the same.
std::function<studio::Services::Judge()> withRecords()
{
    // The rule judge is built once, when withRecords is called, and shared by all judges the
    // factory makes. The caches are made anew for each of them, so no two judges share what they
    // have kept.
    return [judge = competitionJudge()] {
        return studio::Services::Judge([judge, caches = studio::makeWorldJudgeCaches()](World &w) {
            records::judgeBoth(*judge, w, *caches, __FILE__, __LINE__);
        });
    };
}

// One world with helpers that set poses and items by hand and let time pass. Writing a pose or an
// item judges nothing by itself; the verdict in taskResult follows from the next advance, so the
// helpers write first and advance after.
struct Run
{
    studio::Services services = studio::testServices();
    std::unique_ptr<World> world;

    explicit Run(const QJsonObject &scene)
    {
        // The factory has to be in the services before the World is built from them, and the scene
        // is loaded last: a verdict is there right after loading, and it must already go through
        // both comparisons.
        services.judgeFactory = withReference(withRecords());
        world = std::make_unique<World>(services);
        QString error;
        loaded = world->loadScene(scene, &error);
        if (!loaded)
            qWarning() << error;
    }
    bool loaded = false;

    QString status() const { return world->taskResult.value("status").toString(); }
    QString reason() const { return world->taskResult.value("reason").toString(); }
    double variable(const QString &name) const
    {
        return world->taskResult.value("variables").toObject().value(name).toDouble();
    }

    // Puts robot `index` at (x, y) mm and advances the world by dt seconds.
    void at(double x, double y, double dt = 0.1, int index = 0, double angle = NAN)
    {
        // The index is the robot's place in the world's list, not its id: index 1 in the twins
        // runs is the robot that the message calls 2.
        studio::RobotRuntime &r = world->robots[index];
        r.position = QPointF(x, y);
        // NAN stands for no turn, so the robot keeps its present heading. It has to be found with
        // isnan, as NAN is equal to nothing, not even itself.
        if (!std::isnan(angle))
            r.angle = angle;
        world->advance(dt);
    }
    void stand(double seconds, double step = 0.5)
    {
        // The slack of 1e-9 absorbs rounding in the sum: ten additions of 0.1 give slightly less
        // than 1, and without it stand(1, 0.1) would advance an eleventh time. A time that is no
        // multiple of the step is rounded up, so stand(0.3) passes 0.5 s.
        for (double t = 0; t < seconds - 1e-9; t += step)
            world->advance(step);
    }
    // Drives robot `index` along the points (mm), `step` mm apart; with
    // `jump`, the last sample before a point lies exactly `jump` mm before it.
    // `carry` names an item kept on the robot's position.
    void drive(const QList<QPointF> &points, double step = 100, int index = 0, double jump = 0,
               const QString &carry = {})
    {
        // Neighbouring points must differ, since the samples are divided by the leg's length. A
        // corner is judged twice, as the end of one leg and as the start of the next, and the
        // second call finds the robot at the same place; the rally runs have to allow for this.
        for (int k = 1; k < points.size(); ++k) {
            const QPointF a = points.at(k - 1);
            const QPointF b = points.at(k);
            const double length = QLineF(a, b).length();
            const double heading = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / M_PI;
            QList<double> samples;
            // With length 1000, step 100 and jump 310 the loop gives 0 to 600, as 700 would be
            // nearer to the end than 310; then 690 and 1000 follow, and the robot covers the last
            // 310 mm in one call. A leg no longer than the jump has just its end as a sample.
            for (double s = 0; s < length && (jump <= 0 || length - s > jump); s += step)
                samples.append(s);
            if (jump > 0 && length > jump)
                samples.append(length - jump);
            samples.append(length);
            for (double s : samples) {
                const QPointF p = a + (b - a) * (s / length);
                if (!carry.isEmpty())
                    putItem(carry, p.x(), p.y());
                at(p.x(), p.y(), 0.1, index, heading);
            }
        }
    }
    // The runtime state holds the index of its item in the scene, so the id is looked up there.
    // The pointer leads into the world's own list: write through it at once and do not keep it
    // across a reload. Null when no item has the id.
    studio::CourseItemState *item(const QString &id)
    {
        const QJsonArray items = world->scene().value("items").toArray();
        for (studio::CourseItemState &state : world->items)
            if (items.at(state.index).toObject().value("id").toString() == id)
                return &state;
        return nullptr;
    }
    void putItem(const QString &id, double x, double y)
    {
        studio::CourseItemState *state = item(id);
        QVERIFY2(state, qPrintable(id));
        state->position = QPointF(x, y);
        state->velocity = QPointF();
    }
};

// Course rules give points in centimetres, the world works in millimetres: [120, 50] becomes
// (1200, 500). A third number, such as a stage's radius, is ignored.
QList<QPointF> pointsMm(const QJsonArray &cm)
{
    QList<QPointF> points;
    for (const QJsonValue &value : cm)
        points.append(QPointF(value.toArray().at(0).toDouble() * 10, value.toArray().at(1).toDouble() * 10));
    return points;
}

// Cells are numbered row by row, six to a row, with a side of 1000 mm and the centre of cell 0 at
// (1500, 1500). Cell 8 is in column 2 of row 1, so its centre is (3500, 2500).
QPointF cellCentre(int cell)
{
    return QPointF(1500 + (cell % 6) * 1000, 1500 + (cell / 6) * 1000);
}

// The disciplines report their end in these words, while the rally, rescue and travel courses use
// success, failed and incomplete; a check for failure over all fields has to know both.
const QString kDone = QStringLiteral("Задание выполнено");
const QString kFailed = QStringLiteral("Попытка завершена");

} // namespace

// Many tests drive a first world to a good end and then build a fresh one for a rule that ends or
// penalises the attempt, so no state passes from one case to the next.
class TestCourseFields : public QObject
{
    Q_OBJECT

private slots:
    void everyCourseFieldCarriesJudgingData()
    {
        const QDir dir(QStringLiteral(KV_SOURCE_DIR "/resources/fields/courses"));
        const QStringList files = dir.entryList({"*.json"}, QDir::Files);
        // The fixed count makes a missing or added course file fail here; it has to change along
        // with the directory.
        QCOMPARE(files.size(), 22);
        for (const QString &file : files) {
            const QJsonObject field = courseField(file.chopped(5));
            const QJsonObject rules = field.value("courseRules").toObject();
            const QString type = rules.value("type").toString();
            QVERIFY2(field.value("task").toObject().contains("kind") || !type.isEmpty(), qPrintable(file));
            // Type and flag are separate entries of the rules. The checks tie them together, so a
            // field with a travel, rescue or rally type cannot lack the flag that goes with it.
            if (type.startsWith("travel"))
                QVERIFY(rules.value("travel").toBool());
            if (type == "rescue")
                QVERIFY(rules.value("rescue").toBool());
            if (type.startsWith("rally"))
                QVERIFY(rules.value("car").toBool());
            Run run(field);
            QVERIFY2(run.loaded, qPrintable(file));
            QVERIFY2(!run.world->taskResult.isEmpty(), qPrintable(file));
            QVERIFY2(run.world->taskResult.value("automaticSupported").toBool(), qPrintable(file));
        }
    }

    void lineRoute_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << "line-1";
        QTest::newRow("2") << "line-2";
    }
    void lineRoute()
    {
        QFETCH(QString, name);
        const QJsonObject field = courseField(name);
        Run run(field);
        run.drive(pointsMm(field.value("courseRules").toObject().value("centerline").toArray()), 100);
        QCOMPARE(run.status(), kDone);

        Run lost(field);
        // The move takes 0.1 s, so the robot is first judged off the line at 0.1 s, and the next
        // ten half seconds bring its absence to 5.0 s, which is still allowed. The following half
        // second makes it 5.5 s and ends the attempt.
        lost.at(6600, 3200);
        lost.stand(5);
        QVERIFY(lost.status() != kFailed);
        lost.stand(0.5);
        QCOMPARE(lost.reason(), QStringLiteral("Робот полностью потерял линию более чем на 5 секунд."));
    }

    void mazes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("score");
        // The score also tells the two kinds of maze apart in the test body: 29 marks those that
        // must be walked back as well.
        for (const char *name : {"maze-beginner-1", "maze-beginner-2", "maze-beginner-3"})
            QTest::newRow(name) << name << 15;
        for (const char *name : {"maze-return-1", "maze-return-2"})
            QTest::newRow(name) << name << 29;
    }
    void mazes()
    {
        QFETCH(QString, name);
        QFETCH(int, score);
        const QJsonObject field = courseField(name);
        const QJsonArray path = field.value("courseRules").toObject().value("maze").toObject().value("path").toArray();
        Run run(field);
        for (const QJsonValue &cell : path)
            run.at(cellCentre(cell.toInt()).x(), cellCentre(cell.toInt()).y(), 1);
        if (score == 29) {
            QCOMPARE(run.world->taskResult.value("phase").toString(), QStringLiteral("Обратный путь"));
            // The robot already stands in the last cell of the path, so the way back begins one
            // cell before it: a path of five cells goes on with 3, 2, 1 and 0.
            for (qsizetype i = path.size() - 2; i >= 0; --i)
                run.at(cellCentre(path.at(i).toInt()).x(), cellCentre(path.at(i).toInt()).y(), 1);
        }
        QCOMPARE(run.status(), kDone);
        QCOMPARE(run.world->taskResult.value("score").toInt(), score);

        Run parked(field);
        parked.stand(31);
        QCOMPARE(parked.reason(), QStringLiteral("Робот находится в одной ячейке лабиринта более 30 секунд."));
    }

    void parking()
    {
        Run run(courseField("parking-1"));
        run.at(5750, 2500);
        run.stand(2.5);
        QCOMPARE(run.status(), kDone);
    }

    void ringMacro_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << "ring-1";
        QTest::newRow("2") << "ring-2";
        QTest::newRow("3") << "ring-3";
    }
    void ringMacro()
    {
        QFETCH(QString, name);
        const QJsonObject field = courseField(name);
        const QJsonArray white = field.value("courseRules").toObject().value("white").toArray();
        Run run(field);
        double y = 300;
        for (const QJsonValue &id : white) {
            run.putItem(id.toString(), 500, y);
            y += 300;
        }
        run.world->advance(0.1);
        QCOMPARE(run.status(), kDone);

        Run out(field);
        out.at(7000, 2500);
        QCOMPARE(out.reason(), QStringLiteral("Робот полностью покинул ринг."));
    }

    void slalom_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << "slalom-1";
        QTest::newRow("2") << "slalom-2";
    }
    void slalom()
    {
        QFETCH(QString, name);
        const QJsonObject field = courseField(name);
        Run run(field);
        run.drive({QPointF(1000, 2500), QPointF(7300, 2500)}, 200);
        QCOMPARE(run.status(), kDone);
        QCOMPARE(run.world->taskResult.value("penalties").toInt(), 0);

        Run knocked(field);
        // pin3 ends at y = 2100 in slalom-1 and at 2900 in slalom-2. It is moved before the drive,
        // and the whole pass with its many calls must count it once, not once per call.
        knocked.putItem("pin3", 4000, 2500 + (name == "slalom-1" ? -400 : 400));
        knocked.drive({QPointF(1000, 2500), QPointF(7300, 2500)}, 200);
        QCOMPARE(knocked.world->taskResult.value("penalties").toInt(), 1);
    }

    void twins_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << "twins-1";
        QTest::newRow("2") << "twins-2";
    }
    void twins()
    {
        QFETCH(QString, name);
        const QJsonObject field = courseField(name);
        Run run(field);
        run.at(3500, 1500, 0.1, 0);
        run.at(3500, 3500, 0.1, 1);
        if (name == "twins-2")
            run.putItem("can1", 4000, 1800);
        run.at(7000, 1500, 0.1, 0);
        run.at(7000, 3500, 0.1, 1);
        run.stand(2.5);
        QCOMPARE(run.status(), kDone);

        Run wrong(field);
        wrong.at(3500, 3500, 0.1, 1);
        wrong.at(7000, 1500, 0.1, 1);
        QCOMPARE(wrong.reason(), QStringLiteral("Робот 2 выбрал неверный финиш."));
    }

    void rally()
    {
        const QJsonObject field = courseField("rally-1");
        const QList<QPointF> lap{QPointF(1200, 2500), QPointF(1250, 1400), QPointF(3000, 1400)};
        const QList<QPointF> rest{QPointF(3000, 1400), QPointF(4000, 1400), QPointF(6750, 1400), QPointF(6750, 2500),
                                  QPointF(6750, 3600), QPointF(4000, 3600), QPointF(1250, 3600), QPointF(1000, 2500)};
        Run run(field);
        run.drive(lap, 150);
        run.stand(0.5, 0.1);
        QCOMPARE(run.world->taskResult.value("messages").toArray().last().toObject().value("text").toString(),
                 QStringLiteral("Остановка на стоп-линии."));
        run.drive(rest, 150);
        QCOMPARE(run.world->taskResult.value("status").toString(), QStringLiteral("success"));
        QCOMPARE(run.reason(), QStringLiteral("Круг завершён. Штрафы включены во время."));
        QCOMPARE(run.variable("Штраф, с"), 0.0);

        Run rushed(field);
        rushed.drive(lap, 150);
        // The second stretch starts 150 mm further on instead of at (3000, 1400). Driving from the
        // shared point would judge the robot there twice, and a repeated pose counts as a halt;
        // this way the calls around the stop line find it moved each time, and the penalty of 20 s
        // is due.
        rushed.drive(QList<QPointF>{QPointF(3150, 1400)} + rest.mid(1), 150);
        QCOMPARE(rushed.variable("Штраф, с"), 20.0);

        Run idle(field);
        idle.stand(10.5);
        QCOMPARE(idle.reason(), QStringLiteral("Робот не перемещается более 10 секунд."));
    }

    void rescue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << "rescue-1";
        QTest::newRow("2") << "rescue-2";
    }
    void rescue()
    {
        QFETCH(QString, name);
        const QJsonObject field = courseField(name);
        Run run(field);
        QList<QPointF> tiles;
        for (int k = 0; k < 5; ++k)
            tiles.append(QPointF(2000, 3500 - 300 * k));
        run.drive(tiles, 300);
        run.at(2000, 2300);
        run.putItem("victim1", 1750, 1250);
        run.putItem("victim2", 1900, 1250);
        run.at(2000, 2300);
        run.putItem("victim3", 6250, 1250);
        run.at(2000, 2300);
        QCOMPARE(run.variable("Эвакуировано"), 3.0);
        run.at(6150, 3550);
        run.stand(5.5);
        QCOMPARE(run.world->taskResult.value("status").toString(), QStringLiteral("success"));
        // Points of the line and the exit are shown apart from the score: 125 multiplied by 1.4
        // for each of the three victims is 125 × 2.744 = 343.
        QCOMPARE(run.variable("Очки линии и выхода"), 125.0);
        QCOMPARE(run.world->taskResult.value("score").toDouble(), 343.0);

        Run late(field);
        while (late.world->time() < 300.5)
            late.world->advance(1.0);
        QCOMPARE(late.world->taskResult.value("status").toString(), QStringLiteral("incomplete"));
        QCOMPARE(late.reason(), QStringLiteral("Время попытки истекло. Сохранён частичный результат."));
    }

    void travel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("junior 1") << "travel-junior-1";
        QTest::newRow("junior 2") << "travel-junior-2";
        QTest::newRow("senior 1") << "travel-senior-1";
        QTest::newRow("senior 2") << "travel-senior-2";
    }
    void travel()
    {
        QFETCH(QString, name);
        const QJsonObject field = courseField(name);
        const QJsonObject rules = field.value("courseRules").toObject();
        const QList<QPointF> stages = pointsMm(rules.value("stages").toArray());
        // The line is put together from the scene's line items: the first gives its start and each
        // one its end, so seven items make eight points. This holds as long as the items stand in
        // the order of the way and each begins where the last ended.
        const QList<QPointF> line = [&] {
            QList<QPointF> points;
            for (const QJsonValue &value : field.value("items").toArray()) {
                const QJsonObject item = value.toObject();
                if (item.value("type") != "line")
                    continue;
                if (points.isEmpty())
                    points.append(QPointF(item.value("x").toDouble(), item.value("y").toDouble()));
                points.append(QPointF(item.value("x2").toDouble(), item.value("y2").toDouble()));
            }
            return points;
        }();
        // Legs: start → stage 0 → … → stage 3, each stage on a segment of the line.
        const QList<QList<QPointF>> legs{{line[0], line[1], stages[0]},
                                         {stages[0], line[2], line[3], stages[1]},
                                         {stages[1], line[4], line[5], stages[2]},
                                         {stages[2], line[6], stages[3]}};
        Run run(field);
        // The jump of 310 mm applies at every point of a leg, corners included: between 310 mm
        // before a point and the point itself the robot is not judged.
        for (const QList<QPointF> &leg : legs)
            run.drive(leg, 100, 0, 310);
        QCOMPARE(run.variable("Баллы"), 160.0);
        if (!rules.value("return").toBool()) {
            run.drive({stages[3], line[7]}, 100);
            run.stand(0.5, 0.1);
            QCOMPARE(run.reason(), QStringLiteral("Большое путешествие завершено."));
        } else {
            QVERIFY(run.world->courseState.value("returning").toBool());
            const QPointF home = line[0];
            // The way home takes the same points in reverse. The cargo is put on the robot's
            // position before each sample, so it reaches the start together with the robot, which
            // the end of the return asks for.
            const QList<QList<QPointF>> back{{stages[3], line[6], stages[2]},
                                             {stages[2], line[5], line[4], stages[1]},
                                             {stages[1], line[3], line[2], stages[0]},
                                             {stages[0], line[1], home}};
            for (const QList<QPointF> &leg : back)
                run.drive(leg, 100, 0, 310, "cargo");
            QVERIFY(run.world->courseState.value("done").toObject().value("shortest-return").toBool());
            QCOMPARE(run.reason(), QStringLiteral("Центральная кегля доставлена на старт."));
        }
        QCOMPARE(run.world->taskResult.value("status").toString(), QStringLiteral("success"));

        Run off(field);
        off.at(line[0].x() + 300, line[0].y() + 400);
        QCOMPARE(off.reason(), QStringLiteral("Сход с линии вне зоны объезда."));
    }

    void travelSeniorWithoutTheCargo()
    {
        const QJsonObject field = courseField("travel-senior-1");
        const QJsonObject rules = field.value("courseRules").toObject();
        const QList<QPointF> stages = pointsMm(rules.value("stages").toArray());
        Run run(field);
        // A stage of 4 means that all four are done, so the return can be tested without driving
        // the way out. The cargo is not touched, and home is therefore reached without it.
        run.world->courseState.insert("stage", 4);
        // Jump the chain: the state is the referee's, the robot goes home by the stages.
        for (const QPointF &p : {stages[2], stages[1], stages[0], QPointF(800, 4200)})
            run.at(p.x(), p.y());
        QCOMPARE(run.reason(), QStringLiteral("Робот вернулся без центральной кегли."));
    }

    // Seeded runs over the fields of the disciplines: the robots jump to the
    // zones, cans and starts or creep, turn, drive and work their mechanism,
    // the cans move in some stretches, the attempt starts afresh now and
    // then. Every call is judged both ways (judgeBoth).
    void seededDisciplineRuns_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"line-1", "line-2", "maze-beginner-1", "maze-beginner-2", "maze-beginner-3", "maze-return-1",
              "maze-return-2", "ring-1", "ring-2", "ring-3", "slalom-1", "slalom-2", "twins-1", "twins-2"})
            for (const char *seed : {"a", "b", "c"})
                QTest::addRow("%s %s", name, seed) << name;
    }
    void seededDisciplineRuns()
    {
        QFETCH(QString, name);
        const QJsonObject field = courseField(name);
        QVERIFY(studio::TaskJudge::isDisciplineKind(field.value("task").toObject().value("kind").toString()));
        // This world keeps the plain test services and is not advanced: poses and clock are
        // written by hand and judgeBoth is called directly, so nothing but the written values
        // changes between the calls.
        World world(studio::testServices());
        QString error;
        QVERIFY2(world.loadScene(field, &error), qPrintable(error));
        const auto judge = competitionJudge();
        const auto caches = studio::makeWorldJudgeCaches();
        QList<QPointF> places = seeded::placesOf(world.scene(), world);
        const QJsonObject rules = field.value("courseRules").toObject();
        places += pointsMm(rules.value("route").toArray());
        places += pointsMm(rules.value("centerline").toArray());
        // The ring's border and the middles of the zones' edges, where the
        // inside and touching tests turn.
        const QJsonObject ring = rules.value("ring").toObject();
        // Eight points on the rim, 45 degrees apart and turned from centimetres into millimetres.
        // For k = 2 that is the centre shifted by one radius along y. A field without a ring
        // radius adds none, as the loop does not start.
        for (int k = 0; ring.contains("radius") && k < 8; ++k)
            places.append(QPointF(ring.value("cx").toDouble(), ring.value("cy").toDouble()) * 10
                          + QPointF(std::cos(k * M_PI / 4), std::sin(k * M_PI / 4)) * ring.value("radius").toDouble()
                                * 10);
        for (const QJsonValue &value : world.scene().value("items").toArray()) {
            const QJsonObject item = value.toObject();
            if (item.value("type").toString() != QLatin1String("zone"))
                continue;
            const QRectF box(item.value("x").toDouble(), item.value("y").toDouble(), item.value("width").toDouble(),
                             item.value("height").toDouble());
            places += {QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()),
                       QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom())};
        }

        // The seed comes from the row's tag, such as "ring-1 b", so a failing row can be run again
        // with the same moves. Renaming a row or adding a draw changes its run.
        QRandomGenerator random(quint32(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        QSet<QString> statuses;
        for (int step = 0; step < 300; ++step) {
            for (studio::RobotRuntime &r : world.robots) {
                // Of the ten draws four creep by up to 60 mm and 10 degrees, two jump to a place,
                // one sets the first motor and the mechanism angle, one stops that motor, one lets
                // the second motor coast and one leaves the robot as it is.
                const int move = random.bounded(10);
                if (move < 4) {
                    r.position += QPointF(random.bounded(121) - 60, random.bounded(121) - 60);
                    r.angle += random.bounded(21) - 10;
                } else if (move < 6) {
                    r.position = places.at(random.bounded(int(places.size())));
                    r.angle = random.bounded(360);
                } else if (move == 6) {
                    r.motors[0].power = random.bounded(3) * 40 - 40;
                    r.motors[0].speed = r.motors[0].power * 3;
                    r.mechanismAngle = random.bounded(91);
                } else if (move == 7) {
                    r.motors[0].power = 0;
                    r.motors[0].speed = 0;
                } else if (move == 8) {
                    r.motors[1].speed = random.bounded(2) * 90; // coasting
                }
            }
            // The cans jump to the places in some stretches, creep, and now
            // and then leave the field, where they stay a while: so the
            // runs also reach the ends that ask for cans moved away.
            for (studio::CourseItemState &item : world.items) {
                const int move = random.bounded(40);
                // Jumps happen in the first 20 of each 60 steps. Outside them the same draws fall
                // through to the next branch and shift the can by up to 150 mm instead. From 15
                // upwards, 25 draws of 40, it stays where it is.
                if (move < 3 && step % 60 < 20)
                    item.position = places.at(random.bounded(int(places.size()))) + QPointF(random.bounded(41) - 20, 0);
                else if (move < 6)
                    item.position += QPointF(random.bounded(301) - 150, random.bounded(301) - 150);
                else if (move < 12)
                    item.position += QPointF(random.bounded(41) - 20, random.bounded(41) - 20);
                else if (move < 15)
                    item.position = QPointF(-600 - random.bounded(400), -600 - random.bounded(400));
            }
            // A new attempt every 100 steps and soon after one has ended.
            const bool ended = world.judgeMemory.value("terminated").toBool();
            // The extra draw is made just when the attempt has ended. An ended attempt may so be
            // judged a few times more before the next one begins, and calls after the end are
            // compared too.
            if (step % 100 == 99 || (ended && random.bounded(4) == 0)) {
                // The caches live on across the reload, so anything kept wrongly from the old
                // attempt would show as a difference in the next calls.
                QVERIFY(world.loadScene(field));
            } else {
                world.simulationTime += std::array{0.0, 0.01, 0.1, 0.5, 2.0}[random.bounded(5)];
            }
            if (!records::judgeBoth(*judge, world, *caches, __FILE__, __LINE__))
                QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
            statuses.insert(world.taskResult.value("status").toString());
        }
        // The runs leave the running state, not only stay in it.
        QVERIFY2(statuses.size() > 1, qPrintable(QStringList(statuses.begin(), statuses.end()).join(' ')));
    }

    // A start pose set the way the field view sets it after a drag
    // (World::placeRobot) and a reset: the attempt starts there, is judged
    // and goes on as the robot drives off.
    void placedStartsAreJudged_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList files = QDir(QStringLiteral(KV_SOURCE_DIR "/resources/fields/courses")).entryList({"*.json"});
        for (const QString &file : files)
            QTest::newRow(qPrintable(file.chopped(5))) << file.chopped(5);
    }
    void placedStartsAreJudged()
    {
        QFETCH(QString, name);
        Run run(courseField(name));
        QVERIFY(run.loaded);
        QList<QPointF> placed;
        for (const studio::RobotRuntime &r : run.world->robots) {
            placed.append(r.position + QPointF(10, -10));
            const int id = r.robot.value("id").toInt();
            QVERIFY(run.world->placeRobot(id, placed.last(), r.angle + 2));
        }
        run.world->reset();
        for (qsizetype i = 0; i < placed.size(); ++i)
            QCOMPARE(run.world->robots.at(i).position, placed.at(i));
        run.world->advance(0.1);
        QVERIFY2(run.status() != kFailed && run.status() != QLatin1String("failed"), qPrintable(run.reason()));
        QVERIFY(run.world->taskResult.value("automaticSupported").toBool());
        const QPointF ahead = placed.first()
                              + QPointF(std::cos(run.world->robots.first().angle * M_PI / 180),
                                        std::sin(run.world->robots.first().angle * M_PI / 180))
                                    * 40;
        run.at(ahead.x(), ahead.y());
        QVERIFY2(run.status() != kFailed && run.status() != QLatin1String("failed"), qPrintable(run.reason()));
    }

    void placedRelayStartOutsideTheTransferZone()
    {
        Run run(scenes::relayScene());
        // Robot 2 is set down at y = 1900, outside the transfer zone. The placing itself is
        // accepted; it is the start check after the reset that refuses the pose.
        QVERIFY(run.world->placeRobot(2, QPointF(2500, 1900), 0));
        run.world->reset();
        run.world->advance(0.1);
        QCOMPARE(run.world->taskResult.value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(run.reason(), QStringLiteral("Оба робота должны стоять целиком внутри зоны передачи, вдоль линии."));
    }

    // ---- Relay operations of the world ------------------------------------

    void relayOperatorStopAndRestart()
    {
        Run run(scenes::relayScene());
        QVERIFY(run.loaded);
        QCOMPARE(run.status(), QStringLiteral("running"));
        run.stand(2);
        QCOMPARE(run.world->taskResult.value("time").toDouble(), 0.0);
        run.item("baton")->heldBy = 1;
        run.at(1500, 1200);
        run.at(4000, 1200); // leaves the band: the relay clock starts
        const double start = run.world->courseState.value("relayStart").toDouble();
        run.item("baton")->heldBy = -1;
        run.putItem("baton", 6000, 3000);
        run.world->advance(0.1);
        QVERIFY(run.world->restartRequired());
        QCOMPARE(run.variable("Сходы"), 1.0);
        // The last step is cut to what is left, so the clock stops at 42.5 s and the offset can be
        // compared with that number.
        while (run.world->time() + 1e-9 < 42.5)
            run.world->advance(std::min(1.0, 42.5 - run.world->time()));
        run.world->restartRelay();
        // The offset takes over the time of the run so far, and relayStart is kept in the course
        // state. The relay time therefore goes on over the restart: 42.5 - start now, 43.5 - start
        // one second later.
        QCOMPARE(run.world->relayTimeOffset, 42.5);
        QVERIFY(!run.world->restartRequired());
        QCOMPARE(run.variable("Сходы"), 1.0);
        QCOMPARE(run.world->taskResult.value("score").toDouble(), -1.0);
        QCOMPARE(run.world->courseState.value("relayStart").toDouble(), start);
        QCOMPARE(run.world->taskResult.value("time").toDouble(), 42.5 - start);
        run.world->advance(1);
        QCOMPARE(run.world->taskResult.value("time").toDouble(), 43.5 - start);

        QVERIFY(run.world->stopRelayByOperator());
        QCOMPARE(run.status(), QStringLiteral("incomplete"));
        QCOMPARE(run.variable("Результат, с"), 180.0);
        QVERIFY(run.world->relayFinished());
        QVERIFY(!run.world->stopRelayByOperator());
    }
};

QTEST_GUILESS_MAIN(TestCourseFields)
#include "tst_coursefields.moc"
