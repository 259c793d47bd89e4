// Saving projects: the folder-project writer (in place and as a copy with
// rollback), Save, Save As, saving all programs and the unsaved-work question.
#include "mainwindow/project/ProjectController.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/BlocksFlush.h"
#include "web/Simulation3DPage.h"
#include "mainwindow/ProjectDescription.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RobotSketches.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "fields/RobotStarts.h"
#include "projects/BundlePaths.h"
#include "core/FileWrite.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>

#include <map>
#include <vector>
#include <utility>

namespace studio {

namespace {

QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString foldedKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// Whether the file is a sketch that the window keeps for a robot in the
// application's data ("robot-sketch-links/"), by its real location.
bool isRobotSketchLink(const QString &file)
{
    const QString links = QFileInfo(appDataFilePath(QStringLiteral("robot-sketch-links"))).canonicalFilePath();
    const QFileInfo info(file);
    return !links.isEmpty() && info.isFile() && info.canonicalFilePath().startsWith(links + QLatin1Char('/'));
}

// Renames one program path everywhere a manifest names it.
void renameManifestProgram(QJsonObject &manifest, const QString &from, const QString &to)
{
    const auto swap = [&](const QJsonValue &v) { return v.toString() == from ? QJsonValue(to) : v; };
    for (const char *key : {"entry", "activeProgram"})
        manifest.insert(QLatin1String(key), swap(manifest.value(QLatin1String(key))));
    for (const char *key : {"files", "assets"}) {
        QJsonArray array = manifest.value(QLatin1String(key)).toArray();
        for (int i = 0; i < array.size(); ++i)
            array[i] = swap(array[i]);
        manifest.insert(QLatin1String(key), array);
    }
    const auto swapPrograms = [&](QJsonArray array) {
        for (int i = 0; i < array.size(); ++i) {
            QJsonObject entry = array[i].toObject();
            for (const char *key : {"file", "blockFile"}) {
                if (entry.contains(QLatin1String(key)))
                    entry.insert(QLatin1String(key), swap(entry.value(QLatin1String(key))));
            }
            array[i] = entry;
        }
        return array;
    };
    manifest.insert(QStringLiteral("programs"), swapPrograms(manifest.value(QStringLiteral("programs")).toArray()));
    QJsonObject banks = manifest.value(QStringLiteral("robotBanks")).toObject();
    for (auto it = banks.begin(); it != banks.end(); ++it) {
        if (!it.value().isObject())
            continue;
        QJsonObject bank = it.value().toObject();
        bank.insert(QStringLiteral("programs"), swapPrograms(bank.value(QStringLiteral("programs")).toArray()));
        it.value() = bank;
    }
    manifest.insert(QStringLiteral("robotBanks"), banks);
    for (const char *key : {"programControllers", "programMemory"}) {
        if (!manifest.contains(QLatin1String(key)))
            continue;
        QJsonObject object = manifest.value(QLatin1String(key)).toObject();
        if (object.contains(from)) {
            object.insert(to, object.take(from));
            manifest.insert(QLatin1String(key), object);
        }
    }
    manifest.insert(QStringLiteral("scene3D"),
                    renameProgramReferences(manifest.value(QStringLiteral("scene3D")), from, to));
}

// Sketches of robots put on the field from an unsaved circuit, kept in the
// application's data ("robot-sketch-links/"): the project written into the
// target folder takes them in under free names, and its manifest names them
// there. Returns the new names with the files they come from.
QMap<QString, QString> carrySketchLinks(QJsonObject &manifest, const QString &source, const QString &target,
                                        const QString &manifestPath, const QMap<QString, QString> &programControllers)
{
    QMap<QString, QString> carried;
    QStringList programs = manifestProgramPaths(manifest);
    programs.removeDuplicates();
    QSet<QString> taken;
    for (const QString &relative : std::as_const(programs))
        taken.insert(foldedKey(relative));
    for (const QJsonValue &asset : manifest.value(QStringLiteral("assets")).toArray())
        taken.insert(foldedKey(asset.toString()));
    for (const QString &name :
         {folderProjectField2DName(), folderProjectField3DName(), QFileInfo(manifestPath).fileName()})
        taken.insert(foldedKey(name));
    for (const QString &relative : std::as_const(programs)) {
        const QString file = QDir::cleanPath(QDir(source).absoluteFilePath(relative));
        if (isSafeRelativePath(relative) || !isRobotSketchLink(file))
            continue;
        const QFileInfo info(file);
        QString name = info.fileName();
        // Files already in the folder keep theirs.
        for (int n = 2; taken.contains(foldedKey(name)) || QFileInfo::exists(QDir(target).filePath(name)); ++n)
            name = info.completeBaseName() + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + info.suffix();
        taken.insert(foldedKey(name));
        carried.insert(name, file);
        // Its programs build from the new folder's root, as a program
        // there names it.
        const QString oldRoot = QFileInfo(relative).path();
        QJsonArray entries = manifest.value(QStringLiteral("programs")).toArray();
        for (int i = 0; i < entries.size(); ++i) {
            QJsonObject entry = entries[i].toObject();
            if (entry.value(QStringLiteral("file")).toString() == relative
                && QDir::cleanPath(entry.value(QStringLiteral("sourceRoot")).toString()) == QDir::cleanPath(oldRoot)) {
                entry.insert(QStringLiteral("sourceRoot"), QString());
                entries[i] = entry;
            }
        }
        manifest.insert(QStringLiteral("programs"), entries);
        // Nor is the link's folder a source scope of the copy.
        QJsonArray scopes;
        for (const QJsonValue &scope : manifest.value(QStringLiteral("sourceScopes")).toArray()) {
            const QString at = QDir::cleanPath(QDir(source).absoluteFilePath(scope.toString()));
            if (scope.toString().isEmpty() || at != info.absolutePath())
                scopes.append(scope);
        }
        if (manifest.contains(QStringLiteral("sourceScopes")))
            manifest.insert(QStringLiteral("sourceScopes"), scopes);
        renameManifestProgram(manifest, relative, name);
        QJsonObject named = manifest.value(QStringLiteral("programControllers")).toObject();
        if (programControllers.contains(file))
            named.insert(name, programControllers.value(file));
        manifest.insert(QStringLiteral("programControllers"), named);
    }
    return carried;
}

// The folder project's own records: program controllers and memory cells
// by relative path, the field's robot starts split off the scene (returned).
QJsonObject addFolderProjectRecords(QJsonObject &manifest, const ProjectState &project, const QString &source)
{
    manifest.insert(QStringLiteral("format"), folderProjectFormat());
    manifest.insert(QStringLiteral("version"), 1);
    manifest.insert(QStringLiteral("controller"), project.folderProjectController);
    manifest.insert(QStringLiteral("field2D"), folderProjectField2DName());
    QJsonObject controllers;
    for (auto it = project.programControllers.begin(); it != project.programControllers.end(); ++it) {
        const QString relative = projectRelativePath(source, it.key());
        if (isSafeRelativePath(relative))
            controllers.insert(relative, it.value());
    }
    manifest.insert(QStringLiteral("programControllers"), controllers);
    QJsonObject memory;
    QSettings settings;
    for (const QString &file : std::as_const(project.projectFiles)) {
        const QString relative = projectRelativePath(source, file);
        const QVariant stored = settings.value(programMemoryKey(file));
        if (stored.isValid() && isSafeRelativePath(relative))
            memory.insert(relative, normalizedMemoryCells(QJsonDocument::fromJson(stored.toByteArray()).object()));
    }
    if (!memory.isEmpty())
        manifest.insert(QStringLiteral("programMemory"), memory);
    const QJsonObject scene = manifest.value(QStringLiteral("scene")).toObject();
    const QJsonObject field = collectRobotStarts(scene);
    manifest.insert(QStringLiteral("scene"),
                    QJsonObject{{QStringLiteral("robots"), scene.value(QStringLiteral("robots")).toArray()}});
    return field;
}

// The files the 3D page has written into the project folder (relative name
// -> file it comes from) join the manifest's files with their controllers.
void addScene3DFiles(QJsonObject &manifest, const QMap<QString, QString> &copies3D, const ProjectController &projects)
{
    if (copies3D.isEmpty())
        return;
    QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
    QJsonObject named = manifest.value(QStringLiteral("programControllers")).toObject();
    for (auto it = copies3D.cbegin(); it != copies3D.cend(); ++it) {
        if (!files.contains(it.key()))
            files.append(it.key());
        const QString controller = projects.programController(it.value());
        if (!controller.isEmpty())
            named.insert(it.key(), controller);
    }
    manifest.insert(QStringLiteral("files"), files);
    manifest.insert(QStringLiteral("programControllers"), named);
}

// A copy with edits takes every open tab's program the manifest does not
// name yet: a file that exists, or one the edits hold.
void addEditedTabs(QJsonObject &manifest, const QString &source, const QTabWidget &tabs, const QJsonObject &edits)
{
    QSet<QString> named;
    for (const QString &relative : manifestProgramPaths(manifest))
        named.insert(comparablePath(QDir(source).absoluteFilePath(relative)));
    QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
    for (int i = 0; i < tabs.count(); ++i) {
        const QString path = tabs.widget(i)->property("path").toString();
        if (path.isEmpty())
            continue;
        const QString relative = projectRelativePath(source, path);
        const QString key = comparablePath(path);
        if (!isEmbeddablePath(relative) || named.contains(key))
            continue;
        if (QFileInfo(path).isFile() || edits.contains(key)) {
            files.append(relative);
            named.insert(key);
        }
    }
    manifest.insert(QStringLiteral("files"), files);
}

// The 3D page's field data, taken out of its state into a file of its own;
// false when the state has none.
bool takeField3D(QJsonObject &state3D, QJsonObject *field3D)
{
    QJsonObject options3D = state3D.value(QStringLiteral("options")).toObject();
    if (!options3D.value(QStringLiteral("fieldData")).isObject())
        return false;
    *field3D = options3D.take(QStringLiteral("fieldData")).toObject();
    state3D.insert(QStringLiteral("options"), options3D);
    state3D.remove(QStringLiteral("fieldData"));
    return true;
}

// Where a save's files come from and go to.
struct SaveSources
{
    QString source;                     // the open project's folder
    QString target;                     // the folder written into
    QMap<QString, QString> copies3D;    // the 3D page's files: relative name -> file
    QMap<QString, QString> carried;     // carried sketches: relative name -> file
    const QJsonObject *edits = nullptr; // edited programs: comparable path -> base64 text
};

bool readWholeFile(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// What one save has written: undone when a later step fails, so the next
// open finds the old project whole.
class SaveRollback
{
public:
    explicit SaveRollback(const QString &target)
        : target(target)
    {}

    // Notes the folders that writing the file makes (the new project's
    // folder among them), removed again once the files in them are gone.
    void noteFolders(const QString &file)
    {
        QStringList missing;
        for (QString at = QFileInfo(file).absolutePath(); !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
            missing.prepend(at);
            const QString up = QFileInfo(at).absolutePath();
            if (up == at)
                break;
            at = up;
        }
        createdFolders << missing;
    }
    void noteCreated(const QString &file) { created << file; }
    // A file replaced in place, with what it held.
    void noteReplaced(const QString &file, const QByteArray &was) { replaced.append({file, was}); }

    void undo() const
    {
        for (auto it = replaced.crbegin(); it != replaced.crend(); ++it) {
            QString ignored;
            writeFileInside(target, it->first, it->second, &ignored);
        }
        for (const QString &file : std::as_const(created))
            QFile::remove(file);
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            QDir().rmdir(*it);
    }

private:
    QString target;
    QStringList created;
    QStringList createdFolders;
    QList<std::pair<QString, QByteArray>> replaced;
};

// The program of a copy that takes the new project's name: among the
// programs a controller runs, the one named as the project (ownBase), else
// the first; empty when none qualifies.
QString copyMainProgram(const QStringList &programs, const QMap<QString, QString> &carried, const QString &source,
                        const QString &ownBase, const VisualDocumentCheck &visualCheck)
{
    QStringList qualifying;
    for (const QString &relative : programs) {
        if (isSafeRelativePath(relative) && !relative.startsWith(QLatin1String(".build/"))
            && !detectProgramControllers(carried.value(relative, QDir(source).absoluteFilePath(relative)), visualCheck)
                    .isEmpty())
            qualifying << relative;
    }
    for (const QString &relative : std::as_const(qualifying)) {
        if (QFileInfo(relative).completeBaseName().compare(ownBase, Qt::CaseInsensitive) == 0)
            return relative;
    }
    return qualifying.isEmpty() ? QString() : qualifying.first();
}

// The first name of a copy that cannot be written into target: unsafe
// (as written, or as listed for the first list.size() names), named twice
// or already there; empty when every one can.
QString refusedCopyName(const QStringList &checks, const QStringList &list, const QString &target)
{
    QSet<QString> seen;
    for (int i = 0; i < checks.size(); ++i) {
        const QString &name = checks.at(i);
        const bool listed = i < list.size();
        const bool unsafe = !isSafeRelativePath(name) || (listed && !isSafeRelativePath(list.at(i)));
        const QString key = foldedKey(name);
        if (unsafe || seen.contains(key) || QFileInfo::exists(QDir(target).filePath(name)))
            return name;
        seen.insert(key);
    }
    return {};
}

// A copy's files, each from where it lies (the 3D page's copy, a carried
// sketch or the source folder) to its name in target; an edited one is
// written from its edit instead.
bool copyProjectFiles(const QStringList &list, const QStringList &names, const SaveSources &at, SaveRollback &rollback,
                      QString *error)
{
    const QString &target = at.target;
    const QJsonObject *edits = at.edits;
    rollback.noteFolders(QDir(target).filePath(QStringLiteral("x")));
    if (!makeFolder(target, error))
        return false;
    for (int i = 0; i < list.size(); ++i) {
        const QString from = at.copies3D.contains(list.at(i))  ? at.copies3D.value(list.at(i))
                             : at.carried.contains(list.at(i)) ? at.carried.value(list.at(i))
                                                               : QDir(at.source).absoluteFilePath(list.at(i));
        const QString to = QDir(target).filePath(names.at(i));
        const QString key = comparablePath(from);
        rollback.noteFolders(to);
        if (edits && edits->contains(key)) {
            if (!writeFileInside(target, to, QByteArray::fromBase64(edits->value(key).toString().toLatin1()), error))
                return false;
        } else {
            const QString refused = Localization::tr("Не удалось перенести файл «%1».").arg(list.at(i));
            QString copyError;
            if (!QFileInfo(from).isFile()) {
                *error = refused;
                return false;
            }
            if (!copyFileInside(target, from, to, &copyError)) {
                *error = refused + QLatin1Char(' ') + copyError;
                return false;
            }
        }
        rollback.noteCreated(to);
    }
    return true;
}

// A copy into the target folder: the main program takes the new project's
// name (from manifestPath) when it lies in the root, and every name is
// checked before anything is written. ownBase: the open project's name.
bool writeProjectCopy(QJsonObject &manifest, const QString &manifestPath, const SaveSources &at, const QString &ownBase,
                      const VisualDocumentCheck &visualCheck, bool hasField3D, SaveRollback &rollback, QString *error)
{
    QStringList programs = manifestProgramPaths(manifest);
    programs.removeDuplicates();
    QStringList list = programs;
    for (const QJsonValue &asset : manifest.value(QStringLiteral("assets")).toArray())
        list.append(asset.toString());
    list.removeDuplicates();
    const QString mainProgram = copyMainProgram(programs, at.carried, at.source, ownBase, visualCheck);
    QString renamed;
    if (!mainProgram.isEmpty() && !mainProgram.contains(QLatin1Char('/')))
        renamed = QFileInfo(manifestPath).completeBaseName() + QLatin1Char('.') + QFileInfo(mainProgram).suffix();
    if (!renamed.isEmpty() && renamed != mainProgram)
        renameManifestProgram(manifest, mainProgram, renamed);
    QStringList names;
    for (const QString &relative : std::as_const(list))
        names << (relative == mainProgram && !renamed.isEmpty() ? renamed : relative);
    QStringList checks = names;
    checks << folderProjectField2DName();
    if (hasField3D || list.contains(folderProjectField3DName()))
        checks << folderProjectField3DName();
    checks << QFileInfo(manifestPath).fileName();
    const QString refused = refusedCopyName(checks, list, at.target);
    if (!refused.isEmpty()) {
        *error = Localization::tr("В папке нового проекта нельзя создать файл «%1».").arg(refused);
        return false;
    }
    return copyProjectFiles(list, names, at, rollback, error);
}

// The circuit page's unsaved project (the window's draft sketch), taken in,
// becomes that file, so a later «В 2D» and Save keep to the project. The
// texts of the writes that failed.
QStringList adoptSketchDraft(ArduinoPageControl &arduino, const QMap<QString, QString> &carried, const QString &target)
{
    QStringList errors;
    arduino::CircuitWorkspace *circuit = arduino.circuitWorkspace();
    if (!circuit || !circuit->filePath().isEmpty() || arduino.robotSketchDraft().isEmpty())
        return errors;
    for (auto it = carried.cbegin(); it != carried.cend(); ++it) {
        QString error;
        if (comparablePath(it.value()) == comparablePath(arduino.robotSketchDraft())
            && !circuit->saveProjectTo(QDir(target).filePath(it.key()), &error))
            errors << error;
    }
    return errors;
}

// Saved in place: the 3D page's files written into the folder (an old one
// kept for the rollback) and the carried sketches copied in.
bool writeInPlaceFiles(const SaveSources &at, SaveRollback &rollback, QString *error)
{
    const QString &target = at.target;
    for (auto it = at.copies3D.cbegin(); it != at.copies3D.cend(); ++it) {
        const QString unreadable = Localization::tr("Не удалось прочитать файл «%1».").arg(it.key());
        QByteArray bytes;
        if (!readWholeFile(it.value(), &bytes)) {
            *error = unreadable;
            return false;
        }
        const QString to = QDir(target).filePath(it.key());
        const bool existed = QFileInfo::exists(to);
        QByteArray was;
        if (existed && QFileInfo(to).isFile() && !readWholeFile(to, &was)) {
            *error = unreadable;
            return false;
        }
        rollback.noteFolders(to);
        if (!writeFileInside(target, to, bytes, error))
            return false;
        if (!existed)
            rollback.noteCreated(to);
        else
            rollback.noteReplaced(to, was);
    }
    for (auto it = at.carried.cbegin(); it != at.carried.cend(); ++it) {
        const QString to = QDir(target).filePath(it.key());
        QString copyError;
        rollback.noteFolders(to);
        if (!copyFileInside(target, it.value(), to, &copyError)) {
            *error = Localization::tr("Не удалось перенести файл «%1».").arg(it.key()) + QLatin1Char(' ') + copyError;
            return false;
        }
        rollback.noteCreated(to);
    }
    return true;
}

// The field files and the manifest (last): all prepared before any of them
// replaces its old file, so a full disk leaves the old project whole.
bool writeFinalFiles(const QString &target, const QList<std::pair<QString, QByteArray>> &finals, bool copying,
                     SaveRollback &rollback, QString *error)
{
    std::vector<PendingFile> pending(finals.size());
    const auto failPending = [&](const QString &text) {
        for (PendingFile &file : pending)
            file.discard();
        *error = text;
        return false;
    };
    QList<bool> existed;
    QList<QByteArray> previous;
    for (qsizetype i = 0; i < finals.size(); ++i) {
        const QByteArray &bytes = finals.at(i).second;
        existed << QFileInfo::exists(finals.at(i).first);
        previous << QByteArray();
        // The last one is the manifest: nothing follows it that could fail.
        if (existed.last() && i + 1 < finals.size() && QFileInfo(finals.at(i).first).isFile()
            && !readWholeFile(finals.at(i).first, &previous.last()))
            return failPending(
                Localization::tr("Не удалось прочитать файл «%1».").arg(QFileInfo(finals.at(i).first).fileName()));
        rollback.noteFolders(finals.at(i).first);
        const FileWriteResult prepared = prepareFile(
            target, finals.at(i).first,
            [&bytes](const auto &write, QString *) { return write(bytes.constData(), bytes.size()); },
            &pending[size_t(i)]);
        if (!prepared.ok)
            return failPending(prepared.error);
    }
    for (qsizetype i = 0; i < finals.size(); ++i) {
        const FileWriteResult committed = pending[size_t(i)].commit();
        if (!committed.ok)
            return failPending(committed.error);
        if (copying || !existed.at(i))
            rollback.noteCreated(finals.at(i).first);
        else
            rollback.noteReplaced(finals.at(i).first, previous.at(i));
    }
    return true;
}

} // namespace

QString askProjectFilePath(Prompts &prompts, QWidget *parent, const QString &suggested, const QString &currentFolder)
{
    QString path = prompts.saveFile(parent, Localization::tr("Сохранить проект Kelvaris"), suggested,
                                    Localization::tr("Проект Kelvaris (*.kelvaris)"));
    if (path.isEmpty())
        return {};
    if (!path.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive))
        path += QStringLiteral(".kelvaris");
    const QFileInfo chosen(path);
    const QString base = chosen.completeBaseName();
    QString folder = chosen.absolutePath();
    const bool namesMatch = QFileInfo(folder).fileName().compare(base, Qt::CaseInsensitive) == 0;
    if (!namesMatch || (!currentFolder.isEmpty() && comparablePath(folder) == comparablePath(currentFolder)))
        folder = QDir(folder).filePath(base);
    path = QDir(folder).filePath(chosen.fileName());
    if (QFileInfo::exists(path)) {
        prompts.information(
            parent, Localization::tr("Проект Kelvaris"),
            Localization::tr("Проект с таким именем уже существует. Укажи другое имя или открой существующий проект."));
        return {};
    }
    if (!QDir(folder).entryList({QStringLiteral("*.kelvaris")}, QDir::Files | QDir::Hidden).isEmpty()) {
        prompts.warning(parent, Localization::tr("Проект Kelvaris"),
                        Localization::tr("В этой папке уже есть другой проект. Укажи другую папку или имя."));
        return {};
    }
    return path;
}

bool ProjectController::collectProjectEdits(QJsonObject *edits)
{
    const QString title = Localization::tr("Сохранение проекта");
    const bool wasLoading = std::exchange(project.loadingProject, true);
    const auto done = [&](bool result) {
        project.loadingProject = wasLoading;
        return result;
    };
    const auto add = [&](const QString &path, const QByteArray &content) {
        const QString key = comparablePath(path);
        const QString bytes = QString::fromLatin1(content.toBase64());
        if (edits->contains(key) && edits->value(key).toString() != bytes) {
            shell.prompts->warning(
                frame, title,
                Localization::tr("В разных открытых проектах есть несовпадающие изменения одного файла: ") + path);
            return false;
        }
        edits->insert(key, bytes);
        return true;
    };
    const auto flushed = [&](BlocksEditor *blocks) {
        QString error;
        if (blocks->flush(&error, 2500))
            return true;
        shell.prompts->warning(frame, title, error);
        return false;
    };
    // The page-wide blocks editor: its document, or the program it generated.
    if (project.programLanguage.isVisual() && shell.visualEditor && shell.visualEditor->isReady()) {
        if (!flushed(shell.visualEditor))
            return done(false);
        if (project.blockFiles.contains(project.activeRobotId)) {
            if (!add(project.blockFiles.value(project.activeRobotId),
                     QJsonDocument(shell.visualEditor->document()).toJson(QJsonDocument::Indented)))
                return done(false);
        } else if (!project.entryProgramPath.isEmpty() && shell.visualEditor->errors().isEmpty()
                   && !shell.visualEditor->generatedCode().trimmed().isEmpty()) {
            if (!add(project.entryProgramPath, shell.visualEditor->generatedCode().toUtf8()))
                return done(false);
        }
    }
    // Blocks tabs: changed documents, and those whose file is gone.
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        auto *blocks = qobject_cast<BlocksEditor *>(shell.editorTabs->widget(i));
        const QString path = blocks ? blocks->property("path").toString() : QString();
        if (path.isEmpty())
            continue;
        if (!flushed(blocks))
            return done(false);
        const QJsonObject document = blocks->document();
        if ((blocks->property("modified3D").toBool() || !QFileInfo::exists(path)
             || document != blocks->property("savedBlockProject").toJsonObject())
            && !add(path, QJsonDocument(document).toJson(QJsonDocument::Indented)))
            return done(false);
    }
    if (!codeEditing.updateEditorDeviceHeaders(true, QString()))
        return done(false);
    QSet<QString> known;
    for (const QString &file : std::as_const(project.projectFiles))
        known.insert(comparablePath(file));
    for (const QString &file : std::as_const(project.programPaths))
        known.insert(comparablePath(file));
    for (CodeEditor *editor : frame->findChildren<CodeEditor *>()) {
        const QString path = editor->property("path").toString();
        if (path.isEmpty())
            continue;
        if (shell.editorTabs->indexOf(editor) < 0 && !known.contains(comparablePath(path)))
            continue;
        if (!editor->isModified() && QFileInfo::exists(path))
            continue;
        if (!add(path, editor->sourceText().toUtf8()))
            return done(false);
    }
    return done(true);
}

