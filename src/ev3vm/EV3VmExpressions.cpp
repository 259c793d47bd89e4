// Expressions: conversions, casts, operators, Python division and names.

#include "ev3vm/EV3VmCompilerInternal.h"

#include <cmath>

namespace EV3VmCompiler {

namespace {

// Turns expression trees into EV3 instructions and returns an Operand for each result, folding
// constants where it can. compileExpression recurses through compileNode and keeps the current
// source line in the Compiler, where run-time checks pick it up. Binary arithmetic goes through
// pythonArithmetic, which adds overflow checks for Python integers or hands over to applyOperator
// and pythonDivide. Types are brought together by convert, on which store and compare build. An
// Operand that convert returns unchanged may still be the caller's variable, so code that
// overwrites a value in place needs a local of its own.
int arithmeticBase(const QString &op)
{
    static const QHash<QString, int> table = {{"+", 0x10}, {"-", 0x14}, {"*", 0x18}, {"/", 0x1C},
                                              {"|", 0x20}, {"&", 0x24}, {"^", 0x28}};
    return table.value(op, -1);
}

int comparisonBase(const QString &op)
{
    static const QHash<QString, int> table = {{"<", 0x44},  {">", 0x48},  {"==", 0x4C},
                                              {"!=", 0x50}, {"<=", 0x54}, {">=", 0x58}};
    return table.value(op, -1);
}

bool isEnumeration(ValueType t)
{
    return t >= MotorPort && t <= ColorSensorMode;
}

// Lowest and highest value, both included; SensorPort starts at 1. The default covers
// ColorSensorMode, since cast has dealt with numbers and Void before it calls this.
std::pair<qint32, qint32> enumerationRange(ValueType t)
{
    switch (t) {
    case MotorPort: return {0, 3};
    case SensorPort: return {1, 4};
    case LEDColor: return {0, 9};
    case BrickButton: return {0, 63};
    default: return {0, 4};
    }
}

Operand retyped(Operand o, ValueType type)
{
    o.type = type;
    return o;
}

// The result's type depends on both branches, so the then value cannot be stored at once: its path
// jumps over the else code to thenStore, which is placed after the result local exists. Differing
// types become Float if either is Float, else Int32, so Bool and Int8 give Int32.
Operand compileConditional(Compiler &c, const EV3VmSyntax::Expression &node)
{
    const Operand condition = convert(c, compileExpression(c, node.children.value(0)), Bool);
    const int elseLabel = newLabel(c);
    const int thenStore = newLabel(c);
    const int end = newLabel(c);
    emitBranch(c, 0x41, elseLabel, {condition});
    const Operand t = compileExpression(c, node.children.value(1));
    emitJump(c, thenStore);
    placeLabel(c, elseLabel);
    const Operand e = compileExpression(c, node.children.value(2));
    if (!isNumeric(t.type) || !isNumeric(e.type))
        fail(tr("тип ветвей условного выражения"));
    const ValueType type = (t.type == e.type || t.type == Float) ? t.type : e.type == Float ? Float : Int32;
    const Operand r = allocateVariable(c, type);
    store(c, e, r);
    emitJump(c, end);
    placeLabel(c, thenStore);
    store(c, t, r);
    placeLabel(c, end);
    return r;
}

// Handles a chain such as 1 < x < 10, whose operators arrive as one text separated by spaces. Each
// operand is compiled once and reused as the left side of the next comparison. The first false
// result jumps to end with r already false, so later operands are not evaluated.
Operand compileComparisonChain(Compiler &c, const EV3VmSyntax::Expression &node)
{
    const QStringList ops = node.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (node.children.size() != ops.size() + 1 || ops.isEmpty())
        fail(tr("выражение"));
    const Operand r = allocateVariable(c, Bool);
    const int end = newLabel(c);
    Operand previous = compileExpression(c, node.children.first());
    for (int i = 0; i < ops.size(); ++i) {
        const Operand current = compileExpression(c, node.children[i + 1]);
        if (comparisonBase(ops[i]) < 0)
            fail(tr("операция %1").arg(ops[i]));
        store(c, applyOperator(c, ops[i], previous, current), r);
        emitBranch(c, 0x41, end, {r});
        previous = current;
    }
    placeLabel(c, end);
    return r;
}

Operand compileNumber(const QString &raw)
{
    QString text = raw;
    if (text.endsWith(u'f') || text.endsWith(u'F'))
        text.chop(1);
    bool ok = false;
    // An integer beyond 2147483647, such as 3000000000, is refused and not turned into a float,
    // because the float path below asks for a dot or an exponent; 1e3 becomes the float 1000.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (ok && value >= -2147483647LL && value <= 2147483647LL)
        return constant(qint32(value), Int32);
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d) && (text.contains(u'.') || text.contains(u'e') || text.contains(u'E')))
        return floatConstant(float(d));
    fail(tr("число %1").arg(raw));
}

