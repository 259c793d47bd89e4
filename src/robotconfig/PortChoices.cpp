/*
 * Works in two passes over the same list: the first settles which box holds each exclusive value,
 * the second enables or disables the items to match. The second pass needs the finished set, since
 * a later box can still claim a value.
 */
#include "robotconfig/PortChoices.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace studio {

void updateExclusivePortChoices(const QList<QComboBox *> &combos, const QSet<QString> &exclusive, const QString &noPort)
{
    QSet<QString> taken;
    for (QComboBox *combo : combos) {
        if (!combo)
            continue;
        const QString value = combo->currentData().toString();
        // List order decides: with left, left, right, the second box falls back and the third
        // keeps right.
        if (!combo->isEnabled() || (exclusive.contains(value) && taken.contains(value))) {
            const int index = combo->findData(noPort, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(index);
        } else if (exclusive.contains(value)) {
            taken.insert(value);
        }
    }
    for (QComboBox *combo : combos) {
        // Single items can be disabled through a standard item model; boxes with another model are
        // skipped.
        auto *model = combo ? qobject_cast<QStandardItemModel *>(combo->model()) : nullptr;
        if (!model)
            continue;
        const QString own = combo->currentData().toString();
        for (const QString &value : exclusive) {
            const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // A box's own value stays enabled.
            if (QStandardItem *item = index >= 0 ? model->item(index) : nullptr)
                item->setEnabled(!taken.contains(value) || value == own);
        }
    }
}

} // namespace studio
