// Desktop sound: the WAV and RSF/RSO decoders, volume and tones, and
// playback through the real ALSA `aplay`, whose default device a test HOME
// routes to ALSA's file plugin so the test reads back what was played.
// Failing players are small scripts of ours placed first on PATH.

#include "simulation/DesktopSound.h"

#include <QProcess>
#include <QTest>

using namespace studio;

// Compares the byte functions of DesktopSound with WAV images put together by hand, and drives its
// player object through real child processes. The helpers in the anonymous namespace build the
// input files, so the expected bytes rarely come from the decoder itself. initTestCase saves the
// environment and writes the ALSA configuration once; init then points HOME and PATH at known
// values before each test, and cleanup puts the saved ones back. A test that needs a faulty or
// slow player calls usePlayer before it starts a sound, because the child process inherits the
// environment of that moment.
class DesktopSoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void canonicalHeader();
    void riffChunks();
    void riffFailures_data();
    void riffFailures();
    void soxFiles_data();
    void soxFiles();
    void rsfFiles_data();
    void rsfFiles();
    void adpcmAgainstReference();
    void volume_data();
    void volume();
    void tones();
    void durations();
    void playsToneThroughAlsa();
    void playsWavAfterVolume();
    void newRequestReplacesOld();
    void playFileFailures();
    void brokenPlayers_data();
    void brokenPlayers();
    void noPlayerOnPath();

private:
    // The file that .asoundrc names as the capture target. It holds raw samples without a WAV
    // header, so tests compare it with PCM data, not with a whole WAV.
    QString played() const { return m_home.filePath(QStringLiteral("played.raw")); }
    QByteArray playedBytes() const;
    void usePlayer(const QString &script);

    // Holds .asoundrc and the capture, and serves as HOME while a test runs.
    QTemporaryDir m_home;
    QTemporaryDir m_bin;
    QByteArray m_path;
    QByteArray m_homeVar;
};

namespace {

// Low byte first, as RIFF stores numbers: 1000 is 0x03E8 and becomes E8 03. Only the low 16 bits
// count.
QByteArray le16(int v)
{
    return QByteArray(1, char(v & 255)) + QByteArray(1, char((v >> 8) & 255));
}

QByteArray le32(quint32 v)
{
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

// High byte first, the order of the RSF header: 8000 is 0x1F40 and becomes 1F 40.
QByteArray be16(int v)
{
    return QByteArray(1, char((v >> 8) & 255)) + QByteArray(1, char(v & 255));
}

// The size field counts the data without the pad byte: "abc" is stored as size 3 followed by four
// bytes. A reader that forgets the pad finds the next chunk one byte too early.
QByteArray chunk(const QByteArray &id, const QByteArray &data)
{
    QByteArray c = id + le32(quint32(data.size())) + data;
    if (data.size() % 2)
        c.append('\0');
    return c;
}

// Block align and byte rate are derived, so a header made here is consistent unless a test alters
// it: stereo 16 bit at 22050 Hz gives align 4 and byte rate 88200.
QByteArray fmt(int channels, int rate, int bits, int format = 1)
{
    const int align = channels * bits / 8;
    return chunk("fmt ", le16(format) + le16(channels) + le32(quint32(rate)) + le32(quint32(rate * align)) + le16(align)
                             + le16(bits));
}

// The RIFF size covers the four letters "WAVE" and the chunks with their pads, but not the first
// eight bytes of the file.
QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

// An eight-byte header of four big-endian fields, then the data. The length is passed apart from
// the data so that rows can state a length that does not match.
QByteArray rsfFile(int format, int length, int rate, const QByteArray &data)
{
    return be16(format) + be16(length) + be16(rate) + be16(0) + data;
}

// Works only on the canonical 44-byte header that wavFromPcm writes, where the data size sits at
// offset 40. Taking that many bytes leaves out a pad byte. Three size bytes are read, enough for
// sounds below 16 MiB.
QByteArray pcmOf(const QByteArray &wav)
{
    return wav.mid(44, int(quint32(uchar(wav[40])) | quint32(uchar(wav[41])) << 8 | quint32(uchar(wav[42])) << 16));
}

QVector<qint16> samples16(const QByteArray &pcm)
{
    QVector<qint16> out;
    // The bound i + 1 drops a lone last byte instead of reading past the end.
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        out << qint16(quint16(uchar(pcm[i])) | quint16(uchar(pcm[i + 1])) << 8);
    return out;
}

QByteArray runPython(const QString &code, const QStringList &args = {})
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + args);
    // A failure comes back as text rather than as an empty result, so the caller's comparison
    // fails and shows Python's own error.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "python failed: " + p.readAllStandardError();
    return p.readAllStandardOutput();
}

} // namespace

