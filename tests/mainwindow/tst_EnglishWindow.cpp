// The real window in English (under xvfb, as its web pages take part): on
// each page, and in each dialog the menus and the 2D page open, the texts of
// widgets, menus, actions, items, headers and tool tips carry no Cyrillic
// outside the user's own content; the pages' screenshots are written when
// KV_SCREENSHOT_DIR names a folder.
#include "HelpPicture.h"
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "../web/PageScript.h"
#include "../web/WebTestMain.h"

#include "arduino/circuit/Damage.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/reference/ComponentReference.h"
#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicLayout.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/Localization.h"
#include "core/TranslateHtml.h"
#include "editor/CommandDocks.h"
#include "editor/Ev3CommandHelp.h"
#include "editor/Ev3CommandPage.h"
#include "mainwindow/UnoPinsDialog.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QWebEngineView>
#include <QApplication>
#include <QFileInfo>
#include <QDialog>
#include <QStatusBar>
#include <QTableWidget>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Gathers the visible texts of windows, dialogs and prompts as "place: text" entries and fails
// when one holds a Cyrillic letter. The walkers for widgets, menus and trees hand their texts to
// addText(), which keeps only the offending ones, so an empty list is a pass. russianInDialogs()
// runs the same walk from a timer while an action holds a modal dialog open, and russianPrompts()
// covers the questions the scripted prompts answered unseen. Web pages and text views are passed
// over by the walk and read directly. initTestCase must set the language, translator and resource
// folders before the first window is built.
const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

// User content: what the user wrote or opened (editors, pages, help pages
// of the installation written in Russian, file and project names).
bool userContent(const QWidget *w)
{
    // The parents count as well, because the walk also meets the inner children of an editor or
    // web view, such as its viewport. A QTextBrowser is a QTextEdit, so help pages are passed over
    // here too, and their cases read the text themselves.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const QPlainTextEdit *>(p) || qobject_cast<const QTextEdit *>(p)
            || qobject_cast<const QWebEngineView *>(p))
            return true;
    return false;
}

// The test's home and scratch folders: paths under them name the user's own
// files and folders.
QStringList userFolders;

// Takes text by value, because the user's paths are cut out of it before the test. A message that
// names a file with a Cyrillic name under the home folder is therefore not reported, while
// Cyrillic in the words around the path still is.
void addText(QStringList &found, const QString &where, QString text)
{
    // The folder is escaped, as a path may hold a dot or a plus sign, which mean something else in
    // a pattern. The match runs on from the folder to the next white space and so takes the file's
    // name with it.
    for (const QString &folder : std::as_const(userFolders))
        text.replace(QRegularExpression(QRegularExpression::escape(folder) + u"\\S*"_s), u"<path>"_s);
    // Clean and empty texts leave no trace, so the callers pass whatever a widget returns without
    // looking at it first.
    if (text.contains(cyrillic))
        found << where + u": "_s + text;
}

void walkMenu(QStringList &found, QMenu *menu, const QString &path)
{
    // Each language is listed under its own name.
    if (menu->title() == Localization::tr("Язык интерфейса"))
        return;
    for (QAction *action : menu->actions()) {
        if (!action->isVisible())
            continue;
        const QString here = path + u" > "_s + action->text();
        addText(found, u"menu "_s + path, action->text());
        // Without a tool tip of its own an action returns one made from its text. A tip equal to
        // the text less its ampersands is passed as empty, so one missing translation isn't
        // reported twice.
        addText(found, u"menu tip "_s + here,
                action->toolTip() == action->text().remove(u'&') ? QString() : action->toolTip());
        if (action->menu())
            walkMenu(found, action->menu(), here);
    }
}

// A command's call form is code: its string defaults stay as the runtime
// writes them (ScreenQuestion(question, left = "Нет", right = "Да")).
QString withoutCallStrings(const QString &text)
{
    // Tried on one line at a time: a line is a call when it starts with a Latin identifier and a
    // bracket and ends with the closing bracket. Say(text = "Да") loses its string and passes,
    // while a Russian label with a bracketed unit doesn't match and is still reported.
    static const QRegularExpression call(u"^[A-Za-z_]\\w*\\(.*\\)$"_s);
    // The match stops at the next quotation mark, so with two strings in a call each goes by
    // itself and the parameter names between them are still checked.
    static const QRegularExpression literal(u"\"[^\"]*\""_s);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (call.match(line).hasMatch())
            line.remove(literal);
    return lines.join(u'\n');
}

void walkTreeItem(QStringList &found, const QString &where, QTreeWidgetItem *item)
{
    // A hidden item ends the walk for its whole branch, as its children don't show either. A
    // folded item is still read, because folding is not hiding.
    if (item->isHidden())
        return;
    for (int c = 0; c < item->columnCount(); ++c) {
        addText(found, where, withoutCallStrings(item->text(c)));
        addText(found, where + u" tip"_s, withoutCallStrings(item->toolTip(c)));
    }
    for (int i = 0; i < item->childCount(); ++i)
        walkTreeItem(found, where, item->child(i));
}

