// Sketch source maps, library fingerprints, dependency rules and the
// predicates the compile and the upload build on.
#include "arduino/toolchain/Fingerprints.h"

#include "ToolchainFixture.h"

#include <QCryptographicHash>
#include <QProcess>

using namespace studio::arduino;
using kvtest::writeFile;

namespace {

// Lower-case hex, 64 characters. Expected digests are computed here straight from the bytes, so
// the tests do not compare the tested hash code with itself.
QString sha(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Records a library folder as it stands at the moment of the call. Tests keep the entry, alter the
// folder and then ask whether the two still agree, so the entry has to be taken before the change.
// For a folder without files the fingerprint is an empty string.
QJsonObject libraryEntry(const QString &folder)
{
    return {{QStringLiteral("name"), readLibraryProperties(folder).value(QStringLiteral("name"))},
            {QStringLiteral("version"), readLibraryProperties(folder).value(QStringLiteral("version"))},
            {QStringLiteral("path"), folder},
            {QStringLiteral("fingerprint"), libraryFingerprint(folder)}};
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", when there is one. Tests share no state: each one that touches files builds its
// own temporary folder, which is deleted when the test or row ends.
class TestFingerprints : public QObject
{
    Q_OBJECT
private slots:
    void fileHashes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.bin"));
        writeFile(file, "hello");
        QCOMPARE(fileSha256(file), sha("hello"));
        // Failure gives an empty string, not the digest of empty input, so callers can tell an
        // unreadable file from an empty one.
        QVERIFY(fileSha256(dir.filePath(QStringLiteral("missing"))).isEmpty());
        QVERIFY(fileSha256(dir.path()).isEmpty()); // a folder cannot be read as a file
        QVERIFY(fileMatchesSha256(file, sha("hello")));
        // The comparison is case-sensitive, so a recorded digest has to be kept in lower case.
        QVERIFY(!fileMatchesSha256(file, sha("hello").toUpper()));
        // A missing file hashes to an empty string, which would equal the empty expectation. The
        // match must still be refused, or a lost file with no recorded digest would count as
        // intact.
        QVERIFY(!fileMatchesSha256(dir.filePath(QStringLiteral("missing")), QString()));
    }

    void sourceMapKeepsSketchFiles()
    {
        QTemporaryDir dir;
        const QString s = dir.filePath(QStringLiteral("sketch"));
        writeFile(s + QStringLiteral("/sketch.ino"), "a");
        writeFile(s + QStringLiteral("/.hidden"), "b");
        writeFile(s + QStringLiteral("/src/a/b.h"), "c");
        writeFile(s + QStringLiteral("/data/c.txt"), "d");
        // Keys are paths relative to the sketch folder. Hidden files at the top and files at depth
        // under src are kept, while data/c.txt is left out.
        const QJsonObject map = sketchSourceHashes(s);
        // QJsonObject returns its keys sorted, so this comparison does not depend on the order in
        // which the folder is listed.
        QCOMPARE(map.keys(),
                 QStringList({QStringLiteral(".hidden"), QStringLiteral("sketch.ino"), QStringLiteral("src/a/b.h")}));
        QCOMPARE(map.value(QStringLiteral("src/a/b.h")).toString(), sha("c"));
    }

    void sourceMapEmptyOnUnreadable_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("top") << QStringLiteral("broken.h");
        QTest::newRow("under src") << QStringLiteral("src/x/broken.h");
    }
    // One unreadable file empties the whole map, although sketch.ino can be read. A partial map
    // would hide the file that failed.
    void sourceMapEmptyOnUnreadable()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString s = dir.filePath(QStringLiteral("sketch"));
        writeFile(s + QStringLiteral("/sketch.ino"), "a");
        // QFile::link does not create parent folders, so src/x must exist before the link is made.
        // For the top-level row the folder is already there.
        QDir().mkpath(QFileInfo(s + QLatin1Char('/') + where).absolutePath());
        // CI runs as root: a dangling link stands for an unreadable file.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), s + QLatin1Char('/') + where));
        QVERIFY(sketchSourceHashes(s).isEmpty());
    }

