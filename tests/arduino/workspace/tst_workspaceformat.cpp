// The workspace's value formatters, pin tooltips, grid rule and compact
// spin box.
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/ScopeText.h"
#include "arduino/workspace/WorkspaceFormat.h"

#include <QApplication>
#include <QTest>

#include <limits>

using namespace studio::arduino;
using namespace studio::arduino::workspace;

// Fixed inputs go through the workspace's formatting helpers, and the exact text, point or colour
// that comes back is compared. Functions ending in _data fill a table, and Qt Test calls the
// function of the same name once per row, fetching the columns by name. The rows sit mainly on the
// borders where a unit, a rounding direction or a description changes, so moving such a border in
// the helpers shows up as one named row. No state is shared between the tests; the widget and icon
// checks create their own objects.
class WorkspaceFormatTest : public QObject
{
    Q_OBJECT

private slots:
    // The unit depends on the magnitude: below 1 A the value is shown in milliamperes, from
    // exactly 1 A in amperes. So 0.0123 becomes 12.3 мА.
    void current_data()
    {
        QTest::addColumn<double>("amperes");
        QTest::addColumn<QString>("text");
        QTest::newRow("milliamperes") << 0.0123 << QStringLiteral("12.3 мА");
        // The sign plays no part in the choice of unit: the magnitude 0.5 is below 1, so the value
        // is multiplied by 1000 and keeps its minus.
        QTest::newRow("negative below one") << -0.5 << QStringLiteral("-500 мА");
        QTest::newRow("one ampere") << 1.0 << QStringLiteral("1 А");
        QTest::newRow("amperes") << 2.5 << QStringLiteral("2.5 А");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0 мА");
    }
    void current()
    {
        QFETCH(double, amperes);
        QFETCH(QString, text);
        QCOMPARE(formatCurrent(amperes), text);
    }

    void resistance_data()
    {
        QTest::addColumn<double>("ohms");
        QTest::addColumn<QString>("text");
        QTest::newRow("ohms") << 220.0 << QStringLiteral("220 Ом");
        QTest::newRow("kilo") << 4700.0 << QStringLiteral("4.7 кОм");
        // The unit is chosen before rounding. 999999.6 is below one million, so it is divided by
        // 1000, and 999.9996 is then rounded to 1000 кОм instead of moving up to 1 МОм.
        QTest::newRow("rounds within kilo") << 999999.6 << QStringLiteral("1000 кОм");
        QTest::newRow("mega") << 1e6 << QStringLiteral("1 МОм");
        // The limit itself still counts as a resistance; one ohm more, as in the next row, is
        // reported as an open circuit.
        QTest::newRow("limit still shown") << 1e9 << QStringLiteral("1000 МОм");
        QTest::newRow("above limit") << 1e9 + 1 << QStringLiteral("Обрыв");
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("Обрыв");
        // NaN compares false with every number, so a plain "greater than limit" test would let it
        // through; it has to end up as an open circuit as well.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("Обрыв");
        // A negative value is scaled by its magnitude and is not taken for an open circuit.
        QTest::newRow("negative kilo") << -5000.0 << QStringLiteral("-5 кОм");
    }
    void resistance()
    {
        QFETCH(double, ohms);
        QFETCH(QString, text);
        QCOMPARE(formatResistance(ohms), text);
    }

