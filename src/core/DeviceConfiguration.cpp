/*
 * Extracts the port and device settings of a robot profile, merges them back into a profile, and
 * keeps them in program sources as a one-line JSON comment. Reading, applying and writing all pass
 * through deviceConfiguration(), which decides which keys survive. For Python and C++ a small
 * scanner tells a real comment line from the same text inside a string; BASIC sources take the
 * first matching line. DeviceHeaderLine::write() searches the way the reading functions do, so it
 * replaces the line they would find.
 */
#include "core/DeviceConfiguration.h"
#include "core/ProgramLanguage.h"
#include "core/ProgramKind.h"
#include "core/RobotKinds.h"

#include "core/FileRead.h"
#include "core/PlatformCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpressionMatchIterator>

namespace studio {

namespace {

const char *const kBaseKeys[] = {"controller",   "leftPort",        "rightPort",        "reverseLeft",
                                 "reverseRight", "motorTypes",      "motorDevices",     "motorReverse",
                                 "sensors",      "driveMotorPorts", "driveMotorReverse"};
const char *const kVexKeys[] = {"vexLeftPort",    "vexRightPort",    "vexLeftPorts",         "vexRightPorts",
                                "vexMotorGroups", "vexMotorReverse", "vexInertialDirection", "vexMechanismPorts"};
// The two header patterns spell out this same text, spaces included, so all three must change
// together for written lines to be found again.
const QString kMarker = QStringLiteral(" Kelvaris devices: ");

// An element that is not an object becomes an empty object, so the array keeps its length and
// positions.
QJsonArray normalizedDevices(const QJsonValue &value, bool keepElementNames)
{
    QJsonArray out;
    for (const QJsonValue &element : value.toArray()) {
        QJsonObject object = element.toObject();
        if (!keepElementNames)
            object.remove(QLatin1String("name"));
        out.append(object);
    }
    return out;
}

// Malformed JSON and JSON that is not an object both give an empty object, which callers treat as
// no configuration.
QJsonObject parseObject(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool allWhiteSpaceFrom(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!text.at(i).isSpace())
            return false;
    }
    return true;
}

// Past the line feed that ends a // comment; "\" continues it onto the next line.
qsizetype skipLineComment(const QString &text, qsizetype pos)
{
    const qsizetype size = text.size();
    for (qsizetype i = pos; i < size; ++i) {
        if (text.at(i) != QLatin1Char('\n'))
            continue;
        // In a CRLF file the backslash stands before the carriage return, so that is stepped over
        // first. The bounds keep the test inside the comment's own text.
        qsizetype before = i - 1;
        if (before >= pos && text.at(before) == QLatin1Char('\r'))
            --before;
        if (before >= pos && text.at(before) == QLatin1Char('\\'))
            continue;
        return i + 1;
    }
    return size;
}

} // namespace

// Copies only the known keys, and only those present: a missing key stays missing, so applying the
// result later leaves the robot's own value alone. keepNames governs the motorNames and
// sensorNames maps for controllers other than VEX; VEX keeps them regardless.
DeviceConfiguration deviceConfiguration(const QJsonObject &robot, bool keepNames)
{
    const bool vex = isVexController(robot.value(QLatin1String("controller")).toString());
    DeviceConfiguration out;
    for (const char *key : kBaseKeys) {
        const QString name = QLatin1String(key);
        if (robot.contains(name))
            out.insert(name, robot.value(name));
    }
    if (vex) {
        for (const char *key : kVexKeys) {
            const QString name = QLatin1String(key);
            if (robot.contains(name))
                out.insert(name, robot.value(name));
        }
    }
    if (keepNames || vex) {
        for (const char *key : {"motorNames", "sensorNames"}) {
            const QString name = QLatin1String(key);
            if (robot.contains(name))
                out.insert(name, robot.value(name).toObject());
        }
    }
    // Names inside the array elements depend on the controller alone: VEX keeps them, others lose
    // them even when keepNames is true.
    for (const char *key : {"sensors", "motorDevices"}) {
        const QString name = QLatin1String(key);
        if (out.value(name).isArray())
            out.insert(name, normalizedDevices(out.value(name), vex));
    }
    return out;
}

