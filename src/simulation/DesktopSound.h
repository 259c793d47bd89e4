#pragma once

// The sounds of simulated robots on the desktop: WAV and EV3 RSF/RSO files
// and synthesised tones, decoded to one canonical PCM WAV in memory and
// played by ALSA's `aplay`, which reads it from its standard input. One
// sound at a time; a new request replaces the one playing.

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;
class QTimer;

namespace studio {

class DesktopSound : public QObject
{
public:
    explicit DesktopSound(QObject *parent = nullptr);
    ~DesktopSound() override;

    static QByteArray decodeToWav(const QByteArray &sound, int volume, QString *error = nullptr);

    bool playFile(const QString &path, int volume);
    void playTone(int frequency, int durationMs, int volume);
    bool playWav(const QByteArray &wav);
    void stop();
    QString lastError() const { return m_lastError; }
    bool isPlaying() const { return m_playing; }
    QProcess *player() const { return m_player; }

    static QByteArray wavFromPcm(const QByteArray &pcm, int sampleRate, int channels, int bits);
    static void applyVolume(QByteArray &pcm, int bits, int volume);
    static QByteArray decodeRiffWave(const QByteArray &bytes, int volume, QString *error = nullptr);
    static QByteArray decodeRsf(const QByteArray &bytes, int volume, QString *error = nullptr);
    static QByteArray toneWav(int frequency, int durationMs, int volume);
    static qint64 wavDurationMs(const QByteArray &wav);

    static constexpr qint64 kFileLimit = 33554432;

private:
    QByteArray m_pending;
    QString m_lastError;
    QProcess *m_player = nullptr;
    QTimer *m_stopTimer = nullptr;
    qint64 m_duration = 0;
    bool m_playing = false;
};

} // namespace studio
