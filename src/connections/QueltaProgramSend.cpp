/*
 * Checks a program and packs it into a send request, without sending anything itself. The three
 * prepare functions cover generated block code, a Python file and the T2 play script; the first
 * two pass the source through checkPython, the third goes by the script's header line. An empty
 * result means that there is nothing to send, which includes a successful check-only run. Messages
 * go through the callbacks and prompts in QueltaSendChecks, where an unset one is skipped.
 */
#include "connections/QueltaProgramSend.h"

#include "connections/PythonRunner.h"
#include "core/FileRead.h"
#include "core/Localization.h"
#include "core/Prompts.h"

#include <QFile>

namespace studio {

namespace {

void status(const QueltaSendChecks &checks, const QString &text, int ms)
{
    if (checks.report.status)
        checks.report.status(text, ms);
}

void output(const QueltaSendChecks &checks, const QString &text)
{
    if (checks.report.output)
        checks.report.output(text);
}

// Output pane and status bar.
void report(const QueltaSendChecks &checks, const QString &text)
{
    output(checks, text);
    status(checks, text, 10000);
}

// A missing runner counts as a failed check, so no program gets through unchecked.
bool checkPython(const QueltaSendChecks &checks, const QString &fileName, const QString &source, QString *error)
{
    return checks.runner && checks.runner->checkProgram(fileName, source, error);
}

} // namespace

std::optional<QueltaSendRequest> prepareQueltaBlocksSend(const QueltaSendChecks &checks, int mode, const QString &path,
                                                         const QString &fileName, const QString &controller,
                                                         const QString &source)
{
    if (source.trimmed().isEmpty()) {
        status(checks, Localization::tr("В программе нет исполняемых блоков."), 9000);
        return std::nullopt;
    }
    QString error;
    if (!checkPython(checks, fileName, source, &error)) {
        if (checks.prompts)
            checks.prompts->warning(checks.parent, QStringLiteral("Python"), error);
        return std::nullopt;
    }
    // A check-only run ends here with an empty result although it succeeded. The name test comes
    // later, so a program can be checked under a name that could not be uploaded.
    if (mode == 0) {
        output(checks, Localization::tr("Python: синтаксис проверен."));
        if (checks.statusLabel)
            checks.statusLabel(Localization::tr("Python: проверка завершена"));
        status(checks, Localization::tr("Блок-схема проверена."), 5000);
        return std::nullopt;
    }
    const QString nameError = QueltaConnection::checkProgramName(fileName, false);
    if (!nameError.isEmpty()) {
        if (checks.prompts)
            checks.prompts->warning(checks.parent, Localization::tr("Файл для загрузки"), nameError);
        return std::nullopt;
    }
    if (mode == 1)
        status(checks, Localization::tr("Загрузка «%1» на контроллер…").arg(fileName), 6000);
    QueltaSendRequest request;
    request.path = path;
    request.source = source;
    request.controller = controller;
    // Mode 2 sets play and mode 1 leaves it false, which makes the request a plain upload.
    request.play = mode == 2;
    request.fileName = fileName;
    return request;
}

std::optional<QueltaSendRequest> prepareQueltaPythonRun(const QueltaSendChecks &checks, const QString &path,
                                                        const QString &controller)
{
    QFile file(path);
    // The size is taken by path before the file is opened, so an oversized file is turned away
    // unread. A missing file has size 0 and passes on to openRegularFile, which supplies the error
    // text.
    if (file.size() > PythonRunner::MaxSource) {
        output(checks, Localization::tr("Python-программа превышает 2 МиБ."));
        return std::nullopt;
    }
    QString openError;
    if (!openRegularFile(file, path, &openError)) {
        output(checks, openError);
        return std::nullopt;
    }
    // The read is capped even if the file has grown since the size test. The extra byte makes such
    // a source come out longer than the limit instead of being cut to fit it.
    const QString source = QString::fromUtf8(file.read(PythonRunner::MaxSource + 1));
    QString error;
    if (!checkPython(checks, path, source, &error)) {
        output(checks, error);
        return std::nullopt;
    }
    QueltaSendRequest request;
    request.path = path;
    request.source = source;
    request.controller = controller;
    request.play = true;
    return request;
}

// The line end is part of the test, so a longer first line or one ending in "\r\n" does not match.
bool isT2PlayScript(const QString &script)
{
    return script.startsWith(QLatin1String("# Kelvaris T2 Play\n"));
}

std::optional<QueltaSendRequest> prepareT2PlayRun(const QueltaSendChecks &checks, const QString &path,
                                                  const QString &script, const QString &builderError)
{
    if (!isT2PlayScript(script)) {
        // The builder's own error goes to the output pane first, then the general advice to both
        // pane and status bar.
        if (!builderError.isEmpty())
            output(checks, builderError);
        report(checks, Localization::tr("Запуск через отладчик T2 недоступен. Проверь код. Для полной версии используй "
                                        "F6 и меню контроллера."));
        return std::nullopt;
    }
    QueltaSendRequest request;
    // The path is the one passed in, while the source is the generated script, so the request's
    // source need not match the file at that path.
    request.path = path;
    request.source = script;
    request.controller = QStringLiteral("T2");
    request.play = true;
    request.fileName = QStringLiteral("T2Play.py");
    return request;
}

} // namespace studio
