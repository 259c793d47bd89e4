#pragma once
// Port combo boxes of one column in which some ports may be chosen only once.

#include <QList>
#include <QSet>
#include <QString>

class QComboBox;

namespace studio {

// The first box holding an exclusive value keeps it; a later box holding the
// same value, and any disabled box, falls back to `noPort` (signals blocked);
// then no box offers an exclusive value that another box holds.
void updateExclusivePortChoices(const QList<QComboBox *> &combos, const QSet<QString> &exclusive,
                                const QString &noPort);

} // namespace studio
