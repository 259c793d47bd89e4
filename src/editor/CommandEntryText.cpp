/*
 * Reads catalogue entries, which are JSON objects, and turns them into help records with a name, a
 * signature and a category colour. The name function is the common base: signatures, records and
 * catalogue lookup all go through it, so an entry is found under the same name it displays. EV3
 * identifiers are instead looked up in the built-in help table.
 */
#include "editor/CommandEntryText.h"

#include "editor/CommandCategories.h"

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
    // Without an args array there is no signature at all, while an empty array still gives
    // "name()".
    if (!args.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue &arg : args.toArray()) {
        const QJsonValue value = arg.toObject().value(QLatin1String("value"));
        // Booleans and nulls get Python spelling instead of JSON's true and null. An argument that
        // is no object has an undefined value and also becomes None.
        if (value.isBool())
            texts.append(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        else if (value.isNull() || value.isUndefined())
            texts.append(QStringLiteral("None"));
        else {
            // Wrapped in an array so that scalars come out as compact JSON too.
            const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            // Cuts off the wrapping brackets: [50] becomes 50 and ["A"] becomes "A", quotes
            // included. With a true value as a third argument, the call reads name(50, "A", True).
            texts.append(QString::fromUtf8(json.mid(1, json.size() - 2)));
        }
    }
    return commandName(entry) + QLatin1Char('(') + texts.join(QLatin1String(", ")) + QLatin1Char(')');
}

Ev3CommandHelp helpFromCatalogEntry(const QJsonObject &entry)
{
    Ev3CommandHelp record;
    record.name = commandName(entry);
    const QJsonValue title = entry.value(QLatin1String("title"));
    const QJsonValue label = entry.value(QLatin1String("label"));
    // A title counts as soon as it is a string, even an empty one; label and name step in for
    // other types.
    record.title = title.isString() ? title.toString() : label.isString() ? label.toString() : record.name;
    record.signature = commandSignature(entry);
    record.description = entry.value(QLatin1String("description")).toString();
    record.category = entry.value(QLatin1String("category")).toString();
    record.color = categoryColor(record.category);
    return record;
}

Ev3CommandHelp findCatalogHelp(const QString &name, const QJsonArray &commands)
{
    for (const QJsonValue &value : commands) {
        const QJsonObject entry = value.toObject();
        if (commandName(entry) == name)
            return helpFromCatalogEntry(entry);
    }
    return {};
}

Ev3CommandHelp ev3HelpForIdentifier(const QString &identifier)
{
    Ev3CommandHelp exact = findEv3CommandHelp(identifier);
    // An empty identifier stops here, as it would otherwise match a head that is empty.
    if (!exact.name.isEmpty() || identifier.isEmpty())
        return exact;
    const QString suffix = QStringLiteral("::") + identifier;
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
        const QString head = entry.name.section(QLatin1Char('.'), 0, 0);
        // For "Motor", both "Motor.run" and "x::Motor.run" match, since their heads are "Motor"
        // and "x::Motor". The first match in table order wins.
        if (head == identifier || head.endsWith(suffix))
            return entry;
    }
    return {};
}

} // namespace studio
