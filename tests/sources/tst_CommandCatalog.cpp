/*
 * Checks how command catalogs are loaded from JSON files, filtered for a robot, and turned into
 * entries for board C code and EV3 Python. Some tests read the staged files named by the build and
 * so depend on their present contents and order; others write small files into a temporary folder
 * to isolate one rule. The catalog for a board takes the already filtered catalog as its base, so
 * those tests load one first and pass it on. The EV3 catalog reads no help files here: its help
 * texts come from a lambda. Results are mostly compared as ordered lists of ids, then field by
 * field for chosen entries.
 */
#include "sources/CommandCatalog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// KV_STAGE_DIR is a string literal defined by the build. Tests with their own files pass a
// temporary folder in its place.
studio::CatalogLocation stage()
{
    return {QStringLiteral(KV_STAGE_DIR)};
}

// Keeps the catalog order. An element that is no object, or has no id, adds an empty string, so a
// stray element left in a catalog shows up in the comparison.
QStringList ids(const QJsonArray &catalog)
{
    QStringList list;
    for (const QJsonValue &v : catalog)
        list.append(v.toObject().value("id").toString());
    return list;
}

// The Quelta entries of these tests; the shipped file also holds the
// controllers' Python commands (dxu., motor., move., sensor., aicam.).
QStringList boardEntryIds(const QJsonArray &catalog)
{
    QStringList list;
    // The dot in each prefix matters: "motor." removes motor.run but keeps motors.motorSetSpeed,
    // which is one of the Quelta entries.
    for (const QString &id : ids(catalog))
        if (!id.startsWith(u"dxu."_s) && !id.startsWith(u"motor."_s) && !id.startsWith(u"move."_s)
            && !id.startsWith(u"sensor."_s) && !id.startsWith(u"aicam."_s))
            list.append(id);
    return list;
}

// Returns the first match, or an empty object if there is none; fields read from that are then
// undefined and turn into empty strings.
QJsonObject byId(const QJsonArray &catalog, const QString &id)
{
    for (const QJsonValue &v : catalog)
        if (v.toObject().value("id").toString() == id)
            return v.toObject();
    return {};
}

void writeJson(const QString &path, const QByteArray &bytes)
{
    // The files lie several folders deep, and QFile does not create missing folders itself.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY returns from this helper only, which must therefore be void. The test is
    // marked as failed, but its caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed and flushed when it goes out of scope, so the caller can read it right
    // after this call.
    file.write(bytes);
}

} // namespace

class CommandCatalogTest : public QObject
{
    Q_OBJECT

private slots:
    void catalogFilters_data();
    void catalogFilters();
    void overridesAfterFilters();
    void reference();
    void badFilesAreEmpty();
    void boardCatalog();
    void boardParameters();
    void boardNamesArePlain();
    void ev3Python();
    void cppToPython_data();
    void cppToPython();
};

