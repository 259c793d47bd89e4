// The window's half of the Uno robot host protocol, without a window.
#include "mainwindow/arduino/UnoRobotHosts.h"

#include <QtTest>

using namespace studio;

// Checks the functions that prepare a Uno robot host's start, answer its frames, pace those
// answers and judge how it ended. Plain values go in and come out, so no host process is started
// and no real clock is read: wall times are passed in as numbers. Only the pacer and the stop-wait
// scale keep state between calls.
class UnoRobotHostsTest : public QObject
{
    Q_OBJECT

private slots:
    void frameSeconds_data()
    {
        QTest::addColumn<QJsonValue>("cycles");
        QTest::addColumn<double>("seconds");
        QTest::newRow("320000") << QJsonValue(320000) << 0.02;
        // At 16,000,000 cycles a second, 640000 would be 0.04 s; the result is held at 0.02, the
        // length of a 320000-cycle frame.
        QTest::newRow("640000 capped") << QJsonValue(640000) << 0.02;
        QTest::newRow("160000") << QJsonValue(160000) << 0.01;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("negative") << QJsonValue(-5000) << 0.0;
        // Text is not converted, even when it reads as a number: the frame counts as no time at
        // all.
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
                                 << QJsonObject{{"kind", "arduinoFrameReply"},
                                                {"id", 7},
                                                {"line", uno.value("line")},
                                                {"distance", 0.5}};
        // Without an id in the frame the reply has no id key either, not a null one.
        QTest::newRow("no id") << uno << QJsonObject{{"kind", "arduinoFrame"}}
                               << QJsonObject{
                                      {"kind", "arduinoFrameReply"}, {"line", uno.value("line")}, {"distance", 0.5}};
        // The id is handed back as it came, whatever its JSON type. This frame also has no kind,
        // and the reply still carries its own.
        QTest::newRow("id of any type") << uno << QJsonObject{{"id", QJsonArray{"a"}}}
                                        << QJsonObject{{"kind", "arduinoFrameReply"},
                                                       {"id", QJsonArray{"a"}},
                                                       {"line", uno.value("line")},
                                                       {"distance", 0.5}};
        // Empty inputs still produce a reply with the id, only without the line and distance
        // values.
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

    // The pin table is taken from the robot's arduinoPins and sent as pins. A robot without one
    // gets a message in which the key is absent.
    void startMessage()
    {
        const QJsonObject withPins =
            unoHostStart("/s/R/R.ino", false, {{"arduinoPins", QJsonObject{{"grip", "D3"}}}}, {});
        QCOMPARE(withPins.value("pins"), QJsonValue(QJsonObject{{"grip", "D3"}}));
        QCOMPARE(withPins.value("kind"), QJsonValue("start"));
        QCOMPARE(withPins.value("source"), QJsonValue("/s/R/R.ino"));
        QCOMPARE(withPins.value("compileOnly"), QJsonValue(false));
        const QJsonObject without = unoHostStart("/s/R/R.ino", true, {{"name", "Uno"}}, {});
        QVERIFY(!without.contains("pins"));
        QCOMPARE(without.value("compileOnly"), QJsonValue(true));
    }

    // Only changed editors inside the sketch's folder are passed on, at any depth. Robot2 shows
    // that the folder must match as a whole name, not as a prefix, and robot that case counts.
    void buffers()
    {
        const QList<UnoEditorText> editors{
            {"/w/Robot/Robot.ino", "changed", true}, {"/w/Robot/motor.h", "unchanged", false},
            {"/w/Robot/sub/extra.h", "deep", true},  {"/w/Robot2/other.ino", "sibling", true},
            {"/w/robot/lower.h", "case", true},
        };
        QCOMPARE(unoHostBuffers(editors, "/w/Robot/Robot.ino"),
                 (QJsonObject{{"/w/Robot/Robot.ino", "changed"}, {"/w/Robot/sub/extra.h", "deep"}}));
    }

    // Both NODE_ variables change what a Node process loads, so they are dropped from the host's
    // environment, while PATH goes through as it was.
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
        // A clean exit is not enough for a compile-only host: it must also have reported that it
        // compiled. An ordinary run has no such condition, as the row above shows.
        QTest::newRow("compile without compiled") << 0 << false << false << false << true << false;
        QTest::newRow("compile with compiled") << 0 << false << false << true << true << true;
        QTest::newRow("error reported") << 0 << false << true << true << false << false;
        QTest::newRow("non-zero exit") << 1 << false << false << true << false << false;
        // The exit code is 0 here, so the crash alone has to make the result a failure.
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
        QCOMPARE(unoHostSucceeded(exitCode, crashed ? QProcess::CrashExit : QProcess::NormalExit, failed, compiled,
                                  compileOnly),
                 success);
    }

