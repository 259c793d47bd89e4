// The 2D simulation page: header, tool palette, run controls, the field view
// and the side tabs. Every control forwards to the field view, the World or a
// command of the 2D workspace.
#include "mainwindow/MainWindow.h"

#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "canvas/RobotSettingsPanel.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "editor/CommandDocks.h"
#include "connections/MemoryGrid.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "mainwindow/ToolIcons.h"
#include "simulation/BrickWidget.h"
#include "simulation/ControllerConsole.h"
#include "mainwindow/WorkspaceVisibility.h"
#include "world/World.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QStatusBar>
#include <QComboBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace studio {

namespace {

QPushButton *pageButton(QBoxLayout *layout, const char *caption, const QString &objectName,
                        const std::function<void()> &onClick)
{
    auto *button = new QPushButton(Localization::tr(caption));
    button->setObjectName(objectName);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, [onClick] { onClick(); });
    return button;
}

struct ToolEntry
{
    const char *id;
    const char *tooltip;
    const char *caption;
};

constexpr ToolEntry kTools[] = {
    {"select", "Выбор / перемещение", "Выбор"}, {"wall", "Стена", "Стена"},
    {"curvedWall", "Кривая стена", "Кривая стена"}, {"line", "Линия", "Линия"},
    {"curve", "Кривая Безье", "Кривая"}, {"rect", "Прямоугольник", "Прямоуг."},
    {"circle", "Эллипс", "Эллипс"}, {"can", "Банка", "Банка"}, {"ball", "Мяч", "Мяч"},
    {"zone", "Регион — прямоугольник", "Регион"}, {"zoneEllipse", "Регион — эллипс", "Область"},
};

QSplitter *pageSplitter(const QString &objectName, const QString &settingsKey)
{
    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(objectName);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(7);
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [splitter, settingsKey] {
        QSettings().setValue(settingsKey, splitter->saveState());
    });
    return splitter;
}

// Only the page shown asks for room: a hidden page's minimum width (the 2D
// page's header) would otherwise keep the docks beside the centre narrow.
void sizeToShownPage(QStackedWidget *stack)
{
    if (!stack)
        return;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        QSizePolicy policy = page->sizePolicy();
        if (!page->property("shownPagePolicy").isValid())
            page->setProperty("shownPagePolicy", QVariant::fromValue(policy));
        policy = page->property("shownPagePolicy").value<QSizePolicy>();
        if (page != stack->currentWidget())
            policy = QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        if (policy != page->sizePolicy())
            page->setSizePolicy(policy);
    }
}

} // namespace

