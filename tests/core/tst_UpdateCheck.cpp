/*
 * Tests updating from the menu action to the replaced files. checkForUpdates starts a Node script
 * from a temporary installation, reads its JSON reply lines and asks the user through message
 * boxes, which a timer here answers in turn. init builds a new installation and a source folder
 * for each case, and a case then links the real Node or writes a shell script with canned replies.
 * The scriptRefuses and scriptInstalls cases run the real script without the window, through its
 * check, download and install commands. TMPDIR points into m_temp, so an empty m_temp after a run
 * shows that the working folder was removed.
 */
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/UpdateCheck.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace studio;

namespace {

// Set during static initialization, before the application object exists, so updateDownloadPage
// must not need one. It stands first because the texts below are built from it, and statics in one
// file are initialized from top to bottom.
const QString kPage = updateDownloadPage();
const QString kCheckFailed = "Не удалось проверить обновления\n" + kPage;
const QString kPrepareFailed = "Не удалось подготовить обновление. Проверьте подключение, свободное место и права на "
                               "папку программы.\n"
                               + kPage;
const QString kConfirm = "Сохраните открытые проекты. Kelvaris закроется и запустится после обновления.";

// A missing file reads as empty, which lets a case poll for a file that another process has yet to
// write.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing folders and replaces old content. A failed QVERIFY leaves only this helper, not
// the case that called it.
void writeAll(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Runs code with node -e and returns its output. With -e there is no script path, so the first
// extra argument is process.argv[1]. A failure only prints a warning, and callers have to check
// the result themselves.
QByteArray runNode(const QStringList &arguments, const QByteArray &code)
{
    QProcess node;
    node.start("/usr/bin/node", QStringList{"-e", QString::fromUtf8(code)} + arguments);
    if (!node.waitForFinished(30000) || node.exitCode() != 0)
        qWarning("node failed: %s", node.readAllStandardError().constData());
    return node.readAllStandardOutput();
}

// Answers every message box in turn and records its text; progress dialogs may be cancelled.
class DialogScript : public QObject
{
public:
    // Answers are used up in order. "Escape" presses the key, other text clicks the button with
    // that label, and an empty answer or an exhausted list clicks the first button.
    explicit DialogScript(QStringList answers, bool cancelProgress = false)
        : m_answers(std::move(answers))
        , m_cancelProgress(cancelProgress)
    {
        // A message box blocks its caller in a nested event loop. Timers still fire there, so
        // polling can reach the box while checkForUpdates has not returned.
        connect(&m_timer, &QTimer::timeout, this, &DialogScript::poll);
        m_timer.start(5);
    }

    QStringList texts;
    QStringList titles;
    bool sawProgress = false;

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto *progress = qobject_cast<QProgressDialog *>(w)) {
                sawProgress = true;
                if (m_cancelProgress) {
                    // The cancel button is the dialog's push button; it is clicked again at each
                    // poll while the dialog stays visible.
                    if (auto *button = progress->findChild<QPushButton *>())
                        button->click();
                }
                continue;
            }
            auto *box = qobject_cast<QMessageBox *>(w);
            // Boxes live on the stack, so a later one may reuse an earlier address.
            if (!box || box->property("kvAnswered").toBool())
                continue;
            // A box can still be visible at the next poll, 5 ms later. Without the mark it would
            // be recorded twice and use up a second answer.
            box->setProperty("kvAnswered", true);
            texts << box->text();
            titles << box->windowTitle();
            const QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
            // Queued so that poll finishes its loop before the box closes. With box as the
            // context, the call is dropped if the box is destroyed first.
            QTimer::singleShot(0, box, [box, answer]() {
                if (answer == "Escape") {
                    QTest::keyClick(box, Qt::Key_Escape);
                    return;
                }
                for (QAbstractButton *button : box->buttons()) {
                    if (answer.isEmpty() || button->text() == answer) {
                        button->click();
                        return;
                    }
                }
                // No button has the wanted text: the box is closed so that the case can go on to
                // its comparisons instead of waiting in the box.
                box->reject();
            });
        }
    }

    QTimer m_timer;
    QStringList m_answers;
    bool m_cancelProgress;
};

// Runs every call posted so far: one posted after them runs last.
bool postedCallsRun()
{
    bool ran = false;
    QTimer::singleShot(0, qApp, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; });
}

// Counts the requests to close and accepts or refuses them as the case asks, so a case can see
// whether the updater got as far as closing the window.
class Window : public QWidget
{
public:
    bool allowClose = true;
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        event->setAccepted(allowClose);
    }
};

} // namespace

class UpdateCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void action_data();
    void action();
    void failedInstallationReported();
    void realUpdater_data();
    void realUpdater();
    void scriptedReplies_data();
    void scriptedReplies();
    void installStartsDetached();
    void cancelledProgressEndsSilently();
    void windowDestroyedDuringRun();
    void detachedStartFails();
    void missingRuntime_data();
    void missingRuntime();
    void readerKeepsLastReply();
    void scriptRefuses_data();
    void scriptRefuses();
    void scriptInstalls_data();
    void scriptInstalls();
    void stagedInstallationHasNode();

