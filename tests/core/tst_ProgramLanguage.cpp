/*
 * Checks the tables that tie a ProgramLanguage to its key, its source and header suffixes and the
 * suffix of a new program. Most tests take rows of a text and an expected language, held as int so
 * that -1 can stand for no result. Keys are matched exactly while suffixes ignore case, and a
 * suffix is passed without its dot. Several suffixes can lead to one language, but only one of
 * them is given to a new program, so reading and writing are tested separately.
 */
#include "core/ProgramLanguage.h"

#include <QtTest>

using namespace studio;

class ProgramLanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void languageKeys_data();
    void languageKeys();
    void suffixes_data();
    void suffixes();
    void newProgramSuffixes();
    void ownSuffixes_data();
    void ownSuffixes();
    void paths_data();
    void paths();
    void headers_data();
    void headers();
    void suffixLists();
};

void ProgramLanguageTest::languageKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("language"); // -1: no language
    QTest::newRow("cpp") << "cpp" << int(ProgramLanguage::Cpp);
    QTest::newRow("c") << "c" << int(ProgramLanguage::C);
    QTest::newRow("python") << "python" << int(ProgramLanguage::Python);
    QTest::newRow("nxc") << "nxc" << int(ProgramLanguage::Nxc);
    QTest::newRow("basic") << "basic" << int(ProgramLanguage::Basic);
    QTest::newRow("ino") << "ino" << int(ProgramLanguage::Ino);
    // Neither other case nor a shortened key is accepted; "blocks" is a program kind but not a
    // language.
    QTest::newRow("upper case") << "Python" << -1;
    QTest::newRow("prefix") << "pyth" << -1;
    QTest::newRow("visual kind") << "blocks" << -1;
    QTest::newRow("empty") << "" << -1;
}

void ProgramLanguageTest::languageKeys()
{
    QFETCH(QString, key);
    QFETCH(int, language);
    const std::optional<ProgramLanguage> read = programLanguageOf(key);
    QCOMPARE(read ? int(*read) : -1, language);
    // A key that was read must be written back letter for letter.
    if (read)
        QCOMPARE(programLanguageKey(*read), key);
}

void ProgramLanguageTest::suffixes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("language"); // -1: not a program source
    QTest::newRow("cpp") << "cpp" << int(ProgramLanguage::Cpp);
    QTest::newRow("cc") << "cc" << int(ProgramLanguage::Cpp);
    QTest::newRow("cxx") << "cxx" << int(ProgramLanguage::Cpp);
    QTest::newRow("c") << "c" << int(ProgramLanguage::C);
    // Some toolchains take a capital .C for C++; here case is ignored, so it is plain C.
    QTest::newRow("upper C") << "C" << int(ProgramLanguage::C);
    QTest::newRow("py") << "py" << int(ProgramLanguage::Python);
    QTest::newRow("mixed case") << "Py" << int(ProgramLanguage::Python);
    QTest::newRow("nxc") << "nxc" << int(ProgramLanguage::Nxc);
    QTest::newRow("bas") << "bas" << int(ProgramLanguage::Basic);
    QTest::newRow("sb") << "sb" << int(ProgramLanguage::Basic);
    QTest::newRow("bp") << "bp" << int(ProgramLanguage::Basic);
    QTest::newRow("ino") << "ino" << int(ProgramLanguage::Ino);
    // A circuit project counts as Ino source when read, although programSourceSuffixesOf(Ino) does
    // not list it.
    QTest::newRow("circuit") << "kvcircuit" << int(ProgramLanguage::Ino);
    // Headers are not program sources; programLanguageOfHeaderSuffix() answers for them.
    QTest::newRow("header") << "h" << -1;
    QTest::newRow("with its dot") << ".py" << -1;
    QTest::newRow("language key") << "python" << -1;
    QTest::newRow("blocks") << "qlblocks" << -1;
    QTest::newRow("empty") << "" << -1;
}

void ProgramLanguageTest::suffixes()
{
    QFETCH(QString, suffix);
    QFETCH(int, language);
    const std::optional<ProgramLanguage> read = programLanguageOfSuffix(suffix);
    QCOMPARE(read ? int(*read) : -1, language);
}

// A new program's suffix names its own language again.
void ProgramLanguageTest::newProgramSuffixes()
{
    // The position in this list is the enum value: 0 is Cpp and 5 is Ino. Reordering
    // ProgramLanguage or inserting into it breaks the cast below unless this list changes with it.
    const QStringList expected = {".cpp", ".c", ".py", ".nxc", ".bas", ".ino"};
    for (int i = 0; i < expected.size(); ++i) {
        const auto language = ProgramLanguage(i);
        QCOMPARE(programLanguageSuffix(language), expected.at(i));
        // mid(1) drops the dot, since programLanguageOfSuffix() finds nothing for ".py". The view
        // stays valid because it points into the list, which outlives the call.
        QCOMPARE(programLanguageOfSuffix(QStringView(expected.at(i)).mid(1)), language);
    }
}

void ProgramLanguageTest::ownSuffixes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("language"); // -1: no language's new-program suffix
    QTest::newRow("cpp") << "cpp" << int(ProgramLanguage::Cpp);
    QTest::newRow("CPP") << "CPP" << int(ProgramLanguage::Cpp);
    // suffixes_data() reads "cc" as C++, but a new C++ program gets ".cpp", so here it has no
    // language. The same holds for "cxx", for "sb" in Basic and for "kvcircuit" in Ino.
    QTest::newRow("cc") << "cc" << -1;
    QTest::newRow("cxx") << "cxx" << -1;
    QTest::newRow("C") << "C" << int(ProgramLanguage::C);
    QTest::newRow("py") << "py" << int(ProgramLanguage::Python);
    QTest::newRow("bas") << "bas" << int(ProgramLanguage::Basic);
    QTest::newRow("sb") << "sb" << -1;
    QTest::newRow("ino") << "ino" << int(ProgramLanguage::Ino);
    QTest::newRow("circuit") << "kvcircuit" << -1;
    QTest::newRow("header") << "h" << -1;
}

