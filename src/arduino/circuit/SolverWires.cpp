// Wire and breadboard strip currents in a solve's result pass: the spanning
// forest, the currents along it, and the heat they make.

#include "arduino/circuit/SolverInternals.h"

#include "core/Localization.h"

namespace studio::arduino {

// A spanning forest of the wires and breadboard strips, made once for a
// set of tables: per tree its contacts in breadth-first order with each
// one's parent and joining edge, the edge of each document wire, and the
// breadboard part of each strip.
void SolveRun::buildForest()
{
    CircuitSolver::Topology &forest = *tables;
    if (forest.forestBuilt)
        return;
    forest.forestBuilt = true;
    const int count = int(contactKeys.size());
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

// The currents through the wires and strips: given back with the pin
// results or the slots seen, else spread over the forest.
void SolveRun::forestCurrents(ResultPass &pass)
{
    CircuitSolver::Topology &forest = *tables;
    // The currents of the document's wires, and per part of its strips.
    const std::vector<double> *&wireAmps = pass.wireAmps;
    const std::vector<double> *&stripAmps = pass.stripAmps;
    bool &wireOverstressed = pass.wireOverstressed;
    wireAmps = &forest.wireAmps;
    stripAmps = &forest.stripAmps;
    PinResults *const given = pass.given;
    PinResults *const making = pass.making;
    if (given) {
        wireAmps = &given->wireAmps;
        stripAmps = &given->stripAmps;
        wireOverstressed = given->overstressed;
    } else if (pass.slotsSeen) {
        wireAmps = &pass.slotsSeen->wireAmps;
        stripAmps = &pass.slotsSeen->stripAmps;
        wireOverstressed = pass.slotsSeen->overstressed;
    } else {
        wireOverstressed = spreadCurrents(pass);
    }
    if (making) {
        making->wireAmps = *wireAmps;
        making->stripAmps = *stripAmps;
        making->overstressed = wireOverstressed;
        making->forestHeld = true;
    }
}

// The pin currents by contact, read from the values the map was filled
// with (of equal keys the last, as the map keeps): models never write it.
[[gnu::always_inline]] inline void SolveRun::pinCurrentsByContact(bool flat, std::vector<double> &accumulated)
{
    SortedKeys &pinKeys = tables->pinCurrentKeys;
    if (flat) {
        for (size_t c = 0; c < recordSlots.size(); ++c) {
            if (!isUnrecorded(recordSlots[c]))
                accumulated[c] = recordSlots[c];
        }
        return;
    }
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

// Each tree's currents carried from its leaves to its root: an edge takes
// what lies beyond it.
[[gnu::always_inline]] inline void SolveRun::carryToRoots(std::vector<double> &accumulated,
                                                          std::vector<double> &edgeCurrent)
{
    const CircuitSolver::Topology &forest = *tables;
    for (size_t t = 0; t < forest.treeStarts.size(); ++t) {
        const size_t first = size_t(forest.treeStarts[t]);
        const size_t last =
            t + 1 < forest.treeStarts.size() ? size_t(forest.treeStarts[t + 1]) : forest.forestOrder.size();
        for (size_t q = last; q-- > first + 1;) {
            const int at = forest.forestOrder[q];
            edgeCurrent[forest.parentEdge[at]] = std::fabs(accumulated[at]);
            accumulated[forest.parentOf[at]] += accumulated[at];
        }
    }
}

// What a flat pass gave, kept first among the slots seen lately.
void SolveRun::keepSlotResults(bool wireOverstressed)
{
    CircuitSolver::Topology &kept = *tables;
    std::vector<CircuitSolver::Topology::SlotResults> &seen = kept.slotResults;
    if (seen.size() < size_t(CircuitSolver::Topology::kSlotResults))
        seen.emplace_back();
    std::rotate(seen.begin(), seen.end() - 1, seen.end());
    CircuitSolver::Topology::SlotResults &made = seen.front();
    made.slotValues = recordSlots;
    made.pinsHeld = kept.slotMisses <= CircuitSolver::Topology::kSlotResults;
    made.pinCurrents = made.pinsHeld ? solution.pinCurrents : QMap<QString, double>();
    made.wireAmps = kept.wireAmps;
    made.stripAmps = kept.stripAmps;
    made.overstressed = wireOverstressed;
}

// Each contact's pin current carried from the leaves of its tree to the
// root. Fills the wire currents and per part the largest current of its
// strips; whether a wire is overstressed.
bool SolveRun::spreadCurrents(ResultPass &pass)
{
    CircuitSolver::Topology &forest = *tables;
    const int count = int(contactKeys.size());
    const bool flat = pass.flat;
    bool wireOverstressed = false;
    std::vector<double> &accumulated = forest.accumulated;
    accumulated.assign(size_t(count), 0.0);
    pinCurrentsByContact(flat, accumulated);
    std::vector<double> &edgeCurrent = forest.edgeCurrent;
    edgeCurrent.assign(ends.size(), 0.0);
    carryToRoots(accumulated, edgeCurrent);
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
    if (flat)
        keepSlotResults(wireOverstressed);
    return wireOverstressed;
}

// A breadboard's dose of its hottest strip.
void SolveRun::heatBreadboards(ResultPass &pass)
{
    const std::vector<double> &stripCurrent = *pass.stripAmps;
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
            pass.newFailure = true;
    }
}

// The ids and current keys of the document's wires, kept while the wires
// are the ones they were read from.
void SolveRun::nameWires()
{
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
}

// The wire currents among the held-back current inserts.
void SolveRun::addWireCurrents(ResultPass &pass)
{
    CircuitSolver::Topology &keptWires = *tables;
    currentValues.insert(currentValues.end(), pass.wireAmps->begin(), pass.wireAmps->end());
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

// A wire's dose of its current.
void SolveRun::heatWires(ResultPass &pass)
{
    static const QString wireFamily = QStringLiteral("jumper-wire");
    static const QString wireReason = Localization::tr("Перегрев провода");
    // Without wire states, only an overstressed wire would get one.
    const bool wiresTaken = !solver.wireStates.isEmpty() || pass.wireOverstressed;
    for (qsizetype i = 0; wiresTaken && i < document.wires.size(); ++i) {
        const CircuitWire &w = document.wires.at(i);
        const double current = (*pass.wireAmps)[size_t(i)];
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
            pass.newFailure = true;
    }
}

// The failure marks of the wires that failed.
void SolveRun::markFailedWires()
{
    for (const CircuitWire &w : document.wires) {
        if (solver.wireStates.isEmpty())
            break;
        const auto it = solver.wireStates.constFind(w.id);
        if (it == solver.wireStates.constEnd() || !isFailedState(*it))
            continue;
        putValue(QStringLiteral("wire:") + w.id + QStringLiteral(":failed"), 1);
        solution.texts.insert(QStringLiteral("wire:") + w.id + QStringLiteral(":failure"),
                              it->texts.value(kDamageReasonKey));
    }
}

} // namespace studio::arduino
