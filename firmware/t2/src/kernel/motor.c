/* Motor PWM drive, encoder counting and position moves. */
volatile uint8_t g_MotorMode1, g_MotorMode2, g_MotorMode3, g_MotorMode4;
volatile uint8_t g_MotorDir1, g_MotorDir2, g_MotorDir3, g_MotorDir4;
/* Second copy of the direction settings, filled together with g_MotorDir1 to g_MotorDir4 by
   ReadEEPMotorDir. */
volatile uint8_t MotorCodeDir[4];
volatile int32_t MotorCodeCnt1, MotorCodeCnt2, MotorCodeCnt3, MotorCodeCnt4;
volatile int32_t g_TargetPulse1, g_TargetPulse2, g_TargetPulse3, g_TargetPulse4;
volatile int32_t T_MC1, T_MC2, T_MC3, T_MC4;
volatile uint8_t MotorServoCodeinit[4];
/* Last command sent to each motor, stored as requested, before any direction swap. SetMotorX_Speed
   uses it to skip repeated writes. */
volatile uint8_t LastSpeed[4], LastDir[4];
uint16_t g_MotorSpeedMax = 100;
volatile uint8_t AdjSpeed = 40;
uint8_t g_MotorPowerFlag, g_M1SpeedPer = 100, g_M2SpeedPer = 100, g_M3SpeedPer = 100, g_M4SpeedPer = 100;
uint8_t move_left_port = 1, move_right_port = 2;

static TIM_HandleTypeDef MotorTim4, MotorTim8;
static uint8_t Motor_Init_flag, MotorCodingInit_flag;

/* These tables let code index the separately named globals by motor number minus 1, so motor 1 is
   entry 0. */
static volatile uint8_t *const motor_mode[4] = {&g_MotorMode1, &g_MotorMode2, &g_MotorMode3, &g_MotorMode4};
static volatile uint8_t *const motor_dir[4] = {&g_MotorDir1, &g_MotorDir2, &g_MotorDir3, &g_MotorDir4};
static volatile int32_t *const motor_cnt[4] = {&MotorCodeCnt1, &MotorCodeCnt2, &MotorCodeCnt3, &MotorCodeCnt4};
static volatile int32_t *const motor_target[4] = {&g_TargetPulse1, &g_TargetPulse2, &g_TargetPulse3, &g_TargetPulse4};
static volatile int32_t *const motor_tmc[4] = {&T_MC1, &T_MC2, &T_MC3, &T_MC4};
static uint8_t *const motor_per[4] = {&g_M1SpeedPer, &g_M2SpeedPer, &g_M3SpeedPer, &g_M4SpeedPer};
static SysHookFun volatile *const motor_hold_hook[4] = {&sys_motor1pid_isr_hook, &sys_motor2pid_isr_hook,
                                                        &sys_motor3pid_isr_hook, &sys_motor4pid_isr_hook};

static void pwm_timer(TIM_HandleTypeDef *h, TIM_TypeDef *inst, uint32_t psc, int complementary)
{
    TIM_OC_InitTypeDef oc;
    static const uint32_t ch[4] = {TIM_CHANNEL_1, TIM_CHANNEL_2, TIM_CHANNEL_3, TIM_CHANNEL_4};
    h->Instance = inst;
    h->Init.Prescaler = psc;
    h->Init.CounterMode = TIM_COUNTERMODE_UP;
    /* The counter runs from 0 to 100, which is 101 steps. A compare value of 100, the default
       g_MotorSpeedMax, is therefore high for 100 of 101 steps. */
    h->Init.Period = 100;
    h->Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
    h->Init.RepetitionCounter = 0;
    h->Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_DISABLE;
    HAL_TIM_PWM_Init(h);
    memset(&oc, 0, sizeof oc);
    oc.OCMode = TIM_OCMODE_PWM1;
    /* Outputs start with a compare value of 0, so starting the channels below does not drive a
       motor. */
    oc.Pulse = 0;
    oc.OCPolarity = TIM_OCPOLARITY_HIGH;
    oc.OCNPolarity = TIM_OCNPOLARITY_HIGH;
    oc.OCFastMode = TIM_OCFAST_DISABLE;
    oc.OCIdleState = TIM_OCIDLESTATE_SET;
    oc.OCNIdleState = complementary ? TIM_OCNIDLESTATE_SET : 0;
    for (int i = 0; i < 4; ++i)
        HAL_TIM_PWM_ConfigChannel(h, &oc, ch[i]);
    for (int i = 0; i < 4; ++i)
        HAL_TIM_PWM_Start(h, ch[i]);
}

