/* Motors: a first-order model turns the PWM compare registers into shaft
 * positions and quadrature encoder edges on the EXTI lines. */
#include "t2fake_internal.h"

double t2fake_motor_pos[4];
double t2fake_motor_gain = 12.0;
int t2fake_motor_blocked[4];

static int motor_line_level[4];
int t2fake_motor_drive(int m)
{
    uint32_t a, b;
    switch (m) {
    case 1:
        a = TIM4->CCR3;
        b = TIM4->CCR4;
        break;
    case 2:
        a = TIM8->CCR2;
        b = TIM8->CCR1;
        break;
    case 3:
        a = TIM4->CCR2;
        b = TIM4->CCR1;
        break;
    default:
        a = TIM8->CCR3;
        b = TIM8->CCR4;
        break;
    }
    return (int)b - (int)a;
}

static void motor_edge(int i, int up)
{
    static const int port[4] = {3, 1, 3, 1}, line[4] = {8, 7, 9, 5}, second[4] = {10, 6, 11, 4};
    motor_line_level[i] ^= 1;
    int lv = motor_line_level[i];
    /* the quadrature phase follows the shaft; the library's reversal setting
   * decides which phase counts up */
    int x = up ? 0 : 1;
    t2fake_pin_input(port[i], line[i], lv);
    t2fake_pin_input(port[i], second[i], lv ^ x);
    t2fake_exti.PR |= 1u << line[i];
    while (t2fake_exti.PR & 0x3E0) {
        uint32_t before = t2fake_exti.PR;
        EXTI9_5_ISR();
        if (t2fake_exti.PR == before) {
            t2fake_exti.PR &= ~0x3E0u;
            break;
        }
    }
}

void t2fake_motors_step(double dt)
{
    for (int i = 0; i < 4; ++i) {
        if (t2fake_motor_blocked[i])
            continue;
        int d = t2fake_motor_drive(i + 1);
        double v = d * t2fake_motor_gain;
        double old = t2fake_motor_pos[i];
        t2fake_motor_pos[i] += v * dt;
        long a = (long)(old >= 0 ? old : old - 1),
             b = (long)(t2fake_motor_pos[i] >= 0 ? t2fake_motor_pos[i] : t2fake_motor_pos[i] - 1);
        int up = b > a;
        for (long k = a < b ? b - a : a - b; k > 0; --k)
            motor_edge(i, up);
    }
}
