/*
 * Drives a CodeEditor widget through signature labels, tool tips, its context menu and the upkeep
 * of its code model, comparing what the user would see with literal expected texts. Helpers put a
 * text and cursor into the editor, trigger one kind of help and return it as plain strings, with
 * an empty string standing for nothing shown. The label tests need a shown editor that holds the
 * keyboard focus, so most tests begin with the Shown fixture, which waits for both. The last test
 * edits step by step and compares the editor's model with one built afresh from the same text.
 */
#include "editor/CodeEditor.h"
#include "editor/CodeModel.h"

#include "ModelSummary.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>

using namespace studio;

namespace {

// The text must contain a "|": its index becomes the cursor position once the bar is removed. Only
// the first bar is taken out, so "f(1, |)" loads as "f(1, )" with the cursor at 5.
void place(CodeEditor &editor, const QString &textWithCursor)
{
    QString text = textWithCursor;
    const int at = int(text.indexOf(QLatin1Char('|')));
    text.remove(at, 1);
    editor.setPlainText(text);
    // The cursor is set after setPlainText, because replacing the text resets the editor's cursor.
    QTextCursor cursor(editor.document());
    cursor.setPosition(at);
    editor.setTextCursor(cursor);
}

// Asks for the update directly, so a test need not wait for the editor to do it by itself. The
// label is looked up by object name among the viewport's children, and the result is null if there
// is none.
QLabel *signatureLabel(CodeEditor &editor)
{
    editor.updateSignatureHelp();
    return editor.viewport()->findChild<QLabel *>(QStringLiteral("editorSignatureHelp"));
}

// A missing label and a hidden one both read as an empty string, so tests for "no help" need not
// tell them apart.
QString labelText(CodeEditor &editor)
{
    QLabel *label = signatureLabel(editor);
    return label && label->isVisible() ? label->text() : QString();
}

struct Shown
{
    CodeEditor editor;
    Shown()
    {
        editor.resize(600, 300);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Focus arrives asynchronously, and noLabelWithSelectionOrReadOnly shows that the label
        // stays away without it, so the fixture waits here before a test loads its text.
        QTRY_VERIFY_WITH_TIMEOUT(editor.hasFocus(), 60000);
    }
};

QString toolTipAt(CodeEditor &editor, int position)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    // One pixel right of the cursor line, so that the point falls on the character after the
    // position rather than on the border between two.
    const QPoint point = editor.cursorRect(cursor).center() + QPoint(1, 0);
    const QPoint global = editor.viewport()->mapToGlobal(point);
    // A hidden tool tip fades out later and keeps its text: a sentinel tells
    // whether the editor showed one of its own.
    const QString sentinel = QStringLiteral("\x01");
    // The sentinel must be up before the help event is sent; if it is still the text afterwards,
    // the editor showed nothing and the result is empty.
    QToolTip::showText(global, sentinel, editor.viewport());
    QHelpEvent event(QEvent::ToolTip, point, global);
    QApplication::sendEvent(editor.viewport(), &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    return text == sentinel ? QString() : text;
}

// The texts of the context menu at a document position, and whether the
// command entry was taken.
QStringList menuAt(CodeEditor &editor, int position, bool chooseInfo)
{
    QStringList texts;
    // Queued before the event is sent, since an open menu keeps sendEvent from returning. The
    // timer fires inside the menu's own event loop, where the lambda reads the entries, and the
    // captured locals are still alive then.
    QTimer::singleShot(0, &editor, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            texts.append(action->objectName() == QLatin1String("editorCommandInfo")
                             ? QStringLiteral("[info]") + action->text()
                             : action->text());
        QAction *info = menu->findChild<QAction *>(QStringLiteral("editorCommandInfo"));
        if (chooseInfo && info)
            info->trigger();
        // Closing the menu ends its event loop, which lets sendEvent return and the collected
        // texts reach the caller.
        menu->close();
    });
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    const QPoint point = editor.cursorRect(cursor).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, editor.viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor.viewport(), &event);
    return texts;
}

