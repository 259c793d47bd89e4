/* Host implementation of the platform calls: simulated registers, time,
 * devices and storage, so the library runs unchanged in unit tests. */
#include "t2fake.h"
#include "t2fw.h"
#include "eeprom.h"
#include "board.h"
#include <string.h>
#include <sys/mman.h>

/* Plays the chip, its HAL, FreeRTOS, FatFs and the board's devices for library code on a host.
   Time is one microsecond counter that moves only in t2fake_advance_us, which t2fake_spin and
   t2fake_idle also call; its loop fires due timer handlers, turns the motors and refreshes the ADC
   buffer. Pin writes go on to decoders for the LCD, I2C, DHT11 and flash chip select, and the
   answers come back through pin reads and SPI bytes. Handlers run synchronously inside these
   calls, and the state is static, so it carries over from one test to the next unless reset. */
GPIO_TypeDef t2fake_gpio[5];
TIM_TypeDef t2fake_tim[15];
USART_TypeDef t2fake_usart[4];
EXTI_TypeDef t2fake_exti;
RCC_TypeDef t2fake_rcc;
ADC_TypeDef t2fake_adc[3];
SPI_TypeDef t2fake_spi[3];

/* Milliseconds, refreshed at the end of each time step, so a timer handler fired within the step
   still sees the previous value. */
volatile uint32_t t2fake_tick;
static uint64_t now_us;
static uint32_t spin_acc;
void *volatile pxCurrentTCB;
T2FakeTask t2fake_tasks[16];
int t2fake_task_count, t2fake_scheduler_started, t2fake_suspend_depth;
void (*t2fake_yield_hook)(void);
uint8_t t2fake_uart_tx[4][8192];
size_t t2fake_uart_tx_len[4];
uint16_t t2fake_adc_value[19];
uint16_t (*t2fake_adc2_hook)(uint32_t channel);
unsigned t2fake_flash_unlocks, t2fake_flash_locks;
uint8_t *t2fake_nor;
unsigned t2fake_nor_reads, t2fake_nor_pages;
uint16_t t2fake_fb[320][240];
uint8_t t2fake_lcd_log[4096];
size_t t2fake_lcd_log_len;
unsigned t2fake_lcd_windows;
double t2fake_motor_pos[4];
/* Encoder counts a second per unit of drive: a drive of 50 gives 600 counts a second. */
double t2fake_motor_gain = 12.0;
int t2fake_motor_blocked[4];
unsigned t2fake_mp3_cmd, t2fake_mp3_value, t2fake_board_isr_calls;

/* The index is 0 for port A up to 4 for port E; the pointer must lie inside t2fake_gpio. */
static int port_index(GPIO_TypeDef *p)
{
    return (int)(p - t2fake_gpio);
}

/* ---------------- GPIO and the LCD bus decoder ---------------- */
static uint32_t pin_mode[5][16];
/* Levels set from outside, kept apart from ODR so an output pin turned back to input reads its
   outside level again. */
static uint32_t input_level[5];
static struct
{
    uint8_t cmd;
    int n;
    uint16_t x1, x2, y1, y2, cx, cy;
    uint8_t hi;
    uint8_t par[4];
} lcd;

/* ---------------- I2C device on two port lines ---------------- */
static struct
{
    int on, port, scl, sda; /* bus lines */
    int scl_lv, sda_lv;     /* levels seen on the wire */
    int state;              /* 0 idle, 1 receiving, 2 sending */
    int bits, acking, reading;
    uint8_t byte, out, addr;
    unsigned index;
    int drive; /* device pulls SDA low */
} i2c;
/* index counts the bytes read since the last start, from 0. addr is the whole address byte, read
   bit included. Without a hook reads give 0xFF. */
uint8_t (*t2fake_i2c_reply)(uint8_t addr, unsigned index);
/* Gets the raw address byte as well; without a hook no address is acknowledged. */
int (*t2fake_i2c_present)(uint8_t addr);
/* Data bytes of the latest write transfer, without the address. A read address leaves them in
   place, so a register number written before a repeated start stays visible to the reply hook. */
