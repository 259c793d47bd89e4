/* Speed regulation of the motors and the pair hold. */
int Velocity_Motor[4] = {360, 360, 360, 360};
double Velocity_KP[4] = {1.5, 1.5, 1.5, 1.5};
double Velocity_KI[4] = {1.0, 1.0, 1.0, 1.0};
double Velocity_KD[4] = {0.001, 0.001, 0.001, 0.001};
volatile int32_t Motor_Speed[4], Motor_VEncoder[4], Motor_lastC[4], Motor_Last_Speed[4];
volatile double Bias[4], Last_bias[4], Previous_bias[4], Pwm[4];
volatile uint8_t Motor_State[4];
volatile uint32_t PID_Time_Cnt;
TIM_HandleTypeDef PidTim12;
uint8_t Flag_PIDTime;
uint8_t g_PidMotorServoMode;
volatile uint8_t g_PidMotorCurState12, g_PidMotorCurState34;
volatile int16_t g_PidSpeed12, g_PidSpeed12R, g_PidSpeed34, g_PidSpeed34R;
volatile uint8_t g_PidDir12 = 255, g_PidDir12R = 255, g_PidDir34 = 255, g_PidDir34R = 255;
volatile int16_t g_HoldPidSpeedLast12, g_HoldPidSpeedLast12R, g_HoldPidSpeedLast34, g_HoldPidSpeedLast34R;
volatile uint8_t g_HoldPidDirLast12, g_HoldPidDirLast12R, g_HoldPidDirLast34, g_HoldPidDirLast34R;
volatile uint8_t PidHoldState12, PidHoldState34;
volatile int16_t g_PidSpeedLast12, g_PidSpeedLast12R, g_PidSpeedLast34, g_PidSpeedLast34R;
volatile uint8_t g_PidDirLast12 = 1, g_PidDirLast12R = 1, g_PidDirLast34 = 1, g_PidDirLast34R = 1;

static double type_scale(int i)
{
    return Velocity_Motor[i] == 780 ? 0.46 : (Velocity_Motor[i] == 2048 ? 0.176 : 1.0);
}

uint8_t MotorPIDTime_Init(void)
{
    if (Flag_PIDTime)
        return 0;
    Flag_PIDTime = 1;
    __HAL_RCC_TIM12_CLK_ENABLE();
    SysPIDISRFunInit();
    PidTim12.Instance = TIM12;
    PidTim12.Init.Prescaler = 419;
    PidTim12.Init.CounterMode = TIM_COUNTERMODE_UP;
    PidTim12.Init.Period = 199;
    PidTim12.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    PidTim12.Init.RepetitionCounter = 0;
    PidTim12.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_DISABLE;
    HAL_TIM_Base_Init(&PidTim12);
    HAL_NVIC_SetPriority(TIM8_BRK_TIM12_IRQn, 1, 3);
    HAL_NVIC_EnableIRQ(TIM8_BRK_TIM12_IRQn);
    return (uint8_t)HAL_TIM_Base_Start_IT(&PidTim12);
}

static volatile uint8_t *mode_of(int i)
{
    static volatile uint8_t *const m[4] = {&g_MotorMode1, &g_MotorMode2, &g_MotorMode3, &g_MotorMode4};
    return m[i];
}

void PID_ISR(void)
{
    if (!__HAL_TIM_GET_FLAG(&PidTim12, TIM_FLAG_UPDATE))
        return;
    if (++PID_Time_Cnt > 50) {
        PID_Time_Cnt = 0;
        for (int i = 0; i < 4; ++i) {
            if (*mode_of(i) != PIDMode)
                continue;
            double x = ReadMotorCnt((uint8_t)(i + 1)) * type_scale(i);
            Motor_VEncoder[i] = (int32_t)(x - Motor_lastC[i]);
            Motor_lastC[i] = (int32_t)x;
        }
        for (int i = 0; i < 4; ++i) {
            if (*mode_of(i) != PIDMode)
                continue;
            Set_Motor_Speed(i + 1, Incremental_PI_Motor((uint8_t)(i + 1), Motor_VEncoder[i], Motor_Speed[i]));
        }
    }
    __HAL_TIM_CLEAR_FLAG(&PidTim12, TIM_FLAG_UPDATE);
}

