// EV3 picture files: the ".ev3img", BMP and PBM reader against Qt's own
// decoder, its exact messages, and the loader's candidate order and limits.

#include "screen/Ev3Image.h"

#include <QImageReader>
#include <QProcess>
#include <QTest>

#include <stdexcept>

using namespace studio;

// QTest pairs each slot with the one of the same name ending in _data: the latter fills a table
// and the former runs once per row. Slots without such a partner run once.
class Ev3ImageTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this slot before the others and skips them if it fails, so they can count on the
    // generated pictures.
    void initTestCase();
    void agreesWithQt_data();
    void agreesWithQt();
    void ev3Files_data();
    void ev3Files();
    void bmpDetails();
    void failures_data();
    void failures();
    void pbmTokens();
    void loaderCandidates();
    void loaderMessages();
    void sizeLimit();

private:
    // Shared by the tests: it holds the generated patterns, and later tests add files under names
    // of their own. The folder is removed together with the test object.
    QTemporaryDir m_dir;
};

namespace {

// The reader takes unsigned bytes while QByteArray holds char. A literal passed here becomes a
// QByteArray that ends at its first null byte, so data containing nulls needs an explicit length.
std::vector<std::uint8_t> bytesOf(const QByteArray &b)
{
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

QByteArray le16(int v)
{
    // Low byte first: 4097 is 0x1001 and becomes 01 10.
    return QByteArray(1, char(v & 255)) + QByteArray(1, char((v >> 8) & 255));
}

QByteArray le32(quint32 v)
{
    // The low half comes first, so 54 becomes 36 00 00 00. Either half is at most 65535 and fits
    // an int.
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

// A BMP header with the given fields, 40-byte info header, no palette.
QByteArray bmpHeader(qint32 width, qint32 height, int bpp, quint32 compression = 0, quint32 offset = 54,
                     quint32 infoSize = 40, int planes = 1)
{
    // The fields add up to 54 bytes: 14 for the file header and 40 for the info header, which is
    // why pixel data starts at 54 by default. A negative height keeps its two's complement bits
    // through the cast, so -2 is stored as FE FF FF FF.
    return QByteArray("BM") + le32(0) + le32(0) + le32(offset) + le32(infoSize) + le32(quint32(width))
           + le32(quint32(height)) + le16(planes) + le16(bpp) + le32(compression) + QByteArray(20, '\0');
}

QString messageOf(const QByteArray &bytes)
{
    // Success is turned into the text "(read)", so one table column can hold both accepted and
    // refused inputs. Only runtime_error is caught; an exception of another type leaves this
    // function and fails the test.
    try {
        readMonoImage(bytesOf(bytes));
    } catch (const std::runtime_error &e) {
        return QString::fromLatin1(e.what());
    }
    return QStringLiteral("(read)");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failed check in a helper returns from the helper alone: the failure is recorded, but the
    // calling test goes on. Opening for writing empties an existing file, and the QFile destructor
    // closes it before the caller reads it back.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

QString loadMessage(const QString &path)
{
    // The loader reports a bad path as invalid_argument and other problems with other types, so
    // the common base is caught. Its text may quote the path, hence the UTF-8 decoding.
    try {
        loadMonoImage(path.toStdString());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(read)");
}

const char kUnsupported[] = "Unsupported image format; add PNG/JPEG as a project asset or use uncompressed BMP/PBM";

} // namespace

void Ev3ImageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(KV_SOURCE_DIR "/tests/simulation/make_image_fixtures.py"), m_dir.path()});
    // False as well when python3 could not be started, so a missing interpreter stops the test
    // here instead of showing up as missing pictures.
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
}

void Ev3ImageTest::agreesWithQt_data()
{
    QTest::addColumn<QString>("file");
    // The file name serves both as the row label and as its data.
    for (const char *name : {"pattern1.bmp", "pattern8.bmp", "pattern24.bmp", "pattern32.bmp", "pattern24-topdown.bmp",
                             "pattern-p1.pbm", "pattern-p4.pbm"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void Ev3ImageTest::agreesWithQt()
{
    QFETCH(QString, file);
    const QString path = m_dir.filePath(file);
    QImageReader reader(path);
    const QImage qt = reader.read();
    // Qt has to decode the file first; otherwise there would be nothing to compare with, and a
    // null image would make the loops below pass without a check.
    QVERIFY2(!qt.isNull(), qPrintable(reader.errorString()));
    const MonoImage ours = loadMonoImage(path.toStdString());
    QCOMPARE(ours.width, qt.width());
    QCOMPARE(ours.height, qt.height());
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb c = qt.pixel(x, y);
            // The weights add up to 256, so the sum is 256 times the grey level and 32768 stands
            // for grey 128. Grey 127 gives 32512 and is dark, grey 128 gives exactly 32768 and is
            // light.
            const bool dark = 77 * qRed(c) + 150 * qGreen(c) + 29 * qBlue(c) < 32768;
            QVERIFY2(ours.pixel(x, y) == dark, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    // the .ev3img of the same pattern holds the same bits
    const MonoImage ev3 = loadMonoImage(m_dir.filePath(QStringLiteral("pattern.ev3img")).toStdString());
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x)
            QCOMPARE(ev3.pixel(x, y), ours.pixel(x, y));
}

void Ev3ImageTest::ev3Files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // Four bytes of signature and two 16-bit sizes make 8 bytes. At 8 x 2 a row takes one byte, so
    // a complete file has 10.
    const QByteArray head = QByteArray("EV3I") + le16(8) + le16(2);
    QTest::newRow("10 bytes, 8 x 2") << head + QByteArray("\x01\x80", 2) << QStringLiteral("(read)");
    // The explicit length 3 keeps the trailing null byte. Without it the literal would end early
    // and this row would repeat the valid file above. Extra data is refused just like missing
    // data.
    QTest::newRow("one byte more") << head + QByteArray("\x01\x80\x00", 3)
                                   << QStringLiteral("Truncated EV3 image data");
    QTest::newRow("one byte short") << head + QByteArray("\x01", 1) << QStringLiteral("Truncated EV3 image data");
    QTest::newRow("width 0") << QByteArray("EV3I") + le16(0) + le16(2) + QByteArray(2, '\0')
                             << QStringLiteral("Invalid EV3 image dimensions");
    // No pixel bytes follow, yet the dimensions are the expected complaint, so they have to be
    // checked before the data length.
    QTest::newRow("height 4097") << QByteArray("EV3I") + le16(8) + le16(4097)
                                 << QStringLiteral("Invalid EV3 image dimensions");
    // The signature is right but the 8-byte header is incomplete, so the data does not count as an
    // EV3 picture and gets the general message.
    QTest::newRow("7 bytes EV3I") << QByteArray("EV3I\x08\x00\x02", 7) << QString::fromLatin1(kUnsupported);
}

void Ev3ImageTest::ev3Files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QCOMPARE(messageOf(bytes), message);
    if (message == QLatin1String("(read)")) {
        const MonoImage img = readMonoImage(bytesOf(bytes));
        QCOMPARE(img.width, 8);
        QCOMPARE(img.height, 2);
        // The lowest bit is the leftmost pixel: 0x01 in the first row sets x = 0, and 0x80 in the
        // second sets x = 7.
        QVERIFY(img.pixel(0, 0));
        QVERIFY(img.pixel(7, 1));
        QVERIFY(!img.pixel(1, 0));
    }
}

void Ev3ImageTest::bmpDetails()
{
    // grey 128 is light, 127 dark; height 2 stores its bottom row first, -2 its top row
    for (int sign : {1, -1}) {
        // One 24-bit pixel takes 3 bytes, and BMP rows are padded to a multiple of 4, hence the
        // single null byte after each.
        QByteArray b = bmpHeader(1, 2 * sign, 24);
        b += QByteArray(3, char(127)) + QByteArray(1, '\0'); // first stored row
        b += QByteArray(3, char(128)) + QByteArray(1, '\0');
        const MonoImage img = readMonoImage(bytesOf(b));
        QCOMPARE(img.height, 2);
        // The row of 127 is stored first, so it ends up at y = 1 for a positive height and at y =
        // 0 for a negative one. The reported height is 2 either way.
        QCOMPARE(img.pixel(0, sign > 0 ? 1 : 0), true);
        QCOMPARE(img.pixel(0, sign > 0 ? 0 : 1), false);
    }
    QVERIFY(isDarkBmpColour({127, 127, 127}, 0));
    QVERIFY(!isDarkBmpColour({128, 128, 128}, 0));
    // A colour needs three bytes from the given offset; two must raise an error instead of reading
    // past the end.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, isDarkBmpColour({1, 2}, 0));
}

void Ev3ImageTest::failures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Image file is empty or truncated");
    QTest::newRow("one byte") << QByteArray("B") << QStringLiteral("Image file is empty or truncated");
    QTest::newRow("P2") << QByteArray("P2\n1 1\n0\n") << QString::fromLatin1(kUnsupported);
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << QString::fromLatin1(kUnsupported);
    // 42 bytes in all: the signature matches but the headers would need 54.
    QTest::newRow("BMP below 54 bytes") << QByteArray("BM") + QByteArray(40, '\0')
                                        << QStringLiteral("Unsupported BMP header");
    QTest::newRow("info header 39") << bmpHeader(1, 1, 24, 0, 54, 39) << QStringLiteral("Unsupported BMP header");
    QTest::newRow("width 0") << bmpHeader(0, 1, 24) << QStringLiteral("Invalid BMP dimensions");
    QTest::newRow("height 0") << bmpHeader(1, 0, 24) << QStringLiteral("Invalid BMP dimensions");
    QTest::newRow("height -4097") << bmpHeader(1, -4097, 24) << QStringLiteral("Invalid BMP dimensions");
    QTest::newRow("planes 2") << bmpHeader(1, 1, 24, 0, 54, 40, 2) << QStringLiteral("Invalid BMP dimensions");
    QTest::newRow("16 bit") << bmpHeader(1, 1, 16)
                            << QStringLiteral("BMP must use uncompressed 1, 8, 24 or 32-bit pixels");
    QTest::newRow("compression 3") << bmpHeader(1, 1, 24, 3)
                                   << QStringLiteral("BMP must use uncompressed 1, 8, 24 or 32-bit pixels");
    // The header is complete and valid, but the one row of 4 bytes is absent.
    QTest::newRow("no pixel rows") << bmpHeader(1, 1, 24) << QStringLiteral("Truncated BMP pixel data");
    QTest::newRow("huge data offset") << bmpHeader(1, 1, 24, 0, 0xFFFFFFF0u) + QByteArray(4, '\0')
                                      << QStringLiteral("Truncated BMP pixel data");
    // an info header size near 2^32 must not wrap the palette offset back into the file
    QTest::newRow("info header 0xFFFFFFF0")
        << bmpHeader(1, 1, 8, 0, 54, 0xFFFFFFF0u) + QByteArray(4, '\0') << QStringLiteral("Truncated BMP palette");
    // 4096 is still an allowed size, so this gets past the dimension check. A row needs 16384
    // bytes and the picture 64 MiB, against the 64 bytes present.
    QTest::newRow("4096 wide at 32 bits, short")
        << bmpHeader(4096, 4096, 32) + QByteArray(64, '\0') << QStringLiteral("Truncated BMP pixel data");
    // The palette starts at 54, right behind the info header, so entry 200 would lie at 54 + 200 *
    // 4 = 854, while the file has 58 bytes.
    QByteArray palette8 = bmpHeader(1, 1, 8, 0, 54) + QByteArray(1, char(200)) + QByteArray(3, '\0');
    QTest::newRow("palette entry past the end") << palette8 << QStringLiteral("Truncated BMP palette");
    QTest::newRow("PBM header") << QByteArray("P1 x 2") << QStringLiteral("Invalid PBM header");
    QTest::newRow("PBM no height") << QByteArray("P4 3") << QStringLiteral("Invalid PBM header");
    QTest::newRow("PBM out of int range") << QByteArray("P1 99999999999 1") << QStringLiteral("Invalid PBM header");
    QTest::newRow("PBM width 0") << QByteArray("P1 0 1") << QStringLiteral("Invalid PBM dimensions");
    QTest::newRow("PBM 4097") << QByteArray("P1 1 4097") << QStringLiteral("Invalid PBM dimensions");
    // Plain PBM pixels are read as separate tokens here, so "10" counts as one token and the
    // second pixel is missing.
    QTest::newRow("P1 joined digits") << QByteArray("P1 2 1\n10\n") << QStringLiteral("Truncated PBM pixels");
    QTest::newRow("P1 short") << QByteArray("P1 2 1\n1\n") << QStringLiteral("Truncated PBM pixels");
    QTest::newRow("P4 nothing after height") << QByteArray("P4 8 1") << QStringLiteral("Truncated PBM pixels");
    // Two rows of one byte are declared and one byte is given.
    QTest::newRow("P4 short rows") << QByteArray("P4 8 2\n\x01", 8) << QStringLiteral("Truncated PBM pixels");
}

void Ev3ImageTest::failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QCOMPARE(messageOf(bytes), message);
}

