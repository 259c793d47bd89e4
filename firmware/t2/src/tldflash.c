/* Library member tldflash: the SPI NOR flash on SPI2 (chip select PB12). */
#include "t2internal.h"

SPI_HandleTypeDef hspi2;
/* Shared by the command helpers below, so one flash operation has to finish before another begins. */
uint8_t CmdSendBuf[8], CmdRevBuf[8];
uint8_t sFlash_Init_flag, flash_flag;

#define CS_LOW() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_12, GPIO_PIN_RESET)
#define CS_HIGH() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_12, GPIO_PIN_SET)

/* The setup runs once; later calls return at the flag. */
void sFlash_Init(void)
{
    GPIO_InitTypeDef g;
    if (sFlash_Init_flag)
        return;
    sFlash_Init_flag = 1;
    __HAL_RCC_SPI2_CLK_ENABLE();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    g.Pin = GPIO_PIN_13 | GPIO_PIN_14 | GPIO_PIN_15;
    g.Mode = GPIO_MODE_AF_PP;
    g.Pull = GPIO_PULLUP;
    g.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    g.Alternate = GPIO_AF5_SPI2;
    HAL_GPIO_Init(GPIOB, &g);
    g.Pin = GPIO_PIN_12;
    g.Mode = GPIO_MODE_OUTPUT_PP;
    g.Alternate = 0;
    HAL_GPIO_Init(GPIOB, &g);
    /* The chip select rests high, so the flash ignores the bus until a command pulls it low. */
    CS_HIGH();
    hspi2.Instance = SPI2;
    hspi2.Init.Mode = SPI_MODE_MASTER;
    hspi2.Init.Direction = SPI_DIRECTION_2LINES;
    hspi2.Init.DataSize = SPI_DATASIZE_8BIT;
    /* Clock idle high with sampling on the second edge is SPI mode 3. */
    hspi2.Init.CLKPolarity = SPI_POLARITY_HIGH;
    hspi2.Init.CLKPhase = SPI_PHASE_2EDGE;
    hspi2.Init.NSS = SPI_NSS_SOFT;
    hspi2.Init.BaudRatePrescaler = SPI_BAUDRATEPRESCALER_2;
    hspi2.Init.FirstBit = SPI_FIRSTBIT_MSB;
    hspi2.Init.TIMode = SPI_TIMODE_DISABLE;
    hspi2.Init.CRCCalculation = SPI_CRCCALCULATION_DISABLE;
    hspi2.Init.CRCPolynomial = 7;
    /* HAL_SPI_Init calls the MSP hook when the state is reset. Any other state skips it, and the
       pins and clocks are already set up above. */
    hspi2.State = HAL_SPI_STATE_BUSY;
    HAL_SPI_Init(&hspi2);
}

static void cmd(uint8_t c)
{
    CS_LOW();
    CmdSendBuf[0] = c;
    HAL_SPI_Transmit(&hspi2, CmdSendBuf, 1, 500);
    CS_HIGH();
}
/* Sends an opcode and a 24-bit address, high byte first: 0x012345 goes out as 01 23 45. The chip
   select is left to the caller, because the data must follow within the same low period. */
static void cmd_addr(uint8_t c, uint32_t a)
{
    CmdSendBuf[0] = c;
    CmdSendBuf[1] = (uint8_t)(a >> 16);
    CmdSendBuf[2] = (uint8_t)(a >> 8);
    CmdSendBuf[3] = (uint8_t)a;
    HAL_SPI_Transmit(&hspi2, CmdSendBuf, 4, 500);
}

uint32_t sFlashReadID(void)
{
    uint8_t tx[4] = {0x9F, 0xA5, 0xA5, 0xA5}, rx[4] = {0};
    CS_LOW();
    HAL_SPI_TransmitReceive(&hspi2, tx, rx, 4, 1000);
    CS_HIGH();
    /* rx[0] was clocked in while the opcode went out and carries no data. Replies 01 02 03 give
       0x010203. */
    return (uint32_t)rx[1] << 16 | (uint32_t)rx[2] << 8 | rx[3];
}

/* The flash drops its write enable after each program or erase, so this has to come before every
   such command. */
void sFlash_WirteEnable(void)
{
    cmd(0x06);
}
void sFlash_WirteDisable(void)
{
    cmd(0x04);
}

uint8_t sFlashReadState(void)
{
    CmdSendBuf[0] = 0x05;
    /* A filler byte: it supplies the clocks during which the flash returns its status. */
    CmdSendBuf[1] = 0xA5;
    CS_LOW();
    HAL_SPI_TransmitReceive(&hspi2, CmdSendBuf, CmdRevBuf, 2, 500);
    CS_HIGH();
    return CmdRevBuf[1];
}

/* The chip accepts this command with write enable set. Setting it, and waiting afterwards, is left
   to the caller. */
void sFlashWriteStatusReg(uint8_t sr)
{
    CmdSendBuf[0] = 0x01;
    CmdSendBuf[1] = sr;
    CS_LOW();
    HAL_SPI_Transmit(&hspi2, CmdSendBuf, 2, 500);
    CS_HIGH();
}

/* Returns 1 once status bit 0 clears, or 0 after 500001 polls. The opcode is sent once, since the
   flash repeats its status for as long as the chip select stays low. */
uint8_t sFlashWaitBusy(void)
{
    /* rx starts with the busy bit set, so a first transfer that stores nothing counts as busy. */
    uint8_t tx = 0xA5, rx = 0xFF, ok = 0;
    CS_LOW();
    CmdSendBuf[0] = 0x05;
    HAL_SPI_Transmit(&hspi2, CmdSendBuf, 1, 500);
    for (uint32_t n = 0; n < 500001u; ++n) {
        HAL_SPI_TransmitReceive(&hspi2, &tx, &rx, 1, 500);
        if (!(rx & 1)) {
            ok = 1;
            break;
        }
    }
    CS_HIGH();
    return ok;
}

