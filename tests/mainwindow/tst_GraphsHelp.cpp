// The graphs dialog over the window's value graph (channel list, CSV and PNG
// through scripted prompts) and the help page generator.
#include "HelpPicture.h"
#include "TestPrompts.h"
#include "core/FileWrite.h"
#include "core/Prompts.h"
#include "mainwindow/HelpPage.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowState.h"
#include "simulation/GraphWidget.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <cerrno>

using namespace studio;

namespace {

// Subclass that opens the window's state to the tests. It inherits MainWindow's constructors, so
// init() builds it with the same arguments as the plain window, and the tests then read and set
// the state directly instead of going through menus.
class ShellProbe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    ShellState &shell() { return shellState(); }
    // Hides the inherited project() and returns the state behind it. The call inside has to be
    // qualified: a plain project() would name this method again, not the base's.
    ProjectState &project() { return MainWindow::project().state(); }
};

// Runs f on the graphs dialog once the event loop shows it, then closes it.
void whenGraphsOpen(std::function<void(QDialog *)> f)
{
    // Has to be called before showGraphs(), which returns only once the dialog is closed; the zero
    // timer then fires inside the dialog's own event loop. It is a single shot, so each opening
    // needs its own call. f is captured by copy because the parameter is gone by the time the
    // timer fires. If no visible dialog has the name, f is not run at all.
    QTimer::singleShot(0, qApp, [f] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == "graphsDialog") {
                f(d);
                // Runs even when a check in f fails: QVERIFY and QCOMPARE return only from the
                // lambda they stand in. Without the reject, showGraphs() would not return and the
                // test would hang.
                d->reject();
                return;
            }
    });
}

// Gives an empty string both for a file that cannot be opened and for an empty one, so a missing
// export shows up as a failed comparison with the expected text.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Tests of the dialog and of the help page, each with a fresh window and fresh services. The
// dialog tests share one pattern: schedule the work with whenGraphsOpen(), call showGraphs(),
// which blocks, then check what the lambda left in local variables. The page tests call
// helpPageHtml() directly and do not touch the window; helpDock() needs it shown on a screen.
class GraphsHelpTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dialogListsChannelsAndFilters();
    void exportsThroughPrompts();
    void exportFailuresWarn();
    void seriesSurviveTheDialog();
    void helpPages_data();
    void helpPages();
    void quickStartColours();
    void helpDock();

private:
    // Declared before w, so at destruction the window goes before the services it was built with.
    Services services;
    std::unique_ptr<ShellProbe> w;
    // Not owned: refers to the prompts found through services, so init() has to set it again
    // whenever services are replaced.
    ScriptedPrompts *prompts = nullptr;
};

void GraphsHelpTest::init()
{
    // The order matters: the prompts are looked up in the new services, and the window gets the
    // same services, so the answers a test scripts are the ones the window's dialogs receive.
    services = testServices();
    prompts = &testPrompts(services);
    w = std::make_unique<ShellProbe>(services, nullptr, false);
}

void GraphsHelpTest::cleanup()
{
    // The window goes here, before the next init() assigns new services over the ones it uses.
    w.reset();
}

