/*
 * Resolves tables of pin names to handles and stamps simple elements through them. pinHandles
 * keeps a resolved table in the part's slot when there is one, and otherwise in a per-thread cache
 * checked against the definition. The literal helpers keep names and state keys per thread in the
 * same spirit, by the address of the text.
 */
#include "arduino/models/ModelPins.h"

#include <unordered_map>

#include "arduino/components/ComponentDefinition.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace studio::arduino {

namespace {

// One table resolved against one definition's pins. The pins are held: while
// they are, no other list can have their storage, and a definition whose
// pins change gets storage of its own. So the storage identifies them.
struct Resolved
{
    const char *const *names = nullptr;
    const ComponentDefinition *definition = nullptr;
    QList<PinDefinition> pins;
    std::vector<PinHandle> handles;
};

// The definition's address alone would not do, because its pin list can change or another
// definition can come to live there. The pins' storage and size have to agree too.
bool matches(const Resolved &r, const char *const *names, const ComponentDefinition *d)
{
    return r.names == names && r.definition == d && r.pins.constData() == d->pins.constData()
           && r.pins.size() == d->pins.size();
}

// The handle is the pin's index in the definition; with duplicate names the first wins.
PinHandle find(const ComponentDefinition &d, QLatin1StringView name)
{
    for (qsizetype i = 0; i < d.pins.size(); ++i) {
        if (d.pins.at(i).name == name)
            return {int(i)};
    }
    return {};
}

// Missing names still take a place, so handles[i] belongs to names[i].
std::vector<PinHandle> resolve(const ComponentDefinition &d, const char *const *names, int count)
{
    std::vector<PinHandle> handles;
    handles.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        handles.push_back(find(d, QLatin1StringView(names[i])));
    return handles;
}

} // namespace

const PinHandle *pinHandles(const CircuitModelContext &c, const char *const *names, int count)
{
    const ComponentDefinition *d = c.definition;
    if (c.slot && d) {
        // Kept with the part: the tag is the table, whose count never changes.
        if (const std::vector<PinHandle> *kept = c.slot->find<std::vector<PinHandle>>(names))
            return kept->data();
        return c.slot->keep(names, resolve(*d, names, count)).data();
    }
    thread_local std::vector<std::unique_ptr<Resolved>> cache;
    thread_local Resolved *last = nullptr;
    // Without a definition every handle is invalid. The array grows to the largest count asked
    // for, so callers can index it as usual.
    if (!d) {
        thread_local std::vector<PinHandle> none;
        if (int(none.size()) < count)
            none.resize(size_t(count));
        return none.data();
    }
    // Repeated calls for one table and kind skip the search. The pointer survives growth of the
    // cache because each entry is allocated on its own.
    if (last && matches(*last, names, d))
        return last->handles.data();
    for (const auto &entry : cache) {
        if (matches(*entry, names, d)) {
            last = entry.get();
            return last->handles.data();
        }
    }
    // A circuit uses a few dozen kinds; past that the oldest entry goes.
    if (cache.size() >= 256) {
        cache.erase(cache.begin());
        // The erased entry may be the one last points to.
        last = nullptr;
    }
    auto entry = std::make_unique<Resolved>();
    entry->names = names;
    entry->definition = d;
    // Sharing the list keeps its storage alive, which matches relies on.
    entry->pins = d->pins;
    entry->handles = resolve(*d, names, count);
    cache.push_back(std::move(entry));
    last = cache.back().get();
    return last->handles.data();
}

PinHandle icPin(const CircuitModelContext &c, int number)
{
    static const char *const kNumbers[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
                                           "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
                                           "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38",
                                           "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50", "51",
                                           "52", "53", "54", "55", "56", "57", "58", "59", "60", "61", "62", "63"};
    constexpr int count = int(sizeof(kNumbers) / sizeof(kNumbers[0]));
    // The table starts at "0", so the number is its own index. Numbers past 63, such as 64, are
    // looked up by name.
    if (number < 0 || number >= count)
        return c.pinHandle(QString::number(number));
    return pinHandles(c, kNumbers)[number];
}

void stampResistorAt(const CircuitModelContext &c, PinHandle a, PinHandle b, double ohms)
{
    if (a.valid() && b.valid())
        c.stampConductanceAt(a, b, 1.0 / std::max(ohms, 0.01));
}

void stampSourceAt(const CircuitModelContext &c, PinHandle a, PinHandle b, double volts, double ohms)
{
    if (!a.valid() || !b.valid())
        return;
    // A source with series resistance as a conductance and a parallel current: 5 V behind 100 ohms
    // stamps 0.01 and -0.05, which cancel when a is 5 V above b. The floor of 0.01 ohm caps the
    // conductance at 100.
    const double g = 1.0 / std::max(ohms, 0.01);
    c.stampConductanceAt(a, b, g);
    c.stampCurrentAt(a, b, -volts * g);
}

void stampDiodeAt(const CircuitModelContext &c, PinHandle a, PinHandle b, double forward, double ohms)
{
    // The branch follows the present voltage, so it can change between iterates. With forward 0.7
    // and 10 ohms, 0.9 V gives 0.09 - 0.07 = 0.02 A. ohms is not clamped here and must be above
    // zero.
    if (c.voltageBetweenAt(a, b) > forward) {
        c.stampConductanceAt(a, b, 1.0 / ohms);
        c.stampCurrentAt(a, b, -forward / ohms);
    } else {
        stampResistorAt(c, a, b, 1e10);
    }
}

// The reference stays valid while the thread runs, since the map never erases and rehashing does
// not move its elements.
const QString &literalName(const char *text)
{
    thread_local std::unordered_map<const char *, QString> names;
    auto it = names.find(text);
    if (it == names.end())
        it = names.emplace(text, QString::fromLatin1(text)).first;
    return it->second;
}

StateKey literalKey(const char *text)
{
    thread_local std::unordered_map<const char *, StateKey> keys;
    auto it = keys.find(text);
    if (it == keys.end())
        it = keys.emplace(text, StateKey(literalName(text))).first;
    return it->second;
}

} // namespace studio::arduino
