/*
 * Builds JSON objects from an ordered field list and, when the same keys return over an equal
 * base, patches the previous result instead of starting again. KeptObject::build compares the new
 * list with the stored one by position, writes the values that differ, then stores the new list
 * for the next call. A key is held as Latin-1 or as a QString, and a null text marks the Latin-1
 * form, so the insert overloads must keep that mark true.
 */
#include "world/KeptJson.h"

#include <QCborValue>

#include <bit>
#include <cstdint>

namespace studio {

bool JsonFields::Field::sameKey(const Field &other) const
{
    // Keys held in different forms count as different even when spelled alike; build then merely
    // starts anew.
    if (text.isNull() != other.text.isNull())
        return false;
    return text.isNull() ? latin == other.latin : text == other.text;
}

qsizetype JsonFields::find(QLatin1String key) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field &f = m_fields[i];
        // Compares by spelling in whichever form the key is held, so both insert overloads reach
        // the same entry.
        if (f.text.isNull() ? f.latin == key : f.text == key)
            return qsizetype(i);
    }
    return -1;
}

qsizetype JsonFields::find(const QString &key) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field &f = m_fields[i];
        if (f.text.isNull() ? key == f.latin : f.text == key)
            return qsizetype(i);
    }
    return -1;
}

// The key's characters are not copied. They must outlive this list and a KeptObject that stores
// it, as string literals do.
void JsonFields::insert(QLatin1String key, const QJsonValue &value)
{
    const qsizetype i = find(key);
    if (i >= 0)
        m_fields[size_t(i)].value = value;
    else
        m_fields.push_back({key, QString(), value});
}

void JsonFields::insert(const QString &key, const QJsonValue &value)
{
    // A new null key is stored as an empty non-null string, because a null text would mark the
    // entry as Latin-1.
    const qsizetype i = find(key);
    if (i >= 0)
        m_fields[size_t(i)].value = value;
    else
        m_fields.push_back({QLatin1String(), key.isNull() ? QStringLiteral("") : key, value});
}

QJsonValue JsonFields::value(QLatin1String key) const
{
    const qsizetype i = find(key);
    return i >= 0 ? m_fields[size_t(i)].value : QJsonValue(QJsonValue::Undefined);
}

QJsonValue JsonFields::value(const QString &key) const
{
    const qsizetype i = find(key);
    return i >= 0 ? m_fields[size_t(i)].value : QJsonValue(QJsonValue::Undefined);
}

// QJsonObject::insert removes the key when the value is undefined, so such a field also deletes a
// key of the base.
void JsonFields::put(QJsonObject &object, const Field &field)
{
    if (field.text.isNull())
        object.insert(field.latin, field.value);
    else
        object.insert(field.text, field.value);
}

QJsonObject JsonFields::toObject(QJsonObject base) const
{
    for (const Field &f : m_fields)
        put(base, f);
    return base;
}

bool sameJsonValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case QJsonValue::Double: {
        // QJsonValue's own == takes 1 and 1.0 (and 0.0 and -0.0) as equal.
        const QCborValue x = QCborValue::fromJsonValue(a), y = QCborValue::fromJsonValue(b);
        if (x.type() != y.type())
            return false;
        if (x.isInteger())
            return x.toInteger() == y.toInteger();
        // Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, so an unchanged NaN is
        // not written again.
        return std::bit_cast<std::uint64_t>(x.toDouble()) == std::bit_cast<std::uint64_t>(y.toDouble());
    }
    case QJsonValue::String: return a.toString() == b.toString();
    // Numbers nested in arrays and objects follow Qt's own equality here, not the bit test above.
    default: return a == b;
    }
}

QJsonObject KeptObject::build(const QJsonObject &base, JsonFields fields)
{
    bool patch = m_valid && m_fields.m_fields.size() == fields.m_fields.size() && m_base == base;
    // Order counts: the same keys in another order cause a rebuild. Equal sizes, checked first,
    // keep the index valid in both lists.
    for (size_t i = 0; patch && i < fields.m_fields.size(); ++i)
        patch = m_fields.m_fields[i].sameKey(fields.m_fields[i]);
    if (patch) {
        for (size_t i = 0; i < fields.m_fields.size(); ++i) {
            const JsonFields::Field &now = fields.m_fields[i];
            // Since the key lists match, no key of the last build can linger, and writing the
            // changed values is enough.
            if (!sameJsonValue(m_fields.m_fields[i].value, now.value))
                JsonFields::put(m_object, now);
        }
    } else {
        m_object = fields.toObject(base);
        m_base = base;
        m_valid = true;
    }
    // Moved last because both branches still read the new list.
    m_fields = std::move(fields);
    return m_object;
}

} // namespace studio
