/*
 * Keeps a marked section of VEX device declarations in a program in step with the robot's
 * configuration. writeVexDeviceSection cuts the old section out, lets buildVexDeviceDeclarations
 * list the devices, writes those the rest of the program does not declare itself, and puts the
 * result back in the old place or at a newly found one. On an error it returns the source
 * unchanged with a message. The classes read from the catalogue are cached per file behind a
 * mutex; the other steps work on their arguments and on constant tables.
 */
#include "sources/VexDeviceSection.h"
#include "core/RobotKinds.h"

#include "core/WordChars.h"
#include "devices/VexPresets.h"

#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "sources/DeviceSettingsComment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace studio {
namespace {

// The trailing space belongs to the marker: "begin" or "end" is appended to it directly.
const QString kCppMarker = u"// Kelvaris VEX devices "_s;
const QString kPythonMarker = u"# Kelvaris VEX devices "_s;

QString tr(const char *text)
{
    return QCoreApplication::translate("studio::VexDeviceSection", text);
}

// Holds the words of C++ and Python together, along with names such as vex and Brain, so a name
// accepted for one language is not refused on switching to the other.
const QSet<QString> &reservedNames()
{
    static const QSet<QString> names = [] {
        const QString words =
            u"and as assert auto await bool break Brain brain case catch char class const constexpr "
            u"continue def default del delete do double elif else enum except explicit extern False "
            u"false finally float for from global goto if import in inline int is lambda long main "
            u"namespace new None nonlocal not nullptr operator or pass print private protected public "
            u"raise register return short signed sizeof static struct super switch template this "
            u"throw True true try typedef typename union unsigned using vex virtual void volatile "
            u"while with yield"_s;
        const QStringList list = words.split(u' ');
        return QSet<QString>(list.begin(), list.end());
    }();
    return names;
}

// Makes the devices whose classes are fixed here instead of read from the catalogue; each pair
// holds the C++ class first, then the Python one. The empty kind stands for the motor groups made
// for the sides of a drivetrain: they need the group class but must not be taken for groups the
// user configured.
VexDeviceDeclaration builtIn(const QString &kind, const QString &name, const QString &args, int port, bool python)
{
    static const QHash<QString, QPair<QString, QString>> classes{
        {u"controller"_s, {u"controller"_s, u"Controller"_s}},  {u"inertial"_s, {u"inertial"_s, u"Inertial"_s}},
        {u"motorGroup"_s, {u"motor_group"_s, u"MotorGroup"_s}}, {QString(), {u"motor_group"_s, u"MotorGroup"_s}},
        {u"drive"_s, {u"drivetrain"_s, u"DriveTrain"_s}},       {u"smartdrive"_s, {u"smartdrive"_s, u"SmartDrive"_s}},
    };
    const auto entry = classes.value(kind);
    return {kind, name, python ? entry.second : entry.first, args, port};
}

bool containsPort(const QJsonArray &ports, int port)
{
    for (const QJsonValue &value : ports)
        if (value.toInt() == port)
            return true;
    return false;
}

// The recorded motor names of some ports; empty when one is missing or repeats.
QStringList motorNamesOf(const QJsonArray &ports, const QHash<int, QString> &names)
{
    QStringList result;
    for (const QJsonValue &value : ports) {
        const auto found = names.constFind(value.toInt());
        // One bad port discards the whole list, so callers see an incomplete group as no group
        // rather than a smaller one.
        if (found == names.cend() || result.contains(*found))
            return {};
        result << *found;
    }
    return result;
}

QString lineBreakOf(const QString &source)
{
    // A single CRLF anywhere selects CRLF for the inserted lines.
    return source.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
}

// The device classes of a catalogue file, read again only when the file
// changes (size or time stamp) or the cache is dropped.
struct CachedClasses
{
    QDateTime modified;
    // No file has this size, so a fresh cache entry is read on its first use.
    qint64 size = -1;
    QJsonObject classes;
};

// Guards classCache; each access to the cache holds it.
QMutex classLock;
QHash<QString, CachedClasses> classCache;

QJsonObject deviceClasses(const QString &catalogPath)
{
    const QFileInfo info(catalogPath);
    if (!info.isFile())
        return {};
    // The absolute path is the key, so different relative spellings of one path share an entry.
    const QString key = info.absoluteFilePath();
    const QMutexLocker locked(&classLock);
    CachedClasses &entry = classCache[key];
    // The lock is held during the read too, so a second thread waits for the finished entry
    // instead of seeing a half-updated one.
    if (entry.size != info.size() || entry.modified != info.lastModified()) {
        entry.classes = readEmbeddedJsonObject(catalogPath).value(u"devices"_s).toObject();
        entry.size = info.size();
        entry.modified = info.lastModified();
    }
    return entry.classes;
}

bool isPlainWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!isWordChar(c))
            return false;
    return true;
}

