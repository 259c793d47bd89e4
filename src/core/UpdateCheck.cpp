/*
 * Checks for a new version, downloads it and starts its installation by running a Node script as a
 * separate process. checkForUpdates leads through the steps "check", "download" and "install",
 * which share one UpdaterLaunch and so one temporary folder. The script answers with JSON lines:
 * progress carries "percent", and another object becomes the reply whose "status" decides the next
 * step. Dialogs and the updater run nested event loops in which the window may be destroyed, so it
 * is held in a QPointer and tested again after them.
 */
#include "core/UpdateCheck.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace studio {

namespace {

using Localization::tr;

// Node reads these from the environment; inherited values could change its options, module search,
// proxy use or certificate checks in the updater.
const char *const kStrippedVariables[] = {"NODE_OPTIONS",        "NODE_PATH",          "NODE_TLS_REJECT_UNAUTHORIZED",
                                          "NODE_EXTRA_CA_CERTS", "NODE_USE_ENV_PROXY", "NODE_USE_SYSTEM_CA"};

QString preparationFailedText()
{
    return Localization::pick(
        "Не удалось подготовить обновление. Проверьте подключение, свободное место и права на папку программы.",
        "Cannot prepare the update. Check your connection, storage and write access to the application folder.",
        "Праверце злучэнне, вольнае месца і правы запісу ў папку праграмы.",
        "Желіні, бос орынды және бағдарлама қалтасына жазу құқығын тексеріңіз.",
        "无法准备更新。请检查网络连接、可用空间和应用目录的写入权限。");
}

QString installFailedText()
{
    return Localization::pick("Не удалось установить обновление.", "The update could not be installed.",
                              "Не ўдалося ўсталяваць абнаўленне.", "Жаңарту орнатылмады.", "无法安装更新。");
}

} // namespace

QString updateDownloadPage()
{
    return QStringLiteral("https://kelvaris.vantreel.org/download");
}

QAction *ensureCheckVersionAction(QObject *window)
{
    // Three numbers, the first without a leading zero: "1.0.0" gets the action, while "0.9.0",
    // "1.0" and "1.0.0-beta" don't.
    static const QRegularExpression release(QStringLiteral("^[1-9][0-9]*[.][0-9]+[.][0-9]+$"));
    if (!window || !release.match(QCoreApplication::applicationVersion()).hasMatch())
        return nullptr;
    // Makes repeated calls return the same action; it is found by the object name set below.
    if (auto *existing = window->findChild<QAction *>(QStringLiteral("checkVersionAction"), Qt::FindDirectChildrenOnly))
        return existing;

    auto *action = new QAction(tr("Проверить версию"), window);
    action->setObjectName(QStringLiteral("checkVersionAction"));
    QPointer<QObject> windowGuard(window);
    QObject::connect(action, &QAction::triggered, action, [action, windowGuard]() {
        // The check runs nested event loops, during which the window and its action may be
        // deleted. Disabling the action keeps a second check from starting meanwhile.
        QPointer<QAction> guard(action);
        action->setEnabled(false);
        checkForUpdates(qobject_cast<QWidget *>(windowGuard.data()));
        if (guard)
            guard->setEnabled(true);
    });

    if (qEnvironmentVariableIsSet("KELVARIS_UNIX_UPDATE_FAILED")) {
        // Cleared so that the failure is reported once and processes started later don't inherit
        // the mark.
        qunsetenv("KELVARIS_UNIX_UPDATE_FAILED");
        // Delayed until the event loop runs; with the window as context, the call is dropped if
        // the window goes first.
        QTimer::singleShot(0, window,
                           [windowGuard]() { showUpdateInstallFailed(qobject_cast<QWidget *>(windowGuard.data())); });
    }
    return action;
}

// Sets the process up without starting it. The command goes last, after the script, version,
// folder, process id and language from prepareUpdaterLaunch.
void prepareUpdaterProcess(const UpdaterLaunch &launch, QProcess &process, const QString &command)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : kStrippedVariables)
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    if (launch.folder)
        process.setWorkingDirectory(launch.folder->path());
    process.setProgram(launch.program);
    process.setArguments(launch.arguments + QStringList{command});
}

