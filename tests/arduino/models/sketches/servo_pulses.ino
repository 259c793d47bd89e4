// Servo pulses on D9 every 20 ms: ten of 1000 us, ten of 1500 us, then 2000 us
// from then on; "width=N" is printed after the tenth pulse of each, and the
// next pulse waits 30 ms after the text is sent. The pin is
// written through its port register, so each pulse is as long as asked.
const uint8_t kSignal = 9;
const unsigned widths[] = {1000, 1500, 2000};
volatile uint8_t *port;
uint8_t mask;

void pulse(unsigned us)
{
    noInterrupts();
    *port |= mask;
    delayMicroseconds(us);
    *port &= uint8_t(~mask);
    interrupts();
    delay(19);
}

void setup()
{
    Serial.begin(115200);
    pinMode(kSignal, OUTPUT);
    port = portOutputRegister(digitalPinToPort(kSignal));
    mask = digitalPinToBitMask(kSignal);
}

void loop()
{
    for (unsigned w : widths) {
        for (int i = 0; i < 10; ++i)
            pulse(w);
        Serial.print("width=");
        Serial.println(w);
        Serial.flush();
        delay(30);
    }
    for (;;)
        pulse(2000);
}
