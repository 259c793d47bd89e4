#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

// The starred commands of the current platform: the star column of the
// command tree, the "Избранное" section, and the list in the settings.
class CommandFavorites : public QObject
{
    Q_OBJECT

public:
    CommandFavorites(QTreeWidget *tree, QObject *parent = nullptr);

    void setPlatform(const QString &platform);
    QString platform() const { return m_platform; }
    bool contains(const QString &id) const { return favoriteIds.contains(id); }
    void toggle(const QString &id);
    QStringList favorites() const { return favoriteIds; }

public slots:
    void refresh();

signals:
    void favoritesChanged(const QStringList &ids);

private:
    QString settingsKey() const;
    void reload();
    bool canBeFavorite(const QString &id) const;
    void setFavorite(const QString &id, bool on);
    void scheduleRefresh();
    void decorateStar(QTreeWidgetItem *item) const;
    void setupStarColumn();

    QPointer<QTreeWidget> tree;
    QStringList favoriteIds;
    QString m_platform = QStringLiteral("EV3");
    bool refreshQueued = false;
};

} // namespace studio
