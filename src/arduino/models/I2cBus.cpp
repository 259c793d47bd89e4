#include "arduino/models/I2cBus.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace studio::arduino {

namespace {

// The decoder's state names; each full key (prefix + name) is built once per
// prefix and thread, since the decoder runs on every pass of every device.
constexpr const char *kNames[] = {"initialized", "scl",     "sda",     "phase", "low",      "address", "bits",
                                  "rx",          "matched", "reading", "ack",   "ackStage", "tx"};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));

enum Name { Initialized, Scl, Sda, Phase, Low, Address, Bits, Rx, Matched, Reading, Ack, AckStage, Tx };

struct PrefixedNames
{
    QString prefix;
    StateKey keys[kNameCount];
    int sorted[kNameCount]; // the names in the keys' order
};

const PrefixedNames *prefixedKeys(const QString &prefix)
{
    thread_local std::vector<std::unique_ptr<PrefixedNames>> cache;
    for (const auto &entry : cache) {
        if (entry->prefix == prefix)
            return entry.get();
    }
    // Callers use a handful of prefixes; past that one spare entry is rebuilt.
    if (cache.size() >= 16)
        cache.pop_back();
    auto entry = std::make_unique<PrefixedNames>();
    entry->prefix = prefix;
    for (int i = 0; i < kNameCount; ++i) {
        entry->keys[i] = StateKey(prefix + QLatin1String(kNames[i]));
        entry->sorted[i] = i;
    }
    const StateKey *keys = entry->keys;
    std::sort(entry->sorted, entry->sorted + kNameCount,
              [keys](int a, int b) { return keys[a].name() < keys[b].name(); });
    cache.push_back(std::move(entry));
    return cache.back().get();
}

// The decoder's values, read from the state in one pass over its prefix and
// written back at the end where a set changed them. The device callbacks
// touch only their own keys, never the decoder's.
class Keys
{
public:
    Keys(CircuitModelState &state, const QString &prefix)
        : m_values(state.values)
        , m_names(prefixedKeys(prefix))
    {
        std::fill(std::begin(m_at), std::end(m_at), -1);
        // The state and the names walked side by side, both in key order.
        const StateMap<double> &values = m_values;
        auto it = values.lowerBound(m_names->keys[m_names->sorted[0]].name());
        const auto begin = values.cbegin();
        const auto end = values.cend();
        int j = 0;
        while (it != end && j < kNameCount) {
            const int i = m_names->sorted[j];
            const StateKey name = m_names->keys[i];
            const int order = it.stateKey() == name ? 0 : it.key().compare(name.name());
            if (order < 0) {
                ++it;
                continue;
            }
            if (order == 0) {
                m_at[i] = int(std::distance(begin, it));
                m_value[i] = m_read[i] = *it;
                ++it;
            }
            ++j;
        }
    }
    ~Keys()
    {
        // Present values in place where the callbacks' own keys left their
        // places; a value that holds its bits leaves the map as it is.
        for (int i = 0; i < kNameCount; ++i) {
            if (!m_set[i])
                continue;
            const StateKey key = m_names->keys[i];
            const auto at =
                m_at[i] >= 0 && m_at[i] < m_values.size() ? std::next(m_values.cbegin(), m_at[i]) : m_values.cend();
            if (at != m_values.cend() && at.stateKey() == key)
                m_values.setValue(at, m_value[i]);
            else
                m_values.insert(key, m_value[i]);
        }
    }

    int get(Name name) const { return int(m_value[name]); }
    // The value as read (0 absent) and as the map will hold it.
    double read(Name name) const { return m_read[name]; }
    double now(Name name) const { return m_value[name]; }
    bool has(Name name) const { return m_at[name] >= 0; }
    void set(Name name, int value)
    {
        m_value[name] = value;
        m_set[name] = true;
    }

private:
    StateMap<double> &m_values;
    const PrefixedNames *m_names;
    double m_read[kNameCount] = {};
    double m_value[kNameCount] = {};
    int m_at[kNameCount]; // each present name's place, -1 absent
    bool m_set[kNameCount] = {};
};

int readByte(const I2cDeviceCallbacks &device)
{
    return (device.read ? device.read() : 0xFF) & 0xFF;
}

} // namespace

