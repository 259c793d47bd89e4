// An HD44780 on D7 (RS), D8 (E) and D9..D12 (D4..D7), RW on ground, started
// in 4-bit mode in the datasheet's order, then "Hello" and "World".
const uint8_t kRs = 7, kEnable = 8;
const uint8_t kData[4] = {9, 10, 11, 12};

void pulseEnable()
{
    digitalWrite(kEnable, HIGH);
    delayMicroseconds(1);
    digitalWrite(kEnable, LOW);
    delayMicroseconds(50);
}

void nibble(uint8_t n)
{
    for (uint8_t i = 0; i < 4; ++i)
        digitalWrite(kData[i], (n >> i) & 1);
    pulseEnable();
}

void send(uint8_t b, bool data)
{
    digitalWrite(kRs, data);
    nibble(b >> 4);
    nibble(b & 0x0F);
}

void print(const char *text)
{
    while (*text)
        send(uint8_t(*text++), true);
}

void setup()
{
    Serial.begin(115200);
    pinMode(kRs, OUTPUT);
    pinMode(kEnable, OUTPUT);
    for (uint8_t pin : kData)
        pinMode(pin, OUTPUT);
    delay(50);
    digitalWrite(kRs, LOW);
    nibble(0x3);
    delay(5);
    nibble(0x3);
    delayMicroseconds(150);
    nibble(0x3);
    nibble(0x2);
    send(0x28, false);
    send(0x0C, false);
    send(0x01, false);
    delay(2);
    send(0x06, false);
    print("Hello");
    send(0xC0, false);
    print("World");
    Serial.println("done");
}

void loop() {}
