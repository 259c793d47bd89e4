/*
 * Checks the lookups that tie the "platform" and "controller" members of a robot's JSON record to
 * RobotPlatform and Controller values. Some lookups read a whole record, others a bare key, and
 * the round-trip cases go from key to value and back so that the two directions cannot drift
 * apart. Keys must match exactly, including case. The last group covers sameController, which
 * compares raw JSON values as well as texts.
 */
#include "core/RobotKinds.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

using namespace studio;

namespace {

// Broken JSON gives a null document and from it an empty object, so a typo in a row tests an empty
// record and does not raise an error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs the private slots in the order declared here, calling each _data slot just before
// its partner to fill the rows.
class RobotKindsTest : public QObject
{
    Q_OBJECT

private slots:
    void robotPlatforms_data();
    void robotPlatforms();
    void controllerRowsReadBack();
    void unknownController();
    void controllerKeys_data();
    void controllerKeys();
    void recordController_data();
    void recordController();
    void platformKeys_data();
    void platformKeys();
    void sameControllers_data();
    void sameControllers();
};

// The rows fix which member decides. EV3, NXT and SPIKE decide by controller, even against another
// platform: "vex" with "NXT" gives Nxt. The exception is "quelta", which wins over "SPIKE". UNO
// needs "arduino" beside it, and whatever fits no rule is Other.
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
    // A number is not converted to text, so it counts as no controller.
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
        // QVERIFY2 prints the key, which names the duplicate row when the check fails.
        QVERIFY2(!keys.contains(key), row.key);
        keys.insert(key);
        // Addresses are compared, not contents: the lookup has to return the table's own row, and
        // a copy would fail.
        QCOMPARE(controllerTraits(key), &row);
        // The record needs both members, because one platform text can go with several kinds:
        // "ev3" beside "SPIKE" means Spike, as the rows above show.
        const QJsonObject robot{{"platform", QLatin1String(platformTraits(row.platform).platformKey)},
                                {"controller", key}};
        QCOMPARE(robotPlatform(robot), row.platform);
        // Catches a platformTraits lookup that lands on another platform's row, for example after
        // the table and the enum fall out of step.
        QCOMPARE(platformTraits(row.platform).platform, row.platform);
    }
}

// An unknown key gives a null pointer, so callers have to test the result. "t2" fails through its
// case alone, since "T2" is a key.
void RobotKindsTest::unknownController()
{
    QVERIFY(!controllerTraits(QString()));
    QVERIFY(!controllerTraits(QStringLiteral("t2")));
    QVERIFY(!controllerTraits(QStringLiteral("RCX")));
}

// The keys are spelled out here and not read from controllerTable. A stored key changed in the
// table therefore fails even though the table still agrees with itself. A new controller needs its
// own row.
void RobotKindsTest::controllerKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Controller>("controller");
    QTest::newRow("EV3") << "EV3" << Controller::Ev3;
    QTest::newRow("NXT") << "NXT" << Controller::Nxt;
    QTest::newRow("SPIKE") << "SPIKE" << Controller::Spike;
    QTest::newRow("T2") << "T2" << Controller::T2;
    QTest::newRow("W2") << "W2" << Controller::W2;
    QTest::newRow("T3") << "T3" << Controller::T3;
    QTest::newRow("IQ2") << "IQ2" << Controller::Iq2;
    QTest::newRow("IQ1") << "IQ1" << Controller::Iq1;
    QTest::newRow("W1") << "W1" << Controller::W1;
    QTest::newRow("R4") << "R4" << Controller::R4;
    QTest::newRow("UNO") << "UNO" << Controller::Uno;
}

// Each stored key reads as its controller, writes back the same text and
// finds the row of the same key.
void RobotKindsTest::controllerKeys()
{
    QFETCH(QString, key);
    QFETCH(Controller, controller);
    // The expected value is wrapped in an optional, so a key that is not recognised fails the
    // comparison and nothing empty is dereferenced.
    QCOMPARE(controllerOf(key), std::optional<Controller>(controller));
    QCOMPARE(controllerKey(controller), key);
    QCOMPARE(QLatin1String(controllerTraits(controller).key), key);
    QCOMPARE(controllerTraits(controller).controller, controller);
    // The overload taking a key returns a pointer and the one taking a Controller a reference;
    // both must reach the same row object.
    QCOMPARE(controllerTraits(key), &controllerTraits(controller));
    // No trimming or case folding takes place: for "EV3", both "ev3" and "EV3 " give nothing.
    QVERIFY(!controllerOf(key.toLower()));
    QVERIFY(!controllerOf(key + QLatin1Char(' ')));
}

// Only the controller member matters here. UNO without a platform still reads as Uno, whereas
// robotPlatform calls the same record Other.
void RobotKindsTest::recordController_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<std::optional<Controller>>("controller");
    QTest::newRow("T3") << obj(R"({"platform":"quelta","controller":"T3"})") << std::optional(Controller::T3);
    QTest::newRow("UNO") << obj(R"({"controller":"UNO"})") << std::optional(Controller::Uno);
    QTest::newRow("lower case") << obj(R"({"controller":"iq2"})") << std::optional<Controller>();
    QTest::newRow("not a text") << obj(R"({"controller":2})") << std::optional<Controller>();
    QTest::newRow("none") << obj(R"({"platform":"ev3"})") << std::optional<Controller>();
}

void RobotKindsTest::recordController()
{
    QFETCH(QJsonObject, robot);
    QFETCH(std::optional<Controller>, controller);
    QCOMPARE(robotController(robot), controller);
}

