/*
 * Builds the reference entry and the HTML help page of a component by joining the text of
 * components.json with the component's built-in definition. The file is read on first use and kept
 * in one process-wide state behind a mutex. componentReferenceEntry lays the definition's data
 * over the file's entry and fills gaps with generated text; componentHelpHtml turns that entry
 * into a page, one append function per section. Text is translated first and HTML-escaped second,
 * because the translation is looked up by the raw string.
 */
#include "arduino/reference/ComponentReference.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/reference/ReferenceFiles.h"
#include "core/Localization.h"

#include <QDir>
#include <QJsonArray>
#include <QMutex>
#include <QUrl>

#include <optional>

namespace studio::arduino {

namespace {

// The mutex guards both optionals. An unset "components" means not loaded yet, which differs from
// a loaded but empty object: a failed load is remembered as empty and not tried again until a
// reset.
struct ComponentReferenceState
{
    QMutex mutex;
    std::optional<QStringList> files; // test override
    std::optional<QJsonObject> components;
};

// A function-local static is created on first use, and the language makes that initialisation
// thread-safe, so the mutex exists before anyone locks it.
ComponentReferenceState &state()
{
    static ComponentReferenceState s;
    return s;
}

// The first acceptable file wins whole; files are not merged. A file that cannot be read, has
// another schema version or has no "components" object is passed over, and an empty object is
// returned when none is left.
QJsonObject loadComponentReference(const QStringList &files)
{
    for (const QString &path : files) {
        bool ok = false;
        const QJsonObject root = readReferenceFile(path, &ok);
        if (!ok)
            continue;
        const QJsonValue components = root.value(QLatin1String("components"));
        // A missing or non-numeric schemaVersion becomes 0 and so fails the test.
        if (root.value(QLatin1String("schemaVersion")).toInt(0) == 1 && components.isObject())
            return components.toObject();
    }
    return {};
}

// Keeps the folder order, which decides which copy of components.json is used.
QStringList defaultComponentFiles()
{
    QStringList files;
    for (const QString &folder : defaultReferenceFolders())
        files << QDir(folder).filePath(QStringLiteral("components.json"));
    return files;
}

// Starts from the definition's own libraries and appends those that suit the type.
QJsonArray componentLibraries(const ComponentDefinition &definition)
{
    QStringList names = definition.libraries;
    const QString &type = definition.type;
    if (type == QLatin1String("seven-segment-four"))
        names << QStringLiteral("Wire: команды HT16K33");
    // The ULN2003 driver is excluded here because it gets its own list below; without the
    // exclusion AccelStepper and GyverStepper would be added twice.
    if (type == QLatin1String("stepper-nema17")
        || (type.startsWith(QLatin1String("stepper-driver-")) && type != QLatin1String("stepper-driver-uln2003")))
        names << QStringLiteral("AccelStepper") << QStringLiteral("GyverStepper") << QStringLiteral("FastAccelStepper");
    if (type == QLatin1String("stepper-28byj48") || type == QLatin1String("stepper-driver-uln2003"))
        names << QStringLiteral("Stepper") << QStringLiteral("AccelStepper") << QStringLiteral("GyverStepper");
    return QJsonArray::fromStringList(names);
}

// Turns the numeric defaults into readable lines, in the order of the table and not of the JSON
// object. A key without a row in the table does not show.
QJsonArray defaultParameterLines(const QJsonObject &defaults)
{
    struct Row
    {
        const char *key;
        const char *label;
        const char *unit;
        // Multiplier from the stored unit to the displayed one: a capacitance of 0.0001 F times
        // 1000000 is shown as 100 мкФ, an inductance of 0.01 H times 1000 as 10 мГн.
        double scale;
    };
    static const Row rows[] = {
        {"resistance", "Сопротивление", "Ом", 1},
        {"capacitance", "Ёмкость", "мкФ", 1000000},
        {"inductance", "Индуктивность", "мГн", 1000},
        {"forwardVoltage", "Прямое падение напряжения", "В", 1},
        {"zenerVoltage", "Напряжение стабилизации", "В", 1},
        {"voltage", "Напряжение источника", "В", 1},
        {"nominalVoltage", "Номинальное напряжение", "В", 1},
        {"windingResistance", "Сопротивление обмотки", "Ом", 1},
        {"noLoadRpm", "Скорость без нагрузки", "об/мин", 1},
        {"stepsPerRevolution", "Полных шагов на оборот", "", 1},
        {"stepAngleDegrees", "Угол полного шага", "°", 1},
        {"frequency", "Частота", "Гц", 1},
        {"amplitude", "Амплитуда", "В", 1},
    };
    QJsonArray lines;
    for (const Row &row : rows) {
        const QJsonValue v = defaults.value(QLatin1String(row.key));
        // Skips keys that are absent as well as values that are not numbers.
        if (!v.isDouble())
            continue;
        // Five significant digits hide the rounding noise that the scaling can leave behind.
        QString line = QStringLiteral("%1 — %2").arg(Localization::tr(row.label),
                                                     QString::number(v.toDouble() * row.scale, 'g', 5));
        // Tests for an empty unit string, so a plain count such as the steps per revolution ends
        // without a trailing space.
        if (*row.unit)
            line += QLatin1Char(' ') + Localization::tr(row.unit);
        lines.append(line);
    }
    return lines;
}

// Wraps each non-empty string of an array in a paragraph. A value that is no array counts as an
// empty one and gives an empty string.
QString htmlParagraphs(const QJsonValue &value)
{
    QString html;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.toString().isEmpty())
            html += QLatin1String("<p>") + Localization::translate(element.toString()).toHtmlEscaped()
                    + QLatin1String("</p>");
    }
    return html;
}

