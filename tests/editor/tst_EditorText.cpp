/*
 * Checks the editor's text helpers on small inputs: occurrence search, range cursors, colour
 * blending and theming, command names and signatures, and the bundled code font. Search and
 * signature cases are rows of a data function that QTest feeds to the test one by one, while the
 * other tests state their expectations in place. The tests hand no results to each other, but the
 * font test registers its font for the whole application.
 */
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/EditorText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QTextDocument>

#include <cmath>

class EditorTextTest : public QObject
{
    Q_OBJECT

private slots:
    void occurrences_data();
    void occurrences();
    void rangeCursorSelects();
    void blend();
    void bundledFontWithoutLigatures();
    void themedColoursReachContrast();
    void signatures_data();
    void signatures();
};

void EditorTextTest::occurrences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QList<int>>("starts");
    // The newline takes one position, so the second line starts at 10. The 'a' at 4 is followed by
    // '_' and the one at 12 by 'b', so neither is a whole word.
    QTest::newRow("whole word between punctuation") << "x(a,a_b);\na.ab a"
                                                    << "a" << true << true << QList<int>{2, 10, 15};
    // Word limits must hold for letters outside ASCII: at 6 a Cyrillic letter follows the needle
    // and at 13 an underscore does, which leaves 0 and 22.
    QTest::newRow("Cyrillic identifiers") << "мотор моторА мотор_1 (мотор)"
                                          << "мотор" << true << true << QList<int>{0, 22};
    // The dot stands for itself, so "axb" at 4 is no match.
    QTest::newRow("metacharacters literal") << "a.b axb (a.b)"
                                            << "a.b" << true << false << QList<int>{0, 9};
    // An unescaped "f(" would not even be a valid regular expression.
    QTest::newRow("parenthesis") << "f(x) f("
                                 << "f(" << true << false << QList<int>{0, 5};
    QTest::newRow("case-insensitive") << "Wait wait WAIT"
                                      << "wait" << false << true << QList<int>{0, 5, 10};
    QTest::newRow("case-sensitive") << "Wait wait WAIT"
                                    << "wait" << true << true << QList<int>{5};
    // The search goes on after the end of a match, so the "aa" at 1 is not reported.
    QTest::newRow("no overlap") << "aaaa"
                                << "aa" << true << false << QList<int>{0, 2};
    // An empty needle gives no ranges, not one at every position.
    QTest::newRow("empty needle") << "abc"
                                  << "" << true << false << QList<int>{};
}

void EditorTextTest::occurrences()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(QList<int>, starts);
    QTextDocument document(text);
    QList<int> actual;
    for (const studio::TextRange &range : studio::findTextOccurrences(&document, needle, caseSensitive, wholeWord)) {
        // The end of a range is exclusive, so its length equals that of the needle.
        QCOMPARE(range.end - range.start, int(needle.size()));
        actual.append(range.start);
    }
    QCOMPARE(actual, starts);
}

void EditorTextTest::rangeCursorSelects()
{
    QTextDocument document(QStringLiteral("hello world"));
    // The range is half-open: 'w' is at 6 and 'd' at 10. The anchor belongs at the start and the
    // position at the end, which selectedText alone would not show.
    const QTextCursor cursor = studio::rangeCursor(&document, {6, 11});
    QCOMPARE(cursor.selectedText(), QStringLiteral("world"));
    QCOMPARE(cursor.anchor(), 6);
    QCOMPARE(cursor.position(), 11);
}

void EditorTextTest::blend()
{
    // The inputs are nearly transparent, with alphas 10 and 20, yet the blend must come out fully
    // opaque.
    const QColor grey = studio::blendColor(QColor(0, 0, 0, 10), QColor(255, 255, 255, 20), 0.5);
    // QColor keeps 16 bits a channel.
    QVERIFY(std::abs(grey.redF() - 0.5f) < 1e-4f);
    QVERIFY(std::abs(grey.greenF() - 0.5f) < 1e-4f);
    QVERIFY(std::abs(grey.blueF() - 0.5f) < 1e-4f);
    QCOMPARE(grey.alphaF(), 1.0f);
    // An amount of 0 gives the first colour.
    QCOMPARE(studio::blendColor(Qt::red, Qt::blue, 0.0).rgb(), QColor(Qt::red).rgb());
}