uint8_t t2fake_i2c_written[64];
unsigned t2fake_i2c_written_len;
void t2fake_i2c_attach(int port, int scl, int sda)
{
    memset(&i2c, 0, sizeof i2c);
    i2c.on = 1;
    i2c.port = port;
    i2c.scl = scl;
    i2c.sda = sda;
    /* Both lines begin high, as on an idle bus, so the first pull on SDA is seen as a start. */
    i2c.scl_lv = i2c.sda_lv = 1;
}
void t2fake_i2c_detach(void)
{
    i2c.on = 0;
}
static int i2c_master_sda(void);
static void i2c_edge(void);
static void i2c_update(void)
{
    if (!i2c.on)
        return;
    i2c_edge();
    /* Without this, a pin read right after the edge would miss the bit or acknowledge the device
       has just put out. */
    i2c.sda_lv = i2c_master_sda() && !i2c.drive; /* the device may have changed its drive */
}
static void i2c_edge(void)
{
    if (!i2c.on)
        return;
    GPIO_TypeDef *p = &t2fake_gpio[i2c.port];
    /* A line that is not a push-pull output counts as released and so high, as with a pull-up. */
    int scl = (pin_mode[i2c.port][i2c.scl] == GPIO_MODE_OUTPUT_PP) ? (int)((p->ODR >> i2c.scl) & 1) : 1;
    int sda = i2c_master_sda() && !i2c.drive;
    int old_scl = i2c.scl_lv, old_sda = i2c.sda_lv;
    i2c.scl_lv = scl;
    i2c.sda_lv = sda;
    /* SDA falling while SCL stays high. This comes before the state check, so a repeated start in
       mid-transfer also makes the next byte an address. */
    if (old_scl && scl && old_sda && !sda) { /* start */
        i2c.state = 1;
        i2c.bits = 0;
        i2c.acking = 0;
        i2c.drive = 0;
        i2c.index = 0;
        i2c.addr = 0;
        i2c.reading = 0;
        return;
    }
    if (old_scl && scl && !old_sda && sda) {
        i2c.state = 0;
        i2c.drive = 0;
        return;
    } /* stop */
    if (!i2c.state)
        return;
    if (!old_scl && scl) { /* rising: sample */
        if (i2c.acking) {
            /* In the acknowledge slot of a read, a high SDA is the master's refusal and ends the
               sending. */
            if (i2c.state == 2 && sda)
                i2c.state = 0; /* master said: no more */
        } else if (i2c.state == 1) {
            i2c.byte = (uint8_t)(i2c.byte << 1 | sda);
            ++i2c.bits;
        }
    } else if (old_scl && !scl) { /* falling: drive */
        /* The acknowledge slot ends here. For a read, the next byte is fetched and its top bit put
           out at once, to be stable before SCL rises; bits = 1 records it as sent. */
        if (i2c.acking) {
            i2c.acking = 0;
            i2c.drive = 0;
            if (i2c.reading) {
                i2c.state = i2c.state ? 2 : 0;
                if (i2c.state == 2) {
                    i2c.out = t2fake_i2c_reply ? t2fake_i2c_reply(i2c.addr, i2c.index++) : 0xFF;
                    i2c.bits = 0;
                }
            }
            if (i2c.state == 2) {
                i2c.drive = !((i2c.out >> 7) & 1);
                i2c.bits = 1;
            }
            return;
        }
        /* Eight bits are in: the device pulls SDA low for the ninth clock, or goes idle if the
           address is not present. */
        if (i2c.state == 1 && i2c.bits == 8) {
            int ack = 1;
            /* addr is cleared at a start, so 0 marks the first byte, which becomes the address.
               Data beyond the 64-byte buffer is acknowledged but dropped. */
            if (i2c.addr == 0) {
                i2c.addr = i2c.byte;
                ack = t2fake_i2c_present && t2fake_i2c_present(i2c.addr);
                i2c.reading = i2c.addr & 1;
                if (!i2c.reading)
                    t2fake_i2c_written_len = 0;
            } else if (t2fake_i2c_written_len < sizeof t2fake_i2c_written) {
                t2fake_i2c_written[t2fake_i2c_written_len++] = i2c.byte;
            }
            if (!ack) {
                i2c.state = 0;
                return;
            }
            i2c.drive = 1;
            i2c.acking = 1;
            i2c.bits = 0;
            return;
        }
        if (i2c.state == 2) {
            /* bits counts those already put out: at 1, bit 6 follows. After eight, SDA is released
               for the master's acknowledge. */
            if (i2c.bits < 8) {
                i2c.drive = !((i2c.out >> (7 - i2c.bits)) & 1);
                ++i2c.bits;
            } else {
                i2c.drive = 0;
                i2c.acking = 1;
            }
        }
    }
}

/* Clears the picture, the log and the window count; the decoder keeps its current command and
   window. */
void t2fake_lcd_clear(uint16_t color)
{
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            t2fake_fb[y][x] = color;
    t2fake_lcd_log_len = 0;
    t2fake_lcd_windows = 0;
}

