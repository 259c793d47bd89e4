/*
 * Tests the editor's syntax colouring by reading the format ranges that the highlighter leaves on
 * the layout of a text block. One group compares chosen positions with fixed colours; another
 * makes edits and demands the same ranges as a full rehighlight of the resulting text. Colouring
 * can lag behind the text, so the edit tests first drive it on by painting, by highlightThrough()
 * or through the event loop. A smaller group calls the line scanners and bracket lookups directly.
 * Apart from the light theme test, expected colours are those of the dark theme, which is a
 * property of the whole application.
 */
#include "editor/CodeEditor.h"
#include "editor/CppHighlighter.h"
#include "editor/DialectScanners.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QScrollBar>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using studio::CodeEditor;

namespace {

// The foreground colour at a document position, "" when the position has none.
QString colourAt(QTextDocument *document, int position)
{
    // The position must lie inside the document: for one outside, such as -1 from a failed
    // indexOf(), findBlock() gives an invalid block that has no layout to read.
    const QTextBlock block = document->findBlock(position);
    const int offset = position - block.position();
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    QString colour;
    // The loop runs to the end without a break, so where ranges overlap the last one with a
    // foreground wins. A range that sets just a background, such as an indent band, leaves the
    // colour found so far.
    for (const QTextLayout::FormatRange &range : formats) {
        if (offset >= range.start && offset < range.start + range.length
            && range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color().name();
    }
    return colour;
}

// The text without its "|" marks and the positions of the marks.
QString unmark(QString text, QList<int> &marks)
{
    // Each mark is removed before the next search, so the recorded positions are those in the
    // cleaned text. "|Wait(1); |GetGyroAngle(S1);" gives 0 and 9. A test text therefore can't
    // contain a "|" of its own.
    for (int i = int(text.indexOf(QLatin1Char('|'))); i >= 0; i = int(text.indexOf(QLatin1Char('|')))) {
        marks.append(i);
        text.remove(i, 1);
    }
    return text;
}

// QColor::name() returns lower-case "#rrggbb", so expected colours must be written the same way to
// compare equal.
const QString stringColour = QStringLiteral("#c3e88d");
const QString commentColour = QStringLiteral("#85c990");
const QString mismatch = QStringLiteral("#ff8a95");

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of the
// function with the same name plus "_data". The column names and types given there must match the
// QFETCH lines of the test.
class CppHighlighterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Fixes the dark theme before the first editor exists, since the expected colours depend
        // on it.
        qApp->setProperty("studioLightTheme", false);
    }
    // Runs before every test and data row. A failed QCOMPARE returns from its function at once, so
    // commandsByCategory() can leave its setting behind; removing it here keeps the next row
    // independent.
    void init() { QSettings().remove(QStringLiteral("commands/coloured")); }

    void colours_data();
    void colours();
    void chunkedCascadeEndsAsFullRehighlight();
    void editsEqualFullRehighlight_data();
    void editsEqualFullRehighlight();
    void randomEditsEqualFullRehighlight_data();
    void randomEditsEqualFullRehighlight();
    void loadColoursOnlyTheFirstChunk();
    void commandsByCategory_data();
    void commandsByCategory();
    void scannerStates_data();
    void scannerStates();
    void bracketCascade();
    void bracketLookup();
    void pythonModules();
    void indentBands();
    void lightThemeColours();
    void portNames_data();
    void portNames();

    void pythonLineAnalysis_data();
    void pythonLineAnalysis();
    void indentationRuns();
};