bool ProjectController::writeProject(const QString &manifestPath, const QJsonObject *edits)
{
    const QString title = Localization::tr("Сохранение проекта");
    const QString source = project.projectFolder;
    const QString target = QFileInfo(manifestPath).absolutePath();
    const bool copying = comparablePath(source) != comparablePath(target);
    if (!copying
        && (edits
            || (!project.projectFilePath.isEmpty()
                && comparablePath(manifestPath) != comparablePath(project.projectFilePath)))) {
        shell.prompts->warning(frame, title, Localization::tr("Для копии проекта нужна отдельная папка."));
        return false;
    }

    QJsonObject manifest = projectManifest();
    const QJsonObject field = addFolderProjectRecords(manifest, project, source);
    SaveSources at{source, target, {}, {}, edits};
    // The 3D page names the files it needs written into the project folder.
    QJsonObject state3D =
        shell.simulation3DPage ? shell.simulation3DPage->projectStateForSave(source, at.copies3D) : QJsonObject();
    addScene3DFiles(manifest, at.copies3D, *this);
    if (edits)
        addEditedTabs(manifest, source, *shell.editorTabs, *edits);
    QJsonObject field3D;
    const bool hasField3D = takeField3D(state3D, &field3D);
    if (hasField3D)
        manifest.insert(QStringLiteral("field3D"), folderProjectField3DName());
    manifest.insert(QStringLiteral("scene3D"), state3D);

    SaveRollback rollback(target);
    const auto fail = [&](const QString &text) {
        rollback.undo();
        shell.prompts->warning(frame, title, text);
        return false;
    };
    // A draft keeps them where they are until it becomes a project.
    if (copying || !isDraftProject(manifestPath))
        at.carried = carrySketchLinks(manifest, source, target, manifestPath, project.programControllers);
    QString error;
    if (copying) {
        const QString ownBase =
            QFileInfo(project.projectFilePath.isEmpty() ? project.entryProgramPath : project.projectFilePath)
                .completeBaseName();
        if (!writeProjectCopy(manifest, manifestPath, at, ownBase, shell.services.visualDocumentCheck, hasField3D,
                              rollback, &error))
            return fail(error);
    } else if (!writeInPlaceFiles(at, rollback, &error)) {
        return fail(error);
    }

    const QJsonObject embedded = embeddedPrograms(target, manifest);
    if (!embedded.isEmpty())
        manifest.insert(QStringLiteral("embeddedPrograms"), embedded);
    QList<std::pair<QString, QByteArray>> finals{{QDir(target).filePath(folderProjectField2DName()), indented(field)}};
    if (hasField3D)
        finals.append({QDir(target).filePath(folderProjectField3DName()), indented(field3D)});
    finals.append({QFileInfo(manifestPath).absoluteFilePath(), indented(manifest)});
    if (!writeFinalFiles(target, finals, copying, rollback, &error))
        return fail(error);
    project.lastSavedHashes.insert(QFileInfo(manifestPath).absoluteFilePath(), fileSha256(manifestPath));

    const QStringList unadopted = adoptSketchDraft(arduino, at.carried, target);
    for (const QString &text : unadopted)
        shell.prompts->warning(frame, title, text);
    // Saved in place, the robots take their sketches from the folder.
    if (!copying && !at.carried.isEmpty()) {
        const QScopedValueRollback<bool> back(readingBackSaved, true);
        if (!readProject(QFileInfo(manifestPath).absoluteFilePath(), manifest))
            return false;
    }
    return unadopted.isEmpty();
}

