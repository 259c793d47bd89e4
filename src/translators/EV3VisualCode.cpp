/*
 * Turns the C++ text that the visual editor generates into a Python or BASIC program for the EV3
 * brick. generate parses the source, collects port names and hands a RenderContext to
 * renderProgram, which walks the statement and expression trees recursively. Statement renderers
 * append finished lines to the context's output, while expression renderers return text for the
 * caller to place. Names must be entered in the context before code that uses them is rendered,
 * since declarations, types and shared globals decide how a name is written. A construct with no
 * counterpart throws Unsupported, which generate turns into an error message and an empty result,
 * so no half-translated program gets out.
 */
#include "translators/EV3VisualCode.h"

#include "core/Localization.h"
#include "core/ProgramLanguage.h"
#include "ev3vm/EV3VmSyntax.h"
#include "translators/SourceTreeFallback.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace studio::EV3VisualCode {

using EV3VmSyntax::Expression;
using EV3VmSyntax::Statement;

namespace {

// The one error of the renderer: the construct that has no rendering.
struct Unsupported
{
    // Shown to the user in the final message, so it holds an operator, a name or a translated
    // phrase.
    QString construct;
};

// Being noreturn lets a function with a result end in refuse without a dummy return after it. The
// exception unwinds the whole recursion up to generate, so callers need no error checks of their
// own.
[[noreturn]] void refuse(const QString &construct)
{
    throw Unsupported{construct};
}

// When this is not empty it is the only command file tried, and the usual places are skipped.
QString commandsFileOverride;
// No value means the file has not been read yet. An empty table is a value too, so a failed read
// is not repeated on each lookup.
std::optional<QHash<QString, QString>> commandsCache;

} // namespace

// State of one translation, made afresh by generate. It is filled in by aggregate initialisation,
// so the order of the fields must match the initialiser there.
struct RenderContext
{
    // Held by reference: the parsed program must outlive the context.
    const EV3VmSyntax::Program &program;
    // Two tables, motorNames and sensorNames. Each maps a port key such as "A" or "1" to a
    // comma-separated list of names.
    QJsonObject portNames;
    bool python = false;
    // Names known as variables, stored without a leading "::". Entries are only added, and
    // renderName looks here before it considers ports or constants.
    QSet<QString> declared;
    // Python only: globals that some function uses. They live in an ev3.SharedValue, so reads need
    // .Get() and writes need .Set().
    QSet<QString> shared;
    // The C++ type of each declared name. Python assignments consult it to convert the value as
    // C++ would on assignment.
    QHash<QString, QString> types;
    // Numbers the helper variables of range loops, so a nested loop does not overwrite the
    // counters of the loop around it.
    int rangeCounter = 0;
    QString output;
};

// Statements contain expressions and calls contain expressions again, so these functions call each
// other and need declaring ahead.
QString renderStatement(RenderContext &c, const QList<Statement> &statements, int indent, bool inMain);
QString renderExpression(RenderContext &c, const Expression &e);
QString renderCallExpression(RenderContext &c, const QString &name, const QList<Expression> &arguments);
QString renderCall(const QString &name, const QStringList &arguments);
QString quoteString(const RenderContext &c, const QString &text);
QString quoteBasic(const QString &text);

// Adds one line, with four spaces for each indent level. As a line adds at least its newline,
// callers can compare the output size before and after to see whether anything was written.
void emitLine(RenderContext &c, const QString &text, int indent)
{
    c.output += QString(indent * 4, QLatin1Char(' ')) + text + QLatin1Char('\n');
}

// The prefix keeps program names apart from target keywords and from the ev3 module: a variable
// called print becomes kv_print.
QString targetName(const QString &name)
{
    return QStringLiteral("kv_") + name;
}

// Lookups in declared, types and shared use the bare name, so "::speed" and "speed" must come out
// alike.
QString stripGlobalScope(const QString &name)
{
    return name.startsWith(QLatin1String("::")) ? name.mid(2) : name;
}

QString formatCall(const QString &command, const QStringList &arguments)
{
    return command + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Python does not accept an empty block, so a body that wrote nothing gets a pass line. A BASIC
// block is closed by its own end word and may stay empty.
void renderBody(RenderContext &c, const QList<Statement> &statements, int indent, bool inMain)
{
    const qsizetype before = c.output.size();
    renderStatement(c, statements, indent, inMain);
    if (c.python && c.output.size() == before)
        emitLine(c, QStringLiteral("pass"), indent);
}

// Gives the text for reading a variable. The name must already be free of "::", or the lookup in
// shared would miss it.
QString renderVariable(const RenderContext &c, const QString &name)
{
    return targetName(name) + (c.shared.contains(name) ? QStringLiteral(".Get()") : QString());
}

// Builds the assignment text without emitting it, so that the caller can choose the line and the
// indent. The name may still carry "::".
QString renderAssignment(const RenderContext &c, const QString &name, QString value)
{
    const QString n = stripGlobalScope(name);
    if (!c.python)
        return targetName(n) + QStringLiteral(" = ") + value;
    // A Python variable takes whatever type it is given, so the C++ conversion is written out: an
    // int given 2.7 becomes int(2.7), which is 2. A name with no recorded type, or another type
    // such as std::string, keeps the value as it is.
    const QString t = c.types.value(n);
    if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("Kelvaris::Variable"))
        value = QStringLiteral("float(") + value + QLatin1Char(')');
    else if (t == QLatin1String("bool") || t == QLatin1String("int"))
        value = t + QLatin1Char('(') + value + QLatin1Char(')');
    // A plain = would replace the SharedValue object itself, so the new value goes in through Set,
    // for example kv_speed.Set(float(5)).
    if (c.shared.contains(n))
        return targetName(n) + QStringLiteral(".Set(") + value + QLatin1Char(')');
    return targetName(n) + QStringLiteral(" = ") + value;
}

