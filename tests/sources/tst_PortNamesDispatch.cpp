/*
 * Checks the functions that read port names out of a program, write them back into it and convert
 * them to and from the robot configuration JSON. Most cases build a stand-alone editor with a path
 * and text, wrap it in studio::EditorPorts and compare the returned JSON or PortEdit with an exact
 * expected value. Names travel as one object with the sections motorNames, sensorNames and pins. A
 * PortEdit carries new text, an error and a changed flag, and updateEditorPortNames is the step
 * that puts it into the editor.
 */
#include "sources/PortNamesDispatch.h"

#include <QApplication>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The members of the studio's code editor that the dispatch uses.
class ProgramEditor : public QPlainTextEdit
{
public:
    ProgramEditor(const QString &path, const QString &text)
    {
        // QPlainTextEdit has no property called path, so this creates a dynamic one that can be
        // read by name through a plain QObject pointer.
        setProperty("path", path);
        setPlainText(text);
    }
    studio::ProgramLanguage languageKind() const { return language_; }
    void setLanguage(studio::ProgramLanguage language) { language_ = language; }
    QString sourceText() const { return toPlainText(); }
    void setDeviceConfiguration(const QJsonObject &configuration) { configuration_ = configuration; }
    void setPortNames(const QStringList &names) { names_ = names; }

    // Stays Cpp unless a test calls setLanguage, so the .c, .py, .bas and .nxc editors below
    // differ from the C++ ones in path and text, not in language kind.
    studio::ProgramLanguage language_ = studio::ProgramLanguage::Cpp;
    // Records the last configuration and name list handed to the editor, so that updateEditor can
    // inspect them; nothing in this class acts on either.
    QJsonObject configuration_;
    QStringList names_;
};

} // namespace

class PortNamesDispatchTest : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void configNames();
    void namesToConfig();
    void nameList();
    void replaceIsOneUndoStep();
    void readsByLanguage();
    void writesByLanguage();
    void deviceSettingsRefreshed();
    void updateEditor();
};

// Feeds rows(): Qt Test runs that slot once per row here, matching the two by the _data suffix. A
// row sets either a controller or a board and leaves the other empty. The Arduino counts are
// digital plus analog pins: uno has D0 to D13 and A0 to A5, so 14 + 6 = 20.
void PortNamesDispatchTest::rows_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("uno") << u""_s << u"uno"_s << 20 << u"D0"_s << u"A5"_s;
    QTest::newRow("nano-old") << u""_s << u"nano-old"_s << 22 << u"D0"_s << u"A7"_s;
    QTest::newRow("mega") << u""_s << u"mega"_s << 70 << u"D0"_s << u"A15"_s;
    QTest::newRow("W1") << u"W1"_s << u""_s << 5 << u"M1"_s << u"P3"_s;
    QTest::newRow("T3") << u"T3"_s << u""_s << 16 << u"M1"_s << u"P8"_s;
    QTest::newRow("W2") << u"W2"_s << u""_s << 9 << u"M1"_s << u"P5"_s;
    QTest::newRow("NXT") << u"NXT"_s << u""_s << 7 << u"Мотор A"_s << u"S4"_s;
    QTest::newRow("SPIKE") << u"SPIKE"_s << u""_s << 6 << u"A"_s << u"F"_s;
    QTest::newRow("EV3") << u"EV3"_s << u""_s << 8 << u"Мотор A"_s << u"S4"_s;
}

void PortNamesDispatchTest::rows()
{
    QFETCH(QString, controller);
    QFETCH(QString, board);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const QList<studio::PortRow> rows = studio::portRows(controller, QJsonObject{{"controller", controller}}, board);
    QCOMPARE(rows.size(), count);
    QCOMPARE(rows.first().label, first);
    QCOMPARE(rows.last().label, last);
    // SPIKE ports take motors and sensors alike, so all six rows store their names under
    // sensorNames and none under motorNames.
    if (controller == u"SPIKE") {
        for (const studio::PortRow &row : rows)
            QCOMPARE(row.section, u"sensorNames"_s);
    }
    // The mega has 54 digital rows, D0 to D53, so A0 sits at index 54. Keys differ from labels for
    // digital pins: the row labelled D13 has the key 13, which is what the name objects use.
    if (board == u"mega") {
        QCOMPARE(rows.at(54).key, u"A0"_s);
        QCOMPARE(rows.at(13).key, u"13"_s);
    }
}

