// The window-wide edit shortcuts: undo and redo reach the field on the 2D
// tab and the code editor elsewhere; find and replace open its search panel;
// the code page's minimap button shows the editor's map.
#include "Run2DProbe.h"

#include "canvas/Canvas.h"
#include "editor/CodeEditor.h"
#include "editor/CodeSearchPanel.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace studio;

// Each case builds its own window from testServices(), brings one page or tab to the front,
// changes something there and then drives the window from outside. Undo, redo and find are fired
// through their registered actions and not by key press, so what is tested is which widget the
// command reaches. The text of the editor or the scene of the field is compared before and after.
// initTestCase hands useTestHome a temporary folder that lives as long as the test object, and
// QTest runs it before any case builds a window.
class EditCommandsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

    // Returns the path of a small C++ program in dir, or an empty string when the file can't be
    // opened for writing, which the callers check. The QFile closes in its destructor, so the text
    // is on disk before a caller opens the path.
    static QString writeProgram(const QTemporaryDir &dir)
    {
        QFile file(dir.filePath("drive.cpp"));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("int main() { return 0; }\n");
        return file.fileName();
    }

    // The tests trigger the result at once, so name has to be an id that the window has
    // registered.
    static QAction *action(Run2DProbe &window, const char *name)
    {
        return window.shell().actionRegistry.action(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisEditCommands"); }

    void codeEditorTakesUndoAndSearch()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        const QString path = writeProgram(dir);
        QVERIFY(!path.isEmpty());
        // The target of undo depends on the page and tab in front, so both are chosen before any
        // action is triggered.
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        QVERIFY(window.code().openSource(path, "EV3"));
        // The opened program is expected to be the current tab; any other widget there makes the
        // cast null and fails the next check.
        auto *editor = qobject_cast<CodeEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        const QString before = editor->toPlainText();
        editor->moveCursor(QTextCursor::End);
        // An insert through the cursor leaves an undo step, whereas setPlainText() would clear the
        // history that edit.undo needs.
        editor->insertPlainText("// more\n");
        QVERIFY(editor->toPlainText() != before);

        action(window, "edit.undo")->trigger();
        QCOMPARE(editor->toPlainText(), before);
        action(window, "edit.redo")->trigger();
        QVERIFY(editor->toPlainText().endsWith("// more\n"));

        // The panel may not exist before the first search, so null counts as hidden. isVisibleTo()
        // asks whether it would show if the editor did; this case never shows the window, so
        // isVisible() could not tell the two states apart.
        QVERIFY(!editor->searchPanelWidget() || !editor->searchPanelWidget()->isVisibleTo(editor));
        action(window, "edit.find")->trigger();
        QVERIFY(editor->searchPanelWidget() && editor->searchPanelWidget()->isVisibleTo(editor));
    }

    // The code page's minimap button shows and hides the current editor's map.
    void minimapButtonTogglesTheMap()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        const QString path = writeProgram(dir);
        QVERIFY(!path.isEmpty());
        window.show();
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        QVERIFY(window.code().openSource(path, "EV3"));
        auto *editor = qobject_cast<CodeEditor *>(window.shell().editorTabs->currentWidget());
        auto *button = window.findChild<QToolButton *>("codeMinimapButton");
        QVERIFY(editor && button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The map is compared with the button's own state and not with a fixed value, so the case
        // holds whichever way the map starts. For a button that starts unchecked, the first click
        // compares true with true and the second false with false.
        QCOMPARE(editor->isMinimapVisible(), button->isChecked());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(editor->isMinimapVisible(), button->isChecked());
    }

    void fieldTakesUndoOnTheTwoDTab()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        Canvas *canvas = window.shell().canvas;
        QVERIFY(canvas);
        // The whole scene is kept, because recordUndo() below takes it as the state to go back to.
        const QJsonObject before = window.fieldWorld().scene();
        QJsonObject scene = before;
        QJsonArray items = scene.value("items").toArray();
        items.append(QJsonObject{{"type", "wall"}, {"id", "w1"}, {"x1", 100}, {"y1", 100}, {"x2", 900}, {"y2", 100}});
        scene.insert("items", items);
        canvas->commitScene(scene, -1);
        canvas->recordUndo(before);
        QCOMPARE(canvas->undoCount(), 1);
        QCOMPARE(window.fieldWorld().scene().value("items").toArray().size(), items.size());

        action(window, "edit.undo")->trigger();
        // Only the number of items is compared: with n items at first it must go n + 1, n, n + 1
        // over the commit, the undo and the redo.
        QCOMPARE(window.fieldWorld().scene().value("items").toArray().size(), before.value("items").toArray().size());
        action(window, "edit.redo")->trigger();
        QCOMPARE(window.fieldWorld().scene().value("items").toArray().size(), items.size());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included after it; without that
// line the meta-object would be undefined at link time.
QTEST_MAIN(EditCommandsTest)
#include "tst_EditCommands.moc"
