/* Minimal STM32F4 HAL interface used by the T2 library: register blocks,
 * handles, constants and calls.  Peripheral blocks sit at their silicon
 * addresses on the target; the host build maps them onto simulated blocks. */
#ifndef T2_STM32F4XX_HAL_H
#define T2_STM32F4XX_HAL_H
#include <stdint.h>
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif

/* Gives the T2 library one set of register layouts, handles and constants that serves both the
   chip and a host build. A name such as TIM2 resolves to a fixed address on the target and to an
   element of an ordinary array when T2_HOST is defined. Registers whose writes have side effects
   go through GPIO_BSRR_WRITE, T2_CLEAR_W1 and T2_CLEAR_W0, which are defined twice so that callers
   see the same effect in either build. Callers fill a handle's Instance and Init fields and pass
   it to the matching Init call first, since the handle macros dereference Instance without a
   check. */
typedef enum { HAL_OK = 0, HAL_ERROR = 1, HAL_BUSY = 2, HAL_TIMEOUT = 3 } HAL_StatusTypeDef;
typedef enum { GPIO_PIN_RESET = 0, GPIO_PIN_SET = 1 } GPIO_PinState;
typedef enum { RESET = 0, SET = 1 } FlagStatus;
typedef enum { DISABLE = 0, ENABLE = 1 } FunctionalState;

/* Member order is the hardware layout: each word takes 4 bytes, so BSRR, the seventh, falls at
   offset 0x18 and AFR[0] at 0x20. Inserting or reordering a member moves every register after it. */
typedef struct
{
    volatile uint32_t MODER, OTYPER, OSPEEDR, PUPDR, IDR, ODR, BSRR, LCKR, AFR[2];
} GPIO_TypeDef;
/* CCR1 to CCR4 must stay adjacent, because __HAL_TIM_SET_COMPARE reaches a channel's register by
   indexing from CCR1. */
typedef struct
{
    volatile uint32_t CR1, CR2, SMCR, DIER, SR, EGR, CCMR1, CCMR2, CCER, CNT, PSC, ARR, RCR, CCR1, CCR2, CCR3, CCR4,
        BDTR, DCR, DMAR, OR;
} TIM_TypeDef;
/* On the chip a read of DR takes the received byte and also drops the receive flag in SR, so DR
   should be read once for each byte. */
typedef struct
{
    volatile uint32_t SR, DR, BRR, CR1, CR2, CR3, GTPR;
} USART_TypeDef;
/* PR is write-1-to-clear on the chip, so it is cleared through T2_CLEAR_W1 and not with an
   ordinary read-modify-write. */
typedef struct
{
    volatile uint32_t IMR, EMR, RTSR, FTSR, SWIER, PR;
} EXTI_TypeDef;
/* The RESERVED words stand for gaps in the register map. They put AHB1ENR at offset 0x30 and
   APB1ENR at 0x40; dropping one would make the clock macros write to the wrong registers. */
typedef struct
{
    volatile uint32_t CR, PLLCFGR, CFGR, CIR, AHB1RSTR, AHB2RSTR, AHB3RSTR, RESERVED0, APB1RSTR, APB2RSTR, RESERVED1[2],
        AHB1ENR, AHB2ENR, AHB3ENR, RESERVED2, APB1ENR, APB2ENR;
} RCC_TypeDef;
typedef struct
{
    volatile uint32_t SR, CR1, CR2, SMPR1, SMPR2, JOFR1, JOFR2, JOFR3, JOFR4, HTR, LTR, SQR1, SQR2, SQR3, JSQR, JDR1,
        JDR2, JDR3, JDR4, DR;
} ADC_TypeDef;
typedef struct
{
    volatile uint32_t CR1, CR2, SR, DR, CRCPR, RXCRCR, TXCRCR, I2SCFGR, I2SPR;
} SPI_TypeDef;

#ifdef T2_HOST
extern GPIO_TypeDef t2fake_gpio[5];
/* Timers are indexed by their own number, so TIM12 is element 12 and element 0 backs none of the
   names below. USART, ADC and SPI follow the same scheme, while GPIO starts at element 0 for port
   A. */
