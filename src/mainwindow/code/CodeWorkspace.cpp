// The code page's controller: its actions and the helpers its commands share.
#include "mainwindow/code/CodeWorkspace.h"

#include "core/Localization.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/run2d/Run2DController.h"
#include "sources/CommandTreeRebuild.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace studio {

CodeWorkspace::CodeWorkspace(ShellState &shell, ProjectState &project, CodeWorkspaceHost *host, QWidget *frame,
                             QObject *parent)
    : QObject(parent)
    , shell(shell)
    , project(project)
    , commandTree(std::make_unique<CommandTreeState>())
    , host(host)
    , frame(frame)
{}

CodeWorkspace::~CodeWorkspace() = default;

void CodeWorkspace::registerActions(ActionRegistry &registry)
{
    const QString page = QStringLiteral("code");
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

DeviceLinks &CodeWorkspace::deviceLinks() const
{
    return *shell.deviceLinksController;
}

RunState *CodeWorkspace::runState() const
{
    Run2DController *run = host->run2D();
    return run ? &run->state() : nullptr;
}

void CodeWorkspace::setProject(ProjectSaving &saving, ProjectPrograms &programs, ShownProgram &shown)
{
    projectSaving = &saving;
    wiredPrograms = &programs;
    wiredShown = &shown;
}

ProjectSaving &CodeWorkspace::saving() const
{
    Q_ASSERT_X(projectSaving, "CodeWorkspace", "the project's saving is not wired");
    return *projectSaving;
}

ProjectPrograms &CodeWorkspace::projectPrograms() const
{
    Q_ASSERT_X(wiredPrograms, "CodeWorkspace", "the project's programs are not wired");
    return *wiredPrograms;
}

ShownProgram &CodeWorkspace::shownProgram() const
{
    Q_ASSERT_X(wiredShown, "CodeWorkspace", "the program on show is not wired");
    return *wiredShown;
}

} // namespace studio
