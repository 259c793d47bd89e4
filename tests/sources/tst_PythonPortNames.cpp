/*
 * Tests the studio functions that check port names, mask Python source, handle imports, and write
 * or read the marked block of port assignments. Most tests come as a _data slot that fills a table
 * and a slot that fetches one row, calls one studio function and compares the exact result,
 * Russian messages included. Robot settings are passed as JSON built by spike() and t2(), and the
 * tests share no changing state, so their order does not matter. Two tests use a python3 process
 * as the reference for what Python itself sees, so they need python3 on the path, and one of them
 * also needs the library modules in /usr/lib/python3.11.
 */
#include "sources/PythonImports.h"
#include "sources/PythonPortBlock.h"
#include "sources/PythonSource.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The whole message is compared, so a change of wording in the library must be repeated here. An
// empty name leaves nothing between the quotes.
const QString kInvalid =
    u"Недопустимое имя порта Python: «%1». Используй имя переменной, не занятое языком или библиотекой."_s;
// The name put in is the clashing one as the user typed it, not its normalised form.
const QString kDuplicate = u"Имя «%1» используется для нескольких портов."_s;

// Motor ports are keyed by letters and sensor ports by digits, both as strings. The name maps are
// always inserted, even when empty.
QJsonObject spike(const QJsonObject &motors, const QJsonObject &sensors = {}, bool pybricks = false)
{
    QJsonObject robot{{"controller", "SPIKE"}, {"motorNames", motors}, {"sensorNames", sensors}};
    // The firmware key is left out for LEGO firmware, so those rows also cover a robot without
    // this setting.
    if (pybricks)
        robot.insert("spikeFirmware", "pybricks");
    return robot;
}

// Same key scheme as spike(): letters for motors, digits for sensors.
QJsonObject t2(const QJsonObject &motors, const QJsonObject &sensors = {})
{
    return QJsonObject{{"controller", "T2"}, {"platform", "quelta"}, {"motorNames", motors}, {"sensorNames", sensors}};
}

// Gives the line without its line end, so callers can add LF or CRLF. The value and the port are
// separate because SPIKE writes port.A where the comment says 1, while T2 writes the plain number
// in both places.
QString motorLine(const QString &name, const QString &value, int port)
{
    // The two-argument arg() fills %1 and %2 in one pass, and the second call fills %3, the lowest
    // marker left.
    return u"%1 = %2  # устройство подключено на порт Motor %3"_s.arg(name, value).arg(port);
}

} // namespace

class PythonPortNamesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row, so the two names must stay in step.
    void checkNames_data();
    void checkNames();
    void checkNamesGivesEntries();
    void scan_data();
    void scan();
    void scanEqualsTokenize();
    void importSection();
    void importedNames_data();
    void importedNames();
    void declarations_data();
    void declarations();
    void deviceImports();
    void snippetImports();
    void writeSpikeBlock();
    void writeT2Block();
    void writeErrors_data();
    void writeErrors();
    void keepsUserLinesAndReplacesUnmarkedRun();
    void readBlock_data();
    void readBlock();
    void writtenProgramsParse();
};