extern TIM_TypeDef t2fake_tim[15];
extern USART_TypeDef t2fake_usart[4];
extern EXTI_TypeDef t2fake_exti;
extern RCC_TypeDef t2fake_rcc;
extern ADC_TypeDef t2fake_adc[3];
extern SPI_TypeDef t2fake_spi[3];
#define GPIOA (&t2fake_gpio[0])
#define GPIOB (&t2fake_gpio[1])
#define GPIOC (&t2fake_gpio[2])
#define GPIOD (&t2fake_gpio[3])
#define GPIOE (&t2fake_gpio[4])
#define TIM1 (&t2fake_tim[1])
#define TIM2 (&t2fake_tim[2])
#define TIM3 (&t2fake_tim[3])
#define TIM4 (&t2fake_tim[4])
#define TIM5 (&t2fake_tim[5])
#define TIM7 (&t2fake_tim[7])
#define TIM8 (&t2fake_tim[8])
#define TIM9 (&t2fake_tim[9])
#define TIM10 (&t2fake_tim[10])
#define TIM12 (&t2fake_tim[12])
#define USART1 (&t2fake_usart[1])
#define USART2 (&t2fake_usart[2])
#define USART3 (&t2fake_usart[3])
#define EXTI (&t2fake_exti)
#define RCC (&t2fake_rcc)
#define ADC1 (&t2fake_adc[1])
#define ADC2 (&t2fake_adc[2])
#define SPI2 (&t2fake_spi[2])
/* Write-1-to-clear and write-0-to-clear status bits of the silicon. */
void t2fake_gpio_bsrr(GPIO_TypeDef *port, uint32_t value);
/* Storing to BSRR in plain memory would change that word and nothing else, whereas on the chip it
   drives the output pins. The host therefore hands the value to a function. */
#define GPIO_BSRR_WRITE(port, v) t2fake_gpio_bsrr((port), (uint32_t)(v))
/* Ordinary memory has no clear-on-write behaviour, so both host versions mask the bits out
   directly: 0x30 with bits 0x20 becomes 0x10. The argument is the set of flags to clear in either
   build. */
#define T2_CLEAR_W1(reg, bits) ((reg) &= ~(uint32_t)(bits))
#define T2_CLEAR_W0(reg, bits) ((reg) &= ~(uint32_t)(bits))
#else
#define GPIOA ((GPIO_TypeDef *)0x40020000UL)
#define GPIOB ((GPIO_TypeDef *)0x40020400UL)
#define GPIOC ((GPIO_TypeDef *)0x40020800UL)
#define GPIOD ((GPIO_TypeDef *)0x40020C00UL)
#define GPIOE ((GPIO_TypeDef *)0x40021000UL)
/* Timers at 0x40010000 and above sit on APB2 and the lower ones on APB1. That split decides which
   enable register their clock macro has to use. */
#define TIM1 ((TIM_TypeDef *)0x40010000UL)
#define TIM2 ((TIM_TypeDef *)0x40000000UL)
#define TIM3 ((TIM_TypeDef *)0x40000400UL)
#define TIM4 ((TIM_TypeDef *)0x40000800UL)
#define TIM5 ((TIM_TypeDef *)0x40000C00UL)
#define TIM7 ((TIM_TypeDef *)0x40001400UL)
#define TIM8 ((TIM_TypeDef *)0x40010400UL)
#define TIM9 ((TIM_TypeDef *)0x40014000UL)
#define TIM10 ((TIM_TypeDef *)0x40014400UL)
#define TIM12 ((TIM_TypeDef *)0x40001800UL)
#define USART1 ((USART_TypeDef *)0x40011000UL)
#define USART2 ((USART_TypeDef *)0x40004400UL)
#define USART3 ((USART_TypeDef *)0x40004800UL)
#define EXTI ((EXTI_TypeDef *)0x40013C00UL)
#define RCC ((RCC_TypeDef *)0x40023800UL)
#define ADC1 ((ADC_TypeDef *)0x40012000UL)
#define ADC2 ((ADC_TypeDef *)0x40012100UL)
#define SPI2 ((SPI_TypeDef *)0x40003800UL)
/* The low half of BSRR sets pins and the high half resets them, while zero bits do nothing. Pin 14
   goes high with 1 << 14 and low with 1 << 30, in one store that cannot disturb a pin changed by
   an interrupt. */