void Ev3ImageTest::pbmTokens()
{
    MonoImage p1 = readMonoImage(bytesOf("P1\n# comment\n2 1\n# between\n1 0"));
    QCOMPARE(p1.width, 2);
    QVERIFY(p1.pixel(0, 0));
    QVERIFY(!p1.pixel(1, 0));
    MonoImage signs = readMonoImage(bytesOf("P1 +2px 1\n0 1\n")); // trailing characters ignored
    QCOMPARE(signs.width, 2);
    QVERIFY(signs.pixel(1, 0));
    // Both characters of the line end must be skipped. If only the \r were, the \n (0x0A) would
    // become the pixel row and pixel 0 would be light. In P4 the highest bit is the leftmost
    // pixel, the reverse of the .ev3img order.
    MonoImage crlf = readMonoImage(bytesOf(QByteArray("P4 8 1\r\n\x80", 9)));
    QVERIFY(crlf.pixel(0, 0));
    QVERIFY(!crlf.pixel(1, 0));
    MonoImage lf = readMonoImage(bytesOf(QByteArray("P4 8 1\n\x01", 8)));
    QVERIFY(lf.pixel(7, 0));
    std::vector<std::uint8_t> text = bytesOf("a#x\n  bc");
    // The position carries over between the calls. The first token ends at '#', the second call
    // skips the comment and the blanks, and the third finds the end and returns an empty token.
    std::size_t pos = 0;
    QCOMPARE(QString::fromStdString(nextPbmToken(text, pos)), QStringLiteral("a"));
    QCOMPARE(QString::fromStdString(nextPbmToken(text, pos)), QStringLiteral("bc"));
    QCOMPARE(QString::fromStdString(nextPbmToken(text, pos)), QString());
}