static void lcd_byte(int rs, uint8_t b)
{
    /* The log takes commands and data alike; once it is full, bytes are still decoded but no
       longer logged. */
    if (t2fake_lcd_log_len < sizeof t2fake_lcd_log)
        t2fake_lcd_log[t2fake_lcd_log_len++] = b;
    if (!rs) {
        lcd.cmd = b;
        lcd.n = 0;
        /* A memory write starts again at the window's first corner. */
        if (b == 0x2C) {
            lcd.cx = lcd.x1;
            lcd.cy = lcd.y1;
        }
        return;
    }
    if (lcd.cmd == 0x2A || lcd.cmd == 0x2B) {
        if (lcd.n < 4)
            lcd.par[lcd.n] = b;
        /* Two big-endian numbers, first and last: 00 0A 00 13 means 10 to 19. n counts on past 4,
           so further bytes change nothing. */
        if (++lcd.n == 4) {
            uint16_t a = (uint16_t)(lcd.par[0] << 8 | lcd.par[1]), c = (uint16_t)(lcd.par[2] << 8 | lcd.par[3]);
            if (lcd.cmd == 0x2A) {
                lcd.x1 = a;
                lcd.x2 = c;
            } else {
                lcd.y1 = a;
                lcd.y2 = c;
                /* Counted for the row command alone, so a column and row pair counts as one
                   window. */
                ++t2fake_lcd_windows;
            }
        }
    } else if (lcd.cmd == 0x2C) {
        /* Pixels come high byte first: even bytes are held in hi and odd ones complete the pixel. */
        if ((lcd.n++ & 1) == 0) {
            lcd.hi = b;
            return;
        }
        uint16_t px = (uint16_t)(lcd.hi << 8 | b);
        /* Pixels off the screen are dropped, but the cursor still moves on. */
        if (lcd.cx < 240 && lcd.cy < 320)
            t2fake_fb[lcd.cy][lcd.cx] = px;
        if (lcd.cx >= lcd.x2) {
            lcd.cx = lcd.x1;
            ++lcd.cy;
        } else
            ++lcd.cx;
    }
}

/* The data byte must be on port D before the WR edge. Bit 10 of port C tells a command (0) from
   data (1). */
static void gpio_changed(int port, uint32_t old, uint32_t now)
{
    /* WR rising edge (PC11) with CS (PA15) low latches PD0-7 */
    if (port == 2 && !(old & (1u << 11)) && (now & (1u << 11)) && !(t2fake_gpio[0].ODR & (1u << 15)))
        lcd_byte((now >> 10) & 1, (uint8_t)(t2fake_gpio[3].ODR & 0xFF));
}

/* The low half sets pins and the high half clears them: 0x00010002 sets pin 1 and clears pin 0.
   Only the LCD decoder is told; the other devices follow HAL_GPIO_WritePin. */
void t2fake_gpio_bsrr(GPIO_TypeDef *port, uint32_t value)
{
    int i = port_index(port);
    uint32_t old = port->ODR;
    port->ODR = (old | (value & 0xFFFF)) & ~(value >> 16);
    gpio_changed(i, old, port->ODR);
}

void HAL_GPIO_Init(GPIO_TypeDef *port, GPIO_InitTypeDef *init)
{
    int i = port_index(port);
    for (int p = 0; p < 16; ++p)
        if (init->Pin & (1u << p))
            pin_mode[i][p] = init->Mode;
    /* A change of mode can release or pull a bus line, so it counts as an edge just like a write. */
    if (i2c.on && i == i2c.port)
        i2c_update();
}
uint32_t t2fake_pin_mode(int port, int pin)
{
    return pin_mode[port][pin];
}
int t2fake_pin_output(int port, int pin)
{
    return (t2fake_gpio[port].ODR >> pin) & 1;
}
void t2fake_pin_input(int port, int pin, int level)
{
    if (level)
        input_level[port] |= 1u << pin;
    else
        input_level[port] &= ~(1u << pin);
    t2fake_gpio[port].IDR = input_level[port];
}

/* ---------------- DHT11 on a one-wire line ---------------- */
static struct
{
    int on, port, pin;
    uint8_t data[5];
    /* Time at which the line was let go after the start pulse; 0 means no request yet, and the
       line then reads high. */
    uint64_t t_high;
    int low_seen;
} dht;
void t2fake_dht_attach(int port, int pin, const uint8_t data[5])
{
    dht.on = 1;
    dht.port = port;
    dht.pin = pin;
    dht.low_seen = 0;
    dht.t_high = 0;
    memcpy(dht.data, data, 5);
}
void t2fake_dht_detach(void)
{
    dht.on = 0;
}
/* A low followed by a high, written through HAL_GPIO_WritePin, starts the answer, whatever the
   length of the pulse. A later pulse starts it afresh. */
