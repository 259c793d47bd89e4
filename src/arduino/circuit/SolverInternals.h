// What the solver's files share: the value helpers, the kept tables of a
// set of nets (CircuitSolver::Topology), the bus tables, and one solve in
// hand (SolveRun). Private to the circuit folder.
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

namespace solving {

// The result keys of the last solve over the same tables and the order that
// sorts them.
struct SortedOrder
{
    QStringList keys;
    std::vector<int> order;
    // Of each run of equal keys in order, the place of the last: the value
    // a map filled in order keeps.
    std::vector<int> kept;
    // Per key, the place of the value the map keeps for it.
    std::vector<int> lastOf;
    // Per key, the contact it names (-1: none), found when first asked.
    std::vector<int> contactOf;
    // Maps filled from these keys alone, handed out by sharing. One no
    // longer shared by anyone else gets the next values in place. The
    // solution handed out, the solver's last voltages and the kept records
    // hold several at once; the newest made replaces the oldest.
    static constexpr int kSpares = 8;
    QMap<QString, double> spare[kSpares];
    // Their values, in the order of kept.
    std::vector<double> spareValues[kSpares];
    int nextSpare = 0;
    int lastSpare = 0; // the one handed out last, looked at first
    // A fill into a map that held keys already: the keys it held, and per
    // entry of the map made where its value came from (>= 0: that place of
    // the values; < 0: place -1 - n of the keys held). Maps made so, refilled
    // in place as the spares are while the keys held are the same.
    QStringList mergeBase;
    std::vector<int> mergeFrom;
    std::vector<double> mergeValues;
    QMap<QString, double> merged[kSpares];
    int nextMerged = 0;
    // Each made map's values in map order, and room for the next ones.
    std::vector<double> mergedValues[kSpares];
    std::vector<double> mergeMade;
    // What a spare's values were made from, as its caller put it after the
    // fill (e.g. the node voltages behind the contacts' ones); emptied
    // wherever the spare changes.
    std::vector<double> spareFrom[kSpares];
    // The values a spare was made from, in the order of the keys: the same
    // bytes give the same map.
    std::vector<double> spareInput[kSpares];
    // Per spare, a number new each time its entries change (0: empty): a
    // caller that noted it knows the spare still holds what it saw.
    std::uint64_t spareSerial[kSpares] = {};
    static std::uint64_t newSerial()
    {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
};

// Member by member: no whole record moved through a temporary.
inline void swapOrders(SortedOrder &a, SortedOrder &b)
{
    a.keys.swap(b.keys);
    a.order.swap(b.order);
    a.kept.swap(b.kept);
    a.lastOf.swap(b.lastOf);
    a.contactOf.swap(b.contactOf);
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        a.spare[s].swap(b.spare[s]);
        a.spareValues[s].swap(b.spareValues[s]);
        a.merged[s].swap(b.merged[s]);
        a.mergedValues[s].swap(b.mergedValues[s]);
        a.spareFrom[s].swap(b.spareFrom[s]);
        a.spareInput[s].swap(b.spareInput[s]);
        std::swap(a.spareSerial[s], b.spareSerial[s]);
    }
    std::swap(a.nextSpare, b.nextSpare);
    std::swap(a.lastSpare, b.lastSpare);
    a.mergeBase.swap(b.mergeBase);
    a.mergeFrom.swap(b.mergeFrom);
    a.mergeValues.swap(b.mergeValues);
    std::swap(a.nextMerged, b.nextMerged);
    a.mergeMade.swap(b.mergeMade);
}

// The order of the last keys, and of a few sets of keys before them:
// solves and settles alternate between sets of keys (a part that stamps
// only in a timed solve, pins whose currents a bus word records or not).
// A set not among them replaces the oldest.
struct SortedKeys : SortedOrder
{
    static constexpr int kOlder = 7;
    SortedOrder older[kOlder];
    int nextOlder = 0;
};

// Inserts keys with their values into map as one insert per key in the given
// order would, but in ascending key order with the place of the previous key
// as the hint, so that a key costs a comparison or two rather than a search.
// The sorting order is found again only when the keys differ from the last
// call's (solves over the same tables give the same keys in the same order).
inline bool sameKeys(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameKey(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

inline void sortedFill(QMap<QString, double> &map, SortedKeys &cache, const QStringList &keys,
                       const std::vector<double> &values)
{
    if (!sameKeys(keys, cache.keys)) {
        int found = 0;
        while (found < SortedKeys::kOlder && !sameKeys(keys, cache.older[found].keys))
            ++found;
        if (found == SortedKeys::kOlder) {
            found = cache.nextOlder;
            cache.nextOlder = (cache.nextOlder + 1) % SortedKeys::kOlder;
        }
        swapOrders(cache, cache.older[found]);
    }
    if (!sameKeys(keys, cache.keys)) {
        cache.keys = keys;
        cache.order.resize(size_t(keys.size()));
        for (size_t i = 0; i < cache.order.size(); ++i)
            cache.order[i] = int(i);
        // Stable: of equal keys the later value is inserted last and kept.
        std::stable_sort(cache.order.begin(), cache.order.end(),
                         [&](int a, int b) { return cache.keys.at(a) < cache.keys.at(b); });
        cache.kept.clear();
        cache.lastOf.assign(cache.order.size(), -1);
        size_t run = 0;
        for (size_t i = 0; i < cache.order.size(); ++i) {
            if (i + 1 == cache.order.size() || cache.keys.at(cache.order[i]) != cache.keys.at(cache.order[i + 1])) {
                cache.kept.push_back(cache.order[i]);
                for (; run <= i; ++run)
                    cache.lastOf[size_t(cache.order[run])] = cache.order[i];
            }
        }
        for (int s = 0; s < SortedOrder::kSpares; ++s) {
            cache.spare[s] = {};
            cache.spareValues[s].clear();
            cache.spareFrom[s].clear();
            cache.spareInput[s].clear();
            cache.spareSerial[s] = 0;
        }
        cache.nextSpare = 0;
        cache.lastSpare = 0;
        cache.contactOf.clear();
        cache.mergeBase.clear();
        cache.mergeFrom.clear();
        for (int s = 0; s < SortedOrder::kSpares; ++s) {
            cache.merged[s] = {};
            cache.mergedValues[s].clear();
        }
        cache.nextMerged = 0;
    }
    if (cache.order.empty())
        return;
    if (map.isEmpty()) {
        // A spare that holds these very values is handed out as it is: no
        // write, and the maps compared with it later are known at once.
        // With every key once, the values it was made from tell.
        const bool distinct = cache.kept.size() == cache.order.size();
        for (int s = 0; s < SortedOrder::kSpares; ++s) {
            const int at = (cache.lastSpare + s) % SortedOrder::kSpares;
            const QMap<QString, double> &spare = cache.spare[at];
            const std::vector<double> &kept = cache.spareValues[at];
            if (spare.isEmpty() || kept.size() != cache.kept.size())
                continue;
            const std::vector<double> &input = cache.spareInput[at];
            bool same = false;
            const bool byInput = input.size() == values.size();
            if (byInput)
                same = std::memcmp(input.data(), values.data(), values.size() * sizeof(double)) == 0;
            if (!same && !(byInput && distinct)) {
                size_t j = 0;
                while (j < kept.size() && sameBits(kept[j], values[size_t(cache.kept[j])]))
                    ++j;
                same = j == kept.size();
            }
            if (same) {
                cache.lastSpare = at;
                map = spare;
                return;
            }
        }
        for (int s = 0; s < SortedOrder::kSpares; ++s) {
            QMap<QString, double> &spare = cache.spare[s];
            if (spare.isEmpty() || !spare.isDetached())
                continue;
            std::vector<double> &kept = cache.spareValues[s];
            cache.spareFrom[s].clear();
            cache.spareInput[s] = values;
            cache.spareSerial[s] = SortedOrder::newSerial();
            kept.resize(cache.kept.size());
            auto at = spare.begin();
            for (size_t j = 0; j < cache.kept.size(); ++j) {
                kept[j] = at.value() = values[size_t(cache.kept[j])];
                ++at;
            }
            cache.lastSpare = s;
            map = spare;
            return;
        }
    }
    // The keys held as the plan's, with their values.
    bool planned = false;
    if (!map.isEmpty() && !cache.mergeFrom.empty() && map.size() == cache.mergeBase.size()) {
        planned = true;
        cache.mergeValues.resize(size_t(map.size()));
        qsizetype j = 0;
        for (auto it = map.cbegin(); it != map.cend() && planned; ++it, ++j) {
            planned = sameKey(it.key(), cache.mergeBase.at(j));
            cache.mergeValues[size_t(j)] = it.value();
        }
    }
    if (planned) {
        std::vector<double> &now = cache.mergeMade;
        now.resize(cache.mergeFrom.size());
        for (size_t j = 0; j < now.size(); ++j) {
            const int from = cache.mergeFrom[j];
            now[j] = from >= 0 ? values[size_t(from)] : cache.mergeValues[size_t(-1 - from)];
        }
        // A made map that holds these very values is handed out as it is.
        for (int s = 0; s < SortedOrder::kSpares; ++s) {
            const std::vector<double> &had = cache.mergedValues[s];
            if (cache.merged[s].isEmpty() || had.size() != now.size())
                continue;
            size_t j = 0;
            while (j < now.size() && sameBits(had[j], now[j]))
                ++j;
            if (j == now.size()) {
                map = cache.merged[s];
                return;
            }
        }
        for (int s = 0; s < SortedOrder::kSpares; ++s) {
            QMap<QString, double> &made = cache.merged[s];
            if (made.isEmpty() || !made.isDetached())
                continue;
            auto at = made.begin();
            for (const double v : now) {
                at.value() = v;
                ++at;
            }
            cache.mergedValues[s] = now;
            map = made;
            return;
        }
    }
    const bool alone = map.isEmpty();
    QStringList base;
    if (!alone && !planned)
        base = map.keys();
    QMap<QString, double>::const_iterator hint =
        map.isEmpty() ? map.cend()
                      : QMap<QString, double>::const_iterator(map.lowerBound(cache.keys.at(cache.order.front())));
    for (const int k : cache.order) {
        auto at = map.insert(hint, cache.keys.at(k), values[size_t(k)]);
        hint = ++at;
    }
    if (!alone) {
        if (!planned) {
            // Where each entry's value came from, walking the keys held and
            // the kept keys (both ascending) beside the map made.
            cache.mergeBase = base;
            cache.mergeFrom.clear();
            qsizetype j = 0;
            size_t k = 0;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (k < cache.kept.size() && sameKey(it.key(), cache.keys.at(cache.kept[k]))) {
                    cache.mergeFrom.push_back(cache.kept[k++]);
                    if (j < base.size() && sameKey(base.at(j), it.key()))
                        ++j;
                } else if (j < base.size() && sameKey(base.at(j), it.key())) {
                    cache.mergeFrom.push_back(int(-1 - j++));
                } else {
                    cache.mergeFrom.clear();
                    break;
                }
            }
            for (int s = 0; s < SortedOrder::kSpares; ++s) {
                cache.merged[s] = {};
                cache.mergedValues[s].clear();
            }
            cache.nextMerged = 0;
        }
        if (!cache.mergeFrom.empty()) {
            int s = 0;
            while (s < SortedOrder::kSpares && !cache.merged[s].isEmpty())
                ++s;
            if (s == SortedOrder::kSpares) {
                s = cache.nextMerged;
                cache.nextMerged = (cache.nextMerged + 1) % SortedOrder::kSpares;
            }
            cache.merged[s] = map;
            cache.mergedValues[s].clear();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                cache.mergedValues[s].push_back(it.value());
        }
    }
    if (alone) {
        int s = 0;
        while (s < SortedOrder::kSpares && !cache.spare[s].isEmpty())
            ++s;
        if (s == SortedOrder::kSpares) {
            s = cache.nextSpare;
            cache.nextSpare = (cache.nextSpare + 1) % SortedOrder::kSpares;
        }
        cache.spare[s] = map;
        cache.spareFrom[s].clear();
        cache.spareInput[s] = values;
        cache.spareSerial[s] = SortedOrder::newSerial();
        cache.lastSpare = s;
        cache.spareValues[s].resize(cache.kept.size());
        for (size_t j = 0; j < cache.kept.size(); ++j)
            cache.spareValues[s][j] = values[size_t(cache.kept[j])];
    }
}

// A spare of the latest order whose values were made from these numbers,
// by their bytes (see spareFrom), or null.
inline const QMap<QString, double> *spareMadeFrom(SortedOrder &order, const double *from, size_t size)
{
    if (size == 0)
        return nullptr;
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        const int at = (order.lastSpare + s) % SortedOrder::kSpares;
        const std::vector<double> &made = order.spareFrom[at];
        if (made.size() == size && !order.spare[at].isEmpty()
            && std::memcmp(made.data(), from, size * sizeof(double)) == 0) {
            order.lastSpare = at;
            return &order.spare[at];
        }
    }
    return nullptr;
}

// After a fill: the spare it handed out as map made from these numbers.
inline void markSpareFrom(SortedOrder &cache, const QMap<QString, double> &map, const double *from, size_t size)
{
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        if (!cache.spare[s].isEmpty() && cache.spare[s].isSharedWith(map)) {
            cache.spareFrom[s].assign(from, from + size);
            return;
        }
    }
}

