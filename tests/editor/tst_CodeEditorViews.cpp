/*
 * Drives CodeEditor, its completion popup, gutter and minimap through typed keys, mouse and wheel
 * events, then compares the resulting text, marks, geometry and pixels. Qt Test calls init()
 * before each test function and data row, so settings and the light theme flag left by one test
 * don't reach the next. Tests that need real geometry or focus build a ShownEditor, while the
 * others use a plain CodeEditor that is not shown. Marks are identified by their exact colour,
 * which ties these tests to the editor's palette values. The minimap is checked both at chosen
 * pixels and against a slow reference painter kept here.
 */
#include "editor/CodeEditor.h"
#include "editor/CodeMinimap.h"
#include "editor/CompletionModel.h"
#include "editor/CppHighlighter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace studio;

namespace {

// Reads Qt::UserRole, which holds the bare word, because the display text may carry a title behind
// it, as in "SetMotorSpeed  — Задать скорость".
QStringList words(QAbstractItemModel *model)
{
    QStringList list;
    for (int row = 0; row < model->rowCount(); ++row)
        list.append(model->index(row, 0).data(Qt::UserRole).toString());
    return list;
}

// The aliases are chosen to collide. "motor" belongs to both wait and drive, "sleep" to wait
// alone, and drive also claims "Motor.spin", which is the name of another entry. The rows of
// commandLookup rely on these clashes, so changing an alias changes what they prove.
QJsonArray motorCatalogue()
{
    return QJsonArray{
        QJsonObject{{"name", "Motor.spin"},
                    {"ownerClass", "Motor"},
                    {"memberName", "spin"},
                    {"signature", "spin(speed)"},
                    {"category", "motors"},
                    {"title", "Крутить"}},
        QJsonObject{{"name", "Motor.stop"},
                    {"ownerClass", "Motor"},
                    {"memberName", "stop"},
                    {"signature", "stop()"},
                    {"category", "motors"}},
        QJsonObject{{"name", "wait"},
                    {"signature", "wait(ms)"},
                    {"category", "time"},
                    {"completionAliases", QJsonArray{"motor", "sleep"}}},
        QJsonObject{{"name", "drive"},
                    {"signature", "drive()"},
                    {"completionAliases", QJsonArray{"motor", "Motor.spin", "vex::go"}}},
    };
}

// A shown, focused editor of a given size.
struct ShownEditor
{
    // Declared as a member so that the widget lives as long as the test's local ShownEditor and is
    // destroyed with it.
    CodeEditor editor;
    explicit ShownEditor(QSize size = QSize(600, 400))
    {
        editor.resize(size);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        // Waits until the window system has exposed the window, since visibility, cursor
        // rectangles and grabbed images are checked right after construction.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
    }
};

// Keeps the order of extraSelections(), which callers use when they index the result. A format
// without a background yields a default brush, whose colour is black, so black can't serve as a
// search colour here.
QList<QTextEdit::ExtraSelection> marksWithBackground(const CodeEditor &editor, const QColor &colour)
{
    QList<QTextEdit::ExtraSelection> result;
    for (const QTextEdit::ExtraSelection &s : editor.extraSelections()) {
        if (s.format.background().color() == colour)
            result.append(s);
    }
    return result;
}

} // namespace

// Qt Test runs the private slots as tests in declaration order. A slot ending in _data fills the
// table for the slot of the same name without that ending, and init() runs again before each row.
class CodeEditorViewsTest : public QObject
{
    Q_OBJECT

private slots:
    // Must come before anything asks QStandardPaths for a location, so that the paths returned are
    // the test ones and not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // fontSizeShared and wheelZoom leave a font size in the settings and paletteFollowsTheme
    // leaves the light theme on. Without this reset, later tests would start with other fonts and
    // colours than the dark ones they compare with.
    void init()
    {
        QSettings().clear();
        qApp->setProperty("studioLightTheme", false);
    }

    void completionWords();
    void completionItems();
    void monoIconsCached();

    void popupOpensFromSecondLetter();
    void popupNeverInPythonStrings();
    void memberCompletion();
    void popupRowsStayInRange();

    void commandLookup_data();
    void commandLookup();
    void commandAtPoint();

    void fontSizeShared();
    void wheelZoom();
    void paletteFollowsTheme();
    void overlayGeometry_data();
    void overlayGeometry();
    void gutterWidthDigits();
    void gutterDots();

    void currentLineAndReadOnly();
    void occurrencesMarkOthers();
    void bracketMarks();
    void diagnosticUnderlines();

    void minimapScale();
    void minimapPressAndDrag();
    void minimapGrab();
    void minimapRunsLookLikeCells_data();
    void minimapRunsLookLikeCells();
};

