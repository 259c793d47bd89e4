// The bus table a board run may hand the AVR helper with an I2C reply: for
// each drive of SDA and SCL the board inputs the circuit gives, so that the
// helper answers the bus's pin exchanges itself until the next bus word or
// any other change (the protocol is in avr-helper/README.md). The run still
// solves every exchange in order and checks each against the table.
#pragma once

#include "arduino/circuit/CircuitSolver.h"
#include "arduino/circuit/Netlist.h"
#include "arduino/circuit/PinKey.h"
#include "arduino/components/CircuitDocument.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ArduinoBoard.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace studio::arduino {

class AvrBusTable
{
public:
    // The board's inputs of a solution, as the run sends them in an io reply.
    using InputsOf = std::function<QJsonObject(const CircuitSolution &)>;

    AvrBusTable();
    ~AvrBusTable();

    // Forgets the document's checks (a new run or an edited document).
    void reset();

    // The table for the reply to this bus word, or an empty array when none
    // may be certified: the board's outputs and pull-ups as the circuit holds
    // them (pin keys), the solver as it stands after the word.
    QJsonArray certify(const CircuitDocument &document, const QString &boardId, const QJsonObject &request,
                       const CircuitSolver &solver, const QMap<QString, double> &outputs,
                       const QMap<QString, double> &pullups, const InputsOf &inputsOf);
    // The same with the inputs written as compact JSON by the caller, as
    // QJsonDocument writes them: true when a table was certified, its text
    // then in tableJson().
    using InputsJsonOf = std::function<QByteArray(const CircuitSolution &)>;
    bool certifyJson(const CircuitDocument &document, const QString &boardId, const QJsonObject &request,
                     const CircuitSolver &solver, const QMap<QString, double> &outputs,
                     const QMap<QString, double> &pullups, const InputsJsonOf &inputsJsonOf);

    // The io reply the table gave for entry `entry` against the one the
    // circuit gives (an io reply's "inputs" as compact JSON): true when they
    // are the same bytes.
    bool matches(int entry, const QByteArray &inputsJson) const;
    // Takes the table as it was sent, where the caller changed it after
    // certify (a test's spoiled table).
    void sent(const QJsonArray &table);
    int size() const { return int(m_entries.size()); }
    // Each entry's inputs as compact JSON, in the table's order.
    std::vector<QByteArray> entryInputs() const
    {
        std::vector<QByteArray> inputs;
        inputs.reserve(m_entries.size());
        for (const Entry &e : m_entries)
            inputs.push_back(e.inputsJson);
        return inputs;
    }
    // The last certified table as compact JSON (empty when none was).
    const QByteArray &tableJson() const { return m_tableJson; }
    // Solves the certifications ran, settles of the copied state.
    int predictionSolves() const { return m_scratch ? m_scratch->solveCount() : 0; }
    // Tables given again for a state and drive certified before.
    int knownTables() const { return m_knownHits; }

