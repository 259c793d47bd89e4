// The damage dose: worst entry per step, decay, failure and the times to fail
// under a constant overload.
#include "arduino/circuit/Damage.h"

#include <QtTest>

#include <cmath>

using namespace studio::arduino;

namespace {

// Each entry is a ratio of load to limit, a tolerance in seconds and a reason text, in that order.
StressRecord record(std::initializer_list<StressEntry> entries, bool damageable = true)
{
    StressRecord r;
    r.family = QStringLiteral("test");
    r.entries = entries;
    r.damageable = damageable;
    return r;
}

} // namespace

// The expected numbers follow one rule. An entry with ratio r above 1 adds (r^2 - 1) / tolerance
// to the dose per second, while the dose decays with a time constant of 2 s. The part fails once
// the dose reaches 1, and the failure stays in the state.
class DamageTest : public QObject
{
    Q_OBJECT

private slots:
    // The ratio is the size of the value over the limit, so -0.06 against 0.04 gives 1.5. A limit
    // that is not above 0, or a value that is not finite, adds no entry, which keeps NaN and
    // infinity out of the dose.
    void addStressSkipsBadLimitsAndValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("limit");
        QTest::addColumn<int>("entries");
        QTest::addColumn<double>("ratio");
        QTest::newRow("plain") << 0.6 << 0.5 << 1 << 1.2;
        QTest::newRow("negative value") << -0.06 << 0.04 << 1 << 1.5;
        QTest::newRow("zero limit") << 1.0 << 0.0 << 0 << 0.0;
        QTest::newRow("negative limit") << 1.0 << -1.0 << 0 << 0.0;
        QTest::newRow("nan limit") << 1.0 << qQNaN() << 0 << 0.0;
        QTest::newRow("infinite value") << qInf() << 1.0 << 0 << 0.0;
        QTest::newRow("nan value") << qQNaN() << 1.0 << 0 << 0.0;
    }

    void addStressSkipsBadLimitsAndValues()
    {
        QFETCH(double, value);
        QFETCH(double, limit);
        QFETCH(int, entries);
        QFETCH(double, ratio);
        StressRecord r;
        addStress(r, QStringLiteral("x"), value, limit, 1);
        QCOMPARE(r.entries.size(), entries);
        // Skipped rows leave the list empty, so the first entry may be read only when one is
        // expected.
        if (entries)
            QVERIFY(std::fabs(r.entries[0].ratio - ratio) < 1e-12);
    }

    void singleStep()
    {
        CircuitModelState s;
        // A ratio of exactly 1 is no overload, since r^2 - 1 is 0.
        QVERIFY(!accumulateDamage(s, record({{1.0, 1, "a"}}), 0.001));
        QCOMPARE(s.values.value(kDamageDoseKey), 0.0);
        QVERIFY(!accumulateDamage(s, record({{1.0001, 1, "a"}}), 0.001));
        QVERIFY(s.values.value(kDamageDoseKey) > 0);
        // 1.0001 squared less 1 is about 0.0002; over 0.001 s that adds about 2e-7. The dose
        // starts smoothly at the limit, without a jump.
        QVERIFY(s.values.value(kDamageDoseKey) < 1e-6);

        CircuitModelState settle;
        // A step of zero length must write nothing, not even a dose of 0, however large the
        // overload.
        QVERIFY(!accumulateDamage(settle, record({{100, 0.001, "a"}}), 0));
        QVERIFY(settle.values.isEmpty());

        CircuitModelState worst;
        // The worst entry is the one with the highest dose rate, not the highest ratio: the first
        // gives (9 - 1) / 1 = 8 per second, the second (4 - 1) / 0.02 = 150.
        QVERIFY(accumulateDamage(worst, record({{3, 1, "first"}, {2, 0.02, "second"}}), 1));
        QCOMPARE(worst.texts.value(kDamageReasonKey), QStringLiteral("second"));
        QCOMPARE(worst.values.value(kDamageFailedKey), 1.0);
        // One second of constant overload with decay included: 2 (1 - e^-0.5), about 0.787. The
        // dose becomes about 118, so it is not capped at 1, and the first entry's 8 per second is
        // not added.
        const double gain = -2 * std::expm1(-0.5);
        QVERIFY(std::fabs(worst.values.value(kDamageDoseKey) - 3 / 0.02 * gain) < 1e-9);

        // A failed part answers at once and keeps its dose.
        const double dose = worst.values.value(kDamageDoseKey);
        QVERIFY(accumulateDamage(worst, record({}), 5));
        QCOMPARE(worst.values.value(kDamageDoseKey), dose);
    }

    void doseDecays_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("damageable");
        QTest::addColumn<double>("expected");
        QTest::newRow("one step of 2 s") << 1 << true << 0.9 * std::exp(-1.0);
        // Decay factors multiply, so 2000 steps of e^-0.0005 equal one step of e^-1. The result
        // must not depend on the step length.
        QTest::newRow("2000 steps of 1 ms") << 2000 << true << 0.9 * std::exp(-1.0);
        // A record that is not damageable freezes the dose: it neither grows nor decays.
        QTest::newRow("not damageable") << 2000 << false << 0.9;
    }

    void doseDecays()
    {
        QFETCH(int, steps);
        QFETCH(bool, damageable);
        QFETCH(double, expected);
        CircuitModelState s;
        s.values.insert(kDamageDoseKey, 0.9);
        for (int i = 0; i < steps; ++i)
            QVERIFY(!accumulateDamage(s, record({{0.5, 1, "calm"}}, damageable), 2.0 / steps));
        QVERIFY2(std::fabs(s.values.value(kDamageDoseKey) - expected) < 1e-9,
                 qPrintable(QString::number(s.values.value(kDamageDoseKey))));
        QVERIFY(std::fabs(0.9 * std::exp(-1.0) - 0.331) < 1e-3);
    }

    // Constant overloads as the circuit's rules measure them: time to failure
    // within one step of -2 ln(1 - t / (2 (r^2 - 1))).
    void timeToFail_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("expected"); // < 0: never
        // Power over rating: 144 / 220 is 0.65 W, against 0.25 W a ratio of about 2.62.
        const double resistor = 12.0 * 12.0 / 220.0 / 0.25;
        QTest::newRow("220 ohm at 12 V") << resistor << 1.0 << 0.001 << 0.18;
        QTest::newRow("D13 at 60 mA") << 0.06 / 0.04 << 0.25 << 0.001 << 0.21;
        QTest::newRow("wire at 1 A, 1 ms") << 2.0 << 1.0 << 0.001 << 0.365;
        QTest::newRow("wire at 1 A, 5 ms") << 2.0 << 1.0 << 0.005 << 0.365;
        // Growth and decay balance at 2 (r^2 - 1) / tolerance. For 1.2 that is 2 * 0.44 = 0.88,
        // below 1, so this load never causes failure.
        QTest::newRow("wire at 0.6 A") << 1.2 << 1.0 << 0.005 << -1.0;
        QTest::newRow("twice the limit, 0.02 s") << 2.0 << 0.02 << 0.0001 << 0.0067;
        QTest::newRow("1.5 times, 1 s") << 1.5 << 1.0 << 0.001 << 1.02;
    }

    void timeToFail()
    {
        QFETCH(double, ratio);
        QFETCH(double, tolerance);
        QFETCH(double, dt);
        QFETCH(double, expected);
        CircuitModelState s;
        const StressRecord r = record({{ratio, tolerance, "over"}});
        double t = 0;
        // 20 s is ten time constants, enough for a dose that levels off to settle. The failing
        // step ends the loop before its dt is added, so t is completed below.
        while (t < 20 && !accumulateDamage(s, r, dt))
            t += dt;
        // This case must return before the formula, where 1 - 1 / 0.88 is negative and has no real
        // logarithm.
        if (expected < 0) {
            QVERIFY(!isFailedState(s));
            QVERIFY(s.values.value(kDamageDoseKey) < 1);
            return;
        }
        t += dt;
        const double exact = -2 * std::log(1 - tolerance / (2 * (ratio * ratio - 1)));
        // Failure shows only at the end of a step, so it may come up to one dt late; 1e-9 covers
        // rounding in the summed time.
        QVERIFY2(std::fabs(t - exact) <= dt + 1e-9, qPrintable(QString::number(t)));
        QVERIFY2(std::fabs(t - expected) <= 0.01 * expected + dt, qPrintable(QString::number(t)));
        QCOMPARE(s.texts.value(kDamageReasonKey), QStringLiteral("over"));
    }

    // The failure mark and the dose are found among other values whatever
    // their names, those that sort just before or after theirs included.
    void marksFoundAmongOtherValues_data()
    {
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QVariant>("failed"); // invalid: absent
        QTest::addColumn<QVariant>("dose");
        QTest::addColumn<bool>("isFailed");
        QTest::addColumn<bool>("staysStill");
        const QStringList around = {QStringLiteral("a"),
                                    QStringLiteral("damage/a"),
                                    QStringLiteral("damage/dos"),
                                    QStringLiteral("damage/dose0"),
                                    QStringLiteral("damage/e"),
                                    QStringLiteral("damage/faile"),
                                    QStringLiteral("damage/failed0"),
                                    QStringLiteral("i2c/phase"),
                                    QStringLiteral("z")};
        // Failure and stillness are separate answers: without a stored dose the state does not
        // count as still, even when failed.
        QTest::newRow("mark alone") << QStringList() << QVariant(1.0) << QVariant() << true << false;
        QTest::newRow("mark among neighbours") << around << QVariant(1.0) << QVariant(0.0) << true << true;
        QTest::newRow("mark of 0 among neighbours") << around << QVariant(0.0) << QVariant(0.0) << false << true;
        QTest::newRow("neighbours only") << around << QVariant() << QVariant() << false << false;
        QTest::newRow("dose held among neighbours") << around << QVariant() << QVariant(0.5) << false << false;
        QTest::newRow("dose of 0 among neighbours") << around << QVariant() << QVariant(0.0) << false << true;
        // A mark of 2 also counts as failure, while a mark of 0 does not.
        QTest::newRow("names after only") << QStringList{QStringLiteral("i2c/low"), QStringLiteral("lcd/x")}
                                          << QVariant(2.0) << QVariant(0.0) << true << true;
        // -0 compares equal to 0, so a plain comparison would wrongly accept it; only +0 counts as
        // held.
        QTest::newRow("dose of -0 among neighbours") << around << QVariant() << QVariant(-0.0) << false << false;
    }

    void marksFoundAmongOtherValues()
    {
        QFETCH(QStringList, others);
        QFETCH(QVariant, failed);
        QFETCH(QVariant, dose);
        QFETCH(bool, isFailed);
        QFETCH(bool, staysStill);
        CircuitModelState s;
        // The values are distinct and not zero, so a neighbour mistaken for the mark or the dose
        // would change the result.
        for (qsizetype i = 0; i < others.size(); ++i)
            s.values.insert(others.at(i), 7.0 + double(i));
        // The keys are written out here, which ties the lookups to these exact names.
        if (failed.isValid())
            s.values.insert(QStringLiteral("damage/failed"), failed.toDouble());
        if (dose.isValid())
            s.values.insert(QStringLiteral("damage/dose"), dose.toDouble());
        QCOMPARE(isFailedState(s), isFailed);
        const StressRecord calm = record({StressEntry{0.5, 1, QStringLiteral("x")}});
        QCOMPARE(doseStaysStill(s, calm), staysStill);
        // Without an overstress, a dose of +0 is what keeps it still.
        QCOMPARE(doseHeldAtZero(s), staysStill);
        // Two seconds without overstress: a held dose decays by e, nothing else moves.
        CircuitModelState after = s;
        QCOMPARE(accumulateDamage(after, calm, 2.0), isFailed);
        for (qsizetype i = 0; i < others.size(); ++i)
            QCOMPARE(after.values.value(others.at(i)), 7.0 + double(i));
        if (!isFailed) {
            const double held = dose.isValid() ? dose.toDouble() : 0.0;
            // The default of -1 shows that the step stores a dose even where none was present.
            // That is why an absent dose does not count as staying still.
            QCOMPARE(after.values.value(QStringLiteral("damage/dose"), -1.0), held * std::exp(-1.0));
        }
    }
};

QTEST_GUILESS_MAIN(DamageTest)
#include "tst_damage.moc"
