/*
 * Shows ports as a grid of two-line buttons beside a device list and turns clicks into moves or
 * swaps. load() replaces the working copy and rebuilds the buttons; refresh() then derives every
 * text, tick and enabled state from that copy. A click on a free port goes straight to
 * assignPort(), while a click on an occupied one is held in pendingPort until the swap button
 * confirms it. assignPort() calls the owner's callback first and updates the copy afterwards,
 * unless the callback has reloaded the map. loadPins() and addTab() adapt combo boxes and dialog
 * bindings to this scheme.
 */
#include "robotconfig/PortMapWidget.h"

#include "core/Localization.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace studio {

using namespace Qt::StringLiterals;

namespace {

// A port button of two lines (the port, its owner): as tall as the two lines
// need, each line elided to the button's own width when it is drawn; its
// text stays whole for tool tips and accessibility.
class PortButton : public QPushButton
{
public:
    explicit PortButton(QWidget *parent)
        : QPushButton(parent)
    {}

    // From the font and style the button has now (a style sheet's padding
    // and border included), so both lines fit whatever the theme.
    QSize minimumSizeHint() const override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QSize lines(fontMetrics().averageCharWidth(), 2 * fontMetrics().lineSpacing());
        const QSize size = style()->sizeFromContents(QStyle::CT_PushButton, &option, lines, this);
        // The width is a constant 48, so a long device name cannot widen the grid; the style
        // decides the height, which is at least 36.
        return {48, std::max(36, size.height())};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void changeEvent(QEvent *event) override
    {
        QPushButton::changeEvent(event);
        // Layouts cache size hints, so a new font or style has to announce that the height may
        // differ.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }

    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The elided text goes into the style option alone; the button's text() is left whole.
        option.text = PortMapWidget::shownPortLines(this).join(u'\n');
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

} // namespace

QStringList PortMapWidget::shownPortLines(const QPushButton *button)
{
    QStyleOptionButton option;
    // initStyleOption() is protected in QPushButton, so this static function fills a basic option
    // and adds the text by hand.
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // Takes one button margin off the contents, half for each side: 100 wide with a margin of 6
    // leaves 94. A very narrow button ends at 0, not below.
    const int width =
        std::max(0, contents.width() - 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button) / 2);
    QStringList lines = button->text().split(u'\n');
    for (QString &line : lines)
        line = button->fontMetrics().elidedText(line, Qt::ElideRight, width);
    return lines;
}

PortMapWidget::PortMapWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"portMap"_s);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    row = new QHBoxLayout;
    portsHost = new QWidget(this);
    portsLayout = new QVBoxLayout(portsHost);
    portsLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(portsHost, 3);
    deviceList = new QListWidget(this);
    deviceList->setObjectName(u"portMapDevices"_s);
    deviceList->setAccessibleName(Localization::tr("Подключённые устройства"));
    deviceList->setMinimumHeight(108);
    row->addWidget(deviceList, 2);
    main->addLayout(row, 1);
    hintLabel = new QLabel(this);
    hintLabel->setWordWrap(true);
    main->addWidget(hintLabel, 0);
    swapButton = new QPushButton(Localization::tr("Поменять местами"), this);
    swapButton->setObjectName(u"swapPortDevices"_s);
    main->addWidget(swapButton, 0, Qt::AlignLeft);
    // A pending swap belongs to the device that was selected when it was proposed, so a new
    // selection drops it.
    connect(deviceList, &QListWidget::currentRowChanged, this, [this] {
        pendingPort.clear();
        refresh();
    });
    connect(swapButton, &QPushButton::clicked, this, [this] { assignPort(pendingPort); });
}

PortMapWidget::~PortMapWidget()
{
    // Retired boxes have no parent and would not be deleted with this widget if their deferred
    // deletion has not run yet. The guarded pointers are null for those already gone, and deleting
    // null does nothing.
    for (const QPointer<QWidget> &widget : std::as_const(retired))
        delete widget.data();
}

