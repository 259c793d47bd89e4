// The page layout of the circuit workspace, its actions and the small
// handlers that tie the widgets to the editing code.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/CircuitScope.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/ComponentCards.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/ScopeText.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "arduino/reference/ArduinoReference.h"
#include "sources/LiveSyntaxCheck.h"
#include "arduino/components/ArduinoBoard.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

namespace studio::arduino {

namespace {

// The text and the tip are translation keys, looked up here once when the action is made. The
// object name is not translated, so it stays the same in every language.
QAction *toolbarAction(QToolBar *bar, const char *text, const char *tip, const char *name)
{
    QAction *action = bar->addAction(Localization::tr(text));
    action->setToolTip(Localization::tr(tip));
    action->setObjectName(QLatin1String(name));
    return action;
}

// The model time label, which a run rewrites at every shown frame: it fills
// its own rectangle with the background of the widget that paints under it,
// so a new time repaints the label alone, not the page and window beneath.
class ModelTimeLabel : public QLabel
{
public:
    ModelTimeLabel(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        // The attribute tells Qt not to paint the parents beneath this label first. In return
        // paintEvent has to cover the whole exposed area itself, otherwise old digits would stay
        // visible under the new ones.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    bool event(QEvent *event) override
    {
        // The base class runs first because its own handling of the polish and style events may
        // clear the attribute; setting it before the call could be undone by that call.
        const bool done = QLabel::event(event);
        // a style sheet's polish makes a label with a background rule see-through
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setAttribute(Qt::WA_OpaquePaintEvent);
        return done;
    }

    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent opens its own, as two
            // painters may not be active on one widget at the same time. Only the exposed
            // rectangle is filled, which is all that Qt asks to be redrawn.
            QPainter painter(this);
            painter.fillRect(event->rect(), underBrush());
        }
        QLabel::paintEvent(event);
    }

private:
    // The first ancestor that paints a background, as the widget painting
    // does: filled, styled or the window itself.
    QBrush underBrush() const
    {
        // The walk normally ends at the window at the latest, since isWindow accepts it even when
        // it neither fills its background nor is styled. The brush comes from the palette and
        // background role of the widget found, so it follows a palette change with no cached copy.
        for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (w->autoFillBackground() || w->testAttribute(Qt::WA_StyledBackground) || w->isWindow())
                return w->palette().brush(w->backgroundRole());
        }
        // Reached only when the label has no parent at all, because any chain of parents ends in a
        // window.
        return palette().brush(QPalette::Window);
    }
};

} // namespace

// The order of the calls is part of the design. The rows stack in root in call order: three bars,
// the section tabs, the output panel and the status row. Later steps also use what earlier ones
// made: the popover needs the view and the circuit bar, connectView needs the complete list of
// page actions, the status row needs outputToggleAction, and the run buttons need the actions from
// buildRunActions.
void CircuitWorkspace::Impl::buildUi()
{
    auto *root = new QVBoxLayout(owner);
    root->setContentsMargins(6, 4, 6, 4);
    root->setSpacing(4);
    QToolBar *circuitBar = buildCircuitBar(root);
    buildConnectionBar(root);
    buildRunActions(root);
    sectionTabs = new QTabWidget(owner);
    sectionTabs->setObjectName(QStringLiteral("arduinoSectionTabs"));
    sectionTabs->setDocumentMode(true);
    root->addWidget(sectionTabs, 1);
    // The code page is added first and the assembly page second, which gives them the indexes 0
    // and 1. The undo and redo handlers, switchSection and positionRunControls compare against
    // these numbers, so a new page in front of them would break all of these.
    buildCodePage();
    buildAssemblyPage();
    buildComponentPopover(circuitBar);
    connectView();
    buildOutputPanel(root);
    buildOutputActions();
    buildStatusRow(root);
    buildRunControls();
    connectEditing();
    connectServices();
    // This has to wait for buildStatusRow, which creates the label.
    if (toolchain->isPreparing())
        statusLabel->setText(Localization::tr("Подготовка Arduino и библиотек…"));
}

// The project, editing and view actions above the page.
QToolBar *CircuitWorkspace::Impl::buildCircuitBar(QVBoxLayout *root)
{
    auto *circuitBar = new QToolBar(owner);
    circuitBar->setObjectName(QStringLiteral("circuitToolbar"));
    circuitBar->setMovable(false);
    root->addWidget(circuitBar);
    // An unfinished wire is dropped before the request to leave goes out, so that none is left
    // half drawn on the view.
    QObject::connect(toolbarAction(circuitBar, "← Начало", "Вернуться на начальный экран", "circuitHome"),
                     &QAction::triggered, owner, [this] {
                         cancelWireDrawing(false);
                         emit owner->closeRequested();
                     });
    QObject::connect(toolbarAction(circuitBar, "Тема", "Переключить светлую и тёмную темы", "circuitTheme"),
                     &QAction::triggered, owner, [this] { emit owner->themeToggleRequested(); });
    QObject::connect(toolbarAction(circuitBar, "Новая", "Создать проект", "circuitNew"), &QAction::triggered, owner,
                     [this] {
                         // The current project is replaced only if maybeSave agrees; a false
                         // answer leaves everything as it was.
                         if (maybeSave())
                             owner->newProject(QString());
                     });
    QObject::connect(toolbarAction(circuitBar, "Открыть", "Открыть проект Arduino", "circuitOpen"), &QAction::triggered,
                     owner, [this] { openProjectFromDialog(); });
    QObject::connect(toolbarAction(circuitBar, "Сохранить", "Схема и код в одном файле (Ctrl+S)", "circuitSave"),
                     &QAction::triggered, owner, [this] { saveProject(false); });
    QObject::connect(
        toolbarAction(circuitBar, "Сохранить как…", "Сохранить копию схемы и кода (Ctrl+Shift+S)", "circuitSaveAs"),
        &QAction::triggered, owner, [this] { saveProject(true); });
    circuitBar->addSeparator();
    // On the code page undo and redo belong to the sketch editor.
    QObject::connect(toolbarAction(circuitBar, "↶", "Отменить", "circuitUndo"), &QAction::triggered, owner, [this] {
        // Index 0 is the code page, where each editor keeps its own history. The return applies
        // even when no editor is open, so the button never changes the circuit while the user
        // cannot see it.
        if (sectionTabs->currentIndex() == 0) {
            if (auto *editor = qobject_cast<QPlainTextEdit *>(sourceTabs->currentWidget()))
                editor->undo();
            return;
        }
        undoStack->undo();
    });
    QObject::connect(toolbarAction(circuitBar, "↷", "Повторить", "circuitRedo"), &QAction::triggered, owner, [this] {
        // The same split as for undo: the visible editor's history on the code page, the circuit's
        // undoStack elsewhere.
        if (sectionTabs->currentIndex() == 0) {
            if (auto *editor = qobject_cast<QPlainTextEdit *>(sourceTabs->currentWidget()))
                editor->redo();
            return;
        }
        undoStack->redo();
    });
    QAction *rotate =
        toolbarAction(circuitBar, "Повернуть", "Повернуть выделенные компоненты на 90° (R)", "circuitRotate");
    QObject::connect(rotate, &QAction::triggered, owner, [this] { rotateSelection(); });
    QAction *duplicate = toolbarAction(circuitBar, "Дублировать",
                                       "Дублировать выделенные компоненты и их провода (Ctrl+D)", "circuitCopy");
    QObject::connect(duplicate, &QAction::triggered, owner, [this] { duplicateSelection(); });
    QAction *remove = toolbarAction(circuitBar, "Удалить", "Удалить выделенное (Del)", "circuitDelete");
    QObject::connect(remove, &QAction::triggered, owner, [this] { deleteSelection(); });
    QAction *fit = toolbarAction(circuitBar, "Вписать", "Показать всю схему", "circuitFit");
    QObject::connect(fit, &QAction::triggered, owner, [this] {
        // With no components there is nothing to fit and the view stays as it is. Otherwise 40
        // scene units are added on each side: bounds of 200 by 100 at (0, 0) become 280 by 180 at
        // (-40, -40), so that items do not touch the edges.
        if (!document.components.isEmpty() && view)
            view->fitToRect(scene->itemsBoundingRect().adjusted(-40, -40, 40, 40));
    });
    // These actions make sense only on the assembly page, and switchSection shows and hides them
    // through this list. The list is assigned here and buildComponentPopover appends to it later;
    // in the reverse order the assignment would drop the appended action.
    circuitPageActions = {rotate, duplicate, remove, fit};
    return circuitBar;
}

