#pragma once

// The shell's own dialogs: settings, about box, presentations, feedback,
// the value graphs of the 2D run and the help window.

class QWidget;
class QString;

namespace studio {

class MainWindow;
class Onboarding;
struct ApplicationSettingsControls;

class ShellDialogs
{
public:
    // The settings dialog turns the onboarding on and off.
    ShellDialogs(MainWindow &window, Onboarding &onboarding);

    void showApplicationSettings();
    void showAbout();
    // The slide deck for the page on show; 0 when there is none.
    int presentationForContext() const;
    // Shows the deck in a viewer of the parent (the window when null); a
    // deck already open there comes to the front.
    void showPresentation(int deck, QWidget *parent);
    void showFeedbackDialog();
    // The value graph lent to a modal dialog with its channels, CSV and PNG.
    void showGraphs();
    void showHelp();

private:
    // The settings dialog's choices saved and put in force.
    void applyApplicationSettings(const ApplicationSettingsControls &controls);
    static QString presentationsDirectory();
    MainWindow &w;
    Onboarding &tour;
};

} // namespace studio
