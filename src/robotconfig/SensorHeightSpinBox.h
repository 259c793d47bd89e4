#pragma once
// The mounting-height spin box of the sensor dialogs: it paints its own step
// chevrons over the style's buttons, dimmed where a step is not possible.

#include "robotconfig/ScrollSafeSpinBox.h"

namespace studio {

class SensorHeightSpinBox : public ScrollSafeSpinBox<QSpinBox>
{
public:
    using ScrollSafeSpinBox<QSpinBox>::ScrollSafeSpinBox;
    ~SensorHeightSpinBox() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The chevron drawn over one step button (exposed for tests): up points up.
QList<QPointF> sensorHeightChevron(const QRectF &button, bool up);

} // namespace studio
