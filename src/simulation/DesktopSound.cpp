/*
 * Turns sound files and tones into PCM WAV bytes and plays them by piping them into aplay. Files
 * pass through decodeToWav and tones through toneWav; both build their result with wavFromPcm,
 * whose fixed 44-byte header wavDurationMs depends on. One sound plays at a time: playWav stops
 * the last one first, and the process callbacks compare their player with m_player so that an
 * outdated one changes nothing. m_pending keeps the bytes until the process has started, and
 * m_stopTimer ends a player that runs too long.
 */
#include "simulation/DesktopSound.h"

#include "core/FileRead.h"
#include "core/Localization.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// The casts through uchar matter where char is signed: a byte of 0xFF would otherwise fill the
// higher bits with ones. The caller checks that all four bytes exist.
quint32 le32(const QByteArray &b, qint64 at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
           | quint32(uchar(b[at + 3])) << 24;
}

quint32 le16(const QByteArray &b, qint64 at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8;
}

// RSF headers put the high byte first, unlike WAV.
quint32 be16(const QByteArray &b, qint64 at)
{
    return quint32(uchar(b[at])) << 8 | quint32(uchar(b[at + 1]));
}

void putLe32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void putLe16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// The empty result is the sign of failure for the decoders; the text is stored only if the caller
// passed a place for it.
QByteArray failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

// Has 89 entries, which is why decodeRsf keeps its index between 0 and 88.
const int kStepTable[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Looked up by the low three bits of a code: small changes shrink the step slowly, large ones
// raise it fast.
const int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

DesktopSound::DesktopSound(QObject *parent)
    : QObject(parent)
    , m_stopTimer(new QTimer(this))
{
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer, &QTimer::timeout, this, [this] { stop(); });
}

// Ends the player, so that no process goes on sounding after the object is gone.
DesktopSound::~DesktopSound()
{
    stop();
}

// Writes a header of exactly 44 bytes, the samples, and a zero byte if their length is odd. The
// RIFF size leaves out its own first 8 bytes and the data size leaves out the padding: 3 sample
// bytes give 40 and 3, in 48 bytes overall.
QByteArray DesktopSound::wavFromPcm(const QByteArray &pcm, int sampleRate, int channels, int bits)
{
    const quint32 length = quint32(pcm.size());
    const quint32 pad = length % 2;
    const quint32 block = quint32(channels * bits / 8);
    QByteArray out;
    out.reserve(qsizetype(length + pad + 44));
    out.append("RIFF");
    putLe32(out, length + pad + 36);
    out.append("WAVEfmt ");
    putLe32(out, 16);
    putLe16(out, 1);
    putLe16(out, quint32(channels));
    putLe32(out, quint32(sampleRate));
    putLe32(out, quint32(sampleRate) * block);
    putLe16(out, block);
    putLe16(out, quint32(bits));
    out.append("data");
    putLe32(out, length);
    out.append(pcm);
    if (pad)
        out.append('\0');
    return out;
}

void DesktopSound::applyVolume(QByteArray &pcm, int bits, int volume)
{
    volume = std::clamp(volume, 0, 100);
    if (volume == 100)
        return;
    // 8-bit samples are unsigned with silence at 128, so the distance from 128 is scaled: at
    // volume 50, 228 becomes 178 and 28 becomes 78.
    if (bits == 8) {
        for (qsizetype i = 0; i < pcm.size(); ++i) {
            const int s = uchar(pcm[i]);
            pcm[i] = char(128 + (s - 128) * volume / 100);
        }
        return;
    }
    // 16-bit samples are signed, low byte first. An odd byte at the end is left as it is.
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const qint16 s = qint16(quint16(uchar(pcm[i])) | quint16(uchar(pcm[i + 1])) << 8);
        const quint16 v = quint16(qint16(int(s) * volume / 100));
        pcm[i] = char(v & 0xFF);
        pcm[i + 1] = char(v >> 8);
    }
}

