#pragma once

// The Arduino boards a circuit is built for: the document's "board" key read
// once into a kind, with the row of what each board implies.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace studio::arduino {

enum class ArduinoBoard : std::uint8_t { Uno, Nano, NanoOld, Mega };

struct ArduinoBoardTraits
{
    ArduinoBoard board;
    const char *key;           // "board" as stored ("uno", "nano", "nano-old", "mega")
    const char *componentType; // the catalogue record that stands for it on the circuit
    unsigned installerComponent;
};

const ArduinoBoardTraits &arduinoBoardTraits(ArduinoBoard board);
// The board of a stored key (exact); nullopt for any other text.
std::optional<ArduinoBoard> arduinoBoardOf(QStringView key);
QString arduinoBoardKey(ArduinoBoard board);

// Whether a catalogue record's behaviour model is an Arduino board's ("arduino").
bool isBoardModel(QStringView model);

// The family of a board catalogue type: Mega for a type naming "mega", Nano
// for one naming "nano", Uno for any other.
ArduinoBoard boardFamilyOfType(const QString &componentType);
// The same family of a board: the old-bootloader Nano is a Nano.
ArduinoBoard boardFamily(ArduinoBoard board);

} // namespace studio::arduino
