/*
 * Drives the port configuration dialog through its real widgets, looked up by object name, and
 * compares the JSON record handed to its apply callback with an expected one. Most tests build a
 * Fixture, which owns a Host answering the dialog's questions about editors and a list of the
 * records received; edits go in through combo boxes, typing and clicks, and pressing OK sends the
 * result to the callback. The Host logs its checks and updates, so a test can also prove their
 * order or their absence. The lifecycle tests skip the Fixture and open the dialog through
 * configureQueltaPorts, where its modality and self-deletion show. Slots ending in _data fill the
 * table that the slot of the same name then runs through row by row.
 */
#include "PortMapDriver.h"
#include "robotconfig/PortMapWidget.h"
#include "robotconfig/QueltaPortsDialog.h"
#include "robotconfig/SensorHeightSpinBox.h"
#include "robotconfig/SensorPropertiesEditor.h"

#include "editor/CodeEditor.h"
#include "sources/CPortBlocks.h"
#include "sources/PortNamesDispatch.h"
#include "sources/PythonSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

using portmap::sensorAt;

namespace {

// Keys in extra replace the defaults because QJsonObject::insert overwrites: quelta({controller:
// "W1"}) yields platform "quelta" with controller "W1", while a bare quelta() is a T2 with no
// wheels or sensors set.
QJsonObject quelta(const QJsonObject &extra = {})
{
    QJsonObject robot{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"T2"_s}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        robot.insert(it.key(), it.value());
    return robot;
}

// The window and editors as the dialog sees them. A CodeEditor is served by
// the real source services; every call is logged.
struct Host : QueltaPortsHost
{
    // Null by default, which the dialog reads as a block document without names of its own. It is
    // read when a dialog opens, so a test that needs other names must set it before constructing
    // the dialog.
    QJsonValue blocksNames;
    // The answers to holdsEditor and runActive. They are looked up at the moment of the call, so a
    // test can flip them while the dialog is open to imitate a tab being closed or a run being
    // started.
    bool holds = true;
    bool running = false;
    // Filled by the checks, updates and setters; the plain questions (names, errors, holdsEditor,
    // runActive) leave no entry. Comparing the whole list therefore proves both the order of the
    // steps and that no further step took place.
    QStringList calls;
    QJsonObject blocksPortNamesSet;
    QJsonObject blocksDevices;
    QJsonObject blocksRobot;

    static EditorPorts<CodeEditor> ports(QObject *code)
    {
        // qobject_cast gives a null pointer when code is null or is some other kind of object, so
        // the wrapper is built around null in the tests that open the dialog without a program.
        return EditorPorts<CodeEditor>(qobject_cast<CodeEditor *>(code));
    }

    QJsonObject programPortNames(QObject *code, const QJsonObject &robot) override
    {
        return sourcePortNames(ports(code), robot);
    }
    QJsonValue blocksPortNames(QObject *) override { return blocksNames; }
    QString portNamesError(const QJsonObject &robot) override { return studio::portNamesError(robot); }
    bool holdsEditor(QObject *) override { return holds; }
    bool runActive() override { return running; }
    QString checkProgram(QObject *code, const QJsonObject &robot, const QJsonObject &names, bool changed) override
    {
        // Works out the changed source but hands back just its error text, leaving the editor as
        // it was. This allows a refusal before the record is stored or the program touched.
        calls << u"checkProgram"_s;
        return sourceWithDeviceSettings(ports(code), robot, names, changed).error;
    }
    void updateProgram(QObject *code, const QJsonObject &robot, const QJsonObject &names, bool changed) override
    {
        calls << u"updateProgram"_s;
        // The source is computed again from the text the editor holds now instead of reusing a
        // result from checkProgram, so the two calls share no state and either can be made alone.
        auto editor = ports(code);
        updateEditorPortNames(editor, sourceWithDeviceSettings(editor, robot, names, changed), names, robot);
    }
    void setBlocksPortNames(QObject *, const QJsonObject &names) override
    {
        calls << u"setPortNames"_s;
        // The setters keep the last value passed to them; the log entry tells whether a call came
        // at all, since an empty object here could also mean that nobody called.
        blocksPortNamesSet = names;
    }
    void setBlocksDeviceConfiguration(QObject *, const QJsonObject &robot) override
    {
        calls << u"setDeviceConfiguration"_s;
        blocksDevices = robot;
    }
    void setBlocksRobotConfiguration(QObject *, const QJsonObject &robot) override
    {
        calls << u"setRobotConfiguration"_s;
        blocksRobot = robot;
    }
    void updateDeviceHeaders() override { calls << u"updateDeviceHeaders"_s; }
};

QString cProgram(const QJsonObject &names, const QString &body = u"int main(void) { return 0; }\n"_s)
{
    // Wraps body in a port block holding names, written for controller T2. The robot in a test
    // using this text should be a T2 as well, because the names are later read back against that
    // robot's ports.
    return writeCPortBlock(body, names, u"T2"_s).text;
}

struct Fixture
{
    // Default member initialisers run before this body, so host, stored and accepts are ready when
    // the dialog is built and given &host and a callback that captures this. The fixture must stay
    // where it is for as long as the dialog lives, since both hold its address.
    explicit Fixture(const QJsonObject &robot, QObject *blocks = nullptr, QObject *code = nullptr)
    {
        dialog = new QueltaPortsDialog(
            robot, &host, blocks, code,
            [this](const QJsonObject &record) {
                // Recorded before the answer is given, so a refused record is kept too. That makes
                // stored.size() the number of times the callback ran, not the number of records
                // accepted.
                stored.append(record);
                return accepts;
            },
            nullptr);
        dialog->show();
    }
    // The dialog goes first, while the host it points to still exists; members are destroyed after
    // this body. If the dialog has already deleted itself the QPointer is null, and deleting null
    // does nothing.
    ~Fixture() { delete dialog.data(); }

