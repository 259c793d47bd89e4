/*
 * Splits NXC source into tokens and, beside them, keeps a copy of the code with comments and
 * literals blanked out and a list of its // comments. scanNxc walks the text once and leaves each
 * comment, literal or word to a helper that returns the offset to go on from, or -1 after setting
 * the error. The rest deals with names: two fixed sets of API functions and constants, and
 * nxcPortNames, which turns the robot's settings into a map from the user's device names to NXC
 * port constants and refuses names found in those sets.
 */
#include "sources/NxcScan.h"

#include "core/Localization.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace studio {

const QString nxcPortsBeginMarker = QStringLiteral("// <Kelvaris:NXT ports>");
const QString nxcPortsEndMarker = QStringLiteral("// </Kelvaris:NXT ports>");
const QString nxcProgramPortsMarker = QStringLiteral("// Kelvaris: program ports");

namespace {

// Blanks all but line breaks between from and to.
void blankCode(NxcScan &scan, int from, int to)
{
    // Characters are replaced one for one, so an offset into scan.code is the same offset in the
    // source, and line breaks stay so that lines can still be counted there.
    for (int k = from; k < to; ++k) {
        const QChar ch = scan.code.at(k);
        if (ch != QLatin1Char('\n') && ch != QLatin1Char('\r'))
            scan.code[k] = QLatin1Char(' ');
    }
}

// The number of a "#line N" directive that starts its line at i (its end in end), else 0.
int lineDirectiveAt(const QString &source, int i, int &end)
{
    static const QRegularExpression lineDirective(QStringLiteral("^#[ \\t]*line[ \\t]+([0-9]+)"));
    const int size = int(source.size());
    // The start is held at 0 because lastIndexOf reads -1 as the last character of the text.
    const int lineStart = int(source.lastIndexOf(QLatin1Char('\n'), i - 1 < 0 ? 0 : i - 1)) + 1;
    const bool first = i == 0 || QStringView(source).mid(lineStart, i - lineStart).trimmed().isEmpty();
    if (!first)
        return 0;
    end = int(source.indexOf(QLatin1Char('\n'), i));
    if (end < 0)
        end = size;
    const QRegularExpressionMatch m = lineDirective.match(QStringView(source).mid(i, end - i));
    bool ok = false;
    const int number = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok && number > 0 ? number : 0;
}

// The closing quote of the literal opened at i, or -1; counts the line breaks on the way.
int closingQuote(const QString &source, int i, int &line)
{
    const int size = int(source.size());
    const QChar quote = source.at(i);
    int k = i + 1;
    while (k < size) {
        const QChar c = source.at(k);
        // Steps over the escaped character unseen: in "a\"b" with its quotes at 0, 3 and 5, the
        // backslash at 2 moves k to 4 and the result is 5. A line break skipped this way is
        // counted first. A backslash at the very end moves k past the size and gives -1.
        if (c == QLatin1Char('\\')) {
            if (k + 1 < size && source.at(k + 1) == QLatin1Char('\n'))
                ++line;
            k += 2;
            continue;
        }
        if (c == QLatin1Char('\n'))
            ++line;
        if (c == quote)
            return k;
        ++k;
    }
    return -1;
}

// A // comment to the line's end, kept in the comments and blanked in the code; gives its end.
int lineComment(NxcScan &scan, const QString &source, int i)
{
    int end = int(source.indexOf(QLatin1Char('\n'), i));
    if (end < 0)
        end = int(source.size());
    // Kept with its offset and its slashes, trimmed at the ends; the blanked code no longer shows
    // it.
    scan.comments.append({i, source.mid(i, end - i).trimmed()});
    blankCode(scan, i, end);
    // Stops on the line break without taking it, so that scanNxc counts the line.
    return end;
}

// A /* */ comment blanked and its lines counted; gives its end, or -1 with the error when it never closes.
int blockComment(NxcScan &scan, const QString &source, int i, int &line)
{
    const int close = int(source.indexOf(QStringLiteral("*/"), i + 2));
    if (close < 0) {
        scan.error = Localization::tr("Незакрытый комментарий, строка %1.").arg(line);
        return -1;
    }
    line += int(QStringView(source).mid(i, close + 2 - i).count(QLatin1Char('\n')));
    blankCode(scan, i, close + 2);
    return close + 2;
}

// A string or character literal blanked; gives its end, or -1 with the error when it never closes.
int quotedLiteral(NxcScan &scan, const QString &source, int i, int &line)
{
    // closingQuote moves line on even when it finds no end, so the opening line is kept for the
    // message.
    const int startLine = line;
    const int k = closingQuote(source, i, line);
    if (k < 0) {
        scan.error = Localization::tr("Незакрытая строка, строка %1.").arg(startLine);
        return -1;
    }
    // No token is made for a literal: readers of the token list do not see it, and readers of the
    // code see blanks in its place.
    blankCode(scan, i, k + 1);
    return k + 1;
}

// A word token; gives its end.
int wordToken(NxcScan &scan, const QString &source, int i, int line)
{
    const int size = int(source.size());
    int k = i + 1;
    // Letters are Unicode letters here, so a word may hold more than ASCII. The first character
    // was tested by the caller, which admits no digit, so "x1" is one word while "1x" gives the
    // token "1" and then the word "x".
    while (k < size && (source.at(k).isLetterOrNumber() || source.at(k) == QLatin1Char('_')))
        ++k;
    scan.tokens.append({source.mid(i, k - i), i, k - i, line, true});
    return k;
}

} // namespace

