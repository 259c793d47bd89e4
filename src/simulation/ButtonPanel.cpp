/*
 * Keeps the buttons held by the mouse and by the keyboard in two separate masks and reports
 * changes through buttonChanged. The event handlers all go through setHeld(), while the derived
 * panel says which button lies at a point, which belongs to a key and in what order bits are
 * reported.
 */
#include "simulation/ButtonPanel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace studio {

// Signals follow the change in heldButtons(), not in either mask. Both masks are stored before the
// first signal, so a receiver already sees the new state.
void ButtonPanel::setHeld(int mouseBits, int keyBits)
{
    const int previous = heldButtons();
    m_mouseBits = mouseBits;
    m_keyBits = keyBits;
    const int current = heldButtons();
    for (int bit : buttonOrder())
        if ((previous & bit) != (current & bit))
            emit buttonChanged(bit, (current & bit) != 0);
    update();
}

void ButtonPanel::releaseButtons()
{
    setHeld(0, 0);
}

// Sliding onto another button releases the first without pressing the second; keys stay held.
void ButtonPanel::followPointer(int hovered)
{
    if (m_mouseBits && hovered != m_mouseBits)
        setHeld(0, m_keyBits);
}

void ButtonPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    setHeld(buttonAt(event->position()), m_keyBits);
    event->accept();
}

void ButtonPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setHeld(0, m_keyBits);
    event->accept();
}

void ButtonPanel::keyPressEvent(QKeyEvent *event)
{
    const int bit = buttonForKey(event->key());
    if (!bit) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Auto-repeat is accepted but changes nothing, so a key held down stays one long press.
    if (!event->isAutoRepeat())
        setHeld(m_mouseBits, m_keyBits | bit);
    event->accept();
}

void ButtonPanel::keyReleaseEvent(QKeyEvent *event)
{
    const int bit = buttonForKey(event->key());
    if (!bit) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (!event->isAutoRepeat())
        setHeld(m_mouseBits, m_keyBits & ~bit);
    event->accept();
}

// Once the focus is gone, key releases go to another widget and a held button would stay down.
void ButtonPanel::focusOutEvent(QFocusEvent *event)
{
    releaseButtons();
    QWidget::focusOutEvent(event);
}

void ButtonPanel::hideEvent(QHideEvent *event)
{
    releaseButtons();
    QWidget::hideEvent(event);
}

} // namespace studio
