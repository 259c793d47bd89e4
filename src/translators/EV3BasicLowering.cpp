/*
 * Rewrites the parsed model of a BASIC program into a smaller typed model for the EV3 virtual
 * machine compiler, or gives up on the program as a whole. toBytecode starts it; statements are
 * lowered recursively, and each expression comes back with its value type, which the conversion
 * helpers check before use. A shared context collects variables, arrays, flags and finished subs
 * along the way. A construct that does not fit throws, and the empty result makes the caller build
 * C++. Scalar globals are declared last, because they are known only once all reachable code has
 * been visited.
 */
#include "translators/EV3BasicCompiler.h"

#include "ev3vm/EV3VmCompiler.h"

#include <QHash>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace studio::EV3BasicCompiler {

namespace {

using EV3VmSyntax::Expression;
using EV3VmSyntax::Statement;

// The program leaves the fast subset: build it as C++ instead.
struct NativeRequired
{};

// Does not return, so a function may end with it in place of a return value. The throw abandons
// the whole lowering, not just the current statement, and only toBytecode catches it; helpers that
// can refuse must therefore run beneath its try block.
[[noreturn]] void refuse()
{
    throw NativeRequired{};
}

// Bounds the recursion of lowerSubCall: with 32 subs under way, a further call of any sub is
// refused.
constexpr int maxNestedSubs = 32;

Expression make(quint32 kind, const QString &text, quint32 line, QList<Expression> children = {})
{
    Expression e;
    e.kind = kind;
    e.text = text;
    e.line = line;
    e.children = std::move(children);
    return e;
}

Expression number(const QString &text, quint32 line)
{
    return make(EV3VmSyntax::NumberExpression, text, line);
}

Expression number(int value, quint32 line)
{
    return number(QString::number(value), line);
}

Expression boolean(bool value, quint32 line)
{
    return make(EV3VmSyntax::BooleanExpression, value ? QStringLiteral("true") : QStringLiteral("false"), line);
}

Expression nameOf(const QString &text, quint32 line)
{
    return make(EV3VmSyntax::NameExpression, text, line);
}

Expression cast(const QString &type, Expression value)
{
    // Taken before value is moved from, since the line would otherwise be read in the same call
    // that moves the expression away.
    const quint32 line = value.line;
    return make(EV3VmSyntax::CastExpression, type, line, {std::move(value)});
}

Expression callOf(const QString &callee, quint32 line, QList<Expression> arguments = {})
{
    return make(EV3VmSyntax::CallExpression, callee, line, std::move(arguments));
}

TypedExpression typed(ValueType type, Expression e)
{
    return TypedExpression{type, std::move(e)};
}

Statement makeStatement(quint32 kind, const QString &name, const QString &type, Expression value, quint32 line)
{
    Statement s;
    s.kind = kind;
    s.name = name;
    s.type = type;
    s.expression = std::move(value);
    s.line = line;
    return s;
}

Statement expressionStatement(Expression e, quint32 line)
{
    return makeStatement(EV3VmSyntax::ExpressionStatement, QString(), QStringLiteral("="), std::move(e), line);
}

// Doubles as the test for a comparison: lowerBinary looks each remaining operator up here, and an
// empty result means it is not one.
const QHash<QString, QString> &comparisonOperators()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("="), QStringLiteral("==")},  {QStringLiteral("<>"), QStringLiteral("!=")},
        {QStringLiteral("<"), QStringLiteral("<")},   {QStringLiteral(">"), QStringLiteral(">")},
        {QStringLiteral("<="), QStringLiteral("<=")}, {QStringLiteral(">="), QStringLiteral(">=")},
    };
    return table;
}

const QSet<QString> &syncCommands()
{
    static const QSet<QString> names{
        QStringLiteral("motor.startsync"),  QStringLiteral("motor.movesync"),  QStringLiteral("motor.schedulesync"),
        QStringLiteral("motor.startsteer"), QStringLiteral("motor.movesteer"), QStringLiteral("motor.schedulesteer"),
    };
    return names;
}

const QHash<QString, QString> &lcdCommands()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("lcd.pixel"), QStringLiteral("BasicLcdPixel")},
        {QStringLiteral("lcd.line"), QStringLiteral("BasicLcdLine")},
        {QStringLiteral("lcd.rect"), QStringLiteral("BasicLcdRect")},
        {QStringLiteral("lcd.fillrect"), QStringLiteral("BasicLcdFillRect")},
        {QStringLiteral("lcd.circle"), QStringLiteral("BasicLcdCircle")},
        {QStringLiteral("lcd.fillcircle"), QStringLiteral("BasicLcdFillCircle")},
        {QStringLiteral("lcd.inverserect"), QStringLiteral("BasicLcdInvert")},
    };
    return table;
}

const QHash<QString, QString> &mathCommands()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("math.abs"), QStringLiteral("std::fabs")},
        {QStringLiteral("math.min"), QStringLiteral("std::min")},
        {QStringLiteral("math.max"), QStringLiteral("std::max")},
        {QStringLiteral("math.floor"), QStringLiteral("std::floor")},
        {QStringLiteral("math.ceiling"), QStringLiteral("std::ceil")},
        {QStringLiteral("math.round"), QStringLiteral("std::round")},
        {QStringLiteral("math.truncate"), QStringLiteral("std::trunc")},
        {QStringLiteral("math.power"), QStringLiteral("std::pow")},
        {QStringLiteral("math.squareroot"), QStringLiteral("std::sqrt")},
        {QStringLiteral("math.sin"), QStringLiteral("std::sin")},
        {QStringLiteral("math.cos"), QStringLiteral("std::cos")},
        {QStringLiteral("math.tan"), QStringLiteral("std::tan")},
        {QStringLiteral("math.remainder"), QStringLiteral("BasicRemainder")},
        {QStringLiteral("math.arcsin"), QStringLiteral("std::asin")},
        {QStringLiteral("math.arccos"), QStringLiteral("std::acos")},
        {QStringLiteral("math.arctan"), QStringLiteral("std::atan")},
        {QStringLiteral("math.getdegrees"), QStringLiteral("RadiansToDegrees")},
        {QStringLiteral("math.getradians"), QStringLiteral("DegreesToRadians")},
        {QStringLiteral("math.log"), QStringLiteral("std::log10")},
        {QStringLiteral("math.naturallog"), QStringLiteral("std::log")},
        {QStringLiteral("math.getrandomnumber"), QStringLiteral("BasicRandom")},
    };
    return table;
}

