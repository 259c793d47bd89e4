/*
 * Turns Torvel projects into blocks documents whose workspace is an XML string.
 * importBlockIdeProject reads the file and picks a route by its extension. The JSON route runs one
 * TargetBlocksConverter per supported robot, which walks a flat map of blocks linked by id; the
 * XML route parses a tree, rewrites it in place and writes it out again. Both share the opcode
 * sets and gather notes for the user in one set. Blocks without a counterpart don't stop an
 * import: they become saved blocks that carry their source. Damaged structure or an exceeded limit
 * does, as an ImportFailure turned into a message at the end.
 */
#include "translators/TorvelImport.h"
#include "core/RobotKinds.h"

#include "core/FileRead.h"
#include "core/Localization.h"
#include "projects/ProgramKinds.h"
#include "sources/NxcScan.h"
#include "translators/ZipEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace studio {

namespace {

// Default namespace of the workspaces written here, and the one namespace, besides none, that
// readBlockXmlElement accepts.
const QString xhtml = QStringLiteral("http://www.w3.org/1999/xhtml");
constexpr qint64 maxProjectFile = 64 * 1024 * 1024;
// Bounds two things: the project.json text before it is parsed, and the compact JSON of each
// document produced.
constexpr qint64 maxDocument = 2 * 1024 * 1024;
// Checked before targets are sorted out, so the stage and robots with unsupported controllers
// count too.
constexpr int maxTargets = 64;
// Limits nesting through inputs, which is where writeBlockChain recurses. The length of a next
// chain has its own limit inside that method.
constexpr int maxChainDepth = 256;

// Both routes insert this same text, so the note set keeps it once however many loose scripts
// there are.
QString looseNote()
{
    return Localization::tr("Отдельные блоки без запуска сохранены отключёнными.");
}

// Opcodes that keep their name in the workspace, on both routes. Adjacent literals are joined into
// one, so each line but the last needs its trailing space; without it two opcodes would merge into
// one word.
const QSet<QString> &passThroughOpcodes()
{
    static const QSet<QString> set = wordSet(
        "control_wait control_repeat control_forever control_if control_if_else control_repeat_until control_while "
        "control_wait_until operator_add operator_subtract operator_multiply operator_divide operator_gt operator_lt "
        "operator_equals operator_and operator_or operator_not operator_random operator_join operator_length "
        "operator_contains operator_letter_of operator_round operator_mathop operator_mod data_variable "
        "data_listcontents data_setvariableto data_changevariableby data_itemoflist data_lengthoflist "
        "data_listcontainsitem data_itemnumoflist data_addtolist data_deleteoflist data_deletealloflist "
        "data_insertatlist data_replaceitemoflist procedures_definition procedures_prototype procedures_call "
        "argument_reporter_string_number argument_reporter_boolean");
    return set;
}

// Opcodes that yield a value. Operators are absent because the code that asks also tests the
// "operator_" prefix, so a new reporter outside that prefix belongs here.
const QSet<QString> &reporterOpcodes()
{
    static const QSet<QString> set = wordSet(
        "data_variable data_listcontents data_itemoflist data_lengthoflist data_listcontainsitem data_itemnumoflist "
        "argument_reporter_string_number argument_reporter_boolean");
    return set;
}

// One row of the JSON route's device table: studioType is the type written, portField the source
// field whose text goes into field P. If secondSource is set, its text is copied into the field
// named by secondStudio.
struct BlockMapping
{
    QString studioType;
    QString portField;
    // The default matters: looking up an opcode that isn't in the table gives a default row, which
    // must count as no reporter.
    bool reporter = false;
    QString secondSource;
    QString secondStudio;
};

// Rows with no second field leave the last two strings empty, which writeBlockBody takes as
// nothing more to copy.
const QHash<QString, BlockMapping> &deviceBlockMappings()
{
    static const QHash<QString, BlockMapping> table{
        {QStringLiteral("sensor_getTouch"), {QStringLiteral("tv_touch"), QStringLiteral("SENSORPORT"), true, {}, {}}},
        {QStringLiteral("sensor_setColorLamp"),
         {QStringLiteral("tv_lamp"), QStringLiteral("SENSORPORT"), false, QStringLiteral("COLOR"),
          QStringLiteral("C")}},
        {QStringLiteral("sensor_setLightSensor"),
         {QStringLiteral("tv_light_led"), QStringLiteral("SENSORPORT"), false, QStringLiteral("STATE"),
          QStringLiteral("ON")}},
        {QStringLiteral("sensor_getLightSensorDigital"),
         {QStringLiteral("tv_light_digital"), QStringLiteral("SENSORPORT"), true, {}, {}}},
        {QStringLiteral("sensor_getLightSensor"),
         {QStringLiteral("tv_light_value"), QStringLiteral("SENSORPORT"), true, {}, {}}},
        {QStringLiteral("sensor_getUltrasonic"),
         {QStringLiteral("tv_sonar"), QStringLiteral("ULTRASONICPORT"), true, {}, {}}},
        {QStringLiteral("sensor_getUltrasonicCompare"),
         {QStringLiteral("tv_sonar_compare"), QStringLiteral("PORT"), true, QStringLiteral("MODE"),
          QStringLiteral("OP")}},
        {QStringLiteral("sensor_colorDetectionCompare"),
         {QStringLiteral("tv_color_is"), QStringLiteral("PORT"), true, QStringLiteral("MODE"), QStringLiteral("C")}},
        {QStringLiteral("sensor_colorDetectionMode"),
         {QStringLiteral("tv_color_channel"), QStringLiteral("PORT"), true, QStringLiteral("MODE"),
          QStringLiteral("MODE")}},
        {QStringLiteral("sensor_colorDetection"),
         {QStringLiteral("tv_color_value"), QStringLiteral("COLORPORT"), true, {}, {}}}};
    return table;
}

QString cut(const QString &text, int length)
{
    return text.left(length);
}

// Text of a JSON number, boolean or string; null, arrays, objects and missing values give an empty
// string. "%.16g" drops trailing zeros, so 5.0 becomes "5" and 0.1 stays "0.1".
QString jsonScalarText(const QJsonValue &value)
{
    if (value.isDouble()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.16g", value.toDouble());
        return QString::fromLatin1(buffer);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isString())
        return value.toString();
    return QString();
}

// A field is an array with its text first. A missing field or one that isn't an array ends as an
// undefined value here and so as empty text, which callers treat as a missing field.
QString blockFieldText(const QJsonObject &block, const QString &field)
{
    return jsonScalarText(block.value(QLatin1String("fields")).toObject().value(field).toArray().at(0));
}

QJsonObject blocksDocument(const QString &controller, const QString &name, const QString &xml)
{
    return QJsonObject{{QStringLiteral("format"), QStringLiteral("kelvaris-blocks")},
                       {QStringLiteral("version"), 1},
                       {QStringLiteral("platform"), QStringLiteral("quelta")},
                       {QStringLiteral("language"), QStringLiteral("python")},
                       {QStringLiteral("controller"), controller},
                       {QStringLiteral("name"), cut(name, 200)},
                       {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("xml"), xml}}}};
}

