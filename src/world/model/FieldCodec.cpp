/*
 * Turns a field document into a FieldModel after a series of checks, and a model back into JSON.
 * Top-level values are checked first, then robots, then items, and the first failure ends the read
 * through setError. Typed robots and items are gathered in local vectors and handed over by a
 * single assign at the end, so no half-read model can reach the caller. checkFieldItem exposes the
 * per-item check on its own, with the same rules and messages as a full read.
 */
#include "world/model/FieldCodec.h"

#include "core/Localization.h"
#include "world/RobotDescription.h"
#include "world/WorldHelpers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace studio {

namespace {

// The bound is inclusive and applies to the magnitude: with 1000000, both -1000000 and 1000000
// pass.
bool finiteWithin(const QJsonValue &v, double bound)
{
    return isFiniteNumber(v) && std::abs(v.toDouble()) <= bound;
}

bool checkItem(const QJsonValue &entry, QString *error)
{
    if (!entry.isObject())
        return setError(error, Localization::tr("Некорректный объект полигона."));
    const QJsonObject item = entry.toObject();
    const QString type = item.value(QLatin1String("type")).toString();
    if (itemKindOf(type) == ItemKind::Unknown)
        return setError(error, Localization::tr("Неизвестный объект поля: ") + type);
    // Covers only numbers stored directly under the item's keys. Text, flags and nested values
    // pass here; the coordinates inside "points" get their own check below.
    for (auto it = item.begin(); it != item.end(); ++it) {
        if (it.value().isDouble() && !finiteWithin(it.value(), 1000000))
            return setError(error, Localization::tr("Слишком большое значение параметра объекта."));
    }
    if (type == QLatin1String("curvedWall")) {
        // A curved wall without "points" is accepted. A "points" value that is not an array
        // converts to an empty one, so it fails here with size 0.
        if (item.contains(QLatin1String("points")) && item.value(QLatin1String("points")).toArray().size() != 4)
            return setError(error, Localization::tr("Кривая стена требует четыре точки Безье."));
        QJsonValue width = item.value(QLatin1String("strokeWidth"));
        if (width.isUndefined())
            width = item.value(QLatin1String("width"));
        // "strokeWidth" wins over "width", and 20 applies only when both are absent. A value that
        // is present but not a number, null included, becomes NaN and is refused by the isfinite
        // test instead of silently getting the default.
        const double w = width.isUndefined() ? 20.0 : (width.isDouble() ? width.toDouble() : NAN);
        if (!std::isfinite(w) || w <= 0 || w > 10000)
            return setError(error, Localization::tr("Некорректная толщина кривой стены."));
    }
    // Runs for every item type, not just curved walls. Each point must be an array of exactly two
    // numbers: [10, 20] passes, [10, 20, 0] does not.
    const QJsonValue points = item.value(QLatin1String("points"));
    if (points.isArray()) {
        for (const QJsonValue &p : points.toArray()) {
            const QJsonArray a = p.toArray();
            if (!p.isArray() || a.size() != 2 || !finiteWithin(a.at(0), 1000000) || !finiteWithin(a.at(1), 1000000))
                return setError(error, Localization::tr("Некорректная точка линии."));
        }
    }
    return true;
}

} // namespace

bool readFieldDocument(const QJsonObject &document, FieldModel *out, QString *error,
                       const Services::UnoPinResolver &resolveUnoPins, const FieldModel *previous)
{
    QJsonObject copy = document;

    // Only a different string is refused; a document with no "format" is accepted and gets the key
    // written below.
    const QJsonValue format = copy.value(QLatin1String("format"));
    if (format.isString() && format.toString() != QLatin1String("pellamy-field"))
        return setError(error, Localization::tr("Неизвестный формат полигона."));
    // A missing version counts as 1.
    if (copy.value(QLatin1String("version")).toInt(1) != 1)
        return setError(error, Localization::tr("Версия полигона не поддерживается."));
    for (const char *key : {"width", "height"}) {
        const QJsonValue v = copy.value(QLatin1String(key));
        // Both sizes are required: a missing key reads as 0 and falls under the lower limit.
        if (!isFiniteNumber(v) || v.toDouble() < 100 || v.toDouble() > 50000)
            return setError(error, Localization::tr("Размер поля должен быть от 100 до 50000 мм."));
    }
    for (const char *key : {"fieldOriginX", "fieldOriginY"}) {
        if (copy.contains(QLatin1String(key)) && !finiteWithin(copy.value(QLatin1String(key)), 1000000))
            return setError(error, Localization::tr("Некорректное начало координат поля."));
    }
    if (!isNumberInRangeIfPresent(copy, QStringLiteral("fieldDirt"), 0, 100))
        return setError(
            error, QCoreApplication::translate("studio::World", "Загрязнение полигона должно быть от 0 до 100 %."));
    const QJsonValue items = copy.value(QLatin1String("items"));
    // The array must be present even when the field is empty; a missing "items" key is an error.
    if (!items.isArray() || items.toArray().size() > 5000)
        return setError(error, Localization::tr("Некорректные элементы поля: допускается до 5000 объектов."));
    const QJsonValue robotsValue = copy.value(QLatin1String("robots"));
    if (!robotsValue.isArray() || robotsValue.toArray().size() > 8)
        return setError(error, Localization::tr("На поле допускается до восьми роботов."));

    // Robots first, then items: a wrong robot is reported before a wrong item.
    QSet<int> ids;
    std::vector<std::shared_ptr<const RobotSpec>> robots;
    for (const QJsonValue &entry : robotsValue.toArray()) {
        QJsonObject robot;
        // One id set is passed to every call, so a robot can be checked against those before it.
        if (!completeRobotDescription(entry, ids, &robot, error, resolveUnoPins))
            return false;
        std::shared_ptr<const RobotSpec> kept;
        if (previous) {
            for (const auto &desc : previous->robots()) {
                // The comparison uses the completed robot, not the raw entry, because a record's
                // source holds the completed form. Sharing the record is possible because it is
                // const.
                if (desc->source == robot) {
                    kept = desc;
                    break;
                }
            }
        }
        robots.push_back(kept ? kept : std::make_shared<const RobotSpec>(RobotSpec::fromJson(robot)));
    }
    const QJsonArray itemArray = items.toArray();
    std::vector<FieldItem> fieldItems;
    fieldItems.reserve(size_t(itemArray.size()));
    for (const QJsonValue &entry : itemArray) {
        if (!checkItem(entry, error))
            return false;
        fieldItems.push_back(FieldItem::fromJson(entry.toObject()));
    }

    // Defaults go in only after all checks, and into the copy, so the caller's document stays as
    // it was.
    for (const char *key : {"fieldOriginX", "fieldOriginY"}) {
        if (!copy.contains(QLatin1String(key)))
            copy.insert(QLatin1String(key), 0);
    }
    copy.insert(QLatin1String("format"), QStringLiteral("pellamy-field"));
    copy.insert(QLatin1String("version"), 1);
    // A null `out` turns the call into a pure check of the document.
    if (out)
        out->assign(copy, std::move(fieldItems), std::move(robots));
    return true;
}

bool checkFieldItem(const QJsonValue &item, QString *error)
{
    return checkItem(item, error);
}

QJsonObject writeFieldDocument(const FieldModel &model)
{
    return model.toJson();
}

} // namespace studio
