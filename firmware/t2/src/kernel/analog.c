/* ADC1 scan of the sensor ports, ADC2 single shots and the touch screen. */
volatile uint16_t ADC1_BufferList[80];
ADC_HandleTypeDef hadc1, hadc2;
ADC_ChannelConfTypeDef sConfig, sConfigAdc2;
uint8_t Adc_Init_flag, TouchADC_Config_Flag;
/* One flag for each of GetAdcResult's channels 4 to 6, cleared when that channel is read. */
volatile uint8_t comservoflag[3];
TouchTypedef g_TS;
uint32_t g_TouchSTimeOverCnt;
uint16_t X_TTH_S = 500, X_TTH_E = 3640, Y_TTH_S = 350, Y_TTH_E = 3530;

/* Sets up ADC1 once to scan eight inputs continuously into ADC1_BufferList. Returns 1 only for the
   call that did the work; later calls return 0 and their sample time is ignored. */
uint8_t ADC_Init(uint8_t SimpleTime, uint8_t channel)
{
    /* The order here is the scan order and thus the buffer order: entry 0 holds ADC channel 7,
       entry 1 channel 14, and so on. Reordering it changes which input a port number reads. */
    static const uint32_t ch[8] = {ADC_CHANNEL_7, ADC_CHANNEL_14, ADC_CHANNEL_4,  ADC_CHANNEL_0,
                                   ADC_CHANNEL_8, ADC_CHANNEL_1,  ADC_CHANNEL_15, ADC_CHANNEL_2};
    (void)channel;
    if (Adc_Init_flag)
        return 0;
    Adc_Init_flag = 1;
    __HAL_RCC_ADC1_CLK_ENABLE();
    os_port_enter_critical();
    hadc1.Instance = ADC1;
    hadc1.Init.ClockPrescaler = ADC_CLOCK_SYNC_PCLK_DIV2;
    hadc1.Init.Resolution = ADC_RESOLUTION_12B;
    hadc1.Init.DataAlign = ADC_DATAALIGN_RIGHT;
    hadc1.Init.ScanConvMode = ENABLE;
    hadc1.Init.ContinuousConvMode = ENABLE;
    hadc1.Init.DiscontinuousConvMode = DISABLE;
    hadc1.Init.NbrOfDiscConversion = 0;
    hadc1.Init.ExternalTrigConv = ADC_SOFTWARE_START;
    hadc1.Init.ExternalTrigConvEdge = ADC_EXTERNALTRIGCONVEDGE_NONE;
    hadc1.Init.NbrOfConversion = 8;
    hadc1.Init.DMAContinuousRequests = ENABLE;
    hadc1.Init.EOCSelection = ADC_EOC_SINGLE_CONV;
    HAL_ADC_Init(&hadc1);
    for (uint32_t r = 0; r < 8; ++r) {
        sConfig.Channel = ch[r];
        sConfig.Rank = r + 1;
        sConfig.SamplingTime = SimpleTime;
        sConfig.Offset = 0;
        HAL_ADC_ConfigChannel(&hadc1, &sConfig);
    }
    /* 80 results are ten rounds of the eight inputs. */
    HAL_ADC_Start_DMA(&hadc1, (uint32_t *)(uintptr_t)ADC1_BufferList, 80);
    os_port_exit_critical();
    return 1;
}

uint8_t ADC_Configuration(uint8_t SimpleTime, uint8_t channel)
{
    if (!ADC_Init(SimpleTime, channel))
        return 0;
    /* Only the first call waits, giving the scan time to fill the buffer before anyone reads it. */
    Delay1ms(4);
    return 1;
}

/* channel is a buffer place counted from 1, not an ADC channel number. 1 to 8 are the ports in the
   first round, and 9 is the first port again from the second round. Values outside 1 to 80 give 0. */
uint16_t GetAdcResult(uint8_t channel)
{
    if (channel >= 4 && channel <= 6)
        comservoflag[channel - 4] = 0;
    ADC_Configuration(5, channel);
    if (channel < 1 || channel > 80)
        return 0;
    return ADC1_BufferList[channel - 1];
}

uint8_t TouchADC_Config(void)
{
    if (TouchADC_Config_Flag)
        return 0;
    TouchADC_Config_Flag = 1;
    __HAL_RCC_ADC2_CLK_ENABLE();
    __HAL_RCC_GPIOC_CLK_ENABLE();
    hadc2.Instance = ADC2;
    hadc2.Init.ClockPrescaler = ADC_CLOCK_SYNC_PCLK_DIV2;
    hadc2.Init.Resolution = ADC_RESOLUTION_12B;
    hadc2.Init.DataAlign = ADC_DATAALIGN_RIGHT;
    hadc2.Init.ScanConvMode = DISABLE;
    hadc2.Init.ContinuousConvMode = DISABLE;
    hadc2.Init.DiscontinuousConvMode = DISABLE;
    hadc2.Init.ExternalTrigConv = ADC_SOFTWARE_START;
    hadc2.Init.ExternalTrigConvEdge = ADC_EXTERNALTRIGCONVEDGE_NONE;
    hadc2.Init.NbrOfConversion = 1;
    hadc2.Init.DMAContinuousRequests = DISABLE;
    hadc2.Init.EOCSelection = ADC_EOC_SINGLE_CONV;
    HAL_ADC_Init(&hadc2);
    return 1;
}

