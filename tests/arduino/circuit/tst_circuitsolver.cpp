// The solver end to end: preparation messages, Newton, results, damage and
// commit, on small documents built from catalogue kinds.
#include "arduino/circuit/CircuitSolver.h"
#include "CircuitFixture.h"

#include <QtTest>

#include <cmath>
#include <tuple>

using namespace studio::arduino;
using namespace circuittest;

namespace {

using Inputs = QMap<QString, double>;

PinRef pin(const char *component, const char *name)
{
    return {QString::fromUtf8(component), QString::fromUtf8(name)};
}

// A missing key comes back as NaN, so a check such as fabs(voltage(...) - x) < eps turns false
// instead of taking the missing net for 0 V. Reads written directly as s.currents.value(...) or
// s.values.value(...) lack this guard and give 0.0 for a missing key.
double voltage(const CircuitSolution &s, const char *key)
{
    return s.voltages.value(QString::fromUtf8(key), qQNaN());
}

// Where two solutions part beyond rounding (empty: nowhere), member by member.
QString partsFrom(const CircuitSolution &a, const CircuitSolution &b)
{
    // The tuples hold pointers, so no map is copied. The four maps must share one type, because
    // the braced list needs identical tuple types. The members ok, message and warnings are not
    // compared here; callers that care about them check them separately.
    for (const auto &[name, x, y] :
         {std::tuple{"voltages", &a.voltages, &b.voltages}, std::tuple{"currents", &a.currents, &b.currents},
          std::tuple{"pin currents", &a.pinCurrents, &b.pinCurrents}, std::tuple{"values", &a.values, &b.values}}) {
        // Comparing the key lists first is what makes the lockstep walk below valid: its loop
        // tests the end of x alone and would run past the end of y if y were shorter.
        if (x->keys() != y->keys())
            return QLatin1String(name);
        for (auto i = x->cbegin(), j = y->cbegin(); i != x->cend(); ++i, ++j) {
            // The allowance is relative above 1 and absolute below it: 5e-12 for a value of 5,
            // 1e-12 for a current of 0.005. The test is written as a negated <= so that a NaN on
            // either side counts as a difference; a plain > would let it through.
            if (!(std::fabs(*i - *j) <= 1e-12 * std::max(1.0, std::fabs(*j))))
                return QLatin1String(name) + QLatin1Char(' ') + i.key();
        }
    }
    if (a.texts != b.texts)
        return QStringLiteral("texts");
    // The empty string means agreement, so callers test isEmpty() and print a non-empty result as
    // the reason of the failure.
    return {};
}

} // namespace

// Lets a whole CircuitDocument be a column of a QtTest data table, which stores its cells by meta
// type. The macro has to stand at global scope, outside any namespace, and ahead of the first
// addColumn or QFETCH with this type. Maps and lists of types Qt already knows need no such line.
Q_DECLARE_METATYPE(CircuitDocument)

