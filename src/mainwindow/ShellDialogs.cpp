// Settings, about box, presentations, the feedback entry point, the graphs
// dialog of the 2D simulation and the help window's page.
#include "mainwindow/ShellDialogs.h"
#include "core/Prompts.h"

#include "mainwindow/Appearance.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/Onboarding.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "editor/CodeEditor.h"
#include "mainwindow/FeedbackDialog.h"
#include "mainwindow/Presentations.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QBuffer>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include "core/Theme.h"
#include "editor/CommandDocks.h"
#include "mainwindow/HelpPage.h"
#include "core/TranslateHtml.h"
#include "simulation/GraphWidget.h"
#include "core/FileWrite.h"
#include <QCoreApplication>
#include <QDockWidget>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>

#ifndef KV_DOWNLOAD_URL
// Only a default: the build may define its own value, and the "links/download" setting replaces
// either one at run time.
#define KV_DOWNLOAD_URL "https://vantreel.ru/kelvaris"
#endif

namespace studio {

// Yields an anchor only for an address that parses, uses https and has a host; otherwise the bare
// caption, so the label still reads sensibly without a link. Both address and caption are escaped
// because the result is set as rich text: an "&" in a query must become "&amp;" inside the href.
QString downloadPageLinkHtml(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return Localization::tr("Скачать Kelvaris").toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), Localization::tr("Скачать Kelvaris").toHtmlEscaped());
}

// Keeps references to both objects, so the window and the tour must outlive this one.
ShellDialogs::ShellDialogs(MainWindow &window, Onboarding &onboarding)
    : w(window)
    , tour(onboarding)
{}

// The settings dialog's controls, as its steps make them and the save reads them.
struct ApplicationSettingsControls
{
    // The pointers do not own their widgets. The dialog does, so they are valid only while it
    // exists.
    QComboBox *language = nullptr;
    // The language tag as it was when the dialog opened; the save compares the new choice with it.
    QString storedLanguage;
    QCheckBox *coloured = nullptr;
    QSpinBox *fontSize = nullptr;
    QCheckBox *tour = nullptr;
    // Set by a click on the reset button, but acted on only when the settings are saved; Cancel
    // drops it.
    bool resetRequested = false;
    QLineEdit *folder = nullptr;
};

