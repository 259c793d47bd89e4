#pragma once

// The stand-in Quelta controller and SPIKE hub of these tests, the steps
// that connect them, and a step run on the next modal dialog.

#include "StandInPeer.h"
#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

class QueltaController : public StandInPeer
{
public:
    explicit QueltaController(const QStringList &options = {})
        : StandInPeer(KV_SOURCE_DIR "/tests/connections/fake_quelta.py", "KELVARIS_QUELTA_PORTS", options,
                      "--mountpoint")
    {}
    QByteArray file(const QString &name) const
    {
        QFile f(QDir(store()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

class SpikeHub : public StandInPeer
{
public:
    explicit SpikeHub(const QStringList &options = {})
        : StandInPeer(KV_SOURCE_DIR "/tests/connections/fake_spike.py", "KELVARIS_SPIKE_PORTS", options)
    {}
};

// Connects over a transport and waits for the result.
inline bool connectQuelta(studio::QueltaConnection &c, studio::QueltaConnection::Transport transport,
                          const QString &port)
{
    QSignalSpy finished(&c, &studio::QueltaConnection::operationFinished);
    c.connectStorage(transport, port, QString(), QString());
    return finished.wait(20000) && finished.last().at(1).toBool() && c.isConnected();
}

// Sends one request and waits for its end; true when it ended without error.
inline bool runSpike(studio::SpikeConnection &c, const QString &action, const QJsonObject &payload,
                     QString *error = nullptr, QJsonObject *result = nullptr)
{
    QSignalSpy finished(&c, &studio::SpikeConnection::finished);
    c.send(action, payload);
    if (!finished.wait(20000))
        return false;
    if (error)
        *error = finished.at(0).at(1).toString();
    if (result)
        *result = finished.at(0).at(2).toJsonObject();
    return finished.at(0).at(1).toString().isEmpty();
}

// Runs `step` on the dialog once it is shown modally.
inline void whenModalShown(const std::function<void(QDialog *)> &step)
{
    QTimer::singleShot(0, [step] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QDialog *>(QApplication::activeModalWidget()), 60000);
        step(qobject_cast<QDialog *>(QApplication::activeModalWidget()));
    });
}
