// Pure parts of the builds: the main-returns-zero insertion, depfiles from
// real compilers, CMake cache values, build input names, runtime sources.

#include "builds/BuildInputs.h"
#include "builds/DesktopCache.h"
#include "builds/Ev3Executable.h"
#include "builds/ProgramWrapper.h"

#include "BuildFixture.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace studio;
using namespace buildfixture;

// Checks the helper functions under builds/ without running a BuildManager. Most slots are table
// driven: a _data slot fills the rows and the slot of the same name runs once per row. The others
// write small files into a Home folder made for that slot and look at what the helper returns or
// leaves on disk. Real compilers are started just for the depfile check, which skips a compiler
// that is not installed.
class BuildPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void mainReturnsZero_data();
    void mainReturnsZero();
    void floatLiterals_data();
    void floatLiterals();
    void wrapperEscapesTheLinePathAndKeepsItsTimeStamp();
    void wrapperRewritesTasks();
    void depfileOfRealCompilers_data();
    void depfileOfRealCompilers();
    void depfileEscapes_data();
    void depfileEscapes();
    void cacheValue_data();
    void cacheValue();
    void buildInputNames_data();
    void buildInputNames();
    void runtimeSourcesListTheFixedOnes();
    void ev3ExecutableFormat();
    void cacheFolderIsCapped();
    void everyMessageHasAnEnglishText();
    void buildReadersRefuseSpecialFiles_data();
    void buildReadersRefuseSpecialFiles();
};

// The rows fix the rule: "return 0; " goes right before the brace that closes the first int main
// with an empty or void parameter list. Text that does not fit comes back unchanged.
void BuildPartsTest::mainReturnsZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "int main() { f(); }"
                           << "int main() { f(); return 0; }";
    // The insertion adds no line break, so later lines keep their numbers and compiler messages
    // still point at the right place.
    QTest::newRow("void and line breaks") << "int\nmain ( void )\n{\n}\n"
                                          << "int\nmain ( void )\n{\nreturn 0; }\n";
    // An existing return does not stop the insertion; the added statement is simply unreachable.
    QTest::newRow("existing return") << "int main(){return 1;}"
                                     << "int main(){return 1;return 0; }";
    QTest::newRow("nested braces") << "int main(){ if(x){y();} }"
                                   << "int main(){ if(x){y();} return 0; }";
    // A main with parameters is left alone, and so is void main in the next row.
    QTest::newRow("with parameters") << "int main(int c, char**v){}"
                                     << "int main(int c, char**v){}";
    QTest::newRow("void main") << "void main(){}"
                               << "void main(){}";
    // The first "int main() {" is in a line comment. Matching it would put the insertion into the
    // wrong place.
    QTest::newRow("in a comment") << "// int main() {\nint main(){}"
                                  << "// int main() {\nint main(){return 0; }";
    // Counting the brace inside the string would end the body early, in the middle of the call to
    // s().
    QTest::newRow("brace in a string") << "int main(){ s(\"}\"); }"
                                       << "int main(){ s(\"}\"); return 0; }";
    // The raw string holds an opening brace with no partner, so both the search for main and the
    // brace count have to pass over it.
    QTest::newRow("raw string") << "auto r = R\"x(int main() { )x\";\nint main(){}"
                                << "auto r = R\"x(int main() { )x\";\nint main(){return 0; }";
    QTest::newRow("block comment brace") << "int main(){ /* } */ }"
                                         << "int main(){ /* } */ return 0; }";
    QTest::newRow("only the first") << "int main(){}\nint main(){}"
                                    << "int main(){return 0; }\nint main(){}";
    // Two braces open and none closes, so there is no end of main to insert at.
    QTest::newRow("unclosed") << "int main(){ {"
                              << "int main(){ {";
    // The apostrophe in 1'000 is taken as an opening quote. The text up to the last apostrophe is
    // masked, the closing brace with it, so no end of main is found and nothing is inserted.
    QTest::newRow("digit separator masks to the next apostrophe") << "int main(){ int a = 1'000; }'"
                                                                  << "int main(){ int a = 1'000; }'";
}

void BuildPartsTest::mainReturnsZero()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ensureMainReturnsZero(text), expected);
}

