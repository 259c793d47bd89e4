// The course kinds of the referee: travel stages, relay, rescue and car rally.

#include "tasks/CourseReferee.h"
#include "world/CollisionGeometry.h"
#include "tasks/TaskEngineContext.h"

#include "core/Localization.h"

#include <algorithm>
#include <cmath>

namespace studio::course::detail {

namespace {

// Reads the status from the state at the moment of the call, so an end set earlier in the same
// tick is noticed.
bool running(const CourseContext &context)
{
    return context.state.value(QStringLiteral("status")).toString() == QLatin1String("running");
}

double distance(const QPointF &a, const QPointF &b)
{
    return vectorLength(a.x() - b.x(), a.y() - b.y());
}

bool inRect(const QRectF &rect, const QPointF &p)
{
    // All four borders belong to the rectangle.
    return p.x() >= rect.left() && p.x() <= rect.right() && p.y() >= rect.top() && p.y() <= rect.bottom();
}

// A prop radius in centimetres.
double propRadius(const QJsonObject &prop, double fallbackMm)
{
    // The fallback passes through the same division as the stored radius, so 33 gives 3.3.
    return numberOr(prop.value(QStringLiteral("radius")), fallbackMm) / 10;
}

} // namespace

// ---- Travel ----------------------------------------------------------------

namespace {

// What the travel course's checks share of one tick: the robot's place and
// radius, the stages and the maze grid.
struct TravelTick
{
    // Reads everything once, so each check of the tick sees the same position and time. The
    // context is held by reference, and the checks write their results into its state.
    TravelTick(CourseContext &contextIn, const RefereeRobot &robotIn);

    CourseContext &context;
    const RefereeRobot &robot;
    const QJsonObject &rules;
    // Each stage is a circle written as x, y and radius.
    QJsonArray stages;
    int n = 0;
    QPointF p;
    // Distance from the robot's origin to its farthest outline point.
    double R = 0;
    double now = 0;
    QJsonObject maze;
    QPointF o;    // maze origin
    double c = 0; // maze cell size
    int cols = 0;
    int rows = 0;

