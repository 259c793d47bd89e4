// The circuit file reader: bytes -> load; a document it accepts survives
// toJson -> fromJson unchanged.
#include "arduino/components/CircuitDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace studio::arduino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.kvcircuit"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    CircuitDocument doc;
    QString error;
    if (!CircuitDocument::load(path, &doc, &error))
        return 0;
    CircuitDocument again;
    if (!CircuitDocument::fromJson(doc.toJson(), &again, &error) || !(again == doc))
        std::abort();
    return 0;
}