private:
    void useRealNode();
    void useFakeNode();
    QString makePackage(const QString &version, bool wrongKey, bool tamper);
    // What is left in the folder that TMPDIR names. The case's own folders lie under m_base and do
    // not show here.
    QStringList tempEntries() const { return QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    // Builds the text of the offer box. The size is in MiB with one decimal, so 1572864 bytes read
    // as 1.5. Empty notes leave four line feeds in a row.
    QString offerText(const QString &version, const QString &notes, qint64 size) const
    {
        return QString("Доступна версия Kelvaris %1.\n\n%2\n\n%3 MiB")
            .arg(version, notes)
            .arg(size / 1048576.0, 0, 'f', 1);
    }

    QTemporaryDir m_keys;
    QTemporaryDir m_temp;
    // Read while the test object is constructed, before initTestCase redirects TMPDIR. Folders
    // made under it stay outside m_temp, which keeps tempEntries down to what the updater itself
    // leaves.
    QString m_base = QDir::tempPath();
    // Assigning a new folder in init destroys the old QTemporaryDir and removes its files.
    std::unique_ptr<QTemporaryDir> m_install;
    std::unique_ptr<QTemporaryDir> m_source;
};

void UpdateCheckTest::initTestCase()
{
    // The installed version that the replies and texts below assume.
    QCoreApplication::setApplicationVersion("1.0.0");
    // One key pair signs the packages, another stands for a forger.
    runNode({m_keys.path()}, R"(
        const c = require('crypto'), fs = require('fs'), dir = process.argv[1];
        for (const name of ['good', 'other']) {
          const k = c.generateKeyPairSync('ed25519');
          fs.writeFileSync(dir + '/' + name + '.pem', k.privateKey.export({type: 'pkcs8', format: 'pem'}));
          fs.writeFileSync(dir + '/' + name + '.pub', k.publicKey.export({type: 'spki', format: 'pem'}));
        })");
    // runNode does not fail the test by itself, so the keys are checked here. If this fails, no
    // case runs.
    QVERIFY(QFileInfo::exists(m_keys.filePath("good.pub")));
    // From here on, temporary folders made by the code under test and by its child processes land
    // in m_temp.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

void UpdateCheckTest::init()
{
    m_install = std::make_unique<QTemporaryDir>(m_base + "/kv-update-install-XXXXXX");
    m_source = std::make_unique<QTemporaryDir>(m_base + "/kv-update-source-XXXXXX");
    setInstallationDirectoryForTests(m_install->path());
    Localization::resetForTests();
    const QString resources = m_install->filePath("resources");
    QDir().mkpath(resources);
    // The real script is tested, so it and the helper in runtime are copied to the same relative
    // places they have in the source tree.
    QVERIFY(QFile::copy(KV_SOURCE_DIR "/resources/desktop-update.cjs", resources + "/desktop-update.cjs"));
    QVERIFY(QDir().mkpath(m_install->filePath("runtime")));
    QVERIFY(QFile::copy(KV_SOURCE_DIR "/runtime/atomic-file.cjs", m_install->filePath("runtime/atomic-file.cjs")));
    QVERIFY(QFile::copy(m_keys.filePath("good.pub"), resources + "/release-key.pem"));
    // The source is a plain local folder, so no network is needed. The key is named relative to
    // the resources folder.
    writeAll(resources + "/desktop-update.json", QJsonDocument(QJsonObject{{"source", m_source->path()},
                                                                           {"publicKey", "release-key.pem"},
                                                                           {"waitForExitSeconds", 20}})
                                                     .toJson());
    // Plays the installed program: when the installer restarts it, it writes down whether the
    // failure variable was set. The shell form with "-unset" prints "unset" only for a variable
    // that does not exist, so an empty one can be told apart.
    writeAll(m_install->filePath("Kelvaris"),
             "#!/bin/sh\necho \"failed=${KELVARIS_UNIX_UPDATE_FAILED-unset}\" > \"$(dirname \"$0\")/restarted.txt\"\n",
             true);
    // Reads "old" until a package is installed, whose own old.txt reads "replaced".
    writeAll(m_install->filePath("resources/old.txt"), "old");
}

void UpdateCheckTest::cleanup()
{
    setInstallationDirectoryForTests(QString());
    // Child processes inherit this variable, so a mode left behind would steer the fake updater of
    // the next case.
    qunsetenv("FAKE_UPDATER_MODE");
}

void UpdateCheckTest::useRealNode()
{
    QDir().mkpath(m_install->filePath("bin"));
    QVERIFY(QFile::link("/usr/bin/node", m_install->filePath("bin/node")));
}

// Canned replies by FAKE_UPDATER_MODE; every run leaves its arguments, folder and environment.
void UpdateCheckTest::useFakeNode()
{
    // $6 is the command, after the script, version, working folder, process id and language, so
    // each step gets its own logs. The first matching pattern wins: a mode without a line for a
    // command falls through to the "*" line. So "notready" first offers 1.1.0 on check and gives
    // its own answer only on download. "hang" uses exec, so sleep replaces the shell and ending
    // the process ends the sleep too.
    writeAll(m_install->filePath("bin/node"), R"(#!/bin/sh
log="$(dirname "$0")/../log-$6"
printf '%s\n' "$@" > "$log.args"
pwd > "$log.pwd"
env > "$log.env"
case "$FAKE_UPDATER_MODE:$6" in
  nonjson:check) echo '{"status":"current"}'; echo 'not json' ;;
  hang:check) exec sleep 30 ;;
  late:check) sleep 1; echo '{"status":"current"}' ;;
  exit1:check) echo '{"status":"current"}'; exit 1 ;;
  progress-after:check) echo '{"status":"current"}'; echo '{"percent":50}' ;;
  no-newline:check) printf '{"status":"current"}' ;;
  unknown:check) echo '{"status":"maybe"}' ;;
  *:check) echo '{"status":"new","version":"1.1.0","size":1572864,"notes":""}' ;;
  notready:download) echo '{"percent":10}'; echo '{"status":"not-ready","reason":"signature"}' ;;
  crash:download) echo '{"status":"ready"}'; kill -9 $$ ;;
  vanish:download) rm -f "$0"; echo '{"status":"ready"}' ;;
  *:download) echo '{"percent":10}'; echo '{"status":"ready"}'; echo '{"percent":100}' ;;
  *:install) exit 0 ;;
