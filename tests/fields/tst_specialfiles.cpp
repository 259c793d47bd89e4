// Every reader of a file a user or a program names, handed a file that is not
// a regular one: a FIFO (which would block an open() until a writer comes), a
// device (/dev/zero, which never ends and reports no size), a folder, and a
// link to each. Each reader refuses at once, reads nothing, and where it
// reports an error names the file and what it is.

#include "TestServices.h"
#include "core/DeviceConfiguration.h"
#include "core/FileRead.h"
#include "fields/FieldBasics.h"
#include "fields/ProjectImport.h"
#include "fields/SceneImport.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectBundle.h"
#include "projects/ProjectFiles.h"
#include "simulation/DesktopSound.h"
#include "simulation/RobotCommands.h"
#include "world/World.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace studio;

namespace {

// What a reader did: whether it refused, and the error text it gave (empty
// when the reader reports none).
struct Outcome
{
    bool refused = false;
    QString error;
    bool reportsError = true;
};

using Reader = std::function<Outcome(const QString &path)>;

struct NamedReader
{
    const char *name;
    const char *fileName; // the name the reader looks for (suffixes decide)
    Reader read;
    bool anyName = true; // the reader refuses /dev/zero under its own name too
};

QJsonObject oneRobotScene()
{
    return QJsonObject{
        {"width", 3000}, {"height", 2000}, {"items", QJsonArray()}, {"robots", QJsonArray{World::defaultEv3Robot(0)}}};
}

QList<NamedReader> readers()
{
    const auto silent = [](bool refused) { return Outcome{refused, QString(), false}; };
    return {
        {"readRegularFile", "data.bin",
         [](const QString &p) {
             const FileReadResult r = readRegularFile(p, 1024);
             return Outcome{!r.ok && r.notRegular && r.bytes.isEmpty(), r.error};
         }},
        {"readRegularFile (prefix)", "data.bin",
         [](const QString &p) {
             const FileReadResult r = readRegularFile(p, 1024, FileReadLimit::Prefix);
             return Outcome{!r.ok && r.notRegular && r.bytes.isEmpty(), r.error};
         }},
        {"openRegularFile", "data.bin",
         [](const QString &p) {
             QFile file;
             QString error;
             bool notRegular = false;
             const bool opened = openRegularFile(file, p, &error, &notRegular);
             return Outcome{!opened && notRegular && !file.isOpen(), error};
         }},
        {"checkRegularFile", "data.bin",
         [](const QString &p) {
             QString error;
             return Outcome{!checkRegularFile(p, &error), error};
         }},
        // A visual document gives no controller; a source file the answer of its suffix alone.
        {"detectProgramControllers (flowchart)", "program.kvdiagram",
         [silent](const QString &p) {
             return silent(detectProgramControllers(p, [](QJsonObject &, QString *) { return true; }).isEmpty());
         },
         false},
        {"detectProgramControllers (Python)", "pipe.py",
         [silent](const QString &p) {
             const QStringList all{"T2", "W2", "T3", "SPIKE", "EV3"};
             return silent(detectProgramControllers(p, [](QJsonObject &, QString *) { return true; }) == all);
         },
         false},
        {"detectProgramControllers (C)", "program.c",
         [silent](const QString &p) {
             const QStringList all{"T2", "W2", "T3", "EV3"};
             return silent(detectProgramControllers(p, [](QJsonObject &, QString *) { return true; }) == all);
         },
         false},
        {"readProgramDeviceConfiguration", "program.py",
         [silent](const QString &p) { return silent(readProgramDeviceConfiguration(p).isEmpty()); }},
        {"importSceneFile", "field.xml",
         [](const QString &p) {
             QString error;
             return Outcome{importSceneFile(p, &error).isEmpty(), error};
         }},
        {"readFieldJsonFile", "field.json",
         [](const QString &p) {
             QString error;
             return Outcome{readFieldJsonFile(p, &error).isEmpty(), error};
         }},
        {"readJsonObjectFile", "project.json",
         [](const QString &p) {
             QString error;
             QJsonObject object;
             return Outcome{!readJsonObjectFile(p, &object, &error), error};
         }},
        {"readImportSource", "project.json",
         [](const QString &p) {
             QTemporaryDir staging;
             QString error, folder;
             QJsonObject document;
             bool bundle = false;
             return Outcome{!ProjectImport::readImportSource(testServices(), p, staging.path(), &document, &folder,
                                                             &bundle, &error),
                            error};
         }},
        {"readProjectBundle", "project.kelvaris",
         [](const QString &p) {
             QTemporaryDir target;
             QString error;
             QJsonObject project;
             const bool read = readProjectBundle(p, target.filePath("unpacked"), &project, &error);
             return Outcome{!read && !isProjectBundle(p), error};
         },
         false},
        {"sound_file", "sound.wav",
         [](const QString &p) {
             World world(testServices());
             if (!world.loadScene(oneRobotScene()))
                 return Outcome{false, QStringLiteral("no scene")};
             RobotCommands commands(world);
             QString error;
             commands.callCommand(0, QStringLiteral("sound_file"), {p}, &error);
             return Outcome{!error.isEmpty(), error};
         }},
        {"DesktopSound::playFile", "sound.wav",
         [](const QString &p) {
             DesktopSound sound;
             return Outcome{!sound.playFile(p, 50), sound.lastError()};
         }},
    };
}

} // namespace

class SpecialFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void readersRefuse_data();
    void readersRefuse();
    void regularFilesAreRead_data();
    void regularFilesAreRead();
};

void SpecialFilesTest::readersRefuse_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("reason");
    const QList<NamedReader> all = readers();
    const QList<QPair<QString, QString>> kinds{
        {"fifo", "именованный канал"}, {"device", "файл устройства"}, {"folder", "папка"}};
    for (int i = 0; i < all.size(); ++i) {
        for (const auto &[kind, reason] : kinds) {
            for (bool link : {false, true}) {
                // A device node under the reader's file name would need privileges: a link to /dev/zero stands in.
                if (kind == "device" && !link && !all.at(i).anyName)
                    continue;
                QTest::addRow("%s: %s%s", all.at(i).name, qPrintable(kind), link ? " through a link" : "")
                    << i << kind << link << reason;
            }
        }
    }
}

void SpecialFilesTest::readersRefuse()
{
    QFETCH(int, reader);
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QFETCH(QString, reason);
    const NamedReader named = readers().at(reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QString::fromLatin1(named.fileName);
    const QString target = throughLink ? dir.filePath("target-" + name) : dir.filePath(name);
    QString special = target;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(target));
    } else {
        special = QStringLiteral("/dev/zero");
    }
    QString path = special;
    if (throughLink) {
        path = dir.filePath(name);
        QVERIFY(QFile::link(special, path));
    }
    const Outcome outcome = named.read(path);
    QVERIFY2(outcome.refused, qPrintable(outcome.error));
    if (outcome.reportsError) {
        QVERIFY2(outcome.error.contains(QDir::toNativeSeparators(path)), qPrintable(outcome.error));
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
    }
}

// The same readers on a regular file, directly and through a link, still read
// it: the refusal is of the kind, not of links.
void SpecialFilesTest::regularFilesAreRead_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("file") << false;
    QTest::newRow("link to a file") << true;
}

void SpecialFilesTest::regularFilesAreRead()
{
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const QByteArray text = "# kelvaris-devices {\"controller\":\"SPIKE\"}\nimport ev3\n";
    const QString file = dir.filePath(throughLink ? "real.py" : "program.py");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    QString path = file;
    if (throughLink) {
        path = dir.filePath("program.py");
        QVERIFY(QFile::link(file, path));
    }
    const FileReadResult whole = readRegularFile(path, text.size());
    QVERIFY2(whole.ok, qPrintable(whole.error));
    QCOMPARE(whole.bytes, text);
    // One byte short of the file: refused, or its first bytes.
    QVERIFY(readRegularFile(path, text.size() - 1).tooLarge);
    QCOMPARE(readRegularFile(path, 6, FileReadLimit::Prefix).bytes, text.left(6));
    QCOMPARE(detectProgramControllers(path, [](QJsonObject &, QString *) { return true; }), QStringList{"EV3"});
}

QTEST_MAIN(SpecialFilesTest)
#include "tst_specialfiles.moc"
