/*
 * Checks the path rules of a project bundle, mostly through tables: a slot ending in _data lists
 * inputs with the expected verdict or message, and the slot of the same name runs one function on
 * each row. The loose rule for relative paths comes first, then the stricter one for paths stored
 * in a bundle, then the comparison key under which two spellings count as one path. The list check
 * and the manifest check are held to the exact Russian error text, so a reworded message needs its
 * row changed too. The link check works on a real temporary folder.
 */
#include "projects/BundlePaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {
// Text that does not parse gives an empty object and no error, so a row with a slip in its JSON
// would behave like the {} row.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

class TestBundlePaths : public QObject
{
    Q_OBJECT

private slots:
    void safeRelativePath_data();
    void safeRelativePath();
    void validBundlePath_data();
    void validBundlePath();
    void pathKey();
    void checkPaths_data();
    void checkPaths();
    void checkManifest_data();
    void checkManifest();
    void symlinks();
    void helpers();
};

void TestBundlePaths::safeRelativePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "a/b.txt" << true;
    QTest::newRow("hidden") << ".hidden" << true;
    // A Windows device name passes this rule; the bundle rule below refuses the same aux.h.
    QTest::newRow("reserved names allowed") << "aux.h" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/a" << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("up") << "../a" << false;
    QTest::newRow("inner up") << "a/../b" << false;
    QTest::newRow("double slash") << "a//b" << false;
    QTest::newRow("dot component") << "a/./b" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("trailing slash") << "a/" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("colon") << "c:x" << false;
    // Joined from parts because a plain literal would end at the NUL: the path has three
    // characters, not one.
    QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
}

void TestBundlePaths::safeRelativePath()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QCOMPARE(isSafeRelativePath(path), ok);
}

void TestBundlePaths::validBundlePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "src/main.cpp" << true;
    // Reserved device numbers run from 1 to 9 here, so COM0, COM10 and LPT10 are ordinary names
    // while COM1 and lpt9 below are refused.
    QTest::newRow("COM10") << "COM10" << true;
    QTest::newRow("COM0") << "COM0" << true;
    QTest::newRow("LPT10") << "LPT10" << true;
    QTest::newRow("hidden") << ".hidden" << true;
    QTest::newRow("inner space") << "my file/a b.txt" << true;
    QTest::newRow("cyrillic") << u8("программы/робот.py") << true;
    // U+0436 takes two bytes in UTF-8, so 127 of them and one a make 255 bytes, the longest name
    // allowed. The next row also has 128 characters, but 256 bytes: the limit counts bytes, not
    // characters.
    QTest::newRow("255 utf-8 bytes") << QString(127, QChar(0x0436)) + "a" << true;
    QTest::newRow("256 utf-8 bytes") << QString(128, QChar(0x0436)) << false;
    // Eleven parts of 201 units make 2211, cut to 2047 and closed by b: 2048 in total, the longest
    // path allowed. No component is over 200 units, so the total alone decides here and in the
    // next row.
    QTest::newRow("2048 units") << (QString(200, 'a') + "/").repeated(11).left(2047) + "b" << true;
    QTest::newRow("2049 units") << (QString(200, 'a') + "/").repeated(11).left(2048) + "b" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot component") << "a/./b" << false;
    QTest::newRow("double slash") << "a//b" << false;
    QTest::newRow("absolute") << "/a" << false;
    QTest::newRow("trailing slash") << "a/" << false;
    QTest::newRow("dotdot") << "a/../b" << false;
    QTest::newRow("drive") << "c:x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("aux.h") << "aux.h" << false;
    QTest::newRow("COM1") << "COM1" << false;
    // The device check looks inside folders, ignores case and drops the extension: Com3.dat counts
    // as COM3.
    QTest::newRow("Com3.dat") << "dir/Com3.dat" << false;
    QTest::newRow("lpt9") << "lpt9" << false;
    QTest::newRow("con.txt") << "con.txt" << false;
    QTest::newRow("CONIN$") << "conin$.x" << false;
    QTest::newRow("CLOCK$") << "CLOCK$" << false;
    QTest::newRow("trailing dot") << "name." << false;
    // The space ends a folder name, not the path, so the rule holds for inner components too.
    QTest::newRow("trailing space") << "dir /x" << false;
    QTest::newRow("control char") << "a\tb" << false;
    for (const char *c : {"<", ">", "\"", "|", "?", "*"})
        QTest::addRow("char %s", c) << QString("a%1b").arg(c) << false;
}

