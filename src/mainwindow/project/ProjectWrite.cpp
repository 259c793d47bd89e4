// The folder-project writer: a project written in place or as a copy into
// another folder (every name checked first, rolled back on failure), the
// open editors' edits a copy takes, and the embedded copies of programs.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/project/ProjectSaveSupport.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "web/Simulation3DPage.h"
#include "mainwindow/ProjectDescription.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RobotSketches.h"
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
#include "core/RobotKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSettings>
#include <QTabWidget>

#include <vector>
#include <utility>

namespace studio {

bool isRobotSketchLink(const QString &file)
{
    const QString links = QFileInfo(appDataFilePath(QStringLiteral("robot-sketch-links"))).canonicalFilePath();
    const QFileInfo info(file);
    return !links.isEmpty() && info.isFile() && info.canonicalFilePath().startsWith(links + QLatin1Char('/'));
}

namespace {

QString foldedKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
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

// The embedded copies gathered so far, within a 128 MiB budget.
struct EmbeddedFiles
{
    QJsonObject files;
    QString active;
    qint64 remaining = 128LL * 1024 * 1024;
};

// The program files in the folder that the manifest names, the active one
// first, each with the controller it runs on; false when they pass the budget.
bool embedProgramFiles(EmbeddedFiles &embedded, const QString &folder, const QJsonObject &manifest,
                       const VisualDocumentCheck &visualCheck)
{
    QStringList candidates{manifest.value(QStringLiteral("activeProgram")).toString()};
    candidates << manifestProgramPaths(manifest);
    candidates.removeDuplicates();
    const QString folderKey = comparablePath(folder) + QLatin1Char('/');
    const QJsonObject controllers = manifest.value(QStringLiteral("programControllers")).toObject();
    const QString projectController = manifest.value(QStringLiteral("controller")).toString();
    for (const QString &relative : std::as_const(candidates)) {
        const QString path = QDir(folder).absoluteFilePath(relative);
        if (!isEmbeddablePath(relative) || !QFileInfo(path).isFile() || !comparablePath(path).startsWith(folderKey))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.read(embedded.remaining + 1);
        if (!file.atEnd() || bytes.size() > embedded.remaining)
            return false;
        embedded.remaining -= bytes.size();
        const QStringList options = detectProgramControllers(path, visualCheck);
        QString controller;
        if (options.contains(controllers.value(relative).toString()))
            controller = controllers.value(relative).toString();
        else if (options.contains(projectController))
            controller = projectController;
        else if (!options.isEmpty())
            controller = options.first();
        if (embedded.active.isEmpty() && !controller.isEmpty())
            embedded.active = relative;
        embedded.files.insert(relative, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())},
                                                    {QStringLiteral("controller"), controller}});
    }
    return true;
}

// Block programs that live only inside the manifest travel as files of
// their own under "recovered-programs/"; false when they pass the budget.
bool embedManifestBlockPrograms(EmbeddedFiles &embedded, const QJsonObject &manifest,
                                const VisualDocumentCheck &visualCheck)
{
    const QString activeProgram = manifest.value(QStringLiteral("activeProgram")).toString();
    const int activeRobot = manifest.value(QStringLiteral("activeRobot")).toInt(-1);
    for (const QJsonValue &value : manifest.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject entry = value.toObject();
        const ProgramKind kind = programKindOf(entry.value(QStringLiteral("kind")).toString());
        if (!kind.isVisual() || entry.contains(QStringLiteral("blockFile")))
            continue;
        QJsonObject document = entry.value(QStringLiteral("blockProject")).toObject();
        if (visualKindOf(document) != kind || (visualCheck && !visualCheck(document, nullptr)))
            continue;
        const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Compact);
        if (bytes.size() > embedded.remaining)
            return false;
        embedded.remaining -= bytes.size();
        const int robot = entry.value(QStringLiteral("robot")).toInt(-1);
        const QString base = QStringLiteral("recovered-programs/Robot-") + QString::number(robot);
        const QString suffix = visualProgramSuffix(visualKindOf(document));
        QString name = base + suffix;
        for (int n = 2; embedded.files.contains(name); ++n)
            name = base + QLatin1Char('-') + QString::number(n) + suffix;
        embedded.files.insert(
            name, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())},
                              {QStringLiteral("controller"), document.value(QStringLiteral("controller")).toString()}});
        if (embedded.active.isEmpty() || (embedded.active != activeProgram && robot == activeRobot))
            embedded.active = name;
    }
    return true;
}

// The SPIKE hub profile of the active robot, else of the first SPIKE robot.
QString activeSpikeProfile(const QJsonObject &manifest)
{
    const int activeRobot = manifest.value(QStringLiteral("activeRobot")).toInt(-1);
    QString profile;
    for (const QJsonValue &value :
         manifest.value(QStringLiteral("scene")).toObject().value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        if (robotController(robot) != Controller::Spike)
            continue;
        if (profile.isEmpty() || robot.value(QStringLiteral("id")).toInt() == activeRobot)
            profile = spikeProfile(robot);
    }
    return profile;
}

// The edits a copy takes, by comparable path: a file edited differently in
// two open projects is refused with a warning.
struct EditCollector
{
    Prompts &prompts;
    QWidget *frame;
    QString title;
    QJsonObject *edits;

    bool add(const QString &path, const QByteArray &content)
    {
        const QString key = comparablePath(path);
        const QString bytes = QString::fromLatin1(content.toBase64());
        if (edits->contains(key) && edits->value(key).toString() != bytes) {
            prompts.warning(frame, title,
                            Localization::tr("В разных открытых проектах есть несовпадающие изменения одного файла: ")
                                + path);
            return false;
        }
        edits->insert(key, bytes);
        return true;
    }