// Size in UTF-8 bytes, not characters: a Cyrillic letter counts as two, and a quote inside the XML
// counts with its backslash.
qint64 compactSize(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size();
}

} // namespace

// Brings spellings of a controller to one form: "t2-dxu" becomes "T2-DXU", then "T2DXU", then
// "T2". Separators go first so that a trailing space can't hide the suffix.
QString normalizeControllerName(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[\\s_-]"));
    QString text = name.toUpper();
    text.remove(separators);
    if (text.endsWith(QLatin1String("DXU")))
        text.chop(3);
    return text;
}

QString targetControllerName(const QJsonObject &target)
{
    return normalizeControllerName(target.value(QLatin1String("robotType")).toString());
}

// Looks at the name alone, ignoring case; the contents are checked during the import.
bool isBlockIdeProject(const QString &path)
{
    return path.endsWith(QLatin1String(".sb3"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".tv4"), Qt::CaseInsensitive);
}

// --- project.json --------------------------------------------------------------

TargetBlocksConverter::TargetBlocksConverter(const QJsonObject &stage, const QJsonObject &target, QSet<QString> &notes)
    : stage(stage)
    , target(target)
    , blocks(target.value(QLatin1String("blocks")).toObject())
    , notes(notes)
{}

// Works in three passes: validate the entries and collect the script roots, write each root with
// what hangs from it, then note what was not reached. Any helper can fail the run by clearing ok.
// The document is assigned only on success. Since xml and written are not reset here, each
// conversion needs its own converter.
bool TargetBlocksConverter::convert(QJsonObject *document)
{
    // The constructor's toObject() turned anything but an object into an empty one, so the raw
    // value is tested again; otherwise a target without blocks would pass as an empty program.
    const QJsonValue blocksValue = target.value(QLatin1String("blocks"));
    if (!blocksValue.isObject() || blocks.size() > torvelMaxBlocks)
        return false;
    QXmlStreamWriter stream(&xml);
    // The helpers write through this pointer to a local stream. The loops below therefore break on
    // failure instead of returning, so that the pointer is reset to null before the stream dies.
    writer = &stream;
    stream.writeStartElement(QStringLiteral("xml"));
    stream.writeDefaultNamespace(xhtml);
    writeVariables();
    QStringList scripts;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        // One malformed entry fails the whole target rather than leaving a gap in the program.
        if (!it.value().isObject() || it.value().toObject().isEmpty()) {
            ok = false;
            break;
        }
        const QJsonObject block = it.value().toObject();
        if (block.value(QLatin1String("topLevel")).toBool() && !block.value(QLatin1String("shadow")).toBool()) {
            // A null parent is fine for a root. A string would mean the block also hangs from
            // another one and could be written twice.
            if (block.value(QLatin1String("parent")).isString()) {
                ok = false;
                break;
            }
            scripts.append(it.key());
        }
    }
    if (ok) {
        for (const QString &id : topLevelOrder(scripts)) {
            const QString opcode = blocks.value(id).toObject().value(QLatin1String("opcode")).toString();
            const bool reporter = reporterOpcodes().contains(opcode) || opcode.startsWith(QLatin1String("operator_"))
                                  || deviceBlockMappings().value(opcode).reporter;
            // A root is loose when nothing starts it: motor_setMotor at the top is written
            // disabled, while tld_start, a procedures_definition or a lone data_variable is not.
            const bool loose =
                !reporter && opcode != QLatin1String("tld_start") && opcode != QLatin1String("procedures_definition");
            if (loose)
                notes.insert(looseNote());
            writeBlockChain(id, 0, true, loose, reporter);
        }
        // Blocks that no chain or input led to are absent from the XML, so they are reported by
        // opcode. Unreached shadows get no note, since writeInput passes over the shadow behind a
        // plugged-in block.
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            const QJsonObject block = it.value().toObject();
            if (!written.contains(it.key()) && !block.value(QLatin1String("shadow")).toBool())
                notes.insert(Localization::tr("Неперенесённый блок: ")
                             + cut(block.value(QLatin1String("opcode")).toString(), 160));
        }
    }
    stream.writeEndElement();
    writer = nullptr;
    if (!ok || stream.hasError())
        return false;
    const QJsonObject result =
        blocksDocument(targetControllerName(target), target.value(QLatin1String("name")).toString(), xml);
    // Measured on the finished document, because JSON escaping makes the XML longer than it was in
    // the stream.
    if (compactSize(result) > maxDocument)
        return false;
    *document = result;
    return true;
}

// Orders scripts top to bottom, then left to right: (10, 50), (200, 0), (5, 50) come out as (200,
// 0), (5, 50), (10, 50). Missing coordinates count as 0, and the stable sort leaves scripts at the
// same spot in their incoming order.
QStringList TargetBlocksConverter::topLevelOrder(const QStringList &ids) const
{
    QStringList ordered = ids;
    std::stable_sort(ordered.begin(), ordered.end(), [this](const QString &a, const QString &b) {
        const QJsonObject x = blocks.value(a).toObject();
        const QJsonObject y = blocks.value(b).toObject();
        const double xy = x.value(QLatin1String("y")).toDouble();
        const double yy = y.value(QLatin1String("y")).toDouble();
        if (xy != yy)
            return xy < yy;
        return x.value(QLatin1String("x")).toDouble() < y.value(QLatin1String("x")).toDouble();
    });
    return ordered;
}