    void libraryProperties_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Blanks around the equals sign are trimmed: "version = 1.2.3" is found under "version",
        // not "version ".
        QTest::newRow("blanks") << QByteArray("version = 1.2.3\n") << QStringLiteral("version")
                                << QStringLiteral("1.2.3");
        // The carriage return has to go as well, otherwise the value would be "Led" plus an
        // invisible character and would fail later comparisons.
        QTest::newRow("crlf") << QByteArray("name=Led\r\nversion=2\r\n") << QStringLiteral("name")
                              << QStringLiteral("Led");
        QTest::newRow("later wins") << QByteArray("version=1\nversion=2\n") << QStringLiteral("version")
                                    << QStringLiteral("2");
        // A line with nothing before the equals sign adds no entry. The empty key in this row is a
        // marker that sends the test body into its other branch.
        QTest::newRow("leading equals ignored") << QByteArray("=x\nname=A\n") << QString() << QString();
        // There is no comment syntax: a line starting with a hash is an ordinary pair.
        QTest::newRow("hash is a key") << QByteArray("#a=b\n") << QStringLiteral("#a") << QStringLiteral("b");
        // Only the first equals sign splits the line, so "url=a=b" gives the key "url" and the
        // value "a=b".
        QTest::newRow("value keeps equals")
            << QByteArray("url=a=b\n") << QStringLiteral("url") << QStringLiteral("a=b");
    }
    void libraryProperties()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("library.properties")), text);
        const QMap<QString, QString> props = readLibraryProperties(dir.path());
        if (key.isEmpty())
            QVERIFY(!props.contains(QString()) && props.value(QStringLiteral("name")) == QStringLiteral("A"));
        else
            QCOMPARE(props.value(key), value);
    }

    void libraryPropertiesOverOneMiBIsMissing()
    {
        QTemporaryDir dir;
        // The first line takes 9 bytes, so the file has 1048585 bytes, 9 over the limit. It is
        // then treated as having no properties at all, rather than being read up to the limit.
        writeFile(dir.filePath(QStringLiteral("library.properties")), "name=Big\n" + QByteArray(1048576, '#'));
        QVERIFY(readLibraryProperties(dir.path()).isEmpty());
        // 9 bytes plus 1048567 make exactly 1048576, the largest size still read.
        writeFile(dir.filePath(QStringLiteral("library.properties")), "name=Fit\n" + QByteArray(1048576 - 9, '#'));
        QCOMPARE(readLibraryProperties(dir.path()).value(QStringLiteral("name")), QStringLiteral("Fit"));
    }

    void libraryFingerprintChanges()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath(QStringLiteral("Lib"));
        QDir().mkpath(lib);
        QVERIFY(libraryFingerprint(lib).isEmpty()); // no file at all
        writeFile(lib + QStringLiteral("/library.properties"), "name=Lib\nversion=1\n");
        writeFile(lib + QStringLiteral("/src/Lib.h"), "int x;\n");
        const QString first = libraryFingerprint(lib);
        // SHA-256 has 256 bits, which is 64 hex digits.
        QCOMPARE(first.size(), 64);
        // a touch without a byte changed keeps it
        QFile f(lib + QStringLiteral("/src/Lib.h"));
        // setFileTime needs an open file. Opening with ReadWrite does not truncate, so the bytes
        // stay as they were.
        f.open(QIODevice::ReadWrite);
        // The time is moved 100 seconds ahead so that it differs even on a file system with coarse
        // time stamps.
        f.setFileTime(QDateTime::currentDateTime().addSecs(100), QFileDevice::FileModificationTime);
        f.close();
        QCOMPARE(libraryFingerprint(lib), first);
        // The bytes are the same and only the name changes, so file names must be part of the
        // fingerprint.
        QVERIFY(QFile::rename(lib + QStringLiteral("/src/Lib.h"), lib + QStringLiteral("/src/Lib2.h")));
        const QString renamed = libraryFingerprint(lib);
        QVERIFY(renamed != first);
        // The new text is as long as the old one, so a fingerprint built on names and sizes would
        // miss it. The result is compared with the renamed state, which leaves the content as the
        // only difference.
        writeFile(lib + QStringLiteral("/src/Lib2.h"), "int y;\n");
        QVERIFY(libraryFingerprint(lib) != renamed);
        // An entry that cannot be read makes the whole fingerprint empty, even though the other
        // files are fine.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), lib + QStringLiteral("/broken")));
        QVERIFY(libraryFingerprint(lib).isEmpty());
    }

    void librariesUnchangedTable()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath(QStringLiteral("Lib"));
        writeFile(lib + QStringLiteral("/library.properties"), "name=Lib\nversion=1.0\n");
        writeFile(lib + QStringLiteral("/Lib.h"), "x");
        const QJsonObject entry = libraryEntry(lib);
        // A build without libraries has nothing that could have changed, so an empty list passes.
        // An empty dependency map, by contrast, is refused in collectDependencies.
        QVERIFY(librariesUnchanged({}));
        QVERIFY(librariesUnchanged({entry}));
        // An entry with no recorded fingerprint proves nothing about the folder and counts as
        // changed.
        QJsonObject noPrint = entry;
        noPrint.insert(QStringLiteral("fingerprint"), QString());
        QVERIFY(!librariesUnchanged({noPrint}));
        // The fingerprint still matches here, so the version is checked on its own: 1.1 is
        // recorded and 1.0 is on disk.
        QJsonObject otherVersion = entry;
        otherVersion.insert(QStringLiteral("version"), QStringLiteral("1.1"));
        QVERIFY(!librariesUnchanged({otherVersion}));
        QJsonObject otherName = entry;
        otherName.insert(QStringLiteral("name"), QStringLiteral("Whatever")); // the name is not consulted
        QVERIFY(librariesUnchanged({otherName}));
        // The version on disk is still 1.0, so only the fingerprint can reveal this edit.
        writeFile(lib + QStringLiteral("/Lib.h"), "y");
        QVERIFY(!librariesUnchanged({entry}));
        // Recorded and fresh fingerprints are both empty for this folder. Plain equality would
        // accept it, so an empty fingerprint has to be refused even when both sides agree.
        const QString empty = dir.filePath(QStringLiteral("Empty"));
        QDir().mkpath(empty);
        QVERIFY(!librariesUnchanged({libraryEntry(empty)}));
    }

    void dependencyRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        // Shows the escapes together: backslash-space is a space inside a path, backslash-newline
        // continues the rule, and a doubled dollar is one dollar. The target before the colon is
        // not returned.
        QTest::newRow("example") << QStringLiteral("out.o: /a/b.h /c/d\\ e.h \\\n /f.h $$g\n")
                                 << QStringList{QStringLiteral("/a/b.h"), QStringLiteral("/c/d e.h"),
                                                QStringLiteral("/f.h"), QStringLiteral("$g")};
        QTest::newRow("crlf continuation")
            << QStringLiteral("o: /a.h \\\r\n /b.h\r\n") << QStringList{QStringLiteral("/a.h"), QStringLiteral("/b.h")};
        // Reading stops at the end of the first rule. Compilers can add rules without
        // prerequisites for the headers, like "/a.h:" here, and these must not be taken for paths.
        QTest::newRow("only the first rule")
            << QStringLiteral("o: /a.h\n/a.h:\n") << QStringList{QStringLiteral("/a.h")};
        QTest::newRow("no colon and blank") << QStringLiteral("out.o /a.h\n") << QStringList();
        // A backslash is dropped before a hash or a colon, but kept before an ordinary character:
        // "/e\f" stays as it is.
        QTest::newRow("escaped hash and colon")
            << QStringLiteral("o: /x\\#y /c\\:d /e\\f")
            << QStringList{QStringLiteral("/x#y"), QStringLiteral("/c:d"), QStringLiteral("/e\\f")};
        // A single dollar, and a backslash with nothing after it, stand for themselves.
        QTest::newRow("trailing backslash and dollar")
            << QStringLiteral("o: /p$ /q\\") << QStringList{QStringLiteral("/p$"), QStringLiteral("/q\\")};
    }
    void dependencyRule()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QCOMPARE(parseDependencyRule(text), paths);
    }

    void realCompilerDependencyFile()
    {
        // avr-gcc -MMD writes the rule the collection reads
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("x.h")), "#define X 1\n");
        // The blank in the folder name makes the compiler write an escaped space, which the parser
        // has to undo.
        writeFile(dir.filePath(QStringLiteral("my dir/y.h")), "#define Y 1\n");
        writeFile(dir.filePath(QStringLiteral("a.c")), "#include \"x.h\"\n#include \"my dir/y.h\"\nint a = X + Y;\n");
        QProcess gcc;
        gcc.setWorkingDirectory(dir.path());
        // The source is given by its absolute path, so the headers found beside it are listed with
        // absolute paths too. With -MMD the rule goes next to the object file, as a.d for a.o.
        gcc.start(QStringLiteral("avr-gcc"),
                  {QStringLiteral("-c"), QStringLiteral("-MMD"), dir.filePath(QStringLiteral("a.c")),
                   QStringLiteral("-o"), dir.filePath(QStringLiteral("a.o"))});
        // waitForFinished also returns false when the program could not be started. A run over 30
        // seconds or a non-zero exit code skips the test as well.
        if (!gcc.waitForFinished(30000) || gcc.exitCode() != 0)
            QSKIP("avr-gcc not available");
        const QStringList paths =
            parseDependencyRule(QString::fromUtf8(kvtest::readFile(dir.filePath(QStringLiteral("a.d")))));
        // The source file itself is the first prerequisite, followed by the headers in the order
        // they are included.
        QCOMPARE(paths, QStringList({dir.filePath(QStringLiteral("a.c")), dir.filePath(QStringLiteral("x.h")),
                                     dir.filePath(QStringLiteral("my dir/y.h"))}));
    }

    void collectDependencies()
    {
        QTemporaryDir dir;
        const QString build = dir.filePath(QStringLiteral("build"));
        const QString sketch = dir.filePath(QStringLiteral("sk"));
        const QString outside = dir.filePath(QStringLiteral("outside.h"));
        writeFile(outside, "o");
        writeFile(sketch + QStringLiteral("/x.h"), "1");
        writeFile(sketch + QStringLiteral("/src/x.h"), "2");
        writeFile(sketch + QStringLiteral("/extra/y.h"), "3");
        writeFile(build + QStringLiteral("/gen.h"), "4");
        // The rule names five files: two the sketch source map already covers, one elsewhere in
        // the sketch folder, one generated in the build folder and one outside both.
        writeFile(
            build + QStringLiteral("/sketch/a.d"),
            QStringLiteral("a.o: %1/x.h %1/src/x.h %1/extra/y.h %2/gen.h %3\n").arg(sketch, build, outside).toUtf8());
        // This file and the one in the hidden folder hold no rule. Reading either would make the
        // collection fail, so a filled map shows that both were passed over.
        writeFile(build + QStringLiteral("/libs.libsdetect.d"), "nothing to read here\n");
        writeFile(build + QStringLiteral("/.hidden/b.d"), "not a rule\n");
        const QJsonObject map = collectBuildDependencies(build, sketch);
        // Files under the build folder, at the top of the sketch and under its src are left out.
        // The sketch's extra folder is not in the source map, so its header must be tracked here.
        QCOMPARE(map.keys(), QStringList({outside, sketch + QStringLiteral("/extra/y.h")}));
        QCOMPARE(map.value(outside).toString(), sha("o"));
        QVERIFY(dependenciesUnchanged(map));
        writeFile(outside, "changed");
        QVERIFY(!dependenciesUnchanged(map));
        // collectBuildDependencies returns an empty map on failure, so an empty map must never
        // pass as unchanged.
        QVERIFY(!dependenciesUnchanged({}));
    }

    void collectionFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no colon rule") << QStringLiteral("nocolon");
        QTest::newRow("relative path") << QStringLiteral("relative");
        QTest::newRow("file of 1048577 bytes") << QStringLiteral("big");
        QTest::newRow("2001 dependency files") << QStringLiteral("files");
        QTest::newRow("5001 distinct paths") << QStringLiteral("paths");
        QTest::newRow("missing prerequisite") << QStringLiteral("missing");
        QTest::newRow("no dependency file") << QStringLiteral("none");
    }
    // Each kind must give an empty map, not a partial one. The kind "none" has no branch below and
    // leaves the build folder without a dependency file.
    void collectionFailures()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString build = dir.filePath(QStringLiteral("build"));
        const QString header = dir.filePath(QStringLiteral("h.h"));
        // This header exists, so the rows that name it by its full path do not fail merely because
        // a prerequisite is missing.
        writeFile(header, "h");
        QDir().mkpath(build);
        if (kind == QLatin1String("nocolon")) {
            // The text does contain a colon, but the path follows it without a blank, so it does
            // not count as the end of a target.
            writeFile(build + QStringLiteral("/a.d"), "a.o:" + header.toUtf8() + "\n");
        } else if (kind == QLatin1String("relative")) {
            writeFile(build + QStringLiteral("/a.d"), "a.o: h.h\n");
        } else if (kind == QLatin1String("big")) {
            QByteArray text = "a.o: " + header.toUtf8() + " ";
            // Pads the valid rule with blanks to one byte over 1 MiB. The size is taken before the
            // append, so the total is exact.
            text += QByteArray(1048577 - text.size(), ' ');
            writeFile(build + QStringLiteral("/a.d"), text);
        } else if (kind == QLatin1String("files")) {
            for (int i = 0; i < 2001; ++i)
                writeFile(build + QStringLiteral("/f%1.d").arg(i), "a.o: " + header.toUtf8() + "\n");
        } else if (kind == QLatin1String("paths")) {
            QByteArray text = "a.o:";
            for (int i = 0; i < 5001; ++i)
                text += " /nonexistent/p" + QByteArray::number(i) + ".h";
            writeFile(build + QStringLiteral("/a.d"), text + "\n");
        } else if (kind == QLatin1String("missing")) {
            writeFile(build + QStringLiteral("/a.d"), "a.o: /nonexistent/kv.h\n");
        }
        QVERIFY(collectBuildDependencies(build, dir.filePath(QStringLiteral("sk"))).isEmpty());
    }

    void limitsPassAtTheirEdge()
    {
        // 2000 files and 5000 paths still pass
        QTemporaryDir dir;
        // Every header named below is really created, because a single missing prerequisite would
        // empty the map and hide what the limits do.
        const QString build = dir.filePath(QStringLiteral("build"));
        QByteArray rule = "a.o:";
        for (int i = 0; i < 5000; ++i) {
            const QString h = dir.filePath(QStringLiteral("h/%1.h").arg(i));
            writeFile(h, QByteArray::number(i));
            rule += ' ' + h.toUtf8();
        }
        writeFile(build + QStringLiteral("/f0.d"), rule + "\n");
        // f1 to f1999 join f0 to make 2000 files. They all name h/0.h again, giving 6999
        // prerequisites but still 5000 distinct paths, so repeats must not count towards the
        // limit.
        for (int i = 1; i < 2000; ++i)
            writeFile(build + QStringLiteral("/f%1.d").arg(i),
                      "a.o: " + dir.filePath(QStringLiteral("h/0.h")).toUtf8() + "\n");
        QCOMPARE(collectBuildDependencies(build, dir.filePath(QStringLiteral("sk"))).size(), 5000);
    }

    void usedLibraries_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("ok");
        // A leading "@" stands for the test's temporary folder, whose path is not known when the
        // rows are built. Without it the text is passed on unchanged, which gives the relative row
        // its path.
        QTest::newRow("matches") << QStringLiteral("@lib") << QStringLiteral("Led") << QStringLiteral("1.0") << true;
        QTest::newRow("name differs") << QStringLiteral("@lib") << QStringLiteral("led") << QStringLiteral("1.0")
                                      << false;
        QTest::newRow("version differs") << QStringLiteral("@lib") << QStringLiteral("Led") << QStringLiteral("1.1")
                                         << false;
        QTest::newRow("relative dir") << QStringLiteral("lib") << QStringLiteral("Led") << QStringLiteral("1.0")
                                      << false;
        QTest::newRow("missing dir") << QStringLiteral("@gone") << QStringLiteral("Led") << QStringLiteral("1.0")
                                     << false;
    }
    void usedLibraries()
    {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(bool, ok);
        QTemporaryDir tmp;
        const QString lib = tmp.filePath(QStringLiteral("lib"));
        writeFile(lib + QStringLiteral("/library.properties"), "name=Led\nversion=1.0\n");
        const QString installDir = dir.startsWith(QLatin1Char('@')) ? tmp.filePath(dir.mid(1)) : dir;
        // Starts as the opposite of the expected result, so the check fails if the function leaves
        // the flag untouched.
        bool flag = !ok;
        // The reported name and version must both agree with library.properties in the install
        // folder. The name is case-sensitive: "led" does not match "Led".
        const QJsonArray entries = usedLibrariesFromCli({QJsonObject{{QStringLiteral("name"), name},
                                                                     {QStringLiteral("version"), version},
                                                                     {QStringLiteral("install_dir"), installDir}}},
                                                        &flag);
        QCOMPARE(flag, ok);
        QCOMPARE(entries.size(), ok ? 1 : 0);
        if (ok)
            QCOMPARE(entries.first().toObject(),
                     (QJsonObject{{QStringLiteral("path"), lib},
                                  {QStringLiteral("version"), QStringLiteral("1.0")},
                                  {QStringLiteral("fingerprint"), libraryFingerprint(lib)}}));
        // An empty result has two meanings, and the flag separates them: a build that used no
        // library succeeds, while a rejected entry also gives an empty array but clears the flag.
        bool emptyOk = false;
        QVERIFY(usedLibrariesFromCli({}, &emptyOk).isEmpty());
        QVERIFY(emptyOk);
    }

    void buildContext()
    {
        QTemporaryDir dir;
        const QString dep = dir.filePath(QStringLiteral("d.h"));
        writeFile(dep, "d");
        // The smallest context that holds: a non-empty compile context, an array of libraries that
        // may be empty, and at least one dependency whose digest matches the disk.
        const QJsonObject good{{QStringLiteral("compileContext"), QStringLiteral("ctx")},
                               {QStringLiteral("usedLibraries"), QJsonArray()},
                               {QStringLiteral("dependencies"), QJsonObject{{dep, sha("d")}}}};
        QVERIFY(buildContextStillValid(good, QStringLiteral("ctx")));
        QVERIFY(!buildContextStillValid(good, QString()));
        QVERIFY(!buildContextStillValid(good, QStringLiteral("other")));
        // Converting an object to an array in Qt gives an empty array, which would pass as "no
        // libraries". The type itself therefore has to be checked.
        QJsonObject notArray = good;
        notArray.insert(QStringLiteral("usedLibraries"), QJsonObject());
        QVERIFY(!buildContextStillValid(notArray, QStringLiteral("ctx")));
        QJsonObject noDeps = good;
        noDeps.insert(QStringLiteral("dependencies"), QJsonObject());
        QVERIFY(!buildContextStillValid(noDeps, QStringLiteral("ctx")));
        // Both sides are empty and so equal, yet this is refused: a missing context must not match
        // another missing one.
        QJsonObject emptyContext = good;
        emptyContext.insert(QStringLiteral("compileContext"), QString());
        QVERIFY(!buildContextStillValid(emptyContext, QString()));
    }

    void jsonFileIsIndentedAndAtomic()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.json"));
        // The keys go in as b, a and come out as a, b, because QJsonObject sorts them. The output
        // is therefore stable, with four blanks per level and a newline at the end.
        QVERIFY(writeJsonFile(
            path, {{QStringLiteral("b"), 1}, {QStringLiteral("a"), QJsonObject{{QStringLiteral("c"), true}}}}));
        QCOMPARE(kvtest::readFile(path), QByteArray("{\n    \"a\": {\n        \"c\": true\n    },\n    \"b\": 1\n}\n"));
        // Missing parent folders are not created; the write reports failure instead.
        QVERIFY(!writeJsonFile(dir.filePath(QStringLiteral("no/such/folder/r.json")), {}));
        // A folder already has the target name, so the file cannot take its place and the call
        // must return false.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("taken"))));
        QVERIFY(!writeJsonFile(dir.filePath(QStringLiteral("taken")), {}));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFingerprints)
#include "tst_Fingerprints.moc"
