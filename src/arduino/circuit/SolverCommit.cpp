// The end of a solve's result pass: the source currents and the commit into
// the solver's state.

#include "arduino/circuit/SolverInternals.h"

namespace studio::arduino {

// solver.lastSourceCurrents from this solve; whether they changed. Maps
// that keep every bit stay as they are: a repeat knows them by that.
bool SolveRun::commitSourceCurrents(ResultPass &pass)
{
    PinResults *noted = pass.given ? pass.given : pass.making;
    if (sourcesNoted(noted)) {
        const bool sourcesChanged = !sameEntries(noted->sourceCurrents, solver.lastSourceCurrents);
        if (sourcesChanged)
            solver.lastSourceCurrents = noted->sourceCurrents;
        return sourcesChanged;
    }
    const bool sourcesChanged = sourceCurrentsChanged();
    if (noted)
        noteSourceCurrents(noted);
    return sourcesChanged;
}

bool SolveRun::sourcesNoted(const PinResults *noted) const
{
    const QList<SourceBranch> &sources = registration.sources;
    // The source currents an entry noted with the currents map they were
    // read from, while that map is this solve's (the same spare of the same
    // fill, unchanged since): the same names give the same currents.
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
    return sourcesKnown;
}

// The names in ascending order, each once, found again only when they
// change.
[[gnu::always_inline]] inline void SolveRun::orderSourceNames()
{
    const QList<SourceBranch> &sources = registration.sources;
    CircuitSolver::Topology &named = *tables;
    bool sameNames = named.sourceNames.size() == sources.size();
    for (qsizetype k = 0; k < sources.size() && sameNames; ++k)
        sameNames = sameKey(named.sourceNames.at(k), sources[k].name);
    if (sameNames)
        return;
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
// filled once into the empty map, from keys that begin with the sources'
// names: the value kept for its place among them.
[[gnu::always_inline]] inline double SolveRun::sourceCurrent(qsizetype k, const SortedKeys *filledOnce) const
{
    const std::vector<double> &flushed = tables->flushedCurrents;
    const QString &name = registration.sources[k].name;
    if (filledOnce && k < filledOnce->keys.size() && size_t(k) < filledOnce->lastOf.size()
        && sharesCharacters(filledOnce->keys.at(k), name)) {
        const int at = filledOnce->lastOf[size_t(k)];
        if (at >= 0 && size_t(at) < flushed.size())
            return flushed[size_t(at)];
    }
    return solution.currents.value(name, 0.0);
}

// Whether the last map, of as many sources, differs from the currents now
// in a name or a value.
[[gnu::always_inline]] inline bool SolveRun::sourceCurrentsDiffer(const SortedKeys *filledOnce) const
{
    const std::vector<int> &order = tables->sourceOrder;
    bool differ = false;
    auto last = solver.lastSourceCurrents.cbegin();
    for (size_t k = 0; k < order.size() && !differ; ++k, ++last) {
        const int at = order[k];
        differ = !sameKey(last.key(), registration.sources[at].name)
                 || !sameBits(last.value(), sourceCurrent(at, filledOnce));
    }
    return differ;
}

// The same names as the last map's, in its order, and a map no one else
// holds: its values may be written in place.
[[gnu::always_inline]] inline bool SolveRun::lastSourceKeysHeld() const
{
    const std::vector<int> &order = tables->sourceOrder;
    bool held = order.size() == size_t(solver.lastSourceCurrents.size()) && solver.lastSourceCurrents.isDetached();
    if (held) {
        auto last = solver.lastSourceCurrents.cbegin();
        for (size_t k = 0; k < order.size() && held; ++k, ++last)
            held = sameKey(last.key(), registration.sources[order[k]].name);
    }
    return held;
}

// Sources named in ascending order, as many as the last map holds, are
// compared with it in place; only other ones are made into a map first.
bool SolveRun::sourceCurrentsChanged()
{
    const QList<SourceBranch> &sources = registration.sources;
    orderSourceNames();
    const SortedKeys *filledOnce =
        currentFlushes == 1 && !tables->currentFills.empty() ? &tables->currentFills.front() : nullptr;
    const std::vector<int> &order = tables->sourceOrder;
    bool sourcesChanged = true;
    if (order.size() == size_t(solver.lastSourceCurrents.size()))
        sourcesChanged = sourceCurrentsDiffer(filledOnce);
    if (sourcesChanged && lastSourceKeysHeld()) {
        auto last = solver.lastSourceCurrents.begin();
        for (size_t k = 0; k < order.size(); ++k, ++last)
            last.value() = sourceCurrent(order[k], filledOnce);
    } else if (sourcesChanged) {
        QMap<QString, double> sourceCurrents;
        for (qsizetype k = 0; k < sources.size(); ++k)
            sourceCurrents.insert(sources[k].name, sourceCurrent(k, filledOnce));
        sourcesChanged = !sameEntries(sourceCurrents, solver.lastSourceCurrents);
        if (sourcesChanged)
            solver.lastSourceCurrents = sourceCurrents;
    }
    return sourcesChanged;
}

// The source currents noted with the entry, with the currents map they
// were read from while that map is a spare of the last fill.
void SolveRun::noteSourceCurrents(PinResults *noted)
{
    const QList<SourceBranch> &sources = registration.sources;
    const std::vector<SortedKeys> &fills = tables->currentFills;
    const int lastFill = currentFlushes - 1;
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

// The solve committed into the solver: voltages, inputs, pull-ups and the
// time. steady when it changed nothing a solve reads and read no time.
void SolveRun::commit(ResultPass &pass, bool sourcesChanged)
{
    // Without repeats nothing is kept, and nothing needs comparing.
    bool stateChanged = changed || !solver.repeatsOn() || timeRead || solver.componentStates.size() != statesBefore
                        || solver.wireStates.size() != wiresBefore;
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
    servesTimed = settleProbe && settleServesTimed(pass.xs);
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

} // namespace studio::arduino