void CommandCatalogTest::catalogFilters_data()
{
    // Each row gives a robot and the complete list of ids expected for it. Order counts, so a new
    // or moved entry in a staged file needs a change here as well.
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QStringList>("expected");
    // The platform "spike" contradicts the controller on purpose: the NXT list must come back
    // whole all the same.
    QTest::newRow("NXT unfiltered, also with a platform") << QJsonObject{{"controller", "NXT"}, {"platform", "spike"}}
                                                          << QStringList{u"nxt.OnFwd"_s,
                                                                         u"nxt.OnRev"_s,
                                                                         u"nxt.Off"_s,
                                                                         u"nxt.RotateMotor"_s,
                                                                         u"nxt.MotorTachoCount"_s,
                                                                         u"nxt.ResetTachoCount"_s,
                                                                         u"nxt.SetSensorTouch"_s,
                                                                         u"nxt.SetSensorLight"_s,
                                                                         u"nxt.SetSensorLowspeed"_s,
                                                                         u"nxt.SetSensorColorFull"_s,
                                                                         u"nxt.Sensor"_s,
                                                                         u"nxt.SensorUS"_s,
                                                                         u"nxt.Wait"_s,
                                                                         u"nxt.ButtonPressed"_s,
                                                                         u"nxt.ClearScreen"_s,
                                                                         u"nxt.TextOut"_s,
                                                                         u"nxt.NumOut"_s,
                                                                         u"nxt.PlayTone"_s};
    QTest::newRow("EV3 has none here") << QJsonObject{{"controller", "EV3"}} << QStringList{};
    // This is the one row on the quelta platform, so it is compared without the controllers'
    // Python commands.
    QTest::newRow("W2 by controllers") << QJsonObject{{"controller", "W2"}, {"platform", "quelta"}}
                                       << QStringList{u"motors.motorSetSpeed"_s,   u"motors.motorStop"_s,
                                                      u"motors.motorGetEncoder"_s, u"sensors.sensorRead"_s,
                                                      u"time.delayMs"_s,           u"radio.rfSend"_s};
    QTest::newRow("SPIKE without model is Prime") << QJsonObject{{"controller", "SPIKE"}}
                                                  << QStringList{u"motor.run"_s, u"motor.stop"_s, u"motor_pair.move"_s,
                                                                 u"color_sensor.color"_s, u"light_matrix.write"_s};
    // The Pybricks file, filtered by hub model.
    QTest::newRow("SPIKE Essential runs Pybricks")
        << QJsonObject{{"controller", "SPIKE"}, {"spikeModel", "Essential"}}
        << QStringList{u"pybricks.motor"_s,          u"pybricks.run"_s,
                       u"pybricks.run_angle"_s,      u"pybricks.motor_stop"_s,
                       u"pybricks.angle"_s,          u"pybricks.reset_angle"_s,
                       u"pybricks.drivebase"_s,      u"pybricks.straight"_s,
                       u"pybricks.turn"_s,           u"pybricks.drive"_s,
                       u"pybricks.drivebase_stop"_s, u"pybricks.color_sensor"_s,
                       u"pybricks.color"_s,          u"pybricks.reflection"_s,
                       u"pybricks.ambient"_s,        u"pybricks.ultrasonic_sensor"_s,
                       u"pybricks.distance"_s,       u"pybricks.force_sensor"_s,
                       u"pybricks.pressed"_s,        u"pybricks.essential_hub"_s,
                       u"pybricks.light_on"_s,       u"pybricks.buttons_pressed"_s,
                       u"pybricks.heading"_s,        u"pybricks.reset_heading"_s,
                       u"pybricks.wait"_s,           u"pybricks.stopwatch"_s};
    // No model is given here, and the list is the one for Prime: it has prime_hub, display_text
    // and beep. The Essential row above has essential_hub in place of the first and lacks the
    // other two.
    QTest::newRow("Pybricks file only") << QJsonObject{{"controller", "SPIKE"}, {"spikeFirmware", "pybricks"}}
                                        << QStringList{u"pybricks.motor"_s,
                                                       u"pybricks.run"_s,
                                                       u"pybricks.run_angle"_s,
                                                       u"pybricks.motor_stop"_s,
                                                       u"pybricks.angle"_s,
                                                       u"pybricks.reset_angle"_s,
                                                       u"pybricks.drivebase"_s,
                                                       u"pybricks.straight"_s,
                                                       u"pybricks.turn"_s,
                                                       u"pybricks.drive"_s,
                                                       u"pybricks.drivebase_stop"_s,
                                                       u"pybricks.color_sensor"_s,
                                                       u"pybricks.color"_s,
                                                       u"pybricks.reflection"_s,
                                                       u"pybricks.ambient"_s,
                                                       u"pybricks.ultrasonic_sensor"_s,
                                                       u"pybricks.distance"_s,
                                                       u"pybricks.force_sensor"_s,
                                                       u"pybricks.pressed"_s,
                                                       u"pybricks.prime_hub"_s,
                                                       u"pybricks.display_text"_s,
                                                       u"pybricks.light_on"_s,
                                                       u"pybricks.buttons_pressed"_s,
                                                       u"pybricks.heading"_s,
                                                       u"pybricks.reset_heading"_s,
                                                       u"pybricks.beep"_s,
                                                       u"pybricks.wait"_s,
                                                       u"pybricks.stopwatch"_s};
}

