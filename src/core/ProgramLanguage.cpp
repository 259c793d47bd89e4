#include "core/ProgramLanguage.h"

#include <array>

namespace studio {

namespace {

constexpr std::array<const char *, 6> kKeys{"cpp", "c", "python", "nxc", "basic", "ino"};

struct SuffixRow
{
    const char *suffix;
    ProgramLanguage language;
    bool circuitProject = false; // a circuit project file, not a source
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
    {"kvcircuit", ProgramLanguage::Ino, true},
}};

// Headers: C's and C++'s (the first language of a row reads them), NXC's.
constexpr std::array<SuffixRow, 5> kHeaders{{
    {"h", ProgramLanguage::Cpp},
    {"hpp", ProgramLanguage::Cpp},
    {"hh", ProgramLanguage::Cpp},
    {"hxx", ProgramLanguage::Cpp},
    {"nqh", ProgramLanguage::Nxc},
}};

const SuffixRow *suffixRowOfPath(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return nullptr;
    const QStringView suffix = path.mid(dot + 1);
    for (const SuffixRow &row : kSuffixes)
        if (suffix.compare(QLatin1String(row.suffix), Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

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

std::optional<ProgramLanguage> programLanguageOfPath(QStringView path)
{
    const SuffixRow *row = suffixRowOfPath(path);
    return row ? std::optional<ProgramLanguage>(row->language) : std::nullopt;
}

bool isCircuitProjectPath(QStringView path)
{
    const SuffixRow *row = suffixRowOfPath(path);
    return row && row->circuitProject;
}

bool isSketchPath(QStringView path)
{
    const SuffixRow *row = suffixRowOfPath(path);
    return row && row->language == ProgramLanguage::Ino && !row->circuitProject;
}

QStringList programHeaderSuffixes(ProgramLanguage language)
{
    const bool cLike =
        language == ProgramLanguage::Cpp || language == ProgramLanguage::C || language == ProgramLanguage::Ino;
    QStringList suffixes;
    for (const SuffixRow &row : kHeaders)
        if (row.language == language || (cLike && row.language == ProgramLanguage::Cpp))
            suffixes << QLatin1String(row.suffix);
    return suffixes;
}

QStringList programSourceSuffixesOf(ProgramLanguage language)
{
    QStringList suffixes;
    for (const SuffixRow &row : kSuffixes)
        if (row.language == language && !row.circuitProject)
            suffixes << QLatin1String(row.suffix);
    return suffixes;
}

std::optional<ProgramLanguage> programLanguageOfHeaderSuffix(QStringView suffix)
{
    for (const SuffixRow &row : kHeaders)
        if (suffix.compare(QLatin1String(row.suffix), Qt::CaseInsensitive) == 0)
            return row.language;
    return std::nullopt;
}

} // namespace studio
