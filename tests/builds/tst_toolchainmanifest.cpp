// A packaged toolchain kit, checked as the studio would on an installation
// that brings one (this Linux build brings none): manifest format, file
// list, sizes, digests, Windows executables' processor, validation records,
// check records and the prebuilt runtime's proof.

#include "builds/ToolchainManifest.h"

#include "BuildFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

// Gives 64 lower-case hex digits, the form the kit's records use; acceptsAVerifiedKit turns one to
// upper case to show that letter case doesn't matter.
QString sha(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The validation record of an accepted kit. The "not validated" row swaps it for one whose runner
// is "linux" and which has no runtimeSmoke, and that one is refused.
QJsonObject passed()
{
    return {{"status", "passed"}, {"runner", "wine"}, {"cpp17", true}, {"runtimeSmoke", true}};
}

// A Windows program built by MinGW for the machine.
QByteArray windowsProgram(const Home &home, const QString &compiler)
{
    writeFile(home.path("pe.c"), "int main(void) { return 0; }\n");
    QProcess cc;
    // The compiler's name is part of the output name, so a 64-bit and a 32-bit program can lie in
    // one home and a test can find the file again for peMachineType.
    cc.start(compiler, {home.path("pe.c"), "-o", home.path("pe-" + compiler + ".exe")});
    cc.waitForFinished(60000);
    return readFile(home.path("pe-" + compiler + ".exe"));
}

// A kit being put together under root. The file list stays apart from the manifest until read()
// joins them, so a test can damage either one first.
struct Kit
{
    QString root;
    QJsonObject manifest;
    QJsonArray files;

    // Writes the file and records it from the same bytes, so size and digest agree unless the
    // caller passes a digest of its own. A path added twice is listed twice.
    void add(const QString &path, const QByteArray &bytes, QString digest = {})
    {
        writeFile(root + "/" + path, bytes);
        files.append(QJsonObject{
            {"path", path}, {"sha256", digest.isEmpty() ? sha(bytes) : digest}, {"size", double(bytes.size())}});
    }
    // Saves the manifest as it stands now and has it checked with root as the installation. A test
    // can change the kit and call this again, but should reset the cache in between, as
    // thirtyTwoBitKit does.
    QJsonObject read(QString *reason, BuildManager::Target target = BuildManager::Desktop)
    {
        // Replaces whatever "files" held in the manifest, so tests must edit the files member; a
        // change made to the manifest's own "files" is lost here.
        manifest.insert("files", files);
        writeFile(root + "/toolchains/manifest.json", QJsonDocument(manifest).toJson());
        return readToolchainManifest(target, reason, nullptr, root);
    }
};

// The smallest kit that passes when given a 64-bit compiler. The order of the two add calls
// matters: refusals() edits entry 1 and expects lib/libc.a there.
Kit desktopKit(const Home &home, const QByteArray &compiler)
{
    Kit kit{home.path("app"), {}, {}};
    // The compiler is named apart from "required", yet it is checked too: the 32-bit row is
    // refused because of bin/g++.exe, which the required list doesn't mention.
    kit.manifest = {{"format", "pellamy-toolchains"},
                    {"schemaVersion", 1},
                    {"host", "windows-x86_64"},
                    {"desktop", QJsonObject{{"required", QJsonArray{"lib/libc.a"}}, {"compiler", "bin/g++.exe"}}},
                    {"validation", QJsonObject{{"desktop", passed()}}}};
    kit.add("bin/g++.exe", compiler);
    kit.add("lib/libc.a", "archive");
    return kit;
}

} // namespace

class ToolchainManifestTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a result cached for one
    // kit can't decide the next row.
    void init() { resetToolchainManifestCacheForTests(); }
    // The other tests still run here because they call readToolchainManifest directly with their
    // own root and don't depend on this switch.
    void switchedOffOnLinux() { QVERIFY(!usesPackagedToolchains()); }
    void acceptsAVerifiedKit();
    void refusals_data();
    void refusals();
    void largeFilesAreCheckedBySizeOnly();
    void thirtyTwoBitKit();
    void normalizedPaths_data();
    void normalizedPaths();
    void checkRecords();
    void prebuiltRuntimeProof();
};

