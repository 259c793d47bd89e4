/*
 * Shows a searchable list of keyboard shortcuts in a non-modal dialog. entries() supplies the
 * content, and fillShortcutTable() turns it into rows, where an entry with an empty key text
 * becomes a heading spanning both columns. applyFilter() recognises headings by that span and
 * hides rows without removing them, so a row keeps its place under its section. The list describes
 * keys and binds none, so a changed shortcut has to be changed here as well. showDialog() ties the
 * parts together and reuses a dialog that is already open.
 */
#include "mainwindow/KeyboardShortcuts.h"

#include "core/Localization.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace studio::KeyboardShortcuts {

QVariant Heading::data(int role) const
{
    // Looked up on each request instead of being stored in the item, so the heading follows a
    // palette change. An item not yet in a table has no palette to ask and takes the default path.
    if (role == Qt::BackgroundRole && tableWidget())
        return tableWidget()->palette().brush(QPalette::AlternateBase);
    return QTableWidgetItem::data(role);
}

// The order carries meaning: an entry belongs to the nearest heading above it, and a heading has
// "" as its key. The same key may occur more than once, as F5 does. The list is built on the first
// call, and the returned reference stays valid afterwards.
const QList<QPair<const char *, const char *>> &entries()
{
    static const QList<QPair<const char *, const char *>> table = {
        {"", "Управление программой"},
        {"F5", "Открыть 2D-модель без запуска"},
        {"F5", "В Arduino сразу запустить симуляцию"},
        {"Ctrl + F5", "Запустить программу в 2D"},
        {"Shift + F5", "Остановить выполнение в модели"},
        {"F6", "Загрузить программу на робота"},
        {"F7", "Проверить или скомпилировать программу"},
        {"F8", "Приостановить или продолжить симуляцию в 2D"},
        {"Ctrl + B", "Собрать программу для 2D без запуска"},
        {"", "Работа с проектами"},
        {"Ctrl + N", "Создать проект"},
        {"Ctrl + O", "Открыть проект"},
        {"Ctrl + S", "Сохранить"},
        {"Ctrl + Shift + S", "Сохранить как…"},
        {"Ctrl + Z", "Отменить действие"},
        {"Ctrl + Y", "Повторить действие"},
        {"", "Редактор кода"},
        {"Ctrl + Space", "Вызвать автодополнение"},
        {"Ctrl + /", "Закомментировать или раскомментировать строки"},
        {"Ctrl + F", "Найти текст"},
        {"Ctrl + H", "Поиск и замена"},
        {"F3", "Следующее совпадение"},
        {"Shift + F3", "Предыдущее совпадение"},
        {"Tab", "Увеличить отступ"},
        {"Shift + Tab", "Уменьшить отступ"},
        {"Ctrl + колесо мыши", "Изменить размер шрифта"},
        {"Ctrl + «+» / «−»", "Изменить размер шрифта"},
        {"Esc", "Закрыть поиск или подсказку"},
        {"", "Редактор поля 2D"},
        {"Ctrl + D", "Дублировать объект"},
        {"Delete / Backspace", "Удалить выделенное"},
        {"← / →", "Повернуть на 1°"},
        {"Ctrl + ← / →", "Повернуть на 45°"},
        {"Shift + ← / →", "Повернуть на 90°"},
        {"R", "Повернуть вправо на 1°"},
        {"Ctrl + колесо мыши", "Масштабировать поле"},
        {"+ / −", "Изменить масштаб"},
        {"0", "Вписать поле в окно"},
        {"Esc", "Отменить текущее действие и перейти к выделению"},
        {"", "Ручное управление в 3D"},
        {"W / S", "Вперёд / назад"},
        {"A / D", "Повернуть или сместиться вбок на колёсах Mecanum"},
        {"Q / E", "Двигаться по диагонали вперёд на колёсах Mecanum"},
        {"Z / C", "Двигаться по диагонали назад на колёсах Mecanum"},
        {"← / →", "Вращаться влево / вправо"},
        {"Пробел / X", "Затормозить"},
        {"Esc", "Выйти из ручного управления"},
        {"", "Блок-схемы и Arduino"},
        {"Ctrl + C / Ctrl + V", "Скопировать / вставить"},
        {"Ctrl + Z / Ctrl + Y", "Отменить / повторить действие"},
        {"Delete", "Удалить выделенное"},
        {"Пробел + ЛКМ", "Переместить полотно блок-схемы перетаскиванием"},
        {"R", "Повернуть компонент Arduino на 90°"},
        {"Ctrl + D", "Дублировать компоненты Arduino вместе с соединениями"},
        {"", "Встроенные презентации"},
        {"F11", "Включить или выключить полноэкранный режим"},
        {"← / →", "Предыдущий / следующий слайд"},
        {"Home / End", "Первый / последний слайд"},
        {"Esc", "Выйти из полноэкранного режима"},
    };
    return table;
}

// The search text and the cells both pass through here, so spacing, case and quotation marks do
// not matter: "ctrl+f" finds "Ctrl + F".
QString searchKey(const QString &text)
{
    QString key = text.toCaseFolded();
    key.remove(QLatin1Char(' '));
    key.remove(QChar(0x00AB));
    key.remove(QChar(0x00BB));
    key.remove(QChar(0x201C));
    key.remove(QChar(0x201D));
    // The table uses the typographic minus, while a keyboard types a hyphen. "Ctrl + «+» / «−»"
    // ends up as "ctrl++/-".
    key.replace(QChar(0x2212), QLatin1Char('-'));
    return key;
}

QSize dialogSize(const QSize &parent)
{
    // A parent of 1000 x 700 gives 760 x 610. One of 400 x 300 gives the minimum of 430 x 330,
    // larger than the parent itself.
    return QSize(std::clamp(parent.width() - 48, 430, 760), std::clamp(parent.height() - 90, 330, 630));
}

