// The image walker: what it lists and what it refuses.

#include "ev3vm/EV3VmCompiler.h"
#include "ev3vm/EV3VmImageWalker.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Builds a 28-byte header and puts the code after it, with a correct size field, so that a test
// can spoil one thing at a time. With the default of 8 local bytes, valid offsets run from 0 to 7.
QByteArray image(const QByteArray &code, quint32 locals = 8)
{
    QByteArray header("LEGO");
    // Appends the lowest byte first: le(104, 2) adds 0x68 and then 0x00.
    auto le = [&](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            header.append(char((v >> (8 * i)) & 0xFF));
    };
    le(28 + code.size(), 4);
    le(104, 2);
    le(1, 2);
    le(0, 4);
    le(28, 4);
    le(0, 2);
    le(0, 2);
    le(locals, 4);
    return header + code;
}

// Compiles a source and lists the resulting image. When the walk fails, the warning carries the
// compiler's error, as walk() is given no message pointer here.
QList<EV3VmWalker::Instruction> instructions(const QString &source, const char *config = "{}")
{
    const EV3VmCompiler::Result r = EV3VmCompiler::compileCpp(source, QJsonDocument::fromJson(config).object());
    EV3VmWalker::Image walked;
    if (!EV3VmWalker::walk(r.image, walked))
        qWarning("%s", qPrintable(r.error));
    return walked.instructions;
}

QList<qint32> values(const EV3VmWalker::Instruction &ins)
{
    // Locals are shifted so that they stand out from constants: local 4 gives -1004, constant 4
    // gives 4.
    QList<qint32> v;
    for (const auto &p : ins.parameters)
        v.append(p.kind == EV3VmWalker::Parameter::Local ? -1000 - p.value : p.value);
    return v;
}

} // namespace

class TestEV3VmWalker : public QObject
{
    Q_OBJECT

private slots:
    // Lengths are passed explicitly because many arrays contain zero bytes, which would end a C
    // string early. Offsets in the messages count from the start of the code, not of the image.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("no end") << image(QByteArray("\x40\x83\x00\x00\x00\x00", 6)) << "no OBJECT_END";
        QTest::newRow("after end") << image(QByteArray("\x0A\x0A", 2)) << "code after OBJECT_END at 1";
        QTest::newRow("unknown opcode") << image(QByteArray("\x01\x0A", 2)) << "unknown opcode 0x01 at 0";
        QTest::newRow("output constant") << image(QByteArray("\x10\x01\x02\x03\x0A", 5))
                                         << "output is not a variable at 3";
        // 0x42 names local 2, which is not a multiple of four as a 32-bit operand requires; 0x48
        // in the next row names local 8, just past the eight bytes.
        QTest::newRow("misaligned") << image(QByteArray("\x12\x01\x02\x42\x0A", 5)) << "misaligned variable 2 at 3";
        QTest::newRow("outside locals") << image(QByteArray("\x12\x01\x02\x48\x0A", 5))
                                        << "variable 8 outside the locals at 3";
        QTest::newRow("short float") << image(QByteArray("\x13\x01\x44\x44\x0A", 5))
                                     << "float constant not in 4 bytes at 1";
        // Jumps count from the end of the jump instruction: 6 + 1 = 7 lands on the second byte of
        // the instruction at 6, and in the next row 6 + 5 = 11 lies past the end.
        QTest::newRow("jump into an instruction")
            << image(QByteArray("\x40\x83\x01\x00\x00\x00\x86\x40\x0A", 9)) << "jump at 0 to 7 is not an instruction";
        QTest::newRow("jump past") << image(QByteArray("\x40\x83\x05\x00\x00\x00\x0A", 7))
                                   << "jump at 0 to 11 is not an instruction";
        QTest::newRow("short jump") << image(QByteArray("\x40\x01\x0A", 3)) << "jump offset form at 1";
        QTest::newRow("sub-command") << image(QByteArray("\x8D\x3F\x0A", 3)) << "unknown sub-command of 0x8d at 0";
        // The header was made for one byte of code and says 29, but two bytes follow it, 30 in
        // all.
        QTest::newRow("size field") << image(QByteArray("\x0A", 1)).left(28) + QByteArray("\x0A\x0A", 2)
                                    << "size field 29 for 30 bytes";
        QTest::newRow("locals") << image(QByteArray("\x0A", 1), 6) << "local bytes 6";
    }
    void refuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        EV3VmWalker::Image walked;
        QString message;
        QVERIFY(!EV3VmWalker::walk(bytes, walked, &message));
        QCOMPARE(message, error);
    }

    void listsCompiledCode()
    {
        const auto color = instructions(QStringLiteral("int main() { int c = GetColor(S1); }"),
                                        R"({"sensors": [{"port": 1, "type": "color", "mode": "reflected"}]})");
        QList<int> reads;
        for (int i = 0; i < color.size(); ++i)
            if (color[i].name == QLatin1String("INPUT_DEVICE.READY_RAW"))
                reads.append(i);
        QCOMPARE(reads.size(), 2);
        // Compares the first six parameters only; the rest depend on where the compiler places its
        // variables. Port S1 appears as 0, and S4 below as 3.
        QCOMPARE(values(color[reads[1]]).mid(0, 6), QList<qint32>({28, 0, 0, 29, 2, 1}));
        const int at = reads[1];
        QCOMPARE(color[at + 1].name, QStringLiteral("JR_EQ32"));
        QCOMPARE(color[at + 1].parameters[1].value, INT32_MIN);

        const auto ir = instructions(QStringLiteral("int main() { int c = GetIRRemote(S4, 3); }"),
                                     R"({"sensors": [{"port": 4, "type": "ir"}]})");
        bool found = false;
        for (const auto &ins : ir) {
            if (ins.name == QLatin1String("INPUT_DEVICE.READY_RAW") && ins.parameters[4].value == 2) {
                QCOMPARE(values(ins).mid(0, 6), QList<qint32>({28, 0, 3, 33, 2, 3}));
                // Six leading parameters plus one output for each of the three values read.
                QCOMPARE(ins.parameters.size(), 9);
                // The values before the requested third one share a single variable.
                QCOMPARE(ins.parameters[6].value, ins.parameters[7].value);
                found = true;
            }
        }
        // Without this the test would pass even if no instruction matched in the loop.
        QVERIFY(found);

        const auto buttons = instructions(QStringLiteral("int main() { bool b = ButtonPressed(Up); }"));
        int pressed = 0, ors = 0;
        for (const auto &ins : buttons) {
            pressed += ins.name == QLatin1String("UI_BUTTON.PRESSED");
            ors += ins.name == QLatin1String("OR8");
        }
        QCOMPARE(pressed, 1);
        QCOMPARE(ors, 1);
        // The expected text stops at the sign that introduces a variable, so the variable's offset
        // is left open.
        QVERIFY(EV3VmWalker::disassemble(EV3VmWalker::Image{0, 0, {}, buttons})
                    .contains(QStringLiteral("UI_BUTTON.PRESSED 9 1 @")));
    }
};

QTEST_GUILESS_MAIN(TestEV3VmWalker)
#include "tst_EV3VmWalker.moc"
