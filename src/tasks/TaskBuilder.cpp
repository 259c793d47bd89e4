// Turns a builder record (steps, violations, finish) into a rule tree.

#include "tasks/TaskEngineContext.h"

#include "core/Localization.h"

#include <cmath>

namespace studio {

namespace {

using E = TaskEngine;

const QString kSep = QStringLiteral(" \u00B7 ");

QString stringOr(const QJsonObject &record, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = record.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool boolOr(const QJsonObject &record, const QString &key, bool fallback)
{
    const QJsonValue value = record.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double recordNumber(const QJsonObject &record, const QString &key, double fallback)
{
    return E::valueNumber(record.value(key), fallback);
}

QString generalNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QJsonObject messageNode(const QString &text)
{
    return E::makeNode(QStringLiteral("message"), QJsonObject{{QStringLiteral("text"), text}});
}

QJsonObject atLeastNode(const QJsonArray &terms, double n)
{
    return E::makeNode(QStringLiteral("greater"), {},
                       QJsonArray{E::makeNode(QStringLiteral("sum"), {}, terms), E::numberNode(n - 1)});
}

struct Builder
{
    const QJsonObject &field;
    QStringList errors;
    QJsonArray nodes;

    void requireZone(const QString &zoneId, const QString &label)
    {
        if (taskengine::findZone(field, zoneId).isEmpty())
            errors.append(Localization::tr("%1: выберите существующую зону.").arg(label));
    }

    void requireRobot(const QString &robotId, const QString &label)
    {
        const QJsonArray robots = field.value(QStringLiteral("robots")).toArray();
        for (int i = 0; i < robots.size(); ++i) {
            const QJsonObject robot = robots.at(i).toObject();
            const QJsonValue id = robot.value(QStringLiteral("id"));
            const double d = id.isDouble() ? id.toDouble() : 0;
            const bool whole = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 2147483648.0;
            if (taskengine::robotObjectId(robot, i) == robotId || QStringLiteral("robot%1").arg(i + 1) == robotId
                || QString::number(whole ? qint64(d) : 0) == robotId)
                return;
        }
        errors.append(Localization::tr("%1: выберите существующего робота.").arg(label));
    }

    void addEvent(const QString &id, const QJsonObject &condition, const QJsonArray &triggers,
                  const QJsonObject &extra = {})
    {
        QJsonObject attrs{{QStringLiteral("id"), id},
                          {QStringLiteral("settedUpInitially"), true},
                          {QStringLiteral("dropsOnFire"), true}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            attrs.insert(it.key(), it.value());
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
};

} // namespace

QJsonObject TaskEngine::defaultTask()
{
    return QJsonObject{{QStringLiteral("version"), 1},
                       {QStringLiteral("title"), QStringLiteral("Новое задание")},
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

QJsonObject TaskEngine::buildFromSteps(const QJsonObject &record, const QJsonObject &field, QStringList *errorList)
{
    Builder b{field, {}, {}};
    const QJsonArray steps = record.value(QStringLiteral("steps")).toArray();

    // 1. Record checks.
    if (stringOr(record, QStringLiteral("title")).trimmed().isEmpty())
        b.errors.append(Localization::tr("Введите название задания."));
    if (steps.isEmpty())
        b.errors.append(Localization::tr("Добавьте хотя бы один этап."));
    if (steps.size() > kMaxSteps)
        b.errors.append(Localization::tr("Допускается до 60 этапов."));

    // 2. Score start.
    b.nodes.append(makeNode(QStringLiteral("init"), {},
                            QJsonArray{makeNode(QStringLiteral("setter"),
                                                QJsonObject{{QStringLiteral("name"), QStringLiteral("total_score")}},
                                                QJsonArray{numberNode(0)})}));

    // 3. Time limit.
    const QJsonObject finish = record.value(QStringLiteral("finish")).toObject();
    const QString mode = stringOr(finish, QStringLiteral("mode"));
    const QString timeout = stringOr(record, QStringLiteral("timeout"));
    const double limit = recordNumber(record, QStringLiteral("limit"), 0);
    if (limit < 0)
        b.errors.append(Localization::tr("Лимит времени не может быть отрицательным."));
    if (limit > 0 && mode != QLatin1String("time") && timeout != QLatin1String("finish"))
        b.nodes.append(makeNode(QStringLiteral("timelimit"), QJsonObject{{QStringLiteral("value"), 1000.0 * limit}}));

    // 4. Start check.
    const QJsonObject start = record.value(QStringLiteral("start")).toObject();
    if (!start.isEmpty()) {
        const QString robot = stringOr(start, QStringLiteral("robot"));
        const QString region = stringOr(start, QStringLiteral("region"));
        b.requireRobot(robot, Localization::tr("Старт"));
        b.requireZone(region, Localization::tr("Старт"));
        b.nodes.append(makeNode(
            QStringLiteral("constraint"),
            QJsonObject{{QStringLiteral("checkOnce"), true},
                        {QStringLiteral("failMessage"), Localization::tr("Робот должен находиться в стартовой зоне.")}},
            QJsonArray{insideNode(robot, region)}));
    }

    // 5. Violations.
    const QJsonArray violations = record.value(QStringLiteral("violations")).toArray();
    for (int v = 0; v < violations.size(); ++v) {
        const QJsonObject violation = violations.at(v).toObject();
        // The event's id stays Russian; its errors name it in the user's language.
        const QString label = QStringLiteral("Нарушение %1").arg(v + 1);
        const QString shown = Localization::tr("Нарушение %1").arg(v + 1);
        const QString robot = stringOr(violation, QStringLiteral("robot"));
        const QString region = stringOr(violation, QStringLiteral("region"));
        b.requireRobot(robot, shown);
        b.requireZone(region, shown);
        QJsonArray triggers;
        const double penalty = recordNumber(violation, QStringLiteral("penalty"), 0);
        if (penalty > 0)
            triggers.append(addScoreNode(-penalty));
        const QString text =
            stringOr(violation, QStringLiteral("message"), Localization::tr("Заезд в запрещённую зону"));
        triggers.append(messageNode(text));
        if (stringOr(violation, QStringLiteral("action")) == QLatin1String("fail"))
            triggers.append(makeNode(QStringLiteral("fail"), QJsonObject{{QStringLiteral("message"), text}}));
        const bool entry = stringOr(violation, QStringLiteral("repeat")) == QLatin1String("entry");
        b.addEvent(label, insideNode(robot, region), triggers,
                   QJsonObject{{QStringLiteral("priority"), 10},
                               {QStringLiteral("dropsOnFire"), !entry},
                               {QStringLiteral("edge"), entry}});
    }

    // 6. Steps.
    const bool sequence = stringOr(record, QStringLiteral("order")) == QLatin1String("sequence");
    QJsonArray mandatory;
    QJsonArray finishExtras;
    for (int s = 0; s < steps.size(); ++s) {
        const QJsonObject step = steps.at(s).toObject();
        const QString label = QStringLiteral("Этап %1").arg(s + 1);
        const QString shown = Localization::tr("Этап %1").arg(s + 1);
        const QString type = stringOr(step, QStringLiteral("type"));
        const QString region = stringOr(step, QStringLiteral("region"));
        const QString robot = stringOr(step, QStringLiteral("robot"), QStringLiteral("robot1"));
        const QString name = stringOr(step, QStringLiteral("name"), shown);
        const double points = recordNumber(step, QStringLiteral("points"), 0);
        const bool optional = boolOr(step, QStringLiteral("optional"), false);
        if (points < 0)
            b.errors.append(Localization::tr("%1: баллы должны быть неотрицательными.").arg(shown));

        const QJsonObject prerequisites = allOfNode(sequence ? mandatory : QJsonArray());
        const QString message = stringOr(step, QStringLiteral("message"));
        QJsonArray triggers{messageNode(!message.isEmpty() ? message : name + Localization::tr(": выполнено"))};

        QJsonObject condition;
        if (type == QLatin1String("reach") || type == QLatin1String("stop")) {
            b.requireRobot(robot, shown);
            b.requireZone(region, shown);
            condition = insideNode(robot, region);
            if (type == QLatin1String("stop")) {
                const double seconds = recordNumber(step, QStringLiteral("seconds"), 1);
                if (seconds < 0.1)
                    b.errors.append(Localization::tr("%1: остановка должна быть не менее 0,1 с.").arg(shown));
                condition = makeNode(QStringLiteral("stationary"), QJsonObject{{QStringLiteral("objectId"), robot},
                                                                               {QStringLiteral("regionId"), region},
                                                                               {QStringLiteral("seconds"), seconds}});
            }
            if (points != 0)
                triggers.prepend(addScoreNode(points));
        } else if (type == QLatin1String("visit")) {
            b.requireRobot(robot, shown);
            const QJsonArray route = step.value(QStringLiteral("regions")).toArray();
            if (route.isEmpty())
                b.errors.append(Localization::tr("%1: добавьте зоны маршрута.").arg(shown));
            const bool anyOrder = stringOr(step, QStringLiteral("routeOrder")) == QLatin1String("any");
            QJsonArray routeList;
            QString previous;
            for (int k = 0; k < route.size(); ++k) {
                const QString zone = route.at(k).toString();
                b.requireZone(zone, shown);
                const QString pointId = label + kSep + QStringLiteral("точка %1").arg(k + 1);
                const QJsonObject gate = anyOrder || k == 0 ? prerequisites : doneTestNode(previous);
                b.addEvent(pointId, allOfNode(QJsonArray{gate, insideNode(robot, zone)}), {});
                routeList.append(doneTestNode(pointId));
                previous = pointId;
            }
            condition = allOfNode(routeList);
            if (points != 0)
                triggers.prepend(addScoreNode(points));
        } else if (type == QLatin1String("deliver") || type == QLatin1String("eject")) {
            b.requireZone(region, shown);
            const QStringList items = taskengine::stepObjects(field, step);
            if (items.isEmpty())
                b.errors.append(Localization::tr("%1: на поле нет выбранных предметов.").arg(shown));
            const QJsonValue countValue = step.value(QStringLiteral("count"));
            const double count = countValue.isDouble() && countValue.toDouble() == std::trunc(countValue.toDouble())
                                     ? countValue.toDouble()
                                     : 0;
            const double n = count != 0 ? count : double(items.size());
            if (n < 1 || n > items.size())
                b.errors.append(Localization::tr("%1: некорректное число предметов.").arg(shown));
            QJsonArray doneList;
            QJsonArray conditionList;
            for (int k = 0; k < items.size(); ++k) {
                const QJsonObject itemCondition = type == QLatin1String("deliver")
                                                      ? insideNode(items.at(k), region)
                                                      : notNode(insideNode(items.at(k), region));
                const QString itemId = label + kSep + QStringLiteral("предмет %1").arg(k + 1);
                QJsonArray itemTriggers;
                if (points != 0)
                    itemTriggers.append(addScoreNode(points));
                itemTriggers.append(messageNode(
                    name + Localization::tr(": предмет %1 · +%2 баллов").arg(k + 1).arg(generalNumber(points))));
                b.addEvent(itemId, allOfNode(QJsonArray{prerequisites, itemCondition}), itemTriggers);
                doneList.append(doneTestNode(itemId));
                conditionList.append(itemCondition);
            }
            QJsonArray parts{atLeastNode(doneList, n)};
            const bool simultaneous = boolOr(step, QStringLiteral("simultaneous"), true);
            if (simultaneous) {
                parts.append(atLeastNode(conditionList, n));
                if (!optional)
                    finishExtras.append(atLeastNode(conditionList, n));
            }
            condition = allOfNode(parts);
        } else {
            b.errors.append(Localization::tr("%1: неизвестный тип этапа.").arg(shown));
        }

        b.addEvent(label, allOfNode(QJsonArray{prerequisites, condition}), triggers);
        if (!optional)
            mandatory.append(doneTestNode(label));

        const bool repeats = stringOr(step, QStringLiteral("repeat")) == QLatin1String("entry")
                             && (type == QLatin1String("reach") || type == QLatin1String("stop"));
        if (repeats) {
            const QString waitId = label + kSep + QStringLiteral("ожидание выхода");
            b.addEvent(waitId, allOfNode(QJsonArray{doneTestNode(label), notNode(insideNode(robot, region))}), {});
            b.addEvent(label + kSep + QStringLiteral("повтор"), allOfNode(QJsonArray{doneTestNode(waitId), condition}),
                       QJsonArray{addScoreNode(points)},
                       QJsonObject{{QStringLiteral("edge"), true}, {QStringLiteral("dropsOnFire"), false}});
        }
    }

    // 7. Finish by time.
    if (mode == QLatin1String("time") && limit <= 0)
        b.errors.append(Localization::tr("Для завершения по времени задайте лимит."));
    if (mode == QLatin1String("time") || (limit > 0 && timeout == QLatin1String("finish")))
        b.addEvent(QStringLiteral("Время истекло"),
                   makeNode(QStringLiteral("timer"), QJsonObject{{QStringLiteral("timeout"), 1000.0 * limit}}),
                   QJsonArray{makeNode(
                       QStringLiteral("success"),
                       QJsonObject{{QStringLiteral("message"), Localization::tr("Время вышло. Попытка завершена.")}})});

    // 8. Completion.
    if (mode != QLatin1String("time")) {
        QJsonArray all = mandatory;
        for (const QJsonValue &extra : std::as_const(finishExtras))
            all.append(extra);
        if (mode == QLatin1String("zone")) {
            const QString robot = stringOr(finish, QStringLiteral("robot"));
            const QString region = stringOr(finish, QStringLiteral("region"));
            b.requireRobot(robot, Localization::tr("Финиш"));
            b.requireZone(region, Localization::tr("Финиш"));
            all.append(insideNode(robot, region));
        }
        if (mandatory.isEmpty())
            b.errors.append(Localization::tr("Для завершения нужен обязательный этап."));
        b.addEvent(QStringLiteral("Завершение задания"), allOfNode(all),
                   QJsonArray{messageNode(Localization::tr("Задание полностью выполнено!")),
                              makeNode(QStringLiteral("success"))});
    }

    // 9. Result.
    if (errorList)
        *errorList = b.errors;
    if (!b.errors.isEmpty())
        return {};
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("custom")},
                       {QStringLiteral("title"), record.value(QStringLiteral("title"))},
                       {QStringLiteral("nodes"), b.nodes},
                       {QStringLiteral("aliases"), QJsonObject()},
                       {QStringLiteral("builder"), record}};
}

} // namespace studio
