// The circuit simulator: one step of the breadboard circuit by modified nodal
// analysis with Newton iteration, the behaviour models' updates, damage, and
// the I2C bus events carried across the circuit to the devices on it.
#pragma once

#include "arduino/circuit/CircuitSolution.h"
#include "arduino/circuit/Damage.h"
#include "arduino/circuit/I2cEvent.h"
#include "arduino/circuit/ModelContext.h"
#include "arduino/components/CircuitDocument.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace studio::arduino {

struct ComponentDefinition;
class SparseSystem;

// Pin key -> the pin keys joined to it; every connection in both directions.
using PinAdjacency = QHash<QString, QStringList>;

// The bus net of start: every pin key reachable through the map, start included.
QSet<QString> reachablePinKeys(const PinAdjacency &adjacency, const PinRef &start);

// The two device answers transferI2c asks, digital first; by default the
// model families' own. Tests put recording handlers here.
struct I2cDeviceHandlers
{
    using Handler = std::function<QJsonObject(const CircuitModelContext &, const QJsonObject &)>;
    Handler digital;
    Handler peripheral;
};

class CircuitSolver
{
public:
    CircuitSolver();
    ~CircuitSolver();
    CircuitSolver(const CircuitSolver &) = delete;
    CircuitSolver &operator=(const CircuitSolver &) = delete;

    QMap<QString, double> capacitorVoltages; // id -> V(p) - V(n)
    QMap<QString, double> inductorCurrents;  // id -> current p -> n
    QMap<QString, double> lastVoltages;      // pin key -> volts of the last committed solve
    QMap<QString, double> lastInputs;
    QMap<QString, double> lastSourceCurrents; // source name -> branch current
    QMap<QString, double> lastPullups;
    // Node-stable: contexts hold pointers into these while a solve runs.
    QMap<QString, CircuitModelState> componentStates;
    QMap<QString, CircuitModelState> wireStates;
    bool settling = false;
    double time = 0;

    // One step of dt seconds (0: an operating point, or a settle while
    // `settling`). inputs: pin key -> volts driven through 25 Ω; pullups: pin
    // key -> volts behind 30 kΩ. Never throws for bad input.
    CircuitSolution solve(const CircuitDocument &document, const QMap<QString, double> &inputs, double dt,
                          const QMap<QString, double> &pullups);
    // A solve of length 0 in which capacitors and inductors keep what they hold.
    CircuitSolution settle(const CircuitDocument &document, const QMap<QString, double> &inputs,
                           const QMap<QString, double> &pullups);
    void reset();
    bool isFailed(const QString &componentId) const;

    // One I2C bus event of the firmware on boardId; always {"ack": bool,
    // "data": 0..255}, {"ack": false, "data": 255} for every refusal.
    QJsonObject transferI2c(const CircuitDocument &document, const QString &boardId, const QJsonObject &request);
    // The same event typed (see i2cRequestFrom): the model families' own
    // answers are asked without JSON; handlers set by setI2cDeviceHandlers
    // get request.json (or the fields as JSON).
    I2cReply transferI2c(const CircuitDocument &document, const QString &boardId, const I2cRequest &request);

    void setI2cDeviceHandlers(I2cDeviceHandlers handlers);

    // Diagnostics: solve calls begun (settles and nested solves included),
    // and the unknowns and Newton passes of the latest one that reached the
    // iteration.
    int solveCount() const { return m_solves; }
    int lastUnknownCount() const { return m_unknowns; }
    int lastPassCount() const { return m_passes; }
    // What a solve reuses, outermost first: a committed solve given back
    // while the state is the one it left (Repeat, FromSettle); a kept solve
    // that started from the same state (Transition); a kept Newton iteration
    // of the same tables (Topology::Converged); a kept model update. All of
    // these go with setRepeatsEnabled(false). Below them the nets and node
    // numbers (Topology) stay while the document, failure marks and driven
    // keys do, and SparseSystem keeps its last eliminations.
    // Solves answered as a repeat of the last committed one (see
    // CircuitSolution::repeated; those served from a settle included), and
    // the switch for them (on by default; off, every solve runs in full).
    int repeatCount() const { return m_repeats; }
    // Solves answered from a kept solve that started from the same state
    // (see Transition): the solution and the state it left, unsolved.
    int recallCount() const { return m_recalls; }
    // Timed solves answered from the settle just before them (see FromSettle).
    int servedCount() const { return m_served; }
    // Solves whose Newton iteration was given back from a kept one of the
    // same tables that read the same (see SolveRun::converged): the results,
    // updates and damage ran as ever.
    int convergedCount() const { return m_converged; }
    // Model updates answered from a kept update of the part that read the
    // same state, potentials and warnings and looked at neither the length
    // nor the time: its writes and the state it left, unrun (settles'
    // second updates in their checks included).
    int keptUpdateCount() const { return m_keptUpdates; }
    void setRepeatsEnabled(bool enabled);
    // Every memo layer at once: the ones above, the result pass's kept
    // entries (pin results, slot results, calm solves and inputs, stress
    // records, voltage maps) and the kept preparation tables. Off, every
    // solve is made from scratch (the matrix's kept eliminations and the bus
    // tables aside); the results are the same bits either way. On by default.
    void setMemosEnabled(bool enabled);

private:
    friend struct SolveRun;
    struct BusCache;
    struct Topology;