void DesktopSoundTest::initTestCase()
{
    QVERIFY(m_home.isValid() && m_bin.isValid());
    // Must be read before init runs for the first time, since init overwrites HOME and cleanup
    // restores from these two.
    m_path = qgetenv("PATH");
    m_homeVar = qgetenv("HOME");
    QFile rc(m_home.filePath(QStringLiteral(".asoundrc")));
    QVERIFY(rc.open(QIODevice::WriteOnly));
    // The file plugin copies the samples to played.raw and passes them on to the null device, so
    // no sound card is needed and nothing is heard.
    rc.write("pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + played().toUtf8()
             + "\"\n  format \"raw\"\n}\n");
    rc.close();
    // A skip inside initTestCase skips the whole test class, including the decoder tests that need
    // no player.
    if (QStandardPaths::findExecutable(QStringLiteral("aplay")).isEmpty())
        QSKIP("aplay (alsa-utils) is not installed: run scripts/install-deps");
}

// PATH is reset here as well because usePlayer and noPlayerOnPath change it. The old capture has
// to go, or a test whose player wrote nothing could pass on the bytes of the test before.
void DesktopSoundTest::init()
{
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("PATH", m_path);
    QFile::remove(played());
}

void DesktopSoundTest::cleanup()
{
    qputenv("HOME", m_homeVar);
    qputenv("PATH", m_path);
}

