// Every paste path of the window's text widgets on an X clipboard that nobody
// owns yet (a fresh X server): Qt's text control reads through a null pointer
// when handed such data, so each path must leave the text as it was and the
// studio running. The test runs itself under xvfb-run on the xcb platform.
#include "Run2DProbe.h"
#include "core/Prompts.h"

#include "../web/WebDisplay.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "core/PasteGuard.h"
#include "editor/CodeEditor.h"
#include "mainwindow/ArduinoCommandTree.h"
#include "mainwindow/FeedbackDialog.h"
#include "tasks/TaskEditor.h"
#include "world/World.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace studio;

namespace {

// Sends a paste into the text widgets of the code page, the Arduino page and two dialogs and
// compares the text before and after. pasteBy() does this for the plain text edits, so the data
// tables only choose a Path and a widget; the circuit and the line edit are driven directly. The
// clipboard has to be empty for the whole run: initTestCase checks that first, and nothing here
// puts data on it. The window subclass only opens the shell state, where the editor tabs are
// found.
class PasteProbe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    ShellState &shell() { return shellState(); }
};

// On X a middle click pastes the primary selection and the other ways read the clipboard, so
// initTestCase checks both. Most ways come doubled, so that the second paste meets whatever the
// first one left behind.
enum class Path { Shortcut, ShortcutTwice, PasteSlot, MiddleClick, MenuAction };

} // namespace
// Lets QTest's data columns carry a Path inside a QVariant. The macro specialises a Qt template
// and must stand at global scope, so the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(Path)
namespace {

// Only MenuAction needs menu; the other ways may leave it null. A failed QVERIFY in here returns
// from this helper and not from the calling test, which still goes on to compare the text.
void pasteBy(QPlainTextEdit *edit, Path path, QAction *menu = nullptr)
{
    // Set first, so that a way which acts on the focused widget finds this one.
    edit->setFocus();
    switch (path) {
    case Path::Shortcut: QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); break;
    case Path::ShortcutTwice:
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        break;
    case Path::PasteSlot:
        edit->paste();
        edit->paste();
        break;
    // In a scroll area the viewport receives the mouse events, not the edit itself. The point (5,
    // 5) lies just inside its top left corner.
    case Path::MiddleClick: QTest::mouseClick(edit->viewport(), Qt::MiddleButton, {}, QPoint(5, 5)); break;
    case Path::MenuAction:
        QVERIFY(menu);
        menu->trigger();
        menu->trigger();
        break;
    }
}

