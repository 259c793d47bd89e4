// The page's commands that ask the user (through scripted prompts) or open
// menus: save and open, source files, the context menu, undo routing, the
// rotation handle and pin tooltips.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/SceneItems.h"
#include "editor/CodeEditor.h"
#include "arduino/workspace/DiagramView.h"
#include "core/Prompts.h"

#include "WorkspaceFixture.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace studio;
using namespace studio::arduino;

namespace {

using kvtest::part;

// Each test drives a freshly shown workspace window through its public commands and reads the
// outcome back from the document, the tabs, the status label and the recorded prompts. Answers are
// queued in the scripted prompts before an action is triggered, because the question is asked and
// answered while trigger() or click() is still running. Widgets and actions are reached by object
// name, so those names are part of what the tests rely on. A new Page per test or data row keeps
// documents, undo history and queued answers apart, while settings and saved files live in one
// temporary folder shared by the whole run.
struct Page
{
    CircuitWorkspace workspace;
    ScriptedPrompts prompts;
    Page()
    {
        // Installed before any command runs, so that questions go to the script instead of opening
        // a dialog that would wait for a user.
        workspace.setPrompts(&prompts);
        workspace.resize(1200, 800);
        workspace.show();
        // Processes events until the window is really on screen; the mouse, focus and popup steps
        // of the tests depend on a shown and laid out window.
        QVERIFY2(QTest::qWaitForWindowExposed(&workspace), "workspace not shown");
    }
    // Returns null when no action has this object name, and callers use the result directly, so
    // renaming an action in the workspace means changing the name here too.
    QAction *action(const char *name) { return workspace.findChild<QAction *>(QLatin1String(name)); }
    DiagramView *view() { return workspace.findChild<DiagramView *>(QStringLiteral("circuitView")); }
    QString status() { return workspace.findChild<QLabel *>(QStringLiteral("circuitStatus"))->text(); }
    // Brings the circuit page to the front and gives the view a known position. Without the reset,
    // a zoom chosen by the page would change how far apart scene points lie in the viewport. The
    // centre (100, 50) is halfway between the resistor at (0, 0) and the button that one test
    // places at (200, 100), so both can be clicked.
    void showCircuit()
    {
        workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"))->setCurrentIndex(1);
        view()->resetTransform();
        view()->centerOn(100, 50);
    }
    // Finds the part through the item's data slots: slot 0 holds the kind of item and slot 1 the
    // component id. It adds to the current selection and does not clear it first; an unknown id
    // selects nothing.
    void select(const QString &id)
    {
        for (QGraphicsItem *item : view()->scene()->items())
            if (item->data(0).toString() == QLatin1String("circuitPart") && item->data(1).toString() == id)
                item->setSelected(true);
    }
    // Returns the titles in tab order, so a comparison checks the order of the files as well as
    // their names.
    QStringList sourceTabs()
    {
        auto *tabs = workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSources"));
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i)
            names << tabs->tabText(i);
        return names;
    }
};

// The smallest document the tests share: one resistor "r1" at the origin, whose pins are addressed
// as "a" and "b", and one sketch. Each call builds an equal document anew, which lets a test
// compare a written file with a second call. The sketch contains no "//", and the undo test relies
// on that.
CircuitDocument oneResistor()
{
    CircuitDocument document;
    document.physicalContacts = false;
    document.components = {part("r1", "resistor", QPointF(0, 0))};
    document.sources.insert(QStringLiteral("sketch.ino"), QStringLiteral("void setup() {}\nvoid loop() {}\n"));
    return document;
}

} // namespace

