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
#include "core/Localization.h"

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

namespace {

constexpr int kContactLimit = 20000;
constexpr int kUnknownLimit = 1200;
constexpr int kPassLimit = 100;
constexpr int kDampingTrials = 24;
constexpr double kConvergence = 1e-7;
constexpr double kDriverConductance = 1.0 / 25;
constexpr double kPullupConductance = 1.0 / 30000;
constexpr double kLeak = 1e-12;
constexpr qsizetype kPinsCompared = 4;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool isOneOf(const QString &model, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return model == QLatin1String(n); });
}

QString text(const QJsonObject &parameters, const char *key, const char *fallback)
{
    const QJsonValue v = parameters.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString::fromUtf8(fallback);
}

// As parameterNumber (a JSON number, else the fallback), looked up by the
// Latin-1 key without making a QString of it on every call.
double number(const QJsonObject &parameters, const char *key, double fallback)
{
    const QJsonValue value = parameters.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

bool flag(const QJsonObject &parameters, const char *key, bool fallback)
{
    return parameterBool(parameters, QLatin1String(key), fallback);
}

// Present only as a JSON number; finite; > 0 (strict) or >= 0.
bool isPositiveParameter(const QJsonObject &parameters, const char *key, bool strict, double fallback)
{
    const QJsonValue v = parameters.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isDouble())
        return false;
    const double value = v.isDouble() ? v.toDouble() : fallback;
    return std::isfinite(value) && (strict ? value > 0 : value >= 0);
}