    template <typename T> T *get(const QString &name)
    {
        // findChild searches the whole tree below the dialog, so a widget is found on whichever
        // tab or folded section it sits. The warning names a missing widget before the caller uses
        // the null result.
        T *widget = dialog->findChild<T *>(name);
        if (!widget)
            qWarning("no widget %s", qPrintable(name));
        return widget;
    }
    QComboBox *combo(const QString &name) { return get<QComboBox>(name); }
    QString value(const QString &name) { return combo(name)->currentData().toString(); }
    // Picks the entry by its data, not by the text shown. Setting the index from code also works
    // on hidden boxes and on disabled entries and still emits the change signal, so the dialog
    // reacts as it would to a user. A failing QVERIFY2 leaves this helper only; the test goes on,
    // already marked as failed.
    void choose(const QString &name, const QString &data)
    {
        QComboBox *box = combo(name);
        QVERIFY2(box->findData(data) >= 0, qPrintable(name + u" has no "_s + data));
        box->setCurrentIndex(box->findData(data));
    }
    QStringList items(const QString &name)
    {
        QStringList list;
        for (int i = 0; i < combo(name)->count(); ++i)
            list.append(combo(name)->itemData(i).toString());
        return list;
    }
    bool itemEnabled(const QString &name, const QString &data)
    {
        QComboBox *box = combo(name);
        // Enabled state belongs to the items of the QStandardItemModel that a QComboBox uses by
        // default. The data must be in the list: findData returns -1 otherwise, and there is no
        // item to ask.
        return qobject_cast<QStandardItemModel *>(box->model())->item(box->findData(data))->isEnabled();
    }
    void type(const QString &name, const QString &text)
    {
        QLineEdit *edit = get<QLineEdit>(name);
        // With the old text selected, the first key replaces it. Real key events are used so that
        // whatever listens for user edits, and any validator, takes part; setText would bypass
        // both.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Empty text produces no key events at all, so the selection has to be removed with Delete
        // for the field to be cleared.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
    }
    void check(const QString &name, bool on)
    {
        auto *box = get<QCheckBox>(name);
        // A click toggles, so it is sent only when the state differs. The point lies 4 pixels from
        // the left edge at half height, on the check mark: a check box stretched by its layout
        // does not respond to clicks in the blank area beyond its label, where its centre may
        // fall.
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    // Visible on the form tab.
    bool shown(const QString &name)
    {
        // A widget on a tab page that isn't current counts as hidden, so the form tab is brought
        // forward first and stays current afterwards. isVisibleTo judges visibility relative to
        // the dialog, whether or not the dialog itself is on screen.
        dialog->findChild<QTabWidget *>()->setCurrentIndex(1);
        return get<QWidget>(name)->isVisibleTo(dialog);
    }
    QString status() { return get<QLabel>(u"qlPortsStatus"_s)->text(); }
    void ok() { QTest::mouseClick(get<QPushButton>(u"qlPortsApply"_s), Qt::LeftButton); }
    QJsonObject applied()
    {
        ok();
        // The latest record, or an empty object if the callback has not run yet. Each call presses
        // OK again, and if that press is turned down an earlier record comes back, so tests that
        // care also check stored.size().
        return stored.isEmpty() ? QJsonObject() : stored.constLast();
    }

    PortMapWidget *map() { return dialog->findChild<PortMapWidget *>(); }
    void showMap() { portmap::show(dialog); }
    // Returns the rows in list order, so comparing the result also fixes the order in which
    // devices appear.
    QStringList listed()
    {
        showMap();
        QStringList out;
        auto *list = map()->findChild<QListWidget *>(u"portMapDevices"_s);
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }
    QPushButton *portButton(const QString &id) { return portmap::button(map(), id); }
    void move(const QString &from, const QString &to) { portmap::move(dialog, from, to); }

    Host host;
    // A QPointer because the dialog can delete itself once closed; it then turns null instead of
    // dangling, which the destructor depends on.
    QPointer<QueltaPortsDialog> dialog;
    QList<QJsonObject> stored;
    // Read when the callback runs, so it may be set to false after the dialog has been opened.
    bool accepts = true;
};

// Counts combo boxes at any depth whose object name starts with prefix. With one role box per
// motor port and one type box per sensor port, this gives the number of rows, for instance 4 for
// "motorRole" on a T2.
int countNamed(QObject *root, const QString &prefix)
{
    int n = 0;
    for (QComboBox *box : root->findChildren<QComboBox *>()) {
        if (box->objectName().startsWith(prefix))
            ++n;
    }
    return n;
}

// An entry of the record's "sensors" array with the two keys that identify it. As in quelta(),
// extra overrides what is already there.
QJsonObject sensor(int port, const QString &type, const QJsonObject &extra = {})
{
    QJsonObject s{{u"port"_s, port}, {u"type"_s, type}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is paired
// with its test by name alone, so the two have to be renamed together or the test loses its table.
class QueltaPortsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots and moves the standard paths to test locations, so settings
    // or files written through them don't mix with the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void rows_data();
    void rows();
    void layout();
    void roles_data();
    void roles();
    void reverseAtOpening();
    void roleExclusivity();
    void waterNote_data();
    void waterNote();
    void typeLists_data();
    void typeLists();
    void mounting_data();
    void mounting();
    void lightingSection();
    void lightingSettingsStored();
    void offsetsAndDefaults();

    void applyRecord_data();
    void applyRecord();
    void namesWithoutEditor();
    void refusals_data();
    void refusals();
    void blocksCommaRule_data();
    void blocksCommaRule();
    void blocksApplied();
    void programNamesSurvive();
    void modelessLifecycle();
    void modalWithoutCodeEditor();

    void listedDevices_data();
    void listedDevices();
    void swapMotors();
    void swapWheels_data();
    void swapWheels();
    void moveSensorWithSettings();
    void sensorNotOfferedWhereKindMissing();
};

// The controller decides the number of rows. A record without one is expected to behave like T2 (4
// motors, 8 sensors), while a name that isn't recognised gives no rows at all instead of falling
// back to a default.
void QueltaPortsTest::rows_data()
{
    QTest::addColumn<QJsonValue>("controller");
    QTest::addColumn<int>("motors");
    QTest::addColumn<int>("sensors");
    QTest::newRow("none") << QJsonValue() << 4 << 8;
    QTest::newRow("T2") << QJsonValue(u"T2"_s) << 4 << 8;
    QTest::newRow("T3") << QJsonValue(u"T3"_s) << 8 << 8;
    QTest::newRow("W2") << QJsonValue(u"W2"_s) << 4 << 5;
    QTest::newRow("W1") << QJsonValue(u"W1"_s) << 2 << 3;
    QTest::newRow("R4") << QJsonValue(u"R4"_s) << 3 << 4;
    QTest::newRow("unknown") << QJsonValue(u"X9"_s) << 0 << 0;
}

void QueltaPortsTest::rows()
{
    QFETCH(QJsonValue, controller);
    QFETCH(int, motors);
    QFETCH(int, sensors);
    QJsonObject robot = quelta();
    // quelta() already puts in "T2", so the "none" row has to take the key out; otherwise it would
    // repeat the T2 row and not test a missing controller.
    if (controller.isUndefined() || controller.isNull())
        robot.remove(u"controller"_s);
    else
        robot.insert(u"controller"_s, controller);
    Fixture f(robot);
    QCOMPARE(countNamed(f.dialog, u"motorRole"_s), motors);
    QCOMPARE(countNamed(f.dialog, u"sensorType"_s), sensors);
    // The groups, sections and buttons are there even without rows.
    QVERIFY(f.get<QPushButton>(u"qlPortsApply"_s));
    QVERIFY(f.get<QToolButton>(u"qlPortsDetailsSection"_s));
    QVERIFY(f.dialog->findChild<PortMapWidget *>());
}

// Three dialogs are compared: without an editor, with a program, and with blocks. The program
// widens the window from 600 to 750 and brings the names into the form; the note about where names
// are saved appears with either editor and is not created without one.
void QueltaPortsTest::layout()
{
    Fixture plain(quelta());
    QCOMPARE(plain.dialog->objectName(), u"qlPortsDialog"_s);
    QCOMPARE(plain.dialog->windowTitle(), u"Устройства и порты · T2"_s);
    QCOMPARE(plain.dialog->size(), QSize(600, 620));
    auto *tabs = plain.dialog->findChild<QTabWidget *>();
    QCOMPARE(tabs->tabText(0), u"Подключения"_s);
    QCOMPARE(tabs->tabText(1), u"Типы и имена"_s);
    QCOMPARE(plain.get<QPushButton>(u"qlPortsApply"_s)->text(), u"Применить"_s);
    QCOMPARE(plain.get<QPushButton>(u"qlPortsCancel"_s)->text(), u"Отмена"_s);
    QVERIFY(!plain.dialog->findChild<QLabel *>(u"qlPortsNamesNote"_s));
    QCOMPARE(plain.get<QLineEdit>(u"motorNameA"_s)->placeholderText(), u"Необязательно"_s);
    QCOMPARE(plain.combo(u"sensorType3"_s)->accessibleName(), u"P3 · устройство"_s);
    QCOMPARE(plain.combo(u"sensorMode3"_s)->accessibleName(), u"P3 · режим"_s);

    // Details follow the port chosen; the sections start collapsed and unfold.
    auto *details = plain.get<QToolButton>(u"qlPortsDetailsSection"_s);
    // The fields of port 1 are hidden until the section is unfolded. Afterwards two conditions
    // hold together: the section is open and the port is the chosen one, so picking port 4 swaps
    // the fields and folding hides them again.
    QVERIFY(!plain.shown(u"sensorForward1"_s));
    QTest::mouseClick(details, Qt::LeftButton);
    QCOMPARE(details->arrowType(), Qt::DownArrow);
    QVERIFY(plain.shown(u"sensorForward1"_s));
    plain.choose(u"qlPortsDetailsPort"_s, u"4"_s);
    QVERIFY(plain.shown(u"sensorForward4"_s));
    QVERIFY(!plain.shown(u"sensorForward1"_s));
    QTest::mouseClick(details, Qt::LeftButton);
    QCOMPARE(details->arrowType(), Qt::RightArrow);
    QVERIFY(!plain.shown(u"sensorForward4"_s));

    CodeEditor code;
    code.setProperty("path", u"/project/main.c"_s);
    Fixture editor(quelta(), nullptr, &code);
    QCOMPARE(editor.dialog->size(), QSize(750, 620));
    QCOMPARE(editor.get<QLabel>(u"qlPortsNamesNote"_s)->text(), u"Имена портов сохраняются в программе."_s);
    // With an editor the names stand in the form, not in the folded details.
    QVERIFY(editor.shown(u"motorNameA"_s));
    QVERIFY(editor.shown(u"sensorName1"_s));
    // A plain QObject is enough, because each Host method that receives the blocks object ignores
    // it and the dialog merely needs a non-null pointer to treat the robot as having blocks.
    QObject blocks;
    Fixture withBlocks(quelta(), &blocks);
    QCOMPARE(withBlocks.get<QLabel>(u"qlPortsNamesNote"_s)->text(), u"Имена портов сохраняются в блок-схеме."_s);
}

void QueltaPortsTest::roles_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QStringList>("roleTexts");
    QTest::addColumn<QStringList>("roles"); // per motor port A…
    // The entry for a motor that drives no wheel comes first in each role list, so it is added
    // here and the rows name just the driving roles.
    const auto texts = [](QStringList roles) {
        roles.prepend(u"Другой"_s);
        return roles;
    };
    // Ports are accepted as letters or as numbers counted from 1: 3 means C. Roles are numbered as
    // in the list, left 0 and right 1, so A to D read aux, 0, 1, aux.
    QTest::newRow("two wheels") << quelta({{u"leftPort"_s, u"B"_s}, {u"rightPort"_s, 3}})
                                << texts({u"Левое колесо"_s, u"Правое колесо"_s})
                                << QStringList{u"aux"_s, u"0"_s, u"1"_s, u"aux"_s};
    // For a car, role 0 is the steering and role 1 the traction, taken from "drive". The leftPort
    // B is ignored here, and B is expected to be a free motor.
    QTest::newRow("car") << quelta(
        {{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s}, {u"steeringPort"_s, u"D"_s}, {u"tractionPort"_s, u"A"_s}}},
         {u"leftPort"_s, u"B"_s}})
                         << texts({u"Руль"_s, u"Тяга"_s}) << QStringList{u"1"_s, u"aux"_s, u"aux"_s, u"0"_s};
    // A "driveMotorPorts" array outranks the car type and gives four wheel roles. Entry i is the
    // port of role i: role 0 sits on port 4, which is D, so read from A to D the roles come out as
    // 3, 2, 1, 0.
    QTest::newRow("four-wheel car") << quelta(
        {{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s}}}, {u"driveMotorPorts"_s, QJsonArray{4, 3, 2, 1}}})
                                    << texts({u"Переднее левое колесо"_s, u"Переднее правое колесо"_s,
                                              u"Заднее левое колесо"_s, u"Заднее правое колесо"_s})
                                    << QStringList{u"3"_s, u"2"_s, u"1"_s, u"0"_s};
    // A port can show just one role. When both wheels claim C, role 1 replaces role 0, and no port
    // is left showing the left wheel.
    QTest::newRow("same port: the later role")
        << quelta({{u"leftPort"_s, u"C"_s}, {u"rightPort"_s, u"C"_s}}) << texts({u"Левое колесо"_s, u"Правое колесо"_s})
        << QStringList{u"aux"_s, u"aux"_s, u"1"_s, u"aux"_s};
    // Numbers start at 1, so 0 names no port, and neither does the letter Z. Both wheels are then
    // left without a motor, and all four ports read as free.
    QTest::newRow("no such ports") << quelta({{u"leftPort"_s, u"Z"_s}, {u"rightPort"_s, 0}})
                                   << texts({u"Левое колесо"_s, u"Правое колесо"_s})
                                   << QStringList{u"aux"_s, u"aux"_s, u"aux"_s, u"aux"_s};
    // H is the eighth letter and would exist on a T3 with its 8 motors, but a T2 ends at D. The
    // range is that of the controller in the record, not of the alphabet.
    QTest::newRow("empty and beyond the controller")
        << quelta({{u"leftPort"_s, u""_s}, {u"rightPort"_s, u"H"_s}}) << texts({u"Левое колесо"_s, u"Правое колесо"_s})
        << QStringList{u"aux"_s, u"aux"_s, u"aux"_s, u"aux"_s};
}