void ToolchainManifestTest::acceptsAVerifiedKit()
{
    Home home;
    const QByteArray pe64 = windowsProgram(home, "x86_64-w64-mingw32-gcc");
    // 0x8664 is the PE machine number for x86-64. Checking it first shows that the input is right
    // before the kit's verdict is judged.
    QCOMPARE(peMachineType(home.path("pe-x86_64-w64-mingw32-gcc.exe")), quint16(0x8664));
    Kit kit = desktopKit(home, pe64);
    // desktopKit has already listed both files. Without emptying the list, adding them again would
    // make duplicates, which are refused as a damaged file list.
    kit.files = {};
    kit.add("bin/g++.exe", pe64, sha(pe64).toUpper()); // upper-case digests match
    kit.add("lib/libc.a", "archive");
    QString reason;
    const QJsonObject section = kit.read(&reason);
    QVERIFY2(!section.isEmpty(), qPrintable(reason));
    // The manifest holds the relative "bin/g++.exe"; the returned section holds the full path
    // under root.
    QCOMPARE(section.value("compiler").toString(), kit.root + "/bin/g++.exe");
    // The digest covers the manifest's bytes as they lie on disk, so the file is read back instead
    // of serialising the object again.
    QCOMPARE(section.value("manifestSha256").toString(), sha(readFile(kit.root + "/toolchains/manifest.json")));
    QVERIFY(reason.isEmpty());
    const QProcessEnvironment env = packagedToolEnvironment(section);
    // The kit's bin folder must come first in PATH, so that its tools are found before others of
    // the same name. The colon is the Linux separator.
    QVERIFY(env.value("PATH").startsWith(kit.root + "/bin:"));
}

// "change" names the one thing to break; after "path:" or "required:" comes the path to use.
// "detail" is the exact reason expected, so a row also fails when the kit is refused for a
// different cause.
void ToolchainManifestTest::refusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("detail");
    QTest::newRow("schema 2") << "schema"
                              << "неверный файл комплекта инструментов";
    QTest::newRow("linux host") << "host"
                                << "неверный файл комплекта инструментов";
    QTest::newRow("doubled separator") << "path:bin//x"
                                       << "повреждён список файлов инструментов";
    QTest::newRow("dot part") << "path:./bin/x"
                              << "повреждён список файлов инструментов";
    QTest::newRow("drive letter") << "path:C:/x"
                                  << "повреждён список файлов инструментов";
    // The second entry for lib/libc.a has another size and digest, but the reason must be the
    // damaged list, not a mismatch in that file.
    QTest::newRow("duplicate") << "path:lib/libc.a"
                               << "повреждён список файлов инструментов";
    QTest::newRow("unlisted") << "required:lib/missing.a"
                              << "отсутствует запись инструмента lib/missing.a";
    // "archive" is 7 bytes long and the row records 8, so a difference of a single byte must be
    // noticed.
    QTest::newRow("size off by one") << "size"
                                     << "повреждён или отсутствует lib/libc.a";
    QTest::newRow("digest") << "digest"
                            << "контрольная сумма lib/libc.a не совпадает";
    QTest::newRow("32-bit program in a 64-bit kit") << "pe32"
                                                    << "неверная архитектура файла bin/g++.exe";
    QTest::newRow("not validated") << "validation"
                                   << "комплект не прошёл проверку Windows и C++17";
}

