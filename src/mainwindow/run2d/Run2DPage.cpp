// The 2D simulation page: header, tool palette, run controls, the field view
// and the side tabs. Every control forwards to the field view, the World or a
// command of the 2D workspace.
#include "mainwindow/run2d/Run2DController.h"

#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "canvas/RobotSettingsPanel.h"
#include "connections/MemoryGrid.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/SteadyLabel.h"
#include "core/Theme.h"
#include "mainwindow/ToolIcons.h"
#include "simulation/BrickWidget.h"
#include "simulation/ControllerConsole.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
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
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>

namespace studio {

namespace {

// Makes a translated button, adds it to the layout and connects its click. The handler is copied
// into the connection, so the caller may pass a temporary, and the connection ends with the
// button, which is also its context object.
QPushButton *pageButton(QBoxLayout *layout, const char *caption, const QString &objectName,
                        const std::function<void()> &onClick)
{
    auto *button = new QPushButton(Localization::tr(caption));
    button->setObjectName(objectName);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, [onClick] { onClick(); });
    return button;
}

// One drawing tool. The id goes to Canvas::setTool and toolIcon and is matched against the
// canvas's toolChanged signal; the two other strings are source texts for translation.
struct ToolEntry
{
    const char *id;
    const char *tooltip;
    const char *caption;
};

// The order here is the order on the page, two tools to a row, and the first entry is the one
// checked at the start. The eleven entries fill five rows and leave one tool in the sixth.
constexpr ToolEntry kTools[] = {
    {"select", "Выбор / перемещение", "Выбор"},
    {"wall", "Стена", "Стена"},
    {"curvedWall", "Кривая стена", "Кривая стена"},
    {"line", "Линия", "Линия"},
    {"curve", "Кривая Безье", "Кривая"},
    {"rect", "Прямоугольник", "Прямоуг."},
    {"circle", "Эллипс", "Эллипс"},
    {"can", "Банка", "Банка"},
    {"ball", "Мяч", "Мяч"},
    {"zone", "Регион — прямоугольник", "Регион"},
    {"zoneEllipse", "Регион — эллипс", "Область"},
};

// A splitter that stores its state under the given key when a handle is moved. Restoring is left
// to the caller, because it has to wait until the child widgets are in; both sides must use the
// same key.
QSplitter *pageSplitter(const QString &objectName, const QString &settingsKey)
{
    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(objectName);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(7);
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter,
                     [splitter, settingsKey] { QSettings().setValue(settingsKey, splitter->saveState()); });
    return splitter;
}

} // namespace

// Builds the page from the outside in, then connects it. The build methods store the widgets in
// the run state and the connect methods use them without a check, so the building has to come
// first. The field list is filled last.
QWidget *Run2DController::simulationPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("simulationPage"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(6, 6, 6, 6);
    pageLayout->setSpacing(6);

    auto *workspaceSplitter =
        pageSplitter(QStringLiteral("simulationWorkspaceSplitter"), QStringLiteral("workspace/2D/workspaceSplitter"));
    pageLayout->addWidget(workspaceSplitter);

    // Left side: header above the tools splitter.
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(6);
    // These two checkboxes are needed just for the connections below, so they are handed back
    // through pointers and not kept in the run state.
    QCheckBox *grid = nullptr;
    QCheckBox *snap = nullptr;
    leftLayout->addWidget(buildSimulationHeader(&grid, &snap));

    auto *toolsSplitter =
        pageSplitter(QStringLiteral("simulationToolsSplitter"), QStringLiteral("workspace/2D/toolsSplitter"));
    leftLayout->addWidget(toolsSplitter, 1);
    QButtonGroup *toolButtons = nullptr;
    toolsSplitter->addWidget(buildSimulationToolPanel(page, &toolButtons));
    // The canvas is made outside this page and shared through the shell, so it is taken from any
    // earlier parent before the splitter adopts it.
    shell.canvas->setParent(nullptr);
    toolsSplitter->addWidget(shell.canvas);
    // Extra width goes to the canvas at index 1, while the tool panel at index 0 keeps its size.
    toolsSplitter->setStretchFactor(1, 1);
    toolsSplitter->setSizes({210, 690});
    workspaceSplitter->addWidget(left);

    workspaceSplitter->addWidget(buildSimulationSidePanel());
    workspaceSplitter->setStretchFactor(0, 1);
    workspaceSplitter->setSizes({900, 340});
    // Restored after both children are in place, because the saved state holds a size for each of
    // them. Without a saved state the byte array is empty, restoreState changes nothing, and the
    // default sizes set above remain.
    toolsSplitter->restoreState(QSettings().value(QStringLiteral("workspace/2D/toolsSplitter")).toByteArray());
    workspaceSplitter->restoreState(QSettings().value(QStringLiteral("workspace/2D/workspaceSplitter")).toByteArray());

    // Connecting after the controls have their first values keeps the building of the page from
    // writing to the World.
    connectFieldViewControls(grid, snap);
    connectSimulationSettings(toolButtons);
    connectSimulationBuilds();
    refreshFieldPresets();
    return page;
}

