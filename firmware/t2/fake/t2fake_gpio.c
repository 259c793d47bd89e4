/* GPIO ports of the simulated board: pin modes, driven inputs, and the
 * devices that watch the lines. */
#include "t2fake_internal.h"

/* Holds the register blocks and pin modes of five ports and turns each HAL pin call into events
   for the attached devices. Writes update ODR first and then tell the devices, which compare old
   and new levels; reads ask a device on the line before falling back to ODR or the level a test
   has driven. */
GPIO_TypeDef t2fake_gpio[5];
EXTI_TypeDef t2fake_exti;

static uint32_t pin_mode[5][16];
static uint32_t input_level[5];

static int port_index(GPIO_TypeDef *p)
{
    return (int)(p - t2fake_gpio);
}

void t2fake_gpio_bsrr(GPIO_TypeDef *port, uint32_t value)
{
    int i = port_index(port);
    uint32_t old = port->ODR;
    port->ODR = (old | (value & 0xFFFF)) & ~(value >> 16);
    /* Of the devices only the LCD decoder hears about writes made this way; the I2C, DHT11 and NOR
       models follow HAL_GPIO_WritePin. */
    t2fake_lcd_bus_changed(i, old, port->ODR);
}

void HAL_GPIO_Init(GPIO_TypeDef *port, GPIO_InitTypeDef *init)
{
    int i = port_index(port);
    for (int p = 0; p < 16; ++p)
        if (init->Pin & (1u << p))
            pin_mode[i][p] = init->Mode;
    /* A mode change can move a line without any write: the I2C model takes a pin that is not a
       push-pull output as released, that is, high. */
    t2fake_i2c_lines_changed(i);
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

void HAL_GPIO_WritePin(GPIO_TypeDef *port, uint16_t pin, GPIO_PinState state)
{
    int i = port_index(port);
    uint32_t old = port->ODR;
    if (state)
        port->ODR |= pin;
    else
        port->ODR &= ~(uint32_t)pin;
    /* The level written is passed on, not a change of level, so writing low twice starts the flash
       command afresh. */
    if (i == 1 && (pin & GPIO_PIN_12))
        t2fake_nor_select(state == GPIO_PIN_SET);
    for (int p = 0; p < 16; ++p)
        if (pin & (1u << p))
            t2fake_dht_write(i, p, state == GPIO_PIN_SET);
    t2fake_lcd_bus_changed(i, old, port->ODR);
    t2fake_i2c_lines_changed(i);
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef *port, uint16_t pin)
{
    int i = port_index(port);
    for (int p = 0; p < 16; ++p)
        if (pin & (1u << p)) {
            uint32_t m = pin_mode[i][p];
            /* The I2C data line comes before the mode checks because the device may hold it low
               whatever the master's pin is set to. */
            if (t2fake_i2c_sda_line(i, p))
                return t2fake_i2c_sda_level() ? GPIO_PIN_SET : GPIO_PIN_RESET;
            /* While the pin is a push-pull output the board itself sets the level, so the sensor
               is heard only in other modes. */
            if (t2fake_dht_line(i, p) && m != GPIO_MODE_OUTPUT_PP)
                return t2fake_dht_level() ? GPIO_PIN_SET : GPIO_PIN_RESET;
            if (m == GPIO_MODE_OUTPUT_PP)
                return (port->ODR >> p) & 1 ? GPIO_PIN_SET : GPIO_PIN_RESET;
            return (input_level[i] >> p) & 1 ? GPIO_PIN_SET : GPIO_PIN_RESET;
        }
    return GPIO_PIN_RESET;
}
