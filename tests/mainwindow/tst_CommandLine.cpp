// Runs the Kelvaris program itself with argument lists and checks the exit
// status and output of every command-line mode.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// The status tells three outcomes apart: the exit code of a normal exit, -2 for a crash, and the
// initial -1 when the program did not start or did not finish in time. In the -1 case both outputs
// stay empty.
struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A fresh home folder (settings, documents, data) for one run of the program.
class Home
{
public:
    // Made up front because run() hands this folder to the program as XDG_CONFIG_HOME, and tests
    // may write settings into it before the first run.
    Home() { QDir(m_dir.path()).mkpath(".config"); }
    QString path(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }
    // Lies under the same .config folder that run() exports, so the test process and the program
    // under test read and write one file. The two places must change together.
    QString settingsFile() const { return path(".config/Vantreel/Kelvaris.conf"); }
    // Builds a new QSettings for each lookup, so values written by a finished run are read from
    // disk. A missing key gives an invalid QVariant, which toBool() turns into false and
    // toString() into an empty string.
    QVariant setting(const QString &key) const { return QSettings(settingsFile(), QSettings::IniFormat).value(key); }

    // Starts the program with this home and blocks until it ends or timeoutMs passes. Repeated
    // calls on one Home share its settings, which is how a test can check what a second start
    // does.
    Result run(const QString &program, const QStringList &arguments, int timeoutMs = 30000) const
    {
        QProcess process;
        // Starts from the caller's environment so that things such as library paths survive; the
        // lines below then replace what would lead the program to the real user's folders, display
        // or language.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_dir.path());
        env.insert("XDG_CONFIG_HOME", path(".config"));
        env.insert("XDG_DATA_HOME", path(".local/share"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));
        // An inherited documents folder would point outside this home. LANGUAGE goes as well,
        // because it would take precedence over the LANG set below when a message language is
        // chosen.
        env.remove("XDG_DOCUMENTS_DIR");
        env.remove("LANGUAGE");
        env.insert("LANG", "C.UTF-8");
        QDir().mkpath(path("runtime"));
        // The XDG specification requires a runtime folder open to its owner alone (mode 0700), and
        // Qt warns on stderr about other permissions, which would end up in the captured output.
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(program, arguments);
        Result result;
        // waitForFinished() also returns false when the program could not be started. After a
        // timeout the child is killed and waited for, so that no running process is left when the
        // QProcess is destroyed.
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // exitCode() means something only after a normal exit, so a crash is mapped to -2, which
        // no real exit code can equal.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private:
    QTemporaryDir m_dir;
};

// The path comes from the build as a macro, which has to expand to a string literal for
// QStringLiteral to accept it.
const QString kKelvaris = QStringLiteral(KV_KELVARIS_BINARY);
// Marks rows whose exact exit status depends on the build. It lies outside what Home::run() can
// return (-2, -1 or an exit code), so it cannot be mistaken for a result.
constexpr int kAnyBuildStatus = -100;

// A private installation folder holding a link to (or a copy of) the program,
// so that an installer ini and language files can lie beside it.
class Installation
{
public:
    // The folder is created near the built program, normally on the same file system, because a
    // hard link cannot cross file systems. QTemporaryDir replaces the XXXXXX with unique
    // characters. The tests folder beside the program's own folder has to exist already.
    Installation()
        : m_dir(QFileInfo(kKelvaris).absolutePath() + "/../tests/installation-XXXXXX")
    {
        m_program = m_dir.filePath("Kelvaris");
        // With a hard link the running program sees this folder as its own location, whereas a
        // symbolic link would be resolved back to the build folder. If linking fails, the copy has
        // the same effect and keeps the executable permission.
        if (::link(QFile::encodeName(kKelvaris).constData(), QFile::encodeName(m_program).constData()) != 0)
            QFile::copy(kKelvaris, m_program);
        QDir(m_dir.path()).mkpath("resources/i18n");
    }
    QString program() const { return m_program; }
    // Replaces the file's contents. The parent folder must exist: the constructor provides the
    // root and resources/i18n. QVERIFY returns from this helper alone, after marking the running
    // test as failed.
    void write(const QString &relative, const QByteArray &data) const
    {
        QFile f(m_dir.filePath(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private:
    // Deletes the folder with the program in it on destruction, so an Installation must outlive
    // the runs made from it.
    QTemporaryDir m_dir;
    QString m_program;
};

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    // An empty stdoutHas or stderrHas matches whatever was printed, so "" means that the stream is
    // not checked. The migrated column pins down which argument forms are answered before the
    // profile migration and which after it.
    void modes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<bool>("migrated"); // migration/v1/complete written

        QTest::newRow("version") << QStringList{"--version"} << 0 << "Kelvaris 1.0.0\n"
                                 << "" << false;
        QTest::newRow("short version") << QStringList{"-v"} << 0 << "Kelvaris 1.0.0\n"
                                       << "" << false;
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--screenshot <file>"
                              << "" << false;
        QTest::newRow("help describes the program")
            << QStringList{"--help"} << 0 << "Kelvaris — программирование роботов"
            << "" << false;
        // Unlike --help, the short form is expected to go through the migration first, so the two
        // spellings are not interchangeable here.
        QTest::newRow("short help runs the migration") << QStringList{"-h"} << 0 << "project"
                                                       << "" << true;
        QTest::newRow("check installation alone") << QStringList{"--check-installation"} << 0 << ""
                                                  << "" << false;
        // The check is a mode of its own only when it stands alone. With a second argument the
        // migration runs, and the option is then rejected with status 1.
        QTest::newRow("check installation with more") << QStringList{"--check-installation", "a.kelvaris"} << 1 << ""
                                                      << "check-installation" << true;
        // A real test build: any of its statuses, but no migration.
        QTest::newRow("prepare desktop wins")
            << QStringList{"--check-installation", "--prepare-desktop", "--migrate-profile"} << kAnyBuildStatus << ""
            << "" << false;
        QTest::newRow("migrate profile") << QStringList{"--migrate-profile"} << 0 << ""
                                         << "" << true;
        // The combination is refused before anything is migrated, hence status 1 together with
        // false.
        QTest::newRow("migrate profile with help") << QStringList{"--migrate-profile", "--help"} << 1 << ""
                                                   << "migrate-profile" << false;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 1 << ""
                                        << "bogus" << true;
        // Differs from the unknown option above in the last column: a missing value is reported
        // without the migration having run.
        QTest::newRow("missing option value") << QStringList{"--screenshot"} << 1 << ""
                                              << "screenshot" << false;
    }
    void modes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        QFETCH(bool, migrated);
        Home home;
        // Three minutes instead of the default 30 seconds, because the --prepare-desktop row
        // carries out a real build.
        const Result result = home.run(kKelvaris, arguments, 180000);
        if (status == kAnyBuildStatus)
            QVERIFY(result.status >= 0 && result.status <= 3);
        else
            QCOMPARE(result.status, status);
        QVERIFY2(result.out.contains(stdoutHas.toUtf8()), result.out.constData());
        QVERIFY2(result.err.contains(stderrHas.toUtf8()), result.err.constData());
        // Without a migration the key is absent and reads as false, so this comparison checks both
        // directions.
        QCOMPARE(home.setting("migration/v1/complete").toBool(), migrated);
        // Stricter than the migration flag: a lone check must not create a settings file at all.
        // Looking up the key above does not create one, since QSettings writes only when something
        // was changed.
        if (arguments == QStringList{"--check-installation"})
            QVERIFY(!QFileInfo::exists(home.settingsFile()));
    }

