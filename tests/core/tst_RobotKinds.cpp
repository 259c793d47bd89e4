#include "core/RobotKinds.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

using namespace studio;

namespace {

QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class RobotKindsTest : public QObject
{
    Q_OBJECT

private slots:
    void robotPlatforms_data();
    void robotPlatforms();
    void controllerRowsReadBack();
    void unknownController();
};

void RobotKindsTest::robotPlatforms_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<RobotPlatform>("platform");
    QTest::newRow("uno") << obj(R"({"platform":"arduino","controller":"UNO"})") << RobotPlatform::ArduinoUno;
    QTest::newRow("uno without its platform is no kind") << obj(R"({"controller":"UNO"})") << RobotPlatform::Other;
    QTest::newRow("quelta by platform") << obj(R"({"platform":"quelta","controller":"SPIKE"})")
                                        << RobotPlatform::Quelta;
    QTest::newRow("vex") << obj(R"({"platform":"vex","controller":"IQ1"})") << RobotPlatform::Vex;
    QTest::newRow("vex platform, LEGO controller")
        << obj(R"({"platform":"vex","controller":"NXT"})") << RobotPlatform::Nxt;
    QTest::newRow("spike") << obj(R"({"platform":"ev3","controller":"SPIKE"})") << RobotPlatform::Spike;
    QTest::newRow("ev3") << obj(R"({"controller":"EV3"})") << RobotPlatform::Ev3;
    QTest::newRow("controller in lower case") << obj(R"({"controller":"ev3"})") << RobotPlatform::Other;
    QTest::newRow("controller not a text") << obj(R"({"controller":3})") << RobotPlatform::Other;
    QTest::newRow("empty") << QJsonObject() << RobotPlatform::Other;
}

void RobotKindsTest::robotPlatforms()
{
    QFETCH(QJsonObject, robot);
    QFETCH(RobotPlatform, platform);
    QCOMPARE(robotPlatform(robot), platform);
}

// A record made of a controller row and its platform's key reads back as
// the row's kind, and no key has two rows.
void RobotKindsTest::controllerRowsReadBack()
{
    QSet<QString> keys;
    for (const ControllerTraits &row : controllerTable()) {
        const QString key = QLatin1String(row.key);
        QVERIFY2(!keys.contains(key), row.key);
        keys.insert(key);
        QCOMPARE(controllerTraits(key), &row);
        const QJsonObject robot{{"platform", QLatin1String(platformTraits(row.platform).platformKey)},
                                {"controller", key}};
        QCOMPARE(robotPlatform(robot), row.platform);
        QCOMPARE(platformTraits(row.platform).platform, row.platform);
    }
}

void RobotKindsTest::unknownController()
{
    QVERIFY(!controllerTraits(QString()));
    QVERIFY(!controllerTraits(QStringLiteral("t2")));
    QVERIFY(!controllerTraits(QStringLiteral("RCX")));
}

QTEST_GUILESS_MAIN(RobotKindsTest)
#include "tst_RobotKinds.moc"
