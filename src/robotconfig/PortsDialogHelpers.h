#pragma once
// Helpers the files of the ports dialog share: its own texts, port letters and keys, stored entries.

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace studio::portsdialog {

using namespace Qt::StringLiterals;

// Texts the dialog translates in its own Qt context.
inline QString dialogTr(const char *text)
{
    return QCoreApplication::translate("studio::PortsDialog", text);
}

inline QString letterOf(int index)
{
    return QString(QChar(u'A' + index));
}

inline QString keyOf(int index)
{
    return QString::number(index + 1);
}

// Text of an object's entry, or empty.
inline QString entryText(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

inline QJsonObject sensorEntry(const QJsonArray &sensors, int port)
{
    for (const QJsonValue &value : sensors) {
        const QJsonObject sensor = value.toObject();
        if (sensor.value(u"port"_s) == QJsonValue(port))
            return sensor;
    }
    return {};
}

} // namespace studio::portsdialog
