// The EV3 build with the real cross compiler, CMake and Ninja in project
// folders whose names CMake treats specially: they build as the desktop
// build does; a character CMake cannot take at all is refused before any
// tool runs, in one sentence that names it.

#include "builds/BuildManager.h"
#include "builds/Ev3Executable.h"

#include "BuildFixture.h"
#include "TestShard.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

struct Result
{
    int finishedCount = 0;
    bool success = false;
    QString log;
};

// Runs one brick build and gathers its log; on a time-out finishedCount is 0 and success false.
Result runBuild(BuildManager &manager, const QString &source, const QString &folder)
{
    Result result;
    // Ends the log connection at the return, before the result it writes to goes away; the manager
    // is used again for the second build.
    QObject context;
    QObject::connect(&manager, &BuildManager::output, &context, [&](const QString &t) { result.log += t; });
    QSignalSpy finished(&manager, &BuildManager::finished);
    manager.build(source, folder, BuildManager::Brick);
    // The end may already be reported, as for a path refused at once; waiting for another would
    // take the full 300 seconds.
    if (finished.isEmpty())
        finished.wait(300000);
    result.finishedCount = int(finished.size());
    result.success = !finished.isEmpty() && finished.at(0).at(0).toBool();
    return result;
}

} // namespace

class BrickPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void projectFolderNames_data();
    void projectFolderNames();
};

void BrickPathsTest::initTestCase()
{
    if (QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
        QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
}

void BrickPathsTest::projectFolderNames_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("extraFolder");
    QTest::addColumn<QString>("refusal");
    // An empty extraFolder puts the helper beside the program. A refusal that is not empty marks a
    // row that must fail; its text is not compared, just tested for being empty.
    struct Row
    {
        const char *tag;
        QString project, extraFolder, refusal;
    };
    const Row rows[] = {
        {"semicolon", "semi;x", "", ""},
        {"double quote", "dq\"x", "", ""},
        {"extra source in a;b", "plain", "a;b", ""},
        {"extra source in dq\"b", "plain", "dq\"b", ""},
        {"space, dollar, hash, brackets", "s p$x#y(1)[2]{3}", "e $x", ""},
        {"backslash", "back\\x", "", ""},
        {"apostrophe, ampersand", "it's&me", "", ""},
        {"file names with ; and \"", "names", "x", ""},
        // The aliases live in the user's cache; one CMake cannot take either leaves nothing to build with.
        {"no alias possible", "semi;x", "", "REFUSED"},
    };
    // The index counts the rows that are passed over too, so a row keeps its number whichever of
    // them this run takes.
    int index = 0;
    for (const Row &row : rows)
        if (testshard::takesRow(index++))
            QTest::newRow(row.tag) << row.project << row.extraFolder << row.refusal;
}

void BrickPathsTest::projectFolderNames()
{
    QFETCH(QString, project);
    QFETCH(QString, extraFolder);
    QFETCH(QString, refusal);
    Home home;
    // Overrides the cache folder that Home has just set, so it must come after Home is made.
    if (!refusal.isEmpty())
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path("c;ache")));
    const QString folder = home.path(project);
    // The odd file names are chosen by the row's tag, so changing the start of that tag would turn
    // the case into one with plain names.
    const bool oddNames = QByteArray(QTest::currentDataTag()).startsWith("file names");
    const QString source = folder + (oddNames ? "/ro;b\"ot.cpp" : "/robot.cpp");
    // The program is linked but not run. It calls one function from each extra source, so a source
    // lost on the way to CMake shows as a link error. The C function needs extern "C" to link from
    // C++.
    QVERIFY(writeFile(source, "#include \"helper.h\"\nextern \"C\" int seven(void);\n"
                              "int main() { return helper() == seven() ? 0 : 1; }\n"));
    QVERIFY(writeFile(folder + "/helper.h", "int helper();\n"));
    BuildManager manager;
    // For extraFolder "a;b" the helper is a;b/helper.cpp under the home folder, outside the
    // project; for an empty one it lies in the project folder.
    const QString extra = extraFolder.isEmpty() ? folder + "/helper.cpp" : home.path(extraFolder) + "/helper.cpp";
    QVERIFY(writeFile(extra, "int helper() { return 7; }\n"));
    // A C source beside it, its name in CMake's way too.
    const QString cFile = QFileInfo(extra).absolutePath() + (oddNames ? "/se;v\"en.c" : "/seven.c");
    QVERIFY(writeFile(cFile, "int seven(void) { return 7; }\n"));
    manager.setExtraSources({extra, cFile});
    // The build folder lies inside the project, so the special characters are in its path as well
    // as in the source's.
    const Result result = runBuild(manager, source, folder + "/.build/brick");
    QCOMPARE(result.finishedCount, 1);
    if (!refusal.isEmpty()) {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path(".cache")));
        QVERIFY(!result.success);
        // The whole log is compared, so any output of a tool before or after the sentence would
        // fail. It names the build folder and the character.
        QCOMPARE(
            result.log,
            QStringLiteral("Путь «%1» содержит символ «;», который CMake не принимает; переименуй папку или файл.\n")
                .arg(folder + "/.build/brick"));
        // CMake writes its cache file when it configures, so its absence backs up that the refusal
        // came first.
        QVERIFY(!QFileInfo::exists(folder + "/.build/brick/CMakeCache.txt"));
        return;
    }
    // The last 3000 characters are shown, where the error that ended the build is most likely to
    // stand.
    QVERIFY2(result.success, qPrintable(result.log.right(3000)));
    QVERIFY(isEv3Executable(folder + "/.build/brick/program.elf"));
    // The second build finds its configuration unchanged.
    const Result again = runBuild(manager, source, folder + "/.build/brick");
    QVERIFY2(again.success, qPrintable(again.log.right(3000)));
    QVERIFY(again.log.contains(QStringLiteral("Параметры сборки не изменились. Используется кэш ARM-проекта.\n")));
}

QTEST_MAIN(BrickPathsTest)
#include "tst_brickpaths.moc"
