// The project layer's writes under failing disks and hostile folders: each
// writer against each fault keeps the old bytes, leaves no temporary file or
// folder and says which file failed and why.
#include "WriteFaults.h"
#include "projects/BuildAssets.h"
#include "core/FileWrite.h"
#include "projects/ProjectBundle.h"
#include "projects/ProjectFiles.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace studio;
using namespace studio::faults;

namespace {

// DeviceSettings and Bundle wrap the bytes in a format of their own, so they take part in the
// failure test but not in aWriteReplacesTheFile, which compares the file with the raw bytes.
enum class Writer { Atomically, Inside, Copy, IfChanged, DeviceSettings, Bundle };

// Every entry below folder, folders too, hidden ones too.
QStringList entriesBelow(const QString &folder)
{
    QStringList entries;
    // System makes dangling links show up. A link to a folder is listed as one entry and not
    // entered, so what lies behind it needs a listing of its own.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

QString writerName(Writer writer)
{
    switch (writer) {
    case Writer::Atomically: return "writeFileAtomically";
    case Writer::Inside: return "writeFileInside";
    case Writer::Copy: return "copyFileInside";
    case Writer::IfChanged: return "writeFileIfChanged";
    case Writer::DeviceSettings: return "writeDeviceSettings";
    case Writer::Bundle: return "writeProjectBundle";
    }
    return {};
}

// The writers that are told the project root; the rows with a link leading out of it are built for
// these two.
bool hasRoot(Writer writer)
{
    return writer == Writer::Inside || writer == Writer::Copy;
}

} // namespace

// QTest stores column values in QVariant, which needs these types declared. The macro has to stand
// at global scope, outside the unnamed namespace, and before the first addColumn or QFETCH with
// the type.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Case)

class FileWritesTest : public QObject
{
    Q_OBJECT

    // Runs one writer of the new content over root/<name>; the result and text.
    bool runWriter(Writer writer, const QString &root, const QString &target, const QString &outside, QString *error)
    {
        // 48 KiB is more than the largest limited room in the rows, 20480 bytes, so the limited
        // disks run out partway through the data. noise must give the same bytes for the same
        // arguments, because the success test builds them again to compare.
        const QByteArray fresh = noise(48 * 1024, 7);
        switch (writer) {
        case Writer::Atomically: return writeFileAtomically(target, fresh, error);
        case Writer::Inside: return writeFileInside(root, target, fresh, error);
        case Writer::Copy: {
            // The source is kept outside root: the fault does not reach it, and it adds no entry
            // to the listing of the project.
            const QString source = QDir(outside).filePath("source.bin");
            writeBytes(source, fresh);
            return copyFileInside(root, source, target, error);
        }
        // The old file holds other bytes, so this writer has to write and cannot skip.
        case Writer::IfChanged: return writeFileIfChanged(target, fresh, error);
        case Writer::DeviceSettings: {
            // The noise travels as one long string setting, a Latin-1 character per byte, to make
            // the settings file large enough to hit the limited disks.
            const QJsonObject robot{
                {"controller", "EV3"},
                {"sensors", QJsonArray{QJsonObject{{"port", 1},
                                                   {"type", "color"},
                                                   {"settings", QJsonObject{{"note", QString::fromLatin1(fresh)}}}}}}};
            return writeDeviceSettings(robot, target, error);
        }
        case Writer::Bundle: {
            // The file to pack lies outside root, so the fault meets the archive being written and
            // not its input.
            const QString work = QDir(outside).filePath("work");
            writeBytes(work + "/main.py", fresh);
            const QJsonObject project{
                {"format", "pellamy-project"}, {"entry", "main.py"}, {"files", QJsonArray{"main.py"}}};
            return writeProjectBundle(target, project, work, {"main.py"}, error);
        }
        }
        return false;
    }

private slots:
    void aFailedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<Case>("fault");
        QTest::addColumn<qint64>("room");
        struct Row
        {
            const char *name;
            Case fault;
            // Bytes that can still be written for NoSpace, bytes left free for TmpfsFull; the
            // other rows pass 0.
            qint64 room;
        };
        const Row rows[] = {
            {"no space after 5000 bytes", Case::NoSpace, 5000},
            {"no space after 20000 bytes", Case::NoSpace, 20000},
            {"no space at the first byte", Case::NoSpace, 0},
            {"fsync fails", Case::SyncFails, 0},
            {"close fails", Case::CloseFails, 0},
            {"rename fails", Case::RenameFails, 0},
            {"read-only folder", Case::ReadOnly, 0},
            {"full tmpfs, 8 KiB free", Case::TmpfsFull, 8192},
            {"full tmpfs, 20 KiB free", Case::TmpfsFull, 20480},
            {"full tmpfs, nothing free", Case::TmpfsFull, 0},
            {"a folder where the file should be", Case::FolderInPlace, 0},
            {"a folder link out of the project", Case::LinkOut, 0},
        };
        // Six writers times twelve rows, less the four writers without a root in the link row,
        // leaves 68 cases.
        for (Writer writer : {Writer::Atomically, Writer::Inside, Writer::Copy, Writer::IfChanged,
                              Writer::DeviceSettings, Writer::Bundle}) {
            for (const Row &row : rows) {
                if (row.fault == Case::LinkOut && !hasRoot(writer))
                    continue; // a writer given no project root cannot tell its links
                QTest::addRow("%s: %s", qPrintable(writerName(writer)), row.name) << writer << row.fault << row.room;
            }
        }
    }