QJsonObject ProjectController::embeddedPrograms(const QString &folder, const QJsonObject &manifest) const
{
    constexpr qint64 budget = 128LL * 1024 * 1024;
    qint64 remaining = budget;
    QStringList candidates{manifest.value(QStringLiteral("activeProgram")).toString()};
    candidates << manifestProgramPaths(manifest);
    candidates.removeDuplicates();
    const QString folderKey = comparablePath(folder) + QLatin1Char('/');
    const QJsonObject controllers = manifest.value(QStringLiteral("programControllers")).toObject();
    const QString projectController = manifest.value(QStringLiteral("controller")).toString();
    QJsonObject files;
    QString active;
    for (const QString &relative : std::as_const(candidates)) {
        const QString path = QDir(folder).absoluteFilePath(relative);
        if (!isEmbeddablePath(relative) || !QFileInfo(path).isFile() || !comparablePath(path).startsWith(folderKey))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.read(remaining + 1);
        if (!file.atEnd() || bytes.size() > remaining)
            return {};
        remaining -= bytes.size();
        const QStringList options = detectProgramControllers(path, shell.services.visualDocumentCheck);
        QString controller;
        if (options.contains(controllers.value(relative).toString()))
            controller = controllers.value(relative).toString();
        else if (options.contains(projectController))
            controller = projectController;
        else if (!options.isEmpty())
            controller = options.first();
        if (active.isEmpty() && !controller.isEmpty())
            active = relative;
        files.insert(relative, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())},
                                           {QStringLiteral("controller"), controller}});
    }
    // Block programs that live only inside the manifest travel as files of
    // their own under "recovered-programs/".
    const QString activeProgram = manifest.value(QStringLiteral("activeProgram")).toString();
    const int activeRobot = manifest.value(QStringLiteral("activeRobot")).toInt(-1);
    for (const QJsonValue &value : manifest.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        if ((kind != QLatin1String("blocks") && kind != QLatin1String("diagram"))
            || entry.contains(QStringLiteral("blockFile")))
            continue;
        QJsonObject document = entry.value(QStringLiteral("blockProject")).toObject();
        if (visualProgramKind(document) != kind
            || (shell.services.visualDocumentCheck && !shell.services.visualDocumentCheck(document, nullptr)))
            continue;
        const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Compact);
        if (bytes.size() > remaining)
            return {};
        remaining -= bytes.size();
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QString base = QStringLiteral("recovered-programs/Robot-") + QString::number(robot);
        const QString suffix = visualProgramSuffix(kind);
        QString name = base + suffix;
        for (int n = 2; files.contains(name); ++n)
            name = base + QLatin1Char('-') + QString::number(n) + suffix;
        files.insert(
            name, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())},
                              {QStringLiteral("controller"), document.value(QStringLiteral("controller")).toString()}});
        if (active.isEmpty() || (active != activeProgram && robot == activeRobot))
            active = name;
    }
    if (active.isEmpty())
        return {};
    QJsonObject record{
        {QStringLiteral("version"), 1}, {QStringLiteral("activeProgram"), active}, {QStringLiteral("files"), files}};
    if (files.value(active).toObject().value(QStringLiteral("controller")).toString() == QLatin1String("SPIKE")) {
        const int activeRobot = manifest.value(QStringLiteral("activeRobot")).toInt(-1);
        QString profile;
        for (const QJsonValue &value :
             manifest.value(QStringLiteral("scene")).toObject().value(QStringLiteral("robots")).toArray()) {
            const QJsonObject robot = value.toObject();
            if (robot.value(QStringLiteral("controller")).toString() != QLatin1String("SPIKE"))
                continue;
            if (profile.isEmpty() || robot.value(QStringLiteral("id")).toInt() == activeRobot)
                profile = spikeProfile(robot);
        }
        if (!profile.isEmpty())
            record.insert(QStringLiteral("spikeProfile"), profile);
    }
    return record;
}

