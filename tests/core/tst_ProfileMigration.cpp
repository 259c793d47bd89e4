/*
 * Runs migrateProfile() on temporary home folders and compares the files, the settings and the
 * returned problem paths with what each case expects. A Profile points the process environment and
 * QSettings at a new folder, then lays out files and settings from short text lines, so it has to
 * exist before migrateProfile() is called. The table-driven test reads the result back through
 * listing() and currentSettings() and repeats the run to see that it settles. Other tests hold the
 * migration lock, in this process or in a second copy of this program started through main(), or
 * begin from a half-finished run.
 */
#include "core/ProfileMigration.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace studio;

namespace {

// Redirects HOME, the XDG folders and the settings path into a fresh folder.
class Profile
{
public:
    // The environment and the QSettings paths belong to the whole process, so the Profile built
    // last is the one in effect, even while an older one is still alive.
    Profile()
    {
        m_home = m_dir.path();
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home + "/.config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home + "/.local/share"));
        // A value inherited from the real session could name a documents folder outside the
        // temporary home.
        qunsetenv("XDG_DOCUMENTS_DIR");
        QDir().mkpath(m_home + "/.config");
        QDir().mkpath(m_home + "/Documents");
        // QSettings works out its default folders once per process, so a new XDG_CONFIG_HOME alone
        // would leave later profiles on an earlier path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home + "/.config");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home + "/.config");
    }

    QString home() const { return m_home; }
    // Data rows are written before a Profile exists, so they name the home folder as $H; with home
    // /tmp/t, "$H/Documents" becomes "/tmp/t/Documents". The text is taken by value because
    // replace() edits it in place.
    QString expand(QString text) const { return text.replace("$H", m_home); }
    QStringList expand(const QStringList &list) const
    {
        QStringList out;
        for (const QString &s : list)
            out << expand(s);
        return out;
    }
    // Besides holding the lock file, this is the path migrateProfile() returns as its problem when
    // it cannot get the lock.
    QString lockFolder() const { return m_home + "/.local/share/Vantreel"; }

    // "f path" (or "f path::content"), "d path", "l path -> target" relative to home.
    void build(const QStringList &tree) const
    {
        for (const QString &line : tree) {
            // at(0) needs a line that is not empty; mid(2) skips the kind letter and the space
            // after it.
            const QChar kind = line.at(0);
            QString rest = line.mid(2);
            if (kind == 'l') {
                const QStringList parts = rest.split(" -> ");
                const QString path = m_home + "/" + parts[0];
                QDir().mkpath(QFileInfo(path).absolutePath());
                // The target need not exist, which lets a case lay out a broken link. A failing
                // QVERIFY here records the failure and returns from build() only, not from the
                // calling test.
                QVERIFY(QFile::link(expand(parts[1]), path));
                continue;
            }
            // Without "::" a file holds its own relative path as text. "f a.txt::x::y" makes a.txt
            // with the content "x::y", since section() from 1 runs to the end; the content has to
            // be taken before rest is cut down to the path.
            QByteArray content = rest.toUtf8();
            if (rest.contains("::")) {
                content = rest.section("::", 1).toUtf8();
                rest = rest.section("::", 0, 0);
            }
            const QString path = m_home + "/" + rest;
            if (kind == 'd') {
                QVERIFY(QDir().mkpath(path));
            } else {
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(content);
            }
        }
    }

    // "App:key=value"; a value "[a,b]" is a string list.
    void writeSettings(const QStringList &lines) const
    {
        for (const QString &line : lines) {
            // The first ':' and the first '=' split the line, so a value may hold more of both,
            // but a key cannot hold '='. In "Kelvaris:paths/programs=v" they stand at 8 and 23,
            // which makes the key the 14 characters from 9 on.
            const int colon = line.indexOf(':');
            const int eq = line.indexOf('=');
            // Each line gets its own object, whose destructor writes the value out before
            // migrateProfile() looks at the file.
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Vantreel", line.left(colon));
            s.setValue(line.mid(colon + 1, eq - colon - 1), parseValue(expand(line.mid(eq + 1))));
        }
    }