void BuildPartsTest::floatLiterals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Digits may be missing on either side of the point: "1." becomes "1.f" and ".5" becomes
    // ".5f".
    QTest::newRow("fractions") << "x = 0.1 + 1. - .5;"
                               << "x = 0.1f + 1.f - .5f;";
    // An exponent alone makes a floating literal, so 2e3 gets the suffix although it has no point.
    QTest::newRow("exponents") << "x = 2e3 * 1.5E-3;"
                               << "x = 2e3f * 1.5E-3f;";
    QTest::newRow("already float") << "x = 1.5f + 2.F;"
                                   << "x = 1.5f + 2.F;";
    // 0x1e5 contains what looks like the exponent form 1e5, but it is a hexadecimal integer, where
    // an added f would be one more digit.
    QTest::newRow("integers and hex") << "x = 10 + 0x1e5 + 7u;"
                                      << "x = 10 + 0x1e5 + 7u;";
    // "2." in v2.y and "1e5" in a1e5 look like numbers but belong to names. A suffix there would
    // change the identifiers.
    QTest::newRow("names and members") << "x = v2.y + a1e5;"
                                       << "x = v2.y + a1e5;";
    QTest::newRow("strings and comments") << "s(\"0.5\"); // 0.5\n/* 2.5 */ y = 3.5;"
                                          << "s(\"0.5\"); // 0.5\n/* 2.5 */ y = 3.5f;";
}

void BuildPartsTest::floatLiterals()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The qualification is needed: inside this class the plain name finds the test slot
    // floatLiterals(), which takes no argument.
    QCOMPARE(studio::floatLiterals(text), expected);
}

void BuildPartsTest::wrapperEscapesTheLinePathAndKeepsItsTimeStamp()
{
    Home home;
    // The folder is named we"ird\dir. Both special characters must be escaped inside the quoted
    // path of a #line directive, or the directive ends early or names another file.
    const QString source = home.path("we\"ird\\dir/p.cpp");
    QVERIFY(writeFile(source, "int main() { return 2; }\n"));
    const QString wrapper = home.path("out/student_wrapper.cpp");
    QDir().mkpath(home.path("out"));
    QString error;
    QVERIFY2(writeProgramWrapper(source, wrapper, error, true), qPrintable(error));
    const QByteArray expected = "#include \"studio_ports.h\"\n#define main ev3_user_main\n#line 1 \""
                                + home.path("we\\\"ird\\\\dir/p.cpp").toUtf8()
                                + "\"\nint main() { return 2; return 0; }\n\n#undef main\n";
    QCOMPARE(readFile(wrapper), expected);
    QFile::setPermissions(wrapper, QFileDevice::ReadOwner);
    // Unchanged text: the read-only file is not written again.
    QVERIFY2(writeProgramWrapper(source, wrapper, error, true), qPrintable(error));
    // With false the wrapper includes ev3.h instead, and main keeps both its name and its body: no
    // "return 0; " is added.
    QVERIFY(writeProgramWrapper(source, home.path("out/task.cpp"), error, false));
    QVERIFY(readFile(home.path("out/task.cpp")).startsWith("#include \"ev3.h\"\n#line 1 "));
    QVERIFY(readFile(home.path("out/task.cpp")).endsWith("int main() { return 2; }\n\n"));
}

void BuildPartsTest::wrapperRewritesTasks()
{
    Home home;
    const QString source = home.path("p.cpp");
    QVERIFY(writeFile(source, "task blink() { while (true) Wait(1); }\nint main() { startTask(blink); }\n"));
    QDir().mkpath(home.path("out"));
    QString error;
    QVERIFY2(writeProgramWrapper(source, home.path("out/w.cpp"), error, true), qPrintable(error));
    const QByteArray wrapper = readFile(home.path("out/w.cpp"));
    // The prototype of the task stands before the #line directive, so it does not shift the
    // program's line numbers. The loop body was a single statement without braces; it gets them
    // along with the CheckCancelled() call, since otherwise the call would replace Wait(1) as the
    // loop body.
    QVERIFY(wrapper.contains("void blink(); \n#line 1 \"" + source.toUtf8()
                             + "\"\nvoid blink() { while (true) "
                               "{::pellamy::detail::CheckCancelled();Wait(1);} }"));

    // A task inside main is refused. The error has the compiler's file:line:column form; the
    // column is given as 1 although the word task is indented by two blanks.
    QVERIFY(writeFile(source, "int main() {\n  task inner() {}\n}\n"));
    QVERIFY(!writeProgramWrapper(source, home.path("out/w.cpp"), error, true));
    QCOMPARE(error,
             source + ":2:1: error: Объявляй task имя() на уровне файла, вне функций, классов и пространств имён.\n");
}

