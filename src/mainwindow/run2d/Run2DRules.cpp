// The rules of the run's answers over state others read too.
#include "mainwindow/run2d/Run2DRules.h"

#include "core/DeviceConfiguration.h"
#include "core/FileRead.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "devices/LegoPresets.h"
#include "editor/CodeEditor.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTabWidget>

namespace studio::fieldRules {

using namespace Qt::StringLiterals;

namespace {

// Answers which robot, platform, language and profile belong to the program on show, and whether a
// robot can run its program. Most answers follow one order of preference: a diagram on show, then
// the code editor's program, then the active robot. Programs and robots are tied by file path,
// with the project's maps as the record and the World as the proof that a robot is still on the
// field. State comes in by const reference, but reading a program may flush an open blocks editor
// and asking for a diagram's robot may show a message.
constexpr qint64 maxRobotProgramBytes = 2097152;

// The flowchart on show: the web pages' answer, else the shell's view.
BlocksEditor *diagramOnShow(const FieldView &v)
{
    return v.blocks ? v.blocks->currentDiagramEditor() : diagramEditorInView(v.shell, v.shown.isVisualEditorActive());
}

// The diagram's own field robot where its controller matches, else a
// profile of the diagram's platform and controller.
QJsonObject diagramRobotProfile(const FieldView &v, BlocksEditor *diagram)
{
    const QJsonObject document = diagram->document();
    const QString controller = document.value(QStringLiteral("controller")).toString();
    // With the 3D tab on show, field robots are not considered and the profile is built from the
    // document alone.
    if (!isController3DTabShown(v.shell)) {
        // The shell's shared visual editor stands for the active robot; a diagram in its own
        // editor finds its robot through its path.
        const int robotId = diagram == v.shell.visualEditor ? v.project.activeRobotId.value()
                                                            : robotForProgram(v, diagram->property("path").toString());
        const QJsonObject robot = v.shell.world->robot(robotId);
        if (!robot.isEmpty() && sameController(robot.value(QStringLiteral("controller")).toString(), controller))
            return robot;
    }
    QJsonObject profile{{QStringLiteral("platform"), document.value(QStringLiteral("platform"))},
                        {QStringLiteral("controller"), controller}};
    // Only a SPIKE document carries a hub kind that the profile needs besides platform and
    // controller.
    if (controllerOf(controller) == Controller::Spike)
        applySpikeHubProfile(profile, document.value(QStringLiteral("spikeProfile")).toString());
    return profile;
}

// The first field robot the program at the absolute path is bound to.
QJsonObject robotBoundToProgram(const FieldView &v, const QString &path)
{
    // Takes the first match in map order whose robot is still on the field, so a path left under a
    // vanished id is passed over. Paths are compared as absolute text, without resolving links as
    // robotForProgram does.
    for (auto it = v.project.programPaths.begin(); it != v.project.programPaths.end(); ++it) {
        if (!it.value().isEmpty() && QFileInfo(it.value()).absoluteFilePath() == path) {
            const QJsonObject robot = v.shell.world->robot(it.key());
            if (!robot.isEmpty())
                return robot;
        }
    }
    return QJsonObject();
}

// The controller's profile as the editor's program sets it up: a VEX robot's
// 3D configuration or the devices its source names, a SPIKE hub's kind.
QJsonObject controllerProfileForEditor(const FieldView &v, const QString &key, QWidget *editor, const QString &path,
                                       bool python, const QJsonObject &active)
{
    // The plain profile of the key is the base; the steps below replace or refine it, and it is
    // returned unchanged when none applies.
    QJsonObject profile = robotForController(key);
    const auto *code = qobject_cast<const CodeEditor *>(editor);
    if (isVexRobot(profile)) {
        const QString robot3D = editor->property("controller3D").toString();
        if (v.shell.simulation3DPage && !robot3D.isEmpty()) {
            const QString id =
                v.shell.simulation3DPage->robotIdForProgram(path, editor->property("robot3D").toString());
            const QJsonObject configuration = v.shell.simulation3DPage->robotConfiguration(id);
            // The 3D configuration counts only if it is for the controller asked for; otherwise
            // the source's own devices decide.
            if (sameController(configuration.value(QStringLiteral("controller")).toString(), key))
                return configuration;
        }
        if (code)
            profile = applyDeviceConfiguration(profile, readSourceDeviceConfiguration(code->sourceText(), python));
    } else if (controllerOf(key) == Controller::Spike) {
        // An active SPIKE robot lends its hub kind, ahead of anything the source says.
        if (robotController(active) == Controller::Spike) {
            applySpikeHubProfile(profile, spikeProfile(active));
        } else if (code) {
            // Matches an import at the start of a line, after blanks at most: "from pybricks.hubs
            // import PrimeHub" counts, the same text behind a "#" does not. The explicit newline
            // stands in for multiline mode, and static keeps the expression compiled between
            // calls.
            static const QRegularExpression pybricks(
                QStringLiteral("(?:^|\n)[ \t]*(?:from[ \t]+pybricks\\.|import[ \t]+pybricks(?:\\b|\\.))"));
            const QString text = code->sourceText();
            // Any mention of EssentialHub in the text selects the essential profile, other
            // pybricks programs get the prime one, and without the import the base profile stays.
            if (pybricks.match(text).hasMatch())
                applySpikeHubProfile(profile, text.contains(QLatin1String("EssentialHub"))
                                                  ? QStringLiteral("pybricks-essential")
                                                  : QStringLiteral("pybricks-prime"));
        }
    }
    return profile;
}

} // namespace

// Visual programs have their path in blockFiles and text programs in programPaths, so the kind
// decides which map to read. An unknown robot gives an empty path.
QString robotProgramPath(const ProjectState &project, int robotId)
{
    if (project.programKinds.value(robotId).isVisual())
        return project.blockFiles.value(robotId);
    return project.programPaths.value(robotId);
}

int robotForProgram(const FieldView &v, const QString &path)
{
    if (path.isEmpty())
        return -1;
    // The canonical path resolves links and dots, so different spellings of one file agree. It is
    // empty for a file that does not exist, and then no robot can be found.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return -1;
    const auto same = [&](int id) {
        const QString own = robotProgramPath(v.project, id);
        return !own.isEmpty() && QFileInfo(own).canonicalFilePath() == wanted;
    };
    // The active robot is asked first, so a shared program resolves to it: if robots 0 and 2 use
    // the same file and 2 is active, the answer is 2. It must still be on the field.
    const int active = v.project.activeRobotId;
    if (active >= 0 && !v.shell.world->robot(active).isEmpty() && same(active))
        return active;
    for (const QJsonValue &value : v.shell.world->scene().value(QLatin1String("robots")).toArray()) {
        // A record without an id reads as -1 and is skipped.
        const int id = value.toObject().value(QLatin1String("id")).toInt(-1);
        if (id >= 0 && same(id))
            return id;
    }
    return -1;
}

bool robotProgramMatches(const FieldView &v, int robotId)
{
    const ProjectState &project = v.project;
    const QJsonObject robot = v.shell.world->robot(robotId);
    ProgramKind kind = project.programKinds.value(robotId);
    // Without a recorded kind, an empty program path means a field program, which matches at once
    // below, and a path gives the language by its name.
    if (kind.isNone())
        kind = project.programPaths.value(robotId).isEmpty()
                   ? ProgramKind(VisualKind::Field)
                   : ProgramKind(languageForPath(project.programPaths.value(robotId)));
    if (kind == VisualKind::Field)
        return true;
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    // A program with a known owner must name this robot's controller, whatever the case of the
    // letters; an empty owner decides nothing and the later checks go on.
    const QString programOwner = v.programs.programController(robotProgramPath(project, robotId));
    if (!programOwner.isEmpty() && programOwner.compare(controller, Qt::CaseInsensitive) != 0)
        return false;
    if (!kind.isVisual()) {
        const std::optional<ProgramLanguage> language = kind.language();
        if (!language || !robotSupportsLanguage(robot, *language))
            return false;
        // Python needs more than language support: its imports must suit the robot. A file that
        // cannot be opened leaves the answer at true.
        if (language == ProgramLanguage::Python) {
            // An open editor's text counts over the file's.
            const QString file = QFileInfo(project.programPaths.value(robotId)).absoluteFilePath();
            for (CodeEditor *editor : v.frame->findChildren<CodeEditor *>()) {
                if (editor->property("path").toString() == file)
                    return pythonImportsMatchRobot(robot, editor->sourceText());
            }
            QFile source(file);
            if (openRegularFile(source, file, nullptr))
                return pythonImportsMatchRobot(robot, QString::fromUtf8(source.readAll()));
        }
        return true;
    }
    // With an entry in blockFiles, plain blocks pass at once. Other visual kinds need the same hub
    // profile on a SPIKE robot, and on other robots a controller that supports blocks.
    if (project.blockFiles.contains(robotId)) {
        if (kind == VisualKind::Blocks)
            return true;
        if (controllerOf(controller) == Controller::Spike)
            return spikeProfile(robot)
                   == project.blockDocuments.value(robotId).value(QLatin1String("spikeProfile")).toString();
        return supportsBlocks(controller);
    }
    // The current robot's blocks live in the editor.
    const QJsonObject document = robotId == project.activeRobotId && v.shell.visualEditor
                                     ? v.shell.visualEditor->document()
                                     : project.blockDocuments.value(robotId);
    // A controller missing on either side reads as EV3, so a document without one still matches an
    // EV3 robot when the kind agrees.
    return visualKindOf(document) == kind
           && sameController(document.value(QLatin1String("controller")).toString(QStringLiteral("EV3")), controller);
}

std::optional<RobotPlatform> currentPlatform(const FieldView &v)
{
    // A document or robot without a platform, an empty object included, counts as EV3.
    const auto platformOf = [](const QJsonObject &o) {
        return robotPlatformOf(o.value(QLatin1String("platform")).toString(robotPlatformKey(RobotPlatform::Ev3)));
    };
    if (BlocksEditor *diagram = diagramOnShow(v))
        return platformOf(diagram->document());
    if (v.shell.workspaceTabs && v.shell.workspaceTabs->currentIndex() == CodeTab
        && !v.shown.editorProgramPath().isEmpty())
        return platformOf(robotProfileForProgram(v, codeEditorInView(v.shell)));
    // With no active robot the picker's current one is used, and id 0 when the picker is missing
    // or has no selection.
    int id = v.project.activeRobotId;
    if (id < 0)
        id = v.run.robotPicker && v.run.robotPicker->currentIndex() >= 0 ? v.run.robotPicker->currentData().toInt() : 0;
    return platformOf(v.shell.world->robot(id));
}

ProgramLanguage currentCodeLanguage(const FieldView &v)
{
    if (BlocksEditor *diagram = diagramOnShow(v)) {
        const QJsonObject document = diagram->document();
        // IQ2 documents keep the language under another key than the rest. An absent or unknown
        // value falls back to C++.
        const char *key = robotController(document) == Controller::Iq2 ? "codeLanguage" : "language";
        return programLanguageOf(document.value(QLatin1String(key)).toString()).value_or(ProgramLanguage::Cpp);
    }
    const QString path = v.shown.editorProgramPath();
    // A visual program's path says nothing about a text language, so it falls through to the
    // active robot's default.
    if (!path.isEmpty() && !visualKindForPath(path))
        return languageForPath(path);
    return defaultLanguageForRobot(v.shell.world->robot(v.project.activeRobotId));
}

QJsonObject robotProfileForProgram(const FieldView &v, QWidget *editor)
{
    // A diagram on show wins even over the editor passed in.
    if (BlocksEditor *diagram = diagramOnShow(v))
        return diagramRobotProfile(v, diagram);

    const ProjectState &project = v.project;
    const QJsonObject active = v.shell.world->robot(project.activeRobotId);
    if (editor) {
        const QString path = QFileInfo(editor->property("path").toString()).absoluteFilePath();
        // The raw property is tested, not the path made from it, so an editor without a file is
        // not matched to a robot.
        if (!editor->property("path").toString().isEmpty()) {
            const QJsonObject bound = robotBoundToProgram(v, path);
            if (!bound.isEmpty())
                return bound;
        }
        // The controller is sought from the most specific source to the least: the program's own,
        // the editor's 3D one, then the folder project's.
        QString key = v.programs.programController(path);
        if (key.isEmpty())
            key = editor->property("controller3D").toString();
        if (key.isEmpty())
            key = project.folderProjectController;
        const bool python = languageForPath(path) == ProgramLanguage::Python;
        // A Python program with no controller keeps the active robot if that robot runs EV3
        // Python, defaults to Python or is an IQ2; other active robots give way to a T2 profile.
        // With no active robot, or in another language, the key stays empty and the code after
        // this block answers.
        if (key.isEmpty() && python && !active.isEmpty()) {
            if (isEv3PythonProgram(active, project.programPaths.value(project.activeRobotId))
                || usesPythonByDefault(active) || robotController(active) == Controller::Iq2)
                return active;
            key = QStringLiteral("T2");
        }
        if (!key.isEmpty())
            return controllerProfileForEditor(v, key, editor, path, python, active);
    }
    // The folder project's controller stands in only when there is no active robot; without either
    // the result is empty.
    if (active.isEmpty() && !project.folderProjectController.isEmpty())
        return robotForController(project.folderProjectController);
    return active;
}

BlocksEditor *currentQueltaBlocksEditor(const FieldView &v)
{
    BlocksEditor *editor = diagramOnShow(v);
    // Diagrams under the 3D tab are left out, so callers get null there as well as when no diagram
    // is on show.
    if (!editor || isController3DTabShown(v.shell))
        return nullptr;
    return isQlController(controllerOf(editor->document().value(u"controller"_s).toString())) ? editor : nullptr;
}

QString pythonProgramFileName(const ProjectState &project, const QString &path)
{
    // Only the last suffix is dropped, so "line.v2.txt" becomes "line.v2.py". An empty name falls
    // back to the project file's and then to "program".
    QString base = QFileInfo(path).completeBaseName();
    if (base.isEmpty())
        base = QFileInfo(project.projectFilePath).completeBaseName();
    if (base.isEmpty())
        base = u"program"_s;
    return base + u".py"_s;
}

QJsonObject readProgramInfo(const ShellState &shell, const QString &path, QString *error)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // An open editor comes before the disk, since it may hold changes not yet saved. Its path
    // property has to equal the absolute path.
    if (QTabWidget *editorTabs = shell.editorTabs) {
        for (int i = 0; i < editorTabs->count(); ++i) {
            auto *blocks = qobject_cast<BlocksEditor *>(editorTabs->widget(i));
            if (!blocks || blocks->property("path").toString() != absolute)
                continue;
            // The document is read only after a successful flush; a failure returns an empty
            // object with the editor's error rather than older content.
            if (!blocks->flush(error, 2500))
                return {};
            return blocks->document();
        }
    }
    QFile file(absolute);
    if (!openRegularFile(file, absolute, nullptr) || file.size() > maxRobotProgramBytes) {
        if (error)
            *error = Localization::tr("Не удалось прочитать программу «%1».").arg(QFileInfo(absolute).fileName());
        return {};
    }
    // The read is bounded as well as the size test, so a file that grows in between cannot be
    // loaded whole. Broken JSON becomes an empty object and goes on to the check below.
    QJsonObject document = QJsonDocument::fromJson(file.read(maxRobotProgramBytes + 1)).object();
    const auto &check = shell.services.visualDocumentCheck;
    // A check supplied by the shell's services replaces the editor's own normalization; only one
    // of them runs, and it fills the error.
    if (check ? !check(document, error) : !BlocksEditor::normalizeDocument(document, error))
        return {};
    // The suffix and the content must name the same visual kind, so a renamed file is refused even
    // when its document passes the check.
    if (visualKindForPath(absolute) != visualKindOf(document)) {
        if (error)
            *error = Localization::tr("Расширение файла не соответствует формату программы.");
        return {};
    }
    return document;
}

