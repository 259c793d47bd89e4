// The Newton iteration: the first point and the damped passes.

#include "arduino/circuit/SolverInternals.h"

#include "core/Localization.h"

namespace studio::arduino {

// The first Newton point: the last committed voltages and source currents.
void SolveRun::initialGuess(std::vector<double> &xv)
{
    // The nets' part is made of the last voltages alone: while they are the
    // ones the last point was made from, it is taken as it was.
    CircuitSolver::Topology::GuessMade &made = tables->guessMade;
    if (made.valid && made.guess.size() >= size_t(N) && solver.lastVoltages.isSharedWith(made.voltages)) {
        xv.assign(made.guess.begin(), made.guess.begin() + N);
        xv.resize(size_t(U), 0.0);
        sourceGuess(xv);
        // Only the sources' part can differ.
        const size_t tail = xv.size() - size_t(N);
        if (made.guess.size() != xv.size()
            || (tail > 0 && std::memcmp(made.guess.data() + N, xv.data() + N, tail * sizeof(double)) != 0)) {
            made.guess = xv;
            made.hashed = false;
        }
        return;
    }
    makeGuess(xv);
    made.valid = true;
    made.voltages = solver.lastVoltages;
    made.guess = xv;
    made.hashed = false;
}

void SolveRun::makeGuess(std::vector<double> &xv)
{
    xv.assign(size_t(U), 0.0);
    // Of the contacts of a net, the last one in contact order gives the guess
    // (made where a walk needs it).
    std::vector<int> guessedBy;
    // The last voltages are mostly the map filled from the contact keys:
    // its j-th key is then the contact the fill kept j-th.
    const std::vector<int> &keptContacts = tables->voltageKeys.kept;
    // While they are one of the maps filled from the contact keys, its
    // values in that order, with the place that gives each node's guess
    // found once for these tables.
    const SortedKeys &filled = tables->voltageKeys;
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        if (filled.spare[s].isEmpty() || !solver.lastVoltages.isSharedWith(filled.spare[s])
            || !sameKeys(filled.keys, contactKeys) || filled.spareValues[s].size() != keptContacts.size())
            continue;
        std::vector<int> &from = tables->guessFrom;
        if (tables->guessKept != keptContacts) {
            guessedBy.assign(size_t(N), -1);
            tables->guessKept = keptContacts;
            from.assign(size_t(N), -1);
            for (size_t k = 0; k < keptContacts.size(); ++k) {
                const int c = keptContacts[k];
                const int node = rootNode[findRoot(c)];
                if (node >= 0 && c > guessedBy[node]) {
                    guessedBy[node] = c;
                    from[size_t(node)] = int(k);
                }
            }
        }
        // By pointer: the stores could otherwise be taken to move the vectors.
        const double *values = filled.spareValues[s].data();
        const int *place = from.data();
        double *x = xv.data();
        for (int node = 0; node < N; ++node) {
            if (place[node] >= 0)
                x[node] = values[place[node]];
        }
        sourceGuess(xv);
        return;
    }
    guessedBy.assign(size_t(N), -1);
    size_t j = 0;
    for (auto it = solver.lastVoltages.constBegin(); it != solver.lastVoltages.constEnd(); ++it, ++j) {
        int c = -1;
        if (j < keptContacts.size()) {
            const QString &key = contactKeys.at(keptContacts[j]);
            if (sharesCharacters(key, it.key()))
                c = keptContacts[j];
        }
        if (c < 0) {
            const auto found = contacts.constFind(it.key());
            if (found == contacts.constEnd())
                continue;
            c = *found;
        }
        const int node = rootNode[findRoot(c)];
        if (node >= 0 && c > guessedBy[node]) {
            guessedBy[node] = c;
            xv[node] = it.value();
        }
    }
    sourceGuess(xv);
}

void SolveRun::keepGuessFrom(const void *voltagesBefore, const std::vector<double> &xs)
{
    // Only the commit on these tables gives the last voltages new entries
    // (a settle after a new failure has tables of its own): they are then
    // every contact's net's value, so each node's first guess is its value
    // here. Voltages that kept their entries (or a point made from them
    // already) leave the point as it is.
    const QMap<QString, double> &last = solver.lastVoltages;
    CircuitSolver::Topology::GuessMade &made = tables->guessMade;
    if (solver.m_topology != tables || last.isEmpty() || storageOf(last) == voltagesBefore || xs.size() < size_t(N)
        || (made.valid && made.voltages.isSharedWith(last)))
        return;
    made.valid = true;
    made.voltages = last;
    made.guess.assign(xs.begin(), xs.end());
    made.hashed = false;
}

