// The EV3 names mean the same on every route (the hand-worked list below and
// the whole table of src/core/EV3Names.def): each name's value through the
// fast build on the test VM, through runtime/ev3.h under the desktop g++ and
// through the same header built for the brick and run under qemu.

#include "ev3vm/EV3VmCompiler.h"

#include "../ev3vm/TestVm.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

struct Name
{
    const char *expression;
    double value;
};

// Worked out by hand from the firmware's numbering.
const QList<Name> &names()
{
    static const QList<Name> list = {
        {"Off", 0}, {"Green", 1}, {"Red", 2}, {"Orange", 3}, {"GreenFlash", 4}, {"RedFlash", 5}, {"OrangeFlash", 6},
        {"GreenPulse", 7}, {"RedPulse", 8}, {"OrangePulse", 9}, {"LEDColor::Orange", 3}, {"LED_BLACK", 0},
        {"LED_GREEN", 1}, {"LED_RED", 2}, {"LED_ORANGE", 3}, {"LED_ORANGE_FLASH", 6}, {"LED_ORANGE_PULSE", 9},
        {"Up", 1}, {"Enter", 2}, {"Down", 4}, {"Right", 8}, {"Left", 16}, {"Back", 32}, {"BrickButton::Back", 32},
        {"NoColor", 0}, {"Black", 1}, {"Blue", 2}, {"GreenColor", 3}, {"Yellow", 4}, {"RedColor", 5}, {"White", 6},
        {"Brown", 7}, {"ColorID::GreenColor", 3}, {"ColorID::RedColor", 5},
        {"ColorSensorMode::Reflected", 0}, {"ColorSensorMode::Ambient", 1}, {"ColorSensorMode::Color", 2},
        {"ColorSensorMode::ReflectedRaw", 3}, {"ColorSensorMode::RGBRaw", 4},
        {"A", 0}, {"D", 3}, {"MotorPort::C", 2}, {"S1", 1}, {"IN4", 4}, {"SensorPort::S3", 3}, {"SensorPort::IN2", 2},
        {"Sign(-7)", -1}, {"Sign(0)", 0}, {"Sign(2.5)", 1}, {"DegreesToRadians(180)", 3.14159265},
        {"RadiansToDegrees(1)", 57.2957795}, {"SinDegrees(30)", 0.5}, {"CosDegrees(60)", 0.5}, {"SinDegrees(-90)", -1},
    };
    return list;
}

// Every name of the table the fast build registers and ev3.h is held to.
const QList<Name> &tableNames()
{
    static const QList<Name> list = {
#define EV3_NAME(cppType, vmType, spelling, value) {#spelling, value},
#include "core/EV3Names.def"
#undef EV3_NAME
    };
    return list;
}

const QList<Name> &allNames()
{
    static const QList<Name> list = names() + tableNames();
    return list;
}

bool close(double a, double b)
{
    return std::abs(a - b) <= 1e-5 * std::max(1.0, std::abs(b));
}

bool runProcess(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *output = p.readAll();
    return ok;
}

// One program printing every name's value, a line each.
QString hostProgram()
{
    QString text = QStringLiteral("#include \"ev3.h\"\n#include <cstdio>\nint main()\n{\n");
    for (const Name &n : allNames())
        text += QStringLiteral("    std::printf(\"%.9g\\n\", double(%1));\n").arg(QLatin1String(n.expression));
    return text + QStringLiteral("}\n");
}

QList<double> values(const QByteArray &output)
{
    QList<double> out;
    for (const QByteArray &line : output.split('\n'))
        if (!line.isEmpty())
            out.append(line.toDouble());
    return out;
}

} // namespace