// Declares the stage's variables and lists together with the target's own. A bad entry clears ok
// but the loop goes on, so the elements opened here still get closed.
void TargetBlocksConverter::writeVariables()
{
    writer->writeStartElement(QStringLiteral("variables"));
    QSet<QString> ids;
    for (const char *kind : {"variables", "lists"}) {
        const bool list = kind[0] == 'l';
        QJsonObject entries = stage.value(QLatin1String(kind)).toObject();
        const QJsonObject own = target.value(QLatin1String(kind)).toObject();
        // The target's entry replaces a stage entry with the same id, so the merge itself yields
        // no duplicate.
        for (auto it = own.begin(); it != own.end(); ++it)
            entries.insert(it.key(), it.value());
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QJsonArray entry = it.value().toArray();
            // Keys are already unique within one kind; the ids set, shared by both passes, catches
            // an id used for a variable and a list alike.
            if (!it.value().isArray() || entry.isEmpty() || !entry.at(0).isString() || ids.contains(it.key())) {
                ok = false;
                continue;
            }
            ids.insert(it.key());
            const QString name = entry.at(0).toString();
            const QJsonValue initial = entry.at(1);
            // Initial values are not carried over, so the user is told about those that matter.
            // ["speed", 0] gives no note; ["speed", 5] and ["speed", "0"] do, the latter because
            // text is not the number 0. A list is noted when it isn't empty.
            const bool changed = list ? (initial.isArray() && !initial.toArray().isEmpty())
                                      : (entry.size() > 1 && !(initial.isDouble() && initial.toDouble() == 0));
            if (changed)
                notes.insert(Localization::tr("Проверьте начальное значение: ") + cut(name, 100));
            writer->writeStartElement(QStringLiteral("variable"));
            writer->writeAttribute(QStringLiteral("id"), it.key());
            if (list)
                writer->writeAttribute(QStringLiteral("type"), QStringLiteral("list"));
            writer->writeCharacters(name);
            writer->writeEndElement();
        }
    }
    writer->writeEndElement();
}

// Must stay in step with writeBlockBody, which fills in the body for the same opcodes. The
// reporter flag matters only in the last line, where it picks the saved form that fits a value
// socket or a statement stack.
QString TargetBlocksConverter::blockTypeFor(const QString &opcode, bool reporter) const
{
    if (opcode == QLatin1String("tld_start"))
        return QStringLiteral("tv_start");
    if (opcode == QLatin1String("motor_setMotor"))
        return QStringLiteral("tv_motor_run");
    if (opcode == QLatin1String("motor_speed_menu"))
        return QStringLiteral("math_number");
    if (deviceBlockMappings().contains(opcode))
        return deviceBlockMappings().value(opcode).studioType;
    if (passThroughOpcodes().contains(opcode))
        return opcode;
    return reporter ? QStringLiteral("tv_saved_expression") : QStringLiteral("tv_saved_statement");
}

// Writes a block and its followers, each follower nested in a next element inside the block before
// it. Followers are handled by the loop, so a long script doesn't deepen the recursion; that
// happens only through writeInput, with depth + 1. Both failure and success leave through the
// closing loop at the end. An empty first id writes nothing.
void TargetBlocksConverter::writeBlockChain(const QString &first, int depth, bool topLevel, bool disabled,
                                            bool reporter)
{
    // Stops deeply nested inputs before they exhaust the call stack.
    if (depth > maxChainDepth) {
        ok = false;
        return;
    }
    QString id = first;
    int open = 0;
    bool firstBlock = true;
    while (ok && !id.isEmpty()) {
        const QJsonObject block = blocks.value(id).toObject();
        const QString opcode = block.value(QLatin1String("opcode")).toString();
        // An id missing from the map gives an empty object and thus an empty opcode. The written
        // test catches a block with two parents and ends cycles: A, B, A stops at the second A.
        if (opcode.isEmpty() || written.contains(id)) {
            ok = false;
            break;
        }
        // Recorded before the body is written, so an input that leads back to this very block is
        // caught as well.
        written.insert(id);
        const QString type = blockTypeFor(opcode, reporter);
        // An unmapped shadow in a value socket becomes a regular block that holds the saved
        // source. Others stay shadows, such as a motor_speed_menu turned into math_number.
        const bool shadow =
            block.value(QLatin1String("shadow")).toBool() && type != QLatin1String("tv_saved_expression");
        writer->writeStartElement(shadow ? QStringLiteral("shadow") : QStringLiteral("block"));
        ++open;
        writer->writeAttribute(QStringLiteral("type"), type);
        writer->writeAttribute(QStringLiteral("id"), id);
        if (disabled)
            writer->writeAttribute(QStringLiteral("disabled"), QStringLiteral("true"));
        // Only the first block of a root has a position. Clamping comes before the cast, which
        // keeps huge values within qint64: 12.6 gives "13" and 3e9 gives "100000".
        if (topLevel && firstBlock) {
            for (const char *axis : {"x", "y"}) {
                const double v = std::clamp(block.value(QLatin1String(axis)).toDouble(), -100000.0, 100000.0);
                writer->writeAttribute(QLatin1String(axis), QString::number(qint64(std::round(v))));
            }
        }
        firstBlock = false;
        if (!writeBlockBody(opcode, block, depth))
            ok = false;
        id = block.value(QLatin1String("next")).toString();
        if (id.isEmpty() || !ok)
            break;
        // Reporters and shadows can't have followers. The nth block gets here with open at 2n - 1,
        // so block 256 (511) may still have a follower and block 257 (513) may not, which caps a
        // chain at 257 blocks.
        if (reporter || shadow || open > 511) {
            ok = false;
            break;
        }
        writer->writeStartElement(QStringLiteral("next"));
        ++open;
    }
    // Closes the block and next elements still open, after a failure too, so that the enclosing
    // elements match up for the callers.
    for (; open > 0; --open)
        writer->writeEndElement();
}

// The id is written for references to variables and lists, and left out when empty. Attributes
// have to precede the text, which ends the start tag.
void TargetBlocksConverter::writeField(const QString &name, const QString &text, const QString &id)
{
    writer->writeStartElement(QStringLiteral("field"));
    writer->writeAttribute(QStringLiteral("name"), name);
    if (!id.isEmpty())
        writer->writeAttribute(QStringLiteral("id"), id);
    writer->writeCharacters(text);
    writer->writeEndElement();
}

