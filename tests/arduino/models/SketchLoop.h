// A stand-in for the circuit page's board run: a compiled sketch runs in the
// real AVR helper, stepped 1 ms at a time; each "io" question is answered by
// the circuit solver over the cycles it covers, with the board's outputs and
// pull-ups as inputs, and each "i2c" question by the solver's bus transfer.
// Chosen pins are traced as logic levels and written as a VCD file.
#pragma once

#include "SolveTrace.h"
#include "arduino/circuit/CircuitPins.h"
#include "arduino/circuit/CircuitSolver.h"
#include "arduino/toolchain/AvrHelperLines.h"
#include "arduino/toolchain/AvrPinTexts.h"
#include "arduino/toolchain/AvrSharedChannel.h"
#include "arduino/workspace/AvrBusTable.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sketchtest {

using namespace studio::arduino;

// One bus event as the helper asked it and the answer it got.
struct I2cEvent
{
    QString condition;
    int address = 0;
    bool read = false;
    int data = -1;
    bool masterAck = false;
    bool ack = false;
    int reply = 255;
};

// A change of a traced pin: time in helper cycles, pin index, level.
struct TraceChange
{
    quint64 cycle = 0;
    int pin = 0;
    bool high = false;
};

// Changes as a VCD file with a 100 ns timescale; `ticks` per second, the
// file ending at `end` ticks.
inline bool writeTraceVcd(const QString &path, const QStringList &names, const std::vector<TraceChange> &changes,
                          double ticks, quint64 end)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray out = "$timescale 100 ns $end\n$scope module board $end\n";
    for (int i = 0; i < names.size(); ++i)
        out += "$var wire 1 " + QByteArray(1, char('!' + i)) + ' ' + names.at(i).toLatin1() + " $end\n";
    out += "$upscope $end\n$enddefinitions $end\n";
    qint64 at = -1;
    for (const TraceChange &c : changes) {
        const qint64 t = qint64(double(c.cycle) / ticks * 1e7);
        if (t != at) {
            out += '#' + QByteArray::number(t) + '\n';
            at = t;
        }
        out += QByteArray(1, c.high ? '1' : '0') + char('!' + c.pin) + '\n';
    }
    out += '#' + QByteArray::number(qint64(double(end) / ticks * 1e7) + 10) + '\n';
    return file.write(out) == out.size();
}

// A number as QJsonDocument writes it: whole values within qint64 without a
// fraction, others in their shortest form, NaN and infinities as null.
inline void appendJsonNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        out += "null";
    else if (std::trunc(value) == value && value > -9223372036854775808.0 && value < 9223372036854775808.0)
        out += QByteArray::number(qint64(value));
    else
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// A whole number as QByteArray::number writes it.
inline void appendWhole(QByteArray &out, qint64 value)
{
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, qsizetype(end - digits));
}

// {"event":"bus-log","requests":[{"cycle":..,"cycles":..,"entry":..,"outputs":{..},"pullups":{..},"requestId":..},..]}
// in the one form the helper writes it; false for any other line. Names
// are views into the line.
struct BusLogLine : AvrLineReader
{
    struct Request
    {
        double cycle = 0.0;
        double cycles = 0.0;
        double entry = 0.0;
        double requestId = 0.0;
        AvrPinValues outputs, pullups;
    };
    // The first `count` are the line's; the rest keep their room.
    std::vector<Request> requests;
    size_t count = 0;

    bool read(std::string_view line)
    {
        begin(line);
        count = 0;
        if (!take("{\"event\":\"bus-log\",\"requests\":["))
            return false;
        while (!take("]")) {
            if (count > 0 && !take(","))
                return false;
            if (requests.size() == count)
                requests.emplace_back();
            Request &r = requests[count++];
            if (!(take("{\"cycle\":") && number(&r.cycle) && take(",\"cycles\":") && number(&r.cycles)
                  && take(",\"entry\":") && number(&r.entry) && take(",\"outputs\":") && pins(&r.outputs)
                  && take(",\"pullups\":") && pins(&r.pullups) && take(",\"requestId\":") && number(&r.requestId)
                  && take("}")))
                return false;
        }
        return take("}") && done();
    }
};

// {"event":"i2c","request":{"address":..,"condition":"..","cycle":..,"data":..,"masterAck":..,"read":..,
// "scl":"..","sda":".."},"requestId":..} in the one form the helper writes
// it, its numbers whole of up to 15 digits; false for any other line. The
// event is read into the transfer's typed request; request() is the object
// QJsonDocument reads, made when asked: the last one made, its members
// that changed since set anew.
struct I2cLine : AvrLineReader
{
    double requestId = 0.0;
    const I2cRequest &typed() const { return m_typed; }

    bool read(std::string_view line)
    {
        begin(line);
        double address = 0, cycle = 0, data = 0;
        bool masterAck = false, read = false;
        std::string_view condition, scl, sda;
        if (!(take("{\"event\":\"i2c\",\"request\":{\"address\":") && whole(&address) && take(",\"condition\":")
              && plainString(&condition) && take(",\"cycle\":") && whole(&cycle) && take(",\"data\":") && whole(&data)
              && take(",\"masterAck\":") && boolean(&masterAck) && take(",\"read\":") && boolean(&read)
              && take(",\"scl\":") && plainString(&scl) && take(",\"sda\":") && plainString(&sda)
              && take("},\"requestId\":") && whole(&requestId) && take('}') && done()))
            return false;
        m_now.address = address;
        m_now.condition.assign(condition);
        m_now.cycle = cycle;
        m_now.data = data;
        m_now.masterAck = masterAck;
        m_now.read = read;
        m_now.scl.assign(scl);
        m_now.sda.assign(sda);
        m_stale = true;
        // As i2cRequestFrom reads the object: the numbers here are whole.
        using Condition = I2cRequest::Condition;
        m_typed.condition = condition == "start"   ? Condition::Start
                            : condition == "write" ? Condition::Write
                            : condition == "read"  ? Condition::Read
                            : condition == "stop"  ? Condition::Stop
                                                   : Condition::Other;
        m_typed.address = address >= 0 && address <= 127 ? int(address) : -1;
        m_typed.data = data >= 0 && data <= 255 ? int(data) : -1;
        m_typed.read = read;
        m_typed.accepted = m_typed.condition != Condition::Other && m_typed.address >= 0 && m_typed.data >= 0;
        return true;
    }

