// The parameter check and the elementary stamps, on a recording context.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelStamps.h"

#include <QtTest>

using namespace studio::arduino;

namespace {

struct Recorder
{
    ComponentDefinition definition;
    CircuitComponent component;
    QJsonObject parameters;
    CircuitModelState state;
    CircuitSolution solution;
    QMap<QString, double> potentials;
    QStringList stamps;
    CircuitModelContext context;

    Recorder()
    {
        definition.type = QStringLiteral("kind");
        definition.title = QStringLiteral("Деталь");
        // Only a and b exist, so the rows that stamp to c or z exercise a missing pin.
        definition.pins = {{QStringLiteral("a"), QStringLiteral("a"), {}},
                           {QStringLiteral("b"), QStringLiteral("b"), {}}};
        component.id = QStringLiteral("x");
        context.component = &component;
        context.definition = &definition;
        context.parameters = &parameters;
        context.state = &state;
        context.solution = &solution;
        // A pin with no entry reads as 0 V, so a test sets only the potentials it needs.
        context.potential = [this](const QString &pin) { return potentials.value(pin); };
        context.stampConductance = [this](const QString &a, const QString &b, double g) {
            stamps.append(QStringLiteral("G %1 %2 %3").arg(a, b).arg(g));
        };
        context.stampCurrent = [this](const QString &a, const QString &b, double i) {
            stamps.append(QStringLiteral("I %1 %2 %3").arg(a, b).arg(i));
        };
        context.stampControlledCurrent = [this](const QString &a, const QString &b, const QString &p, const QString &m,
                                                double g) {
            stamps.append(QStringLiteral("C %1 %2 %3 %4 %5").arg(a, b, p, m).arg(g));
        };
    }
};

} // namespace

// The stamps are checked as the exact list of calls they make, order included, and the parameter
// check by its result together with the message it leaves.
class ModelStampsTest : public QObject
{
    Q_OBJECT

private slots:
    void checkParameter_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("allowZero");
        QTest::addColumn<bool>("accepted");
        // The fallback 1 is itself a valid value, so a missing parameter passes even where zero is
        // refused.
        QTest::newRow("missing uses the fallback") << QJsonValue(QJsonValue::Undefined) << false << true;
        QTest::newRow("number") << QJsonValue(5) << false << true;
        QTest::newRow("string 5") << QJsonValue(QStringLiteral("5")) << false << false;
        // Zero is allowed here, so the refusal comes from the type: true is not taken as 1.
        QTest::newRow("bool") << QJsonValue(true) << true << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << false;
        QTest::newRow("zero allowed") << QJsonValue(0) << true << true;
        QTest::newRow("zero refused") << QJsonValue(0) << false << false;
        // Allowing zero admits 0 itself but nothing below it.
        QTest::newRow("negative with zero allowed") << QJsonValue(-0.1) << true << false;
        QTest::newRow("huge") << QJsonValue(1e308) << false << true;
    }

    void checkParameter()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, allowZero);
        QFETCH(bool, accepted);
        Recorder r;
        if (!value.isUndefined())
            r.parameters.insert(QStringLiteral("gain"), value);
        // The full name is needed because the test slot is also called checkParameter and would
        // hide the function inside this class.
        QCOMPARE(studio::arduino::checkParameter(r.context, QStringLiteral("gain"), allowZero, 1), accepted);
        // An accepted value must leave the message empty. A refused one names the parameter and
        // the title of the definition, not the component's id.
        QCOMPARE(r.solution.message,
                 accepted ? QString() : QStringLiteral("Недопустимый параметр «gain» у детали «Деталь»."));
    }

    void checkParameterReplacesAnEarlierMessage()
    {
        Recorder r;
        // The earlier text must be gone afterwards, neither kept in preference to the new message
        // nor joined to it.
        r.solution.message = QStringLiteral("раньше");
        r.parameters.insert(QStringLiteral("k"), -1);
        QVERIFY(!studio::arduino::checkParameter(r.context, QStringLiteral("k"), true, 1));
        QCOMPARE(r.solution.message, QStringLiteral("Недопустимый параметр «k» у детали «Деталь»."));
    }

    void stamps_data()
    {
        // The number selects the call made in stamps(), whose resistances and voltages are fixed
        // there; the row gives the pins, the voltage at a and the expected calls.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("across");
        QTest::addColumn<QStringList>("stamps");
        // 0: resistor 0 ohm, 1: resistor -5 ohm, 2: resistor 1e10,
        // 3: source 5 V behind 25 ohm, 4: diode 0.7 V behind 2 ohm.
        QTest::newRow("resistor 0 ohm is 100 S") << 0 << "a"
                                                 << "b" << 0.0 << QStringList{"G a b 100"};
        QTest::newRow("resistor -5 ohm is 100 S") << 1 << "a"
                                                  << "b" << 0.0 << QStringList{"G a b 100"};
        QTest::newRow("resistor open value passes") << 2 << "a"
                                                    << "b" << 0.0 << QStringList{"G a b 1e-10"};
        QTest::newRow("resistor to a missing pin") << 0 << "a"
                                                   << "c" << 0.0 << QStringList{};
        // The conductance is 1 / 25 = 0.04 S and the current 5 * 0.04 = 0.2 A, negative from a to
        // b. With 5 V between the pins the two cancel, 0.04 * 5 - 0.2 = 0, as for an unloaded
        // source.
        QTest::newRow("source Norton form") << 3 << "a"
                                            << "b" << 0.0 << QStringList{"G a b 0.04", "I a b -0.2"};
        QTest::newRow("source to a missing pin") << 3 << "z"
                                                 << "b" << 0.0 << QStringList{};
        // The conductance is 1 / 2 = 0.5 S and the offset 0.7 * 0.5 = 0.35 A. At 0.8 V that leaves
        // 0.5 * 0.8 - 0.35 = 0.05 A, the same as (0.8 - 0.7) / 2.
        QTest::newRow("diode conducting") << 4 << "a"
                                          << "b" << 0.8 << QStringList{"G a b 0.5", "I a b -0.35"};
        // Conduction needs more than the threshold voltage. When off, the diode still stamps 1e-10
        // S but no current source.
        QTest::newRow("diode exactly at the threshold is off") << 4 << "a"
                                                               << "b" << 0.7 << QStringList{"G a b 1e-10"};
        QTest::newRow("diode reversed") << 4 << "a"
                                        << "b" << -3.0 << QStringList{"G a b 1e-10"};
    }

    void stamps()
    {
        QFETCH(int, which);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, across);
        QFETCH(QStringList, stamps);
        Recorder r;
        // Only a gets a potential and b reads as 0, so across is the voltage from a to b in the
        // diode rows. The resistor and source rows expect stamps that do not depend on it.
        r.potentials.insert(QStringLiteral("a"), across);
        switch (which) {
        case 0: stampResistor(r.context, a, b, 0); break;
        case 1: stampResistor(r.context, a, b, -5); break;
        case 2: stampResistor(r.context, a, b, 1e10); break;
        case 3: stampSource(r.context, a, b, 5, 25); break;
        default: stampDiode(r.context, a, b, 0.7, 2); break;
        }
        // Comparing whole lists also catches an extra stamp, and for a missing pin the list must
        // be empty: no half of a source may remain.
        QCOMPARE(r.stamps, stamps);
    }
};

QTEST_GUILESS_MAIN(ModelStampsTest)
#include "tst_modelstamps.moc"
