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

bool ProjectController::describeImportedPrograms(QJsonObject *document, QString *folder)
{
    const QJsonArray imported = document->value(QStringLiteral("importedPrograms")).toArray();
    const QString workFolder = createWorkspaceDirectory();
    QJsonObject scene = *document;
    scene.remove(QStringLiteral("importedPrograms"));
    QHash<int, QJsonObject> robots;
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        robots.insert(robot.value(QStringLiteral("id")).toInt(0), robot);
    }

    QJsonArray files;
    QJsonArray programs;
    QString language = QStringLiteral("field");
    int activeRobot = -1;
    QString entry;
    for (const QJsonValue &value : imported) {
        const QJsonObject element = value.toObject();
        const int id = element.value(QStringLiteral("robot")).toInt(-1);
        if (!robots.contains(id))
            continue;
        const QJsonObject robot = robots.value(id);
        QString kind =
            element.value(QStringLiteral("kind")).toString(programLanguageKey(defaultLanguageForRobot(robot)));
        QJsonObject blocks = element.value(QStringLiteral("blockProject")).toObject();
        if (!blocks.isEmpty()) {
            QString error;
            if (shell.services.visualDocumentCheck && !shell.services.visualDocumentCheck(blocks, &error)) {
                shell.prompts->warning(frame, Localization::tr("Импорт блоков"), error);
                return false;
            }
            kind = visualProgramKind(blocks);
        }
        QString fileName;
        const QString source = element.value(QStringLiteral("source")).toString();
        if (!source.isEmpty()) {
            const std::optional<ProgramLanguage> language = programLanguageOf(kind);
            const QString suffix = language == ProgramLanguage::C     ? QStringLiteral(".c")
                                   : language == ProgramLanguage::Cpp ? QStringLiteral(".cpp")
                                                                      : defaultProgramSuffix(robot);
            fileName = QStringLiteral("robot_%1").arg(id + 1) + suffix;
            QString error;
            if (!writeFileInProject(workFolder, QDir(workFolder).filePath(fileName), source.toUtf8(), &error, false)) {
                shell.prompts->warning(frame, Localization::tr("Импорт программы"), error);
                return false;
            }
            files.append(fileName);
        }
        if (fileName.isEmpty() && blocks.isEmpty())
            continue;
        programs.append(QJsonObject{{QStringLiteral("robot"), id},
                                    {QStringLiteral("file"), fileName},
                                    {QStringLiteral("kind"), kind},
                                    {QStringLiteral("blockProject"), blocks}});
        if (programs.size() == 1) {
            language = kind;
            activeRobot = id;
            entry = fileName;
        }
    }
    *document = QJsonObject{{QStringLiteral("format"), QStringLiteral("pellamy-project")},
                            {QStringLiteral("version"), 2},
                            {QStringLiteral("language"), language},
                            {QStringLiteral("activeRobot"), activeRobot},
                            {QStringLiteral("entry"), entry},
                            {QStringLiteral("files"), files},
                            {QStringLiteral("programs"), programs},
                            {QStringLiteral("scene"), scene}};
    *folder = workFolder;
    return true;
}

} // namespace studio
