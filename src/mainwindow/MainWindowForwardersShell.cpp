// One-line forwarders to the shell's parts for the files not moved yet.
#include "mainwindow/MainWindow.h"
#include "mainwindow/Onboarding.h"
#include "mainwindow/devices/DeviceLinks.h"

namespace studio {

// Routes calls on the window to the parts that do the work: home page, dialogs, appearance,
// onboarding and device links. Onboarding is reached through a plain member dereference, so it
// must be set before either call that uses it.
void MainWindow::rebuildWelcomePage() { home().rebuildWelcomePage(); }
void MainWindow::showPresentation(int deck, QWidget *parent) { dialogs().showPresentation(deck, parent); }
void MainWindow::showGraphs() { dialogs().showGraphs(); }
void MainWindow::styleSimulationControls(QWidget *container) { appearance().styleSimulationControls(container); }
void MainWindow::fitToScreen() { onboarding->fitToScreen(); }
void MainWindow::scheduleOnboarding() { onboarding->scheduleOnboarding(); }
void MainWindow::updateConnectionControls() { deviceLinks().updateConnectionControls(); }

} // namespace studio