// The board and port choices and the board actions.
void CircuitWorkspace::Impl::buildConnectionBar(QVBoxLayout *root)
{
    auto *connectionBar = new QToolBar(owner);
    connectionBar->setObjectName(QStringLiteral("arduinoConnectionToolbar"));
    connectionBar->setMovable(false);
    root->addWidget(connectionBar);
    auto *boardLabel = new QLabel(Localization::tr("Плата: "), connectionBar);
    boardLabel->setObjectName(QStringLiteral("arduinoBoardLabel"));
    connectionBar->addWidget(boardLabel);
    boardCombo = new QComboBox(connectionBar);
    boardCombo->setObjectName(QStringLiteral("arduinoBoard"));
    boardCombo->setAccessibleName(Localization::tr("Модель платы Arduino"));
    boardCombo->setMinimumWidth(155);
    // The second argument is the board id that the program works with: it is compared with
    // document.board, stored there, and passed to isBoardAvailable. The visible text may be
    // translated or reworded freely, but the ids must stay stable.
    boardCombo->addItem(QStringLiteral("Uno R3"), QStringLiteral("uno"));
    boardCombo->addItem(QStringLiteral("Nano (ATmega328P)"), QStringLiteral("nano"));
    boardCombo->addItem(Localization::tr("Nano (старый загрузчик)"), QStringLiteral("nano-old"));
    boardCombo->addItem(QStringLiteral("Mega 2560"), QStringLiteral("mega"));
    connectionBar->addWidget(boardCombo);
    connectionBar->addSeparator();
    auto *portLabel = new QLabel(Localization::tr("Порт: "), connectionBar);
    portLabel->setObjectName(QStringLiteral("arduinoPortLabel"));
    connectionBar->addWidget(portLabel);
    portCombo = new QComboBox(connectionBar);
    portCombo->setObjectName(QStringLiteral("arduinoPort"));
    portCombo->setAccessibleName(Localization::tr("COM-порт подключённой платы"));
    // The field is editable, so a port name can be typed in when the list does not offer it. Code
    // that reads the port has to use currentText, because typed text need not match any item.
    portCombo->setEditable(true);
    const QString portHint = Localization::tr("Выбери COM-порт");
    portCombo->lineEdit()->setPlaceholderText(portHint);
    // Wide enough for the hint in the font it is shown with.
    portCombo->setMinimumContentsLength(int(portHint.size()) + 1);
    // With this policy the width follows the minimum length set above instead of the items, so a
    // long port description does not stretch the bar.
    portCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connectionBar->addWidget(portCombo);
    QAction *connect = connectionBar->addAction(Localization::tr("Подключить плату"));
    connect->setObjectName(QStringLiteral("arduinoConnect"));
    connect->setToolTip(Localization::tr("Найти подключённые платы и выбрать порт для загрузки"));
    openMessagesAction = connectionBar->addAction(Localization::tr("Открыть сообщения платы"));
    openMessagesAction->setObjectName(QStringLiteral("arduinoOpenMessages"));
    QObject::connect(connect, &QAction::triggered, owner, [this] { searchBoards(); });
    QObject::connect(openMessagesAction, &QAction::triggered, owner, [this] { openMessages(); });
    QAction *addLibrary = connectionBar->addAction(Localization::tr("Добавить библиотеку"));
    addLibrary->setObjectName(QStringLiteral("arduinoAddLibrary"));
    QObject::connect(addLibrary, &QAction::triggered, owner, [this] { showLibrariesDialog(); });
}

