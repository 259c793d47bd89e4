// The part state store against QMap, the map it replaces: the same entries in
// the same order after every operation, by name and by interned key, the
// same equality, and copies that share storage until one of them changes.
#include "arduino/circuit/Damage.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace studio::arduino;

namespace {

// One operation of a script: "+key=value" inserts, "-key" removes.
struct Step
{
    // True for a word with '+'; any other first character makes the step a removal, for which
    // `value` is not used.
    bool insert = true;
    QString key;
    double value = 0;
};

double parsedValue(const QString &text)
{
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("-0"))
        return -0.0;
    return text.toDouble();
}

// Turns a script into steps in their written order; an empty script gives none. The first
// character is cut off as the operation, and the rest splits at its first '='.
QList<Step> parsed(const QString &script)
{
    QList<Step> steps;
    for (const QString &word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Step s;
        s.insert = word.startsWith(QLatin1Char('+'));
        const QString body = word.mid(1);
        const qsizetype eq = body.indexOf(QLatin1Char('='));
        // Tests for below 0, as an '=' at 0 is valid and means the empty name: "+=2" inserts 2
        // under "", and "-=0" removes that entry.
        s.key = eq < 0 ? body : body.left(eq);
        if (eq >= 0)
            s.value = parsedValue(body.mid(eq + 1));
        steps.append(s);
    }
    return steps;
}

// Neither == nor QCOMPARE will do here: == calls 0 and -0 equal and NaN unequal to itself, and
// QCOMPARE on doubles lets small differences pass.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Every observable of the store equals the map's: entries in order with
// their bits, size, emptiness, keys(), and each name's lookups both ways.
void compareWith(const StateMap<double> &store, const QMap<QString, double> &map, const QStringList &names)
{
    // The sizes come first because the walk below moves both iterators but tests only the store's
    // end. A failed check returns from this helper alone; the calling slot goes on, with the test
    // marked as failed.
    QCOMPARE(store.size(), map.size());
    QCOMPARE(store.isEmpty(), map.isEmpty());
    QCOMPARE(store.keys(), map.keys());
    auto m = map.cbegin();
    for (auto s = store.cbegin(); s != store.cend(); ++s, ++m) {
        QCOMPARE(s.key(), m.key());
        QVERIFY2(sameBits(s.value(), m.value()), qPrintable(s.key()));
        // The interned key held by the entry must equal one made anew from the map's name.
        QCOMPARE(s.stateKey(), StateKey(m.key()));
    }
    for (const QString &name : names) {
        const StateKey key(name);
        QCOMPARE(store.contains(name), map.contains(name));
        QCOMPARE(store.contains(key), map.contains(name));
        // No script stores 7.5, so an absent name shows as the default and can't be taken for a
        // stored value.
        QVERIFY(sameBits(store.value(name, 7.5), map.value(name, 7.5)));
        QVERIFY(sameBits(store.value(key, 7.5), map.value(name, 7.5)));
        QCOMPARE(store.constFind(key) == store.constEnd(), map.constFind(name) == map.constEnd());
        QCOMPARE(store.constFind(name) == store.constEnd(), map.constFind(name) == map.constEnd());
        // Only a name that is held gives an entry to look into; its key shows that the lookup
        // found the right one and not just some entry.
        if (map.contains(name))
            QCOMPARE(store.constFind(key).key(), name);
    }
}

// Applies each step to the store and the map together, so the map is the expected result at any
// point. byKey chooses the store's overload only; the map always goes by name.
void run(const QList<Step> &steps, bool byKey, StateMap<double> &store, QMap<QString, double> &map,
         QList<qsizetype> *removed = nullptr)
{
    for (const Step &s : steps) {
        if (s.insert) {
            if (byKey)
                store.insert(StateKey(s.key), s.value);
            else
                store.insert(s.key, s.value);
            map.insert(s.key, s.value);
        } else {
            const qsizetype n = byKey ? store.remove(StateKey(s.key)) : store.remove(s.key);
            // QMap::remove returns 1 for a key it held and 0 for an absent one, and the store has
            // to report the same.
            QCOMPARE(n, map.remove(s.key));
            if (removed)
                removed->append(n);
        }
    }
}