// The words a declaration can start a line with: per line, the leading
// "static"/"inline" words, then the word after an optional "vex::". A C++
// declaration of a type, or a Python assignment of a name, can only be found
// where that word is among these, so the other searches are skipped.
QSet<QStringView> lineStartWords(QStringView text)
{
    // The set holds views into the text, not copies, so the text must outlive it and stay
    // unchanged.
    QSet<QStringView> words;
    qsizetype at = 0;
    const qsizetype size = text.size();
    const bool anyReturn = text.contains(u'\r');
    while (at < size) {
        qsizetype pos = at;
        // For "static vex::motor m(" this adds "static", goes round again, skips "vex::" and adds
        // "motor". An indented line adds nothing, which agrees with the declaration patterns, as
        // they allow no leading blanks either.
        for (;;) {
            if (text.mid(pos).startsWith(u"vex::"))
                pos += 5;
            const qsizetype start = pos;
            while (pos < size && isWordChar(text[pos]))
                ++pos;
            if (pos == start)
                break;
            const QStringView word = text.mid(start, pos - start);
            words.insert(word);
            if (word != u"static" && word != u"inline")
                break;
            // Another word can only follow after a space or tab; without one the line is finished.
            const qsizetype gap = pos;
            while (pos < size && (text[pos] == u' ' || text[pos] == u'\t'))
                ++pos;
            if (pos == gap)
                break;
        }
        // Lines start after LF, and after a lone CR too (a harmless superset).
        if (anyReturn) {
            while (pos < size && text[pos] != u'\n' && text[pos] != u'\r')
                ++pos;
        } else {
            pos = text.indexOf(u'\n', pos);
            if (pos < 0)
                break;
        }
        at = pos + 1;
    }
    return words;
}

} // namespace

// Builds a device on a port from its catalogue class. For a motor on port 3 without a name, C++
// gets the name "motor_3" and the arguments "vex::PORT3, false"; only motors carry the reverse
// flag.
VexDeviceDeclaration makeVexDeviceDeclaration(const QJsonObject &classes, const QString &kind, int port,
                                              const QString &name, bool reverse, bool python)
{
    VexDeviceDeclaration d;
    d.kind = kind;
    d.type = classes.value(kind).toArray().at(python ? 1 : 0).toString();
    d.args = (python ? u"vex.Ports.PORT"_s : u"vex::PORT"_s) + QString::number(port);
    if (kind == u"motor")
        d.args += python ? (reverse ? u", True"_s : u", False"_s) : (reverse ? u", true"_s : u", false"_s);
    d.name = name.isEmpty() ? kind + u'_' + QString::number(port) : name;
    d.port = port;
    return d;
}

QString formatVexDeviceDeclaration(const VexDeviceDeclaration &d, bool python, bool withPrefix)
{
    if (python)
        return d.name + u" = "_s + (withPrefix ? u"vex."_s : QString()) + d.type + u'(' + d.args + u')';
    QString line = (withPrefix ? u"vex::"_s : QString()) + d.type + u' ' + d.name;
    // Without arguments the parentheses must go as well: in C++ "vex::controller controller_1();"
    // would declare a function, not an object.
    return line + (d.args.isEmpty() ? u";"_s : u'(' + d.args + u");"_s);
}