    const QJsonObject &request() const
    {
        if (!m_stale)
            return m_request;
        const auto text = [](const std::string &v) { return QString::fromLatin1(v.data(), qsizetype(v.size())); };
        const auto number = [this](const char *name, double &held, double value) {
            if (!m_made || held != value)
                m_request.insert(QLatin1String(name), qint64(value));
            held = value;
        };
        const auto flag = [this](const char *name, bool &held, bool value) {
            if (!m_made || held != value)
                m_request.insert(QLatin1String(name), value);
            held = value;
        };
        const auto string = [&](const char *name, std::string &held, const std::string &value) {
            if (!m_made || held != value)
                m_request.insert(QLatin1String(name), text(value));
            held = value;
        };
        number("address", m_held.address, m_now.address);
        string("condition", m_held.condition, m_now.condition);
        number("cycle", m_held.cycle, m_now.cycle);
        number("data", m_held.data, m_now.data);
        flag("masterAck", m_held.masterAck, m_now.masterAck);
        flag("read", m_held.read, m_now.read);
        string("scl", m_held.scl, m_now.scl);
        string("sda", m_held.sda, m_now.sda);
        m_made = true;
        m_stale = false;
        return m_request;
    }

private:
    // A whole number as QJsonDocument reads it (an integer) and exactly.
    bool whole(double *out)
    {
        const char *from = at();
        if (!number(out))
            return false;
        const std::string_view text(from, size_t(at() - from));
        return text.find('.') == std::string_view::npos && text.size() <= (text.front() == '-' ? 16 : 15);
    }
    // The request's values, compared as the text gave them (-0 is 0 here as there).
    struct Values
    {
        double address = 0, cycle = 0, data = 0;
        bool masterAck = false, read = false;
        std::string condition, scl, sda;
    };
    Values m_now;
    I2cRequest m_typed;
    // The object as last made and the values it was made from.
    mutable QJsonObject m_request;
    mutable Values m_held;
    mutable bool m_made = false;
    mutable bool m_stale = false;
};

class SketchLoop
{
public:
    CircuitDocument document;
    CircuitSolver solver;
    CircuitSolution last;
    QString boardId = QStringLiteral("board");
    QByteArray serial;
    QString error;
    std::vector<I2cEvent> i2c;
    bool keepI2c = true;
    // Every io event read and every io reply written without QJsonDocument is
    // checked against QJsonDocument's reading and writing (off in the bench).
    bool checkJson = true;
    int ioExchanges = 0;
    // Helper cycles between forced io exchanges; 0 for changes only.
    quint64 ioQuantumCycles = 0;
    QStringList traced; // pin keys
    std::vector<TraceChange> trace;
    // Where given, every solve, settle, bus reply and line of pins is recorded.
    SolveTrace *solveTrace = nullptr;
    // Offers the helper the shared-memory exchange, as the studio does.
    bool offerSharedExchange = true;
    // Offers the helper the bus table, as the studio's page does when told
    // to (by default it does not; the tests here do): bus words may then
    // carry a table, and the pin exchanges it answered come back in bus-log
    // events, run here in order and checked against it.
    bool offerBusTable = true;
    int tabledExchanges = 0;
    int certifiedTables = 0;
    // Changes each certified table's inputs so that the check must fail.
    std::function<void(QJsonArray &)> spoilTable;

    ~SketchLoop() { stop(); }

    bool busTableOn() const { return m_busTableOn; }
    int predictionSolves() const { return m_busTable.predictionSolves(); }
    int knownTables() const { return m_busTable.knownTables(); }
    qint64 certifyNanos = 0;
    // Wall time spent waiting for the helper's next line, and running the
    // exchanges the bus table answered.
    qint64 waitNanos = 0;
    qint64 busLogNanos = 0;

    bool start(const QString &helper, const QString &elf, const QString &board)
    {
        m_helper.setProgram(helper);
        QStringList arguments{QStringLiteral("--elf"), elf, QStringLiteral("--board"), board};
        if (offerBusTable)
            arguments << QStringLiteral("--bus-table");
        m_channel.prepare(m_helper, arguments, offerSharedExchange);
        m_helper.setArguments(arguments);
        m_helper.setProcessChannelMode(QProcess::SeparateChannels);
        m_helper.start();
        if (!m_helper.waitForStarted(10000))
            return fail(QStringLiteral("helper did not start"));
        QJsonObject ready;
        if (!readEvent(&ready))
            return false;
        if (ready.value(QLatin1String("event")).toString() != QLatin1String("ready"))
            return fail(QStringLiteral("no ready event: ") + QString::fromUtf8(QJsonDocument(ready).toJson()));
        m_channel.accept(ready);
        // a table the loop did not offer is never sent
        m_busTableOn = offerBusTable && ready.value(QLatin1String("busTable")).toBool(false);
        m_frequency = ready.value(QLatin1String("frequency")).toDouble(16e6);
        last = solver.solve(document, {}, 0, {});
        if (solveTrace)
            solveTrace->solve(solver, 'O', {}, 0, {}, last);
        if (!last.ok)
            return fail(last.message);
        record(0);
        return true;
    }

    void stop()
    {
        if (m_helper.state() == QProcess::NotRunning)
            return;
        m_helper.closeWriteChannel();
        if (!m_helper.waitForFinished(5000)) {
            m_helper.kill();
            m_helper.waitForFinished(5000);
        }
        m_channel.close();
    }

    // The helper took the shared-memory exchange.
    bool exchangeShared() const { return m_channel.isShared(); }

    double seconds() const { return double(m_cycles) / m_frequency; }
    double frequency() const { return m_frequency; }

