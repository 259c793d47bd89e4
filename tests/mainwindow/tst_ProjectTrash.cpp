// Deleting a recent project to the trash under a temporary HOME and
// XDG_DATA_HOME, read back with trash-cli's trash-list.
#include "TestServices.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ProjectTrash.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace studio;

namespace {

// Scripted answers, with something done to the disk while the question shows.
class QuestionHook : public ScriptedPrompts
{
public:
    // Runs inside choose(), before the scripted answer goes back. Whatever it changes on disk
    // therefore happens after the checks that led to the question and before the code acts on the
    // answer.
    std::function<void()> whileAsking;
    int choose(QWidget *parent, const Request &request) override
    {
        // Most tests leave the hook unset, and calling an empty std::function would throw.
        if (whileAsking)
            whileAsking();
        return ScriptedPrompts::choose(parent, request);
    }
};

// Creates the missing parent folders and replaces any earlier content. A failed QVERIFY returns
// only from this helper: the failure is recorded, but the calling test carries on. The text is
// flushed when the QFile goes out of scope.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A folder project: folder/name.kelvaris beside its field file.
QString makeFolderProject(const QString &folder, const QString &name)
{
    const QString manifest = folder + "/" + name + ".kelvaris";
    writeText(manifest,
              QJsonDocument(
                  QJsonObject{{"format", "kelvaris-folder-project"}, {"version", 1}, {"field2D", "field-2d.ev3field"}})
                  .toJson());
    // A bare object is enough for tests that never open the project. Those that do open it
    // overwrite this file with a field that names its format.
    writeText(folder + "/field-2d.ev3field", "{}");
    writeText(folder + "/main.cpp", "int main() {}\n");
    return manifest;
}

// Asks an independent program what is in the trash, so the tests check that another tool can read
// the entries and not just that the files are gone. Both variables point at the test home, which
// keeps the real user's trash out of the result.
QStringList trashList(const QString &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    process.setProcessEnvironment(env);
    process.start("trash-list", {});
    // Also false when the program could not be started. Returning a message instead of an empty
    // list makes the isEmpty() checks fail too, so a broken tool cannot pass for an empty trash.
    if (!process.waitForFinished(30000))
        return {"trash-list did not finish"};
    QStringList paths;
    // Takes everything from the third field on, so a path with spaces stays whole: "date time /a
    // b/c" gives "/a b/c".
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        paths << line.section(' ', 2); // "date time path"
    return paths;
}

} // namespace

class ProjectTrashTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The environment has to point at the temporary home before the first window or QSettings
        // object exists. The data functions run after this one, so they can read HOME back and get
        // the same folder.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath("config"));
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }
    // Runs before every test and every data row. Settings, trash and the work folder are emptied,
    // because the tests reuse the same paths under work and compare the whole trash list.
    void init()
    {
        if (QStandardPaths::findExecutable("trash-list").isEmpty())
            QFAIL("trash-list (Debian trash-cli) is needed");
        QSettings().clear();
        QDir(m_home.filePath(".local/share/Trash")).removeRecursively();
        QDir(m_home.filePath("work")).removeRecursively();
        // A fresh object per row starts with no recorded requests, so size(), first() and last()
        // speak of the current row only.
        m_prompts = std::make_shared<QuestionHook>();
    }

    void aFolderProjectGoesWholeAndLeavesTheLists()
    {
        const QString folder = m_home.filePath("work/Robot");
        const QString manifest = makeFolderProject(folder, "Robot");
        // The project is listed twice, the second time spelled with "/./". Both entries must go,
        // which a plain string comparison with the manifest path would not achieve; the unrelated
        // project has to stay.
        QSettings().setValue("projects/recent", QStringList{"/other.kelvaris", manifest, folder + "/./Robot.kelvaris"});
        QSettings().setValue("projects/recentControllers", QVariantMap{{manifest, "EV3"}, {"/other.kelvaris", "T2"}});
        MainWindow window(services());
        // Answers are indexes into the choices of the request: 0 is "В корзину", 1 is "Отмена".
        m_prompts->answerChoice(0);
        window.MainWindow::project().deleteRecentProject(manifest);
        QCOMPARE(m_prompts->requests().size(), 1);
        QCOMPARE(m_prompts->requests().first().title, QString("Удаление проекта"));
        QCOMPARE(m_prompts->requests().first().text,
                 "Переместить папку проекта со всеми её файлами в корзину?\n\n" + folder);
        QCOMPARE(m_prompts->requests().first().choices, (QStringList{"В корзину", "Отмена"}));
        QCOMPARE(m_prompts->requests().first().objectName, QString("deleteRecentProjectConfirm"));
        QVERIFY(m_prompts->requests().first().plainText);
        QVERIFY(!QFileInfo::exists(folder));
        // Exactly one entry, the folder itself: it is moved as a unit, so restoring it brings back
        // all its files together.
        QCOMPARE(trashList(m_home.path()), QStringList{folder});
        QCOMPARE(QSettings().value("projects/recent").toStringList(), QStringList{"/other.kelvaris"});
        QCOMPARE(QSettings().value("projects/recentControllers").toMap().keys(), QStringList{"/other.kelvaris"});
    }

    // Each row has a valid manifest whose folder must still not be taken as a whole: the names
    // differ, another project file lies deeper inside, or the folder is the home or Documents
    // folder. In the last two the folder and file names do match, so the name alone cannot decide.
    void aFileAloneWhenTheFolderIsNoFolderProject_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extra");
        QTest::newRow("folder named otherwise") << "work/Mine"
                                                << "Robot"
                                                << "";
        QTest::newRow("a second project beside it") << "work/Robot"
                                                    << "Robot"
                                                    << "sub/other.qlproject";
        QTest::newRow("the home folder") << "" << QFileInfo(qEnvironmentVariable("HOME")).fileName() << "";
        QTest::newRow("Documents") << "Documents"
                                   << "Documents"
                                   << "";
    }
    void aFileAloneWhenTheFolderIsNoFolderProject()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, extra);
        // A row without a folder means the home folder itself. The file is then named after it, so
        // that only the location speaks against taking the folder.
        if (folder.isEmpty())
            name = QFileInfo(m_home.path()).fileName();
        const QString base = folder.isEmpty() ? m_home.path() : m_home.filePath(folder);
        const QString manifest = makeFolderProject(base, name);
        if (!extra.isEmpty())
            writeText(base + "/" + extra, "{}");
        QCOMPARE(findFolderProject(manifest), QString());
        MainWindow window(services());
        m_prompts->answerChoice(0);
        window.MainWindow::project().deleteRecentProject(manifest);
        QCOMPARE(m_prompts->requests().first().text, "Переместить файл проекта в корзину?\n\n" + manifest);
        QVERIFY(!QFileInfo::exists(manifest));
        // The neighbour made beside the manifest shows that only the one file was moved.
        QVERIFY(QFileInfo::exists(base + "/field-2d.ev3field"));
        QCOMPARE(trashList(m_home.path()), QStringList{manifest});
        // The home and Documents rows write outside the work folder, which is all init() clears,
        // so their leftovers are removed here.
        QFile::remove(base + "/field-2d.ev3field");
        QFile::remove(base + "/main.cpp");
    }

    // Three requests that must end in a message with nothing moved: a directory, a file that is no
    // project, and a project that is in use.
    void refusals()
    {
        const QString folder = m_home.filePath("work/Robot");
        const QString manifest = makeFolderProject(folder, "Robot");
        {
            // Open in the window: the project, then a file of it in a tab.
            MainWindow window(services());
            writeText(folder + "/field-2d.ev3field", "{\"format\": \"pellamy-field\"}");
            window.MainWindow::project().deleteRecentProject(m_home.filePath("work"));
            QCOMPARE(m_prompts->requests().last().text, QString("Выбранный файл проекта недоступен."));
            window.MainWindow::project().deleteRecentProject(folder + "/main.cpp");
            QCOMPARE(m_prompts->requests().last().text, QString("Выбранный файл проекта недоступен."));
            // Opens a program from the folder, not the manifest. Deleting the manifest is still
            // refused, because the open file lies inside the folder that would be moved.
            window.MainWindow::project().openProject(folder + "/main.cpp");
            window.MainWindow::project().deleteRecentProject(manifest);
            QCOMPARE(m_prompts->requests().last().title, QString("Удаление проекта"));
            QCOMPARE(m_prompts->requests().last().text, QString("Закрой проект перед удалением."));
        }
        // Checked after the block has destroyed the window, so closing it must not carry out a
        // refused deletion either.
        QVERIFY(QFileInfo::exists(manifest));
        QVERIFY(trashList(m_home.path()).isEmpty());
    }

    // A project parked in the window while another one is shown stays where
    // it is; so does one whose file is open as the standalone program.
    void aParkedProjectStays()
    {
        const QString folder = m_home.filePath("work/Robot");
        const QString manifest = makeFolderProject(folder, "Robot");
        const QString other = makeFolderProject(m_home.filePath("work/Other"), "Other");
        // Both projects are really opened here, so the placeholder field files give way to
        // complete fields.
        for (const QString &project : {folder, m_home.filePath("work/Other")})
            writeText(project + "/field-2d.ev3field",
                      "{\"format\": \"pellamy-field\", \"width\": 2000, \"height\": 1200, \"items\": []}");
        MainWindow window(services());
        window.MainWindow::project().openProject(manifest);
        // On failure the shown prompts are printed, since a message from the window is the
        // likeliest explanation.
        QVERIFY2(window.windowTitle() == QString("Robot — Kelvaris"), qPrintable(m_prompts->texts().join("|")));
        QVERIFY2(window.project().switchToProject(other), qPrintable(m_prompts->texts().join("|")));
        QCOMPARE(window.windowTitle(), QString("Other — Kelvaris"));
        // Consent is scripted although no question is expected. If the window did ask, it would
        // get a yes and the checks on the file and the trash would fail.
        m_prompts->answerChoice(0);
        window.MainWindow::project().deleteRecentProject(manifest);
        // One request in total: opening and switching raised none, and the deletion showed only
        // its refusal.
        QCOMPARE(m_prompts->requests().size(), 1);
        QCOMPARE(m_prompts->requests().last().title, QString("Удаление проекта"));
        QCOMPARE(m_prompts->requests().last().text,
                 QString("Выбери проект в «Файлы проекта → Открытые проекты и программы» и закрой его."));
        QVERIFY(QFileInfo::exists(manifest));
        QVERIFY(trashList(m_home.path()).isEmpty());
    }

    void theCheckInItsOrder_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QStringList>("parked");
        QTest::addColumn<QStringList>("tabs");
        // The enum is carried as int, so the test data needs no meta type for it.
        QTest::addColumn<int>("refusal");
        const QString f = qEnvironmentVariable("HOME") + "/work/Robot";
        // An empty entry among the open paths must not count as lying inside the project.
        QTest::newRow("nothing open") << QStringList{"", "/x/y.cpp"} << QStringList{} << QStringList{"/x/z.cpp"}
                                      << int(TrashRefusal::None);
        // The project is both open and parked here; the expected ProjectOpen fixes that the open
        // check comes first.
        QTest::newRow("a program of it open") << QStringList{f + "/main.cpp"} << QStringList{f + "/Robot.kelvaris"}
                                              << QStringList{} << int(TrashRefusal::ProjectOpen);
        // Parked and also in a tab: ProjectParked has to win over FilesOpen.
        QTest::newRow("parked") << QStringList{} << QStringList{f + "/Robot.kelvaris"} << QStringList{f + "/main.cpp"}
                                << int(TrashRefusal::ProjectParked);
        QTest::newRow("a tab of it") << QStringList{} << QStringList{} << QStringList{f + "/main.cpp"}
                                     << int(TrashRefusal::FilesOpen);
        // "Robot-2/main.cpp" begins with the same characters as the folder "Robot". Comparing
        // prefixes without the separating slash would refuse this wrongly.
        QTest::newRow("a sibling folder is not in it")
            << QStringList{f + "-2/main.cpp"} << QStringList{} << QStringList{} << int(TrashRefusal::None);
    }
    void theCheckInItsOrder()
    {
        QFETCH(QStringList, open);
        QFETCH(QStringList, parked);
        QFETCH(QStringList, tabs);
        QFETCH(int, refusal);
        const QString manifest = makeFolderProject(m_home.filePath("work/Robot"), "Robot");
        TrashCheckInput input;
        input.file = manifest;
        input.key = normalizedPath(manifest);
        input.folder = findFolderProject(manifest);
        // The rows count on the whole folder being moved, so that is confirmed before checkTrash()
        // is called directly, without a window.
        QCOMPARE(input.folder, m_home.filePath("work/Robot"));
        input.openProject = open;
        input.parked = parked;
        input.tabs = tabs;
        QCOMPARE(int(checkTrash(input)), refusal);
    }

    void aLinkSwappedInWhileAskingStays()
    {
        const QString folder = m_home.filePath("work/Robot");
        const QString manifest = makeFolderProject(folder, "Robot");
        writeText(m_home.filePath("work/elsewhere.kelvaris"), "{}");
        // Swaps the manifest for a link to another project file while the question is open. The
        // old file goes first because QFile::link does not replace an existing one. The path still
        // exists afterwards, so only a new check after the answer that looks at the link itself
        // can notice.
        m_prompts->whileAsking = [&] {
            QFile::remove(manifest);
            QFile::link(m_home.filePath("work/elsewhere.kelvaris"), manifest);
        };
        MainWindow window(services());
        m_prompts->answerChoice(0);
        window.MainWindow::project().deleteRecentProject(manifest);
        QCOMPARE(m_prompts->requests().last().text, QString("Выбранный файл проекта недоступен."));
        // Neither the link nor the folder around it may move, although the user agreed.
        QVERIFY(QFileInfo(manifest).isSymLink());
        QVERIFY(QFileInfo::exists(folder + "/main.cpp"));
        QVERIFY(trashList(m_home.path()).isEmpty());
    }

    void cancelKeepsEverything()
    {
        const QString manifest = makeFolderProject(m_home.filePath("work/Robot"), "Robot");
        QSettings().setValue("projects/recent", QStringList{manifest});
        MainWindow window(services());
        m_prompts->answerChoice(1);
        window.MainWindow::project().deleteRecentProject(manifest);
        QVERIFY(QFileInfo::exists(manifest));
        QCOMPARE(QSettings().value("projects/recent").toStringList(), QStringList{manifest});
    }

private:
    // Replaces the prompts of the shared test services with the scripted ones. The pointer is
    // shared, so a test can queue answers and read requests while the window uses the same object.
    Services services()
    {
        Services s = testServices();
        s.prompts = m_prompts;
        return s;
    }

    QTemporaryDir m_home;
    std::shared_ptr<QuestionHook> m_prompts;
};

// The test class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(ProjectTrashTest)
#include "tst_ProjectTrash.moc"
