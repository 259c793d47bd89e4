#include "core/ProgramKind.h"

#include <array>

namespace studio {

namespace {

constexpr std::array<const char *, 3> kVisualKeys{"blocks", "diagram", "field"};
// The file suffixes of the visual kinds, in the enum's order (a field has none).
constexpr std::array<const char *, 3> kVisualSuffixes{".qlblocks", ".kvdiagram", nullptr};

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

std::optional<VisualKind> visualKindOfPath(QStringView path)
{
    for (std::size_t i = 0; i < kVisualSuffixes.size(); ++i)
        if (kVisualSuffixes[i] && path.endsWith(QLatin1String(kVisualSuffixes[i]), Qt::CaseInsensitive))
            return VisualKind(i);
    return std::nullopt;
}

QString visualKindSuffix(VisualKind kind)
{
    const char *suffix = kVisualSuffixes[std::size_t(kind)];
    return suffix ? QLatin1String(suffix) : QString();
}

} // namespace studio
