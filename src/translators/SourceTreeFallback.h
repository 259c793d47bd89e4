#pragma once
// The source tree the studio was built from, as a fallback for installation
// data when it runs from a build folder.

#include <QString>

namespace studio {

// The path under the source tree, or empty when it may not be used: always
// in developer builds, otherwise only when the user owns the folder that holds
// the path and neither the group nor others may write to it.
QString sourceTreeFallback(const QString &relativePath);

} // namespace studio
