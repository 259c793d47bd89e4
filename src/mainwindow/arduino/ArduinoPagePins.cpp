// The Uno robot's pins header saved to a file of the user's choice.
#include "mainwindow/arduino/ArduinoPage.h"
#include "projects/ProjectFiles.h"

#include "arduino/sketch/UnoWiring.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "mainwindow/UnoPinsDialog.h"
#include "mainwindow/UnoPinsHeader.h"
#include "core/PlatformCatalog.h"
#include "world/World.h"

#include <QFileInfo>
#include <QMainWindow>

namespace studio {

// Returns true only once the file is written. An empty header ends before any dialog opens and a
// cancelled dialog ends silently; a failed write is reported here, so callers need no message of
// their own.
bool saveUnoPinsHeader(QWidget *parent, Prompts &prompts, const QJsonObject &pins, bool water)
{
    const QByteArray bytes = arduino::unoPinsHeader(pins, water).toUtf8();
    if (bytes.isEmpty())
        return false;
    Prompts::Request request;
    request.kind = Prompts::Kind::SaveFile;
    request.title = Localization::tr("Сохранить пины робота");
    request.directory = newFilePath(QStringLiteral("KelvarisPins.h"));
    request.filter = Localization::tr("Заголовок C++ (*.h)");
    QString path = prompts.saveFileName(parent, request);
    if (path.isEmpty())
        return false;
    // A name typed without an extension gets one: pins becomes pins.h, while pins.hpp stays as it
    // is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".h");
    QString error;
    if (!writeFileInProject(QString(), path, bytes, &error, false)) {
        prompts.warning(parent, Localization::tr("Сохранение пинов"), error);
        return false;
    }
    return true;
}

void ArduinoPage::exportUnoPinsHeader(const QJsonObject &pins)
{
    if (prompts)
        saveUnoPinsHeader(widgets.frame, *prompts, pins, false);
}

void ArduinoPage::editRobotPins(int robotId)
{
    // Pins are not edited while something is running or busy, nor without a world or prompts to
    // work with.
    if (runState->simulationRunning || windowShell->isBusy() || !pageState.unoRobotHosts.isEmpty() || !world
        || !prompts)
        return;
    const QJsonObject robot = world->robot(robotId);
    if (!isArduinoUnoRobot(robot))
        return;
    QJsonObject pins = robot.value(QLatin1String("arduinoPins")).toObject();
    // The dialog works on a copy, so cancelling leaves the robot unchanged.
    if (!editUnoPinsDialog(widgets.frame, *prompts, &pins, widgets.frame))
        return;
    // Only the pins are replaced in a copy of the whole robot, which keeps its other settings. The
    // world is not written here; the signal asks for that.
    QJsonObject edited = robot;
    edited.insert(QStringLiteral("arduinoPins"), pins);
    emit robotConfigurationRequested(robotId, edited);
}

void ArduinoPage::editUnoRobotPins(int robotId)
{
    editRobotPins(robotId);
}

} // namespace studio
