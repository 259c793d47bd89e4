// Keys a model writes again and again: "<id>/<name>" for each name of a
// fixed table, built once per part id and thread instead of on every pass,
// and inserts into a result map in ascending key order.
#pragma once

#include "arduino/circuit/ModelContext.h"

#include <QMap>
#include <QString>

#include <iterator>

namespace studio::arduino {

// id + "/" + names[i] for i < count. names must have static storage. The
// array stays valid until the thread's next partKeys call.
const QString *partKeys(const QString &id, const char *const *names, int count);

template <int N> const QString *partKeys(const QString &id, const char *const (&names)[N])
{
    return partKeys(id, names, N);
}

// The same for the context's part: kept in its slot when it has one (valid
// for as long as the slot), else as above.
const QString *partKeys(const CircuitModelContext &context, const char *const *names, int count);

template <int N> const QString *partKeys(const CircuitModelContext &context, const char *const (&names)[N])
{
    return partKeys(context, names, N);
}

// Inserts (or assigns) keys given in ascending order, each hinted by the one
// before: the map ends as with plain inserts, without a search per key.
class AscendingInserts
{
public:
    AscendingInserts(QMap<QString, double> &map, const QString &first)
        : m_map(map)
        , m_at(map.lowerBound(first))
    {}
    void insert(const QString &key, double value) { m_at = std::next(m_map.insert(m_at, key, value)); }

private:
    QMap<QString, double> &m_map;
    QMap<QString, double>::iterator m_at;
};

} // namespace studio::arduino
