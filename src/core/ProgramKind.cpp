#include "core/ProgramKind.h"

#include <array>

namespace studio {

namespace {

constexpr std::array<const char *, 3> kVisualKeys{"blocks", "diagram", "field"};

} // namespace

QString programKindKey(ProgramKind kind)
{
    if (const std::optional<ProgramLanguage> language = kind.language())
        return programLanguageKey(*language);
    for (std::size_t i = 0; i < kVisualKeys.size(); ++i)
        if (kind == VisualKind(i))
            return QLatin1String(kVisualKeys[i]);
    return QString();
}

ProgramKind programKindOf(QStringView key)
{
    if (const std::optional<ProgramLanguage> language = programLanguageOf(key))
        return *language;
    for (std::size_t i = 0; i < kVisualKeys.size(); ++i)
        if (key == QLatin1String(kVisualKeys[i]))
            return VisualKind(i);
    return ProgramKind();
}

} // namespace studio
