/*
 * Keeps one fixed table of colours and answers look-ups in both directions by walking it, so a
 * name and its hex value cannot drift apart.
 */
#include "arduino/components/PaletteColours.h"

namespace studio::arduino {

const QList<PaletteColour> &paletteColours()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Hex values must be lower case here, or the name look-up would not find them.
    static const QList<PaletteColour> colours{{QStringLiteral("#202020"), QStringLiteral("Чёрный")},
                                              {QStringLiteral("#e44141"), QStringLiteral("Красный")},
                                              {QStringLiteral("#e58a25"), QStringLiteral("Оранжевый")},
                                              {QStringLiteral("#e3c92e"), QStringLiteral("Жёлтый")},
                                              {QStringLiteral("#31b968"), QStringLiteral("Зелёный")},
                                              {QStringLiteral("#2687dc"), QStringLiteral("Синий")},
                                              {QStringLiteral("#a868d3"), QStringLiteral("Фиолетовый")},
                                              {QStringLiteral("#e9edf1"), QStringLiteral("Белый")}};
    return colours;
}

QString paletteColourName(const QString &colour)
{
    // Spaces and letter case are ignored: " #E44141 " finds "#e44141".
    const QString hex = colour.trimmed().toLower();
    for (const PaletteColour &c : paletteColours()) {
        if (c.hex == hex)
            return c.name;
    }
    return {};
}

// Unlike the hex look-up, this one needs the exact name, letter case included.
QString paletteColourHex(const QString &name)
{
    for (const PaletteColour &c : paletteColours()) {
        if (c.name == name)
            return c.hex;
    }
    return {};
}

} // namespace studio::arduino