void ProgramLanguageTest::ownSuffixes()
{
    QFETCH(QString, suffix);
    QFETCH(int, language);
    const std::optional<ProgramLanguage> read = programLanguageOfNewSuffix(suffix);
    QCOMPARE(read ? int(*read) : -1, language);
}

void ProgramLanguageTest::paths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("language"); // -1: no program source
    QTest::addColumn<bool>("sketch");
    QTest::addColumn<bool>("circuit");
    QTest::newRow("python") << "/p/main.py" << int(ProgramLanguage::Python) << false << false;
    QTest::newRow("upper case") << "/p/MAIN.PY" << int(ProgramLanguage::Python) << false << false;
    // Only the part after the last dot decides, so main.py.cpp is C++ and not Python.
    QTest::newRow("second suffix counts") << "/p/main.py.cpp" << int(ProgramLanguage::Cpp) << false << false;
    // A sketch and a circuit project share the language Ino, so the two flags are what tells them
    // apart; no path here sets both.
    QTest::newRow("sketch") << "/p/blink.INO" << int(ProgramLanguage::Ino) << true << false;
    QTest::newRow("circuit project") << "/p/lamp.kvcircuit" << int(ProgramLanguage::Ino) << false << true;
    // A name that is nothing but a suffix still counts as having it.
    QTest::newRow("dot file") << ".py" << int(ProgramLanguage::Python) << false << false;
    // The dot belongs to the folder; the file name itself has none, so the search must not reach
    // back past the last slash.
    QTest::newRow("dotted folder") << "/p/site.py/main" << -1 << false << false;
    QTest::newRow("no suffix") << "/p/Makefile" << -1 << false << false;
    QTest::newRow("header") << "/p/robot.h" << -1 << false << false;
    // Without a dot, "ino" is a file name and not a suffix.
    QTest::newRow("suffix as a name") << "/p/ino" << -1 << false << false;
    QTest::newRow("blocks") << "/p/a.qlblocks" << -1 << false << false;
    QTest::newRow("empty") << "" << -1 << false << false;
}

void ProgramLanguageTest::paths()
{
    QFETCH(QString, path);
    QFETCH(int, language);
    QFETCH(bool, sketch);
    QFETCH(bool, circuit);
    const std::optional<ProgramLanguage> read = programLanguageOfPath(path);
    QCOMPARE(read ? int(*read) : -1, language);
    QCOMPARE(isSketchPath(path), sketch);
    QCOMPARE(isCircuitProjectPath(path), circuit);
}

void ProgramLanguageTest::headers_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("language"); // -1: no header
    // C and Ino programs use .h files too, but a header alone does not say which, and the answer
    // is Cpp.
    QTest::newRow("h") << "h" << int(ProgramLanguage::Cpp);
    QTest::newRow("H") << "H" << int(ProgramLanguage::Cpp);
    QTest::newRow("hpp") << "hpp" << int(ProgramLanguage::Cpp);
    QTest::newRow("hh") << "hh" << int(ProgramLanguage::Cpp);
    QTest::newRow("hxx") << "hxx" << int(ProgramLanguage::Cpp);
    // The one header suffix here that belongs to a language other than Cpp.
    QTest::newRow("nqh") << "nqh" << int(ProgramLanguage::Nxc);
    QTest::newRow("source") << "cpp" << -1;
    QTest::newRow("with its dot") << ".h" << -1;
    QTest::newRow("empty") << "" << -1;
}

void ProgramLanguageTest::headers()
{
    QFETCH(QString, suffix);
    QFETCH(int, language);
    const std::optional<ProgramLanguage> read = programLanguageOfHeaderSuffix(suffix);
    QCOMPARE(read ? int(*read) : -1, language);
}

// Each language's sources and headers, as its files are named.
void ProgramLanguageTest::suffixLists()
{
    using enum ProgramLanguage;
    // Shared by Cpp, C and Ino. The way back is not the same: programLanguageOfHeaderSuffix()
    // gives Cpp for each of these.
    const QStringList cHeaders{"h", "hpp", "hh", "hxx"};
    // The order inside a list is compared too. The extra parentheses keep the commas in the braces
    // from being read as separate macro arguments.
    QCOMPARE(programSourceSuffixesOf(Cpp), (QStringList{"cpp", "cc", "cxx"}));
    QCOMPARE(programSourceSuffixesOf(C), QStringList{"c"});
    QCOMPARE(programSourceSuffixesOf(Python), QStringList{"py"});
    QCOMPARE(programSourceSuffixesOf(Nxc), QStringList{"nxc"});
    QCOMPARE(programSourceSuffixesOf(Basic), (QStringList{"bas", "sb", "bp"}));
    QCOMPARE(programSourceSuffixesOf(Ino), QStringList{"ino"}); // not the circuit project
    QCOMPARE(programHeaderSuffixes(Cpp), cHeaders);
    QCOMPARE(programHeaderSuffixes(C), cHeaders);
    QCOMPARE(programHeaderSuffixes(Ino), cHeaders);
    QCOMPARE(programHeaderSuffixes(Nxc), QStringList{"nqh"});
    // A language without headers gives an empty list, so callers can loop over the result without
    // a special case.
    QVERIFY(programHeaderSuffixes(Python).isEmpty());
    QVERIFY(programHeaderSuffixes(Basic).isEmpty());
}

QTEST_GUILESS_MAIN(ProgramLanguageTest)
#include "tst_ProgramLanguage.moc"
