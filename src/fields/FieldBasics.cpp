/*
 * Supplies the JSON defaults for a new field and its robots, and turns field files on disk into
 * JSON objects. A read goes through two stages, a size-limited read of the raw bytes and then a
 * parse that protects U+FEFF marks, and a failure in either one gives an empty object and, on
 * request, a message. The remaining helpers look up a discipline title and check the robots of a
 * finished document. No state that changes is shared between the functions.
 */
#include "fields/FieldBasics.h"

#include "core/FileRead.h"
#include "core/Localization.h"
#include "core/RobotKinds.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace studio {

// The single robot from defaultSceneRobot stands at y 2500, halfway down the height of 5000.
QJsonObject emptyFieldDocument()
{
    return QJsonObject{{QStringLiteral("format"), QStringLiteral("pellamy-field")},
                       {QStringLiteral("version"), 1},
                       {QStringLiteral("width"), 8000},
                       {QStringLiteral("height"), 5000},
                       {QStringLiteral("backgroundColor"), QStringLiteral("#fafaf8")},
                       {QStringLiteral("title"), QStringLiteral("Пустое поле")},
                       {QStringLiteral("robots"), QJsonArray{defaultSceneRobot(0)}},
                       {QStringLiteral("items"), QJsonArray()},
                       {QStringLiteral("realistic"), false},
                       {QStringLiteral("wear"), 25}};
}

// The index counts from zero while the name counts from one, so index 0 gives id 0 and "EV3 1".
// The pose does not depend on the index, so a caller that adds two robots must move them apart
// itself.
QJsonObject defaultSceneRobot(int index)
{
    return QJsonObject{{QStringLiteral("id"), index},
                       {QStringLiteral("name"), QStringLiteral("EV3 %1").arg(index + 1)},
                       {QStringLiteral("x"), 900},
                       {QStringLiteral("y"), 2500},
                       {QStringLiteral("angle"), 0},
                       {QStringLiteral("wheelDiameter"), 56},
                       {QStringLiteral("track"), 120},
                       {QStringLiteral("bodyLength"), 124},
                       {QStringLiteral("bodyWidth"), 164},
                       {QStringLiteral("leftPort"), QStringLiteral("B")},
                       {QStringLiteral("rightPort"), QStringLiteral("C")},
                       {QStringLiteral("sensors"), QJsonArray()}};
}

// The error text is written only on failure, so a caller that reuses a string clears it
// beforehand.
QJsonObject readFieldJsonFile(const QString &path, QString *error)
{
    const FileReadResult read = readRegularFile(path, kMaxFieldFileBytes);
    if (!read.ok) {
        if (error)
            *error = read.tooLarge     ? Localization::tr("Файл поля больше 32 МБ.")
                     : read.notRegular ? read.error
                                       : qt_error_string(read.osError); // as the file's own error text
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = parseJsonKeepingMarks(read.bytes, &parseError);
    if (document.isObject())
        return document.object();
    // Malformed JSON ends here, and so does valid JSON whose top level is an array.
    if (error)
        *error = Localization::tr("Некорректный JSON: ") + parseError.errorString();
    return {};
}

QJsonDocument parseJsonKeepingMarks(const QByteArray &json, QJsonParseError *error)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    // The search starts at byte 1, so a byte order mark at the very start does not count and the
    // text is parsed without a copy.
    if (json.indexOf(mark, 1) < 0)
        return QJsonDocument::fromJson(json, error);
    // Outside strings a mark is no JSON either way; inside one, the escape
    // stands for the same character.
    QByteArray escaped = json.left(1);
    // Byte 0 is kept apart so that a leading mark is not replaced: EF BB BF splits into EF and BB
    // BF, and neither part matches. Each replaced mark grows from three bytes to six, so error
    // offsets refer to the escaped text.
    escaped.append(json.mid(1).replace(mark, QByteArrayLiteral("\\ufeff")));
    return QJsonDocument::fromJson(escaped, error);
}

QString disciplineCatalog(const QString &id)
{
    static const QHash<QString, QString> titles = {
        {QStringLiteral("line"), QStringLiteral("Следование по линии")},
        {QStringLiteral("maze"), QStringLiteral("Лабиринты")},
        {QStringLiteral("ring"), QStringLiteral("Кегельринг")},
        {QStringLiteral("travel"), QStringLiteral("Большое путешествие")},
        {QStringLiteral("team"), QStringLiteral("Командные")},
        {QStringLiteral("rescue"), QStringLiteral("Спасатели")},
        {QStringLiteral("rally"), QStringLiteral("Ралли")},
        {QStringLiteral("parking"), QStringLiteral("Парковка")},
        {QStringLiteral("slalom"), QStringLiteral("Слалом")},
        {QStringLiteral("tennis"), QStringLiteral("Теннис")},
        {QStringLiteral("free"), QStringLiteral("Свободные полигоны")},
    };
    return titles.value(id, id);
}

bool hasLegacyController(const QJsonObject &document)
{
    const QJsonValue legacy(QStringLiteral("L"));
    const QJsonArray robots = document.value(QStringLiteral("robots")).toArray();
    for (const QJsonValue &value : robots) {
        const QJsonObject robot = value.toObject();
        // Either key is enough. The controller is compared through sameController, while the model
        // must equal the string exactly.
        if (sameController(robot.value(QStringLiteral("controller")), legacy)
            || robot.value(QStringLiteral("model")) == legacy)
            return true;
    }
    return false;
}

} // namespace studio