esac
)",
             true);
}

// Fills the source folder with a package, its signature and latest.json. wrongKey signs with the
// second key; tamper changes the package after signing, while the manifest and the signature still
// describe the original bytes.
QString UpdateCheckTest::makePackage(const QString &version, bool wrongKey, bool tamper)
{
    QTemporaryDir staging(m_base + "/kv-update-staging-XXXXXX");
    writeAll(
        staging.filePath("Kelvaris"),
        "#!/bin/sh\necho \"new failed=${KELVARIS_UNIX_UPDATE_FAILED-unset}\" > \"$(dirname \"$0\")/restarted.txt\"\n",
        true);
    writeAll(staging.filePath("resources/new.txt"), "new " + version.toUtf8());
    writeAll(staging.filePath("resources/old.txt"), "replaced");
    const QString name = "Kelvaris-" + version + ".tar.gz";
    const QString package = m_source->filePath(name);
    QProcess tar;
    // -C with "." packs the content of the staging folder without the folder's own name, so the
    // paths match those of an installation.
    tar.start("tar", {"-czf", package, "-C", staging.path(), "."});
    tar.waitForFinished();
    const QByteArray bytes = readAll(package);
    const QString sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    // The signature covers this text, not the package itself. It binds the package through its
    // size and digest, so both have to be checked against the file.
    const QString statement = QString("Kelvaris desktop update\nversion: %1\nfile: %2\nsize: %3\nsha256: %4\n")
                                  .arg(version, name)
                                  .arg(bytes.size())
                                  .arg(sha);
    writeAll(m_source->filePath("statement.txt"), statement.toUtf8());
    // Ed25519 takes no separate digest algorithm, hence the null. The signature is stored as
    // base64 beside the package under its name plus ".sig".
    runNode(
        {m_keys.filePath(wrongKey ? "other.pem" : "good.pem"), m_source->filePath("statement.txt"), package + ".sig"},
        R"(const c = require('crypto'), fs = require('fs'), [key, msg, out] = process.argv.slice(1);
               fs.writeFileSync(out, c.sign(null, fs.readFileSync(msg), c.createPrivateKey(fs.readFileSync(key))).toString('base64'));)");
    if (tamper) {
        QByteArray changed = bytes;
        // Flips four bits of the middle byte. The length stays the same, so the size still matches
        // and only the digest tells the change.
        changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
        writeAll(package, changed);
    }
    // No signature entry is written; the script finds the file by the package's name.
    const QJsonObject manifest{
        {"version", version}, {"notes", "Исправления"}, {"package", name}, {"size", bytes.size()}, {"sha256", sha}};
    writeAll(m_source->filePath("latest.json"), QJsonDocument(manifest).toJson());
    return package;
}

// The action is offered for three plain numbers from 1.0.0 upward. A suffix, a missing number or a
// version below 1.0.0 leaves it out.
void UpdateCheckTest::action_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("offered");
    QTest::newRow("1.0.0") << "1.0.0" << true;
    QTest::newRow("10.20.30") << "10.20.30" << true;
    QTest::newRow("1.0") << "1.0" << false;
    QTest::newRow("0.9.1") << "0.9.1" << false;
    QTest::newRow("1.0.0-beta") << "1.0.0-beta" << false;
}

