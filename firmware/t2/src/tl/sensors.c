/* Port sensors and the controller's own inputs. */
uint8_t Flag_ADS[9];
/* Bit which - 1 is set by SetLightSensorILamp for either state, and from then on the light
   readings leave that port's lamp alone. */
uint16_t _Adc_indicatorlamp;
uint8_t _Adc_initdelay;
uint8_t TTSC_Flag;
/* The line in use by the wire functions below; GetDTHSensor sets both before the first transfer. */
GPIO_TypeDef *WIRE_PORT;
uint16_t WIRE_BIT;

static GPIO_TypeDef *line_port(uint8_t which, int k)
{
    return portarray[DxuPORT[which][k]];
}
static uint8_t line_pin(uint8_t which, int k)
{
    return DxuPIN[which][k];
}
static void line_write(uint8_t which, int k, int high)
{
    HAL_GPIO_WritePin(line_port(which, k), T2_PIN(line_pin(which, k)), high ? GPIO_PIN_SET : GPIO_PIN_RESET);
}
static int line_read(uint8_t which, int k)
{
    return HAL_GPIO_ReadPin(line_port(which, k), T2_PIN(line_pin(which, k))) == GPIO_PIN_SET;
}
static void line_mode(uint8_t which, int k, uint32_t mode)
{
    GPIO_Setting(line_port(which, k), line_pin(which, k), mode);
}
static int port_ok(uint8_t which)
{
    return which >= 1 && which <= 8;
}

/* Port lock with the shared wait: 1 when the caller may use the port. */
static int port_take(uint8_t which)
{
    /* A result of 2 means the port is busy; other results count as taken. A busy port is tried
       again until MutexTakeWaitTime has passed, and a caller given 0 must not call port_give. */
    if (DxuPortMutexTake(which, 1) != 2)
        return 1;
    uint32_t deadline = GetSystemTime() + MutexTakeWaitTime;
    while (DxuPortMutexTake(which, 1) == 2) {
        if (GetSystemTime() > deadline)
            return 0;
        T2_IDLE();
    }
    return 1;
}
static void port_give(uint8_t which)
{
    DxuPortMutexGive(which, 1);
}

void SetLightSensorLed(uint8_t which, int state)
{
    if (!port_ok(which))
        return;
    line_mode(which, 0, GPIO_MODE_OUTPUT_PP);
    line_write(which, 0, state == 1);
    /* Both values are non-zero, which keeps light_prepare from switching on an LED that was set by
       hand to off. */
    Flag_ADS[which] = state == 1 ? 0x81 : 1;
}

void SetLightSensorILamp(uint8_t which, int state)
{
    if (!port_ok(which))
        return;
    line_mode(which, 1, GPIO_MODE_OUTPUT_PP);
    line_write(which, 1, state == 1);
    _Adc_indicatorlamp |= (uint16_t)(1u << (which - 1));
}

void SetLightSensorThreshold(uint8_t which, int Threshold)
{
    /* Thresholds are numbered from 0 and ports from 1, hence the - 1; GetAdcResult takes the port
       number unchanged. */
    if (port_ok(which))
        WriteAdcThreshold((uint8_t)(which - 1), (uint16_t)Threshold, 1);
}
uint16_t GetLightSensorThreshold(uint8_t which)
{
    return port_ok(which) ? ReadAdcThreshold((uint8_t)(which - 1)) : 0;
}

/* Shared preparation of the light readings; 0 on a port time-out. */
static int light_prepare(uint8_t which, uint32_t settle_ms)
{
    line_mode(which, 0, GPIO_MODE_OUTPUT_PP);
    line_mode(which, 1, GPIO_MODE_OUTPUT_PP);
    line_mode(which, 2, GPIO_MODE_ANALOG);
    /* Runs on a port's first reading, unless the LED was set by hand: switches the LED on and lets
       the sensor settle. */
    if (Flag_ADS[which] == 0) {
        /* On a time-out Flag_ADS stays 0, so the next reading tries the preparation again. */
        if (!port_take(which))
            return 0;
        line_write(which, 0, 1);
        Flag_ADS[which] = 0x81;
        Delay1ms((float)settle_ms);
        port_give(which);
    }
    /* A one-time delay, shared by all ports, before the first conversion. */
    if (!_Adc_initdelay) {
        _Adc_initdelay = 1;
        Delay1ms(1);
    }
    return 1;
}

uint16_t GetLightSensor(uint8_t which)
{
    if (!port_ok(which) || !light_prepare(which, 10))
        return 4095;
    uint16_t v = GetAdcResult(which);
    if (!(_Adc_indicatorlamp & (1u << (which - 1))))
        GPIO_AdcLed2State(which, line_port(which, 1), line_pin(which, 1), v, 1);
    return v;
}

