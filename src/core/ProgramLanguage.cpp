#include "core/ProgramLanguage.h"

#include <array>

namespace studio {

namespace {

constexpr std::array<const char *, 6> kKeys{"cpp", "c", "python", "nxc", "basic", "ino"};

} // namespace

QString programLanguageKey(ProgramLanguage language)
{
    return QLatin1String(kKeys[std::size_t(language)]);
}

std::optional<ProgramLanguage> programLanguageOf(QStringView key)
{
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (key == QLatin1String(kKeys[i]))
            return ProgramLanguage(i);
    return std::nullopt;
}

} // namespace studio
