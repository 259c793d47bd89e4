/*
 * Checks how key texts turn into a ProgramKind and back, and how a file path yields a VisualKind.
 * Each test reads its rows from its _data() partner, where enum values are held as int so that -1
 * can stand for no result. Both directions are tested, so a key or suffix that is written must
 * also be read again.
 */
#include "core/ProgramKind.h"

#include <QtTest>

using namespace studio;

class ProgramKindTest : public QObject
{
    Q_OBJECT

private slots:
    void kindKeys_data();
    void kindKeys();
    void visualPaths_data();
    void visualPaths();
};

void ProgramKindTest::kindKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("language");    // -1: no language
    QTest::addColumn<QString>("written"); // the key written back
    QTest::addColumn<bool>("visual");
    QTest::addColumn<bool>("none");
    QTest::newRow("cpp") << "cpp" << int(ProgramLanguage::Cpp) << "cpp" << false << false;
    QTest::newRow("c") << "c" << int(ProgramLanguage::C) << "c" << false << false;
    QTest::newRow("python") << "python" << int(ProgramLanguage::Python) << "python" << false << false;
    QTest::newRow("nxc") << "nxc" << int(ProgramLanguage::Nxc) << "nxc" << false << false;
    QTest::newRow("basic") << "basic" << int(ProgramLanguage::Basic) << "basic" << false << false;
    QTest::newRow("ino") << "ino" << int(ProgramLanguage::Ino) << "ino" << false << false;
    QTest::newRow("blocks") << "blocks" << -1 << "blocks" << true << false;
    QTest::newRow("diagram") << "diagram" << -1 << "diagram" << true << false;
    // A kind of its own that is neither a language nor visual, so it is not none and its key is
    // still written back.
    QTest::newRow("field") << "field" << -1 << "field" << false << false;
    QTest::newRow("empty") << "" << -1 << "" << false << true;
    QTest::newRow("unknown") << "java" << -1 << "" << false << true;
    // Keys must match exactly: other case or a leading space gives no kind, and the key written
    // back is then empty.
    QTest::newRow("upper case") << "Blocks" << -1 << "" << false << true;
    QTest::newRow("padded") << " cpp" << -1 << "" << false << true;
}

void ProgramKindTest::kindKeys()
{
    QFETCH(QString, key);
    QFETCH(int, language);
    QFETCH(QString, written);
    QFETCH(bool, visual);
    QFETCH(bool, none);
    const ProgramKind kind = programKindOf(key);
    QCOMPARE(programKindKey(kind), written);
    QCOMPARE(kind.language() ? int(*kind.language()) : -1, language);
    QCOMPARE(kind.isVisual(), visual);
    QCOMPARE(kind.isNone(), none);
    // A default ProgramKind is the none value, so an unknown key must compare equal to it, and a
    // known key must not.
    QCOMPARE(kind == ProgramKind(), none);
}

void ProgramKindTest::visualPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind"); // -1: no visual program
    QTest::newRow("blocks") << "/p/robot.qlblocks" << int(VisualKind::Blocks);
    // Unlike keys, path suffixes are matched without regard to case.
    QTest::newRow("upper case") << "/p/ROBOT.QLBLOCKS" << int(VisualKind::Blocks);
    QTest::newRow("diagram") << "/p/robot.kvdiagram" << int(VisualKind::Diagram);
    QTest::newRow("mixed case") << "/p/robot.KvDiagram" << int(VisualKind::Diagram);
    QTest::newRow("source") << "/p/robot.py" << -1;
    QTest::newRow("name without its dot") << "/p/qlblocks" << -1;
    // Only the end of the path counts.
    QTest::newRow("inner suffix") << "/p/robot.qlblocks.bak" << -1;
    QTest::newRow("empty") << "" << -1;
}

void ProgramKindTest::visualPaths()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    const std::optional<VisualKind> read = visualKindOfPath(path);
    QCOMPARE(read ? int(*read) : -1, kind);
    if (read) // the suffix written for the kind names it again
        QVERIFY(visualKindOfPath(QStringLiteral("new") + visualKindSuffix(*read)) == read);
}

QTEST_GUILESS_MAIN(ProgramKindTest)
#include "tst_ProgramKind.moc"
