// Pins by place for the run loops: a fixed list of pin keys resolved once,
// drives given and voltages read by their place in it. A solve through it
// equals CircuitSolver::solve/settle with the maps the drive names, bit for
// bit; equal drives hand the solver the same (shared) maps, which its
// repeat checks know at once.
#pragma once

#include "arduino/circuit/CircuitSolution.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace studio::arduino {

class CircuitSolver;
struct CircuitDocument;

// What is put on the pins of a table in one solve.
struct CircuitDrive {
    // Per place: driven through 25 Ω at inputs[i] volts when driven[i];
    // behind 30 kΩ at pullups[i] volts when pulled[i].
    std::vector<double> inputs, pullups;
    std::vector<std::uint8_t> driven, pulled;

    // Nothing driven or pulled on count places.
    explicit CircuitDrive(int count = 0);
    void drive(int place, double volts);
    void pull(int place, double volts);
    void release(int place); // neither
};

// Equal as the solver's maps compare: the same pins, values ==.
bool sameDrive(const CircuitDrive &a, const CircuitDrive &b);

class CircuitPins {
public:
    // Pin keys ("id:pin"); a key given twice keeps its first place.
    explicit CircuitPins(const QStringList &keys = {});

    int size() const { return int(m_keys.size()); }
    const QString &key(int place) const { return m_keys.at(place); }
    int indexOf(const QString &key) const; // -1: not in the table
    CircuitDrive drive() const { return CircuitDrive(size()); }

    // solver.solve / solver.settle with the drive's maps.
    CircuitSolution solve(CircuitSolver &solver, const CircuitDocument &document, const CircuitDrive &drive,
                          double dt);
    CircuitSolution settle(CircuitSolver &solver, const CircuitDocument &document, const CircuitDrive &drive);

    // solution.voltages.value(key(place), 0): by place, the table's values
    // found once per voltages map (shared copies count as the same map).
    double voltage(const CircuitSolution &solution, int place) const;
    // The maps a drive stands for, as solve hands them to the solver.
    const QMap<QString, double> &inputsOf(const CircuitDrive &drive);
    const QMap<QString, double> &pullupsOf(const CircuitDrive &drive);

private:
    struct Kept {
        std::vector<double> volts;
        std::vector<std::uint8_t> on;
        QMap<QString, double> map;
        std::uint64_t mark = 0; // markOf volts and on
    };
    static constexpr int kKept = 16;
    struct Maps {
        Kept kept[kKept];
        int used = 0;
        int next = 0;
        int last = 0; // the one given last
    };
    const QMap<QString, double> &mapOf(Maps &maps, const std::vector<double> &volts,
                                       const std::vector<std::uint8_t> &on) const;

    QStringList m_keys;
    // Places in ascending key order, the order the maps keep.
    std::vector<int> m_sorted;
    Maps m_inputs, m_pullups;
    void readVoltages(const QMap<QString, double> &voltages) const;

    mutable QMap<QString, double> m_voltagesFrom;
    mutable std::vector<double> m_voltages;
    mutable bool m_voltagesMade = false;
    // The keys of the last voltages map read (held, so their text stays
    // shared and unchanged) and, ascending by place in that map, which of
    // its entries gave a table place its value: a map of the same keys is
    // read by walking it once with no lookup.
    mutable QStringList m_mapKeys;
    mutable std::vector<std::pair<qsizetype, int>> m_picks;
};

} // namespace studio::arduino
