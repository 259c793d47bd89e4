/*
 * Lets a test write a program as a syntax tree, compile it and run the image in a few lines. The
 * small builders return expressions and statements that nest into a Program, compileTree() turns
 * it into an image, and KV_RUN checks the result and hands the image to runImage(). Scripted
 * devices have to be set on the Vm before that, and the test reads its state afterwards.
 */
#pragma once
// Compiles programs for tests, checks every image with the walker and runs
// it on the test VM.

#include "TestVm.h"

#include "ev3vm/EV3VmCompiler.h"
#include "ev3vm/EV3VmImageWalker.h"

#include <QJsonObject>
#include <QTest>

namespace ev3test {

using EV3VmSyntax::Expression;
using EV3VmSyntax::Program;
using EV3VmSyntax::Statement;

inline Expression num(const QString &text)
{
    return Expression{EV3VmSyntax::NumberExpression, text, {}, 0};
}
inline Expression name(const QString &text)
{
    return Expression{EV3VmSyntax::NameExpression, text, {}, 0};
}
inline Expression str(const QString &text)
{
    return Expression{EV3VmSyntax::StringExpression, text, {}, 0};
}
inline Expression call(const QString &callee, const QList<Expression> &arguments = {})
{
    return Expression{EV3VmSyntax::CallExpression, callee, arguments, 0};
}
// The operands keep their order, a on the left, which matters for subtraction, division and the
// ordering comparisons.
inline Expression binary(const QString &op, const Expression &a, const Expression &b)
{
    return Expression{EV3VmSyntax::BinaryExpression, op, {a, b}, 0};
}
// Without init the statement carries a default-constructed expression, which stands for a
// declaration with no initial value.
inline Statement declare(const QString &variable, const QString &type, const Expression &init = {})
{
    Statement s;
    s.kind = EV3VmSyntax::DeclareStatement;
    s.name = variable;
    s.type = type;
    s.expression = init;
    return s;
}
inline Statement assign(const QString &variable, const Expression &value)
{
    Statement s;
    s.kind = EV3VmSyntax::AssignStatement;
    s.name = variable;
    // The field that holds a type in declare() holds the operator here.
    s.type = QStringLiteral("=");
    s.expression = value;
    return s;
}
inline Statement expr(const Expression &e)
{
    Statement s;
    s.kind = EV3VmSyntax::ExpressionStatement;
    s.expression = e;
    return s;
}

// Runs an image: walker first, then the VM; fails the test on any problem.
inline bool runImage(Vm &vm, const QByteArray &image)
{
    QString error;
    if (!vm.load(image, &error)) {
        qWarning("walker: %s", qPrintable(error));
        return false;
    }
    if (!vm.run()) {
        // A run stopped by the step limit sets no fault text, so the word hung is printed in its
        // place. The listing shows the image as the walker decoded it.
        qWarning("vm: %s%s\n%s", qPrintable(vm.fault), vm.hung ? "hung" : "",
                 qPrintable(EV3VmWalker::disassemble(vm.image)));
        return false;
    }
    return true;
}

enum class Mode { Cpp, Python, Basic };

// Cpp and Python trees take the same path; only Basic has an entry of its own.
inline EV3VmCompiler::Result compileTree(const Program &program, const QJsonObject &configuration, Mode mode)
{
    return mode == Mode::Basic ? EV3VmCompiler::compileBasic(program, configuration)
                               : EV3VmCompiler::compileProgram(program, configuration);
}

} // namespace ev3test

// A macro and not a function, because QVERIFY returns from the function it stands in and so has to
// end the test itself. The result argument is expanded three times, so pass a variable and not a
// compile call.
#define KV_RUN(vm, result)                                                                                             \
    do {                                                                                                               \
        QVERIFY2(!(result).image.isEmpty(), qPrintable((result).error));                                               \
        QVERIFY(ev3test::runImage(vm, (result).image));                                                                \
    } while (false)
