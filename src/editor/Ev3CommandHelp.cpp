/*
 * Builds the EV3 command reference once and answers questions about it. Rows gathered by
 * addEv3CommandRows are adjusted by name in buildEv3CommandHelpTable, and ev3CommandHelpTable
 * keeps the finished list in a function-local static. The lookups, the basic subset and the call
 * names work from its records, so an entry has to be in its final form before that static is set.
 * Two small helpers at the end produce escaped HTML for pages that show these texts.
 */
#include "editor/Ev3CommandHelp.h"

#include "editor/CommandCategories.h"

#include <QRegularExpression>
#include <QSet>

namespace studio {

namespace {

bool isOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        if (name == QLatin1String(n))
            return true;
    }
    return false;
}

} // namespace

void addEv3CommandHelp(QList<Ev3CommandHelp> &table, const char *name, const char *category, const char *title,
                       const char *signature, const char *snippet, const char *description, const char *parameters,
                       const char *returns, const char *example, const char *notes)
{
    // The literals hold Cyrillic text, so they are decoded as UTF-8; a Latin-1 conversion would
    // garble them.
    Ev3CommandHelp entry;
    entry.name = QString::fromUtf8(name);
    entry.category = QString::fromUtf8(category);
    entry.title = QString::fromUtf8(title);
    entry.signature = QString::fromUtf8(signature);
    entry.snippet = QString::fromUtf8(snippet);
    entry.description = QString::fromUtf8(description);
    entry.parameters = QString::fromUtf8(parameters);
    entry.returns = QString::fromUtf8(returns);
    entry.example = QString::fromUtf8(example);
    entry.notes = QString::fromUtf8(notes);
    // The colour has to be looked up before the sensor branch below replaces the category, or the
    // sensor kinds would all be asked for under the shared name "Датчики".
    entry.color = categoryColor(entry.category);
    static const QStringList sensorCategories{
        QStringLiteral("Датчик цвета"), QStringLiteral("Ультразвук"),          QStringLiteral("Гироскоп"),
        QStringLiteral("Касание"),      QStringLiteral("Инфракрасный датчик"), QStringLiteral("Энергометр"),
        QStringLiteral("I2C и NXT")};
    // A sensor row keeps its own kind in sensorCategory and moves under the common category.
    // "Гироскоп", for example, ends with category "Датчики" and both sensorCategory and
    // sensorGroup "Гироскоп"; other rows leave the two sensor fields empty.
    if (sensorCategories.contains(entry.category)) {
        entry.sensorCategory = entry.category;
        entry.category = QStringLiteral("Датчики");
        // Three kinds get a different group label; the rest reuse the category name.
        if (entry.sensorCategory == QStringLiteral("Датчик цвета"))
            entry.sensorGroup = QStringLiteral("Цвет");
        else if (entry.sensorCategory == QStringLiteral("Инфракрасный датчик"))
            entry.sensorGroup = QStringLiteral("ИК");
        else if (entry.sensorCategory == QStringLiteral("I2C и NXT"))
            entry.sensorGroup = QStringLiteral("Общие");
        else
            entry.sensorGroup = entry.sensorCategory;
    }
    table.append(entry);
}

QList<Ev3CommandHelp> buildEv3CommandHelpTable()
{
    QList<Ev3CommandHelp> table;
    table.reserve(166);
    addEv3CommandRows(table);
    // The entries are changed in place, so the texts set here win over those in the rows. Names
    // are compared exactly, and renaming a command in the rows silently drops its adjustment.
    for (Ev3CommandHelp &entry : table) {
        const QString &name = entry.name;
        if (entry.category == QStringLiteral("Математика")) {
            // The listed helpers get the library note, other mathematics entries get the <cmath>
            // note, and the std:: names in the second list keep the notes from their rows.
            if (isOneOf(name, {"DegreesToRadians", "RadiansToDegrees", "SinDegrees", "CosDegrees", "Sign"}))
                entry.notes =
                    QStringLiteral("Функция доступна из библиотеки Kelvaris. В блоках Scratch sin/cos/tan используют "
                                   "градусы; стандартные функции std::sin/cos/tan — радианы.");
            else if (!isOneOf(name, {"std::mt19937", "std::sin", "std::cos", "std::tan", "std::asin", "std::acos",
                                     "std::atan", "std::atan2"}))
                entry.notes = QStringLiteral("Добавь #include <cmath> в начало файла. Проверь допустимую область "
                                             "определения функции.");
        }
        if (isOneOf(name, {"PlayTone", "PlayImmediateTone", "QueueTone"}))
            entry.parameters = QStringLiteral("frequency — 0 (тишина) либо 250–10000 Гц.\nmilliseconds — 0–60000 мс; 0 "
                                              "останавливает тон.\nvolume — 0–100 %, −1 использует сохранённую "
                                              "громкость (по умолчанию 50 %).");
        // These notes are appended, not replaced, hence the leading space in both texts. The
        // large-font commands are tested first and have their own line range.
        if (isOneOf(name, {"ScreenBigTextLine", "ScreenCenteredBigTextLine"}))
            entry.notes += QStringLiteral(" Крупный шрифт: строки 0–7.");
        else if (isOneOf(name,
                         {"ScreenTextLine", "ScreenCenteredTextLine", "ScreenInverseTextLine", "ClearScreenLine"}))
            entry.notes += QStringLiteral(" Полностью видимые строки: Normal 0–11, Small 0–13, Large 0–7, Tiny 0–15.");
        if (isOneOf(name, {"EraseRect", "EraseEllipse", "EraseCircle"}))
            entry.description = QStringLiteral("Очищает белым всю внутреннюю область фигуры, включая её границу.");
        if (isOneOf(name, {"InvertRect", "InvertEllipse", "InvertCircle"}))
            entry.description = QStringLiteral("Инвертирует все пиксели внутри фигуры, включая её границу: чёрные "
                                               "становятся белыми и наоборот.");
    }
    // Moves "Sign" from its place in the rows to directly behind "std::fabs". Without a "Sign"
    // entry the order stays as it is.
    qsizetype sign = -1;
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table.at(i).name == QLatin1String("Sign"))
            sign = i;
    }
    if (sign >= 0) {
        const Ev3CommandHelp entry = table.takeAt(sign);
        // The target is searched after takeAt, because the removal shifts later indexes. With
        // "Sign" at 10 and "std::fabs" at 20, the latter is found at 19 and "Sign" goes in at 20.
        // If "std::fabs" is absent, the entry goes to the end.
        qsizetype at = table.size();
        for (qsizetype i = 0; i < table.size(); ++i) {
            if (table.at(i).name == QLatin1String("std::fabs"))
                at = i + 1;
        }
        table.insert(at, entry);
    }
    return table;
}

