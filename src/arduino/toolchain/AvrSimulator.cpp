// The helper's process and its exchange: start, stop, the step request, the
// replies written back and the polling of the shared-memory exchange.
#include "AvrSimulator.h"

#include "TimeScale.h"
#include "core/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace studio::arduino {

namespace {

constexpr int replyTimeoutMs = 10000;
constexpr quint64 maxStepCycles = 160000;
constexpr qint64 outputPollNs = 50000;
// How long the event loop goes on polling the exchange without output
// during a step before it may sleep until the helper rings.
constexpr qint64 sharedPollMs = 2;
constexpr qsizetype maxErrorOutput = 16000;

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

AvrSimulator::AvrSimulator(QObject *parent)
    : QObject(parent)
{
    replyTimer.setSingleShot(true);
    sharedPoll.setInterval(0);
    connect(&sharedPoll, &QTimer::timeout, this, &AvrSimulator::pollShared);
    connect(&replyTimer, &QTimer::timeout, this, [this] { fail(Localization::tr("AVR-движок не ответил вовремя.")); });
    connect(&process, &QProcess::readyReadStandardOutput, this, &AvrSimulator::readOutput);
    connect(&process, &QProcess::readyReadStandardError, this, &AvrSimulator::readError);
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && !stopping)
            fail(process.errorString());
    });
    connect(&process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus) {
        // What the helper wrote before it ended comes first, as the rest of a
        // pipe does: read while the helper still counts as running.
        if (sharedOn && !stopping && !readingOutput) {
            QPointer<AvrSimulator> self(this);
            readingEnd = true;
            readOutput();
            if (!self)
                return;
            readingEnd = false;
        }
        replyTimer.stop();
        replyPending = false;
        helperReady = false;
        if (!stopping)
            emit failed(
                Localization::tr("AVR-движок завершился (%1). %2").arg(exitCode).arg(QString::fromUtf8(stderrBuffer)));
    });
}

AvrSimulator::~AvrSimulator()
{
    stop();
    process.disconnect(this);
}

QString AvrSimulator::locateHelper()
{
    const QString fromEnv = qEnvironmentVariable("KELVARIS_AVR_HELPER");
    if (!fromEnv.isEmpty())
        return isExecutableFile(fromEnv) ? fromEnv : QString();
    const QString besideApp =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvaris-avr-helper"));
    if (isExecutableFile(besideApp))
        return besideApp;
    return QStandardPaths::findExecutable(QStringLiteral("kelvaris-avr-helper"));
}

bool AvrSimulator::isHelperAvailable()
{
    return !locateHelper().isEmpty();
}

bool AvrSimulator::isRunning() const
{
    return helperReady && (process.state() == QProcess::Running || readingEnd);
}

void AvrSimulator::setIoQuantumCycles(quint64 value)
{
    ioQuantumCycles = std::min(value, maxStepCycles);
}

void AvrSimulator::armReplyTimer()
{
    if (apart) {
        replyTimerApart = true; // the timer belongs to the owner's thread
        return;
    }
    replyTimer.start(scaledMs(replyTimeoutMs));
}

void AvrSimulator::start(const QString &elfPath, const QString &board, quint64 frequency)
{
    stop();
    const QString helper = locateHelper();
    if (helper.isEmpty()) {
        emit failed(
            Localization::tr("Не установлен AVR-движок kelvaris-avr-helper. Электрические схемы без платы доступны."));
        return;
    }
    static const QStringList boards{QStringLiteral("uno"), QStringLiteral("nano"), QStringLiteral("nano-old"),
                                    QStringLiteral("mega")};
    if (!QFileInfo(elfPath).isFile() || !boards.contains(board)) {
        emit failed(Localization::tr("Нужны существующая AVR-прошивка ELF и профиль Uno, Nano или Mega."));
        return;
    }
    stopping = false;
    stdoutBuffer.clear();
    stderrBuffer.clear();
    lastPullups.clear();
    replyPending = true;
    i2cRequestCount = ioRequestCount = 0;
    bridgedCycles = stepCycles = requestedCycles = 0;
    allowPartial = yielded = bridgeAnswered = false;
    apartFailure.clear();
    apartServed = 0;
    apartStepsTaken = 0;
    replyTimerApart = false;
    frequencyHz = frequency;
    QStringList arguments{QStringLiteral("--elf"),       elfPath,
                          QStringLiteral("--board"),     board,
                          QStringLiteral("--frequency"), QString::number(frequency)};
    // The offer of the shared-memory exchange; the helper's ready event says
    // whether it took it. Only the helper inherits the descriptors.
    if (offerShared && shared.create()) {
        arguments << QString::fromLatin1(AvrSharedExchange::kOption) << QString::fromStdString(shared.offer());
        process.setChildProcessModifier([this] { shared.keepAcrossExec(); });
    } else {
        shared.close();
        process.setChildProcessModifier({});
    }
    // The offer of the bus table; the ready event says whether it was taken.
    busTableOn = false;
    busTableInputs.clear();
    tabledExchanges = 0;
    if (offerBusTable)
        arguments << QStringLiteral("--bus-table");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Localization::passLanguage(environment);
    process.setProcessEnvironment(environment);
    process.start(helper, arguments, QIODevice::ReadWrite);
    armReplyTimer();
}

