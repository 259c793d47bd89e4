#pragma once

// studio::ElidingLabel: a one-line label that, when its text is wider than its
// room, paints it cut with "…"; text() keeps the whole text.

#include <QLabel>

namespace studio {

class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    // What the label paints at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace studio
