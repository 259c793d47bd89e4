#include "AvrProtocol.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace studio::arduino {

bool parseAvrRequestLine(const QByteArray &line, QJsonObject *request, QString *error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("Некорректный JSON-запрос AVR.");
        return false;
    }
    *request = doc.object();
    return true;
}

bool checkAvrInputs(const QJsonObject &inputs, QString *error)
{
    if (inputs.size() > kMaxInputs) {
        *error = QStringLiteral("Слишком много внешних входов AVR.");
        return false;
    }
    for (auto it = inputs.begin(); it != inputs.end(); ++it) {
        const QJsonValue v = it.value();
        const double d = v.isDouble() ? v.toDouble() : NAN;
        if (!v.isDouble() || !std::isfinite(d) || std::fabs(d) > 100000.0) {
            *error = QStringLiteral("Некорректное напряжение внешнего входа AVR.");
            return false;
        }
    }
    return true;
}

bool parseAvrStepRequest(const QJsonObject &request, AvrStepRequest *step, QString *error)
{
    const QJsonValue inputs = request.value(QLatin1String("inputs"));
    if (!inputs.isUndefined() && !inputs.isObject()) {
        *error = QStringLiteral("Некорректные внешние входы AVR.");
        return false;
    }
    const QJsonValue cyclesValue = request.value(QLatin1String("cycles"));
    double cycles = cyclesValue.isDouble() ? cyclesValue.toDouble() : 16000.0;
    if (!std::isfinite(cycles) || cycles < 1.0) {
        *error = QStringLiteral("Некорректное число тактов AVR.");
        return false;
    }
    cycles = std::min(cycles, double(kMaxStepCycles));
    step->cycles = uint32_t(std::trunc(cycles));
    step->reactive = request.value(QLatin1String("reactive")).toBool(false);
    step->ioLog = request.value(QLatin1String("ioLog")).toBool(false);
    const QJsonValue quantumValue = request.value(QLatin1String("ioQuantumCycles"));
    const double quantum = quantumValue.isDouble() ? quantumValue.toDouble() : 0.0;
    if (!std::isfinite(quantum) || quantum < 0.0 || quantum > double(kMaxStepCycles) || quantum != std::trunc(quantum)) {
        *error = QStringLiteral("Некорректный интервал опроса входов AVR.");
        return false;
    }
    step->ioQuantumCycles = uint32_t(quantum);
    step->allowPartial = request.value(QLatin1String("allowPartial")).toBool(false);
    step->inputs = inputs.toObject();
    return true;
}

QByteArray decodeAvrSerialData(const QJsonObject &request)
{
    const QJsonValue data = request.value(QLatin1String("data"));
    if (!data.isString())
        return {};
    return QByteArray::fromBase64(data.toString().toLatin1());
}

bool parseAvrI2cReply(const QJsonObject &reply, AvrI2cReply *out, QString *error)
{
    const QJsonValue ack = reply.value(QLatin1String("ack"));
    const QJsonValue handled = reply.value(QLatin1String("handled"));
    if (!ack.isBool() || (!handled.isUndefined() && !handled.isBool())) {
        *error = QStringLiteral("Некорректный ответ модели I2C.");
        return false;
    }
    out->ack = ack.toBool();
    out->handled = handled.isUndefined() ? true : handled.toBool();
    const QJsonValue data = reply.value(QLatin1String("data"));
    double d = 255.0;
    if (!data.isUndefined()) {
        d = data.isDouble() ? data.toDouble() : NAN;
        if (!data.isDouble() || !std::isfinite(d) || d < 0.0 || d > 255.0 || d != std::trunc(d)) {
            *error = QStringLiteral("Некорректный байт ответа I2C.");
            return false;
        }
    }
    out->data = uint8_t(d);
    return true;
}

bool avrReplyIdMatches(const QJsonObject &reply, uint64_t id)
{
    const QJsonValue v = reply.value(QLatin1String("requestId"));
    if (v.isUndefined())
        return true;
    return v.isDouble() && v.toDouble() == double(id);
}

} // namespace studio::arduino