const QList<Ev3CommandHelp> &ev3CommandHelpTable()
{
    // Initialised on first use and never changed afterwards, so the returned reference stays valid
    // while the program runs.
    static const QList<Ev3CommandHelp> table = buildEv3CommandHelpTable();
    return table;
}

Ev3CommandHelp findEv3CommandHelp(const QString &name)
{
    // A linear, case-sensitive search that returns a copy of the first match; an unknown name
    // gives a record with an empty name, which callers test for.
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
        if (entry.name == name)
            return entry;
    }
    return {};
}

bool isBasicEv3Command(const QString &name)
{
    static const QSet<QString> advanced{QStringLiteral("SetMotorSync"),
                                        QStringLiteral("SetMotorSyncTime"),
                                        QStringLiteral("SetMotorSyncEncoder"),
                                        QStringLiteral("GetGyroAngleAndRate"),
                                        QStringLiteral("SetColorCalibration"),
                                        QStringLiteral("ResetColorCalibration"),
                                        QStringLiteral("GetColorHSV"),
                                        QStringLiteral("StartTask"),
                                        QStringLiteral("StopTask"),
                                        QStringLiteral("WaitTask"),
                                        QStringLiteral("TaskRunning"),
                                        QStringLiteral("TaskShouldStop"),
                                        QStringLiteral("Watch")};
    if (advanced.contains(name))
        return false;
    // An unknown name is not basic either: the lookup then returns an empty record.
    return !findEv3CommandHelp(name).name.isEmpty();
}

const QList<Ev3CommandHelp> &basicEv3Commands()
{
    static const QList<Ev3CommandHelp> basic = [] {
        QList<Ev3CommandHelp> list;
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
            if (isBasicEv3Command(entry.name))
                list.append(entry);
        }
        return list;
    }();
    return basic;
}

QString ev3CommandCallName(const Ev3CommandHelp &entry)
{
    // "task" is returned before the signature is looked at, so the pattern below never decides its
    // name.
    if (entry.name == QLatin1String("task"))
        return entry.name;
    // Takes the first identifier followed by an opening parenthesis, with its qualifiers: "float
    // std::sin(float x)" gives "std::sin", not "float" or "sin".
    static const QRegularExpression call(
        QStringLiteral("\\b((?:[A-Za-z_][A-Za-z_0-9]*::)*[A-Za-z_][A-Za-z_0-9]*)\\s*\\("));
    const QRegularExpressionMatch match = call.match(entry.signature);
    if (match.hasMatch()) {
        QString name = match.captured(1);
        return name;
    }
    // Without a call in the signature, the name up to its first dot is used; a name without a dot
    // comes back whole.
    return entry.name.section(QLatin1Char('.'), 0, 0);
}

QString htmlWithLineBreaks(const QString &text)
{
    // Escaping comes first; done afterwards it would turn the inserted <br> tags into visible
    // text.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

void appendColoredHtmlSpan(QString &html, const QString &source, int start, int length, const QColor &colour)
{
    const QString slice = source.mid(start, length).toHtmlEscaped();
    // An invalid colour means plain text without a span. The two-argument arg() fills both places
    // in one pass, so a "%1" inside the source slice stays as written.
    if (colour.isValid())
        html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), slice);
    else
        html += slice;
}

} // namespace studio
