/*
 * Turns the judged state of a course attempt into the JSON result. buildCourseResult reads the
 * status, stage and rules, takes the score from the course variables, and gathers checks, outcome
 * and zone coverages that depend on the course kind, the robots and the zones. The attempt itself
 * is read and not advanced here, so judging has to be done before the call. When the context
 * carries caches, checks, written objects and the rescue variables are compared with those of the
 * previous call and reused while their inputs are unchanged.
 */
#include "tasks/CourseReferee.h"

#include "tasks/TaskEngineContext.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace studio::course::detail {

namespace {

QJsonObject courseCheck(const QString &id, const QString &title, const QString &unit, double value, double target)
{
    // Done is derived from the two numbers, so reaching the target exactly counts, and a target of
    // 0 is met by a value of 0, as with a rescue whose rules list no tiles.
    return QJsonObject{{QStringLiteral("id"), id},       {QStringLiteral("title"), title},
                       {QStringLiteral("value"), value}, {QStringLiteral("target"), target},
                       {QStringLiteral("unit"), unit},   {QStringLiteral("done"), value >= target}};
}

// The checks of one result, each the very object of the last call's check
// at its index while its fields are the same.
class CheckList
{
public:
    explicit CheckList(CourseCaches *caches)
        : m_caches(caches)
    {}
    void add(const QString &id, const QString &title, const QString &unit, double value, double target)
    {
        if (!m_caches) {
            m_list.append(courseCheck(id, title, unit, value, target));
            return;
        }
        // The number of checks added so far picks the cache slot, so the third check is compared
        // with the third one of the last result. Reuse therefore depends on adding checks in a
        // stable order; a check of another kind in the slot differs in its id and is rebuilt.
        CourseCaches::Check &kept = m_caches->check(m_list.size());
        // An empty object marks a slot that has not been filled yet, since a built check has
        // members.
        if (kept.object.isEmpty() || kept.id != id || kept.title != title || kept.unit != unit
            || !sameBits(kept.value, value) || !sameBits(kept.target, target))
            kept = CourseCaches::Check{id, title, unit, value, target, courseCheck(id, title, unit, value, target)};
        m_list.append(kept.object);
    }
    const QJsonArray &list() const { return m_list; }

private:
    CourseCaches *m_caches = nullptr;
    QJsonArray m_list;
};

// The state's done events, read once, when first asked.
class DoneEvents
{
public:
    explicit DoneEvents(const QJsonObject &state)
        : m_state(state)
    {}
    bool operator()(const QString &id)
    {
        // The events are copied at the first question, so an event marked in the state after that
        // would not be seen by this object. Make a new one for each result.
        if (!m_done)
            m_done = objectAt(m_state, QStringLiteral("done"));
        // An id that was never marked gives an undefined value, which reads as false.
        return m_done->value(id).toBool();
    }

private:
    const QJsonObject &m_state;
    std::optional<QJsonObject> m_done;
};

// What the result shows of the course variables, and the score.
struct CourseScore
{
    QJsonObject variables;
    double score = 0;
};

// The variables and score; a rescue's score is its points times the
// evacuation multiplier. Never below 0, but in a relay of version 5.3.
CourseScore courseScore(const CourseContext &context, const RulesMemo &facts)
{
    CourseScore scored{courseVariables(context), 0};
    QJsonObject &variables = scored.variables;
    double &score = scored.score;
    // Only a rescue rewrites its variables, so for the other kinds there is nothing worth keeping
    // and the pointer stays null.
    std::optional<CourseCaches::RescueVariables> *kept =
        context.caches && facts.rescue ? &context.caches->rescueVariables() : nullptr;
    // The kept source is a copy that shares data with the variables it was made from. Changing the
    // variables detaches them from it, so shared data means unchanged input and no member has to
    // be compared.
    if (kept && *kept && taskengine::sharesData((*kept)->source, variables)) {
        // Made from the very same variables by the last call.
        variables = (*kept)->variables;
        score = (*kept)->score;
    } else {
        // Copied before the inserts below: they detach `variables`, while `source` goes on sharing
        // data with the unmodified ones, which the test above needs on the next call.
        const QJsonObject source = variables;
        const double raw = numberOr(variables.value(kPoints), 0);
        score = raw;
        if (facts.rescue) {
            // The unmultiplied points are saved under their own name because the points entry is
            // overwritten just below.
            variables.insert(QStringLiteral("Очки линии и выхода"), raw);
            const double m = numberOr(variables.value(QStringLiteral("Множитель эвакуации")), 1);
            // Rounded to three decimals to drop floating-point noise: 120 points times 1.4 give
            // 168, and a missing multiplier counts as 1.
            score = std::round(raw * m * 1000) / 1000;
            variables.insert(kPoints, score);
        }
        if (kept)
            *kept = CourseCaches::RescueVariables{source, variables, score};
    }
    // Applied after both branches, so the kept score may be negative and is limited again on each
    // call. Only `score` is raised to 0; the points inside the variables keep their sign.
    if (!facts.relay53 && score < 0)
        score = 0;
    return scored;
}

void addTravelChecks(CheckList &checks, const CourseContext &context, const QString &status, int stage)
{
    const QJsonObject &rules = context.rules;
    DoneEvents isDone(context.state);
    // Capped because the stage may go beyond the four outward ones: stage 6 shows as 4 of 4.
    checks.add(QStringLiteral("out"), QStringLiteral("Прямые этапы"), {}, std::min(stage, 4), 4);
    int cans = 0;
    // The entries of `white` serve as event ids, so a can counts once its id is among the done
    // events. The target of 8 is fixed and does not follow the length of the list.
    for (const QJsonValue &value : rules.value(QStringLiteral("white")).toArray())
        cans += isDone(text(value)) ? 1 : 0;
    checks.add(QStringLiteral("cans"), QStringLiteral("Вытолкнутые банки"), {}, cans, 8);
    if (rules.value(QStringLiteral("return")).toBool()) {
        int back = 0;
        // The return stages are looked up as the events return-0 to return-3.
        for (int j = 0; j <= 3; ++j)
            back += isDone(QStringLiteral("return-%1").arg(j)) ? 1 : 0;
        checks.add(QStringLiteral("back"), QStringLiteral("Обратные этапы"), {}, back, 4);
        // Delivery has no event of its own here; it is read from the success of the whole attempt.
        checks.add(QStringLiteral("cargo"), QStringLiteral("Доставка центральной банки"), {},
                   status == QLatin1String("success") ? 1 : 0, 1);
    }
}

void addRescueChecks(CheckList &checks, const CourseContext &context, int stage, const QString &firstKey)
{
    const QJsonObject &rules = context.rules;
    DoneEvents isDone(context.state);
    checks.add(QStringLiteral("tiles"), QStringLiteral("Плитки по порядку"), {}, stage,
               double(rules.value(QStringLiteral("tiles")).toArray().size()));
    int live = 0;
    int dead = 0;
    for (const QJsonValue &value : rules.value(QStringLiteral("victims")).toArray()) {
        const QJsonObject victim = value.toObject();
        // A victim's id doubles as its event id, and its `live` flag then chooses which of the two
        // counters goes up.
        if (!isDone(text(victim.value(QStringLiteral("id")))))
            continue;
        (victim.value(QStringLiteral("live")).toBool() ? live : dead) += 1;
    }
    checks.add(QStringLiteral("live"), QStringLiteral("Серебристые пострадавшие"), {}, live, 2);
    checks.add(QStringLiteral("dead"), QStringLiteral("Чёрный пострадавший"), {}, dead, 1);
    // The standing time is capped at the 5 seconds required: 7.2 s shows as 5 and is done, 3.4 s
    // stays 3.4 and is not. Without a robot it is 0.
    checks.add(QStringLiteral("stop"), QStringLiteral("Остановка на финише"), QStringLiteral("с"),
               firstKey.isEmpty() ? 0 : std::min(5.0, stationarySeconds(context, firstKey)), 5);
}

void addRouteChecks(CheckList &checks, const CourseContext &context, const QString &status, const QString &firstKey)
{
    const QJsonObject &state = context.state;
    // Route progress is stored per robot key, and a robot with no entry yet has 0.
    const double route = firstKey.isEmpty() ? 0 : objectAt(state, QStringLiteral("route")).value(firstKey).toDouble();
    checks.add(QStringLiteral("route"), QStringLiteral("Маршрут по порядку"), {}, route,
               double(context.rules.value(QStringLiteral("route")).toArray().size()));
    checks.add(QStringLiteral("stop"), QStringLiteral("Обработка стоп-линии"), {},
               state.value(QStringLiteral("stopDone")).toBool() ? 1 : 0, 1);
    checks.add(QStringLiteral("finish"), QStringLiteral("Финиш после маршрута"), {},
               status == QLatin1String("success") ? 1 : 0, 1);
}

QJsonArray courseChecks(const CourseContext &context, const RulesMemo &facts, const QString &status, int stage,
                        double time)
{
    // Checks tied to a robot look at the first one only; the key is empty when there are no
    // robots, and the helpers then use 0.
    const QString firstKey = context.robots.isEmpty() ? QString() : context.footprints.key(context.robots.at(0));
    CheckList checks(context.caches);
    if (facts.travel) {
        addTravelChecks(checks, context, status, stage);
    } else if (facts.rescue) {
        addRescueChecks(checks, context, stage, firstKey);
    } else if (facts.relay) {
        checks.add(QStringLiteral("transfers"), QStringLiteral("Подтверждённые передачи"), {},
                   courseVariable(context, kLaps, 0), 1);
        // Done once the time reaches the limit: with a limit of 180, a time of 200 shows as 180 of
        // 180.
        checks.add(QStringLiteral("clock"), QStringLiteral("Время попытки"), QStringLiteral("с"),
                   std::min(time, facts.limit), facts.limit);
    } else {
        // Kinds that are none of travel, rescue or relay get the route checks.
        addRouteChecks(checks, context, status, firstKey);
    }
    return checks.list();
}

QJsonObject courseOutcome(const CourseContext &context, const RulesMemo &facts, double score, double time,
                          double penalty)
{
    ObjectWriter outcome(context.caches, QStringLiteral("outcome"));
    // The car test comes first, so it decides the metric if both flags are set.
    outcome.insert(QStringLiteral("metric"), facts.car     ? QStringLiteral("time")
                                             : facts.relay ? QStringLiteral("transfers")
                                                           : QStringLiteral("points"));
    outcome.insertNumber(QStringLiteral("score"), score);
    outcome.insertNumber(QStringLiteral("time"), time);
    outcome.insertNumber(QStringLiteral("penalty"), penalty);
    // Penalty seconds are added to the time: 95 s with a penalty of 10 give 105.
    outcome.insertNumber(QStringLiteral("adjustedTime"), penalty + time);
    if (!facts.limitValue.isUndefined())
        outcome.insert(QStringLiteral("limit"), facts.limitValue);
    return outcome.take();
}

// Each zone's largest share covered by one robot.
QJsonObject zoneCoverages(const CourseContext &context)
{
    ObjectWriter zones(context.caches, QStringLiteral("zones"));
    QList<std::pair<const QPainterPath *, QRectF>> placed;
    for (const RefereeRobot &robot : std::as_const(context.robots)) {
        // The address is kept in the list below. It stays valid while further robots are placed
        // because the memo holds its entries in a std::list.
        const QPainterPath &path = context.footprints.placed(robot);
        placed.append({&path, path.boundingRect()});
    }
    // The shapes are usually made with the zones (same keys, same order).
    auto shapeIt = context.zoneShapes.constBegin();
    for (auto it = context.zones.constBegin(); it != context.zones.constEnd(); ++it) {
        // Both maps are sorted by key, so the iterators normally advance together and no lookup is
        // needed. On a mismatch the shape is searched for by key; if there is none, it is made
        // from the zone, and the next zone searches again.
        if (shapeIt == context.zoneShapes.constEnd() || shapeIt.key() != it.key())
            shapeIt = context.zoneShapes.constFind(it.key());
        const ZoneShape shape = shapeIt == context.zoneShapes.constEnd() ? zoneShape(it.value()) : *shapeIt;
        if (shapeIt != context.zoneShapes.constEnd())
            ++shapeIt;
        double best = 0;
        // Shares of different robots are not added up: 0.4 and 0.7 give 0.7. With no robots the
        // zone reports 0.
        for (const auto &[path, box] : std::as_const(placed))
            best = std::max(best, shapeCoverage(shape, *path, box));
        zones.insertNumber(it.key(), best);
    }
    return zones.take();
}

QJsonObject courseSummary(const CourseContext &context, const RulesMemo &facts, int stage)
{
    ObjectWriter course(context.caches, QStringLiteral("course"));
    course.insert(QStringLiteral("type"), context.type);
    course.insert(QStringLiteral("stage"), stage);
    if (!facts.seed.isUndefined())
        course.insert(QStringLiteral("seed"), facts.seed);
    return course.take();
}

} // namespace