class Ev3VocabularyTest : public QObject
{
    Q_OBJECT

private slots:
    void fastBuild_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("value");
        for (const Name &n : allNames())
            QTest::newRow(n.expression) << QString::fromLatin1(n.expression) << n.value;
    }
    void fastBuild()
    {
        QFETCH(QString, expression);
        QFETCH(double, value);
        const QString source = QStringLiteral("float f = 0;\nint main() {\nf = (float)(%1);\n}\n").arg(expression);
        const EV3VmCompiler::Result r = EV3VmCompiler::compileCpp(source, QJsonObject());
        QVERIFY2(!r.image.isEmpty(), qPrintable(r.error));
        ev3test::Vm vm;
        QString error;
        QVERIFY2(vm.load(r.image, &error), qPrintable(error));
        QVERIFY2(vm.run(), qPrintable(vm.fault));
        QVERIFY2(close(vm.floatAt(0), value), qPrintable(QString::number(vm.floatAt(0))));
    }

    void desktopBuild()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("names.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostProgram().toUtf8());
        file.close();
        QByteArray output;
        QVERIFY2(runProcess("g++", {"-std=c++17", "-Wall", "-Werror", "-I" KV_SOURCE_DIR "/runtime", file.fileName(), "-o",
                                    dir.filePath("names")},
                            &output),
                 output.constData());
        QVERIFY2(runProcess(dir.filePath("names"), {}, &output), output.constData());
        const QList<double> got = values(output);
        QCOMPARE(got.size(), allNames().size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(close(got[i], allNames()[i].value), allNames()[i].expression);
    }

    void brickBuild()
    {
        const QString qemu = QStandardPaths::findExecutable("qemu-arm-static");
        if (qemu.isEmpty())
            QFAIL("qemu-arm-static is missing: run scripts/install-deps");
        if (QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
            QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
        QTemporaryDir dir;
        QFile file(dir.filePath("names.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostProgram().toUtf8());
        file.close();
        QByteArray output;
        QVERIFY2(runProcess("arm-linux-gnueabi-g++", {"-std=c++17", "-Wall", "-Werror", "-static", "-I" KV_SOURCE_DIR "/runtime",
                                                      file.fileName(), "-o", dir.filePath("names")},
                            &output),
                 output.constData());
        QVERIFY2(runProcess(qemu, {dir.filePath("names")}, &output), output.constData());
        const QList<double> got = values(output);
        QCOMPARE(got.size(), allNames().size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(close(got[i], allNames()[i].value), allNames()[i].expression);
    }

    // Every EV3 Python command's C++ name is there for the native route.
    void pythonCommandsOnTheNativeRoute()
    {
        QFile list(KV_SOURCE_DIR "/runtime/ev3-python/commands.json");
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QJsonArray commands = QJsonDocument::fromJson(list.readAll()).array();
        QVERIFY(commands.size() > 40);
        QString text = QStringLiteral("#include \"ev3.h\"\n");
        int n = 0;
        for (const QJsonValue &value : commands) {
            const QString cpp = value.toObject().value("cpp").toString();
            // The lowering takes UseSensor itself; it never reaches the C++.
            if (cpp.isEmpty() || cpp == QLatin1String("UseSensor"))
                continue;
            text += QStringLiteral("namespace n%1 { using ::%2; }\n").arg(n++).arg(cpp);
        }
        QTemporaryDir dir;
        QFile file(dir.filePath("commands.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QByteArray output;
        QVERIFY2(runProcess("g++", {"-std=c++17", "-fsyntax-only", "-I" KV_SOURCE_DIR "/runtime", file.fileName()}, &output),
                 output.constData());
    }

    // A colour compared with a light's name is flagged by the compiler.
    void colourAgainstLightWarns()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("mixed.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#include \"ev3.h\"\nbool seen() { return GetColor(S1) == Green; }\n"
                   "bool right() { return GetColor(S1) == GreenColor; }\n");
        file.close();
        QByteArray output;
        QVERIFY(runProcess("g++", {"-std=c++17", "-fsyntax-only", "-I" KV_SOURCE_DIR "/runtime", file.fileName()}, &output));
        QVERIFY2(output.contains("mixed.cpp:2:") && output.contains("Wenum-compare"), output.constData());
        QVERIFY2(!output.contains("mixed.cpp:3:"), output.constData());
    }
};

QTEST_GUILESS_MAIN(Ev3VocabularyTest)
#include "tst_Ev3Vocabulary.moc"