bool ProjectController::saveAllPrograms()
{
    if (!relocateProject(true))
        return false;
    // Blocks tabs that are shown or changed are written first.
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        QWidget *tab = shell.editorTabs->widget(i);
        if (!qobject_cast<BlocksEditor *>(tab))
            continue;
        if ((tab == shell.editorTabs->currentWidget() || tab->property("modified3D").toBool())
            && !codeEditing.saveProgramTab(tab, false, true, nullptr))
            return false;
    }
    // The entry program held by the page-wide blocks editor.
    if (project.programLanguage.isVisual() && shell.visualEditor
        && !project.blockFiles.contains(project.activeRobotId)) {
        if (shell.visualEditor->isReady()) {
            if (!flushBlocksOrWarn(shell.visualEditor, shell.prompts, frame, false))
                return false;
            const QString code = shell.visualEditor->generatedCode();
            if (shell.visualEditor->errors().isEmpty() && !code.trimmed().isEmpty()
                && !blocksEditing().prepareCurrentBlockProgram(code))
                return false;
        }
        if (project.activeRobotId >= 0) {
            project.blockDocuments.insert(project.activeRobotId, shell.visualEditor->document());
            if (!shell.visualEditor->errors().isEmpty())
                project.programPaths.remove(project.activeRobotId);
        }
    }
    if (!codeEditing.updateEditorDeviceHeaders(true, QString()))
        return false;
    QSet<QString> known;
    for (const QString &file : std::as_const(project.projectFiles))
        known.insert(canonicalPathOf(file));
    for (const QString &file : std::as_const(project.programPaths))
        known.insert(canonicalPathOf(file));
    std::map<QString, CodeEditor *> chosen;
    for (CodeEditor *editor : frame->findChildren<CodeEditor *>()) {
        const QString path = editor->property("path").toString();
        if (path.isEmpty() || !editor->isModified())
            continue;
        const QString key = canonicalPathOf(path);
        if (shell.editorTabs->indexOf(editor) < 0 && !known.contains(key))
            continue;
        auto it = chosen.find(key);
        if (it != chosen.end() && it->second->sourceText() != editor->sourceText()) {
            shell.prompts->warning(
                frame, Localization::tr("Сохранение"),
                Localization::tr("В разных открытых проектах есть несовпадающие изменения одного файла: ") + path);
            return false;
        }
        chosen[key] = editor;
    }
    for (const auto &[key, editor] : chosen) {
        const QString path = editor->property("path").toString();
        const QString text = editor->sourceText();
        QString error;
        if (!writeFileInProject(project.projectFolder, path, text.toUtf8(), &error)) {
            shell.prompts->warning(
                frame, Localization::tr("Сохранение"),
                Localization::tr("Не удалось сохранить файл:\n%1\n\n%2").arg(QDir::toNativeSeparators(path), error));
            return false;
        }
        for (CodeEditor *other : frame->findChildren<CodeEditor *>()) {
            if (canonicalPathOf(other->property("path").toString()) == key && other->sourceText() == text)
                other->markSaved();
        }
        const int index = shell.editorTabs->indexOf(editor);
        if (index >= 0)
            shell.editorTabs->setTabText(index, QFileInfo(path).fileName());
    }
    return true;
}

