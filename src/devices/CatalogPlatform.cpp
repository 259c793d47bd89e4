/*
 * Picks the command catalogue key. Quelta is tested first, so its controller is not consulted; a
 * missing or non-string controller counts as EV3 and ends with the empty key.
 */
#include "devices/CatalogPlatform.h"
#include "core/RobotKinds.h"

using namespace Qt::Literals::StringLiterals;

namespace studio {

QString commandCatalogPlatform(const QJsonObject &robot)
{
    if (recordPlatform(robot) == RobotPlatform::Quelta)
        return u"quelta"_s;
    const QJsonValue value = robot.value(u"controller"_s);
    const QString controller = value.isString() ? value.toString() : u"EV3"_s;
    if (controllerOf(controller) == Controller::Spike)
        return u"spike"_s;
    if (controllerOf(controller) == Controller::Nxt)
        return u"nxt"_s;
    return {};
}

} // namespace studio
