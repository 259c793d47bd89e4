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

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace studio::arduino {

class CircuitSolver;
struct CircuitDocument;

// What is put on the pins of a table in one solve.
struct CircuitDrive
{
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

// The maps a drive stands for, as CircuitPins::solve hands them to the
// solver. A caller that holds a drive's maps while the drive stays solves
// with them and nothing is compared or looked up.
struct CircuitDriveMaps
{
    QMap<QString, double> inputs, pullups;
};

class CircuitPins
{
public:
    // Pin keys ("id:pin"); a key given twice keeps its first place.
    explicit CircuitPins(const QStringList &keys = {});

    int size() const { return int(m_keys.size()); }
    const QString &key(int place) const { return m_keys.at(place); }
    int indexOf(const QString &key) const; // -1: not in the table
    CircuitDrive drive() const { return CircuitDrive(size()); }

    // solver.solve / solver.settle with the drive's maps.
    CircuitSolution solve(CircuitSolver &solver, const CircuitDocument &document, const CircuitDrive &drive, double dt);
    CircuitSolution settle(CircuitSolver &solver, const CircuitDocument &document, const CircuitDrive &drive);
    // The same with a drive's maps taken before (mapsOf).
    static CircuitSolution solve(CircuitSolver &solver, const CircuitDocument &document, const CircuitDriveMaps &maps,
                                 double dt);
    static CircuitSolution settle(CircuitSolver &solver, const CircuitDocument &document, const CircuitDriveMaps &maps);

    // solution.voltages.value(key(place), 0): by place, the table's values
    // found once per voltages map (shared copies count as the same map).
    double voltage(const CircuitSolution &solution, int place) const;
    // The maps a drive stands for, as solve hands them to the solver.
    const QMap<QString, double> &inputsOf(const CircuitDrive &drive);
    const QMap<QString, double> &pullupsOf(const CircuitDrive &drive);
    CircuitDriveMaps mapsOf(const CircuitDrive &drive) { return {inputsOf(drive), pullupsOf(drive)}; }

private:
    struct Kept
    {
        std::vector<double> volts;
        std::vector<std::uint8_t> on;
        QMap<QString, double> map;
        std::uint64_t mark = 0; // markOf volts and on
    };
    static constexpr int kKept = 16;
    struct Maps
    {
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

// The drives a run loop met, each kept once (told apart to the bit, as
// the pin table's maps are) with its maps, and the pairs of text ids each was read from (the
// ids of AvrIoLine's kept texts: never 0, never given twice, equal ids equal
// texts). A drive read again from known texts is found by its ids with no
// compare of names or values. Places are those of one pin table: clear()
// when it changes.
class CircuitDriveTable
{
public:
    struct State
    {
        CircuitDrive drive;
        CircuitDriveMaps maps;
        int driven = 0, pulled = 0; // places on
        // No place on holds -0 or NaN: told apart to the bit from another
        // such drive, it is apart as sameDrive compares too.
        bool plain = true;
        // Never 0 and never given twice in one table: equal serials, equal drives.
        std::uint64_t serial = 0;
    };

    // The state last kept for the texts a and b, or null. Valid until the
    // next keep or clear.
    const State *find(std::uint64_t a, std::uint64_t b) const;
    // The kept state equal to drive, else one kept anew with the pin
    // table's maps of it; when a or b is not 0 it is found by them after
    // (the last few pairs of texts).
    const State &keep(CircuitPins &pins, const CircuitDrive &drive, std::uint64_t a = 0, std::uint64_t b = 0);
    // The kept state of that serial, or null once given up.
    const State *bySerial(std::uint64_t serial) const;
    // The state's drive is not sameDrive to the one of that serial, known
    // without comparing; false where only a compare can tell.
    bool apart(const State &state, std::uint64_t serial) const;
    void clear();
    int size() const { return int(m_states.size()); }

private:
    static constexpr std::size_t kStates = 16;
    // The pairs of texts by a hash, each looked for in a few slots from its own.
    static constexpr std::size_t kReads = 64;
    static constexpr std::size_t kProbes = 4;
    struct Read
    {
        std::uint64_t a = 0, b = 0, serial = 0;
    };
    static std::size_t slotOf(std::uint64_t a, std::uint64_t b);
    // The k-th state kept since the last clear is at k % kStates.
    std::vector<State> m_states;
    Read m_reads[kReads];
    std::uint64_t m_serial = 0;
    std::uint64_t m_first = 1; // the serial of the first since the last clear
};

} // namespace studio::arduino