    // Hosts side by side never share a folder: each run host has its own.
    void dataFolders_data()
    {
        QTest::addColumn<int>("robot");
        QTest::addColumn<bool>("compileOnly");
        QTest::addColumn<QString>("folder");
        // Folder numbers start at 1 while robots count from 0, so robot 3 gets robot-4. A
        // compile-only host uses the parent folder, whatever the robot's number.
        QTest::newRow("robot 0") << 0 << false << "/d/simulator2d/robot-1";
        QTest::newRow("robot 3") << 3 << false << "/d/simulator2d/robot-4";
        QTest::newRow("compile only") << 0 << true << "/d/simulator2d";
        QTest::newRow("compile only, any robot") << 5 << true << "/d/simulator2d";
    }
    void dataFolders()
    {
        QFETCH(int, robot);
        QFETCH(bool, compileOnly);
        QFETCH(QString, folder);
        QCOMPARE(unoHostDataFolder("/d", robot, compileOnly), folder);
    }

    // The reply to a frame waits until speed x wall time has caught up with
    // the model time: frames of 20 ms at the given speed, arriving at the
    // given wall times (ms), wait the given ms each.
    void pacedReplies_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QList<qint64>>("arrivals");
        QTest::addColumn<QList<qint64>>("waits");
        QTest::newRow("at 1, frames at once") << 1.0 << QList<qint64>{0, 0, 0} << QList<qint64>{20, 40, 60};
        QTest::newRow("at 1, each after its wait") << 1.0 << QList<qint64>{0, 20, 40} << QList<qint64>{20, 20, 20};
        // Replies are due at 20, 40 and 60 ms. The second frame comes at 30 and waits 10; the
        // third comes at 70, already late, and waits 0, never a negative time.
        QTest::newRow("at 1, a slow host waits nothing") << 1.0 << QList<qint64>{0, 30, 70} << QList<qint64>{20, 10, 0};
        QTest::newRow("at 2") << 2.0 << QList<qint64>{0, 0, 10} << QList<qint64>{10, 20, 20};
        // Each frame takes 20 / 8 = 2.5 ms, so the due times are 2.5, 5, 7.5 and 10. Rounding is
        // done on the running total and not per frame, or the waits would drift to 3, 6, 9 and 12.
        QTest::newRow("at 8") << 8.0 << QList<qint64>{0, 0, 0, 0} << QList<qint64>{3, 5, 8, 10};
        QTest::newRow("below 1 counts as 1") << 0.0 << QList<qint64>{0} << QList<qint64>{20};
        // Far behind: counted again from now, no race to catch up.
        QTest::newRow("a stall starts the count again")
            << 1.0 << QList<qint64>{0, 500, 500} << QList<qint64>{20, 0, 20};
    }
    void pacedReplies()
    {
        QFETCH(double, speed);
        QFETCH(QList<qint64>, arrivals);
        QFETCH(QList<qint64>, waits);
        UnoClockPacer pacer;
        QList<qint64> made;
        // One pacer serves the whole row, as each wait depends on the frames before it.
        for (qint64 at : arrivals)
            made.append(pacer.replyDelayMs(0.02, at, speed));
        QCOMPARE(made, waits);
    }

    void speedChangeStartsTheCountAgain()
    {
        UnoClockPacer pacer;
        QCOMPARE(pacer.replyDelayMs(0.02, 0, 1.0), qint64(20));
        QCOMPARE(pacer.replyDelayMs(0.02, 0, 1.0), qint64(40));
        // The new speed starts from zero: 20 / 4 = 5 ms. Had the two earlier frames been kept, the
        // wait would be 60 / 4 = 15.
        QCOMPARE(pacer.replyDelayMs(0.02, 0, 4.0), qint64(5));
        // After an explicit restart at 1000 the first frame waits its full 5 ms again; the earlier
        // frame no longer counts.
        pacer.restart(1000);
        QCOMPARE(pacer.replyDelayMs(0.02, 1000, 4.0), qint64(5));
    }

    void stopWaitScales()
    {
        QCOMPARE(unoHostStopWaitMs(), 1500);
        setUnoHostWaitScale(0.01);
        QCOMPARE(unoHostStopWaitMs(), 15);
        // The scale outlives the test within this process, so it is put back to 1 for whatever
        // runs next.
        setUnoHostWaitScale(1.0);
    }
};

// A core application is enough here, as no widget or window is made.
QTEST_GUILESS_MAIN(UnoRobotHostsTest)
#include "tst_UnoRobotHosts.moc"
