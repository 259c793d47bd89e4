#include "web/VisualSources.h"

#include "builds/T2cBuilder.h"
#include "translators/EV3VisualCode.h"

namespace studio {

// The robot record carries the port names ("motorNames", "sensorNames") the
// translator looks up.
QString ev3VisualSource(const QString &generated, const QJsonObject &robot, const QString &language, QString *error)
{
    return EV3VisualCode::generate(generated, robot, language, error);
}

// The T2 builder turns the page's program into the controller's C text.
QString controllerVisualSource(const QString &generated, QString *error, const QString &board)
{
    return t2cVisualSource(generated, error, board);
}

} // namespace studio
