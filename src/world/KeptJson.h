#pragma once

// JSON objects built the same way again and again (a robot's telemetry each
// frame): the builder lists the fields, and a kept object takes only the ones
// whose value changed since its last build.

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <vector>

namespace studio {

// The fields a builder sets on an object, in the order it first sets them; a
// field set again keeps its place and takes the new value.
class JsonFields
{
public:
    void insert(QLatin1String key, const QJsonValue &value);
    void insert(const QString &key, const QJsonValue &value);
    QJsonValue value(QLatin1String key) const;
    QJsonValue value(const QString &key) const;
    bool contains(QLatin1String key) const { return find(key) >= 0; }
    bool isEmpty() const { return m_fields.empty(); }
    // `base` with the fields inserted over it.
    QJsonObject toObject(QJsonObject base = {}) const;

private:
    friend class KeptObject;
    struct Field
    {
        QLatin1String latin; // the key, unless `text` holds it
        QString text;
        QJsonValue value;
        bool sameKey(const Field &other) const;
    };
    qsizetype find(QLatin1String key) const;
    qsizetype find(const QString &key) const;
    static void put(QJsonObject &object, const Field &field);
    std::vector<Field> m_fields;
};

// Equal values of the same kind: numbers bit for bit, integers apart from
// doubles, containers by value.
bool sameJsonValue(const QJsonValue &a, const QJsonValue &b);

// Returns what `fields.toObject(base)` would, writing into the object of the
// last build only the fields whose value changed. Built anew when the base or
// the list of keys changed.
class KeptObject
{
public:
    QJsonObject build(const QJsonObject &base, JsonFields fields);

private:
    bool m_valid = false;
    QJsonObject m_base;
    JsonFields m_fields;
    QJsonObject m_object;
};

} // namespace studio
