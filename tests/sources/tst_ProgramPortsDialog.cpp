/*
 * Drives the dialog that assigns names to the ports of a program, and the command that decides
 * whether to open it. Most tests construct the dialog directly over a plain editor, fill cells in
 * column 1 of its table, call save() and compare the editor text. The last two go through
 * configureProgramPorts with a fake window whose fields describe what is on screen. That command
 * either passes the request on to configurePorts, opens the modal dialog or does nothing.
 */
#include "sources/ProgramPortsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The editor has no parent, so the caller owns it: tests hold it in a unique_ptr or hand it to a
// tab widget.
QPlainTextEdit *sketchEditor(const QString &path, const QString &text)
{
    auto *editor = new QPlainTextEdit;
    editor->setProperty("path", path);
    editor->setPlainText(text);
    return editor;
}

// Stands in for the main window. Tests set its fields to describe the current page and read
// handedOver and names afterwards. It does not own the editor or workspace it points to, so these
// must stay alive while the command runs.
class FakeWindow : public studio::ProgramPortsWindow
{
public:
    QWidget parent;
    QPlainTextEdit *code = nullptr;
    bool codePage = true;
    bool visual = false;
    bool blocks = false;
    bool diagram = false;
    // Null means that no Arduino sketch page is active; arduinoSketchPageActive then returns false
    // and leaves its output arguments unset.
    QWidget *workspace = nullptr;
    QString board;
    // Counts calls to configurePorts, which is how a test sees that the command passed the request
    // on instead of opening the dialog.
    int handedOver = 0;
    QStringList names;

    QWidget *dialogParent() override { return &parent; }
    QPlainTextEdit *currentCodeEditor() override { return code; }
    bool showsCodePage() override { return codePage; }
    bool isVisualEditorActive() override { return visual; }
    bool currentTabIsBlocksEditor() override { return blocks; }
    bool hasCurrentDiagramEditor() override { return diagram; }
    QJsonObject robotProfileForProgram(QPlainTextEdit *) override { return QJsonObject{{"controller", "EV3"}}; }
    void configurePorts() override { ++handedOver; }
    bool arduinoSketchPageActive(QWidget **w, QString *b) override
    {
        if (!workspace)
            return false;
        *w = workspace;
        *b = board;
        return true;
    }
    void setEditorPortNames(QPlainTextEdit *, const QStringList &n) override { names = n; }
};

// Runs `check` on the dialog the command opens, then closes it.
void onDialog(const std::function<void(studio::ProgramPortsDialog *)> &check)
{
    // Must be called before the command, because the modal dialog blocks the caller. The zero
    // timer fires inside the dialog's own event loop, once it is the active modal widget. The
    // callback is captured by value since onDialog has returned by then.
    QTimer::singleShot(0, [check] {
        auto *dialog = qobject_cast<studio::ProgramPortsDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        check(dialog);
        // A check that saved successfully has already closed the dialog. Otherwise it is rejected
        // here, so that the modal loop ends and the test can go on; this also runs after a failed
        // comparison inside the check, which returns from the check alone.
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

class ProgramPortsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsAndTitle();
    void tabWraps();
    void saveWritesBlockAndNames();
    void unchangedSaveTouchesNothing();
    void clearingRemovesBlock();
    void errorsStayInTheDialog();
    void editorChangedWhileOpen();
    void noEditorRefusesSave();
    void handOver();
    void opensForSketchAndWorkspace();
};

// Checks what the dialog shows before anything is edited: rows, names read from the sketch, title
// and starting cell.
void ProgramPortsDialogTest::rowsAndTitle()
{
    std::unique_ptr<QPlainTextEdit> editor(sketchEditor(
        u"/s/blink.ino"_s, u"// <Kelvaris:Arduino pins>\nconst int led = 13;\n// </Kelvaris:Arduino pins>\n\n"_s));
    // The board decides the rows even though the controller is EV3: uno gives 20 pins, not the EV3
    // ports.
    studio::ProgramPortsDialog uno(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"uno"_s), u"blink.ino"_s, {});
    QCOMPARE(uno.objectName(), u"programPortsDialog"_s);
    QCOMPARE(uno.windowTitle(), u"Настроить порты — blink.ino"_s);
    QCOMPARE(uno.table()->rowCount(), 20);
    // Digital pins come first, so the row index equals the pin number: "const int led = 13;" fills
    // row 13, labelled D13.
    QCOMPARE(uno.table()->item(13, 0)->text(), u"D13"_s);
    QCOMPARE(uno.table()->item(13, 1)->text(), u"led"_s);
    QCOMPARE(uno.table()->item(19, 0)->text(), u"A5"_s);
    // Column 0 is a fixed label, enabled but neither selectable nor editable. The cursor therefore
    // starts in column 1, the name column.
    QCOMPARE(uno.table()->item(0, 0)->flags(), Qt::ItemIsEnabled);
    QCOMPARE(uno.table()->currentRow(), 0);
    QCOMPARE(uno.table()->currentColumn(), 1);
    studio::ProgramPortsDialog mega(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"mega"_s), QString(), {});
    QCOMPARE(mega.table()->rowCount(), 70);
    // With an empty program name the title drops the dash as well as the name.
    QCOMPARE(mega.windowTitle(), u"Настроить порты"_s);

    uno.show();
    QVERIFY(QTest::qWaitForWindowExposed(&uno));
    const QImage shot = uno.grab().toImage();
    QVERIFY(shot.width() >= 500 && shot.height() >= 400);
}

