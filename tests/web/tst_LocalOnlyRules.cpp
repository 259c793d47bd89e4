// The request filter and the navigation rule of the local web view, on a
// real folder tree (links and missing files need real paths).
#include "web/LocalOnlyRules.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace studio;

// Checks localRequestAllowed() and localNavigationAllowed() against tables of URLs and expected
// answers. initTestCase() builds a temporary tree once and stores the page folder in root, which
// requests() passes to the filter; the tables name files in that tree, so it must stand before the
// rows are used. Each _data() slot fills the columns that the slot of the same stem fetches by
// name.
class LocalOnlyRulesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir tree;
    QString root; // canonical page folder with its slash

    QString path(const QString &relative) const { return QDir(tree.path()).filePath(relative); }

    void touch(const QString &relative)
    {
        // QFile::open() creates a file but not its folders, so these come first.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        // blocks2 begins with the name of the page folder, and other/web.js shares its file name
        // with an accepted file: near misses for the rows below.
        for (const char *f : {"blocks/index.html", "blocks/sub/deep/a.js", "blocks/media/click.mp3", "i18n/web.js",
                              "i18n/web-catalog.js", "i18n/other.js", "other/web.js", "blocks2/x.js", "secret.txt"})
            touch(QString::fromLatin1(f));
        // This link sits inside the page folder but leads out of it; the next one stays inside.
        // Together they show that the target decides, not the link's own place.
        QVERIFY(QFile::link(path("secret.txt"), path("blocks/link-out.txt")));
        QVERIFY(QFile::link(path("blocks/sub/deep/a.js"), path("blocks/link-in.js")));
        // Needs the page on disk: emptyRootRefusesFiles() shows that a missing page gives an empty
        // root.
        root = localRootFolder(path("blocks/index.html"));
        QVERIFY(root.endsWith(QLatin1String("/blocks/")));
    }

    void requests_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // QDir::filePath() joins without cleaning, so a ".." in a row reaches the filter as
        // written.
        auto file = [this](const char *relative) {
            return QUrl::fromLocalFile(path(QString::fromLatin1(relative))).toString();
        };
        QTest::newRow("qrc") << "qrc:///qtwebchannel/qwebchannel.js" << true;
        QTest::newRow("data") << "data:text/plain,hello" << true;
        QTest::newRow("blob") << "blob:file:///0b6c-11" << true;
        QTest::newRow("about:blank") << "about:blank" << true;
        QTest::newRow("about:srcdoc") << "about:srcdoc" << false;
        QTest::newRow("page itself") << file("blocks/index.html") << true;
        QTest::newRow("subfolder") << file("blocks/sub/deep/a.js") << true;
        QTest::newRow("media") << file("blocks/media/click.mp3") << true;
        QTest::newRow("dot-dot back in") << file("blocks/sub/../index.html") << true;
        QTest::newRow("shared web.js") << file("i18n/web.js") << true;
        QTest::newRow("shared web-catalog.js") << file("i18n/web-catalog.js") << true;
        QTest::newRow("shared via dot-dot") << file("blocks/../i18n/web.js") << true;
        // This row has the shared folder with a wrong name, the next a shared name in a wrong
        // folder; folder and name must both match.
        QTest::newRow("other i18n file") << file("i18n/other.js") << false;
        QTest::newRow("web.js of a sibling") << file("other/web.js") << false;
        QTest::newRow("prefix sibling") << file("blocks2/x.js") << false;
        QTest::newRow("parent file") << file("secret.txt") << false;
        QTest::newRow("link out") << file("blocks/link-out.txt") << false;
        QTest::newRow("link inside") << file("blocks/link-in.js") << true;
        // Would lie inside the page folder, yet a file that does not exist is refused.
        QTest::newRow("missing") << file("blocks/missing.js") << false;
        QTest::newRow("http") << "http://127.0.0.1/index.html" << false;
        QTest::newRow("https") << "https://example.org/blockly.js" << false;
        QTest::newRow("ws") << "ws://127.0.0.1:9000/" << false;
        QTest::newRow("ftp") << "ftp://example.org/x" << false;
        QTest::newRow("file host") << "file://server/share/x.js" << false;
    }

    void requests()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(localRequestAllowed(QUrl(url), root), allowed);
    }

    void emptyRootRefusesFiles()
    {
        QVERIFY(localRootFolder(path("nowhere/index.html")).isEmpty());
        // The same file passes with the real root in requests(), so the empty root alone causes
        // the refusal.
        QVERIFY(!localRequestAllowed(QUrl::fromLocalFile(path("blocks/index.html")), QString()));
        QVERIFY(localRequestAllowed(QUrl("qrc:///x.js"), QString()));
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("allowed");
        const QString page = QUrl::fromLocalFile(path("blocks/index.html")).toString();
        QTest::newRow("reload same query") << page + "?kelvarisSession=a" << true << true;
        QTest::newRow("other query") << page + "?kelvarisSession=b" << true << false;
        QTest::newRow("no query") << page << true << false;
        // The query is the page's own and the file passes as a request; the different path alone
        // refuses it.
        QTest::newRow("other page") << QUrl::fromLocalFile(path("blocks/sub/deep/a.js")).toString()
                                           + "?kelvarisSession=a"
                                    << true << false;
        QTest::newRow("about:blank") << "about:blank" << true << true;
        QTest::newRow("http") << "http://127.0.0.1/" << true << false;
        // Accepted as a request above, but refused as a place for the main frame to go.
        QTest::newRow("data") << "data:text/html,x" << true << false;
        QTest::newRow("sub-frame anywhere") << "https://example.org/" << false << true;
    }

    void navigation()
    {
        QFETCH(QString, target);
        QFETCH(bool, mainFrame);
        QFETCH(bool, allowed);
        const QUrl page(QUrl::fromLocalFile(path("blocks/index.html")).toString() + "?kelvarisSession=a");
        QCOMPARE(localNavigationAllowed(QUrl(target), mainFrame, page), allowed);
    }
};

QTEST_GUILESS_MAIN(LocalOnlyRulesTest)
#include "tst_LocalOnlyRules.moc"