    // "[a,b]" becomes a list of a and b, and "[]" an empty list because empty parts are skipped. A
    // list item cannot hold a comma.
    static QVariant parseValue(const QString &text)
    {
        if (text.startsWith('[') && text.endsWith(']'))
            return text.mid(1, text.size() - 2).split(',', Qt::SkipEmptyParts);
        return text;
    }

    // Files and links ("f", "l") and empty folders ("d"), settings files left out.
    QStringList listing() const
    {
        // Settings files are compared by value elsewhere. Only a .conf file directly in
        // .config/Vantreel/ is skipped: that prefix has 17 characters, so mid(17) is the name
        // below it, and .config/Vantreel/Kelvaris/x.ini is still listed. A folder with a .conf
        // name is listed too, as "d".
        QStringList out;
        // Hidden is needed to reach .config and .local, and System to see links whose target is
        // missing. Links are not followed, so files behind a linked folder appear once, under
        // their real place.
        QDirIterator it(m_home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString rel = QDir(m_home).relativeFilePath(info.absoluteFilePath());
            // This test has to come before isDir(), which looks through a link and would report a
            // linked folder as a plain one.
            if (info.isSymLink())
                out << "l " + rel;
            else if (info.isDir()) {
                // A folder with content shows through its entries, so only empty ones get a line.
                // The three named folders may be left empty by the Profile, the lock or the
                // settings and say nothing about the migration.
                if (QDir(info.absoluteFilePath())
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    && rel != "Documents" && rel != ".local/share/Vantreel" && rel != ".config/Vantreel")
                    out << "d " + rel;
            } else if (!(rel.startsWith(".config/Vantreel/") && rel.endsWith(".conf") && !rel.mid(17).contains('/')))
                out << "f " + rel;
        }
        // The iterator promises no order. Expected lists must follow the same case-sensitive
        // order: "README" before "other.cpp", and "robot (1).cpp" before "robot.cpp", because a
        // space sorts before a dot.
        out.sort();
        return out;
    }

private:
    // Deletes the folder with all its content when the Profile goes; the environment keeps naming
    // the deleted folder until another Profile is built.
    QTemporaryDir m_dir;
    QString m_home;
};

// The caller owns the result. With fallbacks off, a key missing from this file reads as missing
// instead of being answered by organization-wide or system-wide settings.
QSettings *currentSettings()
{
    auto *s = new QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vantreel", "Kelvaris");
    s->setFallbacksEnabled(false);
    return s;
}

// Turns a value back into the notation parseValue() reads. A missing key gives an empty text, so
// the expected line "migration/v1/complete=" states that the flag is not set.
QString settingText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return "[" + v.toStringList().join(',') + "]";
    return v.toString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first, and calls a
// slot's _data() partner beforehand to get its rows.
class ProfileMigrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These names match the ones currentSettings() and lockFolder() spell out.
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        // Keeps the tests that meet a held lock short. The scale outlasts a single test, so a test
        // that changes it has to set it back.
        setMigrationWaitScaleForTests(0.02);
    }

    void migration_data();
    void migration();
    void mapping_data();
    void mapping();
    void completedRunReturnsAtOnceWithoutLock();
    void heldLockIsReported();
    void lockHeldByAnotherProcess();
    void lockFolderThatCannotBeCreated();
    void interruptedRunIsCompleted();
};

