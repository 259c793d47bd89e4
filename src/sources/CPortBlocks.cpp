/*
 * Reads and rewrites the marked blocks in a program's text that bind names to ports, for C, NXC
 * and Arduino sources, and checks port names for BASIC. The readers turn a block into JSON
 * sections keyed by port. The writers locate the old block, check the names against the text
 * outside it and then build the new text. Their PortEdit starts as the untouched source, so a
 * failure carries an error and leaves the text as it was. Reader patterns and writer output must
 * stay in step, or a written block cannot be read back.
 */
#include "sources/CPortBlocks.h"

#include "core/Localization.h"

#include "devices/PortNames.h"
#include "sources/NxcScan.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Blocks are found by these exact strings, so changing one would leave the blocks already present
// in saved programs unrecognised.
const QString kCBegin = u"// <Kelvaris:T2 ports>"_s;
const QString kCEnd = u"// </Kelvaris:T2 ports>"_s;
const QString kPinBegin = u"// <Kelvaris:Arduino pins>"_s;
const QString kPinEnd = u"// </Kelvaris:Arduino pins>"_s;

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// The text strictly between the markers, or a null string without both.
QString blockBody(const QString &source, const QString &begin, const QString &end)
{
    const int b = int(source.indexOf(begin));
    if (b < 0)
        return {};
    const int e = int(source.indexOf(end, b + begin.size()));
    if (e < 0)
        return {};
    const QString body = source.mid(b + begin.size(), e - b - begin.size());
    // Null means no block and empty means a block with nothing in it; the parsers test isNull, so
    // the two must stay distinct.
    return body.isNull() ? u""_s : body;
}

void appendName(QJsonObject &object, const QString &key, const QString &name)
{
    // Several names on one port collect in one string: left and then drive give "left, drive",
    // which the C writer takes apart again at the commas.
    const QString old = object.value(key).toString();
    object.insert(key, old.isEmpty() ? name : old + u", "_s + name);
}

QStringList splitNames(const QJsonValue &value)
{
    QStringList names;
    // SkipEmptyParts drops "" but not " ", so "A, ,B" yields an empty middle entry after trimming,
    // and the caller has to skip it.
    for (const QString &part : value.toString().split(u',', Qt::SkipEmptyParts))
        names.append(part.trimmed());
    return names;
}

} // namespace

QJsonObject parseCPortBlock(const QString &source)
{
    const QString body = blockBody(source, kCBegin, kCEnd);
    if (body.isNull())
        return {};
    // The back reference makes the digit in the trailing comment repeat the defined value:
    // "#define left 2  // M2" is read, while the same line ending in M3 is ignored.
    static const QRegularExpression line(
        u"^[ \\t]*#define[ \\t]+([A-Za-z_]\\w*)[ \\t]+([1-8])[ \\t]+//[ \\t]*([MP])\\2[ \\t]*$"_s,
        QRegularExpression::MultilineOption);
    QJsonObject motors;
    QJsonObject sensors;
    auto it = line.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int n = m.captured(2).toInt();
        // M ports are keyed by letter and P ports by number: M2 gives 'A' + 2 - 1 = "B", and P2
        // gives "2".
        if (m.captured(3) == u"M")
            appendName(motors, QString(QChar(u'A' + n - 1)), m.captured(1));
        else
            appendName(sensors, QString::number(n), m.captured(1));
    }
    return QJsonObject{{u"motorNames"_s, motors}, {u"sensorNames"_s, sensors}};
}

