/*
 * Drives a CodeEditor and its CodeSearchPanel with key presses, mouse clicks and direct calls,
 * then checks the matches, the editor selection, the status text and the document. Qt Test calls
 * the private slots one after another, and each test builds its own Fixture, so no text, cursor or
 * panel state passes between them. The panel's widgets are found by object name, so a renamed
 * widget breaks the lookup here. A test opens the panel, by showSearchPanel() or a shortcut,
 * before it uses the fixture's lookups.
 */
#include "editor/CodeEditor.h"
#include "editor/CodeSearchPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

struct Fixture
{
    CodeEditor editor;
    // setPlainText() resets the cursor, so the text goes in first and the cursor is placed
    // afterwards. The window is shown and activated before setFocus(), since a widget has keyboard
    // focus only in an active window.
    Fixture(const QString &text, int cursor = 0)
    {
        editor.resize(700, 400);
        editor.show();
        editor.activateWindow();
        editor.setPlainText(text);
        QTextCursor c(editor.document());
        c.setPosition(cursor);
        editor.setTextCursor(c);
        editor.setFocus();
    }
    CodeSearchPanel *panel() const { return editor.searchPanelWidget(); }
    QLineEdit *query() const { return panel()->findChild<QLineEdit *>(QStringLiteral("codeSearchQuery")); }
    QLineEdit *replacement() const { return panel()->findChild<QLineEdit *>(QStringLiteral("codeSearchReplacement")); }
    QString status() const { return panel()->findChild<QLabel *>(QStringLiteral("codeSearchCount"))->text(); }
    // Gives start and end in document order, so a selection made backwards compares equal to one
    // made forwards.
    QPair<int, int> selection() const
    {
        return {editor.textCursor().selectionStart(), editor.textCursor().selectionEnd()};
    }
};

} // namespace

class CodeSearchPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { qApp->setProperty("studioLightTheme", false); }

    void wholeWordsAndCase();
    void typingSelectsFromCursor();
    void steppingWraps();
    void statusTexts();
    void replaceAllIsOneUndo();
    void replaceSelectsThenReplaces();
    void openTakesOneLineSelection();
    void escapeClosesAndRefocuses();
    void panelShiftsText();
    void matchesReplaceOccurrences();
    void readOnlyHidesReplace();
};

void CodeSearchPanelTest::wholeWordsAndCase()
{
    // The letter stands at 0, 2, 5, 9 and, as a capital, at 11. Whole words drop 2 (in "ab") and 5
    // (in "a_b", as the underscore counts as part of a word); case sensitivity then drops 11.
    Fixture f(QStringLiteral("a ab a_b a A"));
    f.editor.showSearchPanel(0);
    QTest::keyClicks(f.query(), QStringLiteral("a"));
    QCOMPARE(f.panel()->matches().size(), 5);
    f.panel()->findChild<QCheckBox *>(QStringLiteral("codeSearchWholeWords"))->setChecked(true);
    QCOMPARE(f.panel()->matches(), (QList<TextRange>{{0, 1}, {9, 10}, {11, 12}}));
    f.panel()->findChild<QCheckBox *>(QStringLiteral("codeSearchCaseSensitive"))->setChecked(true);
    QCOMPARE(f.panel()->matches(), (QList<TextRange>{{0, 1}, {9, 10}}));
}

void CodeSearchPanelTest::typingSelectsFromCursor()
{
    Fixture f(QStringLiteral("foo bar foo bar"), 5);
    f.editor.showSearchPanel(0);
    QTest::keyClicks(f.query(), QStringLiteral("foo"));
    QCOMPARE(f.selection(), qMakePair(8, 11));
    // The longer query must keep the match at 8. A search from the end of the selection, 11, would
    // find no further "foo b" and wrap to 0.
    QTest::keyClicks(f.query(), QStringLiteral(" b"));
    QCOMPARE(f.selection(), qMakePair(8, 13));
    // No match at or after the selection: the first of the document.
    Fixture g(QStringLiteral("foo bar foo bar"), 9);
    g.editor.showSearchPanel(0);
    QTest::keyClicks(g.query(), QStringLiteral("foo"));
    QCOMPARE(g.selection(), qMakePair(0, 3));
}

