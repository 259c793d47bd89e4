/*
 * Turns a JSON resource into a table of signal groups, resolves a project's pin choices against
 * that table and prints the outcome as C++ constants. The table is built on first use and then
 * shared read-only by the resolver and the header generator, so both walk the signals in the same
 * order. Header text is produced from a pin table that has passed resolution, and a refused one
 * gives empty text.
 */
#include "arduino/sketch/UnoWiring.h"

#include "core/Localization.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtGlobal>

namespace studio::arduino {

namespace {

QStringList pinRange(QChar letter, int count)
{
    QStringList pins;
    for (int i = 0; i < count; ++i)
        pins << letter + QString::number(i);
    return pins;
}

// A missing file or an empty group list ends the process through qFatal, so callers can rely on at
// least one group. Absent JSON fields simply become empty strings.
QList<UnoWiringGroup> loadWiring()
{
    QFile file(QStringLiteral(":/arduino/uno-robot-wiring.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Missing Uno robot wiring resource");
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QStringList digital = pinRange(QLatin1Char('D'), 14);
    const QStringList analog = pinRange(QLatin1Char('A'), 6);
    QStringList pwm;
    for (const QJsonValue &v : root.value(QLatin1String("pwm")).toArray())
        pwm << v.toString();

    QList<UnoWiringGroup> groups;
    for (const QJsonValue &g : root.value(QLatin1String("groups")).toArray()) {
        const QJsonObject go = g.toObject();
        UnoWiringGroup group;
        group.key = go.value(QLatin1String("key")).toString();
        group.label = go.value(QLatin1String("label")).toString();
        for (const QJsonValue &s : go.value(QLatin1String("signals")).toArray()) {
            const QJsonObject so = s.toObject();
            UnoWiringSignal signal;
            signal.mode = so.value(QLatin1String("mode")).toString();
            signal.id = so.value(QLatin1String("id")).toString();
            signal.label = so.value(QLatin1String("label")).toString();
            signal.defaultPin = so.value(QLatin1String("pin")).toString();
            signal.constant = so.value(QLatin1String("constant")).toString();
            signal.waterConstant = so.value(QLatin1String("waterConstant")).toString();
            // The mode sets both the allowed pins and their order: "line" lists A0 to A5 before D0
            // to D13, "pwm" takes the resource's own list, and other modes put the digital pins
            // first.
            if (signal.mode == QLatin1String("pwm"))
                signal.candidates = pwm;
            else if (signal.mode == QLatin1String("line"))
                signal.candidates = analog + digital;
            else
                signal.candidates = digital + analog;
            group.signalList << signal;
        }
        groups << group;
    }
    // Malformed JSON also ends here, because it parses to an empty object without groups.
    if (groups.isEmpty())
        qFatal("Invalid Uno robot wiring resource");
    return groups;
}

} // namespace

const QList<UnoWiringGroup> &unoRobotWiring()
{
    static const QList<UnoWiringGroup> wiring = loadWiring();
    return wiring;
}

bool resolveUnoPins(const QJsonValue &value, QJsonObject *resolved, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // An undefined value passes and becomes an empty object, so each signal takes its default.
    // JSON null is not undefined and is refused.
    if (!value.isUndefined() && !value.isObject())
        return fail(Localization::tr("Некорректная таблица пинов Uno."));
    const QJsonObject given = value.toObject();
    QSet<QString> used;
    QJsonObject result;
    // The loop follows the wiring table, not the given object, so ids unknown to the table are
    // ignored and do not reach the result.
    for (const UnoWiringGroup &group : unoRobotWiring()) {
        for (const UnoWiringSignal &signal : group.signalList) {
            const auto it = given.constFind(signal.id);
            const bool present = it != given.constEnd();
            // Only an absent key falls back to the default; a present empty string overrides it
            // and means not connected.
            const QString pin = present ? it->toString() : signal.defaultPin;
            if ((present && !it->isString()) || (!pin.isEmpty() && !signal.candidates.contains(pin)))
                return fail(Localization::tr("Проверь пин «%1» (%2).")
                                .arg(Localization::translate(signal.label), Localization::translate(group.label)));
            // Defaults count as well: if one signal is moved to D5 and a later one without an
            // entry defaults to D5, the later one fails. Empty pins are not recorded, so several
            // signals may stay unconnected.
            if (!pin.isEmpty() && used.contains(pin))
                return fail(Localization::tr("Пин %1 уже занят.").arg(pin));
            if (!pin.isEmpty())
                used.insert(pin);
            result.insert(signal.id, pin);
        }
    }
    if (resolved)
        *resolved = result;
    return true;
}

QString unoPinsHeader(const QJsonValue &pins, bool water)
{
    QJsonObject resolved;
    if (!resolveUnoPins(pins, &resolved))
        return {};
    QString text = QStringLiteral("#pragma once\n#include <Arduino.h>\n\nnamespace KelvarisPins {\n");
    for (const UnoWiringGroup &group : unoRobotWiring()) {
        for (const UnoWiringSignal &signal : group.signalList) {
            const QString pin = resolved.value(signal.id).toString();
            QString number;
            // "D13" becomes 13, "A0" stays A0 because Arduino.h defines that name, and an
            // unconnected signal becomes -1.
            if (pin.isEmpty())
                number = QStringLiteral("-1");
            else if (pin.startsWith(QLatin1Char('D')))
                number = pin.mid(1);
            else
                number = pin;
            text += QStringLiteral("constexpr int %1 = %2;\n").arg(signal.constant, number);
            // This constant refers to the previous one by name, so its line has to come second.
            if (water && !signal.waterConstant.isEmpty())
                text += QStringLiteral("constexpr int %1 = %2;\n").arg(signal.waterConstant, signal.constant);
        }
    }
    text += QStringLiteral("}\n");
    return text;
}

QString unoSketchTemplate()
{
    return QStringLiteral("#include \"KelvarisPins.h\"\nusing namespace KelvarisPins;\n\n"
                          "void setup() {\n}\n\nvoid loop() {\n}\n");
}

} // namespace studio::arduino