NxcScan scanNxc(const QString &source)
{
    NxcScan scan;
    // Starts as a full copy; the helpers blank parts of it in place and never change its length.
    scan.code = source;
    const int size = int(source.size());
    int line = 1;
    int i = 0;
    while (i < size) {
        const QChar ch = source.at(i);
        if (ch == QLatin1Char('\n')) {
            ++line;
            ++i;
            continue;
        }
        if (ch.isSpace()) {
            ++i;
            continue;
        }
        int directiveEnd = 0;
        if (ch == QLatin1Char('#')) {
            if (const int number = lineDirectiveAt(source, i, directiveEnd)) {
                line = number - 1;
                i = directiveEnd;
                continue;
            }
        }
        const QChar next = i + 1 < size ? source.at(i + 1) : QChar();
        if (ch == QLatin1Char('/') && next == QLatin1Char('/')) {
            i = lineComment(scan, source, i);
        } else if (ch == QLatin1Char('/') && next == QLatin1Char('*')) {
            i = blockComment(scan, source, i, line);
        } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            i = quotedLiteral(scan, source, i, line);
        } else if (ch.isLetter() || ch == QLatin1Char('_')) {
            i = wordToken(scan, source, i, line);
        } else {
            // Each remaining character is a token of its own: "+=" gives two and the number 10
            // gives "1" and "0". A "#" that starts no #line directive ends up here as well.
            scan.tokens.append({QString(ch), i, 1, line, false});
            ++i;
            if (scan.tokens.size() > nxcMaxElements) {
                scan.error = Localization::tr("Слишком много элементов в программе NXC.");
                return scan;
            }
        }
        // A helper reported an unclosed comment or literal. The result keeps the tokens found
        // before it, so callers have to look at the error first.
        if (i < 0)
            return scan;
    }
    return scan;
}

