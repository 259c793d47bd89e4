#include "translators/EV3BasicCompiler.h"

namespace studio::EV3BasicCompiler {

QByteArray toBytecode(const EV3VmSyntax::Program &, const QMap<QString, QString> &, const QJsonObject &)
{
    // The fast route is not there yet: every program is built as C++.
    return {};
}

} // namespace studio::EV3BasicCompiler