#define GPIO_BSRR_WRITE(port, v) ((port)->BSRR = (uint32_t)(v))
/* A plain assignment is needed here. An OR would read the other pending bits as ones and write
   them back, clearing events nobody has handled yet. */
#define T2_CLEAR_W1(reg, bits) ((reg) = (uint32_t)(bits))
/* Ones leave these flags alone and zeros clear them, so bits 0x20 writes 0xFFFFFFDF. A flag that
   the hardware raises just before the store survives, which a read followed by a write would not
   ensure. */
#define T2_CLEAR_W0(reg, bits) ((reg) = ~(uint32_t)(bits))
#endif

/* GPIO */
typedef struct
{
    /* Pin is a mask and not a pin number, so several pins can share one call. Alternate matters
       only with an alternate-function mode. */
    uint32_t Pin, Mode, Pull, Speed, Alternate;
} GPIO_InitTypeDef;
#define GPIO_PIN_0 0x0001u
#define GPIO_PIN_1 0x0002u
#define GPIO_PIN_2 0x0004u
#define GPIO_PIN_3 0x0008u
#define GPIO_PIN_4 0x0010u
#define GPIO_PIN_5 0x0020u
#define GPIO_PIN_6 0x0040u
#define GPIO_PIN_7 0x0080u
#define GPIO_PIN_8 0x0100u
#define GPIO_PIN_9 0x0200u
#define GPIO_PIN_10 0x0400u
#define GPIO_PIN_11 0x0800u
#define GPIO_PIN_12 0x1000u
#define GPIO_PIN_13 0x2000u
#define GPIO_PIN_14 0x4000u
#define GPIO_PIN_15 0x8000u
#define GPIO_MODE_INPUT 0x00000000u
#define GPIO_MODE_OUTPUT_PP 0x00000001u
#define GPIO_MODE_AF_PP 0x00000002u
#define GPIO_MODE_ANALOG 0x00000003u
/* The low two bits are zero, as in GPIO_MODE_INPUT; only the higher bits tell the two modes apart,
   so the value must not be cut down to a byte. */
#define GPIO_MODE_IT_RISING_FALLING 0x10310000u
#define GPIO_NOPULL 0u
#define GPIO_PULLUP 1u
#define GPIO_PULLDOWN 2u
#define GPIO_SPEED_FREQ_LOW 0u
#define GPIO_SPEED_FREQ_HIGH 2u
#define GPIO_SPEED_FREQ_VERY_HIGH 3u
/* The number selects a function group on a given pin, which is why TIM3 and TIM5 can both be 2:
   the pin decides which timer is reached. */
#define GPIO_AF1_TIM2 1u
#define GPIO_AF2_TIM3 2u
#define GPIO_AF2_TIM5 2u
#define GPIO_AF5_SPI2 5u
#define GPIO_AF7_USART2 7u
#define GPIO_AF7_USART3 7u
void HAL_GPIO_Init(GPIO_TypeDef *port, GPIO_InitTypeDef *init);
/* Takes a pin mask such as GPIO_PIN_14, not the number 14, which would address pins 1, 2 and 3. */
void HAL_GPIO_WritePin(GPIO_TypeDef *port, uint16_t pin, GPIO_PinState state);
GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef *port, uint16_t pin);
#define __HAL_GPIO_EXTI_GET_IT(line) (EXTI->PR & (line))
/* A handler has to clear its line, otherwise the pending bit raises the interrupt again as soon as
   the handler returns. */
#define __HAL_GPIO_EXTI_CLEAR_IT(line) T2_CLEAR_W1(EXTI->PR, (line))

/* Clocks */
#define __HAL_RCC_GPIOA_CLK_ENABLE() (RCC->AHB1ENR |= (1u << 0))
/* A peripheral ignores register writes while its clock is off, so the enable must come before the
   matching Init call. The OR keeps clocks that other drivers have already turned on. */
