// Help pages of Arduino reference records.
#include "arduino/reference/ArduinoReference.h"

#include <QProcess>

using namespace studio::arduino;

namespace {

// The golden rows compare whole pages as strings, so this head must equal the light head of
// referenceHelpHtml character for character. Adjacent literals join with nothing between them, so
// the line breaks here are not part of the text.
const QString kLightHead = QStringLiteral(
    "<html><head><meta charset='utf-8'><style>body{color:#203a31;font-family:sans-serif;font-size:10pt;}"
    "h2{font-size:15pt;}h3{font-size:11pt;margin-top:15px;}pre{background:#edf3ec;padding:9px;white-space:pre-wrap;}"
    "td,th{border-bottom:1px solid #c2d0c6;padding:5px;vertical-align:top;text-align:left;}small{color:#53665d;}"
    "a{color:#203a31;}table{border-collapse:collapse;width:100%;}</style></head><body>");

// Wraps a body the way the light theme does, so a row in golden_data spells out only the part of
// the page that its record changes.
QString page(const QString &body)
{
    return kLightHead + body + QStringLiteral("</body></html>");
}

// The title, the syntax heading and the signature block stay in the page even when the record has
// nothing for them. Rows append their own section to this, which also fixes the order: every
// optional section tested on its own comes after the signature.
const QString kBare = QStringLiteral("<h2></h2><h3>Синтаксис</h3><pre></pre>");

} // namespace

// Qt Test runs each private slot as a test and calls a slot named with _data first to fill its
// table. The golden pair compares entire pages in the light theme; the other tests look for one
// heading, for the colours of a theme, or for the tags a real parser sees.
class TestReferenceHelp : public QObject
{
    Q_OBJECT

private slots:
    // A record without any key yields a lone paragraph, not wrapped in a head or body, so both
    // themes return the same text.
    void emptyRecord()
    {
        QCOMPARE(referenceHelpHtml(QJsonObject(), true), QString("<p>Справка для этой записи недоступна.</p>"));
        QCOMPARE(referenceHelpHtml(QJsonObject(), false), QString("<p>Справка для этой записи недоступна.</p>"));
    }

    void golden_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("expected");

