// Where the Quelta firmware check looks for its server, CA and key: the
// installation's own, unless the build was made for tests (the generated
// build_options.py); a release build ignores the environment's overrides.

#include "core/PythonInterpreter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString transport = QStringLiteral(KV_SOURCE_DIR "/runtime/quelta/transport");

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

// Asks firmware.py, with its fetching stubbed out, which address, CA bundle
// and key it would use.
const QString probe = QStringLiteral(KV_SOURCE_DIR "/tests/connections/firmware_sources.py");

} // namespace

class TestFirmwareSources : public QObject
{
    Q_OBJECT

private slots:
    void overridesOnlyInTestBuilds_data();
    void overridesOnlyInTestBuilds();
};

void TestFirmwareSources::overridesOnlyInTestBuilds_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("honoured");
    QTest::newRow("test build") << QByteArray("TEST_OVERRIDES = True\n") << true;
    QTest::newRow("release build") << QByteArray("TEST_OVERRIDES = False\n") << false;
    QTest::newRow("no build options") << QByteArray() << false;
    QTest::newRow("options not a flag") << QByteArray("TEST_OVERRIDES = 'yes'\n") << false;
}

void TestFirmwareSources::overridesOnlyInTestBuilds()
{
    QFETCH(QByteArray, options);
    QFETCH(bool, honoured);
    QTemporaryDir dir;
    const QString copy = dir.filePath("quelta/transport");
    for (const char *name : {"firmware.py", "bridge_core.py", "bridge_common.py"})
        QVERIFY(copyFile(transport + "/" + name, copy + "/" + name));
    QVERIFY(copyFile(KV_SOURCE_DIR "/runtime/quelta/firmware_key.pem", dir.filePath("quelta/firmware_key.pem")));
    // The runtime's writer, which firmware.py loads from the runtime folder.
    QVERIFY(copyFile(KV_SOURCE_DIR "/runtime/atomic_file.py", dir.filePath("atomic_file.py")));
    // And the interface language's lookup, which the bridge loads from there.
    QVERIFY(copyFile(KV_SOURCE_DIR "/runtime/interface_text.py", dir.filePath("interface_text.py")));
    if (!options.isEmpty()) {
        QFile f(copy + "/build_options.py");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(options);
    }
    QProcessEnvironment env = studio::pythonProcessEnvironment();
    env.insert("KELVARIS_QUELTA_FIRMWARE_URL", "https://127.0.0.1:4443/stand-in");
    env.insert("KELVARIS_QUELTA_FIRMWARE_CA", dir.filePath("stand-in-ca.pem"));
    env.insert("KELVARIS_QUELTA_FIRMWARE_KEY", dir.filePath("no-such-key.pem"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(studio::findPythonInterpreter(), {"-I", "-B", probe, copy});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, err.constData());
    const QJsonObject seen = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    if (honoured) {
        QCOMPARE(seen.value("url").toString(), QStringLiteral("https://127.0.0.1:4443/stand-in/T2/manifest.json"));
        QCOMPARE(seen.value("ca").toString(), dir.filePath("stand-in-ca.pem"));
        QCOMPARE(seen.value("key").toString(), QStringLiteral("Нет ключа проверки прошивки."));
    } else {
        QCOMPARE(seen.value("url").toString(), QStringLiteral("https://firmware.quelta.ru/kelvaris/T2/manifest.json"));
        QVERIFY(seen.contains("ca"));
        QVERIFY(seen.value("ca").isNull());
        QCOMPARE(seen.value("key").toString(), QStringLiteral("shipped"));
    }
}

QTEST_GUILESS_MAIN(TestFirmwareSources)
#include "tst_firmwaresources.moc"