namespace {

// Fills the language box with names as texts and tags as data. The save reads the tag, never the
// shown name.
void addLanguageRow(QDialog &dialog, QVBoxLayout *layout, ApplicationSettingsControls &c)
{
    auto *language = new QComboBox(&dialog);
    c.language = language;
    language->setObjectName(QStringLiteral("interfaceLanguage"));
    auto *languageLabel = new QLabel(Localization::tr("Язык интерфейса"), &dialog);
    languageLabel->setBuddy(language);
    // The stored tag can differ from the running language, because a change takes effect only at
    // the next start. The box shows the stored one, so that a pending choice stays visible.
    c.storedLanguage = QSettings().value(QStringLiteral("ui/language"), Localization::currentLanguage()).toString();
    for (const auto &[tag, name] : Localization::availableLanguages())
        language->addItem(name, tag);
    // findData gives -1 for a stored tag that is no longer offered; the maximum turns that into
    // the first entry, so the box does not end up without a selection.
    language->setCurrentIndex(
        std::max(0, language->findData(c.storedLanguage, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive)));
    layout->addWidget(languageLabel);
    layout->addWidget(language);
    auto *restartNote = new QLabel(Localization::tr("Язык изменится при следующем запуске Kelvaris."), &dialog);
    restartNote->setWordWrap(true);
    layout->addWidget(restartNote);
}

// Coloured commands and the editor's font size.
void addEditorRows(QDialog &dialog, QVBoxLayout *layout, ApplicationSettingsControls &c)
{
    auto *coloured = new QCheckBox(Localization::tr("Цветные команды в текстовом редакторе"), &dialog);
    c.coloured = coloured;
    coloured->setObjectName(QStringLiteral("colouredCommands"));
    coloured->setToolTip(Localization::tr("Сними флажок, чтобы список и названия команд в коде были одноцветными."));
    coloured->setChecked(QSettings().value(QStringLiteral("commands/coloured"), true).toBool());
    layout->addWidget(coloured);

    auto *form = new QFormLayout;
    auto *fontSize = new QSpinBox(&dialog);
    c.fontSize = fontSize;
    fontSize->setObjectName(QStringLiteral("editorFontSize"));
    fontSize->setRange(8, 32);
    fontSize->setSuffix(Localization::tr(" пт"));
    // Missing settings give 11. A stored 40 is shown as 32, and text that is not a number reads as
    // 0 and is shown as 8.
    fontSize->setValue(std::clamp(QSettings().value(QStringLiteral("editor/fontSize"), 11).toInt(), 8, 32));
    form->addRow(Localization::tr("Размер шрифта в редакторе кода"), fontSize);
    layout->addLayout(form);
}

// The guided tour's switch and its reset, which waits for the save.
void addTourRow(QDialog &dialog, QVBoxLayout *layout, ApplicationSettingsControls &c, bool tourEnabled)
{
    auto *tourRow = new QHBoxLayout;
    auto *tour = new QCheckBox(Localization::tr("Показывать обучение"), &dialog);
    c.tour = tour;
    tour->setObjectName(QStringLiteral("guidedTourEnabled"));
    tour->setChecked(tourEnabled);
    auto *tourReset = new QPushButton(Localization::tr("Сбросить обучение"), &dialog);
    tourReset->setObjectName(QStringLiteral("guidedTourReset"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
    // press the reset instead of Save.
    tourReset->setAutoDefault(false);
    tourRow->addWidget(tour);
    tourRow->addWidget(tourReset);
    tourRow->addStretch(1);
    layout->addLayout(tourRow);
    // Captures the controls by reference, so they must stay alive as long as the dialog can
    // deliver clicks. The caller keeps them on its stack across exec().
    QObject::connect(tourReset, &QPushButton::clicked, &dialog, [&c, tour, tourReset] {
        c.resetRequested = true;
        // A reset also ticks the tour's box, since restarting a tour that is switched off would
        // show nothing. The user can still untick it before saving.
        tour->setChecked(true);
        tourReset->setText(Localization::tr("Сбросить после сохранения"));
        // The request cannot be taken back by a second click, only by leaving the dialog without
        // saving.
        tourReset->setEnabled(false);
    });
}

// The folder for new projects and programs, chosen or the documents' one.
void addFolderRows(QDialog &dialog, QVBoxLayout *layout, ApplicationSettingsControls &c, Prompts &prompts)
{
    layout->addWidget(new QLabel(Localization::tr("Папка для новых проектов и программ"), &dialog));
    auto *folderRow = new QHBoxLayout;
    auto *folder = new QLineEdit(newFilesFolder(), &dialog);
    c.folder = folder;
    folder->setObjectName(QStringLiteral("programSaveDirectory"));
    // The path comes only from the folder chooser or the default button, so no half-typed path can
    // reach the save.
    folder->setReadOnly(true);
    auto *choose = new QPushButton(Localization::tr("Выбрать…"), &dialog);
    choose->setObjectName(QStringLiteral("programSaveDirectoryChoose"));
    choose->setAutoDefault(false);
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(choose);
    layout->addLayout(folderRow);
    QObject::connect(choose, &QPushButton::clicked, &dialog, [&dialog, &prompts, folder] {
        // The chooser starts at the path now in the field, which may be a choice not yet saved. An
        // empty answer leaves the field as it was.
        const QString chosen = prompts.directory(&dialog, Localization::tr("Папка программ"), folder->text());
        if (!chosen.isEmpty())
            folder->setText(chosen);
    });
    auto *useDocuments = new QPushButton(Localization::tr("Использовать Документы / Kelvaris"), &dialog);
    useDocuments->setObjectName(QStringLiteral("programSaveDirectoryDefault"));
    useDocuments->setAutoDefault(false);
    layout->addWidget(useDocuments, 0, Qt::AlignLeft);
    // Changes the field only; the folder setting itself is written by applyApplicationSettings.
    QObject::connect(useDocuments, &QPushButton::clicked, &dialog,
                     [folder] { folder->setText(defaultDocumentsFolder()); });
}

// The fields' folder and the download page's link (https only).
void addFieldsAndLink(QDialog &dialog, QVBoxLayout *layout)
{
    auto *fields = new QLabel(Localization::tr("Мои полигоны: ") + QDir::toNativeSeparators(fieldsFolder()), &dialog);
    fields->setWordWrap(true);
    // Plain text keeps a folder name containing "<" or "&" from being read as markup.
    fields->setTextFormat(Qt::PlainText);
    layout->addWidget(fields);

    auto *link = new QLabel(&dialog);
    link->setObjectName(QStringLiteral("kelvarisDownloadLink"));
    link->setTextFormat(Qt::RichText);
    link->setText(downloadPageLinkHtml(
        QSettings().value(QStringLiteral("links/download"), QStringLiteral(KV_DOWNLOAD_URL)).toString()));
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Must stay off: with it on, the label would open links itself and not emit linkActivated, so
    // the scheme check in the handler below would be bypassed.
    link->setOpenExternalLinks(false);
    QObject::connect(link, &QLabel::linkActivated, &dialog, [](const QString &target) {
        const QUrl url(target);
        // The scheme is tested again at the click, independently of how the label's text was made.
        if (url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    });
    layout->addWidget(link);
}

// The standard buttons get their captions from the program's own translations. Their roles stay
// those of Save and Cancel, so they still lead to accept and reject.
void addSaveButtons(QDialog &dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Save)->setText(Localization::tr("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

// Builds the dialog row by row, each helper filling its part of the controls, and runs it modally.
// The controls write no setting while it is open, so Cancel has nothing to undo.
void ShellDialogs::showApplicationSettings()
{
    // Lives on the stack and owns the controls, which are destroyed together with it on return.
    QDialog dialog(&w);
    dialog.setObjectName(QStringLiteral("applicationSettingsDialog"));
    dialog.setWindowTitle(Localization::tr("Настройки Kelvaris"));
    dialog.setMinimumWidth(580);
    auto *layout = new QVBoxLayout(&dialog);
    ApplicationSettingsControls controls;
    addLanguageRow(dialog, layout, controls);
    addEditorRows(dialog, layout, controls);
    addTourRow(dialog, layout, controls, tour.onboardingEnabled());
    addFolderRows(dialog, layout, controls, *w.shellState().prompts);
    addFieldsAndLink(dialog, layout);
    addSaveButtons(dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Has to run before the dialog goes out of scope, because it reads the values straight from
    // the dialog's widgets.
    applyApplicationSettings(controls);
}

// Stores the choices first and then brings the open window in line with them, so that everything
// but the language applies without a restart. It expects all the control pointers to be set, that
// is, every row helper to have run.
void ShellDialogs::applyApplicationSettings(const ApplicationSettingsControls &c)
{
    const QString chosenLanguage = c.language->currentData().toString();
    QSettings settings;
    settings.setValue(QStringLiteral("ui/language"), chosenLanguage);
    settings.setValue(QStringLiteral("commands/coloured"), c.coloured->isChecked());
    CodeEditor::setFontSize(c.fontSize->value());
    // Setting the size alone does not reach editors that are already open, so each one below the
    // main window is told to apply it.
    for (CodeEditor *editor : w.findChildren<CodeEditor *>())
        editor->applyFontSize();
    setNewFilesFolder(c.folder->text());
    if (QAction *action = w.shellState().actionRegistry.action(QStringLiteral("code.colouredCommands"))) {
        // The action has to show the new state without emitting its signals, or its handlers would
        // run as if the user had toggled it. The refreshes are called explicitly below instead.
        const QSignalBlocker block(action);
        action->setChecked(c.coloured->isChecked());
    }
    w.code().refreshCommandTree();
    w.appearance().refreshCommandAppearance();
    tour.setOnboardingEnabled(c.tour->isChecked(), c.resetRequested);
    // The note appears only if the choice is new and the next start will really differ. Running in
    // "ru" with "en" stored, picking "ru" again says nothing, since the language stays the same;
    // running and stored "ru", picking "en" shows it.
    if (chosenLanguage != c.storedLanguage && chosenLanguage != Localization::currentLanguage())
        w.shellState().prompts->information(&w, Localization::tr("Язык интерфейса"),
                                            Localization::tr("Язык изменится при следующем запуске Kelvaris."));
}

void ShellDialogs::showAbout()
{
    w.shellState().prompts->information(&w, Localization::tr("О программе"),
                                        Localization::tr("Kelvaris %1 — программирование и моделирование роботов.")
                                            .arg(QCoreApplication::applicationVersion()));
}

// Returns the deck number that suits what is on screen, or 0 if there is none. The tests go from
// the outside in: the workspace page, then the 3D simulation of the blocks, then the 3D tab, and
// finally the platform of the 2D side. The order matters, because the last case takes whatever the
// earlier ones left.
int ShellDialogs::presentationForContext() const
{
    if (!w.shellState().centralStack || w.shellState().centralStack->currentIndex() != WorkspacePage)
        return 0;
    if (w.blocks().isSimulation3DActive())
        return 5;
    if (w.shellState().workspaceTabs->currentIndex() == Simulation3DTab) {
        // A 3D page that does not exist yet gives no controller, and so deck 0, the same as a
        // controller name that is not recognised.
        const std::optional<Controller> controller =
            w.shellState().simulation3DPage ? controllerOf(w.shellState().simulation3DPage->activeController())
                                            : std::nullopt;
        return controller ? presentationForPlatform(controllerTraits(*controller).platform) : 0;
    }
    const std::optional<RobotPlatform> platform = w.run2D().currentPlatform();
    return platform ? presentationForPlatform(*platform) : 0;
}

// Shows a deck, reusing a viewer that is already open for it. Deck 0 and decks without a folder
// name are ignored silently, so the result of presentationForContext can be passed on unchecked. A
// deck whose folder has no slides gives a warning instead of an empty viewer.
void ShellDialogs::showPresentation(int deck, QWidget *parent)
{
    if (deck == 0 || presentationFolderName(deck).isEmpty())
        return;
    QWidget *owner = parent ? parent : &w;
    const QString key = presentationFolderName(deck);
    // Only direct children of this owner are searched, so the same deck opened from a dialog and
    // from the main window gets two viewers. The match relies on the viewer's object name and on
    // the "deck" property set below.
    for (auto *viewer :
         owner->findChildren<QWidget *>(QStringLiteral("presentationViewer"), Qt::FindDirectChildrenOnly)) {
        if (viewer->property("deck").toString() == key) {
            viewer->showNormal();
            viewer->raise();
            viewer->activateWindow();
            return;
        }
    }
    const QDir folder(presentationsDirectory() + QLatin1Char('/') + key);
    const QStringList slides = listSlideFiles(folder);
    if (slides.isEmpty()) {
        w.shellState().prompts->warning(owner, presentationTitle(deck),
                                        Localization::tr("Не удалось открыть презентацию."));
        return;
    }
    auto *viewer = new PresentationViewer(presentationTitle(deck), folder, slides, owner);
    // Marks the viewer for the search above; without it a second call would open the same deck
    // again.
    viewer->setProperty("deck", key);
    if (parent)
        viewer->open();
    else
        viewer->show();
}

// Prefers the folder beside the executable and falls back to the one a level higher. The fallback
// is returned without a check; if it is absent too, showPresentation finds no slides and warns.
QString ShellDialogs::presentationsDirectory()
{
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/resources/presentations");
    if (QFileInfo(installed).isDir())
        return installed;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../resources/presentations"));
}

// Keeps to one feedback dialog: an open one is brought to the front with whatever has been typed.
// Otherwise it works out the current mode and controller from the visible page and hands both to a
// new dialog.
void ShellDialogs::showFeedbackDialog()
{
    if (auto *open = w.findChild<QWidget *>(QStringLiteral("feedbackDialog"), Qt::FindDirectChildrenOnly)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    QString mode;
    QString controller;
    const bool workspace = w.shellState().centralStack->currentWidget() == w.shellState().workspaceTabs;
    // The circuit page may not have been created, so its pointer is tested before it is compared
    // with the current page.
    if (w.arduinoPage().circuitWorkspace()
        && w.shellState().centralStack->currentWidget() == w.arduinoPage().circuitWorkspace()) {
        mode = w.arduinoPage().circuitWorkspace()->isCodePageActive() ? QStringLiteral("Код Arduino")
                                                                      : QStringLiteral("Схема Arduino");
        controller = QStringLiteral("Arduino %1").arg(w.arduinoPage().circuitWorkspace()->document().board.toUpper());
    } else if (workspace && w.shellState().workspaceTabs->currentIndex() == Simulation3DTab) {
        mode = QStringLiteral("3D");
        controller = w.shellState().simulation3DPage ? w.shellState().simulation3DPage->activeController() : QString();
    } else if (workspace && w.shellState().workspaceTabs->currentIndex() == CodeTab) {
        // The blocks may sit in the project's visual editor or in an ordinary editor tab. For a
        // tab with text the cast gives null, which selects the plain code case.
        auto *blocks = w.project().isVisualEditorActive()
                           ? w.shellState().visualEditor
                           : qobject_cast<BlocksEditor *>(w.shellState().editorTabs->currentWidget());
        if (blocks) {
            mode = visualKindOf(blocks->document()) == VisualKind::Diagram ? QStringLiteral("Блок-схема")
                                                                           : QStringLiteral("Блоки");
            controller = blocks->document().value(QStringLiteral("controller")).toString();
        } else {
            mode = QStringLiteral("Код");
            controller = w.run2D()
                             .robotProfileForProgram(w.shellState().editorTabs->currentWidget())
                             .value(QStringLiteral("controller"))
                             .toString();
        }
    } else {
        // Takes every remaining case, including central pages outside the workspace, and uses the
        // controller of the active robot.
        mode = QStringLiteral("2D");
        controller =
            w.shellState().world->robot(w.projectState().activeRobotId).value(QStringLiteral("controller")).toString();
    }
    auto *dialog = new FeedbackDialog(feedbackEndpointSetting(), mode, controller, &w, w.shellState().prompts,
                                      w.services().clock.get());
    // The dialog outlives this call, as show() returns at once. Deleting it on close frees it and
    // lets the search at the top find nothing, so the next call starts a fresh one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Captures the window rather than this object or the dialog, since the toast belongs to the
    // main window and appears as the dialog is going away.
    QObject::connect(dialog, &QDialog::accepted, &w, [window = &w] {
        window->windowShell().showToast(Localization::tr("Сообщение отправлено"), QStringLiteral("feedbackSentToast"));
    });
    dialog->show();
}

namespace {

// The channels beside the graph, each shown while its row is checked.
void addGraphChannels(QDialog &dialog, QVBoxLayout *layout, GraphWidget *graph)
{
    auto *splitter = new QSplitter(Qt::Horizontal, &dialog);
    auto *channels = new QListWidget(splitter);
    channels->setObjectName(QStringLiteral("graphChannels"));
    splitter->addWidget(channels);
    // Moves the shared graph widget into the splitter, which becomes its parent. The caller must
    // take it back before the dialog is destroyed.
    splitter->addWidget(graph);
    splitter->setStretchFactor(1, 1);
    // The graph was hidden explicitly, so it would not appear along with its new parent by itself.
    graph->show();
    layout->addWidget(splitter, 1);

    const QStringList names = graph->channelNames();
    // Each opening starts with all channels visible, matching the ticks set below; a selection
    // from an earlier opening is not kept.
    graph->setVisibleChannels(QSet<QString>(names.begin(), names.end()));
    for (const QString &name : names) {
        auto *row = new QListWidgetItem(name, channels);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
    }
    // Connected after the rows are filled, because setting flags and check states emits
    // itemChanged too and would pass on half-built selections.
    QObject::connect(channels, &QListWidget::itemChanged, &dialog, [channels, graph] {
        // The set is rebuilt from all rows at every change, not patched: with three channels,
        // unticking one sends the other two. The row's text doubles as the channel name, so it
        // must stay exactly as the graph gave it.
        QSet<QString> shown;
        for (int i = 0; i < channels->count(); ++i)
            if (channels->item(i)->checkState() == Qt::Checked)
                shown.insert(channels->item(i)->text());
        graph->setVisibleChannels(shown);
    });
}

// Save CSV and Save PNG, suggesting files in folder.
void addGraphExports(QDialog &dialog, QVBoxLayout *layout, GraphWidget *graph, const QString &folder, Prompts &prompts)
{
    auto *buttons = new QHBoxLayout;
    auto *csv = new QPushButton(Localization::tr("Сохранить CSV…"), &dialog);
    csv->setObjectName(QStringLiteral("graphSaveCsv"));
    auto *png = new QPushButton(Localization::tr("Сохранить PNG…"), &dialog);
    png->setObjectName(QStringLiteral("graphSavePng"));
    buttons->addWidget(csv);
    buttons->addWidget(png);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The folder is copied into the handler, while the prompts and the dialog are held by
    // reference and must live until the dialog closes.
    QObject::connect(csv, &QPushButton::clicked, &dialog, [&prompts, &dialog, graph, folder] {
        const QString path = prompts.saveFile(&dialog, QStringLiteral("CSV"), folder + QStringLiteral("/plot.csv"),
                                              QStringLiteral("CSV (*.csv)"));
        // An empty path means that no file was chosen, so the handler ends without a message.
        if (path.isEmpty())
            return;
        QString error;
        if (!graph->exportCsv(path, &error))
            prompts.warning(&dialog, QStringLiteral("CSV"),
                            Localization::tr("Не удалось сохранить файл.") + QLatin1Char('\n') + error);
    });
    QObject::connect(png, &QPushButton::clicked, &dialog, [&prompts, &dialog, graph, folder] {
        const QString path = prompts.saveFile(&dialog, Localization::tr("График"), folder + QStringLiteral("/plot.png"),
                                              QStringLiteral("PNG (*.png)"));
        if (path.isEmpty())
            return;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The picture is encoded into memory first, so a failed encoding never touches the chosen
        // file.
        buffer.open(QIODevice::WriteOnly);
        QString error;
        // The order of the two tests matters: the file is written only after the encoding has
        // succeeded. The picture is the widget as currently laid out, so its size follows the
        // dialog's, and it shows the ticked channels only.
        if (!graph->grab().toImage().save(&buffer, "PNG") || !writeFileAtomically(path, bytes, &error, false))
            prompts.warning(&dialog, QStringLiteral("PNG"),
                            Localization::tr("Не удалось сохранить изображение.") + QLatin1Char('\n') + error);
    });
}

} // namespace

// Lends the main window's graph widget to a modal dialog and takes it back afterwards. The widget
// is made once and kept between openings, so the dialog itself can be temporary.
void ShellDialogs::showGraphs()
{
    if (!w.shellState().graphWidget) {
        w.shellState().graphWidget = new GraphWidget(&w);
        // Until a dialog borrows it, the widget is a child of the main window without a place in a
        // layout, so it must not show up there.
        w.shellState().graphWidget->hide();
    }
    GraphWidget *graph = w.shellState().graphWidget;
    QDialog dialog(&w);
    dialog.setObjectName(QStringLiteral("graphsDialog"));
    dialog.setWindowTitle(Localization::tr("Графики показаний и переменных"));
    dialog.resize(1050, 650);
    auto *layout = new QVBoxLayout(&dialog);
    addGraphChannels(dialog, layout, graph);
    // Without a project the suggestions go to the folder for new files.
    const QString folder = w.projectState().projectFolder.isEmpty() ? newFilesFolder() : w.projectState().projectFolder;
    addGraphExports(dialog, layout, graph, folder, *w.shellState().prompts);

    dialog.exec();
    graph->hide();
    // This must happen before the dialog leaves scope: as a child of the splitter the graph would
    // be deleted with it, leaving a dangling pointer in the shell state for the next opening.
    graph->setParent(&w);
    graph->hide();
}

namespace {

// Looked up relative to the executable, not the working directory, so it does not depend on where
// the program was started.
QString quickStartPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/docs/QUICK_START_RU.html");
}

} // namespace

void ShellDialogs::showHelp()
{
    // The help window: a dock with a text browser, created on first use; the
    // page is rebuilt from the current program and theme each time.
    auto generator = [window = &w] {
        // Everything is read afresh on each call, as the generator runs again after showHelp has
        // returned. For that reason it captures only the window pointer and no locals by
        // reference.
        HelpPageInput input;
        QWidget *editor = nullptr;
        // Only the code tab supplies an editor; elsewhere the robot profile is asked for with a
        // null one.
        if (window->shellState().workspaceTabs && window->shellState().workspaceTabs->currentIndex() == CodeTab)
            editor = window->code().currentCodeEditor();
        input.robot = window->run2D().robotProfileForProgram(editor);
        input.quickStartPath = quickStartPath();
        input.light = isLightTheme();
        return helpPageHtml(input);
    };
    // The command help's window: beside the command tree, re-rendered when
    // the theme changes.
    CommandBrowser::showGeneratedHelp(&w, Localization::tr("Справка Kelvaris"), generator);
}

} // namespace studio
