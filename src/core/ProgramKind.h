#pragma once

// What a robot's program is: a source in one of the languages, a block
// program, a flowchart, or the field alone. Project files, the workspace
// cache and the web pages keep the text keys; programKindOf reads one and
// programKindKey writes it back.

#include "core/ProgramLanguage.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace studio {

enum class VisualKind : std::uint8_t { Blocks, Diagram, Field };

class ProgramKind
{
public:
    // No kind recorded (an empty key).
    constexpr ProgramKind() noexcept = default;
    constexpr ProgramKind(ProgramLanguage language) noexcept
        : code(std::uint8_t(language))
    {}
    constexpr ProgramKind(VisualKind visual) noexcept
        : code(std::uint8_t(visualBase + std::uint8_t(visual)))
    {}

    constexpr bool isNone() const noexcept { return code == none; }
    // A block program or a flowchart.
    constexpr bool isVisual() const noexcept { return *this == VisualKind::Blocks || *this == VisualKind::Diagram; }
    // The source language; none for the other kinds.
    constexpr std::optional<ProgramLanguage> language() const noexcept
    {
        if (code < visualBase)
            return ProgramLanguage(code);
        return std::nullopt;
    }

    friend constexpr bool operator==(ProgramKind, ProgramKind) noexcept = default;

private:
    static constexpr std::uint8_t visualBase = 6; // after the six languages
    static constexpr std::uint8_t none = 0xff;
    std::uint8_t code = none;
};

// "cpp", "c", "python", "nxc", "basic", "ino", "blocks", "diagram" or
// "field"; empty for no kind.
QString programKindKey(ProgramKind kind);
// The kind of a key as stored (exact, lower case); no kind for an empty key
// or any other text.
ProgramKind programKindOf(QStringView key);

// The visual kind of a file name: ".qlblocks" Blocks, ".kvdiagram" Diagram
// (any case); nullopt for any other.
std::optional<VisualKind> visualKindOfPath(QStringView path);
// ".qlblocks" or ".kvdiagram"; empty for Field.
QString visualKindSuffix(VisualKind kind);

} // namespace studio
