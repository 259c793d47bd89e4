#pragma once
// The generator of EV3 .rbf images: one entry per front end.

#include "ev3vm/EV3VmSyntax.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace EV3VmCompiler {

struct Result
{
    QByteArray image; // empty on failure
    QString error;
    qint32 line = 0;
};

// A C++-subset source.
Result compileCpp(const QString &source, const QJsonObject &configuration);
// A tree from the EV3 Python route.
Result compileProgram(const EV3VmSyntax::Program &program, const QJsonObject &configuration);
// A tree lowered from EV3 BASIC.
Result compileBasic(const EV3VmSyntax::Program &program, const QJsonObject &configuration);

QString tr(const char *text);

} // namespace EV3VmCompiler
