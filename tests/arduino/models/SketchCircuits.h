// The circuits the sketch runs drive, each around an Uno or a Mega "board"
// with a ground "g" on its GND, and where the compiled sketches are.
#pragma once

#include "ModelFixture.h"
#include "SketchLoop.h"

#include <QFileInfo>
#include <QString>

// Empty where the sketches cannot be built: every run then skips.
#ifndef KV_MODEL_SKETCH_DIR
#define KV_MODEL_SKETCH_DIR ""
#endif
#ifndef KV_MODEL_HELPER
#define KV_MODEL_HELPER ""
#endif

namespace sketchtest {

using modeltest::link;
using modeltest::part;
using modeltest::resistor;
using modeltest::with;

inline QString sketchElf(const QString &name, const QString &board)
{
    return QStringLiteral(KV_MODEL_SKETCH_DIR "/%1_%2.elf").arg(name, board);
}

inline QString helperProgram()
{
    return QStringLiteral(KV_MODEL_HELPER);
}

inline bool sketchBuilt(const QString &name, const QString &board)
{
    return !QStringLiteral(KV_MODEL_SKETCH_DIR).isEmpty() && QFileInfo::exists(sketchElf(name, board))
           && QFileInfo::exists(helperProgram());
}

// The board's pin carrying `signal` ("SDA", "SCL" or a plain pin name).
inline QByteArray boardPin(const QString &board, const char *signal)
{
    const bool mega = board == QLatin1String("mega");
    QByteArray pin = signal;
    if (pin == "SDA")
        pin = mega ? "D20" : "A4";
    else if (pin == "SCL")
        pin = mega ? "D21" : "A5";
    return "board:" + pin;
}

inline CircuitDocument boardCircuit(const QString &board)
{
    CircuitDocument d = modeltest::grounded();
    d.board = board;
    d.components.append(part("board", board == QLatin1String("mega") ? "arduino-mega" : "arduino-uno"));
    link(d, {{"board:GND", "g:gnd"}});
    return d;
}

inline void wireTo(CircuitDocument &d, const QString &board, const char *signal, const char *to)
{
    const QByteArray from = boardPin(board, signal);
    link(d, {{from.constData(), to}});
}

// HD44780 "x": RS D7, E D8, D4..D7 on D9..D12, RW and VSS on ground.
inline CircuitDocument parallelLcd(const QString &board)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(part("x", "lcd-16x2"));
    link(d, {{"x:VSS", "g:gnd"},
             {"x:RW", "g:gnd"},
             {"x:VDD", "board:5V"},
             {"x:RS", "board:D7"},
             {"x:E", "board:D8"},
             {"x:D4", "board:D9"},
             {"x:D5", "board:D10"},
             {"x:D6", "board:D11"},
             {"x:D7", "board:D12"}});
    return d;
}

// On one bus with 4.7 kOhm pull-ups: the backpack "lcd" (0x27), the HT16K33
// "ht" (0x70) and the PCF8574 "pcf" (0x20, /INT on D2), whose P1 a button
// "key" pulls to ground when closed.
inline CircuitDocument i2cDevices(const QString &board)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(part("lcd", "lcd-16x2-i2c"));
    d.components.append(part("ht", "seven-segment-four"));
    d.components.append(part("pcf", "ic-pcf8574"));
    d.components.append(with(part("key", "button"), {{"closed", false}}));
    d.components.append(resistor("rsda", 4700));
    d.components.append(resistor("rscl", 4700));
    link(d, {{"lcd:GND", "g:gnd"},
             {"lcd:VCC", "board:5V"},
             {"ht:GND", "g:gnd"},
             {"ht:VCC", "board:5V"},
             {"pcf:8", "g:gnd"},
             {"pcf:16", "board:5V"},
             {"pcf:1", "g:gnd"},
             {"pcf:2", "g:gnd"},
             {"pcf:3", "g:gnd"},
             {"rsda:a", "board:5V"},
             {"rscl:a", "board:5V"},
             {"pcf:13", "board:D2"},
             {"key:a", "pcf:5"},
             {"key:b", "g:gnd"}});
    for (const char *sda : {"lcd:SDA", "ht:SDA", "pcf:15", "rsda:b"})
        wireTo(d, board, "SDA", sda);
    for (const char *scl : {"lcd:SCL", "ht:SCL", "pcf:14", "rscl:b"})
        wireTo(d, board, "SCL", scl);
    return d;
}