    // One step of `cycles` helper cycles (1 ms at 16 MHz by default).
    bool step(quint64 cycles = 16000)
    {
        // Written as QJsonDocument writes the same object, without building it.
        const QByteArray line =
            "{\"allowPartial\":false,\"cycles\":" + QByteArray::number(cycles) + ",\"inputs\":" + boardVoltagesJson()
            + ",\"ioQuantumCycles\":" + QByteArray::number(ioQuantumCycles) + ",\"op\":\"step\",\"reactive\":true}\n";
        if (solveTrace)
            solveTrace->helperGot(line);
        if (!writeRaw(line))
            return false;
        const quint64 begin = m_cycles;
        for (;;) {
            QByteArray &line = m_line;
            if (!readLine(&line))
                return false;
            if (m_io.read(std::string_view(line.constData(), size_t(line.size())))) {
                ++ioExchanges;
                if (checkJson && !ioReadAsJson(line))
                    return fail(QStringLiteral("io event read apart from QJsonDocument: ") + QString::fromUtf8(line));
                const bool changed = driveOfIo();
                if (!circuitStep(quint64(m_io.cycles), changed))
                    return false;
                writeIoReply(qint64(m_io.requestId));
                if (checkJson && !replyWrittenAsJson(m_reply))
                    return fail(QStringLiteral("io reply written apart from QJsonDocument: ")
                                + QString::fromUtf8(m_reply));
                if (solveTrace)
                    solveTrace->helperGot(m_reply);
                if (!writeRaw(m_reply))
                    return false;
                continue;
            }
            if (m_busTableOn && m_busLog.read(std::string_view(line.constData(), size_t(line.size())))) {
                if (checkJson && !busLogReadAsJson(line))
                    return fail(QStringLiteral("bus-log event read apart from QJsonDocument: ")
                                + QString::fromUtf8(line));
                if (!runBusLog())
                    return false;
                continue;
            }
            if (m_i2cLine.read(std::string_view(line.constData(), size_t(line.size())))) {
                if (checkJson && !i2cReadAsJson(line))
                    return fail(QStringLiteral("i2c event read apart from QJsonDocument: ") + QString::fromUtf8(line));
                m_id.resize(0);
                appendWhole(m_id, qint64(m_i2cLine.requestId));
                if (!answerI2c(m_i2cLine.typed(), m_i2cJson, m_id))
                    return false;
                continue;
            }
            if (m_stepLine.read(std::string_view(line.constData(), size_t(line.size())))) {
                if (checkJson && !stepReadAsJson(line))
                    return fail(QStringLiteral("step event read apart from QJsonDocument: ") + QString::fromUtf8(line));
                // as the step event read as JSON below
                serial +=
                    QByteArray::fromBase64(QByteArray(m_stepLine.serial.data(), qsizetype(m_stepLine.serial.size())));
                const quint64 rest = quint64(m_stepLine.cycles);
                m_cycles = begin + quint64(m_stepLine.totalCycles);
                const bool changed = driveOf(m_stepLine.outputs, m_stepLine.pullups);
                return circuitStep(rest, changed);
            }
            QJsonObject event;
            if (!parseEvent(line, &event))
                return false;
            const QString kind = event.value(QLatin1String("event")).toString();
            const QJsonObject request = event.value(QLatin1String("request")).toObject();
            const QByteArray id = QByteArray::number(qint64(event.value(QLatin1String("requestId")).toDouble()));
            if (kind == QLatin1String("io")) {
                ++ioExchanges;
                const quint64 covered = quint64(request.value(QLatin1String("cycles")).toDouble());
                const bool changed = driveOf(request.value(QLatin1String("outputs")).toObject(),
                                             request.value(QLatin1String("pullups")).toObject());
                if (!circuitStep(covered, changed))
                    return false;
                QByteArray line = "{\"inputs\":" + boardVoltagesJson();
                line += ",\"op\":\"io-reply\",\"requestId\":" + id + "}\n";
                if (solveTrace)
                    solveTrace->helperGot(line);
                if (!writeRaw(line))
                    return false;
            } else if (kind == QLatin1String("i2c")) {
                if (!answerI2c(request, id))
                    return false;
            } else if (kind == QLatin1String("bus-log") && m_busTableOn) {
                // The exchanges the table answered, solved in order as if asked.
                QElapsedTimer busLogClock;
                busLogClock.start();
                for (const QJsonValue &item : event.value(QLatin1String("requests")).toArray()) {
                    const QJsonObject logged = item.toObject();
                    ++ioExchanges;
                    ++tabledExchanges;
                    const bool changed = driveOf(logged.value(QLatin1String("outputs")).toObject(),
                                                 logged.value(QLatin1String("pullups")).toObject());
                    if (!circuitStep(quint64(logged.value(QLatin1String("cycles")).toDouble()), changed))
                        return false;
                    const QByteArray inputs = boardVoltagesJson();
                    const QByteArray line =
                        "{\"inputs\":" + inputs + ",\"op\":\"io-reply\",\"requestId\":"
                        + QByteArray::number(qint64(logged.value(QLatin1String("requestId")).toDouble())) + "}\n";
                    if (solveTrace)
                        solveTrace->helperGot(line);
                    if (!m_busTable.matches(logged.value(QLatin1String("entry")).toInt(-1), inputs))
                        return fail(QStringLiteral("bus table mismatch at request %1")
                                        .arg(logged.value(QLatin1String("requestId")).toDouble()));
                }
                busLogNanos += busLogClock.nsecsElapsed();
            } else if (kind == QLatin1String("step")) {
                serial += QByteArray::fromBase64(event.value(QLatin1String("serial")).toString().toLatin1());
                const quint64 rest = quint64(event.value(QLatin1String("cycles")).toDouble());
                m_cycles = begin + quint64(event.value(QLatin1String("totalCycles")).toDouble());
                const bool changed = driveOf(event.value(QLatin1String("outputs")).toObject(),
                                             event.value(QLatin1String("pullups")).toObject());
                if (!circuitStep(rest, changed))
                    return false;
                return true;
            } else if (kind == QLatin1String("error")) {
                return fail(event.value(QLatin1String("message")).toString());
            }
        }
    }

