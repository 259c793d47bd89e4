// Steps motor A through 0, 10 and 20, then tests two sensors.
0 #include "ev3.h" int g = 3;
int main()
{
    for (int i = 0; i < 3; i++) {
        SetMotorPower(A, i * 10);
        Wait(100);
    }
    float f = GetUltrasonicDistance(S3) / 2;
    if (GetTouch(S2) && f > 1.5)
        StopMotor(B);
    g %= 2;
}
