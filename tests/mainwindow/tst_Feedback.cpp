// The feedback report against a local HTTPS peer: a Python http.server with
// ssl, its certificates made here by openssl, its CA trusted through the
// dialog's test hook. Nothing leaves the machine.
#include "core/Clock.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "mainwindow/FeedbackDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cstdio>
#include <iostream>

using namespace studio;

namespace {

// The manual clock's starting time in milliseconds. It is fixed so that a stored send time can be
// compared exactly instead of within a tolerance.
const qint64 kNow = 1'700'000'000'000;

// Relative file names in the arguments resolve inside folder, which is how the openssl calls below
// find each other's output.
bool run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // The order matters: exit status and exit code only mean something once the process has ended.
    // A program that cannot start, or runs past 30 s, already fails at the wait.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Owns the peer process for one test row: the constructor starts it and learns its port, the
// destructor ends it. Port 0 means that the peer never announced itself, so callers must check
// port() before building a URL.
class Server
{
public:
    Server(const QString &mode, const QString &cert, const QString &key, const QString &record)
    {
        m_process.start("python3", {QStringLiteral(KV_TEST_DATA_DIR "/feedback_server.py"), mode, cert, key, record});
        // The first line the script prints is taken as its port. A timeout leaves 0, and text that
        // is not a number also converts to 0.
        if (m_process.waitForReadyRead(15000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~Server()
    {
        // Killed rather than asked to stop, since in "hang" mode the peer may still be sitting on
        // an open request. The wait lets the process end before QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Finds the label by object name and returns its whole text. For failures that is a sentence for
// the user, then a line with the technical reason, which the tests split at the newline. The
// dialog must have a label of this name, because the result is dereferenced directly.
QString statusText(FeedbackDialog &dialog)
{
    return dialog.findChild<QLabel *>("feedbackStatus")->text();
}

} // namespace

// Each test builds its own dialog with scripted prompts and the manual clock. What the tests share
// is the temporary folder, the settings store and the data folder with the send lock. init()
// clears the settings between them, so no test depends on an earlier one.
class FeedbackTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSettings and QStandardPaths derive their locations from these names, so they come
        // before the first use of either.
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QCoreApplication::setApplicationVersion("1.0.0");
        QStandardPaths::setTestModeEnabled(true);
        // Affects only QSettings objects created afterwards, so it has to precede the first one,
        // in init().
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        const QString d = m_dir.path();
        // The self-signed authority. -nodes leaves the key unencrypted, so openssl never stops to
        // ask for a passphrase.
        QVERIFY(run("openssl",
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                     "2", "-subj", "/CN=Kelvaris test CA"},
                    d));
        // Both certificates are signed by the same authority and differ in the name they are
        // issued for. "good" covers the address the dialog connects to; "other" does not, so its
        // handshake fails on the name and not on trust.
        for (const auto &[name, san] : {std::pair<QString, QString>{"good", "IP:127.0.0.1"},
                                        std::pair<QString, QString>{"other", "DNS:other.example"}}) {
            QVERIFY(run("openssl",
                        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                         "-subj", "/CN=" + name},
                        d));
            // openssl takes the subject alternative name from this file when signing. Without it
            // the certificate would carry only the common name, such as "good", which does not
            // match 127.0.0.1.
            QFile ext(m_dir.filePath(name + ".ext"));
            QVERIFY(ext.open(QIODevice::WriteOnly));
            ext.write(("subjectAltName=" + san + "\n").toUtf8());
            ext.close();
            QVERIFY(run("openssl",
                        {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"},
                        d));
        }
        FeedbackDialog::setExtraCaCertificatesForTests(QSslCertificate::fromPath(m_dir.filePath("ca.pem")));
    }
    // Qt Test calls this before each test function and also before each data row. Without the
    // clear, a row that keeps the send delay would make the next row's dialog refuse to send.
    void init()
    {
        QSettings().clear();
        // A fresh clock too, so time advanced in one row does not carry over to the next.
        m_clock = std::make_unique<ManualClock>();
        m_clock->setUtcMs(kNow);
    }

    // mode tells the peer how to answer and cert picks its key pair. firstLine must match in full,
    // secondLine only as a prefix. delayKept says whether the five-minute wait stays after the
    // attempt: it does after an unclear reply, a plain 503, a redirect or a timeout, but not when
    // the report was too large, the mail failed or the handshake broke.
    void serverReplies_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("secondLine");
        QTest::addColumn<bool>("delayKept");
        QTest::newRow("200 ok true") << "ok"
                                     << "good" << true << ""
                                     << "" << true;
        // Status 200 alone is not success: this reply must leave the dialog open with an error,
        // yet the delay still counts.
        QTest::newRow("200 ok as a string") << "okstring"
                                            << "good" << false << "Сайт не подтвердил отправку отчёта."
                                            << "HTTP 200" << true;
        // The same status as the next row, told apart by the error in the reply: mail_unavailable
        // gives the slot back, a plain 503 keeps it.
        QTest::newRow("503 mail unavailable")
            << "mail"
            << "good" << false << "Сайт получил отчёт, но не смог передать его в почту."
            << "HTTP 503 · error: mail_unavailable" << false;
        QTest::newRow("503") << "503"
                             << "good" << false << "Сайт не смог обработать отчёт."
                             << "HTTP 503" << true;
        QTest::newRow("413") << "413"
                             << "good" << false
                             << "Отчёт слишком большой. Уберите один из скриншотов и повторите отправку."
                             << "HTTP 413" << false;
        QTest::newRow("301 not followed") << "301"
                                          << "good" << false << "Сайт перенаправил запрос на другой адрес."
                                          << "HTTP 301" << true;
        // The connection ends in the handshake, before any request is sent, so this row has no
        // record to inspect.
        QTest::newRow("certificate for another name") << "ok"
                                                      << "other" << false << "Не удалось проверить сертификат сайта."
                                                      << "Qt SslHandshakeFailedError (6)" << false;
        QTest::newRow("no answer") << "hang"
                                   << "good" << false << "Истекло время ожидания ответа от сайта."
                                   << "Qt OperationCanceledError (5)" << true;
    }
    // Sends one report by a real button click, waits for the outcome, then checks three things in
    // turn: what the dialog shows, what the settings remember, and what the peer actually
    // received.
    void serverReplies()
    {
        QFETCH(QString, mode);
        QFETCH(QString, cert);
        QFETCH(bool, accepted);
        QFETCH(QString, firstLine);
        QFETCH(QString, secondLine);
        QFETCH(bool, delayKept);
        // Named after the mode, so the two "ok" rows share a path. The second of them uses the
        // "other" certificate and never reads the file.
        const QString record = m_dir.filePath("record-" + mode + ".json");
        Server server(mode, m_dir.filePath(cert + ".pem"), m_dir.filePath(cert + ".key"), record);
        QVERIFY(server.port() > 0);
        // Declared before the dialog, which holds a pointer to it, so that it is destroyed after
        // the dialog.
        ScriptedPrompts prompts;
        FeedbackDialog dialog(QUrl(QString("https://127.0.0.1:%1/api/kelvaris/feedback").arg(server.port())), "Код",
                              "EV3", nullptr, &prompts, m_clock.get());
        // The blanks around the text are deliberate: the body checked below must hold the trimmed
        // description.
        dialog.findChild<QPlainTextEdit *>("feedbackDescription")->setPlainText("  Робот не едет  ");
        dialog.findChild<QLineEdit *>("feedbackReplyEmail")->setText("pupil@school.ru");
        QSignalSpy accepts(&dialog, &QDialog::accepted);
        QTest::mouseClick(dialog.findChild<QPushButton *>("sendFeedback"), Qt::LeftButton);
        // Checked before the test waits for anything, so the status and the disabled button must
        // be set by the click itself and not by a later network event.
        QCOMPARE(statusText(dialog), QString("Отправляю сообщение…"));
        QVERIFY(!dialog.findChild<QPushButton *>("sendFeedback")->isEnabled());
        if (mode == "hang") {
            // The peer has the request and stays silent: the reply limit runs out.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
            QCOMPARE(statusText(dialog), QString("Отправляю сообщение…"));
            // 44999 ms is one short of the limit and must change nothing. The next single
            // millisecond makes 45000 and ends the request. Only the manual clock moves, so the
            // test does not really wait 45 s.
            m_clock->advance(44999);
            QCOMPARE(statusText(dialog), QString("Отправляю сообщение…"));
            m_clock->advance(1);
        }
        // Success may close the dialog without a new status text, so either sign ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(statusText(dialog) != "Отправляю сообщение…" || !accepts.isEmpty(), 20000);
        QCOMPARE(!accepts.isEmpty(), accepted);
        const QStringList lines = statusText(dialog).split('\n');
        if (!accepted) {
            QCOMPARE(lines.value(0), firstLine);
            QVERIFY2(lines.value(1).startsWith(secondLine), qPrintable(statusText(dialog)));
            QVERIFY(dialog.findChild<QPushButton *>("sendFeedback")->isEnabled());
        } else {
            // After an accepted report the reply address must not stay in the field.
            QVERIFY(dialog.findChild<QLineEdit *>("feedbackReplyEmail")->text().isEmpty());
        }
        QSettings settings;
        settings.sync();
        QCOMPARE(settings.contains("feedback/nextSendUtcMs"), delayKept);
        // The mark is kNow + 300000 even in the "hang" row, where the clock stood at kNow + 45000
        // when the request failed. So the five minutes count from the start of sending, not from
        // its outcome.
        if (delayKept)
            QCOMPARE(settings.value("feedback/nextSendUtcMs").toLongLong(), kNow + 300000);
        if (cert == "good") {
            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonObject request = QJsonDocument::fromJson(file.readAll()).object();
            QCOMPARE(request.value("path").toString(), QString("/api/kelvaris/feedback"));
            QCOMPARE(request.value("contentType").toString(), QString("application/json; charset=utf-8"));
            // The record stores the request body as a string that is itself JSON, hence the second
            // parse.
            const QJsonObject body = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
            // The reply address has no field of its own in this check: it follows the description
            // after an empty line.
            QCOMPARE(body.value("actual").toString(), QString("Робот не едет\n\nEmail: pupil@school.ru"));
            QCOMPARE(body.value("mode").toString(), QString("Код"));
            QCOMPARE(body.value("schema").toInt(), 1);
        }
    }

