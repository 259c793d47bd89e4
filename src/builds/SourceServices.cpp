#include "builds/SourceServices.h"

#include "projects/BuildAssets.h"
#include "sources/Ev3PortBlock.h"

namespace studio {

bool writePortNamesHeader(const QJsonObject &configuration, const QString &headerPath, QString *error)
{
    QString message;
    const QString header = ev3PortDeclarationsHeader(configuration, &message);
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return false;
    }
    return writeFileIfChanged(headerPath, "#pragma once\n" + header.toUtf8(), error);
}

} // namespace studio
