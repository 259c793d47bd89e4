#include "mainwindow/MainWindow.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

QWidget *buildHomePage()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("homeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 40, 40, 40);

    auto *hero = new QFrame;
    hero->setProperty("role", QStringLiteral("hero"));
    auto *heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(32, 28, 32, 28);
    auto *eyebrow = new QLabel(Localization::tr("Студия робототехники"));
    eyebrow->setProperty("role", QStringLiteral("eyebrow"));
    auto *title = new QLabel(QStringLiteral("Kelvaris"));
    title->setProperty("role", QStringLiteral("homeTitle"));
    auto *subtitle = new QLabel(Localization::tr("Программируй роботов, проверяй программы в 2D-модели и отправляй их на настоящих роботов."));
    subtitle->setProperty("role", QStringLiteral("homeSubtitle"));
    subtitle->setWordWrap(true);
    heroLayout->addWidget(eyebrow);
    heroLayout->addWidget(title);
    heroLayout->addWidget(subtitle);

    layout->addWidget(hero);
    layout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Reports without blocking, so start-up (and screenshot mode) goes on.
void showNotice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("mainWindowNotice"));
    box->open();
}

} // namespace

MainWindow::MainWindow(const Services &services, QWidget *parent, bool interactive)
    : QMainWindow(parent)
{
    ShellState::services = services;
    ShellState::interactive = interactive;
    setWindowTitle(QStringLiteral("Kelvaris"));
    applyThemeFromSettings();

    ShellState::centralStack = new QStackedWidget(this);
    ShellState::centralStack->setObjectName(QStringLiteral("centralStack"));
    ShellState::workspaceTabs = new QTabWidget;
    ShellState::workspaceTabs->setObjectName(QStringLiteral("workspaceTabs"));
    ShellState::centralStack->insertWidget(HomePage, buildHomePage());
    ShellState::centralStack->insertWidget(WorkspacePage, ShellState::workspaceTabs);
    ShellState::centralStack->setCurrentIndex(HomePage);
    setCentralWidget(ShellState::centralStack);

    statusBar();
    resize(1200, 760);
}

MainWindow::~MainWindow() = default;

bool MainWindow::isInteractive() const
{
    return ShellState::interactive;
}

const Services &MainWindow::services() const
{
    return ShellState::services;
}

QStackedWidget *MainWindow::centralStack() const
{
    return ShellState::centralStack;
}

QTabWidget *MainWindow::workspaceTabs() const
{
    return ShellState::workspaceTabs;
}

void MainWindow::showStatusMessage(const QString &text, int timeoutMs)
{
    statusBar()->showMessage(text, timeoutMs);
}

void MainWindow::applyThemeFromSettings()
{
    const int mode = themeMode();
    const bool light = mode == 1 || (mode == 0 && systemPrefersLight());
    applyTheme(light, isBlueAccentSetting() ? 1 : 0);
}

bool MainWindow::openProject(const QString &path)
{
    const QFileInfo file(path);
    const QString text = file.isFile()
        ? Localization::tr("Не удалось открыть «%1»: эта сборка Kelvaris пока не открывает проекты.").arg(file.fileName())
        : Localization::tr("Файл «%1» не найден. Проверь путь к проекту.").arg(path);
    showNotice(this, QMessageBox::Warning, Localization::tr("Открытие проекта"), text);
    showStatusMessage(text);
    return false;
}

void MainWindow::openArduinoWorkspace(const QString &path, int flag)
{
    const QString title = Localization::tr("Arduino — схемы");
    if (!isComponentInstalled(ComponentArduinoGroup, installationDirectory())) {
        showNotice(this, QMessageBox::Information, title, componentInstallHint(ComponentArduinoGroup));
        return;
    }
    showNotice(this, QMessageBox::Information, title,
               Localization::tr("Раздел «Arduino — схемы» пока не входит в эту сборку Kelvaris."));
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ThemeChange && themeMode() == 0 && systemPrefersLight() != isLightTheme())
        applyThemeFromSettings();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

void saveWidgetScreenshot(QWidget *widget, const QString &path)
{
    if (!widget)
        return;
    widget->grab(QRect(QPoint(0, 0), widget->size())).save(path);
}

} // namespace studio
