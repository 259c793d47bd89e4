/*
 * Turns a circuit project into JSON and back, refusing input that breaks its rules. Loading runs
 * from the capped file read through JSON parsing to fromJson, which fills a local document in a
 * fixed order: board, sources and libraries, components, then wires. Components come before wires
 * because each wire end is looked up among the components already read. Every reading step returns
 * false through fail, which carries the message up, and the first failure ends the read. Saving
 * passes through the same reader, so both directions share one set of rules. The lookups at the
 * end serve callers that already hold a document.
 */
#include "arduino/components/CircuitDocument.h"

#include "arduino/circuit/PinKey.h"
#include "arduino/components/ComponentDefinition.h"
#include "core/FileWrite.h"
#include "core/JsonRead.h"
#include "core/Localization.h"
#include "arduino/components/ArduinoBoard.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTransform>
#include <QUuid>

#include <cmath>

namespace studio::arduino {

namespace {

// The writer, fromJson and isCircuitProjectFile share this marker; changing it makes existing
// projects unreadable.
const QString kFormat = QStringLiteral("kelvaris-arduino-circuit");

// Returning false lets a caller report and leave in one statement. A null error just drops the
// message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The whole name must match: a letter, digit or underscore first, then also dots and hyphens, then
// one of the listed lower-case extensions. Slashes, backslashes and spaces match nowhere, so a
// name cannot carry a path.
const QRegularExpression &sourceNamePattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[\\p{L}\\p{N}_][\\p{L}\\p{N}_.-]*\\.(ino|cpp|c|h|hpp)")));
    return pattern;
}

const QRegularExpression &railHolePattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("([LR][+-])([0-9]+)")));
    return pattern;
}

// Former two rail halves of 31 and 32 holes onto halves of 25.
QString renumberedRailPin(const QString &pin)
{
    const QRegularExpressionMatch m = railHolePattern().match(pin);
    if (!m.hasMatch())
        return pin;
    // The conversion fails on a number too long for an int, and such a pin stays as it was, like
    // one outside 1 to 63.
    bool ok = false;
    const int n = m.captured(2).toInt(&ok);
    if (!ok || n < 1 || n > 63)
        return pin;
    // Each half is scaled on its own so that no hole crosses the split: 1 stays 1, 31 becomes 25,
    // 32 becomes 26 and 63 becomes 50. Fewer holes remain, so neighbours can merge: 3 and 4 both
    // become 3.
    const double m2 = n <= 31 ? std::round((n - 1) * 24.0 / 30.0) + 1 : std::round((n - 32) * 24.0 / 31.0) + 26;
    return m.captured(1) + QString::number(int(m2));
}

bool readFileCapped(const QString &path, QByteArray *data, QString *error)
{
    // A directory or device is refused before opening. A missing file passes this test and gets
    // its message from the failed open below.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(error, Localization::tr("Файл схемы не является обычным файлом."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    // Refuses an oversized file before reading its contents; a file of exactly the limit is
    // accepted.
    if (file.size() > kCircuitFileLimit)
        return fail(error, Localization::tr("Файл схемы превышает 32 МиБ."));
    // The size may change under us: read at most one byte past the limit.
    *data = file.read(kCircuitFileLimit + 1);
    if (data->size() > kCircuitFileLimit)
        return fail(error, Localization::tr("Файл схемы превышает 32 МиБ."));
    return true;
}

QJsonArray pointJson(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

QJsonObject pinRefJson(const PinRef &r)
{
    return {{QStringLiteral("component"), r.component}, {QStringLiteral("pin"), r.pin}};
}

PinRef pinRefFrom(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    return {o.value(QLatin1String("component")).toString(), o.value(QLatin1String("pin")).toString()};
}

} // namespace

// Lengths count UTF-16 units. Component and wire ids both go through this check, so an id made
// elsewhere must obey it or the document cannot be saved or read.
bool isValidObjectId(const QString &id)
{
    return !id.isEmpty() && id.size() <= 128 && !id.contains(QLatin1Char(':')) && !id.contains(QChar(0));
}

