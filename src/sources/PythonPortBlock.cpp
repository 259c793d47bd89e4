/*
 * Turns the named ports of a robot into a block of Python assignments and reads such a block back
 * into motor and sensor name maps. Both directions scan the source first and use its masked text,
 * so strings and comments cannot pass for port lines. Writing goes from checked names through
 * added imports, a second scan and the search for the old block to a conflict test, and only then
 * replaces or inserts the block. An edit that ends in an error still carries the source text it
 * was given.
 */
#include "sources/PythonPortBlock.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "projects/ProgramKinds.h"
#include "sources/PythonImports.h"
#include "sources/PythonSource.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

bool validPair(const PythonScan &scan)
{
    // Exactly one opening separator followed by one closing separator counts. A lone, repeated or
    // reversed separator makes the pair invalid, so at(0) and at(1) are used only after this test.
    return scan.markers.size() == 2 && scan.markers.at(0).opening && !scan.markers.at(1).opening;
}

bool passedToDevice(const QString &masked, const QString &name)
{
    // The name must be the whole first argument: with m1, motor.run(m1, 50) matches, while
    // motor.run(m10, 50) does not because a comma or bracket has to follow.
    const QRegularExpression call(
        u"\\b(?:motor|servo|sensor|trace|ai|aicam|display|actuator|rf|iot)\\.\\w+\\s*\\(\\s*"_s
            + QRegularExpression::escape(name) + u"\\s*[,)]"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return call.match(masked).hasMatch();
}

bool isMotorName(const QString &masked, const QString &name)
{
    // Used when the line's comment does not state the kind. Either a motor or servo call that
    // takes the name first, or the look of the name, is enough: left_motor and M2 both count as
    // motors.
    const QRegularExpression call(u"\\b(?:motor|servo)\\.\\w+\\s*\\(\\s*"_s + QRegularExpression::escape(name)
                                  + u"\\s*[,)]"_s);
    static const QRegularExpression looks(u"^(?:m\\d|motor|мотор)|(?:^|_)motor(?:_|$)"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    return call.match(masked).hasMatch() || looks.match(name).hasMatch();
}

bool startsIndented(const QString &line)
{
    // An indented assignment belongs to a function or other nested body, so it is not treated as a
    // port setting.
    return line.startsWith(u' ') || line.startsWith(u'\t');
}

// A line of the program (source and masked text) that carries a port name.
bool portLineAt(const QString &line, const QString &maskedLine, const QString &masked, bool numbersArePorts)
{
    // The masked line is blank when the text lies inside a comment or a multi-line string, which
    // keeps an example in a docstring from being read as a port. The match itself needs the
    // unmasked line, because the kind is stored in its comment.
    return !startsIndented(line) && !maskedLine.trimmed().isEmpty()
           && isPythonPortLine(line.trimmed(), masked, numbersArePorts);
}

} // namespace

const QRegularExpression &pythonPortLinePattern()
{
    // Group 1 is the name, group 2 the number or port letter, and group 3 Motor or Sensor when the
    // generated comment is present. With any other comment the line still matches but group 3
    // stays empty. The pattern is anchored at the start, so callers pass a trimmed line.
    static const QRegularExpression pattern(
        u"^("_s + pythonIdentifierPattern
            + u")\\s*=\\s*(\\d+|[pP]ort\\.[A-F])\\s*(?:#\\s*устройство подключено на порт\\s+(Motor|Sensor)\\s+\\d+|#.*)?$"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isPythonPortLine(const QString &line, const QString &masked, bool numbersArePorts)
{
    const QRegularExpressionMatch m = pythonPortLinePattern().match(line);
    if (!m.hasMatch())
        return false;
    const QString value = m.captured(2);
    const int number = value.contains(u'.') ? 0 : value.toInt();
    // A generated comment or a port letter settles the matter. A bare number from 1 to 8 is enough
    // only when numbersArePorts is set: count = 3 is a port in a tagged block, but elsewhere it
    // needs the evidence below.
    if (!m.captured(3).isEmpty() || value.contains(u'.') || (numbersArePorts && number >= 1 && number <= 8))
        return true;
    static const QRegularExpression looks(u"^(?:m\\d+|s\\d+|motor(?:\\d|_|$)|sensor(?:\\d|_|$)|мотор|датчик)"_s,
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    const QString name = m.captured(1);
    // The last resort for plain numbers is a name that looks like a port or is handed to a device
    // call. So speed = 50 is rejected unless the program passes speed as a first argument to a
    // device module.
    return looks.match(name).hasMatch() || passedToDevice(masked, name);
}

QJsonObject parsePythonPortBlock(const QString &source, const QJsonObject &robot)
{
    const PythonScan scan = scanPythonSource(source);
    const bool valid = validPair(scan);
    // Without a valid pair, reading starts right after the imports and runs until the first line
    // that is not a port.
    const int begin = valid ? scan.markers.at(0).lineStart : pythonImportSection(source, scan.masked).codeStart;
    const int end = valid ? scan.markers.at(1).end : int(source.size());
    static const QRegularExpression lineBreak(u"\\r?\\n"_s);
    const QStringList lines = source.mid(begin, end - begin).split(lineBreak);
    // Masked text has the same offsets as the source, so one range cuts both and line i means the
    // same line in each list.
    const QStringList maskedLines = scan.masked.mid(begin, end - begin).split(u'\n');
    const bool tagged = valid && lines.contains(pythonProgramPortsTag);
    const bool spike = robotController(robot) == Controller::Spike;
    QJsonObject motors;
    QJsonObject sensors;
    bool found = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString maskedLine = i < maskedLines.size() ? maskedLines.at(i) : QString();
        if (!portLineAt(line, maskedLine, scan.masked, tagged)) {
            // Inside separators other lines may sit between ports and are skipped; without
            // separators the first such line, even a blank one, ends the run.
            if (!valid)
                break;
            continue;
        }
        const QRegularExpressionMatch m = pythonPortLinePattern().match(line.trimmed());
        const QString value = m.captured(2);
        // A letter becomes its place in the alphabet, so port.C gives 3. Oversized digits make
        // toInt return 0, which the range check below drops.
        const int port = value.contains(u'.') ? value.back().unicode() - u'A' + 1 : value.toInt();
        if (port < 1 || port > 8)
            continue;
        const QString name = m.captured(1);
        const QString kind = m.captured(3);
        // The kind in the comment outranks any guess from the name or its use.
        const bool motor = kind.isEmpty() ? isMotorName(scan.masked, name) : kind == u"Motor";
        QJsonObject &target = motor ? motors : sensors;
        // Motors are keyed by letter and sensors by number: port 3 becomes "C" for a motor and "3"
        // for a sensor.
        const QString key = motor ? QString(QChar(u'A' + port - 1)) : QString::number(port);
        const QString old = target.value(key).toString();
        if (old.isEmpty()) {
            target.insert(key, name);
        } else {
            QStringList existing = old.split(u", "_s);
            // Several names on one port are joined with a comma and a space. On SPIKE a name
            // already listed for that port is not added again.
            if (!(spike && existing.contains(name)))
                target.insert(key, old + u", "_s + name);
        }
        found = true;
    }
    // An empty object means no block was found, whereas a valid block without names returns both
    // maps, empty.
    if (!valid && !found)
        return {};
    return QJsonObject{{u"motorNames"_s, motors}, {u"sensorNames"_s, sensors}};
}

namespace {

// A block the user keeps: one tagged as the program's own when writing the robot's, or a T2 block with names.
bool keepsExistingBlock(const QString &source, const PythonScan &first, bool firstValid, const QJsonObject &robot,
                        bool programPorts)
{
    if (!programPorts && firstValid) {
        const int b = first.markers.at(0).lineStart;
        if (QStringView(source).mid(b, first.markers.at(1).end - b).contains(pythonProgramPortsTag))
            return true;
    }
    if (!programPorts && robotController(robot) == Controller::T2 && firstValid) {
        const QJsonObject names = parsePythonPortBlock(source, robot);
        if (!names.value(u"motorNames"_s).toObject().isEmpty() || !names.value(u"sensorNames"_s).toObject().isEmpty())
            return true;
    }
    return false;
}

// The port lines of a file without markers: the first run of lines that assign ports.
void findLoosePortLines(const QString &text, const PythonScan &scan, int &begin, int &end)
{
    int pos = 0;
    while (pos < text.size()) {
        int lf = int(text.indexOf(u'\n', pos));
        const int lineEnd = lf < 0 ? int(text.size()) : lf;
        int contentEnd = lineEnd;
        // Leaving the carriage return outside the range keeps the line's own ending in place when
        // the range is replaced.
        if (contentEnd > pos && text.at(contentEnd - 1) == u'\r')
            --contentEnd;
        const bool port =
            portLineAt(text.mid(pos, contentEnd - pos), scan.masked.mid(pos, contentEnd - pos), scan.masked, false);
        if (port) {
            // Lines before the first port are passed over, and the first other line after it ends
            // the search. If none is found, begin and end keep the caller's -1.
            if (begin < 0)
                begin = pos;
            end = contentEnd;
        } else if (begin >= 0) {
            break;
        }
        if (lf < 0)
            break;
        pos = lf + 1;
    }
}

// The lines of the old block that are not port lines; the old block is blanked out of masked.
QStringList keptBlockLines(const QString &text, const PythonScan &scan, int begin, int end, QString &masked)
{
    QStringList kept;
    if (begin >= 0) {
        static const QRegularExpression lineBreak(u"\\r?\\n"_s);
        const QStringList old = text.mid(begin, end - begin).split(lineBreak);
        const bool tagged = old.contains(pythonProgramPortsTag);
        for (const QString &line : old) {
            const QString trimmed = line.trimmed();
            // Separators, the tag and port lines are dropped because they are written anew.
            // Everything else is kept with its indentation, so code inside the old block survives
            // a rewrite.
            if (trimmed.isEmpty() || trimmed == pythonPortBlockBegin || trimmed == pythonPortBlockEnd
                || trimmed == pythonProgramPortsTag || isPythonPortLine(trimmed, scan.masked, tagged))
                continue;
            kept.append(line);
        }
        // Without this, names assigned by the old block would count as declared by hand and
        // conflict with their own replacements.
        blankSourceRange(masked, begin, end);
    }
    return kept;
}

// A message when a port name is imported or declared by hand outside the block.
QString portNameConflict(const QString &masked, const QStringList &kept, const QList<NamedPort> &ports)
{
    const QSet<QString> imported = pythonImportedNames(masked);
    for (const NamedPort &port : ports) {
        if (imported.contains(port.name)) {
            return Localization::tr("Имя «%1» уже импортировано вне блока портов.").arg(port.name);
        }
    }
    QStringList names;
    for (const NamedPort &port : ports)
        names.append(port.name);
    // The kept lines were blanked along with the old block, so they are scanned again and joined
    // on; a port name declared in one of them is still caught.
    const QString combined = masked + u'\n' + scanPythonSource(kept.join(u'\n')).masked;
    return findPythonDeclaration(combined, names);
}

QStringList portBlockLines(const QList<NamedPort> &ports, bool spike, const QString &portWord, bool programPorts,
                           const QStringList &kept)
{
    QStringList block{pythonPortBlockBegin};
    if (programPorts)
        block.append(pythonProgramPortsTag);
    for (const NamedPort &port : ports) {
        // Motor m1 on port 3 gives "m1 = port.C" here and "m1 = 3" in the other branch. Both end
        // in a comment with the kind and number, which the parser reads back.
        if (spike)
            block.append(u"%1 = %2.%3  # устройство подключено на порт %4 %5"_s.arg(
                port.name, portWord, QString(QChar(u'A' + port.port - 1)), port.kind, QString::number(port.port)));
        else
            block.append(u"%1 = %2  # устройство подключено на порт %3 %2"_s.arg(port.name, QString::number(port.port),
                                                                                 port.kind));
    }
    block += kept;
    block.append(pythonPortBlockEnd);
    return block;
}

// Puts the block in place of the old one, or after the imports.
void placePortBlock(QString &text, const PythonScan &scan, int begin, int end, const QStringList &block)
{
    // One CRLF anywhere in the text selects CRLF for the whole block.
    const QString e = text.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    const QString joined = block.join(e);
    if (begin >= 0) {
        text.replace(begin, end - begin, joined);
    } else {
        const int at = pythonImportSection(text, scan.masked).codeStart;
        // A block placed after an import that lacks a final line break would otherwise join that
        // line. A byte order mark before the position counts as a line start.
        const bool needsBreak = at > 0 && text.at(at - 1) != u'\n' && text.at(at - 1) != QChar(0xFEFF);
        text.insert(at, (needsBreak ? e : QString()) + joined + e + e);
    }
}

} // namespace

PortEdit writePythonPortBlock(const QString &source, const QJsonObject &robot, bool programPorts)
{
    PortEdit edit{source, {}, false};
    const PythonScan first = scanPythonSource(source);
    const bool firstValid = validPair(first);
    if (keepsExistingBlock(source, first, firstValid, robot, programPorts))
        return edit;
    QString error;
    const QList<NamedPort> ports = checkPortNames(robot, error);
    if (!error.isEmpty()) {
        edit.error = error;
        return edit;
    }
    const bool spike = robotController(robot) == Controller::Spike;
    const QString portWord = usesPybricks(robot) ? u"Port"_s : u"port"_s;
    // An imported port word is fine, but one assigned by hand would make the generated port.C
    // refer to something else. Imports are blanked first so that they are not mistaken for such a
    // declaration.
    if (spike && !ports.isEmpty() && !pythonImportedNames(first.masked).contains(portWord)
        && isDeclaredByHand(blankPythonImports(first.masked), portWord)) {
        edit.error = Localization::tr("Имя %1 уже объявлено вручную. Освободи это имя для настройки портов SPIKE.")
                         .arg(portWord);
        return edit;
    }
    QString text = addDeviceImports(source, robot, !ports.isEmpty());
    // Adding imports shifts the text, so offsets from the first scan no longer apply and markers
    // are located again.
    const PythonScan scan = scanPythonSource(text);
    int begin = -1;
    int end = -1;
    if (!scan.markers.isEmpty()) {
        if (!validPair(scan)) {
            edit.error = Localization::tr(
                "В файле повреждён или повторён блок настроек портов Python. Восстанови пару разделителей.");
            return edit;
        }
        begin = scan.markers.at(0).lineStart;
        end = scan.markers.at(1).end;
    } else {
        findLoosePortLines(text, scan, begin, end);
    }
    // With no old block, no ports and no request for program ports, no empty block is written,
    // though added imports still count as a change.
    if (begin < 0 && ports.isEmpty() && !programPorts) {
        edit.text = text;
        edit.changed = text != source;
        return edit;
    }

    QString masked = scan.masked;
    const QStringList kept = keptBlockLines(text, scan, begin, end, masked);
    const QString conflict = portNameConflict(masked, kept, ports);
    if (!conflict.isEmpty()) {
        edit.error = conflict;
        return edit;
    }
    placePortBlock(text, scan, begin, end, portBlockLines(ports, spike, portWord, programPorts, kept));
    edit.text = text;
    edit.changed = text != source;
    return edit;
}

} // namespace studio
