/*
 * Lets the base class paint the spin box, then draws a chevron over each step button, using the
 * rectangle the style reports for it and the points a free function computes.
 */
#include "robotconfig/SensorHeightSpinBox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace studio {

SensorHeightSpinBox::~SensorHeightSpinBox() = default;

QList<QPointF> sensorHeightChevron(const QRectF &button, bool up)
{
    const QPointF c = button.center();
    // Quarter of the button, capped: 16x8 gives h = 3 and r = 1.7, 8x4 gives h = 2 and r = 1.
    const double h = std::min(3.0, button.width() / 4.0);
    // Widget y grows downward, so a positive r puts the tip above the centre; a negative one flips
    // the shape.
    const double r = std::min(1.7, button.height() / 4.0) * (up ? 1.0 : -1.0);
    return {c + QPointF(-h, r), c - QPointF(0, r), c + QPointF(h, r)};
}

void SensorHeightSpinBox::paintEvent(QPaintEvent *event)
{
    // Must come first, or the style's buttons would cover the chevrons.
    QAbstractSpinBox::paintEvent(event);
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const struct
    {
        QStyle::SubControl control;
        QAbstractSpinBox::StepEnabledFlag flag;
        bool up;
    } buttons[] = {{QStyle::SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, true},
                   {QStyle::SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, false}};
    for (const auto &b : buttons) {
        const QRect rect = style()->subControlRect(QStyle::CC_SpinBox, &option, b.control, this);
        if (rect.isEmpty())
            continue;
        // At the maximum without wrapping, just the up chevron dims.
        const bool enabled = isEnabled() && option.stepEnabled.testFlag(b.flag);
        const QColor colour = palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QList<QPointF> points = sensorHeightChevron(QRectF(rect), b.up);
        painter.drawPolyline(points.constData(), int(points.size()));
    }
}

} // namespace studio
