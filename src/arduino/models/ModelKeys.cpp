#include "arduino/models/ModelKeys.h"

#include <memory>
#include <vector>

namespace studio::arduino {

namespace {

struct PartKeySet
{
    const char *const *names = nullptr;
    QString id;
    std::vector<QString> keys;
};

std::vector<QString> build(const QString &id, const char *const *names, int count)
{
    std::vector<QString> keys;
    keys.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        keys.push_back(id + QLatin1Char('/') + QLatin1String(names[i]));
    return keys;
}

} // namespace

const QString *partKeys(const CircuitModelContext &c, const char *const *names, int count)
{
    if (!c.slot)
        return partKeys(c.component->id, names, count);
    // Tagged by the table; the kept pin handles are another type under the same tag.
    if (const std::vector<QString> *kept = c.slot->find<std::vector<QString>>(names))
        return kept->data();
    return c.slot->keep(names, build(c.component->id, names, count)).data();
}

const QString *partKeys(const QString &id, const char *const *names, int count)
{
    thread_local std::vector<std::unique_ptr<PartKeySet>> cache;
    for (const auto &entry : cache) {
        if (entry->names == names && int(entry->keys.size()) == count && entry->id == id)
            return entry->keys.data();
    }
    // A circuit has a handful of such parts; past that the last entry is rebuilt.
    if (cache.size() >= 64)
        cache.pop_back();
    auto entry = std::make_unique<PartKeySet>();
    entry->names = names;
    entry->id = id;
    entry->keys = build(id, names, count);
    cache.push_back(std::move(entry));
    return cache.back()->keys.data();
}

} // namespace studio::arduino