QByteArray DesktopSoundTest::playedBytes() const
{
    QFile f(played());
    // A capture that was never written reads as empty, so the caller's size or content check
    // reports it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void DesktopSoundTest::usePlayer(const QString &script)
{
    const QString path = m_bin.filePath(QStringLiteral("aplay"));
    QFile::remove(path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    // Closing flushes the script to disk before anything can run it.
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The script's directory comes first and so hides the real aplay; the old PATH stays behind it
    // because the scripts call cat and sleep.
    qputenv("PATH", m_bin.path().toLocal8Bit() + ':' + m_path);
}

void DesktopSoundTest::canonicalHeader()
{
    // Three bytes are less than one block of four: wavFromPcm neither rounds nor rejects them, it
    // only adds the pad. The RIFF size includes that pad (40), the data size does not (3).
    const QByteArray wav = DesktopSound::wavFromPcm(QByteArray(3, 'x'), 22050, 2, 16);
    QCOMPARE(wav.size(), 44 + 3 + 1);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(4, 4), le32(3 + 1 + 36));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(wav.mid(16, 20), le32(16) + le16(1) + le16(2) + le32(22050) + le32(22050 * 4) + le16(4) + le16(16));
    QCOMPARE(wav.mid(36, 8), QByteArray("data") + le32(3));
    QCOMPARE(wav.back(), '\0');
}

void DesktopSoundTest::riffChunks()
{
    // a LIST chunk between "fmt " and "data" is dropped; two data chunks join; odd data skips its pad
    const QByteArray in = riff(fmt(1, 8000, 8) + chunk("LIST", "INFOabc") + chunk("data", "abc") + chunk("data", "de"));
    // Starts non-empty to prove that a successful decode clears the caller's error.
    QString error = QStringLiteral("stale");
    const QByteArray wav = DesktopSound::decodeToWav(in, 100, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(wav, DesktopSound::wavFromPcm("abcde", 8000, 1, 8));
    QCOMPARE(wav.size(), 44 + 5 + 1);
    QCOMPARE(wav.mid(4, 4), le32(5 + 1 + 36));
    // a later "fmt " overrides the first
    const QByteArray twice = riff(fmt(2, 8000, 16) + fmt(1, 11025, 8) + chunk("data", "zz"));
    // Had the first "fmt " won, "zz" would be half of a four-byte stereo block and the decode
    // would fail.
    QCOMPARE(DesktopSound::decodeToWav(twice, 100), DesktopSound::wavFromPcm("zz", 11025, 1, 8));
    // 192000 Hz is accepted
    QVERIFY(!DesktopSound::decodeToWav(riff(fmt(1, 192000, 8) + chunk("data", "a")), 100).isEmpty());
}

void DesktopSoundTest::riffFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The lengths are given explicitly because the literals contain zero bytes, at which a plain
    // conversion from a C string would stop.
    QTest::newRow("no WAVE") << QByteArray("RIFF\x04\0\0\0WAVX", 12) << "Файл не содержит WAV RIFF.";
    QTest::newRow("11 bytes") << QByteArray("RIFF\x04\0\0\0WAV", 11) << "Файл не содержит WAV RIFF.";
    // A size of 3 cannot even cover the letters "WAVE".
    QTest::newRow("RIFF size 3") << QByteArray("RIFF\x03\0\0\0WAVE", 12) << "Обрезанный WAV RIFF.";
    QByteArray longer = riff(fmt(1, 8000, 8) + chunk("data", "ab"));
    // The size field now claims one byte more than the file has.
    longer[4] = char(uchar(longer[4]) + 1);
    QTest::newRow("RIFF past the end") << longer << "Обрезанный WAV RIFF.";
    QTest::newRow("chunk past the RIFF") << riff(fmt(1, 8000, 8) + "data" + le32(100) + "ab") << "Обрезанный блок WAV.";
    // a huge chunk size near 2^32 must not wrap back inside the file
    QTest::newRow("chunk size 0xFFFFFFF8")
        << riff(fmt(1, 8000, 8) + "JUNK" + le32(0xFFFFFFF8u) + "ab") << "Обрезанный блок WAV.";
    QTest::newRow("format 3") << riff(fmt(1, 8000, 32, 3) + chunk("data", "abcd"))
                              << "Поддерживается несжатый PCM WAV.";
    QTest::newRow("fmt of 14 bytes") << riff(chunk("fmt ", QByteArray(14, '\1')) + chunk("data", "a"))
                                     << "Поддерживается несжатый PCM WAV.";
    QTest::newRow("192001 Hz") << riff(fmt(1, 192001, 8) + chunk("data", "a"))
                               << "WAV должен содержать PCM 8/16 бит, моно или стерео.";
    QTest::newRow("999 Hz") << riff(fmt(1, 999, 8) + chunk("data", "a"))
                            << "WAV должен содержать PCM 8/16 бит, моно или стерео.";
    QTest::newRow("3 channels") << riff(fmt(3, 8000, 8) + chunk("data", "abc"))
                                << "WAV должен содержать PCM 8/16 бит, моно или стерео.";
    QTest::newRow("24 bit") << riff(fmt(1, 8000, 24) + chunk("data", "abc"))
                            << "WAV должен содержать PCM 8/16 бит, моно или стерео.";
    QByteArray badRate = fmt(1, 8000, 8);
    // Index 16 is the low byte of the byte rate: eight bytes of chunk head, then format, channels
    // and sample rate take eight more. 8000 is 0x1F40, so the field becomes 0x1F01, or 7937, and
    // no longer equals rate times align.
    badRate[8 + 8] = char(1); // byte rate 1
    QTest::newRow("byte rate") << riff(badRate + chunk("data", "a"))
                               << "WAV должен содержать PCM 8/16 бит, моно или стерео.";
    QTest::newRow("no data") << riff(fmt(1, 8000, 8)) << "В WAV нет полных звуковых отсчётов.";
    QTest::newRow("no fmt") << riff(chunk("data", "ab")) << "В WAV нет полных звуковых отсчётов.";
    QTest::newRow("empty data") << riff(fmt(1, 8000, 8) + chunk("data", "")) << "В WAV нет полных звуковых отсчётов.";
    // Six bytes are one and a half stereo 16-bit blocks. The decoder refuses them instead of
    // cutting off the half.
    QTest::newRow("half a block") << riff(fmt(2, 8000, 16) + chunk("data", "abcdef"))
                                  << "В WAV нет полных звуковых отсчётов.";
    // The bytes are no valid sound at all, yet the size message is expected: the limit is checked
    // before the contents.
    QTest::newRow("over 32 MiB") << QByteArray(int(DesktopSound::kFileLimit) + 1, 'R') << "Файл звука больше 32 МБ.";
    // Anything that does not begin as RIFF is taken for RSF, hence the message about the RSF
    // header.
    QTest::newRow("short non-RIFF") << QByteArray("\x01\x00\x00", 3) << "Файл звука короче заголовка RSF.";
}

void DesktopSoundTest::riffFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    QVERIFY(DesktopSound::decodeToWav(bytes, 100, &error).isEmpty());
    QCOMPARE(error, message);
    QVERIFY(DesktopSound::decodeToWav(bytes, 100).isEmpty()); // no error out: still fails quietly
}

