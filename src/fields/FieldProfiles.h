#pragma once
// Personal fields: files the user saved directly in the fields folder.

#include <QJsonObject>
#include <QList>
#include <QString>

namespace studio {

struct FieldProfileEntry
{
    QString title;
    QString path;
};

QList<FieldProfileEntry> listFieldProfiles();
bool removeFieldProfileFile(const QString &path, QString *error = nullptr);
bool saveFieldProfile(QJsonObject scene, const QString &currentPath, const QString &title, QString *savedPath = nullptr,
                      QJsonObject *savedScene = nullptr, QString *error = nullptr);

} // namespace studio
