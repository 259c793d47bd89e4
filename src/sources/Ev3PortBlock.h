#pragma once
// The named-port block of EV3 C++ programs: the masking scanner, the block's
// reader and writer, the declarations header, the merge into a robot and the
// check against hand-written names elsewhere in the file.

#include "sources/PortNamesRecord.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace studio {

struct PortBlockMarker
{
    int lineStart = 0;
    int end = 0;
    bool opening = false;
};

struct CppScan
{
    QString masked; // comments and literals blanked, CR and LF kept
    QList<PortBlockMarker> markers;
};

// Every character of [begin, end) except CR and LF becomes a space.
void blankSourceRange(QString &text, int begin, int end);

CppScan scanCppTokens(const QString &source);
QString checkPortNameCollisions(QString masked, const QSet<QString> &names);
QString ev3PortDeclarationsHeader(const QJsonObject &robot, QString *error = nullptr);
QJsonObject parseEv3PortBlock(const QString &source, bool programPortsOnly);
QJsonObject mergeSourcePortNames(const QString &source, const QJsonObject &robot);
PortEdit writeEv3PortBlock(const QString &source, const QJsonObject &robot, bool programPorts);

QString ev3PortBlockBegin();
QString ev3PortBlockEnd();
QString programPortsTag(); // "// Kelvaris: program ports"

} // namespace studio
