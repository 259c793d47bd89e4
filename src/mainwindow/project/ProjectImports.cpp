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

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

namespace studio {

namespace {

const QStringList kQueltaControllers{QStringLiteral("T2"), QStringLiteral("W2"), QStringLiteral("T3")};

bool inSkippedFolder(const QString &relative)
{
    static const QSet<QString> skipped{QStringLiteral(".quelta-build"), QStringLiteral("__pycache__"),
                                       QStringLiteral("node_modules"),  QStringLiteral("venv"),
                                       QStringLiteral("build"),         QStringLiteral("dist")};
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (skipped.contains(parts.at(i)))
            return true;
    }
    return false;
}

QString fileNameKey(const QString &relative)
{
    return relative.normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace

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
    QStringList files;
    QMap<QString, QStringList> candidates;
    QSet<QString> keys;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    QStringList found;
    while (walk.hasNext())
        found.append(walk.next());
    found.sort();
    for (const QString &path : std::as_const(found)) {
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile())
            continue;
        const QString relative = root.relativeFilePath(path);
        if (inSkippedFolder(relative))
            continue;
        const QString key = fileNameKey(relative);
        if (!isSafeRelativePath(relative) || keys.contains(key))
            return fail(Localization::tr("Конфликт имён файлов в импортируемой папке.") + QLatin1Char('\n') + relative);
        keys.insert(key);
        files.append(relative);
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("py")) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return fail(file.errorString());
            const QString text = QString::fromUtf8(file.readAll());
            const QString configured =
                readSourceDeviceConfiguration(text, true).value(QStringLiteral("controller")).toString();
            QStringList fitting;
            for (const QString &controller : kQueltaControllers) {
                if ((configured.isEmpty() || configured == controller)
                    && pythonImportsMatchRobot(robotForController(controller), text))
                    fitting.append(controller);
            }
            if (!fitting.isEmpty())
                candidates.insert(relative, fitting);
        } else if (suffix == QLatin1String("qlblocks") || suffix == QLatin1String("kvdiagram")) {
            const QStringList detected = detectProgramControllers(path, shell.services.visualDocumentCheck);
            if (!detected.isEmpty() && kQueltaControllers.contains(detected.first()))
                candidates.insert(relative, {detected.first()});
        }
    }
    if (candidates.isEmpty())
        return fail(Localization::tr("В папке нет поддерживаемых программ QUELTA на Python или в блоках."));

    QString main = givenMain;
    if (main.isEmpty()) {
        if (candidates.size() == 1) {
            main = candidates.firstKey();
        } else {
            Prompts::Request request;
            request.kind = Prompts::Kind::Item;
            request.title = title;
            request.text = Localization::tr("Основная программа");
            request.choices = candidates.keys();
            request.defaultIndex = 0;
            request.initial = request.choices.first();
            main = shell.prompts->item(frame, request).value_or(QString());
        }
    }
    if (main.isEmpty() || !candidates.contains(main))
        return false;
    QString controller = givenController;
    if (controller.isEmpty()) {
        const QStringList options = candidates.value(main);
        if (options.size() == 1) {
            controller = options.first();
        } else {
            Prompts::Request request;
            request.kind = Prompts::Kind::Item;
            request.title = title;
            request.text = Localization::tr("Контроллер программы");
            request.choices = options;
            request.defaultIndex = 0;
            request.initial = options.first();
            controller = shell.prompts->item(frame, request).value_or(QString());
        }
    }
    if (controller.isEmpty() || !candidates.value(main).contains(controller))
        return false;
    if (!maybeSave())
        return false;
    const unsigned component = componentForController(controller);
    if (!isComponentInstalled(component, installationDirectory()))
        return fail(componentInstallHint(component));

    if (!QDir().mkpath(draftsFolder()))
        return fail(Localization::tr("Не удалось создать папку черновика."));
    QTemporaryDir draft(draftsFolder() + QStringLiteral("/draft-XXXXXX"));
    if (!draft.isValid())
        return fail(Localization::tr("Не удалось создать папку черновика."));
    const QString projectFolder = draft.path() + QStringLiteral("/Untitled");
    QMap<QString, QString> bindings;
    QStringList assets;
    for (const QString &relative : std::as_const(files)) {
        const QString target = projectFolder + QStringLiteral("/source/") + relative;
        QString why;
        if (!copyFileInside(projectFolder, root.filePath(relative), target, &why))
            return fail(Localization::tr("Не удалось скопировать файл проекта.") + QLatin1Char('\n') + why);
        if (candidates.contains(relative)) {
            const QStringList options = candidates.value(relative);
            bindings.insert(QFileInfo(target).absoluteFilePath(),
                            options.contains(controller) ? controller : options.first());
        } else {
            assets.append(QStringLiteral("source/") + relative);
        }
    }
    draft.setAutoRemove(false);
    activateNewProject(projectFolder + QStringLiteral("/Untitled.kelvaris"),
                       QFileInfo(projectFolder + QStringLiteral("/source/") + main).absoluteFilePath(), controller,
                       QString(), bindings, assets, true, true);
    window.showStatusMessage(Localization::tr("Папка QUELTA импортирована в новый черновик."), 5000);
    return true;
}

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
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(Localization::tr("Не удалось создать папку черновика."));
    QSet<QString> used;
    for (const QJsonObject &document : std::as_const(documents)) {
        const QString base =
            sanitizeFileName(documents.size() == 1 ? QFileInfo(path).completeBaseName()
                                                   : document.value(QStringLiteral("name")).toString());
        QString name = base + QStringLiteral(".qlblocks");
        for (int n = 2; used.contains(fileNameKey(name)); ++n)
            name = base + QStringLiteral("-%1.qlblocks").arg(n);
        used.insert(fileNameKey(name));
        if (!writeFileAtomically(scratch.filePath(name), QJsonDocument(document).toJson(QJsonDocument::Indented),
                                 &error))
            return fail(error);
    }
    if (!importQlFolder(scratch.path(), QString(), QString()))
        return false;
    if (!notes.isEmpty())
        shell.prompts->information(frame, title,
                                   Localization::tr("Команды, требующие проверки после импорта:") + QLatin1Char('\n')
                                       + notes.join(QLatin1Char('\n')));
    window.showStatusMessage(Localization::tr("Проект Torvel импортирован в новый черновик."), 5000);
    return true;
}

} // namespace studio
