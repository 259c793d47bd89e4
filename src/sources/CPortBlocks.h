#pragma once
// Port blocks of the Quelta controllers' C programs ("#define name n  // M1"),
// NXC programs ("#define name OUT_A") and Arduino sketches ("const int name = 13;").

#include "sources/PortNamesRecord.h"

#include <QJsonObject>
#include <QString>

namespace studio {

QJsonObject parseCPortBlock(const QString &source);
PortEdit writeCPortBlock(const QString &source, const QJsonObject &names, const QString &controller);
// NXT block ({"motorNames","sensorNames"}), or with `arduino` the pin block ({"pins"}).
QJsonObject parseNxcPortBlock(const QString &source, bool arduino);
PortEdit writeArduinoPinBlock(const QString &source, const QJsonObject &names);

// The NXT block writer and the BASIC name check, which the NXC and BASIC
// translators share with the per-language dispatch.
PortEdit writeNxcPortBlock(const QString &source, const QJsonObject &robot, bool programPorts);
QString checkBasicPortNames(const QJsonObject &names);

} // namespace studio