#define __HAL_RCC_GPIOB_CLK_ENABLE() (RCC->AHB1ENR |= (1u << 1))
#define __HAL_RCC_GPIOC_CLK_ENABLE() (RCC->AHB1ENR |= (1u << 2))
#define __HAL_RCC_GPIOD_CLK_ENABLE() (RCC->AHB1ENR |= (1u << 3))
#define __HAL_RCC_GPIOE_CLK_ENABLE() (RCC->AHB1ENR |= (1u << 4))
#define __HAL_RCC_TIM2_CLK_ENABLE() (RCC->APB1ENR |= (1u << 0))
#define __HAL_RCC_TIM3_CLK_ENABLE() (RCC->APB1ENR |= (1u << 1))
#define __HAL_RCC_TIM4_CLK_ENABLE() (RCC->APB1ENR |= (1u << 2))
#define __HAL_RCC_TIM5_CLK_ENABLE() (RCC->APB1ENR |= (1u << 3))
#define __HAL_RCC_TIM7_CLK_ENABLE() (RCC->APB1ENR |= (1u << 5))
#define __HAL_RCC_TIM12_CLK_ENABLE() (RCC->APB1ENR |= (1u << 6))
#define __HAL_RCC_SPI2_CLK_ENABLE() (RCC->APB1ENR |= (1u << 14))
#define __HAL_RCC_USART2_CLK_ENABLE() (RCC->APB1ENR |= (1u << 17))
#define __HAL_RCC_USART3_CLK_ENABLE() (RCC->APB1ENR |= (1u << 18))
#define __HAL_RCC_PWR_CLK_ENABLE() (RCC->APB1ENR |= (1u << 28))
/* From here on the bits belong to APB2ENR; the same bit number in APB1ENR would switch on a
   different peripheral. */
#define __HAL_RCC_TIM8_CLK_ENABLE() (RCC->APB2ENR |= (1u << 1))
#define __HAL_RCC_ADC1_CLK_ENABLE() (RCC->APB2ENR |= (1u << 8))
#define __HAL_RCC_ADC2_CLK_ENABLE() (RCC->APB2ENR |= (1u << 9))
#define __HAL_RCC_TIM9_CLK_ENABLE() (RCC->APB2ENR |= (1u << 16))
#define __HAL_RCC_TIM10_CLK_ENABLE() (RCC->APB2ENR |= (1u << 17))
/* Holds the timer in reset until the release macro runs, so the two belong together. Afterwards
   its registers are back at reset values and need configuring again. */
#define __HAL_RCC_TIM2_FORCE_RESET() (RCC->APB1RSTR |= (1u << 0))
#define __HAL_RCC_TIM2_RELEASE_RESET() (RCC->APB1RSTR &= ~(1u << 0))
#define PWR_REGULATOR_VOLTAGE_SCALE1 0x4000u
void HAL_PWR_VoltageScalingConfig(uint32_t scale);
#define __HAL_PWR_VOLTAGESCALING_CONFIG(s) HAL_PWR_VoltageScalingConfig(s)

/* The PLL output is source / PLLM * PLLN / PLLP. For example, an 8 MHz source with 8, 336 and 2
   gives 1 MHz, then 336 MHz, then 168 MHz. */
typedef struct
{
    uint32_t PLLState, PLLSource, PLLM, PLLN, PLLP, PLLQ;
} RCC_PLLInitTypeDef;
/* OscillatorType is a mask of the RCC_OSCILLATORTYPE values, so one call can set up HSE and LSI
   together. */