void PythonPortNamesTest::checkNames_data()
{
    // Column names and types must match the QFETCH calls in checkNames(). An empty error means the
    // names are accepted.
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QString>("error");
    QTest::newRow("two names") << t2({{"A", "left, right"}}) << QString();
    // Splitting "left," at the comma gives "left" and an empty name, and the empty one is
    // rejected.
    QTest::newRow("trailing comma") << t2({{"A", "left,"}}) << kInvalid.arg(QString());
    QTest::newRow("duplicate") << t2({}, {{"1", "eye"}, {"2", "eye"}}) << kDuplicate.arg(u"eye"_s);
    // Python normalises identifiers with NFKC, so full-width letters and plain "eye" would bind
    // the same variable.
    QTest::newRow("NFKC full-width duplicate")
        << t2({}, {{"1", "eye"}, {"2", u"ｅｙｅ"_s}}) << kDuplicate.arg(u"ｅｙｅ"_s);
    // NFKC turns the ligature U+FB01 into "fi", so this sensor clashes with the motor called
    // "fine".
    QTest::newRow("NFKC ligature duplicate")
        << t2({{"A", "fine"}}, {{"2", u"\uFB01ne"_s}}) << kDuplicate.arg(u"\uFB01ne"_s);
    // Python allows letters beyond ASCII in identifiers, so Cyrillic is accepted as long as a
    // digit does not come first.
    QTest::newRow("cyrillic") << t2({{"A", u"мотор_1"_s}}) << QString();
    QTest::newRow("leading digit") << t2({{"A", u"1мотор"_s}}) << kInvalid.arg(u"1мотор"_s);
    QTest::newRow("hyphen") << t2({{"A", "my-motor"}}) << kInvalid.arg(u"my-motor"_s);
    // Reserved names depend on the robot: "sound" is refused on SPIKE and accepted on T2.
    QTest::newRow("sound on SPIKE") << spike({{"A", "sound"}}) << kInvalid.arg(u"sound"_s);
    QTest::newRow("sound on T2") << t2({{"A", "sound"}}) << QString();
    // "Port" is taken on Pybricks because the written block refers to Port.A there. LEGO firmware
    // uses lower-case port, which leaves "Port" free.
    QTest::newRow("Port on pybricks") << spike({{"A", "Port"}}, {}, true) << kInvalid.arg(u"Port"_s);
    QTest::newRow("Port on LEGO SPIKE") << spike({{"A", "Port"}}) << QString();
    QTest::newRow("time everywhere") << t2({{"A", "time"}}) << kInvalid.arg(u"time"_s);
    QTest::newRow("dxu everywhere") << spike({{"B", "dxu"}}) << kInvalid.arg(u"dxu"_s);
    // The controller message comes back although "1bad" is also an invalid name, so the controller
    // check takes precedence.
    QTest::newRow("L-DXU") << QJsonObject{{"controller", "L1"}, {"motorNames", QJsonObject{{"A", "1bad"}}}}
                           << u"Контроллер L-DXU больше не поддерживается в Kelvaris."_s;
    // The same bad name passes on EV3, where no name check applies.
    QTest::newRow("EV3 checks nothing") << QJsonObject{{"controller", "EV3"},
                                                       {"motorNames", QJsonObject{{"A", "1bad"}}}}
                                        << QString();
    // Motors and sensors on SPIKE are checked against each other, because both become variables of
    // one program.
    QTest::newRow("SPIKE motor and sensor share names") << spike({{"A", "x"}}, {{"1", "x"}}) << kDuplicate.arg(u"x"_s);
}

void PythonPortNamesTest::checkNames()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QString, error);
    QCOMPARE(studio::portNamesError(robot), error);
}

// Sensors are given here as an array of objects with port and name, the other form that
// checkPortNames() reads besides the sensorNames map.
void PythonPortNamesTest::checkNamesGivesEntries()
{
    // The error argument is filled beforehand to show that a successful check does not clear it. A
    // caller that reuses the variable must reset it first.
    QString error = u"kept"_s;
    const QList<studio::NamedPort> ports =
        studio::checkPortNames(QJsonObject{{"controller", "T2"},
                                           {"motorNames", QJsonObject{{"A", "left, right"}}},
                                           {"sensors", QJsonArray{QJsonObject{{"port", 3}, {"name", "eye"}}}}},
                               error);
    QCOMPARE(error, u"kept"_s);
    // "left, right" on port A gives two entries and the sensor a third, with motors listed before
    // sensors.
    QCOMPARE(ports.size(), 3);
    QCOMPARE(ports.at(1).name, u"right"_s);
    QCOMPARE(ports.at(1).kind, u"Motor"_s);
    // The letter A becomes port 1, and both names from that field share it.
    QCOMPARE(ports.at(1).port, 1);
    QCOMPARE(ports.at(2).name, u"eye"_s);
    QCOMPARE(ports.at(2).kind, u"Sensor"_s);
    QCOMPARE(ports.at(2).port, 3);
}

