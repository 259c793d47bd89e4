#include "arduino/models/ModelFamilies.h"

namespace studio::arduino {

// The families not built yet: the catalogue keeps the table's records and
// their parts get no stamp, update or I2C answer. The analog family lives in
// AnalogCatalog.cpp and AnalogModels.cpp.
void appendDigitalDefinitions(QList<ComponentDefinition> &) {}
void appendPeripheralDefinitions(QList<ComponentDefinition> &) {}
void appendStepperDefinitions(QList<ComponentDefinition> &) {}

bool stampDigitalModel(const CircuitModelContext &) { return false; }
bool stampPeripheralModel(const CircuitModelContext &) { return false; }
bool stampStepperModel(const CircuitModelContext &) { return false; }

void updateDigitalModel(const CircuitModelContext &) {}
void updatePeripheralModel(const CircuitModelContext &) {}
void updateStepperModel(const CircuitModelContext &) {}

QJsonObject digitalI2cTransfer(const CircuitModelContext &, const QJsonObject &) { return {}; }

QJsonObject peripheralI2cTransfer(const CircuitModelContext &, const QJsonObject &)
{
    return QJsonObject{{QStringLiteral("ack"), false}};
}

} // namespace studio::arduino