typedef struct
{
    uint32_t OscillatorType, HSEState, LSEState, HSIState, HSICalibrationValue, LSIState;
    RCC_PLLInitTypeDef PLL;
} RCC_OscInitTypeDef;
/* ClockType is a mask naming the clocks to change. */
typedef struct
{
    uint32_t ClockType, SYSCLKSource, AHBCLKDivider, APB1CLKDivider, APB2CLKDivider;
} RCC_ClkInitTypeDef;
typedef struct
{
    uint32_t PeriphClockSelection, RTCClockSelection;
} RCC_PeriphCLKInitTypeDef;
#define RCC_OSCILLATORTYPE_HSE 0x1u
#define RCC_OSCILLATORTYPE_LSI 0x8u
#define RCC_HSE_ON 0x10000u
#define RCC_LSI_ON 0x1u
#define RCC_PLL_ON 0x2u
#define RCC_PLLSOURCE_HSE 0x400000u
#define RCC_PLLP_DIV2 0x2u
#define RCC_CLOCKTYPE_SYSCLK 0x1u
#define RCC_CLOCKTYPE_HCLK 0x2u
#define RCC_CLOCKTYPE_PCLK1 0x4u
#define RCC_CLOCKTYPE_PCLK2 0x8u
#define RCC_SYSCLKSOURCE_PLLCLK 0x2u
#define RCC_SYSCLK_DIV1 0x0u
#define RCC_HCLK_DIV2 0x1000u
/* When a peripheral bus divider is above 1, timers on that bus run at twice the bus clock. With a
   168 MHz core clock, DIV4 gives a 42 MHz bus and 84 MHz timers, which matters when choosing a
   Prescaler. */
#define RCC_HCLK_DIV4 0x1400u
/* Flash needs enough wait states before the core clock goes up, so this is passed along with the
   clock settings. */
#define FLASH_LATENCY_5 5u
#define RCC_PERIPHCLK_RTC 0x20u
#define RCC_RTCCLKSOURCE_LSI 0x200u
HAL_StatusTypeDef HAL_Init(void);
HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef *osc);
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef *clk, uint32_t latency);
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef *p);

/* NVIC */
typedef enum {
    /* These are positions in the chip's vector table and can't be renumbered. */
    EXTI9_5_IRQn = 23,
    /* TIM9 shares its vector with the TIM1 break interrupt, as TIM10 and TIM12 do with TIM1 and
       TIM8 events, so enabling one entry serves both sources. */
    TIM1_BRK_TIM9_IRQn = 24,
    TIM1_UP_TIM10_IRQn = 25,
    USART1_IRQn = 37,
    USART2_IRQn = 38,
    USART3_IRQn = 39,
    TIM8_BRK_TIM12_IRQn = 43,
    TIM7_IRQn = 55
} IRQn_Type;
/* A lower number is more urgent. Only preempt lets one handler interrupt another; sub merely
   orders handlers that are waiting together. */
void HAL_NVIC_SetPriority(IRQn_Type irq, uint32_t preempt, uint32_t sub);
void HAL_NVIC_EnableIRQ(IRQn_Type irq);

/* Timers */
typedef struct
{
    /* The hardware counts from zero, so Prescaler divides by its value plus 1 and an up-counting
       period lasts Period + 1 ticks: 8399 divides by 8400. */
    uint32_t Prescaler, CounterMode, Period, ClockDivision, RepetitionCounter, AutoReloadPreload;
} TIM_Base_InitTypeDef;
typedef struct
{
    TIM_TypeDef *Instance;
    TIM_Base_InitTypeDef Init;
    uint32_t Channel;
    uint32_t Lock;
    uint32_t State;
} TIM_HandleTypeDef;
typedef struct
{
    /* Pulse is the compare value. In PWM mode 1, counting up, the output is active while the
       counter is below it, so Pulse 25 with Period 99 gives a 25% duty. */
    uint32_t OCMode, Pulse, OCPolarity, OCNPolarity, OCFastMode, OCIdleState, OCNIdleState;
} TIM_OC_InitTypeDef;
#define TIM_COUNTERMODE_UP 0u
#define TIM_CLOCKDIVISION_DIV1 0u
#define TIM_AUTORELOAD_PRELOAD_DISABLE 0u
#define TIM_OCMODE_PWM1 0x60u
#define TIM_OCPOLARITY_HIGH 0u
#define TIM_OCNPOLARITY_HIGH 0u
#define TIM_OCFAST_DISABLE 0u
#define TIM_OCIDLESTATE_SET 0x100u
#define TIM_OCNIDLESTATE_SET 0x200u
/* Channel values step by 4, the byte distance between compare registers, so they can't be used
   directly as indexes. */
