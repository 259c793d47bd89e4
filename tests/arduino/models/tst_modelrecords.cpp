// Every stamp and update of the analog parts and the logic ICs over a table
// of operating points, written out with each double's exact bits: by pin
// name (no slot, no sink) and by handle (a sink, one slot kept across all
// points) the records must be equal, and equal to the digest recorded for
// them, so that the way the models reach their pins never moves a result.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/DigitalModels.h"
#include "arduino/models/ModelFamilies.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QtTest>

#include <cstdint>
#include <cstdio>
#include <vector>

using namespace studio::arduino;

namespace {

// The exact bits as a hexadecimal float.
QString hex(double v)
{
    // The longest finite double in this form takes 24 characters, so 40 leaves room for the ending
    // zero. No decimal rounding takes place, and even 0 and -0 give different text.
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return QString::fromLatin1(text);
}

// A small deterministic sequence, so that the points are the same each run.
struct Sequence
{
    std::uint64_t x;
    // Unsigned arithmetic wraps modulo 2^64, so a large seed is well defined and gives the same
    // start on each platform.
    explicit Sequence(std::uint64_t seed)
        : x(seed * 2654435761u + 1)
    {}
    int below(int n)
    {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The upper 31 bits are used because the low bits of such a generator repeat after short
        // periods. The result runs from 0 to n - 1, so n must be positive.
        return int((x >> 33) % std::uint64_t(n));
    }
};

const double kAnalogLevels[] = {0, 0.2, 0.6, 0.9, 1.25, 1.5, 2.4, 3.0, 3.6, 4.6, 5, 7, 12, 17};
// 5 is listed three times so that a logic pin draws it in about three of eight cases. Adding or
// removing a level changes the points and with them the digests of the logic rows.
const double kLogicLevels[] = {0, 0.4, 1.6, 2.5, 3.4, 5, 5, 5};

// Each analog part is offered all of these keys, whether or not its model reads them. The order
// matters too, since each key takes draws from the sequence.
const char *const kAnalogStateKeys[] = {"q", "q1", "q2", "closed", "contact"};
const char *const kLogicStateKeys[] = {"q0",
                                       "q1",
                                       "q2",
                                       "q3",
                                       "a",
                                       "b",
                                       "shift",
                                       "latch",
                                       "count",
                                       "digit",
                                       "pcf/latch",
                                       "pcf/ports",
                                       "pcf/interrupt",
                                       "pcf/ignoreChange"};

// One part run through stamps and updates, writing down everything it did.
struct Run : CircuitStampSink
{
    // This must be set before a handle is turned into a name or a context is made. The definition
    // is not owned by the run.
    const ComponentDefinition *definition = nullptr;
    CircuitComponent component;
    QJsonObject parameters;
    QMap<QString, double> potentials;
    CircuitModelState state;
    CircuitSolution solution;
    // Unlike state and solution, the slot is not reset between points, so lookups kept at the
    // first point serve the later ones.
    ModelSlot slot;
    QStringList record;
    bool byHandle = false;

    QString name(PinHandle p) const
    {
        // Turning the handle back into its pin's name gives both ways of stamping the same
        // wording. A handle without a pin is written as "?", so a stamp that should have been left
        // out makes the records differ.
        return p.valid() && p.place < definition->pins.size() ? definition->pins.at(p.place).name : QStringLiteral("?");
    }
    double potential(PinHandle pin) const override { return pin.valid() ? potentials.value(name(pin), 0.0) : 0.0; }
    void conductance(PinHandle a, PinHandle b, double g) override
    {
        record << QStringLiteral("G %1 %2 %3").arg(name(a), name(b), hex(g));
    }
    void current(PinHandle a, PinHandle b, double i) override
    {
        record << QStringLiteral("I %1 %2 %3").arg(name(a), name(b), hex(i));
    }
    void controlledCurrent(PinHandle f, PinHandle t, PinHandle p, PinHandle m, double g) override
    {
        record << QStringLiteral("C %1 %2 %3 %4 %5").arg(name(f), name(t), name(p), name(m), hex(g));
    }

