#pragma once

#include <QString>

#include <functional>

class QDockWidget;
class QMainWindow;
class QPushButton;
class QWidget;

namespace studio::CommandBrowser {

// The command dock at the window's right edge; it cannot be closed.
QDockWidget *createCommandDock(QWidget *parent, const QString &title);
// Checked: all commands shown; unchecked: only the basic ones.
QPushButton *createBasicCommandsToggle(QWidget *parent);

// The help dock beside the command dock, made on first use.
void showGeneratedHelp(QMainWindow *window, const QString &title, std::function<QString()> generator);
void showHelp(QMainWindow *window, const QString &title, const QString &html);
bool isHelpVisible(QMainWindow *window);
void updateHelpDockLayout(QMainWindow *window);
// Renders the page again, keeping the reader's place.
void refreshHelp(QMainWindow *window);
void hideHelp(QMainWindow *window);

} // namespace studio::CommandBrowser
