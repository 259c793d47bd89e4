#include "arduino/circuit/SolverInternals.h"

namespace studio::arduino {

CircuitSolution SolveRun::run()
{
    CircuitSolution early;
    if (!prepare(early))
        return early;
    statesBefore = solver.componentStates.size();
    wiresBefore = solver.wireStates.size();
    // Only a settle over parts that hold nothing between steps, with no
    // supply nudge, may stand for a timed solve.
    settleProbe =
        solver.repeatsOn() && solver.settling && dt == 0 && tables->supplyFloors.empty() && tables->heldParts.empty();
    findStates();
    readHeldValues();
    snapshotModelStates();
    initialGuess(runGuess);
    if (const CircuitSolver::Topology::Converged *kept = converged(runGuess))
        return resultsFromConverged(kept);
    return solveAfresh();
}

// Only a part's own results write its held value, after its stamps.
void SolveRun::readHeldValues()
{
    for (const int index : tables->heldParts) {
        PartEntry &part = parts[size_t(index)];
        const QMap<QString, double> &held =
            part.kind == Kind::Capacitor ? solver.capacitorVoltages : solver.inductorCurrents;
        const auto it = held.constFind(part.component->id);
        part.heldPresent = it != held.constEnd();
        part.held = part.heldPresent ? *it : 0.0;
    }
}

// The model parts' states as the solve finds them (modelStatesBefore).
void SolveRun::snapshotModelStates()
{
    if (solver.repeatsOn() && tables->stateSnapshots.size() != parts.size())
        tables->stateSnapshots.resize(parts.size());
    for (size_t m = 0; solver.repeatsOn() && m < tables->modelParts.size(); ++m) {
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
}

// The Newton iteration and the final assembly as they went then; what the
// assembly leaves besides (the parts' state entries) made here.
CircuitSolution SolveRun::resultsFromConverged(const CircuitSolver::Topology::Converged *kept)
{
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

// The Newton iteration, the final assembly with the pin record, and the
// converged run kept where it read nothing that varies.
CircuitSolution SolveRun::solveAfresh()
{
    const bool flags[] = {dtRead, timeRead, stepTouched, timeTouched, changed};
    tracking = solver.repeatsOn() && pinRecord.isEmpty();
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

CircuitSolver::CircuitSolver()
    : m_i2c{digitalI2cTransfer, peripheralI2cTransfer}
    , m_bus(std::make_unique<BusCache>())
    , m_system(std::make_unique<SparseSystem>())
{}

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
    const bool still = repeatsOn() && heldStill();
    Repeat *answer = nullptr;
    if (still)
        answer =
            repeatHolds(record, document, inputs, dt, pullups) ? &record : anyStepRecord(document, inputs, dt, pullups);
    if (answer)
        return answerRepeat(*answer, dt);
    if (!still)
        dropRepeats();
    const double timeBefore = time;
    if (servesFromSettle(document, inputs, dt, pullups))
        return serveFromSettle(record, dt, timeBefore);
    bool keep = false;
    if (repeatsOn()) {
        if (const Transition *t = transitionFor(document, inputs, dt, pullups))
            return recallTransition(*t, record, dt, timeBefore);
        // A transition's copies make the solve copy the maps it writes:
        // while recalls come they pay for that; past a ring of them kept in
        // vain, only a start that came before is kept.
        const bool timed = !settling && dt > 0 && std::isfinite(dt);
        keep = seenBefore(transitionKey(m_startHash, inputs, pullups, dt, timed)) || m_unrecalled < kUnrecalledLimit;
    }
    return solveAndKeep(document, inputs, dt, pullups, record, keep, timeBefore);
}

// A kept record that holds for this solve, given back.
CircuitSolution CircuitSolver::answerRepeat(Repeat &answer, double dt)
{
    ++m_repeats;
    lastInputs = answer.given->inputs;
    lastPullups = answer.given->pullups;
    time += dt;
    m_unknowns = answer.unknowns;
    m_passes = answer.passes;
    if (answer.servesTimed)
        holdFromSettle(answer);
    CircuitSolution out = answer.given->solution;
    out.repeated = true;
    return out;
}

// What the timed solve would have given and kept: the settle's solution
// after one Newton pass, the state as it was, a steady record of this
// length that read no length.
CircuitSolution CircuitSolver::serveFromSettle(Repeat &record, double dt, double timeBefore)
{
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

// A kept transition from this start, given back with the state it left.
CircuitSolution CircuitSolver::recallTransition(const Transition &transition, Repeat &record, double dt,
                                                double timeBefore)
{
    const Transition *t = &transition;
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

// The solve run, and kept as this kind's record, the settle's or a
// transition where it may come again.
CircuitSolution CircuitSolver::solveAndKeep(const CircuitDocument &document, const QMap<QString, double> &inputs,
                                            double dt, const QMap<QString, double> &pullups, Repeat &record, bool keep,
                                            double timeBefore)
{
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
    // The run writes the states: made the solver's own first.
    ownComponentStates();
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
        keepTransition(made, run.steady, std::move(before), transitionKey(startHash, in, pu, dt, made.anyStep));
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

CircuitSolution CircuitSolver::settle(const CircuitDocument &document, const QMap<QString, double> &inputs,
                                      const QMap<QString, double> &pullups)
{
    struct Restore
    {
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

} // namespace studio::arduino
