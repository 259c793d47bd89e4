#pragma once

// The reference window of the studio's keyboard shortcuts, with a search
// that filters by key, action or section.

#include <QList>
#include <QPair>
#include <QString>
#include <QTableWidgetItem>

class QLabel;
class QTableWidget;
class QWidget;

namespace studio::KeyboardShortcuts {

// A section heading row that follows the palette's alternate base colour.
class Heading : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    QVariant data(int role) const override;
};

// The fixed table, in Russian: (keys, action); empty keys mark a heading.
const QList<QPair<const char *, const char *>> &entries();

void showDialog(QWidget *parent);
void applyFilter(QTableWidget *table, QLabel *emptyLabel, const QString &text);
QString searchKey(const QString &text);
// The dialog size for a parent of the given size.
QSize dialogSize(const QSize &parent);

} // namespace studio::KeyboardShortcuts