void QueltaPortsTest::roles()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QStringList, roleTexts);
    QFETCH(QStringList, roles);
    Fixture f(robot);
    QComboBox *box = f.combo(u"motorRoleA"_s);
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    QCOMPARE(texts, roleTexts);
    QStringList shown;
    // Builds the object name from the port letter: i = 2 gives "motorRoleC". The loop covers as
    // many ports as the row lists, which for these T2 robots is all four.
    for (int i = 0; i < roles.size(); ++i)
        shown.append(f.value(u"motorRole"_s + QChar(u'A' + i)));
    QCOMPARE(shown, roles);
}

// A motor in a wheel role takes its direction from the wheel's own key, even against
// "motorReverse": A is listed there as false but opens checked because of reverseLeft. For the
// free motors "motorReverse" counts, so C is checked, and D, which it doesn't mention, is not.
void QueltaPortsTest::reverseAtOpening()
{
    Fixture two(quelta({{u"leftPort"_s, u"A"_s},
                        {u"rightPort"_s, u"B"_s},
                        {u"reverseLeft"_s, true},
                        {u"reverseRight"_s, false},
                        {u"motorReverse"_s, QJsonObject{{u"C"_s, true}, {u"A"_s, false}}}}));
    QCOMPARE(two.get<QCheckBox>(u"motorReverseA"_s)->isChecked(), true);
    QCOMPARE(two.get<QCheckBox>(u"motorReverseB"_s)->isChecked(), false);
    QCOMPARE(two.get<QCheckBox>(u"motorReverseC"_s)->isChecked(), true);
    QCOMPARE(two.get<QCheckBox>(u"motorReverseD"_s)->isChecked(), false);

    // Three array entries for four roles. Role 0 is false by the array although reverseLeft is
    // true; role 3 has no entry and falls back to reverseRight, which is false.
    Fixture four(quelta({{u"driveMotorPorts"_s, QJsonArray{1, 2, 3, 4}},
                         {u"driveMotorReverse"_s, QJsonArray{false, true, true}},
                         {u"reverseLeft"_s, true},
                         {u"reverseRight"_s, false}}));
    // The array where it has an entry; "reverseRight" stands for every later role.
    QCOMPARE(four.get<QCheckBox>(u"motorReverseA"_s)->isChecked(), false);
    QCOMPARE(four.get<QCheckBox>(u"motorReverseB"_s)->isChecked(), true);
    QCOMPARE(four.get<QCheckBox>(u"motorReverseC"_s)->isChecked(), true);
    QCOMPARE(four.get<QCheckBox>(u"motorReverseD"_s)->isChecked(), false);
}

// A driving role belongs to one port at a time: it is disabled in the lists of the others and
// stays enabled where it is held. Freeing it on A must offer it on the rest at once, while role 1
// remains blocked because B still has it.
void QueltaPortsTest::roleExclusivity()
{
    Fixture f(quelta({{u"leftPort"_s, u"A"_s}, {u"rightPort"_s, u"B"_s}}));
    QVERIFY(!f.itemEnabled(u"motorRoleC"_s, u"0"_s));
    QVERIFY(!f.itemEnabled(u"motorRoleC"_s, u"1"_s));
    QVERIFY(f.itemEnabled(u"motorRoleA"_s, u"0"_s));
    QVERIFY(!f.itemEnabled(u"motorRoleA"_s, u"1"_s));
    f.choose(u"motorRoleA"_s, u"aux"_s);
    QVERIFY(f.itemEnabled(u"motorRoleC"_s, u"0"_s));
    QVERIFY(f.itemEnabled(u"motorRoleD"_s, u"0"_s));
    QVERIFY(!f.itemEnabled(u"motorRoleD"_s, u"1"_s));
    f.choose(u"motorRoleD"_s, u"0"_s);
    QVERIFY(!f.itemEnabled(u"motorRoleA"_s, u"0"_s));
    QCOMPARE(f.applied().value(u"leftPort"_s).toString(), u"D"_s);
}

void QueltaPortsTest::waterNote_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QString>("text"); // empty: hidden
    // On the four motors of a T2, wheels on A and C leave B and D free. The map calls these M2 and
    // M4, which is where the two numbers in the expected text come from.
    const QJsonObject water{{u"aqua3D"_s, true}, {u"leftPort"_s, u"A"_s}, {u"rightPort"_s, u"C"_s}};
    QTest::newRow("two free ports") << quelta(water)
                                    << u"В водной модели выдвижение манипулятора — M2, захват — M4. "
                                       u"Свободные от гребных колёс порты назначаются автоматически."_s;
    // Without the right wheel three ports are free, and on the two-motor W1 with both wheels there
    // are none. In neither case is the note shown, since it names one port for the arm and one for
    // the gripper.
    QJsonObject one = water;
    one.remove(u"rightPort"_s);
    QTest::newRow("three free ports") << quelta(one) << QString();
    QJsonObject w1 = water;
    w1.insert(u"controller"_s, u"W1"_s);
    w1.insert(u"rightPort"_s, u"B"_s);
    QTest::newRow("no free port") << quelta(w1) << QString();
}

void QueltaPortsTest::waterNote()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QString, text);
    Fixture f(robot);
    auto *note = f.get<QLabel>(u"qlPortsWaterNote"_s);
    // For a water robot the label is present even when there is nothing to say, and is hidden; for
    // a dry one it isn't created at all. Hence the two kinds of check here, visibility first and
    // existence below.
    QCOMPARE(f.shown(u"qlPortsWaterNote"_s), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(note->text(), text);
    Fixture dry(quelta());
    QVERIFY(!dry.dialog->findChild<QLabel *>(u"qlPortsWaterNote"_s));
}