    bool runFor(double seconds)
    {
        const double end = this->seconds() + seconds;
        while (this->seconds() < end - 1e-9) {
            if (!step())
                return false;
        }
        return true;
    }

    // Steps until `done` holds after a step, for at most `seconds`.
    bool runUntil(const std::function<bool()> &done, double seconds)
    {
        const double end = this->seconds() + seconds;
        while (!done()) {
            if (this->seconds() >= end - 1e-9)
                return fail(QStringLiteral("not reached within %1 s").arg(seconds));
            if (!step())
                return false;
        }
        return true;
    }

    bool serialHas(const char *text) const { return serial.contains(text); }

    // Traces `pins` from now on, starting with their present levels.
    void traceFrom(const QStringList &pins)
    {
        traced = pins;
        trace.clear();
        m_levels.clear();
        record(m_stepped);
    }
    int i2cCount() const { return m_i2cCount; }

    // The traced pins as a VCD file.
    bool writeVcd(const QString &path, const QStringList &names) const
    {
        return writeTraceVcd(path, names, trace, m_frequency, m_cycles);
    }

private:
    struct VoltagesText;

    bool fail(const QString &text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }

    static QByteArray jsonKey(QStringView name)
    {
        for (const QChar ch : name) {
            if (ch.unicode() < 0x20 || ch.unicode() > 0x7E || ch == QLatin1Char('"') || ch == QLatin1Char('\\')) {
                QByteArray object = QJsonDocument(QJsonObject{{name.toString(), 0}}).toJson(QJsonDocument::Compact);
                return object.mid(1, object.size() - 3);
            }
        }
        return '"' + name.toLatin1() + "\":";
    }

    // The pin table is made again when the board, the traced pins or the
    // number of solved pins (the topology) changed; else nothing is looked up.
    void ensurePins()
    {
        if (m_pinsMade && m_pinsBoard.constData() == boardId.constData() && m_pinsBoard.size() == boardId.size()
            && m_pinsTraced.isSharedWith(traced) && m_pinsVoltages == last.voltages.size())
            return;
        makePins();
    }

    // The board's pins as the last solution has them, the traced pins and
    // those the held drive names, each with a place; the held drive moved
    // to the new places.
    void makePins()
    {
        ownHeld();
        const QString prefix = boardId + QLatin1Char(':');
        QStringList keys;
        for (auto it = last.voltages.lowerBound(prefix); it != last.voltages.cend() && it.key().startsWith(prefix);
             ++it)
            keys.append(it.key());
        const qsizetype boardPins = keys.size();
        keys += traced;
        for (int p = 0; p < m_pins.size(); ++p) {
            if (size_t(p) < m_held.driven.size() && (m_held.driven[size_t(p)] || m_held.pulled[size_t(p)]))
                keys.append(m_pins.key(p));
        }
        CircuitPins pins(keys);
        CircuitDrive held = pins.drive();
        for (int p = 0; p < m_pins.size() && size_t(p) < m_held.driven.size(); ++p) {
            const int to = pins.indexOf(m_pins.key(p));
            if (m_held.driven[size_t(p)])
                held.drive(to, m_held.inputs[size_t(p)]);
            if (m_held.pulled[size_t(p)])
                held.pull(to, m_held.pullups[size_t(p)]);
        }
        m_pins = std::move(pins);
        m_held = std::move(held);
        countHeld();
        heldChanged();
        m_drives.clear();
        m_nextState = nullptr;
        m_next = m_pins.drive();
        m_placeOf.clear();
        for (int p = 0; p < m_pins.size(); ++p) {
            if (m_pins.key(p).startsWith(prefix))
                m_placeOf.emplace(QStringView(m_pins.key(p)).mid(prefix.size()).toUtf8().toStdString(), p);
        }
        m_outputNames = {};
        m_pullupNames = {};
        m_tracedPlaces.clear();
        for (const QString &key : std::as_const(traced))
            m_tracedPlaces.push_back(m_pins.indexOf(key));
        m_voltageTexts.clear();
        for (qsizetype i = 0; i < boardPins; ++i) {
            const QStringView pin = QStringView(keys.at(i)).mid(prefix.size());
            if (pin == QLatin1String("RESET") || pin == QLatin1String("AREF") || pin == QLatin1String("AVCC"))
                continue;
            VoltageText &t = m_voltageTexts.emplace_back();
            t.place = m_pins.indexOf(keys.at(i));
            t.json = jsonKey(pin);
        }
        m_pinsBoard = boardId;
        m_pinsTraced = traced;
        m_pinsVoltages = last.voltages.size();
        m_pinsMade = true;
        m_textsUsed = 0;
    }

    // The place of a board pin's name; a name the table lacks is added.
    int placeOf(std::string_view name)
    {
        const auto found = m_placeOf.find(name);
        if (found != m_placeOf.end())
            return found->second;
        // Added last: the places before stay.
        QStringList keys;
        for (int p = 0; p < m_pins.size(); ++p)
            keys.append(m_pins.key(p));
        keys.append(boardId + QLatin1Char(':') + QString::fromUtf8(name.data(), qsizetype(name.size())));
        m_pins = CircuitPins(keys);
        ownHeld();
        m_drives.clear(); // its drives are of the places before
        m_nextState = nullptr;
        const int place = m_pins.size() - 1;
        for (CircuitDrive *d : {&m_held, &m_next}) {
            d->inputs.resize(size_t(m_pins.size()), 0.0);
            d->pullups.resize(size_t(m_pins.size()), 0.0);
            d->driven.resize(size_t(m_pins.size()), 0);
            d->pulled.resize(size_t(m_pins.size()), 0);
        }
        m_placeOf.emplace(std::string(name), place);
        return place;
    }

