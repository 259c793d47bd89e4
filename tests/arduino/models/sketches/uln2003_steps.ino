// A 28BYJ-48 through a ULN2003 on D8..D11 (IN1..IN4): eight full steps
// forward, eight back, eight half steps forward, eight back; "phase=N" is
// printed once the first full step is held (0) and after each run of eight
// (1..4), while the motor stands.
const uint8_t kIn[4] = {8, 9, 10, 11};
const uint8_t full[4] = {0b0011, 0b0110, 0b1100, 0b1001};
const uint8_t half[8] = {0b0001, 0b0011, 0b0010, 0b0110, 0b0100, 0b1100, 0b1000, 0b1001};

void apply(uint8_t bits)
{
    for (uint8_t k = 0; k < 4; ++k)
        digitalWrite(kIn[k], (bits >> k) & 1);
    delay(5);
}

void run(const uint8_t *sequence, int length, int &at, int direction, int phase)
{
    for (int i = 0; i < 8; ++i) {
        at = (at + direction + length) % length;
        apply(sequence[at]);
    }
    Serial.print("phase=");
    Serial.println(phase);
    delay(30);
}

void setup()
{
    Serial.begin(115200);
    for (uint8_t pin : kIn)
        pinMode(pin, OUTPUT);
    int at = 0;
    apply(full[0]);
    Serial.println("phase=0");
    delay(30);
    run(full, 4, at, 1, 1);
    run(full, 4, at, -1, 2);
    at = 1; // half[1] is full[0]
    apply(half[at]);
    run(half, 8, at, 1, 3);
    run(half, 8, at, -1, 4);
}

void loop() {}
