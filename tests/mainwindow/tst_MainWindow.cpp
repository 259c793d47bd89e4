// Drives the real main window headless: construction, menus, shortcuts,
// dialogs through scripted prompts, and the home page.
#include "TestPrompts.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/Theme.h"
#include "mainwindow/GuidedTour.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WelcomeWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace studio;

namespace {

// Searches the window's whole child tree by object name and returns null when no such box exists,
// so callers check the result before reading its text.
QMessageBox *notice(QWidget *window)
{
    return window->findChild<QMessageBox *>(QStringLiteral("mainWindowNotice"));
}

// Looks up by object name, which stays the same when the visible text is translated. A null result
// means the name is not set on an action below this window.
QAction *actionNamed(QWidget *window, const QString &name)
{
    return window->findChild<QAction *>(name);
}

// Serves actions that have no object name. The match is on the exact visible text, including the
// "…" or "▶" characters, and depends on the current interface language. With duplicates, the first
// one in child order wins; with no match the result is null.
QAction *actionWithText(QWidget *root, const QString &text)
{
    for (QAction *action : root->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Runs f on the next modal dialog the event loop shows.
void whenDialogOpens(std::function<void(QDialog *)> f)
{
    // The zero timer fires from the nested event loop of the dialog, so this must be called before
    // the code that opens it. It fires once: if no modal dialog is visible at that moment, f is
    // dropped without a retry. f is captured by copy because the caller's argument is gone by
    // then.
    QTimer::singleShot(0, qApp, [f] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && dialog->isModal()) {
                f(dialog);
                // Stops after the first match, so f handles one dialog per call.
                return;
            }
        }
    });
}