void Ev3ImageTest::loaderCandidates()
{
    QTemporaryDir assets;
    // The two pictures differ in width, 1 and 2, so the width tells which of the files was loaded.
    const QByteArray a = QByteArray("EV3I") + le16(1) + le16(1) + QByteArray(1, '\1');
    const QByteArray b = QByteArray("EV3I") + le16(2) + le16(1) + QByteArray(1, '\3');
    writeFile(m_dir.filePath(QStringLiteral("pic")), a);
    writeFile(m_dir.filePath(QStringLiteral("pic.ev3img")), b);
    QCOMPARE(loadMonoImage(m_dir.filePath(QStringLiteral("pic")).toStdString()).width, 1); // the path itself first
    QCOMPARE(loadMonoImage(m_dir.filePath(QStringLiteral("pic.ev3img")).toStdString()).width, 2);

    writeFile(assets.filePath(QStringLiteral("logo")), a);
    writeFile(assets.filePath(QStringLiteral("logo.ev3img")), b);
    qputenv("PELLAMY_ASSET_DIR", assets.path().toLocal8Bit());
    QCOMPARE(loadMonoImage("logo").width, 2); // the asset folder tries ".ev3img" first
    qputenv("PELLAMY_ASSET_DIR", QByteArray());
    // With an empty folder name the bare name is not found. This also needs a working directory
    // without a file called "logo".
    QCOMPARE(loadMessage(QStringLiteral("logo")), QStringLiteral("Image not found: logo"));
    // The environment belongs to the whole process, so the variable is removed before the next
    // test runs.
    qunsetenv("PELLAMY_ASSET_DIR");
}