// The check action on its tool bar, and the run, upload and stop actions.
void CircuitWorkspace::Impl::buildRunActions(QVBoxLayout *root)
{
    auto *buildBar = new QToolBar(owner);
    buildBar->setObjectName(QStringLiteral("arduinoBuildToolbar"));
    buildBar->setMovable(false);
    root->addWidget(buildBar);
    // Only the check action sits on this bar. The other three belong to owner and get their
    // buttons in buildRunControls, which is why they are created here without being added to a
    // widget.
    compileAction = buildBar->addAction(Localization::tr("Проверить код"));
    compileAction->setObjectName(QStringLiteral("arduinoCompile"));
    simulateAction = new QAction(Localization::tr("Загрузить на виртуальную модель"), owner);
    simulateAction->setObjectName(QStringLiteral("circuitSimulate"));
    uploadAction = new QAction(Localization::tr("Загрузить на плату"), owner);
    uploadAction->setObjectName(QStringLiteral("arduinoUpload"));
    stopAction = new QAction(Localization::tr("Остановить модель"), owner);
    stopAction->setObjectName(QStringLiteral("circuitStop"));
    stopAction->setToolTip(Localization::tr("Остановить модель или отменить текущее действие с платой"));
    QObject::connect(stopAction, &QAction::triggered, owner, [this] {
        // Both flags are cleared before the toolchain is cancelled, so that a build ending because
        // of the cancel no longer finds a request to go on to a run or an upload.
        buildForSimulation = false;
        buildForUpload = false;
        stopSimulation();
        toolchain->cancel();
        statusLabel->setText(Localization::tr("Действие остановлено"));
        updateActions();
    });
    QObject::connect(simulateAction, &QAction::triggered, owner, [this] {
        // The output of the previous action is emptied first, so what is collected afterwards
        // belongs to this run alone. The check and upload handlers do the same.
        toolchainOutput.clear();
        startSimulation();
        updateActions();
    });
    QObject::connect(compileAction, &QAction::triggered, owner, [this] {
        toolchainOutput.clear();
        // With both arguments false the build is only a check; the upload handler differs by
        // passing true as the second one.
        compile(false, false);
        updateActions();
    });
    QObject::connect(uploadAction, &QAction::triggered, owner, [this] {
        // The port is checked before anything is cleared or built, so a missing port costs no
        // compile time and keeps the earlier output. Text made of spaces counts as empty.
        if (portCombo->currentText().trimmed().isEmpty()) {
            showStatus(Localization::tr("Выбери COM-порт подключённой платы."));
            return;
        }
        toolchainOutput.clear();
        compile(false, true);
        updateActions();
    });
}

// The code page: its header buttons and the source tabs.
void CircuitWorkspace::Impl::buildCodePage()
{
    codePage = new QWidget(sectionTabs);
    codePage->setObjectName(QStringLiteral("arduinoCodePage"));
    codePage->installEventFilter(owner);
    auto *codeLayout = new QVBoxLayout(codePage);
    // The bottom margin keeps the editor clear of the floating run buttons. 84 is the height of a
    // frame with 48 pixel buttons and 6 pixel margins, 60 in all, plus a gap of 24;
    // positionRunControls corrects it when the real height differs.
    codeLayout->setContentsMargins(0, 4, 0, 84);
    auto *header = new QHBoxLayout;
    codeLayout->addLayout(header);
    auto *minimap = new QPushButton(Localization::tr("Миникарта"), codePage);
    minimap->setObjectName(QStringLiteral("arduinoCodeMinimap"));
    minimap->setCheckable(true);
    auto *addSource = new QPushButton(Localization::tr("+ Файл"), codePage);
    addSource->setObjectName(QStringLiteral("arduinoAddSource"));
    header->addWidget(new QLabel(QStringLiteral("Arduino C/C++"), codePage));
    // The lambda captures by reference and is used only while this method runs. The handler itself
    // is moved into the connection and so outlives the call. The tip also serves as the accessible
    // name, because it says more than a short caption such as "В 2D".
    auto headerButton = [&](const char *text, const char *name, const char *tip, std::function<void()> handler) {
        auto *button = new QPushButton(Localization::tr(text), codePage);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(Localization::tr(tip));
        button->setAccessibleName(Localization::tr(tip));
        header->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, owner, std::move(handler));
    };
    headerButton("В 2D", "arduinoCodeTo2D", "Открыть 2D-модель робота",
                 [this] { emit owner->robotModelRequested(false); });
    headerButton("В 3D", "arduinoCodeTo3D", "Открыть 3D-модель робота",
                 [this] { emit owner->robotModelRequested(true); });
    headerButton("Экспорт .ino…", "arduinoExportSketch", "Экспортировать скетч Arduino", [this] { exportSketch(); });
    header->addStretch();
    header->addWidget(minimap);
    header->addWidget(addSource);
    sourceTabs = new QTabWidget(codePage);
    sourceTabs->setObjectName(QStringLiteral("arduinoSources"));
    sourceTabs->setTabsClosable(true);
    // The close button only sends a request, and Qt leaves the tab in place. The tab goes away
    // only if removeSourceFile passes its checks and the user confirms.
    QObject::connect(sourceTabs, &QTabWidget::tabCloseRequested, owner, [this](int index) { removeSourceFile(index); });
    // The minimap is a setting of each editor, and the button acts on the visible one alone.
    // Switching tabs therefore has to bring the button in line with the new editor, which the next
    // connection does.
    QObject::connect(minimap, &QPushButton::toggled, owner, [this](bool on) {
        if (auto *editor = qobject_cast<CodeEditor *>(sourceTabs->currentWidget()))
            editor->setMinimapVisible(on);
    });
    QObject::connect(sourceTabs, &QTabWidget::currentChanged, minimap, [this, minimap] {
        // Signals are blocked so that setChecked only updates the button and does not run the
        // toggled handler as if the user had clicked. With no editor on show, the button is
        // disabled and unchecked.
        const QSignalBlocker blocker(minimap);
        auto *editor = qobject_cast<CodeEditor *>(sourceTabs->currentWidget());
        minimap->setEnabled(editor != nullptr);
        minimap->setChecked(editor && editor->isMinimapVisible());
    });
    QObject::connect(addSource, &QPushButton::clicked, owner, [this] { addSourceFile(); });
    codeLayout->addWidget(sourceTabs, 1);
    sectionTabs->addTab(codePage, Localization::tr("Код"));
}

