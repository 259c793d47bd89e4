/*
 * Turns a JSON list of plain texts and positioned text objects into drawing calls on an EV3 frame,
 * passing coordinates and font through wholeNumber so that malformed values become 0.
 */
#include "simulation/ScreenItems.h"

#include <QJsonObject>

#include <cmath>
#include <climits>
#include <stdexcept>

namespace studio {

int wholeNumber(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double v = value.toDouble();
    // The range test has to precede the cast, since converting an out-of-range double to int is
    // undefined; 2.5 and 3e9 both give the fallback.
    if (!std::isfinite(v) || v != std::floor(v) || v < INT_MIN || v > INT_MAX)
        return fallback;
    return int(v);
}

void drawScreenItems(Ev3ScreenFrame &frame, const QJsonArray &items, int lineStep)
{
    for (qsizetype k = 0; k < items.size(); ++k) {
        const QJsonValue item = items.at(k);
        try {
            if (item.isString()) {
                // The row is capped at INT_MAX before it is narrowed, so a large k * lineStep does
                // not wrap round to a negative one.
                drawScreenText(frame, 0, int(qMin<qsizetype>(k * lineStep, INT_MAX)), item.toString().toStdString(),
                               ScreenFont::Normal, false);
            } else if (item.isObject()) {
                const QJsonObject o = item.toObject();
                int font = wholeNumber(o.value(QLatin1String("font")));
                if (font < 0 || font > 3)
                    font = 0;
                drawScreenText(frame, wholeNumber(o.value(QLatin1String("x"))),
                               wholeNumber(o.value(QLatin1String("y"))),
                               o.value(QLatin1String("text")).toString().toStdString(), static_cast<ScreenFont>(font),
                               o.value(QLatin1String("inverse")).toBool());
            }
        } catch (const std::invalid_argument &) {
            // beyond the screen model's coordinate range: nothing of it could show
        }
    }
}

} // namespace studio
