// Each part's results and model update in a solve's result pass.

#include "arduino/circuit/SolverInternals.h"

#include "core/Localization.h"

namespace studio::arduino {

// Which block of partResults a part takes, by model and mode.
PartEntry::Results SolveRun::resultsBlock(const PartEntry &part)
{
    const QString &m = part.definition->model;
    const QJsonObject &par = part.parameters;
    const Kind kind = part.kind;
    using R = PartEntry::Results;
    R results = R::ByKind;
    if (kind == Kind::Other && m == QLatin1String("voltage-source"))
        results = R::VoltageSource;
    else if (kind == Kind::Other && m == QLatin1String("signal-generator"))
        results = R::SignalGenerator;
    else if (kind == Kind::Multimeter) {
        const QString mode = text(par, "mode", "voltage");
        results = mode == QLatin1String("resistance") ? R::Ohmmeter
                  : mode == QLatin1String("current")  ? R::CurrentMeter
                                                      : R::ByKind;
    }
    // No block below for the others, nor for switches and potentiometers.
    if (results == R::ByKind && (kind == Kind::Other || kind == Kind::Switch || kind == Kind::Potentiometer))
        results = R::None;
    return results;
}

void SolveRun::partResults(PartEntry &part)
{
    const QString &id = part.component->id;
    const auto v = [&](const QString &pin) { return potential(part, pin); };
    const Kind kind = part.kind;
    // Told once per set of tables.
    if (part.results == PartEntry::Results::Unknown)
        part.results = resultsBlock(part);
    const PartEntry::Results block = part.results;
    if (block == PartEntry::Results::None)
        return;
    // The built-in stamps' pins are looked up once per set of tables.
    const double v0 = voltage(part.stampNodes[0]);
    const double v1 = voltage(part.stampNodes[1]);
    if (kind == Kind::Resistor)
        resistorResults(part, v0, v1);
    else if (block == PartEntry::Results::VoltageSource)
        voltageSourceResults(part);
    else if (block == PartEntry::Results::Ohmmeter)
        ohmmeterResults(part, v0, v1);
    else if (kind == Kind::Multimeter || kind == Kind::Ammeter || kind == Kind::Oscilloscope)
        meterResults(part, block, v0, v1);
    else if (block == PartEntry::Results::SignalGenerator)
        putValue(id, v(QStringLiteral("p")) - v(QStringLiteral("n")));
    else if (kind == Kind::Led || kind == Kind::Diode || kind == Kind::Zener)
        diodeResults(part, v0, v1);
    else if (kind == Kind::Capacitor)
        capacitorResults(part, v0, v1);
    else if (kind == Kind::Inductor)
        inductorResults(part, v0, v1);
    else if (kind == Kind::Logic)
        logicResults(part);
}

void SolveRun::resistorResults(PartEntry &part, double v0, double v1)
{
    const QString &id = part.component->id;
    const double r = part.values[0];
    const double i = (v0 - v1) / r;
    addCurrent(id, i);
    if (part.values[2] != 0) {
        const double rating = part.values[1];
        if (rating < r * i * i)
            solution.warnings.append(Localization::tr("Рассеиваемая мощность резистора %1 превышает %2 Вт.")
                                         .arg(id, QString::number(rating)));
    }
}

void SolveRun::voltageSourceResults(PartEntry &part)
{
    const QString &id = part.component->id;
    const QJsonObject &par = part.parameters;
    const auto v = [&](const QString &pin) { return potential(part, pin); };
    flushCurrents();
    const double i = solution.currents.value(id, 0.0);
    const bool enabled = flag(par, "enabled", true);
    putValue(id + QStringLiteral("/outputVolts"), v(QStringLiteral("p")) - v(QStringLiteral("n")));
    putValue(id + QStringLiteral("/currentAmperes"), std::fabs(i));
    const bool limited = enabled && part.component->type == QLatin1String("voltage-source")
                         && std::fabs(i) >= 0.9999999 * number(par, "currentLimit", 2);
    putValue(id + QStringLiteral("/currentLimited"), limited ? 1 : 0);
    putValue(id, enabled ? 1 : 0);
}

void SolveRun::ohmmeterResults(PartEntry &part, double v0, double v1)
{
    const QString &id = part.component->id;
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
}

// Voltmeters, ammeters and oscilloscope probes: the meter's own resistance.
void SolveRun::meterResults(PartEntry &part, PartEntry::Results block, double v0, double v1)
{
    const QString &id = part.component->id;
    const Kind kind = part.kind;
    const bool currentMode = kind == Kind::Ammeter || block == PartEntry::Results::CurrentMeter;
    const double vm = v0 - v1;
    const double rm = currentMode ? 0.01 : kind == Kind::Oscilloscope ? 1000000 : 10000000;
    const double i = vm / rm;
    addCurrent(id, i);
    putValue(id, currentMode ? i : vm);
    if (currentMode && std::fabs(i) > 1)
        solution.warnings.append(Localization::tr("Ток измерителя %1 превышает 1 А.").arg(id));
}

// LEDs, diodes and Zener diodes.
void SolveRun::diodeResults(PartEntry &part, double v0, double v1)
{
    const QString &id = part.component->id;
    const Kind kind = part.kind;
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
}

void SolveRun::capacitorResults(PartEntry &part, double v0, double v1)
{
    const QString &id = part.component->id;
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
}

void SolveRun::inductorResults(PartEntry &part, double v0, double v1)
{
    const QString &id = part.component->id;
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
}

void SolveRun::logicResults(PartEntry &part)
{
    const QString &id = part.component->id;
    const auto v = [&](const QString &pin) { return potential(part, pin); };
    const double vs = v(QStringLiteral("VCC")) - v(QStringLiteral("GND"));
    if (vs < 2 || vs > 6)
        solution.warnings.append(
            Localization::tr("Логический элемент %1: питание вне диапазона модели 2–6 В.").arg(id));
    putValue(id, v(QStringLiteral("Y")) - v(QStringLiteral("GND")) > vs / 2 ? 1 : 0);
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

} // namespace studio::arduino
