// The kept tables of a set of nets (CircuitSolver::Topology) and the
// helpers that build them. Private to the circuit folder.
#pragma once

#include "arduino/circuit/SolverKeys.h"

namespace studio::arduino {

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

} // namespace studio::arduino