QJsonObject mergedParameters(const ComponentDefinition &definition, const CircuitComponent &component)
{
    QJsonObject merged = definition.defaults;
    for (auto it = component.parameters.begin(); it != component.parameters.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// key.section(':', 0, 0).
QString componentOfKey(const QString &key)
{
    const qsizetype at = key.indexOf(QLatin1Char(':'));
    return at < 0 ? key : key.left(at);
}

// key.section(':', 1, 1).
QString pinOfKey(const QString &key)
{
    const qsizetype at = key.indexOf(QLatin1Char(':'));
    if (at < 0 || key.indexOf(QLatin1Char(':'), at + 1) >= 0)
        return key.section(QLatin1Char(':'), 1, 1);
    return key.mid(at + 1);
}

// Texts copied from one another share their characters: equal without a
// comparison.
template<typename Text>
bool sharesCharacters(const Text &x, const Text &y)
{
    return x.constData() == y.constData() && x.size() == y.size();
}

// As a == b; keys copied from one another share their characters, which
// settles most of them without a comparison.
bool sameKey(const QString &x, const QString &y)
{
    return sharesCharacters(x, y) || x == y;
}

// Every entry of from inserted into to, as one insert each would, in
// ascending order with the place after the last as the hint.
template<typename Value>
void mergeInto(QMap<QString, Value> &to, const QMap<QString, Value> &from)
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

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The same bits throughout: the bytes compared at once.
bool sameVector(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// As sameVector; a few values compared in place.
bool sameSmall(const std::vector<double> &a, const std::vector<double> &b)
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
std::size_t vectorHash(const std::vector<double> &v)
{
    std::size_t h = 0xcbf29ce484222325ULL ^ v.size();
    for (const double d : v)
        h = (h ^ std::bit_cast<std::uint64_t>(d)) * 0x100000001b3ULL;
    return h;
}

// Equal keys and the same bits of every value (0 and -0 differ, a NaN
// equals itself).
template<typename Map>
bool sameEntries(const Map &a, const Map &b)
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
template<typename Map>
bool sameMap(const Map &a, const Map &b)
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

bool sameState(const CircuitModelState &a, const CircuitModelState &b)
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
void assignState(CircuitModelState &to, const CircuitModelState &from)
{
    if (!to.values.isSharedWith(from.values))
        to.values = from.values;
    if (!to.texts.isSharedWith(from.texts))
        to.texts = from.texts;
    if (!to.bytes.isSharedWith(from.bytes))
        to.bytes = from.bytes;
}

struct StateSnapshot {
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
    template<typename Value>
    static bool equal(const StateMap<Value> &a, const StateMap<Value> &b)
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

std::size_t bytesHash(BytesHashes &kept, size_t place, const QByteArray &value)
{
    if (kept.size() <= place)
        kept.resize(place + 1);
    auto &[held, hash] = kept[place];
    // data_ptr() only reads the storage pointer here; raw data has none.
    if (held.data_ptr().isSharedWith(const_cast<QByteArray &>(value).data_ptr())
        && sharesCharacters(held, value))
        return hash;
    held = value;
    hash = qHash(value);
    return hash;
}

// A hash of a state with the potentials an update reads, equal for states
// that StateSnapshot::same finds equal (keys by their length).
std::size_t updateInputHash(const CircuitModelState &state, const std::vector<double> &potentials,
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
template<typename Value>
QMap<QString, Value> ownCopy(const QMap<QString, Value> &map)
{
    QMap<QString, Value> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(out.cend(), it.key(), it.value());
    return out;
}

bool failedIn(const QMap<QString, CircuitModelState> &states, const QString &id)
{
    const auto it = states.constFind(id);
    return it != states.constEnd() && isFailedState(*it);
}

// The working copy of a document: every failed wire removed.
CircuitDocument withoutFailedWires(const CircuitDocument &document,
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

struct PartEntry {
    const CircuitComponent *component = nullptr;
    const ComponentDefinition *definition = nullptr;
    QJsonObject parameters;
    // What the models keep of the part while these tables hold.
    ModelSlot slot;
    bool failed = false;
    int firstContact = 0;                    // its pins are contacts firstContact, firstContact + 1, ...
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
        Other, Resistor, Multimeter, Ammeter, Oscilloscope, Switch, Potentiometer, Led, Diode, Zener,
        Capacitor, Inductor, Logic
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
    struct KeptStress {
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
    struct KeptRecheck {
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
    struct KeptUpdate {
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
class UpdateValues {
public:
    explicit UpdateValues(QMap<QString, double> &kept) : m_kept(kept) {}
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
void readStampValues(PartEntry &part)
{
    const QJsonObject &par = part.parameters;
    switch (part.kind) {
    case Kind::Resistor:
        // Resistance; the power rating, and whether the part names one.
        part.values = {number(par, "resistance", 1000), number(par, "powerRating", 5),
                       par.contains(QLatin1String("powerRating")) ? 1.0 : 0.0};
        break;
    case Kind::Potentiometer:
        part.values = {number(par, "resistance", 10000), number(par, "position", 0.5)};
        break;
    case Kind::Led:
    case Kind::Diode:
    case Kind::Zener:
        part.values = {number(par, "forwardVoltage", part.kind == Kind::Led ? 2.0 : 0.7),
                       number(par, "onResistance", 10), number(par, "zenerVoltage", 5.1)};
        break;
    case Kind::Capacitor:
        part.values = {number(par, "capacitance", 1e-6), number(par, "initialVoltage", 0)};
        break;
    case Kind::Inductor:
        part.values = {number(par, "inductance", 0.001), number(par, "initialCurrent", 0)};
        break;
    default:
        break;
    }
}

Kind kindOf(const QString &m)
{
    static const std::pair<const char *, Kind> table[] = {
        {"resistor", Kind::Resistor},   {"multimeter", Kind::Multimeter},
        {"ammeter", Kind::Ammeter},     {"oscilloscope", Kind::Oscilloscope},
        {"switch", Kind::Switch},       {"potentiometer", Kind::Potentiometer},
        {"led", Kind::Led},             {"diode", Kind::Diode},
        {"zener", Kind::Zener},         {"capacitor", Kind::Capacitor},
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
bool familiesAct(const CircuitComponent &component, const ComponentDefinition &definition)
{
    const QString &m = definition.model;
    return m.startsWith(QLatin1String("analog-")) || m.startsWith(QLatin1String("peripheral-"))
        || m.startsWith(QLatin1String("stepper-")) || findDigitalIc(component.type);
}

const QString kP = QStringLiteral("p");
const QString kN = QStringLiteral("n");
const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");
const QString kW = QStringLiteral("w");
const QString kGnd = QStringLiteral("GND");
const QString kVcc = QStringLiteral("VCC");
const QString kInA = QStringLiteral("A");
const QString kInB = QStringLiteral("B");
const QString kOut = QStringLiteral("Y");

// The pins a built-in stamp uses.
const std::array<const QString *, 5> &pinNames(Kind kind)
{
    static const std::array<const QString *, 5> none{}, ab{&kA, &kB}, abw{&kA, &kB, &kW}, pn{&kP, &kN},
        logic{&kVcc, &kInA, &kInB, &kOut, &kGnd};
    switch (kind) {
    case Kind::Resistor:
    case Kind::Switch:
        return ab;
    case Kind::Potentiometer:
        return abw;
    case Kind::Logic:
        return logic;
    case Kind::Other:
        return none;
    default:
        return pn;
    }
}

// A value of the pin record that this recording has not reached.
constexpr double kUnrecorded = kUnrecordedCurrent;

bool isUnrecorded(double v)
{
    return isUnrecordedCurrent(v);
}

// A pin's entry in the record, 0 where this recording reaches it first.
double &pinEntry(QMap<QString, double> &pins, const QString &pin)
{
    double &v = pins[pin];
    if (isUnrecorded(v))
        v = 0;
    return v;
}

const QString kMessageSingular =
    QStringLiteral("Сеть не имеет однозначного решения: проверь соединения и конфликтующие источники питания.");
const QString kMessageNoConvergence =
    QStringLiteral("Не удалось найти устойчивую рабочую точку схемы. Проверь обратные связи и питание.");

} // namespace

namespace {

// The result keys of the last solve over the same tables and the order that
// sorts them.
struct SortedOrder {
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
void swapOrders(SortedOrder &a, SortedOrder &b)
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
struct SortedKeys : SortedOrder {
    static constexpr int kOlder = 7;
    SortedOrder older[kOlder];
    int nextOlder = 0;
};

// Inserts keys with their values into map as one insert per key in the given
// order would, but in ascending key order with the place of the previous key
// as the hint, so that a key costs a comparison or two rather than a search.
// The sorting order is found again only when the keys differ from the last
// call's (solves over the same tables give the same keys in the same order).
bool sameKeys(const QStringList &a, const QStringList &b)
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

void sortedFill(QMap<QString, double> &map, SortedKeys &cache, const QStringList &keys,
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
        map.isEmpty() ? map.cend() : QMap<QString, double>::const_iterator(map.lowerBound(cache.keys.at(cache.order.front())));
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
const QMap<QString, double> *spareMadeFrom(SortedOrder &order, const double *from, size_t size)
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
void markSpareFrom(SortedOrder &cache, const QMap<QString, double> &map, const double *from, size_t size)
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
struct CheckStep {
    bool source = false;
    QString message;
    QString name, owner, plus, minus;
    int plusNode = -2, minusNode = -2;
    int plusContact = -1, minusContact = -1;
    double volts = 0, resistance = 0, limit = 0;
};

// An input or pull-up key looked up in the tables: its node, and its pin's
// and its component's GND's places in the pin record (see recordContact).
struct KeyPlace {
    QString key;
    QString component, pin;
    int node = -2;
    int pinContact = -1, groundContact = -1;
    // The part whose id the key's component is (-1: none).
    int part = -1;
};

// The keys looked up so far, and per place in the last map the one it had.
struct KeyPlaces {
    std::vector<KeyPlace> places;
    std::vector<int> order;
};

} // namespace

// The tables of steps 2 to 9 of the last solve, reused while the document,
// the failure marks and the keys of the inputs and pull-ups stay the same.
// The parts point into the copy of the document held here.
struct CircuitSolver::Topology {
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
    struct KeyedMaps {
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
    struct WireKeysFound {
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
    struct Check {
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
    struct Registered {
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
    struct Recorded {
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
    struct Converged {
        // What the assembly reads.
        bool settling = false;
        double dt = 0;
        bool probe = false;
        QMap<QString, double> inputs, pullups;
        QMap<QString, bool> ohmmeters;
        std::vector<double> guess;
        std::size_t guessHash = 0; // vectorHash(guess)
        std::vector<double> sources; // per branch: voltage, series resistance, limit
        std::vector<int> sourceNodes;
        std::vector<std::pair<bool, double>> held; // per capacitor or inductor, in part order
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
    // What steps 3 and 9 made of a set of pin-record slots (every bit, the
    // unrecorded ones marked) while nothing was recorded by name: the pin
    // currents, the current of each document wire and per part the largest
    // of its strips. The latest used first.
    struct SlotResults {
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
    // What steps 1 to 5 and the forest of step 9 (see SolveRun::results)
    // made of a solved vector, the pin-record slots it came with, the
    // sources' slots and the inputs, while nothing was recorded by name:
    // the slots after the sources' and driven pins' currents, the driven
    // pins over 40 mA, the pin currents, the voltages and the forest's
    // currents. The one found last is tried first; the oldest made is
    // replaced. The pin currents are held only while entries come back (a
    // held map is never refilled in place); the voltages are known as the
    // spare of voltageKeys that holds them.
    struct PinResults {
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
    struct Lent {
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
    struct CheckedMaps {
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
    struct GuessMade {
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

namespace {

int rootIn(const std::vector<int> &parent, int i)
{
    while (parent[size_t(i)] != i)
        i = parent[size_t(i)];
    return i;
}

// The roots, ascending and once each, of the contacts named by input or
// pull-up keys that no part's pin puts to use.
std::vector<int> keyOnlyRoots(const QHash<QString, int> &contacts, const std::vector<int> &parent,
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

QSet<QString> failedKeys(const QMap<QString, CircuitModelState> &states)
{
    QSet<QString> out;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        if (isFailedState(*it))
            out.insert(it.key());
    }
    return out;
}

// As map.keys() == keys, without making the list.
bool keysAre(const QMap<QString, double> &map, const QList<QString> &keys)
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
bool failedKeysAre(const QMap<QString, CircuitModelState> &states, const QSet<QString> &failed)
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
bool sameDocumentStorage(const CircuitDocument &a, const CircuitDocument &b)
{
    return a.physicalContacts == b.physicalContacts && sharesCharacters(a.board, b.board)
        && a.components.isSharedWith(b.components) && a.wires.isSharedWith(b.wires)
        && a.sources.isSharedWith(b.sources) && a.libraries.isSharedWith(b.libraries);
}

} // namespace

// One call of solve: the working tables of preparation, the assembly, the
// Newton iteration and the result pass.
struct SolveRun {
    SolveRun(CircuitSolver &s, const CircuitDocument &d, const QMap<QString, double> &in, double step,
             const QMap<QString, double> &pu)
        : solver(s), document(d), inputs(in), pullups(pu), dt(step), restored(keptTablesHold()),
          tables(restored ? s.m_topology : std::make_shared<CircuitSolver::Topology>()), working(tables->working),
          connections(tables->connections), parts(tables->parts), contacts(tables->contacts),
          contactKeys(tables->contactKeys), parent(tables->parent), rootNode(tables->rootNode), ends(tables->ends),
          wireCount(tables->wireCount), N(tables->N), partUsed(tables->partUsed), keyRoots(tables->keyRoots),
          A(*s.m_system), pinRecord(s.m_pinRecord)
    {
    }

    CircuitSolver &solver;
    const CircuitDocument &document;
    const QMap<QString, double> &inputs;
    const QMap<QString, double> &pullups;
    const double dt;

    CircuitSolution solution;
    // The tables of steps 2 to 9: the solver's kept ones when they still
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
    struct UpdateWrites {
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
    int nodeIndex(const QString &component, const QString &pin) { return nodeOfKey(component + QLatin1Char(':') + pin); }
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
    void currentAt(const PartEntry &part, int a, int c, const QString &pa, const QString &pb, double i,
                   int placeA = -2, int placeB = -2);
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
        const auto sameText = [&key](const KeyPlace &place) {
            return sharesCharacters(place.key, key);
        };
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
    void controlled(const PartEntry &part, const QString &f, const QString &t, const QString &cp,
                    const QString &cm, double g);
    // As controlled, by the pins' places (-1: none, recorded by the name).
    void controlledAt(const PartEntry &part, std::array<int, 4> places, const QString &f, const QString &t,
                      double g);
    void stampBuiltIn(const PartEntry &part);
    void stampLogic(const PartEntry &part, const QString &model);
    bool assemble(const std::vector<double> &at, bool withRecord);
    CircuitModelContext context(PartEntry &part);
    // A part's potentials and stamps by pin handle, as its name callbacks
    // give them; an update's reads potentials only.
    struct PartSink final : CircuitStampSink {
        PartSink(SolveRun &r, PartEntry &p, bool s) : run(r), part(p), stamping(s) {}
        SolveRun &run;
        PartEntry &part;
        const bool stamping;
        bool has(PinHandle pin) const { return pin.valid() && size_t(pin.place) < part.nodes.size(); }
        const QString &name(PinHandle pin) const { return part.definition->pins.at(pin.place).name; }
        double potential(PinHandle pin) const override { return has(pin) ? run.voltage(part.nodes[pin.place]) : 0.0; }
        void conductance(PinHandle a, PinHandle b, double g) override
        {
            if (!stamping || !has(a) || !has(b))
                return;
            if (!std::isfinite(g)) {
                run.solution.message = Localization::tr("Некорректная проводимость модели: ") + part.component->id;
                return;
            }
            run.conductanceAt(part, part.nodes[a.place], part.nodes[b.place], name(a), name(b), g, a.place, b.place);
        }
        void current(PinHandle a, PinHandle b, double i) override
        {
            if (!stamping || !has(a) || !has(b))
                return;
            if (!std::isfinite(i)) {
                run.solution.message = Localization::tr("Некорректный ток модели: ") + part.component->id;
                return;
            }
            run.currentAt(part, part.nodes[a.place], part.nodes[b.place], name(a), name(b), i, a.place, b.place);
        }
        void controlledCurrent(PinHandle f, PinHandle t, PinHandle cp, PinHandle cm, double g) override
        {
            if (!stamping || !has(f) || !has(t) || !has(cp) || !has(cm))
                return;
            if (!std::isfinite(g)) {
                run.solution.message = Localization::tr("Некорректный управляемый источник: ") + part.component->id;
                return;
            }
            run.controlledAt(part, {f.place, t.place, cp.place, cm.place}, name(f), name(t), g);
        }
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
    struct GuessFromCommit {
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
    struct Lent {
        explicit Lent(SolveRun &r) : run(r)
        {
            CircuitSolver::Topology::Lent &s = run.store;
            if (&s == &run.tables->lent)
                s.taken = true;
            s.modelStatesBefore.clear();
            for (std::vector<double> *v : {&s.finalB, &s.finalPoint, &s.finalRecord, &s.recordSlots, &s.atResultB,
                                           &s.b, &s.guess, &s.xs})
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
    CircuitSolution results(const std::vector<double> &xs);
    void partResults(PartEntry &part);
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
            const QStringList keys = valueApart ? tables->valueKeys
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

void SolveRun::registerSource(const QString &name, const QString &owner, const QString &plus,
                              const QString &minus, double volts, double resistance, double limit)
{
    const QString ownerId = owner.isEmpty() ? name : owner;
    if (capture) {
        CheckStep step;
        step.source = true;
        step.name = name;
        step.owner = owner;
        step.plus = plus;
        step.minus = minus;
        step.plusNode = nodeIndex(ownerId, plus);
        step.minusNode = nodeIndex(ownerId, minus);
        step.plusContact = recordContact(ownerId, plus);
        step.minusContact = recordContact(ownerId, minus);
        step.volts = volts;
        step.resistance = resistance;
        step.limit = limit;
        capture->push_back(std::move(step));
        return;
    }
    registration.registerSource(name, owner, plus, minus, nodeIndex(ownerId, plus), nodeIndex(ownerId, minus), volts,
                                resistance, limit);
    if (!registration.message.isEmpty()) {
        record(registration.message);
        registration.message.clear();
    }
}

// Steps 2 to 9: what depends only on the document, the failure marks and
// the keys of the inputs and pull-ups.
bool SolveRun::buildTopology(CircuitSolution &early)
{
    // 2. Parts and contacts.
    int contactCount = 0;
    parts.reserve(document.components.size());
    for (const CircuitComponent &c : document.components) {
        const ComponentDefinition *def = componentDefinition(c.type);
        if (!def || !def->available || c.version != def->version) {
            early = fail(Localization::tr("Для компонента «%1» нет модели версии %2: %3")
                             .arg(def ? Localization::translate(def->title) : c.type, QString::number(c.version),
                                  def ? Localization::translate(def->note) : Localization::tr("неизвестный компонент")));
            return false;
        }
        PartEntry part;
        part.component = &c;
        part.definition = def;
        part.parameters = mergedParameters(*def, c);
        for (auto it = part.parameters.begin(); it != part.parameters.end(); ++it) {
            if (it.value().isDouble() && !std::isfinite(it.value().toDouble())) {
                early = fail(Localization::tr("Параметр «%1» детали «%2» должен быть конечным числом.")
                    .arg(it.key(), Localization::translate(def->title)));
                return false;
            }
        }
        contactCount += int(def->pins.size());
        if (contactCount > kContactLimit) {
            early = fail(Localization::tr("Слишком много контактов схемы: предел 20000."));
            return false;
        }
        if (def->model == QLatin1String("breadboard")) {
            for (const char *key : {"rows", "railSplitAt", "rails", "railHoles"}) {
                if (part.parameters.value(QLatin1String(key)) != def->defaults.value(QLatin1String(key))) {
                    early = fail(Localization::tr("Топология макетной платы задаётся её моделью и не может изменяться параметрами."));
                    return false;
                }
            }
        }
        part.failed = solver.isFailed(c.id);
        part.kind = kindOf(def->model);
        part.families = familiesAct(c, *def);
        part.readsTracked = part.families && stampStateTracked(c, *def);
        part.pins = &solver.pinIndex(*def);
        {
            CircuitModelContext rule;
            rule.component = &c;
            rule.definition = def;
            rule.parameters = &part.parameters;
            part.damageable = buildStressRecord(rule, {}, StressOptions{true, nullptr}).damageable;
            part.stressPlan = planStress(rule, def->pins.size() > kPinsCompared ? part.pins : nullptr);
        }
        readStampValues(part);
        part.firstContact = int(contactKeys.size());
        for (const PinDefinition &p : def->pins) {
            const QString key = pinKey({c.id, p.name});
            if (contacts.contains(key)) {
                early = fail(Localization::tr("Повторяется идентификатор компонента: ") + c.id);
                return false;
            }
            const int index = int(contactKeys.size());
            contacts.insert(key, index);
            contactKeys.append(key);
            parent.push_back(index);
            tables->contactPart.push_back(int(parts.size()));
        }
        parts.push_back(std::move(part));
    }
    // 3. Wires.
    for (const CircuitWire &w : document.wires) {
        if (!contacts.contains(pinKey(w.from)) || !contacts.contains(pinKey(w.to))) {
            early = fail(Localization::tr("Провод %1 подключён к отсутствующему выводу.").arg(w.id));
            return false;
        }
    }
    // 5. The working document and its connections.
    working = withoutFailedWires(document, solver.wireStates);
    wireCount = int(working.wires.size());
    connections = circuitConnections(working, true);
    // 6. Nets.
    ends.assign(connections.size(), {-1, -1});
    for (int i = 0; i < int(connections.size()); ++i) {
        const PinConnection &c = connections[i];
        const auto ia = contacts.constFind(pinKey(c.a));
        const auto ib = contacts.constFind(pinKey(c.b));
        if (ia == contacts.constEnd() || ib == contacts.constEnd())
            continue;
        if (i < wireCount || c.a.component != c.b.component || !solver.isFailed(c.a.component)) {
            unite(*ia, *ib);
            ends[i] = {*ia, *ib};
        }
    }
    // 7. The reference.
    int reference = -1;
    const auto firstPin = [&](auto matches, const char *pin) {
        for (const PartEntry &p : parts) {
            if (!matches(p))
                continue;
            const auto it = contacts.constFind(pinKey({p.component->id, s(pin)}));
            return it == contacts.constEnd() ? -1 : *it;
        }
        return -1;
    };
    const auto model = [](const char *name) {
        return [name](const PartEntry &p) { return p.definition->model == QLatin1String(name); };
    };
    reference = firstPin(model("ground"), "gnd");
    if (reference < 0)
        reference = firstPin(model("arduino"), "GND");
    if (reference < 0)
        reference = firstPin(
            [](const PartEntry &p) {
                return isOneOf(p.definition->model, {"voltage-source", "signal-generator", "analog-solar-cell"});
            },
            "n");
    if (reference < 0)
        reference = firstPin(
            [](const PartEntry &p) {
                return p.definition->model.startsWith(QLatin1String("peripheral-microbit"))
                    && flag(p.parameters, "usbPowered", true);
            },
            "GND");
    if (reference < 0)
        reference = firstPin(model("multimeter"), "n");
    if (contacts.isEmpty()) {
        early = CircuitSolution();
        early.ok = true;
        return false;
    }
    if (reference < 0) {
        early = fail(Localization::tr("Добавь землю или источник питания: у схемы нет опорного потенциала."));
        return false;
    }
    // 8, 9. Used nets and node numbers.
    const int count = int(contactKeys.size());
    std::vector<char> used(count, 0);
    for (const PartEntry &p : parts) {
        if (p.definition->model == QLatin1String("breadboard"))
            continue;
        for (int j = 0; j < int(p.definition->pins.size()); ++j)
            used[findRoot(p.firstContact + j)] = 1;
    }
    partUsed = used;
    keyRoots = keyOnlyRoots(contacts, parent, partUsed, inputs, pullups);
    for (const int root : keyRoots)
        used[root] = 1;
    rootNode.assign(count, -2);
    const int referenceRoot = findRoot(reference);
    rootNode[referenceRoot] = -1;
    for (int i = 0; i < count; ++i) {
        const int root = findRoot(i);
        if (rootNode[root] == -2)
            rootNode[root] = used[root] ? N++ : -1;
    }
    for (PartEntry &p : parts) {
        p.nodes.resize(p.definition->pins.size());
        for (int j = 0; j < int(p.nodes.size()); ++j)
            p.nodes[j] = rootNode[findRoot(p.firstContact + j)];
        const auto &names = pinNames(p.kind);
        for (size_t j = 0; j < names.size() && names[j]; ++j)
        {
            p.stampNodes[j] = pinNode(p, *names[j]);
            p.stampPlaces[j] = pinPlace(p, *names[j]);
        }
    }
    findChecks();
    tables->checksFixed = std::all_of(tables->checked.begin(), tables->checked.end(), [](const auto &c) {
        return c.replayed || (!c.message.isEmpty() && !c.registers);
    });
    tables->nonlinear = false;
    tables->supplyFloors.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        const QString &m = parts[size_t(i)].definition->model;
        tables->nonlinear = tables->nonlinear || m.startsWith(QLatin1String("stepper-"))
            || m.startsWith(QLatin1String("analog-mosfet-")) || m.startsWith(QLatin1String("analog-bjt-"))
            || isOneOf(m, {"analog-opamp", "analog-darlington", "analog-optocoupler", "analog-regulator",
                           "peripheral-light-sensor"});
        if (m == QLatin1String("stepper-s2210"))
            tables->supplyFloors.emplace_back(i, 4.5, QStringLiteral("VM"));
        else if (m == QLatin1String("stepper-drv8825"))
            tables->supplyFloors.emplace_back(i, 8.2, QStringLiteral("VMOT"));
        else if (m == QLatin1String("stepper-a4988"))
            tables->supplyFloors.emplace_back(i, 8.0, QStringLiteral("VMOT"));
    }
    tables->idOrder.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        tables->idOrder[i] = int(i);
    std::stable_sort(tables->idOrder.begin(), tables->idOrder.end(),
                     [&](int a, int b) { return parts[size_t(a)].component->id < parts[size_t(b)].component->id; });
    tables->recordOrder.clear();
    for (const int index : tables->idOrder) {
        PartEntry &p = parts[size_t(index)];
        const QList<PinDefinition> &pins = p.definition->pins;
        p.namedPlaces.resize(size_t(pins.size()));
        for (size_t j = 0; j < p.namedPlaces.size(); ++j)
            p.namedPlaces[j] = int(j);
        std::stable_sort(p.namedPlaces.begin(), p.namedPlaces.end(),
                         [&](int a, int b) { return pins.at(a).name < pins.at(b).name; });
        for (const int place : p.namedPlaces)
            tables->recordOrder.push_back(p.firstContact + place);
    }
    tables->heldParts.clear();
    tables->modelParts.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        const PartEntry &p = parts[size_t(i)];
        if (p.kind == Kind::Capacitor || p.kind == Kind::Inductor)
            tables->heldParts.push_back(i);
        if (p.families && !p.failed)
            tables->modelParts.push_back(i);
    }
    tables->ohmmeterParts.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        if (parts[i].kind == Kind::Multimeter
            && text(parts[i].parameters, "mode", "voltage") == QLatin1String("resistance"))
            tables->ohmmeterParts.append(i);
    }
    return true;
}

bool SolveRun::keptTablesHold() const
{
    CircuitSolver::Topology *t = solver.m_topology.get();
    if (!t || !(sameDocumentStorage(t->document, document) || t->document == document)
        || !failedKeysAre(solver.componentStates, t->failedParts) || !failedKeysAre(solver.wireStates, t->failedWires))
        return false;
    // The maps that matched last first.
    for (int j = 0; j < CircuitSolver::Topology::kKeyedMaps; ++j) {
        const int at = (t->keyedLast + j) % CircuitSolver::Topology::kKeyedMaps;
        const CircuitSolver::Topology::KeyedMaps &k = t->keyedMaps[size_t(at)];
        if (k.used && inputs.isSharedWith(k.inputs) && pullups.isSharedWith(k.pullups)) {
            t->keyedLast = at;
            return true;
        }
    }
    const auto keyed = [&] {
        t->keyedLast = t->nextKeyedMap;
        CircuitSolver::Topology::KeyedMaps &k = t->keyedMaps[size_t(t->nextKeyedMap)];
        t->nextKeyedMap = (t->nextKeyedMap + 1) % CircuitSolver::Topology::kKeyedMaps;
        k = {true, inputs, pullups};
        return true;
    };
    if (keysAre(inputs, t->inputKeys) && keysAre(pullups, t->pullupKeys))
        return keyed();
    for (int k = 0; k < t->keySetsUsed; ++k) {
        const auto &[in, pu] = t->keySets[size_t(k)];
        if (keysAre(inputs, in) && keysAre(pullups, pu))
            return keyed();
    }
    if (keyOnlyRoots(t->contacts, t->parent, t->partUsed, inputs, pullups) != t->keyRoots)
        return false;
    t->keySets[size_t(t->nextKeySet)] = {inputs.keys(), pullups.keys()};
    t->nextKeySet = (t->nextKeySet + 1) % CircuitSolver::Topology::kKeySets;
    t->keySetsUsed = std::max(t->keySetsUsed, t->nextKeySet == 0 ? CircuitSolver::Topology::kKeySets : t->nextKeySet);
    return keyed();
}

void SolveRun::storeTopology()
{
    CircuitSolver::Topology &t = *tables;
    t.document = document;
    t.failedParts = failedKeys(solver.componentStates);
    t.failedWires = failedKeys(solver.wireStates);
    t.inputKeys = inputs.keys();
    t.pullupKeys = pullups.keys();
    solver.m_topology = tables;
}

bool SolveRun::prepare(CircuitSolution &early)
{
    // 1. The step.
    if (!std::isfinite(dt) || dt < 0) {
        early = fail(Localization::tr("Некорректный шаг расчёта схемы."));
        return false;
    }
    if (!restored) {
        A.forget();
        if (!buildTopology(early))
            return false;
        storeTopology();
    }
    for (PartEntry &p : parts) {
        p.state = nullptr;
        p.record = nullptr;
    }
    // 4. Ohmmeters (found with the tables: they read only the parameters).
    if (!tables->ohmmeterParts.isEmpty())
        presolveOhmmeters(tables->ohmmeterParts);
    // 10. Part checks and sources.
    registration.dt = dt;
    registration.settling = solver.settling;
    checkParts();
    // 11. Inputs and pull-ups.
    // An empty map has nothing to check (and shares with an empty slot).
    const auto checkPins = [&](auto &checked, KeyPlaces &places, const QMap<QString, double> &pins, const char *reason) {
        if (checked.hold(pins))
            return;
        bool sound = true;
        size_t j = 0;
        for (auto it = pins.begin(); it != pins.end(); ++it) {
            if (keyPlace(places, j++, it.key()).node == -2 || !std::isfinite(it.value())) {
                record(Localization::tr(reason) + it.key());
                sound = false;
            }
        }
        if (sound)
            checked.add(pins);
    };
    checkPins(tables->checkedInputs, tables->inputPlaces, inputs, "Недопустимый контакт внешнего сигнала: ");
    checkPins(tables->checkedPullups, tables->pullupPlaces, pullups, "Недопустимый контакт подтяжки: ");
    // 12, 13.
    if (!recorded.isEmpty()) {
        early = fail(recorded);
        return false;
    }
    U = N + int(registration.sources.size());
    if (U > kUnknownLimit) {
        early = fail(Localization::tr("Схема превышает ограничение текущего решателя: 1200 узлов."));
        return false;
    }
    return true;
}

namespace {

// Calls found(part, entry) for each part whose id has an entry in map, in one
// pass over both in id order. A key made from an id shares its characters,
// which settles most steps without a comparison.
template <typename Value, typename Found>
void findById(QMap<QString, Value> &map, const std::vector<int> &idOrder, std::vector<PartEntry> &parts,
              Found found)
{
    if (map.isEmpty())
        return;
    auto it = map.begin();
    const auto end = map.end();
    for (const int index : idOrder) {
        PartEntry &part = parts[size_t(index)];
        const QString &id = part.component->id;
        if (!sharesCharacters(it.key(), id)) {
            while (it != end && it.key() < id)
                ++it;
            if (it == end)
                return;
            if (it.key() != id)
                continue;
        }
        // Ids are distinct: the next part's id comes after this key.
        found(part, it.value());
        if (++it == end)
            return;
    }
}

} // namespace

// Each part's entry in componentStates where it has one; the others are
// made on first use as before.
void SolveRun::findStates()
{
    findById(solver.componentStates, tables->idOrder, parts,
             [](PartEntry &part, CircuitModelState &state) { part.state = &state; });
}

// Each part's entry in the pin record where it has one, else none.
void SolveRun::findRecords()
{
    for (PartEntry &part : parts)
        part.record = nullptr;
    findById(pinRecord, tables->idOrder, parts,
             [](PartEntry &part, QMap<QString, double> &pins) { part.record = &pins; });
}

void SolveRun::presolveOhmmeters(const QList<int> &meters)
{
    // On a copy with the meters as voltmeters, in a fresh solver that knows
    // only what has burnt out: failed parts and wires stay out there too.
    CircuitDocument copy = document;
    for (int i : meters) {
        if (CircuitComponent *c = copy.mutableComponent(parts[i].component->id))
            c->parameters.insert(QStringLiteral("mode"), QStringLiteral("voltage"));
    }
    CircuitSolver fresh;
    for (auto it = solver.componentStates.constBegin(); it != solver.componentStates.constEnd(); ++it) {
        if (isFailedState(*it))
            fresh.componentStates[it.key()].values.insert(kDamageFailedKey, 1);
    }
    for (auto it = solver.wireStates.constBegin(); it != solver.wireStates.constEnd(); ++it) {
        if (isFailedState(*it))
            fresh.wireStates[it.key()].values.insert(kDamageFailedKey, 1);
    }
    const CircuitSolution pre = fresh.solve(copy, inputs, 0, pullups);
    for (int i : meters) {
        const QString id = parts[i].component->id;
        const double v = pre.voltages.value(id + QStringLiteral(":p"), 0.0) - pre.voltages.value(id + QStringLiteral(":n"), 0.0);
        ohmmeterPowered.insert(id, !pre.ok || std::fabs(v) > 0.01);
    }
}

// The parts whose checks read more than their parameters: the solve's
// length, the settle flag, the time, or other parts (sources are registered).
bool checksPerSolve(const PartEntry &p)
{
    const QString &m = p.definition->model;
    return p.kind == Kind::Other
        && (m == QLatin1String("voltage-source") || m == QLatin1String("signal-generator")
            || m == QLatin1String("arduino"));
}

// Boards and voltage sources: their checks read the parameters, the board
// profile, other parts' parameters and failure marks, and nodes.
bool checksReadTables(const PartEntry &p)
{
    const QString &m = p.definition->model;
    return p.kind == Kind::Other && (m == QLatin1String("voltage-source") || m == QLatin1String("arduino"));
}

// Capacitors and inductors check only their parameters; what they register
// depends on the solve's length and the settle flag.
bool registersPerSolve(const PartEntry &p)
{
    return p.kind == Kind::Inductor || p.kind == Kind::Capacitor;
}

void SolveRun::findChecks()
{
    const QString before = recorded;
    tables->checked.clear();
    for (int i = 0; i < int(parts.size()); ++i) {
        PartEntry &part = parts[size_t(i)];
        if (checksReadTables(part)) {
            CircuitSolver::Topology::Check check;
            check.index = i;
            check.replayed = true;
            capture = &check.steps;
            checkPart(part);
            capture = nullptr;
            tables->checked.push_back(std::move(check));
            continue;
        }
        if (checksPerSolve(part)) {
            tables->checked.push_back({i, QString(), false, false, {}});
            continue;
        }
        recorded.clear();
        const bool registers = registersPerSolve(part) && !part.failed;
        parametersOnly = registersPerSolve(part);
        checkPart(part);
        parametersOnly = false;
        if (!recorded.isEmpty() || registers)
            tables->checked.push_back({i, recorded, registers, false, {}});
    }
    recorded = before;
}

void SolveRun::replaySteps(const std::vector<CheckStep> &steps)
{
    for (const CheckStep &step : steps) {
        if (!step.source) {
            record(step.message);
            continue;
        }
        const qsizetype before = registration.sources.size();
        registration.registerSource(step.name, step.owner, step.plus, step.minus, step.plusNode, step.minusNode,
                                    step.volts, step.resistance, step.limit);
        if (registration.sources.size() > before) {
            SourceBranch &made = registration.sources.last();
            made.positiveContact = step.plusContact;
            made.negativeContact = step.minusContact;
        }
        if (!registration.message.isEmpty()) {
            record(registration.message);
            registration.message.clear();
        }
    }
}

void SolveRun::checkParts()
{
    CircuitSolver::Topology::Registered *fixed = nullptr;
    if (tables->checksFixed) {
        fixed = &tables->registered[dt > 0 || solver.settling ? 1 : 0];
        if (fixed->valid) {
            registration.sources = fixed->sources;
            if (!fixed->recorded.isEmpty())
                record(fixed->recorded);
            return;
        }
    }
    for (const auto &[index, message, registers, replayed, steps] : tables->checked) {
        if (replayed) {
            replaySteps(steps);
            continue;
        }
        if (message.isEmpty() && !registers) {
            checkPart(parts[size_t(index)]);
            continue;
        }
        if (!message.isEmpty())
            record(message);
        if (registers)
            registerStored(parts[size_t(index)]);
    }
    if (fixed) {
        fixed->valid = true;
        fixed->sources = registration.sources;
        fixed->recorded = recorded;
    }
}

void SolveRun::registerStored(const PartEntry &p)
{
    const QString &id = p.component->id;
    if (p.kind == Kind::Inductor && dt == 0 && !solver.settling)
        registerSource(id, {}, QStringLiteral("p"), QStringLiteral("n"), 0, 0, 0);
    if (p.kind == Kind::Capacitor && dt == 0 && solver.settling) {
        const auto it = solver.capacitorVoltages.constFind(id);
        const double v = it != solver.capacitorVoltages.constEnd() ? *it : number(p.parameters, "initialVoltage", 0);
        registerSource(id, {}, QStringLiteral("p"), QStringLiteral("n"), v, 0, 0);
    }
}

void SolveRun::checkPart(PartEntry &p)
{
    {
        const QString &m = p.definition->model;
        const QString &id = p.component->id;
        const QJsonObject &par = p.parameters;
        const Kind kind = p.kind;
        if ((kind == Kind::Resistor || kind == Kind::Potentiometer)
            && !isPositiveParameter(par, "resistance", true, 1000))
            record(Localization::tr("Сопротивление должно быть положительным: ") + id);
        if (kind == Kind::Resistor && par.contains(QLatin1String("powerRating"))
            && !isPositiveParameter(par, "powerRating", true, 5))
            record(Localization::tr("Допустимая мощность резистора должна быть положительной: ") + id);
        if (kind == Kind::Capacitor && !isPositiveParameter(par, "capacitance", true, 1e-6))
            record(Localization::tr("Ёмкость должна быть положительной: ") + id);
        if (kind == Kind::Inductor && !isPositiveParameter(par, "inductance", true, 0.001))
            record(Localization::tr("Индуктивность должна быть положительной: ") + id);
        if (p.failed || parametersOnly)
            return;
        registerStored(p);
        if ((kind == Kind::Led || kind == Kind::Diode || kind == Kind::Zener)
            && (!isPositiveParameter(par, "forwardVoltage", false, kind == Kind::Led ? 2.0 : 0.7)
                || !isPositiveParameter(par, "onResistance", true, 10)))
            record(Localization::tr("Некорректные параметры диода: ") + id);
        if (kind == Kind::Zener && !isPositiveParameter(par, "zenerVoltage", true, 5.1))
            record(Localization::tr("Напряжение стабилизации должно быть положительным: ") + id);
        if (kind == Kind::Potentiometer) {
            const double pos = number(par, "position", 0.5);
            if (!std::isfinite(pos) || pos < 0 || pos > 1)
                record(Localization::tr("Положение потенциометра должно быть в диапазоне 0…1."));
        }
        if (kind == Kind::Multimeter && !isOneOf(text(par, "mode", "voltage"), {"voltage", "current", "resistance"}))
            record(Localization::tr("Мультиметр: выбери напряжение, ток или сопротивление."));
        // The checks below are of models without a built-in stamp.
        if (kind != Kind::Other)
            return;
        if (m == QLatin1String("voltage-source")) {
            const double v = number(par, "voltage", 5);
            const bool ownType = p.component->type == QLatin1String("voltage-source");
            const double limit = ownType ? number(par, "currentLimit", 2) : 0;
            if (!std::isfinite(v) || std::fabs(v) > 100000)
                record(Localization::tr("Недопустимое напряжение источника: ") + id);
            else if (ownType && (!isPositiveParameter(par, "currentLimit", true, 2) || limit > 1000))
                record(Localization::tr("Ограничение тока должно быть положительным: ") + id);
            else if (flag(par, "enabled", true))
                registerSource(id, {}, QStringLiteral("p"), QStringLiteral("n"), v, 0, limit);
        }
        if (m == QLatin1String("signal-generator") && flag(par, "enabled", true)) {
            const double f = number(par, "frequency", 1);
            const double a = number(par, "amplitude", 2.5);
            const double o = number(par, "offset", 2.5);
            const double r = number(par, "outputResistance", 50);
            const QString w = text(par, "waveform", "sine");
            if (!isPositiveParameter(par, "frequency", true, 1) || f > 1e8
                || !isPositiveParameter(par, "amplitude", false, 2.5) || a > 100000 || !std::isfinite(o)
                || std::fabs(o) > 100000 || !isPositiveParameter(par, "outputResistance", false, 50)
                || !isOneOf(w, {"sine", "square", "triangle"})) {
                record(Localization::tr("Недопустимые параметры генератора сигналов."));
            } else {
                timeRead = true;
                dtRead = true;
                const double phase = (solver.time + dt) * f;
                const double frac = phase - std::floor(phase);
                double shape = std::sin(2 * M_PI * phase);
                if (w == QLatin1String("square"))
                    shape = frac < 0.5 ? 1 : -1;
                else if (w == QLatin1String("triangle"))
                    shape = 1 - 4 * std::fabs(frac - 0.5);
                registerSource(id, {}, QStringLiteral("p"), QStringLiteral("n"), a * shape + o, r, 0);
            }
        }
        if (m == QLatin1String("arduino") && flag(par, "usbPowered", true)) {
            const QString &board = document.board;
            const QString expected = board == QLatin1String("mega")          ? QStringLiteral("arduino-mega")
                : board.startsWith(QLatin1String("nano")) ? QStringLiteral("arduino-nano")
                                                          : QStringLiteral("arduino-uno");
            if (p.component->type != expected)
                record(Localization::tr("Плата на схеме не совпадает с выбранным профилем Arduino."));
            const int v5 = nodeIndex(id, QStringLiteral("5V"));
            const int gnd = nodeIndex(id, QStringLiteral("GND"));
            bool external = false;
            for (const PartEntry &o : parts) {
                if (o.component->id == id || o.definition->model != QLatin1String("voltage-source")
                    || !flag(o.parameters, "enabled", true) || o.failed)
                    continue;
                const int op = nodeIndex(o.component->id, QStringLiteral("p"));
                const int on = nodeIndex(o.component->id, QStringLiteral("n"));
                external = external || (op == v5 && on == gnd) || (on == v5 && op == gnd);
            }
            if (!external)
                registerSource(id + QStringLiteral("/5V"), id, QStringLiteral("5V"), QStringLiteral("GND"), 5.0, 0, 0);
            registerSource(id + QStringLiteral("/3V3"), id, QStringLiteral("3V3"), QStringLiteral("GND"), 3.3, 0, 0);
        }
    }
}

// ---- Assembly -------------------------------------------------------------

void SolveRun::conductance(const PartEntry &part, const QString &pa, const QString &pb, double g)
{
    conductanceAt(part, pinNode(part, pa), pinNode(part, pb), pa, pb, g);
}

void SolveRun::conductanceAt(const PartEntry &part, int a, int c, const QString &pa, const QString &pb, double g,
                             int placeA, int placeB)
{
    if (a >= 0)
        A.add(a, a, g);
    if (c >= 0)
        A.add(c, c, g);
    if (a >= 0 && c >= 0) {
        A.add(a, c, -g);
        A.add(c, a, -g);
    }
    if (recording) {
        const double i = g * (voltage(a) - voltage(c));
        recordAt(part, pa, placeA) += i;
        recordAt(part, pb, placeB) -= i;
    }
}

void SolveRun::current(const PartEntry &part, const QString &pa, const QString &pb, double i)
{
    currentAt(part, pinNode(part, pa), pinNode(part, pb), pa, pb, i);
}

void SolveRun::currentAt(const PartEntry &part, int a, int c, const QString &pa, const QString &pb, double i,
                         int placeA, int placeB)
{
    if (a >= 0)
        b[a] -= i;
    if (c >= 0)
        b[c] += i;
    if (recording) {
        recordAt(part, pa, placeA) += i;
        recordAt(part, pb, placeB) -= i;
    }
}

void SolveRun::controlled(const PartEntry &part, const QString &f, const QString &t, const QString &cp,
                          const QString &cm, double g)
{
    controlledAt(part, {pinPlace(part, f), pinPlace(part, t), pinPlace(part, cp), pinPlace(part, cm)}, f, t, g);
}

void SolveRun::controlledAt(const PartEntry &part, std::array<int, 4> places, const QString &f, const QString &t,
                            double g)
{
    const auto node = [&](int place) { return place < 0 ? -2 : part.nodes[place]; };
    const int nf = node(places[0]);
    const int nt = node(places[1]);
    const int np = node(places[2]);
    const int nm = node(places[3]);
    const auto add = [&](int r, int c, double v) {
        if (r >= 0 && c >= 0)
            A.add(r, c, v);
    };
    add(nf, np, g);
    add(nf, nm, -g);
    add(nt, np, -g);
    add(nt, nm, g);
    if (recording) {
        const double i = g * (voltage(np) - voltage(nm));
        recordAt(part, f, places[0]) += i;
        recordAt(part, t, places[1]) -= i;
    }
}

void SolveRun::stampLogic(const PartEntry &part, const QString &model)
{
    static const QString vcc = QStringLiteral("VCC"), inA = QStringLiteral("A"), inB = QStringLiteral("B"),
                         out = QStringLiteral("Y");
    const QString &gnd = kGnd;
    const double vs = potential(part, vcc) - potential(part, gnd);
    const bool a = potential(part, inA) - potential(part, gnd) > vs / 2;
    const bool isNot = model == QLatin1String("logic-not");
    const bool bIn = !isNot && potential(part, inB) - potential(part, gnd) > vs / 2;
    bool y = false;
    if (isNot)
        y = !a;
    else if (model == QLatin1String("logic-and"))
        y = a && bIn;
    else if (model == QLatin1String("logic-or"))
        y = a || bIn;
    else if (model == QLatin1String("logic-nand"))
        y = !(a && bIn);
    else if (model == QLatin1String("logic-nor"))
        y = !(a || bIn);
    else if (model == QLatin1String("logic-xor"))
        y = a != bIn;
    if (vs >= 2 && vs <= 6) {
        conductance(part, out, gnd, kDriverConductance);
        current(part, out, gnd, y ? -vs / 25 : 0.0);
    }
}

void SolveRun::stampBuiltIn(const PartEntry &part)
{
    const QJsonObject &par = part.parameters;
    const QString &id = part.component->id;
    const QString &p = kP, &n = kN, &a = kA, &bb = kB;
    const int n0 = part.stampNodes[0];
    const int n1 = part.stampNodes[1];
    switch (part.kind) {
    case Kind::Resistor:
        conductanceAt(part, n0, n1, a, bb, 1 / part.values[0], part.stampPlaces[0], part.stampPlaces[1]);
        break;
    case Kind::Multimeter: {
        const QString mode = text(par, "mode", "voltage");
        if (mode == QLatin1String("resistance") && !ohmmeterPowered.value(id, false)) {
            conductanceAt(part, n0, n1, p, n, 0.001, part.stampPlaces[0], part.stampPlaces[1]);
            currentAt(part, n0, n1, p, n, -0.001, part.stampPlaces[0], part.stampPlaces[1]);
        } else if (mode == QLatin1String("current")) {
            conductanceAt(part, n0, n1, p, n, 100, part.stampPlaces[0], part.stampPlaces[1]);
        } else {
            conductanceAt(part, n0, n1, p, n, 1e-7, part.stampPlaces[0], part.stampPlaces[1]);
        }
        break;
    }
    case Kind::Ammeter:
        conductanceAt(part, n0, n1, p, n, 100, part.stampPlaces[0], part.stampPlaces[1]);
        break;
    case Kind::Oscilloscope:
        conductanceAt(part, n0, n1, p, n, 1e-6, part.stampPlaces[0], part.stampPlaces[1]);
        break;
    case Kind::Switch:
        conductanceAt(part, n0, n1, a, bb, flag(par, "closed", false) ? 20 : 1e-12, part.stampPlaces[0], part.stampPlaces[1]);
        break;
    case Kind::Potentiometer: {
        const double r = part.values[0];
        const double pos = part.values[1];
        const int nw = part.stampNodes[2];
        conductanceAt(part, n0, nw, a, kW, 1 / std::max(r * pos, 0.01), part.stampPlaces[0], part.stampPlaces[2]);
        conductanceAt(part, nw, n1, kW, bb, 1 / std::max((1 - pos) * r, 0.01), part.stampPlaces[2], part.stampPlaces[1]);
        break;
    }
    case Kind::Led:
    case Kind::Diode:
    case Kind::Zener: {
        const double vf = part.values[0];
        const double ron = part.values[1];
        const double vd = voltage(n0) - voltage(n1);
        if (vd > vf) {
            conductanceAt(part, n0, n1, p, n, 1 / ron, part.stampPlaces[0], part.stampPlaces[1]);
            currentAt(part, n0, n1, p, n, -vf / ron, part.stampPlaces[0], part.stampPlaces[1]);
        } else if (part.kind == Kind::Zener && vd < -part.values[2]) {
            conductanceAt(part, n0, n1, p, n, 1 / ron, part.stampPlaces[0], part.stampPlaces[1]);
            currentAt(part, n0, n1, p, n, part.values[2] / ron, part.stampPlaces[0], part.stampPlaces[1]);
        } else {
            conductanceAt(part, n0, n1, p, n, 1e-10, part.stampPlaces[0], part.stampPlaces[1]);
        }
        break;
    }
    case Kind::Capacitor:
        if (dt > 0) {
            dtRead = true;
            const double g = part.values[0] / dt;
            const double v0 = part.heldPresent ? part.held : part.values[1];
            conductanceAt(part, n0, n1, p, n, g, part.stampPlaces[0], part.stampPlaces[1]);
            currentAt(part, n0, n1, p, n, -g * v0, part.stampPlaces[0], part.stampPlaces[1]);
        }
        break;
    case Kind::Inductor: {
        const double i0 = part.heldPresent ? part.held : part.values[1];
        if (dt > 0) {
            dtRead = true;
            conductanceAt(part, n0, n1, p, n, dt / part.values[0], part.stampPlaces[0], part.stampPlaces[1]);
            currentAt(part, n0, n1, p, n, i0, part.stampPlaces[0], part.stampPlaces[1]);
        } else if (solver.settling) {
            currentAt(part, n0, n1, p, n, i0, part.stampPlaces[0], part.stampPlaces[1]);
        }
        break;
    }
    case Kind::Logic:
        stampLogic(part, part.definition->model);
        break;
    case Kind::Other:
        break;
    }
}

CircuitModelContext SolveRun::context(PartEntry &part)
{
    CircuitModelContext c;
    c.component = part.component;
    c.definition = part.definition;
    c.parameters = &part.parameters;
    c.dt = ContextStep(dt, &dtRead, &stepTouched);
    // Comparisons that hold from then on are given back only at a time not
    // earlier than this one (solver time and length included).
    c.time = ContextTime(solver.time + dt, &timeRead, &timeTouched);
    if (!part.state)
        part.state = &solver.componentStates[part.component->id];
    c.state = part.state;
    c.solution = &solution;
    c.document = &document;
    c.slot = &part.slot;
    return c;
}

bool SolveRun::assemble(const std::vector<double> &at, bool withRecord)
{
    x = &at;
    recording = withRecord;
    const int n = U;
    A.begin(n);
    b.assign(n, 0.0);
    for (int i = 0; i < N; ++i)
        A.set(i, i, kLeak);
    for (int k = 0; k < int(registration.sources.size()); ++k) {
        const SourceBranch &src = registration.sources.at(k);
        const int r = N + k;
        const int a = src.positiveNode;
        const int c = src.negativeNode;
        if (a >= 0)
            A.add(a, r, 1);
        if (c >= 0)
            A.add(c, r, -1);
        const double limit = src.currentLimit;
        int mode = 0; // 0 voltage, -1 / +1 current at -L / +L
        if (limit > 0) {
            const double tol = std::max(limit * 1e-8, 1e-12);
            if (a == c && std::fabs(src.voltage) > 1e-12) {
                mode = src.voltage > 0 ? -1 : 1;
            } else {
                const double i = at[r];
                const double vr = voltage(a) - voltage(c) - src.seriesResistance * i;
                if (i < -limit - tol)
                    mode = -1;
                else if (i <= -limit + tol && vr < src.voltage - 1e-8)
                    mode = -1;
                else if (i > limit + tol)
                    mode = 1;
                else if (i >= limit - tol && vr > src.voltage + 1e-8)
                    mode = 1;
            }
        }
        if (mode == 0) {
            if (a >= 0)
                A.add(r, a, 1);
            if (c >= 0)
                A.add(r, c, -1);
            A.set(r, r, -src.seriesResistance);
            b[r] = src.voltage;
        } else {
            A.set(r, r, 1);
            b[r] = mode * limit;
        }
    }
    for (PartEntry &part : parts) {
        if (part.failed)
            continue;
        stampBuiltIn(part);
        if (!part.families) {
            // What context() would leave behind.
            if (!part.state)
                part.state = &solver.componentStates[part.component->id];
            continue;
        }
        CircuitModelContext c = context(part);
        if (tracking && part.readsTracked)
            c.stampReads = &tables->stampReads[size_t(&part - parts.data())];
        c.potential = [this, &part](const QString &pin) { return potential(part, pin); };
        // Two captured pointers each: the callbacks stay in std::function's
        // own storage, with no allocation per part and assembly.
        c.stampConductance = [this, &part](const QString &pa, const QString &pb, double g) {
            if (!std::isfinite(g)) {
                solution.message = Localization::tr("Некорректная проводимость модели: ") + part.component->id;
                return;
            }
            conductance(part, pa, pb, g);
        };
        c.stampCurrent = [this, &part](const QString &pa, const QString &pb, double i) {
            if (!std::isfinite(i)) {
                solution.message = Localization::tr("Некорректный ток модели: ") + part.component->id;
                return;
            }
            current(part, pa, pb, i);
        };
        c.stampControlledCurrent = [this, &part](const QString &f, const QString &t, const QString &cp,
                                                  const QString &cm, double g) {
            if (!std::isfinite(g)) {
                solution.message = Localization::tr("Некорректный управляемый источник: ") + part.component->id;
                return;
            }
            controlled(part, f, t, cp, cm, g);
        };
        PartSink sink(*this, part, true);
        c.sink = &sink;
        stampAnalogModel(c);
        stampDigitalModel(c);
        stampPeripheralModel(c);
        stampStepperModel(c);
        if (!solution.message.isEmpty())
            return false;
    }
    const auto drive = [&](const QMap<QString, double> &map, KeyPlaces &places, double g) {
        size_t j = 0;
        for (auto it = map.begin(); it != map.end(); ++it) {
            const int i = keyPlace(places, j++, it.key()).node;
            if (failedBeforeDamage(it.key()))
                continue;
            if (i < 0)
                continue;
            A.add(i, i, g);
            b[i] += it.value() * g;
        }
    };
    drive(inputs, tables->inputPlaces, kDriverConductance);
    drive(pullups, tables->pullupPlaces, kPullupConductance);
    return solution.message.isEmpty();
}

// ---- Newton ---------------------------------------------------------------

// The first Newton point: the last committed voltages and source currents.
void SolveRun::initialGuess(std::vector<double> &xv)
{
    // The nets' part is made of the last voltages alone: while they are the
    // ones the last point was made from, it is taken as it was.
    CircuitSolver::Topology::GuessMade &made = tables->guessMade;
    if (made.valid && made.guess.size() >= size_t(N) && solver.lastVoltages.isSharedWith(made.voltages)) {
        xv.assign(made.guess.begin(), made.guess.begin() + N);
        xv.resize(size_t(U), 0.0);
        sourceGuess(xv);
        // Only the sources' part can differ.
        const size_t tail = xv.size() - size_t(N);
        if (made.guess.size() != xv.size()
            || (tail > 0 && std::memcmp(made.guess.data() + N, xv.data() + N, tail * sizeof(double)) != 0)) {
            made.guess = xv;
            made.hashed = false;
        }
        return;
    }
    makeGuess(xv);
    made.valid = true;
    made.voltages = solver.lastVoltages;
    made.guess = xv;
    made.hashed = false;
}

void SolveRun::makeGuess(std::vector<double> &xv)
{
    xv.assign(size_t(U), 0.0);
    // Of the contacts of a net, the last one in contact order gives the guess
    // (made where a walk needs it).
    std::vector<int> guessedBy;
    // The last voltages are mostly the map filled from the contact keys:
    // its j-th key is then the contact the fill kept j-th.
    const std::vector<int> &keptContacts = tables->voltageKeys.kept;
    // While they are one of the maps filled from the contact keys, its
    // values in that order, with the place that gives each node's guess
    // found once for these tables.
    const SortedKeys &filled = tables->voltageKeys;
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        if (filled.spare[s].isEmpty() || !solver.lastVoltages.isSharedWith(filled.spare[s])
            || !sameKeys(filled.keys, contactKeys) || filled.spareValues[s].size() != keptContacts.size())
            continue;
        std::vector<int> &from = tables->guessFrom;
        if (tables->guessKept != keptContacts) {
            guessedBy.assign(size_t(N), -1);
            tables->guessKept = keptContacts;
            from.assign(size_t(N), -1);
            for (size_t k = 0; k < keptContacts.size(); ++k) {
                const int c = keptContacts[k];
                const int node = rootNode[findRoot(c)];
                if (node >= 0 && c > guessedBy[node]) {
                    guessedBy[node] = c;
                    from[size_t(node)] = int(k);
                }
            }
        }
        // By pointer: the stores could otherwise be taken to move the vectors.
        const double *values = filled.spareValues[s].data();
        const int *place = from.data();
        double *x = xv.data();
        for (int node = 0; node < N; ++node) {
            if (place[node] >= 0)
                x[node] = values[place[node]];
        }
        sourceGuess(xv);
        return;
    }
    guessedBy.assign(size_t(N), -1);
    size_t j = 0;
    for (auto it = solver.lastVoltages.constBegin(); it != solver.lastVoltages.constEnd(); ++it, ++j) {
        int c = -1;
        if (j < keptContacts.size()) {
            const QString &key = contactKeys.at(keptContacts[j]);
            if (sharesCharacters(key, it.key()))
                c = keptContacts[j];
        }
        if (c < 0) {
            const auto found = contacts.constFind(it.key());
            if (found == contacts.constEnd())
                continue;
            c = *found;
        }
        const int node = rootNode[findRoot(c)];
        if (node >= 0 && c > guessedBy[node]) {
            guessedBy[node] = c;
            xv[node] = it.value();
        }
    }
    sourceGuess(xv);
}

void SolveRun::keepGuessFrom(const void *voltagesBefore, const std::vector<double> &xs)
{
    // Only the commit on these tables gives the last voltages new entries
    // (a settle after a new failure has tables of its own): they are then
    // every contact's net's value, so each node's first guess is its value
    // here. Voltages that kept their entries (or a point made from them
    // already) leave the point as it is.
    const QMap<QString, double> &last = solver.lastVoltages;
    CircuitSolver::Topology::GuessMade &made = tables->guessMade;
    if (solver.m_topology != tables || last.isEmpty() || storageOf(last) == voltagesBefore
        || xs.size() < size_t(N) || (made.valid && made.voltages.isSharedWith(last)))
        return;
    made.valid = true;
    made.voltages = last;
    made.guess.assign(xs.begin(), xs.end());
    made.hashed = false;
}

std::size_t SolveRun::guessHash(const std::vector<double> &guess) const
{
    // The run's own point is the last one made (see initialGuess).
    CircuitSolver::Topology::GuessMade &made = tables->guessMade;
    if (!made.valid || (&guess != &runGuess && !sameVector(made.guess, guess)))
        return vectorHash(guess);
    if (!made.hashed) {
        made.hash = vectorHash(guess);
        made.hashed = true;
    }
    return made.hash;
}

// Each source's last committed current (0 when absent). The commit keys the
// map by the sources' own names, which share their characters: a few
// entries are matched by address before any search.
void SolveRun::sourceGuess(std::vector<double> &xv) const
{
    const QMap<QString, double> &last = solver.lastSourceCurrents;
    const bool few = last.size() <= 8;
    for (int k = 0; k < int(registration.sources.size()); ++k) {
        const QString &name = registration.sources.at(k).name;
        auto it = last.cbegin();
        while (few && it != last.cend()
               && !sharesCharacters(it.key(), name))
            ++it;
        xv[size_t(N + k)] = few && it != last.cend() ? it.value() : last.value(name, 0.0);
    }
}

bool SolveRun::iterate(std::vector<double> &xs, std::vector<double> xv)
{
    solver.m_passes = 0;
    solver.m_unknowns = U;

    const bool nonlinear = tables->nonlinear;
    QMap<int, double> floors;
    for (const auto &[index, floor, pin] : tables->supplyFloors) {
        const PartEntry &p = parts[size_t(index)];
        const int node = pinNode(p, pin);
        for (int k = 0; k < int(registration.sources.size()); ++k) {
            const SourceBranch &src = registration.sources.at(k);
            if (src.positiveNode == node && src.currentLimit > 0)
                floors[k] = floors.contains(k) ? std::min(floors[k], floor) : floor;
        }
    }
    QSet<int> nudged;
    std::vector<double> xn;
    for (int pass = 1;; ++pass) {
        solver.m_passes = pass;
        if (!assemble(xv, false))
            return false;
        if (settleProbe) {
            A.copyAssembly(finalMatrix);
            finalB = b;
            finalPoint = xv;
        }
        if (!A.solve(b, xn)) {
            solution.message = Localization::translate(kMessageSingular);
            return false;
        }
        bool anyNudge = false;
        for (auto it = floors.begin(); it != floors.end(); ++it) {
            const int k = it.key();
            if (nudged.contains(k))
                continue;
            const SourceBranch &src = registration.sources.at(k);
            const int pn = src.positiveNode;
            const int nn = src.negativeNode;
            if (pn < 0 || !(src.voltage > it.value() + 0.1))
                continue;
            const double terminal = xn[pn] - (nn >= 0 ? xn[nn] : 0.0);
            if (!(terminal > src.voltage + 0.05))
                continue;
            const double limit = src.currentLimit;
            const double tol = std::max(1e-8 * limit, 1e-12);
            if (xv[N + k] <= tol - limit) {
                xv[pn] = (nn >= 0 ? xv[nn] : 0.0) + it.value() + 0.3;
                xv[N + k] = -limit;
                nudged.insert(k);
                anyNudge = true;
            }
        }
        if (!anyNudge) {
            double change = 0;
            for (int i = 0; i < U; ++i)
                change = std::max(change, std::fabs(xn[i] - xv[i]));
            if (U == 0 || change < kConvergence) {
                xs = std::move(xn);
                return true;
            }
            if (!nonlinear) {
                xv = xn;
            } else {
                const double r0 = residualNorm(A.dense(), xv, b);
                double alpha = 1;
                std::vector<double> xt(U);
                for (int trial = 0; trial < kDampingTrials; ++trial) {
                    for (int i = 0; i < U; ++i)
                        xt[i] = xv[i] + alpha * (xn[i] - xv[i]);
                    if (!assemble(xt, false))
                        return false;
                    const double r = residualNorm(A.dense(), xt, b);
                    if (r < r0 || r < 1e-12 || alpha < 1e-7)
                        break;
                    alpha /= 2;
                }
                xv = xt;
            }
        }
        if (pass >= kPassLimit) {
            solution.message = Localization::translate(kMessageNoConvergence);
            return false;
        }
    }
}

// ---- Results --------------------------------------------------------------

void SolveRun::flushCurrents()
{
    if (currentValues.empty())
        return;
    std::vector<SortedKeys> &fills = tables->currentFills;
    if (fills.size() <= size_t(currentFlushes))
        fills.resize(size_t(currentFlushes) + 1);
    SortedKeys &fill = fills[size_t(currentFlushes++)];
    const QStringList keys = currentApart ? currentKeys
        : currentMatched == fill.keys.size() ? fill.keys
                                             : fill.keys.first(currentMatched);
    sortedFill(solution.currents, fill, keys, currentValues);
    currentKeys.clear();
    tables->flushedCurrents.swap(currentValues);
    currentValues.clear();
    currentMatched = 0;
    currentApart = false;
    currentKeptSize = -1;
}

void SolveRun::partResults(PartEntry &part)
{
    const QString &m = part.definition->model;
    const QString &id = part.component->id;
    const QJsonObject &par = part.parameters;
    const auto v = [&](const QString &pin) { return potential(part, pin); };
    const Kind kind = part.kind;
    // Which block below by model and mode, told once per set of tables.
    if (part.results == PartEntry::Results::Unknown) {
        using R = PartEntry::Results;
        part.results = R::ByKind;
        if (kind == Kind::Other && m == QLatin1String("voltage-source"))
            part.results = R::VoltageSource;
        else if (kind == Kind::Other && m == QLatin1String("signal-generator"))
            part.results = R::SignalGenerator;
        else if (kind == Kind::Multimeter) {
            const QString mode = text(par, "mode", "voltage");
            part.results = mode == QLatin1String("resistance") ? R::Ohmmeter
                : mode == QLatin1String("current")           ? R::CurrentMeter
                                                             : R::ByKind;
        }
        // No block below for the others, nor for switches and potentiometers.
        if (part.results == R::ByKind
            && (kind == Kind::Other || kind == Kind::Switch || kind == Kind::Potentiometer))
            part.results = R::None;
    }
    const PartEntry::Results block = part.results;
    if (block == PartEntry::Results::None)
        return;
    // The built-in stamps' pins are looked up once per set of tables.
    const double v0 = voltage(part.stampNodes[0]);
    const double v1 = voltage(part.stampNodes[1]);
    if (kind == Kind::Resistor) {
        const double r = part.values[0];
        const double i = (v0 - v1) / r;
        addCurrent(id, i);
        if (part.values[2] != 0) {
            const double rating = part.values[1];
            if (rating < r * i * i)
                solution.warnings.append(
                    Localization::tr("Рассеиваемая мощность резистора %1 превышает %2 Вт.").arg(id, QString::number(rating)));
        }
    } else if (block == PartEntry::Results::VoltageSource) {
        flushCurrents();
        const double i = solution.currents.value(id, 0.0);
        const bool enabled = flag(par, "enabled", true);
        putValue(id + QStringLiteral("/outputVolts"), v(QStringLiteral("p")) - v(QStringLiteral("n")));
        putValue(id + QStringLiteral("/currentAmperes"), std::fabs(i));
        const bool limited = enabled && part.component->type == QLatin1String("voltage-source")
            && std::fabs(i) >= 0.9999999 * number(par, "currentLimit", 2);
        putValue(id + QStringLiteral("/currentLimited"), limited ? 1 : 0);
        putValue(id, enabled ? 1 : 0);
    } else if (block == PartEntry::Results::Ohmmeter) {
        const double vm = v0 - v1;
        const double iext = 0.001 - vm / 1000;
        const bool powered = ohmmeterPowered.value(id, false);
        const bool overrange = iext <= 1e-9 || vm < -1e-6;
        addCurrent(id, powered ? vm / 10000000 : -iext);
        putValue(id + QStringLiteral("/overrange"), overrange || powered ? 1 : 0);
        putValue(id + QStringLiteral("/measurementInvalid"), powered ? 1 : 0);
        putValue(id, overrange || powered ? 0 : std::max(0.0, vm / iext));
        if (powered) {
            const QString t = Localization::tr("Отключи питание схемы для измерения сопротивления");
            holdText(id, t);
            solution.warnings.append(t);
        } else if (overrange) {
            holdText(id, Localization::tr("Обрыв"));
        }
    } else if (kind == Kind::Multimeter || kind == Kind::Ammeter || kind == Kind::Oscilloscope) {
        const bool currentMode = kind == Kind::Ammeter || block == PartEntry::Results::CurrentMeter;
        const double vm = v0 - v1;
        const double rm = currentMode ? 0.01 : kind == Kind::Oscilloscope ? 1000000 : 10000000;
        const double i = vm / rm;
        addCurrent(id, i);
        putValue(id, currentMode ? i : vm);
        if (currentMode && std::fabs(i) > 1)
            solution.warnings.append(Localization::tr("Ток измерителя %1 превышает 1 А.").arg(id));
    } else if (block == PartEntry::Results::SignalGenerator) {
        putValue(id, v(QStringLiteral("p")) - v(QStringLiteral("n")));
    } else if (kind == Kind::Led || kind == Kind::Diode || kind == Kind::Zener) {
        const double vd = v0 - v1;
        const double vf = part.values[0];
        const double ron = part.values[1];
        const double vz = part.values[2];
        double i = vd * 1e-10;
        if (vd > vf)
            i = (vd - vf) / ron;
        else if (kind == Kind::Zener && vd < -vz)
            i = (vz + vd) / ron;
        addCurrent(id, i);
        putValue(id, std::clamp(i / 0.02, 0.0, 1.0));
        if (kind == Kind::Led && i > 0.04)
            solution.warnings.append(Localization::tr("Ток светодиода %1 превышает 40 мА: нужен ограничивающий резистор.").arg(id));
        if ((kind == Kind::Led || kind == Kind::Diode) && vd < -5)
            solution.warnings.append(Localization::tr("Опасное обратное напряжение диода %1.").arg(id));
    } else if (kind == Kind::Capacitor) {
        const double vc = v0 - v1;
        if (dt > 0) {
            dtRead = true;
            const double held = part.heldPresent ? part.held : part.values[1];
            addCurrent(id, part.values[0] * (vc - held) / dt);
            if (!part.heldPresent || !sameBits(part.held, vc)) {
                solver.capacitorVoltages.insert(id, vc);
                changed = true;
            }
        }
    } else if (kind == Kind::Inductor) {
        const double i0 = part.heldPresent ? part.held : part.values[1];
        if (dt > 0) {
            dtRead = true;
            const double i = i0 + (dt / part.values[0]) * (v0 - v1);
            addCurrent(id, i);
            if (!part.heldPresent || !sameBits(part.held, i)) {
                solver.inductorCurrents.insert(id, i);
                changed = true;
            }
        } else if (solver.settling) {
            addCurrent(id, i0);
        }
    } else if (kind == Kind::Logic) {
        const double vs = v(QStringLiteral("VCC")) - v(QStringLiteral("GND"));
        if (vs < 2 || vs > 6)
            solution.warnings.append(Localization::tr("Логический элемент %1: питание вне диапазона модели 2–6 В.").arg(id));
        putValue(id, v(QStringLiteral("Y")) - v(QStringLiteral("GND")) > vs / 2 ? 1 : 0);
    }
}

// Potentials here read the solved vector through the pin tables: the same
// numbers as the solution's voltages, without a key per lookup.
CircuitSolution SolveRun::results(const std::vector<double> &xs)
{
    x = &xs;
    tables->valueKeys.clear();
    tables->valueNumbers.clear();
    valueMatched = 0;
    valueApart = false;
    // Left over by a solve that a model's message ended.
    currentValues.clear();
    const auto nodeVoltage = [&](int node) { return node >= 0 ? xs[node] : 0.0; };
    CircuitSolver::Topology &kept = *tables;
    // A solve from the solved vector, slots and inputs an entry was made
    // from gives back what steps 1 to 5 and the forest made then; one
    // found without all of it, or one made now, takes what they make.
    using PinResults = CircuitSolver::Topology::PinResults;
    const QList<SourceBranch> &branches = registration.sources;
    const auto sourcesAt = [&](const std::vector<int> &places) {
        if (places.size() != size_t(2 * branches.size()))
            return false;
        for (qsizetype k = 0; k < branches.size(); ++k) {
            if (places[size_t(2 * k)] != branches[k].positiveContact
                || places[size_t(2 * k + 1)] != branches[k].negativeContact)
                return false;
        }
        return true;
    };
    PinResults *given = nullptr;
    PinResults *making = nullptr;
    if (pinRecord.isEmpty() && solution.pinCurrents.isEmpty() && solution.voltages.isEmpty() && N > 0
        && xs.size() >= size_t(N)) {
        std::vector<PinResults> &entries = kept.pinResults;
        PinResults *found = nullptr;
        // The one found last goes first.
        for (size_t n = 0; n < entries.size() && !found; ++n) {
            const size_t k = (size_t(kept.lastPinResult) + n) % entries.size();
            PinResults &e = entries[k];
            if (sameVector(e.solved, xs) && sameVector(e.slotsIn, recordSlots) && sourcesAt(e.sourceSlots)
                && sameEntries(e.inputs, inputs)) {
                kept.lastPinResult = int(k);
                found = &e;
            }
        }
        if (found) {
            kept.pinResultMisses = 0;
            if (found->pinsHeld && found->forestHeld)
                given = found;
            else
                making = found;
        } else {
            kept.pinResultMisses = std::min(kept.pinResultMisses + 1, 1 << 20);
            // While none come back the held maps go (their spares are
            // refilled in place again), and new entries are made only now
            // and then.
            if (kept.pinResultMisses == CircuitSolver::Topology::kPinResults + 1) {
                for (PinResults &e : entries) {
                    e.pinsHeld = e.sourcesHeld = false;
                    e.pinCurrents = {};
                    e.sourceCurrents = {};
                }
            }
            const bool make = kept.pinResultMisses <= 2 * CircuitSolver::Topology::kPinResults
                || kept.pinResultMisses % 16 == 0;
            const bool onSlots = std::all_of(branches.begin(), branches.end(), [](const SourceBranch &b) {
                return b.positiveContact >= 0 && b.negativeContact >= 0;
            });
            if (make && onSlots) {
                if (entries.size() < size_t(CircuitSolver::Topology::kPinResults)) {
                    making = &entries.emplace_back();
                } else {
                    making = &entries[size_t(kept.nextPinResult)];
                    kept.nextPinResult = (kept.nextPinResult + 1) % CircuitSolver::Topology::kPinResults;
                }
                kept.lastPinResult = int(making - entries.data());
                making->solved.assign(xs.begin(), xs.end());
                making->slotsIn = recordSlots;
                making->sourceSlots.clear();
                for (const SourceBranch &b : branches) {
                    making->sourceSlots.push_back(b.positiveContact);
                    making->sourceSlots.push_back(b.negativeContact);
                }
                making->inputs = inputs;
                making->pinsHeld = making->forestHeld = making->sourcesHeld = false;
                making->pinCurrents = {};
                making->sourceCurrents = {};
                making->voltageSpare = -1;
            }
        }
    }
    // 1, 2. Source and driven pin currents.
    // The places of the keys whose pins take more than 40 mA (step 7).
    std::vector<size_t> &overloads = tables->overloadedInputs;
    size_t j = 0;
    bool erased = false;
    if (given) {
        recordSlots = given->slotsOut;
        overloads = given->overloads;
    } else {
        const qsizetype recordsBefore = pinRecord.size();
        for (int k = 0; k < int(registration.sources.size()); ++k) {
            const SourceBranch &src = registration.sources.at(k);
            recordAtContact(src.positiveContact, src.componentId, src.positivePin) += xs[N + k];
            recordAtContact(src.negativeContact, src.componentId, src.negativePin) -= xs[N + k];
        }
        overloads.clear();
        for (auto it = inputs.begin(); it != inputs.end(); ++it) {
            const KeyPlace &place = keyPlace(tables->inputPlaces, j++, it.key());
            if (failedBeforeDamage(it.key()))
                continue;
            const double i = (nodeVoltage(place.node) - it.value()) / 25;
            recordAtContact(place.pinContact, place.component, place.pin) += i;
            recordAtContact(place.groundContact, place.component, kGnd) -= i;
            if (std::fabs(i) > 0.04)
                overloads.push_back(j - 1);
        }
        // Entries made here have no part pointing at them yet.
        erased = pinRecord.size() != recordsBefore;
        for (auto c = pinRecord.begin(); c != pinRecord.end();) {
            for (auto pin = c->begin(); pin != c->end();)
                pin = isUnrecorded(*pin) ? c->erase(pin) : std::next(pin);
            if (c->isEmpty()) {
                c = pinRecord.erase(c);
                erased = true;
            } else {
                c = std::next(c);
            }
        }
    }
    // With entries outside the recordSlots, the recordSlots join them in pinRecord.
    const bool flat = pinRecord.isEmpty();
    if (making) {
        if (flat && !erased) {
            making->slotsOut = recordSlots;
            making->overloads = overloads;
        } else {
            // Never found: no solved vector is empty here.
            making->solved.clear();
            making = nullptr;
        }
    }
    if (!flat) {
        for (size_t c = 0; c < recordSlots.size(); ++c) {
            if (isUnrecorded(recordSlots[c]))
                continue;
            const PartEntry &part = parts[size_t(tables->contactPart[c])];
            pinRecord[part.component->id][part.definition->pins.at(int(c) - part.firstContact).name] = recordSlots[c];
            erased = true;
        }
    }
    // Where entries came or went, the parts' records are found again.
    if (erased)
        findRecords();
    // 3, 4, 5.
    // Slots seen lately give back what they gave (steps 3 and 9): the pin
    // currents held with them, and the forest's currents.
    CircuitSolver::Topology::SlotResults *slotsSeen = nullptr;
    const QMap<QString, double> *pinsSeen = nullptr;
    if (!given && flat && solution.pinCurrents.isEmpty()) {
        std::vector<CircuitSolver::Topology::SlotResults> &seen = kept.slotResults;
        for (size_t k = 0; k < seen.size(); ++k) {
            if (sameVector(seen[k].slotValues, recordSlots)) {
                std::rotate(seen.begin(), seen.begin() + qsizetype(k), seen.begin() + qsizetype(k) + 1);
                slotsSeen = &seen.front();
                break;
            }
        }
        kept.slotMisses = slotsSeen ? 0 : std::min(kept.slotMisses + 1, 1 << 20);
        if (slotsSeen && slotsSeen->pinsHeld)
            pinsSeen = &slotsSeen->pinCurrents;
    }
    if (given) {
        solution.pinCurrents = given->pinCurrents;
    } else if (pinsSeen) {
        solution.pinCurrents = *pinsSeen;
    } else if (flat) {
        std::vector<double> &values = kept.recordedValues;
        std::vector<int> &recorded = kept.recordedContacts;
        values.resize(kept.recordOrder.size());
        recorded.resize(kept.recordOrder.size());
        size_t m = 0;
        for (const int c : kept.recordOrder) {
            if (isUnrecorded(recordSlots[size_t(c)]))
                continue;
            recorded[m] = c;
            values[m] = recordSlots[size_t(c)];
            ++m;
        }
        recorded.resize(m);
        values.resize(m);
        CircuitSolver::Topology::Recorded *set = nullptr;
        for (CircuitSolver::Topology::Recorded &r : kept.recordedSets) {
            if (r.contacts == recorded) {
                set = &r;
                break;
            }
        }
        if (!set) {
            if (kept.recordedSets.size() < size_t(CircuitSolver::Topology::kRecordedSets)) {
                set = &kept.recordedSets.emplace_back();
            } else {
                set = &kept.recordedSets[size_t(kept.nextRecorded)];
                kept.nextRecorded = (kept.nextRecorded + 1) % CircuitSolver::Topology::kRecordedSets;
            }
            set->contacts = recorded;
            set->keys.clear();
            for (const int c : recorded)
                set->keys.append(contactKeys.at(c));
        }
        // The forest below reads the slots themselves.
        sortedFill(solution.pinCurrents, kept.pinCurrentKeys, set->keys, values);
        if (slotsSeen) {
            slotsSeen->pinsHeld = true;
            slotsSeen->pinCurrents = solution.pinCurrents;
        }
    } else {
        std::vector<double> values;
        size_t n = 0;
        for (auto c = pinRecord.cbegin(); c != pinRecord.cend(); ++c) {
            for (auto p = c->cbegin(); p != c->cend(); ++p, ++n) {
                // The key of the same place last time, while it names the same pin.
                if (n >= kept.pinKeyParts.size() || !sameKey(kept.pinKeyParts[n].first, c.key())
                    || !sameKey(kept.pinKeyParts[n].second, p.key())) {
                    kept.pinKeyParts.resize(n);
                    kept.builtPinKeys.resize(qsizetype(n));
                    kept.pinKeyParts.emplace_back(c.key(), p.key());
                    kept.builtPinKeys.append(pinKey({c.key(), p.key()}));
                }
                values.push_back(p.value());
            }
        }
        // Resized only when it changes: a shared list would be copied.
        kept.pinKeyParts.resize(n);
        if (kept.builtPinKeys.size() != qsizetype(n))
            kept.builtPinKeys.resize(qsizetype(n));
        sortedFill(solution.pinCurrents, kept.pinCurrentKeys, kept.builtPinKeys, values);
        pinCurrentValues = std::move(values);
    }
    if (making) {
        making->pinsHeld = kept.pinResultMisses <= CircuitSolver::Topology::kPinResults;
        making->pinCurrents = making->pinsHeld ? solution.pinCurrents : QMap<QString, double>();
    }
    {
        // A contact's voltage is its node's: a spare made from these very
        // node voltages holds this map (fewer nodes than contacts to look at).
        SortedKeys &filled = kept.voltageKeys;
        const size_t nodeCount = size_t(N);
        const bool byNodes = nodeCount > 0 && xs.size() >= nodeCount && solution.voltages.isEmpty()
            && sameKeys(contactKeys, filled.keys);
        // The spare an entry noted, while it holds what it held then.
        PinResults *noted = given ? given : making;
        const int at = noted ? noted->voltageSpare : -1;
        const bool spareHeld = byNodes && at >= 0 && filled.spareSerial[at] == noted->voltageSerial
            && !filled.spare[at].isEmpty();
        if (spareHeld)
            filled.lastSpare = at;
        const QMap<QString, double> *seen = spareHeld ? &filled.spare[at]
            : byNodes                                 ? spareMadeFrom(filled, xs.data(), nodeCount)
                                                      : nullptr;
        if (seen) {
            solution.voltages = *seen;
        } else {
            std::vector<double> &values = kept.contactVolts;
            std::vector<int> &nodes = kept.contactNode;
            if (nodes.size() != size_t(contactKeys.size())) {
                nodes.resize(size_t(contactKeys.size()));
                for (int i = 0; i < int(contactKeys.size()); ++i)
                    nodes[size_t(i)] = rootNode[findRoot(i)];
            }
            values.resize(nodes.size());
            for (size_t i = 0; i < nodes.size(); ++i)
                values[i] = nodeVoltage(nodes[i]);
            sortedFill(solution.voltages, filled, contactKeys, values);
            if (nodeCount > 0 && xs.size() >= nodeCount)
                markSpareFrom(filled, solution.voltages, xs.data(), nodeCount);
        }
        if (noted && !spareHeld) {
            const int last = filled.lastSpare;
            const bool handed = filled.spare[last].isSharedWith(solution.voltages) && !solution.voltages.isEmpty();
            noted->voltageSpare = handed ? last : -1;
            noted->voltageSerial = handed ? filled.spareSerial[last] : 0;
        }
    }
    for (int k = 0; k < int(registration.sources.size()); ++k)
        addCurrent(registration.sources.at(k).name, xs[N + k]);

    // 6. Parts and their model updates.
    tables->textsHeld.clear();
    if (settleProbe)
        updateWrites.reserve(parts.size());
    for (PartEntry &part : parts) {
        const QString &id = part.component->id;
        const QString &m = part.definition->model;
        // Failure marks change only in the damage pass below.
        if (part.failed) {
            addCurrent(id, 0);
            putValue(id, 0);
            putValue(id + QStringLiteral(":failed"), 1);
            const CircuitModelState &state = stateOf(part);
            if (isOneOf(m, {"peripheral-dc-motor", "peripheral-gearmotor", "peripheral-encoder-motor",
                            "peripheral-vibration-motor"}))
                putValue(id + QStringLiteral("/shaftAngleDegrees"), state.values.value(QStringLiteral("motor/shaftAngleDegrees"), 0));
            if (m == QLatin1String("stepper-unipolar") || m == QLatin1String("stepper-bipolar")) {
                const double perRevolution =
                    number(part.parameters, "stepsPerRevolution", m == QLatin1String("stepper-unipolar") ? 2048 : 200);
                const double a = state.values.value(QStringLiteral("stepper/motorSteps"), 0) * 360 / perRevolution;
                putValue(id + QStringLiteral("/shaftAngleDegrees"), a - 360 * std::floor(a / 360));
            }
            if (m == QLatin1String("peripheral-micro-servo"))
                putValue(id + QStringLiteral("/servoAngleDegrees"), state.values.value(QStringLiteral("servo/angle"), 90));
            holdText(id + QStringLiteral(":failure"), state.texts.value(kDamageReasonKey));
            continue;
        }
        if (part.results != PartEntry::Results::None)
            partResults(part);
        if (!part.families)
            continue;
        // Models write currents of their own solution only: theirs join the
        // held-back inserts, in order.
        stateOf(part);
        // An update kept with what it read writes and leaves what it did then.
        std::vector<double> &updatePotentials = part.pinVolts;
        if (updatePotentials.size() != part.nodes.size())
            updatePotentials.resize(part.nodes.size());
        for (size_t j = 0; j < part.nodes.size(); ++j)
            updatePotentials[j] = voltage(part.nodes[j]);
        const size_t index = size_t(&part - parts.data());
        // Whether the state is still the one this solve began with.
        const bool beganShared = settleProbe && index < tables->stateSnapshots.size()
            && tables->stateSnapshots[index].shares(*part.state);
        // Without repeats every update runs.
        const bool remembered = solver.m_repeatsEnabled
            && (part.lookingRun < PartEntry::kLookingLimit || ++part.lookingProbe % PartEntry::kLookingProbe == 0);
        // The state the part's last update left, while it holds it: the
        // updates kept from it are the ones that read it.
        const std::ptrdiff_t leftBy =
            remembered && part.leftBy >= 0 && part.left.shares(*part.state) ? part.leftBy : -1;
        std::ptrdiff_t knownAt = -1;
        if (leftBy >= 0) {
            // The one found goes first: board runs repeat a few steps over.
            std::vector<std::size_t> &next = part.updates[size_t(leftBy)].next;
            for (size_t n = 0; n < next.size(); ++n) {
                const PartEntry::KeptUpdate &k = part.updates[next[n]];
                if (sameSmall(k.writes.potentials, updatePotentials) && k.writes.warningsBefore == solution.warnings) {
                    knownAt = std::ptrdiff_t(next[n]);
                    std::rotate(next.begin(), next.begin() + qsizetype(n), next.begin() + qsizetype(n) + 1);
                    break;
                }
            }
        }
        std::size_t hash = 0;
        if (remembered && knownAt < 0) {
            hash = updateInputHash(*part.state, updatePotentials, part.bytesHashes);
            for (auto [at, end] = part.updateAt.equal_range(hash); at != end && knownAt < 0; ++at) {
                const PartEntry::KeptUpdate &k = part.updates[at->second];
                if (sameVector(k.writes.potentials, updatePotentials) && k.writes.warningsBefore == solution.warnings
                    && k.writes.state.same(*part.state))
                    knownAt = std::ptrdiff_t(at->second);
            }
            if (knownAt >= 0 && leftBy >= 0 && part.updates[size_t(leftBy)].next.size() < PartEntry::kKeptNext)
                part.updates[size_t(leftBy)].next.push_back(size_t(knownAt));
        }
        if (knownAt >= 0) {
            const PartEntry::KeptUpdate *known = &part.updates[size_t(knownAt)];
            ++solver.m_keptUpdates;
            part.lookingRun = 0;
            part.updateRecalled = true;
            const PartEntry::KeptRecheck &k = known->writes;
            if (settleProbe) {
                UpdateWrites &w = updateWrites.emplace_back();
                w.part = int(index);
                w.kept = w.from = knownAt;
                w.beganShared = beganShared;
                w.warningsBefore = solution.warnings;
            }
            putValues(k.valueKeys, k.valueNumbers);
            addCurrentKeys(k.currentNames);
            currentValues.insert(currentValues.end(), k.currentNumbers.begin(), k.currentNumbers.end());
            holdTexts(k.texts);
            solution.warnings = k.warningsAfter;
            if (!k.message.isEmpty())
                solution.message = k.message;
            if (!known->stateKept)
                assignState(*part.state, known->after);
            part.left.take(*part.state);
            part.leftBy = knownAt;
        } else {
            // What the update looks at is told apart from what the solve
            // looked at before it.
            const bool looks[] = {dtRead, timeRead, stepTouched, timeTouched};
            dtRead = timeRead = stepTouched = timeTouched = false;
            const bool keep = remembered && part.updates.size() < PartEntry::kKeptUpdates
                && (part.updateRecalled || part.updates.size() < PartEntry::kKeptUnused);
            PartEntry::KeptUpdate made;
            if (keep) {
                made.writes.hash = hash;
                made.writes.state.take(*part.state);
                made.writes.potentials = updatePotentials;
                made.writes.warningsBefore = solution.warnings;
            }
            CircuitModelContext c = context(part);
            c.potential = [this, &part](const QString &pin) { return potential(part, pin); };
            PartSink sink(*this, part, false);
            c.sink = &sink;
            // Models only write the solution (and look at its warnings).
            UpdateWrites w;
            w.part = int(index);
            w.beganShared = beganShared;
            w.warningsBefore = solution.warnings;
            UpdateValues kept(part.updateValues);
            CircuitSolution own;
            own.values = kept.lend();
            own.warnings = solution.warnings;
            c.solution = &own;
            updateModels(c);
            UpdateValues::settle(own.values);
            putValues(own.values);
            for (auto it = own.currents.cbegin(); it != own.currents.cend(); ++it)
                addCurrent(it.key(), it.value());
            holdTexts(own.texts);
            solution.warnings = own.warnings;
            if (!own.message.isEmpty())
                solution.message = own.message;
            const bool looked = dtRead || timeRead || stepTouched || timeTouched;
            part.lookingRun = looked ? part.lookingRun + 1 : 0;
            part.leftBy = -1;
            if (keep && !looked) {
                made.writes.values = ownCopy(own.values);
                made.writes.valueKeys.reserve(made.writes.values.size());
                made.writes.valueNumbers.reserve(size_t(made.writes.values.size()));
                for (auto it = made.writes.values.cbegin(); it != made.writes.values.cend(); ++it) {
                    made.writes.valueKeys.append(it.key());
                    made.writes.valueNumbers.push_back(it.value());
                }
                made.writes.currents = ownCopy(own.currents);
                made.writes.currentNames = made.writes.currents.keys();
                made.writes.currentNumbers.reserve(size_t(made.writes.currents.size()));
                for (auto it = made.writes.currents.cbegin(); it != made.writes.currents.cend(); ++it)
                    made.writes.currentNumbers.push_back(it.value());
                made.writes.texts = ownCopy(own.texts);
                made.writes.warningsAfter = own.warnings;
                made.writes.message = own.message;
                made.stateKept = made.writes.state.same(*part.state);
                if (!made.stateKept)
                    made.after = *part.state;
                part.updates.push_back(std::move(made));
                part.updateAt.emplace(hash, part.updates.size() - 1);
                const std::ptrdiff_t madeAt = std::ptrdiff_t(part.updates.size() - 1);
                if (leftBy >= 0 && part.updates[size_t(leftBy)].next.size() < PartEntry::kKeptNext)
                    part.updates[size_t(leftBy)].next.push_back(size_t(madeAt));
                part.leftBy = madeAt;
                w.from = madeAt;
            }
            part.left.take(*part.state);
            dtRead = dtRead || looks[0];
            timeRead = timeRead || looks[1];
            stepTouched = stepTouched || looks[2];
            timeTouched = timeTouched || looks[3];
            if (settleProbe) {
                w.values = own.values;
                kept.giveBack(std::move(own.values));
                w.currents = std::move(own.currents);
                w.texts = std::move(own.texts);
                w.warningsAfter = std::move(own.warnings);
                w.message = std::move(own.message);
                updateWrites.push_back(std::move(w));
            } else {
                kept.giveBack(std::move(own.values));
            }
        }
        if (!solution.message.isEmpty()) {
            flushCurrents();
            flushValues();
            flushTexts();
            solution.ok = false;
            return std::move(solution);
        }
    }
    flushTexts();
    // 7. Overloaded driven pins; a failed board drives nothing. The key's
    // component as its place in the tables has it; the marks are still those
    // the tables were made for. Contact keys are unique, so the key's
    // voltage is its node's (0 for no contact or no node).
    // With no part failed, the currents step 2 drove are the ones (the
    // same difference, negated).
    if (tables->failedParts.isEmpty()) {
        j = 0;
        size_t next = 0;
        for (auto it = inputs.begin(); it != inputs.end() && next < overloads.size(); ++it, ++j) {
            if (overloads[next] != j)
                continue;
            ++next;
            solution.warnings.append(Localization::tr("Ток вывода %1 превышает 40 мА.").arg(it.key()));
        }
    } else {
        j = 0;
        for (auto it = inputs.begin(); it != inputs.end(); ++it) {
            const KeyPlace &place = keyPlace(tables->inputPlaces, j++, it.key());
            if (solver.isFailed(place.component))
                continue;
            if (std::fabs((it.value() - nodeVoltage(place.node)) / 25) > 0.04)
                solution.warnings.append(Localization::tr("Ток вывода %1 превышает 40 мА.").arg(it.key()));
        }
    }
    // 8. Damage of parts.
    bool newFailure = false;
    if (stepTouched || timeTouched || timeRead || dtRead)
        settleProbe = false;
    // The rules read nothing but the potentials and pin currents: with the
    // solved vector and pin record of such a solve, bit for bit, no part is
    // overstressed. And whether this solve is one to keep so.
    CircuitSolver::Topology &calmTables = *tables;
    bool solveCalm = false;
    if (flat) {
        const auto sameAs = [&](const std::vector<double> &in) {
            return in.size() == xs.size() + recordSlots.size()
                && (xs.empty() || std::memcmp(in.data(), xs.data(), xs.size() * sizeof(double)) == 0)
                && (recordSlots.empty()
                    || std::memcmp(in.data() + xs.size(), recordSlots.data(), recordSlots.size() * sizeof(double)) == 0);
        };
        for (int k = 0; k < calmTables.calmSolvesKept && !solveCalm; ++k) {
            if (sameAs(calmTables.calmSolves[size_t(k)])) {
                solveCalm = true;
                if (k > 0)
                    std::swap(calmTables.calmSolves[0], calmTables.calmSolves[size_t(k)]);
            }
        }
    }
    bool keepCalm = flat && !solveCalm;
    for (PartEntry &part : parts) {
        const QString &id = part.component->id;
        if (part.breadboard < 0)
            part.breadboard = part.definition->model == QLatin1String("breadboard") ? 1 : 0;
        if (part.breadboard)
            continue;
        CircuitModelState &state = stateOf(part);
        // Marks change only here, and the tables are made anew for other
        // marks; a model may write its own state.
        // While the state is still the one its update left, that of a kept
        // update: what that one leaves is known once.
        PartEntry::KeptUpdate *leftKept = part.families && part.leftBy >= 0 && part.left.shares(state)
            ? &part.updates[size_t(part.leftBy)]
            : nullptr;
        bool before = part.failed;
        if (leftKept && leftKept->leftFailed >= 0) {
            before = leftKept->leftFailed != 0;
        } else if (part.families) {
            before = isFailedState(state);
            if (leftKept)
                leftKept->leftFailed = before ? 1 : 0;
        }
        // A probing settle takes the stress a timed solve would.
        const bool probe = settleProbe && !before && part.damageable;
        // The dose takes only overstresses, and none of a failed part or in a
        // solve of no length; a part that cannot take one keeps its state.
        const bool looked = (dt > 0 || probe) && !before && part.damageable;
        keepCalm = keepCalm && (looked || !part.damageable);
        if (!before && !(dt > 0 && part.damageable) && !probe)
            continue;
        StressRecord stress;
        stress.damageable = part.damageable;
        // The values the dose was last found +0 in, while the state holds them still.
        const auto doseAtZero = [&] {
            if (!part.doseZeroIn.isEmpty() && part.doseZeroIn.isSharedWith(state.values))
                return true;
            if (leftKept && leftKept->leftDoseZero >= 0)
                return leftKept->leftDoseZero != 0;
            const bool zero = doseHeldAtZero(state);
            if (leftKept)
                leftKept->leftDoseZero = zero ? 1 : 0;
            if (!zero)
                return false;
            part.doseZeroIn = state.values;
            return true;
        };
        if (looked && solveCalm) {
            if (doseAtZero())
                continue;
        } else if (looked) {
            std::vector<double> &stressPotentials = part.pinVolts;
            // A working part with models took them for its update above.
            if (!part.families || part.failed) {
                if (stressPotentials.size() != part.nodes.size())
                    stressPotentials.resize(part.nodes.size());
                for (size_t j = 0; j < part.nodes.size(); ++j)
                    stressPotentials[j] = voltage(part.nodes[j]);
            }
            const size_t pins = part.nodes.size();
            const double *pinAmps = flat ? recordSlots.data() + part.firstContact : nullptr;
            // Bit for bit; a few pins are compared in place.
            const auto sameBytes = [](const double *a, const double *b, size_t n) {
                if (n > 8)
                    return std::memcmp(a, b, n * sizeof(double)) == 0;
                for (size_t i = 0; i < n; ++i) {
                    if (!sameBits(a[i], b[i]))
                        return false;
                }
                return true;
            };
            // The rules read nothing but these: the same give no overstress
            // again, and a dose held at 0 stays so.
            const auto isCalm = [&](const std::vector<double> &in) {
                return in.size() == 2 * pins && sameBytes(in.data(), stressPotentials.data(), pins)
                    && sameBytes(in.data() + pins, pinAmps, pins);
            };
            int calmAt = -1;
            for (int k = 0; flat && k < part.calmKept && calmAt < 0; ++k) {
                if (isCalm(part.calmInputs[size_t(k)]))
                    calmAt = k;
            }
            // The one found goes first: runs go back and forth between a few levels.
            if (calmAt > 0)
                std::swap(part.calmInputs[0], part.calmInputs[size_t(calmAt)]);
            const bool calm = calmAt >= 0;
            if (calm) {
                if (doseAtZero())
                    continue;
            } else if (flat && part.stressPlan.planned) {
                evaluateStress(part.stressPlan, stressPotentials.data(), recordSlots.data() + part.firstContact,
                               part.namedPlaces, stress);
            } else {
                // The rule reads the part through a context, made only for it.
                const auto buildStress = [&](const QMap<QString, double> &pinCurrents, const StressOptions &options) {
                    CircuitModelContext c = context(part);
                    c.potential = [this, &part](const QString &pin) { return potential(part, pin); };
                    PartSink sink(*this, part, false);
                    c.sink = &sink;
                    return buildStressRecord(c, pinCurrents, options);
                };
                const QHash<QString, int> *names =
                    part.definition->pins.size() > kPinsCompared ? part.pins : nullptr;
                if (flat) {
                    const auto holds = [&](const std::vector<double> &in) {
                        return in.size() == 2 * pins && sameBytes(in.data(), stressPotentials.data(), pins)
                            && sameBytes(in.data() + pins, pinAmps, pins);
                    };
                    int same = -1;
                    for (int k = 0; k < part.stressKept && same < 0; ++k) {
                        if (holds(part.keptStress[size_t(k)].inputs))
                            same = k;
                    }
                    if (same >= 0) {
                        stress = part.keptStress[size_t(same)].record;
                    } else {
                        stress = buildStress({}, StressOptions{true, names, stressPotentials.data(), pinAmps,
                                                               &part.namedPlaces});
                        PartEntry::KeptStress &kept = part.keptStress[size_t(part.nextStress)];
                        part.nextStress = (part.nextStress + 1) % PartEntry::kKeptStress;
                        part.stressKept = std::max(part.stressKept, part.nextStress == 0 ? PartEntry::kKeptStress : part.nextStress);
                        kept.inputs.assign(stressPotentials.begin(), stressPotentials.end());
                        kept.inputs.insert(kept.inputs.end(), pinAmps, pinAmps + pins);
                        kept.record = stress;
                    }
                } else
                    stress = buildStress(part.record ? *part.record : QMap<QString, double>(),
                                         StressOptions{true, names, stressPotentials.data()});
            }
            keepCalm = keepCalm && stress.entries.isEmpty();
            if (flat && !calm && stress.entries.isEmpty()) {
                std::vector<double> &in = part.calmInputs[size_t(part.nextCalm)];
                part.nextCalm = (part.nextCalm + 1) % PartEntry::kCalm;
                part.calmKept = std::max(part.calmKept, part.nextCalm == 0 ? PartEntry::kCalm : part.nextCalm);
                in.assign(stressPotentials.begin(), stressPotentials.end());
                in.insert(in.end(), pinAmps, pinAmps + pins);
                if (doseAtZero())
                    continue;
            }
        }
        if (probe && !doseStaysStill(state, stress))
            settleProbe = false;
        if (before || addDamageDose(state, stress, dt, &changed, &dtRead)) {
            const QString reason = state.texts.value(kDamageReasonKey);
            putValue(id + QStringLiteral(":failed"), 1);
            solution.texts.insert(id + QStringLiteral(":failure"), reason);
            putValue(id, 0);
            solution.warnings.append(
                Localization::tr("%1: %2. Останови и запусти модель после исправления схемы.")
                    .arg(Localization::translate(part.definition->title), reason));
            newFailure = newFailure || !before;
        }
    }
    if (keepCalm) {
        std::vector<double> &in = calmTables.calmSolves[size_t(calmTables.nextCalmSolve)];
        calmTables.nextCalmSolve = (calmTables.nextCalmSolve + 1) % CircuitSolver::Topology::kCalmSolves;
        calmTables.calmSolvesKept = std::max(calmTables.calmSolvesKept,
            calmTables.nextCalmSolve == 0 ? CircuitSolver::Topology::kCalmSolves : calmTables.nextCalmSolve);
        in.assign(xs.begin(), xs.end());
        in.insert(in.end(), recordSlots.begin(), recordSlots.end());
    }
    // 9. Currents through wires and breadboard strips, on a spanning forest.
    const int count = int(contactKeys.size());
    CircuitSolver::Topology &forest = *tables;
    if (!forest.forestBuilt) {
        forest.forestBuilt = true;
        std::vector<std::vector<std::pair<int, int>>> edges(count);
        for (int i = 0; i < int(ends.size()); ++i) {
            const auto [a, c] = ends[i];
            if (a < 0)
                continue;
            edges[a].push_back({c, i});
            edges[c].push_back({a, i});
        }
        std::vector<char> visited(count, 0);
        std::vector<int> &order = forest.forestOrder;
        forest.parentOf.assign(count, -1);
        forest.parentEdge.assign(count, -1);
        for (int start = 0; start < count; ++start) {
            if (visited[start] || edges[start].empty())
                continue;
            const size_t first = order.size();
            forest.treeStarts.push_back(int(first));
            visited[start] = 1;
            order.push_back(start);
            for (size_t q = first; q < order.size(); ++q) {
                const int at = order[q];
                for (const auto &[next, edge] : edges[at]) {
                    if (visited[next])
                        continue;
                    visited[next] = 1;
                    forest.parentOf[next] = at;
                    forest.parentEdge[next] = edge;
                    order.push_back(next);
                }
            }
        }
        // QHash semantics: of working wires with one id the last is read.
        QHash<QString, int> lastWithId;
        for (int i = 0; i < wireCount; ++i)
            lastWithId.insert(working.wires[i].id, i);
        for (const CircuitWire &w : document.wires)
            forest.wireAt.push_back(lastWithId.value(w.id, -1));
        // A breadboard's own joins, by the part of that id in the document.
        QHash<QString, int> boards;
        for (int p = 0; p < int(parts.size()); ++p) {
            if (parts[size_t(p)].definition->model == QLatin1String("breadboard"))
                boards.insert(parts[size_t(p)].component->id, p);
        }
        forest.stripPart.assign(ends.size(), -1);
        for (int i = wireCount; i < int(ends.size()); ++i) {
            const PinConnection &c = connections[i];
            if (c.a.component != c.b.component)
                continue;
            const CircuitComponent *owner = document.component(c.a.component);
            const ComponentDefinition *def = owner ? componentDefinition(owner->type) : nullptr;
            if (def && def->model == QLatin1String("breadboard"))
                forest.stripPart[size_t(i)] = boards.value(owner->id, -1);
        }
    }
    // The currents of the document's wires, and per part of its strips.
    const std::vector<double> *wireAmps = &forest.wireAmps;
    const std::vector<double> *stripAmps = &forest.stripAmps;
    bool wireOverstressed = false;
    if (given) {
        wireAmps = &given->wireAmps;
        stripAmps = &given->stripAmps;
        wireOverstressed = given->overstressed;
    } else if (slotsSeen) {
        wireAmps = &slotsSeen->wireAmps;
        stripAmps = &slotsSeen->stripAmps;
        wireOverstressed = slotsSeen->overstressed;
    } else {
        std::vector<double> &accumulated = kept.accumulated;
        accumulated.assign(size_t(count), 0.0);
        // The pin currents by contact, read from the values the map was filled
        // with (of equal keys the last, as the map keeps): models never write it.
        SortedKeys &pinKeys = kept.pinCurrentKeys;
        if (flat) {
            for (size_t c = 0; c < recordSlots.size(); ++c) {
                if (!isUnrecorded(recordSlots[c]))
                    accumulated[c] = recordSlots[c];
            }
        } else {
            if (pinKeys.contactOf.size() != size_t(pinKeys.keys.size())) {
                pinKeys.contactOf.resize(size_t(pinKeys.keys.size()));
                for (qsizetype k = 0; k < pinKeys.keys.size(); ++k)
                    pinKeys.contactOf[size_t(k)] = contacts.value(pinKeys.keys.at(k), -1);
            }
            for (const int k : pinKeys.kept) {
                const int c = pinKeys.contactOf[size_t(k)];
                if (c >= 0)
                    accumulated[size_t(c)] = pinCurrentValues[size_t(k)];
            }
        }
        std::vector<double> &edgeCurrent = kept.edgeCurrent;
        edgeCurrent.assign(ends.size(), 0.0);
        for (size_t t = 0; t < forest.treeStarts.size(); ++t) {
            const size_t first = size_t(forest.treeStarts[t]);
            const size_t last = t + 1 < forest.treeStarts.size() ? size_t(forest.treeStarts[t + 1]) : forest.forestOrder.size();
            for (size_t q = last; q-- > first + 1;) {
                const int at = forest.forestOrder[q];
                edgeCurrent[forest.parentEdge[at]] = std::fabs(accumulated[at]);
                accumulated[forest.parentOf[at]] += accumulated[at];
            }
        }
        std::vector<double> &wireCurrents = forest.wireAmps;
        wireCurrents.resize(size_t(document.wires.size()));
        for (size_t i = 0; i < wireCurrents.size(); ++i) {
            const int at = forest.wireAt[i];
            wireCurrents[i] = at >= 0 ? edgeCurrent[size_t(at)] : 0.0;
            wireOverstressed = wireOverstressed || 2 * wireCurrents[i] > 1;
        }
        // Per part, the largest current of its strips.
        std::vector<double> &stripCurrent = forest.stripAmps;
        stripCurrent.assign(parts.size(), 0.0);
        for (int i = wireCount; i < int(ends.size()); ++i) {
            const int board = forest.stripPart[size_t(i)];
            if (edgeCurrent[i] == 0 || board < 0)
                continue;
            stripCurrent[size_t(board)] = std::max(stripCurrent[size_t(board)], edgeCurrent[i]);
        }
        if (flat) {
            std::vector<CircuitSolver::Topology::SlotResults> &seen = kept.slotResults;
            if (seen.size() < size_t(CircuitSolver::Topology::kSlotResults))
                seen.emplace_back();
            std::rotate(seen.begin(), seen.end() - 1, seen.end());
            CircuitSolver::Topology::SlotResults &made = seen.front();
            made.slotValues = recordSlots;
            made.pinsHeld = kept.slotMisses <= CircuitSolver::Topology::kSlotResults;
            made.pinCurrents = made.pinsHeld ? solution.pinCurrents : QMap<QString, double>();
            made.wireAmps = wireCurrents;
            made.stripAmps = stripCurrent;
            made.overstressed = wireOverstressed;
        }
    }
    if (making) {
        making->wireAmps = *wireAmps;
        making->stripAmps = *stripAmps;
        making->overstressed = wireOverstressed;
        making->forestHeld = true;
    }
    const auto wireCurrent = [wireAmps](qsizetype documentWire) { return (*wireAmps)[size_t(documentWire)]; };
    const std::vector<double> &stripCurrent = *stripAmps;
    // 10. Breadboard heating.
    for (PartEntry &part : parts) {
        // Told in the damage pass for every part.
        if (part.breadboard < 0)
            part.breadboard = part.definition->model == QLatin1String("breadboard") ? 1 : 0;
        if (!part.breadboard)
            continue;
        CircuitModelState &state = stateOf(part);
        const bool before = isFailedState(state);
        StressRecord stress;
        stress.family = QStringLiteral("contact-strip");
        stress.entries.append(StressEntry{stripCurrent[size_t(&part - parts.data())], 1,
                                          QStringLiteral("Перегрев контактов макетной платы")});
        if (settleProbe && !before && !doseStaysStill(state, stress))
            settleProbe = false;
        if (accumulateDamage(state, stress, dt, &changed, &dtRead) && !before)
            newFailure = true;
    }
    // 11, 12. Wire heating and failed wires.
    static const QString wireFamily = QStringLiteral("jumper-wire");
    static const QString wireReason = Localization::tr("Перегрев провода");
    static const QString wirePrefix = QStringLiteral("wire:");
    CircuitSolver::Topology &keptWires = *tables;
    // The very wires the ids were read from need no new look.
    if (!document.wires.isSharedWith(keptWires.wiresNamed) || keptWires.wireIds.size() != document.wires.size()) {
        for (qsizetype i = 0; i < document.wires.size(); ++i) {
            const CircuitWire &w = document.wires.at(i);
            if (i >= keptWires.wireIds.size() || !sameKey(keptWires.wireIds.at(i), w.id)) {
                keptWires.wireIds.resize(i);
                keptWires.builtWireKeys.resize(i);
                keptWires.wireIds.append(w.id);
                keptWires.builtWireKeys.append(wirePrefix + w.id);
            }
        }
        if (keptWires.wireIds.size() != document.wires.size()) {
            keptWires.wireIds.resize(document.wires.size());
            keptWires.builtWireKeys.resize(document.wires.size());
        }
        keptWires.wiresNamed = document.wires;
    }
    currentValues.insert(currentValues.end(), wireAmps->begin(), wireAmps->end());
    {
        // The wire keys where they were found last time, in the same kept
        // keys: known without a look at each.
        CircuitSolver::Topology::WireKeysFound &found = keptWires.wireKeysFound;
        const QStringList &wireKeys = keptWires.builtWireKeys;
        if (!currentApart)
            lookUpKeptKeys();
        const qsizetype before = currentMatched;
        if (!currentApart && currentKept && currentKept == found.fill.constData() && currentKeptSize == found.fill.size()
            && before == found.at && wireKeys.constData() == found.keys.constData() && wireKeys.size() == found.keys.size()
            && before + wireKeys.size() <= currentKeptSize) {
            currentMatched += wireKeys.size();
        } else {
            addCurrentKeys(wireKeys);
            if (!currentApart && currentKept && currentMatched == before + wireKeys.size()) {
                found.fill = tables->currentFills[size_t(currentFlushes)].keys;
                found.keys = wireKeys;
                found.at = before;
            }
        }
    }
    flushCurrents();
    // Without wire states, only an overstressed wire would get one.
    const bool wiresTaken = !solver.wireStates.isEmpty() || wireOverstressed;
    for (qsizetype i = 0; wiresTaken && i < document.wires.size(); ++i) {
        const CircuitWire &w = document.wires.at(i);
        const double current = wireCurrent(i);
        // A wire with no state and no overstress would only get a dose of
        // 0: leave it without an entry, which reads the same.
        if (solver.wireStates.isEmpty() && !(2 * current > 1))
            continue;
        auto existing = solver.wireStates.find(w.id);
        if (existing == solver.wireStates.end() && !(2 * current > 1))
            continue;
        CircuitModelState &state = existing != solver.wireStates.end() ? *existing : solver.wireStates[w.id];
        const bool before = isFailedState(state);
        StressRecord stress;
        stress.family = wireFamily;
        stress.entries.append(StressEntry{2 * current, 1, wireReason});
        if (settleProbe && !before && !doseStaysStill(state, stress))
            settleProbe = false;
        if (accumulateDamage(state, stress, dt, &changed, &dtRead) && !before)
            newFailure = true;
    }
    for (const CircuitWire &w : document.wires) {
        if (solver.wireStates.isEmpty())
            break;
        const auto it = solver.wireStates.constFind(w.id);
        if (it == solver.wireStates.constEnd() || !isFailedState(*it))
            continue;
        putValue(QStringLiteral("wire:") + w.id + QStringLiteral(":failed"), 1);
        solution.texts.insert(QStringLiteral("wire:") + w.id + QStringLiteral(":failure"), it->texts.value(kDamageReasonKey));
    }
    flushValues();
    // 13, 14. Commit, or answer with a settle without what burnt out.
    if (newFailure) {
        solver.time += dt;
        return solver.settle(document, inputs, pullups);
    }
    // Maps that keep every bit stay as they are: a repeat knows them by that.
    // Sources named in ascending order, as many as the last map holds, are
    // compared with it in place; only other ones are made into a map first.
    const QList<SourceBranch> &sources = registration.sources;
    // The source currents an entry noted with the currents map they were
    // read from, while that map is this solve's (the same spare of the same
    // fill, unchanged since): the same names give the same currents.
    PinResults *noted = given ? given : making;
    const auto namesNoted = [&] {
        if (noted->sourceNames.size() != sources.size())
            return false;
        for (qsizetype k = 0; k < sources.size(); ++k) {
            if (!sameKey(noted->sourceNames.at(k), sources[k].name))
                return false;
        }
        return true;
    };
    const std::vector<SortedKeys> &fills = tables->currentFills;
    const int lastFill = currentFlushes - 1;
    bool sourcesKnown = false;
    if (noted && noted->sourcesHeld && lastFill >= 0 && noted->currentsFill == lastFill
        && size_t(lastFill) < fills.size() && noted->currentsSpare >= 0) {
        const SortedKeys &fill = fills[size_t(lastFill)];
        const int at = noted->currentsSpare;
        sourcesKnown = fill.spareSerial[at] == noted->currentsSerial && !solution.currents.isEmpty()
            && solution.currents.isSharedWith(fill.spare[at]) && namesNoted();
    }
    bool sourcesChanged = true;
    if (sourcesKnown) {
        sourcesChanged = !sameEntries(noted->sourceCurrents, solver.lastSourceCurrents);
        if (sourcesChanged)
            solver.lastSourceCurrents = noted->sourceCurrents;
    } else {
        // The names in ascending order, each once, found again only when they
        // change.
        CircuitSolver::Topology &named = *tables;
        bool sameNames = named.sourceNames.size() == sources.size();
        for (qsizetype k = 0; k < sources.size() && sameNames; ++k)
            sameNames = sameKey(named.sourceNames.at(k), sources[k].name);
        if (!sameNames) {
            named.sourceNames.clear();
            for (const SourceBranch &src : sources)
                named.sourceNames.append(src.name);
            std::vector<int> &order = named.sourceOrder;
            order.resize(size_t(sources.size()));
            for (size_t k = 0; k < order.size(); ++k)
                order[k] = int(k);
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return named.sourceNames.at(a) < named.sourceNames.at(b); });
            order.erase(std::unique(order.begin(), order.end(),
                                    [&](int a, int b) { return named.sourceNames.at(a) == named.sourceNames.at(b); }),
                        order.end());
        }
        // A source's current as the map holds it (0 when absent). The currents
        // filled once into the empty map, from keys that begin with the
        // sources' names: the value kept for its place among them.
        const SortedKeys *filledOnce = currentFlushes == 1 && !tables->currentFills.empty() ? &tables->currentFills.front() : nullptr;
        const std::vector<double> &flushed = tables->flushedCurrents;
        const auto sourceCurrent = [&](qsizetype k) {
            const QString &name = sources[k].name;
            if (filledOnce && k < filledOnce->keys.size() && size_t(k) < filledOnce->lastOf.size()
                && sharesCharacters(filledOnce->keys.at(k), name)) {
                const int at = filledOnce->lastOf[size_t(k)];
                if (at >= 0 && size_t(at) < flushed.size())
                    return flushed[size_t(at)];
            }
            return solution.currents.value(name, 0.0);
        };
        if (named.sourceOrder.size() == size_t(solver.lastSourceCurrents.size())) {
            sourcesChanged = false;
            auto last = solver.lastSourceCurrents.cbegin();
            for (size_t k = 0; k < named.sourceOrder.size() && !sourcesChanged; ++k, ++last) {
                const int at = named.sourceOrder[k];
                sourcesChanged = !sameKey(last.key(), sources[at].name) || !sameBits(last.value(), sourceCurrent(at));
            }
        }
        // The same names as the last map's, in its order, and a map no one
        // else holds: its values are written in place.
        bool sameKeysHeld = sourcesChanged && named.sourceOrder.size() == size_t(solver.lastSourceCurrents.size())
            && solver.lastSourceCurrents.isDetached();
        if (sameKeysHeld) {
            auto last = solver.lastSourceCurrents.cbegin();
            for (size_t k = 0; k < named.sourceOrder.size() && sameKeysHeld; ++k, ++last)
                sameKeysHeld = sameKey(last.key(), sources[named.sourceOrder[k]].name);
        }
        if (sameKeysHeld) {
            auto last = solver.lastSourceCurrents.begin();
            for (size_t k = 0; k < named.sourceOrder.size(); ++k, ++last)
                last.value() = sourceCurrent(named.sourceOrder[k]);
        } else if (sourcesChanged) {
            QMap<QString, double> sourceCurrents;
            for (qsizetype k = 0; k < sources.size(); ++k)
                sourceCurrents.insert(sources[k].name, sourceCurrent(k));
            sourcesChanged = !sameEntries(sourceCurrents, solver.lastSourceCurrents);
            if (sourcesChanged)
                solver.lastSourceCurrents = sourceCurrents;
        }
        if (noted) {
            // The spare the last fill handed out, if this map is one.
            const SortedKeys *fill = lastFill >= 0 && size_t(lastFill) < fills.size() ? &fills[size_t(lastFill)] : nullptr;
            const int at = fill ? fill->lastSpare : -1;
            const bool spare = at >= 0 && !solution.currents.isEmpty() && fill->spare[at].isSharedWith(solution.currents);
            noted->sourcesHeld = spare && noted->pinsHeld;
            noted->currentsFill = spare ? lastFill : -1;
            noted->currentsSpare = spare ? at : -1;
            noted->currentsSerial = spare ? fill->spareSerial[at] : 0;
            noted->sourceCurrents = noted->sourcesHeld ? solver.lastSourceCurrents : QMap<QString, double>();
            noted->sourceNames.clear();
            for (const SourceBranch &src : sources)
                noted->sourceNames.append(src.name);
        }
    }
    // Without repeats nothing is kept, and nothing needs comparing.
    bool stateChanged = changed || !solver.m_repeatsEnabled || timeRead
        || solver.componentStates.size() != statesBefore || solver.wireStates.size() != wiresBefore;
    for (const auto &[index, before] : modelStatesBefore)
        stateChanged = stateChanged || sourcesChanged || !before->same(*parts[size_t(index)].state);
    changed = stateChanged || sourcesChanged;
    changed = changed || !sameEntries(solution.voltages, solver.lastVoltages);
    // Always the newest map: an older one kept here would stay shared, and
    // the next solve could not refill it in place.
    solver.lastVoltages = solution.voltages;
    solver.lastInputs = inputs;
    solver.lastPullups = pullups;
    solver.time += dt;
    solution.ok = true;
    steady = !changed;
    servesTimed = settleProbe && settleServesTimed(xs);
    return std::move(solution);
}

void SolveRun::flushTexts()
{
    CircuitSolver::Topology &kept = *tables;
    std::vector<std::pair<QString, QString>> &held = kept.textsHeld;
    if (held.empty())
        return;
    std::vector<std::pair<QString, QString>> &made = kept.textsMade;
    const auto sameEntry = [](const std::pair<QString, QString> &a, const std::pair<QString, QString> &b) {
        return sameKey(a.first, b.first) && (sharesCharacters(a.second, b.second) || a.second == b.second);
    };
    // The same inserts into nothing make the same map.
    if (solution.texts.isEmpty() && !kept.textsMerged.isEmpty() && held.size() == made.size()
        && std::equal(held.begin(), held.end(), made.begin(), sameEntry)) {
        solution.texts = kept.textsMerged;
        held.clear();
        return;
    }
    const bool fresh = solution.texts.isEmpty();
    for (const auto &[key, value] : held)
        solution.texts.insert(key, value);
    if (fresh) {
        made.swap(held);
        kept.textsMerged = solution.texts;
    }
    held.clear();
}

void SolveRun::updateModels(CircuitModelContext &c)
{
    updateAnalogModel(c);
    updateDigitalModel(c);
    updatePeripheralModel(c);
    updateStepperModel(c);
}

// After a committed settle: whether a timed solve of any length from here
// would find this solution and leave the state as it is. Its first Newton
// pass would start from the committed voltages and assemble the system the
// settle's last pass solved; its update pass would write what the settle's
// did; nothing would look at the length or the time. Each is tried here on
// the state the settle left, which is put back where a model changed it.
bool SolveRun::settleServesTimed(const std::vector<double> &xs)
{
    if (stepTouched || timeTouched || dtRead || timeRead || !pinRecord.isEmpty())
        return false;
    // The same bits are the same bytes.
    const auto sameVector = [](const std::vector<double> &a, const std::vector<double> &c) {
        return a.size() == c.size() && (a.empty() || std::memcmp(a.data(), c.data(), a.size() * sizeof(double)) == 0);
    };
    // The first point, initialGuess's from the voltages just committed.
    // Those are xs's by contact (each key once, every node some contact's
    // net), so every node's guess is its own value; only the sources'
    // currents are looked up.
    std::vector<double> &guess = tables->checkGuess;
    if (xs.size() != size_t(U) || !solver.lastVoltages.isSharedWith(solution.voltages)) {
        initialGuess(guess);
        if (!sameVector(guess, xs))
            return false;
    } else if (U > N) {
        guess.resize(size_t(U));
        sourceGuess(guess);
        if (std::memcmp(guess.data() + N, xs.data() + N, size_t(U - N) * sizeof(double)) != 0)
            return false;
    }
    // A model whose update left its state as it was before the settle would
    // do the same again; the others are run again. Where the update read the
    // state the solve began with and was given back from a kept one (or kept
    // itself) whose left state the part still holds, the state is as before
    // exactly when that kept one left what it read.
    std::vector<char> &rerun = tables->checkRerun;
    rerun.assign(parts.size(), 1);
    size_t writesAt = 0;
    for (const auto &[index, before] : modelStatesBefore) {
        while (writesAt < updateWrites.size() && updateWrites[writesAt].part < index)
            ++writesAt;
        const PartEntry &part = parts[size_t(index)];
        const UpdateWrites *w = writesAt < updateWrites.size() && updateWrites[writesAt].part == index
            ? &updateWrites[writesAt] : nullptr;
        if (w && w->beganShared && w->from >= 0 && part.leftBy == w->from && part.left.shares(*part.state))
            rerun[size_t(index)] = !part.updates[size_t(w->from)].stateKept;
        else
            rerun[size_t(index)] = !before->same(*part.state);
    }
    const bool statesKept = solver.componentStates.size() == statesBefore && solver.wireStates.size() == wiresBefore
        && std::none_of(updateWrites.begin(), updateWrites.end(),
                        [&](const UpdateWrites &w) { return rerun[size_t(w.part)]; });
    // Anything a stamp or update writes goes to a solution of its own here,
    // set apart before the first that may write.
    std::optional<CircuitSolution> settled;
    const auto setApart = [&] {
        if (!settled) {
            settled.emplace();
            std::swap(*settled, solution);
        }
    };
    const auto restore = qScopeGuard([&] {
        if (settled)
            std::swap(*settled, solution);
    });
    // With every state kept and the last pass at its own result, the first
    // timed pass and the final assembly are the settle's own.
    if (!statesKept || !sameVector(finalPoint, xs)) {
        // Stamps that read what they read in the final assembly, at the
        // same point, assemble what it did.
        if (finalKnown && stampInputsHold(&rerun)) {
            if (!finalHeldLast || !sameVector(atResultB, finalB))
                return false;
        } else {
            setApart();
            recordSlots.assign(size_t(contactKeys.size()), kUnrecorded);
            if (!assemble(xs, true) || !A.holdsAssembly(finalMatrix) || !sameVector(b, finalB)
                || !sameVector(recordSlots, finalRecord) || !pinRecord.isEmpty() || !solution.message.isEmpty()
                || !solution.values.isEmpty() || !solution.currents.isEmpty() || !solution.texts.isEmpty()
                || !solution.warnings.isEmpty())
                return false;
            b.clear();
        }
    }
    // The states of the parts whose second update ran, as they were before it.
    std::vector<std::pair<int, CircuitModelState>> left;
    const qsizetype states = solver.componentStates.size();
    bool same = true;
    for (const UpdateWrites &w : updateWrites) {
        if (!rerun[size_t(w.part)])
            continue;
        PartEntry &part = parts[size_t(w.part)];
        // What the settle's update wrote: a kept update's, or its own.
        const PartEntry::KeptRecheck *given = w.kept >= 0 ? &part.updates[size_t(w.kept)].writes : nullptr;
        const QMap<QString, double> &wroteValues = given ? given->values : w.values;
        const QMap<QString, double> &wroteCurrents = given ? given->currents : w.currents;
        const QMap<QString, QString> &wroteTexts = given ? given->texts : w.texts;
        const QStringList &wroteWarnings = given ? given->warningsAfter : w.warningsAfter;
        const QString &wroteMessage = given ? given->message : w.message;
        // The part still holds the state the settle's update left, which
        // a kept update left: its second update, once found, is known. It
        // reads the potentials and warnings that kept one read (the settle's
        // update read them, at the same point).
        PartEntry::KeptUpdate *from = w.from >= 0 && part.leftBy == w.from && part.left.shares(*part.state)
            ? &part.updates[size_t(w.from)]
            : nullptr;
        if (from && from->recheck >= 0) {
            same = !stepTouched && !timeTouched && !dtRead && !timeRead && from->recheckSame;
            if (!same)
                break;
            ++solver.m_keptUpdates;
            continue;
        }
        // A second update kept with what it read writes what it wrote then.
        std::vector<double> &potentials = part.pinVolts;
        if (potentials.size() != part.nodes.size())
            potentials.resize(part.nodes.size());
        for (size_t j = 0; j < part.nodes.size(); ++j)
            potentials[j] = voltage(part.nodes[j]);
        const std::size_t hash = updateInputHash(*part.state, potentials, part.bytesHashes);
        std::ptrdiff_t knownAt = -1;
        for (auto [at, end] = part.recheckAt.equal_range(hash); at != end && knownAt < 0; ++at) {
            const PartEntry::KeptRecheck &k = part.rechecks[at->second];
            if (sameVector(k.potentials, potentials) && k.warningsBefore == w.warningsBefore && k.state.same(*part.state))
                knownAt = std::ptrdiff_t(at->second);
        }
        if (knownAt >= 0) {
            const PartEntry::KeptRecheck *known = &part.rechecks[size_t(knownAt)];
            const bool wroteSame = known->message == wroteMessage && sameEntries(known->values, wroteValues)
                && sameEntries(known->currents, wroteCurrents) && known->texts == wroteTexts
                && known->warningsAfter == wroteWarnings;
            if (from) {
                from->recheck = knownAt;
                from->recheckSame = wroteSame;
            }
            same = !stepTouched && !timeTouched && !dtRead && !timeRead && wroteSame;
            if (!same)
                break;
            ++solver.m_keptUpdates;
            continue;
        }
        setApart();
        left.emplace_back(w.part, *part.state);
        const CircuitModelState &found = left.back().second;
        CircuitModelContext c = context(part);
        c.potential = [this, &part](const QString &pin) { return potential(part, pin); };
        PartSink sink(*this, part, false);
        c.sink = &sink;
        UpdateValues kept(part.recheckValues);
        CircuitSolution own;
        own.values = kept.lend();
        own.warnings = w.warningsBefore;
        c.solution = &own;
        updateModels(c);
        UpdateValues::settle(own.values);
        const auto giveBack = qScopeGuard([&] { kept.giveBack(std::move(own.values)); });
        same = !stepTouched && !timeTouched && !dtRead && !timeRead && own.message == wroteMessage
            && sameEntries(own.values, wroteValues) && sameEntries(own.currents, wroteCurrents)
            && own.texts == wroteTexts && own.warnings == wroteWarnings;
        if (!same)
            break;
        if (part.rechecks.size() < PartEntry::kKeptRechecks && sameState(found, *part.state)) {
            PartEntry::KeptRecheck &k = part.rechecks.emplace_back();
            k.hash = hash;
            k.state.take(*part.state);
            k.potentials = potentials;
            k.warningsBefore = w.warningsBefore;
            k.warningsAfter = own.warnings;
            k.values = ownCopy(own.values);
            k.currents = ownCopy(own.currents);
            k.texts = ownCopy(own.texts);
            k.message = own.message;
            part.recheckAt.emplace(hash, part.rechecks.size() - 1);
            if (from) {
                from->recheck = std::ptrdiff_t(part.rechecks.size() - 1);
                from->recheckSame = true;
            }
        }
    }
    for (const auto &[index, state] : left) {
        CircuitModelState &now = *parts[size_t(index)].state;
        if (!sameState(state, now)) {
            same = false;
            now = state;
        }
    }
    // Looks made here are not the settle's.
    stepTouched = timeTouched = dtRead = timeRead = false;
    return same && solver.componentStates.size() == states;
}

CircuitSolution SolveRun::run()
{
    CircuitSolution early;
    if (!prepare(early))
        return early;
    statesBefore = solver.componentStates.size();
    wiresBefore = solver.wireStates.size();
    // Only a settle over parts that hold nothing between steps, with no
    // supply nudge, may stand for a timed solve.
    settleProbe = solver.m_repeatsEnabled && solver.settling && dt == 0 && tables->supplyFloors.empty()
        && tables->heldParts.empty();
    findStates();
    // Only a part's own results write its held value, after its stamps.
    for (const int index : tables->heldParts) {
        PartEntry &part = parts[size_t(index)];
        const QMap<QString, double> &held =
            part.kind == Kind::Capacitor ? solver.capacitorVoltages : solver.inductorCurrents;
        const auto it = held.constFind(part.component->id);
        part.heldPresent = it != held.constEnd();
        part.held = part.heldPresent ? *it : 0.0;
    }
    if (solver.m_repeatsEnabled && tables->stateSnapshots.size() != parts.size())
        tables->stateSnapshots.resize(parts.size());
    for (size_t m = 0; solver.m_repeatsEnabled && m < tables->modelParts.size(); ++m) {
        const int i = tables->modelParts[m];
        const PartEntry &part = parts[size_t(i)];
        if (part.state) {
            StateSnapshot &snapshot = tables->stateSnapshots[size_t(i)];
            // One still holding the state's storage holds its entries.
            if (!snapshot.shares(*part.state))
                snapshot.take(*part.state);
            modelStatesBefore.emplace_back(i, &snapshot);
        }
    }
    initialGuess(runGuess);
    if (const CircuitSolver::Topology::Converged *kept = converged(runGuess)) {
        // The Newton iteration and the final assembly as they went then;
        // what the assembly leaves besides (the parts' state entries) made here.
        ++solver.m_converged;
        for (PartEntry &part : parts) {
            if (!part.failed)
                stateOf(part);
        }
        solver.m_passes = kept->passes;
        solver.m_unknowns = U;
        // The pin record is empty here (see converged) and prepare left
        // every part without one: nothing to find.
        // The pin record is written again where the settle's check assembles.
        recordSlots = kept->recordSlots;
        // What the rest only reads is the kept entry's own storage, swapped in
        // for the run (the run's lent storage held there meanwhile) and back
        // as it returns. A nested solve of this run has tables of its own: a
        // new failure changed the marks they stand for.
        CircuitSolver::Topology::Converged &entry = tables->converged[size_t(kept - tables->converged.data())];
        // The results may give up the probe; what was swapped goes back.
        const bool probe = settleProbe;
        const auto swapIn = [this, &entry, probe] {
            runResult.swap(entry.xs);
            if (probe) {
                finalMatrix.swap(entry.finalMatrix);
                finalB.swap(entry.finalB);
                finalPoint.swap(entry.finalPoint);
                finalRecord.swap(entry.recordSlots);
                atResultB.swap(entry.atResultB);
            }
        };
        tables->convergedLent = true;
        swapIn();
        const auto giveBack = qScopeGuard([&] {
            swapIn();
            tables->convergedLent = false;
        });
        if (settleProbe) {
            finalKnown = true;
            finalHeldLast = kept->finalHeldLast;
            reused = kept;
        }
        const GuessFromCommit next{*this, runResult, storageOf(solver.lastVoltages)};
        return results(runResult);
    }
    const bool flags[] = {dtRead, timeRead, stepTouched, timeTouched, changed};
    tracking = solver.m_repeatsEnabled && pinRecord.isEmpty();
    if (tracking) {
        tables->stampReads.resize(parts.size());
        for (StampReads &r : tables->stampReads)
            r.clear();
    }
    if (!iterate(runResult, tracking ? runGuess : std::move(runGuess))) {
        solution.ok = false;
        return std::move(solution);
    }
    for (QMap<QString, double> &pins : pinRecord) {
        for (double &v : pins)
            v = kUnrecorded;
    }
    findRecords();
    recordSlots.assign(size_t(contactKeys.size()), kUnrecorded);
    if (!assemble(runResult, true)) {
        solution.ok = false;
        return std::move(solution);
    }
    if (settleProbe) {
        finalRecord = recordSlots;
        finalHeldLast = A.holdsAssembly(finalMatrix);
        atResultB = b;
    }
    b.clear();
    const bool flagsAfter[] = {dtRead, timeRead, stepTouched, timeTouched, changed};
    if (tracking && std::equal(std::begin(flags), std::end(flags), std::begin(flagsAfter)) && !dtRead && !timeRead
        && !stepTouched && !timeTouched)
        finalKnown = keepConverged(std::move(runGuess), runResult) && settleProbe;
    tracking = false;
    const GuessFromCommit next{*this, runResult, storageOf(solver.lastVoltages)};
    return results(runResult);
}

namespace {


bool emptyState(const CircuitModelState &s)
{
    return s.values.isEmpty() && s.texts.isEmpty() && s.bytes.isEmpty();
}

} // namespace

const CircuitSolver::Topology::Converged *SolveRun::converged(const std::vector<double> &guess)
{
    if (!solver.m_repeatsEnabled || !pinRecord.isEmpty() || tables->converged.empty() || tables->convergedLent)
        return nullptr;
    const std::size_t hash = guessHash(guess);
    const std::vector<std::size_t> &hashes = tables->convergedHashes;
    for (size_t at = 0; at < hashes.size(); ++at) {
        if (hashes[at] != hash)
            continue;
        const CircuitSolver::Topology::Converged &e = tables->converged[at];
        if (e.settling != solver.settling || !sameBits(e.dt, dt) || e.probe != settleProbe || !sameVector(e.guess, guess) || !sameEntries(e.inputs, inputs) || !sameEntries(e.pullups, pullups)
            || e.ohmmeters != ohmmeterPowered || e.sourceNodes.size() != 2 * size_t(registration.sources.size()))
            continue;
        bool same = true;
        for (qsizetype k = 0; same && k < registration.sources.size(); ++k) {
            const SourceBranch &src = registration.sources.at(k);
            same = e.sourceNodes[size_t(2 * k)] == src.positiveNode && e.sourceNodes[size_t(2 * k + 1)] == src.negativeNode
                && sameBits(e.sources[size_t(3 * k)], src.voltage)
                && sameBits(e.sources[size_t(3 * k + 1)], src.seriesResistance)
                && sameBits(e.sources[size_t(3 * k + 2)], src.currentLimit);
        }
        size_t h = 0;
        for (const int index : tables->heldParts) {
            if (!same)
                break;
            const PartEntry &part = parts[size_t(index)];
            same = h < e.held.size() && e.held[h].first == part.heldPresent && sameBits(e.held[h].second, part.held);
            ++h;
        }
        for (size_t i = 0; same && i < e.states.size(); ++i) {
            const PartEntry &part = parts[size_t(e.states[i].first)];
            same = part.state ? sameState(*part.state, e.states[i].second) : emptyState(e.states[i].second);
        }
        // Read in place: a conditional of the state and a temporary would copy the state.
        static const CircuitModelState none;
        for (size_t i = 0; same && i < e.reads.size(); ++i) {
            const PartEntry &part = parts[size_t(e.reads[i].first)];
            same = e.reads[i].second.holdIn(part.state ? *part.state : none);
        }
        if (same)
            return &e;
    }
    return nullptr;
}

// After the final assembly of a solve whose stamps looked at neither the
// length nor the time: kept when they wrote nothing and left every state as
// it was.
bool SolveRun::keepConverged(std::vector<double> guess, const std::vector<double> &xs)
{
    if (tables->convergedLent || !pinRecord.isEmpty() || !solution.message.isEmpty() || !solution.warnings.isEmpty()
        || !solution.values.isEmpty() || !solution.currents.isEmpty() || !solution.texts.isEmpty()
        || !solution.pinCurrents.isEmpty() || !solution.voltages.isEmpty())
        return false;
    CircuitSolver::Topology::Converged e;
    for (size_t i = 0, j = 0; i < parts.size(); ++i) {
        const PartEntry &part = parts[i];
        if (!part.families || part.failed)
            continue;
        // The state before the solve (none where it had none).
        while (j < modelStatesBefore.size() && modelStatesBefore[j].first < int(i))
            ++j;
        const bool had = j < modelStatesBefore.size() && modelStatesBefore[j].first == int(i);
        if (!part.state || !(had ? modelStatesBefore[j].second->same(*part.state) : emptyState(*part.state)))
            return false;
        if (part.readsTracked)
            e.reads.emplace_back(int(i), tables->stampReads[i]);
        else
            e.states.emplace_back(int(i), *part.state);
    }
    e.settling = solver.settling;
    e.dt = dt;
    e.probe = settleProbe;
    e.inputs = inputs;
    e.pullups = pullups;
    e.ohmmeters = ohmmeterPowered;
    e.guessHash = guessHash(guess);
    e.guess = std::move(guess);
    for (const SourceBranch &src : std::as_const(registration.sources)) {
        e.sourceNodes.push_back(src.positiveNode);
        e.sourceNodes.push_back(src.negativeNode);
        e.sources.push_back(src.voltage);
        e.sources.push_back(src.seriesResistance);
        e.sources.push_back(src.currentLimit);
    }
    for (const PartEntry &part : parts) {
        if (part.kind == Kind::Capacitor || part.kind == Kind::Inductor)
            e.held.emplace_back(part.heldPresent, part.held);
    }
    e.xs = xs;
    e.recordSlots = recordSlots;
    e.passes = solver.m_passes;
    if (settleProbe) {
        e.finalMatrix = finalMatrix;
        e.finalB = finalB;
        e.finalPoint = finalPoint;
        e.finalHeldLast = finalHeldLast;
        e.atResultB = atResultB;
    }
    std::vector<CircuitSolver::Topology::Converged> &kept = tables->converged;
    std::vector<std::size_t> &hashes = tables->convergedHashes;
    if (kept.size() < size_t(CircuitSolver::Topology::kConverged)) {
        hashes.push_back(e.guessHash);
        kept.push_back(std::move(e));
    } else {
        hashes[size_t(tables->nextConverged)] = e.guessHash;
        kept[size_t(tables->nextConverged)] = std::move(e);
        tables->nextConverged = (tables->nextConverged + 1) % CircuitSolver::Topology::kConverged;
    }
    return true;
}

bool SolveRun::stampInputsHold(const std::vector<char> *changed) const
{
    size_t j = 0, r = 0;
    for (const int index : tables->modelParts) {
        const size_t i = size_t(index);
        const PartEntry &part = parts[i];
        if (!part.state)
            return false;
        if (part.readsTracked) {
            if (reused) {
                while (r < reused->reads.size() && reused->reads[r].first < int(i))
                    ++r;
                if (r == reused->reads.size() || reused->reads[r].first != int(i)
                    || !reused->reads[r].second.holdIn(*part.state))
                    return false;
            } else if (!tables->stampReads[i].holdIn(*part.state)) {
                return false;
            }
            continue;
        }
        while (j < modelStatesBefore.size() && modelStatesBefore[j].first < int(i))
            ++j;
        const bool had = j < modelStatesBefore.size() && modelStatesBefore[j].first == int(i);
        const bool differs = had && changed
            ? (*changed)[i] != 0
            : !(had ? modelStatesBefore[j].second->same(*part.state) : emptyState(*part.state));
        if (differs)
            return false;
    }
    return true;
}

// ---- The solver -----------------------------------------------------------

struct CircuitSolver::BusCache {
    bool valid = false;
    CircuitDocument document;
    QSet<QString> failedParts;
    QSet<QString> failedWires;
    PinAdjacency adjacency;
    QHash<QString, QSet<QString>> nets; // board pin key -> its bus net
    // A part with SDA and SCL on a board's bus nets: its place in the
    // document and what transferI2c hands it.
    struct Device {
        qsizetype index = 0;
        const ComponentDefinition *definition = nullptr;
        QJsonObject parameters;
        mutable ModelSlot slot;
        QStringList pinKeys; // by place in the definition's pins
        // The potentials by handle, read through pinKeys from the last
        // committed voltages; a bus event stamps nothing.
        struct Sink final : CircuitStampSink {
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
    struct Board {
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

CircuitSolver::CircuitSolver()
    : m_i2c{digitalI2cTransfer, peripheralI2cTransfer}, m_bus(std::make_unique<BusCache>()),
      m_system(std::make_unique<SparseSystem>())
{
}

CircuitSolver::~CircuitSolver() = default;

void CircuitSolver::setI2cDeviceHandlers(I2cDeviceHandlers handlers)
{
    m_i2cOwn[0] = !handlers.digital;
    m_i2cOwn[1] = !handlers.peripheral;
    m_i2c.digital = handlers.digital ? std::move(handlers.digital) : I2cDeviceHandlers::Handler(digitalI2cTransfer);
    m_i2c.peripheral =
        handlers.peripheral ? std::move(handlers.peripheral) : I2cDeviceHandlers::Handler(peripheralI2cTransfer);
}

CircuitSolution CircuitSolver::solve(const CircuitDocument &document, const QMap<QString, double> &inputs, double dt,
                                     const QMap<QString, double> &pullups)
{
    // Copies: the caller may hand in the solver's own lastInputs/lastPullups,
    // which the commit replaces.
    ++m_solves;
    Repeat &record = recordFor(dt);
    const bool still = m_repeatsEnabled && heldStill();
    Repeat *answer = nullptr;
    if (still)
        answer = repeatHolds(record, document, inputs, dt, pullups) ? &record
                                                                     : anyStepRecord(document, inputs, dt, pullups);
    if (answer) {
        ++m_repeats;
        lastInputs = answer->given->inputs;
        lastPullups = answer->given->pullups;
        time += dt;
        m_unknowns = answer->unknowns;
        m_passes = answer->passes;
        if (answer->servesTimed)
            holdFromSettle(*answer);
        CircuitSolution out = answer->given->solution;
        out.repeated = true;
        return out;
    }
    if (!still)
        dropRepeats();
    const double timeBefore = time;
    if (servesFromSettle(document, inputs, dt, pullups)) {
        // What the timed solve would have given and kept: the settle's
        // solution after one Newton pass, the state as it was, a steady
        // record of this length that read no length.
        ++m_served;
        ++m_repeats;
        const Repeat &kept = m_fromSettle.solve;
        lastInputs = kept.given->inputs;
        lastPullups = kept.given->pullups;
        time += dt;
        m_unknowns = kept.unknowns;
        m_passes = 1;
        // The record shares what the settle's gives back.
        record = kept;
        record.dt = dt;
        record.settling = false;
        record.time = timeBefore;
        record.reached = timeBefore + dt;
        record.anyStep = true;
        record.servesTimed = false;
        record.passes = 1;
        holdOwnState(m_held);
        CircuitSolution out = kept.given->solution;
        out.repeated = true;
        return out;
    }
    bool keep = false;
    if (m_repeatsEnabled) {
        if (const Transition *t = transitionFor(document, inputs, dt, pullups)) {
            ++m_recalls;
            m_unrecalled = 0;
            const int slot = int(t - m_transitions.data());
            if (t->steady) {
                m_hashedSlot = slot;
                m_hashedAfter = false;
            } else {
                m_hashedSlot = slot;
                m_hashedAfter = true;
            }
            if (!t->steady) {
                // The state it left (a steady one left it as it was). Shared
                // with the record, so the next recall from it knows it at once.
                const Held &after = t->after;
                componentStates = after.componentStates;
                wireStates = after.wireStates;
                capacitorVoltages = after.capacitorVoltages;
                inductorCurrents = after.inductorCurrents;
                lastVoltages = after.lastVoltages;
                lastSourceCurrents = after.lastSourceCurrents;
            }
            const Repeat &kept = t->solve;
            lastInputs = kept.given->inputs;
            lastPullups = kept.given->pullups;
            time += dt;
            m_unknowns = kept.unknowns;
            m_passes = kept.passes;
            // As the solve would have left the settle's record.
            if (kept.servesTimed)
                holdFromSettle(kept);
            else
                dropFromSettle();
            if (!t->steady) {
                dropRepeats();
                return kept.given->solution;
            }
            // What the solve would have kept, of this length and time.
            record = kept;
            record.dt = dt;
            record.time = timeBefore;
            record.reached = timeBefore + dt;
            holdOwnState(m_held);
            return kept.given->solution;
        }
        // A transition's copies make the solve copy the maps it writes:
        // while recalls come they pay for that; past a few kept in vain, only
        // a start that came before is kept.
        const bool timed = !settling && dt > 0 && std::isfinite(dt);
        keep = seenBefore(transitionKey(m_startHash, inputs, pullups, dt, timed)) || m_unrecalled < kUnrecalledLimit;
    }
    // Released first: copies kept here would make the solve copy the maps
    // it writes.
    if (m_held.valid)
        renew(m_held);
    dropFromSettle();
    const QMap<QString, double> in = inputs;
    const QMap<QString, double> pu = pullups;
    const int solvesBefore = m_solves;
    const std::uint64_t startHash = m_startHash;
    Held before;
    if (keep)
        holdOwnState(before);
    SolveRun run(*this, document, in, dt, pu);
    CircuitSolution out = run.run();
    // The failure settle inside it has kept or dropped what it found.
    if (m_solves != solvesBefore)
        return out;
    const bool kept = keep && out.ok && !run.timeRead;
    if (!kept && !run.steady && !run.servesTimed) {
        dropRepeats();
        return out;
    }
    Repeat made{.valid = true,
                .given = std::make_shared<const Given>(Given{document, in, pu, out}),
                .dt = dt,
                .settling = settling,
                .time = timeBefore,
                .reached = timeBefore + dt,
                .anyStep = !settling && dt > 0 && !run.dtRead,
                .servesTimed = run.servesTimed,
                .unknowns = m_unknowns,
                .passes = m_passes};
    // The record made goes, moved, to the last that keeps it.
    if (run.servesTimed) {
        if (kept || run.steady)
            holdFromSettle(made);
        else
            holdFromSettle(std::move(made));
    }
    if (kept)
        keepTransition(made, run.steady, std::move(before),
                       transitionKey(startHash, in, pu, dt, made.anyStep));
    if (!run.steady) {
        dropRepeats();
        return out;
    }
    // The state is bit for bit the one before this solve, which the other
    // kind's record (kept only while the held state was still) also left.
    record = std::move(made);
    holdOwnState(m_held);
    return out;
}

void CircuitSolver::holdOwnState(Held &h) const
{
    // A map still shared needs no new copy (nor the old one given up).
    const auto hold = [](auto &to, const auto &from) {
        if (!to.isSharedWith(from))
            to = from;
    };
    h.valid = true;
    hold(h.componentStates, componentStates);
    hold(h.wireStates, wireStates);
    hold(h.capacitorVoltages, capacitorVoltages);
    hold(h.inductorCurrents, inductorCurrents);
    hold(h.lastVoltages, lastVoltages);
    hold(h.lastSourceCurrents, lastSourceCurrents);
}

template<typename Record>
void CircuitSolver::holdFromSettle(Record &&solve)
{
    m_fromSettle.valid = true;
    m_fromSettle.solve = std::forward<Record>(solve);
    holdOwnState(m_fromSettle.after);
}

template<typename Record>
void CircuitSolver::renew(Record &record)
{
    // As record = Record(), without a temporary to move through.
    std::destroy_at(&record);
    std::construct_at(&record);
}

namespace {

bool sameStates(const QMap<QString, CircuitModelState> &a, const QMap<QString, CircuitModelState> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (!sameKey(i.key(), j.key()) || !sameState(i.value(), j.value()))
            return false;
    }
    return true;
}

// As sameStates: -1 when the same, else the place of the first entry that
// differs (the size when the sizes differ).
qsizetype firstDifference(const QMap<QString, CircuitModelState> &a, const QMap<QString, CircuitModelState> &b)
{
    if (a.isSharedWith(b))
        return -1;
    if (a.size() != b.size())
        return a.size();
    qsizetype at = 0;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j, ++at) {
        if (!sameKey(i.key(), j.key()) || !sameState(i.value(), j.value()))
            return at;
    }
    return -1;
}

// Whether the maps differ at that place (or in size).
bool differsAt(const QMap<QString, CircuitModelState> &a, const QMap<QString, CircuitModelState> &b, qsizetype at)
{
    if (a.isSharedWith(b))
        return false;
    if (a.size() != b.size())
        return true;
    if (at >= a.size())
        return false;
    auto i = std::next(a.cbegin(), at);
    auto j = std::next(b.cbegin(), at);
    return !sameKey(i.key(), j.key()) || !sameState(i.value(), j.value());
}

// Where a state differed from the solver's besides a model state's place.
enum StateDifference : int { kSameState = -1, kWires = -2, kCapacitors = -3, kInductors = -4, kSources = -5,
                             kVoltages = -6 };

} // namespace

bool CircuitSolver::stateIs(const Held &s, int &differed) const
{
    // Mostly the state is the one a recall left, its maps shared.
    if (stillAs(s)) {
        differed = kSameState;
        return true;
    }
    // Where it differed last time first: a state that differs from the
    // solver's mostly differs there again.
    switch (differed) {
    case kSameState:
        break;
    case kWires:
        if (!sameStates(s.wireStates, wireStates))
            return false;
        break;
    case kCapacitors:
        if (!sameEntries(s.capacitorVoltages, capacitorVoltages))
            return false;
        break;
    case kInductors:
        if (!sameEntries(s.inductorCurrents, inductorCurrents))
            return false;
        break;
    case kSources:
        if (!sameEntries(s.lastSourceCurrents, lastSourceCurrents))
            return false;
        break;
    case kVoltages:
        if (!sameEntries(s.lastVoltages, lastVoltages))
            return false;
        break;
    default:
        if (differsAt(s.componentStates, componentStates, differed))
            return false;
        break;
    }
    // The model states first: between bus events they differ most often,
    // and a state not written since stays shared.
    const qsizetype at = firstDifference(s.componentStates, componentStates);
    differed = at >= 0 ? int(at)
        : !sameStates(s.wireStates, wireStates)                 ? kWires
        : !sameEntries(s.capacitorVoltages, capacitorVoltages)  ? kCapacitors
        : !sameEntries(s.inductorCurrents, inductorCurrents)    ? kInductors
        : !sameEntries(s.lastSourceCurrents, lastSourceCurrents) ? kSources
        : !sameEntries(s.lastVoltages, lastVoltages)            ? kVoltages
                                                                : kSameState;
    return differed == kSameState;
}

const CircuitSolver::Transition *CircuitSolver::transitionFor(const CircuitDocument &document,
                                                              const QMap<QString, double> &inputs, double dt,
                                                              const QMap<QString, double> &pullups)
{
    m_startHash = stateHash();
    if (m_transitions.empty())
        return nullptr;
    // As for a repeat, comparisons with time hold only from then on, and a
    // timed solve that read no length answers timed solves of every length.
    const bool timed = !settling && dt > 0 && std::isfinite(dt);
    for (int any = 0; any < (timed ? 2 : 1); ++any) {
        const std::uint64_t key = transitionKey(m_startHash, inputs, pullups, dt, any == 1);
        const int *bucket = &m_transitionAt[size_t(key % (kTransitionIndex / kBucket)) * kBucket];
        const int *found = std::find_if(bucket, bucket + kBucket, [&](int at) {
            return at >= 0 && m_transitions[size_t(at)].key == key;
        });
        if (found == bucket + kBucket)
            continue;
        Transition &t = m_transitions[size_t(*found)];
        const Repeat &r = t.solve;
        if (r.valid && r.settling == settling && time >= r.time
            && (sameBits(r.dt, dt) || (r.anyStep && timed && time + dt >= r.reached)) && sameEntries(r.given->inputs, inputs)
            && sameEntries(r.given->pullups, pullups) && stateIs(t.before, t.differed) && r.given->document == document) {
            // The state it starts from holds the same bits as the solver's:
            // kept as the solver's own maps from now on, so that the next
            // look compares them at once.
            holdOwnState(t.before);
            return &t;
        }
    }
    return nullptr;
}

namespace {

// Every bit of h and v reaches every bit of the result (the key's low bits
// pick its place).
std::uint64_t mixed(std::uint64_t h, std::uint64_t v)
{
    h = (h ^ v) * 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

std::uint64_t textHash(const QString &text)
{
    return mixed(qHash(text, 0x5eed), std::uint64_t(text.size()));
}

std::uint64_t numbersHash(std::uint64_t h, const QMap<QString, double> &map)
{
    h = mixed(h, std::uint64_t(map.size()));
    for (auto i = map.cbegin(); i != map.cend(); ++i)
        h = mixed(mixed(h, textHash(i.key())), std::bit_cast<std::uint64_t>(i.value()));
    return h;
}

// A state's keys are interned: one name, one address.
std::uint64_t keyHash(const QString &interned)
{
    return std::uint64_t(quintptr(&interned));
}

// ids: the hash of the key at each place, kept while the key there shares
// its characters (ids are made once and handed on).
std::uint64_t statesHash(std::uint64_t h, const QMap<QString, CircuitModelState> &states,
                         std::vector<std::pair<QString, std::uint64_t>> &ids)
{
    h = mixed(h, std::uint64_t(states.size()));
    if (ids.size() < size_t(states.size()))
        ids.resize(size_t(states.size()));
    size_t at = 0;
    for (auto i = states.cbegin(); i != states.cend(); ++i, ++at) {
        auto &id = ids[at];
        if (id.first.constData() != i.key().constData() || id.first.size() != i.key().size())
            id = {i.key(), textHash(i.key())};
        const CircuitModelState &s = i.value();
        h = mixed(mixed(h, id.second), std::uint64_t(s.values.size()));
        for (auto v = s.values.cbegin(); v != s.values.cend(); ++v)
            h = mixed(mixed(h, keyHash(v.key())), std::bit_cast<std::uint64_t>(v.value()));
        h = mixed(h, std::uint64_t(s.texts.size()));
        for (auto t = s.texts.cbegin(); t != s.texts.cend(); ++t)
            h = mixed(mixed(h, keyHash(t.key())), textHash(t.value()));
        h = mixed(h, std::uint64_t(s.bytes.size()));
        for (auto b = s.bytes.cbegin(); b != s.bytes.cend(); ++b)
            h = mixed(mixed(mixed(h, keyHash(b.key())), qHash(b.value(), 0x5eed)), std::uint64_t(b.value().size()));
    }
    return h;
}

} // namespace

std::uint64_t CircuitSolver::stateHash()
{
    if (m_hashedSlot >= 0) {
        const Transition &t = m_transitions[size_t(m_hashedSlot)];
        if (m_hashedAfter ? t.afterHashed && stillAs(t.after) : stillAs(t.before))
            return m_hashedAfter ? t.afterHash : t.beforeHash;
    }
    m_hashedSlot = -1;
    // The last voltages and source currents are left out: they follow the
    // rest, and the exact compare sees them.
    std::uint64_t h = statesHash(0x7a11, componentStates, m_idHashes[0]);
    h = statesHash(h, wireStates, m_idHashes[1]);
    h = numbersHash(h, capacitorVoltages);
    return numbersHash(h, inductorCurrents);
}

std::uint64_t CircuitSolver::mapHash(const QMap<QString, double> &map, int kind)
{
    MapHash *kept = m_mapHashes[kind];
    for (int i = 0; i < kMapHashes; ++i) {
        if (kept[i].map.isSharedWith(map))
            return kept[i].hash;
    }
    MapHash &made = kept[m_nextMapHash[kind]];
    m_nextMapHash[kind] = (m_nextMapHash[kind] + 1) % kMapHashes;
    made.map = map;
    made.hash = numbersHash(std::uint64_t(0x1a9 + kind), map);
    return made.hash;
}

std::uint64_t CircuitSolver::transitionKey(std::uint64_t state, const QMap<QString, double> &inputs,
                                           const QMap<QString, double> &pullups, double dt, bool anyStep)
{
    std::uint64_t h = mixed(mixed(state, mapHash(inputs, 0)), mapHash(pullups, 1));
    h = mixed(h, settling ? 1 : 2);
    return mixed(h, anyStep ? 0x7fffffffffffffffULL : std::bit_cast<std::uint64_t>(dt));
}

bool CircuitSolver::seenBefore(std::uint64_t key)
{
    if (m_seenStarts.empty())
        m_seenStarts.assign(kSeenStarts, 0);
    std::uint64_t &seen = m_seenStarts[size_t(key % kSeenStarts)];
    if (seen == key)
        return true;
    seen = key;
    return false;
}

void CircuitSolver::keepTransition(Repeat &made, bool steady, Held &&before, std::uint64_t key)
{
    if (m_transitionAt.empty())
        m_transitionAt.assign(kTransitionIndex, -1);
    int slot = int(m_transitions.size());
    if (slot < kTransitions) {
        m_transitions.emplace_back();
    } else {
        slot = m_nextTransition;
        m_nextTransition = (m_nextTransition + 1) % kTransitions;
        int *bucket = bucketOf(m_transitions[size_t(slot)].key);
        std::replace(bucket, bucket + kBucket, slot, -1);
        if (m_hashedSlot == slot)
            m_hashedSlot = -1;
    }
    Transition &t = m_transitions[size_t(slot)];
    if (steady)
        t.solve = made;
    else
        t.solve = std::move(made);
    t.steady = steady;
    t.before = std::move(before);
    holdOwnState(t.after);
    t.differed = -1;
    t.key = key;
    t.beforeHash = m_startHash;
    // Taken now: the state may change before the next solve (an I2C
    // device's write), and recalls of it would each take it anew.
    m_hashedSlot = -1;
    t.afterHash = stateHash();
    t.afterHashed = true;
    m_hashedSlot = slot;
    m_hashedAfter = true;
    // In the bucket: over the slot kept under the same key, else a free
    // place, else over the oldest, the others moved up.
    int *bucket = bucketOf(key);
    int *place = std::find_if(bucket, bucket + kBucket, [&](int at) {
        return at >= 0 && at != slot && m_transitions[size_t(at)].key == key;
    });
    if (place == bucket + kBucket)
        place = std::find(bucket, bucket + kBucket, -1);
    if (place == bucket + kBucket) {
        std::move(bucket + 1, bucket + kBucket, bucket);
        place = bucket + kBucket - 1;
    }
    *place = slot;
    ++m_unrecalled;
}

int *CircuitSolver::bucketOf(std::uint64_t key)
{
    return &m_transitionAt[size_t(key % (kTransitionIndex / kBucket)) * kBucket];
}

void CircuitSolver::dropTransitions()
{
    m_transitions.clear();
    m_transitionAt.clear();
    m_seenStarts.clear();
    m_nextTransition = 0;
    m_hashedSlot = -1;
    m_unrecalled = 0;
}

bool CircuitSolver::heldStill() const
{
    return stillAs(m_held);
}

bool CircuitSolver::stillAs(const Held &h) const
{
    return h.valid && h.componentStates.isSharedWith(componentStates) && h.wireStates.isSharedWith(wireStates)
        && h.capacitorVoltages.isSharedWith(capacitorVoltages) && h.inductorCurrents.isSharedWith(inductorCurrents)
        && h.lastVoltages.isSharedWith(lastVoltages) && h.lastSourceCurrents.isSharedWith(lastSourceCurrents);
}

bool CircuitSolver::servesFromSettle(const CircuitDocument &document, const QMap<QString, double> &inputs,
                                     double dt, const QMap<QString, double> &pullups) const
{
    // The settle looked at no time, so any time will do.
    const FromSettle &f = m_fromSettle;
    return m_repeatsEnabled && f.valid && !settling && dt > 0 && std::isfinite(dt) && stillAs(f.after)
        && sameEntries(f.solve.given->inputs, inputs) && sameEntries(f.solve.given->pullups, pullups)
        && f.solve.given->document == document;
}

bool CircuitSolver::repeatHolds(const Repeat &r, const CircuitDocument &document, const QMap<QString, double> &inputs,
                                double dt, const QMap<QString, double> &pullups) const
{
    // A model may have read only comparisons with time that hold from then
    // on: never given back at an earlier time.
    return r.valid && time >= r.time && sameBits(r.dt, dt) && r.settling == settling && sameEntries(r.given->inputs, inputs)
        && sameEntries(r.given->pullups, pullups) && r.given->document == document;
}

CircuitSolver::Repeat *CircuitSolver::anyStepRecord(const CircuitDocument &document,
                                                    const QMap<QString, double> &inputs, double dt,
                                                    const QMap<QString, double> &pullups)
{
    // Only timed solves of a length a solve takes (a settle, one of no
    // length and a refused length each read theirs); the models' time not
    // earlier than the record's.
    if (settling || !(dt > 0) || !std::isfinite(dt))
        return nullptr;
    for (int i = 1; i < kRepeatRecords; ++i) {
        Repeat &r = m_repeat[i];
        if (r.valid && r.anyStep && !r.settling && time >= r.time && time + dt >= r.reached
            && sameEntries(r.given->inputs, inputs) && sameEntries(r.given->pullups, pullups) && r.given->document == document)
            return &r;
    }
    return nullptr;
}

void CircuitSolver::dropRepeats()
{
    // Records are left invalid only as made anew: those need no reset.
    for (Repeat &r : m_repeat) {
        if (r.valid)
            renew(r);
    }
    if (m_held.valid)
        renew(m_held);
}

void CircuitSolver::dropFromSettle()
{
    if (m_fromSettle.valid)
        renew(m_fromSettle);
}

CircuitSolver::Repeat &CircuitSolver::recordFor(double dt)
{
    // Settles have one record of their own; timed solves share the others.
    if (settling)
        return m_repeat[0];
    for (int i = 1; i < kRepeatRecords; ++i) {
        if (m_repeat[i].valid && sameBits(m_repeat[i].dt, dt))
            return m_repeat[i];
    }
    for (int i = 1; i < kRepeatRecords; ++i) {
        if (!m_repeat[i].valid)
            return m_repeat[i];
    }
    m_nextRecord = m_nextRecord % (kRepeatRecords - 1) + 1;
    return m_repeat[m_nextRecord];
}

void CircuitSolver::setRepeatsEnabled(bool enabled)
{
    m_repeatsEnabled = enabled;
    if (!enabled) {
        dropRepeats();
        dropTransitions();
        dropFromSettle();
    }
}

CircuitSolution CircuitSolver::settle(const CircuitDocument &document, const QMap<QString, double> &inputs,
                                      const QMap<QString, double> &pullups)
{
    struct Restore {
        bool &flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{settling, settling};
    settling = true;
    return solve(document, inputs, 0, pullups);
}

void CircuitSolver::reset()
{
    capacitorVoltages.clear();
    inductorCurrents.clear();
    lastVoltages.clear();
    lastInputs.clear();
    lastSourceCurrents.clear();
    lastPullups.clear();
    componentStates.clear();
    wireStates.clear();
    time = 0;
    dropRepeats();
    dropTransitions();
    dropFromSettle();
}

const QHash<QString, int> &CircuitSolver::pinIndex(const ComponentDefinition &definition)
{
    auto it = m_pinIndex.find(&definition);
    if (it == m_pinIndex.end()) {
        QHash<QString, int> index;
        for (int i = 0; i < int(definition.pins.size()); ++i) {
            if (!index.contains(definition.pins[i].name))
                index.insert(definition.pins[i].name, i);
        }
        it = m_pinIndex.emplace(&definition, std::move(index)).first;
    }
    return it->second;
}

bool CircuitSolver::isFailed(const QString &componentId) const
{
    return failedIn(componentStates, componentId);
}

QSet<QString> reachablePinKeys(const PinAdjacency &adjacency, const PinRef &start)
{
    const QString first = pinKey(start);
    QSet<QString> visited{first};
    QStringList queue{first};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const auto it = adjacency.constFind(queue[i]);
        if (it == adjacency.constEnd())
            continue;
        for (const QString &next : *it) {
            if (visited.contains(next))
                continue;
            visited.insert(next);
            queue.append(next);
        }
    }
    return visited;
}

CircuitSolver::BusCache &CircuitSolver::busCache(const CircuitDocument &document)
{
    BusCache &cache = *m_bus;
    if (!cache.valid || !failedKeysAre(componentStates, cache.failedParts)
        || !failedKeysAre(wireStates, cache.failedWires) || !(cache.document == document)) {
        const QSet<QString> failedParts = failedKeys(componentStates);
        const QSet<QString> failedWires = failedKeys(wireStates);
        cache = BusCache();
        cache.valid = true;
        cache.document = document;
        cache.failedParts = failedParts;
        cache.failedWires = failedWires;
        const CircuitDocument working = withoutFailedWires(document, wireStates);
        const QList<PinConnection> connections = circuitConnections(working, true);
        for (int i = 0; i < int(connections.size()); ++i) {
            const PinConnection &c = connections[i];
            if (i >= working.wires.size() && c.a.component == c.b.component && failedParts.contains(c.a.component))
                continue;
            const QString a = pinKey(c.a);
            const QString b = pinKey(c.b);
            cache.adjacency[a].append(b);
            cache.adjacency[b].append(a);
        }
    }
    return cache;
}

const QSet<QString> *CircuitSolver::busNet(BusCache &cache, const QString &boardId, const QString &pin)
{
    const QString key = pinKey({boardId, pin});
    auto it = cache.nets.find(key);
    if (it == cache.nets.end())
        it = cache.nets.insert(key, reachablePinKeys(cache.adjacency, {boardId, pin}));
    return &*it;
}

QJsonObject CircuitSolver::transferI2c(const CircuitDocument &document, const QString &boardId,
                                       const QJsonObject &request)
{
    I2cRequest typed = i2cRequestFrom(request);
    const std::function<QJsonObject()> json = [&request] { return request; };
    typed.json = &json;
    return i2cReplyJson(transferI2c(document, boardId, typed));
}

I2cReply CircuitSolver::transferI2c(const CircuitDocument &document, const QString &boardId,
                                    const I2cRequest &request)
{
    const I2cReply refusal;
    if (!request.accepted)
        return refusal;
    BusCache &bus = busCache(document);
    auto boardIt = bus.boards.find(boardId);
    if (boardIt == bus.boards.end()) {
        // What refuses the board holds while the tables do: they follow
        // the document and every failure mark.
        const CircuitComponent *board = document.component(boardId);
        const ComponentDefinition *boardDef = board ? componentDefinition(board->type) : nullptr;
        if (!boardDef || boardDef->model != QLatin1String("arduino") || isFailed(boardId)) {
            BusCache::Board refused;
            refused.refused = true;
            boardIt = bus.boards.emplace(boardId, refused).first;
        }
    }
    if (boardIt != bus.boards.end() && boardIt->second.refused)
        return refusal;
    if (lastVoltages.isEmpty())
        return refusal;
    if (boardIt == bus.boards.end()) {
        const CircuitComponent *board = document.component(boardId);
        const bool mega = board->type == QLatin1String("arduino-mega");
        const QString sdaPin = mega ? QStringLiteral("D20") : QStringLiteral("A4");
        const QString sclPin = mega ? QStringLiteral("D21") : QStringLiteral("A5");
        const QSet<QString> &sda = *busNet(bus, boardId, sdaPin);
        const QSet<QString> &scl = *busNet(bus, boardId, sclPin);
        BusCache::Board entry;
        entry.shorted = sda.contains(pinKey({boardId, sclPin}));
        if (!entry.shorted) {
            // The parts whose SDA and SCL pins are on these nets, found once
            // per bus tables; whether one has failed is asked at each event.
            const QString sdaKey = pinKey({boardId, sdaPin});
            auto listed = bus.devices.find(sdaKey);
            if (listed == bus.devices.end()) {
                std::vector<BusCache::Device> found;
                for (qsizetype i = 0; i < document.components.size(); ++i) {
                    const CircuitComponent &c = document.components.at(i);
                    const ComponentDefinition *def = componentDefinition(c.type);
                    if (!def || !def->available)
                        continue;
                    QJsonObject parameters = mergedParameters(*def, c);
                    const QString sdaName = parameters.value(QStringLiteral("_i2cSda")).toString();
                    const QString sclName = parameters.value(QStringLiteral("_i2cScl")).toString();
                    if (sdaName.isEmpty() || sclName.isEmpty() || !sda.contains(pinKey({c.id, sdaName}))
                        || !scl.contains(pinKey({c.id, sclName})))
                        continue;
                    BusCache::Device device{i, def, std::move(parameters), {}, {}, {}, {}};
                    for (const PinDefinition &pin : def->pins)
                        device.pinKeys.append(c.id + QLatin1Char(':') + pin.name);
                    found.push_back(std::move(device));
                }
                listed = bus.devices.emplace(sdaKey, std::move(found)).first;
                // The devices stay put from here on: their contexts may point at them.
                for (BusCache::Device &device : listed->second) {
                    device.sink.voltages = &lastVoltages;
                    device.sink.keys = &device.pinKeys;
                    const size_t kept = size_t(BusCache::kReads + 1) * size_t(device.pinKeys.size());
                    device.sink.values.assign(kept, 0.0);
                    device.sink.known.assign(kept, 0);
                    CircuitModelContext &context = device.context;
                    context.definition = device.definition;
                    context.parameters = &device.parameters;
                    context.dt = 0;
                    // One key buffer per device: a handler may ask for a few pins by name.
                    const QString &id = document.components.at(device.index).id;
                    context.potential = [this, key = QString(id + QLatin1Char(':')),
                                         stem = id.size() + 1](const QString &pin) mutable {
                        key.truncate(stem);
                        key += pin;
                        return lastVoltages.value(key, 0.0);
                    };
                    context.stampConductance = [](const QString &, const QString &, double) {};
                    context.stampCurrent = [](const QString &, const QString &, double) {};
                    context.stampControlledCurrent = [](const QString &, const QString &, const QString &,
                                                        const QString &, double) {};
                    context.slot = &device.slot;
                    context.sink = &device.sink;
                }
            }
            entry.devices = &listed->second;
        }
        boardIt = bus.boards.emplace(boardId, entry).first;
    }
    if (boardIt->second.shorted)
        return refusal;
    const std::vector<BusCache::Device> &listed = *boardIt->second.devices;
    // Potentials read at an earlier event hold while the voltages are the
    // same map (held here, so not written in place); the handlers only read.
    int read = 0;
    while (read < BusCache::kReads
           && (bus.voltagesRead[read].isEmpty() || !bus.voltagesRead[read].isSharedWith(lastVoltages)))
        ++read;
    if (read == BusCache::kReads) {
        if (!lastVoltages.isDetached()) {
            read = bus.nextRead;
            bus.nextRead = (bus.nextRead + 1) % BusCache::kReads;
            bus.voltagesRead[read] = lastVoltages;
        }
        bus.forgetRead(read);
    }
    for (const BusCache::Device &device : listed)
        device.sink.read = size_t(read) * size_t(device.pinKeys.size());

    // The event as JSON for handlers that take it, made once when asked.
    QJsonObject json;
    bool jsonMade = false;
    const auto asJson = [&]() -> const QJsonObject & {
        if (!jsonMade)
            json = request.json ? (*request.json)() : i2cRequestJson(request);
        jsonMade = true;
        return json;
    };
    bool anyAck = false;
    bool settleNeeded = false;
    int byte = 255;
    for (const BusCache::Device &device : listed) {
        const CircuitComponent &c = document.components.at(device.index);
        // A failed part's state is not touched: a write access would detach
        // the shared states and drop the records that hold them. A working
        // one's is: found once, and written through where the states are
        // not shared (as the write access would find it).
        const auto held = componentStates.constFind(c.id);
        const bool present = held != componentStates.constEnd();
        if (present && isFailedState(*held))
            continue;
        CircuitModelState &state = present && componentStates.isDetached()
                                       ? const_cast<CircuitModelState &>(*held)
                                       : componentStates[c.id];
        CircuitSolution scratch;
        scratch.voltages = lastVoltages;
        const CircuitModelContext &context = device.context;
        device.context.component = &c;
        device.context.time = time;
        device.context.state = &state;
        device.context.solution = &scratch;
        device.context.document = &document;
        I2cAnswer answer = m_i2cOwn[0] ? digitalI2cAnswer(context, request)
                                       : i2cAnswerFrom(m_i2c.digital(context, asJson()));
        if (!answer.given)
            answer = m_i2cOwn[1] ? peripheralI2cAnswer(context, request)
                                 : i2cAnswerFrom(m_i2c.peripheral(context, asJson()));
        if (answer.ack) {
            byte &= answer.data >= 0 ? answer.data : 255;
            anyAck = true;
            // A device that says its event changed nothing a solve reads
            // needs no settle: the committed state is what it would give.
            if (!answer.keepsPins)
                settleNeeded = true;
        }
    }
    I2cReply reply{anyAck, byte};
    if (settleNeeded) {
        const CircuitSolution settled = settle(document, lastInputs, lastPullups);
        if (!settled.ok)
            reply.ack = false;
    }
    return reply;
}

} // namespace studio::arduino
