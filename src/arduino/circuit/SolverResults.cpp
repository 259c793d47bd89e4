// The result pass of a converged solve: the parts' values and currents,
// the model updates, damage, and the commit into the solver's state.

#include "arduino/circuit/SolverInternals.h"

#include "core/Localization.h"

namespace studio::arduino {

namespace {

// Bit for bit; a few values are compared in place.
bool sameBytes(const double *a, const double *b, size_t n)
{
    if (n > 8)
        return std::memcmp(a, b, n * sizeof(double)) == 0;
    for (size_t i = 0; i < n; ++i) {
        if (!sameBits(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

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
                           : mode == QLatin1String("current")  ? R::CurrentMeter
                                                               : R::ByKind;
        }
        // No block below for the others, nor for switches and potentiometers.
        if (part.results == R::ByKind && (kind == Kind::Other || kind == Kind::Switch || kind == Kind::Potentiometer))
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
                solution.warnings.append(Localization::tr("Рассеиваемая мощность резистора %1 превышает %2 Вт.")
                                             .arg(id, QString::number(rating)));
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
            solution.warnings.append(
                Localization::tr("Ток светодиода %1 превышает 40 мА: нужен ограничивающий резистор.").arg(id));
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
            solution.warnings.append(
                Localization::tr("Логический элемент %1: питание вне диапазона модели 2–6 В.").arg(id));
        putValue(id, v(QStringLiteral("Y")) - v(QStringLiteral("GND")) > vs / 2 ? 1 : 0);
    }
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

// A kept entry made from the same solved vector, pin-record slots, source
// contacts and inputs gives back the pin currents, voltages and forest
// currents it holds (pass.given); one found without all of them, or one
// made now, takes what this pass makes (pass.making).
void SolveRun::findPinResults(ResultPass &pass)
{
    const std::vector<double> &xs = pass.xs;
    CircuitSolver::Topology &kept = *tables;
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
    PinResults *&given = pass.given;
    PinResults *&making = pass.making;
    if (solver.m_memosEnabled && pinRecord.isEmpty() && solution.pinCurrents.isEmpty() && solution.voltages.isEmpty()
        && N > 0 && xs.size() >= size_t(N)) {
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
            const bool make =
                kept.pinResultMisses <= 2 * CircuitSolver::Topology::kPinResults || kept.pinResultMisses % 16 == 0;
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

// Each part's results and model update, in order. False when a model's
// message ended the solve (the held-back inserts made, solution.ok false).
bool SolveRun::partsAndUpdates()
{
    tables->textsHeld.clear();
    if (settleProbe)
        updateWrites.reserve(parts.size());
    for (PartEntry &part : parts) {
        // Failure marks change only in the damage pass below.
        if (part.failed) {
            failedPartResults(part);
            continue;
        }
        if (part.results != PartEntry::Results::None)
            partResults(part);
        if (part.families)
            updatePart(part);
        if (!solution.message.isEmpty()) {
            flushCurrents();
            flushValues();
            flushTexts();
            solution.ok = false;
            return false;
        }
    }
    return true;
}

// A failed part: no current, failure marks, and the shaft or servo angle
// it was left at.
void SolveRun::failedPartResults(PartEntry &part)
{
    const QString &id = part.component->id;
    const QString &m = part.definition->model;
    addCurrent(id, 0);
    putValue(id, 0);
    putValue(id + QStringLiteral(":failed"), 1);
    const CircuitModelState &state = stateOf(part);
    if (isOneOf(m, {"peripheral-dc-motor", "peripheral-gearmotor", "peripheral-encoder-motor",
                    "peripheral-vibration-motor"}))
        putValue(id + QStringLiteral("/shaftAngleDegrees"),
                 state.values.value(QStringLiteral("motor/shaftAngleDegrees"), 0));
    if (m == QLatin1String("stepper-unipolar") || m == QLatin1String("stepper-bipolar")) {
        const double perRevolution =
            number(part.parameters, "stepsPerRevolution", m == QLatin1String("stepper-unipolar") ? 2048 : 200);
        const double a = state.values.value(QStringLiteral("stepper/motorSteps"), 0) * 360 / perRevolution;
        putValue(id + QStringLiteral("/shaftAngleDegrees"), a - 360 * std::floor(a / 360));
    }
    if (m == QLatin1String("peripheral-micro-servo"))
        putValue(id + QStringLiteral("/servoAngleDegrees"), state.values.value(QStringLiteral("servo/angle"), 90));
    holdText(id + QStringLiteral(":failure"), state.texts.value(kDamageReasonKey));
}

// A part's model update: one kept that read the same state, potentials
// and warnings is given back; otherwise the models run, and an update that
// looked at neither the length nor the time is kept.
void SolveRun::updatePart(PartEntry &part)
{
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
    const bool beganShared =
        settleProbe && index < tables->stateSnapshots.size() && tables->stateSnapshots[index].shares(*part.state);
    // Without repeats every update runs.
    const bool remembered =
        solver.repeatsOn()
        && (part.lookingRun < PartEntry::kLookingLimit || ++part.lookingProbe % PartEntry::kLookingProbe == 0);
    std::size_t hash = 0;
    // The state the part's last update left, while it holds it: the
    // updates kept from it are the ones that read it.
    const std::ptrdiff_t leftBy = remembered && part.leftBy >= 0 && part.left.shares(*part.state) ? part.leftBy : -1;
    const std::ptrdiff_t knownAt = remembered ? findKeptUpdate(part, leftBy, hash) : -1;
    if (knownAt >= 0)
        recallUpdate(part, index, beganShared, knownAt);
    else
        runUpdate(part, index, beganShared, remembered, leftBy, hash);
}

// The kept update that read what this one would (-1: none): first among
// those that followed the update whose state the part still holds, then
// by the hash of its state and potentials (hash, for keeping one made).
std::ptrdiff_t SolveRun::findKeptUpdate(PartEntry &part, std::ptrdiff_t leftBy, std::size_t &hash)
{
    const std::vector<double> &updatePotentials = part.pinVolts;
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
    if (knownAt < 0) {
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
    return knownAt;
}

// A kept update given back: its writes and the state it left, unrun.
void SolveRun::recallUpdate(PartEntry &part, std::size_t index, bool beganShared, std::ptrdiff_t knownAt)
{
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
}

// The models' update run on a solution of its own, merged into this one.
// While probing a settle, its writes are held in updateWrites.
void SolveRun::runUpdate(PartEntry &part, std::size_t index, bool beganShared, bool remembered, std::ptrdiff_t leftBy,
                         std::size_t hash)
{
    const std::vector<double> &updatePotentials = part.pinVolts;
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
    if (keep && !looked)
        w.from = keepUpdate(part, made, own, hash, leftBy);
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

// An update that looked at neither the length nor the time, kept with what
// it wrote and the state it left; its place among the part's kept ones.
std::ptrdiff_t SolveRun::keepUpdate(PartEntry &part, PartEntry::KeptUpdate &made, const CircuitSolution &own,
                                    std::size_t hash, std::ptrdiff_t leftBy)
{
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
    return madeAt;
}

// A warning per driven pin above 40 mA; a failed board drives nothing.
// With no part failed, the overloads found while recording the inputs'
// currents are the ones. Otherwise each key's component is the one its
// place in the tables has, and the marks are still those the tables were
// made for; contact keys are unique, so the key's voltage is its node's
// (0 for no contact or no node).
void SolveRun::warnOverloadedInputs(ResultPass &pass)
{
    const std::vector<size_t> &overloads = tables->overloadedInputs;
    if (tables->failedParts.isEmpty()) {
        size_t j = 0;
        size_t next = 0;
        for (auto it = inputs.begin(); it != inputs.end() && next < overloads.size(); ++it, ++j) {
            if (overloads[next] != j)
                continue;
            ++next;
            solution.warnings.append(Localization::tr("Ток вывода %1 превышает 40 мА.").arg(it.key()));
        }
    } else {
        size_t j = 0;
        for (auto it = inputs.begin(); it != inputs.end(); ++it) {
            const KeyPlace &place = keyPlace(tables->inputPlaces, j++, it.key());
            if (solver.isFailed(place.component))
                continue;
            if (std::fabs((it.value() - pass.nodeVoltage(place.node)) / 25) > 0.04)
                solution.warnings.append(Localization::tr("Ток вывода %1 превышает 40 мА.").arg(it.key()));
        }
    }
}

// Each part's overstress and damage dose; breadboards heat later, by their
// strips' currents.
void SolveRun::damageParts(ResultPass &pass)
{
    if (stepTouched || timeTouched || timeRead || dtRead)
        settleProbe = false;
    const bool solveCalm = solveIsCalm(pass);
    bool keepCalm = pass.flat && !solveCalm;
    for (PartEntry &part : parts)
        damagePart(part, pass, solveCalm, keepCalm);
    if (keepCalm)
        keepCalmSolve(pass.xs);
}

// The stress rules read nothing but the potentials and pin currents: with
// the solved vector and pin record of a solve kept as calm, bit for bit,
// no part is overstressed.
bool SolveRun::solveIsCalm(ResultPass &pass)
{
    CircuitSolver::Topology &calmTables = *tables;
    bool solveCalm = false;
    const std::vector<double> &xs = pass.xs;
    if (solver.m_memosEnabled && pass.flat) {
        const auto sameAs = [&](const std::vector<double> &in) {
            return in.size() == xs.size() + recordSlots.size()
                   && (xs.empty() || std::memcmp(in.data(), xs.data(), xs.size() * sizeof(double)) == 0)
                   && (recordSlots.empty()
                       || std::memcmp(in.data() + xs.size(), recordSlots.data(), recordSlots.size() * sizeof(double))
                              == 0);
        };
        for (int k = 0; k < calmTables.calmSolvesKept && !solveCalm; ++k) {
            if (sameAs(calmTables.calmSolves[size_t(k)])) {
                solveCalm = true;
                if (k > 0)
                    std::swap(calmTables.calmSolves[0], calmTables.calmSolves[size_t(k)]);
            }
        }
    }
    return solveCalm;
}

// A solve in which no part was overstressed, kept to be known again.
void SolveRun::keepCalmSolve(const std::vector<double> &xs)
{
    CircuitSolver::Topology &calmTables = *tables;
    std::vector<double> &in = calmTables.calmSolves[size_t(calmTables.nextCalmSolve)];
    calmTables.nextCalmSolve = (calmTables.nextCalmSolve + 1) % CircuitSolver::Topology::kCalmSolves;
    calmTables.calmSolvesKept =
        std::max(calmTables.calmSolvesKept,
                 calmTables.nextCalmSolve == 0 ? CircuitSolver::Topology::kCalmSolves : calmTables.nextCalmSolve);
    in.assign(xs.begin(), xs.end());
    in.insert(in.end(), recordSlots.begin(), recordSlots.end());
}

// A part's dose of its overstress, and its failure marks; keepCalm stays
// while no part is overstressed.
void SolveRun::damagePart(PartEntry &part, ResultPass &pass, bool solveCalm, bool &keepCalm)
{
    const QString &id = part.component->id;
    if (part.breadboard < 0)
        part.breadboard = part.definition->model == QLatin1String("breadboard") ? 1 : 0;
    if (part.breadboard)
        return;
    CircuitModelState &state = stateOf(part);
    // Marks change only here, and the tables are made anew for other
    // marks; a model may write its own state.
    // While the state is still the one its update left, that of a kept
    // update: what that one leaves is known once.
    PartEntry::KeptUpdate *leftKept =
        part.families && part.leftBy >= 0 && part.left.shares(state) ? &part.updates[size_t(part.leftBy)] : nullptr;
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
        return;
    StressRecord stress;
    stress.damageable = part.damageable;
    if (looked && solveCalm) {
        if (doseAtZero(part, state, leftKept))
            return;
    } else if (looked && !partStress(part, pass, state, leftKept, stress, keepCalm)) {
        return;
    }
    if (probe && !doseStaysStill(state, stress))
        settleProbe = false;
    if (before || addDamageDose(state, stress, dt, &changed, &dtRead)) {
        const QString reason = state.texts.value(kDamageReasonKey);
        putValue(id + QStringLiteral(":failed"), 1);
        solution.texts.insert(id + QStringLiteral(":failure"), reason);
        putValue(id, 0);
        solution.warnings.append(Localization::tr("%1: %2. Останови и запусти модель после исправления схемы.")
                                     .arg(Localization::translate(part.definition->title), reason));
        pass.newFailure = pass.newFailure || !before;
    }
}

// Whether the dose is held at +0: known while the state holds the values
// it was last found so in, or from the kept update that left the state.
bool SolveRun::doseAtZero(PartEntry &part, const CircuitModelState &state, PartEntry::KeptUpdate *leftKept)
{
    if (solver.m_memosEnabled && !part.doseZeroIn.isEmpty() && part.doseZeroIn.isSharedWith(state.values))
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
}

// A working part's overstress by its potentials and pin currents; false
// when they are ones it was calm at before and its dose is held at +0
// (nothing to add).
bool SolveRun::partStress(PartEntry &part, ResultPass &pass, const CircuitModelState &state,
                          PartEntry::KeptUpdate *leftKept, StressRecord &stress, bool &keepCalm)
{
    const bool flat = pass.flat;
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
    // The rules read nothing but these: the same give no overstress
    // again, and a dose held at 0 stays so.
    const auto isCalm = [&](const std::vector<double> &in) {
        return in.size() == 2 * pins && sameBytes(in.data(), stressPotentials.data(), pins)
               && sameBytes(in.data() + pins, pinAmps, pins);
    };
    int calmAt = -1;
    for (int k = 0; flat && solver.m_memosEnabled && k < part.calmKept && calmAt < 0; ++k) {
        if (isCalm(part.calmInputs[size_t(k)]))
            calmAt = k;
    }
    // The one found goes first: runs go back and forth between a few levels.
    if (calmAt > 0)
        std::swap(part.calmInputs[0], part.calmInputs[size_t(calmAt)]);
    const bool calm = calmAt >= 0;
    if (calm) {
        if (doseAtZero(part, state, leftKept))
            return false;
    } else if (flat && part.stressPlan.planned) {
        evaluateStress(part.stressPlan, stressPotentials.data(), recordSlots.data() + part.firstContact,
                       part.namedPlaces, stress);
    } else {
        ruleStress(part, pinAmps, flat, stress);
    }
    keepCalm = keepCalm && stress.entries.isEmpty();
    if (flat && !calm && stress.entries.isEmpty()) {
        std::vector<double> &in = part.calmInputs[size_t(part.nextCalm)];
        part.nextCalm = (part.nextCalm + 1) % PartEntry::kCalm;
        part.calmKept = std::max(part.calmKept, part.nextCalm == 0 ? PartEntry::kCalm : part.nextCalm);
        in.assign(stressPotentials.begin(), stressPotentials.end());
        in.insert(in.end(), pinAmps, pinAmps + pins);
        if (doseAtZero(part, state, leftKept))
            return false;
    }
    return true;
}

// The stress rule of the part's family; with every current in the slots,
// the records of a few inputs are kept.
void SolveRun::ruleStress(PartEntry &part, const double *pinAmps, bool flat, StressRecord &stress)
{
    const std::vector<double> &stressPotentials = part.pinVolts;
    const size_t pins = part.nodes.size();
    // The rule reads the part through a context, made only for it.
    const auto buildStress = [&](const QMap<QString, double> &pinCurrents, const StressOptions &options) {
        CircuitModelContext c = context(part);
        c.potential = [this, &part](const QString &pin) { return potential(part, pin); };
        PartSink sink(*this, part, false);
        c.sink = &sink;
        return buildStressRecord(c, pinCurrents, options);
    };
    const QHash<QString, int> *names = part.definition->pins.size() > kPinsCompared ? part.pins : nullptr;
    if (flat) {
        const auto holds = [&](const std::vector<double> &in) {
            return in.size() == 2 * pins && sameBytes(in.data(), stressPotentials.data(), pins)
                   && sameBytes(in.data() + pins, pinAmps, pins);
        };
        int same = -1;
        for (int k = 0; solver.m_memosEnabled && k < part.stressKept && same < 0; ++k) {
            if (holds(part.keptStress[size_t(k)].inputs))
                same = k;
        }
        if (same >= 0) {
            stress = part.keptStress[size_t(same)].record;
        } else {
            stress = buildStress({}, StressOptions{true, names, stressPotentials.data(), pinAmps, &part.namedPlaces});
            PartEntry::KeptStress &kept = part.keptStress[size_t(part.nextStress)];
            part.nextStress = (part.nextStress + 1) % PartEntry::kKeptStress;
            part.stressKept =
                std::max(part.stressKept, part.nextStress == 0 ? PartEntry::kKeptStress : part.nextStress);
            kept.inputs.assign(stressPotentials.begin(), stressPotentials.end());
            kept.inputs.insert(kept.inputs.end(), pinAmps, pinAmps + pins);
            kept.record = stress;
        }
    } else
        stress = buildStress(part.record ? *part.record : QMap<QString, double>(),
                             StressOptions{true, names, stressPotentials.data()});
}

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

// Each contact's pin current carried from the leaves of its tree to the
// root: an edge takes what lies beyond it. Fills the wire currents and
// per part the largest current of its strips; whether a wire is
// overstressed.
bool SolveRun::spreadCurrents(ResultPass &pass)
{
    CircuitSolver::Topology &kept = *tables;
    CircuitSolver::Topology &forest = *tables;
    const int count = int(contactKeys.size());
    const bool flat = pass.flat;
    bool wireOverstressed = false;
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
        const size_t last =
            t + 1 < forest.treeStarts.size() ? size_t(forest.treeStarts[t + 1]) : forest.forestOrder.size();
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

// Sources named in ascending order, as many as the last map holds, are
// compared with it in place; only other ones are made into a map first.
bool SolveRun::sourceCurrentsChanged()
{
    const QList<SourceBranch> &sources = registration.sources;
    bool sourcesChanged = true;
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
    const SortedKeys *filledOnce =
        currentFlushes == 1 && !tables->currentFills.empty() ? &tables->currentFills.front() : nullptr;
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
