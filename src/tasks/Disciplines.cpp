/*
 * Judges attempts at several robot disciplines: maze, ring, line route, slalom and a task for two
 * robots. The judge functions take robots, props and course rules from TaskJudgeView and write
 * score, penalties, completion, phase text and, on failure, a reason into JudgeContext. What has
 * to survive from one call to the next, such as registered cells, route progress or the moment a
 * robot left the line, is kept in JudgeMembers, so they work as repeated steps over a running
 * clock. ringMacroLimit needs only the context and acts once the time limit has been reached.
 */
#include "tasks/CompetitionRules.h"

#include "core/Localization.h"
#include "tasks/TaskEngineContext.h"
#include "core/JsonRead.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace studio::disciplines {

namespace {

// A JSON count or index as an int: only finite values inside [low, high]; anything else gives `fallback`.
int boundedInt(const QJsonValue &value, int low, int high, int fallback)
{
    if (!value.isDouble())
        return fallback;
    // Fractions are cut toward zero before the range test, so 3.9 counts as 3. The test runs on
    // the double because converting an out-of-range double to int is undefined.
    const double v = std::trunc(value.toDouble());
    if (!std::isfinite(v) || v < low || v > high)
        return fallback;
    return int(v);
}

// Scales a scene pair by ten into the millimetres used for positions: [12.5, 4] becomes (125, 40).
// A missing coordinate, or a value that is not an array, counts as 0.
QPointF pairMm(const QJsonValue &value)
{
    const QJsonArray pair = value.toArray();
    return QPointF(pair.size() > 0 ? pair.at(0).toDouble() * 10 : 0, pair.size() > 1 ? pair.at(1).toDouble() * 10 : 0);
}

QJsonObject courseRules(TaskJudgeView &view)
{
    return view.scene().value(QStringLiteral("courseRules")).toObject();
}

int robotIdOf(const JudgeRobot &robot)
{
    return taskengine::clampToInt(robot.description.value(QStringLiteral("id")).toDouble());
}

QPainterPath currentOutline(TaskJudgeView &view, int index)
{
    const JudgeRobot robot = view.robot(index);
    return view.robotPath(index, robot.position, robot.heading);
}

// The scene item id of a prop as text (empty when it has none).
QString propItemId(TaskJudgeView &view, const JudgeProp &prop)
{
    const QJsonArray items = view.scene().value(QStringLiteral("items")).toArray();
    // itemIndex may point outside the item list; such a prop has no scene id.
    if (prop.itemIndex < 0 || prop.itemIndex >= items.size())
        return {};
    return items.at(prop.itemIndex).toObject().value(QStringLiteral("id")).toString();
}

QString plain(int value)
{
    return QString::number(value);
}

// Leaving the course line for longer than `limit` seconds fails the attempt.
void lineDeparture(JudgeContext &c, TaskJudgeView &view, double limit, const QString &text)
{
    // Without a course line there is nothing to leave, so the check is skipped.
    JudgeMembers &m = view.members();
    if (m.courseLinePath.isEmpty())
        return;
    const int id = robotIdOf(view.robot(0));
    const double t = view.time();
    // Touching the line with part of the outline is enough to stay on it. The first call off the
    // line stores the time, later calls leave that time alone, and any contact removes it, so
    // separate short departures do not add up.
    if (!currentOutline(view, 0).intersects(m.courseLinePath)) {
        if (!m.outsideSince.contains(id))
            m.outsideSince.insert(id, t);
        if (t - m.outsideSince.value(id) > limit)
            c.reason = text;
    } else {
        m.outsideSince.remove(id);
    }
}

// The maze cell under a point (row-major), or -1 off the grid; a cell size
// of 0 or less (or not finite) gives no grid at all.
int mazeCellAt(const QJsonObject &maze, const QPointF &p)
{
    const int cols = boundedInt(maze.value(QStringLiteral("cols")), 0, std::numeric_limits<int>::max(), 0);
    const int rows = boundedInt(maze.value(QStringLiteral("rows")), 0, std::numeric_limits<int>::max(), 0);
    const QPointF origin = pairMm(maze.value(QStringLiteral("origin")));
    const double cell = numberOr(maze.value(QStringLiteral("cell")), 30) * 10;
    // The negated test also rejects NaN, which would pass a plain "cell <= 0" check.
    if (!(cell > 0 && std::isfinite(cell)))
        return -1;
    // With origin (0, 0), a 300 mm cell and 5 columns, the point (650, 310) lies in column 2, row
    // 1 and gives index 1 * 5 + 2 = 7. floor keeps points just left of or above the origin at -1,
    // where truncation would put them in cell 0.
    const double column = std::floor((p.x() - origin.x()) / cell);
    const double row = std::floor((p.y() - origin.y()) / cell);
    if (column >= 0 && column < cols && row >= 0 && row < rows) {
        // The product is formed in 64 bits because large rows and cols could overflow an int.
        const qint64 wide = qint64(row) * cols + qint64(column);
        if (wide <= std::numeric_limits<int>::max())
            return int(wide);
    }
    return -1;
}

// Staying in one cell for more than 30 seconds fails the attempt.
void timeInMazeCell(JudgeContext &c, JudgeMembers &m, int index, double t)
{
    // The fallback -2 differs from every index mazeCellAt can return, including -1 for off the
    // grid, so the first call always starts the clock.
    const int known =
        boundedInt(m.judgeMemory.value(QStringLiteral("mazeCell")), -2, std::numeric_limits<int>::max(), -2);
    if (known != index || !m.judgeMemory.contains(QStringLiteral("mazeCell"))) {
        m.judgeMemory.insert(QStringLiteral("mazeCell"), index);
        m.judgeMemory.insert(QStringLiteral("mazeCellSince"), t);
    }
    // Off the grid (-1) the cell clock restarts but can't fail the attempt; entering a cell again
    // starts a new 30 seconds.
    if (index >= 0 && t - m.judgeMemory.value(QStringLiteral("mazeCellSince")).toDouble() > 30)
        c.reason = Localization::tr("Робот находится в одной ячейке лабиринта более 30 секунд.");
}

// Score, penalties and time from the registered cells counted against the maze's path.
void mazeOutcome(JudgeContext &c, const JudgeMembers &m, const QJsonObject &maze, double t)
{
    // A set makes a path cell listed twice count once.
    QSet<int> path;
    for (const QJsonValue &value : maze.value(QStringLiteral("path")).toArray())
        if (value.isDouble())
            path.insert(taskengine::clampToInt(value.toDouble()));
    int forwardOnPath = 0;
    for (int cellIndex : std::as_const(m.mazeForwardCells))
        forwardOnPath += path.contains(cellIndex) ? 1 : 0;
    int returnOnPath = 0;
    int returnOffPath = 0;
    for (int cellIndex : std::as_const(m.mazeReturnCells))
        (path.contains(cellIndex) ? returnOnPath : returnOffPath) += 1;

    // One on-path cell in each direction earns nothing, and max keeps an empty direction at 0
    // rather than -1. With 5 on-path cells registered going out and 3 coming back the score is 4 +
    // 2 = 6.
    c.score = std::max(0, forwardOnPath - 1) + std::max(0, returnOnPath - 1);
    // Only off-path cells of the return trip cost anything, 10 each, and the same amount is added
    // to the time: 2 such cells at t = 100 give 20 penalties and an adjusted time of 120.
    c.penalties = returnOffPath * 10;
    c.adjustedTime = t + returnOffPath * 10;
    c.holdSeconds = 0;
}

// Beyond the beginner maze the robot returns home once it reaches the green cell.
void mazePhase(JudgeContext &c, TaskJudgeView &view, const QJsonObject &rules, bool returning)
{
    JudgeMembers &m = view.members();
    if (c.kind == QLatin1String("mazeBeginner")) {
        c.finished = c.finish;
        c.phase = Localization::tr("Поиск зелёной ячейки");
        return;
    }
    // The flag is never cleared here, so the robot stays on the return leg after it leaves the
    // green cell.
    if (!returning && c.finish)
        m.judgeMemory.insert(QStringLiteral("returning"), true);
    // The flag is read again from memory instead of using the parameter, so the call that reaches
    // the green cell already switches to the home check and the return phase text.
    if (m.judgeMemory.value(QStringLiteral("returning")).toBool()) {
        // The rules may bind home to another zone id; a binding that is not a string leaves the
        // default.
        QString home = QStringLiteral("check-home");
        const QJsonValue binding = rules.value(QStringLiteral("zoneBindings")).toObject().value(QStringLiteral("home"));
        if (binding.isString())
            home = binding.toString();
        c.finished = TaskJudge::robotInZone(c, view, home, 0);
        c.phase = Localization::tr("Обратный путь");
    } else {
        c.finished = false;
        c.phase = Localization::tr("Путь к зелёной ячейке");
    }
}

} // namespace