// Text of a declaration's starting value. Without an initialiser the type picks a default, because
// the target needs some value in order to create the variable.
QString initialValue(RenderContext &c, const Statement &declaration)
{
    const QString &type = declaration.type;
    if (declaration.expression.kind != EV3VmSyntax::NoExpression) {
        QString text = renderExpression(c, declaration.expression);
        // A whole number for a floating type gets ".0", so 5 becomes 5.0 while 2.5 and 1e3 stay.
        // This matters most for shared globals, whose starting value goes straight into
        // SharedValue without the float() that renderAssignment adds.
        if (c.python && declaration.expression.kind == EV3VmSyntax::NumberExpression
            && (type == QLatin1String("double") || type == QLatin1String("float")
                || type == QLatin1String("Kelvaris::Variable"))
            && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            text += QStringLiteral(".0");
        return text;
    }
    if (type == QLatin1String("bool"))
        return QStringLiteral("False");
    if (type == QLatin1String("double") || type == QLatin1String("float"))
        return QStringLiteral("0.0");
    if (type == QLatin1String("std::string"))
        return QStringLiteral("\"\"");
    return QStringLiteral("0");
}

// Searches the expression tree for a variable. The name must come without "::". The name of a
// called function does not count, but its arguments do, as they are child expressions.
bool expressionUsesName(const Expression &e, const QString &name)
{
    if (e.kind == EV3VmSyntax::NameExpression && stripGlobalScope(e.text) == name)
        return true;
    return std::any_of(e.children.begin(), e.children.end(),
                       [&](const Expression &child) { return expressionUsesName(child, name); });
}

// Looks at targets, conditions, both branches and the setup and update parts of loops.
// renderProgram uses the answer to decide which globals must be shared.
bool statementsUseName(const QList<Statement> &statements, const QString &name)
{
    for (const Statement &s : statements) {
        if (s.name == name || expressionUsesName(s.expression, name) || statementsUseName(s.body, name)
            || statementsUseName(s.otherwise, name) || statementsUseName(s.setup, name)
            || statementsUseName(s.update, name))
            return true;
    }
    return false;
}

// Descends into bodies and else branches, so a return deep inside nested loops is found as well.
bool containsReturn(const QList<Statement> &statements)
{
    for (const Statement &s : statements) {
        if (s.kind == EV3VmSyntax::ReturnStatement || containsReturn(s.body) || containsReturn(s.otherwise))
            return true;
    }
    return false;
}

// Python allows return only inside a function, so a main that may leave early must be wrapped in
// one. A lone return as the last top-level statement needs no wrapper, since the script ends there
// anyway. With "if (x) return 0;" ahead of it, the wrapper is needed.
bool mainNeedsWrapper(const QList<Statement> &main)
{
    for (qsizetype i = 0; i < main.size(); ++i) {
        const Statement &s = main[i];
        if (s.kind == EV3VmSyntax::ReturnStatement && i + 1 < main.size())
            return true;
        if (containsReturn(s.body) || containsReturn(s.otherwise))
            return true;
    }
    return false;
}

// A continue that belongs to an inner loop counts too, because the search goes down into all
// nested bodies.
bool containsContinue(const QList<Statement> &statements)
{
    for (const Statement &s : statements) {
        if (s.kind == EV3VmSyntax::ContinueStatement || containsContinue(s.body) || containsContinue(s.otherwise))
            return true;
    }
    return false;
}

// --- statements ---------------------------------------------------------

QString renderRangeBound(RenderContext &c, const Expression &bound)
{
    // In Python the float() makes the loop arithmetic floating even for whole-number bounds, in
    // line with the double type recorded for the loop variable.
    const QString text = renderExpression(c, bound);
    return c.python ? QStringLiteral("float(") + text + QLatin1Char(')') : text;
}

// Writes a counted loop as an endless loop with a test at its top. The three bounds are stored
// before the loop, so changing their variables in the body does not alter the run. The limit is
// exclusive: start 0, limit 3, step 1 runs the body with 0, 1 and 2.
void renderForRange(RenderContext &c, const Statement &loop, int indent, bool inMain)
{
    if (loop.expression.children.size() != 3)
        refuse(Localization::tr("структура программы C++"));
    // Taken before the body is rendered; a nested range loop then raises the counter and gets its
    // own number.
    const QString n = QString::number(++c.rangeCounter);
    const QString S = QStringLiteral("kv_range_start_") + n;
    const QString L = QStringLiteral("kv_range_limit_") + n;
    const QString T = QStringLiteral("kv_range_step_") + n;
    const QString I = QStringLiteral("kv_range_index_") + n;
    const QString X = targetName(loop.name);
    // The body refers to the loop variable, so it must be known before renderBody runs.
    c.declared.insert(loop.name);
    c.types.insert(loop.name, QStringLiteral("double"));
    const QString start = renderRangeBound(c, loop.expression.children[0]);
    const QString limit = renderRangeBound(c, loop.expression.children[1]);
    const QString step = renderRangeBound(c, loop.expression.children[2]);
    emitLine(c, S + QStringLiteral(" = ") + start, indent);
    emitLine(c, L + QStringLiteral(" = ") + limit, indent);
    emitLine(c, T + QStringLiteral(" = ") + step, indent);
    emitLine(c, I + QStringLiteral(" = 0"), indent);
    emitLine(c, c.python ? QStringLiteral("while True:") : QStringLiteral("While True"), indent);
    // The value is computed anew from the index instead of adding the step each time, so rounding
    // errors do not pile up over many passes.
    emitLine(c, X + QStringLiteral(" = ") + S + QStringLiteral(" + ") + I + QStringLiteral(" * ") + T, indent + 1);
    const QString eq = c.python ? QStringLiteral(" == 0") : QStringLiteral(" = 0");
    const QString orWord = c.python ? QStringLiteral(" or ") : QStringLiteral(" Or ");
    const QString andWord = c.python ? QStringLiteral(" and ") : QStringLiteral(" And ");
    // The direction of the test depends on the sign of the step, which is known only at run time.
    // With start 4, limit 0 and step -2 the values are 4 and 2, and at 0 the test "0 <= 0" breaks
    // out. A step of 0 ends the loop before the first pass instead of running for ever.
    const QString condition = T + eq + orWord + QLatin1Char('(') + T + QStringLiteral(" > 0") + andWord + X
                              + QStringLiteral(" >= ") + L + QLatin1Char(')') + orWord + QLatin1Char('(') + T
                              + QStringLiteral(" < 0") + andWord + X + QStringLiteral(" <= ") + L + QLatin1Char(')');
    emitLine(c,
             c.python ? QStringLiteral("if ") + condition + QLatin1Char(':')
                      : QStringLiteral("If ") + condition + QStringLiteral(" Then"),
             indent + 1);
    emitLine(c, c.python ? QStringLiteral("break") : QStringLiteral("Break"), indent + 2);
    if (!c.python)
        emitLine(c, QStringLiteral("EndIf"), indent + 1);
    // The index moves on before the body, so a continue in the body cannot skip it. This is why
    // range loops accept continue while renderFor refuses it for other loops.
    emitLine(c, I + QStringLiteral(" = ") + I + QStringLiteral(" + 1"), indent + 1);
    renderBody(c, loop.body, indent + 1, inMain);
    if (!c.python)
        emitLine(c, QStringLiteral("EndWhile"), indent);
}

// The parameter last tells whether the return closes its own statement list. It matters only for
// an unwrapped Python main.
void renderReturn(RenderContext &c, const Statement &s, int indent, bool inMain, bool last)
{
    const bool hasValue = s.expression.kind != EV3VmSyntax::NoExpression;
    if (inMain) {
        // Neither target carries an exit code here, so main may return only the literal 0.
        if (!hasValue || s.expression.kind != EV3VmSyntax::NumberExpression || s.expression.text != QLatin1String("0"))
            refuse(Localization::tr("return из main"));
        // BASIC has no function around main to return from, so the whole program is ended.
        if (!c.python) {
            emitLine(c, QStringLiteral("Program.End()"), indent);
        } else if (indent > 0) {
            // In main an indent above 0 means the line stands inside kv_run_program, because
            // mainNeedsWrapper asks for the wrapper whenever a return is nested or followed by
            // more code.
            emitLine(c, QStringLiteral("return"), indent);
        } else if (!last) {
            // At indent 0 a final return writes nothing, as the script ends by itself. Any other
            // return should already have been wrapped, so this is a guard.
            refuse(Localization::tr("return из main"));
        }
        return;
    }
    if (hasValue) {
        // A BASIC Sub gives back no value, so only Python can carry one.
        if (!c.python)
            refuse(Localization::tr("return со значением"));
        emitLine(c, QStringLiteral("return ") + renderExpression(c, s.expression), indent);
        return;
    }
    emitLine(c, c.python ? QStringLiteral("return") : QStringLiteral("Return"), indent);
}

// For an assignment the statement's type field holds the operator, such as "=" or "+=", and not a
// data type.
void renderAssignmentStatement(RenderContext &c, const Statement &s, int indent)
{
    const QString &o = s.type;
    const QString &n = s.name;
    const Expression &v = s.expression;
    // A conditional value is unfolded into an if with two assignments, since renderExpression
    // refuses "?:". So x = a > b ? 1 : 2 assigns 1 in one branch and 2 in the other, and only the
    // chosen arm is evaluated. A "?:" nested deeper in an expression is still refused.
    if (o == QLatin1String("=") && v.kind == EV3VmSyntax::ConditionalExpression && v.children.size() == 3) {
        const QString condition = renderExpression(c, v.children[0]);
        const QString first = renderAssignment(c, n, renderExpression(c, v.children[1]));
        const QString second = renderAssignment(c, n, renderExpression(c, v.children[2]));
        emitLine(c,
                 c.python ? QStringLiteral("if ") + condition + QLatin1Char(':')
                          : QStringLiteral("If ") + condition + QStringLiteral(" Then"),
                 indent);
        emitLine(c, first, indent + 1);
        emitLine(c, c.python ? QStringLiteral("else:") : QStringLiteral("Else"), indent);
        emitLine(c, second, indent + 1);
        if (!c.python)
            emitLine(c, QStringLiteral("EndIf"), indent);
        return;
    }
    QString value = renderExpression(c, v);
    // Compound assignment is spelled out: x += 2 becomes kv_x = kv_x + 2, and a shared x is read
    // with Get and written with Set. The binary renderer puts parentheses round its result, so x
    // *= a + b keeps its meaning as kv_x * (kv_a + kv_b).
    if (o != QLatin1String("=")) {
        const QString op = o.left(o.size() - 1);
        // Other compound operators, for example %= or <<=, are refused by their bare operator.
        if (op != QLatin1String("+") && op != QLatin1String("-") && op != QLatin1String("*")
            && op != QLatin1String("/"))
            refuse(op);
        value = renderVariable(c, stripGlobalScope(n)) + QLatin1Char(' ') + op + QLatin1Char(' ') + value;
    }
    emitLine(c, renderAssignment(c, n, value), indent);
}

// SetMotorDegrees with a computed angle in BASIC: Motor.Move turns by the
// angle's size, its speed's sign gives the way, so the angle is read once
// and its sign chooses the speed's. False when the call has another form.
bool renderComputedMove(RenderContext &c, const Expression &e, int indent)
{
    // Matches rendered text, not source: in BASIC a motor port comes out as a quoted letter.
    static const QRegularExpression motorPort(QStringLiteral("^\"[A-D]\"$"));
    QStringList a;
    for (const Expression &child : e.children)
        a.append(renderExpression(c, child));
    QString ports;
    qsizetype k = 0;
    // Ports lead the argument list and may be several: "A" and "B" are gathered as AB, and the
    // first argument that is not a port ends the run.
    while (k < a.size() && motorPort.match(a[k]).hasMatch())
        ports += a[k++].at(1);
    const QStringList r = a.mid(k);
    // What follows the ports is speed, angle, and optionally brake and a fourth argument.
    // Motor.Move as written here has no place for the fourth, so only True is accepted. Nothing
    // has been emitted yet, so returning false leaves the output as it was.
    if (ports.isEmpty() || r.size() < 2 || r.size() > 4 || (r.size() == 4 && r[3] != QLatin1String("True")))
        return false;
    // A negative literal is rendered as (-90), so the parentheses are taken off before the number
    // test. A literal angle returns false, because renderCall can settle its sign at translation
    // time without an If.
    QString degrees = r[1];
    degrees.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    bool number = false;
    degrees.trimmed().toDouble(&number);
    if (number)
        return false;
    // No C++ name renders as kvMoveDegrees: theirs all start with kv_.
    const QString angle = QStringLiteral("kvMoveDegrees");
    const QString brake = r.size() >= 3 ? r[2] : QStringLiteral("True");
    const QString q = quoteBasic(ports);
    const QString speed = QStringLiteral("Math.Abs(") + r[0] + QLatin1Char(')');
    // The angle goes into a variable because it is needed in the test and in the call; a function
    // inside it would otherwise run twice. With angle -90 and speed 50 the first branch runs with
    // speed -Math.Abs(50).
    emitLine(c, angle + QStringLiteral(" = ") + r[1], indent);
    emitLine(c, QStringLiteral("If ") + angle + QStringLiteral(" < 0 Then"), indent);
    emitLine(c, formatCall(QStringLiteral("Motor.Move"), {q, QLatin1Char('-') + speed, angle, brake}), indent + 1);
    emitLine(c, QStringLiteral("Else"), indent);
    emitLine(c, formatCall(QStringLiteral("Motor.Move"), {q, speed, angle, brake}), indent + 1);
    emitLine(c, QStringLiteral("EndIf"), indent);
    return true;
}

// Handles the calls that become an assignment or several lines and so cannot be rendered as one
// expression. All others fall through to the last line.
void renderExpressionStatement(RenderContext &c, const Expression &e, int indent)
{
    if (e.kind == EV3VmSyntax::CallExpression && e.children.size() == 2
        && (e.text == QLatin1String("Visual::Set") || e.text == QLatin1String("Visual::Change"))) {
        // The target is taken as raw text. Rendering it would turn a shared variable into its
        // .Get() form, which cannot be assigned to.
        const QString target = e.children[0].text;
        QString value = renderExpression(c, e.children[1]);
        // Change adds to the current value: a change of x by 3 becomes kv_x = kv_x + 3.
        if (e.text == QLatin1String("Visual::Change"))
            value = renderVariable(c, stripGlobalScope(target)) + QStringLiteral(" + ") + value;
        emitLine(c, renderAssignment(c, target, value), indent);
        return;
    }
    // renderComputedMove writes its own lines when it returns true. On false the call goes on to
    // renderCall, which takes literal angles and refuses what it cannot express.
    if (!c.python && e.kind == EV3VmSyntax::CallExpression
        && stripGlobalScope(e.text) == QLatin1String("SetMotorDegrees") && renderComputedMove(c, e, indent))
        return;
    // BASIC gets one call for each motor: ("A", 50, "B", 30) gives a start of A at 50 and then a
    // start of B at 30. Python looks the pair up in its command table instead.
    if (!c.python && e.kind == EV3VmSyntax::CallExpression && e.children.size() == 4
        && stripGlobalScope(e.text) == QLatin1String("SetMotorSpeedPair")) {
        QStringList a;
        for (const Expression &child : e.children)
            a.append(renderExpression(c, child));
        emitLine(c, renderCall(QStringLiteral("SetMotorSpeed"), {a[0], a[1]}), indent);
        emitLine(c, renderCall(QStringLiteral("SetMotorSpeed"), {a[2], a[3]}), indent);
        return;
    }
    emitLine(c, renderExpression(c, e), indent);
}

void renderDeclare(RenderContext &c, const Statement &s, int indent)
{
    // The name and type must be recorded first, since renderAssignment picks the Python conversion
    // from the type and later statements look the name up.
    c.declared.insert(s.name);
    c.types.insert(s.name, s.type);
    emitLine(c, renderAssignment(c, s.name, initialValue(c, s)), indent);
}

// An else-if needs no case of its own: it arrives as an if inside the else branch and is nested
// one level deeper.
void renderIf(RenderContext &c, const Statement &s, int indent, bool inMain)
{
    const QString condition = renderExpression(c, s.expression);
    emitLine(c,
             c.python ? QStringLiteral("if ") + condition + QLatin1Char(':')
                      : QStringLiteral("If ") + condition + QStringLiteral(" Then"),
             indent);
    renderBody(c, s.body, indent + 1, inMain);
    if (!s.otherwise.isEmpty()) {
        // An else branch that renders nothing (else { }) gets no else line.
        const qsizetype beforeElse = c.output.size();
        emitLine(c, c.python ? QStringLiteral("else:") : QStringLiteral("Else"), indent);
        const qsizetype afterElse = c.output.size();
        // Calls renderStatement and not renderBody: a pass line would make the branch look
        // non-empty and defeat the size test that follows.
        renderStatement(c, s.otherwise, indent + 1, inMain);
        if (c.output.size() == afterElse)
            c.output.truncate(beforeElse);
    }
    if (!c.python)
        emitLine(c, QStringLiteral("EndIf"), indent);
}

// A while loop on condition whose body is body.
void renderWhileLoop(RenderContext &c, const QString &condition, const QList<Statement> &body, int indent, bool inMain)
{
    // The condition arrives already rendered, so a for loop without a condition can simply pass
    // True.
    emitLine(c,
             (c.python ? QStringLiteral("while ") : QStringLiteral("While ")) + condition
                 + (c.python ? QStringLiteral(":") : QString()),
             indent);
    renderBody(c, body, indent + 1, inMain);
    if (!c.python)
        emitLine(c, QStringLiteral("EndWhile"), indent);
}

// A for loop over a range, or else its setup then a while loop with the update at the body's end.
void renderFor(RenderContext &c, const Statement &s, int indent, bool inMain)
{
    if (s.type == QLatin1String("Visual::range")) {
        renderForRange(c, s, indent, inMain);
        return;
    }
    // The update is put at the end of the while body, where a continue would jump over it. In for
    // (i = 0; i < 3; ++i) a continue would leave i unchanged and the loop might not end.
    if (containsContinue(s.body))
        refuse(Localization::tr("continue внутри сгенерированного for"));
    renderStatement(c, s.setup, indent, false);
    const QString condition =
        s.expression.kind == EV3VmSyntax::NoExpression ? QStringLiteral("True") : renderExpression(c, s.expression);
    // Body and update are joined into one statement list, so the update comes last at the same
    // indent and a loop with only an update still has a body.
    renderWhileLoop(c, condition, s.body + s.update, indent, inMain);
}

// Renders a list of statements in order into c.output; the returned string is always empty. The
// inMain flag is handed down so that a return nested in loops or branches still knows it ends the
// program.
QString renderStatement(RenderContext &c, const QList<Statement> &statements, int indent, bool inMain)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const Statement &s = statements[i];
        switch (s.kind) {
        // A plain C++ block adds no indent, because neither target has a bare block. Its lines
        // join the surrounding ones.
        case EV3VmSyntax::BlockStatement: renderStatement(c, s.body, indent, inMain); break;
        case EV3VmSyntax::DeclareStatement: renderDeclare(c, s, indent); break;
        case EV3VmSyntax::AssignStatement: renderAssignmentStatement(c, s, indent); break;
        case EV3VmSyntax::ExpressionStatement: renderExpressionStatement(c, s.expression, indent); break;
        case EV3VmSyntax::IfStatement: renderIf(c, s, indent, inMain); break;
        case EV3VmSyntax::WhileStatement:
            renderWhileLoop(c, renderExpression(c, s.expression), s.body, indent, inMain);
            break;
        case EV3VmSyntax::ForStatement: renderFor(c, s, indent, inMain); break;
        case EV3VmSyntax::BreakStatement:
            emitLine(c, c.python ? QStringLiteral("break") : QStringLiteral("Break"), indent);
            break;
        case EV3VmSyntax::ContinueStatement:
            emitLine(c, c.python ? QStringLiteral("continue") : QStringLiteral("Continue"), indent);
            break;
        case EV3VmSyntax::ReturnStatement: renderReturn(c, s, indent, inMain, i + 1 == statements.size()); break;
        // An unknown kind of statement is refused rather than dropped, as leaving it out would
        // silently change what the program does.
        default: refuse(Localization::tr("структура программы C++"));
        }
    }
    return QString();
}

