// The solver's limits and value helpers: kept model states, a part's entry in
// the tables, and a values map lent to an update. Private to the circuit folder.
#pragma once

#include "arduino/circuit/CircuitSolver.h"

#include "arduino/circuit/DenseSolver.h"
#include "arduino/circuit/Netlist.h"
#include "arduino/circuit/PinKey.h"
#include "arduino/circuit/SourceRegistration.h"
#include "arduino/circuit/SparseSystem.h"
#include "arduino/circuit/Stress.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/DigitalModels.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelParameters.h"

#include <QJsonValue>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <optional>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace studio::arduino {

namespace solving {

constexpr int kContactLimit = 20000;
constexpr int kUnknownLimit = 1200;
constexpr int kPassLimit = 100;
constexpr int kDampingTrials = 24;
constexpr double kConvergence = 1e-7;
constexpr double kDriverConductance = 1.0 / 25;
constexpr double kPullupConductance = 1.0 / 30000;
constexpr double kLeak = 1e-12;
constexpr qsizetype kPinsCompared = 4;

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

inline bool isOneOf(const QString &model, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return model == QLatin1String(n); });
}

inline QString text(const QJsonObject &parameters, const char *key, const char *fallback)
{
    const QJsonValue v = parameters.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString::fromUtf8(fallback);
}

// As parameterNumber (a JSON number, else the fallback), looked up by the
// Latin-1 key without making a QString of it on every call.
inline double number(const QJsonObject &parameters, const char *key, double fallback)
{
    const QJsonValue value = parameters.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

inline bool flag(const QJsonObject &parameters, const char *key, bool fallback)
{
    return parameterBool(parameters, QLatin1String(key), fallback);
}

// Present only as a JSON number; finite; > 0 (strict) or >= 0.
inline bool isPositiveParameter(const QJsonObject &parameters, const char *key, bool strict, double fallback)
{
    const QJsonValue v = parameters.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isDouble())
        return false;
    const double value = v.isDouble() ? v.toDouble() : fallback;
    return std::isfinite(value) && (strict ? value > 0 : value >= 0);
}

inline QJsonObject mergedParameters(const ComponentDefinition &definition, const CircuitComponent &component)
{
    QJsonObject merged = definition.defaults;
    for (auto it = component.parameters.begin(); it != component.parameters.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// key.section(':', 0, 0).
inline QString componentOfKey(const QString &key)
{
    const qsizetype at = key.indexOf(QLatin1Char(':'));
    return at < 0 ? key : key.left(at);
}

// key.section(':', 1, 1).
inline QString pinOfKey(const QString &key)
{
    const qsizetype at = key.indexOf(QLatin1Char(':'));
    if (at < 0 || key.indexOf(QLatin1Char(':'), at + 1) >= 0)
        return key.section(QLatin1Char(':'), 1, 1);
    return key.mid(at + 1);
}

// Texts copied from one another share their characters: equal without a
// comparison.
template <typename Text> bool sharesCharacters(const Text &x, const Text &y)
{
    return x.constData() == y.constData() && x.size() == y.size();
}

// As a == b; keys copied from one another share their characters, which
// settles most of them without a comparison.
inline bool sameKey(const QString &x, const QString &y)
{
    return sharesCharacters(x, y) || x == y;
}

// Every entry of from inserted into to, as one insert each would, in
// ascending order with the place after the last as the hint.
template <typename Value> void mergeInto(QMap<QString, Value> &to, const QMap<QString, Value> &from)
{
    if (from.isEmpty())
        return;
    // Into nothing: the same entries, shared.
    if (to.isEmpty()) {
        to = from;
        return;
    }
    auto hint = typename QMap<QString, Value>::const_iterator(to.lowerBound(from.firstKey()));
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        auto at = to.insert(hint, it.key(), it.value());
        hint = ++at;
    }
}

inline bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The same bits throughout: the bytes compared at once.
inline bool sameVector(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// As sameVector; a few values compared in place.
inline bool sameSmall(const std::vector<double> &a, const std::vector<double> &b)
{
    const size_t n = a.size();
    if (n != b.size())
        return false;
    if (n > 8)
        return std::memcmp(a.data(), b.data(), n * sizeof(double)) == 0;
    for (size_t i = 0; i < n; ++i) {
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]))
            return false;
    }
    return true;
}

// Equal for vectors that sameVector finds equal.
inline std::size_t vectorHash(const std::vector<double> &v)
{
    std::size_t h = 0xcbf29ce484222325ULL ^ v.size();
    for (const double d : v)
        h = (h ^ std::bit_cast<std::uint64_t>(d)) * 0x100000001b3ULL;
    return h;
}