// Signal 0 delivers nothing and just asks whether the process exists. The pid > 0 test matters
// because kill() reads 0 and negative values as process groups. A finished child that has not been
// reaped yet still counts as alive.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// Test functions build their own MainWindow, mostly from a fresh testServices(), and look widgets
// up by object name. What they share is the QSettings store and the files under m_dir: init()
// empties the settings before a test, but files stay until a test removes them. Passing false as
// the third constructor argument gives a window that is not interactive, which keeps the guided
// tour out of the way. Functions ending in _data supply the rows for the function of the same
// name.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The organization and application names must be set first, since
    // default-constructed QSettings objects derive their file from them.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QCoreApplication::setApplicationVersion("1.0.0");
        QStandardPaths::setTestModeEnabled(true);
        // Sends user settings to the temporary folder, so a test run neither reads nor changes the
        // settings of the person running it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        // Makes the temporary folder play the installation directory. Tests can then write a
        // component list or translations there and have the window pick them up.
        setInstallationDirectoryForTests(m_dir.path());
    }
    // Qt Test calls this before each test function and each data row. It resets stored settings,
    // but not files in m_dir or state held in memory, such as the loaded language.
    void init() { QSettings().clear(); }

    // Pins the defaults of a window that finds no settings: size, page order, tab titles and the
    // object names that other code and tests look up. The window is not shown, so the checks use
    // properties that hold before showing.
    void constructionWithEmptySettings()
    {
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services, nullptr, false);
        QVERIFY(!window.isInteractive());
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
        QCOMPARE(window.size(), QSize(1460, 940));
        QCOMPARE(window.minimumSize(), QSize(560, 350));
        QStackedWidget *stack = window.centralStack();
        QCOMPARE(window.centralWidget(), stack);
        QCOMPARE(stack->count(), 2);
        // The enum is cast to int because QCOMPARE needs both sides to have the same type.
        QCOMPARE(stack->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(stack->widget(0)->objectName(), QString("welcomePage"));
        QTabWidget *tabs = window.workspaceTabs();
        QCOMPARE(stack->widget(MainWindow::WorkspacePage), tabs);
        // isHidden() reports an explicit hide. isVisible() would prove nothing here, as it is
        // false for any child of a window that has not been shown.
        QVERIFY(tabs->tabBar()->isHidden());
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QString("Код"));
        QCOMPARE(tabs->tabText(1), QString("2D"));
        QCOMPARE(tabs->tabText(2), QString("3D"));
        auto *codeStack = window.findChild<QStackedWidget *>("codeStack");
        QVERIFY(codeStack);
        QCOMPARE(codeStack->currentIndex(), 0);
        QCOMPARE(codeStack->widget(1)->objectName(), QString("blocksEditor"));
        // These names are a contract: a renamed widget fails here, with the missing name as the
        // message. The search covers the whole tree, so a widget may move to another parent
        // without breaking the check.
        for (const char *name : {"workspaceNavigation",
                                 "workspaceHomeButton",
                                 "workspaceNewProject",
                                 "workspaceOpenProject",
                                 "workspaceOpenProgram",
                                 "workspaceReturnToArduino",
                                 "workspaceModeControls",
                                 "workspaceCode",
                                 "workspace2D",
                                 "workspace3D",
                                 "codeToolbar",
                                 "codeConnectRobot",
                                 "codeStartRobot",
                                 "codeStopRobot",
                                 "codeUploadRobot",
                                 "programMemoryButton",
                                 "codeMinimapButton",
                                 "editorTabs",
                                 "outputDock",
                                 "commandsDock",
                                 "commandsTree",
                                 "commandScope",
                                 "projectFilesDialog",
                                 "workspaceProjectName",
                                 "codeDevicesPortsButton"})
            QVERIFY2(window.findChild<QObject *>(name), name);
        QCOMPARE(window.findChild<QLabel *>("statusLabel")->text(), QString("Готово"));
        QCOMPARE(window.findChild<QLabel *>("modelTimeLabel")->text(), QString("0.00 s"));
        auto *start = window.findChild<QWidget *>("codeStartRobot");
        QCOMPARE(start->size(), QSize(42, 36));
        QCOMPARE(start->property("tool").toString(), QString("programStart"));
        // Building the window must not ask the user anything.
        QCOMPARE(prompts.requests().size(), 0);
    }

    // Takes a real geometry blob from one window, stores it under the settings key, and checks
    // that the next window starts with that size. The second half feeds bytes that are not a
    // geometry and expects the default size again.
    void savedGeometryIsRestored()
    {
        QByteArray geometry;
        {
            MainWindow window(testServices(), nullptr, false);
            window.resize(900, 700);
            geometry = window.saveGeometry();
        }
        // Written after the first window is gone, so this value is the one the next constructor
        // finds.
        QSettings().setValue("window/geometry", geometry);
        MainWindow window(testServices(), nullptr, false);
        QCOMPARE(window.size(), QSize(900, 700));
        // restoreGeometry() rejects data without its header, so an unreadable value must leave the
        // default 1460 by 940 in place.
        QSettings().setValue("window/geometry", QByteArray("garbage"));
        MainWindow again(testServices(), nullptr, false);
        QCOMPARE(again.size(), QSize(1460, 940));
    }

    // The counterpart of the restore test: here the window itself has to write the setting when it
    // closes, and a second window reads it back.
    void closingStoresTheGeometry()
    {
        {
            MainWindow window(testServices(), nullptr, false);
            window.show();
            window.resize(700, 600); // inside the offscreen screen

            // Waits until the window is really on screen, so that the resize has been applied
            // before close() records the geometry.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(window.close());
        }
        MainWindow again(testServices(), nullptr, false);
        QCOMPARE(again.size(), QSize(700, 600));
    }

    // Shows that the interactive flag alone holds the tour back: the settings are empty, the same
    // state in which an interactive window starts it.
    void nonInteractiveWindowNeverTours()
    {
        MainWindow window(testServices(), nullptr, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Two passes, so that work queued by the first round of events also gets its turn before
        // the tour is declared absent.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!window.findChild<GuidedTour *>());
    }

    // Follows the home tour from its start to Escape. It checks the step count, the geometry of
    // highlight and panel, the painted overlay, and what is stored when the user leaves early.
    void homeTourSkipsHiddenTargetsAndRecordsEscape()
    {
        MainWindow window(testServices(), nullptr, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The tour starts some time after the window is shown, so the test polls for it. The
        // object has to exist before isActive() may be called, hence the order of the two
        // conditions. The long limit is for slow machines; the wait ends as soon as the tour is
        // active.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<GuidedTour *>() && window.findChild<GuidedTour *>()->isActive(),
                                 60000);
        auto *tour = window.findChild<GuidedTour *>();
        QCOMPARE(tour->findChild<QLabel *>("guidedTourProgress")->text(), QString("Шаг 1 из 3"));
        QCOMPARE(tour->findChild<QLabel *>("guidedTourTitle")->text(), QString("Начните с проекта"));
        // The highlight sits over its target, and the panel keeps clear of it.
        auto *target = window.findChild<QWidget *>("homeNewProject");
        // Goes through global coordinates to bring the target's corner into the tour's own system,
        // the one highlightRect() uses.
        const QRectF targetRect(tour->mapFromGlobal(target->mapToGlobal(QPoint(0, 0))), QSizeF(target->size()));
        // The target is shrunk by one pixel on each side, so rounding at the edges does not fail
        // the check.
        QVERIFY(tour->highlightRect().contains(targetRect.adjusted(1, 1, -1, -1)));
        QVERIFY(!QRectF(tour->findChild<QWidget *>("guidedTourPanel")->geometry()).intersects(tour->highlightRect()));
        // Grabs the overlay widget alone, without the window beneath it, so the alpha channel
        // tells how strongly each spot is dimmed.
        const QImage shot = tour->grab().toImage();
        // The image is in device pixels while widget coordinates are logical, so both sample
        // points are scaled. On a screen with ratio 2, the logical point (100, 50) is read at
        // (200, 100).
        const QPoint inside = (targetRect.center() * shot.devicePixelRatio()).toPoint();
        const QPoint outside = (QPointF(tour->width() - 3, tour->height() - 3) * shot.devicePixelRatio()).toPoint();
        // Almost transparent over the target, mostly opaque in the far corner: the highlight is a
        // hole in the dimming and not a frame drawn on top of it.
        QVERIFY(qAlpha(shot.pixel(inside)) < 20);
        QVERIFY(qAlpha(shot.pixel(outside)) > 150);
        if (qEnvironmentVariableIsSet("KV_SAVE_SHOTS"))
            shot.save(qEnvironmentVariable("KV_SAVE_SHOTS") + "/tour.png");

        // Steps count from 0, so the label "Шаг 1 из 3" belongs to index 0 and one press of Right
        // leads to index 1.
        QTest::keyClick(tour, Qt::Key_Right);
        QCOMPARE(tour->current(), 1);
        QTest::keyClick(tour, Qt::Key_Escape);
        QVERIFY(!tour->isActive());
        // Leaving with Escape on the second step still marks the home tour as completed, so seeing
        // the last step is not required.
        QCOMPARE(QSettings().value("onboarding/completedModes").toStringList(), QStringList{"home"});
    }

    // Separates the two ways out: Escape marks the current mode as completed, while the disable
    // button switches the tour off and leaves the completed list unwritten.
    void disablingTheTourRecordsNothing()
    {
        MainWindow window(testServices(), nullptr, true);
        // Hidden before the tour starts, because the number of steps depends on which targets can
        // be seen: with this button gone, three steps become two.
        window.findChild<QWidget *>("homeSettings")->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<GuidedTour *>() && window.findChild<GuidedTour *>()->isActive(),
                                 60000);
        auto *tour = window.findChild<GuidedTour *>();
        QCOMPARE(tour->findChild<QLabel *>("guidedTourProgress")->text(), QString("Шаг 1 из 2"));
        QTest::mouseClick(tour->findChild<QPushButton *>("guidedTourDisable"), Qt::LeftButton);
        QVERIFY(!tour->isActive());
        QVERIFY(!QSettings().contains("onboarding/completedModes"));
        QCOMPARE(QSettings().value("onboarding/enabled").toBool(), false);
    }

    // One row per menu entry. The columns are the visible text, the object name, the shortcut and
    // the name of a dynamic property that must be true. An empty column means that this part is
    // not checked, so a row with text alone would still prove that the entry exists.
    void menuTree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("marker");
        const auto row = [](const char *text, const char *name, const char *shortcut, const char *marker) {
            // The text doubles as the row name, so a failure names the menu entry and a single
            // entry can be run by itself.
            QTest::newRow(text) << QString(text) << QString(name) << QString(shortcut) << QString(marker);
        };
        row("Создать проект…", "", "Ctrl+N", "");
        row("Открыть проект…", "", "Ctrl+O", "");
        row("Импортировать папку QUELTA…", "importQueltaFolder", "", "");
        row("Импортировать из Torvel…", "importTorvelProject", "", "");
        row("Открыть папку…", "openWorkspaceFolder", "", "");
        row("Файлы проекта…", "showProjectFiles", "", "");
        row("Добавить файл C++…", "", "", "sourceFile");
        row("Сохранить копию программы…", "saveProgramCopyAction", "", "");
        row("Сохранить проект", "mainSaveAction", "Ctrl+S", "");
        row("Сохранить проект как…", "mainSaveProjectAsAction", "", "");
        // "Quit" is not a key sequence but a word menuTree() recognises: it compares with the
        // platform's standard quit shortcut.
        row("Выход", "mainQuitAction", "Quit", "");
        row("Отменить", "", "Ctrl+Z", "editorOnly");
        row("Найти…", "", "Ctrl+F", "editorOnly");
        row("Заменить…", "", "", "editorOnly");
        row("▶ Старт в 2D", "", "Ctrl+F5", "");
        row("Открыть 2D", "open2DAction", "F5", "");
        row("Собрать для 2D", "build2DAction", "Ctrl+B", "");
        row("Пауза / Продолжить модель", "pause2DAction", "F8", "");
        row("■ Стоп", "", "Shift+F5", "");
        row("Настроить порты…", "devicesPortsAction", "", "");
        row("Подключить EV3…", "", "", "connectRobot");
        row("Обновление прошивки QUELTA…", "qlFirmwareAction", "", "");
        row("Скомпилировать программу", "compileProgramAction", "F7", "");
        row("Загрузить на робота", "uploadProgramAction", "F6", "");
        row("Запустить на QUELTA", "", "", "qlOnly");
        row("Остановить SPIKE", "", "", "spikeOnly");
        row("Загрузить готовый ELF…", "ev3LoadElfAction", "", "ev3Only");
        row("Прочитать вывод EV3", "", "", "ev3Only");
        row("Напряжение аккумулятора EV3", "", "", "ev3Only");
        row("Цветные команды", "colouredCommandsAction", "", "");
        row("Настройки…", "applicationSettings", "", "");
        row("Компиляторы и пути…", "", "", "toolSettings");
        row("Горячие клавиши", "keyboardShortcutsAction", "", "");
        row("Сообщить об ошибке или предложить улучшение…", "reportFeedbackAction", "", "");
        row("Проверить версию", "checkVersionAction", "", "");
        row("Тёмная", "themeDark", "", "");
        row("Лаймовый", "themeGreen", "", "");
    }
    // Builds a new window for each row and checks one action against it. The menus are searched
    // first, then the whole window as a fallback.
    void menuTree()
    {
        QFETCH(QString, text);
        QFETCH(QString, objectName);
        QFETCH(QString, shortcut);
        QFETCH(QString, marker);
        MainWindow window(testServices(), nullptr, false);
        QAction *action = nullptr;
        // The recursive search reaches submenus too. The loop does not stop at a hit, so the last
        // matching entry is the one tested; an object name in the row narrows the choice when two
        // entries share a text.
        for (QMenu *menu : window.menuBar()->findChildren<QMenu *>()) {
            for (QAction *a : menu->actions()) {
                if (a->text() == text && (objectName.isEmpty() || a->objectName() == objectName))
                    action = a;
            }
        }
        // Covers actions that are not direct entries of a menu below the menu bar, for example
        // those attached to the window or to a toolbar.
        if (!action)
            action = actionWithText(&window, text);
        QVERIFY2(action, qPrintable(text));
        if (!objectName.isEmpty())
            QCOMPARE(action->objectName(), objectName);
        // Other shortcuts are looked up in the full list of the action, so a row also passes when
        // its key is a secondary shortcut.
        if (shortcut == "Quit")
            QCOMPARE(action->shortcut(), QKeySequence(QKeySequence::Quit));
        else if (!shortcut.isEmpty())
            QVERIFY2(action->shortcuts().contains(QKeySequence(shortcut)), qPrintable(action->shortcut().toString()));
        // Markers are dynamic properties on the action. A property that was not set reads as an
        // invalid value and converts to false, so a missing marker fails here.
        if (!marker.isEmpty())
            QVERIFY(action->property(marker.toLatin1()).toBool());
        // "Подключить EV3…" is spared by the EV3 marking rule.
        if (marker == "connectRobot")
            QVERIFY(!action->property("ev3Only").toBool());
    }

    // Checks the order of the top-level titles. Hidden menus are part of actions() as well, which
    // is why "Подпрограммы" appears in the list although the next check requires it to be
    // invisible.
    void menuBarOrder()
    {
        MainWindow window(testServices(), nullptr, false);
        QStringList titles;
        for (QAction *action : window.menuBar()->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{"Проект", "Программа", "Подпрограммы", "Вид", "Справка"}));
        QVERIFY(!window.menuBar()->actions().at(2)->isVisible());
        QVERIFY(window.findChild<QMenu *>("fieldMenu"));
        // A QMenu is a popup and not visible until opened; whether it is offered to the user is
        // decided by its menuAction().
        QVERIFY(!window.findChild<QMenu *>("projectDiagramMenu")->menuAction()->isVisible());
        QCOMPARE(actionNamed(&window, "diagramMenu_undo")->property("diagramMenuAction").toString(), QString("undo"));
    }

    // Qt ignores a shortcut when the widgets its action belongs to are hidden. Saving must
    // therefore not depend on the menu bar alone, which the home page hides.
    void saveShortcutsWorkWithTheMenuBarHidden()
    {
        MainWindow window(testServices(), nullptr, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.menuBar()->hide();
        QSignalSpy save(actionNamed(&window, "mainSaveAction"), &QAction::triggered);
        QSignalSpy saveAs(actionNamed(&window, "mainSaveAsAction"), &QAction::triggered);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // A count of exactly one on both spies also shows that Ctrl+Shift+S does not trigger the
        // plain save as well.
        QCOMPARE(save.count(), 1);
        QCOMPARE(saveAs.count(), 1);
    }

    // F8 must reach its action, as the spy proves, yet leave the status label at "Готово" when no
    // model is running.
    void pauseWithNothingRunningChangesNothing()
    {
        MainWindow window(testServices(), nullptr, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        auto *status = window.findChild<QLabel *>("statusLabel");
        QSignalSpy pause(actionNamed(&window, "pause2DAction"), &QAction::triggered);
        QTest::keyClick(&window, Qt::Key_F8);
        QCOMPARE(pause.count(), 1);
        QCOMPARE(status->text(), QString("Готово"));
    }

    // Starts two real processes as children of the window, with the object name the runtime uses,
    // and requires both to be gone once the window is destroyed.
    void destructorEndsSleepingRuntimeProcesses()
    {
        // The pids are kept outside the block because the QProcess objects die with their parent
        // window.
        QList<qint64> pids;
        {
            MainWindow window(testServices(), nullptr, false);
            for (int i = 0; i < 2; ++i) {
                auto *process = new QProcess(&window);
                process->setObjectName("unoRuntimeProcess");
                // Thirty seconds is far longer than the test needs, so a process that is gone
                // afterwards was ended and did not simply finish.
                process->start("sleep", {"30"});
                QVERIFY(process->waitForStarted());
                pids << process->processId();
            }
            QVERIFY(processAlive(pids[0]) && processAlive(pids[1]));
        }
        QVERIFY(!processAlive(pids[0]));
        QVERIFY(!processAlive(pids[1]));
    }

    // The answer is an index into the choices "Сохранить", "Не сохранять", "Отмена": 2 is cancel
    // and 1 is don't save. The value -1 stands for a dialog closed without a choice and must act
    // like cancel, so that unsaved text is not lost.
    void closingAModifiedTabAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("cancel keeps the tab") << 2 << true;
        QTest::newRow("closed dialog keeps the tab") << -1 << true;
        QTest::newRow("don't save closes it") << 1 << false;
    }
    void closingAModifiedTabAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, kept);
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        // Queued before the question comes up; the scripted prompts answer from this instead of
        // showing a dialog.
        prompts.answerChoice(answer);
        MainWindow window(services, nullptr, false);
        auto *tabs = window.findChild<QTabWidget *>("editorTabs");
        auto *clean = new QPlainTextEdit;
        auto *changed = new QPlainTextEdit;
        // The modified flag of the editor widget is what decides whether closing its tab leads to
        // a question.
        changed->setWindowModified(true);
        tabs->addTab(clean, "a.cpp");
        tabs->addTab(changed, "b.cpp");
        // Emits the signal that a click on the tab's close button would send, so the window's own
        // handler runs without mouse events.
        emit tabs->tabCloseRequested(0);
        QCOMPARE(tabs->count(), 1); // no question for an unchanged tab
        QCOMPARE(prompts.requests().size(), 0);
        // Index 0 again: with a.cpp removed, b.cpp has moved from index 1 to 0.
        emit tabs->tabCloseRequested(0);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Закрыть файл"));
        QCOMPARE(prompts.requests().first().text, QString("Сохранить изменения?"));
        QCOMPARE(prompts.requests().first().choices, (QStringList{"Сохранить", "Не сохранять", "Отмена"}));
        QCOMPARE(tabs->count(), kept ? 1 : 0);
    }

    // Checks that the pane drops its oldest lines, so a program that prints without end cannot
    // grow it beyond 5000 blocks.
    void outputDockKeepsFiveThousandLines()
    {
        MainWindow window(testServices(), nullptr, false);
        auto *pane = window.findChild<QPlainTextEdit *>("outputPane");
        QVERIFY(pane->isReadOnly());
        // One call with a trailing newline and one without give two blocks, so the newline must
        // not leave an empty line between them.
        window.code().appendOutput("first\n");
        window.code().appendOutput("second");
        QCOMPARE(pane->document()->blockCount(), 2);
        for (int i = 0; i < 5100; ++i)
            window.code().appendOutput(QString("line %1").arg(i));
        QCOMPARE(pane->document()->blockCount(), 5000);
        QCOMPARE(pane->document()->firstBlock().text(), QString("line 100"));
        QCOMPARE(pane->document()->lastBlock().text(), QString("line 5099"));
    }

    // The window must be shown here, since isVisible() is false for children of a hidden window
    // and the checks for absence would pass for the wrong reason.
    void homeShowsNoWorkspaceChrome()
    {
        MainWindow window(testServices(), nullptr, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.menuBar()->isVisible());
        QVERIFY(!window.findChild<QDockWidget *>("outputDock")->isVisible());
        QVERIFY(!window.findChild<QToolBar *>("workspaceNavigation")->isVisible());
        // Changing the page of the stack is enough to bring the menu bar and both docks back; no
        // separate call is made for them.
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.menuBar()->isVisible());
        QVERIFY(window.findChild<QDockWidget *>("outputDock")->isVisible());
        QVERIFY(window.findChild<QDockWidget *>("commandsDock")->isVisible());
        // The output dock belongs to the code tab, so changing to 2D hides it although the
        // workspace page stays current.
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        QVERIFY(!window.findChild<QDockWidget *>("outputDock")->isVisible());
    }

    // The same theme choices can live in several menus. Triggering one copy must store the choice,
    // apply it and move the check marks in the other copy.
    void interfaceMenusStayInStep()
    {
        MainWindow window(testServices(), nullptr, false);
        QMenu other;
        window.appearance().addInterfaceMenus(&other, false);
        QAction *mainDark = actionNamed(&window, "themeDark");
        QAction *otherDark = nullptr;
        for (QAction *a : other.findChildren<QAction *>()) {
            if (a->text() == "Тёмная")
                otherDark = a;
            // Copies made with false must not carry the theme object names. Otherwise a lookup
            // such as actionNamed(&window, "themeDark") could find more than one action.
            QVERIFY(!a->objectName().startsWith("theme"));
        }
        QVERIFY(mainDark && otherDark);
        QVERIFY(actionNamed(&window, "themeGreen")->isChecked()); // no accent stored
        // The copy is triggered, not the main entry, so the check marks read below prove that the
        // main menu follows.
        otherDark->trigger();
        QCOMPARE(QSettings().value("ui/theme").toString(), QString("dark"));
        QVERIFY(!isLightTheme());
        QVERIFY(actionNamed(&window, "themeDark")->isChecked());
        QVERIFY(!actionNamed(&window, "themeLight")->isChecked());
    }

    // Covers choosing the language already in use: the choice is stored, but no prompt about a
    // restart may follow.
    void languageChoiceTellsAboutRestartOnlyForAnotherLanguage()
    {
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services, nullptr, false);
        QMenu menu;
        window.appearance().addInterfaceMenus(&menu, false);
        QAction *russian = actionWithText(&menu, "Русский");
        QVERIFY(russian);
        russian->trigger();
        QCOMPARE(QSettings().value("ui/language").toString(), QString("ru"));
        QCOMPARE(prompts.requests().size(), 0);
    }

    // A system theme change must not override a theme the user has fixed. The event is sent
    // directly, and the event loop then runs once so that queued reactions can take effect before
    // the second look.
    void themeFollowerIgnoresAFixedTheme()
    {
        QSettings().setValue("ui/theme", "dark");
        MainWindow window(testServices(), nullptr, false);
        QVERIFY(!isLightTheme());
        QEvent change(QEvent::ThemeChange);
        QApplication::sendEvent(&window, &change);
        QCoreApplication::processEvents();
        QVERIFY(!isLightTheme());
    }

    void settingsAreStoredOnlyOnSave_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("cancel") << false;
        QTest::newRow("save") << true;
    }
    // Makes the same edits in the settings dialog for both rows and leaves through Save or Cancel.
    // After Cancel none of the edits may have reached QSettings.
    void settingsAreStoredOnlyOnSave()
    {
        QFETCH(bool, save);
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services, nullptr, false);
        // Gives the reset button something to delete, so the two rows can be told apart
        // afterwards.
        QSettings().setValue("onboarding/completedModes", QStringList{"home"});
        // Has to be registered before the action is triggered below, because the dialog runs its
        // own event loop and the callback works from inside it.
        whenDialogOpens([save](QDialog *dialog) {
            QCOMPARE(dialog->objectName(), QString("applicationSettingsDialog"));
            dialog->findChild<QCheckBox *>("colouredCommands")->setChecked(false);
            dialog->findChild<QSpinBox *>("editorFontSize")->setValue(40); // clamps to 32
            // The button just notes the wish and changes its text; the completed list is deleted
            // when the dialog is saved.
            QTest::mouseClick(dialog->findChild<QPushButton *>("guidedTourReset"), Qt::LeftButton);
            QCOMPARE(dialog->findChild<QPushButton *>("guidedTourReset")->text(), QString("Сбросить после сохранения"));
            QTest::mouseClick(dialog->findChild<QPushButton *>("programSaveDirectoryDefault"), Qt::LeftButton);
            auto *box = dialog->findChild<QDialogButtonBox *>();
            QTest::mouseClick(box->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        actionNamed(&window, "applicationSettings")->trigger();
        QSettings settings;
        // The three keys are expected to exist exactly when save is true. The language is among
        // them although it was not changed, because saving writes the current value too.
        QCOMPARE(settings.contains("commands/coloured"), save);
        QCOMPARE(settings.contains("editor/fontSize"), save);
        QCOMPARE(settings.contains("ui/language"), save);
        if (save) {
            QCOMPARE(settings.value("editor/fontSize").toInt(), 32);
            QVERIFY(!actionNamed(&window, "colouredCommandsAction")->isChecked());
            QVERIFY(!settings.contains("onboarding/completedModes"));
        } else {
            QCOMPARE(settings.value("onboarding/completedModes").toStringList(), QStringList{"home"});
        }
        QCOMPARE(prompts.requests().size(), 0); // same language: no restart note
    }

    // Opening an ELF asks for a file first, while reading output and voltage need a connected
    // brick at once and report its absence.
    void ev3BrickCommandsWithoutABrick()
    {
        Services services = testServices();
        MainWindow window(services, nullptr, false);
        ScriptedPrompts &prompts = testPrompts(services);
        // Answers the file prompt as if the user had cancelled. The count of one after the trigger
        // shows that cancelling ends the command without a further message.
        prompts.answerCancel();
        actionNamed(&window, "ev3LoadElfAction")->trigger();
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().at(0).title, QString("Программа для EV3"));
        QCOMPARE(prompts.requests().at(0).filter, QString("ARM ELF (*.elf)"));
        actionWithText(&window, "Прочитать вывод EV3")->trigger();
        actionWithText(&window, "Напряжение аккумулятора EV3")->trigger();
        // One file prompt plus one notice from each of the two brick commands makes three.
        QCOMPARE(prompts.requests().size(), 3);
        QCOMPARE(prompts.requests().at(1).title, QString("EV3"));
        QCOMPARE(prompts.requests().at(1).text, QString("Подключи кирпич."));
        QCOMPARE(prompts.requests().at(2).text, QString("Подключи кирпич."));
    }

    // The version expected in the text is the one initTestCase() gave to the application, so the
    // box must read it from there and not carry its own copy.
    void aboutBoxGoesThroughThePrompts()
    {
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services, nullptr, false);
        window.dialogs().showAbout();
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("О программе"));
        QVERIFY(prompts.requests().first().text.contains("1.0.0"));
    }

    // Goes through three states: a deck without files gives a warning, number 0 does nothing, and
    // a deck with slides opens one viewer that later calls use again.
    void presentationsAreReusedPerDeck()
    {
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services, nullptr, false);
        // No decks in this installation: a warning titled with the deck.
        window.dialogs().showPresentation(1, nullptr);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Обзор Kelvaris"));
        QCOMPARE(prompts.requests().first().text, QString("Не удалось открыть презентацию."));
        // The request count stays at 1: number 0 means that there is no presentation for the
        // place, so it is not an error.
        window.dialogs().showPresentation(0, nullptr);
        QCOMPARE(prompts.requests().size(), 1);

        // Slides are placed relative to the test binary and not in m_dir, so the temporary folder
        // does not clean them up.
        const QString deck = QCoreApplication::applicationDirPath() + "/../resources/presentations/overview";
        QDir().mkpath(deck);
        QImage slide(64, 36, QImage::Format_RGB32);
        slide.fill(Qt::darkCyan);
        QVERIFY(slide.save(deck + "/slide-1.jpg"));
        QVERIFY(slide.save(deck + "/slide-2.jpg"));
        window.dialogs().showPresentation(1, nullptr);
        window.dialogs().showPresentation(1, nullptr);
        // Restricted to direct children of the window, where the viewers are expected; two calls
        // for the same deck must leave a single one.
        const auto viewers = window.findChildren<QDialog *>("presentationViewer", Qt::FindDirectChildrenOnly);
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.first()->property("deck").toString(), QString("overview"));
        QCOMPARE(viewers.first()->findChild<QLabel *>("presentationPageNumber")->text(), QString("1 / 2"));
        // The start of this test relies on the deck being absent, so the folder has to go before
        // the next run.
        QDir(QCoreApplication::applicationDirPath() + "/../resources/presentations").removeRecursively();
    }

    // At home the answer is 0, the number showPresentation() ignores. Changing the page is enough
    // to change the answer.
    void helpMenuOffersNoPresentationAtHome()
    {
        MainWindow window(testServices(), nullptr, false);
        QCOMPARE(window.dialogs().presentationForContext(), 0);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        QCOMPARE(window.dialogs().presentationForContext(), 2); // an EV3 workspace by default
    }

    // A second request must find the existing dialog instead of stacking another one on the
    // window.
    void feedbackDialogIsReused()
    {
        MainWindow window(testServices(), nullptr, false);
        window.dialogs().showFeedbackDialog();
        window.dialogs().showFeedbackDialog();
        QCOMPARE(window.findChildren<QDialog *>("feedbackDialog", Qt::FindDirectChildrenOnly).size(), 1);
    }

    // Checks that files which no longer exist are left out, that names are shown without their
    // extension, and that an empty list gives a disabled placeholder.
    void recentMenuListsProjectsWithAmpersands()
    {
        // The file has to exist on disk, since the menu skips missing ones; its content is not
        // needed for that.
        QFile project(m_dir.filePath("Tom & Jerry.kelvaris"));
        QVERIFY(project.open(QIODevice::WriteOnly));
        project.close();
        QSettings().setValue("projects/recent", QStringList{project.fileName(), m_dir.filePath("gone.kelvaris")});
        MainWindow window(testServices(), nullptr, false);
        auto *menu = window.findChild<QMenu *>("recentProjectsMenu");
        // The menu is filled when it is about to open. Emitting the signal runs that code without
        // a popup.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 1);
        // A single "&" in an action's text marks the next character as the access key, so a
        // literal one has to be doubled.
        QCOMPARE(menu->actions().first()->text(), QString("Tom && Jerry"));
        QSettings().remove("projects/recent");
        emit menu->aboutToShow();
        // The count is still 1 after the second filling, which shows that the earlier entry was
        // cleared before the placeholder was added.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Нет недавних проектов"));
        QVERIFY(!menu->actions().first()->isEnabled());
    }

    // Creates one project and one circuit file and compares their cards, which appear in the order
    // of the stored list. The project card has a custom context menu, the circuit card has none.
    void homePageRecentCardsAndContextMenu()
    {
        QFile project(m_dir.filePath("robot.kelvaris"));
        QVERIFY(project.open(QIODevice::WriteOnly));
        project.close();
        QFile circuit(m_dir.filePath("lamp.kvcircuit"));
        QVERIFY(circuit.open(QIODevice::WriteOnly));
        circuit.close();
        QSettings().setValue("projects/recent", QStringList{project.fileName(), circuit.fileName()});
        MainWindow window(testServices(), nullptr, false);
        QWidget *home = window.centralStack()->widget(0);
        QList<QPushButton *> cards;
        // Cards have no object name of their own here; the dynamic property separates them from
        // the other buttons of the page.
        for (QPushButton *b : home->findChildren<QPushButton *>()) {
            if (b->property("recentProject").toBool())
                cards << b;
        }
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(cards[1]->contextMenuPolicy(), Qt::DefaultContextMenu);
        QCOMPARE(cards[1]->toolTip(), "Схема Arduino\n" + QDir::toNativeSeparators(circuit.fileName()));
        // The kind stands on the card above the path; a card of no known kind shows the path alone.
        QVERIFY(!cards[0]->findChild<QLabel *>("homeRecentKind"));
        auto *kind = cards[1]->findChild<QLabel *>("homeRecentKind");
        auto *path = cards[1]->findChild<QLabel *>("homeRecentPath");
        QVERIFY(kind && path);
        QCOMPARE(kind->toolTip(), QString("Схема Arduino")); // the full text of an elided label
        QCOMPARE(path->toolTip(), QDir::toNativeSeparators(circuit.fileName()));
        // Positions are set by the layout once the window is shown, so the check that the kind
        // stands above the path has to come after this.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(kind->isVisible());
        QVERIFY(kind->geometry().bottom() <= path->geometry().top());
        QSettings().remove("projects/recent");
    }

    // The home page is replaced by a new widget at index 0. Taking a page out of a stack and
    // putting one in can move the current index, so both starting points are tested: the workspace
    // must stay open, and at home the new page must become current.
    void rebuildKeepsTheCurrentPage()
    {
        MainWindow window(testServices(), nullptr, false);
        QWidget *before = window.centralStack()->widget(0);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.home().rebuildWelcomePage();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        // The old page is compared by address and not used otherwise, as it may already have been
        // deleted.
        QVERIFY(window.centralStack()->widget(0) != before);
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);
        window.home().rebuildWelcomePage();
        QCOMPARE(window.centralStack()->currentWidget()->objectName(), QString("welcomePage"));
    }

    // A component that is not installed leaves its card or tab in place but disabled, with a
    // tooltip that says how to get it.
    void homeModeCardsFollowTheirComponents()
    {
        // An installation with the EV3 alone: every group but 2D is missing.
        QFile ini(m_dir.filePath("Kelvaris.install.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Components]\nSchema=2\nSelected=16\n");
        ini.close();
        MainWindow window(testServices(), nullptr, false);
        // Removed right after construction, so that later tests do not see a reduced installation.
        // The checks below read the state the widgets were given by then.
        QFile::remove(ini.fileName());
        QTabWidget *tabs = window.workspaceTabs();
        QVERIFY(!tabs->isTabEnabled(2));
        QCOMPARE(tabs->tabToolTip(2), componentInstallHint(ComponentSimulation3DGroup));
        auto *lego = window.findChild<QPushButton *>("homeCreateProject");
        auto *field = window.findChild<QPushButton *>("homeCreateField");
        QVERIFY(lego && field);
        QVERIFY(!lego->isEnabled());
        QCOMPARE(lego->toolTip(), componentInstallHint(ComponentLegoGroup));
        QVERIFY(field->isEnabled());
    }

    // The home page as a pupil first sees it: structure of the picture.
    void homeScreenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light wide") << "light" << QSize(1460, 940);
        QTest::newRow("dark wide") << "dark" << QSize(1460, 940);
        QTest::newRow("light narrow") << "light" << QSize(600, 620);
        QTest::newRow("dark narrow") << "dark" << QSize(600, 620);
    }
    // Judges the rendered page by rough measures and not by a reference image, so fonts and small
    // layout changes do not break it.
    void homeScreenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QSize, size);
        // Stored before the window is built, because the constructor applies the theme it finds.
        QSettings().setValue("ui/theme", theme);
        MainWindow window(testServices(), nullptr, false);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        if (qEnvironmentVariableIsSet("KV_SAVE_SHOTS"))
            shot.save(qEnvironmentVariable("KV_SAVE_SHOTS") + "/home-"
                      + QString(QTest::currentDataTag()).replace(' ', '-') + ".png");
        // Reads every seventh pixel in both directions, about 28,000 samples for 1460 by 940 at
        // ratio 1. More than 20 different colours rule out a blank or unpainted page.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 20);
        // The primary command is filled with the page accent.
        auto *primary = window.findChild<QPushButton *>("homeNewProject");
        QVERIFY(primary->isVisible());
        // The button may be nested several widgets deep, so its corner is mapped to the window,
        // whose picture is being examined.
        const QRect r(primary->mapTo(&window, QPoint(0, 0)), primary->size());
        // Green accent: the accent itself, or the palette's highlight in the dark theme.
        const QColor accent = theme == "light" ? accentColor() : QGuiApplication::palette().color(QPalette::Highlight);
        int accentPixels = 0;
        // Four pixels are left out at each edge to stay clear of the border and rounded corners.
        for (int y = r.top() + 4; y < r.bottom() - 4; y += 2)
            for (int x = r.left() + 4; x < r.right() - 4; x += 2) {
                // The position is logical and has to be scaled to the device pixels of the
                // picture.
                const QColor c = shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio());
                // The channel differences are added up. Off by 9 in all three gives 27 and still
                // counts as accent; off by 10 gives 30 and does not.
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                        + std::abs(c.blue() - accent.blue())
                    < 30)
                    ++accentPixels;
            }
        // The limit is low because text and icon cover part of the button. The count is printed to
        // show how far off a failure was.
        QVERIFY2(accentPixels > 50, qPrintable(QString::number(accentPixels)));
    }

    // Runs the window with the English translation from the source tree and checks three places: a
    // label, a menu action and the title of a prompt.
    void englishShowsEnglish()
    {
        QDir(m_dir.path()).mkpath("resources/i18n");
        // QFile::copy() does not overwrite, so a file left there would make the copy fail.
        QFile::remove(m_dir.filePath("resources/i18n/en.json"));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"),
                            m_dir.filePath("resources/i18n/en.json")));
        QSettings().setValue("ui/language", "en");
        // Discards the loaded language so that the setting written just above takes effect. It has
        // to come before the window is built, since texts are translated during construction.
        Localization::resetForTests();
        {
            const Services services = testServices();
            MainWindow window(services);
            QStringList texts;
            for (QLabel *label : window.findChildren<QLabel *>())
                texts << label->text();
            QVERIFY2(texts.contains("Programming and simulating robots"), qPrintable(texts.join('|')));
            QVERIFY(actionWithText(&window, "Compile program"));
            window.show();
            window.MainWindow::project().openProject(m_dir.filePath("gone.kelvaris"));
            QCOMPARE(testPrompts(services).requests().last().title, QString("Opening"));
        }
        // init() clears settings but not the language held in memory, so the reset that follows is
        // needed for the later tests, which expect Russian texts.
        QSettings().remove("ui/language");
        Localization::resetForTests();
    }

    // A path that does not exist must give exactly one warning with some explanation, and the
    // window title must remain that of a window without a project. The wording of the explanation
    // is left open.
    void openProjectReportsItsFailure()
    {
        const Services services = testServices();
        MainWindow window(services);
        window.show();
        window.MainWindow::project().openProject(m_dir.filePath("missing.kelvaris"));
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().icon, Prompts::Icon::Warning);
        QCOMPARE(prompts.requests().first().title, QString("Открытие"));
        QVERIFY(!prompts.requests().first().text.isEmpty());
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
    }

    // Opening the Arduino workspace without its component must show a notice with the install
    // hint. The notice is a message box owned by the window and does not block, so the test can
    // inspect it after the call returns.
    void arduinoNeedsItsComponent()
    {
        QFile ini(m_dir.filePath("Kelvaris.install.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Components]\nSchema=2\nSelected=16\n");
        ini.close();
        MainWindow window(testServices());
        window.show();
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        QMessageBox *box = notice(&window);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Arduino — схемы"));
        QCOMPARE(box->text(), componentInstallHint(ComponentArduinoGroup));
        // Kept until the end, unlike in the mode card test, because the workspace is opened after
        // construction and the component list should still be there at that point.
        QFile::remove(ini.fileName());
    }

    // The shell's message has to arrive in the window's real status bar.
    void statusMessage()
    {
        MainWindow window(testServices(), nullptr, false);
        window.windowShell().showStatusMessage("Проект сохранён");
        QCOMPARE(window.statusBar()->currentMessage(), QString("Проект сохранён"));
    }

    // Checks where the toast appears when there are no visible editor tabs to place it by, and
    // that it goes away by itself.
    void toastSitsUnderTheMenuBarAndHides()
    {
        MainWindow window(testServices(), nullptr, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.windowShell().showProgramUploadedToast();
        auto *toast = window.findChild<QLabel *>("programUploadedToast");
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->text(), QString("✓  Программа загружена"));
        // The editor tabs are on a hidden page: anchor at the window's right edge.
        QCOMPARE(toast->y(), window.menuBar()->height() + 46);
        // Twelve pixels from the right edge, but no further left than 8. In a window 1460 wide, a
        // toast of 200 would start at 1248; the 8 applies when the window is less than 20 pixels
        // wider than the toast.
        QCOMPARE(toast->x(), std::max(8, window.width() - toast->width() - 12));
        QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 60000);
    }

    // Saves the window to a file, reads it back, and then tries the two failing inputs: a folder
    // that does not exist and a null widget. These have no result to compare; the test passes when
    // both calls return.
    void screenshotOfWholeWindow()
    {
        MainWindow window(testServices());
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString file = m_dir.filePath("shot.png");
        saveWidgetScreenshot(&window, file);
        const QImage image(file);
        // The file holds device pixels; dividing by the ratio gives the logical size that was set.
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(640, 480));
        saveWidgetScreenshot(&window, m_dir.filePath("no/such/folder/shot.png")); // not reported
        saveWidgetScreenshot(nullptr, file);
    }

    // The icon comes from the compiled-in resources, so it does not depend on installed files.
    void windowIconIsCompiledIn()
    {
        const QIcon icon(QStringLiteral(":/icons/kelvaris.ico"));
        QVERIFY(!icon.isNull());
        // QIcon does not enlarge images, so a 32 by 32 result needs a picture of at least that
        // size in the file, and proves that it could be decoded.
        QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().size(), QSize(32, 32));
    }

private:
    // Holds the settings, the pretend installation and the project files, and is deleted with the
    // test object. As tests share it, a name that must be missing, such as gone.kelvaris, must not
    // be created by another test.
    QTemporaryDir m_dir;
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
