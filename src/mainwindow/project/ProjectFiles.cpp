// Adding a program file to the project beside the active robot's program.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"

#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "mainwindow/ProjectSupport.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTabWidget>

namespace studio {

namespace {

// What differs between languages when a file is added. The title is kept untranslated and goes
// through Localization::tr when the prompt is built.
struct AddedFileKind
{
    QString suffix;
    const char *title;
    QStringList accepted;
    // The comment that starts the first line.
    const char *comment;
};

// A language without a case of its own falls through to the C++ entry at the end.
AddedFileKind addedFileKind(ProgramLanguage language)
{
    using enum ProgramLanguage;
    const auto suffixes = [](ProgramLanguage l) { return programSourceSuffixesOf(l) + programHeaderSuffixes(l); };
    if (language == Python)
        return {programLanguageSuffix(Python), "Добавить файл Python", suffixes(Python), "# "};
    if (language == Nxc)
        return {programLanguageSuffix(Nxc), "Добавить файл NXC", suffixes(Nxc), "// "};
    // An Ino project also takes C++ sources and headers, but a new name without a suffix still
    // gets the Ino one.
    if (language == Ino)
        return {programLanguageSuffix(Ino), "Добавить файл C++", programSourceSuffixesOf(Ino) + suffixes(Cpp), "// "};
    return {programLanguageSuffix(Cpp), "Добавить файл C++", suffixes(Cpp), "// "};
}

} // namespace

// Returns the trimmed name, completed with suffix if it has none, or an empty string if it is
// refused. With ".py" as suffix and "py" accepted, " helper " becomes "helper.py", while
// "lib/helper.py" is refused.
QString acceptedAddedFileName(const QString &typed, const QString &suffix, const QStringList &accepted)
{
    QString name = typed.trimmed();
    if (name.isEmpty())
        return {};
    // A name ending in a dot is left alone, as adding ".py" to "helper." would give "helper..py";
    // the check below then refuses it.
    if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += suffix;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // The suffix is compared in lower case, so "A.PY" passes and keeps its spelling. Comparing
    // with fileName() refuses paths, and the loop below catches the backslash on systems where it
    // is no separator.
    bool clean = accepted.contains(QFileInfo(name).suffix().toLower()) && QFileInfo(name).fileName() == name
                 && isSafeRelativePath(name) && !name.endsWith(QLatin1Char('.'));
    for (const QChar c : name)
        clean = clean && !forbidden.contains(c);
    return clean ? name : QString();
}

void ProjectController::addProjectFile()
{
    const QString box = Localization::tr("Добавить файл");
    // The active robot's own source folder comes first, and the project folder is the fallback.
    const QString folder = project.sourceRoots.value(project.activeRobotId, project.projectFolder);
    if (folder.isEmpty()) {
        shell.prompts->information(frame, box, Localization::tr("Сначала создай проект или открой программу."));
        return;
    }
    QWidget *editor = codeEditing.currentCodeEditor();
    // The open editor decides the language; with none open it follows from the robot's profile.
    const ProgramLanguage language =
        editor ? fieldRules::currentCodeLanguage(fieldView())
               : defaultLanguageForRobot(fieldRules::robotProfileForProgram(fieldView(), nullptr));
    const AddedFileKind kind = addedFileKind(language);
    Prompts::Request request;
    request.kind = Prompts::Kind::Text;
    request.title = Localization::tr(kind.title);
    request.text = Localization::tr("Имя файла");
    request.initial = QStringLiteral("functions") + kind.suffix;
    const std::optional<QString> typed = shell.prompts->text(frame, request);
    // Cancelling or leaving the field blank ends quietly, whereas an unsuitable name gets a
    // warning.
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString name = acceptedAddedFileName(*typed, kind.suffix, kind.accepted);
    if (name.isEmpty()) {
        shell.prompts->warning(frame, box,
                               Localization::tr("Укажи имя файла подходящего типа без пути и запрещённых символов."));
        return;
    }
    const QString path = QDir(folder).filePath(name);
    // The question appears only for an existing file and defaults to No, because the write below
    // replaces the whole content.
    if (QFileInfo::exists(path)
        && shell.prompts->question(frame, box, Localization::tr("Заменить существующий файл «%1»?").arg(name),
                                   Prompts::Yes | Prompts::No, Prompts::No)
               != Prompts::Yes)
        return;
    QString error;
    // The first line in the interface language, as the pupil reads it.
    const QByteArray firstLine =
        QByteArray(kind.comment) + Localization::tr("Дополнительные функции проекта").toUtf8() + '\n';
    if (!writeFileAtomically(path, firstLine, &error)) {
        shell.prompts->warning(frame, box, error);
        return;
    }
    // The new file takes its controller from the program whose editor was current when the command
    // began. The pointer was fetched before openSource, which may change the current editor.
    setProgramController(
        path, fieldRules::robotProfileForProgram(fieldView(), editor).value(QStringLiteral("controller")).toString());
    codeEditing.openSource(path, QString());
    project.projectModified = true;
    captureFolderWorkspace();
    refreshFiles();
}

void ProjectController::addSourceFile()
{
    addProjectFile();
}

} // namespace studio