// Tab and Backtab move up and down the name column and wrap at both ends, never stopping in the
// label column.
void ProgramPortsDialogTest::tabWraps()
{
    std::unique_ptr<QPlainTextEdit> editor(sketchEditor(u"/s/a.ino"_s, u""_s));
    studio::ProgramPortsDialog dialog(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"uno"_s), {}, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget *table = dialog.table();
    table->setFocus();
    // From row 0, Backtab goes to row 19, the last of the 20 uno rows; Tab then returns to row 0
    // and moves on to row 1.
    QTest::keyClick(table, Qt::Key_Backtab);
    QCOMPARE(table->currentRow(), 19);
    QCOMPARE(table->currentColumn(), 1);
    QTest::keyClick(table, Qt::Key_Tab);
    QCOMPARE(table->currentRow(), 0);
    QTest::keyClick(table, Qt::Key_Tab);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(table->currentColumn(), 1);
}

// Follows the full path of a user: type a name into a cell, press Save, then undo the change in
// the editor.
void ProgramPortsDialogTest::saveWritesBlockAndNames()
{
    std::unique_ptr<QPlainTextEdit> editor(sketchEditor(u"/s/a.ino"_s, u"void setup() {}\n"_s));
    QStringList names;
    studio::ProgramPortsDialog dialog(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"uno"_s), {},
                                      [&names](const QStringList &n) { names = n; });
    dialog.show();
    // The cell editor needs real keyboard focus, so the window is activated and the test waits for
    // that before it types.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTableWidget *table = dialog.table();
    table->setCurrentCell(13, 1);
    table->editItem(table->item(13, 1));
    // The line edit exists just while a cell is being edited, so it is looked up after editItem
    // and not kept by the dialog.
    auto *cell = table->findChild<QLineEdit *>();
    QVERIFY(cell);
    QTest::keyClicks(cell, u"led"_s);
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(table->item(13, 1)->text(), u"led"_s, 60000); // the delegate commits on a queued call
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    QCOMPARE(accepted.count(), 1);
    // The block goes above the existing code, followed by one blank line. The callback receives
    // the plain names, without their pins.
    QCOMPARE(editor->toPlainText(),
             u"// <Kelvaris:Arduino pins>\nconst int led = 13;\n// </Kelvaris:Arduino pins>\n\nvoid setup() {}\n"_s);
    QCOMPARE(names, QStringList{u"led"_s});
    // A single undo has to restore the original text, so the block must be inserted as one edit.
    editor->undo();
    QCOMPARE(editor->toPlainText(), u"void setup() {}\n"_s);
}

// Saving with no edits must accept the dialog without touching the document, so the program is not
// marked as modified.
void ProgramPortsDialogTest::unchangedSaveTouchesNothing()
{
    std::unique_ptr<QPlainTextEdit> editor(sketchEditor(
        u"/s/a.ino"_s, u"// <Kelvaris:Arduino pins>\nconst int led = 13;\n// </Kelvaris:Arduino pins>\n\nx\n"_s));
    // The spy is created after the text is set, so it counts changes made from here on. The undo
    // check below relies on setPlainText having cleared the history.
    QSignalSpy changes(editor->document(), &QTextDocument::contentsChange);
    studio::ProgramPortsDialog dialog(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"uno"_s), {}, {});
    dialog.save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(changes.count(), 0);
    QVERIFY(!editor->document()->isUndoAvailable());
}

void ProgramPortsDialogTest::clearingRemovesBlock()
{
    std::unique_ptr<QPlainTextEdit> editor(sketchEditor(
        u"/s/a.ino"_s, u"// <Kelvaris:Arduino pins>\nconst int led = 13;\n// </Kelvaris:Arduino pins>\n\nx\n"_s));
    studio::ProgramPortsDialog dialog(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"uno"_s), {}, {});
    // A name made of spaces counts as empty. With no names left, the whole block goes, together
    // with the blank line after it, leaving "x\n".
    dialog.table()->item(13, 1)->setText(u"  "_s);
    dialog.save();
    QCOMPARE(editor->toPlainText(), u"x\n"_s);
}

