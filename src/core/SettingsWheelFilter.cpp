/*
 * Redirects wheel events aimed at a combo box, spin box or slider to the scroll areas around it,
 * innermost first, until one accepts. The original event is then swallowed, so the control keeps
 * its value. Other events and other widgets pass through unchanged.
 */
#include "core/SettingsWheelFilter.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QInputDevice>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include <cmath>

namespace studio {

SettingsWheelFilter::~SettingsWheelFilter() = default;

bool SettingsWheelFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto *control = qobject_cast<QWidget *>(watched);
    if (!control
        || !(qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractSpinBox *>(control)
             || qobject_cast<QSlider *>(control)))
        return false;

    auto *wheel = static_cast<QWheelEvent *>(event);
    const QPointF global = wheel->globalPosition();
    const QPoint globalPoint(int(std::round(global.x())), int(std::round(global.y())));
    for (QWidget *ancestor = control->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(ancestor);
        if (!area)
            continue;
        QWidget *viewport = area->viewport();
        // The local position is recomputed for the viewport, while the global one stays as it was.
        QWheelEvent forwarded(viewport->mapFromGlobal(globalPoint), global, wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                              QPointingDevice::primaryPointingDevice());
        // Events start out accepted, so without this an area that ignored the wheel would still
        // end the walk outwards.
        forwarded.setAccepted(false);
        QApplication::sendEvent(viewport, &forwarded);
        if (forwarded.isAccepted())
            break;
    }
    // Consumed even if no area took it, so a control outside a scroll area ignores the wheel too.
    event->accept();
    return true;
}

} // namespace studio
