// Material made outside the studio as a new Quelta draft: a folder of
// programs, or a project of the brand's block IDE converted to our blocks.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"

#include "core/DefaultFolders.h"
#include "core/DeviceConfiguration.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "translators/TorvelImport.h"
#include "core/FileWrite.h"
#include "core/RobotKinds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <optional>

namespace studio {

namespace {

// The controllers whose programs the studio builds itself (the Quelta T2, W2 and T3).
bool isStudioBuilt(const QString &controller)
{
    // An unknown controller has no row and counts as not built by the studio.
    const ControllerTraits *row = controllerTraits(controller);
    return row && row->studioBuild;
}

bool inSkippedFolder(const QString &relative)
{
    static const QSet<QString> skipped{QStringLiteral(".quelta-build"), QStringLiteral("__pycache__"),
                                       QStringLiteral("node_modules"),  QStringLiteral("venv"),
                                       QStringLiteral("build"),         QStringLiteral("dist")};
    const QStringList parts = relative.split(QLatin1Char('/'));
    // The last part is the file's own name and is not tested: "src/build/a.py" is skipped at any
    // depth, while a plain file called "build" is kept. The comparison is exact, so "Build" is not
    // skipped.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (skipped.contains(parts.at(i)))
            return true;
    }
    return false;
}

// Names that differ only in letter case or in how accents are composed get the same key, as a file
// system that ignores such differences would let one file overwrite the other.
QString fileNameKey(const QString &relative)
{
    return relative.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// The files of an imported folder and, per program that fits a Quelta controller, the controllers it fits.
struct ImportedFolder
{
    QStringList files;
    // Keyed by the same relative path as in files. A listed file with no entry here is copied as
    // an asset.
    QMap<QString, QStringList> candidates;
};

// The controllers a Python program fits: its configured one, if any, among those whose imports it matches.
QStringList fittingPythonControllers(const QString &text)
{
    const QString configured = readSourceDeviceConfiguration(text, true).value(QStringLiteral("controller")).toString();
    QStringList fitting;
    for (const ControllerTraits &row : controllerTable()) {
        const QString controller = controllerKey(row.controller);
        // A controller stays if the studio builds it, the program's configuration names it or
        // names none, and the imports suit its robot. The results keep the table's order, which
        // matters because the first one is the fallback binding.
        if (row.studioBuild && (configured.isEmpty() || controllerOf(configured) == row.controller)
            && pythonImportsMatchRobot(robotForController(controller), text))
            fitting.append(controller);
    }
    return fitting;
}

// Walks the folder in sorted order, skipping build and tool folders; returns the warning text on a name
// conflict or an unreadable program.
std::optional<QString> scanImportFolder(const QString &folder, const QDir &root,
                                        const Services::VisualDocumentCheck &check, ImportedFolder &scan)
{
    QSet<QString> keys;
    // Hidden and system files are copied too, but symbolic links are left out, so the copy doesn't
    // follow them out of the folder.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    QStringList found;
    while (walk.hasNext())
        found.append(walk.next());
    // The iterator promises no order. Sorting makes the file list, and the conflict that is
    // reported first, the same on each run.
    found.sort();
    for (const QString &path : std::as_const(found)) {
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile())
            continue;
        const QString relative = root.relativeFilePath(path);
        // Tested before the name check, so that a clash inside a skipped folder cannot stop the
        // import.
        if (inSkippedFolder(relative))
            continue;
        const QString key = fileNameKey(relative);
        // With "Main.py" and "main.py" in one folder the second stops the whole import; nothing
        // has been copied at this stage.
        if (!isSafeRelativePath(relative) || keys.contains(key))
            return Localization::tr("Конфликт имён файлов в импортируемой папке.") + QLatin1Char('\n') + relative;
        keys.insert(key);
        scan.files.append(relative);
        if (programLanguageOfSuffix(info.suffix()) == ProgramLanguage::Python) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return file.errorString();
            const QStringList fitting = fittingPythonControllers(QString::fromUtf8(file.readAll()));
            if (!fitting.isEmpty())
                scan.candidates.insert(relative, fitting);
        } else if (visualKindForPath(path).has_value()) {
            // Only the first detected controller is considered: if the studio doesn't build that
            // one, the file gets no candidates and is treated as an asset.
            const QStringList detected = detectProgramControllers(path, check);
            if (!detected.isEmpty() && isStudioBuilt(detected.first()))
                scan.candidates.insert(relative, {detected.first()});
        }
    }
    // An empty optional means success here, so callers test for the presence of an error text.
    return std::nullopt;
}