uint8_t Motor_Init(void)
{
    if (Motor_Init_flag)
        return 0;
    Motor_Init_flag = 1;
    __HAL_RCC_TIM4_CLK_ENABLE();
    __HAL_RCC_TIM8_CLK_ENABLE();
    /* TIM8's clock is twice that of TIM4, so it needs about double the prescaler. Dividing by 277
       and 139 gives both timers nearly the same PWM frequency. */
    pwm_timer(&MotorTim4, TIM4, 138, 0);
    pwm_timer(&MotorTim8, TIM8, 276, 1);
    ReadEEPMotorDir();
    return 0;
}

uint8_t MotorCodingInit(void)
{
    GPIO_InitTypeDef g;
    if (MotorCodingInit_flag)
        return 0;
    MotorCodingInit_flag = 1;
    /* The hook goes in before the interrupt is enabled, because an edge with an empty slot would
       leave its pending flag set. */
    SysMotorCodeISRFunInit();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    __HAL_RCC_GPIOD_CLK_ENABLE();
    g.Pull = GPIO_NOPULL;
    g.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    g.Alternate = 0;
    g.Mode = GPIO_MODE_INPUT;
    g.Pin = GPIO_PIN_4 | GPIO_PIN_6;
    HAL_GPIO_Init(GPIOB, &g);
    g.Pin = GPIO_PIN_10 | GPIO_PIN_11;
    HAL_GPIO_Init(GPIOD, &g);
    /* Only one line of each encoder raises interrupts, on both edges. The other four pins are
       plain inputs that the handler samples to find the direction. */
    g.Mode = GPIO_MODE_IT_RISING_FALLING;
    g.Pin = GPIO_PIN_5 | GPIO_PIN_7;
    HAL_GPIO_Init(GPIOB, &g);
    g.Pin = GPIO_PIN_8 | GPIO_PIN_9;
    HAL_GPIO_Init(GPIOD, &g);
    HAL_NVIC_SetPriority(EXTI9_5_IRQn, 2, 0);
    HAL_NVIC_EnableIRQ(EXTI9_5_IRQn);
    ReadEEPMotorDir();
    return 0;
}

/* Reads all four values first and then stores them under the scheduler lock, so other tasks see a
   complete set and the lock does not last for the reads. */
void ReadEEPMotorDir(void)
{
    uint8_t d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = (uint8_t)ReadMotorDir((uint8_t)(i + 1));
    os_task_enter_critical();
    for (int i = 0; i < 4; ++i) {
        *motor_dir[i] = d[i];
        MotorCodeDir[i] = d[i];
    }
    os_task_exit_critical();
}

/* Channel A/B compare registers of each motor. */
static void motor_write(uint8_t m, uint32_t a, uint32_t b)
{
    switch (m) {
    case 1:
        TIM4->CCR3 = a;
        TIM4->CCR4 = b;
        break;
    case 2:
        TIM8->CCR2 = a;
        TIM8->CCR1 = b;
        break;
    case 3:
        TIM4->CCR2 = a;
        TIM4->CCR1 = b;
        break;
    case 4:
        TIM8->CCR3 = a;
        TIM8->CCR4 = b;
        break;
    default: break;
    }
}

/* Dir is 2 for one way, 0 for the other and 1 for stop. Motor numbers outside 1 to 4 are ignored. */
void SetMotorX_Speed(uint8_t MotorX, uint8_t Dir, uint8_t Speed)
{
    if (MotorX < 1 || MotorX > 4)
        return;
    int i = MotorX - 1;
    /* The comparison comes before the direction swap, so a changed motor_dir takes effect at the
       next command that differs from the last one. */
    if (LastSpeed[i] == Speed && LastDir[i] == Dir)
        return;
    LastSpeed[i] = Speed;
    LastDir[i] = Dir;
    /* A stored direction of 2 mirrors the command: 2 becomes 0, 0 becomes 2, and 1 (stop) stays 1. */
    if (*motor_dir[i] == 2)
        Dir = (uint8_t)(2 - Dir);
    uint32_t m = g_MotorSpeedMax;
    uint32_t s = Speed > m ? m : Speed;
    switch (Dir) {
    /* One side is held at the maximum while the other drops by the speed. With a maximum of 100
       and a speed of 30 the pair is 70 and 100. Stop holds both sides at the maximum, whereas
       MotorFree sets both to 0. */
    case 2: motor_write(MotorX, m - s, m); break;
    case 0: motor_write(MotorX, m, m - s); break;
    case 1: motor_write(MotorX, m, m); break;
    default: break;
    }
}

