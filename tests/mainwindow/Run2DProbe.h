#pragma once

// The real main window with its state open to the 2D run's tests, and a
// field with robots.

#include "TestServices.h"
#include "core/Clock.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "mainwindow/MainWindow.h"
#include "simulation/SimulationServer.h"
#include "world/World.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextBrowser>

namespace studio {

// Whether a window's command server waits for a program's greeting. The
// loops that move a manual clock on hold it then: a real program's start
// takes wall time, and the greeting deadline runs on that clock.
inline bool programGreetingPending()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (const SimulationServer *server : top->findChildren<SimulationServer *>()) {
            if (server->greetingPending())
                return true;
        }
    }
    return false;
}

// The window tests' own settings, data and installation folders under home.
inline void useTestHome(const QString &home, const char *application = "Kelvaris")
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
    QCoreApplication::setApplicationName(QString::fromLatin1(application));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home + QStringLiteral("/config"));
    setInstallationDirectoryForTests(home);
}

// useTestHome with the studio in English: the English texts copied into the
// installation folder and the language chosen before the first lookup.
inline bool useEnglishTestHome(const QString &home, const char *application)
{
    useTestHome(home, application);
    if (!QDir(home).mkpath(QStringLiteral("resources/i18n")))
        return false;
    if (!QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"),
                     home + QStringLiteral("/resources/i18n/en.json")))
        return false;
    QSettings().setValue(QStringLiteral("ui/language"), QStringLiteral("en"));
    QSettings().setValue(QStringLiteral("onboarding/enabled"), false);
    Localization::resetForTests();
    return Localization::currentLanguage() == QLatin1String("en");
}

class Run2DProbe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    RunState &run() { return run2D().state(); }
    ProjectState &project() { return MainWindow::project().state(); }
    ShellState &shell() { return shellState(); }
    World &fieldWorld() { return *shellState().world; }
    SimulationServer &server() { return *shellState().simulationServer; }

    QString output() const
    {
        auto *pane = findChild<QPlainTextEdit *>(QStringLiteral("outputPane"));
        return pane ? pane->toPlainText() : QString();
    }
    QString status() const { return shellState().statusLabel->text(); }
    QString error() const { return run2D().state().simulationError->text(); }
    QString taskStatus() const { return run2D().state().taskStatusLabel->text(); }
    QString taskBrowserHtml() const { return run2D().state().taskBrowser->property("content").toString(); }

    // Robots at the given poses on an empty 3000 x 2000 field.
    void placeRobots(const QList<int> &ids, const QJsonArray &extraItems = {})
    {
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonArray robots;
        int i = 0;
        for (int id : ids) {
            QJsonObject robot = World::defaultEv3Robot(id);
            robot.insert(QStringLiteral("x"), 500 + 400 * i++);
            robot.insert(QStringLiteral("y"), 500);
            robots.append(robot);
        }
        scene.insert(QStringLiteral("robots"), robots);
        QJsonArray items = scene.value(QStringLiteral("items")).toArray();
        for (const QJsonValue &item : extraItems)
            items.append(item);
        scene.insert(QStringLiteral("items"), items);
        QString error;
        fieldWorld().loadScene(scene, &error);
        Q_ASSERT_X(error.isEmpty(), "placeRobots", qPrintable(error));
        run2D().refreshRobotSelector(-1);
    }
};

} // namespace studio