void DesktopSoundTest::soxFiles_data()
{
    QTest::addColumn<QStringList>("format");
    QTest::newRow("8 bit mono") << QStringList{"-b", "8", "-c", "1", "-r", "8000"};
    QTest::newRow("16 bit mono") << QStringList{"-b", "16", "-c", "1", "-r", "22050"};
    QTest::newRow("16 bit stereo") << QStringList{"-b", "16", "-c", "2", "-r", "44100"};
    QTest::newRow("8 bit stereo") << QStringList{"-b", "8", "-c", "2", "-r", "11025"};
}

void DesktopSoundTest::soxFiles()
{
    QFETCH(QStringList, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.wav"));
    QProcess sox;
    QStringList args{"-n"};
    args << format;
    // With -n sox reads no input and synthesises 0.05 s of a 300 Hz sine; the options placed
    // before the path set the format of the output file.
    sox.start(QStringLiteral("sox"), args << path << "synth"
                                          << "0.05"
                                          << "sine"
                                          << "300");
    QVERIFY(sox.waitForFinished(30000));
    QCOMPARE(sox.exitCode(), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString error;
    const QByteArray wav = DesktopSound::decodeToWav(f.readAll(), 100, &error);
    QVERIFY2(!wav.isEmpty(), qPrintable(error));
    // Python's wave module reads sox's file; the samples must be ours byte for byte
    const QByteArray reference = runPython(
        "import wave, sys\n"
        "w = wave.open(sys.argv[1])\n"
        "sys.stdout.write(f'{w.getnchannels()} {w.getsampwidth()} {w.getframerate()} ' + w.readframes(w.getnframes()).hex())\n",
        {path});
    const QList<QByteArray> parts = reference.split(' ');
    // Channels, sample width, rate and hex samples. The count also guards the indexing below
    // against an error text from runPython.
    QCOMPARE(parts.size(), 4);
    // Python gives the sample width in bytes, so it is multiplied by 8 to get bits.
    QCOMPARE(wav, DesktopSound::wavFromPcm(QByteArray::fromHex(parts[3]), parts[2].toInt(), parts[0].toInt(),
                                           parts[1].toInt() * 8));
}

// An empty message marks a row that must decode.
void DesktopSoundTest::rsfFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("PCM at 48000") << rsfFile(0x0100, 3, 48000, "abc") << "";
    QTest::newRow("48001 Hz") << rsfFile(0x0100, 3, 48001, "abc") << "Неверная длина или частота RSF.";
    QTest::newRow("999 Hz") << rsfFile(0x0100, 3, 999, "abc") << "Неверная длина или частота RSF.";
    QTest::newRow("length = size - 8") << rsfFile(0x0100, 3, 8000, "abc") << "";
    QTest::newRow("one byte more") << rsfFile(0x0100, 4, 8000, "abc") << "Неверная длина или частота RSF.";
    QTest::newRow("length 0") << rsfFile(0x0100, 0, 8000, "abc") << "Неверная длина или частота RSF.";
    QTest::newRow("format 0x0102") << rsfFile(0x0102, 3, 8000, "abc")
                                   << "Поддерживаются WAV и EV3 RSF/RSO (PCM или ADPCM).";
    // Only the two bytes the header announces may reach the WAV; the other four are dropped.
    QTest::newRow("bytes after data ignored") << rsfFile(0x0100, 2, 8000, "abcdef") << "";
}

void DesktopSoundTest::rsfFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    const QByteArray wav = DesktopSound::decodeToWav(bytes, 100, &error);
    QCOMPARE(error, message);
    QCOMPARE(wav.isEmpty(), !message.isEmpty());
    if (message.isEmpty()) {
        // Length and rate are read back from the header itself, high byte first, so a new row
        // needs no extra column. RSF sound decodes to 8-bit mono.
        const int length = int(uchar(bytes[2])) << 8 | uchar(bytes[3]);
        const int rate = int(uchar(bytes[4])) << 8 | uchar(bytes[5]);
        QCOMPARE(wav, DesktopSound::wavFromPcm(bytes.mid(8, length), rate, 1, 8));
    }
}

