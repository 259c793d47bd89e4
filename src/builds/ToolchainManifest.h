#pragma once

// A toolchain kit shipped inside an installation ("toolchains/manifest.json"):
// format, host, validation and every required file checked before a build;
// the per-user records of checks that passed on this computer; the prebuilt
// runtime archive and its proof. Installations of this Linux build bring
// no kit: usesPackagedToolchains() is false, and these are plain functions.

#include "builds/BuildManager.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

namespace studio {

bool usesPackagedToolchains();
// The application folder of a packaged installation: the program's own.
QString packagedApplicationFolder();
// Tests only: act as a packaged installation rooted at the folder (empty: off).
void setPackagedToolchainsForTests(const QString &applicationFolder);

// A 64-bit little-endian x86-64 ELF file.
bool isDesktopExecutable(const QString &path);

// The target's tool section with absolute tool paths and "manifestSha256",
// or an empty object with the reason. The application folder defaults to
// the program's own.
QJsonObject readToolchainManifest(BuildManager::Target target, QString *reason = nullptr,
                                  QHash<QString, QByteArray> *digests = nullptr,
                                  const QString &applicationFolder = QString());
void resetToolchainManifestCacheForTests();

QString installationIncompleteMessage(const QString &detail);
QString normalizeManifestPath(const QString &path);
quint16 peMachineType(const QString &path);
QProcessEnvironment packagedToolEnvironment(const QJsonObject &section);

bool isPassedWindowsValidation(const QJsonObject &record);
bool isStructuralCandidate(const QJsonObject &record);

QString toolchainCheckPath(const QString &manifestSha256, const QString &target);
bool hasPassedToolchainCheck(const QString &manifestSha256, const QString &target);
void writeToolchainCheck(const QString &manifestSha256, const QString &target, const QJsonObject &record);

// The prebuilt runtime's proof when it fits the manifest, with "path" set to
// the archive; or an empty object.
QJsonObject readDesktopRuntimeProof(const QString &runtimeDirectory, const QString &manifestSha256);
// {path, sha256} of the archive when its proof lists exactly the runtime's
// present headers and sources; or an empty object.
QJsonObject prebuiltDesktopRuntime(const QString &runtimeDirectory, const QString &manifestSha256,
                                   const QStringList &runtimeSources, const QJsonObject &runtimeHeaderHashes);

} // namespace studio
