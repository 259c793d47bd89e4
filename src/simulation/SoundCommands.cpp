// Tones and sound files. A file's duration comes from its header alone: the
// chunk walk seeks past the samples, so a large file costs a few reads.

#include "simulation/RobotCommands.h"

#include "core/FileRead.h"
#include "core/Localization.h"
#include "world/World.h"

#include <QFile>

#include <cmath>

namespace studio {

using Localization::tr;

namespace {

// 67108864 bytes are 64 × 1024 × 1024; soundFile tests with >, so a file of exactly this size
// still passes.
constexpr qint64 kMaxSoundFile = 67108864;
// A "data" chunk behind more chunks than this is not reached; the duration then comes out as 0,
// which soundFile refuses.
constexpr int kMaxChunks = 4096;

// Each byte goes through quint8 first: where char is signed, 0xAC would otherwise widen to a
// negative number and set the high bits. The bytes 44 AC 00 00 give 172 × 256 + 68 = 44100.
quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}
quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}
quint16 be16(const char *p)
{
    return quint16(quint8(p[0]) << 8 | quint8(p[1]));
}

// The serial goes up even when nothing was sounding. The signal comes last, when the record
// already shows silence.
void stopSound(CommandCall &c)
{
    c.runtime.toneUntil = 0;
    c.runtime.soundPath.clear();
    ++c.runtime.soundSerial;
    emit c.world.soundStopped(c.robotId);
}

QVariant soundVolume(CommandCall &c)
{
    return c.runtime.soundVolume;
}

QVariant soundVolumeSet(CommandCall &c)
{
    // An out-of-range volume is clamped, not refused as in tone, and the fraction is cut: 150
    // becomes 100, 49.9 becomes 49.
    c.runtime.soundVolume = int(std::max(0.0, std::min(100.0, c.number(0, 0))));
    return true;
}

QVariant soundActive(CommandCall &c)
{
    // Measured in simulation time, not wall time; at the exact end moment the sound already counts
    // as over.
    return c.world.simulationTime < c.runtime.toneUntil;
}

QVariant soundStop(CommandCall &c)
{
    stopSound(c);
    return true;
}

QVariant tone(CommandCall &c)
{
    const double f = c.number(0, 0);
    const double d = c.number(1, 0);
    const double v = c.number(2, 50);
    if (f < 0 || f > 10000 || (f > 0 && f < 250) || d < 0 || d > 60000 || v < 0 || v > 100) {
        c.error = tr("Звук: 0 либо 250–10000 Гц, 0–60000 мс, громкость 0–100.");
        return {};
    }
    // Tested after the ranges, so a zero frequency with a duration of 70000 is an error and not a
    // stop.
    if (f == 0 || d == 0) {
        stopSound(c);
        return true;
    }
    RobotRuntime &r = c.runtime;
    r.soundPath.clear();
    ++r.soundSerial;
    r.toneFrequency = int(f);
    r.toneVolume = int(v);
    // Milliseconds to seconds: 500 ms begun at 2.0 s ends at 2.5 s.
    r.toneUntil = c.world.simulationTime + d / 1000;
    r.variables.insert(QStringLiteral("Звук, Гц"), r.toneFrequency);
    if (!r.ownSeries.contains(QStringLiteral("Звук, Гц")))
        r.ownSeries.append(QStringLiteral("Звук, Гц"));
    const int frequency = r.toneFrequency;
    const int volume = r.toneVolume;
    // Listeners may stop the run; nothing of the record is used after this.
    emit c.world.soundRequested(c.robotId, QString(), frequency, int(d), volume);
    return true;
}