// Each row streams its values in the order of the columns. Tree and settings lines use the
// notation of build() and writeSettings(). The expected tree is compared as it stands, without
// expanding $H, because listing() prints relative paths and no link targets.
void ProfileMigrationTest::migration_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("expectedTree");
    QTest::addColumn<QStringList>("expectedSettings");
    QTest::addColumn<QStringList>("expectedProblems");
    // The problems of a second run: a refused link is reported once.
    QTest::addColumn<QStringList>("problemsAgain");

    // Even with no earlier folder on disk, a setting that points into one is rewritten, while the
    // path in Documents/Other stays as it was.
    QTest::newRow("nothing earlier") << QStringList{"f Documents/Kelvaris/a.cpp"}
                                     << QStringList{"Kelvaris:paths/programs=$H/Documents/Other",
                                                    "Kelvaris:paths/newFiles=$H/Documents/Kelvaris Beta/x"}
                                     << QStringList{"f Documents/Kelvaris/a.cpp"}
                                     << QStringList{"paths/programs=$H/Documents/Other",
                                                    "paths/newFiles=$H/Documents/Kelvaris/x",
                                                    "migration/v1/complete=true"}
                                     << QStringList{} << QStringList{};

    // Covers the documents, data and config folders at once, each under an earlier name. The value
    // from the earlier settings file arrives in the current one with its path already mapped.
    QTest::newRow("whole folders move")
        << QStringList{"f Documents/Kelvaris Alpha/a.cpp", "f Documents/Kelvaris Alpha/sub/b.py",
                       "f .local/share/Vantreel/KelvarisBeta/cache.json", "f .config/Vantreel/Kelvaris Alpha/x.ini"}
        << QStringList{"Kelvaris Alpha:last=$H/Documents/Kelvaris Alpha/sub/b.py"}
        << QStringList{"f .config/Vantreel/Kelvaris/x.ini", "f .local/share/Vantreel/Kelvaris/cache.json",
                       "f Documents/Kelvaris/a.cpp", "f Documents/Kelvaris/sub/b.py"}
        << QStringList{"last=$H/Documents/Kelvaris/sub/b.py", "migration/v1/complete=true"} << QStringList{}
        << QStringList{};

    // robot.cpp and "robot (1).cpp" are taken, so the arriving file becomes "robot (2).cpp", and
    // the setting that named it follows. README has no suffix, so the number goes at the end. The
    // broken link x.txt still occupies its name, although an existence check that follows links
    // would call it free. "Kelvaris Betamax" only shares its first letters with an earlier folder
    // and must not be mapped.
    QTest::newRow("file collisions")
        << QStringList{"f Documents/Kelvaris/robot.cpp",
                       "f Documents/Kelvaris/robot (1).cpp",
                       "f Documents/Kelvaris/README",
                       "f Documents/Kelvaris Beta/robot.cpp",
                       "f Documents/Kelvaris Beta/README",
                       "f Documents/Kelvaris Beta/other.cpp",
                       "l Documents/Kelvaris/x.txt -> $H/nowhere",
                       "f Documents/KelvarisAlpha/x.txt"}
        << QStringList{"Kelvaris:last=$H/Documents/Kelvaris Beta/robot.cpp",
                       "Kelvaris:other=$H/Documents/Kelvaris Beta/other.cpp",
                       "Kelvaris:near=$H/Documents/Kelvaris Betamax/robot.cpp",
                       "Kelvaris:same=$H/Documents/Kelvaris Beta"}
        << QStringList{"f Documents/Kelvaris/README",        "f Documents/Kelvaris/README (1)",
                       "f Documents/Kelvaris/other.cpp",     "f Documents/Kelvaris/robot (1).cpp",
                       "f Documents/Kelvaris/robot (2).cpp", "f Documents/Kelvaris/robot.cpp",
                       "f Documents/Kelvaris/x (1).txt",     "l Documents/Kelvaris/x.txt"}
        << QStringList{"last=$H/Documents/Kelvaris/robot (2).cpp", "other=$H/Documents/Kelvaris/other.cpp",
                       "near=$H/Documents/Kelvaris Betamax/robot.cpp", "same=$H/Documents/Kelvaris",
                       "migration/v1/complete=true"}
        << QStringList{} << QStringList{};

    // Ralli exists in the current folder, so the arriving folders are kept whole and apart: the
    // one from "Kelvaris Beta" goes below Import-1, the one from KelvarisAlpha below Import-2. The
    // setting has to name the Import folder its file ended up in.
    QTest::newRow("folder collisions") << QStringList{"f Documents/Kelvaris/Ralli/a.txt",
                                                      "f Documents/Kelvaris Beta/Ralli/b.txt",
                                                      "f Documents/KelvarisAlpha/Ralli/c.txt"}
                                       << QStringList{"Kelvaris:r=$H/Documents/KelvarisAlpha/Ralli/c.txt"}
                                       << QStringList{"f Documents/Kelvaris/Import-1/Ralli/b.txt",
                                                      "f Documents/Kelvaris/Import-2/Ralli/c.txt",
                                                      "f Documents/Kelvaris/Ralli/a.txt"}
                                       << QStringList{"r=$H/Documents/Kelvaris/Import-2/Ralli/c.txt",
                                                      "migration/v1/complete=true"}
                                       << QStringList{} << QStringList{};

    // Unlike Ralli above, drafts and fields are joined with the folder of the same name. Only the
    // clashing a.kelvaris gets a number, b.kelvaris keeps its name, and the two empty fields
    // folders become one.
    QTest::newRow("merged sub-folders") << QStringList{"f Documents/Kelvaris/drafts/a.kelvaris",
                                                       "f Documents/Kelvaris Beta/drafts/a.kelvaris",
                                                       "f Documents/Kelvaris Beta/drafts/b.kelvaris",
                                                       "d Documents/Kelvaris Beta/fields",
                                                       "d Documents/Kelvaris/fields",
                                                       "f Documents/Kelvaris Beta/.hidden"}
                                        << QStringList{}
                                        << QStringList{"d Documents/Kelvaris/fields", "f Documents/Kelvaris/.hidden",
                                                       "f Documents/Kelvaris/drafts/a (1).kelvaris",
                                                       "f Documents/Kelvaris/drafts/a.kelvaris",
                                                       "f Documents/Kelvaris/drafts/b.kelvaris"}
                                        << QStringList{"migration/v1/complete=true"} << QStringList{} << QStringList{};

    // The link and the files behind it stay where they are, while the other earlier folder still
    // moves. The reported link keeps the first run from setting the completion flag; the second
    // run reports nothing and sets it.
    QTest::newRow("linked earlier folder")
        << QStringList{"f elsewhere/real/a.cpp", "l Documents/Kelvaris Beta -> $H/elsewhere/real",
                       "f Documents/Kelvaris Alpha/b.cpp"}
        << QStringList{}
        << QStringList{"f Documents/Kelvaris/b.cpp", "f elsewhere/real/a.cpp", "l Documents/Kelvaris Beta"}
        << QStringList{"migration/v1/complete="} << QStringList{"$H/Documents/Kelvaris Beta"} << QStringList{};

    // The refused link stays in its earlier folder, which therefore remains, but the file beside
    // it still moves.
    QTest::newRow("linked entry inside")
        << QStringList{"f Documents/Kelvaris/a.cpp", "f Documents/Kelvaris Beta/b.cpp",
                       "l Documents/Kelvaris Beta/link.cpp -> $H/Documents/Kelvaris/a.cpp"}
        << QStringList{}
        << QStringList{"f Documents/Kelvaris/a.cpp", "f Documents/Kelvaris/b.cpp", "l Documents/Kelvaris Beta/link.cpp"}
        << QStringList{"migration/v1/complete="} << QStringList{"$H/Documents/Kelvaris Beta/link.cpp"} << QStringList{};

    // The link is refused before an Import folder is made for it.
    QTest::newRow("linked entry colliding")
        << QStringList{"f Documents/Kelvaris/Ralli/a.txt", "f Documents/Kelvaris Beta/b.cpp", "d elsewhere",
                       "l Documents/Kelvaris Beta/Ralli -> $H/elsewhere"}
        << QStringList{}
        << QStringList{"d elsewhere", "f Documents/Kelvaris/Ralli/a.txt", "f Documents/Kelvaris/b.cpp",
                       "l Documents/Kelvaris Beta/Ralli"}
        << QStringList{"migration/v1/complete="} << QStringList{"$H/Documents/Kelvaris Beta/Ralli"} << QStringList{};

    // A folder in the place of the settings file cannot be read as settings. Unlike a refused
    // link, this is reported by every run, so the profile does not complete, though its documents
    // move in the first run.
    QTest::newRow("unreadable earlier settings file")
        << QStringList{"d .config/Vantreel/KelvarisBeta.conf", "f Documents/Kelvaris Beta/a.cpp"} << QStringList{}
        << QStringList{"d .config/Vantreel/KelvarisBeta.conf", "f Documents/Kelvaris/a.cpp"}
        << QStringList{"migration/v1/complete="} << QStringList{"$H/.config/Vantreel/KelvarisBeta.conf"}
        << QStringList{"$H/.config/Vantreel/KelvarisBeta.conf"};

    // Lists are joined in the order current, KelvarisBeta, Kelvaris Alpha without repeats: [a],
    // [b,a] and [p.kelvaris,c] give a, b, p.kelvaris, c. For a single value the current one wins,
    // so the theme stays light and only the missing accent is taken over. The completion flag in
    // the KelvarisBeta settings must not stop the run, which looks at the current profile's own
    // flag.
    QTest::newRow("settings merge")
        << QStringList{}
        << QStringList{"Kelvaris:projects/recent=[a]",
                       "Kelvaris:ui/theme=light",
                       "KelvarisBeta:projects/recent=[b,a]",
                       "KelvarisBeta:ui/theme=dark",
                       "KelvarisBeta:ui/accent=blue",
                       "KelvarisBeta:migration/v1/complete=true",
                       "Kelvaris Alpha:projects/recent=[$H/Documents/Kelvaris Alpha/p.kelvaris,c]",
                       "Kelvaris Alpha:list=[$H/Documents/KelvarisBeta/q,z]"}
        << QStringList{}
        << QStringList{"projects/recent=[a,b,$H/Documents/Kelvaris/p.kelvaris,c]", "ui/theme=light", "ui/accent=blue",
                       "list=[$H/Documents/Kelvaris/q,z]", "migration/v1/complete=true"}
        << QStringList{} << QStringList{};
}