void judgeMaze(JudgeContext &c, TaskJudgeView &view)
{
    JudgeMembers &m = view.members();
    const QJsonObject rules = courseRules(view);
    const QJsonObject maze = rules.value(QStringLiteral("maze")).toObject();
    const double t = view.time();
    const int index = mazeCellAt(maze, view.robot(0).position);
    timeInMazeCell(c, m, index, t);

    // A cell's check zone registers it on the way there or back.
    const bool returning = m.judgeMemory.value(QStringLiteral("returning")).toBool();
    // Being in the cell is not enough, the robot must also be in that cell's own check zone. The
    // sets ignore repeated inserts, so standing there over many calls scores once.
    if (index >= 0 && TaskJudge::robotInZone(c, view, QStringLiteral("check-cell-%1").arg(index), 0))
        (returning ? m.mazeReturnCells : m.mazeForwardCells).insert(index);

    mazeOutcome(c, m, maze, t);
    mazePhase(c, view, rules, returning);
}

void judgeRing(JudgeContext &c, TaskJudgeView &view)
{
    JudgeMembers &m = view.members();
    const JudgeRobot robot = view.robot(0);
    const int id = robotIdOf(robot);
    const double t = view.time();
    const QPainterPath outline = view.robotPath(0, robot.position, robot.heading);
    // A robot straddling the edge is neither inside nor out: it does not fail, but it can't finish
    // either.
    const bool inside = c.ringPath.contains(outline);
    const bool out = !c.ringPath.intersects(outline);
    const bool macro = c.kind == QLatin1String("ringMacro");

    if (out) {
        if (!m.outsideSince.contains(id))
            m.outsideSince.insert(id, t);
        // ringMacro fails at once when no part of the robot touches the ring; the other kinds
        // allow up to 5 seconds, counted from the first call outside.
        if (macro || t - m.outsideSince.value(id) > 5)
            c.reason = Localization::tr("Робот полностью покинул ринг.");
    } else {
        m.outsideSince.remove(id);
    }

    const QJsonObject mechanism = robot.description.value(QStringLiteral("mechanism")).toObject();
    // An empty mechanism is accepted. A mechanism with no type fails like any type other than
    // "fixed", because the missing value reads as an empty string.
    if (!mechanism.isEmpty() && mechanism.value(QStringLiteral("type")).toString() != QLatin1String("fixed"))
        c.reason = Localization::tr("В этом кегельринге разрешены только неподвижные клешни.");

    const int total = view.propCount();
    if (!macro) {
        // The total > 0 test keeps an empty ring, where 0 == 0, from counting as solved. All
        // motion must have stopped with the robot wholly inside.
        c.finished = c.objectsOutside == total && total > 0 && c.allStopped && inside;
        c.score = c.objectsOutside;
        c.phase = Localization::tr("Вытолкнуто банок: %1 / %2").arg(plain(c.objectsOutside), plain(total));
        return;
    }
    const int whites = int(c.whiteIds.size());
    c.finished = c.whiteOutside == whites && whites > 0 && c.allStopped && inside;
    c.score = c.whiteOutside;
    // Each black can outside costs 15, both as penalty and as added seconds: 2 cans at t = 40 give
    // 30 penalties and an adjusted time of 70.
    c.penalties = c.blackOutside * 15;
    c.adjustedTime = t + c.blackOutside * 15;
    c.holdSeconds = 0;
    c.phase = Localization::tr("Белые: %1 / %2; чёрные вне ринга: %3")
                  .arg(plain(c.whiteOutside), plain(whites), plain(c.blackOutside));
}

