#include "editor/CommandCategories.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QVariant>
#include <cmath>

namespace studio {

namespace {

double srgbToLinear(double x)
{
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * srgbToLinear(c.redF()) + 0.7152 * srgbToLinear(c.greenF()) + 0.0722 * srgbToLinear(c.blueF());
}

} // namespace

QColor themeColor(const char *dark, const char *light, bool lightTheme)
{
    return QColor::fromString(QLatin1String(lightTheme ? light : dark));
}

QColor themedCategoryColor(QColor colour, bool light)
{
    if (!light || !colour.isValid())
        return colour;
    const double background = luminance(QColor(0xd8, 0xdd, 0xd4));
    while ((background + 0.05) / (luminance(colour) + 0.05) < 5.2 && colour.lightnessF() > 0.05) {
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
    if (property.isValid())
        return property.toBool();
    if (qobject_cast<QGuiApplication *>(app))
        return QGuiApplication::palette().color(QPalette::Base).lightness() >= 128;
    return false;
}

} // namespace studio