// Fills the element that writeBlockChain has just opened. False means a required field or input is
// missing or malformed and fails the conversion; an unknown opcode is no failure and ends up in
// writeUnsupported.
bool TargetBlocksConverter::writeBlockBody(const QString &opcode, const QJsonObject &block, int depth)
{
    if (opcode == QLatin1String("tld_start")) {
        // "task3" is written as "3" and noted for checking, "task1" passes without a note, and
        // "task9" or an empty field fails.
        static const QRegularExpression task(QStringLiteral("^task([1-8])$"));
        const QString text = blockFieldText(block, QStringLiteral("TASK"));
        const QRegularExpressionMatch m = task.match(text);
        if (!m.hasMatch())
            return false;
        if (m.captured(1) != QLatin1String("1"))
            notes.insert(Localization::tr("Проверьте задачу Torvel: ") + text);
        writeField(QStringLiteral("TASK"), m.captured(1));
        return true;
    }
    if (opcode == QLatin1String("motor_setMotor")) {
        const QString port = blockFieldText(block, QStringLiteral("MOTORPORT"));
        const QJsonArray speed =
            block.value(QLatin1String("inputs")).toObject().value(QLatin1String("VALUE")).toArray();
        // The content of an input stands at index 1, so a shorter array has no speed to offer.
        if (port.isEmpty() || speed.size() < 2)
            return false;
        writeField(QStringLiteral("M"), port);
        writeInput(speed, QStringLiteral("S"), false, depth);
        return true;
    }
    // The type written is math_number, whose field is called NUM.
    if (opcode == QLatin1String("motor_speed_menu")) {
        writeField(QStringLiteral("NUM"), blockFieldText(block, QStringLiteral("VALUE")));
        return true;
    }
    if (deviceBlockMappings().contains(opcode)) {
        // The const operator[] returns a copy of the row; binding it to a const reference keeps
        // that copy alive to the end of the block.
        const BlockMapping &row = deviceBlockMappings()[opcode];
        const QString port = blockFieldText(block, row.portField);
        if (port.isEmpty())
            return false;
        writeField(QStringLiteral("P"), port);
        if (!row.secondSource.isEmpty()) {
            QString text = blockFieldText(block, row.secondSource);
            // The comparison sign is the one text that needs translating: "=" becomes "==", while
            // "<" and ">" and the other rows' texts pass unchanged.
            if (row.secondStudio == QLatin1String("OP") && text == QLatin1String("="))
                text = QStringLiteral("==");
            writeField(row.secondStudio, text);
        }
        // The one row of the table that also has an input. Without DATA the array is empty and
        // writeInput writes nothing.
        if (opcode == QLatin1String("sensor_getUltrasonicCompare"))
            writeInput(block.value(QLatin1String("inputs")).toObject().value(QLatin1String("DATA")).toArray(),
                       QStringLiteral("V"), false, depth);
        return true;
    }
    if (passThroughOpcodes().contains(opcode)) {
        writeGenericBody(block, depth);
        return true;
    }
    // Keeps this block's own JSON, where inputs are mere ids. Blocks plugged into it are not
    // written and show up in convert's final notes; its followers are still converted.
    writeUnsupported(opcode, block);
    return true;
}

