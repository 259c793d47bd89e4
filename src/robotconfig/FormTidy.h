#pragma once
// Layout helpers that let configuration forms live in a narrow side panel.

class QFormLayout;
class QWidget;

namespace studio {

// Long rows wrap, fields grow, label texts wrap.
void tidyFormLayout(QFormLayout *form);
// Every combo box below the widget shrinks to its minimum and never widens it.
void compactComboBoxes(QWidget *widget);

} // namespace studio
