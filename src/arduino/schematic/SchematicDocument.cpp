/*
 * Turns a schematic into JSON and back, and holds the rules for symbols, references, net ids and
 * pin order. Loading checks the file's size, parses it and passes the object to fromJson, which
 * reads the parts first because nets may only name pins collected from them. Everything is built
 * in a local document, and the caller's one is replaced only once all checks have passed.
 * Structural errors reject the file, while overlong descriptive texts are mostly just cut. What
 * toJson leaves out is as significant as what it writes, since the reader treats the presence of
 * some keys as a claim to be checked.
 */
#include "arduino/schematic/SchematicDocument.h"

#include "arduino/circuit/PinKey.h"
#include "arduino/components/PaletteColours.h"
#include "core/FileRead.h"
#include "core/FileWrite.h"
#include "core/Localization.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <tuple>

namespace studio::arduino {

namespace {

// The key names the parameter holding a part's value, and factor converts it to the shown unit: a
// capacitance of 0.0001 times 1000000 gives 100 мкФ. An empty key means the kind has no numeric
// value to show.
struct KindInfo
{
    QString prefix;
    QString key;
    double factor = 1;
    QString unit;
};

// Built once, on first use. Its keys also define which symbols schematicSymbolKind accepts, so a
// new row affects symbols, references and value texts together. "module" has no row and relies on
// the fallbacks.
const QHash<QString, KindInfo> &kindTable()
{
    static const QHash<QString, KindInfo> table = {
        {"resistor", {"R", "resistance", 1, "Ом"}},
        {"potentiometer", {"R", "resistance", 1, "Ом"}},
        {"light-resistor", {"R", "resistance", 1, "Ом"}},
        {"capacitor", {"C", "capacitance", 1000000, "мкФ"}},
        {"inductor", {"L", "inductance", 1000, "мГн"}},
        {"diode", {"VD", {}, 1, {}}},
        {"zener", {"VD", {}, 1, {}}},
        {"led", {"VD", {}, 1, {}}},
        {"switch", {"S", {}, 1, {}}},
        {"dc-motor", {"M", {}, 1, {}}},
        {"ground", {"P", {}, 1, {}}},
        {"battery", {"P", "voltage", 1, "В"}},
    };
    return table;
}

QJsonArray pointJson(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

QJsonObject pinRefJson(const PinRef &ref)
{
    return QJsonObject{{"part", ref.component}, {"pin", ref.pin}};
}

// Missing or mistyped fields become empty strings without an error. The callers catch them when
// the resulting key matches no expected pin.
PinRef readPinRef(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    return PinRef{o.value("part").toString(), o.value("pin").toString()};
}

// Accepts exactly two numbers within the allowed range and leaves *out untouched otherwise.
bool readPoint(const QJsonValue &value, QPointF *out)
{
    if (!value.isArray())
        return false;
    const QJsonArray a = value.toArray();
    if (a.size() != 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
        return false;
    const QPointF p(a.at(0).toDouble(), a.at(1).toDouble());
    if (!isSchematicPosition(p))
        return false;
    *out = p;
    return true;
}

// The result is always false, so a reader can report and leave in one return statement. The error
// pointer may be null.
bool fail(QString *error, const char *message)
{
    if (error)
        *error = Localization::tr(message);
    return false;
}

// Accepts a route only if it is a tree whose terminals are exactly the net's pins. The net's pins
// must already be filled in. No message is set here, as readNets supplies it.
bool readRoute(const QJsonObject &object, const SchematicNet &net, SchematicRoute *out)
{
    const QJsonArray points = object.value("points").toArray();
    const QJsonArray segments = object.value("segments").toArray();
    // A tree has one segment fewer than points. An object without points fails too, which is why
    // toJson writes no route at all for an empty one.
    if (points.size() < net.pins.size() || points.size() > kSchematicRoutePointLimit
        || segments.size() != points.size() - 1)
        return false;
    // Holds the pins not yet met. Removing a key fails for a foreign pin and for one met twice,
    // and anything left at the end is a pin the route does not reach.
    QSet<QString> open;
    for (const PinRef &pin : net.pins)
        open.insert(pinKey(pin));
    SchematicRoute route;
    for (const QJsonValue &value : points) {
        const QJsonObject p = value.toObject();
        SchematicRoutePoint point;
        if (!readPoint(p.value("position"), &point.position))
            return false;
        if (p.contains("terminal")) {
            point.terminal = readPinRef(p.value("terminal"));
            if (!open.remove(pinKey(point.terminal)))
                return false;
        }
        route.points.append(point);
    }
    if (!open.isEmpty())
        return false;
    const int count = int(route.points.size());
    QList<QList<int>> neighbours(count);
    for (const QJsonValue &value : segments) {
        const QJsonArray s = value.toArray();
        if (!value.isArray() || s.size() != 2)
            return false;
        // A value that is not a whole number, such as 1.5, becomes -1 and is refused by the range
        // check.
        const int a = s.at(0).toInt(-1);
        const int b = s.at(1).toInt(-1);
        if (a < 0 || b < 0 || a >= count || b >= count || a == b)
            return false;
        route.segments.append({a, b});
        neighbours[a].append(b);
        neighbours[b].append(a);
    }
    // Walks from point 0 and counts what it reaches. The segment count alone is not enough: 3
    // points with {0,1} and {1,0} have the right number, but point 2 is never reached. Connected
    // and one segment fewer than points together rule out loops.
    if (count > 0) {
        QList<bool> seen(count, false);
        QList<int> stack{0};
        seen[0] = true;
        int reached = 1;
        while (!stack.isEmpty()) {
            const int at = stack.takeLast();
            for (int n : neighbours.at(at))
                if (!seen.at(n)) {
                    seen[n] = true;
                    ++reached;
                    stack.append(n);
                }
        }
        if (reached != count)
            return false;
    }
    *out = route;
    return true;
}

// One part's pins, each id once in the document (pinKeys), a module's
// places (side and row) each once; false with the error otherwise.
bool readPartPins(const QJsonArray &pins, SchematicPart *part, QSet<QString> *pinKeys, QString *error)
{
    QSet<QPair<int, int>> places;
    for (const QJsonValue &pinValue : pins) {
        const QJsonObject p = pinValue.toObject();
        SchematicPin pin;
        pin.id = p.value("id").toString();
        // The key joins part and pin, so two parts may both have a pin with the same id, but one
        // part may not.
        const QString key = pinKey(PinRef{part->id, pin.id});
        if (!isSchematicIdentifier(pin.id) || pinKeys->contains(key))
            return fail(error, "Некорректный вывод компонента.");
        // Side 0 and row -1 mean that no place was given.
        pin.side = p.value("side").toInt(0);
        pin.row = p.value("row").toInt(-1);
        // One of the two keys is enough to demand both: a side without a row leaves the row at -1
        // and fails. Only modules may have placed pins.
        if (p.contains("side") || p.contains("row")) {
            if (part->symbol != QLatin1String("module") || (pin.side != -1 && pin.side != 1) || pin.row < 0
                || pin.row >= kSchematicPinLimit || places.contains({pin.side, pin.row}))
                return fail(error, "Некорректный вывод компонента.");
            places.insert({pin.side, pin.row});
        }
        pin.label = p.value("label").toString().left(90);
        pinKeys->insert(key);
        part->pins.append(pin);
    }
    return true;
}

// The parts, each id once, into doc; their pins' keys into pinKeys.
bool readParts(const QJsonArray &parts, SchematicDocument *doc, QSet<QString> *pinKeys, QString *error)
{
    QSet<QString> partIds;
    for (const QJsonValue &value : parts) {
        const QJsonObject o = value.toObject();
        SchematicPart part;
        part.id = o.value("id").toString();
        // Ids, positions and pin counts are refused when wrong, since nets and drawing depend on
        // them. The texts below are only cut to length.
        if (!isSchematicIdentifier(part.id) || partIds.contains(part.id)
            || !readPoint(o.value("position"), &part.position) || !o.value("pins").isArray()
            || o.value("pins").toArray().size() > kSchematicPinLimit)
            return fail(error, "Некорректный компонент на схеме.");
        partIds.insert(part.id);
        part.symbol = schematicSymbolKind(o.value("symbol").toString());
        part.type = o.value("type").toString().left(128);
        part.reference = o.value("reference").toString().left(18);
        part.label = o.value("label").toString().left(100);
        part.value = o.value("value").toString().left(80);
        const QJsonArray pins = o.value("pins").toArray();
        // Any other symbol with more than four pins becomes a module. This has to be settled
        // before the pins are read, because readPartPins checks the symbol when a pin has a place.
        if (part.symbol != QLatin1String("module") && pins.size() > 4)
            part.symbol = QStringLiteral("module");
        if (!readPartPins(pins, &part, pinKeys, error))
            return false;
        doc->parts.append(part);
    }
    return true;
}

// The nets into doc: ids and shown names once each, every pin a part's and
// on one net only, two pins at least, a valid route if any.
bool readNets(const QJsonArray &nets, const QSet<QString> &pinKeys, SchematicDocument *doc, QString *error)
{
    QSet<QString> netIds;
    QSet<QString> displayNames;
    // Lives across all nets, so a pin is refused both on a second net and when listed twice on the
    // same one.
    QSet<QString> usedPins;
    for (const QJsonValue &value : nets) {
        const QJsonObject o = value.toObject();
        SchematicNet net;
        net.id = o.value("id").toString();
        net.name = o.value("name").toString();
        // Shown names are compared as well as ids, the same rule renameNet applies when the user
        // types a name.
        if (!isSchematicIdentifier(net.id) || net.name.size() > 40 || netIds.contains(net.id)
            || displayNames.contains(net.displayName()))
            return fail(error, "Повторяется имя электрической цепи.");
        netIds.insert(net.id);
        displayNames.insert(net.displayName());
        for (const QJsonValue &pinValue : o.value("pins").toArray()) {
            const PinRef ref = readPinRef(pinValue);
            const QString key = pinKey(ref);
            if (!pinKeys.contains(key) || usedPins.contains(key))
                return fail(error, "Вывод отсутствует или уже занят другой цепью.");
            usedPins.insert(key);
            net.pins.append(ref);
        }
        if (net.pins.size() < 2)
            return fail(error, "Цепь должна соединять хотя бы два вывода.");
        // Read after the pins, since the terminals are matched against them. A net without the key
        // keeps an empty route.
        if (o.contains("route") && !readRoute(o.value("route").toObject(), net, &net.route))
            return fail(error, "Некорректный маршрут провода.");
        doc->nets.append(net);
    }
    return true;
}

} // namespace

// Unknown kinds are not an error: they become a generic module.
QString schematicSymbolKind(const QString &kind)
{
    return kindTable().contains(kind) ? kind : QStringLiteral("module");
}

QString referencePrefix(const QString &symbol)
{
    const auto it = kindTable().constFind(symbol);
    return it == kindTable().constEnd() ? QStringLiteral("U") : it->prefix;
}

// Takes the lowest free number, so gaps are filled: with R1 and R3 present the next resistor is
// R2. Kinds with the same prefix share the numbering, so a potentiometer counts along with
// resistors.
QString nextFreeReference(const QList<SchematicPart> &parts, const QString &symbol)
{
    const QString prefix = referencePrefix(symbol);
    QSet<QString> taken;
    for (const SchematicPart &part : parts)
        taken.insert(part.reference);
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

// Gives an empty text when the kind has no value or the parameter is absent, so the caller never
// gets a bare unit.
QString partValueText(const QString &symbol, const QJsonObject &parameters)
{
    if (symbol == QLatin1String("led")) {
        // A palette colour reads by its name; any other colour text as written.
        const QJsonValue color = parameters.value("color");
        if (!color.isString())
            return {};
        const QString name = paletteColourName(color.toString());
        return name.isEmpty() ? color.toString() : name;
    }
    const auto it = kindTable().constFind(symbol);
    if (it == kindTable().constEnd() || it->key.isEmpty() || !parameters.contains(it->key))
        return {};
    // A parameter that is not a number counts as 0. Six significant digits are kept, so 4700 reads
    // "4700 Ом" while 1000000 switches to "1e+06 Ом".
    const double x = parameters.value(it->key).toDouble(0) * it->factor;
    return QString::number(x, 'g', 6) + QLatin1Char(' ') + it->unit;
}

// The length is counted in UTF-16 units, and the limit of 128 is inclusive.
bool isSchematicIdentifier(const QString &text)
{
    return !text.isEmpty() && text.size() <= 128 && !text.contains(QLatin1Char(':')) && !text.contains(QChar(0));
}

// Rejects NaN and infinities as well as coordinates beyond 1e8 in either direction.
bool isSchematicPosition(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y()) && std::abs(point.x()) <= 1e8
           && std::abs(point.y()) <= 1e8;
}

// Avoids names as well as ids, so a new id cannot equal a name the user gave to another net. With
// "SDA" taken the result is "SDA_2", and with no wish the search runs N1, N2 and so on.
QString uniqueNetId(const QList<SchematicNet> &nets, const QString &wish)
{
    QSet<QString> taken;
    for (const SchematicNet &net : nets) {
        taken.insert(net.id);
        if (!net.name.isEmpty())
            taken.insert(net.name);
    }
    if (!wish.isEmpty() && !taken.contains(wish))
        return wish;
    for (int n = wish.isEmpty() ? 1 : 2;; ++n) {
        const QString candidate =
            wish.isEmpty() ? QStringLiteral("N") + QString::number(n) : wish + QLatin1Char('_') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

// Orders board pins as 5V and 3V3 first, signals next and the GND pins last.
bool schematicBoardPinLess(const SchematicPin &a, const SchematicPin &b)
{
    const auto group = [](const QString &id) {
        if (id == QLatin1String("5V") || id == QLatin1String("3V3"))
            return 0;
        return id.startsWith(QLatin1String("GND")) ? 2 : 1;
    };
    const int ga = group(a.id);
    const int gb = group(b.id);
    if (ga != gb)
        return ga < gb;
    // Supply pins compare equal among themselves, and so do grounds, so their relative order
    // depends on the sort being stable.
    if (ga != 1)
        return false;
    // Compares the first character, then the number after it, so D2 comes before D10, which plain
    // text order would reverse. Ids without a number follow the numbered ones with the same first
    // character, and the full id breaks ties.
    const auto key = [](const QString &id) {
        bool ok = false;
        const int n = id.mid(1).toInt(&ok, 10);
        return std::make_tuple(id.left(1), !ok, ok ? n : 0, id);
    };
    return key(a.id) < key(b.id);
}

int SchematicRoute::indexOfTerminal(const PinRef &pin) const
{
    for (int i = 0; i < points.size(); ++i)
        if (points.at(i).terminal == pin)
            return i;
    return -1;
}

QJsonObject SchematicDocument::toJson() const
{
    QJsonArray partArray;
    for (const SchematicPart &part : parts) {
        QJsonArray pinArray;
        for (const SchematicPin &pin : part.pins) {
            QJsonObject p{{"id", pin.id}, {"label", pin.label}};
            // Default places are left out because readPartPins takes either key as a placed pin
            // and would refuse side 0.
            if (pin.side != 0)
                p.insert("side", pin.side);
            if (pin.row >= 0)
                p.insert("row", pin.row);
            pinArray.append(p);
        }
        partArray.append(QJsonObject{{"id", part.id},
                                     {"type", part.type},
                                     {"symbol", part.symbol},
                                     {"reference", part.reference},
                                     {"label", part.label},
                                     {"value", part.value},
                                     {"position", pointJson(part.position)},
                                     {"pins", pinArray}});
    }
    QJsonArray netArray;
    for (const SchematicNet &net : nets) {
        QJsonArray pinArray;
        for (const PinRef &pin : net.pins)
            pinArray.append(pinRefJson(pin));
        QJsonObject n{{"id", net.id}, {"name", net.name}, {"pins", pinArray}};
        // The missing key is how an automatically routed net is stored.
        if (!net.route.isEmpty()) {
            QJsonArray points;
            for (const SchematicRoutePoint &point : net.route.points) {
                QJsonObject p{{"position", pointJson(point.position)}};
                // Only points on a pin get this key; on a plain bend the reader would look for a
                // matching pin and refuse the route.
                if (!point.terminal.component.isEmpty())
                    p.insert("terminal", pinRefJson(point.terminal));
                points.append(p);
            }
            QJsonArray segments;
            for (const auto &s : net.route.segments)
                segments.append(QJsonArray{s.first, s.second});
            n.insert("route", QJsonObject{{"points", points}, {"segments", segments}});
        }
        netArray.append(n);
    }
    return QJsonObject{{"format", "kelvaris-schematic"},
                       {"version", 1},
                       {"title", title},
                       {"note", note},
                       {"parts", partArray},
                       {"nets", netArray}};
}

// On failure the caller's document is unchanged and the error, if requested, says why.
bool SchematicDocument::fromJson(const QJsonObject &json, SchematicDocument *document, QString *error)
{
    const QJsonValue version = json.value("version");
    if (json.value("format").toString() != QLatin1String("kelvaris-schematic") || !json.value("format").isString()
        || !version.isDouble() || version.toDouble() != 1.0 || !json.value("parts").isArray()
        || !json.value("nets").isArray())
        return fail(error, "Неподдерживаемый формат принципиальной схемы.");
    SchematicDocument doc;
    doc.title = json.value("title").toString().left(160);
    doc.note = json.value("note").toString().left(350);
    const QJsonArray parts = json.value("parts").toArray();
    const QJsonArray nets = json.value("nets").toArray();
    if (parts.size() > kSchematicPartLimit || nets.size() > kSchematicNetLimit)
        return fail(error, "Слишком большая схема.");
    QSet<QString> pinKeys;
    // The order matters: readParts fills pinKeys, and readNets accepts no pin outside that set.
    if (!readParts(parts, &doc, &pinKeys, error) || !readNets(nets, pinKeys, &doc, error))
        return false;
    *document = doc;
    return true;
}

bool SchematicDocument::save(const QString &path, QString *error) const
{
    const QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    return writeFileAtomically(path, bytes, error, false);
}

bool SchematicDocument::load(const QString &path, SchematicDocument *document, QString *error)
{
    QFile file(path);
    if (!openRegularFile(file, path, error))
        return false;
    // Checked before reading, so an oversized file is refused without loading it into memory.
    if (file.size() > kSchematicFileLimit)
        return fail(error, "Схема превышает 40 МБ.");
    // Read at most one byte past the cap, in case the file grew after the check.
    const QByteArray bytes = file.read(kSchematicFileLimit + 1);
    if (bytes.size() > kSchematicFileLimit)
        return fail(error, "Схема превышает 40 МБ.");
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
    // The parser's own message is passed on as it is, unlike the translated ones from fail.
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return false;
    }
    // Valid JSON that is not an object, such as an array, is passed on as an empty object, which
    // fromJson refuses as an unsupported format.
    return fromJson(json.isObject() ? json.object() : QJsonObject(), document, error);
}

} // namespace studio::arduino