// Settles a ringMacro attempt that ran out of time. Each white can still in the ring adds 10 and
// each black one outside adds 15 to the limit: with a limit of 120, 3 of 5 whites out and 1 black
// out, the adjusted time is 15 + 120 + 20 = 155. Completion needs at least one white can out and
// everything stopped; otherwise a reason is set.
void ringMacroLimit(JudgeContext &c, TaskJudgeView &view)
{
    Q_UNUSED(view);
    if (!c.timedOut)
        return;
    const int whites = int(c.whiteIds.size());
    c.adjustedTime = c.blackOutside * 15 + c.limit + (whites - c.whiteOutside) * 10;
    if (c.whiteOutside > 0 && c.allStopped) {
        c.finished = true;
        c.holdSeconds = 0;
    } else {
        c.reason = Localization::tr("К лимиту нужно вытолкнуть хотя бы одну белую банку и остановиться.");
    }
}

void judgeLineRoute(JudgeContext &c, TaskJudgeView &view)
{
    JudgeMembers &m = view.members();
    const JudgeRobot robot = view.robot(0);
    const int id = robotIdOf(robot);
    const QJsonArray route = courseRules(view).value(QStringLiteral("route")).toArray();
    const int count = int(route.size());

    // Progress resumes from the stored index, so points count only in route order and a passed
    // point is never tested again.
    int idx = std::max(0, m.routeProgress.value(id, 0));
    while (idx < count) {
        const QJsonArray point = route.at(idx).toArray();
        // The optional third number is a reach in scene units, scaled by ten; without it the reach
        // is 80 mm. The limit below never drops under 60 mm, so a third value of 4 still gives 60.
        // One call may pass several points if they all lie within reach.
        const double reach = point.size() < 3 ? 80 : numberOr(point.at(2), 0) * 10;
        if (QLineF(robot.position, pairMm(point)).length() > std::max(60.0, reach))
            break;
        ++idx;
    }
    m.routeProgress.insert(id, idx);

    // The last route point may still be open when the finish is reached: 9 of 10 is enough. idx >
    // 0 keeps an empty route, or one with a single unreached point, from finishing.
    c.finished = c.finish && idx >= count - 1 && idx > 0;
    c.holdSeconds = 0;
    c.score = idx;
    c.phase = Localization::tr("Маршрут: %1 / %2").arg(plain(idx), plain(count));
    lineDeparture(c, view, 5, Localization::tr("Робот полностью потерял линию более чем на 5 секунд."));
}