    // Five significant digits are kept and trailing zeros dropped: 4.999996 rounds to 5.0000 and
    // is shown as 5. A number with six digits before the point no longer fits, so 123456 switches
    // to exponent form with the mantissa rounded to 1.2346.
    void volts_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounds to five digits") << 4.999996 << QStringLiteral("5 В");
        QTest::newRow("large in exponent form") << 123456.0 << QStringLiteral("1.2346e+05 В");
        QTest::newRow("fraction") << 1.25 << QStringLiteral("1.25 В");
    }
    void volts()
    {
        QFETCH(double, volts);
        QFETCH(QString, text);
        QCOMPARE(formatVolts(volts), text);
    }

    // The description depends on the model, for drivers also on the type, and on the pin's name.
    // The visible part is the label or, when that is empty, the name. A pin that no rule covers
    // shows just that text, without a dash.
    void pinText_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("body");
        QTest::newRow("digital") << "arduino"
                                 << "b"
                                 << "D13"
                                 << ""
                                 << "D13 — цифровой вход / выход";
        QTest::newRow("analog") << "arduino"
                                << "b"
                                << "A5"
                                << ""
                                << "A5 — аналоговый вход";
        // The analog rule ends at A15, so A16 gets no description although it looks like an analog
        // pin.
        QTest::newRow("analog beyond fifteen") << "arduino"
                                               << "b"
                                               << "A16"
                                               << ""
                                               << "A16";
        QTest::newRow("reference") << "arduino"
                                   << "b"
                                   << "AREF"
                                   << ""
                                   << "AREF — опорное напряжение";
        // The number after the dot does not hide the ground rule, and it stays visible in the
        // text.
        QTest::newRow("numbered ground") << "arduino"
                                         << "b"
                                         << "GND.2"
                                         << ""
                                         << "GND.2 — общий провод (−)";
        QTest::newRow("no rule") << "arduino"
                                 << "b"
                                 << "IOREF"
                                 << ""
                                 << "IOREF";
        // The rule is found by the name D2, while the label INT0 is what the user sees; looking
        // the rule up by label would lose the description.
        QTest::newRow("label carries suffix") << "arduino"
                                              << "b"
                                              << "D2"
                                              << "INT0"
                                              << "INT0 — цифровой вход / выход";
        // For this model the text replaces the label altogether: neither "p" nor the label "+" is
        // put in front of it.
        QTest::newRow("led anode") << "led"
                                   << "led"
                                   << "p"
                                   << "+"
                                   << "Анод (+)";
        QTest::newRow("led cathode") << "led"
                                     << "led"
                                     << "n"
                                     << ""
                                     << "Катод (−)";
        QTest::newRow("pot wiper") << "potentiometer"
                                   << "pot"
                                   << "w"
                                   << ""
                                   << "Средний вывод — движок";
        QTest::newRow("pot far end") << "potentiometer"
                                     << "pot"
                                     << "b"
                                     << ""
                                     << "Крайний вывод 3";
        // The driver rows share the model "stepper" and differ in type and pin name. MS1 and MODE0
        // are different names on two driver types that lead to the same description.
        QTest::newRow("driver microstep") << "stepper"
                                          << "stepper-driver-a4988"
                                          << "MS1"
                                          << ""
                                          << "MS1 — выбор микрошага";
        QTest::newRow("driver mode") << "stepper"
                                     << "stepper-driver-drv8825"
                                     << "MODE0"
                                     << ""
                                     << "MODE0 — выбор микрошага";
        QTest::newRow("driver coil") << "stepper"
                                     << "stepper-driver-uln2003"
                                     << "IN3"
                                     << ""
                                     << "IN3 — вход управления обмоткой";
        QTest::newRow("driver motor supply") << "stepper"
                                             << "stepper-driver-tb6612"
                                             << "VM"
                                             << ""
                                             << "VM — питание двигателя (+)";
        QTest::newRow("other model") << "resistor"
                                     << "resistor"
                                     << "a"
                                     << ""
                                     << "a";
    }
    // Each expected text starts with the component's title on a line of its own, so the rows list
    // only what follows the line break.
    void pinText()
    {
        QFETCH(QString, model);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, body);
        ComponentDefinition definition;
        definition.type = type;
        definition.title = QStringLiteral("Деталь");
        definition.model = model;
        PinDefinition pin{name, label, QPointF()};
        QCOMPARE(pinDescription(&definition, pin), QStringLiteral("Деталь\n") + body);
    }

    // An empty result means that there is no tooltip text at all. Breadboard holes get none even
    // though this one has a name and a label, and a null definition is accepted and gives the same
    // result.
    void pinTextWithoutDescription()
    {
        ComponentDefinition breadboard;
        breadboard.model = QStringLiteral("breadboard");
        const PinDefinition hole{QStringLiteral("A1"), QStringLiteral("A1"), QPointF()};
        QVERIFY(pinDescription(&breadboard, hole).isEmpty());
        QVERIFY(pinDescription(nullptr, hole).isEmpty());
    }

    // The step is 10 and each coordinate is rounded by itself, with halves going away from zero.
    // 14.9 is 1.49 steps and becomes 10, while -15 is -1.5 steps and becomes -20, not -10.
    void grid_data()
    {
        QTest::addColumn<QPointF>("in");
        QTest::addColumn<QPointF>("out");
        QTest::newRow("halves away from zero") << QPointF(14.9, -15) << QPointF(10, -20);
        QTest::newRow("positive halves") << QPointF(15, 5) << QPointF(20, 10);
        QTest::newRow("on grid") << QPointF(-30, 40) << QPointF(-30, 40);
    }
    void grid()
    {
        QFETCH(QPointF, in);
        QFETCH(QPointF, out);
        QCOMPARE(snapToGrid(in), out);
    }

    // The box allows three decimals but shows only those that are needed. 2.5 loses two zeros, 2.0
    // loses the decimal separator as well, and 0.125 keeps all its digits. The last row checks
    // that the trimming also works with a comma.
    void compactSpinBox_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("trailing zero") << "C" << 2.5 << "2.5";
        QTest::newRow("whole") << "C" << 2.0 << "2";
        QTest::newRow("all decimals") << "C" << 0.125 << "0.125";
        QTest::newRow("comma locale") << "ru_RU" << 2.5 << "2,5";
    }
    void compactSpinBox()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        CompactNumberSpinBox box;
        QLocale chosen(locale);
        // The options are set before the locale is handed over, because the box keeps its own copy
        // and would not see a later change.
        chosen.setNumberOptions(QLocale::OmitGroupSeparator);
        box.setLocale(chosen);
        // Decimals and range come before the value: QDoubleSpinBox rounds to the decimals in
        // force, two by default, so 0.125 would already have lost its last digit if it were set
        // first.
        box.setDecimals(3);
        box.setRange(-100, 100);
        box.setValue(value);
        QCOMPARE(box.text(), text);
    }

    // Scopes are counted from 0 in code and from 1 in the title, so index 1 reads as 2. Trace
    // colours repeat: index 6 gives the same colour as index 0, so a high index still gets a
    // colour.
    void scopeTexts()
    {
        QCOMPARE(scopeTitle(1), QStringLiteral("Осциллограф 2"));
        QCOMPARE(modelTimeText(0), QStringLiteral("Время модели 0.000 с"));
        QCOMPARE(scopeTraceColor(6, true), scopeTraceColor(0, true));
        QCOMPARE(scopeTraceColor(2, false), QColor("#f58a9c"));
    }

    // Samples single pixels of the drawn icon: (30, 32) lies inside the symbol, near the centre of
    // the 64 by 64 image, and (2, 2) in the corner, which must stay fully transparent. Moving or
    // shrinking the symbol could put the first point outside it.
    void runIconsDifferByState()
    {
        const QIcon run = runControlIcon(false, true);
        const QImage normal = run.pixmap(64, 64, QIcon::Normal).toImage();
        const QImage disabled = run.pixmap(64, 64, QIcon::Disabled).toImage();
        // rgb() leaves out the transparency of the pixel, so this compares the colour alone.
        QCOMPARE(normal.pixelColor(30, 32).rgb(), QColor("#12834d").rgb());
        QCOMPARE(disabled.pixelColor(30, 32).rgb(), QColor("#8a9894").rgb());
        QCOMPARE(normal.pixelColor(2, 2).alpha(), 0);
    }
};

// The main() made here creates a QApplication, which the spin box and the icon's pixmaps need even
// though no window is shown.
QTEST_MAIN(WorkspaceFormatTest)
#include "tst_workspaceformat.moc"