// In 3D the camera is offered on the last ports alone: 7 and 8 on a T3, 8 on a T2, 5 on a W2.
// Without 3D a T2 offers it everywhere, and under water it is on no port, with four kinds left on
// the first.
void QueltaPortsTest::typeLists_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QList<int>>("cameraPorts");
    QTest::addColumn<QStringList>("firstPortKinds"); // empty: not checked
    QTest::newRow("T3 in 3D") << quelta({{u"controller"_s, u"T3"_s}, {u"simulation3D"_s, true}}) << QList<int>{7, 8}
                              << QStringList();
    QTest::newRow("T2 in 3D") << quelta({{u"simulation3D"_s, true}}) << QList<int>{8} << QStringList();
    QTest::newRow("W2 in 3D") << quelta({{u"controller"_s, u"W2"_s}, {u"simulation3D"_s, true}}) << QList<int>{5}
                              << QStringList();
    QTest::newRow("T2 without 3D") << quelta() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << QStringList();
    QTest::newRow("water") << quelta({{u"aqua3D"_s, true}}) << QList<int>{}
                           << QStringList{u"none"_s, u"color"_s, u"sonar"_s, u"gyro"_s};
}

void QueltaPortsTest::typeLists()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QList<int>, cameraPorts);
    QFETCH(QStringList, firstPortKinds);
    Fixture f(robot);
    QList<int> camera;
    const int ports = countNamed(f.dialog, u"sensorType"_s);
    for (int n = 1; n <= ports; ++n) {
        QStringList kinds = f.items(u"sensorType%1"_s.arg(n));
        if (kinds.contains(u"ai_camera"_s))
            camera.append(n);
        // removeDuplicates returns how many entries it took out, so 0 proves that no kind is
        // listed twice. It changes the list, hence the copy.
        QCOMPARE(QStringList(kinds).removeDuplicates(), qsizetype(0));
        if (robot.value(u"simulation3D"_s).toBool()) {
            for (const QString &gone : {u"sound"_s, u"nfc"_s, u"rf"_s, u"iot"_s})
                QVERIFY(!kinds.contains(gone));
        }
    }
    QCOMPARE(camera, cameraPorts);
    if (!firstPortKinds.isEmpty())
        QCOMPARE(f.items(u"sensorType1"_s), firstPortKinds);
}

// The height is shown for a sensor facing the floor. Light has a selectable direction, so its
// height comes and goes with "down"; line has no direction to choose and shows the height even
// with "forward" stored; gyro shows neither.
void QueltaPortsTest::mounting_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("directionShown");
    QTest::addColumn<bool>("heightShown");
    QTest::newRow("light forward") << u"light"_s << u"forward"_s << true << false;
    QTest::newRow("light down") << u"light"_s << u"down"_s << true << true;
    QTest::newRow("color forward") << u"color"_s << u"forward"_s << true << false;
    QTest::newRow("line") << u"line"_s << u"forward"_s << false << true;
    QTest::newRow("gyro") << u"gyro"_s << u"down"_s << false << false;
    QTest::newRow("none") << u"none"_s << u"down"_s << false << false;
}

void QueltaPortsTest::mounting()
{
    QFETCH(QString, type);
    QFETCH(QString, direction);
    QFETCH(bool, directionShown);
    QFETCH(bool, heightShown);
    // Set at opening and by hand, from a kind that shows neither.
    Fixture opened(quelta({{u"sensors"_s, QJsonArray{sensor(2, type, {{u"direction"_s, direction}})}}}));
    QCOMPARE(opened.shown(u"sensorDirection2"_s), directionShown);
    QCOMPARE(opened.shown(u"sensorHeight2"_s), heightShown);
    Fixture edited(quelta({{u"sensors"_s, QJsonArray{sensor(2, u"touch"_s)}}}));
    edited.choose(u"sensorType2"_s, type);
    // The direction is set even for kinds whose direction box is hidden, because a value left in a
    // hidden box must not bring the height field back: gyro with "down" still shows neither field.
    edited.choose(u"sensorDirection2"_s, direction);
    QCOMPARE(edited.shown(u"sensorDirection2"_s), directionShown);
    QCOMPARE(edited.shown(u"sensorHeight2"_s), heightShown);
    // One mode or none: no mode box.
    QCOMPARE(edited.shown(u"sensorMode2"_s), edited.combo(u"sensorMode2"_s)->count() > 1);
    // The camera is a kind with more than one mode, which proves that the mode box comes back
    // after a kind that may have hidden it.
    edited.choose(u"sensorType2"_s, u"ai_camera"_s);
    QVERIFY(edited.shown(u"sensorMode2"_s));
}

// The lighting section exists for kinds that have such settings, here line and eye. It appears
// with the first such sensor, starts folded, and goes away with the last; gyro and touch don't
// count.
void QueltaPortsTest::lightingSection()
{
    Fixture f(quelta({{u"sensors"_s, QJsonArray{sensor(1, u"gyro"_s)}}}));
    auto *button = f.get<QToolButton>(u"qlPortsLightingSection"_s);
    QVERIFY(!f.shown(u"qlPortsLightingSection"_s));
    const auto entries = [&f] {
        QStringList out;
        QComboBox *box = f.combo(u"qlPortsLightingPort"_s);
        for (int i = 0; i < box->count(); ++i)
            out.append(box->itemText(i));
        return out;
    };
    f.choose(u"sensorType3"_s, u"line"_s);
    QVERIFY(f.shown(u"qlPortsLightingSection"_s));
    QCOMPARE(entries(), QStringList{u"P3 · Модуль линии"_s});
    QVERIFY(!f.shown(u"qlPortsLightingPort"_s));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(f.shown(u"qlPortsLightingPort"_s));
    QVERIFY(f.dialog->findChild<SensorPropertiesEditor *>(u"qlPortsLightingEditor"_s));

    // The chosen port stays chosen while others come and go.
    f.choose(u"sensorType5"_s, u"eye"_s);
    f.choose(u"qlPortsLightingPort"_s, u"5"_s);
    f.choose(u"sensorType1"_s, u"line"_s);
    QCOMPARE(entries(), (QStringList{u"P1 · Модуль линии"_s, u"P3 · Модуль линии"_s, u"P5 · Умный глаз"_s}));
    // Adding P1 puts an entry in front and shifts P5 from the second place to the third, so the
    // selection has to be restored by port and not by index. There is still a single editor, that
    // of the chosen port.
    QCOMPARE(f.value(u"qlPortsLightingPort"_s), u"5"_s);
    QCOMPARE(f.dialog->findChildren<SensorPropertiesEditor *>().size(), 1);
    // Removing the chosen port moves the selection to the first one left, P1. When the last such
    // sensor goes, the editor itself must be gone, not just hidden, or it would go on holding the
    // settings of a sensor that no longer exists.
    f.choose(u"sensorType5"_s, u"none"_s);
    QCOMPARE(f.value(u"qlPortsLightingPort"_s), u"1"_s);
    f.choose(u"sensorType1"_s, u"none"_s);
    f.choose(u"sensorType3"_s, u"touch"_s);
    QVERIFY(!f.shown(u"qlPortsLightingSection"_s));
    QVERIFY(!f.shown(u"qlPortsLightingPort"_s));
    QVERIFY(!f.dialog->findChild<SensorPropertiesEditor *>());
}

// An edited value has to reach "settings" inside the stored sensor, 50 becoming 70, while a key
// the dialog has no field for ("extra") passes through untouched. Building the sensor afresh from
// the widgets would lose it.
void QueltaPortsTest::lightingSettingsStored()
{
    const QJsonObject settings{{u"lineThreshold"_s, 50}, {u"kept"_s, 1}};
    Fixture f(quelta(
        {{u"sensors"_s, QJsonArray{sensor(2, u"line"_s, {{u"settings"_s, settings}, {u"extra"_s, u"stays"_s}})}}}));
    QTest::mouseClick(f.get<QToolButton>(u"qlPortsLightingSection"_s), Qt::LeftButton);
    auto *editor = f.dialog->findChild<SensorPropertiesEditor *>(u"qlPortsLightingEditor"_s);
    auto *threshold = editor->findChild<QDoubleSpinBox *>(u"lineThreshold"_s);
    QVERIFY(threshold);
    threshold->setValue(70);
    const QJsonObject stored = sensorAt(f.applied(), 2);
    QCOMPARE(stored.value(u"settings"_s).toObject().value(u"lineThreshold"_s).toDouble(), 70.0);
    QCOMPARE(stored.value(u"extra"_s).toString(), u"stays"_s);
}