// What the checks of a part that reads only the tables do, in order: a
// message recorded, or a source registered with its pins looked up.
struct CheckStep
{
    bool source = false;
    QString message;
    QString name, owner, plus, minus;
    int plusNode = -2, minusNode = -2;
    int plusContact = -1, minusContact = -1;
    double volts = 0, resistance = 0, limit = 0;
};

// An input or pull-up key looked up in the tables: its node, and its pin's
// and its component's GND's places in the pin record (see recordContact).
struct KeyPlace
{
    QString key;
    QString component, pin;
    int node = -2;
    int pinContact = -1, groundContact = -1;
    // The part whose id the key's component is (-1: none).
    int part = -1;
};

// The keys looked up so far, and per place in the last map the one it had.
struct KeyPlaces
{
    std::vector<KeyPlace> places;
    std::vector<int> order;
};

} // namespace solving

using namespace solving;

// The tables of the last solve's preparation (nets, node numbers, the parts
// and their checks), reused while the document, the failure marks and the
// keys of the inputs and pull-ups stay the same.
// The parts point into the copy of the document held here.
struct CircuitSolver::Topology
{
    CircuitDocument document;
    QSet<QString> failedParts;
    QSet<QString> failedWires;
    QList<QString> inputKeys;
    QList<QString> pullupKeys;
    // Per contact root: a part's pin is on the net. And the roots, ascending,
    // that only an input or pull-up key puts to use: the tables hold for any
    // keys that use the same ones.
    std::vector<char> partUsed;
    std::vector<int> keyRoots;
    // Other keys of inputs and pull-ups found to put the same ones to use,
    // the oldest replaced: board runs go back and forth between a few.
    static constexpr int kKeySets = 4;
    std::array<std::pair<QList<QString>, QList<QString>>, kKeySets> keySets;
    int keySetsUsed = 0;
    int nextKeySet = 0;
    // Input and pull-up maps whose keys these tables took, held: a map
    // that still shares one's storage has its keys (which alone decide).
    struct KeyedMaps
    {
        bool used = false;
        QMap<QString, double> inputs, pullups;
    };
    static constexpr int kKeyedMaps = 8;
    std::array<KeyedMaps, kKeyedMaps> keyedMaps;
    int nextKeyedMap = 0;
    CircuitDocument working;
    QList<PinConnection> connections;
    std::vector<PartEntry> parts;
    QHash<QString, int> contacts;
    QStringList contactKeys;
    std::vector<int> parent;
    std::vector<int> rootNode;
    std::vector<std::pair<int, int>> ends;
    int wireCount = 0;
    int N = 0;
    // For the results: sortedFill's orders, and keys built from parts of names.
    SortedKeys voltageKeys, pinCurrentKeys;
    std::vector<std::pair<QString, QString>> pinKeyParts;
    QStringList wireIds;
    QStringList builtPinKeys, builtWireKeys;
    // The kept current keys in which builtWireKeys were last found in
    // full, from place 'at' on: both lists held, so that neither changes
    // while the same storage is seen again.
    struct WireKeysFound
    {
        QStringList fill, keys;
        qsizetype at = -1;
    } wireKeysFound;
    // The spanning forest over the nets' joins (see SolveRun::results) and,
    // per document wire, the working wire whose current it reads (-1: none).
    bool forestBuilt = false;
    std::vector<int> forestOrder, treeStarts, parentOf, parentEdge;
    std::vector<int> wireAt;
    // The parts whose checks run at every solve (no message) and the message
    // left by those whose checks read only their parameters, in part order.
    // Those that register a source at every solve (capacitors, inductors)
    // have it marked.
    struct Check
    {
        int index = 0;
        QString message;
        bool registers = false;
        // A board's or a fixed source's checks, which read nothing but the
        // tables: made once, replayed at every solve.
        bool replayed = false;
        std::vector<CheckStep> steps;
    };
    std::vector<Check> checked;
    // Whether every check above is replayed or only records its message:
    // then what they leave (the sources and the message) depends only on
    // whether the solve steps (a length, or a settle) or is an operating
    // point, and is made once per kind and shared from then on.
    bool checksFixed = false;
    struct Registered
    {
        bool valid = false;
        QList<SourceBranch> sources;
        QString recorded;
    };
    std::array<Registered, 2> registered;
    // Part indices in ascending order of their ids.
    std::vector<int> idOrder;
    // Whether a model needs damped Newton steps, and the stepper drivers'
    // supply floors: part, volts, supply pin.
    bool nonlinear = false;
    std::vector<std::tuple<int, double, QString>> supplyFloors;
    // sortedFill's orders of the currents, one per pass over them in a solve.
    std::vector<SortedKeys> currentFills;
    // Per contact its part; the contacts in the order of the pin record
    // (part id, then pin name); and of them the recorded ones of the last
    // solve with their keys.
    std::vector<int> contactPart;
    std::vector<int> recordOrder;
    struct Recorded
    {
        std::vector<int> contacts;
        QStringList keys;
    };
    // And the sets recorded before those, the oldest replaced.
    static constexpr int kRecordedSets = 8;
    std::vector<Recorded> recordedSets;
    int nextRecorded = 0;
    // Converged solves over these tables (see SolveRun::converged), the
    // oldest replaced; and per part what its stamps read of its state in the
    // solve running now (parts whose reads are tracked).
    struct Converged
    {
        // What the assembly reads.
        bool settling = false;
        double dt = 0;
        bool probe = false;
        QMap<QString, double> inputs, pullups;
        QMap<QString, bool> ohmmeters;
        std::vector<double> guess;
        std::size_t guessHash = 0;   // vectorHash(guess)
        std::vector<double> sources; // per branch: voltage, series resistance, limit
        std::vector<int> sourceNodes;
        std::vector<std::pair<bool, double>> held;             // per capacitor or inductor, in part order
        std::vector<std::pair<int, CircuitModelState>> states; // parts whose reads are not tracked
        std::vector<std::pair<int, StampReads>> reads;
        // What it gave.
        std::vector<double> xs, recordSlots;
        int passes = 0;
        SparseSystem::Assembly finalMatrix;
        std::vector<double> finalB, finalPoint;
        // Whether the final assembly held the last pass's matrix, and its b.
        bool finalHeldLast = false;
        std::vector<double> atResultB;
    };
    static constexpr int kConverged = 24;
    std::vector<Converged> converged;
    // Their guessHash, by place: looked through before the entries.
    std::vector<std::size_t> convergedHashes;
    int nextConverged = 0;
    // While a run reads an entry's vectors in place: none is looked up,
    // kept or replaced (a nested run on these tables would see them gone).
    bool convergedLent = false;
    std::vector<StampReads> stampReads;
    // Room the results reuse from solve to solve: voltages by contact, and
    // the forest's currents by contact and by join.
    std::vector<double> contactVolts, accumulated, edgeCurrent;
    // Per contact its node (see rootNode), and the recorded contacts of the
    // solve running now with their currents.
    std::vector<int> contactNode;
    std::vector<int> recordedContacts;
    std::vector<double> recordedValues;
    // Per join past the working wires, the breadboard part both its ends
    // belong to (-1: none); the wires whose ids wireIds holds.
    std::vector<int> stripPart;
    std::vector<double> stripAmps;
    // What the pin currents and the forest made of a set of pin-record
    // slots (every bit, the unrecorded ones marked) while nothing was
    // recorded by name: the pin
    // currents, the current of each document wire and per part the largest
    // of its strips. The latest used first.
    struct SlotResults
    {
        std::vector<double> slotValues;
        // The pin currents made of them, held only while slots come back
        // (a held map is never refilled in place).
        bool pinsHeld = false;
        QMap<QString, double> pinCurrents;
        std::vector<double> wireAmps, stripAmps;
        // Whether a wire carries more than its rating.
        bool overstressed = false;
    };
    static constexpr int kSlotResults = 8;
    std::vector<SlotResults> slotResults;
    // Solves since slots last came back.
    int slotMisses = 0;
    // Room for the wires' currents of a solve not found there.
    std::vector<double> wireAmps;
    QList<CircuitWire> wiresNamed;
    // The source names of the last solve, and their places in ascending
    // order of name, each name once.
    QStringList sourceNames;
    std::vector<int> sourceOrder;
    // Room for SolveRun::currentValues from solve to solve, and the values
    // of its last fill.
    std::vector<double> currentValues, flushedCurrents;
    // The places, in the inputs' key order, of the driven pins over 40 mA.
    std::vector<size_t> overloadedInputs;
    // What the pin record, pin currents, voltages and forest (see
    // SolveRun::results) made of a solved vector, the pin-record slots it came with, the
    // sources' slots and the inputs, while nothing was recorded by name:
    // the slots after the sources' and driven pins' currents, the driven
    // pins over 40 mA, the pin currents, the voltages and the forest's
    // currents. The one found last is tried first; the oldest made is
    // replaced. The pin currents are held only while entries come back (a
    // held map is never refilled in place); the voltages are known as the
    // spare of voltageKeys that holds them.
    struct PinResults
    {
        std::vector<double> solved, slotsIn, slotsOut;
        std::vector<int> sourceSlots;
        QMap<QString, double> inputs;
        std::vector<size_t> overloads;
        bool pinsHeld = false;
        QMap<QString, double> pinCurrents;
        int voltageSpare = -1;
        std::uint64_t voltageSerial = 0;
        bool forestHeld = false;
        std::vector<double> wireAmps, stripAmps;
        bool overstressed = false;
        // Step 13: the sources' currents (as the commit keeps them) read
        // from the currents map that the fill's spare held, known by its
        // number; held as the pin currents are.
        bool sourcesHeld = false;
        int currentsFill = -1, currentsSpare = -1;
        std::uint64_t currentsSerial = 0;
        QStringList sourceNames;
        QMap<QString, double> sourceCurrents;
    };
    static constexpr int kPinResults = 8;
    std::vector<PinResults> pinResults;
    int lastPinResult = 0, nextPinResult = 0;
    // Solves since an entry last came back.
    int pinResultMisses = 0;
    // The values of the results, in the order written, and sortedFill's order of them.
    QStringList valueKeys;
    std::vector<double> valueNumbers;
    SortedKeys valueFill;
    // Room a settle's check keeps from solve to solve: the first point a
    // timed solve would start from, and per part whether its state moved.
    std::vector<double> checkGuess;
    std::vector<char> checkRerun;
    // The parts' text inserts of the solve running now, held back in order;
    // those of the last one made into a map of its own, with that map.
    std::vector<std::pair<QString, QString>> textsHeld, textsMade;
    QMap<QString, QString> textsMerged;
    // Solved vectors, each followed by its pin record, of solves in which
    // every damageable part's stress was looked at and none was overstressed.
    static constexpr int kCalmSolves = 4;
    std::array<std::vector<double>, kCalmSolves> calmSolves;
    int calmSolvesKept = 0;
    int nextCalmSolve = 0;