QWidget *MainWindow::simulationPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("simulationPage"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(6, 6, 6, 6);
    pageLayout->setSpacing(6);

    auto *workspaceSplitter = pageSplitter(QStringLiteral("simulationWorkspaceSplitter"),
                                           QStringLiteral("workspace/2D/workspaceSplitter"));
    pageLayout->addWidget(workspaceSplitter);

    // Left side: header above the tools splitter.
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(6);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("simulationHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    runState().fieldsMode = new QComboBox;
    runState().fieldsMode->setObjectName(QStringLiteral("fieldsMode"));
    runState().fieldsMode->addItem(Localization::tr("Мои полигоны"), QStringLiteral("polygons"));
    runState().fieldsMode->addItem(Localization::tr("Задания"), QStringLiteral("tasks"));
    runState().fieldsMode->addItem(Localization::tr("Соревнования"), QStringLiteral("competitions"));
    runState().fieldsMode->setCurrentIndex(1);
    headerLayout->addWidget(runState().fieldsMode);
    runState().fieldPreset = new QComboBox;
    runState().fieldPreset->setObjectName(QStringLiteral("fieldPreset"));
    runState().fieldPreset->setMinimumContentsLength(10);
    runState().fieldPreset->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    headerLayout->addWidget(runState().fieldPreset, 1);
    pageButton(headerLayout, "Загрузить", QStringLiteral("loadFieldPreset"), [this] { applyFieldSelection(); });
    pageButton(headerLayout, "Новый вариант", QStringLiteral("newFieldVariant"), [this] { shuffleFieldVariant(); });
    pageButton(headerLayout, "В мои полигоны", QStringLiteral("copyToPersonal"), [this] { copyFieldToPersonal(); });
    pageButton(headerLayout, "Удалить", QStringLiteral("removePersonalField"), [this] { removePersonalField(); });
    pageButton(headerLayout, "Пустое поле", QStringLiteral("clearField"), [this] { clearField(); });

    auto *options = new QToolButton;
    options->setObjectName(QStringLiteral("simulationViewOptions"));
    options->setText(Localization::tr("Настройки 2D"));
    options->setPopupMode(QToolButton::InstantPopup);
    auto *optionsMenu = new QMenu(options);
    auto *panel = new QWidget;
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 6, 10, 6);
    auto *grid = new QCheckBox(Localization::tr("Сетка"));
    grid->setChecked(true);
    auto *snap = new QCheckBox(Localization::tr("Привязка 10 см"));
    runState().lockCheck = new QCheckBox(Localization::tr("Блокировка элементов"));
    runState().regionsCheck = new QCheckBox(Localization::tr("Регионы"));
    runState().realismCheck = new QCheckBox(Localization::tr("Реалистичность"));
    for (QWidget *w : {static_cast<QWidget *>(grid), static_cast<QWidget *>(snap), static_cast<QWidget *>(runState().lockCheck),
                       static_cast<QWidget *>(runState().regionsCheck), static_cast<QWidget *>(runState().realismCheck)})
        panelLayout->addWidget(w);
    auto *wearRow = new QHBoxLayout;
    wearRow->addWidget(new QLabel(Localization::tr("Изношенность")));
    runState().wearSlider = new QSlider(Qt::Horizontal);
    runState().wearSlider->setRange(0, 100);
    runState().wearSlider->setValue(25);
    runState().wearSlider->setMinimumWidth(85);
    runState().wearSlider->setToolTip(Localization::tr("Изношенность, %"));
    wearRow->addWidget(runState().wearSlider, 1);
    panelLayout->addLayout(wearRow);
    auto *dirtRow = new QHBoxLayout;
    auto *dirtLabel = new QLabel(Localization::tr("Загрязнение полигона"));
    dirtRow->addWidget(dirtLabel, 1);
    runState().fieldDirt = new QSpinBox;
    runState().fieldDirt->setObjectName(QStringLiteral("fieldDirt"));
    runState().fieldDirt->setRange(0, 100);
    runState().fieldDirt->setSuffix(QStringLiteral(" %"));
    runState().fieldDirt->setKeyboardTracking(false);
    runState().fieldDirt->setAccessibleName(dirtLabel->text());
    dirtLabel->setBuddy(runState().fieldDirt);
    dirtRow->addWidget(runState().fieldDirt);
    panelLayout->addLayout(dirtRow);
    auto *panelAction = new QWidgetAction(optionsMenu);
    panelAction->setDefaultWidget(panel);
    optionsMenu->addAction(panelAction);
    options->setMenu(optionsMenu);
    headerLayout->addWidget(options);

    runState().simulationSpeedBox = new QComboBox;
    runState().simulationSpeedBox->setObjectName(QStringLiteral("simulationSpeedBox"));
    for (int factor : {1, 2, 4, 8})
        runState().simulationSpeedBox->addItem(QStringLiteral("%1×").arg(factor), factor);
    runState().simulationSpeedBox->setToolTip(Localization::tr("Скорость симуляции"));
    headerLayout->addWidget(runState().simulationSpeedBox);
    leftLayout->addWidget(header);

    auto *toolsSplitter = pageSplitter(QStringLiteral("simulationToolsSplitter"),
                                       QStringLiteral("workspace/2D/toolsSplitter"));
    leftLayout->addWidget(toolsSplitter, 1);

    // Left panel: palette, history, background, error; run controls below.
    auto *leftPanel = new QWidget;
    leftPanel->setMinimumWidth(196);
    auto *leftPanelLayout = new QVBoxLayout(leftPanel);
    leftPanelLayout->setContentsMargins(0, 0, 0, 0);
    leftPanelLayout->setSpacing(5);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *scrollBody = new QWidget;
    auto *scrollLayout = new QVBoxLayout(scrollBody);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    auto *palette = new QGridLayout;
    palette->setSpacing(4);
    auto *toolButtons = new QButtonGroup(page);
    toolButtons->setExclusive(true);
    for (int i = 0; i < int(std::size(kTools)); ++i) {
        const ToolEntry &entry = kTools[i];
        auto *button = new QToolButton;
        const QString id = QString::fromLatin1(entry.id);
        button->setProperty("tool", id);
        button->setToolTip(Localization::translate(QString::fromUtf8(entry.tooltip)));
        button->setText(Localization::translate(QString::fromUtf8(entry.caption)));
        button->setIcon(toolIcon(id));
        button->setIconSize(QSize(29, 29));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setStyleSheet(QStringLiteral("padding:4px 3px;"));
        button->setMinimumSize(88, 62);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCheckable(true);
        button->setChecked(i == 0);
        toolButtons->addButton(button);
        palette->addWidget(button, i / 2, i % 2);
        connect(button, &QToolButton::clicked, this, [this, id] { canvas->setTool(id); });
    }
    scrollLayout->addLayout(palette);
    auto *historyRow = new QHBoxLayout;
    for (const auto &[name, tip] : {std::pair{"undo", "Отменить"}, std::pair{"redo", "Повторить"}}) {
        auto *button = new QPushButton;
        const QString key = QString::fromLatin1(name);
        button->setObjectName(key == QLatin1String("undo") ? QStringLiteral("fieldUndo") : QStringLiteral("fieldRedo"));
        button->setIcon(toolIcon(key));
        button->setIconSize(QSize(32, 32));
        button->setMinimumHeight(42);
        button->setProperty("drawingHistory", key);
        button->setToolTip(Localization::tr(tip));
        historyRow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, key] {
            if (key == QLatin1String("undo"))
                canvas->undo();
            else
                canvas->redo();
        });
    }
    scrollLayout->addLayout(historyRow);
    pageButton(scrollLayout, "Фон…", QString(), [this] {
        const QString path = prompts->openFile(this, Localization::tr("Фон поля"), QString(),
                                               QStringLiteral("Изображения (*.png *.jpg *.bmp)"));
        if (!path.isEmpty())
            canvas->setBackgroundImage(path);
    });
    runState().simulationError = new QLabel;
    runState().simulationError->setObjectName(QStringLiteral("simulationError"));
    runState().simulationError->setTextFormat(Qt::PlainText);
    runState().simulationError->setWordWrap(true);
    runState().simulationError->setAccessibleName(Localization::tr("Ошибка запуска или выполнения программы"));
    runState().simulationError->setStyleSheet(isLightTheme() ? QStringLiteral("color:#982823; padding:4px;")
                                                  : QStringLiteral("color:#ffaaa3; padding:4px;"));
    runState().simulationError->hide();
    runtimeErrorLabel = runState().simulationError;   // the run's errors, start and runtime alike
    scrollLayout->addWidget(runState().simulationError);
    scrollLayout->addStretch(1);
    scroll->setWidget(scrollBody);
    leftPanelLayout->addWidget(scroll, 1);

    auto *runControls = new QWidget;
    runControls->setObjectName(QStringLiteral("simulationRunControls"));
    auto *runLayout = new QHBoxLayout(runControls);
    runLayout->setContentsMargins(0, 0, 0, 0);
    runLayout->setSpacing(6);
    runLayout->addStretch(1);
    struct RunButton
    {
        const char *objectName;
        const char *icon;
        const char *accessible;
        const char *tooltip;
    };
    const RunButton runButtons[] = {
        {"simulationStart", "programStart", "Запустить программу", "Запустить программу в 2D · Ctrl+F5"},
        {"simulationStop", "programStop", "Остановить программу", "Остановить программу · Shift+F5"},
        {"simulationReset", "simulationReset", "На старт", "На старт"},
        {"simulationGraphs", "graphs", "Графики", "Графики показаний"},
    };
    for (const RunButton &entry : runButtons) {
        auto *button = new QPushButton;
        const QString name = QString::fromLatin1(entry.objectName);
        button->setObjectName(name);
        if (name == QLatin1String("simulationStart"))
            simulationStartButton = button;
        else if (name == QLatin1String("simulationStop"))
            simulationStopButton = button;
        button->setFixedSize(42, 42);
        button->setIconSize(QSize(24, 24));
        button->setIcon(toolIcon(QString::fromLatin1(entry.icon)));
        button->setAccessibleName(Localization::translate(QString::fromUtf8(entry.accessible)));
        button->setToolTip(Localization::translate(QString::fromUtf8(entry.tooltip)));
        runLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (name == QLatin1String("simulationStart")) {
                if (start2DAction)
                    start2DAction->trigger();
            } else if (name == QLatin1String("simulationStop")) {
                if (stop2DAction)
                    stop2DAction->trigger();
            } else if (name == QLatin1String("simulationReset")) {
                stopAll();
                world->reset();
                run2D().refreshTaskPanel();
            } else {
                showGraphs();
            }
        });
    }
    runLayout->addStretch(1);
    styleSimulationControls(runControls);
    leftPanelLayout->addWidget(runControls);
    runState().simulationTime = new QLabel;
    runState().simulationTime->setObjectName(QStringLiteral("simulationTime"));
    runState().simulationTime->setAlignment(Qt::AlignCenter);
    runState().simulationTime->setToolTip(Localization::tr("Время симуляции с начала запуска"));
    leftPanelLayout->addWidget(runState().simulationTime);
    auto *fit = pageButton(leftPanelLayout, "Вписать поле", QStringLiteral("simulationFitField"),
                           [this] { canvas->fitToView(); });
    Q_UNUSED(fit);
    runState().taskStatusLabel = new QLabel(Localization::tr("Свободный полигон"));
    runState().taskStatusLabel->setObjectName(QStringLiteral("taskStatusLabel"));
    runState().taskStatusLabel->setAlignment(Qt::AlignCenter);
    runState().taskStatusLabel->setWordWrap(true);
    leftPanelLayout->addWidget(runState().taskStatusLabel);

    toolsSplitter->addWidget(leftPanel);
    canvas->setParent(nullptr);
    toolsSplitter->addWidget(canvas);
    toolsSplitter->setStretchFactor(1, 1);
    toolsSplitter->setSizes({210, 690});
    workspaceSplitter->addWidget(left);

    // Right panel: robot picker and side tabs.
    auto *right = new QWidget;
    right->setMinimumWidth(290);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *pickerRow = new QHBoxLayout;
    runState().robotPicker = new QComboBox;
    runState().robotPicker->setObjectName(QStringLiteral("robotPicker"));
    runState().robotPicker->setMinimumContentsLength(8);
    pickerRow->addWidget(runState().robotPicker, 1);
    auto *add = pageButton(pickerRow, "+", QStringLiteral("addFieldRobot"), [this] { showAddRobotDialog(QString()); });
    add->setToolTip(Localization::tr("Добавить робота"));
    add->setAccessibleName(add->toolTip());
    auto *remove = pageButton(pickerRow, "−", QStringLiteral("removeFieldRobot"), [this] { removeSelectedRobot(); });
    remove->setToolTip(Localization::tr("Убрать робота"));
    remove->setAccessibleName(remove->toolTip());
    rightLayout->addLayout(pickerRow);

    runState().sideTabs = new QTabWidget;
    runState().sideTabs->setObjectName(QStringLiteral("sideTabs"));
    runState().sideTabs->setMinimumWidth(290);
    runState().sideTabs->setStyleSheet(QStringLiteral("QTabBar::tab {padding:8px 5px;}"));
    rightLayout->addWidget(runState().sideTabs, 1);

    auto *readingsPage = new QWidget;
    auto *readingsLayout = new QVBoxLayout(readingsPage);
    runState().readingsTable = new QTableWidget(0, 2);
    runState().readingsTable->setObjectName(QStringLiteral("readingsTable"));
    runState().readingsTable->setHorizontalHeaderLabels({Localization::tr("Канал"), Localization::tr("Значение")});
    runState().readingsTable->verticalHeader()->hide();
    runState().readingsTable->horizontalHeader()->setStretchLastSection(true);
    runState().readingsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readingsLayout->addWidget(runState().readingsTable, 1);
    pageButton(readingsLayout, "Прочитать показания", QString(), [this] { run2D().refreshTaskPanel(); });
    runState().sideTabs->addTab(readingsPage, Localization::tr("Показания"));

    runState().robotTab = configurationPage();
    auto *robotLayout = static_cast<QVBoxLayout *>(static_cast<QScrollArea *>(runState().robotTab)->widget()->layout());
    runState().programPanel = new QWidget;
    runState().programPanel->setObjectName(QStringLiteral("programPanel"));
    auto *programLayout = new QVBoxLayout(runState().programPanel);
    programLayout->setContentsMargins(2, 2, 2, 6);
    runState().programLabel = new QLabel;
    runState().programLabel->setObjectName(QStringLiteral("programLabel"));
    runState().programLabel->setWordWrap(true);
    programLayout->addWidget(runState().programLabel);
    pageButton(programLayout, "Создать программу…", QStringLiteral("robotCreateProgram2D"),
               [this] { createOrOpenRobotProgram(1); });
    pageButton(programLayout, "Открыть программу…", QString(), [this] { createOrOpenRobotProgram(0); });
    pageButton(programLayout, "Создать из блоков", QStringLiteral("robotProgramBlocks"),
               [this] { createOrOpenRobotProgram(2); });
    pageButton(programLayout, "Создать блок-схему", QStringLiteral("robotProgramDiagram"),
               [this] { createOrOpenRobotProgram(3); });
    pageButton(programLayout, "Открыть в редакторе", QStringLiteral("robotEditProgram2D"),
               [this] { openRobotProgram(runState().robotPicker->currentData().toInt()); });
    pageButton(programLayout, "Убрать программу", QStringLiteral("robotUnbindProgram2D"),
               [this] { unbindRobotProgram(runState().robotPicker->currentData().toInt()); });
    pageButton(programLayout, "Готово", QString(), [this] { runState().programPanel->hide(); });
    runState().programPanel->hide();
    robotLayout->insertWidget(1, runState().programPanel);
    // The EV3 brick screen (page 0) and the console of other controllers (page 1).
    runState().screenStack = new QStackedWidget;
    runState().screenStack->setObjectName(QStringLiteral("screenStack"));
    runState().brickWidget = new BrickWidget;
    runState().brickWidget->setObjectName(QStringLiteral("brickWidget"));
    runState().controllerConsole = new ControllerConsole;
    runState().controllerConsole->setObjectName(QStringLiteral("controllerConsole"));
    const auto pressButton = [this](int mask, bool pressed) {
        if (runState().robotPicker->currentIndex() >= 0)
            world->setButtonState(runState().robotPicker->currentData().toInt(), mask, pressed);
    };
    connect(runState().brickWidget, &BrickWidget::buttonChanged, this, pressButton);
    connect(runState().controllerConsole, &ControllerConsole::buttonChanged, this, pressButton);
    runState().screenStack->addWidget(runState().brickWidget);
    runState().screenStack->addWidget(runState().controllerConsole);
    runState().screenStack->hide();
    robotLayout->insertWidget(robotLayout->indexOf(runState().robotTab->findChild<QWidget *>(QStringLiteral("fieldControllerButton"))) + 1,
                              runState().screenStack);
    runState().sideTabs->addTab(runState().robotTab, Localization::tr("Робот"));

    runState().robotMemoryGrid = new MemoryGrid([this](const QJsonObject &cells) { editRobotMemory(cells); });
    runState().robotMemoryGrid->setObjectName(QStringLiteral("robotMemoryGrid"));
    runState().sideTabs->addTab(runState().robotMemoryGrid, Localization::tr("Ячейки"));

    auto *taskPage = new QWidget;
    auto *taskLayout = new QVBoxLayout(taskPage);
    runState().taskBrowser = new QTextBrowser;
    runState().taskBrowser->setObjectName(QStringLiteral("taskBrowser"));
    runState().taskBrowser->setOpenExternalLinks(false);
    taskLayout->addWidget(runState().taskBrowser, 1);
    runState().trainingCheck = new QCheckBox(Localization::tr("Отключить ограничения (без баллов)"));
    runState().trainingCheck->setObjectName(QStringLiteral("trainingCheck"));
    taskLayout->addWidget(runState().trainingCheck);
    pageButton(taskLayout, "Редактор задания…", QStringLiteral("editTaskButton"), [this] { editTask(); });
    pageButton(taskLayout, "Проверить условия", QStringLiteral("checkTaskButton"), [this] {
        world->advance(0.001);
        run2D().refreshTaskPanel();
    });
    runState().sideTabs->addTab(taskPage, Localization::tr("Задание"));

    runState().fieldOutput = new QPlainTextEdit;
    runState().fieldOutput->setObjectName(QStringLiteral("fieldOutput"));
    runState().fieldOutput->setReadOnly(true);
    runState().sideTabs->addTab(runState().fieldOutput, Localization::tr("Вывод"));
    runState().sideTabs->setCurrentWidget(runState().robotTab);

    workspaceSplitter->addWidget(right);
    workspaceSplitter->setStretchFactor(0, 1);
    workspaceSplitter->setSizes({900, 340});
    toolsSplitter->restoreState(QSettings().value(QStringLiteral("workspace/2D/toolsSplitter")).toByteArray());
    workspaceSplitter->restoreState(
        QSettings().value(QStringLiteral("workspace/2D/workspaceSplitter")).toByteArray());

    // Controls.
    connect(grid, &QCheckBox::toggled, canvas, &Canvas::setGrid);
    connect(snap, &QCheckBox::toggled, canvas, &Canvas::setSnap);
    connect(runState().lockCheck, &QCheckBox::toggled, this, [this](bool on) {
        canvas->setLocked(on);
        world->setFieldLocked(on);
    });
    connect(runState().regionsCheck, &QCheckBox::toggled, canvas, &Canvas::setShowRegions);
    connect(canvas, &Canvas::showRegionsChanged, runState().regionsCheck, &QCheckBox::setChecked);
    connect(canvas, &Canvas::statusMessage, this, [this](const QString &text) { statusBar()->showMessage(text, 5000); });
    connect(canvas, &Canvas::selectedRobotChanged, this, [this](int robotId) {
        if (!runState().robotPicker)
            return;
        const int index = runState().robotPicker->findData(robotId);
        if (index >= 0)
            runState().robotPicker->setCurrentIndex(index);
    });
    connect(canvas, &Canvas::sensorSettingsRequested, this, [this](int robotId, int port) {
        if (runState().simulationRunning)
            return;
        if (runState().robotPicker && runState().robotPicker->findData(robotId) >= 0)
            runState().robotPicker->setCurrentIndex(runState().robotPicker->findData(robotId));
        if (runState().sideTabs && runState().robotTab)
            runState().sideTabs->setCurrentWidget(runState().robotTab);
        if (runState().robotSettingsPanel) {
            runState().robotSettingsPanel->show();
            runState().robotSettingsPanel->showRobot(robotId, port);
        }
    });
    connect(runState().realismCheck, &QCheckBox::toggled, this, [this](bool on) { world->setRealistic(on); });
    connect(runState().wearSlider, &QSlider::valueChanged, this, [this](int value) {
        if (loadingProject)
            return;
        if (currentPlatform() == QLatin1String("quelta") && activeRobotId >= 0)
            world->setRobotWear(activeRobotId, value);
        else
            world->setWear(value);
    });
    connect(runState().fieldDirt, &QSpinBox::valueChanged, this, [this](int value) {
        if (!loadingProject)
            world->setFieldDirt(value);
    });
    connect(runState().simulationSpeedBox, &QComboBox::currentIndexChanged, this,
            [this] { runState().simulationSpeed = runState().simulationSpeedBox->currentData().toDouble(); });
    connect(runState().fieldsMode, &QComboBox::currentIndexChanged, this, [this] {
        refreshFieldPresets();
        if (!loadingProject)
            applyFieldSelection();
    });
    connect(runState().fieldPreset, &QComboBox::currentIndexChanged, this, [this] { updateFieldPresetButtons(); });
    connect(runState().robotPicker, &QComboBox::currentIndexChanged, this, [this] {
        const int id = runState().robotPicker->currentIndex() >= 0 ? runState().robotPicker->currentData().toInt() : -1;
        canvas->setSelectedRobot(id);
        switchActiveRobot(id);
        updateRobotPanel();
    });
    connect(runState().trainingCheck, &QCheckBox::toggled, this, [this](bool on) {
        // The full "anything runs" test of stop2DRun: no change while a run goes.
        if (run2D().anythingRuns()) {
            const QSignalBlocker blocker(runState().trainingCheck);
            runState().trainingCheck->setChecked(!on);
            return;
        }
        QJsonObject scene = world->scene();
        scene.insert(QStringLiteral("training"), on);
        world->updateScene(scene, nullptr, -1);
    });
    connect(canvas, &Canvas::toolChanged, this, [toolButtons](const QString &tool) {
        for (QAbstractButton *button : toolButtons->buttons())
            button->setChecked(button->property("tool").toString() == tool);
    });

    connect(buildManager, &BuildManager::finished, this,
            [this](bool ok, const QString &executable, BuildManager::Target target) {
                if (target == BuildManager::Desktop && runState().desktopBuildFor2D)
                    run2D().finishSimulationBuild(ok, executable);
            });
    connect(buildManager, &BuildManager::output, this, [this](const QString &text) {
        if (runState().desktopBuildFor2D)
            run2D().appendRunOutput(text);
    });

    refreshFieldPresets();
    return page;
}

} // namespace studio