// Equal keys and the same bits of every value (0 and -0 differ, a NaN
// equals itself).
template <typename Map> bool sameEntries(const Map &a, const Map &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (!sameBits(i.value(), j.value()) || !sameKey(i.key(), j.key()))
            return false;
    }
    return true;
}

// As a == b, for maps whose keys mostly share their characters.
template <typename Map> bool sameMap(const Map &a, const Map &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (!sameKey(i.key(), j.key()) || !(i.value() == j.value()))
            return false;
    }
    return true;
}

inline bool sameState(const CircuitModelState &a, const CircuitModelState &b)
{
    return sameEntries(a.values, b.values) && sameMap(a.texts, b.texts) && sameMap(a.bytes, b.bytes);
}

// A state as it was, to tell later whether the state still holds it (as
// sameState with a copy would): a shallow copy, so that a state not written
// since still shares its storage and is told at once. A state that was
// written copied its maps first (they were shared), so that the copy here
// kept what it held.
// to = from, each map assigned only where it holds other storage (one
// already shared holds the same entries).
inline void assignState(CircuitModelState &to, const CircuitModelState &from)
{
    if (!to.values.isSharedWith(from.values))
        to.values = from.values;
    if (!to.texts.isSharedWith(from.texts))
        to.texts = from.texts;
    if (!to.bytes.isSharedWith(from.bytes))
        to.bytes = from.bytes;
}

struct StateSnapshot
{
    CircuitModelState held;

    void take(const CircuitModelState &state) { assignState(held, state); }
    // Whether the state holds its maps' storage still, so the same entries.
    bool shares(const CircuitModelState &state) const
    {
        return held.values.isSharedWith(state.values) && held.texts.isSharedWith(state.texts)
               && held.bytes.isSharedWith(state.bytes);
    }
    bool same(const CircuitModelState &state) const
    {
        if (held.values.size() != state.values.size() || held.texts.size() != state.texts.size()
            || held.bytes.size() != state.bytes.size())
            return false;
        if (!held.values.isSharedWith(state.values)) {
            // Keys are interned names (one object per name), compared by address.
            for (auto i = state.values.cbegin(), v = held.values.cbegin(); i != state.values.cend(); ++i, ++v) {
                if (!sameBits(i.value(), v.value()) || &i.key() != &v.key())
                    return false;
            }
        }
        return equal(held.texts, state.texts) && equal(held.bytes, state.bytes);
    }

private:
    template <typename Value> static bool equal(const StateMap<Value> &a, const StateMap<Value> &b)
    {
        if (a.isSharedWith(b))
            return true;
        for (auto i = b.cbegin(), e = a.cbegin(); i != b.cend(); ++i, ++e) {
            if (&i.key() != &e.key() || !(i.value() == e.value()))
                return false;
        }
        return true;
    }
};

// qHash of a part's state bytes by place, each with the value it was taken
// of. A value held so shares its storage with the state's, so neither is
// written in place while both hold it: while the state's value is still that
// storage, the hash is the one kept.
using BytesHashes = std::vector<std::pair<QByteArray, std::size_t>>;

inline std::size_t bytesHash(BytesHashes &kept, size_t place, const QByteArray &value)
{
    if (kept.size() <= place)
        kept.resize(place + 1);
    auto &[held, hash] = kept[place];
    // data_ptr() only reads the storage pointer here; raw data has none.
    if (held.data_ptr().isSharedWith(const_cast<QByteArray &>(value).data_ptr()) && sharesCharacters(held, value))
        return hash;
    held = value;
    hash = qHash(value);
    return hash;
}

// A hash of a state with the potentials an update reads, equal for states
// that StateSnapshot::same finds equal (keys by their length).
inline std::size_t updateInputHash(const CircuitModelState &state, const std::vector<double> &potentials,
                                   BytesHashes &bytesHashes)
{
    std::size_t h = std::size_t(state.values.size()) * 1000003u ^ std::size_t(state.texts.size()) * 8191u
                    ^ std::size_t(state.bytes.size());
    const auto mix = [&h](std::size_t v) { h = (h ^ v) * 0x100000001b3ULL; };
    for (auto i = state.values.cbegin(); i != state.values.cend(); ++i) {
        mix(std::size_t(i.key().size()));
        mix(std::bit_cast<std::uint64_t>(i.value()));
    }
    for (auto i = state.texts.cbegin(); i != state.texts.cend(); ++i)
        mix(qHash(i.value()));
    size_t place = 0;
    for (auto i = state.bytes.cbegin(); i != state.bytes.cend(); ++i)
        mix(bytesHash(bytesHashes, place++, i.value()));
    for (const double v : potentials)
        mix(std::bit_cast<std::uint64_t>(v));
    return h;
}

