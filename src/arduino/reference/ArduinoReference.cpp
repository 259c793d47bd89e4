/*
 * Serves the Arduino command reference: records are read from JSON files on first use, held in one
 * process-wide state, and handed out as copies, as single lookups by id, as a summary and as
 * entries for code completion. The completion list is derived from the loaded records and cached
 * beside them, so both are dropped together when the folders change. Access to that state is
 * serialised by its mutex. Rendering a record as a help page is separate: it works from the record
 * the caller passes in and does not touch the loaded data.
 */
#include "arduino/reference/ArduinoReference.h"

#include "arduino/reference/ReferenceFiles.h"
#include "core/Localization.h"

#include <QDir>
#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <optional>

namespace studio::arduino {

namespace {

// commands keeps the order in which records were read, and commandsById finds the same records by
// id; the loader fills both together.
struct ArduinoReferenceData
{
    QJsonArray commands;
    QJsonObject summary;
    QHash<QString, QJsonObject> commandsById;
};

// An empty optional means "not loaded yet", which differs from a loaded but empty result. The
// mutex guards the other three members.
struct ReferenceState
{
    QMutex mutex;
    std::optional<QStringList> folders; // test override
    std::optional<ArduinoReferenceData> data;
    std::optional<QJsonArray> completion;
};

ReferenceState &state()
{
    // A function-local static is built on first use, and the language makes that initialisation
    // thread-safe.
    static ReferenceState s;
    return s;
}

// Takes the first folder whose two command files both have schema version 1. Folders are not
// merged, and if none qualifies the result is empty, with a summary that has no "available" key.
ArduinoReferenceData loadArduinoReference(const QStringList &folders)
{
    ArduinoReferenceData data;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const QJsonObject standard = readReferenceFile(dir.filePath(QStringLiteral("standard.json")));
        const QJsonObject libraries = readReferenceFile(dir.filePath(QStringLiteral("libraries.json")));
        // A missing or non-numeric version reads as 0, so a folder with an absent or unreadable
        // file is passed over too.
        if (standard.value(QLatin1String("schemaVersion")).toInt(0) != 1
            || libraries.value(QLatin1String("schemaVersion")).toInt(0) != 1)
            continue;
        QSet<QString> seen;
        // The standard commands come first, so when an id occurs in both files the standard record
        // is kept and the library one dropped.
        for (const QJsonObject &file : {standard, libraries}) {
            for (const QJsonValue &element : file.value(QLatin1String("commands")).toArray()) {
                const QJsonObject record = element.toObject();
                const QString id = record.value(QLatin1String("id")).toString();
                if (id.isEmpty() || seen.contains(id))
                    continue;
                seen.insert(id);
                data.commands.append(record);
                data.commandsById.insert(id, record);
            }
        }
        // The coverage file is the base, and the counts computed here then replace any values it
        // has under the same keys.
        data.summary = readReferenceFile(dir.filePath(QStringLiteral("coverage.json")));
        // This is the raw array length, including records skipped for an empty or repeated id;
        // totalCommandCount counts accepted records only.
        data.summary.insert(QStringLiteral("standardCommandCount"),
                            standard.value(QLatin1String("commands")).toArray().size());
        const QJsonValue pages = standard.value(QLatin1String("sourceIndex")).toObject().value(QLatin1String("pages"));
        // Without an index in the standard file the key is removed, so a figure from the coverage
        // file does not pass for a current one.
        if (pages.isUndefined())
            data.summary.remove(QStringLiteral("standardReferencePages"));
        else
            data.summary.insert(QStringLiteral("standardReferencePages"), pages);
        data.summary.insert(QStringLiteral("totalCommandCount"), data.commands.size());
        data.summary.insert(QStringLiteral("available"), !data.commands.isEmpty());
        break;
    }
    return data;
}

// Callers hold the state's mutex.
const ArduinoReferenceData &arduinoReferenceData()
{
    ReferenceState &s = state();
    // Loading happens once, under the caller's lock. An empty result is kept as well, so files
    // that appear later are not noticed until a reset.
    if (!s.data)
        s.data = loadArduinoReference(s.folders ? *s.folders : referenceFolderCandidates());
    return *s.data;
}

// Folds records with the same name into one entry. Two records named print with different
// signatures give a single entry whose overloads list holds both; a third with a known signature
// adds nothing.
QJsonArray buildCompletionEntries(const QJsonArray &commands)
{
    QJsonArray result;
    QHash<QString, qsizetype> positions;
    for (const QJsonValue &value : commands) {
        const QJsonObject record = value.toObject();
        const QString kind = record.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("library") || kind == QLatin1String("constructor"))
            continue;
        const QString name = record.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            continue;
        const auto found = positions.constFind(name);
        if (found != positions.constEnd()) {
            QJsonObject earlier = result.at(*found).toObject();
            QJsonArray overloads = earlier.value(QLatin1String("overloads")).toArray();
            // The first repeat starts the list with the earlier record's own signature, which
            // would otherwise be missing from it.
            if (overloads.isEmpty())
                overloads.append(earlier.value(QLatin1String("signature")));
            const QJsonValue signature = record.value(QLatin1String("signature"));
            if (!overloads.contains(signature))
                overloads.append(signature);
            earlier.insert(QStringLiteral("overloads"), overloads);
            result.replace(*found, earlier);
            continue;
        }
        // The size before the append is the index the entry is about to get.
        positions.insert(name, result.size());
        QJsonObject entry = record;
        // A merged entry keeps the id of its first record, so looking up its referenceId finds
        // that record and not a later overload.
        entry.insert(QStringLiteral("referenceId"), record.value(QLatin1String("id")));
        result.append(entry);
    }
    return result;
}