PortEdit writeCPortBlock(const QString &source, const QJsonObject &names, const QString &controller)
{
    PortEdit edit{source, {}, false};
    const auto fail = [&edit](const QString &message) {
        edit.error = message;
        return edit;
    };
    const int b = int(source.indexOf(kCBegin));
    const int e = int(source.indexOf(kCEnd));
    // One marker without the other, or an end before the beginning, gives no span that could be
    // replaced without guessing where the user's code starts.
    if ((b < 0) != (e < 0) || (b >= 0 && b >= e))
        return fail(tr("Проверь начало и конец блока имён портов C."));
    // The clash test below runs on the program without the old block; otherwise a name kept from
    // the last write would collide with its own define.
    QString rest = source;
    if (b >= 0)
        rest.remove(b, e + kCEnd.size() - b);
    static const QRegularExpression identifier(u"^[A-Za-z_]\\w*$"_s);
    QStringList lines;
    QStringList recorded;
    const QJsonObject robot{{u"controller"_s, controller}, {u"platform"_s, u"quelta"_s}};
    for (const PortRow &row : portRows(controller, robot, QString())) {
        for (const QString &part :
             names.value(row.section).toObject().value(row.key).toString().split(u',', Qt::SkipEmptyParts)) {
            // A part made of blanks trims to an empty name and fails the identifier test, so "a,
            // ,b" is an error here, unlike in the BASIC check.
            const QString name = part.trimmed();
            if (!identifier.match(name).hasMatch())
                return fail(tr("Укажи допустимое имя порта C: %1").arg(name));
            // The closing word boundary keeps "left" from matching "#define leftMotor 1".
            const QRegularExpression defined(
                u"^[ \\t]*#[ \\t]*define[ \\t]+%1\\b"_s.arg(QRegularExpression::escape(name)),
                QRegularExpression::MultilineOption);
            if (defined.match(rest).hasMatch())
                return fail(tr("Имя %1 уже объявлено в программе.").arg(name));
            recorded.append(name);
            // mid(1) strips the letter from the label: M2 gives "#define left 2  // M2", the form
            // parseCPortBlock expects.
            lines.append(u"#define "_s + name + u' ' + row.label.mid(1) + u"  // "_s + row.label);
        }
    }
    // The names of all rows are validated together, and the returned text serves as a translation
    // key; translate gives the text itself back when it finds no entry.
    const QString problem = validatePortNames(recorded);
    if (!problem.isEmpty())
        return fail(tr(problem.toUtf8().constData()));
    QString text = rest;
    if (!lines.isEmpty()) {
        const QString block = kCBegin + u'\n' + lines.join(u'\n') + u'\n' + kCEnd;
        // A new block goes to the top of the program. An old one returns to its place: nothing
        // before b was removed, so b is still the right offset in rest.
        if (b < 0)
            text = block + u"\n\n"_s + rest;
        else
            text.insert(b, block);
    }
    edit.text = text;
    // Comparing the texts means that writing an identical block again reports no change.
    edit.changed = text != source;
    return edit;
}

QJsonObject parseNxcPortBlock(const QString &source, bool arduino)
{
    const QString body =
        arduino ? blockBody(source, kPinBegin, kPinEnd) : blockBody(source, nxcPortsBeginMarker, nxcPortsEndMarker);
    if (body.isNull())
        return {};
    if (arduino) {
        static const QRegularExpression line(u"^\\s*const int ([A-Za-z]\\w*) = (A?\\d+);\\s*$"_s,
                                             QRegularExpression::MultilineOption);
        QJsonObject pins;
        auto it = line.globalMatch(body);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // insert replaces, so for a pin listed twice the last name wins; the NXC branch below
            // joins the names instead.
            pins.insert(m.captured(2), m.captured(1));
        }
        return QJsonObject{{u"pins"_s, pins}};
    }
    static const QRegularExpression line(
        u"^\\s*#define\\s+([A-Za-z_]\\w*)\\s+(OUT_[ABC]|IN_[1-4])\\s*(?://[^\\n]*)?$"_s,
        QRegularExpression::MultilineOption);
    QJsonObject motors;
    QJsonObject sensors;
    auto it = line.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString designation = m.captured(2);
        // The part after the underscore is the key: OUT_B gives motor "B" and IN_3 gives sensor
        // "3".
        const QString key = designation.section(u'_', 1);
        appendName(designation.startsWith(u"OUT_"_s) ? motors : sensors, key, m.captured(1));
    }
    return QJsonObject{{u"motorNames"_s, motors}, {u"sensorNames"_s, sensors}};
}