QString printed17(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return QString::fromLatin1(buffer);
}

bool isStringLiteral(const TypedExpression &value)
{
    return value.type == ValueType::Text && value.expression.kind == EV3VmSyntax::StringExpression;
}

// The motor ports of a port text: "CB" gives C then B; anything but A..D refused.
QList<Expression> motorPorts(const TypedExpression &ports)
{
    // A motor name from the port aliases works here too, because lowerName has already turned it
    // into a string literal. A text known only at run time is refused.
    const QString text = asTextLiteral(ports).text.toUpper();
    if (text.isEmpty())
        refuse();
    QList<Expression> result;
    QString seen;
    for (const QChar c : text) {
        if (c < QLatin1Char('A') || c > QLatin1Char('D'))
            refuse();
        // A repeated letter counts once, so "BB" is a single port and later fails where a pair is
        // required.
        if (seen.contains(c))
            continue;
        seen += c;
        // Ports are numbered from A as 0, so D becomes 3.
        result.append(cast(QStringLiteral("MotorPort"), number(c.unicode() - 'A', ports.expression.line)));
    }
    return result;
}

Expression sensorPort(const TypedExpression &port)
{
    // Zero stands for a port that is not known at this point: a number that is no constant leaves
    // it in place, and the range test below refuses it. A text that does not parse gives 0 as
    // well.
    double value = 0;
    if (port.type == ValueType::Text) {
        value = asTextLiteral(port).text.toDouble();
    } else {
        const Expression e = asNumber(port);
        const std::optional<double> constant = constantNumber(e);
        if (constant)
            value = *constant;
    }
    if (value != std::floor(value) || value < 1 || value > 4)
        refuse();
    return cast(QStringLiteral("SensorPort"), number(int(value), port.expression.line));
}

// A call with too few arguments is refused here instead of reading past the end. The result refers
// into the list, so the list must outlive it.
const TypedExpression &argument(const QList<TypedExpression> &arguments, int index)
{
    if (index >= arguments.size())
        refuse();
    return arguments.at(index);
}

// Packs mode and colour into 0 to 9 as mode * 3 + colour, with modes counted from 0 and lit
// colours from 1. RED with FLASH gives 1 * 3 + 2 = 5, and ORANGE with PULSE gives 2 * 3 + 3 = 9.
int ledCode(const QList<TypedExpression> &arguments)
{
    static const QStringList colours{"OFF", "GREEN", "RED", "ORANGE"};
    static const QStringList modes{"NORMAL", "FLASH", "PULSE"};
    const QString colour = asTextLiteral(argument(arguments, 0)).text.toUpper();
    const QString mode = asTextLiteral(argument(arguments, 1)).text.toUpper();
    const qsizetype c = colours.indexOf(colour);
    if (c < 0)
        refuse();
    // OFF ignores the wording of the mode, though the mode must still be a string literal.
    if (c == 0)
        return 0;
    const qsizetype m = modes.indexOf(mode);
    if (m < 0)
        refuse();
    return int(m * 3 + c);
}

} // namespace

// Computes equal temperament around A4 = 440 Hz, rounded to whole hertz. The result is 0 for a
// text that is not a letter, an optional # and an octave from 4 to 7, in either case of letter; a
// caller must treat 0 as an error and not as a pitch.
int noteFrequency(const QString &note)
{
    // In "C D EF G A B" each letter stands at its semitone above C.
    static const QString letters = QStringLiteral("C D EF G A B");
    const QString text = note.toUpper();
    if (text.size() != 2 && text.size() != 3)
        return 0;
    const qsizetype position = letters.indexOf(text.at(0));
    // The gaps in letters are spaces, so a space would be found there and has to be ruled out by
    // itself.
    if (text.at(0) == QLatin1Char(' ') || position < 0)
        return 0;
    const QChar last = text.back();
    if (!last.isDigit() || last.digitValue() < 4 || last.digitValue() > 7)
        return 0;
    const bool sharp = text.size() == 3;
    if (sharp && text.at(1) != QLatin1Char('#'))
        return 0;
    // Counts semitones from A4: 48 brings octave 4 to zero, and 9 is the distance from C up to A.
    // C4 gives 0 + 48 - 48 - 9 = -9, about 262 Hz; C#5 gives 0 + 1 + 60 - 48 - 9 = 4, about 554
    // Hz.
    const int semitones = int(position) + (sharp ? 1 : 0) + 12 * last.digitValue() - 48 - 9;
    return int(std::lround(440.0 * std::pow(2.0, semitones / 12.0)));
}