void CppHighlighterTest::colours_data()
{
    // Each "|" marks the position whose colour is checked, in order.
    QTest::addColumn<QString>("language");
    // When true, colours() gives the editor a command list, which changes how C++ is coloured: the
    // same include header is a string with the list and plain without it.
    QTest::addColumn<bool>("catalogue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("colours");

    // If the apostrophe in 1'000 opened a character literal, the rest of the line would take the
    // string colour and "return" would lose its keyword colour.
    QTest::newRow("digit separator opens no literal")
        << "cpp" << false << "x = 1'0|00; |return y;" << QStringList{"#f78c6c", "#c792ea"};
    QTest::newRow("string continued by a backslash")
        << "cpp" << false << "s = \"ab\\\n|cd\" + |x;" << QStringList{stringColour, ""};
    // The backslash carries the string onto the next line, but that line is empty and has no
    // backslash of its own, so the string ends there and x is plain.
    QTest::newRow("empty line ends a continued string") << "cpp" << false << "s = \"ab\\\n\n|x" << QStringList{""};
    QTest::newRow("line comment continued")
        << "cpp" << false << "// a \\\n|x;\n|return y;" << QStringList{commentColour, "#c792ea"};
    QTest::newRow("block comment across lines")
        << "cpp" << false << "a /* b\n|c */ |return" << QStringList{commentColour, "#c792ea"};
    // The delimiter has 16 characters, the most that C++ allows. The )" after x lacks the
    // delimiter and must not close the string, so "return" turns into a keyword only after the
    // full closing sequence.
    QTest::newRow("raw string of 16") << "cpp" << false << "R\"abcdefghijklmnop(\n|x )\" \n)abcdefghijklmnop\" |return"
                                      << QStringList{stringColour, "#c792ea"};
    QTest::newRow("raw delimiter of 17 is no raw string")
        << "cpp" << false << "R\"abcdefghijklmnopq(\n|return" << QStringList{"#c792ea"};
    QTest::newRow("include header in catalogue C++")
        << "cpp" << true << "#include <|Servo.h>" << QStringList{stringColour};
    QTest::newRow("include header in EV3 C++ stays plain")
        << "cpp" << false << "#include <|Servo.h>" << QStringList{""};
    QTest::newRow("EV3 member after a dot") << "cpp" << false << "a.|value" << QStringList{"#9bd1dc"};
    QTest::newRow("EV3 function") << "cpp" << false << "|ReadColor(S1);" << QStringList{"#82aaff"};
    // The two commands come from different categories and so have different colours, although no
    // catalogue is set for this row.
    QTest::newRow("EV3 table command by category")
        << "cpp" << false << "|Wait(1); |GetGyroAngle(S1);" << QStringList{"#ded16e", "#b6a2ef"};
    // The list given to the editor holds pinMode alone, so the colour of LED_BUILTIN doesn't
    // depend on an entry of its own.
    QTest::newRow("catalogue call") << "cpp" << true << "|pinMode(|LED_BUILTIN)" << QStringList{"#ffd17a", "#89bdff"};
    QTest::newRow("preprocessor") << "cpp" << false << "  #  |define X" << QStringList{"#89ddff"};
    // A triple quote of the other kind is ordinary text inside the string; only ''' closes it.
    QTest::newRow("python triple single string")
        << "python" << false << "s = '''a\n|\"\"\" b\n''' |if" << QStringList{stringColour, "#c792ea"};
    QTest::newRow("python comment and string") << "python" << false << "x = '#' |# c" << QStringList{commentColour};
    QTest::newRow("python built-in and call")
        << "python" << false << "|len(|foo(1))" << QStringList{"#80d4c6", "#a5bff1"};
    QTest::newRow("basic keywords any case")
        << "basic" << false << "|while x |endwhile" << QStringList{"#c792ea", "#c792ea"};
    // The doubled quote in "a""b" is an escaped quote, so b is still inside the string. The
    // apostrophe after x = 1 starts a comment in the middle of a line.
    QTest::newRow("basic Rem and quote comments") << "basic" << false << "  |REM note\nx = 1 |' note\ns = \"a\"\"|b\""
                                                  << QStringList{commentColour, commentColour, stringColour};
    QTest::newRow("nxc constants") << "nxc" << false << "OnFwd(|OUT_A, 75);" << QStringList{"#f0ce80"};
}

// Compares the colours left by a cascade that runs in chunks through the event loop with those of
// one full pass over the same text.
void CppHighlighterTest::chunkedCascadeEndsAsFullRehighlight()
{
    CodeEditor editor;
    QString text;
    // Three chunks of lines make sure that a change on the first line can't be finished in a
    // single chunk. The brackets of each line are balanced, so before the edit no depth carries
    // over to the next line.
    for (int i = 0; i < 3 * studio::CppHighlighter::cascadeChunk; ++i)
        text += QStringLiteral("int f%1(int a) { return g(a, [1]); } // c\n").arg(i);
    editor.setPlainText(text);
    const auto formats = [&] {
        QList<QList<QTextLayout::FormatRange>> all;
        for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next())
            all.append(block.layout()->formats());
        return all;
    };
    QTextCursor cursor(editor.document());
    // The unclosed parenthesis raises the bracket depth of every later line, so all their bracket
    // colours have to change.
    cursor.insertText(QStringLiteral("("));
    // The last lines wait for the event loop; their brackets still have the old depth.
    QVERIFY(editor.syntaxHighlighter()->cascadePending());
    QTRY_VERIFY_WITH_TIMEOUT(!editor.syntaxHighlighter()->cascadePending(), 60000);
    const auto chunked = formats();
    editor.syntaxHighlighter()->rehighlight();
    QCOMPARE(chunked, formats());
    // The text ends in a newline, so the last block is empty and the one before it is the last
    // line of code. Its single open bracket is the inserted one, carried down through the whole
    // document.
    const QTextBlock last = editor.document()->lastBlock().previous();
    QCOMPARE(studio::bracketDataOf(last)->openBrackets, QStringLiteral("("));
}

