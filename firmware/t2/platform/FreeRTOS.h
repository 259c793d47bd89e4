/* Minimal FreeRTOS kernel interface used by the T2 library. */
#ifndef T2_FREERTOS_H
#define T2_FREERTOS_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef uint32_t TickType_t;
typedef long BaseType_t;
typedef unsigned long UBaseType_t;
typedef void *TaskHandle_t;
typedef void (*TaskFunction_t)(void *);
#define pdPASS 1
#define pdFALSE 0
#define pdTRUE 1
#ifdef __cplusplus
}
#endif
#endif
