#include "web/VisualSources.h"

#include "builds/T2cBuilder.h"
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

// The T2 builder turns the page's program into the controller's C text.
QString controllerVisualSource(const QString &generated, QString *error, const QString &board)
{
    return t2cVisualSource(generated, error, board);
}

} // namespace studio