namespace {

// A program of many screens: block comments, raw strings, brackets that run
// over lines, and for Python triple quotes and imports.
QString longProgram(bool python)
{
    // The Python text has 1502 lines and the C++ text 1534, counting the empty last one. Tests
    // rely on this being several times cascadeChunk; a much shorter text would be coloured before
    // they could see pending work.
    QString text;
    if (python) {
        text += QStringLiteral("import os.path, numpy as np\n");
        for (int i = 0; i < 300; ++i)
            text +=
                QStringLiteral("def f%1(a):\n    s = '''x\n    (]'''\n    return np.zeros((a, [1,\n        2])) # c\n")
                    .arg(i);
        return text;
    }
    for (int i = 0; i < 300; ++i) {
        text += QStringLiteral("int f%1(int a) { return g(a, [1]); } // c\n").arg(i);
        // Comments and raw strings come at different intervals, first after f7 and f11, so an edit
        // can meet either of them near the top. The unclosed parenthesis and quote in the raw
        // string must not count as code.
        if (i % 50 == 7)
            text += QStringLiteral("/* note\n   (still a comment\n*/\n");
        if (i % 70 == 11)
            text += QStringLiteral("auto r = R\"x(\nraw ( \"text\n)x\";\n");
        text += QStringLiteral("void h%1() {\n    call(1,\n         2);\n}\n").arg(i);
    }
    return text;
}

// Collects one list per line, in document order. Comparing two results is strict: start, length
// and format of every range must agree, so two adjoining ranges don't equal one merged range.
QList<QList<QTextLayout::FormatRange>> allFormats(QTextDocument *document)
{
    QList<QList<QTextLayout::FormatRange>> all;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        all.append(block.layout()->formats());
    return all;
}

// Pages through the whole text, painting every page as the user sees it.
void scrollThrough(CodeEditor &editor)
{
    QScrollBar *bar = editor.verticalScrollBar();
    // The step is at least 1, so a zero page step can't loop forever. The value is clamped and
    // painted before the exit test, so the bottom page is always painted: with a maximum of 100
    // and a step of 30 it stops at 0, 30, 60, 90 and 100.
    for (int value = 0;; value += std::max(1, bar->pageStep())) {
        bar->setValue(std::min(value, bar->maximum()));
        editor.viewport()->repaint();
        if (value >= bar->maximum())
            break;
    }
}

// Lines and columns count from 0. With selectLines the selection runs from the given column to the
// start of the line that many lines further down, so column 0 and 1 line take one whole line with
// its line break.
void placeCursor(CodeEditor &editor, int line, int column, int selectLines = 0)
{
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    QTextCursor cursor(block);
    // A block's length includes its line separator, so length() - 1 is the end of the text. Column
    // 40 on a line holding just "}" becomes column 1.
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
    if (selectLines > 0) {
        const QTextBlock end = editor.document()->findBlockByNumber(line + selectLines);
        cursor.setPosition(end.position(), QTextCursor::KeepAnchor);
    }
    editor.setTextCursor(cursor);
}

} // namespace

void CppHighlighterTest::editsEqualFullRehighlight_data()
{
    QTest::addColumn<bool>("python");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("selectLines");
    // Typed text, "paste" for the clipboard's many lines, "delete" for the selection.
    QTest::addColumn<QString>("edit");
    // Sends one Ctrl+Z after the edit. How much that takes back doesn't matter, because the
    // comparison starts from whatever text the editor then holds.
    QTest::addColumn<bool>("undo");
    QTest::newRow("comment opened near the top") << false << 3 << 0 << 0 << "/*" << false;
    QTest::newRow("comment opened, then undone") << false << 3 << 0 << 0 << "/*" << true;
    QTest::newRow("comment opener deleted") << false << 12 << 0 << 1 << "delete" << false;
    QTest::newRow("raw string opened") << false << 5 << 0 << 0 << "R\"y(" << false;
    QTest::newRow("bracket opened on line one") << false << 0 << 0 << 0 << "{" << false;
    QTest::newRow("lines deleted across comments") << false << 20 << 0 << 900 << "delete" << false;
    QTest::newRow("lines deleted, then undone") << false << 20 << 0 << 900 << "delete" << true;
    QTest::newRow("many lines pasted") << false << 40 << 0 << 0 << "paste" << false;
    QTest::newRow("paste undone") << false << 40 << 0 << 0 << "paste" << true;
    QTest::newRow("comment closer typed on line 51") << false << 50 << 0 << 0 << "*/" << false;
    QTest::newRow("typed over a selection on line 123") << false << 122 << 0 << 1 << "x" << false;
    QTest::newRow("edit far below the view") << false << 1500 << 0 << 0 << "/*" << false;
    QTest::newRow("python triple quote opened") << true << 2 << 4 << 0 << "'''" << false;
    QTest::newRow("python lines pasted") << true << 30 << 0 << 0 << "paste" << false;
    QTest::newRow("python paste undone") << true << 30 << 0 << 0 << "paste" << true;
}