void CommandCatalogTest::catalogFilters()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QStringList, expected);
    const QJsonArray catalog = studio::loadCommandCatalog(u"python"_s, robot, false, stage());
    // A robot without a platform gives an undefined value, which differs from "quelta", so its
    // list is compared in full.
    QCOMPARE(robot.value("platform") == u"quelta"_s ? boardEntryIds(catalog) : ids(catalog), expected);
}

void CommandCatalogTest::overridesAfterFilters()
{
    QTemporaryDir dir;
    // Entry a is listed for T2, but its T2 override changes the controllers to W2. Were the
    // override applied first, the filter would no longer find T2 and would drop the entry. Entry b
    // names no controllers and 7 is no object, so neither may appear.
    writeJson(dir.filePath(u"resources/quelta/commands.json"_s),
              R"j([{"id":"a","controllers":["T2"],"controllerOverrides":{"T2":{"controllers":["W2"],"snippet":"x()"}}},
                  {"id":"b"}, 7])j");
    const QJsonArray catalog = studio::loadCommandCatalog(
        u"cpp"_s, QJsonObject{{"controller", "T2"}, {"platform", "quelta"}}, false, {dir.path()});
    QCOMPARE(ids(catalog), QStringList{u"a"_s});
    QCOMPARE(catalog.at(0).toObject().value("snippet").toString(), u"x()"_s);
    // The override replaces the list instead of adding to it: W2 alone remains, although the entry
    // was selected for T2.
    QCOMPARE(catalog.at(0).toObject().value("controllers").toArray(), QJsonArray{"W2"});
    // The same rule on the staged file, where the T3 entry is expected with a Python-style snippet
    // holding numbered placeholders.
    const QJsonArray t3 =
        studio::loadCommandCatalog(u"cpp"_s, QJsonObject{{"controller", "T3"}, {"platform", "quelta"}}, false, stage());
    QCOMPARE(byId(t3, u"motors.motorSetSpeed"_s).value("snippet").toString(), u"motor.set_speed(${1:1}, ${2:60})"_s);
}

void CommandCatalogTest::reference()
{
    // The fourth argument of this kind of call, here true, asks for the reference text to be added
    // to the entries.
    const QJsonArray withReference =
        studio::loadCommandCatalog(u"cpp"_s, QJsonObject{{"controller", "T2"}, {"platform", "quelta"}}, true, stage());
    QCOMPARE(byId(withReference, u"motors.motorSetSpeed"_s).value("referenceHtml").toString(),
             u"<p>Скорость от −100 до 100 процентов; знак задаёт направление.</p>"_s);
    for (const QJsonValue &v : withReference)
        if (v.toObject().value("id").toString() == u"time.delayMs")
            QVERIFY(!v.toObject().contains("referenceHtml")); // an empty block adds nothing
    // The same entry loaded with false must not carry the field at all, not even an empty one.
    QVERIFY(!byId(studio::loadCommandCatalog(u"cpp"_s, QJsonObject{{"controller", "T2"}, {"platform", "quelta"}}, false,
                                             stage()),
                  u"motors.motorSetSpeed"_s)
                 .contains("referenceHtml"));
}

void CommandCatalogTest::badFilesAreEmpty()
{
    QTemporaryDir dir;
    // Four ways to fail: JSON cut off in the middle, valid JSON whose top level is an object, a
    // path that does not exist, and a folder in place of a file. Each must give an empty catalog.
    writeJson(dir.filePath(u"broken.json"_s), "[{\"id\":");
    writeJson(dir.filePath(u"object.json"_s), "{\"id\":1}");
    QVERIFY(studio::readCatalogFile(dir.filePath(u"broken.json"_s)).isEmpty());
    QVERIFY(studio::readCatalogFile(dir.filePath(u"object.json"_s)).isEmpty());
    QVERIFY(studio::readCatalogFile(dir.filePath(u"missing.json"_s)).isEmpty());
    QVERIFY(studio::readCatalogFile(dir.path()).isEmpty());
}

