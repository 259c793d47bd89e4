// Theme and accent for everything the window holds, and the interface
// submenus (language, theme, accent) the menus and the home page share.
#include "mainwindow/Appearance.h"
#include "core/Prompts.h"

#include "mainwindow/MainWindow.h"
#include "mainwindow/WelcomePage.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "editor/CommandDocks.h"
#include "mainwindow/ToolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace studio {

Appearance::Appearance(MainWindow &window)
    : w(window)
{}

// The order matters: applyTheme() comes first because later steps ask isLightTheme() for the theme
// now in force. The method reads the stored settings afresh, so a caller stores its choice first
// and then calls it, and it can be repeated at will.
void Appearance::applyAppearance()
{
    const int mode = themeMode();
    const bool blueSetting = isBlueAccentSetting();
    // Mode 0 follows the desktop, 1 is light and 2 is dark. With mode 0 on a dark desktop this
    // gives false, as mode 2 does on any desktop.
    const bool light = mode == 1 || (mode == 0 && systemPrefersLight());
    applyTheme(light, blueSetting ? 1 : 0);

    // Widgets opt in through a dynamic property that names their icon; those without it keep the
    // icon they have. New themed buttons need the property set, or they miss the theme change.
    for (QToolButton *button : w.findChildren<QToolButton *>()) {
        const QVariant tool = button->property("tool");
        if (tool.isValid())
            button->setIcon(toolIcon(tool.toString()));
    }
    for (QPushButton *button : w.findChildren<QPushButton *>()) {
        const QVariant history = button->property("drawingHistory");
        if (history.isValid())
            button->setIcon(toolIcon(history.toString()));
    }
    if (auto *controls = w.findChild<QWidget *>(QStringLiteral("simulationRunControls")))
        styleSimulationControls(controls);
    if (w.shellState().runtimeErrorLabel)
        w.shellState().runtimeErrorLabel->setStyleSheet(light ? QStringLiteral("color:#982823; padding:4px;")
                                                              : QStringLiteral("color:#ffaaa3; padding:4px;"));
    for (QLabel *label : w.findChildren<QLabel *>()) {
        const QVariant icon = label->property("homeIcon");
        if (icon.isValid())
            label->setPixmap(w.style()
                                 ->standardIcon(QStyle::StandardPixmap(icon.toInt()))
                                 .pixmap(QSize(30, 30), QIcon::Normal, QIcon::Off));
    }

    w.blocks().applyWebPagesTheme();
    refreshCommandAppearance();
    if (w.arduinoPage().circuitWorkspace())
        w.arduinoPage().circuitWorkspace()->setLightTheme(isLightTheme());
    w.arduinoPage().decorateArduinoCommandTree();
    CommandBrowser::refreshHelp(&w);

    const int accent = blueSetting ? 1 : 0;
    // Finds the entries of every copy of the interface submenus under the window by their
    // properties, so a choice made in one shows in the others. setChecked() does not emit
    // triggered(), so the handlers that store a setting and call this method are not run again.
    for (QAction *action : w.findChildren<QAction *>()) {
        const QVariant modeValue = action->property("appearanceMode");
        if (modeValue.isValid())
            action->setChecked(modeValue.toInt() == mode);
        const QVariant accentValue = action->property("appearanceAccent");
        if (accentValue.isValid())
            action->setChecked(accentValue.toInt() == accent);
    }

    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->isVisible())
            widget->update();
    }

    // The stack may be missing or still empty when the theme is applied, and then there is no page
    // to rebuild.
    if (w.shellState().centralStack && w.shellState().centralStack->count() > 0)
        w.home().rebuildWelcomePage();
}

// Stores an explicit mode, so a theme that followed the desktop stops doing so.
void Appearance::setLightAppearance(bool light)
{
    setThemeMode(light ? 1 : 2);
    applyAppearance();
}

