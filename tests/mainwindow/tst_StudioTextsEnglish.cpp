// The real window in English: the series the studio itself writes into a
// robot's watched values are shown in English in the readings and the
// graphs, while a program's own variable keeps the name the program gave it;
// the names the studio makes for a new robot and a saved field are English;
// a built-in task's title and description are read in English.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "fields/FieldCatalog.h"
#include "simulation/GraphWidget.h"
#include "simulation/RobotCommands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// The texts of the readings table's first column.
QStringList readingLabels(const QTableWidget *table)
{
    QStringList labels;
    for (int row = 0; row < table->rowCount(); ++row)
        if (const QTableWidgetItem *item = table->item(row, 0))
            labels << item->text();
    return labels;
}

const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

// The titles and descriptions a field file or the catalogue's list stores.
QStringList storedTaskTexts(const QJsonValue &document)
{
    QStringList texts;
    const auto add = [&texts](const QJsonObject &object) {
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
        add(document.toObject().value(u"task"_s).toObject());
    }
    return texts;
}

} // namespace

class StudioTextsEnglishTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { QVERIFY(useEnglishTestHome(home.path(), "KelvarisStudioTextsEnglish")); }

    // The commands the robot's program calls, in order ("name:arg:arg"), and
    // the title its sound series gets in the readings and the graphs.
    void soundSeriesTitle_data()
    {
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
            QStringList parts = command.split(u':');
            const QString name = parts.takeFirst();
            QString error;
            QVERIFY2(window.fieldWorld().callCommand(0, name, parts, &error).isValid(), qPrintable(error));
        }
        window.run2D().setSimulationRunning(true);
        window.run2D().refreshTaskPanel();
        const QStringList labels = readingLabels(window.run().readingsTable);
        QVERIFY2(labels.contains(title), qPrintable(labels.join(u" | ")));
        QVERIFY2(!labels.contains(absent), qPrintable(labels.join(u" | ")));
        const QStringList channels = window.shell().graphWidget->channelNames();
        const QString robot = window.fieldWorld().robot(0).value(u"name"_s).toString();
        QVERIFY2(channels.contains(robot + u" / "_s + title), qPrintable(channels.join(u" | ")));
        QVERIFY2(!channels.contains(robot + u" / "_s + absent), qPrintable(channels.join(u" | ")));
        window.run2D().setSimulationRunning(false);
    }

    // A VEX IQ robot added through the dialog gets an English name.
    void newVexRobotName()
    {
        QFile marker(home.filePath(componentMarkerFile(ComponentVexIq)));
        QVERIFY(QDir().mkpath(QFileInfo(marker).absolutePath()));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({});
        bool seen = false;
        QTimer::singleShot(0, [&seen] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *kit = dialog->findChild<QComboBox *>(u"addRobotPlatform"_s);
            kit->setCurrentIndex(kit->findData(u"vex"_s));
            auto *controller = dialog->findChild<QComboBox *>(u"addRobotController"_s);
            controller->setCurrentIndex(controller->findData(u"IQ2"_s));
            seen = true;
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        window.run2D().showAddRobotDialog(QString());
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
        QDir(fieldsFolder()).removeRecursively();
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QJsonObject scene = World::builtInScene(u"empty"_s);
        if (!title.isEmpty())
            scene.insert(u"fieldProfile"_s, QJsonObject{{u"title"_s, title}});
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().saveFieldToPersonal();
        QCOMPARE(QDir(fieldsFolder()).entryList(QDir::Files), QStringList{u"New field.xml"_s});
    }

    // A built-in task saved to the pupil's fields is named in English.
    void savedTaskFieldFileName_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("file");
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
        QTest::newRow("line")
            << u"lineBasic"_s << u"Line following · variant 1"_s
            << u"Drive one lap along the black line from the start to the finish as fast as you can."_s;
        QTest::newRow("ring") << u"ringMacro"_s << u"Kegelring · variant 1"_s
                              << u"Push all the skittles out over the black edge of the ring"_s;
        QTest::newRow("two robots") << u"twins"_s << u"Twins · variant 1"_s
                                    << u"Two robots drive the same tracks at the same time"_s;
        QTest::newRow("no task rules") << u"rescue"_s << u"Rescuers · variant 1"_s
                                       << u"Carry the victims to the safe zone."_s;
        QTest::newRow("title shared with the list")
            << u"parking"_s << u"Parking"_s << u"Drive into the parking space and stop inside its lines."_s;
        QTest::newRow("tennis, made in the studio")
            << u"tennis"_s << u"Tennis · 2 robots"_s << u"Roll the balls over to your opponent’s side"_s;
    }
    void builtInTaskTexts()
    {
        QFETCH(QString, task);
        QFETCH(QString, title);
        QFETCH(QString, description);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        auto *mode = window.findChild<QComboBox *>(u"fieldsMode"_s);
        auto *preset = window.findChild<QComboBox *>(u"fieldPreset"_s);
        QVERIFY(mode && preset);
        mode->setCurrentIndex(mode->findData(u"tasks"_s));
        const int index = preset->findData(task);
        QVERIFY2(index >= 0, qPrintable(task));
        preset->setCurrentIndex(index);
        QVERIFY2(!preset->currentText().contains(cyrillic), qPrintable(preset->currentText()));
        QTest::mouseClick(window.findChild<QPushButton *>(u"loadFieldPreset"_s), Qt::LeftButton);
        window.run2D().refreshTaskPanel();
        QTextDocument shown;
        shown.setHtml(window.taskBrowserHtml());
        const QString text = shown.toPlainText();
        QVERIFY2(text.startsWith(title + u'\n'), qPrintable(text));
        QVERIFY2(text.contains(description), qPrintable(text));
        QVERIFY2(!text.contains(cyrillic), qPrintable(text));
        // The stored field keeps its Russian texts.
        QVERIFY(window.fieldWorld().scene().value(u"title"_s).toString().contains(cyrillic));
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
        files.sort();
        QVERIFY(files.size() > 10);
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(path + u": "_s + error.errorString()));
            const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            QTest::newRow(qPrintable(fields.relativeFilePath(path))) << storedTaskTexts(root);
        }
        for (const QString &list : {u"tasks"_s, u"competitions"_s}) {
            QStringList texts;
            for (const FieldCatalogEntry &entry : loadFieldCatalog(list))
                texts << entry.title << entry.description;
            texts.removeAll(QString());
            QTest::newRow(qPrintable(u"the "_s + list + u" list"_s)) << texts;
        }
    }
    void storedTaskTextsHaveEnglish()
    {
        QFETCH(QStringList, texts);
        QStringList missing;
        for (const QString &text : std::as_const(texts)) {
            const QString english = Localization::translate(text);
            if (english == text || english.contains(cyrillic))
                missing << text;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(u"no English entry for:\n"_s + missing.join(u'\n')));
    }
};

QTEST_MAIN(StudioTextsEnglishTest)
#include "tst_StudioTextsEnglish.moc"
