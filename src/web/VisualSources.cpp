#include "web/VisualSources.h"

#include "core/Localization.h"

namespace studio {

QString ev3VisualSource(const QString &generated, const QJsonObject &, const QString &language, QString *error)
{
    if (language == QLatin1String("cpp"))
        return generated;
    if (language != QLatin1String("python") && language != QLatin1String("basic"))
        return QString();
    if (error)
        *error = Localization::tr("Не удалось сгенерировать %1 для этой программы. Конструкция: %2")
                     .arg(language == QLatin1String("python") ? QStringLiteral("Python") : QStringLiteral("BASIC"),
                          Localization::tr("программа из блоков"));
    return QString();
}

QString controllerVisualSource(const QString &, QString *error, const QString &)
{
    if (error)
        *error = Localization::tr("Сборщик программ QUELTA не найден.");
    return QString();
}

} // namespace studio
