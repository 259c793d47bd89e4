// Writing the open project as a single-file bundle.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectBundleWriter.h"

#include "mainwindow/RecentFiles.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "builds/BuildManager.h"
#include "projects/ProgramKinds.h"
#include "world/World.h"

#include <QJsonDocument>
#include <QPointer>

namespace studio {

// Only gathers the inputs; writeProjectBundleFile does the writing, and its result and error text
// go back to the caller unchanged.
bool ProjectController::writeBundle(const QString &path, QString *error)
{
    BundleInputs inputs;
    inputs.projectFolder = project.projectFolder;
    inputs.entryProgramPath = project.entryProgramPath;
    inputs.programPaths = project.programPaths;
    inputs.blockFiles = project.blockFiles;
    inputs.sourceRoots = project.sourceRoots;
    inputs.projectFiles = project.projectFiles;
    inputs.sourceScopeFolders = project.sourceScopeFolders;
    inputs.assetFiles = project.assetFiles;
    inputs.modePrograms = runState().programSets;
    // The robot's default language in the world decides, not the recorded program kind: a robot
    // recorded with another kind still counts when its default is Python. Robots without an entry
    // in programKinds are not looked at.
    for (auto it = project.programKinds.begin(); it != project.programKinds.end(); ++it) {
        if (defaultLanguageForRobot(shell.world->robot(it.key())) == ProgramLanguage::Python)
            inputs.pythonRobots << it.key();
    }
    inputs.runtimeFolder = BuildManager::runtimeDirectory();
    inputs.record = projectManifest();
    // Unsaved edits of the open circuit project go into the bundle.
    if (arduino.circuitWorkspace()) {
        // The callback holds a QPointer, which turns null if the workspace is destroyed, so a
        // later call skips the document instead of reaching a deleted object.
        QPointer<arduino::CircuitWorkspace> workspace(arduino.circuitWorkspace());
        const QStringList open{arduino.circuitWorkspace()->filePath(), arduino.robotSketchDraft()};
        // Both the circuit file and the robot sketch draft are answered with the workspace's live
        // document. Paths are compared in canonical or absolute form, so two spellings of one file
        // match. An empty result means the file is neither of these.
        inputs.circuitContent = [workspace, open](const QString &file) -> QByteArray {
            const QString key = canonicalOrAbsolutePath(file);
            for (const QString &candidate : open) {
                if (workspace && !candidate.isEmpty() && canonicalOrAbsolutePath(candidate) == key)
                    return QJsonDocument(workspace->document().toJson()).toJson(QJsonDocument::Indented);
            }
            return {};
        };
    }
    return writeProjectBundleFile(path, inputs, error);
}

} // namespace studio
