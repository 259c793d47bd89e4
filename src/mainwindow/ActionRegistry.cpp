/*
 * Pairs a hash, which finds an entry by id, with a list that keeps the registration order the hash
 * loses. Both change only in add(), which submenus also pass through, so menus can place either
 * kind by id.
 */
#include "mainwindow/ActionRegistry.h"

#include <QAction>
#include <QMenu>

namespace studio {

QAction *ActionRegistry::add(const QString &id, const QString &page, QAction *action)
{
    Q_ASSERT_X(action, "ActionRegistry::add", qPrintable(id));
    Q_ASSERT_X(!entries.contains(id), "ActionRegistry::add", qPrintable(id));
    // Without assertions a repeated id replaces the entry but keeps its first place, so ids()
    // lists it once.
    if (!entries.contains(id))
        order.append(id);
    entries.insert(id, {action, page});
    return action;
}

QMenu *ActionRegistry::addMenu(const QString &id, const QString &page, QMenu *menu)
{
    add(id, page, menu->menuAction());
    return menu;
}

QAction *ActionRegistry::action(const QString &id) const
{
    const auto found = entries.constFind(id);
    // A deleted action reads as null here while its id stays registered, so contains() may still
    // be true.
    return found == entries.constEnd() ? nullptr : found->action.data();
}

QString ActionRegistry::page(const QString &id) const
{
    return entries.value(id).page;
}

QStringList ActionRegistry::ids(const QString &page) const
{
    QStringList list;
    for (const QString &id : order) {
        if (entries.value(id).page == page)
            list.append(id);
    }
    return list;
}

void ActionRegistry::fill(QMenu *menu, const QStringList &ids) const
{
    for (const QString &id : ids) {
        if (id == separator()) {
            menu->addSeparator();
            continue;
        }
        QAction *entry = action(id);
        Q_ASSERT_X(entry, "ActionRegistry::fill", qPrintable(id));
        if (entry)
            menu->addAction(entry);
    }
}

} // namespace studio
