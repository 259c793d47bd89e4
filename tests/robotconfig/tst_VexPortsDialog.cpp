// The VEX IQ devices-and-ports dialog: its rows as they open, role
// exclusivity, and Apply's robot description (the free function and the
// dialog's own Apply with scripted boxes).
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "robotconfig/VexPortsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace studio;
using namespace Qt::StringLiterals;

namespace {

// The robot most cases start from: a left motor on port 1 (letter A) and a right motor on port 6
// (letter F). Port 1 also carries a bumper, so a motor and a sensor claim the same port. The
// optical sensor on port 3 has its own y and settings, which show whether an old mount was kept or
// a new one was made.
QJsonObject baseRobot(const QString &controller, bool sim3D = false)
{
    return {{u"platform"_s, u"vex"_s},
            {u"controller"_s, controller},
            {u"simulation3D"_s, sim3D},
            {u"motorTypes"_s, QJsonObject{{u"A"_s, u"large"_s}, {u"F"_s, u"large"_s}}},
            {u"motorNames"_s, QJsonObject{{u"A"_s, u"LeftMotor"_s}, {u"F"_s, u"RightMotor"_s}}},
            {u"vexLeftPorts"_s, QJsonArray{1}},
            {u"vexRightPorts"_s, QJsonArray{6}},
            {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 1}, {u"vexDevice"_s, u"bumper"_s}},
                                      QJsonObject{{u"port"_s, 3},
                                                  {u"vexDevice"_s, u"optical"_s},
                                                  {u"direction"_s, u"down"_s},
                                                  {u"y"_s, -30},
                                                  {u"settings"_s, QJsonObject{{u"k"_s, 1}}}}}},
            {u"portMapSelection"_s, u"smart:3"_s}};
}

// One default row for each of the 12 ports. Port n sits at index n - 1, so rows[3] is port 4.
QList<VexPortRowState> emptyRows()
{
    return QList<VexPortRowState>(12);
}

// The enabled state belongs to the model's item, not to the combo box, so it is read from there. A
// value that is not in the box gives false as well, the same answer as a disabled item.
bool itemEnabled(QComboBox *box, const QString &data)
{
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    const int index = box->findData(data);
    return index >= 0 && model->item(index)->isEnabled();
}

} // namespace

// The first cases call applyVexPortRows() on rows built by hand. The later ones open the dialog
// and find its widgets by object name, which ends in the port number for the widgets of a row.
class VexPortsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newSensorMounts_data();
    void newSensorMounts();
    void sensorKeepingItsDevice();
    void driveSides_data();
    void driveSides();
    void mechanismsMustHavePorts();
    void rowsAsTheyOpen();
    void roleExclusivity();
    void applyThroughTheHooks();
};

void VexPortsDialogTest::initTestCase()
{
    // Runs before the other slots, so they all work with the catalog from the source tree. The
    // macro has to be a string literal, because it is joined to the path at compile time.
    resetVexHardwareCatalogForTests(QStringLiteral(KV_SOURCE_DIR "/resources/blocks/vex-catalog.js"));
}

void VexPortsDialogTest::newSensorMounts_data()
{
    QTest::addColumn<bool>("sim3D");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QJsonObject>("expected");
    // The expected object is compared whole, so an extra key fails as much as a missing one. The
    // 3D row has a height, and the 2D row must not have one.
    QTest::newRow("colour on port 3, 3D")
        << true << 3 << "optical" << QJsonObject{{u"port"_s, 3},          {u"x"_s, 96},
                                                 {u"y"_s, -45},           {u"angle"_s, 0},
                                                 {u"height"_s, 10},       {u"direction"_s, u"down"_s},
                                                 {u"type"_s, u"color"_s}, {u"vexDevice"_s, u"optical"_s}};
    QTest::newRow("touch on port 8, 2D") << false << 8 << "bumper"
                                         << QJsonObject{{u"port"_s, 8},
                                                        {u"x"_s, 96},
                                                        {u"y"_s, 30},
                                                        {u"angle"_s, 0},
                                                        {u"direction"_s, u"forward"_s},
                                                        {u"type"_s, u"touch"_s},
                                                        {u"vexDevice"_s, u"bumper"_s}};
}

