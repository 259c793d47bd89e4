// A robot program's drawn EV3 screen reaches its brick: a client thread on
// the robot client library draws with the screen library and sends the frame
// through the real command server.

#include "SimScreen.h"
#include "TestServices.h"
#include "simulation/SimulationServer.h"

#include "SimulationFixture.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace studio;
using namespace fixture;

// One test body runs once per controller row. It draws into a frame, sends it from a client thread
// over a real local connection, and then compares what the world stored with what was drawn.
class SimScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void drawnFrameReachesTheBrick_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("error");
        QTest::newRow("EV3") << "EV3" << QString();
        // A refusal: the reply must carry this text and the robot must keep no frame.
        QTest::newRow("NXT") << "NXT"
                             << "Буфер EV3 требует контроллер EV3.";
    }

    void drawnFrameReachesTheBrick()
    {
        QFETCH(QString, controller);
        QFETCH(QString, error);
        World world(testServices());
        QVERIFY(world.loadScene(scene({robot(0, {{"controller", controller}})})));
        world.reset();
        SimulationServer server(&world);
        QVERIFY(server.start());

        Ev3ScreenFrame frame;
        drawScreenLine(frame, 0, 0, 177, 127, PixelMode::Draw);
        drawScreenRect(frame, 10, 90, 60, 20, true, PixelMode::Draw);
        drawScreenText(frame, 20, 20, "Привет", ScreenFont::Large, false);
        pellamy::Reply reply;
        std::atomic<bool> done = false;
        const int port = server.port();
        const std::string token = server.token().toStdString();
        // The client calls block, so they run beside the wait below. The flag is atomic because
        // both threads touch it; reply is plain and is read here after the join.
        std::thread program([&] {
            pellamy::Client link;
            // A failed connection leaves its reason in the same field, so the error comparison
            // reports it too.
            if (link.connectTo("127.0.0.1", port, token, 0, &reply.error))
                reply = pellamy::showScreenFrame(link, frame);
            done = true;
        });
        const bool finished = waitFor([&] { return done.load(); }, 20000);
        // Join comes before the check: QVERIFY returns on failure, and destroying a joinable
        // std::thread terminates the process.
        program.join();
        QVERIFY(finished);

        const RobotRuntime *r = world.findRobot(0);
        QCOMPARE(QString::fromStdString(reply.error), error);
        // An empty error must go with success, and a text with failure.
        QCOMPARE(reply.ok, error.isEmpty());
        if (reply.ok) {
            QCOMPARE(r->screenFrame, QString::fromStdString(encodeScreenRows(frame)));
            // The views decode the same pixels the program drew.
            Ev3ScreenFrame shown;
            QVERIFY(decodeScreenRows(shown, world.robotTelemetry(0).value("screenFrame").toString().toStdString()));
            QVERIFY(shown.bytes == frame.bytes);
        } else {
            QVERIFY(r->screenFrame.isEmpty());
        }
    }
};

QTEST_MAIN(SimScreenTest)
#include "tst_simscreen.moc"
