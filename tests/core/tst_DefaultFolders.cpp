/*
 * Checks where new files, projects, fields and drafts are placed by default, and how folder
 * choices are remembered and file names cleaned. Each case that touches the disk builds a Home
 * first, which points the environment and QSettings at a temporary folder, then creates files and
 * settings there and compares the resulting paths. Table rows write paths with $H and $A, which
 * are replaced once the temporary folders exist. Settings are the link between cases and code:
 * rows store them as key=value, and the folder functions read them back.
 */
#include "core/DefaultFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace studio;

namespace {

// A fresh HOME with its own settings file for each case.
struct Home
{
    // Must run before the case creates a QSettings, since setPath() has no effect on objects that
    // already exist. Nothing is restored at the end, so the Home built last is the one in force;
    // folders() uses this to switch to a second home halfway through.
    Home()
    {
        path = dir.path();
        qputenv("HOME", QFile::encodeName(path));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path + "/.config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path + "/.local/share"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path + "/.config");
    }
    // $H the home, $A a folder inside the studio's own (installation) folder.
    QString expand(QString s) const { return s.replace("$H", path).replace("$A", app.path()); }
    // Creates an empty file along with its parent folders. A path that starts with $ goes through
    // expand(), and anything else is taken relative to the home. An existing file is emptied.
    void touch(const QString &rel) const
    {
        const QString file = rel.startsWith('$') ? expand(rel) : path + "/" + rel;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }
    QTemporaryDir dir;
    // Placed beside the test program, so that paths in it count as part of the installation. The
    // X's are replaced by a unique ending. It needs the application object, which exists by the
    // time a test function runs.
    QTemporaryDir app{QCoreApplication::applicationDirPath() + "/kv-installed-XXXXXX"};
    QString path;
};

} // namespace

class DefaultFoldersTest : public QObject
{
    Q_OBJECT

private slots:
    // Both names appear in the expected drafts path, .local/share/Vantreel/Kelvaris/drafts, and
    // they also choose the settings file.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
    }

    void folders();
    void newFiles_data();
    void newFiles();
    void newProject_data();
    void newProject();
    void freeProjectName();
    void drafts_data();
    void drafts();
    void fieldsFolderMembership();
    void remembering();
    void sanitize_data();
    void sanitize();
};

void DefaultFoldersTest::folders()
{
    Home home;
    QCOMPARE(defaultDocumentsFolder(), home.path + "/Documents/Kelvaris");
    QCOMPARE(fieldsFolder(), home.path + "/Documents/Kelvaris/Полигоны");
    QCOMPARE(draftsFolder(), home.path + "/.local/share/Vantreel/Kelvaris/drafts");
    // Asking for the paths must not create anything; that is left to ensureFieldsFolder().
    QVERIFY(!QFileInfo::exists(defaultDocumentsFolder()));

    QString error;
    QVERIFY(ensureFieldsFolder(&error));
    QVERIFY(QFileInfo(fieldsFolder()).isDir());
    QVERIFY(error.isEmpty());

    Home blocked;
    // A plain file where the parent folder belongs makes it impossible to create the fields
    // folder, which forces the error path. The call without an argument checks that the error text
    // is optional.
    blocked.touch("Documents/Kelvaris");
    QVERIFY(!ensureFieldsFolder(&error));
    QCOMPARE(error, "Не удалось создать папку полигонов: " + blocked.path + "/Documents/Kelvaris/Полигоны");
    QVERIFY(!ensureFieldsFolder());
}

// The new files folder comes first, then the programs folder, then the default. An empty stored
// value is not the same as a missing one: "paths/newFiles=" leads to the default even though a
// programs folder is set. Stored paths are also cleaned, so code//sub/.. becomes code.
void DefaultFoldersTest::newFiles_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nothing stored") << QStringList{} << "$H/Documents/Kelvaris";
    QTest::newRow("programs folder") << QStringList{"paths/programs=$H/code//sub/.."} << "$H/code";
    QTest::newRow("new files wins") << QStringList{"paths/programs=$H/code", "paths/newFiles=$H/new"} << "$H/new";
    QTest::newRow("empty new files") << QStringList{"paths/programs=$H/code", "paths/newFiles="}
                                     << "$H/Documents/Kelvaris";
}

