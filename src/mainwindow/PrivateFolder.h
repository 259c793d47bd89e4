#pragma once

// A per-user private folder for files the studio writes without a project
// (the EV3 upload's deploy folder): made with mode 0700, and refused when it
// or a folder above it is a symbolic link that the user does not own, or
// when it exists but belongs to someone else.

#include <QString>

namespace studio {

bool preparePrivateFolder(const QString &folder, QString *error);

// AppLocalData + "/ev3-upload", prepared as above.
bool privateUploadFolder(QString *path, QString *error);

} // namespace studio
