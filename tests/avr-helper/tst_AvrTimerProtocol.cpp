// Timer firmware through the helper program: PWM duty read from the pin
// outputs of many short steps, and an input capture of an edge set as input.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Runs the helper once with the whole script on its standard input and returns one object per
// non-empty output line, in output order. A line that is not valid JSON becomes an empty object.
QList<QJsonObject> runScript(const QString &image, const QString &board, const QByteArray &script)
{
    QProcess p;
    p.start(QStringLiteral(KV_AVR_HELPER), {QStringLiteral("--elf"), QStringLiteral(KV_AVR_FIRMWARE_DIR "/") + image,
                                            QStringLiteral("--board"), board});
    p.waitForStarted();
    p.write(script);
    // Closing the channel gives the helper the end of input after the last command; the wait below
    // needs the process to exit.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    QList<QJsonObject> events;
    for (const QByteArray &l : p.readAllStandardOutput().split('\n'))
        if (!l.isEmpty())
            events.append(QJsonDocument::fromJson(l).object());
    return events;
}

// Builds one command line, for example {"op":"step","cycles":100000,"inputs":{"D8":5}}. The inputs
// text is pasted in as it is, so it must already consist of valid JSON members.
QByteArray step(int cycles, const QByteArray &inputs = {})
{
    QByteArray s = "{\"op\":\"step\",\"cycles\":" + QByteArray::number(cycles);
    if (!inputs.isEmpty())
        s += ",\"inputs\":{" + inputs + "}";
    return s + "}\n";
}

} // namespace

class TestAvrTimerProtocol : public QObject
{
    Q_OBJECT

private slots:
    void pwmDuty_data();
    void pwmDuty();
    void captureTimestamp();
};

void TestAvrTimerProtocol::pwmDuty_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("pins");
    QTest::addColumn<QList<double>>("duty");
    // fast PWM: (OCR + 1) / 256; phase correct: OCR / 255
    QTest::newRow("uno timers 0-2") << QStringLiteral("uno") << QStringLiteral("pwm_atmega328p.hex")
                                    << QStringList{"D6", "D9", "D10", "D11", "D3"}
                                    << QList<double>{51 / 256.0, 128 / 255.0, 25 / 255.0, 200 / 255.0, 3 / 255.0};
    QTest::newRow("mega timers 1-5") << QStringLiteral("mega") << QStringLiteral("pwm_atmega2560.hex")
                                     << QStringList{"D11", "D12", "D10", "D5", "D3", "D6", "D8", "D46", "D44"}
                                     << QList<double>{64 / 255.0,  191 / 255.0, 100 / 255.0, 10 / 255.0, 250 / 255.0,
                                                      128 / 255.0, 77 / 255.0,  200 / 255.0, 1 / 255.0};
}

// Estimates duty by sampling: the share of short steps that end with the pin high approaches the
// share of the period spent high.
void TestAvrTimerProtocol::pwmDuty()
{
    QFETCH(QString, board);
    QFETCH(QString, image);
    QFETCH(QStringList, pins);
    QFETCH(QList<double>, duty);
    // 127 shares no factor with the 32640- and 16384-cycle periods, so the
    // samples spread evenly over the period
    constexpr int samples = 32640 / 127 * 12;
    // One long step lets the firmware set up its timers and lets the first PWM period pass before
    // sampling begins.
    QByteArray script = step(40000);
    for (int i = 0; i < samples; ++i)
        script += step(127);
    const QList<QJsonObject> events = runScript(image, board, script);
    QList<int> high(pins.size(), 0);
    int steps = 0;
    // The first two events are left out of the samples. The comparison of steps with samples after
    // the loop holds only if exactly the sampling steps were counted.
    for (int i = 2; i < events.size(); ++i) {
        if (events[i].value(QLatin1String("event")).toString() != QLatin1String("step"))
            continue;
        ++steps;
        const QJsonObject outputs = events[i].value(QLatin1String("outputs")).toObject();
        for (int p = 0; p < pins.size(); ++p) {
            QVERIFY2(outputs.contains(pins[p]), qPrintable(pins[p]));
            if (outputs.value(pins[p]).toDouble() > 2.5)
                ++high[p];
        }
    }
    QCOMPARE(steps, samples);
    for (int p = 0; p < pins.size(); ++p) {
        const double measured = double(high[p]) / steps;
        // A margin of 0.01 is about 30 of the 3084 samples.
        QVERIFY2(std::abs(measured - duty[p]) < 0.01,
                 qPrintable(QStringLiteral("%1: %2 instead of %3").arg(pins[p]).arg(measured).arg(duty[p])));
    }
}

// Raises D8 at a known cycle and reads the count that the firmware captured back over the serial
// output.
void TestAvrTimerProtocol::captureTimestamp()
{
    // the timer starts within the first few hundred cycles; the edge comes
    // at cycle 64000, i.e. count 1000 less the start-up
    const QList<QJsonObject> events = runScript(QStringLiteral("capture_atmega328p.hex"), QStringLiteral("uno"),
                                                step(64000) + step(100000, "\"D8\":5") + step(100000));
    QByteArray serial;
    for (const QJsonObject &e : events)
        serial += QByteArray::fromBase64(e.value(QLatin1String("serial")).toString().toLatin1());
    // A failed comparison leaves the function, so the two index accesses below have their bytes.
    QCOMPARE(serial.size(), 2);
    // The low byte comes first. The casts matter because char may be signed: for 1000 the bytes
    // are 0xE8 and 0x03, and a sign-extended 0xE8 would spoil the upper bits.
    const int count = uint8_t(serial[0]) | uint8_t(serial[1]) << 8;
    QVERIFY2(count >= 995 && count <= 1000, qPrintable(QString::number(count)));
}

// No application object is needed, since the QProcess wait calls block without an event loop.
QTEST_APPLESS_MAIN(TestAvrTimerProtocol)
#include "tst_AvrTimerProtocol.moc"
