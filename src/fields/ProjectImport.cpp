/*
 * Turns a chosen project, bundle, source file or visual program into robots and files ready to
 * join the current scene. readImportSource first brings each kind of input to one project
 * document, so the later steps handle a single shape. prepare then gathers paths in a shared
 * ImportFiles, checks the programs against their robots, places the robots under new ids and loads
 * the joined scene in a trial world. The files are copied only after all of that has passed, and
 * the result is described last because its paths need the new member folder.
 */
#include "fields/ProjectImport.h"
#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"

#include "core/DefaultFolders.h"
#include "core/FileRead.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectBundle.h"
#include "world/World.h"
#include "core/FileWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

namespace studio {
namespace ProjectImport {

namespace {

using Localization::tr;

// Limits in bytes: 128 MiB for the chosen file, 32 MiB for one copied file, 128 MiB for all copied
// files together and 2 MiB for a block file. They bound memory as well as disk use, since files
// are read whole.
constexpr qint64 kMaxSourceBytes = 134217728;
constexpr qint64 kMaxMemberFileBytes = 33554432;
constexpr qint64 kMaxMemberBytes = 134217728;
constexpr qint64 kMaxBlockFileBytes = 2097152;
constexpr int kMaxFiles = 4096;

// The services must carry a visual document check before a visual program is imported. Callers
// treat the document as something the check may rewrite: checkVisualProgram hands over a copy,
// visualProgramProject its working object.
bool normalizeDocument(const Services &services, QJsonObject &document, QString *error)
{
    Q_ASSERT_X(services.visualDocumentCheck, "ProjectImport", "no visual document check in the services");
    return services.visualDocumentCheck(document, error);
}

// Returns false in every case, so a caller can report and leave in one statement. A null error
// only drops the message.
bool refuse(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The given robot replaces whatever robots the built-in scene has, so the one-program projects
// built on it hold exactly one.
QJsonObject emptySceneWith(const QJsonObject &robot)
{
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    scene.insert(QStringLiteral("robots"), QJsonArray{robot});
    return scene;
}

// The set of files to copy, as paths relative to folder with forward slashes. order keeps the
// sequence in which they were found, files answers whether a path is already known, and primary
// marks those reported as the project's own program files. error is the caller's pointer, used by
// the helpers that take no error argument.
struct ImportFiles
{
    QString *error = nullptr;
    QString folder;
    QStringList order;
    QSet<QString> files;
    QSet<QString> primary;

    // A repeated path is listed once, but its primary mark can still be added later and is never
    // taken away. A main file listed first and met again by the folder walk therefore stays
    // primary.
    void add(const QString &path, bool isPrimary)
    {
        if (!files.contains(path)) {
            files.insert(path);
            order.append(path);
        }
        if (isPrimary)
            primary.insert(path);
    }
};

// Rewrites relative with forward slashes, and callers that keep the path store the rewritten form
// back into their entry, so it matches the paths held in ImportFiles.
bool addImportFile(ImportFiles &context, QString &relative, bool primary)
{
    relative = QDir::fromNativeSeparators(relative);
    if (!isSafeRelativePath(relative))
        return refuse(context.error, tr("Файл проекта должен находиться внутри его папки: ") + relative);
    const QString joined = context.folder + QLatin1Char('/') + relative;
    // isInsideFolder needs an existing file, so a listed file that is missing is refused here too.
    // The link test is separate because a link whose target lies inside the folder would pass the
    // first one.
    if (!isInsideFolder(context.folder, joined) || QFileInfo(joined).isSymLink())
        return refuse(context.error, tr("Не найден безопасный файл проекта: ") + relative);
    context.add(relative, primary);
    return true;
}

// Adds files through context.add without the checks of addImportFile; copyMemberFiles tests every
// path again before reading it.
bool walkProjectFolder(ImportFiles &context, const QString &folder, int depth)
{
    // The project folder is depth 0, so 24 levels of subfolders are read and a 25th refuses the
    // import. This bounds the recursion.
    if (depth > 24)
        return refuse(context.error, tr("Слишком глубокая папка проекта."));
    static const QStringList skipped = {
        QStringLiteral("build"),        QStringLiteral("dist"), QStringLiteral("toolchains"), QStringLiteral("tools"),
        QStringLiteral("node_modules"), QStringLiteral("venv"), QStringLiteral("__pycache__")};
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const QDir root(context.folder);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Tested by name because a leading dot does not make a file hidden on Windows.
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.isDir()) {
            // Matches whole names or the two prefixes, at any level: "build" and "build-debug" are
            // skipped, "builder" is walked.
            if (skipped.contains(name) || name.startsWith(QLatin1String("build-"))
                || name.startsWith(QLatin1String("build_")))
                continue;
            if (!walkProjectFolder(context, entry.absoluteFilePath(), depth + 1))
                return false;
        } else {
            const QString relative = root.relativeFilePath(entry.absoluteFilePath());
            // Only Python sources and the contents of the top-level data folder are taken by the
            // walk. C and C++ files have to be listed by the project or reached through includes,
            // so unrelated sources beside it stay out. A nested "lib/data/" does not count, as the
            // path is relative to the project root.
            if (programLanguageOfSuffix(entry.suffix()) == ProgramLanguage::Python
                || relative.startsWith(QLatin1String("data/")))
                context.add(relative, false);
        }
        // Tested after each entry, so a huge folder stops the walk early. Exactly 4096 files pass
        // and the next one is refused.
        if (context.files.size() > kMaxFiles)
            return refuse(context.error, tr("В проекте слишком много файлов."));
    }
    return true;
}

// Repeats passes over the known files until a pass finds nothing unscanned. Headers found in one
// pass are scanned in the next, and files that include each other end the loop because each is
// scanned once.
bool followIncludes(ImportFiles &context)
{
    // Only quoted includes are followed; angle brackets name system headers. Without
    // MultilineOption the caret would match just the start of the text and miss every include
    // after the first line.
    static const QRegularExpression include(QStringLiteral("^[ \\t]*#[ \\t]*include[ \\t]*\"([^\"\\n]+)\""),
                                            QRegularExpression::MultilineOption);
    QSet<QString> scanned;
    for (;;) {
        // addImportFile appends to context.order during the loop, so the pass walks a copy.
        const QStringList snapshot = context.order;
        bool any = false;
        for (const QString &file : snapshot) {
            if (scanned.contains(file))
                continue;
            scanned.insert(file);
            any = true;
            // Python and data files are marked as scanned too, otherwise they would keep the outer
            // loop running.
            if (!isProgramFile(file) || programLanguageOfPath(file) == ProgramLanguage::Python)
                continue;
            // Bounded by what is read, like the copy that follows.
            const FileReadResult source =
                readRegularFile(context.folder + QLatin1Char('/') + file, kMaxMemberFileBytes);
            if (source.tooLarge)
                return refuse(context.error, tr("Файлы участника превышают допустимый размер проекта."));
            if (!source.ok)
                return refuse(context.error, source.error);
            const QString text = QString::fromUtf8(source.bytes);
            const QString folder = QFileInfo(file).path();
            QRegularExpressionMatchIterator it = include.globalMatch(text);
            while (it.hasNext()) {
                const QString name = it.next().captured(1);
                // An include is resolved from the folder of the file that names it: "../lib/a.h"
                // in "src/main.cpp" becomes "src/../lib/a.h" and then "lib/a.h". A file in the
                // project root has the path ".", which is left off.
                QString cleaned =
                    QDir::cleanPath(folder == QLatin1String(".") ? name : folder + QLatin1Char('/') + name);
                // A header that is not in the project, such as one from a toolchain, is passed
                // over. One that exists but lies outside the folder goes on to addImportFile and
                // fails the import.
                if (!QFileInfo::exists(context.folder + QLatin1Char('/') + cleaned))
                    continue;
                if (!addImportFile(context, cleaned, false))
                    return false;
            }
            if (context.files.size() > kMaxFiles)
                return refuse(context.error, tr("В проекте слишком много файлов."));
        }
        if (!any)
            return true;
    }
}

QString randomSuffix()
{
    // The 36 in bounded() is the number of letters and digits here, without the terminating zero;
    // the two must change together.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < 6; ++i)
        text.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]));
    return text;
}