uint32_t TouchADC_ChannelConfig(uint8_t channel)
{
    /* Any other number leaves the previously selected channel in place, and that one is converted. */
    if (channel == 5 || channel == 9 || channel == 10 || channel == 11 || channel == 12)
        sConfigAdc2.Channel = channel;
    sConfigAdc2.Rank = 1;
    sConfigAdc2.SamplingTime = ADC_SAMPLETIME_112CYCLES;
    HAL_ADC_ConfigChannel(&hadc2, &sConfigAdc2);
    HAL_ADC_Start(&hadc2);
    HAL_ADC_PollForConversion(&hadc2, 10);
    uint32_t v = HAL_ADC_GetValue(&hadc2);
    HAL_ADC_Stop(&hadc2);
    return v;
}

/* The critical section spans channel selection, conversion and read, so another task can't switch
   ADC2 to a different input halfway through. */
uint16_t GetAdc2Result(uint8_t channel)
{
    os_port_enter_critical();
    TouchADC_Config();
    uint16_t v = (uint16_t)TouchADC_ChannelConfig(channel);
    os_port_exit_critical();
    return v;
}

/* Averages cnt readings; a cnt of 0 returns 0 and so avoids dividing by zero. Even 255 full-scale
   readings fit easily in the 32-bit sum. */
uint16_t GetTouchAdcResult(uint8_t channel, uint8_t cnt)
{
    uint32_t sum = 0;
    if (!cnt)
        return 0;
    for (uint8_t i = 0; i < cnt; ++i)
        sum += GetAdc2Result(channel);
    return (uint16_t)(sum / cnt);
}

uint16_t ReadInMicVaule(void)
{
    /* The pin is set to analog on each call; port A pin 5 is ADC channel 5, just as port B pin 1
       is channel 9 below. */
    GPIO_Setting(GPIOA, 5, GPIO_MODE_ANALOG);
    return GetTouchAdcResult(5, 10);
}
uint16_t ReadInVoltageVaule(void)
{
    GPIO_Setting(GPIOB, 1, GPIO_MODE_ANALOG);
    return GetTouchAdcResult(9, 10);
}

uint8_t GPIO_AdcLed2State(uint8_t which, GPIO_TypeDef *GPIOx, uint16_t Bitx, uint16_t adc, uint8_t mode)
{
    ReadAllAdcThEEP();
    if (which < 1 || which > 8)
        return 0;
    uint16_t th = _AdcThreshold[which - 1];
    /* Mode 0 lights the output at or above the threshold, any other mode below it. With a
       threshold of 1000, a reading of 1000 gives 1 in mode 0 and 0 otherwise. */
    uint8_t st = (uint8_t)(((adc >= th) && mode == 0) || ((adc < th) && mode != 0));
    HAL_GPIO_WritePin(GPIOx, T2_PIN(Bitx & 15), st ? GPIO_PIN_SET : GPIO_PIN_RESET);
    return st;
}

static void touch_pins(uint8_t out_mask)
{
    /* Bit p of the mask makes port C pin p an output and leaves the rest analog: 0x0C drives pins
       2 and 3 and frees 0 and 1 for measuring. */
    for (uint8_t p = 0; p < 4; ++p)
        GPIO_Setting(GPIOC, p, (out_mask & (1u << p)) ? GPIO_MODE_OUTPUT_PP : GPIO_MODE_ANALOG);
}

uint8_t GetTouchValid(void)
{
    touch_pins(0x0C);
    HAL_GPIO_WritePin(GPIOC, GPIO_PIN_2, GPIO_PIN_SET);
    HAL_GPIO_WritePin(GPIOC, GPIO_PIN_3, GPIO_PIN_RESET);
    uint16_t z1 = GetAdc2Result(10), z2 = GetAdc2Result(11);
    /* The cast makes a negative difference wrap to a large number: 100 - 200 becomes 65436, which
       counts as no touch. */
    return (uint16_t)(z1 - z2) <= 4000;
}

/* Puts a voltage across pins 0 and 2 and reads channel 11, which is pin 1. GetTouchSX drives pins
   3 and 1 and reads pin 2, so the pins must be set up again before each axis. */
uint16_t GetTouchSY(void)
{
    touch_pins(0x05);
    HAL_GPIO_WritePin(GPIOC, GPIO_PIN_0, GPIO_PIN_SET);
    HAL_GPIO_WritePin(GPIOC, GPIO_PIN_2, GPIO_PIN_RESET);
    uint16_t s = 0;
    for (int i = 0; i < 3; ++i)
        s = (uint16_t)(s + GetAdc2Result(11));
    return (uint16_t)(s / 3);
}

