#include "core/ProgramKind.h"

#include <QtTest>

using namespace studio;

class ProgramKindTest : public QObject
{
    Q_OBJECT

private slots:
    void kindKeys_data();
    void kindKeys();
};

void ProgramKindTest::kindKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written"); // the key written back
    QTest::addColumn<int>("language");    // -1: no language
    QTest::addColumn<bool>("visual");
    QTest::addColumn<bool>("none");
    QTest::newRow("cpp") << "cpp" << "cpp" << int(ProgramLanguage::Cpp) << false << false;
    QTest::newRow("c") << "c" << "c" << int(ProgramLanguage::C) << false << false;
    QTest::newRow("python") << "python" << "python" << int(ProgramLanguage::Python) << false << false;
    QTest::newRow("nxc") << "nxc" << "nxc" << int(ProgramLanguage::Nxc) << false << false;
    QTest::newRow("basic") << "basic" << "basic" << int(ProgramLanguage::Basic) << false << false;
    QTest::newRow("ino") << "ino" << "ino" << int(ProgramLanguage::Ino) << false << false;
    QTest::newRow("blocks") << "blocks" << "blocks" << -1 << true << false;
    QTest::newRow("diagram") << "diagram" << "diagram" << -1 << true << false;
    QTest::newRow("field") << "field" << "field" << -1 << false << false;
    QTest::newRow("empty") << "" << "" << -1 << false << true;
    QTest::newRow("unknown") << "java" << "" << -1 << false << true;
    QTest::newRow("upper case") << "Blocks" << "" << -1 << false << true;
    QTest::newRow("padded") << " cpp" << "" << -1 << false << true;
}

void ProgramKindTest::kindKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, written);
    QFETCH(int, language);
    QFETCH(bool, visual);
    QFETCH(bool, none);
    const ProgramKind kind = programKindOf(key);
    QCOMPARE(programKindKey(kind), written);
    QCOMPARE(kind.language() ? int(*kind.language()) : -1, language);
    QCOMPARE(kind.isVisual(), visual);
    QCOMPARE(kind.isNone(), none);
    QCOMPARE(kind == ProgramKind(), none);
}

QTEST_GUILESS_MAIN(ProgramKindTest)
#include "tst_ProgramKind.moc"
