// The command server's line decoding: any bytes split into lines, parsed
// into a name and decoded arguments, and a reply encoded; the decoder must
// agree with a byte-wise reference and encoded replies stay in the safe set.

#include "simulation/LineProtocol.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

using namespace studio::lineprotocol;

namespace {

int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray referenceDecode(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += char(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (percentDecode(input) != referenceDecode(input))
        std::abort();
    for (const QByteArray &line : input.split('\n')) {
        const CommandLine command = parseCommand(line);
        QByteArray reply;
        appendReply(reply, command.arguments.isEmpty() ? QVariant(command.name) : QVariant(command.arguments),
                    command.name);
        if (!reply.endsWith('\n') || reply.count('\n') != 1 || reply.count('\t') != 1)
            std::abort();
        for (char c : reply.left(reply.size() - 1)) {
            const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                              || c == '.' || c == '_' || c == '~' || c == '%' || c == '\t';
            if (!safe)
                std::abort();
        }
        // Decoding an encoded text gives its UTF-8 back.
        if (percentDecode(percentEncode(command.name)) != command.name.toUtf8())
            std::abort();
    }
    return 0;
}
