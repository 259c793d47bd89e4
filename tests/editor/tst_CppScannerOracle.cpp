/*
 * Colours C++ sources with the editor's highlighter and with the HTML one, and compares the string
 * and comment characters with the spans that clang_spans.py prints. Both sides are reduced to one
 * mark string per source line, so a mismatch can be shown right under the line. Literal prefixes
 * and suffixes become '?' on clang's side, and the tests copy those '?' over their own marks
 * before comparing. Both tests run on the same paths, and initTestCase skips them all when a
 * needed program is not installed.
 */
#include "editor/CodeEditor.h"
#include "editor/CppHighlighter.h"
#include "editor/Ev3CommandPage.h"

#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

// The C-family scanner's string and comment spans against clang's raw tokens.
class CppScannerOracleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void spansEqualClang_data();
    void spansEqualClang();
    // QTest finds a test's data function by the name plus "_data", so this forwarder gives the
    // HTML test the same rows.
    void htmlSpansEqualClang_data() { spansEqualClang_data(); }
    void htmlSpansEqualClang();
};

namespace {

// Reads the colours back from the layout formats of each block, so the highlighter must have
// covered the whole document first: a block not yet coloured would come out as spaces.
QStringList classesFromHighlighter(QTextDocument *document)
{
    // The colour alone tells a string from a comment here. Both values must match what the
    // highlighter uses with the light theme off, which initTestCase sets.
    const QColor string(QStringLiteral("#c3e88d"));
    const QColor comment(QStringLiteral("#85c990"));
    QStringList lines;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        QString line(block.text().size(), QLatin1Char(' '));
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            // A format without a foreground leaves the marks of earlier ranges alone. One with a
            // foreground overwrites them, even with a space.
            if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            const QColor colour = range.format.foreground().color();
            const QChar mark = colour == string    ? QLatin1Char('S')
                               : colour == comment ? QLatin1Char('C')
                                                   : QLatin1Char(' ');
            // The second bound keeps a range that reaches past the block's text from writing
            // outside the line.
            for (int i = range.start; i < range.start + range.length && i < line.size(); ++i)
                line[i] = mark;
        }
        lines.append(line);
    }
    return lines;
}

// 'S' and 'C' per character of highlightCodeHtml's string and comment spans.
QStringList classesFromHtml(const QString &html, const QString &text)
{
    const QString string = QStringLiteral("#c3e88d");
    // The HTML output has a comment colour of its own, not the one classesFromHighlighter looks
    // for.
    const QString comment = QStringLiteral("#67778e");
    QString marks;
    marks.reserve(text.size());
    // Matches either a coloured span (groups 1 and 2) or a run of plain text (group 3). The lazy
    // match ends at the first closing tag, so spans must not nest, and the dot has to match
    // newlines for block comments. The inside of any other tag would count as plain text and upset
    // the length check below.
    static const QRegularExpression piece(QStringLiteral("<span style=\"color:(#[0-9a-f]{6})\">(.*?)</span>|([^<]+)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = piece.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString slice = m.capturedStart(3) >= 0 ? m.captured(3) : m.captured(2);
        // Each entity stands for one source character, so it must shrink to one before marks are
        // counted. "&amp;" goes last: the source text "&lt;" arrives as "&amp;lt;" and must give
        // four marks, while decoding "&amp;" first would turn it into "<" and give one.
        slice.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#x27;"), QLatin1String("'"))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QChar mark = m.captured(1) == string    ? QLatin1Char('S')
                           : m.captured(1) == comment ? QLatin1Char('C')
                                                      : QLatin1Char(' ');
        marks += QString(slice.size(), mark);
    }
    // With a different length every later mark would be shifted. The empty list makes the caller's
    // size comparison fail instead.
    if (marks.size() != text.size())
        return {};
    QStringList lines;
    qsizetype start = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        lines.append(marks.mid(start, line.size()));
        // The marks cover the newlines too, so the next line starts one past the end of this one:
        // for "ab\nc" the slices begin at 0 and 3.
        start += line.size() + 1;
    }
    return lines;
}

// clang's classes per character: 'S', 'C', ' ', or '?' over literal prefixes and suffixes.
QStringList classesFromClang(const QString &path, const QStringList &lengths)
{
    QProcess lister;
    lister.start(QStringLiteral("python3"), {QStringLiteral(KV_TEST_DATA_DIR "/clang_spans.py"), path});
    // A script that does not start, runs over two minutes or exits with an error gives an empty
    // list, which the caller notices by its size.
    if (!lister.waitForFinished(120000) || lister.exitCode() != 0)
        return {};
    QStringList expected;
    for (const QString &line : lengths)
        expected.append(QString(line.size(), QLatin1Char(' ')));
    const QStringList rows =
        QString::fromUtf8(lister.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char(' '));
        const QChar kind = f.at(0).at(0);
        // A row holds the kind, the line from 1, the column from 0, the prefix and suffix lengths,
        // the number of further lines and an end value. "S 3 4 1 0 0 6" gives r = 2, c = 4, er = 2
        // and ec = 10: column 4 becomes '?' and columns 5 to 9 become 'S'.
        const int r = f.at(1).toInt() - 1, c = f.at(2).toInt(), prefix = f.at(3).toInt(), suffix = f.at(4).toInt();
        const int er = r + f.at(5).toInt();
        // The end value is a length from the token's start when the token stays on one line, but a
        // column on the last line when it spans several.
        const int ec = er == r ? c + f.at(6).toInt() : f.at(6).toInt();
        for (int line = r; line <= er && line < expected.size(); ++line) {
            const int from = line == r ? c : 0;
            const int to = line == er ? ec : int(expected[line].size());
            for (int i = from; i < to && i < expected[line].size(); ++i)
                expected[line][i] =
                    (line == r && i < c + prefix) || (line == er && i >= ec - suffix) ? QLatin1Char('?') : kind;
        }
    }
    return expected;
}

} // namespace

