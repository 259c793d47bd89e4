// The eight colours the properties popover offers for wires and LEDs, with
// their Russian names.
#pragma once

#include <QList>
#include <QString>

namespace studio::arduino {

struct PaletteColour
{
    QString hex;  // "#rrggbb", lower case
    QString name; // "Красный"
};

const QList<PaletteColour> &paletteColours();
// The name of a palette colour written as "#rrggbb" (any letter case), or
// an empty text for any other colour.
QString paletteColourName(const QString &colour);
// The "#rrggbb" of a palette colour's name, or an empty text.
QString paletteColourHex(const QString &name);

} // namespace studio::arduino
