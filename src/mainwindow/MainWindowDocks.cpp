// The project files dialog, the commands dock and the output dock.
#include "mainwindow/MainWindow.h"

#include "core/Localization.h"
#include "editor/CommandFavorites.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace studio {

// Builds the project files dialog and the two docks, and connects their widgets to the window's
// handlers. The commands dock pairs a tree with a button that switches its scope, while the output
// dock owns the text document that the field's output view also displays. That view has to exist
// before this runs, since it is looked up by name once.
void MainWindow::createDocks()
{
    projectFilesDialog = new QDialog(this);
    projectFilesDialog->setObjectName(QStringLiteral("projectFilesDialog"));
    projectFilesDialog->setWindowTitle(Localization::tr("Файлы проекта"));
    projectFilesDialog->resize(540, 560);
    auto *filesLayout = new QVBoxLayout(projectFilesDialog);
    projectFilesTree = new QTreeWidget(projectFilesDialog);
    projectFilesTree->setHeaderHidden(true);
    filesLayout->addWidget(projectFilesTree);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, projectFilesDialog);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    // The Close button has the reject role, and reject() hides the dialog without deleting it, so
    // the same tree can be shown again.
    connect(buttons, &QDialogButtonBox::rejected, projectFilesDialog, &QDialog::reject);
    filesLayout->addWidget(buttons);
    createProjectFilesPanel();

    commandsDock = new QDockWidget(Localization::tr("Команды EV3"), this);
    // Qt's saveState() and restoreState() recognise a dock by its object name; a changed name
    // would lose its place in a saved layout.
    commandsDock->setObjectName(QStringLiteral("commandsDock"));
    commandsTree = new QTreeWidget;
    commandsTree->setObjectName(QStringLiteral("commandsTree"));
    commandsTree->setMinimumWidth(250);
    commandsTree->setHeaderHidden(true);
    // Created without a parent: setWidget() below hands the container to the dock, and the layout
    // gives the button and the tree to the container.
    auto *container = new QWidget;
    auto *commandsLayout = new QVBoxLayout(container);
    commandsLayout->setContentsMargins(6, 6, 6, 6);
    commandsLayout->setSpacing(5);
    commandScope = new QPushButton(Localization::tr("Только основные команды"));
    commandScope->setObjectName(QStringLiteral("commandScope"));
    commandScope->setCheckable(true);
    // Set before the connection is made, so applyCommandScope() does not run while the dock is
    // still being built.
    commandScope->setChecked(true);
    connect(commandScope, &QPushButton::toggled, this, [this](bool basic) {
        commandScope->setText(basic ? Localization::tr("Только основные команды")
                                    : Localization::tr("Показать все команды"));
        applyCommandScope();
    });
    commandsLayout->addWidget(commandScope);
    commandsLayout->addWidget(commandsTree, 1);
    commandsDock->setWidget(container);
    commandsDock->setMinimumHeight(180);
    addDockWidget(Qt::RightDockWidgetArea, commandsDock);
    commandsTree->setIndentation(13);
    commandsTree->setIconSize(QSize(18, 18));
    commandsTree->collapseAll();
    commandsTree->setContextMenuPolicy(Qt::CustomContextMenu);
    new CommandFavorites(commandsTree, commandsTree);
    // Qt reports a null item when the tree loses its current one, for instance on clearing, so the
    // help function has to cope with null.
    connect(commandsTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { showCommandItemHelp(item); });
    connect(commandsTree, &QTreeWidget::itemClicked, this, &MainWindow::insertCommandItem);
    connect(commandsTree, &QTreeWidget::customContextMenuRequested, this, &MainWindow::showCommandItemMenu);

    outputDock = new QDockWidget(Localization::tr("Вывод и сборка"), this);
    outputDock->setObjectName(QStringLiteral("outputDock"));
    outputPane = new QPlainTextEdit;
    outputPane->setObjectName(QStringLiteral("outputPane"));
    outputPane->setReadOnly(true);
    // Beyond 5000 lines the oldest are dropped, which bounds memory during long runs.
    outputPane->setMaximumBlockCount(5000);
    QFont font(QStringLiteral("Consolas"), 10);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    outputPane->setFont(font);
    if (auto *fieldOutput = findChild<QPlainTextEdit *>(QStringLiteral("fieldOutput"))) {
        fieldOutput->setFont(font);
        // Both views now show one document, so text written to either appears in both and the line
        // limit holds for both. The document still belongs to outputPane, which must outlive its
        // use here.
        fieldOutput->setDocument(outputPane->document());
    }
    outputDock->setWidget(outputPane);
    addDockWidget(Qt::BottomDockWidgetArea, outputDock);
    connect(outputDock, &QDockWidget::visibilityChanged, this, &MainWindow::syncOutputToggle);
    // Sizes are given only after both docks are in the window's layout, as resizeDocks() works on
    // docks already placed.
    resizeDocks({outputDock}, {160}, Qt::Vertical);
    resizeDocks({commandsDock}, {290}, Qt::Horizontal);
}


} // namespace studio
