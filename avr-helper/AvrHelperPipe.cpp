// Pipe I/O: requests read from standard input or the shared-memory
// exchange, replies and events written back, and the lines that come while
// a bridge exchange awaits its reply.
#include "AvrHelperState.h"
#include "AvrHelperText.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace studio::arduino::helper {

QString bridgeError;
uint64_t bridgeRequestId = 0;
QList<QJsonObject> deferredCommands;

AvrSharedExchange shared;
bool sharedOn = false;

namespace {

// Standard input has ended while the exchange carries the requests: the
// studio is gone or wants the helper to end once it has read the rest.
bool inputEnded = false;

// Standard input while the exchange carries the requests: its end is the end
// of input; bytes on it belong to no request and are dropped.
void watchInput()
{
    char scratch[4096];
    ssize_t got;
    do
        got = ::read(STDIN_FILENO, scratch, sizeof scratch);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        inputEnded = true;
}

} // namespace

// ---------------------------------------------------------------- output

// One or more whole lines to the studio, flushed.
void writeOut(const char *data, size_t size)
{
    if (!sharedOn) {
        fwrite(data, 1, size, stdout);
        fflush(stdout);
        return;
    }
    for (;;) {
        const size_t n = shared.write(data, size);
        data += n;
        size -= n;
        // with the input ended nobody may read any more, as with a closed pipe
        if (!size || inputEnded)
            return;
        if (shared.waitFor([] { return shared.writable(); }, int64_t(kReplySpinMicroseconds) * 1000, -1, STDIN_FILENO)
            == AvrSharedExchange::OtherFd)
            watchInput();
    }
}

void writeOut(const QByteArray &bytes)
{
    writeOut(bytes.constData(), size_t(bytes.size()));
}

void emitJson(const QJsonObject &object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    writeOut(line);
}

void error(const QString &text)
{
    emitJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), text}});
}

// ---------------------------------------------------------------- input

namespace {

// Standard input, read in blocks.
struct InputBuffer
{
    char data[65536];
    size_t begin = 0;
    size_t end = 0;
};
InputBuffer input;

// Polls standard input for up to `microseconds`; true when it can be read.
bool spinForInput(int microseconds)
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::poll(&in, 1, 0) != 0)
            return true;
        sched_yield(); // a loaded machine runs others meanwhile, the peer too
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000 + (now.tv_nsec - start.tv_nsec) / 1000 >= microseconds)
            return false;
    }
}

// Bytes of requests into `to`, at most `size`; 0 at the end of input.
// `spin`: microseconds to poll first.
ssize_t readInput(char *to, size_t size, int spin)
{
    if (!sharedOn) {
        if (spin > 0)
            spinForInput(spin);
        ssize_t got;
        do
            got = ::read(STDIN_FILENO, to, size);
        while (got < 0 && errno == EINTR);
        return got;
    }
    for (;;) {
        // what the studio wrote before its input ended is still read
        const size_t n = shared.read(to, size);
        if (n)
            return ssize_t(n);
        if (inputEnded)
            return 0;
        if (shared.waitFor([] { return shared.readable(); }, int64_t(spin) * 1000, -1, STDIN_FILENO)
            == AvrSharedExchange::OtherFd)
            watchInput();
    }
}

} // namespace

// Reads one line without its line feed; false with an empty text at the end
// of input. The line stays valid until the next call. `spin`: microseconds
// to poll first, where the peer is about to answer.
bool readLine(QByteArray **out, QString *text, int spin)
{
    static QByteArray line, inBlock;
    if (!line.isEmpty()) // resizing an empty one allocates
        line.resize(0);
    bool any = false;
    for (;;) {
        if (input.begin == input.end) {
            const ssize_t got = readInput(input.data, sizeof input.data, spin);
            if (got <= 0)
                break;
            input.begin = 0;
            input.end = size_t(got);
        }
        any = true;
        const char *from = input.data + input.begin;
        const size_t available = input.end - input.begin;
        const char *feed = static_cast<const char *>(memchr(from, '\n', available));
        const size_t part = feed ? size_t(feed - from) : available;
        if (line.size() + qsizetype(part) > kMaxRequestBytes) {
            *text = tr("Слишком большой запрос AVR.");
            return false;
        }
        if (feed && line.isEmpty()) {
            // whole in the block: not copied, the block stays as it is until the next call
            inBlock = QByteArray::fromRawData(from, qsizetype(part));
            input.begin += part + 1;
            *out = &inBlock;
            return true;
        }
        line.append(from, qsizetype(part));
        input.begin += part + (feed ? 1 : 0);
        if (feed)
            break;
    }
    if (!any) {
        text->clear();
        return false;
    }
    *out = &line;
    return true;
}

QString opOf(const QJsonObject &request)
{
    const QJsonValue v = request.value(QLatin1String("op"));
    return v.isString() ? v.toString() : QString();
}

// A parsed line while a reply is awaited: serial data and steps wait for
// later; true with `done` set for the reply itself.
bool takeBridgeLine(const QJsonObject &request, const QString &expected, uint64_t id, bool *done)
{
    QString text;
    const QString op = opOf(request);
    if (op == QLatin1String("serial")) {
        if (!enqueueSerial(request, &text)) {
            bridgeError = text;
            return false;
        }
        return true;
    }
    if (op == QLatin1String("step")) {
        qsizetype total = QJsonDocument(request).toJson(QJsonDocument::Compact).size();
        for (const QJsonObject &d : std::as_const(deferredCommands))
            total += QJsonDocument(d).toJson(QJsonDocument::Compact).size();
        if (total > kMaxRequestBytes || deferredCommands.size() >= 16) {
            bridgeError = tr("Переполнена очередь команд AVR во время обмена с электрической моделью.");
            return false;
        }
        deferredCommands.append(request);
        return true;
    }
    if (op == expected && avrReplyIdMatches(request, id)) {
        *done = true;
        return true;
    }
    bridgeError = tr("Неожиданный ответ электрической модели AVR.");
    return false;
}

} // namespace studio::arduino::helper
