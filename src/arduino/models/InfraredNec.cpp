/*
 * Turns each remote's parameters into a train of NEC frames and tells whether a receiver sees
 * light at the context's time. For every remote, irReceiverLit has advanceIrRemote load the stored
 * transmitter and move it up to that time, then asks irFrameLit about the frame in flight. The
 * state changes only when the call commits, through storeIrRemote, so a trial call leaves the next
 * one the same starting point.
 */
#include "arduino/models/InfraredNec.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelParameters.h"

#include <QDataStream>
#include <QIODevice>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <vector>

namespace studio::arduino {

namespace {

// Seconds. These must add up to the frame lengths in the header: a repeat is leader, repeat space
// and burst, 0.009 + 0.00225 + 0.0005625 = 0.0118125.
constexpr double kLeader = 0.009;
constexpr double kFullSpace = 0.0045;
constexpr double kRepeatSpace = 0.00225;
constexpr double kBurst = 0.0005625;
constexpr double kOneSpace = 0.0016875;

// prefix + name as a state key, kept per thread for the prefixes last seen
// (a remote's prefix holds its id, so a run uses a handful).
StateKey key(const QString &prefix, const char *name)
{
    struct Kept
    {
        const char *name;
        QString prefix;
        StateKey key;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept &k : kept) {
        // Names are compared by address, so the same text at another address merely gets an entry
        // of its own.
        if (k.name == name && k.prefix == prefix)
            return k.key;
    }
    if (kept.size() >= 256)
        kept.erase(kept.begin());
    kept.push_back({name, prefix, StateKey(prefix + QLatin1String(name))});
    return kept.back().key;
}

// An integer parameter cut to its low eight bits; the fallback for anything
// that is not a finite JSON number within the int range.
int lowByte(const QJsonObject &parameters, const char *name, int fallback)
{
    const QJsonValue v = parameters.value(QLatin1String(name));
    if (!v.isDouble())
        return fallback & 0xFF;
    const double d = v.toDouble();
    // The range is checked before the cast, since converting a double outside int is undefined.
    // The cast drops the fraction: 300.7 gives 44, and -1 gives 255.
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return fallback & 0xFF;
    return int(d) & 0xFF;
}

QList<IrFrame> readQueue(const QByteArray &bytes)
{
    QList<IrFrame> queue;
    QDataStream in(bytes);
    while (!in.atEnd() && queue.size() < kIrQueueLimit) {
        quint8 address = 0, command = 0;
        double time = 0;
        in >> address >> command >> time;
        // A record cut short is dropped; those read before it stay.
        if (in.status() != QDataStream::Ok)
            break;
        queue.append({address, command, time});
    }
    return queue;
}

QByteArray writeQueue(const QList<IrFrame> &queue)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const IrFrame &f : queue)
        out << quint8(f.address) << quint8(f.command) << f.time;
    return bytes;
}

// Each byte is followed by its complement: address 0 and command 69 give 0xBA45FF00. Exactly 16 of
// the 32 bits are therefore ones whatever the code, which is why one constant, kIrFullFrame, fits
// all full frames.
quint32 dataWord(int address, int command)
{
    return quint32(address) | quint32(~address & 0xFF) << 8 | quint32(command) << 16 | quint32(~command & 0xFF) << 24;
}

} // namespace