void ProfileMigrationTest::migration()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, expectedTree);
    QFETCH(QStringList, expectedSettings);
    QFETCH(QStringList, expectedProblems);
    QFETCH(QStringList, problemsAgain);

    Profile profile;
    profile.build(tree);
    profile.writeSettings(settings);

    // Problems are compared as an ordered list of full paths.
    QCOMPARE(migrateProfile(), profile.expand(expectedProblems));
    QCOMPARE(profile.listing(), expectedTree);
    {
        std::unique_ptr<QSettings> s(currentSettings());
        for (const QString &line : profile.expand(expectedSettings)) {
            // The first '=' ends the key, as in writeSettings().
            const int eq = line.indexOf('=');
            QCOMPARE(settingText(s->value(line.left(eq))), line.mid(eq + 1));
        }
        // The lock file must be gone again, whether or not the run had problems.
        QVERIFY(!QFileInfo::exists(profile.lockFolder() + "/Kelvaris-migration.lock"));
    }

    // A second run finds the same tree; a completed profile is not touched
    // again, and one whose second run has no problems completes.
    const QStringList before = profile.listing();
    // This run also acts on what the first one left behind, such as refused links, and must not
    // move or rename anything more.
    QCOMPARE(migrateProfile(), profile.expand(problemsAgain));
    QCOMPARE(profile.listing(), before);
    std::unique_ptr<QSettings> s(currentSettings());
    // "linked earlier folder" reaches true here, while "unreadable earlier settings file" stays
    // false.
    QCOMPARE(s->value("migration/v1/complete").toBool(), problemsAgain.isEmpty());
    // The third run starts from a completed profile in most rows; where a problem persists, it
    // must report the same path again.
    QCOMPARE(migrateProfile(), profile.expand(problemsAgain));
    QCOMPARE(profile.listing(), before);
}

