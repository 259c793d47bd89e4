// Language files come from the installation folder and are edited by hand:
// any bytes must load (or be refused) and translate without crashing.
#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace L = studio::Localization;

namespace {

QTemporaryDir *g_dir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvaris"));
    g_dir = new QTemporaryDir;
    QDir(g_dir->path()).mkpath(QStringLiteral("resources/i18n"));
    studio::setInstallationDirectoryForTests(g_dir->path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_dir->filePath(QStringLiteral("config")));
    QSettings().setValue(QStringLiteral("ui/language"), QStringLiteral("en"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(g_dir->filePath(QStringLiteral("resources/i18n/en.json")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    L::resetForTests();
    L::loadLanguageFile(QStringLiteral("en"));
    L::availableLanguages();
    // The input's own lines as texts: they hit the keys it defines, with and
    // without outer white space.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size() && i < 64; ++i) {
        const QString text = QString::fromUtf8(lines.at(i));
        L::translate(text);
        L::translate(QStringLiteral(" ") + text.trimmed() + QStringLiteral("\t"));
        L::lookup(text);
    }
    L::Translator translator;
    translator.translate("QMessageBox", bytes.constData());
    return 0;
}
