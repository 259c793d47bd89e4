// The stepper family: the 28BYJ-48 and NEMA 17 motors, whose shaft follows
// the field of their winding currents, the ULN2003 board and the A4988,
// DRV8825 and S2210 step/direction drivers.
#pragma once

#include "arduino/circuit/ModelContext.h"
#include "arduino/components/ComponentDefinition.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace studio::arduino {

// Appends one record: category by the type prefix, pins in columns of
// eight, the family note and libraries.
ComponentDefinition &defineStepperKind(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                                       const QString &model, const QJsonObject &defaults, const QStringList &pins);
bool isStepDirDriver(const CircuitModelContext &context);
// A numeric parameter clamped into [minimum, maximum]; a present value that
// is not a finite number within the range fails the solve.
double stepperParameter(const CircuitModelContext &context, const QString &key, double fallback, double minimum,
                        double maximum);
// Fixed notation without trailing zeros; no negative zero.
QString formatTrimmed(double value, int decimals);

struct DriverInputs
{
    double fullSteps = 0;
    bool stepHigh = false;
    bool inReset = false;
    bool awake = false;
    bool outputsEnabled = false;
    bool stepEdge = false;
    int microsteps = 1;
};

struct BridgePower
{
    double power = 0;
    double dPowerdV = 0;
    double dPowerdVm = 0;
};

double driverMotorSupply(const CircuitModelContext &context);
double driverLogicSupply(const CircuitModelContext &context);
bool driverInputHigh(const CircuitModelContext &context, PinHandle pin);
bool driverSupplyInRange(const CircuitModelContext &context);
DriverInputs evaluateDriverInputs(const CircuitModelContext &context);
BridgePower driveBridgeWinding(const CircuitModelContext &context, PinHandle first, PinHandle second, double target,
                               double targetBySupply, double vm);
void stampStepDirDriver(const CircuitModelContext &context);
void updateStepDirDriver(const CircuitModelContext &context);

} // namespace studio::arduino
