// The real window in English: the series the studio itself writes into a
// robot's watched values are shown in English in the readings and the
// graphs, while a program's own variable keeps the name the program gave it;
// the names the studio makes for a new robot, a saved field, a drawn zone
// and the text of a new tennis task are English; a built-in task's title
// and description are read in English.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "fields/FieldCatalog.h"
#include "simulation/GraphWidget.h"
#include "canvas/Canvas.h"
#include "simulation/RobotCommands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>
#include <QDirIterator>
#include <QJsonDocument>
#include <QTextDocument>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// The texts of the readings table's first column.
QStringList readingLabels(const QTableWidget *table)
{
    // A row whose first cell holds no item is skipped, so the list can be shorter than the table
    // and an index into it need not be a row number.
    QStringList labels;
    for (int row = 0; row < table->rowCount(); ++row)
        if (const QTableWidgetItem *item = table->item(row, 0))
            labels << item->text();
    return labels;
}

// Ё and ё lie outside the А-Я and а-я ranges in Unicode, so they are listed on their own. One
// match anywhere is enough: a half-translated "Sound, Гц" still counts as Russian.
const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

// The titles and descriptions a field file or the catalogue's list stores.
QStringList storedTaskTexts(const QJsonValue &document)
{
    // The root's shape decides where to look. An array is a list with one record per entry; an
    // object is a single field, which can hold texts at its top level and again under "task".
    QStringList texts;
    const auto add = [&texts](const QJsonObject &object) {
        // A missing key reads as an empty string, which has no Cyrillic and so drops out. The
        // second condition keeps a text once when the field and its task repeat it.
        for (const char *key : {"title", "description"}) {
            const QString text = object.value(QLatin1String(key)).toString();
            if (text.contains(cyrillic) && !texts.contains(text))
                texts << text;
        }
    };
    if (document.isArray()) {
        for (const QJsonValue &entry : document.toArray())
            add(entry.toObject());
    } else {
        add(document.toObject());
        // Without a "task" object this passes an empty one, and nothing is added.
        add(document.toObject().value(u"task"_s).toObject());
    }
    return texts;
}

} // namespace

