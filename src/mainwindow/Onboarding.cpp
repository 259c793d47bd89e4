// Screen fitting and the guided tours shown once per working mode.
#include "mainwindow/Onboarding.h"

#include "mainwindow/MainWindow.h"

#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "mainwindow/GuidedTour.h"
#include "core/ProgramKind.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

namespace studio {

// Keeps the window within its screen and shows a guided tour once per working mode.
// scheduleOnboarding defers each request to the event loop; startGuidedTourForCurrentMode then
// works out the mode from the page on show, builds steps from widgets found by object name and
// hands them to one reused overlay. tourMode names the tour in progress and is empty when there is
// none. Finishing a tour records its mode in QSettings, while stopping it does not. The 3D and
// water tours also wait for setFrontend3DReady.
QSize fittingClientSize(const QSize &available, const QSize &frameExtra)
{
    // A negative frame difference counts as zero and neither side drops below 1. With 1366 x 768
    // available and a 16 x 39 frame, the client area may take 1350 x 729.
    return QSize(std::max(1, available.width() - std::max(0, frameExtra.width())),
                 std::max(1, available.height() - std::max(0, frameExtra.height())));
}

QSize pageMinimumSize(bool workspaceOrArduino, bool home)
{
    // The workspace size wins if both flags are set. These are preferred minimums, which
    // fitToScreen still cuts to what the screen can hold.
    if (workspaceOrArduino)
        return QSize(1120, 720);
    return home ? QSize(560, 350) : QSize(680, 540);
}

// The window is both the parent and the target of the reference w, so this object must not outlive
// it.
Onboarding::Onboarding(MainWindow &window)
    : QObject(&window)
    , w(window)
{}

void Onboarding::fitToScreen()
{
    QScreen *current = w.screen();
    if (!current || !w.shellState().centralStack)
        return;
    // The slot connects to the signal that calls it, so without UniqueConnection each geometry
    // change would add one more call. A window moved to another screen connects to that one on the
    // next run.
    connect(current, &QScreen::availableGeometryChanged, this, &Onboarding::fitToScreen, Qt::UniqueConnection);
    const QSize fitting = fittingClientSize(current->availableGeometry().size(), w.frameGeometry().size() - w.size());
    const bool workspace =
        w.shellState().centralStack->currentWidget() == w.shellState().workspaceTabs
        || w.shellState().centralStack->currentWidget()->objectName() == QLatin1String("arduinoCircuitsWorkspace");
    const QSize wanted = pageMinimumSize(workspace, w.shellState().centralStack->currentIndex() == HomePage);
    // The minimum is lowered before the resize below, because Qt will not shrink a window under
    // its minimum size. If 1024 x 700 fits, the workspace minimum of 1120 x 720 becomes 1024 x
    // 700.
    w.setMinimumSize(wanted.boundedTo(fitting));
    // The window is only ever shrunk here. Full-screen and maximized windows keep the size the
    // window system gave them.
    if (!w.isFullScreen() && !w.isMaximized() && (w.width() > fitting.width() || w.height() > fitting.height()))
        w.resize(w.size().boundedTo(fitting));
}

bool Onboarding::onboardingEnabled() const
{
    // A missing setting counts as enabled, so tours appear on a first start.
    return QSettings().value(QStringLiteral("onboarding/enabled"), true).toBool();
}

void Onboarding::setOnboardingEnabled(bool enabled, bool reset)
{
    QSettings settings;
    settings.setValue(QStringLiteral("onboarding/enabled"), enabled);
    if (reset)
        settings.remove(QStringLiteral("onboarding/completedModes"));
    // A running tour is stopped on reset as well; otherwise its mode would still equal tourMode
    // and the start scheduled below would do nothing.
    if (reset || !enabled)
        stopGuidedTour();
    scheduleOnboarding();
}

void Onboarding::scheduleOnboarding()
{
    if (!w.shellState().interactive || onboardingScheduled || !w.isVisible())
        return;
    onboardingScheduled = true;
    // The zero timer waits until the current event is handled, so the mode is read after a page
    // change has finished. Requests made meanwhile collapse into this one through the flag.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the start, so that a request made during it is queued and not lost.
        onboardingScheduled = false;
        startGuidedTourForCurrentMode();
    });
}

