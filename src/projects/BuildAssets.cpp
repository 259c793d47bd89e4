/*
 * Fills the build folder with a project's assets, adds copies of pictures and sounds converted for
 * the EV3 brick, and turns a robot's description into a settings text. prepareBuildAssets checks
 * all names first, then reads, copies and converts one asset after another, and writes the list of
 * results last; readBuildAssetList later turns that list back into paths. Before an asset is
 * written, its folder is checked to lie inside the build. Failures come back as false or empty
 * bytes, with a text in the error string, and files written up to then stay.
 */
#include "projects/BuildAssets.h"

#include "core/Localization.h"
#include "core/RobotKinds.h"
#include "projects/BundlePaths.h"
#include "projects/ProjectFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace studio {

namespace {

// Lets callers pass a null error when they don't want the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

constexpr qint64 kMaxAssetBytes = 32LL * 1024 * 1024;
// The converted sound has one byte per sample, so this also comes to 32 MiB of sound data.
constexpr qint64 kMaxSoundSamples = 33554432;

} // namespace

// Leaves a file with the same bytes untouched, so its modification time stays as it was. The sizes
// are compared first, which spares reading a file that must differ anyway. A link, or a file that
// can't be opened or read to its end, goes on to the write.
bool writeFileIfChanged(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink() && info.size() == bytes.size()) {
        QFile old(path);
        if (old.open(QIODevice::ReadOnly)) {
            const QByteArray present = old.readAll();
            if (old.error() == QFileDevice::NoError && present == bytes)
                return true;
        }
    }
    return writeFileAtomically(path, bytes, error);
}

// Makes the folders an asset needs and makes sure none leads out of the build. For "img/a/b.png"
// it makes "img" and then "img/a"; the last part is the file's name and is not created. Call it
// before writing the file.
bool ensureAssetFolder(const QString &buildFolder, const QString &relativePath, QString *error)
{
    if (!QDir().mkpath(buildFolder)) {
        setError(error, Localization::tr("Не удалось создать папку сборки."));
        return false;
    }
    // A canonical path exists only for something that is on the disk, so the folder has to be made
    // first.
    const QString root = QDir::fromNativeSeparators(QFileInfo(buildFolder).canonicalFilePath());
    QString folder = root;
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    for (int i = 0; i + 1 < parts.size(); ++i) {
        folder += QLatin1Char('/') + parts.at(i);
        // One level at a time: a folder that is a link to elsewhere is caught before anything is
        // created beneath it.
        if (!QDir().mkpath(folder)) {
            setError(error, Localization::tr("Не удалось создать папку ресурсов."));
            return false;
        }
        const QString canonical = QDir::fromNativeSeparators(QFileInfo(folder).canonicalFilePath());
        // The slash belongs to the comparison: without it "/work/build2" would pass as lying
        // inside "/work/build".
        if (canonical != root && !canonical.startsWith(root + QLatin1Char('/'))) {
            setError(error, Localization::tr("Папка ресурсов ведёт за пределы сборки."));
            return false;
        }
    }
    // The loop checked only the folders, so the file itself is tested for being a link here.
    if (QFileInfo(QDir(buildFolder).filePath(relativePath)).isSymLink()) {
        setError(error, Localization::tr("Ресурс сборки не может быть символической ссылкой."));
        return false;
    }
    return true;
}

// Gives a JSON value as text for one settings line: true is "1", numbers keep up to 16 significant
// digits, and null is empty. Arrays are joined by commas, so [true, 2.5, "a"] becomes "1,2.5,a";
// nested arrays flatten, as [[1,2],3] gives "1,2,3".
QString deviceSettingValueText(const QJsonValue &value)
{
    QString text;
    if (value.isBool()) {
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    } else if (value.isDouble()) {
        text = QString::asprintf("%.16g", value.toDouble());
    } else if (value.isArray()) {
        QStringList parts;
        // An object in an array leaves an empty place, so the later elements keep their positions:
        // [1,{},3] gives "1,,3".
        for (const QJsonValue &element : value.toArray())
            parts << (element.isObject() ? QString() : deviceSettingValueText(element));
        text = parts.join(QLatin1Char(','));
    } else if (value.isString()) {
        text = value.toString();
    }
    // A line break would start a new settings line, so it becomes a space.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Writes one "key=value" line per plain value and calls itself for objects, adding the key to the
// prefix. With the prefix "sensor.1." the settings {"range":{"max":5}} give
// "sensor.1.range.max=5". An empty object adds no line.
void appendDeviceSettings(QString &text, const QString &prefix, const QJsonObject &settings)
{
    QStringList keys = settings.keys();
    // A fixed order gives the same text for the same settings, which lets writeFileIfChanged skip
    // the write.
    keys.sort();
    for (const QString &key : std::as_const(keys)) {
        const QJsonValue value = settings.value(key);
        // Every key component loses LF, CR and "=", enclosing ones too, so a
        // key can never start a line or a value of its own.
        QString clean = key;
        clean.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char('='));
        if (value.isObject()) {
            appendDeviceSettings(text, prefix + clean + QLatin1Char('.'), value.toObject());
            continue;
        }
        text += prefix + clean + QLatin1Char('=') + deviceSettingValueText(value) + QLatin1Char('\n');
    }
}