// The assembly page: the catalogue, the circuit view and the schematic button
// in a splitter.
void CircuitWorkspace::Impl::buildAssemblyPage()
{
    assemblyPage = new QWidget(sectionTabs);
    assemblyPage->setObjectName(QStringLiteral("circuitAssemblyPage"));
    auto *assemblyLayout = new QVBoxLayout(assemblyPage);
    assemblyLayout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, assemblyPage);
    splitter->setObjectName(QStringLiteral("circuitSplitter"));
    assemblyLayout->addWidget(splitter, 1);
    // The categories are filled before setUpCatalogCards connects the combo box, so adding the
    // items, which changes the current index, does not start a catalogue refresh for each step.
    QPushButton *help = buildCatalogPanel(splitter);
    fillCategories();
    setUpCatalogCards(help);
    buildDiagramView(splitter);
    sectionTabs->addTab(assemblyPage, Localization::tr("Сборка схемы"));
}

// The catalogue's search, category and cards; answers its help button.
QPushButton *CircuitWorkspace::Impl::buildCatalogPanel(QSplitter *splitter)
{
    auto *catalogPanel = new QWidget(splitter);
    auto *catalogLayout = new QVBoxLayout(catalogPanel);
    catalogLayout->setContentsMargins(0, 4, 4, 0);
    catalogLayout->setSpacing(5);
    catalogLayout->addWidget(new QLabel(Localization::tr("Компоненты"), catalogPanel));
    componentSearch = new QLineEdit(catalogPanel);
    componentSearch->setObjectName(QStringLiteral("componentSearch"));
    componentSearch->setPlaceholderText(Localization::tr("Найти компонент…"));
    catalogLayout->addWidget(componentSearch);
    categoryCombo = new QComboBox(catalogPanel);
    categoryCombo->setObjectName(QStringLiteral("componentCategory"));
    catalogLayout->addWidget(categoryCombo);
    catalogCards = new ComponentCards(catalogPanel);
    catalogCards->setObjectName(QStringLiteral("componentCards"));
    catalogLayout->addWidget(catalogCards, 1);
    auto *help = new QPushButton(Localization::tr("Справка о компоненте"), catalogPanel);
    help->setObjectName(QStringLiteral("circuitCatalogHelp"));
    // Disabled until a card is current; setUpCatalogCards switches it with the selection.
    help->setEnabled(false);
    catalogLayout->addWidget(help);
    auto *hint = new QLabel(Localization::tr("Перетащи компонент на поле.\nПровод: контакт → повороты → контакт."),
                            catalogPanel);
    hint->setWordWrap(true);
    catalogLayout->addWidget(hint);
    splitter->addWidget(catalogPanel);
    return help;
}

// The circuit view and the column of the schematic button beside it.
void CircuitWorkspace::Impl::buildDiagramView(QSplitter *splitter)
{
    scene = new QGraphicsScene(owner);
    view = new DiagramView(scene, splitter);
    // Both the view and its viewport are filtered, because in a scroll area mouse and paint events
    // arrive at the viewport, while events such as focus and key presses go to the view itself.
    view->installEventFilter(owner);
    view->viewport()->installEventFilter(owner);
    owner->window()->installEventFilter(owner);
    // A coarse timer may drift by a few percent, which lets the system group wake-ups; an
    // animation does not need more precision.
    failureAnimationTimer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&failureAnimationTimer, &QTimer::timeout, owner, [this] { advanceFailureAnimation(); });
    // When the application loses focus, the mouse release that would end a gesture may go to
    // another program. Ending the gesture here keeps a control from staying held.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, owner, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            endControlGesture();
    });
    splitter->addWidget(view);
    // Index 1 is the view, as the catalogue panel entered the splitter first. Extra width then
    // goes to the circuit.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({276, 1050});
    auto *schematicColumn = new QWidget(splitter);
    auto *schematicLayout = new QVBoxLayout(schematicColumn);
    schematicLayout->setContentsMargins(4, 4, 1, 0);
    auto *schematic = new QPushButton(Localization::tr("Принципиальная схема"), schematicColumn);
    schematic->setObjectName(QStringLiteral("openCircuitSchematic"));
    schematicLayout->addWidget(schematic);
    schematicLayout->addStretch();
    splitter->addWidget(schematicColumn);
    // QSplitter treats the values as proportions when their sum differs from the space available,
    // so 276, 850 and 175 set the starting ratio of catalogue, circuit and schematic column rather
    // than exact pixels.
    splitter->setSizes({276, 850, 175});
    QObject::connect(schematic, &QPushButton::clicked, owner, [this] { emit owner->schematicRequested(); });
}