void judgeSlalom(JudgeContext &c, TaskJudgeView &view)
{
    JudgeMembers &m = view.members();
    const JudgeRobot robot = view.robot(0);
    const int id = robotIdOf(robot);
    const QPointF cur = robot.position;
    // With no stored position prev equals cur, so no can is seen as crossed. This function only
    // reads previousPositions.
    const QPointF prev = m.previousPositions.value(id, cur);
    const QJsonArray cans = courseRules(view).value(QStringLiteral("slalomCans")).toArray();
    const QList<QPolygonF> polygons = view.robotPath(0, robot.position, robot.heading).toFillPolygons();
    const int propCount = view.propCount();

    for (int i = 0; i < cans.size(); ++i) {
        const QJsonObject can = cans.at(i).toObject();
        const QPointF o = pairMm(can.value(QStringLiteral("origin")));
        const QJsonArray dir = can.value(QStringLiteral("direction")).toArray();
        const QPointF d(dir.size() > 0 ? dir.at(0).toDouble() : 0, dir.size() > 1 ? dir.at(1).toDouble() : 0);
        // Signed distances along the can's direction, negative before the can. A sign change
        // between prev and cur means the robot's position crossed the line through the can.
        const double before = QPointF::dotProduct(prev - o, d);
        const double after = QPointF::dotProduct(cur - o, d);
        const double lateral = d.x() * (cur.y() - o.y()) - d.y() * (cur.x() - o.x());
        // Each can is judged once, at its first forward crossing. The lateral limit ignores
        // crossings far off to the side; it is 600 mm when the direction has length 1.
        if (!m.slalomPassed.contains(i) && before < 0 && after >= 0 && std::fabs(lateral) < 600) {
            double smallest = std::numeric_limits<double>::infinity();
            double largest = -std::numeric_limits<double>::infinity();
            for (const QPolygonF &polygon : polygons)
                for (const QPointF &v : polygon) {
                    // The cross product tells the side of the direction a vertex lies on. For
                    // direction (1, 0) it is simply the y offset from the can.
                    const double side = d.x() * (v.y() - o.y()) - d.y() * (v.x() - o.x());
                    smallest = std::min(smallest, side);
                    largest = std::max(largest, side);
                }
            // The whole outline must be on the required side: for "left" even the largest value is
            // negative, otherwise even the smallest is positive.
            const bool sideRight =
                can.value(QStringLiteral("side")).toString() == QLatin1String("left") ? largest < 0 : smallest > 0;
            bool orderRight = true;
            for (int k = 0; k < i; ++k)
                orderRight = orderRight && m.slalomPassed.contains(k);
            if (!sideRight || !orderRight)
                m.slalomWrong.insert(i);
            // A can passed wrongly is still marked as passed, so it does not make the later cans
            // out of order. Taking can 2 before can 1 makes only can 2 wrong, provided can 0 was
            // passed first.
            m.slalomPassed.insert(i);
        }
        const QString canId = can.value(QStringLiteral("id")).toString();
        for (int p = 0; p < propCount; ++p) {
            const JudgeProp prop = view.prop(p);
            // A can displaced by more than 50 mm stays in the set, even if it is pushed back
            // later.
            if (propItemId(view, prop) == canId && QLineF(prop.position, o).length() > 50)
                m.slalomKnocked.insert(i);
        }
    }

    c.penalties = 3 * int(m.slalomWrong.size()) + int(m.slalomKnocked.size());
    // At the finish every can not yet passed becomes wrong, so the penalty is computed again. 2
    // wrong and 1 knocked can give 3 * 2 + 1 = 7.
    if (c.finish) {
        for (int i = 0; i < cans.size(); ++i)
            if (!m.slalomPassed.contains(i))
                m.slalomWrong.insert(i);
        c.penalties = 3 * int(m.slalomWrong.size()) + int(m.slalomKnocked.size());
    }
    c.finished = c.finish;
    c.holdSeconds = 0;
    c.score = int(m.slalomPassed.size());
    c.phase = Localization::tr("Банки: %1 / %2; штраф: %3")
                  .arg(plain(int(m.slalomPassed.size())), plain(int(cans.size())), plain(c.penalties));
    lineDeparture(c, view, 10, Localization::tr("Робот полностью потерял линию более чем на 10 секунд."));
}

