#pragma once

#include <QColor>
#include <QIcon>
#include <QJsonObject>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace studio::CommandBrowser {

// Item data of the command tree, all in column 0 (column 1 is the star column).
enum CommandTreeRole : int {
    CommandIdRole = Qt::UserRole,
    CategoryColorRole = Qt::UserRole + 1,
    CommandEntryRole = Qt::UserRole + 2,
    FavoritesSectionRole = Qt::UserRole + 40,
    FavoriteCopyRole = Qt::UserRole + 41,
    CategoryPathRole = Qt::UserRole + 43,
};

// "commands/coloured", true when absent; read afresh on every call.
bool colouredCommands();

// The category path ("A / B") of a catalogue entry for a controller.
QString commandCategory(const QJsonObject &entry, const QString &controller);
QString canonicalCategoryName(const QString &component);
// The group that decides a category's colour and icon.
QString categoryGroup(const QString &category);
// The item of the path's last component, made with its ancestors as needed.
QTreeWidgetItem *categoryItem(QTreeWidget *tree, const QString &path);
// Colour and icon of an item; an invalid colour means the category's own.
void decorateCategoryItem(QTreeWidgetItem *item, const QString &category, const QColor &color);
QIcon tintedIcon(const QIcon &icon);

// Whether a command is in the built-in basic list of a platform
// ("EV3", "NXT", "SPIKE", "QUELTA", "Arduino").
bool isEssentialCommand(const QString &platform, const QString &name);

} // namespace studio::CommandBrowser
