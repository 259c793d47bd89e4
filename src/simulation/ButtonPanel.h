#pragma once

// A controller view whose buttons are pressed with the mouse or the keys.
// It keeps the bits held by each, says every bit that flips through
// buttonChanged (in the view's order) and lets go of all of them when the
// view loses focus or is hidden.

#include <QWidget>

#include <span>

class QKeyEvent;
class QMouseEvent;

namespace studio {

class ButtonPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ButtonPanel(QWidget *parent = nullptr)
        : QWidget(parent)
    {}

    int heldButtons() const { return m_mouseBits | m_keyBits; }
    // The button under a point in widget coordinates, 0 for none.
    virtual int buttonAt(const QPointF &point) const = 0;
    // The button a key stands for, 0 for none.
    virtual int buttonForKey(int key) const = 0;

signals:
    void buttonChanged(int bit, bool pressed);

public slots:
    void releaseButtons();

protected:
    // The view's buttons in the order their changes are said.
    virtual std::span<const int> buttonOrder() const = 0;
    int mouseButton() const { return m_mouseBits; }
    // Lets go of the mouse's button once the pointer leaves it.
    void followPointer(int hovered);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setHeld(int mouseBits, int keyBits);

    int m_mouseBits = 0;
    int m_keyBits = 0;
};

} // namespace studio
