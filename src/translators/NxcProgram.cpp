/*
 * Supplies the starter NXC program: one include and an empty task.
 */
#include "translators/NxcProgram.h"

namespace studio {

QString defaultNxcProgram()
{
    return QStringLiteral("#include \"KelvarisNXT.h\"\n\ntask main()\n{\n}\n");
}

} // namespace studio
