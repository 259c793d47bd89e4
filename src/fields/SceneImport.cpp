/*
 * Turns the bytes of a field file into one field document, whichever of the accepted formats they
 * hold. The first non-blank byte decides between the XML path and the JSON path, and each path
 * checks its input before choosing a converter by the root tag or the arrays it finds. An empty
 * object stands for failure along the whole chain, with the message left in error. Both entry
 * points clear error and warnings first, and the JSON path relies on that to tell whether a
 * converter has already reported.
 */
#include "fields/SceneImport.h"

#include "core/FileRead.h"
#include "core/Localization.h"
#include "core/ProgramKind.h"
#include "core/RobotKinds.h"
#include "fields/FieldBasics.h"
#include "fields/QueltaScene.h"
#include "fields/TrikWorld.h"
#include "fields/XmlNode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace studio {

namespace {

using Localization::tr;

// Stores the message if the caller wants one and returns the empty object that means failure, so a
// check can report and leave in one statement.
QJsonObject fail(const QString &message, QString *error)
{
    if (error)
        *error = message;
    return {};
}

// Takes the same six characters as isspace in the C locale, but does not depend on the locale and
// accepts negative char values, which bytes of UTF-8 text can have.
bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// XML when the first non-blank byte is '<'; a UTF-8 byte-order mark in
// front does not count.
bool looksLikeXml(const QByteArray &bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    // The bound is tested before the byte is read, so empty or all-blank input stops at size() and
    // is answered with false, which sends it to the JSON path.
    while (i < bytes.size() && isAsciiBlank(bytes.at(i)))
        ++i;
    return i < bytes.size() && bytes.at(i) == '<';
}

// Joins the project's programs to the robots by sourceId. result is a copy, so a bad entry found
// halfway returns an empty object and no partly filled scene gets out. Programs that no robot
// refers to are not looked at.
QJsonObject importProgramTable(const QJsonObject &top, QJsonObject result, QString *error)
{
    const QJsonValue programsValue = top.value(QStringLiteral("programs"));
    if (!programsValue.isObject())
        return fail(tr("В проекте Quelta отсутствует таблица программ."), error);
    const QJsonObject programs = programsValue.toObject();
    QJsonArray imported;
    for (const QJsonValue &value : result.value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        const QString sourceId = robot.value(QStringLiteral("sourceId")).toString();
        if (!programs.contains(sourceId))
            return fail(tr("В проекте отсутствует программа участника: ") + sourceId, error);
        // A missing key was an error above, while a key with a null value means that this robot
        // has no program.
        const QJsonValue entryValue = programs.value(sourceId);
        if (entryValue.isNull())
            continue;
        const QString badProgram = tr("Некорректная встроенная программа: ") + sourceId;
        if (!entryValue.isObject())
            return fail(badProgram, error);
        const QJsonObject entry = entryValue.toObject();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const ProgramKind parsedKind = programKindOf(kind);
        if (parsedKind != ProgramLanguage::Python && parsedKind != VisualKind::Blocks)
            return fail(badProgram, error);
        const QJsonValue source = entry.value(QStringLiteral("source"));
        // The limit counts UTF-8 bytes, not characters: 200000 Cyrillic letters take two bytes
        // apiece and give exactly 400000, which still passes.
        if (!source.isString() || source.toString().toUtf8().size() > 400000)
            return fail(badProgram, error);
        const QJsonValue nameValue = entry.value(QStringLiteral("name"));
        if (!nameValue.isString())
            return fail(badProgram, error);
        const QString name = nameValue.toString();
        if (name.isEmpty() || name.size() > 160 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || name.contains(QChar(0)))
            return fail(badProgram, error);
        // The name is a display name; whoever makes a file of it passes it
        // through sanitizeFileName.
        QJsonObject program{{QStringLiteral("robot"), robot.value(QStringLiteral("id"))},
                            {QStringLiteral("sourceId"), sourceId},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("kind"), kind},
                            {QStringLiteral("source"), source}};
        if (parsedKind == VisualKind::Blocks) {
            const QJsonObject project = entry.value(QStringLiteral("project")).toObject();
            const QString badBlocks = tr("Некорректный исходный проект блоков: ") + sourceId;
            // A block program must also carry its workspace, in version 1 and for the same
            // controller as its robot. The size is taken from the compact form, so indentation in
            // the file does not count towards the 2000000 bytes.
            const QJsonValue version = project.value(QStringLiteral("version"));
            if (project.value(QStringLiteral("format")).toString() != QLatin1String("quelta-blocks")
                || !(version.isDouble() && version.toDouble() == 1)
                || !project.value(QStringLiteral("workspace")).isObject()
                || !sameController(project.value(QStringLiteral("controller")),
                                   robot.value(QStringLiteral("controller")))
                || QJsonDocument(project).toJson(QJsonDocument::Compact).size() > 2000000)
                return fail(badBlocks, error);
            program.insert(QStringLiteral("blockProject"), project);
        }
        imported.append(program);
    }
    result.insert(QStringLiteral("importedPrograms"), imported);
    result.insert(QStringLiteral("sourceFormat"), QStringLiteral("quelta-project"));
    return result;
}

