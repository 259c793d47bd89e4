#pragma once

#include <QObject>

namespace studio {

// Application-wide filter: a wheel turn over a combo box, spin box or slider
// scrolls the surrounding scroll area instead of changing the control.
class SettingsWheelFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SettingsWheelFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace studio