void PortMapWidget::load(QList<Port> newPorts, QList<Device> newDevices, ApplyCallback newApply,
                         const QString &selectedPort)
{
    // assignPort() compares this counter before and after the callback to notice a reload.
    ++loads;
    ports = std::move(newPorts);
    devices = std::move(newDevices);
    apply = std::move(newApply);
    pendingPort.clear();

    while (QLayoutItem *item = portsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hiding and unparenting take the old box out of the map at once, while the object
            // itself lives on until the event loop deletes it.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
            retired.append(widget);
        }
        delete item;
    }
    // Guarded pointers turn null when their box is deleted; this clears them out so the list does
    // not grow with every reload.
    retired.removeAll(nullptr);
    portButtons.clear();

    // Maps a group name to its grid and the number of buttons already in it. Group boxes appear in
    // the order in which the ports first mention them.
    QMap<QString, std::pair<QGridLayout *, int>> groups;
    QList<QString> order;
    for (const Port &port : std::as_const(ports)) {
        auto found = groups.find(port.group);
        if (found == groups.end()) {
            auto *box = new QGroupBox(Localization::translate(port.group), portsHost);
            auto *grid = new QGridLayout(box);
            portsLayout->addWidget(box, 0);
            found = groups.insert(port.group, {grid, 0});
        }
        // Four buttons fill a row: the fifth port of a group has n = 4 and goes to row 1, column
        // 0.
        const int n = found->second++;
        auto *button = new PortButton(portsHost);
        // The size hint is ignored across, so the equal column stretches share out the width.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setProperty("portId", port.id);
        found->first->addWidget(button, n / 4, n % 4);
        found->first->setColumnStretch(n % 4, 1);
        portButtons.append(button);
        // Copied for the lambda, because the click may cause a reload that replaces the port list.
        const QString id = port.id;
        connect(button, &QPushButton::clicked, this, [this, id] { portClicked(id); });
    }
    portsLayout->addStretch(0);

    {
        // Blocked so that clearing and filling the list does not run refresh() halfway through;
        // one call follows at the end.
        const QSignalBlocker blocker(deviceList);
        deviceList->clear();
        for (const Device &device : std::as_const(devices))
            deviceList->addItem(device.title);
        int selected = -1;
        // Without a requested port, a single device is preselected and several leave the choice to
        // the user. A requested port that no device holds gives -1, which clears the selection.
        if (selectedPort.isEmpty())
            selected = devices.size() == 1 ? 0 : -1;
        else
            selected = deviceAtPort(selectedPort);
        deviceList->setCurrentRow(selected);
    }
    refresh();
}

int PortMapWidget::selectedRow() const
{
    const int row = deviceList->currentRow();
    return row >= 0 && row < devices.size() ? row : -1;
}

void PortMapWidget::refresh()
{
    const int selected = selectedRow();
    // The smaller count guards the indexing should the list and the device copy differ in length.
    const int items = std::min(int(devices.size()), deviceList->count());
    for (int i = 0; i < items; ++i) {
        const QString text = devices.at(i).title + u" · "_s + portLabel(devices.at(i).port);
        deviceList->item(i)->setText(text);
        deviceList->item(i)->setToolTip(text);
    }
    // Buttons were appended in port order, so the same index addresses a port and its button.
    for (int j = 0; j < ports.size() && j < portButtons.size(); ++j) {
        const Port &port = ports.at(j);
        QPushButton *button = portButtons.at(j);
        const int owner = deviceAtPort(port.id);
        const QString ownerText = owner < 0 ? Localization::tr("Свободен") : devices.at(owner).title;
        button->setText(port.label + u'\n' + ownerText);
        const QString tip = port.label + u" · "_s + ownerText;
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        // A checkable button toggles itself on a click. Setting the state here makes the tick
        // follow the selected device again.
        button->setChecked(owner >= 0 && owner == selected);
        bool enabled = false;
        // With nothing selected, an occupied port can be clicked to select its device, while a
        // free port has nothing to offer.
        if (selected < 0) {
            enabled = owner >= 0;
        } else {
            const Device &device = devices.at(selected);
            enabled = device.allowedPorts.contains(port.id);
            // An occupied port means a swap, so its owner must also be allowed on the port that
            // the selected device would leave.
            if (enabled && owner >= 0 && owner != selected)
                enabled = devices.at(owner).allowedPorts.contains(device.port);
        }
        button->setEnabled(enabled);
    }
    // An empty pendingPort finds no device, which hides the swap button and shows one of the plain
    // hints.
    const int swapOwner = deviceAtPort(pendingPort);
    swapButton->setVisible(swapOwner >= 0 && selected >= 0);
    if (swapOwner < 0 || selected < 0) {
        if (devices.isEmpty())
            hintLabel->setText(Localization::tr("Добавь устройство во вкладке «Типы и имена»."));
        else if (selected < 0)
            hintLabel->setText(Localization::tr("Выбери устройство."));
        else
            hintLabel->setText(Localization::tr("Выбери порт для устройства."));
    } else {
        const Device &device = devices.at(selected);
        // Gives a line for each move, such as "Arm · A → B" above "Wheel · B → A". Passing the
        // arguments in one call keeps a percent sign in a title from being taken for a
        // placeholder.
        hintLabel->setText(u"%1 · %2 → %3\n%4 · %3 → %2"_s.arg(device.title, portLabel(device.port),
                                                               portLabel(pendingPort), devices.at(swapOwner).title));
    }
}

