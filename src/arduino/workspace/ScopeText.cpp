/*
 * Builds the oscilloscope's display texts and picks trace colours from a fixed palette for each
 * theme.
 */
#include "arduino/workspace/ScopeText.h"

#include "core/Localization.h"

#include <array>

namespace studio::arduino {

QString scopeTitle(int probeIndex)
{
    // Probe indexes count from zero, titles from one.
    return Localization::tr("Осциллограф %1").arg(probeIndex + 1);
}

QColor scopeTraceColor(int probeIndex, bool lightTheme)
{
    static const std::array<QColor, 6> light = {QColor("#0873ba"), QColor("#187840"), QColor("#bd2753"),
                                                QColor("#7942b0"), QColor("#995315"), QColor("#007a83")};
    static const std::array<QColor, 6> dark = {QColor("#58bfff"), QColor("#6fd6a1"), QColor("#f58a9c"),
                                               QColor("#bb9afa"), QColor("#f6bb62"), QColor("#7ee3e5")};
    // Wraps any index into the six colours, negative ones too: 7 gives 1, and -1 gives 5, where a
    // plain remainder would stay negative.
    const int index = ((probeIndex % 6) + 6) % 6;
    return lightTheme ? light[size_t(index)] : dark[size_t(index)];
}

QString modelTimeText(double seconds)
{
    return Localization::tr("Время модели %1 с").arg(QString::number(seconds, 'f', 3));
}

} // namespace studio::arduino
