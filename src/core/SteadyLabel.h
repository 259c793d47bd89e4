#pragma once

// studio::SteadyLabelFrame: the frame of a label whose text changes many
// times a second (a running time). A new text repaints the label alone: the
// window is laid out again only when a text needs more room than any before
// it, or another height.

#include <QSize>
#include <QWidget>

class QLabel;

namespace studio {

class SteadyLabelFrame : public QWidget
{
public:
    // Takes the label as its only child, filling the frame.
    explicit SteadyLabelFrame(QLabel *label, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_minimum; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Grows the hints to the label's own; true when they changed.
    bool takeLabelHints();

    QLabel *m_label;
    QSize m_hint;
    QSize m_minimum;
};

} // namespace studio