// One method with a main signature and one overload, so a call to it yields two label lines. Its
// owner class is Motor, which lets the tests reach it through a variable declared as Motor.
QJsonArray catalogue()
{
    return QJsonArray{QJsonObject{{"name", "Motor.spin"},
                                  {"ownerClass", "Motor"},
                                  {"memberName", "spin"},
                                  {"signature", "spin(speed, seconds)"},
                                  {"title", "Крутить"},
                                  {"description", "Крутит мотор."},
                                  {"category", "motors"},
                                  {"overloads", QJsonArray{"spin(speed)"}}}};
}

} // namespace

class CodeEditorHelpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and each data row, so settings stored by one
    // case do not carry over to the next. The theme property is fixed as well, as toolTips looks
    // for one exact colour.
    void init()
    {
        QSettings().clear();
        qApp->setProperty("studioLightTheme", false);
    }

    void ownFunctionSignature();
    void noLabelWithSelectionOrReadOnly();
    void pythonParameterRules_data();
    void pythonParameterRules();
    void otherTabModules();
    void atMostFiveOverloads();
    void catalogueAndEv3Signatures();
    void placement();
    void toolTips();
    void contextMenu();
    void modelFollowsEdits_data();
    void modelFollowsEdits();
};

void CodeEditorHelpTest::ownFunctionSignature()
{
    Shown shown;
    CodeEditor &editor = shown.editor;
    // One comma precedes the cursor, so the second parameter is the bold one. The empty lines push
    // the call down far enough for the label to fit above it.
    place(editor, QStringLiteral("int add(int a, int b) { return a + b; }\n\n\n\nint main() { add(1, |) }"));
    QCOMPARE(labelText(editor), QStringLiteral("add(int a, <b>int b</b>)"));
    QLabel *label = signatureLabel(editor);
    const QRect cr = editor.cursorRect();
    // Above the line, the label leaves a gap of 4 pixels to the cursor rectangle.
    QCOMPARE(label->geometry().top(), cr.top() - label->height() - 4);
    QTest::keyClick(&editor, Qt::Key_Escape);
    // Checks the pointer already held: going through labelText would update the help again and
    // could bring the label back.
    QVERIFY(!label->isVisible());
}

void CodeEditorHelpTest::noLabelWithSelectionOrReadOnly()
{
    Shown shown;
    CodeEditor &editor = shown.editor;
    place(editor, QStringLiteral("\n\nvoid f(int a);\nint main() { f(|) }"));
    QVERIFY(!labelText(editor).isEmpty());
    QTextCursor cursor = editor.textCursor();
    // Selects the "(" before the cursor. The later move to the right drops the selection and
    // returns to the spot between the brackets, so the same place is tested with and without a
    // selection.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    QVERIFY(labelText(editor).isEmpty());
    cursor.movePosition(QTextCursor::Right);
    editor.setTextCursor(cursor);
    QVERIFY(!labelText(editor).isEmpty());
    editor.setReadOnly(true);
    QVERIFY(labelText(editor).isEmpty());
    editor.setReadOnly(false);
    // The label depends on focus too, so focus is secured again before the label is expected back;
    // otherwise a failure could not be put down to the read-only state.
    editor.setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(editor.hasFocus(), 60000);
    QVERIFY(!labelText(editor).isEmpty());
    editor.clearFocus();
    QVERIFY(labelText(editor).isEmpty());
}

void CodeEditorHelpTest::pythonParameterRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    // Covers each kind of parameter: positional-only, the "/" marker, plain, variadic, keyword and
    // keyword variadic. Without the marker the order is a, b, *args, key, **kw, so argument index
    // 1 is b and index 2 is *args.
    const QString def = QStringLiteral("\n\ndef go(a, /, b, *args, key=1, **kw):\n    pass\n");
    QTest::newRow("first") << def + "go(|"
                           << "go(<b>a</b>, /, b, *args, key=1, **kw)";
    QTest::newRow("markers not counted") << def + "go(1, |"
                                         << "go(a, /, <b>b</b>, *args, key=1, **kw)";
    QTest::newRow("variadic at its position") << def + "go(1, 2, 3|"
                                              << "go(a, /, b, <b>*args</b>, key=1, **kw)";
    // Past it the variadic stays bold, and the parameter at the argument's index is bold too.
    QTest::newRow("variadic beyond its position") << def + "go(1, 2, 3, 4|"
                                                  << "go(a, /, b, <b>*args</b>, <b>key=1</b>, **kw)";
    // The argument is second by position, which would be b, but the name before "=" decides and
    // key is marked instead.
    QTest::newRow("keyword") << def + "go(1, key=|"
                             << "go(a, /, b, *args, <b>key=1</b>, **kw)";
    // In a call through self the label leaves out the self parameter, so the first argument
    // matches speed.
    QTest::newRow("method through self") << "\n\nclass M:\n    def run(self, speed):\n        self.run(|"
                                         << "self.run(<b>speed</b>)";
}

