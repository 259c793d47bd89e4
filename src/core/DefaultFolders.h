#pragma once

#include <QString>

namespace studio {

// The executable's folder; the current folder before the application exists.
QString applicationFolder();

// Documents/Kelvaris (not created).
QString defaultDocumentsFolder();
// <local app data>/drafts, absolute (not created).
QString draftsFolder();
// drafts/draft-…/Untitled/Untitled.kelvaris
bool isDraftProject(const QString &projectFilePath);

QString newFilesFolder();
void setNewFilesFolder(const QString &folder);
QString newFilePath(const QString &fileName);
void rememberProgramsFolder(const QString &filePath);

QString newProjectPath(const QString &fileName);
// newProjectPath of base + suffix, with " 2", " 3", … after base while a
// file or folder of that name (or the file with the suffix) is there.
QString freeNewProjectPath(const QString &base, const QString &suffix);
void rememberProjectParent(const QString &projectFilePath);

// Documents/Kelvaris/Полигоны
QString fieldsFolder();
bool ensureFieldsFolder(QString *errorText = nullptr);
bool isInFieldsFolder(const QString &filePath);

// A name that is a safe file name on every platform the studio supports.
QString sanitizeFileName(const QString &name);

} // namespace studio