void QueltaPortsTest::offsetsAndDefaults()
{
    // Port 1 has no offsets and gets the defaults, 100 forward and 0 to the right. Port 2 brings
    // values the boxes can't hold, and port 9 lies past the eight sensor ports of a T2, so two of
    // these three sensors are stored.
    Fixture f(quelta(
        {{u"sensors"_s, QJsonArray{sensor(1, u"light"_s), sensor(2, u"touch"_s, {{u"x"_s, 5000}, {u"y"_s, -20.26}}),
                                   sensor(9, u"touch"_s)}}}));
    QCOMPARE(f.get<QDoubleSpinBox>(u"sensorForward1"_s)->value(), 100.0);
    QCOMPARE(f.get<QDoubleSpinBox>(u"sensorRight1"_s)->value(), 0.0);
    // Stored numbers are clamped to the boxes; a port beyond the controller is dropped.
    QCOMPARE(f.get<QDoubleSpinBox>(u"sensorForward2"_s)->value(), 1000.0);
    // The box keeps one decimal, so -20.26 is rounded to -20.3, whereas 5000 above is cut to the
    // upper limit of 1000.
    QCOMPARE(f.get<QDoubleSpinBox>(u"sensorRight2"_s)->value(), -20.3);
    const QJsonArray sensors = f.applied().value(u"sensors"_s).toArray();
    QCOMPARE(sensors.size(), 2);
    QCOMPARE(sensorAt(f.stored.constLast(), 1).value(u"x"_s).toDouble(), 100.0);

    // The mouse wheel leaves the offsets alone.
    auto *box = f.get<QDoubleSpinBox>(u"sensorForward1"_s);
    // An angle of 120 is one wheel notch, which would step an ordinary spin box. The event is sent
    // straight to the box, so the unchanged 100 shows that the box ignores it and that scrolling
    // the form can't alter an offset by accident.
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(box, &wheel);
    QCOMPARE(box->value(), 100.0);
}

// "sensorN" in the expected column means the whole entry for port N, compared key for key, and
// "sensorCount" the length of the array; neither is a real key of the record. The remaining keys
// are looked up as they stand, so a row checks what it lists and nothing else.
void QueltaPortsTest::applyRecord_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QStringList>("edits");    // name=value: combos by data, check boxes "on"/"off", spin boxes
    QTest::addColumn<QJsonObject>("expected"); // keys of the stored record; null: absent

    const QJsonObject base{{u"leftPort"_s, u"A"_s}, {u"rightPort"_s, u"B"_s}, {u"portMapSelection"_s, u"motor:M1"_s}};
    // C drives no wheel, so its reversal goes to "motorReverse" and the wheel keys stay false. The
    // base record also carries a remembered map selection, which must not find its way into the
    // stored record.
    QTest::newRow("aux reversal") << quelta(base) << QStringList{u"motorReverseC=on"_s}
                                  << QJsonObject{{u"motorReverse"_s, QJsonObject{{u"C"_s, true}}},
                                                 {u"reverseLeft"_s, false},
                                                 {u"portMapSelection"_s, QJsonValue::Null}};
    // B is the right wheel, so its check box is stored as reverseRight. "motorReverse" is written
    // as an empty object, not left out and not repeating B, which keeps one place for each motor's
    // direction.
    QTest::newRow("wheel reversal") << quelta(base) << QStringList{u"motorReverseB=on"_s}
                                    << QJsonObject{{u"reverseRight"_s, true},
                                                   {u"motorReverse"_s, QJsonObject()},
                                                   {u"leftPort"_s, u"A"_s},
                                                   {u"rightPort"_s, u"B"_s}};
    // A gives up role 0, and its place in the array becomes 0, meaning no port, so the other roles
    // keep their positions. C and D hold roles 2 and 3, giving false, false, true, true. leftPort
    // and rightPort mirror roles 0 and 1: empty and "B".
    QTest::newRow("four wheels") << quelta({{u"driveMotorPorts"_s, QJsonArray{1, 2, 3, 4}}})
                                 << QStringList{u"motorRoleA=aux"_s, u"motorReverseD=on"_s, u"motorReverseC=on"_s}
                                 << QJsonObject{{u"driveMotorPorts"_s, QJsonArray{0, 2, 3, 4}},
                                                {u"driveMotorReverse"_s, QJsonArray{false, false, true, true}},
                                                {u"leftPort"_s, u""_s},
                                                {u"rightPort"_s, u"B"_s}};
    // The steering port is emptied but stays in "drive", and wheelBase, which the dialog doesn't
    // edit, survives. Here too leftPort follows role 0, so it is empty as well.
    QTest::newRow("car without steering") << quelta(
        {{u"drive"_s,
          QJsonObject{
              {u"type"_s, u"car"_s}, {u"steeringPort"_s, u"A"_s}, {u"tractionPort"_s, u"B"_s}, {u"wheelBase"_s, 150}}}})
                                          << QStringList{u"motorRoleA=aux"_s}
                                          << QJsonObject{{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s},
                                                                                  {u"steeringPort"_s, u""_s},
                                                                                  {u"tractionPort"_s, u"B"_s},
                                                                                  {u"wheelBase"_s, 150}}},
                                                         {u"leftPort"_s, u""_s}};
    // A motor that drives can't have the type "none", so B becomes "large"; C drives nothing and
    // keeps "none". The row below shows that no types are invented when the record had none,
    // although A and B drive there.
    QTest::newRow("driving motor has a type")
        << quelta({{u"leftPort"_s, u"B"_s}, {u"motorTypes"_s, QJsonObject{{u"B"_s, u"none"_s}, {u"C"_s, u"none"_s}}}})
        << QStringList{} << QJsonObject{{u"motorTypes"_s, QJsonObject{{u"B"_s, u"large"_s}, {u"C"_s, u"none"_s}}}};
    QTest::newRow("no motor types") << quelta(base) << QStringList{}
                                    << QJsonObject{{u"motorTypes"_s, QJsonValue::Null}};
    // A module counts as 10 units of height, so 3 modules are stored as height 30. Both are
    // written for a light facing forward too, although its height box is hidden then, so the value
    // is not lost when the direction changes.
    QTest::newRow("light forward") << quelta({{u"sensors"_s, QJsonArray{sensor(3, u"light"_s)}}})
                                   << QStringList{u"sensorHeight3=3"_s, u"sensorDirection3=forward"_s}
                                   << QJsonObject{{u"sensor3"_s, QJsonObject{{u"port"_s, 3},
                                                                             {u"type"_s, u"light"_s},
                                                                             {u"mode"_s, u"reflected"_s},
                                                                             {u"platform"_s, u"quelta"_s},
                                                                             {u"name"_s, u""_s},
                                                                             {u"x"_s, 100},
                                                                             {u"y"_s, 0},
                                                                             {u"heightModules"_s, 3},
                                                                             {u"height"_s, 30},
                                                                             {u"direction"_s, u"forward"_s}}}};
    // Line has no choice of direction, so the stored "forward" is replaced by "down". The old
    // record has just a height of 20, which opens as 2 modules and is written back in both forms.
    QTest::newRow("line looks down") << quelta(
        {{u"sensors"_s, QJsonArray{sensor(1, u"line"_s, {{u"direction"_s, u"forward"_s}, {u"height"_s, 20}})}}})
                                     << QStringList{}
                                     << QJsonObject{{u"sensor1"_s, QJsonObject{{u"port"_s, 1},
                                                                               {u"type"_s, u"line"_s},
                                                                               {u"mode"_s, u"line"_s},
                                                                               {u"platform"_s, u"quelta"_s},
                                                                               {u"name"_s, u""_s},
                                                                               {u"x"_s, 100},
                                                                               {u"y"_s, 0},
                                                                               {u"heightModules"_s, 2},
                                                                               {u"height"_s, 20},
                                                                               {u"direction"_s, u"down"_s}}}};
    // Gyro has no mounting fields, so its height and direction are copied as they came, even a
    // height of 7 that fits no whole module, and heightModules isn't added.
    QTest::newRow("gyro keeps its height")
        << quelta({{u"sensors"_s, QJsonArray{sensor(4, u"gyro"_s, {{u"height"_s, 7}, {u"direction"_s, u"up"_s}})}}})
        << QStringList{}
        << QJsonObject{{u"sensor4"_s, QJsonObject{{u"port"_s, 4},
                                                  {u"type"_s, u"gyro"_s},
                                                  {u"mode"_s, u"angle"_s},
                                                  {u"platform"_s, u"quelta"_s},
                                                  {u"name"_s, u""_s},
                                                  {u"x"_s, 100},
                                                  {u"y"_s, 0},
                                                  {u"height"_s, 7},
                                                  {u"direction"_s, u"up"_s}}}};
    QTest::newRow("switched off") << quelta({{u"sensors"_s, QJsonArray{sensor(4, u"gyro"_s), sensor(5, u"touch"_s)}}})
                                  << QStringList{u"sensorType4=none"_s}
                                  << QJsonObject{{u"sensor4"_s, QJsonValue::Null}, {u"sensorCount"_s, 1}};
    // A kind the dialog doesn't know must survive opening and applying instead of being turned
    // into "none". Its mode isn't in any list and is stored empty; the offsets get their usual
    // defaults.
    QTest::newRow("unknown kind kept") << quelta(
        {{u"sensors"_s, QJsonArray{sensor(2, u"future_probe"_s, {{u"mode"_s, u"x"_s}})}}})
                                       << QStringList{}
                                       << QJsonObject{{u"sensor2"_s, QJsonObject{{u"port"_s, 2},
                                                                                 {u"type"_s, u"future_probe"_s},
                                                                                 {u"mode"_s, u""_s},
                                                                                 {u"platform"_s, u"quelta"_s},
                                                                                 {u"name"_s, u""_s},
                                                                                 {u"x"_s, 100},
                                                                                 {u"y"_s, 0}}}};
}