// Names to look up after each operation, whether held or not. They include one that is a prefix of
// another, a pair differing only in case, a non-ASCII name and the empty one. A script key missing
// here is still checked by the walk over the entries, but not by the lookups.
const QStringList kNames{
    QStringLiteral("a"),    QStringLiteral("b"),       QStringLiteral("i2c/low"),   QStringLiteral("i2c/lowMoved"),
    QStringLiteral("i2c/"), QStringLiteral("I2c/low"), QStringLiteral("lcd/ddram"), QStringLiteral("z"),
    QStringLiteral("ä"),    QStringLiteral("")};

} // namespace

class TestStateMap : public QObject
{
    Q_OBJECT

private slots:
    void operationsAsTheMap_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("byKey");
        const QList<std::pair<const char *, const char *>> scripts{
            {"empty", ""},
            {"ascending", "+a=1 +b=2 +z=3"},
            {"descending", "+z=3 +b=2 +a=1"},
            {"overwrite", "+a=1 +a=2 +a=2"},
            {"signed zero kept apart", "+a=0 +a=-0"},
            {"nan", "+a=nan +b=1 +a=nan"},
            {"remove absent", "-a +b=1 -a -c"},
            {"remove middle then reinsert", "+a=1 +b=2 +z=3 -b +b=4"},
            {"remove all", "+a=1 +b=2 -a -b"},
            {"prefixes in order", "+i2c/lowMoved=1 +i2c/low=2 +i2c/=3 +I2c/low=4 +lcd/ddram=5"},
            {"non-ascii and empty name", "+ä=1 +=2 +z=3 -=0 +=5"},
        };
        for (const auto &[name, script] : scripts) {
            // The scripts are UTF-8 literals; read as Latin-1, the name "ä" would become two
            // characters and no longer match the one in kNames.
            QTest::addRow("%s, by name", name) << QString::fromUtf8(script) << false;
            QTest::addRow("%s, by key", name) << QString::fromUtf8(script) << true;
        }
    }
    void operationsAsTheMap()
    {
        QFETCH(QString, script);
        QFETCH(bool, byKey);
        StateMap<double> store;
        QMap<QString, double> map;
        for (const Step &step : parsed(script)) {
            // One step at a time, so the store is compared after each: in "+a=1 +b=2 +z=3 -b +b=4"
            // the gap left by b is checked before b returns.
            run({step}, byKey, store, map);
            compareWith(store, map, kNames);
        }
    }

    // == as QMap's: same keys and values by ==, whatever the insertion order.
    void equalityAsTheMap_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("both empty") << ""
                                    << "";
        // A store that has held an entry and lost it must equal one that never held any.
        QTest::newRow("emptied") << "+a=1 -a"
                                 << "";
        QTest::newRow("order of inserts") << "+a=1 +b=2"
                                          << "+b=2 +a=1";
        QTest::newRow("value differs") << "+a=1 +b=2"
                                       << "+a=1 +b=3";
        QTest::newRow("key differs") << "+a=1"
                                     << "+b=1";
        QTest::newRow("size differs") << "+a=1"
                                      << "+a=1 +b=1";
        // Equal, as 0 == -0, although the bits differ. The nan row is the reverse: the same bits,
        // but unequal.
        QTest::newRow("zero and minus zero") << "+a=0"
                                             << "+a=-0";
        QTest::newRow("nan") << "+a=nan"
                             << "+a=nan";
    }
    // Takes the expected answer from QMap instead of a column, so the rows only have to supply the
    // two contents.
    void equalityAsTheMap()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        StateMap<double> s1, s2;
        QMap<QString, double> m1, m2;
        run(parsed(first), false, s1, m1);
        // The first store is filled by name and this one by key, so equality is also checked
        // across the two ways of inserting. It is then asked in both directions.
        run(parsed(second), true, s2, m2);
        QCOMPARE(s1 == s2, m1 == m2);
        QCOMPARE(s2 == s1, m2 == m1);
    }

    // A copy shares storage; writing the bits held keeps it shared, any other
    // write detaches the written one only.
    void copiesShareUntilChanged_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("staysShared");
        QTest::newRow("same bits") << "+a=1 +b=2"
                                   << "+a=1" << true;
        // Sharing goes by bits: under ==, NaN would differ from itself and this write would
        // detach.
        QTest::newRow("same nan") << "+a=nan"
                                  << "+a=nan" << true;
        QTest::newRow("new value") << "+a=1 +b=2"
                                   << "+a=3" << false;
        // The other side of the same rule: 0 == -0, yet the bits differ, so the write must take
        // effect and detach.
        QTest::newRow("zero over minus zero") << "+a=-0"
                                              << "+a=0" << false;
        QTest::newRow("new key") << "+a=1"
                                 << "+b=1" << false;
        QTest::newRow("removed key") << "+a=1 +b=2"
                                     << "-b" << false;
        // Nothing is removed, so nothing is written and the storage stays shared.
        QTest::newRow("absent key removed") << "+a=1"
                                            << "-c" << true;
    }
    void copiesShareUntilChanged()
    {
        QFETCH(QString, held);
        QFETCH(QString, write);
        QFETCH(bool, staysShared);
        for (const bool byKey : {false, true}) {
            StateMap<double> store;
            QMap<QString, double> map;
            run(parsed(held), byKey, store, map);
            const StateMap<double> copy = store;
            const QMap<QString, double> mapCopy = map;
            // Sharing is proved before the write; otherwise a false result afterwards could also
            // come from a copy that had never shared.
            QVERIFY(copy.isSharedWith(store));
            // For the nan row this holds only if shared storage counts as equal in itself, since
            // the values are not equal by ==.
            QVERIFY(copy == store);
            run(parsed(write), byKey, store, map);
            QCOMPARE(copy.isSharedWith(store), staysShared);
            // The copy must still hold the old entries and the store the new ones, so a write that
            // leaked into shared storage would show here.
            compareWith(copy, mapCopy, kNames);
            compareWith(store, map, kNames);
        }
    }

    // The kept hash after every kind of change is that of a map made anew
    // with the same entries: none keeps the hash of what it held before.
    // Writes: "+k=v" insert, "-k" remove, "*k=v" through operator[], "~k=v"
    // setValue at the key's entry, "!" clear.
    void hashFollowsEveryChange_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("write");
        QTest::newRow("insert new") << "+a=1"
                                    << "+b=2";
        QTest::newRow("insert before") << "+b=2"
                                       << "+a=1";
        QTest::newRow("overwrite") << "+a=1 +b=2"
                                   << "+a=3";
        QTest::newRow("same bits") << "+a=1 +b=2"
                                   << "+a=1";
        QTest::newRow("zero to minus zero") << "+a=0"
                                            << "+a=-0";
        QTest::newRow("nan") << "+a=1"
                             << "+a=nan";
        QTest::newRow("remove") << "+a=1 +b=2"
                                << "-a";
        QTest::newRow("remove absent") << "+a=1"
                                       << "-z";
        QTest::newRow("index new") << "+a=1"
                                   << "*i2c/low=1";
        QTest::newRow("index write") << "+a=1 +i2c/low=0"
                                     << "*i2c/low=1";
        QTest::newRow("set value") << "+a=1 +i2c/low=0"
                                   << "~i2c/low=1";
        QTest::newRow("set same") << "+a=1 +i2c/low=0"
                                  << "~i2c/low=0";
        QTest::newRow("clear") << "+a=1 +b=2"
                               << "!";
        // Passes through other contents (a = 5, then without b) and ends with the entries it
        // started from.
        QTest::newRow("back again") << "+a=1 +b=2"
                                    << "+a=5 -b +b=2 +a=1";
    }
    // Both passes differ in how "+" and "-" reach the store; the other writes go the same way in
    // each. The map gets every write too and supplies the entries for the comparison store.
    void hashFollowsEveryChange()
    {
        QFETCH(QString, held);
        QFETCH(QString, write);
        for (const bool byKey : {false, true}) {
            StateMap<double> store;
            QMap<QString, double> map;
            run(parsed(held), byKey, store, map);
            const StateMap<double> copy = store;
            // Asked before the writes, so that a hash already exists when they happen. Asked only
            // afterwards, it would be worked out from the new entries, and a stale one could not
            // show.
            const std::uint64_t before = store.contentHash();
            for (const QString &word : write.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString body = word.mid(1);
                const qsizetype eq = body.indexOf(QLatin1Char('='));
                const QString key = eq < 0 ? body : body.left(eq);
                const double value = eq < 0 ? 0 : parsedValue(body.mid(eq + 1));
                switch (word.at(0).unicode()) {
                case '+':
                case '-': run(parsed(word), byKey, store, map); break;
                case '*':
                    // operator[] adds the key where it is absent, as in "index new", and the value
                    // is then written through the reference it returned.
                    store[key] = value;
                    map[key] = value;
                    break;
                case '~':
                    // Writes at an entry found beforehand, so a "~" word may only name a key that
                    // is held, as both such rows do.
                    store.setValue(store.constFind(StateKey(key)), value);
                    map[key] = value;
                    break;
                // Takes "!" and any other mark not listed above.
                default: store.clear(); map.clear();
                }
            }
            // Filled from the map in one go, so it has the final entries but none of the store's
            // history.
            StateMap<double> anew;
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                anew.insert(it.key(), it.value());
            compareWith(store, map, kNames);
            // Asks only that equal contents give equal hashes; no row demands that different
            // contents give different ones.
            QCOMPARE(store.contentHash(), anew.contentHash());
            // the copy taken before keeps its own
            QCOMPARE(copy.contentHash(), before);
        }
    }

    // Texts and bytes: a null value stays null, an empty one empty.
    void textsKeepNullAndEmptyApart()
    {
        StateMap<QString> texts;
        texts.insert(QStringLiteral("r"), QString());
        const StateMap<QString> copy = texts;
        // A null QString == an empty one, so a store that used == to skip unchanged writes would
        // leave the null in place. The checks therefore use isNull() and expect the write to
        // detach.
        texts.insert(StateKey(QStringLiteral("r")), QStringLiteral(""));
        QVERIFY(copy.value(QStringLiteral("r")).isNull());
        QVERIFY(!texts.value(QStringLiteral("r")).isNull());
        QVERIFY(!texts.isSharedWith(copy));
        StateMap<QByteArray> bytes;
        bytes.insert(QStringLiteral("m"), QByteArray(4, ' '));
        const StateMap<QByteArray> bytesCopy = bytes;
        // A separately made array with the same four bytes: sharing must go by content, not by the
        // array's own buffer.
        bytes.insert(QStringLiteral("m"), QByteArray(4, ' '));
        QVERIFY(bytes.isSharedWith(bytesCopy));
        bytes.insert(QStringLiteral("m"), QByteArray(4, 'x'));
        QCOMPARE(bytesCopy.value(QStringLiteral("m")), QByteArray(4, ' '));
        QCOMPARE(bytes.value(StateKey(QStringLiteral("m"))), QByteArray(4, 'x'));
    }

    // Keys of one name are one key, wherever they were made.
    void keysOfOneNameAreOne()
    {
        // Joined at run time, so the text doesn't come from the same literal as the one it is
        // compared with.
        const QString built = QStringLiteral("i2c/") + QStringLiteral("low");
        QCOMPARE(StateKey(built), StateKey(QStringLiteral("i2c/low")));
        QVERIFY(!(StateKey(built) == StateKey(QStringLiteral("i2c/lowMoved"))));
        // The default key's name is empty, and a key made from a null QString is that same key.
        QCOMPARE(StateKey().name(), QString());
        QCOMPARE(StateKey(QString()), StateKey());
        QCOMPARE(StateKey(built).name(), built);
    }
};

// No application object is created, so a test added here can't rely on QCoreApplication or an
// event loop.
QTEST_APPLESS_MAIN(TestStateMap)
#include "tst_statemap.moc"
