/*
 * Loosens the size rules of form rows and combo boxes so that long texts stop dictating the width
 * of the panel around them.
 */
#include "robotconfig/FormTidy.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace studio {

void tidyFormLayout(QFormLayout *form)
{
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int row = 0; row < form->rowCount(); ++row) {
        // A row without a label item gives null here and is skipped.
        QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
        if (auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr) {
            label->setWordWrap(true);
            label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        }
    }
}

void compactComboBoxes(QWidget *widget)
{
    for (QComboBox *combo : widget->findChildren<QComboBox *>()) {
        // With a minimum length of zero characters, the size hint no longer follows the longest
        // item.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(0);
        combo->setMinimumWidth(0);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

} // namespace studio