uint16_t GetTouchSX(void)
{
    touch_pins(0x0A);
    HAL_GPIO_WritePin(GPIOC, GPIO_PIN_3, GPIO_PIN_SET);
    HAL_GPIO_WritePin(GPIOC, GPIO_PIN_1, GPIO_PIN_RESET);
    uint16_t s = 0;
    for (int i = 0; i < 3; ++i)
        s = (uint16_t)(s + GetAdc2Result(12));
    return (uint16_t)(s / 3);
}

/* Sorts the nine samples and averages the 3rd to 6th, so outliers at the ends have no effect. A
   spread above 50 among those four rejects the set and leaves *out untouched. Middle values 1000,
   1010, 1020 and 1030 give 4060 >> 2 = 1015. */
static int touch_axis(uint16_t *v, uint16_t *out)
{
    for (int i = 0; i < 8; ++i) {
        int m = i;
        for (int j = i + 1; j < 9; ++j)
            if (v[j] < v[m])
                m = j;
        uint16_t t = v[i];
        v[i] = v[m];
        v[m] = t;
    }
    if (v[5] - v[2] > 50)
        return 0;
    *out = (uint16_t)((v[2] + v[3] + v[4] + v[5]) >> 2);
    return 1;
}

uint8_t GetTouchXYFilter(void)
{
    uint16_t xs[9] = {0}, ys[9] = {0}, rx, ry;
    if (!GetTouchValid()) {
        memset(&g_TS, 0, sizeof g_TS);
        return 0;
    }
    for (int i = 0; i < 9; ++i) {
        /* A skipped sample stays 0 and sorts to the front. Two of them fall outside the averaged
           part; more reach into it, where the spread test normally rejects the set. */
        if (!GetTouchValid())
            continue;
        xs[i] = GetTouchSX();
        ys[i] = GetTouchSY();
    }
    if (!touch_axis(xs, &rx) || !touch_axis(ys, &ry)) {
        memset(&g_TS, 0, sizeof g_TS);
        return 0;
    }
    /* Maps raw 500 to 3640 onto 0 to 240, so 2070 gives 1570 * 240 / 3140 = 120. Readings at or
       below the lower bound become 1, which keeps them distinct from the 0 that means no touch. */
    g_TS.x = rx <= X_TTH_S ? 1 : (uint16_t)((uint32_t)(rx - 500) * 240 / (3640 - 500));
    g_TS.y = ry <= Y_TTH_S ? 1 : (uint16_t)((uint32_t)(ry - 350) * 320 / (3530 - 350));
    g_TS.state = 1;
    return 1;
}

static uint16_t touch_measure(int want_x)
{
    GetTouchXYFilter();
    /* For the next 20 ticks of GetSystemTime, the other axis may be taken from this same
       measurement. */
    g_TouchSTimeOverCnt = GetSystemTime() + 20;
    return want_x ? g_TS.x : g_TS.y;
}

/* Lets an X read and a Y read share one measurement. sr is 1 when X was measured and Y is still
   unread, 2 for the reverse. If Y was read first, the stored X is returned and the pair is
   finished; otherwise both axes are measured afresh. */
uint16_t ReadTouchXFilter(void)
{
    if (g_TS.sr && GetSystemTime() > g_TouchSTimeOverCnt)
        g_TS.sr = 0;
    if (g_TS.sr == 2) {
        g_TS.sr = 0;
        return g_TS.x;
    }
    if (g_TS.sr == 0)
        g_TS.sr = 1;
    /* Saved because a failed measurement zeroes the whole of g_TS, sr included, and the other axis
       would then measure again. */
    uint8_t sr = g_TS.sr;
    uint16_t v = touch_measure(1);
    g_TS.sr = sr;
    return v;
}

uint16_t ReadTouchYFilter(void)
{
    if (g_TS.sr && GetSystemTime() > g_TouchSTimeOverCnt)
        g_TS.sr = 0;
    if (g_TS.sr == 1) {
        g_TS.sr = 0;
        return g_TS.y;
    }
    if (g_TS.sr == 0)
        g_TS.sr = 2;
    uint8_t sr = g_TS.sr;
    uint16_t v = touch_measure(0);
    g_TS.sr = sr;
    return v;
}

/* Takes both axes from one new measurement and ignores sr; both come back as 0 when there is no
   valid touch. */
void GetTouchXYValue(uint16_t *X, uint16_t *Y)
{
    GetTouchXYFilter();
    *X = g_TS.x;
    *Y = g_TS.y;
}

uint8_t ReadTouchState(void)
{
    g_TS.state = GetTouchValid();
    /* Ends any half-read pair, so the next X or Y read measures again. */
    g_TS.sr = 0;
    return g_TS.state;
}

uint32_t TldRand(void)
{
    /* Adds the time to two raw sensor readings, so the variation comes from ADC noise and timing,
       and calls close together can give similar values. */
    return GetSystemTime() + GetAdcResult(9) + GetAdcResult(10);
}
