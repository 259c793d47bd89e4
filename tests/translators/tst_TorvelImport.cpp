// Torvel projects imported as blocks documents: project.json targets (bare and
// in .sb3 archives) and Torvel 4 archives with their project.xml.

#include "translators/TorvelImport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace studio;

namespace {

// True only when the file opened and every byte was accepted. The QFile closes as the function
// returns, so the path can be read straight afterwards by the importer or by another process.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A zip archive of the given entries, written by Python's zipfile.
QByteArray zipOf(const QMap<QString, QByteArray> &entries)
{
    // Holds the parts and the finished archive, and is deleted on return, which is why the archive
    // is handed back as bytes and not as a path.
    QTemporaryDir dir;
    QString script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    int n = 0;
    for (auto it = entries.begin(); it != entries.end(); ++it, ++n) {
        // Each part is stored under its position, 0, 1 and so on, so an entry name is used only
        // inside the archive and never as a path on disk. QMap iterates in key order, which makes
        // the entry order repeatable.
        const QString part = dir.filePath(QString::number(n));
        writeFile(part, it.value());
        // Path and entry name become Python string literals by way of JSON: an array holding
        // project.json serialises to ["project.json"], and cutting one character from each end
        // leaves the quoted, escaped string. Both values go into a single arg() call, so a percent
        // sequence inside the path is not substituted a second time.
        script +=
            QStringLiteral("z.write(%1, %2)\n")
                .arg(
                    QString::fromUtf8(QJsonDocument(QJsonArray{part}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                    QString::fromUtf8(QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact))
                        .mid(1)
                        .chopped(1));
    }
    // The zip directory is written on close, so without this step the archive could not be read
    // back.
    script += "z.close()\n";
    QProcess p;
    // If python3 is not found the process does not start, out.zip never appears and the function
    // returns an empty array. The caller then sees a failed import, not a crash.
    p.start(QStandardPaths::findExecutable("python3"), {"-c", script, dir.filePath("out.zip")});
    p.waitForFinished(60000);
    QFile file(dir.filePath("out.zip"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Tests that need variables or lists insert them into the returned object, since the helper sets
// only these four keys.
QJsonObject robotTarget(const QString &type, const QJsonObject &blocks = {}, const QString &name = "Robot")
{
    return QJsonObject{{"isRobot", true}, {"robotType", type}, {"name", name}, {"blocks", blocks}};
}

QByteArray project(const QJsonArray &targets)
{
    return QJsonDocument(QJsonObject{{"targets", targets}}).toJson(QJsonDocument::Compact);
}

// Outcome of one import, held by value so that it outlives the temporary file it came from.
struct Imported
{
    bool ok = false;
    QList<QJsonObject> documents;
    QStringList notes;
    QString error;
};

Imported importBytes(const QByteArray &bytes, const QString &name = "project.json", const QStringList &notes = {})
{
    QTemporaryDir dir;
    writeFile(dir.filePath(name), bytes);
    Imported r;
    // Notes are filled in before the call so that a test can tell whether the importer adds to the
    // caller's list, as on success, or leaves it untouched, as on failure.
    r.notes = notes;
    r.ok = importBlockIdeProject(dir.filePath(name), &r.documents, &r.notes, &r.error);
    return r;
}

// A missing key at either level gives an empty string, so a document without a workspace shows up
// as a failed comparison.
QString workspace(const QJsonObject &document)
{
    return document.value("workspace").toObject().value("xml").toString();
}

QByteArray tv4(const QByteArray &config, const QByteArray &xml)
{
    return zipOf({{"config.json", config}, {"project.xml", xml}});
}

// Runs the Torvel 4 path without an archive: parse with its limits, convert the tree in place,
// then serialise it. The notes pointer is dereferenced and must not be null.
QString convertedXml(const QByteArray &xml, const QString &controller, QSet<QString> *notes)
{
    BlockXmlNode root;
    // The marker text matches none of the expected fragments, so unreadable input fails the
    // calling test and is printed wherever QVERIFY2 shows the output.
    if (!readProjectXml(xml, &root))
        return "<unreadable>";
    convertTorvel4Node(root, QString(), controller, *notes);
    QString text;
    QXmlStreamWriter writer(&text);
    writeBlockXmlNode(writer, root, true);
    return text;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TorvelImportTest : public QObject
{
    Q_OBJECT

private slots:
    void names()
    {
        // Suffixes are matched without regard to case. A bare project.json is not claimed by this
        // check, although the importer reads it when called directly.
        QVERIFY(isBlockIdeProject("a.SB3"));
        QVERIFY(isBlockIdeProject("/x/b.tv4"));
        QVERIFY(!isBlockIdeProject("project.json"));
        // Case, surrounding space, separators and the trailing DXU are all dropped: " t2_dxu"
        // gives T2 and "w-2 DXU" gives W2.
        QCOMPARE(normalizeControllerName(" t2_dxu"), QStringLiteral("T2"));
        QCOMPARE(normalizeControllerName("w-2 DXU"), QStringLiteral("W2"));
        QCOMPARE(normalizeControllerName("T3"), QStringLiteral("T3"));
    }

    void targets()
    {
        QJsonArray many;
        // Only the first target is a supported robot, so 64 targets import successfully on the
        // strength of one T2. The 65th is refused because the limit counts every target, including
        // the EV3 ones that would be skipped.
        for (int k = 0; k < 64; ++k)
            many.append(robotTarget(k == 0 ? "T2" : "EV3"));
        QVERIFY(importBytes(project(many)).ok);
        many.append(robotTarget("T2"));
        const Imported refused = importBytes(project(many));
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, QStringLiteral("В файле отсутствуют корректные данные проекта Torvel."));
        QCOMPARE(importBytes("not json").error,
                 QStringLiteral("В файле отсутствуют корректные данные проекта Torvel."));
        // When no robot qualifies the import fails, and the note about the skipped EV3 is not
        // added: the caller's list still holds just what it came with.
        const Imported none = importBytes(project({robotTarget("EV3")}), "project.json", {"kept"});
        QCOMPARE(none.error, QStringLiteral("В проекте Torvel не найден робот с контроллером T2, W2 или T3."));
        QCOMPARE(none.notes, QStringList{"kept"});
    }

    void documentsAndNotes()
    {
        // A wait block with no start block above it. Its x of 1e9 lies beyond the accepted range
        // and comes out as 100000, while y of -3.5 comes out as -4.
        const QJsonObject loose{
            {"w1", QJsonObject{{"opcode", "control_wait"},
                               {"topLevel", true},
                               {"x", 1e9},
                               {"y", -3.5},
                               {"inputs", QJsonObject{{"DURATION", QJsonArray{1, QJsonArray{4, 2}}}}}}}};
        // The middle target is skipped with a note and does not fail the import, so documents[1]
        // is the T3 robot, whose 250 character name is cut to 200.
        const Imported r = importBytes(project({robotTarget("t2 dxu", loose, "First"), robotTarget("EV3"),
                                                robotTarget("T3", loose, QString(250, 'n'))}),
                                       "project.json", {"Zeta", "Alpha"});
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.documents.size(), 2);
        const QJsonObject first = r.documents[0];
        // QJsonObject returns its keys sorted, so this list is alphabetical and also proves that
        // no extra key is present.
        QCOMPARE(first.keys(),
                 (QStringList{"controller", "format", "language", "name", "platform", "version", "workspace"}));
        QCOMPARE(first.value("controller").toString(), QStringLiteral("T2"));
        QCOMPARE(first.value("format").toString(), QStringLiteral("kelvaris-blocks"));
        QCOMPARE(first.value("platform").toString(), QStringLiteral("quelta"));
        QCOMPARE(r.documents[1].value("name").toString().size(), 200);
        // The loose block is kept but marked disabled. The input [1, [4, 2]] turns into a
        // math_number shadow holding 2.
        QCOMPARE(workspace(first),
                 QStringLiteral(
                     "<xml xmlns=\"http://www.w3.org/1999/xhtml\"><variables/><block type=\"control_wait\" id=\"w1\" "
                     "disabled=\"true\" x=\"100000\" y=\"-4\"><value name=\"DURATION\"><shadow type=\"math_number\">"
                     "<field name=\"NUM\">2</field></shadow></value></block></xml>"));
        // The caller's notes are merged with the new ones and sorted, Latin letters before
        // Cyrillic. Both robots contain the loose block, yet its note appears once.
        QCOMPARE(r.notes, (QStringList{"Alpha", "Zeta", "Неподдерживаемый контроллер: EV3",
                                       "Отдельные блоки без запуска сохранены отключёнными."}));
    }

    // The import is all or nothing: the T2 robot comes first and is valid by itself, but the
    // failure of the W2 robot must leave no documents and no added notes.
    void failingSecondRobotDropsAll()
    {
        // The start block names task9. The rows of blockConversion show task1 and task3 being
        // accepted in the same place.
        const QJsonObject bad{{"s", QJsonObject{{"opcode", "tld_start"},
                                                {"topLevel", true},
                                                {"fields", QJsonObject{{"TASK", QJsonArray{"task9"}}}}}}};
        const Imported r = importBytes(project({robotTarget("T2"), robotTarget("W2", bad)}), "project.json", {"kept"});
        QVERIFY(!r.ok);
        QCOMPARE(
            r.error,
            QStringLiteral("Не удалось преобразовать блоки Torvel: повреждена структура или превышен лимит проекта."));
        QVERIFY(r.documents.isEmpty());
        QCOMPARE(r.notes, QStringList{"kept"});
    }

    void blockConversion_data()
    {
        QTest::addColumn<QJsonObject>("blocks");
        // Holds only what follows the empty variables element; blockConversion adds the wrapper.
        // The notes column must be written in sorted order.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("notes");
        // The next link becomes a nested next element, MOTORPORT becomes field M and VALUE becomes
        // value S. Missing coordinates are written as 0. Task 3 is converted but asks the user to
        // check it, whereas task1 in the rows below raises no note.
        QTest::newRow("start task 3 with motor")
            << QJsonObject{{"s", QJsonObject{{"opcode", "tld_start"},
                                             {"topLevel", true},
                                             {"next", "m"},
                                             {"fields", QJsonObject{{"TASK", QJsonArray{"task3"}}}}}},
                           {"m", QJsonObject{{"opcode", "motor_setMotor"},
                                             {"parent", "s"},
                                             {"fields", QJsonObject{{"MOTORPORT", QJsonArray{"2"}}}},
                                             {"inputs", QJsonObject{{"VALUE", QJsonArray{1, QJsonArray{4, 50}}}}}}}}
            << "<block type=\"tv_start\" id=\"s\" x=\"0\" y=\"0\"><field name=\"TASK\">3</field><next>"
               "<block type=\"tv_motor_run\" id=\"m\"><field name=\"M\">2</field><value name=\"S\"><shadow type=\"math_number\">"
               "<field name=\"NUM\">50</field></shadow></value></block></next></block>"
            << QStringList{"Проверьте задачу Torvel: task3"};
        // A value block lying alone is neither disabled nor noted, unlike the loose control_wait
        // in documentsAndNotes.
        QTest::newRow("reporter at top") << QJsonObject{{"a",
                                                         QJsonObject{{"opcode", "operator_add"}, {"topLevel", true}}}}
                                         << "<block type=\"operator_add\" id=\"a\" x=\"0\" y=\"0\"/>" << QStringList{};
        // An unknown block keeps its place in the chain as a saved statement, with its whole
        // source JSON in the data element. Block r hangs only from an input of that block, so it
        // gets no element of its own and is reported as not carried over.
        QTest::newRow("unknown block kept with its json")
            << QJsonObject{{"s", QJsonObject{{"opcode", "tld_start"},
                                             {"topLevel", true},
                                             {"next", "u"},
                                             {"fields", QJsonObject{{"TASK", QJsonArray{"task1"}}}}}},
                           {"u",
                            QJsonObject{{"opcode", "looks_say"},
                                        {"parent", "s"},
                                        {"inputs", QJsonObject{{"MSG", QJsonArray{3, "r", QJsonArray{10, "hi"}}}}}}},
                           {"r", QJsonObject{{"opcode", "data_variable"}, {"parent", "u"}}}}
            << "<block type=\"tv_start\" id=\"s\" x=\"0\" y=\"0\"><field name=\"TASK\">1</field><next>"
               "<block type=\"tv_saved_statement\" id=\"u\"><field name=\"LABEL\">looks_say</field><data>{&quot;source&quot;:"
               "{&quot;inputs&quot;:{&quot;MSG&quot;:[3,&quot;r&quot;,[10,&quot;hi&quot;]]},&quot;opcode&quot;:&quot;looks_say&quot;,&quot;parent&quot;:&quot;s&quot;},"
               "&quot;type&quot;:&quot;Блок Torvel looks_say&quot;}</data></block></next></block>"
            << QStringList{"Неперенесённый блок: data_variable", "Неподдерживаемый блок: looks_say"};
        // In A, [3, "v", [4, 1]] names both a block and a fallback number; block v is used and the
        // 1 leaves no shadow behind. In B, kind 11 has no direct counterpart, so the raw pair is
        // stored in a saved expression, which carries no id because a primitive has none.
        QTest::newRow("block id beats primitive; kind 11 saved")
            << QJsonObject{{"s", QJsonObject{{"opcode", "tld_start"},
                                             {"topLevel", true},
                                             {"next", "w"},
                                             {"fields", QJsonObject{{"TASK", QJsonArray{"task1"}}}}}},
                           {"w", QJsonObject{{"opcode", "control_wait"},
                                             {"parent", "s"},
                                             {"inputs", QJsonObject{{"A", QJsonArray{3, "v", QJsonArray{4, 1}}},
                                                                    {"B", QJsonArray{1, QJsonArray{11, "q"}}}}}}},
                           {"v", QJsonObject{{"opcode", "sensor_getTouch"},
                                             {"parent", "w"},
                                             {"fields", QJsonObject{{"SENSORPORT", QJsonArray{"1"}}}}}}}
            << "<block type=\"tv_start\" id=\"s\" x=\"0\" y=\"0\"><field name=\"TASK\">1</field><next>"
               "<block type=\"control_wait\" id=\"w\"><value name=\"A\"><block type=\"tv_touch\" id=\"v\"><field name=\"P\">1</field>"
               "</block></value><value name=\"B\"><block type=\"tv_saved_expression\"><field name=\"LABEL\">тип значения 11</field>"
               "<data>{&quot;source&quot;:{&quot;value&quot;:[11,&quot;q&quot;]},&quot;type&quot;:&quot;Блок Torvel тип значения 11&quot;}</data></block></value></block></next></block>"
            << QStringList{"Неподдерживаемый блок: тип значения 11"};
    }

    void blockConversion()
    {
        QFETCH(QJsonObject, blocks);
        QFETCH(QString, xml);
        QFETCH(QStringList, notes);
        QSet<QString> gathered;
        QJsonObject document;
        // The converter is called directly with an empty stage, which is why the expected
        // variables element is empty.
        QVERIFY(TargetBlocksConverter({}, robotTarget("T2", blocks), gathered).convert(&document));
        QCOMPARE(workspace(document), "<xml xmlns=\"http://www.w3.org/1999/xhtml\"><variables/>" + xml + "</xml>");
        // QSet has no fixed order, so the values are sorted before they are compared with the
        // row's list.
        QStringList sorted = gathered.values();
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, notes);
    }

    void conversionFailures_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QJsonObject four000;
        // k runs from 0 to 4000, giving 4001 blocks, one more than the 4000 that xmlLimits accepts
        // for the XML format.
        for (int k = 0; k < 4001; ++k)
            four000.insert(QStringLiteral("b%1").arg(k), QJsonObject{{"opcode", "control_wait"}});
        QTest::newRow("4001 blocks") << robotTarget("T2", four000);
        // A value block plugs into an input and cannot have a following block, so the next link
        // makes the structure invalid.
        QTest::newRow("reporter with next")
            << robotTarget("T2", {{"a", QJsonObject{{"opcode", "operator_add"}, {"topLevel", true}, {"next", "b"}}},
                                  {"b", QJsonObject{{"opcode", "operator_add"}}}});
        // A block entry that is an array and not an object fails the whole target; it is not
        // skipped.
        QTest::newRow("block as array") << robotTarget("T2", {{"a", QJsonArray{12, "x", "y"}}});
        // The block claims to be top level and to have a parent at once, and that parent id does
        // not exist in the object.
        QTest::newRow("top level with parent")
            << robotTarget("T2", {{"a", QJsonObject{{"opcode", "control_wait"}, {"topLevel", true}, {"parent", "b"}}}});
        // Variables and lists end up side by side in one variables element, so an id may be used
        // only once across the two.
        QJsonObject listClash = robotTarget("T2");
        listClash.insert("variables", QJsonObject{{"id1", QJsonArray{"v", 0}}});
        listClash.insert("lists", QJsonObject{{"id1", QJsonArray{"l", QJsonArray{}}}});
        QTest::newRow("list id equals variable id") << listClash;
        // a leads to b and b leads back to a. Following next without remembering visited blocks
        // would never finish, so the repeat has to be detected.
        QJsonObject cycle{{"a", QJsonObject{{"opcode", "tld_start"},
                                            {"topLevel", true},
                                            {"next", "b"},
                                            {"fields", QJsonObject{{"TASK", QJsonArray{"task1"}}}}}},
                          {"b", QJsonObject{{"opcode", "control_wait"}, {"next", "a"}}}};
        QTest::newRow("chain back to its start") << robotTarget("T2", cycle);
    }

    void conversionFailures()
    {
        QFETCH(QJsonObject, target);
        QSet<QString> notes;
        QJsonObject document;
        QVERIFY(!TargetBlocksConverter({}, target, notes).convert(&document));
        // A failed conversion must leave the output object as it was, with no half-built document
        // in it.
        QVERIFY(document.isEmpty());
    }

    void variables()
    {
        QJsonObject target = robotTarget("T2");
        // The output records only id and name, so initial values are lost. The number 0 passes
        // silently, while the string "0" and a list with contents each produce a note asking the
        // user to check the value.
        target.insert("variables", QJsonObject{{"v1", QJsonArray{"zero", 0}}, {"v2", QJsonArray{"text", "0"}}});
        target.insert("lists", QJsonObject{{"l1", QJsonArray{"items", QJsonArray{1}}}});
        // The stage's variables are shared by all robots and are written ahead of the robot's own;
        // lists come last, marked with type="list".
        const QJsonObject stage{{"variables", QJsonObject{{"v0", QJsonArray{"shared", 0}}}}};
        QSet<QString> notes;
        QJsonObject document;
        QVERIFY(TargetBlocksConverter(stage, target, notes).convert(&document));
        QCOMPARE(workspace(document),
                 QStringLiteral("<xml xmlns=\"http://www.w3.org/1999/xhtml\"><variables><variable id=\"v0\">shared"
                                "</variable><variable id=\"v1\">zero</variable><variable id=\"v2\">text</variable>"
                                "<variable id=\"l1\" type=\"list\">items</variable></variables></xml>"));
        QCOMPARE(notes, (QSet<QString>{"Проверьте начальное значение: text", "Проверьте начальное значение: items"}));
    }

    void archives()
    {
        const QByteArray json = project({robotTarget("T2")});
        QVERIFY(importBytes(zipOf({{"project.json", json}}), "p.sb3").ok);
        // The entry name has to match: the same JSON stored as other.json is not picked up.
        QCOMPARE(importBytes(zipOf({{"other.json", json}}), "p.sb3").error,
                 QStringLiteral("Не удалось прочитать project.json из проекта Torvel или он превышает 2 МБ."));
        // The upper-case suffix still selects the Torvel 4 reader, whose error names the two
        // entries it needs.
        QCOMPARE(importBytes("plain text", "p.TV4").error,
                 QStringLiteral("Не удалось прочитать config.json и project.xml из архива Torvel 4."));
        // An empty file gets its own message about size, distinct from the one for text that is
        // not valid JSON.
        QCOMPARE(importBytes(QByteArray(), "empty.json").error,
                 QStringLiteral("Файл Torvel пуст или превышает 64 МБ."));
        Imported missing;
        // Documents and notes are null here, so the failure on a missing file must be reported
        // without writing through either pointer.
        QVERIFY(!importBlockIdeProject("/nonexistent/p.json", nullptr, nullptr, &missing.error));
        QVERIFY(!missing.error.isEmpty());
    }

    void torvel4()
    {
        const QByteArray xml =
            "<xml xmlns=\"http://www.w3.org/1999/xhtml\"><block type=\"tld_start\" id=\"s\" x=\"10\" y=\"20\">"
            "<field name=\"TASKS\">2</field></block></xml>";
        // An empty deviceId falls back to device, and "t3 dxu" is normalised to T3. Only the last
        // suffix is removed from the file name, so the dot in "My Robot.v1" survives.
        const Imported r = importBytes(tv4(R"({"deviceId": "", "device": "t3 dxu"})", xml), "My Robot.v1.tv4");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.documents.size(), 1);
        QCOMPARE(r.documents[0].value("controller").toString(), QStringLiteral("T3"));
        QCOMPARE(r.documents[0].value("name").toString(), QStringLiteral("My Robot.v1"));
        // TASKS is renamed to TASK and the coordinates are carried over. No variables element is
        // added when the source has none, unlike the project.json path.
        QCOMPARE(workspace(r.documents[0]),
                 QStringLiteral("<xml xmlns=\"http://www.w3.org/1999/xhtml\"><block type=\"tv_start\" "
                                "id=\"s\" x=\"10\" y=\"20\"><field name=\"TASK\">2</field></block></xml>"));
        QCOMPARE(r.notes, QStringList{"Проверьте задачу Torvel: 2"});
        QCOMPARE(importBytes(tv4(R"({"deviceId": "EV3"})", xml), "p.tv4").error,
                 QStringLiteral("В проекте Torvel 4 не выбран контроллер T2, W2 или T3."));
        // An element the reader does not know makes the whole project unreadable, even though the
        // XML itself is well formed.
        QCOMPARE(importBytes(tv4(R"({"deviceId": "T2"})", "<xml><bad/></xml>"), "p.tv4").error,
                 QStringLiteral("Не удалось прочитать блоки Torvel 4: повреждён XML или превышен лимит проекта."));
    }

    void motorMenus_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("motor");
        // The valid motor ports depend on the controller: 5 is refused on T2 and accepted on T3,
        // while 4 is accepted on T2.
        QTest::newRow("4 on T2") << "T2" << 4 << true;
        QTest::newRow("5 on T2") << "T2" << 5 << false;
        QTest::newRow("5 on T3") << "T3" << 5 << true;
    }

