/*
 * Flips the pin whenever update() finds a period elapsed; unsigned subtraction survives millis()
 * wrapping.
 */
#include "KelvarisLed.h"

void KelvarisLed::begin() {
  pinMode(pin_, OUTPUT);
}

void KelvarisLed::update() {
  const unsigned long now = millis();
  if (now - last_ >= period_) {
    last_ = now;
    on_ = !on_;
    digitalWrite(pin_, on_ ? HIGH : LOW);
  }
}