uint16_t GetLightSensorData(uint8_t which)
{
    if (!port_ok(which) || !light_prepare(which, 5))
        return 4095;
    uint16_t v = GetAdcResult(which);
    /* 1 when the reading is under the port's threshold, else 0. The same value drives the lamp, so
       it is lit below the threshold. */
    uint16_t below = v < ReadAdcThreshold((uint8_t)(which - 1));
    if (!(_Adc_indicatorlamp & (1u << (which - 1))))
        line_write(which, 1, below);
    return below;
}

uint16_t GetAntiLight(uint8_t which)
{
    /* Measures with the LED off and then on, and returns the difference, which takes out the
       surrounding light: 300 and 900 give 600. A result that would be negative is returned as 0. */
    if (!port_ok(which) || !port_take(which))
        return 4095;
    line_mode(which, 0, GPIO_MODE_OUTPUT_PP);
    line_mode(which, 2, GPIO_MODE_ANALOG);
    line_write(which, 0, 0);
    Delay1ms(5);
    uint16_t a = GetAdcResult(which);
    line_write(which, 0, 1);
    Delay1ms(5);
    uint16_t b = GetAdcResult(which);
    port_give(which);
    return b > a ? (uint16_t)(b - a) : 0;
}

void SetWaitforDark(uint8_t which, uint16_t value)
{
    if (!port_ok(which) || !light_prepare(which, 5))
        return;
    /* A reading equal to value ends the wait here, as it does in SetWaitforLight. */
    while (GetAdcResult(which) > value)
        T2_IDLE();
}

uint16_t SetWaitforLight(uint8_t which, uint16_t value)
{
    if (!port_ok(which) || !light_prepare(which, 5))
        return 4095;
    uint16_t v;
    while ((v = GetAdcResult(which)) < value)
        T2_IDLE();
    return v;
}

uint16_t GetTouch(uint8_t which)
{
    if (!port_ok(which))
        return 0;
    line_mode(which, 0, GPIO_MODE_INPUT);
    /* The line reads low when touched, so low is reported as 1. */
    return !line_read(which, 0);
}

void Set3CLed(uint8_t which, uint16_t Color)
{
    uint8_t rgb;
    /* Colours come either as a number from 1 to 7 or as a 16-bit 5-6-5 value. In rgb, bit 4 is
       red, 2 green and 1 blue, so yellow, 0xFFE0, becomes 6. */
    switch (Color) {
    case 1:
    case 0xF800: rgb = 4; break;
    case 2:
    case 0x07E0: rgb = 2; break;
    case 3:
    case 0x001F: rgb = 1; break;
    case 4:
    case 0xFFE0: rgb = 6; break;
    case 5:
    case 0xF81F: rgb = 5; break;
    case 6:
    case 0x7FFF: rgb = 3; break;
    case 7:
    case 0xFFFF: rgb = 7; break;
    default: rgb = 0; break; /* unlisted colours switch the LED off */
    }
    if (!port_ok(which) || !port_take(which))
        return;
    for (int k = 0; k < 3; ++k)
        line_mode(which, k, GPIO_MODE_OUTPUT_PP);
    line_write(which, 0, rgb & 4);
    line_write(which, 1, rgb & 2);
    line_write(which, 2, rgb & 1);
    port_give(which);
}

void DTHS_Delayus(uint32_t n)
{
    /* n is a spin count and not a time: DTHS_Delay40us passes 410. */
    T2_SPIN(n);
}
void DTHS_Delayms(uint32_t n)
{
    T2_SPIN(n * 4500u);
}
void DTHS_Delay28us(void)
{
    DTHS_Delayus(300);
}
void DTHS_Delay40us(void)
{
    DTHS_Delayus(410);
}
void DTHS_Delay18ms(void)
{
    DTHS_Delayms(25);
}
void DTHS_Delay700ms(void)
{
    DTHS_Delayms(850);
}

static int wire_read(void)
{
    return HAL_GPIO_ReadPin(WIRE_PORT, WIRE_BIT) == GPIO_PIN_SET;
}
static void wire_mode(uint32_t mode)
{
    /* WIRE_BIT is a pin mask while GPIO_Setting takes a pin number, so the number is found by
       comparing masks. */
    for (uint8_t p = 0; p < 16; ++p)
        if (WIRE_BIT == T2_PIN(p))
            GPIO_Setting(WIRE_PORT, p, mode);
}
/* Level waits with a loop bound, so a stuck line cannot hang the task. */
static void wire_wait_while(int level)
{
    for (uint32_t n = 0; wire_read() == level && n < 20000; ++n)
        T2_SPIN(1);
}