// The pin table's header: "Вывод" as a contact, apart from a program's output.
QString pinHeader()
{
    return Localization::lookup("Вывод (контакт)", "Вывод");
}

// For identifiers such as pin names, which must appear as they are and are therefore not
// translated.
QString escaped(const QJsonValue &value)
{
    return value.toString().toHtmlEscaped();
}
// A text of the reference file in the current language, escaped.
QString shown(const QJsonValue &value)
{
    return Localization::translate(value.toString()).toHtmlEscaped();
}

// A missing key gives an undefined value that converts to an empty string, array or object, so the
// section functions test for emptiness and not for presence.
QJsonValue field(const QJsonObject &e, const char *key)
{
    return e.value(QLatin1String(key));
}

// The page's head with the theme's colours, and the body opened.
QString componentPageHead(bool light)
{
    // The order is fixed by the markers below: text, borders, table header background, links,
    // small print. Both themes must supply all five.
    const QStringList colours =
        light ? QStringList{QStringLiteral("#23362f"), QStringLiteral("#c1d2c8"), QStringLiteral("#f3f7f2"),
                            QStringLiteral("#087753"), QStringLiteral("#4b6259")}
              : QStringList{QStringLiteral("#ececf0"), QStringLiteral("#44444e"), QStringLiteral("#252529"),
                            QStringLiteral("#c1e86b"), QStringLiteral("#b5b5c1")};
    return QStringLiteral("<html><head><meta charset='utf-8'><style>body{font-family:sans-serif;color:%1;}"
                          "h2{font-size:18px;}h3{font-size:14px;margin-top:16px;}p,li{line-height:1.35;}"
                          "table{border-collapse:collapse;width:100%;}td,th{border:1px solid %2;padding:5px;"
                          "vertical-align:top;}th{background:%3;text-align:left;}a{color:%4;}small{color:%5;}"
                          "code{font-family:monospace;}</style></head><body>")
        .arg(colours[0], colours[1], colours[2], colours[3], colours[4]);
}

// The title and summary, how to connect the part, its power and its model's
// default parameters.
void appendConnection(QString &html, const QJsonObject &e)
{
    html += QLatin1String("<h2>") + shown(field(e, "title")) + QLatin1String("</h2><p>") + shown(field(e, "summary"))
            + QLatin1String("</p>");
    html += QLatin1String("<h3>") + Localization::tr("Подключение") + QLatin1String("</h3>")
            + htmlParagraphs(field(e, "connection"));
    if (!field(e, "power").toString().isEmpty())
        html += QLatin1String("<h3>") + Localization::tr("Питание и полярность") + QLatin1String("</h3><p>")
                + shown(field(e, "power")) + QLatin1String("</p>");
    if (!field(e, "defaultParameters").toArray().isEmpty())
        html += QLatin1String("<h3>") + Localization::tr("Параметры модели по умолчанию") + QLatin1String("</h3>")
                + htmlParagraphs(field(e, "defaultParameters"));
}