bool ProjectController::saveProject(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (project.folderProject) {
        if (!writeProject(path))
            return false;
    } else if (isBundlePath(path)) {
        QString error;
        if (!writeBundle(path, &error)) {
            shell.prompts->warning(frame, Localization::tr("Сохранение проекта"), error);
            return false;
        }
    } else {
        QString error;
        if (!writeFileInProject(project.projectFolder, path, indented(projectManifest()), &error)) {
            shell.prompts->warning(frame, Localization::tr("Проект"), error);
            return false;
        }
    }
    project.projectModified = false;
    if (!isDraftProject(path)) {
        shell.statusLabel->setText(Localization::tr("Проект сохранён"));
        addRecentProject(path);
        rememberFolderWorkspaceRobots(path);
    }
    updateWorkspaceModeControls();
    return true;
}

void ProjectController::save()
{
    // The schematic and circuit pages save their own documents in place.
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (arduino.schematicEditor() && page == arduino.schematicEditor()) {
        arduino.schematicEditor()->saveDocument(false);
        return;
    }
    if (arduino.circuitWorkspace() && page == arduino.circuitWorkspace()) {
        arduino.circuitWorkspace()->saveProject(false);
        return;
    }
    if (isDraftProject(project.projectFilePath) && !project.projectFilePath.isEmpty()) {
        saveProjectAs();
        return;
    }
    if (!saveAllPrograms())
        return;
    if (project.folderProject) {
        saveProject(project.projectFilePath);
        return;
    }
    if (!project.workspaceFolder.isEmpty() && project.projectFilePath.isEmpty()) {
        window.showStatusMessage(Localization::tr("Программа сохранена"), 4000);
        return;
    }
    bool outside = false;
    for (const QString &root : std::as_const(project.sourceRoots)) {
        const QString relative = projectRelativePath(project.projectFolder, root);
        if (comparablePath(root) != comparablePath(project.projectFolder) && !isSafeRelativePath(relative))
            outside = true;
    }
    if (project.projectFilePath.isEmpty() || (!isBundlePath(project.projectFilePath) && outside))
        saveCurrentWorkspace();
    else
        saveProject(project.projectFilePath);
}

