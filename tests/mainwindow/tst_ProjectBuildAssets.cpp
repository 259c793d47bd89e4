// Build assets: the device settings text as a table of robot records, and
// assets made by Debian's sox and ImageMagick converted for the brick, the
// 8 kHz sound read back by Python's wave module.
#include "projects/BuildAssets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <limits>

using namespace studio;

namespace {

// Returns true only when the program ends within 60 seconds with exit code 0; a program that
// cannot be started also gives false. The output is filled on success only.
bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from the function it stands in, so this helper has to return void. A failed open
// is recorded as a test failure, but the calling test goes on to its next line.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A PCM WAV of the given format around raw sample bytes.
QByteArray wav(int format, int channels, int rate, int bits, const QByteArray &data)
{
    // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the head of
    // the data chunk. No padding follows odd data.
    QByteArray h(44, '\0');
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    qToLittleEndian<quint32>(quint32(36 + data.size()), h.data() + 4);
    // Fills two neighbouring fields at once, the WAVE mark at 8 and the chunk name at 12.
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h.data() + 16);
    qToLittleEndian<quint16>(quint16(format), h.data() + 20);
    qToLittleEndian<quint16>(quint16(channels), h.data() + 22);
    qToLittleEndian<quint32>(quint32(rate), h.data() + 24);
    qToLittleEndian<quint32>(quint32(rate * channels * bits / 8), h.data() + 28);
    // Bytes per frame: 4 for 16-bit stereo. The division drops the remainder, so 12-bit mono gives
    // 1.
    qToLittleEndian<quint16>(quint16(channels * bits / 8), h.data() + 32);
    qToLittleEndian<quint16>(quint16(bits), h.data() + 34);
    std::memcpy(h.data() + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h.data() + 40);
    return h + data;
}

// A RIFF/WAVE file made of the given chunks, each padded to an even size.
QByteArray riff(const QList<QPair<QByteArray, QByteArray>> &chunks)
{
    QByteArray body("WAVE");
    for (const auto &[name, data] : chunks) {
        QByteArray size(4, '\0');
        qToLittleEndian<quint32>(quint32(data.size()), size.data());
        body += name + size + data;
        // The padding byte is not counted in the chunk's own size but is counted in the RIFF size
        // below. A chunk holding "abc" says 3 and takes 4 bytes.
        if (data.size() % 2)
            body += '\0';
    }
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), size.data());
    return "RIFF" + size + body;
}

QByteArray fmtChunk(int format, int channels, int rate, int bits)
{
    // Cuts the 16-byte format body out of a header built by wav(), so both builders share one
    // field layout.
    return wav(format, channels, rate, bits, {}).mid(20, 16);
}

QByteArray le16(qint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<qint16>(v, b.data());
    return b;
}