void GraphsHelpTest::dialogListsChannelsAndFilters()
{
    // No list can have -1 rows, so the comparison with 0 also fails if the dialog never opened.
    int emptyRows = -1;
    whenGraphsOpen([&](QDialog *d) { emptyRows = d->findChild<QListWidget *>("graphChannels")->count(); });
    w->dialogs().showGraphs(); // no graph yet: one is made, the dialog opens empty
    QCOMPARE(emptyRows, 0);
    GraphWidget *graph = w->shell().graphWidget;
    QVERIFY(graph);
    // "b" is passed before "a", yet the rows are expected as "a", "b": the dialog does not list
    // channels in the order given here.
    graph->addSamples({{"b", 2}, {"a", 1}}, 0.5);
    // Hides both channels first. The Checked state found on each row below then proves that
    // opening the dialog makes the channels visible again.
    graph->setVisibleChannels({});
    QStringList rows;
    QSet<QString> afterUncheck;
    whenGraphsOpen([&](QDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Графики показаний и переменных"));
        QCOMPARE(d->size(), QSize(1050, 650));
        auto *list = d->findChild<QListWidget *>("graphChannels");
        QVERIFY(list);
        for (int i = 0; i < list->count(); ++i) {
            rows << list->item(i)->text();
            QCOMPARE(list->item(i)->checkState(), Qt::Checked);
        }
        QCOMPARE(graph->parentWidget()->parentWidget(), d); // lent to the dialog's splitter
        QVERIFY(graph->isVisible());
        list->item(0)->setCheckState(Qt::Unchecked);
        // Row 0 is "a" with value 1, so "b" with value 2 remains. The maximum is expected above 2,
        // not equal to it, because the range leaves room over the highest value.
        QVERIFY(graph->valueRange().max > 2); // only "b" shown
        list->item(1)->setCheckState(Qt::Unchecked);
        // With no channel checked the range reports itself empty, although both samples are still
        // stored.
        QVERIFY(graph->valueRange().empty);
    });
    w->dialogs().showGraphs();
    // Compared outside the lambda: had the dialog not opened, rows would be empty and fail here.
    QCOMPARE(rows, (QStringList{"a", "b"}));
    // Qt destroys children with their parent, so the graph has to leave the dialog before that
    // goes; otherwise the pointer held here and in the shell would dangle.
    QCOMPARE(graph->parentWidget(), w.get()); // back with the window, hidden
    QVERIFY(!graph->isVisible());
}

void GraphsHelpTest::exportsThroughPrompts()
{
    QTemporaryDir dir;
    // Set straight in the state, without opening a project, to give the save dialogs a folder to
    // suggest: the expected paths below are this folder plus plot.csv and plot.png.
    w->project().projectFolder = dir.path();
    // The first opening only serves to create the graph widget, so the lambda does nothing and the
    // dialog closes at once.
    whenGraphsOpen([](QDialog *) {});
    w->dialogs().showGraphs();
    GraphWidget *graph = w->shell().graphWidget;
    graph->addSamples({{"speed", 3}}, 1.0);
    // Answers are used up in the order given, so the CSV path has to come first, as its button is
    // clicked first below.
    prompts->answerText(dir.filePath("out.csv")).answerText(dir.filePath("out.png"));
    whenGraphsOpen([&](QDialog *d) {
        d->findChild<QPushButton *>("graphSaveCsv")->click();
        d->findChild<QPushButton *>("graphSavePng")->click();
    });
    w->dialogs().showGraphs();
    // One request for each export. A third would mean that a warning or question had come up.
    QCOMPARE(prompts->requests().size(), 2);
    QCOMPARE(prompts->requests().at(0).title, QStringLiteral("CSV"));
    QCOMPARE(prompts->requests().at(0).directory, dir.path() + "/plot.csv");
    QCOMPARE(prompts->requests().at(0).filter, QStringLiteral("CSV (*.csv)"));
    QCOMPARE(prompts->requests().at(1).title, QStringLiteral("График"));
    QCOMPARE(prompts->requests().at(1).directory, dir.path() + "/plot.png");
    // One row for each sample of a channel, under a header. The time 1.0 and the value 3 are
    // written without decimals, the channel name in quotes.
    QCOMPARE(readFile(dir.filePath("out.csv")), QStringLiteral("time_s,channel,value\n1,\"speed\",3\n"));
    QImage png(dir.filePath("out.png"));
    QVERIFY(!png.isNull());
    QVERIFY(png.width() >= 450);
}