// The source project's scene as a world loads it.
bool loadSourceScene(const Services &services, const QJsonObject &document, QJsonObject *scene, QString *error)
{
    QJsonObject sourceScene = document.value(QStringLiteral("scene")).toObject();
    // A project without a scene still needs a robot for its program, so it gets the built-in empty
    // field.
    if (sourceScene.isEmpty())
        sourceScene = World::builtInScene(QStringLiteral("empty"));
    QString worldError;
    World world(services);
    if (!world.loadScene(sourceScene, &worldError))
        return refuse(error, worldError);
    *scene = world.scene();
    return true;
}

// The project's programs; a file of one program gives one for its first robot.
QJsonArray sourcePrograms(const QJsonObject &document, const QJsonArray &sourceRobots)
{
    // A list of programs wins; entry and blockProject are looked at only when it is absent or
    // empty.
    QJsonArray programs = document.value(QStringLiteral("programs")).toArray();
    if (!programs.isEmpty())
        return programs;
    const QString entry = document.value(QStringLiteral("entry")).toString();
    const QString language = document.value(QStringLiteral("language")).toString(QStringLiteral("cpp"));
    const QJsonObject blockProject = document.value(QStringLiteral("blockProject")).toObject();
    // at(0) is valid because prepare refuses a scene without robots before calling this. With
    // neither an entry nor blocks the list stays empty and the robots are imported without
    // programs.
    if (!entry.isEmpty() || !blockProject.isEmpty()) {
        programs.append(
            QJsonObject{{QStringLiteral("robot"), sourceRobots.at(0).toObject().value(QStringLiteral("id"))},
                        {QStringLiteral("file"), entry},
                        {QStringLiteral("kind"), language},
                        {QStringLiteral("blockProject"), blockProject}});
    }
    return programs;
}

