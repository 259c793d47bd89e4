// The brick program's table of the user's lines: the lookup its fault handler
// makes, the table the build writes from the first link's line tables, and
// the check that keeps the first link where the second moved the code.

#include "../../runtime/brick/line_table.h"

#include "BuildFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace buildfixture;
using pellamy::detail::lineAt;
using pellamy::detail::LineEntry;

namespace {

const QString script = QStringLiteral(KV_SOURCE_DIR "/runtime/brick/program_lines.cmake");

// A stand-in for objdump or nm: prints the file named last on its command line.
QString printingTool(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("print-last"));
    // The loop leaves the last argument in "last" and ignores the options before it. A text file
    // given as the program thus becomes the tool's output, and no ARM tools are needed.
    writeFile(path, "#!/bin/sh\nfor a; do last=\"$a\"; done\ncat \"$last\"\n", true);
    return path;
}

// Runs the CMake script and returns true only for a normal exit with code 0. If cmake does not
// finish within a minute, the log is left untouched.
bool runScript(const QStringList &definitions, QString *log)
{
    QStringList arguments;
    for (const QString &d : definitions)
        arguments << QStringLiteral("-D") + d;
    // The definitions have to stand before -P, or CMake does not pass them to the script.
    arguments << QStringLiteral("-P") << script;
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"), arguments);
    if (!cmake.waitForFinished(60000))
        return false;
    *log = QString::fromUtf8(cmake.readAll());
    return cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
}

// The entries of a written table as "address:line".
QStringList entries(const QByteArray &source)
{
    static const QRegularExpression entry(QStringLiteral("\\{0x([0-9a-f]{8})u, (\\d+)\\}"));
    QStringList out;
    for (auto it = entry.globalMatch(QString::fromUtf8(source)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << QString::number(m.captured(1).toUInt(nullptr, 16), 16) + QLatin1Char(':') + m.captured(2);
    }
    return out;
}

} // namespace

