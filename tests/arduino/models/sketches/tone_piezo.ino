// tone() of 440 Hz on D8, where a piezo listens.
void setup()
{
    Serial.begin(115200);
    tone(8, 440);
    Serial.println("done");
}

void loop() {}