// Covers how names kept in different places of a robot configuration merge into one sensorNames
// object.
void PortNamesDispatchTest::configNames()
{
    const QJsonObject robot{
        {"controller", "EV3"},
        {"sensorNames", QJsonObject{{"2", "front"}}},
        {"sensors", QJsonArray{QJsonObject{{"port", 2}, {"name", "side"}}, QJsonObject{{"port", 3}, {"name", "eye"}}}}};
    // An entry in sensorNames wins over the sensors array for the same port: port 2 stays "front"
    // although the array says "side". Port 3 has no such entry, so "eye" is taken from the array.
    QCOMPARE(studio::configPortNames(robot).value("sensorNames").toObject(),
             (QJsonObject{{"2", "front"}, {"3", "eye"}}));
    const QJsonObject spikeRobot{{"controller", "SPIKE"},
                                 {"motorNames", QJsonObject{{"A", "left"}, {"B", "right"}}},
                                 {"sensorNames", QJsonObject{{"2", "eye"}}}};
    // For SPIKE, motor letters turn into numeric sensor keys. A becomes "1" and brings "left"; B
    // becomes "2", which already holds "eye", so "right" is dropped.
    QCOMPARE(studio::configPortNames(spikeRobot).value("sensorNames").toObject(),
             (QJsonObject{{"1", "left"}, {"2", "eye"}}));
}

void PortNamesDispatchTest::namesToConfig()
{
    // The robot's old sensors array, here holding a bare 1, is replaced by one built from
    // sensorNames rather than merged with it.
    const QJsonObject view = studio::portNamesToConfig(
        QJsonObject{{"controller", "EV3"}, {"sensors", QJsonArray{1}}},
        QJsonObject{{"sensorNames", QJsonObject{{"1", "eye"}, {"x", "odd"}}}, {"pins", QJsonObject{{"13", "led"}}}});
    // A key that is not a number ends up as port 0 and keeps its name. The array order follows
    // QJsonObject, which iterates its keys sorted, so "1" comes before "x".
    QCOMPARE(view.value("sensors").toArray(),
             (QJsonArray{QJsonObject{{"port", 1}, {"name", "eye"}}, QJsonObject{{"port", 0}, {"name", "odd"}}}));
    // toObject() gives an empty object for a missing key as well as for an empty one, so this
    // check accepts both.
    QCOMPARE(view.value("motorNames").toObject(), QJsonObject());
    QVERIFY(!view.contains("pins"));
}

void PortNamesDispatchTest::nameList()
{
    // A value may hold several names separated by commas. "left, right," gives two names, since
    // the piece after the last comma is empty; " led " is trimmed and the number 3 is skipped.
    // Duplicates survive, so "left" appears twice.
    QCOMPARE(studio::portNameList(QJsonObject{{"motorNames", QJsonObject{{"A", "left, right,"}}},
                                              {"pins", QJsonObject{{"13", " led "}}},
                                              {"sensorNames", QJsonObject{{"1", "left"}, {"2", 3}}}}),
             (QStringList{u"left"_s, u"right"_s, u"led"_s, u"left"_s}));
}

// Checks that replacing text touches just the part that differs and can be undone in a single
// step.
void PortNamesDispatchTest::replaceIsOneUndoStep()
{
    QPlainTextEdit editor;
    editor.setPlainText(u"abcabc"_s);
    // The new cursor starts at position 0, so the document becomes "xabcabc". setPlainText resets
    // the undo history, which makes this insertion the one earlier step that undo must leave in
    // place.
    QTextCursor(editor.document()).insertText(u"x"_s); // something before to undo back to
    const QString before = editor.toPlainText();
    QSignalSpy changes(editor.document(), &QTextDocument::contentsChange);
    // "xabcabc" and "xabc" share their first four characters, so the edit removes the last three
    // and inserts nothing. Setting the whole text again would report larger counts and lose the
    // undo history.
    studio::replaceChangedText(&editor, before, u"xabc"_s);
    QCOMPARE(editor.toPlainText(), u"xabc"_s);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().at(1).toInt(), 3); // removed
    QCOMPARE(changes.first().at(2).toInt(), 0); // added
    editor.undo();
    QCOMPARE(editor.toPlainText(), before);

    QPlainTextEdit empty;
    studio::replaceChangedText(&empty, QString(), u"a"_s);
    QCOMPARE(empty.toPlainText(), u"a"_s);
}