void CommandCatalogTest::boardCatalog()
{
    // The base supplies the texts, and the board's own command list supplies the C declarations
    // merged with them.
    const QJsonArray base =
        studio::loadCommandCatalog(u"c"_s, QJsonObject{{"controller", "T3"}, {"platform", "quelta"}}, false, stage());
    const QJsonArray board = studio::t2cBoardCommandCatalog(base, u"T3"_s, stage());
    // Looked up by name, because the board entries carry a new id. If the command were missing,
    // speed would stay empty and the first comparison would fail.
    QJsonObject speed;
    for (const QJsonValue &v : board)
        if (v.toObject().value("name").toString() == u"motorSetSpeed")
            speed = v.toObject();
    QCOMPARE(speed.value("id").toString(), u"t2c.motorSetSpeed"_s);
    // The new id starts with "t2c.", while treeId keeps the id of the base entry, which links the
    // two.
    QCOMPARE(speed.value("treeId").toString(), u"motors.motorSetSpeed"_s);
    QCOMPARE(speed.value("category").toString(), u"Моторы / Сервомоторы"_s);
    QCOMPARE(speed.value("signature").toString(), u"void motorSetSpeed(int port, int speed)"_s);
    // The port parameter becomes 1 and speed becomes 30, so the inserted call is complete C
    // without placeholders. The example further down wraps this same line in a task with its
    // include.
    QCOMPARE(speed.value("snippet").toString(), u"motorSetSpeed(1, 30);"_s);
    QCOMPARE(speed.value("displayCode").toString(), u"motorSetSpeed(port, speed)"_s);
    QCOMPARE(speed.value("basic").toBool(), true);
    QCOMPARE(speed.value("example").toString(),
             u"#include \"quelta.h\"\n\nvoid task1(void) {\n    motorSetSpeed(1, 30);\n}"_s);
    QCOMPARE(speed.value("description").toString(), u"Задаёт скорость мотора в процентах."_s);
    // W2 marks its beeper unavailable.
    QVERIFY(!ids(studio::t2cBoardCommandCatalog(base, u"W2"_s, stage())).contains(u"t2c.soundBeep"_s));
    // The counterpart to the check above: with the same base, T3 does have the beeper, so its
    // absence for W2 comes from the board.
    QVERIFY(ids(board).contains(u"t2c.soundBeep"_s));
}

