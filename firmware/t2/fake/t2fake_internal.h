/* Calls between the devices of the simulated board; the tests use t2fake.h. */
#ifndef T2FAKE_INTERNAL_H
#define T2FAKE_INTERNAL_H
#include "t2fake.h"
#include "t2fw.h"
#include "t2host.h"
#include <stdint.h>

/* devices on the GPIO lines: the LCD's 8080 bus, the I2C device, the DHT11
 * and the NOR flash's chip select */
void t2fake_lcd_bus_changed(int port, uint32_t old, uint32_t now);
void t2fake_i2c_lines_changed(int port);
int t2fake_i2c_sda_line(int port, int pin);
int t2fake_i2c_sda_level(void);
void t2fake_dht_write(int port, int pin, int level);
int t2fake_dht_line(int port, int pin);
int t2fake_dht_level(void);
void t2fake_nor_select(int high);
/* what a step of the simulated clock drives */
void t2fake_motors_step(double dt);
void t2fake_adc_scan(void);
#endif