void applyFilter(QTableWidget *table, QLabel *emptyLabel, const QString &text)
{
    // An empty search gives an empty needle, which every string contains, so the whole table is
    // shown.
    const QString needle = searchKey(text);
    int headingRow = -1;
    bool headingMatches = false;
    bool anyShown = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The span set by fillShortcutTable() is the only mark of a heading; without it the row
        // would be read as a shortcut.
        if (table->columnSpan(row, 0) > 1) {
            headingRow = row;
            // Holds for the rows up to the next heading, so a match on a section's name shows the
            // whole section. The number is part of the text and can be searched too.
            headingMatches = searchKey(table->item(row, 0)->text()).contains(needle);
            // A heading starts hidden and is brought back by the first row shown under it.
            // Searching "f3" thus leaves the two F3 rows and their section's heading.
            table->setRowHidden(row, true);
            // A heading has no item in column 1, so it must not reach the test below.
            continue;
        }
        const bool shown = headingMatches || searchKey(table->item(row, 0)->text()).contains(needle)
                           || searchKey(table->item(row, 1)->text()).contains(needle);
        table->setRowHidden(row, !shown);
        if (shown) {
            if (headingRow >= 0)
                table->setRowHidden(headingRow, false);
            anyShown = true;
        }
    }
    // The table and the "no matches" label take turns; one of the two is visible.
    table->setVisible(anyShown);
    emptyLabel->setVisible(!anyShown);
    table->scrollToTop();
}

namespace {

// The two-column table of keys and actions, its first column sized to the
// dialog and the text's line height.
QTableWidget *newShortcutTable(QDialog *dialog, int lineHeight)
{
    auto *table = new QTableWidget(0, 2, dialog);
    table->setObjectName(QStringLiteral("shortcutTable"));
    table->setHorizontalHeaderLabels({Localization::tr("Клавиши"), Localization::tr("Действие")});
    table->setAccessibleName(dialog->windowTitle());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(false);
    table->setWordWrap(true);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    // The dialog must have its size by now. At a width of 760 and a line height of 16 the column
    // gets max(180, 208) = 208; at a line height of 30 the wanted 390 is cut to two fifths of the
    // dialog, 304.
    table->setColumnWidth(0, std::min(dialog->width() * 2 / 5, std::max(180, 13 * lineHeight)));
    return table;
}

// One row per entry; a section's heading is numbered and spans both columns.
void fillShortcutTable(QTableWidget *table)
{
    QFont bold = table->font();
    bold.setBold(true);
    int heading = 0;
    for (const auto &[keys, text] : entries()) {
        const int row = table->rowCount();
        table->insertRow(row);
        if (!*keys) {
            auto *item = new Heading(QStringLiteral("%1. %2").arg(++heading).arg(Localization::tr(text)));
            item->setFont(bold);
            // Enabled but not selectable, so a click does not select a heading like a shortcut
            // row.
            item->setFlags(Qt::ItemIsEnabled);
            table->setItem(row, 0, item);
            table->setSpan(row, 0, 1, 2);
        } else {
            auto *keyItem = new QTableWidgetItem(Localization::tr(keys));
            keyItem->setFont(bold);
            table->setItem(row, 0, keyItem);
            table->setItem(row, 1, new QTableWidgetItem(Localization::tr(text)));
        }
    }
}

} // namespace

void showDialog(QWidget *parent)
{
    // Looks among the parent's direct children, so a repeated request raises the open dialog, with
    // its search text intact, instead of adding a second one.
    if (auto *open =
            parent->findChild<QDialog *>(QStringLiteral("keyboardShortcutsDialog"), Qt::FindDirectChildrenOnly)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("keyboardShortcutsDialog"));
    dialog->setWindowTitle(Localization::tr("Горячие клавиши"));
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A closed dialog is destroyed, not just hidden, so the lookup above does not keep finding it
    // and the next opening starts with an empty search.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Must come before newShortcutTable(), which derives the key column from the dialog's width;
    // likewise the title, which becomes the table's accessible name.
    dialog->resize(dialogSize(parent->size()));

    auto *layout = new QVBoxLayout(dialog);
    auto *search = new QLineEdit(dialog);
    search->setObjectName(QStringLiteral("shortcutSearch"));
    const QString placeholder = Localization::tr("Поиск по клавише, действию или разделу");
    search->setPlaceholderText(placeholder);
    search->setAccessibleName(placeholder);
    search->setClearButtonEnabled(true);
    layout->addWidget(search);

    const int lineHeight = search->fontMetrics().lineSpacing();
    QTableWidget *table = newShortcutTable(dialog, lineHeight);
    layout->addWidget(table, 1);

    auto *empty = new QLabel(Localization::tr("Совпадений нет"), dialog);
    empty->setObjectName(QStringLiteral("shortcutNoMatches"));
    empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setText(Localization::tr("Закрыть"));
    // Otherwise pressing Enter in the search field would trigger this button and close the dialog.
    close->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);

    fillShortcutTable(table);
    table->verticalHeader()->setMinimumSectionSize(lineHeight + 10);
    // Rows grow with wrapped text, but not below one line plus 10 px as set above.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // The table is the connection's context, so the lambda is disconnected when the table is
    // destroyed.
    QObject::connect(search, &QLineEdit::textChanged, table,
                     [table, empty](const QString &text) { applyFilter(table, empty, text); });
    // The first pass shows the full table and hides the "no matches" label, which would otherwise
    // be visible until the first keystroke.
    applyFilter(table, empty, QString());
    // show() returns at once, so the parent stays usable while the list is open.
    dialog->show();
    search->setFocus();
}

} // namespace studio::KeyboardShortcuts