// Sees through nested signs, so two minus signs in front of 5 give 5. Nothing else is folded: 2 +
// 3 is not a constant here, and so it is refused as a sensor port or mode.
std::optional<double> constantNumber(const Expression &expression)
{
    if (expression.kind == EV3VmSyntax::NumberExpression) {
        bool ok = false;
        const double value = expression.text.toDouble(&ok);
        // A literal that overflows yields no value; lowerExpression then has no case for it and
        // refuses.
        if (ok && std::isfinite(value))
            return value;
        return std::nullopt;
    }
    if (expression.kind == EV3VmSyntax::UnaryExpression && expression.children.size() == 1
        && (expression.text == QLatin1String("+") || expression.text == QLatin1String("-"))) {
        const std::optional<double> inner = constantNumber(expression.children.first());
        if (inner)
            return expression.text == QLatin1String("-") ? -*inner : *inner;
    }
    return std::nullopt;
}

// No conversion is tried: text or a flag in a numeric position sends the program to C++.
Expression asNumber(const TypedExpression &value)
{
    if (value.type != ValueType::Number)
        refuse();
    return value.expression;
}

// Numbers and flags pass unchanged. A string literal is decided now and is true only as True, true
// or TRUE, so "1" and "yes" are false; other text is tested at run time by BasicTextTruth. A call
// that yields no value cannot be a condition.
Expression asCondition(const TypedExpression &value)
{
    switch (value.type) {
    case ValueType::Number:
    case ValueType::Boolean: return value.expression;
    case ValueType::Text:
        if (value.expression.kind == EV3VmSyntax::StringExpression) {
            const QString &t = value.expression.text;
            return boolean(t == QLatin1String("True") || t == QLatin1String("true") || t == QLatin1String("TRUE"),
                           value.expression.line);
        }
        return callOf(QStringLiteral("BasicTextTruth"), value.expression.line, {value.expression});
    case ValueType::Nothing: break;
    }
    refuse();
}

// Unlike asNumber this one converts: numbers and flags are wrapped in a run-time call that yields
// text.
Expression asText(const TypedExpression &value)
{
    switch (value.type) {
    case ValueType::Text: return value.expression;
    case ValueType::Boolean:
        return callOf(QStringLiteral("BasicBooleanText"), value.expression.line, {value.expression});
    case ValueType::Number: return callOf(QStringLiteral("BasicNumberText"), value.expression.line, {value.expression});
    case ValueType::Nothing: break;
    }
    refuse();
}

Expression asTextLiteral(const TypedExpression &value)
{
    if (!isStringLiteral(value))
        refuse();
    return value.expression;
}

// A BASIC variable that is no array becomes a global with one type for the whole program. A name
// first seen as a number cannot later take a flag, or the reverse, and a variable holding text is
// refused. So is a name already taken by a port alias or an array.
QString declareVariable(LoweringContext &context, const QString &name, quint32 line, ValueType type)
{
    if (context.portAliases.contains(name) || context.arrays.contains(name))
        refuse();
    const QString generated = QStringLiteral("basic_var_") + name;
    if (type != ValueType::Number && type != ValueType::Boolean)
        refuse();
    const bool isBoolean = type == ValueType::Boolean;
    if (context.variables.contains(generated) && context.booleanVariables.contains(generated) != isBoolean)
        refuse();
    if (isBoolean)
        context.booleanVariables.insert(generated);
    // Repeated uses overwrite the stored line, so lowerProgram declares the global with the line
    // that was lowered last.
    context.variables.insert(generated, int(line));
    return generated;
}

// Arrays are addressed by name at run time, hence the string literal as the result. The first use
// registers the array and appends one BasicArrayInit to the globals; later uses must have the same
// number of dimensions, from 1 to 4. The name must not belong to a scalar or a port alias.
Expression arrayReference(LoweringContext &context, const QString &name, int dimensions, quint32 line)
{
    if (context.portAliases.contains(name) || context.variables.contains(QStringLiteral("basic_var_") + name))
        refuse();
    if (dimensions < 1 || dimensions > 4)
        refuse();
    const auto known = context.arrays.constFind(name);
    if (known == context.arrays.constEnd()) {
        context.arrays.insert(name, dimensions);
        context.output.globals.append(
            expressionStatement(callOf(QStringLiteral("BasicArrayInit"), line,
                                       {make(EV3VmSyntax::StringExpression, name, line), number(dimensions, line)}),
                                line));
    } else if (*known != dimensions) {
        refuse();
    }
    return make(EV3VmSyntax::StringExpression, name, line);
}

TypedExpression lowerArrayAccess(LoweringContext &context, const Expression &call)
{
    const bool store = call.text == QLatin1String("[]=");
    // The children are the array name, the indexes and, for a store, the new value at the end. For
    // a[2][3] = 7 that is four children, and 4 - 1 - 1 = 2 dimensions.
    const int dimensions = int(call.children.size()) - 1 - (store ? 1 : 0);
    if (call.children.isEmpty() || call.children.first().kind != EV3VmSyntax::NameExpression)
        refuse();
    QList<Expression> arguments{arrayReference(context, call.children.first().text, dimensions, call.line)};
    // Indexes and the stored value alike must be numbers, so storing text in an array is refused.
    for (qsizetype i = 1; i < call.children.size(); ++i)
        arguments.append(asNumber(lowerExpression(context, call.children.at(i))));
    if (store)
        return typed(ValueType::Nothing, callOf(QStringLiteral("BasicArrayWrite"), call.line, arguments));
    return typed(ValueType::Number, callOf(QStringLiteral("BasicArrayRead"), call.line, arguments));
}