    // Per part, its model state as the solve running now began with it.
    std::vector<StateSnapshot> stateSnapshots;
    // Storage a solve over these tables borrows (see SolveRun::Lent).
    struct Lent
    {
        SparseSystem::Assembly finalMatrix;
        std::vector<double> finalB, finalPoint, finalRecord, recordSlots, atResultB, b, guess, xs;
        std::vector<std::pair<int, const StateSnapshot *>> modelStatesBefore;
        // Whether a solve holds it now.
        bool taken = false;
    } lent;
    // The input and pull-up keys of the latest solves, in map order.
    KeyPlaces inputPlaces, pullupPlaces;
    // Input and pull-up maps of which every key had a place and every value
    // was finite, held: a map that still shares one's storage is as sound.
    static constexpr int kCheckedMaps = 8;
    struct CheckedMaps
    {
        std::array<QMap<QString, double>, kCheckedMaps> maps;
        int next = 0;
        // The one found last, looked at first.
        mutable int last = 0;
        bool hold(const QMap<QString, double> &map) const
        {
            if (maps[size_t(last)].isSharedWith(map))
                return true;
            for (int k = 0; k < kCheckedMaps; ++k) {
                if (maps[size_t(k)].isSharedWith(map)) {
                    last = k;
                    return true;
                }
            }
            return false;
        }
        void add(const QMap<QString, double> &map)
        {
            maps[size_t(next)] = map;
            last = next;
            next = (next + 1) % kCheckedMaps;
        }
    } checkedInputs, checkedPullups;
    // Per node, the place in voltageKeys' kept order of the value that
    // gives its first Newton guess (-1: none), for that kept order.
    std::vector<int> guessFrom, guessKept;
    // The last first point made, with the last voltages it was made from
    // held (so that they keep their values while the solver's still share
    // them) and, once asked, its hash.
    struct GuessMade
    {
        bool valid = false;
        QMap<QString, double> voltages;
        std::vector<double> guess;
        bool hashed = false;
        std::size_t hash = 0;
    } guessMade;
    // The held input and pull-up maps that matched last.
    int keyedLast = 0;
    // The capacitors and inductors, and the parts models act on that have
    // not failed, in part order.
    std::vector<int> heldParts, modelParts;
    // The multimeters measuring resistance.
    QList<int> ohmmeterParts;
};