// Builds the model for three languages and checks which words are offered. The same catalogue
// entry can count in one language and not in another: an entry with just an id is accepted for
// NXC, while Python drops an entry that has a name but no signature.
void CodeEditorViewsTest::completionWords()
{
    QObject owner;
    // EV3 C++: call names of the table and the EV3 words.
    QStringList ev3 = words(buildCompletionModel(&owner, {}, false, nullptr, false, true, false, false));
    QVERIFY(ev3.contains(QStringLiteral("SetMotorSpeed")));
    QVERIFY(ev3.contains(QStringLiteral("std::sqrt")));
    QVERIFY(!ev3.contains(QStringLiteral("Watch")));
    QVERIFY(ev3.contains(QStringLiteral("while")));
    // Compares each word with the one before it, ignoring case. Equal neighbours pass, so this
    // proves the order but not that words are unique.
    for (qsizetype i = 1; i < ev3.size(); ++i)
        QVERIFY(ev3.at(i - 1).compare(ev3.at(i), Qt::CaseInsensitive) <= 0);
    const QJsonArray nxcCommands{QJsonObject{{"name", "OnFwd"}, {"signature", "OnFwd(out, p)"}},
                                 QJsonObject{{"id", "Wait"}}};
    // The fifth argument is what differs from the Python call below. With it set, "def" and "None"
    // are gone and "OUT_AB" appears, yet "lambda" stays.
    const QStringList nxc = words(buildCompletionModel(&owner, {}, false, &nxcCommands, true, true, false, false));
    for (const char *gone : {"def", "import", "True", "False", "None"})
        QVERIFY2(!nxc.contains(QLatin1String(gone)), gone);
    QVERIFY(nxc.contains(QStringLiteral("OUT_AB")));
    QVERIFY(nxc.contains(QStringLiteral("Wait")));
    QVERIFY(nxc.contains(QStringLiteral("lambda")));
    // Python: an entry without signature or args is not offered; dotted names add their head.
    const QJsonArray python{QJsonObject{{"name", "robot.move"}, {"signature", "robot.move(x)"}},
                            QJsonObject{{"name", "silent"}}};
    // "while" is handed in as an extra word although Python already has it as a keyword. The count
    // of 1 at the end proves that the two are merged.
    const QStringList py =
        words(buildCompletionModel(&owner, {QStringLiteral("while")}, false, &python, false, true, false, false));
    QVERIFY(py.contains(QStringLiteral("robot.move")));
    QVERIFY(py.contains(QStringLiteral("robot")));
    QVERIFY(!py.contains(QStringLiteral("silent")));
    QCOMPARE(py.count(QStringLiteral("while")), 1);
}

// Checks the text, colour, icon and tooltip of single items, and which source wins when one word
// comes from two of them.
void CodeEditorViewsTest::completionItems()
{
    QObject owner;
    // The port is named "while" on purpose to collide with the keyword. The checks below expect
    // the port's colour and tooltip, so a port takes precedence over a keyword.
    QStandardItemModel *ev3 =
        buildCompletionModel(&owner, {QStringLiteral("while")}, false, nullptr, false, true, false, false);
    // Searches by the bare word in Qt::UserRole, since text() may have a title appended. Gives
    // nullptr when the word is not in the model.
    const auto item = [](QStandardItemModel *model, const QString &word) -> QStandardItem * {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row)->data(Qt::UserRole).toString() == word)
                return model->item(row);
        }
        return nullptr;
    };
    QStandardItem *speed = item(ev3, QStringLiteral("SetMotorSpeed"));
    QVERIFY(speed);
    QCOMPARE(speed->text(), QStringLiteral("SetMotorSpeed  — Задать скорость"));
    QVERIFY(!speed->icon().isNull());
    QCOMPARE(speed->foreground().color(), QColor("#f3b061"));
    // Just the start of the tooltip is compared: the signature and the line break after it. The
    // help text that follows can change without touching this test.
    QVERIFY(speed->toolTip().startsWith(QStringLiteral("SetMotorSpeed(port, speed)\n")));
    QStandardItem *port = item(ev3, QStringLiteral("while"));
    QCOMPARE(port->foreground().color(), QColor("#f0ce80"));
    QCOMPARE(port->toolTip(), QStringLiteral("Имя порта из настроек проекта"));
    QVERIFY(port->icon().isNull());
    QStandardItem *keyword = item(ev3, QStringLiteral("return"));
    QCOMPARE(keyword->foreground().color(), QColor("#c6b0e8"));
    QVERIFY(keyword->icon().isNull());
    // The third argument selects the light theme, so the same keyword gets a darker colour than
    // the #c6b0e8 checked above.
    QStandardItemModel *light = buildCompletionModel(&owner, {}, true, nullptr, false, true, false, false);
    QCOMPARE(item(light, QStringLiteral("return"))->foreground().color(), QColor("#8250a8"));
    // The later duplicate entry gives title and colour.
    const QJsonArray twice{
        QJsonObject{{"name", "go"}, {"signature", "go()"}, {"title", "первый"}, {"category", "motors"}},
        QJsonObject{{"name", "go"}, {"signature", "go()"}, {"title", "второй"}, {"category", "sound"}}};
    QStandardItemModel *model = buildCompletionModel(&owner, {}, false, &twice, false, true, false, false);
    QCOMPARE(item(model, QStringLiteral("go"))->text(), QStringLiteral("go  — второй"));
    QCOMPARE(item(model, QStringLiteral("go"))->foreground().color(), QColor("#eb9fc9"));
}

// Checks that an icon asked for in one colour is drawn in that colour, and that the pixmap lands
// in the shared cache under the exact key that the last line looks up.
void CodeEditorViewsTest::monoIconsCached()
{
    const Ev3CommandHelp motor = findEv3CommandHelp(QStringLiteral("SetMotorSpeed"));
    const QImage image =
        completionIcon(motor, false, QColor("#ececf0")).pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    // Without this flag a fully transparent icon would pass, because the colour check inside the
    // loop would not run for a single pixel.
    bool drawn = false;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const QRgb p = image.pixel(x, y);
            // Faint pixels at smoothed edges are skipped, as their colour is imprecise after the
            // alpha conversion. For the rest, a difference of 2 per channel allows for rounding
            // around #ececf0.
            if (qAlpha(p) > 200) {
                drawn = true;
                QVERIFY(std::abs(qRed(p) - 0xec) <= 2 && std::abs(qGreen(p) - 0xec) <= 2
                        && std::abs(qBlue(p) - 0xf0) <= 2);
            }
        }
    }
    QVERIFY(drawn);
    QPixmap cached;
    // The key contains the size 20 and the colour with its alpha first, #ffececf0. Any change to
    // how the key is put together has to be repeated here, or the lookup finds nothing.
    QVERIFY(QPixmapCache::find(QStringLiteral("Kelvaris/completionIcon/20/Моторы|#ffececf0"), &cached));
}

