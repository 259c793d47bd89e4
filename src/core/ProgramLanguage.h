#pragma once

// The languages of program sources. Files, project records and settings
// keep the lower-case keys; the readers turn a key into the enum here and
// the writers take the key back.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace studio {

enum class ProgramLanguage : std::uint8_t { Cpp, C, Python, Nxc, Basic, Ino };

// "cpp", "c", "python", "nxc", "basic" or "ino".
QString programLanguageKey(ProgramLanguage language);
// The language of a key as stored (exact, lower case); nullopt for any other text.
std::optional<ProgramLanguage> programLanguageOf(QStringView key);

// The one file-suffix table: the language of a source suffix without its dot
// ("cpp", "PY"; any case); nullopt for any other (headers too).
std::optional<ProgramLanguage> programLanguageOfSuffix(QStringView suffix);
// The language whose new programs get the suffix (any case): "cpp", not "cc";
// "ino", not "kvcircuit".
std::optional<ProgramLanguage> programLanguageOfNewSuffix(QStringView suffix);
// The suffix a new program of the language gets: ".cpp", ".c", ".py", ".nxc", ".bas" or ".ino".
QString programLanguageSuffix(ProgramLanguage language);

} // namespace studio