    bool flushed(BlocksEditor *blocks)
    {
        QString error;
        if (blocks->flush(&error, 2500))
            return true;
        prompts.warning(frame, title, error);
        return false;
    }
};

// The page-wide blocks editor: its document, or the program it generated.
bool addVisualEditorEdit(EditCollector &collect, const ShellState &shell, const ProjectState &project)
{
    if (!project.programLanguage.isVisual() || !shell.visualEditor || !shell.visualEditor->isReady())
        return true;
    if (!collect.flushed(shell.visualEditor))
        return false;
    if (project.blockFiles.contains(project.activeRobotId))
        return collect.add(project.blockFiles.value(project.activeRobotId),
                           QJsonDocument(shell.visualEditor->document()).toJson(QJsonDocument::Indented));
    if (!project.entryProgramPath.isEmpty() && shell.visualEditor->errors().isEmpty()
        && !shell.visualEditor->generatedCode().trimmed().isEmpty())
        return collect.add(project.entryProgramPath, shell.visualEditor->generatedCode().toUtf8());
    return true;
}

// Blocks tabs: changed documents, and those whose file is gone.
bool addBlocksTabEdits(EditCollector &collect, const ShellState &shell)
{
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        auto *blocks = qobject_cast<BlocksEditor *>(shell.editorTabs->widget(i));
        const QString path = blocks ? blocks->property("path").toString() : QString();
        if (path.isEmpty())
            continue;
        if (!collect.flushed(blocks))
            return false;
        const QJsonObject document = blocks->document();
        if ((blocks->property("modified3D").toBool() || !QFileInfo::exists(path)
             || document != blocks->property("savedBlockProject").toJsonObject())
            && !collect.add(path, QJsonDocument(document).toJson(QJsonDocument::Indented)))
            return false;
    }
    return true;
}

// Code editors of the project's files or open as tabs: changed texts, and
// those whose file is gone.
bool addCodeEditorEdits(EditCollector &collect, const ShellState &shell, const ProjectState &project, QWidget *frame)
{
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
        if (!collect.add(path, editor->sourceText().toUtf8()))
            return false;
    }
    return true;
}

// The carried sketches taken in, then the programs written: as a copy into
// the target folder, or the 3D page's files and the sketches in place.
bool writeProjectPrograms(QJsonObject &manifest, const QString &manifestPath, SaveSources &at,
                          const ProjectState &project, const VisualDocumentCheck &visualCheck, bool copying,
                          bool hasField3D, SaveRollback &rollback, QString *error)
{
    // A draft keeps them where they are until it becomes a project.
    if (copying || !isDraftProject(manifestPath))
        at.carried = carrySketchLinks(manifest, at.source, at.target, manifestPath, project.programControllers);
    if (copying) {
        const QString ownBase =
            QFileInfo(project.projectFilePath.isEmpty() ? project.entryProgramPath : project.projectFilePath)
                .completeBaseName();
        return writeProjectCopy(manifest, manifestPath, at, ownBase, visualCheck, hasField3D, rollback, error);
    }
    return writeInPlaceFiles(at, rollback, error);
}

// The field files (the 3D one when field3D is given) and the manifest, last,
// with their texts.
QList<std::pair<QString, QByteArray>> finalProjectFiles(const QString &manifestPath, const QJsonObject &field,
                                                        const QJsonObject *field3D, const QJsonObject &manifest)
{
    const QString target = QFileInfo(manifestPath).absolutePath();
    QList<std::pair<QString, QByteArray>> finals{
        {QDir(target).filePath(folderProjectField2DName()), indentedJson(field)}};
    if (field3D)
        finals.append({QDir(target).filePath(folderProjectField3DName()), indentedJson(*field3D)});
    finals.append({QFileInfo(manifestPath).absoluteFilePath(), indentedJson(manifest)});
    return finals;
}
} // namespace

bool ProjectController::collectProjectEdits(QJsonObject *edits)
{
    EditCollector collect{*shell.prompts, frame, Localization::tr("Сохранение проекта"), edits};
    const bool wasLoading = std::exchange(project.loadingProject, true);
    const bool collected = addVisualEditorEdit(collect, shell, project) && addBlocksTabEdits(collect, shell)
                           && codeEditing.updateEditorDeviceHeaders(true, QString())
                           && addCodeEditorEdits(collect, shell, project, frame);
    project.loadingProject = wasLoading;
    return collected;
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
    QString error;
    if (!writeProjectPrograms(manifest, manifestPath, at, project, shell.services.visualDocumentCheck, copying,
                              hasField3D, rollback, &error))
        return fail(error);

    const QJsonObject embedded = embeddedPrograms(target, manifest);
    if (!embedded.isEmpty())
        manifest.insert(QStringLiteral("embeddedPrograms"), embedded);
    const QList<std::pair<QString, QByteArray>> finals =
        finalProjectFiles(manifestPath, field, hasField3D ? &field3D : nullptr, manifest);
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
    EmbeddedFiles embedded;
    if (!embedProgramFiles(embedded, folder, manifest, shell.services.visualDocumentCheck)
        || !embedManifestBlockPrograms(embedded, manifest, shell.services.visualDocumentCheck)
        || embedded.active.isEmpty())
        return {};
    QJsonObject record{{QStringLiteral("version"), 1},
                       {QStringLiteral("activeProgram"), embedded.active},
                       {QStringLiteral("files"), embedded.files}};
    if (robotController(embedded.files.value(embedded.active).toObject()) == Controller::Spike) {
        const QString profile = activeSpikeProfile(manifest);
        if (!profile.isEmpty())
            record.insert(QStringLiteral("spikeProfile"), profile);
    }
    return record;
}

} // namespace studio
