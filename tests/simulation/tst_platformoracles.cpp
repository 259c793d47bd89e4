// The platforms' colour rules against Python's colorsys (HSV for the SPIKE
// colour numbers and the VEX hue classes, HLS for the Quelta colour names)
// and the camera's view test against a Python reference written apart, on
// 10^4 random cases each (tests/simulation/platform_oracles.py).

#include "PlatformFixture.h"

#include "simulation/VexCamera.h"
#include "world/WorldHelpers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <random>

using namespace studio;
using namespace platform;

namespace {

constexpr int kCases = 10000;

QString runOracle(const QByteArray &cases)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return QStringLiteral("no python3");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python, {QStringLiteral(KV_SOURCE_DIR "/tests/simulation/platform_oracles.py")});
    if (!p.waitForStarted())
        return QStringLiteral("python3 did not start");
    p.write(cases);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return QStringLiteral("python3 did not finish");
    return QString::fromUtf8(p.readAll()).trimmed();
}

QByteArray line(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

class PlatformOraclesTest : public QObject
{
    Q_OBJECT

private slots:
    void colours();
    void cameraView();
};

void PlatformOraclesTest::colours()
{
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> channel(0, 255);
    QByteArray cases;
    for (int i = 0; i < kCases; ++i) {
        int r = channel(random), g = channel(random), b = channel(random);
        if (i % 10 == 0)
            g = b = r; // greys, black and white
        else if (i % 10 == 1)
            b = r; // hues on the edges of the sectors
        const QColor colour(r, g, b);
        cases += line({{"kind", "colour"},
                       {"rgb", QJsonArray{r, g, b}},
                       {"spike", spikeColourNumber(colour)},
                       {"vexClass", vexColourClass(vexHueDegrees(colour))},
                       {"quelta", queltaColourName(r, g, b, false)}});
    }
    QCOMPARE(runOracle(cases), QStringLiteral("ok %1").arg(kCases));
}

void PlatformOraclesTest::cameraView()
{
    std::mt19937 random(4223);
    std::uniform_real_distribution<double> where(0, 3000), offset(-2200, 2200), turn(-720, 720), half(1, 120);
    QByteArray cases;
    int seen = 0;
    for (int i = 0; i < kCases; ++i) {
        const QPointF camera(where(random), where(random));
        const double direction = turn(random);
        // Half the objects near the view's edges: along the direction, a
        // little to one side.
        QPointF object = camera + QPointF(offset(random), offset(random));
        if (i % 2) {
            const double f = std::abs(offset(random));
            object = camera + rotatePoint(QPointF(f, (i % 4 == 1 ? 0.6 : -0.62) * f), direction);
        }
        const double h = half(random);
        int width = 0, centre = 0;
        const bool inView = vexCameraView(camera, direction, object, h, &width, &centre);
        seen += inView;
        cases += line({{"kind", "camera"},
                       {"camera", QJsonArray{camera.x(), camera.y()}},
                       {"direction", direction},
                       {"object", QJsonArray{object.x(), object.y()}},
                       {"half", h},
                       {"seen", inView},
                       {"width", width},
                       {"centreX", centre}});
    }
    QVERIFY(seen > kCases / 10 && seen < kCases * 9 / 10);
    QCOMPARE(runOracle(cases), QStringLiteral("ok %1").arg(kCases));
}

QTEST_MAIN(PlatformOraclesTest)
#include "tst_platformoracles.moc"
