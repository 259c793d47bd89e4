// Test steps around the sketch loop: start a built sketch over a circuit
// (skipping where the sketches or the helper are not built) and run it
// until a condition holds.
#pragma once

#include "SketchCircuits.h"

#include <QtTest>

#define START_SKETCH(loop, circuit, sketch, board)                                                                     \
    do {                                                                                                               \
        if (!sketchtest::sketchBuilt(sketch, board))                                                                   \
            QSKIP("the sketch or the AVR helper is not built");                                                        \
        (loop).document = (circuit);                                                                                   \
        QVERIFY2((loop).start(sketchtest::helperProgram(), sketchtest::sketchElf(sketch, board), board),               \
                 qPrintable((loop).error));                                                                            \
    } while (false)

#define RUN_UNTIL(loop, condition, seconds)                                                                            \
    QVERIFY2((loop).runUntil([&] { return bool(condition); }, seconds), qPrintable((loop).error))