    void motorMenus()
    {
        QFETCH(QString, controller);
        QFETCH(int, port);
        QFETCH(bool, motor);
        // The motor block sits under a start block for task 1, so neither the loose-block note nor
        // the task note can appear and the port alone decides the outcome.
        const QByteArray xml =
            "<xml><block type=\"tld_start\"><field name=\"TASKS\">1</field><next><block type=\"motor_setMotor\" id=\"m\">"
            "<value name=\"SPEED\"><shadow type=\"math_number\"><field name=\"NUM\">50</field></shadow></value>"
            "<value name=\"MOTOR\"><shadow type=\"menu_motorMenus\"><field name=\"motorMenus\">"
            + QByteArray::number(port) + "</field></shadow></value></block></next></block></xml>";
        QSet<QString> notes;
        const QString out = convertedXml(xml, controller, &notes);
        if (motor) {
            // The menu shadow is flattened into a plain field M. It stays where the MOTOR value
            // stood, after S, so the expected text depends on that order.
            QVERIFY2(
                out.contains(
                    "<block type=\"tv_motor_run\" id=\"m\"><value name=\"S\"><shadow type=\"math_number\"><field name=\"NUM\">50"
                    "</field></shadow></value><field name=\"M\">"
                    + QString::number(port) + "</field></block>"),
                qPrintable(out));
            QVERIFY(notes.isEmpty());
        } else {
            // With an invalid port the entire block is saved under its original type name. The
            // check stops at the data tag and leaves the stored content open.
            QVERIFY2(
                out.contains(
                    "<block type=\"tv_saved_statement\" id=\"m\"><field name=\"LABEL\">motor_setMotor</field><data>"),
                qPrintable(out));
            QCOMPARE(notes, QSet<QString>{"Неподдерживаемый блок: motor_setMotor"});
        }
    }

