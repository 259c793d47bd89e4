/*
 * Keeps a list of favourite commands per controller in the settings and shows it in a command
 * tree, as a star column and a section of copied items at the top. A star click reloads the stored
 * list, changes it, saves it, emits the change and queues a redraw. Redrawing reloads again and
 * rebuilds the section from the source items. Copies carry the same id as their source and are
 * told apart by a role, so tree walks can skip them.
 */
#include "editor/CommandFavorites.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "editor/CommandCategories.h"
#include "editor/CommandTree.h"
#include "editor/Ev3CommandHelp.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonObject>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace studio {

using namespace CommandBrowser;

namespace {

// Keeps the first of any duplicates and the stored order. EV3 ids must be in the help table;
// others need "ql:" and something after it, so "ql:" is dropped and "ql:a" stays.
QStringList normalizedFavoriteIds(const QStringList &ids, bool ev3)
{
    QStringList result;
    for (const QString &id : ids) {
        if (result.contains(id))
            continue;
        if (ev3 ? !findEv3CommandHelp(id).name.isEmpty() : (id.startsWith(QLatin1String("ql:")) && id.size() > 3))
            result.append(id);
    }
    return result;
}

QString idOf(const QTreeWidgetItem *item)
{
    return item->data(0, CommandIdRole).toString();
}

bool isCopy(const QTreeWidgetItem *item)
{
    return item->data(0, FavoriteCopyRole).toBool();
}

} // namespace

// Works without a tree too, as a plain store of favourites; an explicit parent is then needed for
// ownership.
CommandFavorites::CommandFavorites(QTreeWidget *commandTree, QObject *parent)
    : QObject(parent ? parent : commandTree)
    , tree(commandTree)
{
    reload();
    if (tree) {
        setupStarColumn();
        connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int column) {
            if (column == 1 && item)
                toggle(idOf(item));
        });
        refresh();
    }
}

QString CommandFavorites::settingsKey() const
{
    // EV3 uses the bare key and other controllers append their platform name, which keeps the
    // lists apart.
    return controllerOf(m_platform) == Controller::Ev3 ? QStringLiteral("commands/favorites")
                                                       : QStringLiteral("commands/favorites/") + m_platform;
}

// Switches to another platform's list, an empty name meaning EV3. The tree is not redrawn here;
// that takes a refresh().
void CommandFavorites::setPlatform(const QString &platform)
{
    const QString key = platform.isEmpty() ? QStringLiteral("EV3") : platform;
    if (key == m_platform)
        return;
    m_platform = key;
    reload();
}

void CommandFavorites::reload()
{
    QSettings settings;
    // Picks up changes that another instance has written to the same settings.
    settings.sync();
    const QStringList stored = settings.value(settingsKey()).toStringList();
    const QStringList normalized = normalizedFavoriteIds(stored, controllerOf(m_platform) == Controller::Ev3);
    // Writes back only when cleaning changed something, so an ordinary reload leaves the settings
    // alone.
    if (normalized != stored) {
        settings.setValue(settingsKey(), normalized);
        settings.sync();
    }
    if (normalized != favoriteIds) {
        favoriteIds = normalized;
        emit favoritesChanged(favoriteIds);
    }
}

bool CommandFavorites::canBeFavorite(const QString &id) const
{
    if (id.isEmpty())
        return false;
    if (controllerOf(m_platform) == Controller::Ev3)
        return isBasicEv3Command(id);
    if (!tree || !id.startsWith(QLatin1String("ql:")))
        return false;
    // The first source item with this id decides. It needs a snippet to insert, and a missing
    // "visible" value counts as visible.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (isCopy(*it) || idOf(*it) != id)
            continue;
        const QJsonObject entry = (*it)->data(0, CommandEntryRole).toJsonObject();
        if (entry.value(QLatin1String("snippet")).toString().isEmpty())
            return false;
        return entry.value(QLatin1String("visible")).toBool(true);
    }
    return false;
}

void CommandFavorites::setFavorite(const QString &id, bool on)
{
    // Adding needs an eligible command, but a stored favourite may be removed even after it has
    // stopped being eligible.
    if (!canBeFavorite(id) && !(contains(id) && !on))
        return;
    // Takes the stored list again so that the edit applies to its latest state; the wanted state
    // may already hold by then.
    reload();
    if (on == contains(id))
        return;
    if (on)
        favoriteIds.append(id);
    else
        favoriteIds.removeAll(id);
    QSettings settings;
    settings.setValue(settingsKey(), favoriteIds);
    settings.sync();
    emit favoritesChanged(favoriteIds);
    // Deferred because a star click arrives from inside the tree's own event handling, and
    // refreshing deletes the copies, possibly the clicked one.
    scheduleRefresh();
}

void CommandFavorites::toggle(const QString &id)
{
    reload();
    setFavorite(id, !contains(id));
}

