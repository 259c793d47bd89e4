// Files of the application's local data folder that robot sketches use.
#pragma once

#include <QString>

namespace studio {

// The app data folder joined with a relative name; creates nothing.
QString appDataFilePath(const QString &name);

} // namespace studio
