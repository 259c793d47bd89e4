#pragma once
#include <Arduino.h>

#define KELVARIS_TONE_VERSION "1.0.0"

// One short beep on the pin.
inline void kelvarisBeep(uint8_t pin) {
  tone(pin, 880, 100);
}
