#pragma once

// A typed change of the field document, for World::apply. Each kind reads
// the members named beside it. apply answers with the edit that undoes it:
// applied in turn, the two leave the scene JSON exactly as it was.

#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace studio {

struct FieldEdit
{
    enum class Kind {
        None,
        MoveItem,         // index, offset: every position of the item ("x"/"y", "x2"/"y2", "points") shifts
        RotateItem,       // index, angle: the item's "angle" in degrees
        ResizeItem,       // index, size: "width" and "height"
        SetItemProperty,  // index, key, value (undefined removes the key)
        AddItem,          // index (-1: at the end), object
        RemoveItem,       // index
        ReplaceItem,      // index, object: the whole item (the undo of the item edits)
        SetRobotPose,     // robotId, position, angle: "x", "y" and "angle"
        SetRobotProperty, // robotId, key, value (undefined removes the key)
        AddRobot,         // index (-1: at the end), object: a description with its "id"
        RemoveRobot,      // robotId
        ReplaceRobot,     // robotId, object: the whole description
    };

    Kind kind = Kind::None;
    int index = -1;
    int robotId = -1;
    QPointF offset;
    QPointF position;
    double angle = 0;
    QSizeF size;
    QString key;
    QJsonValue value = QJsonValue::Undefined;
    QJsonObject object;

    bool isItemEdit() const { return kind >= Kind::MoveItem && kind <= Kind::ReplaceItem; }
    bool isRobotEdit() const { return kind >= Kind::SetRobotPose; }

    static FieldEdit moveItem(int index, const QPointF &offset);
    static FieldEdit rotateItem(int index, double angle);
    static FieldEdit resizeItem(int index, const QSizeF &size);
    static FieldEdit setItemProperty(int index, const QString &key, const QJsonValue &value);
    static FieldEdit addItem(const QJsonObject &item, int index = -1);
    static FieldEdit removeItem(int index);
    static FieldEdit replaceItem(int index, const QJsonObject &item);
    static FieldEdit setRobotPose(int robotId, const QPointF &position, double angle);
    static FieldEdit setRobotProperty(int robotId, const QString &key, const QJsonValue &value);
    static FieldEdit addRobot(const QJsonObject &description, int index = -1);
    static FieldEdit removeRobot(int robotId);
    static FieldEdit replaceRobot(int robotId, const QJsonObject &description);
};

// What an edit changed, as World::fieldEdited announces it: the item index
// (after the edit; for a removal the index it had) or the robot id, and
// whether the floor images were painted again.
struct FieldChange
{
    FieldEdit::Kind kind = FieldEdit::Kind::None;
    int itemIndex = -1;
    int robotId = -1;
    bool floorRepainted = false;
};

struct FieldEditResult
{
    bool ok = false;
    QString error;
    // The undo; kind None when the edit changed nothing.
    FieldEdit inverse;
    FieldChange change;
};

} // namespace studio
