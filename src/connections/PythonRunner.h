#pragma once

// studio::PythonRunner: the studio's runner of Python scripts of the
// installation: the blocking program check and the live check of an editor.

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

class QProcess;

namespace studio {

class World;

class PythonRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLiveSource = 2097152;

    explicit PythonRunner(World *world, QObject *parent = nullptr);
    ~PythonRunner() override;

    QString pythonProgram(QString *error = nullptr) const;
    QProcessEnvironment processEnvironment() const;

    bool checkProgram(const QString &filename, const QString &source, QString *error = nullptr);
    void checkLive(QObject *requester, const QString &filename, const QString &source, const QStringList &commands,
                   std::function<void(const QJsonArray &)> callback, bool ev3Python);

    // A factor for the checks' 5-second limits, for tests.
    void setTimeScale(double scale) { timeScale = scale; }

private:
    void finishLiveCheck(QObject *requester, QProcess *process, const std::function<void(const QJsonArray &)> &callback,
                         bool success);
    int scaled(int ms) const { return qMax(1, int(ms * timeScale)); }

    World *world;
    QHash<QObject *, QPointer<QProcess>> liveChecks;
    double timeScale = 1.0;
};

} // namespace studio
