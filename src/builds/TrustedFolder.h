#pragma once

#include <QString>

namespace studio {

// The folder exists, belongs to the current user and is not writable by
// the group or others: safe to take programs or runtime sources from.
bool isTrustedFolder(const QString &path);

} // namespace studio