void CommandCatalogTest::boardParameters()
{
    QTemporaryDir dir;
    // Seven entries, each for one rule: a void list, a pointer with an unnamed parameter, text and
    // void pointers, a trailing comma, a repeated name, an unavailable command and an empty name.
    writeJson(dir.filePath(u"runtime/quelta/t2c/boards/T2/commands.json"_s),
              R"j([{"name":"none","parameters":"void","returnType":"int"},
                  {"name":"send","parameters":"uint8_t *buf, int speed, int","returnType":"void"},
                  {"name":"text","parameters":"const char *s, void *p","returnType":"void"},
                  {"name":"trail","parameters":"int a,","returnType":"void"},
                  {"name":"none","parameters":"int x","returnType":"int"},
                  {"name":"gone","parameters":"","returnType":"void","unavailable":true},
                  {"name":"","parameters":"","returnType":"void"}])j");
    // The empty base leaves each command without a matching entry, so the defaults for category,
    // basic and description can be checked.
    const QJsonArray board = studio::t2cBoardCommandCatalog({}, u"T2"_s, {dir.path()});
    // Of the seven, four remain. The second "none", the unavailable "gone" and the entry without a
    // name are dropped.
    QCOMPARE(ids(board), (QStringList{u"t2c.none"_s, u"t2c.send"_s, u"t2c.text"_s, u"t2c.trail"_s}));
    const QJsonObject none = board.at(0).toObject();
    QCOMPARE(none.value("snippet").toString(), u"none();"_s);
    QCOMPARE(none.value("displayCode").toString(), u"none()"_s);
    // The signature shows that the first "none" won: the later one would have read int x.
    QCOMPARE(none.value("signature").toString(), u"int none(void)"_s);
    QCOMPARE(none.value("category").toString(), u"Дополнительные команды"_s);
    QCOMPARE(none.value("basic").toBool(), false);
    QVERIFY(!none.contains("description"));
    // The value follows type and name: a byte pointer gets a cast string, speed gets 30, and the
    // plain int gets 1.
    QCOMPARE(board.at(1).toObject().value("snippet").toString(), u"send((uint8_t *)\"hello\", 30, 1);"_s);
    // The third parameter has only a type, so its last word, int, stands in as the name shown.
    QCOMPARE(board.at(1).toObject().value("displayCode").toString(), u"send(buf, speed, int)"_s);
    // A void pointer has no sensible sample text and becomes NULL, while the char pointer gets the
    // cast string.
    QCOMPARE(board.at(2).toObject().value("snippet").toString(), u"text((const char *)\"hello\", NULL);"_s);
    // The comma after "int a" opens a second, empty parameter. It is numbered by its position,
    // arg2, and still gets the value 1 in the snippet.
    QCOMPARE(board.at(3).toObject().value("displayCode").toString(), u"trail(a, arg2)"_s);
    QCOMPARE(board.at(3).toObject().value("snippet").toString(), u"trail(1, 1);"_s);
}

void CommandCatalogTest::boardNamesArePlain()
{
    // The board name is a folder name in the path to the command file. A name with path steps in
    // it must give no commands, even though the folder it mentions has a command file of its own.
    QVERIFY(studio::loadT2cBoardCommands(u"../../resources/quelta"_s, stage()).isEmpty());
    // Shows that the staged files can be read, so the empty result above is not caused by a
    // missing stage.
    QVERIFY(!studio::loadT2cBoardCommands(u"T2"_s, stage()).isEmpty());
}

