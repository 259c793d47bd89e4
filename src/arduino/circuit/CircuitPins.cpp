/*
 * Translates between pins numbered by place and the key-to-volts maps the circuit solver works
 * with. A CircuitDrive holds the volts and on-marks by place; CircuitPins turns it into maps,
 * keeps recent ones for reuse, and reads solved voltages back by place. CircuitDriveTable
 * remembers whole drives with their maps under rising serials and finds them again by a pair of
 * numbers. Lookups, even const ones such as voltage(), update kept state without a lock, so one
 * object must not be used from several threads at once.
 */
#include "arduino/circuit/CircuitPins.h"

#include "arduino/circuit/CircuitSolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace studio::arduino {

// Every place starts released. The places given to drive, pull and release must lie in 0 to count
// - 1; they are not checked.
CircuitDrive::CircuitDrive(int count)
    : inputs(size_t(count), 0.0)
    , pullups(size_t(count), 0.0)
    , driven(size_t(count), 0)
    , pulled(size_t(count), 0)
{}

void CircuitDrive::drive(int place, double volts)
{
    inputs[size_t(place)] = volts;
    // The mark is kept apart from the volts so that a pin driven at 0 V differs from one not
    // driven at all.
    driven[size_t(place)] = 1;
}

void CircuitDrive::pull(int place, double volts)
{
    pullups[size_t(place)] = volts;
    pulled[size_t(place)] = 1;
}

void CircuitDrive::release(int place)
{
    // The volts are cleared along with the marks so that released places compare equal byte for
    // byte, which the quick comparisons below rely on to succeed early.
    inputs[size_t(place)] = 0;
    pullups[size_t(place)] = 0;
    driven[size_t(place)] = 0;
    pulled[size_t(place)] = 0;
}

CircuitPins::CircuitPins(const QStringList &keys)
{
    for (const QString &key : keys) {
        // A repeated key keeps its first place, so places count distinct keys: D3, A0, D3 gives D3
        // place 0 and A0 place 1.
        if (!m_keys.contains(key))
            m_keys.append(key);
    }
    m_sorted.resize(size_t(m_keys.size()));
    for (size_t i = 0; i < m_sorted.size(); ++i)
        m_sorted[i] = int(i);
    // Places in ascending key order, the order in which QMap iterates; for D3, A0 that is 1, 0.
    // Both building maps and reading them back depend on it.
    std::sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) { return m_keys.at(a) < m_keys.at(b); });
}

int CircuitPins::indexOf(const QString &key) const
{
    // -1 for an unknown key. voltage() accepts that and gives 0, but a drive's methods do not.
    return int(m_keys.indexOf(key));
}

namespace {

// Of the places marked on, the volts bit for bit; others are not compared.
bool sameBits(const std::vector<double> &a, const std::vector<std::uint8_t> &aOn, const std::vector<double> &b,
              const std::vector<std::uint8_t> &bOn)
{
    if (a.size() != b.size() || aOn.size() != bOn.size())
        return false;
    // Settled before memcmp, since an empty vector's data() may be null.
    if (a.empty() || aOn.empty())
        return aOn == bOn;
    if (std::memcmp(aOn.data(), bOn.data(), aOn.size()) != 0)
        return false;
    // equal bytes throughout (released places mostly hold 0): equal at once
    if (std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0)
        return true;
    // Reached when some bytes differ, which may be only in places marked off. Comparing bits tells
    // 0 from -0 and lets a NaN equal itself.
    for (size_t i = 0; i < a.size(); ++i) {
        if (aOn[i] && std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]))
            return false;
    }
    return true;
}

// The places marked on and their volts' bits folded into one number: drives
// that sameBits finds equal have the same mark.
std::uint64_t markOf(const std::vector<double> &volts, const std::vector<std::uint8_t> &on)
{
    std::uint64_t mark = (volts.size() << 32) ^ on.size();
    const size_t n = std::min(volts.size(), on.size());
    for (size_t i = 0; i < n; ++i) {
        // The place is mixed in with the volts, so 5 V on place 0 and 5 V on place 1 normally get
        // different marks.
        if (on[i])
            mark = (mark ^ (std::bit_cast<std::uint64_t>(volts[i]) + i)) * 0x100000001b3ull;
    }
    return mark;
}

} // namespace