    void aFailedWriteKeepsTheOldFile()
    {
        QFETCH(Writer, writer);
        QFETCH(Case, fault);
        QFETCH(qint64, room);

        QTemporaryDir scratch;
        QTemporaryDir elsewhere;
        std::unique_ptr<SmallTmpfs> tmpfs;
        QString root = QDir(scratch.path()).canonicalPath() + "/project";
        if (fault == Case::TmpfsFull) {
            tmpfs = std::make_unique<SmallTmpfs>();
            // QSKIP ends this row alone; the rest of the table still runs.
            if (!tmpfs->usable())
                QSKIP("no tmpfs can be mounted here (not root, or no mount rights); the library's rows cover this");
            root = tmpfs->path() + "/project";
        }
        const QString name = writer == Writer::Bundle ? "p.kelvaris" : "prog.cpp";
        QString target = QDir(root).filePath("src/" + name);
        const QByteArray old = noise(30 * 1024, 3);
        QVERIFY(writeBytes(target, old));
        const QString outside = QDir(elsewhere.path()).canonicalPath();
        // Turns the target into a folder with a file in it, which a rename cannot replace.
        if (fault == Case::FolderInPlace) {
            QVERIFY(QFile::remove(target));
            QVERIFY(writeBytes(target + "/inner.txt", old));
        }
        QString linkPath;
        // src becomes a link to a folder outside that holds a file of the same name. A writer that
        // followed it would overwrite that file, and the byte compare further down would show it.
        if (fault == Case::LinkOut) {
            QVERIFY(writeBytes(outside + "/out/" + name, old));
            QVERIFY(QDir(root + "/src").removeRecursively());
            linkPath = root + "/src";
            QVERIFY(QFile::link(outside + "/out", linkPath));
        }
        // Filling waits until the old file is in place, since its 30 KiB would not fit into the 20
        // KiB or less left free. It comes before the listing so that both listings see the same
        // state.
        if (fault == Case::TmpfsFull)
            QVERIFY(tmpfs->fillLeaving(room));
        const QStringList before = entriesBelow(root);
        const QStringList outsideBefore = entriesBelow(outside);

        QString error;
        bool written = false;
        {
            // Five cases need an injected fault. A full tmpfs, a folder in place and a link out
            // are real states of the disk, for which the optional stays empty. Leaving the block
            // ends the fault before the checks.
            std::optional<InjectedFault> injected;
            if (fault == Case::NoSpace)
                injected.emplace(root, Fault::NoSpace, room);
            else if (fault == Case::SyncFails)
                injected.emplace(root, Fault::SyncFails);
            else if (fault == Case::CloseFails)
                injected.emplace(root, Fault::CloseFails);
            else if (fault == Case::RenameFails)
                injected.emplace(root, Fault::RenameFails);
            else if (fault == Case::ReadOnly)
                injected.emplace(root, Fault::ReadOnly);
            written = runWriter(writer, root, target, outside, &error);
        }
        if (tmpfs)
            tmpfs->release();

        QVERIFY(!written);
        QCOMPARE(entriesBelow(root), before);
        if (fault == Case::LinkOut) {
            // The message must name the link itself, root/src, not the target below it.
            QVERIFY2(error.contains("символическую ссылку") && error.contains(QDir::toNativeSeparators(linkPath)),
                     qPrintable(error));
            QCOMPARE(readBytes(outside + "/out/" + name), old);
            // runWriter makes source.bin for the copying writer after the first listing was taken,
            // so the name is dropped from both lists.
            QStringList outsideNow = entriesBelow(outside);
            outsideNow.removeAll("source.bin");
            QStringList expected = outsideBefore;
            expected.removeAll("source.bin");
            QCOMPARE(outsideNow, expected);
            return;
        }
        QVERIFY2(error.contains(QDir::toNativeSeparators(target)), qPrintable(error));
        // A full tmpfs is a real lack of space and shares the reason of the injected one. LinkOut
        // has returned above, so its label below sets nothing.
        QString reason;
        switch (fault) {
        case Case::NoSpace:
        case Case::TmpfsFull: reason = faultReason(Fault::NoSpace); break;
        case Case::SyncFails: reason = faultReason(Fault::SyncFails); break;
        case Case::CloseFails: reason = faultReason(Fault::CloseFails); break;
        case Case::RenameFails: reason = faultReason(Fault::RenameFails); break;
        case Case::ReadOnly: reason = faultReason(Fault::ReadOnly); break;
        case Case::FolderInPlace: reason = qt_error_string(EISDIR); break;
        case Case::LinkOut: break;
        }
        QVERIFY2(error.contains(reason), qPrintable(error + " / " + reason));
        if (fault == Case::FolderInPlace)
            QCOMPARE(readBytes(target + "/inner.txt"), old);
        else
            QCOMPARE(readBytes(target), old);
    }