QString Onboarding::currentTourMode() const
{
    // An empty result means that the page has no tour, and the caller then only stops the one in
    // progress.
    if (!w.shellState().centralStack || !w.shellState().workspaceTabs)
        return QString();
    if (w.shellState().centralStack->currentIndex() == HomePage)
        return QStringLiteral("home");
    QWidget *page = w.shellState().centralStack->currentWidget();
    if (page && page->objectName() == QLatin1String("arduinoCircuitsWorkspace"))
        return QStringLiteral("arduino");
    if (page && page->objectName() == QLatin1String("schematicEditorWorkspace"))
        return QStringLiteral("schematic");
    if (page != w.shellState().workspaceTabs)
        return QString();
    const int tab = w.shellState().workspaceTabs->currentIndex();
    if (tab == Simulation2DTab)
        return QStringLiteral("2d");
    // The land and water fields share one tab, so the tab index alone cannot tell their tours
    // apart.
    if (tab == Simulation3DTab)
        return w.blocks().isSimulation3DActive() ? QStringLiteral("water") : QStringLiteral("3d");
    // A visual editor in a tab is also a current editor widget, so this test has to come before
    // the one for "code".
    if (w.project().isVisualEditorActive()
        || (w.shellState().editorTabs && w.shellState().editorTabs->currentWidget()
            && w.shellState().editorTabs->currentWidget()->inherits("studio::BlocksEditor")))
        return programKindKey(w.blocks().currentDiagramEditor() ? VisualKind::Diagram : VisualKind::Blocks);
    if (w.shellState().editorTabs && w.shellState().editorTabs->currentWidget())
        return QStringLiteral("code");
    return QString();
}