namespace {

// A value of the settings text stays on its own line.
QString lineValue(QString text)
{
    return text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

} // namespace

// Builds the settings text in a fixed order: header, controller, every motor port, every sensor
// port. Ports with nothing attached are written too, with type "none", so the number of rows
// depends on the controller and not on what is plugged in.
QString deviceSettingsText(const QJsonObject &robot)
{
    const QJsonValue controllerValue = robot.value(QStringLiteral("controller"));
    // A robot whose controller is missing or not a string counts as EV3.
    const QString controller =
        controllerValue.isString() ? lineValue(controllerValue.toString()) : controllerKey(Controller::Ev3);
    // EV3's rows for every controller but the other LEGO ones.
    std::optional<Controller> kind = controllerOf(controller);
    // After this kind holds a value, so it can be dereferenced below. The controller line still
    // carries the robot's own name; only the port counts are borrowed from EV3.
    if (kind != Controller::Spike && kind != Controller::Nxt)
        kind = Controller::Ev3;
    const int motors = controllerTraits(*kind).motorPorts;
    const int sensors = controllerTraits(*kind).sensorPorts;
    QString text = QStringLiteral("# Kelvaris device settings v2\ncontroller=") + controller + QLatin1Char('\n');
    // A missing list and an empty one differ: without the key every port has a motor, with an
    // empty list none has.
    const bool listed = robot.contains(QStringLiteral("motorDevices"));
    const QJsonArray devices = robot.value(QStringLiteral("motorDevices")).toArray();
    const QJsonObject types = robot.value(QStringLiteral("motorTypes")).toObject();
    const QJsonObject reverse = robot.value(QStringLiteral("motorReverse")).toObject();
    for (int i = 0; i < motors; ++i) {
        // Motor ports are letters, so 0 is "A" and 3 is "D"; sensor ports below are numbers from
        // 1.
        const QString letter(QChar('A' + i));
        bool has = !listed;
        for (const QJsonValue &device : devices)
            has = has || device.toObject().value(QStringLiteral("port")).toString() == letter;
        // A motor present without a type is taken as "large".
        const QString type =
            has ? lineValue(types.value(letter).toString(QStringLiteral("large"))) : QStringLiteral("none");
        // The port's own entry comes first, then the setting for the left or right wheel replaces
        // it if that key is present, even with false. Should both wheels name the same port, the
        // right one decides.
        bool reversed = reverse.value(letter).toBool(false);
        if (robot.value(QStringLiteral("leftPort")).toString() == letter
            && robot.contains(QStringLiteral("reverseLeft")))
            reversed = robot.value(QStringLiteral("reverseLeft")).toBool();
        if (robot.value(QStringLiteral("rightPort")).toString() == letter
            && robot.contains(QStringLiteral("reverseRight")))
            reversed = robot.value(QStringLiteral("reverseRight")).toBool();
        // The three texts go in with a single arg call, so a "%1" inside a type is not replaced in
        // turn.
        text += QStringLiteral("motor.%1.type=%2\nmotor.%1.reverse=%3\nmotor.%1.brake=1\n")
                    .arg(letter, type, reversed ? QStringLiteral("1") : QStringLiteral("0"));
    }
    const QJsonArray list = robot.value(QStringLiteral("sensors")).toArray();
    for (int n = 1; n <= sensors; ++n) {
        QJsonObject sensor;
        bool found = false;
        for (const QJsonValue &value : list) {
            // The search doesn't stop at the first match, so of two sensors on one port the later
            // one counts.
            if (value.toObject().value(QStringLiteral("port")).toInt() == n) {
                sensor = value.toObject();
                found = true;
            }
        }
        const QString type = found ? lineValue(sensor.value(QStringLiteral("type")).toString(QStringLiteral("none")))
                                   : QStringLiteral("none");
        const QString mode = found ? lineValue(sensor.value(QStringLiteral("mode")).toString()) : QString();
        const QString prefix = QStringLiteral("sensor.%1.").arg(n);
        text += prefix + QStringLiteral("type=") + type + QLatin1Char('\n') + prefix + QStringLiteral("mode=") + mode
                + QLatin1Char('\n');
        // A port without a sensor has an empty object here and adds no lines.
        appendDeviceSettings(text, prefix, sensor.value(QStringLiteral("settings")).toObject());
    }
    return text;
}

bool writeDeviceSettings(const QJsonObject &robot, const QString &path, QString *error)
{
    return writeFileIfChanged(path, deviceSettingsText(robot).toUtf8(), error);
}

// Packs an image to one bit per pixel after an 8-byte header: four letters, then width and height
// as little-endian 16-bit numbers. Each row starts on a new byte, so 178 by 128 pixels take 23
// bytes a row and 8 + 128 * 23 = 2952 in all. The sides must fit 16 bits; addEv3Image keeps them
// to 4096.
QByteArray ev3ImageFromImage(const QImage &source)
{
    // Makes every pixel a 32-bit QRgb, which the cast of the scan line below relies on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int stride = (width + 7) / 8;
    QByteArray out(8 + height * stride, '\0');
    std::memcpy(out.data(), "EV3I", 4);
    qToLittleEndian<quint16>(quint16(width), out.data() + 4);
    qToLittleEndian<quint16>(quint16(height), out.data() + 6);
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            // The weights add up to 32, so white stays 255. Pure red gives 11 * 255 / 32 = 87 and
            // counts as dark.
            const int grey = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            // A bit is set for a dark pixel that is at least half opaque, so transparent areas
            // stay clear. The leftmost pixel is the lowest bit: x = 10 is bit 2 of the row's
            // second byte.
            if (qAlpha(p) >= 128 && grey < 128)
                out[8 + y * stride + x / 8] = char(uchar(out[8 + y * stride + x / 8]) | (1u << (x % 8)));
        }
    }
    return out;
}

