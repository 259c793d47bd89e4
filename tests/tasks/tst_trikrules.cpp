// Rule trees of imported TRIK worlds: each validates or is refused with
// readable texts, and judging them in a world never stops the run.

#include "TestServices.h"
#include "fields/SceneImport.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"
#include "world/World.h"

#include <QDir>
#include <QtTest>

class TrikRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void worlds_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(KV_SOURCE_DIR "/../shared/data/trik"));
        // Sorted by name, so the rows keep the same order from run to run. With no files the test
        // is skipped, because a data function without rows would leave `path` unset.
        const QStringList files = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            QSKIP("no TRIK worlds in the shared test data");
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }

    void worlds()
    {
        QFETCH(QString, path);
        QString error;
        const QJsonObject scene = studio::importSceneFile(path, &error);
        QVERIFY2(!scene.isEmpty(), qPrintable(error));
        const QJsonObject task = scene.value("task").toObject();
        if (task.value("nodes").toArray().isEmpty())
            return; // no rules in this world

        const QStringList problems = studio::TaskEngine::validate(task, scene);
        // A text ending in ": " would be a heading whose detail is missing, so it counts as
        // unreadable, as does one of ten characters or fewer.
        for (const QString &text : problems)
            QVERIFY2(text.size() > 10 && !text.endsWith(": "), qPrintable(text));

        studio::Services services = studio::testServices();
        services.judgeFactory = studio::makeWorldJudgeFactory(std::make_shared<studio::TaskJudge>());
        studio::World world(services);
        if (!world.loadScene(scene, &error))
            QSKIP(qPrintable("the world refuses the scene: " + error));
        // 50 steps of 0.02 s make one simulated second. Worlds with refused rules are run too,
        // since a bad tree must show up in the result and not break the run.
        for (int i = 0; i < 50; ++i)
            world.advance(0.02);
        const QJsonObject result = world.taskResult;
        QCOMPARE(result.value("kind").toString(), QString("custom"));
        if (problems.isEmpty()) {
            // The outcome of a valid tree depends on the world, so it is enough that some status
            // is set.
            QVERIFY(result.value("status").toString() != QString());
        } else {
            QCOMPARE(result.value("status").toString(), QString("failed"));
            // The judge must report the same problems as validate(), in the same order, one per
            // line.
            QCOMPARE(result.value("reason").toString(), problems.join('\n'));
            QCOMPARE(result.value("timedOut").toBool(), false);
        }
    }
};

QTEST_GUILESS_MAIN(TrikRulesTest)
#include "tst_trikrules.moc"
