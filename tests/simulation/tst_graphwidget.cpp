// The value graph: ranges and time axis over the last 20 s, the point cap,
// the channel filter, painting probes and the CSV export read back by
// Python's csv module.

#include "simulation/GraphWidget.h"

#include <QProcess>
#include <QTest>

using namespace studio;

// Feeds the value graph timed samples and reads back its range, axis, kept points, painted pixels
// or CSV. The slots share no state, since each builds its own widget, so their order does not
// matter. The expected ranges follow one rule: the span is padded by 8 percent at both ends, and a
// flat or missing span counts as 1 wide first.
class GraphWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void empty();
    void constantChannel();
    void windowAfter25Seconds();
    void pointCap();
    void filter();
    void csvReadsBackInPython();
    void csvFailedWriteKeepsOldFile();
    void smallWidgetShowsBackground();
    void linesAndLegendColours();
};

namespace {

// The map sorts channels by name whatever order the caller lists them, and a name given twice
// keeps its last value.
QMap<QString, double> sample(std::initializer_list<std::pair<const char *, double>> values)
{
    QMap<QString, double> m;
    for (const auto &[k, v] : values)
        m.insert(QString::fromUtf8(k), v);
    return m;
}

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

void GraphWidgetTest::empty()
{
    GraphWidget g;
    QCOMPARE(g.minimumSize(), QSize(450, 240));
    // Without samples the range is 0..1 padded by 0.08, so the scale has a height; the empty flag
    // tells it from real data.
    const GraphWidget::Range r = g.valueRange();
    QVERIFY(r.empty);
    QVERIFY(near(r.min, -0.08));
    QVERIFY(near(r.max, 1.08));
    QCOMPARE(g.axisStart(), 0.0);
    QCOMPARE(g.axisEnd(), 20.0);
    QVERIFY(g.channelNames().isEmpty());
}

void GraphWidgetTest::constantChannel()
{
    GraphWidget g;
    for (int i = 0; i < 10; ++i)
        g.addSamples(sample({{"speed", 5}}), i * 0.1);
    // A single value has no span, so 5 is widened to 4.5..5.5 and then padded to 4.42..5.58.
    const GraphWidget::Range r = g.valueRange();
    QVERIFY(!r.empty);
    QVERIFY(near(r.min, 4.42));
    QVERIFY(near(r.max, 5.58));
    g.addSamples(sample({{"speed", -5}}), 1.0);
    QVERIFY(near(g.valueRange().min, -5.8)); // 10 wide, padded by 0.8
    QVERIFY(near(g.valueRange().max, 5.8));
}

void GraphWidgetTest::windowAfter25Seconds()
{
    GraphWidget g;
    for (int i = 0; i <= 250; ++i)
        g.addSamples(sample({{"v", i < 50 ? 1000.0 : 2.0}}), i * 0.1); // big values only before 5 s
    // The last sample is at 250 * 0.1 = 25 s, so the axis starts at 5 s; the last 1000 was added
    // at 4.9 s and falls outside.
    QVERIFY(near(g.axisStart(), 5.0));
    QVERIFY(near(g.axisEnd(), 25.0));
    const GraphWidget::Range r = g.valueRange(); // points at or before 5 s are left out
    QVERIFY(r.max < 3);
    QCOMPARE(g.points("v").size(), 251); // yet all are kept for the export
}

void GraphWidgetTest::pointCap()
{
    GraphWidget g;
    // Each value equals its index, so the first value tells how many points were dropped: 0 at the
    // cap, 1 after one more sample.
    for (int i = 0; i < GraphWidget::kMaxPoints; ++i)
        g.addSamples(sample({{"a", double(i)}}), i * 0.001);
    QCOMPARE(g.points("a").first().y(), 0.0);
    g.addSamples(sample({{"a", -1}}), 10.0);
    QCOMPARE(g.points("a").size(), GraphWidget::kMaxPoints);
    QCOMPARE(g.points("a").first().y(), 1.0);
    QCOMPARE(g.points("a").last().y(), -1.0);
}

void GraphWidgetTest::filter()
{
    GraphWidget g;
    g.addSamples(sample({{"b", 10}, {"a", 1}}), 1);
    QCOMPARE(g.channelNames(), (QStringList{"a", "b"}));
    g.setVisibleChannels({"a"});
    // With "b" hidden, a = 1 is widened to 0.5..1.5 and padded. Counting b = 10 too would give
    // 10.72.
    QVERIFY(near(g.valueRange().max, 1.5 + 0.08));
    g.addSamples(sample({{"c", 50}}), 2); // the filter survives new samples
    QVERIFY(g.valueRange().max < 2);
    // An empty list hides all channels; it does not switch the filter off.
    g.setVisibleChannels({});
    QVERIFY(g.valueRange().empty);
    g.clear();
    QVERIFY(g.channelNames().isEmpty());
    g.addSamples(sample({{"z", 7}}), 0.5);
    QVERIFY(!g.valueRange().empty); // clear turned the filter off
}

void GraphWidgetTest::csvReadsBackInPython()
{
    QTemporaryDir dir;
    GraphWidget g;
    g.addSamples(sample({{"датчик \"S1\"", 0.1}, {"big", 1e15}}), 0.25);
    g.addSamples(sample({{"датчик \"S1\"", 1.0 / 3.0}, {"big", -2.5e-7}}), 30.0);
    // The axis now starts at 11 s, yet the points at 0.25 s must be exported: the channel filter
    // applies to the export, the time window does not.
    g.addSamples(sample({{"hidden", 1}}), 31.0);
    g.setVisibleChannels({"датчик \"S1\"", "big"});
    const QString path = dir.filePath("graph.csv");
    QVERIFY(g.exportCsv(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.startsWith("time_s,channel,value\n"));
    QVERIFY(text.contains("0.25,\"датчик \"\"S1\"\"\",0.1\n"));
    QVERIFY(text.contains("30,\"big\",-2.5e-07\n"));
    QVERIFY(text.contains(",0.333333333333\n"));
    QVERIFY(text.contains(",1e+15\n"));

    QProcess python;
    python.start("python3", {"-c",
                             "import csv, json, sys\n"
                             "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                             "print(json.dumps(rows))\n",
                             path});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The header plus two channels of two points, ordered by channel name and then by time: "big"
    // fills rows 1 and 2.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0).toArray(), (QJsonArray{"time_s", "channel", "value"}));
    QCOMPARE(rows.at(1).toArray(), (QJsonArray{"0.25", "big", "1e+15"}));
    QCOMPARE(rows.at(3).toArray(), (QJsonArray{"0.25", "датчик \"S1\"", "0.1"}));
    QCOMPARE(rows.at(4).toArray().at(2).toString().toDouble(), 0.333333333333);

    g.setVisibleChannels({});
    QVERIFY(g.exportCsv(path));
    QVERIFY(f.seek(0));
    // Opened again by name, as the old handle may still refer to the file that the second export
    // replaced.
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("time_s,channel,value\n"));
}

void GraphWidgetTest::csvFailedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    GraphWidget g;
    g.addSamples(sample({{"a", 1}}), 1);
    QVERIFY(!g.exportCsv(dir.filePath("no-such-folder/graph.csv")));
    QVERIFY(!g.exportCsv(dir.path())); // a folder cannot be replaced by the export
    const QString path = dir.filePath("keep.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Without write permission on the folder no new file can be made beside keep.csv, though
    // keep.csv itself stays writable.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool written = g.exportCsv(path);
    // Restored before the outcome is examined: a failed check returns at once, and the temporary
    // folder could then not be emptied.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (!written) { // (root may write anyway)
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
}

void GraphWidgetTest::smallWidgetShowsBackground()
{
    GraphWidget g;
    // The widget's own minimum of 450 x 240 would stop resize from reaching 84 px.
    g.setMinimumSize(0, 0);
    g.resize(84, 300);
    g.addSamples(sample({{"a", 1}}), 1);
    const QImage img = g.grab().toImage();
    const QRgb base = g.palette().color(QPalette::Base).rgb();
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 3)
            QCOMPARE(img.pixel(x, y), base);
}