// The field list and its commands, the view options and the speed.
QWidget *Run2DController::buildSimulationHeader(QCheckBox **grid, QCheckBox **snap)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("simulationHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    run.fieldsMode = new QComboBox;
    run.fieldsMode->setObjectName(QStringLiteral("fieldsMode"));
    // This row must stay first: refreshFieldPresets, updateFieldPresetButtons and
    // applyFieldSelection take index 0 for the saved fields and higher ones for the catalogue. The
    // data strings are the mode keys that syncFieldControls and showFieldMode search for.
    run.fieldsMode->addItem(Localization::tr("Мои полигоны"), QStringLiteral("polygons"));
    run.fieldsMode->addItem(Localization::tr("Задания"), QStringLiteral("tasks"));
    run.fieldsMode->addItem(Localization::tr("Соревнования"), QStringLiteral("competitions"));
    run.fieldsMode->setCurrentIndex(1);
    headerLayout->addWidget(run.fieldsMode);
    run.fieldPreset = new QComboBox;
    run.fieldPreset->setObjectName(QStringLiteral("fieldPreset"));
    run.fieldPreset->setMinimumContentsLength(10);
    // The width hint comes from the minimum length of 10 characters and not from the longest
    // title, so a long field name can't push the header wider.
    run.fieldPreset->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    headerLayout->addWidget(run.fieldPreset, 1);
    QPushButton *load =
        pageButton(headerLayout, "Загрузить", QStringLiteral("loadFieldPreset"), [this] { applyFieldSelection(); });
    // Loading a field has an entry of its own, apart from the upload to a robot.
    load->setText(Localization::lookup("Загрузить (поле)", "Загрузить"));
    // The object names of this button and its neighbours are what updateFieldPresetButtons looks
    // up to show, hide or enable them.
    pageButton(headerLayout, "Новый вариант", QStringLiteral("newFieldVariant"), [this] { shuffleFieldVariant(); });
    pageButton(headerLayout, "В мои полигоны", QStringLiteral("copyToPersonal"), [this] { copyFieldToPersonal(); });
    pageButton(headerLayout, "Удалить", QStringLiteral("removePersonalField"), [this] { removePersonalField(); });
    pageButton(headerLayout, "Пустое поле", QStringLiteral("clearField"), [this] { clearField(); });
    headerLayout->addWidget(buildSimulationViewOptions(grid, snap));

    run.simulationSpeedBox = new QComboBox;
    run.simulationSpeedBox->setObjectName(QStringLiteral("simulationSpeedBox"));
    // The factor is stored as the row's data, so the handler reads a number and needn't parse a
    // text such as "4×".
    for (int factor : {1, 2, 4, 8})
        run.simulationSpeedBox->addItem(QStringLiteral("%1×").arg(factor), factor);
    run.simulationSpeedBox->setToolTip(Localization::tr("Скорость симуляции"));
    headerLayout->addWidget(run.simulationSpeedBox);
    return header;
}