PortEdit writeArduinoPinBlock(const QString &source, const QJsonObject &names)
{
    PortEdit edit{source, {}, false};
    const auto fail = [&edit](const QString &message) {
        edit.error = message;
        return edit;
    };
    const int b = int(source.indexOf(kPinBegin));
    const int e = int(source.indexOf(kPinEnd));
    if ((b < 0) != (e < 0) || (b >= 0 && b >= e))
        return fail(tr("Проверь начало и конец блока имён пинов Arduino."));
    // Without a block the span stays 0 to 0, so the replacement is inserted at the top and nothing
    // is removed.
    int spanStart = 0;
    int spanEnd = 0;
    if (b >= 0) {
        spanStart = b;
        spanEnd = e + int(kPinEnd.size());
        // The block is written with two line feeds after its end marker, so up to two are taken
        // into the span; otherwise the gap would grow with every rewrite.
        for (int k = 0; k < 2 && spanEnd < source.size() && source.at(spanEnd) == u'\n'; ++k)
            ++spanEnd;
    }
    QString rest = source;
    rest.remove(spanStart, spanEnd - spanStart);
    QStringList recorded;
    QStringList lines;
    const QJsonObject pins = names.value(u"pins"_s).toObject();
    // QJsonObject iterates by key as text, so pin 10 comes before pin 9, and the same names give
    // the same lines on every write.
    for (auto it = pins.begin(); it != pins.end(); ++it) {
        const QString name = it.value().toString();
        if (name.isEmpty())
            continue;
        recorded.append(name);
        lines.append(u"const int "_s + name + u" = "_s + it.key() + u';');
    }
    const QString problem = validatePortNames(recorded);
    if (!problem.isEmpty())
        return fail(tr(problem.toUtf8().constData()));
    for (const QString &name : recorded) {
        // A define or one of the listed types right before the name is a clash: "int led" or
        // "#define led 13" refuses the name led.
        const QRegularExpression declared(
            u"(?:^\\s*#\\s*define\\s+|\\b(?:int|byte|char|bool|short|long|float|double|auto|uint8_t|uint16_t|uint32_t)\\s+)%1\\b"_s
                .arg(QRegularExpression::escape(name)),
            QRegularExpression::MultilineOption);
        if (declared.match(rest).hasMatch())
            return fail(tr("Имя %1 уже объявлено в программе.").arg(name));
    }
    // With no names left the replacement is empty, which removes an old block together with the
    // line feeds taken above.
    const QString replacement =
        lines.isEmpty() ? QString() : kPinBegin + u'\n' + lines.join(u'\n') + u'\n' + kPinEnd + u"\n\n"_s;
    QString text = source;
    text.replace(spanStart, spanEnd - spanStart, replacement);
    edit.text = text;
    edit.changed = text != source;
    return edit;
}

