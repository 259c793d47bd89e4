// The result pass of a converged solve in outline, with the pin currents and
// voltages it starts from.

#include "arduino/circuit/SolverInternals.h"

namespace studio::arduino {

void SolveRun::flushCurrents()
{
    if (currentValues.empty())
        return;
    std::vector<SortedKeys> &fills = tables->currentFills;
    if (fills.size() <= size_t(currentFlushes))
        fills.resize(size_t(currentFlushes) + 1);
    SortedKeys &fill = fills[size_t(currentFlushes++)];
    const QStringList keys = currentApart                         ? currentKeys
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

// The result pass of a converged solve, in order: pin currents, voltages,
// the parts' results and model updates, overloaded pins, damage, wire and
// strip currents, heating, then the commit. Potentials read the solved
// vector through the pin tables: the same numbers as the solution's
// voltages, without a key per lookup.
CircuitSolution SolveRun::results(const std::vector<double> &xs)
{
    x = &xs;
    tables->valueKeys.clear();
    tables->valueNumbers.clear();
    valueMatched = 0;
    valueApart = false;
    // Left over by a solve that a model's message ended.
    currentValues.clear();
    ResultPass pass(xs);
    findPinResults(pass);
    recordSourceAndInputCurrents(pass);
    mergePinRecord(pass);
    fillPinCurrents(pass);
    fillVoltages(pass);
    for (int k = 0; k < int(registration.sources.size()); ++k)
        addCurrent(registration.sources.at(k).name, xs[N + k]);
    if (!partsAndUpdates())
        return std::move(solution);
    flushTexts();
    warnOverloadedInputs(pass);
    damageParts(pass);
    buildForest();
    forestCurrents(pass);
    heatBreadboards(pass);
    nameWires();
    addWireCurrents(pass);
    flushCurrents();
    heatWires(pass);
    markFailedWires();
    flushValues();
    // A part or wire that burnt out in this solve: the answer is a settle
    // of the circuit without it.
    if (pass.newFailure) {
        solver.time += dt;
        return solver.settle(document, inputs, pullups);
    }
    commit(pass, commitSourceCurrents(pass));
    return std::move(solution);
}

// Whether a kept entry's source contacts are those of the branches now.
[[gnu::always_inline]] inline bool SolveRun::sourcesAt(const std::vector<int> &places) const
{
    const QList<SourceBranch> &branches = registration.sources;
    if (places.size() != size_t(2 * branches.size()))
        return false;
    for (qsizetype k = 0; k < branches.size(); ++k) {
        if (places[size_t(2 * k)] != branches[k].positiveContact
            || places[size_t(2 * k + 1)] != branches[k].negativeContact)
            return false;
    }
    return true;
}

// The kept entry made from this solved vector, pin-record slots, source
// contacts and inputs, the one found last tried first; nullptr for none.
[[gnu::always_inline]] inline SolveRun::PinResults *SolveRun::keptPinResults(const std::vector<double> &xs)
{
    CircuitSolver::Topology &kept = *tables;
    std::vector<PinResults> &entries = kept.pinResults;
    PinResults *found = nullptr;
    for (size_t n = 0; n < entries.size() && !found; ++n) {
        const size_t k = (size_t(kept.lastPinResult) + n) % entries.size();
        PinResults &e = entries[k];
        if (sameVector(e.solved, xs) && sameVector(e.slotsIn, recordSlots) && sourcesAt(e.sourceSlots)
            && sameEntries(e.inputs, inputs)) {
            kept.lastPinResult = int(k);
            found = &e;
        }
    }
    return found;
}

// After a miss: while none come back the held maps go (their spares are
// refilled in place again), and a new entry is made only now and then, in
// a free place or over the oldest; nullptr when none is made.
[[gnu::always_inline]] inline SolveRun::PinResults *SolveRun::missedPinResults(const std::vector<double> &xs)
{
    CircuitSolver::Topology &kept = *tables;
    const QList<SourceBranch> &branches = registration.sources;
    std::vector<PinResults> &entries = kept.pinResults;
    kept.pinResultMisses = std::min(kept.pinResultMisses + 1, 1 << 20);
    if (kept.pinResultMisses == CircuitSolver::Topology::kPinResults + 1) {
        for (PinResults &e : entries) {
            e.pinsHeld = e.sourcesHeld = false;
            e.pinCurrents = {};
            e.sourceCurrents = {};
        }
    }
    const bool make =
        kept.pinResultMisses <= 2 * CircuitSolver::Topology::kPinResults || kept.pinResultMisses % 16 == 0;
    const bool onSlots = std::all_of(branches.begin(), branches.end(), [](const SourceBranch &b) {
        return b.positiveContact >= 0 && b.negativeContact >= 0;
    });
    if (!make || !onSlots)
        return nullptr;
    PinResults *making = nullptr;
    if (entries.size() < size_t(CircuitSolver::Topology::kPinResults)) {
        making = &entries.emplace_back();
    } else {
        making = &entries[size_t(kept.nextPinResult)];
        kept.nextPinResult = (kept.nextPinResult + 1) % CircuitSolver::Topology::kPinResults;
    }
    kept.lastPinResult = int(making - entries.data());
    startPinResults(*making, xs);
    return making;
}

// An entry keyed by this pass, holding none of its results yet.
[[gnu::always_inline]] inline void SolveRun::startPinResults(PinResults &making, const std::vector<double> &xs)
{
    making.solved.assign(xs.begin(), xs.end());
    making.slotsIn = recordSlots;
    making.sourceSlots.clear();
    for (const SourceBranch &b : registration.sources) {
        making.sourceSlots.push_back(b.positiveContact);
        making.sourceSlots.push_back(b.negativeContact);
    }
    making.inputs = inputs;
    making.pinsHeld = making.forestHeld = making.sourcesHeld = false;
    making.pinCurrents = {};
    making.sourceCurrents = {};
    making.voltageSpare = -1;
}

// A kept entry made from the same solved vector, pin-record slots, source
// contacts and inputs gives back the pin currents, voltages and forest
// currents it holds (pass.given); one found without all of them, or one
// made now, takes what this pass makes (pass.making).
void SolveRun::findPinResults(ResultPass &pass)
{
    const std::vector<double> &xs = pass.xs;
    if (!(solver.m_memosEnabled && pinRecord.isEmpty() && solution.pinCurrents.isEmpty() && solution.voltages.isEmpty()
          && N > 0 && xs.size() >= size_t(N)))
        return;
    if (PinResults *found = keptPinResults(xs)) {
        tables->pinResultMisses = 0;
        if (found->pinsHeld && found->forestHeld)
            pass.given = found;
        else
            pass.making = found;
    } else if (PinResults *made = missedPinResults(xs)) {
        pass.making = made;
    }
}

// The pin record of the sources' branch currents and of the driven inputs
// (each through its 25 ohm driver, back through its component's GND); entries
// the recording did not reach are dropped.
void SolveRun::recordSourceAndInputCurrents(ResultPass &pass)
{
    const std::vector<double> &xs = pass.xs;
    // The places of the input keys whose pins take more than 40 mA.
    std::vector<size_t> &overloads = tables->overloadedInputs;
    size_t j = 0;
    bool &erased = pass.erased;
    if (pass.given) {
        recordSlots = pass.given->slotsOut;
        overloads = pass.given->overloads;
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
            const double i = (pass.nodeVoltage(place.node) - it.value()) / 25;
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
}

// With entries outside the recordSlots (pass.flat false), the slots join
// them in pinRecord, and an entry being made is given up.
void SolveRun::mergePinRecord(ResultPass &pass)
{
    pass.flat = pinRecord.isEmpty();
    const bool flat = pass.flat;
    PinResults *&making = pass.making;
    bool &erased = pass.erased;
    if (making) {
        if (flat && !erased) {
            making->slotsOut = recordSlots;
            making->overloads = tables->overloadedInputs;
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
}

// Slots seen lately give back what they gave: the pin currents held with
// them (returned, or null), and the forest's currents (pass.slotsSeen).
const QMap<QString, double> *SolveRun::findSlotsSeen(ResultPass &pass)
{
    CircuitSolver::Topology::SlotResults *&slotsSeen = pass.slotsSeen;
    CircuitSolver::Topology &kept = *tables;
    const QMap<QString, double> *pinsSeen = nullptr;
    if (solver.m_memosEnabled && !pass.given && pass.flat && solution.pinCurrents.isEmpty()) {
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
    return pinsSeen;
}

// solution.pinCurrents: given back by a kept entry or slots seen, else
// filled from the record.
void SolveRun::fillPinCurrents(ResultPass &pass)
{
    const QMap<QString, double> *pinsSeen = findSlotsSeen(pass);
    if (pass.given)
        solution.pinCurrents = pass.given->pinCurrents;
    else if (pinsSeen)
        solution.pinCurrents = *pinsSeen;
    else if (pass.flat)
        fillPinCurrentsFromSlots(pass.slotsSeen);
    else
        fillPinCurrentsFromRecord();
    if (pass.making) {
        pass.making->pinsHeld = tables->pinResultMisses <= CircuitSolver::Topology::kPinResults;
        pass.making->pinCurrents = pass.making->pinsHeld ? solution.pinCurrents : QMap<QString, double>();
    }
}

// Every recorded current in recordSlots: the recorded contacts in record
// order, with the keys of that set of contacts kept.
void SolveRun::fillPinCurrentsFromSlots(CircuitSolver::Topology::SlotResults *slotsSeen)
{
    CircuitSolver::Topology &kept = *tables;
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
}

// From pinRecord by component and pin, the keys kept per place.
void SolveRun::fillPinCurrentsFromRecord()
{
    CircuitSolver::Topology &kept = *tables;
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

// solution.voltages: each contact key with its node's potential.
void SolveRun::fillVoltages(ResultPass &pass)
{
    const std::vector<double> &xs = pass.xs;
    CircuitSolver::Topology &kept = *tables;
    // A contact's voltage is its node's: a spare made from these very
    // node voltages holds this map (fewer nodes than contacts to look at).
    SortedKeys &filled = kept.voltageKeys;
    const size_t nodeCount = size_t(N);
    const bool byNodes = solver.m_memosEnabled && nodeCount > 0 && xs.size() >= nodeCount && solution.voltages.isEmpty()
                         && sameKeys(contactKeys, filled.keys);
    // The spare an entry noted, while it holds what it held then.
    PinResults *noted = pass.given ? pass.given : pass.making;
    const int at = noted ? noted->voltageSpare : -1;
    const bool spareHeld =
        byNodes && at >= 0 && filled.spareSerial[at] == noted->voltageSerial && !filled.spare[at].isEmpty();
    if (spareHeld)
        filled.lastSpare = at;
    const QMap<QString, double> *seen = spareHeld ? &filled.spare[at]
                                        : byNodes ? spareMadeFrom(filled, xs.data(), nodeCount)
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
            values[i] = pass.nodeVoltage(nodes[i]);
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

} // namespace studio::arduino
