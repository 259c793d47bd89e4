/*
 * Checks the command browser from its text functions up to its docks. The first tests feed small
 * JSON entries to the functions that derive categories, syntax lines, examples, inserted text and
 * help pages. The next ones build a QTreeWidget from such entries and let CommandFavorites star
 * items and keep a favourites section in it. The last ones put the command and help docks into a
 * real QMainWindow and check placement, widths, focus and links. Favourites and the colour option
 * live in QSettings, which the tests share, so init() empties it before each one.
 */
#include "editor/CodeEditor.h"
#include "editor/CommandCategories.h"
#include "editor/CommandDocks.h"
#include "editor/CommandFavorites.h"
#include "editor/CommandSnippets.h"
#include "editor/CommandTree.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QTreeWidgetItemIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace studio;
using namespace studio::CommandBrowser;

namespace {

// Builds an item the way the favourites tests need it: the id and the JSON entry are stored under
// their roles in column 0, below the node that categoryItem() finds or creates. The category must
// have a non-blank part, because categoryItem() returns null for one such as " / " and the item
// would then belong to no tree.
QTreeWidgetItem *commandItem(QTreeWidget &tree, const QString &id, const QJsonObject &entry, const QString &category)
{
    auto *item = new QTreeWidgetItem(categoryItem(&tree, category), QStringList{id});
    item->setData(0, CommandIdRole, id);
    item->setData(0, CommandEntryRole, entry);
    return item;
}

// Lists the ids in the favourites section in the order shown. The section is recognised by its
// role, not by its title or position. A tree without the section gives an empty list, the same as
// an empty section.
QStringList sectionIds(QTreeWidget &tree)
{
    QStringList ids;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree.topLevelItem(i);
        if (!top->data(0, FavoritesSectionRole).toBool())
            continue;
        for (int k = 0; k < top->childCount(); ++k)
            ids.append(top->child(k)->data(0, CommandIdRole).toString());
    }
    return ids;
}

// Records the links the desktop was asked to open.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in call order, so a test can compare the whole list and notice a link that should not
    // have been opened.
    QList<QUrl> opened;
public slots:
    // Has to stay a slot with this name, because QDesktopServices calls the handler by the name
    // "open" given at registration.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class CommandBrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Clears stored favourites and the colour option left by the test before. Tests that need
        // a stored value write it themselves, before the object that reads it is created or
        // switched to another platform.
        QSettings().clear();
        qApp->setProperty("studioLightTheme", false);
    }

    void categoryPaths_data();
    void categoryPaths();
    void groups_data();
    void groups();
    void categoryItemsShared();
    void monochromeWhenNotColoured();
    void essentialLists();

    void syntaxLines_data();
    void syntaxLines();
    void examples();
    void indentation();
    void insertion();
    void referencePieces();
    void codeComments();
    void helpPages();

    void storedListsNormalised();
    void starringByClick();
    void starRules();
    void platformKeys();
    void selectionSurvivesRefresh();

    void toggleTexts();
    void commandDockCannotClose();
    void helpDockShowAndReuse();
    void helpDockAloneWhenCommandsFloat();
    void helpDockWidthsKept();
    void refreshKeepsPlace();
    void preBlocksWrap();
    void onlyWebLinksOpen();
};

void CommandBrowserTest::categoryPaths_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("path");
    // The id decides here: "control.sgn" goes to the control category although its entry says
    // "math".
    QTest::newRow("sgn") << QJsonObject{{"id", "control.sgn"}, {"category", "math"}} << "Циклы, условия и функции";
    // A path for the controller asked for, T2, wins over the plain category. It is translated part
    // by part: "motors" is known, while "Encoders" is not and stays as it is.
    QTest::newRow("controller path") << QJsonObject{{"categories", QJsonObject{{"T2", "motors / Encoders"}}},
                                                    {"category", "x"}}
                                     << "Моторы / Encoders";
    QTest::newRow("category") << QJsonObject{{"category", "sensors"}} << "Датчики";
    QTest::newRow("nothing") << QJsonObject{} << "Прочее";
    // The lookup is case-sensitive, so "Motors" is kept while "motors" is translated.
    QTest::newRow("capital Motors") << QJsonObject{{"category", "Motors"}} << "Motors";
    // Both parts translate to the same name, which must appear once and not as a path of two equal
    // parts.
    QTest::newRow("maths twice") << QJsonObject{{"category", "operators / math"}} << "Математика";
    QTest::newRow("maths and functions") << QJsonObject{{"category", "Математика / Функции"}} << "Математика / Функции";
    // The separator is a slash with blanks round it. A bare slash belongs to the name and does not
    // split it.
    QTest::newRow("slash without blanks") << QJsonObject{{"category", "A/B"}} << "A/B";
    // The entry has a path for W2 only, so a query for T2 falls back to the plain category,
    // "time".
    QTest::newRow("other controller") << QJsonObject{{"categories", QJsonObject{{"W2", "drive"}}}, {"category", "time"}}
                                      << "Время";
}

