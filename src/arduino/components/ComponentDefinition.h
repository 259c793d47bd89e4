// The read-only catalogue of circuit component kinds: one record per kind,
// built once on first use and never changed afterwards.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace studio::arduino {

struct PinDefinition
{
    QString name;   // the identifier wire ends refer to; unique within a kind
    QString label;  // caption; equals name unless the kind gives another
    QPointF offset; // before rotation, scene units, y downwards

    bool operator==(const PinDefinition &) const = default;
};

struct ComponentDefinition
{
    ComponentDefinition() = default;
    // available = (model != "unavailable"); the note follows it.
    ComponentDefinition(const QString &type, const QString &title, const QString &category, const QString &model,
                        const QList<PinDefinition> &pins, const QJsonObject &defaults);

    QString type;
    QString title;
    QString category;
    QString model;
    int version = 1;
    QList<PinDefinition> pins;
    QJsonObject defaults;
    bool available = false;
    bool listed = true;
    // Set only by the behaviour-model families: the kind is simulated by a
    // per-step model and its legs plug into breadboard holes, which the
    // circuit's contact search reads. The catalogue's own description of the
    // record calls this flag `behaviourModel`; it is one member under the
    // name its readers use.
    bool mountsOnBreadboard = false;
    QString note;
    QStringList libraries;
};

// The catalogue in its order; built on the first call (thread-safe).
const QList<ComponentDefinition> &componentCatalog();
// First record of that exact type, the wire junction for "wire-junction",
// or null. Pointers stay valid for the life of the process.
const ComponentDefinition *componentDefinition(const QString &type);
// The single-pin junction; kept outside componentCatalog().
const ComponentDefinition &wireJunctionDefinition();

void appendComponent(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                     const QString &category, const QString &model, const QList<PinDefinition> &pins,
                     const QJsonObject &defaults);
void appendPlannedComponent(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                            const QString &category, const QStringList &libraries = {});

// The whole build: the table, the model families (analog, digital,
// peripheral, stepper), then the pass that merges in the appearance library.
void buildComponentCatalog(QList<ComponentDefinition> &catalog);
// The table step alone (122 base rows), for tests that look at the rows as
// the table writes them, before the families and the appearance pass.
void appendCatalogTable(QList<ComponentDefinition> &catalog);
// The final pass on its own: appearance pins (catalogue captions kept),
// topology merged into defaults, the 64-row note, `listed`.
void applyAppearanceToCatalog(QList<ComponentDefinition> &catalog);

// Two pins at (0, 30) and (100, 30), each labelled with its own name.
QList<PinDefinition> twoTerminalPins(const QString &first, const QString &second);

} // namespace studio::arduino
