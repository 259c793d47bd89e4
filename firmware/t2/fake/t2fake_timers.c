/* Timers and the simulated clock: advancing time fires the timer
 * interrupts when they fall due, steps the motor model and refreshes the
 * ADC scan every millisecond. */
#include "t2fake_internal.h"

/* Keeps simulated time in now_us and moves it only inside t2fake_advance_us, which t2fake_spin and
   t2fake_idle also use. The HAL timer calls write the registers and set the next due time of a
   timer; advancing then walks in short steps, calls the library's interrupt routines in order of
   due time and lets the motors and the tick follow. The arrays are indexed by timer number. */
TIM_TypeDef t2fake_tim[15];
volatile uint32_t t2fake_tick;
static uint64_t now_us;
static uint32_t spin_acc;

/* Due times are in nanoseconds while now_us is in microseconds, hence the factors of 1000 wherever
   the two meet. */
static uint64_t next_event[15];
static int tim_index(TIM_TypeDef *t)
{
    return (int)(t - t2fake_tim);
}
static uint64_t tim_period_ns(int i)
{
    /* These timers hang on the faster bus and count at 168 MHz; the others count at 84 MHz. */
    int apb2 = i == 1 || i == 8 || i == 9 || i == 10 || i == 11;
    uint64_t clk = apb2 ? 168000000u : 84000000u;
    /* Both registers hold their value less one: PSC 83 and ARR 999 at 84 MHz give 84 * 1000 ticks,
       or 1000000 ns. */
    return ((uint64_t)t2fake_tim[i].PSC + 1) * ((uint64_t)t2fake_tim[i].ARR + 1) * 1000000000u / clk;
}
static void arm(int i)
{
    next_event[i] = now_us * 1000u + tim_period_ns(i);
}
HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef *h)
{
    h->Instance->PSC = h->Init.Prescaler;
    h->Instance->ARR = h->Init.Period;
    h->Instance->CNT = 0;
    /* A running timer gets a new due time from its new period; a stopped one gets it when started. */
    if (h->Instance->CR1 & TIM_CR1_CEN)
        arm(tim_index(h->Instance));
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_DeInit(TIM_HandleTypeDef *h)
{
    h->Instance->CR1 = 0;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Start(TIM_HandleTypeDef *h)
{
    h->Instance->CR1 |= TIM_CR1_CEN;
    arm(tim_index(h->Instance));
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Stop(TIM_HandleTypeDef *h)
{
    h->Instance->CR1 &= ~TIM_CR1_CEN;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef *h)
{
    h->Instance->DIER |= TIM_IT_UPDATE;
    if (!(h->Instance->CR1 & TIM_CR1_CEN)) {
        h->Instance->CR1 |= TIM_CR1_CEN;
        arm(tim_index(h->Instance));
    } else
        arm(tim_index(h->Instance));
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_PWM_Init(TIM_HandleTypeDef *h)
{
    h->Instance->PSC = h->Init.Prescaler;
    h->Instance->ARR = h->Init.Period;
    return HAL_OK;
}
/* HAL channel numbers are 0, 4, 8 and 12, so shifting right by 2 gives the offset from CCR1 to the
   wanted compare register. */
HAL_StatusTypeDef HAL_TIM_PWM_ConfigChannel(TIM_HandleTypeDef *h, TIM_OC_InitTypeDef *oc, uint32_t channel)
{
    *(&h->Instance->CCR1 + (channel >> 2)) = oc->Pulse;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_PWM_Start(TIM_HandleTypeDef *h, uint32_t channel)
{
    h->Instance->CCER |= 1u << channel;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_PWM_Stop(TIM_HandleTypeDef *h, uint32_t channel)
{
    h->Instance->CCER &= ~(1u << channel);
    return HAL_OK;
}

static void fire(int i)
{
    t2fake_tim[i].SR |= TIM_FLAG_UPDATE;
    switch (i) {
    case 7: TIM7_ISR(); break;
    case 9: TIM9_ISR(); break;
    case 10:
        TIM10_ISR();
        TIM1_UP_ISR();
        break;
    case 12: TIM12_ISR(); break;
    /* No library routine is called for these timers, so their flag is cleared here rather than
       left standing. */
    default: t2fake_tim[i].SR &= ~TIM_FLAG_UPDATE; break;
    }
}

/* ---------------- time ---------------- */
uint64_t t2fake_now_us(void)
{
    return now_us;
}
void t2fake_advance_us(uint64_t us)
{
    uint64_t end = now_us + us;
    while (now_us < end) {
        /* Steps of at most 100 us let the motor positions move along between interrupts during a
           long wait. */
        uint64_t step_end = now_us + 100 < end ? now_us + 100 : end;
        for (;;) {
            int best = -1;
            /* Picks the earliest due timer within the step; on a tie the lower number goes first.
               The search repeats because a handler may start, stop or retime a timer. */
            for (int i = 0; i < 15; ++i)
                if ((t2fake_tim[i].CR1 & TIM_CR1_CEN) && (t2fake_tim[i].DIER & TIM_IT_UPDATE)
                    && next_event[i] <= step_end * 1000u && (best < 0 || next_event[i] < next_event[best]))
                    best = i;
            if (best < 0)
                break;
            uint64_t t = next_event[best] / 1000u;
            if (t > now_us)
                now_us = t;
            /* The next due time counts from the last one, not from now, so rounding to whole
               microseconds does not add up. It is set before the handler runs, so a handler that
               restarts the timer has the last word. */
            next_event[best] += tim_period_ns(best);
            fire(best);
        }
        double dt = (double)(step_end - now_us) / 1e6;
        uint32_t ms_before = (uint32_t)(now_us / 1000);
        now_us = step_end;
        t2fake_motors_step(dt > 0 ? dt : 0);
        t2fake_tick = (uint32_t)(now_us / 1000);
        if (t2fake_tick != ms_before)
            t2fake_adc_scan();
    }
}
/* Counted loops run about 10.5 iterations a microsecond at 168 MHz. */
void t2fake_spin(uint32_t n)
{
    spin_acc += n;
    if (spin_acc >= 105) {
        /* 21 iterations stand for 2 us. An accumulated 110 gives 10 us, which uses up 105, and the
           other 5 wait for the next call. */
        uint64_t us = (uint64_t)spin_acc * 2 / 21;
        t2fake_advance_us(us);
        spin_acc -= (uint32_t)(us * 21 / 2);
    }
}
void (*t2fake_idle_hook)(void);
void t2fake_idle(void)
{
    t2fake_advance_us(100);
    if (t2fake_idle_hook)
        t2fake_idle_hook();
}
