// Первая программа: робот три секунды едет прямо к финишу
// и останавливается.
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
