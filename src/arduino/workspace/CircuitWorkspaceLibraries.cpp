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

void CircuitWorkspace::Impl::refreshProjectLibraries(QLabel *label)
{
    if (label)
        label->setText(projectLibrariesText(document.libraries));
}

QDialog *CircuitWorkspace::Impl::showLibrariesDialog()
{
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("arduinoLibrariesDialog"));
    dialog->setWindowTitle(Localization::tr("Библиотеки Arduino"));
    dialog->resize(820, 600);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *intro =
        new QLabel(Localization::tr("Выбери библиотеку в списке и добавь её к проекту. Новую библиотеку можно "
                                    "найти по названию или установить из ZIP-архива."),
                   dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *fields = new QHBoxLayout;
    auto *name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("arduinoLibraryName"));
    name->setPlaceholderText(Localization::tr("Название библиотеки"));
    auto *version = new QLineEdit(dialog);
    version->setObjectName(QStringLiteral("arduinoLibraryVersion"));
    version->setPlaceholderText(Localization::tr("Версия (необязательно)"));
    fields->addWidget(name, 2);
    fields->addWidget(version, 1);
    layout->addLayout(fields);

    auto button = [dialog](QBoxLayout *row, const char *text) {
        auto *b = new QPushButton(Localization::tr(text), dialog);
        row->addWidget(b);
        return b;
    };
    auto *actions = new QHBoxLayout;
    QPushButton *search = button(actions, "Найти");
    QPushButton *install = button(actions, "Установить");
    QPushButton *zip = button(actions, "Из ZIP…");
    QPushButton *refresh = button(actions, "Обновить список");
    layout->addLayout(actions);

    auto *table = new QTableWidget(0, 2, dialog);
    table->setObjectName(QStringLiteral("arduinoInstalledLibraries"));
    table->setHorizontalHeaderLabels({Localization::tr("Установленный пакет"), Localization::tr("Версия")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table, 2);

    auto *projectRow = new QHBoxLayout;
    QPushButton *add = button(projectRow, "Добавить выбранную в проект");
    QPushButton *remove = button(projectRow, "Убрать из проекта");
    layout->addLayout(projectRow);
    auto *projectLine = new QLabel(dialog);
    projectLine->setObjectName(QStringLiteral("arduinoProjectLibraries"));
    projectLine->setWordWrap(true);
    layout->addWidget(projectLine);
    auto *log = new QPlainTextEdit(dialog);
    log->setObjectName(QStringLiteral("arduinoLibrariesLog"));
    log->setReadOnly(true);
    layout->addWidget(log, 1);
    refreshProjectLibraries(projectLine);

    QObject::connect(table, &QTableWidget::itemSelectionChanged, dialog, [table, name, version] {
        const int row = table->currentRow();
        QTableWidgetItem *first = row >= 0 ? table->item(row, 0) : nullptr;
        QTableWidgetItem *second = row >= 0 ? table->item(row, 1) : nullptr;
        if (!first || !second)
            return;
        name->setText(first->text());
        version->setText(second->text());
    });
    QObject::connect(add, &QPushButton::clicked, dialog, [this, table, projectLine] {
        const int row = table->currentRow();
        QTableWidgetItem *first = row >= 0 ? table->item(row, 0) : nullptr;
        QTableWidgetItem *second = row >= 0 ? table->item(row, 1) : nullptr;
        if (!first || !second || first->text().isEmpty() || second->text().isEmpty())
            return;
        document.libraries.insert(first->text(), second->text());
        stopSimulation();
        updateModified();
        refreshProjectLibraries(projectLine);
    });
    QObject::connect(remove, &QPushButton::clicked, dialog, [this, name, projectLine] {
        document.libraries.remove(name->text().trimmed());
        stopSimulation();
        updateModified();
        refreshProjectLibraries(projectLine);
    });
    QObject::connect(search, &QPushButton::clicked, dialog,
                     [this, name] { toolchain->searchLibraries(name->text().trimmed()); });
    QObject::connect(install, &QPushButton::clicked, dialog, [this, name, version] {
        const QString library = name->text().trimmed();
        if (!library.isEmpty())
            toolchain->installLibrary(library, version->text().trimmed());
    });
    QObject::connect(zip, &QPushButton::clicked, dialog, [this, dialog] {
        const QString archive =
            prompts->openFile(dialog, Localization::tr("Библиотека Arduino"), QString(), QStringLiteral("ZIP (*.zip)"));
        if (!archive.isEmpty())
            toolchain->installLibraryZip(archive);
    });
    QObject::connect(refresh, &QPushButton::clicked, dialog, [this] { toolchain->listLibraries(); });
    QObject::connect(
        toolchain, &ArduinoToolchain::completed, dialog,
        [table, log](const QString &operation, bool success, const QJsonObject &result) {
            if (operation == QLatin1String("libraries")) {
                if (!success)
                    return;
                table->setRowCount(0);
                for (const QJsonValue &value : result.value(QLatin1String("installed_libraries")).toArray()) {
                    const QJsonObject library = value.toObject().value(QLatin1String("library")).toObject();
                    const QString libraryName = library.value(QLatin1String("name")).toString();
                    const QString libraryVersion = library.value(QLatin1String("version")).toString();
                    if (libraryName.isEmpty() || libraryVersion.isEmpty())
                        continue;
                    const int row = table->rowCount();
                    table->insertRow(row);
                    table->setItem(row, 0, new QTableWidgetItem(libraryName));
                    table->setItem(row, 1, new QTableWidgetItem(libraryVersion));
                }
            } else if (operation == QLatin1String("search-libraries")) {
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
                    log->appendPlainText(latest.isEmpty() ? libraryName : libraryName + QStringLiteral(" — ") + latest);
                }
                if (found.isEmpty())
                    log->appendPlainText(Localization::tr("Библиотеки не найдены. Попробуй другое название."));
            } else if (operation == QLatin1String("install-library")
                       || operation == QLatin1String("install-library-zip")) {
                const QString error = result.value(QLatin1String("error")).toString();
                log->appendPlainText(
                    success ? Localization::tr("Библиотека установлена. Выбери её в списке и добавь к проекту.")
                            : (error.isEmpty() ? Localization::tr("Не удалось установить библиотеку.") : error));
            }
        });
    QObject::connect(
        toolchain, &ArduinoToolchain::completed, dialog,
        [this, dialog](const QString &operation, bool success, const QJsonObject &) {
            if (!success
                || (operation != QLatin1String("install-library") && operation != QLatin1String("install-library-zip")))
                return;
            QTimer::singleShot(0, dialog, [this] {
                if (!toolchain->isBusy())
                    toolchain->listLibraries();
            });
        });
    QObject::connect(toolchain, &ArduinoToolchain::sdkReady, dialog, [this, log](bool success) {
        if (success)
            toolchain->listLibraries();
        else
            log->appendPlainText(toolchain->lastError());
    });
    dialog->show();
    if (toolchain->isPreparing())
        log->appendPlainText(Localization::tr("Подготовка Arduino и библиотек…"));
    else if (toolchain->isAvailable() && !toolchain->isBusy())
        toolchain->listLibraries();
    else if (!toolchain->isAvailable())
        log->appendPlainText(toolchain->lastError());
    return dialog;
}

} // namespace studio::arduino