std::size_t SolveRun::guessHash(const std::vector<double> &guess) const
{
    // The run's own point is the last one made (see initialGuess).
    CircuitSolver::Topology::GuessMade &made = tables->guessMade;
    if (!made.valid || (&guess != &runGuess && !sameVector(made.guess, guess)))
        return vectorHash(guess);
    if (!made.hashed) {
        made.hash = vectorHash(guess);
        made.hashed = true;
    }
    return made.hash;
}

// Each source's last committed current (0 when absent). The commit keys the
// map by the sources' own names, which share their characters: a few
// entries are matched by address before any search.
void SolveRun::sourceGuess(std::vector<double> &xv) const
{
    const QMap<QString, double> &last = solver.lastSourceCurrents;
    const bool few = last.size() <= 8;
    for (int k = 0; k < int(registration.sources.size()); ++k) {
        const QString &name = registration.sources.at(k).name;
        auto it = last.cbegin();
        while (few && it != last.cend() && !sharesCharacters(it.key(), name))
            ++it;
        xv[size_t(N + k)] = few && it != last.cend() ? it.value() : last.value(name, 0.0);
    }
}

bool SolveRun::iterate(std::vector<double> &xs, std::vector<double> xv)
{
    solver.m_passes = 0;
    solver.m_unknowns = U;

    const bool nonlinear = tables->nonlinear;
    const QMap<int, double> floors = supplyFloors();
    QSet<int> nudged;
    std::vector<double> xn;
    for (int pass = 1;; ++pass) {
        solver.m_passes = pass;
        if (!assemble(xv, false))
            return false;
        if (settleProbe) {
            A.copyAssembly(finalMatrix);
            finalB = b;
            finalPoint = xv;
        }
        if (!A.solve(b, xn)) {
            solution.message = Localization::translate(kMessageSingular);
            return false;
        }
        if (!nudgeLimitedSources(floors, nudged, xn, xv)) {
            double change = 0;
            for (int i = 0; i < U; ++i)
                change = std::max(change, std::fabs(xn[i] - xv[i]));
            if (U == 0 || change < kConvergence) {
                xs = std::move(xn);
                return true;
            }
            if (!nonlinear)
                xv = xn;
            else if (!dampedStep(xv, xn))
                return false;
        }
        if (pass >= kPassLimit) {
            solution.message = Localization::translate(kMessageNoConvergence);
            return false;
        }
    }
}

// Source branch -> the lowest supply floor of the parts on its positive
// node, for the current-limited sources.
QMap<int, double> SolveRun::supplyFloors()
{
    QMap<int, double> floors;
    for (const auto &[index, floor, pin] : tables->supplyFloors) {
        const PartEntry &p = parts[size_t(index)];
        const int node = pinNode(p, pin);
        for (int k = 0; k < int(registration.sources.size()); ++k) {
            const SourceBranch &src = registration.sources.at(k);
            if (src.positiveNode == node && src.currentLimit > 0)
                floors[k] = floors.contains(k) ? std::min(floors[k], floor) : floor;
        }
    }
    return floors;
}

// A limited source pushed past its voltage while at its limit is moved,
// once, to just above its floor; whether any was.
bool SolveRun::nudgeLimitedSources(const QMap<int, double> &floors, QSet<int> &nudged, const std::vector<double> &xn,
                                   std::vector<double> &xv)
{
    bool anyNudge = false;
    for (auto it = floors.begin(); it != floors.end(); ++it) {
        const int k = it.key();
        if (nudged.contains(k))
            continue;
        const SourceBranch &src = registration.sources.at(k);
        const int pn = src.positiveNode;
        const int nn = src.negativeNode;
        if (pn < 0 || !(src.voltage > it.value() + 0.1))
            continue;
        const double terminal = xn[pn] - (nn >= 0 ? xn[nn] : 0.0);
        if (!(terminal > src.voltage + 0.05))
            continue;
        const double limit = src.currentLimit;
        const double tol = std::max(1e-8 * limit, 1e-12);
        if (xv[N + k] <= tol - limit) {
            xv[pn] = (nn >= 0 ? xv[nn] : 0.0) + it.value() + 0.3;
            xv[N + k] = -limit;
            nudged.insert(k);
            anyNudge = true;
        }
    }
    return anyNudge;
}

// The step toward xn halved until the residual falls; false when an assembly fails.
bool SolveRun::dampedStep(std::vector<double> &xv, const std::vector<double> &xn)
{
    const double r0 = residualNorm(A.dense(), xv, b);
    double alpha = 1;
    std::vector<double> xt(U);
    for (int trial = 0; trial < kDampingTrials; ++trial) {
        for (int i = 0; i < U; ++i)
            xt[i] = xv[i] + alpha * (xn[i] - xv[i]);
        if (!assemble(xt, false))
            return false;
        const double r = residualNorm(A.dense(), xt, b);
        if (r < r0 || r < 1e-12 || alpha < 1e-7)
            break;
        alpha /= 2;
    }
    xv = xt;
    return true;
}

} // namespace studio::arduino