void CommandCatalogTest::ev3Python()
{
    const QJsonArray functions{QJsonObject{{"name", "SetMotorTarget"}, {"catalog", "SetMotorTarget"}},
                               QJsonObject{{"name", "SelectFont"}, {"catalog", "SelectFont"}},
                               QJsonObject{{"name", "SendMessage"}, {"catalog", "SendMessage"}},
                               QJsonObject{{"name", "Twice"}, {"catalog", "Twice"}},
                               QJsonObject{{"name", "SharedValue"}, {"catalog", "SharedValue"}},
                               QJsonObject{{"name", "StartTask"}, {"catalog", "StartTask"}}};
    // Stands in for the help lookup. The fields are filled by position: group, subgroup, title,
    // signature, example, description. An empty optional means there is no help for the name.
    const auto help = [](const QString &name) -> std::optional<studio::Ev3HelpText> {
        if (name == u"SetMotorTarget")
            return studio::Ev3HelpText{u"Моторы"_s,
                                       {},
                                       u"Мотор на угол"_s,
                                       u"SetMotorTarget(port, degrees, wait = false)"_s,
                                       u"SetMotorTarget(A, 90);"_s,
                                       u"Поворачивает."_s};
        if (name == u"SelectFont")
            return studio::Ev3HelpText{
                u"Экран"_s, u"Текст"_s, u"Шрифт"_s, u"SelectFont(font)"_s, u"SelectFont(ScreenFont::Large);"_s, {}};
        // Only names with a suffix are answered. The plain name SendMessage gets no help, so its
        // entries must come from the separate lookups for number, text and bool.
        if (name.startsWith(u"SendMessage."_s))
            return studio::Ev3HelpText{u"Связь"_s, {}, name, u"SendMessage(name, value)"_s, u"SendMessage(\"a\", 1);"_s,
                                       {}};
        // The signature has no parentheses and the example holds two statements, which forces the
        // snippet to be built from the name.
        if (name == u"Twice")
            return studio::Ev3HelpText{u"Прочее"_s, {}, u"Дважды"_s, u"Twice"_s, u"f(); g();"_s, {}};
        // A C++ template call with no example: neither the signature nor the example can serve as
        // a Python snippet.
        if (name == u"SharedValue")
            return studio::Ev3HelpText{u"Задачи"_s, {}, u"Общее значение"_s, u"SharedValue<T>(value)"_s, {}, {}};
        return std::nullopt; // StartTask: an advanced command
    };
    // The last argument decides which commands are basic; here that is SelectFont alone.
    const QJsonArray catalog =
        studio::ev3PythonCommandCatalog(functions, help, [](const QString &n) { return n == u"SelectFont"; });
    // Six functions give seven entries: SendMessage turns into three, and StartTask is left out
    // because it has no help.
    QCOMPARE(ids(catalog),
             (QStringList{u"ev3-python:SetMotorTarget"_s, u"ev3-python:SelectFont"_s,
                          u"ev3-python:SendMessage.number"_s, u"ev3-python:SendMessage.text"_s,
                          u"ev3-python:SendMessage.bool"_s, u"ev3-python:Twice"_s, u"ev3-python:SharedValue"_s}));
    const QJsonObject target = catalog.at(0).toObject();
    // The text gains the module prefix, and the C++ word false becomes the Python False.
    QCOMPARE(target.value("signature").toString(), u"ev3.SetMotorTarget(port, degrees, wait = False)"_s);
    // The semicolon of the C++ example is removed. The example below adds the import line that the
    // prefix relies on.
    QCOMPARE(target.value("snippet").toString(), u"ev3.SetMotorTarget(A, 90)"_s);
    QCOMPARE(target.value("example").toString(), u"import ev3\n\nev3.SetMotorTarget(A, 90)"_s);
    QCOMPARE(catalog.at(1).toObject().value("snippet").toString(), u"ev3.SelectFont(ScreenFont.Large)"_s);
    QCOMPARE(catalog.at(1).toObject().value("category").toString(), u"Экран / Текст"_s);
    QCOMPARE(catalog.at(1).toObject().value("basic").toBool(), true);
    // The three SendMessage entries differ in id but share this name, since the suffix is no part
    // of the Python call.
    QCOMPARE(catalog.at(2).toObject().value("name").toString(), u"ev3.SendMessage"_s);
    QCOMPARE(catalog.at(5).toObject().value("snippet").toString(), u"ev3.Twice()"_s); // two statements: the signature
    // The template parameter is gone, and the result is assigned, because a shared value is of use
    // only if the program keeps it.
    QCOMPARE(catalog.at(6).toObject().value("snippet").toString(), u"counter = ev3.SharedValue(0)"_s);
}

void CommandCatalogTest::cppToPython_data()
{
    QTest::addColumn<QString>("cpp");
    QTest::addColumn<QString>("python");
    QTest::newRow("bools") << u"SetMotorTarget(A, 50, wait = false)"_s << u"SetMotorTarget(A, 50, wait = False)"_s;
    QTest::newRow("scope") << u"SelectFont(ScreenFont::Large)"_s << u"SelectFont(ScreenFont.Large)"_s;
    // Both words contain "true", yet neither may become True. The || operator stays as well: the
    // conversion does not translate operators.
    QTest::newRow("whole words only") << u"trueish || istrue"_s << u"trueish || istrue"_s;
}

// Compares the bare conversion, which adds no ev3 prefix and no import; those appear only in the
// catalog entries.
void CommandCatalogTest::cppToPython()
{
    QFETCH(QString, cpp);
    QFETCH(QString, python);
    QCOMPARE(studio::cppToPythonText(cpp), python);
}

// No display is needed for these tests. The include below brings in the meta-object code for the
// class declared in this source file.
QTEST_GUILESS_MAIN(CommandCatalogTest)
#include "tst_CommandCatalog.moc"