uint8_t DTHS_GetOneByte(void)
{
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        wire_wait_while(0);
        DTHS_Delay40us();
        /* A bit is told by the length of its high pulse. After the delay a short pulse, a 0, has
           ended, while a long one, a 1, is still high. The highest bit comes first. */
        v = (uint8_t)(v << 1 | (wire_read() ? 1 : 0));
        wire_wait_while(1);
    }
    return v;
}

uint8_t GetDHT11Data(uint8_t mode, unsigned int *pdat)
{
    uint8_t b[5];
    /* Start signal: the line is held low for the long delay, then raised and released so that the
       sensor can answer. */
    wire_mode(GPIO_MODE_OUTPUT_PP);
    HAL_GPIO_WritePin(WIRE_PORT, WIRE_BIT, GPIO_PIN_RESET);
    DTHS_Delay18ms();
    HAL_GPIO_WritePin(WIRE_PORT, WIRE_BIT, GPIO_PIN_SET);
    DTHS_Delay40us();
    wire_mode(GPIO_MODE_INPUT);
    /* A sensor that answers has pulled the line low by now; a high line means no answer and gives
       888. */
    if (wire_read()) {
        *pdat = 888;
        return 0;
    }
    /* Passes over the low and high halves of the sensor's answer, which come before the first data
       bit. */
    wire_wait_while(0);
    wire_wait_while(1);
    for (int i = 0; i < 5; ++i)
        b[i] = DTHS_GetOneByte();
    wire_mode(GPIO_MODE_OUTPUT_PP);
    HAL_GPIO_WritePin(WIRE_PORT, WIRE_BIT, GPIO_PIN_SET);
    /* The fifth byte is the sum of the first four, cut to 8 bits: 45, 0, 23, 0 needs 68. A
       non-zero mode returns byte 0, the humidity; 0 returns byte 2, the temperature. A wrong sum
       gives 999. */
    if ((uint8_t)(b[0] + b[1] + b[2] + b[3]) == b[4]) {
        *pdat = mode ? b[0] : b[2];
        return 1;
    }
    *pdat = 999;
    return 0;
}

uint16_t GetDTHSensor(uint8_t which, int mode)
{
    unsigned int v = 888;
    if (!port_ok(which) || !port_take(which))
        return 999;
    WIRE_PORT = line_port(which, 1);
    WIRE_BIT = T2_PIN(line_pin(which, 1));
    /* Up to 21 attempts, stopping at the first good one. If none succeeds, v holds the code of the
       last failure, 888 or 999. */
    for (int i = 0; i < 21; ++i)
        if (GetDHT11Data((uint8_t)(mode != 0), &v))
            break;
    port_give(which);
    return (uint16_t)v;
}

uint8_t GetLeftButton(void)
{
    GPIO_Setting(GPIOC, 15, GPIO_MODE_INPUT);
    /* The button pulls the pin low, so 1 means pressed. */
    return HAL_GPIO_ReadPin(GPIOC, GPIO_PIN_15) == GPIO_PIN_RESET;
}
uint8_t GetRightButton(void)
{
    GPIO_Setting(GPIOC, 14, GPIO_MODE_INPUT);
    return HAL_GPIO_ReadPin(GPIOC, GPIO_PIN_14) == GPIO_PIN_RESET;
}
uint16_t GetTouchScreen(void)
{
    return ReadTouchState();
}
void SetTouchToScreenCoordinate(void)
{
    TTSC_Flag = 1;
}

static uint16_t mirror(uint16_t v, uint16_t max)
{
    if (!TTSC_Flag)
        return v;
    if (v > max)
        v = max;
    /* With max 240, 1 becomes 240 and 240 becomes 1; 0 stays 0 and is not mirrored to 241. */
    return v == 0 ? 0 : (uint16_t)(max + 1 - v);
}
uint16_t GetTouchScreenX(void)
{
    return mirror(ReadTouchXFilter(), 240);
}
uint16_t GetTouchScreenY(void)
{
    return mirror(ReadTouchYFilter(), 320);
}
uint16_t GetInMic(void)
{
    return ReadInMicVaule();
}
uint16_t GetInVotage(void)
{
    /* Integer steps, with the division by 100 last: a raw value of 1000 gives 7400, then 7500, and
       returns 75. */
    return (uint16_t)(((uint32_t)ReadInVoltageVaule() * 74 / 10 + 100) / 100);
}
void SetInBeep(uint8_t state)
{
    Beep(state);
}

uint16_t GetData(int dataadr)
{
    /* Addresses run from 1 to 156; others return 888 without a read, and SetData ignores them. */
    return dataadr >= 1 && dataadr <= 156 ? ReadEEP((uint16_t)dataadr) : 888;
}
void SetData(int dataadr, int datacode)
{
    if (dataadr < 1 || dataadr > 156)
        return;
    if (datacode > 4095)
        datacode = 4095;
    WriteEEP((uint16_t)dataadr, (uint16_t)datacode);
}
