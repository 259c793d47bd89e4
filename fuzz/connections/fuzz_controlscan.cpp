// The control scan on arbitrary call arguments: a refusal or a record within
// the bounds; every step of an accepted scan ends, and a scan that runs
// through reports exactly one finite number per output.

#include "connections/ControlScan.h"

#include <QJsonDocument>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isArray())
        return 0;
    studio::ControlScan scan;
    if (!studio::parseControlScan(scan, document.array())) {
        if (scan.isActive())
            fail("a refused scan left a record");
        return 0;
    }
    if (scan.stepsLeft < 1 || scan.stepsLeft > studio::ControlScan::MaxSteps || scan.period < 0.001
        || scan.period > 0.004 || scan.instructions.isEmpty()
        || scan.instructions.size() > studio::ControlScan::MaxInstructions
        || scan.outputs.size() > studio::ControlScan::MaxOutputs)
        fail("an accepted scan is out of bounds");
    // Light readings and motor calls by port: port 5 fails, port 6 reads a
    // text, the others read their number.
    const studio::ControlScanCall call = [](const QString &op, const QJsonArray &args, QString *error) -> QJsonValue {
        const int port = args.at(0).toInt();
        if (port == 5)
            *error = QStringLiteral("port 5");
        if (op == QLatin1String("read"))
            return port == 6 ? QJsonValue(QStringLiteral("x")) : QJsonValue(port * 1.5);
        return 0;
    };
    const int steps = scan.stepsLeft;
    for (int step = 0; step < steps; ++step) {
        QString error;
        if (!studio::evaluateControlScanStep(scan, call, &error))
            return 0;
    }
    if (scan.stepsLeft != 0 || scan.results.size() != scan.outputs.size())
        fail("a finished scan does not report one value per output");
    for (const QJsonValue &value : std::as_const(scan.results))
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            fail("a reported value is not a finite number");
    return 0;
}
