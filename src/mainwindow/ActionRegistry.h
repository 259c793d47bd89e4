#pragma once

// studio::ActionRegistry: the window's actions by id, each with the page
// (controller) it belongs to. Controllers register their actions; the shell
// builds its menus from lists of ids. Ids are the registry's own names, not
// object names (those stay for findChild).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace studio {

class ActionRegistry
{
public:
    // The separator in an id list.
    static QString separator() { return QStringLiteral("-"); }

    // Registers the action under id for the page; returns the action. An id
    // registers once (a second registration is a programming error).
    QAction *add(const QString &id, const QString &page, QAction *action);
    // A submenu's entry, so that id lists can place it.
    QMenu *addMenu(const QString &id, const QString &page, QMenu *menu);

    // The action of id; null when none (or when it was deleted).
    QAction *action(const QString &id) const;
    QString page(const QString &id) const;
    // The ids of a page, in registration order.
    QStringList ids(const QString &page) const;
    QStringList ids() const { return order; }
    bool contains(const QString &id) const { return entries.contains(id); }

    // Appends the actions of the ids to the menu, separator() giving a
    // separator; an id that is not registered is a programming error and is
    // skipped in release builds.
    void fill(QMenu *menu, const QStringList &ids) const;

private:
    struct Entry
    {
        QPointer<QAction> action;
        QString page;
    };
    QHash<QString, Entry> entries;
    QStringList order;
};

} // namespace studio
