// The interpreter search and the environment of Python child processes,
// with PATH set to a folder of stand-in interpreters.

#include "connections/QueltaConnection.h"
#include "core/PythonInterpreter.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

class TestPythonInterpreter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void search_data();
    void search();
    void environment();

private:
    QTemporaryDir m_bin;
    QTemporaryDir m_empty;
};

void TestPythonInterpreter::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("KelvarisTests");
    QCoreApplication::setApplicationName(
        QStringLiteral("tst_pythoninterpreter-%1").arg(QCoreApplication::applicationPid()));
    for (const char *name : {"python3", "python", "mypy3"}) {
        QFile f(m_bin.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        // On Unix a file counts as a program only with an execute bit, which a newly written file
        // lacks.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // A path that exists but is no file, for the "folder" row.
    QDir(m_bin.path()).mkpath("folder");
}

void TestPythonInterpreter::search_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("error");
    const QString bin = m_bin.path() + "/";
    const QString none =
        QStringLiteral("Не найден Python. Восстанови папку runtime/quelta/python из комплекта Kelvaris "
                       "или укажи Python в настройках.");
    // A setting of blanks counts as no setting, so the search goes on to PATH.
    QTest::newRow("blank setting") << "   " << true << bin + "python3" << QString();
    QTest::newRow("bare name") << "mypy3" << true << bin + "mypy3" << QString();
    QTest::newRow("absolute") << bin + "python" << true << bin + "python" << QString();
    QTest::newRow("folder") << bin + "folder" << true << QString() << "Не найден выбранный Python: " + bin + "folder";
    // The setting is trimmed, as the message shows. A chosen interpreter that is missing is an
    // error even though PATH offers python3.
    QTest::newRow("missing, no fallback")
        << " /no/python " << true << QString() << QStringLiteral("Не найден выбранный Python: /no/python");
    QTest::newRow("nothing on PATH") << "" << false << QString() << none;
    QTest::newRow("no setting, both names") << "" << true << bin + "python3" << QString();
    QTest::newRow("bare name not on PATH")
        << "pypy9" << true << QString() << QStringLiteral("Не найден выбранный Python: pypy9");
}

void TestPythonInterpreter::search()
{
    QFETCH(QString, setting);
    QFETCH(bool, withPath);
    QFETCH(QString, found);
    QFETCH(QString, error);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (withPath ? m_bin.path() : m_empty.path()).toUtf8());
    QSettings().setValue("tools/python", setting);
    // The marker shows that a successful search leaves the message alone.
    QString message = QStringLiteral("unchanged");
    const QString result = findPythonInterpreter(&message);
    // The message pointer may be null, and the result stays the same.
    QCOMPARE(findPythonInterpreter(nullptr), result);
    // PATH is put back before the result and the message are compared, because a failing QCOMPARE
    // leaves the function at once.
    qputenv("PATH", path);
    QCOMPARE(result, found);
    QCOMPARE(message, error.isEmpty() ? QStringLiteral("unchanged") : error);
}

// Sets the variables to unwelcome values first, so that the test sees them removed or replaced and
// not merely absent. PYTHONHOME and PYTHONPATH would change where the child looks for its modules;
// the encoding is forced to UTF-8 whatever was inherited.
void TestPythonInterpreter::environment()
{
    qputenv("PYTHONHOME", "/x");
    qputenv("PYTHONPATH", "/y");
    qputenv("PYTHONIOENCODING", "latin-1");
    const QProcessEnvironment env = pythonProcessEnvironment();
    QVERIFY(!env.contains("PYTHONHOME"));
    QVERIFY(!env.contains("PYTHONPATH"));
    QCOMPARE(env.value("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    QCOMPARE(env.value("PYTHONUNBUFFERED"), QStringLiteral("1"));
    QCOMPARE(env.value("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    // Both runtime folders are found next to the application's binary, independent of the working
    // directory.
    QCOMPARE(queltaRuntimeDirectory(), QCoreApplication::applicationDirPath() + "/runtime/quelta");
    QCOMPARE(spikeRuntimeDirectory(), QCoreApplication::applicationDirPath() + "/runtime/spike");
}

QTEST_GUILESS_MAIN(TestPythonInterpreter)
#include "tst_pythoninterpreter.moc"