    // The bus tables of the document as it stands, made anew when it or a
    // failure mark changed.
    BusCache &busCache(const CircuitDocument &document);
    const QSet<QString> *busNet(BusCache &cache, const QString &boardId, const QString &pin);
    // Pin name -> place in the record's pins, kept per catalogue record
    // (records never change) for the solver's life.
    const QHash<QString, int> &pinIndex(const ComponentDefinition &definition);

    // A committed solve that changed nothing a solve reads and read no time
    // (beyond comparisons that hold from then on), one per kind (a settle, or
    // a timed solve of its dt): given back while the state is still the one
    // it left. A timed one whose result no positive dt could change is also
    // given back for a timed solve of any positive dt.
    // What a record gives back and is found by, shared by its copies (the
    // records, the settle's, the kept solves' copy each other on every
    // recall).
    struct Given
    {
        CircuitDocument document;
        QMap<QString, double> inputs, pullups;
        CircuitSolution solution;
    };
    struct Repeat
    {
        bool valid = false;
        std::shared_ptr<const Given> given;
        double dt = 0;
        bool settling = false;
        double time = 0;    // the solver's time before it
        double reached = 0; // and the time its models saw
        bool anyStep = false;
        // A settle that a timed solve of any length would repeat (see FromSettle).
        bool servesTimed = false;
        int unknowns = 0;
        int passes = 0;
    };
    // The state as the newest of those solves left it: shallow copies, so
    // that any change since (which detaches a copy) shows as a map no longer
    // shared. Every record stands only while these are.
    struct Held
    {
        bool valid = false;
        QMap<QString, CircuitModelState> componentStates, wireStates;
        QMap<QString, double> capacitorVoltages, inductorCurrents, lastVoltages, lastSourceCurrents;
    };
    // A committed solve that read no time, with the whole state before it
    // and after it (shallow copies). Board runs cycle through a few of them
    // at each PWM edge: a solve that starts again from that state, bit for
    // bit, under the same document, inputs, pull-ups, step (any, for a timed
    // one that read no length) and kind is answered with its solution and
    // the state it left.
    struct Transition
    {
        Repeat solve; // as a record of it would be
        bool steady = false;
        Held before, after;
        // Where the solver's state last differed from before (see stateIs).
        int differed = -1;
        // Found by key: before's hash (see stateHash) with the inputs,
        // pull-ups, kind and step (any, for a timed one that read none).
        std::uint64_t key = 0;
        std::uint64_t beforeHash = 0;
        std::uint64_t afterHash = 0;
        bool afterHashed = false;
    };
    // A settle after which a timed solve under the same document, inputs and
    // pull-ups gives its solution and leaves the state as it is, whatever its
    // length: nothing reactive, no supply nudge, nothing looked at the length
    // or the time, the settle changed no model state, every damageable part
    // holds a dose of +0 under no overstress, and the timed Newton would start
    // where the settle's last pass stood. Valid while the state is the one it
    // left.
    struct FromSettle
    {
        bool valid = false;
        Repeat solve;
        Held after;
    };
    // h = the solver's own state now; maps still shared are left as they are.
    void holdOwnState(Held &h) const;
    // m_fromSettle = {true, solve, the own state}, in place.
    template <typename Record> void holdFromSettle(Record &&solve);
    template <typename Record> static void renew(Record &record);
    // Whether the solver's state holds the same bits as state; differed:
    // where it differed the last time, looked at first, and the place of
    // the first difference found now.
    bool stateIs(const Held &state, int &differed) const;
    bool stillAs(const Held &state) const;
    bool servesFromSettle(const CircuitDocument &document, const QMap<QString, double> &inputs, double dt,
                          const QMap<QString, double> &pullups) const;
    const Transition *transitionFor(const CircuitDocument &document, const QMap<QString, double> &inputs, double dt,
                                    const QMap<QString, double> &pullups);
    void dropTransitions();
    // A hash of componentStates, wireStates and the held capacitor and
    // inductor values, equal for equal bits; known at once while the state
    // is a transition's before or after whose hash was taken.
    std::uint64_t stateHash();
    std::uint64_t mapHash(const QMap<QString, double> &map, int kind);
    // The key of a start: its state's hash, inputs, pull-ups, kind and step
    // (dt's bits, or any positive length when anyStep).
    std::uint64_t transitionKey(std::uint64_t state, const QMap<QString, double> &inputs,
                                const QMap<QString, double> &pullups, double dt, bool anyStep);
    // Whether a start of this key came before (a start seen once is kept the
    // next time, so that states that never come back cost no copies).
    bool seenBefore(std::uint64_t key);
    // The index's places a key may take: each slot (-1 where free) with the
    // key it was kept under, so that a look reads one cache line.
    struct alignas(64) TransitionBucket
    {
        static constexpr int kPlaces = 4;
        std::uint64_t keys[kPlaces] = {};
        int at[kPlaces] = {-1, -1, -1, -1};
    };
    TransitionBucket &bucketOf(std::uint64_t key);
    // Kept in the next slot; made is moved from unless steady.
    void keepTransition(Repeat &made, bool steady, Held &&before, std::uint64_t key);
    // A model-state map given up while nothing else holds it, kept (up to
    // kSpareStates) for ownComponentStates; map is left empty then.
    void spareStates(QMap<QString, CircuitModelState> &map) const;
    // componentStates unshared, as a write access would leave it: through a
    // spare map of the same keys (each sharing its characters) where one is
    // kept, its nodes assigned instead of made anew.
    void ownComponentStates();
    bool heldStill() const;
    bool repeatHolds(const Repeat &record, const CircuitDocument &document, const QMap<QString, double> &inputs,
                     double dt, const QMap<QString, double> &pullups) const;
    // A timed record that answers this timed solve of another length.
    Repeat *anyStepRecord(const CircuitDocument &document, const QMap<QString, double> &inputs, double dt,
                          const QMap<QString, double> &pullups);
    void dropRepeats();
    void dropFromSettle();
    // The record of the kind of this solve, or the one it would replace.
    Repeat &recordFor(double dt);
    // The steps of solve.
    CircuitSolution answerRepeat(Repeat &answer, double dt);
    CircuitSolution serveFromSettle(Repeat &record, double dt, double timeBefore);
    CircuitSolution recallTransition(const Transition &transition, Repeat &record, double dt, double timeBefore);
    CircuitSolution solveAndKeep(const CircuitDocument &document, const QMap<QString, double> &inputs, double dt,
                                 const QMap<QString, double> &pullups, Repeat &record, bool keep, double timeBefore);

