// Shell members not built yet.
#include "mainwindow/MainWindow.h"

namespace studio {

void MainWindow::applyAppearance()
{
}

void MainWindow::setLightAppearance(bool light)
{
}

void MainWindow::addInterfaceMenus(QMenu *menu, bool withObjectNames)
{
}

void MainWindow::refreshCommandAppearance()
{
}

void MainWindow::styleSimulationControls(QWidget *container)
{
}

QToolButton *MainWindow::createToolButton(const QString &iconName, const QString &tooltip, const QString &objectName)
{
    return nullptr;
}

void MainWindow::updateConnectionControls()
{
}

void MainWindow::updateSimulationButtons()
{
}

void MainWindow::updateModelTimeLabel()
{
}

void MainWindow::showRuntimeError(const QString &text)
{
}

void MainWindow::showToast(const QString &text)
{
}

void MainWindow::showProgramUploadedToast()
{
}

void MainWindow::updateCodeActions()
{
}

void MainWindow::createDocks()
{
}

void MainWindow::createMenus()
{
}

void MainWindow::addRecentProjectsMenu(QMenu *parent, const QString &objectName)
{
}

void MainWindow::rememberCircuitProjectFile(const QString &path)
{
}

void MainWindow::uploadEv3ElfFile()
{
}

void MainWindow::stopEv3Program()
{
}

void MainWindow::readEv3Output()
{
}

void MainWindow::showEv3BatteryVoltage()
{
}

void MainWindow::showApplicationSettings()
{
}

void MainWindow::showSettingsDialog()
{
}

void MainWindow::showAbout()
{
}

int MainWindow::presentationForContext() const
{
    return -1;
}

void MainWindow::showPresentation(int deck, QWidget *parent)
{
}

void MainWindow::showFeedbackDialog()
{
}

void MainWindow::showGraphs()
{
}

void MainWindow::showHelp()
{
}

QWidget *MainWindow::welcomePage()
{
    return nullptr;
}

void MainWindow::rebuildWelcomePage()
{
}

void MainWindow::goHome()
{
}

void MainWindow::fitToScreen()
{
}

bool MainWindow::onboardingEnabled() const
{
    return false;
}

void MainWindow::setOnboardingEnabled(bool enabled, bool reset)
{
}

void MainWindow::scheduleOnboarding()
{
}

void MainWindow::startGuidedTourForCurrentMode()
{
}

void MainWindow::stopGuidedTour()
{
}

} // namespace studio