    // An event's outputs and pull-ups as the next drive (m_next); false
    // when they are the held drive: its places on are the event's (the
    // names are ascending, so each once) with values ==, as the solver's
    // maps compare.
    bool driveOf(const AvrPinValues &outputs, const AvrPinValues &pullups)
    {
        ensurePins();
        m_nextTexts = {};
        m_nextState = nullptr;
        const auto place = [this](std::string_view name) { return placeOf(name); };
        const std::vector<int> &driven = m_outputNames.of(outputs, place);
        const std::vector<int> &pulled = m_pullupNames.of(pullups, place);
        const CircuitDrive &now = heldDrive();
        bool held = int(outputs.size()) == m_heldDriven && int(pullups.size()) == m_heldPulled;
        for (size_t i = 0; held && i < outputs.size(); ++i)
            held = now.driven[size_t(driven[i])] && now.inputs[size_t(driven[i])] == outputs[i].second;
        for (size_t i = 0; held && i < pullups.size(); ++i)
            held = now.pulled[size_t(pulled[i])] && now.pullups[size_t(pulled[i])] == pullups[i].second;
        if (held)
            return false;
        fillNext(outputs, driven, pullups, pulled);
        return true;
    }

    // m_next: the outputs driven at their places, the pull-ups pulled.
    void fillNext(const AvrPinValues &outputs, const std::vector<int> &driven, const AvrPinValues &pullups,
                  const std::vector<int> &pulled)
    {
        std::fill(m_next.inputs.begin(), m_next.inputs.end(), 0.0);
        std::fill(m_next.pullups.begin(), m_next.pullups.end(), 0.0);
        std::fill(m_next.driven.begin(), m_next.driven.end(), 0);
        std::fill(m_next.pulled.begin(), m_next.pulled.end(), 0);
        for (size_t i = 0; i < outputs.size(); ++i)
            m_next.drive(driven[i], outputs[i].second);
        for (size_t i = 0; i < pullups.size(); ++i)
            m_next.pull(pulled[i], pullups[i].second);
    }

    // The solver's answer to a bus event, written to the helper.
    bool answerI2c(const QJsonObject &request, const QByteArray &id)
    {
        const std::function<QJsonObject()> json = [&request] { return request; };
        return answerI2c(i2cRequestFrom(request), json, id);
    }

    // The same for the typed event; json gives it as the helper sent it.
    bool answerI2c(I2cRequest typed, const std::function<QJsonObject()> &json, const QByteArray &id)
    {
        typed.json = &json;
        const I2cReply reply = solver.transferI2c(document, boardId, typed);
        if (solveTrace || keepI2c || m_busTableOn) {
            const QJsonObject request = json();
            if (solveTrace)
                solveTrace->i2c(solver, request, i2cReplyJson(reply));
            if (keepI2c)
                i2c.push_back({request.value(QLatin1String("condition")).toString(),
                               request.value(QLatin1String("address")).toInt(),
                               request.value(QLatin1String("read")).toBool(),
                               request.value(QLatin1String("data")).toInt(-1),
                               request.value(QLatin1String("masterAck")).toBool(), reply.ack, reply.data});
        }
        ++m_i2cCount;
        // The reply up to its id, kept while the answers are the same.
        if (!m_i2cHeadMade || !(reply == m_i2cHeadFor)) {
            m_i2cHead.resize(0);
            m_i2cHead += reply.ack ? "{\"ack\":true,\"data\":" : "{\"ack\":false,\"data\":";
            appendWhole(m_i2cHead, reply.data);
            m_i2cHead += ",\"op\":\"i2c-reply\",\"requestId\":";
            m_i2cHeadFor = reply;
            m_i2cHeadMade = true;
        }
        QByteArray &line = m_i2cReply;
        line.resize(0);
        line += m_i2cHead;
        line += id;
        line += "}\n";
        if (solveTrace)
            solveTrace->helperGot(line);
        if (m_busTableOn) {
            QElapsedTimer certifyClock;
            certifyClock.start();
            const QMap<QString, double> outputs = m_pins.inputsOf(heldDrive());
            const QMap<QString, double> pullups = m_pins.pullupsOf(heldDrive());
            const bool certified = m_busTable.certifyJson(document, boardId, json(), solver, outputs, pullups,
                                                          [this](const CircuitSolution &s) {
                                                              QByteArray inputs;
                                                              writeVoltages(s, inputs);
                                                              return inputs;
                                                          });
            certifyNanos += certifyClock.nsecsElapsed();
            if (certified) {
                ++certifiedTables;
                if (checkJson && !tableWrittenAsJson())
                    return fail(QStringLiteral("bus table written apart from QJsonDocument: ")
                                + QString::fromUtf8(m_busTable.tableJson()));
                if (spoilTable) {
                    QJsonArray table = QJsonDocument::fromJson(m_busTable.tableJson()).array();
                    spoilTable(table);
                    m_busTable.sent(table);
                }
                line.chop(2);
                line += ",\"table\":" + m_busTable.tableJson() + "}\n";
            }
        }
        if (!writeRaw(line))
            return false;
        return true;
    }

    // driveOf for the io event just read (m_io): its objects' texts name
    // the drive, so a drive held from the same texts is known at once.
    // The drive of texts met before is the one kept for their ids (nothing
    // read or compared); any other is kept for them once made.
    bool driveOfIo()
    {
        m_nextTexts = {m_io.outputsId, m_io.pullupsId};
        m_nextState = nullptr;
        if (m_nextTexts == m_heldTexts)
            return false;
        ensurePins();
        const CircuitDriveTable::State *state = m_drives.find(m_io.outputsId, m_io.pullupsId);
        if (!state) {
            const auto place = [this](std::string_view name) { return placeOf(name); };
            const std::vector<int> &driven = m_outputNames.of(m_io.outputs(), place, m_io.outputsId);
            const std::vector<int> &pulled = m_pullupNames.of(m_io.pullups(), place, m_io.pullupsId);
            fillNext(m_io.outputs(), driven, m_io.pullups(), pulled);
            ownHeld(); // keep may refill the held state's slot
            state = &m_drives.keep(m_pins, m_next, m_io.outputsId, m_io.pullupsId);
        }
        if (state->serial == m_heldSerial
            || (!m_drives.apart(*state, m_heldSerial) && sameDrive(state->drive, heldDrive()))) {
            m_heldSerial = state->serial;
            m_heldTexts = m_nextTexts;
            return false;
        }
        m_nextState = state;
        return true;
    }