// The "Настройки 2D" button and the panel of its menu.
QToolButton *Run2DController::buildSimulationViewOptions(QCheckBox **grid, QCheckBox **snap)
{
    auto *options = new QToolButton;
    options->setObjectName(QStringLiteral("simulationViewOptions"));
    options->setText(Localization::tr("Настройки 2D"));
    // The button has no action of its own, so a click opens the menu at once.
    options->setPopupMode(QToolButton::InstantPopup);
    auto *optionsMenu = new QMenu(options);
    auto *panel = new QWidget;
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 6, 10, 6);
    *grid = new QCheckBox(Localization::tr("Сетка"));
    (*grid)->setChecked(true);
    *snap = new QCheckBox(Localization::tr("Привязка 10 см"));
    run.lockCheck = new QCheckBox(Localization::tr("Блокировка элементов"));
    run.regionsCheck = new QCheckBox(Localization::tr("Регионы"));
    run.realismCheck = new QCheckBox(Localization::tr("Реалистичность"));
    for (QWidget *w :
         {static_cast<QWidget *>(*grid), static_cast<QWidget *>(*snap), static_cast<QWidget *>(run.lockCheck),
          static_cast<QWidget *>(run.regionsCheck), static_cast<QWidget *>(run.realismCheck)})
        panelLayout->addWidget(w);
    auto *wearRow = new QHBoxLayout;
    wearRow->addWidget(new QLabel(Localization::tr("Изношенность")));
    run.wearSlider = new QSlider(Qt::Horizontal);
    run.wearSlider->setRange(0, 100);
    // The same value that syncFieldControls shows for a scene without a "wear" entry. Change them
    // together.
    run.wearSlider->setValue(25);
    run.wearSlider->setMinimumWidth(85);
    run.wearSlider->setToolTip(Localization::tr("Изношенность, %"));
    wearRow->addWidget(run.wearSlider, 1);
    panelLayout->addLayout(wearRow);
    auto *dirtRow = new QHBoxLayout;
    auto *dirtLabel = new QLabel(Localization::tr("Загрязнение полигона"));
    dirtRow->addWidget(dirtLabel, 1);
    run.fieldDirt = new QSpinBox;
    run.fieldDirt->setObjectName(QStringLiteral("fieldDirt"));
    run.fieldDirt->setRange(0, 100);
    run.fieldDirt->setSuffix(QStringLiteral(" %"));
    // Without keyboard tracking, typing 75 reports 75 once when the entry is finished. With it, 7
    // would be reported first and written to the World as well.
    run.fieldDirt->setKeyboardTracking(false);
    run.fieldDirt->setAccessibleName(dirtLabel->text());
    dirtLabel->setBuddy(run.fieldDirt);
    dirtRow->addWidget(run.fieldDirt);
    panelLayout->addLayout(dirtRow);
    // A widget action lets the whole panel sit in the menu, so that sliders and checkboxes can be
    // used there. The action takes ownership of the panel, and the menu owns the action.
    auto *panelAction = new QWidgetAction(optionsMenu);
    panelAction->setDefaultWidget(panel);
    optionsMenu->addAction(panelAction);
    options->setMenu(optionsMenu);
    return options;
}

