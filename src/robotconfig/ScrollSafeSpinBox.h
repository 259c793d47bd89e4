#pragma once
// A spin box that leaves the mouse wheel to the surrounding scroll area: the
// value never changes by the wheel.

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QWheelEvent>

namespace studio {

template <typename Base> class ScrollSafeSpinBox : public Base
{
public:
    using Base::Base;

protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

} // namespace studio
