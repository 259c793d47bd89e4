// Statements, inline user functions and the argument operations of the
// library calls.

#include "ev3vm/EV3VmCompilerInternal.h"

#include <cmath>

namespace EV3VmCompiler {

namespace {

// Binds a name in the innermost scope, either to a folded constant or to a new variable. Reusing a
// name from an outer scope is allowed; a global may not take the name of a named constant.
void compileDeclaration(Compiler &c, const EV3VmSyntax::Statement &s, bool global)
{
    if (c.scopes.last().contains(s.name) || (global && c.namedConstants.contains(s.name)))
        fail(tr("повторное имя %1").arg(s.name));
    // The initializer is compiled before the name is inserted, so the new name is not yet visible
    // in it.
    Operand init = compileExpression(c, s.expression);
    ValueType type = typeCode(s.type);
    if (s.type == QLatin1String("auto"))
        type = init.type;
    if (type == Void || type == Text)
        fail(tr("объявление %1").arg(s.name));
    // Without an initial value a numeric variable starts at zero, while a constant or a
    // non-numeric type is refused. An auto declaration has already failed above, since its type
    // would be Void.
    if (init.type == Void) {
        if (s.isConstant || !isNumeric(type))
            fail(tr("начальное значение %1").arg(s.name));
        init = constant(0, Int32);
    }
    init = convert(c, init, type);
    // A constant with a known value gets no variable and no store; the scope entry holds the
    // operand itself. Ports can therefore be named this way and still pass the constant checks in
    // motorPort and sensorPortIndex.
    if (s.isConstant && init.isConstant()) {
        c.scopes.last().insert(s.name, ScopeEntry{init, true});
        return;
    }
    // Non-numeric types can exist only as folded constants, so reaching this point with one is an
    // error.
    if (!isNumeric(type))
        fail(tr("динамическое значение %1").arg(s.name));
    const Operand v = allocateVariable(c, type);
    store(c, init, v);
    c.scopes.last().insert(s.name, ScopeEntry{v, s.isConstant});
}

// Lowers the three loop kinds to one layout: setup, start label, condition, body, continue label,
// update, jump back, end label. A do-while tests its condition at the bottom instead.
void compileLoop(Compiler &c, const EV3VmSyntax::Statement &s)
{
    const int start = newLabel(c);
    const int next = newLabel(c);
    const int end = newLabel(c);
    // The loop's own scope keeps a variable declared in the setup visible to condition, body and
    // update, and drops it afterwards.
    c.scopes.append(QHash<QString, ScopeEntry>());
    compileBlock(c, s.setup, false);
    placeLabel(c, start);
    const bool doWhile = s.kind == EV3VmSyntax::DoWhileStatement;
    // A loop without a condition gets no exit test here and runs until something inside it jumps
    // out.
    if (!doWhile && s.expression.kind != EV3VmSyntax::NoExpression)
        emitBranch(c, 0x41, end, {convert(c, compileExpression(c, s.expression), Bool)});
    c.loops.append(LoopLabels{end, next});
    compileBlock(c, s.body, true);
    // The continue label stands before the update, so continue still advances a for loop, and in a
    // do-while it still reaches the condition.
    placeLabel(c, next);
    compileBlock(c, s.update, false);
    c.loops.removeLast();
    if (doWhile)
        emitBranch(c, 0x42, start, {convert(c, compileExpression(c, s.expression), Bool)});
    else
        emitJump(c, start);
    placeLabel(c, end);
    c.scopes.removeLast();
}

// Emits the code for one statement. Line tracking and the line number on errors are left to
// compileStatement.
void compileStatementBody(Compiler &c, const EV3VmSyntax::Statement &s, bool global)
{
    using namespace EV3VmSyntax;
    switch (s.kind) {
    case BlockStatement: compileBlock(c, s.body, true); return;
    case DeclareStatement: compileDeclaration(c, s, global); return;
    case AssignStatement: {
        const Operand target = lookupAssignable(c, s.name);
        Operand value = compileExpression(c, s.expression);
        // A compound operator loses its last character: "+=" becomes "+", applied to the target
        // and the new value before the store.
        if (s.type != QLatin1String("="))
            value = pythonArithmetic(c, s.type.chopped(s.type.isEmpty() ? 0 : 1), target, value, s.line);
        store(c, value, target);
        return;
    }
    case ExpressionStatement: compileExpression(c, s.expression); return;
    case IfStatement: {
        const Operand condition = convert(c, compileExpression(c, s.expression), Bool);
        const int elseLabel = newLabel(c);
        // Opcode 0x41 jumps when the condition is false, here past the body to the else part or
        // the end.
        emitBranch(c, 0x41, elseLabel, {condition});
        compileBlock(c, s.body, true);
        if (s.otherwise.isEmpty()) {
            placeLabel(c, elseLabel);
            return;
        }
        const int end = newLabel(c);
        emitJump(c, end);
        placeLabel(c, elseLabel);
        compileBlock(c, s.otherwise, true);
        placeLabel(c, end);
        return;
    }
    case WhileStatement:
    case DoWhileStatement:
    case ForStatement: compileLoop(c, s); return;
    case BreakStatement:
    case ContinueStatement:
        // Labels come from the innermost loop, the last entry that compileLoop pushed.
        if (c.loops.isEmpty())
            fail(tr("выход вне цикла"));
        emitJump(c, s.kind == BreakStatement ? c.loops.last().breakLabel : c.loops.last().continueLabel);
        return;
    case ReturnStatement:
        // Inside an inlined function a return is a store into the result variable and a jump to
        // the label after the body; no call is left to return from.
        if (!c.frames.isEmpty()) {
            // The frame is copied because a reference into c.frames would not survive the list
            // growing if the expression inlines another call.
            const FunctionFrame frame = c.frames.last();
            if (frame.result.type != Void)
                store(c, compileExpression(c, s.expression), frame.result);
            emitJump(c, frame.returnLabel);
            return;
        }
        if (s.expression.kind == NoExpression)
            fail(tr("возврат без значения из main"));
        // The value returned by main must convert to Int32, but the converted operand is not used;
        // only the jump to the end label follows.
        convert(c, compileExpression(c, s.expression), Int32);
        emitJump(c, c.endLabel);
        return;
    case GotoStatement:
    case LabelStatement: fail(tr("переход goto"));
    default: return;
    }
}

} // namespace

void compileStatement(Compiler &c, const EV3VmSyntax::Statement &s, bool global)
{
    const qint32 outer = c.line;
    if (s.line)
        c.line = qint32(s.line);
    try {
        compileStatementBody(c, s, global);
        c.line = outer;
    } catch (Unsupported &error) {
        c.line = outer;
        // Nested statements rethrow through here, and the first one with a nonzero line sets it.
        // The error thus reports the innermost known line, not that of the outer block.
        if (error.line == 0)
            error.line = qint32(s.line);
        throw;
    }
}

// Callers pass newScope as false when they have already pushed a scope that the statements must
// share, such as a loop's setup or a function's parameters.
void compileBlock(Compiler &c, const QList<EV3VmSyntax::Statement> &list, bool newScope)
{
    if (newScope)
        c.scopes.append(QHash<QString, ScopeEntry>());
    for (const EV3VmSyntax::Statement &s : list)
        compileStatement(c, s, false);
    if (newScope)
        c.scopes.removeLast();
}

// Expands the function body at the place of the call, so two calls emit the body twice. Arguments
// are copied into fresh variables, and assigning to a parameter leaves the caller's variable
// alone. Returns the result variable, or an empty operand for a Void function.
Operand compileUserCall(Compiler &c, const QString &name, const EV3VmSyntax::Function &function,
                        const QList<Operand> &arguments)
{
    // Inline expansion cannot end for a function that reaches itself.
    if (c.expanding.contains(name))
        fail(tr("рекурсивный вызов %1").arg(name));
    const ValueType type = typeCode(function.type);
    const Operand result = type != Void ? allocateVariable(c, type) : Operand();
    const int returnLabel = newLabel(c);
    c.scopes.append(QHash<QString, ScopeEntry>());
    for (int i = 0; i < function.parameters.size(); ++i) {
        const Operand p = allocateVariable(c, typeCode(function.parameters[i].type));
        store(c, arguments.value(i), p);
        c.scopes.last().insert(function.parameters[i].name, ScopeEntry{p, false});
    }
    c.expanding.append(name);
    // Pushed only around the body, so a return statement in it finds this label and result
    // variable as the last frame.
    c.frames.append(FunctionFrame{returnLabel, result});
    compileBlock(c, function.body, false);
    c.frames.removeLast();
    c.expanding.removeLast();
    c.scopes.removeLast();
    // Falling off the end of the body and jumping from a return both arrive here.
    placeLabel(c, returnLabel);
    return result;
}

// Both bounds are inclusive.
void checkArgumentCount(const QString &name, const QList<Operand> &arguments, int least, int most)
{
    if (arguments.size() < least || arguments.size() > most)
        fail(tr("аргументы %1").arg(name));
}

// A missing optional flag counts as true, which makes braking and waiting the default in the motor
// calls.
Operand boolArgument(Compiler &c, const QList<Operand> &arguments, int index)
{
    if (index < arguments.size())
        return convert(c, arguments[index], Bool);
    return constant(1, Bool);
}

// A constant duration is checked while compiling: negative fails and zero emits nothing. A
// computed one gets a runtime check for negative values instead.
void compileWait(Compiler &c, const Operand &duration)
{
    const Operand d = convert(c, duration, Int32);
    if (d.intConstant) {
        if (*d.intConstant < 0)
            fail(tr("отрицательное время ожидания"));
        if (*d.intConstant == 0)
            return;
    } else {
        emitRuntimeError(c, 0x66, {d, constant(0)}, negativeWaitError());
    }
    const Operand t = allocateVariable(c, Int32);
    // The first instruction gets the duration and t, the second only t, so both must name the same
    // variable and stay in this order.
    emit(c, 0x85, {d, t});
    emit(c, 0x86, {t});
}

// In Python mode a port counts as configured without a setting; otherwise the motor must be
// present and its type must not be "none".
bool motorConfigured(const Compiler &c, int port)
{
    if (c.mode == SourceMode::Python)
        return true;
    return c.motorPresent[port] && c.motorTypes[port] != QLatin1String("none");
}

// Motor port constants already count from zero, A to D as 0 to 3, unlike sensor ports, which start
// at 1.
int motorPort(const Operand &operand)
{
    if (operand.type != MotorPort || !operand.intConstant || *operand.intConstant < 0 || *operand.intConstant > 3)
        fail(tr("порт мотора должен быть константой A–D"));
    return *operand.intConstant;
}

// Builds one bit for each port: A and C give 1 | 4 = 5. Naming a port twice fails.
int motorPortMask(const QList<Operand> &arguments, int count)
{
    int mask = 0;
    for (int i = 0; i < count && i < arguments.size(); ++i) {
        const int bit = 1 << motorPort(arguments[i]);
        if (mask & bit)
            fail(tr("для списка моторов нужны разные порты"));
        mask |= bit;
    }
    return mask;
}

void stopMotors(Compiler &c, int mask, const Operand &brake)
{
    const Operand b = convert(c, brake, Bool);
    emit(c, 0xA3, {constant(0), constant(mask), b});
}

QString negativeWaitError()
{
    return QStringLiteral("Negative wait");
}

QString negativeMotorTimeError()
{
    return QStringLiteral("Negative motor time");
}

QString motorValueError()
{
    return QStringLiteral("Invalid motor value");
}

// Produces an Int8 from -100 to 100, which fits the Int8 range. Constants are folded, and floats
// round half away from zero: 62.5 gives 63 and -62.5 gives -63.
Operand motorPower(Compiler &c, const Operand &value)
{
    const Operand v = clamp(c, value, -100, 100);
    if (v.intConstant)
        return constant(*v.intConstant, Int8);
    if (v.floatConstant) {
        if (std::isnan(*v.floatConstant)) {
            // For a constant NaN the error is emitted without a condition, and the zero only gives
            // the caller an operand to go on with.
            emitRuntimeError(c, 0x40, {}, motorValueError());
            return constant(0, Int8);
        }
        return constant(qint32(std::round(*v.floatConstant)), Int8);
    }
    const Operand r = mathFloat(c, 5, v);
    // NaN has to be caught before the conversion, as an Int8 cannot represent it.
    emitRuntimeError(c, 0x43, {r}, motorValueError());
    return convert(c, r, Int8);
}

// Returns the part of the mask whose motors are configured as reversed. It also acts as the
// configuration check, failing on the first port in the mask without a motor.
int reversedMotors(const Compiler &c, int mask)
{
    int reversed = 0;
    for (int port = 0; port < 4; ++port) {
        if (!(mask & (1 << port)))
            continue;
        if (!motorConfigured(c, port))
            fail(tr("мотор не настроен для порта %1").arg(portLetter(port)));
        if (c.motorReversed[port])
            reversed |= 1 << port;
    }
    return reversed;
}

// Sets speed or power for the motors in the mask, with the negated value for reversed ones. With
// start off, the caller must emit the start instruction itself, as setMotorSpeedPair does.
void startMotors(Compiler &c, int mask, bool speed, const Operand &value, bool start)
{
    const int forward = mask & ~reversedMotors(c, mask);
    c.motorsUsed |= mask;
    emit(c, 0xA7, {constant(0), constant(mask), constant(1)});
    const int opcode = speed ? 0xA5 : 0xA4;
    if (forward)
        emit(c, opcode, {constant(0), constant(forward), motorPower(c, value)});
    const int reversed = mask & ~forward;
    if (reversed) {
        Operand negated;
        if (value.floatConstant)
            negated = floatConstant(-*value.floatConstant);
        else if (value.intConstant && *value.intConstant != INT32_MIN)
            negated = constant(-*value.intConstant, Int32);
        else
            negated = applyOperator(c, QStringLiteral("-"), floatConstant(0), value);
        emit(c, opcode, {constant(0), constant(reversed), motorPower(c, negated)});
    }
    if (start)
        emit(c, 0xA6, {constant(0), constant(mask)});
}

// An empty mask emits nothing, so angleRun can pass its forward and reversed parts without testing
// them.
void emitStepSpeed(Compiler &c, int mask, const Operand &speed, const Operand &degrees, const Operand &brake)
{
    if (mask)
        emit(c, 0xAE, {constant(0), constant(mask), speed, constant(0), degrees, constant(0), brake});
}

} // namespace EV3VmCompiler