Operand compileNode(Compiler &c, const EV3VmSyntax::Expression &node)
{
    using namespace EV3VmSyntax;
    switch (node.kind) {
    case NoExpression: return Operand();
    case NumberExpression: return compileNumber(node.text);
    case BooleanExpression: return constant(node.text == QLatin1String("true") ? 1 : 0, Bool);
    case StringExpression: return textConstant(node.text);
    case NameExpression: return lookupName(c, node.text);
    case CallExpression: return compileCall(c, node.text, node.children);
    case UnaryExpression: {
        if (node.children.size() != 1)
            fail(tr("выражение"));
        const Operand v = compileExpression(c, node.children.first());
        if (node.text == QLatin1String("!")) {
            const Operand b = convert(c, v, Bool);
            if (b.intConstant)
                return constant(*b.intConstant ? 0 : 1, Bool);
            const Operand r = allocateVariable(c, Bool);
            // 0x28 is the one-byte form of ^, so b ^ 1 turns 0 into 1 and 1 into 0.
            emit(c, 0x28, {b, constant(1), r});
            return r;
        }
        if (!isNumeric(v.type))
            fail(tr("операция %1").arg(node.text));
        if (node.text == QLatin1String("+"))
            return convert(c, v, v.type == Float ? Float : Int32);
        if (node.text == QLatin1String("-")) {
            if (v.floatConstant)
                return floatConstant(-*v.floatConstant);
            // INT32_MIN has no positive counterpart in 32 bits, so it is left to the subtraction 0
            // - v, which Python mode checks for overflow.
            if (v.intConstant && *v.intConstant != INT32_MIN)
                return constant(-*v.intConstant, Int32);
            return pythonArithmetic(c, QStringLiteral("-"), constant(0, Int32), v, node.line);
        }
        // x ^ -1 flips the bits, so ~5 gives -6; applyOperator refuses a Float.
        if (node.text == QLatin1String("~"))
            return applyOperator(c, QStringLiteral("^"), v, constant(-1, Int32));
        fail(tr("операция %1").arg(node.text));
    }
    case BinaryExpression: {
        if (node.children.size() != 2)
            fail(tr("выражение"));
        const Operand left = compileExpression(c, node.children[0]);
        if (node.text == QLatin1String("&&") || node.text == QLatin1String("||")) {
            const Operand r = allocateVariable(c, Bool);
            // r already has the answer when the branch skips the right side: 0x41 jumps on false
            // for &&, 0x42 on true for ||. The right side is compiled after the branch, so its
            // code and its run-time checks are skipped with it.
            store(c, left, r);
            const int l = newLabel(c);
            emitBranch(c, node.text == QLatin1String("&&") ? 0x41 : 0x42, l, {r});
            store(c, compileExpression(c, node.children[1]), r);
            placeLabel(c, l);
            return r;
        }
        const Operand right = compileExpression(c, node.children[1]);
        return pythonArithmetic(c, node.text, left, right, node.line);
    }
    case CastExpression:
        if (node.children.size() != 1)
            fail(tr("выражение"));
        if (node.text == QLatin1String("PythonInt"))
            return pythonInt(c, compileExpression(c, node.children.first()), node.line);
        return cast(c, node.text, compileExpression(c, node.children.first()));
    case ConditionalExpression:
        if (node.children.size() != 3)
            fail(tr("выражение"));
        return compileConditional(c, node);
    case ComparisonExpression: return compileComparisonChain(c, node);
    default: fail(tr("выражение"));
    }
}

} // namespace

