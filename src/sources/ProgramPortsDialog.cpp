/*
 * Lets the user name the pins of an Arduino sketch in a table and writes the names into the
 * sketch's text. configureProgramPorts decides whether the dialog applies, finds the editor and
 * board, and runs the dialog modally. The constructor fills the table from the text as it stands
 * at opening; save() gathers the cells, lets writeArduinoPinBlock check and build the new text,
 * and closes the dialog only on success. The editor may be missing, in which case the table still
 * opens but saving just shows a message.
 */
#include "sources/ProgramPortsDialog.h"

#include "core/Localization.h"
#include "projects/ProgramKinds.h"
#include "sources/CPortBlocks.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Tab and Backtab walk the name column and wrap around.
class PortNamesTable : public QTableWidget
{
public:
    PortNamesTable(int rows, int columns, QWidget *parent)
        : QTableWidget(rows, columns, parent)
    {}

protected:
    // Targets column 1, so the label column is skipped. With 3 rows, next from row 2 gives 0 and
    // previous from row 0 gives (0 + 3 - 1) % 3 = 2. Without a current cell it starts at row 0; an
    // empty table goes to the base class, which also avoids a division by zero.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const int count = rowCount();
        if (count > 0 && (action == MoveNext || action == MovePrevious)) {
            const QModelIndex current = currentIndex();
            int row = 0;
            if (current.isValid())
                row = action == MoveNext ? (current.row() + 1) % count : (current.row() + count - 1) % count;
            return model()->index(row, 1);
        }
        return QTableWidget::moveCursor(action, modifiers);
    }
};

} // namespace

ProgramPortsDialog::ProgramPortsDialog(QWidget *parent, QPlainTextEdit *editor, const QList<PortRow> &rows,
                                       const QString &title, std::function<void(const QStringList &)> setPortNames)
    : QDialog(parent)
    , m_editor(editor)
    , m_rows(rows)
    , m_source(editor ? editor->toPlainText() : QString())
    , m_setPortNames(std::move(setPortNames))
{
    setObjectName(u"programPortsDialog"_s);
    const QString caption = Localization::tr("Настроить порты");
    setWindowTitle(title.isEmpty() ? caption : Localization::tr("%1 — %2").arg(caption, title));
    resize(540, 500);
    auto *layout = new QVBoxLayout(this);
    m_table = new PortNamesTable(int(m_rows.size()), 2, this);
    m_table->setObjectName(u"programPortsTable"_s);
    m_table->setStyleSheet(u"QLineEdit { padding: 0 5px; }"_s);
    m_table->setHorizontalHeaderLabels({Localization::tr("Порт"), Localization::tr("Имя устройства")});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    // Used just to fill the table; save() reads the editor again. Rows without a stored name get
    // an empty cell.
    const QJsonObject names = parseNxcPortBlock(m_source, true);
    for (int i = 0; i < m_rows.size(); ++i) {
        const PortRow &row = m_rows.at(i);
        auto *label = new QTableWidgetItem(row.label);
        // Enabled but neither editable nor selectable, so only the name column takes input.
        label->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(i, 0, label);
        m_table->setItem(i, 1, new QTableWidgetItem(names.value(row.section).toObject().value(row.key).toString()));
    }
    if (!m_rows.isEmpty())
        m_table->setCurrentCell(0, 1);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(Localization::tr("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Save goes to save() and not to accept(), which keeps the dialog and the typed names in place
    // when the write is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProgramPortsDialog::save);
    layout->addWidget(m_table);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

void ProgramPortsDialog::save()
{
    // m_editor is a QPointer, so this catches an editor that was destroyed meanwhile as well as
    // one that was never there. The callback below relies on it, since it holds a plain pointer.
    if (!m_editor) {
        m_message->setText(Localization::tr("Скетч не открыт в редакторе: имена пинов некуда сохранить."));
        return;
    }
    QJsonObject edited;
    for (int i = 0; i < m_rows.size(); ++i) {
        const PortRow &row = m_rows.at(i);
        // value() returns a copy, so the section is taken out, extended and put back for each row.
        // Blank cells are stored as empty strings, which tells the writer about the unnamed pins
        // too.
        QJsonObject section = edited.value(row.section).toObject();
        const QTableWidgetItem *item = m_table->item(i, 1);
        section.insert(row.key, item ? item->text().trimmed() : QString());
        edited.insert(row.section, section);
    }
    // The editor may have changed while the dialog was open: write into its text as it is now.
    const QString current = m_editor->toPlainText();
    const PortEdit edit = writeArduinoPinBlock(current, edited);
    if (!edit.error.isEmpty()) {
        m_message->setText(Localization::translate(edit.error));
        return;
    }
    if (edit.changed)
        replaceChangedText(m_editor, current, edit.text);
    // Runs even if the text did not change, so the editor's names match the table; portNameList
    // drops the blanks.
    if (m_setPortNames)
        m_setPortNames(portNameList(edited));
    accept();
}

void configureProgramPorts(ProgramPortsWindow &window)
{
    QPlainTextEdit *codeEditor = window.currentCodeEditor();
    const bool codePage = window.showsCodePage();
    // These cases go to the window's own ports command: a program that is not an Ino sketch, a
    // diagram editor, and the visual or blocks editor on the code page. They are tested first, so
    // what follows deals with sketches.
    if ((codePage && codeEditor && languageForPath(codeEditor->property("path").toString()) != ProgramLanguage::Ino)
        || window.hasCurrentDiagramEditor()
        || (codePage && (window.isVisualEditorActive() || window.currentTabIsBlocksEditor()))) {
        window.configurePorts();
        return;
    }
    const QJsonObject robot = window.robotProfileForProgram(codeEditor);
    QPlainTextEdit *editor = nullptr;
    QString board;
    QString title;
    QWidget *workspace = nullptr;
    if (window.arduinoSketchPageActive(&workspace, &board)) {
        // Without the tab widget, or with a tab that is no text editor, editor stays null and the
        // dialog opens with empty names.
        auto *tabs = workspace ? workspace->findChild<QTabWidget *>(u"arduinoSources"_s) : nullptr;
        if (tabs) {
            editor = qobject_cast<QPlainTextEdit *>(tabs->currentWidget());
            title = tabs->tabText(tabs->currentIndex()).remove(u'*').trimmed();
        }
        // A circuit without a board offers the Uno's pins: the pin block holds pins only.
        if (board.isEmpty())
            board = u"uno"_s;
    } else if (codePage && codeEditor) {
        editor = codeEditor;
        board = u"uno"_s;
        title = QFileInfo(codeEditor->property("path").toString()).fileName();
    } else {
        return;
    }
    const QString controller = robot.value(u"controller"_s).toString(u"EV3"_s);
    // exec() blocks until the dialog closes, so the window reference and the editor pointer
    // captured here are used during this call alone.
    ProgramPortsDialog dialog(
        window.dialogParent(), editor, portRows(controller, robot, board), title,
        [&window, editor](const QStringList &names) { window.setEditorPortNames(editor, names); });
    dialog.exec();
}

} // namespace studio