namespace {

using TourSteps = QList<GuidedTour::Step>;

// Adds a step for a target that is on screen; hidden or missing targets are skipped.
struct StepAdder
{
    // Held by reference: the list must outlive the adder, and each call appends straight to the
    // caller's steps.
    TourSteps &steps;
    void operator()(QWidget *target, const char *title, const char *description, int limit = 0) const
    {
        // isVisible is also false when a parent is hidden, so a tour covers only what is on screen
        // at the moment it is built.
        if (target && target->isVisible())
            steps.append({target, Localization::tr(title), Localization::tr(description), limit});
    }
};

QWidget *childNamed(const QObject &parent, const char *name)
{
    // The search goes through all levels below the parent. A name that matches nothing gives null,
    // so renaming a widget's object drops its step without any message.
    return parent.findChild<QWidget *>(QString::fromLatin1(name));
}

void addHomeSteps(TourSteps &steps, const QObject &window)
{
    const StepAdder add{steps};
    add(childNamed(window, "homeNewProject"), "Начните с проекта",
        "Создайте проект и выберите контроллер. Здесь же можно открыть готовый проект или отдельную программу.");
    add(childNamed(window, "homeModes"), "Выберите режим работы",
        "Выберите LEGO или Quelta для программирования робота, Arduino для сборки цепей или модель для работы "
        "на полигоне.");
    add(childNamed(window, "homeSettings"), "Настройки обучения",
        "В настройках можно сбросить прохождение и снова открыть подсказки для всех режимов.");
}

void addCodeSteps(TourSteps &steps, const QObject &window, QWidget *editor)
{
    const StepAdder add{steps};
    // The editor may be null when no tab is open; the adder then skips this step and keeps the
    // others.
    add(editor, "Редактор программы",
        "Пишите программу в открытой вкладке. Ctrl+S сохраняет изменения, а Ctrl+F открывает поиск по коду.");
    add(childNamed(window, "commandsTree"), "Команды контроллера",
        "В списке доступны команды выбранного контроллера. Выберите команду, чтобы посмотреть её параметры и "
        "пример.");
    add(childNamed(window, "workspaceModeControls"), "Проверка на модели",
        "Кнопки 2D и 3D передают открытую программу на выбранную модель, если этот режим доступен.");
}

// The tour of a flowchart (diagram) or a blocks program.
void addVisualSteps(TourSteps &steps, const QObject &window, QWidget *editor, bool diagram)
{
    const StepAdder add{steps};
    // Diagrams and blocks differ only in the first step and share the second.
    if (diagram)
        add(editor, "Блок-схема программы",
            "Перетащите команды из палитры на поле и соедините их стрелками. Выделите блок, чтобы изменить его "
            "параметры.");
    else
        add(editor, "Программа из блоков",
            "Выберите команды в палитре, перетащите их на поле и соедините в нужном порядке.");
    add(childNamed(window, "workspaceModeControls"), "Проверка программы",
        "Откройте модель, чтобы проверить поведение робота, или вернитесь к своей программе кнопкой «Код».");
}

void addField2DSteps(TourSteps &steps, const QObject &window)
{
    const StepAdder add{steps};
    add(childNamed(window, "fieldsMode"), "Полигон 2D",
        "Выберите тип полигона. Можно открыть готовую трассу или собрать своё поле.");
    add(childNamed(window, "addFieldRobot"), "Добавьте робота",
        "Выберите контроллер и конструкцию, затем назначьте роботу программу.");
    add(childNamed(window, "simulationRunControls"), "Управление запуском",
        "Запустите программу, поставьте её на паузу или верните робота в начальное положение.");
}

void addField3DSteps(TourSteps &steps, const QObject &window, QWidget *page)
{
    const StepAdder add{steps};
    // The target is the whole 3D page, not a control within it.
    add(page, "Полигон 3D",
        "Откройте «Полигоны» над полем и добавьте робота на боковой панели. Кнопки над полем меняют вид камеры.", 66);
    add(childNamed(window, "workspaceHomeButton"), "Возврат на главную",
        "С главного экрана можно открыть другой режим, в том числе водный полигон.");
}

void addWaterSteps(TourSteps &steps, const QObject &window, QWidget *page)
{
    const StepAdder add{steps};
    add(page, "Водный полигон",
        "Подготовьте бассейн, добавьте акваробота и назначьте программу. «Новый вариант» меняет расположение "
        "ворот и портов.",
        66);
    add(childNamed(window, "workspaceHomeButton"), "Возврат на главную",
        "Чтобы перейти к наземной модели, сначала вернитесь на главный экран.");
}

void addCircuitSteps(TourSteps &steps, const arduino::CircuitWorkspace &page)
{
    const StepAdder add{steps};
    auto *sections = page.findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"));
    // Without the section tabs a null target is passed, which the adder skips.
    add(sections ? sections->tabBar() : nullptr, "Код и схема Arduino",
        "Во вкладке «Код» редактируйте скетч, а во вкладке «Схема» собирайте цепь и подключайте компоненты.");
    // The second step depends on the section open when the tour is built. Both variants count as
    // the one mode "arduino", so finishing either marks it as seen.
    if (page.isCodePageActive())
        add(childNamed(page, "arduinoRunControls"), "Проверка скетча",
            "Загрузите скетч на виртуальную модель, чтобы проверить работу цепи, или на подключённую плату.");
    else
        add(childNamed(page, "componentCards"), "Компоненты цепи",
            "Перетащите нужные компоненты на поле и соедините выводы проводами.");
}

void addSchematicSteps(TourSteps &steps, const arduino::SchematicWorkspace &page)
{
    const StepAdder add{steps};
    // Looked up within the schematic page, not the whole window.
    add(childNamed(page, "schematicCatalog"), "Компоненты схемы",
        "Выберите компонент из каталога и разместите его на листе.");
    add(childNamed(page, "schematicPaper"), "Лист схемы", "Расположите элементы на листе и соедините их выводы.");
}

} // namespace