void DefaultFoldersTest::newFiles()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, folder);
    Home home;
    {
        QSettings s;
        // The key is the part before the first '=' and the value is everything after it, so a
        // value may itself contain '='.
        for (const QString &line : settings)
            s.setValue(line.section('=', 0, 0), home.expand(line.section('=', 1)));
    }
    QCOMPARE(newFilesFolder(), home.expand(folder));
    const QString path = newFilePath("a.py");
    QCOMPARE(path, home.expand(folder) + "/a.py");
    // The case never creates this folder itself, so handing out a file path has to include making
    // its folder.
    QVERIFY(QFileInfo(home.expand(folder)).isDir());
}

// A programs folder is used as it is when it exists and is no project. It counts as a project when
// it holds a field file and its project file is in the recent list; either sign alone is not
// enough. A new project then goes to the stored parent, or beside the open one: work/proj gives
// work. From a folder deeper inside, work/proj/data, the result is work even with a parent stored.
// An explicit new files folder comes before all of this.
void DefaultFoldersTest::newProject_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("expected");
    // The upper case extension is deliberate input: the rows that list this file as recent expect
    // it to be recognised as a project all the same.
    const QStringList project{"work/proj/field-2d.ev3field", "work/proj/proj.KELVARIS"};
    const QString recent = "projects/recent=$H/work/proj/proj.KELVARIS";
    QTest::newRow("nothing stored") << QStringList{} << QStringList{} << "$H/Documents/Kelvaris/p.kelvaris";
    QTest::newRow("new files folder set")
        << project << QStringList{"paths/newFiles=$H/new", "paths/programs=$H/work/proj", "paths/projectParent=$H/pp"}
        << "$H/new/p.kelvaris";
    QTest::newRow("programs in project, no parent")
        << project << QStringList{"paths/programs=$H/work/proj", recent} << "$H/work/p.kelvaris";
    QTest::newRow("programs in project, parent set")
        << project << QStringList{"paths/programs=$H/work/proj", recent, "paths/projectParent=$H/pp"}
        << "$H/pp/p.kelvaris";
    QTest::newRow("field file but not recent")
        << project << QStringList{"paths/programs=$H/work/proj"} << "$H/work/proj/p.kelvaris";
    QTest::newRow("recent but no field file")
        << QStringList{"work/proj/proj.kelvaris"}
        << QStringList{"paths/programs=$H/work/proj", "projects/recent=$H/work/proj/proj.kelvaris"}
        << "$H/work/proj/p.kelvaris";
    // Nothing creates $H/gone, so a stored programs folder that does not exist is passed over in
    // favour of the parent.
    QTest::newRow("programs missing, parent set")
        << QStringList{} << QStringList{"paths/programs=$H/gone", "paths/projectParent=$H/pp"} << "$H/pp/p.kelvaris";
    QTest::newRow("programs empty, parent set")
        << QStringList{} << QStringList{"paths/projectParent=$H/pp"} << "$H/pp/p.kelvaris";
    QTest::newRow("programs plain folder, parent set")
        << QStringList{"code/a.py"} << QStringList{"paths/programs=$H/code", "paths/projectParent=$H/pp"}
        << "$H/code/p.kelvaris";
    // Never inside another project, nor in the installation.
    QTest::newRow("programs deeper in a project, parent set")
        << (project + QStringList{"work/proj/data/x.txt"})
        << QStringList{"paths/programs=$H/work/proj/data", recent, "paths/projectParent=$H/pp"} << "$H/work/p.kelvaris";
    // Here the programs folder, the recent project and the stored parent all lie in the
    // installation. Each of them is refused, which leaves the default documents folder.
    const QStringList example{"$A/resources/examples/first/field-2d.ev3field",
                              "$A/resources/examples/first/first.kelvaris"};
    const QString exampleRecent = "projects/recent=$A/resources/examples/first/first.kelvaris";
    QTest::newRow("bundled example open") << example
                                          << QStringList{"paths/programs=$A/resources/examples/first", exampleRecent,
                                                         "paths/projectParent=$A/resources/examples"}
                                          << "$H/Documents/Kelvaris/p.kelvaris";
    QTest::newRow("bundled example open, no parent")
        << example << QStringList{"paths/programs=$A/resources/examples/first", exampleRecent}
        << "$H/Documents/Kelvaris/p.kelvaris";
}

