/*
 * Drives a real PortsDialog through its widgets and checks the QJsonObject it hands back. A test
 * builds a robot object, wraps it in the Dialog helper, changes combos, name fields or the port
 * map, then reads robotConfiguration(), portNames() or the validation text. Widgets are found by
 * object name plus port letter or number, such as motorTypeB or sensorMode2, so those names are
 * part of the contract. Combos are compared by item data, while visible Russian text is checked
 * where the wording itself matters. State passes between dialogs only when a test feeds one result
 * into the next.
 */
#include "PortMapDriver.h"
#include "robotconfig/PortMapWidget.h"
#include "robotconfig/PortsDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace studio;
using Scope = PortsDialog::Scope;

using portmap::sensorAt;

namespace {

// Entries in extra are inserted last and replace existing keys, so an extra "controller" would
// override EV3.
QJsonObject ev3(const QJsonObject &extra = {})
{
    QJsonObject robot{{u"controller"_s, u"EV3"_s}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        robot.insert(it.key(), it.value());
    return robot;
}

// Owns one shown PortsDialog and gives tests short access to its child widgets. The dialog lives
// as long as the helper, so the pointers returned here must not outlast it.
struct Dialog
{
    // With the defaults the dialog edits the robot itself: no initial sensor modes, an undefined
    // names value and an empty name check. Tests of the other scopes pass these explicitly.
    explicit Dialog(const QJsonObject &robot, Scope scope = Scope::Robot, const QJsonObject &modes = {},
                    const QJsonValue &names = QJsonValue::Undefined, PortsDialog::NameCheck check = {})
        : dialog(robot, nullptr, scope, modes, names, std::move(check))
    {
        // The dialog must be on show before any check: problem() relies on isVisible(), which is
        // false for a child of a hidden window whatever the child's own state.
        dialog.show();
    }

    // Returns null for a missing widget, and the helpers below dereference the result at once. The
    // warning therefore names the wrong object before the test process goes down. Tests that
    // expect a widget to be absent call findChild directly.
    template <typename T> T *get(const QString &name)
    {
        T *widget = dialog.findChild<T *>(name);
        if (!widget)
            qWarning("no widget %s", qPrintable(name));
        return widget;
    }
    QComboBox *combo(const QString &name) { return get<QComboBox>(name); }
    // Reads the stored id, for example "large", and not the translated label.
    QString data(const QString &name) { return combo(name)->currentData().toString(); }
    // Selects by item data. An id that is not in the list gives index -1 and clears the selection,
    // so a following data() reads as empty. Disabled items can still be chosen this way, because
    // setCurrentIndex() does not look at the enabled flag.
    void choose(const QString &name, const QString &value)
    {
        QComboBox *box = combo(name);
        box->setCurrentIndex(box->findData(value));
    }
    // Needs a value that is present in the combo, since item() returns null for row -1. The cast
    // holds for a combo that keeps a QStandardItemModel, which is what QComboBox creates by
    // default.
    bool itemEnabled(const QString &name, const QString &value)
    {
        QComboBox *box = combo(name);
        return qobject_cast<QStandardItemModel *>(box->model())->item(box->findData(value))->isEnabled();
    }
    // Maps a hidden label to an empty string, so a comparison with QString() means that no problem
    // is displayed, even if the label still holds older text.
    QString problem()
    {
        QLabel *label = get<QLabel>(u"portValidation"_s);
        return label->isVisible() ? label->text() : QString();
    }
    bool canApply() { return get<QPushButton>(u"applyPorts"_s)->isEnabled(); }
    // Replaces the whole text of the field. An empty argument just clears it, because the loop
    // leaves ascii true and keyClicks() then has nothing to send.
    void type(const QString &name, const QString &text)
    {
        QLineEdit *edit = get<QLineEdit>(name);
        edit->clear();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text); // QTest types Latin-1 keys only
    }
    PortMapWidget *map() { return dialog.findChild<PortMapWidget *>(); }
    // Ids have the form kind:port: "motor:A" and "input:3" on EV3, "smart:E" for a SPIKE socket
    // that serves motors and sensors alike.
    QPushButton *portButton(const QString &id) { return portmap::button(map(), id); }
    QListWidget *devices() { return map()->findChild<QListWidget *>(u"portMapDevices"_s); }
    void showMap() { portmap::show(&dialog); }
    void move(const QString &from, const QString &to) { portmap::move(&dialog, from, to); }
    // Lists the item ids in display order, so comparisons cover order as well as content.
    QStringList items(const QString &name)
    {
        QStringList list;
        for (int i = 0; i < combo(name)->count(); ++i)
            list.append(combo(name)->itemData(i).toString());
        return list;
    }

    PortsDialog dialog;
};

// Renders the widget off screen and reads one pixel. Coordinates index the grabbed image, so they
// equal widget coordinates at a device pixel ratio of 1.
QColor pixel(QWidget *widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

// The pixel nearest to a colour around (x, y), as its distance.
int nearest(QWidget *widget, int x, int y, const QColor &colour)
{
    const QImage image = widget->grab().toImage();
    // Above the largest possible distance, 3 * 255 = 765, so the first pixel looked at always
    // replaces it.
    int best = 1000;
    // The 3 by 3 window absorbs antialiasing and half-pixel offsets of a thin line. The caller
    // must keep the point at least one pixel inside the image.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(x + dx, y + dy);
            best = std::min(best, std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                                      + std::abs(c.blue() - colour.blue()));
        }
    }
    return best;
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once per row of its matching _data
// slot. Every test builds its own Dialog, so no widget state leaks from one test or row into
// another.
class PortsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    // One row per port layout. NXT offers no medium motor, and a SPIKE robot without spikeModel
    // gets the six-port Prime layout, so the last row also covers that fallback.
    void framePerController_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("motorGroup");
        QTest::addColumn<QStringList>("motorTypes");
        QTest::addColumn<int>("motors");
        QTest::addColumn<int>("sensors");
        QTest::newRow("EV3") << ev3() << u"Устройства и порты EV3"_s << u"Выходы A–D · моторы"_s
                             << QStringList{u"none"_s, u"large"_s, u"medium"_s} << 4 << 4;
        QTest::newRow("NXT") << QJsonObject{{u"controller"_s, u"NXT"_s}} << u"Устройства и порты NXT"_s
                             << u"Выходы A–C · моторы NXT"_s << QStringList{u"none"_s, u"large"_s} << 3 << 4;
        QTest::newRow("SPIKE Essential") << QJsonObject{{u"controller"_s, u"SPIKE"_s},
                                                        {u"spikeModel"_s, u"Essential"_s}}
                                         << u"Устройства и порты SPIKE"_s << u"Порты A–B · моторы"_s
                                         << QStringList{u"none"_s, u"large"_s, u"medium"_s} << 2 << 2;
        QTest::newRow("SPIKE Prime") << QJsonObject{{u"controller"_s, u"SPIKE"_s}} << u"Устройства и порты SPIKE"_s
                                     << u"Порты A–F · моторы"_s << QStringList{u"none"_s, u"large"_s, u"medium"_s} << 6
                                     << 6;
    }

    // Checks the frame for an otherwise empty robot: titles, motor choices, the number of port
    // rows, and that the dialog starts valid with no sensors in its result.
    void framePerController()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QString, title);
        QFETCH(QString, motorGroup);
        QFETCH(QStringList, motorTypes);
        QFETCH(int, motors);
        QFETCH(int, sensors);
        Dialog d(robot);
        QCOMPARE(d.dialog.windowTitle(), title);
        QStringList groups;
        for (QGroupBox *box : d.dialog.findChildren<QGroupBox *>())
            groups.append(box->title());
        // The joined titles go into the failure message, which shows what the dialog had instead
        // of the expected group.
        QVERIFY2(groups.contains(motorGroup), qPrintable(groups.join(u" | "_s)));
        QCOMPARE(d.items(u"motorTypeA"_s), motorTypes);
        // Six is the largest layout, so the loop proves both that the expected ports exist and
        // that no further ones do. For NXT, i = 3 demands that motorTypeD is missing while
        // sensorType4 is present.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(bool(d.dialog.findChild<QComboBox *>(u"motorType"_s + QChar(u'A' + i))), i < motors);
            QCOMPARE(bool(d.dialog.findChild<QComboBox *>(u"sensorType"_s + QString::number(i + 1))), i < sensors);
        }
        QCOMPARE(d.problem(), QString());
        QVERIFY(d.canApply());
        QCOMPARE(d.dialog.robotConfiguration().value(u"sensors"_s).toArray().size(), 0);
    }

    // A stored type that the controller cannot use is not dropped silently. It stays selected as
    // an extra entry with its original id and blocks Apply until the user picks something else.
    void nxtRefusesAMediumMotor()
    {
        Dialog d(QJsonObject{{u"controller"_s, u"NXT"_s}, {u"motorTypes"_s, QJsonObject{{u"A"_s, u"medium"_s}}}});
        QCOMPARE(d.combo(u"motorTypeA"_s)->currentText(), u"Недоступный мотор: medium"_s);
        QCOMPARE(d.data(u"motorTypeA"_s), u"medium"_s);
        QCOMPARE(d.problem(), u"Выбери совместимый мотор NXT на порту A."_s);
        QVERIFY(!d.canApply());
        // The button is disabled here, so the click must do nothing and leave the dialog open.
        QTest::mouseClick(d.get<QPushButton>(u"applyPorts"_s), Qt::LeftButton);
        QVERIFY(d.dialog.isVisible());
        d.choose(u"motorTypeA"_s, u"none"_s);
        QVERIFY(d.canApply());
    }

    // The lists run over ports A to D. With nothing stored, a plain EV3 drives from B (left) and C
    // (right). A car uses the same two role ids on other ports: B is "left", labelled as traction,
    // and A is "right".
    void defaultRoles_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QString>("leftText");
        QTest::newRow("plain") << ev3() << QStringList{u"none"_s, u"large"_s, u"large"_s, u"none"_s}
                               << QStringList{u"aux"_s, u"left"_s, u"right"_s, u"aux"_s} << u"Левое колесо"_s;
        QTest::newRow("car") << ev3({{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s}}}})
                             << QStringList{u"large"_s, u"large"_s, u"none"_s, u"none"_s}
                             << QStringList{u"right"_s, u"left"_s, u"aux"_s, u"aux"_s} << u"Тяга"_s;
        // motorTypes says B is "none" while motorDevices says "medium", and the device entry
        // decides. C keeps its default large motor, and D is present but only auxiliary, as B and
        // C already hold the wheel roles.
        QTest::newRow("device type wins")
            << ev3({{u"motorTypes"_s, QJsonObject{{u"D"_s, u"large"_s}, {u"B"_s, u"none"_s}}},
                    {u"motorDevices"_s, QJsonArray{QJsonObject{{u"port"_s, u"B"_s}, {u"type"_s, u"medium"_s}}}}})
            << QStringList{u"none"_s, u"medium"_s, u"large"_s, u"large"_s}
            << QStringList{u"aux"_s, u"left"_s, u"right"_s, u"aux"_s} << u"Левое колесо"_s;
    }

    void defaultRoles()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QStringList, types);
        QFETCH(QStringList, roles);
        QFETCH(QString, leftText);
        Dialog d(robot);
        for (int i = 0; i < 4; ++i) {
            const QString letter(QChar(u'A' + i));
            QCOMPARE(d.data(u"motorType"_s + letter), types.at(i));
            QCOMPARE(d.data(u"motorRole"_s + letter), roles.at(i));
        }
        // Index 1 is the "left" item. Its id stays the same for every drive type and only the
        // label changes.
        QCOMPARE(d.combo(u"motorRoleA"_s)->itemText(1), leftText);
    }

    // B and C hold left and right by default, so A can take neither role, while B can still pick
    // its own. Switching B off must reset its role to "aux", which is what frees "left" for A.
    void leftAndRightAreExclusive()
    {
        Dialog d(ev3({{u"motorTypes"_s, QJsonObject{{u"A"_s, u"large"_s}}}}));
        QVERIFY(!d.itemEnabled(u"motorRoleA"_s, u"left"_s));
        QVERIFY(!d.itemEnabled(u"motorRoleA"_s, u"right"_s));
        QVERIFY(d.itemEnabled(u"motorRoleB"_s, u"left"_s));
        QVERIFY(!d.itemEnabled(u"motorRoleB"_s, u"right"_s));
        d.choose(u"motorTypeB"_s, u"none"_s);
        QVERIFY(!d.combo(u"motorRoleB"_s)->isEnabled());
        QVERIFY(!d.get<QAbstractButton>(u"motorReverseB"_s)->isEnabled());
        QCOMPARE(d.data(u"motorRoleB"_s), u"aux"_s);
        QVERIFY(d.itemEnabled(u"motorRoleA"_s, u"left"_s));
        d.choose(u"motorRoleA"_s, u"left"_s);
        // The result names ports by role, so leftPort follows the role to A while rightPort stays
        // on C.
        const QJsonObject result = d.dialog.robotConfiguration();
        QCOMPARE(result.value(u"leftPort"_s).toString(), u"A"_s);
        QCOMPARE(result.value(u"rightPort"_s).toString(), u"C"_s);
    }

    // The rows make a higher source contradict a lower one, so a wrong order shows up. In the
    // first row motorReverse says false against a device entry and reverseLeft that both say true,
    // and false must win.
    void reversePrecedence_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<bool>("reversedB");
        const QJsonArray device{QJsonObject{{u"port"_s, u"B"_s}, {u"type"_s, u"large"_s}, {u"reverse"_s, true}}};
        QTest::newRow("motorReverse wins") << ev3(
            {{u"motorReverse"_s, QJsonObject{{u"B"_s, false}}}, {u"motorDevices"_s, device}, {u"reverseLeft"_s, true}})
                                           << false;
        QTest::newRow("device reverse next") << ev3({{u"motorDevices"_s, device}, {u"reverseLeft"_s, false}}) << true;
        QTest::newRow("reverseLeft last") << ev3({{u"reverseLeft"_s, true}}) << true;
        QTest::newRow("nothing") << ev3() << false;
    }

    void reversePrecedence()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(bool, reversedB);
        Dialog d(robot);
        QCOMPARE(d.get<QAbstractButton>(u"motorReverseB"_s)->isChecked(), reversedB);
        // B is the left motor here, so reverseLeft in the result must repeat its box, whichever
        // source set it.
        QCOMPARE(d.dialog.robotConfiguration().value(u"reverseLeft"_s).toBool(), reversedB);
    }

    // The hint depends on the chosen roles as well as on aqua3D: it goes away once B is no longer
    // the left motor. isHidden() asks about the label's own state and not that of its parents.
    void waterModelHint()
    {
        Dialog d(ev3({{u"aqua3D"_s, true}}));
        auto *hint = d.get<QLabel>(u"waterModelHint"_s);
        QVERIFY(!hint->isHidden());
        QCOMPARE(
            hint->text(),
            u"В водной модели выдвижение манипулятора — A, захват — D. Свободные от гребных колёс порты назначаются автоматически."_s);
        QCOMPARE(d.items(u"sensorType1"_s), (QStringList{u"none"_s, u"color"_s, u"ultrasonic"_s, u"gyro"_s}));
        d.choose(u"motorRoleB"_s, u"aux"_s);
        QVERIFY(hint->isHidden());
    }

    // The simulation3D flag shortens the sensor list from 17 entries to 12. Both numbers count
    // every item of the combo, so adding or removing a sensor kind means updating them.
    void sensorKindsBy3DModel()
    {
        Dialog sim(ev3({{u"simulation3D"_s, true}}));
        QCOMPARE(sim.items(u"sensorType2"_s).size(), 12);
        Dialog plain(ev3());
        QCOMPARE(plain.items(u"sensorType2"_s).size(), 17);
    }

    // On SPIKE, sensor number n and the nth motor letter are the same socket: 4 is D and 2 is B. A
    // sensor may not share it with a motor, and here the claw is mounted on D.
    void spikeSharedSocket()
    {
        Dialog d(QJsonObject{{u"controller"_s, u"SPIKE"_s},
                             {u"mechanism"_s, QJsonObject{{u"type"_s, u"claw"_s}, {u"port"_s, u"D"_s}}}});
        d.choose(u"sensorType4"_s, u"color"_s);
        QCOMPARE(d.problem(), u"Общий порт D уже занят мотором. Выбери один тип устройства для этого порта."_s);
        d.choose(u"sensorType4"_s, u"none"_s);
        d.choose(u"sensorType2"_s, u"color"_s);
        QCOMPARE(d.problem(), u"Общий порт B уже занят мотором. Выбери один тип устройства для этого порта."_s);
        // Clearing the motor side resolves the clash just as clearing the sensor side did for D.
        d.choose(u"motorTypeB"_s, u"none"_s);
        QCOMPARE(d.problem(), QString());
        QCOMPARE(d.dialog.robotConfiguration().value(u"sensors"_s)[0][u"controller"_s].toString(), u"SPIKE"_s);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::newRow("good") << u"MOTOR_LEFT"_s << QString();
        QTest::newRow("cyrillic")
            << u"мотор"_s
            << u"Имя «мотор» должно начинаться с латинской буквы и содержать только латинские буквы, цифры и одиночные подчёркивания."_s;
        QTest::newRow("twice") << u"grip"_s << u"Имя «grip» используется для нескольких портов."_s;
    }

    // Names must be unique across motors and sensors together. Sensor port 1 has no sensor here,
    // yet its name "grip" still collides with the same name on motor B.
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        Dialog d(ev3());
        d.type(u"sensorName1"_s, u"grip"_s);
        d.type(u"motorNameB"_s, name);
        QCOMPARE(d.problem(), problem);
        QCOMPARE(d.canApply(), problem.isEmpty());
    }

    // The callback gets the names as edited so far, not those the dialog was opened with, and a
    // non-empty return value becomes the displayed problem.
    void nameCheckSeesTheResults()
    {
        // Declared before the dialog because the callback writes to it by reference. Locals are
        // destroyed in reverse order, so it outlives the dialog.
        QJsonObject seen;
        Dialog d(ev3(), Scope::Program, {}, QJsonValue::Undefined,
                 [&seen](const QJsonObject &, const QJsonObject &names) {
                     seen = names;
                     return names[u"motorNames"_s][u"B"_s].toString() == u"bad" ? u"Имя не подходит программе."_s
                                                                                : QString();
                 });
        d.type(u"motorNameB"_s, u"bad"_s);
        QCOMPARE(d.problem(), u"Имя не подходит программе."_s);
        QCOMPARE(seen[u"motorNames"_s][u"B"_s].toString(), u"bad"_s);
    }

    // Only the robot scope writes the new name into the robot, both in motorNames and in the
    // motor's device entry. The program and diagram scopes must leave the robot's own names as
    // they were.
    void resultsPerScope_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QJsonObject>("motorNames");
        QTest::addColumn<QString>("deviceName");
        QTest::newRow("robot") << int(Scope::Robot) << QJsonObject{{u"B"_s, u"LEFT"_s}, {u"C"_s, u"old"_s}}
                               << u"LEFT"_s;
        QTest::newRow("program") << int(Scope::Program) << QJsonObject{{u"C"_s, u"old"_s}} << QString();
        QTest::newRow("diagram") << int(Scope::Diagram) << QJsonObject{{u"C"_s, u"old"_s}} << QString();
    }

    void resultsPerScope()
    {
        QFETCH(int, scope);
        QFETCH(QJsonObject, motorNames);
        QFETCH(QString, deviceName);
        // portMapSelection is put in on purpose: the result must not carry it on.
        const QJsonObject robot =
            ev3({{u"motorNames"_s, QJsonObject{{u"C"_s, u"old"_s}}}, {u"portMapSelection"_s, u"motor:B"_s}});
        // Outside the robot scope the names come from a separate object. It holds the same name
        // for C, so the dialog starts unchanged in all three rows.
        const QJsonValue programNames =
            scope == int(Scope::Robot) ? QJsonValue(QJsonValue::Undefined)
                                       : QJsonValue(QJsonObject{{u"motorNames"_s, QJsonObject{{u"C"_s, u"old"_s}}}});
        Dialog d(robot, Scope(scope), {}, programNames);
        QVERIFY(!d.dialog.portNamesChanged());
        // The trailing spaces must be trimmed, as the checks below expect plain "LEFT".
        d.type(u"motorNameB"_s, u"LEFT  "_s);
        const QJsonObject result = d.dialog.robotConfiguration();
        QCOMPARE(result.value(u"motorNames"_s).toObject(), motorNames);
        // Entry 0 is B because A has no motor and motorDevices lists only ports with one.
        QCOMPARE(result.value(u"motorDevices"_s)[0][u"port"_s].toString(), u"B"_s);
        QCOMPARE(result.value(u"motorDevices"_s)[0][u"name"_s].toString(), deviceName);
        QVERIFY(!result.contains(u"portMapSelection"_s));
        // portNames() reports the edit in every scope, so a caller can store it elsewhere when the
        // robot itself is left alone.
        QCOMPARE(d.dialog.portNames()[u"motorNames"_s][u"B"_s].toString(), u"LEFT"_s);
        QCOMPARE(d.dialog.portNames()[u"sensorNames"_s][u"1"_s].toString(), QString());
        QVERIFY(d.dialog.portNamesChanged());
    }

    // The comparison uses trimmed text: " L " equals the stored "L", so nothing counts as changed.
    void outerSpacesChangeNoName()
    {
        Dialog d(ev3({{u"motorNames"_s, QJsonObject{{u"B"_s, u"L"_s}}}}));
        d.type(u"motorNameB"_s, u" L "_s);
        QVERIFY(!d.dialog.portNamesChanged());
    }

    // B is the car's traction motor. Switching it off must clear what depends on it while keeping
    // the port's own settings for later.
    void motorSwitchedOff()
    {
        Dialog d(ev3({{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s}, {u"reverseTraction"_s, true}}}}));
        d.choose(u"motorTypeB"_s, u"none"_s);
        const QJsonObject result = d.dialog.robotConfiguration();
        QCOMPARE(result.value(u"leftPort"_s).toString(), QString());
        QCOMPARE(result.value(u"reverseLeft"_s).toBool(), false);
        // The whole object is compared, so reverseTraction must be gone and not merely false. The
        // steering port is unaffected.
        QCOMPARE(result.value(u"drive"_s).toObject(),
                 (QJsonObject{{u"type"_s, u"car"_s}, {u"tractionPort"_s, u""_s}, {u"steeringPort"_s, u"A"_s}}));
        // The type is written as an explicit "none"; were it left out, the default large motor on
        // B could return at the next opening.
        QCOMPARE(result.value(u"motorTypes"_s)[u"B"_s].toString(), u"none"_s);
        QVERIFY(result.value(u"motorReverse"_s).toObject().contains(u"B"_s));
        // Only A is left, since C and D are empty by default on a car.
        QCOMPARE(result.value(u"motorDevices"_s).toArray().size(), 1);
        QCOMPARE(result.value(u"motorDevices"_s)[0][u"port"_s].toString(), u"A"_s);
    }

    // Essential has sockets A and B, or sensors 1 and 2. Entries for other ports must disappear
    // from every per-port map, even though the input holds them.
    void spikeEssentialDropsOtherSockets()
    {
        QJsonObject names, types;
        // Of these three ports only A exists on Essential, so the names mC and mF must not
        // survive.
        for (const QString &l : {u"A"_s, u"C"_s, u"F"_s}) {
            names.insert(l, u"m"_s + l);
            types.insert(l, u"large"_s);
        }
        const QJsonObject robot{{u"controller"_s, u"SPIKE"_s},
                                {u"spikeModel"_s, u"Essential"_s},
                                {u"motorNames"_s, names},
                                {u"motorTypes"_s, types},
                                {u"motorReverse"_s, QJsonObject{{u"E"_s, true}}},
                                {u"sensorNames"_s, QJsonObject{{u"3"_s, u"s3"_s}, {u"1"_s, u"s1"_s}}},
                                {u"sensorPortProfiles"_s, QJsonObject{{u"5"_s, QJsonObject{{u"type"_s, u"color"_s}}}}},
                                {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 4}, {u"type"_s, u"color"_s}}}}};
        Dialog d(robot);
        const QJsonObject result = d.dialog.robotConfiguration();
        QCOMPARE(result.value(u"motorNames"_s).toObject().keys(), QStringList{u"A"_s});
        // B appears without having been stored, because types and reverse flags are written for
        // every existing motor port, while names are written only where set. QJsonObject keeps its
        // keys sorted, so the order of keys() is stable.
        QCOMPARE(result.value(u"motorTypes"_s).toObject().keys(), (QStringList{u"A"_s, u"B"_s}));
        QCOMPARE(result.value(u"motorReverse"_s).toObject().keys(), (QStringList{u"A"_s, u"B"_s}));
        QCOMPARE(result.value(u"sensorNames"_s).toObject().keys(), QStringList{u"1"_s});
        QVERIFY(result.value(u"sensorPortProfiles"_s).toObject().isEmpty());
        QVERIFY(result.value(u"sensors"_s).toArray().isEmpty());
    }

    // Follows sensor records through a result, an emptied port and a second dialog opened on that
    // result.
    void sensorResults()
    {
        const QJsonObject robot =
            ev3({{u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 2},
                                                       {u"type"_s, u"ir"_s},
                                                       {u"mode"_s, u"remoteAdvanced"_s},
                                                       {u"x"_s, 100},
                                                       {u"y"_s, -30},
                                                       {u"settings"_s, QJsonObject{{u"channel"_s, 3}}}}}}});
        Dialog d(robot);
        d.choose(u"sensorType4"_s, u"touch"_s);
        const QJsonObject result = d.dialog.robotConfiguration();
        const QJsonObject ir = sensorAt(result, 2);
        // The stored channel 3 comes out as 1 in this mode, while the position is carried over
        // unchanged.
        QCOMPARE(ir.value(u"settings"_s)[u"channel"_s].toInt(), 1);
        QCOMPARE(ir.value(u"x"_s).toInt(), 100);
        const QJsonObject touch = sensorAt(result, 4);
        // A newly added sensor gets a default position for its port; these numbers are the ones
        // for port 4 on EV3.
        QCOMPARE(touch.value(u"x"_s).toDouble(), 150.0);
        QCOMPARE(touch.value(u"y"_s).toDouble(), 67.5);
        QCOMPARE(touch.value(u"mode"_s).toString(), u"touch"_s);
        // The record also keeps its state under its own type in profiles, which lets a later type
        // switch find it again. The copy in sensorPortProfiles must equal the whole sensor record.
        QCOMPARE(touch.value(u"profiles"_s)[u"touch"_s][u"mode"_s].toString(), u"touch"_s);
        QCOMPARE(result.value(u"sensorPortProfiles"_s)[u"4"_s].toObject(), touch);

        // Emptied: the record stays in the port profiles, out of the sensors.
        d.choose(u"sensorType2"_s, u"none"_s);
        const QJsonObject emptied = d.dialog.robotConfiguration();
        QVERIFY(sensorAt(emptied, 2).isEmpty());
        const QJsonObject kept = emptied.value(u"sensorPortProfiles"_s)[u"2"_s].toObject();
        QCOMPARE(kept.value(u"type"_s).toString(), u"ir"_s);
        QCOMPARE(kept.value(u"x"_s).toInt(), 100);
        QCOMPARE(kept.value(u"mode"_s).toString(), u"remoteAdvanced"_s);

        // A later opening finds the port empty but restores the type's state.
        Dialog again(emptied);
        QCOMPARE(again.data(u"sensorType2"_s), u"none"_s);
        again.choose(u"sensorType2"_s, u"ir"_s);
        QCOMPARE(again.data(u"sensorMode2"_s), u"remoteAdvanced"_s);
        const QJsonObject back = sensorAt(again.dialog.robotConfiguration(), 2);
        QCOMPARE(back.value(u"x"_s).toInt(), 100);
        QCOMPARE(back.value(u"y"_s).toInt(), -30);
    }

    // Modes are remembered per type while the dialog is open. Colour is changed from "reflected"
    // to "ambient", gyro starts at "angle", and going back to colour must give the latest choice,
    // "ambient", not the stored one.
    void typeSwitchRestoresMode()
    {
        Dialog d(ev3({{u"sensors"_s, QJsonArray{QJsonObject{
                                         {u"port"_s, 1}, {u"type"_s, u"color"_s}, {u"mode"_s, u"reflected"_s}}}}}));
        d.choose(u"sensorMode1"_s, u"ambient"_s);
        d.choose(u"sensorType1"_s, u"gyro"_s);
        QCOMPARE(d.data(u"sensorMode1"_s), u"angle"_s);
        d.choose(u"sensorType1"_s, u"color"_s);
        QCOMPARE(d.data(u"sensorMode1"_s), u"ambient"_s);
        d.choose(u"sensorType1"_s, u"touch"_s);
        QCOMPARE(d.combo(u"sensorMode1"_s)->isEnabled(), true);
        // Without a sensor the mode combo shows a placeholder and is disabled, unlike for touch,
        // where it stays enabled.
        d.choose(u"sensorType1"_s, u"none"_s);
        QCOMPARE(d.combo(u"sensorMode1"_s)->currentText(), u"Не применимо"_s);
        QVERIFY(!d.combo(u"sensorMode1"_s)->isEnabled());
    }

    // An unlisted type is handled per controller. NXT marks a gyro as unavailable and reports a
    // problem, while EV3 shows an unknown id as it is and accepts it.
    void unknownSensorTypes_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("NXT refuses an EV3 gyro")
            << QJsonObject{{u"controller"_s, u"NXT"_s},
                           {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 3}, {u"type"_s, u"gyro"_s}}}}}
            << u"Недоступен для NXT: Гироскоп (EV3)"_s
            << u"Датчик на S3 недоступен для NXT. Выбери совместимый датчик."_s;
        QTest::newRow("EV3 keeps its own id")
            << ev3({{u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 3}, {u"type"_s, u"hitechnic_x"_s}}}}})
            << u"hitechnic_x"_s << QString();
    }

    void unknownSensorTypes()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        Dialog d(robot);
        QCOMPARE(d.combo(u"sensorType3"_s)->currentText(), text);
        QCOMPARE(d.problem(), problem);
        // Only the accepted row is written back, and it must keep its id unchanged.
        if (problem.isEmpty())
            QCOMPARE(sensorAt(d.dialog.robotConfiguration(), 3).value(u"type"_s).toString(), u"hitechnic_x"_s);
    }

    // In the diagram scope the mode combos hold overrides on top of the robot's modes, keyed by
    // port number as a string. Item 0 means "as on the robot" and has empty data.
    void diagramScopeModes()
    {
        const QJsonObject robot = ev3(
            {{u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 1}, {u"type"_s, u"color"_s}, {u"mode"_s, u"ambient"_s}},
                                       QJsonObject{{u"port"_s, 2}, {u"type"_s, u"gyro"_s}}}}});
        Dialog d(robot, Scope::Diagram, QJsonObject{{u"2"_s, u"rate"_s}});
        QCOMPARE(d.combo(u"sensorMode1"_s)->itemText(0), u"Как у робота · Внешнее освещение"_s);
        QCOMPARE(d.combo(u"sensorMode1"_s)->currentIndex(), 0);
        QCOMPARE(d.data(u"sensorMode2"_s), u"rate"_s);
        d.choose(u"sensorMode1"_s, u"color"_s);
        // Choosing the empty id returns port 2 to the robot's mode, so its key must vanish from
        // the overrides, leaving only port 1.
        d.choose(u"sensorMode2"_s, QString());
        QCOMPARE(d.dialog.initialSensorModes(), (QJsonObject{{u"1"_s, u"color"_s}}));
        // The override is reported separately: the robot's own mode for port 1 is still "ambient".
        QCOMPARE(sensorAt(d.dialog.robotConfiguration(), 1).value(u"mode"_s).toString(), u"ambient"_s);
    }

    // Titles use the role for wheel motors and the type for others, followed by the port. The
    // sensor at y = -30 is called left, while y = 0.5 is close enough to the middle to get no
    // side.
    void mapTitles()
    {
        Dialog d(
            ev3({{u"motorTypes"_s, QJsonObject{{u"D"_s, u"medium"_s}}},
                 {u"motorNames"_s, QJsonObject{{u"A"_s, u"ARM"_s}}},
                 {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 1}, {u"type"_s, u"color"_s}, {u"y"_s, -30}},
                                           QJsonObject{{u"port"_s, 2}, {u"type"_s, u"color"_s}, {u"y"_s, 0.5}}}}}));
        d.showMap();
        QStringList titles;
        // Motors come first in port order, then sensors, and the comparison below relies on that.
        for (int i = 0; i < d.devices()->count(); ++i)
            titles.append(d.devices()->item(i)->text());
        QCOMPARE(titles, (QStringList{u"Левое колесо · B"_s, u"Правое колесо · C"_s, u"Средний мотор · D"_s,
                                      u"Цвет (EV3) · левый · S1"_s, u"Цвет (EV3) · S2"_s}));
        // Port A's motor is "none": its name shows no device.
        QVERIFY(d.portButton(u"motor:A"_s)->text().endsWith(u"Свободен"_s));
        // A motor never goes to an input.
        d.devices()->setCurrentRow(0);
        QVERIFY(!d.portButton(u"input:3"_s)->isEnabled());
        QVERIFY(d.portButton(u"motor:A"_s)->isEnabled());
    }

    // Moving onto an occupied port swaps the two sensors. Type, mode, name, settings and the
    // remembered profiles of other types must all travel together.
    void mapMovesASensorWithItsState()
    {
        const QJsonObject robot = ev3(
            {{u"sensors"_s,
              QJsonArray{QJsonObject{{u"port"_s, 1},
                                     {u"type"_s, u"ultrasonic"_s},
                                     {u"mode"_s, u"listen"_s},
                                     {u"name"_s, u"SONAR"_s},
                                     {u"settings"_s, QJsonObject{{u"maxDistance"_s, 100}}},
                                     {u"profiles"_s, QJsonObject{{u"gyro"_s, QJsonObject{{u"mode"_s, u"rate"_s}}}}}},
                         QJsonObject{{u"port"_s, 3}, {u"type"_s, u"touch"_s}}}}});
        Dialog d(robot);
        d.move(u"input:1"_s, u"input:3"_s);
        QCOMPARE(d.data(u"sensorType3"_s), u"ultrasonic"_s);
        QCOMPARE(d.data(u"sensorMode3"_s), u"listen"_s);
        QCOMPARE(d.get<QLineEdit>(u"sensorName3"_s)->text(), u"SONAR"_s);
        QCOMPARE(d.data(u"sensorType1"_s), u"touch"_s);
        const QJsonObject result = d.dialog.robotConfiguration();
        const QJsonObject moved = sensorAt(result, 3);
        QCOMPARE(moved.value(u"settings"_s)[u"maxDistance"_s].toInt(), 100);
        QCOMPARE(moved.value(u"profiles"_s)[u"gyro"_s][u"mode"_s].toString(), u"rate"_s);
        QCOMPARE(moved.value(u"name"_s).toString(), u"SONAR"_s);
        QCOMPARE(sensorAt(result, 1).value(u"type"_s).toString(), u"touch"_s);

        // Moving to a free port leaves the old one empty; validation re-runs.
        d.type(u"sensorName1"_s, u"SONAR"_s);
        QVERIFY(!d.canApply());
        // The name travels with the touch sensor, so "SONAR" now clashes between ports 3 and 4
        // instead of 1 and 3. Apply stays blocked until the name on 4 is cleared.
        d.move(u"input:1"_s, u"input:4"_s);
        QCOMPARE(d.data(u"sensorType1"_s), u"none"_s);
        QCOMPARE(d.data(u"sensorType4"_s), u"touch"_s);
        QVERIFY(!d.canApply());
        d.type(u"sensorName4"_s, QString());
        QVERIFY(d.canApply());
    }

    // The role and the reverse flag belong to the motor and not to the port. The first move goes
    // to the free port D and empties B.
    void mapMovesAMotorWithItsRole()
    {
        Dialog d(ev3({{u"motorReverse"_s, QJsonObject{{u"B"_s, true}}}}));
        d.move(u"motor:B"_s, u"motor:D"_s);
        QCOMPARE(d.data(u"motorTypeD"_s), u"large"_s);
        QCOMPARE(d.data(u"motorRoleD"_s), u"left"_s);
        QVERIFY(d.get<QAbstractButton>(u"motorReverseD"_s)->isChecked());
        QCOMPARE(d.data(u"motorTypeB"_s), u"none"_s);
        // C holds the right wheel, so this move is a swap: left ends on C and right on D.
        d.move(u"motor:D"_s, u"motor:C"_s);
        QCOMPARE(d.data(u"motorRoleC"_s), u"left"_s);
        QCOMPARE(d.data(u"motorRoleD"_s), u"right"_s);
        const QJsonObject result = d.dialog.robotConfiguration();
        QCOMPARE(result.value(u"leftPort"_s).toString(), u"C"_s);
        QCOMPARE(result.value(u"rightPort"_s).toString(), u"D"_s);
    }

    // A smart socket carries a motor half and a sensor half, and a move takes both. Sensor 5
    // becomes sensor 1, and A must end without a motor, or the two would collide on one socket.
    void spikeSocketsMoveBothStates()
    {
        Dialog d(QJsonObject{{u"controller"_s, u"SPIKE"_s},
                             {u"motorTypes"_s, QJsonObject{{u"C"_s, u"none"_s}}},
                             {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 5}, {u"type"_s, u"color"_s}}}}});
        d.move(u"smart:E"_s, u"smart:A"_s);
        QCOMPARE(d.data(u"sensorType1"_s), u"color"_s);
        QCOMPARE(d.data(u"sensorType5"_s), u"none"_s);
        QCOMPARE(d.data(u"motorTypeA"_s), u"none"_s);
    }

    void acceptAndCancel()
    {
        {
            Dialog d(ev3());
            QTest::mouseClick(d.get<QPushButton>(u"applyPorts"_s), Qt::LeftButton);
            QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
        }
        // The block above has already destroyed the first dialog, so the key press meets a fresh
        // one.
        Dialog d(ev3());
        QTest::keyClick(&d.dialog, Qt::Key_Escape);
        QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    }

    // The tick must stand out from the fill: white on a dark link colour, dark on a light one. A
    // disabled box takes the tick from the palette's disabled text colour instead.
    void reverseBoxPainting_data()
    {
        QTest::addColumn<QColor>("link");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("tick");
        QTest::newRow("dark link") << QColor(u"#1a3a8a"_s) << true << QColor(Qt::white);
        QTest::newRow("light link") << QColor(u"#9fd7ff"_s) << true << QColor(u"#13232f"_s);
        QTest::newRow("disabled") << QColor(u"#1a3a8a"_s) << false << QColor(u"#202020"_s);
    }

    // Paints the box with known palette colours and samples single pixels of the tick, fill and
    // edge.
    void reverseBoxPainting()
    {
        QFETCH(QColor, link);
        QFETCH(bool, enabled);
        QFETCH(QColor, tick);
        Dialog d(ev3());
        auto *box = d.get<QAbstractButton>(u"motorReverseA"_s);
        QCOMPARE(box->sizeHint(), QSize(28, 28));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Active, QPalette::Link, link);
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(u"#202020"_s));
        palette.setColor(QPalette::Disabled, QPalette::Base, QColor(u"#f0f0f0"_s));
        box->setPalette(palette);
        // A has no motor by default, so the box state is set by hand instead of taken from the
        // dialog. The enabled flag of the row is applied last.
        box->setEnabled(true);
        box->setChecked(true);
        box->setEnabled(enabled);
        box->resize(28, 28);
        // At one pixel right of the centre the tick is about 0.5 below it (3.1 - 2.4 * 6.6 / 6.2),
        // inside the window that nearest() searches. The limit of 40 is strict enough: white
        // against #1a3a8a differs by 229 + 197 + 117 = 543, so fill alone cannot pass.
        const int cx = 14, cy = 14;
        // The tick runs from (-1.4, 3.1) to (4.8, -3.5) from the centre; the box edge is at x = -9.
        QVERIFY(nearest(box, cx + 1, cy, tick) < 40);
        const QColor edge = pixel(box, cx - 9, cy);
        // Five right and five down is inside the box but well below the tick, which is near its
        // upper end there, so the pixel shows plain fill.
        const QColor fill = pixel(box, cx + 5, cy + 5);
        if (enabled) {
            QCOMPARE(fill, link);
        } else {
            QCOMPARE(fill, QColor(u"#f0f0f0"_s));
            // The base has a red value of 240 and the disabled text 32, so a value under 90 proves
            // a dark outline is still drawn while leaving room for antialiasing.
            QVERIFY2(edge.red() < 90, qPrintable(edge.name()));
        }
    }

    // The whole widget must react and not just the painted square. The square starts 9 pixels left
    // of the centre, at x = 5, so a click at (1, 1) lands outside it.
    void reverseBoxCornerToggles()
    {
        Dialog d(ev3());
        auto *box = d.get<QAbstractButton>(u"motorReverseB"_s);
        box->resize(28, 28);
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(box->isChecked(), !before);
    }
};

// Supplies main() with an application object for the widgets. The moc include after it is needed
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(PortsDialogTest)
#include "tst_portsdialog.moc"