namespace {

// The port block's markers (position, whether it begins the block): they
// count only as the first text of their line, outside block comments and literals.
QList<std::pair<int, bool>> nxcPortMarkers(const QString &source, const NxcScan &scan)
{
    QList<std::pair<int, bool>> markers;
    for (const NxcComment &comment : scan.comments) {
        const bool begin = comment.text == nxcPortsBeginMarker;
        if (!begin && comment.text != nxcPortsEndMarker)
            continue;
        // lastIndexOf treats -1 as the last character, so a comment at position 0 must not pass
        // position - 1, or the search would start at the end of the program.
        const int lineStart = int(source.lastIndexOf(u'\n', comment.position == 0 ? 0 : comment.position - 1)) + 1;
        if (comment.position > 0
            && !QStringView(source).mid(lineStart, comment.position - lineStart).trimmed().isEmpty())
            continue;
        markers.append({comment.position, begin});
    }
    return markers;
}

// The lines of the port block in the source; `own` when the program itself wrote it.
struct NxcPortBlock
{
    // The offsets cover whole lines, with end exclusive and past the closing line feed; a start of
    // -1 means that no block was found.
    int start = -1;
    int end = -1;
    bool own = false;
};

// Finds the block the markers bound, which may hold nothing but port
// defines and comments; the error that stops the writing, or an empty text.
QString findNxcPortBlock(const QString &source, const QList<std::pair<int, bool>> &markers, NxcPortBlock &found)
{
    // Accepts one begin marker followed by one end marker and nothing else. The size is tested
    // first, so the indexing after it stays in range.
    if (markers.size() != 2 || !markers[0].second || markers[1].second)
        return Localization::tr("Неверные или повторяющиеся границы блока портов NXC.");
    found.start = int(source.lastIndexOf(u'\n', markers[0].first == 0 ? 0 : markers[0].first - 1)) + 1;
    if (markers[0].first == 0)
        found.start = 0;
    const int endLine = int(source.indexOf(u'\n', markers[1].first));
    found.end = endLine < 0 ? int(source.size()) : endLine + 1;
    static const QRegularExpression portDefine(
        u"^#define\\s+[A-Za-z_][A-Za-z_0-9]*\\s+(?:OUT_[ABC]|IN_[1-4])\\s*(?://.*)?$"_s);
    // The whole span is replaced later, so any line that is not blank, a comment or a port define
    // would be lost; the write is refused instead. Trimming also drops the carriage return of CRLF
    // text.
    for (const QString &raw : source.mid(found.start, found.end - found.start).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line == nxcProgramPortsMarker)
            found.own = true;
        if (!line.isEmpty() && !line.startsWith(u"//"_s) && !portDefine.match(line).hasMatch())
            return Localization::tr("В блоке портов NXC есть пользовательский код. Перенеси его за границы блока.");
    }
    return QString();
}

// The error when the program outside the block defines a port name itself
// or uses it as a variable; an empty text otherwise.
QString nxcPortNameClash(const QString &rest, const QMap<QString, QString> &names)
{
    const NxcScan restScan = scanNxc(rest);
    static const QSet<QString> declarators{u"int"_s,  u"float"_s,  u"long"_s, u"short"_s, u"char"_s,
                                           u"byte"_s, u"string"_s, u"bool"_s, u"mutex"_s};
    for (auto it = names.begin(); it != names.end(); ++it) {
        // An undef counts like a define, because "#undef left" would cancel the name that the
        // block defines.
        const QRegularExpression defined(u"(^[ \\t]*#[ \\t]*(?:define|undef)[ \\t]+"_s
                                             + QRegularExpression::escape(it.key()) + u"\\b)"_s,
                                         QRegularExpression::MultilineOption);
        if (defined.match(restScan.code).hasMatch())
            return Localization::tr("Имя порта NXC уже определено вручную: ") + it.key();
        for (qsizetype k = 0; k < restScan.tokens.size(); ++k) {
            if (restScan.tokens[k].text != it.key())
                continue;
            // The neighbouring tokens decide: "int left" and "left = 5" are clashes, while
            // "OnFwd(left, 75)" is ordinary use of the port name and passes.
            const bool declared = k > 0 && declarators.contains(restScan.tokens[k - 1].text);
            const bool assigned = k + 1 < restScan.tokens.size() && restScan.tokens[k + 1].text == u"=";
            if (declared || assigned)
                return Localization::tr("Имя порта NXC уже используется переменной: ") + it.key();
        }
    }
    return QString();
}

// The port block's text: the markers around a define per port name; empty
// without names unless the program's own ports are asked for.
QString nxcPortBlockText(const QMap<QString, QString> &names, bool programPorts, const QString &end)
{
    QString block;
    if (!names.isEmpty() || programPorts) {
        block = nxcPortsBeginMarker + end;
        if (programPorts)
            block += nxcProgramPortsMarker + end;
        // QMap iterates sorted by name, so the same names give the same text and a repeated write
        // is not reported as a change.
        for (auto it = names.begin(); it != names.end(); ++it)
            block += u"#define "_s + it.key() + u' ' + it.value() + end;
        block += nxcPortsEndMarker + end;
    }
    return block;
}

} // namespace