// A copy of its own, sharing no entries' storage with the map.
template <typename Value> QMap<QString, Value> ownCopy(const QMap<QString, Value> &map)
{
    QMap<QString, Value> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(out.cend(), it.key(), it.value());
    return out;
}

inline bool failedIn(const QMap<QString, CircuitModelState> &states, const QString &id)
{
    const auto it = states.constFind(id);
    return it != states.constEnd() && isFailedState(*it);
}

// The working copy of a document: every failed wire removed.
inline CircuitDocument withoutFailedWires(const CircuitDocument &document,
                                          const QMap<QString, CircuitModelState> &wireStates)
{
    CircuitDocument working = document;
    bool any = false;
    for (const CircuitWire &w : document.wires)
        any = any || failedIn(wireStates, w.id);
    if (any) {
        working.wires.removeIf([&](const CircuitWire &w) { return failedIn(wireStates, w.id); });
    }
    return working;
}

struct PartEntry
{
    const CircuitComponent *component = nullptr;
    const ComponentDefinition *definition = nullptr;
    QJsonObject parameters;
    // What the models keep of the part while these tables hold.
    ModelSlot slot;
    bool failed = false;
    int firstContact = 0;                      // its pins are contacts firstContact, firstContact + 1, ...
    const QHash<QString, int> *pins = nullptr; // pin name -> place in the definition's pins
    std::vector<int> nodes;                    // per pin: node index (-1: none)
    // The part's entry in componentStates, made on first use in this solve;
    // the map is node-stable and not copied while a solve runs.
    CircuitModelState *state = nullptr;
    // The hashes of its state's bytes, as updateInputHash last took them.
    BytesHashes bytesHashes;
    // The part's pin currents in the record of the final assembly.
    mutable QMap<QString, double> *record = nullptr;
    // The built-in stamp by model, and whether any model family acts on it.
    enum class Kind : std::uint8_t {
        Other,
        Resistor,
        Multimeter,
        Ammeter,
        Oscilloscope,
        Switch,
        Potentiometer,
        Led,
        Diode,
        Zener,
        Capacitor,
        Inductor,
        Logic
    };
    Kind kind = Kind::Other;
    bool families = true;
    // Whether its stamps read its state only through stampStateValue.
    bool readsTracked = false;
    // Whether its stress rule can give it a dose at all (by model alone).
    bool damageable = true;
    // Nodes of the pins the built-in stamp uses, in the order of pinNames(kind).
    std::array<int, 5> stampNodes{-2, -2, -2, -2, -2};
    // And their places in the definition's pins (-1: none).
    std::array<int, 5> stampPlaces{-2, -2, -2, -2, -2};
    // The built-in stamp's parameters, read once (see readStampValues).
    std::array<double, 3> values{};
    // Its pins' places in the order of their names.
    std::vector<int> namedPlaces;
    // Its stress rule resolved, where the rule allows.
    StressPlan stressPlan;
    // Otherwise the rule's last records (overstresses only) with the
    // potentials and pin currents each was made from, bit for bit: the rules
    // read nothing else of a solve.
    // The last few, the oldest replaced: board runs go back and forth
    // between a few bus levels.
    struct KeptStress
    {
        std::vector<double> inputs;
        StressRecord record;
    };
    static constexpr int kKeptStress = 4;
    std::array<KeptStress, kKeptStress> keptStress;
    int stressKept = 0;
    int nextStress = 0;
    // The potentials then pin currents of its last few stress records over
    // the slots that held no overstress, bit for bit: the same give none
    // again. The oldest replaced.
    static constexpr int kCalm = 4;
    std::array<std::vector<double>, kCalm> calmInputs;
    int calmKept = 0;
    int nextCalm = 0;
    // Its state's values where the dose was last found held at +0.
    StateMap<double> doseZeroIn;
    // A capacitor's held voltage or an inductor's current at the start of
    // this solve, when the solver holds one.
    bool heldPresent = false;
    double held = 0;
    // The values its model update wrote last, and its second update in a
    // settle's check: kept with their entries, which writes of the same keys
    // assign in place (see UpdateValues).
    QMap<QString, double> updateValues, recheckValues;
    // Second updates of settles' checks that wrote what the settle's update
    // did, left the state as they found it and looked at neither the length
    // nor the time, by what an update reads: the state, the potentials of
    // the part's pins and the warnings before it (see settleServesTimed).
    struct KeptRecheck
    {
        std::size_t hash = 0;
        StateSnapshot state;
        std::vector<double> potentials;
        QStringList warningsBefore, warningsAfter;
        QMap<QString, double> values, currents;
        QMap<QString, QString> texts;
        QString message;
        // For a kept update, its values and currents once more flat: the
        // maps' keys in order (the same characters) with their numbers.
        QStringList valueKeys, currentNames;
        std::vector<double> valueNumbers, currentNumbers;
    };
    static constexpr std::size_t kKeptRechecks = 8192;
    std::vector<KeptRecheck> rechecks;
    std::unordered_multimap<std::size_t, std::size_t> recheckAt;
    // Its updates in the results that looked at neither the length nor the
    // time, by what they read (as above), with the state they left.
    struct KeptUpdate
    {
        KeptRecheck writes;
        bool stateKept = false;
        CircuitModelState after; // unless kept
        // The kept updates found from the state this one left: they read it
        // (with potentials and warnings of their own), so one of them that
        // reads what an update would now is the one a lookup would find.
        std::vector<std::size_t> next;
        // The second update of a settle's check from the state this one
        // left, with its potentials and warnings before (-1: none found
        // yet), and whether it wrote what this one did.
        std::ptrdiff_t recheck = -1;
        bool recheckSame = false;
        // Of the state it leaves: whether it is failed, and whether its dose
        // is held at +0 (-1: not looked at yet).
        std::int8_t leftFailed = -1;
        std::int8_t leftDoseZero = -1;
    };
    static constexpr std::size_t kKeptNext = 16;
    static constexpr std::size_t kKeptUpdates = 8192;
    std::vector<KeptUpdate> updates;
    std::unordered_multimap<std::size_t, std::size_t> updateAt;
    // The state as its latest update in the results left it (shared), and
    // the kept update that update was or was given back from (-1: none).
    // While the state still shares it, it holds what that one left.
    StateSnapshot left;
    std::ptrdiff_t leftBy = -1;
    // Its pins' potentials in this solve, by place (room kept per part).
    std::vector<double> pinVolts;
    // Whether its model is "breadboard" (-1: not looked at yet).
    std::int8_t breadboard = -1;
    // Its block in the results beyond the kind: a model or a meter's mode
    // (Unknown: not looked at yet).
    enum class Results : std::uint8_t { Unknown, ByKind, VoltageSource, SignalGenerator, Ohmmeter, CurrentMeter, None };
    Results results = Results::Unknown;
    // Its updates in a row that looked at the length or the time: past a
    // few, only one update in kLookingProbe is looked up and kept.
    int lookingRun = 0;
    int lookingProbe = 0;
    // Whether a kept update was ever given back: past kKeptUnused kept
    // without, no more are kept (states that never come again).
    bool updateRecalled = false;
    static constexpr std::size_t kKeptUnused = 256;
    static constexpr int kLookingLimit = 4;
    static constexpr int kLookingProbe = 16;
};