// The given choice, the only one, or the one the user picks.
QString chooseImportItem(Prompts &prompts, QWidget *frame, const QString &title, const QString &text,
                         const QString &given, const QStringList &choices)
{
    // A given value is returned unchecked; importQlFolder tests it against the candidates
    // afterwards. If none is given, choices must not be empty, since its first element is used
    // below.
    if (!given.isEmpty())
        return given;
    if (choices.size() == 1)
        return choices.first();
    Prompts::Request request;
    request.kind = Prompts::Kind::Item;
    request.title = title;
    request.text = text;
    request.choices = choices;
    request.defaultIndex = 0;
    request.initial = choices.first();
    // Cancelling gives an empty string, which importQlFolder takes as a quiet end without a
    // warning.
    return prompts.item(frame, request).value_or(QString());
}

// Copies the folder under the draft's source/, binding each program to the chosen controller where it fits
// (else its first) and listing the other files as assets; returns the warning text on a failed copy.
std::optional<QString> copyImportedFiles(const QDir &root, const QString &projectFolder, const ImportedFolder &scan,
                                         const QString &controller, QMap<QString, QString> &bindings,
                                         QStringList &assets)
{
    for (const QString &relative : std::as_const(scan.files)) {
        const QString target = projectFolder + QStringLiteral("/source/") + relative;
        QString why;
        if (!copyFileInside(projectFolder, root.filePath(relative), target, &why))
            return Localization::tr("Не удалось скопировать файл проекта.") + QLatin1Char('\n') + why;
        if (scan.candidates.contains(relative)) {
            const QStringList options = scan.candidates.value(relative);
            // Bindings are keyed by the absolute path of the copy, while assets are relative to
            // the project folder. If B was chosen, a program that fits A and B is bound to B, and
            // one that fits only A is bound to A.
            bindings.insert(QFileInfo(target).absoluteFilePath(),
                            options.contains(controller) ? controller : options.first());
        } else {
            assets.append(QStringLiteral("source/") + relative);
        }
    }
    return std::nullopt;
}

} // namespace

// Scans the folder, settles the main program and controller, and copies everything into a new
// draft. Empty arguments are asked for. A false result comes with a warning for a failure and
// without one when the user cancels or a given value doesn't fit.
bool ProjectController::importQlFolder(const QString &givenFolder, const QString &givenMain,
                                       const QString &givenController)
{
    const QString title = Localization::tr("Импорт папки QUELTA");
    const auto fail = [&](const QString &text) {
        shell.prompts->warning(frame, title, text);
        return false;
    };
    QString folder = givenFolder;
    if (folder.isEmpty()) {
        folder = shell.prompts->directory(frame, title, newFilesFolder());
        if (folder.isEmpty())
            return false;
    }
    const QDir root(folder);
    ImportedFolder scan;
    if (const auto error = scanImportFolder(folder, root, shell.services.visualDocumentCheck, scan))
        return fail(*error);
    // Past this point there is at least one program, and each has at least one controller, as
    // chooseImportItem needs.
    if (scan.candidates.isEmpty())
        return fail(Localization::tr("В папке нет поддерживаемых программ QUELTA на Python или в блоках."));

    const QString main = chooseImportItem(*shell.prompts, frame, title, Localization::tr("Основная программа"),
                                          givenMain, scan.candidates.keys());
    if (main.isEmpty() || !scan.candidates.contains(main))
        return false;
    const QString controller = chooseImportItem(*shell.prompts, frame, title, Localization::tr("Контроллер программы"),
                                                givenController, scan.candidates.value(main));
    if (controller.isEmpty() || !scan.candidates.value(main).contains(controller))
        return false;
    // Asked after the choices and before the draft folder is made, so cancelling a choice doesn't
    // bother the user about saving, and declining here leaves nothing on disk.
    if (!maybeSave())
        return false;
    const unsigned component = componentForController(controller);
    if (!isComponentInstalled(component, installationDirectory()))
        return fail(componentInstallHint(component));

    if (!QDir().mkpath(draftsFolder()))
        return fail(Localization::tr("Не удалось создать папку черновика."));
    // The folder deletes itself when this object goes out of scope, so a failed copy below needs
    // no cleanup of its own.
    QTemporaryDir draft(draftsFolder() + QStringLiteral("/draft-XXXXXX"));
    if (!draft.isValid())
        return fail(Localization::tr("Не удалось создать папку черновика."));
    const QString projectFolder = draft.path() + QStringLiteral("/Untitled");
    QMap<QString, QString> bindings;
    QStringList assets;
    if (const auto error = copyImportedFiles(root, projectFolder, scan, controller, bindings, assets))
        return fail(*error);
    // The draft is kept only once all files are copied; without this line the new project's folder
    // would vanish when the function returns.
    draft.setAutoRemove(false);
    // The main program's path is built the same way as the keys in bindings, so its binding can be
    // found under it.
    activateNewProject(projectFolder + QStringLiteral("/Untitled.kelvaris"),
                       QFileInfo(projectFolder + QStringLiteral("/source/") + main).absoluteFilePath(), controller,
                       QString(), bindings, assets, true, true);
    window.showStatusMessage(Localization::tr("Папка QUELTA импортирована в новый черновик."), 5000);
    return true;
}