bool isValidSourceFileName(const QString &name)
{
    // The double-dot test is needed on top of the pattern, which alone would accept a name such as
    // a..ino.
    return name.size() <= 160 && !name.contains(QLatin1String("..")) && sourceNamePattern().match(name).hasMatch();
}

// A UUID without braces is 36 characters of hex digits and hyphens, so it meets isValidObjectId.
QString newObjectId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Writes the current format whatever version the document was read from, so saving an upgraded
// project makes it format 2. Nothing is checked here; save does that by reading the result.
QJsonObject CircuitDocument::toJson() const
{
    QJsonObject sourcesJson;
    for (auto it = sources.begin(); it != sources.end(); ++it)
        sourcesJson.insert(it.key(), it.value());
    QJsonObject librariesJson;
    for (auto it = libraries.begin(); it != libraries.end(); ++it)
        librariesJson.insert(it.key(), it.value());
    QJsonArray componentsJson;
    for (const CircuitComponent &c : components) {
        componentsJson.append(QJsonObject{{QStringLiteral("id"), c.id},
                                          {QStringLiteral("type"), c.type},
                                          {QStringLiteral("version"), c.version},
                                          {QStringLiteral("position"), pointJson(c.position)},
                                          {QStringLiteral("rotation"), c.rotation},
                                          {QStringLiteral("parameters"), c.parameters}});
    }
    QJsonArray wiresJson;
    for (const CircuitWire &w : wires) {
        QJsonArray route;
        for (const QPointF &p : w.route)
            route.append(pointJson(p));
        QJsonObject o{{QStringLiteral("id"), w.id},
                      {QStringLiteral("from"), pinRefJson(w.from)},
                      {QStringLiteral("to"), pinRefJson(w.to)},
                      {QStringLiteral("color"), w.color.name(QColor::HexArgb)},
                      {QStringLiteral("route"), route}};
        // Written only when set, since readWire takes a missing key as false.
        if (w.automaticColor)
            o.insert(QStringLiteral("automaticColor"), true);
        wiresJson.append(o);
    }
    return {{QStringLiteral("format"), kFormat},
            {QStringLiteral("formatVersion"), 2},
            {QStringLiteral("board"), board},
            {QStringLiteral("physicalContacts"), physicalContacts},
            {QStringLiteral("sources"), sourcesJson},
            {QStringLiteral("libraries"), librariesJson},
            {QStringLiteral("components"), componentsJson},
            {QStringLiteral("wires"), wiresJson}};
}

