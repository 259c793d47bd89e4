// The real main window's program ports command and commands dock, offscreen.
#include "TestPrompts.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindow.h"
#include "arduino/reference/ArduinoReference.h"
#include "core/Theme.h"
#include "editor/CommandDocks.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

using namespace studio;

namespace {

// Searches the whole object tree under root, so it also finds actions owned by nested widgets, and
// returns the first exact text match or null. The text must equal the visible caption, ellipsis
// included.
QAction *actionWithText(QWidget *root, const QString &text)
{
    // The list from findChildren is recursive by default, which is why callers can pass the window
    // itself.
    for (QAction *action : root->findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Runs f on the next modal dialog the event loop shows, then closes it.
void whenDialogOpens(std::function<void(QDialog *)> f)
{
    // The look happens once, on the first pass of the event loop after this call. Callers
    // therefore have to queue it before they trigger the action: a modal dialog blocks inside its
    // own event loop, and that loop is what fires the timer. If no modal dialog is up at that
    // moment, f is not run.
    QTimer::singleShot(0, qApp, [f] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() && dialog->isModal()) {
                f(dialog);
                // f may already have closed the dialog, for example by clicking Save. Rejecting
                // one that is still open lets the blocked trigger() return, so the test can go on.
                if (dialog->isVisible())
                    dialog->reject();
                return;
            }
        }
    });
}

// Returns the full path, or an empty string if the file can't be opened. The local QFile closes on
// return, so the text is on disk before the caller opens the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return file.fileName();
}

// Counts the top-level items that are not hidden, so the result drops when a filter hides
// categories without removing them.
int topLevelTexts(QTreeWidget *tree)
{
    int visible = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visible += tree->topLevelItem(i)->isHidden() ? 0 : 1;
    return visible;
}

} // namespace

class MainWindowSourcesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The default QSettings constructor builds its location from these names, so they are set
        // before init() first uses it.
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }
    // Runs before each test function and each data row, so settings saved by one window don't
    // reach the next.
    void init() { QSettings().clear(); }

    void sketchPortsDialogSavesIntoTheSketch()
    {
        const Services services = testServices();
        MainWindow window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        QTemporaryDir dir;
        const QString sketch = writeFile(dir, "blink.ino", "void setup() {}\nvoid loop() {}\n");
        QVERIFY(window.code().openSource(sketch, "UNO"));
        auto *editor = window.findChild<QTabWidget *>("editorTabs")->currentWidget();
        auto *text = qobject_cast<QPlainTextEdit *>(editor);
        QVERIFY(text);

        QAction *ports = actionWithText(&window, "Настроить порты…");
        QVERIFY(ports);
        // Stays -1 if the dialog never opens or has no ports table, which then fails the row count
        // check below.
        int rows = -1;
        QString title;
        // The lambda only records values and the checks come after trigger(). A failing QCOMPARE
        // inside it would leave just the lambda, not the test.
        whenDialogOpens([&](QDialog *dialog) {
            title = dialog->windowTitle();
            auto *table = dialog->findChild<QTableWidget *>("programPortsTable");
            rows = table ? table->rowCount() : -1;
            if (!table)
                return;
            // Names the pin of the first row, giving the save something to write into the sketch.
            table->item(0, 1)->setText("ledPin");
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        });
        ports->trigger();
        // 20 is the board's 14 digital pins, 0 to 13, plus its 6 analog ones, A0 to A5.
        QCOMPARE(rows, 20); // the Uno's pins
        QVERIFY2(title.endsWith("blink.ino"), qPrintable(title));
        // Read from the open editor, where the new name has to appear as soon as the dialog is
        // saved.
        QVERIFY2(text->toPlainText().contains("ledPin"), qPrintable(text->toPlainText()));
        QVERIFY(QFile(sketch).open(QIODevice::ReadOnly)); // the file itself is left to the editor's save
    }

    void exampleProgramHandsOverToTheRobotPorts()
    {
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        QVERIFY(window.code().openSource(
            QStringLiteral(KV_STAGE_DIR) + "/resources/examples/first-project/first-project.cpp", "EV3"));
        bool pinDialog = false;
        whenDialogOpens([&](QDialog *dialog) { pinDialog = dialog->objectName() == "programPortsDialog"; });
        actionWithText(&window, "Настроить порты…")->trigger();
        // When trigger() opens no dialog, the queued look is still pending. Running it here gives
        // it its chance before the check, and while pinDialog, which it holds by reference, still
        // exists.
        QCoreApplication::processEvents();
        QVERIFY(!pinDialog); // an EV3 program's ports are the robot's, not a pin table
        // The scripted prompts log what the window asks, so zero means the hand-over happened
        // without a question to the user.
        QCOMPARE(prompts.requests().size(), 0);
    }

    void commandsDockShowsTheProgramsTree()
    {
        const Services services = testServices();
        MainWindow window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        auto *tree = window.findChild<QTreeWidget *>("commandsTree");
        auto *dock = window.findChild<QDockWidget *>("commandsDock");
        QVERIFY(tree && dock);
        QVERIFY(window.code().openSource(
            QStringLiteral(KV_STAGE_DIR) + "/resources/examples/first-project/first-project.cpp", "EV3"));
        QVERIFY(tree->topLevelItemCount() > 0); // the EV3 reference, by category
        QCOMPARE(dock->windowTitle(), QString("Команды LEGO · EV3"));
        const QString key = tree->property("platformContext").toString();
        QVERIFY(!key.isEmpty());

        // A second refresh with the same key keeps the tree's items.
        QTreeWidgetItem *first = tree->topLevelItem(0);
        // The comparison below is by pointer: the same first item has to survive, not an equal one
        // built anew.
        window.code().refreshCommandTree();
        QCOMPARE(tree->topLevelItem(0), first);

        // Only the essential commands once the scope button is switched off:
        // fewer categories show than with all of them, as at the start.
        auto *scope = window.findChild<QPushButton *>("commandScope");
        // Checked means all commands are shown. The caption names what the next click will do, so
        // it offers the essential ones now and all of them after the click.
        QVERIFY(scope->isChecked());
        QCOMPARE(scope->text(), QString("Только основные команды"));
        const int all = topLevelTexts(tree);
        scope->click();
        QCOMPARE(scope->text(), QString("Показать все команды"));
        const int essential = topLevelTexts(tree);
        // Both bounds matter: zero would mean the filter hid everything, and a count equal to all
        // would mean it hid no category.
        QVERIFY2(essential > 0 && essential < all, qPrintable(QString("%1 of %2").arg(essential).arg(all)));
    }

    // A BASIC program gets its own catalogue in the tree (it was an empty
    // branch).
    void basicAndPythonCatalogues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("command");
        QTest::newRow("BASIC") << "a.bas" << QByteArray("Motor.Start(\"B\", 40)\n") << "Motor.Start";
    }

    void basicAndPythonCatalogues()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, command);
        const Services services = testServices();
        MainWindow window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        QTemporaryDir dir;
        // The platform is "EV3" here as for the C++ example, so the choice of catalogue has to
        // come from the file itself.
        QVERIFY(window.code().openSource(writeFile(dir, name, text), "EV3"));
        window.code().refreshCommandTree();
        auto *tree = window.findChild<QTreeWidget *>("commandsTree");
        bool found = false;
        // Walks items at every depth, hidden ones too, and stops at the first hit. A substring
        // match is enough, so a label may carry more than the command name.
        for (QTreeWidgetItemIterator it(tree); *it && !found; ++it)
            found = (*it)->text(0).contains(command);
        QVERIFY2(found, qPrintable(command));
    }

    // An Uno sketch gets the Arduino branch: the essential groups, keyed
    // "ino:" with the reference entry behind each item.
    void unoSketchShowsTheArduinoCommands()
    {
        const Services services = testServices();
        MainWindow window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        QTemporaryDir dir;
        QVERIFY(window.code().openSource(writeFile(dir, "drive.ino", "void setup() {}\nvoid loop() {}\n"), "UNO"));
        window.code().refreshCommandTree();
        auto *tree = window.findChild<QTreeWidget *>("commandsTree");
        auto *dock = window.findChild<QDockWidget *>("commandsDock");
        QCOMPARE(dock->windowTitle(), QString("Команды Arduino Uno"));
        // Stays null if no top-level item has this caption, and the check after the loop then
        // fails before anything is dereferenced.
        QTreeWidgetItem *essential = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == QString("Основные команды"))
                essential = tree->topLevelItem(i);
        QVERIFY(essential && essential->childCount() > 0);
        QStringList keys;
        // A std::function held by reference lets the lambda call itself. A failed check inside
        // leaves only the current call, but still marks the test as failed.
        std::function<void(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *item) {
            for (int i = 0; i < item->childCount(); ++i) {
                QTreeWidgetItem *child = item->child(i);
                // An item with children is a group, so only its leaves are checked and collected.
                if (child->childCount() > 0) {
                    visit(child);
                    continue;
                }
                const QString key = child->data(0, Qt::UserRole).toString();
                QVERIFY2(key.startsWith("ino:"), qPrintable(child->text(0) + " " + key));
                // The reference entry travels with the item as a JSON object, and its snippet must
                // not be empty.
                QVERIFY(!child->data(0, Qt::UserRole + 2).toJsonObject().value("snippet").toString().isEmpty());
                keys << child->text(0);
            }
        };
        visit(essential);
        // Exactly one match also rules out a command listed twice among the essential groups.
        QVERIFY2(keys.filter("digitalWrite").size() == 1, qPrintable(keys.join(", ")));
        // The bracket keeps delayMicroseconds( from counting as a second match.
        QVERIFY2(keys.filter("delay(").size() == 1, qPrintable(keys.join(", ")));

        // With the help open, choosing an item shows its Arduino reference page.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Opens the help with a placeholder page, so the final comparison passes only if the
        // selection replaced it.
        CommandBrowser::showGeneratedHelp(&window, "Справка", [] { return QString("<p>-</p>"); });
        QTreeWidgetItem *item = essential;
        // Follows first children down to a leaf, because the leaves are the items shown above to
        // carry a reference entry.
        while (item->childCount() > 0)
            item = item->child(0);
        tree->setCurrentItem(item, 0);
        auto *browser = window.findChild<QTextBrowser *>("commandHelpBrowser");
        QVERIFY(browser);
        QTextDocument expected;
        // The expected page goes through a QTextDocument too, so both sides are compared as plain
        // text after the same HTML conversion, with the theme the application uses now.
        expected.setHtml(arduino::referenceHelpHtml(item->data(0, Qt::UserRole + 2).toJsonObject(), isLightTheme()));
        QCOMPARE(browser->toPlainText(), expected.toPlainText());
    }

private:
    // Holds the settings directory and, as a member, outlives all the test functions.
    QTemporaryDir m_dir;
};

QTEST_MAIN(MainWindowSourcesTest)
#include "tst_MainWindowSources.moc"
