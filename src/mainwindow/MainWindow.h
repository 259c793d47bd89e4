#pragma once

#include <QMainWindow>

#include <memory>

class QStackedWidget;
class QTabWidget;

namespace studio {

// The studio's main window. The central stack holds the home page (index 0)
// and the workspace page (index 1); pages talk to the window through signals.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum CentralPage { HomePage = 0, WorkspacePage = 1 };

    // A non-interactive window (screenshot mode) never starts its guided tour.
    explicit MainWindow(QWidget *parent = nullptr, bool interactive = true);
    ~MainWindow() override;

    bool isInteractive() const;

    QStackedWidget *centralStack() const;
    QTabWidget *workspaceTabs() const;

    // Shows the text in the status bar; failures stay 8 seconds.
    void showStatusMessage(const QString &text, int timeoutMs = 8000);

    // Applies the theme the settings ask for (light, dark or the system's).
    void applyThemeFromSettings();

    // Opens a project or circuit file; reports its own failures to the user.
    bool openProject(const QString &path);

    // Switches to the Arduino circuits page, opening the circuit project at path.
    void openArduinoWorkspace(const QString &path, int flag);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Grabs the whole widget and saves it; the format follows the file's suffix.
void saveWidgetScreenshot(QWidget *widget, const QString &path);

} // namespace studio
