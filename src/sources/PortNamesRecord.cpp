/*
 * Converts port names between the robot record, the names object with its sections, table rows and
 * a flat list, and puts a finished edit into a text widget. Sections are keyed by port: letters
 * for motors, numbers for sensors, and pin names such as "13" or "A0". configPortNames reads the
 * robot, and portNamesToConfig goes the other way on a copy.
 */
#include "sources/PortNamesRecord.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTextCursor>

using namespace Qt::Literals::StringLiterals;

namespace studio {

QList<PortRow> portRows(const QString &controller, const QJsonObject &robot, const QString &board)
{
    QList<PortRow> rows;
    // A board wins over the controller. "mega" gives 54 + 16 = 70 rows, a key starting with "nano"
    // 14 + 8 = 22, and any other board 14 + 6 = 20.
    if (!board.isEmpty()) {
        const int digital = board == u"mega" ? 54 : 14;
        const int analog = board == u"mega" ? 16 : board.startsWith(u"nano"_s) ? 8 : 6;
        for (int i = 0; i < digital; ++i)
            rows.append({u"pins"_s, QString::number(i), u"D"_s + QString::number(i)});
        for (int j = 0; j < analog; ++j)
            rows.append({u"pins"_s, u"A"_s + QString::number(j), u"A"_s + QString::number(j)});
        return rows;
    }
    if (isQlController(controllerOf(controller))) {
        const int motors = qlMotorPortCount(robot);
        const int sensors = qlSensorPortCount(robot);
        // Key and label differ here: the first motor is stored under "A" but shown as "M1".
        for (int k = 0; k < motors; ++k)
            rows.append({u"motorNames"_s, QString(QChar(u'A' + k)), u"M"_s + QString::number(k + 1)});
        for (int n = 1; n <= sensors; ++n)
            rows.append({u"sensorNames"_s, QString::number(n), u"P"_s + QString::number(n)});
        return rows;
    }
    // One row per port, stored as a sensor name even when a motor is plugged in: port C has key
    // "3". configPortNames moves motor names to the same keys.
    if (controllerOf(controller) == Controller::Spike) {
        for (int n = 1; n <= 6; ++n)
            rows.append({u"sensorNames"_s, QString::number(n), QString(QChar(u'A' + n - 1))});
        return rows;
    }
    const int motors = controllerOf(controller) == Controller::Nxt ? 3 : 4;
    for (int k = 0; k < motors; ++k)
        rows.append({u"motorNames"_s, QString(QChar(u'A' + k)), Localization::tr("Мотор %1").arg(QChar(u'A' + k))});
    for (int n = 1; n <= 4; ++n)
        rows.append({u"sensorNames"_s, QString::number(n), u"S"_s + QString::number(n)});
    return rows;
}

QJsonObject configPortNames(const QJsonObject &robot)
{
    QJsonObject sensors = robot.value(u"sensorNames"_s).toObject();
    // Names from the sensors array fill gaps and never override sensorNames; of two entries for
    // one port the first wins. A missing or non-numeric port lands under key "0".
    for (const QJsonValue &value : robot.value(u"sensors"_s).toArray()) {
        const QJsonObject sensor = value.toObject();
        const QJsonValue port = sensor.value(u"port"_s);
        const QString key = QString::number(port.isDouble() ? port.toInteger() : 0);
        if (!sensors.contains(key) && sensor.contains(u"name"_s))
            sensors.insert(key, sensor.value(u"name"_s));
    }
    const QJsonObject motors = robot.value(u"motorNames"_s).toObject();
    // Ports are shared here, so a motor named under "C" fills sensor key "3" unless that key
    // already has a non-empty name. motorNames itself is returned unchanged.
    if (robotController(robot) == Controller::Spike) {
        for (int n = 1; n <= 6; ++n) {
            const QString key = QString::number(n);
            const QString motor = motors.value(QString(QChar(u'A' + n - 1))).toString();
            if (sensors.value(key).toString().isEmpty() && !motor.isEmpty())
                sensors.insert(key, motor);
        }
    }
    return QJsonObject{{u"motorNames"_s, robot.value(u"motorNames"_s).toObject()}, {u"sensorNames"_s, sensors}};
}

QJsonObject portNamesToConfig(const QJsonObject &robot, const QJsonObject &names)
{
    QJsonObject view = robot;
    const QJsonObject sensorNames = names.value(u"sensorNames"_s).toObject();
    view.insert(u"motorNames"_s, names.value(u"motorNames"_s).toObject());
    view.insert(u"sensorNames"_s, sensorNames);
    // The array is rebuilt from the names alone, so other fields of the old sensor entries are not
    // carried into the view.
    QJsonArray sensors;
    for (auto it = sensorNames.begin(); it != sensorNames.end(); ++it) {
        bool ok = false;
        const int port = it.key().toInt(&ok);
        sensors.append(QJsonObject{{u"port"_s, ok ? port : 0}, {u"name"_s, it.value()}});
    }
    view.insert(u"sensors"_s, sensors);
    return view;
}

QStringList portNameList(const QJsonObject &names)
{
    QStringList list;
    for (auto section = names.begin(); section != names.end(); ++section) {
        if (!section.value().isObject())
            continue;
        const QJsonObject ports = section.value().toObject();
        for (auto it = ports.begin(); it != ports.end(); ++it) {
            // One port may hold several names: "left, right" adds two entries.
            for (const QString &part : it.value().toString().split(u',', Qt::SkipEmptyParts)) {
                const QString name = part.trimmed();
                if (!name.isEmpty())
                    list.append(name);
            }
        }
    }
    return list;
}

void replaceChangedText(QPlainTextEdit *editor, const QString &oldText, const QString &newText)
{
    if (!editor)
        return;
    const int oldSize = int(oldText.size());
    const int newSize = int(newText.size());
    int p = 0;
    while (p < oldSize && p < newSize && oldText.at(p) == newText.at(p))
        ++p;
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix takes 2 characters,
    // which leaves no old text for the suffix, so one "a" is inserted at position 2.
    int s = 0;
    while (s < oldSize - p && s < newSize - p && oldText.at(oldSize - 1 - s) == newText.at(newSize - 1 - s))
        ++s;
    // A cursor of its own edits the document, so the user's selection is not used. oldText must
    // equal the document's text, or these positions are wrong.
    QTextCursor cursor(editor->document());
    cursor.setPosition(p);
    cursor.setPosition(oldSize - s, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.insertText(newText.mid(p, newSize - p - s));
    cursor.endEditBlock();
}

} // namespace studio
