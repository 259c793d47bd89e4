// Loading a compiled sketch (Intel HEX, with an optional ".eep" EEPROM image
// beside it) into a freshly initialised core.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace studio::arduino {

struct avr_t;

struct AvrFirmwareConfiguration
{
    bool lowFuseRecord = false;
    bool highFuseGiven = false;
};

namespace avr_firmware {
// Hands every data record (address, bytes, count) to the sink; a sink that
// returns false stops the read with the memory-bound error.
using RecordSink = std::function<bool(uint32_t address, const uint8_t *bytes, int count)>;
bool readHex(const QString &path, QString *error, const RecordSink &sink);
} // namespace avr_firmware

bool loadAvrFirmwareImage(const QString &path, avr_t *core, const QString &board, AvrFirmwareConfiguration *config,
                          QString *error);

} // namespace studio::arduino