// Left of the field: palette, history, background and error above the run
// controls, the model time and the task's status.
QWidget *Run2DController::buildSimulationToolPanel(QWidget *page, QButtonGroup **toolButtons)
{
    auto *leftPanel = new QWidget;
    leftPanel->setMinimumWidth(196);
    auto *leftPanelLayout = new QVBoxLayout(leftPanel);
    leftPanelLayout->setContentsMargins(0, 0, 0, 0);
    leftPanelLayout->setSpacing(5);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body takes the width of the scroll area, so the error label wraps to it. That is why the
    // horizontal bar can be switched off.
    scroll->setWidgetResizable(true);
    auto *scrollBody = new QWidget;
    auto *scrollLayout = new QVBoxLayout(scrollBody);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    *toolButtons = addToolPalette(scrollLayout, page);
    addDrawingHistory(scrollLayout);
    pageButton(scrollLayout, "Фон…", QString(), [this] {
        const QString path = shell.prompts->openFile(frame, Localization::tr("Фон поля"), QString(),
                                                     Localization::tr("Изображения (*.png *.jpg *.bmp)"));
        // A cancelled dialog gives an empty path, and the present background stays.
        if (!path.isEmpty())
            shell.canvas->setBackgroundImage(path);
    });
    run.simulationError = new QLabel;
    run.simulationError->setObjectName(QStringLiteral("simulationError"));
    // Error text can hold something like "<vector>", which automatic format detection could take
    // for markup and swallow.
    run.simulationError->setTextFormat(Qt::PlainText);
    run.simulationError->setWordWrap(true);
    run.simulationError->setAccessibleName(Localization::tr("Ошибка запуска или выполнения программы"));
    run.simulationError->setStyleSheet(isLightTheme() ? QStringLiteral("color:#982823; padding:4px;")
                                                      : QStringLiteral("color:#ffaaa3; padding:4px;"));
    // Takes no room until there is an error to show; clearRunViews empties and hides it again.
    run.simulationError->hide();
    scrollLayout->addWidget(run.simulationError);
    scrollLayout->addStretch(1);
    scroll->setWidget(scrollBody);
    leftPanelLayout->addWidget(scroll, 1);

    leftPanelLayout->addWidget(buildSimulationRunControls());
    run.simulationTime = new QLabel;
    run.simulationTime->setObjectName(QStringLiteral("simulationTime"));
    run.simulationTime->setAlignment(Qt::AlignCenter);
    run.simulationTime->setToolTip(Localization::tr("Время симуляции с начала запуска"));
    // Its text changes at every refresh of a run: no new layout of the window.
    leftPanelLayout->addWidget(new SteadyLabelFrame(run.simulationTime));
    auto *fit = pageButton(leftPanelLayout, "Вписать поле", QStringLiteral("simulationFitField"),
                           [this] { shell.canvas->fitToView(); });
    Q_UNUSED(fit);
    run.taskStatusLabel = new QLabel(Localization::tr("Свободный полигон"));
    run.taskStatusLabel->setObjectName(QStringLiteral("taskStatusLabel"));
    run.taskStatusLabel->setAlignment(Qt::AlignCenter);
    run.taskStatusLabel->setWordWrap(true);
    leftPanelLayout->addWidget(run.taskStatusLabel);
    return leftPanel;
}

// The drawing tools, two to a row, one checked at a time; the group back.
QButtonGroup *Run2DController::addToolPalette(QVBoxLayout *layout, QWidget *page)
{
    auto *palette = new QGridLayout;
    palette->setSpacing(4);
    // The page is the parent of the group, so the group lives as long as the buttons and can be
    // used by the toolChanged connection.
    auto *toolButtons = new QButtonGroup(page);
    toolButtons->setExclusive(true);
    for (int i = 0; i < int(std::size(kTools)); ++i) {
        const ToolEntry &entry = kTools[i];
        auto *button = new QToolButton;
        const QString id = QString::fromLatin1(entry.id);
        // The id is kept on the button because the toolChanged handler compares it with the
        // canvas's tool.
        button->setProperty("tool", id);
        // The table's captions are UTF-8 and must be read as such. The ids are plain ASCII, for
        // which fromLatin1 is enough.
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
        // Index 5, "rect", lands in row 2, column 1; index 10, "zoneEllipse", in row 5, column 0.
        palette->addWidget(button, i / 2, i % 2);
        // Uses clicked and not toggled, so a button checked from code, as the toolChanged handler
        // does, doesn't send the tool back to the canvas.
        connect(button, &QToolButton::clicked, this, [this, id] { shell.canvas->setTool(id); });
    }
    layout->addLayout(palette);
    return toolButtons;
}

// Undo and redo of the field drawing.
void Run2DController::addDrawingHistory(QVBoxLayout *layout)
{
    auto *historyRow = new QHBoxLayout;
    // The short name picks the icon, the object name and the command, so the pair is built by one
    // loop body.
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
        // The key is captured by value, since the loop variable is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, key] {
            if (key == QLatin1String("undo"))
                shell.canvas->undo();
            else
                shell.canvas->redo();
        });
    }
    layout->addLayout(historyRow);
}