void DesktopSoundTest::adpcmAgainstReference()
{
    // 0x00: each nibble adds step / 8 and lowers the index: 127 + 6 = 133 (step 50), + 5 = 138 (step 45)
    const QByteArray zero = pcmOf(DesktopSound::decodeToWav(rsfFile(0x0101, 1, 8000, QByteArray(1, '\0')), 100));
    QCOMPARE(zero, QByteArray("\x85\x8a", 2));

    QByteArray data;
    // 37 is odd, so the bytes run through all 256 values before they repeat. With 300 bytes each
    // nibble pair occurs at least once, and the predictor meets many different states.
    for (int i = 0; i < 300; ++i)
        data.append(char((i * 37 + 11) & 255));
    const QByteArray wav = DesktopSound::decodeToWav(rsfFile(0x0101, int(data.size()), 16000, data), 100);
    // One byte holds two 4-bit codes, high nibble first, and each code gives one 8-bit sample: 300
    // bytes make 600 samples.
    QCOMPARE(pcmOf(wav).size(), 2 * data.size());
    // the same reconstruction, written in Python from the format's description
    const QByteArray reference = runPython(
        "import sys\n"
        "steps=[7,8,9,10,11,12,13,14,16,17,19,21,23,25,28,31,34,37,41,45,50,55,60,66,73,80,88,97,107,118,130,143,"
        "157,173,190,209,230,253,279,307,337,371,408,449,494,544,598,658,724,796,876,963,1060,1166,1282,1411,1552,"
        "1707,1878,2066,2272,2499,2749,3024,3327,3660,4026,4428,4871,5358,5894,6484,7132,7845,8630,9493,10442,11487,"
        "12635,13899,15289,16818,18500,20350,22385,24623,27086,29794,32767]\n"
        "idx_tab=[-1,-1,-1,-1,2,4,6,8]\n"
        "pred, idx, out = 127, 20, []\n"
        "for b in bytes.fromhex(sys.argv[1]):\n"
        "    for c in (b >> 4, b & 15):\n"
        "        s = steps[idx]\n"
        "        d = s >> 3\n"
        "        if c & 4: d += s\n"
        "        if c & 2: d += s >> 1\n"
        "        if c & 1: d += s >> 2\n"
        "        if c & 8: d = -d\n"
        "        pred = min(255, max(0, pred + d))\n"
        "        idx = min(88, max(0, idx + idx_tab[c & 7]))\n"
        "        out.append(pred)\n"
        "sys.stdout.write(bytes(out).hex())\n",
        {QString::fromLatin1(data.toHex())});
    QCOMPARE(pcmOf(wav).toHex(), reference);
}