namespace solving {

inline int rootIn(const std::vector<int> &parent, int i)
{
    while (parent[size_t(i)] != i)
        i = parent[size_t(i)];
    return i;
}

// The roots, ascending and once each, of the contacts named by input or
// pull-up keys that no part's pin puts to use.
inline std::vector<int> keyOnlyRoots(const QHash<QString, int> &contacts, const std::vector<int> &parent,
                                     const std::vector<char> &partUsed, const QMap<QString, double> &inputs,
                                     const QMap<QString, double> &pullups)
{
    std::vector<int> roots;
    for (const QMap<QString, double> *map : {&inputs, &pullups}) {
        for (auto it = map->begin(); it != map->end(); ++it) {
            const auto c = contacts.constFind(it.key());
            if (c == contacts.constEnd())
                continue;
            const int root = rootIn(parent, *c);
            if (!partUsed[size_t(root)])
                roots.push_back(root);
        }
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

inline QSet<QString> failedKeys(const QMap<QString, CircuitModelState> &states)
{
    QSet<QString> out;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        if (isFailedState(*it))
            out.insert(it.key());
    }
    return out;
}

// As map.keys() == keys, without making the list.
inline bool keysAre(const QMap<QString, double> &map, const QList<QString> &keys)
{
    if (map.size() != keys.size())
        return false;
    qsizetype i = 0;
    for (auto it = map.keyBegin(); it != map.keyEnd(); ++it, ++i) {
        if (!sameKey(*it, keys.at(i)))
            return false;
    }
    return true;
}

// As failedKeys(states) == failed, without making the set.
inline bool failedKeysAre(const QMap<QString, CircuitModelState> &states, const QSet<QString> &failed)
{
    qsizetype count = 0;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        if (!isFailedState(*it))
            continue;
        if (!failed.contains(it.key()))
            return false;
        ++count;
    }
    return count == failed.size();
}

// Whether both documents hold the same storage throughout (so are equal).
inline bool sameDocumentStorage(const CircuitDocument &a, const CircuitDocument &b)
{
    return a.physicalContacts == b.physicalContacts && sharesCharacters(a.board, b.board)
           && a.components.isSharedWith(b.components) && a.wires.isSharedWith(b.wires)
           && a.sources.isSharedWith(b.sources) && a.libraries.isSharedWith(b.libraries);
}

} // namespace solving

using namespace solving;

