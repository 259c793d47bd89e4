/*
 * Exercises the port map through mouse clicks and row changes, then reads the result from button
 * texts, list rows and the hint label. Most cases load ports, devices and a callback into a
 * PortMapWidget, select a device and click a port: a free port is taken at once, while an occupied
 * one waits for the swap button. The pin and tab cases run the same map on top of combo boxes and
 * of read and write bindings, where a move must reach the source behind it. The last case checks
 * the exclusive choices of a group of combo boxes without a map.
 */
#include "robotconfig/PortChoices.h"
#include "robotconfig/PortMapWidget.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

using Port = PortMapWidget::Port;
using Device = PortMapWidget::Device;

namespace {

// One call of the apply callback. Both numbers are indexes in the loaded device list, and other is
// -1 when the port was free. The port is the id the device moves to.
struct Call
{
    int device;
    int other;
    QString port;
};

// Ports lettered from A, all in one group: the fourth has the id "motor:D" and the label "D".
// Letters limit the count to 26.
QList<Port> motorPorts(int count)
{
    QList<Port> ports;
    for (int i = 0; i < count; ++i) {
        const QString letter(QChar(u'A' + i));
        ports.append({u"motor:"_s + letter, letter, u"Выходы моторов"_s});
    }
    return ports;
}

// The ids of motorPorts() in the same order, used as the list of ports a device may take and as
// the expected order of enabled buttons.
QStringList allPorts(int count)
{
    QStringList ids;
    for (const Port &port : motorPorts(count))
        ids.append(port.id);
    return ids;
}

// Finds a port's button by its property, or gives null when the map has no such port. Loading can
// replace the buttons, so look one up again after each load instead of keeping the pointer.
QPushButton *button(PortMapWidget &map, const QString &id)
{
    for (QPushButton *b : map.findChildren<QPushButton *>()) {
        if (b->property("portId").toString() == id)
            return b;
    }
    return nullptr;
}

QListWidget *list(PortMapWidget &map)
{
    return map.findChild<QListWidget *>(u"portMapDevices"_s);
}

QPushButton *swap(PortMapWidget &map)
{
    return map.findChild<QPushButton *>(u"swapPortDevices"_s);
}

// The hint is recognised by its word wrap, as the first label that has it. Another wrapping label
// placed before it in the map would be returned instead.
QString hint(PortMapWidget &map)
{
    for (QLabel *label : map.findChildren<QLabel *>()) {
        if (label->wordWrap())
            return label->text();
    }
    return {};
}

void click(PortMapWidget &map, const QString &id)
{
    // A missing button is reported with its id instead of being dereferenced. The check returns
    // from this helper only, so the calling case still runs on.
    QPushButton *b = button(map, id);
    QVERIFY2(b, qPrintable(id));
    QTest::mouseClick(b, Qt::LeftButton);
}

// The part of a button's text after the first line break: "B\nЛевое" gives "Левое".
QString ownerLine(QPushButton *b)
{
    return b->text().section(u'\n', 1);
}

} // namespace

