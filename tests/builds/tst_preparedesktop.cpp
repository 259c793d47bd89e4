// The studio's --prepare-desktop mode builds one small program through its
// own build manager, exits 0 and prints the build's duration.

#include "BuildFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class PrepareDesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void buildsAndExitsZero()
    {
        buildfixture::Home home;
        // The environment variable wins over the folder compiled in, so the same test binary can
        // check another staged tree.
        const QString studio = qEnvironmentVariable("KV_STAGE_DIR", KV_STAGE_DIR) + "/Kelvaris";
        QVERIFY2(QFile::exists(studio), qPrintable(studio));
        QProcess process;
        // The studio gets its own home, settings and cache, so it neither reads nor changes those
        // of the person running the test, and the offscreen platform needs no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path(".config"));
        env.insert("XDG_CACHE_HOME", home.path(".cache"));
        env.insert("HOME", home.path("."));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(studio, {"--prepare-desktop"});
        QVERIFY(process.waitForFinished(300000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() == 0, qPrintable(errors));
        // The duration must be the last line, as in "\nDesktop 1234 ms\n"; anything printed after
        // it fails the match.
        QVERIFY2(QRegularExpression("\\nDesktop \\d+ ms\\n$").match(errors).hasMatch(), qPrintable(errors));
        QVERIFY(errors.contains(QStringLiteral("Сборка для 2D-модели")));
    }
};

QTEST_MAIN(PrepareDesktopTest)
#include "tst_preparedesktop.moc"
