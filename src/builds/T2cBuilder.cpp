#include "builds/T2cBuilder.h"

namespace studio {

QString t2cDefaultSource()
{
    return QStringLiteral("#define _TASK_1_ 1\n#include \"quelta.h\"\n\nvoid task1(void) {\n}\n");
}

} // namespace studio