// Start, Stop, back to the start and the graphs.
QWidget *Run2DController::buildSimulationRunControls()
{
    auto *runControls = new QWidget;
    runControls->setObjectName(QStringLiteral("simulationRunControls"));
    auto *runLayout = new QHBoxLayout(runControls);
    runLayout->setContentsMargins(0, 0, 0, 0);
    runLayout->setSpacing(6);
    runLayout->addStretch(1);
    // One row of the table below describes a button: its object name, its icon and its two texts.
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
        button->setFixedSize(42, 42);
        button->setIconSize(QSize(24, 24));
        button->setIcon(toolIcon(QString::fromLatin1(entry.icon)));
        button->setAccessibleName(Localization::translate(QString::fromUtf8(entry.accessible)));
        button->setToolTip(Localization::translate(QString::fromUtf8(entry.tooltip)));
        // Start and Stop are kept in the run state for use outside this method; the two other
        // buttons are reached through their object names.
        if (name == QLatin1String("simulationStart"))
            run.startButton = button;
        else if (name == QLatin1String("simulationStop"))
            run.stopButton = button;
        runLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (name == QLatin1String("simulationStart")) {
                // Start and Stop go through the shell's actions, so the buttons and anything else
                // that uses those actions take the same path. The actions are looked up at the
                // click, and a click without one does nothing.
                if (shell.start2DAction)
                    shell.start2DAction->trigger();
            } else if (name == QLatin1String("simulationStop")) {
                if (shell.stop2DAction)
                    shell.stop2DAction->trigger();
            } else if (name == QLatin1String("simulationReset")) {
                // Programs are stopped before the World is reset, so none of them goes on driving
                // robots that have just been put back. The panel is refreshed last to show the
                // state after the reset.
                windowShell.stopAll();
                shell.world->reset();
                refreshTaskPanel();
            } else {
                // The last branch takes any name not matched above. A further button in the table
                // would open the graphs too unless it gets a branch of its own.
                windowShell.showGraphs();
            }
        });
    }
    runLayout->addStretch(1);
    windowShell.styleSimulationControls(runControls);
    return runControls;
}

// Right of the field: the robot picker above the side tabs.
QWidget *Run2DController::buildSimulationSidePanel()
{
    auto *right = new QWidget;
    right->setMinimumWidth(290);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *pickerRow = new QHBoxLayout;
    // The rows carry robot ids as data. The canvas handlers and showPickedRobot find a robot by
    // that id, not by its row.
    run.robotPicker = new QComboBox;
    run.robotPicker->setObjectName(QStringLiteral("robotPicker"));
    run.robotPicker->setMinimumContentsLength(8);
    pickerRow->addWidget(run.robotPicker, 1);
    auto *add = pageButton(pickerRow, "+", QStringLiteral("addFieldRobot"), [this] { showAddRobotDialog(QString()); });
    add->setToolTip(Localization::tr("Добавить робота"));
    // The caption is a bare sign, which tells a screen reader little, so the tooltip text serves
    // as the accessible name.
    add->setAccessibleName(add->toolTip());
    auto *remove = pageButton(pickerRow, "−", QStringLiteral("removeFieldRobot"), [this] { removeSelectedRobot(); });
    remove->setToolTip(Localization::tr("Убрать робота"));
    remove->setAccessibleName(remove->toolTip());
    rightLayout->addLayout(pickerRow);

    run.sideTabs = new QTabWidget;
    run.sideTabs->setObjectName(QStringLiteral("sideTabs"));
    run.sideTabs->setMinimumWidth(290);
    run.sideTabs->setStyleSheet(QStringLiteral("QTabBar::tab {padding:8px 5px;}"));
    rightLayout->addWidget(run.sideTabs, 1);

    run.sideTabs->addTab(buildReadingsTab(), Localization::tr("Показания"));
    run.sideTabs->addTab(buildSimulationRobotTab(), Localization::tr("Робот"));

    // The grid doesn't write cells itself: an edit is passed to codeEditing through this callback.
    run.robotMemoryGrid = new MemoryGrid([this](const QJsonObject &cells) { codeEditing.editRobotMemory(cells); });
    run.robotMemoryGrid->setObjectName(QStringLiteral("robotMemoryGrid"));
    run.sideTabs->addTab(run.robotMemoryGrid, Localization::tr("Ячейки"));

    run.sideTabs->addTab(buildTaskTab(), Localization::tr("Задание"));

    run.fieldOutput = new QPlainTextEdit;
    run.fieldOutput->setObjectName(QStringLiteral("fieldOutput"));
    run.fieldOutput->setReadOnly(true);
    run.sideTabs->addTab(run.fieldOutput, Localization::tr("Вывод"));
    // Opens on the robot tab although the readings tab stands first. The tab pointer is set by
    // buildSimulationRobotTab, so this line has to follow that call.
    run.sideTabs->setCurrentWidget(run.robotTab);
    return right;
}

