// What a circuit run does with every solution, apart from the scene: the
// last solution, the LEDs' smoothed levels, the probes' samples and the
// boards' failure marks. It reads no item and no widget; the page shows
// what it publishes.
#pragma once

#include "arduino/circuit/CircuitSolution.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace studio::arduino {

class CircuitRunCore
{
public:
    // A part whose values every solution is read for.
    struct Watched
    {
        QString id;
        bool probe = false; // an oscilloscope with a probe: its value is a sample
        bool led = false;   // its value is smoothed into ledLevels
    };

    // What a solution taken means for the run.
    enum class Step { Failed, Walked, BoardFailed };

    // The parts watched, in id order; walks made for the ones before are not used again.
    void watch(QList<Watched> parts);
    bool watching() const { return watchMade; }
    // Drops the walks (they are made again for the next solution).
    void dropWalks();

    // Keeps the solution as the last one and walks its values. Board
    // failures are looked for only when failedKey is given (the first
    // board's ":failed" key; otherKeys those of the boards after it).
    Step take(const CircuitSolution &solution, const QString *failedKey, const QStringList &otherKeys);
    // Moves the LED levels toward the solution's values; the run's state
    // (running, a settle or a step of dt) tells how far. The solution is the
    // one taken last; its walk is found again if it was dropped meanwhile.
    void smooth(const CircuitSolution &solution, bool running, bool settle, double dt);
    // The probes' samples of the solution taken last.
    const QMap<QString, double> &samples() const;

    const CircuitSolution &solution() const { return last; }
    const QMap<QString, double> &ledLevels() const { return levels; }

    // Named changes of the last solution and the levels.
    void forgetSolution() { last = CircuitSolution(); }
    void clearLedLevels();
    // The LEDs' values (and an RGB LED's channels) gone from the solution.
    void switchLedsOff(const QStringList &ids, const QStringList &rgbIds);
    // A value set or removed while no run goes on (a control moved).
    void markValue(const QString &key, double value) { last.values.insert(key, value); }
    void removeValue(const QString &key) { last.values.remove(key); }

private:
    // What a walk over a solution's values found (kept, shared, so that a
    // repeated solution of the same values is known).
    struct Walk
    {
        QMap<QString, double> values;
        quint64 watchGeneration = 0;
        QList<std::pair<QString, double>> leds;
        QMap<QString, double> samples;
        // The leds' entries in levels, found while it was at levelsEpoch.
        std::vector<double *> levelSlots;
        quint64 levelsEpoch = 0;
        // Whether the values mark the board under boardFailedKey failed.
        QString boardFailedKey;
        bool boardFailedKnown = false;
        bool boardFailed = false;
        quint64 used = 0; // walksUsed when last found or made
    };
    static constexpr qsizetype keptWalks = 4;

    Walk &walkOf(const CircuitSolution &solution);
    Walk &walkAgain(const CircuitSolution &solution);
    bool anyBoardFailed(const CircuitSolution &solution, Walk &walk, const QString &failedKey,
                        const QStringList &otherKeys);
    double ledAlpha(bool running, bool settle, double dt);

    CircuitSolution last;
    QMap<QString, double> levels;
    // Counts the changes of levels' keys (entries found stay valid while it holds).
    quint64 levelsEpoch = 1;
    QList<Watched> watched;
    quint64 watchGeneration = 1;
    bool watchMade = false;
    QList<Walk> walks;
    quint64 walksUsed = 0;
    qsizetype current = -1;  // the walk of the solution taken last
    quint64 currentUsed = 0; // its used when taken
    // The LED smoothing factor of the last step's dt.
    double alphaDt = 0;
    double alpha = 0;
    bool alphaMade = false;
};

} // namespace studio::arduino
