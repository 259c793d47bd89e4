/* Forced into every program built for the 2D field (gcc -include): the
 * board's functions, and each call noting the program line it was made on,
 * so that a command the field refuses names the pupil's line. */
#ifndef KELVARIS_T2C_FIELD_H
#define KELVARIS_T2C_FIELD_H

#include "quelta.h"

#ifdef __cplusplus
extern "C" {
#endif
extern int kelvaris_field_line;
#ifdef __cplusplus
}
#endif

#define KELVARIS_FIELD_AT(call) (kelvaris_field_line = __LINE__, call)
#define motorSetSpeed(...) KELVARIS_FIELD_AT(motorSetSpeed(__VA_ARGS__))
#define motorStop(...) KELVARIS_FIELD_AT(motorStop(__VA_ARGS__))
#define motorGetEncoder(...) KELVARIS_FIELD_AT(motorGetEncoder(__VA_ARGS__))
#define motorResetEncoder(...) KELVARIS_FIELD_AT(motorResetEncoder(__VA_ARGS__))
#define sensorRead(...) KELVARIS_FIELD_AT(sensorRead(__VA_ARGS__))
#define sensorReadDigital(...) KELVARIS_FIELD_AT(sensorReadDigital(__VA_ARGS__))
#define delayMs(...) KELVARIS_FIELD_AT(delayMs(__VA_ARGS__))
#define timeMs(...) KELVARIS_FIELD_AT(timeMs(__VA_ARGS__))
#define displayPrint(...) KELVARIS_FIELD_AT(displayPrint(__VA_ARGS__))
#define displayClear(...) KELVARIS_FIELD_AT(displayClear(__VA_ARGS__))
#define soundBeep(...) KELVARIS_FIELD_AT(soundBeep(__VA_ARGS__))
#define buttonPressed(...) KELVARIS_FIELD_AT(buttonPressed(__VA_ARGS__))
#define serialWrite(...) KELVARIS_FIELD_AT(serialWrite(__VA_ARGS__))

#endif
