/*
 * Tests the studio's start: its identity, the takeover of the language an installer chose, and the
 * desktop test build with its exit statuses. The language cases fill a temporary installation with
 * an ini and language files, call applyInstallerLanguage and read the outcome back from QSettings.
 * The build cases pass a fake manager to runDesktopTestBuild as a template argument, so case and
 * fake talk only through static members, set before the call and read after it. identity comes
 * first, and the QSettings objects made later without arguments take their place from the names it
 * sets.
 */
#include "core/DesktopTestBuild.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

using namespace studio;

namespace {

// Stands in for the build manager: answers a build as the case asks.
class FakeBuildManager : public QObject
{
    Q_OBJECT
public:
    enum Target { Desktop, Brick };
    // Succeed and Fail answer from a timer, Hang never answers, and FinishOnCancel answers only
    // from inside cancel.
    enum class Mode { Succeed, Fail, Hang, FinishOnCancel };

    // These are static because the runner makes its own instance and the case never holds a
    // pointer to it. They outlive a case, so a case resets the counts it compares.
    static inline QString runtime;
    static inline Mode mode = Mode::Succeed;
    static inline QString lastSource;
    // Copied while the build is requested, since the source's folder is gone once
    // runDesktopTestBuild returns.
    static inline QByteArray lastSourceText;
    static inline QString lastOutput;
    // Desktop has the value 0, so -1 tells "no build yet" from a desktop build.
    static inline int lastTarget = -1;
    static inline int cancels = 0;
    static inline int builds = 0;

    explicit FakeBuildManager(QObject *parent)
        : QObject(parent)
    {}
    static QString runtimeDirectory() { return runtime; }

