// The reply of the Python lowering script: any bytes give an error, C++ text
// or an image that passes the walker.
#include "ev3vm/EV3Python.h"
#include "ev3vm/EV3VmImageWalker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    const EV3Python::BuildResult r = EV3Python::buildFromReply(reply, true, 0, QJsonObject());
    if (!r.image.isEmpty()) {
        EV3VmWalker::Image image;
        if (!EV3VmWalker::walk(r.image, image))
            std::abort();
    } else if (r.error.isEmpty() && r.cpp.isEmpty()) {
        std::abort();
    }
    return 0;
}
