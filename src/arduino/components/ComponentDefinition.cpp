/*
 * Builds the catalogue of component kinds on first request and answers lookups by type from it.
 * The build appends the base table and the model families to one list, then a last pass lays the
 * appearance library's pins and topology over the records and decides which are listed. The
 * finished list is a const static, which lets the type index hold plain pointers into it. The wire
 * junction has a static of its own: it can be looked up by type but is not in the list.
 */
#include "arduino/components/ComponentDefinition.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/models/ModelFamilies.h"

#include <QHash>
#include <QtGlobal>

namespace studio::arduino {

namespace {

// Set while this thread builds the catalogue: a builder that looked the
// catalogue up would re-enter the one-time build and wait on itself.
thread_local bool buildingCatalog = false;

// Lowers the flag in the destructor, so an exception during the build does not leave it raised.
// Guards do not nest: the end of an inner one would clear the flag for the outer one too.
struct BuildGuard
{
    BuildGuard() { buildingCatalog = true; }
    ~BuildGuard() { buildingCatalog = false; }
};

QList<ComponentDefinition> makeCatalog()
{
    QList<ComponentDefinition> catalog;
    buildComponentCatalog(catalog);
    return catalog;
}

} // namespace

ComponentDefinition::ComponentDefinition(const QString &type_, const QString &title_, const QString &category_,
                                         const QString &model_, const QList<PinDefinition> &pins_,
                                         const QJsonObject &defaults_)
    : type(type_)
    , title(title_)
    , category(category_)
    , model(model_)
    , pins(pins_)
    , defaults(defaults_)
{
    // The match is exact and case-sensitive, so any other model string, even an empty one, counts
    // as available.
    available = model != QLatin1String("unavailable");
    note = available ? QStringLiteral("Модель доступна")
                     : QStringLiteral("Модель запланирована; симуляция пока недоступна");
}

const QList<ComponentDefinition> &componentCatalog()
{
    Q_ASSERT_X(!buildingCatalog, "componentCatalog", "a catalogue builder looked the catalogue up");
    static const QList<ComponentDefinition> catalog = makeCatalog();
    return catalog;
}

const ComponentDefinition &wireJunctionDefinition()
{
    static const ComponentDefinition junction = [] {
        ComponentDefinition d(QStringLiteral("wire-junction"), QStringLiteral("Узел соединения"), QString(),
                              QStringLiteral("wire-junction"),
                              {PinDefinition{QStringLiteral("j"), QStringLiteral("Узел соединения"), QPointF(0, 0)}},
                              QJsonObject());
        // The junction never goes through applyAppearanceToCatalog, which sets this flag for
        // catalogue records, so it is cleared by hand.
        d.listed = false;
        return d;
    }();
    return junction;
}

const ComponentDefinition *componentDefinition(const QString &type)
{
    // Answered ahead of the index, because the junction is not in the catalogue; this path does
    // not start the catalogue build either.
    if (type == QLatin1String("wire-junction"))
        return &wireJunctionDefinition();
    // Type -> the first record of that type; the catalogue never changes.
    static const QHash<QString, const ComponentDefinition *> index = [] {
        QHash<QString, const ComponentDefinition *> out;
        for (const ComponentDefinition &d : componentCatalog()) {
            // A later record with the same type stays in the catalogue but cannot be reached
            // through this lookup.
            if (!out.contains(d.type))
                out.insert(d.type, &d);
        }
        return out;
    }();
    return index.value(type, nullptr);
}

void appendComponent(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                     const QString &category, const QString &model, const QList<PinDefinition> &pins,
                     const QJsonObject &defaults)
{
    catalog.append(ComponentDefinition(type, title, category, model, pins, defaults));
}

void appendPlannedComponent(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                            const QString &category, const QStringList &libraries)
{
    // The model string makes the constructor clear available and choose the "planned" note. The
    // record starts without pins; the appearance pass may still supply them.
    ComponentDefinition d(type, title, category, QStringLiteral("unavailable"), {}, QJsonObject());
    d.libraries = libraries;
    catalog.append(d);
}

QList<PinDefinition> twoTerminalPins(const QString &first, const QString &second)
{
    return {PinDefinition{first, first, QPointF(0, 30)}, PinDefinition{second, second, QPointF(100, 30)}};
}

void applyAppearanceToCatalog(QList<ComponentDefinition> &catalog)
{
    for (ComponentDefinition &d : catalog) {
        QList<PinDefinition> pins = componentPins(d.type);
        // A type for which the appearance library has no pins keeps those the catalogue gave it.
        if (!pins.isEmpty()) {
            // The first catalogue caption of each name that differs from it.
            QHash<QString, QString> captions;
            for (const PinDefinition &old : d.pins) {
                if (old.label != old.name && !captions.contains(old.name))
                    captions.insert(old.name, old.label);
            }
            for (PinDefinition &pin : pins) {
                const auto caption = captions.constFind(pin.name);
                if (caption != captions.constEnd())
                    pin.label = caption.value();
            }
            // Names, order and offsets now come from the appearance library and only captions
            // carry over, so a catalogue pin whose name is absent there disappears.
            d.pins = pins;
        }
        const QJsonObject topology = componentTopology(d.type);
        // insert() replaces an existing key, so topology wins over a default of the same name.
        for (auto it = topology.begin(); it != topology.end(); ++it)
            d.defaults.insert(it.key(), it.value());
        if (d.type == QLatin1String("breadboard-full") && d.defaults.value(QLatin1String("railHoles")).toInt(0) == 50)
            d.note = QStringLiteral("64 ряда A–E/F–J; по 50 гнёзд на шину, разрыв между 25 и 26");
        // Overwrites whatever a builder stored. Resistor and potentiometer are listed even without
        // an image, the ammeter not even with one.
        d.listed = (hasComponentImage(d.type) || d.type == QLatin1String("resistor")
                    || d.type == QLatin1String("potentiometer"))
                   && d.type != QLatin1String("ammeter");
    }
}

void buildComponentCatalog(QList<ComponentDefinition> &catalog)
{
    const BuildGuard guard;
    // The order of these calls is the catalogue order and decides which of two records with one
    // type is found. The appearance pass must come last, as it changes only records already in the
    // list.
    appendCatalogTable(catalog);
    appendAnalogDefinitions(catalog);
    appendDigitalDefinitions(catalog);
    appendPeripheralDefinitions(catalog);
    appendStepperDefinitions(catalog);
    applyAppearanceToCatalog(catalog);
}

} // namespace studio::arduino
