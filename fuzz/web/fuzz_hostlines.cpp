// The desktop host's output arrives in reads of any size: the framing must
// give the same objects however the bytes are split, and every object it
// gives must frame again as one line.
#include "web/DesktopHostLines.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype step = 1 + data[0] % 64;

    studio::DesktopHostLines whole;
    const QList<QJsonObject> expected = whole.take(bytes);
    studio::DesktopHostLines pieces;
    QList<QJsonObject> got;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        got += pieces.take(bytes.mid(at, step));
    if (got != expected || whole.waiting() != pieces.waiting())
        std::abort();
    for (const QJsonObject &object : got) {
        const QByteArray line = studio::DesktopHostLines::frame(object);
        if (!line.endsWith('\n') || line.count('\n') != 1)
            std::abort();
    }
    return 0;
}
