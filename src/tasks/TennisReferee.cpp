// The tennis match referee: preparation, goals and outs, penalties, clinch,
// idle robots, the end of the set and the winner.

#include "tasks/CourseReferee.h"
#include "world/CollisionGeometry.h"

#include "core/Localization.h"
#include "tasks/TaskEngineContext.h"

#include <algorithm>
#include <cmath>

namespace studio::course::detail {

namespace {

// Serves as both the status and the result of an unfinished match; judgeMatch steps the match only
// while the status equals it.
const QString kRunning = QStringLiteral("running");

// Folds an angle into -π to π, so a difference taken across the ±π seam stays small: -3.14 minus
// 3.14 is -6.28, which becomes about 0.003 instead of nearly a full turn.
double wrapAngle(double angle)
{
    return std::atan2(std::sin(angle), std::cos(angle));
}

double ballRadius(const QJsonObject &ball)
{
    // Items hold the radius in tenths of the field's unit: the default 28.5 becomes 2.85, within
    // the 2.8 to 2.9 that matchEquipmentErrors accepts.
    return numberOr(ball.value(QStringLiteral("radius")), 28.5) / 10;
}

// Element `index` of a state array as a number (0 when missing or null).
double elementNumber(const QJsonArray &array, qsizetype index)
{
    return arrayValueAt(array, index).toDouble();
}

QString robotText(const MatchContext &context, int side, const char *suffix)
{
    // The suffix is the untranslated text and is looked up by itself, so the name stays out of the
    // translation key. It begins with its own colon, as nothing is put between the two.
    return matchPlayerName(context, side) + Localization::tr(suffix);
}

// One robot's shape for a single step. Size checks read the local bounds, line and zone checks the
// box on the field, and the clinch test the exact outline.
struct Placed
{
    QRectF box;
    QPainterPath outline;
    QRectF local;
};

Placed placedOf(const MatchContext &context, const RefereeRobot &robot)
{
    Placed placed;
    placed.outline = context.footprints.placed(robot);
    placed.box = placed.outline.boundingRect();
    placed.local = context.footprints.local(robot).boundingRect();
    return placed;
}

// Pads a copy up to the count and never shortens it. The at and replace calls on sides 0 and 1
// rely on this, since a state array may be absent or too short.
QJsonArray sized(QJsonArray array, qsizetype count, const QJsonValue &fill)
{
    while (array.size() < count)
        array.append(fill);
    return array;
}

} // namespace

namespace {

void readMatchScene(CourseCaches::MatchSetup &setup, const QJsonObject &scene)
{
    setup.scene = scene;
    setup.sceneRead = true;
    setup.tennis = scene.value(QStringLiteral("task")).toObject().value(QStringLiteral("tennis")).toObject();
    setup.field = rectFromArray(setup.tennis.value(QStringLiteral("field")).toArray());
    // Written as a negation so that a NaN width falls back too, not just zero or a negative one.
    if (!(setup.field.width() > 0))
        setup.field = QRectF(300, 200, 200, 100);
}

void readMatchItems(CourseCaches::MatchSetup &setup, const QJsonArray &items)
{
    setup.items = items;
    setup.itemsRead = true;
    setup.balls = QJsonArray();
    setup.points.clear();
    for (const QJsonValue &value : items) {
        const QString type = value.toObject().value(QStringLiteral("type")).toString();
        // Cans are taken in with the balls, so matchEquipmentErrors sees them and refuses the
        // setup. A ball's place in this list is its index everywhere else, including the keys of
        // "scored".
        if (type == QLatin1String("ball") || type == QLatin1String("can")) {
            setup.balls.append(value);
            setup.points.append(coursePoint(value.toObject()));
            setup.radii.append(ballRadius(value.toObject()));
        }
    }
}

} // namespace

MatchContext loadMatchContext(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                              CourseCaches *caches)
{
    return loadMatchContext(scene, RefereeSnapshot::fromJson(snapshot), state, caches);
}

// Gathers what one judging call needs. With caches, the parsed scene and items outlive the call
// and are read again only when the incoming data is not the kept data; without caches they are
// read into a local each time.
MatchContext loadMatchContext(const QJsonObject &scene, const RefereeSnapshot &snapshot, QJsonObject &state,
                              CourseCaches *caches)
{
    MatchContext context{scene, state, {}, {}, {}, {}, 0, 0, 0, 0, 0, FootprintMemo(caches), caches, {}};
    context.robots = snapshot.robots;
    // Milliseconds become seconds, capped at the length of a set: 61200 gives 60, so the
    // end-of-time test in stepMatch still holds and the reported time never passes the limit.
    context.now = std::min(60.0, snapshot.time / 1000);
    const QJsonArray &items = snapshot.items;
    CourseCaches::MatchSetup fresh;
    CourseCaches::MatchSetup *setup = &fresh;
    if (caches) {
        std::optional<CourseCaches::MatchSetup> &kept = caches->matchSetup();
        if (!kept)
            kept = CourseCaches::MatchSetup();
        setup = &*kept;
    }
    // The flag forces the first read, when nothing has been kept that the scene could be compared
    // with.
    if (!setup->sceneRead || !taskengine::sharesData(setup->scene, scene))
        readMatchScene(*setup, scene);
    if (!setup->itemsRead || !taskengine::sharesData(setup->items, items))
        readMatchItems(*setup, items);
    context.tennis = setup->tennis;
    context.field = setup->field;
    context.neutralLeft = context.field.x() + 87.5;
    context.leftLineEnd = context.field.x() + 92.5;
    context.rightLineStart = context.field.x() + 107.5;
    context.neutralRight = context.field.x() + 112.5;
    context.balls = setup->balls;
    // The points travel with the array they were computed from, which is how ballPoint can tell
    // whether they still belong to the current balls.
    context.ballPoints = MatchContext::BallPoints{setup->balls, setup->points, setup->radii};
    return context;
}

QPointF ballPoint(const MatchContext &context, qsizetype index)
{
    MatchContext::BallPoints &memo = context.ballPoints;
    // Rebuilds the points when context.balls has been replaced since they were computed. The radii
    // are only cleared, so ballRadiusAt then takes the radius from the ball itself.
    if (!taskengine::sharesData(memo.balls, context.balls) || memo.points.size() != context.balls.size()) {
        memo.balls = context.balls;
        memo.points.clear();
        memo.radii.clear();
        for (const QJsonValue &ball : std::as_const(context.balls))
            memo.points.append(coursePoint(ball.toObject()));
    }
    // The index must lie within context.balls; it is not checked here.
    return memo.points.at(index);
}

// One judging call: start if needed, advance, stamp the time, report. A finished match is no
// longer stepped, but its result is still built each time.
QJsonObject judgeMatch(MatchContext &context)
{
    // A stored time later than now means the run was rewound, say from 12 to 0, and the match
    // begins afresh.
    if (!context.state.value(QStringLiteral("initialized")).toBool()
        || context.state.value(QStringLiteral("time")).toDouble() > context.now)
        startMatch(context);
    // Read after startMatch on purpose: a setup it refused is already "failed" and must not be
    // stepped, while an accepted one gets its first step in this same call.
    if (context.state.value(QStringLiteral("status")).toString() == kRunning)
        stepMatch(context);
    context.state.insert(QStringLiteral("time"), context.now);
    return matchResult(context);
}

void addMatchMessage(MatchContext &context, const QString &text)
{
    QJsonArray messages = context.state.value(QStringLiteral("messages")).toArray();
    messages.append(QJsonObject{{QStringLiteral("time"), context.now}, {QStringLiteral("text"), text}});
    // Drops the oldest entries, which keeps the state from growing without bound.
    while (messages.size() > 200)
        messages.removeFirst();
    context.state.insert(QStringLiteral("messages"), messages);
}

// Falls back to "EV3 1" for side 0 when the robot has no text name or is not on the field, so
// messages can be worded even then.
QString matchPlayerName(const MatchContext &context, int side)
{
    if (side >= 0 && side < context.robots.size()) {
        const QJsonValue name = context.robots.at(side).description().value(QStringLiteral("name"));
        if (name.isString())
            return name.toString();
    }
    return QStringLiteral("EV3 %1").arg(side + 1);
}

QJsonValue matchZone(const MatchContext &context, const QPointF &point)
{
    const QRectF &f = context.field;
    // Negated so that a NaN height lands in "out" rather than on a half.
    if (!(f.top() <= point.y() && point.y() <= f.top() + f.height()))
        return QStringLiteral("out");
    const double x = point.x();
    if (f.left() <= x && x < context.neutralLeft)
        return 0;
    if (context.neutralRight < x && x <= f.left() + f.width())
        return 1;
    if (context.neutralLeft <= x && x <= context.neutralRight)
        return QStringLiteral("neutral");
    return QStringLiteral("out");
}

// Tells a half from the strings matchZone also gives. Callers need it before toInt, because toInt
// on "out" yields 0 and would pass for the left side.
bool isSideIndex(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double v = std::trunc(value.toDouble());
    return v == 0 || v == 1;
}

// The side must be 0 or 1, as only two entries are ensured before the replace.
void incrementSideCount(MatchContext &context, const QString &key, int side)
{
    QJsonArray counts = sized(context.state.value(key).toArray(), 2, 0);
    counts.replace(side, counts.at(side).toDouble() + 1);
    context.state.insert(key, counts);
}

// Takes the match out of "running" and writes its outcome. Nothing here stops a second call from
// overwriting the first, so stepMatch and judgeStandstill return right after calling it.
void finishMatch(MatchContext &context, const QString &reason, const QString &result, const QJsonValue &winner)
{
    QString closing = reason;
    QString outcome = result;
    QJsonValue side = winner;
    // Only a refused setup is "failed". Forfeits, reviews and draws all count as "success",
    // meaning the match was judged to an end; the result tells them apart.
    context.state.insert(QStringLiteral("status"),
                         result == QLatin1String("invalid") ? QStringLiteral("failed") : QStringLiteral("success"));
    // Only a "final" result gets its winner worked out from the score. A review passed with a null
    // winner keeps it null.
    if (side.isNull() && result == QLatin1String("final"))
        side = decideMatchWinner(context);
    if (result == QLatin1String("final")) {
        // A disputed out takes precedence over a draw. decideMatchWinner gives null in both cases,
        // so testing the winner first would report a draw.
        if (!context.state.value(QStringLiteral("unknown")).toArray().isEmpty()) {
            outcome = QStringLiteral("review");
            closing += Localization::tr(" Требуется решение по спорному ауту.");
        } else if (side.isNull()) {
            outcome = QStringLiteral("draw");
            closing += Localization::tr(" Равный счёт и число голов — переигровка или решение судьи.");
        }
    }
    context.state.insert(QStringLiteral("reason"), closing);
    context.state.insert(QStringLiteral("result"), outcome);
    // Inserting an undefined value would remove the key from the object, so it is turned into
    // null.
    context.state.insert(QStringLiteral("winner"), side.isUndefined() ? QJsonValue(QJsonValue::Null) : side);
    addMatchMessage(context, closing);
}

bool ballYOrder(const QJsonObject &a, const QJsonObject &b)
{
    return coursePoint(a).y() < coursePoint(b).y();
}

namespace {

// The state a match starts from.
QJsonObject freshMatchState()
{
    // Each field is set, and startMatch replaces the whole state with this object, so a restart
    // carries nothing over from the earlier match.
    QJsonObject state;
    state.insert(QStringLiteral("initialized"), true);
    state.insert(QStringLiteral("time"), 0);
    state.insert(QStringLiteral("status"), kRunning);
    state.insert(QStringLiteral("reason"), QString());
    state.insert(QStringLiteral("result"), kRunning);
    state.insert(QStringLiteral("winner"), QJsonValue(QJsonValue::Null));
    state.insert(QStringLiteral("goals"), QJsonArray{0, 0});
    state.insert(QStringLiteral("outs"), QJsonArray{0, 0});
    state.insert(QStringLiteral("penalties"), QJsonArray{0, 0});
    state.insert(QStringLiteral("unknown"), QJsonArray());
    // Keyed by the ball's index as text, "0" for the first. A key here means the ball is out of
    // play for good.
    state.insert(QStringLiteral("scored"), QJsonObject());
    state.insert(QStringLiteral("messages"), QJsonArray());
    state.insert(QStringLiteral("lineInside"), QJsonArray{false, false});
    // Null means the robot is within its zone; a number is the second at which it left.
    state.insert(QStringLiteral("outsideSince"), QJsonArray{QJsonValue::Null, QJsonValue::Null});
    state.insert(QStringLiteral("lastMotion"), QJsonArray{0, 0});
    state.insert(QStringLiteral("moved"), QJsonArray{false, false});
    // The four arrays or lists left empty around here that describe poses, zones and sizes are
    // filled by startMatch once the robots and balls have been measured.
    state.insert(QStringLiteral("anchors"), QJsonArray());
    state.insert(QStringLiteral("lastZone"), QJsonArray());
    state.insert(QStringLiteral("dimensions"), QJsonArray());
    state.insert(QStringLiteral("clinchSince"), QJsonValue(QJsonValue::Null));
    return state;
}

// Two robots and six tennis balls of 5.6 to 5.8 cm.
QStringList matchEquipmentErrors(const MatchContext &context)
{
    const QString ballText = Localization::tr("Нужны шесть теннисных мячей диаметром 5,6–5,8 см.");
    QStringList errors;
    if (context.robots.size() != 2)
        errors.append(Localization::tr("Для тенниса назначьте ровно двух роботов."));
    if (context.balls.size() != 6)
        errors.append(ballText);
    for (const QJsonValue &value : std::as_const(context.balls)) {
        const QJsonObject ball = value.toObject();
        // No default radius is applied here, unlike in ballRadius: a ball without one reads as 0
        // and is refused.
        const double r = ball.value(QStringLiteral("radius")).toDouble() / 10;
        if (ball.value(QStringLiteral("type")).toString() != QLatin1String("ball") || r < 2.8 || r > 2.9) {
            errors.append(ballText);
            // One faulty ball is enough, as the message speaks of the whole set.
            break;
        }
    }
    return errors;
}

// Where the balls of a proper setup lie: the first row's heights and the gap between balls.
struct BallLayout
{
    // Taken from the first ball and used for the whole layout. The placement check runs only after
    // each radius was found to be within 2.8 to 2.9.
    double r = 0;
    double yLeft = 0;
    double yRight = 0;
    double pitch = 0;
};

// A robot within 20 x 20 cm, with fixed claws only, at its start by the back line.
void checkStartingRobot(const MatchContext &context, qsizetype i, const Placed &placed, const BallLayout &layout,
                        QStringList &errors)
{
    const RefereeRobot &robot = context.robots.at(i);
    const QRectF &f = context.field;
    const QString name = matchPlayerName(context, int(i));
    // Measured in the robot's own frame, so the result does not depend on how it is turned on the
    // field. The small excess lets a size of exactly 20 through despite rounding.
    if (std::max(placed.local.width(), placed.local.height()) > 20.000001)
        errors.append(name + Localization::tr(": конструкция с датчиками превышает 20 × 20 см."));
    const QJsonObject mechanism = robot.description().value(QStringLiteral("mechanism")).toObject();
    // A robot that describes no mechanism passes; one that does must name the type "fixed".
    if (!mechanism.isEmpty() && mechanism.value(QStringLiteral("type")).toString() != QLatin1String("fixed"))
        errors.append(
            name + Localization::tr(": моторные захваты и пиналки запрещены; разрешены только неподвижные клешни."));
    const bool first = i == 0;
    // Each robot is measured from the back line of its own half, the first on the left and the
    // second on the right.
    const double edgeGap = first ? std::fabs(placed.box.left() - f.left()) : std::fabs(placed.box.right() - f.right());
    // The first robot lines up with the ball of greatest y on its half, the second with the ball
    // of least y on its own, so the two starts mirror each other.
    const double heightGap = std::fabs(context.footprints.point(robot).y() - (first ? layout.yLeft : layout.yRight));
    // The first robot must face along +x and the second the opposite way. Without wrapAngle a
    // heading of -3.14 would seem almost a full turn away from π.
    const double turn = std::fabs(wrapAngle(context.footprints.pose(robot).radians - (first ? 0 : M_PI)));
    if (edgeGap > 0.5 || heightGap > 0.5 || turn > 0.03490658503988659)
        errors.append(name + Localization::tr(": старт у задней границы напротив своего правого мяча."));
}

// Three balls on each half, in rows the given distance from the neutral zone.
void checkBallPlacement(const MatchContext &context, const BallLayout &layout, QStringList &errors)
{
    const double r = layout.r;
    const double yLeft = layout.yLeft;
    const double yRight = layout.yRight;
    const double pitch = layout.pitch;
    for (int side = 0; side < 2; ++side) {
        QList<QJsonObject> half;
        for (const QJsonValue &value : std::as_const(context.balls)) {
            const QJsonValue zone = matchZone(context, coursePoint(value.toObject()));
            // The type test must come first, since a neutral or out ball would otherwise turn into
            // 0 and join the left half.
            if (isSideIndex(zone) && zone.toInt() == side)
                half.append(value.toObject());
        }
        // Orders the half by height so that k below matches the expected row, whatever order the
        // scene lists the balls in.
        std::sort(half.begin(), half.end(), ballYOrder);
        if (half.size() != 3) {
            errors.append(Localization::tr("На каждой половине должно быть по три мяча."));
            // Skips the row checks, which index three balls, and still looks at the other half.
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const QPointF p = coursePoint(half.at(k));
            // Measured from the ball's edge, not its centre. On the default field a left ball of
            // radius 2.85 with its centre at 382.15 leaves 387.5 - 382.15 - 2.85 = 2.5, inside the
            // allowed 2 to 3.
            const double gap = side == 0 ? context.neutralLeft - p.x() - r : p.x() - r - context.neutralRight;
            // With the default field and radius 2.85 the left balls belong at y = 238.25, 253.95
            // and 269.65, the right ones at 230.35, 246.05 and 261.75.
            const double expected = side == 0 ? yLeft - (2 - k) * pitch : yRight + k * pitch;
            if (gap < 1.999999 || gap > 3.000001 || std::fabs(p.y() - expected) > 0.5) {
                errors.append(Localization::tr("Расстановка мячей не соответствует регламенту."));
                break;
            }
        }
    }
}

} // namespace

// Resets the state, checks the setup and records the starting sizes, poses and ball zones that
// later steps compare with. Any error ends the match at once as invalid, with all the errors
// joined in the reason.
void startMatch(MatchContext &context)
{
    context.state = freshMatchState();
    QStringList errors = matchEquipmentErrors(context);
    BallLayout layout;
    // The fallback only keeps the layout defined when there are no balls; the wrong count is
    // already among the errors by then.
    layout.r =
        context.balls.isEmpty() ? 2.85 : context.balls.at(0).toObject().value(QStringLiteral("radius")).toDouble() / 10;
    const QRectF &f = context.field;
    layout.yLeft = f.top() + 85 - 12.5 - layout.r;
    layout.yRight = f.top() + 15 + 12.5 + layout.r;
    // The distance between ball centres: a gap of 10 plus two radii, 15.7 for a radius of 2.85.
    layout.pitch = 10 + 2 * layout.r;

    QJsonArray dimensions;
    QJsonArray anchors;
    // Runs for however many robots there are, even when the number is wrong, so their own faults
    // are listed beside it. Each one after the first is checked as the right-hand player.
    for (qsizetype i = 0; i < context.robots.size(); ++i) {
        const RefereeRobot &robot = context.robots.at(i);
        const Placed placed = placedOf(context, robot);
        dimensions.append(QJsonArray{placed.local.width(), placed.local.height()});
        anchors.append(context.footprints.poseArray(robot));
        checkStartingRobot(context, i, placed, layout, errors);
    }
    // Waits for a faultless start so far: with a wrong number or size of balls the expected places
    // mean nothing and would only add misleading messages.
    if (errors.isEmpty())
        checkBallPlacement(context, layout, errors);

    // Gives judgeSideOut a half to fall back on for a ball that no robot has touched.
    QJsonArray lastZone;
    for (const QJsonValue &value : std::as_const(context.balls))
        lastZone.append(matchZone(context, coursePoint(value.toObject())));
    context.state.insert(QStringLiteral("dimensions"), dimensions);
    context.state.insert(QStringLiteral("anchors"), anchors);
    context.state.insert(QStringLiteral("lastZone"), lastZone);

    if (!errors.isEmpty()) {
        // The text about the balls can be added twice, once for their number and once for their
        // size.
        errors.removeDuplicates();
        finishMatch(context, Localization::tr("Подготовка: ") + errors.join(QLatin1Char(' ')),
                    QStringLiteral("invalid"), QJsonValue(QJsonValue::Null));
    }
}

namespace {

// The balls' records as trackBalls reads and writes them.
struct BallTally
{
    // Working copies for one step. trackBalls fills them from the state, trackBall changes them
    // for each ball, and trackBalls writes back what changed.
    QJsonObject scored;
    QJsonArray unknown;
    QJsonArray lastZone;
};

// The radius of ball `i`, the one kept with the ball points while they are
// of these balls.
double ballRadiusAt(const MatchContext &context, qsizetype i, const QJsonObject &ball)
{
    const MatchContext::BallPoints &known = context.ballPoints;
    // Both conditions guard the index: the kept radii are used only if they go with this very
    // array and there is one for each ball.
    return taskengine::sharesData(known.balls, context.balls) && known.radii.size() == context.balls.size()
               ? known.radii.at(i)
               : ballRadius(ball);
}

// The side of the robot that last touched the ball (by id or by place), -1 when none did.
int lastTouchSide(const MatchContext &context, const QJsonObject &ball)
{
    int side = -1;
    const QJsonValue touch = ball.value(QStringLiteral("lastTouch"));
    if (touch.isUndefined() || touch.isNull())
        return side;
    for (qsizetype j = 0; j < context.robots.size(); ++j) {
        const QJsonObject &robot = context.robots.at(j).description();
        // The touch can be a number, matched against the robot's id, or a text such as "robot2",
        // matched against its place counted from 1.
        const bool byId = touch.isDouble()
                          && std::trunc(touch.toDouble()) == std::trunc(robot.value(QStringLiteral("id")).toDouble());
        const bool byPlace = touch.isString() && touch.toString() == QStringLiteral("robot%1").arg(j + 1);
        if (byId || byPlace)
            side = int(j);
    }
    return side;
}

// A side out of ball `i`: the out goes to the side that touched it last (or
// whose zone it was last in); with neither known a judge decides.
void judgeSideOut(MatchContext &context, BallTally &tally, qsizetype i, const QJsonObject &ball)
{
    const QString key = QString::number(i);
    const qsizetype number = i + 1;
    int side = lastTouchSide(context, ball);
    // The zone here is still the one from the previous step, since trackBall notes the new one
    // only after judging. A ball last seen on half 1 is therefore an out for side 1, while
    // "neutral" or "out" names no side and goes to the judge.
    if (side < 0 && isSideIndex(tally.lastZone.at(i)))
        side = tally.lastZone.at(i).toInt();
    if (side < 0) {
        tally.unknown.append(double(i));
        context.state.insert(QStringLiteral("unknown"), tally.unknown);
        // Recorded as scored as well, so the ball is not judged again on the next step and no
        // longer counts as in play.
        tally.scored.insert(key, QJsonObject{{QStringLiteral("kind"), QStringLiteral("unknown")}});
        addMatchMessage(
            context, Localization::tr("Мяч %1: боковой аут, нужен судья — неизвестен последний толчок.").arg(number));
    } else {
        incrementSideCount(context, QStringLiteral("outs"), side);
        tally.scored.insert(
            key, QJsonObject{{QStringLiteral("kind"), QStringLiteral("out")}, {QStringLiteral("side"), side}});
        addMatchMessage(context, Localization::tr("Мяч %1: аут у %2.").arg(number).arg(matchPlayerName(context, side)));
    }
}

// Scores a goal or an out of ball `i` not yet scored, and notes the zone it is in.
void trackBall(MatchContext &context, BallTally &tally, qsizetype i, bool &lastZoneChanged)
{
    const QString key = QString::number(i);
    // A ball is judged once. Rolling back onto the field later changes nothing.
    if (tally.scored.contains(key))
        return;
    const QRectF &f = context.field;
    const QJsonObject ball = context.balls.at(i).toObject();
    const QPointF p = ballPoint(context, i);
    const double rb = ballRadiusAt(context, i, ball);
    const qsizetype number = i + 1;
    int goalSide = -1;
    // The whole ball must have crossed. On a field from x = 300 to 500 with radius 2.85 that means
    // a centre below 297.15 or above 502.85. The side noted is the one that conceded.
    if (f.left() > p.x() + rb)
        goalSide = 0;
    else if (p.x() - rb > f.left() + f.width())
        goalSide = 1;
    // Looked at only without a goal, so a ball that passes beyond a corner counts as a goal and
    // not as an out too.
    const bool sideOut = goalSide < 0 && (f.top() > p.y() + rb || p.y() - rb > f.top() + f.height());
    if (goalSide >= 0) {
        incrementSideCount(context, QStringLiteral("goals"), goalSide);
        tally.scored.insert(
            key, QJsonObject{{QStringLiteral("kind"), QStringLiteral("goal")}, {QStringLiteral("side"), goalSide}});
        addMatchMessage(
            context, Localization::tr("Мяч %1: гол в ворота %2.").arg(number).arg(matchPlayerName(context, goalSide)));
    } else if (sideOut) {
        judgeSideOut(context, tally, i, ball);
    }
    const QJsonValue zone = matchZone(context, p);
    // Replaced only when different, which spares the state a write on steps where no ball changes
    // zone.
    if (tally.lastZone.at(i) != zone) {
        tally.lastZone.replace(i, zone);
        lastZoneChanged = true;
    }
}

} // namespace

// Must run before the set can be ended in a step, so that a goal or out made in that same step is
// part of the final score.
void trackBalls(MatchContext &context)
{
    const QJsonValue scoredValue = context.state.value(QStringLiteral("scored"));
    const QJsonValue unknownValue = context.state.value(QStringLiteral("unknown"));
    const QJsonValue lastZoneValue = context.state.value(QStringLiteral("lastZone"));
    // The copies share their data with the state until something modifies them. That sharing is
    // what the comparisons after the loop use to notice a change.
    BallTally tally{scoredValue.toObject(), unknownValue.toArray(),
                    sized(lastZoneValue.toArray(), context.balls.size(), QStringLiteral("out"))};
    // What the state holds already is not written again.
    bool scoredChanged = !scoredValue.isObject();
    bool unknownChanged = !unknownValue.isArray();
    // Padding a short list counts as a change too; otherwise the added entries would never reach
    // the state.
    bool lastZoneChanged = !lastZoneValue.isArray() || tally.lastZone.size() != lastZoneValue.toArray().size();
    for (qsizetype i = 0; i < context.balls.size(); ++i)
        trackBall(context, tally, i, lastZoneChanged);
    scoredChanged = scoredChanged || !taskengine::sharesData(tally.scored, scoredValue.toObject());
    unknownChanged = unknownChanged || !taskengine::sharesData(tally.unknown, unknownValue.toArray());
    if (scoredChanged)
        context.state.insert(QStringLiteral("scored"), tally.scored);
    if (unknownChanged)
        context.state.insert(QStringLiteral("unknown"), tally.unknown);
    if (lastZoneChanged)
        context.state.insert(QStringLiteral("lastZone"), tally.lastZone);
}

namespace {

// The state's per-robot arrays (one entry per robot), as a step updates them.
struct RobotWatch
{
    // Each entry is x, y and heading at the last motion that counted, not the pose of the previous
    // step.
    QJsonArray anchors;
    QJsonArray lastMotion;
    // Turns true at the first motion and is not set back during a match.
    QJsonArray moved;
    // Whether the box touched the opponent's line on the previous step, which lets one contact be
    // counted once.
    QJsonArray lineInside;
    QJsonArray outsideSince;
};

// The robot's footprint against the size it started with.
bool keepsDimensions(MatchContext &context, int v, const Placed &placed, const QJsonArray &dimensions)
{
    const QRectF &L = placed.local;
    const QJsonArray size = arrayValueAt(dimensions, v).toArray();
    // The size may neither pass the starting limit nor drift more than 0.02 from what startMatch
    // recorded, so both unfolding and shrinking are violations. A missing record reads as 0 and
    // fails as well.
    if (std::max(L.width(), L.height()) > 20.000001 || std::fabs(L.width() - elementNumber(size, 0)) > 0.02
        || std::fabs(L.height() - elementNumber(size, 1)) > 0.02) {
        addMatchMessage(context, robotText(context, v, ": нарушены размеры конструкции."));
        return false;
    }
    return true;
}

// Records the robot's last motion; false when it has not moved 5 s after the start.
bool tracksMotion(MatchContext &context, RobotWatch &watch, int v, const RefereeRobot &robot)
{
    const double now = context.now;
    const QJsonArray anchor = watch.anchors.at(v).toArray();
    const QPointF position = context.footprints.point(robot);
    const double turn = wrapAngle(context.footprints.pose(robot).radians - elementNumber(anchor, 2));
    // Compared with the anchor rather than the last step, so slow creeping adds up: at 0.02 per
    // step the third step reaches 0.06 and counts as motion, though no single step would.
    if (vectorLength(position.x() - elementNumber(anchor, 0), position.y() - elementNumber(anchor, 1)) > 0.05
        || std::fabs(turn) > 0.005) {
        watch.moved.replace(v, true);
        watch.lastMotion.replace(v, now);
        // The anchor moves along with the robot; left at the start, it would make a robot that had
        // since stopped seem to be moving forever.
        watch.anchors.replace(v, context.footprints.poseArray(robot));
    }
    // Fires only for a robot that has not moved at all since the start. The tiny addition lets a
    // time a rounding error below 5 count as 5.
    if (now + 1e-9 >= 5 && !watch.moved.at(v).toBool()) {
        addMatchMessage(context, robotText(context, v, ": нет движения в течение 5 с после старта."));
        return false;
    }
    return true;
}

// A penalty ball each time the robot runs onto the opponent's boundary line.
void penalizeLineContact(MatchContext &context, RobotWatch &watch, int v, const QRectF &P)
{
    const QRectF &f = context.field;
    // The opponent's line as seen by each robot: on the default field 407.5 to 412.5 for the first
    // and 387.5 to 392.5 for the second.
    const double stripStart = v == 0 ? context.rightLineStart : context.neutralLeft;
    const double stripEnd = v == 0 ? context.neutralRight : context.leftLineEnd;
    const bool touching =
        P.right() >= stripStart && stripEnd >= P.left() && P.bottom() >= f.top() && f.bottom() >= P.top();
    // Counts only the step on which contact begins. Staying on the line costs one ball, while
    // leaving it and coming back costs another.
    if (touching && !watch.lineInside.at(v).toBool()) {
        incrementSideCount(context, QStringLiteral("penalties"), v);
        addMatchMessage(context, robotText(context, v, ": наезд на чужую ограничительную линию, 1 штрафной мяч."));
    }
    // Left alone when unchanged, so the array keeps sharing the state's data and stepMatch need
    // not write it back.
    if (watch.lineInside.at(v) != QJsonValue(touching))
        watch.lineInside.replace(v, touching);
}

// False when the robot stands wholly on the opponent's field or more than
// 5 s outside its own zone.
bool keepsToZone(MatchContext &context, RobotWatch &watch, int v, const QRectF &P)
{
    const QRectF &f = context.field;
    const double now = context.now;
    bool kept = true;
    // The whole box has to be past the neutral zone and between the side lines. This violation is
    // immediate, with no 5 s allowance.
    const bool inOpponent = (v == 0 ? P.left() > context.neutralRight : context.neutralLeft > P.right())
                            && P.top() >= f.top() && f.bottom() >= P.bottom();
    if (inOpponent) {
        kept = false;
        addMatchMessage(context, robotText(context, v, ": робот полностью на поле соперника."));
    }
    // A robot's own zone reaches from its back line to the inner edge of its own line: 300 to
    // 392.5 or 407.5 to 500 on the default field. Any part of the box beyond it counts as outside.
    const double zoneLeft = v == 0 ? f.left() : context.rightLineStart;
    const double zoneRight = v == 0 ? context.leftLineEnd : f.right();
    const bool outside = zoneLeft - 1e-6 > P.left() || P.right() > zoneRight + 1e-6 || f.top() - 1e-6 > P.top()
                         || P.bottom() > f.bottom() + 1e-6;
    QJsonArray &outsideSince = watch.outsideSince;
    // Coming back in clears the time, so separate short trips outside are not added together.
    if (!outside) {
        if (!outsideSince.at(v).isNull())
            outsideSince.replace(v, QJsonValue::Null);
    } else if (outsideSince.at(v).isNull())
        outsideSince.replace(v, now);
    // On the step a robot leaves, the time was set just above and the difference is 0. Having left
    // at 12, it is still allowed at 17 and in violation at 17.1.
    if (outside && now - outsideSince.at(v).toDouble() > 5.000000001) {
        kept = false;
        addMatchMessage(context, robotText(context, v, ": более 5 с за границей своей игровой зоны."));
    }
    return kept;
}

// Whether both robots stand still in the middle, touching (or all but).
bool robotsInClinch(const MatchContext &context, const Placed (&placed)[2], double motion0, double motion1)
{
    const double now = context.now;
    bool middle = true;
    // Both boxes must reach into the strip between the two lines, 392.5 to 407.5 on the default
    // field.
    for (const Placed &p : placed)
        middle = middle && p.box.right() >= context.leftLineEnd && context.rightLineStart >= p.box.left();
    // Each robot must have been without counted motion for at least 0.05 s, so a passing bump is
    // not taken for a clinch.
    const bool still = now - motion0 >= 0.05 && now - motion1 >= 0.05;
    bool contact = false;
    // The outline work is the costly part and is done only when place and stillness already allow
    // a clinch.
    if (middle && still) {
        contact = placed[0].outline.intersects(placed[1].outline);
        if (!contact) {
            // Outlines that do not quite meet still count when a corner of the first robot lies
            // within 0.12 of an edge of the second.
            const QList<QPointF> chain = pathPoints(placed[1].outline);
            for (const QPointF &vertex : pathPoints(placed[0].outline)) {
                // The remainder joins the last point to the first, closing the outline.
                for (qsizetype k = 0; !contact && k < chain.size(); ++k)
                    contact = pointSegmentDistance(vertex, chain.at(k), chain.at((k + 1) % chain.size())) < 0.12;
                if (contact)
                    break;
            }
        }
    }
    return middle && still && contact;
}

// Ends the set on a 5 s clinch, on 15 s without motion, or when no ball is left.
void judgeStandstill(MatchContext &context, const Placed (&placed)[2], const RobotWatch &watch)
{
    // The tests run in order and the first that holds ends the set, so a clinch is reported before
    // general idleness, and both before an empty field.
    QJsonObject &state = context.state;
    const double now = context.now;
    const double motion0 = watch.lastMotion.at(0).toDouble();
    const double motion1 = watch.lastMotion.at(1).toDouble();
    const bool clinch = robotsInClinch(context, placed, motion0, motion1);
    if (clinch) {
        // Counts from the later of the two last motions, not from when the contact was noticed.
        // With motions at 20 and 21.3 the clinch dates from 21.3 and ends the set at 26.3.
        if (state.value(QStringLiteral("clinchSince")).isNull()
            || !state.value(QStringLiteral("clinchSince")).isDouble())
            state.insert(QStringLiteral("clinchSince"), std::max(motion0, motion1));
    } else if (const auto since = state.constFind(QStringLiteral("clinchSince"));
               since == state.constEnd() || !since->isNull()) {
        // Separating or moving resets the clinch. The condition above skips the write when the
        // value is already null.
        state.insert(QStringLiteral("clinchSince"), QJsonValue(QJsonValue::Null));
    }
    if (clinch && now - state.value(QStringLiteral("clinchSince")).toDouble() >= 4.999999999) {
        finishMatch(context, Localization::tr("Клинч в нейтральной зоне 5 с. Судья может назначить переигровку."),
                    QStringLiteral("review"), QJsonValue(QJsonValue::Null));
        return;
    }
    // Both robots must have moved at some point, and both must have been idle for over 15 s; one
    // that keeps moving holds the set open.
    if (watch.moved.at(0).toBool() && watch.moved.at(1).toBool() && now - motion0 > 15 && now - motion1 > 15) {
        finishMatch(context, Localization::tr("Оба робота не двигаются более 15 с. Судья может завершить сет."),
                    QStringLiteral("review"), QJsonValue(QJsonValue::Null));
        return;
    }
    // Goals, outs and disputed outs all have an entry in "scored", so this holds once every ball
    // has been judged in some way. With a disputed one finishMatch turns the result into a review.
    if (state.value(QStringLiteral("scored")).toObject().size() >= context.balls.size()) {
        finishMatch(context, Localization::tr("На игровом поле не осталось мячей."), QStringLiteral("final"),
                    QJsonValue(QJsonValue::Null));
    }
}

} // namespace

// One step: score the balls, watch both robots, save what was learned, then decide whether the set
// ends. Violations are weighed before the clock, so one found at second 60 still settles the
// match.
void stepMatch(MatchContext &context)
{
    // A robot taken off the field during a match leaves nothing to judge by.
    if (context.robots.size() < 2) {
        // The code below reads robots 0 and 1 without checking, so this return must stay ahead of
        // it.
        finishMatch(context, Localization::tr("Робот снят с поля во время матча — решение судьи."),
                    QStringLiteral("review"), QJsonValue(QJsonValue::Null));
        return;
    }
    trackBalls(context);

    QJsonObject &state = context.state;
    // Each array as the state holds it; written back only when it changed.
    const QJsonValue held[] = {state.value(QStringLiteral("anchors")), state.value(QStringLiteral("lastMotion")),
                               state.value(QStringLiteral("moved")), state.value(QStringLiteral("lineInside")),
                               state.value(QStringLiteral("outsideSince"))};
    // The numbers follow the order in which held was filled, and the list written back further
    // down must keep that same order.
    RobotWatch watch{sized(held[0].toArray(), 2, QJsonValue::Null), sized(held[1].toArray(), 2, 0),
                     sized(held[2].toArray(), 2, false), sized(held[3].toArray(), 2, false),
                     sized(held[4].toArray(), 2, QJsonValue::Null)};
    const QJsonArray dimensions = state.value(QStringLiteral("dimensions")).toArray();
    bool violated[2] = {false, false};
    Placed placed[2];
    for (int v = 0; v < 2; ++v) {
        const RefereeRobot &robot = context.robots.at(v);
        placed[v] = placedOf(context, robot);
        violated[v] = !keepsDimensions(context, v, placed[v], dimensions);
        // The call stands left of the || so that it runs even after an earlier violation. Swapped
        // round, a robot with a wrong size would no longer have its motion, and likewise its zone
        // time below, recorded.
        violated[v] = !tracksMotion(context, watch, v, robot) || violated[v];
        penalizeLineContact(context, watch, v, placed[v].box);
        violated[v] = !keepsToZone(context, watch, v, placed[v].box) || violated[v];
    }
    const std::pair<QString, const QJsonArray *> arrays[] = {{QStringLiteral("anchors"), &watch.anchors},
                                                             {QStringLiteral("lastMotion"), &watch.lastMotion},
                                                             {QStringLiteral("moved"), &watch.moved},
                                                             {QStringLiteral("lineInside"), &watch.lineInside},
                                                             {QStringLiteral("outsideSince"), &watch.outsideSince}};
    // Done before any finishMatch below, so the records of the last step are in the state however
    // the set ends.
    for (int k = 0; k < 5; ++k)
        if (!held[k].isArray() || !taskengine::sharesData(*arrays[k].second, held[k].toArray()))
            state.insert(arrays[k].first, *arrays[k].second);

    // Exactly one robot broke the rules, and the win goes to the other: a violation by side 0
    // makes side 1 the winner.
    if (violated[0] != violated[1]) {
        finishMatch(context, Localization::tr("Поражение по нарушению регламента."), QStringLiteral("forfeit"),
                    violated[0] ? 1 : 0);
        return;
    }
    if (violated[0] && violated[1]) {
        finishMatch(context, Localization::tr("Обоюдное нарушение — решение судьи."), QStringLiteral("review"),
                    QJsonValue(QJsonValue::Null));
        return;
    }
    // The clock was capped at 60 on loading, so this is reached by the first snapshot at or past
    // the end.
    if (context.now + 1e-9 >= 60) {
        finishMatch(context, Localization::tr("Закончилось время сета (60 с)."), QStringLiteral("final"),
                    QJsonValue(QJsonValue::Null));
        return;
    }
    judgeStandstill(context, placed, watch);
}

// Gives three entries: the balls in play on the left and right halves, the neutral ones, and the
// two scores. judged balls are left out of the halves and enter through the goals and outs
// instead.
QJsonArray matchCounts(const MatchContext &context)
{
    const QJsonObject scored = context.state.value(QStringLiteral("scored")).toObject();
    int left = 0;
    int right = 0;
    int neutral = 0;
    for (qsizetype i = 0; i < context.balls.size(); ++i) {
        if (!scored.isEmpty() && scored.contains(QString::number(i)))
            continue;
        const double x = ballPoint(context, i).x();
        // Only x decides here, with the same bounds as matchZone, so a ball resting on a neutral
        // edge is neutral.
        if (x < context.neutralLeft)
            ++left;
        else if (x > context.neutralRight)
            ++right;
        else
            ++neutral;
    }
    const QJsonArray counts[] = {context.state.value(QStringLiteral("goals")).toArray(),
                                 context.state.value(QStringLiteral("outs")).toArray(),
                                 context.state.value(QStringLiteral("penalties")).toArray()};
    // What weighs on a side: balls lying on its half plus its conceded goals, outs and penalties.
    const auto burden = [&counts](int side, int onHalf) {
        double total = onHalf;
        for (const QJsonArray &count : counts)
            total += elementNumber(count, side);
        return total;
    };
    // Each side scores its opponent's burden, hence the crossed arguments. With 2 balls on the
    // right half, 1 goal conceded there and 1 penalty, the left player has 4.
    return QJsonArray{QJsonArray{left, right}, neutral, QJsonArray{burden(1, right), burden(0, left)}};
}

// Gives 0 or 1, or null when there is no winner to name, either because an out is in dispute or
// because all is level.
QJsonValue decideMatchWinner(const MatchContext &context)
{
    if (!context.state.value(QStringLiteral("unknown")).toArray().isEmpty())
        return QJsonValue(QJsonValue::Null);
    const QJsonArray scores = matchCounts(context).at(2).toArray();
    const double score0 = scores.at(0).toDouble();
    const double score1 = scores.at(1).toDouble();
    if (score0 != score1)
        return score1 > score0 ? 1 : 0;
    const QJsonArray goals = context.state.value(QStringLiteral("goals")).toArray();
    // On equal scores the side that conceded more goals loses, so more goals at index 0 makes side
    // 1 the winner.
    if (elementNumber(goals, 0) != elementNumber(goals, 1))
        return elementNumber(goals, 0) > elementNumber(goals, 1) ? 1 : 0;
    return QJsonValue(QJsonValue::Null);
}

namespace {

// The players' identifiers and names. With caches they are the arrays of the
// last call while the robots' descriptions (where the names come from) are
// the very same, so the result's writer finds them unchanged at once.
void matchPlayers(const MatchContext &context, QJsonArray &players, QJsonArray &names)
{
    // Stays empty without caches, as it serves only the comparison and the copy kept for the next
    // call.
    QList<QJsonObject> descriptions;
    for (qsizetype i = 0; context.caches && i < context.robots.size(); ++i)
        descriptions.append(context.robots.at(i).description());
    const bool keyed = context.caches != nullptr;
    if (keyed) {
        const std::optional<CourseCaches::MatchPlayers> &kept = context.caches->matchPlayers();
        // A different number of robots is ruled out first, which keeps the index in the loop below
        // within the kept list.
        bool same = kept && kept->descriptions.size() == descriptions.size();
        for (qsizetype i = 0; same && i < descriptions.size(); ++i)
            same = taskengine::sharesData(kept->descriptions.at(i), descriptions.at(i));
        if (same) {
            players = kept->players;
            names = kept->names;
            return;
        }
    }
    // Appends to what was passed in, so the caller must hand over empty arrays.
    for (qsizetype i = 0; i < context.robots.size(); ++i) {
        players.append(QStringLiteral("robot%1").arg(i + 1));
        names.append(matchPlayerName(context, int(i)));
    }
    if (keyed)
        context.caches->matchPlayers() = CourseCaches::MatchPlayers{descriptions, players, names};
}

} // namespace

// Builds the report from the state and the balls without changing either, so it serves a running
// and a finished match alike.
QJsonObject matchResult(const MatchContext &context)
{
    const QJsonObject &state = context.state;
    const QJsonArray counts = matchCounts(context);
    const QJsonArray fieldBalls = counts.at(0).toArray();
    const QJsonArray scores = counts.at(2).toArray();
    const QJsonArray goals = state.value(QStringLiteral("goals")).toArray();
    const QJsonArray penalties = state.value(QStringLiteral("penalties")).toArray();
    const QString status = state.value(QStringLiteral("status")).toString();

    QJsonArray players;
    QJsonArray names;
    matchPlayers(context, players, names);
    const QJsonObject scored = state.value(QStringLiteral("scored")).toObject();
    QJsonArray inactive;
    for (auto it = scored.constBegin(); it != scored.constEnd(); ++it) {
        bool ok = false;
        const int index = it.key().toInt(&ok, 10);
        // Skips a key that names no ball of the current list, which would otherwise index past its
        // end.
        if (!ok || index < 0 || index >= context.balls.size())
            continue;
        const QJsonValue id = context.balls.at(index).toObject().value(QStringLiteral("id"));
        // A ball without a text id is named by its place from 1, so index 2 becomes "prop3".
        inactive.append(id.isString() ? id.toString() : QStringLiteral("prop%1").arg(index + 1));
    }

    // The three writers each have a name of their own, as they share the same caches.
    ObjectWriter tennis(context.caches, QStringLiteral("tennis"));
    tennis.insert(QStringLiteral("players"), players);
    tennis.insert(QStringLiteral("names"), names);
    tennis.insert(QStringLiteral("fieldBalls"), fieldBalls);
    tennis.insert(QStringLiteral("neutral"), counts.at(1));
    tennis.insert(QStringLiteral("goalsConceded"), goals);
    tennis.insert(QStringLiteral("outs"), state.value(QStringLiteral("outs")));
    tennis.insert(QStringLiteral("penalties"), penalties);
    tennis.insert(QStringLiteral("scores"), scores);
    tennis.insert(QStringLiteral("winner"), state.value(QStringLiteral("winner")));
    tennis.insert(QStringLiteral("result"), state.value(QStringLiteral("result")));
    tennis.insert(QStringLiteral("unknown"), state.value(QStringLiteral("unknown")));
    tennis.insert(QStringLiteral("scored"), scored);
    ObjectWriter variables(context.caches, QStringLiteral("tennis variables"));
    // These keys are the labels themselves and are not passed through the translation, unlike the
    // title below.
    variables.insert(QStringLiteral("Слева: мячи на поле"), fieldBalls.at(0));
    variables.insert(QStringLiteral("Справа: мячи на поле"), fieldBalls.at(1));
    variables.insert(QStringLiteral("Слева: пропущено голов"), elementNumber(goals, 0));
    variables.insert(QStringLiteral("Справа: пропущено голов"), elementNumber(goals, 1));
    variables.insert(QStringLiteral("Слева: штрафы"), elementNumber(penalties, 0));
    variables.insert(QStringLiteral("Справа: штрафы"), elementNumber(penalties, 1));
    variables.insert(QStringLiteral("Нейтральные мячи"), counts.at(1));
    const QJsonValue title = context.scene.value(QStringLiteral("title"));
    ObjectWriter result(context.caches, QStringLiteral("tennis result"));
    result.insert(QStringLiteral("kind"), QStringLiteral("tennis"));
    result.insert(QStringLiteral("title"), title.isString() ? title.toString() : Localization::tr("Теннис"));
    result.insert(QStringLiteral("status"), status);
    result.insert(QStringLiteral("reason"), state.value(QStringLiteral("reason")));
    // The single score is that of the first robot; both are in the tennis part.
    result.insert(QStringLiteral("score"), scores.at(0));
    result.insert(QStringLiteral("variables"), variables.take());
    result.insert(QStringLiteral("messages"), state.value(QStringLiteral("messages")));
    result.insert(QStringLiteral("events"), QJsonArray());
    result.insert(QStringLiteral("elapsed"), context.now);
    result.insert(QStringLiteral("time"), context.now);
    result.insert(QStringLiteral("limit"), 60);
    result.insert(QStringLiteral("finished"), status != kRunning);
    // True only for a setup that was refused; a lost or disputed match is finished but not failed.
    result.insert(QStringLiteral("failed"), status == QLatin1String("failed"));
    result.insert(QStringLiteral("automaticSupported"), true);
    result.insert(QStringLiteral("tennis"), tennis.take());
    // Lists the balls already judged, whether by goal, out or disputed out.
    result.insert(QStringLiteral("inactiveProps"), inactive);
    return result.take();
}

} // namespace studio::course::detail