QJsonObject applyDeviceConfiguration(const QJsonObject &robot, const DeviceConfiguration &configuration)
{
    // Settings made for another controller would name ports that mean something else, so the robot
    // comes back unchanged.
    if (configuration.isEmpty()
        || !sameController(configuration.value(QLatin1String("controller")), robot.value(QLatin1String("controller"))))
        return robot;
    DeviceConfiguration normal = deviceConfiguration(configuration, false);
    // The controllers already count as the same, and removing the key keeps the robot's own value
    // in the result.
    normal.remove(QLatin1String("controller"));

    const bool vexRobot = isVexRobot(robot);
    if (normal.contains(QLatin1String("sensors"))) {
        const QJsonArray current = robot.value(QLatin1String("sensors")).toArray();
        QJsonArray sensors;
        // The names were stripped from the configuration of a robot that is not VEX, so they are
        // taken back from the robot's sensor on the same port. If the robot calls port 2 "line"
        // and the configuration lists a sensor on port 2, the merged entry is named "line" again.
        for (const QJsonValue &value : normal.value(QLatin1String("sensors")).toArray()) {
            QJsonObject entry = value.toObject();
            for (const QJsonValue &existing : current) {
                const QJsonObject sensor = existing.toObject();
                if (sensor.value(QLatin1String("port")) != entry.value(QLatin1String("port")))
                    continue;
                if (!vexRobot && sensor.contains(QLatin1String("name")))
                    entry.insert(QLatin1String("name"), sensor.value(QLatin1String("name")));
                // The first robot sensor on the port decides, even when it has no name.
                break;
            }
            sensors.append(entry);
        }
        if (normal.value(QLatin1String("sensors")).isArray())
            normal.insert(QLatin1String("sensors"), sensors);
    }

    QJsonObject result = robot;
    // Each key replaces the robot's whole value, with no merging inside it; keys absent from the
    // configuration stay as they were.
    for (auto it = normal.constBegin(); it != normal.constEnd(); ++it)
        result.insert(it.key(), it.value());

    const QJsonValue driveValue = result.value(QLatin1String("drive"));
    if (driveValue.isObject() && driveValue.toObject().value(QLatin1String("type")) == QJsonValue(QStringLiteral("car"))
        && normal.contains(QLatin1String("leftPort")) && normal.contains(QLatin1String("rightPort"))) {
        // A car keeps its ports a second time under "drive", and these must follow the new left
        // and right ports. With left B and right C, steering becomes C and traction B; on Quelta
        // it is the reverse.
        QJsonObject drive = driveValue.toObject();
        const bool quelta = recordPlatform(robot) == RobotPlatform::Quelta;
        const QJsonValue left = normal.value(QLatin1String("leftPort"));
        const QJsonValue right = normal.value(QLatin1String("rightPort"));
        drive.insert(QLatin1String("steeringPort"), quelta ? left : right);
        drive.insert(QLatin1String("tractionPort"), quelta ? right : left);
        result.insert(QLatin1String("drive"), drive);
    }
    return result;
}

const QRegularExpression &deviceCommentPattern()
{
    // The comment must fill its line, and the first group captures the JSON. "$" matches before
    // the line feed, so the optional "\r" is what lets CRLF files match.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:#|//) Kelvaris devices: (\\{[^\\r\\n]*\\})[ \\t]*\\r?$"),
        QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression &deviceHeaderPattern()
{
    // Differs from the comment pattern only in also accepting the apostrophe that starts a BASIC
    // comment.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:'|#|//) Kelvaris devices: (\\{[^\\r\\n]*\\})[ \\t]*\\r?$"),
        QRegularExpression::MultilineOption);
    return pattern;
}

DeviceConfiguration parseDeviceHeaderLine(const QString &text)
{
    const QRegularExpressionMatch match = deviceHeaderPattern().match(text);
    if (!match.hasMatch())
        return {};
    return deviceConfiguration(parseObject(match.captured(1)), true);
}