namespace {

// What the wires of a document being read look their ends up in.
struct ReadComponents
{
    // Ids accepted so far, used to refuse duplicates and wire ends that name no component.
    QSet<QString> ids;
    // Position of each id in the document's component list. It stays correct because reading only
    // appends to that list.
    QHash<QString, qsizetype> index;
};

// The breadboard contact mode (format 2 only) and the board profile.
bool readBoard(const QJsonObject &json, int formatVersion, CircuitDocument &doc, QString *error)
{
    // Format 2 must state the mode as a real boolean; a missing key is an error. Format 1 gets
    // false, unlike the default of a new document, which is true.
    if (formatVersion == 2) {
        const QJsonValue contacts = json.value(QLatin1String("physicalContacts"));
        if (!contacts.isBool())
            return fail(error, Localization::tr("Повреждён режим контактов макетной платы."));
        doc.physicalContacts = contacts.toBool();
    } else {
        doc.physicalContacts = false;
    }

    doc.board = json.value(QLatin1String("board")).toString();
    // The text is kept as stored but must match a known key exactly, so a missing or differently
    // cased board fails here.
    if (!arduinoBoardOf(doc.board))
        return fail(error, Localization::tr("Неизвестный профиль Arduino: ") + doc.board);
    return true;
}

bool readSourcesAndLibraries(const QJsonObject &sourcesJson, const QJsonObject &librariesJson, CircuitDocument &doc,
                             QString *error)
{
    for (auto it = sourcesJson.begin(); it != sourcesJson.end(); ++it) {
        // One bad name or one value that is not text rejects the whole project instead of dropping
        // the entry.
        if (!isValidSourceFileName(it.key()) || !it.value().isString())
            return fail(error, Localization::tr("Недопустимое имя исходного файла: ") + it.key());
        doc.sources.insert(it.key(), it.value().toString());
    }
    for (auto it = librariesJson.begin(); it != librariesJson.end(); ++it) {
        if (it.key().trimmed().isEmpty() || !it.value().isString())
            return fail(error, Localization::tr("Повреждён список библиотек проекта."));
        doc.libraries.insert(it.key(), it.value().toString());
    }
    return true;
}

// A format 1 full breadboard: the former defaults of its rows and split
// become today's, and its rails today's holes.
void upgradeFullBreadboard(CircuitComponent &c, const ComponentDefinition &def)
{
    const std::pair<const char *, int> former[] = {{"rows", 63}, {"railSplitAt", 32}};
    for (const auto &[key, oldDefault] : former) {
        const QString k = QLatin1String(key);
        // Only a missing value or the old default moves to the new one; a deliberate choice such
        // as 30 rows stays. A value that is not an integer reads as -1, matches no old default and
        // is kept too.
        if (!c.parameters.contains(k) || c.parameters.value(k).toInt(-1) == oldDefault)
            c.parameters.insert(k, def.defaults.value(k));
    }
    if (def.defaults.contains(QLatin1String("railHoles")))
        c.parameters.insert(QStringLiteral("railHoles"), def.defaults.value(QLatin1String("railHoles")));
}

// One component entry; contacts counts the pins of known types so far.
bool readComponent(const QJsonValue &entry, int formatVersion, const ReadComponents &read, qint64 &contacts,
                   CircuitComponent &c, QString *error)
{
    if (!entry.isObject())
        return fail(error, Localization::tr("Повреждён элемент схемы."));
    const QJsonObject o = entry.toObject();
    c.id = o.value(QLatin1String("id")).toString();
    c.type = o.value(QLatin1String("type")).toString();
    // A missing or non-integer version becomes 0, which the check below refuses. A missing
    // rotation becomes 0 and is accepted.
    c.version = o.value(QLatin1String("version")).toInt(0);
    c.rotation = o.value(QLatin1String("rotation")).toDouble(0);
    const QJsonValue position = o.value(QLatin1String("position"));
    const QJsonValue parameters = o.value(QLatin1String("parameters"));
    const QJsonArray pos = position.toArray();
    // The array test comes first because toArray yields an empty array for any other type. Both
    // coordinates must be finite, so no later geometry starts from a broken position.
    const bool positionOk =
        position.isArray() && pos.size() == 2 && isFiniteNumber(pos.at(0)) && isFiniteNumber(pos.at(1));
    // All checks on the entry are gathered here, before the position and parameters are taken
    // over. The id is compared with earlier components only, so the second of two duplicates is
    // the one reported.
    if (!isValidObjectId(c.id) || read.ids.contains(c.id) || c.type.isEmpty() || c.version < 1
        || !std::isfinite(c.rotation) || !positionOk || !parameters.isObject())
        return fail(error, Localization::tr("Повреждён или повторяется компонент: ") + c.id);
    c.position = QPointF(pos.at(0).toDouble(), pos.at(1).toDouble());
    c.parameters = parameters.toObject();

    // A type absent from the catalogue is still accepted and survives a save; its pins are unknown
    // and add nothing to the contact count.
    if (const ComponentDefinition *def = componentDefinition(c.type)) {
        // Must follow the assignment of the parameters above, which would otherwise overwrite the
        // upgraded values.
        if (formatVersion == 1 && c.type == QLatin1String("breadboard-full"))
            upgradeFullBreadboard(c, *def);
        // The sum runs over the whole document, so many small parts can reach the limit as well as
        // a few large breadboards. Exactly 20000 contacts still pass.
        contacts += def->pins.size();
        if (contacts > kCircuitContactLimit)
            return fail(error, Localization::tr("Слишком много контактов схемы: предел 20000."));
    }
    return true;
}

bool readComponents(const QJsonArray &componentsJson, int formatVersion, CircuitDocument &doc, ReadComponents &read,
                    QString *error)
{
    qint64 contacts = 0;
    doc.components.reserve(componentsJson.size());
    for (const QJsonValue &entry : componentsJson) {
        CircuitComponent c;
        if (!readComponent(entry, formatVersion, read, contacts, c, error))
            return false;
        read.ids.insert(c.id);
        // The size before the append is the index the component is about to get, so this line must
        // stay ahead of the append.
        read.index.insert(c.id, doc.components.size());
        doc.components.append(c);
    }
    return true;
}

// A format 1 wire's ends on a full breadboard with 50-hole rails get the
// rail pins' new numbers.
void renumberRailEnds(CircuitWire &w, const CircuitDocument &doc, const ReadComponents &read)
{
    for (PinRef *end : {&w.from, &w.to}) {
        // An end naming no component is skipped quietly here, because readWire reports it right
        // after.
        const auto found = read.index.constFind(end->component);
        if (found == read.index.constEnd())
            continue;
        const CircuitComponent &c = doc.components.at(*found);
        if (c.type != QLatin1String("breadboard-full"))
            continue;
        const ComponentDefinition *def = componentDefinition(c.type);
        // The new numbers suit only rails of 50 holes, so with any other catalogue value the
        // stored pins are left alone.
        if (def && def->defaults.value(QLatin1String("railHoles")).toInt(0) == 50)
            end->pin = renumberedRailPin(end->pin);
    }
}

// Each end's pin on its component, where the component's type is known in
// its version.
bool wireEndsKnown(const CircuitWire &w, const CircuitDocument &doc, const ReadComponents &read, QString *error)
{
    // Both components must already be known to exist: the index lookup gives 0 for a missing id
    // and would point at the first component. readWire makes that check before calling.
    for (const PinRef *end : {&w.from, &w.to}) {
        const CircuitComponent &c = doc.components.at(read.index.value(end->component));
        const ComponentDefinition *def = componentDefinition(c.type);
        // With no definition, or one of another version, the pin list cannot be relied on for this
        // component, so the pin name is accepted unchecked.
        if (!def || def->version != c.version)
            continue;
        const bool known =
            std::any_of(def->pins.begin(), def->pins.end(), [&](const PinDefinition &p) { return p.name == end->pin; });
        if (!known)
            return fail(error, Localization::tr("Отсутствующий вывод компонента: ") + pinKey(*end));
    }
    return true;
}

bool readRoute(const QJsonArray &route, CircuitWire &w, QString *error)
{
    // The count is checked before memory is reserved; 1000 points pass and 1001 do not. An empty
    // route is valid.
    if (route.size() > kCircuitRoutePointLimit)
        return fail(error, Localization::tr("Слишком длинный маршрут провода."));
    w.route.reserve(route.size());
    for (const QJsonValue &point : route) {
        const QJsonArray p = point.toArray();
        if (!point.isArray() || p.size() != 2 || !isFiniteNumber(p.at(0)) || !isFiniteNumber(p.at(1)))
            return fail(error, Localization::tr("Повреждён маршрут провода."));
        w.route.append(QPointF(p.at(0).toDouble(), p.at(1).toDouble()));
    }
    return true;
}

bool readWire(const QJsonValue &entry, int formatVersion, const CircuitDocument &doc, const ReadComponents &read,
              const QSet<QString> &wireIds, CircuitWire &w, QString *error)
{
    // An entry that is not an object gives an empty one, whose missing id then fails the combined
    // check below.
    const QJsonObject o = entry.toObject();
    w.id = o.value(QLatin1String("id")).toString();
    w.from = pinRefFrom(o.value(QLatin1String("from")));
    w.to = pinRefFrom(o.value(QLatin1String("to")));
    // Has to run before wireEndsKnown, which compares with today's pin names: a former L+63 exists
    // there only as L+50.
    if (formatVersion == 1)
        renumberRailEnds(w, doc, read);
    const QJsonValue colorValue = o.value(QLatin1String("color"));
    // Text that names no colour gives an invalid QColor, as does a value that is not a string, and
    // the check below then refuses the wire.
    const QColor parsed = colorValue.isString() ? QColor::fromString(colorValue.toString()) : QColor();
    // Eight bits a channel, as the file writes it back.
    if (parsed.isValid())
        w.color = QColor::fromRgba(parsed.rgba());
    w.automaticColor = o.value(QLatin1String("automaticColor")).toBool(false);
    const QJsonValue routeValue = o.value(QLatin1String("route"));
    // A wire may name the same component at both ends; what matters is that each end names one
    // that was read and has some pin text.
    if (!isValidObjectId(w.id) || wireIds.contains(w.id) || !parsed.isValid() || !read.ids.contains(w.from.component)
        || !read.ids.contains(w.to.component) || w.from.pin.isEmpty() || w.to.pin.isEmpty() || !routeValue.isArray())
        return fail(error, Localization::tr("Повреждён провод или ссылка на контакт: ") + w.id);
    // Runs last because wireEndsKnown needs the component ids confirmed above. If it fails, the
    // route is not read and its message stands.
    return wireEndsKnown(w, doc, read, error) && readRoute(routeValue.toArray(), w, error);
}

bool readWires(const QJsonArray &wiresJson, int formatVersion, CircuitDocument &doc, const ReadComponents &read,
               QString *error)
{
    // Wire ids form a set of their own, so a wire may share an id with a component but not with
    // another wire.
    QSet<QString> wireIds;
    doc.wires.reserve(wiresJson.size());
    for (const QJsonValue &entry : wiresJson) {
        CircuitWire w;
        if (!readWire(entry, formatVersion, doc, read, wireIds, w, error))
            return false;
        wireIds.insert(w.id);
        doc.wires.append(w);
    }
    return true;
}

} // namespace

