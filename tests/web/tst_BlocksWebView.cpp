// The local web view and its bridge with a real page in Qt WebEngine: the
// page posts through "kelvarisBridge", the studio calls KelvarisNative.
#include "web/BlocksWebView.h"

#include "WebTestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace studio;

namespace {

// A page that answers the studio's messages with probes of its own.
QByteArray probePage()
{
    // An unreadable file gives an empty array rather than a failure here; initTestCase checks for
    // that once, before any view is opened.
    QFile f(QStringLiteral(KV_TEST_DATA_DIR "/probe-page.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Most tests open their own view on the folder tree that initTestCase writes, take the page's
// "ready", then send messages with an "op" and read the answers from an Inbox. Only the
// requestFilter rows share one view. Where a test must show that something did not arrive, it
// sends an "echo" afterwards and waits for that answer, so no test has to sit out a timeout to
// prove silence.
class BlocksWebViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir tree;
    // Declared ahead because probeInbox and openView name the type before its definition.
    struct Inbox;
    // Made by the first requestFilter row and kept for the later ones; cleanupTestCase releases it
    // together with probeInbox.
    std::unique_ptr<BlocksWebView> probeView;
    Inbox *probeInbox = nullptr;

    QString path(const QString &relative) const { return QDir(tree.path()).filePath(relative); }

    // QFile does not create missing folders, so the parent is made first. QVERIFY returns from
    // this helper only: a failed open is recorded and the caller goes on.
    void write(const QString &relative, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Messages of the view, in order.
    struct Inbox
    {
        QList<QJsonObject> messages;
        explicit Inbox(BlocksWebView &view)
        {
            // The view is the context object, so the connection lasts as long as the view, not the
            // inbox. The lambda writes through this, so the inbox has to outlive any message the
            // view can still emit.
            QObject::connect(&view, &BlocksWebView::messageReceived, &view,
                             [this](const QJsonObject &m) { messages.append(m); });
        }
        // Waits for the next message of this type; earlier ones of other types stay.
        QJsonObject next(const QString &type, int timeout = 20000)
        {
            // Stays empty when nothing arrives in time, which is why callers test the result with
            // isEmpty.
            QJsonObject found;
            // Removes the first match and leaves the rest in order: with "ready" and "echo"
            // stored, next("echo") takes index 1 and "ready" can still be taken later.
            auto take = [&] {
                for (int i = 0; i < messages.size(); ++i) {
                    if (messages.at(i).value("type").toString() == type) {
                        found = messages.takeAt(i);
                        return true;
                    }
                }
                return false;
            };
            // What is already stored is tried first. qWaitFor then runs the event loop between
            // polls, which is what lets new messages in. A timeout of 0 skips the wait and only
            // looks at what has arrived.
            if (!take() && timeout > 0)
                (void)QTest::qWaitFor(take, timeout);
            return found;
        }
        // Types of the messages nobody has taken yet. A message without a type shows up as an
        // empty string, so it still counts as a leftover.
        QStringList types() const
        {
            QStringList t;
            for (const QJsonObject &m : messages)
                t << m.value("type").toString();
            return t;
        }
    };

    // The query is set on the finished URL, because fromLocalFile would treat a question mark in
    // its argument as part of the file name. The default session "s1" is the value that tests
    // compare with the address the page reports.
    QUrl pageUrl(const QString &relative, const QString &query = QStringLiteral("kelvarisSession=s1"))
    {
        QUrl url = QUrl::fromLocalFile(path(relative));
        url.setQuery(query);
        return url;
    }

    // A view showing blocks/index.html, its "ready" taken.
    std::unique_ptr<BlocksWebView> openView(Inbox *&inbox, int limit = 10485760)
    {
        // Returns once the load has started; the callers wait for "ready" themselves and own the
        // inbox handed back through the reference.
        auto view = std::make_unique<BlocksWebView>(nullptr, limit);
        view->resize(400, 300);
        view->show();
        // Connected before load, so that not even the page's first message can be missed.
        inbox = new Inbox(*view);
        view->load(pageUrl("blocks/index.html"));
        return view;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        // Without this check a missing probe page would show up only as a 20 second timeout in
        // each test that waits for "ready".
        QVERIFY(!probePage().isEmpty());
        write("blocks/index.html", probePage());
        write("blocks/second.html", probePage());
        write("blocks/frame.html", "<p>frame</p>");
        write("blocks/sub/a.js", "window.a = 1;");
        write("i18n/web.js", "window.w = 1;");
        write("i18n/web-catalog.js", "window.c = 1;");
        write("i18n/other.js", "window.o = 1;");
        write("other/x.js", "window.x = 1;");
        write("other/index.html", probePage());
        write("secret.js", "window.s = 1;");
        // The link sits inside blocks but its target lies outside. The "link out" row expects a
        // refusal, so a filter that compares the path as written, without resolving links, would
        // fail it.
        QVERIFY(QFile::link(path("secret.js"), path("blocks/link-out.js")));
    }

    void sendBeforeLoadDoesNothing()
    {
        BlocksWebView view;
        view.sendMessage(QJsonObject{{"op", "echo"}});
        QVERIFY(!view.isLoaded());
    }

    void missingFileFails_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("missing") << QUrl::fromLocalFile(path("blocks/none.html"));
        // The folder exists, so a bare existence check is not enough for this row: the address has
        // to name a file.
        QTest::newRow("folder") << QUrl::fromLocalFile(path("blocks"));
        QTest::newRow("http") << QUrl("http://127.0.0.1/index.html");
    }

    void missingFileFails()
    {
        QFETCH(QUrl, url);
        BlocksWebView view;
        QSignalSpy failed(&view, &BlocksWebView::failed);
        QSignalSpy loaded(&view, &BlocksWebView::documentLoaded);
        view.load(url);
        // Checked with no wait in between: load has to emit failed before it returns for these
        // addresses, and exactly once.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Не найден локальный файл блочного редактора."));
        QVERIFY(loaded.isEmpty());
        QVERIFY(!view.isLoaded());
    }

    void roundTripAndAddress()
    {
        Inbox *inbox = nullptr;
        auto view = openView(inbox);
        QSignalSpy loaded(view.get(), &BlocksWebView::documentLoaded);
        const QJsonObject ready = inbox->next("ready");
        QVERIFY2(!ready.isEmpty(), "the page never posted ready");
        // Russian interface: no language item is added.
        const QUrl url(ready.value("url").toString());
        QCOMPARE(QUrlQuery(url).queryItemValue("kelvarisSession"), QStringLiteral("s1"));
        QVERIFY(!QUrlQuery(url).hasQueryItem("kelvarisLanguage"));
        // The signal may already have come while the inbox waited for "ready". QSignalSpy::wait
        // only notices signals emitted after it starts, so the count is looked at first.
        QVERIFY(loaded.size() == 1 || loaded.wait(20000));
        QVERIFY(view->isLoaded());

        // Quotes, a closing script tag, a line break and Cyrillic letters would each show an
        // escaping or encoding mistake on the way to the page or back.
        view->sendMessage(QJsonObject{{"op", "echo"}, {"value", QStringLiteral("«привет» \"</script>\n")}});
        QCOMPARE(inbox->next("echo").value("value").toString(), QStringLiteral("«привет» \"</script>\n"));
        delete inbox;
    }

    void messageLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("blocks limit") << 10485760 << 10485760 << "x" << true;
        QTest::newRow("blocks limit + 1") << 10485760 << 10485761 << "x" << false;
        // Each of these letters is one UTF-16 unit but two bytes in UTF-8. The text is about 20 MB
        // as UTF-8 and still has to pass a limit of 10485760, so a limit counted in bytes would
        // fail this row.
        QTest::newRow("counted in UTF-16 units") << 10485760 << 10485760 << QStringLiteral("я") << true;
        QTest::newRow("small limit") << 4096 << 4096 << "x" << true;
        QTest::newRow("small limit + 1") << 4096 << 4097 << "x" << false;
    }

    void messageLimit()
    {
        QFETCH(int, limit);
        QFETCH(int, length);
        QFETCH(QString, fill);
        QFETCH(bool, delivered);
        Inbox *inbox = nullptr;
        auto view = openView(inbox, limit);
        QVERIFY(!inbox->next("ready").isEmpty());
        view->sendMessage(QJsonObject{{"op", "padded"}, {"length", length}, {"fill", fill}});
        view->sendMessage(QJsonObject{{"op", "echo"}, {"value", 1}});
        // The page posts in order: once the echo is here the padded text was handled.
        QVERIFY(!inbox->next("echo").isEmpty());
        // Timeout 0 looks only at what is stored; the default would make each undelivered row wait
        // 20 seconds.
        const QJsonObject padded = inbox->next("padded", 0);
        QCOMPARE(!padded.isEmpty(), delivered);
        // The wrapping {"type":"padded","pad":""} takes 26 characters, so a message of 4096
        // carries a pad of 4070.
        if (delivered)
            QCOMPARE(padded.value("pad").toString().size(), length - 26);
        delete inbox;
    }

    void nonObjectsDropped()
    {
        Inbox *inbox = nullptr;
        auto view = openView(inbox);
        QVERIFY(!inbox->next("ready").isEmpty());
        // Valid JSON that is not an object, a cut-off object and an empty text: none of them may
        // reach messageReceived.
        for (const char *text : {"[1, 2]", "42", "\"type\"", "{\"type\": ", "null", ""})
            view->sendMessage(QJsonObject{{"op", "raw"}, {"text", QString::fromLatin1(text)}});
        view->sendMessage(QJsonObject{{"op", "echo"}, {"value", 2}});
        QVERIFY(!inbox->next("echo").isEmpty());
        // Also fails if a bad text was passed on as an empty object, since that would leave one
        // empty type in the list.
        QCOMPARE(inbox->types(), QStringList());
        delete inbox;
    }

    // The addresses are relative to blocks/index.html. Files below blocks pass, and of the i18n
    // folder beside it just the two named scripts do; other.js next to them is refused.
    void requestFilter_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<bool>("ok");
        QTest::newRow("subfolder") << "sub/a.js" << true;
        QTest::newRow("shared web.js") << "../i18n/web.js" << true;
        QTest::newRow("shared web-catalog.js") << "../i18n/web-catalog.js" << true;
        QTest::newRow("other shared file") << "../i18n/other.js" << false;
        QTest::newRow("sibling folder") << "../other/x.js" << false;
        QTest::newRow("link out") << "link-out.js" << false;
        QTest::newRow("missing") << "sub/none.js" << false;
        QTest::newRow("http") << "http://127.0.0.1:9/x.js" << false;
        QTest::newRow("data") << "data:text/javascript,window.d=1" << true;
    }

    void requestFilter()
    {
        QFETCH(QString, src);
        QFETCH(bool, ok);
        // One page serves every row: starting a renderer costs a second or two.
        if (!probeView) {
            probeView = openView(probeInbox);
            QVERIFY(!probeInbox->next("ready").isEmpty());
        }
        probeView->sendMessage(QJsonObject{{"op", "probe"}, {"src", src}});
        const QJsonObject probe = probeInbox->next("probe");
        // The view is shared, so this ties the answer to its own row: a late answer to an earlier
        // row would carry another src.
        QCOMPARE(probe.value("src").toString(), src);
        QCOMPARE(probe.value("ok").toBool(), ok);
    }

    void cleanupTestCase()
    {
        // The view goes first, which ends the connection that writes into the inbox. Both steps do
        // nothing when requestFilter never ran and the pointers are still null.
        probeView.reset();
        delete probeInbox;
    }

    void secondLoadKeepsFirstFolder()
    {
        Inbox *inbox = nullptr;
        auto view = openView(inbox);
        QVERIFY(!inbox->next("ready").isEmpty());
        QSignalSpy failed(view.get(), &BlocksWebView::failed);
        QSignalSpy loaded(view.get(), &BlocksWebView::documentLoaded);
        // A page of the same folder loads; one of a sibling folder is filtered out.
        view->load(pageUrl("blocks/second.html", "kelvarisSession=s2"));
        QCOMPARE(QUrlQuery(QUrl(inbox->next("ready").value("url").toString())).queryItemValue("kelvarisSession"),
                 QStringLiteral("s2"));
        // At least one, not exactly one: the first page's documentLoaded can come after its
        // "ready" and then lands in this spy as well.
        QVERIFY(loaded.size() >= 1 || loaded.wait(20000));
        // This page exists and has the same content as the others, so only its folder can be the
        // reason for the refusal. The failure may come later than the call, unlike for a missing
        // file, hence the wait below.
        view->load(pageUrl("other/index.html", "kelvarisSession=s3"));
        QVERIFY(failed.size() == 1 || failed.wait(20000));
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Не удалось открыть блочный редактор."));
        // The earlier successful load must not keep the view marked as loaded.
        QVERIFY(!view->isLoaded());
        delete inbox;
    }

    void navigationAndWindowsRefused()
    {
        Inbox *inbox = nullptr;
        auto view = openView(inbox);
        QVERIFY(!inbox->next("ready").isEmpty());
        view->sendMessage(QJsonObject{{"op", "open"}, {"href", pageUrl("blocks/index.html").toString()}});
        QCOMPARE(inbox->next("opened").value("ok").toBool(), false);

        // Away to the same file with another query, and to a sibling: refused, the page stays.
        view->sendMessage(
            QJsonObject{{"op", "navigate"}, {"href", pageUrl("blocks/index.html", "kelvarisSession=x").toString()}});
        // The same file is fine when the studio itself calls load, as secondLoadKeepsFirstFolder
        // shows; here the page asks to go there.
        view->sendMessage(QJsonObject{{"op", "navigate"}, {"href", pageUrl("blocks/second.html").toString()}});
        view->sendMessage(QJsonObject{{"op", "echo"}, {"value", 3}});
        QCOMPARE(inbox->next("echo").value("value").toInt(), 3);

        // An iframe navigates inside the page (its requests are still filtered).
        view->sendMessage(QJsonObject{{"op", "frame"}, {"src", "frame.html"}});
        QVERIFY(!inbox->next("frame").isEmpty());

        // A reload with the identical address is accepted: the page posts ready again.
        inbox->messages.clear();
        // Identical includes the query: the address with kelvarisSession=x was refused above,
        // while this one with s1 matches what was loaded. The inbox was emptied just before, so
        // the "ready" found next can only come from the reload.
        view->sendMessage(QJsonObject{{"op", "navigate"}, {"href", pageUrl("blocks/index.html").toString()}});
        QCOMPARE(QUrlQuery(QUrl(inbox->next("ready").value("url").toString())).queryItemValue("kelvarisSession"),
                 QStringLiteral("s1"));
        delete inbox;
    }
};

KV_WEB_TEST_MAIN(BlocksWebViewTest)
#include "tst_BlocksWebView.moc"