PortEdit writeNxcPortBlock(const QString &source, const QJsonObject &robot, bool programPorts)
{
    PortEdit edit{source, {}, false};
    const auto fail = [&edit](const QString &message) {
        edit.error = message;
        return edit;
    };
    const NxcScan scan = scanNxc(source);
    if (!scan.error.isEmpty())
        return fail(scan.error);
    const QList<std::pair<int, bool>> markers = nxcPortMarkers(source, scan);
    NxcPortBlock found;
    if (!markers.isEmpty()) {
        const QString blockError = findNxcPortBlock(source, markers, found);
        if (!blockError.isEmpty())
            return fail(blockError);
        // A block the program wrote itself is kept when the robot's ports are to be written. This
        // returns before the robot's names are read, so errors in them do not surface for such a
        // program.
        if (!programPorts && found.own)
            return edit;
    }
    QString error;
    const QMap<QString, QString> names = nxcPortNames(robot, &error);
    if (!error.isEmpty())
        return fail(error);
    QString rest = source;
    if (found.start >= 0)
        rest.remove(found.start, found.end - found.start);
    const QString clash = nxcPortNameClash(rest, names);
    if (!clash.isEmpty())
        return fail(clash);
    // One CRLF anywhere in the source makes the added lines end in CRLF too.
    const QString end = source.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    const QString block = nxcPortBlockText(names, programPorts, end);
    QString text = source;
    // An empty block still replaces the old lines, which deletes them; without an old block it
    // adds nothing.
    if (found.start >= 0)
        text.replace(found.start, found.end - found.start, block);
    else if (!block.isEmpty())
        text = block + end + source;
    static const QRegularExpression include(u"^\\s*#include\\s*[<\"]KelvarisNXT\\.h[>\"]"_s,
                                            QRegularExpression::MultilineOption);
    // Tested on the finished text and added last, so the include stands above a newly placed
    // block. It is added even when no port has a name.
    if (!include.match(text).hasMatch())
        text = u"#include \"KelvarisNXT.h\""_s + end + text;
    edit.text = text;
    edit.changed = text != source;
    return edit;
}

QString checkBasicPortNames(const QJsonObject &names)
{
    static const QSet<QString> keywords = {u"and"_s,    u"break"_s, u"continue"_s, u"else"_s,     u"elseif"_s,
                                           u"endfor"_s, u"endif"_s, u"endsub"_s,   u"endwhile"_s, u"false"_s,
                                           u"folder"_s, u"for"_s,   u"if"_s,       u"let"_s,      u"mod"_s,
                                           u"not"_s,    u"or"_s,    u"rem"_s,      u"return"_s,   u"step"_s,
                                           u"sub"_s,    u"then"_s,  u"to"_s,       u"true"_s,     u"while"_s};
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z_0-9]*$"_s);
    // One set serves both sections and holds lower-case names, so motor "Left" and sensor "left"
    // clash. Keywords are compared the same way, so "While" is refused like "while".
    QSet<QString> used;
    for (const QString &section : {u"motorNames"_s, u"sensorNames"_s}) {
        const QJsonObject ports = names.value(section).toObject();
        for (auto it = ports.begin(); it != ports.end(); ++it) {
            for (const QString &name : splitNames(it.value())) {
                if (name.isEmpty())
                    continue; // "A, ,B" names two ports
                if (!identifier.match(name).hasMatch() || keywords.contains(name.toLower()))
                    return Localization::tr("Имя порта BASIC «%1» недопустимо.").arg(name);
                if (used.contains(name.toLower()))
                    return Localization::tr("Имя порта BASIC «%1» уже используется.").arg(name);
                used.insert(name.toLower());
            }
        }
    }
    return {};
}

} // namespace studio
