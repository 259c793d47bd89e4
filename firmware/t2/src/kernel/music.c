/* Beeper tone generator, song player and tone queue. */
MUSIC_typedef MusicData[1024];
/* In mode 0 MusicData is a plain list of LastMusicPos notes. In mode 1 the same array is a ring,
   read at CurMusicPos and written at AddMusicPos. */
volatile uint16_t MusicBufferSize = 200, LastMusicPos, CurMusicPos, MusicRepeat;
volatile uint8_t MusicRepeatflag;
volatile uint16_t AddMusicPos, LastAddMusicPos;
/* MusicEndState is 1 while something is playing and 0 once it has ended. */
volatile uint8_t g_MusicPlayMode, MusicEndState;
volatile uint16_t g_lastfreq;
TIM_HandleTypeDef tim2, tim7;
uint8_t Beep_Init_flag, InMusicDelayTimInitFlag, InSound_InitFlag, SetMusicTimArrFlag;

static void beep_pwm(uint32_t psc, uint32_t arr, uint32_t pulse)
{
    TIM_OC_InitTypeDef oc;
    tim2.Instance = TIM2;
    tim2.Init.Prescaler = psc;
    tim2.Init.Period = arr;
    tim2.Init.CounterMode = TIM_COUNTERMODE_UP;
    tim2.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    HAL_TIM_PWM_Init(&tim2);
    memset(&oc, 0, sizeof oc);
    oc.OCMode = TIM_OCMODE_PWM1;
    oc.Pulse = pulse;
    oc.OCPolarity = TIM_OCPOLARITY_HIGH;
    HAL_TIM_PWM_ConfigChannel(&tim2, &oc, TIM_CHANNEL_2);
    HAL_TIM_PWM_Start(&tim2, TIM_CHANNEL_2);
}

void BeepInit(void)
{
    GPIO_InitTypeDef g;
    if (Beep_Init_flag)
        return;
    Beep_Init_flag = 1;
    __HAL_RCC_TIM2_FORCE_RESET();
    __HAL_RCC_TIM2_RELEASE_RESET();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    __HAL_RCC_TIM2_CLK_ENABLE();
    g.Pin = GPIO_PIN_3;
    g.Mode = GPIO_MODE_AF_PP;
    g.Pull = GPIO_NOPULL;
    g.Speed = GPIO_SPEED_FREQ_HIGH;
    g.Alternate = GPIO_AF1_TIM2;
    HAL_GPIO_Init(GPIOB, &g);
    /* A pulse of 0 keeps the output silent until a tone is set. */
    beep_pwm(1399, 21, 0);
}

void SetMusicPWMFreq(uint16_t freq)
{
    /* Repeating the current frequency leaves the timer alone. As g_lastfreq starts at 0, asking
       for silence before any tone has played does nothing. */
    if (freq == g_lastfreq)
        return;
    g_lastfreq = freq;
    /* Handled apart because the division below cannot take 0. Silence keeps the period and sets
       the pulse to 0. */
    if (freq == 0) {
        beep_pwm(0, tim2.Init.Period, 0);
        return;
    }
    /* TIM2 counts at 84 MHz with no prescaling. For 440 Hz, arr is 190909, giving a period of
       190908 and a half-duty pulse of 95454. That exceeds 16 bits, so it relies on TIM2 being a
       32-bit timer. */
    uint32_t arr = 84000000u / freq;
    beep_pwm(0, arr - 1, arr / 2);
}

void SetInMusicPWM(uint16_t freq)
{
    SetMusicPWMFreq(freq);
}
void SetInMusicPWMFreq(uint16_t freq)
{
    SetMusicPWMFreq(freq);
}
uint8_t InMusicPWMTimerConfig(void)
{
    BeepInit();
    return 1;
}
void BeepOn(void)
{
    SetMusicPWMFreq(2700);
}
void BeepOff(void)
{
    /* InMusicStop acts only on a running queue (mode 1). In song mode it returns 0 and this call
       just silences the output. */
    InMusicStop();
    SetMusicPWMFreq(0);
}
void Beep(uint8_t state)
{
    BeepInit();
    if (state)
        BeepOn();
    else
        BeepOff();
}

uint8_t InitMusicPlayTIMCtr(uint16_t arr)
{
    tim7.Instance = TIM7;
    /* Dividing 84 MHz by 42000 gives 2000 counts per second, so one millisecond is 2 counts. That
       is why the callers double dt. */
    tim7.Init.Prescaler = 41999;
    tim7.Init.Period = arr ? (uint32_t)arr - 1 : 0;
    tim7.Init.CounterMode = TIM_COUNTERMODE_UP;
    tim7.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    uint8_t st = (uint8_t)HAL_TIM_Base_Init(&tim7);
    /* Initialising the timer forces an update event. Clearing its flag keeps the handler from
       taking that for the end of a note. */
    __HAL_TIM_CLEAR_FLAG(&tim7, TIM_FLAG_UPDATE);
    return st;
}