// A text of the reference file in the current language, escaped for the page.
QString shownText(const QJsonValue &value)
{
    // Translation must come before escaping, because the lookup needs the original text. Values
    // that are not strings go straight to htmlText.
    return value.isString() ? htmlText(QJsonValue(Localization::translate(value.toString()))) : htmlText(value);
}

// Accepts an array or a single string. Empty and non-string elements are skipped, and with no
// items left the result is empty rather than a bare list tag.
QString htmlList(const QJsonValue &value)
{
    QString items;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            if (!element.toString().isEmpty())
                items += QLatin1String("<li>") + shownText(element) + QLatin1String("</li>");
        }
    } else if (!value.toString().isEmpty()) {
        items = QLatin1String("<li>") + shownText(value) + QLatin1String("</li>");
    }
    return items.isEmpty() ? QString() : QLatin1String("<ul>") + items + QLatin1String("</ul>");
}

// A missing key or a value of another type counts as empty, since toString() then yields an empty
// string.
bool nonEmptyString(const QJsonObject &o, const char *key)
{
    return !o.value(QLatin1String(key)).toString().isEmpty();
}

QJsonValue field(const QJsonObject &c, const char *key)
{
    return c.value(QLatin1String(key));
}

// The page's head with the theme's colours, and the body opened.
QString helpPageHead(bool light)
{
    // The order is fixed by the placeholders: text and links, code background, table lines, small
    // print.
    const QStringList colours = light ? QStringList{QStringLiteral("#203a31"), QStringLiteral("#edf3ec"),
                                                    QStringLiteral("#c2d0c6"), QStringLiteral("#53665d")}
                                      : QStringList{QStringLiteral("#ececf0"), QStringLiteral("#252529"),
                                                    QStringLiteral("#44444e"), QStringLiteral("#b5b5c1")};
    return QStringLiteral(
               "<html><head><meta charset='utf-8'><style>body{color:%1;font-family:sans-serif;font-size:10pt;}"
               "h2{font-size:15pt;}h3{font-size:11pt;margin-top:15px;}pre{background:%2;padding:9px;"
               "white-space:pre-wrap;}td,th{border-bottom:1px solid %3;padding:5px;vertical-align:top;"
               "text-align:left;}small{color:%4;}a{color:%1;}table{border-collapse:collapse;width:100%;}"
               "</style></head><body>")
        .arg(colours[0], colours[1], colours[2], colours[3]);
}

// The title, description, signature and the other overloads.
void appendSyntax(QString &html, const QJsonObject &c)
{
    html += QLatin1String("<h2>") + shownText(field(c, "title")) + QLatin1String("</h2>");
    if (nonEmptyString(c, "description"))
        html += QLatin1String("<p>") + shownText(field(c, "description")) + QLatin1String("</p>");
    // Signatures are escaped but not translated, because they are code.
    html += QLatin1String("<h3>") + Localization::tr("Синтаксис") + QLatin1String("</h3><pre>")
            + htmlText(field(c, "signature")) + QLatin1String("</pre>");

    const QJsonValue overloads = field(c, "overloads");
    // A single overload would only repeat the signature shown above.
    if (overloads.isArray() && overloads.toArray().size() > 1) {
        html += QLatin1String("<h3>") + Localization::tr("Варианты вызова") + QLatin1String("</h3>");
        for (const QJsonValue &o : overloads.toArray())
            html += QLatin1String("<pre>") + htmlText(o) + QLatin1String("</pre>");
    }
}

