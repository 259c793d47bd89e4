#pragma once
#include <Arduino.h>

// Blinks one pin without blocking: call update() from loop().
class KelvarisLed {
public:
  KelvarisLed(uint8_t pin, unsigned long periodMs) : pin_(pin), period_(periodMs) {}
  void begin();
  void update();
private:
  uint8_t pin_;
  unsigned long period_;
  unsigned long last_ = 0;
  bool on_ = false;
};