void ToolchainManifestTest::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, detail);
    Home home;
    const QByteArray pe64 = windowsProgram(home, "x86_64-w64-mingw32-gcc");
    // The 32-bit compiler goes in through desktopKit, so its size and digest are right and the
    // processor is all that is wrong.
    Kit kit = desktopKit(home, change == "pe32" ? windowsProgram(home, "i686-w64-mingw32-gcc") : pe64);
    if (change == "schema")
        kit.manifest.insert("schemaVersion", 2);
    if (change == "host")
        kit.manifest.insert("host", "linux-x86_64");
    // mid(5) drops "path:", so "path:bin//x" lists "bin//x". The entry is added to the list
    // without a file being written.
    if (change.startsWith("path:"))
        kit.files.append(QJsonObject{{"path", change.mid(5)}, {"sha256", sha("")}, {"size", 0}});
    // mid(9) drops "required:". Replacing the whole section means the compiler has to be named
    // again, or the row would break two things at once.
    if (change.startsWith("required:"))
        kit.manifest.insert("desktop",
                            QJsonObject{{"required", QJsonArray{change.mid(9)}}, {"compiler", "bin/g++.exe"}});
    if (change == "size" || change == "digest") {
        // toObject() gives a copy, so the changed entry has to be put back with replace(). The
        // digest case leaves the size at 7, so that the size check passes and the digest decides.
        QJsonObject entry = kit.files.at(1).toObject();
        if (change == "size")
            entry.insert("size", 8);
        else
            entry.insert("sha256", sha("other"));
        kit.files.replace(1, entry);
    }
    if (change == "validation")
        kit.manifest.insert(
            "validation",
            QJsonObject{{"desktop", QJsonObject{{"status", "passed"}, {"runner", "linux"}, {"cpp17", true}}}});
    QString reason;
    // A refusal shows in two ways: an empty section, and a reason with the detail wrapped in the
    // common installation message.
    QVERIFY(kit.read(&reason).isEmpty());
    QCOMPARE(reason, installationIncompleteMessage(detail));
}

void ToolchainManifestTest::largeFilesAreCheckedBySizeOnly()
{
    Home home;
    Kit kit = desktopKit(home, windowsProgram(home, "x86_64-w64-mingw32-gcc"));
    // 20 MiB with a digest that doesn't match. The kit is still accepted, although lib/big.a is
    // required, so at this size the digest plays no part.
    kit.add("lib/big.a", QByteArray(20 * 1024 * 1024, 'b'), sha("not these bytes"));
    kit.manifest.insert("desktop", QJsonObject{{"required", QJsonArray{"lib/big.a"}}, {"compiler", "bin/g++.exe"}});
    QString reason;
    QVERIFY2(!kit.read(&reason).isEmpty(), qPrintable(reason));
}

void ToolchainManifestTest::thirtyTwoBitKit()
{
    Home home;
    const QByteArray pe32 = windowsProgram(home, "i686-w64-mingw32-gcc");
    // 0x014C is the PE machine number for 32-bit x86.
    QCOMPARE(peMachineType(home.path("pe-i686-w64-mingw32-gcc.exe")), quint16(0x014C));
    Kit kit = desktopKit(home, pe32);
    // "hostArchitecture" makes the difference: the same compiler without it is refused in the
    // "32-bit program in a 64-bit kit" row.
    kit.manifest.insert(
        "desktop", QJsonObject{{"required", QJsonArray{}}, {"compiler", "bin/g++.exe"}, {"hostArchitecture", "i686"}});
    QString reason;
    QVERIFY2(!kit.read(&reason).isEmpty(), qPrintable(reason));
    // Build tools under tools/ are always 64-bit programs.
    resetToolchainManifestCacheForTests();
    // These are the bytes just accepted as the compiler, so the refusal comes from the tools/
    // folder and not from the program itself.
    kit.add("tools/ninja.exe", pe32);
    kit.manifest.insert("desktop", QJsonObject{{"required", QJsonArray{"tools/ninja.exe"}},
                                               {"compiler", "bin/g++.exe"},
                                               {"hostArchitecture", "i686"}});
    QVERIFY(kit.read(&reason).isEmpty());
    QCOMPARE(reason, installationIncompleteMessage("неверная архитектура файла tools/ninja.exe"));
}

// An empty result means the path is refused. Paths are not repaired: "a/../b" gives nothing
// instead of "b", and "bin/" doesn't become "bin".
void ToolchainManifestTest::normalizedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("plain") << "bin/g++.exe"
                           << "bin/g++.exe";
    QTest::newRow("trailing") << "bin/"
                              << "";
    QTest::newRow("parent") << "../x"
                            << "";
    QTest::newRow("inner parent") << "a/../b"
                                  << "";
    QTest::newRow("absolute") << "/usr/bin"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void ToolchainManifestTest::normalizedPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, normalized);
    QCOMPARE(normalizeManifestPath(path), normalized);
}