void ProfileMigrationTest::mapping_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("equal") << "/d/Kelvaris Beta"
                           << "/d/Kelvaris";
    QTest::newRow("inside") << "/d/Kelvaris Beta/x/y.cpp"
                            << "/d/Kelvaris/x/y.cpp";
    // The character after "Kelvaris Beta" is 'm', neither the end nor a slash, so the folder pair
    // does not apply.
    QTest::newRow("no slash after name") << "/d/Kelvaris Betamax/y.cpp"
                                         << "/d/Kelvaris Betamax/y.cpp";
    // Both pairs fit this path. The folder pair alone would give "/d/Kelvaris/robot.cpp", which is
    // the name of a different file.
    QTest::newRow("longer pair first") << "/d/Kelvaris Beta/robot.cpp"
                                       << "/d/Kelvaris/robot (1).cpp";
    QTest::newRow("case matters") << "/d/kelvaris beta/y"
                                  << "/d/kelvaris beta/y";
    QTest::newRow("unrelated") << "relative/path"
                               << "relative/path";
}

void ProfileMigrationTest::mapping()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The pair for the single file stands ahead of the pair for the folder that contains it.
    const MigrationMapping map = {{"/d/Kelvaris Beta/robot.cpp", "/d/Kelvaris/robot (1).cpp"},
                                  {"/d/Kelvaris Beta", "/d/Kelvaris"}};
    QCOMPARE(mapMigratedPath(path, map), expected);
}

