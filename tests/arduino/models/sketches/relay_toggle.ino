// D8 drives a relay's transistor: high and low in turn every 500 ms.
const uint8_t kCoil = 8;

void setup()
{
    pinMode(kCoil, OUTPUT);
}

void loop()
{
    digitalWrite(kCoil, HIGH);
    delay(500);
    digitalWrite(kCoil, LOW);
    delay(500);
}
