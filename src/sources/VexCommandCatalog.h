#pragma once
// The VEX IQ command catalogue: the "commands" of vex-catalog.js written out
// for one robot and language, one entry per command and configured device,
// and its narrowing to one chosen device per section for the command tree.

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace studio {

struct VexCommandSection;

QJsonArray vexCommandCatalogue(const QString &catalogPath, const QJsonObject &configuration, bool python);
QString vexArgumentLiteral(const QJsonObject &parameter, const QJsonObject &enums, bool python);
QString vexCommandSection(const QString &categoryTitle, const QString &deviceKind);
QString vexCommandSubsection(const QString &categoryTitle, const QString &deviceKind, const QString &commandId,
                             const QString &section);
bool isBasicVexCommand(const QJsonObject &command, bool configured, bool secondGeneration);
QString vexCommandTitle(const QString &canonicalId, const QString &title);
QString canonicalVexCommandId(const QString &id);
// chosenTargets: section title -> the "vexTarget" last picked in that section.
QJsonArray expandVexDeviceCommands(const QJsonArray &entries, bool fullSet,
                                   const QMap<QString, QString> &chosenTargets);
// The device choice of every section of the entries, in ascending path order.
QList<VexCommandSection> vexCommandSections(const QJsonArray &entries, const QMap<QString, QString> &chosenTargets);

} // namespace studio