TypedExpression lowerSubCall(LoweringContext &context, const Expression &call)
{
    const QString generated = QStringLiteral("basic_sub_") + call.text;
    // A sub that is called again while its own body is still being lowered is recursive, directly
    // or through others.
    if (context.subsUnderWay.contains(generated) || context.subsUnderWay.size() >= maxNestedSubs)
        refuse();
    // A body is lowered once, at the first call met, and later calls reuse the stored function. A
    // sub that no lowered code calls is not visited, so unsupported statements in it do not
    // prevent bytecode.
    if (!context.output.functions.contains(generated)) {
        context.subsUnderWay.insert(generated);
        const QList<Statement> body = lowerStatement(context, context.program.functions.value(call.text).body);
        // Removed once the body is done, so a later call of the same sub is not mistaken for
        // recursion.
        context.subsUnderWay.remove(generated);
        EV3VmSyntax::Function function;
        function.type = QStringLiteral("void");
        function.body = body;
        context.output.functions.insert(generated, function);
    }
    return typed(ValueType::Nothing, callOf(generated, call.line));
}

// The two vector commands produce a whole array, which none of the value types handled here can
// carry. The assignment therefore becomes a run-time call that takes the target array as its first
// argument and the element count as its second.
Statement lowerVectorAssignment(LoweringContext &context, const Statement &assignment)
{
    const Expression &call = assignment.expression;
    const quint32 line = assignment.line;
    const Expression target = arrayReference(context, assignment.name, 1, line);
    if (call.children.isEmpty())
        refuse();
    const Expression count = asNumber(lowerExpression(context, call.children.first()));
    Expression result;
    if (call.text == QLatin1String("vector.init")) {
        if (call.children.size() < 2)
            refuse();
        result = callOf(QStringLiteral("BasicVectorInit"), line,
                        {target, count, asNumber(lowerExpression(context, call.children.at(1)))});
    } else {
        QList<Expression> arguments{target, count};
        for (qsizetype i = 1; i < call.children.size(); ++i) {
            const Expression &source = call.children.at(i);
            // Sources must be bare array names, since an array reference is made from the name and
            // not from a lowered value.
            if (source.kind != EV3VmSyntax::NameExpression)
                refuse();
            arguments.append(arrayReference(context, source.text, 1, line));
        }
        result = callOf(QStringLiteral("BasicVectorAdd"), line, arguments);
    }
    return expressionStatement(result, line);
}

// The loop runs on a hidden counter, and the user's variable only receives a copy of it at the
// start of each pass. Assigning to that variable in the body therefore does not change the number
// of passes, and after the loop it holds the value of the last pass, not one step beyond it.
Statement lowerFor(LoweringContext &context, const Statement &loop)
{
    if (loop.expression.children.size() != 3)
        refuse();
    const quint32 line = loop.line;
    const QString prefix = QStringLiteral("basic_for_") + QString::number(line);
    const Expression counter = nameOf(prefix + QStringLiteral("_counter"), line);
    const Expression limit = nameOf(prefix + QStringLiteral("_limit"), line);
    const Expression step = nameOf(prefix + QStringLiteral("_step"), line);
    Statement result = loop;
    // Start, limit and step are evaluated once, before the first pass, so later changes to
    // variables used in them have no effect. BasicForCheck comes last because it takes all three.
    result.setup = {
        makeStatement(EV3VmSyntax::DeclareStatement, counter.text, QStringLiteral("double"),
                      asNumber(lowerExpression(context, loop.expression.children.at(0))), line),
        makeStatement(EV3VmSyntax::DeclareStatement, limit.text, QStringLiteral("double"),
                      asNumber(lowerExpression(context, loop.expression.children.at(1))), line),
        makeStatement(EV3VmSyntax::DeclareStatement, step.text, QStringLiteral("double"),
                      asNumber(lowerExpression(context, loop.expression.children.at(2))), line),
        expressionStatement(callOf(QStringLiteral("BasicForCheck"), line, {counter, limit, step}), line),
    };
    // The sign of the step picks the comparison: step > 0 ? counter <= limit : counter >= limit.
    // From 5 to 1 with a step of -2 the second one applies, and the passes run at 5, 3 and 1.
    result.expression = make(EV3VmSyntax::ConditionalExpression, QString(), line,
                             {make(EV3VmSyntax::BinaryExpression, QStringLiteral(">"), line, {step, number(0, line)}),
                              make(EV3VmSyntax::BinaryExpression, QStringLiteral("<="), line, {counter, limit}),
                              make(EV3VmSyntax::BinaryExpression, QStringLiteral(">="), line, {counter, limit})});
    const QString variable = declareVariable(context, loop.name, line, ValueType::Number);
    result.name = variable;
    // The counter advances before the user's statements and not after them, so a continue
    // statement in the body cannot skip the step and repeat the same pass forever.
    QList<Statement> body{
        makeStatement(EV3VmSyntax::AssignStatement, variable, QStringLiteral("="), counter, line),
        makeStatement(EV3VmSyntax::AssignStatement, counter.text, QStringLiteral("="),
                      callOf(QStringLiteral("BasicForAdvance"), line, {counter, step}), line),
    };
    body += lowerStatement(context, loop.body);
    result.body = body;
    return result;
}