    // Puts a symbolic link to another folder where the migration meets Documents/KelvarisBeta. The
    // run has to end with 2, print nothing on stdout and leave the completion flag unset.
    void migrationProblemGivesTwo()
    {
        Home home;
        QDir().mkpath(home.path("Documents"));
        QDir().mkpath(home.path("elsewhere"));
        QVERIFY(QFile::link(home.path("elsewhere"), home.path("Documents/KelvarisBeta")));
        const Result result = home.run(kKelvaris, {"--migrate-profile"});
        QCOMPARE(result.status, 2);
        QVERIFY(result.out.isEmpty());
        QVERIFY(!home.setting("migration/v1/complete").toBool());
    }

    // The rows use "@" for the picture's path, because the home folder that contains it is not
    // created until the test body runs.
    void screenshot_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("migrated");
        QTest::newRow("file after the option") << QStringList{"--screenshot", "@"} << false;
        QTest::newRow("joined with equals runs the migration") << QStringList{"--screenshot=@"} << true;
        QTest::newRow("with arduino and two projects")
            << QStringList{"--arduino", "--screenshot", "@", "one.kelvaris", "two.kelvaris"} << false;
    }
    void screenshot()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, migrated);
        Home home;
        const QString file = home.path("out.png");
        // Edits the list in place through the reference; "--screenshot=@" becomes "--screenshot="
        // followed by the full path of out.png.
        for (QString &a : arguments)
            a.replace("@", file);
        const Result result = home.run(kKelvaris, arguments);
        QCOMPARE(result.status, 0);
        QFile png(file);
        QVERIFY(png.open(QIODevice::ReadOnly));
        // These eight bytes are the PNG signature. Checking them proves the format itself, since
        // QImage can recognise other formats by content whatever the file is called.
        QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        const QImage image(file);
        // The window fits the offscreen screen (800 x 800) with its frame.
        QVERIFY(image.width() >= 700 && image.height() >= 500);
        QCOMPARE(home.setting("migration/v1/complete").toBool(), migrated);
    }

    void unwritableScreenshotStillExitsZero()
    {
        Home home;
        // The parent folders do not exist, so the picture cannot be saved there; the exit status
        // is still expected to be 0.
        const Result result = home.run(kKelvaris, {"--screenshot", home.path("missing/folder/out.png")});
        QCOMPARE(result.status, 0);
    }

    // The installer's language is applied once; English then shows English
    // and Qt's dialogs keep their own texts.
    void installerLanguage()
    {
        Installation installation;
        // The id comes back in the settings key checked below as the hexadecimal codes of its
        // characters: a, b and c are 61, 62 and 63, giving 616263.
        installation.write("Kelvaris.install.ini", "[Localization]\nLanguage=en\nInstallationId=abc\n");
        // Uses the language file from the source tree, so the check for leftover Russian covers
        // the real translations. A new help text without an English entry makes it fail.
        QFile en(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"));
        QVERIFY(en.open(QIODevice::ReadOnly));
        installation.write("resources/i18n/en.json", en.readAll());

        Home home;
        Result result = home.run(installation.program(), {"--help"});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.out.contains("Kelvaris — robot programming"), result.out.constData());
        QVERIFY2(result.out.contains("Usage:"), result.out.constData());
        // Every line of the English help is English, the options' texts too.
        QVERIFY2(!QString::fromUtf8(result.out).contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))),
                 result.out.constData());
        QCOMPARE(home.setting("ui/language").toString(), QString("en"));
        QVERIFY(home.setting("ui/installerLanguageApplied/616263").toBool());

        // The user's later choice survives the next start of the same installation.
        {
            // The inner scope matters: QSettings writes its changes when destroyed, and the next
            // process must find them on disk.
            QSettings s(home.settingsFile(), QSettings::IniFormat);
            s.setValue("ui/language", "ru");
        }
        result = home.run(installation.program(), {"--help"});
        QVERIFY2(result.out.contains("Kelvaris — программирование роботов"), result.out.constData());
        QVERIFY2(result.out.contains("Использование:"), result.out.constData());
        QCOMPARE(home.setting("ui/language").toString(), QString("ru"));
    }

    void damagedInstallationFilesDoNotStopStartUp()
    {
        Installation installation;
        // The section header is never closed and the bytes 0x01 and 0xff follow, the latter
        // invalid in UTF-8. The JSON below breaks off right after a key.
        installation.write("Kelvaris.install.ini", QByteArray("[Localization\n\x01\xff=\n[Components]\nSelected=x\n"));
        installation.write("resources/i18n/en.json", QByteArray("{\"language\":\"en\",\"messages\":{\"Да\":"));
        Home home;
        {
            QSettings s(home.settingsFile(), QSettings::IniFormat);
            // Asks for English so that the program has a reason to load the truncated language
            // file. The help is then expected in Russian, with status 0.
            s.setValue("ui/language", "en");
        }
        const Result result = home.run(installation.program(), {"--help"});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.out.contains("Использование:"), result.out.constData());
        // A second run in the same home, because the screenshot mode brings up the window and so
        // goes further into start-up than the help does.
        const Result shot = home.run(installation.program(), {"--screenshot", home.path("x.png")});
        QCOMPARE(shot.status, 0);
        QVERIFY(QFileInfo(home.path("x.png")).size() > 0);
    }
};

// No GUI application is needed in this process: the windows belong to the started program, and
// QImage works without one.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_CommandLine.moc"
