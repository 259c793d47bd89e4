// The EV3 task rewrite takes any text: it fails with a message or returns a
// text, never both, and stays within its token and nesting limits.
#include "sources/Ev3TaskRewrite.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QString result = studio::rewriteEv3Tasks(text, QStringLiteral("fuzz.cpp"), &error);
    if (result.isNull() == error.isEmpty())
        std::abort();
    return 0;
}
