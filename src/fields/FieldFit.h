#pragma once
// Framing a generated or catalogue field around what stands on it.

#include <QJsonObject>

namespace studio {

// A copy whose origin and size frame the items and robots, enlarged by the
// margin (a fraction of the content size) on each side; unchanged when the
// field brings its own background or cannot be measured.
QJsonObject fitFieldToContent(const QJsonObject &scene, double margin);

} // namespace studio
