#pragma once

// GCC- and Clang-style compiler output turned into located diagnostics of
// one source file, with localized hints for two beginner errors.

#include <QJsonArray>
#include <QString>

namespace studio {

// {"line", "start", "end", "message", "warning"} objects: errors first,
// then warnings, each in the order of the output.
QJsonArray parseCompilerDiagnostics(QString compilerOutput, QString sourcePath, QString sourceText);

} // namespace studio
