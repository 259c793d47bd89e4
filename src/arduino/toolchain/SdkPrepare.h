#pragma once

#include <QJsonObject>
#include <QString>
#include <QThread>

namespace studio::arduino {

struct SdkPrepareResult
{
    bool ok = false;
    QString error;
    QString configPath;
    QString userDirectory;
};

// Copies an SDK kit into the per-user state home under "prepare.lock",
// verifying every file against the kit manifest; runs on its own thread.
class SdkPrepareThread : public QThread
{
public:
    SdkPrepareThread(QString kitRoot, QString stateHome, QJsonObject manifest);
    ~SdkPrepareThread() override;

    SdkPrepareResult result;

protected:
    void run() override;

private:
    QString kitRoot;
    QString stateHome;
    QJsonObject manifest;
};

bool isSafeKitPath(const QString &path);
// Tests the interruption request of the calling thread when it is a QThread.
SdkPrepareResult prepareSdkKit(const QString &kitRoot, const QJsonObject &manifest, const QString &stateHome);
bool copyVerifiedFile(const QString &kitRoot, const QJsonObject &entry, const QString &destination, QString *error);

enum class ManifestCheck { Accepted, Unreadable, WrongSystem };
// The acceptance test of the GUI thread: at most 16 MiB, format, schema, platform.
ManifestCheck readKitManifest(const QString &path, QJsonObject *manifest);

} // namespace studio::arduino