// The pins' table: by group where the entry groups them, else pin by pin.
void appendPinTable(QString &html, const QJsonObject &e)
{
    const QJsonArray ordered = field(e, "orderedPins").toArray();
    // Checked before the groups, so a component without pins gets no table even if its file entry
    // has "pinGroups".
    if (ordered.isEmpty())
        return;
    html += QLatin1String("<h3>") + Localization::tr("Контакты") + QLatin1String("</h3><table><tr><th>") + pinHeader()
            + QLatin1String("</th><th>") + Localization::tr("Назначение") + QLatin1String("</th></tr>");
    // The groups come from the reference file only. When present they replace the rows per pin, so
    // they have to cover all the pins worth showing.
    const QJsonArray groups = field(e, "pinGroups").toArray();
    if (groups.isEmpty()) {
        for (const QJsonValue &p : ordered)
            html += QLatin1String("<tr><td><b>") + escaped(p.toObject().value(QLatin1String("id")))
                    + QLatin1String("</b></td><td>") + shown(p.toObject().value(QLatin1String("description")))
                    + QLatin1String("</td></tr>");
    } else {
        for (const QJsonValue &g : groups)
            html += QLatin1String("<tr><td>") + escaped(g.toObject().value(QLatin1String("pin")))
                    + QLatin1String("</td><td>") + shown(g.toObject().value(QLatin1String("description")))
                    + QLatin1String("</td></tr>");
    }
    html += QLatin1String("</table>");
}

void appendLibraries(QString &html, const QJsonArray &libraries)
{
    if (libraries.isEmpty())
        return;
    QStringList names;
    // Library names are translated too, since an entry can contain words, as the HT16K33 one does.
    for (const QJsonValue &l : libraries)
        names << Localization::translate(l.toString()).toHtmlEscaped();
    html += QLatin1String("<h3>") + Localization::tr("Команды и библиотеки") + QLatin1String("</h3><p>")
            + names.join(QLatin1String(", ")) + QLatin1String(".</p><p>")
            + Localization::tr("Выбери нужную библиотеку в каталоге команд. Наличие библиотеки само по себе не "
                               "заменяет правильное подключение устройства.")
            + QLatin1String("</p>");
}

// The documentation links, https only.
void appendSources(QString &html, const QJsonArray &sources)
{
    if (sources.isEmpty())
        return;
    html += QLatin1String("<h3>") + Localization::tr("Документация") + QLatin1String("</h3><ul>");
    for (const QJsonValue &s : sources) {
        const QJsonObject source = s.toObject();
        const QString url = source.value(QLatin1String("url")).toString();
        // Parsed only for the check; the link keeps the text as written in the file. QUrl
        // lowercases the scheme, so "HTTPS" passes as well.
        const QUrl parsed(url, QUrl::TolerantMode);
        if (!parsed.isValid() || parsed.scheme() != QLatin1String("https"))
            continue;
        // The attribute is in single quotes, which toHtmlEscaped() does not escape, hence the
        // separate htmlAttribute() for the address.
        html += QLatin1String("<li><a href='") + htmlAttribute(url) + QLatin1String("'>")
                + shown(source.value(QLatin1String("title"))) + QLatin1String("</a></li>");
    }
    html += QLatin1String("</ul>");
}

} // namespace

// Loads under the lock, so threads that arrive together wait for one read instead of each doing
// their own. The object is returned by value and stays usable after the lock is released. QMutex
// is not recursive by default: nothing called while it is held may call this function again.
QJsonObject componentReference()
{
    QMutexLocker lock(&state().mutex);
    ComponentReferenceState &s = state();
    if (!s.components)
        s.components = loadComponentReference(s.files ? *s.files : defaultComponentFiles());
    return *s.components;
}

// Lists the types described in the reference file, which need not be the same set as the component
// definitions.
QStringList componentReferenceTypes()
{
    return componentReference().keys();
}