Operand compileExpression(Compiler &c, const EV3VmSyntax::Expression &node)
{
    const qint32 outer = c.line;
    if (node.line)
        c.line = qint32(node.line);
    try {
        const Operand result = compileNode(c, node);
        c.line = outer;
        return result;
    } catch (Unsupported &error) {
        c.line = outer;
        if (error.line == 0)
            error.line = qint32(node.line);
        throw;
    }
}

Operand convert(Compiler &c, const Operand &operand, ValueType target)
{
    if (operand.type == target)
        return operand;
    if (!isNumeric(operand.type) || !isNumeric(target))
        fail(tr("несовместимые типы"));
    if (target == Bool) {
        if (operand.intConstant)
            return constant(*operand.intConstant != 0 ? 1 : 0, Bool);
        if (operand.floatConstant)
            return constant(*operand.floatConstant != 0 ? 1 : 0, Bool);
        // Comparing with zero instead of narrowing keeps 0.5 and 256 true.
        return compare(c, 0x50, operand, operand.type == Float ? floatConstant(0) : constant(0, Int32));
    }
    if (target == Float && operand.intConstant)
        return floatConstant(float(*operand.intConstant));
    if ((target == Int32 || target == Int16) && operand.intConstant) {
        const qint32 v = *operand.intConstant;
        if (target == Int32 || (v >= -32767 && v <= 32767))
            return constant(v, target);
    }
    if ((target == Int32 || target == Int16) && operand.floatConstant) {
        // Folding cuts towards zero, so -2.7 becomes -2. NaN and values outside the range fall
        // through to the run-time conversion.
        const double x = *operand.floatConstant;
        if (std::isfinite(x) && x > -2147483648.0 && x <= 2147483647.0) {
            const double t = std::trunc(x);
            if (target == Int32 || (t >= -32767 && t <= 32767))
                return constant(qint32(t), target);
        }
    }
    const Operand r = allocateVariable(c, target);
    // The opcodes form a table of source class by target class: Int32 to Float is 0x30 + 4 * 2 + 3
    // = 0x3B.
    emit(c, 0x30 + 4 * dataClass(operand.type) + dataClass(target), {operand, r});
    return r;
}

// Accepts an integer constant in the range or a float constant without a fraction: 2.0 gives 2,
// while 2.5, NaN and values not known at compile time end in an error that names the subject and
// the range.
qint32 requireConstant(const Operand &operand, const QString &subject, qint32 lowest, qint32 highest)
{
    if (operand.intConstant && *operand.intConstant >= lowest && *operand.intConstant <= highest)
        return *operand.intConstant;
    if (operand.floatConstant) {
        const double x = *operand.floatConstant;
        if (x >= lowest && x <= highest && x == std::floor(x))
            return qint32(x);
    }
    fail(tr("%1 требует постоянное значение в диапазоне %2–%3").arg(subject).arg(lowest).arg(highest));
}

namespace {

// What the names of the Python operators ("py/", "py//", ...) start with.
constexpr QLatin1String kPythonOperator("py");

// C++: a float whose whole part does not fit an int (or NaN) has no integer
// value; the conversion ends the program with its error, as on the other routes.
Operand checkedInteger(Compiler &c, const Operand &operand, ValueType target)
{
    if (c.mode != SourceMode::Cpp || operand.type != Float || !(target == Int32 || target == Int16 || target == Int8))
        return operand;
    if (operand.floatConstant) {
        // The comparison is negated so that NaN fails it too. The bounds are those of 32 bits even
        // for a narrower target.
        const double x = *operand.floatConstant;
        if (!(x > -2147483649.0 && x < 2147483648.0))
            fail(tr("число вне диапазона целого EV3"));
        return operand;
    }
    // The branches catch NaN, values from 2147483648 up and values below -2147483648. The upper
    // test uses 2147483648 because a float cannot hold 2147483647. With one text and one line, the
    // three share a trap.
    const QString error = QStringLiteral("Integer out of range");
    emitRuntimeError(c, 0x43, {operand}, error);
    emitRuntimeError(c, 0x7B, {operand, floatConstant(2147483648.0f)}, error);
    emitRuntimeError(c, 0x67, {operand, floatConstant(-2147483648.0f)}, error);
    return operand;
}

} // namespace

