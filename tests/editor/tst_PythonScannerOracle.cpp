/*
 * Runs one standard library module at a time through the editor's Python highlighter and through a
 * python3 process, and compares the two character by character. Both results are brought to one
 * form, a list with one string per line that holds S, C or a blank for each character: the
 * highlighter's from the colours on the text blocks, the tokenizer's from the token positions it
 * prints. Without python3 the whole test is skipped, without a module only its row.
 */
#include "editor/CodeEditor.h"
#include "editor/CppHighlighter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

// The Python scanner's string and comment spans against Python's own tokenize.
class PythonScannerOracleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void spansEqualTokenize_data();
    void spansEqualTokenize();

private:
    QString python;
};

namespace {

// Prints "kind row col endrow endcol" for each string and comment token, the
// string's prefix letters left out.
const char *const tokenLister = R"(
import sys, tokenize
with open(sys.argv[1], 'rb') as f:
    for t in tokenize.tokenize(f.readline):
        if t.type not in (tokenize.STRING, tokenize.COMMENT):
            continue
        (r, c), (er, ec) = t.start, t.end
        if t.type == tokenize.STRING:
            c += len(t.string) - len(t.string.lstrip('rRbBuUfF'))
        print('S' if t.type == tokenize.STRING else 'C', r, c, er, ec)
)";

// 'S', 'C' or ' ' for every character of every line.
QStringList classesFromHighlighter(QTextDocument *document, const QColor &string, const QColor &comment)
{
    QStringList lines;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        // One mark per UTF-16 unit, the unit in which the format ranges count as well.
        QString line(block.text().size(), QLatin1Char(' '));
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            const QColor colour = range.format.foreground().color();
            // A foreground in neither colour writes a blank over what an earlier range left, so
            // where ranges overlap the later one decides.
            const QChar mark = colour == string ? QLatin1Char('S') : colour == comment ? QLatin1Char('C') : QChar();
            for (int i = range.start; i < range.start + range.length && i < line.size(); ++i)
                line[i] = mark.isNull() ? QLatin1Char(' ') : mark;
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

void PythonScannerOracleTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Strings and comments are recognised by exact colour, so the theme is settled before an
    // editor exists.
    qApp->setProperty("studioLightTheme", false);
    python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // A skip in initTestCase skips the data rows too, so the test function can take the path as
    // found.
    if (python.isEmpty())
        QSKIP("python3 is not installed");
}

void PythonScannerOracleTest::spansEqualTokenize_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : {"textwrap.py", "shlex.py", "string.py", "tokenize.py", "configparser.py", "argparse.py",
                             "pydoc.py", "inspect.py"})
        QTest::newRow(name) << QStringLiteral("/usr/lib/python3.11/") + QString::fromLatin1(name);
}

void PythonScannerOracleTest::spansEqualTokenize()
{
    QFETCH(QString, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("standard library file missing");
    const QString text = QString::fromUtf8(file.readAll());

    QProcess lister;
    lister.start(python, {QStringLiteral("-c"), QString::fromUtf8(tokenLister), path});
    QVERIFY(lister.waitForFinished(60000));
    // An exception in the script ends it with a non-zero exit code, which stops the row before a
    // partial list is compared.
    QCOMPARE(lister.exitCode(), 0);

    studio::CodeEditor editor;
    editor.setLanguage(QStringLiteral("python"));
    editor.setPlainText(text);
    // Lines beyond the first chunk are coloured when needed.
    editor.syntaxHighlighter()->highlightThrough(editor.document()->lastBlock());
    const QStringList ours = classesFromHighlighter(editor.document(), QColor("#c3e88d"), QColor("#85c990"));

    // Blank lines of the same lengths as ours, so that the two lists can be compared index by
    // index.
    QStringList expected;
    for (const QString &line : ours)
        expected.append(QString(line.size(), QLatin1Char(' ')));
    const QStringList rows =
        QString::fromUtf8(lister.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char(' '));
        const QChar kind = f.at(0).at(0);
        const int r = f.at(1).toInt() - 1, c = f.at(2).toInt(), er = f.at(3).toInt() - 1, ec = f.at(4).toInt();
        for (int line = r; line <= er && line < expected.size(); ++line) {
            const int from = line == r ? c : 0;
            const int to = line == er ? ec : int(expected[line].size());
            for (int i = from; i < to && i < expected[line].size(); ++i)
                expected[line][i] = kind;
        }
    }
    // Two lists of blanks would be equal as well, so both sides must first show that they found
    // something.
    QVERIFY(rows.size() > 20);
    QVERIFY(ours.join(QString()).count(QLatin1Char('S')) > 100);
    // Only a line with such text is left out; a long string that runs through it is still compared
    // on its other lines.
    for (int line = 0; line < ours.size(); ++line) {
        // Non-BMP text would shift tokenize's code-point columns.
        if (editor.document()->findBlockByNumber(line).text().contains(
                QRegularExpression(QStringLiteral("[\\x{d800}-\\x{dfff}]"))))
            continue;
        QVERIFY2(
            ours.at(line) == expected.at(line),
            qPrintable(QStringLiteral("line %1:\n%2\nours     %3\ntokenize %4")
                           .arg(line + 1)
                           .arg(editor.document()->findBlockByNumber(line).text(), ours.at(line), expected.at(line))));
    }
}

// The macro supplies the application object that the theme property and the editor widget need.
// The moc include has to follow because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(PythonScannerOracleTest)
#include "tst_PythonScannerOracle.moc"