namespace {

// The motor or sensor on each of ports 1 … 12; gives the motors' names by port.
QHash<int, QString> addPortDevices(QList<VexDeviceDeclaration> &result, const QJsonObject &classes,
                                   const QJsonObject &configuration, const QJsonArray &rightPorts, bool python)
{
    // Sensors indexed by port; if two records name the same port, the later one replaces the
    // earlier. A record without a port lands on 0, which the loop below does not visit.
    QHash<int, QJsonObject> sensors;
    for (const QJsonValue &value : configuration.value(u"sensors"_s).toArray()) {
        const QJsonObject sensor = value.toObject();
        sensors.insert(sensor.value(u"port"_s).toInt(), sensor);
    }
    const QJsonObject motorTypes = configuration.value(u"motorTypes"_s).toObject();
    const QJsonObject motorNames = configuration.value(u"motorNames"_s).toObject();
    const QJsonObject reverses = configuration.value(u"vexMotorReverse"_s).toObject();
    const QJsonObject sensorNames = configuration.value(u"sensorNames"_s).toObject();
    QHash<int, QString> portNames;
    for (int n = 1; n <= 12; ++n) {
        // Ports map to letters, 1 to A and 12 to L, which are the keys of the motor tables. The
        // reverse flags and sensor names use the number instead.
        const QString letter(QChar(char16_t(64 + n)));
        const QString number = QString::number(n);
        if (motorTypes.value(letter).toString() == u"large") {
            // An explicit setting wins, even if it is false. Without one, motors on the right side
            // of the drivetrain are reversed.
            const QJsonValue reverse = reverses.value(number);
            const bool reversed = reverse.isBool() ? reverse.toBool() : containsPort(rightPorts, n);
            result << makeVexDeviceDeclaration(classes, u"motor"_s, n, motorNames.value(letter).toString(), reversed,
                                               python);
            // Recorded from the finished declaration, so a default name such as "motor_3" is
            // available to the groups and the drivetrain as well.
            portNames.insert(n, result.last().name);
            // A motor takes the port, and a sensor recorded for the same port is ignored.
            continue;
        }
        const auto sensor = sensors.constFind(n);
        if (sensor == sensors.cend())
            continue;
        const QString kind = vexDeviceType(*sensor);
        // A kind the catalogue does not know has no class to declare, so the port is skipped.
        if (!classes.contains(kind))
            continue;
        const QJsonValue name = sensor->value(u"name"_s);
        // A name in the sensor's own record is preferred to the shared table. If both are missing
        // or empty, the default made from kind and port applies.
        result << makeVexDeviceDeclaration(
            classes, kind, n, name.isString() ? name.toString() : sensorNames.value(number).toString(), false, python);
    }
    return portNames;
}

// Groups 1 … 4 of two motors or more.
void addMotorGroups(QList<VexDeviceDeclaration> &result, const QJsonObject &groups,
                    const QHash<int, QString> &portNames, bool python)
{
    // The group number is stored in the port field, so code reading a port must treat motorGroup
    // separately.
    for (int g = 1; g <= 4; ++g) {
        const QStringList names = motorNamesOf(groups.value(QString::number(g)).toArray(), portNames);
        if (names.size() >= 2)
            result << builtIn(u"motorGroup"_s, u"motor_group_"_s + QString::number(g), names.join(u", "_s), g, python);
    }
}

// The drivetrain over sides of one or two distinct motors each, and its smart form on an IQ2.
void addDrivetrain(QList<VexDeviceDeclaration> &result, const QStringList &left, const QStringList &right, bool second,
                   bool python)
{
    const QStringList both = left + right;
    // Both sides need the same number of motors, one or two, and no motor may appear twice. A side
    // with an unknown motor arrives as an empty list and rules the drivetrain out.
    const bool drivetrain = !left.isEmpty() && left.size() == right.size() && left.size() <= 2
                            && QSet<QString>(both.begin(), both.end()).size() == both.size();
    if (!drivetrain)
        return;
    // Gives the expression that stands for a side: a single motor's own name, or the name of a
    // group declared here for two motors. The group is appended before the drive that refers to
    // it, because the declarations are written in list order.
    auto representative = [&](const QStringList &names, const QString &group) {
        if (names.size() == 1)
            return names.first();
        result << builtIn(QString(), group, names.join(u", "_s), 0, python);
        return group;
    };
    const QString rightName = representative(right, u"drive_right"_s);
    const QString leftName = representative(left, u"drive_left"_s);
    const QString tail = python ? u", 200, 145.3966, 101.6, vex.MM, 1"_s : u", 200, 145.3966, 101.6, vex::mm, 1"_s;
    result << builtIn(u"drive"_s, u"drive"_s, leftName + u", "_s + rightName + tail, 0, python);
    // Refers to "inertial_1" by name, which buildVexDeviceDeclarations adds under the same
    // condition and earlier in the list. Renaming one requires renaming the other.
    if (second)
        result << builtIn(u"smartdrive"_s, u"smart_drive"_s, leftName + u", "_s + rightName + u", inertial_1"_s + tail,
                          0, python);
}

} // namespace

