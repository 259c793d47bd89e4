/*
 * Reads XML into a plain element tree by recursive descent and takes number lists out of attribute
 * or element text. The stream reader is shared by all levels of the recursion: it holds both the
 * position and the error, so each level leaves it on its own end element for the level above.
 * Splitting and number parsing work on strings alone and need no reader.
 */
#include "fields/XmlNode.h"

#include "core/Localization.h"

#include <QXmlStreamReader>

#include <cmath>

namespace studio {

XmlNode readXmlElement(QXmlStreamReader &reader, int depth)
{
    XmlNode node;
    node.tag = reader.name().toString();
    // Taken before the first readNext(), which moves the reader off the start element and its
    // attributes.
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes)
        node.attrs.insert(attribute.name().toString(), attribute.value().toString());
    // A root read with depth 0 allows depths up to 40. Raising the error makes atEnd() true, which
    // also ends the loops of all enclosing levels.
    if (depth > 40) {
        reader.raiseError(Localization::tr("XML слишком глубоко вложен."));
        return node;
    }
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The call consumes the child's end element, so the next EndElement seen in this loop
            // is this element's own.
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
    return QJsonObject{
        {QStringLiteral("tag"), node.tag}, {QStringLiteral("attrs"), attrs}, {QStringLiteral("children"), children}};
}

QList<QStringView> splitBlanks(QStringView text)
{
    QList<QStringView> parts;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // The loop runs one step past the text and sees a blank there, which closes a last piece
        // that touches the end.
        const char16_t c = i < text.size() ? text.at(i).unicode() : u' ';
        const bool blank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
        if (blank) {
            if (start >= 0)
                parts.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return parts;
}

QJsonArray parseLooseNumberList(QString text, double scale)
{
    // With scale 10, "1:2 x 3" gives 10, 20, 30.
    text.replace(QLatin1Char(':'), QLatin1Char(' '));
    QJsonArray result;
    const QList<QStringView> parts = splitBlanks(text);
    for (const QStringView &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::fabs(value) > 1000000.0)
            continue;
        result.append(value * scale);
    }
    return result;
}

} // namespace studio