void AvrSimulator::writeLine(const QJsonObject &line, bool *writeFailed)
{
    QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    if (sharedOn) {
        writeReply(bytes);
        if (writeFailed)
            *writeFailed = false;
        return;
    }
    const qint64 written = process.write(bytes);
    if (writeFailed)
        *writeFailed = written != bytes.size();
}

bool AvrSimulator::writeReply(const QByteArray &line)
{
    if (sharedOn) {
        // what finds no room waits, in order, until the helper has read more
        const size_t done = sharedPending.isEmpty() ? shared.write(line.constData(), size_t(line.size())) : 0;
        if (done < size_t(line.size()))
            sharedPending.append(line.constData() + done, line.size() - qsizetype(done));
        return true;
    }
    if (process.write(line) != line.size())
        return false;
    // Without waiting for the event loop to find the pipe writable.
    process.waitForBytesWritten(0);
    return true;
}

void AvrSimulator::step(quint64 cycles, const QMap<QString, double> &inputs, bool partial)
{
    if (!isRunning() || replyPending)
        return;
    if (sentInputsJson.isEmpty() || inputs != sentInputs) {
        sentInputs = inputs;
        sentInputsJson = pinMapJson(inputs);
    }
    requestedCycles = std::max<quint64>(1, std::min(cycles, maxStepCycles));
    allowPartial = partial;
    yielded = false;
    replyPending = true;
    i2cRequestCount = ioRequestCount = 0;
    bridgedCycles = 0;
    armReplyTimer();
    // The line as QJsonDocument writes the request (keys in order, whole
    // numbers without a fraction).
    QByteArray line;
    line.reserve(sentInputsJson.size() + 112);
    line.append("{\"allowPartial\":").append(allowPartial ? "true" : "false");
    line.append(",\"cycles\":").append(QByteArray::number(requestedCycles));
    line.append(",\"inputs\":").append(sentInputsJson);
    line.append(",\"ioQuantumCycles\":").append(QByteArray::number(ioQuantumCycles));
    line.append(",\"op\":\"step\",\"reactive\":")
        .append(ioHandler || ioRequestHandler || ioInputsHandler ? "true" : "false")
        .append("}\n");
    writeReply(line);
    // a step asked for within a read: its first lines come within
    // microseconds, so the read looks for them before it returns
    if (readingOutput)
        bridgeAnswered = true;
    // a step asked for outside a read: the loop polls for its output too
    if (sharedOn && !readingOutput)
        sleepShared();
}

void AvrSimulator::sendSerial(const QByteArray &data)
{
    if (!isRunning())
        return;
    writeLine({{QStringLiteral("op"), QStringLiteral("serial")},
               {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}});
}

void AvrSimulator::stop()
{
    stopping = true;
    replyTimer.stop();
    replyTimerApart = false;
    sharedPoll.stop();
    replyPending = false;
    helperReady = false;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    stdoutBuffer.clear();
    lastPullups.clear();
    i2cRequestCount = ioRequestCount = 0;
    bridgedCycles = stepCycles = requestedCycles = 0;
    allowPartial = yielded = false;
    sharedOn = readingEnd = false;
    if (sharedBell) {
        // it may be the notifier whose signal runs this
        sharedBell->setEnabled(false);
        sharedBell->deleteLater();
        sharedBell = nullptr;
    }
    shared.close();
    sharedPending.clear();
    sentInputs.clear();
    sentInputsJson.clear();
    repliedInputs = QJsonObject();
    repliedInputsJson.clear();
    repliedMap.clear();
    repliedMapMade = false;
    repliedMapJson.clear();
    keptInputs = {};
    writtenTexts = 0;
}