// Adds one check to a caller's own array without any cache, in the same form as the checks of a
// full result.
void appendCourseCheck(QJsonArray &checks, const QString &id, const QString &title, const QString &unit, double value,
                       double target)
{
    checks.append(courseCheck(id, title, unit, value, target));
}

QJsonObject buildCourseResult(const CourseContext &context)
{
    const QJsonObject &state = context.state;
    const QString status = state.value(QStringLiteral("status")).toString();
    const int stage = courseStage(context);
    const RulesMemo &facts = rulesOf(context);
    const CourseScore scored = courseScore(context, facts);
    const double score = scored.score;
    // A relay of version 5.3 reports the time stored in its result variable, or 0 while that is
    // missing; the other kinds report the attempt's clock.
    const double time = facts.relay53 ? numberOr(scored.variables.value(kResult), 0) : context.time;
    const double limit = facts.limit;
    const QJsonArray checks = courseChecks(context, facts, status, stage, time);
    const double penalty = numberOr(scored.variables.value(kPenalty), 0);
    const QJsonObject outcome = courseOutcome(context, facts, score, time, penalty);
    const QJsonObject zones = zoneCoverages(context);

    ObjectWriter result(context.caches, QStringLiteral("result"));
    result.insert(QStringLiteral("kind"), context.type);
    const QJsonValue &title = facts.title;
    // A string title in the rules wins over the scene's; if neither is a string, the title is
    // empty.
    result.insert(QStringLiteral("title"),
                  title.isString() ? title.toString() : text(context.scene.value(QStringLiteral("title"))));
    result.insert(QStringLiteral("status"), status);
    // Optional members are left out when the state lacks them, so a reader can tell an absent
    // reason from an empty one.
    if (const auto reason = state.constFind(QStringLiteral("reason")); reason != state.constEnd())
        result.insert(QStringLiteral("reason"), *reason);
    result.insertNumber(QStringLiteral("score"), score);
    result.insert(QStringLiteral("variables"), scored.variables);
    result.insert(QStringLiteral("checks"), checks);
    result.insert(QStringLiteral("outcome"), outcome);
    result.insert(QStringLiteral("zones"), zones);
    if (const auto events = state.constFind(QStringLiteral("events")); events != state.constEnd())
        result.insert(QStringLiteral("events"), *events);
    if (const auto messages = state.constFind(QStringLiteral("messages")); messages != state.constEnd())
        result.insert(QStringLiteral("messages"), *messages);
    result.insertNumber(QStringLiteral("elapsed"), time);
    result.insertNumber(QStringLiteral("time"), time);
    if (!facts.limitValue.isUndefined())
        result.insert(QStringLiteral("limit"), facts.limitValue);
    // Any status but running counts as finished, an empty one included.
    result.insert(QStringLiteral("finished"), status != QLatin1String("running"));
    result.insert(QStringLiteral("failed"), status == QLatin1String("failed"));
    // Reaching the limit is not enough while the attempt still runs: at 180 of 180 seconds this is
    // false when running and true once the status has changed.
    result.insert(QStringLiteral("timedOut"), limit <= time && status != QLatin1String("running"));
    result.insert(QStringLiteral("restartRequired"), state.value(QStringLiteral("relayRestartRequired")).toBool());
    if (!facts.relayVersion.isUndefined())
        result.insert(QStringLiteral("relayVersion"), facts.relayVersion);
    result.insert(QStringLiteral("automaticSupported"), true);
    result.insert(QStringLiteral("course"), courseSummary(context, facts, stage));
    return result.take();
}

} // namespace studio::course::detail