void GraphsHelpTest::exportFailuresWarn()
{
    QTemporaryDir dir;
    whenGraphsOpen([](QDialog *) {});
    w->dialogs().showGraphs();
    prompts->clear();
    // no project: the suggestions lie in the folder for new files
    prompts->answerText(dir.path())
        .answerButton(Prompts::Ok)
        .answerText(dir.filePath("missing/plot.png"))
        .answerButton(Prompts::Ok)
        .answerCancel();
    whenGraphsOpen([&](QDialog *d) {
        d->findChild<QPushButton *>("graphSaveCsv")->click(); // a folder is no file
        d->findChild<QPushButton *>("graphSavePng")->click();
        d->findChild<QPushButton *>("graphSaveCsv")->click(); // cancelled: nothing
    });
    w->dialogs().showGraphs();
    const QStringList texts = prompts->texts();
    // Each warning names the file and the system's reason.
    const QString csvText = "CSV\nНе удалось сохранить файл.\n" + fileWriteErrorText(dir.path(), EISDIR);
    // The folder "missing" is never created, so writing the picture ends in ENOENT. The CSV answer
    // above is the existing folder itself, hence EISDIR there.
    const QString pngText =
        "PNG\nНе удалось сохранить изображение.\n" + fileWriteErrorText(dir.filePath("missing/plot.png"), ENOENT);
    QVERIFY2(texts.contains(csvText), qPrintable(texts.join(" | ") + " / " + csvText));
    QVERIFY2(texts.contains(pngText), qPrintable(texts.join(" | ") + " / " + pngText));
    QVERIFY(prompts->requests().at(0).directory.endsWith("/plot.csv"));
    // The check above would also pass for "/plot.csv", the result of an empty folder name joined
    // with the file name. This one rules that out.
    QVERIFY(!prompts->requests().at(0).directory.startsWith("/plot.csv"));
    QCOMPARE(prompts->unanswered(), 0);
    // Trace: CSV path, its warning, PNG path, its warning, cancelled CSV path. Cancelling raises
    // no warning, so the count stops at 5.
    QCOMPARE(prompts->requests().size(), 5);
}

void GraphsHelpTest::seriesSurviveTheDialog()
{
    whenGraphsOpen([](QDialog *) {});
    w->dialogs().showGraphs();
    GraphWidget *graph = w->shell().graphWidget;
    graph->addSamples({{"x", 1}}, 0.1);
    whenGraphsOpen(
        [&](QDialog *d) { d->findChild<QListWidget *>("graphChannels")->item(0)->setCheckState(Qt::Unchecked); });
    w->dialogs().showGraphs();
    // Unchecking the channel hid it but dropped nothing: the one sample is still there.
    QCOMPARE(graph->points("x").size(), 1);
    // Starts as false, so a dialog that does not open cannot pass the test.
    bool allVisible = false;
    whenGraphsOpen([&](QDialog *) { allVisible = !graph->valueRange().empty; }); // reset to all on opening
    w->dialogs().showGraphs();
    QVERIFY(allVisible);
}

// Each row gives a robot, a text its page must contain and one it must lack, mostly a text that
// belongs to another controller or firmware. The two SPIKE rows differ only in spikeFirmware and
// expect each other's program style to be absent.
void GraphsHelpTest::helpPages_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QString>("contains");
    QTest::addColumn<QString>("lacks");
    QTest::newRow("NXT") << QJsonObject{{"controller", "NXT"}} << "task main()"
                         << "Pybricks";
    QTest::newRow("SPIKE App 3") << QJsonObject{{"controller", "SPIKE"}} << "runloop.run(main())"
                                 << "DriveBase";
    QTest::newRow("SPIKE Pybricks") << QJsonObject{{"controller", "SPIKE"}, {"spikeFirmware", "pybricks"}}
                                    << "DriveBase"
                                    << "runloop.run";
    QTest::newRow("Quelta T2") << QJsonObject{{"controller", "T2"}, {"platform", "quelta"}} << "dxu"
                               << "NXC";
    QTest::newRow("EV3 without the file") << QJsonObject{{"controller", "EV3"}} << "Первый запуск"
                                          << "Команды контроллера";
    // An empty robot object must give the EV3 page, without the section of controller commands.
    QTest::newRow("no controller is EV3") << QJsonObject{} << "ReadUltrasonic(S2)"
                                          << "Команды контроллера";
}

