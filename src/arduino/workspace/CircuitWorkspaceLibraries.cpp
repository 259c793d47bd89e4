// The Arduino libraries window: the SDK's installed libraries, the index
// search, installs by name or from a ZIP archive, and the project's list.
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "core/Localization.h"
#include "core/Prompts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace studio::arduino {

namespace {

// Builds a non-modal window over two separate lists: the libraries installed in the SDK, shown in
// a table, and the project's own list in document.libraries, shown in a label. The widget pointers
// are gathered in one struct, filled by the build step and then copied by three connect steps into
// their handlers. Searches, installs and listings are requests to the shared toolchain, whose
// answers come back through its completed signal and are told apart by operation name. Edits to
// the project's list bypass the toolchain and change the document directly.
QString projectLibrariesText(const QMap<QString, QString> &libraries)
{
    QStringList entries;
    for (auto it = libraries.begin(); it != libraries.end(); ++it)
        entries << (it.value().isEmpty() ? it.key() + Localization::tr(" (версия не закреплена)")
                                         : it.key() + QLatin1Char('@') + it.value());
    return Localization::tr("Библиотеки проекта: ")
           + (entries.isEmpty() ? Localization::tr("не заданы") : entries.join(QStringLiteral(", ")));
}

} // namespace

// The text is rebuilt whole from document.libraries and does not follow the map by itself, so call
// this after each change to it. A null label is accepted and ignored.
void CircuitWorkspace::Impl::refreshProjectLibraries(QLabel *label)
{
    if (label)
        label->setText(projectLibrariesText(document.libraries));
}

// The libraries window's widgets, which its connections reach.
struct CircuitWorkspace::Impl::LibrariesDialog
{
    // None of these pointers own anything: the widgets belong to the dialog through Qt's parent
    // links. The struct itself is a local of showLibrariesDialog, so handlers must copy the
    // pointers they need and not keep a reference to it.
    QDialog *dialog = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *version = nullptr;
    QPushButton *search = nullptr;
    QPushButton *install = nullptr;
    QPushButton *zip = nullptr;
    QPushButton *refresh = nullptr;
    QTableWidget *table = nullptr;
    QPushButton *add = nullptr;
    QPushButton *remove = nullptr;
    QLabel *projectLine = nullptr;
    QPlainTextEdit *log = nullptr;
};

namespace {

// The installed libraries of a "libraries" reply, one row each.
void showInstalledLibraries(QTableWidget *table, const QJsonObject &result)
{
    // Old rows go first, so a reply without libraries leaves an empty table instead of a stale
    // one.
    table->setRowCount(0);
    for (const QJsonValue &value : result.value(QLatin1String("installed_libraries")).toArray()) {
        // Each array entry wraps its data in a nested "library" object. A missing key yields an
        // empty object and then empty strings, which the check below drops.
        const QJsonObject library = value.toObject().value(QLatin1String("library")).toObject();
        const QString libraryName = library.value(QLatin1String("name")).toString();
        const QString libraryVersion = library.value(QLatin1String("version")).toString();
        if (libraryName.isEmpty() || libraryVersion.isEmpty())
            continue;
        // The row index comes from the table and not from the array position, so skipped entries
        // leave no blank rows.
        const int row = table->rowCount();
        table->insertRow(row);
        // The table takes ownership of the items. Column 0 is the name and column 1 the version,
        // the order the selection and add handlers read them in.
        table->setItem(row, 0, new QTableWidgetItem(libraryName));
        table->setItem(row, 1, new QTableWidgetItem(libraryVersion));
    }
}

// The libraries an index search found, each with its latest version.
void showFoundLibraries(QPlainTextEdit *log, bool success, const QJsonObject &result)
{
    // A search replaces whatever the log held, including earlier install messages, whereas the
    // install handler appends.
    log->clear();
    const QString error = result.value(QLatin1String("error")).toString();
    if (!success) {
        log->appendPlainText(error.isEmpty() ? Localization::tr("Не удалось найти библиотеку.") : error);
        return;
    }
    const QJsonArray found = result.value(QLatin1String("libraries")).toArray();
    for (const QJsonValue &value : found) {
        const QJsonObject library = value.toObject();
        const QString libraryName = library.value(QLatin1String("name")).toString();
        if (libraryName.isEmpty())
            continue;
        const QString latest =
            library.value(QLatin1String("latest")).toObject().value(QLatin1String("version")).toString();
        // A library Servo whose latest version is 1.2.1 prints as the name, a dash and 1.2.1; with
        // no latest version only the name is printed.
        log->appendPlainText(latest.isEmpty() ? libraryName : libraryName + QStringLiteral(" — ") + latest);
    }
    if (found.isEmpty())
        log->appendPlainText(Localization::tr("Библиотеки не найдены. Попробуй другое название."));
}

} // namespace