// "All components", then each listed category once, boards first.
void CircuitWorkspace::Impl::fillCategories()
{
    // The empty data string stands for no category filter; populateCatalog reads it from the
    // current item and passes it on.
    categoryCombo->addItem(Localization::tr("Все компоненты"), QString());
    QSet<QString> categories;
    for (const ComponentDefinition &definition : componentCatalog()) {
        // The set check makes each category appear once, at the place of its first available and
        // listed component. A category whose components are all unavailable or unlisted gets no
        // entry.
        if (!definition.available || !definition.listed || categories.contains(definition.category))
            continue;
        categories.insert(definition.category);
        // The translated name is for display and the original one is the data, so filtering does
        // not depend on the interface language.
        categoryCombo->addItem(Localization::translate(definition.category), definition.category);
    }
    const int boards =
        categoryCombo->findData(QStringLiteral("Платы"), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Position 0 belongs to the entry for all components, so boards go to position 1. With the
    // order All, A, B, Boards the result of findData is 3, and the move gives All, Boards, A, B. A
    // result of 1 needs no move, and -1 means there is no such category.
    if (boards > 1) {
        const QString text = categoryCombo->itemText(boards);
        categoryCombo->removeItem(boards);
        categoryCombo->insertItem(1, text, QStringLiteral("Платы"));
    }
}

// The cards as icons dragged onto the view, their search, help and menu.
void CircuitWorkspace::Impl::setUpCatalogCards(QPushButton *help)
{
    catalogCards->setViewMode(QListView::IconMode);
    catalogCards->setIconSize(QSize(104, 76));
    catalogCards->setGridSize(QSize(120, 120));
    catalogCards->setResizeMode(QListView::Adjust);
    // Static movement stops the user from rearranging the cards inside the list, while dragging
    // out of it still works through the drag settings below. Copy as the default action means a
    // dropped card stays in the catalogue.
    catalogCards->setMovement(QListView::Static);
    catalogCards->setDragEnabled(true);
    catalogCards->setDragDropMode(QAbstractItemView::DragOnly);
    catalogCards->setDefaultDropAction(Qt::CopyAction);
    catalogCards->setWordWrap(true);
    catalogCards->setSpacing(2);
    catalogCards->setMinimumWidth(264);
    catalogCards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catalogCards->setContextMenuPolicy(Qt::CustomContextMenu);
    // Clears the preview at the end of a drag however it ended, including a drop outside the view.
    catalogCards->dragFinished = [this] { clearDragPreview(); };
    // Either filter refreshes the list with the current value of both: the text comes from the
    // signal or the search field, and the category is read inside populateCatalog.
    QObject::connect(componentSearch, &QLineEdit::textChanged, owner,
                     [this](const QString &text) { populateCatalog(text); });
    QObject::connect(categoryCombo, &QComboBox::currentIndexChanged, owner,
                     [this] { populateCatalog(componentSearch->text()); });
    QObject::connect(catalogCards, &QListWidget::currentItemChanged, owner,
                     [help](QListWidgetItem *current) { help->setEnabled(current != nullptr); });
    QObject::connect(help, &QPushButton::clicked, owner, [this] {
        if (QListWidgetItem *card = catalogCards->currentItem())
            emit owner->componentHelpRequested(card->data(Qt::UserRole).toString());
    });
    QObject::connect(catalogCards, &QWidget::customContextMenuRequested, owner, [this](const QPoint &at) {
        QListWidgetItem *card = catalogCards->itemAt(at);
        if (!card)
            return;
        // The type is copied out before the menu opens. menu.exec runs its own event loop, and the
        // list could be refilled meanwhile, which would leave the card pointer dangling.
        const QString type = card->data(Qt::UserRole).toString();
        QMenu menu(owner);
        QAction *info = menu.addAction(Localization::tr("Информация о компоненте…"));
        info->setObjectName(QStringLiteral("catalogComponentInfo"));
        // The position is in viewport coordinates, as for any scroll area, so it is mapped through
        // the viewport and not the list widget. Closing the menu without a choice gives null,
        // which does not equal info.
        if (menu.exec(catalogCards->viewport()->mapToGlobal(at)) == info)
            emit owner->componentHelpRequested(type);
    });
    QObject::connect(catalogCards, &QListWidget::itemDoubleClicked, owner, [this](QListWidgetItem *card) {
        const QString type = card ? card->data(Qt::UserRole).toString() : QString();
        if (type.isEmpty())
            return;
        // A double click gives no target position, so the component goes to the middle of the
        // visible part of the scene, moved to the grid. Repeating it without scrolling asks for
        // the same spot again.
        const QPointF centre = view->mapToScene(view->viewport()->rect().center());
        owner->addComponent(type, snapToGrid(centre));
    });
}

// The component's property popover over the view, and the contact action.
void CircuitWorkspace::Impl::buildComponentPopover(QToolBar *circuitBar)
{
    // The popover is a child of the viewport, not an item in the scene, so zooming does not scale
    // it. The price is that it has to be placed again whenever the view moves; connectView sets up
    // those calls.
    componentPopover = new QFrame(view->viewport());
    componentPopover->setObjectName(QStringLiteral("componentPopover"));
    componentPopover->setMinimumWidth(180);
    componentPopover->setMaximumWidth(340);
    componentPopover->setAutoFillBackground(true);
    auto *popoverLayout = new QVBoxLayout(componentPopover);
    popoverLayout->setContentsMargins(1, 1, 1, 1);
    auto *popoverScroll = new QScrollArea(componentPopover);
    popoverScroll->setObjectName(QStringLiteral("componentPopoverScroll"));
    popoverScroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, and since the horizontal bar is off, long
    // rows wrap instead of being cut. A form taller than the popover scrolls vertically.
    popoverScroll->setWidgetResizable(true);
    popoverScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *popoverContent = new QWidget(popoverScroll);
    propertiesForm = new QFormLayout(popoverContent);
    propertiesForm->setContentsMargins(10, 8, 10, 9);
    propertiesForm->setSpacing(6);
    propertiesForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    propertiesForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    popoverScroll->setWidget(popoverContent);
    popoverLayout->addWidget(popoverScroll);
    componentPopover->hide();
    physicalContactsAction =
        toolbarAction(circuitBar, "Контактная вставка",
                      "Выводы соединяются с гнёздами макетки; совместимые штекеры соединяются при вставке в разъём",
                      "physicalBreadboardContacts");
    physicalContactsAction->setCheckable(true);
    // The initial state is set before the signal is connected, so building the page does not call
    // setPhysicalContacts and does not count as a change by the user.
    physicalContactsAction->setChecked(document.physicalContacts);
    // Joins the list begun in buildCircuitBar, so that this action appears and disappears with the
    // other page actions.
    circuitPageActions.append(physicalContactsAction);
    QObject::connect(physicalContactsAction, &QAction::toggled, owner, [this](bool on) { setPhysicalContacts(on); });
}

// The view's callbacks and the page switch; the page actions start hidden.
void CircuitWorkspace::Impl::connectView()
{
    view->onDragMove = [this](const QString &type, QPointF at) { updateDragPreview(type, at); };
    view->onDragLeave = [this] { clearDragPreview(); };
    view->onDrop = [this](const QString &type, QPointF at) { return dropComponent(type, at); };
    // The current catalogue card decides what is added; with no current card a double click on the
    // background does nothing. Unlike a double click on a card, this one uses the clicked point.
    view->onBackgroundDoubleClick = [this](QPointF at) {
        QListWidgetItem *card = catalogCards->currentItem();
        const QString type = card ? card->data(Qt::UserRole).toString() : QString();
        if (!type.isEmpty())
            owner->addComponent(type, snapToGrid(at));
    };
    view->onPress = [this](QPointF at, Qt::MouseButton button) { return handlePress(at, button); };
    view->onMove = [this](QPointF at, Qt::KeyboardModifiers modifiers) { return handleMove(at, modifiers); };
    view->onRelease = [this](QPointF at, Qt::MouseButton button) { return handleRelease(at, button); };
    QObject::connect(sectionTabs, &QTabWidget::currentChanged, owner, [this](int index) { switchSection(index); });
    // The update waits for the next pass of the event loop, so the property form is not rebuilt in
    // the middle of the scene's selection handling. Changes made while rebuilding is set are
    // skipped, as they come from the code and not from the user.
    QObject::connect(scene, &QGraphicsScene::selectionChanged, owner, [this] {
        if (!rebuilding)
            QTimer::singleShot(0, owner, [this] { updateProperties(); });
    });
    // Zooming can change the view without moving a scroll bar, and scrolling can happen without a
    // zoom, so all three sources lead to the same placement method.
    view->onViewChanged = [this] { positionComponentPopover(); };
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, owner,
                     [this] { positionComponentPopover(); });
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, owner,
                     [this] { positionComponentPopover(); });
    view->onContextMenu = [this](QPointF at, const QPoint &global) { return showContextMenu(at, global); };
    view->onToolTip = [this](QPointF at, QString *text) { return pinToolTip(at, text); };
    view->onDoubleClick = [this](const QPointF &at) { return handleDoubleClick(at); };
    view->onPainting = [this](bool painting) { paintingView(painting); };
    // The code page is already current and the tabs were added before the switch handler was
    // connected, so no signal has run switchSection yet. The starting state is therefore set by
    // hand. Disabling the actions as well as hiding them keeps them from being triggered off the
    // page.
    for (QAction *action : std::as_const(circuitPageActions)) {
        action->setVisible(false);
        action->setEnabled(false);
    }
}