Operand cast(Compiler &c, const QString &typeName, const Operand &operand)
{
    if (typeName == QLatin1String("PythonInt"))
        return pythonInt(c, operand);
    const ValueType code = typeCode(typeName);
    if (code == Void)
        fail(tr("преобразование в %1").arg(typeName));
    if (isNumeric(code)) {
        Operand o = operand;
        // convert refuses enumerations, so they pass as numbers: a constant as Int32, which lets
        // it fold, and a variable as Int8, because it occupies one byte.
        if (isEnumeration(o.type))
            o = retyped(o, o.intConstant ? Int32 : Int8);
        return convert(c, checkedInteger(c, o, code), code);
    }
    if (operand.type == code)
        return operand;
    // A number becomes an enumeration only as a constant in range, so SensorPort from 5 is a
    // compile error and no run-time check is emitted.
    const auto [low, high] = enumerationRange(code);
    const qint32 value = requireConstant(operand, typeName, low, high);
    return constant(value, code);
}

// In C++ mode a Float bound for an integer variable is range-checked before the conversion. 0x30 +
// 5 * class is the diagonal of convert's opcode table, a move between equal types: 0x3A for Int32.
void store(Compiler &c, const Operand &value, const Operand &variable)
{
    const Operand v = convert(c, checkedInteger(c, value, variable.type), variable.type);
    emit(c, 0x30 + 5 * dataClass(variable.type), {v, variable});
}

// Two values of one enumeration are compared as bytes with the base opcode itself. Otherwise both
// sides become Float if either is, else Int32, so < on floats is 0x44 + 3 = 0x47. An enumeration
// against a number fails in convert.
Operand compare(Compiler &c, int base, const Operand &a, const Operand &b)
{
    if (a.type == b.type && isEnumeration(a.type)) {
        const Operand r = allocateVariable(c, Bool);
        emit(c, base, {a, b, r});
        return r;
    }
    const ValueType common = (a.type == Float || b.type == Float) ? Float : Int32;
    const Operand left = convert(c, a, common);
    const Operand right = convert(c, b, common);
    const Operand r = allocateVariable(c, Bool);
    emit(c, base + dataClass(common), {left, right, r});
    return r;
}

// Python divisions and comparisons branch off first. The rest is computed in Float if either side
// is Float, else in Int32, so true + true gives the Int32 2, and its result is a fresh local that
// callers may overwrite.
Operand applyOperator(Compiler &c, const QString &op, const Operand &left, const Operand &right)
{
    if (op.startsWith(kPythonOperator))
        return pythonDivide(c, op, left, right);
    const int cmp = comparisonBase(op);
    if (cmp >= 0)
        return compare(c, cmp, left, right);
    const ValueType common = (left.type == Float || right.type == Float) ? Float : Int32;
    const int base = arithmeticBase(op);
    const bool remainder = op == QLatin1String("%");
    if ((base < 0 && !remainder)
        || (common == Float
            && (op == QLatin1String("|") || op == QLatin1String("&") || op == QLatin1String("^") || remainder)))
        fail(tr("операция %1").arg(op));
    const Operand l = convert(c, left, common);
    const Operand r = convert(c, right, common);
    // An integer zero divisor ends the program with its error.
    if ((remainder || (op == QLatin1String("/") && common == Int32)) && !(r.intConstant && *r.intConstant != 0))
        emitRuntimeError(c, 0x6E, {r, constant(0)}, QStringLiteral("Division by zero"));
    // The smallest int divided by -1 is beyond 32 bits: an error, as on the
    // desktop and brick builds.
    if (c.mode == SourceMode::Cpp && common == Int32 && (remainder || op == QLatin1String("/"))
        && !(r.intConstant && *r.intConstant != -1) && !(l.intConstant && *l.intConstant != INT32_MIN)) {
        // Reached unless a constant operand already rules the case out. A divisor other than -1
        // jumps past the test of the dividend.
        const int fits = newLabel(c);
        emitBranch(c, 0x72, fits, {r, constant(-1)});
        emitRuntimeError(c, 0x6E, {l, constant(INT32_MIN)}, QStringLiteral("Integer overflow in division"));
        placeLabel(c, fits);
    }
    const Operand result = allocateVariable(c, common);
    if (remainder)
        emit(c, 0x8D, {constant(19), l, r, result});
    else
        emit(c, base + dataClass(common), {l, r, result});
    return result;
}

