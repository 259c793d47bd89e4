// Parse, compile in every mode and walk: every image that comes out passes
// the walker; a failure is an empty image with a message.
#include "ev3vm/EV3VmCompiler.h"
#include "ev3vm/EV3VmImageWalker.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(const EV3VmCompiler::Result &r)
{
    // An empty image is how a failure shows itself, so there is nothing to walk and only the
    // message is required.
    if (r.image.isEmpty()) {
        if (r.error.isEmpty())
            std::abort();
        return;
    }
    EV3VmWalker::Image image;
    QString error;
    if (!EV3VmWalker::walk(r.image, image, &error)) {
        std::fprintf(stderr, "walker: %s\n", qPrintable(error));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // At least one byte is needed because data[0] is read as a mode byte and the text starts at
    // data + 1; with size 0, size - 1 would wrap around.
    if (size > (1u << 16) || size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    static const QJsonObject configuration{
        {QStringLiteral("sensors"),
         QJsonArray{QJsonObject{{QStringLiteral("port"), 1}, {QStringLiteral("type"), QStringLiteral("color")}},
                    QJsonObject{{QStringLiteral("port"), 2}, {QStringLiteral("type"), QStringLiteral("touch")}},
                    QJsonObject{{QStringLiteral("port"), 3}, {QStringLiteral("type"), QStringLiteral("ultrasonic")}},
                    QJsonObject{{QStringLiteral("port"), 4}, {QStringLiteral("type"), QStringLiteral("gyro")}}}},
        {QStringLiteral("motorReverse"), QJsonObject{{QStringLiteral("B"), true}}}};
    // This runs on text that may not parse, so a refusal here must also carry its message to get
    // through check.
    check(EV3VmCompiler::compileCpp(text, configuration));
    EV3VmSyntax::Program program;
    if (EV3VmSyntax::parseGenerated(text, program)) {
        check(EV3VmCompiler::compileProgram(program, configuration));
        // The low bit of the first byte adds the basic mode: 0x03 runs it, 0x02 skips it. The text
        // is the same either way.
        if (data[0] & 1)
            check(EV3VmCompiler::compileBasic(program, configuration));
    }
    return 0;
}
