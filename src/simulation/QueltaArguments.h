#pragma once

// Argument readers of the Quelta vocabulary. They never abort: each failing
// check replaces the error (the last one is reported) and yields the
// minimum; the command tests the error after reading all it needs.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace studio {

struct RobotRuntime;

struct QueltaArguments
{
    const QJsonArray &args;
    QString &error;

    QJsonValue at(int i) const { return i >= 0 && i < args.size() ? args.at(i) : QJsonValue(QJsonValue::Null); }
    QString text(int i) const { return at(i).toString(); }
    double number(int i, double min, double max);
    int integer(int i, double min, double max);
    int port(int i, int count);
};

// programState[key][portKey] = value, the inner object made when missing.
void setProgramStateEntry(RobotRuntime &runtime, const QString &key, const QString &portKey, const QJsonValue &value);
// A JSON value as a variant turns into a bool.
bool variantTruth(const QJsonValue &value);
// Half of the light scale of a mounting height (modules, clamped to 1..5).
int queltaLightScale(int heightModules);

} // namespace studio