const QMap<QString, double> &CircuitPins::mapOf(Maps &maps, const std::vector<double> &volts,
                                                const std::vector<std::uint8_t> &on) const
{
    // The one given last first: a run loop mostly drives as it did; then
    // those of the same mark.
    if (maps.used > 0) {
        const Kept &last = maps.kept[maps.last];
        if (sameBits(last.volts, last.on, volts, on))
            return last.map;
    }
    const std::uint64_t mark = markOf(volts, on);
    for (int k = 0; k < maps.used; ++k) {
        const Kept &kept = maps.kept[k];
        // The mark only spares most full comparisons; different drives may share one, so sameBits
        // has the last word.
        if (kept.mark == mark && sameBits(kept.volts, kept.on, volts, on)) {
            maps.last = k;
            return kept.map;
        }
    }
    Kept *made = nullptr;
    if (maps.used < kKept) {
        made = &maps.kept[maps.used++];
    } else {
        // Once all slots are taken they are replaced in turn, however recently one was used. A
        // returned reference therefore lasts only until its slot comes round.
        made = &maps.kept[maps.next];
        maps.next = (maps.next + 1) % kKept;
    }
    maps.last = int(made - maps.kept);
    made->volts = volts;
    made->on = on;
    made->mark = mark;
    made->map = {};
    for (const int place : m_sorted) {
        // Going in key order, each entry belongs at the end, so the cend() hint spares QMap a
        // search.
        if (size_t(place) < on.size() && on[size_t(place)])
            made->map.insert(made->map.cend(), m_keys.at(place), volts[size_t(place)]);
    }
    return made->map;
}

const QMap<QString, double> &CircuitPins::inputsOf(const CircuitDrive &drive)
{
    return mapOf(m_inputs, drive.inputs, drive.driven);
}

const QMap<QString, double> &CircuitPins::pullupsOf(const CircuitDrive &drive)
{
    return mapOf(m_pullups, drive.pullups, drive.pulled);
}

CircuitSolution CircuitPins::solve(CircuitSolver &solver, const CircuitDocument &document, const CircuitDrive &drive,
                                   double dt)
{
    // Copies held over the call: a later drive may replace a kept map.
    const QMap<QString, double> inputs = inputsOf(drive);
    const QMap<QString, double> pullups = pullupsOf(drive);
    return solver.solve(document, inputs, dt, pullups);
}

CircuitSolution CircuitPins::settle(CircuitSolver &solver, const CircuitDocument &document, const CircuitDrive &drive)
{
    const QMap<QString, double> inputs = inputsOf(drive);
    const QMap<QString, double> pullups = pullupsOf(drive);
    return solver.settle(document, inputs, pullups);
}

CircuitSolution CircuitPins::solve(CircuitSolver &solver, const CircuitDocument &document, const CircuitDriveMaps &maps,
                                   double dt)
{
    // These maps were made beforehand, so nothing is looked up and no kept map is replaced.
    return solver.solve(document, maps.inputs, dt, maps.pullups);
}

CircuitSolution CircuitPins::settle(CircuitSolver &solver, const CircuitDocument &document,
                                    const CircuitDriveMaps &maps)
{
    return solver.settle(document, maps.inputs, maps.pullups);
}

