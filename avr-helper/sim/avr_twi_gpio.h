// Pin-level branch of the TWI module (used when the SDA and SCL pins exist).
#pragma once

#include "sim/avr_twi.h"

namespace studio::arduino {

void avr_twi_gpio_attach(avr_t *avr, avr_twi_t *twi);
void avr_twi_gpio_reset(avr_twi_t *twi);
void avr_twi_gpio_twcr_write(avr_twi_t *twi, uint8_t value);
void avr_twi_gpio_data_write(avr_twi_t *twi, uint8_t value);
void avr_twi_gpio_input(avr_twi_t *twi, uint32_t word);

} // namespace studio::arduino