namespace {

// Ends the program when the branch is taken, with the error and its line on the screen.
void pythonTrap(Compiler &c, int opcode, const QList<Operand> &operands, const QString &error, quint32 line)
{
    // The opcode branches to the trap when the error holds; otherwise the next jump passes over
    // it. Leaving through endLabel takes the program to the code that stops the motors.
    const int ok = newLabel(c);
    const int trap = newLabel(c);
    emitBranch(c, opcode, trap, operands);
    emitJump(c, ok);
    placeLabel(c, trap);
    showRuntimeError(c, error, qint32(line));
    emitJump(c, c.endLabel);
    placeLabel(c, ok);
}

// A zero divisor: ZeroDivisionError with its line for a Python program;
// otherwise (and without a line) the program just ends.
void zeroDivisorTrap(Compiler &c, int opcode, const QList<Operand> &operands, quint32 line)
{
    if (c.mode == SourceMode::Python && line)
        pythonTrap(c, opcode, operands, QStringLiteral("ZeroDivisionError"), line);
    else
        emitBranch(c, opcode, c.endLabel, operands);
}

} // namespace

// Rounds the quotient down and gives the remainder the divisor's sign. A constant zero divisor is
// a compile error; others are tested at run time before the division. py/ works in Float even for
// two integers, so 7 and 2 give 3.5.
Operand pythonDivide(Compiler &c, const QString &op, const Operand &left, const Operand &right, quint32 line)
{
    if ((right.intConstant && *right.intConstant == 0) || (right.floatConstant && *right.floatConstant == 0))
        fail(tr("Деление на ноль."));
    if (op == QLatin1String("py/")) {
        const Operand divisor = convert(c, right, Float);
        zeroDivisorTrap(c, 0x6F, {divisor, floatConstant(0)}, line);
        const Operand dividend = convert(c, left, Float);
        return applyOperator(c, QStringLiteral("/"), dividend, divisor);
    }
    const bool floor = op == QLatin1String("py//");
    if (left.type == Float || right.type == Float) {
        // Float operands: q = floor(a / b), r = a - b * q, as Python defines them.
        const Operand b = convert(c, right, Float);
        zeroDivisorTrap(c, 0x6F, {b, floatConstant(0)}, line);
        const Operand a = convert(c, left, Float);
        // For a = -7.5 and b = 2, a / b is -3.75, q is -4 and the remainder is -7.5 - 2 * -4 =
        // 0.5.
        const Operand q = mathFloat(c, 3, applyOperator(c, QStringLiteral("/"), a, b));
        if (floor)
            return q;
        return applyOperator(c, QStringLiteral("-"), a, applyOperator(c, QStringLiteral("*"), b, q));
    }
    const Operand a = convert(c, left, Int32);
    const Operand b = convert(c, right, Int32);
    zeroDivisorTrap(c, 0x6E, {b, constant(0)}, line);
    if (floor && c.mode == SourceMode::Python && line && !(b.intConstant && *b.intConstant != -1)) {
        // INT32_MIN // -1 is beyond 32 bits.
        const int fits = newLabel(c);
        emitBranch(c, 0x72, fits, {b, constant(-1)});
        pythonTrap(c, 0x6E, {a, constant(INT32_MIN)}, QStringLiteral("OverflowError"), line);
        placeLabel(c, fits);
    }
    // These two cut towards zero, so a nonzero remainder whose sign differs from b's needs a
    // correction: -7 and 2 give -3 and -1, which become -4 by subtracting 1 and 1 by adding b. It
    // comes after the sign tests because result and rem are the same local when the remainder is
    // wanted.
    const Operand rem = applyOperator(c, QStringLiteral("%"), a, b);
    const Operand result = floor ? applyOperator(c, QStringLiteral("/"), a, b) : rem;
    const int exact = newLabel(c);
    emitBranch(c, 0x6E, exact, {rem, constant(0)});
    const Operand d = compare(c, 0x44, b, constant(0));
    const Operand s = compare(c, 0x44, rem, constant(0));
    const Operand x = compare(c, 0x50, d, s);
    emitBranch(c, 0x41, exact, {x});
    if (floor)
        emit(c, 0x16, {result, constant(1), result});
    else
        emit(c, 0x12, {result, b, result});
    placeLabel(c, exact);
    return result;
}

