#include "core/ProgramLanguage.h"

#include <QtTest>

using namespace studio;

class ProgramLanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void languageKeys_data();
    void languageKeys();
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
    if (read)
        QCOMPARE(programLanguageKey(*read), key);
}

QTEST_GUILESS_MAIN(ProgramLanguageTest)
#include "tst_ProgramLanguage.moc"
