// A field document that carries programs imported from another tool (the
// scene importer's "importedPrograms") becomes a project description whose
// sources live in a new working folder.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"
#include "projects/ProjectFiles.h"
#include "mainwindow/ProjectSupport.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "projects/ProgramKinds.h"

#include <QDir>
#include <QJsonArray>

namespace studio {

namespace {

QHash<int, QJsonObject> robotsById(const QJsonObject &scene)
{
    // A robot without an id is filed under 0, and of two robots with the same id the later one
    // remains.
    QHash<int, QJsonObject> robots;
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        robots.insert(robot.value(QStringLiteral("id")).toInt(0), robot);
    }
    return robots;
}

// What the project description lists; the first program found is the entry.
struct ImportedProject
{
    QJsonArray files;
    QJsonArray programs;
    QString language = QStringLiteral("field");
    // The values -1, "field" and an empty entry stand in the description when no program could be
    // added.
    int activeRobot = -1;
    QString entry;
};

// Where an import step stopped: the warning's title and text.
struct ImportFault
{
    QString title;
    QString error;
};

// One imported program of robot `id`: its blocks checked, its source written
// to "robot_<n>" in the working folder, its row added. False with the fault
// on a failure.
bool importProgram(const QJsonObject &element, int id, const QJsonObject &robot, const Services &services,
                   const QString &workFolder, ImportedProject &made, ImportFault &fault)
{
    // The element's own kind comes first, then the default language of the robot. Both give way
    // below when there are blocks, whose kind is read from the document itself.
    QString kind = element.value(QStringLiteral("kind")).toString(programLanguageKey(defaultLanguageForRobot(robot)));
    QJsonObject blocks = element.value(QStringLiteral("blockProject")).toObject();
    if (!blocks.isEmpty()) {
        // The check is optional: without one the blocks are accepted as they are. When it fails,
        // it has put the reason into fault.error.
        if (services.visualDocumentCheck && !services.visualDocumentCheck(blocks, &fault.error)) {
            fault.title = Localization::tr("Импорт блоков");
            return false;
        }
        kind = programKindKey(visualKindOf(blocks));
    }
    QString fileName;
    const QString source = element.value(QStringLiteral("source")).toString();
    if (!source.isEmpty()) {
        const std::optional<ProgramLanguage> language = programLanguageOf(kind);
        // The kind decides only between C and C++. Any other kind, including one that is no
        // program language, takes the robot's default suffix. Robot 0 with a C program gives
        // "robot_1.c", as file numbers start at 1.
        const QString suffix = language == ProgramLanguage::C     ? QStringLiteral(".c")
                               : language == ProgramLanguage::Cpp ? QStringLiteral(".cpp")
                                                                  : defaultProgramSuffix(robot);
        fileName = QStringLiteral("robot_%1").arg(id + 1) + suffix;
        if (!writeFileInProject(workFolder, QDir(workFolder).filePath(fileName), source.toUtf8(), &fault.error,
                                false)) {
            fault.title = Localization::tr("Импорт программы");
            return false;
        }
        // The name is listed only after the file was written, so the description never names a
        // file whose writing failed.
        made.files.append(fileName);
    }
    // An element with neither source nor blocks is passed over and is not a failure. An element
    // with blocks alone goes on and gets a row with an empty file name.
    if (fileName.isEmpty() && blocks.isEmpty())
        return true;
    made.programs.append(QJsonObject{{QStringLiteral("robot"), id},
                                     {QStringLiteral("file"), fileName},
                                     {QStringLiteral("kind"), kind},
                                     {QStringLiteral("blockProject"), blocks}});
    // The size is 1 only right after the first row was added, so skipped elements don't count and
    // later programs don't change the entry.
    if (made.programs.size() == 1) {
        made.language = kind;
        made.activeRobot = id;
        made.entry = fileName;
    }
    return true;
}

} // namespace

// Replaces the field document with a project description that contains it as "scene". Both output
// values are assigned only after every program went through, so on a failure the caller still has
// the document it passed in.
bool ProjectController::describeImportedPrograms(QJsonObject *document, QString *folder)
{
    const QJsonArray imported = document->value(QStringLiteral("importedPrograms")).toArray();
    const QString workFolder = createWorkspaceDirectory();
    QJsonObject scene = *document;
    // The programs leave the scene because they now live in the description's own list and in the
    // working folder.
    scene.remove(QStringLiteral("importedPrograms"));
    const QHash<int, QJsonObject> robots = robotsById(scene);

    ImportedProject made;
    for (const QJsonValue &value : imported) {
        const QJsonObject element = value.toObject();
        const int id = element.value(QStringLiteral("robot")).toInt(-1);
        // A program whose robot is missing from the scene is skipped without a warning; an element
        // that names no robot is looked up as -1.
        if (!robots.contains(id))
            continue;
        ImportFault fault;
        if (!importProgram(element, id, robots.value(id), shell.services, workFolder, made, fault)) {
            shell.prompts->warning(frame, fault.title, fault.error);
            return false;
        }
    }
    *document = QJsonObject{{QStringLiteral("format"), QStringLiteral("pellamy-project")},
                            {QStringLiteral("version"), 2},
                            {QStringLiteral("language"), made.language},
                            {QStringLiteral("activeRobot"), made.activeRobot},
                            {QStringLiteral("entry"), made.entry},
                            {QStringLiteral("files"), made.files},
                            {QStringLiteral("programs"), made.programs},
                            {QStringLiteral("scene"), scene}};
    *folder = workFolder;
    return true;
}

} // namespace studio
