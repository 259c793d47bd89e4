// sigrok-cli's decoders read the waveforms of the sketch runs and of an IR
// frame, written as VCD, and must agree with what the models and the AVR
// helper did. Skipped with a message where sigrok-cli is not installed.
#include "SketchTest.h"
#include "arduino/components/ComponentAppearance.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace studio::arduino;
using namespace sketchtest;

namespace {

QString sigrokCli()
{
    return QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
}

#define REQUIRE_SIGROK()                                                                                               \
    do {                                                                                                               \
        if (sigrokCli().isEmpty())                                                                                     \
            QSKIP("sigrok-cli is not installed (Debian package sigrok-cli): the waveform checks are skipped");         \
    } while (false)

// The annotations of `decoder` over the VCD file, "decoder-1: " cut off.
QStringList decode(const QString &vcd, const QString &decoder, const QString &channels)
{
    QProcess p;
    p.start(sigrokCli(), {QStringLiteral("-I"), QStringLiteral("vcd"), QStringLiteral("-i"), vcd, QStringLiteral("-P"),
                          decoder + channels, QStringLiteral("-A"), decoder});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {QStringLiteral("sigrok-cli failed: ") + QString::fromUtf8(p.readAllStandardError())};
    QStringList lines;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        QString text = QString::fromUtf8(line).trimmed();
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        if (colon > 0)
            lines.append(text.mid(colon + 2));
    }
    return lines;
}

QString hex(int v)
{
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// The helper's bus events in the words of sigrok's i2c decoder.
QStringList i2cWords(const std::vector<I2cEvent> &events)
{
    QStringList out;
    for (const I2cEvent &e : events) {
        if (e.condition == QLatin1String("start")) {
            out << QStringLiteral("Start") << (e.read ? QStringLiteral("Read") : QStringLiteral("Write"))
                << QStringLiteral("Address %1: %2")
                       .arg(e.read ? QStringLiteral("read") : QStringLiteral("write"), hex(e.address))
                << (e.ack ? QStringLiteral("ACK") : QStringLiteral("NACK"));
        } else if (e.condition == QLatin1String("write")) {
            out << QStringLiteral("Data write: %1").arg(hex(e.data))
                << (e.ack ? QStringLiteral("ACK") : QStringLiteral("NACK"));
        } else if (e.condition == QLatin1String("read")) {
            out << QStringLiteral("Data read: %1").arg(hex(e.reply))
                << (e.masterAck ? QStringLiteral("ACK") : QStringLiteral("NACK"));
        } else if (e.condition == QLatin1String("stop")) {
            out << QStringLiteral("Stop");
        }
    }
    return out;
}

// sigrok's i2c annotations without the bit-level ones.
QStringList byteWords(const QStringList &annotations)
{
    QStringList out;
    for (const QString &a : annotations) {
        if (a == QLatin1String("Start repeated"))
            out << QStringLiteral("Start");
        else if (a == QLatin1String("Start") || a == QLatin1String("Stop") || a == QLatin1String("ACK")
                 || a == QLatin1String("NACK") || a == QLatin1String("Read") || a == QLatin1String("Write")
                 || a.startsWith(QLatin1String("Address ")) || a.startsWith(QLatin1String("Data ")))
            out << a;
    }
    return out;
}

QString firstDifference(const QStringList &a, const QStringList &b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a.at(i) != b.at(i))
            return QStringLiteral("at %1: %2 / %3").arg(i).arg(a.at(i), b.at(i));
    return QStringLiteral("lengths %1 / %2").arg(a.size()).arg(b.size());
}

} // namespace

class SketchSigrokTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    // The Uno's pin-level bus decodes to the events the helper asked the
    // circuit, and the Mega's byte-level run asks the same.
    void i2cDecodesToTheSameBytes()
    {
        REQUIRE_SIGROK();
        QMap<QString, QStringList> words;
        QStringList decoded;
        QTemporaryDir dir;
        for (const QString &board : {QStringLiteral("uno"), QStringLiteral("mega")}) {
            SketchLoop loop;
            loop.traced =
                QStringList{QString::fromLatin1(boardPin(board, "SCL")), QString::fromLatin1(boardPin(board, "SDA"))};
            START_SKETCH(loop, i2cDevices(board), "i2c_devices", board);
            RUN_UNTIL(loop, loop.serialHas("ready"), 0.5);
            words.insert(board, i2cWords(loop.i2c));
            if (board == QLatin1String("uno")) {
                const QString vcd = dir.filePath(QStringLiteral("i2c.vcd"));
                QVERIFY(loop.writeVcd(vcd, {QStringLiteral("scl"), QStringLiteral("sda")}));
                decoded = byteWords(decode(vcd, QStringLiteral("i2c"), QStringLiteral(":scl=scl:sda=sda")));
            }
        }
        QVERIFY(words.value("uno").size() > 100);
        QVERIFY2(decoded == words.value("uno"), qPrintable(firstDifference(decoded, words.value("uno"))));
        QVERIFY2(words.value("mega") == words.value("uno"),
                 qPrintable(firstDifference(words.value("mega"), words.value("uno"))));
    }

    // The receiver's OUT, solved every `dt`, carries address 0x00 and
    // command 0x45. sigrok's decoder wants edges finer than 0.1 ms: it
    // rejects even an ideal NEC frame rounded to a 0.1 ms grid, so the runs
    // here are finer.
    void irNecReadsTheRemote_data()
    {
        QTest::addColumn<double>("dt");
        QTest::newRow("50 us") << 5e-5;
        QTest::newRow("25 us") << 2.5e-5;
    }

    void irNecReadsTheRemote()
    {
        REQUIRE_SIGROK();
        QFETCH(double, dt);
        CircuitDocument d = modeltest::grounded();
        d.components.append(part("rx", "ir-receiver"));
        d.components.append(
            with(part("tv", "ir-remote"), {{"transmitting", false}, {"address", 0}, {"command", 0x45}}));
        modeltest::supply(d, "vcc", 5, "rx:VCC");
        link(d, {{"rx:GND", "g:gnd"}});
        CircuitSolver solver;
        std::vector<TraceChange> changes;
        int level = -1;
        const int steps = int(std::lround(0.1 / dt)); // 10 ms idle, then a frame and a repeat
        for (int i = 0; i < steps; ++i) {
            if (i == int(std::lround(0.01 / dt)))
                d.components[2].parameters.insert("transmitting", true);
            const CircuitSolution s = solver.solve(d, {}, dt, {});
            QVERIFY2(s.ok, qPrintable(s.message));
            const int high = s.voltages.value("rx:OUT") > 2.5 ? 1 : 0;
            if (high != level)
                changes.push_back({quint64(i + 1), 0, high != 0});
            level = high;
        }
        QTemporaryDir dir;
        const QString vcd = dir.filePath(QStringLiteral("ir.vcd"));
        QVERIFY(writeTraceVcd(vcd, {QStringLiteral("ir")}, changes, 1 / dt, quint64(steps)));
        const QStringList a = decode(vcd, QStringLiteral("ir_nec"), QStringLiteral(":ir=ir"));
        for (const char *word : {"Address: 0x00", "Address#: 0xFF", "Command: 0x45", "Command#: 0xBA"})
            QVERIFY2(a.contains(QLatin1String(word)), qPrintable(a.join(" | ")));
    }

    // STEP and DIR of the 1/8 run: the decoder counts 16 steps at 1 kHz,
    // which the driver turned into 2 full steps of the motor.
    void stepperMotorCountsTheSameSteps()
    {
        REQUIRE_SIGROK();
        const QString board = QStringLiteral("uno");
        SketchLoop loop;
        loop.traced = QStringList{QStringLiteral("board:D3"), QStringLiteral("board:D4")};
        START_SKETCH(loop, bipolarStepper(board), "step_dir", board);
        RUN_UNTIL(loop, loop.serialHas("done"), 0.2);
        QVERIFY(loop.step());
        QTemporaryDir dir;
        const QString vcd = dir.filePath(QStringLiteral("steps.vcd"));
        QVERIFY(loop.writeVcd(vcd, {QStringLiteral("step"), QStringLiteral("dir")}));
        const QStringList a = decode(vcd, QStringLiteral("stepper_motor"), QStringLiteral(":step=step:dir=dir"));
        // The decoder annotates each interval between two rising edges with
        // the speed and the position at its end, counted from the first edge.
        QList<double> positions, speeds;
        const QRegularExpression position(QStringLiteral("^(-?[0-9.]+) steps$"));
        const QRegularExpression speed(QStringLiteral("^([0-9.]+) steps/s$"));
        for (const QString &line : a) {
            if (const QRegularExpressionMatch m = position.match(line); m.hasMatch())
                positions.append(m.captured(1).toDouble());
            if (const QRegularExpressionMatch m = speed.match(line); m.hasMatch())
                speeds.append(m.captured(1).toDouble());
        }
        QVERIFY2(!positions.isEmpty(), qPrintable(a.join(" | ")));
        for (qsizetype i = 0; i < positions.size(); ++i)
            QCOMPARE(positions.at(i), double(i + 1));
        for (double v : speeds)
            QVERIFY2(std::fabs(v - 1000) < 30, qPrintable(QString::number(v)));
        const double edges = positions.last() + 1;
        QCOMPARE(edges, 16.0);
        QCOMPARE(loop.last.values.value("m/stepCount") * 8, edges);
    }
};

QTEST_GUILESS_MAIN(SketchSigrokTest)
#include "tst_sketchsigrok.moc"