// Qt Test runs initTestCase once and then the other slots; a slot with a matching _data function
// runs once per row. The temporary folder outlives the single tests, so a file written by one is
// still there for the next, which is why they use different file names or remove the file first.
class WorkspaceCommandsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    // Redirects everything the workspace could read from or write to the user's profile. The
    // settings path has to be set before the first QSettings object is created, since objects that
    // already exist keep their old location; the value written at the end therefore goes through
    // the new path.
    void initTestCase()
    {
        setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)});
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QStandardPaths::setTestModeEnabled(true);
        // This is the folder that firstSaveProposesNewFilesFolder expects to see in the save
        // dialog.
        QSettings().setValue(QStringLiteral("paths/newFiles"), home.filePath(QStringLiteral("new")));
    }

    // What "Новая" does with unsaved changes, by answer.
    void keepChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveDialogAnswered");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("written");
        QTest::newRow("discard") << int(Prompts::Discard) << false << true << false;
        QTest::newRow("cancel") << int(Prompts::Cancel) << false << false << false;
        // Saving asks twice: first the question, then the file name. Only when both are answered
        // is the file written and the document replaced; in the next row the cancelled file dialog
        // has the same effect as answering Cancel, so the unsaved work stays.
        QTest::newRow("save") << int(Prompts::Save) << true << true << true;
        QTest::newRow("save, dialog cancelled") << int(Prompts::Save) << false << false << false;
    }
    void keepChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, saveDialogAnswered);
        QFETCH(bool, replaced);
        QFETCH(bool, written);
        Page page;
        QVERIFY(page.workspace.replaceDocument(oneResistor()));
        QVERIFY(page.workspace.setSourceFile(QStringLiteral("extra.h"), QStringLiteral("// x\n")));
        // The question appears only for unsaved changes, so the test first makes sure that there
        // are some.
        QVERIFY(page.workspace.isModified());
        const QString target = home.filePath(QStringLiteral("saved.kvcircuit"));
        // The rows share one target. The "save" row leaves the file behind, and the row after it
        // expects that no file exists, so it would fail without this removal.
        QFile::remove(target);
        page.prompts.answerButton(Prompts::Button(answer));
        // A second answer is queued only for Save, because the other answers open no file dialog
        // and would leave it unused, which the last check of this test rejects.
        if (answer == Prompts::Save) {
            if (saveDialogAnswered)
                page.prompts.answerText(target);
            else
                page.prompts.answerCancel();
        }
        page.action("circuitNew")->trigger();
        QCOMPARE(page.prompts.requests().first().text, QStringLiteral("Сохранить изменения схемы и программы?"));
        // A new project has no components, so an empty list means the resistor document was
        // replaced, and a filled one that it was kept.
        QCOMPARE(page.workspace.document().components.isEmpty(), replaced);
        QCOMPARE(QFile::exists(target), written);
        QCOMPARE(page.prompts.unanswered(), 0);
    }

    void newWithoutChangesAsksNothing()
    {
        Page page;
        page.action("circuitNew")->trigger();
        QVERIFY(page.prompts.requests().isEmpty());
    }

    // The project has no path yet, so Save has to ask. The cancelled answer ends the dialog
    // without writing, and the recorded request is then examined. Its directory field carries the
    // folder and the proposed file name together, not the folder alone.
    void firstSaveProposesNewFilesFolder()
    {
        Page page;
        page.prompts.answerCancel();
        page.action("circuitSave")->trigger();
        QCOMPARE(page.prompts.requests().size(), 1);
        const Prompts::Request &asked = page.prompts.requests().first();
        QCOMPARE(asked.title, QStringLiteral("Сохранить проект Arduino"));
        QCOMPARE(asked.directory, QDir(home.filePath("new")).filePath(QStringLiteral("Проект Arduino.kvcircuit")));
        QCOMPARE(asked.filter, QStringLiteral("Проект Arduino (*.kvcircuit)"));
    }

    // Once a project has a path, Save writes there without a question and clears the modified
    // state, while Save As asks and proposes the current path. The source file added in between
    // gives Save something to write.
    void saveWritesToItsPathSaveAsAsks()
    {
        Page page;
        const QString path = home.filePath(QStringLiteral("p.kvcircuit"));
        QString error;
        QVERIFY(page.workspace.saveProjectTo(path, &error));
        QVERIFY(page.workspace.setSourceFile(QStringLiteral("a.h"), QString()));
        page.action("circuitSave")->trigger();
        QVERIFY(page.prompts.requests().isEmpty());
        QVERIFY(!page.workspace.isModified());
        page.prompts.answerCancel();
        page.action("circuitSaveAs")->trigger();
        QCOMPARE(page.prompts.requests().size(), 1);
        QCOMPARE(page.prompts.requests().first().directory, QFileInfo(path).absoluteFilePath());
    }

    // The file is chosen before the question about unsaved changes, so answers are queued in that
    // order. On the first pass a file is picked but the question is answered with Cancel, and the
    // empty document stays. The changes are then still unsaved, so the second pass is asked again,
    // and Discard lets the file load.
    void openAsksForTheFileFirst()
    {
        Page page;
        const QString other = home.filePath(QStringLiteral("other.kvcircuit"));
        QString error;
        QVERIFY(oneResistor().save(other, &error));
        // This unsaved change is what makes the second question appear; an unmodified project
        // would not ask it.
        QVERIFY(page.workspace.setSourceFile(QStringLiteral("a.h"), QString()));
        page.prompts.answerText(other).answerButton(Prompts::Cancel);
        page.action("circuitOpen")->trigger();
        QCOMPARE(page.prompts.requests().size(), 2);
        QCOMPARE(page.prompts.requests().at(0).kind, Prompts::Kind::OpenFile);
        QCOMPARE(page.prompts.requests().at(0).filter,
                 QStringLiteral("Проекты Arduino (*.kvcircuit *.json);;Все файлы (*)"));
        QVERIFY(page.workspace.document().components.isEmpty());
        page.prompts.answerText(other).answerButton(Prompts::Discard);
        page.action("circuitOpen")->trigger();
        QCOMPARE(page.workspace.document().components.size(), 1);
        QCOMPARE(page.workspace.filePath(), QFileInfo(other).absoluteFilePath());
    }

    void sourceFiles()
    {
        Page page;
        // A refused name is reported in the status line and adds no tab; the list compared after
        // the next step would otherwise hold three names.
        page.prompts.answerText(QStringLiteral("bad name.txt"));
        page.workspace.findChild<QPushButton *>(QStringLiteral("arduinoAddSource"))->click();
        QCOMPARE(page.status(), QStringLiteral("Недопустимое имя исходного файла"));
        page.prompts.answerText(QStringLiteral("pins.h"));
        // The same command is reached through the menu action here and through the button above,
        // so both routes are covered.
        page.action("arduinoAddSourceAction")->trigger();
        QCOMPARE(page.sourceTabs(), QStringList({"sketch.ino", "pins.h"}));
        QVERIFY(page.workspace.document().sources.contains(QStringLiteral("pins.h")));
        auto *tabs = page.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSources"));
        page.prompts.answerButton(Prompts::No);
        // Emitting the signal stands for a click on the tab's close button. Index 1 is "pins.h";
        // after No the tab stays, after Yes both the tab and the document's source disappear.
        emit tabs->tabCloseRequested(1);
        QCOMPARE(page.sourceTabs().size(), 2);
        page.prompts.answerButton(Prompts::Yes);
        emit tabs->tabCloseRequested(1);
        QCOMPARE(page.sourceTabs(), QStringList{"sketch.ino"});
        QVERIFY(!page.workspace.document().sources.contains(QStringLiteral("pins.h")));
        // The last remaining file is refused before any question is asked: no answer is queued for
        // this step, and the outcome is only a status message.
        emit tabs->tabCloseRequested(0);
        QCOMPARE(page.status(), QStringLiteral("В проекте должен остаться хотя бы один исходный файл"));
        QCOMPARE(page.sourceTabs(), QStringList{"sketch.ino"});
        QCOMPARE(page.prompts.unanswered(), 0);
    }

    // One undo action serves two histories, and the visible page decides which. With the code page
    // active it takes back typed text and leaves the two parts alone; after the switch to the
    // circuit page it takes back the added LED, and the count goes from 2 to 1.
    void undoFollowsThePage()
    {
        Page page;
        QVERIFY(page.workspace.replaceDocument(oneResistor()));
        // addComponent returns the new part's id, and an empty one means that nothing was added.
        // This is the step that the circuit undo later reverts.
        QVERIFY(!page.workspace.addComponent(QStringLiteral("led"), QPointF(200, 0)).isEmpty());
        auto *editor = qobject_cast<QPlainTextEdit *>(
            page.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSources"))->currentWidget());
        editor->setFocus();
        // Real key events are sent, so that the text enters the editor's own undo history as
        // typing would.
        QTest::keyClicks(editor, QStringLiteral("//"));
        QVERIFY(page.workspace.isCodePageActive());
        page.action("circuitUndo")->trigger();
        QCOMPARE(page.workspace.document().components.size(), 2);
        QVERIFY(!page.workspace.document().sources.value(QStringLiteral("sketch.ino")).contains(QStringLiteral("//")));
        page.showCircuit();
        page.action("circuitUndo")->trigger();
        QCOMPARE(page.workspace.document().components.size(), 1);
    }

    // Exporting twice to the same place must not overwrite the first result: each export gets a
    // folder of its own. The status text shows only the file name while its tooltip holds the full
    // path, so the paths are collected from the tooltip.
    void exportTwiceMakesTwoFolders()
    {
        Page page;
        QVERIFY(page.workspace.replaceDocument(oneResistor()));
        QTemporaryDir target;
        auto *button = page.workspace.findChild<QPushButton *>(QStringLiteral("arduinoExportSketch"));
        auto *status = page.workspace.findChild<QLabel *>(QStringLiteral("circuitStatus"));
        QStringList sketches;
        for (int i = 0; i < 2; ++i) {
            page.prompts.answerText(target.path());
            button->click();
            QVERIFY(status->text().startsWith(QStringLiteral("Сохранён скетч: ")));
            sketches << status->toolTip();
            QVERIFY2(QFileInfo(sketches.last()).isFile(), qPrintable(sketches.last()));
            QCOMPARE(status->text(), QStringLiteral("Сохранён скетч: ") + QFileInfo(sketches.last()).fileName());
        }
        QCOMPARE(page.prompts.requests().first().title, QStringLiteral("Куда сохранить папку скетча"));
        QVERIFY(QFileInfo(sketches.at(0)).absolutePath() != QFileInfo(sketches.at(1)).absolutePath());
        QFile first(sketches.at(0));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(first.readAll()), oneResistor().sources.value(QStringLiteral("sketch.ino")));
        // A cancelled folder choice writes nothing.
        page.prompts.answerCancel();
        button->click();
        // Still two folders, one for each of the two exports; the cancelled choice has added none.
        QCOMPARE(QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    }

    // Minimap visibility belongs to each editor, and the single button shows the state of the
    // current one. Switching tabs must therefore update the button without carrying the first
    // editor's setting over to the second.
    void minimapFollowsTheCurrentEditor()
    {
        Page page;
        CircuitDocument document = oneResistor();
        document.sources.insert(QStringLiteral("pins.h"), QStringLiteral("#pragma once\n"));
        QVERIFY(page.workspace.replaceDocument(document));
        auto *tabs = page.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSources"));
        auto *minimap = page.workspace.findChild<QPushButton *>(QStringLiteral("arduinoCodeMinimap"));
        QCOMPARE(tabs->count(), 2);
        tabs->setCurrentIndex(0);
        auto *first = qobject_cast<CodeEditor *>(tabs->widget(0));
        auto *second = qobject_cast<CodeEditor *>(tabs->widget(1));
        QVERIFY(first && second);
        const bool before = second->isMinimapVisible();
        // The new state is the opposite of whatever the editor starts with, so the test forces a
        // real change without depending on the default.
        minimap->setChecked(!first->isMinimapVisible());
        QCOMPARE(first->isMinimapVisible(), minimap->isChecked());
        tabs->setCurrentIndex(1);
        QCOMPARE(second->isMinimapVisible(), before);
        QCOMPARE(minimap->isChecked(), before);
        tabs->setCurrentIndex(0);
        QCOMPARE(minimap->isChecked(), first->isMinimapVisible());
        QVERIFY(minimap->isEnabled());
    }

    void homeEndsDrawingSilently()
    {
        Page page;
        QVERIFY(page.workspace.replaceDocument(oneResistor()));
        page.showCircuit();
        const QPointF pin = page.workspace.document().pinPosition({"r1", "a"});
        // Mouse events of a graphics view arrive at its viewport, and mapFromScene gives viewport
        // coordinates, so the click is sent there and not to the view itself.
        QTest::mouseClick(page.view()->viewport(), Qt::LeftButton, {}, page.view()->mapFromScene(pin));
        const QString drawing = page.status();
        // The spy has to exist before the action runs, because it records only the signals emitted
        // after its creation.
        QSignalSpy closing(&page.workspace, &CircuitWorkspace::closeRequested);
        page.action("circuitHome")->trigger();
        QCOMPARE(closing.size(), 1);
        QCOMPARE(page.status(), drawing);
        // Drawing has ended: the next pin starts a new wire instead of ending one.
        const QPointF other = page.workspace.document().pinPosition({"r1", "b"});
        QTest::mouseClick(page.view()->viewport(), Qt::LeftButton, {}, page.view()->mapFromScene(other));
        QCoreApplication::processEvents();
        // If the wire begun at pin "a" were still open, the click on pin "b" would have completed
        // it and the list would hold one wire.
        QVERIFY(page.workspace.document().wires.isEmpty());
    }

    void heldControlEndsWithoutARelease_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("window deactivated") << "deactivate";
    }
    // Holding the mouse on a push button closes its contact only for as long as it is held. If the
    // release never arrives, Escape or the loss of the window's focus has to open the contact
    // again, and neither the press nor its end may appear in the undo history.
    void heldControlEndsWithoutARelease()
    {
        QFETCH(QString, how);
        Page page;
        CircuitDocument document = oneResistor();
        document.components.append(part("b1", "button", QPointF(200, 100)));
        QVERIFY(page.workspace.replaceDocument(document));
        page.showCircuit();
        PartItem *item = nullptr;
        for (QGraphicsItem *graphic : page.view()->scene()->items())
            if (auto *p = dynamic_cast<PartItem *>(graphic); p && p->id == QLatin1String("b1"))
                item = p;
        QVERIFY(item && !item->controls.isEmpty());
        // The control's rectangle is in the part's own coordinates, so its centre goes first to
        // the scene and then to the viewport.
        const QPoint at = page.view()->mapFromScene(item->mapToScene(item->controls.first().rect.center()));
        QTest::mousePress(page.view()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(page.workspace.document().component("b1")->parameters.value("closed").toBool());
        if (how == QLatin1String("escape")) {
            QTest::keyClick(page.view()->viewport(), Qt::Key_Escape);
        } else {
            // The event is delivered directly and handled before sendEvent returns, so the test
            // does not depend on how the window system moves focus.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(page.workspace.window(), &deactivate);
        }
        QVERIFY(!page.workspace.document().component("b1")->parameters.value("closed").toBool());
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        // The release that follows changes nothing more.
        QTest::mouseRelease(page.view()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!page.workspace.document().component("b1")->parameters.value("closed").toBool());
    }

    void contextMenus_data()
    {
        QTest::addColumn<bool>("onPart");
        QTest::addColumn<QStringList>("actions");
        // The empty string is the entry without an object name between the info action and the
        // editing actions; the comparison checks order as well as content.
        QTest::newRow("part") << true
                              << QStringList(
                                     {"circuitComponentInfo", "", "circuitRotate", "circuitCopy", "circuitDelete"});
        QTest::newRow("empty space") << false << QStringList({"circuitFit"});
    }
    void contextMenus()
    {
        QFETCH(bool, onPart);
        QFETCH(QStringList, actions);
        Page page;
        QVERIFY(page.workspace.replaceDocument(oneResistor()));
        page.showCircuit();
        QStringList shown;
        // Armed before the event is sent, because sendEvent does not return while the menu is
        // open. The timer fires in the menu's own event loop, collects the names and closes the
        // menu, and only then does the test go on to compare them.
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->objectName(), QStringLiteral("circuitContextMenu"));
            for (QAction *action : menu->actions())
                shown << action->objectName();
            menu->close();
        });
        // A pin gives its part.
        const QPointF at = onPart ? page.workspace.document().pinPosition({"r1", "a"}) : QPointF(300, 300);
        // The event needs the same point twice, in viewport and in global coordinates; they must
        // agree, as one serves to find the item and the other to place a menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, page.view()->mapFromScene(at),
                                page.view()->viewport()->mapToGlobal(page.view()->mapFromScene(at)));
        QApplication::sendEvent(page.view()->viewport(), &event);
        QCOMPARE(shown, actions);
        // Opening the menu on an unselected part also selects it, which gives the menu's commands
        // their target.
        if (onPart)
            QVERIFY(page.view()->scene()->selectedItems().size() == 1);
    }

    // The help request must carry the type of the card under the cursor. The type is read from the
    // card's user data beforehand and compared with the signal's first argument.
    void cardMenuAsksForHelp()
    {
        Page page;
        page.showCircuit();
        auto *cards = page.workspace.findChild<QListWidget *>(QStringLiteral("componentCards"));
        QVERIFY(cards->count() > 0);
        const QString type = cards->item(0)->data(Qt::UserRole).toString();
        QSignalSpy help(&page.workspace, &CircuitWorkspace::componentHelpRequested);
        QTimer::singleShot(0, this, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *info = menu->findChild<QAction *>(QStringLiteral("catalogComponentInfo"));
            QVERIFY(info);
            // The entry is chosen by keyboard: once it is the active one, Return triggers it and
            // closes the menu, which lets the emit below return.
            menu->setActiveAction(info);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit cards->customContextMenuRequested(cards->visualItemRect(cards->item(0)).center());
        QCOMPARE(help.count(), 1);
        QCOMPARE(help.first().first().toString(), type);
        // This point lies outside the cards, so no menu may open and the count stays at 1. No
        // timer is armed for this step, hence nothing would close a menu if one did.
        emit cards->customContextMenuRequested(QPoint(-50, -50));
        QCOMPARE(help.count(), 1);
    }

    void rotationHandleFollowsSelection()
    {
        Page page;
        QVERIFY(page.workspace.replaceDocument(oneResistor()));
        page.showCircuit();
        // Counts the scene items tagged as rotation handles, each match adding 1. Counting shows a
        // duplicate handle too, which a plain search would miss.
        auto handles = [&] {
            int n = 0;
            for (QGraphicsItem *item : page.view()->scene()->items())
                n += item->data(0).toString() == QLatin1String("circuitRotationHandle");
            return n;
        };
        QCOMPARE(handles(), 0);
        page.select(QStringLiteral("r1"));
        // The handle may follow the selection only after events have been processed, so the count
        // is polled. The 60 seconds are an upper limit; the wait ends as soon as the count
        // matches.
        QTRY_COMPARE_WITH_TIMEOUT(handles(), 1, 60000);
        page.view()->scene()->clearSelection();
        QTRY_COMPARE_WITH_TIMEOUT(handles(), 0, 60000);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(WorkspaceCommandsTest)
#include "tst_workspacecommands.moc"