IrTransmitter advanceIrRemote(const CircuitModelState &state, const QString &prefix, const QJsonObject &parameters,
                              double now)
{
    IrTransmitter r;
    const auto &v = state.values;
    r.down = v.value(key(prefix, "down"), 0) != 0;
    r.repeat = v.value(key(prefix, "repeat"), 0) != 0;
    r.inputAddress = int(v.value(key(prefix, "inputAddress"), 0)) & 0xFF;
    r.inputCommand = int(v.value(key(prefix, "inputCommand"), 0)) & 0xFF;
    r.address = int(v.value(key(prefix, "address"), 0)) & 0xFF;
    r.command = int(v.value(key(prefix, "command"), 0)) & 0xFF;
    r.start = v.value(key(prefix, "start"), -1);
    r.pending = readQueue(state.bytes.value(key(prefix, "pending")));

    const bool transmitting = parameterBool(parameters, QStringLiteral("transmitting"), false);
    const int a = lowByte(parameters, "address", 0);
    const int c = lowByte(parameters, "command", 69);
    // A press is the switch to transmitting or a new code while it stays on. Holding the same code
    // queues nothing and leads to repeats below.
    if (transmitting && (!r.down || a != r.inputAddress || c != r.inputCommand)) {
        // In a full queue the new press replaces the last one waiting, so the size stays within
        // what readQueue restores.
        if (r.pending.size() >= kIrQueueLimit)
            r.pending.removeLast();
        r.pending.append({a, c, now});
    }
    r.down = transmitting;
    r.inputAddress = a;
    r.inputCommand = c;

    const double slotEnd = r.start < 0 ? now : r.start + kIrFrameSpacing;
    // A frame holds its slot for 0.11 s even if the button is released; the small tolerance keeps
    // rounding from missing the slot's end.
    if (now + 1e-12 >= slotEnd) {
        if (!r.pending.isEmpty()) {
            const IrFrame next = r.pending.takeFirst();
            r.repeat = false;
            r.address = next.address;
            r.command = next.command;
            // The start can lie before now when a step jumps past the slot's end: with a frame
            // begun at 0 and a press at 0.05, a step at 0.112 starts the next at 0.11. A press at
            // 0.5 starts at 0.5.
            r.start = std::max(next.time, slotEnd);
        } else if (transmitting && r.start >= 0) {
            const double k = std::floor((now - r.start + 1e-12) / kIrFrameSpacing);
            r.repeat = true;
            // Skips whole slots after a long step: start 0 and now 0.25 give k = 2 and a repeat
            // begun at 0.22. The minimum of 1 covers a quotient rounded just below one slot.
            r.start += std::max(k, 1.0) * kIrFrameSpacing;
        }
    }
    return r;
}

void storeIrRemote(CircuitModelState &state, const QString &prefix, const IrTransmitter &r)
{
    auto &v = state.values;
    v.insert(key(prefix, "down"), r.down ? 1 : 0);
    v.insert(key(prefix, "inputAddress"), r.inputAddress);
    v.insert(key(prefix, "inputCommand"), r.inputCommand);
    v.insert(key(prefix, "address"), r.address);
    v.insert(key(prefix, "command"), r.command);
    v.insert(key(prefix, "repeat"), r.repeat ? 1 : 0);
    v.insert(key(prefix, "start"), r.start);
    if (r.pending.isEmpty())
        state.bytes.remove(key(prefix, "pending"));
    else
        state.bytes.insert(key(prefix, "pending"), writeQueue(r.pending));
}

// Peels the parts of the frame off x in sending order. x must not be negative, as that would count
// as the leader; the caller checks this and the frame's end.
bool irFrameLit(const IrTransmitter &r, double x)
{
    if (x < kLeader)
        return true;
    x -= kLeader;
    if (r.repeat)
        return x >= kRepeatSpace && x - kRepeatSpace < kBurst;
    if (x < kFullSpace)
        return false;
    x -= kFullSpace;
    const quint32 word = dataWord(r.address, r.command);
    for (int i = 0; i < 32; ++i) {
        if (x < kBurst)
            return true;
        x -= kBurst;
        // Bits go out lowest first, and the length of the space after the burst tells a one from a
        // zero.
        const double space = (word >> i) & 1 ? kOneSpace : kBurst;
        if (x < space)
            return false;
        x -= space;
    }
    return x < kBurst;
}

bool irReceiverLit(const CircuitModelContext &c, bool commit)
{
    bool lit = parameterBool(*c.parameters, QStringLiteral("active"), false);
    if (!c.document)
        return lit;
    const double t = c.time;
    for (const CircuitComponent &remote : c.document->components) {
        if (remote.type != QLatin1String("ir-remote"))
            continue;
        const QString prefix = QStringLiteral("ir/remote:") + remote.id + QLatin1Char('/');
        const IrTransmitter r = advanceIrRemote(*c.state, prefix, remote.parameters, t);
        const double duration = r.repeat ? kIrRepeatFrame : kIrFullFrame;
        if (r.start >= 0 && r.start <= t && t < r.start + duration && irFrameLit(r, t - r.start))
            lit = true;
        // The loop goes on after a lit remote because each one's state has to be stored.
        if (commit)
            storeIrRemote(*c.state, prefix, r);
    }
    return lit;
}

} // namespace studio::arduino
