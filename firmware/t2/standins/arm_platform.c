/* Target stand-ins for the platform interfaces, only so a sample program
 * links into an ELF: the controller's firmware provides the real ones. */
#include "t2fw.h"
#include "eeprom.h"
#include "board.h"

/* Time moves when it is read: xTaskGetTickCount adds one per call, and no interrupt changes it. */
static volatile uint32_t tick;
void *volatile pxCurrentTCB;
static uint16_t ee_value[NB_OF_VAR];
/* Marks which variables were written, so a stored 0 can be told from one never set. Both arrays
   are in RAM and start empty at each reset. */
static uint8_t ee_written[NB_OF_VAR];

HAL_StatusTypeDef HAL_Init(void)
{
    return HAL_OK;
}
void HAL_PWR_VoltageScalingConfig(uint32_t scale)
{
    (void)scale;
}
/* The clock, interrupt and flash-lock calls here leave the hardware alone and, where they return a
   status, report success, so start-up code runs on. */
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
    return HAL_OK;
}
HAL_StatusTypeDef HAL_FLASH_Lock(void)
{
    return HAL_OK;
}
/* Sets just the two mode bits of each pin in the mask; pin 12 uses bits 24 and 25. Pull, speed and
   alternate function are not applied. */
void HAL_GPIO_Init(GPIO_TypeDef *port, GPIO_InitTypeDef *init)
{
    for (uint32_t p = 0; p < 16; ++p)
        if (init->Pin & (1u << p))
            port->MODER = (port->MODER & ~(3u << (2 * p))) | ((init->Mode & 3u) << (2 * p));
}
void HAL_GPIO_WritePin(GPIO_TypeDef *port, uint16_t pin, GPIO_PinState state)
{
    /* The low half of BSRR sets pins and the high half resets them, so one write changes the
       chosen pins without reading the port. Resetting pin 12 writes bit 28. */
    port->BSRR = state ? pin : (uint32_t)pin << 16;
}
GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef *port, uint16_t pin)
{
    return (port->IDR & pin) ? GPIO_PIN_SET : GPIO_PIN_RESET;
}
HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef *h)
{
    /* Prescaler and period go to the registers unchanged; the hardware divides by each value plus
       one. */
    h->Instance->PSC = h->Init.Prescaler;
    h->Instance->ARR = h->Init.Period;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_DeInit(TIM_HandleTypeDef *h)
{
    /* Stops the counter by clearing CR1; the prescaler, period and compare registers keep their
       values. */
    h->Instance->CR1 = 0;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Start(TIM_HandleTypeDef *h)
{
    h->Instance->CR1 |= TIM_CR1_CEN;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Stop(TIM_HandleTypeDef *h)
{
    h->Instance->CR1 &= ~TIM_CR1_CEN;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef *h)
{
    /* The update interrupt is enabled before the counter starts, so the first overflow is already
       reported. */
    h->Instance->DIER |= TIM_IT_UPDATE;
    h->Instance->CR1 |= TIM_CR1_CEN;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_PWM_Init(TIM_HandleTypeDef *h)
{
    return HAL_TIM_Base_Init(h);
}
/* HAL channel numbers step by 4 and the compare registers lie side by side, so channel 2, numbered
   4, gives index 1, which is CCR2. */
HAL_StatusTypeDef HAL_TIM_PWM_ConfigChannel(TIM_HandleTypeDef *h, TIM_OC_InitTypeDef *oc, uint32_t ch)
{
    *(&h->Instance->CCR1 + (ch >> 2)) = oc->Pulse;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_PWM_Start(TIM_HandleTypeDef *h, uint32_t ch)
{
    /* The enable bits in CCER are also four apart, so the channel number is the bit position:
       channel 3 uses bit 8. */
    h->Instance->CCER |= 1u << ch;
    h->Instance->CR1 |= TIM_CR1_CEN;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_PWM_Stop(TIM_HandleTypeDef *h, uint32_t ch)
{
    /* Turns off this channel's output and leaves the counter running for the timer's other
       channels. */
    h->Instance->CCER &= ~(1u << ch);
    return HAL_OK;
}
HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef *h)
{
    (void)h;
    return HAL_OK;
}
/* Writes the bytes to the data register one after another without looking at the status flags; the
   timeout has no effect. A length of 0 sends nothing. */
HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef *h, uint8_t *d, uint16_t n, uint32_t t)
{
    (void)t;
    while (n--)
        h->Instance->DR = *d++;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef *h)
{
    (void)h;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef *h, ADC_ChannelConfTypeDef *c)
{
    (void)h;
    (void)c;
    return HAL_OK;
}
/* Reports success but stores nothing in b, so the buffer keeps what it held before. */
HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef *h, uint32_t *b, uint32_t n)
{
    (void)h;
    (void)b;
    (void)n;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef *h)
{
    (void)h;
    return HAL_OK;
}
/* Reports a finished conversion at once; HAL_ADC_GetValue then returns whatever the data register
   holds. */
HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef *h, uint32_t t)
{
    (void)h;
    (void)t;
    return HAL_OK;
}
uint32_t HAL_ADC_GetValue(ADC_HandleTypeDef *h)
{
    return h->Instance->DR;
}
HAL_StatusTypeDef HAL_ADC_Stop(ADC_HandleTypeDef *h)
{
    (void)h;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef *h)
{
    /* 1 is the HAL's ready state, and it replaces the busy state that sFlash_Init stores before
       the call. */
    h->State = 1;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_SPI_Transmit(SPI_HandleTypeDef *h, uint8_t *d, uint16_t n, uint32_t t)
{
    (void)t;
    while (n--)
        h->Instance->DR = *d++;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_SPI_Receive(SPI_HandleTypeDef *h, uint8_t *d, uint16_t n, uint32_t t)
{
    (void)t;
    while (n--)
        *d++ = (uint8_t)h->Instance->DR;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef *h, uint8_t *tx, uint8_t *rx, uint16_t n, uint32_t t)
{
    (void)t;
    while (n--) {
        /* Each byte is sent before the received one is stored, so tx and rx may be the same
           buffer, as in sFlashReadMultiSector. */
        h->Instance->DR = *tx++;
        *rx++ = (uint8_t)h->Instance->DR;
    }
    return HAL_OK;
}

/* The task function is not run. The handle becomes the function's address, so it is non-null and
   differs between functions. */
BaseType_t xTaskCreate(TaskFunction_t code, const char *name, uint16_t words, void *param, UBaseType_t prio,
                       TaskHandle_t *handle)
{
    (void)code;
    (void)name;
    (void)words;
    (void)param;
    (void)prio;
    if (handle)
        *handle = (TaskHandle_t)code;
    return pdPASS;
}
/* Returns at once, so code after the scheduler start does run here. */
void vTaskStartScheduler(void) {}
void vTaskDelete(TaskHandle_t h)
{
    (void)h;
}
void vTaskSuspend(TaskHandle_t h)
{
    (void)h;
}
void vTaskResume(TaskHandle_t h)
{
    (void)h;
}
void vTaskSuspendAll(void) {}
BaseType_t xTaskResumeAll(void)
{
    /* Tells the caller that resuming caused no task switch. */
    return pdFALSE;
}
TickType_t xTaskGetTickCount(void)
{
    /* Loops that poll for elapsed ticks still come to an end, because each look at the clock moves
       it on by one. */
    return ++tick;
}
void vPortEnterCritical(void) {}
void vPortExitCritical(void) {}
void vPortYield(void) {}

uint16_t EE_Init(void)
{
    return 0;
}
/* Returns 1 for an index out of range or never written and leaves *d untouched, so callers need
   their own default. */
uint16_t EE_ReadVariable(uint16_t a, uint16_t *d)
{
    if (a >= NB_OF_VAR || !ee_written[a])
        return 1;
    *d = ee_value[a];
    return 0;
}
uint16_t EE_WriteVariable(uint16_t a, uint16_t d)
{
    if (a >= NB_OF_VAR)
        return 1;
    ee_value[a] = d;
    ee_written[a] = 1;
    return 0;
}

FRESULT f_mount(FATFS *fs, const TCHAR *path, BYTE opt)
{
    (void)fs;
    (void)path;
    (void)opt;
    return FR_OK;
}
FRESULT f_open(FIL *fp, const TCHAR *path, BYTE mode)
{
    (void)fp;
    (void)path;
    (void)mode;
    /* Mounting succeeds but opening reports a missing file, so callers take their no-file path. */
    return FR_NO_FILE;
}
/* The byte count is zeroed as well as the error returned, so a caller that checks just the count
   also sees no data. */
FRESULT f_read(FIL *fp, void *b, UINT n, UINT *br)
{
    (void)fp;
    (void)b;
    (void)n;
    *br = 0;
    return FR_DISK_ERR;
}
FRESULT f_lseek(FIL *fp, DWORD ofs)
{
    /* Moves the position without comparing it with a file size. */
    fp->fptr = ofs;
    return FR_OK;
}
FRESULT f_close(FIL *fp)
{
    (void)fp;
    return FR_OK;
}

void JS_RXD_ISR(void) {}
void MP3_RX_ISR(void) {}
void SendIRISR(void) {}
void ReadIRISR(void) {}
/* Accepts and drops every command, so SetMp3Play and SetMp3Suspend have no effect here. */
void MP3_PlaySong(uint8_t cmd, uint16_t value)
{
    (void)cmd;
    (void)value;
}

/* newlib system calls the C run time may pull in */
void _exit(int code)
{
    (void)code;
    /* The C library expects _exit not to return. */
    for (;;) {}
}
