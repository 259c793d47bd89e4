#pragma once

// The home page of the window's central stack: header, commands, mode cards
// and recent projects, rebuilt when the theme or the recent list changes,
// and the way back to it from any page.

class QWidget;

namespace studio {

class MainWindow;

class WelcomePage
{
public:
    explicit WelcomePage(MainWindow &window);

    // A new home page; its commands and cards act on the window's controllers.
    QWidget *welcomePage();
    // Replaces the page on the central stack, keeping the page on show.
    void rebuildWelcomePage();
    // The home page, as the navigation bar's home button asks for it.
    void goHome();

private:
    MainWindow &window;
};

} // namespace studio
