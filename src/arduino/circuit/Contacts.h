// Contacts made by placement alone (legs in breadboard holes, a stepper
// motor's plug on its driver board) and the snapping of a dragged part onto
// them.
#pragma once

#include "arduino/circuit/Netlist.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace studio::arduino {

struct ComponentDefinition;

// The tolerance every contact search of the circuit uses.
inline constexpr double kContactTolerance = 0.75;
// The tolerance the circuit editor snaps dragged parts with.
inline constexpr double kSnapTolerance = 7.25;

struct BreadboardHole
{
    QString component;
    QString hole;
    QPointF position;
};

// Grid cell text -> holes of that cell in insertion order.
using BreadboardHoleIndex = QHash<QString, QList<BreadboardHole>>;

struct ConnectorMatch
{
    QString motor;
    QString driver;
    double score = 0;
};

const QStringList &stepperMotorConnectorPins();  // A B C D COM
const QStringList &stepperDriverConnectorPins(); // OUT1 OUT2 OUT3 OUT4 COM
bool isStepperMotorDriverPair(const QString &typeA, const QString &typeB);

// A pin's place in the scene: position + offset turned by the rotation.
QPointF scenePinPosition(const CircuitComponent &component, const QPointF &offset);
// Finite and below 1e9 in magnitude on both axes.
bool isSearchablePosition(const QPointF &point);

QList<PinConnection> physicalContactPairs(const CircuitDocument &document, double tolerance);
QList<PinConnection> stepperConnectorContacts(const CircuitDocument &document, double tolerance);

BreadboardHoleIndex breadboardHoleIndex(const CircuitDocument &document, double cell);
QList<BreadboardHole> holesNear(const BreadboardHoleIndex &index, const QPointF &point, double cell);
// "floor(x/cell),floor(y/cell)"; empty when either index is not a whole
// number a double holds exactly (beyond ±2^53, or not finite).
QString gridCellKey(const QPointF &point, double cell);

bool plugsIntoBreadboard(const ComponentDefinition &definition);
bool stepperConnectorPositions(const CircuitComponent &component, QList<QPointF> &positions);

// Where to put the component when dropped at point; the point itself when
// nothing fits. Never changes the document.
QPointF snapComponentToContacts(const CircuitDocument &document, const QString &componentId, const QPointF &point,
                                double tolerance);

} // namespace studio::arduino