bool CircuitDocument::fromJson(const QJsonObject &json, CircuitDocument *document, QString *error)
{
    if (!document)
        return fail(error, Localization::tr("Не указан документ схемы."));
    // A missing or non-integer version reads as 0 and is refused together with unknown versions.
    const int formatVersion = json.value(QLatin1String("formatVersion")).toInt(0);
    if (json.value(QLatin1String("format")).toString() != kFormat || (formatVersion != 1 && formatVersion != 2))
        return fail(error, Localization::tr("Неподдерживаемый формат или версия проекта Arduino."));

    // Everything is read into this local document, so a failure halfway through the wires cannot
    // leave the caller with a partial circuit.
    CircuitDocument doc;
    if (!readBoard(json, formatVersion, doc, error))
        return false;

    const QJsonValue sourcesValue = json.value(QLatin1String("sources"));
    const QJsonValue librariesValue = json.value(QLatin1String("libraries"));
    const QJsonValue componentsValue = json.value(QLatin1String("components"));
    const QJsonValue wiresValue = json.value(QLatin1String("wires"));
    // Types are tested explicitly because toObject and toArray would turn a missing section into
    // an empty one and the loss would go unnoticed. Empty sections are fine.
    if (!sourcesValue.isObject() || !librariesValue.isObject() || !componentsValue.isArray() || !wiresValue.isArray())
        return fail(error, Localization::tr("В проекте отсутствуют исходники, библиотеки или схема."));
    if (!readSourcesAndLibraries(sourcesValue.toObject(), librariesValue.toObject(), doc, error))
        return false;

    const QJsonArray componentsJson = componentsValue.toArray();
    const QJsonArray wiresJson = wiresValue.toArray();
    // The counts are checked before any entry is read, which bounds the reserved memory and the
    // work that follows.
    if (componentsJson.size() > kCircuitComponentLimit || wiresJson.size() > kCircuitWireLimit)
        return fail(error, Localization::tr("Превышен безопасный размер схемы."));
    // Filled by readComponents and then used by readWires, so the two calls below cannot be
    // swapped.
    ReadComponents read;
    if (!readComponents(componentsJson, formatVersion, doc, read, error)
        || !readWires(wiresJson, formatVersion, doc, read, error))
        return false;

    *document = std::move(doc);
    // Drops any message left from an earlier call, so that a filled error goes with a failed
    // result.
    if (error)
        error->clear();
    return true;
}