void QueltaPortsTest::applyRecord()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QStringList, edits);
    QFETCH(QJsonObject, expected);
    Fixture f(robot);
    for (const QString &edit : edits) {
        // The text before the first "=" is the object name and the rest is the value, so a value
        // could itself contain "=". The widget's class then decides how the value is applied.
        const QString name = edit.section(u'=', 0, 0);
        const QString value = edit.section(u'=', 1);
        QObject *target = f.dialog->findChild<QObject *>(name);
        QVERIFY2(target, qPrintable(name));
        if (qobject_cast<QComboBox *>(target))
            f.choose(name, value);
        else if (qobject_cast<QCheckBox *>(target))
            f.check(name, value == u"on");
        else if (auto *spin = qobject_cast<QSpinBox *>(target))
            spin->setValue(value.toInt());
    }
    const QJsonObject record = f.applied();
    QCOMPARE(f.stored.size(), 1);
    QVERIFY(!f.dialog->isVisible());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // This test has to come before the "sensor" prefix check: "sensorCount" starts the same
        // way and would be taken for a port number, with "Count" converting to 0.
        if (it.key() == u"sensorCount") {
            QCOMPARE(record.value(u"sensors"_s).toArray().size(), it.value().toInt());
        } else if (it.key().startsWith(u"sensor")) {
            const QJsonObject s = sensorAt(record, it.key().mid(6).toInt());
            // "sensor4" gives port 4. A port without a sensor comes back as an empty object, which
            // is turned into null so that one comparison serves both for a sensor that must match
            // and for one that must be absent.
            QCOMPARE(s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s), it.value());
        } else if (it.value().isNull()) {
            QVERIFY2(!record.contains(it.key()), qPrintable(it.key()));
        } else {
            QCOMPARE(record.value(it.key()), it.value());
        }
    }
    // With neither blocks nor a program there is nothing to check or rewrite, so refreshing the
    // device headers is the whole follow-up after the record is accepted.
    QCOMPARE(f.host.calls, QStringList{u"updateDeviceHeaders"_s});
}

void QueltaPortsTest::namesWithoutEditor()
{
    Fixture f(quelta({{u"motorNames"_s, QJsonObject{{u"A"_s, u"left"_s}, {u"D"_s, u"old"_s}}},
                      {u"sensors"_s, QJsonArray{sensor(2, u"touch"_s, {{u"name"_s, u"bumper"_s}})}}}));
    QCOMPARE(f.get<QLineEdit>(u"motorNameA"_s)->text(), u"left"_s);
    QCOMPARE(f.get<QLineEdit>(u"sensorName2"_s)->text(), u"bumper"_s);
    f.type(u"motorNameB"_s, u"  right "_s);
    f.type(u"motorNameD"_s, QString());
    f.type(u"sensorName2"_s, u" front "_s);
    const QJsonObject record = f.applied();
    // Spaces around a name are trimmed, and a cleared name is removed from the object, not stored
    // as an empty string: D disappears, and B arrives as "right". Sensor names live in the sensor
    // entries, so no separate "sensorNames" key is written.
    QCOMPARE(record.value(u"motorNames"_s).toObject(), (QJsonObject{{u"A"_s, u"left"_s}, {u"B"_s, u"right"_s}}));
    QCOMPARE(sensorAt(record, 2).value(u"name"_s).toString(), u"front"_s);
    QVERIFY(!record.contains(u"sensorNames"_s));

    // The record's names are checked before anything is stored.
    Fixture bad(quelta());
    // A C keyword can't be a port name. It is refused before the callback runs, so nothing is
    // stored and the status line gives the reason.
    bad.type(u"motorNameA"_s, u"while"_s);
    bad.ok();
    QVERIFY(bad.stored.isEmpty());
    QVERIFY(!bad.status().isEmpty());
    QVERIFY(bad.dialog->isVisible());

    // A record the owner refuses keeps the dialog open and says so.
    Fixture refused(quelta());
    refused.accepts = false;
    refused.ok();
    // The callback did run once; its false answer is what keeps the dialog open. The host was not
    // called, so headers and editors aren't refreshed for a record that wasn't taken.
    QCOMPARE(refused.stored.size(), 1);
    QVERIFY(refused.dialog->isVisible());
    QCOMPARE(refused.status(), u"Настройки робота не приняты."_s);
    QVERIFY(refused.host.calls.isEmpty());
}

// The first column is a keyword that refusals() turns into an action. Four situations share one
// message because they come down to the same thing for the user: what the dialog was opened on no
// longer holds. Only the last gets as far as the callback.
void QueltaPortsTest::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("applyCalled");
    const QString changed = u"Настройки изменились. Закрой окно и открой «Устройства и порты» снова."_s;
    QTest::newRow("editor closed") << u"closed"_s << changed << false;
    QTest::newRow("editor not in the tabs") << u"untabbed"_s << changed << false;
    QTest::newRow("path changed") << u"moved"_s << changed << false;
    QTest::newRow("a run") << u"running"_s << u"Останови программу перед изменением подключений."_s << false;
    QTest::newRow("reserved word") << u"reserved"_s << u"PLACEHOLDER"_s << false;
    QTest::newRow("program cannot take the name") << u"clash"_s << u"Имя grab уже объявлено в программе."_s << false;
    QTest::newRow("apply refuses") << u"refused"_s << changed << true;
}

void QueltaPortsTest::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, text);
    QFETCH(bool, applyCalled);
    // On the heap, since one situation deletes the editor while the dialog is still open. The
    // others delete it at the end of the test.
    auto *code = new CodeEditor;
    code->setLanguage(u"c"_s);
    code->setProperty("path", u"/project/main.c"_s);
    // The body defines the macro grab, so giving a port that name clashes with the program. A gets
    // its name from the port block, which the check after opening reads back.
    const QString program = cProgram(QJsonObject{{u"motorNames"_s, QJsonObject{{u"A"_s, u"left"_s}}}},
                                     u"#define grab 5\nint main(void) { return grab; }\n"_s);
    code->setPlainText(program);
    Fixture f(quelta({{u"leftPort"_s, u"A"_s}}), nullptr, code);
    QCOMPARE(f.get<QLineEdit>(u"motorNameA"_s)->text(), u"left"_s);
    f.type(u"motorNameB"_s, situation == u"clash" ? u"grab"_s : u"right"_s);
    // The situation is brought about after opening and typing, so the dialog can't have noticed it
    // at construction and has to find out when OK is pressed.
    if (situation == u"closed")
        delete code;
    else if (situation == u"untabbed")
        f.host.holds = false;
    else if (situation == u"moved")
        code->setProperty("path", u"/project/other.c"_s);
    else if (situation == u"running")
        f.host.running = true;
    else if (situation == u"reserved") {
        f.type(u"motorNameB"_s, u"while"_s);
        // The expected wording is asked of the same checker the Host uses, with the same
        // controller and name, so the test doesn't repeat its text.
        text = studio::portNamesError(
            QJsonObject{{u"controller"_s, u"T2"_s}, {u"motorNames"_s, QJsonObject{{u"B"_s, u"while"_s}}}});
        QVERIFY(!text.isEmpty());
    } else if (situation == u"refused")
        f.accepts = false;
    f.ok();
    QVERIFY(f.dialog);
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.status(), text);
    QCOMPARE(f.stored.size(), applyCalled ? 1 : 0);
    // A refusal must leave no half-done work: the program text is the same and the headers aren't
    // refreshed. checkProgram may appear in the log, since checking changes nothing.
    QVERIFY(!f.host.calls.contains(u"updateProgram"_s));
    QVERIFY(!f.host.calls.contains(u"updateDeviceHeaders"_s));
    if (situation != u"closed") {
        QCOMPARE(code->toPlainText(), program);
        delete code;
    }
}

// Blocks take a single name for a port, but a document may already hold a list such as "a,b". As
// long as no name is edited it is let through; any edit has all names checked, so a valid "grip"
// on M2 is refused because of the list on A.
void QueltaPortsTest::blocksCommaRule_data()
{
    QTest::addColumn<QString>("edit"); // a new name for M2, or none
    QTest::addColumn<bool>("refused");
    QTest::newRow("no name changed") << QString() << false;
    QTest::newRow("another name changed") << u"grip"_s << true;
    QTest::newRow("changed to a list") << u"c,d"_s << true;
}