// The output tabs: build log, readings, scope and the board's messages.
void CircuitWorkspace::Impl::buildOutputPanel(QVBoxLayout *root)
{
    outputTabs = new QTabWidget(owner);
    outputTabs->setObjectName(QStringLiteral("circuitOutput"));
    outputTabs->setMaximumHeight(205);
    root->addWidget(outputTabs);
    logView = new QPlainTextEdit(outputTabs);
    logView->setObjectName(QStringLiteral("arduinoLog"));
    logView->setReadOnly(true);
    // Beyond 4000 lines the oldest are dropped, which bounds the memory a long session can take.
    // The board's message view has the same limit.
    logView->setMaximumBlockCount(4000);
    // The order in which the four tabs are added matters: buildOutputActions pairs its names with
    // them by position.
    outputTabs->addTab(logView, Localization::tr("Сборка и сообщения"));
    readingsTable = new QTableWidget(0, 2, outputTabs);
    readingsTable->setObjectName(QStringLiteral("circuitReadings"));
    readingsTable->setHorizontalHeaderLabels(
        {Localization::tr("Компонент или контакт"), Localization::tr("Показание")});
    readingsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    readingsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outputTabs->addTab(readingsTable, Localization::tr("Показания схемы"));
    scope = new CircuitScope(outputTabs);
    outputTabs->addTab(scope, Localization::tr("Осциллограф"));
    auto *messagesPage = new QWidget(outputTabs);
    auto *messagesLayout = new QVBoxLayout(messagesPage);
    messagesLayout->setContentsMargins(2, 2, 2, 2);
    monitorView = new QPlainTextEdit(messagesPage);
    monitorView->setObjectName(QStringLiteral("arduinoMonitor"));
    monitorView->setReadOnly(true);
    monitorView->setMaximumBlockCount(4000);
    messagesLayout->addWidget(monitorView);
    auto *sendRow = new QHBoxLayout;
    messagesLayout->addLayout(sendRow);
    monitorInput = new QLineEdit(messagesPage);
    monitorInput->setPlaceholderText(Localization::tr("Сообщение для платы"));
    sendRow->addWidget(monitorInput, 1);
    sendRow->addWidget(new QLabel(Localization::tr("Скорость:"), messagesPage));
    baudCombo = new QComboBox(messagesPage);
    baudCombo->setAccessibleName(Localization::tr("Скорость обмена с платой"));
    baudCombo->setToolTip(Localization::tr("Скорость должна совпадать со значением Serial.begin в программе."));
    for (int rate : {9600, 19200, 38400, 57600, 115200})
        baudCombo->addItem(QString::number(rate), rate);
    // Index 4 is the last rate in the list above, 115200. Adding or reordering rates would change
    // this default.
    baudCombo->setCurrentIndex(4);
    sendRow->addWidget(baudCombo);
    auto *send = new QPushButton(Localization::tr("Отправить"), messagesPage);
    send->setObjectName(QStringLiteral("arduinoMonitorSend"));
    sendRow->addWidget(send);
    QObject::connect(send, &QPushButton::clicked, owner, [this] { sendMonitorLine(); });
    // Return goes through the button's click, so both ways of sending share one handler, and a
    // disabled button blocks Return too.
    QObject::connect(monitorInput, &QLineEdit::returnPressed, send, &QPushButton::click);
    outputTabs->addTab(messagesPage, Localization::tr("Сообщения платы"));
}

// The output panel's toggle and page actions.
void CircuitWorkspace::Impl::buildOutputActions()
{
    outputToggleAction = new QAction(Localization::tr("Сообщения и показания"), owner);
    outputToggleAction->setObjectName(QStringLiteral("circuitToggleOutput"));
    outputToggleAction->setCheckable(true);
    static const char *const pageActions[] = {"circuitOutputLog", "circuitOutputReadings", "circuitOutputScope",
                                              "circuitOutputSerial"};
    // The names match the tabs by position, and the action text is taken from the tab, so
    // buildOutputPanel has to run first with its four pages. The index is captured by value,
    // because each handler runs long after the loop has ended.
    for (int i = 0; i < 4; ++i) {
        auto *action = new QAction(outputTabs->tabText(i), owner);
        action->setObjectName(QLatin1String(pageActions[i]));
        QObject::connect(action, &QAction::triggered, owner, [this, i] { showOutputPage(outputTabs->widget(i)); });
    }
    // Hidden to match the toggle action, which starts unchecked. From here on the action's state
    // drives the visibility, so other code should change the action and not the tabs.
    outputTabs->hide();
    QObject::connect(outputToggleAction, &QAction::toggled, owner, [this](bool on) {
        outputTabs->setVisible(on);
        // The readings are brought up to date when their page comes into view, either here or in
        // the tab handler below. That handler skips a hidden panel, and this check then catches up
        // when the panel opens.
        if (on && outputTabs->currentWidget() == readingsTable)
            updateReadings();
        // Opening or closing the panel changes the height left for the pages above, so the
        // floating buttons need a new position.
        positionRunControls();
    });
    QObject::connect(outputTabs, &QTabWidget::currentChanged, owner, [this] {
        if (outputTabs->isVisible() && outputTabs->currentWidget() == readingsTable)
            updateReadings();
    });
    // The LED levels, model time and captured trace belong to the circuit that was replaced. The
    // label is refreshed last, so it shows the zero just set.
    QObject::connect(owner, &CircuitWorkspace::circuitDocumentReplaced, owner, [this] {
        run.clearLedLevels();
        simulatedSeconds = 0;
        scope->clearCapture();
        showSimulationTime();
    });
}

