// Turns a builder record (steps, violations, finish) into a rule tree.

#include "tasks/TaskEngineContext.h"

#include "core/Localization.h"

#include <cmath>

namespace studio {

namespace {

using E = TaskEngine;

// Joins a step's label to the suffix of its helper events, as in "Этап 2 · точка 1". It becomes
// part of event ids, and so of the `__done_` variable names built from them.
const QString kSep = QStringLiteral(" \u00B7 ");

// Only a missing or non-string value takes the fallback. An empty string is still a string and is
// returned as it is, so a step whose name is "" keeps the empty name.
QString stringOr(const QJsonObject &record, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = record.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Strict about the type: a number 1 or the text "true" does not count as a flag and gives the
// fallback.
bool boolOr(const QJsonObject &record, const QString &key, bool fallback)
{
    const QJsonValue value = record.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double recordNumber(const QJsonObject &record, const QString &key, double fallback)
{
    return E::valueNumber(record.value(key), fallback);
}

// Six significant digits without trailing zeros: 2.5 gives "2.5", but 1000000 gives "1e+06". Used
// for message text only, never for a value the rules compute with.
QString generalNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QJsonObject messageNode(const QString &text)
{
    return E::makeNode(QStringLiteral("message"), QJsonObject{{QStringLiteral("text"), text}});
}

// "At least n" written as sum > n - 1, which is exact only while each term gives 0 or 1 and n is
// whole. With n = 2, terms 1, 0, 1 sum to 2 > 1 and hold; a single 1 gives 1 > 1 and does not.
QJsonObject atLeastNode(const QJsonArray &terms, double n)
{
    return E::makeNode(QStringLiteral("greater"), {},
                       QJsonArray{E::makeNode(QStringLiteral("sum"), {}, terms), E::numberNode(n - 1)});
}

// One step's fields as the builder reads them.
struct StepRecord
{
    // The whole record, kept for the fields that only some step types read later: message,
    // seconds, regions, routeOrder, count, simultaneous and repeat.
    QJsonObject step;
    QString label; // the event's id, which stays Russian
    QString shown; // the label in the user's language, for its errors
    QString type;
    QString region;
    QString robot;
    QString name;
    double points = 0;
    bool optional = false;
};

// `s` counts from zero and the labels from one, so the first step is "Этап 1". The untranslated
// label goes into event ids and done variables, which therefore stay the same when the user
// changes the language.
StepRecord readStep(const QJsonObject &step, int s)
{
    StepRecord r;
    r.step = step;
    r.label = QStringLiteral("Этап %1").arg(s + 1);
    r.shown = Localization::tr("Этап %1").arg(s + 1);
    r.type = stringOr(step, QStringLiteral("type"));
    r.region = stringOr(step, QStringLiteral("region"));
    // The fallback is a name by position: requireRobot accepts "robot1" for the first robot of the
    // field, whatever its own id is.
    r.robot = stringOr(step, QStringLiteral("robot"), QStringLiteral("robot1"));
    r.name = stringOr(step, QStringLiteral("name"), r.shown);
    r.points = recordNumber(step, QStringLiteral("points"), 0);
    r.optional = boolOr(step, QStringLiteral("optional"), false);
    return r;
}

// Collects the rule nodes and the errors of one build. No method stops at an error: it notes it
// and goes on, so the user sees all the problems at once, and buildFromSteps drops the nodes
// afterwards. The methods append to shared lists, so the order in which they are called is the
// order of the nodes and decides what `mandatory` holds for each step.
struct Builder
{
    // A reference, not a copy: the field passed to buildFromSteps has to outlive the builder.
    const QJsonObject &field;
    QStringList errors;
    QJsonArray nodes;
    // The done tests of the steps that are not optional, in order: the gate of
    // each step in a sequence and of the completion.
    QJsonArray mandatory;
    // What the completion waits for besides them.
    QJsonArray finishExtras;

    void requireZone(const QString &zoneId, const QString &label)
    {
        if (taskengine::findZone(field, zoneId).isEmpty())
            errors.append(Localization::tr("%1: выберите существующую зону.").arg(label));
    }

    // A robot may be named in three ways: by its object id, by its place ("robot2" is the second
    // in the list) or by the text of its whole-number id. One match is enough.
    void requireRobot(const QString &robotId, const QString &label)
    {
        const QJsonArray robots = field.value(QStringLiteral("robots")).toArray();
        for (int i = 0; i < robots.size(); ++i) {
            const QJsonObject robot = robots.at(i).toObject();
            const QJsonValue id = robot.value(QStringLiteral("id"));
            const double d = id.isDouble() ? id.toDouble() : 0;
            // Checked before the cast below, since converting a non-finite or far too large double
            // to an integer is undefined. An id that is missing, fractional or out of range is
            // compared as "0".
            const bool whole = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 2147483648.0;
            if (taskengine::robotObjectId(robot, i) == robotId || QStringLiteral("robot%1").arg(i + 1) == robotId
                || QString::number(whole ? qint64(d) : 0) == robotId)
                return;
        }
        errors.append(Localization::tr("%1: выберите существующего робота.").arg(label));
    }

    // Adds one event whose triggers start by setting `__done_<id>` to 1, which records that it
    // fired, and then run the given ones. Ids must be unique within a task, or two events would
    // share one done variable. By default an event is armed from the start and dropped once it has
    // fired.
    void addEvent(const QString &id, const QJsonObject &condition, const QJsonArray &triggers,
                  const QJsonObject &extra = {})
    {
        QJsonObject attrs{{QStringLiteral("id"), id},
                          {QStringLiteral("settedUpInitially"), true},
                          {QStringLiteral("dropsOnFire"), true}};
        // Inserting an existing key replaces its value, so `extra` can override the defaults
        // above, as the repeating events do with `dropsOnFire`.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            attrs.insert(it.key(), it.value());
        // A "conditions" group goes in as it is; any other node, such as a bare inside test or a
        // timer, is wrapped in a "condition" so that the event's first child has one of these two
        // forms.
        const QJsonObject first = condition.value(QStringLiteral("tag")).toString() == QLatin1String("conditions")
                                      ? condition
                                      : E::makeNode(QStringLiteral("condition"), {}, QJsonArray{condition});
        QJsonArray actions{E::makeNode(QStringLiteral("setter"),
                                       QJsonObject{{QStringLiteral("name"), QStringLiteral("__done_") + id}},
                                       QJsonArray{E::numberNode(1)})};
        for (const QJsonValue &trigger : triggers)
            actions.append(trigger);
        nodes.append(E::makeNode(QStringLiteral("event"), attrs,
                                 QJsonArray{first, E::makeNode(QStringLiteral("triggers"), {}, actions)}));
    }

    void checkRecord(const QJsonObject &record, const QJsonArray &steps)
    {
        if (stringOr(record, QStringLiteral("title")).trimmed().isEmpty())
            errors.append(Localization::tr("Введите название задания."));
        if (steps.isEmpty())
            errors.append(Localization::tr("Добавьте хотя бы один этап."));
        // The message spells out 60 rather than reading kMaxSteps, so a change of the constant
        // needs a change of this text and its translations.
        if (steps.size() > E::kMaxSteps)
            errors.append(Localization::tr("Допускается до 60 этапов."));
    }

    // The score starts at zero.
    void addScoreStart()
    {
        nodes.append(
            E::makeNode(QStringLiteral("init"), {},
                        QJsonArray{E::makeNode(QStringLiteral("setter"),
                                               QJsonObject{{QStringLiteral("name"), QStringLiteral("total_score")}},
                                               QJsonArray{E::numberNode(0)})}));
    }

    // A time limit that fails the attempt, unless time ends it otherwise.
    void addTimeLimit(double limit, const QString &mode, const QString &timeout)
    {
        // The limit is in seconds and 0 means none. For a positive limit exactly one of this
        // method and addTimeFinish adds an ending: their tests on `mode` and `timeout` are
        // opposites and must be changed together. The node takes milliseconds, so 30 becomes
        // 30000.
        if (limit < 0)
            errors.append(Localization::tr("Лимит времени не может быть отрицательным."));
        if (limit > 0 && mode != QLatin1String("time") && timeout != QLatin1String("finish"))
            nodes.append(
                E::makeNode(QStringLiteral("timelimit"), QJsonObject{{QStringLiteral("value"), 1000.0 * limit}}));
    }

    // The robot must stand in its start zone when the run starts.
    void addStartCheck(const QJsonObject &start)
    {
        // Unlike a step, the start has no fallback robot: a record that leaves it out is checked
        // with an empty name.
        const QString robot = stringOr(start, QStringLiteral("robot"));
        const QString region = stringOr(start, QStringLiteral("region"));
        requireRobot(robot, Localization::tr("Старт"));
        requireZone(region, Localization::tr("Старт"));
        nodes.append(E::makeNode(
            QStringLiteral("constraint"),
            QJsonObject{{QStringLiteral("checkOnce"), true},
                        {QStringLiteral("failMessage"), Localization::tr("Робот должен находиться в стартовой зоне.")}},
            QJsonArray{E::insideNode(robot, region)}));
    }

    void addViolation(const QJsonObject &violation, int v)
    {
        // The event's id stays Russian; its errors name it in the user's language.
        const QString label = QStringLiteral("Нарушение %1").arg(v + 1);
        const QString shown = Localization::tr("Нарушение %1").arg(v + 1);
        const QString robot = stringOr(violation, QStringLiteral("robot"));
        const QString region = stringOr(violation, QStringLiteral("region"));
        requireRobot(robot, shown);
        requireZone(region, shown);
        QJsonArray triggers;
        // The penalty is written as a positive number and subtracted: 5 adds -5 to the score. Zero
        // or a negative penalty adds no score node, so a violation cannot give points.
        const double penalty = recordNumber(violation, QStringLiteral("penalty"), 0);
        if (penalty > 0)
            triggers.append(E::addScoreNode(-penalty));
        const QString text =
            stringOr(violation, QStringLiteral("message"), Localization::tr("Заезд в запрещённую зону"));
        triggers.append(messageNode(text));
        if (stringOr(violation, QStringLiteral("action")) == QLatin1String("fail"))
            triggers.append(E::makeNode(QStringLiteral("fail"), QJsonObject{{QStringLiteral("message"), text}}));
        // With "entry" the event stays after firing and is marked as an edge, so it can count
        // again on a later entry. Otherwise it fires once and is dropped. Violations have no
        // prerequisites and apply from the start, whatever the order of steps.
        const bool entry = stringOr(violation, QStringLiteral("repeat")) == QLatin1String("entry");
        addEvent(label, E::insideNode(robot, region), triggers,
                 QJsonObject{{QStringLiteral("priority"), 10},
                             {QStringLiteral("dropsOnFire"), !entry},
                             {QStringLiteral("edge"), entry}});
    }

    // The step's event, gated in a sequence by the steps before it, and its
    // repeats when it counts every entry.
    void addStep(const StepRecord &step, bool sequence)
    {
        if (step.points < 0)
            errors.append(Localization::tr("%1: баллы должны быть неотрицательными.").arg(step.shown));
        // Taken before this step joins `mandatory`, so it holds only the steps before it. If steps
        // 1 and 3 are mandatory and 2 is optional, step 2 waits for 1, and step 4 waits for 1 and
        // 3 but not for 2. Without a sequence the group is empty and holds nothing back.
        const QJsonObject prerequisites = E::allOfNode(sequence ? mandatory : QJsonArray());
        const QString message = stringOr(step.step, QStringLiteral("message"));
        QJsonArray triggers{messageNode(!message.isEmpty() ? message : step.name + Localization::tr(": выполнено"))};
        QJsonObject condition;
        if (step.type == QLatin1String("reach") || step.type == QLatin1String("stop")) {
            condition = zoneCondition(step);
            // Put in front of the message, so the score changes before the message is shown. Zero
            // points add no score node.
            if (step.points != 0)
                triggers.prepend(E::addScoreNode(step.points));
        } else if (step.type == QLatin1String("visit")) {
            condition = routeCondition(step, prerequisites);
            if (step.points != 0)
                triggers.prepend(E::addScoreNode(step.points));
        } else if (step.type == QLatin1String("deliver") || step.type == QLatin1String("eject")) {
            // The points are not added here: each item's own event scores them, so three items at
            // 5 points give 15 and the step's event brings only its message.
            condition = itemsCondition(step, prerequisites);
        } else {
            // The condition stays empty and the build goes on; the error makes buildFromSteps
            // discard the result.
            errors.append(Localization::tr("%1: неизвестный тип этапа.").arg(step.shown));
        }
        addEvent(step.label, E::allOfNode(QJsonArray{prerequisites, condition}), triggers);
        // Only after the step's own event is built, or the step would wait for itself.
        if (!step.optional)
            mandatory.append(E::doneTestNode(step.label));
        const bool repeats = stringOr(step.step, QStringLiteral("repeat")) == QLatin1String("entry")
                             && (step.type == QLatin1String("reach") || step.type == QLatin1String("stop"));
        // The bare condition is passed, without the prerequisites: the repeats wait for the step
        // to be done, which already implies them.
        if (repeats)
            addRepeats(step, condition);
    }

    // The robot in the step's zone, or standing there for the step's seconds.
    QJsonObject zoneCondition(const StepRecord &step)
    {
        requireRobot(step.robot, step.shown);
        requireZone(step.region, step.shown);
        if (step.type != QLatin1String("stop"))
            return E::insideNode(step.robot, step.region);
        // One second when the record gives none; a given value below 0.1 is an error rather than
        // being raised to the minimum.
        const double seconds = recordNumber(step.step, QStringLiteral("seconds"), 1);
        if (seconds < 0.1)
            errors.append(Localization::tr("%1: остановка должна быть не менее 0,1 с.").arg(step.shown));
        return E::makeNode(QStringLiteral("stationary"), QJsonObject{{QStringLiteral("objectId"), step.robot},
                                                                     {QStringLiteral("regionId"), step.region},
                                                                     {QStringLiteral("seconds"), seconds}});
    }

    // Every zone of the route visited, each an event of its own, in order
    // unless the step takes any order.
    QJsonObject routeCondition(const StepRecord &step, const QJsonObject &prerequisites)
    {
        requireRobot(step.robot, step.shown);
        const QJsonArray route = step.step.value(QStringLiteral("regions")).toArray();
        if (route.isEmpty())
            errors.append(Localization::tr("%1: добавьте зоны маршрута.").arg(step.shown));
        const bool anyOrder = stringOr(step.step, QStringLiteral("routeOrder")) == QLatin1String("any");
        QJsonArray routeList;
        QString previous;
        for (int k = 0; k < route.size(); ++k) {
            const QString zone = route.at(k).toString();
            requireZone(zone, step.shown);
            // Numbered by place in the route and not by zone, so a route A, B, A gets three
            // separate events although A comes twice.
            const QString pointId = step.label + kSep + QStringLiteral("точка %1").arg(k + 1);
            // In a fixed order only the first point needs the prerequisites; every later one waits
            // for the point before it and so inherits them. In any order each point is gated by
            // the prerequisites itself.
            const QJsonObject gate = anyOrder || k == 0 ? prerequisites : E::doneTestNode(previous);
            // No triggers of its own: a point only sets its done variable, and the step's event
            // gives the score and the message.
            addEvent(pointId, E::allOfNode(QJsonArray{gate, E::insideNode(step.robot, zone)}), {});
            routeList.append(E::doneTestNode(pointId));
            previous = pointId;
        }
        return E::allOfNode(routeList);
    }

    // Enough of the step's items brought into (or out of) its zone, each an
    // event of its own that scores; with "simultaneous", enough there at once.
    QJsonObject itemsCondition(const StepRecord &step, const QJsonObject &prerequisites)
    {
        requireZone(step.region, step.shown);
        const QStringList items = taskengine::stepObjects(field, step.step);
        if (items.isEmpty())
            errors.append(Localization::tr("%1: на поле нет выбранных предметов.").arg(step.shown));
        const QJsonValue countValue = step.step.value(QStringLiteral("count"));
        // A count that is missing, not a number, fractional or 0 means all the items: with four
        // items, 2.5 asks for 4. A negative count is kept and fails the range check below.
        const double count = countValue.isDouble() && countValue.toDouble() == std::trunc(countValue.toDouble())
                                 ? countValue.toDouble()
                                 : 0;
        const double n = count != 0 ? count : double(items.size());
        if (n < 1 || n > items.size())
            errors.append(Localization::tr("%1: некорректное число предметов.").arg(step.shown));
        QJsonArray doneList;
        QJsonArray conditionList;
        for (int k = 0; k < items.size(); ++k) {
            const QJsonObject itemCondition = step.type == QLatin1String("deliver")
                                                  ? E::insideNode(items.at(k), step.region)
                                                  : E::notNode(E::insideNode(items.at(k), step.region));
            const QString itemId = step.label + kSep + QStringLiteral("предмет %1").arg(k + 1);
            QJsonArray itemTriggers;
            if (step.points != 0)
                itemTriggers.append(E::addScoreNode(step.points));
            itemTriggers.append(messageNode(
                step.name + Localization::tr(": предмет %1 · +%2 баллов").arg(k + 1).arg(generalNumber(step.points))));
            // Each item scores once, as its event is dropped after firing. Its done variable stays
            // set even if the item is moved back later.
            addEvent(itemId, E::allOfNode(QJsonArray{prerequisites, itemCondition}), itemTriggers);
            doneList.append(E::doneTestNode(itemId));
            conditionList.append(itemCondition);
        }
        // This part counts the items that have ever met the test; the simultaneous part counts
        // those that meet it now. With count 2, bringing one item in, taking it out and bringing
        // another in satisfies the first but not the second.
        QJsonArray parts{atLeastNode(doneList, n)};
        // On unless the record turns it off.
        const bool simultaneous = boolOr(step.step, QStringLiteral("simultaneous"), true);
        if (simultaneous) {
            parts.append(atLeastNode(conditionList, n));
            // The step's done variable outlives the moment it was set, so the completion tests the
            // places again: items moved away after the step hold the finish back until enough are
            // in place once more. An optional step never holds it back.
            if (!step.optional)
                finishExtras.append(atLeastNode(conditionList, n));
        }
        return E::allOfNode(parts);
    }

    // Each new entry after the robot has left the zone scores again.
    void addRepeats(const StepRecord &step, const QJsonObject &condition)
    {
        // When the step fires, its condition still holds. Without this event, which waits for the
        // first exit, the repeat could score that same entry a second time.
        const QString waitId = step.label + kSep + QStringLiteral("ожидание выхода");
        addEvent(
            waitId,
            E::allOfNode(QJsonArray{E::doneTestNode(step.label), E::notNode(E::insideNode(step.robot, step.region))}),
            {});
        // Stays armed and is marked as an edge, so it can score on each new entry. For a "stop"
        // step the condition is the stationary test, so the robot has to stand for the full time
        // again.
        addEvent(step.label + kSep + QStringLiteral("повтор"),
                 E::allOfNode(QJsonArray{E::doneTestNode(waitId), condition}), QJsonArray{E::addScoreNode(step.points)},
                 QJsonObject{{QStringLiteral("edge"), true}, {QStringLiteral("dropsOnFire"), false}});
    }

    // The attempt ends with success when the time runs out, by the finish
    // mode or the limit's timeout.
    void addTimeFinish(double limit, const QString &mode, const QString &timeout)
    {
        if (mode == QLatin1String("time") && limit <= 0)
            errors.append(Localization::tr("Для завершения по времени задайте лимит."));
        // The counterpart of addTimeLimit: here the end of the time is a success and not a
        // failure. In "time" mode the event is added even without a valid limit, but the error
        // above then discards the build.
        if (mode == QLatin1String("time") || (limit > 0 && timeout == QLatin1String("finish")))
            addEvent(QStringLiteral("Время истекло"),
                     E::makeNode(QStringLiteral("timer"), QJsonObject{{QStringLiteral("timeout"), 1000.0 * limit}}),
                     QJsonArray{E::makeNode(QStringLiteral("success"),
                                            QJsonObject{{QStringLiteral("message"),
                                                         Localization::tr("Время вышло. Попытка завершена.")}})});
    }

    // The task is done when every mandatory step is, with the finish zone
    // reached in the zone mode.
    void addCompletion(const QJsonObject &finish, const QString &mode)
    {
        // A copy, so the extras and the finish zone do not end up in `mandatory`, which is still
        // tested below.
        QJsonArray all = mandatory;
        for (const QJsonValue &extra : std::as_const(finishExtras))
            all.append(extra);
        if (mode == QLatin1String("zone")) {
            const QString robot = stringOr(finish, QStringLiteral("robot"));
            const QString region = stringOr(finish, QStringLiteral("region"));
            requireRobot(robot, Localization::tr("Финиш"));
            requireZone(region, Localization::tr("Финиш"));
            // Must hold at the same moment as everything else: passing through the finish zone
            // before the last step is done does not count.
            all.append(E::insideNode(robot, region));
        }
        // With no mandatory step there would be nothing to wait for, and outside the zone mode the
        // empty group would end the attempt at once.
        if (mandatory.isEmpty())
            errors.append(Localization::tr("Для завершения нужен обязательный этап."));
        addEvent(QStringLiteral("Завершение задания"), E::allOfNode(all),
                 QJsonArray{messageNode(Localization::tr("Задание полностью выполнено!")),
                            E::makeNode(QStringLiteral("success"))});
    }
};

} // namespace

// A starting point for editing, not a task that can be built as it stands: buildFromSteps reports
// its empty list of steps. The limit of 0 means no time limit.
QJsonObject TaskEngine::defaultTask()
{
    return QJsonObject{{QStringLiteral("version"), 1},
                       {QStringLiteral("title"), Localization::tr("Новое задание")},
                       {QStringLiteral("description"), QString()},
                       {QStringLiteral("order"), QStringLiteral("sequence")},
                       {QStringLiteral("limit"), 0},
                       {QStringLiteral("timeout"), QStringLiteral("fail")},
                       {QStringLiteral("steps"), QJsonArray()},
                       {QStringLiteral("violations"), QJsonArray()},
                       {QStringLiteral("finish"), QJsonObject{{QStringLiteral("mode"), QStringLiteral("all")},
                                                              {QStringLiteral("robot"), QStringLiteral("robot1")},
                                                              {QStringLiteral("region"), QString()}}}};
}

// Checks the record and builds the rule tree in one pass. With any error the answer is an empty
// object. `errorList` may be null; otherwise it is overwritten, with an empty list on success.
QJsonObject TaskEngine::buildFromSteps(const QJsonObject &record, const QJsonObject &field, QStringList *errorList)
{
    Builder b{field, {}, {}, {}, {}};
    const QJsonArray steps = record.value(QStringLiteral("steps")).toArray();
    b.checkRecord(record, steps);
    b.addScoreStart();
    const QJsonObject finish = record.value(QStringLiteral("finish")).toObject();
    const QString mode = stringOr(finish, QStringLiteral("mode"));
    const QString timeout = stringOr(record, QStringLiteral("timeout"));
    const double limit = recordNumber(record, QStringLiteral("limit"), 0);
    b.addTimeLimit(limit, mode, timeout);
    const QJsonObject start = record.value(QStringLiteral("start")).toObject();
    if (!start.isEmpty())
        b.addStartCheck(start);
    const QJsonArray violations = record.value(QStringLiteral("violations")).toArray();
    for (int v = 0; v < violations.size(); ++v)
        b.addViolation(violations.at(v).toObject(), v);
    // Any other value, or none, lets the steps be done in any order.
    const bool sequence = stringOr(record, QStringLiteral("order")) == QLatin1String("sequence");
    // In the order of the record, since each step is gated by what the earlier ones left in
    // `mandatory`.
    for (int s = 0; s < steps.size(); ++s)
        b.addStep(readStep(steps.at(s).toObject(), s), sequence);
    b.addTimeFinish(limit, mode, timeout);
    // Has to follow all the steps, as it reads the `mandatory` and `finishExtras` they filled. In
    // "time" mode only the clock brings success, so finished steps do not end the attempt and a
    // task of optional steps alone is accepted.
    if (mode != QLatin1String("time"))
        b.addCompletion(finish, mode);
    if (errorList)
        *errorList = b.errors;
    if (!b.errors.isEmpty())
        return {};
    // The whole record travels with the tree under "builder", so the steps it was made from can be
    // read back from the task.
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("custom")},
                       {QStringLiteral("title"), record.value(QStringLiteral("title"))},
                       {QStringLiteral("nodes"), b.nodes},
                       {QStringLiteral("aliases"), QJsonObject()},
                       {QStringLiteral("builder"), record}};
}

} // namespace studio