void QueltaPortsTest::blocksCommaRule()
{
    QFETCH(QString, edit);
    QFETCH(bool, refused);
    QObject blocks;
    Fixture f(quelta(), &blocks);
    // The fixture's first dialog has read the host's names already, so these would come too late
    // for it. It is deleted and a second one opened, stored in f.dialog so that the helpers and
    // the destructor work on the new one.
    f.host.blocksNames =
        QJsonObject{{u"motorNames"_s, QJsonObject{{u"A"_s, u"a,b"_s}}}, {u"sensorNames"_s, QJsonObject()}};
    delete f.dialog.data();
    f.dialog = new QueltaPortsDialog(
        quelta(), &f.host, &blocks, nullptr,
        [&f](const QJsonObject &record) {
            f.stored.append(record);
            return true;
        },
        nullptr);
    f.dialog->show();
    QCOMPARE(f.get<QLineEdit>(u"motorNameA"_s)->text(), u"a,b"_s);
    if (!edit.isEmpty())
        f.type(u"motorNameB"_s, edit);
    f.ok();
    QCOMPARE(f.stored.isEmpty(), refused);
    QCOMPARE(f.status(), refused ? u"Для блоков укажи одно имя на порт."_s : QString());
    QCOMPARE(f.host.calls.contains(u"setDeviceConfiguration"_s), !refused);
}

void QueltaPortsTest::blocksApplied()
{
    QObject blocks;
    Fixture f(quelta({{u"sensors"_s, QJsonArray{sensor(1, u"touch"_s, {{u"name"_s, u"fromRecord"_s}})}}}), &blocks);
    // Without names in the document the record's names are shown; edits go to the document only.
    QCOMPARE(f.get<QLineEdit>(u"sensorName1"_s)->text(), u"fromRecord"_s);
    f.type(u"motorNameC"_s, u"lift"_s);
    f.type(u"sensorName1"_s, u"bump"_s);
    const QJsonObject record = f.applied();
    // The names go to the document first, then the devices, then the robot, and the headers last.
    // The comparison fixes this order as well as the calls themselves.
    QCOMPARE(f.host.calls, (QStringList{u"setPortNames"_s, u"setDeviceConfiguration"_s, u"setRobotConfiguration"_s,
                                        u"updateDeviceHeaders"_s}));
    QCOMPARE(f.host.blocksPortNamesSet.value(u"motorNames"_s).toObject().value(u"C"_s).toString(), u"lift"_s);
    QCOMPARE(f.host.blocksRobot, record);
    QCOMPARE(f.host.blocksPortNamesSet.value(u"sensorNames"_s).toObject().value(u"1"_s).toString(), u"bump"_s);
    // With a block document the edited names belong there, and the record is left as it was: no
    // motor names appear, and the sensor keeps "fromRecord" although the document now says "bump".
    QVERIFY(!record.contains(u"motorNames"_s));
    QCOMPARE(sensorAt(record, 1).value(u"name"_s).toString(), u"fromRecord"_s);

    // Names unchanged: the document's names are left alone.
    Fixture same(quelta(), &blocks);
    same.ok();
    QCOMPARE(same.host.calls,
             (QStringList{u"setDeviceConfiguration"_s, u"setRobotConfiguration"_s, u"updateDeviceHeaders"_s}));
}

void QueltaPortsTest::programNamesSurvive()
{
    // The program opens with A "left", B "right" and sensor 2 "eye". While the dialog is open, A
    // becomes "drive" in the text and B is renamed in the dialog; both changes must survive, so
    // the dialog may write its own edits only and must merge them into the current text.
    auto *code = new CodeEditor;
    code->setLanguage(u"c"_s);
    code->setProperty("path", u"/project/main.c"_s);
    code->setPlainText(cProgram(QJsonObject{{u"motorNames"_s, QJsonObject{{u"A"_s, u"left"_s}, {u"B"_s, u"right"_s}}},
                                            {u"sensorNames"_s, QJsonObject{{u"2"_s, u"eye"_s}}}}));
    QueltaPortsContext context;
    Host host;
    context.host = &host;
    context.code = code;
    QList<QJsonObject> stored;
    configureQueltaPorts(context, quelta({{u"leftPort"_s, u"A"_s}, {u"rightPort"_s, u"B"_s}}),
                         [&stored](const QJsonObject &record) {
                             stored.append(record);
                             return true;
                         });
    QPointer<QueltaPortsDialog> dialog;
    // No window was given in the context, so the dialog has no parent to search under and is
    // picked from the application's top-level widgets. The visibility check passes over a dialog
    // that is closed but not yet deleted.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QueltaPortsDialog *>(w); d && d->isVisible())
            dialog = d;
    }
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLineEdit *>(u"sensorName2"_s)->text(), u"eye"_s);
    // The program is edited while the dialog is open; the dialog changes another name.
    code->setPlainText(cProgram(QJsonObject{{u"motorNames"_s, QJsonObject{{u"A"_s, u"drive"_s}, {u"B"_s, u"right"_s}}},
                                            {u"sensorNames"_s, QJsonObject{{u"2"_s, u"eye"_s}}}}));
    auto *right = dialog->findChild<QLineEdit *>(u"motorNameB"_s);
    right->selectAll();
    QTest::keyClicks(right, u"starboard"_s);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"qlPortsApply"_s), Qt::LeftButton);
    QCOMPARE(stored.size(), 1);
    const QJsonObject names = sourcePortNames(EditorPorts<CodeEditor>(code), stored.constFirst());
    QCOMPARE(names.value(u"motorNames"_s).toObject(), (QJsonObject{{u"A"_s, u"drive"_s}, {u"B"_s, u"starboard"_s}}));
    QCOMPARE(names.value(u"sensorNames"_s).toObject(), (QJsonObject{{u"2"_s, u"eye"_s}}));
    // The editor keeps its own list of port names besides the text, and it has to learn the new
    // one as well.
    QVERIFY(code->portNames().contains(u"starboard"_s));
    // Names stay in the program; after success the dialog is gone.
    QVERIFY(!stored.constFirst().contains(u"motorNames"_s));
    // deleteLater is carried out by the event loop, which isn't running here; sending the deferred
    // deletions by hand makes the QPointer turn null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog);
    delete code;
}

void QueltaPortsTest::modelessLifecycle()
{
    QWidget window;
    auto *pages = new QStackedWidget(&window);
    auto *workspace = new QWidget(pages);
    auto *other = new QWidget(pages);
    pages->addWidget(workspace);
    pages->addWidget(other);
    window.show();
    auto *code = new CodeEditor(&window);
    code->setProperty("path", u"/project/main.c"_s);
    Host host;
    // With a program in the context the dialog is modeless and the call returns at once, leaving
    // it open beside the editor. The page stack and workspace page let it notice when the user
    // goes elsewhere.
    QueltaPortsContext context{&window, &host, nullptr, code, pages, workspace, nullptr};
    int applies = 0;
    // Counts the calls and accepts. The final check for 0 proves that none of the ways of closing
    // used here applies the settings.
    const auto apply = [&applies](const QJsonObject &) { return ++applies > 0; };
    const auto open = [&] { return window.findChildren<QueltaPortsDialog *>(u"qlPortsDialog"_s); };

    configureQueltaPorts(context, quelta(), apply);
    QCOMPARE(open().size(), 1);
    QPointer<QueltaPortsDialog> first = open().constFirst();
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    // Minimised so that the second call has something to undo: it must bring this dialog back to
    // view, not open another.
    first->showMinimized();
    // Again while it is shown: the same dialog comes back.
    configureQueltaPorts(context, quelta(), apply);
    QCOMPARE(open().size(), 1);
    QVERIFY(!(first->windowState() & Qt::WindowMinimized));

    // Leaving the workspace page closes it; it deletes itself.
    pages->setCurrentWidget(other);
    QVERIFY(!first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    pages->setCurrentWidget(workspace);
    configureQueltaPorts(context, quelta(), apply);
    QPointer<QueltaPortsDialog> second = open().constFirst();
    // The workspace page is already current, so this changes nothing and the dialog must stay
    // open.
    pages->setCurrentWidget(workspace);
    QVERIFY(second->isVisible());
    delete code;
    // Both outcomes are allowed right after the editor is deleted: the dialog may be gone already
    // or merely closed. After the deferred deletions it has to be gone.
    QVERIFY(!second || !second->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
    QCOMPARE(applies, 0);
}

void QueltaPortsTest::modalWithoutCodeEditor()
{
    QWidget window;
    window.show();
    Host host;
    QObject blocks;
    QueltaPortsContext context{&window, &host, &blocks, nullptr, nullptr, nullptr, nullptr};
    QList<QJsonObject> stored;
    bool wasModal = false;
    // Without a program configureQueltaPorts doesn't return until the dialog is closed, so the
    // click is queued beforehand and runs inside the dialog's own event loop. Modality is noted
    // there too, because the dialog no longer exists after the call.
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = window.findChild<QueltaPortsDialog *>(u"qlPortsDialog"_s);
        QVERIFY(dialog);
        wasModal = dialog->isModal();
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"qlPortsApply"_s), Qt::LeftButton);
    });
    configureQueltaPorts(context, quelta(), [&stored](const QJsonObject &record) {
        stored.append(record);
        return true;
    });
    QVERIFY(wasModal);
    QCOMPARE(stored.size(), 1);
    QVERIFY(!window.findChild<QueltaPortsDialog *>());
}