class LineTableTest : public QObject
{
    Q_OBJECT

private slots:
    // The count lets one array of four entries stand for shorter tables as well.
    void lookup_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<quint64>("address");
        QTest::addColumn<int>("line");
        QTest::newRow("before the first entry") << 4 << quint64(0xfff) << 0;
        QTest::newRow("at the first entry") << 4 << quint64(0x1000) << 3;
        QTest::newRow("between entries") << 4 << quint64(0x1007) << 3;
        QTest::newRow("in a gap of other code") << 4 << quint64(0x100c) << 0;
        QTest::newRow("at an entry after a gap") << 4 << quint64(0x1010) << 7;
        QTest::newRow("just before the last entry") << 4 << quint64(0x101f) << 7;
        QTest::newRow("at the last entry") << 4 << quint64(0x1020) << 0;
        QTest::newRow("after the last entry") << 4 << quint64(0x80000) << 0;
        // A table cut short ends where its entries end.
        QTest::newRow("past a table without its closing entry") << 3 << quint64(0x1014) << 0;
        // An entry's range ends at the next entry's address. With no next entry there is no range,
        // so even an address just past the first entry gets 0.
        QTest::newRow("one entry only") << 1 << quint64(0x1004) << 0;
        QTest::newRow("empty table") << 0 << quint64(0x1000) << 0;
    }
    void lookup()
    {
        // QFETCH needs the exact types of the columns, so the casts to the lookup's own types come
        // later, in the call.
        QFETCH(int, count);
        QFETCH(quint64, address);
        QFETCH(int, line);
        const LineEntry table[] = {{0x1000, 3}, {0x1008, 0}, {0x1010, 7}, {0x1020, 0}};
        QCOMPARE(lineAt(table, std::size_t(count), std::uintptr_t(address)), long(line));
    }

    // A null table gives 0 even when the count claims five entries.
    void lookupWithoutTable() { QCOMPARE(lineAt(nullptr, 5, 0x1000), 0L); }

    // objdump's decoded line tables become the sorted table of the user's
    // lines: other files and other compilation units are not the user's code.
    void tableFromLineTables_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("expected");
        // The unit named here is one of those passed as UNITS, so in the rows that build on it the
        // file headings decide what is the user's code.
        const QByteArray head =
            "\nprogram.elf:     file format elf32-littlearm\n\nContents of the .debug_line section:\n\n"
            "CU: /b/student_wrapper.cpp:\n"
            "File name                            Line number    Starting address    View    Stmt\n\n";
        QTest::newRow("rows at one address: the last counts") << head
                                                                     + "/p/program.cpp:\n"
                                                                       "program.cpp        2     0x11cb8        x\n"
                                                                       "program.cpp        3     0x11cb8    1   x\n"
                                                                       "program.cpp        3     0x11cc4        x\n"
                                                                       "program.cpp        4     0x11cc8        x\n"
                                                                       "program.cpp        -     0x11cd0\n"
                                                              << QStringList{"11cb8:3", "11cc8:4", "11cd0:0"};
        QTest::newRow("inlined header code is not the user's")
            << head
                   + "/p/program.cpp:\n"
                     "program.cpp        9     0x11d00        x\n"
                     "\n/r/runtime/ev3.h:\n"
                     "ev3.h            430     0x11d08        x\n"
                     "\n/usr/include/c++/12/sstream:\n"
                     "sstream           72     0x11d10        x\n"
                     "\n/p/program.cpp:\n"
                     "program.cpp       10     0x11d18        x\n"
                     "program.cpp        -     0x11d20\n"
            << QStringList{"11d00:9", "11d08:0", "11d18:10", "11d20:0"};
        QTest::newRow("sequences out of order, one starting where another ends")
            << head
                   + "/p/program.cpp:\n"
                     "program.cpp       20     0x12000        x\n"
                     "program.cpp        -     0x12010\n"
                     "program.cpp        5     0x11000        x\n"
                     "program.cpp        -     0x12000\n"
            << QStringList{"11000:5", "12000:20", "12010:0"};
        QTest::newRow("a library's unit with line tables")
            << head
                   + "/p/program.cpp:\n"
                     "program.cpp        4     0x11000        x\n"
                     "program.cpp        -     0x11010\n"
                     "\nCU: ../sysdeps/arm/memcpy.c:\n"
                     "File name                            Line number    Starting address    View    Stmt\n"
                     "memcpy.c          40     0x20000        x\n"
                     "memcpy.c           -     0x20040\n"
            << QStringList{"11000:4", "11010:0"};
        // The file lies under the RUNTIME folder, so it is not the user's although its unit is.
        // With no user line at all the table is empty and has no closing entry either.
        QTest::newRow("the runtime's own sources") << head
                                                          + "/r/runtime/launcher.cpp:\n"
                                                            "launcher.cpp      12     0x11000        x\n"
                                                            "launcher.cpp       -     0x11010\n"
                                                   << QStringList{};
        // In CMake, square brackets can keep a semicolon between them from splitting a list, so a
        // path with brackets needs a row of its own.
        QTest::newRow("a BASIC program's lines, a path with a space and brackets")
            << head
                   + "/p/my [robot] 1/program.bas:\n"
                     "program.bas        3     0x11000        x\n"
                     "program.bas        -     0x11010\n"
            << QStringList{"11000:3", "11010:0"};
        // A program without line tables is no error: the script still succeeds and writes an empty
        // table.
        QTest::newRow("no line tables") << QByteArray("\nprogram.elf:     file format elf32-littlearm\n\n")
                                        << QStringList{};
    }
    void tableFromLineTables()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("lines.txt"), lines));
        QString log;
        QVERIFY2(runScript({"MODE=table", "OBJDUMP=" + printingTool(dir), "PROGRAM=" + dir.filePath("lines.txt"),
                            "OUTPUT=" + dir.filePath("program_lines.cpp"), "RUNTIME=/r/runtime",
                            "UNITS=/b/student_wrapper.cpp;/b/extra.cpp"},
                           &log),
                 qPrintable(log));
        const QByteArray table = readFile(dir.filePath("program_lines.cpp"));
        QCOMPARE(entries(table), expected);
        // The lookup goes by the count, so it must agree with the entries written, also when there
        // are none.
        QVERIFY2(table.contains(QByteArray("pellamy_line_count = ") + QByteArray::number(expected.size()) + ";"),
                 table.constData());
        // The finished table must not leave a temporary file beside it.
        QVERIFY(!QFileInfo::exists(dir.filePath("program_lines.cpp.part")));
    }

    // The second link keeps its table only where every function stayed put.
    void checkKeepsTheFirstLinkWhereCodeMoved_data()
    {
        QTest::addColumn<QByteArray>("firstSymbols");
        QTest::addColumn<QByteArray>("secondSymbols");
        QTest::addColumn<bool>("kept");
        // In nm's output T and t mark code, and R marks read-only data. The table itself is such
        // data, so its own address may change between the links.
        const QByteArray symbols = "00011cb8 T _Z5depthi\n00011d58 t main_helper\n00090000 R pellamy_line_table\n";
        QTest::newRow("code in place, data moved")
            << symbols << QByteArray("00011cb8 T _Z5depthi\n00011d58 t main_helper\n00090100 R pellamy_line_table\n")
            << true;
        // One function moves by four bytes, from 0x11cb8 to 0x11cbc, while the table stays where
        // it was. The addresses taken from the first link would no longer fit the code.
        QTest::newRow("a function moved")
            << symbols << QByteArray("00011cbc T _Z5depthi\n00011d58 t main_helper\n00090000 R pellamy_line_table\n")
            << false;
    }
    void checkKeepsTheFirstLinkWhereCodeMoved()
    {
        QFETCH(QByteArray, firstSymbols);
        QFETCH(QByteArray, secondSymbols);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        // The stand-in nm prints a program's "file" itself: its symbols.
        QVERIFY(writeFile(dir.filePath("first.elf"), firstSymbols));
        QVERIFY(writeFile(dir.filePath("program.elf"), secondSymbols));
        QString log;
        QVERIFY2(runScript({"MODE=check", "NM=" + printingTool(dir), "FIRST=" + dir.filePath("first.elf"),
                            "PROGRAM=" + dir.filePath("program.elf")},
                           &log),
                 qPrintable(log));
        // The script succeeds in both cases, so the result shows in the file: the second program
        // is either left alone or replaced by the bytes of the first.
        QCOMPARE(readFile(dir.filePath("program.elf")), kept ? secondSymbols : firstSymbols);
    }
};

QTEST_MAIN(LineTableTest)
#include "tst_linetable.moc"