// 74HC595 "x": SER D4, SRCLK D5, RCLK D6, /OE on ground, /SRCLR high.
inline CircuitDocument shiftRegister(const QString &board)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(part("x", "ic-74hc595"));
    link(d, {{"x:8", "g:gnd"},
             {"x:16", "board:5V"},
             {"x:13", "g:gnd"},
             {"x:10", "board:5V"},
             {"x:14", "board:D4"},
             {"x:11", "board:D5"},
             {"x:12", "board:D6"}});
    return d;
}

inline CircuitDocument piezo(const QString &board)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(part("z", "piezo"));
    link(d, {{"z:p", "board:D8"}, {"z:n", "g:gnd"}});
    return d;
}

inline CircuitDocument ultrasonic(const QString &board, double centimetres)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(with(part("u", "ultrasonic-three-pin"), {{"distance", centimetres}}));
    link(d, {{"u:GND", "g:gnd"}, {"u:VCC", "board:5V"}, {"u:SIG", "board:D7"}});
    return d;
}

inline CircuitDocument servo(const QString &board)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(part("s", "micro-servo"));
    link(d, {{"s:GND", "g:gnd"}, {"s:VCC", "board:5V"}, {"s:SIG", "board:D9"}});
    return d;
}

// ULN2003 "u" on D8..D11 and a wired 28BYJ-48 "m", both on the board's 5 V.
inline CircuitDocument unipolarStepper(const QString &board)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(part("u", "stepper-driver-uln2003"));
    d.components.append(part("m", "stepper-28byj48"));
    link(d, {{"u:GND", "g:gnd"},
             {"u:VCC", "board:5V"},
             {"u:IN1", "board:D8"},
             {"u:IN2", "board:D9"},
             {"u:IN3", "board:D10"},
             {"u:IN4", "board:D11"},
             {"m:COM", "u:COM"},
             {"m:A", "u:OUT1"},
             {"m:B", "u:OUT2"},
             {"m:C", "u:OUT3"},
             {"m:D", "u:OUT4"}});
    return d;
}

// A4988 "x" (STEP D3, DIR D4, MS1 D5, MS2 D6, awake and enabled) driving a
// NEMA 17 "m" from a 12 V supply limited to `amperes`.
inline CircuitDocument bipolarStepper(const QString &board, double amperes = 1000)
{
    CircuitDocument d = boardCircuit(board);
    d.components.append(part("x", "stepper-driver-a4988"));
    d.components.append(part("m", "stepper-nema17"));
    d.components.append(with(part("vm", "voltage-source"), {{"voltage", 12}, {"currentLimit", amperes}}));
    link(d, {{"vm:n", "g:gnd"},
             {"vm:p", "x:VMOT"},
             {"x:GND_M", "g:gnd"},
             {"x:GND", "g:gnd"},
             {"x:VDD", "board:5V"},
             {"x:RESET", "board:5V"},
             {"x:SLEEP", "board:5V"},
             {"x:EN", "g:gnd"},
             {"x:STEP", "board:D3"},
             {"x:DIR", "board:D4"},
             {"x:MS1", "board:D5"},
             {"x:MS2", "board:D6"},
             {"m:A1", "x:1A"},
             {"m:A2", "x:1B"},
             {"m:B1", "x:2A"},
             {"m:B2", "x:2B"}});
    return d;
}

} // namespace sketchtest
