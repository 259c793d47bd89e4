#pragma once

#include "AvrHelperLines.h"
#include "AvrPinTexts.h"
#include "AvrSharedExchange.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace studio::arduino {

// A map of pin names to numbers as compact JSON, byte for byte as
// QJsonDocument writes it; the map's form leaves out numbers that are not
// finite.
QByteArray pinMapJson(const QJsonObject &pins);
QByteArray pinMapJson(const QMap<QString, double> &pins);

// The requests of i2c event lines as QJsonDocument reads them from the lines
// (whole numbers as integers), for the I2C handler. An object is kept for
// each set of texts and flags met last: a line like one before sets its
// numbers in place (a copy taken of the object before keeps its own).
class AvrI2cRequests
{
public:
    const QJsonObject &of(const AvrI2cLine &line);

private:
    struct Kept
    {
        std::string condition, scl, sda;
        bool masterAck = false;
        bool read = false;
        QJsonObject request;
        qsizetype address = 0, cycle = 0, data = 0; // the numbers' places in it
        quint64 used = 0;
    };
    static constexpr size_t kKept = 8;
    std::vector<Kept> kept;
    quint64 uses = 0;
};

// Client of the AVR simulator helper `kelvaris-avr-helper`: one helper process
// for one firmware and board, stepped by cycle budgets; the owner answers the
// helper's GPIO and I2C questions through two installed handlers, called
// synchronously while the helper's output is read.
class AvrSimulator : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QJsonObject(const QJsonObject &)>;
    // An io request's cycles and pins (names as UTF-8), valid while the
    // handler runs.
    struct IoRequest
    {
        double cycles = 0;
        const AvrPinValues *outputs = nullptr;
        const AvrPinValues *pullups = nullptr;
        // The texts the objects were read from (AvrIoLine's ids: equal ids,
        // equal objects); 0 when not known.
        std::uint64_t outputsId = 0, pullupsId = 0;
    };
    // Gives the inputs to send back (pin names to volts).
    using IoRequestHandler = std::function<QJsonObject(const IoRequest &)>;
    // The same as a map: a map shared with the one given before gives the
    // reply text made then; each pin keeps the texts of its last few values.
    using IoInputsHandler = std::function<QMap<QString, double>(const IoRequest &)>;

    // Takes a step's report (its outputs and cycles) before `stepped` is
    // emitted with it.
    using StepHandler = std::function<void(const QMap<QString, double> &, quint64)>;

    explicit AvrSimulator(QObject *parent = nullptr);
    ~AvrSimulator() override;

    static QString locateHelper();
    static bool isHelperAvailable();

    void start(const QString &elfPath, const QString &board, quint64 frequency);
    void step(quint64 cycles, const QMap<QString, double> &inputs, bool allowPartial);
    void sendSerial(const QByteArray &data);
    void stop();

    bool isRunning() const;
    bool isAwaitingReply() const { return replyPending; }
    QMap<QString, double> pullups() const { return lastPullups; }
    void setI2cHandler(Handler handler) { i2cHandler = std::move(handler); }
    void setIoHandler(Handler handler) { ioHandler = std::move(handler); }
    // Takes the place of the io handler: the request as read, without an
    // object built for it, answered with the inputs alone.
    void setIoRequestHandler(IoRequestHandler handler) { ioRequestHandler = std::move(handler); }
    // Takes the place of both: the inputs as a map.
    void setIoInputsHandler(IoInputsHandler handler) { ioInputsHandler = std::move(handler); }
    void setStepHandler(StepHandler handler) { stepHandler = std::move(handler); }
    void setIoQuantumCycles(quint64 value);
    quint64 frequency() const { return frequencyHz; }
    quint64 lastStepCycles() const { return stepCycles; }
    // Whether the next start offers the helper the shared-memory exchange
    // (on by default); a helper that does not take it is spoken to over its
    // pipes. The same bytes go either way.
    void setSharedExchangeOffered(bool offered) { offerShared = offered; }
    // The running helper took the offer.
    bool isExchangeShared() const { return sharedOn; }
    // Whether the next start offers the helper the bus table (on by
    // default): an I2C reply may then carry a "table" member, which the
    // client sends on, and the exchanges the helper answered from it come
    // back in bus-log events, each run through the io handler and checked
    // against the table. A helper that did not take it gets no table.
    void setBusTableOffered(bool offered) { offerBusTable = offered; }
    bool isBusTableOn() const { return busTableOn; }
    // Exchanges the helper answered from a table since the start.
    int busTableExchanges() const { return tabledExchanges; }
    // From inside the I2C handler: the table its reply carries, written as
    // QJsonDocument writes the array, with each entry's inputs as compact
    // JSON (a "table" member of the handler's result then goes unread).
    // Taken by that reply only.
    void setReplyTable(const QByteArray &tableJson, std::vector<QByteArray> entryInputs)
    {
        replyTableJson = tableJson;
        replyTableInputs = std::move(entryInputs);
        replyTableSet = true;
    }

    // From another thread, while the owner's thread is in a stretch that
    // touches neither this client nor what its handlers use (the circuit
    // view's paint): answers the helper's io and I2C requests of the step in
    // flight, in order and as the read would, until `stop` is set or a line
    // comes that is not one of them (it stays for the next read). A step's
    // end without serial text goes to the step handler there too, while
    // nothing is connected to `stepped`; a step asked for from it is written
    // at once and its reply timer set by finishApart. Over the shared
    // exchange only; gives the number of requests answered.
    // A failure meanwhile halts the client until finishApart reports it.
    int serveApart(const std::atomic<bool> &stop);
    // On the owner's thread, after serveApart: reports a failure met there
    // (stop, failed).
    void finishApart();
    // From a handler called by serveApart: the owner stops the run on its
    // own thread; until then nothing is read, answered or stepped.
    void haltApart();
    bool isServingApart() const { return apart; }
    // Requests answered by serveApart since the start.
    qint64 apartExchanges() const { return apartServed; }
    // Steps' ends taken by serveApart since the start.
    qint64 apartSteps() const { return apartStepsTaken; }

