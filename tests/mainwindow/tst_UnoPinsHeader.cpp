// Saving KelvarisPins.h through the prompt interface.
#include "core/Prompts.h"
#include "mainwindow/UnoPinsHeader.h"

#include <QtTest>

using namespace studio;

// Calls the save function directly, with scripted answers in place of real dialogs, and checks
// three things: its return value, the file on disk, and how many prompts were shown. The answers
// are queued before each call, and the requests recorded by the prompts object show afterwards
// what was asked.
class UnoPinsHeaderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A file that cannot be opened gives "<missing>", so a failed check tells it apart from an
    // empty one.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void writesTheChosenFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        QTest::newRow("with suffix") << "a/KelvarisPins.h"
                                     << "a/KelvarisPins.h";
        QTest::newRow("suffix added") << "b/pins"
                                      << "b/pins.h";
    }

    void writesTheChosenFile()
    {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        // The chosen name lies in a subfolder of the temporary directory, which is created here so
        // that the save itself can succeed.
        QDir().mkpath(QFileInfo(m_dir.filePath(answer)).path());
        ScriptedPrompts prompts;
        prompts.answerText(m_dir.filePath(answer));
        QVERIFY(saveUnoPinsHeader(nullptr, prompts, QJsonObject{{"grip", "A5"}}, true));
        const QByteArray text = read(m_dir.filePath(written));
        QVERIFY(text.startsWith("#pragma once\n"));
        // An analog pin keeps its name, A5, where a digital one is written as a bare number.
        QVERIFY(text.contains("constexpr int GRIP = A5;\n"));
        QVERIFY(text.contains("constexpr int WATER_RED = LINE_1;\n"));
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Сохранить пины робота"));
        QCOMPARE(prompts.requests().first().filter, QString("Заголовок C++ (*.h)"));
        QVERIFY(prompts.requests().first().directory.endsWith("KelvarisPins.h"));
    }

    // The table is checked before the user is asked for a name, so a bad one leaves no request
    // behind.
    void invalidTableAsksNothing()
    {
        ScriptedPrompts prompts;
        QVERIFY(!saveUnoPinsHeader(nullptr, prompts, QJsonObject{{"leftEnable", "D4"}}, false));
        QVERIFY(prompts.requests().isEmpty());
    }

    void cancelWritesNothing()
    {
        ScriptedPrompts prompts;
        prompts.answerCancel();
        QVERIFY(!saveUnoPinsHeader(nullptr, prompts, QJsonObject(), false));
        // Just the file prompt: a cancelled save is not reported as a failure.
        QCOMPARE(prompts.requests().size(), 1);
    }

    void writeFailureWarns()
    {
        // The chosen name is a folder: nothing can be written there, and it stays.
        const QString path = m_dir.filePath("taken/KelvarisPins.h");
        QVERIFY(QDir().mkpath(path + "/inside"));
        ScriptedPrompts prompts;
        prompts.answerText(path);
        // The second answer is for the warning that follows the failed write, hence two requests
        // below.
        prompts.answerButton(Prompts::Ok);
        QVERIFY(!saveUnoPinsHeader(nullptr, prompts, QJsonObject(), false));
        QVERIFY(QFileInfo(path + "/inside").isDir());
        QCOMPARE(prompts.requests().size(), 2);
        QCOMPARE(prompts.requests().at(1).title, QString("Сохранение пинов"));
    }
};

QTEST_MAIN(UnoPinsHeaderTest)
#include "tst_UnoPinsHeader.moc"