void CommandBrowserTest::categoryPaths()
{
    QFETCH(QJsonObject, entry);
    // QTEST compares the result with the "path" column of the current data row.
    QTEST(commandCategory(entry, QStringLiteral("T2")), "path");
}

void CommandBrowserTest::groups_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("group");
    // A group is normally the first part of the path, so a colour sensor falls under the sensors.
    QTest::newRow("sensor path") << "Датчики / Цвет"
                                 << "Датчики";
    // The wheel base has no group of its own and is counted with the motors.
    QTest::newRow("wheel base") << "Колёсная база / Повороты"
                                << "Моторы";
    QTest::newRow("ultrasound") << "Ультразвук"
                                << "Ультразвук";
    // Touch is an exception to the first-part rule: it forms its own group although its path
    // starts with the sensors.
    QTest::newRow("touch path") << "Датчики / Касание"
                                << "Касание";
    // Here the capitalised English name is recognised, unlike in commandCategory(), which leaves
    // it untranslated.
    QTest::newRow("Motors") << "Motors"
                            << "Моторы";
    QTest::newRow("other") << "Прочее"
                           << "Прочее";
    // An unknown path gives its first part with the surrounding blanks removed.
    QTest::newRow("unknown path") << " Нечто / Ещё"
                                  << "Нечто";
}

void CommandBrowserTest::groups()
{
    QFETCH(QString, category);
    QTEST(categoryGroup(category), "group");
}

void CommandBrowserTest::categoryItemsShared()
{
    QTreeWidget tree;
    QTreeWidgetItem *colour = categoryItem(&tree, QStringLiteral("Датчики / Цвет"));
    // Asking for the same path again must return the existing node, or each command would get its
    // own copy of the category.
    QCOMPARE(categoryItem(&tree, QStringLiteral("Датчики / Цвет")), colour);
    QTreeWidgetItem *touch = categoryItem(&tree, QStringLiteral("Датчики / Касание"));
    // Two paths with the same first part share one top-level node, and their last parts become its
    // children.
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(touch->parent(), colour->parent());
    QCOMPARE(touch->data(0, CategoryPathRole).toString(), QStringLiteral("Датчики / Касание"));
    // The colour follows the node's own path: touch has one of its own, while the parent keeps the
    // colour of the sensors group.
    QCOMPARE(touch->data(0, CategoryColorRole).toString(), QStringLiteral("#ee9eaa"));
    QCOMPARE(touch->parent()->data(0, CategoryColorRole).toString(), QStringLiteral("#6dd3a5"));
    QCOMPARE(touch->foreground(0).color(), QColor("#ee9eaa"));
    // The path has no non-blank part, so no node is made and null comes back.
    QVERIFY(!categoryItem(&tree, QStringLiteral(" / ")));
}

void CommandBrowserTest::monochromeWhenNotColoured()
{
    // Written before the item is created, since the test never asks for an existing item to be
    // repainted.
    QSettings().setValue(QStringLiteral("commands/coloured"), false);
    QTreeWidget tree;
    QTreeWidgetItem *item = categoryItem(&tree, QStringLiteral("Моторы"));
    // The category colour is still stored under its role. The option changes what is painted, not
    // what the item knows.
    QCOMPARE(item->data(0, CategoryColorRole).toString(), QStringLiteral("#f3b061"));
    const QColor text = QGuiApplication::palette().color(QPalette::Text);
    QCOMPARE(item->foreground(0).color(), text);
    // Converted to plain ARGB so that the pixels can be read back. Nearly opaque pixels are
    // checked, because smoothed edges are partly transparent, and a difference of 2 allows for
    // rounding.
    const QImage icon = item->icon(0).pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (qAlpha(icon.pixel(x, y)) > 200)
                QVERIFY(std::abs(qRed(icon.pixel(x, y)) - text.red()) <= 2);
}