// Converts the project into block files in a scratch folder and hands that to importQlFolder, so
// choosing the program, saving the open work and creating the draft follow the same path as for a
// folder.
bool ProjectController::importTorvelProject(const QString &givenPath)
{
    const QString title = Localization::tr("Импорт из Torvel");
    const auto fail = [&](const QString &text) {
        shell.prompts->warning(frame, title, text);
        return false;
    };
    QString path = givenPath;
    if (path.isEmpty()) {
        path = shell.prompts->openFile(frame, title, newFilesFolder(),
                                       Localization::tr("Проекты Torvel (*.tv4 *.sb3 *.json);;Все файлы (*)"));
        if (path.isEmpty())
            return false;
    }
    QList<QJsonObject> documents;
    QStringList notes;
    QString error;
    if (!importBlockIdeProject(path, &documents, &notes, &error))
        return fail(error);
    // Removed on return; by then importQlFolder has copied the files into the draft.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(Localization::tr("Не удалось создать папку черновика."));
    QSet<QString> used;
    for (const QJsonObject &document : std::as_const(documents)) {
        // A single document is named after the imported file, several after their own names.
        const QString base =
            sanitizeFileName(documents.size() == 1 ? QFileInfo(path).completeBaseName()
                                                   : document.value(QStringLiteral("name")).toString());
        QString name = base + QStringLiteral(".qlblocks");
        // Two documents called "Main" become "Main.qlblocks" and "Main-2.qlblocks". The names are
        // compared with the key scanImportFolder uses, so its conflict test won't reject the files
        // written here.
        for (int n = 2; used.contains(fileNameKey(name)); ++n)
            name = base + QStringLiteral("-%1.qlblocks").arg(n);
        used.insert(fileNameKey(name));
        if (!writeFileAtomically(scratch.filePath(name), QJsonDocument(document).toJson(QJsonDocument::Indented),
                                 &error))
            return fail(error);
    }
    // Failures were already reported there and a cancelled choice needs no message, so nothing is
    // added here.
    if (!importQlFolder(scratch.path(), QString(), QString()))
        return false;
    // The notes on converted commands are shown only once the draft exists, as they would be of no
    // use after a cancelled import.
    if (!notes.isEmpty())
        shell.prompts->information(frame, title,
                                   Localization::tr("Команды, требующие проверки после импорта:") + QLatin1Char('\n')
                                       + notes.join(QLatin1Char('\n')));
    window.showStatusMessage(Localization::tr("Проект Torvel импортирован в новый черновик."), 5000);
    return true;
}

} // namespace studio