void ProfileMigrationTest::completedRunReturnsAtOnceWithoutLock()
{
    Profile profile;
    // The flag is set while an earlier folder still exists, so a run that did any work would show
    // by moving a.cpp.
    profile.writeSettings({"Kelvaris:migration/v1/complete=true"});
    profile.build({"f Documents/Kelvaris Beta/a.cpp"});
    // Nothing else may take this lock for the run to wait on it; a run that tried would fail.
    QDir().mkpath(profile.lockFolder());
    QLockFile holder(profile.lockFolder() + "/Kelvaris-migration.lock");
    // With 0 the lock never counts as stale by its age, so it cannot be taken over during the
    // test.
    holder.setStaleLockTime(0);
    QVERIFY(holder.tryLock());
    setMigrationWaitScaleForTests(1.0);
    const QStringList problems = migrateProfile();
    // Restored before the check, because a failing QVERIFY2 returns at once and would leave later
    // tests with the long wait.
    setMigrationWaitScaleForTests(0.02);
    // A run that waited for the held lock gives up and names the lock folder.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
    QVERIFY(QFileInfo::exists(profile.home() + "/Documents/Kelvaris Beta/a.cpp"));

    // Without a lock folder, a completed run does not create one.
    Profile fresh;
    // Building this Profile has redirected the process to a second home, so the lock still held in
    // the first one plays no part here.
    fresh.writeSettings({"Kelvaris:migration/v1/complete=true"});
    QVERIFY(migrateProfile().isEmpty());
    QVERIFY(!QFileInfo::exists(fresh.lockFolder()));
}

void ProfileMigrationTest::heldLockIsReported()
{
    Profile profile;
    profile.build({"f Documents/Kelvaris Beta/a.cpp"});
    // QLockFile does not create missing folders, so tryLock() would fail without this.
    QDir().mkpath(profile.lockFolder());
    QLockFile holder(profile.lockFolder() + "/Kelvaris-migration.lock");
    holder.setStaleLockTime(0);
    QVERIFY(holder.tryLock());
    // The run gives up before touching anything: the file stays in place and no completion flag is
    // written, which leaves the work to a later run.
    QCOMPARE(migrateProfile(), QStringList{profile.lockFolder()});
    QVERIFY(QFileInfo::exists(profile.home() + "/Documents/Kelvaris Beta/a.cpp"));
    std::unique_ptr<QSettings> s(currentSettings());
    QVERIFY(!s->contains("migration/v1/complete"));

    // The same profile migrates normally as soon as the lock is free.
    holder.unlock();
    QVERIFY(migrateProfile().isEmpty());
    QVERIFY(QFileInfo::exists(profile.home() + "/Documents/Kelvaris/a.cpp"));
}