void CommandBrowserTest::essentialLists()
{
    QVERIFY(isEssentialCommand(QStringLiteral("EV3"), QStringLiteral("SetMotorSpeed")));
    // Both the command id and the platform name must match in case.
    QVERIFY(!isEssentialCommand(QStringLiteral("EV3"), QStringLiteral("setmotorspeed")));
    QVERIFY(!isEssentialCommand(QStringLiteral("ev3"), QStringLiteral("SetMotorSpeed")));
    QVERIFY(isEssentialCommand(QStringLiteral("NXT"), QStringLiteral("Wait")));
    QVERIFY(isEssentialCommand(QStringLiteral("EV3"), QStringLiteral("Wait")));
    // Lists belong to a platform: "Wait" is essential on EV3 and NXT but not on SPIKE. Empty or
    // unknown platforms have no essential commands, so they answer false.
    QVERIFY(!isEssentialCommand(QStringLiteral("SPIKE"), QStringLiteral("Wait")));
    QVERIFY(isEssentialCommand(QStringLiteral("QUELTA"), QStringLiteral("control.if")));
    QVERIFY(!isEssentialCommand(QStringLiteral("QUELTA"), QStringLiteral("control.ifelifelse")));
    QVERIFY(isEssentialCommand(QStringLiteral("Arduino"), QStringLiteral("Serial.println")));
    QVERIFY(!isEssentialCommand(QString(), QString()));
    QVERIFY(!isEssentialCommand(QStringLiteral("VEX"), QStringLiteral("Wait")));
}

void CommandBrowserTest::syntaxLines_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("syntax");
    // The same snippet serves two rows. As a control template its condition and body shrink to "…"
    // within the braces; without the flag the id alone leads to the form with a colon.
    const QString cIf = QStringLiteral("if (${1:1}) {\n\t// ...\n}");
    QTest::newRow("template with braces")
        << QJsonObject{{"id", "control.if"}, {"controlTemplate", true}, {"snippet", cIf}} << "if (…) { … }";
    QTest::newRow("same without template") << QJsonObject{{"id", "control.if"}, {"snippet", cIf}} << "if …:";
    // The counting loop has a fixed line, which does not come from the snippet: "for (;;) {}"
    // still shows the "int i" form.
    QTest::newRow("for") << QJsonObject{{"id", "control.for"}, {"controlTemplate", true}, {"snippet", "for (;;) {}"}}
                         << "for (int i = 0; i < …; i++) { … }";
    // A signature of blanks counts as missing. There is no title either, so the id is shown. The
    // next row shows that a title goes before the id.
    QTest::newRow("blank signature") << QJsonObject{{"id", "x"}, {"signature", "  "}} << "x";
    QTest::newRow("title fallback") << QJsonObject{{"id", "x"}, {"title", "Заголовок"}} << "Заголовок";
    // The JSON text holds a backslash and an "n", not a real line break. The syntax must end there
    // too, so "more" is cut off.
    QTest::newRow("escaped line break") << QJsonObject{{"signature", "SetMotor(port, speed)\\nmore"}}
                                        << "SetMotor(port, speed)";
    QTest::newRow("sgn") << QJsonObject{{"id", "control.sgn"}} << "sgn(value)";
}

void CommandBrowserTest::syntaxLines()
{
    QFETCH(QJsonObject, entry);
    QTEST(commandSyntax(entry), "syntax");
}

void CommandBrowserTest::examples()
{
    // Each placeholder is replaced by its default, so ${1:1} and ${2:50} become 1 and 50. One
    // without a default, such as ${3}, has nothing to put in and stays.
    QCOMPARE(commandExample(QJsonObject{{"snippet", "motor.SetMotor(${1:1}, ${2:50})"}}),
             QStringLiteral("motor.SetMotor(1, 50)"));
    QCOMPARE(commandExample(QJsonObject{{"snippet", "f(${3})"}}), QStringLiteral("f(${3})"));
    // A ready example wins over the snippet, and its written-out "\n" and "\t" become real
    // characters.
    QCOMPARE(commandExample(QJsonObject{{"example", "a\\n\\tb"}, {"snippet", "x"}}), QStringLiteral("a\n\tb"));
    const QJsonArray python = controlSnippets(ProgramLanguage::Python);
    QCOMPARE(python.size(), 4);
    // The order of the control snippets matters to the tests, which pick the entries by index: 2
    // is the conditional loop and 3 the counting loop.
    QCOMPARE(python.at(2).toObject().value("snippet").toString(), QStringLiteral("while ${1:False}:\n\tpass"));
    QCOMPARE(controlSnippets(ProgramLanguage::Cpp).at(3).toObject().value("title").toString(),
             QStringLiteral("Цикл со счётчиком"));
}

void CommandBrowserTest::indentation()
{
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("    "));
    edit.moveCursor(QTextCursor::End);
    // The line is indented by four spaces, so a tab in the inserted text becomes four more, giving
    // eight before "b" and "c". The first line gets nothing, as the cursor already stands behind
    // the indent, and the empty line stays empty.
    QCOMPARE(insertIndented(edit.textCursor(), QStringLiteral("a\n\tb\n\n\tc")),
             QStringLiteral("a\n        b\n\n        c"));
    edit.setPlainText(QStringLiteral("\t"));
    edit.moveCursor(QTextCursor::End);
    // On a line indented with a tab the conversion goes the other way: the four spaces before "b"
    // become one tab, added to the tab of the line.
    QCOMPARE(insertIndented(edit.textCursor(), QStringLiteral("a\n    b")), QStringLiteral("a\n\t\tb"));
    QCOMPARE(insertIndented(edit.textCursor(), QStringLiteral("one")), QStringLiteral("one"));
}

