/*
 * Supplies the lexical groundwork for editing Python programs: shared patterns and separator
 * texts, port name checks and a scanner that blanks strings and comments. The scanner keeps
 * offsets equal between source and masked text, so a position found in one can be used in the
 * other. Name checks collect motors first and sensors second in one shared context, which makes a
 * name unique across both and keeps the first error found.
 */
#include "sources/PythonSource.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "projects/ProgramKinds.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace studio {

const QString pythonPortBlockBegin = u"# ---------- Настройки моторов и датчиков ----------"_s;
const QString pythonPortBlockEnd = u"# "_s + QString(50, u'-');
const QString pythonProgramPortsTag = u"# Kelvaris: program ports"_s;
const QString pythonIdentifierPattern = u"[\\p{L}_][\\p{L}\\p{N}\\p{M}_]*"_s;
// A statement ends at a semicolon or line end, but a backslash before the line break carries it on
// to the next line.
const QString pythonStatementPattern = u"(?:\\\\\\r?\\n|[^;\\r\\n])+"_s;
// The bracketed form is tried first, so a list in parentheses may span lines; it ends at the first
// closing bracket.
const QString pythonStatementOrParenthesisPattern = u"(?:\\([^)]*\\)|"_s + pythonStatementPattern + u")"_s;
const QStringList spikeHubImportNames = {u"port"_s,         u"button"_s, u"motion_sensor"_s,
                                         u"light_matrix"_s, u"sound"_s,  u"light"_s};

namespace {

const QSet<QString> &spikeReserved()
{
    // These are refused as port names on SPIKE only; a variable called port, for instance, would
    // hide the module that the assignments read from.
    static const QSet<QString> words = {u"hub"_s,    u"port"_s,         u"motor_pair"_s,      u"runloop"_s,
                                        u"color"_s,  u"color_sensor"_s, u"distance_sensor"_s, u"force_sensor"_s,
                                        u"button"_s, u"light"_s,        u"light_matrix"_s,    u"motion_sensor"_s,
                                        u"sound"_s,  u"device"_s};
    return words;
}

} // namespace

