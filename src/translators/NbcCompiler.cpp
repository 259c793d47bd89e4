#include "translators/NbcCompiler.h"

#include "core/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace studio {

QString nxtRuntimeBase()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return (dir.isEmpty() ? QDir::currentPath() : dir) + QStringLiteral("/runtime");
}

QString findNbcCompiler(QString *error)
{
    const QString configured = QSettings().value(QStringLiteral("tools/nbc")).toString();
    if (!configured.isEmpty()) {
        if (QFileInfo(configured).isFile())
            return configured;
        if (error)
            *error = Localization::tr("Не найден указанный компилятор NBC: ") + configured;
        return QString();
    }
    const QString app = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {app + QStringLiteral("/toolchains/nxt/nbc"), nxtRuntimeBase() + QStringLiteral("/nxt/nbc/nbc")}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nbc"));
    if (!found.isEmpty())
        return found;
    if (error)
        *error = Localization::tr("Для сборки NXT в .rxe нужен компилятор NBC/NXC. Укажи nbc в настройках средств NXT. "
                                  "Запуск .nxc в 2D доступен отдельно.");
    return QString();
}

} // namespace studio