    // The drive in force and its maps: the kept state's while one is held
    // (nothing copied), else m_held's own.
    const CircuitDrive &heldDrive() const { return m_heldState ? m_heldState->drive : m_held; }
    const CircuitDriveMaps &heldMaps() const { return m_heldState ? m_heldState->maps : m_heldMaps; }

    // The held state copied to m_held and m_heldMaps: before the table may
    // refill or drop it, and before m_held is changed.
    void ownHeld()
    {
        if (!m_heldState)
            return;
        m_held = m_heldState->drive;
        m_heldMaps = m_heldState->maps;
        m_heldState = nullptr;
    }

    // m_held (owned) was set anew by place: its maps found again.
    void heldChanged()
    {
        m_heldMaps = m_pins.mapsOf(m_held);
        m_heldSerial = 0;
    }

    void countHeld()
    {
        m_heldDriven = int(std::count(m_held.driven.begin(), m_held.driven.end(), 1));
        m_heldPulled = int(std::count(m_held.pulled.begin(), m_held.pulled.end(), 1));
    }

    // The same from objects read as JSON.
    bool driveOf(const QJsonObject &outputs, const QJsonObject &pullups)
    {
        const auto values = [](const QJsonObject &object, std::vector<std::string> &names, AvrPinValues &out) {
            names.clear();
            out.clear();
            for (auto it = object.begin(); it != object.end(); ++it)
                names.push_back(it.key().toUtf8().toStdString());
            size_t i = 0;
            for (auto it = object.begin(); it != object.end(); ++it, ++i)
                out.emplace_back(names[i], it.value().toDouble());
        };
        values(outputs, m_jsonOutputNames, m_jsonOutputs);
        values(pullups, m_jsonPullupNames, m_jsonPullups);
        return driveOf(m_jsonOutputs, m_jsonPullups);
    }

    // The board's pin voltages (RESET, AREF and AVCC left out) as a JSON
    // object, written as QJsonDocument writes it, keys and numbers kept from
    // the last call where they are the same. A solution given back unsolved
    // or repeated shares the voltages of one before: its text is that one's
    // while it is among the last few written.
    void appendBoardVoltages(QByteArray &out) { out += voltagesText().text; }

    VoltagesText &voltagesText()
    {
        ensurePins();
        for (int k = 0; k < m_textsUsed; ++k) {
            if (m_texts[k].from.isSharedWith(last.voltages))
                return m_texts[k];
        }
        VoltagesText &t = m_texts[m_textsUsed < kTexts ? m_textsUsed++ : m_textNext++ % kTexts];
        t.text.resize(0);
        writeBoardVoltages(t.text);
        t.reply.clear();
        t.from = last.voltages;
        return t;
    }

    // The io reply to request `id` in m_reply: the kept text of the reply
    // up to its id, then the id.
    void writeIoReply(qint64 id)
    {
        VoltagesText &t = voltagesText();
        if (t.reply.isEmpty())
            t.reply = "{\"inputs\":" + t.text + ",\"op\":\"io-reply\",\"requestId\":";
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
        const qsizetype n = qsizetype(end - digits);
        m_reply.resize(t.reply.size() + n + 2);
        char *p = m_reply.data();
        std::memcpy(p, t.reply.constData(), size_t(t.reply.size()));
        p += t.reply.size();
        std::memcpy(p, digits, size_t(n));
        p += n;
        p[0] = '}';
        p[1] = '\n';
    }
    void writeBoardVoltages(QByteArray &out) { writeVoltages(last, out); }

    // The board's pins of any solution's voltages, written as above, read
    // by place.
    void writeVoltages(const CircuitSolution &solution, QByteArray &out)
    {
        ensurePins();
        qsizetype length = 0;
        for (VoltageText &t : m_voltageTexts)
            length += t.show(m_pins.voltage(solution, t.place), appendJsonNumber);
        const qsizetype at = out.size();
        out.resize(at + shownLength(m_voltageTexts.size(), length));
        writeShown(out.data() + at, m_voltageTexts, m_voltageTexts.size());
    }

    // The same inputs as an object, from any solution.
    QJsonObject inputsOf(const CircuitSolution &solution) const
    {
        QJsonObject inputs;
        const QString prefix = boardId + QLatin1Char(':');
        for (auto it = solution.voltages.lowerBound(prefix);
             it != solution.voltages.cend() && it.key().startsWith(prefix); ++it) {
            const QString pin = it.key().mid(prefix.size());
            if (pin != QLatin1String("RESET") && pin != QLatin1String("AREF") && pin != QLatin1String("AVCC"))
                inputs.insert(pin, it.value());
        }
        return inputs;
    }

    QByteArray boardVoltagesJson()
    {
        QByteArray out;
        appendBoardVoltages(out);
        return out;
    }

    // The exchanges the table answered (the bus-log just read), solved in
    // order as if asked, each checked against its entry.
    bool runBusLog()
    {
        QElapsedTimer busLogClock;
        busLogClock.start();
        for (size_t i = 0; i < m_busLog.count; ++i) {
            const BusLogLine::Request &logged = m_busLog.requests[i];
            ++ioExchanges;
            ++tabledExchanges;
            const bool changed = driveOf(logged.outputs, logged.pullups);
            if (!circuitStep(quint64(logged.cycles), changed))
                return false;
            m_reply.resize(0);
            m_reply += "{\"inputs\":";
            const qsizetype inputsAt = m_reply.size();
            appendBoardVoltages(m_reply);
            const qsizetype inputsEnd = m_reply.size();
            m_reply += ",\"op\":\"io-reply\",\"requestId\":";
            m_reply += QByteArray::number(qint64(logged.requestId));
            m_reply += "}\n";
            if (solveTrace)
                solveTrace->helperGot(m_reply);
            const double entry = logged.entry;
            if (!(entry >= 0 && entry < 16 && std::trunc(entry) == entry)
                || !m_busTable.matches(int(entry),
                                       QByteArray::fromRawData(m_reply.constData() + inputsAt, inputsEnd - inputsAt)))
                return fail(QStringLiteral("bus table mismatch at request %1").arg(logged.requestId));
        }
        busLogNanos += busLogClock.nsecsElapsed();
        return true;
    }

