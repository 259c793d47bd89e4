#include "arduino/models/I2cBus.h"

#include <memory>
#include <vector>

namespace studio::arduino {

namespace {

// The decoder's state names; each full key (prefix + name) is built once per
// prefix and thread, since the decoder runs on every pass of every device.
constexpr const char *kNames[] = {"initialized", "scl", "sda", "phase", "low", "address", "bits",
                                  "rx", "matched", "reading", "ack", "ackStage", "tx"};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));

int nameIndex(const char *name)
{
    for (int i = 0; i < kNameCount; ++i) {
        if (kNames[i] == name || qstrcmp(kNames[i], name) == 0)
            return i;
    }
    Q_UNREACHABLE();
    return 0;
}

struct PrefixedNames {
    QString prefix;
    QString keys[kNameCount];
};

const QString *prefixedKeys(const QString &prefix)
{
    thread_local std::vector<std::unique_ptr<PrefixedNames>> cache;
    for (const auto &entry : cache) {
        if (entry->prefix == prefix)
            return entry->keys;
    }
    // Callers use a handful of prefixes; past that one spare entry is rebuilt.
    if (cache.size() >= 16)
        cache.pop_back();
    auto entry = std::make_unique<PrefixedNames>();
    entry->prefix = prefix;
    for (int i = 0; i < kNameCount; ++i)
        entry->keys[i] = prefix + QLatin1String(kNames[i]);
    cache.push_back(std::move(entry));
    return cache.back()->keys;
}

class Keys {
public:
    Keys(CircuitModelState &state, const QString &prefix) : m_values(state.values), m_keys(prefixedKeys(prefix)) {}

    int get(const char *name) const { return int(m_values.value(key(name), 0.0)); }
    bool has(const char *name) const { return m_values.contains(key(name)); }
    void set(const char *name, int value) { setStateValue(m_values, key(name), value); }

private:
    const QString &key(const char *name) const { return m_keys[nameIndex(name)]; }

    QMap<QString, double> &m_values;
    const QString *m_keys;
};

int readByte(const I2cDeviceCallbacks &device) { return (device.read ? device.read() : 0xFF) & 0xFF; }

} // namespace

void decodeI2cBus(CircuitModelState &state, bool scl, bool sda, int address, const I2cDeviceCallbacks &device,
                  const QString &prefix)
{
    Keys k(state, prefix);
    if (!k.has("initialized")) {
        k.set("initialized", 1);
        k.set("scl", scl);
        k.set("sda", sda);
        k.set("phase", 0);
        k.set("low", 0);
        return;
    }
    const bool wasScl = k.get("scl") != 0;
    const bool wasSda = k.get("sda") != 0;
    const bool rises = !wasScl && scl;
    const bool falls = wasScl && !scl;
    if (wasScl && scl) {
        if (wasSda && !sda) {
            k.set("phase", 1);
            k.set("address", 1);
            k.set("bits", 0);
            k.set("rx", 0);
            k.set("matched", 0);
            k.set("low", 0);
            k.set("reading", 0);
        } else if (!wasSda && sda) {
            if (k.get("matched") == 1 && device.stopped)
                device.stopped();
            k.set("phase", 0);
            k.set("low", 0);
            k.set("matched", 0);
        }
    } else {
        switch (k.get("phase")) {
        case 1:
            if (rises) {
                const int rx = ((k.get("rx") << 1) | (sda ? 1 : 0)) & 0xFF;
                const int bits = k.get("bits") + 1;
                k.set("rx", rx);
                k.set("bits", bits);
                if (bits >= 8) {
                    bool ack;
                    if (k.get("address") == 1) {
                        const bool matched = (rx >> 1) == address;
                        k.set("matched", matched);
                        k.set("reading", rx & 1);
                        k.set("address", 0);
                        if (matched && device.addressed)
                            device.addressed((rx & 1) != 0);
                        ack = matched;
                    } else if (k.get("matched") != 1 || k.get("reading") == 1) {
                        ack = false;
                    } else {
                        ack = device.write ? device.write(rx) : true;
                    }
                    k.set("ack", ack);
                    k.set("ackStage", 0);
                    k.set("phase", 2);
                }
            }
            break;
        case 2: {
            const int stage = k.get("ackStage");
            if (falls && stage == 0) {
                k.set("low", k.get("ack"));
                k.set("ackStage", 1);
            } else if (rises && stage == 1) {
                k.set("ackStage", 2);
            } else if (falls && stage == 2) {
                k.set("low", 0);
                k.set("bits", 0);
                k.set("rx", 0);
                if (k.get("matched") != 1 || k.get("ack") == 0) {
                    k.set("phase", 0);
                } else if (k.get("reading") == 1) {
                    const int tx = readByte(device);
                    k.set("tx", tx);
                    k.set("phase", 3);
                    k.set("low", (tx & 0x80) == 0);
                } else {
                    k.set("phase", 1);
                }
            }
            break;
        }
        case 3:
            if (falls) {
                const int bit = 7 - k.get("bits");
                k.set("low", bit >= 0 && ((k.get("tx") >> bit) & 1) == 0);
            } else if (rises) {
                const int bits = k.get("bits") + 1;
                k.set("bits", bits);
                if (bits >= 8) {
                    k.set("phase", 4);
                    k.set("ackStage", 0);
                }
            }
            break;
        case 4: {
            const int stage = k.get("ackStage");
            if (falls && stage == 0) {
                k.set("low", 0);
                k.set("ackStage", 1);
            } else if (rises && stage == 1) {
                k.set("ack", !sda);
                k.set("ackStage", 2);
            } else if (falls && stage == 2) {
                if (k.get("ack") == 1) {
                    const int tx = readByte(device);
                    k.set("tx", tx);
                    k.set("bits", 0);
                    k.set("phase", 3);
                    k.set("low", (tx & 0x80) == 0);
                } else {
                    k.set("phase", 0);
                    k.set("low", 0);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    k.set("scl", scl);
    k.set("sda", sda);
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