// The channels of the chosen robot and their values.
QWidget *Run2DController::buildReadingsTab()
{
    auto *readingsPage = new QWidget;
    auto *readingsLayout = new QVBoxLayout(readingsPage);
    // Two fixed columns and no rows yet; the rows belong to the chosen robot and are filled
    // elsewhere.
    run.readingsTable = new QTableWidget(0, 2);
    run.readingsTable->setObjectName(QStringLiteral("readingsTable"));
    run.readingsTable->setHorizontalHeaderLabels({Localization::tr("Канал"), Localization::tr("Значение")});
    run.readingsTable->verticalHeader()->hide();
    run.readingsTable->horizontalHeader()->setStretchLastSection(true);
    // A channel's name is its whole text: the colour sensor's rows differ at the end.
    run.readingsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    run.readingsTable->setTextElideMode(Qt::ElideMiddle);
    run.readingsTable->setWordWrap(false);
    run.readingsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readingsLayout->addWidget(run.readingsTable, 1);
    // Reads on demand through the same refresh that the task commands use.
    pageButton(readingsLayout, "Прочитать показания", QString(), [this] { refreshTaskPanel(); });
    return readingsPage;
}

// The robot's configuration with its program panel and, below the
// controller button, the screen of its controller.
QWidget *Run2DController::buildSimulationRobotTab()
{
    run.robotTab = configurationPage();
    // The casts rely on configurationPage returning a scroll area whose body has a QVBoxLayout.
    // static_cast doesn't check this, so a change of that page's structure must be followed here.
    auto *robotLayout = static_cast<QVBoxLayout *>(static_cast<QScrollArea *>(run.robotTab)->widget()->layout());
    run.programPanel = new QWidget;
    run.programPanel->setObjectName(QStringLiteral("programPanel"));
    auto *programLayout = new QVBoxLayout(run.programPanel);
    programLayout->setContentsMargins(2, 2, 2, 6);
    run.programLabel = new QLabel;
    run.programLabel->setObjectName(QStringLiteral("programLabel"));
    run.programLabel->setWordWrap(true);
    programLayout->addWidget(run.programLabel);
    // The number passed on is what tells four of these buttons apart: 1 goes with creating, 0 with
    // opening, 2 with blocks and 3 with the diagram.
    pageButton(programLayout, "Создать программу…", QStringLiteral("robotCreateProgram2D"),
               [this] { createOrOpenRobotProgram(1); });
    pageButton(programLayout, "Открыть программу…", QString(), [this] { createOrOpenRobotProgram(0); });
    pageButton(programLayout, "Создать из блоков", QStringLiteral("robotProgramBlocks"),
               [this] { createOrOpenRobotProgram(2); });
    pageButton(programLayout, "Создать блок-схему", QStringLiteral("robotProgramDiagram"),
               [this] { createOrOpenRobotProgram(3); });
    // The robot is read at the click, so the command applies to the one picked then and not to the
    // one shown when the page was built.
    pageButton(programLayout, "Открыть в редакторе", QStringLiteral("robotEditProgram2D"),
               [this] { openRobotProgram(run.robotPicker->currentData().toInt()); });
    pageButton(programLayout, "Убрать программу", QStringLiteral("robotUnbindProgram2D"),
               [this] { unbindRobotProgram(run.robotPicker->currentData().toInt()); });
    pageButton(programLayout, "Готово", QString(), [this] { run.programPanel->hide(); });
    run.programPanel->hide();
    // Position 1 puts the panel right after the first item of the configuration page. It stays
    // hidden until it is asked for.
    robotLayout->insertWidget(1, run.programPanel);
    // The EV3 brick screen (page 0) and the console of other controllers (page 1).
    run.screenStack = new QStackedWidget;
    run.screenStack->setObjectName(QStringLiteral("screenStack"));
    run.brickWidget = new BrickWidget;
    run.brickWidget->setObjectName(QStringLiteral("brickWidget"));
    run.controllerConsole = new ControllerConsole;
    run.controllerConsole->setObjectName(QStringLiteral("controllerConsole"));
    // One handler serves both controller views. The index is checked because an empty picker has
    // no data, and toInt() would turn that into robot id 0.
    const auto pressButton = [this](int mask, bool pressed) {
        if (run.robotPicker->currentIndex() >= 0)
            shell.world->setButtonState(run.robotPicker->currentData().toInt(), mask, pressed);
    };
    connect(run.brickWidget, &BrickWidget::buttonChanged, this, pressButton);
    connect(run.controllerConsole, &ControllerConsole::buttonChanged, this, pressButton);
    run.screenStack->addWidget(run.brickWidget);
    run.screenStack->addWidget(run.controllerConsole);
    run.screenStack->hide();
    // Places the screen directly below the controller button. The button has to sit in this layout
    // itself: for one in a nested layout indexOf gives −1, and the stack would land at position 0,
    // the top.
    robotLayout->insertWidget(
        robotLayout->indexOf(run.robotTab->findChild<QWidget *>(QStringLiteral("fieldControllerButton"))) + 1,
        run.screenStack);
    return run.robotTab;
}

