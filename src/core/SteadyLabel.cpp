/*
 * Keeps a label's changing text from relaying out its window by remembering the widest hints seen
 * so far. The frame reports those hints to its own layout and gives the label its full area.
 */
#include "core/SteadyLabel.h"

#include <QEvent>
#include <QLabel>

namespace studio {

SteadyLabelFrame::SteadyLabelFrame(QLabel *label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    label->setParent(this);
    setSizePolicy(label->sizePolicy());
    takeLabelHints();
    label->setGeometry(rect());
}

bool SteadyLabelFrame::takeLabelHints()
{
    const QSize hint = m_label->sizeHint();
    const QSize minimum = m_label->minimumSizeHint();
    // Width only grows, height follows the label: after 80x16, a hint of 72x16 stays 80x16 and
    // reports no change.
    const QSize grown(std::max(hint.width(), m_hint.width()), hint.height());
    const QSize grownMinimum(std::max(minimum.width(), m_minimum.width()), minimum.height());
    if (grown == m_hint && grownMinimum == m_minimum)
        return false;
    m_hint = grown;
    m_minimum = grownMinimum;
    return true;
}

bool SteadyLabelFrame::event(QEvent *event)
{
    // A label without a layout above it asks its parent with this event
    // whenever its text changes.
    if (event->type() == QEvent::LayoutRequest) {
        if (takeLabelHints())
            updateGeometry();
        // Handled here either way; updateGeometry alone passes a request on to the outer layout.
        return true;
    }
    return QWidget::event(event);
}

void SteadyLabelFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(rect());
}

} // namespace studio
