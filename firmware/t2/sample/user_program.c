/* A sample user program: two tasks that drive motors, read sensors and
 * draw on the screen, linked against the library like a real one. */
#include "t2fw.h"

void task1(void)
{
    for (;;) {
        SetMotor(1, 50);
        SetMotorServo(2, 40, 360);
        SetDisplayVar(1, GetMotorCode(1), 0xFFFF, 0);
        SetDisplayString(2, "T2", 0xFFE0, 0);
        if (GetLightSensor(1) < 1000)
            SetInSound(440, 100);
        SetWaitForTime(0.1f);
    }
}

void task2(void)
{
    for (;;) {
        SetWaitForStraight(1, 2, 60, 1000);
        SetDisplayPicture(0, 0, "logo.jpg", 0);
        SetDisplayVarU32(3, GetUltrasound(3), 0xFFFF, 0);
        SetDisplayFloat(4, GetLaserDist(4, 0) / 10.0, 0xFFFF, 0);
        SetServo(1, 90);
    }
}

void Reset_Handler(void)
{
    os_main();
}