void PythonPortNamesTest::scan_data()
{
    // Masking replaces comments and strings with spaces and keeps line ends, so an offset in the
    // masked text is valid in the source too.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<int>("markers");
    // The # inside the literal must not start a comment. After "x =" come 12 blanks: one original
    // space, 7 for the literal, one space and 3 for the comment.
    QTest::newRow("bytes prefix") << u"x = rb'a#b' # c\ny"_s << u"x =            \ny"_s << 0;
    // A single-quoted string left open stops at the line end, so the code on the next line stays
    // visible.
    QTest::newRow("unterminated ends at LF") << u"s = 'ab\nc = 1"_s << u"s =    \nc = 1"_s << 0;
    // The LF inside the string survives, which keeps line numbers right, and the quotes in 'b' do
    // not end the string.
    QTest::newRow("triple quoted") << u"d = \"\"\"a\n'b'\"\"\" + f"_s << u"d =     \n       + f"_s << 0;
    // The byte order mark becomes a space instead of being removed, so the length stays the same.
    QTest::newRow("BOM blanked") << u"\uFEFFx"_s << u" x"_s << 0;
    // Separator text counts only when it stands on a line of its own. After code it is an ordinary
    // comment: blanked, with no marker recorded.
    QTest::newRow("marker after code") << u"x = 1 "_s + studio::pythonPortBlockBegin << u"x = 1 "_s + QString(52, u' ')
                                       << 0;
    QTest::newRow("markers") << studio::pythonPortBlockBegin + u"\r\n"_s + studio::pythonPortBlockEnd
                             << QString(52, u' ') + u"\r\n"_s + QString(52, u' ') << 2;
}

void PythonPortNamesTest::scan()
{
    QFETCH(QString, source);
    QFETCH(QString, masked);
    QFETCH(int, markers);
    const studio::PythonScan scan = studio::scanPythonSource(source);
    QCOMPARE(scan.masked, masked);
    QCOMPARE(scan.markers.size(), markers);
    // Only the row with two separators has positions to check.
    if (markers == 2) {
        QCOMPARE(scan.markers.at(0).end, 52); // before the CR
        QVERIFY(scan.markers.at(0).opening);
        // The first separator takes 52 characters and CR LF two more, so the second line starts at
        // 54.
        QCOMPARE(scan.markers.at(1).lineStart, 54);
    }
}

// The script prints a JSON map from each path to its [start, end) spans. Blanking those spans in a
// copy of the file must give the same text as scanPythonSource().
void PythonPortNamesTest::scanEqualsTokenize()
{
    // The masked spans equal tokenize's COMMENT and STRING tokens over the
    // standard library's own modules.
    const QString oracle = uR"(
import sys, tokenize, io, json
out = {}
for path in sys.argv[1:]:
    src = open(path, encoding='utf-8').read()
    lines = src.splitlines(keepends=True)
    starts = [0]
    for l in lines: starts.append(starts[-1] + len(l))
    spans = []
    try:
        for t in tokenize.generate_tokens(io.StringIO(src).readline):
            if t.type in (tokenize.COMMENT, tokenize.STRING):
                a = starts[t.start[0]-1] + t.start[1]; b = starts[t.end[0]-1] + t.end[1]
                spans.append([a, b])
    except Exception:
        continue
    out[path] = spans
print(json.dumps(out))
)"_s;
    QStringList files;
    const QDir lib(u"/usr/lib/python3.11"_s);
    for (const QString &name : lib.entryList({u"*.py"_s}, QDir::Files, QDir::Name))
        files.append(lib.filePath(name));
    // A missing directory gives an empty list, and the comparison loop would then pass without
    // checking anything.
    QVERIFY(files.size() > 100);
    QProcess python;
    python.start(u"python3"_s, QStringList{u"-c"_s, oracle} + files);
    QVERIFY(python.waitForFinished(120000));
    const QJsonObject expected = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // Output that is not valid JSON gives an empty object and fails here. The script leaves out
    // files that it cannot tokenize, so this map may be smaller than the file list.
    QVERIFY(expected.size() > 100);
    int compared = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QFile file(it.key());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        // Python counts code points; these files are compared only when they are all in the BMP.
        bool bmp = true;
        for (const QChar c : source)
            bmp = bmp && !c.isSurrogate();
        // Python's text mode turns CRLF into LF, and splitlines() also breaks at a form feed where
        // the tokenizer's lines do not. In both cases the script's offsets would not fit this
        // source.
        if (!bmp || source.contains(u'\r') || source.contains(QChar(0x0C)))
            continue;
        QString mask = source;
        for (const QJsonValue &span : it.value().toArray())
            studio::blankSourceRange(mask, span.toArray().at(0).toInt(), span.toArray().at(1).toInt());
        const QString ours = studio::scanPythonSource(source).masked;
        if (ours != mask) {
            // Finds the first differing character, so that the failure can show the source around
            // it.
            int at = 0;
            while (ours.at(at) == mask.at(at))
                ++at;
            // Shows up to 60 characters starting 30 before the difference. A difference at 10
            // would give -20, so the start is held at 0.
            QFAIL(qPrintable(u"%1 differs at %2: %3"_s.arg(it.key()).arg(at).arg(source.mid(qMax(0, at - 30), 60))));
        }
        ++compared;
    }
    // The loop skips some files, so this makes sure that enough of them were really compared.
    QVERIFY(compared > 100);
}

