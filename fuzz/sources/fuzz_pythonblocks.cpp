// The Python masking scan, the import analysis and the Python port block
// reader and writer take any program text without running past its end.
#include "sources/PythonImports.h"
#include "sources/PythonPortBlock.h"
#include "sources/PythonSource.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const studio::PythonScan scan = studio::scanPythonSource(text);
    // The later calls take the mask in place of the source or beside it, so its offsets must fit
    // both.
    if (scan.masked.size() != text.size())
        std::abort();
    for (const studio::PortBlockMarker &marker : scan.markers)
        if (marker.lineStart < 0 || marker.end > text.size() || marker.lineStart > marker.end)
            std::abort();
    const studio::PythonImportSection section = studio::pythonImportSection(text, scan.masked);
    // The import section must end at or before the start of the code, and the code may start at
    // text.size() when nothing follows.
    if (section.importsEnd > section.codeStart || section.codeStart > text.size())
        std::abort();
    (void)studio::pythonImportedNames(scan.masked);
    (void)studio::findPythonDeclaration(studio::blankPythonImports(scan.masked), {QStringLiteral("left")});
    const QJsonObject spike{{"controller", "SPIKE"}, {"motorNames", QJsonObject{{"A", "left"}}}};
    const QJsonObject t2{{"controller", "T2"}, {"platform", "quelta"}, {"sensorNames", QJsonObject{{"1", "eye"}}}};
    // The same source is tried against two controllers, one with a named motor and the other with
    // a named sensor and a platform.
    for (const QJsonObject &robot : {spike, t2}) {
        (void)studio::parsePythonPortBlock(text, robot);
        // The parity of the size picks the flag, so no input byte is spent on it and the whole
        // input stays source text: 10 bytes pass true, 11 pass false.
        const studio::PortEdit edit = studio::writePythonPortBlock(text, robot, size % 2 == 0);
        if (!edit.error.isEmpty() && edit.text != text)
            std::abort();
    }
    (void)studio::ensureSpikeImports(text, spike, QStringLiteral("motor.run(port.A, 50)"), {});
    return 0;
}