void InMusicDelayTimInit(void)
{
    if (InMusicDelayTimInitFlag)
        return;
    InMusicDelayTimInitFlag = 1;
    __HAL_RCC_TIM7_CLK_ENABLE();
    SysMusicISRFunInit();
    InitMusicPlayTIMCtr(4201);
    /* A larger number is less urgent, so the encoder interrupt at priority 2 can preempt note
       changes. */
    HAL_NVIC_SetPriority(TIM7_IRQn, 10, 0);
    HAL_NVIC_EnableIRQ(TIM7_IRQn);
    HAL_TIM_Base_Start_IT(&tim7);
}

void SetMusicTimArr(uint16_t dt)
{
    /* The result must fit 16 bits, so dt can be at most 32767. A dt of 125 gives 250 counts on the
       first call and 249 on later ones; the test on counts stops 0 from wrapping. */
    uint16_t counts = (uint16_t)(2 * dt);
    if (SetMusicTimArrFlag && counts)
        --counts;
    SetMusicTimArrFlag = 1;
    InitMusicPlayTIMCtr(counts);
    HAL_TIM_Base_Start_IT(&tim7);
}

void SetMusicTimArrX(uint16_t dt)
{
    InitMusicPlayTIMCtr((uint16_t)(2 * dt));
    HAL_TIM_Base_Start_IT(&tim7);
}

void SetMusicPlayTime(uint16_t dt)
{
    SetMusicTimArr(dt);
    __HAL_TIM_SET_COUNTER(&tim7, 0);
}
void SetInMusicPWMOutputDelay(uint16_t freq, uint16_t dt)
{
    SetInMusicPWMFreq(freq);
    SetMusicTimArr(dt);
}
void Music_TIM_Cmd(uint8_t state)
{
    if (state)
        HAL_TIM_Base_Start_IT(&tim7);
    else
        HAL_TIM_Base_Stop(&tim7);
}

void Music_AddData(uint16_t Mdata, uint16_t delay_time)
{
    if (LastMusicPos < MusicBufferSize) {
        MusicData[LastMusicPos].freq = Mdata;
        MusicData[LastMusicPos].time = delay_time;
        ++LastMusicPos;
    } else {
        LastMusicPos = (uint16_t)(MusicBufferSize ? MusicBufferSize - 1 : 0);
    }
}

void Music_Repeat(uint16_t state)
{
    MusicRepeat = state;
}
void SetMusicBUfferSize(uint16_t size)
{
    /* The limit is the length of MusicData, which Music_AddData and Music_DataClear rely on to
       stay inside the array. */
    MusicBufferSize = size > 1024 ? 1024 : size;
}
void Music_DataClear(void)
{
    memset(MusicData, 0, sizeof(MUSIC_typedef) * MusicBufferSize);
    LastMusicPos = 0;
    CurMusicPos = 0;
}
uint8_t Music_GetEndState(void)
{
    return MusicEndState;
}
uint8_t Music_SetEndState(uint8_t state)
{
    MusicEndState = state;
    return state;
}
void SetMusicPlayMode(uint8_t mode)
{
    g_MusicPlayMode = mode;
}

void InMusic_Play(void)
{
    MusicEndState = 1;
    CurMusicPos = 0;
    g_MusicPlayMode = 0;
    SetMusicPWMFreq(0);
    BeepInit();
    InMusicDelayTimInit();
    SetMusicTimArrX(0); /* first update at the next count */
}

/* Plays the list in the calling task and returns when it is done, without using TIM7. A
   MusicRepeat of 1 gives two passes. */
void InMusicPlayX(void)
{
    uint16_t rep = MusicRepeat;
    for (;;) {
        for (uint16_t i = 0; i < LastMusicPos; ++i) {
            SetMusicPWMFreq(MusicData[i].freq);
            Delay1ms(MusicData[i].time);
        }
        if (rep == 0)
            break;
        --rep;
    }
    MusicRepeat = 0;
    SetMusicPWMFreq(0);
    MusicEndState = 0;
}