// Shows which source of names wins for each kind of program: the text of the program or the robot
// configuration.
void PortNamesDispatchTest::readsByLanguage()
{
    const QJsonObject ev3{{"controller", "EV3"}, {"motorNames", QJsonObject{{"A", "robotName"}}}};
    ProgramEditor plain(u"/p/main.cpp"_s, u"int main() {}"_s);
    // A C++ program without a ports block falls back to the names of the robot configuration.
    QCOMPARE(studio::sourcePortNames(studio::EditorPorts(&plain), ev3).value("motorNames").toObject(),
             (QJsonObject{{"A", "robotName"}}));
    ProgramEditor block(u"/p/main.cpp"_s,
                        u"// <PELLAMY-PORTS>\nconstexpr MotorPort claw = B;\n// </PELLAMY-PORTS>\n"_s);
    // Once the block exists its names replace the configured ones: B is "claw", and "robotName" on
    // A does not show up beside it.
    QCOMPARE(studio::sourcePortNames(studio::EditorPorts(&block), ev3).value("motorNames").toObject(),
             (QJsonObject{{"B", "claw"}}));

    // A Quelta native program keeps its reader's result, even empty.
    const QJsonObject t2{{"controller", "T2"}, {"motorNames", QJsonObject{{"A", "robotName"}}}};
    ProgramEditor c(u"/p/main.c"_s, u"void task1(void) {}"_s);
    QVERIFY(studio::sourcePortNames(studio::EditorPorts(&c), t2).isEmpty());

    ProgramEditor basic(
        u"/p/prog.bas"_s,
        u"Motor.Start(\"A\", 50)\n' Kelvaris devices: {\"controller\":\"EV3\",\"motorNames\":{\"B\":\"arm\"}}\n"_s);
    const QJsonObject names = studio::sourcePortNames(studio::EditorPorts(&basic), ev3);
    // The names come from the JSON in the devices comment, not from the configuration passed in,
    // which has no motor names at all.
    QCOMPARE(names.value("motorNames").toObject(), (QJsonObject{{"B", "arm"}}));
    // The comment has no sensorNames, yet the result does, so callers find the section present
    // even when it is empty.
    QVERIFY(names.contains("sensorNames"));

    ProgramEditor nxc(u"/p/prog.nxc"_s, u"// <Kelvaris:NXT ports>\n#define grip OUT_C\n// </Kelvaris:NXT ports>\n"_s);
    QCOMPARE(studio::sourcePortNames(studio::EditorPorts(&nxc), QJsonObject{{"controller", "NXT"}})
                 .value("motorNames")
                 .toObject(),
             (QJsonObject{{"C", "grip"}}));
}

void PortNamesDispatchTest::writesByLanguage()
{
    // The same names are written in the syntax of each language. For T2, motor A turns into the
    // number 1, as a define in C and as an assignment in Python.
    const QJsonObject names{{"motorNames", QJsonObject{{"A", "left"}}}, {"sensorNames", QJsonObject{}}};
    ProgramEditor cpp(u"/p/main.cpp"_s, u"int main() {}\n"_s);
    QVERIFY(studio::applyPortNamesToSource(studio::EditorPorts(&cpp), QJsonObject{{"controller", "EV3"}}, names)
                .text.contains(u"inline constexpr MotorPort left = A;"_s));
    ProgramEditor c(u"/p/main.c"_s, u"void task1(void) {}\n"_s);
    QVERIFY(studio::applyPortNamesToSource(studio::EditorPorts(&c), QJsonObject{{"controller", "T2"}}, names)
                .text.startsWith(u"// <Kelvaris:T2 ports>\n#define left 1  // M1\n"_s));
    ProgramEditor py(u"/p/main.py"_s, u"print(1)\n"_s);
    QVERIFY(studio::applyPortNamesToSource(studio::EditorPorts(&py), QJsonObject{{"controller", "T2"}}, names)
                .text.contains(u"left = 1  # устройство подключено на порт Motor 1"_s));
    ProgramEditor basic(u"/p/prog.bas"_s, u"x = 1\n"_s);
    const studio::PortEdit bas =
        studio::applyPortNamesToSource(studio::EditorPorts(&basic), QJsonObject{{"controller", "EV3"}},
                                       QJsonObject{{"motorNames", QJsonObject{{"A", "while"}}}});
    // "while" is a BASIC keyword, so the writer refuses it: the original text comes back, changed
    // stays false and the error names the offending word.
    QCOMPARE(bas.text, u"x = 1\n"_s);
    QVERIFY(!bas.changed);
    QCOMPARE(bas.error, u"Имя порта BASIC «while» недопустимо."_s);
}