void CppHighlighterTest::editsEqualFullRehighlight()
{
    QFETCH(bool, python);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, selectLines);
    QFETCH(QString, edit);
    QFETCH(bool, undo);
    const QString language = python ? QStringLiteral("python") : QStringLiteral("cpp");
    CodeEditor editor;
    editor.setLanguage(language);
    editor.resize(700, 420);
    editor.show();
    // The window has to be on screen before keys are sent and pages painted.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setSourceText(longProgram(python));
    // Makes sure most of the text lies beyond the first chunks. For the 1502 lines of Python this
    // holds while cascadeChunk is at most 375.
    QVERIFY(editor.document()->blockCount() > 4 * studio::CppHighlighter::cascadeChunk);
    editor.viewport()->repaint();

    editor.setFocus();
    placeCursor(editor, line, column, selectLines);
    if (edit == QLatin1String("paste")) {
        // Pastes 701 lines of the other language, then a line with an open bracket, a comment
        // opener and a lone quote. In C++ the comment opener changes the state of all the text
        // below the paste, up to the next comment closer.
        QApplication::clipboard()->setText(longProgram(!python).section(QLatin1Char('\n'), 0, 700) + "\n(/* \"\n");
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    } else if (edit == QLatin1String("delete")) {
        QTest::keyClick(&editor, Qt::Key_Delete);
    } else {
        QTest::keyClicks(&editor, edit);
    }
    // Colours the view between the edit and the undo, so the undo has to correct formats that were
    // already changed.
    editor.viewport()->repaint();
    if (undo)
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    // Painting every page makes the editor colour the text the way it does for a user, without a
    // call to rehighlight(), which would hide a missed line.
    scrollThrough(editor);
    // Module names come from the import scan, which the event loop runs.
    editor.syntaxHighlighter()->scanImports();
    scrollThrough(editor);

    // The reference is built from the edited text itself, not from an expected text. Whatever the
    // key handling inserted or removed, just the colouring is compared.
    CodeEditor fresh;
    fresh.setLanguage(language);
    fresh.setSourceText(editor.toPlainText());
    fresh.syntaxHighlighter()->rehighlight();
    fresh.syntaxHighlighter()->scanImports();
    // The scan has just found the module names, so a second pass is needed to colour their uses.
    fresh.syntaxHighlighter()->rehighlight();
    QCOMPARE(editor.syntaxHighlighter()->importedModuleNames(), fresh.syntaxHighlighter()->importedModuleNames());

    const auto ours = allFormats(editor.document());
    const auto full = allFormats(fresh.document());
    // The loop below indexes both lists by the same line number, so equal sizes have to be
    // established first.
    QCOMPARE(ours.size(), full.size());
    for (int i = 0; i < ours.size(); ++i)
        QVERIFY2(
            ours.at(i) == full.at(i),
            qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(editor.document()->findBlockByNumber(i).text())));
}

