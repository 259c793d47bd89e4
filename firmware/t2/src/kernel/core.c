/* Start-up, interrupt hooks, critical sections, port ownership and time. */
#include "board.h"
#include "eeprom.h"

/* Each slot holds the function that its T2_ISR_ENTRY handler calls, and null means that no handler
   is installed. The slots are volatile because tasks write them while interrupts read them. */
SysHookFun volatile sys_usart3_isr_hook, sys_usart2_isr_hook, sys_exti9_5_isr_hook, sys_timer7_isr_hook,
    sys_timer9_isr_hook, sys_timer1_up_isr_hook, sys_exti15_10_isr_hook, sys_usart1_isr_hook, sys_timer10_isr_hook,
    sys_timer12_isr_hook;
/* These four are not listed in hook_slot, so SetSysISRHookFun cannot set them. MotorCoding_Istr
   reaches them through motor_hold_hook. */
SysHookFun volatile sys_motor1pid_isr_hook, sys_motor2pid_isr_hook, sys_motor3pid_isr_hook, sys_motor4pid_isr_hook;
SysHookFun volatile task_suspend_other_hook;
/* An entry holds the TCB address of the task that owns the port, or 0 when the port is free. The
   index is not range-checked, so callers must keep it within 0 to 8. */
volatile uintptr_t MutexTaskTCBList[9];
volatile uint32_t PinHardwStatus[6];
volatile uint8_t left_button_flag;
volatile uint32_t SystemTimeInit;
uint8_t SystemTime_init_flag;

/* The slot is volatile, so it is copied once and the same value is both tested and called. An
   empty slot returns without clearing the peripheral's pending flag, so a hook has to be installed
   before its interrupt is enabled. */
#define T2_ISR_ENTRY(name, slot)                                                                                       \
    void name(void)                                                                                                    \
    {                                                                                                                  \
        SysHookFun h = slot;                                                                                           \
        if (h)                                                                                                         \
            h();                                                                                                       \
    }
T2_ISR_ENTRY(USART3_ISR, sys_usart3_isr_hook)
T2_ISR_ENTRY(USART2_ISR, sys_usart2_isr_hook)
T2_ISR_ENTRY(EXTI9_5_ISR, sys_exti9_5_isr_hook)
T2_ISR_ENTRY(TIM7_ISR, sys_timer7_isr_hook)
T2_ISR_ENTRY(TIM9_ISR, sys_timer9_isr_hook)
T2_ISR_ENTRY(TIM1_UP_ISR, sys_timer1_up_isr_hook)
T2_ISR_ENTRY(EXTI15_10_ISR, sys_exti15_10_isr_hook)
T2_ISR_ENTRY(USART1_ISR, sys_usart1_isr_hook)
T2_ISR_ENTRY(TIM10_ISR, sys_timer10_isr_hook)
T2_ISR_ENTRY(TIM12_ISR, sys_timer12_isr_hook)

static SysHookFun volatile *hook_slot(uint8_t n)
{
    switch (n) {
    case __U3_IRQN: return &sys_usart3_isr_hook;
    case __U2_IRQN: return &sys_usart2_isr_hook;
    case __E9_5_IRQN: return &sys_exti9_5_isr_hook;
    case __T7_IRQN: return &sys_timer7_isr_hook;
    case __T9_IRQN: return &sys_timer9_isr_hook;
    case __T1_UP_IRQN: return &sys_timer1_up_isr_hook;
    case __E15_10_IRQN: return &sys_exti15_10_isr_hook;
    case __U1_IRQN: return &sys_usart1_isr_hook;
    case __T10_IRQN: return &sys_timer10_isr_hook;
    case __T12_IRQN: return &sys_timer12_isr_hook;
    default: return 0;
    }
}

/* Returns 1 when n names a known interrupt and 0 otherwise. Suspending the scheduler keeps other
   tasks out but not interrupts; a handler firing meanwhile sees either the old or the new pointer,
   as it is one aligned word. */
uint8_t SetSysISRHookFun(uint8_t n, SysHookFun hook)
{
    os_task_enter_critical();
    SysHookFun volatile *slot = hook_slot(n);
    /* The early return must resume the scheduler too, or no other task would run again. */
    if (!slot) {
        os_task_exit_critical();
        return 0;
    }
    if (*slot != hook)
        *slot = hook;
    os_task_exit_critical();
    return 1;
}

void UART2_RX_ISR(void);
void BlueTH_RX_ISR(void);
void SysMotorCodeISRFunInit(void)
{
    SetSysISRHookFun(__E9_5_IRQN, MotorCoding_Istr);
}
void SysUSARTISRFunInit(uint8_t n)
{
    if (n == 0)
        SetSysISRHookFun(__U3_IRQN, BlueTH_RX_ISR);
    else if (n == 1)
        SetSysISRHookFun(__U2_IRQN, UART2_RX_ISR);
}
void SysPIDISRFunInit(void)
{
    SetSysISRHookFun(__T12_IRQN, PID_ISR);
}
void SysJSISRFunInit(void)
{
    SetSysISRHookFun(__U1_IRQN, JS_RXD_ISR);
}
/* The MP3 and JS handlers share the USART1 slot, so whichever was installed last receives the
   interrupt. */
