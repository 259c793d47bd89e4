/*
 * Shows one sensor's editor in a scrollable dialog and keeps the result in its own copy of the
 * sensor record. Pressing OK has the editor write into that copy; success closes the dialog as
 * accepted, failure keeps it open with the reason shown. Callers take the outcome from the copy
 * once the dialog is accepted.
 */
#include "robotconfig/SensorPropertiesDialog.h"

#include "core/Localization.h"
#include "devices/SensorCatalog.h"
#include "robotconfig/SensorPropertiesEditor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace studio {

using namespace Qt::StringLiterals;

SensorPropertiesDialog::SensorPropertiesDialog(const QJsonObject &sensor, QWidget *parent, Prompts *prompts)
    : QDialog(parent)
    , record(sensor)
{
    setObjectName(u"sensorPropertiesDialog"_s);
    const SensorKind kind = sensorKindFor(sensor.value(u"type"_s).toString(), sensor);
    setWindowTitle(u"%1 · %2"_s.arg(sensorPortLabel(sensor), Localization::translate(kind.title)));
    resize(480, 380);
    auto *main = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    editor = new SensorPropertiesEditor(record, nullptr, true, true, prompts);
    // The layout reparents the editor to the scrolled content, so it is destroyed with the dialog.
    contentLayout->addWidget(editor);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    main->addWidget(scroll, 1);
    auto *error = new QLabel(this);
    error->setObjectName(u"sensorPropertiesError"_s);
    error->setWordWrap(true);
    // Hidden until an apply fails, so it takes no room in the layout before that.
    error->hide();
    main->addWidget(error);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *apply = buttons->button(QDialogButtonBox::Ok);
    apply->setText(Localization::tr("Применить"));
    apply->setObjectName(u"applySensorProperties"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this, error] {
        QString message;
        // Cancel never reaches this call, so it leaves the record as it was passed in, unless an
        // earlier failed apply changed it.
        if (editor->applyTo(&record, &message)) {
            accept();
            return;
        }
        error->setText(Localization::translate(message));
        error->show();
    });
}

SensorPropertiesDialog::~SensorPropertiesDialog() = default;

} // namespace studio
