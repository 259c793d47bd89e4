/*
 * Names the application for Qt and carries the language chosen in the installer into the user
 * settings. QSettings finds its storage through those names, so setApplicationIdentity has to run
 * before applyInstallerLanguage.
 */
#include "core/Startup.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

namespace studio {

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvaris"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kelvaris"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

// Hex keeps a slash in the id from opening another settings group: "a/b" ends the key with 612f62.
QString installerLanguageAppliedKey(const QString &installationId)
{
    return QStringLiteral("ui/installerLanguageApplied/") + QString::fromLatin1(installationId.toUtf8().toHex());
}

bool applyInstallerLanguage(const QDir &installation)
{
    const QFileInfo ini(installIniPath(installation));
    if (!ini.isFile())
        return false;
    const QString language = installerIniValue(installation, QStringLiteral("Localization/Language")).toString();
    if (language.isEmpty())
        return false;
    // Without an id, the ini's modification time and language stand in for one, so a rewritten ini
    // counts as a new installation.
    QString id = installerIniValue(installation, QStringLiteral("Localization/InstallationId")).toString();
    if (id.isEmpty())
        id = QStringLiteral("legacy-%1-%2").arg(ini.lastModified().toMSecsSinceEpoch()).arg(language);
    const QString key = installerLanguageAppliedKey(id);

    QSettings settings;
    if (settings.value(key).toBool())
        return false;
    bool offered = false;
    for (const auto &entry : Localization::availableLanguages()) {
        if (entry.first == language) {
            offered = true;
            break;
        }
    }
    // Returns without setting the mark, so a later start tries again once the language is offered.
    if (!offered)
        return false;
    settings.setValue(QStringLiteral("ui/language"), language);
    settings.setValue(key, true);
    settings.sync();
    return true;
}

} // namespace studio
