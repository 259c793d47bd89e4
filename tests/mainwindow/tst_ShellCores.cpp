// The shell's pure rules: code actions, painted icons, shortcut search,
// tour placement, screen fitting, home arithmetic, feedback texts, recent
// lists and slide decks.
#include "mainwindow/CodeActions.h"
#include "mainwindow/devices/Ev3BrickCommands.h"
#include "mainwindow/FeedbackReport.h"
#include "mainwindow/GuidedTour.h"
#include "mainwindow/HomeLayout.h"
#include "mainwindow/KeyboardShortcuts.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/Presentations.h"
#include "mainwindow/RecentFiles.h"
#include "mainwindow/ToolIcons.h"
#include "mainwindow/WelcomeWidgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Checks the shell's helper functions and small widgets directly, without building the main
// window. Most tests come in pairs: a method ending in _data fills a table and its namesake runs
// once per row. Settings are redirected into the temporary folder m_dir before the first test and
// cleared before every run, while files written to m_dir stay until the end. The code action rows
// start from the input built here, which describes a matching program open in the code editor, and
// then change single fields.
CodeActionsInput codeProgram(const QString &platform, const QString &language, const QString &controller)
{
    CodeActionsInput in;
    in.workspaceShown = true;
    in.programKind = programKindOf(language);
    // programLanguageOf returns an optional, and an empty one becomes Cpp, so in.language is set
    // for any name. The "diagram" and "field" rows accordingly expect the offer to add a C++ file.
    in.language = programLanguageOf(language).value_or(ProgramLanguage::Cpp);
    in.path = "/p/main." + language;
    in.platform = robotPlatformOf(platform);
    in.robotController = controller;
    // The language name doubles as the file extension, which is why the Python rows expect
    // «main.python» in the upload text and not a .py name.
    in.programName = "main." + language;
    in.codeEditorCurrent = true;
    in.programMatches = true;
    in.robotHasProgramPath = true;
    return in;
}

// Counts the rows the filter left visible. Section headings are table rows too, so they are part
// of the result.
int shownRows(QTableWidget *table)
{
    int n = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        n += table->isRowHidden(row) ? 0 : 1;
    return n;
}

} // namespace

// Registers the struct with Qt's meta-type system, through which QTest::addColumn and QFETCH carry
// a column's values. The macro has to stand at global scope, so it comes after the anonymous
// namespace is closed.
Q_DECLARE_METATYPE(CodeActionsInput)

class ShellCoresTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The organization and application names are part of where a default QSettings object
        // stores its data. They and the path below are set here because init() creates the first
        // such object right after this method.
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
    }
    // Qt Test calls this before every test function and again before every data row, so recent
    // lists and other settings written by one run are gone in the next.
    void init() { QSettings().clear(); }

    void codeActions_data()
    {
        QTest::addColumn<CodeActionsInput>("in");
        QTest::addColumn<QString>("compileText");
        QTest::addColumn<bool>("compileEnabled");
        QTest::addColumn<bool>("qlVisible");
        QTest::addColumn<bool>("ev3Visible");
        QTest::addColumn<QString>("connectText");
        QTest::addColumn<QString>("uploadText");
        QTest::addColumn<bool>("uploadEnabled");
        QTest::addColumn<QString>("sourceFileText");

        QTest::newRow("Quelta Python") << codeProgram("quelta", "python", "T2") << "Проверить программу" << true << true
                                       << false << "Подключить QUELTA…"
                                       << "Загрузить «main.python»" << true << "Добавить файл Python…";
        // The EV3 Python row differs from the Quelta one in more than the flag: the program is
        // compiled and not just checked, and the EV3 group is shown in place of the Quelta group.
        CodeActionsInput ev3Python = codeProgram("ev3", "python", "EV3");
        ev3Python.ev3Python = true;
        QTest::newRow("EV3 Python") << ev3Python << "Скомпилировать программу" << true << false << true
                                    << "Подключить EV3…"
                                    << "Загрузить «main.python»" << true << "Добавить файл Python…";
        QTest::newRow("NXT NXC") << codeProgram("ev3", "nxc", "NXT") << "Скомпилировать программу" << true << false
                                 << false << "Подключить NXT…"
                                 << "Загрузить «main.nxc»" << true << "Добавить файл NXC…";
        QTest::newRow("VEX IQ 2") << codeProgram("vex", "cpp", "IQ2") << "Скомпилировать программу" << true << false
                                  << false << "Подключить VEX IQ…"
                                  << "Загрузить «main.cpp»" << true << "Добавить файл C++…";
        // An Arduino robot on the field: compiles, but nothing to upload here.
        QTest::newRow("Arduino sketch") << codeProgram("arduino", "ino", "UNO") << "Скомпилировать программу" << true
                                        << false << false << "Подключить EV3…"
                                        << "Загрузить «main.ino»" << false << "Добавить файл скетча…";
        // Qt reads a single & in button and menu text as the mark of a shortcut letter, so the
        // file name a&b.cpp must appear as a&&b.cpp to be shown with one ampersand. The empty
        // controller still gives the EV3 wording, because the platform is ev3.
        CodeActionsInput noRobot = codeProgram("ev3", "cpp", "");
        noRobot.programName = "a&b.cpp";
        QTest::newRow("no robot, ampersand")
            << noRobot << "Скомпилировать программу" << true << false << true << "Подключить EV3…"
            << "Загрузить «a&&b.cpp»" << true << "Добавить файл C++…";
        // On the 3D tab a flowchart can be checked once its editor is ready, but not uploaded,
        // although the same input has a robot, a path and a matching program.
        CodeActionsInput flowchart3D = codeProgram("ev3", "diagram", "EV3");
        flowchart3D.tab3D = true;
        flowchart3D.diagramEditor = true;
        flowchart3D.diagramEditorReady = true;
        QTest::newRow("3D flowchart") << flowchart3D << "Проверить блок-схему" << true << false << true
                                      << "Подключить EV3…"
                                      << "Загрузить «main.diagram»" << false << "Добавить файл C++…";
        // A running build turns off both compiling and uploading but leaves the texts and the
        // visible groups as they were, so the toolbar does not change its layout meanwhile.
        CodeActionsInput busy = codeProgram("ev3", "cpp", "EV3");
        busy.busy = true;
        QTest::newRow("during a build") << busy << "Скомпилировать программу" << false << false << true
                                        << "Подключить EV3…"
                                        << "Загрузить «main.cpp»" << false << "Добавить файл C++…";
        // Without a path and a program name there is nothing to compile or send, and the upload
        // text falls back to the general «Загрузить на робота».
        CodeActionsInput field = codeProgram("ev3", "field", "EV3");
        field.path.clear();
        field.programName.clear();
        QTest::newRow("empty field") << field << "Скомпилировать программу" << false << false << true
                                     << "Подключить EV3…"
                                     << "Загрузить на робота" << false << "Добавить файл C++…";
        CodeActionsInput blocks = codeProgram("quelta", "blocks", "T2");
        blocks.queltaBlocks = true;
        blocks.queltaBlocksReady = true;
        // The upload language decides the wording here: with C++ the blocks are compiled, while
        // the Quelta Python row above is merely checked. Upload stays enabled even though
        // programMatches is false.
        blocks.queltaUploadLanguage = ProgramLanguage::Cpp;
        blocks.programMatches = false;
        QTest::newRow("Quelta blocks in C++")
            << blocks << "Скомпилировать программу" << true << true << false << "Подключить QUELTA…"
            << "Загрузить «main.blocks»" << true << "Добавить файл C++…";
    }
    void codeActions()
    {
        QFETCH(CodeActionsInput, in);
        QFETCH(QString, compileText);
        QFETCH(bool, compileEnabled);
        QFETCH(bool, qlVisible);
        QFETCH(bool, ev3Visible);
        QFETCH(QString, connectText);
        QFETCH(QString, uploadText);
        QFETCH(bool, uploadEnabled);
        QFETCH(QString, sourceFileText);
        const CodeActionsPlan plan = planCodeActions(in);
        QCOMPARE(plan.compileText, compileText);
        // The short text under the icon follows the verb of the long one, so it needs no column:
        // «Проверить программу» and «Проверить блок-схему» both give «Проверить».
        QCOMPARE(plan.compileIconText,
                 compileText.startsWith("Проверить") ? QString("Проверить") : QString("Компилировать"));
        QCOMPARE(plan.compileEnabled, compileEnabled);
        QCOMPARE(plan.qlVisible, qlVisible);
        QCOMPARE(plan.ev3Visible, ev3Visible);
        QCOMPARE(plan.connectText, connectText);
        QCOMPARE(plan.uploadText, uploadText);
        QCOMPARE(plan.uploadEnabled, uploadEnabled);
        QCOMPARE(plan.sourceFileText, sourceFileText);
        // The program menu is off on the 3D tab unless a diagram editor is there. The 3D flowchart
        // row has both flags set, so it expects the menu to be enabled.
        QCOMPARE(plan.programMenuEnabled, !(in.tab3D && !in.diagramEditor));
        QCOMPARE(plan.busyText, in.busy ? QString("Компиляция…") : QString());
        QCOMPARE(plan.robotEditingAllowed, !in.busy);
    }

    void runtimeErrorLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The summary is the exception line, and the blank lines after it are skipped.
        QTest::newRow("traceback") << "Traceback (most recent call last):\n  File \"a.py\", line 3\nZeroDivisionError: "
                                      "division by zero\n\n"
                                   << "ZeroDivisionError: division by zero";
        // With no exception in the text, the last line that is not blank is taken and trimmed,
        // giving "second" without its spaces.
        QTest::newRow("last line") << "first\n  second  \n"
                                   << "second";
        // The exception line wins over the later line "y", and a class name with dots before it is
        // recognized and kept whole.
        QTest::newRow("dotted exception") << "x\n java.lang.IllegalStateException: bad\ny"
                                          << "java.lang.IllegalStateException: bad";
        // Text made of blank lines alone still yields a message, so the user is not shown an empty
        // error.
        QTest::newRow("empty") << "\n\n"
                               << "Ошибка выполнения программы.";
        // A long line is cut to 200 characters in all: 199 of the original plus the ellipsis.
        QTest::newRow("long") << QString(300, 'x') << QString(199, 'x') + QChar(0x2026);
    }
    void runtimeErrorLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(runtimeErrorSummary(text), shown);
    }

    void modelTimeUsesADecimalComma() { QCOMPARE(modelTimeText(3.14159), QString("Время модели · 3,14 с")); }

    void cssRgbaRoundsAlpha_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("css");
        QTest::newRow("240") << 240 << 0.4 << "rgba(1,2,3,96)";
        // This row tells rounding from cutting off: 217 × 0.4 is 86.8, which must give 87 and not
        // 86. The neighbours, 96 and 102, come out whole either way.
        QTest::newRow("217") << 217 << 0.4 << "rgba(1,2,3,87)";
        QTest::newRow("255") << 255 << 0.4 << "rgba(1,2,3,102)";
        QTest::newRow("whole") << 240 << 1.0 << "rgba(1,2,3,240)";
    }
    void cssRgbaRoundsAlpha()
    {
        QFETCH(int, alpha);
        QFETCH(double, factor);
        QFETCH(QString, css);
        QCOMPARE(cssRgba(QColor(1, 2, 3, alpha), factor), css);
    }

    void redoIsUndoMirrored()
    {
        const QImage undo = toolIcon("undo").pixmap(28, 28).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage redo = toolIcon("redo").pixmap(28, 28).toImage().convertToFormat(QImage::Format_ARGB32);
        // Without this check the mirror comparison below would also pass for an icon that looks
        // the same both ways, or for two blank ones.
        QVERIFY(undo != redo);
        const QImage mirrored = undo.mirrored(true, false);
        // The comparison looks at alpha alone and allows for smoothing at the edges: a pixel
        // counts when it differs by more than 40 of 255, and up to 4 of the 784 pixels may do so.
        int differing = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x)
                differing += std::abs(qAlpha(mirrored.pixel(x, y)) - qAlpha(redo.pixel(x, y))) > 40;
        QVERIFY2(differing <= 4, qPrintable(QString::number(differing)));
        // An unknown tool still gets the rectangle outline.
        const QImage rect = toolIcon("rect").pixmap(28, 28).toImage();
        // The first point lies on the left edge at half height and must be painted. The second is
        // the centre and must be fully transparent, so a filled rectangle would fail.
        QVERIFY(qAlpha(rect.pixel(4, 14)) > 0);
        QCOMPARE(qAlpha(rect.pixel(14, 14)), 0);
    }

    void disabledRunIconIsFortyPercent()
    {
        const QIcon icon = simulationIcon("simulationStop", QColor("#ffffff"));
        // The size is given in logical pixels and the ratio is 2, so the image is 48 by 48 and its
        // centre is at (24, 24).
        const QImage normal = icon.pixmap(QSize(24, 24), 2.0, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), 2.0, QIcon::Disabled).toImage();
        QCOMPARE(normal.size(), QSize(48, 48));
        const int a = qAlpha(normal.pixel(24, 24));
        QCOMPARE(a, 255);
        // Forty percent of 255 is 102. One step either way is allowed for rounding while the pixel
        // is blended.
        QVERIFY(std::abs(qAlpha(disabled.pixel(24, 24)) - 102) <= 1);
    }

    void runControlsStyle()
    {
        const QString sheet = simulationControlsStyleSheet(false, false, QColor("#a0e050"));
        // The start is compared character by character, with the leading line break and the
        // four-space indent, so reformatting the style sheet breaks this check even when the look
        // stays the same.
        QVERIFY(sheet.startsWith("\nQPushButton {\n    background: rgba(48,48,54,217);\n"));
        QVERIFY(sheet.contains("QPushButton#simulationStart:hover { background: #d5f498; }"));
        // The disabled background is the accent itself at 40 percent: #a0e050 is 160, 224, 80, and
        // 255 × 0.4 gives the alpha 102.
        QVERIFY(sheet.contains("QPushButton#simulationStart:disabled { background: rgba(160,224,80,102);"));
        // The icon colour depends on the flags as well as on the name: simulationStart gets a
        // different colour when just the last argument changes.
        QCOMPARE(simulationIconColor("simulationStart", false, true), QColor("#122c3e"));
        QCOMPARE(simulationIconColor("simulationStart", false, false), QColor("#1b1b1f"));
        QCOMPARE(simulationIconColor("simulationReset", true, false), QColor("#172b37"));
    }

    void homeIconDrawsAPageForUnknownKinds()
    {
        // An empty kind stands for one the function does not know; it must still draw the page
        // shape and not return a blank icon.
        const QIcon icon = homeModeIcon(QColor("#102030"), QString());
        const QPixmap pixmap = icon.pixmap(QSize(32, 32), 2.0);
        QCOMPARE(pixmap.size(), QSize(64, 64));
        const QImage image = pixmap.toImage();
        // The left edge of the page at x = 8 (16 pixels at ratio 2).
        QVERIFY(qAlpha(image.pixel(16, 32)) > 100);
        // The optional third argument replaces the first colour. The red part of #102030 is just
        // 16, so a value of 255 at the page edge can come only from the override.
        const QImage override =
            homeModeIcon(QColor("#102030"), "new", QColor("#ff0000")).pixmap(QSize(32, 32), 2.0).toImage();
        QCOMPARE(QColor(override.pixel(16, 32)).red(), 255);
    }

    void shortcutSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("headings");
        // The 59 rows include the 7 section headings, which leaves 52 shortcuts. The same holds
        // for the rows below: "F5" shows 5 rows, one of them a heading.
        QTest::newRow("all") << "" << 59 << 7;
        // Text that matches a section name brings up the section's rows together with its heading.
        QTest::newRow("section") << "Редактор кода" << 12 << 1;
        QTest::newRow("F5") << "F5" << 5 << 1;
        QTest::newRow("rotate") << "Повернуть" << 9 << 3;
        QTest::newRow("number") << "7" << 7 << 2;
        QTest::newRow("hyphen finds minus") << "ctrl++/-" << 2 << 1;
        // Neither letter case nor the spaces around the plus signs may matter, because people type
        // key combinations in different ways.
        QTest::newRow("spaces and case") << "CTRL + shift+S" << 2 << 1;
        QTest::newRow("nothing") << "qqqq" << 0 << 0;
    }
    void shortcutSearch()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(int, headings);
        QCOMPARE(KeyboardShortcuts::entries().size(), 59);
        QWidget parent;
        parent.resize(1000, 800);
        // The dialog is made as a child of parent, which is how findChild can reach the table and
        // the label right after the call.
        KeyboardShortcuts::showDialog(&parent);
        auto *table = parent.findChild<QTableWidget *>("shortcutTable");
        auto *empty = parent.findChild<QLabel *>("shortcutNoMatches");
        QVERIFY(table && empty);
        // The filter is called directly with the widgets it works on, so the test does not depend
        // on the search field or its signals.
        KeyboardShortcuts::applyFilter(table, empty, text);
        QCOMPARE(shownRows(table), rows);
        // Headings are told from shortcuts by their layout: a heading spans both columns. If the
        // table drew headings another way, this count would have to change with it.
        int shownHeadings = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            shownHeadings += !table->isRowHidden(row) && table->columnSpan(row, 0) == 2;
        QCOMPARE(shownHeadings, headings);
        // The message appears exactly when no row is left. The parent is not shown in this test,
        // so isVisibleTo is used, which asks about the label's own state and not about the screen.
        QCOMPARE(empty->isVisibleTo(&parent), rows == 0);
        KeyboardShortcuts::showDialog(&parent); // raised, not made again
        QCOMPARE(parent.findChildren<QDialog *>("keyboardShortcutsDialog").size(), 1);
    }

    void shortcutDialogSize_data()
    {
        QTest::addColumn<QSize>("parent");
        QTest::addColumn<QSize>("dialog");
        QTest::newRow("small") << QSize(600, 500) << QSize(552, 410);
        QTest::newRow("large") << QSize(2000, 1200) << QSize(760, 630);
        // The size has a lower limit as well as an upper one: a 300 by 300 window still gets 430
        // by 330, larger than itself, while the large window above stops at 760 by 630.
        QTest::newRow("tiny") << QSize(300, 300) << QSize(430, 330);
    }
    void shortcutDialogSize()
    {
        QFETCH(QSize, parent);
        QFETCH(QSize, dialog);
        QCOMPARE(KeyboardShortcuts::dialogSize(parent), dialog);
    }

    void tourPanelPlacement_data()
    {
        QTest::addColumn<QRectF>("highlight");
        QTest::addColumn<QRectF>("panel");
        const QRectF area(12, 12, 976, 676);
        Q_UNUSED(area);
        // Centred in the area, which starts at 12: x is 12 + (976 − 400) / 2 = 300 and y is 12 +
        // (676 − 200) / 2 = 250.
        QTest::newRow("no highlight: centred") << QRectF() << QRectF(300, 250, 400, 200);
        // The target ends at x = 220 and the gap is 24, so the panel starts at 244. Its middle
        // lines up with the target's at y = 150, which puts its top at 50.
        QTest::newRow("right of a left target") << QRectF(20, 100, 200, 100) << QRectF(244, 50, 400, 200);
        // There is no room on the right, so the panel goes to the other side: 800 − 24 − 400 =
        // 376.
        QTest::newRow("left of a right target") << QRectF(800, 100, 180, 100) << QRectF(376, 50, 400, 200);
        // A target as wide as the area leaves no room at either side, so the panel goes under it,
        // at 12 + 200 + 24 = 236, centred on the target.
        QTest::newRow("below a wide target") << QRectF(12, 12, 976, 200) << QRectF(300, 236, 400, 200);
        QTest::newRow("above a wide bottom target") << QRectF(12, 500, 976, 188) << QRectF(300, 276, 400, 200);
        // Everything overlaps: the candidate overlapping least (below) wins.
        QTest::newRow("whole window") << QRectF(12, 12, 976, 500) << QRectF(300, 488, 400, 200);
    }
    void tourPanelPlacement()
    {
        QFETCH(QRectF, highlight);
        QFETCH(QRectF, panel);
        // The panel has to stay inside the area, whose bottom is at 688. In the whole-window row,
        // the place below would begin at 512 + 24 = 536 and run out, so it is moved up to 688 −
        // 200 = 488 and overlaps the target by 24 pixels.
        QCOMPARE(placeTourPanel(QRectF(12, 12, 976, 676), highlight, QSizeF(400, 200)), panel);
    }

    void tourArrowAndTextColour()
    {
        QVERIFY(tourArrow(QRectF(0, 0, 100, 100), QRectF(105, 40, 50, 20)).isNull()); // 5 px apart
        // With a gap of 100 pixels there is room for an arrow. It runs from the middle of one
        // rectangle's facing edge to the other, here level at y = 50.
        const QLineF arrow = tourArrow(QRectF(0, 0, 100, 100), QRectF(200, 40, 50, 20));
        QCOMPARE(arrow.p1(), QPointF(100, 50));
        QCOMPARE(arrow.p2(), QPointF(200, 50));
        // The text switches from white to dark between the greys 135 and 137, so these two values
        // hold the brightness limit in place from both sides.
        QCOMPARE(tourAccentTextColor(QColor(135, 135, 135)), QString("#ffffff"));
        QCOMPARE(tourAccentTextColor(QColor(137, 137, 137)), QString("#162229"));
    }

    void screenFitting()
    {
        // The second size is what the window frame takes up, and it is subtracted from the
        // available space: 738 − 28 = 710.
        QCOMPARE(fittingClientSize(QSize(1366, 738), QSize(0, 28)), QSize(1366, 710));
        // The page's own minimum is cut to what fits: the width 1120 stays because it is below
        // 1366, while the height may not exceed 710.
        QCOMPARE(pageMinimumSize(true, false).boundedTo(QSize(1366, 710)), QSize(1120, 710));
        QCOMPARE(pageMinimumSize(false, true).boundedTo(QSize(1366, 710)), QSize(560, 350));
        QCOMPARE(pageMinimumSize(false, false), QSize(680, 540));
        // A frame larger than the screen would give a negative size, so both sides stop at 1.
        QCOMPARE(fittingClientSize(QSize(10, 10), QSize(30, 40)), QSize(1, 1));
        // Negative frame sizes count as zero and do not enlarge the window beyond the available
        // space.
        QCOMPARE(fittingClientSize(QSize(800, 600), QSize(-5, -5)), QSize(800, 600));
    }

    void homeMetricsAroundCompact_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("logo");
        QTest::addColumn<int>("brandPx");
        QTest::addColumn<int>("modeMin");
        // The compact layout ends between these two rows: 629 is still compact and 630 is not. The
        // limit depends on height here, since both rows use the width 1200.
        QTest::newRow("629") << 629 << true << 38 << 26 << 48;
        QTest::newRow("630") << 630 << false << 50 << 0 << 86;
    }
    void homeMetricsAroundCompact()
    {
        QFETCH(int, height);
        QFETCH(bool, compact);
        QFETCH(int, logo);
        QFETCH(int, brandPx);
        QFETCH(int, modeMin);
        const HomeMetrics m = homeMetrics(1200, height);
        QCOMPARE(m.compact, compact);
        QCOMPARE(m.logoSide, logo);
        QCOMPARE(m.brandFontPx, brandPx);
        QCOMPARE(m.modeMinHeight, modeMin);
        // These three values are the same for both rows, so crossing the limit by one pixel must
        // not make the margins or the command buttons jump.
        QCOMPARE(m.hMargin, 21);
        QCOMPARE(m.commandHeight, 39);
        QCOMPARE(m.commandIcon, 19);
    }

    void homeMetricsClamp()
    {
        // A window far larger than any the layout is tuned for must reach the upper limits, and
        // the 100 by 100 one below the lower limits, so margins and rows neither grow without end
        // nor shrink to nothing.
        const HomeMetrics big = homeMetrics(4000, 3000);
        QCOMPARE(big.hMargin, 32);
        QCOMPARE(big.vMargin, 24);
        QCOMPARE(big.spacing, 18);
        QCOMPARE(big.commandHeight, 52);
        QCOMPARE(big.recentHeight, 58);
        QCOMPARE(big.recentIconBox, 40);
        QVERIFY(big.recentDetailShown);
        const HomeMetrics small = homeMetrics(100, 100);
        QCOMPARE(small.hMargin, 10);
        QCOMPARE(small.recentHeight, 34);
        QVERIFY(!small.recentDetailShown);
        // The function is given the height needed for n entries and returns the largest n that
        // fits, up to 6: two need 80 of the 100 pixels, three would need 120.
        QCOMPARE(fittingRecentCount(6, 100, [](int n) { return n * 40; }), 2);
        // When not even one entry fits, the answer is 0, so a caller must be ready to show none.
        QCOMPARE(fittingRecentCount(6, 10, [](int n) { return n * 40; }), 0);
    }

    void cardGridColumns()
    {
        WelcomeCardGrid grid(3, 220);
        for (int i = 0; i < 7; ++i)
            grid.addCard(new QPushButton);
        QCOMPARE(grid.columnsFor(451), 1);
        // Two cards of at least 220 need one gap of 12 between them: 2 × 220 + 12 = 452. One pixel
        // less leaves a single column. For three the sum is 3 × 220 + 2 × 12 = 684.
        QCOMPARE(grid.columnsFor(452), 2);
        QCOMPARE(grid.columnsFor(683), 2);
        QCOMPARE(grid.columnsFor(684), 3);
        QCOMPARE(grid.rowCount(700), 3);
        // Seven cards in three columns take three rows, the last holding one card. Three rows of
        // 100 and two gaps of 12 make 324.
        QCOMPARE(grid.heightFor(700, 100), 324);
        // The last two arguments are the limits for the card height. Negative room still gives the
        // smallest, 48, and plentiful room stops at the largest, 234.
        QCOMPARE(grid.fittingCardHeight(700, -50, 48, 234), 48);
        QCOMPARE(grid.fittingCardHeight(700, 10000, 48, 234), 234);
        grid.setVisibleCount(2);
        // The count applies from the front: the first two cards stay and the one at index 2 is
        // hidden. The grid itself is not shown, so visibility is asked relative to it.
        QVERIFY(!grid.cards().at(2)->isVisibleTo(&grid));
        QVERIFY(grid.cards().at(1)->isVisibleTo(&grid));
    }

    void commandGridJumpsToAllColumns()
    {
        WelcomeCardGrid grid(3, 171);
        for (int i = 0; i < 3; ++i) {
            auto *button = new QPushButton("x");
            // This property marks the cards as commands, for which the grid uses either one column
            // or all of them.
            button->setProperty("homeCommand", true);
            grid.addCard(button);
        }
        // At 536 pixels two columns would fit, as they need just 354, yet the answer is 1. One
        // pixel more makes room for all three, and the grid goes straight to 3.
        QCOMPARE(grid.columnsFor(3 * 171 + 2 * 12 - 1), 1);
        QCOMPARE(grid.columnsFor(3 * 171 + 2 * 12), 3);
    }

    void artworkAndDetailFollowTheCardSize()
    {
        WelcomeArtworkButton card("lego-ev3", QColor("#53616a"), true);
        // The layouts make the box and the labels children of the card, which deletes them when it
        // goes out of scope, so nothing here needs deleting by hand.
        auto *layout = new QHBoxLayout(&card);
        auto *icon = new QLabel;
        auto *box = new QWidget;
        auto *boxLayout = new QVBoxLayout(box);
        auto *title = new QLabel("Title");
        auto *detail = new QLabel("Detail");
        title->setWordWrap(true);
        detail->setWordWrap(true);
        boxLayout->addWidget(title);
        boxLayout->addWidget(detail);
        layout->addWidget(icon);
        layout->addWidget(box);
        card.setParts(box, title, detail, icon, QIcon());
        // A card 300 wide is too narrow for the artwork even at a height of 120, while 306 by 68
        // is enough, so the limit on width lies between 300 and 306.
        card.resize(300, 120);
        QVERIFY(!card.hasArtwork());
        card.resize(306, 68);
        QVERIFY(card.hasArtwork());
        // Qt holds back the resize event of a hidden widget until it is shown, so the checks on
        // the detail line come after show().
        card.show();
        card.resize(400, 93);
        // At a height of 93 the detail line gives way, and at 120 it returns, so hiding it must be
        // undone when the card grows.
        QVERIFY(!detail->isVisibleTo(&card));
        card.resize(400, 120);
        QVERIFY(detail->isVisibleTo(&card));
    }

    void pathLabelElidesInTheMiddle()
    {
        // The parent is declared before the label and therefore destroyed after it. The other way
        // round, the parent would try to delete a label that lives on the stack.
        QWidget parent;
        WelcomePathLabel label("/home/pupil/Documents/Kelvaris/very/long/path/robot.kelvaris", &parent);
        QCOMPARE(label.property("role").toString(), QString("homeDetail"));
        parent.show();
        label.resize(120, 20);
        QVERIFY(label.text().contains(QChar(0x2026)));
        // The cut falls in the middle, so the end of the file name stays readable; the full path
        // remains in the tool tip and returns to the text once the label is wide enough.
        QVERIFY(label.text().endsWith("elvaris"));
        QCOMPARE(label.toolTip(), QString("/home/pupil/Documents/Kelvaris/very/long/path/robot.kelvaris"));
        label.resize(2000, 20);
        QCOMPARE(label.text(), label.toolTip());
    }

    void feedbackWaitTexts_data()
    {
        QTest::addColumn<qint64>("ahead");
        QTest::addColumn<QString>("text");
        // The wait still left is 210000 ms, that is 210 seconds or 3:30, which matches 90 seconds
        // gone out of five minutes.
        QTest::newRow("90 s after a report") << qint64(210000) << "Следующее сообщение можно отправить через 3:30.";
        // Parts of a second are rounded up: 299.001 s becomes 300 s, or 5:00. Rounding down would
        // turn the last millisecond into 0:00 while sending is still blocked.
        QTest::newRow("299001 ms") << qint64(299001) << "Следующее сообщение можно отправить через 5:00.";
        QTest::newRow("1 ms") << qint64(1) << "Следующее сообщение можно отправить через 0:01.";
        // The wait shown is capped at five minutes, so a stored time far in the future, as after a
        // change of the computer's clock, does not block reports for a year.
        QTest::newRow("a year ahead counts as five minutes")
            << qint64(365LL * 24 * 3600 * 1000) << "Следующее сообщение можно отправить через 5:00.";
        // Zero and negative differences give an empty text, which means that no wait is left.
        QTest::newRow("now") << qint64(0) << "";
        QTest::newRow("past") << qint64(-5000) << "";
    }
    void feedbackWaitTexts()
    {
        QFETCH(qint64, ahead);
        QFETCH(QString, text);
        // The current time is passed in as a fixed number, so the result does not depend on when
        // the test runs.
        const qint64 now = 1'700'000'000'000;
        QCOMPARE(feedbackWaitText(now + ahead, now), text);
    }

    void feedbackEmails_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "pupil@school.ru" << true;
        QTest::newRow("dots in the name") << "a.b.c@mail.example.org" << true;
        QTest::newRow("no dot after at") << "pupil@school" << false;
        QTest::newRow("starts with a dot") << ".pupil@school.ru" << false;
        QTest::newRow("two dots") << "pu..pil@school.ru" << false;
        QTest::newRow("dot before at") << "pupil.@school.ru" << false;
        QTest::newRow("space") << "pu pil@school.ru" << false;
        QTest::newRow("comma") << "pu,pil@school.ru" << false;
        QTest::newRow("two ats") << "pu@pil@school.ru" << false;
        // The 243 letters and the 12 characters from the at sign on make 255 in all.
        QTest::newRow("255 characters") << QString(243, 'a') + "@school.ru.x" << false;
    }
    void feedbackEmails()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(isValidReplyEmail(email), valid);
    }

    void feedbackInput()
    {
        QString actual;
        bool focusEmail = false;
        // A description of nothing but spaces and line breaks counts as empty, because it is
        // trimmed before the check.
        QCOMPARE(checkFeedbackInput("  \n ", "", &actual, &focusEmail), QString("Добавьте описание перед отправкой."));
        QVERIFY(checkFeedbackInput(QString(4000, 'x'), "", &actual, &focusEmail).isEmpty());
        QCOMPARE(actual.size(), 4000);
        // The address is added to the description and counts towards the limit of 4000. The
        // separator "\n\nEmail: " has 9 characters and the address 10, so the text must lose 19.
        QCOMPARE(checkFeedbackInput(QString(4000, 'x'), "ab@cd.efgh", &actual, &focusEmail),
                 QString("Сократите описание на 19 симв., чтобы добавить адрес."));
        // focusEmail tells the two failures apart: it is false when the description is too long,
        // even though an address caused it, and true when the address itself is malformed.
        QVERIFY(!focusEmail);
        QCOMPARE(checkFeedbackInput("text", "bad", &actual, &focusEmail),
                 QString("Проверьте адрес электронной почты или оставьте поле пустым."));
        QVERIFY(focusEmail);
        QVERIFY(checkFeedbackInput(" text ", " a@b.ru ", &actual, &focusEmail).isEmpty());
        // Both parts are trimmed before they are joined, so the blanks around the input do not
        // reach the report.
        QCOMPARE(actual, QString("text\n\nEmail: a@b.ru"));
        QCOMPARE(checkFeedbackInput(QString(4001, 'x'), "", &actual, &focusEmail),
                 QString("В описании должно быть не больше 4000 символов."));
    }

    void feedbackBodyIsSortedCompactJson()
    {
        // The hex escape ends before the P, which is not a hex digit, so the array holds the byte
        // 0x89 and three letters. They appear in the body as base64, since JSON cannot carry raw
        // bytes.
        const QByteArray body = feedbackBody("1.0.0", "Код", "EV3", "text", {{QByteArray("\x89PNG"), "image/png"}});
        // The bytes are compared exactly, so the keys must be in alphabetical order with no
        // spaces. The fields "expected" and "steps" are not among the arguments and get «Не
        // указано».
        QCOMPARE(body,
                 QByteArray("{\"actual\":\"text\",\"controller\":\"EV3\",\"expected\":\"Не указано\",\"mode\":\"Код\","
                            "\"schema\":1,\"screenshots\":[{\"data\":\"iVBORw==\",\"mime\":\"image/png\"}],"
                            "\"steps\":\"Не указано\",\"version\":\"1.0.0\"}"));
    }

    void sendDelayRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("networkError");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("clear");
        // Status 0 means that no HTTP answer came. In this row and the next three the connection
        // itself was not established, so no report can have arrived and the delay may be dropped.
        QTest::newRow("refused") << 0 << 1 << "" << true;
        QTest::newRow("host not found") << 0 << 3 << "" << true;
        QTest::newRow("tls") << 0 << 6 << "" << true;
        QTest::newRow("proxy not found") << 0 << 103 << "" << true;
        // After a time-out or a closed connection the site may already have received the report,
        // so the delay stays and a repeat is held back.
        QTest::newRow("time-out") << 0 << 4 << "" << false;
        QTest::newRow("closed") << 0 << 2 << "" << false;
        QTest::newRow("413") << 413 << 299 << "" << true;
        QTest::newRow("429") << 429 << 299 << "" << false;
        // The same status 503 goes both ways: with the code mail_unavailable the delay is cleared,
        // and without a code it is kept.
        QTest::newRow("503 mail") << 503 << 401 << "mail_unavailable" << true;
        QTest::newRow("503") << 503 << 401 << "" << false;
        QTest::newRow("200") << 200 << 0 << "" << false;
        QTest::newRow("301") << 301 << 0 << "" << false;
    }
    void sendDelayRule()
    {
        QFETCH(int, status);
        QFETCH(int, networkError);
        QFETCH(QString, code);
        QFETCH(bool, clear);
        QCOMPARE(shouldClearSendDelay(status, networkError, code), clear);
    }

    void replyTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("networkError");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("tlsErrors");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("text");
        // The text is built line by line: a sentence chosen by the error, then Qt's name, number
        // and message for it, then the TLS line. The number picks the sentence, as the error name
        // is the same in all rows.
        QTest::newRow("host not found")
            << 0 << 3 << QByteArray() << QStringList() << false
            << "Не удалось найти адрес сайта.\nQt HostNotFoundError (3) · Host x not found\nTLS-LINE";
        QTest::newRow("proxy refused")
            << 0 << 101 << QByteArray() << QStringList() << false
            << "Прокси-сервер не смог соединиться с сайтом.\nQt HostNotFoundError (101) · Host x not found\nTLS-LINE";
        // A certificate problem is recognized by the error number 6, and its details follow on a
        // line of their own after the TLS line.
        QTest::newRow("certificate")
            << 0 << 6 << QByteArray() << QStringList{"The host name did not match (22)"} << false
            << "Не удалось проверить сертификат сайта.\nQt HostNotFoundError (6) · Host x not found\n"
               "TLS-LINE\nThe host name did not match (22)";
        // Qt reports a cancelled request as error 5, which says nothing about the cause. The
        // timedOut flag supplies it, so the user reads about a time-out.
        QTest::newRow("time-out")
            << 0 << 5 << QByteArray() << QStringList() << true
            << "Истекло время ожидания ответа от сайта.\nQt HostNotFoundError (5) · Host x not found\nTLS-LINE";
        // A status of 200 is not enough. The value of "ok" here is the string "true" and not a
        // JSON boolean, so the report does not count as confirmed.
        QTest::newRow("200 without ok") << 200 << 0 << QByteArray("{\"ok\":\"true\"}") << QStringList() << false
                                        << "Сайт не подтвердил отправку отчёта.\nHTTP 200";
        // The error code is trimmed before it is matched and shown. As an HTTP answer did arrive,
        // the TLS line is left out although Qt also reports an error.
        QTest::newRow("503 mail")
            << 503 << 401 << QByteArray("{\"error\":\" mail_unavailable \"}") << QStringList() << false
            << "Сайт получил отчёт, но не смог передать его в почту.\nHTTP 503 · error: mail_unavailable\n"
               "Qt HostNotFoundError (401) · Host x not found";
        QTest::newRow("413") << 413 << 0 << QByteArray() << QStringList() << false
                             << "Отчёт слишком большой. Уберите один из скриншотов и повторите отправку.\nHTTP 413";
        QTest::newRow("301") << 301 << 0 << QByteArray() << QStringList() << false
                             << "Сайт перенаправил запрос на другой адрес.\nHTTP 301";
    }
    void replyTexts()
    {
        QFETCH(int, status);
        QFETCH(int, networkError);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, tlsErrors);
        QFETCH(bool, timedOut);
        QFETCH(QString, text);
        FeedbackReply reply;
        reply.status = status;
        reply.networkError = networkError;
        reply.networkErrorName = "HostNotFoundError";
        // The three spaces are deliberate input: the expected texts have a single one, so runs of
        // blanks in Qt's message must be collapsed.
        reply.networkErrorText = "Host   x not found";
        reply.body = body;
        reply.tlsErrors = tlsErrors;
        reply.timedOut = timedOut;
        QCOMPARE(feedbackReplyText(reply, "TLS-LINE"), text);
        QVERIFY(!feedbackSucceeded(reply));
        // The same reply is now turned into a success with status 200, no network error and a true
        // "ok". The timedOut flag and the TLS errors keep the row's values, so they do not affect
        // this result.
        reply.status = 200;
        reply.networkError = 0;
        reply.body = "{\"ok\":true}";
        QVERIFY(feedbackSucceeded(reply));
    }

    void feedbackEndpoints_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("host") << "reports.example.org"
                              << "https://reports.example.org/api/kelvaris/feedback";
        // A port is allowed after the host and ends up in the address unchanged.
        QTest::newRow("host and port") << "127.0.0.1:8443"
                                       << "https://127.0.0.1:8443/api/kelvaris/feedback";
        QTest::newRow("empty") << ""
                               << "";
        // The setting takes a bare host, so a value with a scheme or a path is refused as a whole
        // and gives an empty address; it is not repaired.
        QTest::newRow("a scheme is not a host") << "http://evil.example"
                                                << "";
        QTest::newRow("a path is not a host") << "a.example/x"
                                              << "";
    }
    void feedbackEndpoints()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        const QUrl endpoint = feedbackEndpoint(host);
        QCOMPARE(endpoint.toString(), url);
        // An empty address must come with an explanation and a usable one without, so both
        // functions have to agree on every row.
        QCOMPARE(feedbackEndpointProblem(endpoint).isEmpty(), !url.isEmpty());
        // An address with the right path but plain http is also reported as a problem.
        QVERIFY(!feedbackEndpointProblem(QUrl("http://a.example/api/kelvaris/feedback")).isEmpty());
    }

    void circuitFilesInTheRecentList()
    {
        const QString a = m_dir.filePath("a.kvcircuit");
        const QString sketch = m_dir.filePath("b.ino");
        // Opening for writing creates an empty file, and the temporary QFile closes it at once.
        // The file must exist so that the link made below leads to it.
        QFile(a).open(QIODevice::WriteOnly);
        QFile(sketch).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(a, m_dir.filePath("link.kvcircuit")));
        // The list is seeded with the link and with a project that does not exist, to see what
        // recording a new file does to each of them.
        QSettings().setValue("projects/recent", QStringList{m_dir.filePath("link.kvcircuit"), "/x/old.kelvaris"});
        QVERIFY(recordRecentCircuitFile(a, m_dir.filePath("robot-sketch-links")));
        // The link names the same file: only the new entry stays, first.
        QCOMPARE(QSettings().value("projects/recent").toStringList(), (QStringList{a, "/x/old.kelvaris"}));
        // A circuit file gets no entry in the controller map, whereas the sketch recorded next is
        // stored there as ARDUINO.
        QVERIFY(!QSettings().value("projects/recentControllers").toMap().contains(a));
        QVERIFY(recordRecentCircuitFile(sketch, m_dir.filePath("robot-sketch-links")));
        QCOMPARE(QSettings().value("projects/recentControllers").toMap().value(sketch).toString(), QString("ARDUINO"));
        // The newest file comes first, and the old project is missing from this list because its
        // file does not exist, although recording did not remove it from the stored one.
        QCOMPARE(recentProjectFiles(), (QStringList{sketch, a}));
        // Twelve more files push the list past its limit of 10, which leaves c11 down to c2. So c3
        // is still listed, and its absence from the controller map shows that the extension is
        // recognized in capitals too.
        for (int i = 0; i < 12; ++i)
            recordRecentCircuitFile(m_dir.filePath(QString("c%1.KVCIRCUIT").arg(i)), m_dir.filePath("links"));
        QCOMPARE(QSettings().value("projects/recent").toStringList().size(), 10);
        QVERIFY(!QSettings().value("projects/recentControllers").toMap().contains(m_dir.filePath("c3.KVCIRCUIT")));
        QDir().mkpath(m_dir.filePath("robot-sketch-links"));
        // A file inside the folder given as the second argument is refused with false. Earlier
        // calls named the same folder but passed files beside it, and those were recorded.
        QVERIFY(
            !recordRecentCircuitFile(m_dir.filePath("robot-sketch-links/s.ino"), m_dir.filePath("robot-sketch-links")));
    }

    // A row with a document writes it under the file name; rows without
    // one name a file that does not exist.
    void recentKinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        // The extension alone settles this kind: the EV3 in the document changes neither the key
        // nor the label.
        QTest::newRow("schematic") << "a.kvschematic" << QByteArray("{\"controller\":\"EV3\"}") << ""
                                   << "schematic"
                                   << "Принципиальная электросхема";
        QTest::newRow("circuit") << "a.kvcircuit" << QByteArray() << ""
                                 << "arduino"
                                 << "Схема Arduino";
        // The same record gives a different label by file type: a sketch is called «Схема
        // Arduino», while a .kelvaris project recorded as Arduino is just "Arduino".
        QTest::newRow("sketch used as a project") << "s.ino" << QByteArray() << "ARDUINO"
                                                  << "arduino"
                                                  << "Схема Arduino";
        // The record may name several controllers separated by a slash. Each name is trimmed, the
        // first one in lower case becomes the key, and the label lists them in the stored order
        // without sorting.
        QTest::newRow("recorded in stored order") << "a.kelvaris" << QByteArray() << " spike /EV3"
                                                  << "spike"
                                                  << "LEGO SPIKE / LEGO EV3";
        QTest::newRow("bundle controllers") << "a.kelvaris" << QByteArray() << "T2/W2"
                                            << "t2"
                                            << "QUELTA T2 / QUELTA W2";
        QTest::newRow("arduino recorded") << "a.kelvaris" << QByteArray() << "Arduino"
                                          << "arduino"
                                          << "Arduino";
        QTest::newRow("unknown") << "a.kelvaris" << QByteArray() << ""
                                 << ""
                                 << "";
        // A readable document outranks the record, so T2 is ignored. The project's controller
        // comes first, then the robots' ones; the second EV3 is dropped as a duplicate and " spike
        // " is trimmed.
        QTest::newRow("manifest and robots")
            << "m.kelvaris"
            << QByteArray("{\"format\":\"kelvaris-folder-project\",\"controller\":\"EV3\",\"scene\":{\"robots\":"
                          "[{\"controller\":\"EV3\"},{\"controller\":\" spike \"}]}}")
            << "T2"
            << "ev3"
            << "LEGO EV3 / LEGO SPIKE";
        // This format name is accepted as well. The key for an UNO robot is the general "arduino",
        // but the label names the board.
        QTest::newRow("uno robot")
            << "u.kelvaris"
            << QByteArray("{\"format\":\"pellamy-project\",\"scene\":{\"robots\":[{\"controller\":\"UNO\"}]}}") << ""
            << "arduino"
            << "Arduino Uno";
        // The 3D scene's controller counts when the document has neither a controller of its own
        // nor robots. It still goes before the recorded EV3.
        QTest::newRow("3D controller when nothing else")
            << "d.kelvaris"
            << QByteArray("{\"format\":\"kelvaris-folder-project\",\"scene3D\":{\"options\":{\"controller\":\"IQ2\"}}}")
            << "EV3"
            << "iq2"
            << "VEX IQ 2";
        // An active water scene decides the kind by itself and hides the EV3 given both in the
        // document and in the record.
        QTest::newRow("water option") << "w.kelvaris"
                                      << QByteArray("{\"format\":\"kelvaris-folder-project\",\"controller\":\"EV3\","
                                                    "\"scene3D\":{\"options\":{\"aqua\":{\"active\":true}}}}")
                                      << "EV3"
                                      << "water"
                                      << "Водный проект";
        // The water mark is also found directly under scene3D, not just inside its options.
        QTest::newRow("water at the top")
            << "w.kelvaris" << QByteArray("{\"format\":\"pellamy-project\",\"scene3D\":{\"aqua\":{\"active\":true}}}")
            << ""
            << "water"
            << "Водный проект";
        // With an unknown format name the whole document is disregarded, even its valid
        // controller, and the recorded NXT is used.
        QTest::newRow("other format uses the record")
            << "o.kelvaris" << QByteArray("{\"format\":\"x\",\"controller\":\"EV3\"}") << "NXT"
            << "nxt"
            << "LEGO NXT";
        QTest::newRow("broken JSON uses the record") << "b.kelvaris" << QByteArray("{\"format\":") << "W2"
                                                     << "w2"
                                                     << "QUELTA W2";
        QTest::newRow("bundle is not read") << "z.kelvaris" << QByteArray("KELVRIS\n") << "T3"
                                            << "t3"
                                            << "QUELTA T3";
    }
    void recentKinds()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, document);
        QFETCH(QString, recorded);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QTemporaryDir dir;
        const QString path = document.isEmpty() ? QString("/nonexistent/") + file : dir.filePath(file);
        if (!document.isEmpty()) {
            // The file object lives in this block alone, so its data is flushed and the file
            // closed before describeRecentProject reads it.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(document);
        }
        const RecentProjectKind kind = describeRecentProject(path, {{path, recorded}});
        QCOMPARE(kind.key, key);
        QCOMPARE(kind.label, label);
    }

    void slideListsAreSafe()
    {
        QTemporaryDir outside;
        QDir deck(m_dir.filePath("deck"));
        QDir().mkpath(deck.path());
        QImage slide(32, 18, QImage::Format_RGB32);
        slide.fill(Qt::white);
        for (int i : {1, 2, 10, 11, 12})
            QVERIFY(slide.save(deck.filePath(QString("slide-%1.jpg").arg(i))));
        // A slide's name needs a number after the dash, so this valid image must not be listed.
        QVERIFY(slide.save(deck.filePath("slide-x.jpg")));
        QVERIFY(slide.save(outside.filePath("secret.jpg")));
        // The link has a proper slide name but leads to an image outside the deck's folder, and
        // the list must leave it out.
        QVERIFY(QFile::link(outside.filePath("secret.jpg"), deck.filePath("slide-99.jpg")));
        QFile big(deck.filePath("slide-50.jpg"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte above the limit is enough to exclude a file, so this one tests the exact
        // boundary.
        big.resize(kMaxSlideBytes + 1);
        big.close();
        // Names are sorted as text, so 10, 11 and 12 come before 2. Decks that should play in
        // numeric order need numbers of equal length.
        QCOMPARE(listSlideFiles(deck),
                 (QStringList{"slide-1.jpg", "slide-10.jpg", "slide-11.jpg", "slide-12.jpg", "slide-2.jpg"}));
        QVERIFY(listSlideFiles(QDir(m_dir.filePath("missing"))).isEmpty());
    }

    void decks()
    {
        QCOMPARE(presentationForPlatform("ev3"), 2);
        QCOMPARE(presentationForPlatform("quelta"), 3);
        QCOMPARE(presentationForPlatform("arduino"), 4);
        QCOMPARE(presentationForPlatform("vex"), 6);
        // Platform names are matched with case, so "EV3" finds no deck and gives 0, the value for
        // none.
        QCOMPARE(presentationForPlatform("EV3"), 0);
        QCOMPARE(presentationTitle(5), QString("Презентация «Аквароботы»"));
        QCOMPARE(presentationTitle(7), QString());
        // On a small screen the window takes nine tenths of each side, 1152 by 720. On the larger
        // one that would be 1728 by 936, so the limit of 1160 by 740 applies.
        QCOMPARE(PresentationViewer::initialSize(QSize(1280, 800)), QSize(1152, 720));
        QCOMPARE(PresentationViewer::initialSize(QSize(1920, 1040)), QSize(1160, 740));
    }

    void viewerPagesAndKeys()
    {
        QDir deck(m_dir.filePath("viewer"));
        QDir().mkpath(deck.path());
        QImage slide(32, 18, QImage::Format_RGB32);
        slide.fill(Qt::white);
        for (int i : {1, 2, 3})
            QVERIFY(slide.save(deck.filePath(QString("slide-%1.jpg").arg(i))));
        // The viewer is created on the heap and without a parent because it deletes itself when
        // closed; on the stack it would be destroyed twice.
        auto *viewer = new PresentationViewer("Deck", deck, listSlideFiles(deck), nullptr);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        auto *page = viewer->findChild<QLabel *>("presentationPageNumber");
        auto *previous = viewer->findChild<QPushButton *>("presentationPrevious");
        QCOMPARE(page->text(), QString("1 / 3"));
        QVERIFY(!previous->isEnabled());
        QTest::keyClick(viewer, Qt::Key_End);
        QCOMPARE(page->text(), QString("3 / 3"));
        QTest::keyClick(viewer, Qt::Key_PageDown);
        // current() counts from 0 while the label counts from 1, so the last of three slides is 2.
        // PageDown on it stays there and does not wrap round to the first.
        QCOMPARE(viewer->current(), 2);
        QTest::keyClick(viewer, Qt::Key_Home);
        QCOMPARE(viewer->current(), 0);
        viewer->toggleFullScreen();
        QVERIFY(viewer->isFullScreen());
        QCOMPARE(viewer->findChild<QPushButton *>("presentationFullscreen")->text(),
                 QString("Выйти из полноэкранного режима"));
        // A QPointer turns null when its object is deleted, so it can be asked about the viewer
        // after closing, when the plain pointer no longer may be used.
        QPointer<PresentationViewer> guard(viewer);
        // The first Escape leaves full screen and keeps the viewer open; the second one closes it.
        QTest::keyClick(viewer, Qt::Key_Escape);
        QVERIFY(guard && !viewer->isFullScreen());
        QTest::keyClick(viewer, Qt::Key_Escape);
        // The deletion is waited for with the event loop running, because it need not be finished
        // when the key press returns.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 60000);
    }

    void ev3Output()
    {
        // The two paths decide the message: with neither, nothing was uploaded yet; with just an
        // .rbf program there is no output file to read; with a folder there is no problem.
        QCOMPARE(ev3OutputFolderProblem("", ""), QString("Сначала загрузи программу из этой среды."));
        QCOMPARE(ev3OutputFolderProblem("", "/home/root/lms2012/prjs/a/a.rbf"),
                 QString("У программы в байткоде EV3 нет файла вывода. Результат виден на экране контроллера."));
        QVERIFY(ev3OutputFolderProblem("/home/root/kelvaris/a", "").isEmpty());
        // An empty file read well shows the heading alone, whatever error an
        // earlier command left on the link.
        const Ev3OutputReport empty = ev3OutputReport(true, QByteArray(), "EV3 не подключён.");
        QVERIFY(empty.warning.isEmpty());
        QCOMPARE(empty.output, QString("[Вывод EV3]\n"));
        QCOMPARE(ev3OutputReport(true, "привет", QString()).output, QString("[Вывод EV3]\nпривет"));
        const Ev3OutputReport failed =
            ev3OutputReport(false, QByteArray(), "Файл EV3 превышает установленный предел чтения.");
        // A failed read is the opposite case: the error becomes the warning and the output stays
        // empty, without even the heading.
        QCOMPARE(failed.warning, QString("Файл EV3 превышает установленный предел чтения."));
        QVERIFY(failed.output.isEmpty());
        QCOMPARE(ev3VoltageText(7.853), QString("7.85 В"));
        // A negative voltage stands for no reading and gives an empty text, not a number.
        QVERIFY(ev3VoltageText(-1).isEmpty());
    }

    void downloadLinkIsHttpsOnly()
    {
        // The address goes into an HTML attribute, so & is written as an entity and the quotes are
        // percent-encoded; a raw quote would end the attribute early. With any scheme tried below,
        // the same words come back without a link.
        QCOMPARE(downloadPageLinkHtml("https://vantreel.example/get?a=1&b=\"2\""),
                 QString("<a href=\"https://vantreel.example/get?a=1&amp;b=%222%22\">Скачать Kelvaris</a>"));
        QCOMPARE(downloadPageLinkHtml("javascript:alert(1)"), QString("Скачать Kelvaris"));
        QCOMPARE(downloadPageLinkHtml("http://vantreel.example"), QString("Скачать Kelvaris"));
    }

private:
    // One folder serves all the tests and is removed with the test object. Names in it must not
    // clash: listSlideFiles is compared with a complete list, so the two slide tests use separate
    // subfolders.
    QTemporaryDir m_dir;
};

QTEST_MAIN(ShellCoresTest)
#include "tst_ShellCores.moc"