// The lists below are adjacent string pieces that the compiler joins without a gap, so every piece
// but the last must end in a space, or two names melt into one. A name listed twice does no harm.
QSet<QString> wordSet(const char *list)
{
    QSet<QString> set;
    for (const QString &word : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        set.insert(word);
    return set;
}

// Built on the first call and kept until the program ends, so the reference stays valid. Lookups
// are case-sensitive: "sin" is taken, "Sin" is not. A name added here can no longer be used for a
// device.
const QSet<QString> &nxcApiNames()
{
    static const QSet<QString> names = wordSet(
        "OnFwd OnFwdEx OnRev OnRevEx Off OffEx Float Coast CoastEx OnFwdReg OnFwdRegEx OnRevReg OnRevRegEx OnFwdSync "
        "OnFwdSyncEx OnRevSync OnRevSyncEx RotateMotor RotateMotorEx MotorTachoCount MotorRotationCount "
        "MotorBlockTachoCount MotorPower MotorActualSpeed MotorRunState ResetTachoCount ResetRotationCount "
        "ResetBlockTachoCount ResetAllTachoCounts SetSensor SetSensorType SetSensorMode SetSensorTouch SetSensorLight "
        "SetSensorSound SetSensorLowspeed SetSensorUltrasonic SetSensorColorFull SetSensorColorRed SetSensorColorGreen "
        "SetSensorColorBlue SetSensorColorNone Sensor SensorUS SensorRaw SensorNormalized SensorScaled SensorType "
        "SensorMode ResetSensor ButtonPressed BatteryLevel Wait Yield CurrentTick FirstTick StartTask StopTask "
        "StopAllTasks Stop Acquire Release ClearScreen TextOut NumOut PointOut LineOut RectOut CircleOut PlayTone "
        "PlayToneEx StopSound NumToStr StrToNum StrLen SubStr StrCat Random abs sqrt sin cos tan asin acos atan log "
        "log10 exp floor ceil trunc pow sign ArrayLen ArrayBuild ArrayInit ArraySubset SetNXTServoPosition "
        "SetNXTServoQuickPosition SetNXTServoSpeed NXTServoPosition NXTServoSpeed PlayFile PlayFileEx SoundState "
        "SoundFlags LogOpen LogText LogNumber LogValueAtTime LogClose ButtonCount ButtonPressCount ButtonReleaseCount "
        "ButtonState ResetSleepTimer SetSleepTimeout SleepTimeout SetSleepTime SleepTime SleepTimer PowerDown "
        "SetVolume Volume SetSoundVolume SoundVolume MidStr LeftStr RightStr strlen strcat strcpy strcmp toupper "
        "tolower isdigit isalpha isalnum isspace isupper islower ArraySum ArrayMean ArraySumSqr ArrayMin ArrayMax "
        "ArraySort I2CWrite I2CRead I2CCheckStatus I2CStatus I2CBytesReady LowspeedWrite LowspeedRead "
        "LowspeedCheckStatus LowspeedStatus LowspeedBytesReady ReadI2CRegister WriteI2CRegister UseRS485 "
        "RS485Initialize RS485Enable RS485Disable RS485DataAvailable RS485SendingData RS485Status RS485Write "
        "RS485Read SendRS485String SendRS485Number SendRS485Bool ConnectRobot DisconnectRobot RoundNumber WriteBytes "
        "WriteBytesEx ReadBytes Write Read SendMessage ReceiveMessage SendRemoteString SendRemoteNumber "
        "SendRemoteBool RemoteMessageWrite ReceiveRemoteString ReceiveRemoteNumber ReceiveRemoteBool atan2 sinh cosh "
        "tanh sind cosd tand asind acosd atand atan2d Pos StrIndex StrReplace atoi atol ByteArrayToStr "
        "ByteArrayToStrEx StrToByteArray EllipseOut FreeMemory CreateFile OpenFileRead OpenFileAppend CloseFile "
        "DeleteFile RenameFile WriteString WriteLnString ReadLnString");
    return names;
}

// Holds the port constants too, so a device cannot be called OUT_A or S1.
const QSet<QString> &nxcConstants()
{
    static const QSet<QString> names = wordSet(
        "OUT_A OUT_B OUT_C OUT_AB OUT_AC OUT_BC OUT_ABC IN_1 IN_2 IN_3 IN_4 S1 S2 S3 S4 BTNEXIT BTNRIGHT BTNLEFT "
        "BTNCENTER BTN1 BTN2 BTN3 BTN4 LCD_LINE1 LCD_LINE2 LCD_LINE3 LCD_LINE4 LCD_LINE5 LCD_LINE6 LCD_LINE7 "
        "LCD_LINE8 SENSOR_TYPE_NONE SENSOR_TYPE_TOUCH SENSOR_TYPE_LIGHT SENSOR_TYPE_LIGHT_ACTIVE "
        "SENSOR_TYPE_LIGHT_INACTIVE SENSOR_TYPE_SOUND_DB SENSOR_TYPE_SOUND_DBA SENSOR_TYPE_LOWSPEED "
        "SENSOR_TYPE_LOWSPEED_9V SENSOR_TYPE_COLORFULL SENSOR_TYPE_COLORRED SENSOR_TYPE_COLORGREEN "
        "SENSOR_TYPE_COLORBLUE SENSOR_TYPE_COLORNONE SENSOR_TOUCH SENSOR_LIGHT SENSOR_NXTLIGHT SENSOR_SOUND "
        "SENSOR_LOWSPEED SENSOR_LOWSPEED_9V SENSOR_COLORFULL SENSOR_COLORRED SENSOR_COLORGREEN SENSOR_COLORBLUE "
        "SENSOR_COLORNONE SENSOR_MODE_RAW SENSOR_MODE_BOOL SENSOR_MODE_EDGE SENSOR_MODE_PULSE SENSOR_MODE_PERCENT "
        "SENSOR_MODE_CELSIUS SENSOR_MODE_FAHRENHEIT SENSOR_MODE_ROTATION OUT_REGMODE_IDLE OUT_REGMODE_SPEED "
        "OUT_REGMODE_SYNC RESET_NONE RESET_COUNT RESET_BLOCK_COUNT RESET_ROTATION_COUNT RESET_ALL OUT_RUNSTATE_IDLE "
        "OUT_RUNSTATE_RAMPUP OUT_RUNSTATE_RUNNING OUT_RUNSTATE_RAMPDOWN DRAW_OPT_NORMAL DRAW_OPT_CLEAR_WHOLE_SCREEN "
        "DRAW_OPT_CLEAR_EXCEPT_STATUS DRAW_OPT_INVERT DRAW_OPT_LOGICAL_COPY DRAW_OPT_FILL_SHAPE NO_ERR TRUE FALSE "
        "INPUT_BLACKCOLOR INPUT_BLUECOLOR INPUT_GREENCOLOR INPUT_YELLOWCOLOR INPUT_REDCOLOR INPUT_WHITECOLOR PI "
        "MS_ADDR_NXTSERVO NXTSERVO_POS_CENTER NXTSERVO_POS_MIN NXTSERVO_POS_MAX NXTSERVO_SERVO_1 NXTSERVO_SERVO_2 "
        "NXTSERVO_SERVO_3 NXTSERVO_SERVO_4 NXTSERVO_SERVO_5 NXTSERVO_SERVO_6 NXTSERVO_SERVO_7 NXTSERVO_SERVO_8 NA "
        "BTNSTATE_PRESSED_STATE LDR_SUCCESS LDR_NOMOREHANDLES LDR_NOSPACE LDR_EOF LDR_FILENOTFOUND LDR_FILEISBUSY "
        "LDR_FILEISFULL LDR_FILEEXISTS LDR_ILLEGALFILENAME LDR_ILLEGALHANDLE");
    return names;
}

namespace {

QStringList splitPortNames(const QJsonValue &value)
{
    // One port may carry several names: "left, right;arm" gives three. A value that is no string
    // counts as empty and gives none.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return value.toString().split(separators, Qt::SkipEmptyParts);
}

bool addPortName(QMap<QString, QString> &map, const QString &name, const QString &port, QString *error)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    static const QSet<QString> reserved = wordSet(
        "main task int float bool string byte long short char unsigned signed mutex void if else for while return "
        "break continue switch case default struct typedef const true false");
    // The names become identifiers in a program, so each must be well formed and collide with
    // neither the language nor its library; the prefix "kv_nxc_" is refused as well.
    if (!identifier.match(name).hasMatch() || name.startsWith(QLatin1String("kv_nxc_")) || nxcApiNames().contains(name)
        || nxcConstants().contains(name) || reserved.contains(name)) {
        *error = Localization::tr("Недопустимое или зарезервированное имя порта NXC: ") + name;
        return false;
    }
    // Motors and sensors share one map, so a sensor cannot repeat a motor's name either.
    if (map.contains(name)) {
        *error = Localization::tr("Повторяется имя устройства: ") + name;
        return false;
    }
    map.insert(name, port);
    return true;
}

} // namespace