void CppScannerOracleTest::htmlSpansEqualClang()
{
    QFETCH(QString, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("header missing");
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QStringList ours = classesFromHtml(studio::highlightCodeHtml(text, false), text);
    // Splitting gives at least one line, so an empty list from a failed conversion stops here,
    // before the loop indexes by line. The same goes for clang's list below.
    QCOMPARE(ours.size(), lines.size());
    const QStringList expected = classesFromClang(path, lines);
    QCOMPARE(expected.size(), lines.size());
    for (int line = 0; line < lines.size(); ++line) {
        // Any character outside ASCII takes more UTF-8 bytes than UTF-16 units, so unequal sizes
        // mean that columns and indexes drift apart on this line.
        if (lines.at(line).toUtf8().size() != lines.at(line).size())
            continue; // clang's columns count bytes
        QString mine = ours.at(line);
        // Takes over clang's '?' so that the colour of a prefix or suffix, which the two sides may
        // class differently, cannot fail the line.
        for (int i = 0; i < mine.size(); ++i) {
            if (expected.at(line).at(i) == QLatin1Char('?'))
                mine[i] = QLatin1Char('?');
        }
        QVERIFY2(mine == expected.at(line), qPrintable(QStringLiteral("line %1:\n%2\nours  %3\nclang %4")
                                                           .arg(line + 1)
                                                           .arg(lines.at(line), mine, expected.at(line))));
    }
}

void CppScannerOracleTest::initTestCase()
{
    // Test mode points QStandardPaths at separate locations, away from the user's own settings and
    // data.
    QStandardPaths::setTestModeEnabled(true);
    // Has to be set before any highlighter runs, since the expected colours are those of the dark
    // theme.
    qApp->setProperty("studioLightTheme", false);
    if (QStandardPaths::findExecutable(QStringLiteral("clang-14")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("clang-14 or python3 is not installed");
}

void CppScannerOracleTest::spansEqualClang_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("fixtures") << QStringLiteral(KV_TEST_DATA_DIR "/literals.cpp");
    // These are libstdc++ headers at a fixed path. On a system without one of them, only the rows
    // of that header are skipped.
    for (const char *name :
         {"bits/stl_algo.h", "bits/basic_string.h", "bits/regex_scanner.tcc", "bits/locale_facets.tcc", "bits/chrono.h",
          "bits/regex_compiler.tcc", "iomanip", "charconv", "ext/pointer.h"})
        QTest::newRow(name) << QStringLiteral("/usr/include/c++/12/") + QString::fromLatin1(name);
}

void CppScannerOracleTest::spansEqualClang()
{
    QFETCH(QString, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("header missing");
    const QString text = QString::fromUtf8(file.readAll());

    QProcess lister;
    lister.start(QStringLiteral("python3"), {QStringLiteral(KV_TEST_DATA_DIR "/clang_spans.py"), path});
    // Here a failing script is reported at the step that failed, whereas classesFromClang turns it
    // into an empty list.
    QVERIFY(lister.waitForFinished(120000));
    QCOMPARE(lister.exitCode(), 0);

    studio::CodeEditor editor;
    editor.setPlainText(text);
    // Lines beyond the first chunk are coloured when needed.
    editor.syntaxHighlighter()->highlightThrough(editor.document()->lastBlock());
    const QStringList ours = classesFromHighlighter(editor.document());

    QStringList expected;
    // setPlainText makes one block per source line, so the script's line numbers index this list
    // as well as ours.
    for (const QString &line : ours)
        expected.append(QString(line.size(), QLatin1Char(' ')));
    const QStringList rows =
        QString::fromUtf8(lister.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Guards against a listing that is empty or nearly so, which would leave the expected marks
    // blank and say little about the scanner.
    QVERIFY(rows.size() > 5);
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char(' '));
        const QChar kind = f.at(0).at(0);
        const int r = f.at(1).toInt() - 1, c = f.at(2).toInt(), prefix = f.at(3).toInt(), suffix = f.at(4).toInt();
        const int er = r + f.at(5).toInt();
        const int ec = er == r ? c + f.at(6).toInt() : f.at(6).toInt();
        for (int line = r; line <= er && line < expected.size(); ++line) {
            const int from = line == r ? c : 0;
            const int to = line == er ? ec : int(expected[line].size());
            for (int i = from; i < to && i < expected[line].size(); ++i)
                expected[line][i] =
                    (line == r && i < c + prefix) || (line == er && i >= ec - suffix) ? QLatin1Char('?') : kind;
        }
    }
    for (int line = 0; line < ours.size(); ++line) {
        // clang's columns count bytes.
        const QString source = editor.document()->findBlockByNumber(line).text();
        if (source.toUtf8().size() != source.size())
            continue;
        QString mine = ours.at(line);
        for (int i = 0; i < mine.size(); ++i) {
            if (expected.at(line).at(i) == QLatin1Char('?'))
                mine[i] = QLatin1Char('?');
        }
        QVERIFY2(
            mine == expected.at(line),
            qPrintable(
                QStringLiteral("line %1:\n%2\nours  %3\nclang %4").arg(line + 1).arg(source, mine, expected.at(line))));
    }
}

QTEST_MAIN(CppScannerOracleTest)
#include "tst_CppScannerOracle.moc"