void SysMP3ISRFunInit(void)
{
    SetSysISRHookFun(__U1_IRQN, MP3_RX_ISR);
}
void RockerISRFunInit(void)
{
    SetSysISRHookFun(__T9_IRQN, RockerDelay_ISR);
}
void SysMusicISRFunInit(void)
{
    SetSysISRHookFun(__T7_IRQN, InMusicDelay_ISR);
}
void SysComServoISRFunInit(void)
{
    SetSysISRHookFun(__T10_IRQN, ComServo_ISR);
}
void SysSendIRCodeISRFunInit(void)
{
    SetSysISRHookFun(__T1_UP_IRQN, SendIRISR);
}
void SysReadIRCodeISRFunInit(void)
{
    SetSysISRHookFun(__E15_10_IRQN, ReadIRISR);
}

void os_interrupt_enter(void) {}
void os_interrupt_leave(void) {}
void os_setinterruptmask(void) {}
void os_clearinterruptmask(void) {}
/* Masks interrupts as well as task switches, unlike the os_task and os_suspend pairs, which only
   stop the scheduler and leave interrupts running. */
void os_port_enter_critical(void)
{
    vPortEnterCritical();
}
void os_port_exit_critical(void)
{
    vPortExitCritical();
}
void os_suspend_enter_critical(void)
{
    vTaskSuspendAll();
}
void os_resume_exit_critical(void)
{
    (void)xTaskResumeAll();
}
void os_task_enter_critical(void)
{
    vTaskSuspendAll();
}
/* The hook runs after every exit, in the calling task. In a nested section the inner exit calls it
   while the scheduler is still suspended. The hook must not come back through this function, as
   SetSysISRHookFun does, or it would recurse without end. */
void os_task_exit_critical(void)
{
    (void)xTaskResumeAll();
    SysHookFun h = task_suspend_other_hook;
    if (h)
        h();
}

/* The return value is the hook just passed in, not the one it replaced. */
uintptr_t SetTaskSuspendOtherFunHook(SysHookFun hook)
{
    if (task_suspend_other_hook != hook)
        task_suspend_other_hook = hook;
    return (uintptr_t)hook;
}

/* Does not block: 1 means the port was free and is now owned, 0 that the caller already owns it,
   and 2 that another task does. Ownership does not nest, so one give releases it however often it
   was taken. */
uint16_t DxuPortMutexTake(uint8_t which, uint8_t mode)
{
    (void)mode;
    uintptr_t self = (uintptr_t)pxCurrentTCB;
    uintptr_t owner = MutexTaskTCBList[which];
    if (owner == 0) {
        os_port_enter_critical();
        MutexTaskTCBList[which] = self;
        os_port_exit_critical();
        return 1;
    }
    return owner == self ? 0 : 2;
}

/* Returns 1 when released, 0 when the port was already free and 2 when another task owns it; in
   that last case the entry is left alone. */
uint16_t DxuPortMutexGive(uint8_t which, uint8_t mode)
{
    (void)mode;
    uintptr_t owner = MutexTaskTCBList[which];
    if (owner == 0)
        return 0;
    if (owner != (uintptr_t)pxCurrentTCB)
        return 2;
    os_port_enter_critical();
    MutexTaskTCBList[which] = 0;
    os_port_exit_critical();
    return 1;
}

static int gpio_word(GPIO_TypeDef *port)
{
    if (port == GPIOA)
        return 1;
    if (port == GPIOB)
        return 2;
    if (port == GPIOC)
        return 3;
    if (port == GPIOD)
        return 4;
    if (port == GPIOE)
        return 5;
    return 0;
}

/* Marks the pin as in use and returns at once; it never waits for a pin that is already marked.
   Pin 3 of GPIOB sets bit 3 of word 2. */
void os_hardware_enter_critical(GPIO_TypeDef *port, uint8_t pin)
{
    int w = gpio_word(port);
    if (!w || pin >= 32)
        return;
    /* The update reads, changes and writes a word shared by a whole port, so an interruption in
       between could lose another pin's bit. */
    os_port_enter_critical();
    PinHardwStatus[w] |= 1u << pin;
    os_port_exit_critical();
}

void os_hardware_exit_critical(GPIO_TypeDef *port, uint8_t pin)
{
    int w = gpio_word(port);
    if (!w || pin >= 32)
        return;
    os_port_enter_critical();
    PinHardwStatus[w] &= ~(1u << pin);
    os_port_exit_critical();
}

