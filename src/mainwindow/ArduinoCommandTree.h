#pragma once

// The pieces of the Arduino command dock that need no window: the library
// table, the sorting of the command records, the tree items and the filter.

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QTreeWidgetItem;
class QWidget;

namespace studio::ArduinoCommandTree {

// Item data beside the command browser's own roles (+1 colour, +43 path).
enum Role : int {
    IdRole = Qt::UserRole,
    RecordRole = Qt::UserRole + 2,
    SearchTextRole = Qt::UserRole + 63,
    CategoryRole = Qt::UserRole + 64,
};

// The marker of a library category item (CategoryRole).
QString librariesMarker();

// Library name -> the command names shown for it, in display order.
const QMap<QString, QStringList> &arduinoLibraryCommandTable();

// The records that the tree shows: core commands by name, and per listed
// library its include entry (under the empty name) and its listed commands.
struct SortedCommands
{
    QMap<QString, QJsonObject> core;
    QMap<QString, QMap<QString, QJsonObject>> libraries;
};
SortedCommands sortCommands(const QJsonArray &records);

QString commandDisplayName(const QJsonObject &record);
// The snippet (else the example, else the name) with its placeholders resolved.
QString commandSnippetText(const QJsonObject &record);
// The texts of the item and its ancestors, root first, joined with " / ".
QString categoryPath(const QTreeWidgetItem *item);
// A command item under parent; null for a record without an id.
QTreeWidgetItem *addCommandItem(QTreeWidgetItem *parent, const QString &category, const QJsonObject &record);
// The current page of the circuit page's "arduinoSources" tabs, when it is a
// plain-text editor.
QPlainTextEdit *currentSketchEditor(QWidget *page);
// Shows and hides the item and its children; returns whether it is visible.
bool filterCommandItem(QTreeWidgetItem *item, const QString &filter, bool basic);

} // namespace studio::ArduinoCommandTree
