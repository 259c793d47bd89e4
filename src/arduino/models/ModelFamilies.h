// The behaviour-model families: their entry points into the catalogue build,
// the per-iterate stamps, the per-step updates and the I2C device answers.
// The solver calls each kind for every working part, in the order analog,
// digital, peripheral, stepper; a family acts only on the `model` strings of
// its own kinds and ignores every other part.
#pragma once

#include "arduino/circuit/I2cEvent.h"
#include "arduino/circuit/ModelContext.h"
#include "arduino/components/ComponentDefinition.h"

#include <QJsonObject>
#include <QList>

namespace studio::arduino {

// The families run inside the one-time catalogue build: they work on the
// list they are handed and never look the catalogue up (that would re-enter
// the build; it asserts).
void appendAnalogDefinitions(QList<ComponentDefinition> &catalog);
void appendDigitalDefinitions(QList<ComponentDefinition> &catalog);
void appendPeripheralDefinitions(QList<ComponentDefinition> &catalog);
void appendStepperDefinitions(QList<ComponentDefinition> &catalog);

// Stamps run at every Newton iterate, damping trial and final assembly of a
// step, with all four stamp callbacks set. They must not write
// context.state; they report bad parameters through
// context.solution->message. The result is ignored by the solver.
bool stampAnalogModel(const CircuitModelContext &context);
bool stampDigitalModel(const CircuitModelContext &context);
bool stampPeripheralModel(const CircuitModelContext &context);
bool stampStepperModel(const CircuitModelContext &context);

// Whether every state value that the four stamps read of such a part goes
// through stampStateValue (and nothing else of its state is read there), so
// that the solver may note those reads in place of the whole state.
bool stampStateTracked(const CircuitComponent &component, const ComponentDefinition &definition);

// Updates run once per solved step, after convergence, with `potential`
// reading the solved voltages and the stamp callbacks empty. They move
// context.state forward and write warnings, currents, values and texts.
void updateAnalogModel(const CircuitModelContext &context);
void updateDigitalModel(const CircuitModelContext &context);
void updatePeripheralModel(const CircuitModelContext &context);
void updateStepperModel(const CircuitModelContext &context);

// One I2C bus event for one device reached on the bus (dt 0, `potential`
// reading the last committed voltages, stamps empty). The digital answer is
// an empty object for a part that is none of its devices; only then is the
// peripheral one asked, which answers {"ack": false} for a part that is none
// of its devices. An answer holds "ack" (bool) and, for a read, "data".
QJsonObject digitalI2cTransfer(const CircuitModelContext &context, const QJsonObject &request);
QJsonObject peripheralI2cTransfer(const CircuitModelContext &context, const QJsonObject &request);
// The same answers typed: the JSON ones are these on i2cRequestFrom's
// reading, given back through i2cAnswerJson.
I2cAnswer digitalI2cAnswer(const CircuitModelContext &context, const I2cRequest &request);
I2cAnswer peripheralI2cAnswer(const CircuitModelContext &context, const I2cRequest &request);

} // namespace studio::arduino