void CodeEditorHelpTest::pythonParameterRules()
{
    QFETCH(QString, text);
    Shown shown;
    CodeEditor &editor = shown.editor;
    // With an empty command list the expected labels come from the definitions in the test text.
    editor.setPythonCommands(QJsonArray{});
    editor.setLanguage(QStringLiteral("python"));
    place(editor, text);
    QTEST(labelText(editor), "label");
}

void CodeEditorHelpTest::otherTabModules()
{
    QTabWidget tabs;
    auto *main = new CodeEditor;
    auto *motors = new CodeEditor;
    for (CodeEditor *e : {main, motors}) {
        e->setPythonCommands(QJsonArray{});
        e->setLanguage(QStringLiteral("python"));
    }
    tabs.addTab(main, QStringLiteral("main.py"));
    tabs.addTab(motors, QStringLiteral("ignored"));
    // The module name comes from the file name in this property: "/project/motors.py" answers to
    // "import motors", while the tab title is deliberately a different word.
    motors->setProperty("path", QStringLiteral("/project/motors.py"));
    motors->setPlainText(QStringLiteral("def forward(speed, seconds):\n    pass\n"));
    tabs.resize(600, 300);
    tabs.show();
    main->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QTRY_VERIFY_WITH_TIMEOUT(main->hasFocus(), 60000);
    place(*main, QStringLiteral("\n\nimport motors\nmotors.forward(1, |"));
    QCOMPARE(labelText(*main), QStringLiteral("motors.forward(speed, <b>seconds</b>)"));
    // The name merely ends in "motors". It must find no module, which rules out matching a path by
    // its ending alone.
    place(*main, QStringLiteral("\n\nimport xmotors\nxmotors.forward(|"));
    QVERIFY(labelText(*main).isEmpty());
}

void CodeEditorHelpTest::atMostFiveOverloads()
{
    Shown shown;
    CodeEditor &editor = shown.editor;
    QString text = QStringLiteral("\n\n\n\n\n\n\n");
    // Declares f seven times, with one to seven parameters: the first is f(int p0), the last runs
    // up to p6.
    for (int i = 1; i <= 7; ++i) {
        QStringList parameters;
        for (int k = 0; k < i; ++k)
            parameters.append(QStringLiteral("int p%1").arg(k));
        text += QStringLiteral("void f(%1);\n").arg(parameters.join(QStringLiteral(", ")));
    }
    place(editor, text + QStringLiteral("int main() { f(|"));
    // Five signatures joined by line breaks contain four of them; all seven would give six.
    QCOMPARE(labelText(editor).count(QStringLiteral("<br>")), 4);
}

void CodeEditorHelpTest::catalogueAndEv3Signatures()
{
    Shown shown;
    CodeEditor &editor = shown.editor;
    // No commands have been set at this point, so the editor knows this signature without a
    // catalogue.
    place(editor, QStringLiteral("\n\nint main() { SetMotorSpeed(B, |"));
    QCOMPARE(labelText(editor), QStringLiteral("SetMotorSpeed(port, <b>speed</b>)"));
    place(editor, QStringLiteral("\n\nint main() { SendMessage(\"a\", |"));
    QCOMPARE(labelText(editor).count(QStringLiteral("<br>")), 2);
    editor.setCommands(catalogue());
    // The variable's declared type leads to the catalogue's Motor.spin, and the label shows the
    // variable's name in place of the class. Main signature and overload each get a line, with the
    // first parameter bold in both.
    place(editor, QStringLiteral("Motor left(1);\n\nleft.spin(|"));
    QCOMPARE(labelText(editor), QStringLiteral("left.spin(<b>speed</b>, seconds)<br>left.spin(<b>speed</b>)"));
}