void CircuitPins::readVoltages(const QMap<QString, double> &voltages) const
{
    // Places whose key the solution lacks stay at 0.
    m_voltages.assign(size_t(m_keys.size()), 0.0);
    if (m_mapKeys.size() == voltages.size() && !m_mapKeys.isEmpty()) {
        // The same keys as the last map: each entry's key is the one held
        // (mostly the very same text) and the picks give the places.
        bool same = true;
        size_t pick = 0;
        qsizetype i = 0;
        for (auto it = voltages.cbegin(); it != voltages.cend(); ++it, ++i) {
            const QString &held = m_mapKeys.at(i);
            const QString &key = it.key();
            // The same text pointer and length prove equality without reading the characters; only
            // otherwise are they compared.
            if (!((key.constData() == held.constData() && key.size() == held.size()) || key == held)) {
                same = false;
                break;
            }
            // The picks are pairs of map entry and place in ascending entry order, so one index
            // moving forward is enough.
            for (; pick < m_picks.size() && m_picks[pick].first == i; ++pick)
                m_voltages[size_t(m_picks[pick].second)] = it.value();
        }
        if (same)
            return;
        // The walk may have filled some places before it met a different key, so they are set back
        // to 0.
        m_voltages.assign(size_t(m_keys.size()), 0.0);
    }
    // Both in ascending key order: one walk finds every place's entry.
    m_mapKeys.clear();
    m_mapKeys.reserve(voltages.size());
    m_picks.clear();
    auto it = voltages.cbegin();
    qsizetype i = 0;
    for (const int place : m_sorted) {
        const QString &key = m_keys.at(place);
        // Skipped keys are recorded too, because the quick path compares every entry. For map keys
        // A0, A1, GND and pins GND, A0 the picks become (0, 1) and (2, 0).
        for (; it != voltages.cend() && it.key() < key; ++it, ++i)
            m_mapKeys.append(it.key());
        // The iterator stays on the match; the next place has a greater key, so the loop above or
        // the one at the end then records this key.
        if (it != voltages.cend() && it.key() == key) {
            m_voltages[size_t(place)] = it.value();
            m_picks.emplace_back(i, place);
        }
    }
    for (; it != voltages.cend(); ++it)
        m_mapKeys.append(it.key());
}

double CircuitPins::voltage(const CircuitSolution &solution, int place) const
{
    // Sharing data with the last map means nothing has changed, so asking for many places of one
    // solution reads the map once. The copy held here keeps that data alive, so its address cannot
    // be reused by another map.
    if (!m_voltagesMade || !m_voltagesFrom.isSharedWith(solution.voltages)) {
        readVoltages(solution.voltages);
        m_voltagesFrom = solution.voltages;
        m_voltagesMade = true;
    }
    return place >= 0 && size_t(place) < m_voltages.size() ? m_voltages[size_t(place)] : 0.0;
}

bool sameDrive(const CircuitDrive &a, const CircuitDrive &b)
{
    // Equal bytes are equal drives (the values are numbers read from a
    // line, never NaN); released places hold 0, so equal drives mostly are.
    const auto bytes = [](const auto &x, const auto &y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0;
    };
    if (bytes(a.inputs, b.inputs) && bytes(a.pullups, b.pullups) && bytes(a.driven, b.driven)
        && bytes(a.pulled, b.pulled))
        return true;
    if (a.driven != b.driven || a.pulled != b.pulled)
        return false;
    for (size_t i = 0; i < a.driven.size(); ++i) {
        // Compared with ==, so 0 and -0 are the same drive here, unlike in sameBits; volts at
        // released places are ignored.
        if ((a.driven[i] && !(a.inputs[i] == b.inputs[i])) || (a.pulled[i] && !(a.pullups[i] == b.pullups[i])))
            return false;
    }
    return true;
}

std::size_t CircuitDriveTable::slotOf(std::uint64_t a, std::uint64_t b)
{
    // The shift leaves the top six bits, 0 to 63, before the remainder picks a slot.
    return std::size_t((a * 0x9e3779b97f4a7c15ull ^ b * 0xc2b2ae3d27d4eb4full) >> 58) % kReads;
}

const CircuitDriveTable::State *CircuitDriveTable::bySerial(std::uint64_t serial) const
{
    // Only the newest kStates serials since the last clear are live. If kStates were 4, with first
    // 1 and newest 6, serials 3 to 6 are found and 2 is not, since 5 and 6 have taken the slots of
    // 1 and 2.
    if (serial < m_first || serial > m_serial || m_serial - serial >= kStates)
        return nullptr;
    return &m_states[std::size_t(serial - m_first) % kStates];
}