// The Cyrillic texts a window or dialog shows now, each with where it is:
// widget texts, tool tips, menus, tabs, tree, list and table items, headers,
// window titles and the status bar.
QStringList russianTexts(QWidget &root)
{
    QStringList found;
    addText(found, u"window title"_s, root.windowTitle());
    // findChildren() goes down through the whole tree but leaves out the root itself, so the root
    // is put in front.
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets.prepend(&root);
    for (QWidget *w : widgets) {
        // Visibility is asked relative to the root, which works even when the root itself isn't on
        // screen. Widgets on a page or tab that is not in front count as hidden, so a test has to
        // bring each one forward and walk again.
        if ((w != &root && !w->isVisibleTo(&root)) || userContent(w))
            continue;
        // The class and object name stand in front of each text, so that a failure tells which
        // widget to look for.
        const QString name = QString::fromLatin1(w->metaObject()->className()) + u" "_s + w->objectName();
        // These are separate tests and not an else chain, because one widget can match several: a
        // QToolButton is also a QAbstractButton, and a QSpinBox also a QAbstractSpinBox.
        if (auto *label = qobject_cast<QLabel *>(w))
            addText(found, name, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            addText(found, name, button->text());
        if (auto *button = qobject_cast<QToolButton *>(w); button && button->menu())
            walkMenu(found, button->menu(), name);
        if (auto *button = qobject_cast<QPushButton *>(w); button && button->menu())
            walkMenu(found, button->menu(), name);
        if (auto *box = qobject_cast<QGroupBox *>(w))
            addText(found, name, box->title());
        // Only the placeholder is the studio's; what stands in the line itself may be the user's.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            addText(found, name, edit->placeholderText());
        // The special value text is shown in place of the number when the box stands at its
        // minimum, so it would be missed by reading the present text.
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            addText(found, name, spin->specialValueText());
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            addText(found, name, spin->prefix() + spin->suffix());
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(w))
            addText(found, name, spin->prefix() + spin->suffix());
        // Each language is listed under its own name.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->objectName() != u"interfaceLanguage"_s)
            for (int i = 0; i < combo->count(); ++i)
                addText(found, name, combo->itemText(i));
        if (auto *tabs = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                addText(found, name, tabs->tabText(i));
                addText(found, name + u" tip"_s, tabs->tabToolTip(i));
            }
        if (auto *dock = qobject_cast<QDockWidget *>(w))
            addText(found, name, dock->windowTitle());
        // A dialog whose parent lies inside the root turns up among its children, and its title is
        // a text of its own.
        if (w != &root && w->isWindow())
            addText(found, name + u" title"_s, w->windowTitle());
        // Trees: the categories and commands the studio lists.
        if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            if (QTreeWidgetItem *header = tree->headerItem(); header && !tree->isHeaderHidden())
                for (int c = 0; c < header->columnCount(); ++c)
                    addText(found, name + u" header"_s, header->text(c));
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                walkTreeItem(found, name, tree->topLevelItem(i));
        }
        if (auto *list = qobject_cast<QListWidget *>(w))
            for (int i = 0; i < list->count(); ++i)
                if (!list->item(i)->isHidden()) {
                    addText(found, name, list->item(i)->text());
                    addText(found, name + u" tip"_s, list->item(i)->toolTip());
                }
        if (auto *table = qobject_cast<QTableWidget *>(w)) {
            // A header or cell that was never set gives a null item, both here and in the rows
            // below.
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem *header = table->horizontalHeaderItem(c))
                    addText(found, name + u" header"_s, header->text());
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (QTableWidgetItem *item = table->item(r, c))
                        addText(found, name, item->text());
        }
        if (auto *bar = qobject_cast<QToolBar *>(w))
            for (QAction *action : bar->actions())
                if (action->isVisible()) {
                    addText(found, name, action->text());
                    addText(found, name + u" tip"_s, action->toolTip());
                }
        if (auto *status = qobject_cast<QStatusBar *>(w))
            addText(found, name, status->currentMessage());
        addText(found, name + u" tip"_s, w->toolTip());
    }
    // A menu that isn't popped up is a hidden widget and the loop above passes it over, so the
    // menus are read through the actions of the bar. A dialog is not a QMainWindow and skips this
    // part.
    if (auto *window = qobject_cast<QMainWindow *>(&root))
        for (QAction *action : window->menuBar()->actions())
            if (action->isVisible() && action->menu()) {
                addText(found, u"menu bar"_s, action->text());
                walkMenu(found, action->menu(), action->text());
            }
    // One text can be met in several ways, such as through a tool bar and again through a menu;
    // the first is enough.
    found.removeDuplicates();
    return found;
}

// What the studio asked through its prompts: titles, texts, buttons,
// filters and suggested file names (paths under the test's folders are the
// user's and left out).
QStringList russianPrompts(const ScriptedPrompts &prompts, qsizetype from, const QString &where)
{
    QStringList found;
    // from is the number of requests made before the action under test, so older questions are not
    // charged to it.
    for (qsizetype i = from; i < prompts.requests().size(); ++i) {
        const Prompts::Request &request = prompts.requests().at(i);
        // A start folder is the user's; a suggested file name is the studio's.
        const QString suggested =
            QFileInfo(request.directory).isDir() ? QString() : QFileInfo(request.directory).fileName();
        for (const QString &text :
             QStringList{request.title, request.text, request.detail, request.filter, suggested, request.initial}
                 + request.choices)
            addText(found, where + u" · prompt"_s, text);
    }
    return found;
}

// The windows and dialogs on screen now.
QSet<QWidget *> shownWindows()
{
    QSet<QWidget *> shown;
    // Menus are top-level widgets too and are left out, since walkMenu() covers them and they must
    // not be closed as if they were dialogs.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu *>(w))
            shown.insert(w);
    return shown;
}