    // Without a fault the same writers replace the file, keep its mode and
    // make the folders they need.
    void aWriteReplacesTheFile_data()
    {
        QTest::addColumn<Writer>("writer");
        for (Writer writer : {Writer::Atomically, Writer::Inside, Writer::Copy, Writer::IfChanged})
            QTest::addRow("%s", qPrintable(writerName(writer))) << writer;
    }

    void aWriteReplacesTheFile()
    {
        QFETCH(Writer, writer);
        QTemporaryDir scratch;
        QTemporaryDir elsewhere;
        const QString root = QDir(scratch.path()).canonicalPath() + "/project";
        const QString kept = root + "/prog.cpp";
        QVERIFY(writeBytes(kept, "old"));
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QString error;
        QVERIFY2(runWriter(writer, root, kept, elsewhere.path(), &error), qPrintable(error));
        QCOMPARE(readBytes(kept), noise(48 * 1024, 7));
        // A new file under the common umask 022 would be 0644, without the owner's execute bit and
        // with group read. The mask looks at these two bits, so both kinds of change fail the
        // compare.
        QCOMPARE(QFile::permissions(kept) & (QFile::ExeOwner | QFile::ReadGroup),
                 QFileDevice::Permissions(QFile::ExeOwner));
        // a, b and c do not exist, so the writer has to make three levels of folders before the
        // file.
        const QString deep = root + "/a/b/c/prog.cpp";
        QVERIFY2(runWriter(writer, root, deep, elsewhere.path(), &error), qPrintable(error));
        QCOMPARE(readBytes(deep), noise(48 * 1024, 7));
        QStringList entries = entriesBelow(root);
        // The exact list also rules out temporary files and a source.bin inside the project.
        QCOMPARE(entries, (QStringList{"a", "a/b", "a/b/c", "a/b/c/prog.cpp", "prog.cpp"}));
    }

