/*
 * Finds the comment lines that store a device configuration in program text, parses their JSON and
 * cuts them out. The functions that take a header edit the caller's string in place once they
 * accept it; when they reject it they return an empty object and leave the text as it was. Writing
 * is delegated to DeviceHeaderLine.
 */
#include "sources/DeviceSettingsComment.h"

#include "core/DeviceConfiguration.h"
#include "projects/ProgramKinds.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace studio {

namespace {

// Broken JSON and non-object JSON both become an empty object, so callers reject them through the
// same controller check.
QJsonObject parseObject(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// The offsets belong to the text as it was when matched, so nothing may edit the text in between,
// and other matches from that text are stale afterwards.
void removeLine(QString &text, const QRegularExpressionMatch &match)
{
    int end = int(match.capturedEnd());
    if (end < text.size() && text.at(end) == QLatin1Char('\n'))
        ++end;
    text.remove(int(match.capturedStart()), end - int(match.capturedStart()));
}

} // namespace

QString writeDeviceSettingsComment(QString text, const QString &fileName, const QJsonObject &configuration)
{
    return DeviceHeaderLine::write(text, fileName, configuration);
}

QRegularExpressionMatch findVexDevicesBlock(const QString &text, bool python)
{
    const QString marker =
        python ? QStringLiteral("# Kelvaris VEX devices ") : QStringLiteral("// Kelvaris VEX devices ");
    const QString begin = marker + QLatin1String("begin");
    const QString end = marker + QLatin1String("end");
    if (text.count(begin) != 1 || text.count(end) != 1)
        return {};
    // In multiline mode "$" also matches before each line feed; the lookahead limits that branch
    // to the very end of the text. The match therefore covers whole lines, including the line feed
    // after the end marker if there is one.
    const QRegularExpression pattern(QStringLiteral("^[^\\n]*%1[\\s\\S]*?%2[^\\n]*(?:\\n|$(?![\\s\\S]))")
                                         .arg(QRegularExpression::escape(begin), QRegularExpression::escape(end)),
                                     QRegularExpression::MultilineOption);
    return pattern.match(text);
}

QJsonObject parseVexDeviceSection(QString &text)
{
    const QRegularExpressionMatch match = findCppDeviceHeader(text);
    if (!match.hasMatch())
        return {};
    const QJsonObject reduced = deviceConfiguration(parseObject(match.captured(1)), false);
    if (!isVexController(reduced.value(QLatin1String("controller")).toString()))
        return {};
    removeLine(text, match);
    return reduced;
}

QJsonObject takeCppDeviceHeader(QString &text)
{
    QJsonObject taken;
    for (;;) {
        const QRegularExpressionMatch match = findCppDeviceHeader(text);
        if (!match.hasMatch())
            break;
        const QJsonObject object = parseObject(match.captured(1));
        if (!isQlNativeController(object.value(QLatin1String("controller")).toString()))
            break;
        // Parsed objects are compared, so spacing and key order do not matter. With headers A, A,
        // B both A lines go and B stays. Each pass that continues removes a match, which ends the
        // loop. The object returned is the parsed one, not passed through deviceConfiguration as
        // in the sibling functions.
        if (!taken.isEmpty() && object != taken)
            break;
        taken = object;
        removeLine(text, match);
    }
    return taken;
}

QJsonObject takePythonDeviceHeader(QString &text)
{
    const QRegularExpressionMatch match = findPythonDeviceHeader(text);
    if (!match.hasMatch())
        return {};
    const QJsonObject reduced = deviceConfiguration(parseObject(match.captured(1)), false);
    if (reduced.value(QLatin1String("controller")).toString().isEmpty())
        return {};
    removeLine(text, match);
    return reduced;
}

QJsonObject takeBasicDeviceHeader(QString &text)
{
    QRegularExpressionMatchIterator it = deviceHeaderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The shared pattern also finds lines with other comment markers; those are skipped and
        // the search goes on.
        if (!match.captured(0).startsWith(QLatin1Char('\'')))
            continue;
        const QJsonObject reduced = deviceConfiguration(parseObject(match.captured(1)), true);
        // An apostrophe line without a controller ends the search, so later lines are not tried.
        if (reduced.value(QLatin1String("controller")).toString().isEmpty())
            return {};
        removeLine(text, match);
        return reduced;
    }
    return {};
}

} // namespace studio