void CppHighlighterTest::randomEditsEqualFullRehighlight_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make a failing sequence repeatable. An added, removed or reordered random draw
    // in the test changes the edits that every seed stands for.
    for (quint32 seed : {1u, 7u, 42u, 2024u, 90210u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Seeded edit sequences through the keys: after every step, once the view
// has coloured all it needs, each line's formats are a full rehighlight's.
void CppHighlighterTest::randomEditsEqualFullRehighlight()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    CodeEditor editor;
    editor.setLanguage(QStringLiteral("cpp"));
    editor.resize(700, 420);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setSourceText(longProgram(false));
    editor.viewport()->repaint();
    editor.setFocus();
    const QStringList typed{QStringLiteral("x"),     QStringLiteral("{"),    QStringLiteral("}"),
                            QStringLiteral("("),     QStringLiteral(")"),    QStringLiteral("["),
                            QStringLiteral("/*"),    QStringLiteral("*/"),   QStringLiteral("\""),
                            QStringLiteral("R\"x("), QStringLiteral(")x\""), QStringLiteral("//")};
    // Records each edit with line numbers from 1, so that a failure message shows the whole
    // sequence leading up to it.
    QString log;
    for (int step = 0; step < 30; ++step) {
        const int lines = editor.document()->blockCount();
        // Mostly near the top, where the view is; now and then anywhere.
        const int line = int(random.bounded(random.bounded(4) == 0 ? lines : std::min(lines, 160)));
        // The column is drawn for undo and redo steps too, although they don't use it.
        // placeCursor() moves a column beyond the line's end back to the end.
        const int column = int(random.bounded(40));
        // Of seven equal chances, undo and redo have one each, deleting whole or part lines two,
        // typing over a selection one and plain typing two.
        switch (random.bounded(7)) {
        case 0:
            QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
            log += QStringLiteral("; undo");
            break;
        case 1:
            QTest::keyClick(&editor, Qt::Key_Y, Qt::ControlModifier);
            log += QStringLiteral("; redo");
            break;
        case 2:
        case 3: {
            const int span = 1 + int(random.bounded(6));
            placeCursor(editor, line, column, span);
            const bool back = random.bounded(2) == 0;
            QTest::keyClick(&editor, back ? Qt::Key_Backspace : Qt::Key_Delete);
            log += QStringLiteral("; %1 %2 lines at %3").arg(back ? "backspace" : "delete").arg(span).arg(line + 1);
            break;
        }
        case 4: {
            // Typed over a selection within the line.
            placeCursor(editor, line, column);
            QTextCursor cursor = editor.textCursor();
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            editor.setTextCursor(cursor);
            const QString text = typed.at(int(random.bounded(typed.size())));
            QTest::keyClicks(&editor, text);
            log += QStringLiteral("; '%1' over a selection at %2").arg(text).arg(line + 1);
            break;
        }
        default: {
            placeCursor(editor, line, column);
            const QString text = typed.at(int(random.bounded(typed.size())));
            QTest::keyClicks(&editor, text);
            log += QStringLiteral("; '%1' at %2").arg(text).arg(line + 1);
        }
        }
        editor.viewport()->repaint();
        // Finishes the colouring at once instead of waiting for the event loop, so the comparison
        // can be made after each of the 30 steps.
        editor.syntaxHighlighter()->highlightThrough(editor.document()->lastBlock());

        CodeEditor fresh;
        fresh.setLanguage(QStringLiteral("cpp"));
        fresh.setSourceText(editor.toPlainText());
        // Loading colours just the first chunk, so the reference needs a full pass before it can
        // be compared.
        fresh.syntaxHighlighter()->rehighlight();
        const auto ours = allFormats(editor.document());
        const auto full = allFormats(fresh.document());
        QCOMPARE(ours.size(), full.size());
        for (int i = 0; i < ours.size(); ++i)
            QVERIFY2(ours.at(i) == full.at(i), qPrintable(QStringLiteral("after%1: line %2: %3")
                                                              .arg(log)
                                                              .arg(i + 1)
                                                              .arg(editor.document()->findBlockByNumber(i).text())));
    }
}

void CppHighlighterTest::loadColoursOnlyTheFirstChunk()
{
    CodeEditor editor;
    editor.setSourceText(longProgram(false));
    QTextDocument *document = editor.document();
    const int chunk = studio::CppHighlighter::cascadeChunk;
    // Blocks count from 0, so chunk - 1 is the last line of the first chunk.
    QVERIFY(!document->findBlockByNumber(chunk - 1).layout()->formats().isEmpty());
    // The line before the last is used because the last is empty and would have no formats even
    // when coloured. This one holds a "}", which does get a format.
    QVERIFY(document->lastBlock().previous().layout()->formats().isEmpty());
    QVERIFY(editor.syntaxHighlighter()->cascadePending());
    // Asking for a line colours everything before it.
    const QTextBlock far = document->findBlockByNumber(3 * chunk);
    editor.syntaxHighlighter()->highlightThrough(far);
    QVERIFY(!far.layout()->formats().isEmpty());
    // Work must still be pending here, which shows that highlightThrough() stopped before the end
    // of the document.
    QVERIFY(editor.syntaxHighlighter()->cascadePending());
    // The event loop colours the rest.
    QTRY_VERIFY_WITH_TIMEOUT(!editor.syntaxHighlighter()->cascadePending(), 60000);
    const auto chunked = allFormats(document);
    editor.syntaxHighlighter()->rehighlight();
    QCOMPARE(chunked, allFormats(document));
}

void CppHighlighterTest::commandsByCategory_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("coloured");
    QTest::newRow("python dotted") << "python"
                                   << "robot.|move(1)"
                                   << "#f3b061";
    QTest::newRow("nxc") << "nxc"
                         << "|PlayTone(440, 1);"
                         << "#eb9fc9";
    QTest::newRow("basic any case") << "basic"
                                    << "|motor.start(\"B\")"
                                    << "#f3b061";
}