// Follows one word from the first letter to the accepted completion, then opens the popup by
// shortcut where there is no word to complete.
void CodeEditorViewsTest::popupOpensFromSecondLetter()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    QAbstractItemView *popup = editor.completer()->popup();
    QTest::keyClicks(&editor, QStringLiteral("S"));
    QVERIFY(!popup->isVisible());
    QTest::keyClicks(&editor, QStringLiteral("e"));
    QVERIFY(popup->isVisible());
    QCOMPARE(editor.completer()->completionPrefix(), QStringLiteral("Se"));
    QTest::keyClicks(&editor, QStringLiteral("tMotorSp"));
    QCOMPARE(popup->currentIndex().data(Qt::UserRole).toString(), QStringLiteral("SetMotorSpeed"));
    // Return goes to the popup, not to the editor, since the popup handles keys while it is open.
    // The text afterwards is "SetMotorSpeed" once, so the typed "SetMotorSp" is replaced or
    // completed, not followed by the whole word.
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(editor.toPlainText(), QStringLiteral("SetMotorSpeed"));
    QVERIFY(!popup->isVisible());
    // The space ends the word, so Ctrl+Space meets an empty prefix. Typing needs two letters to
    // open the popup, but the shortcut opens it with none.
    QTest::keyClicks(&editor, QStringLiteral(" "));
    QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup->isVisible());
    QCOMPARE(editor.completer()->completionPrefix(), QString());
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
}

// The same two letters "wh" are typed in an open string, in a comment and in plain code. The last
// case is the control: it shows that "wh" does have matches, so the popup stayed closed earlier
// because of the place and not for lack of words.
void CodeEditorViewsTest::popupNeverInPythonStrings()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    editor.setPythonCommands(QJsonArray{});
    editor.setLanguage(QStringLiteral("python"));
    QAbstractItemView *popup = editor.completer()->popup();
    QTest::keyClicks(&editor, QStringLiteral("x = 'wh"));
    QVERIFY(!popup->isVisible());
    editor.clear();
    QTest::keyClicks(&editor, QStringLiteral("x  # wh"));
    QVERIFY(!popup->isVisible());
    editor.clear();
    QTest::keyClicks(&editor, QStringLiteral("wh"));
    QVERIFY(popup->isVisible());
}

// After a dot behind a declared variable, the completer switches to a model holding the members of
// its class, and goes back to the main model for the next plain word.
void CodeEditorViewsTest::memberCompletion()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    editor.setCommands(motorCatalogue());
    // Kept to compare pointers at the end: the main model must be put back as the same object, not
    // rebuilt.
    QAbstractItemModel *main = editor.completer()->model();
    // The declaration is what links "left" to the class Motor. Without it the dot below would have
    // no class whose members could be listed.
    editor.setPlainText(QStringLiteral("Motor left(1);\n"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("left.s"));
    QAbstractItemView *popup = editor.completer()->popup();
    QVERIFY(popup->isVisible());
    // The words carry the variable's name, "left.spin", and not the catalogue name "Motor.spin",
    // because the accepted word ends up in the text as it is.
    QCOMPARE(words(editor.completer()->model()), (QStringList{"left.spin", "left.stop"}));
    QCOMPARE(words(editor.completer()->completionModel()), (QStringList{"left.spin", "left.stop"}));
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(editor.document()->lastBlock().text(), QStringLiteral("left.spin"));
    QTest::keyClicks(&editor, QStringLiteral("(1); wa"));
    QCOMPARE(editor.completer()->model(), main);
    QCOMPARE(popup->currentIndex().data(Qt::UserRole).toString(), QStringLiteral("wait"));
}

// The number of rows has to stay between 1 and 6 wherever the cursor is, so the test tries the
// first, a middle and the last text line of a document with 60 of them.
void CodeEditorViewsTest::popupRowsStayInRange()
{
    ShownEditor shown(QSize(500, 780));
    CodeEditor &editor = shown.editor;
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("int x%1;\n").arg(i);
    editor.setPlainText(text);
    for (const int line : {0, 30, 59}) {
        QTextCursor cursor(editor.document()->findBlockByNumber(line));
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor.setTextCursor(cursor);
        editor.ensureCursorVisible();
        // The space keeps "Se" apart from the text of the line, so the popup opens with the same
        // two letter prefix in each round.
        QTest::keyClicks(&editor, QStringLiteral(" Se"));
        const int rows = editor.completer()->maxVisibleItems();
        QVERIFY2(rows >= 1 && rows <= 6, qPrintable(QString::number(rows)));
        // Closes the popup, so that the next round opens it afresh and the row count is worked out
        // for the new cursor position.
        QTest::keyClick(editor.completer()->popup(), Qt::Key_Escape);
    }
}

