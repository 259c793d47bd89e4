// Screen fitting and the guided tours shown once per working mode.
#include "mainwindow/Onboarding.h"

#include "mainwindow/MainWindow.h"

#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "mainwindow/GuidedTour.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

namespace studio {

QSize fittingClientSize(const QSize &available, const QSize &frameExtra)
{
    return QSize(std::max(1, available.width() - std::max(0, frameExtra.width())),
                 std::max(1, available.height() - std::max(0, frameExtra.height())));
}

QSize pageMinimumSize(bool workspaceOrArduino, bool home)
{
    if (workspaceOrArduino)
        return QSize(1120, 720);
    return home ? QSize(560, 350) : QSize(680, 540);
}

Onboarding::Onboarding(MainWindow &window)
    : QObject(&window)
    , w(window)
{}

void Onboarding::fitToScreen()
{
    QScreen *current = w.screen();
    if (!current || !w.shell.centralStack)
        return;
    connect(current, &QScreen::availableGeometryChanged, this, &Onboarding::fitToScreen, Qt::UniqueConnection);
    const QSize fitting = fittingClientSize(current->availableGeometry().size(), w.frameGeometry().size() - w.size());
    const bool workspace =
        w.shell.centralStack->currentWidget() == w.shell.workspaceTabs
        || w.shell.centralStack->currentWidget()->objectName() == QLatin1String("arduinoCircuitsWorkspace");
    const QSize wanted = pageMinimumSize(workspace, w.shell.centralStack->currentIndex() == HomePage);
    w.setMinimumSize(wanted.boundedTo(fitting));
    if (!w.isFullScreen() && !w.isMaximized() && (w.width() > fitting.width() || w.height() > fitting.height()))
        w.resize(w.size().boundedTo(fitting));
}

bool Onboarding::onboardingEnabled() const
{
    return QSettings().value(QStringLiteral("onboarding/enabled"), true).toBool();
}

void Onboarding::setOnboardingEnabled(bool enabled, bool reset)
{
    QSettings settings;
    settings.setValue(QStringLiteral("onboarding/enabled"), enabled);
    if (reset)
        settings.remove(QStringLiteral("onboarding/completedModes"));
    if (reset || !enabled)
        stopGuidedTour();
    scheduleOnboarding();
}

void Onboarding::scheduleOnboarding()
{
    if (!w.shell.interactive || onboardingScheduled || !w.isVisible())
        return;
    onboardingScheduled = true;
    QTimer::singleShot(0, this, [this] {
        onboardingScheduled = false;
        startGuidedTourForCurrentMode();
    });
}

QString Onboarding::currentTourMode() const
{
    if (!w.shell.centralStack || !w.shell.workspaceTabs)
        return QString();
    if (w.shell.centralStack->currentIndex() == HomePage)
        return QStringLiteral("home");
    QWidget *page = w.shell.centralStack->currentWidget();
    if (page && page->objectName() == QLatin1String("arduinoCircuitsWorkspace"))
        return QStringLiteral("arduino");
    if (page && page->objectName() == QLatin1String("schematicEditorWorkspace"))
        return QStringLiteral("schematic");
    if (page != w.shell.workspaceTabs)
        return QString();
    const int tab = w.shell.workspaceTabs->currentIndex();
    if (tab == Simulation2DTab)
        return QStringLiteral("2d");
    if (tab == Simulation3DTab)
        return w.blocks().isSimulation3DActive() ? QStringLiteral("water") : QStringLiteral("3d");
    if (w.project().isVisualEditorActive()
        || (w.shell.editorTabs && w.shell.editorTabs->currentWidget()
            && w.shell.editorTabs->currentWidget()->inherits("studio::BlocksEditor")))
        return w.blocks().currentDiagramEditor() ? QStringLiteral("diagram") : QStringLiteral("blocks");
    if (w.shell.editorTabs && w.shell.editorTabs->currentWidget())
        return QStringLiteral("code");
    return QString();
}

QList<GuidedTour::Step> Onboarding::tourSteps(const QString &mode) const
{
    QList<GuidedTour::Step> steps;
    const auto find = [this](const char *name) { return w.findChild<QWidget *>(QString::fromLatin1(name)); };
    const auto add = [&steps](QWidget *target, const char *title, const char *description, int limit = 0) {
        if (target && target->isVisible())
            steps.append({target, Localization::tr(title), Localization::tr(description), limit});
    };
    if (mode == QLatin1String("home")) {
        add(find("homeNewProject"), "Начните с проекта",
            "Создайте проект и выберите контроллер. Здесь же можно открыть готовый проект или отдельную программу.");
        add(find("homeModes"), "Выберите режим работы",
            "Выберите LEGO или Quelta для программирования робота, Arduino для сборки цепей или модель для работы "
            "на полигоне.");
        add(find("homeSettings"), "Настройки обучения",
            "В настройках можно сбросить прохождение и снова открыть подсказки для всех режимов.");
    } else if (mode == QLatin1String("code")) {
        add(w.shell.editorTabs ? w.shell.editorTabs->currentWidget() : nullptr, "Редактор программы",
            "Пишите программу в открытой вкладке. Ctrl+S сохраняет изменения, а Ctrl+F открывает поиск по коду.");
        add(find("commandsTree"), "Команды контроллера",
            "В списке доступны команды выбранного контроллера. Выберите команду, чтобы посмотреть её параметры и "
            "пример.");
        add(find("workspaceModeControls"), "Проверка на модели",
            "Кнопки 2D и 3D передают открытую программу на выбранную модель, если этот режим доступен.");
    } else if (mode == QLatin1String("diagram") || mode == QLatin1String("blocks")) {
        QWidget *editor =
            w.project().isVisualEditorActive() ? w.shell.codeStack->widget(1) : w.shell.editorTabs->currentWidget();
        if (mode == QLatin1String("diagram"))
            add(editor, "Блок-схема программы",
                "Перетащите команды из палитры на поле и соедините их стрелками. Выделите блок, чтобы изменить его "
                "параметры.");
        else
            add(editor, "Программа из блоков",
                "Выберите команды в палитре, перетащите их на поле и соедините в нужном порядке.");
        add(find("workspaceModeControls"), "Проверка программы",
            "Откройте модель, чтобы проверить поведение робота, или вернитесь к своей программе кнопкой «Код».");
    } else if (mode == QLatin1String("2d")) {
        add(find("fieldsMode"), "Полигон 2D",
            "Выберите тип полигона. Можно открыть готовую трассу или собрать своё поле.");
        add(find("addFieldRobot"), "Добавьте робота",
            "Выберите контроллер и конструкцию, затем назначьте роботу программу.");
        add(find("simulationRunControls"), "Управление запуском",
            "Запустите программу, поставьте её на паузу или верните робота в начальное положение.");
    } else if (mode == QLatin1String("3d")) {
        add(w.shell.workspaceTabs->widget(Simulation3DTab), "Полигон 3D",
            "Откройте «Полигоны» над полем и добавьте робота на боковой панели. Кнопки над полем меняют вид камеры.",
            66);
        add(find("workspaceHomeButton"), "Возврат на главную",
            "С главного экрана можно открыть другой режим, в том числе водный полигон.");
    } else if (mode == QLatin1String("water")) {
        add(w.shell.workspaceTabs->widget(Simulation3DTab), "Водный полигон",
            "Подготовьте бассейн, добавьте акваробота и назначьте программу. «Новый вариант» меняет расположение "
            "ворот и портов.",
            66);
        add(find("workspaceHomeButton"), "Возврат на главную",
            "Чтобы перейти к наземной модели, сначала вернитесь на главный экран.");
    } else if (mode == QLatin1String("arduino") && w.arduinoPage().circuitWorkspace()) {
        const auto inPage = [this](const char *name) {
            return w.arduinoPage().circuitWorkspace()->findChild<QWidget *>(QString::fromLatin1(name));
        };
        auto *sections =
            w.arduinoPage().circuitWorkspace()->findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"));
        add(sections ? sections->tabBar() : nullptr, "Код и схема Arduino",
            "Во вкладке «Код» редактируйте скетч, а во вкладке «Схема» собирайте цепь и подключайте компоненты.");
        if (w.arduinoPage().circuitWorkspace()->isCodePageActive())
            add(inPage("arduinoRunControls"), "Проверка скетча",
                "Загрузите скетч на виртуальную модель, чтобы проверить работу цепи, или на подключённую плату.");
        else
            add(inPage("componentCards"), "Компоненты цепи",
                "Перетащите нужные компоненты на поле и соедините выводы проводами.");
    } else if (mode == QLatin1String("schematic") && w.arduinoPage().schematicEditor()) {
        const auto inPage = [this](const char *name) {
            return w.arduinoPage().schematicEditor()->findChild<QWidget *>(QString::fromLatin1(name));
        };
        add(inPage("schematicCatalog"), "Компоненты схемы",
            "Выберите компонент из каталога и разместите его на листе.");
        add(inPage("schematicPaper"), "Лист схемы", "Расположите элементы на листе и соедините их выводы.");
    }
    return steps;
}

void Onboarding::startGuidedTourForCurrentMode()
{
    if (!w.shell.centralStack || !w.shell.workspaceTabs || !w.isVisible() || w.isMinimized()
        || w.projectData.loadingProject)
        return;
    const QString mode = currentTourMode();
    if (tourMode != mode)
        stopGuidedTour();
    if (mode.isEmpty() || mode == tourMode || !onboardingEnabled())
        return;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    if (QApplication::activeWindow() && QApplication::activeWindow() != &w)
        return;
    if (QSettings().value(QStringLiteral("onboarding/completedModes")).toStringList().contains(mode))
        return;
    if ((mode == QLatin1String("3d") || mode == QLatin1String("water")) && !frontend3DReady)
        return;
    const QList<GuidedTour::Step> steps = tourSteps(mode);
    if (steps.isEmpty())
        return;
    if (!tourOverlay) {
        tourOverlay = new GuidedTour(&w);
        connect(tourOverlay, &GuidedTour::finished, this, &Onboarding::markTourCompleted);
        connect(tourOverlay, &GuidedTour::disabled, this, [this] { setOnboardingEnabled(false, false); });
    }
    tourMode = mode;
    tourOverlay->start(steps);
}

void Onboarding::stopGuidedTour()
{
    tourMode.clear();
    if (tourOverlay)
        tourOverlay->stop();
}

void Onboarding::setFrontend3DReady()
{
    frontend3DReady = true;
    scheduleOnboarding();
}

void Onboarding::markTourCompleted()
{
    if (tourMode.isEmpty())
        return;
    QSettings settings;
    QStringList done = settings.value(QStringLiteral("onboarding/completedModes")).toStringList();
    if (!done.contains(tourMode)) {
        done.append(tourMode);
        settings.setValue(QStringLiteral("onboarding/completedModes"), done);
    }
    tourMode.clear();
}

} // namespace studio
