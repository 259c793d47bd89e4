/* Library member main: the user-program template, task control by number,
 * the service tasks and the sensor-port map. */
#include "t2internal.h"

/* The kernel handles are filled in by xTaskCreate and stay null until then. _Get_OSTaskNum relies
   on that when it compares them with the running task. */
TaskHandle_t xTask1Handle, xTask2Handle, xComTaskHandle, xPicTaskHandle;
/* Both words hold two bits per task number, task n at bits 2n and 2n+1, so numbers 0 to 15 fit.
   The create word gets the low bit of a pair. The manage word holds the last accepted request: 1
   delete, 2 suspend, 3 resume, 0 none since creation. */
uint32_t OSTaskCreateFlag, OSTaskManageFlag;
uint16_t MutexTakeWaitTime = 100;
static uint8_t ComTaskCreated, PicTaskCreated;

/* Entry 0 is null, so the zero rows and columns of DxuPORT select no port. */
GPIO_TypeDef *const portarray[6] = {0, GPIOA, GPIOB, GPIOC, GPIOD, GPIOE};
/* Port index into portarray (1 A .. 5 E) and pin of each sensor-port line. */
const uint8_t DxuPORT[9][4] = {{0, 0, 0, 0}, {5, 5, 1, 0}, {2, 5, 3, 0}, {5, 5, 1, 0}, {5, 5, 1, 0},
                               {5, 5, 2, 0}, {5, 5, 1, 0}, {5, 5, 3, 0}, {2, 2, 1, 1}};
/* Row is the sensor port number, column the line, read together with DxuPORT. Port 1 pairs {5, 5,
   1} with {8, 9, 7}, which gives PE8, PE9 and PA7. Port 8 alone has a fourth line, PA3. */
const uint8_t DxuPIN[9][4] = {{0, 0, 0, 0},   {8, 9, 7, 0}, {2, 7, 4, 0},   {4, 5, 4, 0}, {2, 3, 0, 0},
                              {10, 11, 0, 0}, {0, 1, 1, 0}, {12, 13, 5, 0}, {8, 9, 2, 3}};

#define GBK_HELLO "\xC4\xE3\xBA\xC3"
#define GBK_PLEASE_SPEAK "\xC7\xEB\xCB\xB5"
#define GBK_CAPTION "\xCF\xB5\xCD\xB3\xCA\xB1\xBC\xE4" /* "system time" */

/* Sample bodies; weak so that a user program's own main/task1/task2 win. */
__attribute__((weak)) int main(void)
{
    uint32_t t = GetSysTime();
    (void)t;
    for (;;) {
        SetDisplayVar(1, (int32_t)GetSysTime(), 0xFFFF, 0);
#ifdef T2_HOST
        return 0;
#endif
    }
}

__attribute__((weak)) void task1(void)
{
    for (;;) {
        int8_t v = GetComVoice((const int8_t *)GBK_HELLO);
        SetDisplayVar(1, v, 0xFFFF, 0);
        if (v == 1) {
            SetDisplayString(2, GBK_HELLO, 0xFFE0, 0);
            SetWaitForTime(0.5f);
        } else {
            SetDisplayString(2, GBK_PLEASE_SPEAK, 0xFFE0, 0);
        }
#ifdef T2_HOST
        return;
#endif
    }
}

__attribute__((weak)) void task2(void)
{
    uint16_t n = 0;
    uint32_t t = 0;
    SetSysTime();
    for (;;) {
        LCD_5bit(0, 72, n++, 0xFFFF, 0, 0);
        /* The test uses the value from the previous pass, so a time above 10000 has been shown
           once before SetSysTime is called. */
        if (t > 10000)
            SetSysTime();
        t = GetSysTime();
        SetDisplayVar(20, (int32_t)t, 0xFFFF, 0);
        LCD_String(0, 88, GBK_CAPTION, 0xFFFF, 0, 0);
#ifdef T2_HOST
        return;
#endif
    }
}

void task1_entry(void *arg)
{
    (void)arg;
    task1();
}
void task2_entry(void *arg)
{
    (void)arg;
    task2();
}

static uint32_t field(uint32_t w, uint8_t n)
{
    /* With w = 0x24 and n = 2 the shift is 4 and the result is 2. */
    return (w >> (2 * n)) & 3u;
}
static void set_state(uint8_t n, uint32_t st)
{
    OSTaskManageFlag = (OSTaskManageFlag & ~(3u << (2 * n))) | (st & 3u) << (2 * n);
}

void Create_Task(void)
{
    /* The tasks are created before the scheduler starts, because vTaskStartScheduler does not
       normally return. */
    OS_CreateTask(1);
    OS_CreateTask(2);
    Create_ComTask();
    vTaskStartScheduler();
}

uint16_t OS_CreateTask(uint8_t tasknum)
{
    /* Numbers from 16 up are kept away from the flag words, where they would shift a 32-bit value
       by 32 or more. OS_TaskDelete leaves the create bit set, so a later create of the same number
       still returns 0. */
    if (tasknum < 16 && field(OSTaskCreateFlag, tasknum))
        return 0;
    if (tasknum < 16)
        set_state(tasknum, 0);
    if (tasknum == 1)
        xTaskCreate(task1_entry, "task1", 192, 0, 3, &xTask1Handle);
    else if (tasknum == 2)
        xTaskCreate(task2_entry, "task2", 192, 0, 3, &xTask2Handle);
    if (tasknum < 16)
        OSTaskCreateFlag |= 1u << (2 * tasknum);
    return 1;
}

