#pragma once

// A stand-in device of ours (a Python script under tests/) on a pseudo
// terminal: started with a store folder and a command log, it prints the
// terminal's path first, which goes into the environment variable the
// client's bridge reads its ports from. A peer with a USB disk gets a
// "disk" folder passed after `diskOption`.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class StandInPeer
{
public:
    StandInPeer(const QString &script, const char *portsVariable, const QStringList &options,
                const QString &diskOption = {})
    {
        QDir(m_dir.path()).mkpath("store");
        QStringList arguments{script, "--store", store(), "--log", m_dir.filePath("log.jsonl")};
        if (!diskOption.isEmpty()) {
            QDir(m_dir.path()).mkpath("disk");
            arguments << diskOption << disk();
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", arguments + options);
        if (m_process.waitForStarted()) {
            while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {}
            m_port = QString::fromUtf8(m_process.readLine()).trimmed();
        }
        qputenv(portsVariable, m_port.toUtf8());
    }
    ~StandInPeer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    StandInPeer(const StandInPeer &) = delete;
    StandInPeer &operator=(const StandInPeer &) = delete;

    QString port() const { return m_port; }
    QString store() const { return m_dir.filePath("store"); }
    QString disk() const { return m_dir.filePath("disk"); }
    // The commands the peer was sent, in order.
    QStringList commands() const
    {
        QStringList out;
        QFile f(m_dir.filePath("log.jsonl"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &l : f.readAll().split('\n'))
                if (!l.isEmpty())
                    out << QJsonDocument::fromJson(l).object().value("cmd").toString();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_port;
};