// Copies fields, mutation and inputs under their own names, which works because pass-through
// opcodes are the same on both sides.
void TargetBlocksConverter::writeGenericBody(const QJsonObject &block, int depth)
{
    const QJsonObject fields = block.value(QLatin1String("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QJsonArray field = it.value().toArray();
        // Index 1 holds the id for variable and list fields. Where it is null or missing,
        // toString() gives an empty string and no id is written.
        writeField(it.key(), jsonScalarText(field.at(0)), field.at(1).toString());
    }
    const QJsonObject mutation = block.value(QLatin1String("mutation")).toObject();
    if (!mutation.isEmpty()) {
        writer->writeStartElement(QStringLiteral("mutation"));
        // Other mutation keys are dropped. A value may be text or a boolean, so "true" and true
        // both come out as warp="true"; other types are skipped.
        for (const char *key : {"proccode", "argumentids", "argumentnames", "argumentdefaults", "warp"}) {
            const QJsonValue v = mutation.value(QLatin1String(key));
            if (v.isString())
                writer->writeAttribute(QLatin1String(key), v.toString());
            else if (v.isBool())
                writer->writeAttribute(QLatin1String(key),
                                       v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        }
        writer->writeEndElement();
    }
    const QJsonObject inputs = block.value(QLatin1String("inputs")).toObject();
    for (auto it = inputs.begin(); it != inputs.end(); ++it) {
        // These sockets hold a stack of statements, and custom_block ties a definition to its
        // prototype. The flag decides both the element name and whether a chain with followers is
        // allowed.
        const bool statement = it.key() == QLatin1String("SUBSTACK") || it.key() == QLatin1String("SUBSTACK2")
                               || it.key() == QLatin1String("custom_block");
        writeInput(it.value().toArray(), it.key(), statement, depth);
    }
}

// The content is at index 1, with index 2 as a fallback when that is null or missing; index 0 is
// not used. A string is a block id and an array an inline primitive: [3, "b7", [4, "10"]] writes
// block b7 and ignores the 10, while [1, [4, "10"]] writes a math_number shadow with 10. An empty
// socket writes no element.
void TargetBlocksConverter::writeInput(const QJsonArray &input, const QString &name, bool statement, int depth)
{
    QJsonValue content = input.at(1);
    if (content.isNull() || content.isUndefined())
        content = input.at(2);
    if (content.isNull() || content.isUndefined())
        return;
    writer->writeStartElement(statement ? QStringLiteral("statement") : QStringLiteral("value"));
    writer->writeAttribute(QStringLiteral("name"), name);
    // Passing !statement as the reporter flag makes a follower inside a value socket an error and
    // turns unknown opcodes there into saved expressions.
    if (content.isString())
        writeBlockChain(content.toString(), depth + 1, false, false, !statement);
    else if (content.isArray() && !statement)
        writePrimitive(content.toArray());
    else
        ok = false;
    writer->writeEndElement();
}

// A primitive is an array of kind, value and, for variables and lists, an id: [12, "speed", "v1"]
// becomes a data_variable block whose VARIABLE field has id v1. A kind that isn't a number reads
// as 0 and lands in the last branch.
void TargetBlocksConverter::writePrimitive(const QJsonArray &primitive)
{
    const int kind = primitive.at(0).toInt();
    const QString value = jsonScalarText(primitive.at(1));
    const auto shadow = [this, &value](const QString &type, const QString &field) {
        writer->writeStartElement(QStringLiteral("shadow"));
        writer->writeAttribute(QStringLiteral("type"), type);
        writeField(field, value);
        writer->writeEndElement();
    };
    if (kind >= 4 && kind <= 8) {
        shadow(QStringLiteral("math_number"), QStringLiteral("NUM"));
    } else if (kind == 9) {
        shadow(QStringLiteral("colour_picker"), QStringLiteral("COLOUR"));
    } else if (kind == 10) {
        shadow(QStringLiteral("text"), QStringLiteral("TEXT"));
    } else if (kind == 12 || kind == 13) {
        writer->writeStartElement(QStringLiteral("block"));
        writer->writeAttribute(QStringLiteral("type"),
                               kind == 12 ? QStringLiteral("data_variable") : QStringLiteral("data_listcontents"));
        writeField(kind == 12 ? QStringLiteral("VARIABLE") : QStringLiteral("LIST"), value, primitive.at(2).toString());
        writer->writeEndElement();
    } else {
        writer->writeStartElement(QStringLiteral("block"));
        writer->writeAttribute(QStringLiteral("type"), QStringLiteral("tv_saved_expression"));
        // The source must be an object, so the bare array is wrapped under "value".
        writeUnsupported(Localization::tr("тип значения %1").arg(kind),
                         QJsonObject{{QStringLiteral("value"), primitive}});
        writer->writeEndElement();
    }
}

// Gives a saved block its visible label and a data element with JSON that holds the source. The
// block element has to be open already, and its type is the caller's choice.
void TargetBlocksConverter::writeUnsupported(const QString &label, const QJsonObject &source)
{
    const QString shortLabel = cut(label, 160);
    notes.insert(Localization::tr("Неподдерживаемый блок: ") + shortLabel);
    writeField(QStringLiteral("LABEL"), shortLabel);
    // Keys in this order: "source", then "type".
    const QByteArray sourceJson = QJsonDocument(source).toJson(QJsonDocument::Compact);
    // The string goes through a one-element array to get JSON escaping, then the brackets are cut
    // off: ["a"] becomes "a" with its quotes.
    const QByteArray typeJson =
        QJsonDocument(QJsonArray{QStringLiteral("Блок Torvel ") + shortLabel}).toJson(QJsonDocument::Compact);
    writer->writeTextElement(QStringLiteral("data"), QStringLiteral("{\"source\":") + QString::fromUtf8(sourceJson)
                                                         + QStringLiteral(",\"type\":")
                                                         + QString::fromUtf8(typeJson.mid(1, typeJson.size() - 2))
                                                         + QLatin1Char('}'));
}

// --- project.xml ---------------------------------------------------------------

namespace {

// readBlockXmlElement fails the whole document on a tag outside this set, so nothing unknown gets
// into the tree.
const QSet<QString> &torvel4XmlTags()
{
    static const QSet<QString> set =
        wordSet("xml variables variable block shadow field value statement next mutation arg comment data");
    return set;
}

// Types for literal values; mapTorvel4Type leaves them as they are.
const QSet<QString> &valueShadowTypes()
{
    static const QSet<QString> set =
        wordSet("math_number math_integer math_positive_number math_whole_number math_angle text colour_picker");
    return set;
}

// Keys are types without the controller prefix, so stripControllerPrefix must run first. Each
// value also decides which sockets adjustTorvel4Block renames.
const QHash<QString, QString> &torvel4TypeMap()
{
    static const QHash<QString, QString> map{{QStringLiteral("tld_start"), QStringLiteral("tv_start")},
                                             {QStringLiteral("tld_getData"), QStringLiteral("tv_memory_get")},
                                             {QStringLiteral("motor_setMotor"), QStringLiteral("tv_motor_run")},
                                             {QStringLiteral("motor_setMotorCode"), QStringLiteral("tv_motor_reset")},
                                             {QStringLiteral("motor_getMotorCode"), QStringLiteral("tv_motor_encoder")},
                                             {QStringLiteral("stop"), QStringLiteral("tv_motor_stop")},
                                             {QStringLiteral("menu_motorMenus"), QStringLiteral("tv_motor_port")},
                                             {QStringLiteral("menu_sensorMenus"), QStringLiteral("tv_sensor_port")},
                                             {QStringLiteral("sensor_getTouch"), QStringLiteral("tv_touch")},
                                             {QStringLiteral("sensor_getUltrasonic"), QStringLiteral("tv_sonar")}};
    return map;
}

// The normalized controller has lost its "DXU", so it is added back here. For T2,
// "T2DXUMOTOR_stop" becomes "stop" and "T2DXU_motor_setMotor" becomes "motor_setMotor". A type
// with another controller's prefix stays whole and so isn't recognized later.
QString stripControllerPrefix(const QString &type, const QString &controller)
{
    const QString prefix = controller + QStringLiteral("DXU");
    for (const char *ending : {"MOTOR_", "SENSOR_", "_"}) {
        const QString full = prefix + QLatin1String(ending);
        if (type.startsWith(full))
            return type.mid(full.size());
    }
    return type;
}

// A "tv_saved_" result is the signal to convertTorvel4Node that there is no counterpart.
QString mapTorvel4Type(const QString &type, bool reporter)
{
    if (passThroughOpcodes().contains(type) || valueShadowTypes().contains(type))
        return type;
    if (torvel4TypeMap().contains(type))
        return torvel4TypeMap().value(type);
    return reporter ? QStringLiteral("tv_saved_expression") : QStringLiteral("tv_saved_statement");
}

// Searches direct children and returns the first match; an empty name matches any. The pointer
// leads into node.children, so it must not be used after that list changes.
BlockXmlNode *findChild(BlockXmlNode &node, const QString &tag, const QString &name)
{
    for (BlockXmlNode &child : node.children) {
        if (child.tag == tag && (name.isEmpty() || child.attributes.value(QStringLiteral("name")) == name))
            return &child;
    }
    return nullptr;
}

QString childFieldText(BlockXmlNode &node, const QString &name)
{
    const BlockXmlNode *field = findChild(node, QStringLiteral("field"), name);
    return field ? field->text : QString();
}

// False when there is no such child, which adjustTorvel4Block passes on as a reason to save the
// block instead.
bool renameChild(BlockXmlNode &node, const QString &tag, const QString &oldName, const QString &newName)
{
    BlockXmlNode *child = findChild(node, tag, oldName);
    if (!child)
        return false;
    child->attributes.insert(QStringLiteral("name"), newName);
    return true;
}

// A port is either computed by a block or picked from a menu. With a block the value socket stays
// and gets the new name. With a menu the socket is replaced by a plain field: MOTOR holding a
// motorMenus shadow with "3" becomes field M with "3". Text that isn't a number from 1 to highest
// gives false and leaves the node as it was.
bool inlinePortMenu(BlockXmlNode &node, const QString &input, const QString &newName, const QString &menuField,
                    int highest)
{
    BlockXmlNode *value = findChild(node, QStringLiteral("value"), input);
    if (!value)
        return false;
    if (findChild(*value, QStringLiteral("block"), QString())) {
        value->attributes.insert(QStringLiteral("name"), newName);
        return true;
    }
    BlockXmlNode *shadow = findChild(*value, QStringLiteral("shadow"), QString());
    if (!shadow)
        return false;
    const QString text = childFieldText(*shadow, menuField);
    // toInt alone would also accept a sign or surrounding spaces. It is still checked below,
    // because a long run of digits overflows.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool number = false;
    const int port = text.toInt(&number);
    if (!number || port < 1 || port > highest)
        return false;
    BlockXmlNode field;
    field.tag = QStringLiteral("field");
    field.attributes.insert(QStringLiteral("name"), newName);
    // Written from the number, so "03" comes out as "3".
    field.text = QString::number(port);
    *value = field;
    return true;
}

// Renames a block's sockets and fields to those of its new type; types without a branch here need
// no change. A branch that returns false has not altered the node. Keep it so, because
// replaceWithSavedBlock then stores the node as the original source.
bool adjustTorvel4Block(BlockXmlNode &node, const QString &type, const QString &controller, QSet<QString> &notes)
{
    if (type == QLatin1String("tv_start")) {
        static const QRegularExpression task(QStringLiteral("^[1-8]$"));
        const QString text = childFieldText(node, QStringLiteral("TASKS"));
        if (!task.match(text).hasMatch())
            return false;
        if (text != QLatin1String("1"))
            notes.insert(Localization::tr("Проверьте задачу Torvel: ") + text);
        return renameChild(node, QStringLiteral("field"), QStringLiteral("TASKS"), QStringLiteral("TASK"));
    }
    if (type == QLatin1String("tv_memory_get"))
        return renameChild(node, QStringLiteral("value"), QStringLiteral("DATA"), QStringLiteral("A"));
    if (type == QLatin1String("tv_motor_port"))
        return renameChild(node, QStringLiteral("field"), QStringLiteral("motorMenus"), QStringLiteral("PORT"));
    if (type == QLatin1String("tv_sensor_port"))
        return renameChild(node, QStringLiteral("field"), QStringLiteral("sensorMenus"), QStringLiteral("PORT"));
    if (type.startsWith(QLatin1String("tv_motor_"))) {
        const bool run = type == QLatin1String("tv_motor_run");
        // Tested before the port is rewritten, since afterwards a missing SPEED could no longer be
        // reported with the node intact.
        if (run && !findChild(node, QStringLiteral("value"), QStringLiteral("SPEED")))
            return false;
        // Any type starting with "tv_motor_" gets here, apart from tv_motor_port above, and must
        // have a MOTOR socket. T3 accepts ports 1 to 8, the others 1 to 4.
        if (!inlinePortMenu(node, QStringLiteral("MOTOR"), QStringLiteral("M"), QStringLiteral("motorMenus"),
                            controllerOf(controller) == Controller::T3 ? 8 : 4))
            return false;
        if (run)
            renameChild(node, QStringLiteral("value"), QStringLiteral("SPEED"), QStringLiteral("S"));
        return true;
    }
    if (type == QLatin1String("tv_touch") || type == QLatin1String("tv_sonar"))
        return inlinePortMenu(node, QStringLiteral("PORT"), QStringLiteral("P"), QStringLiteral("sensorMenus"), 8);
    return true;
}

// Turns the node into a saved block with a label and its source XML. Blocks in its inputs survive
// just inside that source, while the followers stay in the tree to be converted in their turn.
void replaceWithSavedBlock(BlockXmlNode &node, const QString &savedType, QSet<QString> &notes)
{
    const QString source = cut(node.attributes.value(QStringLiteral("type")), 160);
    notes.insert(Localization::tr("Неподдерживаемый блок: ") + source);
    BlockXmlNode copy = node;
    std::unique_ptr<BlockXmlNode> next;
    // The next child is taken out before the source is written, or the rest of the script would be
    // buried in the saved text. Breaking right away matters, as takeAt shifts the later indices.
    for (qsizetype k = 0; k < copy.children.size(); ++k) {
        if (copy.children[k].tag == QLatin1String("next")) {
            next = std::make_unique<BlockXmlNode>(copy.children.takeAt(k));
            break;
        }
    }
    QString sourceXml;
    {
        QXmlStreamWriter writer(&sourceXml);
        writeBlockXmlNode(writer, copy, false);
    }
    // Replaced after the source was written, so the source keeps the original type. The id and
    // other attributes remain.
    node.attributes.insert(QStringLiteral("type"), savedType);
    BlockXmlNode label;
    label.tag = QStringLiteral("field");
    label.attributes.insert(QStringLiteral("name"), QStringLiteral("LABEL"));
    label.text = source;
    BlockXmlNode data;
    data.tag = QStringLiteral("data");
    const QByteArray xmlJson = QJsonDocument(QJsonArray{sourceXml}).toJson(QJsonDocument::Compact);
    const QByteArray typeJson =
        QJsonDocument(QJsonArray{QStringLiteral("Блок Torvel ") + source}).toJson(QJsonDocument::Compact);
    data.text = QStringLiteral("{\"sourceXml\":") + QString::fromUtf8(xmlJson.mid(1, xmlJson.size() - 2))
                + QStringLiteral(",\"type\":") + QString::fromUtf8(typeJson.mid(1, typeJson.size() - 2))
                + QLatin1Char('}');
    node.children = {label, data};
    if (next)
        node.children.append(*next);
}

} // namespace

// Expects the reader on a start element and returns true on the matching end element. The ids and
// the block count are shared by the whole recursion, so both rules hold across the document. Any
// false ends the reading altogether.
bool readBlockXmlElement(QXmlStreamReader &reader, BlockXmlNode &node, QSet<QString> &ids, int &blocks, int depth)
{
    node.tag = reader.name().toString();
    const QStringView ns = reader.namespaceUri();
    // Checking depth on entry also bounds the recursion here and in the later passes over the
    // tree.
    if (depth > torvelMaxXmlDepth || !torvel4XmlTags().contains(node.tag) || !(ns.isEmpty() || ns == xhtml))
        return false;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        // Attributes with a namespace are dropped without failing the document.
        if (attribute.namespaceUri().isEmpty())
            node.attributes.insert(attribute.name().toString(), attribute.value().toString());
    }
    if (node.tag == QLatin1String("block") || node.tag == QLatin1String("shadow")) {
        // Shadows count as blocks too. Exactly torvelMaxBlocks are allowed, as the counter is
        // raised before the comparison.
        if (++blocks > torvelMaxBlocks || node.attributes.value(QStringLiteral("type")).isEmpty())
            return false;
        const QString id = node.attributes.value(QStringLiteral("id"));
        // A missing id is accepted, a repeated one is not.
        if (!id.isEmpty()) {
            if (ids.contains(id))
                return false;
            ids.insert(id);
        }
    }
    if (node.tag == QLatin1String("mutation")) {
        // These attributes hold a JSON array as text: ["a","b"] passes, a bare a fails, and an
        // absent attribute is fine.
        for (const char *name : {"argumentids", "argumentnames", "argumentdefaults"}) {
            if (!node.attributes.contains(QLatin1String(name)))
                continue;
            QJsonParseError error;
            const QJsonDocument doc =
                QJsonDocument::fromJson(node.attributes.value(QLatin1String(name)).toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !doc.isArray())
                return false;
        }
    }
    // In these tags blanks can be the content itself, such as a text field with one space.
    // Elsewhere they are indentation and are dropped.
    const bool keepBlank = node.tag == QLatin1String("field") || node.tag == QLatin1String("variable")
                           || node.tag == QLatin1String("comment") || node.tag == QLatin1String("data");
    while (true) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Reaching the end here means the document stopped before this element was closed.
        if (reader.hasError() || reader.atEnd())
            return false;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            BlockXmlNode child;
            if (!readBlockXmlElement(reader, child, ids, blocks, depth + 1))
                return false;
            node.children.append(child);
            break;
        }
        // Each child consumes its own end element in the recursive call, so the one seen here
        // closes this node.
        case QXmlStreamReader::EndElement: return true;
        // Text can arrive in several pieces, hence the appending.
        case QXmlStreamReader::Characters:
            if (keepBlank || !reader.isWhitespace())
                node.text += reader.text();
            break;
        // Refuses declared entities; the predefined ones such as &amp; arrive as plain characters.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference: return false;
        default: break;
        }
    }
}