// One call of solve: the working tables of preparation, the assembly, the
// Newton iteration and the result pass.
struct SolveRun
{
    SolveRun(CircuitSolver &s, const CircuitDocument &d, const QMap<QString, double> &in, double step,
             const QMap<QString, double> &pu)
        : solver(s)
        , document(d)
        , inputs(in)
        , pullups(pu)
        , dt(step)
        , restored(keptTablesHold())
        , tables(restored ? s.m_topology : std::make_shared<CircuitSolver::Topology>())
        , working(tables->working)
        , connections(tables->connections)
        , parts(tables->parts)
        , contacts(tables->contacts)
        , contactKeys(tables->contactKeys)
        , parent(tables->parent)
        , rootNode(tables->rootNode)
        , ends(tables->ends)
        , wireCount(tables->wireCount)
        , N(tables->N)
        , partUsed(tables->partUsed)
        , keyRoots(tables->keyRoots)
        , A(*s.m_system)
        , pinRecord(s.m_pinRecord)
    {}

    CircuitSolver &solver;
    const CircuitDocument &document;
    const QMap<QString, double> &inputs;
    const QMap<QString, double> &pullups;
    const double dt;

    CircuitSolution solution;
    // The tables of the preparation: the solver's kept ones when they still
    // hold, else new ones built here. Held here, so that a nested solve that
    // replaces the solver's tables leaves these alive.
    const bool restored;
    std::shared_ptr<CircuitSolver::Topology> tables;
    // Where the vectors each solve fills anew are kept (see Lent below): the
    // tables' storage, or this run's own while a solve on them holds it.
    // Made only then: most runs never need it.
    std::unique_ptr<CircuitSolver::Topology::Lent> ownStore;
    CircuitSolver::Topology::Lent &store =
        tables->lent.taken ? *(ownStore = std::make_unique<CircuitSolver::Topology::Lent>()) : tables->lent;
    CircuitDocument &working;
    QList<PinConnection> &connections;
    std::vector<PartEntry> &parts;
    QHash<QString, int> &contacts;
    QStringList &contactKeys;
    std::vector<int> &parent;
    std::vector<int> &rootNode; // per root contact; -2 when none
    std::vector<std::pair<int, int>> &ends;
    int &wireCount;
    int &N;
    int U = 0;
    std::vector<char> &partUsed;
    std::vector<int> &keyRoots;
    SourceRegistration registration;
    QMap<QString, bool> ohmmeterPowered;
    QString recorded;
    // Whether this solve changed a state that a solve reads, or read the
    // time; steady when neither, once committed.
    bool changed = false;
    bool timeRead = false;
    bool steady = false;
    // Whether a bit of the result could move with another positive length;
    // a steady solve that did not is given back for any.
    bool dtRead = false;
    // A settle that may answer the timed solve after it (see
    // CircuitSolver::FromSettle), checked as it runs; servesTimed once shown.
    bool settleProbe = false;
    bool servesTimed = false;
    bool stepTouched = false;
    bool timeTouched = false;
    // While probing: the converged Newton pass's system as assembled, the
    // pin record of the final assembly, and what each model's update wrote
    // (into a solution of its own, merged into this one as it came).
    SparseSystem::Assembly &finalMatrix = store.finalMatrix;
    std::vector<double> &finalB = store.finalB, &finalPoint = store.finalPoint;
    std::vector<double> &finalRecord = store.finalRecord;
    struct UpdateWrites
    {
        int part = 0;
        // The kept update given back, whose writes these are (-1: the
        // update ran, and its writes are held here).
        std::ptrdiff_t kept = -1;
        // The kept update whose left state the part holds after it (-1: none).
        std::ptrdiff_t from = -1;
        // Whether the state the update read was still the one the solve began with.
        bool beganShared = false;
        QMap<QString, double> values, currents;
        QMap<QString, QString> texts;
        QStringList warningsBefore, warningsAfter;
        QString message;
    };
    std::vector<UpdateWrites> updateWrites;
    // Inserts into solution.texts while the parts go through their results
    // and updates, held back in order and made in one pass at the end (as
    // each insert would have been); inserts equal to the last solve's give
    // back the map those made.
    void holdText(const QString &key, const QString &value) { tables->textsHeld.emplace_back(key, value); }
    void holdTexts(const QMap<QString, QString> &texts)
    {
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            tables->textsHeld.emplace_back(it.key(), it.value());
    }
    void flushTexts();
    void updateModels(CircuitModelContext &c);
    bool settleServesTimed(const std::vector<double> &xs);
    // The states of the parts models act on, as they were before the solve
    // (held in the tables).
    std::vector<std::pair<int, const StateSnapshot *>> &modelStatesBefore = store.modelStatesBefore;
    qsizetype statesBefore = 0;
    qsizetype wiresBefore = 0;

    // Assembly.
    SparseSystem &A;
    std::vector<double> &b = store.b;
    const std::vector<double> *x = nullptr;
    bool recording = false;
    // The solver's record, kept from solve to solve so that its entries are
    // reused; entries the recording does not reach are removed after it.
    QMap<QString, QMap<QString, double>> &pinRecord;

    CircuitSolution run();