// The task's text, the training switch, its editor and the check.
QWidget *Run2DController::buildTaskTab()
{
    auto *taskPage = new QWidget;
    auto *taskLayout = new QVBoxLayout(taskPage);
    run.taskBrowser = new QTextBrowser;
    run.taskBrowser->setObjectName(QStringLiteral("taskBrowser"));
    run.taskBrowser->setOpenExternalLinks(false);
    taskLayout->addWidget(run.taskBrowser, 1);
    run.trainingCheck = new QCheckBox(Localization::tr("Отключить ограничения (без баллов)"));
    run.trainingCheck->setObjectName(QStringLiteral("trainingCheck"));
    taskLayout->addWidget(run.trainingCheck);
    pageButton(taskLayout, "Редактор задания…", QStringLiteral("editTaskButton"), [this] { editTask(); });
    pageButton(taskLayout, "Проверить условия", QStringLiteral("checkTaskButton"), [this] {
        // A very small step of the World comes before the refresh, so the check works on a world
        // that has just been advanced and doesn't need a running program.
        shell.world->advance(0.001);
        refreshTaskPanel();
    });
    return taskPage;
}

// The view options and the field view's signals back to the page.
void Run2DController::connectFieldViewControls(QCheckBox *grid, QCheckBox *snap)
{
    connect(grid, &QCheckBox::toggled, shell.canvas, &Canvas::setGrid);
    connect(snap, &QCheckBox::toggled, shell.canvas, &Canvas::setSnap);
    // The lock is held in two places: the canvas applies it to editing and the World is told as
    // well. Where the checkbox is set with its signals blocked, as in syncFieldControls, the
    // canvas has to be told separately.
    connect(run.lockCheck, &QCheckBox::toggled, this, [this](bool on) {
        shell.canvas->setLocked(on);
        shell.world->setFieldLocked(on);
    });
    connect(run.regionsCheck, &QCheckBox::toggled, shell.canvas, &Canvas::setShowRegions);
    // Together with the line above this ties checkbox and canvas both ways. It doesn't circle,
    // because setChecked emits toggled just when the state changes.
    connect(shell.canvas, &Canvas::showRegionsChanged, run.regionsCheck, &QCheckBox::setChecked);
    connect(shell.canvas, &Canvas::statusMessage, this,
            [this](const QString &text) { windowShell.showStatusMessage(text, 5000); });
    connect(shell.canvas, &Canvas::selectedRobotChanged, this, [this](int robotId) {
        if (!run.robotPicker)
            return;
        // A robot that isn't in the picker leaves the present choice. For one that is, the
        // picker's handler selects it on the canvas in turn; if that comes back here the row is
        // already current, no signal follows and the exchange ends.
        const int index = run.robotPicker->findData(robotId);
        if (index >= 0)
            run.robotPicker->setCurrentIndex(index);
    });
    connect(shell.canvas, &Canvas::sensorSettingsRequested, this, [this](int robotId, int port) {
        // Sensor settings aren't opened while a simulation runs.
        if (run.simulationRunning)
            return;
        // The robot is picked first, because the picker's handler makes it the active one and
        // updates its panel. Then the tab and the settings for the requested port are shown on top
        // of that.
        if (run.robotPicker && run.robotPicker->findData(robotId) >= 0)
            run.robotPicker->setCurrentIndex(run.robotPicker->findData(robotId));
        if (run.sideTabs && run.robotTab)
            run.sideTabs->setCurrentWidget(run.robotTab);
        if (run.robotSettingsPanel) {
            run.robotSettingsPanel->show();
            run.robotSettingsPanel->showRobot(robotId, port);
        }
    });
}

