#pragma once
// The field catalogue: built-in fields, course fields of the installation
// and the tennis court, with their variants.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace studio {

struct FieldCatalogEntry
{
    QString id;
    QString title;
    QString group;
    QString description;
    bool taskOnly = false;
    bool shuffleVariants = false;
    QStringList variants;
};

QString fieldCatalogFolder();
QString fieldFileFilter();
// mode: "polygons", "tasks" or "competitions".
QList<FieldCatalogEntry> loadFieldCatalog(const QString &mode);
// The field document of a catalogue field (id optionally prefixed
// "course:") in a variant counted from 1, or an empty object with error set.
QJsonObject createCatalogField(const QString &id, int variant, const QString &mode, QString *error = nullptr);
void placeTennisRobots(QJsonObject &scene);

// Test hook: a folder that replaces the installation's candidates; empty resets.
void setFieldCatalogFolderForTests(const QString &folder);

} // namespace studio