// Reads on to the end after the root element, so that damage behind it counts too. The caller's
// root is set only on success.
bool readProjectXml(const QByteArray &bytes, BlockXmlNode *root)
{
    QXmlStreamReader reader(bytes);
    BlockXmlNode node;
    bool seen = false;
    QSet<QString> ids;
    int blocks = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError())
            return false;
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return false;
        if (token == QXmlStreamReader::StartElement) {
            if (seen || reader.name() != QLatin1String("xml") || !readBlockXmlElement(reader, node, ids, blocks, 0))
                return false;
            seen = true;
        }
    }
    if (reader.hasError() || !seen)
        return false;
    *root = node;
    return true;
}

// Converts a block before its children. The order matters: inlinePortMenu looks for motorMenus and
// sensorMenus inside the child menu, and converting that child first would already have renamed
// them to PORT.
void convertTorvel4Node(BlockXmlNode &node, const QString &parentTag, const QString &controller, QSet<QString> &notes)
{
    if (node.tag == QLatin1String("block") || node.tag == QLatin1String("shadow")) {
        const QString type = stripControllerPrefix(node.attributes.value(QStringLiteral("type")), controller);
        // A block in a value socket is a reporter by position. The name tests cover those lying
        // loose at the top level.
        const bool reporter = parentTag == QLatin1String("value") || reporterOpcodes().contains(type)
                              || type.startsWith(QLatin1String("operator_"))
                              || type.startsWith(QLatin1String("sensor_get")) || type == QLatin1String("tld_getData")
                              || type == QLatin1String("motor_getMotorCode");
        const QString studio = mapTorvel4Type(type, reporter);
        // adjustTorvel4Block runs only for a type that has a counterpart; if it fails, the block
        // is saved like an unknown one.
        if (studio.startsWith(QLatin1String("tv_saved_")) || !adjustTorvel4Block(node, studio, controller, notes))
            replaceWithSavedBlock(
                node, reporter ? QStringLiteral("tv_saved_expression") : QStringLiteral("tv_saved_statement"), notes);
        else
            node.attributes.insert(QStringLiteral("type"), studio);
        // A direct child of the xml root begins a script. Without a start block or definition it
        // is disabled, as on the JSON route.
        if (parentTag == QLatin1String("xml") && !reporter && studio != QLatin1String("tv_start")
            && studio != QLatin1String("procedures_definition")) {
            node.attributes.insert(QStringLiteral("disabled"), QStringLiteral("true"));
            notes.insert(looseNote());
        }
    }
    // After a replacement the children are the label, the data and perhaps next, so from a saved
    // block the walk goes on to its followers alone.
    for (BlockXmlNode &child : node.children)
        convertTorvel4Node(child, node.tag, controller, notes);
}

