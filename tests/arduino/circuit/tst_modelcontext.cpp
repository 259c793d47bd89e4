// A context's pin handles on a context made by hand: without the solver's
// side they go to the name callbacks under the pins' names.
#include "arduino/circuit/ModelContext.h"
#include "arduino/components/ComponentDefinition.h"

#include <QtTest>

using namespace studio::arduino;

// Each test works on a context whose callbacks are lambdas over this fixture's members: potentials
// answers the reads and calls collects the stamps as text. A test takes handles by name, passes
// them to the At methods and checks which names and numbers came out at the callbacks.
class ModelContextTest : public QObject
{
    Q_OBJECT

    ComponentDefinition definition;
    CircuitComponent component;
    QMap<QString, double> potentials;
    QStringList calls;
    CircuitModelContext context;

private slots:
    // Qt Test runs this before every test function and every data row, so no stamp or changed
    // pointer carries over from one to the next.
    void init()
    {
        definition = ComponentDefinition();
        // The order matters: a handle's place is the pin's index in this list, so VCC is 0 and EN
        // is 3.
        definition.pins = {{QStringLiteral("VCC"), QStringLiteral("VCC"), {}},
                           {QStringLiteral("GND"), QStringLiteral("GND"), {}},
                           {QStringLiteral("OUT"), QStringLiteral("OUT"), {}},
                           {QStringLiteral("EN"), QStringLiteral("EN"), {}}};
        // EN has no entry, so reading it gives the callback's fallback.
        potentials = {{QStringLiteral("VCC"), 5}, {QStringLiteral("GND"), 0.25}, {QStringLiteral("OUT"), 3.5}};
        calls.clear();
        context = CircuitModelContext();
        // The context keeps plain pointers to these members, and the lambdas below capture this,
        // so the fixture has to outlive the context's use.
        context.component = &component;
        context.definition = &definition;
        // The fallback of -7 differs from the 0 V of an invalid handle, which shows whether a read
        // reached this callback.
        context.potential = [this](const QString &pin) { return potentials.value(pin, -7); };
        context.stampConductance = [this](const QString &a, const QString &b, double g) {
            calls.append(QStringLiteral("G %1 %2 %3").arg(a, b).arg(g));
        };
        context.stampCurrent = [this](const QString &a, const QString &b, double i) {
            calls.append(QStringLiteral("I %1 %2 %3").arg(a, b).arg(i));
        };
        context.stampControlledCurrent = [this](const QString &f, const QString &t, const QString &p, const QString &m,
                                                double g) {
            calls.append(QStringLiteral("C %1 %2 %3 %4 %5").arg(f, t, p, m).arg(g));
        };
    }

    void handlesArePlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("place");
        QTest::newRow("first") << "VCC" << 0;
        QTest::newRow("last") << "EN" << 3;
        // Names match exactly: neither another case nor a leading part of a name finds the pin.
        QTest::newRow("case differs") << "vcc" << -1;
        QTest::newRow("prefix") << "OU" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void handlesArePlaces()
    {
        QFETCH(QString, name);
        QFETCH(int, place);
        const PinHandle h = context.pinHandle(name);
        QCOMPARE(h.place, place);
        QCOMPARE(h.valid(), place >= 0);
    }

    void noDefinitionNoHandle()
    {
        context.definition = nullptr;
        QVERIFY(!context.pinHandle(QStringLiteral("VCC")).valid());
    }

    void handlesGoToTheNameCallbacks()
    {
        const PinHandle vcc = context.pinHandle(QStringLiteral("VCC"));
        const PinHandle gnd = context.pinHandle(QStringLiteral("GND"));
        const PinHandle out = context.pinHandle(QStringLiteral("OUT"));
        const PinHandle en = context.pinHandle(QStringLiteral("EN"));
        QCOMPARE(context.potentialAt(out), 3.5);
        QCOMPARE(context.potentialAt(en), -7.0); // what the callback gives for it
        // The handle form is held to the answer of the name form, not to a number of its own.
        QCOMPARE(context.voltageBetweenAt(vcc, gnd),
                 context.voltageBetween(QStringLiteral("VCC"), QStringLiteral("GND")));
        context.stampConductanceAt(out, gnd, 0.5);
        context.stampCurrentAt(vcc, out, -2);
        context.stampControlledCurrentAt(out, gnd, en, vcc, 3);
        // Comparing the whole list checks the order of the pins within each stamp and that no
        // stamp came twice.
        QCOMPARE(calls, (QStringList{"G OUT GND 0.5", "I VCC OUT -2", "C OUT GND EN VCC 3"}));
    }