QJsonObject importJson(const QByteArray &bytes, QString *error, QList<QString> *warnings)
{
    QJsonParseError parseError;
    const QJsonDocument document = parseJsonKeepingMarks(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(tr("Некорректный JSON поля: ") + parseError.errorString(), error);
    const QJsonObject top = document.object();
    const bool project = top.value(QStringLiteral("format")) == QJsonValue(QStringLiteral("quelta-project"));
    if (project) {
        const QJsonValue version = top.value(QStringLiteral("version"));
        if (!(version.isDouble() && version.toDouble() == 1))
            return fail(tr("Неподдерживаемая версия проекта Quelta."), error);
    }
    // Unwraps up to two layers, so a bare field, one under scene, one under field and one under
    // scene then field end in the same object. A wrapper that is not an object becomes an empty
    // one and fails the shape tests below. top is kept because the program table is read from it,
    // not from the scene.
    QJsonObject scene = top;
    if (scene.contains(QStringLiteral("scene")))
        scene = scene.value(QStringLiteral("scene")).toObject();
    if (scene.contains(QStringLiteral("field")))
        scene = scene.value(QStringLiteral("field")).toObject();
    auto isArray = [&scene](const char *key) { return scene.value(QString::fromLatin1(key)).isArray(); };
    QJsonObject result;
    // The shape with items is tested first and taken as it is. A Quelta scene is known by its five
    // arrays and goes through the same converter as the XML form, by way of an XmlNode tree.
    if (isArray("items") && isArray("robots"))
        result = scene;
    else if (isArray("robots") && isArray("walls") && isArray("shapes") && isArray("segments") && isArray("circles"))
        result = convertQueltaScene(queltaSceneToXmlNode(scene), warnings, error);
    // The converter may have written a more exact message already, so the general one is used only
    // while error is still empty.
    if (result.isEmpty()) {
        if (error && error->isEmpty())
            *error = tr("Файл не содержит поддерживаемой сцены Kelvaris или Quelta.");
        return {};
    }
    if (hasLegacyController(result))
        return fail(tr("Контроллер L-DXU больше не поддерживается в Kelvaris."), error);
    if (!project)
        return result;
    return importProgramTable(top, result, error);
}

QJsonObject importXml(const QByteArray &bytes, QString *error, QList<QString> *warnings)
{
    const QString refused = tr("XML больше 4 МБ или содержит запрещённые DTD/ENTITY.");
    static const QRegularExpression declaration(QStringLiteral("<!\\s*(DOCTYPE|ENTITY)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The size comes first, so an oversized document is not decoded for the search. The search
    // sees plain text, so a DOCTYPE inside a comment is refused too.
    if (bytes.size() > kMaxSceneXmlBytes || declaration.match(QString::fromUtf8(bytes)).hasMatch())
        return fail(refused, error);
    QXmlStreamReader reader(bytes);
    // The text test above misses documents in UTF-16 or UTF-32; any document
    // type token in the prolog is refused as well.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return fail(refused, error);
        if (token == QXmlStreamReader::StartElement)
            break;
    }
    // The loop leaves the reader on the root's start tag. If it stopped with neither a root nor an
    // error, one is raised so that both cases leave through the same check.
    XmlNode root;
    if (!reader.hasError() && reader.isStartElement())
        root = readXmlElement(reader, 0);
    else if (!reader.hasError())
        reader.raiseError(QStringLiteral("Premature end of document."));
    if (reader.hasError())
        return fail(tr("Ошибка XML: ") + reader.errorString(), error);
    if (root.tag == QLatin1String("quelta-scene"))
        return convertQueltaScene(root, warnings, error);
    // parseTrik returns an empty object when the root has no world element; control then falls
    // through to the unknown-XML message.
    if (root.tag == QLatin1String("root")) {
        const QJsonObject result = parseTrik(root, warnings);
        if (!result.isEmpty())
            return result;
    }
    return fail(
        tr("Неизвестный XML: ожидается quelta-scene. Файл TRIK сначала сохраните в Quelta в формате сцены XML."),
        error);
}

} // namespace

QJsonObject importSceneBytes(const QByteArray &bytes, QString *error, QList<QString> *warnings)
{
    if (error)
        error->clear();
    if (warnings)
        warnings->clear();
    if (bytes.size() > kMaxFieldFileBytes)
        return fail(tr("Файл поля больше 32 МБ."), error);
    if (looksLikeXml(bytes))
        return importXml(bytes, error, warnings);
    return importJson(bytes, error, warnings);
}

QJsonObject importSceneFile(const QString &path, QString *error, QList<QString> *warnings)
{
    // Cleared here as well, because a failed read returns before importSceneBytes can do it.
    if (error)
        error->clear();
    if (warnings)
        warnings->clear();
    const FileReadResult read = readRegularFile(path, kMaxFieldFileBytes);
    if (!read.ok)
        return fail(read.tooLarge     ? tr("Файл поля больше 32 МБ.")
                    : read.notRegular ? read.error
                                      : qt_error_string(read.osError), // as the file's own error text
                    error);
    return importSceneBytes(read.bytes, error, warnings);
}

} // namespace studio
