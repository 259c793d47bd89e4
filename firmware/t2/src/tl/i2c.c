/* Software I2C on two port lines (line 1 SCL, line 2 SDA) and its sensors. */
uint8_t delay_iic = 112;
/* Each holds the probe byte last read by GetColorSensor, GetColorSensorRGB and SetColorSensor in
   turn, so one call does not overwrite another's. */
uint8_t MCUN76E003FirstByte, GetMCUN76E003FirstByteRGB, SetMCUN76E003FirstByte;

/* The structure keeps the port addresses as integers, so they are cast back for the HAL. */
#define SDA_PORT(i) ((GPIO_TypeDef *)(i)->sda_port)
#define SCL_PORT(i) ((GPIO_TypeDef *)(i)->scl_port)
static void sda(Soft_I2C_Typedef *i, int v)
{
    HAL_GPIO_WritePin(SDA_PORT(i), T2_PIN(i->sda_pin), v ? GPIO_PIN_SET : GPIO_PIN_RESET);
}
static void scl(Soft_I2C_Typedef *i, int v)
{
    HAL_GPIO_WritePin(SCL_PORT(i), T2_PIN(i->scl_pin), v ? GPIO_PIN_SET : GPIO_PIN_RESET);
}
static int sda_in(Soft_I2C_Typedef *i)
{
    return HAL_GPIO_ReadPin(SDA_PORT(i), T2_PIN(i->sda_pin)) == GPIO_PIN_SET;
}
static int scl_in(Soft_I2C_Typedef *i)
{
    return HAL_GPIO_ReadPin(SCL_PORT(i), T2_PIN(i->scl_pin)) == GPIO_PIN_SET;
}
static void sda_mode(Soft_I2C_Typedef *i, uint32_t m)
{
    GPIO_Setting(SDA_PORT(i), i->sda_pin, m);
}
static void scl_mode(Soft_I2C_Typedef *i, uint32_t m)
{
    GPIO_Setting(SCL_PORT(i), i->scl_pin, m);
}

/* Records the wiring and touches no pin. The pin modes are set by the bus steps themselves. */
uint8_t Soft_I2C_BspInit(uintptr_t sda_port, uint8_t sda_pin, uintptr_t scl_port, uint8_t scl_pin,
                         Soft_I2C_Typedef *iic)
{
    iic->sda_port = sda_port;
    iic->sda_pin = sda_pin;
    iic->scl_port = scl_port;
    iic->scl_pin = scl_pin;
    return 1;
}

void Soft_I2C_Delay(void)
{
    /* The count sets the bus speed: a larger delay_iic gives slower clock edges. */
    T2_SPIN(delay_iic);
}
void Soft_I2C_Delayxd(void)
{
    T2_SPIN(2000);
}

void Soft_I2C_Start(Soft_I2C_Typedef *iic)
{
    sda_mode(iic, GPIO_MODE_OUTPUT_PP);
    scl_mode(iic, GPIO_MODE_OUTPUT_PP);
    sda(iic, 1);
    scl(iic, 1);
    Soft_I2C_Delay();
    scl(iic, 1);
    Soft_I2C_Delay();
    /* SDA falling while SCL is high is the start condition. SCL then goes low so that the first
       data bit may change. */
    sda(iic, 0);
    Soft_I2C_Delay();
    scl(iic, 0);
    Soft_I2C_Delay();
}

void Wireless_Soft_I2C_Start(Soft_I2C_Typedef *iic)
{
    /* The output levels are set high before Soft_I2C_Start makes the pins outputs, so neither line
       starts with a low pulse. */
    sda(iic, 1);
    scl(iic, 1);
    Soft_I2C_Start(iic);
}

void Soft_I2C_Stop(Soft_I2C_Typedef *iic)
{
    sda_mode(iic, GPIO_MODE_OUTPUT_PP);
    scl_mode(iic, GPIO_MODE_OUTPUT_PP);
    /* SDA must be low before SCL rises, because its rise while SCL is high is what marks the stop. */
    sda(iic, 0);
    Soft_I2C_Delay();
    scl(iic, 1);
    Soft_I2C_Delay();
    sda(iic, 1);
    Soft_I2C_Delay();
}