int Incremental_PI_Motor(uint8_t which, double Encoder, double Target)
{
    if (which < 1 || which > 4)
        return 0;
    int i = which - 1;
    Bias[i] = Target - Encoder;
    Pwm[i] += Velocity_KP[i] * (Bias[i] - Last_bias[i]) + Velocity_KI[i] * Bias[i]
              + Velocity_KD[i] * (Bias[i] - 2 * Last_bias[i] + Previous_bias[i]);
    Previous_bias[i] = Last_bias[i];
    Last_bias[i] = Bias[i];
    if (Pwm[i] > 100)
        Pwm[i] = 100;
    if (Pwm[i] < -100)
        Pwm[i] = -100;
    return (int)Pwm[i];
}

void Set_Motor_Const_Speed(uint8_t which, int speed)
{
    if (speed > 100)
        speed = 100;
    if (speed < -100)
        speed = -100;
    Motor_Init();
    MotorCodingInit();
    MotorPIDTime_Init();
    SetMotorPIDMode(which);
    Set_Motor_Pid_Speed(which, speed);
}

void Set_Motor_Pid_Speed(uint8_t which, int speed)
{
    if (which < 1 || which > 4)
        return;
    int i = which - 1;
    if (speed == 0) {
        Set_Motor_Pid_Init_Sarameter(which);
        Motor_Last_Speed[i] = 0;
        SetMotorNormalMode(which);
        Set_Motor_Speed(which, 0);
    }
    Motor_Speed[i] = Velocity_Motor[i] == 780 ? (int32_t)(speed * 0.5 * 1.6) : (int32_t)(speed * 0.5);
}

void Set_Motor_Pid_Sarameter(uint8_t which, int code, double P, double I, double D)
{
    if (which < 1 || which > 4)
        return;
    int i = which - 1;
    Velocity_Motor[i] = code;
    Velocity_KP[i] = P;
    Velocity_KI[i] = I;
    Velocity_KD[i] = D;
}

void Set_Motor_Pid_Init_Sarameter(uint8_t which)
{
    if (which < 1 || which > 4)
        return;
    int i = which - 1;
    Bias[i] = Last_bias[i] = Previous_bias[i] = Pwm[i] = 0;
    Motor_lastC[i] = (int32_t)(ReadMotorCnt(which) * type_scale(i));
    Motor_VEncoder[i] = 0;
}

void Set_Motor_Pid_State(uint8_t which, uint8_t state)
{
    if (which < 1 || which > 4)
        return;
    if (Motor_State[which - 1] == 0 || state == 0)
        Set_Motor_Pid_Init_Sarameter(which);
    Motor_State[which - 1] = state;
}

int32_t Get_pid_motor_speed(uint8_t which)
{
    if (which < 1 || which > 4)
        return 0;
    int32_t v = Motor_VEncoder[which - 1];
    return Velocity_Motor[which - 1] == 780 ? (int32_t)(2 * v / 1.6) : 2 * v;
}

void SetMotorNormalMode(uint8_t MotorX)
{
    if (MotorX < 1 || MotorX > 4)
        return;
    ResetMotorCodePidState(MotorX);
    Set_Motor_Pid_State(MotorX, 0);
    MotorServoCodeinit[MotorX - 1] = 0;
    *mode_of(MotorX - 1) = NormalMode;
}

void SetMotorPIDMode(uint8_t MotorX)
{
    if (MotorX < 1 || MotorX > 4)
        return;
    ResetMotorCodePidState(MotorX);
    Set_Motor_Pid_State(MotorX, 1);
    *mode_of(MotorX - 1) = PIDMode;
}

void ResetMotorCodePidState(uint8_t MotorX)
{
    MotorPidCtrlStop(MotorX);
    if (MotorX < 1 || MotorX > 4)
        return;
    int first = MotorX <= 2 ? 0 : 2;
    if (*mode_of(first) == PIDServoMode || *mode_of(first + 1) == PIDServoMode)
        SetMotorCodePidHold((uint8_t)(first + 1), 2);
}