/* Dst_Addr is a sector number, not a byte address: 3 erases the 4096 bytes from 0x3000. */
uint8_t SPI_Flash_Erase_Sector(uint32_t Dst_Addr)
{
    sFlash_WirteEnable();
    if (!sFlashWaitBusy())
        return 0;
    CS_LOW();
    cmd_addr(0x20, Dst_Addr * 4096u);
    CS_HIGH();
    return sFlashWaitBusy();
}

uint8_t sFlash_EraseAll(void)
{
    sFlash_WirteEnable();
    if (!sFlashWaitBusy())
        return 0;
    cmd(0xC7);
    /* A full erase can outlast one round of polling, so the wait is repeated until the chip is
       ready; there is no upper limit. */
    while (!sFlashWaitBusy())
        T2_IDLE();
    return 1;
}

/* The flash ignores reads and writes from here until SPI_Flash_WAKEUP sends its opcode. */
void SPI_Flash_PowerDown(void)
{
    cmd(0xB9);
}
void SPI_Flash_WAKEUP(void)
{
    cmd(0xAB);
}

/* The flash advances the address by itself, so one read may cross page and sector borders. */
uint8_t sFlash_ReadMultiBytes(uint32_t Addr, uint16_t lenght, uint8_t *pBuffer)
{
    CS_LOW();
    cmd_addr(0x03, Addr);
    HAL_SPI_Receive(&hspi2, pBuffer, lenght, 500);
    CS_HIGH();
    return sFlashWaitBusy();
}

uint8_t sFlash_Read_Sector(uint32_t nSector, uint8_t *pBuffer)
{
    return sFlash_ReadMultiBytes(nSector * 4096u, 4096, pBuffer);
}
/* SectorSize is a length in bytes here and also the unit of nSector: sector 2 with size 512 reads
   from address 1024. */
uint8_t sFlash_Read_MultiSector(uint32_t nSector, uint8_t *pBuffer, uint16_t SectorSize)
{
    return sFlash_ReadMultiBytes(nSector * SectorSize, SectorSize, pBuffer);
}
/* Both buffers need room for 4096 bytes; the second gets a copy of the first, not a second read. */
uint8_t sFlash_ReadOneSector(uint32_t nSector, uint8_t *pBuffer1, uint8_t *pBuffer2)
{
    sFlash_Read_Sector(nSector, pBuffer1);
    memcpy(pBuffer2, pBuffer1, 4096);
    return sFlashWaitBusy();
}

uint8_t sFlashReadMultiSector(uint8_t *buf, uint16_t page, uint16_t page_len)
{
    if (!sFlashWaitBusy())
        return 0;
    /* The low four bits of page_len count the sectors, so one call reads at most 15. A count of 0
       reads nothing and still returns 1. */
    uint32_t n = (uint32_t)(page_len & 0x0F) * 4096u;
    if (n) {
        CS_LOW();
        cmd_addr(0x03, (uint32_t)page * 4096u);
        for (uint32_t done = 0; done < n;) {
            uint16_t chunk = (uint16_t)(n - done > 4096 ? 4096 : n - done);
            /* The buffer's old bytes serve as filler on the way out, as the flash ignores its
               input while it sends data. */
            HAL_SPI_TransmitReceive(&hspi2, buf + done, buf + done, chunk, 500);
            done += chunk;
        }
        CS_HIGH();
    }
    return 1;
}

/* Raising the chip select ends a read in progress before the status is polled. */
uint8_t sFlash_WaitReadSectorFinsh(void)
{
    CS_HIGH();
    return sFlashWaitBusy();
}

/* Programs 256 bytes. addr has to be a multiple of 256, because the flash wraps within a page, and
   the page must be erased first, since programming can clear bits but not set them. */
static uint8_t page_program(uint32_t addr, const uint8_t *p, uint32_t limit)
{
    sFlash_WirteEnable();
    CS_LOW();
    cmd_addr(0x02, addr);
    HAL_SPI_Transmit(&hspi2, (uint8_t *)(uintptr_t)p, 256, limit);
    CS_HIGH();
    return sFlashWaitBusy();
}

static uint8_t write_sector(uint32_t nSector, const uint8_t *p)
{
    /* Sixteen pages of 256 bytes fill a 4096-byte sector. Nothing is erased here, and a failed
       page ends the write with earlier pages already stored. */
    for (uint32_t k = 0; k < 16; ++k)
        if (!page_program(nSector * 4096u + k * 256u, p + k * 256u, 1000))
            return 0;
    return 1;
}

uint8_t sFlash_Write_Sector(uint32_t nSector, const uint8_t *pBuffer)
{
    /* flash_flag limits this setting write to the first sector write after start-up. */
    if (!flash_flag) {
        WriteEEP(216, 1);
        flash_flag = 1;
    }
    return write_sector(nSector, pBuffer);
}

/* SectorSize is a count of sectors here, so pBuffer must hold that many times 4096 bytes. */
uint8_t sFlash_Write_MultiSector(uint32_t nSector, const uint8_t *pBuffer, uint16_t SectorSize)
{
    for (uint32_t s = 0; s < SectorSize; ++s)
        if (!write_sector(nSector + s, pBuffer + s * 4096u))
            return 0;
    return 1;
}

/* Works in whole pages: a size of 512 programs two. */
uint8_t sFlash_WriteMultiBytes(uint32_t Addr, uint16_t sizes, const uint8_t *pBuffer)
{
    for (uint32_t k = 0; k < sizes / 256u; ++k)
        if (!page_program(Addr + k * 256u, pBuffer + k * 256u, 500))
            return 0;
    return 1;
}