// The returned pointer is valid only until the window is closed, because closing deletes the
// dialog. The call does not block: the window is shown and the function returns.
QDialog *CircuitWorkspace::Impl::showLibrariesDialog()
{
    LibrariesDialog w;
    w.dialog = new QDialog(owner);
    w.dialog->setObjectName(QStringLiteral("arduinoLibrariesDialog"));
    w.dialog->setWindowTitle(Localization::tr("Библиотеки Arduino"));
    w.dialog->resize(820, 600);
    // Deleting the dialog also removes its child widgets and every connection made with it as
    // context, so a toolchain reply that arrives later finds no handler of this window.
    w.dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Building must come first, since the struct holds null pointers until then and the later
    // steps read them.
    buildLibrariesDialog(w);
    refreshProjectLibraries(w.projectLine);
    connectLibrariesEdits(w);
    connectLibrariesActions(w);
    connectLibrariesReplies(w);
    w.dialog->show();
    // The replies are already connected here, so the first listing cannot be missed. During
    // preparation only a message is written, and the sdkReady handler asks for the list later. An
    // available but busy toolchain gets no request, and the table stays empty until a later
    // listing arrives.
    if (toolchain->isPreparing())
        w.log->appendPlainText(Localization::tr("Подготовка Arduino и библиотек…"));
    else if (toolchain->isAvailable() && !toolchain->isBusy())
        toolchain->listLibraries();
    else if (!toolchain->isAvailable())
        w.log->appendPlainText(toolchain->lastError());
    return w.dialog;
}

