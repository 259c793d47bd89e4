// The variable table of member completion after edits equals a scan of the
// edited text from scratch, and the editor offers the members it offered
// for a freshly loaded text.
#include "editor/CodeEditor.h"
#include "editor/VariableTypeScan.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using studio::CodeEditor;
using studio::VariableTypeScan;

namespace {

// The edited scan and the fresh one both get this set, so a difference between their tables can
// only come from the edits.
const QSet<QString> kOwners{QStringLiteral("Motor"), QStringLiteral("Servo")};

// The reference result: a new scanner for each call, so nothing kept from earlier edits can reach
// it.
QHash<QString, QString> freshTypes(const QString &text)
{
    VariableTypeScan fresh;
    fresh.setOwners(kOwners);
    fresh.scan(text);
    return fresh.types();
}

// One replacement in the text. In a list of edits the position counts in the text as the edits
// before it left it, not in the row's original text.
struct Edit
{
    int position;
    int removed;
    QString added;
};

// Two classes with different members, so that the offered entries show which type the editor holds
// for a variable. All four Motor members start with s, but only sweep does for Servo.
QJsonArray catalogue()
{
    QJsonArray commands;
    for (const char *member : {"spin", "stop", "speed", "setSpeed"})
        commands.append(QJsonObject{{"name", QStringLiteral("Motor.%1").arg(QLatin1String(member))},
                                    {"ownerClass", "Motor"},
                                    {"memberName", QLatin1String(member)},
                                    {"signature", QStringLiteral("%1()").arg(QLatin1String(member))}});
    for (const char *member : {"angle", "sweep"})
        commands.append(QJsonObject{{"name", QStringLiteral("Servo.%1").arg(QLatin1String(member))},
                                    {"ownerClass", "Servo"},
                                    {"memberName", QLatin1String(member)},
                                    {"signature", QStringLiteral("%1()").arg(QLatin1String(member))}});
    return commands;
}

// The entries the popup offers for what was typed last.
QStringList offered(CodeEditor &editor)
{
    QStringList list;
    QCompleter *completer = editor.completer();
    // A hidden popup counts as no offer. The completer may still hold rows from an earlier prefix,
    // and those must not be reported.
    if (!completer->popup()->isVisible())
        return list;
    for (int row = 0; row < completer->completionCount(); ++row) {
        // currentCompletion() follows the current row, so each row is made current before it is
        // read. This leaves the completer on its last row.
        completer->setCurrentRow(row);
        list.append(completer->currentCompletion());
    }
    return list;
}

} // namespace

