// BASIC to C++: string literals, the file layout and the entry's files.

#include "translators/EV3BasicCompiler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;
using namespace studio::EV3BasicCompiler;

namespace {

// Runs the three C++ stages in their required order: parse, translate the blocks, emit. The last
// argument to translateBlocks is false here; the lowering tests pass true and then read the
// translator's model.
QString cppOf(const QString &source, const QJsonObject &ports = {}, const QString &path = QStringLiteral("/p/a.bas"))
{
    Translator t = parseProgram(source, ports);
    translateBlocks(t, path, false);
    return emitCpp(t);
}

// The text of main's body for a one-file program at /p/a.bas.
QString mainOf(const QString &cpp)
{
    // The emitter puts an empty line before the closing brace of the try. The end marker takes
    // that newline with it, so the returned text keeps the newline of its last statement and is
    // empty for a program without statements.
    const QString open = QStringLiteral("\nint main() { try {\n");
    const qsizetype from = cpp.indexOf(open) + open.size();
    const qsizetype to = cpp.lastIndexOf(QStringLiteral("\n} catch (const EndProgram &) {}"));
    return cpp.mid(from, to - from);
}

// The backslashes are doubled because the generated file holds octal escapes, not the raw UTF-8
// bytes. The expected text is therefore plain ASCII and can be compared through QLatin1String.
const char *errorSwitch = "const char *kv_basic::errorText(Error code) { switch (code) {\n"
                          "case Error::InvalidRange: return \"\\320\\243\\320\\272\\320\\260\\320\\266\\320\\270 "
                          "\\320\\272\\320\\276\\320\\275\\320\\265\\321\\207\\320\\275\\321\\213\\320\\265 "
                          "\\320\\263\\321\\200\\320\\260\\320\\275\\320\\270\\321\\206\\321\\213 \\320\\270 "
                          "\\320\\275\\320\\265\\320\\275\\321\\203\\320\\273\\320\\265\\320\\262\\320\\276\\320\\271 "
                          "\\321\\210\\320\\260\\320\\263 \\321\\206\\320\\270\\320\\272\\320\\273\\320\\260 For.\";\n";

// A file that cannot be opened reads as empty bytes, the same result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from the function they stand in, so a failure here marks the test as
// failed but the calling test goes on. Without the Text flag no newline is translated, so the byte
// counts in the size tests are exact.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data fills a table for the
// slot of the same name, which then runs once per row and picks up its columns with QFETCH.
class EV3BasicCppTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the rule for generated literals: printable ASCII stays, quote and backslash get
    // a backslash, and other bytes become octal escapes with three digits. Three is the most an
    // octal escape can take in C++, so a digit that follows in the text cannot be absorbed into
    // it.
    void literal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "abc"
                               << "\"abc\"";
        QTest::newRow("quote and backslash") << "a\"b\\c"
                                             << "\"a\\\"b\\\\c\"";
        QTest::newRow("tab") << "\t"
                             << "\"\\011\"";
        QTest::newRow("newline") << "a\nb"
                                 << "\"a\\012b\"";
        // Qt Test reads a char pointer in a QString column as UTF-8, so the source must be saved
        // in that encoding. The letter is the bytes C3 A9, which are 303 and 251 in octal.
        QTest::newRow("e acute") << "é"
                                 << "\"\\303\\251\"";
        QTest::newRow("cyrillic") << "Да"
                                  << "\"\\320\\224\\320\\260\"";
        QTest::newRow("del") << "\x7f"
                             << "\"\\177\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
    }
    void literal()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(cppStringLiteral(text), literal);
    }

    void emptyProgram()
    {
        const QString cpp = cppOf(QString());
        // Pins the fixed start of the output, in order: the runtime header, the namespace, an
        // empty variable table and the error switch with InvalidRange as its first case.
        QVERIFY(cpp.startsWith(QStringLiteral("#include \"ev3basic.h\"\nusing namespace kv_basic;\n"
                                              "static std::map<std::string,Value> b_variables{\n};\n")
                               + QLatin1String(errorSwitch)));
        QVERIFY(cpp.contains(QStringLiteral("case Error::DivisionByZero: return ")));
        // Pins the fixed end: the fallback text after the error switch, a sensor switch with
        // nothing but its default, and a main that still catches EndProgram although it has no
        // statements.
        QVERIFY(cpp.endsWith(QStringLiteral("} return \"BASIC\"; }\n"
                                            "static Value b_sensorType(const Value &port) {\n"
                                            "    switch (port.integer()) {\n"
                                            "    default: return \"\";\n    }\n}\n"
                                            "\nint main() { try {\n"
                                            "\n} catch (const EndProgram &) {} return 0;\n}\n")));
        // 21 cases without a guard plus the guarded SteerTurn and MotorValue make 23. An error
        // added to the emitter changes this number.
        QCOMPARE(cpp.count(QStringLiteral("case Error::")), 23);
    }

    // Errors added after the first 21 are named only where the runtime
    // folder's header says it has them: an older folder still builds the file.
    void laterErrorsGuarded()
    {
        const QString cpp = cppOf(QString());
        const QString guard =
            QStringLiteral("#if defined(KV_BASIC_ERROR_COUNT) && KV_BASIC_ERROR_COUNT > %1\ncase Error::%2: return ");
        // The semicolon right before the case shows that no #if line stands between it and the
        // case above, so this error is compiled with older headers too.
        QVERIFY(cpp.contains(QStringLiteral(";\ncase Error::DivisionByZero: return ")));
        // The number is the enumerator's position counted from zero. SteerTurn has position 21, so
        // it exists once the header counts more than 21 errors. A header that lacks the macro
        // fails the defined test and skips the case.
        QVERIFY(cpp.contains(guard.arg(21).arg("SteerTurn")));
        QVERIFY(cpp.contains(guard.arg(22).arg("MotorValue")));
        QCOMPARE(cpp.count(QStringLiteral("#if ")), cpp.count(QStringLiteral("#endif\n")));

        // The header's count is its number of errors, and the file names each of them.
        QFile header(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3basic.h"));
        // The header comes from the source tree through KV_SOURCE_DIR, which has to be a string
        // literal because it is joined with the rest of the path at compile time.
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(header.readAll());
        const qsizetype from = text.indexOf(QStringLiteral("enum class Error {"));
        const qsizetype to = text.indexOf(QStringLiteral("};"), from);
        QVERIFY(from >= 0 && to > from);
        // Matches lines that hold one identifier and a comma, nothing else. An enumerator with a
        // value, a trailing comment or no comma is not collected, and the size check below then
        // fails, so the header's enum must keep this layout.
        static const QRegularExpression enumerator(QStringLiteral("^\\s*(\\w+),\\s*$"),
                                                   QRegularExpression::MultilineOption);
        QStringList names;
        for (auto it = enumerator.globalMatch(text.mid(from, to - from)); it.hasNext();)
            names << it.next().captured(1);
        const QRegularExpressionMatch count =
            QRegularExpression(QStringLiteral("#define KV_BASIC_ERROR_COUNT (\\d+)")).match(text);
        QVERIFY(count.hasMatch());
        QCOMPARE(names.size(), count.captured(1).toInt());
        // Checks name by name, so a header error that the emitter does not know fails with its own
        // name in the message, which a comparison of totals could not show.
        for (const QString &name : std::as_const(names))
            QVERIFY2(cpp.contains(QStringLiteral("case Error::") + name + QStringLiteral(": return ")),
                     qPrintable(name));
        // The guard for SteerTurn relies on this position. An enumerator inserted before it would
        // shift the later ones and make their guards wrong.
        QCOMPARE(names.value(21), QStringLiteral("SteerTurn"));
    }

    void aliasesAndSensors()
    {
        // The list mixes good and odd entries on purpose: a port given as text, a port with an
        // empty type, and sensors without a name.
        const QJsonObject ports{
            {"motorNames", QJsonObject{{"B", "Left"}}},
            {"sensors",
             QJsonArray{QJsonObject{{"port", 1}, {"type", "touch"}, {"name", "Touch"}},
                        QJsonObject{{"port", "3"}, {"type", "color"}}, QJsonObject{{"port", 3}, {"type", "ultrasonic"}},
                        QJsonObject{{"port", 4}, {"type", ""}}}},
        };
        const QString cpp = cppOf(QString(), ports);
        // Names are stored in lower case. A motor alias holds its port letter as text, a sensor
        // alias its port as a number, and the unnamed sensors add no variable.
        QVERIFY(cpp.contains(QStringLiteral("b_variables{\n{\"left\", Value(\"B\")},\n{\"touch\", Value(1)},\n};\n")));
        // The color entry with the text port "3" leaves no case behind, so port 3 reports
        // ultrasonic. Port 4 has an empty type and falls to the default, which returns the same
        // empty text.
        QVERIFY(cpp.contains(QStringLiteral("    switch (port.integer()) {\n    case 1: return \"touch\";\n"
                                            "    case 3: return \"ultrasonic\";\n    default: return \"\";\n")));
    }

    // Each row pairs a program with the whole body expected in main. The #line directives in front
    // of the statements make the C++ compiler report positions in the BASIC file.
    void statements_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("code");
        const QString line = QStringLiteral("#line %1 \"/p/a.bas\"\n");
        // Power groups from the right: 2 ^ 3 ^ 2 is 2 ^ 9 = 512, where grouping from the left
        // would give 8 ^ 2 = 64.
        QTest::newRow("power")
            << "x = 2 ^ 3 ^ 2"
            << line.arg(1)
                   + "b_variables[\"x\"] = Value(std::pow(Value(double(2)).number(),"
                     "Value(std::pow(Value(double(3)).number(),Value(double(2)).number())).number()));\n";
        // The written element goes through at and the read one through element. The sum is left to
        // add, which receives whole Values, while minus and times in the operators row work on
        // number() of both sides.
        QTest::newRow("element") << "a[i] = a[i] + 1"
                                 << line.arg(1)
                                        + "b_variables[\"a\"].at(b_variables[\"i\"]) = "
                                          "add(b_variables[\"a\"].element(b_variables[\"i\"]),Value(double(1)));\n";
        // Seventeen significant digits are enough for a double to come back unchanged when the C++
        // compiler reads the constant.
        QTest::newRow("number digits") << "x = 0.1"
                                       << line.arg(1) + "b_variables[\"x\"] = Value(double(0.10000000000000001));\n";
        // Fixes the precedence. The source reads as (Not (a - (b * c))) Or ((a / b) = (a Mod b)),
        // so comparison binds looser than arithmetic and Or looser than both Not and comparison.
        QTest::newRow("operators")
            << "x = Not (a - b * c) Or a / b = a Mod b"
            << line.arg(1)
                   + "b_variables[\"x\"] = Value(Value(!Value(b_variables[\"a\"].number()-"
                     "Value(b_variables[\"b\"].number()*b_variables[\"c\"].number()).number()).truth())"
                     ".truth()||Value(compare(divide(b_variables[\"a\"],b_variables[\"b\"]),"
                     "modulo(b_variables[\"a\"],b_variables[\"b\"]))==0).truth());\n";
        QTest::newRow("unary and compare")
            << "x = -a <> +1 And True"
            << line.arg(1)
                   + "b_variables[\"x\"] = Value(Value(compare(Value(-b_variables[\"a\"].number()),"
                     "Value(+Value(double(1)).number()))!=0).truth()&&Value(true).truth());\n";
        // C++ does not fix the order in which call arguments are evaluated. Binding them to
        // constants first, one after another, keeps them in BASIC's left to right order and
        // evaluates each one once.
        QTest::newRow("call binds once") << "Motor.Start(\"B\", 40)"
                                         << line.arg(1)
                                                + "[&]() {const Value b_arg_1 = Value(\"B\");const Value b_arg_2 = "
                                                  "Value(double(40));start(b_arg_1,b_arg_2);}();\n";
        // The inner lambda ignores its index and returns the bound 7. However often makeVector
        // calls it, the argument expression itself is not evaluated again.
        QTest::newRow("value call")
            << "x = Vector.Init(3, 7)"
            << line.arg(1)
                   + "b_variables[\"x\"] = [&]() {const Value b_arg_1 = Value(double(3));"
                     "const Value b_arg_2 = Value(double(7));return makeVector(vectorSize(b_arg_1),"
                     "[&](int){return b_arg_2.number();});}();\n";
        QTest::newRow("no arguments") << "LCD.Clear()" << line.arg(1) + "ClearScreen();\n";
        QTest::newRow("property") << "t = EV3.Time" << line.arg(1) + "b_variables[\"t\"] = Value(double(Time()));\n";
        // The clauses and closing lines get a #line of their own as well, so the numbers run from
        // 1 to 8 with the source even where a branch is empty.
        QTest::newRow("blocks") << "If a Then\nElseIf b Then\nElse\nEndIf\nWhile a\nBreak\nContinue\nEndWhile"
                                << line.arg(1) + "if (b_variables[\"a\"].truth()) {\n" + line.arg(2)
                                       + "} else if (b_variables[\"b\"].truth()) {\n" + line.arg(3) + "} else {\n"
                                       + line.arg(4) + "}\n" + line.arg(5) + "while (b_variables[\"a\"].truth()) {\n"
                                       + line.arg(6) + "break;\n" + line.arg(7) + "continue;\n" + line.arg(8) + "}\n";
        // The Range is built in the for's initialiser, so start, limit and step are evaluated
        // once, before the first pass. A missing Step becomes Value(1). The name b_range can
        // repeat because it is scoped to its loop.
        QTest::newRow("for") << "For i = 1 To 10\nEndFor\nFor j = 5 To 1 Step -2\nEndFor"
                             << line.arg(1)
                                    + "for (Range b_range{Value(double(1)),Value(double(10)),Value(1)}; "
                                      "b_range.next(b_variables[\"i\"]);) {\n"
                                    + line.arg(2) + "}\n" + line.arg(3)
                                    + "for (Range b_range{Value(double(5)),Value(double(1)),"
                                      "Value(-Value(double(2)).number())}; b_range.next(b_variables[\"j\"]);) {\n"
                                    + line.arg(4) + "}\n";
        // Comments, empty lines, Include and folder yield nothing, not even a #line.
        QTest::newRow("comments only") << "' a\nRem b\n\nInclude \"Compass\"\nfolder \"prjs\" \"x\""
                                       << "";
        QTest::newRow("string") << "s = \"say \"\"hi\"\"\\\""
                                << line.arg(1) + "b_variables[\"s\"] = Value(\"say \\\"hi\\\"\\\\\");\n";
    }
    void statements()
    {
        QFETCH(QString, source);
        QFETCH(QString, code);
        QCOMPARE(mainOf(cppOf(source)), code);
    }

    void subroutines()
    {
        const QString cpp = cppOf("Zeta()\nAlpha()\nSub Zeta\nReturn\nEndSub\nSub alpha\nEndSub");
        const QString line = QStringLiteral("#line %1 \"/p/a.bas\"\n");
        // Definitions keep the source order, here Zeta before alpha, while the forward
        // declarations are sorted by name and let a sub call one defined further down.
        // Lower-casing the names makes Alpha() reach Sub alpha. Unlike EndIf, EndSub adds no
        // #line.
        QVERIFY(cpp.contains(QStringLiteral("static void b_sub_alpha();\nstatic void b_sub_zeta();\n") + line.arg(3)
                             + "static void b_sub_zeta() {\n" + line.arg(4) + "return;\n}\n" + line.arg(6)
                             + "static void b_sub_alpha() {\n}\n\nint main() { try {\n" + line.arg(1)
                             + "b_sub_zeta();\n" + line.arg(2) + "b_sub_alpha();\n\n} catch"));
    }

    void pathIsEscaped()
    {
        const QString cpp = cppOf("x = 1", {}, QStringLiteral("/p/q\"uo\\te\nd/ж.bas"));
        // A raw quote or newline in the path would end the #line directive early, so the path is
        // escaped by the same rules as a string literal.
        QVERIFY(cpp.contains(QStringLiteral("#line 1 \"/p/q\\\"uo\\\\te\\012d/\\320\\266.bas\"\nb_variables")));
    }

    void aliases_data()
    {
        QTest::addColumn<QJsonObject>("ports");
        QTest::addColumn<QString>("aliases");
        QTest::newRow("none") << QJsonObject{} << "";
        // A motor entry may list several names separated by commas; they are trimmed and empty
        // ones dropped. Port 2 already has a name in sensorNames, so the name in sensors is not
        // used for it, while port 1 takes Touch from there.
        QTest::newRow("motors and sensors")
            << QJsonObject{{"motorNames", QJsonObject{{"B", "Left, Drive"}, {"C", " ,Right"}}},
                           {"sensorNames", QJsonObject{{"2", "Eye"}}},
                           {"sensors", QJsonArray{QJsonObject{{"port", 1}, {"name", "Touch"}},
                                                  QJsonObject{{"port", 2}, {"name", "Ignored"}}}}}
            << "drive=B eye=2 left=B right=C touch=1";
        // Both names become x in lower case, and the sensor's port 4 replaces motor port A.
        QTest::newRow("later wins") << QJsonObject{{"motorNames", QJsonObject{{"A", "x"}}},
                                                   {"sensorNames", QJsonObject{{"4", "X"}}}}
                                    << "x=4";
        // The text "1" is not converted to a number, so the alias ends up with port 0.
        QTest::newRow("port not a number")
            << QJsonObject{{"sensors", QJsonArray{QJsonObject{{"port", "1"}, {"name", "t"}}}}} << "t=0";
    }
    void aliases()
    {
        QFETCH(QJsonObject, ports);
        QFETCH(QString, aliases);
        QStringList out;
        const auto map = portAliases(ports);
        // The map iterates in key order, so the joined text does not depend on the order of the
        // JSON entries.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.append(it.key() + QLatin1Char('=') + it.value());
        QCOMPARE(out.join(QLatin1Char(' ')), aliases);
    }

    void portConfiguration()
    {
        // The configuration sits in a BASIC comment, so the line stays valid source.
        const QString header = QStringLiteral(
            "' Kelvaris devices: {\"controller\":\"EV3\",\"motorNames\":{\"B\":\"Hdr\"},\"sensorNames\":{\"1\":\"Bump\"}}\n"
            "x = 1\n");
        const QJsonObject robot{{"motorNames", QJsonObject{{"B", "Robot"}}}};
        // Both sides name motor B. The robot states no controller that could conflict with the
        // header's EV3, so the header's name wins.
        const QJsonObject ports = portConfig(header, robot);
        QCOMPARE(ports.value("controller").toString(), QStringLiteral("EV3"));
        QCOMPARE(ports.value("motorNames").toObject().value("B").toString(), QStringLiteral("Hdr"));
        QCOMPARE(ports.value("sensorNames").toObject().value("1").toString(), QStringLiteral("Bump"));
        // Another controller keeps its own names.
        const QJsonObject nxt{{"controller", "NXT"}, {"motorNames", QJsonObject{{"B", "Robot"}}}};
        QCOMPARE(portConfig(header, nxt).value("motorNames").toObject().value("B").toString(), QStringLiteral("Robot"));
        // Without a header the robot's names stay.
        QCOMPARE(portConfig("x = 1", robot).value("motorNames").toObject().value("B").toString(),
                 QStringLiteral("Robot"));
    }

    void compileWritesOnce()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("prog.bas");
        writeFile(source, "x = 1\n");
        QString error;
        const Result first = compile(source, dir.filePath("out"), {}, false, &error);
        QCOMPARE(error, QString());
        QVERIFY(first.bytecode.isEmpty());
        QCOMPARE(first.programPath, QDir(dir.filePath("out/basic")).filePath("program.cpp"));
        // No ports were passed in, yet the result names a controller, so EV3 is the default.
        QCOMPARE(first.configuration.value("controller").toString(), QStringLiteral("EV3"));
        const QByteArray bytes = readAll(first.programPath);
        // The directive holds the absolute path, whatever form the caller passed.
        QVERIFY(bytes.contains(("#line 1 \"" + QFileInfo(source).absoluteFilePath() + "\"\n").toUtf8()));
        QFile::setPermissions(first.programPath, QFileDevice::ReadOwner);
        const QDateTime stamp = QFileInfo(first.programPath).lastModified();
        // Unchanged: the file is neither rewritten nor touched (it is read-only now).
        const Result second = compile(source, dir.filePath("out"), {}, false, &error);
        QCOMPARE(second.programPath, first.programPath);
        QCOMPARE(QFileInfo(first.programPath).lastModified(), stamp);
        // translate finds the same output up to date and returns its path, again without needing
        // to write the read-only file.
        QCOMPARE(translate(source, dir.filePath("out"), {}, &error), first.programPath);
    }

    void byteOrderMark()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.bas"), "x = 1\n");
        // The character after the last hex escape must not be a hex digit, or C++ would read it as
        // part of the escape.
        writeFile(dir.filePath("b.bas"), "\xEF\xBB\xBFx = 1\n");
        QString error;
        const QByteArray a = readAll(translate(dir.filePath("a.bas"), dir.filePath("oa"), {}, &error));
        const QByteArray b = readAll(translate(dir.filePath("b.bas"), dir.filePath("ob"), {}, &error));
        // The file name in the #line directive is the one permitted difference, so it is evened
        // out before comparing.
        QCOMPARE(QByteArray(b).replace("b.bas", "a.bas"), a);
        writeFile(dir.filePath("c.bas"), "\xEF\xBB\xBF& = 1\n");
        QVERIFY(translate(dir.filePath("c.bas"), dir.filePath("oc"), {}, &error).isEmpty());
        // The mark is not counted as a column: the bad character after it is still at 1:1.
        QVERIFY(error.endsWith(":1:1: Не удалось распознать символ BASIC."));
    }

    void errors()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("bad.bas");
        writeFile(source, "x = 1\ny = 2\nIf x > 1\nEndIf\n");
        QString error;
        const Result result = compile(source, dir.filePath("out"), {}, true, &error);
        QVERIFY(result.programPath.isEmpty() && result.bytecode.isEmpty() && result.configuration.isEmpty());
        QCOMPARE(error, QFileInfo(source).absoluteFilePath() + ":3:9: Ожидалось Then.");
        // Parsing fails before anything is saved, so no program.cpp appears.
        QVERIFY(!QFileInfo::exists(dir.filePath("out/basic/program.cpp")));

        error.clear();
        QVERIFY(translate(dir.filePath("missing.bas"), dir.filePath("out"), {}, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // The error pointer is optional; a failure must be reported by the empty path alone when
        // it is null.
        QVERIFY(translate(dir.filePath("missing.bas"), dir.filePath("out"), {}, nullptr).isEmpty());
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // The limit is inclusive: 1048576 bytes pass, one more is refused.
        QTest::newRow("1 MiB") << qint64(1048576) << true;
        QTest::newRow("1 MiB + 1") << qint64(1048577) << false;
    }
    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QByteArray bytes("x = 1\n");
        // Pads the 6 byte program with spaces, 1048570 of them for the first row. The padding has
        // no meaning in BASIC, so size is the sole reason for a refusal.
        bytes += QByteArray(size - bytes.size(), ' ');
        writeFile(dir.filePath("big.bas"), bytes);
        QString error;
        const QString path = translate(dir.filePath("big.bas"), dir.filePath("out"), {}, &error);
        QCOMPARE(!path.isEmpty(), accepted);
        QCOMPARE(error, accepted ? QString() : QStringLiteral("Файл BASIC превышает 1 МБ."));
    }

    void failedSaveIsReported()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.bas"), "x = 1\n");
        // A folder where program.cpp belongs cannot be replaced by the save.
        QVERIFY(QDir().mkpath(dir.filePath("out/basic/program.cpp/keep")));
        QString error;
        QVERIFY(translate(dir.filePath("a.bas"), dir.filePath("out"), {}, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // The failed save must leave what was there before in place.
        QVERIFY(QFileInfo(dir.filePath("out/basic/program.cpp/keep")).isDir());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(EV3BasicCppTest)
#include "tst_EV3BasicCpp.moc"