    // Cell index of the position; -1 when the cell size is not positive (no grid).
    double cellOf(int *column, int *row) const
    {
        // Written as a negated comparison so that a NaN size is refused too. The outputs keep the
        // caller's values in this case.
        if (!(c > 0))
            return -1.0;
        // floor, unlike truncation, gives positions just left of or above the origin the index -1
        // instead of 0.
        const double col = std::floor((p.x() - o.x()) / c);
        const double rw = std::floor((p.y() - o.y()) / c);
        if (column)
            *column = intOr(QJsonValue(col), -1);
        if (row)
            *row = intOr(QJsonValue(rw), -1);
        // Cells are numbered row by row: with 5 columns of size 30, an offset of (70, 40) is
        // column 2, row 1, cell 7. Nothing is range checked here, so column 5 of row 0 also gives
        // 5, the number of column 0 in row 1. Callers that need a real cell must check column and
        // row themselves.
        return col + double(cols) * rw;
    }
    bool offLine(const QJsonArray &line) const
    {
        // The robot may lie beside the line by its own radius plus 1.5: with R = 12 it is off only
        // beyond 13.5. Inside a detour it is never off. An absent line has distance 1e9 and so
        // counts as left.
        return !inDetour(context, robot) && polylineDistance(line, p) > R + 1.5;
    }
};

// Members are initialised in the order of their declaration, and later ones read earlier ones:
// stages needs rules, n needs stages, and the grid values need maze. Keep that order when adding
// fields. A missing cell size becomes 30, and negative column or row counts become 0.
TravelTick::TravelTick(CourseContext &contextIn, const RefereeRobot &robotIn)
    : context(contextIn)
    , robot(robotIn)
    , rules(contextIn.rules)
    , stages(rules.value(QStringLiteral("stages")).toArray())
    , n(int(std::min<qsizetype>(stages.size(), std::numeric_limits<int>::max())))
    , p(contextIn.footprints.point(robotIn))
    , R(contextIn.footprints.radius(robotIn))
    , now(contextIn.time)
    , maze(objectAt(rules, QStringLiteral("travelMaze")))
    , o(pointFromPair(maze.value(QStringLiteral("origin")).toArray()))
    , c(numberOr(maze.value(QStringLiteral("cell")), 30))
    , cols(std::max(0, intOr(maze.value(QStringLiteral("cols")), 0)))
    , rows(std::max(0, intOr(maze.value(QStringLiteral("rows")), 0)))
{}

// A forward stage reached: its points, and the next stage.
void reachForwardStage(TravelTick &t, int &i)
{
    // The stage number is the caller's variable, so the checks after this call already apply to
    // the next stage. At most one stage is passed in a call.
    if (i < t.n && insideCircle(t.p, arrayValueAt(t.stages, i).toArray())) {
        static const int points[] = {40, 80, 40, 0};
        // The points table covers stages 0 to 3; any later stage is recorded with 0 points.
        awardCourseEvent(t.context, QStringLiteral("stage-%1").arg(i), Localization::tr("Пройден этап %1").arg(i + 1),
                         i < 4 ? points[i] : 0, 0);
        ++i;
        t.context.state.insert(QStringLiteral("stage"), i);
    }
}

// False (the course failed) when the robot leaves the maze or stays 30 s in one cell.
bool keepsToMaze(TravelTick &t, bool returning)
{
    const QPointF &p = t.p;
    const QPointF &o = t.o;
    // Sideways the robot's origin may leave the grid by the robot's radius, but vertically it must
    // stay within the rows. With 5 columns of 30 and R = 12, x may run from -12 to 162 relative to
    // the maze origin.
    if (!returning) {
        if (o.x() - t.R > p.x() || p.x() > o.x() + t.cols * t.c + t.R || o.y() > p.y()
            || p.y() > o.y() + t.rows * t.c) {
            failCourse(t.context, Localization::tr("Робот покинул лабиринт до его финиша."));
            return false;
        }
    }
    const double cell = t.cellOf(nullptr, nullptr);
    const QJsonValue known = t.context.state.value(QStringLiteral("travelCell"));
    // The timer restarts whenever the cell number changes or none is stored yet. It lives in the
    // state because it has to outlast the tick.
    if (!known.isDouble() || known.toDouble() != cell) {
        t.context.state.insert(QStringLiteral("travelCell"), cell);
        t.context.state.insert(QStringLiteral("cellTime"), t.now);
    }
    // A robot that entered its cell at 12 s fails at 42 s; moving to another cell and back starts
    // the count again.
    if (t.now - t.context.state.value(QStringLiteral("cellTime")).toDouble() >= 30) {
        failCourse(t.context, Localization::tr("Робот не покидает ячейку лабиринта 30 секунд."));
        return false;
    }
    return true;
}

// Points for each white pin pushed out of the ring.
void scorePushedPins(TravelTick &t)
{
    const QJsonObject ring = objectAt(t.rules, QStringLiteral("ring"));
    const QPointF ringCentre(ring.value(QStringLiteral("cx")).toDouble(), ring.value(QStringLiteral("cy")).toDouble());
    for (const QJsonValue &value : t.rules.value(QStringLiteral("white")).toArray()) {
        // Pins named by the rules but absent from the scene are skipped.
        const auto pin = t.context.props.constFind(text(value));
        if (pin == t.context.props.constEnd())
            continue;
        const double d = distance(ringCentre, coursePoint(*pin));
        // The whole pin must be outside, not just its centre: with a ring radius of 50 and a pin
        // radius of 3.3 it counts from a distance of 53.3. The pin's key serves as the event id,
        // which gives each pin its own event.
        if (ring.value(QStringLiteral("radius")).toDouble() <= d - propRadius(*pin, 33))
            awardCourseEvent(t.context, pin.key(), Localization::tr("Кегля вытолкнута."), 5, 0);
    }
}

// A course without a return ends when the robot stands in the finish.
void finishForwardChain(TravelTick &t)
{
    // With a bound zone practically the whole robot must be inside, and 0.999 leaves room for
    // rounding in the areas. Without one the robot's origin within the finish circle is enough.
    const QString finishZone = text(objectAt(t.rules, QStringLiteral("zoneBindings")).value(QStringLiteral("finish")));
    const bool atFinish = finishZone.isEmpty() ? insideCircle(t.p, t.rules.value(QStringLiteral("finish")).toArray())
                                               : zoneCoverage(t.context, finishZone, t.robot) >= 0.999;
    // The short standstill keeps a robot that merely drives through from finishing.
    if (atFinish && stationarySeconds(t.context, t.context.footprints.key(t.robot)) >= 0.1)
        setCourseStatus(t.context, QStringLiteral("success"), Localization::tr("Большое путешествие завершено."));
}

// On the way back through the maze: false (the course failed) when the robot
// leaves it, else the cells it passes are recorded.
bool trackReturnMaze(TravelTick &t)
{
    // These stay at -1 when there is no grid, and the test below then treats the robot as outside.
    int col = -1;
    int row = -1;
    const double cell = t.cellOf(&col, &row);
    const bool inMaze = cell >= 0 && col >= 0 && col < t.cols && row >= 0 && row < t.rows;
    if (!inMaze) {
        // Outside the grid the robot is still accepted within 35 of the centre of stage 1, where
        // the way back into the maze begins. The stage's own radius is replaced for this test.
        QJsonArray circle = arrayValueAt(t.stages, 1).toArray();
        // insideCircle refuses fewer than three numbers and replace needs index 2 to exist, so a
        // short circle is padded with zeros.
        while (circle.size() < 3)
            circle.append(0);
        circle.replace(2, 35);
        if (!insideCircle(t.p, circle)) {
            failCourse(t.context, Localization::tr("Робот покинул лабиринт на обратном пути."));
            return false;
        }
    } else {
        QJsonArray cells = t.context.state.value(QStringLiteral("returnCells")).toArray();
        // Same numbering as cellOf, now known to lie within the grid.
        const double index = double(t.cols) * row + col;
        // A cell is added only on a change, so standing still adds nothing. Turning back into an
        // earlier cell adds it again, which makes the record longer than the shortest path.
        if (cells.isEmpty() || cells.last().toDouble() != index) {
            cells.append(index);
            t.context.state.insert(QStringLiteral("returnCells"), cells);
        }
    }
    return true;
}

// Whether the recorded way back through the maze is its shortest path.
bool tookShortestReturn(const TravelTick &t)
{
    const QJsonArray path = t.maze.value(QStringLiteral("path")).toArray();
    const QJsonArray cells = t.context.state.value(QStringLiteral("returnCells")).toArray();
    // The path is stored in the outward direction and compared backwards: a path of 0, 1, 6
    // matches the record 6, 1, 0. Different lengths settle the answer without entering the loop.
    bool shortest = path.size() == cells.size();
    for (qsizetype k = 0; shortest && k < path.size(); ++k)
        shortest = path.at(path.size() - 1 - k).toDouble() == cells.at(k).toDouble();
    return shortest;
}

// Return stage `j` reached: its points (more with the cargo pin and by the
// shortest way), and at home the course's end.
void reachReturnStage(TravelTick &t, int j)
{
    CourseContext &context = t.context;
    const QJsonObject cargo = context.props.value(text(t.rules.value(QStringLiteral("cargo"))));
    const double pinRadius = propRadius(cargo, 33);
    const QPointF pin = coursePoint(cargo);
    // The pin counts as carried when it is within 2 of touching the robot's circle: with R = 12
    // and a pin radius of 3.3 the distance must be below 17.3.
    const bool carried = t.R + pinRadius + 2 > distance(t.p, pin);
    // Only return stage 2 follows the maze, so the recorded cells matter there alone.
    const bool shortest = j == 2 && tookShortestReturn(t);
    // The plain stage gives 20; the cargo pin or the shortest way alone gives 40, and both
    // together give 80.
    const double points = shortest ? (carried ? 80 : 40) : (carried ? 40 : 20);
    awardCourseEvent(context, QStringLiteral("return-%1").arg(j),
                     j > 0 ? Localization::tr("Обратный этап %1").arg(j) : Localization::tr("Выход из кегельринга"),
                     points, 0);
    if (shortest)
        awardCourseEvent(context, QStringLiteral("shortest-return"),
                         Localization::tr("Обратный лабиринт пройден по кратчайшему пути."), 0, 0);
    // Lowering the stored number raises j by one on the next tick, see judgeReturnJourney.
    context.state.insert(QStringLiteral("returnStage"),
                         intOr(context.state.value(QStringLiteral("returnStage")), 0) - 1);
    // The last return stage is home. The robot must still carry the pin, and the pin itself must
    // lie within 17.5 plus its radius of the home point; otherwise the run fails although the
    // robot is back.
    if (j == t.n - 1) {
        const QPointF home = pointFromPair(t.rules.value(QStringLiteral("home")).toArray());
        if (carried && distance(pin, home) <= 17.5 + pinRadius)
            setCourseStatus(context, QStringLiteral("success"),
                            Localization::tr("Центральная кегля доставлена на старт."));
        else
            failCourse(context, Localization::tr("Робот вернулся без центральной кегли."));
    }
}

// Judges one tick of the way back. The checks that can fail the course come before the target
// test, so a robot that left the line or the maze gets no points for the stage.
void judgeReturnJourney(TravelTick &t, bool returning, const QJsonArray &stageLines)
{
    CourseContext &context = t.context;
    const int n = t.n;
    // First tick after the last forward stage: the way back is opened here and judged at once.
    if (!returning) {
        context.state.insert(QStringLiteral("returning"), true);
        context.state.insert(QStringLiteral("returnStage"), n - 2);
    }
    // The stored number counts down while j counts up. With n = 4 it starts at 2, giving j = 0,
    // and ends at -1, giving j = 3, which is home.
    const int j = n - intOr(context.state.value(QStringLiteral("returnStage")), 0) - 2;
    if (j == 2 && !trackReturnMaze(t))
        return;
    if ((j == 1 || j == 3) && t.offLine(arrayValueAt(stageLines, j == 1 ? 2 : 0).toArray())) {
        failCourse(context, Localization::tr("Сход с линии на обратном пути."));
        return;
    }
    if (j < 0 || j >= n)
        return;
    // With n = 4 the targets for j = 0, 1, 2 are stages 2, 1, 0, and j = 3 leads to the home
    // circle.
    const QJsonArray target =
        j < n - 1 ? arrayValueAt(t.stages, n - 2 - j).toArray() : t.rules.value(QStringLiteral("home")).toArray();
    if (!insideCircle(t.p, target))
        return;
    reachReturnStage(t, j);
}

} // namespace

// Stages come first, so a robot that has just reached a circle is judged by the rules of the stage
// it enters. Then come the checks that can fail the course, then the pins, and only after the last
// stage the finish or the way back.
void judgeTravelCourse(CourseContext &context, const RefereeRobot &robot)
{
    TravelTick t(context, robot);
    int i = courseStage(context);
    reachForwardStage(t, i);
    const bool returning = context.state.value(QStringLiteral("returning")).toBool();
    // Stage 1 is the maze and has no line to follow.
    if (i == 1 && !keepsToMaze(t, returning))
        return;
    const QJsonArray stageLines = t.rules.value(QStringLiteral("stageLines")).toArray();
    // Lines are checked only on stages 0 and 2; the number of the stage is also the index of its
    // line.
    if ((i == 0 || i == 2) && t.offLine(arrayValueAt(stageLines, i).toArray())) {
        failCourse(context, Localization::tr("Сход с линии вне зоны объезда."));
        return;
    }
    scorePushedPins(t);
    if (i != t.n)
        return;
    if (!t.rules.value(QStringLiteral("return")).toBool()) {
        finishForwardChain(t);
        return;
    }
    judgeReturnJourney(t, returning, stageLines);
}

// ---- Relay -----------------------------------------------------------------

bool isRelay53(const CourseContext &context)
{
    return rulesOf(context).relay53;
}

QRectF transferRect(const CourseContext &context)
{
    return rulesOf(context).transfer;
}

QRectF transferBand(const CourseContext &context)
{
    const RulesMemo &rules = rulesOf(context);
    // Only the left and right sides move inwards: a width of 60 with a boundary of 2 leaves 56,
    // and the height stays.
    return rules.transfer.adjusted(rules.boundaryWidth, 0, -rules.boundaryWidth, 0);
}

double relayElapsed(const CourseContext &context)
{
    // The relay clock starts when the first robot leaves the transfer band: 0 until then.
    const QJsonValue start = context.state.value(QStringLiteral("relayStart"));
    const double elapsed = start.isDouble() ? context.time - start.toDouble() : 0;
    // The inner maximum matters for a negative limit, since std::clamp requires its lower bound
    // not to exceed the upper one.
    return std::clamp(elapsed, 0.0, std::max(0.0, rulesOf(context).limit));
}

void relayDeparture(CourseContext &context, const QString &reason, bool final)
{
    // The number is raised before the event is awarded and becomes part of its id, so each
    // departure is a separate event costing one point.
    const int n = int(std::trunc(courseVariable(context, QStringLiteral("Сходы"), 0))) + 1;
    setCourseVariable(context, QStringLiteral("Сходы"), n);
    awardCourseEvent(context, QStringLiteral("relay-departure-%1").arg(n), reason, -1, 0);
    // A final departure ends the course, so a pending restart request is dropped.
    if (final) {
        context.state.remove(QStringLiteral("relayRestartRequired"));
        setCourseStatus(context, QStringLiteral("incomplete"), reason);
        return;
    }
    context.state.insert(QStringLiteral("relayRestartRequired"), true);
    context.state.insert(QStringLiteral("reason"), reason);
    // Forgets who held the baton, the route progress and the timers, so the next attempt begins
    // without a holder. The relay's start time is not in the list, so its clock keeps running.
    for (const char *key : {"lastHolder", "batonLap", "batonReady", "relayPending", "relayDirections", "relayLocked",
                            "relayExited", "route", "offline", "stationary"})
        context.state.remove(QString::fromLatin1(key));
}

bool checkRelayLine(CourseContext &context, const QJsonArray &centerline)
{
    // Without the line rule, or with fewer than two points to draw it, the check passes.
    if (!rulesOf(context).line || centerline.size() <= 1)
        return true;
    QPainterPath line(pointFromPair(arrayValueAt(centerline, 0).toArray()));
    for (qsizetype i = 1; i < centerline.size(); ++i)
        line.lineTo(pointFromPair(arrayValueAt(centerline, i).toArray()));
    QPainterPathStroker stroker;
    stroker.setWidth(numberOr(context.rules.value(QStringLiteral("lineWidth")), 5));
    // The centreline becomes a band of the line's width. A robot is off the line only when no part
    // of its outline meets the band.
    const QPainterPath area = stroker.createStroke(line);
    for (const RefereeRobot &robot : std::as_const(context.robots)) {
        // The first robot found off the line ends the loop, so one tick costs one departure even
        // if several robots are off.
        if (!context.footprints.placed(robot).intersects(area)) {
            relayDeparture(context, Localization::tr("Робот сошёл с линии."), false);
            return false;
        }
    }
    return true;
}

bool batonTouchesRobot(const CourseContext &context, const QJsonObject &baton, const QString &key)
{
    for (const RefereeRobot &robot : context.robots) {
        if (context.footprints.key(robot) != key)
            continue;
        // The margin of 0.05 lets a baton that just rests against the robot count as touching: the
        // default radius of 25 becomes 2.55.
        const double r = propRadius(baton, 25) + 0.05;
        QPainterPath circle;
        circle.addEllipse(coursePoint(baton), r, r);
        return context.footprints.placed(robot).intersects(circle);
    }
    return false;
}

bool footprintOutsideRect(const QPainterPath &placed, const QRectF &rect)
{
    // A corner on the border already counts as inside, because inRect includes its edges.
    for (const QPointF &point : pathPoints(placed))
        if (inRect(rect, point))
            return false;
    return true;
}

namespace {

// The robot holding the baton (its key in `key`), or none.
const RefereeRobot *batonHolder(const CourseContext &context, const QJsonObject &baton, QString *key)
{
    // The extra contains test matters because a missing heldBy reads as -1 and would match a robot
    // with that id. Without a holder the key is left untouched. The pointer refers into the
    // context's robot list and is good only while that list stays unchanged.
    for (const RefereeRobot &robot : std::as_const(context.robots)) {
        if (baton.value(QStringLiteral("heldBy")).toDouble(-1)
                == robot.description().value(QStringLiteral("id")).toDouble()
            && baton.contains(QStringLiteral("heldBy"))) {
            *key = context.footprints.key(robot);
            return &robot;
        }
    }
    return nullptr;
}

// The clock starts when the first robot leaves the transfer band; false
// when the line is left once it runs.
bool keepsRelayClockAndLine(CourseContext &context, double now)
{
    QJsonObject &state = context.state;
    if (!state.value(QStringLiteral("relayStart")).isDouble()) {
        const QRectF band = transferBand(context);
        for (const RefereeRobot &robot : std::as_const(context.robots)) {
            const QRectF box = context.footprints.placed(robot).boundingRect();
            // The bounding box must lie wholly within the band; a robot that sticks out with one
            // corner has already started the clock.
            if (!(box.left() >= band.left() && box.right() <= band.right() && box.top() >= band.top()
                  && box.bottom() <= band.bottom())) {
                state.insert(QStringLiteral("relayStart"), now);
                addCourseMessage(context, Localization::tr("Начат отсчёт времени эстафеты."));
                break;
            }
        }
    }
    // The state is read again, so the line is checked in the very tick that starts the clock.
    // Before the start the line does not matter.
    return !(state.value(QStringLiteral("relayStart")).isDouble()
             && !checkRelayLine(context, context.rules.value(QStringLiteral("centerline")).toArray()));
}

// What the relay's steps share of one tick.
struct RelayTick
{
    CourseContext &context;
    bool v53 = false;
    double now = 0;
    QRectF transfer;
    bool batonIn = false;
    // A copy from the start of the tick: it still names the previous holder after takeOverBaton
    // has written the new one.
    QString lastHolder;
    // Used in the ids of penalty events, so that each belongs to the lap count at which it
    // happened.
    double laps = 0;
};

// A new holder: a valid transfer is pending, and the new holder starts its route.
void takeOverBaton(RelayTick &t, const RefereeRobot &holder, const QString &H, QJsonObject &directions,
                   QJsonObject &locked, QJsonObject &exited)
{
    QJsonObject &state = t.context.state;
    // Valid only if there was a holder before, that holder finished its lap, the baton lay in the
    // transfer area afterwards, and it is still there now.
    const bool valid = !t.lastHolder.isEmpty() && state.value(QStringLiteral("batonLap")).toBool()
                       && state.value(QStringLiteral("batonReady")).toBool() && t.batonIn;
    // The transfer is only noted here; creditTransfer counts it once the new holder has left the
    // area. In version 5.3 an invalid takeover also cancels an older pending one.
    if (valid)
        state.insert(QStringLiteral("relayPending"), H);
    else if (t.v53)
        state.remove(QStringLiteral("relayPending"));
    state.insert(QStringLiteral("lastHolder"), H);
    setStateEntry(state, QStringLiteral("route"), H, 0);
    // Both flags are used up by this takeover and must be earned again on the new lap.
    state.insert(QStringLiteral("batonLap"), false);
    state.insert(QStringLiteral("batonReady"), false);
    locked.remove(H);
    if (t.v53)
        exited.remove(H);
    // The first guess comes from the heading: facing right (0 degrees) gives route 0, facing left
    // (180 degrees) gives route 1. followHolderDirection may still correct it.
    directions.insert(H, std::cos(t.context.footprints.pose(holder).radians) > 0 ? 0 : 1);
}

// A holder still in the transfer area turns its route with its motion.
void followHolderDirection(RelayTick &t, const RefereeRobot &holder, const QString &H, QJsonObject &directions,
                           const QJsonObject &locked)
{
    // After leaving the transfer area the direction is fixed, so bends of the track cannot switch
    // the route.
    if (locked.value(H).toBool())
        return;
    QJsonObject &state = t.context.state;
    const QJsonArray previous = objectAt(state, QStringLiteral("previous")).value(H).toArray();
    const double dx = t.context.footprints.point(holder).x() - arrayValueAt(previous, 0).toDouble();
    const int dir = dx > 0 ? 0 : 1;
    // Movements of up to 0.001 are ignored, so a standing robot does not flip its direction. A
    // real change starts the route from its beginning, since progress on one route means nothing
    // on the other.
    if (std::fabs(dx) > 0.001 && dir != directions.value(H).toInt()) {
        directions.insert(H, dir);
        setStateEntry(state, QStringLiteral("route"), H, 0);
    }
}

// The pending transfer counts once its new holder has left the area with the baton.
void creditTransfer(RelayTick &t)
{
    CourseContext &context = t.context;
    setCourseVariable(context, QStringLiteral("Баллы"), courseVariable(context, QStringLiteral("Баллы"), 0) + 1);
    setCourseVariable(context, QStringLiteral("Круги"), courseVariable(context, QStringLiteral("Круги"), 0) + 1);
    addCourseMessage(context, Localization::tr("Эстафета передана, следующий робот выехал на круг."));
    // Written for the first transfer only. Version 5.3 takes the time from the relay clock,
    // otherwise it is the course time.
    if (!courseVariables(context).contains(QStringLiteral("Первая передача, с")))
        setCourseVariable(context, QStringLiteral("Первая передача, с"), t.v53 ? relayElapsed(context) : t.now);
    // With the mark gone the same transfer cannot be counted on the next tick.
    context.state.remove(QStringLiteral("relayPending"));
}

// Follows the holder through its lap: takeover, direction, route progress, leaving the area,
// finished lap, and credit for the transfer that brought it the baton. The order matters, because
// each step reads what the previous ones set.
void judgeHeldBaton(RelayTick &t, const RefereeRobot &holder, const QString &H, double dt)
{
    CourseContext &context = t.context;
    const QJsonObject &rules = context.rules;
    QJsonObject &state = context.state;
    // These are copies. takeOverBaton and followHolderDirection change them by reference, and they
    // reach the state only when written back near the end.
    QJsonObject directions = objectAt(state, QStringLiteral("relayDirections"));
    QJsonObject locked = objectAt(state, QStringLiteral("relayLocked"));
    QJsonObject exited = objectAt(state, QStringLiteral("relayExited"));
    if (H != t.lastHolder)
        takeOverBaton(t, holder, H, directions, locked, exited);
    // A held baton is not ready for a transfer. This comes after takeOverBaton, which needs the
    // flag as it was left while the baton lay free.
    if (t.v53)
        state.insert(QStringLiteral("batonReady"), false);
    followHolderDirection(t, holder, H, directions, locked);
    const QJsonArray routes = rules.value(QStringLiteral("relayRoutes")).toArray();
    // With several routes the direction, 0 or 1, picks one; otherwise a single route serves both
    // directions.
    const QJsonArray route = routes.isEmpty() ? rules.value(QStringLiteral("route")).toArray()
                                              : arrayValueAt(routes, directions.value(H).toInt()).toArray();
    advanceRoute(context, holder, route);
    const QPainterPath &placed = context.footprints.placed(holder);
    const QRectF &transfer = t.transfer;
    // Version 5.3 compares areas, so the outline must not overlap the transfer area at all;
    // otherwise its corners are tested.
    const bool outside = t.v53 ? !placed.intersects([&transfer] {
        QPainterPath rect;
        rect.addRect(transfer);
        return rect;
    }())
                               : footprintOutsideRect(placed, transfer);
    if (outside) {
        exited.insert(H, true);
        locked.insert(H, true);
    }
    // The lap needs both the full route and a mark that the robot has been outside, so a route
    // completed without leaving the area does not count.
    if (objectAt(state, QStringLiteral("route")).value(H).toDouble() >= route.size() && exited.value(H).toBool())
        state.insert(QStringLiteral("batonLap"), true);
    // The pending transfer counts when both the robot and the baton are out of the area.
    if (text(state.value(QStringLiteral("relayPending"))) == H && outside && !t.batonIn)
        creditTransfer(t);
    state.insert(QStringLiteral("relayDirections"), directions);
    state.insert(QStringLiteral("relayLocked"), locked);
    state.insert(QStringLiteral("relayExited"), exited);
    // Version 5.3 has already checked the line in keepsRelayClockAndLine, so only the other rules
    // do it here. Any time off the line takes a point and then fails the run.
    if (!t.v53) {
        checkLineDeparture(context, holder, dt);
        if (objectAt(state, QStringLiteral("offline")).value(H).toDouble() > 0) {
            awardCourseEvent(context, QStringLiteral("off-%1").arg(qint64(t.laps)), Localization::tr("Сход с линии."),
                             -1, 0);
            failCourse(context, Localization::tr("Сход с линии: заезд прерван, сохранён штраф."));
        }
    }
}

// A baton lying in the transfer area after a lap is ready; one lost outside it
// ends the run (or, in version 5.3, is a departure unless its holder still touches it).
void judgeFreeBaton(RelayTick &t, const QJsonObject &baton)
{
    CourseContext &context = t.context;
    const QString &L = t.lastHolder;
    // Only a baton laid down after a finished lap becomes ready.
    if (t.batonIn && context.state.value(QStringLiteral("batonLap")).toBool()) {
        // With no holder so far, as before the first pickup, a baton outside the area costs
        // nothing.
        context.state.insert(QStringLiteral("batonReady"), true);
    } else if (!L.isEmpty() && !t.batonIn) {
        if (!t.v53) {
            awardCourseEvent(context, QStringLiteral("drop-%1").arg(qint64(t.laps)),
                             Localization::tr("Потеря палочки вне зоны передачи."), -1, 0);
            failCourse(context, Localization::tr("Палочка потеряна вне зоны передачи."));
        } else if (!batonTouchesRobot(context, baton, L)) {
            // The departure removes the last holder from the state, so the same lost baton is not
            // charged again on the next tick.
            relayDeparture(context, Localization::tr("Палочка потеряна вне зоны передачи."), false);
        }
    }
}

} // namespace

// Gathers the facts of the tick, then follows the path for a held or a free baton.
void judgeRelay(CourseContext &context, double dt)
{
    const QJsonObject &rules = context.rules;
    const auto batonIt = context.props.constFind(text(rules.value(QStringLiteral("baton"))));
    if (batonIt == context.props.constEnd()) {
        failCourse(context, Localization::tr("На поле отсутствует эстафетная палочка."));
        return;
    }
    const QJsonObject baton = *batonIt;
    const bool v53 = isRelay53(context);
    const double now = context.time;
    const QRectF transfer = transferRect(context);
    QString H;
    const RefereeRobot *holder = batonHolder(context, baton, &H);
    const bool batonIn = inRect(transfer, coursePoint(baton));
    const QString lastHolder = text(context.state.value(QStringLiteral("lastHolder")));
    // Comes before the baton is judged: after a departure the relay's state has been cleared, and
    // the holder read above no longer fits it.
    if (v53 && !keepsRelayClockAndLine(context, now))
        return;
    const double laps = std::trunc(courseVariable(context, QStringLiteral("Круги"), 0));
    RelayTick t{context, v53, now, transfer, batonIn, lastHolder, laps};
    // batonHolder fills the key exactly when it returns a robot, so the pointer can be used here.
    if (!H.isEmpty())
        judgeHeldBaton(t, *holder, H, dt);
    else
        judgeFreeBaton(t, baton);
}

// ---- Rescue ----------------------------------------------------------------

void creditVisitedTiles(CourseContext &context)
{
    const qsizetype tiles = context.rules.value(QStringLiteral("tiles")).toArray().size();
    // The stage is the number of tiles entered; the limit keeps the loop within the tile list.
    const qsizetype stage = std::min<qsizetype>(courseStage(context), tiles);
    for (qsizetype i = 0; i < stage; ++i)
        if (isCourseEventDone(context, QStringLiteral("visited-%1").arg(i)))
            awardCourseEvent(context, QStringLiteral("tile-%1").arg(i),
                             Localization::tr("Плитка зачтена на контрольной точке."), 5, 0);
}

namespace {

int hazardPoints(const QString &type)
{
    if (type == QLatin1String("obstacle"))
        return 20;
    if (type == QLatin1String("gap") || type == QLatin1String("tee") || type == QLatin1String("crossroads"))
        return 10;
    return 0;
}

bool victimInZone(const QPointF &p, double r, const QRectF &zone, const QJsonArray &triangle)
{
    // Moving the borders in by the radius turns a test of the whole disc into a test of its
    // centre. In a zone narrower than the disc left passes right, and the comparisons below then
    // reject every point, which is why they are written out.
    const QRectF shrunk = zone.adjusted(r, r, -r, -r);
    if (!(p.x() >= shrunk.left() && p.x() <= shrunk.right() && p.y() >= shrunk.top() && p.y() <= shrunk.bottom()))
        return false;
    for (qsizetype k = 0; k < triangle.size(); ++k) {
        const QPointF a = pointFromPair(arrayValueAt(triangle, k).toArray());
        const QPointF b = pointFromPair(arrayValueAt(triangle, (k + 1) % triangle.size()).toArray());
        // The cross product divided by the edge length is the distance from the edge, positive on
        // the inner side; multiplying the radius instead avoids a division. For an edge from (0,
        // 0) to (30, 0) and r = 2.5, the point (10, 5) gives 150 against 75 and passes, while (10,
        // 2) gives 60 and fails. The corners must run so that the inside is positive. An empty
        // triangle sets no limit.
        if (crossProduct(b - a, p - a) < vectorLength(b.x() - a.x(), b.y() - a.y()) * r)
            return false;
    }
    return true;
}

} // namespace

namespace {

// Whether the robot covers more than half of tile `s` (its bound zone, or its
// square of the 7-column grid).
bool enteredTile(const CourseContext &context, const RefereeRobot &robot, const QJsonArray &tiles, int s,
                 const QJsonObject &bindings)
{
    const QJsonObject &rules = context.rules;
    const QJsonArray tileZones = bindings.value(QStringLiteral("tileZones")).toArray();
    // A bound zone takes precedence over the grid; tiles beyond the end of the zone list fall back
    // to it.
    if (s < tileZones.size())
        return zoneCoverage(context, text(arrayValueAt(tileZones, s)), robot) > 0.5;
    const QPointF origin = pointFromPair(rules.value(QStringLiteral("tileOrigin")).toArray());
    const double node = std::trunc(arrayValueAt(tiles, s).toObject().value(QStringLiteral("node")).toDouble());
    // Nodes beyond a million tiles are not on any field; such a tile is never entered.
    if (!(std::isfinite(node) && std::fabs(node) < 1e6))
        return false;
    const qint64 k = qint64(node);
    // The double remainder keeps the column within 0 to 6 for negative nodes too, and floor does
    // the same for the row. Node 16 is column 2, row 2, a square starting at (60, 60) from the
    // origin; node -1 is column 6, row -1.
    const qint64 column = ((k % 7) + 7) % 7;
    const double row = std::floor(double(k) / 7);
    QPainterPath square;
    square.addRect(QRectF(origin.x() + column * 30, origin.y() + row * 30, 30, 30));
    const QPainterPath &footprint = context.footprints.placed(robot);
    // More than half of the robot must be on the square; the lower bound avoids dividing by an
    // empty area.
    return pathArea(footprint.intersected(square)) / std::max(1e-9, pathArea(footprint)) > 0.5;
}

// Tile `s` entered: the hazard before it is passed, and a checkpoint credits the tiles so far.
void reachTile(CourseContext &context, const QJsonArray &tiles, int s)
{
    // Entering tile s proves that tile s - 1 was crossed. The first tile has none before it, and
    // the last one is credited in judgeRescueCourse.
    if (s > 0) {
        const QString type = arrayValueAt(tiles, s - 1).toObject().value(QStringLiteral("type")).toString();
        awardCourseEvent(context, QStringLiteral("hazard-%1").arg(s - 1), Localization::tr("Пройдена помеха: ") + type,
                         hazardPoints(type), 0);
    }
    // The visit and the new stage must be stored before the checkpoint is handled:
    // creditVisitedTiles reads both, and the checkpoint tile itself is to be included.
    markCourseEventDone(context, QStringLiteral("visited-%1").arg(s));
    context.state.insert(QStringLiteral("stage"), s + 1);
    if (arrayValueAt(tiles, s).toObject().value(QStringLiteral("type")).toString() == QLatin1String("checkpoint"))
        creditVisitedTiles(context);
}

// Whether a victim lies still and free in its zone, untouched by the robot.
bool victimSettled(const CourseContext &context, const QJsonObject &victim, const QJsonObject &prop,
                   const QList<QPointF> &outline, const QJsonObject &previousProps, double dt)
{
    const QJsonObject &rules = context.rules;
    const QString id = text(victim.value(QStringLiteral("id")));
    const bool live = victim.value(QStringLiteral("live")).toBool();
    const double r = propRadius(prop, 25);
    const QPointF P = coursePoint(prop);
    const QRectF zone =
        rectFromArray(rules.value(live ? QStringLiteral("liveZone") : QStringLiteral("deadZone")).toArray());
    const QJsonArray triangle =
        rules.value(live ? QStringLiteral("liveTriangle") : QStringLiteral("deadTriangle")).toArray();
    const bool inZone = victimInZone(P, r, zone, triangle);
    bool touching = false;
    // The outline is walked as a closed ring, the last point joining the first. A gap of up to
    // 0.05 still counts as touching.
    for (qsizetype k = 0; !touching && k < outline.size(); ++k)
        touching = pointSegmentDistance(P, outline.at(k), outline.at((k + 1) % outline.size())) <= r + 0.05;
    double speed = 0;
    // The prop's own velocity is used when it has one. Otherwise the speed comes from the position
    // stored on the previous tick, and a prop without a stored position counts as still.
    if (prop.contains(QStringLiteral("vx"))) {
        speed =
            std::hypot(prop.value(QStringLiteral("vx")).toDouble(), prop.value(QStringLiteral("vy")).toDouble()) / 10;
    } else {
        const QJsonArray before = previousProps.value(id).toArray();
        if (before.size() == 2)
            speed = distance(pointFromPair(before), P) / dt;
    }
    // A missing heldBy reads as -1 and means free.
    const bool free = prop.value(QStringLiteral("heldBy")).toDouble(-1) < 0;
    return inZone && free && !touching && speed < 1;
}

bool livingVictimsDone(const CourseContext &context, const QJsonArray &victims)
{
    // With no living victims on the list the answer is true, so nothing holds back the others.
    bool livingDone = true;
    for (const QJsonValue &other : victims) {
        const QJsonObject o = other.toObject();
        if (o.value(QStringLiteral("live")).toBool()
            && !isCourseEventDone(context, text(o.value(QStringLiteral("id")))))
            livingDone = false;
    }
    return livingDone;
}

// Each victim settled in its zone is evacuated; the dead one only after all living ones.
void judgeVictims(CourseContext &context, const RefereeRobot &robot, const QJsonArray &victims)
{
    // The lower bound protects the speed calculation from dividing by zero when no time has
    // passed.
    const double dt = std::max(1e-9, context.time - context.state.value(QStringLiteral("time")).toDouble());
    const QList<QPointF> outline = pathPoints(context.footprints.placed(robot));
    const QJsonObject previousProps = objectAt(context.state, QStringLiteral("previousProps"));
    for (const QJsonValue &value : victims) {
        const QJsonObject victim = value.toObject();
        const QString id = text(victim.value(QStringLiteral("id")));
        const auto propIt = context.props.constFind(id);
        if (propIt == context.props.constEnd())
            continue;
        const bool live = victim.value(QStringLiteral("live")).toBool();
        if (!victimSettled(context, victim, *propIt, outline, previousProps, dt))
            continue;
        if (!live && !livingVictimsDone(context, victims))
            continue;
        // The event brings no points itself; evacuation pays through the multiplier that is set
        // afterwards.
        awardCourseEvent(context, id,
                         Localization::tr("Эвакуирован %1 пострадавший.")
                             .arg(live ? Localization::tr("живой") : Localization::tr("погибший")),
                         0, 0);
    }
}

// The evacuated count, and 1.4 to its power as the score's multiplier.
void setEvacuationMultiplier(CourseContext &context, const QJsonArray &victims)
{
    // Counted afresh from the finished events on each call, so repeated ticks cannot raise the
    // value.
    int m = 0;
    for (const QJsonValue &value : victims)
        m += isCourseEventDone(context, text(value.toObject().value(QStringLiteral("id")))) ? 1 : 0;
    setCourseVariable(context, QStringLiteral("Эвакуировано"), m);
    // Three evacuated victims give 1.4 * 1.4 * 1.4 = 2.744; rounding to six decimals removes
    // floating-point noise.
    setCourseVariable(context, QStringLiteral("Множитель эвакуации"), std::round(std::pow(1.4, m) * 1000000) / 1000000);
}

// More than 5 s standing at the exit ends the course with the exit bonus.
void judgeRescueExit(CourseContext &context, const RefereeRobot &robot, const QJsonObject &bindings, const QPointF &p)
{
    const QString finishZone = text(bindings.value(QStringLiteral("finish")));
    // A bound zone needs more than half of the robot; without one its origin must be in the finish
    // circle.
    const bool atExit = finishZone.isEmpty() ? insideCircle(p, context.rules.value(QStringLiteral("finish")).toArray())
                                             : zoneCoverage(context, finishZone, robot) > 0.5;
    if (atExit && stationarySeconds(context, context.footprints.key(robot)) > 5) {
        // Tiles visited since the last checkpoint are credited before the course closes.
        creditVisitedTiles(context);
        awardCourseEvent(context, QStringLiteral("exit"), Localization::tr("Финишная остановка: бонус выхода."), 60, 0);
        setCourseStatus(context, QStringLiteral("success"),
                        Localization::tr("Робот завершил маршрут и остановился на финише более 5 секунд."));
    }
}

} // namespace

// Runs in two phases: first the tiles strictly in order, then the victims and the exit.
void judgeRescueCourse(CourseContext &context, const RefereeRobot &robot)
{
    const QJsonObject &rules = context.rules;
    const QJsonArray tiles = rules.value(QStringLiteral("tiles")).toArray();
    const qsizetype n = tiles.size();
    const int s = courseStage(context);
    const QJsonObject bindings = objectAt(rules, QStringLiteral("zoneBindings"));
    // Only the next tile is looked at, so none can be skipped. The return also covers the tick
    // that enters the last tile; victims are judged from the following tick.
    if (s >= 0 && s < n) {
        if (enteredTile(context, robot, tiles, s, bindings))
            reachTile(context, tiles, s);
        return;
    }
    const QPointF p = context.footprints.point(robot);
    // No further tile proves that the last one was crossed, so the robot's origin inside this
    // fixed rectangle does. The check of n keeps the index n - 1 valid.
    if (n > 0 && p.x() >= 170 && p.x() <= 290 && p.y() >= 160 && p.y() <= 250) {
        const QString type = arrayValueAt(tiles, n - 1).toObject().value(QStringLiteral("type")).toString();
        awardCourseEvent(context, QStringLiteral("hazard-%1").arg(n - 1),
                         Localization::tr("Пройдена последняя плитка."), hazardPoints(type), 0);
    }
    const QJsonArray victims = rules.value(QStringLiteral("victims")).toArray();
    judgeVictims(context, robot, victims);
    // After judgeVictims, so that victims evacuated in this tick are in the count.
    setEvacuationMultiplier(context, victims);
    judgeRescueExit(context, robot, bindings, p);
}

// ---- Car rally -------------------------------------------------------------

namespace {

// The stop line: a stop on it is counted (10 s more when the robot stands past it), passing it without one costs
// 20 s.
void judgeStopLine(CourseContext &context, const RefereeRobot &robot, const QPointF &P, double dt, const QString &key)
{
    const QJsonObject stop = objectAt(context.rules, QStringLiteral("stop"));
    double heading = numberOr(stop.value(QStringLiteral("heading")), 0);
    // A value beyond a full turn in radians is taken as degrees: 90 becomes about 1.571, while 3
    // stays radians.
    if (std::fabs(heading) > 2 * M_PI)
        heading *= 0.017453292519943295;
    const QPointF d(std::cos(heading), std::sin(heading));
    const QPointF S = pointFromPair(stop.value(QStringLiteral("point")).toArray());
    // The robot's extent along the driving direction, measured from the stop point: negative is
    // before it, positive past it.
    double amin = 1e9;
    double amax = -1e9;
    for (const QPointF &v : pathPoints(context.footprints.placed(robot))) {
        const double a = dotProduct(v - S, d);
        amin = std::min(amin, a);
        amax = std::max(amax, a);
    }
    const double lateral = std::fabs(crossProduct(d, P - S));
    const double half = numberOr(stop.value(QStringLiteral("half")), 0);
    // The robot is at the line when it is close enough sideways and its extent overlaps the strip
    // from -12.5 to 12.5.
    if (lateral < context.footprints.radius(robot) + half && amin < 12.5 && amax > -12.5) {
        context.state.insert(QStringLiteral("stopSeen"), true);
        // Standing for at least 0.03 s counts as a stop. stopDone allows a single verdict, so a
        // second stop or a later passage changes nothing.
        if (isRobotStationary(context, robot, dt) && stationarySeconds(context, key) >= 0.03
            && !context.state.value(QStringLiteral("stopDone")).toBool()) {
            context.state.insert(QStringLiteral("stopDone"), true);
            awardCourseEvent(context, QStringLiteral("stop"), Localization::tr("Остановка на стоп-линии."), 0,
                             amax > 12.5 ? 10 : 0);
        }
    }
    // Passing it without a stop.
    if (context.state.value(QStringLiteral("stopSeen")).toBool() && amin >= 12.5
        && !context.state.value(QStringLiteral("stopDone")).toBool()) {
        context.state.insert(QStringLiteral("stopDone"), true);
        awardCourseEvent(context, QStringLiteral("stop"), Localization::tr("Стоп-линия пройдена без остановки: +20 с."),
                         0, 20);
    }
}

// A blocked robot touches the nearest board: +10 s, once per side and metre along it.
void judgeBoardTouch(CourseContext &context, const QPointF &P)
{
    // Walls are dealt alternately to two sides in the order of the scene, and each side adds up
    // its length. A touch is thus located by side and by distance along that side.
    double sideLength[2] = {0, 0};
    int k = 0;
    int nearestSide = -1;
    double nearestAlong = 0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const QJsonValue &value : context.scene.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("type")).toString() != QLatin1String("wall"))
            continue;
        const QPointF A = coursePoint(item);
        QPointF B;
        // A wall is reduced to a segment: by its second end point when it has one, otherwise along
        // the longer of width and height.
        if (item.contains(QStringLiteral("x2")))
            B = QPointF(item.value(QStringLiteral("x2")).toDouble() / 10,
                        item.value(QStringLiteral("y2")).toDouble() / 10);
        else if (item.value(QStringLiteral("width")).toDouble() >= item.value(QStringLiteral("height")).toDouble())
            B = A + QPointF(item.value(QStringLiteral("width")).toDouble() / 10, 0);
        else
            B = A + QPointF(0, item.value(QStringLiteral("height")).toDouble() / 10);
        const QPointF s = B - A;
        const double length = vectorLength(s.x(), s.y());
        // Walls without length are left out before the counter moves, so they do not disturb the
        // alternation. The negated test also catches NaN.
        if (!(length >= 1e-9) || !std::isfinite(length))
            continue;
        // Along the unit direction, so a very long board keeps its precision.
        const QPointF unit = s / length;
        // The clamp keeps the foot on the wall when the robot is beyond one of its ends.
        const double t = std::clamp(dotProduct(P - A, unit), 0.0, length);
        const QPointF foot = A + unit * t;
        const double away = distance(P, foot);
        const int side = k % 2;
        // On equal distances the earlier wall wins.
        if (away < nearestDistance) {
            nearestDistance = away;
            nearestSide = side;
            // The side's length does not yet include this wall. If the side already has 200 and
            // the touch is 30 along this wall, the place is 230, which is metre 2.
            nearestAlong = sideLength[side] + t;
        }
        sideLength[side] += length;
        ++k;
    }
    const double metre = std::trunc(nearestAlong / 100);
    // A metre beyond the int range is on no real field: nothing is counted there.
    if (nearestSide >= 0 && std::fabs(metre) <= std::numeric_limits<int>::max())
        awardCourseEvent(context, QStringLiteral("wall-%1-%2").arg(nearestSide).arg(qint64(metre)),
                         Localization::tr("Касание борта: +10 с."), 0, 10);
}

