// The rules for sources shorted on themselves and sources sharing two nets.
#include "arduino/circuit/SourceRegistration.h"

#include <QtTest>

using namespace studio::arduino;

namespace {

// One registerSource call, filled by position in the rows, so the field order matters: a and c are
// the nets of the "p" and "n" pins, and equal values mean the source is shorted on itself.
struct Src
{
    const char *name;
    int a;
    int c;
    double v;
    double r;
    double limit;
};

} // namespace

Q_DECLARE_METATYPE(QList<Src>)

class SourceRegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<double>("dt");
        QTest::addColumn<bool>("settling");
        QTest::addColumn<QList<Src>>("entries");
        // Pairs are joined by single spaces in the order the sources are kept; an empty string
        // means none was kept.
        QTest::addColumn<QString>("registered"); // name:resistance per kept source
        QTest::addColumn<QString>("message");
        const QString shortText = QStringLiteral("Короткое замыкание источника питания «%1».");
        // The nonzero limit is what keeps this shorted 5 V source, at 0 ohms and without a
        // message.
        QTest::newRow("shorted with a limit") << 0.0 << false << QList<Src>{{"vs", 0, 0, 5, 0, 2}} << "vs:0"
                                              << "";
        QTest::newRow("shorted zero volts") << 0.0 << false << QList<Src>{{"vs", 0, 0, 0, 0, 0}} << ""
                                            << "";
        // With dt 0 and settling off, the shorted rail is dropped and reported by name. The next
        // two rows change only dt or settling, and the same rail stays with 0.1 ohm in series and
        // no message.
        QTest::newRow("shorted rail, operating point")
            << 0.0 << false << QList<Src>{{"uno/5V", 1, 1, 5, 0, 0}} << "" << shortText.arg("uno/5V");
        QTest::newRow("shorted rail, time step")
            << 0.001 << false << QList<Src>{{"uno/5V", 1, 1, 5, 0, 0}} << "uno/5V:0.1"
            << "";
        QTest::newRow("shorted rail, settling") << 0.0 << true << QList<Src>{{"uno/5V", 1, 1, 5, 0, 0}} << "uno/5V:0.1"
                                                << "";
        QTest::newRow("exact duplicate") << 0.001 << false << QList<Src>{{"a", 0, -1, 5, 0, 0}, {"b", 0, -1, 5, 0, 0}}
                                         << "a:0"
                                         << "";
        // The voltages differ by 1e-10 V, which still counts as equal, so only the first source
        // stays.
        QTest::newRow("near duplicate") << 0.0 << false
                                        << QList<Src>{{"a", 0, -1, 5, 0, 0}, {"b", 0, -1, 5.0000000001, 0, 0}} << "a:0"
                                        << "";
        QTest::newRow("5 V against 3.3 V, time step")
            << 0.001 << false << QList<Src>{{"a", 0, -1, 5, 0, 0}, {"b", 0, -1, 3.3, 0, 0}} << "a:0.1 b:0.1"
            << "";
        // Unlike the shorted rail at dt 0, conflicting sources both stay, unraised and unreported.
        QTest::newRow("5 V against 3.3 V, operating point")
            << 0.0 << false << QList<Src>{{"a", 0, -1, 5, 0, 0}, {"b", 0, -1, 3.3, 0, 0}} << "a:0 b:0"
            << "";
        // Source b from net 1 to 0 at -5 V equals 5 V from 0 to 1, so there is no conflict. Both
        // are kept all the same, unlike a duplicate of the same direction.
        QTest::newRow("reversed, same voltage")
            << 0.001 << false << QList<Src>{{"a", 0, 1, 5, 0, 0}, {"b", 1, 0, -5, 0, 0}} << "a:0 b:0"
            << "";
        // Seen from a's direction b is -5 V, so the two disagree by 10 V and each gets 0.1 ohm.
        QTest::newRow("reversed, conflicting")
            << 0.001 << false << QList<Src>{{"a", 0, 1, 5, 0, 0}, {"b", 1, 0, 5, 0, 0}} << "a:0.1 b:0.1"
            << "";
        // A resistance already above zero is left alone: a keeps its 1 ohm.
        QTest::newRow("only the ideal one raised")
            << 0.001 << false << QList<Src>{{"a", 0, -1, 5, 1, 0}, {"b", 0, -1, 3.3, 0, 0}} << "a:1 b:0.1"
            << "";
        QTest::newRow("sharing one net") << 0.001 << false << QList<Src>{{"a", 0, -1, 5, 0, 0}, {"b", 1, -1, 3.3, 0, 0}}
                                         << "a:0 b:0"
                                         << "";
    }

    void rules()
    {
        QFETCH(double, dt);
        QFETCH(bool, settling);
        QFETCH(QList<Src>, entries);
        QFETCH(QString, registered);
        QFETCH(QString, message);
        SourceRegistration reg;
        reg.dt = dt;
        reg.settling = settling;
        for (const Src &s : entries)
            reg.registerSource(QString::fromUtf8(s.name), {}, "p", "n", s.a, s.c, s.v, s.r, s.limit);
        QStringList got;
        for (const SourceBranch &b : reg.sources) {
            got.append(b.name + ':' + QString::number(b.seriesResistance));
            // The rows pass an empty component id, and the branch then takes the source's name
            // instead.
            QCOMPARE(b.componentId, b.name);
        }
        QCOMPARE(got.join(' '), registered);
        QCOMPARE(reg.message, message);
    }

    void parallelRailsCirculate8_5A()
    {
        SourceRegistration reg;
        reg.dt = 0.001;
        reg.registerSource("uno/5V", "uno", "5V", "GND", 0, -1, 5, 0, 0);
        reg.registerSource("vs", "vs", "p", "n", 0, -1, 3.3, 0, 0);
        QCOMPARE(reg.sources.size(), 2);
        // Each ideal source has been raised to 0.1 ohm, so the loop carries (5 - 3.3) / (0.1 +
        // 0.1) = 8.5 A; with both left at 0 this would divide by zero.
        const double current = (reg.sources[0].voltage - reg.sources[1].voltage)
                               / (reg.sources[0].seriesResistance + reg.sources[1].seriesResistance);
        QVERIFY(std::fabs(current - 8.5) < 1e-9);
        QCOMPARE(reg.sources[0].componentId, QStringLiteral("uno"));
        QCOMPARE(reg.sources[0].positivePin, QStringLiteral("5V"));
    }
};

QTEST_GUILESS_MAIN(SourceRegistrationTest)
#include "tst_sourceregistration.moc"
