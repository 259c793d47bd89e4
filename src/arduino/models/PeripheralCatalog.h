// The peripheral family's catalogue records and their pin placement rules,
// all relative to the kind's bounding rectangle.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace studio::arduino {

// Reuses the record of that type in place, or appends a new one; sets the
// family's fields and the generic note and empties the pins.
ComponentDefinition &definePeripheral(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                                      const QString &category, const QJsonObject &defaults, bool mountsOnBreadboard);
// A bottom row: centred at pitch 10, or spread over the width.
void addPinRow(ComponentDefinition &definition, const QList<QPair<QString, QString>> &pins, bool centred);
// One pin at a fraction of the bounding rectangle.
void addPinAt(ComponentDefinition &definition, const QString &name, const QString &label, double fx, double fy);

} // namespace studio::arduino