bool ProjectController::saveCurrentWorkspace()
{
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (arduino.schematicEditor() && page == arduino.schematicEditor())
        return arduino.schematicEditor()->saveDocument(true);
    if (arduino.circuitWorkspace() && page == arduino.circuitWorkspace())
        return arduino.circuitWorkspace()->saveProject(true);
    return saveProjectAs();
}

bool ProjectController::saveProjectAs()
{
    const QString sourcePath = project.projectFilePath.isEmpty() ? project.entryProgramPath : project.projectFilePath;
    const bool draft = isDraftProject(sourcePath);
    // The window's draft sketch ("Скетч") names no project either.
    const QString name = sourcePath.isEmpty() || draft || isRobotSketchLink(sourcePath)
                             ? Localization::tr("Новый проект")
                             : QFileInfo(sourcePath).completeBaseName();
    // Proposed in the projects folder, which exists: a dialog shown a folder
    // that does not opens the process's working folder instead. The chosen
    // file still gets a folder of its own name.
    const QString chosen = askProjectFilePath(*shell.prompts, frame, newProjectPath(name + QStringLiteral(".kelvaris")),
                                              project.projectFilePath.isEmpty() ? QString() : project.projectFolder);
    if (chosen.isEmpty())
        return false;
    QJsonObject edits;
    if (draft) {
        project.projectModified = true;
        if (!saveAllPrograms())
            return false;
    } else if (!collectProjectEdits(&edits)) {
        return false;
    }
    if (!writeProject(chosen, draft ? nullptr : &edits))
        return false;
    QJsonObject written;
    QString error;
    if (!readJsonObjectFile(chosen, &written, &error)) {
        shell.prompts->warning(frame, Localization::tr("Сохранение проекта"), error);
        return false;
    }
    const QScopedValueRollback<bool> back(readingBackSaved, true);
    return readProject(chosen, written);
}

