/* Motors, servos and straight driving. */
void SetMotor(uint8_t which, int speed)
{
    /* The low byte of speed is read as signed, so 200 becomes -56 and runs the other way, while
       256 becomes 0 and takes the stop branch. */
    int8_t s = (int8_t)(speed & 0xFF);
    SetMotorNormalMode(which);
    if (s == 0) {
        SetMotorX(which, 1, 0);
        return;
    }
    int p = s < 0 ? -s : s;
    if (g_MotorPowerFlag && which >= 1 && which <= 4) {
        static uint8_t *const per[4] = {&g_M1SpeedPer, &g_M2SpeedPer, &g_M3SpeedPer, &g_M4SpeedPer};
        /* Integer percentage, rounded down: power 50 with a per value of 75 gives 50 * 75 / 100 =
           37. */
        p = p * *per[which - 1] / 100;
    }
    SetMotorX(which, (int8_t)(s > 0 ? 2 : 0), (int8_t)p);
}

int32_t GetMotorCode(uint8_t which)
{
    MotorCodingInit();
    return ReadMotorCnt(which);
}

void SetMotorServo(uint8_t which, int speed, uint32_t Angle)
{
    Motor_Init();
    MotorCodingInit();
    SetMotorServoMode(which);
    /* Angle is read back as signed and its sign dropped, so -90 passed through the unsigned
       parameter arrives here as 90. */
    SetCodeServoAngle(which, (uint8_t)(speed & 0xFF),
                      (uint32_t)((int32_t)Angle < 0 ? -(int32_t)Angle : (int32_t)Angle));
}

void SetWaitForAngle(uint8_t which, int speed, int32_t Angle)
{
    SetMotorServo(which, speed, (uint32_t)Angle);
    if (which < 1 || which > 4)
        return;
    for (;;) {
        int32_t c = ReadMotorCnt(which), t = GetTMCP(which);
        /* Both values are read afresh on each pass, and a gap of 6 counts either way is close
           enough: with c = 100, a target from 94 to 106 ends the wait. */
        if (c - 6 <= t && t <= c + 6)
            break;
        T2_IDLE();
    }
}

void SetServo(uint8_t which, int angle)
{
    SetComServoAngleAdjustFlag(which, 0);
    ComServoInit(which);
    /* 220 is a special value sent on as 0; other angles are shifted by 50, so 0 is sent as 50 and
       90 as 140. */
    ComServoAngle(which, (uint16_t)(angle == 220 ? 0 : angle + 50), 0);
}

static void car_move(uint8_t l, uint8_t r, int speed, int dir, int8_t angle, uint32_t target, int wait)
{
    if (l < 1 || l > 4 || r < 1 || r > 4)
        return;
    PidPara_Init(0, dir, 0, angle);
    /* The two motor numbers share one byte, left in the low half: l = 1 and r = 4 give 0x41. */
    CarPidCtrl_Init(0, (uint8_t)(l | r << 4), (uint8_t)dir, speed, target);
    Create_PicTask();
    if (wait)
        while (ReadPidCtrlFlag(0))
            T2_IDLE();
}

static uint32_t abs_pulse(int32_t p)
{
    /* Negating in 64 bits keeps the lowest int32_t value defined; it gives 2147483648. */
    return p < 0 ? (uint32_t)(-(int64_t)p) : (uint32_t)p;
}
#define T2_ENDLESS 16777215u

void SetMotorStraight(uint8_t whichL, uint8_t whichR, int speed)
{
    car_move(whichL, whichR, speed, 0, 0, T2_ENDLESS, 0);
}
void SetMotorStraightAngle(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse)
{
    car_move(whichL, whichR, speed, 0, 0, abs_pulse(pulse), 0);
}
void SetWaitForStraight(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse)
{
    car_move(whichL, whichR, speed, 0, 0, abs_pulse(pulse), 1);
}
void SetMotorStraightTurn(uint8_t whichL, uint8_t whichR, int speed, int8_t angle)
{
    int a = angle > 90 ? 90 : (angle < -90 ? -90 : angle);
    car_move(whichL, whichR, speed, 0, (int8_t)a, T2_ENDLESS, 0);
}
void SetCarTurn(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse)
{
    /* The dir value 1 is what sets a turn apart from SetMotorStraightAngle. */
    car_move(whichL, whichR, speed, 1, 0, abs_pulse(pulse), 0);
}
void SetWaitForCarTurn(uint8_t whichL, uint8_t whichR, int speed, int32_t pulse)
{
    car_move(whichL, whichR, speed, 1, 0, abs_pulse(pulse), 1);
}
