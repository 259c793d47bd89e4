// STEP on D3 and DIR on D4 of a step/direction driver whose MS1/MS2 are on
// D5/D6 (1/8 microstep): 16 rising edges at 1 kHz, then "done". Built with
// -DKV_BENCH it steps at 1 kHz without end.
const uint8_t kStep = 3, kDir = 4, kMs1 = 5, kMs2 = 6;
const uint8_t kOutputs[] = {kStep, kDir, kMs1, kMs2};

void stepOnce()
{
    digitalWrite(kStep, HIGH);
    delayMicroseconds(500);
    digitalWrite(kStep, LOW);
    delayMicroseconds(500);
}

void setup()
{
    Serial.begin(115200);
    for (uint8_t pin : kOutputs)
        pinMode(pin, OUTPUT);
    digitalWrite(kMs1, HIGH);
    digitalWrite(kMs2, HIGH);
    digitalWrite(kDir, HIGH);
    delay(20);
#ifndef KV_BENCH
    for (int i = 0; i < 16; ++i)
        stepOnce();
    Serial.println("done");
#endif
}

void loop()
{
#ifdef KV_BENCH
    stepOnce();
#endif
}