void SetAddMusicPlay(uint16_t freq, uint16_t time)
{
    g_MusicPlayMode = 1;
    BeepInit();
    InMusicDelayTimInit();
    MusicData[AddMusicPos].freq = freq;
    MusicData[AddMusicPos].time = time;
    /* Indices run from 0 to 200 and then wrap to 0, as they do in InMusicDelay_ISR; both must use
       the same limit. */
    AddMusicPos = (uint16_t)(AddMusicPos >= 200 ? 0 : AddMusicPos + 1);
    LastAddMusicPos = AddMusicPos;
    /* When idle, the note starts at once and CurMusicPos moves past it. From position 0, both
       indices become 1; a second note moves AddMusicPos to 2, and the handler plays entry 1 when
       the first note ends. */
    if (!MusicEndState) {
        MusicEndState = 1;
        SetMusicPWMFreq(MusicData[CurMusicPos].freq);
        SetMusicTimArrX(MusicData[CurMusicPos].time);
        CurMusicPos = AddMusicPos;
        LastMusicPos = AddMusicPos;
    }
}

uint8_t InMusicStop(void)
{
    if (g_MusicPlayMode != 1 || !MusicEndState)
        return 0;
    LastMusicPos = CurMusicPos;
    AddMusicPos = 0;
    CurMusicPos = 0;
    MusicEndState = 0;
    SetMusicPWMFreq(0);
    HAL_TIM_Base_Stop(&tim7);
    return 1;
}

uint8_t InSound_Init(uint8_t mode)
{
    if (InSound_InitFlag)
        return 0;
    InSound_InitFlag = 1;
    MusicEndState = 1;
    g_MusicPlayMode = mode;
    BeepInit();
    InMusicDelayTimInit();
    SetMusicPWMFreq(0);
    /* This first SetMusicTimArr call also sets SetMusicTimArrFlag, so later notes timed through it
       run one count shorter. */
    SetMusicPlayTime(0);
    return 0;
}

void Beep_Play_Music(uint8_t music_num)
{
    static const uint16_t j3[8] = {TONE_CH1, TONE_CH2, TONE_CH3, TONE_CH4, TONE_CH5, TONE_CH6, TONE_CH7, TONE_DH7};
    static const uint16_t j4[4] = {TONE_HH3, TONE_GH3, TONE_HH3, TONE_GH3};
    static const uint16_t j5[4] = {TONE_D5, TONE_D4, TONE_D3, TONE_D1};
    const uint16_t *t;
    int n;
    switch (music_num) {
    case 3:
        t = j3;
        n = 8;
        break;
    case 4:
        t = j4;
        n = 4;
        break;
    case 5:
        t = j5;
        n = 4;
        break;
    default: return;
    }
    for (int i = 0; i < n; ++i)
        SetAddMusicPlay(t[i], 125);
    /* A closing rest of 125 ms. Case 3 therefore queues nine entries, and an unknown number queues
       nothing. */
    SetAddMusicPlay(0, 125);
}

void InMusicDelay_ISR(void)
{
    if (!__HAL_TIM_GET_FLAG(&tim7, TIM_FLAG_UPDATE))
        return;
    if (g_MusicPlayMode == 0) {
        /* The position counts from 1, so note p is entry p - 1. With three notes, p of 1 to 3
           plays entries 0 to 2, and p = 4 ends the pass. */
        uint16_t p = (uint16_t)(CurMusicPos + 1);
        CurMusicPos = p;
        if (p > LastMusicPos) {
            CurMusicPos = 0;
            /* MusicRepeatflag repeats without using up the counter. Otherwise a MusicRepeat of 2
               gives two further passes before the stop branch runs. */
            if (MusicRepeatflag || MusicRepeat) {
                if (!MusicRepeatflag)
                    --MusicRepeat;
                SetInMusicPWMOutputDelay(MusicData[0].freq, MusicData[0].time);
            } else {
                BeepOff();
                LastMusicPos = 0;
                MusicEndState = 0;
                MusicRepeat = 0;
                HAL_TIM_Base_Stop(&tim7);
            }
        } else {
            SetInMusicPWMOutputDelay(MusicData[p - 1].freq, MusicData[p - 1].time);
        }
    } else if (MusicEndState) {
        /* Equal indices mean the queue is empty, so playback ends and the next SetAddMusicPlay
           starts it again. */
        if (CurMusicPos == AddMusicPos) {
            MusicEndState = 0;
            SetMusicPWMFreq(0);
            HAL_TIM_Base_Stop(&tim7);
        } else {
            SetMusicPWMFreq(MusicData[CurMusicPos].freq);
            SetMusicTimArrX(MusicData[CurMusicPos].time);
            CurMusicPos = (uint16_t)(CurMusicPos >= 200 ? 0 : CurMusicPos + 1);
        }
        LastMusicPos = CurMusicPos;
    }
    __HAL_TIM_CLEAR_FLAG(&tim7, TIM_FLAG_UPDATE);
}
