// Compiler output to located diagnostics: real g++ and clang++ output, the
// two hints, the file filter, columns, duplicates and ordering.

#include "sources/CompilerDiagnostics.h"

#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {

// Writes the text to path, has the compiler check it without producing output, and returns its
// stderr. The result is empty if the file cannot be opened, and also if the compiler does not
// start.
QString realOutput(const QString &compiler, const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    // Closing flushes the buffer, so the compiler reads the complete text.
    file.close();
    QProcess cc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale keeps the messages untranslated. The hints are recognised by their English
    // wording.
    env.insert("LC_ALL", "C");
    cc.setProcessEnvironment(env);
    cc.start(compiler, {"-fsyntax-only", path});
    cc.waitForFinished(60000);
    return QString::fromUtf8(cc.readAllStandardError());
}

// One row per diagnostic in array order, as line:start-end, " w" for a warning, then the message,
// for example "2:0-1 e". Lines count from 1 and columns from 0, with the end exclusive. An empty
// array gives an empty string.
QString summary(const QJsonArray &diagnostics)
{
    QStringList rows;
    for (const QJsonValue &v : diagnostics) {
        const QJsonObject d = v.toObject();
        // The message is inserted last, so a percent sequence in compiler text cannot be taken for
        // a marker by a later arg().
        rows.append(QStringLiteral("%1:%2-%3%4 %5")
                        .arg(d.value("line").toInt())
                        .arg(d.value("start").toInt())
                        .arg(d.value("end").toInt())
                        .arg(d.value("warning").toBool() ? " w" : "")
                        .arg(d.value("message").toString()));
    }
    return rows.join('\n');
}

} // namespace

// Two tests run an installed compiler to cover real wording. The table uses fixed output and needs
// none.
class CompilerDiagnosticsTest : public QObject
{
    Q_OBJECT

private slots:
    void realGccOutputGetsTheHints();
    void realClangOutputIsLocated();
    void table_data();
    void table();
};

void CompilerDiagnosticsTest::realGccOutputGetsTheHints()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("robot.cpp");
    const QByteArray text = "void turn(speed) {\n}\nint main() { turn(1); undefined_name = 2; }\n";
    const QString out = realOutput("g++", path, text);
    // Checks that g++ ran and used the wording behind the function hint, so that a failure here
    // points to the compiler and not to the parser.
    QVERIFY(out.contains("declared void"));
    const QJsonArray d = parseCompilerDiagnostics(out, path, QString::fromUtf8(text));
    QCOMPARE(summary(d),
             QStringLiteral("1:10-15 Ошибка объявления функции turn. Не указан тип параметра speed. Например, void "
                            "turn(int speed) {.\n"
                            "3:13-17 Имя turn не объявлено. Проверь написание и область видимости.\n"
                            "3:22-36 Имя undefined_name не объявлено. Проверь написание и область видимости."));
}

void CompilerDiagnosticsTest::realClangOutputIsLocated()
{
    // clang++ is optional and its absence skips the test, whereas the g++ test fails without g++.
    if (QStandardPaths::findExecutable("clang++").isEmpty())
        QSKIP("clang++ is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("robot.cpp");
    const QByteArray text = "int main()\n{\n    int x = 1;\n    return y;\n}\n";
    const QJsonArray d = parseCompilerDiagnostics(realOutput("clang++", path, text), path, QString::fromUtf8(text));
    // Four spaces and "return " put y at column 11. This wording has no hint, so the message
    // passes through unchanged.
    QCOMPARE(summary(d), QStringLiteral("4:11-12 use of undeclared identifier 'y'"));
}

void CompilerDiagnosticsTest::table_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The output names only p.cpp while the path is /x/p.cpp, so the bare file name is enough for
    // a match.
    QTest::newRow("no column: start 0, end behind the word") << "p.cpp:1: error: bad"
                                                             << "/x/p.cpp"
                                                             << "foo(1);"
                                                             << "1:0-3 bad";
    QTest::newRow("no column, line opens with a sign") << "p.cpp:1: error: bad"
                                                       << "p.cpp"
                                                       << "(x"
                                                       << "1:0-1 bad";
    // Column 40 in a line of three characters is pulled back to the last one, giving 2-3.
    QTest::newRow("column past the end") << "p.cpp:1:40: error: e"
                                         << "p.cpp"
                                         << "abc"
                                         << "1:2-3 e";
    // Even an empty line gets a range one character wide, so start and end never coincide.
    QTest::newRow("empty line") << "p.cpp:1:5: error: e"
                                << "p.cpp"
                                << ""
                                << "1:0-1 e";
    QTest::newRow("fatal is an error; notes and headers dropped")
        << "p.cpp:1:1: fatal error: gone.h: No such file\np.cpp:1:1: note: here\nev3.h:3:1: error: other"
        << "p.cpp"
        << "#include <gone.h>"
        << "1:0-1 gone.h: No such file";
    // The text has two lines, so both 0 and 3 are outside it and the diagnostics are dropped, not
    // moved to a valid line.
    QTest::newRow("line out of range") << "p.cpp:0:1: error: a\np.cpp:3:1: error: b"
                                       << "p.cpp"
                                       << "x\ny"
                                       << "";
    // Equal line, column and message collapse into one row. The same message at column 3 is kept,
    // with start 2.
    QTest::newRow("duplicates at one column only") << "p.cpp:1:1: error: e\np.cpp:1:1: error: e\np.cpp:1:3: error: e"
                                                   << "p.cpp"
                                                   << "a b"
                                                   << "1:0-1 e\n1:2-3 e";
    // The warning comes first in the output and on the earlier line, yet it is listed last. In "w
    // w" the first letter is the mark and the second the message.
    QTest::newRow("errors before warnings") << "p.cpp:1:1: warning: w\np.cpp:2:1: error: e"
                                            << "p.cpp"
                                            << "a\nb"
                                            << "2:0-1 e\n1:0-1 w w";
    // The same wording in an error would be replaced by the hint about an undeclared name.
    QTest::newRow("warnings keep their text") << "p.cpp:1:1: warning: 'q' was not declared in this scope"
                                              << "p.cpp"
                                              << "q"
                                              << "1:0-1 w 'q' was not declared in this scope";
    // The quotes are multi-byte in UTF-8, so the literal has to go through fromUtf8() for the name
    // abc to be picked out.
    QTest::newRow("typographic quotes") << QString::fromUtf8("p.cpp:1:1: error: \u2018abc\u2019 undeclared") << "p.cpp"
                                        << "abc"
                                        << QString::fromUtf8(
                                               "1:0-3 Имя abc не объявлено. Проверь написание и область видимости.");
    QTest::newRow("other letter case dropped") << "P.cpp:1:1: error: e"
                                               << "/x/p.cpp"
                                               << "a"
                                               << "";
    // kv_editor is accepted for the open file although it does not match the path.
    QTest::newRow("full path and editor names kept") << "/x/p.cpp:1:1: error: a\nkv_editor:1:1: error: b"
                                                     << "/x/p.cpp"
                                                     << "a"
                                                     << "1:0-1 a\n1:0-1 b";
}

void CompilerDiagnosticsTest::table()
{
    QFETCH(QString, output);
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(summary(parseCompilerDiagnostics(output, path, text)), expected);
}

QTEST_MAIN(CompilerDiagnosticsTest)
#include "tst_CompilerDiagnostics.moc"