signals:
    void ready();
    void stepped(const QMap<QString, double> &outputs, quint64 cycles);
    void serialData(const QByteArray &data);
    void failed(const QString &message);

private:
    void fail(const QString &message);
    void readOutput();
    void wakeShared();
    // One line of the helper's output; false when the reading must end.
    bool handleLine(std::string_view text);
    void dropHandledLines(qsizetype from);
    void readError();
    // True when more output came within a short spin while a step runs.
    bool pollForOutput();
    // Each returns false when the reading must end.
    bool handleEvent(const QJsonObject &event);
    bool handleReady(const QJsonObject &event);
    bool handleBridge(const QJsonObject &event, bool i2c);
    // An i2c exchange once its event is read; wellFormed: its members are
    // of the kinds and in the ranges an exchange has.
    bool handleI2c(const QJsonObject &request, double id, bool wellFormed);
    bool handleStep(const QJsonObject &event);
    // The io exchange once its event is read; request is set for the
    // general reader's event.
    // tableEntry >= 0: an exchange the helper answered from that entry of
    // the bus table; nothing is written, the answer is checked instead.
    bool handleIo(double id, double cycles, const AvrPinValues &outputs, const AvrPinValues &pullups,
                  const QJsonObject *request, int tableEntry = -1, std::uint64_t outputsId = 0,
                  std::uint64_t pullupsId = 0);
    bool ioAccepted(double id, double cycles, const AvrPinValues &outputs, const AvrPinValues &pullups,
                    const QJsonObject *request, std::uint64_t outputsId = 0, std::uint64_t pullupsId = 0);
    const QByteArray *ioInputsJson(const IoRequest &read, const QJsonObject *request);
    bool matchesBusTable(double id, int tableEntry, const QByteArray &inputsJson);
    bool writeIoReply(double id, const QByteArray &inputsJson);
    bool handleIoObject(const QJsonObject &request, double id, int tableEntry);
    bool handleBusLog(const QJsonObject &event);
    bool handleBusLogLine();
    // Calls a handler; false when it threw (the run has failed) or the run
    // ended meanwhile.
    template <typename Call> bool callHandler(const Call &call);
    bool finishStep(double cycles, bool hasTotal, double total, bool yielded, QMap<QString, double> outputs,
                    QMap<QString, double> pullups, const QByteArray &serialBase64);
    void writeLine(const QJsonObject &line, bool *writeFailed = nullptr);
    // Writes one whole line and hands it to the helper at once.
    bool writeReply(const QByteArray &line);
    void armReplyTimer();
    // Appends what the helper wrote since the last call, from the carrier in
    // use, to stdoutBuffer; false when nothing came.
    bool takeOutput();
    // Bytes the shared exchange had no room for, as far as it has now.
    void flushShared();
    // Marks the studio asleep for the helper before the event loop waits;
    // output that came meanwhile is read on the next turn. While a step is
    // in flight the loop polls the exchange instead (pollShared), for up to
    // sharedPollMs after the last output, and the studio stays awake.
    void sleepShared();
    void pollShared();

    QProcess process;
    QTimer replyTimer;
    QByteArray stdoutBuffer;
    bool readingOutput = false;
    bool bridgeAnswered = false;
    QByteArray stderrBuffer;
    bool helperReady = false;
    bool replyPending = false;
    bool stopping = false;
    QMap<QString, double> lastPullups;
    Handler i2cHandler;
    Handler ioHandler;
    IoRequestHandler ioRequestHandler;
    IoInputsHandler ioInputsHandler;
    AvrIoLine ioLine;
    AvrBusLogLine busLogLine;
    AvrI2cLine i2cLine;
    AvrI2cRequests i2cRequests;
    AvrStepLine stepLine;
    qint32 i2cRequestCount = 0;
    qint32 ioRequestCount = 0;
    // The texts of the last few pins objects that passed the checks (the
    // bus pins' objects come back in turn); 0 names no text.
    struct CheckedTexts
    {
        std::uint64_t ids[8] = {};
        size_t next = 0;
        template <typename Check> bool checked(std::uint64_t id, const Check &check)
        {
            if (id && std::find(std::begin(ids), std::end(ids), id) != std::end(ids))
                return true;
            if (!check())
                return false;
            if (id)
                ids[next++ % std::size(ids)] = id;
            return true;
        }
    };
    CheckedTexts validOutputs, validPullups;
    quint64 ioQuantumCycles = 0;
    quint64 frequencyHz = 16000000;
    quint64 bridgedCycles = 0;
    quint64 stepCycles = 0;
    quint64 requestedCycles = 0;
    bool allowPartial = false;
    bool yielded = false;
    // The inputs of the last step and of the last io reply with their JSON:
    // equal numbers give equal text, so the text is made once while they last.
    QMap<QString, double> sentInputs;
    QByteArray sentInputsJson;
    QJsonObject repliedInputs;
    QByteArray repliedInputsJson;
    // The map handler's last map with its text, and each pin's key text and
    // the texts of its last values, in the map's order.
    struct PinText : AvrPinText
    {
        QString key;
        bool plain = false; // a name JSON writes as it is
        qsizetype at = 0;   // where its shown number stands in repliedMapJson
    };
    // False when the map cannot go to the helper.
    bool writeInputsText(const QMap<QString, double> &volts);
    enum class TextRewrite { Done, KeysDiffer, Refused };
    TextRewrite rewriteInputNumbers(const QMap<QString, double> &volts);
    bool writeInputTexts(const QMap<QString, double> &volts);
    QMap<QString, double> repliedMap;
    bool repliedMapMade = false;
    QByteArray repliedMapJson;
    // The last few maps the handler gave with their texts as written then:
    // a map shared with one of them gives that text again (the run's
    // inputs turn between a few maps).
    struct KeptInputs
    {
        QMap<QString, double> map;
        QByteArray json;
    };
    std::array<KeptInputs, 4> keptInputs;
    size_t nextKeptInputs = 0;
    std::vector<PinText> inputTexts;
    // The texts repliedMapJson was written from, in place (0: none).
    size_t writtenTexts = 0;
    QByteArray ioReply;
    bool offerShared = true;
    // Not offered by default: at today's solve cost certifying a table takes
    // longer than the round trips it saves.
    bool offerBusTable = false;
    bool busTableOn = false;
    std::vector<QByteArray> busTableInputs; // the last table's, as compact JSON
    bool replyTableSet = false;             // setReplyTable within the I2C handler
    QByteArray replyTableJson;
    std::vector<QByteArray> replyTableInputs;
    int tabledExchanges = 0;
    bool sharedOn = false;
    AvrSharedExchange shared;
    QPointer<QSocketNotifier> sharedBell;
    // A zero timer: each turn of the event loop looks at the exchange, so
    // the loop never sleeps while the helper works on a step.
    QTimer sharedPoll;
    QElapsedTimer sharedPollSince;
    // Reading what the helper left in the shared exchange after it ended.
    bool readingEnd = false;
    QByteArray sharedPending;
    // serveApart is answering; the failure it met, for finishApart.
    bool apart = false;
    // A step ended or was asked for apart: finishApart sets the reply timer.
    bool replyTimerApart = false;
    StepHandler stepHandler;
    QString apartFailure;
    qint64 apartServed = 0;
    qint64 apartStepsTaken = 0;
};

} // namespace studio::arduino