// Each row gives a program, the expression to look up and the name of the command expected. For
// the two rows whose declaration stands in a comment or a string, commandLookup goes by the row's
// tag and expects an empty result instead of the name column, so those tags must match in both
// places.
void CodeEditorViewsTest::commandLookup_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("name");
    QTest::newRow("declared variable") << "Motor left(1);"
                                       << "left.spin"
                                       << "Motor.spin";
    // No variable is declared here, so the class name itself has to serve as owner, and "::" has
    // to work like the dot in the catalogue name.
    QTest::newRow("owner class itself") << ""
                                        << "Motor::spin"
                                        << "Motor.spin";
    QTest::newRow("arrow") << "Motor *left = nullptr;"
                           << "left->stop"
                           << "Motor.stop";
    QTest::newRow("declaration in a comment") << "// Motor left(1);"
                                              << "left.spin"
                                              << "Motor.spin";
    QTest::newRow("declaration in a string") << "auto s = \"Motor left(1);\";"
                                             << "left.spin"
                                             << "Motor.spin";
    // The namespace in front of the type must not hide the class: "vex::Motor" still leads to the
    // owner class "Motor" of the catalogue.
    QTest::newRow("qualified type") << "vex::Motor left(1);"
                                    << "left.spin"
                                    << "Motor.spin";
    // The owner is known but has no such member. The result must be empty, not some other command
    // of the class.
    QTest::newRow("unknown member") << "Motor left(1);"
                                    << "left.other"
                                    << "";
    QTest::newRow("unique alias") << ""
                                  << "sleep"
                                  << "wait";
    // Both wait and drive list "motor", so the alias is ambiguous and resolves to neither of them.
    QTest::newRow("shared alias dropped") << ""
                                          << "motor"
                                          << "";
    // drive lists "Motor.spin" as an alias, but that is the real name of another entry, and the
    // real name wins.
    QTest::newRow("dotted alias never replaces a key") << ""
                                                       << "Motor.spin"
                                                       << "Motor.spin";
    QTest::newRow("qualified alias") << ""
                                     << "vex::go"
                                     << "drive";
}

void CodeEditorViewsTest::commandLookup()
{
    QFETCH(QString, program);
    QFETCH(QString, expression);
    QFETCH(QString, name);
    // Not shown, because the lookup works on the document text and needs neither layout nor focus.
    CodeEditor editor;
    editor.setCommands(motorCatalogue());
    editor.setPlainText(program);
    // The comment and string rows declare nothing, so only the owner class name resolves there.
    const QString found = editor.commandForExpression(expression).value(QLatin1String("name")).toString();
    // The tag is a plain char pointer, so it is compared with a QByteArray to compare the
    // characters. Two char pointers would be compared by address.
    if (QTest::currentDataTag() == QByteArray("declaration in a comment")
        || QTest::currentDataTag() == QByteArray("declaration in a string")) {
        QCOMPARE(found, QString());
        // Confirms the reason for the empty result: "left" was not taken for a variable at all,
        // rather than its member not being found.
        QCOMPARE(editor.memberOwnerClass(QStringLiteral("left")), QString());
        return;
    }
    QCOMPARE(found, name);
}

// Looks up a command from a position on the screen instead of from text, as is needed for help
// under the mouse pointer.
void CodeEditorViewsTest::commandAtPoint()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    editor.setCommands(motorCatalogue());
    editor.setPlainText(QStringLiteral("Motor left(1);\nleft.spin(50);"));
    const QTextBlock second = editor.document()->findBlockByNumber(1);
    QTextCursor behind(second);
    // "left.spin" has 9 characters, so this cursor stands right behind the "n" and before the
    // bracket.
    behind.setPosition(second.position() + 9);
    // The cursor rectangle marks the boundary between two characters. One pixel to the left moves
    // the point from that boundary into the "n".
    const QPoint point = editor.cursorRect(behind).center() - QPoint(1, 0);
    QCOMPARE(editor.commandAt(point).value(QLatin1String("name")).toString(), QStringLiteral("Motor.spin"));
    editor.setLanguage(QStringLiteral("python"));
    // The point and the text are unchanged, so the language alone makes the result empty.
    QVERIFY(editor.commandAt(point).isEmpty());
    // This editor got no setCommands() call and must answer with nothing, even though completion
    // offers SetMotorSpeed without one.
    CodeEditor plain;
    plain.setPlainText(QStringLiteral("SetMotorSpeed(B, 1);"));
    QVERIFY(plain.commandAt(QPoint(5, 5)).isEmpty());
}

// The size lives in the settings and is shared by the open editors. It is limited to 8 to 32 both
// when read, as with the stored 50 and 3, and when set, as with 99.
void CodeEditorViewsTest::fontSizeShared()
{
    QSettings().setValue(QStringLiteral("editor/fontSize"), 50);
    QCOMPARE(CodeEditor::fontSize(), 32);
    QSettings().setValue(QStringLiteral("editor/fontSize"), 3);
    QCOMPARE(CodeEditor::fontSize(), 8);
    CodeEditor first;
    CodeEditor second;
    // setFontSize is static, so calling it through "first" has to change "second" as well.
    first.setFontSize(14);
    QCOMPARE(second.font().pointSize(), 14);
    QCOMPARE(second.document()->defaultFont().pointSize(), 14);
    // The tab stop is a distance in pixels, so it has to be worked out again after a font change
    // to remain four spaces wide.
    QCOMPARE(second.tabStopDistance(), 4 * QFontMetricsF(second.font()).horizontalAdvance(QLatin1Char(' ')));
    CodeEditor::setFontSize(99);
    QCOMPARE(first.font().pointSize(), 32);
}

void CodeEditorViewsTest::wheelZoom()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line\n");
    editor.setPlainText(text);
    // Starts at the upper limit, so that one notch up must change nothing and one notch down must
    // give 31.
    CodeEditor::setFontSize(32);
    const QPoint centre = editor.viewport()->rect().center();
    // A delta of 120 is one notch of an ordinary wheel in Qt. The event goes to the viewport,
    // which is the widget that gets wheel events in a scroll area.
    const auto wheel = [&](Qt::KeyboardModifiers modifiers, int delta) {
        QWheelEvent event(centre, editor.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.viewport(), &event);
    };
    wheel(Qt::ControlModifier, 120);
    QCOMPARE(CodeEditor::fontSize(), 32);
    wheel(Qt::ControlModifier, -120);
    QCOMPARE(CodeEditor::fontSize(), 31);
    // Read after the zoom steps, as these can move the scroll bar too.
    const int before = editor.verticalScrollBar()->value();
    wheel(Qt::ControlModifier | Qt::ShiftModifier, -120);
    QCOMPARE(CodeEditor::fontSize(), 31);
    // With Shift added the wheel scrolls instead of zooming. Either bar may move, so a change in
    // one of them is enough.
    QVERIFY(editor.verticalScrollBar()->value() != before || editor.horizontalScrollBar()->value() != 0);
}