void GraphsHelpTest::helpPages()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QString, contains);
    QFETCH(QString, lacks);
    HelpPageInput input;
    input.robot = robot;
    // A path that does not exist, so the page has to come without the quick start file; the EV3
    // row still expects "Первый запуск" in it.
    input.quickStartPath = "/nonexistent/QUICK_START_RU.html";
    // One entry for each way the filter can decide: the controller listed, only another one
    // listed, visible set to false, no snippet, and no controllers list at all.
    input.commands = QJsonArray{
        QJsonObject{{"name", "shown"}, {"snippet", "a()"}, {"controllers", QJsonArray{"T2", "SPIKE"}}},
        QJsonObject{{"name", "onlyT3"}, {"snippet", "b()"}, {"controllers", QJsonArray{"T3"}}},
        QJsonObject{{"name", "hidden"}, {"snippet", "c()"}, {"visible", false}},
        QJsonObject{{"name", "noSnippet"}},
        QJsonObject{{"name", "noList"}, {"snippet", "d()"}},
    };
    // Stands in for the real command help and marks each entry with its name, so a search for
    // "CMD:shown" tells whether the page asked for that entry.
    input.commandHelp = [](const QJsonObject &e) { return "<p>CMD:" + e.value("name").toString() + "</p>"; };
    const QString page = helpPageHtml(input);
    QVERIFY2(page.contains(contains), qPrintable(page));
    QVERIFY(!page.contains(lacks));
    const QString controller = robot.value("controller").toString();
    if (controller == "T2") { // Quelta: only entries listing the controller
        QVERIFY(page.contains("CMD:shown"));
        QVERIFY(!page.contains("CMD:onlyT3") && !page.contains("CMD:noList"));
    } else if (controller == "SPIKE") { // the list is ignored elsewhere
        QVERIFY(page.contains("CMD:shown") && page.contains("CMD:onlyT3") && page.contains("CMD:noList"));
    }
    // Holds for every row: an entry switched off, or one with nothing to insert, is left out
    // whatever the controller.
    QVERIFY(!page.contains("CMD:hidden") && !page.contains("CMD:noSnippet"));
    if (!controller.isEmpty() && controller != "EV3")
        QVERIFY(page.contains("F5 открывает поле"));
}

void GraphsHelpTest::quickStartColours()
{
    const QString shipped = QStringLiteral(KV_SOURCE_DIR "/docs/QUICK_START_RU.html");
    HelpPageInput input;
    input.quickStartPath = shipped;
    const QString dark = helpPageHtml(input);
    QVERIFY(dark.contains("Первый запуск с EV3"));
    QVERIFY(dark.contains("#72c9ff", Qt::CaseInsensitive));
    // Only this flag changes between the two pages, so the differences checked below come from the
    // colour replacement.
    input.light = true;
    const QString light = helpPageHtml(input);
    QVERIFY(!light.contains("#72c9ff", Qt::CaseInsensitive));
    QVERIFY(light.contains("#174b42", Qt::CaseInsensitive));
    // The colours are matched without regard to case and written in lower case: #C792EA becomes
    // #7745a2. The markup around them stays as it was.
    QCOMPARE(lightHelpColours("<b style='color:#C792EA'>x</b><i style='color:#121923'>"),
             QStringLiteral("<b style='color:#7745a2'>x</b><i style='color:#d8ddd4'>"));
    // every colour of the table that the page uses is a dark-theme one
    const QString raw = readFile(shipped);
    QRegularExpression hex("#[0-9a-fA-F]{6}");
    // Walks through each six-digit colour of the shipped page. One that the table does not know
    // comes back unchanged and fails with its value, so a new colour in the page needs an entry in
    // the table too.
    for (auto it = hex.globalMatch(raw); it.hasNext();) {
        const QString c = it.next().captured().toLower();
        QVERIFY2(lightHelpColours(c) != c, qPrintable(c));
    }
}

