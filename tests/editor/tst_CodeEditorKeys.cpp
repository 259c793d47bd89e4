/*
 * Checks how CodeEditor reacts to keys: new lines with indentation, paired brackets and quotes,
 * Tab and Backtab, Backspace and comment toggling. A table gives a language, a text before, the
 * keys and the text after, with the cursor written into both texts as a bar. For each row load
 * puts the first text into a fresh editor, press sends the keys, and shown turns the result back
 * into the same notation, so one comparison covers text and cursor. A separate test checks that a
 * compound insertion is undone in one step.
 */
#include "editor/CodeEditor.h"

#include <QStandardPaths>
#include <QTest>

using studio::CodeEditor;

namespace {

// "|" marks the cursor, "^" the selection anchor.
void load(CodeEditor &editor, QString text)
{
    // The anchor mark is found and removed first, so the cursor index below is already counted
    // without it. A "|" is required, while "^" may be left out.
    const int anchorMark = int(text.indexOf(QLatin1Char('^')));
    if (anchorMark >= 0)
        text.remove(anchorMark, 1);
    const int cursorMark = int(text.indexOf(QLatin1Char('|')));
    text.remove(cursorMark, 1);
    editor.setPlainText(text);
    QTextCursor cursor(editor.document());
    // The anchor index was taken with the bar still in the text, so an anchor behind the cursor
    // moves back by one. For "a|b^c" the marks are found at 3 and 1, and the anchor ends at 2 in
    // "abc".
    if (anchorMark >= 0)
        cursor.setPosition(anchorMark > cursorMark ? anchorMark - 1 : anchorMark);
    // KeepAnchor stretches a selection from the anchor to the cursor; without an anchor mark the
    // cursor simply moves there.
    cursor.setPosition(cursorMark, anchorMark >= 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    editor.setTextCursor(cursor);
}

// Only the cursor is written back. A remaining selection does not show, so the expected texts
// carry no "^".
QString shown(const CodeEditor &editor)
{
    QString text = editor.toPlainText();
    text.insert(editor.textCursor().position(), QLatin1Char('|'));
    return text;
}

// Keys as text with <Name> tokens for the special ones.
void press(CodeEditor &editor, const QString &keys)
{
    // Qt reports Shift+Tab as a key of its own, Key_Backtab with Shift held, hence the separate
    // entry. Names used between angle brackets must be listed here.
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> named{
        {"Enter", {Qt::Key_Return, Qt::NoModifier}},       {"Tab", {Qt::Key_Tab, Qt::NoModifier}},
        {"Backtab", {Qt::Key_Backtab, Qt::ShiftModifier}}, {"Backspace", {Qt::Key_Backspace, Qt::NoModifier}},
        {"Ctrl+/", {Qt::Key_Slash, Qt::ControlModifier}},
    };
    // A "<" always opens a token and needs its ">", so it cannot itself be typed as text.
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i) == QLatin1Char('<')) {
            const int end = int(keys.indexOf(QLatin1Char('>'), i));
            const auto key = named.value(keys.mid(i + 1, end - i - 1));
            QTest::keyClick(&editor, key.first, key.second);
            // Jumps to the ">", and the loop's own increment then steps past it.
            i = end;
        } else {
            QTest::keyClicks(&editor, QString(keys.at(i)));
        }
    }
}

} // namespace

class CodeEditorKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void keys_data();
    void keys();
    void pairIsOneUndoStep();
};

