#pragma once

// A field document as a typed model: the field's size and options, its items
// and its robots. `rest` holds every top-level key of the normalised document
// except "items" and "robots", unchanged; the typed members are read from it.
// `revision` grows with every change, so views of the document (the world's
// scene()) can be cached by it.

#include "world/model/FieldItem.h"
#include "world/model/RobotRecord.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace studio {

class FieldModel
{
public:
    // Typed top-level values (read from `rest`).
    double width = 0, height = 0;
    double originX = 0, originY = 0;
    bool hasDirt = false;
    double dirt = 0; // percent; 0 when missing
    bool realistic = false;
    bool hasWear = false;
    double wear = 0;     // field-wide wear in percent
    QString profileMode; // "fieldProfile"."mode"
    int powerDownTimer = 0;

    const QJsonObject &rest() const { return m_rest; }
    const std::vector<FieldItem> &items() const { return m_items; }
    // Robots are shared with the run-time records built from them; an edit
    // replaces a record, never changes one in place.
    const std::vector<std::shared_ptr<const RobotSpec>> &robots() const { return m_robots; }
    std::uint64_t revision() const { return m_revision; }
    // The revision of the last change of `rest` or the items: a view taken
    // at or after it differs from today's document in the robots at most.
    std::uint64_t itemsRevision() const { return m_itemsRevision; }
    // When the last change of `rest` or the items was setItem: the item's
    // index, and the revision just before it (else -1 and 0).
    int lastSetItem() const { return m_setItemIndex; }
    std::uint64_t lastSetItemFrom() const { return m_setItemFrom; }

    // The document: `rest` with "items" and "robots" written back.
    QJsonObject toJson() const;
    // The document's "robots" array.
    QJsonArray robotsJson() const;

    // Whole-model assignment from parts already checked (the codec's job).
    void assign(const QJsonObject &rest, std::vector<FieldItem> items,
                std::vector<std::shared_ptr<const RobotSpec>> robots);
    // Takes over another model's document; the revision still grows.
    void replaceWith(FieldModel &&other);
    // One top-level key (not "items" or "robots"); undefined removes it.
    void setValue(const QString &key, const QJsonValue &value);
    // Replaces robot `index` by a record read from `description`.
    void setRobot(int index, const QJsonObject &description);
    // The robots replaced as a whole, `rest` and the items kept.
    void setRobots(std::vector<std::shared_ptr<const RobotSpec>> robots);
    void setItem(int index, const FieldItem &item);
    int robotIndex(int id) const;

private:
    void readTyped();

    QJsonObject m_rest;
    std::vector<FieldItem> m_items;
    std::vector<std::shared_ptr<const RobotSpec>> m_robots;
    std::uint64_t m_revision = 0;
    std::uint64_t m_itemsRevision = 0;
    int m_setItemIndex = -1;
    std::uint64_t m_setItemFrom = 0;
};

// The wear share 0..1 a robot runs with: 0.75 for Quelta robots on task and
// competition fields, else the robot's "wear", else the field's, else 25 %.
double effectiveWear(const RobotSpec &robot, const FieldModel &field);

} // namespace studio