void AvrSimulator::fail(const QString &message)
{
    if (apart) {
        // the process and the timers belong to the owner's thread
        if (apartFailure.isEmpty())
            apartFailure = message;
        haltApart();
        return;
    }
    stop();
    emit failed(message);
}

void AvrSimulator::haltApart()
{
    stopping = true;
    helperReady = false;
}

void AvrSimulator::finishApart()
{
    if (std::exchange(replyTimerApart, false)) {
        if (replyPending)
            armReplyTimer();
        else
            replyTimer.stop();
    }
    if (!apartFailure.isEmpty()) {
        const QString message = std::exchange(apartFailure, QString());
        stop();
        emit failed(message);
        return;
    }
    if (stopping || !sharedOn)
        return;
    // What was read apart and left, and what comes next: read on the next
    // turn, the loop polling meanwhile.
    sleepShared();
    if (!stdoutBuffer.isEmpty() || shared.readable())
        QMetaObject::invokeMethod(this, &AvrSimulator::readOutput, Qt::QueuedConnection);
}

void AvrSimulator::readError()
{
    stderrBuffer.append(process.readAllStandardError());
    if (stderrBuffer.size() > maxErrorOutput)
        stderrBuffer = stderrBuffer.right(maxErrorOutput);
}

void AvrSimulator::flushShared()
{
    qsizetype done = 0;
    while (done < sharedPending.size()) {
        const size_t n = shared.write(sharedPending.constData() + done, size_t(sharedPending.size() - done));
        if (!n)
            break;
        done += qsizetype(n);
    }
    sharedPending.remove(0, done);
}

void AvrSimulator::sleepShared()
{
    if (!sharedOn || stopping) {
        sharedPoll.stop();
        return;
    }
    if (replyPending && isRunning()) {
        // A step in flight: a loop that sleeps here is woken by the helper's
        // bell, often onto the helper's processor, and both then sleep and
        // wake at every exchange. Awake and polling, neither waits on the
        // other's wake-up; the loop still handles its events between polls.
        shared.setAsleep(false);
        sharedPollSince.start();
        if (!sharedPoll.isActive())
            sharedPoll.start();
        return;
    }
    sharedPoll.stop();
    shared.setAsleep(true);
    // output between the last look and the mark rang no bell
    if (shared.readable())
        QMetaObject::invokeMethod(this, &AvrSimulator::readOutput, Qt::QueuedConnection);
}

void AvrSimulator::pollShared()
{
    if (readingOutput)
        return;
    if (sharedOn && !stopping && shared.readable()) {
        readOutput();
        return;
    }
    if (!sharedOn || stopping || !replyPending || !isRunning() || sharedPollSince.elapsed() >= sharedPollMs) {
        // nothing for a while: sleep until the helper rings
        sharedPoll.stop();
        if (sharedOn && !stopping) {
            shared.setAsleep(true);
            if (shared.readable())
                QMetaObject::invokeMethod(this, &AvrSimulator::readOutput, Qt::QueuedConnection);
        }
    }
}

bool AvrSimulator::pollForOutput()
{
    // While a step runs the helper answers a reply (or a step asked for in a
    // read) within microseconds, but a reader asleep in the event loop wakes
    // far later: look for its next line a little before going back there.
    if (!bridgeAnswered || !replyPending || !isRunning())
        return false;
    bridgeAnswered = false;
    if (sharedOn)
        return shared.waitFor([this] { return shared.readable(); }, outputPollNs, 0) == AvrSharedExchange::Ready;
    QElapsedTimer spin;
    spin.start();
    QPointer<AvrSimulator> self(this);
    do {
        const bool more = process.waitForReadyRead(0);
        if (!self || !isRunning())
            return false;
        if (more)
            return true;
        QThread::yieldCurrentThread(); // others run meanwhile on a loaded machine
    } while (spin.nsecsElapsed() < outputPollNs);
    return false;
}

} // namespace studio::arduino
