// The installation's check_program.py under the real python3, through
// PythonRunner.

#include "connections/PythonRunner.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

class TestCheckScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("KelvarisTests");
        // The process id in the name gives each run its own settings. Both names must be set
        // before the first QSettings(), which finds its storage by them.
        QCoreApplication::setApplicationName(
            QStringLiteral("tst_checkscript-%1").arg(QCoreApplication::applicationPid()));
        QSettings().setValue("tools/python", "/usr/bin/python3");
    }

    void program()
    {
        PythonRunner runner(nullptr);
        QString error;
        QVERIFY(runner.checkProgram("/p/main.py", "from quelta import *\nforward(10)\n", &error));
        QVERIFY(!runner.checkProgram("/p/main.py", "x = 1\nif x\n    pass\n", &error));
        QVERIFY2(error.contains(" Строка 2.\n"), qPrintable(error));
        QVERIFY(error.startsWith("Синтаксическая ошибка: "));
    }

    // The script's texts come in the studio's interface language.
    void programInEnglish()
    {
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
        QSettings().setValue("ui/language", "en");
        Localization::resetForTests();
        PythonRunner runner(nullptr);
        QString error;
        QVERIFY(!runner.checkProgram("/p/main.py", "x = 1\nif x\n    pass\n", &error));
        // The language and directory are put back before the texts are compared, because a failing
        // QVERIFY2 leaves the function at once and live() would then run with the English
        // settings.
        QSettings().remove("ui/language");
        setInstallationDirectoryForTests(QString());
        Localization::resetForTests();
        QVERIFY2(error.startsWith("Syntax error: "), qPrintable(error));
        QVERIFY2(error.contains(" Line 2.\n"), qPrintable(error));
        QVERIFY2(error.endsWith("Check the brackets, colons and indentation in this line."), qPrintable(error));
    }

    void live()
    {
        PythonRunner runner(nullptr);
        QObject editor;
        QList<QJsonArray> got;
        // The answer comes later through the event loop, so got and editor must outlive the wait
        // below.
        runner.checkLive(
            &editor, "a.py", "print('ok')\nwhile True\n", {}, [&](const QJsonArray &d) { got << d; }, false);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
        QCOMPARE(got.at(0).size(), 1);
        const QJsonObject d = got.at(0).at(0).toObject();
        QCOMPARE(d.value("line").toInt(), 2);
        QVERIFY(d.value("end").toInt() > d.value("start").toInt());
        // The default of true makes a missing "warning" key fail here too.
        QCOMPARE(d.value("warning").toBool(true), false);
        // Emptied so that a size of 1 below can only mean the second answer.
        got.clear();
        runner.checkLive(
            &editor, "a.py", "print('ok')\n", {}, [&](const QJsonArray &d) { got << d; }, false);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 10000);
        // Correct code still gets an answer, an empty list, rather than silence.
        QVERIFY(got.at(0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCheckScript)
#include "tst_checkscript.moc"