// The order of the result is the order of the written code, so a device must come after those it
// refers to: motors, then the inertial sensor, then groups, then the drivetrain. Names are not
// checked here; collectDeclarationLines does that.
QList<VexDeviceDeclaration> buildVexDeviceDeclarations(const QJsonObject &classes, const QJsonObject &configuration,
                                                       bool python)
{
    const QJsonArray leftPorts = vexDrivetrainSidePorts(configuration, true);
    const QJsonArray rightPorts = vexDrivetrainSidePorts(configuration, false);
    const bool second = robotController(configuration) == Controller::Iq2;
    QList<VexDeviceDeclaration> result;
    const QHash<int, QString> portNames = addPortDevices(result, classes, configuration, rightPorts, python);
    result << builtIn(u"controller"_s, u"controller_1"_s, {}, 0, python);
    if (second) {
        const bool turnsLeft = configuration.value(u"vexInertialDirection"_s).toString() == u"left";
        // Only C++ with a left direction passes an argument; otherwise the sensor is constructed
        // with its defaults.
        result << builtIn(u"inertial"_s, u"inertial_1"_s, !python && turnsLeft ? u"vex::turnType::left"_s : QString(),
                          0, python);
    }
    addMotorGroups(result, configuration.value(u"vexMotorGroups"_s).toObject(), portNames, python);
    addDrivetrain(result, motorNamesOf(leftPorts, portNames), motorNamesOf(rightPorts, portNames), second, python);
    return result;
}

// Accepts ASCII letters, digits and underscores with a letter first, so a leading underscore is
// refused, as are the reserved words of both languages.
bool isValidVexDeviceName(const QString &name)
{
    static const QRegularExpression pattern(u"^[A-Za-z][A-Za-z_0-9]*$"_s);
    return pattern.match(name).hasMatch() && !reservedNames().contains(name);
}

VexSectionResult writeVexDeviceSection(const QString &source, const QJsonObject &robot, bool python)
{
    return writeVexDeviceSection(source, robot, python,
                                 installationDirectory().filePath(u"resources/blocks/vex-catalog.js"_s));
}