void ProfileMigrationTest::lockHeldByAnotherProcess()
{
    Profile profile;
    profile.build({"f Documents/Kelvaris Beta/a.cpp"});
    QDir().mkpath(profile.lockFolder());
    QProcess other;
    // Taken after the Profile was built, so the other process gets the temporary home as well.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KV_HOLD_MIGRATION_LOCK", profile.lockFolder() + "/Kelvaris-migration.lock");
    other.setProcessEnvironment(env);
    // Starts this same test program; the variable set above sends its main() into the lock-holding
    // branch instead of the tests.
    other.start(QCoreApplication::applicationFilePath(), QStringList{});
    // The line arrives only after the lock is taken, so migrateProfile() cannot get there first. A
    // process that fails to lock ends without output, and the wait then fails.
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readLine(), QByteArray("locked\n"));
    QCOMPARE(migrateProfile(), QStringList{profile.lockFolder()});
    QVERIFY(QFileInfo::exists(profile.home() + "/Documents/Kelvaris Beta/a.cpp"));

    // Once the other process has ended, the next run migrates.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitCode(), 0);
    QVERIFY(migrateProfile().isEmpty());
    QVERIFY(QFileInfo::exists(profile.home() + "/Documents/Kelvaris/a.cpp"));
}

void ProfileMigrationTest::lockFolderThatCannotBeCreated()
{
    Profile profile;
    // A plain file named share stands where a folder is needed, so .local/share/Vantreel cannot be
    // made. The result is the same problem path as for a held lock.
    profile.build({"f .local/share"});
    QCOMPARE(migrateProfile(), QStringList{profile.lockFolder()});
}

void ProfileMigrationTest::interruptedRunIsCompleted()
{
    Profile profile;
    // The earlier run renamed robot.cpp after recording it, then stopped.
    const QString old = profile.home() + "/Documents/Kelvaris Beta/robot.cpp";
    const QString arrived = profile.home() + "/Documents/Kelvaris/robot (1).cpp";
    profile.build(
        {"f Documents/Kelvaris/robot.cpp", "f Documents/Kelvaris/robot (1).cpp", "f Documents/Kelvaris Beta/left.cpp"});
    // The record maps the old path to the new one. The old path is stored as hex digits because
    // its slashes would split the settings key into groups.
    profile.writeSettings({"Kelvaris:migration/v1/paths/" + QString::fromLatin1(old.toUtf8().toHex()) + "=" + arrived,
                           "Kelvaris:last=" + old, "Kelvaris:folder=$H/Documents/Kelvaris Beta/left.cpp"});

    QVERIFY(migrateProfile().isEmpty());
    QCOMPARE(profile.listing(), (QStringList{"f Documents/Kelvaris/left.cpp", "f Documents/Kelvaris/robot (1).cpp",
                                             "f Documents/Kelvaris/robot.cpp"}));
    std::unique_ptr<QSettings> s(currentSettings());
    // Only the record leads to "robot (1).cpp"; mapping by folder would give robot.cpp, a file
    // that was there before.
    QCOMPARE(s->value("last").toString(), arrived);
    QCOMPARE(s->value("folder").toString(), profile.home() + "/Documents/Kelvaris/left.cpp");
    QVERIFY(s->value("migration/v1/complete").toBool());
}

// With KV_HOLD_MIGRATION_LOCK set, this program stands for another studio process:
// it holds that lock file until its standard input closes.
int main(int argc, char **argv)
{
    const QByteArray held = qgetenv("KV_HOLD_MIGRATION_LOCK");
    if (!held.isEmpty()) {
        QCoreApplication app(argc, argv);
        QLockFile lock(QFile::decodeName(held));
        lock.setStaleLockTime(0);
        // Ends without printing, which the waiting test notices as missing output.
        if (!lock.tryLock())
            return 1;
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write("locked\n");
        // Without the flush the line could stay in a buffer while the test waits for it.
        out.flush();
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        // Blocks until the input is closed, which also happens if the test process dies, so the
        // lock is not held forever. Returning then destroys the QLockFile, which removes the file.
        in.readAll();
        return 0;
    }
    // Takes the place of a Qt Test main macro, which has no room for the branch above.
    QCoreApplication app(argc, argv);
    ProfileMigrationTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ProfileMigration.moc"
