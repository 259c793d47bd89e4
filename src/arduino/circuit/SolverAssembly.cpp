// The assembly of the nodal system: the built-in stamps, the models' stamps,
// and the driven inputs and pull-ups.

#include "arduino/circuit/SolverInternals.h"

#include "core/Localization.h"

namespace studio::arduino {

// A model's stamps by pin handle; a value that is not finite ends the solve
// with a message instead.
void SolveRun::PartSink::conductance(PinHandle a, PinHandle b, double g)
{
    // A handle the part doesn't have, or a sink that isn't stamping, makes the call a quiet no-op.
    // This test has to come first, because place is used below as a direct index into part.nodes.
    if (!stamping || !has(a) || !has(b))
        return;
    if (!std::isfinite(g)) {
        // The message is the only sign of refusal: the call returns normally, the model carries
        // on, and stampParts notices the text once the part's models have run.
        run.solution.message = Localization::tr("Некорректная проводимость модели: ") + part.component->id;
        return;
    }
    run.conductanceAt(part, part.nodes[a.place], part.nodes[b.place], name(a), name(b), g, a.place, b.place);
}

void SolveRun::PartSink::current(PinHandle a, PinHandle b, double i)
{
    if (!stamping || !has(a) || !has(b))
        return;
    if (!std::isfinite(i)) {
        run.solution.message = Localization::tr("Некорректный ток модели: ") + part.component->id;
        return;
    }
    run.currentAt(part, part.nodes[a.place], part.nodes[b.place], name(a), name(b), i, a.place, b.place);
}

void SolveRun::PartSink::controlledCurrent(PinHandle f, PinHandle t, PinHandle cp, PinHandle cm, double g)
{
    if (!stamping || !has(f) || !has(t) || !has(cp) || !has(cm))
        return;
    if (!std::isfinite(g)) {
        run.solution.message = Localization::tr("Некорректный управляемый источник: ") + part.component->id;
        return;
    }
    // Places are passed rather than nodes, as controlledAt needs them both to look up the nodes
    // and to record the pin currents.
    run.controlledAt(part, {f.place, t.place, cp.place, cm.place}, name(f), name(t), g);
}

void SolveRun::conductance(const PartEntry &part, const QString &pa, const QString &pb, double g)
{
    conductanceAt(part, pinNode(part, pa), pinNode(part, pb), pa, pb, g);
}

void SolveRun::conductanceAt(const PartEntry &part, int a, int c, const QString &pa, const QString &pb, double g,
                             int placeA, int placeB)
{
    // A negative node has no row or column, so only the other end's diagonal is stamped. When both
    // ends share a node the four entries add up to g + g - g - g = 0, so a bridged part leaves the
    // matrix unchanged.
    if (a >= 0)
        A.add(a, a, g);
    if (c >= 0)
        A.add(c, c, g);
    if (a >= 0 && c >= 0) {
        A.add(a, c, -g);
        A.add(c, a, -g);
    }
    // Pin currents come from the voltages of the point being assembled at, so they describe the
    // circuit only if that point is already the solution. With g = 0.01, 5 V on a and 3 V on c, pa
    // gets +0.02 A and pb -0.02 A: positive means flowing into the part.
    if (recording) {
        const double i = g * (voltage(a) - voltage(c));
        recordAt(part, pa, placeA) += i;
        recordAt(part, pb, placeB) -= i;
    }
}

void SolveRun::current(const PartEntry &part, const QString &pa, const QString &pb, double i)
{
    currentAt(part, pinNode(part, pa), pinNode(part, pb), pa, pb, i);
}

void SolveRun::currentAt(const PartEntry &part, int a, int c, const QString &pa, const QString &pb, double i,
                         int placeA, int placeB)
{
    // A positive i leaves node a, passes through the part and enters node c. It is a known term,
    // hence the right-hand side and the opposite signs from a matrix entry. Callers pass a
    // negative i to push current out of pa.
    if (a >= 0)
        b[a] -= i;
    if (c >= 0)
        b[c] += i;
    if (recording) {
        recordAt(part, pa, placeA) += i;
        recordAt(part, pb, placeB) -= i;
    }
}

void SolveRun::controlled(const PartEntry &part, const QString &f, const QString &t, const QString &cp,
                          const QString &cm, double g)
{
    controlledAt(part, {pinPlace(part, f), pinPlace(part, t), pinPlace(part, cp), pinPlace(part, cm)}, f, t, g);
}

void SolveRun::controlledAt(const PartEntry &part, std::array<int, 4> places, const QString &f, const QString &t,
                            double g)
{
    // A missing pin becomes -2, which is negative like any node without a row, so add skips it and
    // part.nodes is not read out of range.
    const auto node = [&](int place) { return place < 0 ? -2 : part.nodes[place]; };
    const int nf = node(places[0]);
    const int nt = node(places[1]);
    const int np = node(places[2]);
    const int nm = node(places[3]);
    const auto add = [&](int r, int c, double v) {
        if (r >= 0 && c >= 0)
            A.add(r, c, v);
    };
    // The current g * (V(np) - V(nm)) leaves nf and enters nt: with g = 0.1 and 0.5 V across the
    // control pins, 0.05 A. The control pins themselves draw nothing, so these entries have no
    // mirror image and the matrix is not symmetric in general.
    add(nf, np, g);
    add(nf, nm, -g);
    add(nt, np, -g);
    add(nt, nm, g);
    if (recording) {
        const double i = g * (voltage(np) - voltage(nm));
        recordAt(part, f, places[0]) += i;
        recordAt(part, t, places[1]) -= i;
    }
}

void SolveRun::stampLogic(const PartEntry &part, const QString &model)
{
    static const QString vcc = QStringLiteral("VCC"), inA = QStringLiteral("A"), inB = QStringLiteral("B"),
                         out = QStringLiteral("Y");
    const QString &gnd = kGnd;
    const double vs = potential(part, vcc) - potential(part, gnd);
    // An input is high only above half of the gate's own supply, measured from its own ground. At
    // 5 V, 3 V reads high and exactly 2.5 V reads low.
    const bool a = potential(part, inA) - potential(part, gnd) > vs / 2;
    const bool isNot = model == QLatin1String("logic-not");
    const bool bIn = !isNot && potential(part, inB) - potential(part, gnd) > vs / 2;
    // A model name that matches none of the branches keeps y false and so drives the output low.
    bool y = false;
    if (isNot)
        y = !a;
    else if (model == QLatin1String("logic-and"))
        y = a && bIn;
    else if (model == QLatin1String("logic-or"))
        y = a || bIn;
    else if (model == QLatin1String("logic-nand"))
        y = !(a && bIn);
    else if (model == QLatin1String("logic-nor"))
        y = !(a || bIn);
    else if (model == QLatin1String("logic-xor"))
        y = a != bIn;
    // With a supply outside 2 to 6 V nothing is stamped, so the output is left undriven instead of
    // being held low.
    if (vs >= 2 && vs <= 6) {
        conductance(part, out, gnd, kDriverConductance);
        // A high output is a current source beside the driver conductance. Its unloaded level is
        // (vs / 25) / kDriverConductance above ground, so the 25 and that constant must be changed
        // together.
        current(part, out, gnd, y ? -vs / 25 : 0.0);
    }
}

void SolveRun::stampBuiltIn(const PartEntry &part)
{
    const QString &p = kP, &n = kN, &a = kA, &bb = kB;
    // stampNodes and stampPlaces run in parallel: entry 0 is the A or P pin, entry 1 the B or N
    // pin. Using them avoids looking pins up by name on each assembly.
    const int n0 = part.stampNodes[0];
    const int n1 = part.stampNodes[1];
    switch (part.kind) {
    case Kind::Resistor:
        conductanceAt(part, n0, n1, a, bb, 1 / part.values[0], part.stampPlaces[0], part.stampPlaces[1]);
        break;
    case Kind::Multimeter: stampMultimeter(part); break;
    // 100 S is a 10 milliohm shunt, small enough to disturb the circuit little while still giving
    // a voltage from which the current is found.
    case Kind::Ammeter: conductanceAt(part, n0, n1, p, n, 100, part.stampPlaces[0], part.stampPlaces[1]); break;
    case Kind::Oscilloscope: conductanceAt(part, n0, n1, p, n, 1e-6, part.stampPlaces[0], part.stampPlaces[1]); break;
    case Kind::Switch:
        // Closed is 50 milliohms. Open is a tiny conductance instead of none, so the matrix has
        // the same entries in both states.
        conductanceAt(part, n0, n1, a, bb, flag(part.parameters, "closed", false) ? 20 : 1e-12, part.stampPlaces[0],
                      part.stampPlaces[1]);
        break;
    case Kind::Potentiometer: stampPotentiometer(part); break;
    case Kind::Led:
    case Kind::Diode:
    case Kind::Zener: stampDiode(part); break;
    case Kind::Capacitor: stampCapacitor(part); break;
    case Kind::Inductor: stampInductor(part); break;
    case Kind::Logic: stampLogic(part, part.definition->model); break;
    case Kind::Other: break;
    }
}

// By its mode: an unpowered ohmmeter's test current, an ammeter, or a voltmeter.
void SolveRun::stampMultimeter(const PartEntry &part)
{
    const QString &p = kP, &n = kN;
    const int n0 = part.stampNodes[0];
    const int n1 = part.stampNodes[1];
    const QString mode = text(part.parameters, "mode", "voltage");
    // An ohmmeter marked as powered injects no test current and falls through to the last branch,
    // where it loads the circuit like a voltmeter with 10 megohms.
    if (mode == QLatin1String("resistance") && !ohmmeterPowered.value(part.component->id, false)) {
        conductanceAt(part, n0, n1, p, n, 0.001, part.stampPlaces[0], part.stampPlaces[1]);
        // The negative sign sends 1 mA out of P. Together with the 1 kilohm shunt above, open
        // leads show 1 V, and a 1 kilohm resistor across them halves that to 0.5 V.
        currentAt(part, n0, n1, p, n, -0.001, part.stampPlaces[0], part.stampPlaces[1]);
    } else if (mode == QLatin1String("current")) {
        conductanceAt(part, n0, n1, p, n, 100, part.stampPlaces[0], part.stampPlaces[1]);
    } else {
        conductanceAt(part, n0, n1, p, n, 1e-7, part.stampPlaces[0], part.stampPlaces[1]);
    }
}

// The two halves of the track on either side of the wiper.
void SolveRun::stampPotentiometer(const PartEntry &part)
{
    const int n0 = part.stampNodes[0];
    const int n1 = part.stampNodes[1];
    const double r = part.values[0];
    const double pos = part.values[1];
    const int nw = part.stampNodes[2];
    // Each half is kept at 0.01 ohm or more, so a wiper at either end doesn't divide by zero. A 10
    // kilohm track at pos 0.25 gives 2500 ohms from A to W and 7500 from W to B.
    conductanceAt(part, n0, nw, kA, kW, 1 / std::max(r * pos, 0.01), part.stampPlaces[0], part.stampPlaces[2]);
    conductanceAt(part, nw, n1, kW, kB, 1 / std::max((1 - pos) * r, 0.01), part.stampPlaces[2], part.stampPlaces[1]);
}

// Conducting forward past vf (a zener also backward past its voltage), else nearly open.
void SolveRun::stampDiode(const PartEntry &part)
{
    const QString &p = kP, &n = kN;
    const int n0 = part.stampNodes[0];
    const int n1 = part.stampNodes[1];
    const double vf = part.values[0];
    const double ron = part.values[1];
    // The branch is picked from the voltage at the point being assembled at, not the one about to
    // be solved for, so a solution can land in another region than the one stamped.
    const double vd = voltage(n0) - voltage(n1);
    if (vd > vf) {
        conductanceAt(part, n0, n1, p, n, 1 / ron, part.stampPlaces[0], part.stampPlaces[1]);
        // Conductance and source together give i = (vd - vf) / ron. With vf = 2, ron = 10 and vd =
        // 2.1 that is 0.21 - 0.2 = 0.01 A, and it reaches zero exactly at vf, so the curve has no
        // large jump there.
        currentAt(part, n0, n1, p, n, -vf / ron, part.stampPlaces[0], part.stampPlaces[1]);
    } else if (part.kind == Kind::Zener && vd < -part.values[2]) {
        conductanceAt(part, n0, n1, p, n, 1 / ron, part.stampPlaces[0], part.stampPlaces[1]);
        // The mirrored case, i = (vd + values[2]) / ron: a 5 V zener at -5.1 V with ron = 10
        // carries -0.01 A.
        currentAt(part, n0, n1, p, n, part.values[2] / ron, part.stampPlaces[0], part.stampPlaces[1]);
    } else {
        conductanceAt(part, n0, n1, p, n, 1e-10, part.stampPlaces[0], part.stampPlaces[1]);
    }
}

// A timed step's companion model from the voltage held; nothing without a length.
void SolveRun::stampCapacitor(const PartEntry &part)
{
    // Written as a negated comparison so that a dt that is not a number is turned away along with
    // zero and negative ones.
    if (!(dt > 0))
        return;
    const int n0 = part.stampNodes[0];
    const int n1 = part.stampNodes[1];
    // dt is read directly here, not through the ContextStep of a model context, so the flag has to
    // be set by hand. The inductor does the same.
    dtRead = true;
    const double g = part.values[0] / dt;
    const double v0 = part.heldPresent ? part.held : part.values[1];
    conductanceAt(part, n0, n1, kP, kN, g, part.stampPlaces[0], part.stampPlaces[1]);
    // Backward Euler: i = C / dt * (v - v0). For 100 uF and a 1 ms step g is 0.1 S, so rising from
    // 3 V to 3.1 V takes 0.01 A. Without a held voltage, v0 is the starting value in values[1].
    currentAt(part, n0, n1, kP, kN, -g * v0, part.stampPlaces[0], part.stampPlaces[1]);
}

// A timed step's companion model from the current held; a settle keeps that current.
void SolveRun::stampInductor(const PartEntry &part)
{
    const int n0 = part.stampNodes[0];
    const int n1 = part.stampNodes[1];
    const double i0 = part.heldPresent ? part.held : part.values[1];
    if (dt > 0) {
        dtRead = true;
        conductanceAt(part, n0, n1, kP, kN, dt / part.values[0], part.stampPlaces[0], part.stampPlaces[1]);
        // Backward Euler again: i = i0 + dt / L * v, so 10 mH over 1 ms acts as 0.1 S beside a
        // source of the earlier current.
        currentAt(part, n0, n1, kP, kN, i0, part.stampPlaces[0], part.stampPlaces[1]);
    } else if (solver.settling) {
        currentAt(part, n0, n1, kP, kN, i0, part.stampPlaces[0], part.stampPlaces[1]);
    }
}

CircuitModelContext SolveRun::context(PartEntry &part)
{
    CircuitModelContext c;
    c.component = part.component;
    c.definition = part.definition;
    c.parameters = &part.parameters;
    c.dt = ContextStep(dt, &dtRead, &stepTouched);
    // Comparisons that hold from then on are given back only at a time not
    // earlier than this one (solver time and length included).
    c.time = ContextTime(solver.time + dt, &timeRead, &timeTouched);
    // The looked-up state is cached as a pointer in the part, so the entry in componentStates must
    // stay at the same address for as long as the part uses it.
    if (!part.state)
        part.state = &solver.componentStates[part.component->id];
    c.state = part.state;
    c.solution = &solution;
    c.document = &document;
    c.slot = &part.slot;
    return c;
}

bool SolveRun::assemble(const std::vector<double> &at, bool withRecord)
{
    // Only the address is kept, so the vector must outlive every later read through x. It needs U
    // entries: N node voltages, then one current per source, as stampSources reads at[N + k].
    x = &at;
    recording = withRecord;
    const int n = U;
    A.begin(n);
    b.assign(n, 0.0);
    // The small leak gives each node a diagonal entry, so a node that nothing else touches doesn't
    // leave an empty row and a singular matrix. It goes in before any stamps are added to those
    // diagonals.
    for (int i = 0; i < N; ++i)
        A.set(i, i, kLeak);
    stampSources(at);
    if (!stampParts())
        return false;
    driveInputs();
    return solution.message.isEmpty();
}

// Each source's branch row: its voltage through its series resistance, or
// its current limit where the solved point holds it there.
void SolveRun::stampSources(const std::vector<double> &at)
{
    for (int k = 0; k < int(registration.sources.size()); ++k) {
        const SourceBranch &src = registration.sources.at(k);
        const int r = N + k;
        const int a = src.positiveNode;
        const int c = src.negativeNode;
        // The branch current counts as leaving the positive node into the source, so a source that
        // is delivering power has a negative current.
        if (a >= 0)
            A.add(a, r, 1);
        if (c >= 0)
            A.add(c, r, -1);
        const double limit = src.currentLimit;
        int mode = 0; // 0 voltage, -1 / +1 current at -L / +L
        if (limit > 0) {
            const double tol = std::max(limit * 1e-8, 1e-12);
            // With both ends on one node the voltage terms cancel and no terminal voltage can
            // satisfy the row, so a limited source goes straight to its limit, in the direction
            // its voltage would drive.
            if (a == c && std::fabs(src.voltage) > 1e-12) {
                mode = src.voltage > 0 ? -1 : 1;
            } else {
                const double i = at[r];
                const double vr = voltage(a) - voltage(c) - src.seriesResistance * i;
                // Past the limit the current is clamped; at the limit it stays clamped only while
                // the voltage falls short. A 5 V source limited to 0.5 A into 5 ohms would give 1
                // A, so it is held at -0.5 A and 2.5 V. Into 20 ohms the held current would make
                // 10 V, so it returns to voltage mode.
                if (i < -limit - tol)
                    mode = -1;
                else if (i <= -limit + tol && vr < src.voltage - 1e-8)
                    mode = -1;
                else if (i > limit + tol)
                    mode = 1;
                else if (i >= limit - tol && vr > src.voltage + 1e-8)
                    mode = 1;
            }
        }
        if (mode == 0) {
            if (a >= 0)
                A.add(r, a, 1);
            if (c >= 0)
                A.add(r, c, -1);
            // The row reads V(a) - V(c) - R * i = voltage. Without series resistance this diagonal
            // is zero, so the solver can't count on it as a pivot.
            A.set(r, r, -src.seriesResistance);
            b[r] = src.voltage;
        } else {
            A.set(r, r, 1);
            b[r] = mode * limit;
        }
    }
}

// The built-in stamps and the models of each working part, the models'
// through a context whose stamps refuse numbers that are not finite; false
// when a model's stamp was refused.
bool SolveRun::stampParts()
{
    for (PartEntry &part : parts) {
        if (part.failed)
            continue;
        stampBuiltIn(part);
        if (!part.families) {
            // What context() would leave behind.
            if (!part.state)
                part.state = &solver.componentStates[part.component->id];
            continue;
        }
        CircuitModelContext c = context(part);
        // The index is the part's offset within parts, which works because the loop holds a
        // reference to the element and not a copy.
        if (tracking && part.readsTracked)
            c.stampReads = &tables->stampReads[size_t(&part - parts.data())];
        c.potential = [this, &part](const QString &pin) { return potential(part, pin); };
        // Two captured pointers each: the callbacks stay in std::function's
        // own storage, with no allocation per part and assembly.
        c.stampConductance = [this, &part](const QString &pa, const QString &pb, double g) {
            if (!std::isfinite(g)) {
                solution.message = Localization::tr("Некорректная проводимость модели: ") + part.component->id;
                return;
            }
            conductance(part, pa, pb, g);
        };
        c.stampCurrent = [this, &part](const QString &pa, const QString &pb, double i) {
            if (!std::isfinite(i)) {
                solution.message = Localization::tr("Некорректный ток модели: ") + part.component->id;
                return;
            }
            current(part, pa, pb, i);
        };
        c.stampControlledCurrent = [this, &part](const QString &f, const QString &t, const QString &cp,
                                                 const QString &cm, double g) {
            if (!std::isfinite(g)) {
                solution.message = Localization::tr("Некорректный управляемый источник: ") + part.component->id;
                return;
            }
            controlled(part, f, t, cp, cm, g);
        };
        PartSink sink(*this, part, true);
        // Context and sink live for this one pass of the loop and point at locals, so a model must
        // not keep either after its stamp call returns.
        c.sink = &sink;
        stampAnalogModel(c);
        stampDigitalModel(c);
        stampPeripheralModel(c);
        stampStepperModel(c);
        // Checked after all four model calls, so a refused stamp doesn't cut the others short. The
        // matrix is then only partly built and must not be solved.
        if (!solution.message.isEmpty())
            return false;
    }
    return true;
}

// The board's driven inputs and the pull-ups, each a conductance to its level.
void SolveRun::driveInputs()
{
    const auto drive = [&](const QMap<QString, double> &map, KeyPlaces &places, double g) {
        size_t j = 0;
        for (auto it = map.begin(); it != map.end(); ++it) {
            // The place is fetched, and j advanced, before either skip, so that j stays in step
            // with the map's key order even when a key is passed over.
            const int i = keyPlace(places, j++, it.key()).node;
            if (failedBeforeDamage(it.key()))
                continue;
            if (i < 0)
                continue;
            A.add(i, i, g);
            // With g on the diagonal this pulls the node towards the level: alone it settles
            // there, apart from the leak. Several drives on one node add up, giving the average of
            // their levels weighted by conductance.
            b[i] += it.value() * g;
        }
    };
    drive(inputs, tables->inputPlaces, kDriverConductance);
    drive(pullups, tables->pullupPlaces, kPullupConductance);
}

} // namespace studio::arduino