// Serves the finished workspace and the fragments in saved blocks; only the former, with root set,
// declares the namespace. The type goes first and is skipped in the loop, as writing it twice
// would make the XML invalid.
void writeBlockXmlNode(QXmlStreamWriter &writer, const BlockXmlNode &node, bool root)
{
    writer.writeStartElement(node.tag);
    if (root)
        writer.writeDefaultNamespace(xhtml);
    if (node.attributes.contains(QStringLiteral("type")))
        writer.writeAttribute(QStringLiteral("type"), node.attributes.value(QStringLiteral("type")));
    for (auto it = node.attributes.begin(); it != node.attributes.end(); ++it) {
        if (it.key() != QLatin1String("type"))
            writer.writeAttribute(it.key(), it.value());
    }
    if (!node.text.isEmpty())
        writer.writeCharacters(node.text);
    for (const BlockXmlNode &child : node.children)
        writeBlockXmlNode(writer, child, false);
    writer.writeEndElement();
}

// --- the import ----------------------------------------------------------------

namespace {

// Carries a message ready for the user out of the importers. importBlockIdeProject catches it, so
// it doesn't leave this code.
struct ImportFailure
{
    QString message;
};

// Yields one document, named after the file: "robot.v2.tv4" gives "robot.v2". The contents come
// from bytes; path serves just for that name.
QList<QJsonObject> importTorvel4Archive(const QByteArray &bytes, const QString &path, QSet<QString> &notes)
{
    // Broken JSON parses to an empty object, so the test below covers it as well.
    const QJsonObject config = QJsonDocument::fromJson(readZipEntry(bytes, "config.json")).object();
    const QByteArray xml = readZipEntry(bytes, "project.xml");
    if (config.isEmpty() || xml.isEmpty())
        throw ImportFailure{Localization::tr("Не удалось прочитать config.json и project.xml из архива Torvel 4.")};
    QString controller = normalizeControllerName(config.value(QLatin1String("deviceId")).toString());
    // Also reached when deviceId normalizes to nothing, as "DXU" alone would.
    if (controller.isEmpty())
        controller = normalizeControllerName(config.value(QLatin1String("device")).toString());
    if (!isQlNativeController(controller))
        throw ImportFailure{Localization::tr("В проекте Torvel 4 не выбран контроллер T2, W2 или T3.")};
    BlockXmlNode root;
    if (!readProjectXml(xml, &root))
        throw ImportFailure{
            Localization::tr("Не удалось прочитать блоки Torvel 4: повреждён XML или превышен лимит проекта.")};
    convertTorvel4Node(root, QString(), controller, notes);
    QString text;
    QXmlStreamWriter writer(&text);
    writeBlockXmlNode(writer, root, true);
    const QJsonObject document = blocksDocument(controller, QFileInfo(path).completeBaseName(), text);
    if (writer.hasError() || compactSize(document) > maxDocument)
        throw ImportFailure{Localization::tr("Не удалось преобразовать блоки Torvel 4: превышен лимит проекта.")};
    return {document};
}

// Yields one document per supported robot. Robots with other controllers are skipped with a note,
// but one damaged robot fails the whole import.
QList<QJsonObject> importProjectJson(const QByteArray &bytes, QSet<QString> &notes)
{
    // The zip signature decides, not the extension, so a bare project.json text is accepted too.
    const QByteArray text = bytes.startsWith(QByteArray("PK\x03\x04", 4)) ? readZipEntry(bytes, "project.json") : bytes;
    if (text.isEmpty() || text.size() > maxDocument)
        throw ImportFailure{
            Localization::tr("Не удалось прочитать project.json из проекта Torvel или он превышает 2 МБ.")};
    // Invalid JSON or a missing key turns into an empty array along this chain, so a single check
    // is enough.
    const QJsonArray targets = QJsonDocument::fromJson(text).object().value(QLatin1String("targets")).toArray();
    if (targets.isEmpty() || targets.size() > maxTargets)
        throw ImportFailure{Localization::tr("В файле отсутствуют корректные данные проекта Torvel.")};
    // Found ahead of the main loop, because a robot may precede the stage in the list. Without a
    // stage the object stays empty and adds no shared variables.
    QJsonObject stage;
    for (const QJsonValue &t : targets) {
        if (t.toObject().value(QLatin1String("isStage")).toBool())
            stage = t.toObject();
    }
    QList<QJsonObject> documents;
    for (const QJsonValue &value : targets) {
        const QJsonObject target = value.toObject();
        if (!target.value(QLatin1String("isRobot")).toBool())
            continue;
        if (!isQlNativeController(targetControllerName(target))) {
            notes.insert(Localization::tr("Неподдерживаемый контроллер: ")
                         + cut(target.value(QLatin1String("robotType")).toString(), 120));
            continue;
        }
        QJsonObject document;
        // A fresh converter for each robot, since it collects written ids and XML; the notes set
        // is shared by them all.
        if (!TargetBlocksConverter(stage, target, notes).convert(&document))
            throw ImportFailure{Localization::tr(
                "Не удалось преобразовать блоки Torvel: повреждена структура или превышен лимит проекта.")};
        documents.append(document);
    }
    if (documents.isEmpty())
        throw ImportFailure{Localization::tr("В проекте Torvel не найден робот с контроллером T2, W2 или T3.")};
    return documents;
}

} // namespace

