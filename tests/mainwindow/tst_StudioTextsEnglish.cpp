// The real window in English: the series the studio itself writes into a
// robot's watched values are shown in English in the readings and the
// graphs, while a program's own variable keeps the name the program gave it;
// the names the studio makes for a new robot and a saved field are English.
#include "Run2DProbe.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "simulation/GraphWidget.h"
#include "simulation/RobotCommands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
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
};

QTEST_MAIN(StudioTextsEnglishTest)
#include "tst_StudioTextsEnglish.moc"