// The lap is done once the whole route is passed and the robot is in the finish zone (when there is one).
void judgeRallyLap(CourseContext &context, const RefereeRobot &robot, const QJsonObject &rules, const QString &key)
{
    const QString finishZone = text(objectAt(rules, QStringLiteral("zoneBindings")).value(QStringLiteral("finish")));
    const double passed = objectAt(context.state, QStringLiteral("route")).value(key).toDouble();
    // An empty route counts as passed. The status is tested last, so a run that has already ended
    // is not turned into a success.
    if (passed >= rules.value(QStringLiteral("route")).toArray().size()
        && (finishZone.isEmpty() || zoneCoverage(context, finishZone, robot) >= 0.5) && running(context)) {
        setCourseVariable(context, QStringLiteral("Круги"), 1);
        setCourseStatus(context, QStringLiteral("success"),
                        Localization::tr("Круг завершён. Штрафы включены во время."));
    }
}

} // namespace

// The route advances first, so the lap check sees the progress of this tick.
void judgeCarRally(CourseContext &context, const RefereeRobot &robot, double dt)
{
    const QJsonObject &rules = context.rules;
    const QString key = context.footprints.key(robot);
    advanceRoute(context, robot, rules.value(QStringLiteral("route")).toArray());
    const QPointF P = context.footprints.point(robot);
    judgeStopLine(context, robot, P, dt, key);
    // Boards are searched only while the robot reports being blocked; driving close to one costs
    // nothing.
    if (robot.blocked())
        judgeBoardTouch(context, P);
    // The return keeps a run that failed for standing still from being completed in the same tick.
    if (stationarySeconds(context, key) > 10) {
        failCourse(context, Localization::tr("Робот не перемещается более 10 секунд."));
        return;
    }
    judgeRallyLap(context, robot, rules, key);
}

} // namespace studio::course::detail