// Drops the cached object so that the next call reads again. An empty list goes back to the
// default folders; to test with no reference at all, pass a path that cannot be read.
void resetComponentReferenceForTests(const QStringList &files)
{
    QMutexLocker lock(&state().mutex);
    ComponentReferenceState &s = state();
    s.components.reset();
    if (files.isEmpty())
        s.files.reset();
    else
        s.files = files;
}

// Returns an empty object for a type without a definition, even if the reference file describes
// it. Otherwise the definition decides id, title, category, pins, libraries and default
// parameters, while fields such as "notes", "sources" and "pinGroups" pass through from the file.
QJsonObject componentReferenceEntry(const QString &type)
{
    const ComponentDefinition *definition = componentDefinition(type);
    if (!definition)
        return {};
    const QJsonObject fileEntry = componentReference().value(type).toObject();
    QJsonObject entry = fileEntry;
    entry.insert(QStringLiteral("id"), definition->type);
    entry.insert(QStringLiteral("title"), definition->title);
    entry.insert(QStringLiteral("category"), definition->category);
    entry.insert(QStringLiteral("contentAvailable"), !fileEntry.isEmpty());
    // Without a file entry the page still needs a summary, a model note and a connection hint, so
    // these are made from the definition.
    if (fileEntry.isEmpty()) {
        entry.insert(QStringLiteral("summary"), Localization::translate(definition->title)
                                                    + Localization::tr(" — компонент ранее сохранённой схемы."));
        entry.insert(QStringLiteral("model"),
                     definition->available
                         ? definition->note
                         : Localization::tr("В этой сборке электрическая модель этого компонента недоступна."));
        entry.insert(
            QStringLiteral("connection"),
            QJsonArray{Localization::tr("Используй фактические контакты, перечисленные ниже. Назначение определяется "
                                        "подписями выводов сохранённого компонента.")});
    }
    const QJsonObject filePins = fileEntry.value(QLatin1String("pins")).toObject();
    QJsonObject pins;
    QJsonArray ordered;
    // Walks the definition's pins, so a pin that only the file names is dropped. A string from the
    // file wins over the computed description, even an empty one.
    for (const PinDefinition &pin : definition->pins) {
        const QJsonValue given = filePins.value(pin.name);
        const QString description = given.isString() ? given.toString() : componentPinDescription(*definition, pin);
        pins.insert(pin.name, description);
        // The array keeps the definition's pin order, which the "pins" object cannot do because
        // QJsonObject sorts its keys.
        ordered.append(QJsonObject{{QStringLiteral("id"), pin.name},
                                   {QStringLiteral("label"), pin.label},
                                   {QStringLiteral("description"), description}});
    }
    entry.insert(QStringLiteral("pins"), pins);
    entry.insert(QStringLiteral("orderedPins"), ordered);
    entry.insert(QStringLiteral("libraries"), componentLibraries(*definition));
    entry.insert(QStringLiteral("defaultParameters"), defaultParameterLines(definition->defaults));
    return entry;
}

QString componentHelpHtml(const QString &type, bool light)
{
    QString html = componentPageHead(light);
    const QJsonObject e = componentReferenceEntry(type);
    // Entries of known types hold at least an id, so an empty one can only mean an unknown type.
    // This branch closes the page itself.
    if (e.isEmpty())
        return html + QLatin1String("<h2>") + Localization::tr("Компонент не найден") + QLatin1String("</h2><p>")
               + Localization::tr("Выбери деталь на схеме, чтобы открыть её справку.")
               + QLatin1String("</p></body></html>");
    appendConnection(html, e);
    appendPinTable(html, e);
    appendLibraries(html, field(e, "libraries").toArray());
    if (!field(e, "notes").toArray().isEmpty())
        html += QLatin1String("<h3>") + Localization::tr("Особенности") + QLatin1String("</h3>")
                + htmlParagraphs(field(e, "notes"));
    if (!field(e, "model").toString().isEmpty())
        html += QLatin1String("<h3>") + Localization::tr("В симуляторе") + QLatin1String("</h3><p>")
                + shown(field(e, "model")) + QLatin1String("</p>");
    appendSources(html, field(e, "sources").toArray());
    // Closes the body and html tags that componentPageHead left open; new sections must be
    // appended before this.
    html += QLatin1String("</body></html>");
    return html;
}

} // namespace studio::arduino