static void dht_write(int port, int pin, int level)
{
    if (!dht.on || port != dht.port || pin != dht.pin)
        return;
    if (!level)
        dht.low_seen = 1;
    else if (dht.low_seen) {
        dht.low_seen = 0;
        dht.t_high = now_us;
    }
}
/* The sensor's answer after the start pulse: 80 us low, 80 us high, then
 * 40 bits of 50 us low and 26 us (0) or 70 us (1) high. */
static int dht_level(void)
{
    if (!dht.t_high)
        return 1;
    /* The sensor waits 30 us before it answers; the signed type lets that wait show as a negative
       time. */
    int64_t t = (int64_t)(now_us - dht.t_high) - 30;
    if (t < 0)
        return 1;
    if (t < 80)
        return 0;
    if (t < 160)
        return 1;
    t -= 160;
    /* Takes whole bits off t until it falls inside one. If the first bit is 1, the line is low for
       t 0 to 49, high for 50 to 119, and the second bit starts at 120. */
    for (int b = 0; b < 40; ++b) {
        int one = (dht.data[b / 8] >> (7 - b % 8)) & 1;
        if (t < 50)
            return 0;
        t -= 50;
        int h = one ? 70 : 26;
        if (t < h)
            return 1;
        t -= h;
    }
    /* A last 50 us low ends the final bit's high part; then the line idles high. */
    if (t < 50)
        return 0;
    return 1;
}

static void nor_cs(int high);
void HAL_GPIO_WritePin(GPIO_TypeDef *port, uint16_t pin, GPIO_PinState state)
{
    int i = port_index(port);
    uint32_t old = port->ODR;
    if (state)
        port->ODR |= pin;
    else
        port->ODR &= ~(uint32_t)pin;
    if (i == 1 && (pin & GPIO_PIN_12))
        nor_cs(state == GPIO_PIN_SET);
    /* The mask may name several pins, so each is offered to the sensor. ODR is already updated,
       since the LCD and I2C decoders read it. */
    for (int p = 0; p < 16; ++p)
        if (pin & (1u << p))
            dht_write(i, p, state == GPIO_PIN_SET);
    gpio_changed(i, old, port->ODR);
    if (i2c.on && i == i2c.port)
        i2c_update();
}
static int i2c_master_sda(void)
{
    GPIO_TypeDef *p = &t2fake_gpio[i2c.port];
    return pin_mode[i2c.port][i2c.sda] == GPIO_MODE_OUTPUT_PP ? (int)((p->ODR >> i2c.sda) & 1) : 1;
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef *port, uint16_t pin)
{
    int i = port_index(port);
    /* The lowest pin in the mask decides. The order of checks matters: I2C data gives the wire
       level even while the master drives it, and the DHT11 is heard only when the pin is not an
       output. */
    for (int p = 0; p < 16; ++p)
        if (pin & (1u << p)) {
            uint32_t m = pin_mode[i][p];
            if (i2c.on && i == i2c.port && p == i2c.sda)
                return i2c.sda_lv ? GPIO_PIN_SET : GPIO_PIN_RESET;
            if (dht.on && i == dht.port && p == dht.pin && m != GPIO_MODE_OUTPUT_PP)
                return dht_level() ? GPIO_PIN_SET : GPIO_PIN_RESET;
            if (m == GPIO_MODE_OUTPUT_PP)
                return (port->ODR >> p) & 1 ? GPIO_PIN_SET : GPIO_PIN_RESET;
            return (input_level[i] >> p) & 1 ? GPIO_PIN_SET : GPIO_PIN_RESET;
        }
    return GPIO_PIN_RESET;
}

/* ---------------- clocks, NVIC, flash ---------------- */
HAL_StatusTypeDef HAL_Init(void)
{
    return HAL_OK;
}
void HAL_PWR_VoltageScalingConfig(uint32_t scale)
{
    (void)scale;
}
/* Clock requests are accepted and ignored; tim_period_ns works with fixed clocks. */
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

/* ---------------- timers ---------------- */
static uint64_t next_event[15];
static int tim_index(TIM_TypeDef *t)
{
    return (int)(t - t2fake_tim);
}
/* The index is the timer's number. PSC 83 and ARR 999 at 84 MHz give 84 * 1000 * 1e9 / 84e6 =
   1000000 ns, or 1 ms. */