void BuildPartsTest::depfileOfRealCompilers_data()
{
    QTest::addColumn<QString>("compiler");
    QTest::newRow("g++") << "g++";
    QTest::newRow("clang++") << "clang++";
}

void BuildPartsTest::depfileOfRealCompilers()
{
    QFETCH(QString, compiler);
    // QSKIP ends just the current row, so the other compiler is still tested.
    if (QStandardPaths::findExecutable(compiler).isEmpty())
        QSKIP("compiler not installed");
    Home home;
    // Blank, # and $ have a special meaning in makefile syntax, so the compiler escapes them in
    // the depfile and parseDepfile must undo that.
    const QString dir = home.path("we ird#$dir");
    QVERIFY(writeFile(dir + "/my header.h", "int f();\n"));
    QVERIFY(writeFile(dir + "/main.cpp", "#include \"my header.h\"\nint main() { return 0; }\n"));
    QProcess cc;
    cc.setWorkingDirectory(home.path("."));
    // -MT gives the rule a fixed target name, which keeps the odd folder name out of the part
    // before the colon.
    cc.start(compiler, {"-c", "-MD", "-MF", home.path("deps.d"), "-MT", "studio_object", dir + "/main.cpp", "-o",
                        home.path("main.o")});
    QVERIFY(cc.waitForFinished(60000));
    QCOMPARE(cc.exitCode(), 0);
    // The second argument is the folder the compiler ran in, the base for relative paths in the
    // depfile.
    const QStringList deps = parseDepfile(readFile(home.path("deps.d")), home.path("."));
    QVERIFY2(deps.contains(dir + "/main.cpp"), qPrintable(deps.join('|')));
    QVERIFY2(deps.contains(dir + "/my header.h"), qPrintable(deps.join('|')));
    // The list also holds system headers. A path that was split or unescaped wrongly would name a
    // file that does not exist and fail here.
    for (const QString &d : deps)
        QVERIFY2(QFileInfo::exists(resolvePath(d, home.path("."))), qPrintable(d));
}

void BuildPartsTest::depfileEscapes_data()
{
    QTest::addColumn<QByteArray>("depfile");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("escaped blank, continued line")
        << QByteArray("studio_object: /a/b\\ c.h \\\n /d/e.h\n") << QStringList{"/a/b c.h", "/d/e.h"};
    // $$ stands for one $ and \# for one #, so /x$$y/\#z.h reads as /x$y/#z.h.
    QTest::newRow("dollar and hash") << QByteArray("t: /x$$y/\\#z.h") << QStringList{"/x$y/#z.h"};
    QTest::newRow("CRLF continuation") << QByteArray("t: /a.h \\\r\n /b.h\r\n") << QStringList{"/a.h", "/b.h"};
    QTest::newRow("duplicates dropped") << QByteArray("t: /a.h /a.h") << QStringList{"/a.h"};
    // Without a colon there is no target, and the names are not taken for dependencies: the result
    // is empty.
    QTest::newRow("no colon") << QByteArray("/a.h /b.h") << QStringList{};
}

void BuildPartsTest::depfileEscapes()
{
    QFETCH(QByteArray, depfile);
    QFETCH(QStringList, expected);
    QCOMPARE(parseDepfile(depfile, "/"), expected);
}

void BuildPartsTest::cacheValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("compiler") << "CMAKE_CXX_COMPILER"
                              << "/usr/bin/arm-linux-gnueabi-g++";
    QTest::newRow("trimmed") << "CMAKE_HOME_DIRECTORY"
                             << "/opt/runtime/brick";
    QTest::newRow("missing") << "CMAKE_C_COMPILER"
                             << "";
    // As a regular expression A.B would match the entry AxB and return "no". The name has to be
    // compared literally, so nothing is found.
    QTest::newRow("regex characters are literal") << "A.B"
                                                  << "";
    // Unescaped plus signs would act as quantifiers and the entry X++ would be missed.
    QTest::newRow("plus in name") << "X++"
                                  << "plus";
}

