#pragma once

// What the seeded side-by-side runs of the judges share: the places a robot
// is sent to, the exact bits of a result, and the text of a difference.

#include "world/World.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

namespace seeded {

// The centres of the scene's items and the robots' starts (mm).
inline QList<QPointF> placesOf(const QJsonObject &scene, const studio::World &world)
{
    QList<QPointF> places;
    for (const QJsonValue &value : scene.value("items").toArray()) {
        const QJsonObject item = value.toObject();
        places.append(QPointF(item.value("x").toDouble() + item.value("width").toDouble() / 2,
                              item.value("y").toDouble() + item.value("height").toDouble() / 2));
    }
    for (const studio::RobotRuntime &r : world.robots)
        places.append(r.position);
    return places;
}

inline QByteArray bits(const QJsonObject &object)
{
    // CBOR keeps every double exactly (and tells -0 from 0).
    return QCborValue::fromJsonValue(object).toCbor();
}

inline bool same(const QJsonObject &a, const QJsonObject &b)
{
    return bits(a) == bits(b);
}

inline QString difference(int step, const QJsonObject &reference, const QJsonObject &fast,
                          const QJsonObject &referenceState, const QJsonObject &fastState)
{
    const auto text = [](const QJsonObject &object) {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    return QStringLiteral("step %1 differs:\n%2\n%3\nstate:\n%4\n%5")
        .arg(step)
        .arg(text(reference), text(fast), text(referenceState), text(fastState));
}

} // namespace seeded