// Takes complete lines only, leaving a partial one for the next call. The last line without
// "percent" wins, and one that isn't a JSON object empties the reply.
void readUpdaterReplies(QProcess &process, QProgressDialog *dialog, QJsonObject &reply)
{
    while (process.canReadLine()) {
        const QByteArray line = process.readLine();
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QLatin1String("percent"))) {
            if (dialog) {
                // Turns the busy indicator into a bar at the first percentage.
                dialog->setRange(0, 100);
                dialog->setValue(object.value(QLatin1String("percent")).toInt());
            }
        } else {
            reply = object;
        }
    }
}

// Runs one updater command behind a modal dialog and returns its last reply. Cancelling, a failed
// start, a crash or a non-zero exit code give an empty object, whose missing status callers treat
// as failure.
QJsonObject runUpdaterCommand(const UpdaterLaunch &launch, QWidget *parent, bool &cancelled, const QString &command)
{
    auto process = std::make_unique<QProcess>();
    prepareUpdaterProcess(launch, *process, command);

    const QString label =
        command == QLatin1String("check") ? tr("Проверяем версию…") : tr("Загружаем файлы (%1 из %2)…").arg(1).arg(1);
    QPointer<QProgressDialog> dialog = new QProgressDialog(label, tr("Отмена"), 0, 0, parent);
    dialog->setWindowTitle(QStringLiteral("Kelvaris"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    // Keeps the dialog up at 100 percent until the process has ended.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);

    QEventLoop loop;
    QJsonObject reply;
    QProcess *raw = process.get();
    // A run has no time limit: it ends when the updater exits or the user cancels.
    QObject::connect(raw, &QProcess::readyReadStandardOutput, &loop,
                     [raw, dialog, &reply]() { readUpdaterReplies(*raw, dialog.data(), reply); });
    QObject::connect(raw, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start doesn't emit finished, so the loop would otherwise go on
    // waiting.
    QObject::connect(raw, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(dialog.data(), &QProgressDialog::canceled, &loop, [&cancelled, raw]() {
        cancelled = true;
        // Killing leads to finished, which ends the loop.
        raw->kill();
    });
    // The parent window (and the dialog with it) may go away while the loop runs.
    if (parent)
        QObject::connect(parent, &QObject::destroyed, &loop, [raw]() { raw->kill(); });

    dialog->show();
    process->start(QIODevice::ReadWrite);
    // A start can fail before the loop runs; a quit sent that early has no effect, and exec would
    // then wait forever.
    if (process->state() != QProcess::NotRunning)
        loop.exec();
    // The loop can also end while the updater runs, for instance when the application quits.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
    // Picks up lines still buffered when the process ended, the final reply among them.
    readUpdaterReplies(*process, dialog.data(), reply);
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
    }
    // UnknownError is the value QProcess reports when no error has occurred.
    if (!cancelled && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
        && process->error() == QProcess::UnknownError)
        return reply;
    return {};
}

// Without an accept label it shows a lone OK button and returns false. Otherwise it returns true
// when the accept button was clicked; Escape and the preset Enter key both reject.
bool showUpdateMessage(QWidget *parent, const QString &text, const QString &acceptLabel, const QString &rejectLabel)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Kelvaris"));
    box.setStandardButtons(QMessageBox::NoButton);
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The text can include release notes from the updater's reply, which must not be read as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (acceptLabel.isEmpty()) {
        box.addButton(QMessageBox::Ok);
        box.exec();
        return false;
    }
    QPushButton *accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
    QPushButton *reject = box.addButton(rejectLabel, QMessageBox::RejectRole);
    box.setEscapeButton(reject);
    box.setDefaultButton(reject);
    box.exec();
    return box.clickedButton() == accept;
}

void showUpdateCheckFailed(const QPointer<QWidget> &parent)
{
    if (parent.isNull())
        return;
    showUpdateMessage(parent, tr("Не удалось проверить обновления") + QLatin1Char('\n') + updateDownloadPage(), {}, {});
}

void showUpdateInstallFailed(QWidget *window)
{
    showUpdateMessage(window, installFailedText() + QLatin1Char('\n') + updateDownloadPage(), {}, {});
}

namespace {

// The updater helper, its script and a fresh folder for its files; false
// when one of them is missing.
bool prepareUpdaterLaunch(UpdaterLaunch &launch)
{
    const QDir installation = installationDirectory();
    // Removed with its contents when the last copy of the shared pointer goes, so an abandoned
    // update leaves no files behind.
    launch.folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/KelvarisUpdate-XXXXXXXXXXXX"));
    launch.program = installation.filePath(QStringLiteral("bin/node"));
    const QString script = installation.filePath(QStringLiteral("resources/desktop-update.cjs"));
    const QFileInfo programInfo(launch.program);
    if (!launch.folder->isValid() || !programInfo.isFile() || !programInfo.isExecutable()
        || !QFileInfo(script).isFile())
        return false;
    launch.arguments = {script, QCoreApplication::applicationVersion(), launch.folder->path(),
                        QString::number(QCoreApplication::applicationPid()), Localization::currentLanguage()};
    return true;
}

// The offer of a new version: its number, its notes and the download size.
QString updateOfferText(const QJsonObject &checked)
{
    // Bytes to MiB: 5242880 / 1048576 gives "5.0 MiB". A missing size shows as 0.0.
    const double megabytes = checked.value(QLatin1String("size")).toDouble(0) / 1048576.0;
    return tr("Доступна версия Kelvaris %1.").arg(checked.value(QLatin1String("version")).toString())
           + QStringLiteral("\n\n") + checked.value(QLatin1String("notes")).toString() + QStringLiteral("\n\n")
           + QString::number(megabytes, 'f', 1) + QStringLiteral(" MiB");
}

// Closes the window and leaves the installer to start the studio again;
// where the installer does not start, the window comes back.
void installUpdate(UpdaterLaunch &launch, const QPointer<QWidget> &guard)
{
    QProcess installer;
    prepareUpdaterProcess(launch, installer, QStringLiteral("install"));
    // The installer outlives this process, so its streams can't depend on pipes held here.
    installer.setStandardInputFile(QProcess::nullDevice());
    installer.setStandardOutputFile(QProcess::nullDevice(), QIODevice::Truncate);
    installer.setStandardErrorFile(QProcess::nullDevice(), QIODevice::Truncate);

    // Closing the last window would otherwise quit before a failed start can show it again.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The window may refuse to close, for instance over unsaved work; the update is then dropped
    // and the quit setting restored.
    if (guard.isNull() || !guard->close()) {
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
        return;
    }
    if (installer.startDetached()) {
        // The installer still works in this folder, which would otherwise be deleted as this
        // process ends.
        launch.folder->setAutoRemove(false);
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
        QCoreApplication::quit();
        return;
    }
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    // A window set to delete itself on closing may be gone by now.
    if (guard)
        guard->show();
    showUpdateMessage(guard, tr("Не удалось запустить помощник обновления."), {}, {});
}

} // namespace

void checkForUpdates(QWidget *parent)
{
    QPointer<QWidget> guard(parent);
    UpdaterLaunch launch;
    if (!prepareUpdaterLaunch(launch)) {
        showUpdateCheckFailed(guard);
        return;
    }

    bool cancelled = false;
    const QJsonObject checked = runUpdaterCommand(launch, guard, cancelled, QStringLiteral("check"));
    // An empty reply can also mean that the window was destroyed, so this test comes before the
    // status is read.
    if (cancelled || guard.isNull())
        return;
    const QString status = checked.value(QLatin1String("status")).toString();
    if (status == QLatin1String("current")) {
        showUpdateMessage(guard,
                          tr("Установлена актуальная версия Kelvaris %1.").arg(QCoreApplication::applicationVersion()),
                          {}, {});
        return;
    }
    // Catches the empty reply of a failed run as well as an unknown status.
    if (status != QLatin1String("new")) {
        showUpdateCheckFailed(guard);
        return;
    }
    if (!showUpdateMessage(guard, updateOfferText(checked), tr("Обновить"), tr("Позже")))
        return;
    if (guard.isNull())
        return;

    // Still false here, since a cancelled check has returned above; the same variable can serve
    // again.
    const QJsonObject downloaded = runUpdaterCommand(launch, guard, cancelled, QStringLiteral("download"));
    if (cancelled || guard.isNull())
        return;
    if (downloaded.value(QLatin1String("status")).toString() != QLatin1String("ready")) {
        showUpdateMessage(guard, preparationFailedText() + QLatin1Char('\n') + updateDownloadPage(), {}, {});
        return;
    }
    // Asked before anything is closed; declining drops the downloaded files along with the
    // launch's folder.
    if (!showUpdateMessage(guard, tr("Сохраните открытые проекты. Kelvaris закроется и запустится после обновления."),
                           tr("Закрыть и обновить"), tr("Отмена")))
        return;
    installUpdate(launch, guard);
}

} // namespace studio