void DesktopSoundTest::volume_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    const QByteArray eight("\x00\x7f\x80\xff", 4);
    QTest::newRow("8 bit at 100") << 8 << 100 << eight << eight;
    QTest::newRow("8 bit at 150 acts as 100") << 8 << 150 << eight << eight;
    QTest::newRow("8 bit at 0") << 8 << 0 << eight << QByteArray(4, char(128));
    QTest::newRow("8 bit at -5 acts as 0") << 8 << -5 << eight << QByteArray(4, char(128));
    // 8-bit samples are unsigned around 128, and the distance from 128 is scaled. 0x00 is -128,
    // halved to -64, giving 0x40; 0x7f is -1, which truncates to 0, giving 0x80; 0xff is 127,
    // giving 63 and so 0xbf.
    QTest::newRow("8 bit at 50 truncates toward 128") << 8 << 50 << eight << QByteArray("\x40\x80\x80\xbf", 4);
    const QByteArray sixteen = le16(1000) + le16(-1001 & 0xFFFF) + QByteArray("\x07", 1);
    QTest::newRow("16 bit at 0, odd byte kept") << 16 << 0 << sixteen << QByteArray(4, '\0') + QByteArray("\x07", 1);
    // -1001 * 33 / 100 is -330.33 and truncates toward zero to -330. The seventh byte belongs to
    // no sample and stays as it is.
    QTest::newRow("16 bit at 33") << 16 << 33 << sixteen << le16(330) + le16(-330 & 0xFFFF) + QByteArray("\x07", 1);
}

void DesktopSoundTest::volume()
{
    QFETCH(int, bits);
    QFETCH(int, volume);
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    DesktopSound::applyVolume(in, bits, volume);
    QCOMPARE(in, out);
}

void DesktopSoundTest::tones()
{
    const QByteArray oneMs = DesktopSound::toneWav(1000, 1, 100);
    const QVector<qint16> s = samples16(pcmOf(oneMs));
    // 44100 samples a second make 44.1 for one millisecond, and only whole samples are kept.
    QCOMPARE(s.size(), 44);
    QCOMPARE(s.first(), qint16(0));
    QCOMPARE(s.last(), qint16(0)); // the ramp closes at the end
    // 22-sample ramps: sample 11 has envelope 0.5
    QCOMPARE(int(s[11]), int(std::lround(std::sin(11 * 2 * M_PI * 1000 / 44100) * 16000 * 0.5)));
    // Frequencies above 20000 Hz are held at that limit, and the next line shows the same for
    // durations above 60000 ms.
    QCOMPARE(DesktopSound::toneWav(25000, 50, 100), DesktopSound::toneWav(20000, 50, 100));
    QCOMPARE(DesktopSound::toneWav(440, 70000, 10), DesktopSound::toneWav(440, 60000, 10));
    QVERIFY(DesktopSound::toneWav(440, 0, 100).isEmpty());
    // Frequency 0 is a rest: it keeps its length, 20 ms or 882 samples, all zero. A duration of 0
    // gives no WAV at all.
    const QVector<qint16> silent = samples16(pcmOf(DesktopSound::toneWav(0, 20, 100)));
    QCOMPARE(silent.size(), 882);
    QVERIFY(std::all_of(silent.begin(), silent.end(), [](qint16 v) { return v == 0; }));
    // At 441 Hz a period is exactly 100 samples, so the 25th falls on the crest and the maximum is
    // exact: 16000 at full volume, 8000 at 50.
    const QVector<qint16> loud = samples16(pcmOf(DesktopSound::toneWav(441, 100, 50)));
    QCOMPARE(*std::max_element(loud.begin(), loud.end()), qint16(8000));
}

void DesktopSoundTest::durations()
{
    QCOMPARE(DesktopSound::wavDurationMs(DesktopSound::toneWav(440, 1, 100)), 1);
    // 8001 samples at 8000 Hz last 1000.125 ms. The result is rounded up, so a time limit built on
    // it does not cut the end of the sound.
    QCOMPARE(DesktopSound::wavDurationMs(DesktopSound::wavFromPcm(QByteArray(8001, 'a'), 8000, 1, 8)), 1001);
    QCOMPARE(DesktopSound::wavDurationMs("RIFF"), 0);
    QByteArray cut = DesktopSound::wavFromPcm(QByteArray(100, 'a'), 8000, 1, 8);
    // The header still promises 100 bytes but 98 remain, and such a WAV counts as having no
    // duration.
    cut.chop(2);
    QCOMPARE(DesktopSound::wavDurationMs(cut), 0);
    // A rate of 0 must give 0 instead of a division by zero.
    QByteArray noRate = DesktopSound::wavFromPcm(QByteArray(100, 'a'), 0, 1, 8);
    QCOMPARE(DesktopSound::wavDurationMs(noRate), 0);
}

