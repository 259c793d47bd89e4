// An HD44780 in 4-bit mode through a PCF8574 at 0x20 wired as a backpack:
// P0 RS, P1 RW, P2 E, P3 backlight, P4..P7 D4..D7. Writes "Hello", then
// prints "done".
#include <Wire.h>

const uint8_t kExpander = 0x20;

void nibble(uint8_t value, bool data)
{
    const uint8_t b = uint8_t(value << 4) | 0x08 | (data ? 1 : 0);
    Wire.beginTransmission(kExpander);
    Wire.write(b | 0x04);
    Wire.write(b);
    Wire.endTransmission();
}

void send(uint8_t byte, bool data)
{
    nibble(byte >> 4, data);
    nibble(byte & 0x0F, data);
}

void setup()
{
    Serial.begin(115200);
    Wire.begin();
    delay(50);
    nibble(0x3, false);
    delay(5);
    nibble(0x3, false);
    delayMicroseconds(150);
    nibble(0x3, false);
    nibble(0x2, false);
    send(0x28, false);
    send(0x0C, false);
    send(0x01, false);
    delay(2);
    send(0x06, false);
    for (const char *text = "Hello"; *text; ++text)
        send(uint8_t(*text), true);
    Serial.println("done");
}

void loop() {}
