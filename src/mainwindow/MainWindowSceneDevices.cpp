// The devices-and-ports editor opened from the 3D page for one of its robots.
#include "mainwindow/MainWindow.h"

#include "core/PlatformCatalog.h"
#include "mainwindow/SceneDevices.h"
#include "web/Simulation3DPage.h"

#include <QPointer>

namespace studio {

// Opens the port editor for one robot of the 3D page, VEX or other, and writes the edited
// configuration back to that page.
void MainWindow::applyPortMapSelection(const QString &robotId, const QString &selection)
{
    Simulation3DPage *page = simulation3DPage;
    if (!page)
        return;
    QJsonObject robot = page->robotConfiguration(robotId);
    if (robot.isEmpty())
        return;
    const QString translated = sceneDevicesSelection(robot, selection);
    if (!translated.isEmpty())
        robot.insert(QStringLiteral("portMapSelection"), translated);
    // The page may be destroyed while the editor is open; the guarded pointer then turns null and
    // apply returns false instead of using it.
    QPointer<Simulation3DPage> alive(page);
    const auto apply = [this, alive, robotId](const QJsonObject &configuration) {
        return alive && alive->applyRobotDevices(robotId, QString(), configuration, this);
    };
    if (isVexRobot(robot))
        editVexPorts(robot, nullptr, apply, nullptr);
    else
        editPortDevices(robot, nullptr, nullptr, apply);
}

} // namespace studio
