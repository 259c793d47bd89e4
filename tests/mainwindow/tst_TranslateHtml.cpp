// translateHtml: text runs translated, markup and code left byte for byte.
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/TranslateHtml.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

// Checks the HTML translator against a small English catalogue written into a temporary folder,
// which also holds the settings. initTestCase has to run first, since it redirects both the
// settings and the installation directory. The tests then store a language in the settings, reset
// Localization so that it takes effect, and compare the translated string with the expected one.
class TranslateHtmlTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        // Set before the first QSettings object is made, so reads and writes of ui/language go to
        // the temporary folder, not to the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(m_dir.path());
        QDir(m_dir.path()).mkpath("resources/i18n");
        QFile file(m_dir.filePath("resources/i18n/en.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"language":"en","nativeName":"English","messages":{
            "Слово":"Word","Два слова":"Two words","Меньше":"Less < more","Тест":"Test","код":"code",
            "левый":"left","правый":"right"}})");
    }

    void russianIsTheIdentity()
    {
        QSettings().setValue("ui/language", "ru");
        Localization::resetForTests();
        // Two of the inputs are broken on purpose (a doubled "<", an unclosed tag, an entity
        // without its semicolon): in Russian even these come back unchanged.
        for (const QString &html : {QString("<p>Слово</p>"), QString("<<p>Слово<b"), QString("Слово</pre>&amp")})
            QCOMPARE(Localization::translateHtml(html), html);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("translated");
        QTest::newRow("word in a paragraph") << "<p>  Слово \n</p>"
                                             << "<p>  Word \n</p>";
        QTest::newRow("attributes untouched") << "<a title=\"Слово\">Слово</a>"
                                              << "<a title=\"Слово\">Word</a>";
        QTest::newRow("code in capitals") << "<CODE>Слово</CODE> Слово"
                                          << "<CODE>Слово</CODE> Word";
        QTest::newRow("self-closing code") << "<code/>Слово"
                                           << "<code/>Word";
        // The inner </code> must not end the raw region that <pre> opened, so the word before
        // </pre> stays Russian and the one after it is translated.
        QTest::newRow("pre holding code") << "<pre><code>x</code>Слово</pre>Слово"
                                          << "<pre><code>x</code>Слово</pre>Word";
        QTest::newRow("mismatched end stays raw") << "<code>a</pre>Слово</code>Слово"
                                                  << "<code>a</pre>Слово</code>Word";
        QTest::newRow("style script svg") << "<style>Слово</style><script>Слово</script><svg>Слово</svg>"
                                          << "<style>Слово</style><script>Слово</script><svg>Слово</svg>";
        // &#32; is a space, so the run decodes to "Два слова", which is a key of the catalogue.
        QTest::newRow("entity looked up decoded") << "<b>Два&#32;слова</b>"
                                                  << "<b>Two words</b>";
        QTest::newRow("untranslated entity kept") << "<b>Три&nbsp;слова</b>"
                                                  << "<b>Три&nbsp;слова</b>";
        QTest::newRow("translation escaped") << "<i>Меньше</i>"
                                             << "<i>Less &lt; more</i>";
        QTest::newRow("comment kept") << "<!-- Слово -->Слово"
                                      << "<!-- Слово -->Word";
        // A "<" followed by a space opens no tag. The words on each side are found as separate
        // keys, and the sign itself is not escaped.
        QTest::newRow("lone less-than") << "левый < правый"
                                        << "left < right";
    }
    void runs()
    {
        QFETCH(QString, html);
        QFETCH(QString, translated);
        QSettings().setValue("ui/language", "en");
        // The language was stored just above; the reset drops what an earlier test had loaded.
        Localization::resetForTests();
        QCOMPARE(Localization::translateHtml(html), translated);
    }

    void cleanupTestCase()
    {
        QSettings().remove("ui/language");
        Localization::resetForTests();
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TranslateHtmlTest)
#include "tst_TranslateHtml.moc"
