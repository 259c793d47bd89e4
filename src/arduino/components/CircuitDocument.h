// The circuit project (.kvcircuit) as a plain value, with its validating
// reader (which upgrades format version 1), its writer and the file I/O.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>

namespace studio::arduino {

struct PinRef
{
    QString component;
    QString pin;
    bool operator==(const PinRef &) const = default;
};

struct CircuitComponent
{
    QString id;
    QString type;
    int version = 1;
    QPointF position;
    double rotation = 0;
    QJsonObject parameters;
    bool operator==(const CircuitComponent &) const = default;
};

struct CircuitWire
{
    QString id;
    PinRef from;
    PinRef to;
    QColor color = QColor(0xdd, 0x3c, 0x40);
    QList<QPointF> route;
    bool automaticColor = false;
    bool operator==(const CircuitWire &) const = default;
};

struct CircuitDocument
{
    QString board = QStringLiteral("uno");
    bool physicalContacts = true;
    QMap<QString, QString> sources;
    QMap<QString, QString> libraries;
    QList<CircuitComponent> components;
    QList<CircuitWire> wires;

    bool operator==(const CircuitDocument &) const = default;

    QJsonObject toJson() const;
    // On success replaces *document wholesale; on failure leaves it untouched.
    static bool fromJson(const QJsonObject &json, CircuitDocument *document, QString *error);
    // Checks the document by reading its own JSON back, then writes through the one writer (core/FileWrite.h).
    bool save(const QString &path, QString *error) const;
    static bool load(const QString &path, CircuitDocument *document, QString *error);
    // The bytes of a file as load reads them: JSON parse, then fromJson.
    static bool fromData(const QByteArray &data, CircuitDocument *document, QString *error);

    const CircuitComponent *component(const QString &id) const;
    CircuitComponent *mutableComponent(const QString &id);
    QPointF pinPosition(const PinRef &ref) const;
};

bool isCircuitProjectFile(const QString &path);
QString newObjectId();
bool isValidSourceFileName(const QString &name);
bool isValidObjectId(const QString &id);

// Limits of a readable circuit.
inline constexpr qint64 kCircuitFileLimit = 32 * 1024 * 1024;
inline constexpr int kCircuitComponentLimit = 5000;
inline constexpr int kCircuitWireLimit = 20000;
inline constexpr int kCircuitContactLimit = 20000;
inline constexpr int kCircuitRoutePointLimit = 1000;

} // namespace studio::arduino