void CppHighlighterTest::commandsByCategory()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, coloured);
    // All three dialects get the same catalogue, and the language set on the editor decides which
    // list counts. Categories may be in English or Russian: "motors" and "Моторы" give the same
    // colour.
    const QJsonArray catalogue{QJsonObject{{"name", "robot.move"}, {"category", "motors"}},
                               QJsonObject{{"name", "PlayTone"}, {"category", "Звук"}},
                               QJsonObject{{"name", "Motor.Start"}, {"category", "Моторы"}}};
    for (const bool on : {true, false}) {
        // The setting is written before the editor is created and filled, so the colouring sees
        // the new value from the start.
        QSettings().setValue(QStringLiteral("commands/coloured"), on);
        CodeEditor editor;
        editor.setPythonCommands(catalogue);
        editor.setNxcCommands(catalogue);
        editor.setBasicCommands(catalogue);
        editor.setLanguage(language);
        QList<int> marks;
        editor.setPlainText(unmark(text, marks));
        // With the setting off, the command still has a foreground in its format, namely the
        // palette's text colour. The expected value is therefore that colour and not the "" of a
        // position without a format.
        QCOMPARE(colourAt(editor.document(), marks.first()),
                 on ? coloured : editor.editorPalette().color(QPalette::Text).name());
    }
    QSettings().remove(QStringLiteral("commands/coloured"));
}

// Language and commands are set before the text, so the first colouring already uses them.
void CppHighlighterTest::colours()
{
    QFETCH(QString, language);
    QFETCH(bool, catalogue);
    QFETCH(QString, text);
    QFETCH(QStringList, colours);
    CodeEditor editor;
    editor.setLanguage(language);
    if (catalogue)
        editor.setCommands(QJsonArray{QJsonObject{{"name", "pinMode"}}});
    QList<int> marks;
    editor.setPlainText(unmark(text, marks));
    // Catches a row whose marks and colours differ in number before the loop indexes both lists.
    QCOMPARE(marks.size(), colours.size());
    for (int i = 0; i < marks.size(); ++i)
        QCOMPARE(colourAt(editor.document(), marks.at(i)), colours.at(i));
}

// The numbers are scanner states at the end of each line, where 0 means that nothing carries over.
// The rows show 1 for a block comment, 2 and 3 for ''' and """, 4 for a raw string, 5 and 6 for
// continued single and double quotes, and 7 for a continued line comment.
void CppHighlighterTest::scannerStates_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("states");
    QTest::newRow("block comment") << "cpp"
                                   << "/* a\nb\n*/" << QList<int>{1, 1, 0};
    // The second line closes the single-quoted literal and opens a double-quoted one, so the state
    // goes from 5 to 6. The empty third line ends the string.
    QTest::newRow("continued strings") << "cpp"
                                       << "'a\\\n' \"b\\\n"
                                       << QList<int>{5, 6, 0};
    QTest::newRow("raw string") << "cpp"
                                << "R\"x(\n)x\"" << QList<int>{4, 0};
    QTest::newRow("continued comment") << "cpp"
                                       << "// a\\\nb\\\nc" << QList<int>{7, 7, 0};
    // The """ on the second line lies inside the ''' string, so the state stays 2. After '''
    // closes it on line three, the same """ opens a string and gives 3.
    QTest::newRow("python triples") << "python"
                                    << "'''\n\"\"\"\n'''\n\"\"\"" << QList<int>{2, 2, 0, 3};
    QTest::newRow("python continued") << "python"
                                      << "'a\\\n\n"
                                      << QList<int>{5, 0, 0};
    // Neither an unclosed quote nor an open bracket changes the scanner state; open brackets are
    // kept separately in the block's bracket data.
    QTest::newRow("basic never carries") << "basic"
                                         << "\"abc\n(" << QList<int>{0, 0};
}

void CppHighlighterTest::scannerStates()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QList<int>, states);
    CodeEditor editor;
    editor.setLanguage(language);
    editor.setPlainText(text);
    QList<int> actual;
    for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next())
        actual.append(studio::scannerState(block.userState()));
    QCOMPARE(actual, states);
}