void PythonPortNamesTest::importSection()
{
    // The import line takes offsets 8 to 20 with its LF, so importsEnd is 21. The blank line at 21
    // is skipped and codeStart is 22.
    const QString source = u"# note\n\nimport motor\n\nmotor.run(1)\n"_s;
    const studio::PythonImportSection s = studio::pythonImportSection(source, studio::scanPythonSource(source).masked);
    QCOMPARE(s.importsEnd, int(source.indexOf(u"\n\nmotor"_s)) + 1);
    QCOMPARE(s.codeStart, int(source.indexOf(u"motor.run"_s)));

    // An import may run over several lines, through parentheses or a backslash. With no blank line
    // before print, both positions meet there.
    const QString spread = u"from m import (a,\n   b)\nimport x, \\\n  y\nprint(a)\n"_s;
    const QString masked = studio::scanPythonSource(spread).masked;
    const studio::PythonImportSection t = studio::pythonImportSection(spread, masked);
    QCOMPARE(t.importsEnd, int(spread.indexOf(u"print"_s)));
    QCOMPARE(t.codeStart, t.importsEnd);
    QCOMPARE(studio::pythonImportedNames(masked), (QSet<QString>{u"a"_s, u"b"_s, u"x"_s, u"y"_s}));

    // Without imports both positions are 0, the place where new text would go. The source serves
    // as its own mask because it has no string or comment.
    const QString none = u"x = 1\n"_s;
    const studio::PythonImportSection u = studio::pythonImportSection(none, none);
    QCOMPARE(u.codeStart, 0);
    QCOMPARE(u.importsEnd, 0);
}

void PythonPortNamesTest::importedNames_data()
{
    // The expected names are those the import binds at module level, not the modules it loads.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("names");
    // Python binds just the first part of a dotted import, while "as" binds the alias instead, as
    // the next row shows.
    QTest::newRow("dotted") << u"import a.b.c\n"_s << QStringList{u"a"_s};
    QTest::newRow("dotted as") << u"import a.b as c\n"_s << QStringList{u"c"_s};
    QTest::newRow("from list") << u"from m import (x, y as z)\n"_s << QStringList{u"x"_s, u"z"_s};
    // A star import cannot be resolved from the text, so the star itself is returned and the
    // caller has to handle it.
    QTest::newRow("star") << u"from m import *\n"_s << QStringList{u"*"_s};
    // Imports inside a function bind local names, so they do not count.
    QTest::newRow("indented") << u"def f():\n    import a\n    from m import x\n"_s << QStringList{};
}

