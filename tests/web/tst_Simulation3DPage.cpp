// The 3D page with its Node.js desktop host: start, the line framing with a
// real node process, the boot completion through our front-end page, and
// the host's end.
#include "web/Simulation3DPage.h"

#include "PageScript.h"
#include "WebTestMain.h"

#include "../builds/BuildFixture.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "web/WebServices.h"
#include "world/Services.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace studio;

class Simulation3DPageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir installation;
    buildfixture::Home home;

    // Runs a script in the 3D front-end and waits for its result.
    static QVariant run(Simulation3DPage &page, const QString &script)
    {
        return webtest::runScript(page.findChild<QWebEngineView *>()->page(), script);
    }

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
        // three as the build bundles it into the stage tree.
        QVERIFY(root.mkpath("resources/simulator3d/three"));
        const QString three = root.filePath("resources/simulator3d/three/three.js");
        if (!QFile::exists(three))
            QVERIFY(QFile::copy(QStringLiteral(KV_STAGE_DIR "/resources/simulator3d/three/three.js"), three));
        Simulation3DPage::setInstallationFolderForTests(installation.path());
    }

    // Where the robots' colour lies in the picture the page shows: the mean
    // column of its pixels (-1 when hardly any), read back through a 2D copy
    // of the canvas.
    static double robotColumn(Simulation3DPage &page)
    {
        return run(page,
                   QStringLiteral(
                       "(() => { const c = document.getElementById('scene'); window.kelvarisScene.render();"
                       "const copy = document.createElement('canvas'); copy.width = c.width; copy.height = c.height;"
                       "const g = copy.getContext('2d'); g.drawImage(c, 0, 0); const d = g.getImageData(0, 0, c.width, c.height).data;"
                       "let sum = 0, n = 0;"
                       "for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] > 140 && d[i + 1] < 180 && d[i + 2] < 60)"
                       "{ sum += (i / 4) % c.width; ++n; } return n > 20 ? sum / n : -1; })()"))
            .toDouble();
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
        QCOMPARE(status(page),
                 QStringLiteral("Не найдены файлы 3D-модели. Проверь, что обновление распаковано целиком."));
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

    void sceneErrorCompleted()
    {
        install(QStringLiteral(KV_TEST_DATA_DIR "/scene-error-host.cjs"));
        Simulation3DPage page;
        Services services;
        auto prompts = std::make_shared<ScriptedPrompts>();
        services.prompts = prompts;
        useServices(page, services);
        QList<QJsonObject> toPage;
        page.setMessageObserverForTests([&](bool host, const QJsonObject &m) {
            if (!host && m.value("type") == QJsonValue("scene"))
                toPage.append(m.value("message").toObject());
        });
        page.show();
        QVERIFY(QTest::qWaitFor([&] { return !toPage.isEmpty(); }, 60000));
        // No open editor and no robot runs the program: a box without a line
        // button, and the page gets the message text instead of the report.
        const QJsonObject payload = toPage.first();
        QCOMPARE(payload.value("kind").toString(), QStringLiteral("error"));
        QVERIFY(!payload.contains("native"));
        QCOMPARE(payload.value("text").toString(), QStringLiteral("Ошибка выполнения · boom"));
        QCOMPARE(prompts->requests().size(), 1);
        QCOMPARE(prompts->requests().first().icon, Prompts::Icon::Warning);
        QCOMPARE(prompts->requests().first().kind, Prompts::Kind::Message);
    }

    // The front-end asks to run a program: the host asks the studio for the
    // build, runs the executable against its line server and the robot moves,
    // on the page's canvas too.
    void robotMovesWhenItsProgramRuns()
    {
        install(QStringLiteral(KV_SOURCE_DIR "/runtime/quelta3d/desktop-host.cjs"));
        QVERIFY(buildfixture::writeFile(home.path("drive/drive.cpp"),
                                        "#include \"ev3.h\"\nint main()\n{\n    SetMotorPower(B, 60);\n"
                                        "    SetMotorPower(C, 60);\n    Wait(700);\n    StopMotor(B);\n"
                                        "    StopMotor(C);\n    return 0;\n}\n"));
        Simulation3DPage page;
        page.resize(400, 428);
        QList<QJsonObject> toPage;
        page.setMessageObserverForTests([&](bool host, const QJsonObject &m) {
            if (!host && m.value("type") == QJsonValue("scene"))
                toPage.append(m.value("message").toObject());
        });
        QSignalSpy ready(&page, &Simulation3DPage::frontendReady);
        page.show();
        QVERIFY(ready.wait(60000) || ready.size() == 1);
        const auto last = [&](const char *kind) {
            for (qsizetype i = toPage.size() - 1; i >= 0; --i)
                if (toPage.at(i).value("kind") == QJsonValue(kind))
                    return toPage.at(i);
            return QJsonObject();
        };
        // The scene is drawn by three.js on WebGL.
        QCOMPARE(run(page, QStringLiteral("window.kelvarisScene.renderer")).toString(), QStringLiteral("three"));
        page.handlePageMessage(QJsonObject{{"type", "scene"},
                                           {"message", QJsonObject{{"kind", "runProgram"},
                                                                   {"robotId", "r"},
                                                                   {"path", home.path("drive/drive.cpp")},
                                                                   {"ports", QJsonArray{2, 3}}}}});
        QVERIFY(QTest::qWaitFor([&] { return !last("programStarted").isEmpty() || !last("programError").isEmpty(); },
                                240000));
        QVERIFY2(last("programError").isEmpty(), qPrintable(last("programError").value("text").toString()));
        QVERIFY(QTest::qWaitFor([&] { return !last("robotPose").isEmpty(); }, 20000));
        const double startColumn = robotColumn(page);
        QVERIFY2(startColumn >= 0, "the robot is not in the picture");
        QVERIFY(QTest::qWaitFor([&] { return !last("programFinished").isEmpty(); }, 60000));
        const QJsonObject end = last("robotPose");
        QVERIFY2(end.value("x").toDouble() > 100, qPrintable(QString::number(end.value("x").toDouble())));
        QVERIFY(std::abs(end.value("y").toDouble()) < 0.1 * end.value("x").toDouble());
        QVERIFY(QTest::qWaitFor([&] { return robotColumn(page) > startColumn + 5; }, 20000));
    }

    void projectRobotsStandInTheirSlots()
    {
        install(QStringLiteral(KV_SOURCE_DIR "/runtime/quelta3d/desktop-host.cjs"));
        Simulation3DPage page;
        page.resize(640, 400);
        const QJsonObject assigned{{"assigned", true}, {"reference", QJsonObject{{"path", "/p/drive.cpp"}}}};
        const QJsonArray participants{QJsonObject{{"id", "r1"}, {"name", "Робот 1"}, {"program", assigned}},
                                      QJsonObject{{"id", "r2"}, {"name", "Катер"}}};
        page.setProject(QJsonObject{{"options", QJsonObject{{"participants", participants}}}}, QString());
        QSignalSpy ready(&page, &Simulation3DPage::frontendReady);
        page.show();
        QVERIFY(ready.wait(60000) || ready.size() == 1);
        QCOMPARE(run(page, QStringLiteral("window.kelvarisScene.renderer")).toString(), QStringLiteral("three"));
        QCOMPARE(
            run(page, QStringLiteral("[...document.querySelectorAll('#slots li')].map(e => e.textContent).join('|')"))
                .toString(),
            QStringLiteral("Робот 1: drive.cpp|Катер: нет программы"));
        // Both robots stand on the field, one each side of its centre.
        const double column = robotColumn(page);
        QVERIFY(column > 0);
        QVERIFY2(std::abs(column - 320) < 40, qPrintable(QString::number(column)));
    }

    // In an English studio the page's own texts read English: its status
    // line and the slot of a robot without a program.
    void pageTextsInTheStudiosLanguage()
    {
        install(QStringLiteral(KV_SOURCE_DIR "/runtime/quelta3d/desktop-host.cjs"));
        QDir root(installation.path());
        QVERIFY(root.mkpath("resources/i18n"));
        for (const char *name : {"en.json", "web.js", "web-catalog.js"}) {
            QFile::remove(root.filePath(QStringLiteral("resources/i18n/") + QLatin1String(name)));
            QVERIFY(QFile::copy(QStringLiteral(KV_STAGE_DIR "/resources/i18n/") + QLatin1String(name),
                                root.filePath(QStringLiteral("resources/i18n/") + QLatin1String(name))));
        }
        setInstallationDirectoryForTests(installation.path());
        QSettings().setValue("ui/language", "en");
        Localization::resetForTests();
        QCOMPARE(Localization::currentLanguage(), QStringLiteral("en"));
        Simulation3DPage page;
        page.resize(640, 400);
        const QJsonArray participants{QJsonObject{{"id", "r1"}, {"name", "Катер"}}};
        page.setProject(QJsonObject{{"options", QJsonObject{{"participants", participants}}}}, QString());
        QSignalSpy ready(&page, &Simulation3DPage::frontendReady);
        page.show();
        const bool booted = ready.wait(60000) || ready.size() == 1;
        QSettings().remove("ui/language");
        setInstallationDirectoryForTests(QString());
        Localization::resetForTests();
        QVERIFY(booted);
        const QString status = run(page, QStringLiteral("document.getElementById('status').textContent")).toString();
        QVERIFY2(status == QStringLiteral("3D model") || status == QStringLiteral("3D model (no WebGL)"),
                 qPrintable(status));
        QCOMPARE(run(page, QStringLiteral("document.querySelector('#slots li').textContent")).toString(),
                 QStringLiteral("Катер: no program"));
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
