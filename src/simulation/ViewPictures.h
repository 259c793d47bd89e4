#pragma once

// Pictures of the brick and controller views: the compiled-in resources
// first, then the installation's resources/images folder; the source tree
// only when the program runs from its build tree.

#include <QImage>
#include <QString>
#include <QStringList>

namespace studio {

QStringList viewPictureCandidates(const QString &fileName, const QStringList &resourcePaths);
QImage loadViewPicture(const QString &fileName, const QStringList &resourcePaths);

} // namespace studio