namespace studio {

void MainWindow::updateWorkspaceUi()
{
    if (!ShellState::centralStack || !ShellState::workspaceTabs)
        return;
    WorkspaceVisibilityInput in;
    const int page = ShellState::centralStack->currentIndex();
    QWidget *pageWidget = ShellState::centralStack->currentWidget();
    in.workspace = page == WorkspacePage;
    in.tabIndex = ShellState::workspaceTabs->currentIndex();
    in.projectFileSet = !projectFilePath.isEmpty();
    in.editorTabCount = editorTabs ? editorTabs->count() : 0;
    in.visualProgramKind = programLanguage == QLatin1String("blocks") || programLanguage == QLatin1String("diagram");
    in.water = isSimulation3DActive() && page != HomePage;
    in.arduinoPage = arduinoPage().circuitWorkspace() && pageWidget == arduinoPage().circuitWorkspace();
    in.schematicPage = arduinoPage().schematicEditor() && pageWidget == arduinoPage().schematicEditor();
    in.codeAreaShown = !codeStack || codeStack->currentIndex() == 0;
    in.controller3DTab = isController3DTabActive();
    in.visualEditorActive = isVisualEditorActive();
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    in.currentTabIsBlocksEditor = tab && tab->inherits("studio::BlocksEditor");
    in.currentTabIsFlowchart = in.currentTabIsBlocksEditor && tab->property("path").toString().endsWith(QLatin1String(".kvdiagram"), Qt::CaseInsensitive);
    in.diagramEditorFound = currentDiagramEditor() != nullptr;
    in.fullScreen = isFullScreen();
    in.queltaController = currentPlatform() == QLatin1String("quelta");
    auto *helpDock = findChild<QDockWidget *>(QStringLiteral("commandHelpDock"));
    in.helpRequested = helpDock && helpDock->property("helpRequested").toBool();
    in.arduinoSketchPage = arduinoPage().circuitWorkspace() && arduinoPage().circuitWorkspace()->isCodePageActive();
    in.returnToArduino = arduinoPage().returnPending();
    const WorkspaceVisibility v = workspaceVisibility(in);
    sizeToShownPage(ShellState::centralStack);
    sizeToShownPage(ShellState::workspaceTabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly));

