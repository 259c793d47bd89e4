#include "simulation/LineProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace studio::lineprotocol {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

QByteArray percentDecode(const QByteArray &field)
{
    if (!field.contains('%'))
        return field;
    QByteArray out;
    out.reserve(field.size());
    const int n = int(field.size());
    for (int i = 0; i < n; ++i) {
        const char c = field.at(i);
        if (c == '%' && i + 2 < n) {
            const int hi = hexValue(field.at(i + 1));
            const int lo = hexValue(field.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

void appendPercentEncoded(QByteArray &out, const QString &text)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(digits[c >> 4]);
            out.append(digits[c & 15]);
        }
    }
}

QByteArray percentEncode(const QString &text)
{
    QByteArray out;
    appendPercentEncoded(out, text);
    return out;
}

QString resultText(const QVariant &result)
{
    if (!result.isValid() || result.isNull())
        return {};
    switch (result.typeId()) {
    case QMetaType::Bool:
        return result.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(result.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonValue: {
        const QJsonValue v = QJsonValue::fromVariant(result);
        if (v.isArray())
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        if (v.isObject())
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        return v.toVariant().toString();
    }
    default:
        return result.toString();
    }
}

CommandLine parseCommand(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    CommandLine out;
    int start = 0;
    int tab = int(line.indexOf('\t'));
    out.name = QString::fromUtf8(line.constData(), tab < 0 ? line.size() : tab);
    while (tab >= 0) {
        start = tab + 1;
        tab = int(line.indexOf('\t', start));
        const int end = tab < 0 ? int(line.size()) : tab;
        out.arguments.append(QString::fromUtf8(percentDecode(line.mid(start, end - start))));
    }
    return out;
}

void appendReply(QByteArray &out, const QVariant &result, const QString &error)
{
    if (error.isEmpty()) {
        out.append("OK\t");
        appendPercentEncoded(out, resultText(result));
    } else {
        out.append("ERR\t");
        appendPercentEncoded(out, error);
    }
    out.append('\n');
}

} // namespace studio::lineprotocol
