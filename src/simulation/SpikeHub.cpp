/*
 * Carries out the hub commands of a SPIKE robot by reading and writing its RobotRuntime; the sound
 * commands also emit signals of the World. Motion, display and sound take a subcommand word as
 * argument 0 and branch on it, while light and button go straight to their numbers. A reader that
 * fails leaves its message in a.error and still returns a value, so that error has to be checked
 * after the reads and before a setting is stored. An unknown subcommand sets a.error here and
 * answers null.
 */
#include "simulation/SpikeHub.h"

#include "core/Localization.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include <QHash>
#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

// Indexed by colour number plus one, because the numbers run from -1 to 10. Both -1 and 0
// therefore give black, and 9 picks entry 10, 0xFF0000.
constexpr int kColours[12] = {0x000000, 0x000000, 0xFF00FF, 0x8000FF, 0x0000FF, 0x0080FF,
                              0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF8000, 0xFF0000, 0xFFFFFF};

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
double nearest(double v)
{
    return std::round(v);
}

// Each pattern is five rows of five digits with one space between rows, so the cell at row k,
// column l is character k * 6 + l. A new entry must keep this 29-character shape, since the text
// command indexes it without checking the length.
const QHash<QChar, QString> &font()
{
    // The lambda runs once, on the first call; later calls share the same table, which lives until
    // the program ends.
    static const QHash<QChar, QString> glyphs = [] {
        const char *table[][2] = {{"A", "01110 10001 11111 10001 10001"}, {"B", "11110 10001 11110 10001 11110"},
                                  {"C", "01111 10000 10000 10000 01111"}, {"D", "11110 10001 10001 10001 11110"},
                                  {"E", "11111 10000 11110 10000 11111"}, {"F", "11111 10000 11110 10000 10000"},
                                  {"G", "01111 10000 10111 10001 01111"}, {"H", "10001 10001 11111 10001 10001"},
                                  {"I", "11111 00100 00100 00100 11111"}, {"J", "00111 00010 00010 10010 01100"},
                                  {"K", "10001 10010 11100 10010 10001"}, {"L", "10000 10000 10000 10000 11111"},
                                  {"M", "10001 11011 10101 10001 10001"}, {"N", "10001 11001 10101 10011 10001"},
                                  {"O", "01110 10001 10001 10001 01110"}, {"P", "11110 10001 11110 10000 10000"},
                                  {"Q", "01110 10001 10101 10010 01101"}, {"R", "11110 10001 11110 10010 10001"},
                                  {"S", "01111 10000 01110 00001 11110"}, {"T", "11111 00100 00100 00100 00100"},
                                  {"U", "10001 10001 10001 10001 01110"}, {"V", "10001 10001 10001 01010 00100"},
                                  {"W", "10001 10001 10101 11011 10001"}, {"X", "10001 01010 00100 01010 10001"},
                                  {"Y", "10001 01010 00100 00100 00100"}, {"Z", "11111 00010 00100 01000 11111"},
                                  {"0", "01110 10011 10101 11001 01110"}, {"1", "00100 01100 00100 00100 01110"},
                                  {"2", "01110 10001 00010 00100 11111"}, {"3", "11110 00001 01110 00001 11110"},
                                  {"4", "10010 10010 11111 00010 00010"}, {"5", "11111 10000 11110 00001 11110"},
                                  {"6", "01110 10000 11110 10001 01110"}, {"7", "11111 00001 00010 00100 00100"},
                                  {"8", "01110 10001 01110 10001 01110"}, {"9", "01110 10001 01111 00001 01110"},
                                  {" ", "00000 00000 00000 00000 00000"}, {"-", "00000 00000 11111 00000 00000"},
                                  {"!", "00100 00100 00100 00000 00100"}, {"?", "01110 10001 00010 00000 00010"}};
        QHash<QChar, QString> h;
        for (const auto &row : table)
            h.insert(QChar::fromLatin1(row[0][0]), QString::fromLatin1(row[1]));
        return h;
    }();
    return glyphs;
}

// The matrix is one flat array of 25 cells, row after row, and 0 is a dark cell.
QJsonArray zeros()
{
    QJsonArray a;
    for (int i = 0; i < 25; ++i)
        a.append(0);
    return a;
}

} // namespace

QString spikeGlyph(QChar character)
{
    // The table holds capitals only, so the character is raised first and 'a' finds the glyph of
    // 'A'.
    return font().value(character.toUpper(), font().value(QLatin1Char('?')));
}

