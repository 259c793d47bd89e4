// Chip records: the core followed by the chip's peripheral records. A core is
// made by name (avr_make_mcu_by_name) and freed with delete after
// avr_terminate.
#pragma once

#include "sim/avr_acomp.h"
#include "sim/avr_adc.h"
#include "sim/avr_core.h"
#include "sim/avr_eeprom.h"
#include "sim/avr_extint.h"
#include "sim/avr_flash.h"
#include "sim/avr_ioport.h"
#include "sim/avr_spi.h"
#include "sim/avr_timer.h"
#include "sim/avr_twi.h"
#include "sim/avr_uart.h"
#include "sim/avr_usart.h"
#include "sim/avr_watchdog.h"

namespace studio::arduino {

struct Atmega328p : avr_t
{
    Atmega328p();
    avr_eeprom_unit_t eeprom;
    avr_flash_unit_t selfprog;
    avr_extint_unit_t extint;
    avr_ioport_unit_t portb, portc, portd;
    avr_timer_unit_t timer[3];
    avr_usart_unit_t uart0;
    avr_twi_t twi;
    avr_spi_unit_t spi;
    avr_adc_unit_t adc;
    avr_acomp_unit_t acomp;
    avr_watchdog_unit_t watchdog;
};

struct Atmega2560 : avr_t
{
    Atmega2560();
    avr_eeprom_unit_t eeprom;
    avr_flash_unit_t selfprog;
    avr_extint_unit_t extint;
    avr_ioport_unit_t ports[11]; // A..H, J, K, L
    avr_timer_unit_t timer[6];
    avr_uart_unit_t uart[4];
    avr_twi_t twi;
    avr_spi_unit_t spi;
    avr_adc_unit_t adc;
    avr_watchdog_unit_t watchdog;
};

} // namespace studio::arduino
