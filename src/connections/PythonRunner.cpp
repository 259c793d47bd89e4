/*
 * Checks Python source by running a checker script in a child process, either blocking the caller
 * or in the background for an editor. Background checks are keyed by requester in liveChecks,
 * where the newest process replaces the older one; a process whose entry is gone or replaced ends
 * without a callback. Both a finished process and one that failed to start end in finishLiveCheck,
 * which alone calls back and releases the process.
 */
#include "connections/PythonRunner.h"

#include "connections/QueltaConnection.h"
#include "core/Localization.h"
#include "core/PythonInterpreter.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

namespace studio {

PythonRunner::PythonRunner(World *world, QObject *parent)
    : QObject(parent)
    , world(world)
{
    if (world)
        connect(world, &World::advanced, this, &PythonRunner::onWorldAdvanced);
}

PythonRunner::~PythonRunner()
{
    stop();
    // With the map emptied first, a finished signal delivered during the waits below matches no
    // entry and so calls no callback. That covers superseded checks too, which are killed but may
    // still be children.
    const auto checks = liveChecks;
    liveChecks.clear();
    for (const QPointer<QProcess> &process : checks) {
        if (process) {
            process->disconnect(this);
            process->kill();
        }
    }
    for (QProcess *child : findChildren<QProcess *>()) {
        if (child->state() != QProcess::NotRunning)
            child->waitForFinished(1000);
    }
}

QString PythonRunner::pythonProgram(QString *error) const
{
    return findPythonInterpreter(error);
}

QProcessEnvironment PythonRunner::processEnvironment() const
{
    return pythonProcessEnvironment();
}

// Blocks the calling thread: the start and the check each get their own limit, 5 seconds at a
// scale of 1. Only an answer with ok set to true passes; output that is not JSON parses to an
// empty object and counts as a failure.
bool PythonRunner::checkProgram(const QString &filename, const QString &source, QString *error)
{
    QString text;
    const QString python = pythonProgram(&text);
    if (python.isEmpty()) {
        if (error)
            *error = text;
        return false;
    }
    QProcess process;
    process.setProcessEnvironment(processEnvironment());
    process.start(python,
                  {QStringLiteral("-I"), QStringLiteral("-B"), QStringLiteral("-u"),
                   queltaRuntimeDirectory() + QStringLiteral("/check_program.py")},
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(scaled(5000))) {
        if (error)
            *error = Localization::tr("Python не запустился: ") + process.errorString();
        return false;
    }
    const QJsonObject request{{QStringLiteral("filename"), filename}, {QStringLiteral("source"), source}};
    process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(scaled(5000))) {
        process.kill();
        process.waitForFinished(1000);
        if (error)
            *error = Localization::tr("Проверка Python не завершилась за 5 секунд.");
        return false;
    }
    const QJsonObject answer = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    if (answer.value(QStringLiteral("ok")).toBool(false))
        return true;
    if (error) {
        const QJsonObject details = answer.value(QStringLiteral("details")).toObject();
        QString message = details.value(QStringLiteral("message")).toString();
        const int line = details.value(QStringLiteral("line")).toInt(0);
        if (line > 0)
            message += Localization::tr(" Строка %1.").arg(line);
        const QString hint = details.value(QStringLiteral("hint")).toString();
        if (!hint.isEmpty())
            message += QLatin1Char('\n') + hint;
        // Standard error is the fallback when the answer carries no text, for instance after a
        // traceback.
        if (message.isEmpty())
            message = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (message.isEmpty())
            message = Localization::tr("Python вернул некорректный ответ проверки.");
        *error = message;
    }
    return false;
}

void PythonRunner::checkLive(QObject *requester, const QString &filename, const QString &source,
                             const QStringList &commands, std::function<void(const QJsonArray &)> callback,
                             bool ev3Python)
{
    // The older check is stopped even if the new one is turned away below; its killed process then
    // removes its own entry without a callback.
    if (QProcess *older = liveChecks.value(requester))
        older->kill();
    const QString python = pythonProgram(nullptr);
    const QByteArray bytes = source.toUtf8();
    // The limit counts UTF-8 bytes, so at two bytes a letter 1048576 Cyrillic letters just fit.
    if (python.isEmpty() || bytes.size() > MaxLiveSource)
        return;
    auto *process = new QProcess(this);
    liveChecks.insert(requester, process);
    process->setProcessEnvironment(processEnvironment());
    // Dropping the entry keeps the callback from running for a requester that is gone, and keeps a
    // new object at the same address from matching it.
    connect(requester, &QObject::destroyed, process, [this, requester, process] {
        if (liveChecks.value(requester) == process)
            liveChecks.remove(requester);
        process->kill();
    });
    connect(process, &QProcess::finished, this, [=, this](int exitCode, QProcess::ExitStatus status) {
        finishLiveCheck(requester, process, callback, exitCode == 0 && status == QProcess::NormalExit);
    });
    connect(process, &QProcess::errorOccurred, this, [=, this](QProcess::ProcessError error) {
        // QProcess sends no finished after a failed start, but does send it after a crash, so
        // handling a crash here as well would end the check twice.
        if (error == QProcess::FailedToStart)
            finishLiveCheck(requester, process, callback, false);
    });
    QByteArray input;
    if (ev3Python) {
        input = bytes;
    } else {
        const QJsonObject request{{QStringLiteral("filename"), filename},
                                  {QStringLiteral("source"), source},
                                  {QStringLiteral("live"), true},
                                  {QStringLiteral("commands"), QJsonArray::fromStringList(commands)}};
        input = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    }
    connect(process, &QProcess::started, process, [process, input] {
        process->write(input);
        process->closeWriteChannel();
    });
    // The process is the timer's context, so the timer does nothing once the process is deleted. A
    // kill here shows up as a crash exit, which counts as no success.
    QTimer::singleShot(scaled(5000), process, [process] { process->kill(); });
    QStringList arguments{QStringLiteral("-I"), QStringLiteral("-B"), QStringLiteral("-u")};
    if (ev3Python) {
        const QString dir = QCoreApplication::applicationDirPath();
        arguments << (dir.isEmpty() ? QDir::currentPath() : dir) + QStringLiteral("/runtime/ev3-python/lower.py")
                  << QStringLiteral("--check");
    } else {
        arguments << queltaRuntimeDirectory() + QStringLiteral("/check_program.py");
    }
    process->start(python, arguments, QIODevice::ReadWrite);
}

void PythonRunner::finishLiveCheck(QObject *requester, QProcess *process,
                                   const std::function<void(const QJsonArray &)> &callback, bool success)
{
    // A superseded process fails this test. The entry goes before the callback, so that a callback
    // starting a new check finds no old one to kill.
    if (liveChecks.value(requester) == process) {
        liveChecks.remove(requester);
        if (success) {
            const QJsonObject answer = QJsonDocument::fromJson(process->readAllStandardOutput()).object();
            if (answer.value(QStringLiteral("ok")).toBool(false) && callback)
                callback(answer.value(QStringLiteral("diagnostics")).toArray());
        }
    }
    // Deletion is deferred because this runs inside a signal of the process itself.
    process->deleteLater();
}

} // namespace studio
