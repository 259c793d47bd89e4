#pragma once

// The languages of program sources. Files, project records and settings
// keep the lower-case keys; the readers turn a key into the enum here and
// the writers take the key back.

#include <QString>
#include <QStringList>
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

// The language of a file by the suffix of its name (programLanguageOfSuffix of
// what follows the last dot; "main.PY" is Python); nullopt for any other name.
std::optional<ProgramLanguage> programLanguageOfPath(QStringView path);
// A circuit project (".kvcircuit", any case): an Ino program kept with its circuit.
bool isCircuitProjectPath(QStringView path);
// An Arduino sketch source (".ino", any case).
bool isSketchPath(QStringView path);
// The header suffixes (no dot, lower case) of a language: "h", "hpp", "hh",
// "hxx" for C and C++ (and Ino), "nqh" for NXC; empty for the others.
QStringList programHeaderSuffixes(ProgramLanguage language);
// The source suffixes (no dot, lower case) of a language in the table's
// order ("cpp", "cc", "cxx"); Ino's are "ino" alone, not the circuit project.
QStringList programSourceSuffixesOf(ProgramLanguage language);
// The language of a header suffix without its dot (any case; "h" is C++);
// nullopt for any other.
std::optional<ProgramLanguage> programLanguageOfHeaderSuffix(QStringView suffix);

} // namespace studio