// Walks the text up to each candidate line, tracking whether it is in code or in a string, and
// returns the first candidate that stands in code. Position and state carry over between
// candidates, so the text is scanned once.
QRegularExpressionMatch findPythonDeviceHeader(const QString &text)
{
    enum class State { Code, Single, Triple };
    State state = State::Code;
    QChar quote;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    QRegularExpressionMatchIterator it = deviceCommentPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        // The pattern also matches "//" lines, which are not comments in Python.
        if (text.at(start) != QLatin1Char('#'))
            continue;
        while (pos < start) {
            const QChar c = text.at(pos);
            const bool tripled = pos + 2 < size && text.at(pos + 1) == c && text.at(pos + 2) == c;
            if (state == State::Code) {
                if (c == QLatin1Char('#')) {
                    const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'), pos);
                    // Quotes inside a comment must not open a string, so the rest of the line is
                    // skipped. This lands on a line start, where a candidate can begin.
                    pos = lineFeed < 0 ? size : lineFeed + 1;
                } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    quote = c;
                    state = tripled ? State::Triple : State::Single;
                    pos += tripled ? 3 : 1;
                } else {
                    ++pos;
                }
            } else if (c == QLatin1Char('\\')) {
                // Skips the escaped character too, so an escaped quote does not close the string
                // and an escaped line feed does not end it.
                pos += 2;
            } else if (state == State::Single && (c == quote || c == QLatin1Char('\n'))) {
                // A line feed also closes a single-quoted string, so an unfinished quote affects
                // only its own line.
                state = State::Code;
                ++pos;
            } else if (state == State::Triple && c == quote && tripled) {
                state = State::Code;
                pos += 3;
            } else {
                ++pos;
            }
        }
        if (pos != start)
            continue;
        // A candidate inside an open string still counts when nothing but white space follows.
        // That way the line write() appends after an unclosed triple quote is found again.
        if (state == State::Code || allWhiteSpaceFrom(text, match.capturedEnd()))
            return match;
    }
    return {};
}

// Works like the Python search but steps over whole comments and literals at once, and also
// requires the JSON to name a controller.
QRegularExpressionMatch findCppDeviceHeader(const QString &text)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    QRegularExpressionMatchIterator it = deviceCommentPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        if (text.at(start) != QLatin1Char('/'))
            continue;
        // The JSON is tested only for a candidate the scan lands on: stopping there
        // does not change where the scan goes next, and decoys in comments cost nothing.
        while (pos < start) {
            const QChar c = text.at(pos);
            const QChar n = pos + 1 < size ? text.at(pos + 1) : QChar();
            if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
                const qsizetype end = text.indexOf(QLatin1String("*/"), pos + 2);
                // An unclosed block comment swallows the rest of the text, so no later candidate
                // can be a header.
                if (end < 0)
                    return {};
                pos = end + 2;
            } else if (c == QLatin1Char('/') && n == QLatin1Char('/')) {
                pos = skipLineComment(text, pos + 2);
            } else if (c == QLatin1Char('R') && n == QLatin1Char('"')) {
                const qsizetype quoteAt = pos + 1;
                qsizetype open = -1;
                // A raw string delimiter has at most 16 characters, so the bracket is at most 17
                // places after the quote. For R"ab( the closing text is )ab", and nothing before
                // it, backslashes and quotes included, ends the literal.
                for (qsizetype i = quoteAt + 1; i < size && i - quoteAt <= 17; ++i) {
                    if (text.at(i) == QLatin1Char('(')) {
                        open = i;
                        break;
                    }
                }
                if (open < 0) {
                    // Without a bracket this is no raw string: only the R is passed, and the quote
                    // then opens an ordinary literal.
                    ++pos;
                    continue;
                }
                const QString closing = QLatin1Char(')') + text.mid(quoteAt + 1, open - quoteAt - 1) + QLatin1Char('"');
                const qsizetype end = text.indexOf(closing, open + 1);
                if (end < 0)
                    return {};
                pos = end + closing.size();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                ++pos;
                while (pos < size) {
                    const QChar d = text.at(pos);
                    if (d == QLatin1Char('\\')) {
                        // May step past the end of the text or over the start of the candidate
                        // line; the loop conditions and the position test below allow for both.
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    if (d == c || d == QLatin1Char('\n'))
                        break;
                }
            } else {
                ++pos;
            }
        }
        // The scan has jumped past the candidate, so that line lies inside a comment or literal.
        // The position is kept for the next candidate.
        if (pos != start)
            continue;
        // A rejected line does not end the search; the next round skips it as an ordinary comment.
        const QJsonValue controller = parseObject(match.captured(1)).value(QLatin1String("controller"));
        if (controller.isString() && !controller.toString().isEmpty())
            return match;
    }
    return {};
}

