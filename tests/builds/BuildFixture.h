#pragma once

// A private home for build tests: settings, caches and a scratch folder of
// their own, the source tree's runtime folder, and small helpers.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace buildfixture {

struct Home
{
    QTemporaryDir dir;

    Home()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(".config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(".cache")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(".config"));
        QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
        QCoreApplication::setApplicationName(QStringLiteral("KelvarisBuildTests"));
        QSettings settings;
        settings.clear();
        settings.setValue(QStringLiteral("runtime/path"), QStringLiteral(KV_SOURCE_DIR "/runtime"));
    }

    QString path(const QString &name) const { return dir.filePath(name); }
};

inline bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A compiler that notes every call in the log, then runs the real one.
inline QString loggingCompiler(const QString &folder, const QString &log, const QString &real = QStringLiteral("g++"))
{
    const QString path = QDir(folder).filePath(QStringLiteral("logging-g++"));
    const QString real_path = QStandardPaths::findExecutable(real);
    writeFile(path, ("#!/bin/sh\necho \"$@\" >> '" + log + "'\nexec '" + real_path + "' \"$@\"\n").toUtf8(), true);
    return path;
}

} // namespace buildfixture
