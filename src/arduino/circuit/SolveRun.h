// One solve in hand: the working tables of preparation, the assembly, the
// Newton iteration and the result pass. Private to the circuit folder.
#pragma once

#include "arduino/circuit/SolverTopology.h"

namespace studio::arduino {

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
    struct SettleWrote;
    bool settleStartHolds(const std::vector<double> &xs);
    const std::vector<char> &findSettleReruns();
    bool settleAssemblyHolds(const std::vector<double> &xs, const std::vector<char> &rerun,
                             std::optional<CircuitSolution> &settled);
    bool settleUpdateSame(const UpdateWrites &w, std::vector<std::pair<int, CircuitModelState>> &left,
                          std::optional<CircuitSolution> &settled);
    bool rerunSettleUpdate(PartEntry &part, const UpdateWrites &w, const SettleWrote &wrote,
                           PartEntry::KeptUpdate *from, std::size_t hash, const CircuitModelState &found);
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
    void readHeldValues();
    void snapshotModelStates();
    CircuitSolution resultsFromConverged(const CircuitSolver::Topology::Converged *kept);
    CircuitSolution solveAfresh();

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
    bool addPart(const CircuitComponent &c, int &contactCount, CircuitSolution &early);
    bool checkPartParameters(const PartEntry &part, int &contactCount, CircuitSolution &early);
    void describePart(PartEntry &part);
    bool addPartContacts(PartEntry &part, CircuitSolution &early);
    void joinNets();
    int referenceContact() const;
    void numberNodes(int reference);
    void findNonlinearAndSupplies();
    void orderRecords();
    void listPartRoles();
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
    void checkValueParameters(const PartEntry &p);
    void checkBuiltInParameters(const PartEntry &p);
    void checkVoltageSource(const PartEntry &p);
    void checkSignalGenerator(const PartEntry &p);
    void checkBoardSupply(const PartEntry &p);
    bool fedFromOutside(const QString &id);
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
    void stampMultimeter(const PartEntry &part);
    void stampPotentiometer(const PartEntry &part);
    void stampDiode(const PartEntry &part);
    void stampCapacitor(const PartEntry &part);
    void stampInductor(const PartEntry &part);
    void stampLogic(const PartEntry &part, const QString &model);
    bool assemble(const std::vector<double> &at, bool withRecord);
    void stampSources(const std::vector<double> &at);
    bool stampParts();
    void driveInputs();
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
    QMap<int, double> supplyFloors();
    bool nudgeLimitedSources(const QMap<int, double> &floors, QSet<int> &nudged, const std::vector<double> &xn,
                             std::vector<double> &xv);
    bool dampedStep(std::vector<double> &xv, const std::vector<double> &xn);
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
    bool sourcesAt(const std::vector<int> &places) const;
    PinResults *keptPinResults(const std::vector<double> &xs);
    PinResults *missedPinResults(const std::vector<double> &xs);
    void startPinResults(PinResults &making, const std::vector<double> &xs);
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
    static PartEntry::Results resultsBlock(const PartEntry &part);
    void resistorResults(PartEntry &part, double v0, double v1);
    void voltageSourceResults(PartEntry &part);
    void ohmmeterResults(PartEntry &part, double v0, double v1);
    void meterResults(PartEntry &part, PartEntry::Results block, double v0, double v1);
    void diodeResults(PartEntry &part, double v0, double v1);
    void capacitorResults(PartEntry &part, double v0, double v1);
    void inductorResults(PartEntry &part, double v0, double v1);
    void logicResults(PartEntry &part);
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
    void pinCurrentsByContact(bool flat, std::vector<double> &accumulated);
    void carryToRoots(std::vector<double> &accumulated, std::vector<double> &edgeCurrent);
    void keepSlotResults(bool wireOverstressed);
    void heatBreadboards(ResultPass &pass);
    void nameWires();
    void addWireCurrents(ResultPass &pass);
    void heatWires(ResultPass &pass);
    void markFailedWires();
    bool commitSourceCurrents(ResultPass &pass);
    bool sourcesNoted(const PinResults *noted) const;
    bool sourceCurrentsChanged();
    void orderSourceNames();
    double sourceCurrent(qsizetype k, const SortedKeys *filledOnce) const;
    bool sourceCurrentsDiffer(const SortedKeys *filledOnce) const;
    bool lastSourceKeysHeld() const;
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

} // namespace studio::arduino