namespace {

// The declaration of each device the program does not declare yet (a
// declaration of its own name elsewhere is kept), into `lines`; the error
// that stops the writing, or an empty text.
QString collectDeclarationLines(const QJsonObject &classes, const QJsonObject &robot, bool python, const QString &rest,
                                QStringList &lines)
{
    static const QRegularExpression portPattern(u"\\bPORT(\\d+)\\b"_s);
    QSet<QString> seen;
    // A cheap first filter: the whole text is scanned once, and the per-device pattern below runs
    // only when the needed word starts some line.
    const QSet<QStringView> starts = lineStartWords(rest);
    for (const VexDeviceDeclaration &d : buildVexDeviceDeclarations(classes, robot, python)) {
        // Checked before looking at the program, so two configured devices with one name stop the
        // writing even if the program declares that name. Lines gathered so far are discarded by
        // the caller on an error.
        if (!isValidVexDeviceName(d.name) || seen.contains(d.name))
            return tr("Укажи уникальное имя для устройства «%1».").arg(d.name);
        seen.insert(d.name);
        // A Python declaration starts with the variable's name, a C++ one with its type.
        const QString &leading = python ? d.name : d.type;
        if (isPlainWord(leading) && !starts.contains(QStringView(leading))) {
            lines << formatVexDeviceDeclaration(d, python, true);
            continue;
        }
        // The names are escaped and the pattern is tied to the start of a line, so uses of the
        // device inside functions are not taken for its declaration.
        const QRegularExpression own(python
                                         ? u"(?m)^%1[ \\t]*="_s.arg(QRegularExpression::escape(d.name))
                                         : u"(?m)^(?:(?:static|inline)[ \\t]+)*(?:vex::)?%1[ \\t]+%2\\s*[({=;]"_s.arg(
                                             QRegularExpression::escape(d.type), QRegularExpression::escape(d.name)));
        const QRegularExpressionMatch found = own.match(rest);
        if (!found.hasMatch()) {
            lines << formatVexDeviceDeclaration(d, python, true);
            continue;
        }
        // Fixed devices have port 0 and a group's port is its number, so neither can be compared
        // with a PORT constant.
        if (d.port != 0 && d.kind != u"motorGroup") {
            const qsizetype lineEnd = rest.indexOf(u'\n', found.capturedEnd());
            const QString tail = rest.mid(found.capturedEnd(), lineEnd < 0 ? -1 : lineEnd - found.capturedEnd());
            // Only the rest of the declaration's line is read. If "motor_3" is declared there with
            // PORT5 while the configuration says 3, the writing stops; a line without a PORT
            // constant is accepted as it is.
            const QRegularExpressionMatch port = portPattern.match(tail);
            if (port.hasMatch() && port.captured(1).toInt() != d.port)
                return tr("Имя «%1» уже объявлено для другого порта.").arg(d.name);
        }
    }
    return QString();
}

// What the declarations need before them: `import vex`, or the brain and
// `using namespace vex` where the rest of the program lacks them.
void prependDeviceSetup(QStringList &lines, const QString &rest, bool python)
{
    if (python) {
        // The declarations are written with the "vex." prefix, so the module must be bound by
        // name. With no declarations there is nothing to import for.
        if (!lines.isEmpty())
            lines.prepend(u"import vex"_s);
        return;
    }
    static const QRegularExpression brain(
        u"(?m)^[ \\t]*(?:(?:static|inline|extern)[ \\t]+)*(?:vex::)?brain[ \\t]+Brain[ \\t]*[;{=(]"_s);
    static const QRegularExpression usingVex(u"(?m)^[ \\t]*using[ \\t]+namespace[ \\t]+vex[ \\t]*;"_s);
    // Neither can match without its words.
    if (!rest.contains(u"Brain"_s) || !brain.match(rest).hasMatch())
        lines.prepend(u"vex::brain Brain;"_s);
    // Prepended after the brain, so this line ends up above it. For C++ both lines are added even
    // when there are no device declarations.
    if (!rest.contains(u"using"_s) || !usingVex.match(rest).hasMatch())
        lines.prepend(u"using namespace vex;"_s);
}

// `source` with a new `section` after its last brain or vex include (or
// import), else at the top: below a Python file's comments, docstrings and
// future imports, or after an include of "vex.h" made for it in C++.
QString insertNewSection(const QString &source, const QString &section, bool python, const QString &lineBreak)
{
    static const QRegularExpression cppAnchor(
        u"(?m)^(?:(?:vex::)?brain[ \\t]+Brain[ \\t]*;|#[ \\t]*include[ \\t]*[<\"]vex\\.h[>\"][^\\r\\n]*)[ \\t]*(?:\\r?\\n|$)"_s);
    static const QRegularExpression pythonAnchor(
        u"(?m)^(?:brain[ \\t]*=[ \\t]*(?:vex\\.)?Brain\\([^\\r\\n]*\\)|(?:from[ \\t]+vex[ \\t]+import\\b|import[ \\t]+vex\\b)[^\\r\\n]*)[ \\t]*(?:\\r?\\n|$)"_s);
    static const QRegularExpression prologue(
        u"\\A(?:(?:[ \\t]*(?:\\#.*)?\\r?\\n)|(?:[rRuU]?(?:\"\"\"[\\s\\S]*?\"\"\"|'''[\\s\\S]*?''')[ \\t]*\\r?\\n)|(?:from[ \\t]+__future__[ \\t]+import[^\\r\\n]*(?:\\r?\\n|$)))*"_s);
    qsizetype point = 0;
    QRegularExpressionMatchIterator anchors = (python ? pythonAnchor : cppAnchor).globalMatch(source);
    // The last match wins, so the section follows every such include, import or brain definition.
    while (anchors.hasNext())
        point = anchors.next().capturedEnd();
    QString prefix;
    if (point == 0 && !python)
        prefix = u"#include \"vex.h\""_s + lineBreak;
    // Without an anchor the section goes below the opening comments, docstring and future imports:
    // Python demands that future imports precede other code, and a string counts as the docstring
    // only as the first statement.
    if (point == 0 && python && !source.trimmed().isEmpty())
        point = prologue.match(source).capturedEnd();
    // An anchor can be the last line of a file that has no final line break. One is added so that
    // the begin marker starts on its own line.
    if (point != 0 && source.at(point - 1) != u'\n')
        prefix.prepend(lineBreak);
    QString text = source;
    text.insert(point, prefix + section + lineBreak);
    return text;
}

} // namespace