void PythonPortNamesTest::importedNames()
{
    QFETCH(QString, source);
    QFETCH(QStringList, names);
    // Compared as sets, because neither order nor repetition carries meaning here.
    QCOMPARE(studio::pythonImportedNames(studio::scanPythonSource(source).masked),
             QSet<QString>(names.begin(), names.end()));
}

void PythonPortNamesTest::declarations_data()
{
    QTest::addColumn<QString>("text");
    // Lines count from 1, and 0 stands for no declaration found.
    QTest::addColumn<int>("line");
    QTest::newRow("assign") << u"left = 1"_s << 1;
    QTest::newRow("annotated") << u"left: int = 1"_s << 1;
    QTest::newRow("walrus") << u"left := 1"_s << 1;
    QTest::newRow("augmented") << u"left += 1"_s << 1;
    QTest::newRow("for") << u"for left in x: pass"_s << 1;
    QTest::newRow("def") << u"def left(): pass"_s << 1;
    QTest::newRow("class") << u"class left: pass"_s << 1;
    QTest::newRow("import as") << u"import x as left"_s << 1;
    QTest::newRow("third line") << u"\n\nleft = 1"_s << 3;
    // The first = of a comparison must not be taken for an assignment.
    QTest::newRow("comparison") << u"left == 1"_s << 0;
    QTest::newRow("use") << u"print(left)"_s << 0;
    // The name has to match as a whole word, not as the start of a longer one.
    QTest::newRow("longer name") << u"leftover = 1"_s << 0;
}

void PythonPortNamesTest::declarations()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    // The declaration is reported as a ready message with its line, and an empty string means that
    // the name is free.
    const QString message = studio::findPythonDeclaration(text, {u"left"_s});
    if (line == 0)
        QVERIFY(message.isEmpty());
    else
        QCOMPARE(
            message,
            u"Имя left уже объявлено вручную вне блока портов (строка %1). Измени имя или объявление."_s.arg(line));
}

void PythonPortNamesTest::deviceImports()
{
    // Both modules used by the code are missing, so both are added at the top with one blank line
    // before the code.
    QCOMPARE(studio::addDeviceImports(u"motor.run(port.A, 50)\n"_s, spike({}), false),
             u"import motor\nfrom hub import port\n\nmotor.run(port.A, 50)\n"_s);
    // An import that is already there must not be added again, and the text comes back unchanged.
    QCOMPARE(studio::addDeviceImports(u"import motor\nmotor.run(1)\n"_s, QJsonObject{{"controller", "T2"}}, false),
             u"import motor\nmotor.run(1)\n"_s);
    QCOMPARE(studio::addDeviceImports(u"x = Port.A\n"_s, spike({}, {}, true), false),
             u"from pybricks.parameters import Port\n\nx = Port.A\n"_s);
}

// ensureSpikeImports() fits a snippet to what the program already binds and returns just the
// import lines that are still needed.
void PythonPortNamesTest::snippetImports()
{
    const QJsonObject robot = spike({});
    // "from motor import run" binds run but not motor, so the prefix is dropped from the snippet.
    const studio::SnippetImports direct = studio::ensureSpikeImports(u"from motor import run\nfrom hub import port\n"_s,
                                                                     robot, u"motor.run(port.A, 50)"_s, {});
    QCOMPARE(direct.snippet, u"run(port.A, 50)"_s);
    QVERIFY(direct.importText.isEmpty());
    // An alias is followed in the same way: motor.run becomes m.run, and no second import is
    // added.
    const studio::SnippetImports alias = studio::ensureSpikeImports(u"import motor as m\nfrom hub import port\n"_s,
                                                                    robot, u"motor.run(port.A, 50)"_s, {});
    QCOMPARE(alias.snippet, u"m.run(port.A, 50)"_s);
    // With nothing imported, the snippet stays valid through new import lines placed at offset 0.
    const studio::SnippetImports missing =
        studio::ensureSpikeImports(u"x = 1\n"_s, robot, u"motor.run(port.A, 50)"_s, {});
    QCOMPARE(missing.position, 0);
    QCOMPARE(missing.importText, u"import motor\nfrom hub import port\n\n"_s);

    const QJsonObject pybricks = spike({}, {}, true);
    const QStringList imports{u"from pybricks.pupdevices import Motor"_s};
    QVERIFY(
        studio::ensureSpikeImports(u"from pybricks.pupdevices import Motor\n"_s, pybricks, u"Motor(Port.A)"_s, imports)
            .importText.isEmpty());
    // A Motor that the program assigned itself also counts as bound, so no import is added that
    // would compete with it.
    QVERIFY(studio::ensureSpikeImports(u"Motor = 1\n"_s, pybricks, u"Motor(Port.A)"_s, imports).importText.isEmpty());
    // The list holds the same line twice, and it is written once.
    QCOMPARE(studio::ensureSpikeImports(u"x = 1\n"_s, pybricks, u"Motor(Port.A)"_s, imports + imports).importText,
             imports.first() + u"\n\n"_s);
}

