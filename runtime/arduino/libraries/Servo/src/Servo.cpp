/*
 * Generates servo pulses from the Timer1 compare interrupt, which walks through the channels one
 * after another and then idles until the cycle is full. Each Servo object claims a channel in its
 * constructor, and its methods change only that channel's entry, which the interrupt reads.
 * Multi-byte or paired changes are therefore made with interrupts off, and SREG is restored
 * afterwards.
 */
#include "Servo.h"

#include <avr/interrupt.h>
#include <avr/io.h>

namespace {

// Timer1 at 16 MHz / 8: two ticks per microsecond, one cycle of 20 ms.
const uint16_t kTicksPerUs = F_CPU / 8000000UL;
const uint16_t kCycleTicks = 20000U * kTicksPerUs;

struct Channel {
    uint8_t pin;
    bool active;
    volatile uint16_t ticks;
};

Channel channels[MAX_SERVOS];
uint8_t channelCount = 0;
volatile int8_t current = -1;

bool anyActive()
{
    for (uint8_t i = 0; i < channelCount; ++i) {
        if (channels[i].active)
            return true;
    }
    return false;
}

void startTimer()
{
    TCCR1A = 0;
    TCCR1B = _BV(CS11); // normal mode, prescaler 8
    TCNT1 = 0;
    current = -1;
    OCR1A = 100;
    TIFR1 = _BV(OCF1A);
    TIMSK1 |= _BV(OCIE1A);
}

void stopTimer() { TIMSK1 &= ~_BV(OCIE1A); }

} // namespace

ISR(TIMER1_COMPA_vect)
{
    // A current of -1 marks the start of a cycle, and the timer restarts from 0.
    if (current < 0)
        TCNT1 = 0;
    else if (current < channelCount && channels[current].active)
        digitalWrite(channels[current].pin, LOW);
    ++current;
    if (current < channelCount) {
        if (channels[current].active)
            digitalWrite(channels[current].pin, HIGH);
        // An inactive channel still uses up its time slot, only without a pulse.
        OCR1A = TCNT1 + channels[current].ticks;
    } else {
        const uint16_t now = TCNT1;
        // If the pulses already filled the 20 ms, the next cycle starts 8 ticks from now, as a
        // compare value already passed would wait for the timer to wrap.
        OCR1A = now + 8 < kCycleTicks ? kCycleTicks : now + 8;
        current = -1;
    }
}

Servo::Servo() : channel(INVALID_SERVO), minPulse(MIN_PULSE_WIDTH), maxPulse(MAX_PULSE_WIDTH)
{
    if (channelCount < MAX_SERVOS) {
        channel = channelCount++;
        channels[channel].ticks = DEFAULT_PULSE_WIDTH * kTicksPerUs;
    }
}

uint8_t Servo::attach(int pin) { return attach(pin, MIN_PULSE_WIDTH, MAX_PULSE_WIDTH); }

uint8_t Servo::attach(int pin, int min, int max)
{
    if (channel == INVALID_SERVO || pin < 0)
        return INVALID_SERVO;
    minPulse = min;
    maxPulse = max;
    pinMode(pin, OUTPUT);
    digitalWrite(pin, LOW);
    const bool wasRunning = anyActive();
    uint8_t oldSreg = SREG;
    cli();
    channels[channel].pin = pin;
    channels[channel].active = true;
    SREG = oldSreg;
    // Restarting a running timer would cut short another servo's pulse.
    if (!wasRunning)
        startTimer();
    return channel;
}

void Servo::detach()
{
    if (channel == INVALID_SERVO)
        return;
    uint8_t oldSreg = SREG;
    cli();
    // The interrupt skips inactive channels, so a pulse in progress has to be ended here.
    if (channels[channel].active)
        digitalWrite(channels[channel].pin, LOW);
    channels[channel].active = false;
    SREG = oldSreg;
    if (!anyActive())
        stopTimer();
}

void Servo::write(int value)
{
    // Values below 544 are angles, so 181 to 543 end up as 180.
    if (value < MIN_PULSE_WIDTH) {
        value = constrain(value, 0, 180);
        value = map(value, 0, 180, minPulse, maxPulse);
    }
    writeMicroseconds(value);
}

void Servo::writeMicroseconds(int value)
{
    if (channel == INVALID_SERVO)
        return;
    value = constrain(value, minPulse, maxPulse);
    uint8_t oldSreg = SREG;
    cli();
    channels[channel].ticks = uint16_t(value) * kTicksPerUs;
    SREG = oldSreg;
}

int Servo::readMicroseconds()
{
    if (channel == INVALID_SERVO)
        return 0;
    uint8_t oldSreg = SREG;
    cli();
    const uint16_t ticks = channels[channel].ticks;
    SREG = oldSreg;
    return ticks / kTicksPerUs;
}

// The extra 1 offsets rounding down: angle 1 is stored as 554 us, and without it would read back
// as 0.
int Servo::read() { return map(readMicroseconds() + 1, minPulse, maxPulse, 0, 180); }

bool Servo::attached() { return channel != INVALID_SERVO && channels[channel].active; }