VexSectionResult writeVexDeviceSection(const QString &source, const QJsonObject &robot, bool python,
                                       const QString &catalogPath)
{
    // Programs for other robots pass through unchanged and without an error.
    if (!isVexRobot(robot))
        return {source, {}};
    const QJsonObject classes = deviceClasses(catalogPath);
    if (classes.isEmpty())
        return {source, tr("Не удалось прочитать список устройств VEX IQ.")};

    const QString marker = python ? kPythonMarker : kCppMarker;
    const qsizetype begins = source.count(marker + u"begin"_s);
    const qsizetype ends = source.count(marker + u"end"_s);
    const QRegularExpressionMatch block = findVexDevicesBlock(source, python);
    // Continues only with no markers at all or with one matching pair. Stray, repeated or reversed
    // markers stop here, since replacing a wrongly bounded block could delete the user's code.
    if (begins != ends || begins > 1 || (begins == 1 && !block.hasMatch()))
        return {source, tr("Проверь границы раздела устройств VEX IQ в коде.")};
    // The search for existing declarations must not see the old section; otherwise its own lines
    // would count as the user's and vanish from the new one.
    QString rest = source;
    if (block.hasMatch())
        rest.remove(block.capturedStart(), block.capturedLength());

    QStringList lines;
    const QString error = collectDeclarationLines(classes, robot, python, rest, lines);
    if (!error.isEmpty())
        return {source, error};
    prependDeviceSetup(lines, rest, python);
    const QString lineBreak = lineBreakOf(source);
    QString section;
    // The markers go on after the setup lines, so the import or brain lies inside the section and
    // is renewed with it.
    if (!lines.isEmpty()) {
        lines.prepend(marker + u"begin"_s);
        lines << marker + u"end"_s;
        section = lines.join(lineBreak) + lineBreak;
    }

    if (block.hasMatch()) {
        QString text = source;
        // An existing section is replaced where it stands, even if the user has moved it. An empty
        // new section simply removes it.
        text.replace(block.capturedStart(), block.capturedLength(), section);
        return {text, {}};
    }
    if (section.isEmpty())
        return {source, {}};
    return {insertNewSection(source, section, python, lineBreak), {}};
}

void resetVexDeviceClassesForTests()
{
    const QMutexLocker locked(&classLock);
    classCache.clear();
}

} // namespace studio
