/*
 * Picks a Python executable, preferring the user's setting to a search of PATH, and builds the
 * environment for its process. The two functions share no state and can be called in either order.
 */
#include "core/PythonInterpreter.h"

#include "core/Localization.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace studio {

QString findPythonInterpreter(QString *error)
{
    const QString configured = QSettings().value(QStringLiteral("tools/python")).toString().trimmed();
    if (!configured.isEmpty()) {
        // A bare name is looked up on PATH; an absolute path is used as it stands.
        const QString candidate =
            QFileInfo(configured).isRelative() ? QStandardPaths::findExecutable(configured) : configured;
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return candidate;
        // A setting that leads to no file ends the search here, without falling back to PATH.
        if (error)
            *error = Localization::tr("Не найден выбранный Python: %1").arg(configured);
        return {};
    }
    for (const char *name : {"python3", "python"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    if (error) {
        *error = Localization::tr("Не найден Python. Восстанови папку runtime/quelta/python из комплекта Kelvaris или "
                                  "укажи Python в настройках.");
    }
    return {};
}

QProcessEnvironment pythonProcessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Either variable could point the child at another installation's library or modules.
    env.remove(QStringLiteral("PYTHONHOME"));
    env.remove(QStringLiteral("PYTHONPATH"));
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    // Keeps Python from writing __pycache__ folders beside imported modules.
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    Localization::passLanguage(env);
    return env;
}

} // namespace studio
