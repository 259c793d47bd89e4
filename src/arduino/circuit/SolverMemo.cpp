// What a solve reuses of earlier ones: a committed solve given back while the
// state is the one it left, kept solves found by their start, the settle that
// answers the timed solve after it, and kept Newton iterations.

#include "arduino/circuit/SolverInternals.h"

namespace studio::arduino {

namespace {

// Anything a stamp or update writes while the settle is checked goes to a
// solution of its own, set apart before the first that may write.
void setApart(std::optional<CircuitSolution> &settled, CircuitSolution &solution)
{
    if (!settled) {
        settled.emplace();
        std::swap(*settled, solution);
    }
}

} // namespace

// What the settle's update of a part wrote: a kept update's, or its own.
struct SolveRun::SettleWrote
{
    const QMap<QString, double> &values;
    const QMap<QString, double> &currents;
    const QMap<QString, QString> &texts;
    const QStringList &warnings;
    const QString &message;
};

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
    if (!settleStartHolds(xs))
        return false;
    const std::vector<char> &rerun = findSettleReruns();
    const bool statesKept = solver.componentStates.size() == statesBefore && solver.wireStates.size() == wiresBefore
                            && std::none_of(updateWrites.begin(), updateWrites.end(),
                                            [&](const UpdateWrites &w) { return rerun[size_t(w.part)]; });
    std::optional<CircuitSolution> settled;
    const auto restore = qScopeGuard([&] {
        if (settled)
            std::swap(*settled, solution);
    });
    // With every state kept and the last pass at its own result, the first
    // timed pass and the final assembly are the settle's own.
    if ((!statesKept || !sameVector(finalPoint, xs)) && !settleAssemblyHolds(xs, rerun, settled))
        return false;
    // The states of the parts whose second update ran, as they were before it.
    std::vector<std::pair<int, CircuitModelState>> left;
    const qsizetype states = solver.componentStates.size();
    bool same = true;
    for (const UpdateWrites &w : updateWrites) {
        if (!rerun[size_t(w.part)])
            continue;
        same = settleUpdateSame(w, left, settled);
        if (!same)
            break;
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

// The first point, initialGuess's from the voltages just committed, is xs.
// Those are xs's by contact (each key once, every node some contact's net),
// so every node's guess is its own value; only the sources' currents are
// looked up.
bool SolveRun::settleStartHolds(const std::vector<double> &xs)
{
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
    return true;
}

// Per part, whether its model's update is run again. A model whose update
// left its state as it was before the settle would do the same again; the
// others are run again. Where the update read the state the solve began
// with and was given back from a kept one (or kept itself) whose left state
// the part still holds, the state is as before exactly when that kept one
// left what it read.
const std::vector<char> &SolveRun::findSettleReruns()
{
    std::vector<char> &rerun = tables->checkRerun;
    rerun.assign(parts.size(), 1);
    size_t writesAt = 0;
    for (const auto &[index, before] : modelStatesBefore) {
        while (writesAt < updateWrites.size() && updateWrites[writesAt].part < index)
            ++writesAt;
        const PartEntry &part = parts[size_t(index)];
        const UpdateWrites *w =
            writesAt < updateWrites.size() && updateWrites[writesAt].part == index ? &updateWrites[writesAt] : nullptr;
        if (w && w->beganShared && w->from >= 0 && part.leftBy == w->from && part.left.shares(*part.state))
            rerun[size_t(index)] = !part.updates[size_t(w->from)].stateKept;
        else
            rerun[size_t(index)] = !before->same(*part.state);
    }
    return rerun;
}

// Whether the first timed pass would assemble what the settle's final
// assembly did. Stamps that read what they read in the final assembly, at
// the same point, assemble what it did; otherwise the assembly is made again.
bool SolveRun::settleAssemblyHolds(const std::vector<double> &xs, const std::vector<char> &rerun,
                                   std::optional<CircuitSolution> &settled)
{
    if (finalKnown && stampInputsHold(&rerun))
        return finalHeldLast && sameVector(atResultB, finalB);
    setApart(settled, solution);
    recordSlots.assign(size_t(contactKeys.size()), kUnrecorded);
    if (!assemble(xs, true) || !A.holdsAssembly(finalMatrix) || !sameVector(b, finalB)
        || !sameVector(recordSlots, finalRecord) || !pinRecord.isEmpty() || !solution.message.isEmpty()
        || !solution.values.isEmpty() || !solution.currents.isEmpty() || !solution.texts.isEmpty()
        || !solution.warnings.isEmpty())
        return false;
    b.clear();
    return true;
}

// Whether a part's second update would write what the settle's wrote: known
// from the kept update whose left state the part holds, from a kept second
// update that read the same, or by running it.
bool SolveRun::settleUpdateSame(const UpdateWrites &w, std::vector<std::pair<int, CircuitModelState>> &left,
                                std::optional<CircuitSolution> &settled)
{
    PartEntry &part = parts[size_t(w.part)];
    const PartEntry::KeptRecheck *given = w.kept >= 0 ? &part.updates[size_t(w.kept)].writes : nullptr;
    const SettleWrote wrote{given ? given->values : w.values, given ? given->currents : w.currents,
                            given ? given->texts : w.texts, given ? given->warningsAfter : w.warningsAfter,
                            given ? given->message : w.message};
    // The part still holds the state the settle's update left, which a
    // kept update left: its second update, once found, is known. It reads
    // the potentials and warnings that kept one read (the settle's update
    // read them, at the same point).
    PartEntry::KeptUpdate *from =
        w.from >= 0 && part.leftBy == w.from && part.left.shares(*part.state) ? &part.updates[size_t(w.from)] : nullptr;
    if (from && from->recheck >= 0) {
        const bool same = !stepTouched && !timeTouched && !dtRead && !timeRead && from->recheckSame;
        if (same)
            ++solver.m_keptUpdates;
        return same;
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
        const bool wroteSame = known->message == wrote.message && sameEntries(known->values, wrote.values)
                               && sameEntries(known->currents, wrote.currents) && known->texts == wrote.texts
                               && known->warningsAfter == wrote.warnings;
        if (from) {
            from->recheck = knownAt;
            from->recheckSame = wroteSame;
        }
        const bool same = !stepTouched && !timeTouched && !dtRead && !timeRead && wroteSame;
        if (same)
            ++solver.m_keptUpdates;
        return same;
    }
    setApart(settled, solution);
    left.emplace_back(w.part, *part.state);
    return rerunSettleUpdate(part, w, wrote, from, hash, left.back().second);
}

// The part's second update run on the state the settle left (found), and
// kept with what it read when it left that state as it was.
bool SolveRun::rerunSettleUpdate(PartEntry &part, const UpdateWrites &w, const SettleWrote &wrote,
                                 PartEntry::KeptUpdate *from, std::size_t hash, const CircuitModelState &found)
{
    const std::vector<double> &potentials = part.pinVolts;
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
    const bool same = !stepTouched && !timeTouched && !dtRead && !timeRead && own.message == wrote.message
                      && sameEntries(own.values, wrote.values) && sameEntries(own.currents, wrote.currents)
                      && own.texts == wrote.texts && own.warnings == wrote.warnings;
    if (!same)
        return false;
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
    return true;
}

namespace {

bool emptyState(const CircuitModelState &s)
{
    return s.values.isEmpty() && s.texts.isEmpty() && s.bytes.isEmpty();
}

} // namespace

const CircuitSolver::Topology::Converged *SolveRun::converged(const std::vector<double> &guess)
{
    if (!solver.repeatsOn() || !pinRecord.isEmpty() || tables->converged.empty() || tables->convergedLent)
        return nullptr;
    const std::size_t hash = guessHash(guess);
    const std::vector<std::size_t> &hashes = tables->convergedHashes;
    for (size_t at = 0; at < hashes.size(); ++at) {
        if (hashes[at] != hash)
            continue;
        const CircuitSolver::Topology::Converged &e = tables->converged[at];
        if (e.settling != solver.settling || !sameBits(e.dt, dt) || e.probe != settleProbe
            || !sameVector(e.guess, guess) || !sameEntries(e.inputs, inputs) || !sameEntries(e.pullups, pullups)
            || e.ohmmeters != ohmmeterPowered || e.sourceNodes.size() != 2 * size_t(registration.sources.size()))
            continue;
        bool same = true;
        for (qsizetype k = 0; same && k < registration.sources.size(); ++k) {
            const SourceBranch &src = registration.sources.at(k);
            same = e.sourceNodes[size_t(2 * k)] == src.positiveNode
                   && e.sourceNodes[size_t(2 * k + 1)] == src.negativeNode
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

void CircuitSolver::holdOwnState(Held &h) const
{
    // A map still shared needs no new copy (nor the old one given up).
    const auto hold = [](auto &to, const auto &from) {
        if (!to.isSharedWith(from))
            to = from;
    };
    h.valid = true;
    if (!h.componentStates.isSharedWith(componentStates)) {
        spareStates(h.componentStates);
        h.componentStates = componentStates;
    }
    hold(h.wireStates, wireStates);
    hold(h.capacitorVoltages, capacitorVoltages);
    hold(h.inductorCurrents, inductorCurrents);
    hold(h.lastVoltages, lastVoltages);
    hold(h.lastSourceCurrents, lastSourceCurrents);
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
enum StateDifference : int {
    kSameState = -1,
    kWires = -2,
    kCapacitors = -3,
    kInductors = -4,
    kSources = -5,
    kVoltages = -6
};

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
    case kSameState: break;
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
    differed = at >= 0                                                  ? int(at)
               : !sameStates(s.wireStates, wireStates)                  ? kWires
               : !sameEntries(s.capacitorVoltages, capacitorVoltages)   ? kCapacitors
               : !sameEntries(s.inductorCurrents, inductorCurrents)     ? kInductors
               : !sameEntries(s.lastSourceCurrents, lastSourceCurrents) ? kSources
               : !sameEntries(s.lastVoltages, lastVoltages)             ? kVoltages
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
        const TransitionBucket &bucket = bucketOf(key);
        int found = -1;
        for (int i = 0; i < kBucket && found < 0; ++i) {
            if (bucket.at[i] >= 0 && bucket.keys[i] == key)
                found = bucket.at[i];
        }
        if (found < 0)
            continue;
        Transition &t = m_transitions[size_t(found)];
        const Repeat &r = t.solve;
        if (r.valid && r.settling == settling && time >= r.time
            && (sameBits(r.dt, dt) || (r.anyStep && timed && time + dt >= r.reached))
            && sameEntries(r.given->inputs, inputs) && sameEntries(r.given->pullups, pullups)
            && stateIs(t.before, t.differed) && r.given->document == document) {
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

// ids: the hash of the key at each place, kept while the key there shares
// its characters (ids are made once and handed on). Each state's maps keep
// their own hashes until they change, so only the states written since are
// walked.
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
        // one mix a state: its parts told apart by odd factors first
        h = mixed(h, id.second + s.values.contentHash() * 0x9e3779b97f4a7c15ULL
                         + s.texts.contentHash() * 0xbf58476d1ce4e5b9ULL
                         + s.bytes.contentHash() * 0x94d049bb133111ebULL);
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
        m_transitionAt.resize(kTransitionIndex / kBucket);
    int slot = int(m_transitions.size());
    if (slot < kTransitions) {
        m_transitions.emplace_back();
    } else {
        slot = m_nextTransition;
        m_nextTransition = (m_nextTransition + 1) % kTransitions;
        TransitionBucket &old = bucketOf(m_transitions[size_t(slot)].key);
        std::replace(std::begin(old.at), std::end(old.at), slot, -1);
        if (m_hashedSlot == slot)
            m_hashedSlot = -1;
    }
    Transition &t = m_transitions[size_t(slot)];
    if (steady)
        t.solve = made;
    else
        t.solve = std::move(made);
    t.steady = steady;
    spareStates(t.before.componentStates);
    t.before = std::move(before);
    spareStates(t.after.componentStates);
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
    TransitionBucket &bucket = bucketOf(key);
    int place = -1;
    for (int i = 0; i < kBucket && place < 0; ++i) {
        if (bucket.at[i] >= 0 && bucket.at[i] != slot && bucket.keys[i] == key)
            place = i;
    }
    for (int i = 0; i < kBucket && place < 0; ++i) {
        if (bucket.at[i] < 0)
            place = i;
    }
    if (place < 0) {
        std::move(std::begin(bucket.at) + 1, std::end(bucket.at), std::begin(bucket.at));
        std::move(std::begin(bucket.keys) + 1, std::end(bucket.keys), std::begin(bucket.keys));
        place = kBucket - 1;
    }
    bucket.at[place] = slot;
    bucket.keys[place] = key;
    ++m_unrecalled;
}

void CircuitSolver::spareStates(QMap<QString, CircuitModelState> &map) const
{
    if (map.isEmpty() || !map.isDetached() || m_spareStates.size() >= size_t(kSpareStates))
        return;
    m_spareStates.push_back(std::move(map));
    map = {};
}

void CircuitSolver::ownComponentStates()
{
    if (componentStates.isEmpty() || componentStates.isDetached())
        return;
    // The newest spare first; one of other keys (the parts changed) is let go.
    while (!m_spareStates.empty()) {
        QMap<QString, CircuitModelState> own = std::move(m_spareStates.back());
        m_spareStates.pop_back();
        if (own.size() != componentStates.size())
            continue;
        // Held here alone, so written in place; a state that shares its
        // maps already is left as it is.
        auto i = own.begin();
        const auto end = own.end();
        auto j = componentStates.cbegin();
        for (; i != end && sharesCharacters(i.key(), j.key()); ++i, ++j) {
            CircuitModelState &to = i.value();
            const CircuitModelState &from = j.value();
            if (!to.values.isSharedWith(from.values) || !to.texts.isSharedWith(from.texts)
                || !to.bytes.isSharedWith(from.bytes))
                to = from;
        }
        if (i != end)
            continue;
        componentStates = std::move(own);
        return;
    }
}

CircuitSolver::TransitionBucket &CircuitSolver::bucketOf(std::uint64_t key)
{
    return m_transitionAt[size_t(key % (kTransitionIndex / kBucket))];
}

void CircuitSolver::dropTransitions()
{
    m_transitions.clear();
    m_transitionAt.clear();
    m_seenStarts.clear();
    m_nextTransition = 0;
    m_hashedSlot = -1;
    m_unrecalled = 0;
    m_spareStates.clear();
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

bool CircuitSolver::servesFromSettle(const CircuitDocument &document, const QMap<QString, double> &inputs, double dt,
                                     const QMap<QString, double> &pullups) const
{
    // The settle looked at no time, so any time will do.
    const FromSettle &f = m_fromSettle;
    return repeatsOn() && f.valid && !settling && dt > 0 && std::isfinite(dt) && stillAs(f.after)
           && sameEntries(f.solve.given->inputs, inputs) && sameEntries(f.solve.given->pullups, pullups)
           && f.solve.given->document == document;
}

bool CircuitSolver::repeatHolds(const Repeat &r, const CircuitDocument &document, const QMap<QString, double> &inputs,
                                double dt, const QMap<QString, double> &pullups) const
{
    // A model may have read only comparisons with time that hold from then
    // on: never given back at an earlier time.
    return r.valid && time >= r.time && sameBits(r.dt, dt) && r.settling == settling
           && sameEntries(r.given->inputs, inputs) && sameEntries(r.given->pullups, pullups)
           && r.given->document == document;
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
            && sameEntries(r.given->inputs, inputs) && sameEntries(r.given->pullups, pullups)
            && r.given->document == document)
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

void CircuitSolver::setMemosEnabled(bool enabled)
{
    m_memosEnabled = enabled;
    if (!enabled) {
        dropRepeats();
        dropTransitions();
        dropFromSettle();
    }
}

} // namespace studio::arduino