void CommandBrowserTest::insertion()
{
    QPlainTextEdit edit;
    const QJsonObject loop = controlSnippets(ProgramLanguage::Cpp).at(2).toObject();
    insertCommand(&edit, loop);
    // The empty document gives no indent to follow, and the tab in the snippet becomes four
    // spaces.
    QCOMPARE(edit.toPlainText(), QStringLiteral("while (0) {\n    // ...\n}"));
    QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("0"));
    // "while (" is seven characters long, so the default of the first placeholder starts at 7. It
    // is left selected, ready to be typed over.
    QCOMPARE(edit.textCursor().selectionStart(), 7);
    edit.setPlainText(QStringLiteral("ab XYZ cd"));
    QTextCursor cursor(edit.document());
    cursor.setPosition(3);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    insertCommand(&edit, QJsonObject{{"snippet", "f(${1:speed}, ${2:x})"}});
    // The snippet replaces the selection "XYZ". Only the first placeholder is resolved on
    // insertion; ${2:x} stays in the text, whereas commandExample() fills in each one that has a
    // default.
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab f(speed, ${2:x}) cd"));
    // The snippet starts at 3 and "f(" takes two characters, so "speed" is selected from 5.
    QCOMPARE(edit.textCursor().selectionStart(), 5);
    QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("speed"));
}

void CommandBrowserTest::referencePieces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("commands-info.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The id "a" occurs twice, the second time with another attribute and line breaks round the
    // text. The block for "b" is empty.
    file.write("<div id=\"a\">first</div>\n<div id=\"a\" class=\"x\">\n  second\n</div><div id=\"b\"></div>");
    // Closed before loading so that the buffered text is really in the file.
    file.close();
    const QJsonArray commands{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "c"}, {"referenceId", "a"}},
                              QJsonObject{{"id", "b"}}, QJsonObject{{"id", "d"}, {"referenceId", "missing"}}};
    const QJsonArray loaded = loadReferenceHtml(commands, path);
    QCOMPARE(loaded.size(), 4);
    // The later block with the same id wins, and the white space round its text is removed.
    QCOMPARE(loaded.at(0).toObject().value("referenceHtml").toString(), QStringLiteral("second"));
    // An entry with a referenceId takes the text of that id instead of its own.
    QCOMPARE(loaded.at(1).toObject().value("referenceHtml").toString(), QStringLiteral("second"));
    // An empty block and an unknown reference leave the key out altogether, so that contains()
    // tells whether there is a reference text.
    QVERIFY(!loaded.at(2).toObject().contains("referenceHtml"));
    QVERIFY(!loaded.at(3).toObject().contains("referenceHtml"));
    // A file that does not exist gives back the commands unchanged, without an error.
    QCOMPARE(loadReferenceHtml(commands, dir.filePath(QStringLiteral("none.html"))), commands);
}

// The sample has a "#" in a short string, a real comment and a "#" in a triple-quoted string.
// Whatever pieces the function cuts it into must join up again without losing a quote, blank or
// line break.
void CommandBrowserTest::codeComments()
{
    // Without a message table the texts come back unchanged: the split points are what is tested.
    const QString code = QStringLiteral("print(\"# not a comment\")\nx = 1  # comment\n'''# in a string'''");
    QCOMPARE(translateCodeComments(code), code);
}

void CommandBrowserTest::helpPages()
{
    // The title contains angle brackets to show that plain text is escaped, and the description a
    // line break that must become a <br>.
    QString page = commandHelpHtml(
        QJsonObject{{"title", "Мотор <1>"},
                    {"signature", "motor(a)"},
                    {"description", "a\nb"},
                    {"args", QJsonArray{QJsonObject{{"name", "a"}, {"label", "Скорость"}, {"default", 50}}}},
                    {"returnType", "Number"},
                    {"sim", false}});
    QVERIFY(
        page.startsWith(QStringLiteral("<h2>Мотор &lt;1&gt;</h2><p>a<br>b</p><h3>Синтаксис</h3><pre>motor(a)</pre>")));
    QVERIFY(page.contains(QStringLiteral("<li><code>a</code> — Скорость (значение в шаблоне <code>50</code>)</li>")));
    // The type name is not printed as given: "Number" is turned into a word for the reader.
    QVERIFY(page.contains(QStringLiteral("<h3>Результат</h3><p>Число.</p>")));
    // The note about a physical robot comes from "sim" being false. An entry without that key gets
    // no such section, as the check with the bare title shows.
    QVERIFY(page.endsWith(QStringLiteral("<h3>Особенности</h3><p>Для этого действия нужен физический робот.</p>")));
    // Notes that are not strings or are empty are left out, so just "x" remains of the three.
    page = commandHelpHtml(QJsonObject{{"title", "t"}, {"notes", QJsonArray{"x", 3, ""}}});
    QVERIFY(page.endsWith(QStringLiteral("<h3>Особенности</h3><p>x</p>")));
    QVERIFY(!commandHelpHtml(QJsonObject{{"title", "t"}}).contains(QStringLiteral("Особенности")));
    page = commandHelpHtml(
        QJsonObject{{"signature", "f()"}, {"referenceHtml", "<p>Текст</p><pre class='c'>int  x = 1;</pre>"}});
    // With a reference text the page starts with the signature in a short line, followed by that
    // text. The <pre> is written anew: its class is gone and its code comes back with coloured
    // spans.
    QVERIFY(page.startsWith(QStringLiteral("<p><code>f()</code></p><p>Текст</p><pre>")));
    QVERIFY(page.contains(QStringLiteral("<span style=\"color:")));
    QVERIFY(page.endsWith(QStringLiteral("</pre>")));
}

