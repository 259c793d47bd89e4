#pragma once

// One item of a field document. `source` is the item's JSON as stored (the
// reader neither adds nor removes item keys); the typed members are read
// from it and kept in step by the setters.

#include "world/model/ModelTypes.h"

#include <QJsonObject>
#include <QString>

namespace studio {

struct FieldItem
{
    ItemKind kind = ItemKind::Unknown;
    QString id;
    double x = 0, y = 0;
    double width = 0, height = 0, radius = 0;
    bool solid = false;
    QJsonObject source;

    static FieldItem fromJson(const QJsonObject &item);
    const QJsonObject &toJson() const { return source; }
    // Writes one key of the item and reads the typed members again.
    void setValue(const QString &key, const QJsonValue &value);
};

} // namespace studio