uint8_t _Get_OSTaskNum(uint8_t tasknum)
{
    /* Number 0 stands for the caller, found by comparing the kernel's current task pointer with
       the two handles. The null test keeps a handle not yet filled from matching before a task
       runs. */
    if (tasknum)
        return tasknum;
    void *self = pxCurrentTCB;
    if (self && self == xTask1Handle)
        return 1;
    if (self && self == xTask2Handle)
        return 2;
    return 0;
}

static uint16_t task_change(uint8_t n, uint32_t want)
{
    uint8_t k = _Get_OSTaskNum(n);
    /* A caller that is neither user task arrives with k = 0 and is turned away here, unless number
       0 was itself marked as created. */
    if (k >= 16 || !field(OSTaskCreateFlag, k))
        return 0;
    uint32_t st = field(OSTaskManageFlag, k);
    /* Deletion is final: once the state is 1, a suspend or resume returns 1 and changes nothing.
       Repeating the last request returns its code without a kernel call. */
    if (st == 1 || st == want)
        return (uint16_t)st;
    /* The state is stored before the kernel call, because a task that deletes or suspends itself
       would not go on to a later line, or not until it is resumed. */
    set_state(k, want);
    /* The number is passed on as given, so 0 becomes a null handle below, which FreeRTOS takes as
       the calling task. */
    OS_TaskManagement(n, (uint8_t)want);
    return (uint16_t)want;
}

uint16_t OS_TaskDelete(uint8_t tasknum)
{
    return task_change(tasknum, 1);
}
uint16_t OS_TaskSuspend(uint8_t tasknum)
{
    return task_change(tasknum, 2);
}
uint16_t OS_TaskResume(uint8_t tasknum)
{
    return task_change(tasknum, 3);
}

uint16_t OS_TaskManagement(uint8_t tasknum, uint8_t mode)
{
    switch (tasknum) {
    case 0: return (uint16_t)RTOS_TaskManagement(0, mode);
    case 1: return (uint16_t)RTOS_TaskManagement(xTask1Handle, mode);
    case 2: return (uint16_t)RTOS_TaskManagement(xTask2Handle, mode);
    default: return 0;
    }
}

int16_t RTOS_TaskManagement(TaskHandle_t h, uint8_t mode)
{
    switch (mode) {
    case 1:
        os_setinterruptmask();
        vTaskDelete(h);
        os_clearinterruptmask();
        return 1;
    case 2:
        os_setinterruptmask();
        vTaskSuspend(h);
        os_clearinterruptmask();
        return 2;
    case 3: vTaskResume(h); return 3;
    default: return 0;
    }
}

void Create_ComTask(void)
{
    if (ComTaskCreated)
        return;
    ComTaskCreated = 1;
    xTaskCreate(task_com_entry, "task_com_entry", 128, 0, 3, &xComTaskHandle);
}

void os_com_task(void)
{
    /* Runs once, in the task's own context. The endless loop after it keeps the function from
       returning, which a FreeRTOS task must not do. */
    BlueTH_Init(115200);
    for (;;) {
#ifdef T2_HOST
        return;
#endif
    }
}
void task_com_entry(void *arg)
{
    (void)arg;
    os_com_task();
}

/* Needs Create_ComTask to have run, since vTaskSuspend takes a null handle as the calling task. */
void OS_WifiTaskSuspend(void)
{
    os_setinterruptmask();
    vTaskSuspend(xComTaskHandle);
    os_clearinterruptmask();
}
void OS_WifiTaskResume(void)
{
    vTaskResume(xComTaskHandle);
}

int Create_PicTask(void)
{
    /* The result is 1 when the task already exists and 0 when this call creates it, the reverse of
       OS_CreateTask. */
    if (PicTaskCreated)
        return 1;
    PicTaskCreated = 1;
    xTaskCreate(task_pic_entry, "task_pic_entry", 1728, 0, 3, &xPicTaskHandle);
    return 0;
}

void os_picture_task(void)
{
    for (;;) {
        /* The hook is copied first, so the pointer tested is the one called even if another task
           changes the hook in between. */
        void (*job)(void) = task_display_pictures_hook;
        if (job)
            job();
#ifdef T2_HOST
        return;
#endif
    }
}
void task_pic_entry(void *arg)
{
    (void)arg;
    os_picture_task();
}

void PicTaskSuspend(void)
{
    vTaskSuspend(xPicTaskHandle);
}
void PicTaskResume(void)
{
    vTaskResume(xPicTaskHandle);
}
void OS_PicTaskSuspend(void)
{
    vTaskSuspend(xPicTaskHandle);
}
void OS_PicTaskResume(void)
{
    vTaskResume(xPicTaskHandle);
}

void SetPortMutexTakeWaitTime(uint16_t ms)
{
    MutexTakeWaitTime = ms;
}

void SetWaitForTime(float s)
{
    float ms = s * 1000.0f;
    /* Converting a negative float to unsigned is undefined, so zero and negative times become 0.
       Fractions of a millisecond are dropped: 0.5 s gives 500, 0.0015 s gives 1. */
    Delay1ms(ms > 0.0f ? (float)(uint32_t)ms : 0.0f);
}

uint32_t GetSysTime(void)
{
    return GetSystemTime();
}
void SetSysTime(void)
{
    SetSystemTime();
}

/* The user-program library travels in the same member. */
#include "TLlib.c"