void EditorTextTest::themedColoursReachContrast()
{
    // Turns an sRGB channel from 0 to 1 into linear light, as the WCAG contrast formula needs; the
    // weights below then add up the three channels.
    const auto linear = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
    const auto luminance = [&](const QColor &c) {
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double background = luminance(QColor("#d8ddd4"));
    for (const char *name : {"#adbdcf", "#ffd17a", "#f4cf77", "#82aaff"}) {
        const QColor base(QString::fromLatin1(name));
        const QColor themed = studio::themedCategoryColor(base, true);
        // The themed colour is darker than the background, so the background goes on top of the
        // ratio. Its luminance is about 0.71, so 5.2 asks for a themed luminance of about 0.096 or
        // less.
        QVERIFY2((background + 0.05) / (luminance(themed) + 0.05) >= 5.2, name);
        // Only the lightness may move noticeably: the hue, on a scale from 0 to 1, has to stay
        // within 0.01.
        QVERIFY(std::abs(themed.hslHueF() - base.hslHueF()) < 0.01f);
        QCOMPARE(studio::themedCategoryColor(base, false), base);
    }
    // Black has no hue and already exceeds the contrast, so it must pass through unchanged.
    QCOMPARE(studio::themedCategoryColor(Qt::black, true).rgb(), QColor(Qt::black).rgb());
    // Neither string names a colour, and the result is an invalid QColor, not a fallback.
    QVERIFY(!studio::themeColor("#12", "nope", true).isValid());
    QCOMPARE(studio::themeColor("#010203", "#040506", false), QColor("#010203"));
}

void EditorTextTest::signatures_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("signature");
    QTest::newRow("signature wins") << QJsonObject{{"name", "f"}, {"signature", "f(x)"}} << "f"
                                    << "f(x)";
    // This id wins over the name and gives "sgn". Without "args" the signature is empty, unlike
    // the next row, where an empty array gives "wait()".
    QTest::newRow("sgn") << QJsonObject{{"id", "control.sgn"}, {"name", "x"}} << "sgn"
                         << "";
    QTest::newRow("id when no name") << QJsonObject{{"id", "wait"}, {"name", ""}, {"args", QJsonArray{}}} << "wait"
                                     << "wait()";
    // JSON values are written as Python literals: true becomes True, null becomes None, and a
    // quote inside a string gets a backslash.
    QTest::newRow("arg values")
        << QJsonObject{{"name", "go"},
                       {"args", QJsonArray{QJsonObject{{"value", true}}, QJsonObject{{"value", QJsonValue::Null}},
                                           QJsonObject{{"value", 1.5}}, QJsonObject{{"value", "a\"b"}}}}}
        << "go"
        << "go(True, None, 1.5, \"a\\\"b\")";
}

void EditorTextTest::signatures()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QString, name);
    QFETCH(QString, signature);
    QCOMPARE(studio::commandName(entry), name);
    QCOMPARE(studio::commandSignature(entry), signature);
}

void EditorTextTest::bundledFontWithoutLigatures()
{
    QFile file(QStringLiteral(":/fonts/JetBrainsMonoNL-Regular.ttf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Registration returns -1 for data Qt cannot use as a font. The family check below also pins
    // the exact name by which the later QFont lookups find it.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id).value(0), QStringLiteral("JetBrains Mono NL"));
    QVERIFY(QFile::exists(QStringLiteral(":/fonts/JetBrainsMonoNL-Bold.ttf")));
    // The licence entry of the name table stays.
    QVERIFY(data.contains(QByteArray::fromHex("0053004900")) || data.contains("SIL Open Font License"));
    // Without Consolas on this system the editor takes the bundled font.
    if (QFontInfo(QFont(QStringLiteral("Consolas"))).family().compare(QStringLiteral("Consolas"), Qt::CaseInsensitive)
        != 0)
        QCOMPARE(studio::editorFont().family(), QStringLiteral("JetBrains Mono NL"));
    // "->" and "!=" are drawn with the glyphs of "-", ">", "!" and "=" alone:
    // no contextual ligature parts replace them.
    const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("JetBrains Mono NL")));
    QTextLayout layout(QStringLiteral("->!="), QFont(QStringLiteral("JetBrains Mono NL")));
    // The layout has no glyph runs until a line has been created between these two calls.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> shaped;
    for (const QGlyphRun &run : layout.glyphRuns())
        shaped += run.glyphIndexes();
    // glyphIndexesForString looks up each character without shaping, while the layout applies the
    // font's substitutions. Equal lists therefore mean that shaping replaced none of the four
    // glyphs.
    QCOMPARE(shaped, raw.glyphIndexesForString(QStringLiteral("->!=")));
}

QTEST_MAIN(EditorTextTest)
#include "tst_EditorText.moc"