void TestBundlePaths::validBundlePath()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QCOMPARE(isValidBundlePath(path), ok);
}

void TestBundlePaths::pathKey()
{
    // NFC and NFD forms, and full case folding, give one key.
    QCOMPARE(bundlePathKey(u8("caf\u00e9")), bundlePathKey(u8("cafe\u0301")));
    // Plain lower case would leave the sharp s alone; full folding turns it into ss, so both sides
    // become strasse/a.txt.
    QCOMPARE(bundlePathKey(u8("Stra\u00dfe/A.TXT")), bundlePathKey(u8("STRASSE/a.txt")));
    QCOMPARE(bundlePathKey(u8("Программа")), bundlePathKey(u8("пРОГРАММА")));
    QCOMPARE(bundlePathKey(u8("\uFB01le")), u8("file"));
    QVERIFY(bundlePathKey(u8("a")) != bundlePathKey(u8("b")));
}

void TestBundlePaths::checkPaths_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("error");
    QTest::newRow("ok") << QStringList{"a.txt", "lib/x.h", "lib/y.h"} << QString();
    QTest::newRow("empty list") << QStringList{} << QString();
    // The message names the second path as it was given, not its key.
    QTest::newRow("case duplicate") << QStringList{"Prog/a.txt", "prog/A.TXT"}
                                    << u8("Повторяющийся путь в проекте: prog/A.TXT");
    QTest::newRow("normalisation duplicate")
        << QStringList{u8("caf\u00e9.py"), u8("cafe\u0301.py")} << u8("Повторяющийся путь в проекте: cafe\u0301.py");
    QTest::newRow("file and folder") << QStringList{"lib", "lib/x.h"}
                                     << u8("Путь одновременно обозначает файл и папку: lib");
    // Here the folder comes first: A/B has the key a/b, which the later file also has.
    QTest::newRow("folder given in key form")
        << QStringList{"A/B/c.txt", "a/b"} << u8("Путь одновременно обозначает файл и папку: a/b");
    // The second x is met before a//b, so list order decides which problem is reported.
    QTest::newRow("invalid before duplicate") << QStringList{"x", "x", "a//b"} << u8("Повторяющийся путь в проекте: x");
    QTest::newRow("invalid") << QStringList{"ok.txt", "aux.h"}
                             << u8("Недопустимый относительный путь в проекте: aux.h");
}

void TestBundlePaths::checkPaths()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, error);
    QString got = "unchanged";
    QCOMPARE(checkBundlePaths(paths, &got), error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(got, error);
    QCOMPARE(checkBundlePaths(paths, nullptr), error.isEmpty());
}