// The files and assets the project lists.
bool addListedFiles(ImportFiles &files, const QJsonObject &document)
{
    // Listed files become primary and assets do not, which decides whether describeMember reports
    // them as program files.
    for (const QJsonValue &value : document.value(QStringLiteral("files")).toArray()) {
        QString relative = value.toString();
        if (!addImportFile(files, relative, true))
            return false;
    }
    for (const QJsonValue &value : document.value(QStringLiteral("assets")).toArray()) {
        QString relative = value.toString();
        if (!addImportFile(files, relative, false))
            return false;
    }
    return true;
}

// A visual program, read from its block file when it has one, must be of
// its kind and for its robot's controller.
bool checkVisualProgram(const Services &services, ImportFiles &files, const QJsonObject &robot, VisualKind kind,
                        QJsonObject &entry, QString *error)
{
    QJsonObject blockDocument = entry.value(QStringLiteral("blockProject")).toObject();
    QString blockFile = entry.value(QStringLiteral("blockFile")).toString();
    // A named block file replaces the blockProject stored in the entry, so the imported program
    // matches the file that is copied. Without one the stored document is used as it is.
    if (!blockFile.isEmpty()) {
        if (visualKindForPath(blockFile) != kind)
            return refuse(error, tr("Расширение файла не соответствует формату программы."));
        // Comes before the read, so nothing outside the project folder is opened.
        if (!addImportFile(files, blockFile, true))
            return false;
        entry.insert(QStringLiteral("blockFile"), blockFile);
        const FileReadResult file = readRegularFile(files.folder + QLatin1Char('/') + blockFile, kMaxBlockFileBytes);
        if (!file.ok)
            return refuse(error, tr("Не удалось прочитать визуальную программу робота."));
        blockDocument = QJsonDocument::fromJson(file.bytes).object();
        entry.insert(QStringLiteral("blockProject"), blockDocument);
    }
    // Only the copy is normalized; the entry keeps the document as it was read. The copy serves
    // the kind and controller tests below.
    QJsonObject normalized = blockDocument;
    if (!normalizeDocument(services, normalized, error))
        return false;
    if (visualKindOf(normalized) != kind)
        return refuse(error, tr("Формат визуальной программы не совпадает с проектом."));
    // Both sides fall back to EV3 when no controller is written, so an old pair without the field
    // still matches.
    if (!sameController(robot.value(QStringLiteral("controller")).toString(QStringLiteral("EV3")),
                        normalized.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))))
        return refuse(error, tr("Программа робота предназначена для другого контроллера."));
    return true;
}

// One program entry checked against its robot, with its files listed.
bool checkProgram(const Services &services, ImportFiles &files, const QJsonObject &robot, QJsonObject &entry,
                  QString *error)
{
    const ProgramLanguage defaultLanguage = defaultLanguageForRobot(robot);
    // An entry without a kind is taken to be in its robot's own language.
    const ProgramKind kind =
        programKindOf(entry.value(QStringLiteral("kind")).toString(programLanguageKey(defaultLanguage)));
    const bool visual = kind.isVisual();
    // A text program must be in the default language of its robot's controller. Visual kinds are
    // exempt here, as checkVisualProgram compares their controller instead.
    if (!visual && kind.language() != defaultLanguage)
        return refuse(error, tr("Программа относится к другому контроллеру."));
    if (visual
        && !checkVisualProgram(services, files, robot,
                               kind == VisualKind::Diagram ? VisualKind::Diagram : VisualKind::Blocks, entry, error))
        return false;
    QString mainFile = entry.value(QStringLiteral("file")).toString();
    // A visual program may do without a main file, since its document is the program. A text
    // program may not.
    if (!mainFile.isEmpty()) {
        if (!addImportFile(files, mainFile, true))
            return false;
        entry.insert(QStringLiteral("file"), mainFile);
    } else if (!visual) {
        return refuse(error, tr("У программы робота не указан основной файл."));
    }
    // The folder has to exist, because isInsideFolder is false for a missing path. An empty value
    // is allowed and later stands for the member folder itself.
    const QString sourceRoot = entry.value(QStringLiteral("sourceRoot")).toString();
    if (!sourceRoot.isEmpty()
        && (!isSafeRelativePath(sourceRoot)
            || !isInsideFolder(files.folder, files.folder + QLatin1Char('/') + sourceRoot)))
        return refuse(error, tr("Некорректная папка программы робота."));
    // Stored even when the project gave no kind, so describeMember can read it without knowing the
    // robot's default.
    entry.insert(QStringLiteral("kind"), programKindKey(kind));
    return true;
}