namespace {

// What the WAV chunks say: the format chunk's fields and the data chunk's bytes.
struct WavSound
{
    int format = 0;
    int channels = 0;
    int block = 0;
    int bits = 0;
    quint32 rate = 0;
    QByteArray data;
    // Not filled by readWavChunks: the converter sets it after the format check, before frameValue
    // reads it.
    bool floating = false;
};

// Reads the chunks after the RIFF header; false (with the error) when one runs past the end.
bool readWavChunks(const QByteArray &bytes, WavSound &wav, QString *error)
{
    // Skips "RIFF", the size and "WAVE"; the caller has checked that these 12 bytes are there.
    qsizetype at = 12;
    const auto u16 = [&](qsizetype o) { return qFromLittleEndian<quint16>(bytes.constData() + o); };
    const auto u32 = [&](qsizetype o) { return qFromLittleEndian<quint32>(bytes.constData() + o); };
    // Fewer than 8 bytes can't hold a chunk's name and size, so such a rest is ignored.
    while (bytes.size() - at >= 8) {
        const QByteArray name = bytes.mid(at, 4);
        const quint32 size = u32(at + 4);
        // Compared as 64-bit numbers, so a size near 4 GiB can't wrap round and pass.
        if (quint64(size) > quint64(bytes.size() - at - 8)) {
            setError(error, Localization::tr("Повреждён WAV-файл."));
            return false;
        }
        const qsizetype body = at + 8;
        // A shorter format chunk is passed over. If no other follows, the fields stay zero and
        // supportedWav refuses the sound.
        if (name == "fmt " && size >= 16) {
            wav.format = u16(body);
            wav.channels = u16(body + 2);
            wav.rate = u32(body + 4);
            wav.block = u16(body + 12);
            wav.bits = u16(body + 14);
        } else if (name == "data") {
            // With several data chunks the last one is used.
            wav.data = bytes.mid(body, size);
        }
        // Chunks start at even offsets: one of 5 bytes at 12 is followed by the next at 12 + 8 + 5
        // + 1 = 26. A missing pad byte at the end puts this one past the data, where the signed
        // difference in the loop's condition ends it.
        at = body + qsizetype(size) + (size % 2);
    }
    return true;
}

// PCM of 8 to 32 bits or 32-bit float, 1 to 8 channels, with whole frames of data.
bool supportedWav(const WavSound &wav)
{
    const bool pcm = wav.format == 1 && (wav.bits == 8 || wav.bits == 16 || wav.bits == 24 || wav.bits == 32);
    const bool flt = wav.format == 3 && wav.bits == 32;
    // The block size must match the sample layout, such as 4 bytes for 16-bit stereo. Together
    // with the test for non-empty, whole frames this gives the converter at least one frame and no
    // division by zero.
    return !((!pcm && !flt) || wav.channels < 1 || wav.channels > 8 || wav.rate < 1000 || wav.rate > 384000
             || wav.block != wav.bits / 8 * wav.channels || wav.data.isEmpty() || wav.data.size() % wav.block != 0);
}

// One frame's channels mixed to a value in [-1, 1].
double frameValue(const WavSound &wav, qint64 frame)
{
    // The frame must be within the data, as nothing is checked here; the converter caps its
    // indexes at the last frame.
    const int bytesPer = wav.bits / 8;
    double sum = 0;
    for (int c = 0; c < wav.channels; ++c) {
        const char *s = wav.data.constData() + frame * wav.block + c * bytesPer;
        double v = 0;
        if (wav.floating) {
            float f;
            // Copied because the sample may not be aligned for a float.
            std::memcpy(&f, s, 4);
            f = qFromLittleEndian(f);
            // NaN and infinity become silence. Finite values beyond 1 pass through, and the
            // converter limits them when it makes the byte.
            v = std::isfinite(f) ? f : 0;
        } else if (wav.bits == 8) {
            // 8-bit samples are unsigned with silence at 128, while the wider ones are signed.
            v = (double(uchar(*s)) - 128.0) / 128.0;
        } else if (wav.bits == 16) {
            v = qFromLittleEndian<qint16>(s) / 32768.0;
        } else if (wav.bits == 24) {
            // Only the top byte is taken as signed, and it carries the sign: FF FF FF gives 255 +
            // 65280 - 65536 = -1.
            qint32 x = qint32(uchar(s[0])) | (qint32(uchar(s[1])) << 8) | (qint32(qint8(s[2])) << 16);
            v = x / 8388608.0;
        } else {
            v = qFromLittleEndian<qint32>(s) / 2147483648.0;
        }
        sum += v;
    }
    // The average, not the sum, keeps several loud channels from exceeding the range.
    return sum / wav.channels;
}

// The 44-byte header of an 8 kHz mono 8-bit WAV of n samples.
void writeEv3WavHeader(char *h, qint64 n)
{
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 + n - 8 = n + 36.
    qToLittleEndian<quint32>(quint32(n + 36), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(8000, h + 24);
    qToLittleEndian<quint32>(8000, h + 28);
    qToLittleEndian<quint16>(1, h + 32);
    qToLittleEndian<quint16>(8, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(n), h + 40);
}

} // namespace

// Turns a sound into an 8 kHz mono 8-bit WAV. Input that starts with "RIFF" is parsed directly;
// anything else needs the decoder, whose output must be a WAV and passes the same checks. Empty
// bytes mean failure, since a success has at least the header and one sample.
QByteArray convertSoundToEv3Wav(const QByteArray &input, QString *error, const SoundDecoder &decoder)
{
    QByteArray bytes = input;
    if (!bytes.startsWith("RIFF")) {
        if (!decoder) {
            setError(error, Localization::tr("Неизвестный формат звука."));
            return {};
        }
        bytes = decoder(input, error);
        if (bytes.isEmpty())
            return {};
    }
    if (bytes.size() < 12 || bytes.mid(8, 4) != "WAVE") {
        setError(error, Localization::tr("Неизвестный формат звука."));
        return {};
    }
    WavSound wav;
    if (!readWavChunks(bytes, wav, error))
        return {};
    if (!supportedWav(wav)) {
        setError(error, Localization::tr("Нужен WAV PCM 8/16/24/32-bit или float32."));
        return {};
    }
    wav.floating = wav.format == 3 && wav.bits == 32;
    const quint32 rate = wav.rate;
    const qint64 frames = wav.data.size() / wav.block;
    // The length is kept: 44100 frames at 44100 Hz become 8000 samples. A very short sound could
    // round to none, hence the minimum of one.
    const qint64 n = std::max<qint64>(1, std::llround(8000.0 * double(frames) / double(rate)));
    // Checked before the output is allocated.
    if (n > kMaxSoundSamples) {
        setError(error, Localization::tr("Звук после преобразования больше 32 МБ."));
        return {};
    }
    QByteArray out(44 + n, '\0');
    writeEv3WavHeader(out.data(), n);
    // Linear interpolation down (or up) to 8 kHz.
    for (qint64 i = 0; i < n; ++i) {
        // The sample's place in the source, counted in frames. At 44100 Hz sample 3 falls at
        // 16.5375, so it takes frame 16 plus 0.5375 of the step to frame 17.
        const double p = double(rate) * double(i) / 8000.0;
        // Both indexes stop at the last frame. Past it they are equal, the difference is zero and
        // the last value is held.
        const qint64 k0 = std::min<qint64>(frames - 1, qint64(p));
        const qint64 k1 = std::min<qint64>(frames - 1, k0 + 1);
        const double v0 = frameValue(wav, k0);
        const double v = v0 + (p - double(k0)) * (frameValue(wav, k1) - v0);
        // Maps -1, 0 and 1 to 1, 128 and 255. The clamp catches float sounds that go beyond the
        // range: 1.5 would give 319 and becomes 255.
        out[44 + i] = char(std::clamp<long long>(std::llround(v * 127.0 + 128.0), 0, 255));
    }
    return out;
}

namespace {

// No asset has an unsafe path, the name of a converted file beside it, or a
// name the build itself writes into its root.
bool checkAssetNames(const QStringList &assets, QString *error)
{
    static const QStringList reserved = {
        "studio-config.txt", "studio-assets.json", "studio_ports.h", "student_wrapper.cpp",
        "program",           "program.elf",        "program.exe"};
    for (const QString &asset : assets) {
        if (!isSafeRelativePath(asset)) {
            setError(error, Localization::tr("Недопустимый путь ресурса: ") + asset);
            return false;
        }
        // Refuses, for example, "a.png" together with "a.png.ev3img", since converting the first
        // would overwrite the second. The test looks at names only, whether or not the asset would
        // be converted.
        if (assets.contains(asset + QStringLiteral(".ev3img")) || assets.contains(asset + QStringLiteral(".ev3.wav"))) {
            setError(error, Localization::tr("Ресурс совпадает с именем преобразованного файла: ") + asset);
            return false;
        }
        // These names clash only in the build's root; "data/program" is allowed.
        if (!asset.contains(QLatin1Char('/')) && reserved.contains(asset)) {
            setError(error, Localization::tr("Это служебное имя файла: ") + asset);
            return false;
        }
    }
    return true;
}

// The asset's bytes, from a file that really lies inside the project and
// is at most 32 MiB.
bool readProjectAsset(const QString &projectFolder, const QString &asset, const QString &source, QByteArray *bytes,
                      QString *error)
{
    // Canonical paths resolve links, so a link in the project that points outside it is refused. A
    // file that doesn't exist has an empty canonical path and gets the same error.
    const QString canonicalSource = QDir::fromNativeSeparators(QFileInfo(source).canonicalFilePath());
    const QString canonicalProject = QDir::fromNativeSeparators(QFileInfo(projectFolder).canonicalFilePath());
    if (canonicalSource.isEmpty() || canonicalProject.isEmpty()
        || !canonicalSource.startsWith(canonicalProject + QLatin1Char('/'))) {
        setError(error, Localization::tr("Ресурс должен находиться внутри проекта: ") + asset);
        return false;
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // Tested before the read, so an oversized file is not loaded into memory.
    if (file.size() > kMaxAssetBytes) {
        setError(error, Localization::tr("Ресурс больше 32 МБ: ") + asset);
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// An image asset also goes into the build as the brick's ".ev3img".
bool addEv3Image(const QString &source, const QString &asset, const QString &buildFolder, QStringList &listed,
                 QString *error)
{
    QImageReader reader(source);
    // Turns the picture as its stored orientation says, so the brick shows it upright.
    reader.setAutoTransform(true);
    // An asset that is no readable picture is not an error: it has been copied already and gets no
    // second form.
    if (!reader.canRead())
        return true;
    // The size is asked before decoding, so a huge picture is refused without being unpacked. A
    // format that can't tell its size gives -1 and is refused too.
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1 || size.width() > 4096 || size.height() > 4096) {
        setError(error, Localization::tr("Размер изображения должен быть от 1 до 4096 пикселей: ") + asset);
        return false;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        setError(error, reader.errorString());
        return false;
    }
    const QString name = asset + QStringLiteral(".ev3img");
    // The folder check is repeated for the new name, because that file could itself be a link.
    if (!ensureAssetFolder(buildFolder, name, error)
        || !writeFileIfChanged(QDir(buildFolder).absoluteFilePath(name), ev3ImageFromImage(image), error))
        return false;
    listed << name;
    return true;
}

// A sound asset also goes into the build as the brick's 8 kHz ".ev3.wav".
bool addEv3Sound(const QString &asset, const QByteArray &bytes, const QString &buildFolder, const SoundDecoder &decoder,
                 QStringList &listed, QString *error)
{
    const QString suffix = QFileInfo(asset).suffix().toLower();
    // Other sound types are only copied. For these three a failed conversion fails the build, as
    // happens to a file that doesn't start with "RIFF" when no decoder is given.
    if (suffix != QLatin1String("wav") && suffix != QLatin1String("rsf") && suffix != QLatin1String("rso"))
        return true;
    const QByteArray sound = convertSoundToEv3Wav(bytes, error, decoder);
    if (sound.isEmpty())
        return false;
    const QString name = asset + QStringLiteral(".ev3.wav");
    if (!ensureAssetFolder(buildFolder, name, error)
        || !writeFileIfChanged(QDir(buildFolder).absoluteFilePath(name), sound, error))
        return false;
    listed << name;
    return true;
}

} // namespace

// Stops at the first failure. Assets done by then remain in the build folder, but the list is not
// rewritten and still describes the last complete run.
bool prepareBuildAssets(const QString &projectFolder, const QStringList &assets, const QString &buildFolder,
                        QString *error, const SoundDecoder &decoder)
{
    // The whole list is checked before the first write, so a bad name leaves the build folder
    // untouched.
    if (!checkAssetNames(assets, error))
        return false;
    QStringList listed;
    for (const QString &asset : assets) {
        if (!isSafeRelativePath(asset)) {
            setError(error, Localization::tr("Недопустимый путь ресурса: ") + asset);
            return false;
        }
        const QString source = QDir(projectFolder).absoluteFilePath(asset);
        const QString target = QDir(buildFolder).absoluteFilePath(asset);
        QByteArray bytes;
        if (!readProjectAsset(projectFolder, asset, source, &bytes, error))
            return false;
        if (!ensureAssetFolder(buildFolder, asset, error) || !writeFileIfChanged(target, bytes, error))
            return false;
        // The copy is listed first, then any converted form beneath its own name.
        listed << asset;
        if (!addEv3Image(source, asset, buildFolder, listed, error)
            || !addEv3Sound(asset, bytes, buildFolder, decoder, listed, error))
            return false;
    }
    // Written last, so it names only files that are in place. No assets give an empty array, not a
    // missing file.
    return writeFileIfChanged(QDir(buildFolder).filePath(QStringLiteral("studio-assets.json")),
                              QJsonDocument(QJsonArray::fromStringList(listed)).toJson(QJsonDocument::Indented), error);
}

// Maps each listed name to its absolute path in the build folder. A missing, oversized or broken
// list is no error and adds no entries.
QMap<QString, QString> readBuildAssetList(const QString &buildFolder)
{
    QMap<QString, QString> map;
    QFile file(QDir(buildFolder).filePath(QStringLiteral("studio-assets.json")));
    if (file.open(QIODevice::ReadOnly) && file.size() <= 64LL * 1024 * 1024) {
        const QString root = QFileInfo(buildFolder).canonicalFilePath();
        for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
            // An entry that isn't a string becomes an empty name; that would resolve to the folder
            // itself, which is not a file, so it never enters the map.
            const QString name = value.isString() ? value.toString() : QString();
            if (!isSafeRelativePath(name))
                continue;
            const QString path = QDir(buildFolder).absoluteFilePath(name);
            const QString canonical = QFileInfo(path).canonicalFilePath();
            // Files that have gone since the list was written, or that now lead outside the build,
            // are left out.
            if (QFileInfo(path).isFile() && !canonical.isEmpty() && canonical.startsWith(root + QLatin1Char('/')))
                map.insert(name, path);
        }
    }
    // The settings file is never in the list, since checkAssetNames reserves its name, so it is
    // added by hand when it exists.
    const QString config = QDir(buildFolder).filePath(QStringLiteral("studio-config.txt"));
    if (QFileInfo(config).isFile())
        map.insert(QStringLiteral("studio-config.txt"), QFileInfo(config).absoluteFilePath());
    return map;
}

} // namespace studio