void VexPortsDialogTest::newSensorMounts()
{
    QFETCH(bool, sim3D);
    QFETCH(int, port);
    QFETCH(QString, device);
    QFETCH(QJsonObject, expected);
    QJsonObject robot = baseRobot(u"IQ2"_s, sim3D);
    QList<VexPortRowState> rows = emptyRows();
    rows[port - 1].type = device;
    // An empty string means success. The mounts argument is empty, so port 3 gets fresh values
    // even though the base robot has an optical sensor there: y is -45 and not the old -30, and no
    // settings are carried over.
    QCOMPARE(applyVexPortRows(&robot, rows, {}, {}, u"right"_s), QString());
    const QJsonArray sensors = robot.value(u"sensors"_s).toArray();
    // The sensor list is rebuilt from the rows: the two sensors of the base robot are gone unless
    // a row asks for them.
    QCOMPARE(sensors.size(), 1);
    QCOMPARE(sensors.first().toObject(), expected);
    QVERIFY(!robot.contains(u"portMapSelection"_s));
    // All 12 ports get a motor type, even though no row here is a motor and the base robot lists
    // only A and F.
    QCOMPARE(robot.value(u"motorTypes"_s).toObject().size(), 12);
}

void VexPortsDialogTest::sensorKeepingItsDevice()
{
    QJsonObject robot = baseRobot(u"IQ2"_s);
    // The old mounts by port number. Passing them in is what lets a sensor keep its place when its
    // port still holds the same device.
    QMap<int, QJsonObject> mounts;
    for (const QJsonValue &v : robot.value(u"sensors"_s).toArray())
        mounts.insert(v.toObject().value(u"port"_s).toInt(), v.toObject());
    QList<VexPortRowState> rows = emptyRows();
    rows[0] = {u"motor"_s, u"left"_s, false, u"  LeftMotor "_s}; // port 1's bumper is dropped
    // The spaces around the name must be trimmed. The result is stored twice, in the sensor itself
    // and in sensorNames under the port number.
    rows[2] = {u"optical"_s, QString(), false, u" Eye "_s};
    QCOMPARE(applyVexPortRows(&robot, rows, mounts, {}, u"left"_s), QString());
    const QJsonArray sensors = robot.value(u"sensors"_s).toArray();
    QCOMPARE(sensors.size(), 1);
    const QJsonObject eye = sensors.first().toObject();
    QCOMPARE(eye.value(u"direction"_s).toString(), u"down"_s);
    // Settings have no field in the row, so they can only have come from the old mount.
    QVERIFY(eye.contains(u"settings"_s));
    QCOMPARE(eye.value(u"name"_s).toString(), u"Eye"_s);
    QCOMPARE(robot.value(u"sensorNames"_s).toObject().value(u"3"_s).toString(), u"Eye"_s);
    // Motor names are keyed by letter, with port 1 as A, while sensor names are keyed by number.
    QCOMPARE(robot.value(u"motorNames"_s).toObject().value(u"A"_s).toString(), u"LeftMotor"_s);
    QCOMPARE(robot.value(u"vexInertialDirection"_s).toString(), u"left"_s);
}

void VexPortsDialogTest::driveSides_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QJsonArray>("leftPorts");
    QTest::addColumn<QString>("leftPort");
    // The role is put on row 3, which is port 4 and letter D. A second left motor with no first
    // one still makes up the left side by itself.
    QTest::newRow("second motor only") << "left2" << QJsonArray{4} << "D";
    QTest::newRow("no left motor") << "" << QJsonArray{} << "";
}