void ToolchainManifestTest::checkRecords()
{
    Home home;
    const QString digest(64, 'a');
    QVERIFY(!hasPassedToolchainCheck(digest, "desktop"));
    // The version is set before writing because the record counts for that version alone; after
    // the change to 1.0.1 the same digest no longer passes.
    QCoreApplication::setApplicationVersion("1.0.0");
    writeToolchainCheck(digest, "desktop", {{"cpp17", true}});
    // The program accepts the record it wrote itself for this digest and version.
    QVERIFY(hasPassedToolchainCheck(digest, "desktop"));
    QVERIFY(!hasPassedToolchainCheck(QString(64, 'b'), "desktop"));
    QCoreApplication::setApplicationVersion("1.0.1");
    QVERIFY(!hasPassedToolchainCheck(digest, "desktop"));
    // Without a manifest digest there is nothing to tie a record to, so no file may appear.
    writeToolchainCheck(QString(), "ev3", {});
    QVERIFY(!QFile::exists(toolchainCheckPath(QString(), "ev3")));
}

void ToolchainManifestTest::prebuiltRuntimeProof()
{
    Home home;
    const QString runtime = home.path("runtime");
    writeFile(runtime + "/ev3.h", "header");
    writeFile(runtime + "/runtime.cpp", "source");
    writeFile(runtime + "/desktop-prebuilt/runtime.a", "archive");
    const QString manifest(64, 'c');
    // Headers come in by full path with digests already worked out, while the proof names its
    // inputs relative to the runtime folder.
    const QJsonObject headers{{runtime + "/ev3.h", sha("header")}};
    // The flags, toolchain digest, smoke result, archive digest and inputs here fit the files
    // above. "quelta/x.h" has neither a file nor a real digest and must not spoil the proof.
    QJsonObject proof{
        {"format", "kelvaris-desktop-runtime"},
        {"schemaVersion", 1},
        {"compileFlags", QJsonArray{"-std=c++17", "-O0", "-g0", "-pthread"}},
        {"toolchainSha256", manifest},
        {"windowsSmoke", true},
        {"archiveSha256", sha("archive")},
        {"inputs", QJsonObject{{"ev3.h", sha("header")}, {"runtime.cpp", sha("source")}, {"quelta/x.h", "ignored"}}}};
    // Writes proof.json anew on each call, so each verdict belongs to the proof passed in, along
    // with the runtime files as they are at that moment.
    auto check = [&](const QJsonObject &p) {
        writeFile(runtime + "/desktop-prebuilt/proof.json", QJsonDocument(p).toJson());
        return prebuiltDesktopRuntime(runtime, manifest, {runtime + "/runtime.cpp"}, headers);
    };
    QCOMPARE(check(proof).value("sha256").toString(), sha("archive"));
    QCOMPARE(check(proof).value("path").toString(), runtime + "/desktop-prebuilt/runtime.a");
    QJsonObject reordered = proof;
    // The same four flags with the first two swapped: the list is compared in order, not as a set.
    reordered.insert("compileFlags", QJsonArray{"-O0", "-std=c++17", "-g0", "-pthread"});
    QVERIFY(check(reordered).isEmpty());
    QJsonObject noSmoke = proof;
    noSmoke.insert("windowsSmoke", false);
    QVERIFY(check(noSmoke).isEmpty());
    QVERIFY(prebuiltDesktopRuntime(runtime, QString(), {runtime + "/runtime.cpp"}, headers).isEmpty());
    writeFile(runtime + "/runtime.cpp", "edited");
    QVERIFY(check(proof).isEmpty());
    // Putting the old text back makes the proof good again, which shows that the content decided
    // and that the refusal wasn't remembered.
    writeFile(runtime + "/runtime.cpp", "source");
    QVERIFY(!check(proof).isEmpty());
}

QTEST_MAIN(ToolchainManifestTest)
#include "tst_toolchainmanifest.moc"