void PythonPortNamesTest::writeSpikeBlock()
{
    const studio::PortEdit lego =
        studio::writePythonPortBlock(u"print(1)\n"_s, spike({{"A", "left"}}, {{"3", "eye"}}), true);
    QVERIFY2(lego.error.isEmpty(), qPrintable(lego.error));
    // On SPIKE sensors use port letters as well, so sensor port 3 becomes port.C. The import goes
    // above the block because the assignments use port as soon as they run.
    QCOMPARE(lego.text, u"from hub import port\n\n"_s + studio::pythonPortBlockBegin + u"\n"_s
                            + studio::pythonProgramPortsTag
                            + u"\nleft = port.A  # устройство подключено на порт Motor 1\n"
                              u"eye = port.C  # устройство подключено на порт Sensor 3\n"_s
                            + studio::pythonPortBlockEnd + u"\n\nprint(1)\n"_s);
    const studio::PortEdit pyb =
        studio::writePythonPortBlock(u"print(1)\n"_s, spike({{"A", "left"}}, {{"3", "eye"}}, true), true);
    QVERIFY(pyb.text.startsWith(u"from pybricks.parameters import Port\n"_s));
    QVERIFY(pyb.text.contains(u"left = Port.A  #"_s));
    // The tagged block survives a change of the robot's names.
    const studio::PortEdit again = studio::writePythonPortBlock(lego.text, spike({{"B", "other"}}), false);
    QCOMPARE(again.text, lego.text);
    QVERIFY(!again.changed);
}

void PythonPortNamesTest::writeT2Block()
{
    const QJsonObject robot = t2({{"A", "left"}});
    const studio::PortEdit edit = studio::writePythonPortBlock(u"import motor\nmotor.run(left)\n"_s, robot, false);
    // T2 takes plain numbers and needs no hub import. The block goes between the imports and the
    // first use of left, and without the true argument it carries no tag.
    QCOMPARE(edit.text, u"import motor\n"_s + studio::pythonPortBlockBegin + u"\n"_s + motorLine(u"left"_s, u"1"_s, 1)
                            + u"\n"_s + studio::pythonPortBlockEnd + u"\n\nmotor.run(left)\n"_s);
    // A T2 program that already names ports keeps its block.
    const studio::PortEdit kept = studio::writePythonPortBlock(edit.text, t2({{"B", "right"}}), false);
    QCOMPARE(kept.text, edit.text);
}