// A refused save keeps the dialog open with a message and the typed name, so the user can correct
// it. Here "led" clashes with a variable declared outside the block.
void ProgramPortsDialogTest::errorsStayInTheDialog()
{
    std::unique_ptr<QPlainTextEdit> editor(sketchEditor(u"/s/a.ino"_s, u"int led = 2;\n"_s));
    studio::ProgramPortsDialog dialog(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"uno"_s), {}, {});
    dialog.table()->item(13, 1)->setText(u"led"_s);
    dialog.save();
    QCOMPARE(dialog.messageLabel()->text(), u"Имя led уже объявлено в программе."_s);
    // Rejected is also the value a dialog has before it is closed, so this shows that save() did
    // not accept it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(editor->toPlainText(), u"int led = 2;\n"_s);
    QCOMPARE(dialog.table()->item(13, 1)->text(), u"led"_s);
}

// save() must work on the text the editor has at that moment. If it used a copy from when the
// dialog opened, the appended loop() would be lost.
void ProgramPortsDialogTest::editorChangedWhileOpen()
{
    std::unique_ptr<QPlainTextEdit> editor(sketchEditor(u"/s/a.ino"_s, u"void setup() {}\n"_s));
    studio::ProgramPortsDialog dialog(nullptr, editor.get(), studio::portRows(u"EV3"_s, {}, u"uno"_s), {}, {});
    editor->appendPlainText(u"void loop() {}"_s);
    dialog.table()->item(2, 1)->setText(u"button"_s);
    dialog.save();
    QCOMPARE(editor->toPlainText(),
             u"// <Kelvaris:Arduino pins>\nconst int button = 2;\n// </Kelvaris:Arduino pins>\n\n"
             u"void setup() {}\n\nvoid loop() {}"_s);
}

void ProgramPortsDialogTest::noEditorRefusesSave()
{
    // Without an editor the table is still built from the rows, but save() has nowhere to write:
    // it shows a message and does not accept.
    studio::ProgramPortsDialog dialog(nullptr, nullptr, studio::portRows(u"EV3"_s, {}, u"mega"_s), {}, {});
    dialog.table()->item(0, 1)->setText(u"rx"_s);
    dialog.save();
    QVERIFY(!dialog.messageLabel()->text().isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// Goes through the cases the command passes on to configurePorts: a C++ program, a blocks editor
// and a diagram. Each condition is cleared before the next is set, so the counter rises by one for
// one known reason.
void ProgramPortsDialogTest::handOver()
{
    FakeWindow window;
    std::unique_ptr<QPlainTextEdit> cpp(sketchEditor(u"/p/main.cpp"_s, u""_s));
    window.code = cpp.get();
    studio::configureProgramPorts(window);
    QCOMPARE(window.handedOver, 1);
    window.code = nullptr;
    window.blocks = true;
    studio::configureProgramPorts(window);
    QCOMPARE(window.handedOver, 2);
    window.blocks = false;
    window.diagram = true;
    studio::configureProgramPorts(window);
    QCOMPARE(window.handedOver, 3);
    // Nothing to work on: the command ends without a word.
    window.diagram = false;
    studio::configureProgramPorts(window);
    QCOMPARE(window.handedOver, 3);
}

// Opens the dialog through the command twice: for a sketch in an ordinary code tab, then for one
// inside an Arduino workspace.
void ProgramPortsDialogTest::opensForSketchAndWorkspace()
{
    FakeWindow window;
    std::unique_ptr<QPlainTextEdit> sketch(sketchEditor(u"/s/blink.ino"_s, u"void setup() {}\n"_s));
    window.code = sketch.get();
    onDialog([](studio::ProgramPortsDialog *dialog) {
        // No workspace or board is set here, yet a .ino file gets the 20 uno rows.
        QCOMPARE(dialog->table()->rowCount(), 20);
        QCOMPARE(dialog->windowTitle(), u"Настроить порты — blink.ino"_s);
        dialog->table()->item(13, 1)->setText(u"led"_s);
        dialog->save();
    });
    studio::configureProgramPorts(window);
    QCOMPARE(window.handedOver, 0);
    QVERIFY(sketch->toPlainText().startsWith(u"// <Kelvaris:Arduino pins>\nconst int led = 13;\n"_s));
    QCOMPARE(window.names, QStringList{u"led"_s});

    QWidget workspace;
    auto *tabs = new QTabWidget(&workspace);
    tabs->setObjectName(u"arduinoSources"_s);
    // addTab gives the editor to the tab widget, a child of workspace, so it is deleted with it
    // and needs no unique_ptr.
    auto *tab = sketchEditor(u"/s/robot.ino"_s, u""_s);
    tabs->addTab(tab, u"robot.ino*"_s);
    // With no current code editor and no code page, the sketch can be reached only through the
    // workspace. Its board, mega, then gives 70 rows instead of 20.
    window.code = nullptr;
    window.codePage = false;
    window.workspace = &workspace;
    window.board = u"mega"_s;
    onDialog([](studio::ProgramPortsDialog *dialog) {
        QCOMPARE(dialog->table()->rowCount(), 70);
        // The star in the tab text "robot.ino*" must not appear in the dialog title.
        QCOMPARE(dialog->windowTitle(), u"Настроить порты — robot.ino"_s);
    });
    studio::configureProgramPorts(window);
}

QTEST_MAIN(ProgramPortsDialogTest)
#include "tst_ProgramPortsDialog.moc"
