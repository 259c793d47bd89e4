#pragma once

#include <QDir>
#include <QString>

namespace studio {

// Organisation "Vantreel", application and display name "Kelvaris", version
// "1.0.0": they decide where user settings and per-user folders live.
void setApplicationIdentity();

// "ui/installerLanguageApplied/" and the lower-case hex of the id's UTF-8 bytes.
QString installerLanguageAppliedKey(const QString &installationId);

// Writes the installer ini's language to ui/language once per installation,
// and only when a language file offers it. True when it wrote the language.
bool applyInstallerLanguage(const QDir &installation);

} // namespace studio