namespace {

// SDA moving while SCL is high: a start (falling) or a stop (rising).
void startOrStop(Keys &k, bool wasSda, bool sda, const I2cDeviceCallbacks &device)
{
    if (wasSda && !sda) {
        k.set(Phase, 1);
        k.set(Address, 1);
        k.set(Bits, 0);
        k.set(Rx, 0);
        k.set(Matched, 0);
        k.set(Low, 0);
        k.set(Reading, 0);
    } else if (!wasSda && sda) {
        if (k.get(Matched) == 1 && device.stopped)
            device.stopped();
        k.set(Phase, 0);
        k.set(Low, 0);
        k.set(Matched, 0);
    }
}

// Phase 1: a bit in on each rise; after eight, the address or a written
// byte, and the acknowledge to give.
void receiveBit(Keys &k, bool sda, bool rises, int address, const I2cDeviceCallbacks &device)
{
    if (!rises)
        return;
    const int rx = ((k.get(Rx) << 1) | (sda ? 1 : 0)) & 0xFF;
    const int bits = k.get(Bits) + 1;
    k.set(Rx, rx);
    k.set(Bits, bits);
    if (bits < 8)
        return;
    bool ack;
    if (k.get(Address) == 1) {
        const bool matched = (rx >> 1) == address;
        k.set(Matched, matched);
        k.set(Reading, rx & 1);
        k.set(Address, 0);
        if (matched && device.addressed)
            device.addressed((rx & 1) != 0);
        ack = matched;
    } else if (k.get(Matched) != 1 || k.get(Reading) == 1) {
        ack = false;
    } else {
        ack = device.write ? device.write(rx) : true;
    }
    k.set(Ack, ack);
    k.set(AckStage, 0);
    k.set(Phase, 2);
}

// Phase 2: the device's acknowledge held low over one clock, then the next
// byte in, the first byte out, or idle.
void giveAck(Keys &k, bool rises, bool falls, const I2cDeviceCallbacks &device)
{
    const int stage = k.get(AckStage);
    if (falls && stage == 0) {
        k.set(Low, k.get(Ack));
        k.set(AckStage, 1);
    } else if (rises && stage == 1) {
        k.set(AckStage, 2);
    } else if (falls && stage == 2) {
        k.set(Low, 0);
        k.set(Bits, 0);
        k.set(Rx, 0);
        if (k.get(Matched) != 1 || k.get(Ack) == 0) {
            k.set(Phase, 0);
        } else if (k.get(Reading) == 1) {
            const int tx = readByte(device);
            k.set(Tx, tx);
            k.set(Phase, 3);
            k.set(Low, (tx & 0x80) == 0);
        } else {
            k.set(Phase, 1);
        }
    }
}

// Phase 3: a bit out on each fall, counted on each rise.
void sendBit(Keys &k, bool rises, bool falls)
{
    if (falls) {
        const int bit = 7 - k.get(Bits);
        k.set(Low, bit >= 0 && ((k.get(Tx) >> bit) & 1) == 0);
    } else if (rises) {
        const int bits = k.get(Bits) + 1;
        k.set(Bits, bits);
        if (bits >= 8) {
            k.set(Phase, 4);
            k.set(AckStage, 0);
        }
    }
}

// Phase 4: the controller's acknowledge read on the rise; acknowledged,
// the next byte goes out, else the bus goes idle.
void takeAck(Keys &k, bool sda, bool rises, bool falls, const I2cDeviceCallbacks &device)
{
    const int stage = k.get(AckStage);
    if (falls && stage == 0) {
        k.set(Low, 0);
        k.set(AckStage, 1);
    } else if (rises && stage == 1) {
        k.set(Ack, !sda);
        k.set(AckStage, 2);
    } else if (falls && stage == 2) {
        if (k.get(Ack) == 1) {
            const int tx = readByte(device);
            k.set(Tx, tx);
            k.set(Bits, 0);
            k.set(Phase, 3);
            k.set(Low, (tx & 0x80) == 0);
        } else {
            k.set(Phase, 0);
            k.set(Low, 0);
        }
    }
}

void sample(Keys &k, bool scl, bool sda, int address, const I2cDeviceCallbacks &device)
{
    if (!k.has(Initialized)) {
        k.set(Initialized, 1);
        k.set(Scl, scl);
        k.set(Sda, sda);
        k.set(Phase, 0);
        k.set(Low, 0);
        return;
    }
    const bool wasScl = k.get(Scl) != 0;
    const bool wasSda = k.get(Sda) != 0;
    const bool rises = !wasScl && scl;
    const bool falls = wasScl && !scl;
    if (wasScl && scl) {
        startOrStop(k, wasSda, sda, device);
    } else {
        switch (k.get(Phase)) {
        case 1: receiveBit(k, sda, rises, address, device); break;
        case 2: giveAck(k, rises, falls, device); break;
        case 3: sendBit(k, rises, falls); break;
        case 4: takeAck(k, sda, rises, falls, device); break;
        default: break;
        }
    }
    k.set(Scl, scl);
    k.set(Sda, sda);
}

} // namespace

I2cLowLevels decodeI2cBus(CircuitModelState &state, bool scl, bool sda, int address, const I2cDeviceCallbacks &device,
                          const QString &prefix)
{
    // Levels that held since the last sample move nothing in any phase and
    // call no callback; with both held exactly as a sample writes them,
    // that sample would write nothing either.
    {
        const PrefixedNames *names = prefixedKeys(prefix);
        const StateMap<double> &values = state.values;
        const auto heldAs = [&](Name name, double value) {
            const auto it = values.constFind(names->keys[name]);
            return it != values.cend() && std::bit_cast<quint64>(*it) == std::bit_cast<quint64>(value);
        };
        if (values.contains(names->keys[Initialized]) && heldAs(Scl, scl ? 1 : 0) && heldAs(Sda, sda ? 1 : 0)) {
            const double low = values.value(names->keys[Low], 0);
            return {low, low};
        }
    }
    Keys k(state, prefix);
    sample(k, scl, sda, address, device);
    return {k.read(Low), k.now(Low)};
}

void eraseStateKeysWithPrefix(CircuitModelState &state, const QString &prefix)
{
    const QStringList keys = state.values.keys();
    for (const QString &key : keys) {
        if (key.startsWith(prefix))
            state.values.remove(key);
    }
}

} // namespace studio::arduino