// The table of arguments, when any has a description.
void appendArguments(QString &html, const QJsonArray &parameters)
{
    // Plain strings do not count as described. Once one argument has a description the table lists
    // them all, including those without.
    const bool described = std::any_of(parameters.begin(), parameters.end(), [](const QJsonValue &p) {
        return p.isObject() && !p.toObject().value(QLatin1String("description")).toString().isEmpty();
    });
    if (!described)
        return;
    html += QLatin1String("<h3>") + Localization::tr("Аргументы") + QLatin1String("</h3><table><tr><th>")
            + Localization::tr("Имя") + QLatin1String("</th><th>") + Localization::tr("Описание")
            + QLatin1String("</th></tr>");
    for (const QJsonValue &p : parameters) {
        if (p.isObject()) {
            const QJsonObject o = p.toObject();
            html +=
                QLatin1String("<tr><td><code>") + htmlText(o.value(QLatin1String("name"))) + QLatin1String("</code>");
            if (!o.value(QLatin1String("type")).toString().isEmpty())
                html +=
                    QLatin1String("<br><small>") + htmlText(o.value(QLatin1String("type"))) + QLatin1String("</small>");
            html += QLatin1String("</td><td>") + shownText(o.value(QLatin1String("description")))
                    + QLatin1String("</td></tr>");
        } else {
            // An argument given as something other than an object has no separate name, so it
            // spans both columns.
            html += QLatin1String("<tr><td colspan='2'>") + shownText(p) + QLatin1String("</td></tr>");
        }
    }
    html += QLatin1String("</table>");
}

// The result, an example, the include, the notes and the boards it runs on.
void appendUse(QString &html, const QJsonObject &c)
{
    // A string in "returns" wins even when it is empty, in which case the section is left out
    // although returnType may be set. "example" and "snippet" below follow the same rule.
    const QString result =
        field(c, "returns").isString() ? field(c, "returns").toString() : field(c, "returnType").toString();
    if (!result.isEmpty())
        html += QLatin1String("<h3>") + Localization::tr("Результат") + QLatin1String("</h3><p>")
                + Localization::translate(result).toHtmlEscaped() + QLatin1String("</p>");
    const QString usage =
        field(c, "example").isString() ? field(c, "example").toString() : field(c, "snippet").toString();
    if (!usage.isEmpty())
        html += QLatin1String("<h3>") + Localization::tr("Применение") + QLatin1String("</h3><pre>")
                + usage.toHtmlEscaped() + QLatin1String("</pre>");
    if (nonEmptyString(c, "include"))
        html +=
            QLatin1String("<p><code>#include &lt;") + htmlText(field(c, "include")) + QLatin1String("&gt;</code></p>");
    // The notes get no heading of their own; htmlList adds nothing when there are none.
    html += htmlList(field(c, "notes"));
    if (nonEmptyString(c, "boardSupport"))
        html += QLatin1String("<h3>") + Localization::tr("Платы и режимы") + QLatin1String("</h3><p>")
                + shownText(field(c, "boardSupport")) + QLatin1String("</p>");
}

// The library author's comment, the source and the author's documentation.
void appendOrigin(QString &html, const QJsonObject &c)
{
    const QString comment = field(c, "sourceComment").toString();
    // The comment is left out when the description already starts with its first 50 characters, or
    // with all of it if it is shorter. This avoids printing the same text twice.
    if (!comment.isEmpty() && !field(c, "description").toString().startsWith(comment.left(50)))
        html += QLatin1String("<h3>") + Localization::tr("Примечание разработчика библиотеки")
                + QLatin1String("</h3><p>") + shownText(QJsonValue(comment)) + QLatin1String("</p>");

    if (nonEmptyString(c, "library") || nonEmptyString(c, "sourceFile")) {
        html += QLatin1String("<h3>") + Localization::tr("Источник") + QLatin1String("</h3><p>")
                + field(c, "library").toString().toHtmlEscaped();
        if (nonEmptyString(c, "version"))
            html += QLatin1Char(' ') + htmlText(field(c, "version"));
        // The location is shown as file:line, with 0 when no line is recorded.
        if (nonEmptyString(c, "sourceFile"))
            html += QLatin1String("<br><code>") + field(c, "sourceFile").toString().toHtmlEscaped() + QLatin1Char(':')
                    + QString::number(field(c, "sourceLine").toInt(0)) + QLatin1String("</code>");
        html += QLatin1String("</p>");
    }

    const QString url = field(c, "sourceUrl").toString();
    // Only http and https addresses become links; another scheme, or an empty address, adds
    // nothing. The address sits inside a quoted attribute, hence htmlAttribute rather than the
    // text escaping.
    if (url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://")))
        html += QLatin1String("<p><a href='") + htmlAttribute(url) + QLatin1String("'>")
                + Localization::tr("Документация разработчика") + QLatin1String("</a></p>");
}

} // namespace

