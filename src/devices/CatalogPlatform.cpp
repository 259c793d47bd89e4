#include "devices/CatalogPlatform.h"

using namespace Qt::Literals::StringLiterals;

namespace studio {

QString commandCatalogPlatform(const QJsonObject &robot)
{
    if (robot.value(u"platform"_s).toString() == u"quelta")
        return u"quelta"_s;
    const QJsonValue value = robot.value(u"controller"_s);
    const QString controller = value.isString() ? value.toString() : u"EV3"_s;
    if (controller == u"SPIKE")
        return u"spike"_s;
    if (controller == u"NXT")
        return u"nxt"_s;
    return {};
}

} // namespace studio
