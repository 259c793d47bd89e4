/* A single-task user program: its own main replaces the library's sample. */
#include "t2fw.h"

int main(void)
{
    BoardHardware_Init();
    for (;;) {
        SetDisplayVar(1, (int32_t)GetSysTime(), 0xFFFF, 0);
        Set_Motor_Const_Speed(1, GetLeftButton() ? 60 : 0);
    }
}