QJsonValue spikeHubLight(RobotRuntime &r, SpikeArguments &a)
{
    // The value is not used; the call is there for its range check, which puts a wrong first
    // argument into a.error.
    a.integer(0, 0, 1);
    const int colour = a.integer(1, -1, 10);
    const int brightness = a.integer(2, 0, 100, 100);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    r.statusLightColor = kColours[colour + 1];
    r.statusLightBrightness = brightness;
    return QJsonValue::Null;
}

QJsonValue spikeHubButton(const World &world, const RobotRuntime &r, const QString &name, SpikeArguments &a)
{
    // Button 0 is the left one and 1 the right one, as the two start times below show.
    const int button = a.integer(0, 0, 1);
    if (!a.error.isEmpty())
        return QJsonValue::Null;
    const bool down = (r.buttons & (button == 0 ? 16 : 8)) != 0;
    if (name == QLatin1String("hub.button"))
        return down;
    // From here on the answer is how long the button has been held, in milliseconds; a released
    // button has 0.
    if (!down)
        return 0;
    const double since = button == 0 ? r.leftButtonSince : r.rightButtonSince;
    // The lower bound of 1 keeps a press that began at this very moment apart from a released
    // button. Held since 2.0 s, a button reads 350 at 2.35 s and 1 at 2.0 s. A negative start time
    // counts as 0.
    return std::max(1.0, nearest((world.simulationTime - std::max(0.0, since)) * 1000));
}

QJsonValue spikeHubMotion(RobotRuntime &r, SpikeArguments &a)
{
    const QString sub = a.text(0);
    // Degrees since the last reset, not wrapped: two full turns read as 720.
    const double yaw = r.angle - r.yawZero;
    if (sub == QLatin1String("reset_yaw")) {
        const double value = a.number(1, -3600000, 3600000, 0);
        // The value is in tenths of a degree and becomes the new yaw. With r.angle 90 and value
        // 300 the zero moves to 60, so the yaw reads 30.
        if (a.error.isEmpty())
            r.yawZero = r.angle - value / 10;
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("yaw_face") || sub == QLatin1String("set_yaw_face")) {
        // The word alone asks for the face; with a further argument the same command sets it.
        if (a.args.size() == 1)
            return r.yawFace;
        const int face = a.integer(1, 0, 5);
        if (a.error.isEmpty())
            r.yawFace = face;
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("heading"))
        return yaw;
    if (sub == QLatin1String("tilt_angles")) {
        // Wraps the yaw into -1800 to 1799 tenths. A yaw of 190 gives 3700, 100 after the modulo,
        // and -1700 as the result.
        double m = std::fmod(yaw * 10 + 1800, 3600.0);
        // fmod keeps the sign of its first operand, so yaws below -180 need this shift.
        if (m < 0)
            m += 3600;
        double tenths = nearest(m - 1800);
        // Rounding can lift 1799.6 to 1800, which is the same direction as -1800 and is reported
        // as that.
        if (tenths >= 1800)
            tenths -= 3600;
        return QJsonArray{tenths, 0, 0};
    }
    if (sub == QLatin1String("angular_velocity"))
        return QJsonArray{0, 0, nearest(r.angularRate * 10)};
    // Thousandths of standard gravity: 9.81 gives 1000. The third axis is a constant 1000, as for
    // a hub lying flat.
    if (sub == QLatin1String("acceleration"))
        return QJsonArray{nearest(r.hubAcceleration.x() / 9.81 * 1000), nearest(r.hubAcceleration.y() / 9.81 * 1000),
                          1000};
    if (sub == QLatin1String("stable"))
        return pointLength(r.velocity) < 0.1 && std::abs(r.angularRate) < 0.1;
    if (sub == QLatin1String("up_face") || sub == QLatin1String("gesture"))
        return 0;
    a.error = Localization::tr("Неизвестная команда гироскопа SPIKE.");
    return QJsonValue::Null;
}

