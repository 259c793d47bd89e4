// Random I2C requests against a solved circuit with two bus devices: the
// reply is always exactly {"ack": bool, "data": whole number 0..255}.
#include "arduino/circuit/CircuitSolver.h"

#include <QJsonArray>

#include <cmath>
#include <cstdlib>

using namespace studio::arduino;

namespace {

// Uses up two bytes per value, first the kind and then the payload. With no bytes left it gives a
// null value, and with only the kind left the payload is 0, so p never passes end.
QJsonValue randomValue(const uint8_t *&p, const uint8_t *end)
{
    if (p >= end)
        return QJsonValue();
    const uint8_t kind = *p++;
    const uint8_t b = p < end ? *p++ : 0;
    switch (kind % 8) {
    case 0: return QJsonValue();
    case 1: return b;
    case 2: return b / 2 - 64;
    // Finite but huge: b = 0 gives -1.28e302, far outside any integer type, while b = 128 gives 0.
    case 3: return (b - 128) * 1e300;
    case 4: return b + 0.5;
    case 5: return QString::number(b);
    case 6: return bool(b & 1);
    default: return QJsonArray{b};
    }
}

CircuitComponent component(const char *id, const char *type)
{
    CircuitComponent c;
    c.id = QString::fromLatin1(id);
    c.type = QString::fromLatin1(type);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built on the first call and reused by later ones; the solver below is new for each input.
    static CircuitDocument doc = [] {
        CircuitDocument d;
        d.physicalContacts = false;
        d.components.append(component("uno", "arduino-uno"));
        for (const char *id : {"dev1", "dev2"}) {
            CircuitComponent dev = component(id, "resistor");
            dev.parameters.insert("_i2cSda", "a");
            dev.parameters.insert("_i2cScl", "b");
            d.components.append(dev);
            for (const auto &[from, to] : {std::pair{"A4", "a"}, std::pair{"A5", "b"}}) {
                CircuitWire w;
                w.id = QStringLiteral("%1-%2").arg(id, from);
                w.from = {"uno", from};
                w.to = {QString::fromLatin1(id), to};
                d.wires.append(w);
            }
        }
        return d;
    }();
    CircuitSolver solver;
    int answers = 0;
    // The count runs across both devices and all requests of one input. Answer 3 carries 111 and
    // answer 6 carries 222, but answer 9 carries 333, so device data above 255 is covered too. The
    // other answers leave out "data" altogether.
    solver.setI2cDeviceHandlers({[&](const CircuitModelContext &, const QJsonObject &) {
                                     ++answers;
                                     return answers % 3 == 0 ? QJsonObject{{"ack", true}, {"data", answers * 37}}
                                                             : QJsonObject{{"ack", answers % 2 == 0}};
                                 },
                                 {}});
    // The low bit of the first byte decides whether the transfers follow a solve or meet a solver
    // that has not solved yet.
    if (size > 0 && data[0] & 1)
        solver.solve(doc, {}, 0.001, {});
    const uint8_t *p = data + (size > 0 ? 1 : 0);
    const uint8_t *end = data + size;
    while (p < end) {
        static const char *const conditions[] = {"start", "write", "read", "stop", "START", ""};
        QJsonObject request;
        request.insert("condition", QString::fromLatin1(conditions[*p++ % 6]));
        request.insert("address", randomValue(p, end));
        request.insert("data", randomValue(p, end));
        const QJsonObject reply = solver.transferI2c(doc, QStringLiteral("uno"), request);
        const QJsonValue d = reply.value("data");
        if (reply.size() != 2 || !reply.value("ack").isBool() || !d.isDouble()
            || d.toDouble() != std::floor(d.toDouble()) || d.toDouble() < 0 || d.toDouble() > 255 || solver.settling)
            std::abort();
    }
    return 0;
}
