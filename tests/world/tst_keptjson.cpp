// Kept objects: what a rebuild returns equals the object built afresh.

#include "world/KeptJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// Checks that one KeptObject, rebuilt again and again with changing input, gives the same JSON as
// building from nothing. A Build describes one input: a base object and the fields laid over it,
// held as a list so that a key can occur twice and order can vary. fieldsOf() turns it into the
// argument for build(), while plain() makes the reference result from the same data. The
// comparison of single values is tested separately, through sameJsonValue().
struct Build
{
    QJsonObject base;
    QList<QPair<QString, QJsonValue>> fields;
};

// Passes on repeated keys as they come, so duplicates are left to JsonFields and build() to
// resolve.
JsonFields fieldsOf(const Build &b)
{
    JsonFields f;
    for (const auto &[key, value] : b.fields)
        f.insert(key, value);
    return f;
}

// The object a builder gets without a kept one: each field inserted in turn.
QJsonObject plain(const Build &b)
{
    QJsonObject o = b.base;
    // insert() replaces an existing key, so a field beats the base and the last duplicate wins: v
    // set to 1 and then 3 ends as 3.
    for (const auto &[key, value] : b.fields)
        o.insert(key, value);
    return o;
}

} // namespace

// Lets Build be a test column. The macro specialises a Qt template, so it has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Build)

class KeptJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void sameValue_data();
    void sameValue();
    void rebuildEqualsFresh_data();
    void rebuildEqualsFresh();
    void heldResultStays();
};

void KeptJsonTest::sameValue_data()
{
    QTest::addColumn<QJsonValue>("a");
    QTest::addColumn<QJsonValue>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal doubles") << QJsonValue(2.5) << QJsonValue(2.5) << true;
    QTest::newRow("other double") << QJsonValue(2.5) << QJsonValue(2.25) << false;
    // A whole double is kept as the integer it equals, so no reader tells them apart.
    QTest::newRow("integer and whole double") << QJsonValue(1) << QJsonValue(1.0) << true;
    QTest::newRow("zero and minus zero") << QJsonValue(0.0) << QJsonValue(-0.0) << true;
    QTest::newRow("integer and fraction") << QJsonValue(1) << QJsonValue(1.5) << false;
    // 1.5 * 2^60 is itself a whole number that fits 64 bits, so the two differ by value and not by
    // kind.
    QTest::newRow("integer too large for a double")
        << QJsonValue(qint64(1) << 60) << QJsonValue(double(qint64(1) << 60) * 1.5) << false;
    // Two NaNs count as the same here, although == on them is false.
    QTest::newRow("NaN") << QJsonValue(std::nan("")) << QJsonValue(std::nan("")) << true;
    QTest::newRow("equal integers") << QJsonValue(7) << QJsonValue(7) << true;
    // 2^60 and 2^60 + 1 round to the same double, so integers must be compared as integers.
    QTest::newRow("large integers") << QJsonValue(qint64(1) << 60) << QJsonValue((qint64(1) << 60) + 1) << false;
    // Kinds are not converted into each other: true is not 1, and in a later row null is not
    // undefined.
    QTest::newRow("bool and number") << QJsonValue(true) << QJsonValue(1) << false;
    QTest::newRow("strings") << QJsonValue("ab") << QJsonValue("ab") << true;
    QTest::newRow("other string") << QJsonValue("ab") << QJsonValue("abc") << false;
    QTest::newRow("null and undefined") << QJsonValue() << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("arrays") << QJsonValue(QJsonArray{1, 2.5}) << QJsonValue(QJsonArray{1, 2.5}) << true;
    QTest::newRow("array with integer for whole double")
        << QJsonValue(QJsonArray{1.0}) << QJsonValue(QJsonArray{1}) << true;
    QTest::newRow("array with integer for fraction")
        << QJsonValue(QJsonArray{1.5}) << QJsonValue(QJsonArray{1}) << false;
    QTest::newRow("objects") << QJsonValue(QJsonObject{{"x", 1}}) << QJsonValue(QJsonObject{{"x", 2}}) << false;
}

void KeptJsonTest::sameValue()
{
    QFETCH(QJsonValue, a);
    QFETCH(QJsonValue, b);
    QFETCH(bool, same);
    QCOMPARE(sameJsonValue(a, b), same);
    // The relation must hold both ways round, so each row also covers the mixed kinds in swapped
    // order.
    QCOMPARE(sameJsonValue(b, a), same);
}

