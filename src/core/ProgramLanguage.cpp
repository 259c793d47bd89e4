#include "core/ProgramLanguage.h"

#include <array>

namespace studio {

namespace {

constexpr std::array<const char *, 6> kKeys{"cpp", "c", "python", "nxc", "basic", "ino"};

struct SuffixRow
{
    const char *suffix;
    ProgramLanguage language;
};

// The first row of a language is the suffix of its new programs.
constexpr std::array<SuffixRow, 11> kSuffixes{{
    {"cpp", ProgramLanguage::Cpp},
    {"cc", ProgramLanguage::Cpp},
    {"cxx", ProgramLanguage::Cpp},
    {"c", ProgramLanguage::C},
    {"py", ProgramLanguage::Python},
    {"nxc", ProgramLanguage::Nxc},
    {"bas", ProgramLanguage::Basic},
    {"sb", ProgramLanguage::Basic},
    {"bp", ProgramLanguage::Basic},
    {"ino", ProgramLanguage::Ino},
    {"kvcircuit", ProgramLanguage::Ino},
}};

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

std::optional<ProgramLanguage> programLanguageOfSuffix(QStringView suffix)
{
    for (const SuffixRow &row : kSuffixes)
        if (suffix.compare(QLatin1String(row.suffix), Qt::CaseInsensitive) == 0)
            return row.language;
    return std::nullopt;
}

std::optional<ProgramLanguage> programLanguageOfNewSuffix(QStringView suffix)
{
    const std::optional<ProgramLanguage> language = programLanguageOfSuffix(suffix);
    if (language && suffix.compare(QStringView(programLanguageSuffix(*language)).mid(1), Qt::CaseInsensitive) == 0)
        return language;
    return std::nullopt;
}

QString programLanguageSuffix(ProgramLanguage language)
{
    for (const SuffixRow &row : kSuffixes)
        if (row.language == language)
            return QLatin1Char('.') + QLatin1String(row.suffix);
    return QStringLiteral(".cpp");
}

} // namespace studio