void CodeEditorViewsTest::paletteFollowsTheme()
{
    // The palette belongs to the whole application and init() doesn't reset it, so it is kept here
    // and put back at the end.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Base, QColor("#101010"));
    dark.setColor(QPalette::Text, QColor("#f0f0f0"));
    QApplication::setPalette(dark);
    CodeEditor editor;
    QCOMPARE(editor.editorPalette().color(QPalette::Base), QColor("#101010"));
    QCOMPARE(editor.editorPalette().color(QPalette::AlternateBase),
             blendColor(QColor("#101010"), QColor("#f0f0f0"), 0.06));
    // Set while the editor already exists: the theme has to be picked up by a living editor and
    // its highlighter. The fixed light colours now replace the #101010 still held by the
    // application palette.
    qApp->setProperty("studioLightTheme", true);
    QVERIFY(editor.isLightTheme());
    QCOMPARE(editor.editorPalette().color(QPalette::Base), QColor("#e5e8df"));
    QCOMPARE(editor.editorPalette().color(QPalette::Text), QColor("#20312d"));
    QVERIFY(editor.syntaxHighlighter()->isLight());
    QApplication::setPalette(saved);
}

void CodeEditorViewsTest::overlayGeometry_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("minimapWidth");
    QTest::addColumn<int>("minimapHeight");
    // With the minimap hidden its size is not compared, so the two zeros are placeholders.
    QTest::newRow("too narrow") << 139 << 30 << false << 0 << 0;
    // 30 lines at 2 pixels each plus 5 pixels above and below make a height of 70. The row with
    // 500 lines would need 1010 that way and is held at 220.
    QTest::newRow("300") << 300 << 30 << true << 68 << 70;
    QTest::newRow("600") << 600 << 30 << true << 100 << 70;
    QTest::newRow("700") << 700 << 30 << true << 104 << 70;
    QTest::newRow("long text") << 600 << 500 << true << 100 << 220;
}

void CodeEditorViewsTest::overlayGeometry()
{
    QFETCH(int, width);
    QFETCH(int, lines);
    QFETCH(bool, shown);
    ShownEditor view;
    CodeEditor &editor = view.editor;
    editor.setMinimapVisible(true);
    // One newline fewer than lines, because n newlines make n + 1 blocks. The text is set before
    // the resize, since the number of digits decides the gutter width, which the resize takes into
    // account.
    editor.setPlainText(QString(lines - 1, QLatin1Char('\n')));
    // The viewport gets the wanted width: the frame and the gutter add the rest.
    editor.resize(width + editor.width() - editor.viewport()->width(), 400);
    QCOMPARE(editor.viewport()->width(), width);
    CodeMinimap *minimap = editor.minimapWidget();
    QCOMPARE(minimap->isVisible(), shown);
    if (shown) {
        QTEST(minimap->width(), "minimapWidth");
        QTEST(minimap->height(), "minimapHeight");
        // QRect::right() is the last column inside, x + width - 1. The minimap's own last column
        // is therefore 6 to the left of it, which leaves 6 free pixels, the same as above the
        // minimap.
        QCOMPARE(minimap->x(), editor.viewport()->geometry().right() - minimap->width() - 5);
        QCOMPARE(minimap->y(), editor.viewport()->geometry().top() + 6);
    }
}

void CodeEditorViewsTest::gutterWidthDigits()
{
    CodeEditor editor;
    const int digit = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    // An empty document still has one block, so there is room for one digit.
    QCOMPARE(editor.gutterWidth(), digit + 24);
    // 8 newlines give 9 blocks, the largest count with one digit. The append below makes it 10,
    // and the gutter must grow by one digit at once.
    editor.setPlainText(QString(8, QLatin1Char('\n')));
    QCOMPARE(editor.blockCount(), 9);
    QCOMPARE(editor.gutterWidth(), digit + 24);
    editor.appendPlainText(QString());
    QCOMPARE(editor.gutterWidth(), 2 * digit + 24);
    QWidget *gutter = editor.findChild<QWidget *>(QStringLiteral("editorGutter"));
    QCOMPARE(gutter->width(), editor.gutterWidth());
    // right() is the last column inside the gutter, so adding 1 gives the first one after it.
    // Gutter and viewport must meet without gap or overlap.
    QCOMPARE(gutter->geometry().right() + 1, editor.viewport()->geometry().left());
}

