// The parser in user and generated mode: a tree, or the caller's record left
// as it was with a syntax message.
#include "ev3vm/EV3VmSyntax.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 18) || size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    EV3VmSyntax::Program program;
    program.globals.append(EV3VmSyntax::Statement());
    QString error;
    const bool ok =
        (data[0] & 1) ? EV3VmSyntax::parseGenerated(text, program, &error) : EV3VmSyntax::parse(text, program, &error);
    if (!ok && (program.globals.size() != 1 || !error.startsWith(QStringLiteral("Строка "))))
        std::abort();
    return 0;
}