Operand pythonArithmetic(Compiler &c, const QString &op, const Operand &left, const Operand &right, quint32 line)
{
    const bool sum = op == QLatin1String("+");
    const bool difference = op == QLatin1String("-");
    const bool product = op == QLatin1String("*");
    if (c.mode == SourceMode::Python && op.startsWith(kPythonOperator))
        return pythonDivide(c, op, left, right, line);
    // Integers outside Python mode, and floats in every mode, skip the overflow checks below.
    if (c.mode != SourceMode::Python || !(sum || difference || product) || !isNumeric(left.type)
        || !isNumeric(right.type) || left.type == Float || right.type == Float)
        return applyOperator(c, op, left, right);
    // Python's integers do not wrap: a result beyond the brick's 32 bits is an error.
    const Operand a = convert(c, left, Int32);
    const Operand b = convert(c, right, Int32);
    const Operand r = applyOperator(c, op, a, b);
    const QString overflow = QStringLiteral("OverflowError");
    if (sum || difference) {
        // Signed overflow: the result's sign differs from both operands' (a sum)
        // or from a's where a and b differ in sign (a difference).
        const Operand x = allocateVariable(c, Int32);
        const Operand y = allocateVariable(c, Int32);
        // For 2147483647 + 1, r is INT32_MIN; a ^ r and b ^ r are both negative, so their AND is
        // negative and the trap is taken.
        emit(c, 0x2A, {a, r, x});
        emit(c, 0x2A, {sum ? b : a, sum ? r : b, y});
        emit(c, 0x26, {x, y, x});
        pythonTrap(c, 0x66, {x, constant(0)}, overflow, line);
        return r;
    }
    // A product: r / a must give b back; a = -1 overflows only for b = INT32_MIN.
    const int done = newLabel(c);
    const int minusOne = newLabel(c);
    // a = 0 cannot overflow and must not reach the division. For 65536 * 65536 the product wraps
    // to 0, and 0 / 65536 differs from b, so the trap is taken. a = -1 is split off because
    // INT32_MIN / -1 would itself overflow.
    emitBranch(c, 0x6E, done, {a, constant(0)});
    emitBranch(c, 0x6E, minusOne, {a, constant(-1)});
    const Operand q = allocateVariable(c, Int32);
    emit(c, 0x1E, {r, a, q});
    pythonTrap(c, 0x72, {q, b}, overflow, line);
    emitJump(c, done);
    placeLabel(c, minusOne);
    pythonTrap(c, 0x6E, {b, constant(INT32_MIN)}, overflow, line);
    placeLabel(c, done);
    return r;
}