// Covers the trailing devices comment, which stores the robot settings in the program as compact
// JSON.
void PortNamesDispatchTest::deviceSettingsRefreshed()
{
    ProgramEditor cpp(u"/p/main.cpp"_s, u"int main() {}\n"_s);
    const QJsonObject robot{{"controller", "EV3"}, {"leftPort", "B"}};
    const studio::PortEdit edit = studio::sourceWithDeviceSettings(studio::EditorPorts(&cpp), robot, {}, false);
    QVERIFY(edit.changed);
    QVERIFY(edit.text.endsWith(u"// Kelvaris devices: {\"controller\":\"EV3\",\"leftPort\":\"B\"}\n"_s));
    cpp.setPlainText(edit.text);
    // Running it again on its own output must report no change; otherwise repeated refreshes would
    // keep marking the program as edited.
    QVERIFY(!studio::sourceWithDeviceSettings(studio::EditorPorts(&cpp), robot, {}, false).changed);
    // A writer's error comes back untouched, without the comment.
    const studio::PortEdit refused = studio::sourceWithDeviceSettings(
        studio::EditorPorts(&cpp), robot, QJsonObject{{"motorNames", QJsonObject{{"A", "int"}}}}, true);
    // "int" is a C++ keyword and cannot name a port. The error is passed on and the text equals
    // the input.
    QVERIFY(!refused.error.isEmpty());
    QCOMPARE(refused.text, edit.text);
}

void PortNamesDispatchTest::updateEditor()
{
    ProgramEditor basic(u"/p/prog.bas"_s, u"x = 1\n"_s);
    basic.setLanguage(studio::ProgramLanguage::Basic);
    studio::EditorPorts ports(&basic);
    const QJsonObject names{{"motorNames", QJsonObject{{"A", "arm, grip"}}},
                            {"sensorNames", QJsonObject{{"1", "eye"}}}};
    // PortEdit is filled in the order text, error, changed. With no error, the text, the
    // configuration and the name list all reach the editor.
    studio::updateEditorPortNames(ports, studio::PortEdit{u"x = 2\n"_s, {}, true}, names,
                                  QJsonObject{{"controller", "EV3"}});
    QCOMPARE(basic.toPlainText(), u"x = 2\n"_s);
    // The configuration keeps the raw string "arm, grip", while the name list below gets it split
    // into separate names.
    QCOMPARE(basic.configuration_.value("motorNames").toObject(), (QJsonObject{{"A", "arm, grip"}}));
    QCOMPARE(basic.names_, (QStringList{u"arm"_s, u"grip"_s, u"eye"_s}));

    ProgramEditor cpp(u"/p/main.cpp"_s, u"a\n"_s);
    studio::EditorPorts cppPorts(&cpp);
    // An error outweighs the changed flag: neither the text nor the names may reach the editor.
    studio::updateEditorPortNames(cppPorts, studio::PortEdit{u"b\n"_s, u"bad"_s, true}, names, {});
    QCOMPARE(cpp.toPlainText(), u"a\n"_s);
    QVERIFY(cpp.names_.isEmpty());
}

// Q_OBJECT is used in a .cpp file, so the generated .moc has to be included after the class for
// its meta-object code to be compiled.
QTEST_MAIN(PortNamesDispatchTest)
#include "tst_PortNamesDispatch.moc"
