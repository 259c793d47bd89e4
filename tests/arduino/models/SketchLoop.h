// A stand-in for the circuit page's board run: a compiled sketch runs in the
// real AVR helper, stepped 1 ms at a time; each "io" question is answered by
// the circuit solver over the cycles it covers, with the board's outputs and
// pull-ups as inputs, and each "i2c" question by the solver's bus transfer.
// Chosen pins are traced as logic levels and written as a VCD file.
#pragma once

#include "SolveTrace.h"
#include "arduino/circuit/CircuitSolver.h"
#include "arduino/toolchain/AvrHelperLines.h"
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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sketchtest {

using namespace studio::arduino;

// One bus event as the helper asked it and the answer it got.
struct I2cEvent {
    QString condition;
    int address = 0;
    bool read = false;
    int data = -1;
    bool masterAck = false;
    bool ack = false;
    int reply = 255;
};

// A change of a traced pin: time in helper cycles, pin index, level.
struct TraceChange {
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

// {"event":"bus-log","requests":[{"cycle":..,"cycles":..,"entry":..,"outputs":{..},"pullups":{..},"requestId":..},..]}
// in the one form the helper writes it; false for any other line. Names
// are views into the line.
struct BusLogLine : AvrLineReader {
    struct Request {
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
            if (!(take("{\"cycle\":") && number(&r.cycle) && take(",\"cycles\":") && number(&r.cycles) &&
                  take(",\"entry\":") && number(&r.entry) && take(",\"outputs\":") && pins(&r.outputs) &&
                  take(",\"pullups\":") && pins(&r.pullups) && take(",\"requestId\":") && number(&r.requestId) &&
                  take("}")))
                return false;
        }
        return take("}") && done();
    }
};

class SketchLoop {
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
        const QByteArray line = "{\"allowPartial\":false,\"cycles\":" + QByteArray::number(cycles) +
                                ",\"inputs\":" + boardVoltagesJson() +
                                ",\"ioQuantumCycles\":" + QByteArray::number(ioQuantumCycles) +
                                ",\"op\":\"step\",\"reactive\":true}\n";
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
                const QByteArray id = QByteArray::number(qint64(m_io.requestId));
                const QMap<QString, double> outputs = pinMapOf(m_io.outputs, m_outputs, m_outputMaps);
                const QMap<QString, double> pullups = pinMapOf(m_io.pullups, m_pullups, m_pullupMaps);
                if (!circuitStep(outputs, pullups, quint64(m_io.cycles)))
                    return false;
                m_reply.resize(0);
                m_reply += "{\"inputs\":";
                appendBoardVoltages(m_reply);
                m_reply += ",\"op\":\"io-reply\",\"requestId\":";
                m_reply += id;
                m_reply += "}\n";
                if (checkJson && !replyWrittenAsJson(m_reply))
                    return fail(QStringLiteral("io reply written apart from QJsonDocument: ") + QString::fromUtf8(m_reply));
                if (solveTrace)
                    solveTrace->helperGot(m_reply);
                if (!writeRaw(m_reply))
                    return false;
                continue;
            }
            if (m_busTableOn && m_busLog.read(std::string_view(line.constData(), size_t(line.size())))) {
                if (checkJson && !busLogReadAsJson(line))
                    return fail(QStringLiteral("bus-log event read apart from QJsonDocument: ") + QString::fromUtf8(line));
                if (!runBusLog())
                    return false;
                continue;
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
                if (!circuitStep(pinMap(request.value(QLatin1String("outputs")).toObject()),
                                 pinMap(request.value(QLatin1String("pullups")).toObject()), covered))
                    return false;
                QByteArray line = "{\"inputs\":" + boardVoltagesJson();
                line += ",\"op\":\"io-reply\",\"requestId\":" + id + "}\n";
                if (solveTrace)
                    solveTrace->helperGot(line);
                if (!writeRaw(line))
                    return false;
            } else if (kind == QLatin1String("i2c")) {
                const QJsonObject reply = solver.transferI2c(document, boardId, request);
                if (solveTrace)
                    solveTrace->i2c(solver, request, reply);
                const bool ack = reply.value(QLatin1String("ack")).toBool(false);
                const int data = reply.value(QLatin1String("data")).toInt(255);
                if (keepI2c)
                    i2c.push_back({request.value(QLatin1String("condition")).toString(),
                                   request.value(QLatin1String("address")).toInt(),
                                   request.value(QLatin1String("read")).toBool(),
                                   request.value(QLatin1String("data")).toInt(-1),
                                   request.value(QLatin1String("masterAck")).toBool(), ack, data});
                ++m_i2cCount;
                QByteArray line = QByteArray("{\"ack\":") + (ack ? "true" : "false") +
                                  ",\"data\":" + QByteArray::number(data) +
                                  ",\"op\":\"i2c-reply\",\"requestId\":" + id + "}\n";
                if (solveTrace)
                    solveTrace->helperGot(line);
                if (m_busTableOn) {
                    QElapsedTimer certifyClock;
                    certifyClock.start();
                    const bool certified = m_busTable.certifyJson(
                        document, boardId, request, solver, m_outputs, m_pullups, [this](const CircuitSolution &s) {
                            QByteArray inputs;
                            writeVoltages(s.voltages, inputs);
                            return inputs;
                        });
                    certifyNanos += certifyClock.nsecsElapsed();
                    if (certified) {
                        ++certifiedTables;
                        if (checkJson && !tableWrittenAsJson())
                            return fail(QStringLiteral("bus table written apart from QJsonDocument: ") +
                                        QString::fromUtf8(m_busTable.tableJson()));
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
            } else if (kind == QLatin1String("bus-log") && m_busTableOn) {
                // The exchanges the table answered, solved in order as if asked.
                QElapsedTimer busLogClock;
                busLogClock.start();
                for (const QJsonValue &item : event.value(QLatin1String("requests")).toArray()) {
                    const QJsonObject logged = item.toObject();
                    ++ioExchanges;
                    ++tabledExchanges;
                    if (!circuitStep(pinMap(logged.value(QLatin1String("outputs")).toObject()),
                                     pinMap(logged.value(QLatin1String("pullups")).toObject()),
                                     quint64(logged.value(QLatin1String("cycles")).toDouble())))
                        return false;
                    const QByteArray inputs = boardVoltagesJson();
                    const QByteArray line = "{\"inputs\":" + inputs + ",\"op\":\"io-reply\",\"requestId\":" +
                                            QByteArray::number(qint64(logged.value(QLatin1String("requestId")).toDouble())) +
                                            "}\n";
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
                if (!circuitStep(pinMap(event.value(QLatin1String("outputs")).toObject()),
                                 pinMap(event.value(QLatin1String("pullups")).toObject()), rest))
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
    bool fail(const QString &text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }

    QMap<QString, double> pinMap(const QJsonObject &object) const
    {
        QMap<QString, double> out;
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(boardId + QLatin1Char(':') + it.key(), it.value().toDouble());
        return out;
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

    // The maps pinMapOf made last, each with the pin names and values it
    // was made from: the bus pins of a board run turn between output and
    // input, so that both the names and the levels go back and forth.
    struct KeptPinMaps {
        struct Made {
            QMap<QString, double> map;
            std::vector<std::string> names;
            std::vector<double> values;
            bool holds(const std::vector<std::pair<std::string_view, double>> &pins) const
            {
                if (names.size() != pins.size())
                    return false;
                for (size_t i = 0; i < pins.size(); ++i) {
                    if (std::memcmp(&values[i], &pins[i].second, sizeof(double)) != 0 || names[i] != pins[i].first)
                        return false;
                }
                return true;
            }
        };
        static constexpr size_t kMade = 16;
        std::vector<Made> made;
        size_t next = 0;
        QString board; // the maps' keys start with it
    };

    // The pins of an io event as the solver's map; `held` itself when equal.
    QMap<QString, double> pinMapOf(const std::vector<std::pair<std::string_view, double>> &pins,
                                   const QMap<QString, double> &held, KeptPinMaps &kept)
    {
        if (kept.board != boardId) {
            kept = KeptPinMaps();
            kept.board = boardId;
        }
        const qsizetype prefix = boardId.size() + 1;
        bool sameNames = held.size() == qsizetype(pins.size());
        bool sameValues = sameNames;
        // A map made here: its names compared as the bytes they are.
        const KeptPinMaps::Made *known = nullptr;
        for (size_t m = 0; sameNames && !known && m < kept.made.size(); ++m) {
            if (held.isSharedWith(kept.made[m].map))
                known = &kept.made[m];
        }
        auto it = held.cbegin();
        for (size_t i = 0; sameNames && i < pins.size(); ++i, ++it) {
            const std::string_view name = pins[i].first;
            sameNames = known ? name == known->names[i]
                              : QStringView(it.key()).mid(prefix) == QLatin1StringView(name.data(), qsizetype(name.size()));
            sameValues = sameValues && it.value() == pins[i].second;
        }
        if (sameNames && sameValues)
            return held;
        for (const KeptPinMaps::Made &made : kept.made) {
            if (made.holds(pins))
                return made.map;
        }
        QMap<QString, double> out;
        if (sameNames) {
            out = held;
            auto w = out.begin();
            for (const auto &pin : pins)
                (w++).value() = pin.second;
        } else {
            for (const auto &[name, value] : pins)
                out.insert(out.cend(),
                           boardId + QLatin1Char(':') + QLatin1StringView(name.data(), qsizetype(name.size())), value);
        }
        KeptPinMaps::Made &slot = kept.made.size() < KeptPinMaps::kMade ? kept.made.emplace_back()
                                                                          : kept.made[kept.next++ % KeptPinMaps::kMade];
        slot.map = out;
        slot.names.resize(pins.size());
        slot.values.resize(pins.size());
        for (size_t i = 0; i < pins.size(); ++i) {
            slot.names[i].assign(pins[i].first);
            slot.values[i] = pins[i].second;
        }
        return out;
    }

    // The board's pin voltages (RESET, AREF and AVCC left out) as a JSON
    // object, written as QJsonDocument writes it, keys and numbers kept from
    // the last call where they are the same. A solution given back unsolved
    // shares the voltages of the one before: its text is the last one's.
    void appendBoardVoltages(QByteArray &out)
    {
        if (m_voltagesTextMade && m_voltagesTextFrom.isSharedWith(last.voltages) && m_voltagesTextBoard == boardId) {
            out += m_voltagesText;
            return;
        }
        m_voltagesText.resize(0);
        writeBoardVoltages(m_voltagesText);
        m_voltagesTextFrom = last.voltages;
        m_voltagesTextBoard = boardId;
        m_voltagesTextMade = true;
        out += m_voltagesText;
    }

    void writeBoardVoltages(QByteArray &out) { writeVoltages(last.voltages, out); }

    // The board's pins of any solution's voltages, written as above.
    void writeVoltages(const QMap<QString, double> &voltages, QByteArray &out)
    {
        const QString prefix = boardId + QLatin1Char(':');
        size_t k = 0;
        // The pieces are found first and copied in one go: no append per piece.
        m_voltagePieces.clear();
        qsizetype length = 2;
        // Read through a const view: a shared map must not be copied here.
        if (m_voltagesTextBoard != boardId)
            m_voltageTexts.clear();
        // The solver's maps of one set of keys share the keys' characters: a
        // key that is the one kept at its place is the board's without a look.
        const auto kept = [&](size_t at, const QString &key) {
            return at < m_voltageTexts.size() && m_voltageTexts[at].key.constData() == key.constData()
                && m_voltageTexts[at].key.size() == key.size();
        };
        for (auto it = voltages.lowerBound(prefix);
             it != voltages.cend() && (kept(k, it.key()) || it.key().startsWith(prefix)); ++it, ++k) {
            if (k == m_voltageTexts.size())
                m_voltageTexts.emplace_back();
            VoltageText &t = m_voltageTexts[k];
            if (!kept(k, it.key()) && t.key != it.key()) {
                t.key = it.key();
                const QStringView pin = QStringView(t.key).mid(prefix.size());
                t.skip = pin == QLatin1String("RESET") || pin == QLatin1String("AREF") || pin == QLatin1String("AVCC");
                t.json = jsonKey(pin);
                t.numbers = 0;
            }
            if (t.skip)
                continue;
            const double v = it.value();
            // A pin goes back and forth between a few levels: their texts are kept.
            int n = 0;
            while (n < t.numbers && std::memcmp(&t.value[n], &v, sizeof v) != 0)
                ++n;
            if (n == t.numbers) {
                n = t.numbers < VoltageText::kNumbers ? t.numbers++ : t.nextNumber++ % VoltageText::kNumbers;
                t.value[n] = v;
                t.number[n].clear();
                appendJsonNumber(t.number[n], v);
            }
            t.shown = n;
            length += (m_voltagePieces.empty() ? 0 : 1) + t.json.size() + t.number[n].size();
            m_voltagePieces.push_back(k); // an index: the texts may grow meanwhile
        }
        const qsizetype at = out.size();
        out.resize(at + length);
        char *p = out.data() + at;
        *p++ = '{';
        for (size_t i = 0; i < m_voltagePieces.size(); ++i) {
            const VoltageText &t = m_voltageTexts[m_voltagePieces[i]];
            if (i > 0)
                *p++ = ',';
            std::memcpy(p, t.json.constData(), size_t(t.json.size()));
            p += t.json.size();
            const QByteArray &number = t.number[t.shown];
            std::memcpy(p, number.constData(), size_t(number.size()));
            p += number.size();
        }
        *p = '}';
    }

    // The same inputs as an object, from any solution.
    QJsonObject inputsOf(const CircuitSolution &solution) const
    {
        QJsonObject inputs;
        const QString prefix = boardId + QLatin1Char(':');
        for (auto it = solution.voltages.lowerBound(prefix); it != solution.voltages.cend() && it.key().startsWith(prefix);
             ++it) {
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
            const QMap<QString, double> outputs = pinMapOf(logged.outputs, m_outputs, m_outputMaps);
            const QMap<QString, double> pullups = pinMapOf(logged.pullups, m_pullups, m_pullupMaps);
            if (!circuitStep(outputs, pullups, quint64(logged.cycles)))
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
            if (!(entry >= 0 && entry < 16 && std::trunc(entry) == entry) ||
                !m_busTable.matches(int(entry), QByteArray::fromRawData(m_reply.constData() + inputsAt,
                                                                       inputsEnd - inputsAt)))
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
            const QByteArray inputs = QJsonDocument(entry.value(QLatin1String("inputs")).toObject())
                                          .toJson(QJsonDocument::Compact);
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
        if (event.value(QLatin1String("event")).toString() != QLatin1String("bus-log") ||
            size_t(requests.size()) != m_busLog.count)
            return false;
        for (size_t i = 0; i < m_busLog.count; ++i) {
            const BusLogLine::Request &r = m_busLog.requests[i];
            const QJsonObject request = requests.at(qsizetype(i)).toObject();
            if (request.value(QLatin1String("cycle")).toDouble() != r.cycle ||
                request.value(QLatin1String("cycles")).toDouble() != r.cycles ||
                request.value(QLatin1String("entry")).toDouble() != r.entry ||
                request.value(QLatin1String("requestId")).toDouble() != r.requestId ||
                !samePins(r.outputs, request.value(QLatin1String("outputs")).toObject()) ||
                !samePins(r.pullups, request.value(QLatin1String("pullups")).toObject()))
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
            if (it.key() != QLatin1StringView(pins[i].first.data(), qsizetype(pins[i].first.size())) ||
                std::memcmp(&a, &b, sizeof a) != 0)
                return false;
        }
        return true;
    }

    // The quick reading of an io event against QJsonDocument's.
    bool ioReadAsJson(const QByteArray &line) const
    {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QJsonObject request = event.value(QLatin1String("request")).toObject();
        return event.value(QLatin1String("event")).toString() == QLatin1String("io") &&
               event.value(QLatin1String("requestId")).toDouble() == m_io.requestId &&
               request.value(QLatin1String("cycles")).toDouble() == m_io.cycles &&
               samePins(m_io.outputs, request.value(QLatin1String("outputs")).toObject()) &&
               samePins(m_io.pullups, request.value(QLatin1String("pullups")).toObject());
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

    // The circuit over `cycles` with the outputs held so far, then settled
    // under the new ones, as the board run does.
    bool circuitStep(const QMap<QString, double> &outputs, const QMap<QString, double> &pullups, quint64 cycles)
    {
        const quint64 at = m_stepped + cycles;
        if (cycles > 0) {
            last = solver.solve(document, m_outputs, double(cycles) / m_frequency, m_pullups);
            if (solveTrace)
                solveTrace->solve(solver, 's', m_outputs, double(cycles) / m_frequency, m_pullups, last);
            if (!last.ok)
                return fail(last.message);
        }
        m_stepped = at;
        if (outputs != m_outputs || pullups != m_pullups) {
            m_outputs = outputs;
            m_pullups = pullups;
            last = solver.settle(document, m_outputs, m_pullups);
            if (solveTrace)
                solveTrace->solve(solver, 'S', m_outputs, 0, m_pullups, last);
            if (!last.ok)
                return fail(last.message);
        }
        record(at);
        return true;
    }

    void record(quint64 cycle)
    {
        if (m_levels.size() != size_t(traced.size()))
            m_levels.assign(size_t(traced.size()), -1);
        for (int i = 0; i < traced.size(); ++i) {
            const int high = last.voltages.value(traced.at(i)) > 2.5 ? 1 : 0;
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
        const bool read = m_channel.readLine(m_helper, line, 30000);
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
    QMap<QString, double> m_outputs;
    QMap<QString, double> m_pullups;
    KeptPinMaps m_outputMaps, m_pullupMaps;
    std::vector<int> m_levels;
    int m_i2cCount = 0;
    AvrIoLine m_io;
    BusLogLine m_busLog;
    QByteArray m_line;
    QByteArray m_reply;
    struct VoltageText {
        QString key;
        QByteArray json;
        bool skip = false;
        // The last few values with their texts, and the one written last.
        static constexpr int kNumbers = 4;
        double value[kNumbers] = {};
        QByteArray number[kNumbers];
        int numbers = 0;
        int nextNumber = 0;
        int shown = 0;
    };
    std::vector<VoltageText> m_voltageTexts;
    std::vector<size_t> m_voltagePieces;
    // appendBoardVoltages' last text and the map it was written from.
    QByteArray m_voltagesText;
    QMap<QString, double> m_voltagesTextFrom;
    QString m_voltagesTextBoard;
    bool m_voltagesTextMade = false;
};

} // namespace sketchtest
