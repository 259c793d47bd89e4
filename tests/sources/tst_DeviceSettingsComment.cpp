/*
 * Tests how the device settings line is written into program text, how the marked block of VEX
 * devices is found, and how a settings line is taken out of the text as a configuration. Writing
 * and block search are table-driven, with rows covering comment signs, line breaks and near
 * misses. The section test works on one string that the parser changes in place, so its steps
 * depend on their order.
 */
#include "sources/DeviceSettingsComment.h"

#include <QJsonObject>
#include <QTest>

class DeviceSettingsCommentTest : public QObject
{
    Q_OBJECT

private slots:
    void write_data();
    void write();
    void vexBlock_data();
    void vexBlock();
    void vexSection();
};

void DeviceSettingsCommentTest::write_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    // Starts with a space because each row puts the comment sign of its language in front.
    const QString line = QStringLiteral(" Kelvaris devices: {\"controller\":\"T2\"}");
    // The text ends without a break, so one is added before the new line, in the CRLF style the
    // text already uses. The empty text below gets a plain "\n".
    QTest::newRow("CRLF without trailing break") << "a\r\nb"
                                                 << "main.cpp"
                                                 << "a\r\nb\r\n//" + line + "\r\n";
    QTest::newRow("empty text") << ""
                                << "main.py"
                                << "#" + line + "\n";
    // The old line is replaced where it stands, and its CR and the following line remain.
    QTest::newRow("existing line replaced, CR kept") << "x\r\n// Kelvaris devices: {\"controller\":\"W2\"}\r\ny"
                                                     << "a.cpp"
                                                     << "x\r\n//" + line + "\r\ny";
    QTest::newRow("basic by extension, any case") << "x\n"
                                                  << "PROG.BAS"
                                                  << "x\n'" + line + "\n";
    // The matching line lies inside a triple-quoted string and so is program data. It stays
    // untouched and a real comment is appended at the end.
    QTest::newRow("line in a string is not replaced")
        << "s = \"\"\"\n# Kelvaris devices: {\"controller\":\"W2\"}\n\"\"\"\n"
        << "a.py"
        << "s = \"\"\"\n# Kelvaris devices: {\"controller\":\"W2\"}\n\"\"\"\n#" + line + "\n";
}

void DeviceSettingsCommentTest::write()
{
    QFETCH(QString, text);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    // The profile also has a name, but the expected line holds only the controller: not every
    // profile field is written.
    QCOMPARE(studio::writeDeviceSettingsComment(text, fileName, QJsonObject{{"controller", "T2"}, {"name", "r"}}),
             expected);
}

// An empty `matched` stands for no match at all.
void DeviceSettingsCommentTest::vexBlock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("python");
    QTest::addColumn<QString>("matched");
    // The break after the end marker belongs to the match, so removing the block leaves "a\nb"
    // without an empty line.
    QTest::newRow("cpp block with break") << "a\n// Kelvaris VEX devices begin\nm\n// Kelvaris VEX devices end\nb"
                                          << false << "// Kelvaris VEX devices begin\nm\n// Kelvaris VEX devices end\n";
    // Code in front of the begin marker on the same line is part of the match, and a block at the
    // end of the text needs no closing break.
    QTest::newRow("python block to the end") << "x  # Kelvaris VEX devices begin\n# Kelvaris VEX devices end" << true
                                             << "x  # Kelvaris VEX devices begin\n# Kelvaris VEX devices end";
    QTest::newRow("two begins") << "// Kelvaris VEX devices begin\n// Kelvaris VEX devices begin\n"
                                   "// Kelvaris VEX devices end\n"
                                << false << "";
    // C++ comment signs must not be accepted when the text is searched as Python.
    QTest::newRow("wrong marker") << "// Kelvaris VEX devices begin\n// Kelvaris VEX devices end\n" << true << "";
}

void DeviceSettingsCommentTest::vexBlock()
{
    QFETCH(QString, text);
    QFETCH(bool, python);
    QFETCH(QString, matched);
    const QRegularExpressionMatch match = studio::findVexDevicesBlock(text, python);
    QCOMPARE(match.hasMatch(), !matched.isEmpty());
    // Without a match captured(0) is a null string, which compares equal to the empty expectation.
    QCOMPARE(match.captured(0), matched);
}

void DeviceSettingsCommentTest::vexSection()
{
    QString text = QStringLiteral("// Kelvaris devices: {\"controller\":\"T2\"}\nint a;\n");
    // For controller T2 the result is empty and the text must stay as it was, which the next check
    // confirms.
    QVERIFY(studio::parseVexDeviceSection(text).isEmpty());
    QCOMPARE(text, QStringLiteral("// Kelvaris devices: {\"controller\":\"T2\"}\nint a;\n"));
    text = QStringLiteral(
        "int a;\n// Kelvaris devices: {\"controller\":\"IQ1\",\"motorNames\":{\"1\":\"m\"},\"x\":1}\nint b;");
    const QJsonObject config = studio::parseVexDeviceSection(text);
    // For IQ1 the whole line goes, including its break, so "int a;" and "int b;" become
    // neighbours. The unknown key x does not reach the configuration.
    QCOMPARE(text, QStringLiteral("int a;\nint b;"));
    QCOMPARE(config, (QJsonObject{{"controller", "IQ1"}, {"motorNames", QJsonObject{{"1", "m"}}}}));
}

QTEST_MAIN(DeviceSettingsCommentTest)
#include "tst_DeviceSettingsComment.moc"