static void gpio_setup(GPIO_TypeDef *port, uint8_t pin, uint32_t mode, uint32_t pull)
{
    GPIO_InitTypeDef g;
    if (port == GPIOC && pin == 15)
        left_button_flag = 1;
    g.Pin = T2_PIN(pin & 15);
    g.Mode = mode;
    g.Pull = pull;
    g.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    g.Alternate = 0;
    HAL_GPIO_Init(port, &g);
}
void GPIO_Setting(GPIO_TypeDef *port, uint8_t pin, uint32_t mode)
{
    gpio_setup(port, pin, mode, GPIO_NOPULL);
}
void GPIO_Setting2(GPIO_TypeDef *port, uint8_t pin, uint32_t mode)
{
    gpio_setup(port, pin, mode, GPIO_PULLUP);
}

void SetSystemTime(void)
{
    SystemTimeInit = xTaskGetTickCount();
}
/* Unsigned subtraction keeps the result right when the tick counter wraps: a start of 0xFFFFFFF0
   and a tick of 0x10 give 32. */
uint32_t GetSystemTime(void)
{
    return (uint32_t)(xTaskGetTickCount() - SystemTimeInit);
}

/* Integer ticks: a float sum of the tick count loses millisecond resolution
 * after a few hours of uptime.  The wait is truncated as before. */
void Delay1ms(float ms)
{
    /* Zero, negative and NaN waits all become 0, which also avoids converting a negative float to
       unsigned. */
    uint32_t add = ms > 0.0f ? (uint32_t)ms : 0u;
    uint32_t target = xTaskGetTickCount() + add;
    while (xTaskGetTickCount() < target)
        T2_IDLE();
}

void Sysdelayus(uint32_t n)
{
    T2_SPIN(n * 12u);
}
void Sysdelayms(uint32_t n)
{
    T2_SPIN(n * 10500u);
}

uint8_t SystemTime_init(void)
{
    RCC_OscInitTypeDef osc;
    RCC_ClkInitTypeDef clk;
    RCC_PeriphCLKInitTypeDef per;
    uint8_t st;
    if (SystemTime_init_flag)
        return 0;
    SystemTime_init_flag = 1;
    __HAL_RCC_PWR_CLK_ENABLE();
    __HAL_PWR_VOLTAGESCALING_CONFIG(PWR_REGULATOR_VOLTAGE_SCALE1);
    memset(&osc, 0, sizeof osc);
    osc.OscillatorType = RCC_OSCILLATORTYPE_HSE | RCC_OSCILLATORTYPE_LSI;
    osc.HSEState = RCC_HSE_ON;
    osc.LSIState = RCC_LSI_ON;
    osc.PLL.PLLState = RCC_PLL_ON;
    osc.PLL.PLLSource = RCC_PLLSOURCE_HSE;
    /* SYSCLK is HSE / 4 * 168 / 2, or 21 times HSE. An 8 MHz crystal would give 168 MHz. */
    osc.PLL.PLLM = 4;
    osc.PLL.PLLN = 168;
    osc.PLL.PLLP = RCC_PLLP_DIV2;
    osc.PLL.PLLQ = 4;
    st = (uint8_t)HAL_RCC_OscConfig(&osc);
    clk.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
    clk.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
    clk.AHBCLKDivider = RCC_SYSCLK_DIV1;
    /* With a divider other than 1, timers run at twice their bus clock: SYSCLK / 2 on APB1 and
       full SYSCLK on APB2. The prescalers in motor.c and music.c depend on this. */
    clk.APB1CLKDivider = RCC_HCLK_DIV4;
    clk.APB2CLKDivider = RCC_HCLK_DIV2;
    st = (uint8_t)HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_5);
    per.PeriphClockSelection = RCC_PERIPHCLK_RTC;
    per.RTCClockSelection = RCC_RTCCLKSOURCE_LSI;
    st = (uint8_t)HAL_RCCEx_PeriphCLKConfig(&per);
    return st;
}

void BoardHardware_Init(void)
{
    HAL_Init();
    SystemTime_init();
    __HAL_RCC_GPIOA_CLK_ENABLE();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    __HAL_RCC_GPIOC_CLK_ENABLE();
    __HAL_RCC_GPIOD_CLK_ENABLE();
    __HAL_RCC_GPIOE_CLK_ENABLE();
    ADC_Init(5, 1);
    EepAdr_Init();
    sFlash_Init();
    LCD_PinInit();
    LCD_Init();
    /* Done last, so GetSystemTime counts from the end of hardware start-up. */
    SetSystemTime();
}

void T2DXU_Init(void)
{
    BoardHardware_Init();
}

int os_main(void)
{
    BoardHardware_Init();
    Create_Task();
    for (;;) {
#ifdef T2_HOST
        return 0; /* the host scheduler stand-in returns */
#endif
    }
}
