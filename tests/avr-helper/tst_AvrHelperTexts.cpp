// The helper's own texts come in the studio's interface language: the file
// that KELVARIS_MESSAGES names, or Russian without it.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Each data row starts the helper as a separate process with its own environment and arguments,
// then searches the output for one expected sentence. The data slot supplies the message file
// path, the command line and the sentence. The test slot sets up the environment, waits for the
// process to end, and parses its standard output as one JSON object per line.
class AvrHelperTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void errorsComeInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("messages");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        const QString english = QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json");
        QTest::newRow("English, no options")
            << english << QStringList{} << QStringLiteral("--elf and --board are needed.");
        // The test never creates x.hex, so this row passes only if the board complaint is reported
        // regardless of the image.
        QTest::newRow("English, unknown board")
            << english << QStringList{"--elf", "x.hex", "--board", "pdp11"} << QStringLiteral("Unknown board.");
        QTest::newRow("English, missing image")
            << english << QStringList{"--elf", "/nonexistent/x.hex", "--board", "uno"}
            << QStringLiteral("Could not open the HEX image.");
        QTest::newRow("Russian") << QString() << QStringList{} << QStringLiteral("Нужны --elf и --board.");
        QTest::newRow("unreadable file stays Russian")
            << QStringLiteral("/nonexistent/en.json") << QStringList{} << QStringLiteral("Нужны --elf и --board.");
    }
    void errorsComeInTheInterfaceLanguage()
    {
        QFETCH(QString, messages);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A value inherited from the calling shell would otherwise reach the rows with an empty
        // path, which need the variable to be absent.
        environment.remove(QStringLiteral("KELVARIS_MESSAGES"));
        if (!messages.isEmpty())
            environment.insert(QStringLiteral("KELVARIS_MESSAGES"), messages);
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(KV_AVR_HELPER), args);
        QVERIFY(helper.waitForStarted(60000));
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(60000));
        QStringList texts;
        // The empty piece after the last newline, like any line that isn't a JSON object, parses
        // to an empty object and adds nothing. Only top-level string values are collected,
        // whatever their key.
        for (const QByteArray &line : helper.readAllStandardOutput().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            for (const QString &key : event.keys())
                if (event.value(key).isString())
                    texts << event.value(key).toString();
        }
        // An image's fault names the file first.
        QVERIFY2(texts.join(u'\n').contains(expected), qPrintable(texts.join(u'|')));
    }
};

QTEST_GUILESS_MAIN(AvrHelperTextsTest)
#include "tst_AvrHelperTexts.moc"
