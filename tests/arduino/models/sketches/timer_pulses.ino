// A 555's output on D2: the length of a high and of a low pulse in
// microseconds, printed as "high <us>" and "low <us>".
const uint8_t kInput = 2;

void setup()
{
    Serial.begin(115200);
    pinMode(kInput, INPUT);
}

void loop()
{
    const unsigned long high = pulseIn(kInput, HIGH, 2000000UL);
    const unsigned long low = pulseIn(kInput, LOW, 2000000UL);
    Serial.print("high ");
    Serial.println(high);
    Serial.print("low ");
    Serial.println(low);
}
