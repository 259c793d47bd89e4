/* Task and scheduler calls of the FreeRTOS kernel used by the T2 library. */
#ifndef T2_TASK_H
#define T2_TASK_H
#include "FreeRTOS.h"
#ifdef __cplusplus
extern "C" {
#endif
/* The running task's control block; its address identifies the task. */
extern void *volatile pxCurrentTCB;
BaseType_t xTaskCreate(TaskFunction_t code, const char *name, uint16_t stack_words, void *param, UBaseType_t priority,
                       TaskHandle_t *handle);
void vTaskStartScheduler(void);
void vTaskDelete(TaskHandle_t h);
void vTaskSuspend(TaskHandle_t h);
void vTaskResume(TaskHandle_t h);
void vTaskSuspendAll(void);
BaseType_t xTaskResumeAll(void);
TickType_t xTaskGetTickCount(void);
void vPortEnterCritical(void);
void vPortExitCritical(void);
void vPortYield(void);
#ifdef __cplusplus
}
#endif
#endif
