#pragma once
// The visual kind of a block document or of a program file name, read once
// from the document's "format" or the file's suffix.

#include "core/ProgramKind.h"
#include "projects/ProgramKinds.h"

#include <QJsonObject>
#include <QString>

namespace studio {

// Diagram for a flowchart document, Blocks for any other.
inline VisualKind documentVisualKind(const QJsonObject &document)
{
    return programKindOf(visualProgramKind(document)) == VisualKind::Diagram ? VisualKind::Diagram : VisualKind::Blocks;
}

// Blocks (".qlblocks") or Diagram (".kvdiagram"); no kind for any other file.
inline ProgramKind pathVisualKind(const QString &path)
{
    return programKindOf(visualProgramKindForPath(path));
}

} // namespace studio
