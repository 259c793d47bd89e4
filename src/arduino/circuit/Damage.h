// Overstress turned into a damage dose that decays over time; a part whose
// dose reaches 1 stays failed until the run restarts.
#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace studio::arduino {

// The name of a state value, interned once per process: two keys of the
// same name are one object, compared by address. Make them once (a constant
// with static storage) and use them wherever the state is read or written.
class StateKey
{
public:
    StateKey(); // the empty name
    explicit StateKey(const QString &name);
    const QString &name() const { return *m_name; }
    operator const QString &() const { return *m_name; }
    friend bool operator==(StateKey a, StateKey b) { return a.m_name == b.m_name; }

private:
    template <class V> friend class StateMap;
    explicit StateKey(const QString *interned)
        : m_name(interned)
    {}
    const QString *m_name;
};

// A part's state values of one type by key: copy-on-write like QMap, held
// flat and in the keys' order, each key interned. A read or write by
// StateKey compares addresses only; one by QString searches by name.
template <class V> class StateMap
{
    struct Entry
    {
        const QString *key;
        V value;
    };

public:
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using difference_type = qsizetype;
        using value_type = V;
        using pointer = const V *;
        using reference = const V &;
        const_iterator() = default;
        const QString &key() const { return *m_at->key; }
        StateKey stateKey() const { return StateKey(m_at->key); }
        const V &value() const { return m_at->value; }
        const V &operator*() const { return m_at->value; }
        const V *operator->() const { return &m_at->value; }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        const_iterator &operator--()
        {
            --m_at;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --m_at;
            return was;
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.m_at == b.m_at; }

    private:
        friend class StateMap;
        explicit const_iterator(const Entry *at)
            : m_at(at)
        {}
        const Entry *m_at = nullptr;
    };
    using iterator = const_iterator;
    using key_type = QString;
    using mapped_type = V;
    using size_type = qsizetype;

    StateMap() = default;
    StateMap(std::initializer_list<std::pair<QString, V>> entries)
    {
        for (const auto &[key, value] : entries)
            insert(key, value);
    }

    qsizetype size() const { return m_entries.size(); }
    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool empty() const { return m_entries.isEmpty(); }
    void clear()
    {
        m_entries.clear();
        m_hashed = false;
    }
    // Whether both hold one storage (two empty maps always do).
    bool isSharedWith(const StateMap &other) const { return m_entries.isSharedWith(other.m_entries); }
    // A hash of the entries (keys by address, values by their bits), kept
    // with the map until it changes: equal entries give equal hashes.
    std::uint64_t contentHash() const
    {
        if (!m_hashed) {
            std::uint64_t h = mixedHash(0x51a7e, std::uint64_t(m_entries.size()));
            for (const Entry &e : m_entries)
                h = mixedHash(mixedHash(h, std::uint64_t(quintptr(e.key))), valueHash(e.value));
            m_hash = h;
            m_hashed = true;
        }
        return m_hash;
    }

    const_iterator cbegin() const { return const_iterator(m_entries.constData()); }
    const_iterator cend() const { return const_iterator(m_entries.constData() + m_entries.size()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }

    const_iterator constFind(StateKey key) const { return const_iterator(entry(key)); }
    // As constFind, looking first at the place given (where the key was
    // found before: states keep their layout from step to step).
    const_iterator constFind(StateKey key, qsizetype hint) const
    {
        if (hint >= 0 && hint < m_entries.size() && m_entries.at(hint).key == key.m_name)
            return const_iterator(m_entries.constData() + hint);
        return constFind(key);
    }
    qsizetype placeOf(const_iterator at) const { return at.m_at - m_entries.constData(); }
    const_iterator constFind(const QString &key) const { return const_iterator(entry(key)); }
    const_iterator find(StateKey key) const { return constFind(key); }
    const_iterator find(const QString &key) const { return constFind(key); }
    bool contains(StateKey key) const { return entry(key) != endEntry(); }
    bool contains(const QString &key) const { return entry(key) != endEntry(); }
    V value(StateKey key, const V &fallback = V()) const
    {
        const Entry *e = entry(key);
        return e != endEntry() ? e->value : fallback;
    }
    V value(const QString &key, const V &fallback = V()) const
    {
        const Entry *e = entry(key);
        return e != endEntry() ? e->value : fallback;
    }
    QList<QString> keys() const
    {
        QList<QString> names;
        names.reserve(m_entries.size());
        for (const Entry &e : m_entries)
            names.append(*e.key);
        return names;
    }
    // The first entry whose key is not before name.
    const_iterator lowerBound(const QString &name) const { return const_iterator(m_entries.constData() + place(name)); }
    // The entries as a QMap, for a caller that takes the map whole (a record
    // or a dump); a copy of every entry, never for a solve's own work.
    operator QMap<QString, V>() const
    {
        QMap<QString, V> map;
        for (const Entry &e : m_entries)
            map.insert(map.cend(), *e.key, e.value);
        return map;
    }

    // value under key, leaving a map that holds it already as it is (a map
    // shared with a copy then stays shared).
    void insert(StateKey key, const V &value)
    {
        const Entry *e = entry(key);
        if (e != endEntry())
            assign(e - m_entries.constData(), value);
        else
            add(key.m_name, value);
    }
    void insert(const QString &key, const V &value)
    {
        const qsizetype at = place(key);
        if (at < m_entries.size() && *m_entries.at(at).key == key) {
            assign(at, value);
        } else {
            m_entries.insert(at, Entry{StateKey(key).m_name, value});
            m_hashed = false;
        }
    }
    // As insert(at.stateKey(), value) for an iterator of this map, without the search.
    void setValue(const_iterator at, const V &value) { assign(at.m_at - m_entries.constData(), value); }
    // The value under key, inserted as V() when absent; the reference holds
    // until the next change of the map.
    V &operator[](const QString &key)
    {
        const qsizetype at = place(key);
        if (at >= m_entries.size() || *m_entries.at(at).key != key)
            m_entries.insert(at, Entry{StateKey(key).m_name, V()});
        m_hashed = false; // the caller may write through the reference
        return m_entries[at].value;
    }
    qsizetype remove(StateKey key) { return removeAt(entry(key)); }
    qsizetype remove(const QString &key) { return removeAt(entry(key)); }

    // Equal keys and values (as QMap's ==: 0 equals -0, a NaN nothing).
    friend bool operator==(const StateMap &a, const StateMap &b)
    {
        if (a.isSharedWith(b))
            return true;
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            const Entry &x = a.m_entries.at(i);
            const Entry &y = b.m_entries.at(i);
            if (x.key != y.key || !(x.value == y.value))
                return false;
        }
        return true;
    }

