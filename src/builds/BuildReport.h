#pragma once

// A short, localized report of a failed build or run for pupils, shown in
// a warning box with a button that jumps to the first compiler error.

#include <QJsonObject>
#include <QString>

#include <functional>

class QWidget;

namespace studio {

class Prompts;

using JumpToLine = std::function<void(int line, const QString &firstMessageLine)>;

// Shows the box through the prompts and returns its text.
QString buildReportMessage(QWidget *parent, const QJsonObject &report, const JumpToLine &jump, QString programText,
                           Prompts &prompts);

} // namespace studio
