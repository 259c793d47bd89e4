/*
 * Starts a Python process that plays the brick, lets a test connect to it and shows what it
 * received. The constructor makes a temporary directory for the file tree, the frame log and an
 * optional rule script, then launches the process on the chosen link; the destructor ends it. In
 * between, a test calls attach() and drives the connection. frames(), commands() and file() read
 * the directory afresh at each call, so they show what is on disk at that moment.
 */
#pragma once

// Runs the stand-in EV3 brick (fake_ev3_brick.py under the real python3) on a
// pseudo terminal or on a SOCK_SEQPACKET socket pair, and reads back the
// frames it recorded.

#include "connections/EV3Connection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

namespace fakebrick {

inline QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

class Brick
{
public:
    enum class Link { Pty, Usb };

    explicit Brick(Link link, const QJsonArray &rules = {}, double battery = 8.0)
        : m_link(link)
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("root"));
        QStringList args{QStringLiteral(KV_SOURCE_DIR "/tests/connections/fake_ev3_brick.py"),
                         QStringLiteral("--root"),
                         root(),
                         QStringLiteral("--log"),
                         logPath(),
                         QStringLiteral("--battery"),
                         QString::number(battery)};
        if (!rules.isEmpty()) {
            QFile script(m_dir.filePath(QStringLiteral("rules.json")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QJsonDocument(rules).toJson());
            script.close();
            args << QStringLiteral("--script") << script.fileName();
        }
        if (link == Link::Pty) {
            args << QStringLiteral("--pty");
        } else {
            int pair[2];
            // A sequenced-packet socket keeps message boundaries, so one write arrives as one
            // read, as reports on a hidraw device do.
            QCOMPARE(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
            m_studioFd = pair[0];
            const int brickFd = pair[1];
            // Runs in the child between fork and exec. The 3 must match the --fd argument below.
            m_process.setChildProcessModifier([brickFd] { ::dup2(brickFd, 3); });
            args << QStringLiteral("--fd") << QStringLiteral("3");
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process.start(python(), args);
            QVERIFY(m_process.waitForStarted());
            ::close(brickFd);
            // This link has no port name to read from the process, so m_port stays empty.
            return;
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python(), args);
        QVERIFY(m_process.waitForStarted());
        QVERIFY(m_process.waitForReadyRead(10000));
        // Ready data may be only part of the line, so this waits until a whole one is there, up to
        // 10 s for each piece.
        while (!m_process.canReadLine())
            QVERIFY(m_process.waitForReadyRead(10000));
        m_port = QString::fromUtf8(m_process.readLine()).trimmed();
    }

    ~Brick()
    {
        if (m_studioFd >= 0)
            ::close(m_studioFd);
        m_process.kill();
        m_process.waitForFinished();
    }

    // Opens the connection on this brick's link.
    bool attach(studio::EV3Connection &connection)
    {
        if (m_link == Link::Pty)
            return connection.connectBluetooth(m_port);
        const int fd = m_studioFd;
        // The descriptor is handed over for good: -1 keeps the destructor from closing a number
        // that may by then belong to another file. A USB brick can thus be attached once.
        m_studioFd = -1;
        return connection.adoptUsbDescriptor(fd, QStringLiteral("/dev/hidraw-test"));
    }

    QString port() const { return m_port; }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("frames.jsonl")); }
    QString prjs() const { return root() + QStringLiteral("/home/root/lms2012/prjs"); }

    QList<QJsonObject> frames() const
    {
        QList<QJsonObject> result;
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        // The log holds one JSON object per line; the empty piece after the last newline is
        // skipped.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                result << QJsonDocument::fromJson(line).object();
        }
        return result;
    }

    // First payload bytes (hex) of every recorded frame, e.g. "9b", "92".
    QStringList commands() const
    {
        QStringList result;
        for (const QJsonObject &f : frames())
            result << f.value(QStringLiteral("payload")).toString().left(2);
        return result;
    }

    // The path is relative to lms2012. A missing file and an empty one both give an empty array.
    QByteArray file(const QString &brickRelative) const
    {
        QFile f(root() + QStringLiteral("/home/root/lms2012/") + brickRelative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    Link m_link;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_port;
    int m_studioFd = -1;
};

// Builds one entry for the constructor's rules array. A name given twice keeps its last value.
inline QJsonObject rule(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject r;
    for (const auto &f : fields)
        r.insert(f.first, f.second);
    return r;
}

} // namespace fakebrick