// Duration in seconds from the header; -1 for a WAV that is not PCM.
double soundDuration(QFile &file)
{
    const qint64 size = file.size();
    char head[12];
    if (size >= 12 && file.read(head, 12) == 12 && !memcmp(head, "RIFF", 4) && !memcmp(head + 8, "WAVE", 4)) {
        double byteRate = 0, dataSize = 0;
        qint64 p = 12;
        // Real files have a handful of chunks; a file made of millions of
        // empty ones must not hold the GUI thread, so the walk is bounded.
        for (int chunks = 0; p + 8 <= size && chunks < kMaxChunks; ++chunks) {
            char chunk[8];
            if (!file.seek(p) || file.read(chunk, 8) != 8)
                break;
            // Held in 64 bits, so that a size near 4 GiB neither turns negative nor overflows when
            // p moves on.
            const qint64 chunkSize = le32(chunk + 4);
            // A chunk that claims more than the file holds ends the walk. A cut-off "data" chunk
            // thus leaves dataSize at 0.
            if (chunkSize > size - p - 8)
                break;
            if (!memcmp(chunk, "fmt ", 4) && chunkSize >= 16) {
                char fmt[16];
                if (file.read(fmt, 16) != 16)
                    break;
                if (le16(fmt) != 1)
                    return -1;
                byteRate = le32(fmt + 8);
            }
            if (!memcmp(chunk, "data", 4))
                dataSize = double(chunkSize);
            // RIFF pads odd chunks to an even length: a size of 5 advances by 5 + 1 + 8 = 14
            // bytes.
            p += chunkSize + (chunkSize & 1) + 8;
        }
        return byteRate != 0 ? dataSize / byteRate : 0;
    }
    char rsf[8];
    // The WAV probe may have moved the read position, hence the seek back to the start.
    if (size > 7 && file.seek(0) && file.read(rsf, 8) == 8 && quint8(rsf[0]) == 0x01) {
        const double count = be16(rsf + 2);
        const double rate = be16(rsf + 4);
        // A count of 4000 at a rate of 8000 lasts 0.5 s, or 1 s when the second byte is 0x01.
        if (rate > 0)
            return count / rate * (quint8(rsf[1]) == 0x01 ? 2 : 1);
    }
    return 0;
}

QVariant soundFile(CommandCall &c)
{
    const QString path = c.text(0);
    QFile file;
    QString why;
    bool notRegular = false;
    if (path.isEmpty() || !openRegularFile(file, path, &why, &notRegular))
        return c.fail(tr("Не удалось открыть звуковой файл: ") + path
                      + (notRegular ? QStringLiteral(". ") + why : QString()));
    if (file.size() > kMaxSoundFile)
        return c.fail(tr("Звуковой файл больше 64 МБ."));
    const double duration = soundDuration(file);
    if (duration < 0)
        return c.fail(tr("Поддерживается PCM WAV."));
    // A duration of 0 is how soundDuration reports a header it could not use.
    if (!(duration > 0) || duration > 600)
        return c.fail(tr("Некорректный WAV/RSF или длительность больше 10 минут."));
    RobotRuntime &r = c.runtime;
    // A second argument sets the volume of this sound alone; the stored soundVolume stays as it
    // was.
    int volume = r.soundVolume;
    if (c.args.size() >= 2)
        volume = int(std::max(0.0, std::min(100.0, c.number(1, 0))));
    // The record changes only from here on, after every check, so a refused file leaves the
    // current sound alone.
    r.soundPath = path;
    r.toneFrequency = 0;
    r.toneVolume = volume;
    r.toneUntil = c.world.simulationTime + duration;
    ++r.soundSerial;
    emit c.world.soundRequested(c.robotId, path, 0, int(duration * 1000), volume);
    return true;
}

} // namespace

void addSoundCommands(CommandTable &t)
{
    t.insert(QStringLiteral("sound_volume"), soundVolume);
    t.insert(QStringLiteral("sound_volume_set"), soundVolumeSet);
    t.insert(QStringLiteral("sound_active"), soundActive);
    t.insert(QStringLiteral("sound_stop"), soundStop);
    t.insert(QStringLiteral("tone"), tone);
    t.insert(QStringLiteral("sound_file"), soundFile);
}

} // namespace studio