uint8_t Soft_I2C_Write(Soft_I2C_Typedef *iic, uint8_t wb)
{
    sda_mode(iic, GPIO_MODE_OUTPUT_PP);
    scl_mode(iic, GPIO_MODE_OUTPUT_PP);
    /* Interruptions inside a byte would stretch its clock. The exit below must be reached on each
       path, so no return may be placed in between. */
    os_port_enter_critical();
    /* Bits go out highest first, and SDA changes while SCL is low. A change with SCL high would
       read as a start or stop. */
    for (int b = 7; b >= 0; --b) {
        sda(iic, (wb >> b) & 1);
        Soft_I2C_Delay();
        scl(iic, 1);
        Soft_I2C_Delay();
        scl(iic, 0);
    }
    /* SDA is released so that the device can pull it low in the ninth clock. A low level there is
       the acknowledge, returned as 1. */
    sda(iic, 1);
    sda_mode(iic, GPIO_MODE_INPUT);
    Soft_I2C_Delay();
    scl(iic, 1);
    Soft_I2C_Delay();
    uint8_t ack = !sda_in(iic);
    scl(iic, 0);
    os_port_exit_critical();
    Soft_I2C_Delay();
    return ack;
}

/* The argument bEnd is the level sent in the ninth clock: 0 acknowledges and asks for another
   byte, 1 ends the transfer. Use 1 for the last byte, or the device may keep driving SDA into the
   stop. */
uint8_t Soft_I2C_Read(Soft_I2C_Typedef *iic, uint8_t bEnd)
{
    uint8_t v = 0;
    os_port_enter_critical();
    sda(iic, 1);
    sda_mode(iic, GPIO_MODE_INPUT);
    scl_mode(iic, GPIO_MODE_OUTPUT_PP);
    for (int b = 0; b < 8; ++b) {
        Soft_I2C_Delay();
        scl(iic, 0);
        Soft_I2C_Delay();
        scl(iic, 1);
        v = (uint8_t)(v << 1 | sda_in(iic));
    }
    Soft_I2C_Delay();
    scl(iic, 0);
    sda_mode(iic, GPIO_MODE_OUTPUT_PP);
    sda(iic, bEnd);
    Soft_I2C_Delay();
    scl(iic, 1);
    Soft_I2C_Delay();
    scl(iic, 0);
    os_port_exit_critical();
    Soft_I2C_Delay();
    return v;
}

/* Here the other side drives the clock and this code follows it. The waits have no limit, so the
   caller must know that the clock is coming. */
uint8_t Soft_I2C_ReadSlaver(Soft_I2C_Typedef *iic, uint8_t sbEnd)
{
    uint8_t v = 0;
    sda(iic, 1);
    scl(iic, 1);
    sda_mode(iic, GPIO_MODE_INPUT);
    scl_mode(iic, GPIO_MODE_INPUT);
    for (int b = 0; b < 8; ++b) {
        while (!scl_in(iic))
            T2_IDLE();
        v = (uint8_t)(v << 1 | sda_in(iic));
        /* Waiting for the clock to fall again keeps one pulse from being counted as two bits. */
        while (scl_in(iic))
            T2_IDLE();
    }
    while (!scl_in(iic))
        T2_IDLE();
    sda(iic, sbEnd);
    sda_mode(iic, GPIO_MODE_OUTPUT_PP);
    while (scl_in(iic))
        T2_IDLE();
    sda(iic, 1);
    sda_mode(iic, GPIO_MODE_INPUT);
    return v;
}

static void port_bus(uint8_t which, Soft_I2C_Typedef *iic)
{
    /* Line indexes count from 0, so index 1 is SDA and index 0 is SCL. */
    Soft_I2C_BspInit((uintptr_t)line_port(which, 1), line_pin(which, 1), (uintptr_t)line_port(which, 0),
                     line_pin(which, 0), iic);
}