// Realism, wear and dirt, the speed, the header's lists, the robot picker,
// the training switch and the tool palette.
void Run2DController::connectSimulationSettings(QButtonGroup *toolButtons)
{
    // This handler doesn't ask whether a project is loading. Code that shows a loaded scene
    // therefore has to block the checkbox's signals, as syncFieldControls and
    // showLoadedCatalogField do.
    connect(run.realismCheck, &QCheckBox::toggled, this, [this](bool on) { shell.world->setRealistic(on); });
    connect(run.wearSlider, &QSlider::valueChanged, this, [this](int value) {
        // During a load the value comes from the scene, and writing it back could put one scene's
        // wear into another.
        if (project.loadingProject)
            return;
        // On the Quelta platform wear belongs to the active robot. On other platforms, or with no
        // active robot, the slider sets the value for the World as a whole.
        if (currentPlatform() == RobotPlatform::Quelta && project.activeRobotId >= 0)
            shell.world->setRobotWear(project.activeRobotId, value);
        else
            shell.world->setWear(value);
    });
    connect(run.fieldDirt, &QSpinBox::valueChanged, this, [this](int value) {
        if (!project.loadingProject)
            shell.world->setFieldDirt(value);
    });
    connect(run.simulationSpeedBox, &QComboBox::currentIndexChanged, this,
            [this] { run.simulationSpeed = run.simulationSpeedBox->currentData().toDouble(); });
    connect(run.fieldsMode, &QComboBox::currentIndexChanged, this, [this] {
        // The list must match the new mode before applyFieldSelection reads the chosen entry from
        // it. So a change of mode by hand loads a field at once, while one during a project load
        // just fills the list.
        refreshFieldPresets();
        if (!project.loadingProject)
            applyFieldSelection();
    });
    // Choosing a field updates the buttons and the variant count but loads nothing; loading waits
    // for its button.
    connect(run.fieldPreset, &QComboBox::currentIndexChanged, this, [this] { updateFieldPresetButtons(); });
    connect(run.robotPicker, &QComboBox::currentIndexChanged, this, [this] {
        // With no row chosen the id is −1, which the calls below get in place of the 0 that empty
        // data would give.
        const int id = run.robotPicker->currentIndex() >= 0 ? run.robotPicker->currentData().toInt() : -1;
        shell.canvas->setSelectedRobot(id);
        switchActiveRobot(id);
        updateRobotPanel();
    });
    connect(run.trainingCheck, &QCheckBox::toggled, this, [this](bool on) {
        // The full "anything runs" test of stop2DRun: no change while a run goes.
        if (anythingRuns()) {
            // Puts the switch back to its former state. Unblocked, this would call the handler
            // again with the opposite value.
            const QSignalBlocker blocker(run.trainingCheck);
            run.trainingCheck->setChecked(!on);
            return;
        }
        // Takes the scene as it is and changes the one flag, so robots and field elements pass
        // through unaltered.
        QJsonObject scene = shell.world->scene();
        scene.insert(QStringLiteral("training"), on);
        shell.world->updateScene(scene, nullptr, -1);
    });
    connect(shell.canvas, &Canvas::toolChanged, this, [toolButtons](const QString &tool) {
        // The exclusive group refuses to uncheck its checked button, so setting false on that one
        // has no effect; it is released when the matching button is checked. For a tool without a
        // button the previous one stays checked.
        for (QAbstractButton *button : toolButtons->buttons())
            button->setChecked(button->property("tool").toString() == tool);
    });
}

// A desktop build made for a 2D run reports to the run.
void Run2DController::connectSimulationBuilds()
{
    connect(shell.buildManager, &BuildManager::finished, this,
            [this](bool ok, const QString &executable, BuildManager::Target target) {
                // The build manager also reports builds that have nothing to do with a 2D run.
                // Both conditions must hold: the target is the desktop, and the run has asked for
                // the build.
                if (target == BuildManager::Desktop && run.desktopBuildFor2D)
                    finishSimulationBuild(ok, executable);
            });
    connect(shell.buildManager, &BuildManager::output, this, [this](const QString &text) {
        // The output signal carries no target, so the flag alone decides whether the text belongs
        // to the run.
        if (run.desktopBuildFor2D)
            appendRunOutput(text);
    });
}

} // namespace studio