#define TIM_CHANNEL_1 0x0u
#define TIM_CHANNEL_2 0x4u
#define TIM_CHANNEL_3 0x8u
#define TIM_CHANNEL_4 0xCu
#define TIM_FLAG_UPDATE 0x1u
#define TIM_IT_UPDATE 0x1u
#define TIM_CR1_CEN 0x1u
/* True only when all bits of f are set, which matters if several flags are passed at once. */
#define __HAL_TIM_GET_FLAG(h, f) (((h)->Instance->SR & (f)) == (f))
#define __HAL_TIM_CLEAR_FLAG(h, f) T2_CLEAR_W0((h)->Instance->SR, (f))
#define __HAL_TIM_SET_COUNTER(h, v) ((h)->Instance->CNT = (v))
#define __HAL_TIM_ENABLE(h) ((h)->Instance->CR1 |= TIM_CR1_CEN)
/* Stops the counter without looking at the channels, so every output of that timer stops changing. */
#define __HAL_TIM_DISABLE(h) ((h)->Instance->CR1 &= ~TIM_CR1_CEN)
/* Shifting by 2 turns the channel value into an index: TIM_CHANNEL_3 is 0x8, giving 2, which is
   CCR3 counted from CCR1. */
#define __HAL_TIM_SET_COMPARE(h, ch, v) (*(&(h)->Instance->CCR1 + ((ch) >> 2)) = (v))
HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef *h);
HAL_StatusTypeDef HAL_TIM_Base_DeInit(TIM_HandleTypeDef *h);
HAL_StatusTypeDef HAL_TIM_Base_Start(TIM_HandleTypeDef *h);
HAL_StatusTypeDef HAL_TIM_Base_Stop(TIM_HandleTypeDef *h);
/* Unlike HAL_TIM_Base_Start, this also enables the update interrupt, so the handler and the NVIC
   entry should be ready first. */
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef *h);
HAL_StatusTypeDef HAL_TIM_PWM_Init(TIM_HandleTypeDef *h);
HAL_StatusTypeDef HAL_TIM_PWM_ConfigChannel(TIM_HandleTypeDef *h, TIM_OC_InitTypeDef *oc, uint32_t channel);
/* Comes after HAL_TIM_PWM_Init and HAL_TIM_PWM_ConfigChannel, and is needed once for each channel
   used. */
HAL_StatusTypeDef HAL_TIM_PWM_Start(TIM_HandleTypeDef *h, uint32_t channel);
HAL_StatusTypeDef HAL_TIM_PWM_Stop(TIM_HandleTypeDef *h, uint32_t channel);

/* UART */
typedef struct
{
    uint32_t BaudRate, WordLength, StopBits, Parity, Mode, HwFlowCtl, OverSampling;
} UART_InitTypeDef;
typedef struct
{
    USART_TypeDef *Instance;
    UART_InitTypeDef Init;
    uint32_t State;
} UART_HandleTypeDef;
#define UART_WORDLENGTH_8B 0u
#define UART_STOPBITS_1 0u
#define UART_PARITY_NONE 0u
#define UART_MODE_TX_RX 0xCu
#define UART_HWCONTROL_NONE 0u
#define UART_OVERSAMPLING_16 0u
/* The receive flag in SR and its interrupt enable in CR1 share one bit position, but the two names
   belong to different registers. */
#define UART_FLAG_RXNE 0x20u
#define UART_IT_RXNE 0x20u
#define __HAL_UART_GET_FLAG(h, f) (((h)->Instance->SR & (f)) == (f))
#define __HAL_UART_CLEAR_FLAG(h, f) T2_CLEAR_W0((h)->Instance->SR, (f))
#define __HAL_UART_ENABLE_IT(h, it) ((h)->Instance->CR1 |= (it))
HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef *h);
/* Blocks until size bytes are sent or timeout milliseconds pass. */
HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef *h, uint8_t *data, uint16_t size, uint32_t timeout);