QList<GuidedTour::Step> Onboarding::tourSteps(const QString &mode) const
{
    TourSteps steps;
    if (mode == QLatin1String("home")) {
        addHomeSteps(steps, w);
    } else if (mode == QLatin1String("code")) {
        addCodeSteps(steps, w, w.shellState().editorTabs ? w.shellState().editorTabs->currentWidget() : nullptr);
    } else if (programKindOf(mode).isVisual()) {
        // currentTourMode gives a visual mode only if the visual editor is active or a
        // BlocksEditor is the current tab, so editorTabs is not null in the second case.
        QWidget *editor = w.project().isVisualEditorActive() ? w.shellState().codeStack->widget(1)
                                                             : w.shellState().editorTabs->currentWidget();
        addVisualSteps(steps, w, editor, programKindOf(mode) == VisualKind::Diagram);
    } else if (mode == QLatin1String("2d")) {
        addField2DSteps(steps, w);
    } else if (mode == QLatin1String("3d")) {
        addField3DSteps(steps, w, w.shellState().workspaceTabs->widget(Simulation3DTab));
    } else if (mode == QLatin1String("water")) {
        addWaterSteps(steps, w, w.shellState().workspaceTabs->widget(Simulation3DTab));
    } else if (mode == QLatin1String("arduino") && w.arduinoPage().circuitWorkspace()) {
        // Until the circuit workspace exists no branch applies and the list stays empty.
        addCircuitSteps(steps, *w.arduinoPage().circuitWorkspace());
    } else if (mode == QLatin1String("schematic") && w.arduinoPage().schematicEditor()) {
        addSchematicSteps(steps, *w.arduinoPage().schematicEditor());
    }
    return steps;
}

void Onboarding::startGuidedTourForCurrentMode()
{
    if (!w.shellState().centralStack || !w.shellState().workspaceTabs || !w.isVisible() || w.isMinimized()
        || w.projectState().loadingProject)
        return;
    const QString mode = currentTourMode();
    // Done before the other conditions, so that an old tour never stays over a page it does not
    // describe, even if no new one may start.
    if (tourMode != mode)
        stopGuidedTour();
    if (mode.isEmpty() || mode == tourMode || !onboardingEnabled())
        return;
    // Nothing here tries again once the dialog or popup closes; the tour waits for the next
    // scheduleOnboarding call.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    // With no active window at all, as when another application has the focus, the tour may still
    // start.
    if (QApplication::activeWindow() && QApplication::activeWindow() != &w)
        return;
    if (QSettings().value(QStringLiteral("onboarding/completedModes")).toStringList().contains(mode))
        return;
    if ((mode == QLatin1String("3d") || mode == QLatin1String("water")) && !frontend3DReady)
        return;
    const QList<GuidedTour::Step> steps = tourSteps(mode);
    // An empty tour is not recorded as completed, so the mode gets another chance on a later
    // request.
    if (steps.isEmpty())
        return;
    // One overlay serves all modes and is connected only when created, so a finished tour is
    // handled once.
    if (!tourOverlay) {
        tourOverlay = new GuidedTour(&w);
        connect(tourOverlay, &GuidedTour::finished, this, &Onboarding::markTourCompleted);
        connect(tourOverlay, &GuidedTour::disabled, this, [this] { setOnboardingEnabled(false, false); });
    }
    // Set before start(), because markTourCompleted ignores a finish that comes while tourMode is
    // empty.
    tourMode = mode;
    tourOverlay->start(steps);
}

void Onboarding::stopGuidedTour()
{
    // Cleared before stop(), so that a finished signal sent while stopping could not mark the tour
    // as completed.
    tourMode.clear();
    if (tourOverlay)
        tourOverlay->stop();
}

void Onboarding::setFrontend3DReady()
{
    frontend3DReady = true;
    // An earlier request for the 3D or water tour may have been turned away for want of the flag,
    // so it is made again.
    scheduleOnboarding();
}

void Onboarding::markTourCompleted()
{
    if (tourMode.isEmpty())
        return;
    QSettings settings;
    QStringList done = settings.value(QStringLiteral("onboarding/completedModes")).toStringList();
    // Each mode is stored once, however often its tour is finished.
    if (!done.contains(tourMode)) {
        done.append(tourMode);
        settings.setValue(QStringLiteral("onboarding/completedModes"), done);
    }
    tourMode.clear();
}

} // namespace studio
