// The code page's controller: its actions and the helpers its commands share.
#include "mainwindow/code/CodeWorkspace.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/project/ProjectRules.h"
#include "projects/ProgramKinds.h"
#include "sources/CommandTreeRebuild.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace studio {

// The shell, project and window are kept as references, so they must outlive this controller. The
// command tree's state is made here because the header only forward-declares its type.
CodeWorkspace::CodeWorkspace(const ShellState &shell, const ProjectState &project, WindowShell &window, QWidget *frame,
                             QObject *parent)
    : QObject(parent)
    , shell(shell)
    , project(project)
    , commandTree(std::make_unique<CommandTreeState>())
    , window(window)
    , frame(frame)
{}

// Defaulted here, not in the header, because destroying the unique_ptr needs CommandTreeState as a
// complete type.
CodeWorkspace::~CodeWorkspace() = default;

void CodeWorkspace::registerActions(ActionRegistry &registry)
{
    const QString page = QStringLiteral("code");
    // The lambda captures locals by reference, so it must not outlive this call. The actions
    // belong to the frame, and the bool that triggered carries is dropped, as the commands take no
    // argument.
    const auto make = [this, &registry, &page](const char *id, const char *text, const char *objectName,
                                               void (CodeWorkspace::*command)()) {
        auto *action = new QAction(Localization::tr(text), frame);
        action->setObjectName(QString::fromLatin1(objectName));
        connect(action, &QAction::triggered, this, command);
        return registry.add(QString::fromLatin1(id), page, action);
    };
    make("code.compile", "Скомпилировать программу", "compileProgramAction", &CodeWorkspace::compile)
        ->setShortcut(QKeySequence(QStringLiteral("F7")));
    QAction *uploadAction = make("code.upload", "Загрузить на робота", "uploadProgramAction", &CodeWorkspace::upload);
    uploadAction->setShortcut(QKeySequence(QStringLiteral("F6")));
    uploadAction->setIconText(Localization::tr("Загрузить"));
}

DeviceLinking &CodeWorkspace::deviceLinks() const
{
    // The assertion is gone in builds without Qt's asserts, so connectPeers must come before this
    // and the other peer accessors.
    Q_ASSERT_X(peers, "CodeWorkspace", "the peers are not wired");
    return peers->links;
}

const RunState *CodeWorkspace::runState() const
{
    // Unlike the accessors that assert, this one answers null before wiring, so callers must test
    // the result.
    return peers ? &peers->run : nullptr;
}

void CodeWorkspace::connectPeers(const Peers &wired)
{
    // Peers holds references and so cannot be assigned; emplace builds a new one in place,
    // replacing a set wired earlier.
    peers.emplace(wired);
}

// The peers below are wired before any command runs.
bool CodeWorkspace::requireDiagramRobot()
{
    return fieldRules::requireDiagramRobot(fieldView(), projectRules::editorProgramPath(shell, project), *shell.prompts,
                                           frame, [this](int id) { emit diagramRobotRequested(id); });
}

FieldView CodeWorkspace::fieldView() const
{
    Q_ASSERT_X(peers, "CodeWorkspace", "the peers are not wired");
    // Put together anew on each call; it dereferences the peers and so needs them wired.
    return FieldView{shell, project, peers->run, peers->programs, peers->shown, &peers->blocks, frame};
}

BlocksEditing &CodeWorkspace::blocksEditing() const
{
    Q_ASSERT_X(peers, "CodeWorkspace", "the peers are not wired");
    return peers->blocks;
}

ProgramBuilding &CodeWorkspace::building() const
{
    Q_ASSERT_X(peers, "CodeWorkspace", "the peers are not wired");
    return peers->building;
}

ArduinoPageControl &CodeWorkspace::arduinoPage() const
{
    Q_ASSERT_X(peers, "CodeWorkspace", "the peers are not wired");
    return peers->arduino;
}

bool CodeWorkspace::saveAllProgramsOfProject()
{
    // The answer starts as false, so a request that nobody handles counts as a failure. The
    // receiver writes through a pointer to this local, so a queued connection would write after it
    // is gone.
    bool saved = false;
    emit programsSaveRequested(&saved);
    return saved;
}

bool CodeWorkspace::saveProjectAt(const QString &path)
{
    bool saved = false;
    emit projectSaveRequested(path, &saved);
    return saved;
}

bool CodeWorkspace::relocateProjectAsking()
{
    bool found = false;
    emit projectRelocationRequested(true, &found);
    return found;
}

bool CodeWorkspace::listInProject(const QString &path)
{
    bool listed = false;
    emit projectFileListingRequested(path, &listed);
    return listed;
}

QWidget *CodeWorkspace::takeCachedProgramTab(const QString &path)
{
    // Stays null when no receiver hands over a tab, so callers must expect null.
    QWidget *tab = nullptr;
    emit cachedProgramTabRequested(path, &tab);
    return tab;
}

} // namespace studio