void UpdateCheckTest::action()
{
    QFETCH(QString, version);
    QFETCH(bool, offered);
    QCoreApplication::setApplicationVersion(version);
    qputenv("KELVARIS_UNIX_UPDATE_FAILED", "1");
    Window window;
    DialogScript script({});
    QAction *action = ensureCheckVersionAction(&window);
    // Set back before the first comparison, because a failed one returns at once and the other
    // cases rely on 1.0.0.
    QCoreApplication::setApplicationVersion("1.0.0");
    QCOMPARE(action != nullptr, offered);
    // A version without the action leaves the failure unreported and the variable set.
    QCOMPARE(qEnvironmentVariableIsSet("KELVARIS_UNIX_UPDATE_FAILED"), !offered);
    // The box still has to appear below, so the failure was noted when the action was made and not
    // when the box opens.
    qunsetenv("KELVARIS_UNIX_UPDATE_FAILED");
    if (!offered) {
        // A report would come through a posted call, so its absence means something only after the
        // posted calls have run.
        QVERIFY(postedCallsRun());
        QVERIFY(script.texts.isEmpty());
        return;
    }
    QCOMPARE(action->objectName(), "checkVersionAction");
    QCOMPARE(action->text(), "Проверить версию");
    QCOMPARE(action->parent(), &window);
    // A second call for the same window returns the existing action instead of adding another.
    QCOMPARE(ensureCheckVersionAction(&window), action);
    QTRY_COMPARE_WITH_TIMEOUT(script.texts, QStringList{"Не удалось установить обновление.\n" + kPage}, 60000);
}

void UpdateCheckTest::failedInstallationReported()
{
    // An empty value also counts: the variable's presence signals the failure, not its content.
    qputenv("KELVARIS_UNIX_UPDATE_FAILED", "");
    Window window;
    DialogScript script({"OK"});
    QAction *action = ensureCheckVersionAction(&window);
    QVERIFY(action);
    QVERIFY(!qEnvironmentVariableIsSet("KELVARIS_UNIX_UPDATE_FAILED"));
    QTRY_COMPARE_WITH_TIMEOUT(script.texts, QStringList{"Не удалось установить обновление.\n" + kPage}, 60000);
    QCOMPARE(script.titles, QStringList{"Kelvaris"});

    // A second window's action does not report it again.
    Window second;
    // The first call removed the variable, which leaves nothing for this one to report.
    QVERIFY(ensureCheckVersionAction(&second));
    QVERIFY(postedCallsRun());
    QCOMPARE(script.texts.size(), 1);
}

void UpdateCheckTest::realUpdater_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("wrongKey");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("expected"); // "OFFER" stands for the offer text
    QTest::newRow("current") << "1.0.0" << false << false << QStringList{}
                             << QStringList{"Установлена актуальная версия Kelvaris 1.0.0."};
    // A lower version in the source is no offer. The text names the installed version, not the one
    // found.
    QTest::newRow("older is current") << "0.9.9" << false << false << QStringList{}
                                      << QStringList{"Установлена актуальная версия Kelvaris 1.0.0."};
    QTest::newRow("offer declined") << "1.2.0" << false << false << QStringList{"Позже"} << QStringList{"OFFER"};
    QTest::newRow("offer escaped") << "1.2.0" << false << false << QStringList{"Escape"} << QStringList{"OFFER"};
    QTest::newRow("download, install cancelled")
        << "1.2.0" << false << false << QStringList{"Обновить", "Отмена"} << QStringList{"OFFER", kConfirm};
    QTest::newRow("download, confirmation escaped")
        << "1.2.0" << false << false << QStringList{"Обновить", "Escape"} << QStringList{"OFFER", kConfirm};
    QTest::newRow("bad signature") << "1.2.0" << true << false << QStringList{"Обновить"}
                                   << QStringList{"OFFER", kPrepareFailed};
    QTest::newRow("tampered package") << "1.2.0" << false << true << QStringList{"Обновить"}
                                      << QStringList{"OFFER", kPrepareFailed};
    // Goes furthest of these rows: the user confirms, the window gets one close request and
    // refuses it, and the installer is not started.
    QTest::newRow("window refuses to close")
        << "1.2.0" << false << false << QStringList{"Обновить", "Закрыть и обновить"} << QStringList{"OFFER", kConfirm};
}

void UpdateCheckTest::realUpdater()
{
    QFETCH(QString, version);
    QFETCH(bool, wrongKey);
    QFETCH(bool, tamper);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, expected);
    useRealNode();
    const QString package = makePackage(version, wrongKey, tamper);
    // Taken from the manifest because the archive's compressed size is not fixed.
    const qint64 size =
        QJsonDocument::fromJson(readAll(m_source->filePath("latest.json"))).object().value("size").toInteger();
    expected.replaceInStrings("OFFER", offerText(version, "Исправления", size));

    Window window;
    // Refusing the close ends the run before the installer starts, so the checks below that
    // nothing was installed hold for the last row too.
    window.allowClose = false;
    DialogScript script(answers);
    // Returns only when the whole dialogue is over, so the recorded texts are complete at the next
    // line.
    checkForUpdates(&window);
    QCOMPARE(script.texts, expected);
    QVERIFY(script.sawProgress);
    // The window is asked to close only after the confirmation, never for an offer or a download.
    QCOMPARE(window.closeRequests, answers.contains("Закрыть и обновить") ? 1 : 0);
    // Nothing was installed and the working folder is gone.
    QVERIFY(tempEntries().isEmpty());
    QCOMPARE(readAll(m_install->filePath("resources/old.txt")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(m_install->filePath("resources/new.txt")));
    QVERIFY(!QFileInfo::exists(m_install->filePath("restarted.txt")));
}