void CodeEditorViewsTest::gutterDots()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    editor.setPlainText(QStringLiteral("a\nb\nc\nd"));
    editor.setDiagnostic(2, QStringLiteral("ошибка"));
    // An empty live result must not remove the mark made by setDiagnostic().
    editor.applyLiveDiagnostics(editor.liveCheckRevision(), QJsonArray());
    QWidget *gutter = editor.findChild<QWidget *>(QStringLiteral("editorGutter"));
    QVERIFY(gutter);
    const QImage image = gutter->grab().toImage();
    const int fh = editor.fontMetrics().height();
    // cursorRect() counts from the top of the viewport. The offset between viewport and gutter
    // turns that into a position in the grabbed gutter image.
    const auto topOf = [&](int block) {
        QTextCursor c(editor.document()->findBlockByNumber(block));
        return editor.cursorRect(c).top() + editor.viewport()->y() - gutter->y();
    };
    // On a scaled display the grabbed image has more pixels than the widget has units, so
    // positions are multiplied by this ratio before a pixel is read.
    const qreal dpr = image.devicePixelRatio();
    const auto pixel = [&](int x, int y) { return QColor(image.pixel(int(x * dpr), int(y * dpr))).name(); };
    QCOMPARE(pixel(8, topOf(1) + fh / 2), QStringLiteral("#ff8a95"));
    QVERIFY(pixel(8, topOf(2) + fh / 2) != QStringLiteral("#ff8a95"));
    // A live warning is marked in the error colour too.
    editor.clearDiagnostics();
    // Called before the revision is read below, so that the result is handed over with the
    // revision valid after scheduling.
    editor.scheduleLiveCheck();
    editor.applyLiveDiagnostics(editor.liveCheckRevision(),
                                QJsonArray{QJsonObject{{"line", 3}, {"message", "m"}, {"warning", true}}});
    const QImage live = gutter->grab().toImage();
    QCOMPARE(QColor(live.pixel(int(8 * dpr), int((topOf(2) + fh / 2) * dpr))).name(), QStringLiteral("#ff8a95"));
    QVERIFY(QColor(live.pixel(int(8 * dpr), int((topOf(1) + fh / 2) * dpr))).name() != QStringLiteral("#ff8a95"));
}

void CodeEditorViewsTest::currentLineAndReadOnly()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("    x = 1;\ny"));
    QTextCursor cursor(editor.document());
    // Position 6 lies in the first line, whose four spaces make one indent level. That gives one
    // mark for the current line and one for the indent.
    cursor.setPosition(6);
    editor.setTextCursor(cursor);
    const QPalette palette = editor.editorPalette();
    const QColor line = blendColor(palette.color(QPalette::Base), palette.color(QPalette::Highlight), 0.3);
    QCOMPARE(marksWithBackground(editor, line).size(), 1);
    QCOMPARE(marksWithBackground(editor, indentBackground(0, false)).size(), 1);
    editor.setReadOnly(true);
    // Called directly, so that the marks are up to date for read-only mode before they are
    // counted.
    editor.updateExtraSelections();
    QCOMPARE(marksWithBackground(editor, line).size(), 0);
    QCOMPARE(marksWithBackground(editor, indentBackground(0, false)).size(), 0);
    editor.setDiagnostic(1, QStringLiteral("e"));
    // The one selection left is that of the diagnostic, so read-only mode drops the other marks
    // but still shows errors.
    QCOMPARE(editor.extraSelections().size(), 1);
}

// The word stands at 0, 6 and 10. All three count as occurrences, but the selected one at 0 gets
// no mark, which leaves two marks starting at 6.
void CodeEditorViewsTest::occurrencesMarkOthers()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("abc x abc\nabc"));
    QTextCursor cursor(editor.document());
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    // The search runs some time after the selection changes, so the test polls for the result. The
    // long limit costs time just when the test fails.
    QTRY_COMPARE_WITH_TIMEOUT(editor.occurrenceRanges().size(), 3, 60000);
    const QList<QTextEdit::ExtraSelection> marks = marksWithBackground(editor, QColor("#344a66"));
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks.first().cursor.selectionStart(), 6);
    // Positions 4 to 12 reach across the line break at 9. A selection over several lines has no
    // occurrences, and the old marks have to go.
    cursor.setPosition(4);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    // Runs the search at once. An empty result can't be waited for reliably, because it could also
    // mean that the search has not run yet.
    editor.updateOccurrences();
    QVERIFY(editor.occurrenceRanges().isEmpty());
    QVERIFY(marksWithBackground(editor, QColor("#344a66")).isEmpty());
}

// Positions in the text: "(" 1, ")" 3, "(" 4, ")" 6, "{" 8, "(" 12 and "}" 14.
void CodeEditorViewsTest::bracketMarks()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("f(a)(b)\n{\n  (\n}"));
    QTextCursor cursor(editor.document());
    cursor.setPosition(4); // between ")" and "("
    editor.setTextCursor(cursor);
    QList<QTextEdit::ExtraSelection> marks = marksWithBackground(editor, QColor(44, 97, 92));
    QCOMPARE(marks.size(), 2);
    // The cursor touches two brackets and the one before it wins: ")" at 3 is marked first, then
    // its partner at 1.
    QCOMPARE(marks.at(0).cursor.selectionStart(), 3);
    QCOMPARE(marks.at(1).cursor.selectionStart(), 1);
    // Only the nesting counts: the open "(" leaves "{" without a partner.
    QCOMPARE(editor.bracketPartner(8), -1);
    QCOMPARE(editor.bracketPartner(12), -1);
    // Position 0 is the letter "f". A character that isn't a bracket gives -1, the same as a
    // bracket without a partner.
    QCOMPARE(editor.bracketPartner(0), -1);
    QCOMPARE(editor.bracketPartner(1), 3);
    QCOMPARE(editor.bracketPartner(6), 4);
    // The character before position 12 is a space, so the "(" behind the cursor is used. It has no
    // partner and gets a single mark in the error colour.
    cursor.setPosition(12);
    editor.setTextCursor(cursor);
    marks = marksWithBackground(editor, QColor("#793d4d"));
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().cursor.selectionStart(), 12);
}