// The title, the status, the model time and the output toggle.
void CircuitWorkspace::Impl::buildStatusRow(QVBoxLayout *root)
{
    auto *status = new QHBoxLayout;
    root->addLayout(status);
    titleLabel = new QLabel(owner);
    status->addWidget(titleLabel);
    status->addStretch();
    statusLabel = new QLabel(Localization::tr("Arduino — схемы"), owner);
    statusLabel->setObjectName(QStringLiteral("circuitStatus"));
    status->addWidget(statusLabel);
    simulationTimeLabel = new ModelTimeLabel(modelTimeText(0), owner);
    simulationTimeLabel->setObjectName(QStringLiteral("circuitSimulationTime"));
    status->addWidget(simulationTimeLabel);
    auto *toggleButton = new QToolButton(owner);
    toggleButton->setObjectName(QStringLiteral("circuitOutputToggleButton"));
    // The button mirrors the action's text, checked state and enabled state, so no further code is
    // needed to keep the two in step.
    toggleButton->setDefaultAction(outputToggleAction);
    toggleButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    status->addWidget(toggleButton);
}

// The run, stop and upload buttons floating over the code page.
void CircuitWorkspace::Impl::buildRunControls()
{
    runControls = new QFrame(codePage);
    runControls->setObjectName(QStringLiteral("arduinoRunControls"));
    // The filter lets owner see events of the frame itself, besides those of the pages it can sit
    // on.
    runControls->installEventFilter(owner);
    auto *runLayout = new QHBoxLayout(runControls);
    runLayout->setContentsMargins(6, 6, 6, 6);
    runLayout->setSpacing(6);
    // The default action supplies the trigger, icon and enabled state. The buttons show no
    // caption, so the action's text is set as the accessible name; otherwise a screen reader would
    // have little to announce.
    auto runButton = [&](const char *name, QAction *action) {
        auto *button = new QToolButton(runControls);
        button->setObjectName(QLatin1String(name));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(28, 28));
        button->setFixedSize(48, 48);
        button->setAccessibleName(action->text());
        button->setToolTip(action->toolTip().isEmpty() ? action->text() : action->toolTip());
        runLayout->addWidget(button);
    };
    runButton("arduinoRunButton", simulateAction);
    runButton("arduinoStopButton", stopAction);
    runButton("arduinoUploadButton", uploadAction);
    // The first placement, possible now that the tabs, the view and the frame exist. updateActions
    // comes after it, once the buttons that show the actions are present.
    positionRunControls();
    updateActions();
}

// The source action and what follows edits, the board choice and circuit changes.
void CircuitWorkspace::Impl::connectEditing()
{
    auto *addSourceAction = new QAction(Localization::tr("Добавить исходный файл…"), owner);
    addSourceAction->setObjectName(QStringLiteral("arduinoAddSourceAction"));
    QObject::connect(addSourceAction, &QAction::triggered, owner, [this] { addSourceFile(); });
    QObject::connect(undoStack, &QUndoStack::indexChanged, owner, [this] { updateActions(); });
    QObject::connect(boardCombo, &QComboBox::currentIndexChanged, owner, [this] {
        const QString board = boardCombo->currentData().toString();
        // When code sets the combo box to the board the document already has, the signal ends
        // here: the run goes on and the project is not marked as changed.
        if (board == document.board)
            return;
        // A running model and a pending build both belong to the old board. The run is stopped and
        // the requests are cleared before the new id is stored, so a build started for a Uno does
        // not go on to an upload after the choice of a Mega.
        stopSimulation();
        buildForSimulation = false;
        buildForUpload = false;
        document.board = board;
        updateModified();
        updateActions();
    });
    // Any change to the circuit may add or remove a board or a probed contact, so the stored run
    // boards are marked out of date and the scope probes are assigned afresh.
    QObject::connect(owner, &CircuitWorkspace::circuitChanged, owner, [this] {
        runBoardsValid = false;
        assignScopeProbes();
    });
}

// Index 0 is the code page and 1 the assembly page. Drags and unfinished wires are ended first,
// since their next mouse events would no longer reach the view.
void CircuitWorkspace::Impl::switchSection(int index)
{
    clearDragPreview();
    cancelWireDrawing(false);
    const bool circuitPage = index == 1;
    for (QAction *action : std::as_const(circuitPageActions)) {
        action->setVisible(circuitPage);
        action->setEnabled(circuitPage);
    }
    // The property update is delayed until the page switch has finished, so that it works with the
    // view as laid out on its new page. On the code page there is nothing to edit, so the popover
    // is just hidden.
    if (index != 0)
        QTimer::singleShot(0, owner, [this] { updateProperties(); });
    else if (componentPopover)
        componentPopover->hide();
    // The buttons move to whichever page is now visible; the signal goes out last, when the page
    // is fully set up.
    positionRunControls();
    emit owner->codePageChanged(index == 0);
}

// Moves the one run button frame to the visible page, fits it to its contents, reserves room for
// it under the editor and puts it in the lower right corner. It can be called at any time: it does
// nothing while one of the widgets it needs is missing.
void CircuitWorkspace::Impl::positionRunControls()
{
    if (!runControls || !sectionTabs || !codePage || !view || placingRunControls)
        return;
    // Reparenting, resizing and changing margins send events to widgets that owner filters, which
    // could lead back into this method. The flag turns such a nested call into a no-op, and it has
    // to be reset on every way out below this line.
    placingRunControls = true;
    QWidget *host = sectionTabs->currentIndex() == 1 ? view->viewport() : codePage;
    if (runControls->parentWidget() != host)
        runControls->setParent(host);
    // Style and layout are applied before measuring, as a frame that was never shown or has just
    // changed parents could otherwise report an outdated size.
    runControls->ensurePolished();
    if (runControls->layout())
        runControls->layout()->activate();
    runControls->adjustSize();
    if (QLayout *codeLayout = codePage->layout()) {
        const QMargins margins = codeLayout->contentsMargins();
        // The margin is written only when it differs, so repeated calls cause no needless layout
        // passes. A frame 60 pixels high gives a margin of 84.
        if (margins.bottom() != runControls->height() + 24) {
            codeLayout->setContentsMargins(margins.left(), margins.top(), margins.right(), runControls->height() + 24);
            codeLayout->activate();
        }
    }
    // The frame sits 12 pixels from the right and bottom edges: 168 wide on a page of 800, it
    // starts at 620. On a page of 150 the sum is -30, so the lower limit of 6 applies and the left
    // buttons stay visible.
    runControls->move(std::max(6, host->width() - runControls->width() - 12),
                      std::max(6, host->height() - runControls->height() - 12));
    // setParent hides a widget, so it has to be shown again after a move between pages; raising it
    // keeps it above the editor or the other children of the viewport.
    runControls->show();
    runControls->raise();
    placingRunControls = false;
}