void ClearMotorCodePidBuffer(uint8_t MotorX)
{
    if (MotorX < 1 || MotorX > 4)
        return;
    if (MotorX <= 2) {
        g_MotorDir1 = MotorCodeDir[0];
        g_MotorDir2 = MotorCodeDir[1];
        g_MotorMode1 = g_MotorMode2 = 0;
        T_MC1 = T_MC2 = g_TargetPulse1 = g_TargetPulse2 = 0;
        PidHoldState12 = 0;
        g_PidSpeed12 = g_PidSpeed12R = g_HoldPidSpeedLast12 = g_HoldPidSpeedLast12R = 0;
        g_PidSpeedLast12 = g_PidSpeedLast12R = 0;
        g_PidDir12 = g_PidDir12R = g_HoldPidDirLast12 = g_HoldPidDirLast12R = 1;
        g_PidDirLast12 = g_PidDirLast12R = 1;
        g_PidMotorCurState12 = 0;
    } else {
        g_MotorDir3 = MotorCodeDir[2];
        g_MotorDir4 = MotorCodeDir[3];
        g_MotorMode3 = g_MotorMode4 = 0;
        T_MC3 = T_MC4 = g_TargetPulse3 = g_TargetPulse4 = 0;
        PidHoldState34 = 0;
        g_PidSpeed34 = g_PidSpeed34R = g_HoldPidSpeedLast34 = g_HoldPidSpeedLast34R = 0;
        g_PidSpeedLast34 = g_PidSpeedLast34R = 0;
        g_PidDir34 = g_PidDir34R = g_HoldPidDirLast34 = g_HoldPidDirLast34R = 1;
        g_PidDirLast34 = g_PidDirLast34R = 1;
        g_PidMotorCurState34 = 0;
    }
}

uint16_t SetMotorCodePidHold(uint8_t MotorX, uint8_t state)
{
    if (MotorX < 1 || MotorX > 4)
        return 0;
    int p12 = MotorX <= 2;
    volatile uint8_t *cur = p12 ? &g_PidMotorCurState12 : &g_PidMotorCurState34;
    volatile uint8_t *hold = p12 ? &PidHoldState12 : &PidHoldState34;
    volatile int16_t *sp = p12 ? &g_PidSpeed12 : &g_PidSpeed34, *spr = p12 ? &g_PidSpeed12R : &g_PidSpeed34R;
    volatile uint8_t *dr = p12 ? &g_PidDir12 : &g_PidDir34, *drr = p12 ? &g_PidDir12R : &g_PidDir34R;
    volatile int16_t *hs = p12 ? &g_HoldPidSpeedLast12 : &g_HoldPidSpeedLast34;
    volatile int16_t *hsr = p12 ? &g_HoldPidSpeedLast12R : &g_HoldPidSpeedLast34R;
    volatile uint8_t *hd = p12 ? &g_HoldPidDirLast12 : &g_HoldPidDirLast34;
    volatile uint8_t *hdr = p12 ? &g_HoldPidDirLast12R : &g_HoldPidDirLast34R;
    uint8_t first = p12 ? 1 : 3, second = (uint8_t)(first + 1);
    int16_t s1 = 0, s2 = 0;
    uint8_t d1 = 1, d2 = 1;
    if (state == 1) {
        if (*cur == 0)
            return 0;
        *hold = 2;
        *sp = *hs;
        *spr = *hsr;
        *dr = *hd;
        *drr = *hdr;
        s1 = *sp;
        s2 = *spr;
        d1 = *dr;
        d2 = *drr;
        *mode_of(first - 1) = PIDServoMode;
        *mode_of(second - 1) = PIDServoMode;
        if (Flag_PIDTime)
            HAL_TIM_Base_Start_IT(&PidTim12);
    } else if (state == 2) {
        ClearMotorCodePidBuffer(MotorX);
    } else if (*cur != 0) {
        if (*hold != 1) {
            *hs = *sp;
            *hsr = *spr;
            *hd = *dr;
            *hdr = *drr;
            *mode_of(first - 1) = 0;
            *mode_of(second - 1) = 0;
        }
        *hold = 1;
    }
    SetMotorX(first, (int8_t)d1, (int8_t)s1);
    SetMotorX(second, (int8_t)d2, (int8_t)s2);
    return *cur;
}

void SetMotorAngleType(uint8_t MotorX, uint8_t mode)
{
    (void)MotorX;
    g_PidMotorServoMode = mode;
}
