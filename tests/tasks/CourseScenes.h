#pragma once

// Scenes the course tests share: a field of the catalogue and a "5.3" relay.

#include "world/World.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace scenes {

// A course field of the catalogue by name; {} when there is none.
inline QJsonObject courseField(const QString &name)
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/fields/courses/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A "5.3" relay: two robots in the transfer zone, the baton on its mark;
// `extra` adds to its course rules.
inline QJsonObject relayScene(const QJsonObject &extra = {})
{
    QJsonObject scene = studio::World::builtInScene("free");
    QJsonObject a = studio::World::defaultEv3Robot(1);
    a.insert("x", 1500);
    a.insert("y", 1200);
    QJsonObject b = studio::World::defaultEv3Robot(2);
    b.insert("x", 2500);
    b.insert("y", 1200);
    scene.insert("robots", QJsonArray{a, b});
    scene.insert("items",
                 QJsonArray{QJsonObject{{"type", "ball"}, {"id", "baton"}, {"x", 1015}, {"y", 1200}, {"radius", 20}}});
    QJsonObject rules{{"type", "relay"},
                      {"relay", true},
                      {"relayVersion", "5.3"},
                      {"baton", "baton"},
                      {"transfer", QJsonObject{{"rect", QJsonArray{100, 100, 200, 40}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rules.insert(it.key(), it.value());
    scene.insert("courseRules", rules);
    return scene;
}

} // namespace scenes