void CodeEditorViewsTest::diagnosticUnderlines()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("int a;\nint b;"));
    editor.scheduleLiveCheck();
    editor.applyLiveDiagnostics(
        editor.liveCheckRevision(),
        QJsonArray{QJsonObject{{"line", 2}, {"start", 2}, {"end", 2}, {"message", "w"}, {"warning", true}},
                   QJsonObject{{"line", 1}, {"start", 4}, {"end", 5}, {"message", "e"}}});
    QList<QTextEdit::ExtraSelection> waves;
    for (const QTextEdit::ExtraSelection &s : editor.extraSelections()) {
        // The current line is marked through the same list, so the wavy underline is used to pick
        // out the diagnostics.
        if (s.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            waves.append(s);
    }
    QCOMPARE(waves.size(), 2);
    QCOMPARE(waves.at(0).format.underlineColor(), QColor("#ff8a95"));
    QCOMPARE(waves.at(0).cursor.selectionStart(), 4);
    QCOMPARE(waves.at(0).cursor.selectionEnd(), 5);
    QCOMPARE(waves.at(1).format.underlineColor(), QColor("#ffda62"));
    // Start and end are both 2, which is an empty range. The underline then covers the whole
    // second line, from 7 to 13, so that the warning can be seen.
    QCOMPARE(waves.at(1).cursor.selectionStart(), 7);
    QCOMPARE(waves.at(1).cursor.selectionEnd(), 13);
}

void CodeEditorViewsTest::minimapScale()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    editor.setMinimapVisible(true);
    editor.setPlainText(QStringLiteral("one line"));
    CodeMinimap *minimap = editor.minimapWidget();
    QVERIFY(minimap->isVisible());
    // One line would have far more room, but a line gets at most 2 pixels.
    QCOMPARE(minimap->lineScale(), 2.0);
    // Far below the only line the result is held at the last line, 0, instead of running past the
    // end.
    QCOMPARE(minimap->lineAt(60), 0);
    editor.setPlainText(QString(999, QLatin1Char('\n')));
    QVERIFY(minimap->lineScale() < 1.0);
    // 1000 lines share less than a pixel each. Going from line to position and back must still
    // give 500, so rounding must not slip to 499.
    QCOMPARE(minimap->lineAt(minimap->lineY(500)), 500);
}

void CodeEditorViewsTest::minimapPressAndDrag()
{
    // The height follows the font, giving a page of around 30 lines on any system. The 100 lines
    // then leave enough to scroll.
    ShownEditor shown(QSize(600, 30 * QFontMetrics(CodeEditor().font()).lineSpacing() + 40));
    CodeEditor &editor = shown.editor;
    editor.setMinimapVisible(true);
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    editor.setPlainText(text);
    CodeMinimap *minimap = editor.minimapWidget();
    QScrollBar *bar = editor.verticalScrollBar();
    const int page = minimap->visibleLineCount();
    QVERIFY(page > 2);
    // Off the band: the pressed line goes to the middle of the page.
    const int target = 70;
    // One pixel is added because rounding may end up above the start of the line, which would hit
    // the line before it.
    QTest::mousePress(minimap, Qt::LeftButton, {}, QPoint(20, qRound(minimap->lineY(target)) + 1));
    QCOMPARE(minimap->grabOffsetLines(), page / 2);
    QCOMPARE(bar->value(), std::min(bar->maximum(), target - page / 2));
    QTest::mouseRelease(minimap, Qt::LeftButton, {}, QPoint(20, qRound(minimap->lineY(target)) + 1));
    // On the band: a drag keeps the grabbed line under the pointer.
    bar->setValue(10);
    const int grabbed = 12;
    QTest::mousePress(minimap, Qt::LeftButton, {}, QPoint(20, qRound(minimap->lineY(grabbed)) + 1));
    QCOMPARE(minimap->grabOffsetLines(), 2);
    QCOMPARE(bar->value(), 10);
    // Built by hand so that the event reports the left button as held down, while the button that
    // caused it is none, as is usual for a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, minimap->lineY(22) + 1),
                     minimap->mapToGlobal(QPointF(20, minimap->lineY(22) + 1)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(minimap, &move);
    QCOMPARE(bar->value(), 20);
    bar->setValue(0);
    QTest::mousePress(minimap, Qt::RightButton, {}, QPoint(20, qRound(minimap->lineY(60))));
    QCOMPARE(bar->value(), 0);
}

namespace {

// The minimap as it was drawn before runs: one rectangle per character.
QImage minimapByCells(CodeEditor &editor, const QSize &size)
{
    // The same format as the image rendered in the test, so that pixels can be compared as plain
    // numbers.
    QImage image(size, QImage::Format_RGB32);
    const QPalette palette = editor.editorPalette();
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QColor accent = palette.color(QPalette::Highlight);
    QPainter painter(&image);
    const QColor background = blendColor(base, text, 0.035);
    painter.fillRect(image.rect(), background);
    painter.setPen(blendColor(base, text, 0.14));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    const int blocks = editor.document()->blockCount();
    // Space for the lines is the height without 5 pixels at either end. A height of 70 with 30
    // lines gives 60 / 30 = 2, and 220 with 500 lines gives 0.42. The inner limits of 1 keep the
    // division valid.
    const double scale = std::min(2.0, double(std::max(1, size.height() - 10)) / double(std::max(1, blocks)));
    const int first = std::max(0, editor.firstVisibleBlockNumber());
    // The page step counts lines here. The band ends with the document, and the inner maximum
    // keeps the upper bound from falling below 1, which std::clamp requires.
    const int count = std::clamp(editor.verticalScrollBar()->pageStep(), 1, std::max(1, blocks - first));
    // At least 3 pixels high, so that the band stays visible when a whole page shrinks to less
    // than that.
    const QRectF band(1, 5 + first * scale, size.width() - 1, std::max(3.0, scale * count));
    painter.fillRect(band, blendColor(background, accent, 0.45));
    // A character is 0.85 pixels wide. For a width of 100 this gives 90 / 0.85 = 105 whole
    // columns, and longer lines are cut off.
    const int maxColumns = std::max(0, int(std::trunc((size.width() - 10) / 0.85)));
    const QColor plain = blendColor(background, text, 0.56);
    painter.setPen(Qt::NoPen);
    for (double y = 5.0; size.height() - 5 > y; y += std::max(1.0, scale)) {
        const QTextBlock block = editor.document()->findBlockByNumber(int(std::trunc((y - 5) / scale)));
        if (!block.isValid())
            break;
        const QString content = block.text();
        const int n = std::min(maxColumns, int(content.size()));
        const auto cells = [&](int from, int to, const QColor &colour) {
            for (int i = from; i < to; ++i) {
                // Spaces are left unpainted, so the band or the background shows through the gaps
                // between words.
                if (!content.at(i).isSpace())
                    painter.fillRect(QRectF(5 + i * 0.85, y, 0.85, 1.0), colour);
            }
        };
        // The plain colour goes first and the syntax colours are painted over it, which leaves
        // characters without a format range plain.
        cells(0, n, plain);
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            // A format without this property would report a default black brush and darken text
            // that should stay plain.
            if (range.format.hasProperty(QTextFormat::ForegroundBrush))
                cells(std::max(0, range.start), std::min(n, range.start + range.length),
                      blendColor(background, range.format.foreground().color(), 0.72));
        }
    }
    // The outline is drawn after the text, so that characters don't cut into it.
    painter.setPen(blendColor(background, accent, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band.adjusted(0, 0, -1, -1));
    return image;
}

} // namespace

void CodeEditorViewsTest::minimapRunsLookLikeCells_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("firstLine");
    QTest::newRow("a line per two pixels") << 40 << 0;
    // Less than one pixel per line, so lines are skipped, and the band starts somewhere down the
    // map instead of at its top.
    QTest::newRow("more lines than pixels") << 900 << 300;
}