    // 1-3: tabs and navigation buttons.
    const int codeIndex = ShellState::workspaceTabs->indexOf(codeStack);
    if (codeIndex >= 0)
        ShellState::workspaceTabs->setTabVisible(codeIndex, v.codeTab || ShellState::workspaceTabs->currentIndex() == codeIndex);
    ShellState::workspaceTabs->setTabVisible(Simulation2DTab, v.tab2D);
    const unsigned component3D = in.water ? ComponentWaterRobots : ComponentSimulation3DGroup;
    const bool installed3D = isComponentInstalled(component3D, installationDirectory());
    ShellState::workspaceTabs->setTabEnabled(Simulation3DTab, installed3D);
    ShellState::workspaceTabs->setTabToolTip(Simulation3DTab, installed3D ? QString() : componentInstallHint(component3D));
    if (openProgramAction)
        openProgramAction->setVisible(v.openProgramButton);
    if (returnToArduinoAction)
        returnToArduinoAction->setVisible(v.returnToArduinoButton);

    // 4-5: the screen, the Arduino menus, the bars.
    if (isVisible())
        fitToScreen();
    arduinoPage().updateArduinoUi(in.arduinoPage);
    menuBar()->setVisible(v.menuBar);
    statusBar()->setVisible(v.statusBar);
    if (!v.projectFilesDialog && projectFilesDialog)
        projectFilesDialog->hide();