void SetMotorX(uint8_t MotorX, int8_t Dir, int8_t Speed)
{
    Motor_Init();
    /* A negative speed turns into 128 or more here and is then limited to 100. Direction comes
       from Dir alone. */
    uint8_t s = (uint8_t)Speed;
    if (s > 100)
        s = 100;
    SetMotorX_Speed(MotorX, (uint8_t)Dir, s);
}

/* Turns a signed speed into the Dir codes: -40 becomes Dir 0 with speed 40, and 0 becomes Dir 1.
   The value is narrowed to int8_t, so callers limit it to 100 either way first, as Set_Motor_X
   does. */
void Set_Motor_Speed(int which, int speed)
{
    if (speed == 0)
        SetMotorX((uint8_t)which, 1, 0);
    else if (speed < 0)
        SetMotorX((uint8_t)which, 0, (int8_t)(-speed));
    else
        SetMotorX((uint8_t)which, 2, (int8_t)speed);
}

void MotorFree(uint8_t MotorX)
{
    if (MotorX < 1 || MotorX > 4)
        return;
    motor_write(MotorX, 0, 0);
    LastSpeed[MotorX - 1] = 0;
    LastDir[MotorX - 1] = 0xFF; /* the next drive command must write again */
}

void Set_Motor_X(uint8_t which, int speed)
{
    if (speed > 100)
        speed = 100;
    if (speed < -100)
        speed = -100;
    SetMotorNormalMode(which);
    /* The per-motor percentage applies only while g_MotorPowerFlag is set. A speed of -80 at 50
       percent becomes -40. */
    if (g_MotorPowerFlag && which >= 1 && which <= 4)
        speed = (int8_t)(speed * *motor_per[which - 1] / 100);
    Set_Motor_Speed(which, speed);
}

void Move_Power(int speedl, int speedr)
{
    Set_Motor_X(move_left_port, speedl);
    Set_Motor_X(move_right_port, speedr);
}
void Move_Speed(int speedl, int speedr)
{
    Set_Motor_Const_Speed(move_left_port, speedl);
    Set_Motor_Const_Speed(move_right_port, speedr);
}
void Move_Stop(void)
{
    Move_Speed(0, 0);
}

/* Writes 2 or 0 to EEPROM address 191 to 194. The direction variables in RAM are not touched here;
   ReadEEPMotorDir loads those. */
void ChangeMotorDirection(uint8_t which, uint8_t dir)
{
    if (which < 1 || which > 4)
        return;
    WriteEEP((uint16_t)(190 + which), dir ? 2 : 0);
}
/* The sense of dir is inverted: 0 stores 2, and any other value stores 0. */
void Change_Motor_Dir(uint8_t which, uint8_t dir)
{
    ChangeMotorDirection(which, dir == 0 ? 2 : 0);
}

int32_t GetMotorCnt1(void)
{
    return MotorCodeCnt1;
}
int32_t GetMotorCnt2(void)
{
    return MotorCodeCnt2;
}
int32_t GetMotorCnt3(void)
{
    return MotorCodeCnt3;
}
int32_t GetMotorCnt4(void)
{
    return MotorCodeCnt4;
}
int32_t ReadMotorCnt(uint8_t which)
{
    return which >= 1 && which <= 4 ? *motor_cnt[which - 1] : 0;
}
/* Starts encoder counting on first use, so the first call may be the one that enables it.
   ReadMotorCnt alone does not. */