    void closedPortGivesTheSlotBack()
    {
        // Listening without a port number makes the system pick a free one. Closing the probe
        // leaves that port with no listener, so the connection is refused. The number is read
        // first because a closed server reports 0.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        ScriptedPrompts prompts;
        FeedbackDialog dialog(QUrl(QString("https://127.0.0.1:%1/api/kelvaris/feedback").arg(port)), "2D", "", nullptr,
                              &prompts, m_clock.get());
        dialog.findChild<QPlainTextEdit *>("feedbackDescription")->setPlainText("text");
        dialog.sendReport();
        QTRY_VERIFY_WITH_TIMEOUT(statusText(dialog) != "Отправляю сообщение…", 20000);
        QCOMPARE(statusText(dialog).split('\n').value(0), QString("Соединение с сайтом прервалось."));
        QVERIFY(statusText(dialog).contains("Qt ConnectionRefusedError (1)"));
        QVERIFY(statusText(dialog).contains("TLS · "));
        // The report never reached the site, so the user must be able to retry at once.
        QVERIFY(!QSettings().contains("feedback/nextSendUtcMs"));
    }

    void waitsFiveMinutesBetweenReports()
    {
        // 210000 ms ahead of the clock is 210 s, which the message must show as 3:30.
        QSettings().setValue("feedback/nextSendUtcMs", kNow + 210000);
        ScriptedPrompts prompts;
        FeedbackDialog dialog(QUrl("https://127.0.0.1:9/api/kelvaris/feedback"), "2D", "", nullptr, &prompts,
                              m_clock.get());
        dialog.findChild<QPlainTextEdit *>("feedbackDescription")->setPlainText("text");
        dialog.sendReport();
        // Checked right after the call with no waiting, so the refusal must come before any
        // network reply. The button stays enabled for a later try.
        QCOMPARE(statusText(dialog), QString("Следующее сообщение можно отправить через 3:30."));
        QVERIFY(dialog.findChild<QPushButton *>("sendFeedback")->isEnabled());
    }

