// Every writer of the studio over a disk that fails: each row writes new
// bytes over an old file in a folder whose writes fail at one step (no space,
// fsync, close, rename, read-only). The writer says so with the file's name
// and the system's reason, the old file stays byte for byte, and no
// temporary file is left beside it.
#include "WriteFaults.h"
#include "arduino/components/CircuitDocument.h"
#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicExport.h"
#include "arduino/schematic/SchematicLayout.h"
#include "arduino/sketch/SketchFolder.h"
#include "arduino/toolchain/Fingerprints.h"
#include "builds/BuildInputs.h"
#include "builds/DesktopCache.h"
#include "builds/ProgramWrapper.h"
#include "core/FileWrite.h"
#include "fields/QueltaSceneWriter.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/blocks/BlockBuildRecord.h"
#include "simulation/GraphWidget.h"

#include <QApplication>
#include <QDirIterator>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace studio;
using namespace studio::faults;

namespace {

// target and run take the same base and must name the same path: the test seeds target(base)
// first, then looks there again after run. A row whose two paths differ would check a file the
// writer does not touch.
struct Writer
{
    const char *name;
    // The file the writer replaces, below base.
    std::function<QString(const QString &base)> target;
    // Writes new content; false with error on failure.
    std::function<bool(const QString &base, QString *error)> run;
    bool reports = true;      // false: a cache the writer drops silently
    bool makesFolder = false; // the target is a new folder, not an old file
};

QString programPath(const QString &base)
{
    return base + "/blocks/prog.py";
}

// The test data carries an index into this table, since a struct of std::function is no ready
// QTest column type. The vector is built once on first use and not changed after, so index 3 means
// the same writer in the data slot and in the test slot, and references from at() stay valid.
const std::vector<Writer> &writers()
{
    static const std::vector<Writer> all = {
        {"CircuitDocument::save", [](const QString &b) { return b + "/c.kvcircuit"; },
         [](const QString &b, QString *e) { return arduino::CircuitDocument().save(b + "/c.kvcircuit", e); }},
        {"SchematicDocument::save", [](const QString &b) { return b + "/s.kvschematic"; },
         [](const QString &b, QString *e) { return arduino::SchematicDocument().save(b + "/s.kvschematic", e); }},
        {"exportSchematicSvg", [](const QString &b) { return b + "/s.svg"; },
         [](const QString &b, QString *e) {
             // Braces matter here: with round brackets the line would declare a function. The
             // document is empty, so the bounds are set by hand to give the drawing an area of 200
             // by 100.
             arduino::SchematicLayout layout{arduino::SchematicDocument()};
             layout.bounds = QRectF(0, 0, 200, 100);
             return arduino::exportSchematicSvg(layout, b + "/s.svg", e);
         }},
        {"exportSchematicPdf", [](const QString &b) { return b + "/s.pdf"; },
         [](const QString &b, QString *e) {
             arduino::SchematicLayout layout{arduino::SchematicDocument()};
             layout.bounds = QRectF(0, 0, 200, 100);
             return arduino::exportSchematicPdf(layout, b + "/s.pdf", e);
         }},
        {"GraphWidget::exportCsv", [](const QString &b) { return b + "/plot.csv"; },
         [](const QString &b, QString *e) {
             GraphWidget graph;
             graph.addSamples({{"speed", 1.5}}, 0.25);
             return graph.exportCsv(b + "/plot.csv", e);
         }},
        {"saveWidgetScreenshot", [](const QString &b) { return b + "/shot.png"; },
         [](const QString &b, QString *e) {
             QWidget widget;
             widget.resize(40, 30);
             return saveWidgetScreenshot(&widget, b + "/shot.png", e);
         }},
        {"writeQueltaScene", [](const QString &b) { return b + "/scene.xml"; },
         [](const QString &b, QString *e) { return writeQueltaScene(b + "/scene.xml", QJsonObject(), e); }},
        {"writeSketchFolder", [](const QString &b) { return b + "/Blink"; },
         [](const QString &b, QString *e) {
             arduino::CircuitDocument document;
             document.sources.insert("main.ino", "void setup() {}\nvoid loop() {}\n");
             // The writer returns a string, and an empty one means failure, so the row turns it
             // into the bool that run promises.
             return !arduino::writeSketchFolder(document, "main.ino", b, "Blink", e).isEmpty();
         },
         true, true},
        {"storeBuildInputs", [](const QString &b) { return b + "/studio-build-inputs.json"; },
         [](const QString &b, QString *e) {
             bool removed = false;
             return storeBuildInputs(b, QJsonObject{{"runtime", "new"}}, removed, *e);
         }},
        {"writeCacheJson", [](const QString &b) { return b + "/cache.json"; },
         [](const QString &b, QString *e) {
             return writeCacheJson(b + "/cache.json", QJsonObject{{"k", "new"}}, *e);
         }},
        {"writeProgramWrapper", [](const QString &b) { return b + "/wrapper.cpp"; },
         [](const QString &b, QString *e) {
             // The program lies beside base, not below it: for base /tmp/x/work it is
             // /tmp/x/main.cpp. The fault covers /tmp/x/work alone, so it does not touch the
             // source.
             return writeProgramWrapper(QFileInfo(b).absolutePath() + "/main.cpp", b + "/wrapper.cpp", *e, true,
                                        QString("int main() { return 1; }\n"));
         }},
        {"arduino writeJsonFile", [](const QString &b) { return b + "/record.json"; },
         [](const QString &b, QString *e) {
             return arduino::writeJsonFile(b + "/record.json", {{"k", "new"}}, e);
         }},
        {"writeBlockBuildRecord", [](const QString &b) { return blockBuildRecordPath(programPath(b)); },
         [](const QString &b, QString *) {
             // The row takes no result from this call, so run returns a fixed false and the row
             // sets reports to false. Its proof in both tests is what lies on disk, not the
             // result.
             writeBlockBuildRecord(programPath(b), "key", "hash");
             return false;
         },
         false},
        {"writeFileAtomically", [](const QString &b) { return b + "/any.txt"; },
         [](const QString &b, QString *e) { return writeFileAtomically(b + "/any.txt", "new text", e); }},
    };
    return all;
}

// Gives relative paths, so lists taken before and after a run compare directly. Hidden entries
// count because a temporary file may start with a dot, and sorting is needed because QDirIterator
// promises no order.
QStringList entriesBelow(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

class WriterFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void aFailedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("fault");
        QTest::addColumn<qint64>("room");
        struct Row
        {
            const char *name;
            Fault fault;
            qint64 room;
        };
        const Row rows[] = {
            {"no space at the first byte", Fault::NoSpace, 0},
            {"no space after 4 bytes", Fault::NoSpace, 4},
            {"fsync fails", Fault::SyncFails, 0},
            {"close fails", Fault::CloseFails, 0},
            {"rename fails", Fault::RenameFails, 0},
            {"read-only folder", Fault::ReadOnly, 0},
        };
        // Crosses 14 writers with 6 faults, 84 rows. The fault travels as an int and is cast back
        // in the test, so no metatype is needed for it; the streamed types must match the column
        // types exactly.
        for (int i = 0; i < int(writers().size()); ++i)
            for (const Row &row : rows)
                QTest::addRow("%s: %s", writers().at(i).name, row.name) << i << int(row.fault) << row.room;
    }

