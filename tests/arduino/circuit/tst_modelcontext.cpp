// A context's pin handles on a context made by hand: without the solver's
// side they go to the name callbacks under the pins' names.
#include "arduino/circuit/ModelContext.h"
#include "arduino/components/ComponentDefinition.h"

#include <QtTest>

using namespace studio::arduino;

class ModelContextTest : public QObject {
    Q_OBJECT

    ComponentDefinition definition;
    CircuitComponent component;
    QMap<QString, double> potentials;
    QStringList calls;
    CircuitModelContext context;

private slots:
    void init()
    {
        definition = ComponentDefinition();
        definition.pins = {{QStringLiteral("VCC"), QStringLiteral("VCC"), {}},
                           {QStringLiteral("GND"), QStringLiteral("GND"), {}},
                           {QStringLiteral("OUT"), QStringLiteral("OUT"), {}},
                           {QStringLiteral("EN"), QStringLiteral("EN"), {}}};
        potentials = {{QStringLiteral("VCC"), 5}, {QStringLiteral("GND"), 0.25}, {QStringLiteral("OUT"), 3.5}};
        calls.clear();
        context = CircuitModelContext();
        context.component = &component;
        context.definition = &definition;
        context.potential = [this](const QString &pin) { return potentials.value(pin, -7); };
        context.stampConductance = [this](const QString &a, const QString &b, double g) {
            calls.append(QStringLiteral("G %1 %2 %3").arg(a, b).arg(g));
        };
        context.stampCurrent = [this](const QString &a, const QString &b, double i) {
            calls.append(QStringLiteral("I %1 %2 %3").arg(a, b).arg(i));
        };
        context.stampControlledCurrent = [this](const QString &f, const QString &t, const QString &p,
                                                const QString &m, double g) {
            calls.append(QStringLiteral("C %1 %2 %3 %4 %5").arg(f, t, p, m).arg(g));
        };
    }

    void handlesArePlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("place");
        QTest::newRow("first") << "VCC" << 0;
        QTest::newRow("last") << "EN" << 3;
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
        QCOMPARE(context.voltageBetweenAt(vcc, gnd), context.voltageBetween(QStringLiteral("VCC"), QStringLiteral("GND")));
        context.stampConductanceAt(out, gnd, 0.5);
        context.stampCurrentAt(vcc, out, -2);
        context.stampControlledCurrentAt(out, gnd, en, vcc, 3);
        QCOMPARE(calls, (QStringList{"G OUT GND 0.5", "I VCC OUT -2", "C OUT GND EN VCC 3"}));
    }

    // A pin the definition lacks goes by name; its handle reads 0 V and stamps nothing.
    void invalidHandlesDoNothing()
    {
        const PinHandle out = context.pinHandle(QStringLiteral("OUT"));
        const PinHandle none = context.pinHandle(QStringLiteral("X"));
        QCOMPARE(context.potentialAt(none), 0.0);
        context.stampConductanceAt(out, none, 1);
        context.stampCurrentAt(none, out, 1);
        context.stampControlledCurrentAt(out, out, out, none, 1);
        QVERIFY(calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ModelContextTest)
#include "tst_modelcontext.moc"