QList<Statement> lowerStatement(LoweringContext &context, const QList<Statement> &statements)
{
    // A flag assigned inside a block counts as assigned only until that block ends, because the
    // block may not run at all. If f is set only inside an If, a read of f after it is refused; if
    // f was also set before the If, the read is accepted. Both branches of an If start from the
    // same set, since each call restores it on the way out.
    const QSet<QString> assignedOnEntry = context.assignedBooleans;
    QList<Statement> result;
    for (const Statement &s : statements) {
        switch (s.kind) {
        case EV3VmSyntax::AssignStatement: {
            // Caught before lowerExpression, which would refuse these two calls.
            if (s.expression.kind == EV3VmSyntax::CallExpression
                && (s.expression.text == QLatin1String("vector.init")
                    || s.expression.text == QLatin1String("vector.add"))) {
                result.append(lowerVectorAssignment(context, s));
                break;
            }
            // The right side is lowered before the target is declared. In x = x + 1 with x not
            // seen before, the read declares x as a number, and the assignment then agrees with
            // it.
            const TypedExpression value = lowerExpression(context, s.expression);
            Statement lowered = s;
            lowered.name = declareVariable(context, s.name, s.line, value.type);
            if (value.type == ValueType::Boolean)
                context.assignedBooleans.insert(lowered.name);
            lowered.type = QStringLiteral("=");
            lowered.expression = value.expression;
            result.append(lowered);
            break;
        }
        case EV3VmSyntax::ExpressionStatement: {
            Statement lowered = s;
            lowered.expression = lowerExpression(context, s.expression).expression;
            result.append(lowered);
            break;
        }
        case EV3VmSyntax::IfStatement:
        case EV3VmSyntax::WhileStatement: {
            Statement lowered = s;
            lowered.expression = asCondition(lowerExpression(context, s.expression));
            lowered.body = lowerStatement(context, s.body);
            lowered.otherwise = lowerStatement(context, s.otherwise);
            result.append(lowered);
            break;
        }
        case EV3VmSyntax::ForStatement: result.append(lowerFor(context, s)); break;
        case EV3VmSyntax::BreakStatement:
        case EV3VmSyntax::ContinueStatement:
        case EV3VmSyntax::ReturnStatement: result.append(s); break;
        // One statement of another kind is enough to send the whole program to C++.
        default: refuse();
        }
    }
    context.assignedBooleans = assignedOnEntry;
    return result;
}

namespace {

// A number constant, written so that the generated code keeps its single-precision value.
TypedExpression lowerConstant(double v, quint32 line)
{
    // Up to 2^24 = 16777216 single precision holds every integer exactly, so whole numbers in this
    // range are written without a decimal point: 3.0 becomes 3.
    if (std::fabs(v) <= 16777216.0 && v == std::floor(v))
        return typed(ValueType::Number, number(QString::number(qint64(v)), line));
    const float single = float(v);
    // Refuses a value that single precision turns into infinity, such as 1e39, or into zero, such
    // as 1e-50.
    if (!std::isfinite(single) || (v != 0 && single == 0.0f))
        refuse();
    QString text = printed17(v);
    // Larger whole numbers may print without a point or an exponent, so 16777217 gets .0 added to
    // stay a floating-point literal.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return typed(ValueType::Number, number(text, line));
}

TypedExpression lowerName(LoweringContext &context, const Expression &e)
{
    // Port aliases come before variables. A numeric port becomes a number constant and a motor
    // letter a string literal, which are the forms that sensorPort and motorPorts can resolve.
    const auto alias = context.portAliases.constFind(e.text);
    if (alias != context.portAliases.constEnd()) {
        bool isNumber = false;
        const int port = alias->toInt(&isNumber, 10);
        if (isNumber)
            return typed(ValueType::Number, number(port, e.line));
        return typed(ValueType::Text, make(EV3VmSyntax::StringExpression, *alias, e.line));
    }
    const QString generated = QStringLiteral("basic_var_") + e.text;
    if (context.booleanVariables.contains(generated)) {
        // The generated global starts as false, so reading a flag with no known earlier assignment
        // would quietly give false; such a read is refused instead.
        if (!context.assignedBooleans.contains(generated))
            refuse();
        return typed(ValueType::Boolean, nameOf(generated, e.line));
    }
    // A name that is read before any assignment is declared here as a number, and its global
    // starts at 0.
    return typed(ValueType::Number, nameOf(declareVariable(context, e.text, e.line, ValueType::Number), e.line));
}

TypedExpression lowerUnary(LoweringContext &context, const Expression &e)
{
    if (e.children.size() != 1)
        refuse();
    const TypedExpression operand = lowerExpression(context, e.children.first());
    if (e.text == QLatin1String("not"))
        return typed(ValueType::Boolean,
                     make(EV3VmSyntax::UnaryExpression, QStringLiteral("!"), e.line, {asCondition(operand)}));
    // Signed literals do not get this far, as lowerExpression folds them first.
    return typed(ValueType::Number, make(EV3VmSyntax::UnaryExpression, e.text, e.line, {asNumber(operand)}));
}

// "=" and "<>" with a text side: buttons against a text, or a flag against "True" or "False".
std::optional<TypedExpression> lowerTextEquality(const Expression &e, const TypedExpression &left,
                                                 const TypedExpression &right, const QString &mapped)
{
    const auto isButtons = [](const TypedExpression &side) {
        return side.expression.kind == EV3VmSyntax::CallExpression
               && side.expression.text == QLatin1String("BasicButtonsCurrent");
    };
    // Two texts are compared at run time only if one of them is the current buttons. Other pairs
    // of texts return nothing from here, and asNumber in lowerBinary then refuses them.
    if (left.type == ValueType::Text && right.type == ValueType::Text && (isButtons(left) || isButtons(right))) {
        Expression equal = callOf(QStringLiteral("BasicTextEqual"), e.line, {left.expression, right.expression});
        if (e.text == QLatin1String("<>"))
            equal = make(EV3VmSyntax::UnaryExpression, QStringLiteral("!"), e.line, {equal});
        return typed(ValueType::Boolean, equal);
    }
    const bool leftBoolean = left.type == ValueType::Boolean;
    if (leftBoolean || right.type == ValueType::Boolean) {
        const TypedExpression &text = leftBoolean ? right : left;
        const TypedExpression &flag = leftBoolean ? left : right;
        // Only the exact spellings True and False are accepted, which is stricter than
        // asCondition. Motor.IsBusy("B") = "True" becomes BasicMotorBusy(...) == true, and <>
        // "False" becomes != false.
        if (!isStringLiteral(text)
            || (text.expression.text != QLatin1String("True") && text.expression.text != QLatin1String("False")))
            refuse();
        return typed(ValueType::Boolean,
                     make(EV3VmSyntax::BinaryExpression, mapped, e.line,
                          {flag.expression, boolean(text.expression.text == QLatin1String("True"), e.line)}));
    }
    return std::nullopt;
}

TypedExpression lowerBinary(LoweringContext &context, const Expression &e)
{
    if (e.children.size() != 2)
        refuse();
    const TypedExpression left = lowerExpression(context, e.children.at(0));
    const TypedExpression right = lowerExpression(context, e.children.at(1));
    const QString &op = e.text;
    // The logic operators accept whatever asCondition does, so a number or a text may stand beside
    // a flag.
    if (op == QLatin1String("and") || op == QLatin1String("or"))
        return typed(ValueType::Boolean, make(EV3VmSyntax::BinaryExpression, op == QLatin1String("and") ? "&&" : "||",
                                              e.line, {asCondition(left), asCondition(right)}));
    const bool equality = op == QLatin1String("=") || op == QLatin1String("<>");
    const QString mapped = comparisonOperators().value(op);
    if (equality && left.type == ValueType::Boolean && right.type == ValueType::Boolean)
        return typed(ValueType::Boolean,
                     make(EV3VmSyntax::BinaryExpression, mapped, e.line, {left.expression, right.expression}));
    if (equality && (left.type == ValueType::Text || right.type == ValueType::Text)) {
        if (auto lowered = lowerTextEquality(e, left, right, mapped))
            return *lowered;
    }
    // From here on both sides must be numbers, so a flag compared with a number is refused. The
    // casts give both sides one type, as whole constants are written without a decimal point and
    // could otherwise count as integers.
    const Expression l = cast(QStringLiteral("double"), asNumber(left));
    const Expression r = cast(QStringLiteral("double"), asNumber(right));
    if (!mapped.isEmpty())
        return typed(ValueType::Boolean, make(EV3VmSyntax::BinaryExpression, mapped, e.line, {l, r}));
    if (op == QLatin1String("^"))
        return typed(ValueType::Number, callOf(QStringLiteral("std::pow"), e.line, {l, r}));
    if (op == QLatin1String("/"))
        return typed(ValueType::Number, callOf(QStringLiteral("BasicDivide"), e.line, {l, r}));
    if (op == QLatin1String("mod"))
        return typed(ValueType::Number, callOf(QStringLiteral("BasicRemainder"), e.line, {l, r}));
    if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*"))
        return typed(ValueType::Number, make(EV3VmSyntax::BinaryExpression, op, e.line, {l, r}));
    refuse();
}

} // namespace

