// The profile the controller tests run in: the studio's names, test paths,
// settings and the installation under one temporary folder.
#pragma once

#include "core/InstallerComponent.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace studio {

inline void useControllerTestProfile(const QTemporaryDir &home)
{
    QCoreApplication::setOrganizationName("Vantreel");
    QCoreApplication::setApplicationName("Kelvaris");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
    setInstallationDirectoryForTests(home.path());
}

} // namespace studio