void PythonPortNamesTest::writeErrors_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QString>("error");
    // One opening and two closing separators leave no clear block to replace, so writing stops.
    const QString three = studio::pythonPortBlockBegin + u"\n"_s + studio::pythonPortBlockEnd + u"\n"_s
                          + studio::pythonPortBlockEnd + u"\nmotor.run(1)\n"_s;
    QTest::newRow("three separators")
        << three << t2({{"A", "left"}})
        << u"В файле повреждён или повторён блок настроек портов Python. Восстанови пару разделителей."_s;
    QTest::newRow("hand assignment")
        << u"import motor\n\nx = 2\nleft = 5\n"_s << t2({{"A", "left"}})
        << u"Имя left уже объявлено вручную вне блока портов (строка 4). Измени имя или объявление."_s;
    // An import binds the name just as an assignment does, but it has its own message.
    QTest::newRow("imported") << u"import os as left\nprint(1)\n"_s << t2({{"A", "left"}})
                              << u"Имя «left» уже импортировано вне блока портов."_s;
    // Every SPIKE line reads port.A or the like, so a variable called port would hide the hub
    // module.
    QTest::newRow("port word by hand")
        << u"port = 3\n"_s << spike({{"A", "left"}})
        << u"Имя port уже объявлено вручную. Освободи это имя для настройки портов SPIKE."_s;
    QTest::newRow("invalid name") << u"x = 1\n"_s << t2({{"A", "if"}}) << kInvalid.arg(u"if"_s);
}

void PythonPortNamesTest::writeErrors()
{
    QFETCH(QString, source);
    QFETCH(QJsonObject, robot);
    QFETCH(QString, error);
    const studio::PortEdit edit = studio::writePythonPortBlock(source, robot, true);
    QCOMPARE(edit.error, error);
    // On failure the text is the untouched source, so using the result cannot lose the user's
    // program.
    QCOMPARE(edit.text, source);
    QVERIFY(!edit.changed);
}

void PythonPortNamesTest::keepsUserLinesAndReplacesUnmarkedRun()
{
    // The block holds one generated line and one written by the user, with CRLF throughout.
    const QString withUser = studio::pythonPortBlockBegin + u"\r\n"_s + motorLine(u"old"_s, u"1"_s, 1)
                             + u"\r\nprint('hi')\r\n"_s + studio::pythonPortBlockEnd + u"\r\nimport motor\r\n"_s;
    const studio::PortEdit edit = studio::writePythonPortBlock(withUser, t2({{"B", "right"}}), true);
    QVERIFY2(edit.error.isEmpty(), qPrintable(edit.error));
    // The old assignment gives way to right on port 2, while the print call stays inside the
    // block. The line ends stay CRLF, and the import below is not moved.
    QCOMPARE(edit.text, studio::pythonPortBlockBegin + u"\r\n"_s + studio::pythonProgramPortsTag + u"\r\n"_s
                            + motorLine(u"right"_s, u"2"_s, 2) + u"\r\nprint('hi')\r\n"_s + studio::pythonPortBlockEnd
                            + u"\r\nimport motor\r\n"_s);

    // Number assignments directly after the imports count as an old block without separators. The
    // new block replaces the whole run, so m2, which the robot does not name, disappears.
    const QString unmarked = u"import motor\nm1 = 1\nm2 = 2\n\nmotor.run(m1)\n"_s;
    const studio::PortEdit replaced = studio::writePythonPortBlock(unmarked, t2({{"A", "m1"}}), false);
    QCOMPARE(replaced.text, u"import motor\n"_s + studio::pythonPortBlockBegin + u"\n"_s + motorLine(u"m1"_s, u"1"_s, 1)
                                + u"\n"_s + studio::pythonPortBlockEnd + u"\n\nmotor.run(m1)\n"_s);
}