TypedExpression lowerExpression(LoweringContext &context, const Expression &e)
{
    // Folding comes first, so -5 becomes one constant instead of a sign applied to 5 at run time.
    if (const std::optional<double> constant = constantNumber(e))
        return lowerConstant(*constant, e.line);
    switch (e.kind) {
    case EV3VmSyntax::BooleanExpression: return typed(ValueType::Boolean, e);
    case EV3VmSyntax::StringExpression: return typed(ValueType::Text, e);
    case EV3VmSyntax::NameExpression: return lowerName(context, e);
    case EV3VmSyntax::CallExpression: return lowerCommand(context, e);
    case EV3VmSyntax::UnaryExpression: return lowerUnary(context, e);
    case EV3VmSyntax::BinaryExpression: return lowerBinary(context, e);
    default: refuse();
    }
}

namespace {

// A library call whose arguments are lowered already; one step per command family.
struct CommandLowering
{
    // The name and the arguments refer to the caller's data, so an instance must not outlive the
    // lowerCommand call that builds it.
    const QString &name;
    const quint32 line;
    const QList<TypedExpression> &arguments;

    TypedExpression nothing(const char *callee, QList<Expression> args = {}) const
    {
        return typed(ValueType::Nothing, callOf(QLatin1String(callee), line, std::move(args)));
    }
    Expression numberArg(int i) const { return asNumber(argument(arguments, i)); }

