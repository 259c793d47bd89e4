// Wire traffic to three devices without pause, what each shows moving on
// every 80 ms of model time: a counter on the LCD backpack at 0x27, a bar
// running over the four digits of the HT16K33 at 0x70 and a light running
// over the four LEDs on P4..P7 of the PCF8574 at 0x20 (P0..P3 stay high; a
// button pulls P1 low).
#include <Wire.h>

const uint8_t kBackpack = 0x27, kMatrix = 0x70, kExpander = 0x20;
const unsigned long kStepMs = 80;

void backpackNibble(uint8_t nibble, bool data)
{
    const uint8_t b = uint8_t(nibble << 4) | 0x08 | (data ? 1 : 0);
    Wire.beginTransmission(kBackpack);
    Wire.write(b | 0x04);
    Wire.write(b);
    Wire.endTransmission();
}

void backpackSend(uint8_t byte, bool data)
{
    backpackNibble(byte >> 4, data);
    backpackNibble(byte & 0x0F, data);
}

void backpackPrint(const char *text)
{
    while (*text)
        backpackSend(uint8_t(*text++), true);
}

void startLcd()
{
    delay(50);
    backpackNibble(0x3, false);
    delay(5);
    backpackNibble(0x3, false);
    delayMicroseconds(150);
    backpackNibble(0x3, false);
    backpackNibble(0x2, false);
    backpackSend(0x28, false);
    backpackSend(0x0C, false);
    backpackSend(0x01, false);
    delay(2);
    backpackSend(0x06, false);
}

// "Count" on the first line, the step as five digits on the second.
void writeLcd(unsigned long step)
{
    char digits[6];
    for (int i = 4; i >= 0; --i) {
        digits[i] = char('0' + step % 10);
        step /= 10;
    }
    digits[5] = 0;
    backpackSend(0x80, false);
    backpackPrint("Count");
    backpackSend(0xC0, false);
    backpackPrint(digits);
}

void command(uint8_t address, uint8_t byte)
{
    Wire.beginTransmission(address);
    Wire.write(byte);
    Wire.endTransmission();
}

// One segment lit on one digit, the digit moving on each step and the
// segment each round; the colon blinks.
void writeMatrix(unsigned long step)
{
    const uint8_t places[] = {0, 1, 3, 4};
    const uint8_t lit = places[step % 4];
    const uint8_t segment = uint8_t(1 << (step / 4 % 6));
    Wire.beginTransmission(kMatrix);
    Wire.write(0x00);
    for (uint8_t i = 0; i < 5; ++i) {
        Wire.write(i == 2 ? uint8_t(step % 2 ? 0x02 : 0x00) : i == lit ? segment : uint8_t(0));
        Wire.write(0x00);
    }
    Wire.endTransmission();
}

void setup()
{
    Serial.begin(115200);
    Wire.begin();
    startLcd();
    command(kMatrix, 0x21);
    command(kMatrix, 0x81);
    command(kMatrix, 0xE7);
    Serial.println("ready");
}

void loop()
{
    const unsigned long step = millis() / kStepMs;
    writeLcd(step);
    writeMatrix(step);
    // An LED lights where its port is low.
    command(kExpander, uint8_t(0xFF & ~(0x10 << (step % 4))));
    Wire.requestFrom(kExpander, uint8_t(1));
    while (Wire.available())
        Wire.read();
}