void UpdateCheckTest::scriptedReplies_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("expected");
    const QString current = "Установлена актуальная версия Kelvaris 1.0.0.";
    // The canned offer has empty notes and 1572864 bytes, which is 1.5 times 1048576.
    const QString offer = "Доступна версия Kelvaris 1.1.0.\n\n\n\n1.5 MiB";
    // A good status came first, but the unreadable line after it spoils the reply.
    QTest::newRow("non-JSON line last") << "nonjson" << QStringList{} << QStringList{kCheckFailed};
    // No time limit: an updater that keeps silent for a while is still heard.
    QTest::newRow("silent, then current") << "late" << QStringList{} << QStringList{current};
    // The exit code outweighs the reply: a valid "current" does not count if the process reports
    // failure.
    QTest::newRow("current with exit 1") << "exit1" << QStringList{} << QStringList{kCheckFailed};
    // A percent line only moves the progress bar and does not replace the status before it.
    QTest::newRow("progress after status") << "progress-after" << QStringList{} << QStringList{current};
    // A reply counts only once its line feed has arrived, as a line without one may be incomplete.
    QTest::newRow("last line without line feed") << "no-newline" << QStringList{} << QStringList{kCheckFailed};
    QTest::newRow("unknown status") << "unknown" << QStringList{} << QStringList{kCheckFailed};
    QTest::newRow("not ready") << "notready" << QStringList{"Обновить"} << QStringList{offer, kPrepareFailed};
    // The fake prints "ready" and then kills itself, so a reply alone must not lead to the
    // confirmation.
    QTest::newRow("crash after ready") << "crash" << QStringList{"Обновить"} << QStringList{offer, kPrepareFailed};
    // "ready" has no line of its own in the fake updater, so both steps use the defaults.
    QTest::newRow("ready, later") << "ready" << QStringList{"Обновить", "Отмена"} << QStringList{offer, kConfirm};
}

void UpdateCheckTest::scriptedReplies()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, expected);
    useFakeNode();
    qputenv("FAKE_UPDATER_MODE", mode.toUtf8());
    // Set in this process to see what a child inherits: the variables starting with NODE_ must be
    // removed, while KV_KEPT_VARIABLE shows that the rest is passed on.
    qputenv("NODE_OPTIONS", "--require /tmp/evil.js");
    qputenv("NODE_PATH", "/tmp");
    qputenv("NODE_TLS_REJECT_UNAUTHORIZED", "0");
    qputenv("NODE_EXTRA_CA_CERTS", "/tmp/ca.pem");
    qputenv("NODE_USE_ENV_PROXY", "1");
    qputenv("NODE_USE_SYSTEM_CA", "1");
    qputenv("KV_KEPT_VARIABLE", "kept");

    Window window;
    DialogScript script(answers);
    checkForUpdates(&window);
    // Removed before the first comparison, so a failing row does not hand them on to later cases.
    for (const char *name : {"NODE_OPTIONS", "NODE_PATH", "NODE_TLS_REJECT_UNAUTHORIZED", "NODE_EXTRA_CA_CERTS",
                             "NODE_USE_ENV_PROXY", "NODE_USE_SYSTEM_CA", "KV_KEPT_VARIABLE"})
        qunsetenv(name);
    QCOMPARE(script.texts, expected);
    QCOMPARE(script.titles, QStringList(expected.size(), "Kelvaris"));
    QVERIFY(tempEntries().isEmpty());

    // The check ran with the Part's command line, folder and environment.
    const QStringList args =
        QString::fromUtf8(readAll(m_install->filePath("log-check.args"))).split('\n', Qt::SkipEmptyParts);
    // The log holds one argument per line.
    QCOMPARE(args.size(), 6);
    QCOMPARE(args.at(0), m_install->filePath("resources/desktop-update.cjs"));
    QCOMPARE(args.at(1), "1.0.0");
    QVERIFY(args.at(2).startsWith(m_temp.path() + "/KelvarisUpdate-"));
    // Only the length is compared, since the twelve characters after the prefix differ from run to
    // run.
    QCOMPARE(args.at(2).size(), (m_temp.path() + "/KelvarisUpdate-XXXXXXXXXXXX").size());
    // The studio's own process id, which tells the installer whose end to wait for.
    QCOMPARE(args.at(3), QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(args.at(4), "ru");
    QCOMPARE(args.at(5), "check");
    QCOMPARE(QString::fromUtf8(readAll(m_install->filePath("log-check.pwd"))).trimmed(), args.at(2));
    const QString env = QString::fromUtf8(readAll(m_install->filePath("log-check.env")));
    QVERIFY(!env.contains("NODE_"));
    QVERIFY(env.contains("KV_KEPT_VARIABLE=kept"));
    if (answers.contains("Обновить")) {
        const QStringList download =
            QString::fromUtf8(readAll(m_install->filePath("log-download.args"))).split('\n', Qt::SkipEmptyParts);
        // The same first five arguments mean that download works in the folder that check used;
        // only the command differs.
        QCOMPARE(download.mid(0, 5), args.mid(0, 5));
        QCOMPARE(download.at(5), "download");
    }
}