bool CircuitDriveTable::apart(const State &state, std::uint64_t serial) const
{
    // Kept at once, two states differ to the bit: without -0 and NaN, as == tells.
    const State *other = bySerial(serial);
    // True means surely different; false only means it cannot be told this way. The state itself
    // must still be the one kept under its serial, or the comparison would concern a replaced
    // drive.
    return other && other != &state && bySerial(state.serial) == &state && state.plain && other->plain;
}

const CircuitDriveTable::State *CircuitDriveTable::find(std::uint64_t a, std::uint64_t b) const
{
    // The pair 0, 0 marks an empty entry, so it can never be looked up, and keep() does not store
    // it.
    if (!a && !b)
        return nullptr;
    const std::size_t slot = slotOf(a, b);
    for (std::size_t i = 0; i < kProbes; ++i) {
        const Read &read = m_reads[(slot + i) % kReads];
        if (read.a == a && read.b == b)
            return bySerial(read.serial); // null when its state was given up since
    }
    return nullptr;
}

const CircuitDriveTable::State &CircuitDriveTable::keep(CircuitPins &pins, const CircuitDrive &drive, std::uint64_t a,
                                                        std::uint64_t b)
{
    const State *found = nullptr;
    for (const State &state : m_states) {
        // to the bit, as the pin table's maps are told apart (-0 is not 0)
        if (sameBits(state.drive.inputs, state.drive.driven, drive.inputs, drive.driven)
            && sameBits(state.drive.pullups, state.drive.pulled, drive.pullups, drive.pulled)) {
            // A known drive keeps its serial, so several pairs of numbers can lead to one state.
            found = &state;
            break;
        }
    }
    if (!found) {
        State *made = nullptr;
        ++m_serial;
        if (m_states.size() < kStates) {
            // Reserved in full before the first state, so adding more never moves those already
            // handed out by pointer or reference.
            m_states.reserve(kStates);
            made = &m_states.emplace_back();
        } else {
            // The new serial falls on the slot of the oldest live state, the same place bySerial
            // works out. References to that state see the new contents from here on.
            made = &m_states[std::size_t(m_serial - m_first) % kStates];
        }
        made->drive = drive;
        made->maps = pins.mapsOf(drive);
        made->driven = int(std::count(drive.driven.begin(), drive.driven.end(), 1));
        made->pulled = int(std::count(drive.pulled.begin(), drive.pulled.end(), 1));
        const auto plain = [](const std::vector<double> &volts, const std::vector<std::uint8_t> &on) {
            for (size_t i = 0; i < volts.size() && i < on.size(); ++i) {
                // A value unequal to itself is NaN; -0 equals 0 but has its sign bit set. Only
                // marked places matter.
                if (on[i] && (volts[i] != volts[i] || (volts[i] == 0 && std::signbit(volts[i]))))
                    return false;
            }
            return true;
        };
        made->plain = plain(drive.inputs, drive.driven) && plain(drive.pullups, drive.pulled);
        made->serial = m_serial;
        found = made;
    }
    if (a || b) {
        // its own slot, a free one after it, else the one it hashes to
        const std::size_t slot = slotOf(a, b);
        Read *read = &m_reads[slot];
        for (std::size_t i = 0; i < kProbes; ++i) {
            Read &r = m_reads[(slot + i) % kReads];
            // An entry whose state is gone counts as free. If the probed entries all hold other
            // live pairs, the one at the home slot is overwritten, which only forgets that pair
            // and not its state.
            if ((r.a == a && r.b == b) || !bySerial(r.serial)) {
                read = &r;
                break;
            }
        }
        *read = {a, b, found->serial};
    }
    return *found;
}

void CircuitDriveTable::clear()
{
    // serials go on: a state held by its serial is never taken for a later one
    m_states.clear();
    // Leaves no live serial, so bySerial gives null for every earlier one, and the next state
    // starts again at index 0.
    m_first = m_serial + 1;
    for (Read &read : m_reads)
        read = {};
}

} // namespace studio::arduino