    // Links anywhere below the root are refused, and nothing is made there.
    void linksBelowTheRootAreRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::addRow("the file itself") << "src/prog.cpp"
                                         << "src/prog.cpp";
        QTest::addRow("its folder") << "src"
                                    << "src/prog.cpp";
        QTest::addRow("a folder two levels up") << "a"
                                                << "a/b/prog.cpp";
        // QFileInfo::exists follows links and calls a dangling one missing, so a test for a
        // missing folder would not notice this link.
        QTest::addRow("a dangling folder link") << "gone"
                                                << "gone/new/prog.cpp";
    }

    void linksBelowTheRootAreRefused()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QTemporaryDir scratch;
        const QString root = QDir(scratch.path()).canonicalPath() + "/project";
        const QString outside = QDir(scratch.path()).canonicalPath() + "/outside";
        QVERIFY(writeBytes(outside + "/prog.cpp", "keep"));
        // Both places a followed link could lead to hold a file: src/prog.cpp would reach
        // outside/prog.cpp, and a/b/prog.cpp would reach outside/b/prog.cpp.
        QVERIFY(writeBytes(outside + "/b/prog.cpp", "keep"));
        QVERIFY(QDir().mkpath(root + "/src"));
        // Leaves root in place but frees the name src, which one row gives to a link and another
        // to a real folder.
        QDir(root + "/src").removeRecursively();
        if (link.startsWith("src/")) {
            QVERIFY(QDir().mkpath(root + "/src"));
            QVERIFY(QFile::link(outside + "/prog.cpp", root + "/" + link));
        } else if (link == "gone") {
            QVERIFY(QFile::link(outside + "/missing", root + "/gone"));
        } else {
            QVERIFY(QFile::link(outside, root + "/" + link));
        }
        const QStringList outsideBefore = entriesBelow(outside);
        QString error;
        QVERIFY(!writeFileInside(root, root + "/" + target, "new", &error));
        // For the target a/b/prog.cpp the text must name root/a, the link, and not just the file
        // that was asked for.
        QVERIFY2(error.contains(QDir::toNativeSeparators(root + "/" + link)), qPrintable(error));
        QVERIFY(error.startsWith("Запись через символическую ссылку запрещена"));
        QCOMPARE(entriesBelow(outside), outsideBefore);
        QCOMPARE(readBytes(outside + "/prog.cpp"), QByteArray("keep"));
        QCOMPARE(readBytes(outside + "/b/prog.cpp"), QByteArray("keep"));
        // The target itself is refused by the writer that has no root as well.
        if (link == "src/prog.cpp")
            QVERIFY(!writeFileAtomically(root + "/" + target, "new", &error));
    }

    void aPathOutsideTheRootIsRefused()
    {
        QTemporaryDir scratch;
        const QString root = scratch.filePath("project");
        QVERIFY(QDir().mkpath(root));
        QString error;
        // This path starts with the text of root but leaves it through the two dots, and project-2
        // in the next call shares the letters of root without being below it. Both would pass a
        // plain prefix compare.
        QVERIFY(!writeFileInside(root, scratch.filePath("project/../other.txt"), "x", &error));
        QVERIFY(!writeFileInside(root, scratch.filePath("project-2/x.txt"), "x", &error));
        QVERIFY(!QFileInfo::exists(scratch.filePath("other.txt")));
        QVERIFY(!QFileInfo::exists(scratch.filePath("project-2")));
    }

    // A save into a folder that went away fails there and makes nothing.
    void aMissingFolderFailsWhenNoneMayBeMade_data()
    {
        QTest::addColumn<bool>("rooted");
        QTest::addRow("inside a project") << true;
        QTest::addRow("without a root") << false;
    }

    void aMissingFolderFailsWhenNoneMayBeMade()
    {
        QFETCH(bool, rooted);
        QTemporaryDir scratch;
        const QString root = QDir(scratch.path()).canonicalPath() + "/project";
        QVERIFY(QDir().mkpath(root));
        const QString target = root + "/gone/deeper/prog.cpp";
        QString error;
        // The last argument forbids making folders; the call further down leaves it out and the
        // folders are made. An empty root stands for no project root.
        QVERIFY(!writeFileInProject(rooted ? root : QString(), target, "x", &error, false));
        QVERIFY2(error.contains(QDir::toNativeSeparators(target)) && error.contains(qt_error_string(ENOENT)),
                 qPrintable(error));
        QCOMPARE(entriesBelow(root), QStringList());
        QVERIFY(writeFileInProject(rooted ? root : QString(), target, "x", &error));
        QCOMPARE(readBytes(target), QByteArray("x"));
    }

    // A bundle whose unpacking fails is refused with the reason, and no
    // workspace (nor its staging folder) is left behind.
    void aFailedUnpackLeavesNoWorkspace_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<qint64>("room");
        QTest::addRow("no space at the first byte") << int(Fault::NoSpace) << qint64(0);
        // The two files have 32 KiB each, 64 KiB in all. 40 KiB lets the first one through and
        // ends inside the second, when one file is already unpacked and has to be removed again.
        QTest::addRow("no space in the second file") << int(Fault::NoSpace) << qint64(40 * 1024);
        QTest::addRow("fsync fails") << int(Fault::SyncFails) << qint64(0);
        QTest::addRow("close fails") << int(Fault::CloseFails) << qint64(0);
        QTest::addRow("rename fails") << int(Fault::RenameFails) << qint64(0);
    }

    void aFailedUnpackLeavesNoWorkspace()
    {
        QFETCH(int, fault);
        QFETCH(qint64, room);
        QTemporaryDir scratch;
        const QString base = QDir(scratch.path()).canonicalPath();
        const QString work = base + "/source";
        QVERIFY(writeBytes(work + "/main.py", noise(32 * 1024, 5)));
        QVERIFY(writeBytes(work + "/lib/util.py", noise(32 * 1024, 6)));
        const QJsonObject project{
            {"format", "pellamy-project"}, {"entry", "main.py"}, {"files", QJsonArray{"main.py", "lib/util.py"}}};
        const QString bundle = base + "/p.kelvaris";
        QString error;
        QVERIFY2(writeProjectBundle(bundle, project, work, {"main.py", "lib/util.py"}, &error), qPrintable(error));
        // The fault covers this folder and not the bundle or its source beside it, so the failure
        // belongs to unpacking and not to reading.
        const QString opened = base + "/open";
        QVERIFY(QDir().mkpath(opened));
        QJsonObject read;
        bool ok = false;
        {
            InjectedFault injected(opened, Fault(fault), room);
            ok = readProjectBundle(bundle, opened + "/p", &read, &error);
        }
        QVERIFY(!ok);
        QVERIFY2(error.contains(faultReason(Fault(fault))), qPrintable(error));
        // An empty listing excludes the target p and a staging folder next to it.
        QCOMPARE(entriesBelow(opened), QStringList());
        // The same bundle opens whole once the disk is well.
        QVERIFY2(readProjectBundle(bundle, opened + "/p", &read, &error), qPrintable(error));
        // The second call uses the same target, which works because the failed one left nothing
        // standing there.
        QCOMPARE(readBytes(opened + "/p/lib/util.py"), noise(32 * 1024, 6));
    }

    // A folder that cannot be made is named with the system's reason.
    void anUnwritableFolderIsNamed()
    {
        QTemporaryDir scratch;
        const QString root = QDir(scratch.path()).canonicalPath();
        QString error;
        {
            InjectedFault fault(root, Fault::ReadOnly);
            // Two levels are missing. The message must name the folder asked for, although its
            // parent build is missing too.
            QVERIFY(!makeFolder(root + "/build/desktop", &error));
        }
        QVERIFY2(error.contains(QDir::toNativeSeparators(root + "/build/desktop")), qPrintable(error));
        QVERIFY2(error.contains(qt_error_string(EROFS)), qPrintable(error));
        QVERIFY(!QFileInfo::exists(root + "/build"));
        {
            InjectedFault fault(root, Fault::ReadOnly);
            QVERIFY(!writeFileAtomically(root + "/build/desktop/studio_ports.h", "x", &error));
        }
        // The writer needs the parent folders first, so the failure concerns a folder. The test
        // asks for build and accepts a longer path that starts with it.
        QVERIFY2(error.contains(QDir::toNativeSeparators(root + "/build")), qPrintable(error));
        QVERIFY2(error.contains(qt_error_string(EROFS)), qPrintable(error));
    }

    // A finished file or folder moves into place whole, never over what
    // stands there; a failed rename names the target and leaves the source.
    void aRenameMovesIntoPlaceOnly_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("standing"); // what stands at the target: "", "file", "folder"
        QTest::addColumn<bool>("fault");
        QTest::addColumn<bool>("moved");
        QTest::newRow("a file") << false << "" << false << true;
        QTest::newRow("a folder") << true << "" << false << true;
        // A plain POSIX rename replaces a standing file, and in the next row an empty folder,
        // without complaint, so the refusal has to come from renameSynced.
        QTest::newRow("a file onto a file") << false << "file" << false << false;
        QTest::newRow("a folder onto an empty folder") << true << "folder" << false << false;
        QTest::newRow("a folder onto a file") << true << "file" << false << false;
        QTest::newRow("a failing disk") << true << "" << true << false;
    }
    void aRenameMovesIntoPlaceOnly()
    {
        QFETCH(bool, folder);
        QFETCH(QString, standing);
        QFETCH(bool, fault);
        QFETCH(bool, moved);
        QTemporaryDir scratch;
        const QString root = QDir(scratch.path()).canonicalPath();
        // stage and target are in different folders below one root, so the move crosses folders
        // but stays on one file system.
        const QString from = root + "/stage";
        const QString to = root + "/sub/target";
        QVERIFY(QDir().mkpath(root + "/sub"));
        if (folder) {
            QVERIFY(QDir().mkpath(from));
            QVERIFY(writeFileAtomically(from + "/main.py", "new", nullptr));
        } else {
            QVERIFY(writeFileAtomically(from, "new", nullptr));
        }
        if (standing == "file")
            QVERIFY(writeFileAtomically(to, "old", nullptr));
        else if (standing == "folder")
            QVERIFY(QDir().mkpath(to));
        QString error;
        bool ok;
        {
            std::optional<InjectedFault> injected;
            if (fault)
                injected.emplace(root, Fault::RenameFails);
            ok = renameSynced(from, to, &error);
        }
        QCOMPARE(ok, moved);
        // The source is gone exactly when the move worked; a refused move must leave it where it
        // was.
        QCOMPARE(QFileInfo::exists(from), !moved);
        if (moved) {
            QCOMPARE(readBytes(folder ? to + "/main.py" : to), QByteArray("new"));
            return;
        }
        QVERIFY2(error.contains(QDir::toNativeSeparators(to)), qPrintable(error));
        if (standing == "file")
            QCOMPARE(readBytes(to), QByteArray("old"));
    }
};

int main(int argc, char **argv)
{
    // Runs before the application object exists. QCoreApplication is enough here, as these writers
    // need no widgets.
    preloadShim(argv);
    QCoreApplication app(argc, argv);
    FileWritesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FileWrites.moc"