// QFETCH passes the edits through QVariant, which needs the element type known to the meta-type
// system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class VariableTypeScanTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void editsMatchAFreshScan_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Edit>>("edits");
        // False means that no edit of the row may force a full scan; true means that at least one
        // has to. A scanner that gave up on every edit would have correct tables but fail the
        // false rows.
        QTest::addColumn<bool>("rescans");
        const QString base = QStringLiteral("Motor left(1);\nServo arm;\nint x = 3;\n");
        QTest::newRow("rename a variable") << base << QList<Edit>{{10, 0, "x"}} << false;
        QTest::newRow("retype the type") << base << QList<Edit>{{0, 1, "N"}} << false;
        QTest::newRow("type back") << base << QList<Edit>{{0, 1, "N"}, {0, 1, "M"}} << false;
        // Index 26 is the start of the third line, and each edit begins where the one before it
        // ended: S at 26, e at 27, "rvo " at 28 and left at 32. The line ends up as "Servo leftint
        // x = 3;".
        QTest::newRow("a second declaration by the letter")
            << base << QList<Edit>{{26, 0, "S"}, {27, 0, "e"}, {28, 0, "rvo "}, {32, 0, "left"}} << false;
        QTest::newRow("text before everything") << base << QList<Edit>{{0, 0, "  "}} << false;
        QTest::newRow("the end") << base << QList<Edit>{{int(base.size()), 0, "Motor tail"}} << false;
        // Index 8 is the blank after the commented Motor. The text changes there, but the table
        // must still hold b alone.
        QTest::newRow("inside a block comment")
            << QStringLiteral("/* Motor a(1); */ Motor b;") << QList<Edit>{{8, 1, "Q"}, {3, 0, "x"}} << false;
        QTest::newRow("the end of a line comment")
            << QStringLiteral("// Motor a;\nMotor b;") << QList<Edit>{{11, 0, " Motor c("}, {19, 0, "1)"}} << false;
        QTest::newRow("inside a string") << QStringLiteral("auto s = \"Motor a;\"; Motor b;")
                                         << QList<Edit>{{15, 1, "zz"}} << false;
        // The literal has no closing quote on its line. Index 19 is the a inside it, so the edit
        // touches string text, while the declaration on the next line still counts.
        QTest::newRow("an unterminated string")
            << QStringLiteral("auto s = \"x; Motor a;\nMotor b;") << QList<Edit>{{19, 0, "q"}} << false;
        QTest::newRow("a template argument")
            << QStringLiteral("Motor<int> m;\nstd::vector<Motor> v;") << QList<Edit>{{7, 1, "N"}} << false;
        QTest::newRow("a qualified type") << QStringLiteral("hw::Motor m(1);") << QList<Edit>{{0, 2, "vex"}} << false;
        QTest::newRow("a declaration over lines")
            << QStringLiteral("Motor\n   m\n  ;") << QList<Edit>{{7, 0, " "}, {9, 1, "n"}} << false;
        // Before the edit a is declared as Motor and then as Servo. Renaming the second a at index
        // 15 leaves a with its first declaration, and b now has two. A table that kept only the
        // winning type of each name could not find the way back.
        QTest::newRow("the last declaration wins")
            << QStringLiteral("Motor a; Servo a; Motor b;") << QList<Edit>{{15, 1, "b"}} << false;
        // The 13 characters are "Motor left(1)", so the semicolon and the line break stay behind.
        QTest::newRow("delete a declaration") << base << QList<Edit>{{0, 13, ""}} << false;
        // Once the second character is in, the text starts with a comment that nothing closes, and
        // declarations far from the edit lose their meaning.
        QTest::newRow("a comment opens") << base << QList<Edit>{{0, 0, "/"}, {1, 0, "*"}} << true;
        // Removing the x at index 6 brings * and / together. The comment now ends before Motor m,
        // so a declaration that the edit never touched comes to life.
        QTest::newRow("deletion joins a comment's end")
            << QStringLiteral("/* a *x/ Motor m; */ Motor n;") << QList<Edit>{{6, 1, ""}} << true;
        QTest::newRow("a statement ends") << QStringLiteral("Motor m") << QList<Edit>{{7, 0, ";"}} << true;
        QTest::newRow("a line break") << base << QList<Edit>{{5, 0, "\n"}} << true;
        // Index 11 is just before the closing quote, so the x goes inside the string and yet
        // touches its delimiter.
        QTest::newRow("beside a quote") << QStringLiteral("auto s = \"a\"; Motor b;") << QList<Edit>{{11, 0, "x"}}
                                        << true;
    }

    void editsMatchAFreshScan()
    {
        QFETCH(QString, text);
        QFETCH(QList<Edit>, edits);
        QFETCH(bool, rescans);
        VariableTypeScan scan;
        scan.setOwners(kOwners);
        scan.scan(text);
        for (const Edit &edit : edits) {
            // The test's own copy gets the same replacement as the scanner, and serves both as the
            // fresh scan's input and as the text for a rescan.
            text.replace(edit.position, edit.removed, edit.added);
            scan.edit(edit.position, edit.removed, edit.added);
            // An edit the scanner can't follow leaves it invalid until it is given the whole text
            // again. Its types are compared only after that.
            if (!scan.isValid())
                scan.scan(text);
            // The text is compared as well as the types, because a slip in it could stay hidden
            // until a later edit lands on the wrong characters.
            QCOMPARE(scan.text(), text);
            QCOMPARE(scan.types(), freshTypes(text));
        }
        // The scan before the loop accounts for one, so anything above that came from an edit.
        QCOMPARE(scan.fullScans() > 1, rescans);
    }

    // Random edits of every kind, comment and literal marks among them.
    void randomEditsMatchAFreshScan()
    {
        QString text =
            QStringLiteral("// Motor gone;\nMotor left(1), right(2);\n/* Servo hidden;\n   still */ Servo arm;\n"
                           "auto s = \"Motor q; \\\" Servo r;\";\nchar c = '\\'';\nhw::Motor<int> *p = nullptr;\n"
                           "void f(Motor &m, Servo s) { Motor local; }\n");
        const QString alphabet = QStringLiteral("abMotrSvo  _:<>*&;{}()=,\n/\"'\\");
        // A fixed seed gives the same sequence on every run, so a failing step can be reached
        // again.
        QRandomGenerator random(60);
        VariableTypeScan scan;
        scan.setOwners(kOwners);
        scan.scan(text);
        for (int step = 0; step < 3000; ++step) {
            // The extra 1 makes the end of the text a possible position. The removal is then cut
            // to what is left: at position 99 of 100 characters, a draw of 2 removes 1.
            const int position = int(random.bounded(int(text.size()) + 1));
            const int removed = std::min(int(random.bounded(3)), int(text.size()) - position);
            QString added;
            for (int n = int(random.bounded(3)); n > 0; --n)
                added.append(alphabet.at(int(random.bounded(int(alphabet.size())))));
            // Mostly letters and blanks, as typing goes.
            if (random.bounded(4) != 0)
                added.remove(QRegularExpression(QStringLiteral("[^A-Za-z _]")));
            text.replace(position, removed, added);
            scan.edit(position, removed, added);
            if (!scan.isValid())
                scan.scan(text);
            QCOMPARE(scan.types(), freshTypes(text));
        }
        // Correct tables alone would also come from scanning at each step. The limit makes sure
        // that more than a thousand of the 3000 steps were followed by edit() itself.
        QVERIFY(scan.fullScans() < 2000);
    }

    // Typed edits after the popup was in use leave the popup offering what a
    // freshly loaded text offers.
    void offersAsAFreshText_data()
    {
        QTest::addColumn<QString>("text");
        // A small key script: a name in angle brackets is a key or Undo, and other characters are
        // typed as they are. It starts at the beginning of the text.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("want");
        const QStringList motor{"left.setSpeed", "left.speed", "left.spin", "left.stop"};
        QTest::newRow("declared") << "Motor left(1);\n"
                                  << "" << motor;
        // End and four times Left put the cursor between lef and the bracket, so the t completes
        // the name.
        QTest::newRow("renamed") << "Motor lef(1);\n"
                                 << "<End><Left><Left><Left><Left>t" << motor;
        QTest::newRow("declared while typing") << "int x;\n"
                                               << "Motor left;<Enter>" << motor;
        QTest::newRow("commented out") << "Motor left(1);\n"
                                       << "<Home>// " << QStringList{};
        QTest::newRow("retyped as a servo")
            << "Motor left(1);\n"
            << "<Home><Delete><Delete><Delete><Delete><Delete>Servo" << QStringList{"left.angle", "left.sweep"};
        // Here the text changes by undo and not by typed characters, and the table has to follow
        // that too.
        QTest::newRow("commented out and back") << "Motor left(1);\n"
                                                << "<Home>// <Undo>" << motor;
        // The line becomes "f(xMotor left(1);". The type now reads xMotor, which the catalogue
        // doesn't know, so left has no members to offer.
        QTest::newRow("a name run into the type") << "Motor left(1);\n"
                                                  << "<Home>f(x<End>" << QStringList{};
        QTest::newRow("commented out and back") << "Motor left(1);\n"
                                                << "<Home>// <Undo>" << motor;
        QTest::newRow("a name run into the type") << "Motor left(1);\n"
                                                  << "<Home>f(x<End>" << QStringList{};
        // Three steps left from the end of the line is just behind the opening quote, so the whole
        // declaration lands in the string.
        QTest::newRow("inside a string") << "auto s = \"x\";\n"
                                         << "<Home><End><Left><Left><Left>Motor left;" << QStringList{};
    }

    void offersAsAFreshText()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(QStringList, want);
        CodeEditor editor;
        editor.setCommands(catalogue());
        editor.resize(600, 400);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setPlainText(text + QStringLiteral("\n"));
        // The popup in use once, so the edits below reach a kept table.
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("left.s"));
        QTest::keyClick(&editor, Qt::Key_Escape);
        // Six characters were typed and six are removed, which leaves the text as it was loaded.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(&editor, Qt::Key_Backspace);
        editor.moveCursor(QTextCursor::Start);
        static const QHash<QString, Qt::Key> keys{{"Home", Qt::Key_Home},     {"End", Qt::Key_End},
                                                  {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},
                                                  {"Delete", Qt::Key_Delete}, {"Enter", Qt::Key_Return}};
        for (qsizetype i = 0; i < typed.size();) {
            if (typed.at(i) == QLatin1Char('<')) {
                // The index goes on behind the closing bracket, so the name itself is never typed.
                const qsizetype close = typed.indexOf(QLatin1Char('>'), i);
                const QString name = typed.mid(i + 1, close - i - 1);
                if (name == QLatin1String("Undo"))
                    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
                else
                    QTest::keyClick(&editor, keys.value(name));
                i = close + 1;
            } else {
                QTest::keyClick(&editor, typed.at(i).toLatin1());
                ++i;
            }
        }
        // A popup opened by the script is closed first, so that what is read below comes from the
        // last keys.
        QTest::keyClick(&editor, Qt::Key_Escape);
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("left.s"));
        // Read before the second window takes the focus, because offered() depends on the popup
        // being visible at that moment.
        const QStringList got = offered(editor);

        CodeEditor fresh;
        fresh.setCommands(catalogue());
        fresh.resize(600, 400);
        fresh.show();
        fresh.activateWindow();
        fresh.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QString freshText = editor.toPlainText();
        // The s is cut off and typed again, since it takes a key press to bring up the popup. Both
        // editors then end with the same text and the same prefix.
        freshText.chop(1);
        fresh.setPlainText(freshText);
        fresh.moveCursor(QTextCursor::End);
        QTest::keyClick(&fresh, Qt::Key_S);
        QCOMPARE(got, offered(fresh));
        // The row lists a variable's members in full, but the popup is already narrowed to the
        // typed prefix. For the servo row left.angle drops out and left.sweep remains.
        QStringList wanted;
        for (const QString &entry : want)
            if (entry.startsWith(QLatin1String("left.s")))
                wanted.append(entry);
        QCOMPARE(got, wanted);
    }
};

QTEST_MAIN(VariableTypeScanTest)
#include "tst_VariableTypeScan.moc"
