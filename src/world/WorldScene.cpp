// Loading a field document: ordered checks on a copy, then one commit.

#include "world/World.h"

#include "world/RobotDescription.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace studio {

namespace {

const QSet<QString> &itemTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("line"), QStringLiteral("wall"), QStringLiteral("rect"), QStringLiteral("rectangle"),
        QStringLiteral("circle"), QStringLiteral("ellipse"), QStringLiteral("can"), QStringLiteral("ball"),
        QStringLiteral("zone"), QStringLiteral("curve"), QStringLiteral("curvedWall"), QStringLiteral("polygon"),
        QStringLiteral("image")};
    return types;
}

bool finiteWithin(const QJsonValue &v, double bound)
{
    return isFiniteNumber(v) && std::abs(v.toDouble()) <= bound;
}

bool checkItem(const QJsonValue &entry, QString *error)
{
    if (!entry.isObject())
        return setError(error, QStringLiteral("Некорректный объект полигона."));
    const QJsonObject item = entry.toObject();
    const QString type = item.value(QStringLiteral("type")).toString();
    if (!itemTypes().contains(type))
        return setError(error, QStringLiteral("Неизвестный объект поля: ") + type);
    for (auto it = item.begin(); it != item.end(); ++it) {
        if (it.value().isDouble() && !finiteWithin(it.value(), 1000000))
            return setError(error, QStringLiteral("Слишком большое значение параметра объекта."));
    }
    if (type == QLatin1String("curvedWall")) {
        if (item.contains(QStringLiteral("points")) && item.value(QStringLiteral("points")).toArray().size() != 4)
            return setError(error, QStringLiteral("Кривая стена требует четыре точки Безье."));
        QJsonValue width = item.value(QStringLiteral("strokeWidth"));
        if (width.isUndefined())
            width = item.value(QStringLiteral("width"));
        const double w = width.isUndefined() ? 20.0 : (width.isDouble() ? width.toDouble() : NAN);
        if (!std::isfinite(w) || w <= 0 || w > 10000)
            return setError(error, QStringLiteral("Некорректная толщина кривой стены."));
    }
    const QJsonValue points = item.value(QStringLiteral("points"));
    if (points.isArray()) {
        for (const QJsonValue &p : points.toArray()) {
            const QJsonArray a = p.toArray();
            if (!p.isArray() || a.size() != 2 || !finiteWithin(a.at(0), 1000000) || !finiteWithin(a.at(1), 1000000))
                return setError(error, QStringLiteral("Некорректная точка линии."));
        }
    }
    return true;
}

} // namespace

bool World::applyScene(const QJsonObject &input, QString *error, bool keepRuntime, int editedRobotId)
{
    if (error)
        error->clear();
    QJsonObject copy = input;

    const QJsonValue format = copy.value(QStringLiteral("format"));
    if (format.isString() && format.toString() != QLatin1String("pellamy-field"))
        return setError(error, QStringLiteral("Неизвестный формат полигона."));
    if (copy.value(QStringLiteral("version")).toInt(1) != 1)
        return setError(error, QStringLiteral("Версия полигона не поддерживается."));
    for (const char *key : {"width", "height"}) {
        const QJsonValue v = copy.value(QLatin1String(key));
        if (!isFiniteNumber(v) || v.toDouble() < 100 || v.toDouble() > 50000)
            return setError(error, QStringLiteral("Размер поля должен быть от 100 до 50000 мм."));
    }
    for (const char *key : {"fieldOriginX", "fieldOriginY"}) {
        if (copy.contains(QLatin1String(key)) && !finiteWithin(copy.value(QLatin1String(key)), 1000000))
            return setError(error, QStringLiteral("Некорректное начало координат поля."));
    }
    if (!isNumberInRangeIfPresent(copy, QStringLiteral("fieldDirt"), 0, 100))
        return setError(error, tr("Загрязнение полигона должно быть от 0 до 100 %."));
    const QJsonValue items = copy.value(QStringLiteral("items"));
    if (!items.isArray() || items.toArray().size() > 5000)
        return setError(error, QStringLiteral("Некорректные элементы поля: допускается до 5000 объектов."));
    const QJsonValue robotsValue = copy.value(QStringLiteral("robots"));
    if (!robotsValue.isArray() || robotsValue.toArray().size() > 8)
        return setError(error, QStringLiteral("На поле допускается до восьми роботов."));

    QSet<int> ids;
    QJsonArray normalised;
    QMap<int, QJsonObject> keptPoses;
    for (const QJsonValue &entry : robotsValue.toArray()) {
        QJsonObject robot;
        if (!completeRobotDescription(entry, ids, &robot, error, m_services.unoPinResolver))
            return false;
        const int id = robot.value(QStringLiteral("id")).toInt(-1);
        if (keepRuntime && id != editedRobotId) {
            if (const RobotRuntime *runtime = findRobot(id)) {
                bool same = true;
                for (const char *key : {"x", "y", "angle"})
                    same = same && runtime->robot.value(QLatin1String(key)) == robot.value(QLatin1String(key));
                if (same)
                    keptPoses.insert(id, QJsonObject{{QStringLiteral("x"), runtime->position.x()},
                                                     {QStringLiteral("y"), runtime->position.y()},
                                                     {QStringLiteral("angle"), runtime->angle}});
            }
        }
        normalised.append(robot);
    }
    for (const QJsonValue &entry : items.toArray()) {
        if (!checkItem(entry, error))
            return false;
    }

    for (const char *key : {"fieldOriginX", "fieldOriginY"}) {
        if (!copy.contains(QLatin1String(key)))
            copy.insert(QLatin1String(key), 0);
    }
    copy.insert(QStringLiteral("robots"), normalised);
    copy.insert(QStringLiteral("format"), QStringLiteral("pellamy-field"));
    copy.insert(QStringLiteral("version"), 1);
    m_scene = copy;
    resetRobots(false, keptPoses);
    emit sceneChanged();
    emit advanced();
    return true;
}

} // namespace studio