void GraphsHelpTest::helpDock()
{
    // The code page at 1280 x 800, its command tree at the right.
    w->resize(1280, 800);
    w->show();
    // Dock widths mean something only after the window has been laid out on screen, so nothing is
    // measured before this.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY2(w->width() == 1280, "run on a wider screen: QT_QPA_PLATFORM=offscreen:configfile="
                                 "tests/mainwindow/data/offscreen-1440x900.json");
    w->shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
    w->shell().workspaceTabs->setCurrentIndex(MainWindow::CodeTab);
    QCoreApplication::processEvents();
    auto *commands = w->findChild<QDockWidget *>("commandsDock");
    QVERIFY(commands && commands->isVisible());
    // Measured before the help opens, to show that the help takes its 420 px from elsewhere and
    // not from the commands.
    const int commandWidth = commands->width();
    w->dialogs().showHelp();
    QCoreApplication::processEvents();
    auto *dock = w->findChild<QDockWidget *>("commandHelpDock");
    QVERIFY(dock);
    // Beside the commands, 420 px the first time; the commands keep their width.
    QCOMPARE(dock->width(), 420);
    QCOMPARE(commands->width(), commandWidth);
    QVERIFY(dock->x() >= commands->x() + commands->width());
    QCOMPARE(dock->y(), commands->y());
    // Closed and shown again: the width it had.
    w->resizeDocks({dock}, {480}, Qt::Horizontal);
    QCoreApplication::processEvents();
    QCOMPARE(dock->width(), 480);
    // Measured again because widening the help to 480 may have changed the commands' width. This
    // value, not commandWidth, is what has to be there after closing.
    const int commandWidthAtClose = commands->width();
    dock->close();
    // The commands get back their width once the layout has let the help go.
    QTRY_COMPARE_WITH_TIMEOUT(commands->width(), commandWidthAtClose, 60000);
    w->dialogs().showHelp();
    QCoreApplication::processEvents();
    QCOMPARE(dock->width(), 480);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Справка Kelvaris"));
    QVERIFY(dock->property("helpRequested").toBool());
    auto *browser = dock->findChild<QTextBrowser *>("commandHelpBrowser");
    QVERIFY(browser);
    // The command help's window: links are opened by the window itself.
    QVERIFY(!browser->openLinks());
    QVERIFY(browser->minimumWidth() >= 320);
    QVERIFY(browser->toPlainText().contains("Первый запуск"));
    QCOMPARE(w->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    w->dialogs().showHelp();
    // Asking for help while it is already open must reuse the dock, not add a second one.
    QCOMPARE(w->findChildren<QDockWidget *>("commandHelpDock").size(), 1);
    // A theme switch renders the page again (its colours follow the theme).
    const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    w->appearance().setLightAppearance(true);
    QImage shot = w->grab().toImage();
    // An empty string from helpPictureFault() means that the picture passed; otherwise it becomes
    // the failure message. The last argument says whether the light theme is expected.
    QVERIFY2(helpPictureFault(shot, *w, dock, true).isEmpty(), qPrintable(helpPictureFault(shot, *w, dock, true)));
    if (!shots.isEmpty())
        shot.save(shots + QStringLiteral("/help-ru-light.png"));
    // Taken after the light rendering. A different revision after switching back shows that the
    // document itself was written anew, not just repainted.
    const int rendered = browser->document()->revision();
    w->appearance().setLightAppearance(false);
    QVERIFY(browser->document()->revision() != rendered);
    shot = w->grab().toImage();
    QVERIFY2(helpPictureFault(shot, *w, dock, false).isEmpty(), qPrintable(helpPictureFault(shot, *w, dock, false)));
    if (!shots.isEmpty())
        shot.save(shots + QStringLiteral("/help-ru-dark.png"));
    QVERIFY(browser->toPlainText().contains("Первый запуск"));
}

QTEST_MAIN(GraphsHelpTest)
#include "tst_GraphsHelp.moc"