void UpdateCheckTest::installStartsDetached()
{
    useFakeNode();
    qputenv("FAKE_UPDATER_MODE", "ready");
    qputenv("NODE_OPTIONS", "--require /tmp/evil.js");
    Window window;
    window.show();
    DialogScript script({"Обновить", "Закрыть и обновить"});
    checkForUpdates(&window);
    qunsetenv("NODE_OPTIONS");
    QCOMPARE(script.texts, (QStringList{"Доступна версия Kelvaris 1.1.0.\n\n\n\n1.5 MiB", kConfirm}));
    QCOMPARE(window.closeRequests, 1);
    // A detached process gives no signal when it ends, so its log is awaited. The argument log is
    // written before this one and is complete by now.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_install->filePath("log-install.env")), 60000);
    const QStringList args =
        QString::fromUtf8(readAll(m_install->filePath("log-install.args"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(args.size(), 6);
    QCOMPARE(args.at(5), "install");
    QVERIFY(!readAll(m_install->filePath("log-install.env")).contains("NODE_"));
    // The updater owns the working folder now.
    QVERIFY(QFileInfo(args.at(2)).isDir());
    QCOMPARE(tempEntries().size(), 1);
    // Removed by the case itself, as the fake installer does not do it and later cases expect
    // m_temp to be empty.
    QDir(args.at(2)).removeRecursively();
    // Must be true, Qt's default, once the call has returned, even though the window was closed on
    // the way.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
}

void UpdateCheckTest::cancelledProgressEndsSilently()
{
    useFakeNode();
    qputenv("FAKE_UPDATER_MODE", "hang");
    Window window;
    DialogScript script({}, true);
    checkForUpdates(&window);
    QVERIFY(script.sawProgress);
    // Cancelling is the user's own choice, so it brings up no error box.
    QCOMPARE(script.texts, QStringList());
    QVERIFY(tempEntries().isEmpty());
}

void UpdateCheckTest::windowDestroyedDuringRun()
{
    useFakeNode();
    qputenv("FAKE_UPDATER_MODE", "hang");
    // The QPointer turns null when the window is deleted, which keeps the timer below from
    // deleting it twice.
    QPointer<Window> window = new Window;
    DialogScript script({});
    QTimer killer;
    connect(&killer, &QTimer::timeout, [&]() {
        // Waits until the progress dialog has been seen, so the window goes away while
        // checkForUpdates is still running in its nested event loop.
        if (script.sawProgress && window)
            delete window.data();
    });
    killer.start(5);
    checkForUpdates(window);
    QVERIFY(window.isNull());
    // With the window gone there is nobody to tell, so the run ends without a box but still
    // removes its working folder.
    QCOMPARE(script.texts, QStringList());
    QVERIFY(tempEntries().isEmpty());
}

void UpdateCheckTest::detachedStartFails()
{
    useFakeNode();
    // In this mode the fake deletes its own file during download, so check and download succeed
    // and only the start of the installer has no program to run.
    qputenv("FAKE_UPDATER_MODE", "vanish");
    Window window;
    window.show();
    // The empty third answer clicks the first button of the error box.
    DialogScript script({"Обновить", "Закрыть и обновить", ""});
    checkForUpdates(&window);
    QCOMPARE(script.texts, (QStringList{"Доступна версия Kelvaris 1.1.0.\n\n\n\n1.5 MiB", kConfirm,
                                        "Не удалось запустить помощник обновления."}));
    QCOMPARE(window.closeRequests, 1);
    // The close was accepted, so the window has to be shown again after the failed start;
    // otherwise the user would be left without the program.
    QVERIFY(window.isVisible());
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    // No installer took over the working folder, so the studio still has to remove it.
    QVERIFY(tempEntries().isEmpty());
}

void UpdateCheckTest::missingRuntime_data()
{
    QTest::addColumn<QString>("broken");
    QTest::newRow("no node") << "node";
    QTest::newRow("node not executable") << "exec";
    QTest::newRow("no script") << "script";
}

void UpdateCheckTest::missingRuntime()
{
    QFETCH(QString, broken);
    useFakeNode();
    if (broken == "node")
        QFile::remove(m_install->filePath("bin/node"));
    // Sets exactly read and write for the owner, which takes the execute bits away while the file
    // stays in place.
    if (broken == "exec")
        QFile::setPermissions(m_install->filePath("bin/node"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (broken == "script")
        QFile::remove(m_install->filePath("resources/desktop-update.cjs"));
    Window window;
    DialogScript script({});
    checkForUpdates(&window);
    QCOMPARE(script.texts, QStringList{kCheckFailed});
    // With the script missing, the fake node could still run and would leave this log. Its absence
    // shows that the check stopped before starting anything.
    QVERIFY(!QFileInfo::exists(m_install->filePath("log-check.args")));
    QVERIFY(tempEntries().isEmpty());
}

void UpdateCheckTest::readerKeepsLastReply()
{
    QProcess process;
    // Prints six lines, the last without a line feed: a status, a percent, an array, the status
    // "ready", another percent and an unfinished status.
    process.start(
        "/bin/sh",
        {"-c",
         "printf '{\"status\":\"new\",\"version\":\"2.0.0\"}\\n{\"percent\":42}\\n[1]\\n{\"status\":\"ready\"}\\n{\"percent\":7}\\n{\"status\":\"x\"}'"});
    QVERIFY(process.waitForFinished());
    QProgressDialog dialog;
    // A range from 0 to 0 shows a busy bar, so the first percent has to set the maximum to 100.
    dialog.setRange(0, 0);
    QJsonObject reply;
    // "ready" replaces the earlier "new", the percent lines go to the dialog, and the unfinished
    // "x" is not taken. The last percent wins, so the bar goes from 42 back to 7.
    readUpdaterReplies(process, &dialog, reply);
    QCOMPARE(reply.value("status").toString(), QString("ready"));
    QCOMPARE(dialog.maximum(), 100);
    QCOMPARE(dialog.value(), 7);
    // Works without a dialog, and a read that finds no complete line leaves the earlier reply as
    // it was.
    readUpdaterReplies(process, nullptr, reply);
    QCOMPARE(reply.value("status").toString(), QString("ready"));
}

void UpdateCheckTest::scriptRefuses_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("version with suffix") << "version" << QJsonValue("1.2.0-beta");
    QTest::newRow("package leaving the folder") << "package" << QJsonValue("../evil.tar.gz");
    QTest::newRow("absolute signature") << "signature" << QJsonValue("/etc/passwd");
    QTest::newRow("negative size") << "size" << QJsonValue(-5);
    QTest::newRow("fractional size") << "size" << QJsonValue(1.5);
    // Has the right length of 64, so only the case of its letters is wrong.
    QTest::newRow("upper-case digest") << "sha256" << QJsonValue(QString(64, 'A'));
    QTest::newRow("plain http source") << "source" << QJsonValue("http://127.0.0.1:9/");
    QTest::newRow("unknown scheme") << "source" << QJsonValue("ftp://127.0.0.1/");
    // Names a file that exists but holds JSON, so reading it works and only its use as a key
    // fails.
    QTest::newRow("key that is no Ed25519 key") << "publicKey" << QJsonValue("desktop-update.json");
}

// Manifests and settings the script refuses before it downloads or installs anything.
void UpdateCheckTest::scriptRefuses()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    makePackage("1.2.0", false, false);
    const QString configPath = m_install->filePath("resources/desktop-update.json");
    QJsonObject config = QJsonDocument::fromJson(readAll(configPath)).object();
    // The key decides where the value goes: "source" and "publicKey" are in the settings,
    // everything else belongs to the manifest. "signature" is not in the manifest yet and is
    // added.
    if (config.contains(key)) {
        config[key] = value;
        writeAll(configPath, QJsonDocument(config).toJson());
    } else {
        QJsonObject manifest = QJsonDocument::fromJson(readAll(m_source->filePath("latest.json"))).object();
        manifest[key] = value;
        writeAll(m_source->filePath("latest.json"), QJsonDocument(manifest).toJson());
    }
    QTemporaryDir work(m_base + "/kv-update-work-XXXXXX");
    const QString script = m_install->filePath("resources/desktop-update.cjs");
    // Runs one command of the script directly and returns its exit code and output. The process id
    // matters to install, which is not run here, so 1 merely fills its place.
    auto run = [&](const QString &command) {
        QProcess node;
        node.start("/usr/bin/node", {script, "1.0.0", work.path(), "1", "ru", command});
        node.waitForFinished(60000);
        return std::make_pair(node.exitCode(), node.readAllStandardOutput());
    };
    const auto checked = run("check");
    if (key == "publicKey") {
        // The key is needed only once there is a package to verify.
        QCOMPARE(checked.first, 0);
        const auto downloaded = run("download");
        QCOMPARE(downloaded.first, 1);
        // "not-ready" contains "ready" as well, so the script must have ended without either
        // status.
        QVERIFY(!downloaded.second.contains("ready"));
        QVERIFY(!QFileInfo::exists(work.filePath("update-package")));
        return;
    }
    // A refusal is exit code 1 with no output at all.
    QCOMPARE(checked.first, 1);
    QCOMPARE(checked.second, QByteArray());
    // download has to refuse on its own and not rely on an earlier check. Afterwards the working
    // folder is still empty.
    QCOMPARE(run("download").first, 1);
    QVERIFY(QDir(work.path()).isEmpty());
}

// The text tells which program was restarted: "new" comes from the package's program, while
// "failed=1" comes from the old one, started with the failure variable set.
void UpdateCheckTest::scriptInstalls_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QByteArray>("restarted");
    QTest::newRow("verified package") << "" << QByteArray("new failed=unset\n");
    QTest::newRow("signature swapped after download") << "signature" << QByteArray("failed=1\n");
    QTest::newRow("package swapped after download") << "package" << QByteArray("failed=1\n");
}

// The real script's install, run the way the studio runs it, against a studio that ends later.
void UpdateCheckTest::scriptInstalls()
{
    QFETCH(QString, damage);
    QFETCH(QByteArray, restarted);
    makePackage("1.2.0", false, false);
    QTemporaryDir work(m_base + "/kv-update-work-XXXXXX");
    // The installer removes this folder itself, which is checked at the end.
    work.setAutoRemove(false);
    const QString script = m_install->filePath("resources/desktop-update.cjs");
    auto run = [&](const QString &command, const QString &pid) {
        QProcess node;
        node.setWorkingDirectory(work.path());
        node.start("/usr/bin/node", {script, "1.0.0", work.path(), pid, "ru", command});
        node.waitForFinished(60000);
        return node.readAllStandardOutput();
    };
    // Compared byte for byte, so the order of the keys and the line feed are part of the expected
    // reply.
    QCOMPARE(run("check", "1"), QByteArray(R"({"status":"new","version":"1.2.0","size":)")
                                    + QByteArray::number(QFileInfo(m_source->filePath("Kelvaris-1.2.0.tar.gz")).size())
                                    + R"(,"notes":"Исправления"})"
                                      "\n");
    // Only the end is compared, since progress lines may come before it.
    QVERIFY(run("download", "1").endsWith("{\"status\":\"ready\"}\n"));
    // The download has already been accepted here, so these changes are caught only if install
    // verifies the files again.
    if (damage == "signature") {
        QByteArray signature = readAll(work.filePath("update-package.sig"));
        // Puts another valid base64 character in the first place, so the text still decodes but to
        // a different signature.
        signature[0] = signature[0] == 'A' ? 'B' : 'A';
        writeAll(work.filePath("update-package.sig"), signature);
    }
    if (damage == "package") {
        QByteArray bytes = readAll(work.filePath("update-package"));
        // Flips a single bit and leaves the size unchanged.
        bytes[10] = char(bytes[10] ^ 1);
        writeAll(work.filePath("update-package"), bytes);
    }

    QProcess studio;
    // Any process will do as the studio, since the installer only watches its id. The case ends it
    // long before the 60 seconds are over.
    studio.start("sleep", {"60"});
    QVERIFY(studio.waitForStarted());
    // A preloaded probe tells each time the installer asks whether the studio still runs.
    QTemporaryDir hookDir(m_base + "/kv-update-hook-XXXXXX");
    const QString hook = hookDir.filePath("probe.cjs");
    // Signal 0 delivers nothing and only asks whether a process exists. The probe prints a line
    // for each such question and then passes the call on unchanged.
    writeAll(hook, "const kill = process.kill;\n"
                   "process.kill = (pid, signal) => {\n"
                   "  if (signal === 0) process.stdout.write('probe\\n');\n"
                   "  return kill.call(process, pid, signal);\n"
                   "};\n");
    const QString studioPid = QString::number(studio.processId());
    QProcess installer;
    installer.start("/usr/bin/node", {"-r", hook, script, "1.0.0", work.path(), studioPid, "ru", "install"});
    QVERIFY(installer.waitForStarted());
    // It waits for the studio to end before it touches anything: asked twice, the
    // studio still runs, and nothing has moved.
    auto probes = [&] { return installer.readAllStandardOutput().count("probe\n"); };
    qsizetype asked = 0;
    // Also stops waiting when the installer has ended, so that failure shows at once in the next
    // line and not after the full minute.
    QTRY_VERIFY_WITH_TIMEOUT((asked += probes()) >= 2 || installer.state() == QProcess::NotRunning, 60000);
    QCOMPARE(installer.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(m_install->filePath("restarted.txt")));
    QCOMPARE(readAll(m_install->filePath("resources/old.txt")), QByteArray("old"));
    studio.kill();
    // A killed child stays in the process table until its parent collects it, and signal 0 still
    // finds it there. Without this wait the installer would go on seeing a running studio.
    studio.waitForFinished();
    QVERIFY(installer.waitForFinished(30000));
    // The restarted program writes this file by itself, possibly after the installer has ended, so
    // it is polled.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(m_install->filePath("restarted.txt")), restarted, 60000);
    QVERIFY(!QFileInfo::exists(work.path()));
    const bool installed = damage.isEmpty();
    // With a damaged download the old files have to remain untouched, though the working folder is
    // removed in either case.
    QCOMPARE(readAll(m_install->filePath("resources/old.txt")), installed ? QByteArray("replaced") : QByteArray("old"));
    QCOMPARE(QFileInfo::exists(m_install->filePath("resources/new.txt")), installed);
}

// The staged installation runs the updater as an installed one does.
void UpdateCheckTest::stagedInstallationHasNode()
{
    // The path is fixed at compile time, so the staged installation must exist before this case
    // runs.
    const QFileInfo node(KV_STAGE_DIR "/bin/node");
    QVERIFY(node.isFile());
    QVERIFY(node.isExecutable());
    QProcess process;
    // Asks for the crypto module because the script has to verify digests and signatures. A Node
    // without it would throw here and exit with an error.
    process.start(node.filePath(), {"-e", "process.stdout.write(String(typeof require('crypto').createHash))"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("function"));
}

QTEST_MAIN(UpdateCheckTest)
#include "tst_UpdateCheck.moc"