// The intro, the name and version fields, the action buttons, the table of
// installed libraries, the project row and the log.
void CircuitWorkspace::Impl::buildLibrariesDialog(LibrariesDialog &w)
{
    QDialog *dialog = w.dialog;
    auto *layout = new QVBoxLayout(dialog);
    auto *intro =
        new QLabel(Localization::tr("Выбери библиотеку в списке и добавь её к проекту. Новую библиотеку можно "
                                    "найти по названию или установить из ZIP-архива."),
                   dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *fields = new QHBoxLayout;
    w.name = new QLineEdit(dialog);
    w.name->setObjectName(QStringLiteral("arduinoLibraryName"));
    w.name->setPlaceholderText(Localization::tr("Название библиотеки"));
    w.version = new QLineEdit(dialog);
    w.version->setObjectName(QStringLiteral("arduinoLibraryVersion"));
    w.version->setPlaceholderText(Localization::tr("Версия (необязательно)"));
    fields->addWidget(w.name, 2);
    fields->addWidget(w.version, 1);
    layout->addLayout(fields);

    // Takes the untranslated text and translates it here. The button is parented to the dialog and
    // placed in the given row, then returned so that its pointer can be stored for the connect
    // steps.
    auto button = [dialog](QBoxLayout *row, const char *text) {
        auto *b = new QPushButton(Localization::tr(text), dialog);
        row->addWidget(b);
        return b;
    };
    auto *actions = new QHBoxLayout;
    w.search = button(actions, "Найти");
    w.install = button(actions, "Установить");
    w.zip = button(actions, "Из ZIP…");
    w.refresh = button(actions, "Обновить список");
    layout->addLayout(actions);

    // Starts with no rows and two columns, matching the two items that showInstalledLibraries
    // writes per library.
    w.table = new QTableWidget(0, 2, dialog);
    w.table->setObjectName(QStringLiteral("arduinoInstalledLibraries"));
    w.table->setHorizontalHeaderLabels({Localization::tr("Установленный пакет"), Localization::tr("Версия")});
    w.table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    w.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time, so a selection stands for exactly one library and version.
    w.table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The add handler reads its name and version from these cells, so they must stay as the
    // toolchain reported them.
    w.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(w.table, 2);

    auto *projectRow = new QHBoxLayout;
    w.add = button(projectRow, "Добавить выбранную в проект");
    w.remove = button(projectRow, "Убрать из проекта");
    layout->addLayout(projectRow);
    w.projectLine = new QLabel(dialog);
    w.projectLine->setObjectName(QStringLiteral("arduinoProjectLibraries"));
    w.projectLine->setWordWrap(true);
    layout->addWidget(w.projectLine);
    w.log = new QPlainTextEdit(dialog);
    w.log->setObjectName(QStringLiteral("arduinoLibrariesLog"));
    w.log->setReadOnly(true);
    layout->addWidget(w.log, 1);
}

// The table's selection into the fields, and the project's list edited.
void CircuitWorkspace::Impl::connectLibrariesEdits(const LibrariesDialog &w)
{
    // Copied to locals so that the lambdas capture the pointers by value; the struct behind w is
    // gone once showLibrariesDialog returns.
    QTableWidget *table = w.table;
    QLineEdit *name = w.name;
    QLineEdit *version = w.version;
    QLabel *projectLine = w.projectLine;
    // With no current row, currentRow is -1, both lookups are skipped and the fields keep their
    // text, so a name typed by hand survives the table being emptied.
    QObject::connect(table, &QTableWidget::itemSelectionChanged, w.dialog, [table, name, version] {
        const int row = table->currentRow();
        QTableWidgetItem *first = row >= 0 ? table->item(row, 0) : nullptr;
        QTableWidgetItem *second = row >= 0 ? table->item(row, 1) : nullptr;
        if (!first || !second)
            return;
        name->setText(first->text());
        version->setText(second->text());
    });
    // Name and version come from the table and not from the editable fields, so the project gets a
    // version that was listed as installed.
    QObject::connect(w.add, &QPushButton::clicked, w.dialog, [this, table, projectLine] {
        const int row = table->currentRow();
        QTableWidgetItem *first = row >= 0 ? table->item(row, 0) : nullptr;
        QTableWidgetItem *second = row >= 0 ? table->item(row, 1) : nullptr;
        if (!first || !second || first->text().isEmpty() || second->text().isEmpty())
            return;
        // Inserting an existing key replaces its value: a project with Servo at 1.1.8 that adds
        // Servo 1.2.1 still has one Servo entry, now at 1.2.1.
        document.libraries.insert(first->text(), second->text());
        stopSimulation();
        updateModified();
        refreshProjectLibraries(projectLine);
    });
    QObject::connect(w.remove, &QPushButton::clicked, w.dialog, [this, name, projectLine] {
        // The name comes from the field, so an entry that is not installed can be removed by
        // typing it. After trimming it must match the key exactly, case included; an unknown name
        // leaves the map as it was.
        document.libraries.remove(name->text().trimmed());
        stopSimulation();
        updateModified();
        refreshProjectLibraries(projectLine);
    });
}

// Search, install by name or from a ZIP archive, and the list refreshed.
void CircuitWorkspace::Impl::connectLibrariesActions(const LibrariesDialog &w)
{
    QDialog *dialog = w.dialog;
    QLineEdit *name = w.name;
    QLineEdit *version = w.version;
    // Only starts the request; the finds are printed by the "search-libraries" branch of
    // connectLibrariesReplies.
    QObject::connect(w.search, &QPushButton::clicked, dialog,
                     [this, name] { toolchain->searchLibraries(name->text().trimmed()); });
    QObject::connect(w.install, &QPushButton::clicked, dialog, [this, name, version] {
        // A blank name starts nothing. A blank version is passed on as an empty string, as the
        // field is marked optional.
        const QString library = name->text().trimmed();
        if (!library.isEmpty())
            toolchain->installLibrary(library, version->text().trimmed());
    });
    QObject::connect(w.zip, &QPushButton::clicked, dialog, [this, dialog] {
        const QString archive =
            prompts->openFile(dialog, Localization::tr("Библиотека Arduino"), QString(), QStringLiteral("ZIP (*.zip)"));
        // An empty path means that no archive was chosen, so nothing is installed.
        if (!archive.isEmpty())
            toolchain->installLibraryZip(archive);
    });
    QObject::connect(w.refresh, &QPushButton::clicked, dialog, [this] { toolchain->listLibraries(); });
}

// The toolchain's replies: the installed list, the search's finds, an
// install's outcome (and the list asked again after it), and the SDK ready.
void CircuitWorkspace::Impl::connectLibrariesReplies(const LibrariesDialog &w)
{
    QDialog *dialog = w.dialog;
    QTableWidget *table = w.table;
    QPlainTextEdit *log = w.log;
    // The signal is shared by all toolchain operations, so names not matched below are ignored.
    // The dialog as context ends the connection with the window, before the captured table and log
    // pointers could dangle.
    QObject::connect(
        toolchain, &ArduinoToolchain::completed, dialog,
        [table, log](const QString &operation, bool success, const QJsonObject &result) {
            if (operation == QLatin1String("libraries")) {
                // A failed listing keeps the rows already shown.
                if (!success)
                    return;
                showInstalledLibraries(table, result);
            } else if (operation == QLatin1String("search-libraries")) {
                showFoundLibraries(log, success, result);
            } else if (operation == QLatin1String("install-library")
                       || operation == QLatin1String("install-library-zip")) {
                const QString error = result.value(QLatin1String("error")).toString();
                log->appendPlainText(
                    success ? Localization::tr("Библиотека установлена. Выбери её в списке и добавь к проекту.")
                            : (error.isEmpty() ? Localization::tr("Не удалось установить библиотеку.") : error));
            }
        });
    // A second handler on the same signal. Qt calls handlers in connection order, so the outcome
    // is logged before the new listing is scheduled.
    QObject::connect(
        toolchain, &ArduinoToolchain::completed, dialog,
        [this, dialog](const QString &operation, bool success, const QJsonObject &) {
            if (!success
                || (operation != QLatin1String("install-library") && operation != QLatin1String("install-library-zip")))
                return;
            // The zero timer lets the current signal finish before the toolchain is asked again.
            // If another operation has started by then, the listing is skipped; if the window has
            // closed, the timer's call is dropped.
            QTimer::singleShot(0, dialog, [this] {
                if (!toolchain->isBusy())
                    toolchain->listLibraries();
            });
        });
    // Completes the opening case where the SDK was still being prepared: success brings the first
    // listing, failure puts the reason in the log.
    QObject::connect(toolchain, &ArduinoToolchain::sdkReady, dialog, [this, log](bool success) {
        if (success)
            toolchain->listLibraries();
        else
            log->appendPlainText(toolchain->lastError());
    });
}

} // namespace studio::arduino
