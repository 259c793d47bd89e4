#pragma once

// Theme and accent for everything the window holds, and the interface
// submenus (language, theme, accent) the menus and the home page share.

class QMenu;
class QWidget;

namespace studio {

class MainWindow;

class Appearance
{
public:
    explicit Appearance(MainWindow &window);

    // The chosen theme and accent applied to the window's icons, pages and menus.
    void applyAppearance();
    void setLightAppearance(bool light);
    // Language, theme and accent submenus; the main menu's actions get object names.
    void addInterfaceMenus(QMenu *menu, bool withObjectNames);
    void refreshCommandAppearance();
    void styleSimulationControls(QWidget *container);
    // Follows the desktop's colour scheme while the theme is "system".
    void followSystemColourScheme();

private:
    MainWindow &w;
};

} // namespace studio
