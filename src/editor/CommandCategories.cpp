/*
 * Turns free-form category texts into colours. A text is folded by an ordered rule table into a
 * canonical name, and that name is looked up in a colour table; a separate step can darken the
 * colour for a light theme. Nothing here changes state, and the theme choice is read afresh from
 * the application on each call.
 */
#include "editor/CommandCategories.h"

#include "core/Theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QVariant>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace studio {

namespace {

// One folding rule: a text belongs to result if it contains a word of the first list or equals a
// word of the second. Words must be lower case, because they are compared with the lowered text.
struct FoldRule
{
    const char *result;
    std::initializer_list<const char *> contains;
    std::initializer_list<const char *> equals;
};

} // namespace

QString normalizedCommandCategory(const QString &category)
{
    // The first matching rule wins, so narrow rules stand before broad ones: "Ультразвук" also
    // contains "звук", and "Датчик цвета" also contains "датчик".
    static const FoldRule rules[] = {
        {"Моторы", {"мотор", "серво", "колёс", "колес"}, {"motors", "drive"}},
        {"Гироскоп", {"гироскоп", "gyro"}, {}},
        {"Ультразвук", {"ультразв", "расстоян", "distance"}, {}},
        {"Касание", {"касани", "force"}, {}},
        {"ИК", {"инфракрас"}, {}},
        {"Датчик цвета", {"датчик цвета"}, {"цвет"}},
        {"Датчики", {"датчик"}, {"sensors"}},
        {"Движение", {}, {"движение"}},
        {"Пульт", {}, {"пульт"}},
        {"Пневматика", {}, {"пневматика"}},
        {"Камеры", {}, {"камеры"}},
        {"Экран", {"экран"}, {"display"}},
        {"Звук", {"звук"}, {"sound"}},
        {"Bluetooth", {"bluetooth", "радио", "wifi", "iot"}, {"связь"}},
        {"Математика", {"математ"}, {"math", "operators", "операторы"}},
        {"Управление", {"цикл", "услов"}, {"control"}},
        {"Функции", {"функц", "мои блок"}, {"procedures"}},
        {"Параллельные задачи", {"задач"}, {"tasks"}},
        {"Переменные", {"переменн"}, {"variables"}},
        {"Время", {"врем"}, {"time"}},
        {"Контроллер", {"контроллер"}, {"hub", "dxu"}},
        {"Питание", {"питани"}, {}},
        {"Файлы", {"файл"}, {"files"}},
    };
    const QString lower = category.toLower();
    for (const FoldRule &rule : rules) {
        const QString result = QString::fromUtf8(rule.result);
        // The infrared mark is tested as a prefix, not as a contained word, because "датчик" and
        // "математика" have the same two letters inside and would be caught by this earlier rule.
        if (result == QStringLiteral("ИК") && lower.startsWith(QStringLiteral("ик")))
            return result;
        for (const char *word : rule.contains) {
            if (lower.contains(QString::fromUtf8(word)))
                return result;
        }
        for (const char *word : rule.equals) {
            if (lower == QString::fromUtf8(word))
                return result;
        }
    }
    return category;
}

QColor categoryColor(const QString &category)
{
    static const std::pair<const char *, const char *> table[] = {
        {"Моторы", "#f3b061"},
        {"Переменные", "#f3b061"},
        {"Датчики", "#6dd3a5"},
        {"Датчик цвета", "#6dd3a5"},
        {"Ультразвук", "#69c7ec"},
        {"Гироскоп", "#b6a2ef"},
        {"Касание", "#ee9eaa"},
        {"ИК", "#e1b27a"},
        {"Энергометр", "#d7ca78"},
        {"I2C и NXT", "#a9c4e1"},
        {"Общие", "#a9c4e1"},
        {"Звук", "#eb9fc9"},
        {"Питание", "#c7d77b"},
        {"Контроллер", "#c7d77b"},
        {"Файлы", "#c5ae8f"},
        {"Математика", "#c0b2ed"},
        {"Экран", "#8eb5f4"},
        {"Отладка 2D", "#8eb5f4"},
        {"Время", "#ded16e"},
        {"Кнопки и свет", "#b8d584"},
        {"Параллельные задачи", "#d5a0e9"},
        {"Управление", "#d5a0e9"},
        {"Функции", "#d5a0e9"},
        {"Bluetooth", "#6dcbd0"},
    };
    // Names without a folding rule, such as "Энергометр", reach the table unchanged and so need
    // its exact spelling.
    const QString folded = normalizedCommandCategory(category);
    for (const auto &[name, colour] : table) {
        if (folded == QString::fromUtf8(name))
            return QColor::fromString(QLatin1String(colour));
    }
    return QColor::fromString(QLatin1String("#adbdcf"));
}

QColor themeColor(const char *dark, const char *light, bool lightTheme)
{
    return QColor::fromString(QLatin1String(lightTheme ? light : dark));
}

QColor themedCategoryColor(QColor colour, bool light)
{
    if (!light || !colour.isValid())
        return colour;
    const double background = relativeLuminance(QColor(0xd8, 0xdd, 0xd4));
    // Each pass keeps hue, saturation and alpha and cuts lightness by 8%, for example 0.80 to
    // 0.736 to 0.677. The 0.05 floor is a second stop, so the loop ends whatever the colour.
    while ((background + 0.05) / (relativeLuminance(colour) + 0.05) < 5.2 && colour.lightnessF() > 0.05) {
        const float hue = colour.hslHueF();
        const float saturation = colour.hslSaturationF();
        const float alpha = colour.alphaF();
        colour.setHslF(hue, saturation, float(double(colour.lightnessF()) * 0.92), alpha);
    }
    return colour;
}

bool catalogLightTheme()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    const QVariant property = app->property("studioLightTheme");
    // An explicit property beats the palette, even when it says false.
    if (property.isValid())
        return property.toBool();
    // A palette needs a GUI application; under a plain core application the answer falls through
    // to dark.
    if (qobject_cast<QGuiApplication *>(app))
        return QGuiApplication::palette().color(QPalette::Base).lightness() >= 128;
    return false;
}

} // namespace studio