int32_t Get_Motor_Code(uint8_t which)
{
    MotorCodingInit();
    return ReadMotorCnt(which);
}
void SetMotorCnt1Zero(void)
{
    MotorCodeCnt1 = 0;
}
void SetMotorCnt2Zero(void)
{
    MotorCodeCnt2 = 0;
}
void SetMotorCnt3Zero(void)
{
    MotorCodeCnt3 = 0;
}
void SetMotorCnt4Zero(void)
{
    MotorCodeCnt4 = 0;
}
void SetMotorCodeZero(uint8_t motorx)
{
    if (motorx >= 1 && motorx <= 4)
        *motor_cnt[motorx - 1] = 0;
}
void Set_Motor_Code(uint8_t which)
{
    MotorCodingInit();
    SetMotorCodeZero(which);
}

/* Takes two motor numbers, one in each half of the byte: 0x21 clears motors 1 and 2. A half
   outside 1 to 4 is ignored, so 0x03 clears motor 3 alone. */
void ClearMotorCnt(uint8_t which)
{
    SetMotorCodeZero(which & 0x0F);
    SetMotorCodeZero(which >> 4);
}

void SetMotorCodeMode(uint8_t which, uint8_t mode)
{
    uint8_t a = which & 0x0F, b = which >> 4;
    if (a >= 1 && a <= 4)
        *motor_mode[a - 1] = mode;
    if (b >= 1 && b <= 4)
        *motor_mode[b - 1] = mode;
}

int32_t GetTMCP(uint8_t tmp)
{
    return tmp >= 1 && tmp <= 4 ? *motor_target[tmp - 1] : 0;
}

/* Prepares a motor for position moves. If it is already in ServoMode, the accumulated position is
   kept, so successive moves add up. */
void SetMotorServoMode(uint8_t MotorX)
{
    if (MotorX < 1 || MotorX > 4)
        return;
    int i = MotorX - 1;
    ResetMotorCodePidState(MotorX);
    Set_Motor_Pid_State(MotorX, 0);
    if (*motor_mode[i] != ServoMode) {
        /* The first entry zeroes both the count and the accumulator. Later entries start the
           accumulator from the current count, because the motor may have turned in another mode. */
        if (!MotorServoCodeinit[i]) {
            MotorServoCodeinit[i] = 1;
            *motor_tmc[i] = 0;
            *motor_cnt[i] = 0;
        } else {
            *motor_tmc[i] = *motor_cnt[i];
        }
        *motor_mode[i] = ServoMode;
    }
}

/* Relative position move; conv turns the accumulated target into counts. */
static void servo_angle(uint8_t MotorX, uint8_t speed, uint32_t Angle, int conv)
{
    if (MotorX < 1 || MotorX > 4)
        return;
    int i = MotorX - 1;
    /* A negative speed arrives as its unsigned byte, so -30 is 226, which is above 100 and gives
       back = 1 and mag = 30. */
    int back = speed > 100;
    uint8_t mag = back ? (uint8_t)(256 - speed) : speed;
    int32_t cnt = *motor_cnt[i], tgt = *motor_target[i];
    /* A motor within 10 counts of its last target keeps the accumulated value, so small stopping
       errors do not add up. Without conversion, a target of 100, a count of 97 and an Angle of 50
       give 150, not 147. */
    if (tgt - 10 >= cnt || cnt >= tgt + 10)
        *motor_tmc[i] = cnt;
    if (back)
        *motor_tmc[i] -= (int32_t)Angle;
    else
        *motor_tmc[i] += (int32_t)Angle;
    /* Widened to 64 bits so the multiplication cannot overflow before the division. With conv 2048
       an accumulated 90 becomes 512; with 128, 45 becomes 256. */
    int64_t acc = *motor_tmc[i];
    switch (conv) {
    case 48: *motor_target[i] = (int32_t)(acc * 3136 / 1445); break;
    case 128: *motor_target[i] = (int32_t)(acc * 256 / 45); break;
    case 2048: *motor_target[i] = (int32_t)(acc * 2048 / 360); break;
    default: *motor_target[i] = (int32_t)acc; break;
    }
    SetMotorX(MotorX, (int8_t)(speed == 0 ? 1 : (back ? 0 : 2)), (int8_t)mag);
}