    I2cDeviceHandlers m_i2c;
    // Whether m_i2c's digital and peripheral answers are the families' own.
    bool m_i2cOwn[2] = {true, true};
    // Board runs alternate a few step lengths (a quantum, one cycle more,
    // the step's rest) with their settles.
    static constexpr int kRepeatRecords = 4;
    Repeat m_repeat[kRepeatRecords];
    int m_nextRecord = 0; // the timed record replaced last
    Held m_held;
    FromSettle m_fromSettle;
    // Board runs go round long cycles of whole states (an I2C display's
    // writes among them): thousands of distinct starts, each coming back
    // after thousands of solves. Slots are reused in turn once all are made;
    // the index maps a key's low bits to a bucket of the slots kept under them.
    static constexpr int kTransitions = 8192;
    static constexpr int kTransitionIndex = 4 * kTransitions;
    static constexpr int kBucket = TransitionBucket::kPlaces; // index places a key may take
    static constexpr int kSeenStarts = 4 * kTransitions;
    std::vector<Transition> m_transitions;
    std::vector<TransitionBucket> m_transitionAt;
    std::vector<std::uint64_t> m_seenStarts;
    int m_nextTransition = 0;
    static constexpr int kSpareStates = 4;
    mutable std::vector<QMap<QString, CircuitModelState>> m_spareStates;
    // Kept solves since the last recall: past as many as the slots, only
    // starts seen before are kept. An I2C display's run meets most of its
    // starts again within a few thousand solves, but only after thousands of
    // new ones (a new step of the sketch): a smaller limit kept each start
    // only at its second coming, so it was solved in full twice.
    int m_unrecalled = 0;
    static constexpr int kUnrecalledLimit = kTransitions;
    // The state whose hash is known: a transition's before or after.
    int m_hashedSlot = -1;
    bool m_hashedAfter = false;
    // The hash of the id at each place of componentStates and wireStates.
    std::vector<std::pair<QString, std::uint64_t>> m_idHashes[2];
    // The start of the solve in hand, as transitionFor found it.
    std::uint64_t m_startHash = 0;
    // Input and pull-up maps hashed lately (the callers hand the same few).
    struct MapHash
    {
        QMap<QString, double> map;
        std::uint64_t hash = 0;
    };
    static constexpr int kMapHashes = 8;
    MapHash m_mapHashes[2][kMapHashes];
    int m_nextMapHash[2] = {0, 0};
    bool m_repeatsEnabled = true;
    bool m_memosEnabled = true;
    bool repeatsOn() const { return m_repeatsEnabled && m_memosEnabled; }
    int m_repeats = 0;
    int m_recalls = 0;
    int m_served = 0;
    int m_converged = 0;
    int m_keptUpdates = 0;
    int m_solves = 0;
    int m_unknowns = 0;
    int m_passes = 0;
    std::unique_ptr<BusCache> m_bus;
    std::shared_ptr<Topology> m_topology;
    // The assembly's matrix, kept with its storage from solve to solve.
    std::unique_ptr<SparseSystem> m_system;
    // Component id -> pin -> amperes of the last solve's final assembly.
    QMap<QString, QMap<QString, double>> m_pinRecord;
    // Node-based: references to an index survive later insertions.
    std::unordered_map<const ComponentDefinition *, QHash<QString, int>> m_pinIndex;
};

} // namespace studio::arduino