    // Whether nothing on the bus nets or elsewhere can make the inputs of a
    // drive depend on the time or the bus word's progress (see certify).
    bool documentAllows(const CircuitDocument &document, const QString &boardId);

private:
    struct Entry
    {
        QByteArray inputsJson;
    };
    std::vector<Entry> m_entries;
    QByteArray m_tableJson;
    // The document the checks were made for, and their answer.
    bool m_checked = false;
    CircuitDocument m_document;
    QString m_boardId;
    QString m_sdaKey, m_sclKey; // the board's A4 and A5
    bool m_allowed = false;
    QStringList m_busDevices; // ids of the I2C devices on the bus nets
    std::unique_ptr<CircuitSolver> m_scratch;
    QMap<QString, double> m_scratchVoltages; // the copy's last voltages, its own keys
    // The four drives of the bus pins beside the board's other outputs and
    // pull-ups, kept for the few drives a run goes through: equal drives
    // are then the same maps for the copy's solves.
    struct Drives
    {
        QMap<QString, double> from[2];
        double low = 0, high = 0;
        QMap<QString, double> outputs[4], pullups[4]; // SDA low, SCL low first
    };
    static constexpr size_t kDrives = 8;
    std::vector<Drives> m_drives;
    size_t m_nextDrives = 0;
    // Tables certified before, each with the solver's state and the drive it
    // was certified from (shallow copies): a state and drive of the same
    // bits settles to the same entries. A run goes round a few states.
    struct Known
    {
        std::uint64_t hash = 0;
        QMap<QString, CircuitModelState> componentStates, wireStates;
        QMap<QString, double> capacitorVoltages, inductorCurrents, lastVoltages, lastInputs, lastPullups,
            lastSourceCurrents, outputs, pullups;
        bool settling = false;
        std::vector<Entry> entries;
        QByteArray tableJson;
    };
    static constexpr size_t kKnown = 1024;
    std::vector<Known> m_known;
    size_t m_nextKnown = 0;
    int m_knownHits = 0;
    static std::uint64_t stateHash(const CircuitSolver &solver, const QMap<QString, double> &outputs,
                                   const QMap<QString, double> &pullups);
    static bool sameState(const Known &known, const CircuitSolver &solver, const QMap<QString, double> &outputs,
                          const QMap<QString, double> &pullups);
    const Drives &drivesFor(const QMap<QString, double> &outputs, const QMap<QString, double> &pullups, double low,
                            double high);
    // The solution a settle of the solver's state under this drive gives
    // (only its voltages where it is the last committed one).
    bool predict(const CircuitDocument &document, const CircuitSolver &solver, const QMap<QString, double> &outputs,
                 const QMap<QString, double> &pullups, CircuitSolution *settled);
    // The checks, then each drive's prediction through `entry(solution,
    // sdaLow, sclLow)`, which gives its inputs' JSON; false where none may
    // be certified.
    bool solverAllows(const CircuitSolver &solver) const;
    // Each drive's prediction through `entry`, written into the table.
    template <typename EntryOf>
    bool predictEntries(const CircuitDocument &document, const CircuitSolver &solver, const Drives &drives,
                        const EntryOf &entryOf);
    template <typename EntryOf>
    bool certifyEach(const CircuitDocument &document, const QString &boardId, const QJsonObject &request,
                     const CircuitSolver &solver, const QMap<QString, double> &outputs,
                     const QMap<QString, double> &pullups, const EntryOf &entry);
};

namespace bustable {

// Parts whose answer to a drive depends on nothing but the drive and the
// state the bus word leaves alone. Anything else anywhere in the circuit
// (capacitors, inductors, parts that read the time) may move an input while
// the bus runs, so no table is certified then.
inline bool isStaticModel(const QString &model)
{
    static const QSet<QString> kinds{
        QStringLiteral("arduino"),    QStringLiteral("avr"),           QStringLiteral("breadboard"),
        QStringLiteral("resistor"),   QStringLiteral("potentiometer"), QStringLiteral("switch"),
        QStringLiteral("led"),        QStringLiteral("diode"),         QStringLiteral("zener"),
        QStringLiteral("multimeter"), QStringLiteral("ammeter"),       QStringLiteral("oscilloscope"),
        QStringLiteral("ground"),     QStringLiteral("wire-junction")};
    return kinds.contains(model) || model.startsWith(QLatin1String("logic-"));
}

// On the bus nets only linear parts may sit beside the devices.
inline bool isLinearModel(const QString &model)
{
    return isBoardModel(model) || model == QLatin1String("avr") || model == QLatin1String("breadboard")
           || model == QLatin1String("resistor") || model == QLatin1String("multimeter")
           || model == QLatin1String("oscilloscope") || model == QLatin1String("wire-junction");
}

inline bool isBusDevice(const CircuitComponent &component, const ComponentDefinition &definition)
{
    const QString key = QStringLiteral("_i2cSda");
    return component.parameters.contains(key) || definition.defaults.contains(key);
}

// The device models' own record of a transaction the bridge carries (then
// they never pull SDA), and of their bit-level decoder.
inline bool bridged(const CircuitModelState &state)
{
    static const StateKey pcfAddressed(QStringLiteral("pcf/bridgeAddressed"));
    static const StateKey addressed(QStringLiteral("bridge/addressed"));
    return state.values.value(pcfAddressed, 0.0) > 0.5 || state.values.value(addressed, 0.0) > 0.5;
}

// A device that pulls SDA now, or that its own decoder addressed.
inline bool decoderPulls(const CircuitModelState &state, bool bridged)
{
    static const StateKey low(QStringLiteral("i2c/low"));
    static const StateKey matched(QStringLiteral("i2c/matched"));
    return state.values.value(low, 0.0) != 0 || (!bridged && state.values.value(matched, 0.0) == 1);
}

// Any damage dose but +0 (none held reads as +0).
inline bool holdsDose(const CircuitModelState &state)
{
    const double dose = state.values.value(kDamageDoseKey, 0.0);
    return !(dose == 0.0 && !std::signbit(dose));
}

// Equal documents, told apart from shared copies without a walk.
inline bool sameDocument(const CircuitDocument &a, const CircuitDocument &b)
{
    if (a.components.isSharedWith(b.components) && a.wires.isSharedWith(b.wires) && a.board == b.board
        && a.physicalContacts == b.physicalContacts)
        return true;
    return a == b;
}

inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Same keys and the same bits (a NaN equals itself, 0 is not -0).
inline bool sameBits(const QMap<QString, double> &a, const QMap<QString, double> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if (!sameBits(x.value(), y.value()) || x.key() != y.key())
            return false;
    }
    return true;
}

