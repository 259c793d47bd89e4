/* Hobby servo outputs on ports 4-6 with millisecond ramps. */
volatile uint32_t ServoanglecntS[3], Servoangleadd[3] = {49, 49, 49}, Servoanglelast[3], TIMEsers1[3], IRQcntS[3];
volatile uint16_t ComservoangleLast[3];
uint8_t ComServoAngleAdjustFlag[3];
uint8_t ComServoGpioBitList[3] = {0, 0, 1};
volatile uint32_t IRQcnt;
TIM_HandleTypeDef ServoTim3, ServoTim5, ServoTIM;
TIM_OC_InitTypeDef oc_P1init;
uint8_t ComServoT3_flag, ComServoT5_flag, FlagComServoInit;

uint8_t ComServoTIMInit(void)
{
    if (FlagComServoInit)
        return 0;
    FlagComServoInit = 1;
    __HAL_RCC_TIM10_CLK_ENABLE();
    SysComServoISRFunInit();
    ServoTIM.Instance = TIM10;
    ServoTIM.Init.Prescaler = 167;
    ServoTIM.Init.Period = 999;
    ServoTIM.Init.CounterMode = TIM_COUNTERMODE_UP;
    ServoTIM.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    HAL_TIM_Base_Init(&ServoTIM);
    HAL_NVIC_SetPriority(TIM1_UP_TIM10_IRQn, 1, 0);
    HAL_NVIC_EnableIRQ(TIM1_UP_TIM10_IRQn);
    return (uint8_t)HAL_TIM_Base_Start_IT(&ServoTIM);
}

static void servo_pwm_timer(TIM_HandleTypeDef *h, TIM_TypeDef *inst)
{
    h->Instance = inst;
    h->Init.Prescaler = 840;
    h->Init.Period = 1999;
    h->Init.CounterMode = TIM_COUNTERMODE_UP;
    h->Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    HAL_TIM_PWM_Init(h);
}

void ComServoInit(uint8_t ServoNo)
{
    if (ServoNo < 1 || ServoNo > 3)
        return;
    __HAL_RCC_TIM3_CLK_ENABLE();
    __HAL_RCC_TIM5_CLK_ENABLE();
    ComServoTIMInit();
    if (comservoflag[ServoNo - 1] == 1)
        return;
    comservoflag[ServoNo - 1] = 1;
    GPIO_InitTypeDef g;
    g.Pin = T2_PIN(ComServoGpioBitList[ServoNo - 1]);
    g.Mode = GPIO_MODE_AF_PP;
    g.Pull = GPIO_NOPULL;
    g.Speed = GPIO_SPEED_FREQ_LOW;
    g.Alternate = ServoNo == 2 ? GPIO_AF2_TIM3 : GPIO_AF2_TIM5;
    HAL_GPIO_Init(ServoNo == 2 ? GPIOB : GPIOA, &g);
    if (!ComServoT3_flag) {
        ComServoT3_flag = 1;
        servo_pwm_timer(&ServoTim3, TIM3);
    }
    if (!ComServoT5_flag) {
        ComServoT5_flag = 1;
        servo_pwm_timer(&ServoTim5, TIM5);
    }
}

void SetComServoAngleAdjustFlag(uint8_t ServoX, uint8_t flag)
{
    if (ServoX >= 1 && ServoX <= 3)
        ComServoAngleAdjustFlag[ServoX - 1] = flag;
}

uint16_t ComServoAngleAdjust(uint8_t ServoX, uint16_t angle, uint8_t flag)
{
    (void)ServoX;
    if (angle == 0)
        return 0;
    if (flag == 1)
        return (uint16_t)(((int32_t)angle - 50) * 190 / 181 + 50);
    if (flag == 2)
        return (uint16_t)(((int32_t)angle - 50) * 200 / 270 + 50);
    return angle;
}

static void servo_pulse(int i, uint32_t pulse)
{
    static TIM_HandleTypeDef *const tim[3] = {&ServoTim5, &ServoTim3, &ServoTim5};
    static const uint32_t ch[3] = {TIM_CHANNEL_1, TIM_CHANNEL_3, TIM_CHANNEL_2};
    oc_P1init.Pulse = pulse;
    HAL_TIM_PWM_ConfigChannel(tim[i], &oc_P1init, ch[i]);
    HAL_TIM_PWM_Start(tim[i], ch[i]);
}

uint8_t ComServoAngle(uint8_t ServoX, uint16_t angle, uint32_t time)
{
    if (ServoX < 1 || ServoX > 3)
        return 1;
    int i = ServoX - 1;
    oc_P1init.OCMode = TIM_OCMODE_PWM1;
    oc_P1init.OCPolarity = TIM_OCPOLARITY_HIGH;
    oc_P1init.OCFastMode = TIM_OCFAST_DISABLE;
    oc_P1init.OCIdleState = TIM_OCIDLESTATE_SET;
    uint32_t m = ComServoAngleAdjust(ServoX, angle, ComServoAngleAdjustFlag[i]);
    if (angle == ComservoangleLast[i])
        return 0;
    if (ServoX == 3 || angle <= 320)
        ComservoangleLast[i] = angle;
    if (m == 0)
        servo_pulse(i, 0);
    ServoanglecntS[i] = m;
    uint32_t cur = Servoangleadd[i];
    if (cur == m)
        TIMEsers1[i] = 0;
    else if (m < Servoanglelast[i])
        TIMEsers1[i] = cur - m ? time / (uint32_t)(cur - m) : 0;
    else
        TIMEsers1[i] = m - cur ? time / (uint32_t)(m - cur) : 0;
    /* unsigned division: a reversal mid-ramp gives a huge divisor and a jump */
    Servoanglelast[i] = m;
    return 1;
}

void ResetServoAngle(uint8_t ServoX)
{
    if (ServoX < 1 || ServoX > 3)
        return;
    int i = ServoX - 1;
    if (ComServoAngleAdjustFlag[i])
        return;
    IRQcntS[i] = 0;
    TIMEsers1[i] = 0;
    ServoanglecntS[i] = 0;
    Servoanglelast[i] = 0;
    ComservoangleLast[i] = 0;
    Servoangleadd[i] = 49;
    IRQcnt = 0;
}

void ComServo_ISR(void)
{
    if (!__HAL_TIM_GET_FLAG(&ServoTIM, TIM_FLAG_UPDATE))
        return;
    ++IRQcnt;
    for (int i = 0; i < 3; ++i) {
        uint32_t t = ServoanglecntS[i];
        if (!t)
            continue;
        if (TIMEsers1[i] < ++IRQcntS[i] && Servoangleadd[i] != t) {
            Servoangleadd[i] += Servoangleadd[i] < t ? 1 : (uint32_t)-1;
            IRQcntS[i] = 0;
        }
        if (TIMEsers1[i] == 0 || Servoangleadd[i] == 49)
            Servoangleadd[i] = t;
        servo_pulse(i, Servoangleadd[i]);
        if (Servoangleadd[i] == t)
            IRQcntS[i] = 0;
    }
    if (IRQcnt > 20)
        IRQcnt = 0;
    __HAL_TIM_CLEAR_FLAG(&ServoTIM, TIM_FLAG_UPDATE);
}