// An empty result means the file could not be opened for writing; the caller stops there.
QString writeProgram(const QTemporaryDir &dir)
{
    QFile file(dir.filePath("drive.cpp"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("int main() { return 0; }\n");
    return file.fileName();
}

// Opens the workspace, then triggers the action that brings its code page to the front, and only
// then asks for the current sketch editor. The result is null when the workspace isn't found, so
// callers check it.
QPlainTextEdit *arduinoCodeEditor(PasteProbe &window)
{
    window.arduinoPage().openArduinoWorkspace(QString(), 0);
    auto *page = window.findChild<arduino::CircuitWorkspace *>(QStringLiteral("arduinoCircuitsWorkspace"));
    if (!page)
        return nullptr;
    window.findChild<QAction *>(QStringLiteral("arduinoCodePageMenu"))->trigger();
    return ArduinoCommandTree::currentSketchEditor(page);
}

} // namespace

// The cases share no window or dialog, so a paste that left something behind in one can't colour
// the next. What they do share is the clipboard.
class EmptyClipboardPasteTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisEmptyClipboardPaste");
        // On another platform the check of the raw clipboard data is skipped, while the two checks
        // after it still apply.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // The fault needs data with no format, as a fresh X server's clipboard gives.
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            QVERIFY(data);
            QVERIFY(data->formats().isEmpty());
        }
        // With data in either place the cases would test ordinary pasting and not the empty
        // clipboard.
        QVERIFY(!clipboardHasPasteData());
        QVERIFY(!clipboardHasPasteData(QClipboard::Selection));
    }

    void codePage_data()
    {
        QTest::addColumn<Path>("path");
        QTest::newRow("Ctrl+V") << Path::Shortcut;
        QTest::newRow("Ctrl+V twice") << Path::ShortcutTwice;
        QTest::newRow("context menu's paste") << Path::PasteSlot;
        QTest::newRow("middle click") << Path::MiddleClick;
    }
    void codePage()
    {
        QFETCH(Path, path);
        const Services services = testServices();
        PasteProbe window(services, nullptr, false);
        window.show();
        QTemporaryDir dir;
        const QString program = writeProgram(dir);
        QVERIFY(!program.isEmpty());
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        QVERIFY(window.code().openSource(program, "EV3"));
        auto *editor = qobject_cast<CodeEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        // setFocus() takes full effect only in an active window, and no user is there to click on
        // this one.
        QApplication::setActiveWindow(&window);
        const QString before = editor->toPlainText();
        pasteBy(editor, path);
        QCOMPARE(editor->toPlainText(), before);
    }

    void arduinoCodeTab_data()
    {
        QTest::addColumn<Path>("path");
        QTest::newRow("Ctrl+V twice") << Path::ShortcutTwice;
        QTest::newRow("Правка → Вставить") << Path::MenuAction;
        QTest::newRow("middle click") << Path::MiddleClick;
    }
    void arduinoCodeTab()
    {
        QFETCH(Path, path);
        const Services services = testServices();
        PasteProbe window(services, nullptr, false);
        window.show();
        QPlainTextEdit *editor = arduinoCodeEditor(window);
        QVERIFY(editor);
        QApplication::setActiveWindow(&window);
        const QString before = editor->toPlainText();
        // An editor that was empty from the start could not show a loss of text.
        QVERIFY(!before.isEmpty());
        // The action is looked up for each row, but only the MenuAction row uses it.
        pasteBy(editor, path, window.findChild<QAction *>(QStringLiteral("arduinoPasteMenu")));
        QCOMPARE(editor->toPlainText(), before);
    }

    // On the circuit, Ctrl+V and the menu paste parts: nothing is there to paste.
    void arduinoCircuit()
    {
        const Services services = testServices();
        PasteProbe window(services, nullptr, false);
        window.show();
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *page = window.findChild<arduino::CircuitWorkspace *>(QStringLiteral("arduinoCircuitsWorkspace"));
        QVERIFY(page);
        // The parts are counted and not assumed to be none, so the case holds for a workspace that
        // opens with some already placed.
        const int parts = page->document().components.size();
        QApplication::setActiveWindow(&window);
        window.findChild<QAction *>(QStringLiteral("arduinoPasteMenu"))->trigger();
        QTest::keyClick(page, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(page->document().components.size(), parts);
    }

    void dialogs_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<Path>("path");
        QTest::newRow("task description, Ctrl+V") << "task"
                                                  << "taskDescription" << Path::ShortcutTwice;
        QTest::newRow("task rules JSON, paste") << "task"
                                                << "rulesJson" << Path::PasteSlot;
        QTest::newRow("task description, middle click") << "task"
                                                        << "taskDescription" << Path::MiddleClick;
        QTest::newRow("feedback description, Ctrl+V") << "feedback"
                                                      << "feedbackDescription" << Path::ShortcutTwice;
        QTest::newRow("feedback description, paste") << "feedback"
                                                     << "feedbackDescription" << Path::PasteSlot;
    }
    void dialogs()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, edit);
        QFETCH(Path, path);
        const Services services = testServices();
        // One pointer to the common base lets a single body serve both dialogs. It is declared
        // after services, so the dialog is destroyed first, while the prompts and the clock it was
        // given still exist.
        std::unique_ptr<QDialog> shown;
        if (dialog == "task")
            shown = std::make_unique<TaskEditor>(World::builtInScene(QStringLiteral("empty")), *services.prompts);
        else
            shown = std::make_unique<FeedbackDialog>(QUrl(QStringLiteral("https://127.0.0.1:1/feedback")),
                                                     QStringLiteral("Код"), QStringLiteral("EV3"), nullptr,
                                                     services.prompts.get(), services.clock.get());
        shown->show();
        auto *text = shown->findChild<QPlainTextEdit *>(edit);
        QVERIFY(text);
        // A known text goes in first, so one lost or added character shows in the comparison.
        text->setPlainText(QStringLiteral("Робот едет"));
        QApplication::setActiveWindow(shown.get());
        pasteBy(text, path);
        QCOMPARE(text->toPlainText(), QStringLiteral("Робот едет"));
    }

    // Line edits take their own path through the clipboard; they must hold too.
    void lineEdit()
    {
        QLineEdit line(QStringLiteral("поиск"));
        line.show();
        line.setFocus();
        // The key press and the slot are both tried, as the shortcut and a direct call enter the
        // widget at different points.
        QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
        line.paste();
        QCOMPARE(line.text(), QStringLiteral("поиск"));
    }
};

int main(int argc, char **argv)
{
    // Has to come before QApplication, whose constructor connects to the display: the run may
    // first have to move under a virtual one.
    webtest::runUnderDisplay(argc, argv);
    QApplication app(argc, argv);
    EmptyClipboardPasteTest test;
    // QTEST_MAIN would supply this line; with main() written out for the display step it has to be
    // given by hand.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EmptyClipboardPaste.moc"
