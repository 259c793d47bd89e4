#pragma once
// A small in-memory element tree read in one bounded pass, shared by the
// scene readers of this folder.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

class QXmlStreamReader;

namespace studio {

struct XmlNode
{
    QString tag;
    QString text;
    QMap<QString, QString> attrs;
    QList<XmlNode> children;
};

// Reads the element the reader stands on (a start element) with its whole
// content. Failures stay in the reader's error state; an element more than
// 40 levels below the root fails the read.
XmlNode readXmlElement(QXmlStreamReader &reader, int depth);

// {"tag", "attrs", "children"}; text is not carried.
QJsonObject xmlNodeToJson(const XmlNode &node);

// The text split at runs of ASCII white space (what "\\s+" matches), empty
// pieces dropped.
QList<QStringView> splitBlanks(QStringView text);

// Numbers of a text split at blanks and colons; pieces that are no finite
// number of magnitude at most 1000000 are skipped.
QJsonArray parseLooseNumberList(QString text, double scale);

} // namespace studio