QString robotNameForProgram(const FieldView &v, const QString &path)
{
    const int id = robotForProgram(v, path);
    if (id < 0)
        return {};
    const QJsonValue name = v.shell.world->robot(id).value(QLatin1String("name"));
    // Ids start at 0 and shown numbers at 1, so an unnamed robot with id 0 is called number 1.
    return name.isString() ? name.toString() : Localization::tr("Робот %1").arg(id + 1);
}

QJsonObject robotSetsJson(const ShellState &shell, const ProjectState &project, const RunState &run)
{
    // Works on a copy of the run's stored sets. The current mode's entries are then overwritten
    // from the World and the project, which hold the live robots and paths, while other modes keep
    // what was stored.
    RobotSetsRecord sets{project.fieldMode, run.robotSets, run.programSets};
    sets.robotSets.insert(project.fieldMode, shell.world->scene().value(QLatin1String("robots")).toArray());
    sets.programSets.insert(project.fieldMode, project.programPaths);
    // The qualifier selects the writer in the outer namespace, not this function of the same name.
    return studio::robotSetsJson(sets, project.projectFolder);
}

// Has three outcomes: no value when the path needs no field robot, -1 when it needs one and none
// is bound, and otherwise the robot's id.
std::optional<int> diagramRobotFor(const FieldView &v, const QString &path)
{
    if (visualKindForPath(path) != VisualKind::Diagram || isController3DTabShown(v.shell))
        return std::nullopt;
    return robotForProgram(v, path);
}

// Returns whether the caller may go on. A path that needs no robot gives true without calling
// take, so take runs only with an id of 0 or more.
bool requireDiagramRobot(const FieldView &v, const QString &path, Prompts &prompts, QWidget *parent,
                         const std::function<void(int)> &take)
{
    const std::optional<int> id = diagramRobotFor(v, path);
    if (!id)
        return true;
    if (*id < 0) {
        prompts.information(parent, Localization::tr("Блок-схема"),
                            Localization::tr("Нажми «2D» и выбери совместимого робота для блок-схемы."));
        return false;
    }
    take(*id);
    return true;
}

} // namespace studio::fieldRules