class PortMapTest : public QObject
{
    Q_OBJECT

private slots:
    void noDevices()
    {
        PortMapWidget map;
        map.resize(600, 400);
        map.show();
        map.load(motorPorts(4), {}, {}, {});
        // With no devices there is nothing to move, so each port is shown as free but cannot be
        // clicked.
        for (const Port &port : motorPorts(4)) {
            QPushButton *b = button(map, port.id);
            QVERIFY(b);
            QCOMPARE(b->text(), port.label + u"\nСвободен"_s);
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->toolTip(), port.label + u" · Свободен"_s);
        }
        // isHidden() reads the button's own flag, so the answer does not depend on whether the map
        // is on screen.
        QVERIFY(swap(map)->isHidden());
        QCOMPARE(hint(map), u"Добавь устройство во вкладке «Типы и имена»."_s);
    }

    void selection_data()
    {
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<QString>("selectedPort");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("enabled");
        // A device is its title, the port it holds and the ports it may take. These two may go
        // anywhere, so only the selection decides which buttons are enabled.
        const Device left{u"Левое колесо"_s, u"motor:B"_s, allPorts(4)};
        const Device right{u"Правое колесо"_s, u"motor:C"_s, allPorts(4)};
        // A device that is alone gets selected without a click, and then all the ports it may take
        // are open.
        QTest::newRow("one device selected") << QList<Device>{left} << QString() << 0 << allPorts(4);
        // With two devices neither is chosen for the user. Only owned ports can be clicked,
        // because a click there picks the owner.
        QTest::newRow("two: only owned ports")
            << QList<Device>{left, right} << QString() << -1 << QStringList{u"motor:B"_s, u"motor:C"_s};
        // Preselecting a free port leaves the selection empty, even with a single device.
        QTest::newRow("preselected empty port")
            << QList<Device>{left} << u"motor:A"_s << -1 << QStringList{u"motor:B"_s};
        QTest::newRow("preselected owned port") << QList<Device>{left, right} << u"motor:C"_s << 1 << allPorts(4);
    }

    void selection()
    {
        QFETCH(QList<Device>, devices);
        QFETCH(QString, selectedPort);
        QFETCH(int, row);
        QFETCH(QStringList, enabled);
        PortMapWidget map;
        map.load(motorPorts(4), devices, {}, selectedPort);
        QCOMPARE(list(map)->currentRow(), row);
        // Collected in port order, so the comparison needs no sorting.
        QStringList actual;
        for (const QString &id : allPorts(4)) {
            if (button(map, id)->isEnabled())
                actual.append(id);
        }
        QCOMPARE(actual, enabled);
        QCOMPARE(hint(map), row < 0 ? u"Выбери устройство."_s : u"Выбери порт для устройства."_s);
    }

    void clickOwnedPortSelectsItsDevice()
    {
        PortMapWidget map;
        map.show();
        map.load(motorPorts(4), {{u"Левое"_s, u"motor:B"_s, allPorts(4)}, {u"Правое"_s, u"motor:C"_s, allPorts(4)}}, {},
                 {});
        // Nothing is selected yet, so this click chooses the owner of the port and does not offer
        // a swap.
        click(map, u"motor:C"_s);
        QCOMPARE(list(map)->currentRow(), 1);
        QVERIFY(button(map, u"motor:C"_s)->isChecked());
        QVERIFY(!button(map, u"motor:B"_s)->isChecked());
    }

    void listTextsAndOwners()
    {
        PortMapWidget map;
        // Two devices claim port A, one has no port and one names a port the map does not have.
        // The last two must read the same, as not connected.
        map.load(motorPorts(4),
                 {{u"Первый"_s, u"motor:A"_s, allPorts(4)},
                  {u"Второй"_s, u"motor:A"_s, allPorts(4)},
                  {u"Без порта"_s, QString(), allPorts(4)},
                  {u"Чужой"_s, u"input:9"_s, allPorts(4)}},
                 {}, {});
        QCOMPARE(list(map)->item(0)->text(), u"Первый · A"_s);
        QCOMPARE(list(map)->item(2)->text(), u"Без порта · Не подключён"_s);
        QCOMPARE(list(map)->item(3)->text(), u"Чужой · Не подключён"_s);
        QCOMPARE(list(map)->item(3)->toolTip(), u"Чужой · Не подключён"_s);
        // Both claimants show A in the list, but the button has room for one owner and names the
        // first in the list.
        QCOMPARE(ownerLine(button(map, u"motor:A"_s)), u"Первый"_s);
    }

    void freePortMovesAtOnce()
    {
        PortMapWidget map;
        map.show();
        QList<Call> calls;
        QString portDuringCall;
        map.load(motorPorts(4), {{u"Левое"_s, u"motor:B"_s, allPorts(4)}},
                 [&](int d, int o, const QString &p) {
                     calls.append({d, o, p});
                     // Records the row's text while the callback runs. It must still show the old
                     // port, because the map changes its own state only after the call.
                     portDuringCall = list(map)->item(0)->text();
                 },
                 {});
        click(map, u"motor:D"_s);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).device, 0);
        // No other device is involved in a move to a free port.
        QCOMPARE(calls.at(0).other, -1);
        QCOMPARE(calls.at(0).port, u"motor:D"_s);
        QCOMPARE(portDuringCall, u"Левое · B"_s);
        QCOMPARE(list(map)->item(0)->text(), u"Левое · D"_s);
        QCOMPARE(ownerLine(button(map, u"motor:B"_s)), u"Свободен"_s);
        QVERIFY(button(map, u"motor:D"_s)->isChecked());
    }

    void swapWaitsForTheButton()
    {
        PortMapWidget map;
        map.show();
        QList<Call> calls;
        map.load(
            motorPorts(4), {{u"Левое"_s, u"motor:B"_s, allPorts(4)}, {u"Правое"_s, u"motor:C"_s, allPorts(4)}},
            [&](int d, int o, const QString &p) {
                calls.append({d, o, p});
            },
            u"motor:B"_s);
        // Port C has an owner, so the click only proposes the exchange. The callback must stay
        // silent until the swap button is pressed.
        click(map, u"motor:C"_s);
        QVERIFY(calls.isEmpty());
        QVERIFY(!swap(map)->isHidden());
        QCOMPARE(hint(map), u"Левое · B → C\nПравое · C → B"_s);
        // The proposed port is not marked as the device's own yet.
        QVERIFY(!button(map, u"motor:C"_s)->isChecked());
        QTest::mouseClick(swap(map), Qt::LeftButton);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).device, 0);
        // The callback gets both devices in a single call, with the port that the selected one
        // moves to. The other takes the port left behind, here B.
        QCOMPARE(calls.at(0).other, 1);
        QCOMPARE(calls.at(0).port, u"motor:C"_s);
        QCOMPARE(list(map)->item(0)->text(), u"Левое · C"_s);
        QCOMPARE(list(map)->item(1)->text(), u"Правое · B"_s);
        QVERIFY(swap(map)->isHidden());
    }

    void otherDeviceCancelsTheSwap()
    {
        PortMapWidget map;
        map.show();
        int calls = 0;
        map.load(
            motorPorts(4), {{u"Левое"_s, u"motor:B"_s, allPorts(4)}, {u"Правое"_s, u"motor:C"_s, allPorts(4)}},
            [&](int, int, const QString &) { ++calls; }, u"motor:B"_s);
        click(map, u"motor:C"_s);
        QVERIFY(!swap(map)->isHidden());
        // Choosing another row drops the pending exchange, and the hint goes back to asking for a
        // port.
        list(map)->setCurrentRow(1);
        QVERIFY(swap(map)->isHidden());
        QCOMPARE(hint(map), u"Выбери порт для устройства."_s);
        QCOMPARE(calls, 0);
    }

    void notConnectedDeviceTakesPortOnlyWhenOwnerMayLeave_data()
    {
        QTest::addColumn<bool>("ownerAllowsNone");
        QTest::newRow("owner may be disconnected") << true;
        QTest::newRow("owner must stay connected") << false;
    }

    void notConnectedDeviceTakesPortOnlyWhenOwnerMayLeave()
    {
        QFETCH(bool, ownerAllowsNone);
        PortMapWidget map;
        map.show();
        // An empty id among the allowed ports means that the device may be left without a port.
        // The new device has no port to give in return, so the owner of A can be displaced only if
        // its list has that entry.
        QStringList ownerPorts = allPorts(2);
        if (ownerAllowsNone)
            ownerPorts.append(QString());
        map.load(motorPorts(2),
                 {{u"Мотор"_s, u"motor:A"_s, ownerPorts}, {u"Новый"_s, QString(), allPorts(2) << QString()}}, {}, {});
        list(map)->setCurrentRow(1);
        QCOMPARE(button(map, u"motor:A"_s)->isEnabled(), ownerAllowsNone);
        // The port is disabled in this row, so there is nothing to click.
        if (!ownerAllowsNone)
            return;
        click(map, u"motor:A"_s);
        QTest::mouseClick(swap(map), Qt::LeftButton);
        // The swap passes on the new device's empty place, which leaves the former owner not
        // connected.
        QCOMPARE(list(map)->item(0)->text(), u"Мотор · Не подключён"_s);
        QCOMPARE(list(map)->item(1)->text(), u"Новый · A"_s);
    }

    void layoutFollowsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("direction");
        QTest::newRow("534 stacks") << 534 << int(QBoxLayout::TopToBottom);
        QTest::newRow("535 side by side") << 535 << int(QBoxLayout::LeftToRight);
    }

    void layoutFollowsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, direction);
        PortMapWidget map;
        map.show();
        // Starts on the other side of the limit, 800 for 534 and 300 for 535, so the next resize
        // has to turn the layout round. Otherwise a direction set once at the start could pass.
        map.resize(width == 534 ? 800 : 300, 400);
        QCoreApplication::processEvents();
        map.resize(width, 400);
        QCoreApplication::processEvents();
        // The first item of the map's layout is the row that changes direction.
        auto *row = qobject_cast<QBoxLayout *>(map.layout()->itemAt(0)->layout());
        QVERIFY(row);
        QCOMPARE(int(row->direction()), direction);
    }

    // An owner's name is shortened to the width its button has: whole in
    // the text, tool tip and accessible name, drawn elided within the
    // button, and longer on a wider map.
    void ownerNamesAreElided_data()
    {
        // The fifth port starts a second grid row, so the two counts check the name in different
        // grids.
        QTest::addColumn<int>("portCount");
        QTest::newRow("five ports") << 5;
        QTest::newRow("four ports") << 4;
    }

    void ownerNamesAreElided()
    {
        QFETCH(int, portCount);
        const QString title = u"Очень длинное имя устройства на порту"_s;
        PortMapWidget map;
        map.load(motorPorts(portCount), {{title, u"motor:A"_s, allPorts(portCount)}}, {}, {});
        QPushButton *b = button(map, u"motor:A"_s);
        QCOMPARE(ownerLine(b), title);
        QCOMPARE(b->toolTip(), u"A · "_s + title);
        QCOMPARE(b->accessibleName(), b->toolTip());
        map.show();
        // Button widths mean something only once the window is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QList<int> shownLengths;
        for (int width : {420, 900}) {
            map.resize(width, 400);
            QCoreApplication::processEvents();
            // Applies the new geometry now, so that the lines are measured at this width and not
            // at the previous one.
            map.layout()->activate();
            const QStringList lines = PortMapWidget::shownPortLines(b);
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0], u"A"_s);
            const QString shown = lines[1];
            QVERIFY(shown != title);
            QVERIFY(shown.endsWith(QChar(0x2026)));
            // Without the ellipsis at its end, the drawn text must be the beginning of the full
            // title.
            QVERIFY(title.startsWith(shown.chopped(1)));
            QVERIFY(b->fontMetrics().horizontalAdvance(shown) <= b->width());
            // A button must have height for both lines, the label and the owner.
            QVERIFY(b->height() >= 2 * b->fontMetrics().lineSpacing());
            shownLengths << int(shown.size());
        }
        QVERIFY(shownLengths[1] > shownLengths[0]);
    }

    void groupsAndGrid()
    {
        PortMapWidget map;
        QList<Port> ports = motorPorts(5);
        // A port with a new group name gets a box of its own, placed after the first one.
        ports.append({u"input:1"_s, u"S1"_s, u"Входы датчиков"_s});
        map.load(ports, {}, {}, {});
        const QList<QGroupBox *> boxes = map.findChildren<QGroupBox *>();
        QCOMPARE(boxes.size(), 2);
        auto *grid = qobject_cast<QGridLayout *>(boxes.at(0)->layout());
        int row = -1, column = -1, rs = 0, cs = 0;
        // Port E is the fifth of its group and must open the second row, at row 1 and column 0.
        grid->getItemPosition(grid->indexOf(button(map, u"motor:E"_s)), &row, &column, &rs, &cs);
        QCOMPARE(row, 1);
        QCOMPARE(column, 0);
        QCOMPARE(boxes.at(1)->title(), u"Входы датчиков"_s);
    }

    void reloadFromTheCallback()
    {
        PortMapWidget map;
        map.show();
        int calls = 0;
        // Replaces the ports, the devices and the callback itself while that callback is still
        // running.
        PortMapWidget::ApplyCallback reload = [&](int, int, const QString &) {
            ++calls;
            map.load(motorPorts(2), {{u"Другой"_s, u"motor:A"_s, allPorts(2)}}, {}, {});
        };
        map.load(motorPorts(4), {{u"Левое"_s, u"motor:B"_s, allPorts(4)}}, reload, {});
        click(map, u"motor:D"_s);
        QCOMPARE(calls, 1);
        QCOMPARE(list(map)->count(), 1);
        // The move to D belonged to the old device. It must not be applied to the one just loaded,
        // which stays on A.
        QCOMPARE(list(map)->item(0)->text(), u"Другой · A"_s);
        QVERIFY(!button(map, u"motor:D"_s));
        // Runs pending deferred deletions while the map still exists, so widgets passed to
        // deleteLater() are destroyed inside this case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void pins()
    {
        // Declared before the map, so the combo boxes outlive the widget that works on them.
        QComboBox led, button1, sensor;
        // The pin is stored as item data, and an empty pin is shown as a dash. Only the button has
        // such an entry, so it is the only one that may start without a pin.
        const auto fill = [](QComboBox &combo, const QStringList &pins, const QString &current) {
            for (const QString &pin : pins)
                combo.addItem(pin.isEmpty() ? u"—"_s : pin, pin);
            combo.setCurrentIndex(combo.findData(current));
        };
        fill(led, {u"D13"_s, u"D2"_s, u"A5"_s}, u"D13"_s);
        fill(button1, {QString(), u"D2"_s, u"D13"_s, u"A0"_s}, QString());
        fill(sensor, {u"A5"_s, u"A0"_s}, u"A0"_s);
        PortMapWidget map;
        map.show();
        map.loadPins({{u"Светодиод"_s, &led}, {u"Кнопка"_s, &button1}, {u"Датчик"_s, &sensor}});
        QStringList order;
        for (QPushButton *b : map.findChildren<QPushButton *>()) {
            if (b->property("portId").isValid())
                order.append(b->property("portId").toString());
        }
        // Each pin appears once, though several boxes offer it. Analogue pins come first, and the
        // numbers sort by value: D2 stands before D13, which plain text order would reverse.
        QCOMPARE(order, (QStringList{u"A0"_s, u"A5"_s, u"D2"_s, u"D13"_s}));
        const QList<QGroupBox *> boxes = map.findChildren<QGroupBox *>();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0)->title(), u"Аналоговые контакты"_s);
        QCOMPARE(boxes.at(1)->title(), u"Цифровые контакты"_s);
        QCOMPARE(list(map)->item(1)->text(), u"Кнопка · Не подключён"_s);

        // The LED takes the free pin D2, the button the freed D13, then the two swap.
        list(map)->setCurrentRow(0);
        click(map, u"D2"_s);
        QCOMPARE(led.currentData().toString(), u"D2"_s);
        list(map)->setCurrentRow(1);
        click(map, u"D13"_s);
        QCOMPARE(button1.currentData().toString(), u"D13"_s);
        QCOMPARE(led.currentData().toString(), u"D2"_s);
        // The button is still selected and the LED owns D2. Each of them lists the other's pin, so
        // the exchange is possible.
        click(map, u"D2"_s);
        QTest::mouseClick(swap(map), Qt::LeftButton);
        QCOMPARE(button1.currentData().toString(), u"D2"_s);
        QCOMPARE(led.currentData().toString(), u"D13"_s);
    }

    void addTabExchangesThroughBindings()
    {
        QWidget dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *page = new QWidget;
        layout->addWidget(page);
        // Four ports whose state is an object; an empty one is a free port. Only ports 2 and 4 are
        // filled. The list outlives the calls because the bindings hold it by reference.
        QList<QJsonObject> states(4);
        states[1] = QJsonObject{{u"title"_s, u"Мотор 2"_s}, {u"kind"_s, u"motor"_s}};
        states[3] = QJsonObject{{u"title"_s, u"Датчик 4"_s}, {u"kind"_s, u"sensor"_s}};
        QList<PortMapWidget::Binding> bindings;
        int writes = 0;
        for (int i = 0; i < 4; ++i) {
            const QString id = u"smart:"_s + QString::number(i + 1);
            // A binding is the port, a reader, a writer and a test of what the port accepts. Ports
            // 1 to 3 take anything, while port 4 takes a sensor only, so the motor cannot be sent
            // there.
            bindings.append(
                {{id, QString::number(i + 1), u"Smart Port"_s},
                 [&states, i] { return states.at(i); },
                 [&states, &writes, i](const QJsonObject &s) {
                     states[i] = s;
                     ++writes;
                 },
                 [i](const QJsonObject &s) { return i < 3 || s.value(u"kind"_s).toString() == u"sensor"; }});
        }
        PortMapWidget::addTab(*layout, page, bindings, u"smart:2"_s);
        dialog.show();
        auto *tabs = dialog.findChild<QTabWidget *>();
        QVERIFY(tabs);
        // The tabs take the place the page had in the layout, and the page itself becomes the
        // second tab.
        QCOMPARE(layout->indexOf(tabs), 0);
        QCOMPARE(tabs->tabText(0), u"Подключения"_s);
        QCOMPARE(tabs->tabText(1), u"Типы и имена"_s);
        QCOMPARE(tabs->widget(1), page);
        auto *map = tabs->findChild<PortMapWidget *>();
        // Devices are listed in port order, so the motor on the preselected port 2 is row 0.
        QCOMPARE(list(*map)->currentRow(), 0);
        QVERIFY(!button(*map, u"smart:4"_s)->isEnabled()); // the sensor may not go to port 2's place

        click(*map, u"smart:1"_s);
        // A move to a free port is two writes: the motor's state goes to port 1, and port 2 is
        // left without a title.
        QCOMPARE(writes, 2);
        QCOMPARE(states.at(0).value(u"title"_s).toString(), u"Мотор 2"_s);
        QVERIFY(states.at(1).value(u"title"_s).toString().isEmpty());

        // Edits on the second tab show when the map's tab is current again.
        states[2] = QJsonObject{{u"title"_s, u"Новый"_s}};
        tabs->setCurrentIndex(1);
        // The changed state is not read while the second tab is current, so the list still has its
        // two old rows.
        QCOMPARE(list(*map)->count(), 2);
        tabs->setCurrentIndex(0);
        QCOMPARE(list(*map)->count(), 3);
        // The motor is on port 1 by now, so the new device on port 3 comes second, before the
        // sensor on port 4.
        QCOMPARE(list(*map)->item(1)->text(), u"Новый · 3"_s);
    }

    void addTabWithoutDevices()
    {
        QWidget dialog;
        auto *layout = new QVBoxLayout(&dialog);
        QList<PortMapWidget::Binding> bindings;
        // Every reader returns an empty object, so the list has no rows, yet each port must still
        // get its button.
        for (int i = 0; i < 3; ++i)
            bindings.append({{QString::number(i), QString::number(i), u"g"_s},
                             [] { return QJsonObject(); },
                             [](const QJsonObject &) {},
                             [](const QJsonObject &) { return true; }});
        // Here the page was never added to the layout, unlike in the case above, and the tabs must
        // be built all the same.
        PortMapWidget::addTab(*layout, new QWidget, bindings, {});
        auto *map = dialog.findChild<PortMapWidget *>();
        QCOMPARE(list(*map)->count(), 0);
        QVERIFY(button(*map, u"2"_s));
    }

    void exclusiveChoices()
    {
        QComboBox first, second, third, disabled;
        for (QComboBox *combo : {&first, &second, &third, &disabled}) {
            combo->addItem(u"Другой"_s, u"aux"_s);
            combo->addItem(u"Левое"_s, u"left"_s);
            combo->addItem(u"Правое"_s, u"right"_s);
        }
        // Sets up two conflicts: first and second both hold "left", while third and a disabled box
        // both hold "right".
        first.setCurrentIndex(1);
        second.setCurrentIndex(1);
        third.setCurrentIndex(2);
        disabled.setCurrentIndex(2);
        disabled.setEnabled(false);
        // Watches that the box is corrected without announcing it. A signal here would make the
        // handlers of a dialog run during its own update.
        QSignalSpy spy(&second, &QComboBox::currentIndexChanged);
        // The order in the list settles a conflict: first keeps "left" and second falls back to
        // "aux". A disabled box has no claim, so it loses "right" to third although it stands
        // earlier.
        updateExclusivePortChoices({&first, &second, &disabled, &third}, {u"left"_s, u"right"_s}, u"aux"_s);
        QCOMPARE(first.currentData().toString(), u"left"_s);
        QCOMPARE(second.currentData().toString(), u"aux"_s);
        QCOMPARE(disabled.currentData().toString(), u"aux"_s);
        QCOMPARE(third.currentData().toString(), u"right"_s);
        QCOMPARE(spy.count(), 0);
        const auto enabled = [](QComboBox &combo, int index) {
            return qobject_cast<QStandardItemModel *>(combo.model())->item(index)->isEnabled();
        };
        // A value stays enabled in the box that holds it and is disabled in the others. The
        // fallback is not exclusive, so it remains open to second.
        QVERIFY(enabled(first, 1));
        QVERIFY(!enabled(second, 1));
        QVERIFY(!enabled(first, 2));
        QVERIFY(enabled(third, 2));
        QVERIFY(enabled(second, 0));
    }
};

QTEST_MAIN(PortMapTest)
#include "tst_portmap.moc"