// Runs open() and reads every dialog or window it brings up (a modal one
// while its own loop runs), then closes it again.
QStringList russianInDialogs(const QString &where, const std::function<void()> &open)
{
    QStringList found;
    // What was on screen before open() is the measure of what is new; those windows are neither
    // read nor closed.
    const QSet<QWidget *> before = shownWindows();
    QSet<QWidget *> read;
    // Called from the timer and once more at the end, so read remembers the windows already taken.
    const auto readNew = [&] {
        for (QWidget *w : shownWindows()) {
            if (before.contains(w) || read.contains(w))
                continue;
            read.insert(w);
            for (const QString &text : russianTexts(*w))
                found << where + u" · "_s + text;
        }
    };
    // While open() is held up by a modal dialog, only that dialog's own event loop runs, and the
    // timer fires inside it. It keeps ticking, so a second dialog that follows the first is read
    // and closed as well.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // A modal window that was there before the call belongs to the caller and must stay open.
        if (!modal || before.contains(modal))
            return;
        readNew();
        // reject() ends the dialog's loop as a cancel would, so that open() can return. Reading
        // comes before it, while the widgets are still visible.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    closer.start();
    open();
    // One more turn of the event loop lets windows that open() brought up without blocking appear
    // before the last reading.
    QApplication::processEvents();
    readNew();
    closer.stop();
    // Windows that don't block are still open here. Left alone, they would be part of the next
    // call's starting set and would not be read there.
    for (QWidget *w : shownWindows())
        if (!before.contains(w))
            w->close();
    QApplication::processEvents();
    return found;
}

// Opens "file:controller" in the editor or puts a "robot:controller" on
// the field.
bool showContent(Run2DProbe &window, const QString &folder, const QString &content)
{
    // "robot:SPIKE" gives the kind "robot" and the controller "SPIKE"; "main.cpp:EV3" gives a file
    // name and the controller to open it for. The result is false when the scene doesn't load or
    // the file can't be written or opened, so the caller can wrap the call in QVERIFY.
    const QString kind = content.section(u':', 0, 0);
    const QString controller = content.section(u':', 1, 1);
    if (kind == u"robot"_s) {
        QJsonObject robot = World::defaultEv3Robot(1);
        robot.insert(u"controller"_s, controller);
        if (controller != u"EV3"_s) {
            // Its own ports: one colour sensor on the first.
            robot.insert(u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 1}, {u"type"_s, u"color"_s}}});
            // T2 takes numbers for its ports and the others take letters: left is 1 or "E", right
            // is 2 or "F".
            robot.insert(u"leftPort"_s, controller == u"T2"_s ? QJsonValue(1) : QJsonValue(u"E"_s));
            robot.insert(u"rightPort"_s, controller == u"T2"_s ? QJsonValue(2) : QJsonValue(u"F"_s));
        }
        if (controller == u"T2"_s)
            robot.insert(u"platform"_s, u"quelta"_s);
        // Comes after the general branch because it takes back what that one set: the Uno robot
        // ends up with no sensors and without either port.
        if (controller == u"UNO"_s) {
            robot.insert(u"platform"_s, u"arduino"_s);
            robot.insert(u"sensors"_s, QJsonArray());
            robot.remove(u"leftPort"_s);
            robot.remove(u"rightPort"_s);
        }
        robot.insert(u"x"_s, 500);
        robot.insert(u"y"_s, 500);
        QJsonObject scene = World::builtInScene(u"empty"_s);
        scene.insert(u"robots"_s, QJsonArray{robot});
        QString error;
        if (!window.fieldWorld().loadScene(scene, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        window.run2D().refreshRobotSelector(-1);
        return true;
    }
    const QString path = QDir(folder).filePath(kind);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The extension picks the text: an empty main for .cpp, an empty task for .nxc and one
    // assignment for any other name, which in the rows below means .py.
    file.write(kind.endsWith(u".cpp"_s)   ? "int main()\n{\n}\n"
               : kind.endsWith(u".nxc"_s) ? "task main()\n{\n}\n"
                                          : "x = 1\n");
    // Closed by hand, as file would otherwise stay open past the next call and openSource() might
    // read it before the text is written out.
    file.close();
    return window.code().openSource(path, controller);
}

} // namespace

