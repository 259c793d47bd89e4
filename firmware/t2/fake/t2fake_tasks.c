/* The FreeRTOS kernel calls: tasks are recorded, not run; a test drives
 * them and sees what the library asked for. */
#include "t2fake_internal.h"
#include <string.h>

/* Writes down what is asked of the kernel instead of doing it. xTaskCreate fills the next of
   sixteen records and uses its address as the handle, so the delete, suspend and resume calls can
   count themselves in the same record. None of these calls runs task code or switches tasks, and
   pxCurrentTCB is only read here. */
void *volatile pxCurrentTCB;
T2FakeTask t2fake_tasks[16];
int t2fake_task_count, t2fake_scheduler_started, t2fake_suspend_depth;
void (*t2fake_yield_hook)(void);

BaseType_t xTaskCreate(TaskFunction_t code, const char *name, uint16_t stack_words, void *param, UBaseType_t priority,
                       TaskHandle_t *handle)
{
    (void)param;
    if (t2fake_task_count >= 16)
        return pdFALSE;
    T2FakeTask *t = &t2fake_tasks[t2fake_task_count++];
    memset(t, 0, sizeof *t);
    t->code = code;
    strncpy(t->name, name, sizeof t->name - 1);
    t->stack = stack_words;
    t->prio = (unsigned)priority;
    t->handle = t;
    if (handle)
        *handle = t;
    return pdPASS;
}
static T2FakeTask *task_of(TaskHandle_t h)
{
    /* A null handle means the calling task, as in FreeRTOS. pxCurrentTCB must therefore point to a
       record or be null, in which case the callers do nothing. */
    return (T2FakeTask *)(h ? h : pxCurrentTCB);
}
void vTaskStartScheduler(void)
{
    t2fake_scheduler_started = 1;
}
void vTaskDelete(TaskHandle_t h)
{
    T2FakeTask *t = task_of(h);
    if (t)
        t->deleted++;
}
void vTaskSuspend(TaskHandle_t h)
{
    T2FakeTask *t = task_of(h);
    if (t)
        t->suspended++;
}
void vTaskResume(TaskHandle_t h)
{
    T2FakeTask *t = task_of(h);
    if (t)
        t->resumed++;
}
void vTaskSuspendAll(void)
{
    ++t2fake_suspend_depth;
}
BaseType_t xTaskResumeAll(void)
{
    --t2fake_suspend_depth;
    return pdFALSE;
}
TickType_t xTaskGetTickCount(void)
{
    /* The tick stands still until simulated time is advanced; a loop waiting for it must let time
       pass. */
    return t2fake_tick;
}
void vPortEnterCritical(void) {}
void vPortExitCritical(void) {}
void vPortYield(void)
{
    if (t2fake_yield_hook)
        t2fake_yield_hook();
}