void judgeTwins(JudgeContext &c, TaskJudgeView &view)
{
    if (view.robotCount() < 2) {
        c.finished = false;
        c.phase = Localization::tr("Для задания нужны два робота");
        return;
    }
    JudgeMembers &m = view.members();
    const QJsonObject rules = courseRules(view);
    const QJsonObject bindings = rules.value(QStringLiteral("zoneBindings")).toObject();
    const QJsonArray firsts = bindings.value(QStringLiteral("twinFirstTargets")).toArray();
    const QJsonArray finishes = bindings.value(QStringLiteral("finishes")).toArray();
    const QJsonArray wrongs = bindings.value(QStringLiteral("wrongFinishes")).toArray();

    bool done = true;
    for (int r = 0; r < 2; ++r) {
        const QString key = QStringLiteral("twin-first-%1").arg(r);
        // The first target is remembered, so each robot may leave it before going to its finish.
        // This runs for both robots, whatever done already says.
        if (r < firsts.size() && TaskJudge::robotInZone(c, view, firsts.at(r).toString(), r))
            m.judgeMemory.insert(key, true);
        if (r < wrongs.size() && TaskJudge::robotInZone(c, view, wrongs.at(r).toString(), r))
            c.reason = Localization::tr("Робот %1 выбрал неверный финиш.").arg(r + 1);
        // Unlike the first target, the finish is not remembered: both robots must stand stopped in
        // their own finish zones in the same call. A robot with no finish listed can't complete
        // the task.
        if (done)
            done = m.judgeMemory.value(key).toBool() && r < finishes.size()
                   && TaskJudge::robotInZone(c, view, finishes.at(r).toString(), r)
                   && TaskJudge::allWheelsStopped(view.robot(r));
    }

    const QJsonArray pairs = rules.value(QStringLiteral("pairs")).toArray();
    // Both counts start from zero on each call and follow the current prop positions, so a can
    // moved back to its origin no longer counts.
    int correct = 0;
    int wrong = 0;
    const int propCount = view.propCount();
    for (const QJsonValue &value : pairs) {
        const QJsonObject pair = value.toObject();
        const QString correctId = pair.value(QStringLiteral("correct")).toString();
        const QString wrongId = pair.value(QStringLiteral("wrong")).toString();
        const QPointF origin = pairMm(pair.value(QStringLiteral("origin")));
        const QPointF wrongOrigin = pairMm(pair.value(QStringLiteral("wrongOrigin")));
        for (int p = 0; p < propCount; ++p) {
            const JudgeProp prop = view.prop(p);
            const QString id = propItemId(view, prop);
            // A correct can counts once it is more than 100 mm from its origin, while a wrong one
            // counts after only 50 mm. At 70 mm a wrong can already blocks completion and a
            // correct one does not yet score.
            if (id == correctId && QLineF(prop.position, origin).length() > 100)
                ++correct;
            if (id == wrongId && QLineF(prop.position, wrongOrigin).length() > 50)
                ++wrong;
        }
    }
    c.score = correct;
    c.penalties = wrong;
    c.finished = done && correct == pairs.size() && wrong == 0;
    c.phase = Localization::tr("Правильные банки: %1 / %2; неверные: %3")
                  .arg(plain(correct), plain(int(pairs.size())), plain(wrong));
}

} // namespace studio::disciplines