bool ProjectController::maybeSave()
{
    // Asked whenever the project is modified, the home page included.
    if (shell.centralStack->currentIndex() == homePage && !project.projectModified)
        return true;
    // Ready blocks pages hand over their last edits before they are judged.
    const auto flushed = [this](BlocksEditor *blocks) { return flushBlocksOrWarn(blocks, shell.prompts, frame, true); };
    if (project.programLanguage.isVisual() && !flushed(shell.visualEditor))
        return false;
    bool changed = project.projectModified;
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        QWidget *tab = shell.editorTabs->widget(i);
        if (!flushed(qobject_cast<BlocksEditor *>(tab)))
            return false;
        auto *code = qobject_cast<CodeEditor *>(tab);
        if ((code && code->isModified()) || tab->property("modified3D").toBool())
            changed = true;
    }
    if (!changed)
        return true;
    const QString text = project.projectModified || !project.projectFilePath.isEmpty()
                             ? Localization::tr("Сохранить изменения проекта?")
                             : Localization::tr("Сохранить изменения программы?");
    const Prompts::Button answer =
        askSaveChanges(*shell.prompts, frame, Localization::tr("Несохранённая работа"), text);
    if (answer == Prompts::Cancel)
        return false;
    if (answer != Prompts::Save)
        return true;
    if (!project.projectFilePath.isEmpty() && isDraftProject(project.projectFilePath))
        return saveProjectAs();
    if (!saveAllPrograms())
        return false;
    if (!project.projectFilePath.isEmpty())
        return saveProject(project.projectFilePath);
    if (project.projectModified)
        return saveProjectAs();
    return true;
}

