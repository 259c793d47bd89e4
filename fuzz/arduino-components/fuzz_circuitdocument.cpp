// The circuit file reader: the bytes of a file as load reads them; a
// document it accepts survives toJson -> fromJson unchanged.
#include "arduino/components/CircuitDocument.h"

#include <QByteArray>

#include <cstdlib>

using namespace studio::arduino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CircuitDocument doc;
    QString error;
    if (!CircuitDocument::fromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &doc, &error))
        return 0;
    CircuitDocument again;
    if (!CircuitDocument::fromJson(doc.toJson(), &again, &error) || !(again == doc))
        std::abort();
    return 0;
}
