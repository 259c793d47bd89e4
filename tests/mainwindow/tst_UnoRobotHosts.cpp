// The window's half of the Uno robot host protocol, without a window.
#include "mainwindow/UnoRobotHosts.h"

#include <QtTest>

using namespace studio;

class UnoRobotHostsTest : public QObject
{
    Q_OBJECT

private slots:
    void frameSeconds_data()
    {
        QTest::addColumn<QJsonValue>("cycles");
        QTest::addColumn<double>("seconds");
        QTest::newRow("320000") << QJsonValue(320000) << 0.02;
        QTest::newRow("640000 capped") << QJsonValue(640000) << 0.02;
        QTest::newRow("160000") << QJsonValue(160000) << 0.01;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("negative") << QJsonValue(-5000) << 0.0;
        QTest::newRow("string") << QJsonValue("320000") << 0.0;
    }

    void frameSeconds()
    {
        QFETCH(QJsonValue, cycles);
        QFETCH(double, seconds);
        QCOMPARE(unoFrameSeconds(cycles), seconds);
    }

    void reply_data()
    {
        QTest::addColumn<QJsonObject>("inputs");
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject uno{{"line", QJsonArray{1, 2, 3, 4, 5}}, {"distance", 0.5}};
        QTest::newRow("with id") << uno << QJsonObject{{"kind", "arduinoFrame"}, {"id", 7}}
                                 << QJsonObject{{"kind", "arduinoFrameReply"}, {"id", 7}, {"line", uno.value("line")},
                                                {"distance", 0.5}};
        QTest::newRow("no id") << uno << QJsonObject{{"kind", "arduinoFrame"}}
                               << QJsonObject{{"kind", "arduinoFrameReply"}, {"line", uno.value("line")}, {"distance", 0.5}};
        QTest::newRow("id of any type") << uno << QJsonObject{{"id", QJsonArray{"a"}}}
                                        << QJsonObject{{"kind", "arduinoFrameReply"}, {"id", QJsonArray{"a"}},
                                                       {"line", uno.value("line")}, {"distance", 0.5}};
        QTest::newRow("not a Uno robot") << QJsonObject() << QJsonObject{{"id", 3}}
                                         << QJsonObject{{"kind", "arduinoFrameReply"}, {"id", 3}};
    }

    void reply()
    {
        QFETCH(QJsonObject, inputs);
        QFETCH(QJsonObject, frame);
        QFETCH(QJsonObject, expected);
        QCOMPARE(unoFrameReply(inputs, frame), expected);
    }

    void startMessage()
    {
        const QJsonObject withPins = unoHostStart("/s/R/R.ino", false, {{"arduinoPins", QJsonObject{{"grip", "D3"}}}}, {});
        QCOMPARE(withPins.value("pins"), QJsonValue(QJsonObject{{"grip", "D3"}}));
        QCOMPARE(withPins.value("kind"), QJsonValue("start"));
        QCOMPARE(withPins.value("source"), QJsonValue("/s/R/R.ino"));
        QCOMPARE(withPins.value("compileOnly"), QJsonValue(false));
        const QJsonObject without = unoHostStart("/s/R/R.ino", true, {{"name", "Uno"}}, {});
        QVERIFY(!without.contains("pins"));
        QCOMPARE(without.value("compileOnly"), QJsonValue(true));
    }

    void buffers()
    {
        const QList<UnoEditorText> editors{
            {"/w/Robot/Robot.ino", "changed", true},
            {"/w/Robot/motor.h", "unchanged", false},
            {"/w/Robot/sub/extra.h", "deep", true},
            {"/w/Robot2/other.ino", "sibling", true},
            {"/w/robot/lower.h", "case", true},
        };
        QCOMPARE(unoHostBuffers(editors, "/w/Robot/Robot.ino"),
                 (QJsonObject{{"/w/Robot/Robot.ino", "changed"}, {"/w/Robot/sub/extra.h", "deep"}}));
    }

    void environment()
    {
        QProcessEnvironment system;
        system.insert("NODE_OPTIONS", "--require /tmp/evil.js");
        system.insert("NODE_PATH", "/tmp");
        system.insert("PATH", "/usr/bin");
        const QProcessEnvironment env = unoHostEnvironment(system);
        QVERIFY(!env.contains("NODE_OPTIONS"));
        QVERIFY(!env.contains("NODE_PATH"));
        QCOMPARE(env.value("PATH"), QString("/usr/bin"));
    }

    void endResult_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("compiled");
        QTest::addColumn<bool>("compileOnly");
        QTest::addColumn<bool>("success");
        QTest::newRow("run ends cleanly") << 0 << false << false << false << false << true;
        QTest::newRow("compile without compiled") << 0 << false << false << false << true << false;
        QTest::newRow("compile with compiled") << 0 << false << false << true << true << true;
        QTest::newRow("error reported") << 0 << false << true << true << false << false;
        QTest::newRow("non-zero exit") << 1 << false << false << true << false << false;
        QTest::newRow("crash") << 0 << true << false << true << false << false;
    }

    void endResult()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, crashed);
        QFETCH(bool, failed);
        QFETCH(bool, compiled);
        QFETCH(bool, compileOnly);
        QFETCH(bool, success);
        QCOMPARE(unoHostSucceeded(exitCode, crashed ? QProcess::CrashExit : QProcess::NormalExit, failed, compiled, compileOnly),
                 success);
    }

    void stopWaitScales()
    {
        QCOMPARE(unoHostStopWaitMs(), 1500);
        setUnoHostWaitScale(0.01);
        QCOMPARE(unoHostStopWaitMs(), 15);
        setUnoHostWaitScale(1.0);
    }
};

QTEST_GUILESS_MAIN(UnoRobotHostsTest)
#include "tst_UnoRobotHosts.moc"
