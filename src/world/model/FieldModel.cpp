/*
 * Holds a field document in three parts, top-level keys, items and robots, and joins them again in
 * toJson. Each accepted change made through the methods raises m_revision. Changes to the keys or
 * items also copy the new value to m_itemsRevision, while robot changes leave that behind. setItem
 * additionally notes which item changed, and later changes to the keys or the whole model clear
 * that note.
 */
#include "world/model/FieldModel.h"

#include "world/WorldHelpers.h"
#include "core/JsonRead.h"

#include <QJsonArray>

#include <algorithm>

namespace studio {

QJsonObject FieldModel::toJson() const
{
    QJsonObject out = m_rest;
    QJsonArray items;
    for (const FieldItem &item : m_items)
        items.append(item.toJson());
    out.insert(QLatin1String("items"), items);
    out.insert(QLatin1String("robots"), robotsJson());
    return out;
}

QJsonArray FieldModel::robotsJson() const
{
    QJsonArray robots;
    for (const auto &robot : m_robots)
        robots.append(robot->toJson());
    return robots;
}

void FieldModel::setRobots(std::vector<std::shared_ptr<const RobotSpec>> robots)
{
    m_robots = std::move(robots);
    ++m_revision;
}

void FieldModel::assign(const QJsonObject &rest, std::vector<FieldItem> items,
                        std::vector<std::shared_ptr<const RobotSpec>> robots)
{
    // Items and robots are taken out of the keys so that the vectors are their only copy; toJson
    // puts them back.
    m_rest = rest;
    m_rest.remove(QLatin1String("items"));
    m_rest.remove(QLatin1String("robots"));
    m_items = std::move(items);
    m_robots = std::move(robots);
    readTyped();
    m_setItemIndex = -1;
    m_itemsRevision = ++m_revision;
}

void FieldModel::replaceWith(FieldModel &&other)
{
    // Computed before the move, which overwrites m_revision. With 7 here and 3 in the other model
    // the result is 8, a number neither model has used, so a view cached under an older revision
    // cannot match.
    const std::uint64_t revision = std::max(m_revision, other.m_revision) + 1;
    *this = std::move(other);
    m_revision = revision;
    m_itemsRevision = revision;
    m_setItemIndex = -1;
}

void FieldModel::setValue(const QString &key, const QJsonValue &value)
{
    // These two keys are ignored without a message, since m_rest must not hold them.
    if (key == QLatin1String("items") || key == QLatin1String("robots"))
        return;
    if (value.isUndefined())
        m_rest.remove(key);
    else
        m_rest.insert(key, value);
    readTyped();
    m_setItemIndex = -1;
    m_itemsRevision = ++m_revision;
}

void FieldModel::setRobot(int index, const QJsonObject &description)
{
    if (index < 0 || size_t(index) >= m_robots.size())
        return;
    // Holders of the old shared record keep it unchanged; only the slot in the vector moves to the
    // new one.
    m_robots[size_t(index)] = std::make_shared<const RobotSpec>(RobotSpec::fromJson(description));
    ++m_revision;
}

void FieldModel::setItem(int index, const FieldItem &item)
{
    if (index < 0 || size_t(index) >= m_items.size())
        return;
    m_items[size_t(index)] = item;
    m_setItemIndex = index;
    // Taken before the increment: at revision 7 this stores 7, and both counters become 8. A view
    // taken at 7 therefore lacks just this item.
    m_setItemFrom = m_revision;
    m_itemsRevision = ++m_revision;
}

double effectiveWear(const RobotSpec &robot, const FieldModel &field)
{
    if (robot.is(RobotPlatform::Quelta)
        && (field.profileMode == QLatin1String("tasks") || field.profileMode == QLatin1String("competitions")))
        return 0.75;
    double w = 25;
    if (robot.hasWear)
        w = robot.wear;
    else if (field.hasWear)
        w = field.wear;
    // The robot's own value beats the field's: 40 on the robot and 60 on the field give 0.4.
    // Values above 100 are held at 1.
    return clampValue(w / 100.0, 0, 1);
}

int FieldModel::robotIndex(int id) const
{
    for (size_t i = 0; i < m_robots.size(); ++i)
        if (m_robots[i]->id == id)
            return int(i);
    return -1;
}

void FieldModel::readTyped()
{
    width = numberOr(m_rest, "width", 0);
    height = numberOr(m_rest, "height", 0);
    originX = numberOr(m_rest, "fieldOriginX", 0);
    originY = numberOr(m_rest, "fieldOriginY", 0);
    const QJsonValue dirtValue = m_rest.value(QLatin1String("fieldDirt"));
    // Presence is kept apart from the value because an explicit 0 differs from a missing key. For
    // wear, 0 means none, while a missing value lets effectiveWear go on to its default.
    hasDirt = dirtValue.isDouble();
    dirt = numberOr(dirtValue, 0);
    realistic = m_rest.value(QLatin1String("realistic")).toBool(false);
    const QJsonValue wearValue = m_rest.value(QLatin1String("wear"));
    hasWear = wearValue.isDouble();
    wear = numberOr(wearValue, 0);
    profileMode = m_rest.value(QLatin1String("fieldProfile")).toObject().value(QLatin1String("mode")).toString();
    powerDownTimer = m_rest.value(QLatin1String("powerDownTimer")).toInt(0);
}

} // namespace studio
