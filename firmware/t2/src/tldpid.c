/* Library member tldpid: the two-motor straight-drive controller. */
#include "t2internal.h"

PidPara_Typedef cPid;
/* The low four bits of g_PidMotorGroup hold group 0's state and the high four group 1's; the
   control loop runs while either is set. The map holds the left motor in its low four bits and the
   right in its high four. */
volatile uint8_t g_PidMotorGroup, g_PidMotorGroupMap, g_PidCtrlFlag;
volatile int g_PidSpeed;
volatile uint8_t g_PidDir;
volatile uint32_t g_PidTargetPulse;
/* Stall window in ticks. */
uint32_t PidOverTimeMax = 200;
uint8_t PidPara_InitFlag;
int g_piddirlast = 255, g_pidanglelast;

void PidPara_Init(uint8_t group, int dir, PidPara_Typedef *pid, int8_t angle)
{
    (void)group;
    /* A repeat with the same dir and angle keeps the loaded gains, even if pid now holds others. */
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

/* which packs both motors: 0x21 means left motor 1 and right motor 2. The counts are cleared
   before the hook is installed, so the run measures from zero. */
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
    /* A cleared flag tells CarPidCtrl_Hook to begin a new run. */
    g_PidCtrlFlag = 0;
    SetDisplayFunHook(7, (void *)(uintptr_t)CarPidCtrl_Hook);
    return 1;
}

