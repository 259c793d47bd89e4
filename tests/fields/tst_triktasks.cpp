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
    QTest::addColumn<QStringList>("problems");
    // TRIK rules name the robot's ports and use rules of their own; the
    // validator reports each of those, in tree order, for the user to fix.
    QStringList ports;
    for (const char *port : {"A1", "A2", "A3", "A4", "A5", "A6", "D1", "D2", "F1"})
        ports << QStringLiteral("Не найден объект задания: robot1.") + QLatin1String(port);
    QTest::newRow("labyrinth-with-sensors")
        << "labyrinth-with-sensors.xml" << (ports << QStringLiteral("У событий должны быть уникальные ID."));
    QTest::newRow("touchObstacle") << "touchObstacle.xml"
                                   << QStringList{QStringLiteral("Неизвестное правило: typeof"),
                                                  QStringLiteral("Не найден объект задания: robot1.1"),
                                                  QStringLiteral("Не найден объект задания: robot1.B_out"),
                                                  QStringLiteral("Не найден объект задания: robot1.C_out"),
                                                  QStringLiteral("Неизвестное правило: notLess")};
}

void TrikTasksTest::validate()
{
    QFETCH(QString, file);
    QFETCH(QStringList, problems);
    QString error;
    const QJsonObject scene = importSceneFile(QStringLiteral(KV_TEST_DATA_DIR "/trik/") + file, &error);
    QVERIFY2(!scene.isEmpty(), qPrintable(error));
    const QJsonObject task = scene.value("task").toObject();
    QCOMPARE(task.value("kind").toString(), QStringLiteral("custom"));
    QVERIFY(!task.value("nodes").toArray().isEmpty());
    QCOMPARE(TaskEngine::validate(task, scene), problems);
}

QTEST_GUILESS_MAIN(TrikTasksTest)
#include "tst_triktasks.moc"
