// Writing the open project as a single-file bundle.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ProjectBundleWriter.h"

#include "builds/BuildManager.h"
#include "projects/ProgramKinds.h"
#include "world/World.h"

namespace studio {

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
    inputs.modePrograms = programSets;
    for (auto it = programKinds.begin(); it != programKinds.end(); ++it) {
        if (defaultLanguageForRobot(world->robot(it.key())) == QLatin1String("python"))
            inputs.pythonRobots << it.key();
    }
    inputs.runtimeFolder = BuildManager::runtimeDirectory();
    inputs.record = projectManifest();
    return writeProjectBundleFile(path, inputs, error);
}

} // namespace studio