// The first free name wins, counting p, p 2, p 3. The folder pp/p blocks the first and the file "p
// 2.kelvaris" the second, so the answer is "p 3.kelvaris".
void DefaultFoldersTest::freeProjectName()
{
    Home home;
    QSettings().setValue("paths/projectParent", home.expand("$H/pp"));
    QCOMPARE(freeNewProjectPath("p", ".kelvaris"), home.expand("$H/pp/p.kelvaris"));
    // A folder of the name, or the file itself, takes the name.
    home.touch("pp/p/x");
    home.touch("pp/p 2.kelvaris");
    QCOMPARE(freeNewProjectPath("p", ".kelvaris"), home.expand("$H/pp/p 3.kelvaris"));
    // The link's target does not exist, so a plain existence test, which follows links, would call
    // the name free. The link still occupies "p 3", and the count must move on to 4.
    QVERIFY(QFile::link(home.expand("$H/nowhere"), home.expand("$H/pp/p 3")));
    QCOMPARE(freeNewProjectPath("p", ".kelvaris"), home.expand("$H/pp/p 4.kelvaris"));
}

void DefaultFoldersTest::newProject()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, settings);
    QFETCH(QString, expected);
    Home home;
    for (const QString &f : files)
        home.touch(f);
    {
        QSettings s;
        for (const QString &line : settings) {
            const QString key = line.section('=', 0, 0);
            const QString value = home.expand(line.section('=', 1));
            // The recent list is stored with a file that does not exist in front, so the lookup
            // has to search beyond the first entry.
            if (key == "projects/recent")
                s.setValue(key, QStringList{"/nonexistent.kelvaris", value});
            else
                s.setValue(key, value);
        }
    }
    const QString path = newProjectPath("p.kelvaris");
    QCOMPARE(path, home.expand(expected));
    QVERIFY(QFileInfo(QFileInfo(path).absolutePath()).isDir());
}

// A draft is exactly draft-<something>/Untitled/Untitled.kelvaris directly below the drafts
// folder, with letter case respected. The last row begins with the drafts folder as text but
// leaves it through "..", so comparing prefixes would not be enough.
void DefaultFoldersTest::drafts_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("draft");
    QTest::newRow("draft") << "draft-abc123/Untitled/Untitled.kelvaris" << true;
    QTest::newRow("one folder deeper") << "draft-abc123/x/Untitled/Untitled.kelvaris" << false;
    QTest::newRow("lower case name") << "draft-abc123/Untitled/untitled.kelvaris" << false;
    QTest::newRow("not draft- folder") << "project/Untitled/Untitled.kelvaris" << false;
    QTest::newRow("outside drafts") << "../draft-a/Untitled/Untitled.kelvaris" << false;
}

void DefaultFoldersTest::drafts()
{
    QFETCH(QString, relative);
    QFETCH(bool, draft);
    Home home;
    // None of these files is created, so the answer has to come from the path alone.
    QCOMPARE(isDraftProject(draftsFolder() + "/" + relative), draft);
}

void DefaultFoldersTest::fieldsFolderMembership()
{
    Home home;
    // While the fields folder does not exist, nothing can be in it. After it has been made, a file
    // that does not exist yet, such as new.ev3field, does count.
    QVERIFY(!isInFieldsFolder(fieldsFolder() + "/a.ev3field"));
    QVERIFY(ensureFieldsFolder());
    home.touch("Documents/Kelvaris/Полигоны/a.ev3field");
    home.touch("Documents/Kelvaris/Полигоны/sub/b.ev3field");
    home.touch("elsewhere/c.ev3field");
    QVERIFY(QFile::link(home.path + "/elsewhere/c.ev3field", fieldsFolder() + "/c.ev3field"));
    QVERIFY(isInFieldsFolder(fieldsFolder() + "/a.ev3field"));
    QVERIFY(isInFieldsFolder(fieldsFolder() + "/new.ev3field"));
    // Membership means directly in the folder, so a file in a subfolder is out. A link is judged
    // by its target: c.ev3field is listed in the folder but lives elsewhere.
    QVERIFY(!isInFieldsFolder(fieldsFolder() + "/sub/b.ev3field"));
    QVERIFY(!isInFieldsFolder(fieldsFolder() + "/c.ev3field"));
    QVERIFY(!isInFieldsFolder(home.path + "/elsewhere/c.ev3field"));
    // A linked folder that leads to the fields folder still counts through its canonical path.
    QVERIFY(QFile::link(fieldsFolder(), home.path + "/alias"));
    QVERIFY(isInFieldsFolder(home.path + "/alias/a.ev3field"));
}

