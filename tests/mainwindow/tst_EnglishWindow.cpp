// The real window in English (under xvfb, as its web pages take part): on
// each page the texts of widgets, menus, actions and tool tips carry no
// Cyrillic outside the user's own content; the pages' screenshots are
// written when KV_SCREENSHOT_DIR names a folder.
#include "HelpPicture.h"
#include "Run2DProbe.h"

#include "../web/PageScript.h"
#include "../web/WebTestMain.h"

#include "core/Localization.h"
#include "editor/CommandDocks.h"
#include "editor/Ev3CommandHelp.h"
#include "editor/Ev3CommandPage.h"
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

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

// User content: what the user wrote or opened (editors, pages, help pages
// of the installation written in Russian, file and project names).
bool userContent(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const QPlainTextEdit *>(p) || qobject_cast<const QTextEdit *>(p)
            || qobject_cast<const QWebEngineView *>(p))
            return true;
    return false;
}

void addText(QStringList &found, const QString &where, const QString &text)
{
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
        addText(found, u"menu tip "_s + here, action->toolTip() == action->text().remove(u'&') ? QString() : action->toolTip());
        if (action->menu())
            walkMenu(found, action->menu(), here);
    }
}

// The Cyrillic texts the window shows now, each with where it is.
QStringList russianTexts(QMainWindow &window)
{
    QStringList found;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || userContent(w))
            continue;
        const QString name = QString::fromLatin1(w->metaObject()->className()) + u" "_s + w->objectName();
        if (auto *label = qobject_cast<QLabel *>(w))
            addText(found, name, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            addText(found, name, button->text());
        if (auto *box = qobject_cast<QGroupBox *>(w))
            addText(found, name, box->title());
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            addText(found, name, edit->placeholderText());
        if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                addText(found, name, combo->itemText(i));
        if (auto *tabs = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                addText(found, name, tabs->tabText(i));
                addText(found, name + u" tip"_s, tabs->tabToolTip(i));
            }
        if (auto *dock = qobject_cast<QDockWidget *>(w))
            addText(found, name, dock->windowTitle());
        // Command trees: the categories and commands the studio lists.
        if (auto *tree = qobject_cast<QTreeWidget *>(w))
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                addText(found, name, tree->topLevelItem(i)->text(0));
                addText(found, name + u" tip"_s, tree->topLevelItem(i)->toolTip(0));
            }
        if (auto *bar = qobject_cast<QToolBar *>(w))
            for (QAction *action : bar->actions())
                if (action->isVisible()) {
                    addText(found, name, action->text());
                    addText(found, name + u" tip"_s, action->toolTip());
                }
        addText(found, name + u" tip"_s, w->toolTip());
    }
    for (QAction *action : window.menuBar()->actions())
        if (action->isVisible() && action->menu()) {
            addText(found, u"menu bar"_s, action->text());
            walkMenu(found, action->menu(), action->text());
        }
    found.removeDuplicates();
    return found;
}

} // namespace

class EnglishWindowTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisEnglishWindow");
        QVERIFY(QDir(home.path()).mkpath(u"resources/i18n"_s));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"), home.filePath(u"resources/i18n/en.json"_s)));
        QSettings().setValue(u"ui/language"_s, u"en"_s);
        QSettings().setValue(u"onboarding/enabled"_s, false);
        Localization::resetForTests();
        QCOMPARE(Localization::currentLanguage(), u"en"_s);
        QCoreApplication::installTranslator(new Localization::Translator(qApp));
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_STAGE_DIR "/resources/blocks"));
        Simulation3DPage::setInstallationFolderForTests(QStringLiteral(KV_STAGE_DIR));
    }

    void pagesShowNoRussian_data()
    {
        QTest::addColumn<int>("stack");
        QTest::addColumn<int>("tab");
        QTest::newRow("home") << 0 << -1;
        QTest::newRow("code") << 1 << int(MainWindow::CodeTab);
        QTest::newRow("2D") << 1 << int(MainWindow::Simulation2DTab);
    }
    void pagesShowNoRussian()
    {
        QFETCH(int, stack);
        QFETCH(int, tab);
        Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.shell().centralStack->setCurrentIndex(stack);
        if (tab >= 0)
            window.shell().workspaceTabs->setCurrentIndex(tab);
        window.run2D().updateWorkspaceUi();
        QApplication::processEvents();
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            window.grab().save(shots + u"/window-en-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s);
        const QStringList russian = russianTexts(window);
        for (const QString &text : russian)
            qWarning("%s", qPrintable(text));
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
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
        QApplication::processEvents();
        auto *dock = window.findChild<QDockWidget *>(u"commandHelpDock"_s);
        QVERIFY(dock && dock->isVisible());
        QCOMPARE(dock->windowTitle(), u"Kelvaris help"_s);
        QCOMPARE(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
        // Beside the command tree, not a strip under it, 420 px wide.
        QCOMPARE(dock->width(), 420);
        auto *commands = window.findChild<QDockWidget *>(u"commandsDock"_s);
        QVERIFY(commands && commands->isVisible());
        QVERIFY2(qAbs(dock->y() - commands->y()) < 40 && dock->height() > window.height() / 2,
                 qPrintable(u"help %1,%2 %3x%4"_s.arg(dock->x()).arg(dock->y()).arg(dock->width()).arg(dock->height())));
        // The page itself is in English too.
        auto *browser = dock->findChild<QTextBrowser *>(u"commandHelpBrowser"_s);
        QVERIFY(browser);
        QVERIFY2(!browser->toPlainText().contains(cyrillic), qPrintable(browser->toPlainText().left(400)));
        const QImage shot = window.grab().toImage();
        const QString fault = helpPictureFault(shot, window, dock, light);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            shot.save(shots + u"/help-en-%1.png"_s.arg(light ? u"light"_s : u"dark"_s));
        const QStringList russian = russianTexts(window);
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }

    // Every EV3 command's help page in English, in both themes: only the
    // code (signature, example) keeps the pupil's Russian strings.
    void ev3CommandHelpInEnglish()
    {
        static const QRegularExpression code(u"<pre[^>]*>.*?</pre>|<style>.*?</style>"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
        QStringList russian;
        for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
            for (const bool light : {true, false}) {
                QString page = ev3CommandHelpHtml(entry, light);
                QVERIFY(page.contains(u"<html lang='en'>"_s));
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
        CommandBrowser::showGeneratedHelp(&window, help.title, [help] { return ev3CommandHelpHtml(help, false); });
        auto *dock = window.findChild<QDockWidget *>(u"commandHelpDock"_s);
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), u"Set speed"_s);
        const QString text = dock->findChild<QTextBrowser *>(u"commandHelpBrowser"_s)->toPlainText();
        QVERIFY2(text.contains(u"Starts the motor at a regulated speed."_s) && text.contains(u"How to use"_s),
                 qPrintable(text.left(400)));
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
        file.write(QJsonDocument(blocks ? BlocksEditor::defaultDocument(u"EV3"_s) : BlocksEditor::defaultDiagram(u"EV3"_s, {}))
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
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        QWebEnginePage *page = editor->findChild<QWebEngineView *>()->page();
        const QString texts = webtest::runScript(page, uR"((() => {
  if (window.kelvarisDiagram) window.kelvarisDiagram.add('motor');
  return [...document.querySelectorAll('#toolbar, #palette, #properties, .blocklyToolboxCategoryLabel, .blocklyTreeLabel')]
    .map((e) => e.textContent).join('\n');
})())"_s).toString();
        QVERIFY2(!texts.contains(cyrillic), qPrintable(texts));
        QVERIFY2(texts.contains(blocks ? u"Motors"_s : u"Power, %"_s) && texts.contains(u"Build"_s), qPrintable(texts));
        const QStringList missing = webtest::runScript(page, u"window.KelvarisI18n.missing()"_s).toStringList();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            // The picture once the page has painted (more than one colour).
            QImage shot;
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
        const QString texts = webtest::runScript(page, uR"((() => {
  window.kelvarisDiagram.add('motor');
  return [...document.querySelectorAll('#toolbar, #palette, #properties')].map((e) => e.innerText).join('\n');
})())"_s).toString();
        QVERIFY2(!texts.contains(cyrillic), qPrintable(texts));
        QVERIFY2(texts.contains(u"Motor"_s) && texts.contains(u"Power, %"_s), qPrintable(texts));
        const QStringList missing = webtest::runScript(page, u"window.KelvarisI18n.missing()"_s).toStringList();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        const QStringList russian = russianTexts(window);
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n')));
    }
};

KV_WEB_TEST_MAIN(EnglishWindowTest)
#include "tst_EnglishWindow.moc"
