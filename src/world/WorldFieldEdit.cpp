// Typed edits of the field document: one item or robot changes in the model,
// the run-time records are rebuilt as updateScene rebuilds them, and the
// floor is painted again only when a painted item changed.

#include "world/World.h"

#include "core/Localization.h"
#include "world/CourseCache.h"
#include "world/RobotDescription.h"
#include "world/FloorImage.h"
#include "world/WorldHelpers.h"
#include "world/model/FieldCodec.h"

#include <QJsonArray>
#include <QSet>

namespace studio {

// Carries out single edits of the field and returns, with each applied edit, the edit that undoes
// it. The factories fill just the fields their kind reads. World::apply sends an edit to the item
// or robot branch, which builds the changed record, checks it and only then writes the model, so a
// refused edit leaves the model as it was. Those steps also leave notes for the reset: what became
// of the course, whether the judge is affected and which floor area changed. commitEdit then
// rebuilds the run-time robots, and signals go out last.
FieldEdit FieldEdit::moveItem(int index, const QPointF &offset)
{
    FieldEdit e;
    e.kind = Kind::MoveItem;
    e.index = index;
    e.offset = offset;
    return e;
}

FieldEdit FieldEdit::rotateItem(int index, double angle)
{
    FieldEdit e;
    e.kind = Kind::RotateItem;
    e.index = index;
    e.angle = angle;
    return e;
}

FieldEdit FieldEdit::resizeItem(int index, const QSizeF &size)
{
    FieldEdit e;
    e.kind = Kind::ResizeItem;
    e.index = index;
    e.size = size;
    return e;
}

// An undefined value removes the key, which lets the inverse of setting a new key take it away
// again. A JSON null is stored like other values.
FieldEdit FieldEdit::setItemProperty(int index, const QString &key, const QJsonValue &value)
{
    FieldEdit e;
    e.kind = Kind::SetItemProperty;
    e.index = index;
    e.key = key;
    e.value = value;
    return e;
}

// A negative index appends; otherwise the item goes in before the one now at that index.
FieldEdit FieldEdit::addItem(const QJsonObject &item, int index)
{
    FieldEdit e;
    e.kind = Kind::AddItem;
    e.index = index;
    e.object = item;
    return e;
}

FieldEdit FieldEdit::removeItem(int index)
{
    FieldEdit e;
    e.kind = Kind::RemoveItem;
    e.index = index;
    return e;
}

FieldEdit FieldEdit::replaceItem(int index, const QJsonObject &item)
{
    FieldEdit e;
    e.kind = Kind::ReplaceItem;
    e.index = index;
    e.object = item;
    return e;
}

FieldEdit FieldEdit::setRobotPose(int robotId, const QPointF &position, double angle)
{
    FieldEdit e;
    e.kind = Kind::SetRobotPose;
    e.robotId = robotId;
    e.position = position;
    e.angle = angle;
    return e;
}

FieldEdit FieldEdit::setRobotProperty(int robotId, const QString &key, const QJsonValue &value)
{
    FieldEdit e;
    e.kind = Kind::SetRobotProperty;
    e.robotId = robotId;
    e.key = key;
    e.value = value;
    return e;
}

// The index is a place in the robot list, with a negative one appending, while the other robot
// edits name their robot by id.
FieldEdit FieldEdit::addRobot(const QJsonObject &description, int index)
{
    FieldEdit e;
    e.kind = Kind::AddRobot;
    e.index = index;
    e.object = description;
    return e;
}

FieldEdit FieldEdit::removeRobot(int robotId)
{
    FieldEdit e;
    e.kind = Kind::RemoveRobot;
    e.robotId = robotId;
    return e;
}

FieldEdit FieldEdit::replaceRobot(int robotId, const QJsonObject &description)
{
    FieldEdit e;
    e.kind = Kind::ReplaceRobot;
    e.robotId = robotId;
    e.object = description;
    return e;
}

namespace {

// Whether renderFloor paints the item (it skips course items, walls, zones
// and guides).
bool paintedOnFloor(const QJsonObject &item)
{
    // Must agree with floorRole, which makes the same choice from the parsed kind: a type painted
    // there but refused here would be edited without a repaint.
    const QString t = item.value(QStringLiteral("type")).toString();
    if (t == QLatin1String("can") || t == QLatin1String("ball") || t == QLatin1String("wall")
        || t == QLatin1String("curvedWall") || t == QLatin1String("zone"))
        return false;
    return !item.value(QStringLiteral("guide")).toBool(false);
}

// Whether the judge may read the item: zones, course items, walls where
// course rules apply, and anything named or given a role.
bool readByJudge(const QJsonObject &item, const QJsonObject &rest)
{
    const QString t = item.value(QStringLiteral("type")).toString();
    // The mere presence of an "id" or "role" key counts, whatever its value.
    if (t == QLatin1String("zone") || t == QLatin1String("can") || t == QLatin1String("ball")
        || item.contains(QStringLiteral("id")) || item.contains(QStringLiteral("role"))
        || item.value(QStringLiteral("solid")).toBool(false))
        return true;
    if (t == QLatin1String("wall") || t == QLatin1String("curvedWall"))
        return rest.contains(QStringLiteral("courseRules"))
               || rest.value(QStringLiteral("task")).toObject().contains(QStringLiteral("course"));
    return false;
}

// Whether the task's rules may read whole object records, sensor readings
// among them (which an edit of the floor changes): a rule tree, unless the
// judge of the same task found that it reads none.
bool taskReadsRecords(const QJsonObject &rest, bool judgeReadsRecords)
{
    const QJsonObject task = rest.value(QStringLiteral("task")).toObject();
    // Both are needed: a task without nodes reads no records, whatever the last judge reported.
    return !task.value(QStringLiteral("nodes")).toArray().isEmpty() && judgeReadsRecords;
}

// Moves only coordinates that are numbers. A missing key is not created, so an item without x2 and
// y2 doesn't gain an end point.
void shift(QJsonObject &item, const char *xKey, const char *yKey, const QPointF &offset)
{
    const QJsonValue x = item.value(QLatin1String(xKey)), y = item.value(QLatin1String(yKey));
    if (x.isDouble())
        item.insert(QLatin1String(xKey), x.toDouble() + offset.x());
    if (y.isDouble())
        item.insert(QLatin1String(yKey), y.toDouble() + offset.y());
}

// The item after a geometry or property edit.
QJsonObject editedItem(const QJsonObject &item, const FieldEdit &edit)
{
    QJsonObject out = item;
    switch (edit.kind) {
    case FieldEdit::Kind::MoveItem: {
        shift(out, "x", "y", edit.offset);
        shift(out, "x2", "y2", edit.offset);
        // Shifts each pair of numbers: [10, 20] moved by (5, -5) becomes [15, 15]. Other entries
        // are kept as they stand, in place, so the later check judges the whole list.
        const QJsonValue points = out.value(QStringLiteral("points"));
        if (points.isArray()) {
            QJsonArray moved;
            for (const QJsonValue &p : points.toArray()) {
                const QJsonArray a = p.toArray();
                if (p.isArray() && a.size() == 2 && a.at(0).isDouble() && a.at(1).isDouble())
                    moved.append(
                        QJsonArray{a.at(0).toDouble() + edit.offset.x(), a.at(1).toDouble() + edit.offset.y()});
                else
                    moved.append(p);
            }
            out.insert(QStringLiteral("points"), moved);
        }
        break;
    }
    // The angle is the new absolute value, not a turn added to the old one.
    case FieldEdit::Kind::RotateItem: out.insert(QStringLiteral("angle"), edit.angle); break;
    case FieldEdit::Kind::ResizeItem:
        out.insert(QStringLiteral("width"), edit.size.width());
        out.insert(QStringLiteral("height"), edit.size.height());
        break;
    case FieldEdit::Kind::SetItemProperty:
        if (edit.value.isUndefined())
            out.remove(edit.key);
        else
            out.insert(edit.key, edit.value);
        break;
    case FieldEdit::Kind::ReplaceItem: out = edit.object; break;
    default: break;
    }
    return out;
}

QJsonObject editedRobot(const QJsonObject &robot, const FieldEdit &edit)
{
    QJsonObject out = robot;
    switch (edit.kind) {
    case FieldEdit::Kind::SetRobotPose:
        // Sets the pose in the description. commitEdit sees that it differs from the earlier one
        // and lets the robot go there.
        out.insert(QStringLiteral("x"), edit.position.x());
        out.insert(QStringLiteral("y"), edit.position.y());
        out.insert(QStringLiteral("angle"), edit.angle);
        break;
    case FieldEdit::Kind::SetRobotProperty:
        if (edit.value.isUndefined())
            out.remove(edit.key);
        else
            out.insert(edit.key, edit.value);
        break;
    case FieldEdit::Kind::ReplaceRobot:
    case FieldEdit::Kind::AddRobot: out = edit.object; break;
    default: break;
    }
    return out;
}

FieldEditResult refused(const QString &message)
{
    FieldEditResult r;
    r.error = message;
    return r;
}

} // namespace

// Tells the course cache which item the coming reset has to account for. It holds one note, and a
// second call overwrites the first, so each edit must be followed by its own reset. The kind is a
// CourseEdit::Kind passed as an int.
void World::noteCourseEdit(int kind, int index)
{
    if (!m_courseCache)
        return; // nothing kept yet: the reset reads every item
    m_courseCache->edit.kind = CourseEdit::Kind(kind);
    m_courseCache->edit.index = index;
}

// Rebuilds the run-time robots from the edited model. A robot described at x = 300 that has driven
// to 850 stays at 850 after an item edit, but an edit of its described x to 500 puts it at 500.
// The robot named by editedRobotId takes its described pose in any case; -1 is passed to exempt
// none.
void World::commitEdit(const QList<RobotRuntime> &before, int editedRobotId, bool paintFloor)
{
    // As updateScene: a robot whose description pose did not change keeps
    // its run-time pose.
    QMap<int, QJsonObject> keptPoses;
    for (const auto &desc : m_model.robots()) {
        if (desc->id == editedRobotId)
            continue;
        const RobotRuntime *runtime = nullptr;
        for (const RobotRuntime &r : before)
            if (r.desc->id == desc->id) {
                runtime = &r;
                break;
            }
        // A robot just added has no earlier record and starts at its described pose.
        if (!runtime)
            continue;
        bool same = true;
        // Compares the two descriptions, not the run-time position, so driving alone doesn't count
        // as a changed pose.
        for (const char *key : {"x", "y", "angle"})
            same = same && runtime->robot.value(QLatin1String(key)) == desc->source.value(QLatin1String(key));
        if (same)
            keptPoses.insert(desc->id, QJsonObject{{QStringLiteral("x"), runtime->position.x()},
                                                   {QStringLiteral("y"), runtime->position.y()},
                                                   {QStringLiteral("angle"), runtime->angle}});
    }
    // Raised for this reset only; cleared afterwards so that a later reset doesn't inherit it.
    m_keepFloor = !paintFloor;
    resetRobots(false, keptPoses);
    m_keepFloor = false;
}

FieldEditResult World::apply(const FieldEdit &edit)
{
    ++m_stateSerial;
    FieldEditResult result;
    result.change.kind = edit.kind;
    // Taken before the reset, which rebuilds the robots whose poses commitEdit still has to read.
    // QList shares its data, so the copy is cheap until one side changes.
    const QList<RobotRuntime> before = robots;
    bool paintFloor = false;
    bool changed = false;
    if (edit.isItemEdit())
        changed = applyItemEdit(edit, result, paintFloor);
    else if (edit.isRobotEdit())
        changed = applyRobotEdit(edit, result);
    else
        result = refused(Localization::tr("Объект поля не найден."));
    // Covers two outcomes: a refusal with its error, and an edit that leaves the record equal,
    // which already has ok set. Neither resets the robots or emits a signal.
    if (!changed)
        return result;

    // As updateScene(document, error, -1): every robot whose description
    // pose stayed keeps its run-time pose.
    commitEdit(before, -1, paintFloor);
    result.ok = true;
    result.change.floorRepainted = paintFloor;
    // Signals come after the reset and the filled result, so that listeners find the model, robots
    // and floor in step.
    emit sceneChanged();
    emit advanced();
    emit fieldEdited(result.change);
    return result;
}

// The steps of apply fill `result` and return true when the model changed;
// false when apply returns `result` as it stands (refused, or nothing to do).

bool World::applyItemEdit(const FieldEdit &edit, FieldEditResult &result, bool &paintFloor)
{
    const int count = int(m_model.items().size());
    // Handled before the range test, because an index equal to count or below zero is valid for
    // adding.
    if (edit.kind == FieldEdit::Kind::AddItem)
        return applyAddItem(edit, count, result, paintFloor);
    if (edit.index < 0 || edit.index >= count) {
        result = refused(Localization::tr("Объект поля не найден."));
        return false;
    }
    // A copy, not a reference: the list it comes from is replaced below, and the inverse still
    // needs the record.
    const QJsonObject old = m_model.items()[size_t(edit.index)].source;
    if (edit.kind == FieldEdit::Kind::RemoveItem) {
        std::vector<FieldItem> list = m_model.items();
        list.erase(list.begin() + edit.index);
        m_model.assign(m_model.rest(), std::move(list), m_model.robots());
        noteCourseEdit(CourseEdit::Removed, edit.index);
        paintFloor = paintedOnFloor(old);
        // Puts the item back at the same index, which restores its place in the painting order
        // too.
        result.inverse = FieldEdit::addItem(old, edit.index);
    } else if (!applyItemChange(edit, old, result, paintFloor)) {
        return false;
    }
    result.change.itemIndex = edit.index;
    return true;
}

bool World::applyAddItem(const FieldEdit &edit, int count, FieldEditResult &result, bool &paintFloor)
{
    // With 3 items, -1 becomes 3, index 3 also appends, and 4 is refused.
    const int at = edit.index < 0 ? count : edit.index;
    if (at > count) {
        result = refused(Localization::tr("Объект поля не найден."));
        return false;
    }
    if (count >= 5000) {
        result = refused(Localization::tr("Некорректные элементы поля: допускается до 5000 объектов."));
        return false;
    }
    QString error;
    // Checked before the list is touched, so a bad item leaves nothing to roll back.
    if (!checkFieldItem(edit.object, &error)) {
        result = refused(error);
        return false;
    }
    std::vector<FieldItem> list = m_model.items();
    list.insert(list.begin() + at, FieldItem::fromJson(edit.object));
    m_model.assign(m_model.rest(), std::move(list), m_model.robots());
    noteCourseEdit(CourseEdit::Inserted, at);
    paintFloor = paintedOnFloor(edit.object);
    // Uses the resolved index, since the requested one may be negative.
    result.inverse = FieldEdit::removeItem(at);
    result.change.itemIndex = at;
    return true;
}

// A moved, replaced or re-set item: the floor is painted again only where
// it was and is now, and the judge kept when it reads neither record.
bool World::applyItemChange(const FieldEdit &edit, const QJsonObject &old, FieldEditResult &result, bool &paintFloor)
{
    const QJsonObject next = editedItem(old, edit);
    QString error;
    if (!checkFieldItem(next, &error)) {
        result = refused(error);
        return false;
    }
    // Set before the comparison, so an edit that changes nothing succeeds, while the false return
    // spares the reset.
    result.ok = true;
    if (next == old)
        return false;
    m_model.setItem(edit.index, FieldItem::fromJson(next));
    noteCourseEdit(CourseEdit::Changed, edit.index);
    // Both records are tested, because the edit itself may make the item matter to the judge or
    // stop it doing so, as when a plain line is given an "id".
    m_judgeUnaffected = !readByJudge(old, m_model.rest()) && !readByJudge(next, m_model.rest())
                        && !taskReadsRecords(m_model.rest(), judgeReadsRecords);
    // The old record counts as well: an item turned into a guide is no longer painted, but its
    // former picture must be cleared.
    paintFloor = paintedOnFloor(old) || paintedOnFloor(next);
    // The rectangle around both extents, strokes included. A line moved from x = 100 to x = 500
    // has the pixels at both places, and those between, painted again.
    m_floorChange = floorItemExtent(old) | floorItemExtent(next);
    // The floor code reads the role and extent of just this item again, relying on the others
    // being unchanged.
    m_floorChangeIndex = edit.index;
    result.inverse = edit.kind == FieldEdit::Kind::SetItemProperty
                         ? FieldEdit::setItemProperty(edit.index, edit.key, old.value(edit.key))
                         : FieldEdit::replaceItem(edit.index, old);
    return true;
}

bool World::applyRobotEdit(const FieldEdit &edit, FieldEditResult &result)
{
    const auto &descs = m_model.robots();
    // The edit works on a copy of the list, which is moved into the model only on success. The
    // descriptions themselves are shared, not copied.
    std::vector<std::shared_ptr<const RobotSpec>> list = descs;
    if (edit.kind == FieldEdit::Kind::AddRobot) {
        if (!applyAddRobot(edit, list, result))
            return false;
    } else {
        const int i = m_model.robotIndex(edit.robotId);
        if (i < 0) {
            result = refused(Localization::tr("Робот не найден."));
            return false;
        }
        const QJsonObject old = descs[size_t(i)]->source;
        if (edit.kind == FieldEdit::Kind::RemoveRobot) {
            list.erase(list.begin() + i);
            // Keeps the list index, so undoing returns the robot to its former place among the
            // others.
            result.inverse = FieldEdit::addRobot(old, i);
            result.change.robotId = edit.robotId;
        } else if (!applyRobotChange(edit, old, list, i, result)) {
            return false;
        }
    }
    m_model.setRobots(std::move(list));
    // No item changed, so the course is noted as kept; -1 stands for no item.
    noteCourseEdit(CourseEdit::Kept, -1);
    return true;
}

bool World::applyAddRobot(const FieldEdit &edit, std::vector<std::shared_ptr<const RobotSpec>> &list,
                          FieldEditResult &result)
{
    const auto &descs = m_model.robots();
    const int count = int(descs.size());
    const int at = edit.index < 0 ? count : edit.index;
    if (at > count) {
        result = refused(Localization::tr("Робот не найден."));
        return false;
    }
    if (count >= 8) {
        result = refused(Localization::tr("На поле допускается до восьми роботов."));
        return false;
    }
    // The ids in use are handed to completeRobotDescription, so that the new robot's id can be
    // kept apart from them.
    QSet<int> ids;
    for (const auto &desc : descs)
        ids.insert(desc->id);
    QJsonObject robot;
    QString error;
    if (!completeRobotDescription(edit.object, ids, &robot, &error, m_services.unoPinResolver)) {
        result = refused(error);
        return false;
    }
    auto desc = std::make_shared<const RobotSpec>(RobotSpec::fromJson(robot));
    list.insert(list.begin() + at, desc);
    // Takes the id from the completed description, which need not be the one in the edit.
    result.inverse = FieldEdit::removeRobot(desc->id);
    result.change.robotId = desc->id;
    return true;
}

// A robot's description replaced or its pose or a key set: completed as a
// new robot's would be, its id kept apart from the others'.
bool World::applyRobotChange(const FieldEdit &edit, const QJsonObject &old,
                             std::vector<std::shared_ptr<const RobotSpec>> &list, int i, FieldEditResult &result)
{
    QSet<int> ids;
    for (const auto &desc : m_model.robots())
        if (desc->id != edit.robotId)
            ids.insert(desc->id);
    QJsonObject robot;
    QString error;
    if (!completeRobotDescription(editedRobot(old, edit), ids, &robot, &error, m_services.unoPinResolver)) {
        result = refused(error);
        return false;
    }
    result.ok = true;
    // The completed description is compared, so an edit whose effect completion cancels out counts
    // as no change.
    if (robot == old)
        return false;
    auto desc = std::make_shared<const RobotSpec>(RobotSpec::fromJson(robot));
    list[size_t(i)] = desc;
    // Names the robot by its id after the edit, since a replacement may change it and the old id
    // would then find nothing. The old record brings the former id back.
    result.inverse = FieldEdit::replaceRobot(desc->id, old);
    result.change.robotId = desc->id;
    return true;
}

} // namespace studio