    // A pin the definition lacks goes by name; its handle reads 0 V and stamps nothing.
    void invalidHandlesDoNothing()
    {
        const PinHandle out = context.pinHandle(QStringLiteral("OUT"));
        const PinHandle none = context.pinHandle(QStringLiteral("X"));
        // Had the read gone on by name, the callback would have given -7.
        QCOMPARE(context.potentialAt(none), 0.0);
        // The invalid handle stands second, first and last in these three calls: one among valid
        // ones is enough to drop the whole stamp.
        context.stampConductanceAt(out, none, 1);
        context.stampCurrentAt(none, out, 1);
        context.stampControlledCurrentAt(out, out, out, none, 1);
        QVERIFY(calls.isEmpty());
    }

    // Reads noted on a state hold in a later one exactly while every value
    // read has its bits (or is still absent), wherever the other entries
    // put it; asked twice, and after a state of another layout.
    void stampReadsHoldWhileTheirBitsDo_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("holds");
        // A change is an operation sign, a key and, after a colon, a value; an empty one leaves
        // the state alone. Both = and + end in the same insert, the sign only telling the reader
        // whether the key was there before.
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("unread value") << "=c/x:9" << true;
        // This key sorts ahead of all the others, so entries found by their old position would be
        // the wrong ones.
        QTest::newRow("unread key before the reads") << "+a/first:1" << true;
        QTest::newRow("unread key between the reads") << "+m/mid:1" << true;
        QTest::newRow("unread key removed") << "-c/x" << true;
        QTest::newRow("read value") << "=m/read:2.5" << false;
        // The two zeros compare equal as numbers and differ only in the sign bit, so a comparison
        // with == would miss this change.
        QTest::newRow("read zero to minus zero") << "=z/zero:-0" << false;
        QTest::newRow("read key removed") << "-m/read" << false;
        QTest::newRow("absent read key made") << "+n/absent:0" << false;
    }

    void stampReadsHoldWhileTheirBitsDo()
    {
        QFETCH(QString, change);
        QFETCH(bool, holds);
        CircuitModelState state;
        state.values.insert(QStringLiteral("c/x"), 7);
        state.values.insert(QStringLiteral("m/read"), 1.5);
        state.values.insert(QStringLiteral("z/zero"), 0.0);
        StampReads reads;
        QCOMPARE(reads.value(state, QStringLiteral("m/read"), -1), 1.5);
        // The key is missing, so the fallback comes back, and the absence itself counts as
        // something read.
        QCOMPARE(reads.value(state, QStringLiteral("n/absent"), -1), -1.0);
        QCOMPARE(reads.value(state, QStringLiteral("z/zero"), -1), 0.0);
        QVERIFY(reads.holdIn(state));
        CircuitModelState later = state;
        if (!change.isEmpty()) {
            // For "=m/read:2.5" this drops the sign and takes "m/read"; "-c/x" has no colon, so
            // all that follows the sign is the key.
            const QString key = change.mid(1).section(QLatin1Char(':'), 0, 0);
            if (change.startsWith(QLatin1Char('-')))
                later.values.remove(key);
            else
                later.values.insert(key, change.section(QLatin1Char(':'), 1).toDouble());
        }
        // The second call checks that answering once does not change the next answer.
        QCOMPARE(reads.holdIn(later), holds);
        QCOMPARE(reads.holdIn(later), holds);
        // Back on the state they were noted on, and on the other again.
        QVERIFY(reads.holdIn(state));
        QCOMPARE(reads.holdIn(later), holds);
    }
};

// The tests need no window system, so a core application is enough; the moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ModelContextTest)
#include "tst_modelcontext.moc"
