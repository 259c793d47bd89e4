#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QObject;
class QProcess;
class QProgressDialog;
class QTemporaryDir;
class QWidget;

namespace studio {

// What every updater run of one check shares.
struct UpdaterLaunch
{
    std::shared_ptr<QTemporaryDir> folder;
    QString program;       // <application>/bin/node
    QStringList arguments; // script, version, folder, process id, language
};

// The window's "checkVersionAction", created on first use; null for a version that is
// not a plain release number. Reports an earlier failed installation once.
QAction *ensureCheckVersionAction(QObject *window);

// The whole flow: check, offer, download, confirm, close the window and install.
void checkForUpdates(QWidget *parent);

void prepareUpdaterProcess(const UpdaterLaunch &launch, QProcess &process, const QString &command);

// Runs "check" or "download" under a progress dialog; the reply, or an empty object
// after a failure, a cancel or a run that stopped answering.
QJsonObject runUpdaterCommand(const UpdaterLaunch &launch, QWidget *parent, bool &cancelled, const QString &command);

// Consumes every complete output line: progress lines move the dialog, others replace the reply.
void readUpdaterReplies(QProcess &process, QProgressDialog *dialog, QJsonObject &reply);

// One message box; with an empty accept label only OK (and false).
bool showUpdateMessage(QWidget *parent, const QString &text, const QString &acceptLabel, const QString &rejectLabel);
void showUpdateCheckFailed(const QPointer<QWidget> &parent);
void showUpdateInstallFailed(QWidget *window);

// The download page named in the failure texts.
QString updateDownloadPage();

} // namespace studio