// The checked programs by their robot's id in the source project: one a robot.
bool readPrograms(const Services &services, ImportFiles &files, const QJsonArray &programs,
                  const QJsonArray &sourceRobots, QMap<int, QJsonObject> *programTable, QString *error)
{
    QMap<int, QJsonObject> robotTable;
    for (const QJsonValue &value : sourceRobots)
        robotTable.insert(value.toObject().value(QStringLiteral("id")).toInt(0), value.toObject());
    for (const QJsonValue &value : programs) {
        if (!value.isObject())
            return refuse(error, tr("Некорректная программа робота в проекте."));
        QJsonObject entry = value.toObject();
        // An entry without a robot number reads as -1, while a robot without an id reads as 0. The
        // program is then refused instead of landing on robot 0.
        const int robotId = entry.value(QStringLiteral("robot")).toInt(-1);
        // A second program for the same robot is refused rather than replacing the first. Robots
        // with no program at all are accepted.
        if (!robotTable.contains(robotId) || programTable->contains(robotId))
            return refuse(error, tr("Программа назначена неизвестному или повторяющемуся роботу."));
        if (!checkProgram(services, files, robotTable.value(robotId), entry, error))
            return false;
        programTable->insert(robotId, entry);
    }
    return true;
}

// Every file of the folder: all but hidden ones of a bundle, the project
// folder's as its walk finds them, and what their includes name.
bool addFolderFiles(ImportFiles &files, bool bundle)
{
    if (bundle) {
        QDirIterator it(files.folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        const QDir root(files.folder);
        while (it.hasNext()) {
            const QString absolute = it.next();
            const QString relative = root.relativeFilePath(absolute);
            const bool hidden =
                std::any_of(relative.split(QLatin1Char('/')).cbegin(), relative.split(QLatin1Char('/')).cend(),
                            [](const QString &part) { return part.startsWith(QLatin1Char('.')); });
            if (!hidden)
                files.add(relative, false);
        }
    } else if (!walkProjectFolder(files, files.folder, 0)) {
        return false;
    }
    // Runs last because it scans what the listing and the walk have found. It can also bring in
    // headers the walk leaves out.
    return followIncludes(files);
}

// The source robots with new ids and names free in the current scene, each
// on a free place of its field; the ids' map from old to new.
bool placeRobots(const QJsonObject &currentScene, const QJsonArray &sourceRobots, QJsonArray &currentRobots,
                 QMap<int, int> *idMap, Prepared &result, QString *error)
{
    // Ids and names given to earlier imported robots are added to these sets as well, so the new
    // robots cannot clash among themselves.
    QSet<int> usedIds;
    QSet<QString> usedNames;
    for (const QJsonValue &value : std::as_const(currentRobots)) {
        usedIds.insert(value.toObject().value(QStringLiteral("id")).toInt(0));
        usedNames.insert(value.toObject().value(QStringLiteral("name")).toString());
    }
    // Computed once for all robots, since placing a robot does not change the field.
    const QList<QPainterPath> obstacles = fieldObstaclePaths(currentScene);
    for (const QJsonValue &value : sourceRobots) {
        QJsonObject robot = value.toObject();
        const int oldId = robot.value(QStringLiteral("id")).toInt(0);
        int newId = 0;
        // Takes the lowest free id. With 0, 1 and 3 in use, the first imported robot gets 2 and
        // the next 4.
        while (usedIds.contains(newId))
            ++newId;
        usedIds.insert(newId);
        // Programs still refer to the old id; describeMember uses this map to move them to the new
        // one.
        idMap->insert(oldId, newId);
        robot.insert(QStringLiteral("id"), newId);
        QString base = robot.value(QStringLiteral("name")).toString();
        if (base.isEmpty())
            base = robotControllerTitle(robot);
        QString name = base;
        // With "Rover" taken the next names tried are "Rover (2)" and "Rover (3)".
        for (int n = 2; usedNames.contains(name); ++n)
            name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        robot.insert(QStringLiteral("name"), name);
        usedNames.insert(name);
        if (!findFreeRobotPosition(robot, currentScene, currentRobots, obstacles))
            return refuse(error, tr("На текущем поле не хватает свободного места для роботов выбранного проекта."));
        // Appended before the next robot is placed, so the search for a free position takes this
        // one into account. The array is prepare's own copy, and a failure halfway leaves the
        // current scene alone.
        currentRobots.append(robot);
        result.robotIds.append(newId);
    }
    return true;
}

// The files copied into a new member folder under the project's imports:
// into a staging folder first, which becomes the member folder whole or is
// removed.
bool copyMemberFiles(const ImportFiles &files, const QString &targetProjectFolder, Prepared &result, QString *error)
{
    const QString imports = QDir(targetProjectFolder).filePath(QStringLiteral("imports"));
    if (!QDir().mkpath(imports))
        return refuse(error, tr("Не удалось создать папку участников проекта."));
    // Staging sits beside its final place, so the rename stays on one file system and the member
    // folder appears complete or not at all.
    const QString staging = QDir(imports).filePath(QStringLiteral(".incoming-") + randomSuffix());
    if (!QDir().mkdir(staging))
        return refuse(error, tr("Не удалось подготовить файлы участника."));
    bool moved = false;
    // Runs on every return below, so a failed copy leaves no partial folder. It holds references,
    // not copies, and so sees the value moved has at that moment; both variables must be declared
    // before it.
    struct StagingCleanup
    {
        const QString &folder;
        const bool &moved;
        ~StagingCleanup()
        {
            if (!moved)
                QDir(folder).removeRecursively();
        }
    } cleanup{staging, moved};

    QSet<QString> copiedKeys;
    qint64 total = 0;
    for (const QString &relative : std::as_const(files.order)) {
        const QString source = files.folder + QLatin1Char('/') + relative;
        // Tested for each file because paths from the folder walk entered the list without passing
        // addImportFile.
        if (!isSafeRelativePath(relative) || !isInsideFolder(files.folder, source))
            return refuse(error, tr("Некорректный путь файла участника."));
        // "Main.cpp" and "main.cpp", or one accented name composed in two ways, give the same key.
        // They can be separate files on Linux but would overwrite each other on a file system that
        // ignores case, so the import stops.
        const QString key = relative.normalized(QString::NormalizationForm_C).toCaseFolded();
        if (copiedKeys.contains(key))
            return refuse(error, tr("Имена файлов проекта совпадают в Windows: ") + relative);
        copiedKeys.insert(key);
        const FileReadResult input = readRegularFile(source, kMaxMemberFileBytes);
        // A file that is too large is let through to the size test below, which has its own
        // message.
        if (!input.ok && !input.tooLarge)
            return refuse(error, input.error);
        total += input.bytes.size();
        // A total equal to the limit passes: four files of 32 MiB fit exactly, and one more byte
        // is refused.
        if (input.tooLarge || total > kMaxMemberBytes)
            return refuse(error, tr("Файлы участника превышают допустимый размер проекта."));
        const QString target = staging + QLatin1Char('/') + relative;
        QString why;
        if (!writeFileInside(staging, target, input.bytes, &why))
            return refuse(error, why);
    }

    // At most 72 characters of the project name, a dash and the first 8 hex digits of a UUID, such
    // as "Rover-1a2b3c4d". The random part lets the same project be imported more than once.
    const QString memberName = sanitizeFileName(result.projectName).left(72) + QLatin1Char('-')
                               + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    result.memberFolder = QDir(imports).filePath(memberName);
    if (!renameSynced(staging, result.memberFolder, nullptr))
        return refuse(error, tr("Не удалось сохранить файлы участника."));
    // Set only once the rename has succeeded; until then the cleanup must still remove the staging
    // folder.
    moved = true;
    return true;
}

// The copied files as program files and assets, and each program's kind
// and files under its new robot id.
void describeMember(const ImportFiles &files, const QMap<int, QJsonObject> &programTable, const QMap<int, int> &idMap,
                    const QString &targetProjectFolder, Prepared &result)
{
    // Needs the memberFolder that copyMemberFiles has set. Program files are given with that
    // folder in front, while assets are made relative to the target project, as in
    // "imports/Rover-1a2b3c4d/data/map.json".
    const QDir target(targetProjectFolder);
    for (const QString &relative : std::as_const(files.order)) {
        const QString inside = result.memberFolder + QLatin1Char('/') + relative;
        if (files.primary.contains(relative))
            result.programFiles.append(inside);
        // Independent of the test above: a listed file that is not source goes into both lists,
        // and a header found only through an include goes into neither, though it is copied.
        if (!isProgramFile(relative))
            result.assetFiles.append(target.relativeFilePath(inside));
    }
    for (auto it = programTable.cbegin(); it != programTable.cend(); ++it) {
        // Every key has an entry in idMap, as both tables were built from the same source robots.
        const int newId = idMap.value(it.key());
        const QJsonObject &entry = it.value();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        result.kinds.insert(newId, kind);
        const QString sourceRoot = entry.value(QStringLiteral("sourceRoot")).toString();
        // Without a source root the whole member folder serves as one.
        result.sourceRoots.insert(newId, sourceRoot.isEmpty() ? result.memberFolder
                                                              : QDir(result.memberFolder).filePath(sourceRoot));
        const QString file = entry.value(QStringLiteral("file")).toString();
        if (!file.isEmpty())
            result.entryFiles.insert(newId, QDir(result.memberFolder).filePath(file));
        // Text programs get no block entries, even if their project entry carries a blockProject.
        if (programKindOf(kind).isVisual()) {
            result.blockProjects.insert(newId, entry.value(QStringLiteral("blockProject")).toObject());
            const QString blockFile = entry.value(QStringLiteral("blockFile")).toString();
            if (!blockFile.isEmpty())
                result.blockFiles.insert(newId, QDir(result.memberFolder).filePath(blockFile));
        }
    }
}

} // namespace

