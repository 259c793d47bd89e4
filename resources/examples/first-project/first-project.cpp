// The first program: the robot drives straight ahead along the line for
// three seconds and stops.
#include "ev3.h"

int main()
{
    Print("Поехали!");
    SetMotorPower(B, C, 50);
    Wait(3000);
    StopAllMotors();
    Print("Приехали.");
    return 0;
}
