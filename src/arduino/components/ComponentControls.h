// Interactive controls of placed parts: which controls a kind offers, what
// they show, how press, drag and release change the part's parameters, and
// the overlay cards of sensor inputs.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

// A forward declaration is enough here, since QPainter appears only as a pointer.
class QPainter;

namespace studio::arduino {

// Describes one control; the part's current state comes separately as the parameters object. The
// functions below take both by const reference, so reading or operating a control leaves the
// record as it was.
struct ComponentControl
{
    enum Kind { Toggle = 0, Momentary = 1, Slider = 2, Knob = 3, Choice = 4 };

    QString key;
    QString label;
    QString parameter;
    // Holds a Kind as a plain int, so the compiler does not reject a number outside the
    // enumeration.
    int kind = Toggle;
    QRectF rect;
    double minimum = 0;
    double maximum = 1;
    QJsonValue value;
    // Undefined is not the same as JSON null: a default-constructed QJsonValue, such as value
    // above, is null, so isUndefined() can tell a missing default from a null one.
    QJsonValue defaultValue = QJsonValue(QJsonValue::Undefined);
    QString unit;
    bool overlay = false;
    bool logarithmic = false;
    bool integer = false;
    bool reversed = false;
};

QRectF fractionRect(const QRectF &rect, double fx, double fy, double fw, double fh);
QRectF controlArea(const ComponentDefinition &definition);
QList<ComponentControl> componentControls(const ComponentDefinition &definition, const QJsonObject &parameters);
QJsonValue controlValue(const ComponentControl &control, const QJsonObject &parameters);
double controlNumber(const ComponentControl &control, const QJsonObject &parameters);
double controlLevel(const ComponentControl &control, const QJsonObject &parameters);
// The result is a set: a section given twice counts once, and the order in the stored value is
// lost.
QSet<int> parseSwitchSections(const QJsonValue &value);
QString formatSwitchSections(const QSet<int> &sections);

// Gestures: each returns the parameter changes (empty: nothing changes).
QRectF controlHitRect(const ComponentControl &control);
int controlAt(const QList<ComponentControl> &controls, const QPointF &point);
// The parameters are const, so the caller has to apply the returned entries itself.
QJsonObject pressControl(const ComponentControl &control, const QJsonObject &parameters, const QPointF &point);
QJsonObject dragControl(const ComponentControl &control, const QJsonObject &parameters, const QPointF &point);
QJsonObject releaseControl(const ComponentControl &control, const QJsonObject &parameters);

QString controlReadout(const ComponentControl &control, const QJsonObject &parameters);
void paintControlOverlays(QPainter *painter, const QList<ComponentControl> &controls, const QJsonObject &parameters,
                          bool light);

} // namespace studio::arduino
