// Library call dispatch and the calls compiled directly: timers, battery,
// status light, buttons, screen, sound, conversions and maths.

#include "ev3vm/EV3VmCompilerInternal.h"

#include <QSet>
#include <cmath>

namespace EV3VmCompiler {

namespace {

// Turns a named library call into EV3 byte code. compileCall rejects names hidden by variables or
// constants, compiles the arguments, then tries user functions, BASIC calls, motor calls, the
// direct calls compiled here and finally sensor calls. The direct helpers share one protocol:
// std::nullopt means the name belongs to another group, an empty Operand means the call was
// handled but has no value, and any other Operand holds the result. Everything is appended to the
// one Compiler passed through, so the order of emit calls is the order in which the brick runs
// them.
constexpr float degreesPerRadian = 57.29578f;
constexpr float radiansPerDegree = 0.017453292f;

// Names that compileCall hands to compileMotorCall before it tries the direct calls. A motor call
// absent from this set is never routed there and falls through to the later groups.
const QSet<QString> &motorCallNames()
{
    static const QSet<QString> names = {
        "SetMotorPower",     "SetMotorSpeed", "SetMotorDegrees",   "SetMotorTime", "Motor",
        "MotorSpeed",        "MotorDegrees",  "MotorTime",         "StopMotor",    "StopAllMotors",
        "ResetMotorEncoder", "ResetEncoder",  "GetMotorEncoder",   "Encoder",      "IsMotorBusy",
        "SetMotorSpeedPair", "MotorBusy",     "WaitUntilMotorStop"};
    return names;
}

// Values are the sub codes passed to mathFloat. These functions have their own table because the
// angle conversion applies to the result, while for sine, cosine and tangent it applies to the
// argument.
const QHash<QString, int> &inverseTrigonometry()
{
    static const QHash<QString, int> table = {{"std::asin", 14}, {"std::acos", 15}, {"std::atan", 16}};
    return table;
}

// Sub codes for mathFloat. std::sin and SinDegrees share code 11, as std::cos and CosDegrees share
// 12; compileAngleCall tells them apart by name and scales only the std:: argument.
const QHash<QString, int> &unaryFunctions()
{
    static const QHash<QString, int> table = {
        {"std::floor", 3}, {"std::ceil", 4},   {"std::round", 5}, {"std::fabs", 6}, {"std::sqrt", 8},
        {"std::log10", 9}, {"std::log", 10},   {"std::exp", 1},   {"std::sin", 11}, {"SinDegrees", 11},
        {"std::cos", 12},  {"CosDegrees", 12}, {"std::tan", 13}};
    return table;
}

// Float constant seconds times 1000, taken from the single-precision value.
Operand milliseconds(Compiler &c, const Operand &seconds)
{
    if (seconds.intConstant || seconds.floatConstant) {
        // Widened to double so that the product with 1000 and the range test below are not rounded
        // to single precision.
        const double v = seconds.intConstant ? double(*seconds.intConstant) : double(*seconds.floatConstant);
        // Written as !(v >= 0) so that NaN is refused together with negative values. The upper
        // limit is the largest Int32, about 2147483 seconds. A constant of 0.25 passes and becomes
        // 250.
        if (!(v >= 0) || v * 1000.0 > 2147483647.0)
            fail(tr("длительность в секундах"));
        return constant(qint32(std::round(v * 1000.0)), Int32);
    }
    // A duration known only at run time needs emitted checks instead. A negative one ends the
    // program with a message on the screen; a rounded result that does not fit Int32 jumps to
    // endLabel. Both must come before the final conversion.
    const Operand x = convert(c, seconds, Float);
    emitBranch(c, 0x43, c.endLabel, {x});
    emitRuntimeError(c, 0x67, {x, floatConstant(0)}, negativeWaitError());
    const Operand ms = mathFloat(c, 5, applyOperator(c, QStringLiteral("*"), x, floatConstant(1000)));
    emitBranch(c, 0x43, c.endLabel, {ms});
    // The limit is 2147483648 because a float cannot hold 2147483647 exactly.
    emitBranch(c, 0x7B, c.endLabel, {ms, floatConstant(2147483648.0f)});
    emitBranch(c, 0x67, c.endLabel, {ms, floatConstant(-2147483648.0f)});
    return convert(c, ms, Int32);
}

// Narrows a number to Int32 with a range check. A Float constant out of range fails the
// compilation, a Float variable out of range ends the program on the brick, and other types go
// straight to convert.
Operand integerValue(Compiler &c, const Operand &x)
{
    // The negated form also refuses NaN, for which both comparisons are false.
    if (x.floatConstant && !(double(*x.floatConstant) > -2147483648.0 && double(*x.floatConstant) <= 2147483647.0))
        fail(tr("число вне диапазона целого EV3"));
    if (x.type == Float && !x.floatConstant) {
        emitBranch(c, 0x43, c.endLabel, {x});
        emitBranch(c, 0x7B, c.endLabel, {x, floatConstant(2147483648.0f)});
        emitBranch(c, 0x67, c.endLabel, {x, floatConstant(-2147483648.0f)});
    }
    return convert(c, x, Int32);
}

// Timers, battery, power-down timer, status light and buttons.
std::optional<Operand> compileBrickCall(Compiler &c, const QString &n, const QList<Operand> &a)
{
    auto count = [&](int least, int most) { checkArgumentCount(n, a, least, most); };
    if (n == QLatin1String("Wait")) {
        count(1, 1);
        compileWait(c, a[0]);
        return Operand();
    }
    if (n == QLatin1String("Time")) {
        count(0, 0);
        const Operand t = allocateVariable(c, Int32);
        emit(c, 0x87, {t});
        return t;
    }
    if (n == QLatin1String("GetBatteryVoltage") || n == QLatin1String("GetBatteryCurrent")) {
        count(0, 0);
        const Operand v = allocateVariable(c, Float);
        emit(c, 0x81, {constant(n == QLatin1String("GetBatteryVoltage") ? 1 : 2), v});
        return v;
    }
    if (n == QLatin1String("GetPowerDownTimer")) {
        count(0, 0);
        const Operand m = allocateVariable(c, Int8);
        emit(c, 0x7C, {constant(6), m});
        // The minutes are read into an Int8 variable and widened, so callers work with an ordinary
        // Int32.
        return convert(c, m, Int32);
    }
    if (n == QLatin1String("SetPowerDownTimer")) {
        count(1, 1);
        // Clamping has to come before the narrowing: 200 becomes 120, whereas 200 itself does not
        // fit a signed byte.
        const Operand minutes = convert(c, clamp(c, a[0], 0, 120), Int8);
        emit(c, 0x7C, {constant(7), minutes});
        return Operand();
    }
    if (n == QLatin1String("SetLED")) {
        count(1, 1);
        if (a[0].type != LEDColor)
            fail(tr("цвет индикатора EV3"));
        emit(c, 0x82, {constant(27), a[0]});
        return Operand();
    }
    if (n == QLatin1String("ButtonPressed")) {
        count(1, 1);
        if (a[0].type != BrickButton)
            fail(tr("кнопка EV3"));
        // The button set is a bit mask of six buttons that must be known while compiling, since it
        // decides which queries are emitted. Zero is refused, so at least one query follows.
        const qint32 set = requireConstant(a[0], n, 1, 63);
        const Operand r = allocateVariable(c, Bool);
        // The result starts as false because each button's state is merged into it below.
        store(c, constant(0, Bool), r);
        for (int j = 0; j < 6; ++j) {
            if (!(set & (1 << j)))
                continue;
            const Operand b = allocateVariable(c, Bool);
            // Bit j stands for button number j + 1. A mask of 5 has bits 0 and 2 set, so buttons 1
            // and 3 are queried.
            emit(c, 0x83, {constant(9), constant(j + 1), b});
            emit(c, 0x20, {r, b, r});
        }
        return r;
    }
    return std::nullopt;
}

// A number as the screen shows it, as the C++ runtime writes it: a whole
// number without a fraction ("70", "0"), any other with six significant digits.
Operand numberText(Compiler &c, const Operand &number)
{
    // Kept in a variable of its own because the value is read by the floor, the comparison and
    // whichever format is chosen.
    const Operand x = allocateVariable(c, Float);
    // Adding 0 turns -0 into 0.
    store(c, applyOperator(c, QStringLiteral("+"), convert(c, number, Float), floatConstant(0)), x);
    // Both branches write to this one buffer, and its size must agree with the 32 given to each
    // formatting command.
    const Operand r = allocateText(c, 32);
    const int whole = newLabel(c);
    const int done = newLabel(c);
    // A number equal to its own floor is whole: 70 takes the branch, 2.5 does not. Whole numbers
    // need their own format because %g would write 1000000 as 1e+06.
    emitBranch(c, 0x6F, whole, {mathFloat(c, 3, x), x});
    emit(c, 0x7D, {constant(11), x, requireBasicText(textConstant(QStringLiteral("%g"))), constant(32), r});
    emitJump(c, done);
    placeLabel(c, whole);
    emit(c, 0x7D, {constant(11), x, requireBasicText(textConstant(QStringLiteral("%.0f"))), constant(32), r});
    placeLabel(c, done);
    return r;
}

std::optional<Operand> compileScreenSoundCall(Compiler &c, const QString &n, const QList<Operand> &a)
{
    auto count = [&](int least, int most) { checkArgumentCount(n, a, least, most); };
    if (n == QLatin1String("ClearScreen")) {
        count(0, 0);
        emit(c, 0x84, {constant(19), constant(0), constant(0), constant(0)});
        emit(c, 0x84, {constant(0)});
        return Operand();
    }
    if (n == QLatin1String("ScreenText")) {
        count(3, 3);
        const Operand x = convert(c, a[0], Int16);
        const Operand y = convert(c, a[1], Int16);
        Operand text;
        // Numbers are formatted on the brick, except those that carry a text constant, which is
        // drawn as it is. Everything else, a Bool included, must have a text constant or
        // screenText fails.
        if (isNumeric(a[2].type) && a[2].type != Bool && !a[2].textConstant) {
            text = numberText(c, a[2]);
        } else {
            text.type = Text;
            text.encoding = screenText(a[2]);
        }
        emit(c, 0x84, {constant(5), constant(1), x, y, text});
        emit(c, 0x84, {constant(0)});
        return Operand();
    }
    if (n == QLatin1String("StopSound") || n == QLatin1String("ClearSounds")) {
        count(0, 0);
        emit(c, 0x94, {constant(0)});
        return Operand();
    }
    if (n == QLatin1String("PlayTone") || n == QLatin1String("PlayImmediateTone")) {
        count(2, 3);
        // Frequency, duration and volume must all be constants, because the choices below are made
        // while compiling.
        const qint32 frequency = requireConstant(convert(c, a[0], Int32), n, 0, 10000);
        const qint32 duration = requireConstant(convert(c, a[1], Int32), n, 0, 60000);
        // -1 stands for an omitted volume and is played as 50; passing -1 explicitly gives the
        // same.
        const qint32 volume = a.size() > 2 ? requireConstant(convert(c, a[2], Int32), n, -1, 100) : -1;
        // Zero is allowed and means no tone, so only 1 to 249 is refused here.
        if (frequency >= 1 && frequency <= 249)
            fail(tr("частота звука EV3"));
        // The same command as StopSound, emitted even when no tone follows. A zero frequency,
        // duration or volume therefore just stops the current sound.
        emit(c, 0x94, {constant(0)});
        if (frequency && duration && volume) {
            Operand d;
            d.type = Int16;
            // The duration is encoded by hand as a marker byte and two bytes, low byte first,
            // since values up to 60000 exceed a signed 16-bit number. 1000 is 0x03E8 and gives 82
            // E8 03; 60000 gives 82 60 EA.
            d.encoding = QByteArray("\x82", 1);
            d.encoding.append(char(duration & 0xFF));
            d.encoding.append(char((duration >> 8) & 0xFF));
            emit(c, 0x94, {constant(1), constant(volume < 0 ? 50 : volume), constant(frequency), d});
        }
        return Operand();
    }
    return std::nullopt;
}

// The studio's own conversions to ports, milliseconds and integers.
std::optional<Operand> compileValueConversion(Compiler &c, const QString &n, const QList<Operand> &a)
{
    auto count = [&](int least, int most) { checkArgumentCount(n, a, least, most); };
    if (n == QLatin1String("Kelvaris::MotorPortValue")) {
        count(1, 1);
        // Motor ports count from 0 to 3 while sensor ports below count from 1 to 4. The result
        // carries the port type, which later type checks such as the sensor dispatch in
        // compileCall rely on.
        return constant(requireConstant(a[0], n, 0, 3), MotorPort);
    }
    if (n == QLatin1String("Kelvaris::SensorPortValue")) {
        count(1, 1);
        return constant(requireConstant(a[0], n, 1, 4), SensorPort);
    }
    if (n == QLatin1String("Kelvaris::Milliseconds")) {
        count(1, 1);
        return milliseconds(c, a[0]);
    }
    if (n == QLatin1String("Kelvaris::Integer")) {
        count(1, 1);
        return integerValue(c, a[0]);
    }
    return std::nullopt;
}

// Minimum, maximum, power, remainders and rounding to nearest.
std::optional<Operand> compileArithmeticCall(Compiler &c, const QString &n, const QList<Operand> &a)
{
    auto count = [&](int least, int most) { checkArgumentCount(n, a, least, most); };
    if (n == QLatin1String("std::min") || n == QLatin1String("std::max")) {
        count(2, 2);
        // Both arguments must already have the same type, as with the std templates; no conversion
        // is made.
        if (a[0].type != a[1].type || !isNumeric(a[0].type))
            fail(tr("тип аргументов %1").arg(n));
        const Operand r = allocateVariable(c, a[0].type);
        // The first argument is the provisional answer and the second replaces it only when
        // strictly better. For std::min(5, 3) the result starts as 5, 3 is less than 5, so 3 is
        // stored. Equal arguments keep the first.
        store(c, a[0], r);
        const Operand cond = compare(c, n == QLatin1String("std::min") ? 0x44 : 0x48, a[1], a[0]);
        const int skip = newLabel(c);
        emitBranch(c, 0x41, skip, {cond});
        store(c, a[1], r);
        placeLabel(c, skip);
        return r;
    }
    if (n == QLatin1String("std::pow") || n == QLatin1String("std::fmod") || n == QLatin1String("Kelvaris::Modulo")) {
        count(2, 2);
        const Operand x = convert(c, a[0], Float);
        const Operand y = convert(c, a[1], Float);
        const Operand r = allocateVariable(c, Float);
        // The remainder here has the sign of the dividend, as std::fmod has; Kelvaris::Modulo
        // corrects it below.
        emit(c, 0x8D, {constant(n == QLatin1String("std::pow") ? 20 : 2), x, y, r});
        if (n == QLatin1String("Kelvaris::Modulo")) {
            const int done = newLabel(c);
            // A zero remainder must skip the correction, or 6 modulo -3 would become -3 instead of
            // 0.
            emitBranch(c, 0x6F, done, {r, floatConstant(0)});
            // When divisor and remainder differ in sign, the divisor is added, so the result takes
            // the divisor's sign. For -7 modulo 3 the remainder is -1, and -1 + 3 gives 2.
            const Operand cond =
                compare(c, 0x50, compare(c, 0x44, y, floatConstant(0)), compare(c, 0x44, r, floatConstant(0)));
            emitBranch(c, 0x41, done, {cond});
            emit(c, 0x13, {r, y, r});
            placeLabel(c, done);
        }
        return r;
    }
    if (n == QLatin1String("Kelvaris::Round")) {
        count(1, 1);
        // Floor of x + 0.5 sends halves upwards: 2.5 gives 3 and -2.5 gives -2, where std::round
        // in C++ would give -3.
        return mathFloat(c, 3, applyOperator(c, QStringLiteral("+"), a[0], floatConstant(0.5f)));
    }
    return std::nullopt;
}

// Angle conversions, trigonometry in degrees, the unary maths and sign.
std::optional<Operand> compileAngleCall(Compiler &c, const QString &n, const QList<Operand> &a)
{
    auto count = [&](int least, int most) { checkArgumentCount(n, a, least, most); };
    if (n == QLatin1String("DegreesToRadians") || n == QLatin1String("RadiansToDegrees")) {
        count(1, 1);
        return applyOperator(
            c, QStringLiteral("*"), a[0],
            floatConstant(n == QLatin1String("DegreesToRadians") ? radiansPerDegree : degreesPerRadian));
    }
    if (const auto it = inverseTrigonometry().constFind(n); it != inverseTrigonometry().constEnd()) {
        count(1, 1);
        // The brick's inverse functions answer in degrees, but C++ callers expect radians.
        // std::atan(1) yields 45, which is scaled to about 0.7854.
        return applyOperator(c, QStringLiteral("*"), mathFloat(c, *it, a[0]), floatConstant(radiansPerDegree));
    }
    if (const auto it = unaryFunctions().constFind(n); it != unaryFunctions().constEnd()) {
        count(1, 1);
        Operand x = a[0];
        // The brick's functions take degrees, so the std:: names scale their radians first: 1.5708
        // becomes about 90. SinDegrees and CosDegrees must not be scaled.
        if (n == QLatin1String("std::sin") || n == QLatin1String("std::cos") || n == QLatin1String("std::tan"))
            x = applyOperator(c, QStringLiteral("*"), x, floatConstant(degreesPerRadian));
        return mathFloat(c, *it, x);
    }
    if (n == QLatin1String("std::trunc")) {
        count(1, 1);
        const Operand x = convert(c, a[0], Float);
        const Operand r = allocateVariable(c, Float);
        const int positive = newLabel(c);
        const int done = newLabel(c);
        // Truncation goes towards zero, so the rounding direction depends on the sign: 2.7 uses
        // floor and gives 2, -2.7 uses ceil and gives -2.
        emitBranch(c, 0x7B, positive, {x, floatConstant(0)});
        store(c, mathFloat(c, 4, x), r);
        emitJump(c, done);
        placeLabel(c, positive);
        store(c, mathFloat(c, 3, x), r);
        placeLabel(c, done);
        return r;
    }
    if (n == QLatin1String("Sign")) {
        count(1, 1);
        const Operand p = compare(c, 0x48, a[0], constant(0));
        const Operand q = compare(c, 0x44, a[0], constant(0));
        // Each comparison yields 1 or 0, so the difference is the sign: -4 gives 0 - 1 = -1, and
        // zero gives 0 - 0 = 0.
        return applyOperator(c, QStringLiteral("-"), p, q);
    }
    return std::nullopt;
}

// The groups have no name in common, so their order does not change the result. A std::nullopt
// from the last one tells compileCall to go on to the sensor calls.
std::optional<Operand> compileDirectCall(Compiler &c, const QString &n, const QList<Operand> &a)
{
    if (auto r = compileBrickCall(c, n, a))
        return r;
    if (auto r = compileScreenSoundCall(c, n, a))
        return r;
    if (auto r = compileValueConversion(c, n, a))
        return r;
    if (auto r = compileArithmeticCall(c, n, a))
        return r;
    return compileAngleCall(c, n, a);
}

} // namespace

// Accepts only text known while compiling; a text held in a variable fails here.
QByteArray screenText(const Operand &operand)
{
    if (!operand.textConstant)
        fail(tr("текст дисплея содержит символы вне стандартного шрифта EV3"));
    return requireBasicText(operand).encoding;
}

Operand compileCall(Compiler &c, const QString &name, const QList<EV3VmSyntax::Expression> &arguments)
{
    const QString n = stripGlobalScope(name);
    const bool global = name.startsWith(QLatin1String("::"));
    // A variable with the call's name hides the function, so the call is refused. A name starting
    // with :: is checked against the outermost scope only; others are checked from the innermost
    // outwards.
    for (qsizetype i = global ? 0 : c.scopes.size() - 1; i >= 0; --i) {
        if (c.scopes[i].contains(n))
            fail(tr("вызов %1").arg(n));
        if (global)
            break;
    }
    if (c.namedConstants.contains(n))
        fail(tr("вызов %1").arg(n));
    // Arguments are compiled once, left to right, before the target is chosen, so their code
    // precedes the call's own. Later groups are selected by operand type as well as by name.
    QList<Operand> operands;
    operands.reserve(arguments.size());
    for (const EV3VmSyntax::Expression &e : arguments)
        operands.append(compileExpression(c, e));
    // User functions come before all library names, so a program's own Wait replaces the built-in
    // one. Their argument count must match the parameter list exactly.
    if (c.functionTable) {
        const auto it = c.functionTable->constFind(n);
        if (it != c.functionTable->constEnd()) {
            checkArgumentCount(n, operands, int(it->parameters.size()), int(it->parameters.size()));
            return compileUserCall(c, n, *it, operands);
        }
    }
    // The Basic prefix has a special meaning only for trees lowered from EV3 BASIC; in other modes
    // such a name continues through the groups below.
    if (c.mode == SourceMode::Basic && n.startsWith(QLatin1String("Basic")))
        return compileBasicCall(c, n, operands);
    if (motorCallNames().contains(n))
        return compileMotorCall(c, n, operands);
    if (std::optional<Operand> direct = compileDirectCall(c, n, operands))
        return *direct;
    // Sensor calls are recognised by a SensorPort first argument, not by name, so this test has to
    // stay behind the groups that match names.
    if (!operands.isEmpty() && operands.first().type == SensorPort)
        return compileSensorCall(c, n, operands);
    fail(tr("команда %1").arg(n));
}

} // namespace EV3VmCompiler
