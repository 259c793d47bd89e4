#pragma once
// The port names of a program (`portNames`: "motorNames", "sensorNames",
// "pins"), the ports a controller offers, and the result of every port-block
// writer.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

namespace studio {

struct PortEdit
{
    QString text;
    QString error;
    bool changed = false;
};

struct PortRow
{
    QString section; // "motorNames", "sensorNames" or "pins"
    QString key;
    QString label;
};

// Motor rows first, then sensors (or digital pins, then analog pins).
QList<PortRow> portRows(const QString &controller, const QJsonObject &robot, const QString &board);

QJsonObject configPortNames(const QJsonObject &robot);
// A names view of the robot for checks and writers; never stored as the robot.
QJsonObject portNamesToConfig(const QJsonObject &robot, const QJsonObject &names);
// Every trimmed, non-empty, comma-separated name; duplicates stay.
QStringList portNameList(const QJsonObject &names);

// Replaces only the changed middle of the editor's text, as one undo step.
void replaceChangedText(QPlainTextEdit *editor, const QString &oldText, const QString &newText);

} // namespace studio
