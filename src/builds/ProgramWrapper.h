#pragma once

// The wrapper source that the builds compile in place of a user's program:
// the runtime include, main renamed to ev3_user_main, a #line mapping back
// to the user's file, and the program text.

#include <QString>

#include <optional>

namespace studio {

// With brickNumbers, the program's double is the brick's 32-bit float, its
// literals with a fraction too: for a program the fast build takes, which
// runs on the brick's virtual machine.
bool writeProgramWrapper(const QString &sourcePath, const QString &wrapperPath, QString &error, bool mainMode,
                         const std::optional<QString> &programText = std::nullopt, bool brickNumbers = false);

// The literals with a fraction (1.5, .5, 2e3) made float ones (1.5f), outside
// comments and strings.
QString floatLiterals(const QString &text);

// Inserts "return 0; " before the closing brace of the first int main().
QString ensureMainReturnsZero(const QString &text);

// The path as a C string body for #line: backslash, quote, LF, CR escaped.
QString escapedLinePath(const QString &path);

} // namespace studio
