/* Library member tldpid: the two-motor straight-drive controller. */
#include "t2internal.h"

PidPara_Typedef cPid;
volatile uint8_t g_PidMotorGroup, g_PidMotorGroupMap, g_PidCtrlFlag;
volatile int g_PidSpeed;
volatile uint8_t g_PidDir;
volatile uint32_t g_PidTargetPulse;
uint32_t PidOverTimeMax = 200;
uint8_t PidPara_InitFlag;
int g_piddirlast = 255, g_pidanglelast;

void PidPara_Init(uint8_t group, int dir, PidPara_Typedef *pid, int8_t angle)
{
    (void)group;
    if (PidPara_InitFlag && g_piddirlast == dir && g_pidanglelast == angle)
        return;
    if (pid) {
        cPid.Kp = pid->Kp;
        cPid.Ki = pid->Ki;
        cPid.Kpd = pid->Kpd;
        cPid.th = pid->th;
        cPid.Kpx = pid->Kpx;
        if (angle == 0)
            pid->Ktx = 0;
    } else {
        cPid.Kp = dir ? 190 : 110;
        cPid.Ki = 2;
        cPid.Kpd = 8;
        cPid.th = 300;
        cPid.Kpx = 200;
    }
    cPid.Ktx = angle;
    PidPara_InitFlag = 1;
    g_piddirlast = dir;
    g_pidanglelast = angle;
}

uint8_t CarPidCtrl_Init(uint8_t group, uint8_t which, uint8_t dir, int sp, uint32_t pulse)
{
    (void)group;
    Motor_Init();
    MotorCodingInit();
    SetMotorCodeMode(which, 0);
    g_PidMotorGroup = 1;
    g_PidMotorGroupMap = which;
    g_PidSpeed = sp;
    g_PidDir = dir;
    g_PidTargetPulse = pulse;
    ClearMotorCnt(which);
    g_PidCtrlFlag = 0;
    SetDisplayFunHook(7, (void *)(uintptr_t)CarPidCtrl_Hook);
    return 1;
}

static int32_t clampi(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

static void drive(uint8_t m, int32_t out, int reversed)
{
    if (reversed)
        out = -out;
    if (out == 0)
        SetMotorX(m, 1, 0);
    else if (out > 0)
        SetMotorX(m, 2, (int8_t)out);
    else
        SetMotorX(m, 0, (int8_t)(-out));
}

void CarPidCtrl_Hook(void)
{
    uint8_t dir = 0;
    int32_t target = 0, left = 0, right = 0, integ = 0, checkpoint = 0;
    uint32_t start = 0, progress = 0, window = 200;
    PidPara_Typedef k = cPid;
    if (!g_PidMotorGroup)
        return;
    while (g_PidMotorGroup) {
        uint8_t ml = g_PidMotorGroupMap & 0x0F, mr = g_PidMotorGroupMap >> 4;
        if (!g_PidCtrlFlag) {
            dir = g_PidDir;
            if (g_PidSpeed < 0 && dir == 1)
                dir = 2;
            else if (g_PidSpeed < 0 && dir == 0)
                dir = 3;
            target = (int32_t)g_PidTargetPulse;
            k = cPid;
            window = PidOverTimeMax & 0xFFFF;
            start = progress = xTaskGetTickCount();
            g_PidCtrlFlag = 1;
            left = right = integ = checkpoint = 0;
        }
        int32_t L = ReadMotorCnt(ml), R = ReadMotorCnt(mr);
        L = L < 0 ? -L : L;
        R = R < 0 ? -R : R;
        if (k.Ktx > 0)
            R = R * 10 / (k.Ktx * 10 / 45 + 10);
        else if (k.Ktx < 0)
            L = L * 10 / (-k.Ktx * 10 / 45 + 10);
        int32_t b = L - R;
        uint32_t now = xTaskGetTickCount();
        int32_t sabs = g_PidSpeed < 0 ? -g_PidSpeed : g_PidSpeed;
        int64_t ramp = (int64_t)k.Kpx * (int64_t)(now - start) / 1000;
        int32_t s = ramp < sabs ? (int32_t)ramp : sabs;
        int32_t c = clampi(k.Kpd * b / 10, -s, s);
        int32_t e = target - L;
        int32_t pterm = (int32_t)((int64_t)k.Kp * e / 1000);
        if (pterm >= -11 && pterm <= 11)
            integ += e;
        integ = clampi(integ, -(int32_t)k.th, k.th);
        int32_t v = clampi(pterm + k.Ki * integ / 100, -s, s);
        left = clampi((int32_t)(0.4 * left + 0.6 * (v - c)), -100, 100);
        right = clampi((int32_t)(0.4 * right + 0.6 * (v + c)), -100, 100);
        if (g_PidCtrlFlag) {
            drive(ml, left, dir == 1 || dir == 3);
            drive(mr, right, dir == 2 || dir == 3);
        }
        if (now - progress > window) {
            int32_t d = e - checkpoint;
            if (d > 3 || d < -3) {
                checkpoint = e;
                progress = now;
            } else {
                if (g_PidMotorGroup) {
                    SetMotorX(ml, 1, 0);
                    SetMotorX(mr, 1, 0);
                }
                g_PidCtrlFlag = 0;
                g_PidMotorGroup &= 0xF0;
                if (!(g_PidMotorGroup & 0xF0))
                    break;
            }
        }
        T2_IDLE();
    }
}

void SetPidMotorGroupState(uint8_t group, uint8_t state)
{
    if (group == 0)
        g_PidMotorGroup = (uint8_t)((g_PidMotorGroup & 0xF0) | (state & 0x0F));
    else if (group == 1)
        g_PidMotorGroup = (uint8_t)((g_PidMotorGroup & 0x0F) | (state & 0x0F) << 4);
}
void SetPidCtrlFlag(uint8_t group, uint8_t flag)
{
    (void)group;
    g_PidCtrlFlag = flag;
}
uint16_t ReadPidCtrlFlag(uint8_t group)
{
    return group == 0 ? (g_PidMotorGroup & 0x0F) : (group == 1 ? (g_PidMotorGroup & 0xF0) : 0);
}
void SetPidOverTime(uint32_t time)
{
    PidOverTimeMax = time;
}

void MotorPidCtrlStop(uint8_t which)
{
    (void)which;
    os_task_enter_critical();
    if (g_PidMotorGroup) {
        g_PidMotorGroup = 0;
        g_PidCtrlFlag = 0;
    }
    os_task_exit_critical();
}