// Two result columns are needed because block documents accept one key more: "lego" reads as Ev3
// there, but as nothing through robotPlatformOf.
void RobotKindsTest::platformKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<RobotPlatform>>("platform");
    QTest::addColumn<std::optional<RobotPlatform>>("blockDocumentPlatform");
    const std::optional<RobotPlatform> none;
    QTest::newRow("ev3") << "ev3" << std::optional(RobotPlatform::Ev3) << std::optional(RobotPlatform::Ev3);
    QTest::newRow("lego: block documents only") << "lego" << none << std::optional(RobotPlatform::Ev3);
    QTest::newRow("quelta") << "quelta" << std::optional(RobotPlatform::Quelta) << std::optional(RobotPlatform::Quelta);
    QTest::newRow("vex") << "vex" << std::optional(RobotPlatform::Vex) << std::optional(RobotPlatform::Vex);
    QTest::newRow("arduino") << "arduino" << std::optional(RobotPlatform::ArduinoUno)
                             << std::optional(RobotPlatform::ArduinoUno);
    QTest::newRow("upper case") << "EV3" << none << none;
    // Nxt exists as a platform but has no platform key of its own; such a robot is recognised by
    // its controller key.
    QTest::newRow("nxt is stored as ev3") << "nxt" << none << none;
    QTest::newRow("empty") << "" << none << none;
}

// A stored key reads as its platform, and the key written for that platform
// reads back as the same platform.
void RobotKindsTest::platformKeys()
{
    QFETCH(QString, key);
    QFETCH(std::optional<RobotPlatform>, platform);
    QFETCH(std::optional<RobotPlatform>, blockDocumentPlatform);
    QCOMPARE(robotPlatformOf(key), platform);
    QCOMPARE(blockDocumentPlatformOf(key), blockDocumentPlatform);
    // Rows without a platform have nothing to write back, and dereferencing the empty optional
    // would be undefined. The others go from platform to key to platform, for example Vex to its
    // key and back to Vex.
    if (platform)
        QCOMPARE(robotPlatformOf(robotPlatformKey(*platform)), platform);
}

// Equality is that of the stored JSON values, with type and case included, so 2 differs from "2"
// and "T2" from "t2".
void RobotKindsTest::sameControllers_data()
{
    QTest::addColumn<QJsonObject>("left");
    QTest::addColumn<QJsonObject>("right");
    QTest::addColumn<bool>("same");
    QTest::newRow("known, equal") << obj(R"({"controller":"IQ2"})") << obj(R"({"controller":"IQ2"})") << true;
    QTest::newRow("known, different") << obj(R"({"controller":"EV3"})") << obj(R"({"controller":"NXT"})") << false;
    // These keys are not among the controllers listed above, yet they are compared by their text.
    // Two unrecognised keys are not equal merely because neither has a Controller.
    QTest::newRow("board keys, equal") << obj(R"({"controller":"NANO"})") << obj(R"({"controller":"NANO"})") << true;
    QTest::newRow("board keys, different")
        << obj(R"({"controller":"NANO"})") << obj(R"({"controller":"MEGA"})") << false;
    QTest::newRow("known and a board key")
        << obj(R"({"controller":"UNO"})") << obj(R"({"controller":"MEGA"})") << false;
    QTest::newRow("known and its lower case")
        << obj(R"({"controller":"T2"})") << obj(R"({"controller":"t2"})") << false;
    QTest::newRow("both empty") << obj(R"({"controller":""})") << obj(R"({"controller":""})") << true;
    QTest::newRow("empty and known") << obj(R"({"controller":""})") << obj(R"({"controller":"EV3"})") << false;
    QTest::newRow("both missing") << obj("{}") << obj("{}") << true;
    QTest::newRow("missing and known") << obj("{}") << obj(R"({"controller":"EV3"})") << false;
    // A missing member reads as Undefined, which differs from both an empty text and a stored null
    // but equals another missing member.
    QTest::newRow("missing and empty") << obj("{}") << obj(R"({"controller":""})") << false;
    QTest::newRow("missing and null") << obj("{}") << obj(R"({"controller":null})") << false;
    QTest::newRow("numbers, equal") << obj(R"({"controller":2})") << obj(R"({"controller":2})") << true;
    QTest::newRow("number and its text") << obj(R"({"controller":2})") << obj(R"({"controller":"2"})") << false;
    QTest::newRow("objects, equal") << obj(R"({"controller":{"key":"EV3"}})") << obj(R"({"controller":{"key":"EV3"}})")
                                    << true;
    QTest::newRow("object and the known key")
        << obj(R"({"controller":{"key":"EV3"}})") << obj(R"({"controller":"EV3"})") << false;
}

// The records compare as their stored members did; the texts as the texts
// did.
void RobotKindsTest::sameControllers()
{
    QFETCH(QJsonObject, left);
    QFETCH(QJsonObject, right);
    QFETCH(bool, same);
    const QJsonValue a = left.value(QLatin1String("controller"));
    const QJsonValue b = right.value(QLatin1String("controller"));
    QCOMPARE(sameController(a, b), same);
    // Swapping the sides must not change the answer, so each row is checked both ways.
    QCOMPARE(sameController(b, a), same);
    // The text overload is tried only when both sides are strings. toString() turns a missing
    // value or a number into an empty string, so "missing and empty" would compare equal there
    // although the row expects false.
    if (a.isString() && b.isString()) {
        QCOMPARE(sameController(a.toString(), b.toString()), same);
        QCOMPARE(sameController(b.toString(), a.toString()), same);
    }
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(RobotKindsTest)
#include "tst_RobotKinds.moc"
