// The tennis match referee through evaluateCourse: preparation, goals and
// outs, penalties, violations, the end of the set and the winner.

#include "RefereeTwins.h"
#include "tasks/CourseReferee.h"

#include <QtTest>

using namespace studio;
using namespace studio::course::detail;

namespace {

// The default field: x 300, y 200, 200 × 100 cm; balls of 2.85 cm.
const double kYLeft = 200 + 72.5 - 2.85;
// Mirror of kYLeft about the field's middle line y = 250: 269.65 and 230.35 both lie 19.65 cm from
// it, so the two sides start symmetrically.
const double kYRight = 200 + 27.5 + 2.85;
const double kPitch = 10 + 2 * 2.85;

// Takes centimetres and writes millimetres, hence the factor 10. The 100 mm body reaches 5 cm
// either side of the centre, which the robot positions in the tests rely on.
QJsonObject player(double x, double y, double angle, int id, const QString &name)
{
    return QJsonObject{{"id", id},       {"name", name},      {"x", x * 10},     {"y", y * 10},
                       {"angle", angle}, {"bodyLength", 100}, {"bodyWidth", 100}};
}

// Centimetres in, millimetres out, as in player(). Keys of `extra` are inserted last, so they
// replace a default of the same name.
QJsonObject ball(double x, double y, const QJsonObject &extra = {})
{
    QJsonObject b{{"type", "ball"}, {"x", x * 10}, {"y", y * 10}, {"radius", 28.5}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        b.insert(it.key(), it.value());
    return b;
}

// With a 10 cm body, x = 305 covers 300..310 and x = 495 covers 490..500, so each robot's back
// just meets its own end line. Each stands level with one of its balls: index 2 on the left, index
// 3 on the right.
QJsonArray startRobots()
{
    return {player(305, kYLeft, 0, 1, "Лев"), player(495, kYRight, 180, 2, "Пра")};
}

// Indexes 0 to 2 are the left group and 3 to 5 the right one; the tests address balls by them. The
// left centres stand at x = 382.15, so their edge is at 385, 2.5 cm short of the line at 387.5,
// with y = 238.25, 253.95 and 269.65. The right group mirrors them at x = 417.85.
QJsonArray startBalls()
{
    QJsonArray balls;
    for (int k = 0; k < 3; ++k)
        balls.append(ball(387.5 - 2.85 - 2.5, kYLeft - (2 - k) * kPitch));
    for (int k = 0; k < 3; ++k)
        balls.append(ball(412.5 + 2.85 + 2.5, kYRight + k * kPitch));
    return balls;
}

// One match driven step by step. `state` carries the referee's memory from one at() to the next,
// while a test changes `robots` and `balls` in between. Times must grow from call to call, unless
// a restart is wanted.
struct Match
{
    QJsonObject scene{{"task", QJsonObject{{"kind", "tennis"}}}};
    QJsonObject state;
    QJsonArray robots = startRobots();
    QJsonArray balls = startBalls();
    // Every step also goes the way a world's judge takes, which must agree.
    twins::RefereeTwin twin;

    // Judges the current positions at t seconds; the snapshot carries milliseconds. The return
    // value is the result of this step, the lasting memory stays in `state`.
    QJsonObject at(double t)
    {
        const QJsonObject snapshot{{"time", t * 1000}, {"robots", robots}, {"items", balls}};
        return twin.step(scene, snapshot, state, __FILE__, __LINE__);
    }
    // Shifts by centimetres from the current place, so repeated calls add up. QJsonArray::at()
    // hands out a value, so the changed copy has to be put back.
    void moveRobot(int i, double dx, double dy = 0)
    {
        QJsonObject r = robots.at(i).toObject();
        r.insert("x", r.value("x").toDouble() + dx * 10);
        r.insert("y", r.value("y").toDouble() + dy * 10);
        robots.replace(i, r);
    }
    // Builds the ball afresh, so a lastTouch from an earlier placement is lost unless it is passed
    // again.
    void placeBall(int i, double x, double y, const QJsonObject &extra = {}) { balls.replace(i, ball(x, y, extra)); }
    // With no messages the chain of conversions ends in an empty string.
    QString lastMessage() const { return state.value("messages").toArray().last().toObject().value("text").toString(); }
};

} // namespace

class TestTennisReferee : public QObject
{
    Q_OBJECT

private slots:
    void validStartRunsFirstStep()
    {
        Match m;
        const QJsonObject r = m.at(0);
        QCOMPARE(r.value("status").toString(), QStringLiteral("running"));
        QVERIFY(!r.value("finished").toBool());
        QCOMPARE(r.value("limit").toInt(), 60);
        // The size checks here and below pin the number of keys, so a key added to or dropped from
        // the result or the state fails this test until the count is updated.
        QCOMPARE(r.size(), 16);
        QCOMPARE(r.value("tennis").toObject().size(), 12);
        QCOMPARE(r.value("tennis").toObject().value("fieldBalls").toArray(), (QJsonArray{3, 3}));
        QCOMPARE(r.value("variables").toObject().size(), 7);
        QCOMPARE(m.state.size(), 20);
        QCOMPARE(r.value("tennis").toObject().value("names").toArray(), (QJsonArray{"Лев", "Пра"}));
    }