    void anEndpointWithoutHostSendsNothing()
    {
        ScriptedPrompts prompts;
        // An empty argument yields the endpoint with no host. The dialog must notice this itself
        // and must not start the five-minute wait.
        FeedbackDialog dialog(feedbackEndpoint(QString()), "2D", "", nullptr, &prompts, m_clock.get());
        dialog.findChild<QPlainTextEdit *>("feedbackDescription")->setPlainText("text");
        dialog.sendReport();
        QCOMPARE(statusText(dialog), QString("В этой сборке Kelvaris не задан адрес для отправки сообщений."));
        QVERIFY(!QSettings().contains("feedback/nextSendUtcMs"));
    }

    void anotherProcessHoldsTheLock()
    {
        // Must be the folder in which the dialog keeps its lock, or the two processes would lock
        // different files. It is created first because a lock file cannot be made in a missing
        // folder.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QDir().mkpath(folder);
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_HOLD_LOCK", folder + "/feedback-send.lock");
        holder.setProcessEnvironment(env);
        // Starts this same test program again. The variable in its environment sends main() into
        // the branch that only holds the lock.
        holder.start(QCoreApplication::applicationFilePath(), {});
        // The holder prints "locked" after it has the lock, so waiting for that line rules out a
        // race with the dialog's attempt.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        ScriptedPrompts prompts;
        FeedbackDialog dialog(QUrl("https://127.0.0.1:9/api/kelvaris/feedback"), "2D", "", nullptr, &prompts,
                              m_clock.get());
        dialog.findChild<QPlainTextEdit *>("feedbackDescription")->setPlainText("text");
        QVERIFY(!dialog.reserveSendSlot());
        QCOMPARE(statusText(dialog), QString("Другое сообщение уже отправляется. Дождитесь ответа сайта."));
        // End of input makes the holder return and release the lock. The reservation that follows
        // also shows that the refused attempt left no delay behind.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(dialog.reserveSendSlot());
    }