void CppHighlighterTest::bracketCascade()
{
    CodeEditor editor;
    // The "]" on line two doesn't fit the open "(" and must not remove it, so the ")" on line
    // three still finds its partner. The last "]" has nothing open at all.
    editor.setPlainText(QStringLiteral("x\nf(a]\n)\n]"));
    QTextDocument *document = editor.document();
    const int square = int(editor.toPlainText().indexOf(QLatin1Char(']')));
    const int close = int(editor.toPlainText().indexOf(QLatin1Char(')')));
    // "(" then "]" leaves the parenthesis open for the next line.
    QCOMPARE(colourAt(document, square), mismatch);
    QCOMPARE(colourAt(document, close), QStringLiteral("#f4cf77"));
    QCOMPARE(colourAt(document, int(editor.toPlainText().size()) - 1), mismatch);
    QVERIFY(!studio::bracketDataOf(document->findBlockByNumber(2))->brackets.at(0).mismatched);

    // An opener on the first line re-colours the later lines.
    QTextCursor cursor(document);
    cursor.insertText(QStringLiteral("{"));
    // The inserted character moves every later position by one. The ")" now lies one level deeper
    // and takes the second depth colour.
    const int shift = 1;
    QCOMPARE(colourAt(document, close + shift), QStringLiteral("#f0a8e7"));
    // The unmatched "]" on this line leaves the "{" open.
    QCOMPARE(studio::bracketDataOf(document->lastBlock())->openBrackets, QStringLiteral("{"));
}

void CppHighlighterTest::bracketLookup()
{
    CodeEditor editor;
    // The positions are "(" 1, ")" 3, the quoted "(" 6 and "[" 9. The document ends at 12, which
    // holds no bracket and, like -1, must give null.
    editor.setPlainText(QStringLiteral("a(b)\n\"(\" [x]"));
    QTextDocument *document = editor.document();
    QCOMPARE(studio::bracketAt(document, 1)->character, QLatin1Char('('));
    QCOMPARE(studio::bracketAt(document, 3)->character, QLatin1Char(')'));
    QVERIFY(!studio::bracketAt(document, 2));
    QVERIFY(!studio::bracketAt(document, 6)); // inside the string
    QCOMPARE(studio::bracketAt(document, 9)->character, QLatin1Char('['));
    QVERIFY(!studio::bracketAt(document, -1));
    QVERIFY(!studio::bracketAt(document, document->characterCount() - 1));
}

void CppHighlighterTest::pythonModules()
{
    CodeEditor editor;
    editor.setLanguage(QStringLiteral("python"));
    editor.setPlainText(QStringLiteral("import os.path, numpy as np\nfrom math import pi\nnp.zeros(1)\nos.sep\n"
                                       "s = '''\nimport json\n'''\njson.x\n"));
    // The import scan runs from the event loop, so module colours appear only after events have
    // been processed.
    QCoreApplication::processEvents();
    const QString module = QStringLiteral("#9cafc9");
    // A dotted import adds the full path and its first part, and "as" adds the alias instead of
    // numpy. "from math" adds no name, and the import inside the triple-quoted string doesn't
    // count.
    QCOMPARE(editor.syntaxHighlighter()->importedModuleNames(), (QSet<QString>{"os.path", "os", "np"}));
    QTextDocument *document = editor.document();
    const QString text = editor.toPlainText();
    QCOMPARE(colourAt(document, int(text.indexOf("np.zeros"))), module);
    QCOMPARE(colourAt(document, int(text.indexOf("os.sep"))), module);
    // The name after "from" is coloured within the import statement itself, although it isn't in
    // the set of imported names.
    QCOMPARE(colourAt(document, int(text.indexOf("math"))), module);
    QCOMPARE(colourAt(document, int(text.indexOf("json.x"))), QString());

    // Removing the import removes the colour.
    QTextCursor cursor(document->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("x = 1"));
    QCoreApplication::processEvents();
    QCOMPARE(colourAt(document, int(editor.toPlainText().indexOf("np.zeros"))), QString());
}

void CppHighlighterTest::indentBands()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("\t  x"));
    const QList<QTextLayout::FormatRange> formats = editor.document()->firstBlock().layout()->formats();
    // A colour that no range supplies stays an invalid QColor, which makes the comparison fail.
    QColor first, third;
    for (const QTextLayout::FormatRange &range : formats) {
        if (range.start == 0)
            first = range.format.background().color();
        // Position 2 is the second space. The band of the second level starts at 1, so the test
        // looks for a range that covers the position, not one that starts there.
        if (range.start <= 2 && 2 < range.start + range.length
            && range.format.hasProperty(QTextFormat::BackgroundBrush))
            third = range.format.background().color();
    }
    QCOMPARE(first, QColor("#3b2d42"));
    QCOMPARE(third, QColor("#423923"));
}