    // Preparation.
    CircuitSolution fail(const QString &message)
    {
        CircuitSolution out;
        out.message = message;
        return out;
    }
    void record(const QString &message)
    {
        if (capture) {
            CheckStep step;
            step.message = message;
            capture->push_back(std::move(step));
            return;
        }
        recorded = message;
    }
    // Set while a part's checks are made once for a set of tables: what
    // they record and register goes here instead.
    std::vector<CheckStep> *capture = nullptr;
    void replaySteps(const std::vector<CheckStep> &steps);
    bool prepare(CircuitSolution &early);
    bool buildTopology(CircuitSolution &early);
    bool keptTablesHold() const;
    void storeTopology();
    int findRoot(int i)
    {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void unite(int a, int b)
    {
        const int ra = findRoot(a);
        const int rb = findRoot(b);
        if (ra != rb)
            parent[rb] = ra;
    }
    int nodeOfKey(const QString &key)
    {
        const auto it = contacts.constFind(key);
        if (it == contacts.constEnd() || *it < 0)
            return -2;
        return rootNode[findRoot(*it)];
    }
    int nodeIndex(const QString &component, const QString &pin)
    {
        return nodeOfKey(component + QLatin1Char(':') + pin);
    }
    // Whether the part a pin key names has failed, while the marks are
    // those the tables were made for (before the damage pass).
    bool failedBeforeDamage(const QString &key) const
    {
        return !tables->failedParts.isEmpty() && solver.isFailed(componentOfKey(key));
    }
    void registerSource(const QString &name, const QString &owner, const QString &plus, const QString &minus,
                        double volts, double resistance, double limit);
    void checkParts();
    void checkPart(PartEntry &p);
    void registerStored(const PartEntry &p);
    // Set while the checks of a capacitor or inductor are run once for a
    // set of tables: it registers nothing then.
    bool parametersOnly = false;
    void findChecks();
    void findStates();
    void findRecords();
    void presolveOhmmeters(const QList<int> &meters);

    // Assembly.
    double voltage(int node) const { return node >= 0 ? (*x)[node] : 0.0; }
    int pinNode(const PartEntry &part, const QString &pin) const
    {
        const int i = pinPlace(part, pin);
        return i < 0 ? -2 : part.nodes[i];
    }
    // The first of the definition's pins with the name (-1: none); a few
    // pins are compared in turn rather than hashed.
    static int pinPlace(const PartEntry &part, const QString &pin)
    {
        const QList<PinDefinition> &pins = part.definition->pins;
        if (pins.size() > kPinsCompared)
            return part.pins->value(pin, -1);
        for (qsizetype i = 0; i < pins.size(); ++i) {
            if (samePinName(pins.at(i).name, pin))
                return int(i);
        }
        return -1;
    }
    double potential(const PartEntry &part, const QString &pin) const { return voltage(pinNode(part, pin)); }
    void conductance(const PartEntry &part, const QString &pa, const QString &pb, double g);
    void current(const PartEntry &part, const QString &pa, const QString &pb, double i);
    // As above, with the pins' nodes looked up already.
    // The pins' places, when known (-2: found by name).
    void conductanceAt(const PartEntry &part, int a, int c, const QString &pa, const QString &pb, double g,
                       int placeA = -2, int placeB = -2);
    void currentAt(const PartEntry &part, int a, int c, const QString &pa, const QString &pb, double i, int placeA = -2,
                   int placeB = -2);
    QMap<QString, double> &recordOf(const PartEntry &part)
    {
        if (!part.record)
            part.record = &pinRecord[part.component->id];
        return *part.record;
    }
    // The pin record by contact: a part's pins go to recordSlots, names outside
    // its definition to pinRecord. Entries read 0 where first reached.
    std::vector<double> &recordSlots = store.recordSlots;
    double &slotEntry(int contact)
    {
        double &v = recordSlots[size_t(contact)];
        if (isUnrecorded(v))
            v = 0;
        return v;
    }
    double &recordAt(const PartEntry &part, const QString &pin, int place = -2)
    {
        const int i = place == -2 ? pinPlace(part, pin) : place;
        return i >= 0 ? slotEntry(part.firstContact + i) : pinEntry(recordOf(part), pin);
    }
    // Where recordFor(component, pin) goes: a contact, or -1 for the pin
    // record by name. The same for a set of tables.
    int recordContact(const QString &component, const QString &pin) const
    {
        const auto c = contacts.constFind(pinKey({component, pin}));
        if (c != contacts.constEnd() && *c >= 0) {
            const PartEntry &part = parts[size_t(tables->contactPart[size_t(*c)])];
            if (sameKey(part.component->id, component)
                && samePinName(part.definition->pins.at(*c - part.firstContact).name, pin))
                return *c;
        }
        return -1;
    }
    // recordFor by a place recordContact found (-2: not looked up).
    double &recordAtContact(int contact, const QString &component, const QString &pin)
    {
        if (contact >= 0)
            return slotEntry(contact);
        if (contact == -1)
            return pinEntry(pinRecord[component], pin);
        return recordFor(component, pin);
    }
    // The j-th key of inputs or pull-ups in map order, looked up once for
    // a set of tables: board runs go back and forth between a few sets of
    // keys (a pin turned output and back).
    const KeyPlace &keyPlace(KeyPlaces &cache, size_t j, const QString &key)
    {
        const auto sameText = [&key](const KeyPlace &place) { return sharesCharacters(place.key, key); };
        if (j < cache.order.size()) {
            const KeyPlace &last = cache.places[size_t(cache.order[j])];
            if (sameText(last))
                return last;
        }
        // Keys are distinct: one that shares the characters is the one;
        // only then are the texts compared.
        int found = -1;
        for (size_t k = 0; k < cache.places.size() && found < 0; ++k) {
            if (sameText(cache.places[k]))
                found = int(k);
        }
        for (size_t k = 0; k < cache.places.size() && found < 0; ++k) {
            if (cache.places[k].key == key)
                found = int(k);
        }
        if (found < 0) {
            // Keys that name no contact could come without end.
            if (cache.places.size() > size_t(2 * contactKeys.size() + 64)) {
                cache.places.clear();
                cache.order.clear();
            }
            KeyPlace made;
            made.key = key;
            made.component = componentOfKey(key);
            made.pin = pinOfKey(key);
            made.node = nodeOfKey(key);
            made.pinContact = recordContact(made.component, made.pin);
            made.groundContact = recordContact(made.component, kGnd);
            const auto c = contacts.constFind(key);
            if (c != contacts.constEnd() && *c >= 0) {
                const int owner = tables->contactPart[size_t(*c)];
                if (sameKey(parts[size_t(owner)].component->id, made.component))
                    made.part = owner;
            }
            cache.places.push_back(std::move(made));
            found = int(cache.places.size() - 1);
        }
        if (cache.order.size() <= j)
            cache.order.resize(j + 1, 0);
        cache.order[j] = found;
        return cache.places[size_t(found)];
    }
    // The same by a component id, which need not be a part's.
    double &recordFor(const QString &component, const QString &pin)
    {
        const auto c = contacts.constFind(pinKey({component, pin}));
        if (c != contacts.constEnd() && *c >= 0) {
            const PartEntry &part = parts[size_t(tables->contactPart[size_t(*c)])];
            if (sameKey(part.component->id, component)
                && samePinName(part.definition->pins.at(*c - part.firstContact).name, pin))
                return slotEntry(*c);
        }
        return pinEntry(pinRecord[component], pin);
    }
    void controlled(const PartEntry &part, const QString &f, const QString &t, const QString &cp, const QString &cm,
                    double g);
    // As controlled, by the pins' places (-1: none, recorded by the name).
    void controlledAt(const PartEntry &part, std::array<int, 4> places, const QString &f, const QString &t, double g);
    void stampBuiltIn(const PartEntry &part);
    void stampLogic(const PartEntry &part, const QString &model);
    bool assemble(const std::vector<double> &at, bool withRecord);
    CircuitModelContext context(PartEntry &part);
    // A part's potentials and stamps by pin handle, as its name callbacks
    // give them; an update's reads potentials only.
    struct PartSink final : CircuitStampSink
    {
        PartSink(SolveRun &r, PartEntry &p, bool s)
            : run(r)
            , part(p)
            , stamping(s)
        {}
        SolveRun &run;
        PartEntry &part;
        const bool stamping;
        bool has(PinHandle pin) const { return pin.valid() && size_t(pin.place) < part.nodes.size(); }
        const QString &name(PinHandle pin) const { return part.definition->pins.at(pin.place).name; }
        double potential(PinHandle pin) const override { return has(pin) ? run.voltage(part.nodes[pin.place]) : 0.0; }
        void conductance(PinHandle a, PinHandle b, double g) override;
        void current(PinHandle a, PinHandle b, double i) override;
        void controlledCurrent(PinHandle f, PinHandle t, PinHandle cp, PinHandle cm, double g) override;
    };
    CircuitModelState &stateOf(PartEntry &part)
    {
        if (!part.state)
            part.state = &solver.componentStates[part.component->id];
        return *part.state;
    }

    // Newton and results.
    void initialGuess(std::vector<double> &xv);
    void makeGuess(std::vector<double> &xv);
    // As results returns: the next first point, made of what the commit
    // left (see keepGuessFrom).
    struct GuessFromCommit
    {
        SolveRun &run;
        const std::vector<double> &xs;
        const void *before;
        ~GuessFromCommit() { run.keepGuessFrom(before, xs); }
    };
    static const void *storageOf(const QMap<QString, double> &map)
    {
        return map.isEmpty() ? nullptr : &*map.constBegin();
    }
    void keepGuessFrom(const void *voltagesBefore, const std::vector<double> &xs);
    // vectorHash(guess), kept with the last point made.
    std::size_t guessHash(const std::vector<double> &guess) const;
    void sourceGuess(std::vector<double> &xv) const;
    bool iterate(std::vector<double> &result, std::vector<double> xv);
    // A converged solve over these tables whose assembly read what this one
    // would (inputs, pull-ups, kind and length, first point, sources, held
    // values, the part states or the values of them its stamps read), or null.
    const CircuitSolver::Topology::Converged *converged(const std::vector<double> &guess);
    bool tracking = false;
    bool keepConverged(std::vector<double> guess, const std::vector<double> &xs);
    // While probing a settle whose final assembly wrote nothing and left
    // every state: whether that assembly held the last pass's matrix, its b,
    // and what its stamps read (the kept solve it was given back from).
    bool finalKnown = false;
    bool finalHeldLast = false;
    std::vector<double> &atResultB = store.atResultB;
    const CircuitSolver::Topology::Converged *reused = nullptr;
    // The storage of the vectors above that each solve fills anew (and of
    // its first point and result), lent by the tables for the solve and
    // left with them after it: filled again, they allocate nothing once warm.
    // A nested solve on the same tables finds it taken and uses its own.
    struct Lent
    {
        explicit Lent(SolveRun &r)
            : run(r)
        {
            CircuitSolver::Topology::Lent &s = run.store;
            if (&s == &run.tables->lent)
                s.taken = true;
            s.modelStatesBefore.clear();
            for (std::vector<double> *v :
                 {&s.finalB, &s.finalPoint, &s.finalRecord, &s.recordSlots, &s.atResultB, &s.b, &s.guess, &s.xs})
                v->clear();
            s.finalMatrix.clear();
        }
        ~Lent()
        {
            if (&run.store == &run.tables->lent)
                run.store.taken = false;
        }
        Lent(const Lent &) = delete;
        Lent &operator=(const Lent &) = delete;
        SolveRun &run;
    };
    std::vector<double> &runGuess = store.guess, &runResult = store.xs;
    Lent lent{*this};
    // Whether the stamps would read now what they read in the final assembly.
    // changed, when given: per part, whether its state no longer equals its
    // snapshot (for every part in modelStatesBefore), taken for a compare.
    bool stampInputsHold(const std::vector<char> *changed = nullptr) const;
    // The result pass, one step per call (see results for the order).
    using PinResults = CircuitSolver::Topology::PinResults;
    struct ResultPass
    {
        explicit ResultPass(const std::vector<double> &solved)
            : xs(solved)
        {}
        const std::vector<double> &xs;
        // A kept entry that gives back this pass's pin results, or one that
        // is being made of them (see Topology::PinResults).
        PinResults *given = nullptr;
        PinResults *making = nullptr;
        // Whether pin-record entries came or went while recording.
        bool erased = false;
        // Every recorded current lies in recordSlots (pinRecord is empty).
        bool flat = false;
        // Slots seen lately, with what they gave (see Topology::SlotResults).
        CircuitSolver::Topology::SlotResults *slotsSeen = nullptr;
        // The current of each document wire, and per part of its strips.
        const std::vector<double> *wireAmps = nullptr;
        const std::vector<double> *stripAmps = nullptr;
        bool wireOverstressed = false;
        // A part or wire failed in this solve.
        bool newFailure = false;
        double nodeVoltage(int node) const { return node >= 0 ? xs[size_t(node)] : 0.0; }
    };
    CircuitSolution results(const std::vector<double> &xs);
    void findPinResults(ResultPass &pass);
    void recordSourceAndInputCurrents(ResultPass &pass);
    void mergePinRecord(ResultPass &pass);
    const QMap<QString, double> *findSlotsSeen(ResultPass &pass);
    void fillPinCurrents(ResultPass &pass);
    void fillPinCurrentsFromSlots(CircuitSolver::Topology::SlotResults *slotsSeen);
    void fillPinCurrentsFromRecord();
    void fillVoltages(ResultPass &pass);
    bool partsAndUpdates();
    void failedPartResults(PartEntry &part);
    void partResults(PartEntry &part);
    void updatePart(PartEntry &part);
    std::ptrdiff_t findKeptUpdate(PartEntry &part, std::ptrdiff_t leftBy, std::size_t &hash);
    void recallUpdate(PartEntry &part, std::size_t index, bool beganShared, std::ptrdiff_t knownAt);
    void runUpdate(PartEntry &part, std::size_t index, bool beganShared, bool remembered, std::ptrdiff_t leftBy,
                   std::size_t hash);
    std::ptrdiff_t keepUpdate(PartEntry &part, PartEntry::KeptUpdate &made, const CircuitSolution &own,
                              std::size_t hash, std::ptrdiff_t leftBy);
    void warnOverloadedInputs(ResultPass &pass);
    void damageParts(ResultPass &pass);
    bool solveIsCalm(ResultPass &pass);
    void keepCalmSolve(const std::vector<double> &xs);
    void damagePart(PartEntry &part, ResultPass &pass, bool solveCalm, bool &keepCalm);
    bool doseAtZero(PartEntry &part, const CircuitModelState &state, PartEntry::KeptUpdate *leftKept);
    bool partStress(PartEntry &part, ResultPass &pass, const CircuitModelState &state, PartEntry::KeptUpdate *leftKept,
                    StressRecord &stress, bool &keepCalm);
    void ruleStress(PartEntry &part, const double *pinAmps, bool flat, StressRecord &stress);
    void buildForest();
    void forestCurrents(ResultPass &pass);
    bool spreadCurrents(ResultPass &pass);
    void heatBreadboards(ResultPass &pass);
    void nameWires();
    void addWireCurrents(ResultPass &pass);
    void heatWires(ResultPass &pass);
    void markFailedWires();
    bool commitSourceCurrents(ResultPass &pass);
    bool sourcesNoted(const PinResults *noted) const;
    bool sourceCurrentsChanged();
    void noteSourceCurrents(PinResults *noted);
    void commit(ResultPass &pass, bool sourcesChanged);
    // Inserts into solution.currents, held back and made in one ordered pass
    // before anything reads the map. While the keys are those the same pass
    // had last time, only their count is kept; currentKeys holds them once
    // they part.
    QStringList currentKeys;
    std::vector<double> &currentValues = tables->currentValues;
    int currentFlushes = 0;
    qsizetype currentMatched = 0;
    bool currentApart = false;
    // The next pass's kept keys (null: not looked up since the last pass).
    const QString *currentKept = nullptr;
    qsizetype currentKeptSize = -1;
    // The values solution.pinCurrents was filled with, in the order of its keys' cache.
    std::vector<double> pinCurrentValues;
    void lookUpKeptKeys()
    {
        if (currentKeptSize < 0) {
            const std::vector<SortedKeys> &fills = tables->currentFills;
            const bool known = size_t(currentFlushes) < fills.size();
            currentKept = known ? fills[size_t(currentFlushes)].keys.constData() : nullptr;
            currentKeptSize = known ? fills[size_t(currentFlushes)].keys.size() : 0;
        }
    }
    void addCurrentKey(const QString &key)
    {
        if (!currentApart) {
            lookUpKeptKeys();
            if (currentMatched < currentKeptSize && sameKey(currentKept[currentMatched], key)) {
                ++currentMatched;
                return;
            }
            currentApart = true;
            currentKeys = QStringList(currentKept, currentKept + currentMatched);
        }
        currentKeys.append(key);
    }
    // As addCurrentKey for each of keys in turn.
    void addCurrentKeys(const QStringList &keys)
    {
        qsizetype i = 0;
        if (!currentApart && !keys.isEmpty()) {
            if (currentKeptSize < 0)
                addCurrentKey(keys.at(i++));
            if (!currentApart) {
                const qsizetype n = std::min(keys.size() - i, currentKeptSize - currentMatched);
                const QString *at = keys.constData() + i;
                const QString *kept = currentKept + currentMatched;
                qsizetype same = 0;
                if (at == kept) {
                    same = n;
                } else {
                    while (same < n && sharesCharacters(at[same], kept[same]))
                        ++same;
                }
                currentMatched += same;
                i += same;
            }
        }
        for (; i < keys.size(); ++i)
            addCurrentKey(keys.at(i));
    }
    void addCurrent(const QString &key, double value)
    {
        addCurrentKey(key);
        currentValues.push_back(value);
    }
    void flushCurrents();
    // Inserts into solution.values, held back in order and made in one pass
    // at the end of the results (nothing reads the map before).
    // While the keys are those of the last fill, in its order, only their
    // count is kept; valueKeys holds them once they part.
    void putValue(const QString &key, double value)
    {
        if (!valueApart) {
            const QStringList &last = tables->valueFill.keys;
            if (valueMatched < last.size() && sameKey(last.at(valueMatched), key)) {
                ++valueMatched;
                tables->valueNumbers.push_back(value);
                return;
            }
            valueApart = true;
            tables->valueKeys = last.first(valueMatched);
        }
        tables->valueKeys.append(key);
        tables->valueNumbers.push_back(value);
    }
    void putValues(const QMap<QString, double> &values)
    {
        auto it = values.cbegin();
        if (!valueApart) {
            // Keys copied from the last fill's share their characters.
            const QStringList &last = tables->valueFill.keys;
            const QString *kept = last.constData();
            for (; it != values.cend() && valueMatched < last.size(); ++it) {
                const QString &k = kept[valueMatched];
                if (!sharesCharacters(k, it.key()))
                    break;
                ++valueMatched;
                tables->valueNumbers.push_back(it.value());
            }
        }
        for (; it != values.cend(); ++it)
            putValue(it.key(), it.value());
    }
    // The same for keys in ascending order with their numbers, e.g. a kept
    // update's values held flat.
    void putValues(const QStringList &keys, const std::vector<double> &numbers)
    {
        qsizetype i = 0;
        if (!valueApart) {
            const QStringList &last = tables->valueFill.keys;
            const qsizetype n = std::min(keys.size(), last.size() - valueMatched);
            const QString *at = keys.constData();
            const QString *kept = last.constData() + valueMatched;
            while (i < n && sharesCharacters(at[i], kept[i]))
                ++i;
            valueMatched += i;
            tables->valueNumbers.insert(tables->valueNumbers.end(), numbers.begin(), numbers.begin() + i);
        }
        for (; i < keys.size(); ++i)
            putValue(keys.at(i), numbers[size_t(i)]);
    }
    void flushValues()
    {
        if (!tables->valueNumbers.empty()) {
            SortedKeys &fill = tables->valueFill;
            const QStringList keys = valueApart                         ? tables->valueKeys
                                     : valueMatched == fill.keys.size() ? fill.keys
                                                                        : fill.keys.first(valueMatched);
            sortedFill(solution.values, fill, keys, tables->valueNumbers);
        }
        tables->valueKeys.clear();
        tables->valueNumbers.clear();
        valueMatched = 0;
        valueApart = false;
    }
    qsizetype valueMatched = 0;
    bool valueApart = false;
    // The potentials of a part's pins by place, for its stress checks.
    std::vector<double> stressPotentials;
    // And for its update.
    std::vector<double> updatePotentials;
};

struct CircuitSolver::BusCache
{
    bool valid = false;
    CircuitDocument document;
    QSet<QString> failedParts;
    QSet<QString> failedWires;
    PinAdjacency adjacency;
    QHash<QString, QSet<QString>> nets; // board pin key -> its bus net
    // A part with SDA and SCL on a board's bus nets: its place in the
    // document and what transferI2c hands it.
    struct Device
    {
        qsizetype index = 0;
        const ComponentDefinition *definition = nullptr;
        QJsonObject parameters;
        mutable ModelSlot slot;
        QStringList pinKeys; // by place in the definition's pins
        // The potentials by handle, read through pinKeys from the last
        // committed voltages; a bus event stamps nothing.
        struct Sink final : CircuitStampSink
        {
            const QMap<QString, double> *voltages = nullptr;
            const QStringList *keys = nullptr;
            // Potentials found by place, per map of voltages they were read
            // from (see BusCache::voltagesRead); read is the event's one.
            mutable std::vector<double> values;
            mutable std::vector<unsigned char> known;
            mutable size_t read = 0;
            double potential(PinHandle pin) const override
            {
                if (!pin.valid() || pin.place >= keys->size())
                    return 0.0;
                const size_t at = read + size_t(pin.place);
                if (!known[at]) {
                    values[at] = voltages->value(keys->at(pin.place), 0.0);
                    known[at] = 1;
                }
                return values[at];
            }
            void forget(int read) const
            {
                const size_t from = size_t(read) * size_t(keys->size());
                std::fill(known.begin() + qsizetype(from), known.begin() + qsizetype(from + size_t(keys->size())), 0);
            }
            void conductance(PinHandle, PinHandle, double) override {}
            void current(PinHandle, PinHandle, double) override {}
            void controlledCurrent(PinHandle, PinHandle, PinHandle, PinHandle, double) override {}
        };
        // The context handed out, its callbacks made once: each event sets
        // what changes (component, time, state, solution, document).
        mutable Sink sink;
        mutable CircuitModelContext context;
    };
    std::map<QString, std::vector<Device>> devices; // board pin key of SDA -> its devices in document order
    // What an event on a board's bus reads of the tables, found once per
    // board: whether SDA reaches SCL and the devices on the bus. Nodes of
    // a std::map stay put, so the devices are held by pointer.
    struct Board
    {
        bool refused = false; // no such board, not a board, or a failed one
        bool shorted = false;
        const std::vector<Device> *devices = nullptr;
    };
    std::map<QString, Board> boards;
    // The voltages the devices' potentials were read from (a run goes
    // round a few kept maps), replaced in turn. Taken only from voltages
    // something else holds too (a kept solve's, the tables'): a map held by
    // this alone could not be refilled in place. The last place is for
    // voltages held by nothing else: read at one event only.
    static constexpr int kReads = 32;
    QMap<QString, double> voltagesRead[kReads];
    int nextRead = 0;
    void forgetRead(int read) const
    {
        for (const auto &[key, listed] : devices) {
            for (const Device &device : listed)
                device.sink.forget(read);
        }
    }
};

template <typename Record> void CircuitSolver::holdFromSettle(Record &&solve)
{
    m_fromSettle.valid = true;
    m_fromSettle.solve = std::forward<Record>(solve);
    holdOwnState(m_fromSettle.after);
}

template <typename Record> void CircuitSolver::renew(Record &record)
{
    // As record = Record(), without a temporary to move through.
    std::destroy_at(&record);
    std::construct_at(&record);
}

} // namespace studio::arduino