void CommandFavorites::scheduleRefresh()
{
    if (refreshQueued)
        return;
    // Several changes in one turn of the event loop share a single refresh. The flag is cleared
    // before refreshing, so a change made during it can queue another.
    refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued = false;
        refresh();
    });
}

void CommandFavorites::decorateStar(QTreeWidgetItem *item) const
{
    const QString id = idOf(item);
    if (!canBeFavorite(id)) {
        item->setText(1, QString());
        return;
    }
    const bool favourite = contains(id);
    const QString tip = favourite ? Localization::tr("Убрать из избранного") : Localization::tr("Добавить в избранное");
    item->setText(1, favourite ? QStringLiteral("★") : QStringLiteral("☆"));
    item->setTextAlignment(1, Qt::AlignCenter);
    const QColor colour = colouredCommands() ? QColor(catalogLightTheme() ? "#956600" : "#e5bb55")
                                             : QGuiApplication::palette().color(QPalette::Text);
    item->setForeground(1, QBrush(colour));
    item->setToolTip(1, tip);
    // Gives assistive tools words in place of the bare star glyph.
    item->setData(1, Qt::AccessibleTextRole, tip);
}

void CommandFavorites::setupStarColumn()
{
    if (!tree)
        return;
    // Runs on every refresh, so each step can be repeated: extra columns are kept, and the star
    // column is moved only when it is not last.
    tree->setColumnCount(std::max(tree->columnCount(), 2));
    tree->setColumnHidden(1, false);
    // Text width plus 12 pixels, but at least 28: a 14-pixel star gives 28, a 20-pixel one 32.
    const int width = std::max(28, tree->fontMetrics().horizontalAdvance(QStringLiteral("★")) + 12);
    QHeaderView *header = tree->header();
    header->setMinimumSectionSize(std::min(header->minimumSectionSize(), width));
    // The star column is shown last and would otherwise be stretched; the name column takes the
    // spare width instead.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, width);
    if (header->visualIndex(1) != header->count() - 1)
        header->moveSection(header->visualIndex(1), header->count() - 1);
}

void CommandFavorites::refresh()
{
    reload();
    if (!tree)
        return;
    setupStarColumn();
    // Rebuilding moves the current item about; blocking keeps listeners from seeing these passing
    // changes.
    const QSignalBlocker blocker(tree);
    QTreeWidgetItem *current = tree->currentItem();
    // Noted now, because a current copy is deleted with the old section below. A current source
    // item survives and needs no restoring.
    const bool currentWasCopy = current && isCopy(current);
    const QString currentId = current ? idOf(current) : QString();
    QHash<QString, QTreeWidgetItem *> sources;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (isCopy(*it))
            continue;
        const QString id = idOf(*it);
        // If several source items share an id, the last one visited is the one copied.
        if (canBeFavorite(id))
            sources.insert(id, *it);
        decorateStar(*it);
    }
    bool expanded = false;
    // Goes backwards, since taking an item shifts the ones after it. Deleting the section deletes
    // its copies too, and its expanded state passes to the new one.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        if (item->data(0, FavoritesSectionRole).toBool()) {
            expanded = item->isExpanded();
            delete tree->takeTopLevelItem(i);
        }
    }
    auto *section = new QTreeWidgetItem(QStringList{Localization::tr("Избранное")});
    section->setData(0, FavoritesSectionRole, true);
    decorateCategoryItem(section, QStringLiteral("Избранное"), QColor("#e5bb55"));
    QFont bold = section->font(0);
    bold.setBold(true);
    section->setFont(0, bold);
    section->setToolTip(0, Localization::tr("Нажми звёздочку у команды, чтобы добавить её сюда. Избранное сохраняется "
                                            "отдельно для каждого контроллера."));
    // Inserted before it is filled, because hiding and expanding act through the tree an item
    // belongs to.
    tree->insertTopLevelItem(0, section);
    QTreeWidgetItem *currentCopy = nullptr;
    for (const QString &id : std::as_const(favoriteIds)) {
        QTreeWidgetItem *source = sources.value(id);
        // A favourite with no eligible item in this tree is left out of the section but stays
        // stored.
        if (!source)
            continue;
        QTreeWidgetItem *copy = source->clone();
        // The clone carries all of the source's data, id included, so it must be marked as a copy.
        copy->setData(0, FavoriteCopyRole, true);
        section->addChild(copy);
        copy->setHidden(false);
        decorateStar(copy);
        if (id == currentId)
            currentCopy = copy;
    }
    section->setExpanded(expanded);
    // Selection falls back in steps: the new copy, then the source item if the favourite was
    // removed, then nothing.
    if (currentWasCopy) {
        if (currentCopy)
            tree->setCurrentItem(currentCopy);
        else if (QTreeWidgetItem *source = sources.value(currentId))
            tree->setCurrentItem(source);
        else
            tree->setCurrentItem(nullptr);
    }
}

} // namespace studio