namespace {

// A C, C++, Python or NXC source suffix (any case).
bool isImportedSourceSuffix(const QString &suffix)
{
    // An unknown suffix gives an empty optional, which equals none of these values, so the result
    // is false.
    const std::optional<ProgramLanguage> language = programLanguageOfSuffix(suffix);
    return language == ProgramLanguage::Cpp || language == ProgramLanguage::C || language == ProgramLanguage::Python
           || language == ProgramLanguage::Nxc;
}

} // namespace

// Decides two things: which files followIncludes may scan, and which copied files describeMember
// leaves out of the assets. Headers count as program files even though they cannot be imported on
// their own.
bool isProgramFile(const QString &path)
{
    if (visualKindForPath(path))
        return true;
    const QString suffix = QFileInfo(path).suffix();
    return isImportedSourceSuffix(suffix) || programLanguageOfHeaderSuffix(suffix).has_value();
}

// Compares canonical paths, in which links and ".." are resolved, so a link leading out of the
// folder is caught. A path that does not exist has no canonical form and counts as outside. The
// folder itself counts as inside.
bool isInsideFolder(const QString &folder, const QString &path)
{
    const QString base = QDir::fromNativeSeparators(QFileInfo(folder).canonicalFilePath());
    const QString file = QDir::fromNativeSeparators(QFileInfo(path).canonicalFilePath());
    if (base.isEmpty() || file.isEmpty())
        return false;
    // The slash keeps "/work/rover2/a.cpp" from passing as part of "/work/rover". A root folder
    // already ends in one.
    return file == base || file.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

QJsonObject defaultRobotForController(const QString &controller)
{
    if (isQlController(controllerOf(controller))) {
        return createQueltaRobot(
            controller,
            controllerOf(controller) == Controller::W2 ? QStringLiteral("w2") : QStringLiteral("t2-standard"), 0);
    }
    // The remaining controllers start from the robot of the built-in empty scene and have platform
    // and controller replaced. For EV3 nothing else changes.
    QJsonObject robot =
        World::builtInScene(QStringLiteral("empty")).value(QStringLiteral("robots")).toArray().at(0).toObject();
    robot.insert(QStringLiteral("platform"), QStringLiteral("ev3"));
    robot.insert(QStringLiteral("controller"), controller);
    if (controllerOf(controller) == Controller::Nxt || controllerOf(controller) == Controller::Spike) {
        const QJsonObject preset =
            controllerOf(controller) == Controller::Nxt ? nxtStandardChassis() : spikeStandardChassis();
        // Preset values overwrite those of the built-in robot, and keys the preset lacks survive.
        // Sensors and motor descriptions are therefore cleared afterwards, or the built-in robot's
        // could remain on a different controller.
        for (auto it = preset.constBegin(); it != preset.constEnd(); ++it)
            robot.insert(it.key(), it.value());
        robot.insert(QStringLiteral("name"), controller + QStringLiteral(" 1"));
        robot.insert(QStringLiteral("sensors"), QJsonArray());
        robot.remove(QStringLiteral("motorTypes"));
        robot.remove(QStringLiteral("motorDevices"));
    }
    return robot;
}

namespace {

// A program source file as a one-program project; the controller and language follow its suffix and text.
QJsonObject sourceFileProject(const QFileInfo &info, const QString &suffix, const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // Looks for the import at the start of a line. "from hub import port" and "import runloop"
    // match, while "import hubble" does not because of the word boundary.
    static const QRegularExpression spike(
        QStringLiteral("(^|\\n)\\s*(from\\s+(hub|spike)\\b|import\\s+(hub|motor_pair|runloop)\\b)"));
    const std::optional<ProgramLanguage> suffixLanguage = programLanguageOfSuffix(suffix);
    const bool python = suffixLanguage == ProgramLanguage::Python;
    const bool spikeProgram = python && spike.match(text).hasMatch();
    const bool brand = (suffixLanguage == ProgramLanguage::C || suffixLanguage == ProgramLanguage::Cpp)
                       && text.contains(QLatin1String("quelta.h"));
    // A C or C++ file stays on EV3 unless it mentions quelta.h, which selects T2. NXC selects NXT,
    // and Python selects Spike when a Spike import was found and T2 otherwise.
    Controller robot = Controller::Ev3;
    if (brand)
        robot = Controller::T2;
    else if (suffixLanguage == ProgramLanguage::Nxc)
        robot = Controller::Nxt;
    else if (python)
        robot = spikeProgram ? Controller::Spike : Controller::T2;
    const QString controller = controllerKey(robot);
    ProgramLanguage kind = suffixLanguage.value_or(ProgramLanguage::Cpp);
    // Plain C is kept as C only for programs that mention quelta.h; any other .c file is imported
    // as C++.
    if (kind == ProgramLanguage::C && !brand)
        kind = ProgramLanguage::Cpp;
    const QString language = programLanguageKey(kind);
    // The bare name is enough, because readImportSource reports the file's own folder as the
    // project folder. Includes and data beside it are found from there.
    const QString name = info.fileName();
    return QJsonObject{{QStringLiteral("format"), QStringLiteral("pellamy-project")},
                       {QStringLiteral("version"), 2},
                       {QStringLiteral("scene"), emptySceneWith(defaultRobotForController(controller))},
                       {QStringLiteral("language"), language},
                       {QStringLiteral("entry"), name},
                       {QStringLiteral("files"), QJsonArray{name}},
                       {QStringLiteral("programs"), QJsonArray{QJsonObject{{QStringLiteral("robot"), 0},
                                                                           {QStringLiteral("file"), name},
                                                                           {QStringLiteral("kind"), language}}}}};
}

// A visual program file as a one-program project; its kind must be the one its suffix names.
bool visualProgramProject(const Services &services, const QFileInfo &info, VisualKind pathKind, QJsonObject &result,
                          QString *error)
{
    // result comes in as the visual document and leaves as a project that embeds it, so its kind
    // and controller have to be read before it is replaced.
    if (!normalizeDocument(services, result, error))
        return false;
    const VisualKind visual = visualKindOf(result);
    const QString kind = programKindKey(visual);
    if (visual != pathKind)
        return refuse(error, tr("Расширение файла не соответствует формату программы."));
    const QString controller = result.value(QStringLiteral("controller")).toString(QStringLiteral("T2"));
    QJsonObject entry{
        {QStringLiteral("robot"), 0}, {QStringLiteral("kind"), kind}, {QStringLiteral("blockProject"), result}};
    // A diagram also names its own file, which checkVisualProgram then reads again and adds to the
    // copied files. A blocks program is carried by blockProject alone.
    if (visual == VisualKind::Diagram)
        entry.insert(QStringLiteral("blockFile"), info.fileName());
    result = QJsonObject{{QStringLiteral("format"), QStringLiteral("pellamy-project")},
                         {QStringLiteral("version"), 2},
                         {QStringLiteral("scene"), emptySceneWith(defaultRobotForController(controller))},
                         {QStringLiteral("language"), kind},
                         {QStringLiteral("programs"), QJsonArray{entry}}};
    return true;
}

// A folder project with its field read from the file it names, inside the folder.
bool folderProject(const QString &folder, QJsonObject &result, QString *error)
{
    const QString cannotOpen = tr("Не удалось открыть поле из проекта Kelvaris.");
    const QString field2D = result.value(QStringLiteral("field2D")).toString();
    const QString fieldPath = folder + QLatin1Char('/') + field2D;
    // Tested in this order so that the file system is asked about the field path only after its
    // text has been accepted.
    if (result.value(QStringLiteral("version")).toInt(0) != 1 || !isSafeRelativePath(field2D)
        || !isInsideFolder(folder, fieldPath) || QFileInfo(fieldPath).isSymLink())
        return refuse(error, cannotOpen);
    const FileReadResult fieldFile = readRegularFile(fieldPath, 33554432);
    if (!fieldFile.ok)
        return refuse(error, tr("Не удалось прочитать поле проекта Kelvaris."));
    QJsonObject field = QJsonDocument::fromJson(fieldFile.bytes).object();
    if (field.isEmpty())
        return refuse(error, tr("Некорректное поле проекта Kelvaris."));
    // Robots belong to the project, not to the field file. Those in the project's scene replace
    // the field's, and when the project names none the field's own are removed.
    const QJsonValue robots = result.value(QStringLiteral("scene")).toObject().value(QStringLiteral("robots"));
    if (robots.isUndefined())
        field.remove(QStringLiteral("robots"));
    else
        field.insert(QStringLiteral("robots"), robots);
    result.insert(QStringLiteral("scene"), field);
    // Takes on the common format name, which readImportSource requires at its end.
    result.insert(QStringLiteral("format"), QStringLiteral("pellamy-project"));
    return true;
}

} // namespace

bool readImportSource(const Services &services, const QString &path, const QString &stagingFolder,
                      QJsonObject *document, QString *projectFolder, bool *bundle, QString *error)
{
    // document, projectFolder and bundle may each be null. The last two are filled before the
    // content is read, so they can be set even when the call fails.
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(error, tr("Не найден файл проекта: ") + path);
    QString notRegular;
    if (!checkRegularFile(path, &notRegular))
        return refuse(error, notRegular);
    const bool isBundle = isProjectBundle(path);
    if (bundle)
        *bundle = isBundle;
    if (isBundle) {
        // A bundle gets a folder of its own inside the caller's staging folder, which must outlive
        // every later use of projectFolder. Other inputs are read where they are.
        const QString folder = QDir(stagingFolder).filePath(QStringLiteral("original"));
        if (projectFolder)
            *projectFolder = folder;
        return readProjectBundle(path, folder, document, error);
    }
    const QString folder = info.absolutePath();
    if (projectFolder)
        *projectFolder = folder;
    const FileReadResult read = readRegularFile(path, kMaxSourceBytes);
    if (!read.ok)
        return refuse(error, read.tooLarge ? tr("Файл проекта больше 128 МБ.") : read.error);
    const QByteArray &bytes = read.bytes;
    const QString suffix = info.suffix().toLower();
    QJsonObject result;
    // Source text is not JSON, so it is handled before the parser sees it.
    if (isImportedSourceSuffix(suffix)) {
        result = sourceFileProject(info, suffix, bytes);
        if (document)
            *document = result;
        return true;
    }
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !parsed.isObject())
        return refuse(error, tr("Не удалось прочитать проект: ") + parseError.errorString());
    result = parsed.object();
    // The suffix is asked first: a visual program file is wrapped into a project whatever its
    // format field says.
    if (const std::optional<VisualKind> pathKind = visualKindForPath(path)) {
        if (!visualProgramProject(services, info, *pathKind, result, error))
            return false;
    } else if (result.value(QStringLiteral("format")).toString() == QLatin1String("kelvaris-folder-project")) {
        if (!folderProject(folder, result, error))
            return false;
    }
    // The converted forms carry this format by now, so one test covers them along with ordinary
    // project files.
    if (result.value(QStringLiteral("format")).toString() != QLatin1String("pellamy-project"))
        return refuse(error, tr("Выбери проект Kelvaris, файл программы или файл блоков."));
    if (document)
        *document = result;
    return true;
}