bool CircuitDocument::save(const QString &path, QString *error) const
{
    const QJsonObject json = toJson();
    // Serves only the check and is then dropped; the bytes written come from the JSON above. A
    // document that fromJson refuses, say one with two equal ids, fails here before the file is
    // touched.
    CircuitDocument scratch;
    if (!fromJson(json, &scratch, error))
        return false;
    const QByteArray data = QJsonDocument(json).toJson(QJsonDocument::Indented);
    QString why;
    if (!writeFileAtomically(path, data, &why, false))
        return fail(error, why);
    if (error)
        error->clear();
    return true;
}

bool CircuitDocument::load(const QString &path, CircuitDocument *document, QString *error)
{
    QByteArray data;
    if (!readFileCapped(path, &data, error))
        return false;
    return fromData(data, document, error);
}

bool CircuitDocument::fromData(const QByteArray &data, CircuitDocument *document, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    // Valid JSON can still have an array at its root, where the parser reports no error, so that
    // case needs its own description.
    if (parseError.error != QJsonParseError::NoError || !json.isObject()) {
        const QString description = parseError.error != QJsonParseError::NoError
                                        ? parseError.errorString()
                                        : Localization::tr("корневое значение не является объектом");
        return fail(error, Localization::tr("Ошибка JSON проекта: ") + description);
    }
    return fromJson(json.object(), document, error);
}