using Kind = PartEntry::Kind;

// A value no update has written in this pass: a signalling NaN with a
// payload of its own, which no arithmetic yields.
constexpr std::uint64_t kUnwrittenBits = 0x7ff4c0ffee0dd001ULL;

// A part's kept values map lent to an update that only writes it: every
// entry marked unwritten before, those still marked removed after. The map
// then holds what the update wrote, as an empty map it wrote into would.
class UpdateValues
{
public:
    explicit UpdateValues(QMap<QString, double> &kept)
        : m_kept(kept)
    {}
    QMap<QString, double> lend()
    {
        QMap<QString, double> out = std::move(m_kept);
        m_kept = QMap<QString, double>();
        const double unwritten = std::bit_cast<double>(kUnwrittenBits);
        for (auto it = out.begin(); it != out.end(); ++it)
            it.value() = unwritten;
        return out;
    }
    static void settle(QMap<QString, double> &written)
    {
        for (auto it = written.begin(); it != written.end();)
            it = std::bit_cast<std::uint64_t>(it.value()) == kUnwrittenBits ? written.erase(it) : std::next(it);
    }
    void giveBack(QMap<QString, double> &&written) { m_kept = std::move(written); }

private:
    QMap<QString, double> &m_kept;
};

// Resistor: resistance. Potentiometer: resistance, position. LED, diode,
// zener: forward voltage, on resistance, zener voltage. Capacitor:
// capacitance, initial voltage. Inductor: inductance, initial current.
inline void readStampValues(PartEntry &part)
{
    const QJsonObject &par = part.parameters;
    switch (part.kind) {
    case Kind::Resistor:
        // Resistance; the power rating, and whether the part names one.
        part.values = {number(par, "resistance", 1000), number(par, "powerRating", 5),
                       par.contains(QLatin1String("powerRating")) ? 1.0 : 0.0};
        break;
    case Kind::Potentiometer: part.values = {number(par, "resistance", 10000), number(par, "position", 0.5)}; break;
    case Kind::Led:
    case Kind::Diode:
    case Kind::Zener:
        part.values = {number(par, "forwardVoltage", part.kind == Kind::Led ? 2.0 : 0.7),
                       number(par, "onResistance", 10), number(par, "zenerVoltage", 5.1)};
        break;
    case Kind::Capacitor: part.values = {number(par, "capacitance", 1e-6), number(par, "initialVoltage", 0)}; break;
    case Kind::Inductor: part.values = {number(par, "inductance", 0.001), number(par, "initialCurrent", 0)}; break;
    default: break;
    }
}