QJsonValue spikeHubDisplay(RobotRuntime &r, SpikeArguments &a)
{
    // Runs before the subcommand is known, so that the pixel and text branches can index cells 0
    // to 24 without a check of their own.
    if (r.display.size() != 25)
        r.display = zeros();
    const QString sub = a.text(0);
    if (sub == QLatin1String("clear")) {
        r.display = zeros();
        r.displayText.clear();
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("matrix")) {
        const QJsonArray pixels = a.at(1).toArray();
        if (pixels.size() != 25) {
            a.error = Localization::tr("Матрица SPIKE должна содержать 25 яркостей.");
            return QJsonValue::Null;
        }
        // All 25 values are checked before the matrix is replaced, so one bad value leaves the old
        // picture in place.
        for (const QJsonValue &v : pixels) {
            const double d = v.toDouble(-1);
            // Fractions such as 50.5 fail the floor test, and strings or nulls fail isDouble.
            if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d) || d < 0 || d > 100) {
                a.error = Localization::tr("Яркость пикселя SPIKE: целое число 0–100.");
                return QJsonValue::Null;
            }
        }
        r.display = pixels;
        r.displayText.clear();
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("pixel") || sub == QLatin1String("get_pixel")) {
        const int x = a.integer(1, 0, 4);
        const int y = a.integer(2, 0, 4);
        // Cells are addressed by row first: x 3, y 2 is cell 13.
        if (sub == QLatin1String("get_pixel"))
            return a.error.isEmpty() ? r.display.at(y * 5 + x) : QJsonValue(QJsonValue::Null);
        const int brightness = a.integer(3, 0, 100);
        if (a.error.isEmpty()) {
            r.display[y * 5 + x] = brightness;
            // A changed pixel means that the cells no longer show the stored text, so the text is
            // dropped, as the matrix command does.
            r.displayText.clear();
        }
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("orientation")) {
        const int turns = a.integer(1, 0, 3);
        // Only the number of turns is stored; the cells stay in their unrotated order.
        if (a.error.isEmpty())
            r.displayOrientation = turns;
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("status")) {
        // Takes a full RGB number up to 0xFFFFFF, unlike spikeHubLight, which takes a colour
        // number and looks it up.
        const int colour = a.integer(1, 0, 16777215);
        const int brightness = a.integer(2, 0, 100, 100);
        if (a.error.isEmpty()) {
            r.statusLightColor = colour;
            r.statusLightBrightness = brightness;
        }
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("text")) {
        const QString text = a.text(1).left(128);
        const int brightness = a.integer(2, 0, 100, 100);
        if (!a.error.isEmpty())
            return QJsonValue::Null;
        r.displayText = text;
        // The whole text, cut to 128 characters, stays in displayText, but the cells get its first
        // character only. An empty text is drawn as a space and darkens the matrix.
        const QString glyph = spikeGlyph(text.isEmpty() ? QLatin1Char(' ') : text.at(0));
        // The glyph has a space after each row and the matrix has none, hence the factors 6 and 5:
        // row 2, column 3 reads character 15 and writes cell 13.
        for (int k = 0; k < 5; ++k)
            for (int l = 0; l < 5; ++l)
                r.display[k * 5 + l] = glyph.at(k * 6 + l) == QLatin1Char('1') ? brightness : 0;
        return QJsonValue::Null;
    }
    a.error = Localization::tr("Неизвестная команда матрицы SPIKE.");
    return QJsonValue::Null;
}

QJsonValue spikeHubSound(World &world, int robotId, RobotRuntime &r, SpikeArguments &a)
{
    const QString sub = a.text(0);
    if (sub == QLatin1String("volume")) {
        const int volume = a.integer(1, 0, 100);
        if (a.error.isEmpty())
            r.soundVolume = volume;
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("stop")) {
        r.toneUntil = 0;
        emit world.soundStopped(robotId);
        return QJsonValue::Null;
    }
    if (sub == QLatin1String("beep")) {
        const int frequency = a.integer(1, 0, 12000);
        const int duration = a.integer(2, 0, 2147483647);
        // A beep without a volume uses the one set by the volume command; a volume given here is
        // not kept as the new setting.
        const int volume = a.integer(3, 0, 100, r.soundVolume);
        if (!a.error.isEmpty())
            return QJsonValue::Null;
        r.toneFrequency = frequency;
        r.toneVolume = volume;
        // The duration is in milliseconds and simulationTime in seconds: 500 at time 4 ends at
        // 4.5.
        r.toneUntil = world.simulationTime + duration / 1000.0;
        r.soundPath.clear();
        // Counts every accepted beep, the silent ones included.
        ++r.soundSerial;
        // A frequency or duration of zero asks for silence, so it is announced as a stop instead
        // of a sound.
        if (frequency != 0 && duration != 0)
            emit world.soundRequested(robotId, QString(), frequency, duration, volume);
        else
            emit world.soundStopped(robotId);
        return QJsonValue::Null;
    }
    a.error = Localization::tr("Неизвестная команда звука SPIKE.");
    return QJsonValue::Null;
}

} // namespace studio
