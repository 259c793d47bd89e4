// Brick screen, buttons, battery, power-off timer, status light and the NXT
// power switch.

#include "simulation/RobotCommands.h"
#include "simulation/WorldAccess.h"

#include "core/Localization.h"
#include "core/RobotKinds.h"
#include "world/World.h"

#include <QJsonObject>

#include <cmath>

namespace studio {

using Localization::tr;

namespace {

// An optional without a value compares unequal to any Controller, so a robot with no known
// controller is refused screen_frame, nxt_screen_frame and nxt_power, and screen_text treats it as
// not an NXT.
std::optional<Controller> controllerOf(const CommandCall &c)
{
    return robotController(c.runtime.robot);
}

bool isHexDigit(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

QVariant screenClear(CommandCall &c)
{
    c.runtime.screen = QJsonArray();
    c.runtime.screenFrame.clear();
    return true;
}

// Adds one text item to the list BrickWidget draws when there is no decodable frame. Except on the
// NXT, the raw frame is dropped first, because a frame that decodes would hide the text.
QVariant screenText(CommandCall &c)
{
    if (controllerOf(c) != Controller::Nxt)
        c.runtime.screenFrame.clear();
    // Trimming before the append bounds the list at 65 items: at 65 the oldest goes, leaving 64,
    // and the new one makes 65 again.
    if (c.runtime.screen.size() > 64)
        c.runtime.screen.removeFirst();
    const double x = c.number(0, 0);
    const double y = c.number(1, 0);
    c.runtime.screen.append(QJsonObject{
        {QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("text"), c.text(2).left(1024)}});
    return true;
}

// Serves both frame commands and tells them apart by c.name. The checks run from controller to
// length to digits, and the stored screen changes after all of them pass, so a refused frame
// leaves the old picture in place.
QVariant screenFrame(CommandCall &c)
{
    const bool nxt = c.name == QLatin1String("nxt_screen_frame");
    if (controllerOf(c) != (nxt ? Controller::Nxt : Controller::Ev3))
        return c.fail(nxt ? tr("Буфер NXT требует контроллер NXT.") : tr("Буфер EV3 требует контроллер EV3."));
    const QByteArray bytes = c.text(0).toLatin1();
    // Two hex digits per byte, eight pixels per byte, rows padded to whole bytes. NXT: 100 × 64 /
    // 8 = 800 bytes, 1600 digits. EV3: 178 pixels need 23 bytes, 23 × 128 = 2944 bytes, 5888
    // digits.
    const int length = nxt ? 1600 : 5888;
    int digits = 0;
    for (char ch : bytes)
        digits += isHexDigit(ch);
    // Rounding up lets exactly one bad character through to the HEX message below: 1599 digits
    // give 800 and pass, 1598 give 799 and fail here.
    if (bytes.size() != length || (digits + 1) / 2 != length / 2)
        return c.fail(nxt ? tr("Некорректный буфер экрана NXT 100×64.") : tr("Некорректный буфер экрана 178×128."));
    if (digits != length)
        return c.fail(nxt ? tr("Буфер NXT должен быть HEX.") : tr("Буфер экрана должен быть HEX."));
    // A frame replaces the text items, so items added later start from an empty list.
    c.runtime.screenFrame = c.text(0);
    c.runtime.screen = QJsonArray();
    return true;
}

// Turns a mask with exactly one of the six button bits into its index, after dropping the
// fraction: 4 gives 2, while 0, 3 and 64 give -1. The index is used directly in the counter
// arrays, so callers must reject -1 first.
int singleButtonBit(double value)
{
    const long long mask = static_cast<long long>(std::trunc(value));
    for (int n = 0; n < 6; ++n)
        if (mask == (1LL << n))
            return n;
    return -1;
}

QVariant buttons(CommandCall &c)
{
    return c.runtime.buttons;
}

QVariant buttonCount(CommandCall &c)
{
    const int n = singleButtonBit(c.number(0, 0));
    if (n < 0)
        return c.fail(tr("Нужна одна кнопка кирпича."));
    int &counter = c.name == QLatin1String("button_press_count") ? c.runtime.buttonPressCounts[n]
                                                                 : c.runtime.buttonReleaseCounts[n];
    // counter is a reference into the runtime, so the value is copied before the optional reset.
    const int value = counter;
    if (c.text(1) == QLatin1String("1"))
        counter = 0;
    return value;
}

QVariant buttonClear(CommandCall &c)
{
    c.runtime.buttonPressCounts.fill(0);
    c.runtime.buttonReleaseCounts.fill(0);
    return true;
}

// Any second argument other than "0" counts as a press.
QVariant buttonGenerate(CommandCall &c)
{
    const int n = singleButtonBit(c.number(0, 0));
    if (n < 0)
        return c.fail(tr("Нужна одна кнопка кирпича."));
    // setButtonState signals advanced(); the record is not touched after it.
    worldaccess::setButtonState(c.world, c.robotId, 1 << n, c.text(1) != QLatin1String("0"));
    return true;
}

// A key that is missing or holds something other than a number, such as the string "7.2", gives
// the fallback.
double sceneNumber(const World &world, const char *key, double fallback)
{
    const QJsonValue v = world.scene().value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

QVariant batteryVoltage(CommandCall &c)
{
    return sceneNumber(c.world, "batteryVoltage", 7.5);
}
QVariant batteryCurrent(CommandCall &c)
{
    return sceneNumber(c.world, "batteryCurrent", 0.3);
}
QVariant powerTimer(CommandCall &c)
{
    return c.runtime.powerDownTimer;
}

QVariant powerTimerSet(CommandCall &c)
{
    // The fraction goes before the range check, so 120.9 is accepted as 120 and -0.5 as 0.
    const double minutes = std::trunc(c.number(0, 0));
    if (minutes < 0 || minutes > 120) {
        c.error = tr("Таймер отключения: 0–120 минут.");
        return {};
    }
    c.runtime.powerDownTimer = int(minutes);
    return true;
}

// BrickWidget shows 0 as off, 1–3 as steady, 4–6 as blinking and 7–9 as pulsing.
QVariant led(CommandCall &c)
{
    const double v = std::trunc(c.number(0, 0));
    if (v < 0 || v > 9) {
        c.error = tr("Режим LED: 0–9.");
        return {};
    }
    c.runtime.led = int(v);
    return true;
}

QVariant nxtPower(CommandCall &c)
{
    if (controllerOf(c) != Controller::Nxt)
        return c.fail(tr("Питание NXT неприменимо к этому контроллеру."));
    c.runtime.powerOn = c.text(0) == QLatin1String("on");
    return true;
}

} // namespace

// Handlers registered under two names compare c.name with the literal, so a name changed here must
// change there too; otherwise button_press_count would read the release counters.
void addBrickCommands(CommandTable &t)
{
    t.insert(QStringLiteral("screen_clear"), screenClear);
    t.insert(QStringLiteral("screen_text"), screenText);
    t.insert(QStringLiteral("screen_frame"), screenFrame);
    t.insert(QStringLiteral("nxt_screen_frame"), screenFrame);
    t.insert(QStringLiteral("buttons"), buttons);
    t.insert(QStringLiteral("button_press_count"), buttonCount);
    t.insert(QStringLiteral("button_release_count"), buttonCount);
    t.insert(QStringLiteral("button_clear"), buttonClear);
    t.insert(QStringLiteral("button_generate"), buttonGenerate);
    t.insert(QStringLiteral("battery_voltage"), batteryVoltage);
    t.insert(QStringLiteral("battery_current"), batteryCurrent);
    t.insert(QStringLiteral("power_timer"), powerTimer);
    t.insert(QStringLiteral("power_timer_set"), powerTimerSet);
    t.insert(QStringLiteral("led"), led);
    t.insert(QStringLiteral("nxt_power"), nxtPower);
}

} // namespace studio