class CircuitSolverTest : public QObject
{
    Q_OBJECT

private slots:
    // Pairs a document or a drive that preparation must refuse with the exact message it has to
    // give. Apart from the first rows, which test the step itself, dt is 0, a valid step that asks
    // for an operating point, so the step cannot be the cause of the refusal.
    void preparationMessages_data()
    {
        QTest::addColumn<CircuitDocument>("doc");
        QTest::addColumn<double>("dt");
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<Inputs>("pullups");
        QTest::addColumn<QString>("message");

        // A sound circuit that the rows copy and spoil in one place. Each block works on its own
        // copy, so a fault added for one row does not reach the next.
        const CircuitDocument base = supplied();
        QTest::newRow("negative step") << base << -0.001 << Inputs{} << Inputs{}
                                       << QStringLiteral("Некорректный шаг расчёта схемы.");
        // NaN and infinity have rows of their own because neither is caught by a test such as dt <
        // 0: every ordered comparison with NaN is false, and infinity is positive.
        QTest::newRow("NaN step") << base << qQNaN() << Inputs{} << Inputs{}
                                  << QStringLiteral("Некорректный шаг расчёта схемы.");
        QTest::newRow("infinite step") << base << qInf() << Inputs{} << Inputs{}
                                       << QStringLiteral("Некорректный шаг расчёта схемы.");
        {
            CircuitDocument d = base;
            CircuitComponent r = part("r", "resistor");
            // The kind is known and its version 1 has a model, so the version alone causes the
            // refusal. The message quotes the kind's title and its status text along with the
            // version.
            r.version = 2;
            d.components.append(r);
            QTest::newRow("version 2") << d << 0.0 << Inputs{} << Inputs{}
                                       << QStringLiteral(
                                              "Для компонента «Резистор» нет модели версии 2: Модель доступна");
        }
        {
            CircuitDocument d = base;
            // With no catalogue entry there is no title to quote, so the message falls back to the
            // raw kind name. It also shows that part() leaves a component at version 1.
            d.components.append(part("x", "no-such-kind"));
            QTest::newRow("unknown kind")
                << d << 0.0 << Inputs{} << Inputs{}
                << QStringLiteral("Для компонента «no-such-kind» нет модели версии 1: неизвестный компонент");
        }
        {
            CircuitDocument d = base;
            // This kind has a title, unlike the unknown one above, but no model yet. The refusal
            // therefore quotes the title and a status that says the model is planned.
            d.components.append(part("x", "tilt-sensor"));
            QTest::newRow("planned kind")
                << d << 0.0 << Inputs{} << Inputs{}
                << QStringLiteral(
                       "Для компонента «Датчик наклона» нет модели версии 1: Модель запланирована; симуляция пока недоступна");
        }
        {
            CircuitDocument d = base;
            // The id "v" is already taken by the source in the base document. Results, states and
            // pin keys are all addressed by component id, so a second "v" would make them
            // ambiguous.
            d.components.append(part("v", "voltage-source"));
            QTest::newRow("duplicate id")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Повторяется идентификатор компонента: v");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("bb", "breadboard-half"), {{"rows", 10}}));
            QTest::newRow("breadboard rows")
                << d << 0.0 << Inputs{} << Inputs{}
                << QStringLiteral("Топология макетной платы задаётся её моделью и не может изменяться параметрами.");
        }
        {
            CircuitDocument d = base;
            // The component exists and the pin does not. The base document already holds wire w1,
            // so the wire added by link() becomes w2, the name the message gives.
            link(d, {{"v:p", "v:q"}});
            QTest::newRow("wire to a missing pin")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Провод w2 подключён к отсутствующему выводу.");
        }
        {
            // This block cannot start from the base document, whose ground and source would supply
            // the reference potential that has to be absent here.
            CircuitDocument d = document(false);
            d.components.append(part("led", "led"));
            d.components.append(part("r", "resistor"));
            QTest::newRow("no reference")
                << d << 0.0 << Inputs{} << Inputs{}
                << QStringLiteral("Добавь землю или источник питания: у схемы нет опорного потенциала.");
        }
        {
            // Both resistors are invalid, one with zero and one with a negative value, and the
            // message names r2. When several parts are bad, the last one found is reported, so
            // leaving the check at the first bad part would change this result.
            CircuitDocument d = base;
            d.components.append(with(part("r1", "resistor"), {{"resistance", 0}}));
            d.components.append(with(part("r2", "resistor"), {{"resistance", -5}}));
            QTest::newRow("the later of two bad resistors")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Сопротивление должно быть положительным: r2");
        }
        {
            CircuitDocument d = base;
            // The parameter is the string "5", not the number 5. Text is refused even when it
            // could be read as a valid number.
            d.components.append(with(part("r", "resistor"), {{"resistance", "5"}}));
            QTest::newRow("resistance as text")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Сопротивление должно быть положительным: r");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("r", "resistor"), {{"powerRating", 0}}));
            QTest::newRow("power rating")
                << d << 0.0 << Inputs{} << Inputs{}
                << QStringLiteral("Допустимая мощность резистора должна быть положительной: r");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("c", "capacitor"), {{"capacitance", 0}}));
            QTest::newRow("capacitance") << d << 0.0 << Inputs{} << Inputs{}
                                         << QStringLiteral("Ёмкость должна быть положительной: c");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("l", "inductor"), {{"inductance", -1}}));
            QTest::newRow("inductance") << d << 0.0 << Inputs{} << Inputs{}
                                        << QStringLiteral("Индуктивность должна быть положительной: l");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("d", "diode"), {{"onResistance", 0}}));
            QTest::newRow("diode") << d << 0.0 << Inputs{} << Inputs{}
                                   << QStringLiteral("Некорректные параметры диода: d");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("z", "zener"), {{"zenerVoltage", 0}}));
            QTest::newRow("zener") << d << 0.0 << Inputs{} << Inputs{}
                                   << QStringLiteral("Напряжение стабилизации должно быть положительным: z");
        }
        {
            CircuitDocument d = base;
            // The position is a fraction of the track, so 1.5 lies above the upper end. This
            // message carries no component id, unlike those for resistors or diodes.
            d.components.append(with(part("pot", "potentiometer"), {{"position", 1.5}}));
            QTest::newRow("potentiometer") << d << 0.0 << Inputs{} << Inputs{}
                                           << QStringLiteral("Положение потенциометра должно быть в диапазоне 0…1.");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("s", "voltage-source"), {{"voltage", 200000}}));
            QTest::newRow("source voltage")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Недопустимое напряжение источника: s");
        }
        {
            CircuitDocument d = base;
            // The limit of 2000 is positive and still refused with this message, so the same
            // wording also covers values above the permitted range.
            d.components.append(with(part("s", "voltage-source"), {{"currentLimit", 2000}}));
            QTest::newRow("current limit")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Ограничение тока должно быть положительным: s");
        }
        {
            CircuitDocument d = base;
            // The word "ohms" is not a mode. The accepted spelling for this measurement is
            // "resistance", as the ohmmeter tests below use it.
            d.components.append(with(part("m", "multimeter"), {{"mode", "ohms"}}));
            QTest::newRow("meter mode") << d << 0.0 << Inputs{} << Inputs{}
                                        << QStringLiteral("Мультиметр: выбери напряжение, ток или сопротивление.");
        }
        {
            CircuitDocument d = base;
            d.components.append(with(part("sg", "signal-generator"), {{"waveform", "saw"}}));
            QTest::newRow("generator") << d << 0.0 << Inputs{} << Inputs{}
                                       << QStringLiteral("Недопустимые параметры генератора сигналов.");
        }
        {
            CircuitDocument d = base;
            // The document's board profile and the board part drawn in it have to agree. Here the
            // profile says mega while the part is an Uno.
            d.board = QStringLiteral("mega");
            d.components.append(part("uno", "arduino-uno"));
            QTest::newRow("board profile")
                << d << 0.0 << Inputs{} << Inputs{}
                << QStringLiteral("Плата на схеме не совпадает с выбранным профилем Arduino.");
        }
        {
            CircuitDocument d = base;
            d.components.append(part("uno", "arduino-uno"));
            // The shorted supply is the board's own 5 V regulator. It is reported as "uno/5V",
            // with a slash, the name its branch also has among the currents of a solution; with a
            // colon the text would name the pin.
            link(d, {{"uno:5V", "uno:GND"}});
            QTest::newRow("shorted board rail")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Короткое замыкание источника питания «uno/5V».");
        }
        // The drive maps are checked against the document too. The circuit itself is sound in this
        // row and the next two, so the key or its value is the only reason to refuse.
        QTest::newRow("input of a missing part") << base << 0.0 << Inputs{{"nobody:D3", 5}} << Inputs{}
                                                 << QStringLiteral("Недопустимый контакт внешнего сигнала: nobody:D3");
        // The pin v:p exists, so this row isolates the value: an infinite level gets the same
        // message as an unknown contact.
        QTest::newRow("input not finite") << base << 0.0 << Inputs{{"v:p", qInf()}} << Inputs{}
                                          << QStringLiteral("Недопустимый контакт внешнего сигнала: v:p");
        QTest::newRow("pull-up of a missing pin")
            << base << 0.0 << Inputs{} << Inputs{{"v:x", 5}} << QStringLiteral("Недопустимый контакт подтяжки: v:x");
        {
            CircuitDocument d = base;
            d.components.append(part("b", "battery-9v"));
            // The battery's two terminals share one net, which would force 9 V across a plain
            // conductor. Preparation finds this from the wiring, before any equations are solved.
            link(d, {{"b:p", "b:n"}});
            QTest::newRow("shorted battery")
                << d << 0.0 << Inputs{} << Inputs{} << QStringLiteral("Короткое замыкание источника питания «b».");
        }
    }

    // Runs one row on a new solver and checks both halves of a refusal: the message is exact, and
    // nothing has leaked out of the attempt. The solution has no voltages or warnings, and the
    // solver keeps its clock and last voltages untouched.
    void preparationMessages()
    {
        QFETCH(CircuitDocument, doc);
        QFETCH(double, dt);
        QFETCH(Inputs, inputs);
        QFETCH(Inputs, pullups);
        QFETCH(QString, message);
        CircuitSolver solver;
        // The order of the arguments matters: inputs, then the step, then the pull-ups. Both maps
        // have the same type, so swapping them would compile and then fail with the other map's
        // message.
        const CircuitSolution s = solver.solve(doc, inputs, dt, pullups);
        QVERIFY(!s.ok);
        QCOMPARE(s.message, message);
        QVERIFY(s.voltages.isEmpty());
        QVERIFY(s.warnings.isEmpty());
        QCOMPARE(solver.time, 0.0);
        QVERIFY(solver.lastVoltages.isEmpty());
    }

    void unsoundDriveAfterSoundOnes_data()
    {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<Inputs>("pullups");
        QTest::addColumn<Inputs>("badInputs");
        QTest::addColumn<Inputs>("badPullups");
        QTest::addColumn<QString>("message");
        // A drive of 5 V on the source's own 5 V pin, valid both as an input and as a pull-up, so
        // the rows can use it on either side.
        const Inputs sound{{"v:p", 5}};
        // The set of keys stays exactly the same and only the number turns bad. A solver that
        // remembered the keys as checked and skipped the values would miss it.
        QTest::newRow("input turned infinite") << sound << Inputs{} << Inputs{{"v:p", qInf()}} << Inputs{}
                                               << QStringLiteral("Недопустимый контакт внешнего сигнала: v:p");
        QTest::newRow("input turned NaN") << sound << sound << Inputs{{"v:p", qQNaN()}} << sound
                                          << QStringLiteral("Недопустимый контакт внешнего сигнала: v:p");
        QTest::newRow("pull-up turned infinite") << Inputs{} << sound << Inputs{} << Inputs{{"v:p", -qInf()}}
                                                 << QStringLiteral("Недопустимый контакт подтяжки: v:p");
        // Here the sound key is still present and an unknown one has joined it. The message must
        // name the unknown key, not the one that was accepted before.
        QTest::newRow("input of a missing part beside a sound one")
            << sound << Inputs{} << Inputs{{"nobody:D3", 5}, {"v:p", 5}} << Inputs{}
            << QStringLiteral("Недопустимый контакт внешнего сигнала: nobody:D3");
    }

    // Maps found sound before say nothing of others over the same tables,
    // and the sound ones stay so after a refused one.
    void unsoundDriveAfterSoundOnes()
    {
        QFETCH(Inputs, inputs);
        QFETCH(Inputs, pullups);
        QFETCH(Inputs, badInputs);
        QFETCH(Inputs, badPullups);
        QFETCH(QString, message);
        const CircuitDocument d = supplied();
        CircuitSolver solver;
        // Three equal solves give the solver time to build its tables and to start reusing them,
        // so the bad drive meets a warmed-up solver and not a new one.
        for (int i = 0; i < 3; ++i)
            QVERIFY(solver.solve(d, inputs, 0.001, pullups).ok);
        const CircuitSolution bad = solver.solve(d, badInputs, 0.001, badPullups);
        QVERIFY(!bad.ok);
        QCOMPARE(bad.message, message);
        // After the refusal the sound drive has to work again at once, first through settle() and
        // at the end through solve(). Between them the bad drive is refused by settle() as well,
        // so both entry points make the check.
        QVERIFY(solver.settle(d, inputs, pullups).ok);
        QVERIFY(!solver.settle(d, badInputs, badPullups).ok);
        QVERIFY(solver.solve(d, inputs, 0.001, pullups).ok);
    }

    // An empty document is a success, not a case of the missing reference potential, which is an
    // error for a document with parts. Nothing is committed either: the clock stays at 0 although
    // the step was 1 ms.
    void emptyDocumentSolvesWithoutCommit()
    {
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(document(), {}, 0.001, {});
        QVERIFY(s.ok);
        QVERIFY(s.message.isEmpty());
        QVERIFY(s.voltages.isEmpty());
        QCOMPARE(solver.time, 0.0);
    }

    void unknownLimit_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("ok");
        QTest::newRow("1200") << 0 << true;
        QTest::newRow("1201") << 1 << false;
    }

    // 599 floating resistors (2 nodes each) and a source with its own node
    // make 1200 unknowns; one more resistor leg on its own net makes 1201.
    void unknownLimit()
    {
        QFETCH(int, extra);
        QFETCH(bool, ok);
        CircuitDocument d = supplied();
        // None of these resistors is wired, so their ends form separate nets: 599 × 2 = 1198
        // unknowns. The source with its node adds two more and brings the circuit to exactly 1200,
        // the largest size accepted.
        for (int i = 0; i < 599; ++i)
            d.components.append(part(QStringLiteral("r%1").arg(i), "resistor"));
        if (extra) {
            d.components.append(part("last", "resistor"));
            // One end of the last resistor goes to ground, which is the reference and adds no
            // unknown. The open end adds one, so the total is 1201; leaving both ends open would
            // overshoot the limit by two.
            link(d, {{"last:a", "g:gnd"}});
        }
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QCOMPARE(s.ok, ok);
        if (!ok)
            QCOMPARE(s.message, QStringLiteral("Схема превышает ограничение текущего решателя: 1200 узлов."));
    }

    // Checks a linear circuit against hand calculation: 5 V over 1 kΩ and 2 kΩ gives 5 × 2/3 ≈
    // 3.333 V in the middle and 5/3000 ≈ 1.667 mA through both resistors.
    void dividerConvergesInTwoPasses()
    {
        CircuitDocument d = supplied();
        d.components.append(part("r1", "resistor"));
        d.components.append(with(part("r2", "resistor"), {{"resistance", 2000}}));
        link(d, {{"v:p", "r1:a"}, {"r1:b", "r2:a"}, {"r2:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        // A linear circuit is already exact after one Newton pass, and a second is enough to see
        // that nothing moves any more. A higher count would mean that some linear part is being
        // treated as nonlinear.
        QVERIFY(solver.lastPassCount() <= 2);
        // Within the 1 TΩ leak of every node.
        QVERIFY(std::fabs(voltage(s, "r1:b") - 10.0 / 3) < 1e-8);
        // The leak at the middle node draws about 3.3e-12 A. Through the divider's 667 Ω this
        // shifts the voltage by about 2.2e-9 V and the current in r1 by about 2.2e-12 A, which is
        // why the tolerances are 1e-8 and 1e-11.
        QVERIFY(std::fabs(s.currents.value("r1") - 5.0 / 3000) < 1e-11);
        // The source delivers power: a negative branch current and pin current.
        QVERIFY(std::fabs(s.currents.value("v") + 5.0 / 3000) < 1e-11);
        QVERIFY(s.pinCurrents.value("v:p") < 0);
        QVERIFY(s.currents.value("wire:w1") >= 0);
    }

    // A long run whose driven pins come and go in a cycle of several sets:
    // every solution has the keys and numbers a solver new to the document
    // finds for the same step, whichever sets came before it.
    void resultsFollowTheDrivenPins_data()
    {
        QTest::addColumn<QList<QStringList>>("cycle");
        QTest::addColumn<bool>("settles");
        // The sets overlap on purpose: D2 stands alone and then beside D4, D3 alone and then with
        // D4 and D5. Tables kept for one set must not be taken for another that shares a pin with
        // it.
        const QList<QStringList> fiveSets{{"D2"}, {"D3"}, {"D2", "D4"}, {"D5"}, {"D3", "D4", "D5"}};
        QTest::newRow("five sets, timed solves") << fiveSets << false;
        QTest::newRow("five sets, settles") << fiveSets << true;
        QTest::newRow("none and all in turn") << QList<QStringList>{{}, {"D2", "D3", "D4", "D5"}} << false;
        // Nine different sets run for four rounds, so a set comes back only after eight others
        // have been solved in between.
        QTest::newRow("nine sets") << QList<QStringList>{{"D2"},       {"D3"},       {"D4"},
                                                         {"D5"},       {"D2", "D3"}, {"D3", "D4"},
                                                         {"D4", "D5"}, {"D2", "D5"}, {"D2", "D3", "D4", "D5"}}
                                   << false;
    }

    // Compares one long-lived solver with a new one at every step. The circuit holds only a board
    // and resistors, with no capacitor or inductor, so a solution depends on the present drive
    // alone and a solver without history is a fair reference.
    void resultsFollowTheDrivenPins()
    {
        QFETCH(QList<QStringList>, cycle);
        QFETCH(bool, settles);
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        const char *pins[] = {"D2", "D3", "D4", "D5"};
        for (int i = 0; i < 4; ++i) {
            const QString id = QStringLiteral("r%1").arg(i);
            // The four loads differ, 220, 440, 660 and 880 Ω, so swapping the results of two pins
            // would show up in the numbers.
            d.components.append(with(part(id, "resistor"), {{"resistance", 220.0 * (i + 1)}}));
            d.wires.append(wire(QStringLiteral("a%1").arg(i), {QStringLiteral("uno"), QString::fromLatin1(pins[i])},
                                {id, QStringLiteral("a")}));
            d.wires.append(wire(QStringLiteral("b%1").arg(i), {id, QStringLiteral("b")},
                                {QStringLiteral("uno"), QStringLiteral("GND")}));
        }
        CircuitSolver running;
        for (int round = 0; round < 4; ++round) {
            for (qsizetype k = 0; k < cycle.size(); ++k) {
                Inputs inputs;
                // The level depends on the round and on the place in the cycle, for example 5 −
                // 0.5 − 0.03 = 4.47 V in round 2 for set 3. A set therefore returns with a new
                // level each round, and numbers stored from its last turn cannot pass for the
                // right ones.
                for (const QString &p : cycle.at(k))
                    inputs.insert(QStringLiteral("uno:") + p, 5.0 - 0.25 * round - 0.01 * double(k));
                const QString at = QStringLiteral("round %1, set %2").arg(round).arg(k);
                CircuitSolver fresh;
                const CircuitSolution a = settles ? running.settle(d, inputs, {}) : running.solve(d, inputs, 0.001, {});
                const CircuitSolution b = settles ? fresh.settle(d, inputs, {}) : fresh.solve(d, inputs, 0.001, {});
                QVERIFY2(a.ok && b.ok, qPrintable(at));
                for (const auto &[name, x, y] : {std::tuple{"voltages", &a.voltages, &b.voltages},
                                                 std::tuple{"currents", &a.currents, &b.currents},
                                                 std::tuple{"pin currents", &a.pinCurrents, &b.pinCurrents},
                                                 std::tuple{"values", &a.values, &b.values}}) {
                    // Unlike partsFrom(), this copy of the comparison names the round, the set and
                    // the key at the place where it fails. The key lists have to match before the
                    // loop, which walks both maps in step.
                    QVERIFY2(x->keys() == y->keys(), qPrintable(at + QLatin1Char(' ') + QLatin1String(name)));
                    for (auto i = x->cbegin(), j = y->cbegin(); i != x->cend(); ++i, ++j)
                        QVERIFY2(std::fabs(*i - *j) <= 1e-12 * std::max(1.0, std::fabs(*j)),
                                 qPrintable(at + QLatin1Char(' ') + i.key()));
                }
                // A driven pin's current is its own: what it drives through its resistor.
                for (int i = 0; i < 4; ++i) {
                    const QString key = QStringLiteral("uno:") + QLatin1String(pins[i]);
                    // All four pins are wired to resistors, yet only those in the current drive
                    // may have a pin current. An entry left from an earlier set would fail here.
                    QCOMPARE(a.pinCurrents.contains(key), inputs.contains(key));
                }
            }
        }
    }

    // Three inverters in a ring have no stable state: going round the loop inverts a level three
    // times, so a high output demands a low one. With the 1 ms step the solver must give up
    // cleanly and not loop forever.
    void notRingNeverConverges()
    {
        CircuitDocument d = supplied();
        // The supply and ground of each gate are wired by hand with readable wire names, because
        // the gates only drive their outputs when powered. Without this the ring would float and
        // could settle.
        for (const char *id : {"n1", "n2", "n3"}) {
            d.components.append(part(id, "logic-not"));
            d.wires.append(wire(QStringLiteral("vcc-%1").arg(id), pin("v", "p"), {QString::fromUtf8(id), "VCC"}));
            d.wires.append(wire(QStringLiteral("gnd-%1").arg(id), pin("g", "gnd"), {QString::fromUtf8(id), "GND"}));
        }
        link(d, {{"n1:Y", "n2:A"}, {"n2:Y", "n3:A"}, {"n3:Y", "n1:A"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0.001, {});
        QVERIFY(!s.ok);
        QCOMPARE(s.message,
                 QStringLiteral("Не удалось найти устойчивую рабочую точку схемы. Проверь обратные связи и питание."));
        // One hundred passes is the cap on the search, and this circuit has to use all of them.
        // After such a failure the clock has not moved, although a step was requested.
        QCOMPARE(solver.lastPassCount(), 100);
        QCOMPARE(solver.time, 0.0);
    }

    void gates_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("vcc");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("y");
        QTest::newRow("nand 1,0") << "logic-nand" << 5.0 << 5.0 << 0.0 << 5.0;
        QTest::newRow("nand 1,1") << "logic-nand" << 5.0 << 5.0 << 5.0 << 0.0;
        // The threshold is half the supply and is strict: with 5 V an input of exactly 2.5 V
        // counts as low, so the AND gives 0 although its other input is high.
        QTest::newRow("input at exactly half is low") << "logic-and" << 5.0 << 2.5 << 5.0 << 0.0;
        QTest::newRow("xor") << "logic-xor" << 5.0 << 0.0 << 5.0 << 5.0;
        QTest::newRow("nor") << "logic-nor" << 5.0 << 0.0 << 0.0 << 5.0;
        // At 3.3 V the output follows the supply and reads 3.3 V, not 5 V. The threshold moves
        // with it to 1.65 V.
        QTest::newRow("or") << "logic-or" << 3.3 << 0.0 << 3.3 << 3.3;
        // The inverter has a single input, so in these rows the value in column b is a filler that
        // gates() does not use.
        QTest::newRow("not") << "logic-not" << 5.0 << 0.0 << 0.0 << 5.0;
        QTest::newRow("supply 6.0 is driven") << "logic-not" << 6.0 << 0.0 << 0.0 << 6.0;
        // A powered inverter with a low input would give a high output, so the 0 V expected here
        // can only mean that the output is not driven. The limits themselves still count as
        // inside, as the 6.0 V row shows.
        QTest::newRow("supply 6.1 floats") << "logic-not" << 6.1 << 0.0 << 0.0 << 0.0;
        QTest::newRow("supply 1.9 floats") << "logic-not" << 1.9 << 0.0 << 0.0 << 0.0;
    }

    // The gate's supply and inputs are microcontroller pins (25 Ω each), the
    // output is unloaded.
    void gates()
    {
        QFETCH(QString, type);
        QFETCH(double, vcc);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, y);
        CircuitDocument d = document(false);
        d.components.append(part("g", "ground"));
        d.components.append(part("x", type.toUtf8().constData()));
        link(d, {{"x:GND", "g:gnd"}});
        Inputs in{{"x:VCC", vcc}, {"x:A", a}};
        // The inverter is driven on A alone; the other kinds also get a level on B.
        if (type != QLatin1String("logic-not"))
            in.insert("x:B", b);
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, in, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(std::fabs(voltage(s, "x:Y") - y) < 1e-6, qPrintable(QString::number(voltage(s, "x:Y"))));
        // The gate's own value is its logic state, 1 or 0, whatever the supply voltage, while the
        // output net carries the real level. A floating output counts as 0.
        QCOMPARE(s.values.value("x"), y > 0 ? 1.0 : 0.0);
        const bool outside = vcc < 2 || vcc > 6;
        // Comparing with "outside" tests both directions: the warning has to appear beyond 2–6 V
        // and has to be absent within the range.
        QCOMPARE(s.warnings.contains(QStringLiteral("Логический элемент x: питание вне диапазона модели 2–6 В.")),
                 outside);
    }

    void diodes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("series");
        QTest::addColumn<double>("current");
        QTest::addColumn<QStringList>("warnings");
        // The LED conducts as a 2 V drop in series with 10 Ω, so the current is (5 − 2) / (220 +
        // 10) ≈ 13 mA.
        QTest::newRow("LED through 220 Ω") << "led" << 5.0 << 220.0 << 3.0 / 230 << QStringList{};
        // With only 10 Ω in series the same formula gives 3/20 = 150 mA, well over the 40 mA
        // mentioned in the warning. The solve still succeeds, since an overload is reported and
        // not refused.
        QTest::newRow("LED through 10 Ω")
            << "led" << 5.0 << 10.0 << 3.0 / 20
            << QStringList{QStringLiteral("Ток светодиода d превышает 40 мА: нужен ограничивающий резистор.")};
        // A blocking diode still conducts a little: −9 V at 1e-10 S gives −9e-10 A. The small
        // series resistor leaves practically the whole 9 V across the LED, which is what triggers
        // the warning.
        QTest::newRow("LED reversed") << "led" << -9.0 << 0.01 << -9e-10
                                      << QStringList{QStringLiteral("Опасное обратное напряжение диода d.")};
        // Beyond 5.1 V the zener conducts backwards through 10 Ω, so the current is (9 − 5.1) /
        // (10 + 0.01) ≈ 0.39 A, counted negative. This is its normal use and must not raise the
        // reverse voltage warning of the row above.
        QTest::newRow("zener reversed") << "zener" << -9.0 << 0.01 << -(9 - 5.1) / 10.01 << QStringList{};
        // The plain diode drops 0.7 V with 10 Ω in series: 4.3 / 1010 ≈ 4.26 mA.
        QTest::newRow("diode forward") << "diode" << 5.0 << 1000.0 << 4.3 / 1010 << QStringList{};
    }

    void diodes()
    {
        QFETCH(QString, type);
        QFETCH(double, volts);
        QFETCH(double, series);
        QFETCH(double, current);
        QFETCH(QStringList, warnings);
        // Negative volts turn the supply round and so reverse the diode, with the wiring left as
        // it is.
        CircuitDocument d = supplied(volts);
        d.components.append(with(part("r", "resistor"), {{"resistance", series}}));
        d.components.append(part("d", type.toUtf8().constData()));
        link(d, {{"v:p", "r:a"}, {"r:b", "d:p"}, {"d:n", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        // The relative part serves the ordinary currents and the absolute part the leakage row: of
        // 9e-10 A a relative 1e-7 would be far below what the solve can promise, while 1e-11 still
        // checks it to about one percent.
        QVERIFY2(std::fabs(s.currents.value("d") - current) <= 1e-11 + 1e-7 * std::fabs(current),
                 qPrintable(QString::number(s.currents.value("d"), 'g', 12)));
        // The value is a brightness: the current over 20 mA, clamped to 0…1. So 13 mA gives about
        // 0.65, 150 mA gives 1, and a reversed part gives 0.
        QVERIFY(std::fabs(s.values.value("d") - std::clamp(current / 0.02, 0.0, 1.0)) < 1e-6);
        QCOMPARE(s.warnings, warnings);
    }

    void currentLimitedSource()
    {
        CircuitDocument d = document(false);
        d.components.append(part("g", "ground"));
        d.components.append(with(part("v", "voltage-source"), {{"currentLimit", 0.1}}));
        d.components.append(with(part("r", "resistor"), {{"resistance", 10}}));
        link(d, {{"v:n", "g:gnd"}, {"v:p", "r:a"}, {"r:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        // The 10 Ω load asks for more than the limit allows, so the source stops holding its
        // voltage and acts as a 0.1 A current source. The voltage falls to 0.1 × 10 = 1 V.
        QVERIFY(std::fabs(voltage(s, "r:a") - 1) < 1e-6);
        QVERIFY(std::fabs(s.currents.value("v") + 0.1) < 1e-9);
        // The flag under "v/currentLimited" says that the limit is active, while the value "v"
        // shows the voltage really present at the terminals, 1 V, and not the one that was set.
        QCOMPARE(s.values.value("v/currentLimited"), 1.0);
        QCOMPARE(s.values.value("v"), 1.0);
    }

    // Two stiff supplies of different voltage share one net. In a time step they are parted by
    // small resistances, and (5 − 3.3) / 8.5 A shows these add up to 0.2 Ω. The 5 V source
    // delivers, so its current is negative, and the 3.3 V one takes in the same amount.
    void parallelSourcesInATimeStep()
    {
        CircuitDocument d = supplied(5);
        d.components.append(bench("w", 3.3));
        link(d, {{"w:n", "g:gnd"}, {"w:p", "v:p"}});
        CircuitSolver solver;
        const CircuitSolution step = solver.solve(d, {}, 0.001, {});
        QVERIFY2(step.ok, qPrintable(step.message));
        QVERIFY(std::fabs(step.currents.value("v") + 8.5) < 1e-7);
        QVERIFY(std::fabs(step.currents.value("w") - 8.5) < 1e-7);
        // With dt = 0 no resistance is put between the sources, so the equations contradict each
        // other and the solve has to fail. A new solver makes sure that the preceding step has no
        // part in it.
        CircuitSolver fresh;
        const CircuitSolution op = fresh.solve(d, {}, 0, {});
        QCOMPARE(op.message,
                 QStringLiteral(
                     "Сеть не имеет однозначного решения: проверь соединения и конфликтующие источники питания."));
    }

    void meters()
    {
        CircuitDocument d = supplied();
        d.components.append(part("am", "ammeter"));
        d.components.append(part("r", "resistor"));
        d.components.append(part("vm", "multimeter"));
        link(d, {{"v:p", "am:p"}, {"am:n", "r:a"}, {"r:b", "g:gnd"}, {"vm:p", "r:a"}, {"vm:n", "r:b"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        // The meters are not ideal, so the tolerances are wide. An error of 1e-6 A in 5 mA leaves
        // room for up to about 0.2 Ω in series with the 1 kΩ load, and the voltmeter's allowance
        // covers that drop and its own loading.
        QVERIFY(std::fabs(s.values.value("am") - 0.005) < 1e-6);
        QVERIFY(std::fabs(s.values.value("vm") - 5) < 1e-3);
    }

    void ohmmeter_data()
    {
        QTest::addColumn<int>("setup"); // 0 isolated resistor, 1 nothing, 2 powered resistor
        QTest::addColumn<double>("reading");
        QTest::addColumn<double>("overrange");
        QTest::addColumn<double>("invalid");
        QTest::addColumn<QString>("text");
        QTest::newRow("isolated 1 kΩ") << 0 << 1000.0 << 0.0 << 0.0 << QString();
        // Open probes read as over range, with 0 as a placeholder for the resistance. Callers
        // therefore have to look at the flag before they trust the number, since 0 alone would
        // look like a short.
        QTest::newRow("nothing connected") << 1 << 0.0 << 1.0 << 0.0 << QStringLiteral("Обрыв");
        // With outside power on the probes the reading means nothing, so both the over range and
        // the invalid flag are set and the text asks to switch off the supply.
        QTest::newRow("powered") << 2 << 0.0 << 1.0 << 1.0
                                 << QStringLiteral("Отключи питание схемы для измерения сопротивления");
    }

    void ohmmeter()
    {
        QFETCH(int, setup);
        QFETCH(double, reading);
        QFETCH(double, overrange);
        QFETCH(double, invalid);
        QFETCH(QString, text);
        CircuitDocument d = document(false);
        d.components.append(with(part("om", "multimeter"), {{"mode", "resistance"}}));
        // In setups 0 and 1 the document has neither a ground nor a source, and the solve must
        // still succeed. An ohmmeter makes a circuit solvable that would otherwise be refused for
        // lack of a reference potential.
        if (setup != 1) {
            d.components.append(part("r", "resistor"));
            link(d, {{"om:p", "r:a"}, {"om:n", "r:b"}});
        }
        if (setup == 2) {
            d.components.append(part("g", "ground"));
            d.components.append(part("v", "battery-9v"));
            link(d, {{"v:n", "g:gnd"}, {"v:p", "r:a"}, {"r:b", "g:gnd"}});
        }
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(std::fabs(s.values.value("om") - reading) < 1e-5, qPrintable(QString::number(s.values.value("om"))));
        QCOMPARE(s.values.value("om/overrange"), overrange);
        QCOMPARE(s.values.value("om/measurementInvalid"), invalid);
        QCOMPARE(s.texts.value("om"), text);
        // Only the powered case repeats its text among the warnings. An open circuit is shown on
        // the display without being a warning, and for a plain reading the text is empty.
        QCOMPARE(s.warnings.contains(text), setup == 2);
    }

    // A burnt wire conducted in the unmodified document's pre-solve: the
    // ohmmeter read the circuit as powered.
    void ohmmeterPresolveSkipsBurntWires()
    {
        CircuitDocument d = document(false);
        d.components.append(with(part("om", "multimeter"), {{"mode", "resistance"}}));
        d.components.append(part("r", "resistor"));
        d.components.append(part("g", "ground"));
        d.components.append(part("v", "battery-9v"));
        link(d, {{"om:p", "r:a"}, {"om:n", "r:b"}, {"v:n", "g:gnd"}, {"v:p", "r:a"}, {"r:b", "g:gnd"}});
        CircuitSolver solver;
        // The document starts without wires, so w4 is the fourth link, from the battery to r:a.
        // Marking it burnt before the first solve cuts the resistor off from the battery, and the
        // meter has to read the plain 1000 Ω.
        solver.wireStates["w4"].values.insert(kDamageFailedKey, 1);
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(s.values.value("om/measurementInvalid"), 0.0);
        QVERIFY(std::fabs(s.values.value("om") - 1000) < 1e-5);
        QCOMPARE(s.values.value("wire:w4:failed"), 1.0);
        // A burnt wire stays in the results with its failed flag set and a current of 0, while the
        // document itself still contains it.
        QCOMPARE(s.currents.value("wire:w4"), 0.0);
    }

    // Follows one capacitor through settles, steps and a reset. Its stored voltage comes from
    // "initialVoltage" until a timed step has committed one; settles hold that stored value and
    // leave it unchanged, and reset() forgets it.
    void capacitorChargesAndSettles()
    {
        CircuitDocument d = supplied();
        d.components.append(part("r", "resistor"));
        d.components.append(with(part("c", "capacitor"), {{"initialVoltage", 2}}));
        link(d, {{"v:p", "r:a"}, {"r:b", "c:p"}, {"c:n", "g:gnd"}});
        CircuitSolver solver;
        // Stored charge before any step: the settle holds "initialVoltage".
        const CircuitSolution held = solver.settle(d, {}, {});
        QVERIFY2(held.ok, qPrintable(held.message));
        QVERIFY(std::fabs(voltage(held, "c:p") - 2) < 1e-9);
        // A settle finds the voltages at the present instant. It moves no time, and the settling
        // flag it uses inside is back to its former value when it returns.
        QCOMPARE(solver.time, 0.0);
        QVERIFY(!solver.settling);

        const CircuitSolution step = solver.solve(d, {}, 0.001, {});
        QVERIFY2(step.ok, qPrintable(step.message));
        // Backward Euler: (5 − V)/1000 = 1e-6 (V − 2)/1e-3.
        const double v = (5.0 / 1000 + 2e-3) / (1.0 / 1000 + 1e-3);
        // With 1 kΩ and 1 µF the formula gives (0.005 + 0.002) / (0.001 + 0.001) = 3.5 V. Working
        // from the start of the step instead, the capacitor would gain 3 V and reach 5 V, so this
        // number identifies the integration method.
        QVERIFY(std::fabs(voltage(step, "c:p") - v) < 1e-8);
        // Charging at 1e-6 × 1.5 / 1e-3 = 1.5 mA agrees with the current through the resistor, (5
        // − 3.5) / 1000.
        QVERIFY(std::fabs(step.currents.value("c") - 1e-6 * (v - 2) / 1e-3) < 1e-10);
        QVERIFY(std::fabs(solver.capacitorVoltages.value("c") - v) < 1e-8);
        QVERIFY(std::fabs(solver.time - 0.001) < 1e-15);
        solver.solve(d, {}, 0.001, {});
        // Time adds up over steps: the second step ends at 2 ms.
        QVERIFY(std::fabs(solver.time - 0.002) < 1e-15);
        const double stored = solver.capacitorVoltages.value("c");
        solver.settle(d, {}, {});
        // The stored charge must be exactly the same after a settle, with no rounding drift.
        // Otherwise settling repeatedly between two steps would slowly discharge the circuit.
        QCOMPARE(solver.capacitorVoltages.value("c"), stored);
        QVERIFY(std::fabs(solver.time - 0.002) < 1e-15);

        solver.reset();
        QCOMPARE(solver.time, 0.0);
        // With the stored voltage gone, the next settle has to start from "initialVoltage" again,
        // which gives 2 V as it did at the beginning.
        QVERIFY(solver.capacitorVoltages.isEmpty());
        const CircuitSolution again = solver.settle(d, {}, {});
        QVERIFY(std::fabs(voltage(again, "c:p") - 2) < 1e-9);
    }

    // The flag is restored to what it was, not simply cleared. Code that sets settling itself and
    // then calls settle() must find it still set afterwards, or a nested call would end the outer
    // one's mode early.
    void settleKeepsASetFlag()
    {
        CircuitSolver solver;
        solver.settling = true;
        solver.settle(supplied(), {}, {});
        QVERIFY(solver.settling);
        solver.settling = false;
        solver.settle(supplied(), {}, {});
        QVERIFY(!solver.settling);
    }

    void inductorStep()
    {
        CircuitDocument d = supplied();
        d.components.append(with(part("r", "resistor"), {{"resistance", 100}}));
        d.components.append(with(part("l", "inductor"), {{"inductance", 0.01}}));
        link(d, {{"v:p", "r:a"}, {"r:b", "l:p"}, {"l:n", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution op = solver.solve(d, {}, 0, {});
        QVERIFY2(op.ok, qPrintable(op.message));
        // In the operating point the resistor alone limits the current: 5 / 100 = 0.05 A.
        QVERIFY(std::fabs(op.currents.value("l") - 0.05) < 1e-9); // a short in the operating point
        // The reset makes the timed step start without an inductor current. Beginning from the
        // 0.05 A just found, the step would have nothing left to build up.
        solver.reset();
        const CircuitSolution step = solver.solve(d, {}, 1e-4, {});
        // I = G·V with G = dt/L = 0.01 and V = 5 − 100·I.
        const double i = 0.01 * 5 / (1 + 0.01 * 100);
        // The numbers come out as 0.05 / 2 = 0.025 A, which leaves 5 − 2.5 = 2.5 V on the
        // inductor, and 0.01 × 2.5 is 0.025 again.
        QVERIFY(std::fabs(step.currents.value("l") - i) < 1e-10);
        QVERIFY(std::fabs(solver.inductorCurrents.value("l") - i) < 1e-10);
        const CircuitSolution held = solver.settle(d, {}, {});
        // A settle treats the inductor as a source of its stored current, so the reported value
        // equals the stored one without any further step being taken.
        QCOMPARE(held.currents.value("l"), solver.inductorCurrents.value("l"));
    }

    void unconnectedResistorReadsZero()
    {
        CircuitDocument d = document(false);
        d.components.append(part("g", "ground"));
        d.components.append(part("r", "resistor"));
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        // The ground part is there, but nothing is wired to the resistor. Its nets still have to
        // appear in the solution at 0 V, held by the leak to the reference; if the keys were
        // missing, voltage() would give NaN and the comparison would fail.
        QCOMPARE(voltage(s, "r:a"), 0.0);
        QCOMPARE(voltage(s, "r:b"), 0.0);
    }

    void drivenPinOverload()
    {
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        link(d, {{"uno:D3", "uno:GND"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {{"uno:D3", 5}}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(s.warnings.contains(QStringLiteral("Ток вывода uno:D3 превышает 40 мА.")));
        // The pin drives its 5 V through 25 Ω straight into ground: 5 / 25 = 0.2 A, five times the
        // warning level. The sign is negative because current leaves the pin.
        QVERIFY(std::fabs(s.pinCurrents.value("uno:D3") + 0.2) < 1e-9);
    }

    void failedBoardDrivesNothingAndWarnsNothing()
    {
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        link(d, {{"uno:D3", "uno:GND"}});
        CircuitSolver solver;
        // The circuit is the same as in the overload test above, with the board marked as failed
        // before the solve. A dead board drives no pins, so the drive map is accepted but has no
        // effect and no warning about pin current may appear.
        solver.componentStates["uno"].values.insert(kDamageFailedKey, 1);
        const CircuitSolution s = solver.solve(d, {{"uno:D3", 5}}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(!s.warnings.contains(QStringLiteral("Ток вывода uno:D3 превышает 40 мА.")));
        QCOMPARE(s.values.value("uno:failed"), 1.0);
    }

    // Two step lengths give the same burning time, since the dose is gathered over time and not
    // per step.
    void wireBurnsAtOneAmpere_data()
    {
        QTest::addColumn<double>("dt");
        QTest::newRow("1 ms") << 0.001;
        QTest::newRow("5 ms") << 0.005;
    }

    void wireBurnsAtOneAmpere()
    {
        QFETCH(double, dt);
        CircuitDocument d = supplied();
        // 5 V across 5 Ω gives the 1 A of the test's name. The rating of 100 W is far above the 5
        // W turned into heat, so the resistor outlasts the wire and the wire is the part that
        // fails.
        d.components.append(with(part("r", "resistor"), {{"resistance", 5}, {"powerRating", 100}}));
        link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
        CircuitSolver solver;
        int steps = 0;
        CircuitSolution s;
        // The cap keeps the test finite if the wire never burns. At 1 ms it allows a full second,
        // almost three times the expected 0.365 s.
        while (steps < 1000) {
            s = solver.solve(d, {}, dt, {});
            QVERIFY2(s.ok, qPrintable(s.message));
            ++steps;
            if (s.values.value("wire:w2:failed") > 0)
                break;
        }
        // Dose law: 3·2·(1 − e^(−t/2)) = 1 → t = −2·ln(5/6) ≈ 0.365 s.
        const double expected = -2 * std::log(5.0 / 6);
        // The failure can only be seen at the end of a step, so the measured time may be off by up
        // to one step; the 1e-12 absorbs rounding in steps × dt.
        QVERIFY2(std::fabs(steps * dt - expected) <= dt + 1e-12, qPrintable(QString::number(steps * dt)));
        QCOMPARE(s.texts.value("wire:w2:failure"), QStringLiteral("Перегрев провода"));
        // The solution of the failing step already shows the circuit without the wire: the zero
        // currents belong to the state after the burn, not to the one that caused it.
        QCOMPARE(s.currents.value("wire:w2"), 0.0);
        QCOMPARE(s.currents.value("r"), 0.0);
        // The restart is a settle: time advanced by the failing step.
        QVERIFY(std::fabs(solver.time - steps * dt) < 1e-9);
    }

    // Holds 0.6 A for 200 × 0.05 = 10 s, some 27 times as long as 1 A needs to burn the same wire.
    // This makes sure the heating below the limit never builds up to a failure.
    void wireAtSixTenthsNeverBurns()
    {
        CircuitDocument d = supplied(6);
        d.components.append(with(part("r", "resistor"), {{"resistance", 10}, {"powerRating", 100}}));
        link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
        CircuitSolver solver;
        for (int i = 0; i < 200; ++i) {
            const CircuitSolution s = solver.solve(d, {}, 0.05, {});
            QVERIFY(s.ok);
            QVERIFY(std::fabs(s.currents.value("wire:w2") - 0.6) < 1e-7);
            QCOMPARE(s.values.value("wire:w2:failed"), 0.0);
        }
    }

    void resistorBurnsOutAndTheStepSettles()
    {
        CircuitDocument d = supplied(12);
        // At 12 V this resistor turns 144 / 220 ≈ 0.65 W into heat, too much for its default
        // rating, and burns after about 0.18 s.
        d.components.append(with(part("r", "resistor"), {{"resistance", 220}}));
        link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
        CircuitSolver solver;
        int steps = 0;
        CircuitSolution s;
        int solvesBefore = 0;
        while (steps < 1000) {
            // The counter is read before each step, so after the loop the difference belongs to
            // the failing step alone.
            solvesBefore = solver.solveCount();
            s = solver.solve(d, {}, 0.001, {});
            ++steps;
            if (s.values.value("r:failed") > 0)
                break;
        }
        QVERIFY(s.ok);
        QVERIFY2(std::fabs(steps * 0.001 - 0.18) < 0.01, qPrintable(QString::number(steps * 0.001)));
        QCOMPARE(solver.solveCount() - solvesBefore, 2); // the step and its settle
        QCOMPARE(s.values.value("r"), 0.0);
        QCOMPARE(s.currents.value("r"), 0.0);
        // The warning joins the part's title, the cause and advice for the user. The text under
        // "r:failure", checked below, holds the cause alone.
        QVERIFY(s.warnings.contains(QStringLiteral(
            "Резистор: Перегрев: превышена допустимая мощность. Останови и запусти модель после исправления схемы.")));
        // Although two solves were needed, the clock moved by a single step: the second one is a
        // settle at the same instant.
        QVERIFY(std::fabs(solver.time - steps * 0.001) < 1e-9);
        // From then on it stays out and reports failed on every step.
        const CircuitSolution next = solver.solve(d, {}, 0.001, {});
        QCOMPARE(next.values.value("r:failed"), 1.0);
        QCOMPARE(next.texts.value("r:failure"), QStringLiteral("Перегрев: превышена допустимая мощность"));
    }

    // Both links join the same two pins as w2 and w3. Inside one net a doubled connection has no
    // unique share of current, so one wire carries the whole 5 mA and the other none. Counting it
    // on both would heat twice as much wire as there is current.
    void parallelWiresCarryTheCurrentOnce()
    {
        CircuitDocument d = supplied();
        d.components.append(part("r", "resistor"));
        link(d, {{"v:p", "r:a"}, {"v:p", "r:a"}, {"r:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(std::fabs(s.currents.value("wire:w2") - 0.005) < 1e-10);
        QCOMPARE(s.currents.value("wire:w3"), 0.0);
    }

    // The last column says whether the board feeds its 5 V rail itself. An enabled external supply
    // on that rail replaces the regulator, while a disabled one does not count as a supply and
    // leaves it in place.
    void boardRegulators_data()
    {
        QTest::addColumn<bool>("supply");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("regulator");
        QTest::newRow("no supply") << false << false << true << true;
        QTest::newRow("external supply") << true << false << true << false;
        QTest::newRow("reversed supply") << true << true << true << false;
        QTest::newRow("disabled supply") << true << false << false << true;
    }

    void boardRegulators()
    {
        QFETCH(bool, supply);
        QFETCH(bool, reversed);
        QFETCH(bool, enabled);
        QFETCH(bool, regulator);
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        d.components.append(part("r", "resistor"));
        link(d, {{"uno:5V", "r:a"}, {"r:b", "uno:GND"}});
        if (supply) {
            // In the reversed case both the voltage and the leads are turned round. With −5 V the
            // negative terminal is 5 V above the positive one, so connecting s:n to the rail still
            // gives +5 V there and the board has to recognise the supply in this form too.
            d.components.append(with(part("s", "battery-9v"), {{"voltage", reversed ? -5 : 5}, {"enabled", enabled}}));
            link(d, {{reversed ? "s:n" : "s:p", "uno:5V"}, {reversed ? "s:p" : "s:n", "uno:GND"}});
        }
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0.001, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        // The regulator is detected by its branch: a regulator that has stepped aside has no
        // current entry at all, not an entry of 0. The 3.3 V one is there in all four rows.
        QCOMPARE(s.currents.contains("uno/5V"), regulator);
        QVERIFY(s.currents.contains("uno/3V3"));
        QVERIFY(std::fabs(voltage(s, "uno:5V") - 5) < 1e-9);
        QVERIFY(std::fabs(voltage(s, "uno:3V3") - 3.3) < 1e-9);
    }

    void squareGenerator()
    {
        CircuitDocument d = document(false);
        d.components.append(with(part("sg", "signal-generator"), {{"waveform", "square"}, {"outputResistance", 0}}));
        d.components.append(part("r", "resistor"));
        link(d, {{"sg:p", "r:a"}, {"r:b", "sg:n"}});
        CircuitSolver solver;
        // Sets the clock by hand, which a solve takes as the start of its step. With dt = 0.25 the
        // step ends at 0.5 s, where the square wave is at its low level. There is no ground part;
        // the generator is enough to solve the circuit.
        solver.time = 0.25;
        const CircuitSolution s = solver.solve(d, {}, 0.25, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(std::fabs(s.values.value("sg") - 0) < 1e-9); // offset 2.5 − amplitude 2.5
    }

    void failedButtonNoLongerJoinsItsLegs()
    {
        CircuitDocument d = supplied();
        d.components.append(part("btn", "button"));
        d.components.append(part("r", "resistor"));
        // The legs a and a2 belong together inside the button, so the supply reaches r:a without a
        // press. The joint is part of the wiring that preparation builds, which makes it a good
        // test for a failure changing the nets.
        link(d, {{"v:p", "btn:a"}, {"btn:a2", "r:a"}, {"r:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution joined = solver.solve(d, {}, 0, {});
        QVERIFY(std::fabs(voltage(joined, "r:a") - 5) < 1e-9);
        // The button fails between two solves of the same document. The solver must notice the new
        // state and take the joint apart; r:a is then tied only to ground through the resistor and
        // reads 0.
        solver.componentStates["btn"].values.insert(kDamageFailedKey, 1);
        const CircuitSolution cut = solver.solve(d, {}, 0, {});
        QVERIFY2(cut.ok, qPrintable(cut.message));
        QCOMPARE(voltage(cut, "r:a"), 0.0);
        QCOMPARE(cut.values.value("btn:failed"), 1.0);
    }

    // A solver that solved one circuit sees every change the next time:
    // the same result as a fresh solver's.
    void changesBetweenSolves_data()
    {
        // The number selects the change that changesBetweenSolves() applies between the first
        // solve and the second, so a new row here needs a matching branch there.
        QTest::addColumn<int>("change");
        QTest::newRow("rewired") << 0;
        QTest::newRow("parameter") << 1;
        QTest::newRow("part burnt") << 2;
        QTest::newRow("new driven pin") << 3;
        QTest::newRow("wire burnt") << 4;
    }

    void changesBetweenSolves()
    {
        QFETCH(int, change);
        CircuitDocument d = supplied();
        d.components.append(part("r1", "resistor"));
        d.components.append(part("r2", "resistor"));
        d.components.append(part("r3", "resistor"));
        link(d, {{"v:p", "r1:a"}, {"r1:b", "r2:a"}, {"r2:b", "g:gnd"}, {"r3:b", "g:gnd"}});
        CircuitSolver solver;
        QVERIFY(solver.solve(d, {}, 0, {}).ok);
        Inputs in;
        CircuitSolver fresh;
        if (change == 0)
            d.wires[2].to = {"r3", "a"};
        if (change == 1)
            d.components[2].parameters.insert("resistance", 3000);
        if (change == 2) {
            // The running and the new solver get the same damage. Damage is part of a solver's
            // state and not of the document, so without this the two would be solving different
            // circuits.
            solver.componentStates["r2"].values.insert(kDamageFailedKey, 1);
            fresh.componentStates["r2"].values.insert(kDamageFailedKey, 1);
        }
        if (change == 3)
            in.insert("r1:b", 0);
        if (change == 4) {
            solver.wireStates["w3"].values.insert(kDamageFailedKey, 1);
            fresh.wireStates["w3"].values.insert(kDamageFailedKey, 1);
        }
        const CircuitSolution again = solver.solve(d, in, 0, {});
        const CircuitSolution expected = fresh.solve(d, in, 0, {});
        QVERIFY2(again.ok, qPrintable(again.message));
        // Maps of doubles are compared with ==, so the results must match to the last bit and not
        // just within a tolerance. Anything carried over from the first solve, even as a starting
        // value, would have to leave no trace.
        QCOMPARE(again.voltages, expected.voltages);
        QCOMPARE(again.currents, expected.currents);
        QCOMPARE(again.pinCurrents, expected.pinCurrents);
        QVERIFY(std::fabs(again.voltages.value("r1:b") - solver.lastVoltages.value("r1:b")) == 0);
    }

    // Driven and pulled-up pins that come and go between solves, as a board's
    // open-drain pins do: each solve reads as a fresh solver's. Free
    // breadboard holes are nets only while a key names them.
    void keysBetweenSolves_data()
    {
        // Entry i of both lists belongs to step i. keysBetweenSolves() indexes the pull-ups by the
        // length of the inputs, so the two lists of a row need the same length.
        QTest::addColumn<QList<Inputs>>("inputs");
        QTest::addColumn<QList<Inputs>>("pullups");
        QTest::newRow("driven pin becomes pulled up")
            << QList<Inputs>{{{"r1:b", 5}}, {}, {{"r1:b", 0}}} << QList<Inputs>{{}, {{"r1:b", 5}}, {}};
        // Hole J30 has nothing plugged in. It has to become a net when a key names it and to
        // vanish from the results again when the key goes.
        QTest::newRow("a free hole driven, then a part's pin")
            << QList<Inputs>{{}, {{"bb:J30", 5}}, {{"r2:a", 5}}, {{"bb:J30", 5}}} << QList<Inputs>{{}, {}, {}, {}};
        // F10, G10 and J10 are holes of the same free strip. In the second and third steps
        // different holes name it, and in the third one hole drives it to 5 V while another pulls
        // it towards 3 V; both must land on a single net.
        QTest::newRow("one free strip by two holes") << QList<Inputs>{{{"bb:F10", 5}}, {}, {{"bb:F10", 5}}}
                                                     << QList<Inputs>{{}, {{"bb:G10", 3}}, {{"bb:J10", 3}}};
        QTest::newRow("a free hole and a joined one")
            << QList<Inputs>{{{"bb:J30", 5}}, {{"bb:A1", 5}}, {{"bb:A1", 5}, {"bb:J30", 1}}}
            << QList<Inputs>{{}, {{"bb:J30", 5}}, {}};
        // The second step is meant to fail. The test then compares ok and message with those of a
        // new solver, so an unknown key must be noticed even when the known one beside it is
        // unchanged.
        QTest::newRow("unknown keys among them")
            << QList<Inputs>{{{"r1:b", 5}}, {{"r1:b", 5}, {"nobody:x", 1}}} << QList<Inputs>{{}, {}};
        QTest::newRow("two sets back and forth") << QList<Inputs>{{{"r1:b", 5}},
                                                                  {{"r1:b", 5}, {"r2:a", 1}},
                                                                  {{"r1:b", 5}},
                                                                  {{"r1:b", 4}, {"r2:a", 1}},
                                                                  {{"r2:a", 1}}}
                                                 << QList<Inputs>{{}, {}, {{"r2:a", 5}}, {}, {{"r1:b", 5}}};
        // The key "a:x" sorts ahead of "r1:b", and the map keeps the size it had in the first
        // step. A solver matching keys by position or count would read the wrong one. The last
        // step checks that the refusal did no lasting harm.
        QTest::newRow("an unknown key, then the known ones again")
            << QList<Inputs>{{{"r1:b", 5}, {"r2:a", 1}}, {{"a:x", 1}, {"r1:b", 5}}, {{"r1:b", 5}, {"r2:a", 1}}}
            << QList<Inputs>{{}, {}, {}};
        QTest::newRow("a free hole with other keys, without it, and back")
            << QList<Inputs>{{{"bb:J30", 5}}, {{"bb:J30", 5}, {"r2:a", 1}}, {{"bb:J30", 4}},
                             {{"r2:a", 1}},   {{"bb:J30", 5}, {"r2:a", 1}}, {{"bb:J30", 3}}}
            << QList<Inputs>{{}, {{"r1:b", 5}}, {}, {}, {}, {{"r1:b", 5}}};
    }

    // A board's driven pins as they come and go: the driven pins' and GND's
    // currents, the supplies' currents and every voltage as a fresh solver's.
    void boardPinsBetweenSolves()
    {
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        d.components.append(part("r", "resistor"));
        // D3 has a resistor to ground as its load, while D4 is wired directly to the 5 V rail.
        // Driving D4 low thus loads the board's supply, and driving it high at 5 V lets no current
        // flow.
        link(d, {{"uno:D3", "r:a"}, {"r:b", "uno:GND"}, {"uno:5V", "uno:D4"}});
        const QList<Inputs> steps{
            {{"uno:D3", 5}}, {{"uno:D3", 5}, {"uno:D4", 0}}, {}, {{"uno:D4", 5}}, {{"uno:D3", 0}}};
        CircuitSolver solver;
        for (const Inputs &in : steps) {
            CircuitSolver fresh;
            const CircuitSolution expected = fresh.solve(d, in, 0.001, {});
            const CircuitSolution got = solver.solve(d, in, 0.001, {});
            QVERIFY2(got.ok, qPrintable(got.message));
            QCOMPARE(got.voltages, expected.voltages);
            QCOMPARE(got.currents, expected.currents);
            QCOMPARE(got.pinCurrents, expected.pinCurrents);
            QCOMPARE(got.warnings, expected.warnings);
        }
        // D4 at 0 V takes current from the 5 V rail through its 25 Ω, about 0.2 A. The positive
        // sign marks current flowing into a pin, the opposite of the overload tests, where the pin
        // delivers it.
        QVERIFY(solver.solve(d, {{"uno:D4", 0}}, 0.001, {}).pinCurrents.value("uno:D4") > 0.1);
    }

    void keysBetweenSolves()
    {
        QFETCH(QList<Inputs>, inputs);
        QFETCH(QList<Inputs>, pullups);
        CircuitDocument d = supplied();
        d.components.append(part("r1", "resistor"));
        d.components.append(part("r2", "resistor"));
        d.components.append(part("bb", "breadboard-half"));
        // A1 and B1 are holes of one strip, so the board completes the divider between r1 and r2.
        // The rest of the board stays free for the rows that name unused holes.
        link(d, {{"v:p", "r1:a"}, {"r1:b", "bb:A1"}, {"bb:B1", "r2:a"}, {"r2:b", "g:gnd"}});
        CircuitSolver solver;
        for (int step = 0; step < inputs.size(); ++step) {
            CircuitSolver fresh;
            const CircuitSolution expected = fresh.solve(d, inputs[step], 0.001, pullups[step]);
            const CircuitSolution got = solver.solve(d, inputs[step], 0.001, pullups[step]);
            // Success is compared and not demanded, because some rows contain steps that both
            // solvers must refuse, with the same message.
            QCOMPARE(got.ok, expected.ok);
            QCOMPARE(got.message, expected.message);
            QCOMPARE(got.voltages, expected.voltages);
            QCOMPARE(got.currents, expected.currents);
            QCOMPARE(got.pinCurrents, expected.pinCurrents);
        }
    }

    // Two bench supplies in parallel on one solver, solved as operating
    // points, timed steps and settles in turn: an operating point has no
    // solution, a step or settle parts them by their conflict resistances,
    // whatever kind of solve came before (-1: a settle).
    void parallelSuppliesByKindOfSolve_data()
    {
        QTest::addColumn<QList<double>>("steps");
        QTest::newRow("operating point first") << QList<double>{0, 1e-6, 0, -1, 0};
        QTest::newRow("timed step first") << QList<double>{1e-6, 0, -1, 1e-6, 0};
        QTest::newRow("settle first") << QList<double>{-1, 0, 1e-6, 0, -1};
    }

    void parallelSuppliesByKindOfSolve()
    {
        QFETCH(QList<double>, steps);
        CircuitDocument d = supplied(5);
        d.components.append(bench("w", 3.3));
        link(d, {{"w:n", "g:gnd"}, {"w:p", "v:p"}});
        CircuitSolver solver;
        for (int i = 0; i < steps.size(); ++i) {
            // Negative steps are this table's mark for a settle and are not passed on to solve(),
            // which would refuse them.
            const double dt = steps[i];
            const CircuitSolution s = dt < 0 ? solver.settle(d, {}, {}) : solver.solve(d, {}, dt, {});
            if (dt == 0) {
                QCOMPARE(s.ok, false);
                QCOMPARE(
                    s.message,
                    QStringLiteral(
                        "Сеть не имеет однозначного решения: проверь соединения и конфликтующие источники питания."));
                // After a failed operating point the loop goes on with the same solver, so the
                // next step also shows that the failure left nothing behind.
                continue;
            }
            QVERIFY2(s.ok, qPrintable(QStringLiteral("solve %1: %2").arg(i).arg(s.message)));
            QVERIFY(std::fabs(s.currents.value("v") + 8.5) < 1e-7);
            QVERIFY(std::fabs(s.currents.value("w") - 8.5) < 1e-7);
        }
    }

    // A display's values as its power comes and goes on one document: each
    // step's written values only, as a solver new at that step writes them
    // (a powered display writes more keys than an unpowered one).
    void displayValuesFollowPower_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QList<double>>("supply");
        QTest::addColumn<bool>("settles");
        for (const char *type : {"seven-segment-four", "lcd-16x2-i2c"}) {
            for (const bool settles : {false, true}) {
                // Makes the row names of the two modes differ. The loops give eight rows: two
                // displays, with and without a settle, each with two supply patterns.
                const QByteArray how = settles ? ", each settled first" : "";
                QTest::newRow(QByteArray(type) + " on, off, on" + how)
                    << QString::fromUtf8(type) << QList<double>{5, 0, 5} << settles;
                QTest::newRow(QByteArray(type) + " off, on, off, off" + how)
                    << QString::fromUtf8(type) << QList<double>{0, 5, 0, 0} << settles;
            }
        }
    }

    void displayValuesFollowPower()
    {
        QFETCH(QString, type);
        QFETCH(QList<double>, supply);
        QFETCH(bool, settles);
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        d.components.append(part("x", type.toUtf8().constData()));
        // The display is powered from pin D7, so the drive map alone can switch it on and off
        // while the document remains the same. This keeps the solver's tables for the document in
        // use over the change.
        link(d, {{"uno:D7", "x:VCC"}, {"x:GND", "uno:GND"}, {"uno:A4", "x:SDA"}, {"uno:A5", "x:SCL"}});
        const Inputs pullups{{"uno:A4", 5}, {"uno:A5", 5}};
        // Picks out the display's own entries, "x" and those starting with "x/". The slash
        // matters: without it, another part whose id begins with x would be taken in as well.
        const auto displayValues = [](const CircuitSolution &s) {
            QMap<QString, double> out;
            for (auto it = s.values.cbegin(); it != s.values.cend(); ++it) {
                if (it.key() == QLatin1String("x") || it.key().startsWith(QLatin1String("x/")))
                    out.insert(it.key(), it.value());
            }
            return out;
        };
        CircuitSolver solver;
        for (int step = 0; step < supply.size(); ++step) {
            const Inputs inputs{{"uno:D7", supply[step]}};
            CircuitSolver fresh;
            if (settles) {
                // Settling both solvers first gives them the same history before the timed solve,
                // so a difference found afterwards comes from the running solver's earlier steps.
                const CircuitSolution settled = solver.settle(d, inputs, pullups);
                QVERIFY2(settled.ok, qPrintable(settled.message));
                QCOMPARE(displayValues(settled), displayValues(fresh.settle(d, inputs, pullups)));
            }
            const CircuitSolution expected = fresh.solve(d, inputs, 0.001, pullups);
            const CircuitSolution got = solver.solve(d, inputs, 0.001, pullups);
            QVERIFY2(got.ok, qPrintable(got.message));
            // Without this check the comparison would also pass if neither solver wrote any value
            // for the display.
            QVERIFY(!displayValues(expected).isEmpty());
            QCOMPARE(displayValues(got), displayValues(expected));
            QCOMPARE(got.values.value("x"), expected.values.value("x"));
        }
    }

    // Result maps are handed out shared and refilled only once nobody else
    // holds them: whatever the caller keeps, every step reads the same as a
    // solver whose every solution is kept, and kept solutions never change.
    void keptAndDroppedSolutions_data()
    {
        QTest::addColumn<int>("keepEvery");
        QTest::newRow("none kept") << 0;
        QTest::newRow("every one kept") << 1;
        QTest::newRow("every other kept") << 2;
        QTest::newRow("every third kept") << 3;
    }

    void keptAndDroppedSolutions()
    {
        QFETCH(int, keepEvery);
        CircuitDocument d = supplied();
        d.components.append(part("r", "resistor"));
        d.components.append(part("c", "capacitor"));
        d.components.append(part("led", "led"));
        link(d, {{"v:p", "r:a"}, {"r:b", "c:p"}, {"c:n", "g:gnd"}, {"r:b", "led:p"}, {"led:n", "g:gnd"}});
        // All solutions of this solver are kept in the list, so its maps are still held by someone
        // at each new step and cannot be reused. It thereby acts as the reference for the other
        // one, whose solutions are partly dropped.
        CircuitSolver reference;
        CircuitSolver solver;
        QList<CircuitSolution> expected;
        QList<CircuitSolution> kept;
        QList<int> keptSteps;
        for (int step = 0; step < 8; ++step) {
            expected.append(reference.solve(d, {}, 0.0005, {}));
            // This copy goes out of scope at the end of each pass. Unless it is appended to the
            // kept list, the solver may refill its maps in the next step.
            const CircuitSolution got = solver.solve(d, {}, 0.0005, {});
            QVERIFY2(got.ok, qPrintable(got.message));
            QCOMPARE(got.voltages, expected.last().voltages);
            QCOMPARE(got.pinCurrents, expected.last().pinCurrents);
            QCOMPARE(got.currents, expected.last().currents);
            QCOMPARE(solver.lastVoltages, reference.lastVoltages);
            // The test for zero comes first because the remainder by zero is undefined. With 2 the
            // steps 0, 2, 4 and 6 are kept, with 3 the steps 0, 3 and 6.
            if (keepEvery > 0 && step % keepEvery == 0) {
                kept.append(got);
                keptSteps.append(step);
            }
        }
        // The charging capacitor must really change the voltages over the run. If all steps were
        // equal, a kept map overwritten by a later step would go unnoticed below.
        QVERIFY(expected.first().voltages != expected.last().voltages);
        for (int i = 0; i < kept.size(); ++i) {
            QCOMPARE(kept[i].voltages, expected[keptSteps[i]].voltages);
            QCOMPARE(kept[i].pinCurrents, expected[keptSteps[i]].pinCurrents);
        }
    }

    // Adds one wire between two "component:pin" keys and numbers it after those already there, as
    // link() does. It stands among the slots but is not run as a test, because QtTest only calls
    // slots without parameters.
    static void join(CircuitDocument &d, const QString &from, const QString &to)
    {
        d.wires.append(wire(QStringLiteral("w%1").arg(d.wires.size() + 1),
                            {from.section(':', 0, 0), from.section(':', 1)},
                            {to.section(':', 0, 0), to.section(':', 1)}));
    }

    // The overload check reads each driven key's own net, whatever else is
    // driven, failed or missing.
    void drivenPinOverloadByKey_data()
    {
        // The links form a flat list that is read in pairs: entries 0 and 1 are the ends of the
        // first wire, 2 and 3 those of the second.
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<bool>("otherFailed");
        QTest::addColumn<QStringList>("warned");
        const QString d3 = QStringLiteral("Ток вывода uno:D3 превышает 40 мА.");
        const QString d4 = QStringLiteral("Ток вывода uno:D4 превышает 40 мА.");
        // D3 is shorted and delivers 5 / 25 = 0.2 A, while D4 drives 5 V into a net that is
        // already at 5 V and delivers nothing. The next row swaps the two, so reading the
        // neighbour's net would be noticed in either order.
        QTest::newRow("shorted pin beside a pin at its net's level")
            << QStringList{"uno:D3", "uno:GND", "uno:D4", "v:p"} << Inputs{{"uno:D3", 5}, {"uno:D4", 5}} << false
            << QStringList{d3};
        QTest::newRow("pin at its net's level beside a shorted pin")
            << QStringList{"uno:D3", "v:p", "uno:D4", "uno:GND"} << Inputs{{"uno:D3", 5}, {"uno:D4", 5}} << false
            << QStringList{d4};
        // A short to ground is harmless for a pin that is low: there is no voltage across its
        // resistance and therefore no current.
        QTest::newRow("shorted pin low") << QStringList{"uno:D3", "uno:GND"} << Inputs{{"uno:D3", 0}} << false
                                         << QStringList{};
        QTest::newRow("open pin high") << QStringList{} << Inputs{{"uno:D3", 5}} << false << QStringList{};
        QTest::newRow("shorted pin while another part has failed")
            << QStringList{"uno:D3", "uno:GND"} << Inputs{{"uno:D3", 5}} << true << QStringList{d3};
    }

    void drivenPinOverloadByKey()
    {
        QFETCH(QStringList, links);
        QFETCH(Inputs, inputs);
        QFETCH(bool, otherFailed);
        QFETCH(QStringList, warned);
        CircuitDocument d = supplied();
        d.components.append(part("uno", "arduino-uno"));
        d.components.append(part("rx", "resistor"));
        // The board's ground is joined to the supply's in all rows. Otherwise the levels of the
        // pins and the source would have no common reference.
        QList<std::pair<QString, QString>> joins{{"uno:GND", "g:gnd"}};
        for (qsizetype i = 0; i + 1 < links.size(); i += 2)
            joins.append({links.at(i), links.at(i + 1)});
        for (const auto &[a, b] : joins)
            join(d, a, b);
        CircuitSolver solver;
        if (otherFailed)
            solver.componentStates["rx"].values.insert(kDamageFailedKey, 1);
        // Twice: the second solve reuses the first one's tables.
        for (int round = 0; round < 2; ++round) {
            const CircuitSolution s = solver.solve(d, inputs, 0.001, {});
            QVERIFY2(s.ok, qPrintable(s.message));
            QStringList overloads;
            for (const QString &w : s.warnings) {
                // Other warnings are left out of the comparison, since a row with a failed part
                // may bring its own. The filtered list is then compared whole, so a warning given
                // twice would fail too.
                if (w.startsWith(QStringLiteral("Ток вывода")))
                    overloads.append(w);
            }
            QCOMPARE(overloads, warned);
        }
    }

    // Each breadboard takes the dose of its own strips only.
    void stripHeatsOnlyItsBoard_data()
    {
        QTest::addColumn<QString>("carrier");
        QTest::addColumn<QString>("idle");
        QTest::newRow("first board carries") << QStringLiteral("bb1") << QStringLiteral("bb2");
        QTest::newRow("second board carries") << QStringLiteral("bb2") << QStringLiteral("bb1");
    }

    void stripHeatsOnlyItsBoard()
    {
        QFETCH(QString, carrier);
        QFETCH(QString, idle);
        CircuitDocument d = supplied();
        d.components.append(part("bb1", "breadboard-half"));
        d.components.append(part("bb2", "breadboard-half"));
        // 3 Ω at 5 V puts about 1.67 A through the strip of the carrying board, enough to heat it
        // within a single step.
        d.components.append(with(part("r", "resistor"), {{"resistance", 3}}));
        d.components.append(part("q", "resistor"));
        join(d, "v:p", carrier + ":A1");
        // The current enters the strip at A1 and leaves at B1, so it has to pass through the board
        // and not just touch it.
        join(d, carrier + ":B1", "r:a");
        join(d, "r:b", "g:gnd");
        // A small current through the other board's strip.
        join(d, "v:p", idle + ":A3");
        join(d, idle + ":B3", "q:a");
        join(d, "q:b", "g:gnd");
        CircuitSolver solver;
        for (int step = 0; step < 2; ++step) {
            const CircuitSolution s = solver.solve(d, {}, 0.001, {});
            QVERIFY2(s.ok, qPrintable(s.message));
        }
        QVERIFY(solver.componentStates.value(carrier).values.value(kDamageDoseKey, 0) > 0);
        // The idle board's strip carries 5 mA, which must leave its dose at exactly 0. If doses
        // were booked on the wrong board, or on both, this line would find it in one of the two
        // rows.
        QCOMPARE(solver.componentStates.value(idle).values.value(kDamageDoseKey, 0), 0.0);
    }

    // States the running solver has solved before come back as a fresh
    // solver solves them: pin and wire currents, voltages and readouts,
    // whatever came between, in timed solves and settles alike and with more
    // states in turn than it keeps.
    void statesSeenAgain_data()
    {
        QTest::addColumn<QList<Inputs>>("cycle");
        // One letter per solve made for each state, t for a timed solve and s for a settle. With
        // "st" the same state is settled and then stepped.
        QTest::addColumn<QString>("kinds");
        // The states high and low have the same key with different levels, while the third adds a
        // second key. Telling states apart by their keys alone would confuse the first two.
        const Inputs high{{"uno:D2", 5}}, low{{"uno:D2", 0}}, other{{"uno:D2", 0}, {"uno:D3", 5}};
        QTest::newRow("two states, timed") << QList<Inputs>{high, other} << QStringLiteral("t");
        QTest::newRow("two states, settles") << QList<Inputs>{high, other} << QStringLiteral("s");
        QTest::newRow("one state, settle and timed in turn") << QList<Inputs>{high} << QStringLiteral("st");
        QTest::newRow("three states, settle and timed in turn")
            << QList<Inputs>{high, low, other} << QStringLiteral("st");
        QList<Inputs> ten;
        // The two levels run against each other, from 0 V and 5 V in state 0 to 4.5 V and 0.5 V in
        // state 9, so no two of the ten states are alike.
        for (int k = 0; k < 10; ++k)
            ten.append(Inputs{{"uno:D2", 0.5 * k}, {"uno:D3", 5 - 0.5 * k}});
        QTest::newRow("ten states, timed") << ten << QStringLiteral("t");
        QTest::newRow("ten states, settles") << ten << QStringLiteral("s");
    }

    void statesSeenAgain()
    {
        QFETCH(QList<Inputs>, cycle);
        QFETCH(QString, kinds);
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        d.components.append(with(part("r2", "resistor"), {{"resistance", 220}}));
        d.components.append(with(part("r3", "resistor"), {{"resistance", 470}}));
        d.components.append(part("led", "led"));
        // Two wires in parallel: one carries the current, the other none.
        link(d, {{"uno:D2", "r2:a"},
                 {"r2:b", "led:p"},
                 {"led:n", "uno:GND"},
                 {"uno:D3", "r3:a"},
                 {"r3:b", "uno:GND"},
                 {"r3:b", "uno:GND"}});
        CircuitSolver running;
        int step = 0;
        for (int round = 0; round < 3; ++round) {
            for (qsizetype k = 0; k < cycle.size(); ++k) {
                for (const QChar kind : kinds) {
                    const bool settle = kind == QLatin1Char('s');
                    const QString at = QStringLiteral("round %1, state %2, %3").arg(round).arg(k).arg(kind);
                    // The circuit contains no storage, so a new solver without any history must
                    // find the same result as one that has been running for rounds.
                    CircuitSolver fresh;
                    const Inputs &in = cycle.at(k);
                    const CircuitSolution a = settle ? running.settle(d, in, {}) : running.solve(d, in, 0.001, {});
                    const CircuitSolution b = settle ? fresh.settle(d, in, {}) : fresh.solve(d, in, 0.001, {});
                    QVERIFY2(a.ok && b.ok, qPrintable(at));
                    QVERIFY2(partsFrom(a, b).isEmpty(), qPrintable(at + QLatin1Char(' ') + partsFrom(a, b)));
                    // What the next solve starts from is this one's.
                    QCOMPARE(running.lastVoltages, a.voltages);
                    // The check demands exact equality. A source without an entry among the
                    // solution's currents has to be stored as 0, not left at its value from an
                    // earlier solve.
                    for (auto it = running.lastSourceCurrents.cbegin(); it != running.lastSourceCurrents.cend(); ++it)
                        QVERIFY2(it.value() == a.currents.value(it.key(), 0.0),
                                 qPrintable(at + QLatin1Char(' ') + it.key()));
                    ++step;
                }
            }
        }
        // Guards against an empty table: the shortest rows make six solves, for example three
        // rounds of one state with two kinds, so fewer would mean that a loop did not run.
        QVERIFY(step >= 6);
    }

    // A driven pin on the ground net moves no node: solves that differ only
    // in its level have the same solved vector and still give each level's
    // own pin currents and overload warning.
    void groundedPinByTurns_data()
    {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QString>("kinds");
        QTest::newRow("high and low, timed") << QList<double>{5, 0, 5, 0, 5} << QStringLiteral("t");
        QTest::newRow("high and low, settles") << QList<double>{5, 0, 5, 0, 5} << QStringLiteral("s");
        QTest::newRow("three levels, settle and timed in turn")
            << QList<double>{5, 0.5, 0, 5, 0.5} << QStringLiteral("st");
    }

    void groundedPinByTurns()
    {
        QFETCH(QList<double>, levels);
        QFETCH(QString, kinds);
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        d.components.append(with(part("r", "resistor"), {{"resistance", 470}}));
        // The second branch, 470 Ω across the 5 V rail, gives the circuit a current that does not
        // depend on D3. The vector of unknowns is thus not trivial but stays the same when the
        // level changes.
        link(d, {{"uno:D3", "uno:GND"}, {"uno:5V", "r:a"}, {"r:b", "uno:GND"}});
        const QString warning = QStringLiteral("Ток вывода uno:D3 превышает 40 мА.");
        CircuitSolver running;
        for (int round = 0; round < 2; ++round) {
            for (const double level : levels) {
                for (const QChar kind : kinds) {
                    const bool settle = kind == QLatin1Char('s');
                    const QString at = QStringLiteral("round %1, level %2, %3").arg(round).arg(level).arg(kind);
                    const Inputs in{{"uno:D3", level}, {"uno:D4", 5}};
                    CircuitSolver fresh;
                    const CircuitSolution a = settle ? running.settle(d, in, {}) : running.solve(d, in, 0.001, {});
                    const CircuitSolution b = settle ? fresh.settle(d, in, {}) : fresh.solve(d, in, 0.001, {});
                    QVERIFY2(a.ok && b.ok, qPrintable(at));
                    // Ground is 0 V, so the current follows from the level alone: −0.2 A at 5 V,
                    // −0.02 A at 0.5 V and 0 at 0 V. The NaN default makes a missing entry fail,
                    // which matters for the low level, where 0 is the right answer.
                    QCOMPARE(a.pinCurrents.value(QStringLiteral("uno:D3"), qQNaN()), (0.0 - level) / 25);
                    // Of the three levels only 5 V exceeds 40 mA; 0.5 V gives 20 mA and must not
                    // warn. A warning kept from the preceding high level would be caught here.
                    QCOMPARE(a.warnings.contains(warning), level / 25 > 0.04);
                    QVERIFY2(partsFrom(a, b).isEmpty(), qPrintable(at + QLatin1Char(' ') + partsFrom(a, b)));
                }
            }
        }
    }

    // The last source currents are the solution's currents under the
    // sources' names (0 where absent), also where a later entry of the same
    // name overwrote a source's own.
    void lastSourceCurrentsFromTheSolution_data()
    {
        QTest::addColumn<CircuitDocument>("doc");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("settle");
        CircuitDocument board = document(false);
        board.components.append(part("uno", "arduino-uno"));
        board.components.append(part("r", "resistor"));
        link(board, {{"uno:5V", "r:a"}, {"r:b", "uno:GND"}});
        QTest::newRow("board regulators") << board << QStringList{"uno/3V3", "uno/5V"} << false;
        QTest::newRow("board regulators, settle") << board << QStringList{"uno/3V3", "uno/5V"} << true;
        CircuitDocument named = board;
        // The resistor's id is the very name of the regulator's branch, so both write to the key
        // "uno/5V". The resistor carries 3.3 / 100 = 33 mA and the regulator 5 mA, far enough
        // apart to tell which entry was taken over.
        named.components.append(with(part("uno/5V", "resistor"), {{"resistance", 100}}));
        link(named, {{"uno/5V:a", "uno:3V3"}, {"uno/5V:b", "uno:GND"}});
        QTest::newRow("a resistor under a regulator's name") << named << QStringList{"uno/3V3", "uno/5V"} << false;
        CircuitDocument held = supplied();
        held.components.append(part("r", "resistor"));
        held.components.append(part("c", "capacitor"));
        link(held, {{"v:p", "r:a"}, {"r:b", "c:p"}, {"c:n", "g:gnd"}});
        // During a settle the capacitor is held at its voltage by a source of its own, so its id
        // appears beside the real source. The names are listed in sorted order because they are
        // compared with the keys of a map.
        QTest::newRow("a capacitor held in a settle") << held << QStringList{"c", "v"} << true;
    }

    void lastSourceCurrentsFromTheSolution()
    {
        QFETCH(CircuitDocument, doc);
        QFETCH(QStringList, names);
        QFETCH(bool, settle);
        CircuitSolver solver;
        for (int step = 0; step < 3; ++step) {
            // D2 alternates between 0 and 5 V from step to step to vary the drive, but only in
            // documents with a board: without one the key would be unknown and the solve refused.
            const Inputs in =
                doc.component(QStringLiteral("uno")) ? Inputs{{"uno:D2", step % 2 ? 5.0 : 0.0}} : Inputs{};
            const CircuitSolution s = settle ? solver.settle(doc, in, {}) : solver.solve(doc, in, 0.001, {});
            QVERIFY2(s.ok, qPrintable(s.message));
            // The key list must match exactly, so a source may be neither missing nor left over
            // from an earlier step.
            QCOMPARE(solver.lastSourceCurrents.keys(), names);
            for (const QString &name : names)
                QVERIFY2(solver.lastSourceCurrents.value(name) == s.currents.value(name, 0.0), qPrintable(name));
        }
    }

    void pullupThroughThirtyKiloohms()
    {
        CircuitDocument d = document(false);
        d.components.append(part("uno", "arduino-uno"));
        d.components.append(with(part("r", "resistor"), {{"resistance", 30000}}));
        link(d, {{"uno:D2", "r:a"}, {"r:b", "uno:GND"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0.001, {{"uno:D2", 5}});
        QVERIFY2(s.ok, qPrintable(s.message));
        // The external 30 kΩ to ground forms a divider with the pull-up's own resistance. Reading
        // half of the 5 V, 2.5 V, shows that the two are equal.
        QVERIFY(std::fabs(voltage(s, "uno:D2") - 2.5) < 1e-6);
        // The solver keeps the pull-ups of the last solve with their levels. The extra parentheses
        // are needed because the macro would split its arguments at the comma inside the braces.
        QCOMPARE(solver.lastPullups, (Inputs{{"uno:D2", 5}}));
    }
};

// Runs the test slots with a core application, so no display is needed. The include that follows
// brings in the generated meta-object code, which a class with Q_OBJECT needs when it is declared
// in a source file and not in a header.
QTEST_GUILESS_MAIN(CircuitSolverTest)
#include "tst_circuitsolver.moc"