const QSet<QString> &pythonReservedWords()
{
    static const QSet<QString> words = [] {
        // Besides the language's keywords, the list holds module names: a port called motor would
        // replace the module used to drive it.
        const QStringList list =
            u"False None True and as assert async await break class continue def del elif else except finally for "
            u"from global if import in is lambda nonlocal not or pass raise return try while with yield dxu motor "
            u"sensor move servo trace ai aicam display actuator rf iot gyro_lib os time utime sys __name__ __file__"_s
                .split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

void checkPythonPortName(PortNameCheck &context, const QString &names, const QString &kind, int port)
{
    // Once an error is set, later calls return at once, so the user sees the first problem. Blank
    // names mean an unused port.
    if (names.trimmed().isEmpty() || !context.error->isEmpty())
        return;
    static const QRegularExpression identifier(u"^"_s + pythonIdentifierPattern + u"$"_s,
                                               QRegularExpression::UseUnicodePropertiesOption);
    const bool spike = robotController(context.robot) == Controller::Spike;
    const bool pybricks = usesPybricks(context.robot);
    for (const QString &part : names.split(u',')) {
        const QString name = part.trimmed();
        // Python compares identifiers in NFKC form, so a full-width and a plain spelling are the
        // same variable. The key is used for comparing, while the result keeps the name as typed.
        const QString key = name.normalized(QString::NormalizationForm_KC);
        const bool hubReserved = spike && (spikeReserved().contains(key) || (pybricks && key == u"Port"));
        // An empty part fails the identifier match, so "m1," is an error because of its trailing
        // comma.
        if (!identifier.match(name).hasMatch() || context.reserved.contains(key) || hubReserved) {
            *context.error =
                Localization::tr("Недопустимое имя порта Python: «%1». Используй имя переменной, не занятое "
                                 "языком или библиотекой.")
                    .arg(name);
            return;
        }
        // The used set spans every port in the context, so m1 cannot name both a motor and a
        // sensor.
        if (context.used.contains(key)) {
            *context.error = Localization::tr("Имя «%1» используется для нескольких портов.").arg(name);
            return;
        }
        context.used.insert(key);
        context.result.append({name, kind, port});
    }
}

QList<NamedPort> checkPortNames(const QJsonObject &robot, QString &error)
{
    const QString controller = robot.value(u"controller"_s).toString();
    if (controller == u"L1") {
        error = Localization::tr("Контроллер L-DXU больше не поддерживается в Kelvaris.");
        return {};
    }
    QString found;
    // The context points at the local error text, and the same context has to pass through both
    // loops for duplicates to be noticed.
    PortNameCheck context{&found, robot, pythonReservedWords(), {}, {}};
    const bool spike = controllerOf(controller) == Controller::Spike;
    const QJsonObject motors = robot.value(u"motorNames"_s).toObject();
    const int motorCount = spike ? 6 : qlMotorPortCount(robot);
    for (int k = 0; k < motorCount; ++k) {
        const QJsonValue byLetter = motors.value(QString(QChar(u'A' + k)));
        // The letter key wins over the number key: the third motor reads "C", then "3". An empty
        // string under the letter still counts as present and stops the fallback.
        const QString names =
            byLetter.isString() ? byLetter.toString() : motors.value(QString::number(k + 1)).toString();
        checkPythonPortName(context, names, u"Motor"_s, k + 1);
    }
    const QJsonObject sensorNames = robot.value(u"sensorNames"_s).toObject();
    const int sensorCount = spike ? 6 : qlSensorPortCount(robot);
    for (int n = 1; n <= sensorCount; ++n) {
        QString names;
        // A key in sensorNames takes precedence even when its value is empty; otherwise the first
        // entry in sensors with this port gives the name.
        if (sensorNames.contains(QString::number(n))) {
            names = sensorNames.value(QString::number(n)).toString();
        } else {
            for (const QJsonValue &value : robot.value(u"sensors"_s).toArray()) {
                const QJsonObject sensor = value.toObject();
                // A missing port reads as -1, which matches no port because n starts at 1.
                if (sensor.value(u"port"_s).toInt(-1) == n) {
                    names = sensor.value(u"name"_s).toString();
                    break;
                }
            }
        }
        checkPythonPortName(context, names, u"Sensor"_s, n);
    }
    if (!found.isEmpty())
        error = found;
    // After an error the list may hold the names accepted before it, so callers must look at error
    // first.
    return context.result;
}

QString portNamesError(const QJsonObject &robot)
{
    QString error;
    checkPortNames(robot, error);
    return error;
}

PythonScan scanPythonSource(const QString &text)
{
    PythonScan scan;
    scan.masked = text;
    const int n = int(text.size());
    if (text.startsWith(QChar(0xFEFF)))
        scan.masked[0] = u' ';
    static const QStringList prefixes = {u"r"_s, u"u"_s, u"b"_s, u"f"_s, u"br"_s, u"rb"_s, u"fr"_s, u"rf"_s};
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'#') {
            int nl = int(text.indexOf(u'\n', i));
            if (nl < 0)
                nl = n;
            const QString comment = text.mid(i, nl - i).trimmed();
            // At offset 0 the search is skipped, because lastIndexOf with -1 would start from the
            // end of the text.
            const int lf = i > 0 ? int(text.lastIndexOf(u'\n', i - 1)) : -1;
            const int lineStart = lf >= 0 ? lf + 1 : (text.startsWith(QChar(0xFEFF)) ? 1 : 0);
            // A separator counts only when nothing but whitespace precedes it on its line; the
            // same text after code is an ordinary comment.
            if (QStringView(text).mid(lineStart, i - lineStart).trimmed().isEmpty()
                && (comment == pythonPortBlockBegin || comment == pythonPortBlockEnd)) {
                int end = nl;
                if (end > i && text.at(end - 1) == u'\r')
                    --end;
                scan.markers.append({lineStart, end, comment == pythonPortBlockBegin});
            }
            blankSourceRange(scan.masked, i, nl);
            i = nl;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            int start = i;
            int k = i;
            // Letters before the quote are blanked with the string only if they form a known
            // prefix. For rb'x' the start moves back two places, so rb is not left behind looking
            // like a name.
            while (k > 0 && text.at(k - 1).isLetter())
                --k;
            if (k < i && prefixes.contains(text.mid(k, i - k).toLower()))
                start = k;
            // An empty string such as "" followed by a bracket is not triple: the scan starts at
            // the second quote and closes there.
            const bool triple = QStringView(text).mid(i, 3) == QString(3, c);
            int j = i + (triple ? 3 : 1);
            while (j < n) {
                const QChar d = text.at(j);
                if (d == u'\\') {
                    // The escaped character is skipped so that \" does not close the string; qMin
                    // keeps a final backslash from running past the end.
                    j = qMin(n, j + 2);
                    continue;
                }
                if (triple ? QStringView(text).mid(j, 3) == QString(3, c) : d == c) {
                    j += triple ? 3 : 1;
                    break;
                }
                // An unclosed ordinary string stops at the line break, so the following lines are
                // still scanned as code. An unclosed triple string runs to the end of the text.
                if (!triple && d == u'\n')
                    break;
                ++j;
            }
            blankSourceRange(scan.masked, start, j);
            // Jumping past the string means a # inside it never starts a comment.
            i = j;
            continue;
        }
        ++i;
    }
    return scan;
}

QString vexDevicesMarker(bool python)
{
    return python ? u"# Kelvaris VEX devices "_s : u"// Kelvaris VEX devices "_s;
}

} // namespace studio