// Gives the whole part as an Int32. Float constants are checked and folded at compile time, other
// floats are tested before the conversion. Without a line, or outside Python mode, a failed test
// jumps to endLabel with no message.
Operand pythonInt(Compiler &c, const Operand &operand, quint32 line)
{
    if (operand.type != Float)
        return convert(c, operand, Int32);
    if (operand.floatConstant) {
        const double x = *operand.floatConstant;
        if (!(x > -2147483648.0 && x < 2147483648.0))
            fail(tr("Число вне диапазона целого EV3."));
        return constant(qint32(std::trunc(x)), Int32);
    }
    // NaN is a ValueError, a value beyond 32 bits an OverflowError.
    if (c.mode == SourceMode::Python && line) {
        pythonTrap(c, 0x43, {operand}, QStringLiteral("ValueError"), line);
        pythonTrap(c, 0x7B, {operand, floatConstant(2147483648.0f)}, QStringLiteral("OverflowError"), line);
        // Swapping the operands lets the same greater-or-equal branch test the lower bound.
        pythonTrap(c, 0x7B, {floatConstant(-2147483648.0f), operand}, QStringLiteral("OverflowError"), line);
    } else {
        emitBranch(c, 0x43, c.endLabel, {operand});
        emitBranch(c, 0x7B, c.endLabel, {operand, floatConstant(2147483648.0f)});
        emitBranch(c, 0x7B, c.endLabel, {floatConstant(-2147483648.0f), operand});
    }
    // The whole part is taken in Float first, as std::trunc does for a constant, so 2.9 becomes
    // 2.0 and then 2.
    const Operand t = allocateVariable(c, Float);
    emit(c, 0x8D, {constant(21), operand, constant(0), t});
    return convert(c, t, Int32);
}

Operand mathFloat(Compiler &c, int sub, const Operand &operand)
{
    const Operand v = convert(c, operand, Float);
    const Operand r = allocateVariable(c, Float);
    emit(c, 0x8D, {constant(sub), v, r});
    return r;
}

// Expects low not to exceed high. An integer constant stays Int32 and uses the bounds cut towards
// zero; other operands give a Float, so the result's type depends on the operand.
Operand clamp(Compiler &c, const Operand &operand, float low, float high)
{
    if (operand.intConstant) {
        const qint32 lo = qint32(std::trunc(low));
        const qint32 hi = qint32(std::trunc(high));
        return constant(std::clamp(*operand.intConstant, lo, hi), Int32);
    }
    if (operand.floatConstant) {
        const float x = *operand.floatConstant;
        return floatConstant(std::isnan(x) ? x : std::clamp(x, low, high));
    }
    const Operand v = convert(c, operand, Float);
    const Operand r = allocateVariable(c, Float);
    // convert may hand back the caller's own variable, so the value is copied before a bound is
    // written over it.
    store(c, v, r);
    const std::pair<int, float> bounds[2] = {{0x44, low}, {0x48, high}};
    for (const auto &[base, bound] : bounds) {
        const int l = newLabel(c);
        const Operand cond = compare(c, base, r, floatConstant(bound));
        emitBranch(c, 0x41, l, {cond});
        store(c, floatConstant(bound), r);
        placeLabel(c, l);
    }
    return r;
}

// Searches from the innermost scope outwards and then the named constants, so a program's own
// variable hides a port name. With a leading :: the search starts at scope 0 and skips the inner
// ones.
Operand lookupName(Compiler &c, const QString &name)
{
    const QString text = stripGlobalScope(name);
    const bool global = name.startsWith(QLatin1String("::"));
    for (qsizetype i = global ? 0 : c.scopes.size() - 1; i >= 0; --i) {
        const auto it = c.scopes[i].constFind(text);
        if (it != c.scopes[i].constEnd())
            return it->value;
    }
    const auto it = c.namedConstants.constFind(text);
    if (it != c.namedConstants.constEnd())
        return *it;
    fail(tr("имя %1").arg(text));
}

Operand lookupAssignable(Compiler &c, const QString &name)
{
    const QString text = stripGlobalScope(name);
    const bool global = name.startsWith(QLatin1String("::"));
    for (qsizetype i = global ? 0 : c.scopes.size() - 1; i >= 0; --i) {
        const auto it = c.scopes[i].constFind(text);
        if (it != c.scopes[i].constEnd()) {
            // A constant ends the search even if an outer scope has a variable of that name,
            // because it hides that variable. Named constants are not consulted, so port names
            // cannot be assigned.
            if (it->constant)
                break;
            return it->value;
        }
    }
    fail(tr("присваивание %1").arg(text));
}

} // namespace EV3VmCompiler
