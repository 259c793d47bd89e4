/* Clocks, interrupt controller and internal flash of the simulated board:
 * accepted as configured; flash locking is counted. */
#include "t2fake_internal.h"

/* Answers the clock, power and interrupt set-up calls with success and changes nothing, so
   start-up code runs through. Only flash locking leaves a trace, in two counters. */
RCC_TypeDef t2fake_rcc;
/* Nothing here resets these counters, so a test compares them with their values from before the
   call; equal increases mean each unlock was paired with a lock. */
unsigned t2fake_flash_unlocks, t2fake_flash_locks;

HAL_StatusTypeDef HAL_Init(void)
{
    return HAL_OK;
}
void HAL_PWR_VoltageScalingConfig(uint32_t scale)
{
    (void)scale;
}
HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef *osc)
{
    (void)osc;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef *clk, uint32_t latency)
{
    (void)clk;
    (void)latency;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef *p)
{
    (void)p;
    return HAL_OK;
}
void HAL_NVIC_SetPriority(IRQn_Type irq, uint32_t preempt, uint32_t sub)
{
    (void)irq;
    (void)preempt;
    (void)sub;
}
void HAL_NVIC_EnableIRQ(IRQn_Type irq)
{
    (void)irq;
}
HAL_StatusTypeDef HAL_FLASH_Unlock(void)
{
    ++t2fake_flash_unlocks;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_FLASH_Lock(void)
{
    ++t2fake_flash_locks;
    return HAL_OK;
}
