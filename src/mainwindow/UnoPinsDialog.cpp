/*
 * Edits a table of signal ids and pin names through one combo box per signal. editUnoPinsDialog
 * resolves the table, then builds the signals page, which records the same boxes twice: in a map
 * by id, for reading and uniqueness, and in a labelled list for the pin map. The boxes hold the
 * choice while the dialog runs, and both accepting and the header download read them afresh. They
 * must therefore exist before the tabs, the uniqueness pass and the buttons.
 */
#include "mainwindow/UnoPinsDialog.h"
#include "core/Prompts.h"

#include "arduino/sketch/UnoWiring.h"
#include "core/Localization.h"
#include "mainwindow/UnoPinsHeader.h"
#include "robotconfig/PortMapWidget.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

// Every pin item that another box holds is disabled; "Не подключён" never is.
void keepPinsUnique(const QMap<QString, QComboBox *> &boxes)
{
    // Works in two passes: the first collects the pins in use, the second enables items against
    // that set. If A holds 5 and B holds 6, then 5 is disabled in B and 6 in A. Signals without a
    // pin add nothing, so several may stay unconnected.
    QSet<QString> used;
    for (QComboBox *box : boxes) {
        const QString pin = box->currentData().toString();
        if (!pin.isEmpty())
            used.insert(pin);
    }
    for (QComboBox *box : boxes) {
        auto *model = qobject_cast<QStandardItemModel *>(box->model());
        for (int i = 1; i < box->count(); ++i) {
            // A box's own pin is in the set too, so its current item is exempt.
            const bool free = i == box->currentIndex() || !used.contains(box->itemData(i).toString());
            if (model && model->item(i))
                model->item(i)->setEnabled(free);
        }
    }
}

QJsonObject chosenPins(const QMap<QString, QComboBox *> &boxes)
{
    QJsonObject pins;
    // A box with no selection (index -1) gives an empty string, like the unconnected entry, so
    // each signal keeps its key.
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        pins.insert(it.key(), it.value()->currentIndex() < 0 ? QString() : it.value()->currentData().toString());
    return pins;
}

using SignalBoxes = QMap<QString, QComboBox *>;
using LabelledBoxes = QList<std::pair<QString, QComboBox *>>;

// A signal's box: "Не подключён" and the signal's candidate pins, set to the current pin.
QComboBox *signalPinBox(const arduino::UnoWiringSignal &signal, const QJsonObject &pins)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("unoPin_") + signal.id);
    combo->addItem(Localization::tr("Не подключён"), QString());
    for (const QString &pin : signal.candidates)
        combo->addItem(pin, pin);
    const QJsonValue value = pins.value(signal.id);
    // findData gives -1 for a pin that is not a candidate, and a value that is not a string gives
    // -1 too; the box then shows no choice.
    combo->setCurrentIndex(
        value.isString() ? combo->findData(value.toString(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive)
                         : -1);
    return combo;
}

// A group box per wiring group with a box per signal, in a scroll area.
QScrollArea *buildSignalsPage(const QJsonObject &pins, SignalBoxes &boxes, LabelledBoxes &pairs)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    for (const arduino::UnoWiringGroup &group : arduino::unoRobotWiring()) {
        const QString groupLabel = Localization::translate(group.label);
        auto *box = new QGroupBox(groupLabel);
        auto *form = new QFormLayout(box);
        for (const arduino::UnoWiringSignal &signal : group.signalList) {
            QComboBox *combo = signalPinBox(signal, pins);
            const QString signalLabel = Localization::translate(signal.label);
            form->addRow(signalLabel, combo);
            // Both containers hold plain pointers; the widgets belong to the page. The map sorts
            // by id, the list keeps the table's order.
            boxes.insert(signal.id, combo);
            pairs.append({groupLabel + QStringLiteral(" · ") + signalLabel, combo});
        }
        contentLayout->addWidget(box);
    }
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// The pin map first, reloaded whenever its tab is shown, then the signals page.
void addPinTabs(QTabWidget *tabs, QScrollArea *signalsPage, QDialog &dialog, const LabelledBoxes &pairs)
{
    auto *connections = new PortMapWidget;
    tabs->addTab(connections, Localization::tr("Подключения"));
    tabs->addTab(signalsPage, Localization::tr("Сигналы устройств"));
    QObject::connect(tabs, &QTabWidget::currentChanged, &dialog, [connections, pairs](int index) {
        if (index == 0)
            connections->loadPins(pairs);
    });
    // The first addTab made this tab current before the handler was connected, so the first load
    // is done by hand.
    connections->loadPins(pairs);
}

void addPinButtons(QVBoxLayout *layout, QDialog &dialog, QWidget *headerParent, Prompts &prompts,
                   const SignalBoxes &boxes)
{
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Localization::tr("Применить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Localization::tr("Отмена"), QDialogButtonBox::RejectRole);
    QPushButton *download =
        buttons->addButton(Localization::tr("Скачать KelvarisPins.h…"), QDialogButtonBox::ActionRole);
    download->setObjectName(QStringLiteral("unoPinsHeaderDownload"));
    // Reads the boxes at the click, so the header gets the choice on screen, accepted or not.
    // ActionRole triggers neither accepted nor rejected, so the dialog stays open.
    QObject::connect(download, &QPushButton::clicked, &dialog, [headerParent, &prompts, boxes] {
        saveUnoPinsHeader(headerParent, prompts, chosenPins(boxes), false);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

bool editUnoPinsDialog(QWidget *headerParent, Prompts &prompts, QJsonObject *pins, QWidget *parent)
{
    QJsonObject resolved;
    // A table that resolves replaces *pins before the dialog opens; one that does not is shown as
    // given.
    if (arduino::resolveUnoPins(*pins, &resolved))
        *pins = resolved;

    QDialog dialog(parent);
    dialog.setWindowTitle(Localization::tr("Пины Arduino Uno"));
    dialog.setObjectName(QStringLiteral("uno2DPinsDialog"));
    dialog.resize(480, 670);
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro = new QLabel(Localization::tr("Выбери контакты. При запуске Kelvaris подставит их в KelvarisPins.h."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs, 1);

    SignalBoxes boxes;
    LabelledBoxes pairs;
    QScrollArea *signalsPage = buildSignalsPage(*pins, boxes, pairs);
    addPinTabs(tabs, signalsPage, dialog, pairs);

    // The initial indexes were set before any connection existed, so the first pass is run
    // explicitly.
    keepPinsUnique(boxes);
    // One change can free a pin and take another, so the handler goes over the whole map.
    for (QComboBox *combo : std::as_const(boxes))
        QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog, [boxes] { keepPinsUnique(boxes); });
    addPinButtons(layout, dialog, headerParent, prompts, boxes);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    *pins = chosenPins(boxes);
    return true;
}

} // namespace studio