uint16_t GetUltrasound(uint8_t which)
{
    Soft_I2C_Typedef iic;
    int good = 0;
    uint8_t hi = 0, lo = 0;
    /* The port is taken after its number has passed the check, and from there the path runs down
       to port_give. */
    if (!port_ok(which) || !port_take(which))
        return 999;
    port_bus(which, &iic);
    for (int a = 0; a < 3 && !good; ++a) {
        Soft_I2C_Start(&iic);
        Soft_I2C_Write(&iic, 0x04);
        Soft_I2C_Write(&iic, 0xAA);
        Soft_I2C_Stop(&iic);
        Soft_I2C_Start(&iic);
        Soft_I2C_Write(&iic, 0x05);
        uint8_t h = Soft_I2C_Read(&iic, 0);
        /* If the first byte is not the 0xAA mark, the next one is used in its place, which skips
           one stray byte. The checksum below still covers whichever byte was kept. */
        if (h != 0xAA)
            h = Soft_I2C_Read(&iic, 0);
        hi = Soft_I2C_Read(&iic, 0);
        lo = Soft_I2C_Read(&iic, 0);
        uint8_t sum = Soft_I2C_Read(&iic, 1);
        Soft_I2C_Stop(&iic);
        /* The sum is taken modulo 256. Bytes 0xAA, 0x01, 0x2C need 0xD7 and give 256 + 44 = 300. A
           mismatch leads to another try, up to three. */
        good = (uint8_t)(h + hi + lo) == sum;
    }
    port_give(which);
    return good ? (uint16_t)(hi * 256 + lo) : 999;
}

/* Tells which commands have a reply to read. The others are finished once written. */
static int color_reads(uint8_t cmd)
{
    return (cmd >= 1 && cmd <= 19) || (cmd >= 61 && cmd <= 74) || cmd == 254 || cmd == 255;
}

static uint32_t color_exchange(uint8_t which, uint8_t cmd, uint8_t *probe)
{
    Soft_I2C_Typedef iic;
    if (!port_ok(which) || !port_take(which))
        return 999;
    port_bus(which, &iic);
    Soft_I2C_Start(&iic);
    Soft_I2C_Write(&iic, 0xA9);
    *probe = Soft_I2C_Read(&iic, 1);
    Soft_I2C_Stop(&iic);
    /* The probe decides the protocol: a sensor that answers 0xA9 is addressed with 0xA8 and 0xA9,
       others with 0xF6 and 0xF7. */
    int cur = *probe == 0xA9;
    Soft_I2C_Start(&iic);
    if (cur) {
        Soft_I2C_Write(&iic, 0xA8);
        Soft_I2C_Write(&iic, 0xFA);
        Soft_I2C_Write(&iic, cmd);
        Soft_I2C_Stop(&iic);
    } else {
        Soft_I2C_Write(&iic, 0xF6);
        Soft_I2C_Write(&iic, 0x50);
        Soft_I2C_Write(&iic, 0xFA);
        /* No stop is sent here. A command with a reply goes on with a repeated start, and one
           without gets its stop below. */
        Soft_I2C_Write(&iic, cmd);
    }
    uint32_t result = 999;
    if (!color_reads(cmd)) {
        Soft_I2C_Stop(&iic);
    } else {
        uint8_t echo = cur ? 0xA8 : 0x50, d2 = 0, d3 = 0;
        /* Command 5 returns three data bytes, the other commands in these ranges two, the rest
           one. Unread bytes stay 0 and so do not disturb the checksum. */
        int two = (cmd >= 5 && cmd <= 18) || (cmd >= 61 && cmd <= 74) || cmd == 254;
        Soft_I2C_Start(&iic);
        if (cur) {
            Soft_I2C_Write(&iic, 0xA9);
            (void)Soft_I2C_Read(&iic, 0);
        } else
            Soft_I2C_Write(&iic, 0xF7);
        /* The initialisers run from left to right, so the three values match the order of the
           bytes on the bus. */
        uint8_t m = Soft_I2C_Read(&iic, 0), e = Soft_I2C_Read(&iic, 0), d1 = Soft_I2C_Read(&iic, 0);
        if (two)
            d2 = Soft_I2C_Read(&iic, 0);
        if (cmd == 5)
            d3 = Soft_I2C_Read(&iic, 0);
        uint8_t sum = Soft_I2C_Read(&iic, 1);
        Soft_I2C_Stop(&iic);
        /* The sum covers the echo and the data but not the leading 0xEA. Echo 0xA8 with data 0x01,
           0x2C needs 0xD5 and gives 300. A failed check leaves 999. */
        if (m == 0xEA && e == echo && (uint8_t)(e + d1 + d2 + d3) == sum)
            result = cmd == 5 ? (uint32_t)d1 << 16 | (uint32_t)d2 << 8 | d3 : (two ? (uint32_t)d1 << 8 | d2 : d1);
    }
    port_give(which);
    return result;
}

