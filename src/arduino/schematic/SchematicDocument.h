// A schematic as a plain value: parts with pins, nets with their drawn
// routes; its checks, its .kvschematic reader and writer, the edits that keep
// its invariants, and the builders from a circuit and from a robot's pins.
#pragma once

#include "arduino/components/CircuitDocument.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace studio::arduino {

inline constexpr int kSchematicPartLimit = 5000;
inline constexpr int kSchematicNetLimit = 60000;
inline constexpr int kSchematicPinLimit = 850;
inline constexpr int kSchematicRoutePointLimit = 60000;
inline constexpr qint64 kSchematicFileLimit = 41943040;

struct SchematicPin
{
    QString id;
    QString label;
    int side = 0; // 0 automatic, -1 left edge, +1 right edge
    int row = -1; // -1 automatic, else 0..849 from the top
    bool operator==(const SchematicPin &) const = default;
};

struct SchematicPart
{
    QString id;
    QString type;
    QString symbol;
    QString reference;
    QString label;
    QString value;
    QPointF position;
    QList<SchematicPin> pins;
    bool operator==(const SchematicPart &) const = default;
};

struct SchematicRoutePoint
{
    QPointF position;
    PinRef terminal; // empty component for a bend or junction
    bool operator==(const SchematicRoutePoint &) const = default;
};

struct SchematicRoute
{
    QList<SchematicRoutePoint> points;
    QList<QPair<int, int>> segments;
    bool operator==(const SchematicRoute &) const = default;

    bool isEmpty() const { return segments.isEmpty(); }
    int indexOfTerminal(const PinRef &pin) const;
    // Joins the two neighbours of a point on exactly two segments.
    void removePoint(int index);
};

struct SchematicNet
{
    QString id;
    QString name;
    QList<PinRef> pins;
    SchematicRoute route;
    bool operator==(const SchematicNet &) const = default;

    QString displayName() const { return name.isEmpty() ? id : name; }
};

struct SchematicDocument
{
    QString title = QStringLiteral("Принципиальная схема");
    QString note;
    QList<SchematicPart> parts;
    QList<SchematicNet> nets;
    bool operator==(const SchematicDocument &) const = default;

    QJsonObject toJson() const;
    // On failure leaves *document untouched and names the first fault.
    static bool fromJson(const QJsonObject &json, SchematicDocument *document, QString *error);
    bool save(const QString &path, QString *error) const;
    static bool load(const QString &path, SchematicDocument *document, QString *error);

    // Edits: each keeps every invariant or changes nothing.
    bool addPart(const QString &type, const QPointF &position);
    bool connectPins(const PinRef &a, const PinRef &b);
    bool reconnectPin(const PinRef &from, const PinRef &to);
    void disconnectPin(const PinRef &pin);
    void removePart(const QString &id);

    static SchematicDocument fromCircuit(const CircuitDocument &circuit);
    // pins: signal id -> Uno pin; an invalid table gives parts without nets.
    static SchematicDocument fromRobotWiring(const QJsonObject &pins);
};

QString schematicSymbolKind(const QString &kind);
QString referencePrefix(const QString &symbol);
QString nextFreeReference(const QList<SchematicPart> &parts, const QString &symbol);
QString partValueText(const QString &symbol, const QJsonObject &parameters);
bool isSchematicIdentifier(const QString &text);
bool isSchematicPosition(const QPointF &point);
QString uniqueNetId(const QList<SchematicNet> &nets, const QString &wish);
bool schematicBoardPinLess(const SchematicPin &a, const SchematicPin &b);

// One part for a catalogue type; an empty part for an unknown type.
SchematicPart makeSchematicPart(const QString &type, const QString &id);

// Positions every part and gives module pins their sides and rows.
void arrangeSchematic(SchematicDocument &document);
bool isBoardModule(const SchematicPart &part);
bool isBoardPart(const SchematicPart &part);
QSizeF partBodySize(const SchematicPart &part);

} // namespace studio::arduino