void VexPortsDialogTest::driveSides()
{
    QFETCH(QString, role);
    QFETCH(QJsonArray, leftPorts);
    QFETCH(QString, leftPort);
    QJsonObject robot = baseRobot(u"IQ2"_s);
    // Seeds the single-port key so that the case can see it go: it must stay when there is a left
    // motor and be removed when there is none.
    robot.insert(u"vexLeftPort"_s, 1);
    QList<VexPortRowState> rows = emptyRows();
    rows[3] = {u"motor"_s, role, false, QString()};
    // Row 5 is port 6, so the right side must come out as port 6, letter F, with the reverse flag
    // under the key "6".
    rows[5] = {u"motor"_s, u"right"_s, true, QString()};
    QCOMPARE(applyVexPortRows(&robot, rows, {}, {}, u"right"_s), QString());
    QCOMPARE(robot.value(u"vexLeftPorts"_s).toArray(), leftPorts);
    QCOMPARE(robot.value(u"leftPort"_s).toString(), leftPort);
    QCOMPARE(robot.contains(u"vexLeftPort"_s), !leftPorts.isEmpty());
    QCOMPARE(robot.value(u"vexRightPorts"_s).toArray(), QJsonArray{6});
    QCOMPARE(robot.value(u"rightPort"_s).toString(), u"F"_s);
    QCOMPARE(robot.value(u"vexMotorReverse"_s).toObject().value(u"6"_s).toBool(), true);
}

void VexPortsDialogTest::mechanismsMustHavePorts()
{
    QJsonObject robot = baseRobot(u"IQ2"_s);
    QList<VexPortRowState> rows = emptyRows();
    // Grip gets port 2, and ports 3 and 8 share the role "1". Lift has no row yet, so the first
    // call must return the message.
    rows[1] = {u"motor"_s, u"grip"_s, false, QString()};
    rows[2] = {u"motor"_s, u"1"_s, false, QString()};
    rows[7] = {u"motor"_s, u"1"_s, false, QString()};
    QCOMPARE(applyVexPortRows(&robot, rows, {}, {u"grip"_s, u"lift"_s}, u"right"_s),
             u"Назначь порт каждого механизма."_s);
    // The same robot is used again after the refusal. With lift on port 5 each required mechanism
    // has a port, and the call succeeds.
    rows[4] = {u"motor"_s, u"lift"_s, false, QString()};
    QCOMPARE(applyVexPortRows(&robot, rows, {}, {u"grip"_s, u"lift"_s}, u"right"_s), QString());
    QCOMPARE(robot.value(u"vexMechanismPorts"_s).toObject(), (QJsonObject{{u"grip"_s, 2}, {u"lift"_s, 5}}));
    // A numbered role may be held by several motors. Its ports are gathered in one array under
    // that number, in port order.
    QCOMPARE(robot.value(u"vexMotorGroups"_s).toObject(), (QJsonObject{{u"1"_s, QJsonArray{3, 8}}}));
}

void VexPortsDialogTest::rowsAsTheyOpen()
{
    ScriptedPrompts prompts;
    // The second argument of baseRobot() makes this a 3D robot, which the check for second drive
    // motors below depends on.
    VexPortsDialog dialog(baseRobot(u"IQ2"_s, true), {}, prompts);
    auto *device1 = dialog.findChild<QComboBox *>(u"vexPortDevice1"_s);
    auto *device3 = dialog.findChild<QComboBox *>(u"vexPortDevice3"_s);
    QVERIFY(device1 && device3);
    // A motor port opens as a motor even with a sensor mounted there.
    QCOMPARE(device1->currentData().toString(), u"motor"_s);
    QCOMPARE(device3->currentData().toString(), u"optical"_s);
    // Only this generation's hardware: no first-generation colour sensor.
    QCOMPARE(device1->findData(u"color"_s), -1);
    QVERIFY(device1->findData(u"optical"_s) >= 0);
    // The base robot stores no reverse flags, so these are the defaults: on for the right motor,
    // off for the left one.
    QVERIFY(dialog.findChild<QCheckBox *>(u"vexPortReverse6"_s)->isChecked());
    QVERIFY(!dialog.findChild<QCheckBox *>(u"vexPortReverse1"_s)->isChecked());
    // A 3D robot offers no second drive motors.
    auto *role1 = dialog.findChild<QComboBox *>(u"vexPortRole1"_s);
    QCOMPARE(role1->findData(u"left2"_s), -1);
    QCOMPARE(role1->currentData().toString(), u"left"_s);
    QVERIFY(dialog.findChild<QComboBox *>(u"vexInertialDirection"_s));
    // Port 3 has no name, so the field suggests one made from the device and the port number.
    QCOMPARE(dialog.findChild<QLineEdit *>(u"vexPortName3"_s)->placeholderText(), u"optical_3"_s);
}

