// Damage in a solve's result pass: overloaded inputs, stress doses and the
// parts that fail.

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

} // namespace studio::arduino
