// 50 full steps of a step/direction driver whose mode pins are low: STEP on
// D3, DIR on D4, at 500 steps a second, then "done".
const uint8_t kStep = 3, kDir = 4;

void setup()
{
    Serial.begin(115200);
    pinMode(kStep, OUTPUT);
    pinMode(kDir, OUTPUT);
    digitalWrite(kDir, HIGH);
    delay(20);
    for (int i = 0; i < 50; ++i) {
        digitalWrite(kStep, HIGH);
        delayMicroseconds(1000);
        digitalWrite(kStep, LOW);
        delayMicroseconds(1000);
    }
    Serial.println("done");
}

void loop() {}
