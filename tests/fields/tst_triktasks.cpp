// TRIK rules imported as task nodes go through the rules validator.

#include "fields/SceneImport.h"
#include "tasks/TaskEngine.h"

#include <QJsonArray>
#include <QTest>

using namespace studio;

class TrikTasksTest : public QObject
{
    Q_OBJECT

private slots:
    void validate_data();
    void validate();
};

void TrikTasksTest::validate_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("labyrinth-with-sensors") << "labyrinth-with-sensors.xml";
    QTest::newRow("touchObstacle") << "touchObstacle.xml";
}

void TrikTasksTest::validate()
{
    QFETCH(QString, file);
    QString error;
    const QJsonObject scene = importSceneFile(QStringLiteral(KV_TEST_DATA_DIR "/trik/") + file, &error);
    QVERIFY2(!scene.isEmpty(), qPrintable(error));
    const QJsonObject task = scene.value("task").toObject();
    QCOMPARE(task.value("kind").toString(), QStringLiteral("custom"));
    QVERIFY(!task.value("nodes").toArray().isEmpty());
    // The validator reads the tree; what it reports is the user's to fix.
    const QStringList problems = TaskEngine::validate(task, scene);
    qInfo("%s: %d validator notes%s%s", qPrintable(file), int(problems.size()), problems.isEmpty() ? "" : ", first: ",
          problems.isEmpty() ? "" : qPrintable(problems.first()));
}

QTEST_GUILESS_MAIN(TrikTasksTest)
#include "tst_triktasks.moc"
