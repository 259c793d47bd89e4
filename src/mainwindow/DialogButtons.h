#pragma once

// A translated push button with its object name, added to a dialog's row.

#include "core/Localization.h"

#include <QBoxLayout>
#include <QPushButton>

#include <functional>

namespace studio {

inline QPushButton *addButton(QBoxLayout *layout, const char *caption, const QString &objectName)
{
    auto *button = new QPushButton(Localization::translate(QString::fromUtf8(caption)));
    button->setObjectName(objectName);
    layout->addWidget(button);
    return button;
}

// The same button, calling onClick when clicked.
inline QPushButton *addButton(QBoxLayout *layout, const char *caption, const QString &objectName,
                              const std::function<void()> &onClick)
{
    QPushButton *button = addButton(layout, caption, objectName);
    QObject::connect(button, &QPushButton::clicked, button, [onClick] { onClick(); });
    return button;
}

} // namespace studio