void PortMapWidget::portClicked(const QString &id)
{
    const int selected = selectedRow();
    const int owner = deviceAtPort(id);
    // Selects the owner of the clicked port. For the selected device's own port the row stays the
    // same, and refresh() restores the tick that the click has toggled.
    if (selected < 0 || owner == selected) {
        deviceList->setCurrentRow(owner);
    } else if (owner < 0) {
        // assignPort() refreshes or lets the callback reload, so nothing is left to do here.
        assignPort(id);
        return;
    } else {
        // Nothing moves yet: the port is remembered if the owner could go the other way, and
        // refresh() then offers the swap button.
        pendingPort = devices.at(owner).allowedPorts.contains(devices.at(selected).port) ? id : QString();
    }
    refresh();
}

void PortMapWidget::assignPort(const QString &id)
{
    const int selected = selectedRow();
    // Checked again here, because the swap button also arrives with whatever port is pending. The
    // early refresh puts back the tick that the click changed.
    if (selected < 0 || !devices.at(selected).allowedPorts.contains(id)) {
        refresh();
        return;
    }
    const QString old = devices.at(selected).port;
    const int other = deviceAtPort(id);
    if (other >= 0 && !devices.at(other).allowedPorts.contains(old)) {
        refresh();
        return;
    }
    if (apply) {
        const quint64 before = loads;
        // The callback may call load(), which replaces apply. The copy keeps the running function
        // alive until it returns.
        const ApplyCallback callback = apply;
        callback(selected, other, id);
        // The owner reloaded the map from its callback: the lists are new.
        if (loads != before)
            return;
    }
    devices[selected].port = id;
    if (other >= 0)
        devices[other].port = old;
    // Cleared last, since id may be a reference to pendingPort itself when the swap button started
    // the move.
    pendingPort.clear();
    refresh();
}

int PortMapWidget::deviceAtPort(const QString &id) const
{
    // Unconnected devices hold an empty port; without this test, looking up an empty id would
    // return the first of them.
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).port == id)
            return i;
    }
    return -1;
}

QString PortMapWidget::portLabel(const QString &id) const
{
    for (const Port &port : ports) {
        if (port.id == id)
            return port.label;
    }
    // Reached for an empty id as well as for one that is not in the list.
    return Localization::tr("Не подключён");
}

void PortMapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At 534 pixels or less the device list moves below the ports.
    row->setDirection(event->size().width() > 534 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Treats each combo box as a device and its item data as the allowed pins. The boxes remain the
// real store of the choices, so they must live as long as the map can call back.
void PortMapWidget::loadPins(const QList<std::pair<QString, QComboBox *>> &pins)
{
    QList<Device> pinDevices;
    QMap<QString, Port> pinPorts;
    for (const auto &[text, combo] : pins) {
        Device device;
        device.title = text;
        device.port = combo->currentData().toString();
        for (int i = 0; i < combo->count(); ++i) {
            const QString data = combo->itemData(i).toString();
            device.allowedPorts.append(data);
            // Empty data means no pin: a device may be allowed it, but it gets no button. A pin
            // offered by several boxes is added once.
            if (!data.isEmpty() && !pinPorts.contains(data)) {
                pinPorts.insert(
                    data, Port{data, data, data.startsWith(u'A') ? u"Аналоговые контакты"_s : u"Цифровые контакты"_s});
            }
        }
        pinDevices.append(device);
    }
    QList<Port> ordered = pinPorts.values();
    // Orders by first character and then by number, so A2 comes before A10, which the map's string
    // order would reverse. The ids are not empty, as empty data was skipped above, so at(0) is
    // valid.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Port &a, const Port &b) {
        if (a.id.at(0) != b.id.at(0))
            return a.id.at(0).unicode() < b.id.at(0).unicode();
        return a.id.mid(1).toInt() < b.id.mid(1).toInt();
    });
    ApplyCallback pinApply = [pins](int deviceIndex, int otherDeviceIndex, const QString &port) {
        if (deviceIndex < 0 || deviceIndex >= pins.size())
            return;
        QComboBox *moved = pins.at(deviceIndex).second;
        // Read before either box changes, since the other device receives this pin.
        const QString old = moved->currentData().toString();
        const auto select = [](QComboBox *combo, const QString &data) {
            combo->setCurrentIndex(combo->findData(data, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
        };
        // The displaced box takes the old pin first, then the moved box takes the new one. The
        // boxes' signals are not blocked, so their handlers run for both steps.
        if (otherDeviceIndex >= 0 && otherDeviceIndex < pins.size())
            select(pins.at(otherDeviceIndex).second, old);
        select(moved, port);
    };
    load(ordered, pinDevices, pinApply, QString());
}

// The bindings are copied into the lambdas, so whatever their functions refer to must outlive the
// map.
void PortMapWidget::addTab(QVBoxLayout &layout, QWidget *page, QList<Binding> bindings, const QString &selectedPort)
{
    auto *tabs = new QTabWidget(layout.parentWidget());
    auto *map = new PortMapWidget(tabs);
    tabs->addTab(map, Localization::tr("Подключения"));
    tabs->addTab(page, Localization::tr("Типы и имена"));
    layout.insertWidget(0, tabs, 1);

    // Moves whole port states, not device numbers: the states of the source and target ports are
    // exchanged, which covers a free target too. The second index is not needed, as the target id
    // already names the binding.
    const ApplyCallback exchange = [map, bindings](int deviceIndex, int, const QString &target) {
        if (deviceIndex < 0 || deviceIndex >= map->devices.size())
            return;
        const QString source = map->devices.at(deviceIndex).port;
        const auto find = [&bindings](const QString &id) -> const Binding * {
            for (const Binding &binding : bindings) {
                if (binding.port.id == id)
                    return &binding;
            }
            return nullptr;
        };
        const Binding *a = find(source);
        const Binding *b = find(target);
        if (!a || !b || !a->read || !b->read || !a->write || !b->write)
            return;
        // Both states are read before the first write, which would otherwise overwrite the one
        // still to be moved.
        const QJsonObject fromA = a->read();
        const QJsonObject fromB = b->read();
        a->write(fromB);
        b->write(fromA);
    };
    const auto refreshMap = [map, bindings, selectedPort, exchange] {
        QList<Port> ports;
        QList<Device> devices;
        for (const Binding &binding : bindings)
            ports.append(binding.port);
        for (const Binding &binding : bindings) {
            const QJsonObject state = binding.read ? binding.read() : QJsonObject();
            // An empty title marks a free port, so device rows and bindings do not share their
            // indexes. That is why exchange looks its bindings up by port id.
            if (state.value(u"title"_s).toString().isEmpty())
                continue;
            Device device{state.value(u"title"_s).toString(), binding.port.id, {}};
            for (const Binding &other : bindings) {
                // Asks every port whether it would take this state; a binding without an accepts
                // function is never allowed.
                if (other.accepts && other.accepts(state))
                    device.allowedPorts.append(other.port.id);
            }
            devices.append(device);
        }
        map->load(ports, devices, exchange, selectedPort);
    };
    // Edits on the other page change the states behind the map, so it is read anew each time its
    // tab is shown.
    connect(tabs, &QTabWidget::currentChanged, map, [refreshMap](int index) {
        if (index == 0)
            refreshMap();
    });
    // The first fill is explicit, because the connection was made after the tabs were added.
    refreshMap();
}

} // namespace studio