    // The certified table's text against QJsonDocument's writing of the
    // table its reading holds, each entry's inputs those of a settle of the
    // same drive as QJsonDocument writes them.
    bool tableWrittenAsJson() const
    {
        const QByteArray &json = m_busTable.tableJson();
        const QJsonArray table = QJsonDocument::fromJson(json).array();
        if (table.size() != 4 || QJsonDocument(table).toJson(QJsonDocument::Compact) != json)
            return false;
        for (int i = 0; i < 4; ++i) {
            const QJsonObject entry = table.at(i).toObject();
            const QByteArray inputs =
                QJsonDocument(entry.value(QLatin1String("inputs")).toObject()).toJson(QJsonDocument::Compact);
            if (!m_busTable.matches(i, inputs) || entry.size() != 3)
                return false;
        }
        return true;
    }

    // The quick reading of a bus-log event against QJsonDocument's.
    bool busLogReadAsJson(const QByteArray &line) const
    {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QJsonArray requests = event.value(QLatin1String("requests")).toArray();
        if (event.value(QLatin1String("event")).toString() != QLatin1String("bus-log")
            || size_t(requests.size()) != m_busLog.count)
            return false;
        for (size_t i = 0; i < m_busLog.count; ++i) {
            const BusLogLine::Request &r = m_busLog.requests[i];
            const QJsonObject request = requests.at(qsizetype(i)).toObject();
            if (request.value(QLatin1String("cycle")).toDouble() != r.cycle
                || request.value(QLatin1String("cycles")).toDouble() != r.cycles
                || request.value(QLatin1String("entry")).toDouble() != r.entry
                || request.value(QLatin1String("requestId")).toDouble() != r.requestId
                || !samePins(r.outputs, request.value(QLatin1String("outputs")).toObject())
                || !samePins(r.pullups, request.value(QLatin1String("pullups")).toObject()))
                return false;
        }
        return true;
    }

