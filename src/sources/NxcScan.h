#pragma once
// The flat element list of an NXC source (no parser: words, one-character
// elements, line comments, a blanked copy) and the NXC names the 2D adapter
// accepts. Shared by the NXT port block here and the NXC translator.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace studio {

struct NxcToken
{
    QString text;
    int position = 0;
    int length = 0;
    int line = 1;
    bool isWord = false;
};

struct NxcComment
{
    int position = 0;
    QString text; // from the two slashes, trimmed
};

struct NxcScan
{
    QList<NxcToken> tokens;
    QString code; // comments and literals blanked, line ends kept
    QList<NxcComment> comments;
    QString error;
};

constexpr int nxcMaxElements = 200000;

NxcScan scanNxc(const QString &source);

QSet<QString> wordSet(const char *list);
const QSet<QString> &nxcApiNames();
const QSet<QString> &nxcConstants();

extern const QString nxcPortsBeginMarker;
extern const QString nxcPortsEndMarker;
extern const QString nxcProgramPortsMarker;

// Port name to "OUT_x" / "IN_n" of an NXT robot record, sorted by name; a
// non-empty *error means failure even when the map is not empty.
QMap<QString, QString> nxcPortNames(const QJsonObject &robot, QString *error);

} // namespace studio