    // The returned context points into this run and must not outlive it. With stamps false the
    // three name callbacks stay unset, as an update only reads potentials and writes state and
    // solution here.
    CircuitModelContext context(double dt, bool stamps)
    {
        CircuitModelContext c;
        c.component = &component;
        c.definition = definition;
        c.parameters = &parameters;
        c.dt = ContextStep(dt);
        // The time is the same at each point, so results vary with the potentials, the state and
        // the step alone.
        c.time = ContextTime(0.25);
        c.state = &state;
        c.solution = &solution;
        c.potential = [this](const QString &pin) { return potentials.value(pin, 0.0); };
        if (stamps) {
            c.stampConductance = [this](const QString &a, const QString &b, double g) {
                record << QStringLiteral("G %1 %2 %3").arg(a, b, hex(g));
            };
            c.stampCurrent = [this](const QString &a, const QString &b, double i) {
                record << QStringLiteral("I %1 %2 %3").arg(a, b, hex(i));
            };
            c.stampControlledCurrent = [this](const QString &f, const QString &t, const QString &p, const QString &m,
                                              double g) {
                record << QStringLiteral("C %1 %2 %3 %4 %5").arg(f, t, p, m, hex(g));
            };
        }
        // Sink and slot are set together. Without them the models have to reach their pins through
        // the name callbacks above, which is the path the handle run is compared with.
        if (byHandle) {
            c.sink = this;
            c.slot = &slot;
        }
        return c;
    }

    // Entries are written in the map's own iteration order, so the record depends on that order
    // being the same in each run.
    template <class Map> void write(const char *what, const Map &map)
    {
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record << QStringLiteral("%1 %2 %3").arg(QLatin1String(what), it.key(), hex(it.value()));
    }

