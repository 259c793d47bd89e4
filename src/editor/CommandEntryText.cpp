#include "editor/CommandEntryText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace studio {

QString commandName(const QJsonObject &entry)
{
    const QString id = entry.value(QLatin1String("id")).toString();
    if (id == QLatin1String("control.sgn"))
        return QStringLiteral("sgn");
    const QString name = entry.value(QLatin1String("name")).toString();
    return name.isEmpty() ? id : name;
}

QString commandSignature(const QJsonObject &entry)
{
    const QString signature = entry.value(QLatin1String("signature")).toString();
    if (!signature.isEmpty())
        return signature;
    const QJsonValue args = entry.value(QLatin1String("args"));
    if (!args.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue &arg : args.toArray()) {
        const QJsonValue value = arg.toObject().value(QLatin1String("value"));
        if (value.isBool())
            texts.append(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        else if (value.isNull() || value.isUndefined())
            texts.append(QStringLiteral("None"));
        else {
            // Wrapped in an array so that scalars come out as compact JSON too.
            const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            texts.append(QString::fromUtf8(json.mid(1, json.size() - 2)));
        }
    }
    return commandName(entry) + QLatin1Char('(') + texts.join(QLatin1String(", ")) + QLatin1Char(')');
}

} // namespace studio