void CommandBrowserTest::storedListsNormalised()
{
    QSettings().setValue(QStringLiteral("commands/favorites"),
                         QStringList{"SetMotorSpeed", "SetMotorSpeed", "NoSuchCommand"});
    // Works without a tree: with null there is just the stored list to manage. The constructor
    // reads the list of the default platform.
    CommandFavorites favorites(nullptr);
    QCOMPARE(favorites.favorites(), QStringList{"SetMotorSpeed"});
    // The repaired list, without the repeated and the unknown id, is also written back to the
    // settings.
    QCOMPARE(QSettings().value(QStringLiteral("commands/favorites")).toStringList(), QStringList{"SetMotorSpeed"});
    // Stored after the object was created, so setPlatform() has to read the settings at that
    // moment. Of the three entries one valid id remains; the bare prefix "ql:" names no command.
    QSettings().setValue(QStringLiteral("commands/favorites/SPIKE"), QStringList{"ql:", "motor.run", "ql:motor.run"});
    QSignalSpy changed(&favorites, &CommandFavorites::favoritesChanged);
    favorites.setPlatform(QStringLiteral("SPIKE"));
    QCOMPARE(favorites.favorites(), QStringList{"ql:motor.run"});
    // One change of platform sends one signal, even though the stored list had to be repaired as
    // well.
    QCOMPARE(changed.size(), 1);
}