void CodeEditorHelpTest::placement()
{
    Shown shown;
    CodeEditor &editor = shown.editor;
    // On the first line there is no room above: the label goes below.
    place(editor, QStringLiteral("void f(int a); f(|"));
    QLabel *label = signatureLabel(editor);
    QVERIFY(label && label->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so adding 5 leaves 4 free rows, the
    // same gap as above the line.
    QCOMPARE(label->geometry().top(), editor.cursorRect().bottom() + 5);
    // A viewport too small for either place shows nothing.
    editor.resize(600, editor.height() - editor.viewport()->height() + editor.cursorRect().height() + 6);
    // The viewport is now only 6 pixels taller than the cursor rectangle. After the gap of 4, at
    // most 2 remain for a label.
    place(editor, QStringLiteral("void f(int a); f(|"));
    QVERIFY(labelText(editor).isEmpty());
}

void CodeEditorHelpTest::toolTips()
{
    Shown shown;
    CodeEditor &editor = shown.editor;
    place(editor, QStringLiteral("SetMotorSpeed(B, 1);\nint x = 1;|"));
    const QString tip = toolTipAt(editor, 3);
    QVERIFY2(tip.contains(QStringLiteral("Задать скорость")), qPrintable(tip));
    QVERIFY(tip.contains(QStringLiteral("<code>SetMotorSpeed(port, speed)</code>")));
    QVERIFY(tip.contains(QStringLiteral("color:#f3b061")));
    editor.setDiagnostic(1, QStringLiteral("ошибка сборки"));
    QCOMPARE(toolTipAt(editor, 3), QStringLiteral("ошибка сборки"));
    editor.scheduleLiveCheck();
    // The revision is read after the check is scheduled, so the result carries the number the
    // editor holds at that moment.
    editor.applyLiveDiagnostics(editor.liveCheckRevision(),
                                QJsonArray{QJsonObject{{"line", 2}, {"start", 4}, {"end", 5}, {"message", "живая"}}});
    // The first line takes 21 characters with its line break, so 21 + 4 is the "x" that the range
    // from 4 to 5 covers. In the next check 21 + 9 is the semicolon, outside that range, and no
    // tip appears.
    QCOMPARE(toolTipAt(editor, 21 + 4), QStringLiteral("живая"));
    QCOMPARE(toolTipAt(editor, 21 + 9), QString());
}

void CodeEditorHelpTest::contextMenu()
{
    Shown shown;
    CodeEditor &editor = shown.editor;
    editor.setCommands(catalogue());
    place(editor, QStringLiteral("Motor left(1);\nleft.spin(1);|"));
    QSignalSpy help(&editor, &CodeEditor::commandHelpRequested);
    // The second line starts at 15, and 6 further on is the "p" of spin. This call also triggers
    // the entry, which accounts for the single signal counted below.
    QStringList texts = menuAt(editor, 15 + 6, true);
    QVERIFY2(!texts.isEmpty() && texts.first() == QStringLiteral("[info]Информация о команде…"),
             qPrintable(texts.join('|')));
    QVERIFY(texts.contains(QStringLiteral("Найти…")));
    QVERIFY(texts.contains(QStringLiteral("Заменить…")));
    QCOMPARE(help.size(), 1);
    QCOMPARE(help.first().first().toJsonObject().value("name").toString(), QStringLiteral("Motor.spin"));
    // Position 2 lies in the type name Motor, which is not itself a command, so the entry is
    // absent.
    texts = menuAt(editor, 2, false);
    QVERIFY(!texts.join('|').contains(QStringLiteral("[info]")));
    editor.setReadOnly(true);
    texts = menuAt(editor, 15 + 6, false);
    QVERIFY(!texts.contains(QStringLiteral("Заменить…")));
    QVERIFY(texts.contains(QStringLiteral("Найти…")));
    CodeEditor python;
    python.setPythonCommands(catalogue());
    python.setLanguage(QStringLiteral("python"));
    python.setPlainText(QStringLiteral("left.spin(1)"));
    python.resize(400, 200);
    python.show();
    // The same catalogue is set, but nothing in this text says what left is, so the call cannot be
    // tied to Motor.spin.
    QVERIFY(!menuAt(python, 6, false).join('|').contains(QStringLiteral("[info]")));
}

// Both texts hide a declaration named gone in a block comment or triple-quoted string. Deleting
// the opening part later changes how the text after it reads, which is hard on a model that is
// only partly updated.
void CodeEditorHelpTest::modelFollowsEdits_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("cpp") << QStringLiteral("cpp")
                         << QStringLiteral("namespace robot {\nstruct Motor {\n    Motor(int port);\n};\n}\n"
                                           "/* old:\nvoid gone(int x);\n*/\nint add(int a, int b);\n"
                                           "int main() { robot::Motor m(1); add(1, 2); }\n");
    QTest::newRow("python") << QStringLiteral("python")
                            << QStringLiteral("class A:\n    def f(self, x,\n          y):\n        pass\n"
                                              "'''\ndef gone(q): pass\n'''\ndef g(a, b):\n    return a\n");
}