    void torvel4Conversion()
    {
        QSet<QString> notes;
        // Four separate top-level cases: a loose statement whose motor is computed by another
        // block, a lone value block, a start block with task 9, and an unknown loose statement.
        const QString out = convertedXml(
            "<xml><block type=\"T2DXUMOTOR_stop\" id=\"a\"><value name=\"MOTOR\"><block type=\"operator_add\"/>"
            "</value></block><block type=\"operator_add\" id=\"b\"/>"
            "<block type=\"tld_start\" id=\"c\"><field name=\"TASKS\">9</field></block>"
            "<block type=\"sensor_setColorLamp\" id=\"d\"/></xml>",
            "T2", &notes);
        // A motor given by a real block cannot become a field, so it stays a value named M. The
        // T2DXU prefix of the type disappears in the conversion.
        QVERIFY2(out.contains("<block type=\"tv_motor_stop\" disabled=\"true\" id=\"a\"><value name=\"M\">"),
                 qPrintable(out));
        QVERIFY(out.contains("<block type=\"operator_add\" id=\"b\"/>"));
        // Task 9 turns the start block into a saved statement and the rest of the project still
        // converts, whereas task9 in a project.json target fails the import. The saved start block
        // is not disabled.
        QVERIFY2(out.contains("<block type=\"tv_saved_statement\" id=\"c\"><field name=\"LABEL\">tld_start</field>"),
                 qPrintable(out));
        QVERIFY(out.contains(
            "<block type=\"tv_saved_statement\" disabled=\"true\" id=\"d\"><field name=\"LABEL\">sensor_setColorLamp"));
        // Blocks a and d are both loose, but the set holds the message once.
        QCOMPARE(notes,
                 (QSet<QString>{"Отдельные блоки без запуска сохранены отключёнными.",
                                "Неподдерживаемый блок: tld_start", "Неподдерживаемый блок: sensor_setColorLamp"}));
    }

