// The add-file command: the name rules as a table, and the real window
// writing, replacing and opening the new file.
#include "TestPrompts.h"
#include "ExampleProject.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ProjectSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// A file that cannot be opened reads as empty, so a missing file still fails a comparison with
// non-empty text.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// names() checks the name rules alone; the other tests drive a real MainWindow whose prompts are
// answered from a script, so no dialog waits for a person.
class ProjectAddFileTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // This must run before any window exists: QSettings takes its default file from these two
        // names, and setPath affects only settings objects created after it. Together with test
        // mode it keeps the run away from the user's own configuration.
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }

    void names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("accepted");
        // An empty name means that the typed text is refused.
        QTest::addColumn<QString>("name");
        const QStringList cpp{"cpp", "cc", "cxx", "h", "hpp", "hh", "hxx"};
        // The spaces around the word are dropped before the default suffix is added, giving
        // helpers.py.
        QTest::newRow("suffix added") << " helpers "
                                      << ".py" << QStringList{"py"} << "helpers.py";
        // The suffix is matched without regard to case, but the name keeps the case it was typed
        // in.
        QTest::newRow("upper-case suffix") << "Motor.HPP"
                                           << ".cpp" << cpp << "Motor.HPP";
        // An accepted suffix other than the default stays as it is; .nxc is not added after it.
        QTest::newRow("header of NXC") << "defs.nqh"
                                       << ".nxc" << QStringList{"nxc", "nqh"} << "defs.nqh";
        QTest::newRow("another language") << "x.py"
                                          << ".cpp" << cpp << "";
        QTest::newRow("a folder part") << "src/x.cpp"
                                       << ".cpp" << cpp << "";
        // A trailing dot does not count as a missing suffix, so this is not completed to x.cpp.
        QTest::newRow("ends with a dot") << "x."
                                         << ".cpp" << cpp << "";
        // The suffix is an accepted one here, so the colon alone causes the refusal.
        QTest::newRow("a colon") << "c:x.cpp"
                                 << ".cpp" << cpp << "";
        QTest::newRow("a quotation mark") << "a\"b.cpp"
                                          << ".cpp" << cpp << "";
        QTest::newRow("climbs out") << "../x.cpp"
                                    << ".cpp" << cpp << "";
    }
    void names()
    {
        QFETCH(QString, typed);
        QFETCH(QString, suffix);
        QFETCH(QStringList, accepted);
        QFETCH(QString, name);
        QCOMPARE(acceptedAddedFileName(typed, suffix, accepted), name);
    }

    void addsOpensAndReplacesOnlyOnYes()
    {
        // The folder and the services are declared before the window, so they are destroyed after
        // it.
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        // Answers are queued before the command, because addProjectFile() asks while it runs. The
        // word has no suffix, so the C++ project makes it helpers.cpp.
        prompts.answerText("helpers");
        window.MainWindow::project().addProjectFile();
        QCOMPARE(prompts.requests().first().title, QString("Добавить файл C++"));
        QCOMPARE(prompts.requests().first().initial, QString("functions.cpp"));
        QCOMPARE(readBytes(dir.filePath("p/helpers.cpp")), QByteArray("// Дополнительные функции проекта\n"));
        auto *tabs = window.findChild<QTabWidget *>("editorTabs");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentWidget()->property("path").toString(), dir.filePath("p/helpers.cpp"));
        // The new file must also be listed in the manifest, not just written and opened.
        QVERIFY(window.MainWindow::project().projectManifest().value("files").toArray().contains("helpers.cpp"));

        // An existing file: No keeps it, Yes writes the first line over it.
        QFile file(dir.filePath("p/helpers.cpp"));
        // The file gets other contents so that keeping and replacing can be told apart; it is
        // closed first so that the bytes reach the disk before the command runs.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("keep me\n");
        file.close();
        // Two answers are needed now: the name, then the button for the replace question.
        prompts.answerText("helpers.cpp").answerButton(Prompts::No);
        window.MainWindow::project().addProjectFile();
        QCOMPARE(prompts.requests().last().text, QString("Заменить существующий файл «helpers.cpp»?"));
        QCOMPARE(readBytes(dir.filePath("p/helpers.cpp")), QByteArray("keep me\n"));
        prompts.answerText("helpers.cpp").answerButton(Prompts::Yes);
        window.MainWindow::project().addProjectFile();
        QCOMPARE(readBytes(dir.filePath("p/helpers.cpp")), QByteArray("// Дополнительные функции проекта\n"));

        // The last request is the refusal itself, so a bad name ends the command without a further
        // question.
        prompts.answerText("bad/name.cpp");
        window.MainWindow::project().addProjectFile();
        QCOMPARE(prompts.requests().last().text,
                 QString("Укажи имя файла подходящего типа без пути и запрещённых символов."));
        QCOMPARE(prompts.requests().last().title, QString("Добавить файл"));
    }

    void needsAProject()
    {
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().addProjectFile();
        // Exactly one request shows that the command stops at the message and never asks for a
        // name.
        QCOMPARE(testPrompts(services).requests().size(), 1);
        QCOMPARE(testPrompts(services).requests().first().text, QString("Сначала создай проект или открой программу."));
    }

private:
    // Holds the redirected settings for as long as the test object lives, then removes them.
    QTemporaryDir m_dir;
};

QTEST_MAIN(ProjectAddFileTest)
#include "tst_ProjectAddFile.moc"
