#include "fields/XmlNode.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace studio {

XmlNode readXmlElement(QXmlStreamReader &reader, int depth)
{
    XmlNode node;
    node.tag = reader.name().toString();
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes)
        node.attrs.insert(attribute.name().toString(), attribute.value().toString());
    if (depth > 40) {
        reader.raiseError(QStringLiteral("XML слишком глубоко вложен."));
        return node;
    }
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            node.children.append(readXmlElement(reader, depth + 1));
        } else if (token == QXmlStreamReader::Characters) {
            node.text += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }
    return node;
}

QJsonObject xmlNodeToJson(const XmlNode &node)
{
    QJsonObject attrs;
    for (auto it = node.attrs.cbegin(); it != node.attrs.cend(); ++it)
        attrs.insert(it.key(), it.value());
    QJsonArray children;
    for (const XmlNode &child : node.children)
        children.append(xmlNodeToJson(child));
    return QJsonObject{{QStringLiteral("tag"), node.tag},
                       {QStringLiteral("attrs"), attrs},
                       {QStringLiteral("children"), children}};
}

QJsonArray parseLooseNumberList(QString text, double scale)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    text.replace(QLatin1Char(':'), QLatin1Char(' '));
    QJsonArray result;
    const QStringList parts = text.split(blanks, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::fabs(value) > 1000000.0)
            continue;
        result.append(value * scale);
    }
    return result;
}

} // namespace studio