// The cases bring a page, dialog or document up, collect the offending texts in a list and fail
// with the whole list, so one run shows all that is left to translate and not just the first find.
// Where a page could pass by being empty, a case also looks for English words or counts what it
// has read.
class EnglishWindowTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        // QTest runs no case when initTestCase fails, so without the English home the run stops
        // here.
        QVERIFY(useEnglishTestHome(home.path(), "KelvarisEnglishWindow"));
        // addText() reads this list at each call, so it has to be filled before the first walk.
        userFolders = {QDir::homePath(), QDir::tempPath(), home.path()};
        // The application object is the parent and owns the translator, which therefore outlives
        // every window of the cases.
        QCoreApplication::installTranslator(new Localization::Translator(qApp));
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_STAGE_DIR "/resources/blocks"));
        // Before any page loads the parts' pictures.
        arduino::setAppearanceSearchFoldersForTesting({QStringLiteral(KV_STAGE_DIR "/resources/arduino/components")});
        Simulation3DPage::setInstallationFolderForTests(QStringLiteral(KV_STAGE_DIR));
    }

    // The help window in English, beside the command tree, in both themes.
    void helpDockInBothThemes_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void helpDockInBothThemes()
    {
        QFETCH(bool, light);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.shell().centralStack->setCurrentIndex(1);
        window.shell().workspaceTabs->setCurrentIndex(MainWindow::CodeTab);
        window.run2D().updateWorkspaceUi();
        window.appearance().setLightAppearance(light);
        window.dialogs().showHelp();
        // Lets the layout settle, because the dock's place and width are read right after this.
        QApplication::processEvents();
        auto *dock = window.findChild<QDockWidget *>(u"commandHelpDock"_s);
        QVERIFY(dock && dock->isVisible());
        QCOMPARE(dock->windowTitle(), u"Kelvaris help"_s);
        QCOMPARE(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
        // Beside the command tree, not a strip under it, 420 px wide.
        QCOMPARE(dock->width(), 420);
        auto *commands = window.findChild<QDockWidget *>(u"commandsDock"_s);
        QVERIFY(commands && commands->isVisible());
        // Tops less than 40 px apart mean that the docks stand side by side; one stacked under the
        // tree would start further down. Being taller than half the window, 400 px of 800, rules
        // out a strip.
        QVERIFY2(
            qAbs(dock->y() - commands->y()) < 40 && dock->height() > window.height() / 2,
            qPrintable(u"help %1,%2 %3x%4"_s.arg(dock->x()).arg(dock->y()).arg(dock->width()).arg(dock->height())));
        // The page itself is in English too.
        auto *browser = dock->findChild<QTextBrowser *>(u"commandHelpBrowser"_s);
        QVERIFY(browser);
        QVERIFY2(!browser->toPlainText().contains(cyrillic), qPrintable(browser->toPlainText().left(400)));
        const QImage shot = window.grab().toImage();
        // An empty fault means that the picture passed; otherwise the text says what was wrong
        // with it.
        const QString fault = helpPictureFault(shot, window, dock, light);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The variable is optional: without it no picture is written, and the result of the test
        // is the same.
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            shot.save(shots + u"/help-en-%1.png"_s.arg(light ? u"light"_s : u"dark"_s));
        // The walk passes over the help browser, so its page was checked by itself above and this
        // covers the rest of the window.
        const QStringList russian = russianTexts(window);
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }

    // Every EV3 command's help page in English, in both themes: only the
    // code (signature, example) keeps the pupil's Russian strings.
    void ev3CommandHelpInEnglish()
    {
        // The match is not greedy, so each block ends at its own closing tag. A greedy one would
        // run from the first code block to the last and take the prose between them out of the
        // check. The option lets a block span several lines.
        static const QRegularExpression code(u"<pre[^>]*>.*?</pre>|<style>.*?</style>"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
        QStringList russian;
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
            for (const bool light : {true, false}) {
                QString page = ev3CommandHelpHtml(entry, light);
                QVERIFY(page.contains(u"<html lang='en'>"_s));
                // Code and style sheet are taken out first, so that a Russian string in an example
                // isn't counted and whatever remains has to be English.
                page.remove(code);
                if (page.contains(cyrillic))
                    russian << entry.name + u": "_s + page.mid(page.indexOf(cyrillic) - 40, 120);
            }
        }
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
        // Shown in the help dock, as the command tree shows it, with its English title.
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        const Ev3CommandHelp help = findEv3CommandHelp(u"SetMotorSpeed"_s);
        // The page is passed as a function that makes it on demand. It holds its own copy of the
        // entry and so doesn't depend on the local variable above.
        CommandBrowser::showGeneratedHelp(&window, help.title, [help] { return ev3CommandHelpHtml(help, false); });
        auto *dock = window.findChild<QDockWidget *>(u"commandHelpDock"_s);
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), u"Set speed"_s);
        const QString text = dock->findChild<QTextBrowser *>(u"commandHelpBrowser"_s)->toPlainText();
        QVERIFY2(text.contains(u"Starts the motor at a regulated speed."_s) && text.contains(u"How to use"_s),
                 qPrintable(text.left(400)));
    }

    // The Uno pins dialog in English, in both themes: the device groups and
    // signals, the pin groups, the two-line pin buttons and their tips, on
    // both tabs; its picture is written when KV_SCREENSHOT_DIR names a folder.
    void unoPinsDialogInEnglish_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void unoPinsDialogInEnglish()
    {
        QFETCH(bool, light);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.appearance().setLightAppearance(light);
        QStringList russian;
        QList<QImage> shots;
        int buttons = 0;
        QTimer reader;
        reader.setInterval(20);
        // editUnoPinsDialog() further down doesn't return until its dialog is closed, so the
        // reading is set up beforehand and runs inside the dialog's loop.
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Until the right dialog is up, the timer simply tries again 20 ms later.
            if (!dialog || dialog->objectName() != u"uno2DPinsDialog"_s)
                return;
            // Stopped before anything else: processEvents() in the loop below would let the timer
            // fire again and start a second reading in the middle of this one.
            reader.stop();
            auto *tabs = dialog->findChild<QTabWidget *>();
            for (int i = 0; tabs && i < tabs->count(); ++i) {
                // The walk sees only the tab in front, so each tab is selected and given a turn of
                // the event loop before it is read and pictured.
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                russian += russianTexts(*dialog);
                shots << dialog->grab().toImage();
            }
            // Only buttons with a portId property count, which leaves out the dialog's other
            // buttons. Fourteen digital and six analogue pins make the 20 expected below.
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                buttons += button->property("portId").isValid() ? 1 : 0;
            dialog->reject();
        });
        reader.start();
        QJsonObject pins;
        // The call gives false because the reader rejects the dialog. By the time it returns, the
        // lambda has filled the lists above.
        QVERIFY(!editUnoPinsDialog(&window, testPrompts(services), &pins, &window));
        // One picture is taken for each tab, so this also proves that the dialog was found at all;
        // without it an empty list of texts would pass.
        QCOMPARE(shots.size(), 2);
        // D0…D13 and A0…A5.
        QCOMPARE(buttons, 20);
        russian.removeDuplicates();
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
        const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        for (int i = 0; !folder.isEmpty() && i < shots.size(); ++i)
            shots.at(i).save(folder + u"/uno-pins-en-%1-%2.png"_s.arg(light ? u"light"_s : u"dark"_s).arg(i));
    }

    // The blocks and flowchart pages in English, in both themes: toolbar,
    // toolbox categories, blocks, palette and field names; no text without
    // an entry.
    void pagesInEnglish_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("light");
        QTest::newRow("blocks, light") << "blocks" << true;
        QTest::newRow("blocks, dark") << "blocks" << false;
        QTest::newRow("flowchart, light") << "diagram" << true;
        QTest::newRow("flowchart, dark") << "diagram" << false;
    }
    void pagesInEnglish()
    {
        QFETCH(QString, kind);
        QFETCH(bool, light);
        const bool blocks = kind == u"blocks"_s;
        QTemporaryDir files;
        const QString path = files.filePath(blocks ? u"drive.qlblocks"_s : u"chart.kvdiagram"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The document has to be on disk before the window opens it by its path, so it is written
        // and closed first.
        file.write(
            QJsonDocument(blocks ? BlocksEditor::defaultDocument(u"EV3"_s) : BlocksEditor::defaultDiagram(u"EV3"_s, {}))
                .toJson());
        file.close();
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        window.appearance().setLightAppearance(light);
        window.shell().centralStack->setCurrentIndex(1);
        window.blocks().openBlocks(path, QString());
        auto *editor = qobject_cast<BlocksEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        // The editor is a web page that loads in its own time, and the scripts below need it
        // complete; up to a minute is allowed.
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        QWebEnginePage *page = editor->findChild<QWebEngineView *>()->page();
        // On the flowchart page a motor is added first, so that its fields, "Power, %" among them,
        // have texts to read; on the blocks page there is no kelvarisDiagram and the step is
        // skipped. textContent also gives the text of elements that style hides.
        const QString texts = webtest::runScript(page, uR"((() => {
  if (window.kelvarisDiagram) window.kelvarisDiagram.add('motor');
  return [...document.querySelectorAll('#toolbar, #palette, #properties, .blocklyToolboxCategoryLabel, .blocklyTreeLabel')]
    .map((e) => e.textContent).join('\n');
})())"_s)
                                  .toString();
        QVERIFY2(!texts.contains(cyrillic), qPrintable(texts));
        // A page that came up empty has no Cyrillic either, so known English words must be there
        // as well.
        QVERIFY2(texts.contains(blocks ? u"Motors"_s : u"Power, %"_s) && texts.contains(u"Build"_s), qPrintable(texts));
        // The page is also asked for the texts it found no entry for, which catches a gap even
        // where the selectors above don't reach.
        const QStringList missing = webtest::runScript(page, u"window.KelvarisI18n.missing()"_s).toStringList();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            // The picture once the page has painted (more than one colour).
            QImage shot;
            // A web view may paint later than its page reports ready, and a picture taken before
            // that is nearly one flat colour. The wait grabs again until the samples differ
            // enough. It looks at every 16th pixel both ways, at most 80 by 50 points for a 1280
            // by 800 window, and the last grab is the one saved.
            const bool painted = QTest::qWaitFor(
                [&] {
                    shot = editor->grab().toImage();
                    QSet<QRgb> colours;
                    for (int y = 0; y < shot.height(); y += 16)
                        for (int x = 0; x < shot.width(); x += 16)
                            colours.insert(shot.pixel(x, y));
                    return colours.size() > 8;
                },
                10000);
            QVERIFY(painted);
            shot.save(shots + u"/%1-en-%2.png"_s.arg(kind, light ? u"light"_s : u"dark"_s));
        }
    }

    // One Russian word, two meanings: the field's preset is loaded, the
    // program is uploaded to the robot.
    void loadAndUploadKeepTheirOwnWords()
    {
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        auto *load = window.findChild<QPushButton *>(u"loadFieldPreset"_s);
        QVERIFY(load);
        QCOMPARE(load->text(), u"Load"_s);
        auto *upload = window.findChild<QAction *>(u"uploadProgramAction"_s);
        QVERIFY(upload);
        // iconText() is the short label that a tool button shows, and it may differ from the
        // action's text in a menu.
        QCOMPARE(upload->iconText(), u"Upload"_s);
    }

    // The flowchart page in English: its palette, toolbar and field names.
    void flowchartPageInEnglish()
    {
        QTemporaryDir files;
        const QString path = files.filePath(u"chart.kvdiagram"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(BlocksEditor::defaultDiagram(u"EV3"_s, {})).toJson());
        file.close();
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        window.shell().centralStack->setCurrentIndex(1);
        window.blocks().openBlocks(path, QString());
        auto *editor = qobject_cast<BlocksEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        QWebEnginePage *page = editor->findChild<QWebEngineView *>()->page();
        // innerText leaves out what style hides, so this reads the page as a user sees it, unlike
        // the textContent in pagesInEnglish(). The added motor gives the property panel fields to
        // name.
        const QString texts = webtest::runScript(page, uR"((() => {
  window.kelvarisDiagram.add('motor');
  return [...document.querySelectorAll('#toolbar, #palette, #properties')].map((e) => e.innerText).join('\n');
})())"_s)
                                  .toString();
        QVERIFY2(!texts.contains(cyrillic), qPrintable(texts));
        QVERIFY2(texts.contains(u"Motor"_s) && texts.contains(u"Power, %"_s), qPrintable(texts));
        const QStringList missing = webtest::runScript(page, u"window.KelvarisI18n.missing()"_s).toStringList();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        // The walk passes over the web view, so this covers the window around the page.
        const QStringList russian = russianTexts(window);
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }

    void pagesShowNoRussian_data()
    {
        // stack is the index of the central page, or -1 for the Arduino page, which has a call of
        // its own to open it; tab is the workspace tab, or -1 where there is none to choose.
        QTest::addColumn<int>("stack");
        QTest::addColumn<int>("tab");
        // A program opened in the editor ("file:controller") or a robot on
        // the field ("robot:controller").
        QTest::addColumn<QString>("content");
        QTest::newRow("home") << 0 << -1 << QString();
        QTest::newRow("code") << 1 << int(MainWindow::CodeTab) << QString();
        QTest::newRow("2D") << 1 << int(MainWindow::Simulation2DTab) << QString();
        QTest::newRow("3D") << 1 << int(MainWindow::Simulation3DTab) << QString();
        QTest::newRow("Arduino") << -1 << -1 << QString();
        QTest::newRow("Arduino, assembly") << -1 << -1 << u"assembly"_s;
        QTest::newRow("code, EV3 C++") << 1 << int(MainWindow::CodeTab) << u"main.cpp:EV3"_s;
        QTest::newRow("code, SPIKE Python") << 1 << int(MainWindow::CodeTab) << u"main.py:SPIKE"_s;
        QTest::newRow("code, NXT") << 1 << int(MainWindow::CodeTab) << u"main.nxc:NXT"_s;
        QTest::newRow("code, T2 Python") << 1 << int(MainWindow::CodeTab) << u"main.py:T2"_s;
        QTest::newRow("2D, EV3 robot") << 1 << int(MainWindow::Simulation2DTab) << u"robot:EV3"_s;
        QTest::newRow("2D, SPIKE robot") << 1 << int(MainWindow::Simulation2DTab) << u"robot:SPIKE"_s;
        QTest::newRow("2D, T2 robot") << 1 << int(MainWindow::Simulation2DTab) << u"robot:T2"_s;
        QTest::newRow("2D, Uno robot") << 1 << int(MainWindow::Simulation2DTab) << u"robot:UNO"_s;
    }
    void pagesShowNoRussian()
    {
        QFETCH(int, stack);
        QFETCH(int, tab);
        QFETCH(QString, content);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir files;
        // For the Arduino rows content is not a file or robot but empty or the word "assembly", so
        // showContent() must not see it; the branch below deals with it.
        if (!content.isEmpty() && stack >= 0)
            QVERIFY(showContent(window, files.path(), content));
        if (stack < 0) {
            window.arduinoPage().openArduinoWorkspace(QString(), 0);
            if (content == u"assembly"_s) {
                auto *assembly = window.findChild<QAction *>(u"arduinoAssemblyPageMenu"_s);
                QVERIFY(assembly);
                assembly->trigger();
            }
        } else
            window.shell().centralStack->setCurrentIndex(stack);
        if (tab >= 0)
            window.shell().workspaceTabs->setCurrentIndex(tab);
        window.run2D().updateWorkspaceUi();
        QApplication::processEvents();
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            window.grab().save(shots + u"/window-en-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s);
        // The robot tab, the sensor panel and each side tab in turn.
        QStringList russian = russianTexts(window);
        // Only the side tab in front has visible widgets, so each is selected in turn and the
        // whole window read again. The repeats this brings are removed afterwards.
        if (auto *side = window.findChild<QTabWidget *>(u"sideTabs"_s); side && side->isVisible())
            for (int i = 0; i < side->count(); ++i) {
                side->setCurrentIndex(i);
                QApplication::processEvents();
                russian += russianTexts(window);
            }
        russian.removeDuplicates();
        for (const QString &text : russian)
            qWarning("%s", qPrintable(text));
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }

    // Every dialog the menus open, on the code page, the 2D page and the
    // Arduino page: the entries that end in an ellipsis and those of the
    // Help menu, each opened through its action (questions answered by the
    // scripted prompts, which cancel), read and closed again.
    void menuDialogsShowNoRussian_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("code") << u"code"_s;
        QTest::newRow("2D") << u"2D"_s;
        QTest::newRow("Arduino") << u"arduino"_s;
    }
    void menuDialogsShowNoRussian()
    {
        QFETCH(QString, page);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Called once before the walk and again after each entry, since an entry may have led to
        // another page, and the next one has to start from the page under test.
        const auto showPage = [&] {
            if (page == u"arduino"_s) {
                // The workspace is opened only when it isn't in front already, so a return to the
                // page doesn't open it anew each time.
                if (window.shell().centralStack->currentWidget() != window.arduinoPage().circuitWorkspace())
                    window.arduinoPage().openArduinoWorkspace(QString(), 0);
            } else {
                window.shell().centralStack->setCurrentIndex(1);
                window.shell().workspaceTabs->setCurrentIndex(page == u"2D"_s ? int(MainWindow::Simulation2DTab)
                                                                              : int(MainWindow::CodeTab));
            }
            window.run2D().updateWorkspaceUi();
            QApplication::processEvents();
        };
        showPage();
        ScriptedPrompts &prompts = testPrompts(services);
        QStringList russian;
        QStringList opened;
        // Held in a std::function because the lambda calls itself for submenus, which one declared
        // with auto could not do. help is handed down unchanged, so a submenu of the Help menu is
        // opened in full as well.
        const std::function<void(QMenu *, const QString &, bool)> walk = [&](QMenu *menu, const QString &path,
                                                                             bool help) {
            // The menus are never popped up here, so the signal is sent by hand for those that
            // fill or update their entries when they open.
            emit menu->aboutToShow();
            for (QAction *action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible())
                    continue;
                const QString text = action->text();
                const QString here = path + u" > "_s + text;
                if (action->menu()) {
                    walk(action->menu(), here, help);
                    continue;
                }
                // Outside the Help menu only entries that end in an ellipsis are triggered,
                // because the others act at once and don't open a dialog first.
                if (!action->isEnabled() || !(help || text.endsWith(u'…')))
                    continue;
                // Noted before the trigger, so that russianPrompts() looks only at what this entry
                // asked.
                const qsizetype asked = prompts.requests().size();
                russian += russianInDialogs(here, [action] { action->trigger(); });
                russian += russianPrompts(prompts, asked, here);
                // Help docks open inside the window.
                for (const QString &found : russianTexts(window))
                    russian << here + u" · "_s + found;
                opened << text;
                showPage();
            }
        };
        // The list is complete before the walk starts, because the Help menu is known only as the
        // last visible one.
        QList<QMenu *> menus;
        for (QAction *action : window.menuBar()->actions())
            if (action->isVisible() && action->menu())
                menus << action->menu();
        for (int i = 0; i < menus.size(); ++i)
            walk(menus.at(i), menus.at(i)->title(), i == menus.size() - 1);
        // A walk that opened nothing would find nothing wrong, so a minimum number of opened
        // entries is required.
        QVERIFY2(opened.size() >= 8, qPrintable(opened.join(u", "_s)));
        russian.removeDuplicates();
        for (const QString &text : russian)
            qWarning("%s", qPrintable(text));
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }

    // The 2D page's own dialogs: its buttons that open one on each side tab
    // (ports, task editor, graphs, a new robot, the background) and the field
    // menu's entries.
    void fieldPageDialogsShowNoRussian_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("empty field") << QString();
        QTest::newRow("EV3 robot") << u"robot:EV3"_s;
        QTest::newRow("SPIKE robot") << u"robot:SPIKE"_s;
        QTest::newRow("T2 robot") << u"robot:T2"_s;
        QTest::newRow("Uno robot") << u"robot:UNO"_s;
    }
    void fieldPageDialogsShowNoRussian()
    {
        QFETCH(QString, content);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir files;
        if (!content.isEmpty())
            QVERIFY(showContent(window, files.path(), content));
        window.shell().centralStack->setCurrentIndex(1);
        window.shell().workspaceTabs->setCurrentIndex(MainWindow::Simulation2DTab);
        window.run2D().updateWorkspaceUi();
        QApplication::processEvents();
        // Buttons are looked for in this tab only, which keeps those of the other workspace tabs
        // out.
        QWidget *page = window.shell().workspaceTabs->currentWidget();
        auto *side = page->findChild<QTabWidget *>(u"sideTabs"_s);
        QVERIFY(side);
        ScriptedPrompts &prompts = testPrompts(services);
        QStringList russian;
        QStringList opened;
        // Runs one trigger, collects the texts of both its windows and its prompts under the same
        // place, and notes the place as opened.
        const auto open = [&](const QString &where, const std::function<void()> &trigger) {
            const qsizetype asked = prompts.requests().size();
            russian += russianInDialogs(where, trigger);
            russian += russianPrompts(prompts, asked, where);
            opened << where;
        };
        // These buttons open a dialog although their text need not end in an ellipsis, so they are
        // known by object name.
        const QStringList dialogButtons{u"addFieldRobot"_s, u"simulationGraphs"_s, u"openUno2DSchematic"_s,
                                        u"fieldControllerButton"_s};
        for (int tab = 0; tab < side->count(); ++tab) {
            side->setCurrentIndex(tab);
            QApplication::processEvents();
            for (const QString &text : russianTexts(window))
                russian << side->tabText(tab) + u" · "_s + text;
            for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
                if (!button->isVisibleTo(page) || !button->isEnabled())
                    continue;
                if (!button->text().endsWith(u'…') && !dialogButtons.contains(button->objectName()))
                    continue;
                // The side tab, the text and the object name together make the key, so two buttons
                // with the same text but different names are both opened.
                const QString where = side->tabText(tab) + u" > "_s + button->text() + u" "_s + button->objectName();
                if (opened.contains(where))
                    continue;
                open(where, [button] { button->click(); });
                // The click may have changed the side tab. Going back keeps the visibility test
                // right for the buttons still to come.
                side->setCurrentIndex(tab);
            }
        }
        auto *fields = window.findChild<QMenu *>(u"fieldMenu"_s);
        QVERIFY(fields);
        for (QAction *action : fields->actions())
            if (action->isVisible() && action->isEnabled() && action->text().endsWith(u'…'))
                open(u"Fields > "_s + action->text(), [action] { action->trigger(); });
        // As with the menus, a minimum count keeps a search that found no buttons from passing.
        QVERIFY2(opened.size() >= 6, qPrintable(opened.join(u", "_s)));
        russian.removeDuplicates();
        for (const QString &text : russian)
            qWarning("%s", qPrintable(text));
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }

    // Every Arduino part in English: the tool tip of each pin on the circuit
    // page, and its help page as the studio makes it when the reference
    // files have no entry for it (title, summary, pins, parameters,
    // libraries, model notes), in both themes.
    void arduinoPartTextsInEnglish()
    {
        // The folder is new and empty, so the file named below doesn't exist and each help page
        // has to be made from the part's own definition.
        QTemporaryDir empty;
        arduino::resetComponentReferenceForTests({empty.filePath(u"components.json"_s)});
        QStringList russian;
        for (const arduino::ComponentDefinition &part : arduino::componentCatalog()) {
            for (const arduino::PinDefinition &pin : part.pins) {
                const QString tip = arduino::workspace::pinDescription(&part, pin);
                if (tip.contains(cyrillic))
                    russian << part.type + u" "_s + pin.name + u" tip: "_s + tip;
                const QString sentence = arduino::componentPinDescription(part, pin);
                if (sentence.contains(cyrillic))
                    russian << part.type + u" "_s + pin.name + u" help: "_s + sentence;
            }
            for (const bool light : {true, false}) {
                // The help page is made first and translated as finished HTML, the texts inside it
                // along with the rest.
                const QString page = Localization::translateHtml(arduino::componentHelpHtml(part.type, light));
                if (page.contains(cyrillic))
                    russian << part.type + u" page: "_s + page.mid(qMax(0, int(page.indexOf(cyrillic)) - 40), 120);
            }
        }
        // A type that isn't in the catalogue gets a page too, and that text is checked in the same
        // way.
        const QString missing = Localization::translateHtml(arduino::componentHelpHtml(u"no-such-part"_s, true));
        if (missing.contains(cyrillic))
            russian << u"no part: "_s + missing;
        // Puts the usual reference back; the cases after this one would otherwise go on with the
        // empty one.
        arduino::resetComponentReferenceForTests();
        russian.removeDuplicates();
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }

    // A failed part's reason in English: a text of the stress tables, one
    // followed by the pin's name, and a reason without an entry as it is.
    void arduinoDamageReasonInEnglish_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << u"Слишком большой ток"_s << u"Current too high"_s;
        // The name of the pin has to come through the translation unchanged behind the English
        // words.
        QTest::newRow("with a pin") << u"Перегружен вывод D13"_s << u"Overloaded pin D13"_s;
        QTest::newRow("no entry") << u"something else"_s << u"something else"_s;
    }
    void arduinoDamageReasonInEnglish()
    {
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        arduino::StressRecord stress;
        stress.family = u"test"_s;
        // The record has a single entry, so a stored reason can come from no other.
        stress.entries = {{3, 0.01, reason}};
        arduino::CircuitModelState state;
        // The damage must be reported by this one call, as the text is stored in the state only
        // then and read right after.
        QVERIFY(arduino::accumulateDamage(state, stress, 1));
        QCOMPARE(state.texts.value(arduino::kDamageReasonKey), shown);
    }

    // The schematics in English: the robot's wiring (its stored title, note,
    // driver and device labels, signal names) and one drawn from a circuit
    // (values with their units, an LED's palette colour).
    void arduinoSchematicsInEnglish()
    {
        arduino::CircuitDocument circuit;
        // The resistor is given 220 and must show as "220 Ω", and the LED is given a colour code
        // that must show as "Red". The capacitor and the inductor have no parameters, which also
        // covers the texts shown when no value is set.
        circuit.components = {{u"r1"_s, u"resistor"_s, 1, {0, 0}, 0, {{u"resistance"_s, 220}}},
                              {u"c1"_s, u"capacitor"_s, 1, {100, 0}, 0, {}},
                              {u"l1"_s, u"inductor"_s, 1, {200, 0}, 0, {}},
                              {u"d1"_s, u"led"_s, 1, {300, 0}, 0, {{u"color"_s, u"#e44141"_s}}}};
        QStringList russian;
        QStringList shown;
        for (const arduino::SchematicDocument &document :
             {arduino::SchematicDocument::fromRobotWiring({}), arduino::SchematicDocument::fromCircuit(circuit)}) {
            // The texts are taken from the finished layout and not from the document, so the check
            // is on what would be drawn, labels put together on the way included.
            const arduino::SchematicLayout layout(document);
            for (const arduino::SchematicText &text : layout.texts) {
                shown << text.text;
                if (text.text.contains(cyrillic))
                    russian << document.title + u": "_s + text.text;
            }
        }
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
        // The absence of Cyrillic would also hold for an empty drawing, so some texts of each
        // schematic are asked for by name: the first three belong to the wiring, the last two to
        // the circuit.
        for (const QString &text : {u"Arduino Uno · wiring of the robot's devices"_s, u"U2  L298N driver"_s,
                                    u"Channel 1"_s, u"220 Ω"_s, u"Red"_s})
            QVERIFY2(shown.contains(text), qPrintable(text + u" not in: "_s + shown.join(u" | "_s)));
    }

    // The Arduino command tree in English keeps each category open or folded
    // as it was when the tree is rebuilt: a category is known by its source
    // path, not by its translated text.
    void arduinoCategoriesKeepTheirStateInEnglish()
    {
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *tree = window.findChild<QTreeWidget *>(u"arduinoCommandsTree"_s);
        QVERIFY(tree);
        // Looks the item up by its shown text each time. A rebuild may delete the old items, so a
        // pointer kept from before it must not be used again.
        const auto category = [tree](const QString &text) -> QTreeWidgetItem * {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (tree->topLevelItem(i)->text(0) == text)
                    return tree->topLevelItem(i);
            return nullptr;
        };
        QVERIFY(category(u"Digital inputs and outputs"_s) && category(u"Time and signals"_s));
        // The second category has to be open at the start, or finding it open at the end would say
        // nothing about a state that was kept.
        QVERIFY(category(u"Time and signals"_s)->isExpanded());
        // One category is folded and the other left open, so neither a rebuild that opens all of
        // them nor one that folds all of them would pass.
        category(u"Digital inputs and outputs"_s)->setExpanded(false);
        QObject *workspace = window.arduinoPage().circuitWorkspace();
        // The method is called by its name through the meta-object, and the result is false when
        // there is none such. Object and test live in the same thread, so the call runs at once
        // and the tree can be looked at on the next line.
        QVERIFY(QMetaObject::invokeMethod(workspace, "commandCatalogChanged"));
        QVERIFY(category(u"Digital inputs and outputs"_s) && category(u"Time and signals"_s));
        QVERIFY(!category(u"Digital inputs and outputs"_s)->isExpanded());
        QVERIFY(category(u"Time and signals"_s)->isExpanded());
    }
};

KV_WEB_TEST_MAIN(EnglishWindowTest)
#include "tst_EnglishWindow.moc"