void CodeSearchPanelTest::steppingWraps()
{
    Fixture f(QStringLiteral("x 1 x 2 x"), 0);
    f.editor.showSearchPanel(0);
    QTest::keyClicks(f.query(), QStringLiteral("x"));
    QCOMPARE(f.selection(), qMakePair(0, 1));
    // The matches start at 0, 4 and 8. Return steps on to 4, Shift+Return goes back to 0, and a
    // second one wraps round to 8.
    QTest::keyClick(f.query(), Qt::Key_Return);
    QCOMPARE(f.selection(), qMakePair(4, 5));
    QTest::keyClick(f.query(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.selection(), qMakePair(0, 1));
    QTest::keyClick(f.query(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.selection(), qMakePair(8, 9));
    // Backwards from a cursor before the first match gives the last match.
    Fixture g(QStringLiteral(" y y"), 0);
    g.editor.showSearchPanel(0);
    g.query()->setText(QStringLiteral("y"));
    QTextCursor c(g.editor.document());
    // setText() starts a search of its own, so the cursor is put back to 0 to lie before both
    // matches, at 1 and 3.
    g.editor.setTextCursor(c);
    g.panel()->findNext(true);
    QCOMPARE(g.selection(), qMakePair(3, 4));
}

void CodeSearchPanelTest::statusTexts()
{
    Fixture f(QStringLiteral("k k k k k z"));
    f.editor.showSearchPanel(0);
    QCOMPARE(f.status(), QString());
    QTest::keyClicks(f.query(), QStringLiteral("k"));
    QTest::keyClick(f.query(), Qt::Key_F3);
    f.panel()->findNext(false);
    QCOMPARE(f.status(), QStringLiteral("2 из 5"));
    QTextCursor c(f.editor.document());
    // Position 10 is just before "z" and no match is selected there, so the status gives the total
    // instead of a place such as "2 из 5".
    c.setPosition(10);
    f.editor.setTextCursor(c);
    f.panel()->refresh();
    QCOMPARE(f.status(), QStringLiteral("Найдено 5"));
    f.query()->setText(QStringLiteral("q"));
    QCOMPARE(f.status(), QStringLiteral("Совпадений нет"));
    QVERIFY(!f.panel()->findChild<QPushButton *>(QStringLiteral("codeSearchReplace"))->isEnabled());
}

void CodeSearchPanelTest::replaceAllIsOneUndo()
{
    Fixture f(QStringLiteral("x x x"));
    f.editor.showSearchPanel(1);
    f.query()->setText(QStringLiteral("x"));
    // The replacement contains the query. Each "x" must be replaced once, without searching the
    // new text again, and a single undo must bring back the three of them.
    f.replacement()->setText(QStringLiteral("xyz"));
    QTest::mouseClick(f.panel()->findChild<QPushButton *>(QStringLiteral("codeSearchReplaceAll")), Qt::LeftButton);
    QCOMPARE(f.editor.toPlainText(), QStringLiteral("xyz xyz xyz"));
    f.editor.undo();
    QCOMPARE(f.editor.toPlainText(), QStringLiteral("x x x"));
}

void CodeSearchPanelTest::replaceSelectsThenReplaces()
{
    Fixture f(QStringLiteral("ab cd ab"), 3);
    f.editor.showSearchPanel(1);
    f.query()->setText(QStringLiteral("ab"));
    f.replacement()->setText(QStringLiteral("Z"));
    // Setting the query may already have selected a match. The bare cursor at 3 makes sure that
    // the first click has nothing to replace and just selects the match at 6 to 8.
    QTextCursor c(f.editor.document());
    c.setPosition(3);
    f.editor.setTextCursor(c);
    QPushButton *replace = f.panel()->findChild<QPushButton *>(QStringLiteral("codeSearchReplace"));
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(f.editor.toPlainText(), QStringLiteral("ab cd ab"));
    QCOMPARE(f.selection(), qMakePair(6, 8));
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(f.editor.toPlainText(), QStringLiteral("ab cd Z"));
    // After a replacement the next match is selected, here by wrapping to the start, so Return in
    // the replacement field can replace it at once.
    QCOMPARE(f.selection(), qMakePair(0, 2));
    QTest::keyClick(f.replacement(), Qt::Key_Return);
    QCOMPARE(f.editor.toPlainText(), QStringLiteral("Z cd Z"));
}

void CodeSearchPanelTest::openTakesOneLineSelection()
{
    Fixture f(QStringLiteral("alpha beta\ngamma"));
    f.editor.showSearchPanel(0);
    f.query()->setText(QStringLiteral("old"));
    f.panel()->closePanel();
    QTextCursor c(f.editor.document());
    // Positions 3 to 13 span the line break at 10, so the selection is not taken over and the
    // earlier query stays.
    c.setPosition(3);
    c.setPosition(13, QTextCursor::KeepAnchor);
    f.editor.setTextCursor(c);
    f.editor.showSearchPanel(0);
    QCOMPARE(f.query()->text(), QStringLiteral("old"));
    // Positions 6 to 10 hold "beta" on one line. It replaces the query even though the panel is
    // already open, and the selected word counts as the current match.
    c.setPosition(6);
    c.setPosition(10, QTextCursor::KeepAnchor);
    f.editor.setTextCursor(c);
    f.editor.showSearchPanel(0);
    QCOMPARE(f.query()->text(), QStringLiteral("beta"));
    QCOMPARE(f.status(), QStringLiteral("1 из 1"));
}

void CodeSearchPanelTest::escapeClosesAndRefocuses()
{
    Fixture f(QStringLiteral("text"));
    QTest::keyClick(&f.editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.panel() && f.panel()->isVisible());
    // Focus can arrive later through the event loop, so it is waited for, while visibility is
    // checked directly.
    QTRY_VERIFY_WITH_TIMEOUT(f.query()->hasFocus(), 60000);
    QTest::keyClick(f.query(), Qt::Key_Escape);
    QVERIFY(!f.panel()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(f.editor.hasFocus(), 60000);
    QTest::keyClick(&f.editor, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(f.panel()->isVisible());
    QVERIFY(f.replacement()->isVisible());
    // With focus back in the editor, Escape has to close the panel from there as well.
    f.editor.setFocus();
    QTest::keyClick(&f.editor, Qt::Key_Escape);
    QVERIFY(!f.panel()->isVisible());
}

void CodeSearchPanelTest::panelShiftsText()
{
    Fixture f(QStringLiteral("text"));
    const int top = f.editor.viewport()->y();
    f.editor.showSearchPanel(0);
    QCOMPARE(f.editor.viewport()->y(), top + f.panel()->sizeHint().height());
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the first row
    // below the panel, where the text area must begin.
    QCOMPARE(f.panel()->geometry().bottom() + 1, f.editor.viewport()->y());
    f.panel()->closePanel();
    QCOMPARE(f.editor.viewport()->y(), top);
}

void CodeSearchPanelTest::matchesReplaceOccurrences()
{
    Fixture f(QStringLiteral("ab ab ab"));
    QTextCursor c(f.editor.document());
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    f.editor.setTextCursor(c);
    f.editor.showSearchPanel(0);
    int search = 0;
    for (const QTextEdit::ExtraSelection &s : f.editor.extraSelections()) {
        // Adds 1 for a selection with this background. The text has three matches, yet two carry
        // the colour. init() sets the theme property before each test, so an earlier test cannot
        // change it.
        search += s.format.background().color() == QColor("#594729");
    }
    QCOMPARE(search, 2);
    // Editing drops the old matches; the next pass finds them again.
    f.editor.moveCursor(QTextCursor::End);
    // The text becomes "ab ab ab ab". No refresh() is called here, so the panel must notice the
    // edit itself, and the count is waited for.
    f.editor.insertPlainText(QStringLiteral(" ab"));
    QTRY_COMPARE_WITH_TIMEOUT(f.panel()->matches().size(), 4, 60000);
}

void CodeSearchPanelTest::readOnlyHidesReplace()
{
    Fixture f(QStringLiteral("x x"));
    f.editor.setReadOnly(true);
    f.editor.showSearchPanel(1);
    QVERIFY(!f.replacement()->isVisible());
    f.query()->setText(QStringLiteral("x"));
    // Called directly, past the hidden controls, to show that replaceAll() itself leaves read-only
    // text alone.
    f.panel()->replaceAll();
    QCOMPARE(f.editor.toPlainText(), QStringLiteral("x x"));
}

// Creates the application object and runs the slots. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CodeSearchPanelTest)
#include "tst_CodeSearchPanel.moc"