void QueltaPortsTest::listedDevices_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("listed");
    // A motor that drives nothing and has neither name nor type isn't listed as a device. A name,
    // a wheel role or a type other than "none" is enough to list it, as the next rows show.
    QTest::newRow("aux without type or name") << quelta() << QStringList{} << QStringList{};
    QTest::newRow("aux with a name") << quelta() << QStringList{u"motorNameB=claw"_s} << QStringList{u"claw · M2"_s};
    QTest::newRow("left wheel") << quelta({{u"leftPort"_s, u"C"_s}}) << QStringList{}
                                << QStringList{u"Левое колесо · M3"_s};
    QTest::newRow("aux with a type") << quelta(
        {{u"motorTypes"_s, QJsonObject{{u"D"_s, u"medium"_s}, {u"A"_s, u"none"_s}}}})
                                     << QStringList{} << QStringList{u"Мотор · M4"_s};
    // The sign of y gives the side: -20 is left and 30 is right, while 0.5 is close enough to the
    // middle for no side to be named. A sensor with a name is listed by that name in place of its
    // kind.
    QTest::newRow("line on the left") << quelta(
        {{u"sensors"_s,
          QJsonArray{sensor(2, u"line"_s, {{u"y"_s, -20}}), sensor(3, u"light"_s, {{u"y"_s, 0.5}}),
                     sensor(4, u"gyro"_s, {{u"y"_s, 30}}), sensor(5, u"touch"_s, {{u"name"_s, u"front"_s}})}}})
                                      << QStringList{}
                                      << QStringList{u"Модуль линии · левый · P2"_s, u"Датчик света · P3"_s,
                                                     u"Гироскоп · правый · P4"_s, u"front · P5"_s};
}

void QueltaPortsTest::listedDevices()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, listed);
    Fixture f(robot);
    for (const QString &edit : edits)
        f.type(edit.section(u'=', 0, 0), edit.section(u'=', 1));
    QCOMPARE(f.listed(), listed);
}

void QueltaPortsTest::swapMotors()
{
    Fixture f(quelta({{u"leftPort"_s, u"A"_s},
                      {u"rightPort"_s, u"B"_s},
                      {u"reverseLeft"_s, true},
                      {u"motorNames"_s, QJsonObject{{u"A"_s, u"port"_s}}},
                      {u"motorTypes"_s, QJsonObject{{u"A"_s, u"medium"_s}}}}));
    // Moving onto another port exchanges everything that belongs to the motor: role, reversal,
    // name and type. A receives what C had, that is no role, no reversal and an empty name.
    f.move(u"motor:M1"_s, u"motor:M3"_s);
    QCOMPARE(f.value(u"motorRoleA"_s), u"aux"_s);
    QCOMPARE(f.value(u"motorRoleC"_s), u"0"_s);
    QVERIFY(f.get<QCheckBox>(u"motorReverseC"_s)->isChecked());
    QVERIFY(!f.get<QCheckBox>(u"motorReverseA"_s)->isChecked());
    QCOMPARE(f.get<QLineEdit>(u"motorNameC"_s)->text(), u"port"_s);
    QCOMPARE(f.get<QLineEdit>(u"motorNameA"_s)->text(), QString());
    const QJsonObject record = f.applied();
    QCOMPARE(record.value(u"leftPort"_s).toString(), u"C"_s);
    QCOMPARE(record.value(u"reverseLeft"_s).toBool(), true);
    // C had no type before the move, which A takes over as "none", while "medium" travels to C.
    // The reversal is still stored as reverseLeft, because it follows the wheel and not the port.
    QCOMPARE(record.value(u"motorTypes"_s).toObject(), (QJsonObject{{u"A"_s, u"none"_s}, {u"C"_s, u"medium"_s}}));
    QCOMPARE(record.value(u"motorNames"_s).toObject(), (QJsonObject{{u"C"_s, u"port"_s}}));
}

void QueltaPortsTest::swapWheels_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("left onto right") << u"motor:M1"_s << u"motor:M2"_s;
    QTest::newRow("right onto left") << u"motor:M2"_s << u"motor:M1"_s;
}

// Both wheel roles are taken, and a role can be held by one port only, so the swap must not lose
// one of them on the way. Either direction of the move gives the same result, and the reversal
// stays with the right wheel, now on A.
void QueltaPortsTest::swapWheels()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    Fixture f(quelta({{u"leftPort"_s, u"A"_s}, {u"rightPort"_s, u"B"_s}, {u"reverseRight"_s, true}}));
    f.move(from, to);
    QCOMPARE(f.value(u"motorRoleA"_s), u"1"_s);
    QCOMPARE(f.value(u"motorRoleB"_s), u"0"_s);
    QVERIFY(!f.itemEnabled(u"motorRoleC"_s, u"0"_s));
    QVERIFY(!f.itemEnabled(u"motorRoleC"_s, u"1"_s));
    const QJsonObject record = f.applied();
    QCOMPARE(record.value(u"leftPort"_s).toString(), u"B"_s);
    QCOMPARE(record.value(u"rightPort"_s).toString(), u"A"_s);
    QCOMPARE(record.value(u"reverseRight"_s).toBool(), true);
    QCOMPARE(record.value(u"reverseLeft"_s).toBool(), false);
}

void QueltaPortsTest::moveSensorWithSettings()
{
    const QJsonObject settings{{u"lineThreshold"_s, 35}};
    Fixture f(quelta(
        {{u"sensors"_s,
          QJsonArray{sensor(2, u"line"_s,
                            {{u"settings"_s, settings}, {u"y"_s, -20}, {u"height"_s, 30}, {u"name"_s, u"track"_s}}),
                     sensor(6, u"gyro"_s)}}}));
    f.move(u"input:P2"_s, u"input:P6"_s);
    QCOMPARE(f.value(u"sensorType6"_s), u"line"_s);
    QCOMPARE(f.value(u"sensorType2"_s), u"gyro"_s);
    // The stored height of 30 opens as 3 modules and moves along with the offset and the name. The
    // gyro takes the port that was left, so P2 and P6 are exchanged.
    QCOMPARE(f.get<QSpinBox>(u"sensorHeight6"_s)->value(), 3);
    QCOMPARE(f.get<QDoubleSpinBox>(u"sensorRight6"_s)->value(), -20.0);
    QCOMPARE(f.get<QLineEdit>(u"sensorName6"_s)->text(), u"track"_s);
    // A second move, now onto an empty port, starts from where the sensor has ended up. P6 is left
    // empty, and the settings must still be intact after two moves although the lighting section
    // was never opened.
    f.move(u"input:P6"_s, u"input:P8"_s);
    const QJsonObject record = f.applied();
    const QJsonObject moved = sensorAt(record, 8);
    QCOMPARE(moved.value(u"type"_s).toString(), u"line"_s);
    QCOMPARE(moved.value(u"settings"_s).toObject(), settings);
    QCOMPARE(moved.value(u"heightModules"_s).toInt(), 3);
    QCOMPARE(moved.value(u"name"_s).toString(), u"track"_s);
    QCOMPARE(sensorAt(record, 2).value(u"type"_s).toString(), u"gyro"_s);
    QVERIFY(sensorAt(record, 6).isEmpty());
}

// A sensor may be moved only where its kind is available, and the device it changes places with
// must be allowed on the port it came from. On a T2 in 3D the camera fits P8 alone, so after
// picking it up neither the empty P3 nor the occupied P1 is offered, nor is a motor port.
void QueltaPortsTest::sensorNotOfferedWhereKindMissing()
{
    Fixture f(quelta(
        {{u"simulation3D"_s, true}, {u"sensors"_s, QJsonArray{sensor(8, u"ai_camera"_s), sensor(1, u"gyro"_s)}}}));
    f.showMap();
    QTest::mouseClick(f.portButton(u"input:P8"_s), Qt::LeftButton);
    QVERIFY(!f.portButton(u"input:P3"_s)->isEnabled());
    QVERIFY(!f.portButton(u"input:P1"_s)->isEnabled());
    QVERIFY(!f.portButton(u"motor:M1"_s)->isEnabled());
    f.showMap();
    QTest::mouseClick(f.portButton(u"input:P1"_s), Qt::LeftButton);
    QVERIFY(f.portButton(u"input:P3"_s)->isEnabled());
    // The gyro may not go where the camera sits, since the camera may not come to P1.
    QVERIFY(!f.portButton(u"input:P8"_s)->isEnabled());
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(QueltaPortsTest)
#include "tst_queltaports.moc"