void BuildPartsTest::cacheValue()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The first entry ends in CR LF and the second has blanks around its value. Neither the CR nor
    // the blanks may reach the result, as the value is used as a path.
    const QString cache = "# comment\nCMAKE_CXX_COMPILER:FILEPATH=/usr/bin/arm-linux-gnueabi-g++\r\n"
                          "CMAKE_HOME_DIRECTORY:INTERNAL=  /opt/runtime/brick  \nAxB:STRING=no\nX++:STRING=plus\n";
    QCOMPARE(cmakeCacheValue(cache, name), expected);
}

void BuildPartsTest::buildInputNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("input");
    QTest::newRow("header") << "a/ev3.h" << true;
    QTest::newRow("template") << "config.h.in" << true;
    // Suffixes are compared without regard to case.
    QTest::newRow("upper case") << "X.CPP" << true;
    // CMakeLists.txt counts by its whole file name, wherever the folder is; the next row shows
    // that a further suffix ends the match.
    QTest::newRow("cmake list") << "brick/CMakeLists.txt" << true;
    QTest::newRow("cmake list with suffix") << "CMakeLists.txt.bak" << false;
    QTest::newRow("markdown") << "README.md" << false;
    QTest::newRow("no suffix") << "Makefile" << false;
}

void BuildPartsTest::buildInputNames()
{
    QFETCH(QString, path);
    QFETCH(bool, input);
    QCOMPARE(isBuildInputFile(path), input);
}

void BuildPartsTest::runtimeSourcesListTheFixedOnes()
{
    Home home;
    QVERIFY(writeFile(home.path("rt/sensor_api.cpp"), ""));
    // Only sensor_api.cpp exists here. runtime.cpp and launcher.cpp are listed all the same and
    // come first, so their absence does not shorten the list.
    QCOMPARE(runtimeSources(home.path("rt")),
             (QStringList{home.path("rt/runtime.cpp"), home.path("rt/launcher.cpp"), home.path("rt/sensor_api.cpp")}));
}

void BuildPartsTest::ev3ExecutableFormat()
{
    Home home;
    // An ELF32 ARM header with EABI5 soft-float flags, one program header.
    QByteArray elf(52 + 32, 0);
    // The literal is split because a hex escape takes every hex digit that follows: in "\x7fELF"
    // the E would become part of the number.
    elf.replace(0, 4,
                "\x7f"
                "ELF");
    // Bytes 4 and 5 say 32-bit and little-endian; byte 18 is the machine type, 40 for ARM. Byte 28
    // puts the program headers at offset 52, directly after the ELF header.
    elf[4] = 1;
    elf[5] = 1;
    elf[18] = 40;
    elf[28] = 52;
    // Bytes 36 to 39 hold the flags in little-endian order: 00 02 00 05 is 0x05000200, EABI
    // version 5 with the soft-float bit.
    elf[36] = 0x00;
    elf[37] = 0x02;
    elf[39] = 0x05;
    // One program header of 32 bytes, which matches the 52 + 32 bytes allocated above.
    elf[42] = 32;
    elf[44] = 1;
    elf[52] = 1; // PT_LOAD
    QVERIFY(writeFile(home.path("ok.elf"), elf));
    QVERIFY(isEv3Executable(home.path("ok.elf")));
    QByteArray dynamic = elf;
    // An interpreter entry means that the program needs a dynamic loader, and such a file is
    // refused.
    dynamic[52] = 3; // PT_INTERP
    QVERIFY(writeFile(home.path("dyn.elf"), dynamic));
    QVERIFY(!isEv3Executable(home.path("dyn.elf")));
    QByteArray hard = elf;
    // Byte 37 changes the flags from 0x05000200 to 0x05000400, which is the hard-float bit in
    // place of the soft-float one.
    hard[37] = 0x04; // 0x5000400
    QVERIFY(writeFile(home.path("hard.elf"), hard));
    QVERIFY(!isEv3Executable(home.path("hard.elf")));
    // Just the 52-byte header with a program header count of zero. It is accepted: the check does
    // not demand a loadable segment.
    QByteArray none = elf.left(52);
    none[44] = 0;
    QVERIFY(writeFile(home.path("none.elf"), none));
    QVERIFY(isEv3Executable(home.path("none.elf")));
}

