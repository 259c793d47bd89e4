#include "sources/CPortBlocks.h"

#include "core/Localization.h"

#include "devices/PortNames.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

const QString kCBegin = u"// <Kelvaris:T2 ports>"_s;
const QString kCEnd = u"// </Kelvaris:T2 ports>"_s;
const QString kNxtBegin = u"// <Kelvaris:NXT ports>"_s;
const QString kNxtEnd = u"// </Kelvaris:NXT ports>"_s;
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
    return body.isNull() ? u""_s : body;
}

void appendName(QJsonObject &object, const QString &key, const QString &name)
{
    const QString old = object.value(key).toString();
    object.insert(key, old.isEmpty() ? name : old + u", "_s + name);
}

QStringList splitNames(const QJsonValue &value)
{
    QStringList names;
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
    static const QRegularExpression line(u"^[ \\t]*#define[ \\t]+([A-Za-z_]\\w*)[ \\t]+([1-8])[ \\t]+//[ \\t]*([MP])\\2[ \\t]*$"_s,
                                         QRegularExpression::MultilineOption);
    QJsonObject motors;
    QJsonObject sensors;
    auto it = line.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int n = m.captured(2).toInt();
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
    if ((b < 0) != (e < 0) || (b >= 0 && b >= e))
        return fail(tr("Проверь начало и конец блока имён портов C."));
    QString rest = source;
    if (b >= 0)
        rest.remove(b, e + kCEnd.size() - b);
    static const QRegularExpression identifier(u"^[A-Za-z_]\\w*$"_s);
    QStringList lines;
    QStringList recorded;
    const QJsonObject robot{{u"controller"_s, controller}, {u"platform"_s, u"quelta"_s}};
    for (const PortRow &row : portRows(controller, robot, QString())) {
        for (const QString &part : names.value(row.section).toObject().value(row.key).toString().split(u',', Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            if (!identifier.match(name).hasMatch())
                return fail(tr("Укажи допустимое имя порта C: %1").arg(name));
            const QRegularExpression defined(u"^[ \\t]*#[ \\t]*define[ \\t]+%1\\b"_s.arg(QRegularExpression::escape(name)),
                                             QRegularExpression::MultilineOption);
            if (defined.match(rest).hasMatch())
                return fail(tr("Имя %1 уже объявлено в программе.").arg(name));
            recorded.append(name);
            lines.append(u"#define "_s + name + u' ' + row.label.mid(1) + u"  // "_s + row.label);
        }
    }
    const QString problem = validatePortNames(recorded);
    if (!problem.isEmpty())
        return fail(tr(problem.toUtf8().constData()));
    QString text = rest;
    if (!lines.isEmpty()) {
        const QString block = kCBegin + u'\n' + lines.join(u'\n') + u'\n' + kCEnd;
        if (b < 0)
            text = block + u"\n\n"_s + rest;
        else
            text.insert(b, block);
    }
    edit.text = text;
    edit.changed = text != source;
    return edit;
}

QJsonObject parseNxcPortBlock(const QString &source, bool arduino)
{
    const QString body = arduino ? blockBody(source, kPinBegin, kPinEnd) : blockBody(source, kNxtBegin, kNxtEnd);
    if (body.isNull())
        return {};
    if (arduino) {
        static const QRegularExpression line(u"^\\s*const int ([A-Za-z]\\w*) = (A?\\d+);\\s*$"_s,
                                             QRegularExpression::MultilineOption);
        QJsonObject pins;
        auto it = line.globalMatch(body);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            pins.insert(m.captured(2), m.captured(1));
        }
        return QJsonObject{{u"pins"_s, pins}};
    }
    static const QRegularExpression line(u"^\\s*#define\\s+([A-Za-z_]\\w*)\\s+(OUT_[ABC]|IN_[1-4])\\s*(?://[^\\n]*)?$"_s,
                                         QRegularExpression::MultilineOption);
    QJsonObject motors;
    QJsonObject sensors;
    auto it = line.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString designation = m.captured(2);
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
    int spanStart = 0;
    int spanEnd = 0;
    if (b >= 0) {
        spanStart = b;
        spanEnd = e + int(kPinEnd.size());
        for (int k = 0; k < 2 && spanEnd < source.size() && source.at(spanEnd) == u'\n'; ++k)
            ++spanEnd;
    }
    QString rest = source;
    rest.remove(spanStart, spanEnd - spanStart);
    QStringList recorded;
    QStringList lines;
    const QJsonObject pins = names.value(u"pins"_s).toObject();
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
        const QRegularExpression declared(
            u"(?:^\\s*#\\s*define\\s+|\\b(?:int|byte|char|bool|short|long|float|double|auto|uint8_t|uint16_t|uint32_t)\\s+)%1\\b"_s
                .arg(QRegularExpression::escape(name)),
            QRegularExpression::MultilineOption);
        if (declared.match(rest).hasMatch())
            return fail(tr("Имя %1 уже объявлено в программе.").arg(name));
    }
    const QString replacement = lines.isEmpty() ? QString() : kPinBegin + u'\n' + lines.join(u'\n') + u'\n' + kPinEnd + u"\n\n"_s;
    QString text = source;
    text.replace(spanStart, spanEnd - spanStart, replacement);
    edit.text = text;
    edit.changed = text != source;
    return edit;
}

