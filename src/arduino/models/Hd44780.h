// The HD44780 character-display controller: DDRAM, CGRAM, the address
// counter, the instruction set, the 8/4-bit bus clocked on the falling edge
// of E, and the I2C backpack that drives it through a PCF8574.
#pragma once

#include "arduino/circuit/ModelContext.h"

#include <QString>

namespace studio::arduino {

void lcdReset(const CircuitModelContext &context);
// One instruction (rs false) or one data byte (rs true).
void lcdWriteByte(const CircuitModelContext &context, int byte, bool rs);
// One bus sample; acts on the falling edge of E.
void lcdClockBus(const CircuitModelContext &context, bool enable, bool rs, bool rw, int data);
// Data at the address counter (rs true) or the address counter, never busy.
int lcdReadByte(const CircuitModelContext &context, bool rs);
// The two shown lines of 16 characters, joined by a line feed.
QString lcdDisplayText(const CircuitModelContext &context);

// Backpack byte: bit 0 RS, bit 1 RW, bit 2 E, bit 3 backlight, bits 4..7 D4..D7.
bool lcdBackpackWrite(const CircuitModelContext &context, int byte);
int lcdBackpackRead(const CircuitModelContext &context);

} // namespace studio::arduino