void CppHighlighterTest::lightThemeColours()
{
    qApp->setProperty("studioLightTheme", true);
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("return x; // c"));
    QTextDocument *document = editor.document();
    QVERIFY(editor.syntaxHighlighter()->isLight());
    QCOMPARE(colourAt(document, 0), QStringLiteral("#8250a8"));
    // Position 11 is the second slash of the comment.
    QCOMPARE(colourAt(document, 11), QStringLiteral("#336e43"));
    // Every editor follows the application's theme property.
    qApp->setProperty("studioLightTheme", false);
    // No events are processed after the property changes, so the editor must recolour its existing
    // text during the setProperty() call. Going back to dark also restores the theme for the tests
    // that follow.
    QVERIFY(!editor.syntaxHighlighter()->isLight());
    QCOMPARE(colourAt(document, 0), QStringLiteral("#c792ea"));
    QCOMPARE(colourAt(document, 11), commentColour);
}

void CppHighlighterTest::portNames_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("colours");
    const QString port = QStringLiteral("#f0ce80");
    // Names match as whole words in Cyrillic too: "моторы" contains "мотор" but stays plain. A
    // name after a dot still counts.
    QTest::newRow("python Cyrillic whole names") << "python"
                                                 << "|мотор = 1; |моторы = 2; x.|мотор" << QStringList{port, "", port};
    QTest::newRow("cpp Latin names") << "cpp"
                                     << "|leftMotor = |leftMotors;" << QStringList{port, ""};
}

void CppHighlighterTest::portNames()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QStringList, colours);
    CodeEditor editor;
    editor.setLanguage(language);
    editor.setPortNames({QStringLiteral("мотор"), QStringLiteral("leftMotor")});
    QList<int> marks;
    editor.setPlainText(unmark(text, marks));
    // Looks at the second character, so the colour must reach into the name and not just cover its
    // start.
    for (int i = 0; i < marks.size(); ++i)
        QCOMPARE(colourAt(editor.document(), marks.at(i) + 1), colours.at(i));
}

void CppHighlighterTest::pythonLineAnalysis_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("previousState");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("insideString");
    QTest::addColumn<bool>("hasComment");
    QTest::addColumn<int>("depth");
    // -1 is the state Qt gives a block that was never highlighted, and it must count as outside a
    // string. The string becomes a single space in the code, hence two spaces after "=", and the #
    // inside it starts no comment.
    QTest::newRow("open quote with hash") << "x = 'a # b" << -1 << "x =  " << true << false << 0;
    QTest::newRow("two brackets open") << "f(a[1" << 0 << "f(a[1" << false << false << 2;
    QTest::newRow("comment") << "x(1) # (" << 0 << "x(1) " << false << true << 0;
    // State 2 means the line starts inside a ''' string. The text up to the closing quotes is
    // dropped without a space in its place.
    QTest::newRow("in triple from before") << "a''' + b" << 2 << " + b" << false << false << 0;
    QTest::newRow("triple opens") << "s = \"\"\"ab" << 0 << "s =  " << true << false << 0;
    // The escaped quote doesn't end the string, so 'a\'b' becomes one space and the parenthesis
    // after it is counted as code.
    QTest::newRow("escaped quote") << "'a\\'b' + (" << 0 << "  + (" << false << false << 1;
}

void CppHighlighterTest::pythonLineAnalysis()
{
    QFETCH(QString, text);
    QFETCH(int, previousState);
    QFETCH(QString, code);
    QFETCH(bool, insideString);
    QFETCH(bool, hasComment);
    QFETCH(int, depth);
    const studio::PythonLineScan scan = studio::analysePythonLine(text, previousState);
    QCOMPARE(scan.code, code);
    QCOMPARE(scan.insideString, insideString);
    QCOMPARE(scan.hasComment, hasComment);
    QCOMPARE(scan.bracketDepth, depth);
}

void CppHighlighterTest::indentationRuns()
{
    using studio::IndentRun;
    // A run is start, length and level. The tab fills level 0 by itself, and the two spaces begin
    // level 1.
    QCOMPARE(studio::indentationRuns(QStringLiteral("\t  x")), (QList<IndentRun>{{0, 1, 0}, {1, 2, 1}}));
    // Two spaces and the tab together fill level 0. Of the five spaces that follow, four fill
    // level 1 and the last begins level 2.
    QCOMPARE(studio::indentationRuns(QStringLiteral("  \t     y")),
             (QList<IndentRun>{{0, 3, 0}, {3, 4, 1}, {7, 1, 2}}));
    QVERIFY(studio::indentationRuns(QStringLiteral("x  ")).isEmpty());
}

// Creates the QApplication that the editor widgets and the clipboard need. The .moc include has to
// follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CppHighlighterTest)
#include "tst_CppHighlighter.moc"