void CommandBrowserTest::starringByClick()
{
    QTreeWidget tree;
    tree.resize(400, 400);
    commandItem(tree, QStringLiteral("SetMotorSpeed"), {}, QStringLiteral("Моторы"));
    commandItem(tree, QStringLiteral("GetColor"), {}, QStringLiteral("Датчики"));
    tree.expandAll();
    tree.show();
    CommandFavorites favorites(&tree);
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.expandAll();
    // Searches the tree again on each call, because the favourites section is rebuilt between
    // clicks. Copies in that section are passed over, so that the click lands on the original. The
    // item is scrolled into view first, as the mouse position comes from its rectangle on screen;
    // x is the middle of the wanted column.
    const auto click = [&](const QString &id, int column) {
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
            if ((*it)->data(0, CommandIdRole).toString() == id && !(*it)->data(0, FavoriteCopyRole).toBool()) {
                tree.scrollToItem(*it);
                const QRect rect = tree.visualItemRect(*it);
                const int x = tree.header()->sectionViewportPosition(column) + tree.header()->sectionSize(column) / 2;
                QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
                return;
            }
        }
        QFAIL("no item");
    };
    click(QStringLiteral("GetColor"), 0);
    // Lets a delayed rebuild run before the check. Without it the section would be empty even if
    // the click on the name had starred the command.
    QCoreApplication::processEvents();
    QVERIFY(sectionIds(tree).isEmpty());
    click(QStringLiteral("GetColor"), 1);
    QVERIFY(sectionIds(tree).isEmpty()); // rebuilt after the click handler returns
    QTRY_COMPARE_WITH_TIMEOUT(sectionIds(tree), QStringList{"GetColor"}, 60000);
    // New favourites go to the end, so the section shows the order of starring and not the order
    // in the tree.
    click(QStringLiteral("SetMotorSpeed"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(sectionIds(tree), (QStringList{"GetColor", "SetMotorSpeed"}), 60000);
    // A second click on the star removes the command. The original is still in its category and
    // can be clicked as before.
    click(QStringLiteral("GetColor"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(sectionIds(tree), QStringList{"SetMotorSpeed"}, 60000);
    QCOMPARE(QSettings().value(QStringLiteral("commands/favorites")).toStringList(), QStringList{"SetMotorSpeed"});
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("Избранное"));
}

void CommandBrowserTest::starRules()
{
    QTreeWidget tree;
    QTreeWidgetItem *plain =
        commandItem(tree, QStringLiteral("ql:a"), QJsonObject{{"snippet", "a()"}}, QStringLiteral("x"));
    QTreeWidgetItem *noSnippet = commandItem(tree, QStringLiteral("ql:b"), QJsonObject{}, QStringLiteral("x"));
    QTreeWidgetItem *hidden = commandItem(tree, QStringLiteral("ql:c"),
                                          QJsonObject{{"snippet", "c()"}, {"visible", false}}, QStringLiteral("x"));
    // A second item with the same id but another category and text, to see which of the two the
    // favourites section copies.
    commandItem(tree, QStringLiteral("ql:a"), QJsonObject{{"snippet", "a(1)"}}, QStringLiteral("y"))
        ->setText(0, QStringLiteral("later"));
    QSettings().setValue(QStringLiteral("commands/favorites/T2"), QStringList{"ql:b", "ql:a"});
    CommandFavorites favorites(&tree);
    favorites.setPlatform(QStringLiteral("T2"));
    favorites.refresh();
    // A "ql:" command needs a snippet and must not be marked as invisible to get a star. The other
    // two items each miss one of these conditions.
    QCOMPARE(plain->text(1), QStringLiteral("★"));
    QCOMPARE(noSnippet->text(1), QString());
    QCOMPARE(hidden->text(1), QString());
    // The stored "ql:b" cannot be shown but stays, and can still be removed.
    QCOMPARE(sectionIds(tree), QStringList{"ql:a"});
    // With two items for one id the copy is taken from the later one, and the id still appears
    // once.
    QCOMPARE(tree.topLevelItem(0)->child(0)->text(0), QStringLiteral("later"));
    // toggle() does not add a command that may not have a star, so contains() stays false.
    favorites.toggle(QStringLiteral("ql:c"));
    QVERIFY(!favorites.contains(QStringLiteral("ql:c")));
    favorites.toggle(QStringLiteral("ql:b"));
    QCOMPARE(favorites.favorites(), QStringList{"ql:a"});
    // Advanced EV3 commands get no star.
    QTreeWidget ev3;
    // An EV3 command has no entry to judge by, so the id decides. No platform is set on this
    // object, which leaves it at the default.
    QTreeWidgetItem *watch = commandItem(ev3, QStringLiteral("Watch"), {}, QStringLiteral("Отладка 2D"));
    CommandFavorites ev3Favorites(&ev3);
    QCOMPARE(watch->text(1), QString());
}

void CommandBrowserTest::platformKeys()
{
    // EV3 uses the plain key, while other platforms add their name to it. Both lists are stored
    // here to show that switching reads the right one.
    QSettings().setValue(QStringLiteral("commands/favorites"), QStringList{"Wait"});
    QSettings().setValue(QStringLiteral("commands/favorites/SPIKE"), QStringList{"ql:x"});
    CommandFavorites favorites(nullptr);
    favorites.setPlatform(QStringLiteral("SPIKE"));
    QCOMPARE(favorites.favorites(), QStringList{"ql:x"});
    favorites.setPlatform(QStringLiteral("EV3"));
    QCOMPARE(favorites.favorites(), QStringList{"Wait"});
    // An empty platform name means EV3, not a list under an empty key.
    favorites.setPlatform(QString());
    QCOMPARE(favorites.platform(), QStringLiteral("EV3"));
}

void CommandBrowserTest::selectionSurvivesRefresh()
{
    QTreeWidget tree;
    commandItem(tree, QStringLiteral("Wait"), {}, QStringLiteral("Время"));
    QSettings().setValue(QStringLiteral("commands/favorites"), QStringList{"Wait"});
    CommandFavorites favorites(&tree);
    // The constructor has already built the section as the first top-level item, so the copy can
    // be selected without a refresh.
    QTreeWidgetItem *copy = tree.topLevelItem(0)->child(0);
    tree.setCurrentItem(copy);
    favorites.refresh();
    // The refresh may delete the old copy, so the pointer is just compared and never followed.
    // What counts is that the current item is again a copy with the same id, and not the original
    // in its category.
    QVERIFY(tree.currentItem() != copy || tree.currentItem()->data(0, FavoriteCopyRole).toBool());
    QVERIFY(tree.currentItem()->data(0, FavoriteCopyRole).toBool());
    QCOMPARE(tree.currentItem()->data(0, CommandIdRole).toString(), QStringLiteral("Wait"));
}

void CommandBrowserTest::toggleTexts()
{
    QWidget parent;
    QPushButton *toggle = createBasicCommandsToggle(&parent);
    // The button starts checked. Its text follows the state, so a click has to change both.
    QVERIFY(toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("Только основные команды"));
    toggle->click();
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("Показать все команды"));
}

void CommandBrowserTest::commandDockCannotClose()
{
    QMainWindow window;
    QDockWidget *dock = createCommandDock(&window, QStringLiteral("Команды EV3"));
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // close() returns false when the widget refuses, and the dock must still be on screen
    // afterwards.
    QVERIFY(!dock->close());
    QVERIFY(dock->isVisible());
    // The action is hidden and disabled as well, because QMainWindow offers it in its context menu
    // as another way to hide the dock.
    QVERIFY(!dock->toggleViewAction()->isVisible());
    QVERIFY(!dock->toggleViewAction()->isEnabled());
    // QMainWindow::saveState() identifies docks by object name, so a new name would no longer
    // match a saved layout.
    QCOMPARE(dock->objectName(), QStringLiteral("commandsDock"));
}

void CommandBrowserTest::helpDockShowAndReuse()
{
    QMainWindow window;
    window.resize(1200, 780);
    auto *central = new QLineEdit;
    window.setCentralWidget(central);
    QDockWidget *commands = createCommandDock(&window, QStringLiteral("Команды"));
    commands->setWidget(new QTreeWidget);
    window.addDockWidget(Qt::RightDockWidgetArea, commands);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    central->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(central->hasFocus(), 60000);
    QString long1;
    // Two hundred paragraphs give the browser something to scroll. With a short page the later
    // check for position 0 would prove nothing.
    for (int i = 0; i < 200; ++i)
        long1 += QStringLiteral("<p>строка %1</p>").arg(i);
    showHelp(&window, QStringLiteral("Первая"), long1);
    QVERIFY(isHelpVisible(&window));
    auto *dock = window.findChild<QDockWidget *>(QStringLiteral("commandHelpDock"));
    QCOMPARE(dock->windowTitle(), QStringLiteral("Первая"));
    QCOMPARE(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    // Both docks are in the right area, side by side: the help must lie to the right of the
    // commands, not below or behind them as a tab.
    QVERIFY(dock->x() > commands->x());
    // Showing help must not take the focus from the widget the user is typing in.
    QVERIFY(central->hasFocus());
    auto *browser = dock->findChild<QTextBrowser *>(QStringLiteral("commandHelpBrowser"));
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
    showHelp(&window, QStringLiteral("Вторая"), long1 + QStringLiteral("<p>ещё</p>"));
    // The second page uses the existing dock, so the pointers taken above stay valid. It gets a
    // new title and starts at the top although the first page was scrolled to its end.
    QCOMPARE(window.findChildren<QDockWidget *>(QStringLiteral("commandHelpDock")).size(), 1);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Вторая"));
    QCOMPARE(browser->verticalScrollBar()->value(), 0);
    QVERIFY(central->hasFocus());
    hideHelp(&window);
    QVERIFY(!isHelpVisible(&window));
    QCOMPARE(dock->windowTitle(), QStringLiteral("Подсказка"));
    QVERIFY(browser->toPlainText().isEmpty());
    // Hiding also drops the page, so a refresh has nothing to bring back.
    refreshHelp(&window);
    QVERIFY(browser->toPlainText().isEmpty());
    // The bottom right corner must belong to the bottom area again, as is the default in Qt. This
    // may happen later through the event loop, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(window.corner(Qt::BottomRightCorner), Qt::BottomDockWidgetArea, 60000);
}

void CommandBrowserTest::helpDockAloneWhenCommandsFloat()
{
    QMainWindow window;
    window.resize(1200, 780);
    window.setCentralWidget(new QLineEdit);
    QDockWidget *commands = createCommandDock(&window, QStringLiteral("Команды"));
    window.addDockWidget(Qt::RightDockWidgetArea, commands);
    // A floating command dock takes no room in the window. The help must still go to the right
    // area and get its width of 420 without a neighbour to split with.
    commands->setFloating(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    showHelp(&window, QStringLiteral("Одна"), QStringLiteral("<p>x</p>"));
    auto *dock = window.findChild<QDockWidget *>(QStringLiteral("commandHelpDock"));
    QCOMPARE(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QTRY_COMPARE_WITH_TIMEOUT(dock->width(), 420, 60000);
}

void CommandBrowserTest::helpDockWidthsKept()
{
    QMainWindow window;
    window.resize(1200, 780);
    window.setCentralWidget(new QLineEdit);
    QDockWidget *commands = createCommandDock(&window, QStringLiteral("Команды"));
    commands->setWidget(new QTreeWidget);
    window.addDockWidget(Qt::RightDockWidgetArea, commands);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resizeDocks({commands}, {300}, Qt::Horizontal);
    QTRY_COMPARE_WITH_TIMEOUT(commands->width(), 300, 60000);
    showHelp(&window, QStringLiteral("Справка"), QStringLiteral("<p>x</p>"));
    auto *dock = window.findChild<QDockWidget *>(QStringLiteral("commandHelpDock"));
    // Opening the help must take its 420 from the central widget, not from the commands: of 1200
    // about 480 remain in the middle. Dock layouts settle through the event loop, so widths are
    // waited for.
    QTRY_COMPARE_WITH_TIMEOUT(commands->width(), 300, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(dock->width(), 420, 60000);
    window.resizeDocks({dock}, {500}, Qt::Horizontal);
    QTRY_COMPARE_WITH_TIMEOUT(dock->width(), 500, 60000);
    // Unlike the command dock, this one may be closed by the user. The commands must not grow into
    // the freed space.
    QVERIFY(dock->close());
    QTRY_COMPARE_WITH_TIMEOUT(commands->width(), 300, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window.corner(Qt::BottomRightCorner), Qt::BottomDockWidgetArea, 60000);
    refreshHelp(&window); // closed by the user: nothing to refresh
    QVERIFY(!dock->isVisible());
    showHelp(&window, QStringLiteral("Снова"), QStringLiteral("<p>y</p>"));
    // The width of 500 set before closing is remembered and replaces the first width of 420.
    QTRY_COMPARE_WITH_TIMEOUT(dock->width(), 500, 60000);
}

void CommandBrowserTest::refreshKeepsPlace()
{
    QMainWindow window;
    window.resize(1200, 780);
    window.setCentralWidget(new QLineEdit);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString page = QStringLiteral("<p>abcdefghij</p>");
    // The function is kept and called again by refreshHelp(). It captures the page by reference,
    // so changing the variable below changes what the next refresh shows; the variable must
    // outlive these calls.
    showGeneratedHelp(&window, QStringLiteral("Справка"), [&page] { return page; });
    auto *browser = window.findChild<QTextBrowser *>(QStringLiteral("commandHelpBrowser"));
    QTextCursor cursor(browser->document());
    cursor.setPosition(2);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    browser->setTextCursor(cursor);
    refreshHelp(&window);
    // Positions 2 to 8 are "cdefgh". Loading the page again would normally drop the selection, so
    // it has to be restored.
    QCOMPARE(browser->textCursor().selectedText(), QStringLiteral("cdefgh"));
    page = QStringLiteral("<p>abc</p>");
    refreshHelp(&window);
    // The new page has just three characters. The anchor 2 still fits, and the position 8 is cut
    // down to the end, 3.
    QCOMPARE(browser->textCursor().anchor(), 2);
    QCOMPARE(browser->textCursor().position(), 3);
}

void CommandBrowserTest::preBlocksWrap()
{
    QMainWindow window;
    window.setCentralWidget(new QLineEdit);
    window.show();
    showHelp(&window, QStringLiteral("Код"),
             QStringLiteral("<pre>") + QString(400, QLatin1Char('x')) + QStringLiteral("</pre>"));
    auto *browser = window.findChild<QTextBrowser *>(QStringLiteral("commandHelpBrowser"));
    // Qt marks the blocks of a <pre> as not breakable, which would push the 400 characters far
    // beyond the edge. The mark has to be cleared on each block.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        QVERIFY(!block.blockFormat().nonBreakableLines());
}

void CommandBrowserTest::onlyWebLinksOpen()
{
    LinkCatcher catcher;
    // Takes over four schemes, also those that must be refused. This way a wrongly opened link
    // shows up in the list, and no real browser or mail program starts during the test.
    for (const char *scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    QMainWindow window;
    window.setCentralWidget(new QLineEdit);
    window.show();
    showHelp(&window, QStringLiteral("Ссылки"), QStringLiteral("<a href='x'>x</a>"));
    auto *browser = window.findChild<QTextBrowser *>(QStringLiteral("commandHelpBrowser"));
    // The browser must not open links by itself, or it would pass by the code that chooses between
    // schemes.
    QVERIFY(!browser->openExternalLinks());
    // The signal is sent directly, as if each link had been clicked. Just the two web addresses
    // may reach the catcher, in the same order.
    for (const char *url : {"https://example.org/a", "file:///etc/passwd", "mailto:a@b", "http://example.org/b"})
        emit browser->anchorClicked(QUrl(QString::fromLatin1(url)));
    QCOMPARE(catcher.opened, (QList<QUrl>{QUrl("https://example.org/a"), QUrl("http://example.org/b")}));
    // URL handlers apply to the whole application, so they are removed again before the catcher
    // goes out of scope.
    for (const char *scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Creates the application object and runs the slots. The moc include below covers both Q_OBJECT
// classes defined here, CommandBrowserTest and LinkCatcher.
QTEST_MAIN(CommandBrowserTest)
#include "tst_CommandBrowser.moc"
