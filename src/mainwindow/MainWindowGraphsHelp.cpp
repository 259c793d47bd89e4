// The graphs dialog of the 2D simulation and the help window's page.
#include "mainwindow/MainWindow.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "editor/CommandDocks.h"
#include "editor/CodeEditor.h"
#include "mainwindow/HelpPage.h"
#include "core/TranslateHtml.h"
#include "simulation/GraphWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace studio {

// Builds the graphs dialog and supplies the help page. showGraphs() runs a modal dialog around one
// long-lived GraphWidget, which is lent to the dialog's splitter while it is open and returned to
// the window afterwards. showHelp() gives the command browser a generator, so the page is built
// from the program and theme current when the generator runs.
void MainWindow::showGraphs()
{
    if (!ShellState::graphWidget) {
        ShellState::graphWidget = new GraphWidget(this);
        ShellState::graphWidget->hide();
    }
    GraphWidget *graph = ShellState::graphWidget;
    // The dialog lives on the stack, and the handlers below may hold references to it because
    // exec() does not return until it closes.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("graphsDialog"));
    dialog.setWindowTitle(Localization::tr("Графики показаний и переменных"));
    dialog.resize(1050, 650);
    auto *layout = new QVBoxLayout(&dialog);
    auto *splitter = new QSplitter(Qt::Horizontal, &dialog);
    auto *channels = new QListWidget(splitter);
    channels->setObjectName(QStringLiteral("graphChannels"));
    splitter->addWidget(channels);
    // The splitter becomes the graph's parent here, so the shared widget would be destroyed with
    // the dialog if it were not given back after exec().
    splitter->addWidget(graph);
    splitter->setStretchFactor(1, 1);
    // A widget hidden explicitly stays hidden when its parent is shown, so it needs its own
    // show().
    graph->show();
    layout->addWidget(splitter, 1);

    const QStringList names = graph->channelNames();
    // Each opening starts with all channels visible, matching the checked rows added below; an
    // earlier selection is not restored.
    graph->setVisibleChannels(QSet<QString>(names.begin(), names.end()));
    for (const QString &name : names) {
        auto *row = new QListWidgetItem(name, channels);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
    }
    // Connected after the rows are filled, so setting their first check states does not trigger an
    // update per row.
    connect(channels, &QListWidget::itemChanged, &dialog, [channels, graph] {
        // The set is rebuilt from all rows instead of toggling one name: with three channels and
        // the second unchecked it holds the first and third.
        QSet<QString> shown;
        for (int i = 0; i < channels->count(); ++i)
            if (channels->item(i)->checkState() == Qt::Checked)
                shown.insert(channels->item(i)->text());
        graph->setVisibleChannels(shown);
    });

    // Without a project the suggestions go to the folder for new files.
    const QString folder = ProjectState::projectFolder.isEmpty() ? newFilesFolder() : ProjectState::projectFolder;
    auto *buttons = new QHBoxLayout;
    auto *csv = new QPushButton(Localization::tr("Сохранить CSV…"), &dialog);
    csv->setObjectName(QStringLiteral("graphSaveCsv"));
    auto *png = new QPushButton(Localization::tr("Сохранить PNG…"), &dialog);
    png->setObjectName(QStringLiteral("graphSavePng"));
    buttons->addWidget(csv);
    buttons->addWidget(png);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(csv, &QPushButton::clicked, &dialog, [this, &dialog, graph, folder] {
        const QString path = prompts->saveFile(&dialog, QStringLiteral("CSV"), folder + QStringLiteral("/plot.csv"),
                                               QStringLiteral("CSV (*.csv)"));
        // An empty path means the user cancelled, which is not reported as an error.
        if (path.isEmpty())
            return;
        if (!graph->exportCsv(path))
            prompts->warning(&dialog, QStringLiteral("CSV"), Localization::tr("Не удалось сохранить файл."));
    });
    connect(png, &QPushButton::clicked, &dialog, [this, &dialog, graph, folder] {
        const QString path = prompts->saveFile(&dialog, Localization::tr("График"), folder + QStringLiteral("/plot.png"),
                                               QStringLiteral("PNG (*.png)"));
        if (path.isEmpty())
            return;
        // grab() renders the widget as it stands, so the picture has its current size and the
        // channels now checked.
        if (!graph->grab().toImage().save(path))
            prompts->warning(&dialog, QStringLiteral("PNG"), Localization::tr("Не удалось сохранить изображение."));
    });

    dialog.exec();
    graph->hide();
    // Must happen before the dialog goes out of scope: it takes the graph out of the splitter, so
    // ShellState::graphWidget stays valid for the next opening.
    graph->setParent(this);
    graph->hide();
}

namespace {

QString quickStartPath()
{
    // Resolved from the executable's folder, so the working directory does not matter.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/docs/QUICK_START_RU.html");
}

} // namespace

void MainWindow::showHelp()
{
    // The help window: a dock with a text browser, created on first use; the
    // page is rebuilt from the current program and theme each time.
    auto generator = [this] {
        HelpPageInput input;
        QWidget *editor = nullptr;
        // On tabs other than the code tab the editor stays null, and the robot profile is
        // requested without one.
        if (ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() == CodeTab)
            editor = code().currentCodeEditor();
        input.robot = run2D().robotProfileForProgram(editor);
        input.quickStartPath = quickStartPath();
        input.light = isLightTheme();
        return helpPageHtml(input);
    };
    // The command help's window: beside the command tree, re-rendered when
    // the theme changes.
    CommandBrowser::showGeneratedHelp(this, QStringLiteral("Справка Kelvaris"), generator);
}

} // namespace studio