    // `change` picks the deviation from the start layout that preparation() applies; everything
    // else stays valid, so the reason can be compared as a whole.
    void preparation_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("five balls") << 0 << "Подготовка: Нужны шесть теннисных мячей диаметром 5,6–5,8 см.";
        // The extra robot breaks two rules at once: the count, and the start place, since it
        // stands at (400, 250) cm. Both sentences share one prefix. It has no name, so the text
        // calls it by its id.
        QTest::newRow("three robots") << 1
                                      << "Подготовка: Для тенниса назначьте ровно двух роботов. "
                                         "EV3 3: старт у задней границы напротив своего правого мяча.";
        // Only x differs from the start layout: the ball's edge is 4 cm from the line instead of
        // 2.5 cm.
        QTest::newRow("ball 4 cm from the line") << 2 << "Подготовка: Расстановка мячей не соответствует регламенту.";
        // The place is right, but an angle of 5 degrees is already refused.
        QTest::newRow("turned robot") << 3 << "Подготовка: Лев: старт у задней границы напротив своего правого мяча.";
        QTest::newRow("gripper")
            << 4 << "Подготовка: Лев: моторные захваты и пиналки запрещены; разрешены только неподвижные клешни.";
    }
    void preparation()
    {
        QFETCH(int, change);
        QFETCH(QString, reason);
        Match m;
        if (change == 0)
            m.balls.removeLast();
        if (change == 1)
            m.robots.append(QJsonObject{{"id", 3}, {"x", 4000}, {"y", 2500}, {"bodyLength", 100}, {"bodyWidth", 100}});
        if (change == 2)
            m.placeBall(0, 387.5 - 2.85 - 4, kYLeft - 2 * kPitch);
        if (change == 3)
            m.robots.replace(0, player(305, kYLeft, 5, 1, "Лев"));
        if (change == 4) {
            QJsonObject r = m.robots.at(0).toObject();
            r.insert("mechanism", QJsonObject{{"type", "gripper"}});
            m.robots.replace(0, r);
        }
        const QJsonObject r = m.at(0);
        QCOMPARE(r.value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(r.value("reason").toString(), reason);
        // A refused start is "invalid" in the state but "failed" in the result. The two complaints
        // about the third robot still make a single message.
        QCOMPARE(m.state.value("result").toString(), QStringLiteral("invalid"));
        QCOMPARE(m.state.value("messages").toArray().size(), 1);
    }

    void timeIsCappedAndClockBackRestarts()
    {
        Match m;
        m.at(0);
        m.moveRobot(0, 1);
        m.moveRobot(1, -1);
        m.at(3);
        // 290 + 2.85 is short of the end line at 300, so this ball is a goal and leaves one
        // message to be cleared later.
        m.placeBall(0, 290, 240);
        m.at(4);
        QCOMPARE(m.state.value("messages").toArray().size(), 1);
        // The layout is put back before the clock jumps from 4 s to 1 s, because the restarted
        // match needs a valid start. The message of the first run must then be gone.
        m.robots = startRobots();
        m.balls = startBalls();
        m.at(1);
        QCOMPARE(m.state.value("messages").toArray().size(), 0);
        QCOMPARE(m.at(75).value("elapsed").toDouble(), 60.0);
    }

    void ballsLeavingTheField_data()
    {
        QTest::addColumn<QPointF>("before");
        QTest::addColumn<QPointF>("after");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        // 299 + 2.85 = 301.85 still overlaps the field, so the ball stays in play and nothing is
        // recorded.
        QTest::newRow("centre past the end line, edge on the field")
            << QPointF(320, 240) << QPointF(299, 240) << QJsonObject() << ""
            << "";
        // 297 + 2.85 = 299.85 lies wholly beyond the end line at 300, which counts against the
        // side defending it.
        QTest::newRow("goal against side 0")
            << QPointF(320, 240) << QPointF(297, 240) << QJsonObject() << "Мяч 1: гол в ворота Лев."
            << "goal";
        // 196 + 2.85 = 198.85 clears the edge at y = 200. No touch is known, so the half decides,
        // and x = 320 is in the left one.
        QTest::newRow("out over the top from the left half")
            << QPointF(320, 201) << QPointF(320, 196) << QJsonObject() << "Мяч 1: аут у Лев."
            << "out";
        // x = 400 lies between the lines at 387.5 and 412.5, and no touch is known, so the out is
        // charged to neither side.
        QTest::newRow("out from the neutral zone") << QPointF(400, 201) << QPointF(400, 196) << QJsonObject()
                                                   << "Мяч 1: боковой аут, нужен судья — неизвестен последний толчок."
                                                   << "unknown";
        // A known touch outweighs the half: the ball leaves from the left, yet the out goes to the
        // robot with id 2.
        QTest::newRow("last touch by the second robot")
            << QPointF(320, 201) << QPointF(320, 196) << QJsonObject{{"lastTouch", 2}} << "Мяч 1: аут у Пра."
            << "out";
        // lastTouch may also be a text that names the robot by its place. Here it overrides the
        // right half, where x = 450 lies.
        QTest::newRow("last touch by place")
            << QPointF(450, 201) << QPointF(450, 196) << QJsonObject{{"lastTouch", "robot1"}} << "Мяч 1: аут у Лев."
            << "out";
    }
    // The ball is judged at `before` and then at `after`, so each row tests a change between two
    // steps. The robots never move, which is harmless here because the no-motion rule strikes only
    // at 5 s.
    void ballsLeavingTheField()
    {
        QFETCH(QPointF, before);
        QFETCH(QPointF, after);
        QFETCH(QJsonObject, extra);
        QFETCH(QString, message);
        QFETCH(QString, kind);
        Match m;
        m.at(0);
        m.placeBall(0, before.x(), before.y());
        m.at(1);
        m.placeBall(0, after.x(), after.y(), extra);
        const QJsonObject r = m.at(2);
        const QJsonObject scored = m.state.value("scored").toObject();
        // `scored` is keyed by ball index as text. For the row that stays in play the missing
        // entry reads as an empty string, equal to its expected kind.
        QCOMPARE(scored.value("0").toObject().value("kind").toString(), kind);
        if (!message.isEmpty()) {
            QCOMPARE(m.lastMessage(), message);
            // Props are numbered from one, so ball index 0 is "prop1".
            QCOMPARE(r.value("inactiveProps").toArray(), (QJsonArray{"prop1"}));
        }
    }

    // The penalty counts entries onto the line, not the time spent there or the number of steps.
    void penaltyPerEntryOntoTheLine()
    {
        Match m;
        m.at(0);
        m.moveRobot(0, 100); // box 400..410 touches the right line
        m.moveRobot(1, -1);
        m.at(1);
        QCOMPARE(m.lastMessage(), QStringLiteral("Лев: наезд на чужую ограничительную линию, 1 штрафной мяч."));
        // The robot has stood on the line since 1 s, and the count must remain 1.
        m.at(3);
        QCOMPARE(m.state.value("penalties").toArray(), (QJsonArray{1, 0}));
        m.moveRobot(0, -10);
        // This step lets the referee see the robot at 390..400, off the line. Without it the robot
        // would be on the line in both neighbouring steps and its return would not be a new entry.
        m.at(3.5);
        m.moveRobot(0, 10);
        m.at(4);
        QCOMPARE(m.state.value("penalties").toArray(), (QJsonArray{2, 0}));
        QCOMPARE(m.at(4.5).value("variables").toObject().value("Слева: штрафы").toDouble(), 2.0);
    }

    // The winner is the index of a side, 0 or 1, or null for nobody, so null and 0 must be kept
    // apart.
    void violations_data()
    {
        QTest::addColumn<double>("move0");
        QTest::addColumn<double>("move1");
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QJsonValue>("winner");
        QTest::addColumn<QString>("reason");
        // 305 + 120 = 425, so the box covers 420..430, past the line at 412.5. The breach is
        // judged at once, and the other side wins.
        QTest::newRow("left robot wholly in the opponent's half")
            << 120.0 << -1.0 << 1.0 << "forfeit" << QJsonValue(1) << "Поражение по нарушению регламента.";
        QTest::newRow("no motion by the right robot")
            << 1.0 << 0.0 << 5.0 << "forfeit" << QJsonValue(0) << "Поражение по нарушению регламента.";
        QTest::newRow("no motion by either")
            << 0.0 << 0.0 << 5.0 << "review" << QJsonValue(QJsonValue::Null) << "Обоюдное нарушение — решение судьи.";
        // The left robot stands at 305 + 90 = 395 from 1 s to 6.5 s, that is 5.5 s, longer than
        // the 5 s allowed.
        QTest::newRow("outside the play zone over 5 s")
            << 90.0 << -1.0 << 6.5 << "forfeit" << QJsonValue(1) << "Поражение по нарушению регламента.";
    }
    void violations()
    {
        QFETCH(double, move0);
        QFETCH(double, move1);
        QFETCH(double, t);
        QFETCH(QString, result);
        QFETCH(QJsonValue, winner);
        QFETCH(QString, reason);
        Match m;
        m.at(0);
        m.moveRobot(0, move0);
        m.moveRobot(1, move1);
        m.at(1);
        // In the first row t is 1 again. A repeated time must not count as the clock going back,
        // or the match would restart from a displaced robot.
        const QJsonObject r = m.at(t);
        QCOMPARE(m.state.value("result").toString(), result);
        QCOMPARE(m.state.value("winner"), winner);
        QCOMPARE(r.value("reason").toString(), reason);
        // A forfeit or a review also ends as "success": the status says that the match was judged,
        // not who won.
        QCOMPARE(r.value("status").toString(), QStringLiteral("success"));
    }

    void winnerRules_data()
    {
        QTest::addColumn<QJsonArray>("goals");
        QTest::addColumn<QJsonArray>("unknown");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QJsonValue>("winner");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("equal scores and goals")
            << QJsonArray{1, 1} << QJsonArray() << "draw" << QJsonValue(QJsonValue::Null)
            << " Равный счёт и число голов — переигровка или решение судьи.";
        QTest::newRow("more goals conceded by side 0")
            << QJsonArray{2, 1} << QJsonArray() << "final" << QJsonValue(1) << "";
        QTest::newRow("disputed out") << QJsonArray{2, 1} << QJsonArray{3} << "review" << QJsonValue(QJsonValue::Null)
                                      << " Требуется решение по спорному ауту.";
    }
    // Calls the referee's own steps directly, so that scores can be set by hand instead of being
    // played out.
    void winnerRules()
    {
        QFETCH(QJsonArray, goals);
        QFETCH(QJsonArray, unknown);
        QFETCH(QString, result);
        QFETCH(QJsonValue, winner);
        QFETCH(QString, suffix);
        QJsonObject scene{{"task", QJsonObject{{"kind", "tennis"}}}};
        QJsonObject snapshot{{"time", 10000}, {"robots", startRobots()}, {"items", startBalls()}};
        QJsonObject state;
        // The context works on `state` itself: values inserted below are seen by finishMatch(),
        // and its verdict is read back from the same object.
        MatchContext context = loadMatchContext(scene, snapshot, state);
        startMatch(context);
        // Equal scores: each side's burden raised by the other's goals.
        state.insert("goals", goals);
        // For goals 2 and 1 the penalties become 1 and 2, so both sums are 3 and only the number
        // of goals can decide.
        state.insert("penalties", QJsonArray{goals.at(1), goals.at(0)});
        state.insert("unknown", unknown);
        // "final" is only the proposed result: the rows expect it to turn into "draw" or "review",
        // with the explanation appended to the reason.
        finishMatch(context, "Конец.", "final", QJsonValue(QJsonValue::Null));
        QCOMPARE(state.value("result").toString(), result);
        QCOMPARE(state.value("winner"), winner);
        QCOMPARE(state.value("reason").toString(), QStringLiteral("Конец.") + suffix);
    }

    void lastBallScoredEndsTheSet()
    {
        Match m;
        m.at(0);
        m.moveRobot(0, 1);
        m.moveRobot(1, -1);
        // Four balls go beyond the left end line and two beyond the right one, all within a single
        // step: 292.85 is short of 300, and 507.15 is past 500.
        for (int i = 0; i < 6; ++i)
            m.placeBall(i, i < 4 ? 290 : 510, 240 + i);
        const QJsonObject r = m.at(1);
        QCOMPARE(r.value("reason").toString(), QStringLiteral("На игровом поле не осталось мячей."));
        QCOMPARE(m.state.value("goals").toArray(), (QJsonArray{4, 2}));
        QCOMPARE(m.state.value("winner"), QJsonValue(1));
        // `goals` counts what a side conceded and `scores` what it earned, so 4 and 2 appear
        // swapped and side 1 wins.
        QCOMPARE(r.value("tennis").toObject().value("scores").toArray(), (QJsonArray{2, 4}));
        QCOMPARE(r.value("inactiveProps").toArray().size(), 6);
    }

    void robotTakenOffDuringTheMatch()
    {
        Match m;
        m.at(0);
        // The rule of exactly two robots makes a start invalid, but once the match is running a
        // missing robot leads to "review".
        m.robots.removeLast();
        const QJsonObject r = m.at(1);
        QCOMPARE(m.state.value("result").toString(), QStringLiteral("review"));
        QCOMPARE(r.value("reason").toString(), QStringLiteral("Робот снят с поля во время матча — решение судьи."));
        QCOMPARE(r.value("tennis").toObject().value("names").toArray().size(), 1);
    }

    void setTimeAndIdle()
    {
        Match m;
        m.at(0);
        m.moveRobot(0, 1);
        m.moveRobot(1, -1);
        m.at(1);
        // The last motion was seen at 1 s, so 16 s is exactly 15 s of rest and still allowed; 16.5
        // s exceeds it.
        QCOMPARE(m.at(16).value("status").toString(), QStringLiteral("running"));
        const QJsonObject idle = m.at(16.5);
        QCOMPARE(idle.value("reason").toString(),
                 QStringLiteral("Оба робота не двигаются более 15 с. Судья может завершить сет."));

        Match timed;
        timed.at(0);
        // Each robot rocks by 1 cm around its start, so motion is seen every second and the idle
        // rule cannot end the set before 60 s.
        for (int t = 1; t <= 60; ++t) {
            timed.moveRobot(0, t % 2 ? 1 : -1);
            timed.moveRobot(1, t % 2 ? -1 : 1);
            timed.at(t);
        }
        // Only the beginning is compared, because a draw appends its own sentence to the reason.
        QVERIFY(timed.state.value("reason").toString().startsWith(QStringLiteral("Закончилось время сета (60 с).")));
        QCOMPARE(timed.state.value("result").toString(), QStringLiteral("draw"));
    }

    // A half is given as a number and the other zones as text, so the column holds QJsonValue.
    void matchZones_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QJsonValue>("zone");
        QTest::newRow("left half") << QPointF(300, 250) << QJsonValue(0);
        // The boundary itself, x = 387.5, already belongs to the neutral zone.
        QTest::newRow("left line start is neutral") << QPointF(387.5, 250) << QJsonValue("neutral");
        QTest::newRow("right half") << QPointF(500, 250) << QJsonValue(1);
        QTest::newRow("above") << QPointF(350, 199) << QJsonValue("out");
        QTest::newRow("beyond the right edge") << QPointF(501, 250) << QJsonValue("out");
    }
    void matchZones()
    {
        QFETCH(QPointF, point);
        QFETCH(QJsonValue, zone);
        QJsonObject scene{
            {"task", QJsonObject{{"kind", "tennis"}, {"tennis", QJsonObject{{"field", QJsonArray{300, 200, 0}}}}}}};
        QJsonObject snapshot;
        QJsonObject state;
        const MatchContext context = loadMatchContext(scene, snapshot, state);
        // The scene gave only the corner, so the 200 × 100 cm size comes from the referee.
        QCOMPARE(context.field, QRectF(300, 200, 200, 100));
        QCOMPARE(matchZone(context, point), zone);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
QTEST_GUILESS_MAIN(TestTennisReferee)
#include "tst_tennisreferee.moc"