        // A name does not stand in for the title: the heading stays empty, but the record is no
        // longer an empty one, so a full page comes back.
        QTest::newRow("name only") << QJsonObject{{"name", "x"}} << page(kBare);
        // Title, description and signature are all escaped, and the line break in the description
        // turns into a br tag.
        QTest::newRow("two-line description, entities")
            << QJsonObject{{"title", "a<b"}, {"description", "one\ntwo"}, {"signature", "T<int> & f()"}}
            << page("<h2>a&lt;b</h2><p>one<br>two</p><h3>Синтаксис</h3><pre>T&lt;int&gt; &amp; f()</pre>");
        // The list of variants needs at least two overloads; a single one leaves the page bare.
        QTest::newRow("one overload gives no variants")
            << QJsonObject{{"overloads", QJsonArray{"f(int)"}}} << page(kBare);
        QTest::newRow("two overloads") << QJsonObject{{"overloads", QJsonArray{"f(int)", "f(long)"}}}
                                       << page(kBare + "<h3>Варианты вызова</h3><pre>f(int)</pre><pre>f(long)</pre>");
        // With nothing but strings in the array the table is left out altogether. The next row
        // shows that a string does appear once an object stands beside it.
        QTest::newRow("string parameters only")
            << QJsonObject{{"parameters", QJsonArray{"pin", "mode"}}} << page(kBare);
        // A plain string spans both columns. The small type line, with the br before it, appears
        // only for a parameter that has a type, so "n" gets neither.
        QTest::newRow("mixed parameters")
            << QJsonObject{{"parameters",
                            QJsonArray{"free text",
                                       QJsonObject{{"name", "pin"}, {"type", "uint8_t"}, {"description", "номер"}},
                                       QJsonObject{{"name", "n"}, {"description", "a\nb"}}}}}
            << page(kBare
                    + "<h3>Аргументы</h3><table><tr><th>Имя</th><th>Описание</th></tr>"
                      "<tr><td colspan='2'>free text</td></tr>"
                      "<tr><td><code>pin</code><br><small>uint8_t</small></td><td>номер</td></tr>"
                      "<tr><td><code>n</code></td><td>a<br>b</td></tr></table>");
        // The presence of the returns key decides, not its content: the empty string is taken, and
        // the section is then dropped for being empty. The type serves as a fallback only when the
        // key is absent, as in the next row.
        QTest::newRow("empty returns hides returnType")
            << QJsonObject{{"returns", ""}, {"returnType", "int"}} << page(kBare);
        QTest::newRow("returnType without returns")
            << QJsonObject{{"returnType", "unsigned long"}} << page(kBare + "<h3>Результат</h3><p>unsigned long</p>");
        // Inside a pre block the newline stays as it is, unlike in the description, where it
        // becomes a br tag.
        QTest::newRow("example wins over snippet, newlines kept")
            << QJsonObject{{"example", "a < b\nc"}, {"snippet", "ignored"}}
            << page(kBare + "<h3>Применение</h3><pre>a &lt; b\nc</pre>");
        // The number 5 is present but is not a string, so the choice falls through to the snippet.
        QTest::newRow("snippet when example is no string")
            << QJsonObject{{"example", 5}, {"snippet", "s();"}} << page(kBare + "<h3>Применение</h3><pre>s();</pre>");
        // Of the four notes the empty string and the number 3 are skipped, which leaves two list
        // items.
        QTest::newRow("include, notes, boards")
            << QJsonObject{{"include", "Servo.h"}, {"notes", QJsonArray{"n1", "", 3, "n2"}}, {"boardSupport", "Uno"}}
            << page(kBare
                    + "<p><code>#include &lt;Servo.h&gt;</code></p><ul><li>n1</li><li>n2</li></ul>"
                      "<h3>Платы и режимы</h3><p>Uno</p>");
        QTest::newRow("notes as one string") << QJsonObject{{"notes", "one"}} << page(kBare + "<ul><li>one</li></ul>");
        // A missing line number prints as 0, and a missing library leaves the space before the
        // version in place, hence the leading blank in the expected text.
        QTest::newRow("source file without line")
            << QJsonObject{{"sourceFile", "Arduino.h"}, {"version", "1.8"}}
            << page(kBare + "<h3>Источник</h3><p> 1.8<br><code>Arduino.h:0</code></p>");
        // Without a version no space follows the library name, so the blank belongs to the version
        // part.
        QTest::newRow("library with line")
            << QJsonObject{{"library", "Servo"}, {"sourceFile", "Servo.h"}, {"sourceLine", 12}}
            << page(kBare + "<h3>Источник</h3><p>Servo<br><code>Servo.h:12</code></p>");
        QTest::newRow("link")
            << QJsonObject{{"sourceUrl", "https://example.org/a?b=1&c"}}
            << page(kBare + "<p><a href='https://example.org/a?b=1&amp;c'>Документация разработчика</a></p>");
        // The href value stands in single quotes, so a raw apostrophe would end the attribute
        // early; it has to come out as an entity.
        QTest::newRow("apostrophe in link")
            << QJsonObject{{"sourceUrl", "http://x.org/it's"}}
            << page(kBare + "<p><a href='http://x.org/it&#39;s'>Документация разработчика</a></p>");
        // The scheme is compared with case, so capitals give no link at all, just as a foreign
        // scheme does in the row below.
        QTest::newRow("capital scheme") << QJsonObject{{"sourceUrl", "HTTPS://x.org"}} << page(kBare);
        QTest::newRow("other scheme") << QJsonObject{{"sourceUrl", "javascript:alert(1)"}} << page(kBare);
    }

    void golden()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, expected);
        QCOMPARE(referenceHelpHtml(record, true), expected);
    }

    void sourceComment_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<bool>("shown");
        // Eighty characters, of which the first 50 are all "c". The first row's description starts
        // with those 50 and goes on differently, and the comment is still hidden, so the tail of
        // 30 plays no part. In the second row the texts part at the second character, and it is
        // shown.
        const QString comment80 = QString(50, 'c') + QString(30, 'x');
        QTest::newRow("repeats the first 50") << QString(50, 'c') + "different tail" << comment80 << false;
        QTest::newRow("differs within 50") << "c" + QString(60, 'd') << comment80 << true;
        // A comment shorter than 50 characters is compared over its whole length: the description
        // begins with it, so it would add nothing.
        QTest::newRow("short comment begins description") << "short note and more"
                                                          << "short note" << false;
        QTest::newRow("case matters") << "Short note"
                                      << "short note" << true;
    }

    void sourceComment()
    {
        QFETCH(QString, description);
        QFETCH(QString, comment);
        QFETCH(bool, shown);
        const QString html =
            referenceHelpHtml(QJsonObject{{"description", description}, {"sourceComment", comment}}, true);
        // Only the heading is looked for, since it appears or vanishes together with the comment.
        QCOMPARE(html.contains("<h3>Примечание разработчика библиотеки</h3>"), shown);
    }

    void darkUsesOnlyDarkColours()
    {
        const QJsonObject record{{"title", "t"}, {"signature", "s"}};
        const QString dark = referenceHelpHtml(record, false);
        // Both lists are needed: the dark colours must be there, and no light one may be left over
        // in the style.
        for (const char *c : {"#ececf0", "#252529", "#44444e", "#b5b5c1"})
            QVERIFY(dark.contains(c));
        for (const char *c : {"#203a31", "#edf3ec", "#c2d0c6", "#53665d"})
            QVERIFY(!dark.contains(c));
        QString light = referenceHelpHtml(record, true);
        // From the body tag on, the two pages are equal, so a theme may change the head only and
        // never the content.
        QCOMPARE(dark.mid(dark.indexOf("<body>")), light.mid(light.indexOf("<body>")));
    }

    void pagesParseAsHtml()
    {
        // Python's html.parser reads a full page; it reports the tags in order.
        const QJsonObject record{{"title", "T"},
                                 {"description", "d"},
                                 {"signature", "f()"},
                                 {"parameters", QJsonArray{QJsonObject{{"name", "p"}, {"description", "x"}}}},
                                 {"sourceUrl", "https://a.org/'q'"}};
        QProcess python;
        // The script prints one line per start tag and adds the href value where there is one. The
        // parser decodes entities, so the apostrophes of the link come back as plain characters in
        // the last expected entry.
        python.start("python3", {"-c", "import sys, html.parser\n"
                                       "class P(html.parser.HTMLParser):\n"
                                       "  def handle_starttag(self, t, a):\n"
                                       "    print(t, *[v for k, v in a if k == 'href'])\n"
                                       "P().feed(sys.stdin.read())\n"});
        QVERIFY(python.waitForStarted());
        python.write(referenceHelpHtml(record, true).toUtf8());
        // The script reads its input to the end before it parses. Without this close it would wait
        // for more, and waitForFinished would time out.
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished());
        const QStringList tags = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(
            tags,
            QStringList({"html",  "head", "meta", "style", "body", "h2", "p",    "h3", "pre", "h3",
                         "table", "tr",   "th",   "th",    "tr",   "td", "code", "td", "p",   "a https://a.org/'q'"}));
    }
};

QTEST_GUILESS_MAIN(TestReferenceHelp)
#include "tst_referencehelp.moc"
