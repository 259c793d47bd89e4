// Small pure helpers of the circuit workspace: pin tooltips, the display of
// measured values, the compact JSON form of a document and the drawn icons
// of the run buttons.
#pragma once

#include "arduino/components/CircuitDocument.h"
#include "arduino/components/ComponentDefinition.h"

#include <QByteArray>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QString>

namespace studio::arduino::workspace {

QString pinDescription(const ComponentDefinition *definition, const PinDefinition &pin);
QString formatVolts(double volts);
QString formatCurrent(double amperes);
QString formatResistance(double ohms);
bool isStepperMotor(const QString &type);
QByteArray compactDocumentJson(const CircuitDocument &document);
QIcon uploadIcon(bool lightTheme);
QIcon runControlIcon(bool stop, bool lightTheme);

// A spin box that drops trailing zeros of its decimals.
class CompactNumberSpinBox : public QDoubleSpinBox
{
public:
    explicit CompactNumberSpinBox(QWidget *parent = nullptr);
    QString textFromValue(double value) const override;
};

} // namespace studio::arduino::workspace
