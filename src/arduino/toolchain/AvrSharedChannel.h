// A blocking client's carrier to the AVR helper, as the studio's client
// negotiates it: the shared-memory offer on the command line, taken when the
// helper's "ready" names it, else the helper's pipes as before. Lines keep
// their bytes whichever carries them. For loops that own the helper's
// QProcess and wait without an event loop (test loops, benchmarks).
#pragma once

#include "AvrSharedExchange.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace studio::arduino {

class AvrSharedChannel
{
public:
    // Before start: offers the exchange on `arguments` (unless `offer` is
    // false or the memory cannot be made) and keeps its descriptors open in
    // the child.
    void prepare(QProcess &process, QStringList &arguments, bool offer = true)
    {
        m_on = false;
        m_in.clear();
        m_from = 0;
        if (!offer || !m_shared.create()) {
            m_shared.close();
            process.setChildProcessModifier({});
            return;
        }
        arguments << QString::fromLatin1(AvrSharedExchange::kOption) << QString::fromStdString(m_shared.offer());
        process.setChildProcessModifier([this] { m_shared.keepAcrossExec(); });
    }

    // The helper's "ready": the exchange carries everything after it when
    // the helper took the offer.
    void accept(const QJsonObject &ready)
    {
        m_on = m_shared.isOpen()
               && ready.value(QLatin1String(AvrSharedExchange::kReadyMember)).toString()
                      == QLatin1String(AvrSharedExchange::kReadyValue);
        if (!m_on)
            m_shared.close();
    }

    bool isShared() const { return m_on; }

    // The next line with its line feed; false when the helper ended or sent
    // nothing for `timeoutMs`.
    bool readLine(QProcess &process, QByteArray *line, int timeoutMs)
    {
        if (!m_on)
            return readPipeLine(process, line, timeoutMs);
        QElapsedTimer waited; // from the first look that found nothing
        for (;;) {
            const qsizetype feed = m_in.indexOf('\n', m_from);
            if (feed >= 0) {
                line->resize(feed + 1 - m_from);
                memcpy(line->data(), m_in.constData() + m_from, size_t(feed + 1 - m_from));
                m_from = feed + 1;
                if (m_from == m_in.size()) {
                    m_in.resize(0);
                    m_from = 0;
                }
                return true;
            }
            if (m_from) {
                m_in.remove(0, m_from);
                m_from = 0;
            }
            // straight into the buffer's room, which it keeps from line to line
            const qsizetype at = m_in.size();
            m_in.resize(at + kChunk);
            const size_t got = m_shared.read(m_in.data() + at, size_t(kChunk));
            m_in.resize(at + qsizetype(got));
            if (got)
                continue;
            if (!waited.isValid())
                waited.start();
            if (m_shared.waitFor([this] { return m_shared.readable(); }, kSpinNs, 100) == AvrSharedExchange::Ready)
                continue;
            // its standard error drained meanwhile, so that it never blocks there
            process.waitForReadyRead(0);
            if (process.state() == QProcess::NotRunning || process.waitForFinished(0)) {
                if (!m_shared.readable())
                    return false;
            } else if (waited.elapsed() > timeoutMs) {
                return false;
            }
        }
    }

    // Writes a whole line; false when the helper is gone.
    bool write(QProcess &process, const QByteArray &line)
    {
        if (!m_on)
            return process.write(line) == line.size();
        const char *at = line.constData();
        size_t left = size_t(line.size());
        while (left) {
            const size_t n = m_shared.write(at, left);
            at += n;
            left -= n;
            if (!left)
                break;
            if (m_shared.waitFor([this] { return m_shared.writable(); }, kSpinNs, 100) != AvrSharedExchange::Ready) {
                process.waitForReadyRead(0);
                if (process.state() == QProcess::NotRunning || process.waitForFinished(0))
                    return false;
            }
        }
        return true;
    }

    void close()
    {
        m_on = false;
        m_shared.close();
        m_in.clear();
        m_from = 0;
    }

private:
    // The helper answers within microseconds while it only runs the sketch up
    // to its next pin change: spin a little before sleeping.
    static constexpr int64_t kSpinNs = 50000;
    static constexpr qsizetype kChunk = 65536;

    static bool readPipeLine(QProcess &process, QByteArray *line, int timeoutMs)
    {
        if (!process.canReadLine()) {
            QElapsedTimer spin;
            spin.start();
            while (!process.canReadLine() && process.state() == QProcess::Running && spin.nsecsElapsed() < kSpinNs) {
                process.waitForReadyRead(0);
                QThread::yieldCurrentThread(); // others run meanwhile on a loaded machine
            }
        }
        while (!process.canReadLine()) {
            if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(timeoutMs))
                return false;
        }
        // into the caller's buffer, which keeps its capacity from line to line
        line->resize(process.bytesAvailable() + 1);
        const qint64 size = process.readLine(line->data(), line->size());
        line->resize(qsizetype(std::max<qint64>(size, 0)));
        return true;
    }

    AvrSharedExchange m_shared;
    bool m_on = false;
    QByteArray m_in;
    qsizetype m_from = 0;
};

} // namespace studio::arduino