// Renders the real minimap and the reference from the same editor state and counts the pixels that
// differ.
void CodeEditorViewsTest::minimapRunsLookLikeCells()
{
    QFETCH(int, lines);
    QFETCH(int, firstLine);
    ShownEditor view;
    CodeEditor &editor = view.editor;
    editor.setMinimapVisible(true);
    QString program;
    // The indent runs through 0, 2, 4, 6 and 8 spaces, and each line mixes a keyword, string,
    // number and comment, so that there are many short runs in different colours. %2 occurs twice
    // and both places get the line number.
    for (int i = 0; i < lines; ++i)
        program += QStringLiteral("%1int f%2(int a) { return g(a, \"s\", 0x1f); } // note %2\n")
                       .arg(QString(i % 5 * 2, QLatin1Char(' ')))
                       .arg(i);
    editor.setPlainText(program);
    // The reference takes its colours from the formats stored in the block layouts, so the lines
    // must be highlighted to the end before either image is drawn.
    editor.syntaxHighlighter()->highlightThrough(editor.document()->lastBlock());
    editor.verticalScrollBar()->setValue(firstLine);
    CodeMinimap *minimap = editor.minimapWidget();
    QVERIFY(minimap->isVisible());
    QImage ours(minimap->size(), QImage::Format_RGB32);
    minimap->render(&ours);
    const QImage cells = minimapByCells(editor, minimap->size());
    // For a map of 100 by 90 pixels, 9000 in all, at most 90 may differ and more than 900 must be
    // coloured.
    int differing = 0;
    int coloured = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            differing += ours.pixel(x, y) != cells.pixel(x, y);
            // Pixel (1, 1) lies inside the frame and above the band, so it has the background
            // colour. Counting the others makes sure that two nearly empty images can't pass as
            // equal.
            coloured += cells.pixel(x, y) != cells.pixel(1, 1);
        }
    }
    QVERIFY(coloured > ours.width() * ours.height() / 10);
    // Where a run meets the next one a pixel may round to the other cell.
    QVERIFY2(differing * 100 <= ours.width() * ours.height(), qPrintable(QString::number(differing)));
}

void CodeEditorViewsTest::minimapGrab()
{
    ShownEditor shown;
    CodeEditor &editor = shown.editor;
    editor.setMinimapVisible(true);
    // Three short lines fit the page, so the band covers them all and each line is 2 pixels high.
    // The first text row starts at y 5.
    editor.setPlainText(QStringLiteral("x\n\nreturn x;"));
    CodeMinimap *minimap = editor.minimapWidget();
    const QImage image = minimap->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    const QPalette palette = editor.editorPalette();
    const QColor background = blendColor(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.035);
    const QColor band = blendColor(background, palette.color(QPalette::Highlight), 0.45);
    // Takes positions in widget units and scales them to the pixels of the grabbed image.
    const auto at = [&](double x, double y) { return QColor(image.pixel(int(x * dpr), int(y * dpr))); };
    // Line 2 lies at y 9: "return" in its syntax colour; the blank line 1 shows the band.
    const QColor keyword = blendColor(background, QColor("#c792ea"), 0.72);
    // Column 2 is the "t" of "return". Adding 0.4 aims near the middle of its 0.85 wide cell.
    QCOMPARE(at(5 + 0.85 * 2 + 0.4, 9.5).name(), keyword.name());
    // Column 6 is the space behind "return", where the band has to show.
    QCOMPARE(at(5 + 0.85 * 6 + 0.4, 9.5).name(), band.name());
    QCOMPARE(at(5 + 0.85 * 3 + 0.4, 7.5).name(), band.name());
    // Near the lower right corner, but inside the frame and below the band, so the plain
    // background is expected.
    QCOMPARE(at(minimap->width() - 3, minimap->height() - 3).name(), background.name());
}

// Supplies main() with the application object that widgets need. The moc file has to be included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(CodeEditorViewsTest)
#include "tst_CodeEditorViews.moc"