    TypedExpression lowerMotor() const;
    TypedExpression lowerSensor() const;
    // Program, brick, speaker and buttons.
    std::optional<TypedExpression> lowerBrick() const;
    // Like lowerBrick, these return an empty optional for a name outside their family, so that
    // lowerCommand can try the next one. A known name with unsuitable arguments throws instead.
    std::optional<TypedExpression> lowerText() const;
    std::optional<TypedExpression> lowerLcd() const;
    std::optional<TypedExpression> lowerMaths() const;
};

TypedExpression CommandLowering::lowerMotor() const
{
    // The port text comes first in every motor command, so it is parsed once for all of them.
    // withPorts puts one argument per port ahead of the rest: Motor.Start("BC", 50) becomes
    // SetMotorSpeed with the ports B and C and then 50.
    const QList<Expression> ports = motorPorts(argument(arguments, 0));
    const auto withPorts = [&](QList<Expression> rest) { return ports + rest; };
    if (name == QLatin1String("motor.start"))
        return nothing("SetMotorSpeed", withPorts({numberArg(1)}));
    if (name == QLatin1String("motor.startpower"))
        return nothing("SetMotorPower", withPorts({numberArg(1)}));
    if (name == QLatin1String("motor.stop"))
        return nothing("StopMotor", withPorts({asCondition(argument(arguments, 1))}));
    if (name == QLatin1String("motor.resetcount"))
        return nothing("BasicMotorReset", ports);
    if (name == QLatin1String("motor.wait"))
        return nothing("BasicMotorWait", ports);
    if (name == QLatin1String("motor.isbusy"))
        return typed(ValueType::Boolean, callOf(QStringLiteral("BasicMotorBusy"), line, ports));
    if (name == QLatin1String("motor.getcount") || name == QLatin1String("motor.getspeed")) {
        // A reading belongs to one motor, so "BC" is refused here.
        if (ports.size() != 1)
            refuse();
        return typed(ValueType::Number,
                     callOf(name == QLatin1String("motor.getcount") ? QStringLiteral("GetMotorEncoder")
                                                                    : QStringLiteral("BasicMotorSpeed"),
                            line, ports));
    }
    if (name == QLatin1String("motor.move"))
        return nothing("BasicMotorMove", withPorts({numberArg(1), numberArg(2), asCondition(argument(arguments, 3))}));
    // A motor name not handled above is refused unless it is a pair command, and those need two
    // different ports.
    if (!syncCommands().contains(name) || ports.size() != 2)
        refuse();
    // The argument count picks the form, not the name. With three arguments the amount is filled
    // in as 0 and the condition after it as true; otherwise a fourth and a fifth argument are
    // required. Motor.MoveSteer("BC", 50, 20, 360, "True") passes B, C, 50, 20, true, false, 360,
    // true, true, where the last flag is set for names that begin with motor.move.
    const bool startForm = arguments.size() == 3;
    return nothing("BasicMotorSync",
                   withPorts({numberArg(1), numberArg(2), boolean(name.endsWith(QLatin1String("steer")), line),
                              boolean(startForm, line), startForm ? number(0, line) : numberArg(3),
                              startForm ? boolean(true, line) : asCondition(argument(arguments, 4)),
                              boolean(name.startsWith(QLatin1String("motor.move")), line)}));
}

TypedExpression CommandLowering::lowerSensor() const
{
    const Expression port = sensorPort(argument(arguments, 0));
    if (name == QLatin1String("sensor.readpercent"))
        return typed(ValueType::Number, callOf(QStringLiteral("BasicSensorPercent"), line, {port}));
    if (name == QLatin1String("sensor.readrawvalue") || name == QLatin1String("sensor.setmode")) {
        // The reading index and the mode must be constants, because their range is checked here
        // and they are written into the call as whole numbers.
        const std::optional<double> v = constantNumber(numberArg(1));
        if (!v)
            refuse();
        if (name == QLatin1String("sensor.readrawvalue")) {
            // The index is cut to a whole number below, so 2.9 reads value 2; only 0, 1 and 2 can
            // result.
            if (*v < 0 || *v >= 3)
                refuse();
            return typed(ValueType::Number,
                         callOf(QStringLiteral("BasicSensorRaw"), line, {port, number(int(*v), line)}));
        }
        // A mode must already be whole and lie between 0 and 7, so 1.5 is refused where a reading
        // index would be cut to 1.
        if (*v != std::floor(*v) || *v < 0 || *v > 7)
            refuse();
        return nothing("BasicSensorSetMode", {port, number(int(*v), line)});
    }
    if (name == QLatin1String("sensor.getmode"))
        return typed(ValueType::Number, callOf(QStringLiteral("BasicSensorGetMode"), line, {port}));
    if (name == QLatin1String("sensor.gettype"))
        return typed(ValueType::Number, callOf(QStringLiteral("BasicSensorType"), line, {port}));
    refuse();
}

std::optional<TypedExpression> CommandLowering::lowerBrick() const
{
    if (name == QLatin1String("program.delay"))
        return nothing("BasicDelay", {numberArg(0)});
    if (name == QLatin1String("program.end"))
        return nothing("BasicEnd");
    if (name == QLatin1String("ev3.time"))
        return typed(ValueType::Number, callOf(QStringLiteral("Time"), line));
    if (name == QLatin1String("ev3.setledcolor"))
        return nothing("SetLED", {cast(QStringLiteral("LEDColor"), number(ledCode(arguments), line))});
    if (name == QLatin1String("speaker.tone"))
        return nothing("BasicTone", {numberArg(0), numberArg(1), numberArg(2)});
    if (name == QLatin1String("speaker.note")) {
        const Expression volume = numberArg(0);
        // The note is resolved now, so the result holds a plain tone: "A4" becomes 440. A note
        // text that is known only at run time is refused.
        const int frequency = noteFrequency(asTextLiteral(argument(arguments, 1)).text);
        if (frequency == 0)
            refuse();
        return nothing("BasicTone", {volume, number(frequency, line), numberArg(2)});
    }
    if (name == QLatin1String("speaker.stop"))
        return nothing("StopSound");
    if (name == QLatin1String("speaker.wait"))
        return nothing("BasicSoundWait");
    if (name == QLatin1String("speaker.isbusy"))
        return typed(ValueType::Boolean, callOf(QStringLiteral("BasicSoundBusy"), line));
    if (name == QLatin1String("buttons.wait"))
        return nothing("BasicButtonWait");
    if (name == QLatin1String("buttons.flush"))
        return nothing("BasicButtonFlush");
    if (name == QLatin1String("buttons.current"))
        return typed(ValueType::Text, callOf(QStringLiteral("BasicButtonsCurrent"), line));
    return std::nullopt;
}

std::optional<TypedExpression> CommandLowering::lowerText() const
{
    if (name == QLatin1String("text.append"))
        return typed(ValueType::Text, callOf(QStringLiteral("BasicTextAppend"), line,
                                             {asText(argument(arguments, 0)), asText(argument(arguments, 1))}));
    if (name == QLatin1String("text.getlength")) {
        const TypedExpression &text = argument(arguments, 0);
        // The length of a literal is settled here in UTF-16 units, the measure that QString uses,
        // so a character beyond the basic plane counts as two.
        if (isStringLiteral(text))
            return typed(ValueType::Number, number(int(text.expression.text.size()), line));
        return typed(ValueType::Number, callOf(QStringLiteral("BasicTextLength"), line, {asText(text)}));
    }
    if (name == QLatin1String("text.startswith") || name == QLatin1String("text.endswith")) {
        // Decided while lowering, with a case-sensitive match, so both texts must be literals.
        const QString a = asTextLiteral(argument(arguments, 0)).text;
        const QString b = asTextLiteral(argument(arguments, 1)).text;
        return typed(ValueType::Boolean,
                     boolean(name == QLatin1String("text.startswith") ? a.startsWith(b) : a.endsWith(b), line));
    }
    return std::nullopt;
}

std::optional<TypedExpression> CommandLowering::lowerLcd() const
{
    if (name == QLatin1String("lcd.clear"))
        return nothing("BasicLcdClear");
    if (name == QLatin1String("lcd.update"))
        return nothing("BasicLcdUpdate");
    if (name == QLatin1String("lcd.stopupdate"))
        return nothing("BasicLcdHold");
    if (name == QLatin1String("lcd.text"))
        return nothing("BasicLcdText",
                       {numberArg(0), numberArg(1), numberArg(2), numberArg(3), asText(argument(arguments, 4))});
    // The short form shares the callee of lcd.text, with 1 filled in as the first argument and 0
    // as the fourth.
    if (name == QLatin1String("lcd.write"))
        return nothing("BasicLcdText",
                       {number(1, line), numberArg(0), numberArg(1), number(0, line), asText(argument(arguments, 2))});
    if (const auto lcd = lcdCommands().constFind(name); lcd != lcdCommands().constEnd()) {
        // Shape commands pass their arguments on in the written order, and each one must be a
        // number.
        QList<Expression> args;
        for (int i = 0; i < arguments.size(); ++i)
            args.append(numberArg(i));
        return typed(ValueType::Nothing, callOf(*lcd, line, args));
    }
    return std::nullopt;
}

std::optional<TypedExpression> CommandLowering::lowerMaths() const
{
    if (name == QLatin1String("math.pi"))
        return typed(ValueType::Number, number(QStringLiteral("3.141592653589793"), line));
    if (const auto math = mathCommands().constFind(name); math != mathCommands().constEnd()) {
        QList<Expression> args;
        // std::min and std::max need both arguments to have one type, and whole constants carry no
        // decimal point, so each argument is cast.
        for (int i = 0; i < arguments.size(); ++i)
            args.append(cast(QStringLiteral("double"), numberArg(i)));
        return typed(ValueType::Number, callOf(*math, line, args));
    }
    return std::nullopt;
}

} // namespace