// Tells a circuit by its format marker alone, so a true answer does not promise that load
// succeeds: the version and contents are not looked at. The whole file is read and parsed, under
// the same size limit, and any failure just gives false.
bool isCircuitProjectFile(const QString &path)
{
    QByteArray data;
    if (!readFileCapped(path, &data, nullptr))
        return false;
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    return parseError.error == QJsonParseError::NoError && json.isObject()
           && json.object().value(QLatin1String("format")).toString() == kFormat;
}

// A linear search returning a pointer into the list, or null for an unknown id. Adding or removing
// components can invalidate the pointer, so don't keep it across such changes.
const CircuitComponent *CircuitDocument::component(const QString &id) const
{
    for (const CircuitComponent &c : components) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// The non-const loop detaches the list from any copy sharing its data, so edits through the
// pointer stay in this document. Copying the document while holding the pointer makes them share
// again, so fetch it anew after a copy.
CircuitComponent *CircuitDocument::mutableComponent(const QString &id)
{
    for (CircuitComponent &c : components) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

QPointF CircuitDocument::pinPosition(const PinRef &ref) const
{
    const CircuitComponent *c = component(ref.component);
    // An unknown component gives the origin, which looks like a real position; callers that must
    // tell the two apart should ask component first.
    if (!c)
        return QPointF(0, 0);
    if (const ComponentDefinition *def = componentDefinition(c->type)) {
        for (const PinDefinition &p : def->pins) {
            if (p.name == ref.pin)
                return c->position + QTransform().rotate(c->rotation).map(p.offset);
        }
    }
    // Reached when the type or the pin is unknown, so the wire end falls on the component's
    // origin.
    return c->position;
}

} // namespace studio::arduino