void Ev3ImageTest::loaderMessages()
{
    QCOMPARE(loadMessage(QString()), QStringLiteral("Image path must be nonempty and contain no null bytes"));
    try {
        // The length 3 keeps the null byte inside the string. The call is made directly because
        // the exception type matters here, and loadMessage() would hide it.
        loadMonoImage(std::string("a\0b", 3));
        QFAIL("no exception");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromLatin1(e.what()),
                 QStringLiteral("Image path must be nonempty and contain no null bytes"));
    }
    const QString missing = m_dir.filePath(QStringLiteral("nothing-here"));
    QCOMPARE(loadMessage(missing), QStringLiteral("Image not found: ") + missing);
    // a PNG without an .ev3img beside it reports the format, not "not found"
    const QString png = m_dir.filePath(QStringLiteral("photo.png"));
    writeFile(png, QByteArray("\x89PNG\r\n\x1a\n....", 12));
    QCOMPARE(loadMessage(png), QString::fromLatin1(kUnsupported));
}

void Ev3ImageTest::sizeLimit()
{
    // exactly 16 MiB is read and parsed (a P4 picture padded with trailing bytes)
    const QString path = m_dir.filePath(QStringLiteral("big.pbm"));
    // The header takes 7 bytes and the single pixel row 1, so the padding below fills the
    // remaining 16777208 bytes of the limit.
    QByteArray big("P4 8 1\n\xff");
    big.append(QByteArray(int(kMonoImageFileLimit) - big.size(), '\0'));
    writeFile(path, big);
    QCOMPARE(loadMonoImage(path.toStdString()).width, 8);
    // One byte more is enough to be refused, though the picture at the front has not changed.
    big.append('\0');
    writeFile(path, big);
    QCOMPARE(loadMessage(path), QStringLiteral("Image file exceeds 16 MiB"));
}

// The guiless main creates a QCoreApplication, so the test runs without a display; QImageReader
// needs no more than that.
QTEST_GUILESS_MAIN(Ev3ImageTest)
#include "tst_ev3image.moc"
