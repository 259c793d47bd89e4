// shiftOut of 0xA5 into a 74HC595: SER on D4, SRCLK on D5, RCLK on D6.
const uint8_t kData = 4, kClock = 5, kLatch = 6;

void setup()
{
    Serial.begin(115200);
    pinMode(kData, OUTPUT);
    pinMode(kClock, OUTPUT);
    pinMode(kLatch, OUTPUT);
    digitalWrite(kLatch, LOW);
    shiftOut(kData, kClock, MSBFIRST, 0xA5);
    digitalWrite(kLatch, HIGH);
    digitalWrite(kLatch, LOW);
    Serial.println("done");
}

void loop() {}
