// The BASIC command table, the editor catalogue, defaults and port names.

#include "sources/CPortBlocks.h"
#include "translators/EV3BasicCompiler.h"

#include <QTest>

using namespace studio;

// Pins down the BASIC command table and what is derived from it for the editor: lookup by name,
// default argument texts, catalogue entries with signatures and snippets, port name checks and the
// starting program. The table's order matters, because the catalogue is expected to list the 130
// commands first and five control templates after them, and the tests address entries by position.
// A change to the table therefore shows in several tests at once, and the counts and indexes here
// have to move with it.
class EV3BasicCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void tableShape()
    {
        const auto &rows = EV3BasicCompiler::commands();
        QCOMPARE(rows.size(), 130);
        QCOMPARE(QString::fromUtf8(rows.first().name), QStringLiteral("Motor.Start"));
        QCOMPARE(QString::fromUtf8(rows.last().name), QStringLiteral("Vector.Sort"));
        QHash<QString, int> perObject;
        QSet<QString> names;
        QStringList properties;
        for (const auto &row : rows) {
            const QString name = QString::fromUtf8(row.name);
            // Names are compared in lower case because findCommand ignores case. Two rows
            // differing in case alone would leave a lookup with two candidates.
            QVERIFY2(!names.contains(name.toLower()), qPrintable(name));
            names.insert(name.toLower());
            // Counts by the part before the dot, so Motor.Start adds to Motor. The fifteen
            // expected counts add up to the 130 rows checked above.
            ++perObject[name.section(QLatin1Char('.'), 0, 0)];
            if (row.isProperty) {
                QVERIFY(row.returnsValue);
                properties.append(name);
            }
        }
        const QHash<QString, int> expected{{"Motor", 19},   {"Compass", 1}, {"Sensor", 6}, {"Program", 3},
                                           {"LCD", 13},     {"Speaker", 6}, {"Math", 22},  {"Text", 12},
                                           {"Assert", 8},   {"Buttons", 4}, {"Byte", 13},  {"EV3", 2},
                                           {"EV3File", 11}, {"Mailbox", 6}, {"Vector", 4}};
        QCOMPARE(perObject, expected);
        // Properties are collected in table order and compared as a list, so this checks their
        // order as well as which rows are marked.
        QCOMPARE(properties, (QStringList{"Buttons.Current", "EV3.Time", "Math.Pi", "Program.Directory"}));
    }

    void find_data()
    {
        QTest::addColumn<QString>("name");
        // An empty text here means that no row is to be found.
        QTest::addColumn<QString>("found");
        QTest::newRow("exact") << "Motor.Start"
                               << "Motor.Start";
        QTest::newRow("lower") << "motor.start"
                               << "Motor.Start";
        QTest::newRow("upper") << "MOTOR.START"
                               << "Motor.Start";
        QTest::newRow("misspelt") << "Motor.Speed"
                                  << "";
        // An object name alone must not match, even though many commands begin with it.
        QTest::newRow("object only") << "Motor"
                                     << "";
        QTest::newRow("last") << "vector.sort"
                              << "Vector.Sort";
    }
    void find()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        const auto *row = EV3BasicCompiler::findCommand(name);
        // findCommand returns a pointer that is null for an unknown name. It becomes an empty
        // QString, which compares equal to the empty text in the data.
        QCOMPARE(row ? QString::fromUtf8(row->name) : QString(), found);
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("command");
        // The text is BASIC source as it would stand in a call, so string defaults carry their own
        // quotes and numbers have none.
        QTest::addColumn<QString>("text");
        // The parameter name alone does not settle the default: ports gives "BC" for the two
        // paired commands here and "B" for Motor.Start.
        QTest::newRow("sync ports") << "ports"
                                    << "Motor.MoveSync"
                                    << "\"BC\"";
        QTest::newRow("steer ports") << "ports"
                                     << "Motor.StartSteer"
                                     << "\"BC\"";
        QTest::newRow("ports") << "ports"
                               << "Motor.Start"
                               << "\"B\"";
        QTest::newRow("motor port") << "port"
                                    << "Motor.GetCount"
                                    << "\"B\"";
        // The same parameter is a quoted letter for a motor and a bare number for a sensor, so the
        // command's object has to take part in the choice.
        QTest::newRow("sensor port") << "port"
                                     << "Sensor.ReadPercent"
                                     << "1";
        QTest::newRow("brake") << "brake"
                               << "Motor.Stop"
                               << "\"True\"";
        QTest::newRow("subText") << "subText"
                                 << "Text.EndsWith"
                                 << "\"EV3\"";
        QTest::newRow("EV3 color") << "color"
                                   << "EV3.SetLEDColor"
                                   << "\"GREEN\"";
        // color likewise depends on the command: a quoted name for the LED and the number 1 for
        // the screen.
        QTest::newRow("LCD color") << "color"
                                   << "LCD.Pixel"
                                   << "1";
        QTest::newRow("degrees1") << "degrees1"
                                  << "Motor.Schedule"
                                  << "0";
        QTest::newRow("degrees2") << "degrees2"
                                  << "Motor.Schedule"
                                  << "360";
        QTest::newRow("note") << "note"
                              << "Speaker.Note"
                              << "\"A4\"";
        QTest::newRow("frequency") << "frequency"
                                   << "Speaker.Tone"
                                   << "440";
        // Parameter names must match in case, unlike command names in findCommand: brake gives
        // "True", while Brake falls through to 0.
        QTest::newRow("case-sensitive") << "Brake"
                                        << "Motor.Stop"
                                        << "0";
    }
    void defaults()
    {
        QFETCH(QString, parameter);
        QFETCH(QString, command);
        QFETCH(QString, text);
        QCOMPARE(EV3BasicCompiler::commandDefaults(parameter, command), text);
    }

    void catalogue()
    {
        const QJsonArray catalog = basicCommandCatalog();
        // The 130 table rows and the five control templates make 135, with the templates at
        // indexes 130 to 134.
        QCOMPARE(catalog.size(), 135);
        QCOMPARE(catalog.at(0).toObject().value("name").toString(), QStringLiteral("Motor.Start"));
        QStringList tail;
        for (int i = 130; i < 135; ++i)
            tail.append(catalog.at(i).toObject().value("name").toString());
        QCOMPARE(tail, (QStringList{"If", "IfElse", "While", "For", "Sub"}));
        int basic = 0;
        QHash<QString, QJsonObject> byName;
        // Stops before the templates, so the count of basic entries and the lookup by name cover
        // table commands only.
        for (int i = 0; i < 130; ++i) {
            const QJsonObject entry = catalog.at(i).toObject();
            basic += entry.value("basic").toBool() ? 1 : 0;
            byName.insert(entry.value("name").toString(), entry);
        }
        QCOMPARE(basic, 24);

        const QJsonObject start = byName.value("Motor.Start");
        QCOMPARE(start.value("id").toString(), QStringLiteral("Motor.Start"));
        QCOMPARE(start.value("category").toString(), QStringLiteral("Моторы"));
        QCOMPARE(start.value("signature").toString(), QStringLiteral("Motor.Start(ports, speed)"));
        // The snippet is the signature with each parameter replaced by its default, here "B" for
        // ports and 40 for speed.
        QCOMPARE(start.value("snippet").toString(), QStringLiteral("Motor.Start(\"B\", 40)"));
        QCOMPARE(start.value("parameters").toArray(),
                 (QJsonArray{QJsonObject{{"name", "ports"}}, QJsonObject{{"name", "speed"}}}));
        QCOMPARE(start.value("description").toString(), QStringLiteral("Запустить моторы с заданной скоростью"));

        // A property is written without brackets and, as it returns a value, is assigned to one.
        // LCD.Clear shows the opposite case, with empty brackets and no assignment, and Math.Abs
        // has both brackets and an assignment.
        QCOMPARE(byName.value("EV3.Time").value("snippet").toString(), QStringLiteral("value = EV3.Time"));
        QCOMPARE(byName.value("EV3.Time").value("signature").toString(), QStringLiteral("EV3.Time"));
        QCOMPARE(byName.value("LCD.Clear").value("snippet").toString(), QStringLiteral("LCD.Clear()"));
        // A missing entry would also give an empty list here, so it is the snippet check just
        // above that proves the entry exists.
        QVERIFY(byName.value("LCD.Clear").value("parameters").toArray().isEmpty());
        QCOMPARE(byName.value("Motor.Schedule").value("snippet").toString(),
                 QStringLiteral("Motor.Schedule(\"B\", 40, 0, 360, 0, \"True\")"));
        QCOMPARE(byName.value("LCD.Text").value("snippet").toString(), QStringLiteral("LCD.Text(1, 0, 0, 0, \"EV3\")"));
        QCOMPARE(byName.value("Math.Abs").value("snippet").toString(), QStringLiteral("value = Math.Abs(0)"));
        QCOMPARE(byName.value("Compass.ReadHeading").value("category").toString(), QStringLiteral("Датчики"));

        // Index 131 is the second template after the 130 commands. Its id has a basic. prefix,
        // while a table command's id is its plain name.
        const QJsonObject ifElse = catalog.at(131).toObject();
        QCOMPARE(ifElse.value("id").toString(), QStringLiteral("basic.IfElse"));
        QCOMPARE(ifElse.value("signature").toString(), QStringLiteral("If … Then / Else"));
        QCOMPARE(ifElse.value("category").toString(), QStringLiteral("Циклы и условия"));
        QCOMPARE(ifElse.value("controlTemplate").toBool(), true);
        const QJsonObject sub = catalog.at(134).toObject();
        QCOMPARE(sub.value("category").toString(), QStringLiteral("Циклы, условия и функции"));
        // The fallback of true makes a missing key fail, so the entry must carry controlTemplate
        // explicitly as false.
        QCOMPARE(sub.value("controlTemplate").toBool(true), false);
        QCOMPARE(sub.value("snippet").toString(),
                 QStringLiteral("Sub Example\n    Program.Delay(100)\nEndSub\nExample()"));
    }

    void portNames_data()
    {
        QTest::addColumn<QJsonObject>("config");
        // An empty error means that the configuration is accepted.
        QTest::addColumn<QString>("error");
        QTest::newRow("none") << QJsonObject{} << "";
        QTest::newRow("valid") << QJsonObject{{"motorNames", QJsonObject{{"A", "Motor_A, _x1"}}}} << "";
        // Names are split at commas and trimmed, and empty pieces are skipped, so this leaves just
        // Left.
        QTest::newRow("empty parts") << QJsonObject{{"motorNames", QJsonObject{{"A", " , Left,,"}}}} << "";
        // Names clash regardless of case, and the message quotes the later spelling: Left on port
        // B is taken first, so left on port C is reported.
        QTest::newRow("used twice") << QJsonObject{{"motorNames", QJsonObject{{"B", "Left, Drive"}, {"C", "left"}}}}
                                    << "Имя порта BASIC «left» уже используется.";
        // Motor and sensor names share one namespace. The message quotes Touch, the sensor's
        // spelling, so motor names are taken before sensor names.
        QTest::newRow("across groups") << QJsonObject{{"motorNames", QJsonObject{{"B", "touch"}}},
                                                      {"sensorNames", QJsonObject{{"1", "Touch"}}}}
                                       << "Имя порта BASIC «Touch» уже используется.";
        QTest::newRow("digit first") << QJsonObject{{"sensorNames", QJsonObject{{"2", "2nd"}}}}
                                     << "Имя порта BASIC «2nd» недопустимо.";
        // The spaces are trimmed before the check, so the keyword is recognised and the message
        // shows it without them.
        QTest::newRow("reserved") << QJsonObject{{"motorNames", QJsonObject{{"A", " Then "}}}}
                                  << "Имя порта BASIC «Then» недопустимо.";
        QTest::newRow("dotted") << QJsonObject{{"motorNames", QJsonObject{{"A", "Motor.A"}}}}
                                << "Имя порта BASIC «Motor.A» недопустимо.";
    }
    void portNames()
    {
        QFETCH(QJsonObject, config);
        QFETCH(QString, error);
        QCOMPARE(checkBasicPortNames(config), error);
    }

    void newProgram()
    {
        // The text is compared whole, including the line break at its end. Its first line is the
        // same as the Motor.Start snippet in the catalogue.
        QCOMPARE(defaultBasicProgram(),
                 QStringLiteral("Motor.Start(\"B\", 40)\nProgram.Delay(1000)\nMotor.Stop(\"B\", \"True\")\n"));
    }
};

QTEST_GUILESS_MAIN(EV3BasicCommandsTest)
#include "tst_EV3BasicCommands.moc"