QStringList lines(const QString &text)
{
    // Empty parts are skipped so that a final line break does not add one to the line count.
    return text.split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Most tests build their input in a temporary folder or in memory and check the exact bytes, names
// or messages that come back.
class ProjectBuildAssetsTest : public QObject
{
    Q_OBJECT
private slots:
    void settingsText_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QStringList>("expected"); // lines that must be there
        // The count is 2 heading lines, 3 lines for each motor port and 2 for each sensor port,
        // plus one for each sensor setting. Four and four ports give 2 + 12 + 8 = 22.
        QTest::addColumn<int>("count");
        QTest::newRow("no controller: EV3, 4 and 4")
            << QJsonObject{}
            << QStringList{"# Kelvaris device settings v2", "controller=EV3", "motor.D.brake=1", "sensor.4.mode="}
            << 2 + 4 * 3 + 4 * 2;
        QTest::newRow("SPIKE: 6 and 6") << QJsonObject{{"controller", "SPIKE"}}
                                        << QStringList{"motor.F.type=large", "sensor.6.type=none"} << 2 + 6 * 3 + 6 * 2;
        QTest::newRow("NXT: 3 and 4") << QJsonObject{{"controller", "NXT"}} << QStringList{"motor.C.type=large"}
                                      << 2 + 3 * 3 + 4 * 2;
        // Once motorDevices is present, a port missing from it becomes none, and a listed port
        // without an entry in motorTypes is large. Unlisted ports keep their three lines, so the
        // count stays 22.
        QTest::newRow("listed motors only")
            << QJsonObject{{"motorDevices", QJsonArray{QJsonObject{{"port", "B"}}, QJsonObject{{"port", "D"}}}},
                           {"motorTypes", QJsonObject{{"D", "medium"}}}}
            << QStringList{"motor.A.type=none", "motor.B.type=large", "motor.C.type=none", "motor.D.type=medium"} << 22;
        // Port B is the left drive motor, so reverseLeft decides its direction although
        // motorReverse says false for the same port.
        QTest::newRow("drive reverse wins")
            << QJsonObject{{"leftPort", "B"}, {"reverseLeft", true}, {"motorReverse", QJsonObject{{"B", false}}}}
            << QStringList{"motor.B.reverse=1", "motor.A.reverse=0"} << 22;
        // The second record replaces the first instead of adding lines, so the count does not
        // grow.
        QTest::newRow("the later sensor on a port")
            << QJsonObject{{"sensors", QJsonArray{QJsonObject{{"port", 2}, {"type", "touch"}},
                                                  QJsonObject{{"port", 2}, {"type", "color"}, {"mode", "reflect"}}}}}
            << QStringList{"sensor.2.type=color", "sensor.2.mode=reflect"} << 22;
        // Keys lose '=' and line breaks, while a line break inside a setting's value becomes a
        // space. Nested objects are joined to the key with dots, lists with commas, and true is
        // written as 1. The five settings bring the count from 22 to 27.
        QTest::newRow("settings keys and values")
            << QJsonObject{{"sensors",
                            QJsonArray{QJsonObject{{"port", 1},
                                                   {"type", "gyro"},
                                                   {"settings", QJsonObject{{"a=b", "x\ny"},
                                                                            {"pid", QJsonObject{{"k", 0.5}}},
                                                                            {"on", true},
                                                                            {"list", QJsonArray{1, "two", 1e-7}},
                                                                            {"x=\ny", QJsonObject{{"z", 50}}}}}}}}}
            << QStringList{"sensor.1.ab=x y", "sensor.1.pid.k=0.5", "sensor.1.on=1", "sensor.1.list=1,two,1e-07",
                           "sensor.1.xy.z=50"}
            << 27;
        // A line break in a value would start a line of its own.
        QTest::newRow("line breaks in a sensor type and mode")
            << QJsonObject{{"sensors", QJsonArray{QJsonObject{{"port", 1},
                                                              {"type", "color\nmotor.A.type=evil"},
                                                              {"mode", "reflect\r\nmotor.B.type=evil"}}}}}
            << QStringList{"sensor.1.type=colormotor.A.type=evil", "sensor.1.mode=reflectmotor.B.type=evil",
                           "motor.A.type=large", "motor.B.type=large"}
            << 22;
        // The break is removed rather than turned into a space. The joined name is neither SPIKE
        // nor NXT, and the text still has four motor and four sensor ports.
        QTest::newRow("line breaks in the controller")
            << QJsonObject{{"controller", "EV3\rsensor.1.type=evil"}}
            << QStringList{"controller=EV3sensor.1.type=evil", "sensor.1.type=none"} << 22;
        QTest::newRow("line breaks in a motor type")
            << QJsonObject{{"motorTypes", QJsonObject{{"C", "medium\nsensor.2.type=evil"}}}}
            << QStringList{"motor.C.type=mediumsensor.2.type=evil", "sensor.2.type=none"} << 22;
    }
    void settingsText()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        const QStringList got = lines(deviceSettingsText(robot));
        // The list is searched for a whole equal line, so a value that merely contains the
        // expected text does not pass.
        for (const QString &line : expected)
            QVERIFY2(got.contains(line), qPrintable(line + " in\n" + got.join('\n')));
        // Catches extra lines, which the search above would not notice.
        QCOMPARE(got.size(), count);
        for (const QString &line : got)
            QVERIFY2(line.startsWith('#') || line.count('=') >= 1, qPrintable(line));
    }

    void soundsAndPicturesFromRealTools()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath("proj");
        QDir().mkpath(project + "/media");
        // One second of a 440 Hz tone in 16-bit stereo at 44100 Hz, so rate, channels and sample
        // size all have to change.
        if (!run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", project + "/media/beep.wav", "synth", "1", "sine",
                         "440"}))
            QFAIL("sox (Debian) is needed");
        if (!run("/usr/bin/convert", {"-size", "1x1", "xc:black", project + "/dot.png"})
            || !run("/usr/bin/convert",
                    {"-size", "16x2", "xc:white", "-fill", "black", "-draw", "point 3,1", project + "/media/face.png"}))
            QFAIL("ImageMagick (Debian) is needed");
        const QString build = dir.filePath("build");
        QString error;
        QVERIFY2(prepareBuildAssets(project, {"media/beep.wav", "dot.png", "media/face.png"}, build, &error),
                 qPrintable(error));
        const QJsonArray list = QJsonDocument::fromJson(readBytes(build + "/studio-assets.json")).array();
        // The list keeps the order asked for, with each converted file right after its source.
        QCOMPARE(list, (QJsonArray{"media/beep.wav", "media/beep.wav.ev3.wav", "dot.png", "dot.png.ev3img",
                                   "media/face.png", "media/face.png.ev3img"}));
        QCOMPARE(readBytes(build + "/media/beep.wav"), readBytes(project + "/media/beep.wav"));
        QByteArray info;
        QVERIFY(run("python3",
                    {"-c",
                     "import wave,sys; w=wave.open(sys.argv[1]); "
                     "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes())",
                     build + "/media/beep.wav.ev3.wav"},
                    &info));
        // One second at 8000 Hz is 8000 frames, in one channel with one byte per sample.
        QCOMPARE(info.trimmed(), QByteArray("8000 1 1 8000"));
        // Four letters, then width and height as two little-endian bytes each, then one byte for
        // the row whose lowest bit is the black pixel. The length is given because the data
        // contains zero bytes.
        QCOMPARE(readBytes(build + "/dot.png.ev3img"), QByteArray("EV3I\x01\x00\x01\x00\x01", 9));
        const QByteArray face = readBytes(build + "/media/face.png.ev3img");
        // An 8-byte head, then two rows of 16 pixels at one bit each, which is 2 bytes a row.
        QCOMPARE(face.size(), 8 + 2 * 2);
        // The lowest bit is the leftmost pixel, so pixel 3 sets 1 << 3 = 0x08 in the first byte of
        // its row.
        QCOMPARE(face.mid(8), QByteArray("\x00\x00\x08\x00", 4)); // row 1, pixel 3

        // A second run with the same assets rewrites nothing.
        const QDateTime before = QFileInfo(build + "/media/beep.wav.ev3.wav").lastModified();
        // Gives a rewritten file time to get a different modification time; without the pause a
        // rewrite could go unnoticed.
        QTest::qSleep(20);
        QVERIFY(prepareBuildAssets(project, {"media/beep.wav", "dot.png", "media/face.png"}, build, &error));
        QCOMPARE(QFileInfo(build + "/media/beep.wav.ev3.wav").lastModified(), before);
        // The map sorts its keys, so this order differs from the order in the JSON list.
        QCOMPARE(readBuildAssetList(build).keys(),
                 (QStringList{"dot.png", "dot.png.ev3img", "media/beep.wav", "media/beep.wav.ev3.wav", "media/face.png",
                              "media/face.png.ev3img"}));
    }

    void eightBitKeepsItsSamples()
    {
        QString error;
        const QByteArray out = convertSoundToEv3Wav(wav(1, 1, 8000, 8, QByteArray("\x00\x80\xff", 3)), &error);
        QCOMPARE(out.size(), 44 + 3);
        // Eight-bit samples are centred on 128, and the result uses 127 steps to either side. 0
        // becomes 128 - 127 = 1, 128 stays, and 255 becomes 128 + 127 * 127 / 128, rounded to 254.
        QCOMPARE(out.mid(44), QByteArray("\x01\x80\xfe", 3));
    }

    void soundConversion_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Empty samples mark an input that must be refused; the error column then holds the exact
        // message.
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<QString>("error");
        const QByteArray mono8 = fmtChunk(1, 1, 8000, 8);
        // The three bytes of LIST are followed by a padding byte. A reader that skipped only three
        // would look for the next chunk one byte too early.
        QTest::newRow("odd chunk before the format")
            << riff({{"LIST", "abc"}, {"fmt ", mono8}, {"data", QByteArray("\x80\xff", 2)}})
            << QByteArray("\x80\xfe", 2) << QString();
        // Under the first format a frame takes 4 bytes and the single data byte would not fill
        // one; under the second it is one sample.
        QTest::newRow("a later format chunk wins")
            << riff({{"fmt ", fmtChunk(1, 2, 8000, 16)}, {"fmt ", mono8}, {"data", QByteArray(1, '\0')}})
            << QByteArray("\x01", 1) << QString();
        // 16384 is 0.5 of full scale and the other channel is 0, so the mean is 0.25: 128 + 0.25 *
        // 127 = 159.75, rounded to 160, or 0xa0.
        QTest::newRow("channels are averaged")
            << riff({{"fmt ", fmtChunk(1, 2, 8000, 16)}, {"data", le16(16384) + le16(0)}}) << QByteArray("\xa0", 1)
            << QString();
        // A NaN compares false with everything, so limiting a sample to a range by comparisons
        // does not by itself turn it into a number. The expected 0x80 is the middle of the 8-bit
        // scale.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("a float that is no number is silence")
            << riff({{"fmt ", fmtChunk(3, 1, 8000, 32)}, {"data", QByteArray(reinterpret_cast<const char *>(&nan), 4)}})
            << QByteArray("\x80", 1) << QString();
        // Samples 0 and 2 are taken as they are. Averaging neighbours would give other values than
        // 0x01 and 0xfe.
        QTest::newRow("16 kHz halves") << riff(
            {{"fmt ", fmtChunk(1, 1, 16000, 8)}, {"data", QByteArray("\x00\x80\xff\x80", 4)}})
                                       << QByteArray("\x01\xfe", 2) << QString();
        // Two samples become four, read at positions 0, 0.5, 1 and 1.5. The second lies halfway
        // between the extremes and rounds to 0x80; the last has no right-hand neighbour and
        // repeats the final sample.
        QTest::newRow("4 kHz is interpolated")
            << riff({{"fmt ", fmtChunk(1, 1, 4000, 8)}, {"data", QByteArray("\x00\xff", 2)}})
            << QByteArray("\x01\x80\xfe\xfe", 4) << QString();
        // The file ends with a 4-byte size and 4 bytes of data, so the size field starts 8 bytes
        // before the end.
        QByteArray cut = riff({{"fmt ", mono8}, {"data", QByteArray(4, '\x80')}});
        qToLittleEndian<quint32>(100, cut.data() + cut.size() - 8); // the data chunk claims 100 bytes
        QTest::newRow("a chunk past the end") << cut << QByteArray() << QStringLiteral("Повреждён WAV-файл.");
        // With no chunks the file is just 12 bytes; the form name at offset 8 is then swapped for
        // another one.
        QByteArray avi = riff({});
        avi.replace(8, 4, "AVI ");
        QTest::newRow("RIFF but no WAVE") << avi << QByteArray() << QStringLiteral("Неизвестный формат звука.");
        // A missing data chunk gets the same message as an unsupported format.
        QTest::newRow("no data") << riff({{"fmt ", mono8}}) << QByteArray()
                                 << QStringLiteral("Нужен WAV PCM 8/16/24/32-bit или float32.");
        // Just the rate is out of range here; the format, channel count and sample size are ones
        // that other rows accept.
        QTest::newRow("rate below 1000") << riff({{"fmt ", fmtChunk(1, 1, 999, 8)}, {"data", "\x80"}}) << QByteArray()
                                         << QStringLiteral("Нужен WAV PCM 8/16/24/32-bit или float32.");
    }
    void soundConversion()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, samples);
        QFETCH(QString, error);
        QString text;
        const QByteArray out = convertSoundToEv3Wav(input, &text);
        // Compared before the early return, so a successful conversion must also leave the message
        // empty.
        QCOMPARE(text, error);
        if (samples.isEmpty()) {
            QVERIFY(out.isEmpty());
            return;
        }
        QCOMPARE(out.size(), 44 + samples.size());
        // Both size fields must agree with the samples: two samples give 2 at offset 40 and 38 at
        // offset 4.
        QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 40), quint32(samples.size()));
        QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 4), quint32(samples.size() + 36));
        QCOMPARE(out.mid(44), samples);
    }

    void uploadListKeepsOnlyFilesInside()
    {
        QTemporaryDir dir;
        const QString build = dir.filePath("build");
        writeBytes(build + "/a.txt", "a");
        writeBytes(build + "/sub/b.txt", "b");
        writeBytes(build + "/studio-config.txt", "c");
        writeBytes(dir.filePath("escape.txt"), "x");
        // The link's name lies inside the build folder but its target does not, so checking the
        // path text alone would let it through.
        QVERIFY(QFile::link(dir.filePath("escape.txt"), build + "/out.txt"));
        // Besides two good files, the list names a path that climbs out, a missing file, a number,
        // a link that leads out and a folder. Each of these is dropped without spoiling the rest.
        writeBytes(build + "/studio-assets.json",
                   QJsonDocument(QJsonArray{"a.txt", "../escape.txt", "missing.txt", 5, "sub/b.txt", "out.txt", "sub"})
                       .toJson());
        const QMap<QString, QString> map = readBuildAssetList(build);
        // studio-config.txt is not in the JSON list; the reader adds it because it exists in the
        // build folder.
        QCOMPARE(map.keys(), (QStringList{"a.txt", "studio-config.txt", "sub/b.txt"}));
        // The keys are paths relative to the build folder, the values absolute paths on disk.
        QCOMPARE(map.value("sub/b.txt"), QFileInfo(build + "/sub/b.txt").absoluteFilePath());
        // A list that does not parse leaves the settings text alone.
        writeBytes(build + "/studio-assets.json", "[ not json");
        QCOMPARE(readBuildAssetList(build).keys(), QStringList{"studio-config.txt"});
    }

    void aFailedRunKeepsTheLastList()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath("proj");
        const QString build = dir.filePath("build");
        writeBytes(project + "/a.txt", "a");
        QString error;
        QVERIFY2(prepareBuildAssets(project, {"a.txt"}, build, &error), qPrintable(error));
        const QByteArray list = readBytes(build + "/studio-assets.json");
        // The first asset is good and the second is missing, so the run fails with part of its
        // input usable. The list from the earlier run must not be replaced by a partial one.
        QVERIFY(!prepareBuildAssets(project, {"a.txt", "gone.txt"}, build, &error));
        // A missing file gets the same message as one outside the project.
        QCOMPARE(error, QStringLiteral("Ресурс должен находиться внутри проекта: gone.txt"));
        QCOMPARE(readBytes(build + "/studio-assets.json"), list);
        // An empty list writes an empty array.
        QVERIFY(prepareBuildAssets(project, {}, build, &error));
        // The list held a.txt before, so an empty array shows that the old contents are gone.
        QCOMPARE(QJsonDocument::fromJson(readBytes(build + "/studio-assets.json")).array(), QJsonArray());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("assets");
        QTest::addColumn<QString>("text");
        QTest::newRow("reserved at the top")
            << QStringList{"studio-config.txt"} << "Это служебное имя файла: studio-config.txt";
        // The picture's converted copy would take the name of the second asset. The clash is
        // reported even though that second file does not exist and logo.png holds no real picture.
        QTest::newRow("converted name listed") << QStringList{"logo.png", "logo.png.ev3img"}
                                               << "Ресурс совпадает с именем преобразованного файла: logo.png";
        // Refused for the form of the path, with a different message from the one for a file that
        // is missing.
        QTest::newRow("climbs out") << QStringList{"../x.png"} << "Недопустимый путь ресурса: ../x.png";
        // The picture is 4097 pixels wide, one more than the limit.
        QTest::newRow("too wide") << QStringList{"wide.png"}
                                  << "Размер изображения должен быть от 1 до 4096 пикселей: wide.png";
        QTest::newRow("12-bit sound") << QStringList{"odd.wav"} << "Нужен WAV PCM 8/16/24/32-bit или float32.";
        QTest::newRow("format 2") << QStringList{"adpcm.wav"} << "Нужен WAV PCM 8/16/24/32-bit или float32.";
        // The link itself sits in the project folder; what counts is where its target lies.
        QTest::newRow("a link out of the project")
            << QStringList{"linked.png"} << "Ресурс должен находиться внутри проекта: linked.png";
    }
    void refusals()
    {
        QFETCH(QStringList, assets);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString project = dir.filePath("proj");
        // Every row gets the same set of files, so the outcome depends on the assets it names and
        // not on what is on disk.
        writeBytes(project + "/studio-config.txt", "x");
        writeBytes(project + "/sub/studio-config.txt", "x");
        writeBytes(project + "/logo.png", "x");
        writeBytes(project + "/odd.wav", wav(1, 1, 8000, 12, QByteArray(6, '\0')));
        writeBytes(project + "/adpcm.wav", wav(2, 1, 8000, 16, QByteArray(4, '\0')));
        QVERIFY(run("/usr/bin/convert", {"-size", "4097x1", "xc:white", project + "/wide.png"}));
        writeBytes(dir.filePath("outside.png"), "x");
        QVERIFY(QFile::link(dir.filePath("outside.png"), project + "/linked.png"));
        QString error;
        QVERIFY(!prepareBuildAssets(project, assets, dir.filePath("build"), &error));
        QCOMPARE(error, text);
        // A refused first run must leave no list behind, or a later step could read it as a
        // finished one.
        QVERIFY(!QFileInfo::exists(dir.filePath("build/studio-assets.json")));
        // The same reserved name inside a folder is fine.
        QVERIFY(prepareBuildAssets(project, {"sub/studio-config.txt"}, dir.filePath("build2"), &error));
    }

    void writesRefuseLinks()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath("victim"), "keep");
        // Opening the link for writing would truncate the file it points to.
        QVERIFY(QFile::link(dir.filePath("victim"), dir.filePath("studio-config.txt")));
        QString error;
        QVERIFY(!writeDeviceSettings(QJsonObject{}, dir.filePath("studio-config.txt"), &error));
        // The return value alone would not show whether the target had been changed before the
        // refusal.
        QCOMPARE(readBytes(dir.filePath("victim")), QByteArray("keep"));
    }
};

QTEST_MAIN(ProjectBuildAssetsTest)
#include "tst_ProjectBuildAssets.moc"
