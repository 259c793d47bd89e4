/*
 * Ties each board to its stored key, catalogue type and installer component through one table.
 * Going from a board to its row is a plain index by enum value, while going from text to a board
 * is a scan over the keys. Text from a document belongs in arduinoBoardOf first, because the
 * indexed lookup has no range check.
 */
#include "arduino/components/ArduinoBoard.h"

#include "core/InstallerComponent.h"

#include <array>

namespace studio::arduino {

namespace {

constexpr std::array<ArduinoBoardTraits, 4> kBoards{{
    {ArduinoBoard::Uno, "uno", "arduino-uno", ComponentArduinoUno},
    {ArduinoBoard::Nano, "nano", "arduino-nano", ComponentArduinoNano},
    {ArduinoBoard::NanoOld, "nano-old", "arduino-nano", ComponentArduinoNano},
    {ArduinoBoard::Mega, "mega", "arduino-mega", ComponentArduinoMega},
}};

// Indexing by enum value relies on this order: with the Nano and Mega rows swapped, row 1 would
// hold value 3 and the build would stop.
static_assert(
    [] {
        for (std::size_t i = 0; i < kBoards.size(); ++i)
            if (std::size_t(kBoards[i].board) != i)
                return false;
        return true;
    }(),
    "the board rows follow the enum");

} // namespace

const ArduinoBoardTraits &arduinoBoardTraits(ArduinoBoard board)
{
    return kBoards[std::size_t(board)];
}

std::optional<ArduinoBoard> arduinoBoardOf(QStringView key)
{
    for (const ArduinoBoardTraits &row : kBoards)
        if (key == QLatin1String(row.key))
            return row.board;
    return std::nullopt;
}

QString arduinoBoardKey(ArduinoBoard board)
{
    return QLatin1String(arduinoBoardTraits(board).key);
}

bool isBoardModel(QStringView model)
{
    return model == QLatin1String("arduino");
}

ArduinoBoard boardFamilyOfType(const QString &componentType)
{
    // Mega is tested first, so a type naming both words is a Mega. Matching is case-sensitive.
    if (componentType.contains(QLatin1String("mega")))
        return ArduinoBoard::Mega;
    if (componentType.contains(QLatin1String("nano")))
        return ArduinoBoard::Nano;
    return ArduinoBoard::Uno;
}

ArduinoBoard boardFamily(ArduinoBoard board)
{
    return board == ArduinoBoard::NanoOld ? ArduinoBoard::Nano : board;
}

} // namespace studio::arduino