// The tests share one temporary home, so what one writes there is still present for the next.
// Tests that compare the listing of the fields folder therefore empty it first, and the test that
// creates a component marker removes it again.
class StudioTextsEnglishTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    // QtTest calls this before the first data function as well, so the catalogue lists that
    // storedTaskTextsHaveEnglish_data loads are already read with the English home in place. If
    // the check fails, none of the tests run.
    void initTestCase() { QVERIFY(useEnglishTestHome(home.path(), "KelvarisStudioTextsEnglish")); }

    // The commands the robot's program calls, in order ("name:arg:arg"), and
    // the title its sound series gets in the readings and the graphs.
    void soundSeriesTitle_data()
    {
        // "title" must be shown and "absent" must not. The last two rows make the same two calls
        // in opposite orders: whichever wrote the series last decides its title, so a watch after
        // a tone gives "Звук, Гц" and a tone after a watch gives "Sound, Hz".
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("absent");
        QTest::newRow("the studio's tone") << QStringList{u"tone:440:1000:50"_s} << u"Sound, Hz"_s << u"Звук, Гц"_s;
        QTest::newRow("a program's variable of that name")
            << QStringList{u"watch:Звук, Гц:7"_s} << u"Звук, Гц"_s << u"Sound, Hz"_s;
        QTest::newRow("the program writes it after a tone")
            << QStringList{u"tone:440:1000:50"_s, u"watch:Звук, Гц:7"_s} << u"Звук, Гц"_s << u"Sound, Hz"_s;
        QTest::newRow("a tone after the program's")
            << QStringList{u"watch:Звук, Гц:7"_s, u"tone:440:1000:50"_s} << u"Sound, Hz"_s << u"Звук, Гц"_s;
    }
    void soundSeriesTitle()
    {
        QFETCH(QStringList, commands);
        QFETCH(QString, title);
        QFETCH(QString, absent);
        Services services = testServices();
        services.commandSetFactory = robotCommandSetFactory(); // as the studio program sets it
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        for (const QString &command : std::as_const(commands)) {
            // The first piece is the command's name and the rest are its arguments: "watch:Звук,
            // Гц:7" becomes watch with "Звук, Гц" and "7". The comma survives, but an argument
            // that contained a colon would be cut in two.
            QStringList parts = command.split(u':');
            const QString name = parts.takeFirst();
            QString error;
            // The commands are called directly on the field's world for robot 0, so no program has
            // to be written or run. An invalid result fails the row with the text left in error.
            QVERIFY2(window.fieldWorld().callCommand(0, name, parts, &error).isValid(), qPrintable(error));
        }
        // The readings and the graph are examined while the simulation counts as running. The
        // explicit refresh fills them at once, so the test does not have to wait for a timer.
        window.run2D().setSimulationRunning(true);
        window.run2D().refreshTaskPanel();
        const QStringList labels = readingLabels(window.run().readingsTable);
        // Both checks are needed: a table that listed the series under both names would pass the
        // first one alone. The joined labels show in the failure message what was there instead.
        QVERIFY2(labels.contains(title), qPrintable(labels.join(u" | ")));
        QVERIFY2(!labels.contains(absent), qPrintable(labels.join(u" | ")));
        const QStringList channels = window.shell().graphWidget->channelNames();
        // A graph channel is called by the robot's name, " / " and the series title. The name is
        // read back from the field, so this test does not depend on what a new robot is called.
        const QString robot = window.fieldWorld().robot(0).value(u"name"_s).toString();
        QVERIFY2(channels.contains(robot + u" / "_s + title), qPrintable(channels.join(u" | ")));
        QVERIFY2(!channels.contains(robot + u" / "_s + absent), qPrintable(channels.join(u" | ")));
        window.run2D().setSimulationRunning(false);
    }

    // A VEX IQ robot added through the dialog gets an English name.
    void newVexRobotName()
    {
        // An empty file at the marker's path is enough here. Its folder has to be made first,
        // because opening a QFile for writing does not create missing folders.
        QFile marker(home.filePath(componentMarkerFile(ComponentVexIq)));
        QVERIFY(QDir().mkpath(QFileInfo(marker).absolutePath()));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        // The field starts without robots, so the robot added below is the only one and takes
        // number 1 in its name.
        window.placeRobots({});
        bool seen = false;
        // The dialog blocks its caller in an event loop of its own, so the steps are queued
        // beforehand and run once that loop turns. A failed QVERIFY in here leaves only the
        // lambda, not the test; the seen flag tells the test that the steps got as far as the
        // click.
        QTimer::singleShot(0, [&seen] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *kit = dialog->findChild<QComboBox *>(u"addRobotPlatform"_s);
            // Entries are chosen by their data key, not by their shown text, so the choice does
            // not depend on the window's language.
            kit->setCurrentIndex(kit->findData(u"vex"_s));
            auto *controller = dialog->findChild<QComboBox *>(u"addRobotController"_s);
            controller->setCurrentIndex(controller->findData(u"IQ2"_s));
            seen = true;
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        window.run2D().showAddRobotDialog(QString());
        // The marker goes before the checks, because a failing check returns from the test at once
        // and would leave the file in the shared home for the tests that follow.
        QFile::remove(marker.fileName());
        QVERIFY(seen);
        const QJsonArray robots = window.fieldWorld().scene().value(u"robots"_s).toArray();
        QCOMPARE(robots.size(), 1);
        QCOMPARE(robots.at(0).toObject().value(u"name"_s).toString(), u"Standard robot 1"_s);
    }

    // A field whose title leaves no file name is saved under the English
    // default name.
    void savedFieldFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("no title") << QString();
        QTest::newRow("only dots") << u"..."_s;
        QTest::newRow("only spaces and dots") << u" . . "_s;
    }
    void savedFieldFileName()
    {
        QFETCH(QString, title);
        // The final check compares the folder's whole listing, so a file left by an earlier row or
        // by savedTaskFieldFileName would make it fail.
        QDir(fieldsFolder()).removeRecursively();
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QJsonObject scene = World::builtInScene(u"empty"_s);
        // The "no title" row leaves the built-in scene as it is. The other rows replace its whole
        // fieldProfile with one that holds nothing but the title.
        if (!title.isEmpty())
            scene.insert(u"fieldProfile"_s, QJsonObject{{u"title"_s, title}});
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().saveFieldToPersonal();
        // Comparing the full list checks two things: the name, and that exactly one file was
        // written.
        QCOMPARE(QDir(fieldsFolder()).entryList(QDir::Files), QStringList{u"New field.xml"_s});
    }

    // The tennis task loaded from the task list: its title and text are
    // made in English, in the field and the task, and the task panel shows
    // them.
    void newTennisTaskTexts_data()
    {
        // "key" is a path through the scene's nested objects with slashes between the steps.
        // "start" is only the beginning of the expected text, since the stored one may go on after
        // it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("start");
        const QString title = u"Tennis · 2 robots"_s;
        const QString text = u"Roll the balls over to your opponent’s side"_s;
        QTest::newRow("field title") << u"title"_s << title;
        QTest::newRow("task title") << u"task/title"_s << title;
        QTest::newRow("field text") << u"description"_s << text;
        QTest::newRow("task text") << u"task/description"_s << text;
    }
    void newTennisTaskTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, start);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        auto *mode = window.findChild<QComboBox *>(u"fieldsMode"_s);
        QVERIFY(mode);
        // The steps follow the user's order: first the list, then the task in it, then the Load
        // button.
        mode->setCurrentIndex(mode->findData(u"tasks"_s));
        auto *preset = window.findChild<QComboBox *>(u"fieldPreset"_s);
        QVERIFY(preset);
        const int tennis = preset->findData(u"tennis"_s);
        QVERIFY(tennis >= 0);
        preset->setCurrentIndex(tennis);
        QTest::mouseClick(window.findChild<QPushButton *>(u"loadFieldPreset"_s), Qt::LeftButton);
        QJsonObject record = window.fieldWorld().scene();
        // "task/title" splits into "task" and "title": the loop steps down into the task object
        // and the last part is read there. A plain "title" leaves the path empty, so it is read
        // from the scene itself. A missing step yields an empty object, and the empty text then
        // fails the check.
        QStringList path = key.split(u'/');
        const QString last = path.takeLast();
        for (const QString &part : std::as_const(path))
            record = record.value(part).toObject();
        const QString stored = record.value(last).toString();
        QVERIFY2(stored.startsWith(start), qPrintable(stored));
        window.run2D().refreshTaskPanel();
        // The raw HTML can be searched directly, because the expected texts contain none of the
        // characters that HTML escaping changes.
        const QString panel = window.taskBrowserHtml();
        QVERIFY2(panel.contains(start), qPrintable(panel));
        QVERIFY2(!panel.contains(u"Теннис"_s) && !panel.contains(u"Перекатывай"_s), qPrintable(panel));
    }

    // A zone drawn on the field gets an English name; a zone stored with
    // the Russian one keeps it.
    void drawnZoneName_data()
    {
        // "stored" holds the items already on the field, and "names" the zones expected afterwards
        // in the order of the scene's items. The last row therefore also requires the drawn zone
        // to come after the stored one.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("rectangle") << u"zone"_s << QJsonArray() << QStringList{u"Zone"_s};
        QTest::newRow("ellipse") << u"zoneEllipse"_s << QJsonArray() << QStringList{u"Zone"_s};
        QTest::newRow("after a stored one") << u"zone"_s
                                            << QJsonArray{QJsonObject{{"type", "zone"},
                                                                      {"name", "Зона"},
                                                                      {"kind", "rectangle"},
                                                                      {"x", 100},
                                                                      {"y", 100},
                                                                      {"width", 200},
                                                                      {"height", 200}}}
                                            << QStringList{u"Зона"_s, u"Zone"_s};
    }
    void drawnZoneName()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonArray, stored);
        QFETCH(QStringList, names);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({}, stored);
        window.resize(1280, 800);
        // The drag below takes its positions from the canvas's real rectangle, so the window gets
        // a size, is shown with the 2D tab in front and is waited for before any mouse event is
        // sent.
        window.show();
        window.shell().centralStack->setCurrentIndex(1);
        window.shell().workspaceTabs->setCurrentIndex(MainWindow::Simulation2DTab);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton *button = nullptr;
        // A tool's button is recognised by the key in its "tool" property, so its label and icon
        // do not matter. If none matches, button stays null and the check after the loop stops the
        // test.
        for (QToolButton *candidate : window.findChildren<QToolButton *>())
            if (candidate->property("tool").toString() == tool)
                button = candidate;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        Canvas *canvas = window.shell().canvas;
        // The drag runs from 60 pixels left of and 40 above the canvas's centre to the same
        // distance on the other side, which spans 120 by 80 pixels.
        const QPoint from = canvas->rect().center() - QPoint(60, 40);
        const QPoint to = canvas->rect().center() + QPoint(60, 40);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint &pos : {(from + to) / 2, to}) {
            // Each move names no button as changed but reports the left one as held, which is how
            // Qt describes a drag. sendEvent delivers it at once, so the midpoint and the end
            // point are handled before the release.
            QMouseEvent move(QEvent::MouseMove, QPointF(pos), canvas->mapToGlobal(QPointF(pos)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
        QStringList shown;
        // Other kinds of items are passed over, so only zones count towards the comparison.
        for (const QJsonValue &item : window.fieldWorld().scene().value(u"items"_s).toArray())
            if (item.toObject().value(u"type"_s).toString() == u"zone"_s)
                shown << item.toObject().value(u"name"_s).toString();
        QCOMPARE(shown, names);
    }

    // A built-in task saved to the pupil's fields is named in English.
    void savedTaskFieldFileName_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("file");
        // The file is not named after the title that the Task tab shows: builtInTaskTexts expects
        // "Line following · variant 1" for this same task. For tennis the two are the same.
        QTest::newRow("line") << u"lineBasic"_s << u"Line · ring.xml"_s;
        QTest::newRow("tennis, made in the studio") << u"tennis"_s << u"Tennis · 2 robots.xml"_s;
    }
    void savedTaskFieldFileName()
    {
        QFETCH(QString, task);
        QFETCH(QString, file);
        QDir(fieldsFolder()).removeRecursively();
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        auto *mode = window.findChild<QComboBox *>(u"fieldsMode"_s);
        auto *preset = window.findChild<QComboBox *>(u"fieldPreset"_s);
        mode->setCurrentIndex(mode->findData(u"tasks"_s));
        preset->setCurrentIndex(preset->findData(task));
        QTest::mouseClick(window.findChild<QPushButton *>(u"loadFieldPreset"_s), Qt::LeftButton);
        window.run2D().saveFieldToPersonal();
        QCOMPARE(QDir(fieldsFolder()).entryList(QDir::Files), QStringList{file});
    }

    // Tasks list → a built-in task → Load: the Task tab reads in English.
    void builtInTaskTexts_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        // Catalogue files keep their Russian texts; a task the studio makes
        // is made in the window's language.
        QTest::addColumn<bool>("storedRussian");
        QTest::newRow("line")
            << u"lineBasic"_s << u"Line following · variant 1"_s
            << u"Drive one lap along the black line from the start to the finish as fast as you can."_s << true;
        QTest::newRow("ring") << u"ringMacro"_s << u"Kegelring · variant 1"_s
                              << u"Push all the skittles out over the black edge of the ring"_s << true;
        QTest::newRow("two robots") << u"twins"_s << u"Twins · variant 1"_s
                                    << u"Two robots drive the same tracks at the same time"_s << true;
        QTest::newRow("no task rules") << u"rescue"_s << u"Rescuers · variant 1"_s
                                       << u"Carry the victims to the safe zone."_s << true;
        QTest::newRow("title shared with the list")
            << u"parking"_s << u"Parking"_s << u"Drive into the parking space and stop inside its lines."_s << true;
        QTest::newRow("tennis, made in the studio")
            << u"tennis"_s << u"Tennis · 2 robots"_s << u"Roll the balls over to your opponent’s side"_s << false;
    }
    void builtInTaskTexts()
    {
        QFETCH(QString, task);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(bool, storedRussian);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        auto *mode = window.findChild<QComboBox *>(u"fieldsMode"_s);
        auto *preset = window.findChild<QComboBox *>(u"fieldPreset"_s);
        QVERIFY(mode && preset);
        mode->setCurrentIndex(mode->findData(u"tasks"_s));
        const int index = preset->findData(task);
        // findData gives -1 for an unknown key, which would merely clear the selection, so it is
        // caught here with the task's key in the message.
        QVERIFY2(index >= 0, qPrintable(task));
        preset->setCurrentIndex(index);
        // The entry in the list has to be free of Russian before anything is loaded.
        QVERIFY2(!preset->currentText().contains(cyrillic), qPrintable(preset->currentText()));
        QTest::mouseClick(window.findChild<QPushButton *>(u"loadFieldPreset"_s), Qt::LeftButton);
        window.run2D().refreshTaskPanel();
        // Passing the HTML through a text document leaves what the reader sees: tags and
        // attributes drop out and each paragraph becomes a line.
        QTextDocument shown;
        shown.setHtml(window.taskBrowserHtml());
        const QString text = shown.toPlainText();
        // The added line break makes the title the whole first line. "Parking" followed by further
        // words on that line would fail.
        QVERIFY2(text.startsWith(title + u'\n'), qPrintable(text));
        QVERIFY2(text.contains(description), qPrintable(text));
        QVERIFY2(!text.contains(cyrillic), qPrintable(text));
        // This tells where the English came from. A catalogue task must still store a Russian
        // title, so the panel translated it for display; the tennis task must store one without
        // Cyrillic.
        QCOMPARE(window.fieldWorld().scene().value(u"title"_s).toString().contains(cyrillic), storedRussian);
        // Loading a task must get by without a single request to the prompts.
        QCOMPARE(testPrompts(services).requests().size(), 0);
    }

    // Every title and description the built-in fields store, and each entry
    // of the Tasks and competitions lists, has an English entry.
    void storedTaskTextsHaveEnglish_data()
    {
        QTest::addColumn<QStringList>("texts");
        const QDir fields(QStringLiteral(KV_SOURCE_DIR "/resources/fields"));
        QStringList files;
        for (QDirIterator it(fields.path(), {u"*.json"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        // QDirIterator promises no particular order, so sorting keeps the rows in the same order
        // on every run.
        files.sort();
        // With a wrong path the loop would find nothing and only the two list rows would be left,
        // so at least 11 files are required.
        QVERIFY(files.size() > 10);
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            // A file that does not parse stops the data function with its path and the parser's
            // message, instead of becoming a row with no texts that would pass.
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(path + u": "_s + error.errorString()));
            const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            QTest::newRow(qPrintable(fields.relativeFilePath(path))) << storedTaskTexts(root);
        }
        for (const QString &list : {u"tasks"_s, u"competitions"_s}) {
            QStringList texts;
            for (const FieldCatalogEntry &entry : loadFieldCatalog(list))
                texts << entry.title << entry.description;
            // Entries lacking a title or a description contribute empty strings, which are
            // dropped.
            texts.removeAll(QString());
            QTest::newRow(qPrintable(u"the "_s + list + u" list"_s)) << texts;
        }
    }
    void storedTaskTextsHaveEnglish()
    {
        QFETCH(QStringList, texts);
        // Missing texts are gathered and reported together, so one run shows every gap in a file
        // instead of only the first.
        QStringList missing;
        for (const QString &text : std::as_const(texts)) {
            // A result equal to the input counts as having no entry, and so does one that still
            // contains Cyrillic, which catches an entry that is only partly translated.
            const QString english = Localization::translate(text);
            // A text the studio made in English needs no entry.
            if (text.contains(cyrillic) && (english == text || english.contains(cyrillic)))
                missing << text;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(u"no English entry for:\n"_s + missing.join(u'\n')));
    }
};

// The include of the .moc file has to follow, because the Q_OBJECT class is defined in this source
// file and its generated code is compiled as part of it.
QTEST_MAIN(StudioTextsEnglishTest)
#include "tst_StudioTextsEnglish.moc"