// Walks the chunks, keeps format and samples, and writes them out again under a plain header.
// Other chunks are dropped, which gives wavDurationMs its fixed offsets.
QByteArray DesktopSound::decodeRiffWave(const QByteArray &bytes, int volume, QString *error)
{
    const qint64 size = bytes.size();
    if (size < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return failWith(error, Localization::tr("Файл не содержит WAV RIFF."));
    const qint64 riff = le32(bytes, 4);
    // The stored size does not count the first 8 bytes. Bytes past this end are ignored.
    const qint64 end = riff + 8;
    if (riff < 4 || size < end)
        return failWith(error, Localization::tr("Обрезанный WAV RIFF."));
    bool haveFormat = false, haveData = false;
    int channels = 0, bits = 0, rate = 0, block = 0;
    QByteArray samples;
    qint64 pos = 12;
    while (pos + 8 <= end) {
        // Kept in 64 bits, so that adding a length near 4 GB cannot wrap round and pass the check
        // below.
        const qint64 chunk = le32(bytes, pos + 4);
        const qint64 chunkEnd = pos + 8 + chunk;
        if (chunkEnd > end)
            return failWith(error, Localization::tr("Обрезанный блок WAV."));
        const QByteArray id = bytes.mid(pos, 4);
        if (id == "fmt ") {
            // The length is tested first, so the fields are read only if they lie inside the
            // chunk.
            if (chunk < 16 || le16(bytes, pos + 8) != 1)
                return failWith(error, Localization::tr("Поддерживается несжатый PCM WAV."));
            const int c = int(le16(bytes, pos + 10));
            const qint64 r = le32(bytes, pos + 12);
            const qint64 byteRate = le32(bytes, pos + 16);
            const int align = int(le16(bytes, pos + 20));
            const int b = int(le16(bytes, pos + 22));
            // The fields must also agree with each other: 16-bit stereo at 44100 Hz needs an align
            // of 4 and a byte rate of 176400.
            if ((c != 1 && c != 2) || (b != 8 && b != 16) || r < 1000 || r > 192000 || c * b / 8 != align
                || byteRate != qint64(align) * r)
                return failWith(error, Localization::tr("WAV должен содержать PCM 8/16 бит, моно или стерео."));
            channels = c;
            bits = b;
            rate = int(r);
            block = align;
            haveFormat = true;
        } else if (id == "data") {
            // Several data chunks are joined in file order.
            samples.append(bytes.constData() + pos + 8, qsizetype(chunk));
            haveData = true;
        }
        // Chunks start at even offsets, so a chunk of 5 bytes is followed by one byte of padding.
        pos = chunkEnd + chunk % 2;
    }
    // haveFormat is tested first, which keeps block from being 0 in the remainder. Half a frame at
    // the end counts as an error.
    if (!haveFormat || !haveData || samples.isEmpty() || samples.size() % block != 0)
        return failWith(error, Localization::tr("В WAV нет полных звуковых отсчётов."));
    applyVolume(samples, bits, volume);
    return wavFromPcm(samples, rate, channels, bits);
}

// Reads an 8-byte header with format, length and rate, then gives 8-bit mono. Bytes after the
// stated length are ignored.
QByteArray DesktopSound::decodeRsf(const QByteArray &bytes, int volume, QString *error)
{
    if (bytes.size() < 8)
        return failWith(error, Localization::tr("Файл звука короче заголовка RSF."));
    const quint32 format = be16(bytes, 0);
    if (format != 0x0100 && format != 0x0101)
        return failWith(error, Localization::tr("Поддерживаются WAV и EV3 RSF/RSO (PCM или ADPCM)."));
    const qint64 length = be16(bytes, 2);
    const int rate = int(be16(bytes, 4));
    if (length == 0 || length > bytes.size() - 8 || rate < 1000 || rate > 48000)
        return failWith(error, Localization::tr("Неверная длина или частота RSF."));
    QByteArray samples;
    if (format == 0x0100) {
        samples = bytes.mid(8, qsizetype(length));
    } else {
        // Each byte holds two 4-bit codes, and each code gives one sample.
        samples.reserve(qsizetype(2 * length));
        int predictor = 127, index = 20;
        for (qint64 i = 0; i < length; ++i) {
            const int byte = uchar(bytes[8 + i]);
            // The high half comes first. With index 20 the step is 50, so code 5 adds 6 + 50 + 12
            // = 68: the predictor goes from 127 to 195 and the index to 24.
            for (int code : {byte >> 4, byte & 15}) {
                const int step = kStepTable[index];
                int diff = step >> 3;
                if (code & 4)
                    diff += step;
                if (code & 2)
                    diff += step >> 1;
                if (code & 1)
                    diff += step >> 2;
                if (code & 8)
                    diff = -diff;
                predictor = std::clamp(predictor + diff, 0, 255);
                index = std::clamp(index + kIndexTable[code & 7], 0, 88);
                samples.append(char(predictor));
            }
        }
    }
    applyVolume(samples, 8, volume);
    return wavFromPcm(samples, rate, 1, 8);
}

// Goes by the first bytes, not by a file name; what is not RIFF is tried as RSF. The error is
// cleared first, so it stays empty on success.
QByteArray DesktopSound::decodeToWav(const QByteArray &sound, int volume, QString *error)
{
    if (error)
        error->clear();
    if (sound.size() > kFileLimit)
        return failWith(error, Localization::tr("Файл звука больше 32 МБ."));
    if (sound.startsWith("RIFF"))
        return decodeRiffWave(sound, volume, error);
    return decodeRsf(sound, volume, error);
}

// Out-of-range arguments are clamped, and a duration of 0 gives an empty array instead of a WAV
// without samples.
QByteArray DesktopSound::toneWav(int frequency, int durationMs, int volume)
{
    frequency = std::clamp(frequency, 0, 20000);
    durationMs = std::clamp(durationMs, 0, 60000);
    volume = std::clamp(volume, 0, 100);
    if (durationMs == 0)
        return {};
    // 60000 ms times 44100 is more than an int can hold, hence the 64-bit product.
    const int n = int(qint64(durationMs) * 44100 / 1000);
    const double amplitude = 16000.0 * volume / 100.0;
    // Fades in and out over 220 samples, about 5 ms, because a sudden edge is heard as a click.
    // Tones under 440 samples use half their length.
    const int ramp = std::min(220, n / 2);
    QByteArray pcm;
    pcm.reserve(2 * n);
    for (int i = 0; i < n; ++i) {
        double e = 1;
        if (ramp > 0)
            e = std::min({1.0, double(i) / ramp, double(n - 1 - i) / ramp});
        const double v = std::sin(i * (2 * M_PI * frequency) / 44100.0) * amplitude * e;
        // Rounds halves away from zero on both sides, which keeps the wave symmetric.
        const qint16 s = qint16(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
        putLe16(pcm, quint16(s));
    }
    return wavFromPcm(pcm, 44100, 1, 16);
}

// Works only for the layout of wavFromPcm, with the byte rate at 28 and the data length at 40. It
// rounds up, so even one byte gives 1 ms, and 0 is left for empty or unfit input.
qint64 DesktopSound::wavDurationMs(const QByteArray &wav)
{
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE" || wav.mid(36, 4) != "data")
        return 0;
    const quint64 rate = le32(wav, 28);
    const quint64 length = le32(wav, 40);
    if (rate == 0 || quint64(wav.size()) < length + 44)
        return 0;
    const quint64 ms = (length * 1000 + rate - 1) / rate;
    return qint64(std::min<quint64>(ms, 2147483647ULL));
}

bool DesktopSound::playFile(const QString &path, int volume)
{
    const FileReadResult read = readRegularFile(path, kFileLimit);
    if (!read.ok) {
        // stop() leaves m_lastError alone, so the text set here remains.
        m_lastError = read.tooLarge ? Localization::tr("Файл звука больше 32 МБ.") : read.error;
        stop();
        return false;
    }
    const QByteArray wav = decodeToWav(read.bytes, volume, &m_lastError);
    if (wav.isEmpty()) {
        stop();
        return false;
    }
    return playWav(wav);
}

// A duration of 0 or less silences the current sound and is no error.
void DesktopSound::playTone(int frequency, int durationMs, int volume)
{
    if (durationMs <= 0) {
        stop();
        m_lastError.clear();
        return;
    }
    playWav(toneWav(frequency, durationMs, volume));
}

// True means that the player was launched, not that the sound was heard. Later failures show up in
// m_lastError through the callbacks.
bool DesktopSound::playWav(const QByteArray &wav)
{
    stop();
    m_lastError.clear();
    m_duration = wavDurationMs(wav);
    if (m_duration < 1) {
        m_lastError = Localization::tr("Пустой звуковой файл.");
        return false;
    }
    // Stored after stop(), which empties it.
    m_pending = wav;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("aplay"));
    if (program.isEmpty()) {
        m_pending.clear();
        m_lastError = Localization::tr("Для звука в Linux установи ALSA aplay.");
        return false;
    }
    auto *player = new QProcess(this);
    // Set before the start, because the callbacks compare with it and a failed start may report at
    // once.
    m_player = player;
    player->setStandardOutputFile(QProcess::nullDevice());
    player->setStandardErrorFile(QProcess::nullDevice());
    connect(player, &QProcess::started, this, [this, player] {
        if (player != m_player)
            return;
        player->write(m_pending);
        // The end of input tells aplay that the sound is complete; QProcess closes the channel
        // once the written bytes are gone.
        player->closeWriteChannel();
    });
    connect(player, &QProcess::finished, this, [this, player](int code, QProcess::ExitStatus status) {
        if (player == m_player) {
            m_player = nullptr;
            m_playing = false;
            m_stopTimer->stop();
            m_pending.clear();
            if (code != 0 || status == QProcess::CrashExit)
                m_lastError = Localization::tr("ALSA не удалось воспроизвести звук.");
        }
        // The process is still sending this signal, so it may only be deleted later.
        player->deleteLater();
    });
    connect(player, &QProcess::errorOccurred, this, [this, player](QProcess::ProcessError e) {
        if (player != m_player)
            return;
        m_lastError = player->errorString();
        m_playing = false;
        // No finished signal follows a failed start, so this is the place that cleans up after it.
        if (e == QProcess::FailedToStart) {
            m_player = nullptr;
            m_stopTimer->stop();
            m_pending.clear();
            player->deleteLater();
        }
    });
    // The "-" makes aplay read from standard input, and -q keeps it quiet.
    player->start(program, {QStringLiteral("-q"), QStringLiteral("-")}, QIODevice::ReadWrite);
    if (!m_player) // failed to start: the error handler has already cleaned up
        return false;
    m_playing = true;
    // Leaves 100 ms beyond the sound's length: a sound of 1000 ms is cut off at 1100.
    m_stopTimer->start(int(std::min<qint64>(m_duration + 100, 2147483647LL)));
    return true;
}

// May be called when nothing plays. Disconnecting comes before the kill, since the callbacks would
// otherwise report it as a playback error. The wait of up to 100 ms lets the process end before
// its object is deleted.
void DesktopSound::stop()
{
    m_stopTimer->stop();
    if (QProcess *player = m_player) {
        m_player = nullptr;
        disconnect(player, nullptr, this, nullptr);
        player->kill();
        player->waitForFinished(100);
        delete player;
    }
    m_playing = false;
    m_pending.clear();
}

} // namespace studio
