// The fast-build lexer takes any text: tokens ending in one end token, or a
// message of the form "Строка N. ...".
#include "ev3vm/EV3VmSyntax.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 18) || size < 1)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QList<EV3VmSyntax::Token> tokens;
    QString error;
    if (EV3VmSyntax::tokenizeSource(text, data[0] & 1, tokens, &error)) {
        if (tokens.isEmpty() || tokens.last().kind != 0 || tokens.size() > 24001)
            std::abort();
    } else if (!error.startsWith(QStringLiteral("Строка "))) {
        std::abort();
    }
    return 0;
}