inline Kind kindOf(const QString &m)
{
    static const std::pair<const char *, Kind> table[] = {
        {"resistor", Kind::Resistor}, {"multimeter", Kind::Multimeter},
        {"ammeter", Kind::Ammeter},   {"oscilloscope", Kind::Oscilloscope},
        {"switch", Kind::Switch},     {"potentiometer", Kind::Potentiometer},
        {"led", Kind::Led},           {"diode", Kind::Diode},
        {"zener", Kind::Zener},       {"capacitor", Kind::Capacitor},
        {"inductor", Kind::Inductor},
    };
    for (const auto &[name, kind] : table) {
        if (m == QLatin1String(name))
            return kind;
    }
    return m.startsWith(QLatin1String("logic-")) ? Kind::Logic : Kind::Other;
}

// Each family acts only on its own kinds: analog-, peripheral- and stepper-
// models, and the digital ICs by type.
inline bool familiesAct(const CircuitComponent &component, const ComponentDefinition &definition)
{
    const QString &m = definition.model;
    return m.startsWith(QLatin1String("analog-")) || m.startsWith(QLatin1String("peripheral-"))
           || m.startsWith(QLatin1String("stepper-")) || findDigitalIc(component.type);
}

inline const QString kP = QStringLiteral("p");
inline const QString kN = QStringLiteral("n");
inline const QString kA = QStringLiteral("a");
inline const QString kB = QStringLiteral("b");
inline const QString kW = QStringLiteral("w");
inline const QString kGnd = QStringLiteral("GND");
inline const QString kVcc = QStringLiteral("VCC");
inline const QString kInA = QStringLiteral("A");
inline const QString kInB = QStringLiteral("B");
inline const QString kOut = QStringLiteral("Y");

// The pins a built-in stamp uses.
inline const std::array<const QString *, 5> &pinNames(Kind kind)
{
    static const std::array<const QString *, 5> none{}, ab{&kA, &kB}, abw{&kA, &kB, &kW}, pn{&kP, &kN},
        logic{&kVcc, &kInA, &kInB, &kOut, &kGnd};
    switch (kind) {
    case Kind::Resistor:
    case Kind::Switch: return ab;
    case Kind::Potentiometer: return abw;
    case Kind::Logic: return logic;
    case Kind::Other: return none;
    default: return pn;
    }
}

// A value of the pin record that this recording has not reached.
constexpr double kUnrecorded = kUnrecordedCurrent;

inline bool isUnrecorded(double v)
{
    return isUnrecordedCurrent(v);
}

// A pin's entry in the record, 0 where this recording reaches it first.
inline double &pinEntry(QMap<QString, double> &pins, const QString &pin)
{
    double &v = pins[pin];
    if (isUnrecorded(v))
        v = 0;
    return v;
}

inline const QString kMessageSingular =
    QStringLiteral("Сеть не имеет однозначного решения: проверь соединения и конфликтующие источники питания.");
inline const QString kMessageNoConvergence =
    QStringLiteral("Не удалось найти устойчивую рабочую точку схемы. Проверь обратные связи и питание.");

} // namespace solving

using namespace solving;

} // namespace studio::arduino
