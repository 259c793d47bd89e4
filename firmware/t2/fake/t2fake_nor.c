/* A 16 MiB SPI NOR flash with its chip select on PB12: JEDEC id, status,
 * read, page program, sector and chip erase. */
#include "t2fake_internal.h"
#include <string.h>

/* Plays the flash chip one byte at a time. t2fake_nor_select opens and closes a command with the
   chip select, and nor_byte interprets what the HAL_SPI calls push in between, with nor.n telling
   which byte of the command it is. Programming acts as the bytes arrive, while a sector erase
   waits for the chip select to rise. The transfer calls ignore their handle, so they all reach
   this one chip. */
SPI_TypeDef t2fake_spi[3];
uint8_t *t2fake_nor;
unsigned t2fake_nor_reads, t2fake_nor_pages;

#define NOR_SIZE (16u << 20)
static struct
{
    int active, n;
    uint8_t cmd;
    uint32_t addr;
    /* Write-enable latch: command 0x06 sets it, programming and erasing need it, and it drops
       again when they are done, so each such command needs its own enable. */
    int wel;
} nor;
void t2fake_nor_reset(void)
{
    static uint8_t store[NOR_SIZE];
    t2fake_nor = store;
    memset(store, 0xFF, sizeof store);
    t2fake_nor_reads = t2fake_nor_pages = 0;
}
void t2fake_nor_select(int high)
{
    if (!t2fake_nor)
        t2fake_nor_reset();
    if (high) {
        if (nor.active && nor.cmd == 0x02 && nor.n > 4)
            ++t2fake_nor_pages;
        if (nor.active && nor.cmd == 0x20 && nor.n >= 4 && nor.wel) {
            /* The address is rounded down to its 4 KiB sector: 0x012345 erases 0x012000 to
               0x012FFF. */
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
        out = 0x00;
    } else if (nor.cmd == 0x03 || nor.cmd == 0x02 || nor.cmd == 0x20) {
        /* Bytes 1 to 3 are the address, high byte first; data starts at byte 4, hence the offset n
           - 4 below. */
        if (nor.n <= 3)
            nor.addr = nor.addr << 8 | b;
        else if (nor.cmd == 0x03)
            out = t2fake_nor[(nor.addr + (uint32_t)(nor.n - 4)) & (NOR_SIZE - 1)];
        else if (nor.cmd == 0x02 && nor.wel) {
            /* Programming stays inside its 256-byte page: from 0x0001FE the third data byte lands
               at 0x000100, not 0x000200. */
            uint32_t a = (nor.addr & ~0xFFu) | ((nor.addr + (uint32_t)(nor.n - 4)) & 0xFF);
            /* Programming can only turn ones into zeros, so 0x0F written over 0xF0 leaves 0x00;
               only an erase brings back 0xFF. */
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
