#include "arduino/workspace/CircuitRunCore.h"

#include <cmath>

namespace studio::arduino {

namespace {

// The solution taken member by member, a member that already shares the
// solution's left as it is: a run's solutions mostly share their maps with
// the one before, and a copy would write each one's reference counts.
void takeSolution(CircuitSolution &to, const CircuitSolution &from)
{
    const auto take = [](auto &kept, const auto &given) {
        if (!kept.isSharedWith(given))
            kept = given;
    };
    to.ok = from.ok;
    if (to.message.constData() != from.message.constData() || to.message.size() != from.message.size())
        to.message = from.message;
    take(to.warnings, from.warnings);
    take(to.voltages, from.voltages);
    take(to.currents, from.currents);
    take(to.pinCurrents, from.pinCurrents);
    take(to.values, from.values);
    take(to.texts, from.texts);
    to.repeated = from.repeated;
}

} // namespace

void CircuitRunCore::watch(QList<Watched> parts)
{
    watched = std::move(parts);
    ++watchGeneration;
    watchMade = true;
}

void CircuitRunCore::dropWalks()
{
    walks.clear();
    current = -1;
}

CircuitRunCore::Step CircuitRunCore::take(const CircuitSolution &solution, const QString *failedKey,
                                          const QStringList &otherKeys)
{
    if (&solution != &last)
        takeSolution(last, solution);
    if (!solution.ok)
        return Step::Failed;
    Walk &walk = walkOf(solution);
    currentUsed = walk.used;
    if (failedKey && anyBoardFailed(solution, walk, *failedKey, otherKeys))
        return Step::BoardFailed;
    return Step::Walked;
}

void CircuitRunCore::smooth(const CircuitSolution &solution, bool running, bool settle, double dt)
{
    Walk &walk = walkAgain(solution);
    const double a = ledAlpha(running, settle, dt);
    if (walk.levelsEpoch == levelsEpoch && levels.isDetached()) {
        for (qsizetype i = 0; i < walk.leds.size(); ++i) {
            const double v = walk.leds.at(i).second;
            double &level = *walk.levelSlots[size_t(i)];
            level = level + (v - level) * a;
        }
        return;
    }
    std::vector<double *> found;
    found.reserve(size_t(walk.leds.size()));
    for (const auto &[id, v] : walk.leds) {
        auto level = levels.find(id);
        if (level == levels.end()) {
            level = levels.insert(id, v + (v - v) * a);
            ++levelsEpoch;
        } else {
            level.value() = level.value() + (v - level.value()) * a;
        }
        found.push_back(&level.value());
    }
    walk.levelSlots = std::move(found);
    walk.levelsEpoch = levelsEpoch;
}

const QMap<QString, double> &CircuitRunCore::samples() const
{
    static const QMap<QString, double> none;
    return current >= 0 && current < walks.size() ? walks.at(current).samples : none;
}

void CircuitRunCore::clearLedLevels()
{
    levels.clear();
    ++levelsEpoch;
}

void CircuitRunCore::switchLedsOff(const QStringList &ids, const QStringList &rgbIds)
{
    for (const QString &id : ids)
        last.values.remove(id);
    for (const QString &id : rgbIds)
        for (const char *channel : {"r", "g", "b"})
            last.values.remove(id + QLatin1Char('/') + QLatin1String(channel));
}

// The walk of these values: one of the last kept for the same values (a
// repeated solution's, or a recalled one's: its LEDs and samples are the
// same), made anew otherwise.
CircuitRunCore::Walk &CircuitRunCore::walkOf(const CircuitSolution &solution)
{
    for (qsizetype i = 0; i < walks.size(); ++i) {
        Walk &w = walks[i];
        if (solution.values.isSharedWith(w.values) && w.watchGeneration == watchGeneration) {
            w.used = ++walksUsed;
            current = i;
            return w;
        }
    }
    // the least recently used gives way, refilled in place (its lists keep their room)
    qsizetype slot = walks.size();
    if (walks.size() == keptWalks) {
        slot = 0;
        for (qsizetype i = 1; i < walks.size(); ++i)
            if (walks.at(i).used < walks.at(slot).used)
                slot = i;
    } else {
        walks.emplace_back();
    }
    Walk &w = walks[slot];
    current = slot;
    w.used = ++walksUsed;
    w.samples.clear();
    w.boardFailedKey.clear();
    w.boardFailedKnown = false;
    w.boardFailed = false;
    // The LEDs in the slot's order: where they are the same ones (the same
    // keys), their entries in levels stay those found for the slot.
    qsizetype led = 0;
    bool sameLeds = true;
    const auto values = solution.values.constEnd();
    for (const Watched &part : std::as_const(watched)) {
        const auto value = solution.values.constFind(part.id);
        if (value == values)
            continue;
        if (part.probe)
            w.samples.insert(part.id, value.value());
        if (part.led) {
            if (sameLeds && led < w.leds.size() && w.leds.at(led).first.constData() == part.id.constData()) {
                w.leds[led].second = value.value();
            } else {
                if (sameLeds) {
                    w.leds.resize(led);
                    sameLeds = false;
                }
                w.leds.append({part.id, value.value()});
            }
            ++led;
        }
    }
    if (sameLeds && led < w.leds.size()) {
        w.leds.resize(led);
        sameLeds = false;
    }
    if (!sameLeds) {
        w.levelSlots.clear();
        w.levelsEpoch = 0;
    }
    w.values = solution.values;
    w.watchGeneration = watchGeneration;
    return w;
}

// The walk of the solution taken last, found again: what happened since
// (a stop and its receivers) may have moved it.
CircuitRunCore::Walk &CircuitRunCore::walkAgain(const CircuitSolution &solution)
{
    if (current >= 0) {
        // mostly it stays where take left it (each walk's used is its own)
        if (current < walks.size()) {
            Walk &w = walks[current];
            if (w.used == currentUsed && w.values.isSharedWith(solution.values) && w.watchGeneration == watchGeneration)
                return w;
        }
        for (qsizetype i = 0; i < walks.size(); ++i) {
            Walk &w = walks[i];
            if (w.used == currentUsed && w.values.isSharedWith(solution.values)
                && w.watchGeneration == watchGeneration) {
                current = i;
                return w;
            }
        }
    }
    return walkOf(solution);
}

// Whether the values mark a board of the circuit failed.
bool CircuitRunCore::anyBoardFailed(const CircuitSolution &solution, Walk &walk, const QString &failedKey,
                                    const QStringList &otherKeys)
{
    // the same values tell the same: looked up once for a walk
    if (!walk.boardFailedKnown || walk.boardFailedKey.constData() != failedKey.constData()) {
        walk.boardFailed = solution.values.value(failedKey) > 0;
        walk.boardFailedKey = failedKey;
        walk.boardFailedKnown = true;
    }
    if (walk.boardFailed)
        return true;
    for (const QString &key : otherKeys)
        if (solution.values.value(key) > 0)
            return true;
    return false;
}

// How far the LED levels move toward this step's values.
double CircuitRunCore::ledAlpha(bool running, bool settle, double dt)
{
    if (running && settle)
        return 0.0;
    if (!running)
        return 1.0;
    if (!alphaMade || dt != alphaDt) {
        alpha = 1 - std::exp(-dt / 0.02);
        alphaDt = dt;
        alphaMade = true;
    }
    return alpha;
}

} // namespace studio::arduino