    void screenshots()
    {
        ScriptedPrompts prompts;
        FeedbackDialog dialog(QUrl(), "2D", "", nullptr, &prompts, m_clock.get());
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_dir.filePath("shot.png")));
        QVERIFY(image.save(m_dir.filePath("jpeg-named.png"), "JPEG"));
        // Writing GIF is not supported by every Qt build, so BMP stands in. Either way the content
        // is neither PNG nor JPEG behind a .png name.
        QVERIFY(image.save(m_dir.filePath("gif-named.png"), "GIF")
                || image.save(m_dir.filePath("gif-named.png"), "BMP"));
        QFile big(m_dir.filePath("big.png"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte more than 10 · 1024 · 1024 = 10485760.
        big.resize(10485761);
        big.close();
        // Of the six files, shot.png is taken, big.png and the GIF are passed over, and
        // jpeg-named.png and the next shot.png fill places two and three. The last shot.png finds
        // the list full and causes the message. The same file may be attached twice.
        prompts.answerFiles({m_dir.filePath("shot.png"), m_dir.filePath("big.png"), m_dir.filePath("gif-named.png"),
                             m_dir.filePath("jpeg-named.png"), m_dir.filePath("shot.png"), m_dir.filePath("shot.png")});
        dialog.chooseScreenshotFiles();
        QCOMPARE(dialog.screenshotList().size(), 3);
        // The type comes from the content, not from the .png name.
        QCOMPARE(dialog.screenshotList().at(1).mime, QString("image/jpeg"));
        QCOMPARE(statusText(dialog), QString("К одной заявке можно приложить до трёх скриншотов."));
        auto *list = dialog.findChild<QListWidget *>("feedbackScreenshots");
        // Removing the middle entry must renumber the last one from 3 to 2 and free a place for
        // another attachment.
        list->setCurrentRow(1);
        dialog.removeSelectedScreenshot();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QString("Скриншот 2"));
        QVERIFY(dialog.findChild<QPushButton *>("feedbackAttach")->isEnabled());
        // Both entries left are copies of shot.png, so this size brings the total to exactly one
        // byte over the limit. If shot.png had 200 bytes, the new data would be 10485760 - 400 + 1
        // = 10485361 bytes and the sum 10485761.
        dialog.addScreenshot(QByteArray(10485760 - 2 * dialog.screenshotList().at(0).data.size() + 1, 'x'), "image/png",
                             image);
        QCOMPARE(statusText(dialog), QString("Общий размер скриншотов должен быть не больше 10 МБ."));
    }

