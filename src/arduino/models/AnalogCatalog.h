// The analog family's catalogue records and the pin layouts they use.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace studio::arduino {

// The note every analog record carries unless its kind replaces it.
QString analogCommonNote();

// Adds the record or updates the one of that type in place (keeping its
// category, version, listed flag and place); returns it for further edits.
ComponentDefinition &defineAnalogPart(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                                      const QString &model, const QList<PinDefinition> &pins,
                                      const QJsonObject &defaults);

// A numbered package: the appearance's pins when it has any, else a DIP of n
// pins with pin 1 at (0, 0); labels are "<name> <caption>".
QList<PinDefinition> dipPinsWithCaptions(const QString &type, int n, const QMap<QString, QString> &captions);

// Three leads in a row at y = 40, small or power pitch.
QList<PinDefinition> threePinRow(const QStringList &names, const QStringList &labels, bool power);

} // namespace studio::arduino
