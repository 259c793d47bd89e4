/*
 * Checks, row by row, which platform key commandCatalogPlatform derives from a robot record, with
 * an empty string when nothing matches.
 */
#include "devices/CatalogPlatform.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class CatalogPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void key_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("key");
        QTest::newRow("nxt") << QJsonObject{{u"controller"_s, u"NXT"_s}} << u"nxt"_s;
        QTest::newRow("spike") << QJsonObject{{u"controller"_s, u"SPIKE"_s}} << u"spike"_s;
        QTest::newRow("no controller") << QJsonObject{} << QString();
        // A number under controller must end like a missing one, as an empty key and not as text
        // made from 3.
        QTest::newRow("controller not a text") << QJsonObject{{u"controller"_s, 3}} << QString();
        QTest::newRow("ev3") << QJsonObject{{u"controller"_s, u"EV3"_s}} << QString();
        // Both keys are set on purpose: platform is preferred, so the SPIKE controller does not
        // decide here.
        QTest::newRow("quelta wins") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"SPIKE"_s}}
                                     << u"quelta"_s;
    }

    void key()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QString, key);
        QCOMPARE(studio::commandCatalogPlatform(robot), key);
    }
};

QTEST_MAIN(CatalogPlatformTest)
#include "tst_catalogplatform.moc"