    void pasteAttachesAnImageOnlyWhenThereIsOne()
    {
        ScriptedPrompts prompts;
        FeedbackDialog dialog(QUrl(), "2D", "", nullptr, &prompts, m_clock.get());
        dialog.show();
        // Keyboard focus, and with it the paste shortcut, needs a window that is really on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *text = dialog.findChild<QPlainTextEdit *>("feedbackDescription");
        auto *email = dialog.findChild<QLineEdit *>("feedbackReplyEmail");
        QGuiApplication::clipboard()->setText("hello");
        text->setFocus();
        QTest::keySequence(text, QKeySequence::Paste);
        QCOMPARE(text->toPlainText(), QString("hello"));
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(image);
        QTest::keySequence(text, QKeySequence::Paste);
        // The image becomes an attachment and the typed text stays as it was, while the text
        // pasted before went into the field as usual.
        QCOMPARE(dialog.screenshotList().size(), 1);
        QCOMPARE(text->toPlainText(), QString("hello"));
        QCOMPARE(dialog.screenshotList().first().mime, QString("image/png"));
        email->setFocus();
        QGuiApplication::clipboard()->setText("a@b.ru");
        QTest::keySequence(email, QKeySequence::Paste);
        QCOMPARE(email->text(), QString("a@b.ru"));
    }

private:
    QTemporaryDir m_dir;
    // Dialogs receive this as a raw pointer. Each is local to its test, so it is gone before
    // init() replaces the clock.
    std::unique_ptr<ManualClock> m_clock;
};

int main(int argc, char *argv[])
{
    // A second process that holds the send lock until its input closes.
    if (qEnvironmentVariableIsSet("KV_HOLD_LOCK")) {
        QCoreApplication app(argc, argv);
        QLockFile lock(qEnvironmentVariable("KV_HOLD_LOCK"));
        // Does not wait. On failure nothing is printed, so the parent's wait for "locked" fails
        // instead of hanging.
        if (!lock.tryLock(0))
            return 1;
        // std::endl flushes, which matters because output to a pipe is buffered: without it the
        // parent would wait in vain while this process waits for input.
        std::cout << "locked" << std::endl;
        while (std::getchar() != EOF) {}
        return 0;
    }
    // A home of its own: the send lock lives in the user's data folder, which
    // other runs of this test on the machine must not share.
    QTemporaryDir home;
    // Set before the application object and the first path lookup. The folder is declared first,
    // so it outlives both the application and the test.
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    FeedbackTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Feedback.moc"