    // Records the request and returns at once; the answer arrives later as signals.
    void build(const QString &source, const QString &outputPath, Target target)
    {
        ++builds;
        lastSource = source;
        lastOutput = outputPath;
        lastTarget = target;
        QFile f(source);
        if (f.open(QIODevice::ReadOnly))
            lastSourceText = f.readAll();
        if (mode == Mode::Hang || mode == Mode::FinishOnCancel)
            return;
        // The answer comes from the event loop, after build has returned. With this as context,
        // the timer call is dropped if the manager is destroyed first.
        QTimer::singleShot(5, this, [this] {
            emit output("compiling prepare.cpp\n");
            emit finished(mode == Mode::Succeed, lastOutput, Desktop);
        });
    }
    // Emits finished synchronously in FinishOnCancel mode, so the caller hears of a failure while
    // it is still inside its own cancel call.
    void cancel()
    {
        ++cancels;
        if (mode == Mode::FinishOnCancel)
            emit finished(false, QString(), Desktop);
    }

signals:
    void output(const QString &text);
    void finished(bool success, const QString &executable, FakeBuildManager::Target target);
};

// Reads back what was written through the same stream. The flush and rewind are needed because C
// allows no direct switch from writing to reading on one stream.
QByteArray readAll(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray data;
    char buffer[512];
    size_t n;
    // Only the n bytes just read are appended: a log of 600 bytes comes as 512, then 88, then 0,
    // which ends the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, qsizetype(n));
    return data;
}

// Points the installation directory and the user's settings into one temporary folder for the life
// of a case, so the case starts with no settings.
class Installation
{
public:
    Installation()
    {
        // write makes no folders, so those that offer needs must exist beforehand.
        QDir(m_dir.path()).mkpath("resources/i18n");
        QDir(m_dir.path()).mkpath("config");
        setInstallationDirectoryForTests(m_dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        Localization::resetForTests();
    }
    // The body runs before m_dir is destroyed, so the override is withdrawn while the folder still
    // exists.
    ~Installation()
    {
        setInstallationDirectoryForTests(QString());
        Localization::resetForTests();
    }
    QDir dir() const { return QDir(m_dir.path()); }
    QString ini() const { return m_dir.filePath("Kelvaris.install.ini"); }
    // A failed QVERIFY here leaves only this helper; the case is marked as failed but runs on.
    void write(const QString &relative, const QByteArray &data) const
    {
        QFile f(m_dir.filePath(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Writes the smallest language file that counts as offered. It needs a message, as the row "kk
    // file without messages" shows.
    void offer(const QString &tag) const
    {
        write("resources/i18n/" + tag + ".json",
              "{\"language\":\"" + tag.toUtf8() + "\",\"nativeName\":\"N\",\"messages\":{\"Да\":\"Y\"}}");
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void identity()
    {
        setApplicationIdentity();
        QCOMPARE(QCoreApplication::organizationName(), QString("Vantreel"));
        QCOMPARE(QCoreApplication::applicationName(), QString("Kelvaris"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("1.0.0"));
        // The key ends in the hex of the id's UTF-8 bytes: a, b, c give 61, 62, 63, and the
        // Cyrillic letter below gives the two bytes d1 8f. Hex holds no slash, which QSettings
        // would take for a group separator.
        QCOMPARE(installerLanguageAppliedKey("abc"), QString("ui/installerLanguageApplied/616263"));
        QCOMPARE(installerLanguageAppliedKey("я"), QString("ui/installerLanguageApplied/d18f"));
    }

    void installerLanguageWithId()
    {
        Installation inst;
        inst.offer("en");
        inst.write("Kelvaris.install.ini", "[Localization]\nLanguage=en\nInstallationId=abc\n");
        QVERIFY(applyInstallerLanguage(inst.dir()));
        QCOMPARE(QSettings().value("ui/language").toString(), QString("en"));
        QVERIFY(QSettings().value("ui/installerLanguageApplied/616263").toBool());
        QCOMPARE(Localization::currentLanguage(), QString("en"));

        // The user's later choice stands until a new installation.
        QSettings().setValue("ui/language", "ru");
        QVERIFY(!applyInstallerLanguage(inst.dir()));
        QCOMPARE(QSettings().value("ui/language").toString(), QString("ru"));
        // The id abd gives the key 616264, which is not set yet, so the same language is applied
        // once more.
        inst.write("Kelvaris.install.ini", "[Localization]\nLanguage=en\nInstallationId=abd\n");
        QVERIFY(applyInstallerLanguage(inst.dir()));
        QCOMPARE(QSettings().value("ui/language").toString(), QString("en"));
    }

    // Without an InstallationId the id is built from the ini's modification time in milliseconds
    // and the language.
    void legacyIdFollowsModificationTime()
    {
        Installation inst;
        inst.offer("en");
        inst.write("Kelvaris.install.ini", "[Localization]\nLanguage=en\n");
        QFile ini(inst.ini());
        // setFileTime needs an open file, and ReadWrite keeps the text that WriteOnly alone would
        // truncate.
        QVERIFY(ini.open(QIODevice::ReadWrite));
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(1700000000123);
        QVERIFY(ini.setFileTime(first, QFileDevice::FileModificationTime));
        ini.close();

        QVERIFY(applyInstallerLanguage(inst.dir()));
        QVERIFY(QSettings().value(installerLanguageAppliedKey("legacy-1700000000123-en")).toBool());
        QSettings().setValue("ui/language", "ru");
        QVERIFY(!applyInstallerLanguage(inst.dir()));

        // Touching the ini is a new installation for an older installer.
        QVERIFY(ini.open(QIODevice::ReadWrite));
        // The id becomes legacy-1700000060123-en, for which no applied key exists.
        QVERIFY(ini.setFileTime(first.addSecs(60), QFileDevice::FileModificationTime));
        ini.close();
        QVERIFY(applyInstallerLanguage(inst.dir()));
        QCOMPARE(QSettings().value("ui/language").toString(), QString("en"));
    }

    void installerLanguageNotOffered_data()
    {
        QTest::addColumn<QByteArray>("iniText"); // empty: no ini
        QTest::addColumn<QString>("offered");
        QTest::newRow("no ini") << QByteArray() << "en";
        QTest::newRow("empty language") << QByteArray("[Localization]\nLanguage=\nInstallationId=x\n") << "en";
        QTest::newRow("kk without file") << QByteArray("[Localization]\nLanguage=kk\nInstallationId=x\n") << "en";
        // "kk-empty" is no language tag but tells the case to write a kk file that lacks messages.
        QTest::newRow("kk file without messages")
            << QByteArray("[Localization]\nLanguage=kk\nInstallationId=x\n") << "kk-empty";
        // 1 << 20 adds 1048576 semicolons, an ini comment, so the language is valid and offered
        // and only the size speaks against the file.
        QTest::newRow("oversized ini") << (QByteArray("[Localization]\nLanguage=en\n") + QByteArray(1 << 20, ';'))
                                       << "en";
    }
    void installerLanguageNotOffered()
    {
        QFETCH(QByteArray, iniText);
        QFETCH(QString, offered);
        Installation inst;
        if (offered == "kk-empty")
            inst.write("resources/i18n/kk.json", "{\"language\":\"kk\",\"nativeName\":\"Қазақша\"}");
        else
            inst.offer(offered);
        if (!iniText.isEmpty())
            inst.write("Kelvaris.install.ini", iniText);
        QVERIFY(!applyInstallerLanguage(inst.dir()));
        // Not even the applied key may be left behind, as it would stop later starts from trying
        // again.
        QVERIFY(QSettings().allKeys().isEmpty());
        // Tried again on the next start, still without writing.
        QVERIFY(!applyInstallerLanguage(inst.dir()));
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    // Status 0 means built, 1 failed and 3 stopped at the time limit; 2, for no scratch folder,
    // has its own case below.
    void desktopTestBuild_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("vexHeader");
        QTest::addColumn<int>("status");
        QTest::newRow("built") << int(FakeBuildManager::Mode::Succeed) << false << 0;
        QTest::newRow("failed") << int(FakeBuildManager::Mode::Fail) << false << 1;
        QTest::newRow("built with VEX header") << int(FakeBuildManager::Mode::Succeed) << true << 0;
        QTest::newRow("time limit") << int(FakeBuildManager::Mode::Hang) << false << 3;
        QTest::newRow("time limit, cancel reports failure")
            << int(FakeBuildManager::Mode::FinishOnCancel) << false << 3;
    }
    void desktopTestBuild()
    {
        QFETCH(int, mode);
        QFETCH(bool, vexHeader);
        QFETCH(int, status);
        QTemporaryDir runtime;
        if (vexHeader) {
            QDir(runtime.path()).mkpath("vex/host");
            // The file is created empty and closed at once. Its presence is enough to change the
            // program that gets built.
            QFile(runtime.filePath("vex/host/vex.h")).open(QIODevice::WriteOnly);
        }
        FakeBuildManager::runtime = runtime.path();
        FakeBuildManager::mode = FakeBuildManager::Mode(mode);
        FakeBuildManager::cancels = 0;
        FakeBuildManager::builds = 0;
        std::FILE *errors = std::tmpfile();
        QVERIFY(errors);

        // In the Hang row nothing is ever emitted, so the call returns only because the runner
        // stops waiting by itself.
        QCOMPARE(runDesktopTestBuild<FakeBuildManager>({200, errors}), status);
        const QByteArray log = readAll(errors);
        std::fclose(errors);

        QCOMPARE(FakeBuildManager::builds, 1);
        QCOMPARE(FakeBuildManager::lastTarget, int(FakeBuildManager::Desktop));
        QCOMPARE(QFileInfo(FakeBuildManager::lastSource).fileName(), QString("prepare.cpp"));
        QCOMPARE(QFileInfo(FakeBuildManager::lastOutput).fileName(), QString("out"));
        QCOMPARE(QFileInfo(FakeBuildManager::lastOutput).path(), QFileInfo(FakeBuildManager::lastSource).path());
        QVERIFY(!QFileInfo::exists(QFileInfo(FakeBuildManager::lastSource).path())); // scratch removed
        QCOMPARE(FakeBuildManager::lastSourceText,
                 vexHeader ? QByteArray("#include \"vex/host/vex.h\"\n"
                                        "int main() { vex::motor m(vex::PORT1, false); return 0; }\n")
                           : QByteArray("#include \"ev3.h\"\nint main() { return 0; }\n"));
        // Reaching the limit cancels exactly once. The failure that FinishOnCancel then reports
        // must not turn status 3 into 1.
        QCOMPARE(FakeBuildManager::cancels, status == 3 ? 1 : 0);
        // After an answer the log holds the build's output followed by a line with the target and
        // the time taken.
        if (status < 3) {
            QVERIFY2(log.startsWith("compiling prepare.cpp\nDesktop "), log.constData());
            QVERIFY(log.endsWith(" ms\n"));
        }
    }

    void desktopTestBuildWithoutScratchFolder()
    {
        // A temporary folder inside a plain file cannot be made.
        QTemporaryDir holder;
        const QString notAFolder = holder.filePath("file");
        QFile(notAFolder).open(QIODevice::WriteOnly);
        const QByteArray old = qgetenv("TMPDIR");
        // On Unix, Qt takes its temporary folder from TMPDIR. holder was made before this change,
        // so it is not affected.
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        FakeBuildManager::builds = 0;
        FakeBuildManager::mode = FakeBuildManager::Mode::Succeed;
        const int status = runDesktopTestBuild<FakeBuildManager>({200, stderr});
        // Restored before the comparisons, because a failed QCOMPARE returns at once and would
        // leave later cases without a usable temporary folder.
        if (old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", old);
        QCOMPARE(status, 2);
        QCOMPARE(FakeBuildManager::builds, 0);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_Startup.moc"
