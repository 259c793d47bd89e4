#pragma once
// The device catalogue: which sensor kinds a robot can carry, their titles,
// modes and hints. Texts are Russian source texts, returned untranslated.

#include <QJsonObject>
#include <QList>
#include <QString>

namespace studio {

struct SensorMode
{
    QString id;
    QString title;
};

struct SensorKind
{
    QString id;
    QString title;
    QList<SensorMode> modes;
    QString hint;
    bool physicalSupport = true;
};

// The seventeen EV3 and NXT kinds, built once and shared.
const QList<SensorKind> &ev3SensorKinds();

// The list for a robot context (a robot description, or a sensor record
// carrying its robot's "platform" and "controller").
QList<SensorKind> sensorCatalog(const QJsonObject &context);

QString normalizeSensorType(const QString &type);
SensorKind customSensorKind(const QString &type);
SensorKind findSensorKind(const QString &type, const QString &platform);
SensorKind sensorKindFor(const QString &type, const QJsonObject &context);

// Resource path of an EV3/NXT sensor picture, or an empty text.
QString sensorImagePath(const QString &type, const QString &direction);

// Registers the compiled-in sensor and device pictures (":/images/",
// ":/vex/device/"); safe to call again.
void registerSensorImages();

} // namespace studio
