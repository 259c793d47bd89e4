// A three-pin ultrasonic sensor on D7: a 10 us trigger, then pulseIn() of
// the echo with interrupts held off (the millis tick would lengthen its
// count loop), printed in microseconds every 50 ms.
const uint8_t kSignal = 7;

void setup() { Serial.begin(115200); }

void loop()
{
    pinMode(kSignal, OUTPUT);
    digitalWrite(kSignal, LOW);
    delayMicroseconds(2);
    digitalWrite(kSignal, HIGH);
    delayMicroseconds(10);
    digitalWrite(kSignal, LOW);
    pinMode(kSignal, INPUT);
    noInterrupts();
    const unsigned long echo = pulseIn(kSignal, HIGH, 30000UL);
    interrupts();
    Serial.print("echo=");
    Serial.println(echo);
    delay(50);
}
