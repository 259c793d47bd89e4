/*
 * Writes the text of an EV3 program to a source file and runs the translator of its language on
 * it. Python goes through EV3Python, and any other language is treated as BASIC. Both branches
 * fill one result, in which a failed write and a translator's message are kept apart.
 */
#include "mainwindow/build/Ev3VisualBuild.h"
#include "projects/ProjectFiles.h"

#include "core/Localization.h"
#include "ev3vm/EV3Python.h"
#include "translators/EV3BasicCompiler.h"

#include <QDir>

namespace studio {

Ev3VisualBuild buildEv3VisualProgram(const QString &text, ProgramLanguage language, const QString &name,
                                     const QString &folder, const QJsonObject &configuration, bool bytecode,
                                     const QString &python)
{
    Ev3VisualBuild build;
    // The caller's configuration stands unless the translator returns one that is not empty.
    build.configuration = configuration;
    const bool isPython = language == ProgramLanguage::Python;
    const QString sourcePath =
        QDir(folder).filePath(name + (isPython ? QStringLiteral(".py") : QStringLiteral(".bas")));
    // On failure only writeError and the configuration are set; sourcePath stays empty.
    if (!writeFileAtomically(sourcePath, text.toUtf8(), &build.writeError))
        return build;
    build.sourcePath = sourcePath;

    if (isPython) {
        const EV3Python::BuildResult result = EV3Python::build(text, configuration, python, 0);
        build.image = result.image;
        if (!result.cpp.isEmpty())
            build.cpp = EV3Python::fixLineDirectives(result.cpp, build.sourcePath);
        if (!result.configuration.isEmpty())
            build.configuration = result.configuration;
        // The line number is added only to a real message with a positive line; otherwise the
        // error passes through unchanged, also when empty.
        build.error = result.line > 0 && !result.error.isEmpty()
                          ? Localization::tr("Строка %1: %2").arg(result.line).arg(result.error)
                          : result.error;
        return build;
    }
    const EV3BasicCompiler::Result result =
        EV3BasicCompiler::compile(build.sourcePath, folder, configuration, bytecode, &build.error);
    build.image = result.bytecode;
    build.cppFile = result.programPath;
    if (!result.configuration.isEmpty())
        build.configuration = result.configuration;
    return build;
}

} // namespace studio
