// Wire traffic to three devices: an LCD backpack at 0x27 ("Hello"/"World"),
// an HT16K33 at 0x70 ("12:34" at half brightness, read back from address 0)
// and a PCF8574 at 0x20 (0x0F latched; its port read and printed whenever
// its /INT on D2 goes low). Built with -DKV_BENCH it writes all three again
// and again without pause.
#include <Wire.h>

const uint8_t kBackpack = 0x27, kMatrix = 0x70, kExpander = 0x20;
const uint8_t kInterrupt = 2;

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

void writeLcd()
{
    backpackSend(0x80, false);
    backpackPrint("Hello");
    backpackSend(0xC0, false);
    backpackPrint("World");
}

void command(uint8_t address, uint8_t byte)
{
    Wire.beginTransmission(address);
    Wire.write(byte);
    Wire.endTransmission();
}

void writeMatrix()
{
    static const uint8_t digits[] = {0x06, 0x5B, 0x02, 0x4F, 0x66};
    Wire.beginTransmission(kMatrix);
    Wire.write(0x00);
    for (uint8_t d : digits) {
        Wire.write(d);
        Wire.write(0x00);
    }
    Wire.endTransmission();
}

void printHex(uint8_t v)
{
    if (v < 0x10)
        Serial.print('0');
    Serial.println(v, HEX);
}

void setup()
{
    Serial.begin(115200);
    pinMode(kInterrupt, INPUT_PULLUP);
    Wire.begin();
    startLcd();
    writeLcd();
    command(kMatrix, 0x21);
    command(kMatrix, 0x81);
    command(kMatrix, 0xE7);
    writeMatrix();
    command(kMatrix, 0x00);
    Wire.requestFrom(kMatrix, uint8_t(1));
    Serial.print("ram0=");
    printHex(Wire.available() ? uint8_t(Wire.read()) : 0xFF);
    command(kExpander, 0x0F);
    Serial.println("ready");
}

void loop()
{
#ifdef KV_BENCH
    writeLcd();
    writeMatrix();
    command(kExpander, 0x0F);
    Wire.requestFrom(kExpander, uint8_t(1));
    while (Wire.available())
        Wire.read();
#else
    if (digitalRead(kInterrupt) == LOW) {
        Wire.requestFrom(kExpander, uint8_t(1));
        Serial.print("port=");
        printHex(Wire.available() ? uint8_t(Wire.read()) : 0xFF);
        delay(20);
    }
#endif
}