// Rows for neighbouring cases differ in one detail, so a failing name points at the rule that
// changed. One indentation level is four blanks throughout.
void CodeEditorKeysTest::keys_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");

    // New lines.
    QTest::newRow("enter keeps indentation") << "cpp"
                                             << "\t  x;|"
                                             << "<Enter>"
                                             << "\t  x;\n\t  |";
    // The level is added to the line's own indentation, 2 + 4 = 6, and not rounded to a multiple
    // of four.
    QTest::newRow("enter after brace") << "cpp"
                                       << "  if (a) {|"
                                       << "<Enter>"
                                       << "  if (a) {\n      |";
    // The closing brace moves to a line of its own at the old indentation, and the cursor stays on
    // the new line in between.
    QTest::newRow("enter between braces") << "cpp"
                                          << "f() {|}"
                                          << "<Enter>"
                                          << "f() {\n    |\n}";
    // The comment behind the colon is looked past, so the block still opens: 4 + 4 = 8 blanks.
    QTest::newRow("python colon") << "python"
                                  << "    if x:  # note|"
                                  << "<Enter>"
                                  << "    if x:  # note\n        |";
    // An open bracket adds one level of four; the new line is not aligned with the bracket.
    QTest::newRow("python open bracket") << "python"
                                         << "f(a,|"
                                         << "<Enter>"
                                         << "f(a,\n    |";
    // The colon belongs to an unfinished string and opens no block.
    QTest::newRow("python colon in string") << "python"
                                            << "s = 'a:|"
                                            << "<Enter>"
                                            << "s = 'a:\n|";
    // Unlike in C++, the closing brace stays right behind the cursor and no third line is made.
    QTest::newRow("python brace no extra line") << "python"
                                                << "d = {|}"
                                                << "<Enter>"
                                                << "d = {\n    |}";
    // The string was opened on the line before, so looking at the current line alone would wrongly
    // see an if statement.
    QTest::newRow("python triple string open") << "python"
                                               << "s = '''\nif x:|"
                                               << "<Enter>"
                                               << "s = '''\nif x:\n|";

    // Pairs and over-typing.
    QTest::newRow("paren pairs") << "cpp"
                                 << "|"
                                 << "("
                                 << "(|)";
    // Typing "(" gives "()", the "a" goes inside, and ")" steps over the one already there instead
    // of making "(a))".
    QTest::newRow("over-type closing") << "cpp"
                                       << "|"
                                       << "(a)"
                                       << "(a)|";
    // A closing bracket here would land in front of the word, so only the typed one goes in.
    QTest::newRow("no pair before a word") << "cpp"
                                           << "|x"
                                           << "("
                                           << "(|x";
    // A closing bracket after the cursor does not prevent pairing, unlike the word in the row
    // above.
    QTest::newRow("pair before closing") << "cpp"
                                         << "(|)"
                                         << "["
                                         << "([|])";
    // The quote goes around the selection instead of replacing it, and the cursor stays at the end
    // of the selected text.
    QTest::newRow("selection wrapped") << "cpp"
                                       << "^ab|"
                                       << "\""
                                       << "\"ab|\"";
    // The typed quote does not step over the one that follows: two quotes become four, with the
    // cursor in the middle.
    QTest::newRow("quote before same quote pairs again") << "cpp"
                                                         << "\"|\""
                                                         << "\""
                                                         << "\"\"|\"\"";
    // The apostrophe is paired only in the Python row below.
    QTest::newRow("single quote plain in cpp") << "cpp"
                                               << "|"
                                               << "'"
                                               << "'|";
    QTest::newRow("single quote pairs in python") << "python"
                                                  << "|"
                                                  << "'"
                                                  << "'|'";

    // Tab and Backtab.
    QTest::newRow("tab to next stop") << "cpp"
                                      << "ab|"
                                      << "<Tab>"
                                      << "ab  |";
    // With a selection, Tab indents each line by a full level and does not replace the text.
    QTest::newRow("tab lines") << "cpp"
                               << "^a\nb|"
                               << "<Tab>"
                               << "    a\n    b|";
    // The selection ends at the very start of the second line and covers none of its characters,
    // so that line keeps its place.
    QTest::newRow("tab skips block touched at start") << "cpp"
                                                      << "^a\n|b"
                                                      << "<Tab>"
                                                      << "    a\n|b";
    // Takes a whole level, 6 - 4 = 2, whereas Backspace in Python goes back to the stop at 4.
    QTest::newRow("backtab blanks") << "cpp"
                                    << "      a|"
                                    << "<Backtab>"
                                    << "  a|";
    // A leading tab counts as one level, so it goes alone and the two blanks after it remain.
    QTest::newRow("backtab tab") << "cpp"
                                 << "\t  a|"
                                 << "<Backtab>"
                                 << "  a|";
    // With less than a level present, what there is gets removed and the code is left alone.
    QTest::newRow("backtab short") << "cpp"
                                   << "  a|"
                                   << "<Backtab>"
                                   << "a|";

    // Python Backspace over indentation.
    QTest::newRow("backspace six blanks") << "python"
                                          << "      |x"
                                          << "<Backspace>"
                                          << "    |x";
    // Already on a stop, so a full level goes, not zero characters.
    QTest::newRow("backspace four blanks") << "python"
                                           << "    |"
                                           << "<Backspace>"
                                           << "|";
    QTest::newRow("backspace tab") << "python"
                                   << "\t|"
                                   << "<Backspace>"
                                   << "|";
    // The two blanks after the tab go together, and the tab itself is kept for the next press.
    QTest::newRow("backspace after tab to its stop") << "python"
                                                     << "\t  |"
                                                     << "<Backspace>"
                                                     << "\t|";
    // Only the one blank behind the tab is removed; blanks in front of it are out of reach.
    QTest::newRow("backspace never past a tab") << "python"
                                                << "  \t |"
                                                << "<Backspace>"
                                                << "  \t|";
    // The step back to a stop is for Python; here one press takes one of the six blanks.
    QTest::newRow("backspace in cpp one char") << "cpp"
                                               << "      |"
                                               << "<Backspace>"
                                               << "     |";
    // The blanks follow code and are not indentation, so a single one goes.
    QTest::newRow("backspace after code") << "python"
                                          << "x   |"
                                          << "<Backspace>"
                                          << "x  |";

    // Comments.
    QTest::newRow("comment lines") << "cpp"
                                   << "^  a\n\nb|"
                                   << "<Ctrl+/>"
                                   << "  // a\n\n// b|";
    // The marker is removed both with a blank after it and without one, and the indentation in
    // front stays.
    QTest::newRow("uncomment lines") << "cpp"
                                     << "^  // a\n//b|"
                                     << "<Ctrl+/>"
                                     << "  a\nb|";
    QTest::newRow("python comment") << "python"
                                    << "x = 1|"
                                    << "<Ctrl+/>"
                                    << "# x = 1|";
    // One line without a marker is enough to make the command add rather than remove, so the line
    // already commented gets a second marker.
    QTest::newRow("mixed lines comment") << "python"
                                         << "^# a\nb|"
                                         << "<Ctrl+/>"
                                         << "# # a\n# b|";
}

// The language is set before the text and keys, since the expected result depends on it. QTest
// sends the keys straight to the editor passed in, so the test waits for the window but not for
// focus.
void CodeEditorKeysTest::keys()
{
    QFETCH(QString, language);
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    CodeEditor editor;
    editor.setLanguage(language);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    load(editor, before);
    press(editor, keys);
    QCOMPARE(shown(editor), after);
}

// Enter between braces puts in two line breaks and an indentation. A single undo must take back
// all of it, or the user would pass through half-finished states.
void CodeEditorKeysTest::pairIsOneUndoStep()
{
    CodeEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    load(editor, QStringLiteral("f() {|}"));
    press(editor, QStringLiteral("<Enter>"));
    editor.undo();
    // The bar is stripped because only the text matters here, not where undo leaves the cursor.
    QCOMPARE(shown(editor).remove(QLatin1Char('|')), QStringLiteral("f() {}"));
}

QTEST_MAIN(CodeEditorKeysTest)
#include "tst_CodeEditorKeys.moc"