QStringList referenceFolderCandidates()
{
    return defaultReferenceFolders();
}

// The copy is made before the lock is released, so callers can keep it across a later reset.
QJsonArray referenceCommands()
{
    QMutexLocker lock(&state().mutex);
    return arduinoReferenceData().commands;
}

// An unknown id gives an empty object, which referenceHelpHtml turns into a short notice.
QJsonObject referenceCommand(const QString &id)
{
    QMutexLocker lock(&state().mutex);
    return arduinoReferenceData().commandsById.value(id);
}

QJsonObject referenceSummary()
{
    QMutexLocker lock(&state().mutex);
    return arduinoReferenceData().summary;
}

// Builds the list on the first call and caches it. It reads the data directly because calling
// referenceCommands() here would lock the same non-recursive mutex again and deadlock.
QJsonArray referenceCompletionEntries()
{
    QMutexLocker lock(&state().mutex);
    ReferenceState &s = state();
    if (!s.completion)
        s.completion = buildCompletionEntries(arduinoReferenceData().commands);
    return *s.completion;
}

// The list is fixed and independent of the loaded files, and the reference stays valid for the
// life of the program. Titles are stored untranslated.
const QList<BasicCommandGroup> &basicCommandGroups()
{
    static const QList<BasicCommandGroup> groups{
        {QStringLiteral("Скетч"), {QStringLiteral("setup"), QStringLiteral("loop")}},
        {QStringLiteral("Цифровые входы и выходы"),
         {QStringLiteral("pinMode"), QStringLiteral("digitalRead"), QStringLiteral("digitalWrite"),
          QStringLiteral("INPUT"), QStringLiteral("OUTPUT"), QStringLiteral("INPUT_PULLUP"), QStringLiteral("HIGH"),
          QStringLiteral("LOW"), QStringLiteral("LED_BUILTIN")}},
        {QStringLiteral("Аналоговый ввод и ШИМ"),
         {QStringLiteral("analogRead"), QStringLiteral("analogWrite"), QStringLiteral("analogReference"),
          QStringLiteral("map"), QStringLiteral("constrain")}},
        {QStringLiteral("Время и сигналы"),
         {QStringLiteral("delay"), QStringLiteral("millis"), QStringLiteral("micros"), QStringLiteral("pulseIn"),
          QStringLiteral("tone"), QStringLiteral("noTone")}},
        {QStringLiteral("Порт Serial"),
         {QStringLiteral("Serial.begin"), QStringLiteral("Serial.print"), QStringLiteral("Serial.println"),
          QStringLiteral("Serial.available"), QStringLiteral("Serial.read"), QStringLiteral("Serial.write")}},
    };
    return groups;
}

// Clears both caches so the next query reads again from the given folders. An empty list does not
// mean "no folders": it brings back the default candidates.
void resetArduinoReferenceForTests(const QStringList &folders)
{
    QMutexLocker lock(&state().mutex);
    ReferenceState &s = state();
    s.data.reset();
    s.completion.reset();
    if (folders.isEmpty())
        s.folders.reset();
    else
        s.folders = folders;
}

// Joins the sections into one page; each helper adds nothing for the optional fields it does not
// find. helpPageHead leaves the body open, so the closing tags belong here.
QString referenceHelpHtml(const QJsonObject &c, bool light)
{
    if (c.isEmpty())
        return QLatin1String("<p>") + Localization::tr("Справка для этой записи недоступна.") + QLatin1String("</p>");
    QString html = helpPageHead(light);
    appendSyntax(html, c);
    // If "parameters" is missing or not an array, this passes an empty array and no table appears.
    appendArguments(html, field(c, "parameters").toArray());
    appendUse(html, c);
    appendOrigin(html, c);
    html += QLatin1String("</body></html>");
    return html;
}

} // namespace studio::arduino