    void aFailedWriteKeepsTheOldFile()
    {
        QFETCH(int, writer);
        QFETCH(int, fault);
        QFETCH(qint64, room);
        const Writer &w = writers().at(writer);
        QTemporaryDir scratch;
        // The scratch path is made canonical first, because canonicalPath gives an empty string
        // for a path that does not exist yet, as work does not. Links in the temporary path are
        // thus resolved before the fault is bound to a folder.
        const QString base = QDir(scratch.path()).canonicalPath() + "/work";
        QVERIFY(writeBytes(QFileInfo(base).absolutePath() + "/main.cpp", "int main() { return 0; }\n"));
        const QString target = w.target(base);
        const QByteArray old = noise(600, 11);
        // A sketch is a new folder, so its parent is made and the target itself stays absent. The
        // other rows need old bytes in place before the fault starts.
        if (w.makesFolder)
            QVERIFY(QDir().mkpath(base));
        else
            QVERIFY(writeBytes(target, old));
        // The fault covers the folder that holds the file (or the new folder).
        const QString folder = w.makesFolder ? base : QFileInfo(target).absolutePath();
        const QStringList before = entriesBelow(folder);

        QString error;
        bool written = false;
        {
            // The inner block ends the fault before the checks, which list and read the same
            // folder.
            InjectedFault injected(folder, Fault(fault), room);
            written = w.run(base, &error);
        }
        QVERIFY(!written);
        // One compare covers a left temporary file, a lost old file and, for the sketch, a
        // half-made Blink folder.
        QCOMPARE(entriesBelow(folder), before);
        if (!w.makesFolder)
            QCOMPARE(readBytes(target), old);
        if (!w.reports)
            return;
        // The sketch row must name the folder it was to write into; the others need the file name
        // without its path.
        QVERIFY2(error.contains(w.makesFolder ? QDir::toNativeSeparators(base) : QFileInfo(target).fileName()),
                 qPrintable(error));
        QVERIFY2(error.contains(faultReason(Fault(fault))), qPrintable(error + " / " + faultReason(Fault(fault))));
    }

    // Without a fault the same writers do replace the file.
    void aWriteReplacesTheFile_data()
    {
        QTest::addColumn<int>("writer");
        for (int i = 0; i < int(writers().size()); ++i)
            QTest::addRow("%s", writers().at(i).name) << i;
    }

    void aWriteReplacesTheFile()
    {
        QFETCH(int, writer);
        const Writer &w = writers().at(writer);
        QTemporaryDir scratch;
        const QString base = QDir(scratch.path()).canonicalPath() + "/work";
        QVERIFY(writeBytes(QFileInfo(base).absolutePath() + "/main.cpp", "int main() { return 0; }\n"));
        const QString target = w.target(base);
        const QByteArray old = noise(600, 11);
        if (w.makesFolder)
            QVERIFY(QDir().mkpath(base));
        else
            QVERIFY(writeBytes(target, old));
        QString error;
        const bool written = w.run(base, &error);
        // The row with reports false returns false even when its write works, so its result is
        // ignored here and the byte compare below decides.
        QVERIFY2(written || !w.reports, qPrintable(error));
        if (w.makesFolder) {
            QVERIFY(QFileInfo(target + "/Blink.ino").isFile());
        } else {
            QVERIFY(QFileInfo(target).isFile());
            QVERIFY(readBytes(target) != old);
        }
        // The filter matches the text at any depth in the relative path. For the sketch the
        // listing starts at base, the parent of Blink.
        const QStringList left = entriesBelow(QFileInfo(target).absolutePath()).filter(".kvsave-");
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }
};

int main(int argc, char **argv)
{
    // Comes before the application object and gets argv as the process received it. QApplication
    // is needed rather than QCoreApplication because some rows build widgets.
    preloadShim(argv);
    QApplication app(argc, argv);
    WriterFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WriterFaults.moc"
