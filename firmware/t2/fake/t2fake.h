/* Simulated board for host tests of the T2 library. */
#ifndef T2FAKE_H
#define T2FAKE_H
#include <stdint.h>
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* time */
extern volatile uint32_t t2fake_tick; /* FreeRTOS tick, 1 ms */
void t2fake_advance_us(uint64_t us);  /* runs timer interrupts and the motor model */
uint64_t t2fake_now_us(void);
/* tasks */
extern void *volatile pxCurrentTCB;
typedef struct
{
    void (*code)(void *);
    char name[24];
    uint16_t stack;
    unsigned prio;
    void *handle;
    int deleted, suspended, resumed;
} T2FakeTask;
extern T2FakeTask t2fake_tasks[16];
extern int t2fake_task_count, t2fake_scheduler_started, t2fake_suspend_depth;
extern void (*t2fake_yield_hook)(void);
extern void (*t2fake_idle_hook)(void); /* called on every idle step of a busy wait */
/* GPIO: level a test drives on an input pin */
void t2fake_pin_input(int port, int pin, int level);
uint32_t t2fake_pin_mode(int port, int pin);
int t2fake_pin_output(int port, int pin);
/* UART: bytes fed into the receive interrupt; transmitted bytes per USART 1-3 */
void t2fake_uart_feed(int n, const uint8_t *data, size_t len);
extern uint8_t t2fake_uart_tx[4][8192];
extern size_t t2fake_uart_tx_len[4];
/* ADC channel levels (0-4095) */
extern uint16_t t2fake_adc_value[19];
extern uint16_t (*t2fake_adc2_hook)(uint32_t channel);
/* EEPROM emulation: shared so a forked child can be a second power-up */
void t2fake_ee_share(void);
void t2fake_ee_erase(void);
int t2fake_ee_written(uint16_t address, uint16_t *value);
extern unsigned t2fake_flash_unlocks, t2fake_flash_locks;
/* SPI NOR flash, 16 MiB, erased to 0xFF */
extern uint8_t *t2fake_nor;
extern unsigned t2fake_nor_reads, t2fake_nor_pages;
void t2fake_nor_reset(void);
/* in-memory FAT volume */
void t2fake_fs_add(const char *name, const uint8_t *data, size_t len);
void t2fake_fs_clear(void);
/* LCD: frame buffer behind the 8080 bus and the bytes sent */
extern uint16_t t2fake_fb[320][240];
extern uint8_t t2fake_lcd_log[4096];
extern size_t t2fake_lcd_log_len;
extern unsigned t2fake_lcd_windows;
void t2fake_lcd_clear(uint16_t color);
/* motors: a first-order model turns PWM into encoder edges */
extern double t2fake_motor_pos[4];
extern double t2fake_motor_gain; /* counts per second per PWM unit */
extern int t2fake_motor_blocked[4];
int t2fake_motor_drive(int motor); /* -100..100 from the compare registers */
/* an I2C device on a port's lines: present() acknowledges an address byte,
 * reply() gives the bytes of a read; the last write's data bytes are kept */
void t2fake_i2c_attach(int port, int scl, int sda);
void t2fake_i2c_detach(void);
extern uint8_t (*t2fake_i2c_reply)(uint8_t addr, unsigned index);
extern int (*t2fake_i2c_present)(uint8_t addr);
extern uint8_t t2fake_i2c_written[64];
extern unsigned t2fake_i2c_written_len;
/* a DHT11 that answers every start pulse with these five bytes */
void t2fake_dht_attach(int port, int pin, const uint8_t data[5]);
void t2fake_dht_detach(void);
/* board firmware */
extern unsigned t2fake_mp3_cmd, t2fake_mp3_value, t2fake_board_isr_calls;
#ifdef __cplusplus
}
#endif
#endif