void SetCodeServoAngle(uint8_t MotorX, uint8_t speed, uint32_t Angle)
{
    servo_angle(MotorX, speed, Angle, 0);
}
void SetCodeServoAngle48(uint8_t MotorX, uint8_t speed, uint32_t Angle)
{
    servo_angle(MotorX, speed, Angle, 48);
}
void SetCodeServoAngle128(uint8_t MotorX, uint8_t speed, uint32_t Angle)
{
    servo_angle(MotorX, speed, Angle, 128);
}
void SetCodeServoAngle2048(uint8_t MotorX, uint8_t speed, uint32_t Angle)
{
    servo_angle(MotorX, speed, Angle, 2048);
}

/* The sign of speed picks the direction and the sign of Angle is dropped. PWM and encoder are set
   up first, then servo mode, because the move adds to the accumulator that SetMotorServoMode
   prepares. */
void Set_For_Angle(uint8_t which, int speed, int Angle)
{
    if (speed > 100)
        speed = 100;
    if (speed < -100)
        speed = -100;
    Motor_Init();
    MotorCodingInit();
    SetMotorServoMode(which);
    /* Negating in 64 bits keeps the most negative int valid, since its magnitude fits uint32_t. */
    SetCodeServoAngle(which, (uint8_t)speed, (uint32_t)(Angle < 0 ? -(int64_t)Angle : Angle));
}

void Set_Wait_For_Angle(uint8_t which, int speed, int Angle)
{
    Set_For_Angle(which, speed, Angle);
    if (which < 1 || which > 4)
        return;
    for (;;) {
        int32_t c = *motor_cnt[which - 1], t = *motor_target[which - 1];
        /* Uses the same window of 6 counts either way in which MotorCoding_Istr stops the motor. */
        if (t - 6 <= c && c <= t + 6)
            break;
        T2_IDLE();
    }
}

void MotorCoding_Istr(void)
{
    static const uint16_t line[4] = {GPIO_PIN_8, GPIO_PIN_7, GPIO_PIN_9, GPIO_PIN_5};
    static const uint8_t order[4] = {0, 1, 2, 3};
    for (int k = 0; k < 4; ++k) {
        int i = order[k];
        /* One pending line is handled per call. The return at the end leaves other lines pending,
           so the interrupt fires again for them. */
        if (!__HAL_GPIO_EXTI_GET_IT(line[i]))
            continue;
        GPIO_TypeDef *p = (i == 0 || i == 2) ? GPIOD : GPIOB;
        static const uint16_t second[4] = {GPIO_PIN_10, GPIO_PIN_6, GPIO_PIN_11, GPIO_PIN_4};
        /* Each edge on the interrupt line moves the count by one. Whether the two lines are equal
           just after the edge tells the direction, and a motor_dir of 2 reverses the reading so
           that counts follow the swapped drive. */
        int x = (HAL_GPIO_ReadPin(p, line[i]) ^ HAL_GPIO_ReadPin(p, second[i])) & 1;
        int up = (*motor_dir[i] == 2) ? (x == 1) : (x == 0);
        int32_t c = *motor_cnt[i] + (up ? 1 : -1);
        *motor_cnt[i] = c;
        uint8_t m = (uint8_t)(i + 1);
        if (*motor_mode[i] == ServoMode) {
            int32_t t = *motor_target[i];
            uint8_t ac = (uint8_t)(c < 0 ? -c : c), at = (uint8_t)(t < 0 ? -t : t);
            uint8_t s = (uint8_t)((ac > at ? ac - at : at - ac));
            s = (uint8_t)(40 - s);
            /* Within 6 counts of the target the motor stops. At 7 to 9 counts off it is driven
               towards the target from either side, and farther out the speed set by servo_angle
               stays. With a target of 100 and a count of 93, s is 40 - 7 = 33. */
            if (t - 6 <= c && c <= t + 6)
                SetMotorX(m, 1, 0);
            else if (t - 10 < c && c < t - 6) {
                AdjSpeed = s;
                SetMotorX(m, 2, (int8_t)s);
            } else if (t + 6 < c && c < t + 10) {
                AdjSpeed = s;
                SetMotorX(m, 0, (int8_t)s);
            }
        } else if (*motor_mode[i] == PIDServoMode) {
            SysHookFun h = *motor_hold_hook[i];
            if (h)
                h();
        }
        __HAL_GPIO_EXTI_CLEAR_IT(line[i]);
        return;
    }
}