inline bool sameKeys(const QMap<QString, double> &a, const QMap<QString, double> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if (x.key() != y.key())
            return false;
    }
    return true;
}

inline bool sameBits(const StateMap<double> &a, const StateMap<double> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if (!(x.stateKey() == y.stateKey()) || !sameBits(x.value(), y.value()))
            return false;
    }
    return true;
}

inline bool sameBits(const QMap<QString, CircuitModelState> &a, const QMap<QString, CircuitModelState> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if (x.key() != y.key() || !sameBits(x->values, y->values) || !(x->texts == y->texts) || !(x->bytes == y->bytes))
            return false;
    }
    return true;
}

inline std::uint64_t mixed(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Values by their bits, keys left to the comparison.
inline std::uint64_t valuesHash(std::uint64_t h, const QMap<QString, double> &map)
{
    h = mixed(h, std::uint64_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        h = mixed(h, std::bit_cast<std::uint64_t>(it.value()));
    return h;
}

inline std::uint64_t statesHash(std::uint64_t h, const QMap<QString, CircuitModelState> &map)
{
    h = mixed(h, std::uint64_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        h = mixed(mixed(mixed(h, it->values.contentHash()), it->texts.contentHash()), it->bytes.contentHash());
    return h;
}

inline QSet<QString> netOf(const QHash<QString, QStringList> &adjacency, const QString &start)
{
    QSet<QString> visited{start};
    QStringList queue{start};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        for (const QString &next : adjacency.value(queue[i])) {
            if (!visited.contains(next)) {
                visited.insert(next);
                queue.append(next);
            }
        }
    }
    return visited;
}

// A start, a write or a read: the bus words a table answers.
inline bool certifiableCondition(const QJsonObject &request)
{
    const QString condition = request.value(QLatin1String("condition")).toString();
    return condition == QLatin1String("start") || condition == QLatin1String("write")
           || condition == QLatin1String("read");
}

// The two levels as the board drives them now: a pull-up is at the high
// level, an output at either; false while one of them is not known.
inline bool driveLevels(const QMap<QString, double> &outputs, const QMap<QString, double> &pullups, double *low,
                        double *high)
{
    bool highKnown = false, lowKnown = false;
    for (auto it = pullups.cbegin(); it != pullups.cend() && !highKnown; ++it) {
        *high = it.value();
        highKnown = true;
    }
    if (!highKnown)
        return false;
    for (auto it = outputs.cbegin(); it != outputs.cend() && !lowKnown; ++it) {
        if (!(it.value() == *high)) {
            *low = it.value();
            lowKnown = true;
        }
    }
    return lowKnown;
}

} // namespace bustable

inline AvrBusTable::AvrBusTable() = default;
inline AvrBusTable::~AvrBusTable() = default;

inline void AvrBusTable::reset()
{
    m_checked = false;
    m_entries.clear();
    m_tableJson.clear();
    m_scratch.reset();
    m_scratchVoltages.clear();
    m_drives.clear();
    m_nextDrives = 0;
    m_known.clear();
    m_nextKnown = 0;
    m_knownHits = 0;
}

inline bool AvrBusTable::documentAllows(const CircuitDocument &document, const QString &boardId)
{
    if (m_checked && m_boardId == boardId && bustable::sameDocument(m_document, document))
        return m_allowed;
    m_checked = true;
    m_document = document;
    m_boardId = boardId;
    m_drives.clear();
    m_nextDrives = 0;
    m_known.clear();
    m_nextKnown = 0;
    m_sdaKey = pinKey({boardId, QStringLiteral("A4")});
    m_sclKey = pinKey({boardId, QStringLiteral("A5")});
    m_allowed = false;
    m_busDevices.clear();
    const CircuitComponent *board = document.component(boardId);
    // The Mega's bus words move no pins; only the Uno's and Nano's do.
    if (!board || board->type == QLatin1String("arduino-mega"))
        return false;
    QHash<QString, QStringList> adjacency;
    for (const PinConnection &c : circuitConnections(document, true)) {
        const QString a = pinKey(c.a), b = pinKey(c.b);
        adjacency[a].append(b);
        adjacency[b].append(a);
    }
    const QSet<QString> sda = bustable::netOf(adjacency, pinKey({boardId, QStringLiteral("A4")}));
    const QSet<QString> scl = bustable::netOf(adjacency, pinKey({boardId, QStringLiteral("A5")}));
    if (sda.contains(pinKey({boardId, QStringLiteral("A5")})))
        return false;
    QSet<QString> onBus;
    for (const QSet<QString> *net : {&sda, &scl}) {
        for (const QString &key : *net)
            onBus.insert(key.left(key.indexOf(QLatin1Char(':'))));
    }
    for (const CircuitComponent &c : std::as_const(document.components)) {
        const ComponentDefinition *definition = componentDefinition(c.type);
        if (!definition || !definition->available)
            return false;
        const bool device = bustable::isBusDevice(c, *definition);
        if (onBus.contains(c.id)) {
            if (device)
                m_busDevices.append(c.id);
            else if (!bustable::isLinearModel(definition->model))
                return false;
        } else if (!device && !bustable::isStaticModel(definition->model)) {
            return false;
        }
    }
    m_allowed = true;
    return true;
}

inline QJsonArray AvrBusTable::certify(const CircuitDocument &document, const QString &boardId,
                                       const QJsonObject &request, const CircuitSolver &solver,
                                       const QMap<QString, double> &outputs, const QMap<QString, double> &pullups,
                                       const InputsOf &inputsOf)
{
    QJsonArray table;
    const bool certified = certifyEach(
        document, boardId, request, solver, outputs, pullups,
        [&](const CircuitSolution &settled, bool sdaLow, bool sclLow) {
            const QJsonObject inputs = inputsOf(settled);
            table.append(QJsonObject{{QStringLiteral("sda"), sdaLow ? QStringLiteral("low") : QStringLiteral("pulled")},
                                     {QStringLiteral("scl"), sclLow ? QStringLiteral("low") : QStringLiteral("pulled")},
                                     {QStringLiteral("inputs"), inputs}});
            return QJsonDocument(inputs).toJson(QJsonDocument::Compact);
        });
    return certified ? table : QJsonArray();
}

inline bool AvrBusTable::certifyJson(const CircuitDocument &document, const QString &boardId,
                                     const QJsonObject &request, const CircuitSolver &solver,
                                     const QMap<QString, double> &outputs, const QMap<QString, double> &pullups,
                                     const InputsJsonOf &inputsJsonOf)
{
    return certifyEach(document, boardId, request, solver, outputs, pullups,
                       [&](const CircuitSolution &settled, bool, bool) { return inputsJsonOf(settled); });
}

inline const AvrBusTable::Drives &AvrBusTable::drivesFor(const QMap<QString, double> &outputs,
                                                         const QMap<QString, double> &pullups, double low, double high)
{
    using bustable::sameBits;
    for (const Drives &d : m_drives) {
        if (sameBits(d.from[0], outputs) && sameBits(d.from[1], pullups) && sameBits(d.low, low)
            && sameBits(d.high, high))
            return d;
    }
    Drives &d = m_drives.size() < kDrives ? m_drives.emplace_back() : m_drives[m_nextDrives++ % kDrives];
    d.from[0] = outputs;
    d.from[1] = pullups;
    d.low = low;
    d.high = high;
    for (int at = 0; at < 4; ++at) {
        const bool sdaLow = at < 2, sclLow = at % 2 == 0;
        QMap<QString, double> o = outputs, p = pullups;
        o.remove(m_sdaKey);
        o.remove(m_sclKey);
        p.remove(m_sdaKey);
        p.remove(m_sclKey);
        (sdaLow ? o : p).insert(m_sdaKey, sdaLow ? low : high);
        (sclLow ? o : p).insert(m_sclKey, sclLow ? low : high);
        d.outputs[at] = o;
        d.pullups[at] = p;
    }
    return d;
}

// Whether the solver's state leaves the bus word's drives alone: the bridge
// carries the transaction (some device took it there), no device pulls SDA
// or was addressed by its own decoder, nothing failed, and no part holds a
// damage dose (the dose decays, or grows until the part fails and its pins
// let go, moving with the time).
inline bool AvrBusTable::solverAllows(const CircuitSolver &solver) const
{
    bool carried = false;
    for (const QString &id : std::as_const(m_busDevices)) {
        const auto state = solver.componentStates.constFind(id);
        if (solver.isFailed(id))
            return false;
        const bool bridged = state != solver.componentStates.cend() && bustable::bridged(*state);
        if (state != solver.componentStates.cend() && bustable::decoderPulls(*state, bridged))
            return false;
        carried = carried || bridged;
    }
    if (!carried)
        return false;
    for (auto it = solver.wireStates.cbegin(); it != solver.wireStates.cend(); ++it) {
        if (isFailedState(*it))
            return false;
    }
    for (auto it = solver.componentStates.cbegin(); it != solver.componentStates.cend(); ++it) {
        if (bustable::holdsDose(*it))
            return false;
    }
    return true;
}

template <typename EntryOf>
bool AvrBusTable::predictEntries(const CircuitDocument &document, const CircuitSolver &solver, const Drives &drives,
                                 const EntryOf &entryOf)
{
    // Written as QJsonDocument writes the array (an entry's keys ascending).
    QByteArray json = "[";
    for (const bool sdaLow : {true, false}) {
        for (const bool sclLow : {true, false}) {
            const int at = (sdaLow ? 0 : 2) + (sclLow ? 0 : 1);
            const QMap<QString, double> &o = drives.outputs[at], &p = drives.pullups[at];
            CircuitSolution settled;
            if (!predict(document, solver, o, p, &settled)) {
                m_entries.clear();
                return false;
            }
            const QByteArray inputs = entryOf(settled, sdaLow, sclLow);
            m_entries.push_back({inputs});
            if (json.size() > 1)
                json += ',';
            json += "{\"inputs\":" + inputs + ",\"scl\":\"" + (sclLow ? "low" : "pulled") + "\",\"sda\":\""
                    + (sdaLow ? "low" : "pulled") + "\"}";
        }
    }
    m_tableJson = json + ']';
    return true;
}

template <typename EntryOf>
bool AvrBusTable::certifyEach(const CircuitDocument &document, const QString &boardId, const QJsonObject &request,
                              const CircuitSolver &solver, const QMap<QString, double> &outputs,
                              const QMap<QString, double> &pullups, const EntryOf &entryOf)
{
    m_entries.clear();
    m_tableJson.clear();
    if (!bustable::certifiableCondition(request))
        return false;
    if (!documentAllows(document, boardId) || solver.settling || solver.isFailed(boardId))
        return false;
    if (!solverAllows(solver))
        return false;
    double high = 0, low = 0;
    if (!bustable::driveLevels(outputs, pullups, &low, &high))
        return false;
    const Drives &drives = drivesFor(outputs, pullups, low, high);
    const std::uint64_t hash = stateHash(solver, outputs, pullups);
    for (const Known &k : m_known) {
        if (k.hash == hash && sameState(k, solver, outputs, pullups)) {
            m_entries = k.entries;
            m_tableJson = k.tableJson;
            ++m_knownHits;
            return true;
        }
    }
    if (!predictEntries(document, solver, drives, entryOf))
        return false;
    Known &k = m_known.size() < kKnown ? m_known.emplace_back() : m_known[m_nextKnown++ % kKnown];
    k.hash = hash;
    k.componentStates = solver.componentStates;
    k.wireStates = solver.wireStates;
    k.capacitorVoltages = solver.capacitorVoltages;
    k.inductorCurrents = solver.inductorCurrents;
    k.lastVoltages = solver.lastVoltages;
    k.lastInputs = solver.lastInputs;
    k.lastPullups = solver.lastPullups;
    k.lastSourceCurrents = solver.lastSourceCurrents;
    k.outputs = outputs;
    k.pullups = pullups;
    k.settling = solver.settling;
    k.entries = m_entries;
    k.tableJson = m_tableJson;
    return true;
}

// Everything of the solver's state a settle starts from, and the drive.
inline std::uint64_t AvrBusTable::stateHash(const CircuitSolver &solver, const QMap<QString, double> &outputs,
                                            const QMap<QString, double> &pullups)
{
    using namespace bustable;
    std::uint64_t h = statesHash(solver.settling ? 1 : 2, solver.componentStates);
    h = statesHash(h, solver.wireStates);
    for (const QMap<QString, double> *map :
         {&solver.capacitorVoltages, &solver.inductorCurrents, &solver.lastVoltages, &solver.lastInputs,
          &solver.lastPullups, &solver.lastSourceCurrents, &outputs, &pullups})
        h = valuesHash(h, *map);
    return h;
}

inline bool AvrBusTable::sameState(const Known &k, const CircuitSolver &solver, const QMap<QString, double> &outputs,
                                   const QMap<QString, double> &pullups)
{
    using bustable::sameBits;
    return k.settling == solver.settling && sameBits(k.outputs, outputs) && sameBits(k.pullups, pullups)
           && sameBits(k.lastInputs, solver.lastInputs) && sameBits(k.lastPullups, solver.lastPullups)
           && sameBits(k.lastVoltages, solver.lastVoltages) && sameBits(k.capacitorVoltages, solver.capacitorVoltages)
           && sameBits(k.inductorCurrents, solver.inductorCurrents)
           && sameBits(k.lastSourceCurrents, solver.lastSourceCurrents) && sameBits(k.wireStates, solver.wireStates)
           && sameBits(k.componentStates, solver.componentStates);
}

inline bool AvrBusTable::predict(const CircuitDocument &document, const CircuitSolver &solver,
                                 const QMap<QString, double> &outputs, const QMap<QString, double> &pullups,
                                 CircuitSolution *settled)
{
    if (outputs == solver.lastInputs && pullups == solver.lastPullups) {
        // the drive of the last committed solve: a settle repeats it
        settled->voltages = solver.lastVoltages;
        return true;
    }
    if (!m_scratch)
        m_scratch = std::make_unique<CircuitSolver>();
    CircuitSolver &scratch = *m_scratch;
    scratch.capacitorVoltages = solver.capacitorVoltages;
    scratch.inductorCurrents = solver.inductorCurrents;
    // The copy finds its Newton guess by key without a search where the
    // keys are its own (the same characters): the last ones it made, with
    // the solver's values written in, when the solver's are the same keys.
    if (bustable::sameKeys(m_scratchVoltages, solver.lastVoltages)) {
        QMap<QString, double> own = m_scratchVoltages;
        auto from = solver.lastVoltages.cbegin();
        for (auto to = own.begin(); to != own.end(); ++to, ++from)
            to.value() = from.value();
        scratch.lastVoltages = own;
    } else {
        scratch.lastVoltages = solver.lastVoltages;
    }
    scratch.lastInputs = solver.lastInputs;
    scratch.lastSourceCurrents = solver.lastSourceCurrents;
    scratch.lastPullups = solver.lastPullups;
    scratch.componentStates = solver.componentStates;
    scratch.wireStates = solver.wireStates;
    scratch.settling = solver.settling;
    scratch.time = solver.time;
    *settled = scratch.settle(document, outputs, pullups);
    m_scratchVoltages = scratch.lastVoltages;
    // Nothing of the solver's state stays shared with the copy: its next
    // change of a state would copy the whole of it first.
    scratch.capacitorVoltages.clear();
    scratch.inductorCurrents.clear();
    scratch.lastSourceCurrents.clear();
    scratch.componentStates.clear();
    scratch.wireStates.clear();
    return settled->ok;
}

inline void AvrBusTable::sent(const QJsonArray &table)
{
    m_tableJson = QJsonDocument(table).toJson(QJsonDocument::Compact);
    m_entries.clear();
    for (const QJsonValue &entry : table)
        m_entries.push_back(
            {QJsonDocument(entry.toObject().value(QLatin1String("inputs")).toObject()).toJson(QJsonDocument::Compact)});
}

inline bool AvrBusTable::matches(int entry, const QByteArray &inputsJson) const
{
    return entry >= 0 && entry < int(m_entries.size()) && m_entries[size_t(entry)].inputsJson == inputsJson;
}

} // namespace studio::arduino