static int32_t clampi(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/* Turns a signed output into a direction code and a positive speed: -40 becomes code 0 with speed
   40. Outputs stay within 100 either way, so the cast to int8_t keeps the value. */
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

/* What the straight-drive loop keeps from one round to the next. */
typedef struct
{
    /* 0 reverses neither motor, 1 the left, 2 the right and 3 both. */
    uint8_t dir;
    /* left and right are the smoothed outputs, integ the summed error, and checkpoint the error
       when progress was last seen. */
    int32_t target, left, right, integ, checkpoint;
    uint32_t start, progress, window;
    PidPara_Typedef k;
} PidRun;

/* A new run: direction from the sign of the speed, the target, the
 * parameters and the stall window. */
static void pid_begin(PidRun *r)
{
    r->dir = g_PidDir;
    /* A negative speed swaps which motors are reversed: 1 becomes 2, and 0 becomes 3. */
    if (g_PidSpeed < 0 && r->dir == 1)
        r->dir = 2;
    else if (g_PidSpeed < 0 && r->dir == 0)
        r->dir = 3;
    r->target = (int32_t)g_PidTargetPulse;
    /* The run works on its own copy, so gains changed during a run count from the next one. */
    r->k = cPid;
    r->window = PidOverTimeMax & 0xFFFF;
    r->start = r->progress = xTaskGetTickCount();
    g_PidCtrlFlag = 1;
    /* With the checkpoint at 0, a starting error above 3 counts as progress when the first window
       ends. */
    r->left = r->right = r->integ = r->checkpoint = 0;
}

/* Both encoder counts as distances, the outer wheel's scaled down by the
 * turn angle. */
static void pid_read_counts(const PidRun *r, uint8_t ml, uint8_t mr, int32_t *left, int32_t *right)
{
    int32_t L = ReadMotorCnt(ml), R = ReadMotorCnt(mr);
    /* Counts fall when a motor runs backwards; the controller needs distance without direction. */
    L = L < 0 ? -L : L;
    R = R < 0 ? -R : R;
    /* With Ktx at 45 the divisor is 20, so the right count is halved and the right wheel must
       travel twice as far to balance. */
    if (r->k.Ktx > 0)
        R = R * 10 / (r->k.Ktx * 10 / 45 + 10);
    else if (r->k.Ktx < 0)
        L = L * 10 / (-r->k.Ktx * 10 / 45 + 10);
    *left = L;
    *right = R;
}

/* The speed ramp, the distance controller and the balance correction
 * give both motors' smoothed outputs; returns the distance error. */
static int32_t pid_control(PidRun *r, int32_t L, int32_t R, uint32_t now)
{
    const PidPara_Typedef *k = &r->k;
    /* Positive when the left wheel is ahead; the correction c then slows the left motor and speeds
       up the right. */
    int32_t b = L - R;
    int32_t sabs = g_PidSpeed < 0 ? -g_PidSpeed : g_PidSpeed;
    /* With Kpx 200 the limit grows by 200 per 1000 ticks, so it is 50 after 250 ticks. It caps
       both the speed and the balance correction, giving a gentle start. */
    int64_t ramp = (int64_t)k->Kpx * (int64_t)(now - r->start) / 1000;
    int32_t s = ramp < sabs ? (int32_t)ramp : sabs;
    int32_t c = clampi(k->Kpd * b / 10, -s, s);
    int32_t e = r->target - L;
    int32_t pterm = (int32_t)((int64_t)k->Kp * e / 1000);
    /* The error is summed only near the target, so a long approach doesn't build up a large sum.
       With Kp 110 that means within 109 counts. */
    if (pterm >= -11 && pterm <= 11)
        r->integ += e;
    r->integ = clampi(r->integ, -(int32_t)k->th, k->th);
    int32_t v = clampi(pterm + k->Ki * r->integ / 100, -s, s);
    /* 40% of the old output plus 60% of the new value: from 0 towards 50 the output goes to 30,
       then 42. */
    r->left = clampi((int32_t)(0.4 * r->left + 0.6 * (v - c)), -100, 100);
    r->right = clampi((int32_t)(0.4 * r->right + 0.6 * (v + c)), -100, 100);
    return e;
}

/* Once a window passes without the error moving by more than 3 counts,
 * the motors stop; returns 1 when the loop is to end. */
static int pid_check_stall(PidRun *r, uint8_t ml, uint8_t mr, int32_t e, uint32_t now)
{
    /* Unsigned subtraction keeps the elapsed time right when the tick counter wraps. */
    if (now - r->progress <= r->window)
        return 0;
    int32_t d = e - r->checkpoint;
    if (d > 3 || d < -3) {
        r->checkpoint = e;
        r->progress = now;
        return 0;
    }
    if (g_PidMotorGroup) {
        SetMotorX(ml, 1, 0);
        SetMotorX(mr, 1, 0);
    }
    g_PidCtrlFlag = 0;
    g_PidMotorGroup &= 0xF0;
    /* Group 1's bits survive the stop. If any are set the loop goes on, and the cleared flag
       starts a new run. */
    return !(g_PidMotorGroup & 0xF0);
}

void CarPidCtrl_Hook(void)
{
    PidRun r = {.window = 200, .k = cPid};
    if (!g_PidMotorGroup)
        return;
    while (g_PidMotorGroup) {
        uint8_t ml = g_PidMotorGroupMap & 0x0F, mr = g_PidMotorGroupMap >> 4;
        if (!g_PidCtrlFlag)
            pid_begin(&r);
        int32_t L, R;
        pid_read_counts(&r, ml, mr, &L, &R);
        uint32_t now = xTaskGetTickCount();
        int32_t e = pid_control(&r, L, R, now);
        /* MotorPidCtrlStop may clear the flag during the calculation; the fresh outputs are then
           dropped. */
        if (g_PidCtrlFlag) {
            drive(ml, r.left, r.dir == 1 || r.dir == 3);
            drive(mr, r.right, r.dir == 2 || r.dir == 3);
        }
        if (pid_check_stall(&r, ml, mr, e, now))
            break;
        T2_IDLE();
    }
}

/* Each group owns four bits, so group 1 with state 3 stores 0x30 and leaves group 0 alone. */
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
/* Group 1's bits are returned in place, so state 1 reads as 0x10; test for nonzero. */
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
    /* The critical section makes both variables change together as the control loop sees them. The
       motors are not written here. */
    os_task_enter_critical();
    if (g_PidMotorGroup) {
        g_PidMotorGroup = 0;
        g_PidCtrlFlag = 0;
    }
    os_task_exit_critical();
}