// --- expressions --------------------------------------------------------

const QSet<QString> &pythonConstants()
{
    // Constants written with the same name in Python, so Up becomes ev3.Up. A name missing here is
    // refused by renderName unless it is a variable, a port or one of the scoped prefixes.
    static const QSet<QString> names{
        QStringLiteral("Up"),         QStringLiteral("Enter"),    QStringLiteral("Down"),
        QStringLiteral("Right"),      QStringLiteral("Left"),     QStringLiteral("Back"),
        QStringLiteral("NoColor"),    QStringLiteral("Black"),    QStringLiteral("Blue"),
        QStringLiteral("GreenColor"), QStringLiteral("Yellow"),   QStringLiteral("RedColor"),
        QStringLiteral("White"),      QStringLiteral("Brown"),    QStringLiteral("Off"),
        QStringLiteral("Green"),      QStringLiteral("Red"),      QStringLiteral("Orange"),
        QStringLiteral("GreenFlash"), QStringLiteral("RedFlash"), QStringLiteral("OrangeFlash"),
        QStringLiteral("GreenPulse"), QStringLiteral("RedPulse"), QStringLiteral("OrangePulse")};
    return names;
}

// BASIC gets colours as numbers, and the number is the position in this list, so the order must
// not change: NoColor is 0 and Yellow is 4. Any other name gives -1.
int basicColourNumber(const QString &name)
{
    static const QStringList colours{QStringLiteral("NoColor"),    QStringLiteral("Black"),  QStringLiteral("Blue"),
                                     QStringLiteral("GreenColor"), QStringLiteral("Yellow"), QStringLiteral("RedColor"),
                                     QStringLiteral("White"),      QStringLiteral("Brown")};
    return int(colours.indexOf(name));
}