bool CircuitWorkspace::Impl::isBoardAvailable(const QString &board) const
{
    // The flag lets the Uno through without a look at the disk. Every other case depends on
    // whether the board's installer component is found for the application's folder.
    if (unoAlwaysAvailable && arduinoBoardOf(board) == ArduinoBoard::Uno)
        return true;
    return isComponentInstalled(boardInstallerComponent(board), QDir(QCoreApplication::applicationDirPath()));
}

// Greys out boards that are not installed and returns the id of the first usable one in list
// order, or an empty string if there is none. The selection is left alone, so the caller decides
// whether to switch. If uno is missing and nano is installed, the result is "nano".
QString CircuitWorkspace::Impl::refreshBoardChoices()
{
    if (!boardCombo)
        return {};
    // A combo box uses a QStandardItemModel by default, and only such a model can disable single
    // rows. If the cast fails, the rows keep their look but the result is still computed.
    auto *model = qobject_cast<QStandardItemModel *>(boardCombo->model());
    QString first;
    for (int row = 0; row < boardCombo->count(); ++row) {
        const QString board = boardCombo->itemData(row).toString();
        const bool enabled = isBoardAvailable(board);
        if (model) {
            if (QStandardItem *item = model->item(row)) {
                item->setEnabled(enabled);
                // The tooltip is emptied for an enabled board, so an old install hint does not
                // remain after the component has been added.
                item->setToolTip(enabled ? QString() : componentInstallHint(boardInstallerComponent(board)));
            }
        }
        if (enabled && first.isEmpty())
            first = board;
    }
    return first;
}

void CircuitWorkspace::Impl::populateCatalog(const QString &search)
{
    if (!catalogCards)
        return;
    // An empty category means all components. Board availability is passed as a callback, so the
    // card list follows the same rule as the board combo box.
    const QString category = categoryCombo ? categoryCombo->currentData().toString() : QString();
    fillComponentCards(catalogCards, search, category, lightTheme,
                       [this](const QString &board) { return isBoardAvailable(board); });
}

// Throws away all editors and builds new ones from document.sources, so undo history and cursor
// positions in the tabs are lost. It suits a replaced document, not a single edit.
void CircuitWorkspace::Impl::rebuildSourceTabs()
{
    if (!sourceTabs)
        return;
    // While this is set, the textChanged handlers return at once, so loading does not stop a run,
    // mark the project as changed or write into document.sources during the loop over it.
    loadingSources = true;
    while (sourceTabs->count() > 0) {
        QWidget *page = sourceTabs->widget(0);
        sourceTabs->removeTab(0);
        // removeTab leaves the page alive, so it is deleted here. Afterwards sourceEditors still
        // holds the dead pointers until the clear below, so nothing may look up an editor in
        // between.
        delete page;
    }
    sourceEditors.clear();
    for (auto it = document.sources.cbegin(); it != document.sources.cend(); ++it)
        addSourceTab(it.key(), it.value());
    loadingSources = false;
}

void CircuitWorkspace::Impl::addSourceTab(const QString &name, const QString &text)
{
    auto *editor = new CodeEditor(sourceTabs);
    editor->setObjectName(QStringLiteral("arduinoEditor_") + name);
    editor->setLanguage(ProgramLanguage::Cpp);
    editor->setCommands(referenceCompletionEntries());
    editor->setLightTheme(lightTheme);
    editor->setSourceText(text);
    // Called after the text is set, so the loaded text counts as the saved state and not as an
    // edit.
    editor->markSaved();
    QObject::connect(editor, &CodeEditor::commandHelpRequested, owner,
                     [this](const QJsonObject &command) { emit owner->commandHelpRequested(command); });
    // Despite the signal's name, it drives the C++ check here. The context object is the editor
    // itself, so the connection ends with its tab. The check gets the text from the signal
    // together with all the project's sources and the board chosen at that moment.
    QObject::connect(editor, &CodeEditor::pythonDiagnosticsRequested, editor,
                     [this, name, editor](quint64 revision, const QString &source, const QStringList &) {
                         // Gives the check an absolute path even for a project without a folder.
                         // With sketchDir "/work/blink" the name "main.ino" becomes
                         // "/work/blink/main.ino"; without one it is resolved against the current
                         // directory of the process.
                         const QString path = sketchDir.isEmpty() ? QFileInfo(name).absoluteFilePath()
                                                                  : QDir(sketchDir).absoluteFilePath(name);
                         runNativeCheck(editor, revision, path, source, QJsonObject(), document.board,
                                        document.sources);
                     });
    // Tab text and map key are the same name, which removeSourceFile relies on to get from a tab
    // index to the editor and its source.
    sourceEditors.insert(name, editor);
    sourceTabs->addTab(editor, name);
    QObject::connect(editor, &QPlainTextEdit::textChanged, owner, [this, name, editor] {
        if (loadingSources)
            return;
        // The signal also fires when only formatting changes, as with syntax colouring. Comparing
        // with the stored text lets such changes pass without stopping the model or marking the
        // project.
        const QString current = editor->sourceText();
        if (document.sources.value(name) == current)
            return;
        // A real edit makes the running code outdated, so the run is stopped and the generation
        // number moves on before the new text is stored in the document. This handler is what
        // keeps document.sources equal to the editors, so saving and exporting need not read the
        // tabs.
        stopSimulation();
        ++runGeneration;
        document.sources.insert(name, current);
        updateModified();
    });
}

} // namespace studio::arduino
