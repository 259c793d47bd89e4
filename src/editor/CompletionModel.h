#pragma once

#include "editor/Ev3CommandHelp.h"

#include <QIcon>
#include <QJsonArray>
#include <QStringList>

class QObject;
class QStandardItemModel;

namespace studio {

// The words of one dialect, sorted case-insensitively, one item each; the bare
// word is in Qt::UserRole. commands is null for EV3 C++.
QStandardItemModel *buildCompletionModel(QObject *parent, const QStringList &portNames, bool light,
                                         const QJsonArray *commands, bool nxc, bool colouredCommands, bool catalogueCpp,
                                         bool basic);

// The 20 x 20 category icon, or its silhouette in mono; cached per category and colour.
QIcon completionIcon(const Ev3CommandHelp &record, bool coloured, const QColor &mono);

} // namespace studio