void KeptJsonTest::rebuildEqualsFresh_data()
{
    QTest::addColumn<Build>("first");
    QTest::addColumn<Build>("second");
    const QJsonObject robot{{"id", 1}, {"x", 10}, {"name", "r"}};
    // The starting point for most rows: x replaces the base's 10, y and motors are new keys, and
    // id and name come through from the base.
    const Build pose{robot, {{"x", 10.5}, {"y", 3.0}, {"motors", QJsonArray{30, 30}}}};
    QTest::newRow("nothing changed") << pose << pose;
    QTest::newRow("one number") << pose << Build{robot, {{"x", 11.0}, {"y", 3.0}, {"motors", QJsonArray{30, 30}}}};
    QTest::newRow("array") << pose << Build{robot, {{"x", 10.5}, {"y", 3.0}, {"motors", QJsonArray{30, 0}}}};
    QTest::newRow("integer for double") << pose
                                        << Build{robot, {{"x", 10.5}, {"y", 3}, {"motors", QJsonArray{30, 30}}}};
    QTest::newRow("minus zero") << Build{{}, {{"v", 0.0}}} << Build{{}, {{"v", -0.0}}};
    // Only the later v changes, from 3 to 4. Comparing just the first v, which stays 1, would miss
    // it.
    QTest::newRow("field set twice") << Build{{}, {{"v", 1}, {"w", 2}, {"v", 3}}}
                                     << Build{{}, {{"v", 1}, {"w", 2}, {"v", 4}}};
    // The field now equals the base's x, but the kept result still holds 10.5 from the first build
    // and has to return to 10.
    QTest::newRow("field back to the base's value")
        << pose << Build{robot, {{"x", 10}, {"y", 3.0}, {"motors", QJsonArray{30, 30}}}};
    // The fields are identical, so only the base tells the builds apart: name must vanish and
    // extra must appear.
    QTest::newRow("other base") << pose << Build{QJsonObject{{"id", 2}, {"extra", true}}, pose.fields};
    QTest::newRow("field added") << pose
                                 << Build{robot, {{"x", 10.5}, {"y", 3.0}, {"motors", QJsonArray{30, 30}}, {"z", 1}}};
    QTest::newRow("field dropped") << pose << Build{robot, {{"x", 10.5}, {"motors", QJsonArray{30, 30}}}};
    // The count stays at three while y gives way to angle with the same value, so neither counts
    // nor values alone reveal the change.
    QTest::newRow("other key, same count")
        << pose << Build{robot, {{"x", 10.5}, {"angle", 3.0}, {"motors", QJsonArray{30, 30}}}};
    // Both key and position move: a goes from 1 to 5 and from first to second, while b keeps its
    // value.
    QTest::newRow("keys reordered") << Build{{}, {{"a", 1}, {"b", 2}}} << Build{{}, {{"b", 2}, {"a", 5}}};
    QTest::newRow("to empty") << pose << Build{};
    QTest::newRow("from empty") << Build{} << pose;
}

void KeptJsonTest::rebuildEqualsFresh()
{
    QFETCH(Build, first);
    QFETCH(Build, second);
    // One kept object serves all three builds, so the second starts from what the first left
    // behind. The last build goes back to the first input, which tests each row's change in the
    // other direction too.
    KeptObject kept;
    QCOMPARE(kept.build(first.base, fieldsOf(first)), plain(first));
    const QJsonObject again = kept.build(second.base, fieldsOf(second));
    QCOMPARE(again, plain(second));
    // Number kinds and signs are not lost where == would not tell them apart.
    QCOMPARE(QJsonDocument(again).toJson(), QJsonDocument(plain(second)).toJson());
    QCOMPARE(again.toVariantMap(), plain(second).toVariantMap());
    QCOMPARE(kept.build(first.base, fieldsOf(first)), plain(first));
}

void KeptJsonTest::heldResultStays()
{
    KeptObject kept;
    const Build a{{}, {{"x", 1.5}, {"list", QJsonArray{1}}}};
    const Build b{{}, {{"x", 2.5}, {"list", QJsonArray{2}}}};
    // The returned object must be independent of later builds. If the rebuild wrote into data
    // still shared with it, held would show x as 2.5 and the list as [2] instead of 1.5 and [1].
    const QJsonObject held = kept.build(a.base, fieldsOf(a));
    QCOMPARE(kept.build(b.base, fieldsOf(b)), plain(b));
    QCOMPARE(held, plain(a));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(KeptJsonTest)
#include "tst_keptjson.moc"