    static bool samePins(const AvrPinValues &pins, const QJsonObject &object)
    {
        if (object.size() != qsizetype(pins.size()))
            return false;
        size_t i = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++i) {
            const double a = pins[i].second, b = it.value().toDouble();
            if (it.key() != QLatin1StringView(pins[i].first.data(), qsizetype(pins[i].first.size()))
                || std::memcmp(&a, &b, sizeof a) != 0)
                return false;
        }
        return true;
    }

    // The quick reading of an i2c event against QJsonDocument's, as written.
    bool i2cReadAsJson(const QByteArray &line) const
    {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QJsonObject request = event.value(QLatin1String("request")).toObject();
        return event.value(QLatin1String("event")).toString() == QLatin1String("i2c") && event.size() == 3
               && event.value(QLatin1String("requestId")).toDouble() == m_i2cLine.requestId
               && QJsonDocument(request).toJson(QJsonDocument::Compact)
                      == QJsonDocument(m_i2cLine.request()).toJson(QJsonDocument::Compact)
               && request == m_i2cLine.request() && m_i2cLine.typed() == i2cRequestFrom(request);
    }

    // The quick reading of an io event against QJsonDocument's.
    bool ioReadAsJson(const QByteArray &line) const
    {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QJsonObject request = event.value(QLatin1String("request")).toObject();
        return event.value(QLatin1String("event")).toString() == QLatin1String("io")
               && event.value(QLatin1String("requestId")).toDouble() == m_io.requestId
               && request.value(QLatin1String("cycles")).toDouble() == m_io.cycles
               && samePins(m_io.outputs(), request.value(QLatin1String("outputs")).toObject())
               && samePins(m_io.pullups(), request.value(QLatin1String("pullups")).toObject());
    }

    // The step event just read (m_stepLine) against QJsonDocument's reading.
    bool stepReadAsJson(const QByteArray &line) const
    {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        return event.value(QLatin1String("event")).toString() == QLatin1String("step")
               && event.value(QLatin1String("cycles")).toDouble() == m_stepLine.cycles
               && event.value(QLatin1String("totalCycles")).toDouble() == m_stepLine.totalCycles
               && event.value(QLatin1String("serial")).toString().toLatin1()
                      == QByteArray(m_stepLine.serial.data(), qsizetype(m_stepLine.serial.size()))
               && samePins(m_stepLine.outputs, event.value(QLatin1String("outputs")).toObject())
               && samePins(m_stepLine.pullups, event.value(QLatin1String("pullups")).toObject());
    }

    // A written io reply against QJsonDocument's writing of the same reply.
    bool replyWrittenAsJson(const QByteArray &reply) const
    {
        QJsonObject inputs;
        const QString prefix = boardId + QLatin1Char(':');
        for (auto it = last.voltages.lowerBound(prefix); it != last.voltages.cend() && it.key().startsWith(prefix);
             ++it) {
            const QString pin = it.key().mid(prefix.size());
            if (pin != QLatin1String("RESET") && pin != QLatin1String("AREF") && pin != QLatin1String("AVCC"))
                inputs.insert(pin, it.value());
        }
        const QJsonObject object{{QStringLiteral("inputs"), inputs},
                                 {QStringLiteral("op"), QStringLiteral("io-reply")},
                                 {QStringLiteral("requestId"), m_io.requestId}};
        return reply == QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }

    // The circuit over `cycles` with the drive held so far, then settled
    // under the event's (driveOf, just before), as the board run does.
    bool circuitStep(quint64 cycles, bool changed)
    {
        const quint64 at = m_stepped + cycles;
        if (checkJson
            && !(heldMaps().inputs == m_pins.inputsOf(heldDrive())
                 && heldMaps().pullups == m_pins.pullupsOf(heldDrive())))
            return fail(QStringLiteral("held maps apart from the held drive"));
        // A settle that follows overwrites the timed solve's solution
        // unread (but by the trace): it is not made the last then.
        const bool settles = m_nextState || (changed && !sameDrive(m_next, heldDrive()));
        CircuitSolution timed = cycles > 0
                                    ? CircuitPins::solve(solver, document, heldMaps(), double(cycles) / m_frequency)
                                    : CircuitSolution();
        if (cycles > 0) {
            if (solveTrace)
                solveTrace->solve(solver, 's', m_pins.inputsOf(heldDrive()), double(cycles) / m_frequency,
                                  m_pins.pullupsOf(heldDrive()), timed);
            if (!timed.ok) {
                last = std::move(timed);
                return fail(last.message);
            }
            if (!settles)
                last = std::move(timed);
        }
        m_stepped = at;
        const CircuitDriveTable::State *to = std::exchange(m_nextState, nullptr);
        if (settles) {
            if (to) {
                // known apart from the held one (driveOfIo); held in the
                // table, not copied
                m_heldState = to;
                m_heldDriven = to->driven;
                m_heldPulled = to->pulled;
                m_heldSerial = to->serial;
            } else {
                ownHeld();
                std::swap(m_held, m_next);
                countHeld();
                heldChanged();
            }
            m_heldTexts = m_nextTexts;
            last = CircuitPins::settle(solver, document, heldMaps());
            if (solveTrace)
                solveTrace->solve(solver, 'S', m_pins.inputsOf(heldDrive()), 0, m_pins.pullupsOf(heldDrive()), last);
            if (!last.ok)
                return fail(last.message);
        }
        record(at);
        return true;
    }

    void record(quint64 cycle)
    {
        ensurePins();
        if (m_levels.size() != size_t(traced.size()))
            m_levels.assign(size_t(traced.size()), -1);
        for (int i = 0; i < traced.size(); ++i) {
            const int high = m_pins.voltage(last, m_tracedPlaces[size_t(i)]) > 2.5 ? 1 : 0;
            if (m_levels[size_t(i)] != high) {
                m_levels[size_t(i)] = high;
                trace.push_back({cycle, i, high != 0});
            }
        }
    }

    bool readLine(QByteArray *line)
    {
        QElapsedTimer waited;
        waited.start();
        const bool read = m_channel.readLine(m_helper, line, 120000); // a step, on a loaded machine
        waitNanos += waited.nsecsElapsed();
        if (!read)
            return fail(QStringLiteral("helper stopped: ") + QString::fromUtf8(m_helper.readAllStandardError()));
        return true;
    }

    bool parseEvent(const QByteArray &line, QJsonObject *event)
    {
        QJsonParseError parse;
        const QJsonDocument d = QJsonDocument::fromJson(line, &parse);
        if (!d.isObject())
            return fail(QStringLiteral("bad helper line: ") + QString::fromUtf8(line));
        *event = d.object();
        return true;
    }

    bool readEvent(QJsonObject *event)
    {
        QByteArray line;
        return readLine(&line) && parseEvent(line, event);
    }

    bool writeRaw(const QByteArray &line)
    {
        // Over the pipe queued only: the wait for the helper's next line writes it out.
        if (!m_channel.write(m_helper, line))
            return fail(QStringLiteral("cannot write to the helper"));
        return true;
    }

    QProcess m_helper;
    AvrSharedChannel m_channel;
    bool m_busTableOn = false;
    AvrBusTable m_busTable;
    double m_frequency = 16e6;
    quint64 m_cycles = 0;  // at the end of the last step
    quint64 m_stepped = 0; // circuit time in cycles
    // The board's pins and the traced ones by place (ensurePins), the
    // drive in force and the one an event asks for.
    CircuitPins m_pins;
    QString m_pinsBoard;
    QStringList m_pinsTraced;
    qsizetype m_pinsVoltages = -1;
    bool m_pinsMade = false;
    std::map<std::string, int, std::less<>> m_placeOf; // board pin names
    AvrPinPlaces m_outputNames, m_pullupNames;
    std::vector<int> m_tracedPlaces;
    CircuitDrive m_held, m_next;
    // m_held's maps, as the pin table gives them; the drives io texts were
    // read as, and which is m_held (0: not known) and the one driveOfIo
    // found for the settle to come.
    CircuitDriveMaps m_heldMaps;
    CircuitDriveTable m_drives;
    // When not null, the drive in force is this kept state's (m_held and
    // m_heldMaps are not read); ownHeld() before m_drives changes.
    const CircuitDriveTable::State *m_heldState = nullptr;
    std::uint64_t m_heldSerial = 0;
    const CircuitDriveTable::State *m_nextState = nullptr;
    // The io texts (AvrIoLine's ids) each was read from; {0, 0}: not known.
    std::pair<std::uint64_t, std::uint64_t> m_heldTexts, m_nextTexts;
    int m_heldDriven = 0, m_heldPulled = 0; // places on in m_held
    std::vector<std::string> m_jsonOutputNames, m_jsonPullupNames;
    AvrPinValues m_jsonOutputs, m_jsonPullups;
    std::vector<int> m_levels;
    int m_i2cCount = 0;
    AvrIoLine m_io;
    AvrStepLine m_stepLine;
    I2cLine m_i2cLine;
    QByteArray m_id;
    // The i2c reply's text: the part before the id, for the reply it was made for.
    QByteArray m_i2cHead, m_i2cReply;
    I2cReply m_i2cHeadFor;
    bool m_i2cHeadMade = false;
    const std::function<QJsonObject()> m_i2cJson = [this] { return m_i2cLine.request(); };
    BusLogLine m_busLog;
    QByteArray m_line;
    QByteArray m_reply;
    // A board pin of the io replies: its place, its key's text and the
    // texts of its last few values, and the one written last.
    struct VoltageText : AvrPinText
    {
        int place = 0;
    };
    std::vector<VoltageText> m_voltageTexts;
    // appendBoardVoltages' last texts and the maps they were written from.
    struct VoltagesText
    {
        QMap<QString, double> from;
        QByteArray text;
        QByteArray reply; // {"inputs":text,"op":"io-reply","requestId":
    };
    static constexpr int kTexts = 4;
    VoltagesText m_texts[kTexts];
    int m_textsUsed = 0;
    int m_textNext = 0;
};

} // namespace sketchtest