PortEdit writeNxcPortBlock(const QString &source, const QJsonObject &robot, bool programPorts)
{
    PortEdit edit{source, {}, false};
    const auto fail = [&edit](const QString &message) {
        edit.error = message;
        return edit;
    };
    struct Entry
    {
        QString name;
        QString designation;
    };
    QList<Entry> entries;
    const QJsonObject motors = robot.value(u"motorNames"_s).toObject();
    for (auto it = motors.begin(); it != motors.end(); ++it) {
        if (splitNames(it.value()).isEmpty())
            continue;
        if (it.key() != u"A" && it.key() != u"B" && it.key() != u"C")
            return fail(u"У NXT моторные порты только A, B и C."_s);
        for (const QString &name : splitNames(it.value()))
            entries.append({name, u"OUT_"_s + it.key()});
    }
    QJsonObject sensorNames = robot.value(u"sensorNames"_s).toObject();
    for (const QJsonValue &value : robot.value(u"sensors"_s).toArray()) {
        const QJsonObject sensor = value.toObject();
        const QString key = QString::number(sensor.value(u"port"_s).toInt());
        if (!sensorNames.contains(key) && sensor.contains(u"name"_s))
            sensorNames.insert(key, sensor.value(u"name"_s));
    }
    for (auto it = sensorNames.begin(); it != sensorNames.end(); ++it) {
        if (splitNames(it.value()).isEmpty())
            continue;
        const int port = it.key().toInt();
        if (port < 1 || port > 4)
            return fail(u"У NXT сенсорные порты только 1, 2, 3 и 4."_s);
        for (const QString &name : splitNames(it.value()))
            entries.append({name, u"IN_"_s + it.key()});
    }
    QStringList names;
    for (const Entry &entry : entries)
        names.append(entry.name);
    const QString problem = validatePortNames(names);
    if (!problem.isEmpty())
        return fail(problem);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });

    const int b = int(source.indexOf(kNxtBegin));
    const int e = b < 0 ? int(source.indexOf(kNxtEnd)) : int(source.indexOf(kNxtEnd, b + kNxtBegin.size()));
    if ((b < 0) != (e < 0) || source.count(kNxtBegin) > 1 || source.count(kNxtEnd) > 1)
        return fail(u"Неверные или повторяющиеся границы блока портов NXC."_s);
    int spanEnd = e < 0 ? 0 : e + int(kNxtEnd.size());
    if (b >= 0) {
        static const QRegularExpression allowed(u"^\\s*(?:#define\\s+[A-Za-z_]\\w*\\s+(?:OUT_[ABC]|IN_[1-4])\\s*(?://[^\\n]*)?|//[^\\n]*)?\\s*$"_s);
        for (const QString &line : source.mid(b + kNxtBegin.size(), e - b - kNxtBegin.size()).split(u'\n'))
            if (!allowed.match(line).hasMatch())
                return fail(u"В блоке портов NXC есть пользовательский код. Перенеси его за границы блока."_s);
        if (QStringView(source).mid(spanEnd, 2) == u"\r\n")
            spanEnd += 2;
        else if (spanEnd < source.size() && source.at(spanEnd) == u'\n')
            spanEnd += 1;
    }
    QString rest = source;
    if (b >= 0)
        rest.remove(b, spanEnd - b);
    for (const Entry &entry : entries) {
        const QRegularExpression defined(u"^[ \\t]*#[ \\t]*define[ \\t]+%1\\b"_s.arg(QRegularExpression::escape(entry.name)),
                                         QRegularExpression::MultilineOption);
        if (defined.match(rest).hasMatch())
            return fail(u"Имя порта NXC уже определено вручную: "_s + entry.name);
        const QRegularExpression variable(u"\\b(?:int|long|short|char|byte|bool|float|unsigned|string|mutex)\\s+%1\\b"_s
                                              .arg(QRegularExpression::escape(entry.name)));
        if (variable.match(rest).hasMatch())
            return fail(u"Имя порта NXC уже используется переменной: "_s + entry.name);
    }
    if (source.isEmpty())
        return edit;
    const QString end = source.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
    QString block;
    if (!entries.isEmpty() || programPorts) {
        block = kNxtBegin + end;
        if (programPorts)
            block += u"// Kelvaris: program ports"_s + end;
        for (const Entry &entry : entries)
            block += u"#define "_s + entry.name + u' ' + entry.designation + end;
        block += kNxtEnd + end;
    }
    QString text = rest;
    text.insert(b >= 0 ? b : 0, block);
    edit.text = text;
    edit.changed = text != source;
    return edit;
}

QString checkBasicPortNames(const QJsonObject &names)
{
    static const QSet<QString> keywords = {u"and"_s,     u"break"_s,  u"continue"_s, u"else"_s,   u"elseif"_s,
                                           u"endfor"_s,  u"endif"_s,  u"endsub"_s,   u"endwhile"_s, u"false"_s,
                                           u"folder"_s,  u"for"_s,    u"if"_s,       u"let"_s,    u"mod"_s,
                                           u"not"_s,     u"or"_s,     u"rem"_s,      u"return"_s, u"step"_s,
                                           u"sub"_s,     u"then"_s,   u"to"_s,       u"true"_s,   u"while"_s};
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z_0-9]*$"_s);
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
