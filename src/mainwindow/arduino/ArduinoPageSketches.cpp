// Robot sketches: a robot program path (".ino" or ".kvcircuit") as a
// runnable ".ino" file, and the 2D Uno robot a sketch is bound to.
#include "mainwindow/arduino/ArduinoPage.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/sketch/SketchFolder.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/ProgramLanguage.h"
#include "mainwindow/RobotSketches.h"
#include "world/World.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace studio {

// Only joins the name to the local data folder. It does not create the folder or check that
// anything exists there.
QString appDataFilePath(const QString &name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(name);
}

// An existing .ino file is used as it is, while a circuit project is first turned into a sketch
// folder. An empty result means failure.
QString ArduinoPage::resolveRobotSketch(const QString &programPath, QString *error)
{
    const QFileInfo info(programPath);
    // A .ino path without a file behind it does not return here. It fails the circuit test next
    // and ends with the same message as an unknown file type.
    if (info.isFile() && isSketchPath(info.fileName()))
        return info.absoluteFilePath();
    if (!isCircuitProjectPath(info.fileName())) {
        if (error)
            *error = Localization::tr("Выбери скетч .ino или проект Arduino .kvcircuit.");
        return {};
    }
    // The open circuit project (or the window's draft of it) brings its unsaved edits.
    const QString absolute = info.absoluteFilePath();
    arduino::CircuitDocument document;
    if (pageState.arduinoWorkspace
        && (absolute == pageState.arduinoWorkspace->filePath() || absolute == pageState.robotSketchDraftPath))
        document = pageState.arduinoWorkspace->document();
    else if (!arduino::CircuitDocument::load(absolute, &document, error))
        return {};
    return arduino::cachedSketchFolder(document, appDataFilePath(QStringLiteral("robot-sketch-cache")), error);
}

// The path must be absolute, because the stored program paths are made absolute before the
// comparison and this one is not. Returns -1 when no 2D Uno robot matches.
int ArduinoPage::robotForSketch(const QString &path) const
{
    if (path.isEmpty())
        return -1;
    const QMap<int, QString> programPaths = projectModel->programPaths();
    const int activeRobotId = projectModel->activeRobotId();
    const auto matches = [this, &path, &programPaths](int robotId) {
        const QString bound = programPaths.value(robotId);
        // The empty test comes first: an empty program path made absolute would turn into the
        // current folder.
        return !bound.isEmpty() && QFileInfo(bound).absoluteFilePath() == path && world
               && isArduinoUnoRobot(world->robot(robotId));
    };
    // Several robots may share a sketch, and the active one wins. If 1 and 4 match and 4 is
    // active, the answer is 4; with neither active, the map's key order gives 1.
    if (activeRobotId >= 0 && matches(activeRobotId))
        return activeRobotId;
    for (auto it = programPaths.cbegin(); it != programPaths.cend(); ++it) {
        if (matches(it.key()))
            return it.key();
    }
    return -1;
}

} // namespace studio
