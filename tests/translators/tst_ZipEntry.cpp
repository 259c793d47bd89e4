// readZipEntry over archives that Python's zipfile and zip(1) write.

#include "translators/ZipEntry.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {

// Runs a Python snippet that writes the archive to the path in sys.argv[1].
QByteArray pythonArchive(const QByteArray &script)
{
    // The temporary folder and the archive in it vanish on return, so the bytes are read into
    // memory first. Each failure (no interpreter, timeout, non-zero exit, unreadable file) gives
    // an empty array, which callers must check.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    QProcess p;
    // Puts a Python traceback, which goes to stderr, into the warning printed on failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStandardPaths::findExecutable("python3"),
            {"-c", QString::fromUtf8("import sys, zipfile, io\nout = sys.argv[1]\n" + script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAll().constData());
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray content = QByteArray("{\"targets\": []}\n").repeated(40);

} // namespace

class ZipEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void crc()
    {
        QCOMPARE(zipCrc32("123456789"), quint32(0xCBF43926));
        QCOMPARE(zipCrc32(QByteArray()), quint32(0));
        QCOMPARE(zipCrc32("The quick brown fox jumps over the lazy dog"), quint32(0x414FA339));
    }

    // Each row gives a script, the entry to look up and whether its content must come back; false
    // means that an empty array is expected.
    void archives_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("read");
        // The doubled backslash leaves the newline escape for Python to interpret inside its
        // string, while the single one ends the statement.
        const QByteArray text = "data = ('{\"targets\": []}\\n' * 40).encode()\n";
        QTest::newRow("stored")
            << text + "zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED).writestr('project.json', data)\n"
            << QByteArray("project.json") << true;
        QTest::newRow("deflated")
            << text + "zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED).writestr('project.json', data)\n"
            << QByteArray("project.json") << true;
        // The comment length is a 16-bit field, so this is the longest one possible. It puts the
        // 22-byte end record 65557 bytes before the end of the file, the farthest a backward
        // search has to go.
        QTest::newRow("65535-byte comment")
            << text
                   + "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\nz.comment = b'c' * 65535\nz.writestr('project.json', data)\nz.close()\n"
            << QByteArray("project.json") << true;
        // CPython closes the unnamed ZipFile as soon as its statement ends, which writes the
        // directory. The extra byte therefore lands after the end record, whose comment length of
        // 0 no longer reaches the end of the file.
        QTest::newRow("trailing byte")
            << text + "zipfile.ZipFile(out, 'w').writestr('project.json', data)\nopen(out, 'ab').write(b'x')\n"
            << QByteArray("project.json") << false;
        // Four bytes in front shift the whole archive: the directory still gives offset 0 for a
        // local header that is now at 4.
        QTest::newRow("leading data")
            << text
                   + "b = io.BytesIO()\nzipfile.ZipFile(b, 'w').writestr('project.json', data)\n"
                     "open(out, 'wb').write(b'junk' + b.getvalue())\n"
            << QByteArray("project.json") << false;
        // zipfile only warns about a repeated name and writes both entries. Even with equal
        // contents the reader must return nothing instead of choosing one.
        QTest::newRow("two equal names")
            << text
                   + "import warnings\nwarnings.simplefilter('ignore')\nz = zipfile.ZipFile(out, 'w')\n"
                     "z.writestr('project.json', data)\nz.writestr('project.json', data)\nz.close()\n"
            << QByteArray("project.json") << false;
        QTest::newRow("method 12")
            << text + "zipfile.ZipFile(out, 'w', zipfile.ZIP_BZIP2).writestr('project.json', data)\n"
            << QByteArray("project.json") << false;
        // Offset 16 of the central directory header holds the CRC. The data and the local header
        // stay intact, so only a check against the directory's value can refuse this entry.
        QTest::newRow("flipped CRC bit")
            << text
                   + "b = io.BytesIO()\nzipfile.ZipFile(b, 'w').writestr('project.json', data)\nv = bytearray(b.getvalue())\n"
                     "c = v.rfind(b'PK\\x01\\x02')\nv[c + 16] ^= 1\nopen(out, 'wb').write(v)\n"
            << QByteArray("project.json") << false;
        QTest::newRow("case-different name") << text + "zipfile.ZipFile(out, 'w').writestr('Project.json', data)\n"
                                             << QByteArray("project.json") << false;
        QTest::newRow("foldered name") << text + "zipfile.ZipFile(out, 'w').writestr('x/project.json', data)\n"
                                       << QByteArray("project.json") << false;
        // Stream cannot seek, so zipfile cannot go back to fill in the local header; it sets flag
        // 8 and writes the CRC and sizes after the data. The assert makes the script fail if that
        // flag is absent.
        QTest::newRow("data descriptor")
            << text
                   + "class Stream(io.RawIOBase):\n    def __init__(self): self.b = bytearray()\n"
                     "    def writable(self): return True\n    def write(self, d): self.b += d; return len(d)\n"
                     "s = Stream()\nz = zipfile.ZipFile(s, 'w', zipfile.ZIP_DEFLATED)\n"
                     "with z.open('project.json', 'w') as f: f.write(data)\nz.close()\n"
                     "assert s.b[6] & 8\nopen(out, 'wb').write(bytes(s.b))\n"
            << QByteArray("project.json") << true;
        // A null and an empty QByteArray compare equal, so this row expects the same result as a
        // refusal.
        QTest::newRow("empty entry") << QByteArray("zipfile.ZipFile(out, 'w').writestr('project.json', b'')\n")
                                     << QByteArray("project.json") << false;
        // One byte past the limit, 2097153 in all, yet only a few kilobytes when deflated: the
        // limit concerns the unpacked size.
        QTest::newRow("over 2 MiB") << QByteArray(
            "zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED).writestr('project.json', b'a' * (2 * 1024 * 1024 + 1))\n")
                                    << QByteArray("project.json") << false;
        QTest::newRow("other entries around")
            << text
                   + "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\nz.writestr('a.png', b'x' * 100)\n"
                     "z.writestr('project.json', data)\nz.writestr('b.wav', b'y' * 100)\nz.close()\n"
            << QByteArray("project.json") << true;
    }

    void archives()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, name);
        QFETCH(bool, read);
        const QByteArray archive = pythonArchive(script);
        // Without this check a failed script would pass all rows that expect an empty result.
        QVERIFY(!archive.isEmpty());
        QCOMPARE(readZipEntry(archive, name), read ? content : QByteArray());
    }

    // Uses zip(1) because Python's zipfile cannot write encrypted entries.
    void encryptedByZip()
    {
        QTemporaryDir dir;
        QFile plain(dir.filePath("project.json"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write(content);
        plain.close();
        QProcess zip;
        // Running inside the folder stores the entry as plain project.json, without a path in
        // front.
        zip.setWorkingDirectory(dir.path());
        zip.start("zip", {"-q", "-P", "secret", "a.zip", "project.json"});
        QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
        QFile file(dir.filePath("a.zip"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray archive = file.readAll();
        // Bit 0 of the flags at byte 6 of the local header marks an encrypted entry.
        QVERIFY(quint8(archive[6]) & 1);
        QCOMPARE(readZipEntry(archive, "project.json"), QByteArray());
    }

    void truncatedArchivesNeverReadOutside()
    {
        const QByteArray archive =
            pythonArchive("zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED).writestr('project.json', b'abc' * 50)\n");
        QVERIFY(!archive.isEmpty());
        // Shows that the whole archive is readable, so the empty results below come from the cuts
        // alone.
        QCOMPARE(readZipEntry(archive, "project.json"), QByteArray("abc").repeated(50));
        // Tries every proper prefix, from no bytes up to one byte short of the full size.
        for (qsizetype cut = 0; cut < archive.size(); ++cut)
            QCOMPARE(readZipEntry(archive.left(cut), "project.json"), QByteArray());
    }
};

QTEST_GUILESS_MAIN(ZipEntryTest)
#include "tst_ZipEntry.moc"
