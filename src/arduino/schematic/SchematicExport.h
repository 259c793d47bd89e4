// Writing a laid-out schematic as an SVG drawing or a one-page PDF, always in
// the light colours; both replace the target only when fully written.
#pragma once

#include <QString>

namespace studio::arduino {

class SchematicLayout;

bool exportSchematicSvg(const SchematicLayout &layout, const QString &path, QString *error);
bool exportSchematicPdf(const SchematicLayout &layout, const QString &path, QString *error);

} // namespace studio::arduino