private:
    const Entry *endEntry() const { return m_entries.constData() + m_entries.size(); }
    const Entry *entry(StateKey key) const
    {
        const Entry *e = m_entries.constData();
        const Entry *const end = e + m_entries.size();
        while (e != end && e->key != key.m_name)
            ++e;
        return e;
    }
    const Entry *entry(const QString &key) const
    {
        const qsizetype at = place(key);
        return at < m_entries.size() && *m_entries.at(at).key == key ? m_entries.constData() + at : endEntry();
    }
    // The place of the first entry not before name.
    qsizetype place(const QString &name) const
    {
        const Entry *first = m_entries.constData();
        const Entry *at = std::lower_bound(first, first + m_entries.size(), name,
                                           [](const Entry &e, const QString &n) { return *e.key < n; });
        return at - first;
    }
    static bool same(const V &a, const V &b)
    {
        if constexpr (std::is_same_v<V, double>)
            return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
        else
            return a.isSharedWith(b) || (a.isNull() == b.isNull() && a == b);
    }
    void assign(qsizetype at, const V &value)
    {
        if (!same(m_entries.at(at).value, value)) {
            m_entries[at].value = value;
            m_hashed = false;
        }
    }
    void add(const QString *key, const V &value)
    {
        m_entries.insert(place(*key), Entry{key, value});
        m_hashed = false;
    }
    qsizetype removeAt(const Entry *e)
    {
        if (e == endEntry())
            return 0;
        m_entries.remove(e - m_entries.constData());
        m_hashed = false;
        return 1;
    }
    // Every bit of h and v reaches every bit of the result.
    static std::uint64_t mixedHash(std::uint64_t h, std::uint64_t v)
    {
        h = (h ^ v) * 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 33);
    }
    static std::uint64_t valueHash(const V &value)
    {
        if constexpr (std::is_same_v<V, double>)
            return std::bit_cast<std::uint64_t>(value);
        else
            return mixedHash(qHash(value, 0x5eed), std::uint64_t(value.size()));
    }

    QList<Entry> m_entries;
    // contentHash's, while m_hashed.
    mutable std::uint64_t m_hash = 0;
    mutable bool m_hashed = false;
};

// A part's or wire's persistent state between steps.
struct CircuitModelState
{
    StateMap<double> values;
    StateMap<QString> texts;
    StateMap<QByteArray> bytes;
};

// values.insert(key, value): a map that holds those bits already stays as it is.
inline void setStateValue(StateMap<double> &values, StateKey key, double value)
{
    values.insert(key, value);
}
inline void setStateValue(StateMap<double> &values, const QString &key, double value)
{
    values.insert(key, value);
}

struct StressEntry
{
    double ratio = 0;     // |value| / limit; above 1 is an overstress
    double tolerance = 0; // seconds withstood at a moderate overstress
    QString reason;
};

struct StressRecord
{
    QString family;
    QList<StressEntry> entries;
    bool damageable = true;
};

inline const StateKey kDamageDoseKey{QStringLiteral("damage/dose")};
inline const StateKey kDamageFailedKey{QStringLiteral("damage/failed")};
inline const StateKey kDamageReasonKey{QStringLiteral("damage/reason")};

// Skips a limit not above 0 and a value that is not finite.
void addStress(StressRecord &record, const QString &reason, double value, double limit, double tolerance);

// One step of dt seconds; true when the part is failed afterwards. changed,
// when given, is set when the state did not keep every bit it had; dtRead
// when another positive dt could have changed a bit (a dose held that is
// not zero, or an overstress).
bool accumulateDamage(CircuitModelState &state, const StressRecord &record, double dt, bool *changed = nullptr,
                      bool *dtRead = nullptr);
// As accumulateDamage, for a state known not to be failed.
bool addDamageDose(CircuitModelState &state, const StressRecord &record, double dt, bool *changed = nullptr,
                   bool *dtRead = nullptr);

bool isFailedState(const CircuitModelState &state);

// Whether addDamageDose of any positive dt would leave the state as it is
// and read no length: a dose held as +0 and no overstress (or no dose at all).
bool doseStaysStill(const CircuitModelState &state, const StressRecord &record);

// Whether the state holds a dose of +0: with no overstress, then, addDamageDose
// of any dt leaves it as it is and reads no length.
bool doseHeldAtZero(const CircuitModelState &state);

} // namespace studio::arduino