// Typing, deleting, pasting across lines and undoing keep the editor's
// model, which then equals one made afresh on the text.
void CodeEditorHelpTest::modelFollowsEdits()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    Shown shown;
    CodeEditor &editor = shown.editor;
    editor.setLanguage(language);
    editor.setPlainText(text);
    // The result is dropped on purpose: the call makes the model work through the whole first text
    // before the edits begin, which the count in check relies on.
    summary(editor.codeModel());
    const auto check = [&](const char *step) {
        // Built from the current text at each step, so it knows nothing of earlier edits. Its
        // summary is taken before its stretch count is read, so the count covers a full pass; an
        // editor that simply rebuilt its model would not exceed it.
        CodeModel fresh(editor.toPlainText(), language == QLatin1String("python"));
        QCOMPARE(editor.codeModel().text, editor.toPlainText());
        QCOMPARE(summary(editor.codeModel()), summary(fresh));
        // Kept: it has matched again what the edits touched, after all of
        // the first text.
        QVERIFY2(editor.codeModel().matchedStretches() > fresh.matchedStretches(), step);
    };
    // Goes to the first occurrence of the marker, which must be in the current text.
    const auto placeAt = [&](const QString &marker, int offset = 0) {
        QTextCursor cursor(editor.document());
        cursor.setPosition(int(editor.toPlainText().indexOf(marker)) + offset);
        editor.setTextCursor(cursor);
    };
    placeAt(QStringLiteral("b)"));
    QTest::keyClicks(&editor, QStringLiteral("c, "));
    check("typed");
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    check("deleted");
    placeAt(language == QLatin1String("python") ? QStringLiteral("'''\ndef gone") : QStringLiteral("/* old"));
    QTextCursor cursor = editor.textCursor();
    // Two lines down from the start of the marker selects the opening delimiter and the gone line,
    // leaving the closing delimiter behind without its partner.
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Delete);
    check("lines deleted");
    // Brings in a comment that spans lines and ends on an unclosed quote, so the state of the text
    // behind the paste changes too.
    editor.insertPlainText(QStringLiteral("int pasted(char c);\n/* a\nb */ int more(int m);\n'"));
    check("pasted");
    cursor = editor.textCursor();
    // The three characters are ";", the line break and the quote. The length stays equal while a
    // line disappears, so comparing lengths would not reveal this edit.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
    cursor.insertText(QStringLiteral("xyz"));
    check("as many characters put in as taken out");
    for (int i = 0; i < 4; ++i) {
        editor.undo();
        check("undone");
    }
    editor.redo();
    check("redone");
    // setPlainText clears the undo history, so undoing as far as possible ends exactly at the
    // loaded text.
    while (editor.document()->isUndoAvailable())
        editor.undo();
    check("all undone");
    QCOMPARE(editor.toPlainText(), text);
}

QTEST_MAIN(CodeEditorHelpTest)
#include "tst_CodeEditorHelp.moc"