void TestBundlePaths::checkManifest_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QString>("error");
    const QString entry = u8("Основной файл проекта не включён в .kelvaris или содержит недопустимый путь.");
    const QString visual = u8("Файл визуальной программы не включён в .kelvaris или содержит недопустимый путь.");
    const QString program = u8("Программа робота не включена в .kelvaris или содержит недопустимый путь.");
    QTest::newRow("nothing") << QByteArray("{}") << QString();
    // Names in these rows are looked up in the fixed list in checkManifest. A file entry may be a
    // string or an object, and a diagram program passes with an empty file as long as its
    // blockFile is in the list.
    QTest::newRow("full") << QByteArray(R"({"entry":"main.py","files":["main.py",{"path":"lib/x.h"}],
        "assets":[{"file":"a.png"}],"programs":[{"kind":"text","file":"main.py"},
        {"kind":"diagram","file":"","blockFile":"d.kvdiagram"}]})")
                          << QString();
    QTest::newRow("empty entry") << QByteArray(R"({"entry":""})") << QString();
    QTest::newRow("entry missing") << QByteArray(R"({"entry":"other.py"})") << entry;
    QTest::newRow("entry not string") << QByteArray(R"({"entry":3})") << entry;
    // Manifest names must match exactly; the case folding of bundlePathKey does not apply.
    QTest::newRow("entry other case") << QByteArray(R"({"entry":"MAIN.PY"})") << entry;
    QTest::newRow("files not array") << QByteArray(R"({"files":"main.py"})")
                                     << u8("Неверный список файлов проекта: files");
    QTest::newRow("assets not array") << QByteArray(R"({"assets":{}})") << u8("Неверный список файлов проекта: assets");
    QTest::newRow("file missing") << QByteArray(R"({"files":["nope.txt"]})")
                                  << u8("Файл из списка проекта отсутствует в .kelvaris: nope.txt");
    // A number yields no name, so the message ends after the colon.
    QTest::newRow("file as number") << QByteArray(R"({"files":[5]})")
                                    << u8("Файл из списка проекта отсутствует в .kelvaris: ");
    QTest::newRow("path not string, file used")
        << QByteArray(R"({"files":[{"path":1,"file":"main.py"}]})") << QString();
    QTest::newRow("programs not array") << QByteArray(R"({"programs":{}})") << u8("Неверный список программ роботов.");
    QTest::newRow("blocks with project only") << QByteArray(R"({"programs":[{"kind":"blocks","file":"",
        "blockProject":{}}]})") << QString();
    QTest::newRow("blocks without anything") << QByteArray(R"({"programs":[{"kind":"blocks"}]})") << program;
    QTest::newRow("text program missing") << QByteArray(R"({"programs":[{"kind":"text","file":"x.py"}]})") << program;
    QTest::newRow("program not object") << QByteArray(R"({"programs":["main.py"]})") << program;
    QTest::newRow("blockFile on text") << QByteArray(R"({"programs":[{"kind":"text","file":"main.py",
        "blockFile":"d.kvdiagram"}]})") << visual;
    // This program also has neither file nor blockProject, which by itself gives the program
    // message. Getting the blockFile message instead shows that blockFile is judged first.
    QTest::newRow("blockFile kind differs") << QByteArray(R"({"programs":[{"kind":"blocks",
        "blockFile":"d.kvdiagram"}]})") << visual;
    QTest::newRow("blockFile null") << QByteArray(R"({"programs":[{"kind":"diagram","blockFile":null}]})") << visual;
}

void TestBundlePaths::checkManifest()
{
    QFETCH(QByteArray, project);
    QFETCH(QString, error);
    const QStringList paths = {"main.py", "lib/x.h", "a.png", "d.kvdiagram"};
    QString got;
    QCOMPARE(checkBundleManifest(json(project), paths, &got), error.isEmpty());
    QCOMPARE(got, error);
}

void TestBundlePaths::symlinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath("real");
    QVERIFY(QDir().mkpath(real + "/inner"));
    QVERIFY(QFile::link(real, dir.filePath("link")));
    QString error;
    QVERIFY(checkNoSymlinks(real + "/inner", &error));
    // Components that do not exist yet pass, so a path can be checked before its folders are made.
    QVERIFY(checkNoSymlinks(real + "/inner/not-yet/there", &error));
    QVERIFY(!checkNoSymlinks(dir.filePath("link") + "/inner", &error));
    // The message names the link, not the longer path that runs through it.
    QCOMPARE(error, u8("Символические ссылки в пути проекта не допускаются: ") + dir.filePath("link"));
    QVERIFY(!checkNoSymlinks(dir.filePath("link"), &error));
    QVERIFY(checkNoSymlinks("/", &error));
}

void TestBundlePaths::helpers()
{
    QVERIFY(isInsideFolder("/a/b", "/a/b/c"));
    QVERIFY(isInsideFolder("/a/b/", "/a/b/c"));
    // A shared text prefix is not enough; the next character must be a separator.
    QVERIFY(!isInsideFolder("/a/b", "/a/bc"));
    QVERIFY(!isInsideFolder("/a/b", "/a/b"));
    QVERIFY(!isInsideFolder("/a/b", "/A/b/c"));
    const QSet<QString> set = {"a.txt", "b/c.txt"};
    QVERIFY(isBundledFileReference(set, QJsonValue("a.txt"), false));
    QVERIFY(!isBundledFileReference(set, QJsonValue("A.txt"), false));
    // The flag permits an empty string; a number is refused even with it set.
    QVERIFY(isBundledFileReference(set, QJsonValue(""), true));
    QVERIFY(!isBundledFileReference(set, QJsonValue(""), false));
    QVERIFY(!isBundledFileReference(set, QJsonValue(1), true));
}

QTEST_GUILESS_MAIN(TestBundlePaths)
#include "tst_BundlePaths.moc"