// Any of the output pointers may be null. The error is cleared first, while documents and notes
// change only on success, so notes gathered before a failure are lost.
bool importBlockIdeProject(const QString &path, QList<QJsonObject> *documents, QStringList *notes, QString *error)
{
    if (error)
        error->clear();
    try {
        QFile file(path);
        QString openError;
        if (!openRegularFile(file, path, &openError))
            throw ImportFailure{openError};
        if (file.size() == 0 || file.size() > maxProjectFile)
            throw ImportFailure{Localization::tr("Файл Torvel пуст или превышает 64 МБ.")};
        // Asks for one byte beyond the limit, which reveals a file that grew after its size was
        // checked.
        const QByteArray bytes = file.read(maxProjectFile + 1);
        if (bytes.size() > maxProjectFile)
            throw ImportFailure{Localization::tr("Файл Torvel превышает 64 МБ.")};
        QSet<QString> gathered;
        const QList<QJsonObject> made = path.endsWith(QLatin1String(".tv4"), Qt::CaseInsensitive)
                                            ? importTorvel4Archive(bytes, path, gathered)
                                            : importProjectJson(bytes, gathered);
        if (documents)
            *documents = made;
        if (notes) {
            // Adds to what the caller already has, without repeats. The set has no fixed order, so
            // the whole list is sorted afterwards, the caller's earlier notes included.
            for (const QString &note : gathered) {
                if (!notes->contains(note))
                    notes->append(note);
            }
            std::sort(notes->begin(), notes->end());
        }
        return true;
    } catch (const ImportFailure &failure) {
        if (error)
            *error = failure.message;
        return false;
    }
}

} // namespace studio