void Appearance::styleSimulationControls(QWidget *container)
{
    if (!container)
        return;
    const bool light = isLightTheme();
    const bool blue = isBlueAccent();
    container->setStyleSheet(simulationControlsStyleSheet(light, blue, accentColor()));
    // The object name selects both the icon and its colour, so renaming a button changes how it
    // looks.
    for (QPushButton *button : container->findChildren<QPushButton *>())
        button->setIcon(simulationIcon(button->objectName(), simulationIconColor(button->objectName(), light, blue)));
}

void Appearance::addInterfaceMenus(QMenu *menu, bool withObjectNames)
{
    QMenu *languages = menu->addMenu(Localization::tr("Язык интерфейса"));
    // The group is a child of the submenu and is deleted with it.
    auto *languageGroup = new QActionGroup(languages);
    languageGroup->setExclusive(true);
    // The check mark follows the stored choice, which can differ from the running language until
    // the next start. The running language is used while nothing is stored.
    const QString current =
        QSettings().value(QStringLiteral("ui/language"), Localization::currentLanguage()).toString();
    for (const auto &[tag, name] : Localization::availableLanguages()) {
        QAction *action = languages->addAction(name);
        action->setCheckable(true);
        action->setChecked(tag == current);
        languageGroup->addAction(action);
        const QString chosen = tag;
        QObject::connect(action, &QAction::triggered, &w, [window = &w, chosen] {
            QSettings().setValue(QStringLiteral("ui/language"), chosen);
            // Going back to the language already running needs no restart, so no message is shown.
            if (chosen != Localization::currentLanguage())
                window->promptService()->information(
                    window, Localization::tr("Язык интерфейса"),
                    Localization::tr("Язык изменится при следующем запуске Kelvaris."));
        });
    }

    struct Entry
    {
        const char *objectName;
        const char *title;
        int value;
    };
    // Builds one exclusive submenu. Titles arrive as source texts and are translated here, and the
    // property name is what applyAppearance() later uses to find the actions. Choosing
    // "themeLight", for example, calls setThemeMode(1) and then applies the appearance, which
    // reads that mode back.
    const auto addGroup = [&](const char *title, std::initializer_list<Entry> entries, const char *property,
                              int checkedValue, void (*store)(int)) {
        QMenu *submenu = menu->addMenu(Localization::tr(title));
        auto *group = new QActionGroup(submenu);
        group->setExclusive(true);
        for (const Entry &entry : entries) {
            QAction *action = submenu->addAction(Localization::tr(entry.title));
            action->setCheckable(true);
            action->setProperty(property, entry.value);
            action->setChecked(entry.value == checkedValue);
            if (withObjectNames)
                action->setObjectName(QString::fromLatin1(entry.objectName));
            group->addAction(action);
            const int value = entry.value;
            // The value and the store function are captured by copy because the handler runs long
            // after the entry list is gone.
            QObject::connect(action, &QAction::triggered, &w, [window = &w, store, value] {
                store(value);
                window->appearance().applyAppearance();
            });
        }
    };
    addGroup("Тема", {{"themeSystem", "Системная", 0}, {"themeLight", "Светлая", 1}, {"themeDark", "Тёмная", 2}},
             "appearanceMode", themeMode(), &setThemeMode);
    addGroup("Цвет оформления", {{"themeGreen", "Лаймовый", 0}, {"themeBlue", "Синий", 1}}, "appearanceAccent",
             isBlueAccentSetting() ? 1 : 0, &setAccent);
}

void Appearance::followSystemColourScheme()
{
    // Restyling touches the whole window, so it runs only when the result would change: with mode
    // 0 and a light theme in force, a desktop turned dark gives false against true and applies it.
    if (themeMode() == 0 && systemPrefersLight() != isLightTheme())
        applyAppearance();
}

void Appearance::refreshCommandAppearance()
{
    w.code().refreshCommandTree();
}

} // namespace studio
