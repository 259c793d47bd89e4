// The robot settings panel over a real World and Canvas: loading robots into
// the controls, and every kind of edit as (robot, change) → the stored robot.

#include "canvas/Canvas.h"
#include "canvas/RobotSettingsPanel.h"
#include "devices/QueltaPresets.h"
#include "robotconfig/SensorPropertiesEditor.h"
#include "world/World.h"

#include "TestServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

// Builds a real World around one patched robot and shows the panel on it, so a test drives a
// control and then reads the stored robot back through robot(). Nothing is mocked between the two
// ends. Use it through FIXTURE, because the constructor only records whether the scene was
// accepted.
struct Fixture
{
    explicit Fixture(const QJsonObject &patch = {}, const QStringList &removed = {})
        : services(testServices())
        , world(services)
        , canvas(&world)
    {
        // QJson containers are values, so robots.at(0) gives a copy. The changed robot has to go
        // back into the array and the array back into the scene, or the patch would be lost.
        QJsonObject scene = World::builtInScene(u"empty"_s);
        QJsonArray robots = scene.value(u"robots"_s).toArray();
        QJsonObject robot = robots.at(0).toObject();
        // Removal runs before insertion, so a key named in both arguments ends up with its patch
        // value. Only whole top-level keys are replaced: a patched "drive" object does not merge
        // with the old one.
        for (const QString &key : removed)
            robot.remove(key);
        for (auto it = patch.begin(); it != patch.end(); ++it)
            robot.insert(it.key(), it.value());
        robots.replace(0, robot);
        scene.insert(u"robots"_s, robots);
        // The result is kept instead of asserted here, since a QVERIFY in a constructor would end
        // only the constructor and leave the test running on a bad fixture.
        loaded = world.loadScene(scene, &error);
        // The id is read from the World's own scene after loading, not from the local copy, so it
        // is the one the panel can look up.
        id = world.scene().value(u"robots"_s)[0][u"id"_s].toInt();
        panel = std::make_unique<RobotSettingsPanel>(&world, &canvas);
        panel->setRobotId(id);
        panel->show();
    }
    QJsonObject robot() const { return world.robot(id); }
    QComboBox *combo(const QString &name) { return panel->findChild<QComboBox *>(name); }
    // Numeric fields are found by the robot's JSON key behind a fixed prefix, so "track" looks up
    // robotSetting_track. A key without such a field gives null.
    QDoubleSpinBox *number(const QString &key) { return panel->findChild<QDoubleSpinBox *>(u"robotSetting_"_s + key); }
    // Returns the stored data of the items, which is what goes into the robot. texts() returns the
    // labels the user sees, and the two can differ.
    QStringList keys(const QString &name)
    {
        QStringList list;
        for (int i = 0; i < combo(name)->count(); ++i)
            list.append(combo(name)->itemData(i).toString());
        return list;
    }
    QStringList texts(const QString &name)
    {
        QStringList list;
        for (int i = 0; i < combo(name)->count(); ++i)
            list.append(combo(name)->itemText(i));
        return list;
    }
    // Selects by item data, as a user picking from the list would. QVERIFY2 leaves only this
    // helper, so after a missing item the test is marked failed but its body runs on. Choosing the
    // item that is already current emits no change signal, so a test needs a value that differs
    // from the loaded one.
    void choose(const QString &name, const QString &data)
    {
        QComboBox *box = combo(name);
        QVERIFY2(box->findData(data) >= 0, qPrintable(name + u" "_s + data));
        box->setCurrentIndex(box->findData(data));
    }
    // Delivers posted events and then runs pending ones, so that work queued by an edit has
    // happened before the next check.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The order of these members matters. The World is constructed from services and the canvas
    // from the World, while the panel holds pointers to both. Destruction runs in reverse, so the
    // panel goes first, while the objects it points to still exist.
    Services services;
    World world;
    Canvas canvas;
    int id = 0;
    bool loaded = false;
    QString error;
    std::unique_ptr<RobotSettingsPanel> panel;
};

// A fixture whose robot the World accepted.
#define FIXTURE(name, ...)                                                                                             \
    Fixture name{__VA_ARGS__};                                                                                         \
    QVERIFY2(name.loaded, qPrintable(name.error))

// Names no ports and no dimensions, so whatever a car test reads for them comes from defaults.
const QJsonObject kCar{{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s}}}};