TypedExpression lowerCommand(LoweringContext &context, const Expression &call)
{
    // Array access is taken out before the arguments are lowered: its first child is an array
    // name, which lowerName would declare as a scalar, and arrayReference would then refuse it.
    if (call.text == QLatin1String("[]") || call.text == QLatin1String("[]="))
        return lowerArrayAccess(context, call);
    // A sub takes priority over a library command of the same name, but only in a call without
    // arguments.
    if (context.program.functions.contains(call.text) && call.children.isEmpty())
        return lowerSubCall(context, call);
    QList<TypedExpression> arguments;
    // Arguments are lowered from left to right before the command is known, which may already
    // declare variables or register arrays in the context.
    for (const Expression &child : call.children)
        arguments.append(lowerExpression(context, child));
    const CommandLowering command{call.text, call.line, arguments};

    // The motor. and sensor. prefixes are final: an unknown name in these families is refused by
    // its own method. The other families are tried in turn, and the first one that knows the name
    // wins.
    if (call.text.startsWith(QLatin1String("motor.")))
        return command.lowerMotor();
    if (call.text.startsWith(QLatin1String("sensor.")))
        return command.lowerSensor();
    if (auto lowered = command.lowerBrick())
        return *lowered;
    if (auto lowered = command.lowerText())
        return *lowered;
    if (auto lowered = command.lowerLcd())
        return *lowered;
    if (auto lowered = command.lowerMaths())
        return *lowered;
    refuse();
}

EV3VmSyntax::Program lowerProgram(LoweringContext &context)
{
    // This must run before the loop below, since the set of variables fills up only while main and
    // the subs it reaches are being lowered.
    context.output.main += lowerStatement(context, context.program.main);
    // The set-up calls for arrays already stand in globals, put there by arrayReference. The
    // scalars follow them, starting at false or 0.
    for (auto it = context.variables.cbegin(); it != context.variables.cend(); ++it) {
        const bool isBoolean = context.booleanVariables.contains(it.key());
        context.output.globals.append(makeStatement(
            EV3VmSyntax::DeclareStatement, it.key(), isBoolean ? QStringLiteral("bool") : QStringLiteral("double"),
            isBoolean ? boolean(false, quint32(it.value())) : number(0, quint32(it.value())), quint32(it.value())));
    }
    return context.output;
}

QByteArray toBytecode(const EV3VmSyntax::Program &model, const QMap<QString, QString> &aliases,
                      const QJsonObject &configuration)
{
    LoweringContext context{model, aliases};
    EV3VmSyntax::Program lowered;
    try {
        lowered = lowerProgram(context);
    } catch (const NativeRequired &) {
        return {};
    }
    // An empty image has the same effect as a refusal: compile goes on to write C++.
    return EV3VmCompiler::compileBasic(lowered, configuration).image;
}

} // namespace studio::EV3BasicCompiler