bool prepare(const Services &services, const QString &path, const QString &targetProjectFolder,
             const QJsonObject &currentScene, Prepared *prepared, QString *error)
{
    if (error)
        error->clear();
    if (!prepared)
        return refuse(error, tr("Не задан результат добавления проекта."));
    // Must live until the end of the function, since copyMemberFiles reads a bundle's files from
    // it. Its destructor removes the folder on every return.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return refuse(error, tr("Не удалось подготовить проект."));
    QJsonObject document;
    QString projectFolder;
    bool bundle = false;
    if (!readImportSource(services, path, scratch.path(), &document, &projectFolder, &bundle, error))
        return false;

    QJsonObject sourceScene;
    if (!loadSourceScene(services, document, &sourceScene, error))
        return false;
    const QJsonArray sourceRobots = sourceScene.value(QStringLiteral("robots")).toArray();
    if (sourceRobots.isEmpty())
        return refuse(error, tr("В выбранном проекте нет роботов."));
    QJsonArray currentRobots = currentScene.value(QStringLiteral("robots")).toArray();
    // Five robots on the field and three in the project are accepted; five and four are refused.
    if (currentRobots.size() + sourceRobots.size() > 8)
        return refuse(error, tr("На общем поле допускается до восьми роботов."));

    ImportFiles files;
    files.error = error;
    files.folder = QDir::cleanPath(projectFolder);
    QMap<int, QJsonObject> programTable;
    // The folder sweep comes last because its include scan has to see the listed files and the
    // programs' main files.
    if (!addListedFiles(files, document)
        || !readPrograms(services, files, sourcePrograms(document, sourceRobots), sourceRobots, &programTable, error)
        || !addFolderFiles(files, bundle))
        return false;

    Prepared result;
    result.projectName = QFileInfo(path).completeBaseName();
    QMap<int, int> idMap;
    if (!placeRobots(currentScene, sourceRobots, currentRobots, &idMap, result, error))
        return false;
    QJsonObject scene = currentScene;
    scene.insert(QStringLiteral("robots"), currentRobots);
    {
        QString worldError;
        // The joined scene is loaded on trial before anything is copied, so a scene the world
        // rejects leaves no files in the target project. The result keeps the scene as the world
        // gives it back.
        World world(services);
        if (!world.loadScene(scene, &worldError))
            return refuse(error, worldError);
        result.scene = world.scene();
    }
    if (!copyMemberFiles(files, targetProjectFolder, result, error))
        return false;
    // The caller's prepared is assigned only after this, so a failed import leaves it unchanged.
    describeMember(files, programTable, idMap, targetProjectFolder, result);
    *prepared = result;
    return true;
}

} // namespace ProjectImport
} // namespace studio