    void xmlLimits_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("read");
        const auto blocks = [](int n) {
            QByteArray b = "<xml>";
            for (int k = 0; k < n; ++k)
                b += "<block type=\"x\"/>";
            return b + "</xml>";
        };
        QTest::newRow("4000 blocks") << blocks(4000) << true;
        QTest::newRow("4001 blocks") << blocks(4001) << false;
        // The root is not counted: 512 nested elements below it are accepted and one more is
        // refused.
        QTest::newRow("depth 512") << "<xml>" + QByteArray("<next>").repeated(512) + QByteArray("</next>").repeated(512)
                                          + "</xml>"
                                   << true;
        QTest::newRow("depth 513") << "<xml>" + QByteArray("<next>").repeated(513) + QByteArray("</next>").repeated(513)
                                          + "</xml>"
                                   << false;
        QTest::newRow("same id") << QByteArray("<xml><block type=\"a\" id=\"1\"/><block type=\"b\" id=\"1\"/></xml>")
                                 << false;
        // Missing ids do not count as equal, so the duplicate check concerns only ids that are
        // present.
        QTest::newRow("no ids") << QByteArray("<xml><block type=\"a\"/><block type=\"b\"/></xml>") << true;
        // A document type declaration is refused by itself, even when it declares no entities.
        QTest::newRow("doctype") << QByteArray("<!DOCTYPE xml>\n<xml></xml>") << false;
        QTest::newRow("entity") << QByteArray("<!DOCTYPE xml [<!ENTITY e \"x\">]><xml><data>&e;</data></xml>") << false;
        // An empty JSON array is accepted, while a bare word, which is not JSON, makes the
        // document unreadable.
        QTest::newRow("argumentids []") << QByteArray("<xml><mutation argumentids=\"[]\"/></xml>") << true;
        QTest::newRow("argumentids word") << QByteArray("<xml><mutation argumentids=\"word\"/></xml>") << false;
        QTest::newRow("second root") << QByteArray("<xml/><xml/>") << false;
        // A root with no namespace is accepted in the rows above and the XHTML one in torvel4; a
        // different one is refused.
        QTest::newRow("foreign namespace") << QByteArray("<xml xmlns=\"urn:other\"/>") << false;
        QTest::newRow("block without type") << QByteArray("<xml><block/></xml>") << false;
    }

    void xmlLimits()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, read);
        BlockXmlNode root;
        // Only the return value is checked, so the rows say nothing about the state of root after
        // a refusal.
        QCOMPARE(readProjectXml(xml, &root), read);
    }
};

// Creates a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TorvelImportTest)
#include "tst_TorvelImport.moc"
