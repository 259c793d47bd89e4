#include "arduino/models/ModelFamilies.h"

namespace studio::arduino {

// The families have no models yet: the catalogue keeps the table's records
// and no part gets a stamp, an update or an I2C answer from them.
void appendAnalogDefinitions(QList<ComponentDefinition> &) {}
void appendDigitalDefinitions(QList<ComponentDefinition> &) {}
void appendPeripheralDefinitions(QList<ComponentDefinition> &) {}
void appendStepperDefinitions(QList<ComponentDefinition> &) {}

bool stampAnalogModel(const CircuitModelContext &) { return false; }
bool stampDigitalModel(const CircuitModelContext &) { return false; }
bool stampPeripheralModel(const CircuitModelContext &) { return false; }
bool stampStepperModel(const CircuitModelContext &) { return false; }

void updateAnalogModel(const CircuitModelContext &) {}
void updateDigitalModel(const CircuitModelContext &) {}
void updatePeripheralModel(const CircuitModelContext &) {}
void updateStepperModel(const CircuitModelContext &) {}

QJsonObject digitalI2cTransfer(const CircuitModelContext &, const QJsonObject &) { return {}; }

QJsonObject peripheralI2cTransfer(const CircuitModelContext &, const QJsonObject &)
{
    return QJsonObject{{QStringLiteral("ack"), false}};
}

} // namespace studio::arduino