// Translates a user's port name into the port. With motorNames {"A": "left,lift"} the name lift
// gives A, and a sensor under key "3" gives S3. A name found in neither table comes back
// unchanged, which lets literal ports such as A or S1 pass through.
QString portForName(const RenderContext &c, const QString &name)
{
    for (const char *table : {"motorNames", "sensorNames"}) {
        const QJsonObject entries = c.portNames.value(QLatin1String(table)).toObject();
        QStringList keys = entries.keys();
        // Sorted keys make the result the same on each run if two ports carry the same name.
        // Motors are searched before sensors.
        std::sort(keys.begin(), keys.end());
        for (const QString &key : keys) {
            if (entries.value(key).toString().split(QLatin1Char(',')).contains(name))
                return table[0] == 'm' ? key : QStringLiteral("S") + key;
        }
    }
    return name;
}

QString quoteString(const RenderContext &c, const QString &text)
{
    if (c.python) {
        // The text is encoded as a one-element JSON array, whose brackets are then cut off,
        // because QJsonDocument writes only arrays and objects at the top level. The JSON escapes
        // for quotes, backslashes and line breaks mean the same in a Python string.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }
    // The BASIC literal has no escape sequence here, so a line break or a zero character cannot be
    // written inside it.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0)))
        refuse(Localization::tr("текст с переносом строки"));
    QString doubled = text;
    // A quote inside the text is doubled: say "hi" becomes "say ""hi""".
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString renderBinary(RenderContext &c, const QString &o, const Expression &left, const Expression &right)
{
    // A three-way comparison against 0 is reduced to a direct one: Kelvaris::Compare(a, b) < 0
    // becomes (a < b), with the same operator between the two operands.
    if (left.kind == EV3VmSyntax::CallExpression && stripGlobalScope(left.text) == QLatin1String("Kelvaris::Compare")
        && left.children.size() == 2 && right.kind == EV3VmSyntax::NumberExpression && right.text == QLatin1String("0"))
        return renderBinary(c, o, left.children[0], left.children[1]);
    static const QSet<QString> bitOperators{QStringLiteral("&"), QStringLiteral("|"), QStringLiteral("^"),
                                            QStringLiteral("<<"), QStringLiteral(">>")};
    // Refused for both targets, so the same program does not translate in one language and fail in
    // the other for this reason.
    if (bitOperators.contains(o))
        refuse(o);
    // Operators with no entry below, such as + or <=, are the same in both targets and pass
    // unchanged.
    QString op = o;
    if (o == QLatin1String("&&"))
        op = c.python ? QStringLiteral("and") : QStringLiteral("And");
    else if (o == QLatin1String("||"))
        op = c.python ? QStringLiteral("or") : QStringLiteral("Or");
    else if (!c.python && o == QLatin1String("=="))
        op = QStringLiteral("=");
    else if (!c.python && o == QLatin1String("!="))
        op = QStringLiteral("<>");
    else if (!c.python && o == QLatin1String("%"))
        op = QStringLiteral("Mod");
    const QString r = renderExpression(c, right);
    const QString l = renderExpression(c, left);
    // The parentheses are always written, so the tree's grouping holds whatever precedence the
    // target has: a + b * c becomes (a + (b * c)).
    return QLatin1Char('(') + l + QLatin1Char(' ') + op + QLatin1Char(' ') + r + QLatin1Char(')');
}

// Resolves a name in order: declared variable, port, then constant. A program's variable therefore
// wins over a constant of the same name, as a nearer declaration does in C++.
QString renderName(RenderContext &c, const QString &t)
{
    if (c.declared.contains(t))
        return renderVariable(c, t);
    const QString p = portForName(c, t);
    static const QRegularExpression portLiteral(QStringLiteral("^(?:[A-D]|S[1-4]|IN[1-4])$"));
    if (portLiteral.match(p).hasMatch()) {
        // Python uses one spelling for sensors, so both S3 and IN3 become ev3.S3.
        if (c.python)
            return QStringLiteral("ev3.") + (p.startsWith(QLatin1String("IN")) ? QStringLiteral("S") + p.mid(2) : p);
        // BASIC takes motors as quoted letters and sensors as bare digits: A becomes "A" and S3
        // becomes 3. The one-letter length tells them apart.
        return p.size() == 1 ? quoteString(c, p) : p.right(1);
    }
    if (c.python) {
        if (pythonConstants().contains(t) || t.startsWith(QLatin1String("ColorSensorMode::"))
            || t.startsWith(QLatin1String("ScreenFont::")) || t.startsWith(QLatin1String("ScreenIcon::"))) {
            // The scope operator becomes attribute access, as in ev3.ScreenFont followed by a dot
            // and the member.
            QString dotted = t;
            return QStringLiteral("ev3.") + dotted.replace(QStringLiteral("::"), QStringLiteral("."));
        }
    } else {
        const int colour = basicColourNumber(t);
        if (colour >= 0)
            return QString::number(colour);
    }
    refuse(t);
}

QString renderExpression(RenderContext &c, const Expression &e)
{
    const QString t = stripGlobalScope(e.text);
    switch (e.kind) {
    case EV3VmSyntax::NumberExpression:
        // The C++ float suffix is unknown to the targets, so 0.5f becomes 0.5.
        return t.endsWith(QLatin1Char('f'), Qt::CaseInsensitive) ? t.left(t.size() - 1) : t;
    case EV3VmSyntax::BooleanExpression:
        return e.text == QLatin1String("true") ? QStringLiteral("True") : QStringLiteral("False");
    case EV3VmSyntax::StringExpression: return quoteString(c, e.text);
    case EV3VmSyntax::NameExpression: return renderName(c, t);
    case EV3VmSyntax::CallExpression: return renderCallExpression(c, t, e.children);
    // The result is parenthesised, so -x can stand beside another operator without changing the
    // grouping.
    case EV3VmSyntax::UnaryExpression: {
        if (t == QLatin1String("~"))
            refuse(t);
        if (e.children.size() != 1)
            refuse(t);
        const QString operand = renderExpression(c, e.children[0]);
        QString op = t;
        if (t == QLatin1String("!"))
            op = c.python ? QStringLiteral("not ") : QStringLiteral("Not ");
        return QLatin1Char('(') + op + operand + QLatin1Char(')');
    }
    case EV3VmSyntax::BinaryExpression:
        if (e.children.size() != 2)
            refuse(t);
        return renderBinary(c, e.text, e.children[0], e.children[1]);
    case EV3VmSyntax::CastExpression: {
        if (e.children.size() != 1)
            refuse(t);
        if (c.python) {
            // Only these four types have a Python function that converts in a like way; double is
            // spelled float there.
            if (t != QLatin1String("int") && t != QLatin1String("double") && t != QLatin1String("float")
                && t != QLatin1String("bool"))
                refuse(t);
            const QString type = t == QLatin1String("double") ? QStringLiteral("float") : t;
            return type + QLatin1Char('(') + renderExpression(c, e.children[0]) + QLatin1Char(')');
        }
        // BASIC does not tell number types apart here, so a cast to a floating type is dropped. A
        // cast to int is refused, since dropping it would lose the truncation.
        if (t != QLatin1String("double") && t != QLatin1String("float"))
            refuse(t);
        return renderExpression(c, e.children[0]);
    }
    // renderAssignmentStatement catches a conditional that is the whole assigned value before it
    // gets here, so this one sits inside a larger expression or call.
    case EV3VmSyntax::ConditionalExpression: refuse(QStringLiteral("?:"));
    default: refuse(t);
    }
}

// --- calls --------------------------------------------------------------

QHash<QString, QString> readCommandFile()
{
    QStringList candidates;
    if (!commandsFileOverride.isEmpty()) {
        candidates.append(commandsFileOverride);
    } else {
        // The file beside the application is tried first; the copy in the source tree serves only
        // when that one cannot be opened.
        candidates.append(QCoreApplication::applicationDirPath() + QStringLiteral("/runtime/ev3-python/commands.json"));
        const QString fallback = sourceTreeFallback(QStringLiteral("runtime/ev3-python/commands.json"));
        if (!fallback.isEmpty())
            candidates.append(fallback);
    }
    QHash<QString, QString> table;
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 4 MiB are read. A longer file is cut off and then fails to parse as JSON, which
        // leaves the table empty.
        const QJsonArray entries = QJsonDocument::fromJson(file.read(4 * 1024 * 1024)).array();
        for (const QJsonValue &entry : entries) {
            const QJsonObject object = entry.toObject();
            const QJsonValue cpp = object.value(QLatin1String("cpp"));
            // Keyed by the C++ name, with the Python name as value. Entries without a string in
            // "cpp" are skipped, and the later of two equal keys wins.
            if (cpp.isString())
                table.insert(cpp.toString(), object.value(QLatin1String("name")).toString());
        }
        // The first file that opens is final, even if its content yields no entries.
        break;
    }
    return table;
}

// Reads the file on the first Python lookup and keeps the table for later translations, so a
// changed file is not noticed until the cache is reset.
const QHash<QString, QString> &pythonCommands()
{
    if (!commandsCache)
        commandsCache = readCommandFile();
    return *commandsCache;
}

// Unlike quoteString this makes no check for line breaks, which is enough for its callers: they
// pass only collected port letters.
QString quoteBasic(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

// Maps a studio command to its BASIC call. The arguments are already rendered, so ports appear as
// quoted letters and flags as True or False. A command or argument count with no match reaches the
// refuse at the end.
QString renderCall(const QString &name, const QStringList &a)
{
    // Commands whose arguments carry over in the same order and number, so only the name changes.
    static const QHash<QString, QString> direct{
        {QStringLiteral("Wait"), QStringLiteral("Program.Delay")},
        {QStringLiteral("GetMotorEncoder"), QStringLiteral("Motor.GetCount")},
        {QStringLiteral("ResetMotorEncoder"), QStringLiteral("Motor.ResetCount")},
        {QStringLiteral("IsMotorBusy"), QStringLiteral("Motor.IsBusy")},
        {QStringLiteral("WaitUntilMotorStop"), QStringLiteral("Motor.Wait")},
        {QStringLiteral("GetColorReflected"), QStringLiteral("Sensor.ReadPercent")},
        {QStringLiteral("ClearScreen"), QStringLiteral("LCD.Clear")},
        {QStringLiteral("StopSound"), QStringLiteral("Speaker.Stop")}};
    static const QSet<QString> sensorModes{QStringLiteral("\"reflected\""), QStringLiteral("\"distanceCm\""),
                                           QStringLiteral("\"angle\""), QStringLiteral("\"touch\""),
                                           QStringLiteral("\"proximity\"")};
    static const QRegularExpression motorPort(QStringLiteral("^\"[A-D]\"$"));
    if (direct.contains(name))
        return formatCall(direct.value(name), a);
    // The third argument is optional in C++ but written out in BASIC, with False when it is
    // absent.
    if (name == QLatin1String("WriteTextFile") && (a.size() == 2 || a.size() == 3))
        return formatCall(QStringLiteral("EV3File.WriteText"),
                          {a[0], a[1], a.size() == 3 ? a[2] : QStringLiteral("False")});
    // Only the port is passed on; the 0 is the index argument of ReadRawValue.
    if ((name == QLatin1String("GetUltrasonicDistance") || name == QLatin1String("GetGyroAngle")) && !a.isEmpty())
        return formatCall(QStringLiteral("Sensor.ReadRawValue"), {a[0], QStringLiteral("0")});
    // The percentage is compared with 0 to give a condition, since GetTouch is used as a yes or no
    // answer.
    if (name == QLatin1String("GetTouch"))
        return QLatin1Char('(') + formatCall(QStringLiteral("Sensor.ReadPercent"), a) + QStringLiteral(" > 0)");
    if (name == QLatin1String("SetMotorSpeed") || name == QLatin1String("SetMotorPower")
        || name == QLatin1String("StopMotor") || name == QLatin1String("SetMotorDegrees")) {
        QString ports;
        qsizetype k = 0;
        // All leading ports are merged into one string, so SetMotorSpeed("A", "B", 50) becomes
        // Motor.Start("AB", 50).
        while (k < a.size() && motorPort.match(a[k]).hasMatch())
            ports += a[k++].at(1);
        if (ports.isEmpty())
            refuse(name);
        const QString q = quoteBasic(ports);
        const QStringList r = a.mid(k);
        if (name == QLatin1String("StopMotor") && r.size() <= 1)
            return formatCall(QStringLiteral("Motor.Stop"), {q, r.isEmpty() ? QStringLiteral("True") : r[0]});
        if ((name == QLatin1String("SetMotorSpeed") || name == QLatin1String("SetMotorPower")) && r.size() == 1)
            return formatCall(name == QLatin1String("SetMotorSpeed") ? QStringLiteral("Motor.Start")
                                                                     : QStringLiteral("Motor.StartPower"),
                              {q, r[0]});
        if (name == QLatin1String("SetMotorDegrees") && r.size() >= 2 && r.size() <= 4
            && (r.size() < 4 || r[3] == QLatin1String("True"))) {
            QString degrees = r[1];
            degrees.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
            bool number = false;
            // The sign of a literal angle is known now and moves to the speed: ("A", 50, -90)
            // gives Motor.Move("A", -Math.Abs(50), (-90), True). A computed angle reaches this
            // point only when renderComputedMove did not take the call, and it is refused.
            const double value = degrees.trimmed().toDouble(&number);
            if (!number)
                refuse(name);
            const QString speed =
                (value < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("Math.Abs(") + r[0] + QLatin1Char(')');
            return formatCall(QStringLiteral("Motor.Move"),
                              {q, speed, r[1], r.size() >= 3 ? r[2] : QStringLiteral("True")});
        }
        refuse(name);
    }
    if (name == QLatin1String("StopAllMotors") && a.size() <= 1)
        return formatCall(QStringLiteral("Motor.Stop"),
                          {QStringLiteral("\"ABCD\""), a.isEmpty() ? QStringLiteral("True") : a[0]});
    // Only the listed modes are accepted, and each is set as mode 0. The texts are compared with
    // their quotes, as the argument is already rendered.
    if (name == QLatin1String("SetSensorMode") && a.size() == 2 && sensorModes.contains(a[1]))
        return formatCall(QStringLiteral("Sensor.SetMode"), {a[0], QStringLiteral("0")});
    if (name == QLatin1String("Time") && a.isEmpty())
        return QStringLiteral("EV3.Time");
    // The order changes: the optional third argument goes first in Speaker.Tone, with 50 in its
    // place when it is absent.
    if (name == QLatin1String("PlayTone") && (a.size() == 2 || a.size() == 3))
        return formatCall(QStringLiteral("Speaker.Tone"), {a.size() == 3 ? a[2] : QStringLiteral("50"), a[0], a[1]});
    if (name == QLatin1String("ScreenText") && a.size() == 3)
        return formatCall(QStringLiteral("LCD.Write"), a);
    refuse(name);
}

// The studio's value conversions: Value, Number, Boolean, Text, Integer, Milliseconds.
std::optional<QString> renderConversion(const QString &name, const QStringList &a, bool p)
{
    // No value means the name is not a conversion, or has another argument count, and the caller
    // tries the next group. The flag p selects Python.
    const qsizetype n = a.size();
    if (name == QLatin1String("Kelvaris::Value") && n == 0)
        return p ? QStringLiteral("0.0") : QStringLiteral("0");
    if ((name == QLatin1String("std::string") || name == QLatin1String("Kelvaris::Value")) && n == 1)
        return a[0];
    if (name == QLatin1String("Kelvaris::Number") && n == 1)
        return p ? QStringLiteral("float(") + a[0] + QLatin1Char(')') : a[0];
    if (name == QLatin1String("Kelvaris::Boolean") && n == 1)
        return a[0];
    if (name == QLatin1String("Kelvaris::Text") && n == 1)
        return p ? QStringLiteral("str(") + a[0] + QLatin1Char(')')
                 : QStringLiteral("Text.Append(\"\", ") + a[0] + QLatin1Char(')');
    if (name == QLatin1String("Kelvaris::Integer") && n == 1)
        return p ? QStringLiteral("int(") + a[0] + QLatin1Char(')')
                 : QStringLiteral("Math.Truncate(") + a[0] + QLatin1Char(')');
    // Seconds become whole milliseconds. Python's int() cuts off the fraction, so 0.5 is added
    // first: 0.2504 gives 250.4, then 250.9, then 250. A compound argument brings its own
    // parentheses, so the factor applies to all of it.
    if (name == QLatin1String("Kelvaris::Milliseconds") && n == 1) {
        const QString m = a[0] + QStringLiteral(" * 1000");
        return p ? QStringLiteral("int(") + m + QStringLiteral(" + 0.5)")
                 : QStringLiteral("Math.Round(") + m + QLatin1Char(')');
    }
    return std::nullopt;
}

// The std:: mathematics as the target's Math calls.
std::optional<QString> renderMathematics(const QString &name, const QStringList &a, bool p)
{
    // BASIC has a Math call for each function listed. In Python only a few need special treatment,
    // and the rest return no value here and are looked up in the command table.
    if (!p) {
        static const QHash<QString, QString> mathematics{
            {QStringLiteral("std::abs"), QStringLiteral("Math.Abs")},
            {QStringLiteral("std::fabs"), QStringLiteral("Math.Abs")},
            {QStringLiteral("std::min"), QStringLiteral("Math.Min")},
            {QStringLiteral("std::max"), QStringLiteral("Math.Max")},
            {QStringLiteral("std::pow"), QStringLiteral("Math.Power")},
            {QStringLiteral("std::floor"), QStringLiteral("Math.Floor")},
            {QStringLiteral("std::ceil"), QStringLiteral("Math.Ceiling")},
            {QStringLiteral("std::sqrt"), QStringLiteral("Math.SquareRoot")},
            {QStringLiteral("std::sin"), QStringLiteral("Math.Sin")},
            {QStringLiteral("std::cos"), QStringLiteral("Math.Cos")},
            {QStringLiteral("std::tan"), QStringLiteral("Math.Tan")}};
        if (mathematics.contains(name))
            return formatCall(mathematics.value(name), a);
        return std::nullopt;
    }
    if (name == QLatin1String("std::abs"))
        return formatCall(QStringLiteral("ev3.fabs"), a);
    // Both operands get parentheses because ** binds tighter than a leading minus: without them -2
    // ** 2 would be -4 instead of 4.
    if (name == QLatin1String("std::pow") && a.size() == 2)
        return QStringLiteral("((") + a[0] + QStringLiteral(") ** (") + a[1] + QStringLiteral("))");
    if ((name == QLatin1String("std::min") || name == QLatin1String("std::max")) && a.size() == 2)
        return (name == QLatin1String("std::min") ? QStringLiteral("ev3.minimum") : QStringLiteral("ev3.maximum"))
               + QStringLiteral("(float(") + a[0] + QStringLiteral("), float(") + a[1] + QStringLiteral("))");
    return std::nullopt;
}

// The calls the generated C++ makes of its own: cancellation checks, modulo, trunc, isfinite.
std::optional<QString> renderHelperCall(const QString &name, const QStringList &a, const QList<Expression> &arguments,
                                        bool p)
{
    const qsizetype n = a.size();
    // A wait of zero length takes the place of the check, so the loop still makes a call into the
    // runtime on each pass.
    if (name == QLatin1String("pellamy::detail::CheckCancelled") && n == 0)
        return p ? QStringLiteral("ev3.Wait(0)") : QStringLiteral("Program.Delay(0)");
    if (name == QLatin1String("Kelvaris::Modulo") && n == 2)
        return QLatin1Char('(') + a[0] + (p ? QStringLiteral(" % ") : QStringLiteral(" Mod ")) + a[1]
               + QLatin1Char(')');
    if ((name == QLatin1String("std::trunc") || name == QLatin1String("trunc")) && n == 1)
        return p ? QStringLiteral("int(") + a[0] + QLatin1Char(')')
                 : QStringLiteral("Math.Truncate(") + a[0] + QLatin1Char(')');
    // The test is written as a range check, which infinities and NaN fail. The argument appears
    // twice in the text, so only a plain variable is accepted; a call there would run twice.
    if (name == QLatin1String("std::isfinite") && n == 1 && arguments[0].kind == EV3VmSyntax::NameExpression)
        return QLatin1Char('(') + a[0] + QStringLiteral(" >= -3.4e38 ")
               + (p ? QStringLiteral("and") : QStringLiteral("And")) + QLatin1Char(' ') + a[0]
               + QStringLiteral(" <= 3.4e38)");
    return std::nullopt;
}

// Tries each group of calls in a fixed order, the program's own functions first. The name must
// arrive without "::".
QString renderCallExpression(RenderContext &c, const QString &name, const QList<Expression> &arguments)
{
    // Visual::Get only marks a read, so the inner expression is rendered in its place.
    if (name == QLatin1String("Visual::Get") && arguments.size() == 1)
        return renderExpression(c, arguments[0]);
    QStringList a;
    for (const Expression &argument : arguments)
        a.append(renderExpression(c, argument));
    const bool p = c.python;
    // Checked before the library names, so a program function called Wait is used as kv_Wait and
    // is not mistaken for the built-in command.
    if (c.program.functions.contains(name))
        return formatCall(targetName(name), a);
    if (std::optional<QString> rendered = renderConversion(name, a, p))
        return *rendered;
    if (std::optional<QString> rendered = renderMathematics(name, a, p))
        return *rendered;
    if (std::optional<QString> rendered = renderHelperCall(name, a, arguments, p))
        return *rendered;
    if (p) {
        // An empty result covers both a command missing from the table and an entry without a
        // Python name; either way the call is refused.
        const QString command = pythonCommands().value(name);
        if (command.isEmpty())
            refuse(name);
        return QStringLiteral("ev3.") + command + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return renderCall(name, a);
}

// --- the program --------------------------------------------------------

void renderProgram(RenderContext &c)
{
    const EV3VmSyntax::Program &program = c.program;
    // All globals are entered before any code is rendered, because functions may use them and are
    // written ahead of main in Python.
    for (const Statement &g : program.globals) {
        c.declared.insert(g.name);
        c.types.insert(g.name, g.type);
    }
    QStringList functionNames = program.functions.keys();
    // The keys come from a container whose order is not relied on; sorting gives the same text for
    // the same program each time.
    std::sort(functionNames.begin(), functionNames.end());
    if (c.python) {
        emitLine(c, QStringLiteral("import ev3"), 0);
        for (const Statement &g : program.globals) {
            // A plain Python global would not do for these: an assignment inside a def creates a
            // local name, so the function's change would be lost. Globals that no function touches
            // stay ordinary variables of main.
            const bool used = std::any_of(functionNames.begin(), functionNames.end(), [&](const QString &f) {
                return statementsUseName(program.functions.value(f).body, g.name);
            });
            if (!used)
                continue;
            const quint32 kind = g.expression.kind;
            // A shared global is created at the top of the script, before any function or main
            // code, so only a literal, a signed or negated value, or no initialiser is accepted.
            if (kind != EV3VmSyntax::NoExpression && kind != EV3VmSyntax::NumberExpression
                && kind != EV3VmSyntax::BooleanExpression && kind != EV3VmSyntax::UnaryExpression)
                refuse(g.name);
            // Must happen before the functions and main are rendered, since that is when each
            // access is turned into Get or Set.
            c.shared.insert(g.name);
            emitLine(c,
                     targetName(g.name) + QStringLiteral(" = ev3.SharedValue(") + initialValue(c, g) + QLatin1Char(')'),
                     0);
        }
        for (const QString &name : functionNames) {
            const EV3VmSyntax::Function &f = program.functions[name];
            QStringList parameters;
            for (const Statement &parameter : f.parameters) {
                // Parameters are registered like variables, so the body can refer to them and
                // assignments to them get the right conversion.
                c.declared.insert(parameter.name);
                c.types.insert(parameter.name, parameter.type);
                const QString t = parameter.type == QLatin1String("bool")  ? QStringLiteral("bool")
                                  : parameter.type == QLatin1String("int") ? QStringLiteral("int")
                                                                           : QStringLiteral("float");
                parameters.append(targetName(parameter.name) + QStringLiteral(": ") + t);
            }
            emitLine(c,
                     QStringLiteral("def ") + targetName(name) + QLatin1Char('(')
                         + parameters.join(QStringLiteral(", ")) + QStringLiteral("):"),
                     0);
            // Goes through renderBody, so a function with no statements gets pass and remains
            // valid Python.
            renderBody(c, f.body, 1, false);
            c.output += QLatin1Char('\n');
        }
        // Decides the indent for all that follows: 1 inside kv_run_program, or 0 at the top level
        // of the script.
        const bool wrapped = mainNeedsWrapper(program.main);
        const int w = wrapped ? 1 : 0;
        if (wrapped)
            emitLine(c, QStringLiteral("def kv_run_program():"), 0);
        // The unshared globals go inside the wrapper along with main. Left outside, they would be
        // hidden as soon as main assigned to them, because Python would treat the name as local to
        // the function.
        for (const Statement &g : program.globals) {
            if (!c.shared.contains(g.name))
                renderStatement(c, {g}, w, false);
        }
        renderStatement(c, program.main, w, true);
        if (wrapped)
            emitLine(c, QStringLiteral("kv_run_program()"), 0);
        return;
    }
    // BASIC variables are visible in the whole program, so globals need no sharing. They come
    // first, then main, and the Subs follow at the end.
    renderStatement(c, program.globals, 0, false);
    renderStatement(c, program.main, 0, true);
    for (const QString &name : functionNames) {
        const EV3VmSyntax::Function &f = program.functions[name];
        // A BASIC Sub takes no parameters and returns nothing. Any other function makes the
        // translation fail, even if it is never called.
        if (!f.parameters.isEmpty() || f.type != QLatin1String("void"))
            refuse(name);
        emitLine(c, QStringLiteral("Sub ") + targetName(name), 0);
        renderStatement(c, f.body, 1, false);
        emitLine(c, QStringLiteral("EndSub"), 0);
        c.output += QLatin1Char('\n');
    }
}

// Used for the error message, which generate builds only for Python and BASIC.
QString languageTitle(const QString &language)
{
    const std::optional<ProgramLanguage> kind = programLanguageOf(language);
    if (kind == ProgramLanguage::Python)
        return QStringLiteral("Python");
    if (kind == ProgramLanguage::Basic)
        return QStringLiteral("BASIC");
    return QStringLiteral("C++");
}

// For C++ the source comes back unchanged. An unknown language gives an empty string and leaves
// errorOut untouched, while a failed translation gives an empty string with a message. errorOut
// may be null.
QString generate(const QString &source, const QJsonObject &portNames, const QString &language, QString *errorOut)
{
    const std::optional<ProgramLanguage> kind = programLanguageOf(language);
    if (kind == ProgramLanguage::Cpp)
        return source;
    if (kind != ProgramLanguage::Python && kind != ProgramLanguage::Basic)
        return QString();
    try {
        EV3VmSyntax::Program program;
        QString parseError;
        // A parse error takes the same way out as an unsupported construct, so the caller sees one
        // form of message for both.
        if (!EV3VmSyntax::parseGenerated(source, program, &parseError))
            refuse(parseError);
        // Works on a copy, so the caller's port names stay as they were.
        QJsonObject ports = portNames;
        static const QRegularExpression declaration(
            QStringLiteral("\\bconstexpr\\s+(MotorPort|SensorPort)\\s+(\\w+)\\s*=\\s*([A-D]|S[1-4])\\s*;"));
        for (auto it = declaration.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString table = m.captured(1) == QLatin1String("MotorPort") ? QStringLiteral("motorNames")
                                                                              : QStringLiteral("sensorNames");
            QJsonObject entries = ports.value(table).toObject();
            // A port constant in the source replaces the names given for that port: "constexpr
            // SensorPort eye = S3;" sets entry "3" of sensorNames to eye. The last character is
            // the key, which fits both A and S3.
            entries.insert(m.captured(3).right(1), m.captured(2));
            ports.insert(table, entries);
        }
        // The values follow the field order of RenderContext; the third one is the Python flag.
        RenderContext context{program, ports, kind == ProgramLanguage::Python, {}, {}, {}, 0, {}};
        renderProgram(context);
        return context.output;
    } catch (const Unsupported &u) {
        // Lines written before the failure are discarded with the context. Other exception types
        // are not caught here.
        if (errorOut)
            *errorOut = Localization::tr("Не удалось сгенерировать %1 для этой программы. Конструкция: %2")
                            .arg(languageTitle(language), u.construct);
        return QString();
    }
}

void setPythonCommandsFileForTests(const QString &path)
{
    // An empty path brings back the usual search places.
    commandsFileOverride = path;
    // Without the reset, a table that was already loaded would go on being used and the new path
    // would have no effect.
    commandsCache.reset();
}

} // namespace studio::EV3VisualCode