// The fixed pose (60, 0, 0) lets two sensors differ in nothing but port or type. A test that needs
// a move overwrites x afterwards.
QJsonObject sensor(int port, const QString &type)
{
    return {{u"port"_s, port}, {u"type"_s, type}, {u"x"_s, 60}, {u"y"_s, 0}, {u"angle"_s, 0}};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot once per row.
// Every test builds its own Fixture, so edits do not carry over from one to the next.
class RobotSettingsPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void modelsAndCarDrive()
    {
        FIXTURE(plain);
        QCOMPARE(plain.keys(u"robotChassis"_s), QStringList{u"standard"_s});
        // Without a name, findChild returns the first group box it meets in the panel.
        QVERIFY(plain.panel->findChild<QGroupBox *>()->isEnabled());
        QVERIFY(plain.number(u"track"_s)->isEnabled());
        // The chassis key is taken out as well, so the picker has to arrive at "car" from the
        // drive type alone.
        FIXTURE(car, kCar, {u"chassis"_s});
        QCOMPARE(car.keys(u"robotChassis"_s), (QStringList{u"standard"_s, u"car"_s}));
        QCOMPARE(car.combo(u"robotChassis"_s)->currentData().toString(), u"car"_s);
        QVERIFY(!car.number(u"track"_s)->isEnabled());
        // isHidden() reports a widget's own hidden state. The parent is asked because the row is
        // what gets hidden, and a field inside a hidden row would still answer false.
        QVERIFY(!car.number(u"wheelBase"_s)->parentWidget()->isHidden());
        QCOMPARE(car.number(u"frontTrack"_s)->value(), 151.49);
    }

    void portsPerPlatform_data()
    {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("lastText");
        QTest::newRow("NXT") << QJsonObject{{u"controller"_s, u"NXT"_s}} << QStringList{u"A"_s, u"B"_s, u"C"_s}
                             << u"C"_s;
        // This hub offers only A and B, so the row also moves the drive motors onto those two
        // ports and clears the sensors, keeping the robot within what the hub has.
        QTest::newRow("SPIKE Essential") << QJsonObject{{u"controller"_s, u"SPIKE"_s},
                                                        {u"spikeModel"_s, u"Essential"_s},
                                                        {u"leftPort"_s, u"A"_s},
                                                        {u"rightPort"_s, u"B"_s},
                                                        {u"sensors"_s, QJsonArray{}}}
                                         << QStringList{u"A"_s, u"B"_s} << u"B"_s;
        // An empty patch leaves the built-in robot as it is, which makes this row the check of the
        // default platform.
        QTest::newRow("EV3") << QJsonObject{} << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s} << u"D"_s;
    }

    // The car combos are checked even though no row sets a car drive: their lists follow the
    // controller, not the current drive type.
    void portsPerPlatform()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QStringList, keys);
        QFETCH(QString, lastText);
        FIXTURE(f, patch);
        QCOMPARE(f.keys(u"robotMechanismPort"_s), keys);
        QCOMPARE(f.keys(u"carTractionPort"_s), keys);
        QCOMPARE(f.texts(u"carSteeringPort"_s).last(), lastText);
    }

    void queltaPortsAndControllers()
    {
        // The whole preset serves as the patch. Its keys override those of the built-in robot,
        // while keys the preset lacks keep their built-in values.
        FIXTURE(f, createQueltaRobot(u"T2"_s, u"t2-standard"_s, 1));
        // This compares the label and not the data, because the port names shown for this platform
        // are its own.
        QCOMPARE(f.texts(u"robotMechanismPort"_s).first(), u"M1"_s);
        QCOMPARE(f.keys(u"robotController"_s), (QStringList{u"T2"_s, u"W2"_s, u"T3"_s}));
        QVERIFY(!f.combo(u"robotMotorProfile"_s)->isHidden());
        QVERIFY(!f.number(u"bodyWidth"_s)->isEnabled());
    }

    // Neither mechanism names a port, so the panel has to propose one the drive leaves free. With
    // B and C taken the first free port is A; with a car on A and B it is C. The second row shows
    // that car ports count as taken too.
    void mechanismPortDefault_data()
    {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("port");
        QTest::newRow("drive B and C") << QJsonObject{{u"leftPort"_s, u"B"_s},
                                                      {u"rightPort"_s, u"C"_s},
                                                      {u"mechanism"_s, QJsonObject{{u"type"_s, u"fixed"_s}}}}
                                       << u"A"_s;
        QTest::newRow("car A and B") << QJsonObject{{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s},
                                                                             {u"tractionPort"_s, u"A"_s},
                                                                             {u"steeringPort"_s, u"B"_s}}},
                                                    {u"mechanism"_s, QJsonObject{{u"type"_s, u"fixed"_s}}}}
                                     << u"C"_s;
    }

    void mechanismPortDefault()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, port);
        FIXTURE(f, patch);
        QCOMPARE(f.combo(u"robotMechanismPort"_s)->currentData().toString(), port);
        // A fixed claw has no use for a port, so the combo is hidden, yet it still holds the free
        // port proposed above. The claw shape takes its place on screen.
        QVERIFY(f.combo(u"robotMechanismPort"_s)->isHidden());
        QVERIFY(!f.combo(u"robotClawShape"_s)->isHidden());
    }

    // A shape the panel does not know, here "hook", must not be shown as one of the known ones. It
    // gets a fifth, disabled entry that displays the project's own claw but cannot be picked. Once
    // a known shape is stored the extra entry goes and four remain.
    void projectClawShape()
    {
        FIXTURE(f, QJsonObject{{u"mechanism"_s, QJsonObject{{u"type"_s, u"fixed"_s}, {u"shape"_s, u"hook"_s}}}});
        QComboBox *shape = f.combo(u"robotClawShape"_s);
        QCOMPARE(shape->count(), 5);
        QCOMPARE(shape->currentText(), u"Клешни из проекта"_s);
        QVERIFY(!qobject_cast<QStandardItemModel *>(shape->model())->item(4)->isEnabled());
        f.choose(u"robotClawShape"_s, u"large"_s);
        // The shorter list is checked only after pending events have run, so the panel has had the
        // chance to refresh from the stored robot.
        f.settle();
        QCOMPARE(f.robot().value(u"mechanism"_s)[u"shape"_s].toString(), u"large"_s);
        QCOMPARE(shape->count(), 4);
    }

    // The label joins the port, the sensor title and the platform, so "S1" stands for port 1. The
    // platform part follows the controller and not the sensor.
    void sensorList_data()
    {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("text");
        QTest::newRow("EV3") << QJsonObject{{u"sensors"_s, QJsonArray{sensor(1, u"gyro"_s)}}}
                             << u"S1 · Гироскоп (EV3)"_s;
        QTest::newRow("SPIKE") << QJsonObject{{u"controller"_s, u"SPIKE"_s},
                                              {u"sensors"_s, QJsonArray{sensor(1, u"color"_s)}}}
                               << u"S1 · Датчик цвета (SPIKE)"_s;
    }

    void sensorList()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, text);
        FIXTURE(f, patch);
        QCOMPARE(f.combo(u"robotSensorPicker"_s)->itemText(0), text);
        QVERIFY(f.panel->findChild<SensorPropertiesEditor *>());
        // With no sensors the whole group is hidden, not just left with an empty picker.
        FIXTURE(none, QJsonObject{{u"sensors"_s, QJsonArray{}}});
        QVERIFY(none.combo(u"robotSensorPicker"_s)->parentWidget()->isHidden());
    }

    // Selecting a sensor on the canvas moves the sensor group from second place in the layout to
    // the top and sets the picker to that sensor. The picker's data is the port number, hence 3
    // and not the list index 1.
    void sensorGroupFollowsTheFieldSelection()
    {
        FIXTURE(f, QJsonObject{{u"sensors"_s, QJsonArray{sensor(1, u"gyro"_s), sensor(3, u"touch"_s)}}});
        auto *top = qobject_cast<QVBoxLayout *>(f.panel->layout());
        QWidget *group = f.combo(u"robotSensorPicker"_s)->parentWidget();
        QCOMPARE(top->indexOf(group), 1);
        f.canvas.selectSensor(f.id, 3);
        f.settle();
        QCOMPARE(top->indexOf(group), 0);
        QCOMPARE(f.combo(u"robotSensorPicker"_s)->currentData().toInt(), 3);
    }

    void showRobot()
    {
        FIXTURE(f, QJsonObject{{u"sensors"_s, QJsonArray{sensor(2, u"gyro"_s)}}});
        QWidget *group = f.combo(u"robotSensorPicker"_s)->parentWidget();
        // Port 4 holds no sensor, so the group is hidden instead of falling back to the sensor on
        // port 2. The next call names a real port and must bring the group back.
        f.panel->showRobot(f.id, 4);
        QVERIFY(group->isHidden());
        f.panel->showRobot(f.id, 2);
        QVERIFY(!group->isHidden());
        QCOMPARE(f.combo(u"robotSensorPicker"_s)->currentData().toInt(), 2);
    }

    // Guards unfinished input against reloads. The panel may be told to show the same robot again
    // at any moment, and that must neither overwrite text being typed nor needlessly rebuild the
    // sensor editor.
    void reloadKeepsWhatIsTyped()
    {
        FIXTURE(f, QJsonObject{{u"sensors"_s, QJsonArray{sensor(1, u"ultrasonic"_s)}}});
        auto *editor = f.panel->findChild<SensorPropertiesEditor *>();
        QVERIFY(editor);
        QLineEdit *typed = f.number(u"track"_s)->findChild<QLineEdit *>();
        // Selecting first makes the typed digits replace the old value instead of being added to
        // it.
        typed->selectAll();
        QTest::keyClicks(typed, u"13"_s);
        // The full text is saved because the field may add decoration of its own around the
        // digits. Later checks compare with this exact string.
        const QString half = typed->text();
        QVERIFY(half.startsWith(u"13"_s));
        f.panel->setRobotId(f.id);
        QCOMPARE(typed->text(), half);
        // The stored track is still 120, which proves that "13" is only typed and not yet applied.
        QCOMPARE(f.robot().value(u"track"_s).toDouble(), 120.0);

        // Moving the sensor keeps its editor; a new type replaces it.
        QJsonObject scene = f.world.scene();
        QJsonArray robots = scene.value(u"robots"_s).toArray();
        QJsonObject robot = robots.at(0).toObject();
        QJsonObject moved = sensor(1, u"ultrasonic"_s);
        moved.insert(u"x"_s, 70);
        robot.insert(u"sensors"_s, QJsonArray{moved});
        robots.replace(0, robot);
        scene.insert(u"robots"_s, robots);
        QVERIFY(f.world.updateScene(scene));
        f.panel->setRobotId(f.id);
        // Comparing pointers shows that the same editor object survived the move from x 60 to x
        // 70, so focus or text inside it would survive too.
        QCOMPARE(f.panel->findChild<SensorPropertiesEditor *>(), editor);
        QCOMPARE(typed->text(), half);
        robot.insert(u"sensors"_s, QJsonArray{sensor(1, u"gyro"_s)});
        robots.replace(0, robot);
        scene.insert(u"robots"_s, robots);
        QVERIFY(f.world.updateScene(scene));
        f.panel->setRobotId(f.id);
        // Objects released with deleteLater() are destroyed only when this event type is
        // delivered. No event loop is running here, so it is requested by name before the lookup;
        // otherwise a discarded editor could still be found as a child.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.panel->findChild<SensorPropertiesEditor *>() != editor);
    }

    // The type of "value" picks the control: a double goes to a numeric field, a string to a
    // combo. "expected" lists only the keys a row cares about, but each value is compared whole,
    // so an extra key inside a nested object fails the row.
    void edits_data()
    {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonObject>("expected"); // null: the key is gone
        const QJsonValue gone = QJsonValue::Null;

        // Port D does not exist on the NXT, so entries for D leave all three motor tables while
        // the one for B stays. Emptied tables remain as an empty object or array; axleOffsetX and
        // drive are removed altogether.
        QTest::newRow("to NXT")
            << QJsonObject{{u"motorTypes"_s, QJsonObject{{u"D"_s, u"large"_s}, {u"B"_s, u"large"_s}}},
                           {u"motorNames"_s, QJsonObject{{u"D"_s, u"arm"_s}}},
                           {u"motorDevices"_s, QJsonArray{QJsonObject{{u"port"_s, u"D"_s}, {u"type"_s, u"medium"_s}}}},
                           {u"axleOffsetX"_s, 4},
                           {u"sensors"_s, QJsonArray{sensor(1, u"touch"_s)}}}
            << u"robotController"_s << QVariant(u"NXT"_s)
            << QJsonObject{{u"controller"_s, u"NXT"_s},      {u"chassis"_s, u"nxt-standard"_s},
                           {u"leftPort"_s, u"B"_s},          {u"motorTypes"_s, QJsonObject{{u"B"_s, u"large"_s}}},
                           {u"motorNames"_s, QJsonObject{}}, {u"motorDevices"_s, QJsonArray{}},
                           {u"axleOffsetX"_s, gone},         {u"drive"_s, gone}};
        // The sizes are reset to those of the new platform, so the custom length of 150 does not
        // survive. The offset is -0.252 of the length: 124 × -0.252 = -31.248.
        QTest::newRow("to EV3") << QJsonObject{{u"controller"_s, u"NXT"_s},
                                               {u"profile"_s, u"nxt-standard"_s},
                                               {u"bodyLength"_s, 150}}
                                << u"robotController"_s << QVariant(u"EV3"_s)
                                << QJsonObject{{u"controller"_s, u"EV3"_s}, {u"bodyLength"_s, 124},
                                               {u"bodyWidth"_s, 164},       {u"bodyOffsetX"_s, -31.248},
                                               {u"wheelDiameter"_s, 56},    {u"track"_s, 120},
                                               {u"profile"_s, gone}};
        QTest::newRow("to SPIKE")
            << QJsonObject{{u"motorTypes"_s, QJsonObject{{u"B"_s, u"large"_s}}},
                           {u"sensors"_s, QJsonArray{sensor(1, u"gyro"_s), sensor(4, u"color"_s)}}}
            << u"robotController"_s << QVariant(u"SPIKE"_s)
            << QJsonObject{{u"controller"_s, u"SPIKE"_s}, {u"motorTypes"_s, gone}, {u"motorDevices"_s, gone}};
        // The picker joins firmware and hub model in one value. Here only the firmware part
        // changes, so the ports stay as they were and no port profile is saved.
        QTest::newRow("prime firmware only")
            << QJsonObject{{u"controller"_s, u"SPIKE"_s}, {u"leftPort"_s, u"E"_s}, {u"sensors"_s, QJsonArray{}}}
            << u"spikeHubModel"_s << QVariant(u"pybricks-prime"_s)
            << QJsonObject{
                   {u"spikeFirmware"_s, u"pybricks"_s}, {u"leftPort"_s, u"E"_s}, {u"spikePortProfiles"_s, gone}};
        // Halving the length from 200 to 100 must move the offset with it: 100 × -0.252 = -25.2.
        // The user never touches the offset.
        QTest::newRow("offset follows length")
            << QJsonObject{{u"bodyLength"_s, 200}} << u"bodyLength"_s << QVariant(100.0)
            << QJsonObject{{u"bodyLength"_s, 100}, {u"bodyOffsetX"_s, -25.2}};
        // Traction is stored as the left port and steering as the right one. Moving traction from
        // C to B adds a "large" device for B with the role "left", while the device on A keeps its
        // type and name and only gains the role "right".
        QTest::newRow("car ports") << QJsonObject{{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s},
                                                                           {u"tractionPort"_s, u"C"_s},
                                                                           {u"steeringPort"_s, u"A"_s}}},
                                                  {u"motorTypes"_s, QJsonObject{{u"A"_s, u"medium"_s}}},
                                                  {u"motorDevices"_s, QJsonArray{QJsonObject{{u"port"_s, u"A"_s},
                                                                                             {u"type"_s, u"medium"_s},
                                                                                             {u"name"_s, u"wheel"_s}}}}}
                                   << u"carTractionPort"_s << QVariant(u"B"_s)
                                   << QJsonObject{{u"leftPort"_s, u"B"_s},
                                                  {u"rightPort"_s, u"A"_s},
                                                  {u"motorDevices"_s, QJsonArray{QJsonObject{{u"port"_s, u"A"_s},
                                                                                             {u"type"_s, u"medium"_s},
                                                                                             {u"name"_s, u"wheel"_s},
                                                                                             {u"role"_s, u"right"_s}},
                                                                                 QJsonObject{{u"port"_s, u"B"_s},
                                                                                             {u"type"_s, u"large"_s},
                                                                                             {u"role"_s, u"left"_s}}}}};
        // A fixed claw needs no motor, so it is accepted whatever the drive uses, and the stored
        // mechanism has no port. The "gripper on a wheel" refusal is the opposite case.
        QTest::newRow("fixed claw on a drive port")
            << QJsonObject{{u"leftPort"_s, u"B"_s}} << u"robotMechanismType"_s << QVariant(u"fixed"_s)
            << QJsonObject{{u"mechanism"_s, QJsonObject{{u"type"_s, u"fixed"_s},
                                                        {u"shape"_s, u"small"_s},
                                                        {u"artworkPreset"_s, u"static-claw-v1"_s}}}};
        // Choosing a preset replaces both explicit lengths, so the two forms never sit side by
        // side. Unrelated settings such as initialAngle must come through untouched.
        QTest::newRow("kicker length") << QJsonObject{{u"mechanism"_s, QJsonObject{{u"type"_s, u"kicker"_s},
                                                                                   {u"port"_s, u"A"_s},
                                                                                   {u"length"_s, 60},
                                                                                   {u"kickerLength"_s, 60},
                                                                                   {u"initialAngle"_s, 7}}}}
                                       << u"robotKickerLength"_s << QVariant(u"long"_s)
                                       << QJsonObject{{u"mechanism"_s, QJsonObject{{u"type"_s, u"kicker"_s},
                                                                                   {u"port"_s, u"A"_s},
                                                                                   {u"lengthPreset"_s, u"long"_s},
                                                                                   {u"initialAngle"_s, 7}}}};
        // What only a moving gripper has, its port and width, is dropped, while the position x is
        // kept. The device entry for the motor on A stays, role included.
        QTest::newRow("gripper to fixed")
            << QJsonObject{{u"mechanism"_s,
                            QJsonObject{
                                {u"type"_s, u"gripper"_s}, {u"port"_s, u"A"_s}, {u"x"_s, 80}, {u"width"_s, 30}}},
                           {u"motorDevices"_s,
                            QJsonArray{
                                QJsonObject{{u"port"_s, u"A"_s}, {u"type"_s, u"medium"_s}, {u"role"_s, u"aux"_s}}}}}
            << u"robotMechanismType"_s << QVariant(u"fixed"_s)
            << QJsonObject{
                   {u"mechanism"_s, QJsonObject{{u"type"_s, u"fixed"_s},
                                                {u"x"_s, 80},
                                                {u"shape"_s, u"small"_s},
                                                {u"artworkPreset"_s, u"static-claw-v1"_s}}},
                   {u"motorDevices"_s,
                    QJsonArray{QJsonObject{{u"port"_s, u"A"_s}, {u"type"_s, u"medium"_s}, {u"role"_s, u"aux"_s}}}}};
    }

    void edits()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, control);
        QFETCH(QVariant, value);
        QFETCH(QJsonObject, expected);
        FIXTURE(f, patch);
        // The spies are created after the fixture, so signals from loading the robot are not
        // counted.
        QSignalSpy edited(f.panel.get(), &RobotSettingsPanel::configurationEdited);
        QSignalSpy refused(f.panel.get(), &RobotSettingsPanel::errorOccurred);
        if (value.typeId() == QMetaType::Double)
            f.number(control)->setValue(value.toDouble());
        else
            f.choose(control, value.toString());
        QCOMPARE(refused.count(), 0);
        QCOMPARE(edited.count(), 1);
        // The signal's first argument is the id of the edited robot.
        QCOMPARE(edited.at(0).at(0).toInt(), f.id);
        const QJsonObject robot = f.robot();
        // A null in "expected" means the key must be absent altogether. On a mismatch the actual
        // value is printed inside an array, because a QJsonDocument cannot hold a bare value.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (it.value().isNull())
                QVERIFY2(!robot.contains(it.key()), qPrintable(it.key()));
            else
                QVERIFY2(
                    robot.value(it.key()) == it.value(),
                    qPrintable(it.key() + u": "_s
                               + QString::fromUtf8(
                                   QJsonDocument(QJsonArray{robot.value(it.key())}).toJson(QJsonDocument::Compact))));
        }
        // The panel may refresh its controls after its own edit. Running the pending events and
        // counting again proves that such a refresh is not taken for a second edit.
        f.settle();
        QCOMPARE(edited.count(), 1);
    }

    void sensorsAcrossPlatformSwitch()
    {
        FIXTURE(f, QJsonObject{{u"sensors"_s, QJsonArray{sensor(1, u"gyro"_s), sensor(4, u"color"_s)}}});
        f.choose(u"robotController"_s, u"SPIKE"_s);
        QJsonArray ports;
        for (const QJsonValue &s : f.robot().value(u"sensors"_s).toArray())
            ports.append(s[u"port"_s]);
        // The gyro is dropped and the colour sensor stays on its own port, without being moved
        // into the gap. The port is not the reason: the SPIKE row of sensorList has a sensor on
        // port 1.
        QCOMPARE(ports, QJsonArray{4});
    }

    // Each hub model keeps its own wiring. Going to Essential stores the Prime ports and motor
    // names under spikePortProfiles and starts from A and B with medium motors. Going back
    // restores E and the name "L", and stores the Essential wiring in turn.
    void spikeHubProfiles()
    {
        FIXTURE(f, QJsonObject{{u"controller"_s, u"SPIKE"_s},
                               {u"leftPort"_s, u"E"_s},
                               {u"rightPort"_s, u"F"_s},
                               {u"sensors"_s, QJsonArray{}},
                               {u"motorNames"_s, QJsonObject{{u"E"_s, u"L"_s}}}});
        const QJsonObject prime = f.robot();
        f.choose(u"spikeHubModel"_s, u"pybricks-essential"_s);
        QJsonObject essential = f.robot();
        QCOMPARE(essential.value(u"spikeModel"_s).toString(), u"Essential"_s);
        QCOMPARE(essential.value(u"leftPort"_s).toString(), u"A"_s);
        QCOMPARE(essential.value(u"motorTypes"_s).toObject(),
                 (QJsonObject{{u"A"_s, u"medium"_s}, {u"B"_s, u"medium"_s}}));
        QVERIFY(!essential.contains(u"motorNames"_s));
        const QJsonObject saved = essential.value(u"spikePortProfiles"_s)[u"Prime"_s].toObject();
        QCOMPARE(saved.value(u"motorNames"_s).toObject(), (QJsonObject{{u"E"_s, u"L"_s}}));
        // The panel gets to catch up with the first switch before the second one is made from its
        // controls.
        f.settle();
        f.choose(u"spikeHubModel"_s, u"lego-prime"_s);
        const QJsonObject back = f.robot();
        QCOMPARE(back.value(u"leftPort"_s).toString(), u"E"_s);
        QCOMPARE(back.value(u"motorNames"_s).toObject(), (QJsonObject{{u"E"_s, u"L"_s}}));
        QCOMPARE(back.value(u"spikePortProfiles"_s)[u"Essential"_s][u"leftPort"_s].toString(), u"A"_s);
        Q_UNUSED(prime);
    }

    // A new motor profile turns the chassis from t2-standard into t2-sport, which rebuilds the
    // robot from a preset. What the user entered, the robot's name and its motor names, has to be
    // carried over.
    void queltaMotorProfileRebuilds()
    {
        QJsonObject robot = createQueltaRobot(u"T2"_s, u"t2-standard"_s, 1);
        robot.insert(u"name"_s, u"Робот 7"_s);
        robot.insert(u"motorNames"_s, QJsonObject{{u"A"_s, u"left"_s}});
        FIXTURE(f, robot);
        f.choose(u"robotMotorProfile"_s, u"sport"_s);
        const QJsonObject result = f.robot();
        QCOMPARE(result.value(u"chassis"_s).toString(), u"t2-sport"_s);
        QCOMPARE(result.value(u"name"_s).toString(), u"Робот 7"_s);
        QCOMPARE(result.value(u"motorNames"_s).toObject(), (QJsonObject{{u"A"_s, u"left"_s}}));
    }

    // For this chassis the length field writes bodySize, so setting 160 is read back from that key
    // and not from bodyLength.
    void queltaCarSize()
    {
        FIXTURE(f, createQueltaRobot(u"T2"_s, u"car"_s, 1));
        f.number(u"bodyLength"_s)->setValue(160);
        const QJsonObject result = f.robot();
        QCOMPARE(result.value(u"bodySize"_s).toDouble(), 160.0);
        QCOMPARE(result.value(u"bodyWidth"_s).toDouble(), 90.0);
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Steering moves from A to B, where traction already is.
        QTest::newRow("same car ports") << QJsonObject{{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s},
                                                                                {u"tractionPort"_s, u"B"_s},
                                                                                {u"steeringPort"_s, u"A"_s}}}}
                                        << u"carSteeringPort"_s << u"B"_s << u"Для тяги и руля выбери разные моторы."_s;
        // As a fixed claw the mechanism may name port A although the left wheel uses it. Turning
        // it into a gripper makes it need that motor, and the clash has to be refused.
        QTest::newRow("gripper on a wheel")
            << QJsonObject{{u"leftPort"_s, u"A"_s},
                           {u"mechanism"_s, QJsonObject{{u"type"_s, u"fixed"_s}, {u"port"_s, u"A"_s}}}}
            << u"robotMechanismType"_s << u"gripper"_s
            << u"Мотор механизма уже используется для движения. Выбери свободный порт."_s;
    }

    void refusals()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        FIXTURE(f, patch);
        // Taken from the World after loading and not from the patch, so anything the World itself
        // filled in is part of the comparison.
        const QJsonObject before = f.robot();
        QSignalSpy edited(f.panel.get(), &RobotSettingsPanel::configurationEdited);
        QSignalSpy refused(f.panel.get(), &RobotSettingsPanel::errorOccurred);
        f.choose(control, value);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), message);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(f.robot(), before);
        // The refused choice stays visible in the control while the stored robot keeps the old
        // value, so right after a refusal the two differ.
        QCOMPARE(f.combo(control)->currentData().toString(), value);
    }

    // Disabling a widget stops user input but not setValue() or setCurrentIndex(), which still
    // emit their signals. The panel therefore has to turn edits away itself, and this test reaches
    // that path by setting the controls from code.
    void editingNotAllowed()
    {
        FIXTURE(f);
        const QJsonObject before = f.robot();
        f.panel->setEditingAllowed(false);
        QVERIFY(!f.panel->isEnabled());
        f.number(u"track"_s)->setValue(99);
        f.choose(u"robotController"_s, u"NXT"_s);
        QCOMPARE(f.robot(), before);
    }

    void sensorEdits()
    {
        FIXTURE(f, QJsonObject{{u"sensors"_s, QJsonArray{sensor(1, u"ultrasonic"_s)}}});
        QSignalSpy edited(f.panel.get(), &RobotSettingsPanel::configurationEdited);
        QSignalSpy refused(f.panel.get(), &RobotSettingsPanel::errorOccurred);
        auto *editor = f.panel->findChild<SensorPropertiesEditor *>();
        editor->findChild<QDoubleSpinBox *>(u"maxDistance"_s)->setValue(100);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(f.robot().value(u"sensors"_s)[0][u"settings"_s][u"maxDistance"_s].toDouble(), 100.0);
        f.settle();
        // Saving an edit made in the sensor editor must not replace that editor, or the user would
        // lose the field they are working in.
        QCOMPARE(f.panel->findChild<SensorPropertiesEditor *>(), editor);
        QCOMPARE(refused.count(), 0);
    }

    // Text that is not a list of numbers is reported through errorOccurred with the field's name,
    // and nothing is stored. The refusal comes as soon as the text changes, with no Enter needed.
    void refusedSensorEdit()
    {
        FIXTURE(f, QJsonObject{{u"sensors"_s, QJsonArray{sensor(2, u"nxt_touch"_s)}}});
        const QJsonObject before = f.robot();
        QSignalSpy edited(f.panel.get(), &RobotSettingsPanel::configurationEdited);
        QSignalSpy refused(f.panel.get(), &RobotSettingsPanel::errorOccurred);
        f.panel->findChild<SensorPropertiesEditor *>()->findChild<QLineEdit *>(u"simulationValues"_s)->setText(u"x"_s);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), u"В поле «simulationValues» нужны числа через запятую."_s);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(f.robot(), before);
    }

    // The section starts folded, with the arrow pointing right; one click unfolds it and turns the
    // arrow down. isHidden() is used because it does not depend on whether the parents are on
    // screen.
    void constructionToggle()
    {
        FIXTURE(f);
        auto *toggle = f.panel->findChild<QToolButton *>(u"robotConstructionToggle"_s);
        QWidget *box = f.panel->findChild<QWidget *>(u"robotConstruction"_s);
        QVERIFY(box->isHidden());
        QCOMPARE(toggle->arrowType(), Qt::RightArrow);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!box->isHidden());
        QCOMPARE(toggle->arrowType(), Qt::DownArrow);
    }

    // Scrolling over the panel or typing halfway must not alter the robot. The wheel event is one
    // notch up (120), sent straight to the field. The typed 99 is stored only once Return commits
    // it.
    void wheelAndTypingApplyNothing()
    {
        FIXTURE(f);
        const QJsonObject before = f.robot();
        QDoubleSpinBox *track = f.number(u"track"_s);
        QWheelEvent wheel(QPointF(5, 5), track->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(track, &wheel);
        track->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(track->findChild<QLineEdit *>(), u"99"_s);
        QCOMPARE(f.robot(), before);
        QTest::keyClick(track->findChild<QLineEdit *>(), Qt::Key_Return);
        QCOMPARE(f.robot().value(u"track"_s).toDouble(), 99.0);
    }
};

// Creates the application object the widgets need and runs the slots. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RobotSettingsPanelTest)
#include "tst_robotsettingspanel.moc"
