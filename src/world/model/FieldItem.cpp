/*
 * Reads an item's typed members from its JSON, with absent numbers as 0, and reads them all again
 * whenever one key changes.
 */
#include "world/model/FieldItem.h"

#include "core/JsonRead.h"

namespace studio {

FieldItem FieldItem::fromJson(const QJsonObject &item)
{
    FieldItem f;
    f.source = item;
    f.kind = itemKindOf(item.value(QLatin1String("type")).toString());
    f.id = item.value(QLatin1String("id")).toString();
    f.x = numberOr(item, "x", 0);
    f.y = numberOr(item, "y", 0);
    f.width = numberOr(item, "width", 0);
    f.height = numberOr(item, "height", 0);
    f.radius = numberOr(item, "radius", 0);
    f.solid = item.value(QLatin1String("solid")).toBool(false);
    return f;
}

void FieldItem::setValue(const QString &key, const QJsonValue &value)
{
    // Rebuilding from a changed copy keeps every typed member, the kind included, in step with
    // source.
    QJsonObject changed = source;
    if (value.isUndefined())
        changed.remove(key);
    else
        changed.insert(key, value);
    *this = fromJson(changed);
}

} // namespace studio