void PythonPortNamesTest::readBlock_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QJsonObject>("names");
    const QString b = studio::pythonPortBlockBegin + u"\n"_s;
    const QString e = studio::pythonPortBlockEnd + u"\n"_s;
    // The line has no device comment, so the kind comes from its use: left is passed to motor.run,
    // which makes B a motor.
    QTest::newRow("port.B passed to a motor")
        << b + u"left = port.B\n"_s + e + u"motor.run(left, 1)\n"_s << spike({})
        << QJsonObject{{"motorNames", QJsonObject{{"B", "left"}}}, {"sensorNames", QJsonObject{}}};
    // Without such a use the port is read as a sensor, and the letter B becomes number 2.
    QTest::newRow("port.B otherwise a sensor")
        << b + u"left = port.B\n"_s + e << spike({})
        << QJsonObject{{"motorNames", QJsonObject{}}, {"sensorNames", QJsonObject{{"2", "left"}}}};
    // A bare number may be any variable. It counts as a port when the block has the tag, as in the
    // next row.
    QTest::newRow("untagged number is no port")
        << b + u"x = 3\n"_s + e << t2({}) << QJsonObject{{"motorNames", QJsonObject{}}, {"sensorNames", QJsonObject{}}};
    QTest::newRow("tagged number is a port")
        << b + studio::pythonProgramPortsTag + u"\nx = 3\n"_s + e << t2({})
        << QJsonObject{{"motorNames", QJsonObject{}}, {"sensorNames", QJsonObject{{"3", "x"}}}};
    // Names on one port are joined with a comma in line order, the form that the name check splits
    // again.
    QTest::newRow("two names one port") << b + motorLine(u"left"_s, u"1"_s, 1) + u"\n"_s
                                               + motorLine(u"drive"_s, u"1"_s, 1) + u"\n"_s + e
                                        << t2({})
                                        << QJsonObject{{"motorNames", QJsonObject{{"A", "left, drive"}}},
                                                       {"sensorNames", QJsonObject{}}};
    QTest::newRow("SPIKE repeat listed once")
        << b + motorLine(u"left"_s, u"port.A"_s, 1) + u"\n"_s + motorLine(u"left"_s, u"port.A"_s, 1) + u"\n"_s + e
        << spike({}) << QJsonObject{{"motorNames", QJsonObject{{"A", "left"}}}, {"sensorNames", QJsonObject{}}};
    // The unmarked run ends at the first blank line, so m2 is not read.
    QTest::newRow("unmarked run after imports")
        << u"import motor\nm1 = 1\n\nm2 = 2\n"_s << t2({})
        << QJsonObject{{"motorNames", QJsonObject{{"A", "m1"}}}, {"sensorNames", QJsonObject{}}};
    // No block at all gives an empty object, unlike a block without ports, which gives two empty
    // maps.
    QTest::newRow("nothing") << u"print(1)\n"_s << t2({}) << QJsonObject{};
}

void PythonPortNamesTest::readBlock()
{
    QFETCH(QString, source);
    QFETCH(QJsonObject, robot);
    QFETCH(QJsonObject, names);
    QCOMPARE(studio::parsePythonPortBlock(source, robot), names);
}

void PythonPortNamesTest::writtenProgramsParse()
{
    // Written programs stay valid Python, and the names the block binds are
    // the names ast sees assigned in it.
    const QStringList programs{
        studio::writePythonPortBlock(u"import motor\nmotor.run(left)\n"_s, t2({{"A", "left, drive"}}, {{"2", "eye"}}),
                                     true)
            .text,
        studio::writePythonPortBlock(u"\"\"\"doc\"\"\"\nprint(1)\r\n"_s, spike({{"A", "left"}}, {{"3", u"глаз"_s}}),
                                     true)
            .text,
        studio::writePythonPortBlock(u"x = Port.A\n"_s, spike({{"C", "claw"}}, {}, true), true).text,
    };
    // Entries match the programs by index. Names are sorted by code point, so Latin comes before
    // Cyrillic, and imported names are absent because ast does not store them as assigned Name
    // nodes.
    const QStringList expected{u"drive eye left"_s, u"left глаз"_s, u"claw"_s};
    for (int i = 0; i < programs.size(); ++i) {
        QProcess python;
        python.start(
            u"python3"_s,
            {u"-c"_s,
             u"import ast,sys; t=ast.parse(sys.stdin.read()); "
             u"print(' '.join(sorted(n.id for n in ast.walk(t) if isinstance(n, ast.Name) and isinstance(n.ctx, ast.Store))))"_s});
        QVERIFY(python.waitForStarted());
        python.write(programs.at(i).toUtf8());
        // The script reads until end of input, so without closing the channel it would wait until
        // the timeout.
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(30000));
        // A syntax error makes python3 exit with a non-zero code, and its traceback becomes the
        // failure text.
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), expected.at(i));
    }
}

// Starts without a GUI, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PythonPortNamesTest)
#include "tst_PythonPortNames.moc"
