// Writing the open project as a single-file bundle.
#include "mainwindow/MainWindow.h"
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

// Collects the live project state into BundleInputs and leaves the writing, the result and the
// error text to writeProjectBundleFile.
bool MainWindow::writeBundle(const QString &path, QString *error)
{
    BundleInputs inputs;
    inputs.projectFolder = projectFolder;
    inputs.entryProgramPath = entryProgramPath;
    inputs.programPaths = programPaths;
    inputs.blockFiles = blockFiles;
    inputs.sourceRoots = sourceRoots;
    inputs.projectFiles = projectFiles;
    inputs.sourceScopeFolders = sourceScopeFolders;
    inputs.assetFiles = assetFiles;
    inputs.modePrograms = runState().programSets;
    for (auto it = programKinds.begin(); it != programKinds.end(); ++it) {
        // programKinds only supplies the robot ids here; whether a robot counts as a Python one
        // follows from its data in the current scene.
        if (defaultLanguageForRobot(world->robot(it.key())) == QLatin1String("python"))
            inputs.pythonRobots << it.key();
    }
    inputs.runtimeFolder = BuildManager::runtimeDirectory();
    inputs.record = projectManifest();
    // Unsaved edits of the open circuit project go into the bundle.
    if (arduinoPage().circuitWorkspace()) {
        // The QPointer lets the callback notice that the workspace has been destroyed and return
        // empty content instead of using a dead object.
        QPointer<arduino::CircuitWorkspace> workspace(arduinoPage().circuitWorkspace());
        // Both paths, the circuit's own file and the robot sketch draft, stand for the same open
        // document, so a match on either yields its current JSON. Empty paths are skipped, and a
        // file matching neither gets an empty result.
        const QStringList open{arduinoPage().circuitWorkspace()->filePath(), arduinoPage().robotSketchDraft()};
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