void DefaultFoldersTest::remembering()
{
    Home home;
    // Empty input must store nothing, not even an empty value, which newFiles_data shows to have a
    // meaning of its own. /p.kelvaris is ignored too, because its project folder is the root and
    // has no parent.
    rememberProgramsFolder("");
    setNewFilesFolder("");
    rememberProjectParent("");
    rememberProjectParent("/p.kelvaris");
    {
        QSettings s;
        QVERIFY(s.allKeys().isEmpty());
    }
    const QString before = QDir::currentPath();
    // Lets a relative path be tried: code/a.py must be stored as the absolute folder of the file.
    // The old directory is put back straight away, as it belongs to the whole process.
    QDir::setCurrent(home.path);
    rememberProgramsFolder("code/a.py");
    QDir::setCurrent(before);
    // Goes up two levels, from the project file to its folder proj and on to work, where the next
    // project would be placed beside it.
    rememberProjectParent(home.path + "/work/proj/proj.kelvaris");
    setNewFilesFolder(home.path + "/new//x/../");
    QSettings s;
    QCOMPARE(s.value("paths/programs").toString(), home.path + "/code");
    QCOMPARE(s.value("paths/projectParent").toString(), home.path + "/work");
    QCOMPARE(s.value("paths/newFiles").toString(), home.path + "/new");
}

// Names are limited to 100 UTF-16 units. A device name is judged by the part before the first dot,
// in either letter case, so lpt9.tar.gz gets an underscore while COM0, COM10 and CONSOLE stay as
// they are.
void DefaultFoldersTest::sanitize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString letters120 = QString(120, QChar('a'));
    // 4 + 96 makes 100 units, already at the limit. The expected result has 101, so the underscore
    // is added after the cut and takes nothing off the name.
    const QString aux = "AUX." + QString(96, QChar('b'));
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    QTest::newRow("empty") << ""
                           << "Новый полигон";
    QTest::newRow("spaces and dots") << "  . .. "
                                     << "Новый полигон";
    QTest::newRow("trim") << "  поле 1  "
                          << "поле 1";
    QTest::newRow("unsafe characters") << "a:b\tc<d>e\"f/g\\h|i?j*k"
                                       << "a_b_c_d_e_f_g_h_i_j_k";
    QTest::newRow("con.txt") << "con.txt"
                             << "_con.txt";
    QTest::newRow("NUL") << "NUL"
                         << "_NUL";
    QTest::newRow("lpt9.tar.gz") << "lpt9.tar.gz"
                                 << "_lpt9.tar.gz";
    QTest::newRow("COM0") << "COM0"
                          << "COM0";
    QTest::newRow("COM10") << "COM10"
                           << "COM10";
    QTest::newRow("CONSOLE") << "CONSOLE"
                             << "CONSOLE";
    QTest::newRow("trailing dot after reserved") << "prn."
                                                 << "_prn";
    QTest::newRow("120 letters") << letters120 << QString(100, QChar('a'));
    QTest::newRow("AUX with 96 letters") << aux << "_" + aux;
    // The input has 103 units. Cutting at 100 leaves the 98 letters with a dot and a space, so the
    // ends must be trimmed again after the cut.
    QTest::newRow("cut before dots") << QString(98, QChar('x')) + ". abc" << QString(98, QChar('x'));
    // 99 letters leave room for half of the pair. The half is dropped and 99 units remain; in the
    // next row 98 + 2 fits exactly and the character is kept.
    QTest::newRow("pair at the cut") << QString(99, QChar('a')) + smile + "zz" << QString(99, QChar('a'));
    QTest::newRow("pair before the cut") << QString(98, QChar('a')) + smile + "zz" << QString(98, QChar('a')) + smile;
}

void DefaultFoldersTest::sanitize()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString result = sanitizeFileName(name);
    QCOMPARE(result, expected);
    // The empty test comes first because back() must not be called on an empty string. A high
    // surrogate at the end would mean a character cut in two.
    QVERIFY(!result.isEmpty() && !result.back().isHighSurrogate());
}

QTEST_GUILESS_MAIN(DefaultFoldersTest)
#include "tst_DefaultFolders.moc"