namespace {

// A moved project file is recognised by its last saved digest.
bool fitsMovedProject(const QString &candidate, const QByteArray &expected)
{
    if (expected.isEmpty() || fileSha256(candidate) != expected)
        return false;
    QJsonObject object;
    if (!readJsonObjectFile(candidate, &object, nullptr))
        return false;
    const QString field = object.value(QStringLiteral("field2D")).toString();
    return isSafeRelativePath(field) && QFileInfo(QFileInfo(candidate).absoluteDir().filePath(field)).isFile();
}

// The project files that fit, in the old folder, its parent and the parent's other folders.
QSet<QString> movedProjectCandidates(const QString &oldFolder, const QString &parent, const QByteArray &expected)
{
    QStringList places{oldFolder, parent};
    for (const QFileInfo &sub : QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (QDir::cleanPath(sub.absoluteFilePath()) != oldFolder)
            places << sub.absoluteFilePath();
    }
    QSet<QString> candidates;
    for (const QString &place : std::as_const(places)) {
        for (const QFileInfo &file : QDir(place).entryInfoList(
                 {QStringLiteral("*.kelvaris")}, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase)) {
            if (fitsMovedProject(file.absoluteFilePath(), expected))
                candidates.insert(file.absoluteFilePath());
        }
    }
    return candidates;
}

// The single fitting file, else the one the user points at when asking is allowed; empty when none.
QString takeMovedProject(Prompts &prompts, QWidget *frame, const QSet<QString> &candidates, bool mayAsk,
                         const QString &parent, const QByteArray &expected)
{
    if (candidates.size() == 1)
        return *candidates.begin();
    if (!mayAsk)
        return QString();
    const QString chosen = prompts.openFile(frame, Localization::tr("Укажи новое расположение проекта"), parent,
                                            Localization::tr("Проект Kelvaris (*.kelvaris)"));
    if (chosen.isEmpty())
        return QString();
    if (!fitsMovedProject(chosen, expected)) {
        prompts.warning(
            frame, Localization::tr("Сохранение проекта"),
            Localization::tr(
                "Выбранный файл отличается от последней сохранённой версии открытого проекта. Изменения остались в редакторе."));
        return QString();
    }
    return QFileInfo(chosen).absoluteFilePath();
}

// Maps a path inside the old folder into the new one; a program's remembered memory cells follow it.
class MovedProjectPaths
{
public:
    MovedProjectPaths(const QString &oldFolder, const QString &newFolder, QSettings &settings)
        : oldFolder(oldFolder)
        , newFolder(newFolder)
        , settings(settings)
    {}

    QString operator()(const QString &path, bool memory) const
    {
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return path;
        const QString relative = QDir(oldFolder).relativeFilePath(path);
        QString moved = path;
        if (relative == QLatin1String("."))
            moved = newFolder;
        else if (isSafeRelativePath(relative))
            moved = QDir(newFolder).filePath(relative);
        if (memory && moved != path) {
            const QVariant cells = settings.value(programMemoryKey(path));
            if (cells.isValid())
                settings.setValue(programMemoryKey(moved), cells);
        }
        return moved;
    }

private:
    const QString &oldFolder;
    const QString &newFolder;
    QSettings &settings;
};

// Every path the project, the field's program sets and the editor tabs hold.
void remapProjectPaths(ProjectState &project, QMap<QString, QMap<int, QString>> &programSets, QTabWidget *editorTabs,
                       const MovedProjectPaths &remap)
{
    QMap<QString, QString> controllers;
    for (auto it = project.programControllers.begin(); it != project.programControllers.end(); ++it)
        controllers.insert(remap(it.key(), true), it.value());
    project.programControllers = controllers;
    for (QString &file : project.projectFiles)
        file = remap(file, true);
    for (QString &file : project.programPaths)
        file = remap(file, true);
    for (QString &file : project.blockFiles)
        file = remap(file, true);
    for (auto &programs : programSets) {
        for (QString &file : programs)
            file = remap(file, true);
    }
    for (QString &folder : project.sourceScopeFolders)
        folder = remap(folder, false);
    for (QString &root : project.sourceRoots)
        root = remap(root, false);
    for (QString &asset : project.assetFiles)
        asset = remap(asset, false);
    project.fieldFilePath = remap(project.fieldFilePath, false);
    project.entryProgramPath = remap(project.entryProgramPath, true);
    for (int i = 0; i < editorTabs->count(); ++i) {
        QWidget *tab = editorTabs->widget(i);
        const QString path = tab->property("path").toString();
        if (!path.isEmpty())
            tab->setProperty("path", remap(path, true));
    }
}

// The recent-projects list names the moved file in the old one's place.
void renameRecentProject(QSettings &settings, const QString &oldFile, const QString &taken)
{
    QStringList recent = settings.value(QStringLiteral("projects/recent")).toStringList();
    recent.removeAll(oldFile);
    settings.setValue(QStringLiteral("projects/recent"), withRecentFirst(recent, taken));
    QVariantMap recentControllers = settings.value(QStringLiteral("projects/recentControllers")).toMap();
    recentControllers.remove(oldFile);
    settings.setValue(QStringLiteral("projects/recentControllers"), recentControllers);
}

} // namespace

bool ProjectController::relocateProject(bool mayAsk)
{
    if (project.projectFilePath.isEmpty())
        return true;
    QByteArray expected = project.lastSavedHashes.value(project.projectFilePath);
    if (QFileInfo(project.projectFilePath).isFile())
        return true;
    if (expected.isEmpty() && QFileInfo(project.projectFolder).isDir())
        return true;
    const QString oldFolder = QDir::cleanPath(project.projectFolder);
    const QString parent = QFileInfo(oldFolder).absolutePath();
    const QString taken = takeMovedProject(*shell.prompts, frame, movedProjectCandidates(oldFolder, parent, expected),
                                           mayAsk, parent, expected);
    if (taken.isEmpty())
        return false;
    const QString newFolder = QFileInfo(taken).absolutePath();
    QSettings settings;
    remapProjectPaths(project, fieldRunning().runState().programSets, shell.editorTabs,
                      MovedProjectPaths(oldFolder, newFolder, settings));
    const QString oldFile = project.projectFilePath;
    project.projectFolder = newFolder;
    project.projectFilePath = taken;
    project.lastSavedHashes.insert(taken, project.lastSavedHashes.take(oldFile));
    renameRecentProject(settings, oldFile, taken);
    rememberFolderWorkspaceRobots(taken);
    rememberProjectParent(taken);
    shell.world->setAssetFolder(newFolder);
    frame->setWindowTitle(QFileInfo(taken).completeBaseName() + QStringLiteral(" — Kelvaris"));
    refreshFiles();
    updateWorkspaceModeControls();
    return true;
}

} // namespace studio