void DesktopSoundTest::playsToneThroughAlsa()
{
    DesktopSound sound;
    sound.playTone(440, 300, 100);
    QVERIFY2(sound.isPlaying(), qPrintable(sound.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isPlaying(), 10000);
    QVERIFY2(sound.lastError().isEmpty(), qPrintable(sound.lastError()));
    const QVector<qint16> s = samples16(playedBytes());
    // 300 ms are 13230 samples. More are allowed, as the capture may run past the end of the
    // sound; the loop below relies on at least 12000.
    QVERIFY2(s.size() >= 13230, qPrintable(QString::number(s.size())));
    // the frequency from the rising zero crossings of the steady middle part
    int rises = 0;
    for (int i = 2000; i < 12000; ++i)
        rises += s[i - 1] < 0 && s[i] >= 0;
    // 10000 samples at 440 Hz hold 99 or 100 rising crossings. One crossing is worth 4.41 Hz, so
    // the tolerance of 10 covers the error of counting whole ones.
    const double frequency = rises * 44100.0 / 10000.0;
    QVERIFY2(std::abs(frequency - 440) < 10, qPrintable(QString::number(frequency)));
}

void DesktopSoundTest::playsWavAfterVolume()
{
    QTemporaryDir dir;
    QByteArray pcm;
    for (int i = 0; i < 4000; ++i)
        pcm.append(char(128 + int(100 * std::sin(i / 7.0))));
    const QString path = dir.filePath(QStringLiteral("beep.wav"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The extra LIST chunk makes the file differ from the canonical form, so playing it correctly
    // requires the decode step.
    f.write(riff(fmt(1, 8000, 8) + chunk("LIST", "INFO") + chunk("data", pcm)));
    f.close();
    DesktopSound sound;
    QVERIFY2(sound.playFile(path, 50), qPrintable(sound.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isPlaying(), 10000);
    QVERIFY2(sound.lastError().isEmpty(), qPrintable(sound.lastError()));
    QByteArray expected = pcm;
    DesktopSound::applyVolume(expected, 8, 50);
    // Only the beginning is compared, because the capture may be longer than the sound.
    QVERIFY(playedBytes().startsWith(expected));
}

void DesktopSoundTest::newRequestReplacesOld()
{
    // ALSA's null sink plays at once, so a player that holds its sound is
    // a script of ours: it keeps what it read and then waits to be killed.
    const QString kept = m_bin.filePath(QStringLiteral("kept"));
    // The pid is appended only after cat has seen the end of its input, so a listed pid means a
    // complete copy. With exec, sleep takes over the shell's process, and killing the player
    // leaves no sleep behind.
    usePlayer(QStringLiteral("cat > \"") + kept + "-$$\"\necho $$ >> \"" + kept + "-pids\"\nexec sleep 1000");
    DesktopSound sound;
    sound.playTone(300, 20000, 100);
    QVERIFY(sound.isPlaying());
    // A QPointer turns null when the QProcess is destroyed, which lets the test see the old player
    // go.
    QPointer<QProcess> first = sound.player();
    QVERIFY(first);
    // Without this wait the first player could be killed before it had saved what it read.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(kept + "-pids").size() > 0, 10000); // the first holds its sound
    const QByteArray second = DesktopSound::toneWav(1000, 50, 100);
    QVERIFY(sound.playWav(second));
    QVERIFY(!first); // killed and gone before the new player starts
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile(kept + "-pids").open(QIODevice::ReadOnly) && QFile(kept + "-pids").size() > 0 &&
            [&] {
                QFile f(kept + "-pids");
                f.open(QIODevice::ReadOnly);
                return f.readAll().count('\n') == 2;
            }(),
        10000);
    QFile pids(kept + "-pids");
    QVERIFY(pids.open(QIODevice::ReadOnly));
    // The first player had written its pid before the second was started, so the order of the
    // lines is the order of the requests.
    const QList<QByteArray> ids = pids.readAll().trimmed().split('\n');
    QFile a(kept + "-" + ids.at(0)), b(kept + "-" + ids.at(1));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), DesktopSound::toneWav(300, 20000, 100));
    QCOMPARE(b.readAll(), second);
    // the second is cut d + 100 ms after its start although it never ends
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isPlaying(), 10000);
    QVERIFY(!sound.player());
    // a 0 ms tone stops and clears the error
    sound.playTone(300, 20000, 100);
    QVERIFY(sound.isPlaying());
    // Here the empty result of a zero duration means "stop" and is no error, unlike the WAV
    // without samples that playWav refuses in playFileFailures.
    sound.playTone(300, 0, 100);
    QVERIFY(!sound.isPlaying());
    QVERIFY(!sound.player());
    QVERIFY(sound.lastError().isEmpty());
}

