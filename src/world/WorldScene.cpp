// Loading a field document: the codec checks and reads it into a model, then
// one commit.

#include "world/World.h"

#include "world/model/FieldCodec.h"
#include "world/WorldHelpers.h"

namespace studio {

bool World::applyScene(const QJsonObject &input, QString *error, bool keepRuntime, int editedRobotId)
{
    ++m_stateSerial;
    if (error)
        error->clear();
    FieldModel parsed;
    if (!readFieldDocument(input, &parsed, error, m_services.unoPinResolver, &m_model))
        return false;

    // A robot that was not moved in the edited document keeps its place.
    QMap<int, QJsonObject> keptPoses;
    if (keepRuntime) {
        for (const auto &robot : parsed.robots()) {
            const int id = robot->id;
            if (id == editedRobotId)
                continue;
            const RobotRuntime *runtime = findRobot(id);
            if (!runtime)
                continue;
            bool same = true;
            for (const char *key : {"x", "y", "angle"})
                same = same && runtime->robot.value(QLatin1String(key)) == robot->source.value(QLatin1String(key));
            if (same)
                keptPoses.insert(id, QJsonObject{{QStringLiteral("x"), runtime->position.x()},
                                                 {QStringLiteral("y"), runtime->position.y()},
                                                 {QStringLiteral("angle"), runtime->angle}});
        }
    }
    m_model.replaceWith(std::move(parsed));
    resetRobots(false, keptPoses);
    emit sceneChanged();
    emit advanced();
    return true;
}

} // namespace studio