void BuildPartsTest::cacheFolderIsCapped()
{
    Home home;
    const QString root = home.path("cache/desktop-objects-v1");
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 4; ++i) {
        const QString file = QStringLiteral("%1/key%2/object.o").arg(root).arg(i);
        QVERIFY(writeFile(file, QByteArray(1000, 'x')));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The ages are set by hand because files written in quick succession could share a time.
        // key0 becomes the oldest at 400 seconds and key3 the newest at 100.
        QVERIFY(f.setFileTime(now.addSecs(-100 * (4 - i)), QFileDevice::FileModificationTime));
    }
    // The four objects take 4000 bytes. Dropping key0 leaves 3000, still over 2500; dropping key1
    // leaves 2000, so pruning stops. The whole key folder goes, not just the file in it.
    pruneCacheFolder(root, 2500);
    QVERIFY(!QFile::exists(root + "/key0"));
    QVERIFY(!QFile::exists(root + "/key1"));
    QVERIFY(QFile::exists(root + "/key2/object.o"));
    QVERIFY(QFile::exists(root + "/key3/object.o"));
}

void BuildPartsTest::everyMessageHasAnEnglishText()
{
    // The keys of "messages" are the source texts themselves. If the file cannot be read or parsed
    // the object is empty, and then every text found below counts as missing.
    const QJsonObject messages = QJsonDocument::fromJson(readFile(KV_SOURCE_DIR "/resources/i18n/en.json"))
                                     .object()
                                     .value("messages")
                                     .toObject();
    // Matches tr() calls whose whole argument is one or more adjacent string literals. A call with
    // a variable or a second argument is not seen by this check.
    static const QRegularExpression call(QStringLiteral("\\btr\\(((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)\\)"));
    static const QRegularExpression piece(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList missing;
    int seen = 0;
    QDirIterator it(KV_SOURCE_DIR "/src/builds", {"*.cpp"}, QDir::Files);
    while (it.hasNext()) {
        const QString code = QString::fromUtf8(readFile(it.next()));
        for (auto m = call.globalMatch(code); m.hasNext();) {
            // The pieces are joined as the compiler joins adjacent literals, because the table is
            // keyed by the full text.
            QString text;
            for (auto p = piece.globalMatch(m.next().captured(1)); p.hasNext();)
                text += p.next().captured(1);
            // The code holds escape sequences while the parsed JSON holds real characters, so \n
            // and \" are converted before the lookup.
            text.replace("\\n", "\n").replace("\\\"", "\"");
            ++seen;
            if (!messages.contains(text.trimmed()))
                missing.append(text);
        }
    }
    // Guards against a check that passes without looking at anything: if the folder or the pattern
    // matched nothing, the list of missing texts would be empty too.
    QVERIFY(seen > 30);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
}

// A build input or program source that is a FIFO, a device (which would be
// hashed without end) or a folder is refused at once, named.
void BuildPartsTest::buildReadersRefuseSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "именованный канал";
    QTest::newRow("link to /dev/zero") << "device"
                                       << "файл устройства";
    QTest::newRow("folder") << "folder"
                            << "папка";
}

void BuildPartsTest::buildReadersRefuseSpecialFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Each kind gets the ordinary name main.cpp, so a refusal has to come from the file type and
    // not from the name.
    const QString path = dir.filePath("main.cpp");
    // Opening a FIFO for reading normally waits until a writer appears. The readers must look at
    // the type before they open the file, or this row would hang.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "device")
        QVERIFY(QFile::link("/dev/zero", path));
    else
        QVERIFY(QDir().mkpath(path));
    QByteArray sha;
    QString error;
    QVERIFY(!buildFileSha256(path, sha, error));
    QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
    // Cleared so that the text of the first refusal cannot satisfy the check of the second.
    error.clear();
    QVERIFY(!writeProgramWrapper(path, dir.filePath("wrapper.cpp"), error, true));
    QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
    QVERIFY(!QFileInfo::exists(dir.filePath("wrapper.cpp")));
}

// QTEST_MAIN supplies main(). The include after it is needed because the Q_OBJECT class is defined
// in a .cpp file, and its generated code has to be compiled here.
QTEST_MAIN(BuildPartsTest)
#include "tst_buildparts.moc"