void DesktopSoundTest::playFileFailures()
{
    DesktopSound sound;
    QVERIFY(!sound.playFile(m_home.filePath(QStringLiteral("missing.wav")), 100));
    // Only presence is checked, not the wording.
    QVERIFY(!sound.lastError().isEmpty());
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.rsf"));
    QFile f(big);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing 32 MiB of data.
    QVERIFY(f.resize(DesktopSound::kFileLimit + 1));
    f.close();
    QVERIFY(!sound.playFile(big, 100));
    QCOMPARE(sound.lastError(), QStringLiteral("Файл звука больше 32 МБ."));
    const QString bad = dir.filePath(QStringLiteral("bad.rsf"));
    // Opening for writing truncates big.rsf, which gives its space back before the next case.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // The header announces nine data bytes and one follows.
    b.write(rsfFile(0x0100, 9, 8000, "a"));
    b.close();
    QVERIFY(!sound.playFile(bad, 100));
    QCOMPARE(sound.lastError(), QStringLiteral("Неверная длина или частота RSF."));
    QVERIFY(!sound.playWav(DesktopSound::wavFromPcm({}, 8000, 1, 8)));
    QCOMPARE(sound.lastError(), QStringLiteral("Пустой звуковой файл."));
    QVERIFY(!sound.isPlaying());
}

void DesktopSoundTest::brokenPlayers_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    // The script first reads all its input, so the failure comes from the exit status and not from
    // a broken pipe.
    QTest::newRow("exit 1") << "cat > /dev/null; exit 1"
                            << "ALSA не удалось воспроизвести звук.";
    QTest::newRow("crash") << "cat > /dev/null; kill -SEGV $$"
                           << "ALSA не удалось воспроизвести звук.";
    // No message is expected: a player stopped by the time limit counts as a normal end.
    QTest::newRow("never ends") << "exec sleep 1000"
                                << "";
}

void DesktopSoundTest::brokenPlayers()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    const QString argv = m_bin.filePath(QStringLiteral("argv"));
    // The arguments are saved before the row's script runs, since that part may exit, crash or
    // never return.
    usePlayer(QStringLiteral("printf '%s|' \"$@\" > '") + argv + "'\n" + script);
    DesktopSound sound;
    sound.playTone(440, 1, 100); // stopped at 1 + 100 ms at the latest
    QVERIFY(sound.isPlaying());
    QPointer<QProcess> player = sound.player();
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isPlaying(), 10000);
    QCOMPARE(sound.lastError(), message);
    // The process object may outlive isPlaying by a few turns of the event loop, so its deletion
    // is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(!player, 10000);
    QFile f(argv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The player is called with -q for no output and "-" to read the sound from standard input;
    // the sound never passes through a temporary file name.
    QCOMPARE(f.readAll(), QByteArray("-q|-|"));
}

void DesktopSoundTest::noPlayerOnPath()
{
    // The directory "empty" is never created, so the search finds nothing, not even the script
    // that earlier tests left in m_bin itself.
    qputenv("PATH", m_bin.path().toLocal8Bit() + "/empty");
    DesktopSound sound;
    sound.playTone(440, 100, 100);
    QVERIFY(!sound.isPlaying());
    QVERIFY(!sound.player());
    QCOMPARE(sound.lastError(), QStringLiteral("Для звука в Linux установи ALSA aplay."));
    // playWav reports the missing player through its result; playTone shows it only through
    // isPlaying and lastError.
    QVERIFY(!sound.playWav(DesktopSound::toneWav(440, 10, 100)));
}

// No window is needed, but the tests do need an application object with an event loop for QProcess
// signals and timers.
QTEST_GUILESS_MAIN(DesktopSoundTest)
#include "tst_desktopsound.moc"
