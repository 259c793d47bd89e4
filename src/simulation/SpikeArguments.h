#pragma once

// Argument readers of the SPIKE vocabulary: a failing check sets the error
// (a later one replaces an earlier) and yields the minimum; the command
// tests the error after reading and changes nothing when it is set.

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace studio {

struct SpikeArguments
{
    const QJsonArray &args;
    QString &error;

    QJsonValue at(int i) const { return i >= 0 && i < args.size() ? args.at(i) : QJsonValue(QJsonValue::Null); }
    bool present(int i) const
    {
        const QJsonValue v = at(i);
        return !v.isNull() && !v.isUndefined();
    }
    double number(int i, double min, double max, std::optional<double> fallback = std::nullopt);
    int integer(int i, double min, double max, std::optional<double> fallback = std::nullopt);
    QString stopAction(int i);
    QString text(int i) const { return at(i).toString(); }
};

} // namespace studio