void VexPortsDialogTest::roleExclusivity()
{
    ScriptedPrompts prompts;
    // This controller gets no inertial direction box, unlike the IQ2 above. Port 2 is empty at
    // first, so its role box starts disabled.
    VexPortsDialog dialog(baseRobot(u"IQ1"_s), {}, prompts);
    auto *role2 = dialog.findChild<QComboBox *>(u"vexPortRole2"_s);
    auto *device2 = dialog.findChild<QComboBox *>(u"vexPortDevice2"_s);
    QVERIFY(!dialog.findChild<QComboBox *>(u"vexInertialDirection"_s));
    QVERIFY(!role2->isEnabled());
    // The index change alone must update the role box. The case runs no event loop in between, so
    // a delayed update would fail the next check.
    device2->setCurrentIndex(device2->findData(u"motor"_s));
    QVERIFY(role2->isEnabled());
    // Port 1 holds "left": the item is disabled in the other rows.
    QVERIFY(!itemEnabled(role2, u"left"_s));
    QVERIFY(itemEnabled(role2, u"left2"_s));
    role2->setCurrentIndex(role2->findData(u"left2"_s));
    // Taking left2 on port 2 must reach the rows of other ports at once, here port 6.
    QVERIFY(!itemEnabled(dialog.findChild<QComboBox *>(u"vexPortRole6"_s), u"left2"_s));
    // Back to a sensor: the role returns to "other" and the reverse box is off.
    device2->setCurrentIndex(device2->findData(u"bumper"_s));
    QCOMPARE(role2->currentData().toString(), QString());
    QVERIFY(!dialog.findChild<QCheckBox *>(u"vexPortReverse2"_s)->isEnabled());
    // The role given up by port 2 is on offer again elsewhere.
    QVERIFY(itemEnabled(dialog.findChild<QComboBox *>(u"vexPortRole6"_s), u"left2"_s));
}

void VexPortsDialogTest::applyThroughTheHooks()
{
    ScriptedPrompts prompts;
    QJsonObject stored;
    int checks = 0;
    VexPortsDialog::Hooks hooks;
    // Refuses the first description and accepts later ones, so a single dialog goes through both
    // outcomes. The hooks capture locals by reference, and those are declared before the dialog so
    // that they outlive it.
    hooks.check = [&checks](const QJsonObject &) {
        return ++checks == 1 ? u"Имя «x» уже объявлено для другого порта."_s : QString();
    };
    hooks.apply = [&stored](const QJsonObject &robot) {
        stored = robot;
        return true;
    };
    VexPortsDialog dialog(baseRobot(u"IQ2"_s), hooks, prompts);
    auto *apply = dialog.findChild<QPushButton *>(u"vexPortsApply"_s);
    apply->click();
    // The refusal shows one box and stops there: the apply hook has not run, so nothing is stored.
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().first().title, u"Устройства и порты VEX IQ"_s);
    QVERIFY(stored.isEmpty());
    apply->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(stored.value(u"vexLeftPorts"_s).toArray(), QJsonArray{1});
    // The base robot has no inertial direction, so "right" is the value the dialog fills in by
    // itself.
    QCOMPARE(stored.value(u"vexInertialDirection"_s).toString(), u"right"_s);
    QVERIFY(!stored.contains(u"portMapSelection"_s));
}

QTEST_MAIN(VexPortsDialogTest)
#include "tst_VexPortsDialog.moc"