static uint64_t tim_period_ns(int i)
{
    int apb2 = i == 1 || i == 8 || i == 9 || i == 10 || i == 11;
    uint64_t clk = apb2 ? 168000000u : 84000000u;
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
    /* A timer already running starts a full period anew with the new settings, instead of keeping
       the old due time. */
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
/* Channel constants go up in steps of 4, so channel >> 2 counts registers from CCR1: TIM_CHANNEL_2
   is 4 and selects CCR2. */
HAL_StatusTypeDef HAL_TIM_PWM_ConfigChannel(TIM_HandleTypeDef *h, TIM_OC_InitTypeDef *oc, uint32_t channel)
{
    *(&h->Instance->CCR1 + (channel >> 2)) = oc->Pulse;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_PWM_Start(TIM_HandleTypeDef *h, uint32_t channel)
{
    /* The channel constant is also the position of its enable bit: TIM_CHANNEL_2 sets bit 4. */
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
    /* Clearing the flag is left to the handler; timers without one have it cleared in the default
       case. */
    t2fake_tim[i].SR |= TIM_FLAG_UPDATE;
    switch (i) {
    case 7: TIM7_ISR(); break;
    case 9: TIM9_ISR(); break;
    case 10:
        /* These two share one interrupt vector on the chip, so both handlers are called. */
        TIM10_ISR();
        TIM1_UP_ISR();
        break;
    case 12: TIM12_ISR(); break;
    default: t2fake_tim[i].SR &= ~TIM_FLAG_UPDATE; break;
    }
}

/* ---------------- motors ---------------- */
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
    /* Signed drive: compare values of 0 and 60 give 60, swapped they give -60. */
    return (int)b - (int)a;
}

/* Moves one encoder by one count: toggles its interrupt line, sets the second phase equal to it
   for up or opposite for down, then raises the interrupt. */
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

static void motors_step(double dt)
{
    for (int i = 0; i < 4; ++i) {
        if (t2fake_motor_blocked[i])
            continue;
        int d = t2fake_motor_drive(i + 1);
        double v = d * t2fake_motor_gain;
        double old = t2fake_motor_pos[i];
        t2fake_motor_pos[i] += v * dt;
        /* Negative positions are shifted before the cast, so 0.5 and -0.5 give 0 and -1 and
           crossing zero makes an edge; a plain cast gives 0 for both. */
        long a = (long)(old >= 0 ? old : old - 1),
             b = (long)(t2fake_motor_pos[i] >= 0 ? t2fake_motor_pos[i] : t2fake_motor_pos[i] - 1);
        int up = b > a;
        for (long k = a < b ? b - a : a - b; k > 0; --k)
            motor_edge(i, up);
    }
}

/* ---------------- time ---------------- */
uint64_t t2fake_now_us(void)
{
    return now_us;
}
static void adc_scan(void);
void t2fake_advance_us(uint64_t us)
{
    uint64_t end = now_us + us;
    while (now_us < end) {
        /* Time goes in slices of at most 100 us, so motor edges are spread over a long advance and
           not bunched at its end. */
        uint64_t step_end = now_us + 100 < end ? now_us + 100 : end;
        for (;;) {
            int best = -1;
            /* Picks the earliest due timer that runs with its interrupt enabled; on a tie the
               lower number goes first. The search repeats, as a timer can be due several times in
               a slice. */
            for (int i = 0; i < 15; ++i)
                if ((t2fake_tim[i].CR1 & TIM_CR1_CEN) && (t2fake_tim[i].DIER & TIM_IT_UPDATE)
                    && next_event[i] <= step_end * 1000u && (best < 0 || next_event[i] < next_event[best]))
                    best = i;
            if (best < 0)
                break;
            uint64_t t = next_event[best] / 1000u;
            /* The handler sees its own due time as the current time; an overdue event does not set
               the clock back. */
            if (t > now_us)
                now_us = t;
            /* Moved on before the call, so a handler that re-arms its timer has the last word. */
            next_event[best] += tim_period_ns(best);
            fire(best);
        }
        double dt = (double)(step_end - now_us) / 1e6;
        uint32_t ms_before = (uint32_t)(now_us / 1000);
        now_us = step_end;
        motors_step(dt > 0 ? dt : 0);
        t2fake_tick = (uint32_t)(now_us / 1000);
        if (t2fake_tick != ms_before)
            adc_scan();
    }
}
/* Counted loops run about 10.5 iterations a microsecond at 168 MHz. */
void t2fake_spin(uint32_t n)
{
    /* Short loops are saved up until they make 10 us. With 110 saved, us is 10, 105 are taken off
       and 5 stay for the next call. */
    spin_acc += n;
    if (spin_acc >= 105) {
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

/* ---------------- FreeRTOS ---------------- */
BaseType_t xTaskCreate(TaskFunction_t code, const char *name, uint16_t stack_words, void *param, UBaseType_t priority,
                       TaskHandle_t *handle)
{
    (void)param;
    /* Tasks are only recorded, not run. A deleted task keeps its slot, so the limit is 16
       creations until the count is reset. */
    if (t2fake_task_count >= 16)
        return pdFALSE;
    T2FakeTask *t = &t2fake_tasks[t2fake_task_count++];
    memset(t, 0, sizeof *t);
    t->code = code;
    /* The memset leaves the last byte zero, so a name that is cut short is still terminated. */
    strncpy(t->name, name, sizeof t->name - 1);
    t->stack = stack_words;
    t->prio = (unsigned)priority;
    t->handle = t;
    if (handle)
        *handle = t;
    return pdPASS;
}
static T2FakeTask *task_of(TaskHandle_t h)
{
    /* A null handle means the current task, so pxCurrentTCB must be null or point to a T2FakeTask,
       as handles from xTaskCreate do. */
    return (T2FakeTask *)(h ? h : pxCurrentTCB);
}
void vTaskStartScheduler(void)
{
    /* Returns to the caller, unlike the real scheduler, so code after the call does run. */
    t2fake_scheduler_started = 1;
}
void vTaskDelete(TaskHandle_t h)
{
    T2FakeTask *t = task_of(h);
    if (t)
        t->deleted++;
}
void vTaskSuspend(TaskHandle_t h)
{
    T2FakeTask *t = task_of(h);
    if (t)
        t->suspended++;
}
void vTaskResume(TaskHandle_t h)
{
    T2FakeTask *t = task_of(h);
    if (t)
        t->resumed++;
}
void vTaskSuspendAll(void)
{
    ++t2fake_suspend_depth;
}
BaseType_t xTaskResumeAll(void)
{
    --t2fake_suspend_depth;
    return pdFALSE;
}
TickType_t xTaskGetTickCount(void)
{
    return t2fake_tick;
}
void vPortEnterCritical(void) {}
void vPortExitCritical(void) {}
void vPortYield(void)
{
    if (t2fake_yield_hook)
        t2fake_yield_hook();
}

/* ---------------- UART ---------------- */
HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef *h)
{
    /* BRR holds the baud rate itself, not a divider. */
    h->Instance->BRR = h->Init.BaudRate;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef *h, uint8_t *data, uint16_t size, uint32_t timeout)
{
    (void)timeout;
    int n = (int)(h->Instance - t2fake_usart);
    for (uint16_t i = 0; i < size; ++i)
        if (t2fake_uart_tx_len[n] < sizeof t2fake_uart_tx[n])
            t2fake_uart_tx[n][t2fake_uart_tx_len[n]++] = data[i];
    return HAL_OK;
}
void t2fake_uart_feed(int n, const uint8_t *data, size_t len)
{
    /* Each byte gets its own handler call, which must take it before the next one overwrites DR. */
    for (size_t i = 0; i < len; ++i) {
        t2fake_usart[n].DR = data[i];
        t2fake_usart[n].SR |= UART_FLAG_RXNE;
        if (n == 1)
            USART1_ISR();
        else if (n == 2)
            USART2_ISR();
        else
            USART3_ISR();
        t2fake_usart[n].SR &= ~UART_FLAG_RXNE;
    }
}

/* ---------------- ADC ---------------- */
static volatile uint16_t *dma_buf;
static uint32_t dma_len, scan_ch[8];
static void adc_scan(void)
{
    if (!dma_buf)
        return;
    /* The buffer repeats the eight ranks in turn: entry 9 gets the channel of rank 2. */
    for (uint32_t i = 0; i < dma_len; ++i)
        dma_buf[i] = t2fake_adc_value[scan_ch[i % 8] % 19];
}
HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef *h)
{
    (void)h;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef *h, ADC_ChannelConfTypeDef *c)
{
    if (h->Instance == ADC1 && c->Rank >= 1 && c->Rank <= 8)
        scan_ch[c->Rank - 1] = c->Channel;
    /* ADC2 converts one channel at a time; HAL_ADC_Start reads the choice back from SQR3. */
    if (h->Instance == ADC2)
        h->Instance->SQR3 = c->Channel;
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef *h, uint32_t *buf, uint32_t len)
{
    (void)h;
    /* The pointer is kept and written to on later ticks, so the buffer must outlive the scan. len
       counts 16-bit entries. */
    dma_buf = (volatile uint16_t *)buf;
    dma_len = len;
    adc_scan();
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_Start(ADC_HandleTypeDef *h)
{
    uint32_t ch = h->Instance->SQR3;
    h->Instance->DR = t2fake_adc2_hook ? t2fake_adc2_hook(ch) : t2fake_adc_value[ch % 19];
    return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_PollForConversion(ADC_HandleTypeDef *h, uint32_t timeout)
{
    (void)h;
    (void)timeout;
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

/* ---------------- SPI NOR flash ---------------- */
#define NOR_SIZE (16u << 20)
static struct
{
    int active, n;
    uint8_t cmd;
    uint32_t addr;
    /* Write enable latch: without it program and erase commands change nothing, and it drops again
       after each of them. */
    int wel;
} nor;
void t2fake_nor_reset(void)
{
    static uint8_t store[NOR_SIZE];
    t2fake_nor = store;
    memset(store, 0xFF, sizeof store);
    t2fake_nor_reads = t2fake_nor_pages = 0;
}
static void nor_cs(int high)
{
    if (!t2fake_nor)
        t2fake_nor_reset();
    if (high) {
        /* n counts the command and three address bytes too, so more than 4 means at least one data
           byte. */
        if (nor.active && nor.cmd == 0x02 && nor.n > 4)
            ++t2fake_nor_pages;
        if (nor.active && nor.cmd == 0x20 && nor.n >= 4 && nor.wel) {
            /* The erase takes effect when chip select rises and covers the whole sector: address
               0x12345 clears 0x12000 to 0x12FFF. */
            memset(t2fake_nor + (nor.addr & (NOR_SIZE - 1) & ~0xFFFu), 0xFF, 4096);
            nor.wel = 0;
        }
        if (nor.active && nor.cmd == 0x02)
            nor.wel = 0;
        nor.active = 0;
    } else {
        nor.active = 1;
        nor.n = 0;
    }
}
static uint8_t nor_byte(uint8_t b)
{
    uint8_t out = 0xFF;
    if (!nor.active)
        return out;
    if (nor.n == 0) {
        nor.cmd = b;
        nor.addr = 0;
        if (b == 0x06)
            nor.wel = 1;
        if (b == 0x04)
            nor.wel = 0;
        if (b == 0xC7 && nor.wel) {
            memset(t2fake_nor, 0xFF, NOR_SIZE);
            nor.wel = 0;
        }
        if (b == 0x03)
            ++t2fake_nor_reads;
    } else if (nor.cmd == 0x9F) {
        static const uint8_t id[3] = {0xEF, 0x40, 0x18};
        out = nor.n <= 3 ? id[nor.n - 1] : 0xFF;
    } else if (nor.cmd == 0x05) {
        /* The status never shows busy, so a wait loop ends at its first read. */
        out = 0x00;
    } else if (nor.cmd == 0x03 || nor.cmd == 0x02 || nor.cmd == 0x20) {
        if (nor.n <= 3)
            nor.addr = nor.addr << 8 | b;
        else if (nor.cmd == 0x03)
            out = t2fake_nor[(nor.addr + (uint32_t)(nor.n - 4)) & (NOR_SIZE - 1)];
        else if (nor.cmd == 0x02 && nor.wel) {
            /* Programming wraps inside its 256-byte page: from 0x1FE the third byte lands at
               0x100. */
            uint32_t a = (nor.addr & ~0xFFu) | ((nor.addr + (uint32_t)(nor.n - 4)) & 0xFF);
            /* Programming can only turn ones into zeros, so old data must be erased first. */
            t2fake_nor[a & (NOR_SIZE - 1)] &= b;
        }
    }
    ++nor.n;
    return out;
}
HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef *h)
{
    h->State = 1;
    if (!t2fake_nor)
        t2fake_nor_reset();
    return HAL_OK;
}
/* Every SPI handle reaches the same flash, and bytes sent while chip select is high are ignored. */
HAL_StatusTypeDef HAL_SPI_Transmit(SPI_HandleTypeDef *h, uint8_t *data, uint16_t size, uint32_t timeout)
{
    (void)h;
    (void)timeout;
    for (uint16_t i = 0; i < size; ++i)
        nor_byte(data[i]);
    return HAL_OK;
}
HAL_StatusTypeDef HAL_SPI_Receive(SPI_HandleTypeDef *h, uint8_t *data, uint16_t size, uint32_t timeout)
{
    (void)h;
    (void)timeout;
    for (uint16_t i = 0; i < size; ++i)
        data[i] = nor_byte(0xFF);
    return HAL_OK;
}
HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef *h, uint8_t *tx, uint8_t *rx, uint16_t size,
                                          uint32_t timeout)
{
    (void)h;
    (void)timeout;
    for (uint16_t i = 0; i < size; ++i)
        rx[i] = nor_byte(tx[i]);
    return HAL_OK;
}

/* ---------------- EEPROM emulation ---------------- */
typedef struct
{
    uint16_t value[256];
    uint8_t written[256];
    unsigned inits;
} EeStore;
static EeStore ee_local, *ee = &ee_local;
void t2fake_ee_share(void)
{
    /* A shared mapping stays common to parent and child after a fork, so this must come before it.
       If mmap fails, the local store stays in use. */
    void *m = mmap(0, sizeof(EeStore), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) {
        ee = (EeStore *)m;
        memset(ee, 0, sizeof *ee);
    }
}
void t2fake_ee_erase(void)
{
    memset(ee, 0, sizeof *ee);
}
int t2fake_ee_written(uint16_t a, uint16_t *v)
{
    if (a > 255 || !ee->written[a])
        return 0;
    if (v)
        *v = ee->value[a];
    return 1;
}
static int ee_valid(uint16_t a)
{
    /* An address must be listed in VirtAddVarTab and fit the 256-entry store. */
    for (int i = 0; i < NB_OF_VAR; ++i)
        if (VirtAddVarTab[i] == a)
            return a < 256;
    return 0;
}
uint16_t EE_Init(void)
{
    ee->inits++;
    return 0;
}
uint16_t EE_ReadVariable(uint16_t a, uint16_t *d)
{
    /* A variable never written is reported as missing, with d left untouched, not as 0. */
    if (!ee_valid(a) || !ee->written[a])
        return 1;
    *d = ee->value[a];
    return 0;
}
uint16_t EE_WriteVariable(uint16_t a, uint16_t d)
{
    if (!ee_valid(a))
        return 1;
    ee->value[a] = d;
    ee->written[a] = 1;
    return 0;
}

/* ---------------- FAT volume ---------------- */
typedef struct
{
    char name[64];
    const uint8_t *data;
    size_t len;
} FakeFile;
static FakeFile files[16];
static int nfiles;
void t2fake_fs_add(const char *name, const uint8_t *data, size_t len)
{
    if (nfiles >= 16)
        return;
    strncpy(files[nfiles].name, name, sizeof files[nfiles].name - 1);
    /* Only the pointer is kept, so the data must live as long as the file is in use. */
    files[nfiles].data = data;
    files[nfiles].len = len;
    ++nfiles;
}
void t2fake_fs_clear(void)
{
    nfiles = 0;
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
    (void)mode;
    for (int i = 0; i < nfiles; ++i)
        if (strcmp(files[i].name, path) == 0) {
            memset(fp, 0, sizeof *fp);
            fp->obj = &files[i];
            fp->fsize = (DWORD)files[i].len;
            return FR_OK;
        }
    return FR_NO_FILE;
}
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br)
{
    FakeFile *f = (FakeFile *)fp->obj;
    if (!f)
        return FR_INVALID_OBJECT;
    /* With 10 bytes, position 8 and 5 asked for, 2 are read; at the end the count is 0 and the
       result still FR_OK. */
    size_t left = fp->fptr < f->len ? f->len - fp->fptr : 0, n = btr < left ? btr : left;
    memcpy(buff, f->data + fp->fptr, n);
    fp->fptr += (DWORD)n;
    *br = (UINT)n;
    return FR_OK;
}
FRESULT f_lseek(FIL *fp, DWORD ofs)
{
    if (!fp->obj)
        return FR_INVALID_OBJECT;
    fp->fptr = ofs > fp->fsize ? fp->fsize : ofs;
    return FR_OK;
}
FRESULT f_close(FIL *fp)
{
    /* Reads and seeks on a closed file then return FR_INVALID_OBJECT. */
    fp->obj = 0;
    return FR_OK;
}

/* ---------------- board firmware ---------------- */
void JS_RXD_ISR(void)
{
    /* The four board handlers share one counter, which tells that one ran but not which. */
    ++t2fake_board_isr_calls;
}
void MP3_RX_ISR(void)
{
    ++t2fake_board_isr_calls;
}
void SendIRISR(void)
{
    ++t2fake_board_isr_calls;
}
void ReadIRISR(void)
{
    ++t2fake_board_isr_calls;
}
void MP3_PlaySong(uint8_t cmd, uint16_t value)
{
    t2fake_mp3_cmd = cmd;
    t2fake_mp3_value = value;
}