uint32_t GetColorSensor(uint8_t which, uint8_t cmd)
{
    return color_exchange(which, cmd, &MCUN76E003FirstByte);
}
uint32_t GetColorSensorRGB(uint8_t which, uint8_t cmd)
{
    return color_exchange(which, cmd, &GetMCUN76E003FirstByteRGB);
}

uint32_t SetColorSensor(uint8_t which, uint8_t cmd, int parameter)
{
    Soft_I2C_Typedef iic;
    if (!port_ok(which) || !port_take(which))
        return 999;
    /* These two commands send nothing, but the port must still be given back before returning. */
    if (cmd == 40 || cmd == 41) {
        port_give(which);
        return 0;
    }
    port_bus(which, &iic);
    Soft_I2C_Start(&iic);
    Soft_I2C_Write(&iic, 0xA9);
    SetMCUN76E003FirstByte = Soft_I2C_Read(&iic, 1);
    Soft_I2C_Stop(&iic);
    Soft_I2C_Start(&iic);
    if (SetMCUN76E003FirstByte == 0xA9)
        Soft_I2C_Write(&iic, 0xA8);
    else {
        Soft_I2C_Write(&iic, 0xF6);
        Soft_I2C_Write(&iic, 0x50);
    }
    Soft_I2C_Write(&iic, 0xEA);
    Soft_I2C_Write(&iic, cmd);
    /* The low 16 bits of the parameter are sent, high byte first: 0x1234 goes out as 0x12, 0x34. */
    Soft_I2C_Write(&iic, (uint8_t)(parameter >> 8));
    Soft_I2C_Write(&iic, (uint8_t)parameter);
    Soft_I2C_Stop(&iic);
    /* The port is released before the wait, so other tasks can use it meanwhile. The listed
       commands wait 25, the remaining ones above 32 wait 200, and those below 31 do not wait. */
    port_give(which);
    if (cmd == 31 || cmd == 32 || (cmd >= 34 && cmd <= 37) || (cmd >= 44 && cmd <= 55))
        Delay1ms(25);
    else if (cmd > 32)
        Delay1ms(200);
    return 1;
}

uint32_t SetSmartEyeMode(uint8_t which, uint8_t cmd, uint32_t color)
{
    Soft_I2C_Typedef iic;
    if (!port_ok(which) || !port_take(which))
        return 999;
    port_bus(which, &iic);
    Soft_I2C_Start(&iic);
    Soft_I2C_Write(&iic, 0x32);
    Soft_I2C_Write(&iic, 0xAA);
    Soft_I2C_Write(&iic, 0xD2);
    Soft_I2C_Write(&iic, cmd);
    /* The colour goes out as three bytes, highest first, and bits 24 to 31 are dropped. 0xFF8000
       is sent as 0xFF, 0x80, 0x00. */
    Soft_I2C_Write(&iic, (uint8_t)(color >> 16));
    Soft_I2C_Write(&iic, (uint8_t)(color >> 8));
    Soft_I2C_Write(&iic, (uint8_t)color);
    Soft_I2C_Stop(&iic);
    port_give(which);
    return 1;
}