    // 6: actions that act on a text editor.
    for (QAction *action : findChildren<QAction *>()) {
        if (action->property("editorOnly").toBool())
            action->setEnabled(v.editorOnlyActions);
    }

    // 7-8: docks.
    for (QDockWidget *dock : findChildren<QDockWidget *>()) {
        bool visible = v.otherDocks;
        if (dock == outputDock)
            visible = v.outputDock;
        else if (dock == arduinoPage().commandsDock())
            visible = v.arduinoCommandsDock;
        else if (dock == commandsDock)
            visible = v.commandTreeDock;
        else if (dock == helpDock)
            visible = v.commandHelpDock;
        if (dock->isVisibleTo(this) != visible)
            dock->setVisible(visible);
    }
    CommandBrowser::updateHelpDockLayout(this);

    // 9: tool bars; the Arduino page keeps its own.
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        if (arduinoPage().circuitWorkspace() && arduinoPage().circuitWorkspace()->isAncestorOf(bar))
            continue;
        bar->setVisible(bar == navigationBar ? v.navigationBar : v.otherToolbars);
    }

    // 10: actions by name.
    const std::pair<const char *, bool> actions[] = {
        {"codeCompileTool", v.compileAndUploadTools}, {"codeUploadTool", v.compileAndUploadTools},
        {"codeDevicesPortsTool", v.devicesPortsTool}, {"arduinoSchematicEditorAction", v.schematicEditorAction},
        {"codeQlFirmwareTool", v.qlFirmwareTool},     {"open2DAction", v.open2DAction},
        {"build2DAction", v.build2DAction},           {"pause2DAction", v.pause2DAction},
        {"uploadProgramAction", v.uploadProgramAction}, {"editorStopProxy", v.editorStopProxy}};
    for (const auto &[name, visible] : actions) {
        if (QAction *action = findChild<QAction *>(QLatin1String(name)))
            action->setVisible(visible);
    }
    if (start2DAction)
        start2DAction->setVisible(v.start2DAction);
    if (QWidget *to2D = findChild<QWidget *>(QStringLiteral("arduinoCodeTo2D")))
        to2D->setVisible(v.arduinoCodeTo2D && !arduinoPage().waterMode());

    // 11.
    updateDiagramMenu();
    scheduleOnboarding();
}

} // namespace studio
