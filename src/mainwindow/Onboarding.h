#pragma once

// Screen fitting and the guided tours shown once per working mode, for the
// page and tab the window shows.

#include "mainwindow/GuidedTour.h"

#include <QList>
#include <QObject>
#include <QString>

namespace studio {

class MainWindow;

class Onboarding : public QObject
{
    Q_OBJECT
public:
    explicit Onboarding(MainWindow &window);

    // The window's minimum size for the page on show, bounded by its screen.
    void fitToScreen();
    bool onboardingEnabled() const;
    void setOnboardingEnabled(bool enabled, bool reset);
    // Starts the tour of the mode on show on the next turn of the event loop.
    void scheduleOnboarding();
    void startGuidedTourForCurrentMode();
    void stopGuidedTour();
    // The 3D page's frontend has loaded: the 3D and water tours may start.
    void setFrontend3DReady();

private:
    void markTourCompleted();
    QString currentTourMode() const;
    QList<GuidedTour::Step> tourSteps(const QString &mode) const;

    MainWindow &w;
    bool onboardingScheduled = false;
    QString tourMode;
    GuidedTour *tourOverlay = nullptr;
    bool frontend3DReady = false;
};

} // namespace studio