    // Stamps twice (an iterate and the final assembly), then the update.
    void point(double dt)
    {
        solution = CircuitSolution{};
        // State and solution are not reset between the passes, so the second pass sees what the
        // first left behind. Stamps of both passes go into the record.
        for (int pass = 0; pass < 2; ++pass) {
            const CircuitModelContext c = context(dt, true);
            // Both families are called for each part without asking which one it belongs to, so a
            // stray stamp from the other family would enter the record.
            stampAnalogModel(c);
            stampDigitalModel(c);
        }
        record << QStringLiteral("message %1").arg(solution.message);
        // The solution starts afresh for the update, so values, currents and warnings written
        // below come from the update alone. The state is kept, as the update has to work from it.
        solution = CircuitSolution{};
        const CircuitModelContext c = context(dt, false);
        updateAnalogModel(c);
        updateDigitalModel(c);
        write("value", solution.values);
        write("current", solution.currents);
        write("state", state.values);
        record << QStringLiteral("warnings %1").arg(solution.warnings.join(QLatin1Char('|')));
        record << QStringLiteral("message %1").arg(solution.message);
    }
};

// The whole record of one part over `points` operating points.
QStringList recordOf(const QString &type, const QJsonObject &own, int points, bool byHandle)
{
    Run run;
    run.definition = componentDefinition(type);
    // An unknown type gives the same single line both ways, so the two records would still be
    // equal; it is the comparison with the recorded digest that makes the row fail.
    if (!run.definition)
        return {QStringLiteral("no definition")};
    run.byHandle = byHandle;
    run.component.id = QStringLiteral("u1");
    run.component.type = type;
    run.component.parameters = own;
    // The defaults go in first and the part's own values replace them, so a row names only what it
    // changes. The relay with a 12 V coil overrides coilVoltage and coilResistance and keeps its
    // other defaults.
    run.parameters = run.definition->defaults;
    for (auto it = own.begin(); it != own.end(); ++it)
        run.parameters.insert(it.key(), it.value());
    const bool logic = findDigitalIc(type) != nullptr;
    std::uint64_t seed = 1469598103934665603ull; // FNV-1a of the part's type and parameters
    // The seed leaves byHandle out, so both runs of a row draw identical points. Parameters are
    // part of it, so rows of the same type with different parameters get different points as well.
    for (const char ch : (type + QString::fromUtf8(QJsonDocument(own).toJson())).toUtf8())
        seed = (seed ^ std::uint8_t(ch)) * 1099511628211ull;
    Sequence seq(seed);
    for (int p = 0; p < points; ++p) {
        run.potentials.clear();
        for (const PinDefinition &pin : run.definition->pins) {
            // One draw is made for each pin, in the definition's pin order. Reordering or adding
            // pins therefore shifts the later draws and changes the digest even if the model is
            // untouched.
            const double v = logic ? kLogicLevels[seq.below(std::size(kLogicLevels))]
                                   : kAnalogLevels[seq.below(std::size(kAnalogLevels))];
            run.potentials.insert(pin.name, v);
        }
        // Each point starts from an empty state, so a result never depends on what the update at
        // the previous point stored.
        run.state = CircuitModelState{};
        if (logic) {
            for (const char *key : kLogicStateKeys) {
                // A key is present in about two of three cases, so models also meet a state that
                // lacks it. Values run from 0 to 299, which goes past the 255 that fits in eight
                // bits.
                if (seq.below(3) > 0)
                    run.state.values.insert(QString::fromLatin1(key), seq.below(300));
            }
            // Keys in1 to in16 are present about half the time and then hold 0 or 1, so a model
            // meets a stored input that is low, high or absent.
            for (int pin = 1; pin <= 16; ++pin) {
                if (seq.below(2))
                    run.state.values.insert(QStringLiteral("in%1").arg(pin), seq.below(2));
            }
        } else {
            for (const char *key : kAnalogStateKeys) {
                if (seq.below(3) > 0)
                    run.state.values.insert(QString::fromLatin1(key), seq.below(2));
            }
        }
        run.record << QStringLiteral("point %1").arg(p);
        // About one point in four has a step of zero, the others 1 ms, so updates are also
        // recorded when no time passes.
        run.point(seq.below(4) == 0 ? 0.0 : 0.001);
    }
    return run.record;
}

QByteArray digest(const QStringList &record)
{
    // Sixteen hexadecimal digits keep 64 bits of the hash. The lines are joined in order, so
    // moving a line changes the digest as well as altering one.
    return QCryptographicHash::hash(record.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
}

QJsonObject object(const char *json)
{
    // Text that does not parse gives an empty object, which would run the part on its defaults.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Two checks work together: equality of the two records shows that names and handles agree, and
// the digest shows that neither has moved from the recorded result. An intended change to a model
// needs a new digest in its row.
class ModelRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the rows are built, so the folder list is already empty when the
    // first definition is asked for.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void sameRecordByNameAndByHandle_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QByteArray>("recorded");
        const auto row = [](const char *tag, const char *type, const char *json, const char *recorded) {
            QTest::newRow(tag) << QString::fromLatin1(type) << object(json) << QByteArray(recorded);
        };
        // An empty object runs the part on its definition's defaults alone.
        row("555", "timer-555", "{}", "e53b4816b203a99d");
        row("556", "timer-556", "{}", "2acaa6f7bf2aa572");
        row("opamp", "opamp", "{}", "026582928f46b351");
        row("lm339", "comparator-lm339", "{}", "b74af08ddb432206");
        row("lm393", "comparator-lm393", "{}", "cf303cd29db3d55b");
        row("4n35", "optocoupler-4n35", "{}", "a3cd664287656e6e");
        row("npn", "transistor-npn", "{}", "9c25528fe16c054c");
        row("pnp", "transistor-pnp", "{}", "808d2d5609572dd3");
        row("tip120", "darlington-tip120", "{}", "86c360b334041a21");
        row("mosfet-n", "mosfet-n", "{}", "52822ab45035b8b2");
        row("mosfet-p-power", "mosfet-p-depletion", "{}", "cecf62edc07610bb");
        row("spdt", "relay-spdt", "{}", "ab787cfea599da96");
        row("spdt 12 V coil", "relay-spdt", R"({"coilVoltage": 12, "coilResistance": 400})", "e8f080651d45c963");
        // Values a model may refuse are recorded like any others, and the message line puts the
        // wording of the solution's message under the digest too.
        row("spdt bad coil", "relay-spdt", R"({"coilVoltage": -1})", "e69c582270d2e3e4");
        row("spdt text coil", "relay-spdt", R"({"coilResistance": "70"})", "4f6001c871f35dbd");
        row("dpdt", "relay-dpdt", "{}", "8a0950c27b6b4a83");
        row("5 V regulator", "regulator-5v", "{}", "5e4592bd1fc99fea");
        row("3.3 V regulator", "regulator-3v3", "{}", "baa224f3186a89e1");
        row("l293d", "motor-driver-l293d", "{}", "b78c977060f7bc2b");
        row("solar", "solar-cell", "{}", "247a91dcf3cb2487");
        row("solar dim", "solar-cell", R"({"illumination": 40, "openCircuitVoltage": 6})", "738a73ff18632119");
        row("solar over-lit", "solar-cell", R"({"illumination": 250})", "90b1684fa0b1042c");
        row("solar bad light", "solar-cell", R"({"illumination": -5})", "c6d5836e8e19fb15");
        row("solar text resistance", "solar-cell", R"({"internalResistance": "x"})", "bb60a0659579c84d");
        row("ic-74hc00", "ic-74hc00", "{}", "c27cc94bc0c2f1ff");
        row("ic-74hc02", "ic-74hc02", "{}", "ca82bae9cfdc0807");
        row("ic-74hc08", "ic-74hc08", "{}", "cfbdd75682d7729f");
        row("ic-74hc32", "ic-74hc32", "{}", "07155bca91f974aa");
        row("ic-74hc86", "ic-74hc86", "{}", "cbeeabb1549fb457");
        row("ic-74hc04", "ic-74hc04", "{}", "2fce901df2d74455");
        row("ic-74hc14", "ic-74hc14", "{}", "beaa3ba636a34402");
        row("ic-74hc132", "ic-74hc132", "{}", "3d6b7d54a6d427cf");
        row("ic-74hc10", "ic-74hc10", "{}", "34696a626a925cb1");
        row("ic-74hc11", "ic-74hc11", "{}", "f2c0af347d4d2f32");
        row("ic-74hc27", "ic-74hc27", "{}", "d98b84fdb510a0bc");
        row("ic-74hc20", "ic-74hc20", "{}", "519933dbc641126b");
        row("ic-74hc21", "ic-74hc21", "{}", "1d8450c9089461cb");
        row("ic-74hc73", "ic-74hc73", "{}", "0847f7b59fe81924");
        row("ic-74hc74", "ic-74hc74", "{}", "5572bdc5c3aca01a");
        row("ic-74hc75", "ic-74hc75", "{}", "b593113b51e7c1ad");
        row("ic-74hc93", "ic-74hc93", "{}", "18de4246ab8497e8");
        row("ic-74hc283", "ic-74hc283", "{}", "31af7fad3fb6617f");
        row("ic-74hc595", "ic-74hc595", "{}", "f152ce57fe7937a0");
        row("ic-74hc4017", "ic-74hc4017", "{}", "4b0657641d857282");
        row("ic-cd4511", "ic-cd4511", "{}", "f63986e82bbfa8d8");
        row("ic-pcf8574", "ic-pcf8574", "{}", "11481f3b4a6d23e8");
        row("74hc00 soft outputs", "ic-74hc00", R"({"outputResistance": 4000})", "27f065387062b611");
        row("74hc595 clamped outputs", "ic-74hc595", R"({"outputResistance": 1e9})", "d352913100276bba");
        row("74hc14 text outputs", "ic-74hc14", R"({"outputResistance": "25"})", "0a7417789c6888d4");
    }

    void sameRecordByNameAndByHandle()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, parameters);
        QFETCH(QByteArray, recorded);
        const QStringList byName = recordOf(type, parameters, 96, false);
        const QStringList byHandle = recordOf(type, parameters, 96, true);
        // The full records are compared first because a failure then points to the first differing
        // line, while a digest can only tell that something changed.
        QCOMPARE(byHandle, byName);
        QCOMPARE(digest(byName), recorded);
    }
};

QTEST_GUILESS_MAIN(ModelRecordsTest)
#include "tst_modelrecords.moc"