void GraphWidgetTest::linesAndLegendColours()
{
    GraphWidget g;
    g.resize(600, 300);
    QPalette light = g.palette();
    light.setColor(QPalette::Base, Qt::white);
    g.setPalette(light);
    for (int i = 0; i <= 100; ++i)
        g.addSamples(sample({{"a", 0}, {"b", 1}}), i * 0.2); // 0..20 s
    const QImage img = g.grab().toImage();
    const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!out.isEmpty())
        img.save(out + QStringLiteral("/graph.png"));
    // value range -0.08..1.08 in a plot 60..575 x 22..257: "a" (0) lies at y = 257 - 235 * 0.08 / 1.16
    const int ya = int(std::floor(257 - 235 * 0.08 / 1.16)); // the pixel row inside the 1.8 px line
    // "b" is centred at 38.2 and covers 37.3..39.1, so row 38 is filled whole; "a" at 240.8 fills
    // row 240. A partly covered row would blend with the background and miss the exact colour.
    const int yb = int(std::floor(257 - 235 * 1.08 / 1.16));
    QCOMPARE(img.pixelColor(300, ya), QColor("#0873ba"));
    QCOMPARE(img.pixelColor(300, yb), QColor("#926000"));
    QPalette dark = g.palette();
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    g.setPalette(dark);
    QCOMPARE(g.grab().toImage().pixelColor(300, ya), QColor("#58bfff"));
}

QTEST_MAIN(GraphWidgetTest)
#include "tst_graphwidget.moc"