DeviceConfiguration readSourceDeviceConfiguration(const QString &text, bool isPython)
{
    const QRegularExpressionMatch match = isPython ? findPythonDeviceHeader(text) : findCppDeviceHeader(text);
    if (!match.hasMatch())
        return {};
    return deviceConfiguration(parseObject(match.captured(1)), false);
}

DeviceConfiguration readProgramDeviceConfiguration(const QString &filePath)
{
    // A file that cannot be read within the size limit gives the same empty result as one without
    // a header.
    const FileReadResult read = readRegularFile(filePath, DeviceHeaderLine::maxProgramFileSize);
    if (!read.ok)
        return {};
    const QByteArray &bytes = read.bytes;
    // Visual programs are JSON documents themselves and hold the configuration under a key instead
    // of in a comment.
    if (visualKindOfPath(filePath)) {
        const QJsonObject document = QJsonDocument::fromJson(bytes).object();
        return deviceConfiguration(document.value(QLatin1String("deviceConfiguration")).toObject(), false);
    }
    const QString text = QString::fromUtf8(bytes);
    // BASIC headers keep their motor and sensor name maps, while the other paths drop them except
    // for VEX.
    if (isBasicSource(filePath))
        return parseDeviceHeaderLine(text);
    return readSourceDeviceConfiguration(text, programLanguageOfPath(filePath) == ProgramLanguage::Python);
}

QString DeviceHeaderLine::commentMark(const QString &path)
{
    if (isBasicSource(path))
        return QStringLiteral("'");
    if (programLanguageOfPath(path) == ProgramLanguage::Python)
        return QStringLiteral("#");
    return QStringLiteral("//");
}

QString DeviceHeaderLine::format(const DeviceConfiguration &configuration, const QString &path)
{
    // Compact JSON has no line breaks, and those within strings are escaped, so the header stays
    // on the single line the patterns need.
    return commentMark(path) + kMarker + QString::fromUtf8(QJsonDocument(configuration).toJson(QJsonDocument::Compact));
}

QString DeviceHeaderLine::write(const QString &source, const QString &path, const QJsonObject &robot)
{
    // One CRLF anywhere in the source selects CRLF for the line ends added below.
    const QString lineEnd = source.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString line = format(deviceConfiguration(robot, isBasicSource(path)), path);
    QRegularExpressionMatch match;
    if (isBasicSource(path))
        match = deviceHeaderPattern().match(source);
    else if (programLanguageOfPath(path) == ProgramLanguage::Python)
        match = findPythonDeviceHeader(source);
    else
        match = findCppDeviceHeader(source);

    QString result = source;
    if (match.hasMatch()) {
        // In a CRLF file the match includes the carriage return, which is put back so that the
        // line keeps its ending.
        const QString replacement = match.captured(0).endsWith(QLatin1Char('\r')) ? line + QLatin1Char('\r') : line;
        result.replace(match.capturedStart(), match.capturedLength(), replacement);
        return result;
    }
    // The header must start a line to be found again. For "x=1" without a line end, the break is
    // added first and the header follows on the second line; an empty source gets the header
    // alone.
    if (!result.isEmpty() && !result.endsWith(QLatin1Char('\n')))
        result += lineEnd;
    result += line + lineEnd;
    return result;
}

} // namespace studio