// For motor A named "left, right" and a sensor "eye" on port 2 the map holds left and right as
// OUT_A and eye as IN_2. The first bad name ends the work with an empty map. An empty map also
// results when nothing is named, so only the error tells the two apart. It is written on failure
// alone and must point to a string.
QMap<QString, QString> nxcPortNames(const QJsonObject &robot, QString *error)
{
    QMap<QString, QString> map;
    QString message;
    const QJsonObject motors = robot.value(QLatin1String("motorNames")).toObject();
    for (auto it = motors.begin(); it != motors.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("A") || key == QLatin1String("B") || key == QLatin1String("C")) {
            for (const QString &name : splitPortNames(it.value())) {
                if (!addPortName(map, name, QStringLiteral("OUT_") + key, &message)) {
                    *error = message;
                    return {};
                }
            }
        } else if (!it.value().toString().trimmed().isEmpty()) {
            // Only noted here, and reported at the end: a bad name or sensor port found later
            // takes precedence. A key other than A, B or C with a blank name is let pass.
            message = Localization::tr("У NXT моторные порты только A, B и C.");
        }
    }
    for (const QJsonValue &value : robot.value(QLatin1String("sensors")).toArray()) {
        const QJsonObject sensor = value.toObject();
        const int port = sensor.value(QLatin1String("port")).toInt();
        // A missing or non-numeric port reads as 0 and fails here, even when the sensor has no
        // name.
        if (port < 1 || port > 4) {
            *error = Localization::tr("У NXT четыре входа датчиков.");
            return {};
        }
        for (const QString &name : splitPortNames(sensor.value(QLatin1String("name")))) {
            if (!addPortName(map, name, QStringLiteral("IN_") + QString::number(port), &message)) {
                *error = message;
                return {};
            }
        }
    }
    // Reached with a message only when a motor was named on a port the NXT does not have; the
    // names gathered so far are dropped.
    if (!message.isEmpty()) {
        *error = message;
        return {};
    }
    return map;
}

} // namespace studio