/* ADC */
typedef struct
{
    uint32_t ClockPrescaler, Resolution, DataAlign, ScanConvMode, EOCSelection, ContinuousConvMode, NbrOfConversion,
        DiscontinuousConvMode, NbrOfDiscConversion, ExternalTrigConv, ExternalTrigConvEdge, DMAContinuousRequests;
} ADC_InitTypeDef;
typedef struct
{
    ADC_TypeDef *Instance;
    ADC_InitTypeDef Init;
    void *DMA_Handle;
    uint32_t State;
} ADC_HandleTypeDef;
typedef struct
{
    /* Rank is the place in the scan sequence and starts at 1, not 0. */
    uint32_t Channel, Rank, SamplingTime, Offset;
} ADC_ChannelConfTypeDef;
#define ADC_CLOCK_SYNC_PCLK_DIV2 0u
#define ADC_RESOLUTION_12B 0u
#define ADC_DATAALIGN_RIGHT 0u
#define ADC_SOFTWARE_START 0x0F000001u
#define ADC_EXTERNALTRIGCONVEDGE_NONE 0u
#define ADC_EOC_SINGLE_CONV 1u
/* Each constant equals its channel number, so code may assign a plain number to Channel. */
#define ADC_CHANNEL_0 0u
#define ADC_CHANNEL_1 1u
#define ADC_CHANNEL_2 2u
#define ADC_CHANNEL_4 4u
#define ADC_CHANNEL_5 5u
#define ADC_CHANNEL_7 7u
#define ADC_CHANNEL_8 8u
#define ADC_CHANNEL_9 9u
#define ADC_CHANNEL_10 10u
#define ADC_CHANNEL_11 11u
#define ADC_CHANNEL_12 12u
#define ADC_CHANNEL_14 14u
#define ADC_CHANNEL_15 15u
#define ADC_SAMPLETIME_112CYCLES 5u
HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef *h);
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef *h, ADC_ChannelConfTypeDef *c);
/* len counts conversions and not bytes; how wide each stored element is follows from the DMA
   setup, not from the type of buf. */
HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef *h, uint32_t *buf, uint32_t len);
HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef *h);
/* A single conversion runs as start, poll, get value, stop; reading the value before the poll
   succeeds can return an older result. */
HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef *h, uint32_t timeout);
uint32_t HAL_ADC_GetValue(ADC_HandleTypeDef *h);
HAL_StatusTypeDef HAL_ADC_Stop(ADC_HandleTypeDef *h);

/* SPI */
typedef struct
{
    uint32_t Mode, Direction, DataSize, CLKPolarity, CLKPhase, NSS, BaudRatePrescaler, FirstBit, TIMode, CRCCalculation,
        CRCPolynomial;
} SPI_InitTypeDef;
typedef struct
{
    SPI_TypeDef *Instance;
    SPI_InitTypeDef Init;
    /* Volatile so that a loop waiting for HAL_SPI_STATE_BUSY to go away reads it afresh each time. */
    volatile uint32_t State;
} SPI_HandleTypeDef;
#define SPI_MODE_MASTER 0x104u
#define SPI_DIRECTION_2LINES 0u
#define SPI_DATASIZE_8BIT 0u
/* With SPI_PHASE_2EDGE this makes SPI mode 3: the clock idles high and data is sampled on the
   rising edge. */
#define SPI_POLARITY_HIGH 0x2u
#define SPI_PHASE_2EDGE 0x1u
#define SPI_NSS_SOFT 0x200u
#define SPI_BAUDRATEPRESCALER_2 0u
#define SPI_FIRSTBIT_MSB 0u
#define SPI_TIMODE_DISABLE 0u
#define SPI_CRCCALCULATION_DISABLE 0u
#define HAL_SPI_STATE_BUSY 2u
HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef *h);
HAL_StatusTypeDef HAL_SPI_Transmit(SPI_HandleTypeDef *h, uint8_t *data, uint16_t size, uint32_t timeout);
HAL_StatusTypeDef HAL_SPI_Receive(SPI_HandleTypeDef *h, uint8_t *data, uint16_t size, uint32_t timeout);
/* Sends and receives at the same time, so tx and rx must each hold size bytes. */
HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef *h, uint8_t *tx, uint8_t *rx, uint16_t size,
                                          uint32_t timeout);

/* Flash */
HAL_StatusTypeDef HAL_FLASH_Unlock(void);
/* Pairs with HAL_FLASH_Unlock, so that flash can be programmed only between the two calls. */
HAL_StatusTypeDef HAL_FLASH_Lock(void);

#ifdef __cplusplus
}
#endif
#endif
