// The 3D page with its Node.js desktop host: start, the line framing with a
// real node process, the boot completion through our front-end page, and
// the host's end.
#include "web/Simulation3DPage.h"

#include "WebTestMain.h"

#include <QDir>
#include <QFile>
#include <QLabel>

using namespace studio;

class Simulation3DPageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir installation;

    // An installation whose host is the given script (the real one when empty).
    void install(const QString &hostScript)
    {
        QVERIFY(installation.isValid());
        QDir root(installation.path());
        QVERIFY(root.mkpath("runtime/quelta3d") && root.mkpath("resources/simulator3d"));
        QFile::remove(root.filePath("runtime/quelta3d/desktop-host.cjs"));
        QFile::remove(root.filePath("resources/simulator3d/index.html"));
        QVERIFY(QFile::copy(hostScript, root.filePath("runtime/quelta3d/desktop-host.cjs")));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/simulator3d/index.html"),
                            root.filePath("resources/simulator3d/index.html")));
        Simulation3DPage::setInstallationFolderForTests(installation.path());
    }

    static QString status(Simulation3DPage &page) { return page.findChild<QLabel *>()->text(); }

private slots:
    void init()
    {
        if (findNodeExecutable().isEmpty())
            QSKIP("node is not on the search path");
    }

    void cleanup() { Simulation3DPage::setInstallationFolderForTests(QString()); }

    void missingFiles()
    {
        QTemporaryDir empty;
        Simulation3DPage::setInstallationFolderForTests(empty.path());
        Simulation3DPage page;
        page.show();
        QCOMPARE(status(page), QStringLiteral("Не найдены файлы 3D-модели. Проверь, что обновление распаковано целиком."));
    }

    void framingWithRealNode()
    {
        install(QStringLiteral(KV_TEST_DATA_DIR "/framing-host.cjs"));
        Simulation3DPage page;
        QSignalSpy fullscreen(&page, &Simulation3DPage::fullscreenRequested);
        page.show();
        QVERIFY(QTest::qWaitFor([&] { return status(page).startsWith("ids:"); }, 60000));
        // Two lines of one read, a split line and the 64 MiB line answered in
        // order; the line a byte longer skipped.
        QCOMPARE(status(page), QStringLiteral("ids:1,2=true,3,4,6"));
        QCOMPARE(fullscreen.size(), 1);
        QCOMPARE(fullscreen.at(0).at(0).toBool(), true);
    }

    void unterminatedBufferKillsTheHost()
    {
        install(QStringLiteral(KV_TEST_DATA_DIR "/overflow-host.cjs"));
        Simulation3DPage page;
        page.show();
        QVERIFY(QTest::qWaitFor([&] { return status(page) == QStringLiteral("Компонент 3D-модели завершил работу."); },
                                60000));
    }

    void bootReachesThePage()
    {
        install(QStringLiteral(KV_SOURCE_DIR "/runtime/quelta3d/desktop-host.cjs"));
        Simulation3DPage page;
        page.resize(640, 400);
        const QJsonObject project{{"robots", QJsonArray{QJsonObject{{"id", "r1"}}}}};
        page.setProject(project, QString());
        QSignalSpy ready(&page, &Simulation3DPage::frontendReady);
        page.show();
        // Host "ready" → page loads → page "boot" → host "boot" completed with
        // the project → page reports the kind "ready" (also without WebGL).
        QVERIFY(ready.wait(60000) || ready.size() == 1);
        QCOMPARE(page.projectState(QString()), project);
        QVERIFY(!status(page).startsWith(QStringLiteral("Не ")));
    }
};

KV_WEB_TEST_MAIN(Simulation3DPageTest)
#include "tst_Simulation3DPage.moc"
