// Hobby servos on any digital pin, driven from Timer1: every 20 ms each
// attached servo gets one pulse of 544..2400 us, one servo after another.
#pragma once

#include <Arduino.h>

#define MIN_PULSE_WIDTH 544
#define MAX_PULSE_WIDTH 2400
#define DEFAULT_PULSE_WIDTH 1500
#define MAX_SERVOS 12
#define INVALID_SERVO 255

class Servo
{
public:
    Servo();
    // Returns the channel number, or INVALID_SERVO when all are taken.
    uint8_t attach(int pin);
    uint8_t attach(int pin, int min, int max);
    void detach();
    // Angles 0..180; larger values are taken as microseconds.
    void write(int value);
    void writeMicroseconds(int value);
    int read();
    int readMicroseconds();
    bool attached();

private:
    uint8_t channel;
    int minPulse;
    int maxPulse;
};
